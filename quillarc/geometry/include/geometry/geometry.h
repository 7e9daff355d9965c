// Plane geometry primitives on CDPoint. Angles are radians from +x towards +y, so a
// growing angle turns clockwise as the page is seen (y grows downward). The
// tolerances are part of each function's contract: callers depend on these values.
// Degenerate input gives the fallback stated at each function, never an error.
#pragma once

#include <cstdint>

#include "geometry/points.h"

namespace quillarc {

class CDrawContext;

// ---- vectors ----
double DotProduct(CDPoint a, CDPoint b);
double CrossProduct(CDPoint a, CDPoint b);
// 0 when both coordinate differences are below 1e-200.
double Distance(CDPoint a, CDPoint b);
double VectorLength(CDPoint v);
// (1, 0) for a vector shorter than 1e-200.
CDPoint NormalizeVector(CDPoint v);
CDPoint UnitVector(CDPoint a, CDPoint b);
// Turned by angle in the positive sense; quarter turns are exact.
CDPoint RotateVector(CDPoint v, double angle);
CDPoint RotatePoint(double cx, double cy, double x, double y, double angle);
// The same rotation on integers; each result truncated toward zero.
void RotatePointInt(int cx, int cy, int x, int y, int* outX, int* outY, double angle);
// base + RotateVector((p - origin) * scale, angle); scale below 1e-12 is not applied.
CDPoint TransformPoint(CDPoint p, CDPoint origin, CDPoint base, double scale, double angle);
// The point at distance from b on the side reached by turning a->b by -pi/2; a != b.
void OffsetPointNormal(CDPoint a, CDPoint b, double distance, CDPoint* out);
// The point at distance from p0 on the line towards p1 (beyond p1 when farther);
// returns its distance from p1. Coinciding points give (p0.x + distance, p0.y).
double PointTowards(CDPoint p0, CDPoint p1, double distance, CDPoint* out);

// ---- angles ----
// Direction of a->b in [0, 2pi); a zero vector gives pi/2.
double LineAngle(CDPoint a, CDPoint b);
// Positive-sense sweep from the start to the end direction, in (0, 2pi]; equal
// directions give a full turn.
double SweepAngle(CDPoint centre, CDPoint start, CDPoint end);

// ---- lines and segments ----
// Lines a*x + b*y + c = 0 by Cramer's rule; 0 when the determinant is exactly 0.
int SolveLinePair(double a1, double b1, double c1, double a2, double b2, double c2, double* x, double* y);
// Infinite lines of two segments. Parallel segments meet only when they continue
// each other from one shared end; overlapping collinear segments give 0.
int IntersectLines(CDPoint p0, CDPoint p1, CDPoint q0, CDPoint q1, CDPoint* out);
// IntersectLines, kept only when the point lies on both segments (tolerance 1e-6).
int IntersectSegments(CDPoint a0, CDPoint a1, CDPoint b0, CDPoint b1, CDPoint* out);
// count segments through count + 1 points, searched from the last one down.
int IntersectLinePolyline(double x1, double y1, double x2, double y2, int count, const CDPoint* points, int* outIndex,
                          CDPoint* out);
double DistPointSegment(CDPoint a, CDPoint b, CDPoint p, CDPoint* foot);
double DistPointLine(CDPoint a, CDPoint b, CDPoint p, CDPoint* foot);
bool PointOnSegment(CDPoint a, CDPoint b, CDPoint p);
CDPoint OtherEnd(CDPoint a, CDPoint b, CDPoint p);
int CountSharedEnds(CDPoint a0, CDPoint a1, CDPoint b0, CDPoint b1, CDPoint* out);
int PointAlongToFoot(CDPoint s0, CDPoint s1, CDPoint c, CDPoint d, double distance, CDPoint* out);

// ---- circles and corners ----
// status 0 with the circle, 32 for collinear points, 16 for radius 0.
void CircleFrom3Points(double x1, double y1, double x2, double y2, double x3, double y3, CDPoint* centre,
                       double* radius, int* status, int* negativeTurn);
// Tangent points from P; 0 when P is not strictly outside the circle.
int TangentPoints(CDPoint centre, double radius, CDPoint p, CDPoint out[2]);
// 2 and two points (equal for a tangent), or 0.
int IntersectLineCircle(CDPoint s0, CDPoint s1, CDPoint centre, double radius, CDPoint out[2]);
// 2, 1 (touching point in out[0]) or 0.
int IntersectCircles(CDPoint c1, double r1, CDPoint c2, double r2, CDPoint out[2]);
int BisectorPoint(CDPoint a0, CDPoint a1, CDPoint b0, CDPoint b1, double distance, CDPoint* out);
int FilletCorner(CDPoint a0, CDPoint a1, CDPoint b0, CDPoint b1, double radius, CDPoint* corner, CDPoint* centre,
                 CDPoint tangent[2]);
int ChamferCorner(CDPoint a0, CDPoint a1, CDPoint b0, CDPoint b1, double distance, CDPoint* corner, CDPoint out[2]);

// ---- ellipses ----
// The leading part of the elliptic-arc geometry.
struct EllipseGeometry {
  CDPoint centre;
  CDPoint start;
  CDPoint end;
  double a = 0.0;         // semi-axis along the ellipse's own x axis
  double b = 0.0;         // the other semi-axis
  double rotation = 0.0;  // of the ellipse's x axis, radians
};
// Among the feet of the normals through P, the one nearest to Q; returns its
// distance from P.
double EllipseNormalFoot(EllipseGeometry e, CDPoint p, CDPoint q, CDPoint* out);
// The tests of the normal-foot search: P counts as on the curve when
// |x^2/a^2 + y^2/b^2 - 1| is below onCurve, as on an axis when its local coordinate
// is below axis, and as at the centre for the radial fallback within centreBox.
// measured: the residual is divided by the length of the equation's gradient, which
// makes it about the distance from the curve in mm at any size, and the radial
// fallback reports its true distance instead of 0 (which would read as "on the curve").
struct NormalFootTolerances {
  double onCurve = 1e-6;
  double axis = 1e-6;
  double centreBox = 1e-6;
  bool measured = false;
};
// mode 0: the foot nearest Q; mode 1: the foot farthest from Q (for a point on the
// curve or without candidates, the point opposite through the centre). Returns the
// distance from P to the foot, 0 in the fallback cases.
double EllipseNormalFoot(EllipseGeometry e, CDPoint p, CDPoint q, CDPoint* out, int mode,
                         const NormalFootTolerances& tol);
// Real roots of x^4 + p1 x^3 + p2 x^2 + p3 x + p4 (Bairstow, at most 100 steps from
// the factor x^2 + x + 1); returns the count (0..4).
int SolveQuartic(double p1, double p2, double p3, double p4, double roots[4]);
// One Bairstow correction of the factor x^2 + u x + v of a[0] x^4 + ... + a[4]: b is
// the quotient row (x^2 + b[1] x + b[2] is the other factor), d its derivative row;
// du and dv are 0 when the step's determinant is below 1e-6.
void BairstowStep(const double a[5], double b[5], double d[5], double* u, double* v, double* du, double* dv);
// Appends the real roots of x^2 + p x + q (p and q below 1e-6 taken as 0); a
// discriminant below 1e-6 in magnitude gives one root.
void QuadraticRoots(double* roots, double p, double q, int* count);
// Points where the line through p0 along the unit vector u meets the ellipse (0..2).
int IntersectLineEllipse(CDPoint p0, CDPoint u, CDPoint centre, double a, double b, double rotation, CDPoint out[2]);
int IntersectSegmentEllipse(CDPoint out[2], CDPoint p0, CDPoint p1, CDPoint centre, double a, double b, double rotation,
                            bool keepOnSegment);

// ---- distances and clipping ----
double PointDistance(CDPoint a, CDPoint b);
double PointDistance2(CDPoint a, CDPoint b);
// Squared distance to the line when p lies strictly inside the circle on a-b as
// diameter, else to the nearer end. 0 (out untouched) for a segment of no length.
int PointSegmentDist2(CDPoint p, CDPoint a, CDPoint b, double* out);

// An integer device rectangle, y downward (top < bottom).
struct DeviceRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// 17 with a and b moved onto the piece inside the rectangle, 0 when nothing is left
// (also when the segment only runs along the border).
int ClipSegmentToRect(const DeviceRect& rect, CDPoint* a, CDPoint* b);

// A segment as a value.
struct CDSegment {
  CDPoint p0;
  CDPoint p1;

  double DistanceTo(CDPoint p, CDPoint* foot) const { return DistPointSegment(p0, p1, p, foot); }
  // 1 and the point, or 0 with the point unchanged.
  int Intersect(CDPoint q0, CDPoint q1, CDPoint* out) const;
  void GetBox(CBBox* out) const;
  // A line of width 0 in the pen style and colour from p0 to p1 on the context's device;
  // the pen is put back. 1.
  int Draw(CDrawContext* dc, int penStyle, std::uint32_t colour) const;
};

}  // namespace quillarc
