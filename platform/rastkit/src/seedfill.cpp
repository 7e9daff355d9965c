// Connected objects by span seed fill: the object under a point, the objects under a list
// of points, and every object a polyline crosses. Taking an object moves its pixels out of
// the image into the selection, which both records the result and marks them visited.
#include <algorithm>
#include <bit>
#include <new>
#include <vector>

#include "rastkit/select.h"
#include "tiles.h"

using namespace rastkit;

namespace {

struct Run {
  std::int32_t first, end;  // columns [first, end)
};

// The bits of tile column tx (inside the picture) in row y, 1 where the pixel has `color`.
inline std::uint32_t ColorBits(const TPicture* pic, std::int64_t tx, std::int32_t y, int color) {
  const TileEntry e = pic->tiles[static_cast<std::size_t>(y / 32) * pic->tileColumns + static_cast<std::size_t>(tx)];
  std::uint32_t bits;
  if (IsStored(e))
    bits = RowBits(Words(e)[y % 32]);
  else
    bits = IsBlack(e) ? SpanBits(0, ValidColumns(pic, static_cast<std::uint32_t>(tx)) - 1) : 0u;
  return color ? bits : ~bits;
}

// Sets (color 1) or clears columns first to last of row y. Stored tiles that the picture
// owns and whose first state needs no keeping for undo are written in place; the others go
// through the kit's span setter. False when a tile cannot be had (error 1).
inline bool SetRun(TPicture* pic, std::int32_t y, std::int32_t first, std::int32_t last, int color) {
  const std::size_t rowBase = static_cast<std::size_t>(y / 32) * pic->tileColumns;
  const TPictureUndo* u = pic->undo;
  for (std::int32_t tx = first / 32; tx <= last / 32; ++tx) {
    const std::size_t i = rowBase + static_cast<std::size_t>(tx);
    const TileEntry e = pic->tiles[i];
    if (color ? IsBlack(e) : IsWhite(e)) continue;
    const std::int32_t a = std::max(first, tx * 32), b = std::min(last, tx * 32 + 31);
    if (IsStored(e) && (!u || !u->recording || u->kept[i]) && OwnsTile(pic, i)) {
      const std::uint32_t mask = TileWord(SpanBits(static_cast<unsigned>(a - tx * 32), static_cast<unsigned>(b - tx * 32)));
      std::uint32_t& w = Words(e)[y % 32];
      w = color ? (w | mask) : (w & ~mask);
    } else if (!SetSpan(pic, y, a, b, color)) {
      return false;
    }
  }
  return true;
}

// The first column of the run that ends at `first` - 1 growing leftwards over pixels of
// `color`, never below `limit`; a tile at a time.
std::int32_t ExtendRunLeft(const TPicture* pic, std::int32_t row, std::int32_t first, std::int32_t limit, int color) {
  std::int32_t c = first - 1;
  while (c >= limit) {
    const unsigned k = static_cast<unsigned>(c % 32);
    // Column c at bit 0, c - 1 at bit 1, ...; the shift brings in zeros above column tx * 32.
    const std::uint32_t b = ColorBits(pic, c / 32, row, color) >> (31 - k);
    const auto n = static_cast<std::int32_t>(std::countr_one(b));
    c -= n;
    if (n < static_cast<std::int32_t>(k) + 1) break;
  }
  return c + 1 < limit ? limit : c + 1;
}

// The end (column after the last) of the run ending at `end` grown rightwards over pixels
// of `color`, never beyond column `limit`.
std::int32_t ExtendRunRight(const TPicture* pic, std::int32_t row, std::int32_t end, std::int32_t limit, int color) {
  std::int32_t c = end;
  while (c <= limit) {
    const unsigned k = static_cast<unsigned>(c % 32);
    const std::uint32_t b = ColorBits(pic, c / 32, row, color) << k;
    const auto n = static_cast<std::int32_t>(std::countl_one(b));
    c += n;
    if (n < 32 - static_cast<std::int32_t>(k)) break;
  }
  return c > limit + 1 ? limit + 1 : c;
}

class SeedFill {
 public:
  SeedFill(TPicture* image, TPicture* selection, const std::int32_t window[4], int color)
      : image_(image),
        selection_(selection),
        x0_(window[0]),
        y0_(window[1]),
        x1_(window[2]),
        y1_(window[3]),
        color_(color),
        spans_(PendingSpans()) {
    spans_.clear();
  }
  ~SeedFill() {
    // A fill of a huge object does not keep its stack's memory.
    if (spans_.capacity() > kKeptSpans) std::vector<Span>().swap(spans_);
  }

  // 1 when done, 0 when memory ran out (the moved pixels put back).
  int Run(std::int32_t count, const std::int32_t* seeds) {
    try {
      for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t x = seeds[2 * i], y = seeds[2 * i + 1];
        if (x < x0_ || x > x1_ || y < y0_ || y > y1_) continue;
        if (!(ColorBits(image_, x / 32, y, color_) & (0x80000000u >> (x % 32)))) continue;
        const ::Run seed{ExtendRunLeft(image_, y, x, x0_, color_), ExtendRunRight(image_, y, x + 1, x1_, color_)};
        if (!Take(y, seed)) return Restore();
        Push(seed, y, Span{0, -1, -1, -1, 0, -1});  // no parent row
        while (!spans_.empty()) {
          const Span s = spans_.back();
          spans_.pop_back();
          for (std::int32_t ny : {s.row - 1, s.row + 1}) {
            if (ny < y0_ || ny > y1_) continue;
            // The row the span came from was taken under the parent's own span: only the
            // parts beyond it can hold more of the object.
            const bool parent = ny == s.parentRow;
            if (!Visit(ny, s.first, parent ? std::min(s.last, s.parentFirst - 1) : s.last, s) ||
                (parent && !Visit(ny, std::max(s.first, s.parentLast + 1), s.last, s)))
              return Restore();
          }
        }
      }
    } catch (const std::bad_alloc&) {
      Fail(RAST_ERR_MEMORY);
      return Restore();
    }
    return 1;
  }

