/*
 * Computes directions, normals, coincidence of points, arc angles and curve parameters, and
 * rotates or mirrors point arrays in place. The overloads that take a CFigure read it into
 * CurveData and pass that on, so the geometry is worked out in one place. Angles are in radians.
 * Comparisons written as !(x >= limit) also turn away NaN, which a plain x < limit would let
 * through.
 */
#include "solvers/vectors.h"

#include <cmath>
#include <numbers>

namespace quillarc {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kZero = 1e-200;
constexpr double kNear = 1e-6;
// 0.005 degree: the shortest sweep that is not a full circle.
constexpr double kShortestSweep = 0.5 * kPi / 180 / 100;

// Moves d into [0, 2pi) by whole turns (d finite).
double WrapTurn(double d) {
  // fmod keeps the sign of d, so a negative rest gets one turn added. For a rest such as -1e-20
  // the sum rounds to 2pi itself, which the last test takes back to 0.
  d = std::fmod(d, kTwoPi);
  if (d < 0) d += kTwoPi;
  if (d >= kTwoPi) d -= kTwoPi;
  return d;
}

double RoundDeg(double angle, double k) {
  const double deg = angle * 180 / kPi * k;
  if (!std::isfinite(deg)) return 0.0;
  // Stays in doubles, so a large count cannot overflow an integer: -60 degrees with k = 1000
  // becomes trunc(-60000.5) / 1000 = -60.
  return (deg >= 0 ? std::trunc(deg + 0.5) : std::trunc(deg - 0.5)) / k;
}
}  // namespace

int UnitDirection(CDPoint p, CDPoint q, CDPoint* d) {
  const CDPoint v = p - q;
  const double len = std::hypot(v.x, v.y);
  if (!(len >= kZero) || !std::isfinite(len)) {
    *d = CDPoint(1.0, 0.0);
    return 0;
  }
  *d = v * (1.0 / len);
  return 1;
}

// Turns the direction from c to p a quarter to the left. When the points coincide *d keeps its old
// value, whereas UnitDirection sets (1, 0).
int UnitNormal(CDPoint p, CDPoint c, CDPoint* d) {
  CDPoint r;
  if (!UnitDirection(p, c, &r)) return 0;
  *d = CDPoint(-r.y, r.x);
  return 1;
}

int EllipseTangentAt(CDPoint p, CDPoint centre, double a, double b, double angle, CDPoint* d) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double lx = (p.x - centre.x) * c + (p.y - centre.y) * s;
  const double ly = (p.y - centre.y) * c - (p.x - centre.x) * s;
  *d = CDPoint(1.0, 0.0);
  if (!(std::hypot(lx / a, ly / b) >= 1e-20)) return 0;
  // In the ellipse's own axes the normal runs along (lx / a^2, ly / b^2), and this vector is
  // perpendicular to it. With a = 2 and b = 1, the point (2, 0) gives (0, 2), scaled to (0, 1).
  CDPoint t(-ly * a * a, lx * b * b);
  const double len = std::hypot(t.x, t.y);
  if (!(len >= 1e-20) || !std::isfinite(len)) return 0;
  t = t * (1.0 / len);
  *d = CDPoint(t.x * c - t.y * s, t.y * c + t.x * s);
  return 1;
}

int SideOfLine(CDPoint p, CDPoint q, CDPoint d) { return (p.x - q.x) * d.y - (p.y - q.y) * d.x >= 0 ? 1 : -1; }

int PointsCoincide(CDPoint p, CDPoint q, double tol) {
  const double dx = p.x - q.x, dy = p.y - q.y;
  return (-tol < dx && dx < tol && -tol < dy && dy < tol) ? 1 : 0;
}

int MatchEndPoint(CDPoint p, const CDPoint ends[2], double tol) { return FindCoincidentPoint(p, 2, ends, tol); }

int FindCoincidentPoint(CDPoint p, int n, const CDPoint* points, double tol) {
  for (int i = 0; i < n; ++i) {
    if (PointsCoincide(p, points[i], tol)) return i + 1;
  }
  return 0;
}

int CentreFromChord(CDPoint p1, CDPoint p2, double r, CDPoint* centre) {
  const CDPoint h = (p2 - p1) * 0.5;
  const double hh = h.x * h.x + h.y * h.y;
  if (!(hh >= kZero)) return 0;
  // Squared distance from the chord's middle to the centre. Values down to -1e-6 are taken as a
  // radius equal to the half chord.
  double s = r * r - hh;
  if (!(s >= -kNear)) return 0;
  s = s < kNear ? 0.0 : std::sqrt(s);
  const CDPoint c = p1 + h + VecUnit(VecRotate(kPi / 2, h)) * s;
  if (!IsFinite(c)) return 0;
  *centre = c;
  return 1;
}

int GetArcAngles(const CFigure& figure, double* s, double* e, bool fullCircle) {
  return GetArcAngles(ReadCurve(figure), s, e, fullCircle);
}

