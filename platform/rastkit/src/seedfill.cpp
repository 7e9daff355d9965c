// Connected objects by span seed fill: the object under a point, the objects under a list
// of points, and every object a polyline crosses. Taking an object moves its pixels out of
// the image into the selection, which both records the result and marks them visited.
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

struct Span {
  std::int32_t first, last, row;  // columns [first, last] of a row whose neighbours are pending
};

// The bits of tile column tx in row y, 1 where the pixel has `color`.
std::uint32_t ColorBits(const TPicture* pic, std::int64_t tx, std::int32_t y, int color) {
  std::uint32_t bits = TileRowBits(pic, tx, y);
  return color ? bits : ~bits;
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
        color_(color) {}
  ~SeedFill() { free_sline(buffer_); }

  // 1 when done, 0 when memory ran out (the moved pixels put back).
  int Run(std::int32_t count, const std::int32_t* seeds) {
    buffer_ = alloc_sline(x1_ - x0_ + 3);
    if (!buffer_) return 0;
    try {
      for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t x = seeds[2 * i], y = seeds[2 * i + 1];
        if (x < x0_ || x > x1_ || y < y0_ || y > y1_) continue;
        if (!List(y, x, x) || runs_.empty()) continue;
        runs_.assign(1, {x, x + 1});
        if (!Take(y)) return Restore();
        Push(runs_.front(), y);
        while (!spans_.empty()) {
          const Span s = spans_.back();
          spans_.pop_back();
          for (std::int32_t ny : {s.row - 1, s.row + 1}) {
            if (ny < y0_ || ny > y1_) continue;
            if (!List(ny, s.first, s.last) || runs_.empty()) continue;
            if (!Take(ny)) return Restore();
            for (const ::Run& r : runs_) Push(r, ny);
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
  // The runs of the colour in `row` between columns first and last, into runs_.
  bool List(std::int32_t row, std::int32_t first, std::int32_t last) {
    runs_.clear();
    if (!rastGetRowRuns(image_, row, first, last, buffer_)) return false;
    std::int32_t at = first;
    for (int i = 0; buffer_[i] >= 0; i += 2) {
      if (color_) {
        runs_.push_back({buffer_[i], buffer_[i + 1]});
      } else if (buffer_[i] > at) {
        runs_.push_back({at, buffer_[i]});
      }
      at = buffer_[i + 1];
    }
    if (!color_ && at <= last) runs_.push_back({at, last + 1});
    return true;
  }

  // Grows the outer runs to their full length inside the window, then moves every run of
  // runs_ from the image into the selection.
  bool Take(std::int32_t row) {
    runs_.front().first = ExtendRunLeft(image_, row, runs_.front().first, x0_, color_);
    runs_.back().end = ExtendRunRight(image_, row, runs_.back().end, x1_, color_);
    list_.clear();
    for (const ::Run& r : runs_) list_.insert(list_.end(), {r.first, r.end});
    list_.push_back(-1);
    return rastSetRowRuns(selection_, row, list_.data(), 1) &&
           rastSetRowRuns(image_, row, list_.data(), color_ ? 0 : 1);
  }

  // The neighbour rows of a taken run are examined one column beyond it on each side, so
  // that diagonal contact joins (8-connectivity).
  void Push(const ::Run& r, std::int32_t row) {
    spans_.push_back({r.first - 1 < x0_ ? x0_ : r.first - 1, r.end > x1_ ? x1_ : r.end, row});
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
  std::int32_t* buffer_ = nullptr;
  std::vector<::Run> runs_;
  std::vector<std::int32_t> list_;  // runs_ as a RunList
  std::vector<Span> spans_;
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
