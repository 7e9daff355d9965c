#include "geometry/geometry.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace quillarc {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kZero = 1e-200;
constexpr double kNear = 1e-6;

double Sq(double v) { return v * v; }
}  // namespace

double DotProduct(CDPoint a, CDPoint b) { return a.x * b.x + a.y * b.y; }
double CrossProduct(CDPoint a, CDPoint b) { return a.x * b.y - a.y * b.x; }

double Distance(CDPoint a, CDPoint b) { return VectorLength(b - a); }

double VectorLength(CDPoint v) {
  if (std::fabs(v.x) < kZero && std::fabs(v.y) < kZero) return 0.0;
  return std::sqrt(v.x * v.x + v.y * v.y);
}

CDPoint NormalizeVector(CDPoint v) {
  double len = VectorLength(v);
  if (len < kZero) return {1.0, 0.0};
  return {v.x / len, v.y / len};
}

CDPoint UnitVector(CDPoint a, CDPoint b) { return NormalizeVector(b - a); }

CDPoint RotateVector(CDPoint v, double angle) {
  if (std::fabs(angle - kPi / 2) < 1e-10) return {-v.y, v.x};
  if (std::fabs(angle + kPi / 2) < 1e-10) return {v.y, -v.x};
  double c = std::cos(angle), s = std::sin(angle);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

CDPoint RotatePoint(double cx, double cy, double x, double y, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  double dx = x - cx, dy = y - cy;
  return {cx + dx * c - dy * s, cy + dx * s + dy * c};
}

void RotatePointInt(int cx, int cy, int x, int y, int* outX, int* outY, double angle) {
  CDPoint r = RotatePoint(cx, cy, x, y, angle);
  *outX = static_cast<int>(r.x);
  *outY = static_cast<int>(r.y);
}

CDPoint TransformPoint(CDPoint p, CDPoint origin, CDPoint base, double scale, double angle) {
  CDPoint v = p - origin;
  if (scale >= 1e-12) v = v * scale;
  return base + RotateVector(v, angle);
}

void OffsetPointNormal(CDPoint a, CDPoint b, double distance, CDPoint* out) {
  double c = distance / Distance(a, b);
  out->Set(b.x + (b.y - a.y) * c, b.y - (b.x - a.x) * c);
}

double PointTowards(CDPoint p0, CDPoint p1, double distance, CDPoint* out) {
  CDPoint v = p0 - p1;
  double len = VectorLength(v);
  if (len >= kZero) {
    *out = p1 + v * ((len - distance) / len);
    return VectorLength(p1 - *out);
  }
  out->Set(p0.x + distance, p0.y);
  return distance;
}

// The arctangent of |dy / dx|, placed in the quadrant of (dx, dy); axis directions exactly.
double LineAngle(CDPoint a, CDPoint b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  int quadrant = dx >= 0 ? (dy >= 0 ? 1 : 4) : (dy >= 0 ? 2 : 3);
  if (std::fabs(dx) <= kZero) return (quadrant <= 2) ? kPi / 2 : 3 * kPi / 2;
  if (std::fabs(dy) <= kZero) return (quadrant == 1 || quadrant == 4) ? 0.0 : kPi;
  double t = std::atan(std::fabs(dy / dx));
  switch (quadrant) {
    case 1: return t;
    case 2: return kPi - t;
    case 3: return kPi + t;
    default: return 2 * kPi - t;
  }
}

double SweepAngle(CDPoint c, CDPoint s, CDPoint e) {
  double a1 = LineAngle(c, s), a2 = LineAngle(c, e);
  if (a1 > a2) return 2 * kPi + (a2 - a1);
  if (std::fabs(a1 - a2) >= kNear) return a2 - a1;
  return 2 * kPi;
}

// Cramer's rule on the 2 x 2 system.
int SolveLinePair(double a1, double b1, double c1, double a2, double b2, double c2, double* x, double* y) {
  double det = a1 * b2 - b1 * a2;
  if (det == 0.0) return 0;
  *x = (b1 * c2 - b2 * c1) / det;
  *y = (a2 * c1 - a1 * c2) / det;
  return 1;
}

// Each line as a x + b y + c = 0 through its two points (c from the cross product), solved
// by Cramer's rule after coefficients near zero are snapped to zero.
int IntersectLines(CDPoint p0, CDPoint p1, CDPoint q0, CDPoint q1, CDPoint* out) {
  double a1 = p1.y - p0.y, b1 = p0.x - p1.x, c1 = CrossProduct(p1, p0);
  double a2 = q1.y - q0.y, b2 = q0.x - q1.x, c2 = CrossProduct(q1, q0);
  for (double* v : {&a1, &b1, &a2, &b2}) {
    if (std::fabs(*v) < kNear) *v = 0.0;
  }
  double det = a1 * b2 - b1 * a2;
  if (std::fabs(det) >= kNear) {
    for (double* v : {&a1, &b1, &c1, &a2, &b2, &c2}) {
      if (std::fabs(*v) < 1e-10) *v = 0.0;
    }
    out->Set((c2 * b1 - c1 * b2) / det, (c1 * a2 - c2 * a1) / det);
    return 1;
  }
  const CDPoint p[2] = {p0, p1};
  const CDPoint q[2] = {q0, q1};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      if (Distance(p[i], q[j]) >= kNear) continue;
      if (Distance(p[1 - i], q[1 - j]) < kNear) return 0;
      if (DotProduct(q[1 - j] - p[i], p[1 - i] - p[i]) < 0) {
        *out = p[i];
        return 1;
      }
      return 0;
    }
  }
  return 0;
}

