/*
 * Ellipse helpers around the local equation (x/a)^2 + (y/b)^2 = 1: the projection converts drawing
 * coordinates itself, the foot-y and tangent formulas expect local points.
 */
#include "solvers/ellipse.h"

#include <cmath>

namespace quillarc {

double EllipseNormalFoot(const CurveData& earc, CDPoint p, CDPoint q, CDPoint* foot, int mode) {
  return EllipseNormalFoot(earc.Ellipse(), p, q, foot, mode, kSolverFootTolerances);
}

double EllipseFootY(double x, double px, double py, double a, double b) {
  // Solves a^2 (px - x) / x = b^2 (py - y) / y, the normal's condition, for y.
  return b * b * x * py / (a * a * px + (b * b - a * a) * x);
}

int ProjectOntoEllipse(CDPoint* point, CDPoint centre, double a, double b, double theta) {
  if (std::fabs(point->x - centre.x) < 1e-5 && std::fabs(point->y - centre.y) < 1e-5) return 0;
  const double s = std::sin(theta), c = std::cos(theta);
  const CDPoint l = ToLocalFrame(*point, centre, s, c);
  const double r = std::hypot(l.x / a, l.y / b);
  // Dividing by r makes the equation's sum 1: with a = 4, local (8, 0) gives r = 2 and lands on
  // (4, 0).
  if (std::fabs(r) > 1e-200) *point = FromLocalFrame(l * (1.0 / r), centre, s, c);
  return 1;
}

CDPoint EllipseTangentSecondPoint(CDPoint l, double a, double b) {
  if (std::fabs(l.x) < 1e-6) return {a, l.y > 0 ? b : -b};
  if (std::fabs(l.y) < 1e-6) return {l.x > 0 ? a : -a, b};
  const double x = l.x + 10;
  // The tangent x l.x / a^2 + y l.y / b^2 = 1 solved for y; the axis cases above keep l.y from
  // being near zero.
  return {x, (a * a - x * l.x) * ((b / a) * b / a) / l.y};
}

}  // namespace quillarc
