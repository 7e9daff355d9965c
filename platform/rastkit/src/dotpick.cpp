// Speckle selection: the 8-connected objects of one colour that lie wholly inside a window
// and whose extent is within a limit, labelled run by run with a union-find over the runs.
#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "rastkit/kitalloc.h"
#include "tiles.h"

using namespace rastkit;

namespace {

struct Run {
  std::int32_t row, first, end;  // columns [first, end)
};

struct Object {
  std::int32_t x0, y0, x1, y1;  // inclusive extent
  bool outside;                 // reaches past the window
};

std::size_t Root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// The runs of `color` in one row between columns first and last (inclusive).
bool RowRuns(rastImage image, std::int32_t row, std::int32_t first, std::int32_t last, int color, std::int32_t* buffer,
             std::vector<Run>* out) {
  if (!rastGetRowRuns(image, row, first, last, buffer)) return false;
  std::int32_t at = first;
  for (int i = 0; buffer[i] >= 0; i += 2) {
    if (color) {
      out->push_back({row, buffer[i], buffer[i + 1]});
    } else if (buffer[i] > at) {
      out->push_back({row, at, buffer[i]});
    }
    at = buffer[i + 1];
  }
  if (!color && at <= last) out->push_back({row, at, last + 1});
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
    std::vector<Run> runs;
    std::vector<std::size_t> rowStart;
    for (std::int32_t y = ry0; y <= ry1; ++y) {
      rowStart.push_back(runs.size());
      if (!RowRuns(source, y, rx0, rx1, gc->color, buffer, &runs)) {
        free_sline(buffer);
        return 0;
      }
    }
    rowStart.push_back(runs.size());
    std::vector<std::size_t> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    // Runs of neighbouring rows touch when they overlap or meet at a corner.
    for (std::size_t r = 1; r + 1 < rowStart.size(); ++r) {
      std::size_t a = rowStart[r - 1], b = rowStart[r];
      while (a < rowStart[r] && b < rowStart[r + 1]) {
        if (runs[a].first <= runs[b].end && runs[b].first <= runs[a].end) {
          parent[Root(parent, a)] = Root(parent, b);
        }
        if (runs[a].end < runs[b].end)
          ++a;
        else
          ++b;
      }
    }
    std::vector<Object> objects(runs.size(), Object{INT32_MAX, INT32_MAX, -1, -1, false});
    for (std::size_t i = 0; i < runs.size(); ++i) {
      Object& o = objects[Root(parent, i)];
      const Run& run = runs[i];
      o.x0 = std::min(o.x0, run.first);
      o.x1 = std::max(o.x1, run.end - 1);
      o.y0 = std::min(o.y0, run.row);
      o.y1 = std::max(o.y1, run.row);
      o.outside = o.outside || run.row < y0 || run.row > y1 || run.first < x0 || run.end - 1 > x1;
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Object& o = objects[Root(parent, i)];
      if (o.outside || o.x1 - o.x0 > sizeLimit || o.y1 - o.y0 > sizeLimit) continue;
      if (!rastSetRowRun(target, runs[i].row, runs[i].first, runs[i].end - 1, 1)) {
        free_sline(buffer);
        return 0;
      }
      selected = 1;
    }
  } catch (const std::bad_alloc&) {
    free_sline(buffer);
    return Fail(RAST_ERR_MEMORY);
  }
  free_sline(buffer);
  return selected;
}