int IntersectSegments(CDPoint a0, CDPoint a1, CDPoint b0, CDPoint b1, CDPoint* out) {
  CDPoint x;
  if (!IntersectLines(a0, a1, b0, b1, &x)) return 0;
  if (DotProduct(a0 - x, a1 - x) <= kNear && DotProduct(b0 - x, b1 - x) <= kNear) {
    *out = x;
    return 1;
  }
  return 0;
}

int IntersectLinePolyline(double x1, double y1, double x2, double y2, int count, const CDPoint* points, int* outIndex,
                          CDPoint* out) {
  const CDPoint p1(x1, y1), p2(x2, y2);
  const double la = y2 - y1, lb = x1 - x2, lc = CrossProduct(p2, p1);
  for (int i = count - 1; i >= 0; --i) {
    const CDPoint s0 = points[i], s1 = points[i + 1];
    double x, y;
    if (!SolveLinePair(la, lb, lc, s1.y - s0.y, s0.x - s1.x, CrossProduct(s1, s0), &x, &y)) continue;
    const CDPoint X(x, y);
    if (DotProduct(X - p1, X - p2) <= 0 && DotProduct(X - s0, X - s1) <= 0) {
      *outIndex = i;
      *out = X;
      return 1;
    }
  }
  return 0;
}

// Orthogonal projection for the foot; the distance from the line's normal form.
double DistPointLine(CDPoint a, CDPoint b, CDPoint p, CDPoint* foot) {
  CDPoint v = b - a;
  double len = VectorLength(v);
  if (len < kZero) {
    *foot = a;
    return VectorLength(p - a);
  }
  double t = DotProduct(p - a, v) / (len * len);
  foot->x = std::fabs(v.x) < kNear ? a.x : a.x + t * v.x;
  foot->y = std::fabs(v.y) < kNear ? a.y : a.y + t * v.y;
  return std::fabs(v.y * p.x - v.x * p.y + CrossProduct(b, a)) / len;
}

double DistPointSegment(CDPoint a, CDPoint b, CDPoint p, CDPoint* foot) {
  if (VectorLength(b - a) < kZero) {
    *foot = a;
    return VectorLength(p - a);
  }
  double dist = DistPointLine(a, b, p, foot);
  if (DotProduct(a - *foot, b - *foot) > kNear) {
    *foot = VectorLength(*foot - b) <= VectorLength(*foot - a) ? b : a;
    dist = Distance(*foot, p);
  }
  return dist;
}

