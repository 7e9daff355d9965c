/*
 * Supplies default curve and polyline drawing for devices, built from MoveTo and LineTo alone. Arc
 * turns its two points into ellipse parameters and joins points on the curve by chords of at most
 * 5 degrees.
 */
#include "shell/device.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillarc {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kArcStep = kTwoPi / 72;
}  // namespace

void CDC::Polyline(const DevicePoint* points, int count) {
  if (!points || count < 2) return;
  MoveTo(points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
}

void CDC::Arc(const DeviceRect& rect, DevicePoint start, DevicePoint end) {
  const double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
  const double rx = (rect.right - rect.left) / 2.0, ry = (rect.bottom - rect.top) / 2.0;
  // A flat or inverted rectangle draws nothing, which also keeps the divisions by rx and ry below
  // valid.
  if (!(rx > 0.0) || !(ry > 0.0)) return;
  // Parameters measured anticlockwise on the page, that is with y turned upward.
  auto parameter = [&](DevicePoint p) { return std::atan2(-(p.y - cy) / ry, (p.x - cx) / rx); };
  auto at = [&](double t) {
    return DevicePoint{static_cast<int>(std::lround(cx + rx * std::cos(t))),
                       static_cast<int>(std::lround(cy - ry * std::sin(t)))};
  };
  const double t1 = parameter(start);
  double t2 = parameter(end);
  // The arc runs anticlockwise from start, so equal parameters give the whole ellipse in 72
  // chords.
  if (t2 <= t1) t2 += kTwoPi;
  // The small subtraction stops rounding noise from adding a chord: a quarter turn stays at 18.
  const int chords = std::max(1, static_cast<int>(std::ceil((t2 - t1) / kArcStep - 1e-9)));
  DevicePoint p = at(t1);
  MoveTo(p.x, p.y);
  for (int k = 1; k <= chords; ++k) {
    p = at(t1 + (t2 - t1) * k / chords);
    LineTo(p.x, p.y);
  }
}

}  // namespace quillarc
