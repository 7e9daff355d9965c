#include "resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace rastkit {
namespace {

// Guards floor() against sums such as 2.9999999 for 3 in exact maps.
constexpr double kEps = 1e-9;

// Far values are clamped well outside every picture, so that extreme maps stay defined.
std::int64_t Floor(double v) {
  constexpr double kLimit = 1e15;
  if (!(v > -kLimit)) return static_cast<std::int64_t>(-kLimit);
  if (!(v < kLimit)) return static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(std::floor(v + kEps));
}

inline bool PixelAt(const TPicture* pic, std::int64_t x, std::int64_t y) {
  if (x < 0 || y < 0 || x >= pic->columns || y >= pic->rows) return false;
  TileEntry e = pic->tiles[static_cast<std::size_t>(y >> 5) * pic->tileColumns + static_cast<std::size_t>(x >> 5)];
  if (IsWhite(e)) return false;
  if (IsBlack(e)) return true;
  return (RowBits(Words(e)[y & 31]) >> (31 - (x & 31))) & 1u;
}

bool Unit(double v) { return v == 1 || v == -1; }

// Bit j of the result is bit 2 j of v.
std::uint32_t EvenBits(std::uint64_t v) {
  v &= 0x5555555555555555u;
  v = (v | (v >> 1)) & 0x3333333333333333u;
  v = (v | (v >> 2)) & 0x0F0F0F0F0F0F0F0Fu;
  v = (v | (v >> 4)) & 0x00FF00FF00FF00FFu;
  v = (v | (v >> 8)) & 0x0000FFFF0000FFFFu;
  v = (v | (v >> 16)) & 0x00000000FFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

// Bit j of v (MSB first, 8 bits) at bits 2j and 2j + 1 of the result (MSB first, 16 bits).
constexpr auto kDoubled = [] {
  std::array<std::uint16_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v)
    for (unsigned j = 0; j < 8; ++j)
      if (v & (0x80u >> j)) t[v] |= static_cast<std::uint16_t>(0xC000u >> (2 * j));
  return t;
}();

// The 16 MSB-first bits of v, each written twice.
std::uint32_t Doubled(std::uint32_t v) { return (std::uint32_t{kDoubled[(v >> 8) & 0xFF]} << 16) | kDoubled[v & 0xFF]; }

}  // namespace

Area SourceArea(const TPicture* src, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  if (x1 < 0 || y1 < 0 || x0 >= src->columns || y0 >= src->rows) return Area::White;
  bool inside = x0 >= 0 && y0 >= 0 && x1 < src->columns && y1 < src->rows;
  std::int64_t tx0 = std::max<std::int64_t>(x0, 0) / 32;
  std::int64_t tx1 = std::min<std::int64_t>(x1, src->columns - 1) / 32;
  std::int64_t ty0 = std::max<std::int64_t>(y0, 0) / 32;
  std::int64_t ty1 = std::min<std::int64_t>(y1, src->rows - 1) / 32;
  bool anyWhite = !inside, anyBlack = false;
  for (std::int64_t ty = ty0; ty <= ty1; ++ty)
    for (std::int64_t tx = tx0; tx <= tx1; ++tx) {
      TileEntry e = src->tiles[static_cast<std::size_t>(ty) * src->tileColumns + static_cast<std::size_t>(tx)];
      if (IsStored(e)) return Area::Mixed;
      (IsBlack(e) ? anyBlack : anyWhite) = true;
      if (anyBlack && anyWhite) return Area::Mixed;
    }
  return anyBlack ? Area::Black : Area::White;
}

std::uint32_t ReverseBits(std::uint32_t v) {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  return __builtin_bswap32(v);
}

void TransposeBits(std::uint32_t* a) {
  std::uint32_t m = 0x0000FFFFu;
  for (unsigned j = 16; j != 0; j >>= 1, m ^= m << j) {
    for (unsigned k = 0; k < 32; k = (k + j + 1) & ~j) {
      std::uint32_t t = (a[k] ^ (a[k + j] >> j)) & m;
      a[k] ^= t;
      a[k + j] ^= t << j;
    }
  }
}