// The point dividing a-b in the ratio of p's distances to the ends coincides with p only
// when p lies on the segment.
bool PointOnSegment(CDPoint a, CDPoint b, CDPoint p) {
  double da = VectorLength(a - p), db = VectorLength(b - p);
  if (da + db == 0.0) return PointsEqual(a, p);
  CDPoint m = (a * db + b * da) * (1.0 / (da + db));
  return PointsEqual(m, p);
}

CDPoint OtherEnd(CDPoint a, CDPoint b, CDPoint p) { return PointsEqual(a, p) ? b : a; }

int CountSharedEnds(CDPoint a0, CDPoint a1, CDPoint b0, CDPoint b1, CDPoint* out) {
  const CDPoint pairs[4][2] = {{a0, b0}, {a0, b1}, {a1, b0}, {a1, b1}};
  int n = 0;
  for (const auto& pair : pairs) {
    if (PointsEqual(pair[0], pair[1])) {
      *out = pair[0];
      ++n;
    }
  }
  return n;
}

int PointAlongToFoot(CDPoint s0, CDPoint s1, CDPoint c, CDPoint d, double distance, CDPoint* out) {
  CDPoint f;
  DistPointSegment(s0, s1, d, &f);
  *out = c + NormalizeVector(f - c) * distance;
  return 1;
}

// The centre is where the perpendicular bisectors of the chords 1-2 and 2-3 meet (Cramer's
// rule); the sign of the cross product of the chords gives the turn.
void CircleFrom3Points(double x1, double y1, double x2, double y2, double x3, double y3, CDPoint* centre,
                       double* radius, int* status, int* negativeTurn) {
  *negativeTurn = 0;
  if (x1 == x3 && y1 == y3) {
    centre->Set(x1, y1);
    *radius = std::hypot(x1 - x2, y1 - y2);
    *status = (*radius == 0.0) ? 16 : 0;
    return;
  }
  double cross = (x2 - x1) * (y3 - y2) - (y2 - y1) * (x3 - x2);
  if (cross >= -1e-20 && cross <= 1e-20) {
    *status = 32;
    return;
  }
  *negativeTurn = cross < 0 ? 1 : 0;
  double dx1 = x2 - x1, dy1 = y2 - y1, mx1 = (x1 + x2) / 2, my1 = (y1 + y2) / 2;
  double dx2 = x3 - x2, dy2 = y3 - y2, mx2 = (x2 + x3) / 2, my2 = (y2 + y3) / 2;
  double cx, cy;
  if (!SolveLinePair(dx1, dy1, -(dx1 * mx1 + dy1 * my1), dx2, dy2, -(dx2 * mx2 + dy2 * my2), &cx, &cy)) {
    *status = 32;
    return;
  }
  centre->Set(cx, cy);
  *radius = std::hypot(cx - x1, cy - y1);
  *status = 0;
}

// The tangent points lie on the polar of P (q . u = r^2 with u = P - centre); with the
// circle's equation that is a quadratic in x, solved in closed form (x and y exchanged
// when u.y is near zero, so that the division by it stays safe).
int TangentPoints(CDPoint c, double r, CDPoint p, CDPoint out[2]) {
  CDPoint u = p - c;
  if (r * r >= u.x * u.x + u.y * u.y) return 0;
  bool swapped = std::fabs(u.y) < kNear;
  if (swapped) u = {u.y, u.x};
  double h = r * r, m = h * u.x, l = u.x * u.x + u.y * u.y;
  double t = std::sqrt(m * m - l * (h * h - r * r * u.y * u.y));
  double xs[2] = {(m + t) / l, (m - t) / l};
  for (int i = 0; i < 2; ++i) {
    CDPoint q(xs[i], (h - u.x * xs[i]) / u.y);
    if (swapped) q = {q.y, q.x};
    out[i] = q + c;
  }
  return 1;
}

