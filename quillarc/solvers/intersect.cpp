// Lines, circles and arcs with each other and with ellipses, and the dispatch over
// figure types.
#include "solvers/intersect.h"

#include <cmath>
#include <numbers>

#include "solvers/construct.h"
#include "solvers/ellipse.h"
#include "solvers/vectors.h"

namespace quillarc {

namespace {
// Finds the points where two figures meet, on the infinite lines and whole curves or, with bounded
// set, only within the figures' ends. IntersectFigures reads both figures as curve data, and
// IntersectCurves turns each into a working shape, puts the pair in a fixed order and hands it to
// one pair routine. The pair routines shown here solve for the unbounded curves first and then
// drop points by a segment test or a sweep test. Ellipse equations are solved in the ellipse's
// local frame, centred and with its axes along x and y, and the points are turned back afterwards.
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kNear = 1e-6;

// The arc's start and end so that it runs with increasing angle from the first.
void RunningEnds(const CurveData& arc, CDPoint* from, CDPoint* to) {
  *from = arc.direction == 1 ? arc.start : arc.end;
  *to = arc.direction == 1 ? arc.end : arc.start;
}

// The vectors from p to the two ends oppose each other when p lies between them: for ends (0, 0)
// and (10, 0), p = (4, 0) gives -24 and passes, p = (11, 0) gives 11 and fails. p must already lie
// on the line, since the test accepts the whole disc over the segment.
bool OnSegment(CDPoint e0, CDPoint e1, CDPoint p) { return VecDot(e0 - p, e1 - p) <= kNear; }

// Tests p by its sweep about the centre and not by its distance from it, so p must already be a
// solved point of the curve.
bool OnRunningArc(const CurveData& arc, CDPoint p) {
  CDPoint s, e;
  RunningEnds(arc, &s, &e);
  return PointOnArc(p, arc.centre, s, e) != 0;
}

// Keeps the points of mask (bit 1 first, bit 2 second) that pass test; moves a single
// survivor to the front. Returns the new mask.
template <typename Test>
int FilterMask(int mask, const CDPoint pts[2], Test test) {
  // k is both the 1-based position and the mask bit, which works for two points only. The array
  // itself is not reordered; TakeMask later picks the survivor by the mask's value.
  for (int k = 1; k <= 2; ++k) {
    if ((mask & k) && !test(pts[k - 1])) mask -= k;
  }
  return mask;
}

// Writes the points of a non-zero mask to out; returns their count.
int TakeMask(int mask, const CDPoint pts[2], CDPoint out[2]) {
  if (mask == 3) {
    out[0] = pts[0];
    out[1] = pts[1];
    return 2;
  }
  // Mask 1 selects pts[0] and mask 2 selects pts[1]. A zero mask would index before the array, so
  // callers return before they get here.
  out[0] = pts[mask - 1];
  return 1;
}

void Append(int* count, CDPoint out[4], CDPoint p) {
  if (*count < 4) out[(*count)++] = p;
}

double EllipseHalfWidth(double t, double p, double q) {
  const double w = 1 - t * t / (q * q);
  // At a vertex w is tiny or, by rounding, negative. The cut keeps the root real and puts the
  // point on the axis: q = 10 and t = 9.9998 give w of about 4e-5, hence width 0.
  return w < 1e-4 ? 0.0 : p * std::sqrt(w);
}

void AxisPointPair(int d, double t, double p, double q, int* count, CDPoint out[4]) {
  if (std::fabs(t) - q >= kNear) return;
  const double w = EllipseHalfWidth(t, p, q);
  if (d == 1) {
    Append(count, out, {w, t});
    Append(count, out, {-w, t});
  } else {
    Append(count, out, {t, w});
    Append(count, out, {t, -w});
  }
}

// Circle with its centre on an axis of the ellipse at offset t0 along it (d = 1: the
// y axis, the sought coordinate is y; d = 2: the x axis); the ellipse has half-length
// q along that axis and p across it.
void SolveAxisCircleEllipse(double p, double q, double t0, int d, double r, int* count, CDPoint out[4]) {
  // Eliminating the cross coordinate from both equations leaves g*t^2 - 2*t0*t + e = 0. For p = 2,
  // q = 1, t0 = 1, r = 2: g = -3, e = 1, l = m = -1/3, disc = 4/9, so t is 1/3 or -1; at t = -1
  // the circle meets the vertex, at distance 2 from its centre.
  const double g = 1 - p * p / (q * q), e = p * p + t0 * t0 - r * r;
  // With p equal to q the square term vanishes and one linear root remains. The division needs t0
  // away from 0, which holds because SolveCircleEllipse takes the concentric case first.
  if (std::fabs(g) < 1e-10) {
    AxisPointPair(d, e / (2 * t0), p, q, count, out);
    return;
  }
  const double l = t0 / g, m = e / g, disc = l * l - m;
  if (disc > kNear) {
    AxisPointPair(d, l + std::sqrt(disc), p, q, count, out);
    AxisPointPair(d, l - std::sqrt(disc), p, q, count, out);
  } else if (std::fabs(disc) <= kNear) {
    AxisPointPair(d, l, p, q, count, out);
  }
}

double QuarticPointY(double x, double p, double q, double r, double s) { return (x * (-x * r) - x * p - s) / q; }

void CircleEllipseQuadraticRoots(double p, double q, double a, double b, double P, double Q, double R, double S,
                                 int* count, CDPoint out[4]) {
  double roots[2];
  int n = 0;
  QuadraticRoots(roots, p, q, &n);
  for (int i = 0; i < n; ++i) {
    if (!(std::fabs(Q) > kNear)) continue;
    const double x = roots[i], y = QuarticPointY(x, P, Q, R, S);
    // Putting the point back into the ellipse equation drops roots that the iteration left too
    // inaccurate, and a NaN fails the comparison as well.
    if (std::fabs(x * x / (a * a) + y * y / (b * b) - 1) < kNear) Append(count, out, {x, y});
  }
}
}  // namespace

int PointOnArc(CDPoint p, CDPoint c, CDPoint s, CDPoint e) {
  const double sweep = ArcSweepAngle(c, s, e);
  double sp = ArcSweepAngle(c, s, p);
  // A point at the start can measure almost a whole turn instead of 0 through rounding; without
  // this it would exceed the sweep and be lost. The tolerance is an angle, so its length on the
  // curve grows with the radius.
  if (std::fabs(sp - kTwoPi) <= kNear) sp = 0.0;
  return sweep - sp >= -kNear ? 1 : 0;
}

// An ellipse axis turned by pi is the same axis, so the angle is reduced to [-pi/2, pi/2]: 3pi/4
// becomes -pi/4. A non-finite angle stays as it is.
void NormalizeAxisAngle(double* theta) {
  if (std::isfinite(*theta)) *theta = std::remainder(*theta, std::numbers::pi);
}

int IntersectLineLine(const CurveData& a, const CurveData& b, CDPoint* x, bool bounded) {
  if (IsSamePoint(a.p0, a.p1) || IsSamePoint(b.p0, b.p1)) return 0;
  CDPoint p;
  if (!SolveLineLine(a.p0, a.p1, b.p0, b.p1, &p)) return 0;
  if (bounded && (!OnSegment(a.p0, a.p1, p) || !OnSegment(b.p0, b.p1, p))) return 0;
  *x = p;
  return 1;
}

int IntersectLineArc(const CurveData& line, const CurveData& arc, int* count, CDPoint out[2], bool bounded) {
  *count = 0;
  const CDPoint l0 = line.p0, l1 = line.p1;
  if (IsSamePoint(l0, l1)) return 0;
  CDPoint s, e;
  RunningEnds(arc, &s, &e);
  CDPoint pts[2];
  const int n = SolveLineCircle(arc.centre, arc.radius, l0, l1, pts);
  if (n == 0) return 0;
  for (CDPoint& p : pts) {
    // On a horizontal or vertical line the solved point takes the line's own coordinate, so
    // rounding in the circle solution cannot move it off the line.
    if (std::fabs(l1.y - l0.y) < kNear) p.y = l0.y;
    if (std::fabs(l1.x - l0.x) < kNear) p.x = l0.x;
  }
  // End points are accepted by coincidence before the segment test, so a hit at an end does not
  // depend on the tolerance of the dot product. The arc's ends get the same treatment below.
  int mask = FilterMask(
      3, pts, [&](CDPoint p) { return IsSamePoint(p, l0) || IsSamePoint(p, l1) || !bounded || OnSegment(l0, l1, p); });
  if (mask == 0) return 0;
  mask = FilterMask(mask, pts, [&](CDPoint p) {
    return IsSamePoint(p, s) || IsSamePoint(p, e) || !bounded || PointOnArc(p, arc.centre, s, e);
  });
  if (mask == 0) return 0;
  *count = TakeMask(mask, pts, out);
  return 1;
}

int IntersectArcArc(const CurveData& arc1, const CurveData& arc2, int* count, CDPoint out[2], bool bounded) {
  *count = 0;
  CDPoint s1, e1, s2, e2;
  RunningEnds(arc1, &s1, &e1);
  RunningEnds(arc2, &s2, &e2);
  CDPoint pts[2];
  const int n = SolveCircleCircle(arc1.centre, arc1.radius, arc2.centre, arc2.radius, pts);
  auto onBoth = [&](CDPoint p) {
    return !bounded || (PointOnArc(p, arc1.centre, s1, e1) && PointOnArc(p, arc2.centre, s2, e2));
  };
  if (n == 1) {
    if (!onBoth(pts[0])) return 0;
    out[0] = pts[0];
    *count = 1;
    return 1;
  }
  if (n == 2) {
    const int mask = FilterMask(3, pts, onBoth);
    if (mask == 0) return 0;
    *count = TakeMask(mask, pts, out);
    return 1;
  }
  // One circle: the arcs meet only where one ends and the other begins; a full circle
  // overlaps the other curve and has no end.
  if (!(Distance(arc1.centre, arc2.centre) < kNear && std::fabs(arc1.radius - arc2.radius) < kNear)) return 0;
  if (PointsCoincide(s1, e1, kNear) || PointsCoincide(s2, e2, kNear)) return 0;
  // On a shared circle the arcs can meet end to start at one or both joints: two complementary
  // half circles meet at both and give two points. This branch does not look at bounded.
  const bool l1 = Distance(s1, e2) < kNear, l2 = Distance(e1, s2) < kNear;
  if (l1 && l2) {
    out[0] = s1;
    out[1] = e1;
    *count = 2;
  } else if (l2) {
    out[0] = e1;
    *count = 1;
  } else if (l1) {
    out[0] = s1;
    *count = 1;
  } else {
    return 0;
  }
  return 1;
}

int SolveLineEllipse(CDPoint L0, CDPoint L1, CDPoint c, double a, double b, double theta, CDPoint out[2]) {
  if (IsSamePoint(L0, L1)) return 0;
  CDPoint foot;
  const double d = PointLineDistance(L0, L1, c, &foot);
  const double s = std::sin(theta), co = std::cos(theta);
  const CDPoint l0 = ToLocalFrame(L0, c, s, co), l1 = ToLocalFrame(L1, c, s, co);
  const CDPoint D = l1 - l0;
  // The line in local coordinates is A*x + B*y + K = 0. The sign of w below then decides: positive
  // for two points, near 0 for a tangent, negative for a miss.
  const double A = D.y, B = -D.x, K = l1.x * l0.y - l1.y * l0.x;
  CDPoint pts[2];
  int n = 0;
  const double w = a * a * A * A + b * b * B * B - K * K, nn = a * a * A * A + b * b * B * B;
  // A tangent parallel to an axis is recognised by its distance from the centre and gets the exact
  // vertex, ahead of the general test on w.
  if (std::fabs(A) <= kNear && std::fabs(d - b) < kNear) {
    pts[n++] = CDPoint(0.0, l0.y > 0 ? b : -b);
  } else if (std::fabs(B) <= kNear && std::fabs(d - a) < kNear) {
    pts[n++] = CDPoint(l0.x > 0 ? a : -a, 0.0);
  } else if (std::fabs(w) <= 1e-5) {
    pts[n++] = CDPoint(-a * a * A * K / nn, -b * b * B * K / nn);
  } else if (w < -1e-5) {
    return 0;
  } else if (std::fabs(A) < kNear) {
    const double y = l1.y;
    if (std::fabs(b - y) < kNear) {
      pts[n++] = CDPoint(0.0, y);
    } else {
      const double x = (a / b) * std::sqrt((b + y) * (b - y));
      pts[n++] = CDPoint(x, y);
      pts[n++] = CDPoint(-x, y);
    }
  } else if (std::fabs(B) >= kNear) {
    // The roots come from putting y = -(A*x + K) / B into the ellipse equation, so B must not be
    // near 0; lines parallel to the y axis take the last branch.
    const double r = std::sqrt(w) * a * b * B;
    const double x1 = (-a * a * A * K - r) / nn, x2 = (-a * a * A * K + r) / nn;
    pts[n++] = CDPoint(x1, -(A * x1 + K) / B);
    pts[n++] = CDPoint(x2, -(A * x2 + K) / B);
  } else {
    const double x = l1.x;
    if (std::fabs(a - x) < kNear) {
      pts[n++] = CDPoint(x, 0.0);
    } else {
      const double y = (b / a) * std::sqrt((a + x) * (a - x));
      pts[n++] = CDPoint(x, y);
      pts[n++] = CDPoint(x, -y);
    }
  }
  for (int i = 0; i < n; ++i) out[i] = FromLocalFrame(pts[i], c, s, co);
  return n;
}

int PointsOnFigureMask(const CurveData& f, const CDPoint* points, int n) {
  int mask = 0;
  for (int k = 1; k <= n; ++k) {
    bool on = false;
    switch (f.type) {
      case kFigLine: on = OnSegment(f.p0, f.p1, points[k - 1]); break;
      case kFigArc:
      case kFigEArc: on = OnRunningArc(f, points[k - 1]); break;
      case kFigCircle:
      case kFigOval: on = true; break;
      default: return 0;
    }
    // Adding k sets the point's bit only for k = 1 and 2, so n must not exceed 2. Whole circles
    // and ovals accept any point, as the caller has solved for it already.
    if (on) mask += k;
  }
  return mask;
}

int IntersectLineEArc(const CurveData& line, const CurveData& earc, int* count, CDPoint out[2], bool bounded) {
  *count = 0;
  CDPoint pts[2];
  const int n = SolveLineEllipse(line.p0, line.p1, earc.centre, earc.a, earc.b, earc.rotation, pts);
  if (n == 0) return 0;
  if (n == 1) {
    if (bounded && (!PointsOnFigureMask(line, pts, 1) || !PointsOnFigureMask(earc, pts, 1))) return 0;
    out[0] = pts[0];
    *count = 1;
    return 1;
  }
  int mask = bounded ? PointsOnFigureMask(line, pts, 2) : 3;
  if (mask == 0) return 0;
  if (bounded) mask = FilterMask(mask, pts, [&](CDPoint p) { return OnRunningArc(earc, p); });
  if (mask == 0) return 0;
  *count = TakeMask(mask, pts, out);
  return 1;
}

void KeepPointsOnArc(const CurveData& arc, int* count, CDPoint* points) {
  CDPoint from, to;
  RunningEnds(arc, &from, &to);
  const double sweep = ArcSweepAngle(arc.centre, from, to);
  int kept = 0;
  for (int i = 0; i < *count; ++i) {
    double sp = ArcSweepAngle(arc.centre, from, points[i]);
    // Only an exact whole turn counts as the start, and the comparison below has no tolerance,
    // unlike in PointOnArc. Survivors are packed to the front of the same array.
    if (sp == kTwoPi) sp = 0.0;
    if (sp <= sweep) points[kept++] = points[i];
  }
  *count = kept;
}

void SolveCircleEllipse(const CurveData& arc, const CurveData& earc, int* count, CDPoint out[4]) {
  const double a = earc.a, b = earc.b, r = arc.radius;
  // A circular "ellipse" has no quartic (its leading coefficient vanishes).
  if (std::fabs(a - b) < 1e-10) {
    CDPoint pts[2];
    const int n = SolveCircleCircle(arc.centre, r, earc.centre, a, pts);
    for (int i = 0; i < n; ++i) Append(count, out, pts[i]);
    return;
  }
  const double s = std::sin(earc.rotation), c = std::cos(earc.rotation);
  const CDPoint m = ToLocalFrame(arc.centre, earc.centre, s, c);
  const double u = m.x, v = m.y;
  // Points already in out belong to the caller; only those appended from here on are in local
  // coordinates and get turned back at the end.
  const int first = *count;
  if (std::fabs(u) < kNear && std::fabs(v) < kNear) {
    if (std::fabs(r - a) < kNear) {
      Append(count, out, {a, 0.0});
      Append(count, out, {-a, 0.0});
    } else if (std::fabs(r - b) < kNear) {
      Append(count, out, {0.0, b});
      Append(count, out, {0.0, -b});
    } else if ((b < r && r < a) || (a < r && r < b)) {
      // Solves x^2 + y^2 = r^2 together with the ellipse: a = 5, b = 3, r = 4 give x = 3.307 and y
      // = 2.25. The other three points follow by symmetry.
      const double x = a * std::sqrt((r * r - b * b) / (a * a - b * b));
      const double y = b * std::sqrt((a * a - r * r) / (a * a - b * b));
      Append(count, out, {x, y});
      Append(count, out, {x, -y});
      Append(count, out, {-x, y});
      Append(count, out, {-x, -y});
    }
  } else if (std::fabs(u) < kNear) {
    SolveAxisCircleEllipse(a, b, v, 1, r, count, out);
  } else if (std::fabs(v) < kNear) {
    SolveAxisCircleEllipse(b, a, u, 2, r, count, out);
  } else {
    const double k = b * b / (a * a);
    const double P = -2 * u, Q = -2 * v, R = 1 - k, S = b * b + u * u + v * v - r * r;
    // Subtracting the ellipse from the circle gives R*x^2 + P*x + Q*y + S = 0. Isolating Q*y,
    // squaring it and replacing y^2 by b^2 - k*x^2 yields this quartic in x, divided by R^2.
    // QuarticPointY takes y from the unsquared relation, which fixes its sign.
    const double coef[5] = {1.0, 2 * P / R, 2 * S / R + P * P / (R * R) + k * Q * Q / (R * R), 2 * P * S / (R * R),
                            (S * S - b * b * Q * Q) / (R * R)};
    double bq[5], dq[5], uu = 1.0, vv = 1.0, du = 0.0, dv = 0.0;
    bool converged = false;
    for (int step = 0; step < 101 && !converged; ++step) {
      BairstowStep(coef, bq, dq, &uu, &vv, &du, &dv);
      converged = std::fabs(du) + std::fabs(dv) < kNear;
    }
    // The iteration splits the quartic into two quadratics, one in uu and vv and the other left in
    // bq. Without convergence no point is added.
    if (converged) {
      CircleEllipseQuadraticRoots(uu, vv, a, b, P, Q, R, S, count, out);
      CircleEllipseQuadraticRoots(bq[1], bq[2], a, b, P, Q, R, S, count, out);
    }
  }
  for (int i = first; i < *count; ++i) out[i] = FromLocalFrame(out[i], earc.centre, s, c);
}

int IntersectArcEArc(const CurveData& arc, const CurveData& earcIn, int* count, CDPoint out[4], bool bounded) {
  CurveData earc = earcIn;
  NormalizeAxisAngle(&earc.rotation);
  *count = 0;
  SolveCircleEllipse(arc, earc, count, out);
  if (bounded && *count) {
    KeepPointsOnEArc(earc, count, out);
    if (*count) KeepPointsOnArc(arc, count, out);
  }
  return *count != 0 ? 1 : 0;
}

namespace {
// The working shape of a dispatch operand: 1 line, 2 arc, 8 elliptic arc, 0 none.
int WorkingKind(const CurveData& c, CurveData* work) {
  switch (c.type) {
    case kFigLine:
    // A guide line is rebuilt through MakeLine because PointsOnFigureMask has no case for the
    // guide type and would reject each point on it.
    case kFigGuide: *work = MakeLine(c.p0, c.p1); return 1;
    case kFigArc:
    case kFigCircle: *work = AsArc(c); return 2;
    case kFigOval:
    case kFigEArc:
      *work = AsArc(c);
      work->a = std::fabs(work->a);
      work->b = std::fabs(work->b);
      return work->a < 1e-6 || work->b < 1e-6 ? 0 : 8;
    default: return 0;
  }
}
}  // namespace

int IntersectCurves(const CurveData& a, const CurveData& b, int* count, IntersectionPoints& out, bool bounded) {
  *count = 0;
  if (!IsFinite(a) || !IsFinite(b)) return 0;
  CurveData wa, wb;
  const int ka = WorkingKind(a, &wa), kb = WorkingKind(b, &wb);
  if (ka == 0 || kb == 0) return 0;
  // The line first, then the arc, then the elliptic arc.
  const bool swap = ka > kb;
  const CurveData& f = swap ? wb : wa;
  const CurveData& s = swap ? wa : wb;
  int n = 0, ok = 0;
  CDPoint* pts = out.data();
  // The kinds 1, 2 and 8 form a two-digit key, smaller first, so a line with an elliptic arc is 18
  // in either call order.
  switch (std::min(ka, kb) * 10 + std::max(ka, kb)) {
    case 11:
      ok = IntersectLineLine(f, s, pts, bounded);
      n = ok;
      break;
    case 12: ok = IntersectLineArc(f, s, &n, pts, bounded); break;
    case 18: ok = IntersectLineEArc(f, s, &n, pts, bounded); break;
    case 22: ok = IntersectArcArc(wa, wb, &n, pts, bounded); break;
    case 28: ok = IntersectArcEArc(f, s, &n, pts, bounded); break;
    case 88: ok = IntersectEArcEArc(wa, wb, &n, pts, bounded); break;
  }
  if (!ok || n == 0) return 0;
  for (int i = 0; i < n; ++i) {
    // One non-finite point rejects the whole result: count stays 0 although out may have been
    // written.
    if (!IsFinite(out[i])) return 0;
  }
  *count = n;
  return 1;
}

int IntersectFigures(const CFigure& a, const CFigure& b, int* count, IntersectionPoints& out, bool bounded) {
  return IntersectCurves(ReadCurve(a), ReadCurve(b), count, out, bounded);
}

int IntersectFiguresCount(const CFigure& a, const CFigure& b, IntersectionPoints& out, bool bounded) {
  int count = 0;
  return IntersectFigures(a, b, &count, out, bounded) ? count : 0;
}

}  // namespace quillarc
