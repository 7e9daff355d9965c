// Nearest-pixel resampling of a picture through an affine map, tile by tile.
#pragma once

#include "tiles.h"

namespace rastkit {

// Maps a destination point to the source: s = (a x + b y + c, d x + e y + f). Pixel
// (x, y) of the destination takes the source pixel under the image of its centre.
struct Affine {
  double a, b, c, d, e, f;
};

// Fills `dst` (all white on entry) from `src`. Destination tiles whose source area is
// uniform are set by marker without visiting pixels. False with error 1 when memory runs
// out (dst is then partly filled).
bool Resample(const TPicture* src, TPicture* dst, const Affine& map);

// 32 x 32 bit transpose of MSB-first rows (bit 31 - c of row r is pixel (c, r)).
void TransposeBits(std::uint32_t* rows);

// The 32 bits in reverse order.
std::uint32_t ReverseBits(std::uint32_t v);

// MSB-first bits of columns x .. x + 31 of row y (pixels outside the picture white).
std::uint32_t RowWindow(const TPicture* pic, std::int64_t x, std::int64_t y);

}  // namespace rastkit