// From the foot of the perpendicular from the centre, sqrt(r^2 - d^2) along the line
// both ways (Pythagoras).
int IntersectLineCircle(CDPoint s0, CDPoint s1, CDPoint c, double r, CDPoint out[2]) {
  CDPoint f;
  double d = DistPointLine(s0, s1, c, &f);
  if (std::fabs(d) < kNear) {
    CDPoint v = s0 - c;
    if (VectorLength(v) < kNear) {
      v = s1 - c;
      if (VectorLength(v) < kNear) return 0;
    }
    out[0] = c + v * (r / VectorLength(v));
    out[1] = c * 2.0 - out[0];
    return 2;
  }
  if (std::fabs(d - r) < kNear) {
    out[0] = out[1] = f;
    return 2;
  }
  if (d <= r) {
    double h = std::sqrt(r * r - d * d);
    out[0] = f + RotateVector(f - c, kPi / 2) * (h / d);
    out[1] = f * 2.0 - out[0];
    return 2;
  }
  return 0;
}

// By the radical line: its distance q from c1 is ((r1^2 - r2^2) / d + d) / 2, and the
// points lie sqrt(r1^2 - q^2) either side of it.
int IntersectCircles(CDPoint c1, double r1, CDPoint c2, double r2, CDPoint out[2]) {
  CDPoint v = c2 - c1;
  double d = VectorLength(v);
  double e1 = d - (r1 + r2), e2 = d - std::fabs(r1 - r2);
  if (std::fabs(e1) >= kNear && std::fabs(e2) >= kNear) {
    if (!(e1 <= 0 && e2 >= 0)) return 0;
    double q = ((r1 + r2) * (r1 - r2) / d + d) / 2;
    double h = std::sqrt((r1 + q) * (r1 - q));
    CDPoint m = c1 + v * (q / d), w = v * (h / d);
    out[0] = m + RotateVector(w, kPi / 2);
    out[1] = m + RotateVector(w, -kPi / 2);
    return 2;
  }
  if (std::fabs(e2) < kNear) r2 = -r2;
  double s = r1 + r2;
  if (std::fabs(s) < kNear) return 0;
  out[0] = (c2 * r1 + c1 * r2) * (1.0 / s);
  return 1;
}

// The bisector of the corner is the sum of the two legs made equally long; the point
// at distance from both legs lies distance / sin(half angle) along it.
int BisectorPoint(CDPoint a0, CDPoint a1, CDPoint b0, CDPoint b1, double distance, CDPoint* out) {
  double cosine = DotProduct(a0 - a1, b0 - b1) / (VectorLength(a0 - a1) * VectorLength(b0 - b1));
  // A zero-length segment makes cosine NaN; treat it like parallel segments.
  if (!(std::fabs(std::fabs(cosine) - 1) >= kNear)) return 0;
  CDPoint g;
  if (CountSharedEnds(a0, a1, b0, b1, &g) != 1) return 0;
  CDPoint s = OtherEnd(a0, a1, g) - g;
  CDPoint u = NormalizeVector(OtherEnd(b0, b1, g) - g) * VectorLength(s);
  CDPoint h = s + u;
  double hl = VectorLength(h);
  if (hl < kNear) return 0;
  double sine = std::fabs(CrossProduct(s, h)) / (VectorLength(s) * hl);
  *out = g + h * (distance / sine / hl);
  return 1;
}

int FilletCorner(CDPoint a0, CDPoint a1, CDPoint b0, CDPoint b1, double r, CDPoint* corner, CDPoint* centre,
                 CDPoint t[2]) {
  if (CountSharedEnds(a0, a1, b0, b1, corner) != 1) return 0;
  if (!BisectorPoint(a0, a1, b0, b1, r, centre)) return 0;
  if (!TangentPoints(*centre, r, *corner, t)) return 0;
  for (int i = 0; i < 2; ++i) {
    if (!PointOnSegment(a0, a1, t[i]) && !PointOnSegment(b0, b1, t[i])) return 0;
  }
  if (SweepAngle(*corner, t[0], t[1]) > kPi) SwapPoints(t[0], t[1]);
  return 1;
}