 private:
  struct Span {
    std::int32_t first, last, row;                    // columns [first, last] of a row to look around
    std::int32_t parentRow, parentFirst, parentLast;  // the span it was found from
  };
  static constexpr std::size_t kKeptSpans = 1 << 20;

  // The stack of pending spans lives from one fill to the next (the kit runs on one thread),
  // so that a fill does not grow it from nothing every time.
  static std::vector<Span>& PendingSpans() {
    static std::vector<Span> spans;
    return spans;
  }

  // Takes every run of the colour in `row` that reaches into columns first to last, each
  // grown to its full length inside the window, and queues them.
  bool Visit(std::int32_t row, std::int32_t first, std::int32_t last, const Span& from) {
    for (std::int32_t c = first; c <= last;) {
      // The next pixel of the colour at or after c, a tile word at a time.
      const std::int32_t tx = c / 32;
      const std::uint32_t bits = ColorBits(image_, tx, row, color_) & (0xFFFFFFFFu >> (c % 32));
      if (!bits) {
        c = (tx + 1) * 32;
        continue;
      }
      const std::int32_t start = tx * 32 + std::countl_zero(bits);
      if (start > last) break;
      const ::Run r{ExtendRunLeft(image_, row, start, x0_, color_),
                    ExtendRunRight(image_, row, start + 1, x1_, color_)};
      if (!Take(row, r)) return false;
      Push(r, row, from);
      c = r.end + 1;  // r.end is of the other colour
    }
    return true;
  }

  // Moves the run from the image into the selection.
  bool Take(std::int32_t row, const ::Run& r) {
    return SetRun(selection_, row, r.first, r.end - 1, 1) && SetRun(image_, row, r.first, r.end - 1, color_ ? 0 : 1);
  }

  // The neighbour rows of a taken run are examined one column beyond it on each side, so
  // that diagonal contact joins (8-connectivity).
  void Push(const ::Run& r, std::int32_t row, const Span& from) {
    spans_.push_back({r.first - 1 < x0_ ? x0_ : r.first - 1, r.end > x1_ ? x1_ : r.end, row, from.row, from.first,
                      from.last});
  }

  // Gives the selection's pixels back to the image (no memory needed) and answers 0.
  int Restore() {
    if (color_)
      rastOrImage(image_, selection_, 1);
    else
      rastAndNotImage(image_, selection_, 1);
    rastClearImage(selection_);
    return 0;
  }

  TPicture* image_;
  TPicture* selection_;
  std::int32_t x0_, y0_, x1_, y1_;
  int color_;
  std::vector<Span>& spans_;
};

}  // namespace

extern "C" {

int SelectObjectTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], int color,
                         std::int32_t count, const std::int32_t* seeds) {
  SeedFill fill(image, selection, window, color);
  return fill.Run(count, seeds);
}

int SelectObjectPolyLinesTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], int color,
                                  std::int32_t count, const std::int32_t* vertices) {
  rastImage w = rastAllocRegisterImage(image);
  if (!w) return 0;
  auto done = [&](int result) {
    rastFreeImage(w);
    return result;
  };
  for (std::int32_t i = 0; i + 1 < count; ++i)
    if (!DrawThinLineTPicture(w, vertices[2 * i], vertices[2 * i + 1], vertices[2 * i + 2], vertices[2 * i + 3], 1))
      return done(0);
  const std::int32_t x1 = std::max(window[0], 0), y1 = std::max(window[1], 0);
  const std::int32_t x2 = std::min(window[2], image->columns - 1), y2 = std::min(window[3], image->rows - 1);
  rastClearImage(selection);
  if (x1 > x2 || y1 > y2) return done(0);
  if (!FillRectangleTPicture(selection, x1, y1, x2, y2, 1)) {
    rastClearImage(selection);
    return done(0);
  }
  rastAndImage(w, selection, 1);  // w: the polyline inside the window; the selection is empty

  // The seed: the first pixel of the polyline in row order.
  std::int32_t seed[2] = {-1, -1};
  std::int32_t* runs = alloc_sline(x2 - x1 + 1);
  if (!runs) return done(0);
  for (std::int32_t y = y1; y <= y2 && seed[0] < 0; ++y) {
    rastGetRowRuns(w, y, x1, x2, runs);
    if (runs[0] >= 0) seed[0] = runs[0], seed[1] = y;
  }
  free_sline(runs);
  if (seed[0] < 0) return done(0);

  if (color) {
    // The stretches over white bridge the objects the polyline touches into one.
    if (!rastAndNotImage(w, image, 0)) return done(0);
    if (!rastOrImage(image, w, 0)) {
      rastAndNotImage(image, w, 0);
      return done(0);
    }
    const int filled = SelectObjectTPicture(image, selection, window, 1, 1, seed);
    rastAndNotImage(image, w, 0);
    rastAndNotImage(selection, w, 1);
    if (!filled) return done(0);
  } else {
    // A white path opened through the black pixels on the polyline joins the regions.
    if (!rastAndImage(w, image, 0)) return done(0);
    if (!rastAndNotImage(image, w, 0)) {
      rastOrImage(image, w, 1);
      return done(0);
    }
    const int filled = SelectObjectTPicture(image, selection, window, 0, 1, seed);
    rastOrImage(image, w, 0);
    rastAndNotImage(selection, w, 1);
    if (!filled) return done(0);
  }
  return done(rastImageIsAllWhite(selection) ? 0 : 1);
}
}
