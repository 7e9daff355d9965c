// Nearest-pixel resampling of a picture through an affine map, tile by tile.
#pragma once

#include "tiles.h"

namespace rastkit {

// Maps a destination point to the source: s = (a x + b y + c, d x + e y + f). Pixel
// (x, y) of the destination takes the source pixel under the image of its centre.
struct Affine {
  double a, b, c, d, e, f;
};

enum class Area { White, Black, Mixed };

// What the source holds over the pixel box [x0, x1] x [y0, y1] (outside the picture white).
Area SourceArea(const TPicture* src, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);

// Fills `dst` (all white on entry, with a directory of its own) from `src`. Destination tiles whose source area is
// uniform are set by marker without visiting pixels. False with error 1 when memory runs
// out (dst is then partly filled).
bool Resample(const TPicture* src, TPicture* dst, const Affine& map);

// The largest angle (radians, either way) that ShearRotate takes.
constexpr double kShearLimit = 0.35;

// Fills `dst` (all white on entry, with a directory of its own) with `src` rotated by the angle whose cosine and sine
// are c > 0 and s != 0 (|angle| <= kShearLimit), about the source point (sx, sy) onto the
// destination point (dx, dy), all within 2^30 of the origin; `map` is the exact
// destination -> source map. Three whole-pixel shears (along rows by tan(angle / 2), down
// columns by -sin(angle), along rows again) composed into one pass, so every pixel moves
// as a whole: none is lost or doubled, and each lands within 1.1 pixels (per axis) of its
// exact place. False with error 1 when memory runs out.
bool ShearRotate(const TPicture* src, TPicture* dst, double c, double s, double sx, double sy, double dx, double dy,
                 const Affine& map);

// 32 x 32 bit transpose of MSB-first rows (bit 31 - c of row r is pixel (c, r)).
void TransposeBits(std::uint32_t* rows);

// The 32 bits in reverse order.
std::uint32_t ReverseBits(std::uint32_t v);

// MSB-first bits of tile column tx in row r of the tile row `row` (white outside).
inline std::uint32_t TileBits(const TPicture* pic, const TileEntry* row, std::int64_t tx, unsigned r) {
  if (static_cast<std::uint64_t>(tx) >= pic->tileColumns) return 0;
  TileEntry e = row[tx];
  if (IsStored(e)) return RowBits(Words(e)[r]);
  if (IsBlack(e)) return SpanBits(0, ValidColumns(pic, static_cast<std::uint32_t>(tx)) - 1);
  return 0;
}

// MSB-first bits of columns x .. x + 31 of row y (pixels outside the picture white).
inline std::uint32_t RowWindow(const TPicture* pic, std::int64_t x, std::int64_t y) {
  if (y < 0 || y >= pic->rows) return 0;
  const TileEntry* row = pic->tiles + static_cast<std::size_t>(y >> 5) * pic->tileColumns;
  unsigned r = static_cast<unsigned>(y & 31), off = static_cast<unsigned>(x & 31);
  std::int64_t tx = x >> 5;
  std::uint32_t w = TileBits(pic, row, tx, r);
  if (off == 0) return w;
  return (w << off) | (TileBits(pic, row, tx + 1, r) >> (32 - off));
}

}  // namespace rastkit