int ChamferCorner(CDPoint a0, CDPoint a1, CDPoint b0, CDPoint b1, double d, CDPoint* corner, CDPoint out[2]) {
  if (CountSharedEnds(a0, a1, b0, b1, corner) != 1) return 0;
  PointAlongToFoot(a0, a1, *corner, OtherEnd(a0, a1, *corner), d, &out[0]);
  PointAlongToFoot(b0, b1, *corner, OtherEnd(b0, b1, *corner), d, &out[1]);
  for (int i = 0; i < 2; ++i) {
    if (!PointOnSegment(a0, a1, out[i]) && !PointOnSegment(b0, b1, out[i])) return 0;
  }
  return 1;
}

// Real roots of x^2 + p x + q by the closed formula, appended to roots; a discriminant
// within 1e-6 of zero gives one double root.
void QuadraticRoots(double* roots, double p, double q, int* count) {
  if (std::fabs(p) < kNear) p = 0.0;
  if (std::fabs(q) < kNear) q = 0.0;
  const double disc = p * p - 4 * q, h = -p * 0.5;
  if (std::fabs(disc) < kNear) {
    roots[(*count)++] = h;
  } else if (disc > 0) {
    roots[(*count)++] = h + std::sqrt(disc) * 0.5;
    roots[(*count)++] = h - std::sqrt(disc) * 0.5;
  }
}

void BairstowStep(const double a[5], double b[5], double d[5], double* u, double* v, double* du, double* dv) {
  b[0] = a[0];
  d[0] = b[0];
  b[1] = a[1] - *u * b[0];
  d[1] = b[1] - *u * d[0];
  for (int i = 2; i <= 4; ++i) {
    b[i] = a[i] - *u * b[i - 1] - *v * b[i - 2];
    d[i] = b[i] - *u * d[i - 1] - *v * d[i - 2];
  }
  const double det = d[2] * d[2] - (d[3] - b[3]) * d[1];
  *du = 0.0;
  *dv = 0.0;
  if (std::fabs(det) >= kNear) {
    *du = (b[3] * d[2] - b[4] * d[1]) / det;
    *dv = (b[4] * d[2] - (d[3] - b[3]) * b[3]) / det;
  }
  *u += *du;
  *v += *dv;
}

// Bairstow's iteration: divide by the trial factor x^2 + u x + v (synthetic division twice)
// and correct (u, v) by Newton's method on the remainder until the correction is below
// 1e-6 (at most 100 steps); then both quadratic factors are solved in closed form.
int SolveQuartic(double p1, double p2, double p3, double p4, double roots[4]) {
  const double a[5] = {1.0, p1, p2, p3, p4};
  double u = 1.0, v = 1.0, du = 0.0, dv = 0.0;
  double b[5], d[5];
  bool converged = false;
  for (int step = 0; step < 100 && !converged; ++step) {
    BairstowStep(a, b, d, &u, &v, &du, &dv);
    converged = std::fabs(du) + std::fabs(dv) < kNear;
  }
  if (!converged) return 0;
  int n = 0;
  QuadraticRoots(roots, u, v, &n);
  QuadraticRoots(roots, b[1], b[2], &n);
  return n;
}

namespace {
// Newton steps on a root the quartic's Bairstow factors gave, kept only while they
// shrink the residual: the factors converge in the coefficients, not in the roots.
double PolishQuarticRoot(const double c[5], double x) {
  auto value = [&](double t) { return (((c[0] * t + c[1]) * t + c[2]) * t + c[3]) * t + c[4]; };
  for (int i = 0; i < 3; ++i) {
    const double f = value(x), df = ((4 * c[0] * x + 3 * c[1]) * x + 2 * c[2]) * x + c[3];
    if (df == 0.0) break;
    const double next = x - f / df;
    if (!(std::fabs(value(next)) < std::fabs(f))) break;
    x = next;
  }
  return x;
}
}  // namespace

