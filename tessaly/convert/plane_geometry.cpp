/*
 * Computes offsets, distances and crossings of lines, circles and arcs in the plane. The functions
 * keep no state and build on each other: intersectLineArc filters the result of
 * intersectLineCircle, which places its points along the line found by lineFootAndDirection, and
 * perpendicularOffset2D turns the step made by extendFromEnd2D. A tolerance catches degenerate
 * input before a division, but it differs between functions, so similar ones are not
 * interchangeable near zero length.
 */
#include "convert/plane_geometry.h"

#include <cmath>

namespace tessaly {
namespace {
constexpr double kTwoPi = 6.283185307179586;

void rotateXY(double& x, double& y, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  double nx = x * c - y * s;
  y = x * s + y * c;
  x = nx;
}
}  // namespace

Point2D extendFromEnd2D(Point2D a, Point2D b, double d) {
  if (std::fabs(d) < 1e-6) return b;
  Point2D v = vecSub2D(b, a);
  double length = vecLength2D(v);
  return vecAdd2D(b, vecScale2D(length < 1e-6 ? 0 : d / length, v));
}

Point2D perpendicularOffset2D(Point2D a, Point2D b, double s) {
  if (std::fabs(s) < 1e-6) return b;
  // The step has length |s|, so the sign of s only picks the turn: a (0, 0), b (1, 0) and s 2 give
  // the step (2, 0), turned to (0, 2), and the result (1, 2). With a and b closer than 1e-6 the
  // step is zero and b comes back.
  Point2D v = vecSub2D(extendFromEnd2D(a, b, std::fabs(s)), b);
  return vecAdd2D(b, vecRotate2DExact(s > 0 ? M_PI / 2 : -M_PI / 2, v));
}

void vecRotate2D(Point3D& p, double angle) { rotateXY(p.x, p.y, angle); }
void vecRotate2D(TaggedPoint& p, double angle) { rotateXY(p.p.x, p.p.y, angle); }

int circleThrough3Points(Point2D a, Point2D b, Point2D c, Point2D* centre, double* radius) {
  Point2D u = vecSub2D(b, a), v = vecSub2D(c, a);
  // d is twice the triangle's signed area, so tiny triangles count as collinear too. For (0, 0),
  // (2, 0), (0, 2) it is 4 and the centre lies (1, 1) from a.
  double d = vecCross2D(u, v);
  if (std::fabs(d) < 1e-10) return 0;
  double uu = vecDot2D(u, u), vv = vecDot2D(v, v);
  Point2D offset{(uu * v.y - u.y * vv) / (2 * d), (vv * u.x - uu * v.x) / (2 * d)};
  if (centre) *centre = vecAdd2D(a, offset);
  if (radius) *radius = vecLength2D(offset);
  return 1;
}

double sweepAngle(Point2D centre, Point2D p, Point2D q) {
  double a1 = lineAngle2D(centre, p), a2 = lineAngle2D(centre, q);
  // A turn that passes angle 0 comes out negative and gets a full turn added: from 270 to 90
  // degrees, -180 becomes 180.
  if (a2 < a1) return a2 - a1 + kTwoPi;
  return a2 != a1 ? a2 - a1 : kTwoPi;
}

double projectPointOnLine2D(Point2D a, Point2D b, Point2D p, Point2D* foot) {
  Point2D d = vecSub2D(b, a);
  double length = vecLength2D(d);
  if (length < 1e-200) {
    if (foot) *foot = a;
    return vecDistance2D(p, a);
  }
  double t = vecDot2D(vecSub2D(p, a), d) / (length * length);
  if (foot) *foot = {std::fabs(d.x) < 1e-6 ? a.x : a.x + t * d.x, std::fabs(d.y) < 1e-6 ? a.y : a.y + t * d.y};
  return std::fabs(b.x * a.y - b.y * a.x + d.y * p.x - d.x * p.y) / length;
}

double distancePointToLine2D(Point2D a, Point2D b, Point2D p) {
  Point2D d = vecSub2D(b, a);
  double squared = vecDot2D(d, d);
  // The limit is on the squared length, so ends closer than 0.001 count as one point here, while
  // projectPointOnLine2D still treats them as a line.
  if (squared < 1e-6) return vecDistance2D(p, a);
  return std::fabs(vecCross2D(d, vecSub2D(p, a))) / std::sqrt(squared);
}

Point2D pointAlong2D(Point2D p, Point2D dir, double d) {
  double length = vecLength2D(dir);
  return length < 1e-200 ? p : vecAdd2D(p, vecScale2D(d / length, dir));
}
Point3D pointAlong3D(Point3D p, Point3D dir, double d) {
  double length = vecLength3D(dir);
  return length < 1e-200 ? p : vecAdd3D(p, vecScale3D(d / length, dir));
}

bool isBetweenPoints(Point2D p, Point2D s1, Point2D s2) {
  // Between the ends the two vectors point opposite ways and the product is negative: on a segment
  // from 0 to 4, position 1 gives 1 * -3 and position 5 gives 5 * 1.
  double dot = vecDot2D(vecSub2D(p, s1), vecSub2D(p, s2));
  return dot < 0 || std::fabs(dot) < 1e-6;
}

int intersectLines2D(Point2D a1, Point2D a2, Point2D b1, Point2D b2, int bounded1, int bounded2, Point2D* out) {
  double det = (a1.y - a2.y) * (b2.x - b1.x) - (b1.y - b2.y) * (a2.x - a1.x);
  if (std::fabs(det) >= 1e-10) {
    // Each line as A x + B y = C, solved by Cramer's rule.
    double ka = a2.y - a1.y, kb = a1.x - a2.x, kc = ka * a1.x + kb * a1.y;
    double la = b2.y - b1.y, lb = b1.x - b2.x, lc = la * b1.x + lb * b1.y;
    Point2D p{(lb * kc - kb * lc) / det, (ka * lc - la * kc) / det};
    if (bounded1 == 1 && !isBetweenPoints(p, a1, a2)) return 0;
    if (bounded2 == 1 && !isBetweenPoints(p, b1, b2)) return 0;
    if (out) *out = p;
    return 1;
  }
  // From here on bounded1 and bounded2 play no part, so -2 does not mean that the segments
  // overlap.
  Point2D offset = vecSub2D(b1, a1);
  if (vecLength2D(offset) < 1e-10) return -2;
  Point2D dir = vecSub2D(a2, a1);
  // A first line shrunk to a point borrows the second's direction; if both are points, they are
  // distinct and count as parallel.
  if (vecLength2D(dir) < 1e-10) dir = vecSub2D(b2, b1);
  if (vecLength2D(dir) < 1e-10) return -1;
  // The offset in the frame of the line's direction: its y is the lines' distance.
  double angle = std::atan2(dir.y, dir.x);
  double y = -offset.x * std::sin(angle) + offset.y * std::cos(angle);
  return std::fabs(y) >= 1e-10 ? -1 : -2;
}

int intersectLines(Point2D a1, Point2D a2, Point2D b1, Point2D b2, int bounded1, int bounded2, Point3D* out) {
  Point2D p;
  int result = intersectLines2D(a1, a2, b1, b2, bounded1, bounded2, &p);
  if (result == 1 && out) *out = {p.x, p.y, 0};
  return result;
}

int lineFootAndDirection(Point2D p1, Point2D p2, Point2D* foot, Point2D* direction) {
  Point2D d = vecSub2D(p2, p1);
  double squared = vecDot2D(d, d);
  if (squared < 1e-10) return 0;
  Point2D u = vecScale2D(1 / std::sqrt(squared), d);
  if (foot) *foot = vecSub2D(p1, vecScale2D(vecDot2D(p1, u), u));
  if (direction) *direction = u;
  return 1;
}

Point2D pointOnLineAt(double t, Point2D origin, Point2D direction) {
  return vecAdd2D(origin, vecScale2D(t, direction));
}

int intersectLineCircle(Point2D p1, Point2D p2, Point2D centre, double radius, int bounded, Point2D* q1, Point2D* q2) {
  Point2D foot, u;
  if (!lineFootAndDirection(p1, p2, &foot, &u)) return 0;
  Point2D toCentre = vecSub2D(centre, foot);
  double s = vecDot2D(toCentre, u);
  // s is the centre's position along the line and h the squared half chord. On the x axis, centre
  // (5, 3) and radius 5 give s 5, h 25 - 9 = 16 and crossings at x 1 and 9.
  double h = radius * radius - square(vecCross2D(u, toCentre));
  Point2D found[2];
  int n = 0;
  if (h < -1e-10) return 0;
  if (h < 1e-10) {
    found[n++] = pointOnLineAt(s, foot, u);
  } else {
    found[n++] = pointOnLineAt(s - std::sqrt(h), foot, u);
    found[n++] = pointOnLineAt(s + std::sqrt(h), foot, u);
  }
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (bounded == 1 && !isBetweenPoints(found[i], p1, p2)) continue;
    found[kept++] = found[i];
  }
  if (kept > 0 && q1) *q1 = found[0];
  if (kept > 1 && q2) *q2 = found[1];
  return kept;
}

