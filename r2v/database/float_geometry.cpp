/*
 * Solves plane geometry in double precision for segments, circles and arcs: angles, intersections
 * and nearest points. One tolerance serves the comparisons, whether they concern lengths, angles
 * or determinants. Arcs are handled as full circles first, and the resulting points are then
 * filtered by angle. The nearest-point functions build on the intersections and feet and return
 * squared distances, so a caller has to take the root itself.
 */
#include "r2v/vrfgeom.h"

#include <cmath>

namespace {

constexpr double kEps = kFGeomTolerance;
constexpr double kTwoPi = 2 * M_PI;

double DistSq(const FPoint& p, const FPoint& q) { return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y); }
double Dist(const FPoint& p, const FPoint& q) { return std::sqrt(DistSq(p, q)); }
FCircle CircleOf(const FArc& arc) { return {arc.cx, arc.cy, arc.r}; }

}  // namespace

// Works on the absolute value and mirrors negative input: -pi/2 gives m = pi/2 and returns 3 pi/2.
// A negative angle within the tolerance of 0 stays near 0 instead of jumping to almost a full
// turn.
double normalize_angle(double angle) {
  double m = std::fabs(angle);
  if (std::fabs(m - kTwoPi) < kEps || m - kTwoPi >= kEps) m = std::fmod(m, kTwoPi);
  return angle < -kEps ? kTwoPi - m : m;
}

// When low is not below high the range runs through angle 0: from 6 to 1, the angle 0.5 passes and
// 3 fails. Equal bounds take that branch too and accept every angle.
int angle_between(double low, double high, double angle) {
  if (low < high) return low - kEps < angle && angle < high + kEps;
  return angle > low - kEps || angle < high + kEps;
}

// Only the tested angle is normalised, so the arc's start and end must already lie within one
// turn.
int angle_in_arc(const FArc& arc, double angle) {
  const double n = normalize_angle(angle);
  if (arc.end > arc.start) return angle_between(arc.start, arc.end, n);
  // The arc passes angle 0: from its start up to a full turn, then from 0 to its end (an
  // end of 0 covers 0 alone).
  return n > arc.start - kEps || n < arc.end + kEps;
}

double angle_to_point(double cx, double cy, const FPoint& point) {
  const double dx = point.x - cx, dy = point.y - cy;
  // The centre has no direction from itself; it gets angle 0 by convention.
  if (std::fabs(dx) < kEps && std::fabs(dy) < kEps) return 0;
  return normalize_angle(std::atan2(dy, dx));
}

int point_on_circle(const FCircle& circle, const FPoint& point) {
  return std::fabs(Dist({circle.cx, circle.cy}, point) - circle.r) < kEps;
}

int point_on_arc(const FArc& arc, const FPoint& point) {
  return point_on_circle(CircleOf(arc), point) && angle_in_arc(arc, angle_to_point(arc.cx, arc.cy, point));
}

void arc_end_points(const FArc& arc, FPoint* start, FPoint* end) {
  *start = {arc.cx + arc.r * std::cos(arc.start), arc.cy + arc.r * std::sin(arc.start)};
  *end = {arc.cx + arc.r * std::cos(arc.end), arc.cy + arc.r * std::sin(arc.end)};
}

// Works relative to p1. D vanishes for points on one line or points that coincide, and out is then
// not written. For (0,0), (2,0), (0,2): B = C = 4 and D = -8, so the centre is (1,1) and the
// radius the root of 2.
int circle_through_3_points(const FPoint& p1, const FPoint& p2, const FPoint& p3, FCircle* out) {
  const double bx = p2.x - p1.x, by = p2.y - p1.y, cx = p3.x - p1.x, cy = p3.y - p1.y;
  const double B = bx * bx + by * by, C = cx * cx + cy * cy;
  const double D = 2 * (cx * by - bx * cy);
  if (std::fabs(D) < kEps) return 0;
  const double ux = (by * C - cy * B) / D, uy = (cx * B - bx * C) / D;
  *out = {p1.x + ux, p1.y + uy, std::sqrt(ux * ux + uy * uy)};
  return 1;
}