double EllipseNormalFoot(EllipseGeometry e, CDPoint p, CDPoint q, CDPoint* out) {
  return EllipseNormalFoot(e, p, q, out, 0, NormalFootTolerances{});
}

// In the ellipse's own frame the foot (x, y) of a normal through P satisfies the normal
// condition and the ellipse equation; eliminating y gives a quartic in x (Bairstow, above),
// with closed forms when P lies on an axis. The candidate nearest (mode 1: farthest from)
// Q wins.
double EllipseNormalFoot(EllipseGeometry e, CDPoint p, CDPoint q, CDPoint* out, int mode,
                         const NormalFootTolerances& tol) {
  const double a = e.a, b = e.b;
  const bool far = mode == 1;
  if (std::fabs(a - b) < kNear) {
    double d = VectorLength(p - e.centre);
    if (d >= kZero) {
      *out = e.centre + (p - e.centre) * ((far ? -a : a) / d);
      return far ? d + a : std::fabs(d - a);
    }
    *out = e.start;
    return 0.0;
  }
  const double s = std::sin(e.rotation), c = std::cos(e.rotation);
  auto fromLocal = [&](CDPoint f) { return CDPoint(c * f.x - s * f.y + e.centre.x, s * f.x + c * f.y + e.centre.y); };
  const CDPoint w = p - e.centre, wq = q - e.centre;
  const double x0 = w.x * c + w.y * s, y0 = -w.x * s + w.y * c;
  const double qx = wq.x * c + wq.y * s, qy = -wq.x * s + wq.y * c;
  double residual = std::fabs(x0 * x0 / (a * a) + y0 * y0 / (b * b) - 1);
  if (tol.measured) {
    const double g = 2 * std::hypot(x0 / (a * a), y0 / (b * b));
    residual = g > 0 ? residual / g : residual;
  }
  if (residual < tol.onCurve) {
    *out = far ? e.centre * 2.0 - p : p;
    return 0.0;
  }
  const double K = b * b - a * a, k = K / (a * a);
  const double coef2 = (a * a * x0 * x0 + b * b * y0 * y0 - K * K) / (a * a);
  auto footY = [&](double x) { return b * b * x * y0 / (x * K + a * a * x0); };
  CDPoint cand[6];
  int n = 0;
  auto add = [&](CDPoint f) {
    if (std::isfinite(f.x) && std::isfinite(f.y)) cand[n++] = f;
  };
  if (std::fabs(x0) < tol.axis && std::fabs(y0) < tol.axis) {
    const CDPoint vertices[4] = {{a, 0.0}, {-a, 0.0}, {0.0, b}, {0.0, -b}};
    const CDPoint qp(qx, qy);
    int best = 0;
    for (int i = 1; i < 4; ++i) {
      if (PointDistance2(vertices[i], qp) < PointDistance2(vertices[best], qp)) best = i;
    }
    add(vertices[best]);
  } else if (std::fabs(y0) < tol.axis) {
    add(CDPoint(qx > 0 ? a : -a, 0.0));
    double xf = -x0 / k, S = 1 - xf * xf / (a * a);
    if (S > 0) add(CDPoint(xf, qy > 0 ? b * std::sqrt(S) : -b * std::sqrt(S)));
  } else if (std::fabs(x0) < tol.axis) {
    add(CDPoint(0.0, qy > 0 ? b : -b));
    if (coef2 < 0) {
      double x = std::sqrt(-coef2 / (k * k));
      if (!(qx > 0)) x = -x;
      add(CDPoint(x, std::fabs(x) >= tol.axis ? footY(x) : b));
    }
  } else {
    const double lead = k * k;
    double roots[4];
    int m = SolveQuartic(2 * x0 * k / lead, coef2 / lead, -2 * x0 * K / lead, -a * a * x0 * x0 / lead, roots);
    if (m == 1 && std::fabs(roots[0]) < kZero) {
      add(CDPoint(0.0, b));
      add(CDPoint(0.0, -b));
    } else {
      const double c[5] = {1.0, 2 * x0 * k / lead, coef2 / lead, -2 * x0 * K / lead, -a * a * x0 * x0 / lead};
      for (int i = 0; i < m; ++i) {
        const double x = PolishQuarticRoot(c, roots[i]);
        add(CDPoint(x, footY(x)));
      }
    }
  }
  if (n > 0) {
    const CDPoint qp(qx, qy), pp(x0, y0);
    int best = 0;
    for (int i = 1; i < n; ++i) {
      const double di = PointDistance2(cand[i], qp), db = PointDistance2(cand[best], qp);
      if (far ? di > db : di < db) best = i;
    }
    *out = fromLocal(cand[best]);
    return PointDistance(cand[best], pp);
  }
  double h = std::hypot(x0 / a, y0 / b);
  CDPoint f(x0, y0);
  if (h > kZero && !(std::fabs(x0) < tol.centreBox && std::fabs(y0) < tol.centreBox)) f = f * (1.0 / h);
  *out = fromLocal(f);
  if (far) *out = e.centre * 2.0 - *out;
  return tol.measured ? PointDistance(p, *out) : 0.0;
}