bool Resample(const TPicture* src, TPicture* dst, const Affine& m) {
  // Maps that exchange the axes (quarter turns, the transpose): a destination tile is 32
  // source row windows turned by a bit transpose.
  bool swap = m.a == 0 && m.e == 0 && Unit(m.b) && Unit(m.d);
  std::int64_t sx0 = Floor(0.5 * (m.a + m.b) + m.c), sy0 = Floor(0.5 * (m.d + m.e) + m.f);
  // Scalings other than 1 along rows, up to a reduction by 2 (31 steps of a span < 64).
  bool scaling = m.b == 0 && m.d == 0 && m.a > 0 && m.a != 1 && m.a <= 2;
  std::uint32_t words[kTileWords], block[kTileWords];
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
        (void)SetTile(dst, i, kBlackTile);
        continue;
      }
      std::int64_t x0 = tx * 32, y0 = ty * 32;
      if (swap) {
        // Source column of destination row y0 + r: b (y0 + r) + sx0; source row of
        // destination column x0 + k: d (x0 + k) + sy0.
        std::int64_t left = m.b > 0 ? y0 + sx0 : sx0 - y0 - 31;
        for (unsigned k = 0; k < 32; ++k)
          block[k] = RowWindow(src, left, static_cast<std::int64_t>(m.d) * (x0 + k) + sy0);
        TransposeBits(block);  // block[j]: column left + j across the destination columns
        for (unsigned r = 0; r < 32; ++r)
          words[r] = r < ny ? TileWord(block[m.b > 0 ? r : 31 - r] & SpanBits(0, nx - 1)) : 0;
      } else if (scaling) {
        // Rows map to rows and columns to columns: each destination column reads a fixed
        // source column, all within 64 columns.
        std::int64_t first = Floor(m.a * (x0 + 0.5) + m.c);
        unsigned offset[32];
        for (unsigned c = 0; c < nx; ++c) offset[c] = static_cast<unsigned>(Floor(m.a * (x0 + c + 0.5) + m.c) - first);
        // Halving: every other source column, gathered by mask steps instead of bit by bit.
        bool halving = true;
        for (unsigned c = 1; c < nx && halving; ++c) halving = offset[c] == offset[0] + 2 * c;
        // Doubling: source column (c + phase) / 2, each source bit written twice by a table.
        int doubling = -1;
        for (unsigned phase = 0; phase < 2 && doubling < 0; ++phase) {
          bool all = true;
          for (unsigned c = 0; c < nx && all; ++c) all = offset[c] == (c + phase) / 2;
          if (all) doubling = static_cast<int>(phase);
        }
        std::memset(words, 0, sizeof words);
        std::int64_t lastFy = 0;
        std::uint32_t lastBits = 0;
        for (unsigned r = 0; r < ny; ++r) {
          std::int64_t fy = Floor(m.e * (y0 + r + 0.5) + m.f);
          if (r > 0 && fy == lastFy) {  // a row read again, as every row when rows double
            words[r] = TileWord(lastBits);
            continue;
          }
          std::uint32_t bits = 0;
          if (doubling >= 0) {
            const std::uint32_t head = RowWindow(src, first, fy);
            // Phase 1 starts with source column 0 once and ends with column 16 once.
            bits = doubling == 0 ? Doubled(head >> 16) : (Doubled(head >> 16) << 1) | ((head >> 15) & 1u);
            bits &= SpanBits(0, nx - 1);
          } else {
            std::uint64_t window = (std::uint64_t{RowWindow(src, first, fy)} << 32) | RowWindow(src, first + 32, fy);
            if (halving) {
              bits = EvenBits((window << offset[0]) >> 1) & SpanBits(0, nx - 1);
            } else {
              for (unsigned c = 0; c < nx; ++c)
                bits |= static_cast<std::uint32_t>((window >> (63 - offset[c])) & 1u) << (31 - c);
            }
          }
          words[r] = TileWord(bits);
          lastFy = fy;
          lastBits = bits;
        }
      } else {
        std::memset(words, 0, sizeof words);
        for (unsigned r = 0; r < ny; ++r) {
          double y = y0 + r + 0.5, x = x0 + 0.5;
          double sx = m.a * x + m.b * y + m.c, sy = m.d * x + m.e * y + m.f;
          std::uint32_t bits = 0;
          // Split the row where the source row changes; a piece whose source columns
          // follow one another (the steps of floor(sx) add up to its length - 1 with
          // |a| < 2, so each is 1) comes 32 pixels at a time.
          for (unsigned c = 0; c < nx;) {
            std::int64_t fy = Floor(sy + m.d * c);
            unsigned e = nx - 1;
            if (Floor(sy + m.d * e) != fy) {
              unsigned lo = c;  // Floor(...) == fy at lo, != fy at e
              while (e - lo > 1) {
                unsigned mid = lo + (e - lo) / 2;
                (Floor(sy + m.d * mid) == fy ? lo : e) = mid;
              }
              e = lo;
            }
            std::int64_t fx = Floor(sx + m.a * c);
            std::int64_t step = Floor(sx + m.a * e) - fx, len = e - c + 1;
            if (m.a > 0 && m.a < 2 && step == len - 1) {
              bits |= (RowWindow(src, fx, fy) >> c) & SpanBits(c, e);
            } else if (m.a < 0 && m.a > -2 && step == 1 - len) {
              bits |= (ReverseBits(RowWindow(src, fx - 31, fy)) >> c) & SpanBits(c, e);
            } else {
              for (unsigned k = c; k <= e; ++k)
                if (PixelAt(src, Floor(sx + m.a * k), Floor(sy + m.d * k))) bits |= 0x80000000u >> k;
            }
            c = e + 1;
          }
          words[r] = TileWord(bits);
        }
      }
      bool any = false;
      for (unsigned r = 0; r < kTileWords; ++r) any = any || words[r];
      if (!any) continue;
      std::uint32_t* w = NewTileWords();
      if (!w) return Fail(RAST_ERR_MEMORY), false;
      std::memcpy(w, words, sizeof words);
      (void)SetTile(dst, i, Entry(w));
    }
  }
  return true;
}

}  // namespace rastkit
