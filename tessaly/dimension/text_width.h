// Text lengths from character width definitions: one ".RTH" file per font in
// the folder of the RTH_PATH setting, entry 0 for the default font (built-in
// widths when its file is missing or damaged). Widths are in units of the
// text height.
#pragma once

#include <string>

namespace tessaly {

// (Re)builds the width table from the RTH_PATH folder, logging what it reads.
void loadRthFiles();
// Back to the built-in widths only (the state before any load).
void resetRthTable();
// Whether the last load found the debug switch file (width steps then log their detail).
bool rthDebugEnabled();

struct TextLength {
  double proportional;  // sum of feeds, the last character by its feed or width
  double fixed[2];      // the per-character scale pairs summed
};
struct CharWidth {
  double feed, width;
};
// What getTextLen measures a plain character by (a byte from 32 to 126 other
// than "%" and "\\", which it takes as it stands): records[c - 32], the blank
// as blank. For a caller that measures text of its own a character at a time.
struct PlainTextWidths {
  const CharWidth* records;
  CharWidth blank;
};
// The widths of font1 with big font font2, chosen (and reported) as getTextLen
// chooses them; false while the width steps are logged, when only getTextLen
// measures.
bool plainTextWidths(const char* font1, const char* font2, PlainTextWidths& out);

// The length of text in font1 (the style's font file) with big font font2.
// propSw 0 leaves the proportional length 0.
TextLength getTextLen(const char* text, int propSw, const char* font1, const char* font2, const double zenScale[2],
                      const double hanScale[2], int lastByFeed);

}  // namespace tessaly
