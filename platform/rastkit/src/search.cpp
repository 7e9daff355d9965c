// The nearest black pixel to a point.
#include "tiles.h"

#include <cmath>
#include <limits>

using namespace rastkit;

namespace {

struct Best {
  std::int64_t d2 = std::numeric_limits<std::int64_t>::max();
  std::int64_t x = 0, y = 0;
  // Nearer wins; ties go to the smaller row, then the smaller column.
  void Offer(std::int64_t x1, std::int64_t y1, std::int64_t dx, std::int64_t dy) {
    std::int64_t d = dx * dx + dy * dy;
    if (d < d2 || (d == d2 && (y1 < y || (y1 == y && x1 < x)))) {
      d2 = d;
      x = x1;
      y = y1;
    }
  }
};

// The black pixels of row y nearest to column px on each side.
void SearchRow(const TPicture* pic, std::int64_t px, std::int64_t y, std::int64_t dy, Best* best) {
  std::int64_t last = pic->columns - 1;
  auto farther = [&](std::int64_t dx) { return dx * dx + dy * dy > best->d2; };
  // Leftwards from min(px, last).
  if (px >= 0) {
    std::int64_t from = px > last ? last : px;
    for (std::int64_t tx = from / 32; tx >= 0; --tx) {
      if (tx * 32 + 31 < from && farther(px - (tx * 32 + 31))) break;
      std::uint32_t bits = TileRowBits(pic, tx, y);
      if (tx == from / 32) bits &= SpanBits(0, static_cast<unsigned>(from - tx * 32));
      if (!bits) continue;
      std::int64_t x = tx * 32 + 31 - std::countr_zero(bits);
      best->Offer(x, y, px - x, dy);
      break;
    }
  }
  // Rightwards from max(px, 0).
  if (px <= last) {
    std::int64_t from = px < 0 ? 0 : px;
    for (std::int64_t tx = from / 32; tx < pic->tileColumns; ++tx) {
      if (tx * 32 > from && farther(tx * 32 - px)) break;
      std::uint32_t bits = TileRowBits(pic, tx, y);
      if (tx == from / 32) bits &= SpanBits(static_cast<unsigned>(from - tx * 32), 31);
      if (!bits) continue;
      std::int64_t x = tx * 32 + std::countl_zero(bits);
      best->Offer(x, y, x - px, dy);
      break;
    }
  }
}

}  // namespace

extern "C" {

int rastFindClosestBlackPixel(rastImage image, const gPoint* point, gPoint* pixel) {
  if (!HaveImage(image)) return 0;
  if (!point || !pixel) return Fail(RAST_ERR_NO_ARGUMENT);
  if (!std::isfinite(point->x) || !std::isfinite(point->y)) return Fail(RAST_ERR_GEOMETRY);
  // Far points are brought to the image's neighbourhood; the nearest pixel stays the same
  // along each axis.
  double limit = 4.0 * RAST_MAX_SIDE;
  std::int64_t px = static_cast<std::int64_t>(std::trunc(std::fmax(-limit, std::fmin(limit, point->x))));
  std::int64_t py = static_cast<std::int64_t>(std::trunc(std::fmax(-limit, std::fmin(limit, point->y))));
  Best best;
  for (std::int64_t dy = 0;; ++dy) {
    if (dy * dy > best.d2) break;
    std::int64_t above = py - dy, below = py + dy;
    if (above < 0 && below >= image->rows) break;
    if (above >= 0 && above < image->rows) SearchRow(image, px, above, dy, &best);
    if (dy && below >= 0 && below < image->rows) SearchRow(image, px, below, dy, &best);
  }
  if (best.d2 == std::numeric_limits<std::int64_t>::max()) return Fail(RAST_ERR_NO_BLACK_PIXEL);
  *pixel = gPoint{static_cast<double>(best.x), static_cast<double>(best.y)};
  return 1;
}
}
