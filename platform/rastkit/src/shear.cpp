// Rotation by small angles as three whole-pixel shears. Forward, a source pixel (x, y)
// moves along its row by k1(y), then down its column by kv(x1), then along its new row by
// k3(y2); each step is a bijection of whole pixels, so the rotation neither loses nor
// doubles a pixel. The pass runs over the destination and inverts the steps: within a
// destination row the column shift changes only every 1 / |sin| columns, so a tile row
// gathers from one or a few source row windows, 32 pixels at a time.
#include <algorithm>
#include <cmath>

#include "rastkit/kitalloc.h"
#include "resample.h"

namespace rastkit {
namespace {

std::int64_t Round(double v) { return static_cast<std::int64_t>(std::floor(v + 0.5)); }

}  // namespace

bool ShearRotate(const TPicture* src, TPicture* dst, double c, double s, double sx, double sy, double dx, double dy,
                 const Affine& map) {
  const double t = (1 - c) / s;  // tan(angle / 2)
  const std::int64_t rows = dst->rows, columns = dst->columns, srcRows = src->rows;
  // Forward, with pixel centres at whole + 0.5 and the translation folded into the
  // column and last row shears:
  //   x1 = x + k1(y),  k1(y) = round(t (y + 0.5 - sy))
  //   y2 = y + kv(x1), kv(x) = round(-s (x + 0.5 - sx) + dy - sy)
  //   x2 = x1 + k3(y2), k3(y) = round(t (y + 0.5 - dy) + dx - sx)
  auto k3At = [&](std::int64_t y) { return Round(t * (y + 0.5 - dy) + dx - sx); };
  std::int64_t k3lo = std::min(k3At(0), k3At(rows - 1)), k3hi = std::max(k3At(0), k3At(rows - 1));
  // Destination column X reads the column shear at x1 = X - k3(Y).
  const std::int64_t x1lo = -k3hi, spread = columns + k3hi - k3lo;
  auto* table = static_cast<std::int64_t*>(
      KitAlloc(static_cast<std::size_t>(rows + srcRows + 2 * spread) * sizeof(std::int64_t)));
  if (!table) return Fail(RAST_ERR_MEMORY), false;
  std::int64_t *k3 = table, *k1 = k3 + rows, *kv = k1 + srcRows, *runEnd = kv + spread;
  for (std::int64_t y = 0; y < rows; ++y) k3[y] = k3At(y);
  for (std::int64_t y = 0; y < srcRows; ++y) k1[y] = Round(t * (y + 0.5 - sy));
  for (std::int64_t i = 0; i < spread; ++i) kv[i] = Round(-s * (x1lo + i + 0.5 - sx) + dy - sy);
  // runEnd[i]: the last index with the column shift of index i.
  for (std::int64_t i = spread - 1; i >= 0; --i) runEnd[i] = i + 1 < spread && kv[i + 1] == kv[i] ? runEnd[i + 1] : i;

  std::uint32_t words[kTileWords];
  for (std::uint32_t ty = 0; ty < dst->tileRows; ++ty) {
    for (std::uint32_t tx = 0; tx < dst->tileColumns; ++tx) {
      std::size_t i = static_cast<std::size_t>(ty) * dst->tileColumns + tx;
      unsigned nx = ValidColumns(dst, tx), ny = ValidRows(dst, ty);
      std::int64_t x0 = std::int64_t{tx} * 32, y0 = std::int64_t{ty} * 32;
      // Each pixel's source lies within 1.1 pixels of the exact map's: a margin of 2
      // decides uniform tiles safely.
      double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
      for (double x : {x0 + 0.5, x0 + nx - 0.5})
        for (double y : {y0 + 0.5, y0 + ny - 0.5}) {
          double ux = map.a * x + map.b * y + map.c, uy = map.d * x + map.e * y + map.f;
          minX = std::min(minX, ux);
          maxX = std::max(maxX, ux);
          minY = std::min(minY, uy);
          maxY = std::max(maxY, uy);
        }
      Area area = SourceArea(
          src, static_cast<std::int64_t>(std::floor(minX - 2)), static_cast<std::int64_t>(std::floor(minY - 2)),
          static_cast<std::int64_t>(std::floor(maxX + 2)), static_cast<std::int64_t>(std::floor(maxY + 2)));
      if (area == Area::White) continue;
      if (area == Area::Black) {
        (void)SetTile(dst, i, kBlackTile);
        continue;
      }
      bool any = false;
      for (unsigned r = 0; r < kTileWords; ++r) {
        std::uint32_t bits = 0;
        if (r < ny) {
          std::int64_t y = y0 + r;
          std::int64_t base = x0 - k3[y] - x1lo;  // table index of column x0
          for (unsigned col = 0; col < nx;) {
            std::int64_t at = base + col;
            unsigned last = static_cast<unsigned>(std::min<std::int64_t>(nx - 1, runEnd[at] - base));
            std::int64_t from = y - kv[at];
            if (from >= 0 && from < srcRows) bits |= RowWindow(src, x0 - k3[y] - k1[from], from) & SpanBits(col, last);
            col = last + 1;
          }
        }
        words[r] = TileWord(bits);
        any = any || bits;
      }
      if (!any) continue;
      std::uint32_t* w = NewTileWords();
      if (!w) {
        KitFree(table);
        return Fail(RAST_ERR_MEMORY), false;
      }
      std::copy(words, words + kTileWords, w);
      (void)SetTile(dst, i, Entry(w));
    }
  }
  KitFree(table);
  return true;
}

}  // namespace rastkit
