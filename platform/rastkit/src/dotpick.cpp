// Speckle selection: the 8-connected objects of one colour that lie wholly inside a window
// and whose extent is within a limit, labelled row by row with a union-find over provisional
// objects.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "rastkit/kitalloc.h"
#include "tiles.h"

using namespace rastkit;

namespace {

struct Run {
  std::int32_t first, end;  // columns [first, end)
  std::uint32_t label;
};

// A provisional object: its labels are merged by union-find; the root holds the extent.
struct Label {
  std::uint32_t parent;
  std::int32_t x0, y0, x1, y1;  // inclusive extent
  bool big;                     // too large, or reaches past the window: never selected
};

struct Stored {
  std::int32_t row, first, end;
  std::uint32_t label;
};

// Labels runs row by row, keeping only the last row's runs; runs are stored for drawing
// only while their object may still be a speckle, so the long runs of linework cost a
// label lookup each and no storage.
class Labeller {
 public:
  Labeller(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, double limit)
      : x0_(x0), y0_(y0), x1_(x1), y1_(y1), limit_(limit) {}

  // Adds the runs of `row`, in column order.
  void Row(std::int32_t row, std::vector<Run>& runs) {
    std::size_t a = 0;
    for (Run& run : runs) {
      // Runs of the row above touch when they overlap or meet at a corner.
      while (a < above_.size() && above_[a].end < run.first) ++a;
      std::uint32_t root = kNone;
      for (std::size_t k = a; k < above_.size() && above_[k].first <= run.end; ++k)
        root = root == kNone ? Root(above_[k].label) : Join(root, Root(above_[k].label));
      if (root == kNone) {
        root = static_cast<std::uint32_t>(labels_.size());
        labels_.push_back({root, run.first, row, run.end - 1, row, false});
      }
      Label& l = labels_[root];
      l.x0 = std::min(l.x0, run.first);
      l.x1 = std::max(l.x1, run.end - 1);
      l.y1 = row;
      l.big = l.big || Big(l) || row < y0_ || row > y1_ || run.first < x0_ || run.end - 1 > x1_;
      run.label = root;
      if (!l.big) stored_.push_back({row, run.first, run.end, root});
    }
    above_.swap(runs);
  }

  // Draws the runs of the objects that stayed small into target; -1 when memory ran out.
  int Draw(rastImage target) {
    int selected = 0;
    for (const Stored& s : stored_) {
      if (labels_[Root(s.label)].big) continue;
      if (!rastSetRowRun(target, s.row, s.first, s.end - 1, 1)) return -1;
      selected = 1;
    }
    return selected;
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  bool Big(const Label& l) const { return l.x1 - l.x0 > limit_ || l.y1 - l.y0 > limit_; }

  std::uint32_t Root(std::uint32_t i) {
    while (labels_[i].parent != i) i = labels_[i].parent = labels_[labels_[i].parent].parent;
    return i;
  }

  std::uint32_t Join(std::uint32_t a, std::uint32_t b) {
    if (a == b) return a;
    if (b < a) std::swap(a, b);
    Label &into = labels_[a], &from = labels_[b];
    from.parent = a;
    into.x0 = std::min(into.x0, from.x0);
    into.y0 = std::min(into.y0, from.y0);
    into.x1 = std::max(into.x1, from.x1);
    into.y1 = std::max(into.y1, from.y1);
    into.big = into.big || from.big || Big(into);
    return a;
  }

  std::int32_t x0_, y0_, x1_, y1_;
  double limit_;
  std::vector<Label> labels_;
  std::vector<Run> above_;
  std::vector<Stored> stored_;
};

// The runs of `color` in one row between columns first and last (inclusive).
bool RowRuns(rastImage image, std::int32_t row, std::int32_t first, std::int32_t last, int color, std::int32_t* buffer,
             std::vector<Run>* out) {
  out->clear();
  if (!rastGetRowRuns(image, row, first, last, buffer)) return false;
  std::int32_t at = first;
  for (int i = 0; buffer[i] >= 0; i += 2) {
    if (color) {
      out->push_back({buffer[i], buffer[i + 1], 0});
    } else if (buffer[i] > at) {
      out->push_back({at, buffer[i], 0});
    }
    at = buffer[i + 1];
  }
  if (!color && at <= last) out->push_back({at, last + 1, 0});
  return true;
}

}  // namespace

extern "C" int rastSelectSpeckles(rastImage source, rastImage target, const gExtents* window, rastGC gc,
                                  double sizeLimit) {
  if (!source || !target || !window || !gc) return Fail(RAST_ERR_NO_ARGUMENT);
  const std::int32_t width = static_cast<std::int32_t>(rastGetImageWidth(source));
  const std::int32_t height = static_cast<std::int32_t>(rastGetImageHeight(source));
  if (!std::isfinite(window->xmin) || !std::isfinite(window->ymin) || !std::isfinite(window->xmax) ||
      !std::isfinite(window->ymax) || !std::isfinite(sizeLimit))
    return Fail(RAST_ERR_GEOMETRY);
  const double wx0 = std::max(0.0, std::trunc(window->xmin)), wy0 = std::max(0.0, std::trunc(window->ymin));
  const double wx1 = std::min(width - 1.0, std::trunc(window->xmax)),
               wy1 = std::min(height - 1.0, std::trunc(window->ymax));
  if (wx1 < wx0 || wy1 < wy0) return 0;
  // The window with a ring of one pixel: an object reaching into the ring is not inside.
  const auto x0 = static_cast<std::int32_t>(wx0), y0 = static_cast<std::int32_t>(wy0);
  const auto x1 = static_cast<std::int32_t>(wx1), y1 = static_cast<std::int32_t>(wy1);
  const std::int32_t rx0 = std::max(x0 - 1, 0), rx1 = std::min(x1 + 1, width - 1);
  const std::int32_t ry0 = std::max(y0 - 1, 0), ry1 = std::min(y1 + 1, height - 1);
  std::int32_t* buffer = alloc_sline(rx1 - rx0 + 1);
  if (!buffer) return 0;
  int selected = 0;
  try {
    Labeller labeller(x0, y0, x1, y1, sizeLimit);
    std::vector<Run> runs;
    for (std::int32_t y = ry0; y <= ry1; ++y) {
      if (!RowRuns(source, y, rx0, rx1, gc->color, buffer, &runs)) {
        free_sline(buffer);
        return 0;
      }
      labeller.Row(y, runs);
    }
    selected = labeller.Draw(target);
    if (selected < 0) {
      free_sline(buffer);
      return 0;
    }
  } catch (const std::bad_alloc&) {
    free_sline(buffer);
    return Fail(RAST_ERR_MEMORY);
  }
  free_sline(buffer);
  return selected;
}
