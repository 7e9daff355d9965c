/*
 * Draws the character recognition's views of one character as horizontal runs handed to a caller's
 * line function. The views read gCharDisplay, so its centre, size unit, points and pattern must be
 * set before drawing. The raster and point views both map ten units, centred on the character,
 * onto the full width and height, so one can be laid over the other; the pattern view picks its
 * own whole-number cell size. reditInstallCharDisplay puts the four functions into the shared
 * table.
 */
#include "reditchardisplay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "reditengine.h"

namespace {

// The size unit; below 1 it counts as 1.
std::int64_t Unit() { return std::max<std::int64_t>(gCharDisplay.unit, 1); }

}  // namespace

// Returns 0 when P() is null, even though C() has been drawn by then.
int reditShowCharacterRaster(int width, int height, rastLineDrawFn run) {
  if (!C() || !run) return 0;
  const std::int64_t u = Unit(), cx = gCharDisplay.centreX, cy = gCharDisplay.centreY;
  double xmin = static_cast<double>(cx - 5 * u), ymin = static_cast<double>(cy - 5 * u);
  double xmax = static_cast<double>(cx + 5 * u), ymax = static_cast<double>(cy + 5 * u);
  double a = width, b = height;
  int ox = 0, oy = 0;
  // Window parts beyond the image are cut, and the area with them, keeping the scale.
  if (xmin < 0) {
    double k = a / static_cast<double>(10 * u);
    // With width 200, unit 4 and xmin -8, k is 5: drawing starts at 40 and 160 columns remain.
    ox = static_cast<int>(std::trunc(-xmin * k));
    a += std::trunc(xmin * k);
    xmin = 0;
  }
  if (ymin < 0) {
    double k = b / static_cast<double>(10 * u);
    oy = static_cast<int>(std::trunc(-ymin * k));
    b += std::trunc(ymin * k);
    ymin = 0;
  }
  const double w = rastGetImageWidth(C()), h = rastGetImageHeight(C());
  if (w < xmax) {
    a -= std::trunc((xmax - w) * a / static_cast<double>(10 * u));
    xmax = w - 1;
  }
  if (h < ymax) {
    b -= std::trunc((ymax - h) * b / static_cast<double>(10 * u));
    ymax = h - 1;
  }
  gExtents window{xmin, ymin, xmax, ymax};
  rastDisplayImageAsLineDraw(C(), run, ox, oy, static_cast<int>(a), static_cast<int>(b), &window);
  return P() ? rastDisplayImageAsLineDraw(P(), run, ox, oy, static_cast<int>(a), static_cast<int>(b), &window) : 0;
}

void reditShowCharacterPoints(int width, int height, rastLineDrawFn run) {
  const CharDisplayState& s = gCharDisplay;
  if (!run || !s.points || s.pointCount <= 0) return;
  // Sorted in a copy, so the shared array keeps its order.
  std::vector<gPoint> points(s.points, s.points + s.pointCount);
  std::sort(points.begin(), points.end(),
            [](const gPoint& p, const gPoint& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
  const std::int64_t u10 = 10 * Unit(), a = width, b = height;
  auto X = [&](double x) { return (static_cast<std::int64_t>(x) - s.centreX) * a / u10 + a / 2; };
  auto Y = [&](double y) { return (static_cast<std::int64_t>(y) - s.centreY) * b / u10 + b / 2; };
  std::size_t first = 0;
  // Goes one step past the last point, so that the final run is drawn too.
  for (std::size_t i = 1; i <= points.size(); ++i) {
    bool continues = i < points.size() && std::trunc(points[i].y) == std::trunc(points[i - 1].y) &&
                     points[i].x - points[i - 1].x <= 1.0;
    if (continues) continue;
    run(static_cast<int>(X(points[first].x) - 1), static_cast<int>(X(points[i - 1].x)),
        static_cast<int>(Y(points[first].y)));
    first = i;
  }
}

void reditShowReferencePattern(int width, int height, rastLineDrawFn run) {
  const signed char* const* pattern = gCharDisplay.pattern;
  if (!pattern || !run) return;
  // A 200 by 100 area gives cells of 4; below 21, s is 0 and nothing is drawn.
  const int s = std::min(5, static_cast<int>(std::min(width, height) / 20.5));
  const int left = width / 2 - 10 * s, top = height / 2 - 10 * s;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      // The pattern is indexed column first.
      if (!pattern[x] || pattern[x][y] != -1) continue;
      for (int k = 0; k < s; ++k) run(left + x * s, left + x * s + s, top + y * s + k);
    }
}

void reditShowNothing() {}

void reditInstallCharDisplay() {
  gCharDisplayFunctions = {reditShowCharacterRaster, reditShowCharacterPoints, reditShowReferencePattern,
                           reditShowNothing};
}
