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

// Fills `dst` (all white on entry) from `src`. Destination tiles whose source area is
// uniform are set by marker without visiting pixels. False with error 1 when memory runs
// out (dst is then partly filled).
bool Resample(const TPicture* src, TPicture* dst, const Affine& map);

// The largest angle (radians, either way) that ShearRotate takes.
constexpr double kShearLimit = 0.35;

// Fills `dst` (all white on entry) with `src` rotated by the angle whose cosine and sine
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

// MSB-first bits of columns x .. x + 31 of row y (pixels outside the picture white).
std::uint32_t RowWindow(const TPicture* pic, std::int64_t x, std::int64_t y);

}  // namespace rastkit
