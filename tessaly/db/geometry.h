// Plane and space geometry on plain point records, with the fixed tolerances the
// conversion and repair steps rely on: 1e-5 for equal coordinates, 1e-6 for zero
// lengths and angle wrap, 1e-10 for exact quarter turns, 1e-200 for a zero
// vector. Angles are radians unless a name says degrees.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

struct Point2D {
  double x, y;
};
struct Point3D {
  double x, y, z;
};

inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;

Point2D midPoint2D(Point2D a, Point2D b);
Point3D midPoint3D(Point3D a, Point3D b);
// The direction a->b in [0, 2pi); components below 1e-5 count as 0, so
// near-axis directions snap to a multiple of pi/2; a zero vector gives 0.
double lineAngle2D(Point2D a, Point2D b);
double vecAngle2D(Point2D v);
double vecDistance2D(Point2D a, Point2D b);
double vecDistance3D(Point3D a, Point3D b);
bool pointsEqual2D(Point2D a, Point2D b);
bool pointsEqual3D(Point3D a, Point3D b);
Point2D vecSub2D(Point2D a, Point2D b);
Point3D vecSub3D(Point3D a, Point3D b);
Point2D vecAdd2D(Point2D a, Point2D b);
Point3D vecAdd3D(Point3D a, Point3D b);
double vecLength2D(Point2D v);
double vecLength3D(Point3D v);
double vecCross2D(Point2D a, Point2D b);
Point3D vecCross3D(Point3D a, Point3D b);
Point2D vecScale2D(double k, Point2D v);
Point3D vecScale3D(double k, Point3D v);
double vecDot2D(Point2D a, Point2D b);
double vecDot3D(Point3D a, Point3D b);
// Quarter turns (within 1e-10) are exact.
Point2D vecRotate2DExact(double angle, Point2D v);
void pointRotate2D(Point2D& p, double angle);
Point2D vecNormalize2D(Point2D v);
Point3D vecNormalize3D(Point3D v);

inline double square(double x) { return x * x; }
inline double signOfReal(double x) { return x >= 0 ? 1.0 : -1.0; }
inline int signOf(int n) { return n < 0 ? -1 : 1; }

// Degrees in [0, 360).
double normalizeDeg(double degrees);
// normalizeDeg, with a result within 1e-6 of 360 made 0.
double normalizeDeg360(double degrees);
// The remainder after dividing by 360, sign kept; within 1e-6 of 0 or +-360 it is 0.
double modDeg360(double degrees);
// Radians in [0, 2pi).
double normalizeRad(double radians);

// The values of a point field (flags untouched).
Point3D dxfValVecToPoint(const void* field);
void pointToDxfValVec(void* field, Point3D p);

}  // namespace tessaly
