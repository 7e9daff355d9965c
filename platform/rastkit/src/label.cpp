// Object labelling by runs: one pass down the rows joins the runs that touch from row to row
// (8-connectivity) into objects with a union-find, measures each object's box, and draws the
// runs of the objects a size and window filter keeps. Window objects and speckles.
#include <algorithm>
#include <new>
#include <vector>

#include "rastkit/select.h"
#include "tiles.h"

using namespace rastkit;

namespace {

struct Run {
  std::int32_t first, end;  // columns [first, end)
  std::uint32_t label;
};

struct Object {
  std::uint32_t parent;
  std::int32_t x0, y0, x1, y1;  // inclusive box
  bool kept;
};

struct Stored {
  std::int32_t row, first, end;
  std::uint32_t label;
};

class Labelling {
 public:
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
        root = static_cast<std::uint32_t>(objects_.size());
        objects_.push_back({root, run.first, row, run.end - 1, row, false});
      }
      Object& o = objects_[root];
      o.x0 = std::min(o.x0, run.first);
      o.x1 = std::max(o.x1, run.end - 1);
      o.y1 = row;
      run.label = root;
      stored_.push_back({row, run.first, run.end, root});
    }
    above_.swap(runs);
  }

  // Marks the objects `keep` accepts (by box); the number marked.
  template <class Keep>
  int Filter(Keep keep) {
    int n = 0;
    for (std::uint32_t i = 0; i < objects_.size(); ++i) {
      Object& o = objects_[i];
      if (o.parent != i) continue;
      o.kept = keep(o.x0, o.y0, o.x1, o.y1);
      n += o.kept;
    }
    return n;
  }

  // Draws the runs of the kept objects into target; false when memory ran out.
  bool Draw(rastImage target) {
    for (const Stored& s : stored_)
      if (objects_[Root(s.label)].kept && !rastSetRowRun(target, s.row, s.first, s.end - 1, 1)) return false;
    return true;
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  std::uint32_t Root(std::uint32_t i) {
    while (objects_[i].parent != i) i = objects_[i].parent = objects_[objects_[i].parent].parent;
    return i;
  }

  std::uint32_t Join(std::uint32_t a, std::uint32_t b) {
    if (a == b) return a;
    if (b < a) std::swap(a, b);
    Object &into = objects_[a], &from = objects_[b];
    from.parent = a;
    into.x0 = std::min(into.x0, from.x0);
    into.y0 = std::min(into.y0, from.y0);
    into.x1 = std::max(into.x1, from.x1);
    into.y1 = std::max(into.y1, from.y1);
    return a;
  }

  std::vector<Object> objects_;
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

// Labels the objects of the window widened by sizeMax + 1 (so that objects reaching out of
// it are measured whole, or at least beyond the window, which drops them), keeps those whose box passes `keep` and lies
// inside the window less the picture's last four columns and rows, and draws them.
template <class Keep>
int SelectLabelled(TPicture* image, TPicture* selection, const std::int32_t window[4], int color, std::int32_t sizeMax,
                   Keep keep) {
  const std::int64_t b = std::max<std::int64_t>(sizeMax, 0) + 1;
  const std::int32_t w = image->columns, h = image->rows;
  const auto lx0 = static_cast<std::int32_t>(std::max<std::int64_t>(window[0] - b, 0));
  const auto ly0 = static_cast<std::int32_t>(std::max<std::int64_t>(window[1] - b, 0));
  const auto lx1 = static_cast<std::int32_t>(std::min<std::int64_t>(w - 1, window[2] + b));
  const auto ly1 = static_cast<std::int32_t>(std::min<std::int64_t>(h - 1, window[3] + b));
  const std::int32_t fx0 = std::max(window[0], 0), fy0 = std::max(window[1], 0);
  const std::int32_t fx1 = std::min(w - 5, window[2]), fy1 = std::min(h - 5, window[3]);
  if (lx0 > lx1 || ly0 > ly1 || fx0 > fx1 || fy0 > fy1) return 0;
  std::int32_t* buffer = alloc_sline(lx1 - lx0 + 1);
  if (!buffer) return 0;
  int result = 0;
  try {
    Labelling labelling;
    std::vector<Run> runs;
    for (std::int32_t y = ly0; y <= ly1; ++y) {
      RowRuns(image, y, lx0, lx1, color, buffer, &runs);
      labelling.Row(y, runs);
    }
    const int kept = labelling.Filter([&](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
      return x0 >= fx0 && x1 <= fx1 && y0 >= fy0 && y1 <= fy1 && keep(x1 - x0, y1 - y0);
    });
    if (kept) {
      result = labelling.Draw(selection) ? 1 : 0;
      if (!result) rastClearImage(selection);
    }
  } catch (const std::bad_alloc&) {
    result = Fail(RAST_ERR_MEMORY);
  }
  free_sline(buffer);
  return result;
}

}  // namespace

extern "C" {

int SelectWindowObjectsTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], int color,
                                std::int32_t sizeMin, std::int32_t sizeMax, int outside) {
  return SelectLabelled(image, selection, window, color ? 1 : 0, sizeMax, [&](std::int32_t w, std::int32_t h) {
    const bool inside = (w >= sizeMin || h >= sizeMin) && w <= sizeMax && h <= sizeMax;
    return outside ? !inside : inside;
  });
}

int SelectSpecklesTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], int color,
                           std::int32_t sizeMax) {
  return SelectLabelled(image, selection, window, color ? 1 : 0, sizeMax, [&](std::int32_t w, std::int32_t h) {
    return w >= 0 && h >= 0 && w <= sizeMax && h <= sizeMax;
  });
}
}
