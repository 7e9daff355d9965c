#include "resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rastkit {
namespace {

// Guards floor() against sums such as 2.9999999 for 3 in exact maps.
constexpr double kEps = 1e-9;

std::int64_t Floor(double v) {
  return static_cast<std::int64_t>(std::floor(v + kEps));
}

inline bool PixelAt(const TPicture* pic, std::int64_t x, std::int64_t y) {
  if (x < 0 || y < 0 || x >= pic->columns || y >= pic->rows) return false;
  TileEntry e = pic->tiles[static_cast<std::size_t>(y >> 5) * pic->tileColumns +
                           static_cast<std::size_t>(x >> 5)];
  if (IsWhite(e)) return false;
  if (IsBlack(e)) return true;
  return (RowBits(Words(e)[y & 31]) >> (31 - (x & 31))) & 1u;
}

enum class Area { White, Black, Mixed };

// What the source holds over the pixel box [x0, x1] x [y0, y1].
Area SourceArea(const TPicture* src, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                std::int64_t y1) {
  if (x1 < 0 || y1 < 0 || x0 >= src->columns || y0 >= src->rows) return Area::White;
  bool inside = x0 >= 0 && y0 >= 0 && x1 < src->columns && y1 < src->rows;
  std::int64_t tx0 = std::max<std::int64_t>(x0, 0) / 32;
  std::int64_t tx1 = std::min<std::int64_t>(x1, src->columns - 1) / 32;
  std::int64_t ty0 = std::max<std::int64_t>(y0, 0) / 32;
  std::int64_t ty1 = std::min<std::int64_t>(y1, src->rows - 1) / 32;
  bool anyWhite = !inside, anyBlack = false;
  for (std::int64_t ty = ty0; ty <= ty1; ++ty)
    for (std::int64_t tx = tx0; tx <= tx1; ++tx) {
      TileEntry e = src->tiles[static_cast<std::size_t>(ty) * src->tileColumns +
                               static_cast<std::size_t>(tx)];
      if (IsStored(e)) return Area::Mixed;
      (IsBlack(e) ? anyBlack : anyWhite) = true;
      if (anyBlack && anyWhite) return Area::Mixed;
    }
  return anyBlack ? Area::Black : Area::White;
}

}  // namespace

std::uint32_t RowWindow(const TPicture* pic, std::int64_t x, std::int64_t y) {
  if (y < 0 || y >= pic->rows) return 0;
  std::int64_t tx = x >= 0 ? x / 32 : -((-x + 31) / 32);
  unsigned off = static_cast<unsigned>(x - tx * 32);
  std::uint32_t w0 = TileRowBits(pic, tx, y);
  if (off == 0) return w0;
  return (w0 << off) | (TileRowBits(pic, tx + 1, y) >> (32 - off));
}

bool Resample(const TPicture* src, TPicture* dst, const Affine& m) {
  // A shift by whole pixels copies 32 pixels at a time.
  double sx0 = 0.5 + m.c, sy0 = 0.5 + m.f;
  bool shift = m.a == 1 && m.b == 0 && m.d == 0 && m.e == 1 && sx0 == std::floor(sx0) &&
               sy0 == std::floor(sy0);
  std::uint32_t words[kTileWords];
  for (std::uint32_t ty = 0; ty < dst->tileRows; ++ty) {
    for (std::uint32_t tx = 0; tx < dst->tileColumns; ++tx) {
      std::size_t i = static_cast<std::size_t>(ty) * dst->tileColumns + tx;
      unsigned nx = ValidColumns(dst, tx), ny = ValidRows(dst, ty);
      double xs[2] = {tx * 32 + 0.5, tx * 32 + nx - 0.5};
      double ys[2] = {ty * 32 + 0.5, ty * 32 + ny - 0.5};
      double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
      for (double x : xs)
        for (double y : ys) {
          double sx = m.a * x + m.b * y + m.c, sy = m.d * x + m.e * y + m.f;
          minX = std::min(minX, sx);
          maxX = std::max(maxX, sx);
          minY = std::min(minY, sy);
          maxY = std::max(maxY, sy);
        }
      constexpr double kFar = 4.0 * RAST_MAX_SIDE;
      if (maxX < -kFar || maxY < -kFar || minX > kFar || minY > kFar) continue;
      Area area = SourceArea(src, Floor(minX), Floor(minY), Floor(maxX), Floor(maxY));
      if (area == Area::White) continue;
      if (area == Area::Black) {
        SetTile(dst, i, kBlackTile);
        continue;
      }
      std::memset(words, 0, sizeof words);
      bool any = false;
      for (unsigned r = 0; r < ny; ++r) {
        double y = ty * 32 + r + 0.5;
        std::uint32_t bits = 0;
        if (shift) {
          bits = RowWindow(src, tx * 32 + static_cast<std::int64_t>(sx0),
                           ty * 32 + r + static_cast<std::int64_t>(sy0)) &
                 SpanBits(0, nx - 1);
        } else {
          double x = tx * 32 + 0.5;
          double sx = m.a * x + m.b * y + m.c, sy = m.d * x + m.e * y + m.f;
          for (unsigned c = 0; c < nx; ++c, sx += m.a, sy += m.d)
            if (PixelAt(src, Floor(sx), Floor(sy))) bits |= 0x80000000u >> c;
        }
        words[r] = TileWord(bits);
        any = any || bits;
      }
      if (!any) continue;
      std::uint32_t* w = NewTileWords();
      if (!w) return Fail(RAST_ERR_MEMORY), false;
      std::memcpy(w, words, sizeof words);
      SetTile(dst, i, Entry(w));
    }
  }
  return true;
}

}  // namespace rastkit
