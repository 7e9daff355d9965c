/*
 * Draws lines, arcs, outlines and marks with a pen and raster operation given by the caller. With
 * an inverting operation such as R2_NOTXORPEN, drawing the same shape again removes it, so the
 * caller must repeat exactly the same coordinates. Each drawing function holds a RopScope, which
 * leaves the device's pen and operation as they were.
 */
#include "shell/feedback.h"

#include <cmath>
#include <numbers>

#include "geometry/geometry.h"

namespace quillarc {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kChordStep = 0.0872664626;  // 5 degrees

// Selects pen and rop for the life of the object and puts the previous ones back.
class RopScope {
 public:
  // Selecting returns the previous value, which is kept for the destructor; this also covers early
  // returns.
  RopScope(CDC* dc, const Pen& pen, int rop) : dc_(dc), pen_(dc->SelectPen(pen)), rop_(dc->SetROP2(rop)) {}
  ~RopScope() {
    dc_->SelectPen(pen_);
    dc_->SetROP2(rop_);
  }
  RopScope(const RopScope&) = delete;
  RopScope& operator=(const RopScope&) = delete;

 private:
  CDC* dc_;
  Pen pen_;
  int rop_;
};

void Segment(CDC* dc, DevicePoint a, DevicePoint b) {
  dc->MoveTo(a.x, a.y);
  dc->LineTo(b.x, b.y);
}

// Joins the indexed points in one stroke. The list must not be empty, because its first index is
// read unconditionally.
void Strokes(CDC* dc, const DevicePoint* p, std::initializer_list<int> indices) {
  auto it = indices.begin();
  dc->MoveTo(p[*it].x, p[*it].y);
  for (++it; it != indices.end(); ++it) dc->LineTo(p[*it].x, p[*it].y);
}

}  // namespace

void DrawLineRop(CDC* dc, int x1, int y1, int x2, int y2, int rop, const Pen& pen) {
  RopScope scope(dc, pen, rop);
  Segment(dc, {x1, y1}, {x2, y2});
}

void DrawArcRop(CDC* dc, const DeviceRect& rect, DevicePoint start, DevicePoint end, int rop, const Pen& pen) {
  RopScope scope(dc, pen, rop);
  dc->Arc(rect, start, end);
}

// The start and end points only give directions from the centre and need not lie on the curve.
void DrawEllipticArcRop(CDC* dc, int cx, int cy, int sx, int sy, int ex, int ey, double a, double b, double rotation,
                        int rop, const Pen& pen) {
  RopScope scope(dc, pen, rop);
  const CDPoint centre(cx, cy);
  auto parameter = [&](int x, int y) {
    CDPoint w = RotateVector(CDPoint(x, y) - centre, -rotation);
    // Weighting by the axes gives the ellipse parameter instead of the plain angle. With a = 20, b
    // = 10 and no rotation, offset (20, 10) gives atan2(200, 200), 45 degrees, and the curve point
    // (14.1, 7.1) lies on the same ray.
    return std::atan2(w.y * a, w.x * b);
  };
  auto point = [&](double t) {
    CDPoint q = RotateVector(CDPoint(a * std::cos(t), b * std::sin(t)), rotation);
    return DevicePoint{cx + static_cast<int>(q.x), cy + static_cast<int>(q.y)};
  };
  double t1 = parameter(sx, sy), t2 = parameter(ex, ey);
  if (t1 >= kTwoPi) t1 -= kTwoPi;
  if (t2 > kTwoPi) t2 -= kTwoPi;
  // Equal directions give the whole ellipse.
  if (t2 <= t1) t2 += kTwoPi;
  // Stops before parameters that are not finite reach the conversion to int, which would be
  // undefined.
  if (!std::isfinite(t1) || !std::isfinite(t2)) return;
  DevicePoint p = point(t1);
  dc->MoveTo(p.x, p.y);
  for (double t = t1; t < t2;) {
    // The last step is cut to t2, so the arc ends exactly there: 12 degrees are drawn as 5, 5 and
    // 2.
    t = std::min(t + kChordStep, t2);
    p = point(t);
    dc->LineTo(p.x, p.y);
  }
}

void DrawRectRop(CDC* dc, int x1, int y1, int x2, int y2, int rop, const Pen& pen) {
  RopScope scope(dc, pen, rop);
  // The first corner is repeated to close the outline.
  const DevicePoint outline[5] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
  dc->Polyline(outline, 5);
}

void DrawPolylineRop(CDC* dc, int count, const DevicePoint* points, int rop, const Pen& pen) {
  RopScope scope(dc, pen, rop);
  dc->Polyline(points, count);
}

void DrawPolygonFill(CDC* dc, int count, const DevicePoint* points, const Pen& pen, const Brush& brush) {
  RopScope scope(dc, pen, R2_COPYPEN);
  Brush previous = dc->SelectBrush(brush);
  dc->Polygon(points, count);
  // The brush is not covered by the scope, so it is put back by hand.
  dc->SelectBrush(previous);
}

void DrawRubberShape(CDC* dc, int kind, int count, const int* data, int rop, const Pen& pen) {
  RopScope scope(dc, pen, rop);
  // data holds x, y pairs. count is not the number of points: for kinds 0, 5 and 6, a count of 2
  // reads four points and draws three joined segments; for kind 3 it reads three points.
  auto p = [data](int i) { return DevicePoint{data[2 * i], data[2 * i + 1]}; };
  switch (kind) {
    case 0:
    case 5:
    case 6:
      Segment(dc, p(0), p(1));
      if (count == 2) {
        dc->LineTo(p(2).x, p(2).y);
        dc->LineTo(p(3).x, p(3).y);
      }
      break;
    case 1:
    case 2:
    case 10: Segment(dc, p(0), p(1)); break;
    case 3:
      Segment(dc, p(0), p(1));
      if (count == 2) dc->LineTo(p(2).x, p(2).y);
      break;
    case 4: Segment(dc, p(0), p(1)); break;
    default: break;
  }
}

void DrawSegmentPairRop(CDC* dc, int mode, const DevicePoint* points, int rop, const Pen& pen) {
  RopScope scope(dc, pen, rop);
  Segment(dc, points[0], points[1]);
  // Mode 2 needs four points, although the one at index 2 is not read.
  if (mode == 2) Segment(dc, points[0], points[3]);
}

void DrawOutlineMarkRop(CDC* dc, const DevicePoint* points, int rop, const Pen& pen) {
  RopScope scope(dc, pen, rop);
  // Needs 21 points. Every call starts a new stroke, so no line joins 6 to 7, and both long
  // strokes start at point 0.
  Strokes(dc, points, {0, 1, 2, 3, 4, 5, 6});
  Strokes(dc, points, {7, 8});
  Strokes(dc, points, {9, 10});
  Strokes(dc, points, {0, 11, 12, 13, 14, 15, 16});
  Strokes(dc, points, {17, 18, 19});
  Strokes(dc, points, {18, 20});
}

}  // namespace quillarc
