// Display through a run routine: the viewport is reduced (or enlarged) onto the device
// canvas; a device pixel is black when any image pixel it covers is black, so thin lines
// survive reduction.
#include "rastkit/kitalloc.h"
#include "tiles.h"

#include <algorithm>
#include <cmath>

using namespace rastkit;

namespace {

// Image pixels [first[k], last[k]] covered by device pixel k of n across [v0, v1),
// clipped to [0, size); first > last when none.
void CoverRanges(double v0, double v1, int n, std::int32_t size, std::int32_t* first,
                 std::int32_t* last) {
  double k = (v1 - v0) / n;
  for (int i = 0; i < n; ++i) {
    double a = v0 + i * k, b = v0 + (i + 1) * k;
    double lo = std::floor(a + 1e-9);
    double hi = std::max(lo, std::ceil(b - 1e-9) - 1);
    lo = std::max(lo, 0.0);
    hi = std::min(hi, size - 1.0);
    first[i] = lo <= hi ? static_cast<std::int32_t>(lo) : 1;
    last[i] = lo <= hi ? static_cast<std::int32_t>(hi) : 0;
  }
}

bool AnyBit(const std::uint32_t* bits, std::int32_t first, std::int32_t last) {
  for (std::int32_t w = first / 32; w <= last / 32; ++w) {
    unsigned lo = w == first / 32 ? static_cast<unsigned>(first % 32) : 0u;
    unsigned hi = w == last / 32 ? static_cast<unsigned>(last % 32) : 31u;
    if (bits[w] & SpanBits(lo, hi)) return true;
  }
  return false;
}

}  // namespace

extern "C" {

int rastDisplayImageAsLineDraw(rastImage image, rastLineDrawFn fn, int offsetX, int offsetY,
                               int columns, int rows, const gExtents* viewport) {
  if (!HaveImage(image)) return 0;
  if (!fn || !viewport) return Fail(RAST_ERR_NO_ARGUMENT);
  const gExtents& v = *viewport;
  if (!std::isfinite(v.xmin) || !std::isfinite(v.xmax) || !std::isfinite(v.ymin) ||
      !std::isfinite(v.ymax))
    return Fail(RAST_ERR_GEOMETRY);
  if (columns <= 0 || rows <= 0 || !(v.xmax > v.xmin) || !(v.ymax > v.ymin)) return 1;

  std::size_t n = static_cast<std::size_t>(columns) * 2 + static_cast<std::size_t>(rows) * 2 +
                  image->tileColumns;
  auto* buffer = static_cast<std::int32_t*>(KitAlloc(n * sizeof(std::int32_t)));
  if (!buffer) return Fail(RAST_ERR_MEMORY);
  std::int32_t* colFirst = buffer;
  std::int32_t* colLast = colFirst + columns;
  std::int32_t* rowFirst = colLast + columns;
  std::int32_t* rowLast = rowFirst + rows;
  auto* bits = reinterpret_cast<std::uint32_t*>(rowLast + rows);
  CoverRanges(v.xmin, v.xmax, columns, image->columns, colFirst, colLast);
  CoverRanges(v.ymin, v.ymax, rows, image->rows, rowFirst, rowLast);

  // The tile columns the viewport touches.
  std::int32_t txFirst = image->tileColumns, txLast = -1;
  for (int c = 0; c < columns; ++c)
    if (colFirst[c] <= colLast[c]) {
      txFirst = std::min(txFirst, colFirst[c] / 32);
      txLast = std::max(txLast, colLast[c] / 32);
    }
  for (int r = 0; r < rows && txFirst <= txLast; ++r) {
    if (rowFirst[r] > rowLast[r]) continue;
    std::fill(bits + txFirst, bits + txLast + 1, 0u);
    bool any = false;
    for (std::int32_t y = rowFirst[r]; y <= rowLast[r]; ++y)
      for (std::int32_t tx = txFirst; tx <= txLast; ++tx) {
        std::uint32_t b = TileRowBits(image, tx, y);
        bits[tx] |= b;
        any = any || b;
      }
    if (!any) continue;
    int runStart = -1;
    for (int c = 0; c <= columns; ++c) {
      bool black = c < columns && colFirst[c] <= colLast[c] && AnyBit(bits, colFirst[c], colLast[c]);
      if (black && runStart < 0) runStart = c;
      if (!black && runStart >= 0) {
        fn(offsetX + runStart, offsetX + c - 1, offsetY + r);
        runStart = -1;
      }
    }
  }
  KitFree(buffer);
  return 1;
}

}
