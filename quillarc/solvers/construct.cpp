/*
 * Small constructions shared by the other solvers: snapping a direction, finding circle centres,
 * reading a curve's centre and axes, and dropping feet of normals from a point onto a curve. The
 * foot functions go through one dispatcher that picks the line, circle or ellipse method and a
 * near or far side. They report the foot and its distance through pointers and return a distance
 * used to compare the two sides.
 */
#include "solvers/construct.h"

#include <cmath>
#include <numbers>

#include "solvers/ellipse.h"
#include "solvers/vectors.h"

namespace quillarc {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kZero = 1e-200;

// The foot lies on the line from p through the centre. For a circle of radius 5 about the origin
// and p = (8, 0), the near foot is (5, 0) at distance 3 and the far foot (-5, 0) at distance 13.
double CircleFoot(const CurveData& c, CDPoint p, CDPoint q, CDPoint* f, double* d, bool far) {
  const double r = c.radius;
  const double sign = far ? 1.0 : -1.0;
  *d = r;
  CDPoint v = c.centre - p;
  double len = std::hypot(v.x, v.y);
  if (std::fabs(len) >= kZero) {
    *f = p + v * ((len + sign * r) / len);
    *d = far ? len + r : std::fabs(len - r);
    return std::hypot(q.x - f->x, q.y - f->y);
  }
  // With p at the centre the direction is undefined, so q supplies it; if q is there too, the foot
  // is put at angle 0.
  v = c.centre - q;
  len = std::hypot(v.x, v.y);
  if (std::fabs(len - r) < kZero) {
    *f = q;
    return r;
  }
  if (len < kZero) {
    *f = CDPoint(c.centre.x + r, c.centre.y);
    return r;
  }
  *f = q + v * ((len + sign * r) / len);
  *d = far ? len + r : std::fabs(len - r);
  return std::hypot(q.x - f->x, q.y - f->y);
}

double Foot(const CurveData& c, CDPoint p, CDPoint q, CDPoint* f, double* d, bool far) {
  // A line has a single foot, so the side is ignored and the result is 0 for both sides. Other
  // curve types that match no branch leave f and d untouched.
  if (c.IsStraight()) {
    *d = PointLineDistance(c.p0, c.p1, p, f);
    return 0.0;
  }
  if (c.IsCircular()) return CircleFoot(c, p, q, f, d, far);
  if (c.IsElliptic()) {
    *d = EllipseNormalFoot(AsArc(c), p, q, f, far ? 1 : 0);
    return std::hypot(q.x - f->x, q.y - f->y);
  }
  return 0.0;
}
}  // namespace

// Turns p about p0 to the nearest multiple of step degrees and keeps its distance. With step 15, a
// direction of 52 degrees gives trunc(3.97) = 3, so 45. Halves round away from zero.
void SnapAngleStep(CDPoint p0, CDPoint* p, double step) {
  if (!(step > 0) || !std::isfinite(step) || !IsFinite(p0) || !IsFinite(*p)) return;
  const double dx = p->x - p0.x, dy = p->y - p0.y;
  const double len = std::hypot(dx, dy);
  if (len == 0.0 || !std::isfinite(len)) return;
  const double phi = std::atan2(dy, dx) / (kPi / 180);
  const double n = phi >= 0 ? std::trunc(phi / step + 0.5) : std::trunc(phi / step - 0.5);
  const double theta = n * step * kPi / 180;
  *p = p0 + CDPoint(std::cos(theta), std::sin(theta)) * len;
}

// Solves for the crossing of two perpendicular bisectors, each written with the chord as its
// normal. For (0,0), (2,0), (2,2) they are x = 1 and y = 1. Collinear points give parallel
// bisectors; on failure the outputs stay unchanged.
int CircleFromThreePoints(CDPoint p1, CDPoint p2, CDPoint p3, CDPoint* centre, double* radius) {
  const CDPoint m1 = (p1 + p2) * 0.5, m2 = (p2 + p3) * 0.5;
  const CDPoint d1 = p2 - p1, d2 = p3 - p2;
  double x, y;
  if (!SolveLinePair(d1.x, d1.y, -(d1.x * m1.x + d1.y * m1.y), d2.x, d2.y, -(d2.x * m2.x + d2.y * m2.y), &x, &y)) {
    return 0;
  }
  const double r = std::hypot(x - p1.x, y - p1.y);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r)) return 0;
  *centre = CDPoint(x, y);
  *radius = r;
  return 1;
}

