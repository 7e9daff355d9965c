// Bilevel pages as packed rows and as run lists: the two forms in which the file layer
// hands rows between the format drivers, the CCITT coders and the callers.
//
// Packed rows: one bit per pixel, the first pixel in the most significant bit of the first
// byte, 1 = black, each row `stride` bytes (bits past the width are zero).
// Run lists: int32 pairs (first column, column after the last) of the black runs of one
// row, left to right, ended by the pair (-1, -1) (readers stop at the first -1). An
// all-white row is the end pair alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rastkit {

using RunList = std::vector<std::int32_t>;

struct BitRows {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t stride = 0;
  double xdpi = 0;  // horizontal (column) resolution in dots per inch, 0 when unknown
  double ydpi = 0;  // vertical (row) resolution
  std::vector<std::uint8_t> bits;

  std::uint8_t* Row(std::int32_t y) { return bits.data() + static_cast<std::size_t>(y) * stride; }
  const std::uint8_t* Row(std::int32_t y) const { return bits.data() + static_cast<std::size_t>(y) * stride; }
  bool Pixel(std::int32_t x, std::int32_t y) const { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
};

// Bytes of one packed row of `width` pixels.
inline std::size_t PackedRowBytes(std::int32_t width) { return (static_cast<std::size_t>(width) + 7) / 8; }

// An all-white page; false (and `page` untouched) when the size is not positive or the
// allocation fails.
bool MakeBitRows(std::int32_t width, std::int32_t height, BitRows& page);

// The black runs of a packed row as a run list (replacing `runs`).
void PackedRowToRuns(const std::uint8_t* row, std::int32_t width, RunList& runs);

// Sets a packed row from a run list: runs are clipped to [0, width); everything else white.
void RunsToPackedRow(const std::int32_t* runs, std::uint8_t* row, std::int32_t width);

// Sets the pixels [first, end) of a packed row black.
void FillBlack(std::uint8_t* row, std::int32_t first, std::int32_t end);

// Repairs a run list in place: clips runs to [0, width), drops empty runs, sorts them and
// joins runs that overlap or touch. Returns true when the list had to change.
bool RepairRunList(RunList& runs, std::int32_t width);

// Inverts every pixel of a page (bits past the width stay zero).
void InvertBitRows(BitRows& page);

}  // namespace rastkit
