// Plane geometry of the drawing model: lines and circles through points, angles and
// directions, distances, equality within a tolerance, rounding and index sorts, and the
// projections of a point onto lines, circles and ellipses. Points are millimetres;
// angles radians; results 1 for success and 0 for failure unless said otherwise.
#pragma once

#include "ombrel/region.h"
#include "ombrel/types.h"

namespace ombrel {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double k2Pi = 6.283185307179586;

// Lines and circles.
// Crossing of two lines a*x + b*y + c = 0; 0 (outputs untouched) when the determinant is exactly 0.
int Linear2_Equ_Solve(const tyLINE_COFF* l1, const tyLINE_COFF* l2, double* x, double* y);
// Centre of the circle of radius r through p1 and p2, on the left of p1 -> p2; 0 when the
// points are closer than 1e-6 or r is less than half their distance.
int kCalCirc2PR(double r, const tagDVT2D* p1, const tagDVT2D* p2, tagDVT2D* centre);
// Circle through three points; 0 for two points closer than 1e-6 or collinear points.
int kCalCirc3P(const tagDVT2D* p1, const tagDVT2D* p2, const tagDVT2D* p3, tagDVT2D* centre, double* radius);

// Angles and directions.
// Direction angle of p1 -> p2 in [0, 2 pi).
double _kGetAngleLine2P(const tagDVT2D& p1, const tagDVT2D& p2);
// v / |v|, or (1, 0) for a length below 1e-38.
void _kGetUnitVt2D(const tagDVT2D* v, tagDVT2D* out);
// Counter-clockwise angle at the vertex from the ray towards a to the ray towards b, [0, 2 pi).
double _kGet2dAngleOf3P(const tagDVT2D* vertex, const tagDVT2D* a, const tagDVT2D* b);
// Unit vector from p2 towards p1; (1, 0) and 0 below 1e-200.
int _kGet2dDirOf2P(const tagDVT2D* p1, const tagDVT2D* p2, tagDVT2D* out);
// Counter-clockwise tangent of the circle about the centre at the direction of p; (1, 0) and 0 at the centre.
int _kGet2dDir_Circ(const tagDVT2D* p, const tagDVT2D* centre, double radius, tagDVT2D* out);
// Counter-clockwise tangent of the rotated ellipse at the direction of p; (1, 0) and 0 when undefined.
int _kGet2dDir_Elli(const tagDVT2D* p, const tagDVT2D* centre, double a, double b, double angle, tagDVT2D* out);
// Side of p against the direction dir through q, y growing upwards: 1 on its right or on it, -1 on its left.
int _kGet2dDirAroundVt(const tagDVT2D* p, const tagDVT2D* q, const tagDVT2D* dir);
// Signed angle from d1 to d2 in (-pi, pi].
double _kGet2dAngleOfDir2(const tagDVT2D* d1, const tagDVT2D* d2);
// 1 when the angles agree modulo 2 pi within tol; 0 for angles that are not finite.
int _kIsSameAngle(double a1, double a2, double tol);

// Distances.
double kDistance2D(const tagDVT2D* p1, const tagDVT2D* p2);
double kDistance2Dp2(const tagDVT2D* p1, const tagDVT2D* p2);
double kDistanceOfPoly2D(int n, const tagDVT2D* pts);
// Index of the vertex nearest to p (lowest on ties); its squared distance into dist2 when given.
int kGetNearVtOfPoly2D(tagDVT2D p, int n, const tagDVT2D* pts, double* dist2);
// Squared distance from p to the segment a-b; 0 (with the nearer end's distance) for a degenerate segment.
int kDistp2Of_PntToLine(const tagDVT2D* p, const tagDVT2D* a, const tagDVT2D* b, double* dist2);
// Nearest segment of a polyline whose points lie `stride` bytes apart (16 when packed).
int kDistp2Of_PntToPoly2D(int n, const tagDVT2D* first, int stride, const tagDVT2D* p, int* index, double* dist2);
// First crossing (trying the last segment first) of segment p1-p2 with the polyline of
// `segments` segments; its segment index and point, or 0.
int kGetNearCrossP(tagDVT2D p1, tagDVT2D p2, int segments, const tagDVT2D* pts, int* index, tagDVT2D* cross);

// Equality within tol (|dx| < tol and |dy| < tol, strict), rounding, sorting.
int _kCheckEqual1Px1P(const tagDVT2D* p, const tagDVT2D* q, double tol);
// 1 or 2 for the first equal point of the pair, 0 for none.
int _kCheckEqual1Px2P(const tagDVT2D* p, const tagDVT2D* pair, double tol);
// Position (index + 1) of the first equal point, 0 for none.
int _kCheckEqual1PxNP(const tagDVT2D* p, int n, const tagDVT2D* pts, double tol);
// x rounded to the nearest multiple of 1/n, halves upwards; x itself for n = 0 or x not finite.
double _kRoundDouble(double x, int n);
void _kSort_INT32Inc(int n, int* values);
// Sorts the index array ascending by keys[index].
void _kSort_DoubleIndexInc(int n, int* index, const double* keys);

// Projections.
// Parameter of the foot of (x, y) on a-b: 0 at a, 1 at b; 0 for a zero-length line.
void _kProjT_Get(const tagDVT2D* a, const tagDVT2D* b, double x, double y, double* t);
// Foot of p on the line through a with unit direction u; the signed distance along u into t when given.
void _kProjVtT_PD_Get(const tagDVT2D* a, const tagDVT2D* u, const tagDVT2D* p, tagDVT2D* out, double* t);
// Foot of the perpendicular from p on the infinite line a-b; out = a and 0 when |b - a| < 1e-20.
int _kGetPrjVt_Line(const tagDVT2D* p, const tagDVT2D* a, const tagDVT2D* b, tagDVT2D* out);
// The circle's point on the ray from c through p; (c.x + r, c.y) and 0 when p is the centre.
int _kGetPrjVt_Circ(const tagDVT2D* p, const tagDVT2D* c, double r, tagDVT2D* out);
// The ellipse's point on the ray from c through p (not the nearest point); 0 and out untouched when undefined.
int _kGetPrjVt_Elli(const tagDVT2D* p, const tagDVT2D* c, double a, double b, double angle, tagDVT2D* out);
// p + len * (left normal of a -> b); the normal is (0, 1) for |b - a| < 1e-20.
void _kGetNormLine(const tagDVT2D* a, const tagDVT2D* b, const tagDVT2D* p, double len, tagDVT2D* out);

}  // namespace ombrel
