// The system's bilevel TIFF writer: a one-bit bitmap as a little-endian TIFF image
// directory of 13 entries with its strips, either as a file of its own or as one directory
// inside an open multi-page file.
//
// Strips: with S = row bytes x height, an image of S <= 32768 bytes has RowsPerStrip =
// ceil(height / 2) (two strips, one for a single row); a larger one RowsPerStrip =
// 32768 / row bytes (at least 1). The strip count is ceil(height / RowsPerStrip).
// Photometric interpretation: 0 (white is zero) when all three components of palette entry
// 0 are above 128, else 1; the invert flag swaps the two. The stored samples are the
// bitmap's bits in both the uncompressed and the G4 strips.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "rastkit/dib.h"

// Messages of the writer, shown through the message hook with the error icon.
inline constexpr int kTiffMessageUnsupportedRaster = 50029;  // "サポートされていないラスターデータです"
inline constexpr int kTiffMessageCannotSave = 50016;         // "ファイルを保存することができません"

// The hook that shows a message (id, CP932 text); none is installed at first.
using TiffWriterMessageFn = void (*)(int id, const char* text);
void SetTiffWriterMessageHook(TiffWriterMessageFn hook);

struct TiffLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t compression = 1;
  std::uint16_t photometric = 0;
  std::uint32_t xResolution = 0;  // dots per inch (truncated) over 1
  std::uint32_t yResolution = 0;
  std::uint32_t rowBytes = 0;  // in the file
  std::uint32_t stride = 0;    // of the bitmap in memory
  std::uint32_t rowsPerStrip = 0;
  std::uint32_t stripCount = 0;
  std::uint32_t lastStripRows = 0;
  std::uint32_t directorySize = 162;
  std::uint32_t extraSize = 0;  // strip table and resolutions
};

struct TiffEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;
};

bool BuildTiffLayout(const BITMAPINFO* info, double xdpi, double ydpi, int compression, TiffLayout& layout, int invert);
// The 13 entries. Offsets are those of a standalone file, or of a directory written at
// file offset `position` when `embedded` is set.
void BuildTiffDirectory(const TiffLayout& layout, TiffEntry entries[13], bool embedded, std::uint32_t position);
// Offsets and byte counts (2n values) of the strips as if uncompressed.
std::vector<std::uint32_t> BuildStripTable(const TiffLayout& layout, bool embedded, std::uint32_t position);

// Writes a standalone TIFF file (system path); 1 written, 0 failed (the failure goes to the message
// hook when one is installed; callers without one report it themselves).
int WriteTiffFile(const char* path, const BITMAPINFO* info, const void* bits, double xdpi, double ydpi, int compression,
                  int invert);
// Writes one image directory at the file's current position P (given in *position). On
// success *position becomes the offset of the directory's 4-byte next-directory field and
// the file position is its end. 1 written, 0 failed.
int WriteTiffToFile(std::FILE* file, long* position, const BITMAPINFO* info, const void* bits, double xdpi, double ydpi,
                    int compression, int invert);
// Puts rows first .. first + count - 1 of an image top-down into `rows`, each (width + 31)
// / 32 x 4 bytes with the bits a bitmap holds; false stops the write.
using TiffRowFiller = std::function<bool(std::uint32_t first, std::uint32_t count, std::uint8_t* rows)>;
// WriteTiffToFile with the rows taken from `fill`, a strip at a time, instead of a whole
// bitmap (`info` gives the size and the palette); the bytes written are the same.
int WriteTiffRowsToFile(std::FILE* file, long* position, const BITMAPINFO* info, const TiffRowFiller& fill, double xdpi,
                        double ydpi, int compression, int invert);
// The runs of set bits of row `row` of an image (pairs of first column and the column
// after, in order, ending with -1), rows asked top-down, each list used before the next
// row is asked for; null stops the write.
using TiffRunSource = std::function<const std::int32_t*(std::uint32_t row)>;
// WriteTiffRowsToFile, G4 coded, with each row given as its run list: no bits are made and
// scanned. The bytes are those of the same pixels given as bits.
int WriteTiffRunsToFile(std::FILE* file, long* position, const BITMAPINFO* info, const TiffRunSource& runs,
                        double xdpi, double ydpi);