// Two centres are possible; this takes the one to the left of p1 to p2, with y up. For r = 5,
// (0,0) and (6,0), h is 4 and the centre (3,4). Exchange the points for the other centre.
int CentreFromTwoPointsRadius(double r, CDPoint p1, CDPoint p2, CDPoint* centre) {
  const CDPoint d = p2 - p1;
  const double len = std::hypot(d.x, d.y);
  if (!(len >= 1e-6)) return 0;
  const CDPoint u = d * (1.0 / len), m = (p1 + p2) * 0.5;
  const double h2 = r * r - len * len / 4;
  if (!(h2 >= 0)) return 0;
  CDPoint c = m;
  if (h2 != 0.0) {
    const double h = std::sqrt(h2);
    c = CDPoint(m.x - u.y * h, m.y + u.x * h);
  }
  if (!IsFinite(c)) return 0;
  *centre = c;
  return 1;
}

// Needs n of at least 1, since the first candidate is read unchecked. Ties keep the lower index.
int NearestCandidate(CDPoint r, int n, const CDPoint* candidates, CDPoint* out) {
  int best = 0;
  double bestD = Distance(r, candidates[0]);
  for (int i = 1; i < n; ++i) {
    const double d = Distance(r, candidates[i]);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  *out = candidates[best];
  return best;
}

int IsSamePoint(CDPoint a, CDPoint b) { return PointsCoincide(a, b, 1e-5); }

bool GetCurveGeometry(const CurveData& c, CurveGeometry* out) {
  switch (c.type) {
    case kFigArc:
      out->centre = c.centre;
      out->start = c.start;
      out->end = c.end;
      out->a = out->b = c.radius;
      out->rotation = 0.0;
      return true;
    case kFigCircle:
      out->centre = c.centre;
      out->start = out->end = CDPoint(c.centre.x + c.radius, c.centre.y);
      out->a = out->b = c.radius;
      out->rotation = 0.0;
      return true;
    // An oval has no ends, so start and end keep whatever the caller had in them.
    case kFigOval:
      out->centre = c.centre;
      out->a = c.a;
      out->b = c.b;
      out->rotation = c.rotation == 2 * kPi ? 0.0 : c.rotation;
      return true;
    case kFigEArc:
      out->centre = c.centre;
      out->start = c.start;
      out->end = c.end;
      out->a = c.a;
      out->b = c.b;
      out->rotation = c.rotation;
      return true;
    default: return false;
  }
}

double NearFoot(const CurveData& c, CDPoint p, CDPoint q, CDPoint* f, double* d) { return Foot(c, p, q, f, d, false); }
double FarFoot(const CurveData& c, CDPoint p, CDPoint q, CDPoint* f, double* d) { return Foot(c, p, q, f, d, true); }

double FootOfSide(int side, const CurveData& c, CDPoint p, CDPoint q, CDPoint* f, double* d) {
  return Foot(c, p, q, f, d, side == 1);
}

// Takes the foot nearer to q and returns 0 for near or 1 for far, the value FootOfSide accepts as
// its side. A tie goes to the far foot.
int ChooseFootPoint(const CurveData& c, CDPoint p, CDPoint q, CDPoint* f, double* d) {
  CDPoint fn = *f, ff = *f;
  double d1 = *d, d2 = *d;
  const double dn = NearFoot(c, p, q, &fn, &d1);
  const double df = FarFoot(c, p, q, &ff, &d2);
  if (df > dn) {
    *f = fn;
    *d = d1;
    return 0;
  }
  *f = ff;
  *d = d2;
  return 1;
}

}  // namespace quillarc