// The segment stands for the endless line through its two ends, so points beyond them are returned
// too.
int line_circle_intersections(const FSegment& line, const FCircle& circle, FPoint out[2]) {
  const FPoint &A = line.a, &B = line.b;
  const double r2 = circle.r * circle.r;
  // A vertical line has no slope and is solved directly for y.
  if (std::fabs(B.x - A.x) < kEps) {
    const double q = r2 - (A.x - circle.cx) * (A.x - circle.cx);
    if (q < 0) return 0;
    if (std::fabs(q) < kEps) {
      out[0] = {A.x, circle.cy};
      return 1;
    }
    out[0] = {A.x, circle.cy - std::sqrt(q)};
    out[1] = {A.x, circle.cy + std::sqrt(q)};
    return 2;
  }
  const double m = (B.y - A.y) / (B.x - A.x);
  // Relative to the centre the line is y = m * x + k. Put into the circle's equation this gives a
  // quadratic in x, and q is a quarter of its discriminant.
  const double k = (A.y - circle.cy) - m * (A.x - circle.cx);
  const double A2 = m * m + 1;
  const double q = r2 * A2 - k * k;
  if (q < 0) return 0;
  auto point = [&](double x) { return FPoint{circle.cx + x, circle.cy + m * x + k}; };
  // A tangent line yields one point, the middle of the vanishing chord.
  if (std::fabs(q) < kEps) {
    out[0] = point(-m * k / A2);
    return 1;
  }
  out[0] = point((-m * k - std::sqrt(q)) / A2);
  out[1] = point((-m * k + std::sqrt(q)) / A2);
  return 2;
}

int circle_radial_intersections(const FCircle& circle, const FPoint& point, FPoint out[2]) {
  if (std::fabs(point.x - circle.cx) < kEps && std::fabs(point.y - circle.cy) < kEps) return 0;
  return line_circle_intersections({{circle.cx, circle.cy}, point}, circle, out);
}

int arc_radial_intersections(const FArc& arc, const FPoint& point, FPoint out[2]) {
  FPoint candidates[2];
  const int n = circle_radial_intersections(CircleOf(arc), point, candidates);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (point_on_arc(arc, candidates[i])) out[count++] = candidates[i];
  }
  return count;
}

double nearest_point_on_circle(const FCircle& circle, const FPoint& point, FPoint* out) {
  FPoint q[2];
  const int n = circle_radial_intersections(circle, point, q);
  // Seen from the centre the whole circle is equally far, so its rightmost point stands for it.
  if (n == 0) {
    *out = {circle.cx + circle.r, circle.cy};
    return circle.r * circle.r;
  }
  *out = n == 2 && !(DistSq(point, q[0]) < DistSq(point, q[1])) ? q[1] : q[0];
  return DistSq(point, *out);
}

double nearest_point_on_arc(const FArc& arc, const FPoint& point, FPoint* out) {
  FPoint candidates[4];
  int n = arc_radial_intersections(arc, point, candidates);
  // With both radial points on the arc, one of them is the nearest of the full circle. Otherwise
  // an end of the arc may be nearer, so both ends join the candidates; at most three of the four
  // places are filled.
  if (n < 2) {
    arc_end_points(arc, &candidates[n], &candidates[n + 1]);
    n += 2;
  }
  int best = 0;
  for (int i = 1; i < n; ++i) {
    if (DistSq(point, candidates[i]) < DistSq(point, candidates[best])) best = i;
  }
  *out = candidates[best];
  return DistSq(point, *out);
}

double foot_on_line(const FSegment& line, const FPoint& point, FPoint* foot) {
  const FPoint &A = line.a, &B = line.b;
  // A segment whose ends nearly coincide also lands here, so the projection below does not divide
  // by zero.
  if (std::fabs(B.x - A.x) < kEps) {
    *foot = {A.x, point.y};
  } else if (std::fabs(B.y - A.y) < kEps) {
    *foot = {point.x, A.y};
  } else {
    // Projection onto the direction: exact also for segments nearly along an axis.
    const double dx = B.x - A.x, dy = B.y - A.y;
    const double t = ((point.x - A.x) * dx + (point.y - A.y) * dy) / (dx * dx + dy * dy);
    *foot = {A.x + t * dx, A.y + t * dy};
  }
  return DistSq(point, *foot);
}

// The point lies between the ends when the way through it is no longer than the segment itself.
int point_between(const FSegment& segment, const FPoint& point) {
  return std::fabs(Dist(segment.a, point) + Dist(point, segment.b) - Dist(segment.a, segment.b)) < kEps;
}

FPoint nearer_end_point(const FSegment& segment, const FPoint& point) {
  const double da = Dist(segment.a, point), db = Dist(segment.b, point);
  // Equal distances, within the tolerance, choose the first end.
  return std::fabs(da - db) < kEps || da < db ? segment.a : segment.b;
}

double nearest_point_on_segment(const FSegment& segment, const FPoint& point, FPoint* out) {
  FPoint foot;
  const double d = foot_on_line(segment, point, &foot);
  // The foot belongs to the endless line; when it falls outside the segment the nearer end takes
  // its place.
  if (point_between(segment, foot)) {
    *out = foot;
    return d;
  }
  *out = nearer_end_point(segment, point);
  return DistSq(point, *out);
}