double PointDistance(CDPoint a, CDPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }
double PointDistance2(CDPoint a, CDPoint b) { return Sq(b.x - a.x) + Sq(b.y - a.y); }

// The squared cross product over the squared length gives the distance to the line.
int PointSegmentDist2(CDPoint p, CDPoint a, CDPoint b, double* out) {
  CDPoint w = b - a;
  double l2 = w.x * w.x + w.y * w.y;
  if (l2 <= kZero) return 0;
  if (DotProduct(p - a, b - p) > 0) {
    double k = w.x * (p.y - a.y) - w.y * (p.x - a.x);
    *out = k * k / l2;
  } else {
    double da = PointDistance2(p, a), db = PointDistance2(b, p);
    *out = da < db ? da : db;
  }
  return 1;
}

// The line is turned into the ellipse's own frame and put into x^2/a^2 + y^2/b^2 = 1: a
// quadratic solved in closed form, with separate forms for horizontal and vertical lines.
int IntersectLineEllipse(CDPoint p0, CDPoint u, CDPoint centre, double a, double b, double t, CDPoint out[2]) {
  CDPoint w = p0 - centre;
  double x0 = w.x, y0 = w.y, dx = u.x, dy = u.y, c = 1.0, s = 0.0;
  if (t != 0.0) {
    c = std::cos(t);
    s = std::sin(t);
    x0 = c * w.x + s * w.y;
    y0 = -s * w.x + c * w.y;
    dx = c * u.x + s * u.y;
    dy = -s * u.x + c * u.y;
  }
  double f = dx * y0 - dy * x0;
  double m = a * a * dy * dy + b * b * dx * dx;
  double disc = m - f * f;
  if (disc < 0) {
    if (disc <= -kNear) return 0;
    disc = 0.0;
  }
  CDPoint pts[2];
  int n = 0;
  if (dy > -kNear && dy < kNear) {
    double h = b * b - y0 * y0;
    if (h < -kNear) return 0;
    if (h < kNear) {
      pts[n++] = CDPoint(0.0, y0);
    } else {
      double g = (a / b) * std::sqrt(h);
      pts[n++] = CDPoint(g, y0);
      pts[n++] = CDPoint(-g, y0);
    }
  } else if (dx > -kNear && dx < kNear) {
    double h = a * a - x0 * x0;
    if (h < -kNear) return 0;
    if (h < kNear) {
      pts[n++] = CDPoint(x0, 0.0);
    } else {
      double g = (b / a) * std::sqrt(h);
      pts[n++] = CDPoint(x0, g);
      pts[n++] = CDPoint(x0, -g);
    }
  } else {
    double X0 = -a * a * dy * f / m, D = a * b * dx * std::sqrt(disc) / m;
    if (D > -kNear && D < kNear) {
      pts[n++] = CDPoint(X0, (dy * X0 + f) / dx);
    } else {
      pts[n++] = CDPoint(X0 - D, (dy * (X0 - D) + f) / dx);
      pts[n++] = CDPoint(X0 + D, (dy * (X0 + D) + f) / dx);
    }
  }
  for (int i = 0; i < n; ++i) {
    CDPoint q = pts[i];
    if (t != 0.0) q = CDPoint(c * q.x - s * q.y, s * q.x + c * q.y);
    out[i] = q + centre;
  }
  return n;
}

