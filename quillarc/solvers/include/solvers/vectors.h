// Vector arithmetic, unit directions, coincidence tests and figure parameters shared
// by the solvers, the figure editing and the commands. None allocates, keeps state or
// fails: every degenerate input has a fixed fallback result.
#pragma once

#include <optional>

#include "geometry/geometry.h"
#include "solvers/curve.h"

namespace quillarc {

// ---- vector arithmetic (the figure model's primitives under the solvers' names) ----
inline CDPoint VecSub(const CDPoint& a, const CDPoint& b) { return PointSub(a, b); }
inline CDPoint VecAdd(const CDPoint& a, const CDPoint& b) { return PointAdd(a, b); }
inline CDPoint VecScale(double s, const CDPoint& v) { return PointScale(v, s); }
inline double VecDot(const CDPoint& a, const CDPoint& b) { return DotProduct(a, b); }
inline double VecCross(const CDPoint& a, const CDPoint& b) { return CrossProduct(a, b); }
// 0 when both coordinates are below 1e-200.
inline double VecLength(const CDPoint& v) { return VectorLength(v); }
// (1, 0) for a vector shorter than 1e-200.
inline CDPoint VecUnit(const CDPoint& v) { return NormalizeVector(v); }
// Quarter turns within 1e-10 are exact.
inline CDPoint VecRotate(double angle, const CDPoint& v) { return RotateVector(v, angle); }
// Distance from p to the infinite line a-b and the foot of the perpendicular; an
// axis-parallel line keeps its exact coordinate, a line shorter than 1e-200 gives a.
inline double PointLineDistance(CDPoint a, CDPoint b, CDPoint p, CDPoint* foot) { return DistPointLine(a, b, p, foot); }

// ---- unit directions: 1, or 0 with d = (1, 0) when degenerate ----
int UnitDirection(CDPoint p, CDPoint q, CDPoint* d);  // (p - q) / |p - q|
// The tangent direction of a circle about c at p: the radius turned by +90 degrees.
int UnitNormal(CDPoint p, CDPoint c, CDPoint* d);
// Unit tangent of the ellipse at p, in the direction of increasing eccentric angle.
int EllipseTangentAt(CDPoint p, CDPoint centre, double a, double b, double angle, CDPoint* d);

// +1 when p lies on the left of the line through q along d or on it, else -1.
int SideOfLine(CDPoint p, CDPoint q, CDPoint d);

// ---- coincidence in a box with strict bounds ----
int PointsCoincide(CDPoint p, CDPoint q, double tol);
// 1 or 2 for the first of the two points within the box, 0 for none.
int MatchEndPoint(CDPoint p, const CDPoint ends[2], double tol);
// 1-based index of the first of n points within the box, 0 for none.
int FindCoincidentPoint(CDPoint p, int n, const CDPoint* points, double tol);

// The centre of the circle of radius r through p1 and p2 on the side reached by
// turning p1 -> p2 by +90 degrees; r^2 - (chord/2)^2 down to -1e-6 gives the midpoint.
// 0 (centre unchanged) for coincident points or a radius too short.
int CentreFromChord(CDPoint p1, CDPoint p2, double r, CDPoint* centre);

// ---- figure parameters ----
// Angles of an arc's start and end about its centre, ordered so that [s, e] runs with
// increasing angle, s in [0, 2pi). With fullCircle set, a sweep below 0.005 degree
// becomes e = s + 2pi and the result is 1; otherwise 0. 0 and nothing written for a
// figure that is not an arc.
int GetArcAngles(const CFigure& figure, double* s, double* e, bool fullCircle);
int GetArcAngles(const CurveData& c, double* s, double* e, bool fullCircle);
// Line: projection parameter along first -> second point (not clamped); arc and
// circle: polar angle in [0, 2pi); oval and elliptic arc: eccentric angle in [0, 2pi);
// 0 for other figures and for a non-finite point.
double FigureParamAt(const CFigure& figure, CDPoint p);
double FigureParamAt(const CurveData& c, CDPoint p);
// The parameter distance from t0 to the parameter of p, along the running direction
// (backward 0) or against it (1). Arcs and elliptic arcs wrap into [0, 2pi) unless the
// difference is within 1e-6 of 0; circles and ovals always wrap, and a null point
// gives a whole turn. 0 for other figures and non-finite input.
double FigureParamOffset(const CFigure& figure, bool backward, double t0, const CDPoint* p);
double FigureParamOffset(const CurveData& c, bool backward, double t0, const CDPoint* p);

// The stored end points of a line, arc or elliptic arc (first, then second); none for
// any other figure, the guide line included.
struct EndPointPair {
  CDPoint first;
  CDPoint second;
};
std::optional<EndPointPair> GetFigureEndPoints(const CFigure& figure);
std::optional<EndPointPair> GetFigureEndPoints(const CurveData& c);

// Degrees rounded half away from zero to 3, 4 and 6 decimals; 0 for a non-finite angle.
double RoundRadToDeg3(double angle);
double RoundRadToDeg4(double angle);
double RoundRadToDeg6(double angle);

// ---- point-array transforms, in place ----
void RotatePoints(int n, CDPoint* points, CDPoint centre, double sine, double cosine);
void MirrorPointsAboutHorizontal(int n, CDPoint* points, double y0);
// Mirror about the line through axis with direction (cosine, sine).
void MirrorPointsAboutAxis(int n, CDPoint* points, CDPoint axis, double sine, double cosine);
void MirrorPointsAboutLine(int n, CDPoint* points, CDPoint p1, CDPoint p2);

}  // namespace quillarc
