// The DXF reader: a DXF text file into database slot DB_ORG.
//
// The reader is forgiving: it accepts any of the three line-end conventions,
// replaces control characters, strips stray blanks, skips damaged group pairs
// by resynchronising on the next sound record start and supplies a missing EOF,
// telling the log what it did (each kind of repair once per read, naming the
// line where it first happened). Binary DXF is recognised and refused. The
// reader never trusts the file: every line is looked at through its bounds,
// and texts longer than kMaxTextBytes are cut at a character boundary.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tessaly {

enum LineEndMode { LINE_END_ANY = 0, LINE_END_DOS = 1, LINE_END_UNIX = 2, LINE_END_MAC = 3 };

// detectLineEnd's failures.
enum {
  LINE_END_NONE = -1,       // end of file (or byte 26) before any line end
  LINE_END_CR_AT_END = -2,  // a carriage return followed by the end of the file or byte 26
  LINE_END_TOO_LONG = -3,   // more than 256 bytes without a line end
  LINE_END_BINARY = -4      // the file begins with "AutoCAD Binary DXF"
};

// The longest line kept; longer lines are cut at a character boundary.
inline constexpr int kMaxTextBytes = 4096;

// What the last read found out about the file, for the writer and the version
// detection. lastRead() gives it only when a file was read since allInit (a
// drawing the caller built has no file behind it: then the defaults).
struct ReadInfo {
  int lineEndMode = LINE_END_DOS;  // LineEndMode as detected
  bool subclassMarkers = false;    // the drawing carried group 100 markers
  bool comments = false;           // the drawing carried group 999 comments
  std::uint64_t fileSize = 0;      // size of the last file read
};
ReadInfo& readInfo();
const ReadInfo& lastRead();

// Reads the file into slot 0; isWorkFile 1 for the temporary file made from a
// DWG file (it changes only the words of captions and messages). 1 on success.
int dxfRead(const char* path, int isWorkFile);

// The line-end convention of an open file from its first line (LineEndMode 1,
// 2 or 3, or a failure above). The file position is set back to the start.
int detectLineEnd(std::FILE* file);

// The DatType whose name equals a group 0 value, ignoring case; 0 for none.
int dataSetTypeFromName(const char* name);

// Installs the reader as the read job's step, which builds the components of
// the entities as it reads them (the job's first repair pass builds the rest).
void installDxfReader();

}  // namespace tessaly
