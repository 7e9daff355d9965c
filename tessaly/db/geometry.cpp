/*
 * Computes angles, distances, products, rotations and normal forms for points and vectors passed
 * by value, and moves points in and out of packed record fields. The functions keep no state, so
 * they can be called in any order. Most are single formulas; the care lies in the angle functions,
 * which snap nearly axial directions and wrap results into one turn, and in the normalising ones,
 * which hand a zero vector back unchanged.
 */
#include "db/geometry.h"

#include <cmath>

#include "db/components.h"

namespace tessaly {

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
}  // namespace

Point2D midPoint2D(Point2D a, Point2D b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
Point3D midPoint3D(Point3D a, Point3D b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; }

double lineAngle2D(Point2D a, Point2D b) {
  double dx = b.x - a.x;
  double dy = b.y - a.y;
  if (std::fabs(dx) < 1e-5) dx = 0;
  if (std::fabs(dy) < 1e-5) dy = 0;
  // Must come before the axis tests: a zero vector would otherwise pass the dx test and come out
  // as 3pi/2.
  if (std::fabs(dx) < 1e-6 && std::fabs(dy) < 1e-6) return 0;
  if (dx * dx < 1e-10) return dy > 0 ? kPi / 2 : 3 * kPi / 2;
  if (dy * dy < 1e-10) return dx > 0 ? 0 : kPi;
  // The arctangent of the absolute values gives the angle to the x axis, and the signs then pick
  // the quadrant: (1, -1) gives 2pi - pi/4, and (-1, -1) gives pi + pi/4.
  double t = std::atan(std::fabs(dy) / std::fabs(dx));
  if (dx >= 0) return dy >= 0 ? t : kTwoPi - t;
  return dy >= 0 ? kPi - t : kPi + t;
}

double vecAngle2D(Point2D v) { return lineAngle2D({0, 0}, v); }
double vecDistance2D(Point2D a, Point2D b) { return std::sqrt(square(b.x - a.x) + square(b.y - a.y)); }
double vecDistance3D(Point3D a, Point3D b) {
  return std::sqrt(square(b.x - a.x) + square(b.y - a.y) + square(b.z - a.z));
}
// Each axis is compared by itself, and a difference of exactly 1e-5 is unequal. Equality does not
// carry over: x values 0, 0.8e-5 and 1.6e-5 match pairwise in sequence, but the first and last do
// not.
bool pointsEqual2D(Point2D a, Point2D b) { return std::fabs(a.x - b.x) < 1e-5 && std::fabs(a.y - b.y) < 1e-5; }
bool pointsEqual3D(Point3D a, Point3D b) {
  return std::fabs(a.x - b.x) < 1e-5 && std::fabs(a.y - b.y) < 1e-5 && std::fabs(a.z - b.z) < 1e-5;
}
Point2D vecSub2D(Point2D a, Point2D b) { return {a.x - b.x, a.y - b.y}; }
Point3D vecSub3D(Point3D a, Point3D b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point2D vecAdd2D(Point2D a, Point2D b) { return {a.x + b.x, a.y + b.y}; }
Point3D vecAdd3D(Point3D a, Point3D b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double vecLength2D(Point2D v) {
  if (std::fabs(v.x) < 1e-200 && std::fabs(v.y) < 1e-200) return 0;
  return std::sqrt(v.x * v.x + v.y * v.y);
}
double vecLength3D(Point3D v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
double vecCross2D(Point2D a, Point2D b) { return a.x * b.y - a.y * b.x; }
Point3D vecCross3D(Point3D a, Point3D b) {
  return {a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - a.y * b.x};
}
Point2D vecScale2D(double k, Point2D v) { return {k * v.x, k * v.y}; }
Point3D vecScale3D(double k, Point3D v) { return {k * v.x, k * v.y, k * v.z}; }
double vecDot2D(Point2D a, Point2D b) { return a.x * b.x + a.y * b.y; }
double vecDot3D(Point3D a, Point3D b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Point2D vecRotate2DExact(double angle, Point2D v) {
  // The cosine of a rounded pi/2 is not quite 0 and would leave a tiny residue; swapping the
  // coordinates turns (3, 2) into exactly (-2, 3).
  if (std::fabs(angle - kPi / 2) < 1e-10) return {-v.y, v.x};
  if (std::fabs(angle + kPi / 2) < 1e-10) return {v.y, -v.x};
  double c = std::cos(angle);
  double s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

void pointRotate2D(Point2D& p, double angle) {
  double c = std::cos(angle);
  double s = std::sin(angle);
  // Both new coordinates are computed before p is assigned, so y still uses the old x.
  p = {p.x * c - p.y * s, p.x * s + p.y * c};
}

Point2D vecNormalize2D(Point2D v) {
  double l = std::sqrt(v.x * v.x + v.y * v.y);
  return l > 1e-200 ? Point2D{v.x / l, v.y / l} : v;
}
Point3D vecNormalize3D(Point3D v) {
  double l = vecLength3D(v);
  return l > 1e-200 ? Point3D{v.x / l, v.y / l, v.z / l} : v;
}

double normalizeDeg(double degrees) {
  // The inner remainder keeps the sign, and adding a turn makes it positive: -450 becomes -90,
  // then 270.
  double r = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
  return r >= 360.0 ? 0.0 : r;
}
double normalizeDeg360(double degrees) {
  double r = normalizeDeg(degrees);
  return std::fabs(r - 360.0) < 1e-6 ? 0.0 : r;
}
double modDeg360(double degrees) {
  double r = std::fmod(degrees, 360.0);
  // A whole number of turns, give or take the tolerance, is no turn.
  return std::fabs(std::fabs(r) - 360.0) < 1e-6 || std::fabs(r) < 1e-6 ? 0.0 : r;
}
double normalizeRad(double radians) {
  double r = std::fmod(std::fmod(radians, kTwoPi) + kTwoPi, kTwoPi);
  return r >= kTwoPi ? 0.0 : r;
}

Point3D dxfValVecToPoint(const void* field) {
  const char* f = static_cast<const char*>(field);
  // The values lie 10 bytes apart, so they cannot all be aligned as doubles and go through
  // fieldReal.
  return {fieldReal(f), fieldReal(f + 10), fieldReal(f + 20)};
}
void pointToDxfValVec(void* field, Point3D p) {
  char* f = static_cast<char*>(field);
  setFieldReal(f, p.x);
  setFieldReal(f + 10, p.y);
  setFieldReal(f + 20, p.z);
}

}  // namespace tessaly
