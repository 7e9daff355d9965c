// Test support: a small mechanical drawing given as strokes with their distance functions, to
// paint a page pixel by pixel (pixel (i, j) covers [i, i + 1) x [j, j + 1); a pixel is black
// when its centre lies within half the pen of a stroke) and to measure output against the
// strokes' centre lines. A frame with a title block meeting it in T junctions, a plate with
// filleted corners and a hole, a pipe bend whose walls turn through fillets, and a flange
// across the pipe's end. Coordinates are pixels, y down.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace mechpart {

struct Point {
  double x, y;
};

inline double ToSegment(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The quarter of the circle about c of radius r between the angles a0 and a0 + pi/2.
inline double ToQuarter(Point p, Point c, double r, double a0) {
  double a = std::atan2(p.y - c.y, p.x - c.x) - a0;
  while (a < 0) a += 2 * std::numbers::pi;
  if (a <= std::numbers::pi / 2) return std::abs(std::hypot(p.x - c.x, p.y - c.y) - r);
  auto at = [&](double t) { return Point{c.x + r * std::cos(t), c.y + r * std::sin(t)}; };
  const Point s = at(a0), e = at(a0 + std::numbers::pi / 2);
  return std::min(std::hypot(p.x - s.x, p.y - s.y), std::hypot(p.x - e.x, p.y - e.y));
}

struct Stroke {
  std::function<double(Point)> distance;
  double pen;  // pixels
};

// The drawing on a 120 x 90 mm sheet at k pixels a millimetre: the frame and title block
// drawn with frame_pen, the part with pen (pixels).
inline std::vector<Stroke> Part(double k, double frame_pen, double pen) {
  constexpr double q = std::numbers::pi / 2;
  auto seg = [k](double x0, double y0, double x1, double y1, double width) {
    const Point a{x0 * k, y0 * k}, b{x1 * k, y1 * k};
    return Stroke{[a, b](Point p) { return ToSegment(p, a, b); }, width};
  };
  auto quarter = [k, pen](double cx, double cy, double r, double a0) {
    const Point c{cx * k, cy * k};
    return Stroke{[c, r, k, a0](Point p) { return ToQuarter(p, c, r * k, a0); }, pen};
  };
  std::vector<Stroke> s;
  const double frame[][4] = {{5, 5, 115, 5},   {115, 5, 115, 85},  {115, 85, 5, 85},  {5, 85, 5, 5},
                             {70, 85, 70, 70}, {70, 70, 115, 70}, {70, 77, 115, 77}, {92, 70, 92, 85}};
  for (const auto& [x0, y0, x1, y1] : frame) s.push_back(seg(x0, y0, x1, y1, frame_pen));
  // The plate: 40 x 30 with fillets of 4, a hole of radius 5.
  const double px = 12, py = 12, pw = 40, ph = 30, r = 4;
  s.push_back(seg(px + r, py, px + pw - r, py, pen));
  s.push_back(seg(px + pw, py + r, px + pw, py + ph - r, pen));
  s.push_back(seg(px + r, py + ph, px + pw - r, py + ph, pen));
  s.push_back(seg(px, py + r, px, py + ph - r, pen));
  s.push_back(quarter(px + pw - r, py + r, r, -q));
  s.push_back(quarter(px + pw - r, py + ph - r, r, 0));
  s.push_back(quarter(px + r, py + ph - r, r, q));
  s.push_back(quarter(px + r, py + r, r, 2 * q));
  for (double a0 : {0.0, q, 2 * q, 3 * q}) s.push_back(quarter(px + pw / 2, py + ph / 2, 5, a0));
  // The pipe: walls 6 apart turning down through fillets of 10 (outer) and 4 (inner).
  s.push_back(seg(60, 14, 90, 14, pen));
  s.push_back(quarter(90, 24, 10, -q));
  s.push_back(seg(100, 24, 100, 55, pen));
  s.push_back(seg(60, 20, 90, 20, pen));
  s.push_back(quarter(90, 24, 4, -q));
  s.push_back(seg(94, 24, 94, 55, pen));
  // The flange: a plate across the pipe's end, its top meeting both walls.
  const double flange[][4] = {{88, 55, 106, 55}, {106, 55, 106, 59}, {106, 59, 88, 59}, {88, 59, 88, 55}};
  for (const auto& [x0, y0, x1, y1] : flange) s.push_back(seg(x0, y0, x1, y1, pen));
  return s;
}

}  // namespace mechpart