// The result is no success flag: 1 says that a nearly empty sweep was widened to a full turn. A
// figure other than an arc gives 0 and leaves *s and *e untouched.
int GetArcAngles(const CurveData& c, double* s, double* e, bool fullCircle) {
  if (c.type != kFigArc) return 0;
  auto angle = [&](CDPoint p) {
    double t = std::atan2(p.y - c.centre.y, p.x - c.centre.x);
    return t < 0 ? t + kTwoPi : t;
  };
  double a0 = angle(c.start), a1 = angle(c.end);
  if (c.direction == 0) std::swap(a0, a1);
  if (a1 < a0) a1 += kTwoPi;
  *s = a0;
  *e = a1;
  if (fullCircle && a1 - a0 < kShortestSweep) {
    *e = a0 + kTwoPi;
    return 1;
  }
  return 0;
}

double FigureParamAt(const CFigure& figure, CDPoint p) { return FigureParamAt(ReadCurve(figure), p); }

double FigureParamAt(const CurveData& c, CDPoint p) {
  if (!IsFinite(p) || !IsFinite(c)) return 0.0;
  double t = 0.0;
  if (c.IsStraight()) {
    const CDPoint v = c.p1 - c.p0;
    const double l2 = DotProduct(v, v);
    return l2 == 0.0 ? 0.0 : DotProduct(p - c.p0, v) / l2;
  } else if (c.IsCircular()) {
    t = std::atan2(p.y - c.centre.y, p.x - c.centre.x);
  } else if (c.IsElliptic()) {
    const double cs = std::cos(c.rotation), sn = std::sin(c.rotation);
    const double lx = (p.x - c.centre.x) * cs + (p.y - c.centre.y) * sn;
    const double ly = (p.y - c.centre.y) * cs - (p.x - c.centre.x) * sn;
    // For positive a and b this equals atan2(ly / b, lx / a) without the divisions: the eccentric
    // angle, not the polar one.
    t = std::atan2(ly * c.a, lx * c.b);
  } else {
    return 0.0;
  }
  return t < 0 ? t + kTwoPi : t;
}

double FigureParamOffset(const CFigure& figure, bool backward, double t0, const CDPoint* p) {
  return FigureParamOffset(ReadCurve(figure), backward, t0, p);
}

double FigureParamOffset(const CurveData& c, bool backward, double t0, const CDPoint* p) {
  if (!std::isfinite(t0)) return 0.0;
  const bool closed = c.type == kFigCircle || c.type == kFigOval;
  if (!c.IsStraight() && !c.IsCircular() && !c.IsElliptic()) return 0.0;
  if (p == nullptr) return closed ? kTwoPi : 0.0;
  if (!IsFinite(*p)) return 0.0;
  const double t = FigureParamAt(c, *p);
  if (c.IsStraight()) return backward ? t0 - t : t - t0;
  if (!closed && c.direction == 0) backward = !backward;
  double d = backward ? t0 - t : t - t0;
  // On an open arc a point up to 1e-6 behind t0 keeps its small negative offset, which wrapping
  // would turn into almost a full turn.
  if (closed || std::fabs(d) > kNear) d = WrapTurn(d);
  return d;
}

std::optional<EndPointPair> GetFigureEndPoints(const CFigure& figure) { return GetFigureEndPoints(ReadCurve(figure)); }

std::optional<EndPointPair> GetFigureEndPoints(const CurveData& c) {
  if (c.type == kFigLine) return EndPointPair{c.p0, c.p1};
  if (c.type == kFigArc || c.type == kFigEArc) return EndPointPair{c.start, c.end};
  return std::nullopt;
}

double RoundRadToDeg3(double angle) { return RoundDeg(angle, 1e3); }
double RoundRadToDeg4(double angle) { return RoundDeg(angle, 1e4); }
double RoundRadToDeg6(double angle) { return RoundDeg(angle, 1e6); }

void RotatePoints(int n, CDPoint* points, CDPoint centre, double sine, double cosine) {
  for (int i = 0; i < n; ++i) {
    const double dx = points[i].x - centre.x, dy = points[i].y - centre.y;
    points[i] = CDPoint(dx * cosine - dy * sine + centre.x, dx * sine + dy * cosine + centre.y);
  }
}

void MirrorPointsAboutHorizontal(int n, CDPoint* points, double y0) {
  for (int i = 0; i < n; ++i) points[i].y = 2 * y0 - points[i].y;
}

void MirrorPointsAboutAxis(int n, CDPoint* points, CDPoint axis, double sine, double cosine) {
  // Turns the axis level, flips, and turns back: for an axis at 45 degrees through the origin, (2,
  // 0) goes to about (1.41, -1.41), (1.41, 1.41) and (0, 2).
  RotatePoints(n, points, axis, -sine, cosine);
  MirrorPointsAboutHorizontal(n, points, axis.y);
  RotatePoints(n, points, axis, sine, cosine);
}

void MirrorPointsAboutLine(int n, CDPoint* points, CDPoint p1, CDPoint p2) {
  // Also catches p1 equal to p2, where len would be 0 in the divisions below.
  if (p2.y - p1.y == 0.0) {
    MirrorPointsAboutHorizontal(n, points, p1.y);
    return;
  }
  const double len = std::hypot(p2.x - p1.x, p2.y - p1.y);
  MirrorPointsAboutAxis(n, points, p1, (p2.y - p1.y) / len, (p2.x - p1.x) / len);
}

}  // namespace quillarc
