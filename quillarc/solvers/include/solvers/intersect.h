// Where two curve figures meet: lines, guide lines, arcs, circles, ovals and elliptic
// arcs, bounded to the figures as drawn or on their whole carriers.
//
// The pair routines take working shapes (CurveData): a line (type 1), an arc (type 2,
// a circle as a full arc) or an elliptic arc (type 8, an oval as a full elliptic arc).
// A working arc runs from start to end with increasing angle when its direction word
// is 1 and the other way otherwise; start = end means the full curve.
#pragma once

#include <array>

#include "figures/figure.h"
#include "geometry/geometry.h"
#include "solvers/curve.h"

namespace quillarc {

using IntersectionPoints = std::array<CDPoint, 4>;

// ---- figures ----
// The points where two figures meet, in the pair routine's order, for any two of
// line, guide line, arc, circle, oval and elliptic arc (at most 4). With bounded set
// only points on both figures as drawn count. 1 with count >= 1, or 0 with count 0:
// for figures that do not meet, any other type, a line whose points coincide (1e-5),
// an ellipse with a semi-axis below 1e-6, or non-finite data.
int IntersectFigures(const CFigure& a, const CFigure& b, int* count, IntersectionPoints& out, bool bounded);
int IntersectCurves(const CurveData& a, const CurveData& b, int* count, IntersectionPoints& out, bool bounded);
// The number of points (0 when they do not meet).
int IntersectFiguresCount(const CFigure& a, const CFigure& b, IntersectionPoints& out, bool bounded);

// ---- carriers (the figure model's primitives under the solvers' names) ----
// Infinite lines of two segments; parallel segments meet only when they continue
// each other from a shared end.
inline int SolveLineLine(CDPoint p0, CDPoint p1, CDPoint q0, CDPoint q1, CDPoint* x) {
  return IntersectLines(p0, p1, q0, q1, x);
}
// 0, 1 (touching) or 2 points.
inline int SolveCircleCircle(CDPoint c1, double r1, CDPoint c2, double r2, CDPoint out[2]) {
  return IntersectCircles(c1, r1, c2, r2, out);
}
// 0 or 2 points (equal for a tangent).
inline int SolveLineCircle(CDPoint c, double r, CDPoint l0, CDPoint l1, CDPoint out[2]) {
  return IntersectLineCircle(l0, l1, c, r, out);
}
// Direction angle of C->P in [0, 2pi); P = C gives pi/2.
inline double PolarAngle(CDPoint c, CDPoint p) { return LineAngle(c, p); }
// Increasing-angle sweep from C->A to C->B in (0, 2pi]; equal directions: 2pi.
inline double ArcSweepAngle(CDPoint c, CDPoint a, CDPoint b) { return SweepAngle(c, a, b); }
// P lies within the increasing-angle sweep from S to E about C (1e-6 radians).
int PointOnArc(CDPoint p, CDPoint c, CDPoint s, CDPoint e);

// 0, 1 (touching) or 2 points of the infinite line L0-L1 and the ellipse; 0 when the
// two points coincide (1e-5).
int SolveLineEllipse(CDPoint l0, CDPoint l1, CDPoint c, double a, double b, double theta, CDPoint out[2]);
// Appends to out (room for 4) the points of the full circle of a working arc with
// the full ellipse of a working elliptic arc.
void SolveCircleEllipse(const CurveData& arc, const CurveData& earc, int* count, CDPoint out[4]);
// Reduces an angle by multiples of pi into [-pi/2, pi/2] (the same ellipse axes).
void NormalizeAxisAngle(double* theta);

// ---- pair routines: 1 with the count, or 0 ----
int IntersectLineLine(const CurveData& a, const CurveData& b, CDPoint* x, bool bounded);
int IntersectLineArc(const CurveData& line, const CurveData& arc, int* count, CDPoint out[2], bool bounded);
int IntersectArcArc(const CurveData& arc1, const CurveData& arc2, int* count, CDPoint out[2], bool bounded);
int IntersectLineEArc(const CurveData& line, const CurveData& earc, int* count, CDPoint out[2], bool bounded);
int IntersectArcEArc(const CurveData& arc, const CurveData& earc, int* count, CDPoint out[4], bool bounded);
int IntersectEArcEArc(const CurveData& earc1, const CurveData& earc2, int* count, CDPoint out[4], bool bounded);

// ---- filters ----
// The sum of k over the points k = 1..n that lie on the figure: within a segment
// (type 1), within the sweep of an arc or elliptic arc (types 2 and 8), always for a
// circle or oval (types 3 and 7).
int PointsOnFigureMask(const CurveData& figure, const CDPoint* points, int n);
// Remove the points outside the sweep of an arc or elliptic arc, keeping the order.
void KeepPointsOnArc(const CurveData& arc, int* count, CDPoint* points);
inline void KeepPointsOnEArc(const CurveData& earc, int* count, CDPoint* points) {
  KeepPointsOnArc(earc, count, points);
}

// ---- ellipse with ellipse ----
// Moves P onto both ellipses by intersecting their tangents (50 steps at most); 0
// when it does not converge.
int RefineEllipseIntersection(const CurveData& earc1, const CurveData& earc2, CDPoint* p);
// The crossing of the lines A1-A2 and B1-B2; 0 when they are parallel (1e-10).
int IntersectLinesByPoints(CDPoint* x, CDPoint a1, CDPoint a2, CDPoint b1, CDPoint b2);
// 1 and P = the foot when the circle about M of radius r touches the figure there.
int CircleTouchingFoot(const CurveData& figure, CDPoint m, double r, CDPoint* p);
// The algebraic solution of two full ellipses, appended to out (room for 4).
void SolveEllipseEllipse(CurveData e1, CurveData e2, int* count, CDPoint out[4], bool centresCoincide);

}  // namespace quillarc