int IntersectSegmentEllipse(CDPoint out[2], CDPoint p0, CDPoint p1, CDPoint centre, double a, double b, double rotation,
                            bool keepOnSegment) {
  CDPoint u = p1 - p0;
  double len = std::hypot(u.x, u.y);
  if (len < 1e-20) return 0;
  u = u * (1.0 / len);
  CDPoint found[2];
  int n = IntersectLineEllipse(p0, u, centre, a, b, rotation, found);
  int written = 0;
  for (int i = 0; i < n; ++i) {
    if (!keepOnSegment || PointOnSegment(p0, p1, found[i])) out[written++] = found[i];
  }
  return written;
}

// Cuts the segment at the top, bottom, right and left border in turn where it crosses
// them (line intersection), and rejects it as soon as it lies wholly beyond one.
int ClipSegmentToRect(const DeviceRect& r, CDPoint* a, CDPoint* b) {
  CDPoint P = *a, Q = *b, X;
  const double left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  double lo = P.y < Q.y ? P.y : Q.y, hi = P.y < Q.y ? Q.y : P.y;
  if (lo < top && top < hi) {
    if (IntersectLines(CDPoint(left, top), CDPoint(right, top), P, Q, &X)) {
      (P.y < Q.y ? P : Q) = X;
      lo = X.y;
    }
  } else if (top >= hi) {
    return 0;
  }
  if (lo < bottom && bottom < hi) {
    if (IntersectLines(CDPoint(right, bottom), CDPoint(left, bottom), P, Q, &X)) {
      (P.y < Q.y ? Q : P) = X;
      hi = X.y;
    }
  } else if (bottom <= lo) {
    return 0;
  }
  double xl = P.x < Q.x ? P.x : Q.x, xh = P.x < Q.x ? Q.x : P.x;
  if (xl < right && right < xh) {
    if (IntersectLines(CDPoint(right, top), CDPoint(right, bottom), P, Q, &X)) {
      (P.x < Q.x ? Q : P) = X;
      xh = X.x;
    }
  } else if (right <= xl) {
    return 0;
  }
  if (xl < left && left < xh) {
    if (IntersectLines(CDPoint(left, bottom), CDPoint(left, top), P, Q, &X)) {
      (P.x < Q.x ? P : Q) = X;
      xl = X.x;
    }
  } else if (left >= xh) {
    return 0;
  }
  *a = P;
  *b = Q;
  return 17;
}

int CDSegment::Intersect(CDPoint q0, CDPoint q1, CDPoint* out) const { return IntersectSegments(p0, p1, q0, q1, out); }

void CDSegment::GetBox(CBBox* out) const {
  if (p1.x < p0.x) {
    out->minx = p1.x;
    out->maxx = p0.x;
  } else {
    out->minx = p0.x;
    out->maxx = p1.x;
  }
  if (p1.y < p0.y) {
    out->miny = p1.y;
    out->maxy = p0.y;
  } else {
    out->miny = p0.y;
    out->maxy = p1.y;
  }
}

}  // namespace quillarc