int intersectLineArc(Point2D p1, Point2D p2, Point2D centre, double radius, double start, double end, int bounded,
                     Point2D* q1, Point2D* q2) {
  Point2D found[2];
  int n = intersectLineCircle(p1, p2, centre, radius, bounded, &found[0], &found[1]);
  double span = normalizeRad(end - start);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    // Both angles are measured from start, so an arc from 350 to 10 degrees spans 20 and keeps a
    // point at 5, which lies 15 in.
    if (normalizeRad(lineAngle2D(centre, found[i]) - start) > span) continue;
    found[kept++] = found[i];
  }
  if (kept > 0 && q1) *q1 = found[0];
  if (kept > 1 && q2) *q2 = found[1];
  return kept;
}

void pointsToTaggedPoints(TaggedPoint* out, const Point2D* points, int n, int32_t tag1, int32_t tag2) {
  for (int i = 0; out && points && i < n; ++i) out[i] = {points[i], tag1, tag2};
}

void copyPoints2D(Point2D* out, const Point2D* points, int n) {
  for (int i = 0; out && points && i < n; ++i) out[i] = points[i];
}

int sideOfLine(Point2D p, Point2D a, Point2D b) {
  // c is the distance times the length of ab, so the band that counts as on the line narrows as ab
  // grows: 1e-8 for a length of 100.
  double c = vecCross2D(vecSub2D(b, a), vecSub2D(p, a));
  if (std::fabs(c) < 1e-6) return 0;
  return c > 0 ? -1 : 1;
}

Point3D transformPoint(Point3D p, const Matrix4& m) {
  // Row 3 is the translation; the fourth column is not read, so m has to be affine.
  const auto& e = m.m;
  return {p.x * e[0][0] + p.y * e[1][0] + p.z * e[2][0] + e[3][0],
          p.x * e[0][1] + p.y * e[1][1] + p.z * e[2][1] + e[3][1],
          p.x * e[0][2] + p.y * e[1][2] + p.z * e[2][2] + e[3][2]};
}

}  // namespace tessaly
