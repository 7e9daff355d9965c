// Two ellipses: chains of circular arcs intersected arc by arc and refined onto both
// ellipses, else the algebraic solution through a quartic.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "solvers/arcchain.h"
#include "solvers/construct.h"
#include "solvers/ellipse.h"
#include "solvers/intersect.h"
#include "solvers/vectors.h"

namespace quillarc {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kNear = 1e-6;
constexpr int kMaxCandidates = 100;
constexpr int kRefineSteps = 50;
constexpr int kBairstowSteps = 200;

// Two ellipses meet in at most four points unless they coincide, so further points are silently
// dropped.
void Append(int* count, CDPoint out[4], CDPoint p) {
  if (*count < 4) out[(*count)++] = p;
}

// cos(pi/2) comes out near 6e-17. Snapping it to 0 makes the mixed term Q vanish exactly when the
// axes are parallel or at right angles.
double SnapUnit(double v) {
  for (double t : {0.0, 1.0, -1.0}) {
    if (std::fabs(v - t) < 1e-10) return t;
  }
  return v;
}

// The second ellipse in the first one's frame, t x^2 + Q x y + g y^2 + S x + R y + h = 0,
// reduced with y^2 from the first ellipse to P0 x^2 + S x + P1 = -y (Q x + R).
struct EllipsePairTerms {
  double p0 = 0, p1 = 0, q = 0, r = 0, s = 0;
  // Polynomial in x, highest power first and scaled so that c[0] is 1. Degree 0 means there is
  // nothing to solve.
  double c[5] = {};
  int degree = 0;
};

// u, v and dtheta place the second ellipse in the first one's frame. Squaring the reduced equation
// and putting 1/w2 - w x^2 for y^2 removes y and leaves a quartic in x, whose five coefficients
// are in raw.
EllipsePairTerms EllipseEllipseQuartic(double a1, double b1, double a2, double b2, double u, double v, double dtheta) {
  EllipsePairTerms t;
  const double c = SnapUnit(std::cos(dtheta)), s = SnapUnit(std::sin(dtheta));
  const double l = c * u + s * v, k = s * u - c * v;
  const double ia = 1 / (a2 * a2), ib = 1 / (b2 * b2);
  const double tt = c * c * ia + s * s * ib, g = s * s * ia + c * c * ib;
  t.q = 2 * c * s * (ia - ib);
  t.s = -2 * (c * l * ia + s * k * ib);
  t.r = 2 * (-s * l * ia + c * k * ib);
  const double h = l * l * ia + k * k * ib - 1;
  const double w1 = 1 / (a1 * a1), w2 = 1 / (b1 * b1), w = w1 / w2;
  t.p0 = tt - w * g;
  t.p1 = g / w2 + h;
  const double raw[5] = {t.p0 * t.p0 + w * t.q * t.q, 2 * (t.s * t.p0 + w * t.r * t.q),
                         t.s * t.s + w * t.r * t.r - t.q * t.q / w2 + 2 * t.p0 * t.p1,
                         2 * (t.s * t.p1 - t.r * t.q / w2), t.p1 * t.p1 - t.r * t.r / w2};
  // Leading coefficients that are practically zero lower the degree. If raw[2] is the first usable
  // one, lead is 2, the degree is 2 and c holds raw[2] to raw[4] divided by raw[2].
  int lead = 0;
  while (lead < 5 && !(std::fabs(raw[lead]) > 1e-12)) ++lead;
  if (lead == 5) return t;
  for (int i = lead; i < 5; ++i) t.c[i - lead] = raw[i];
  t.degree = 4 - lead;
  const double c0 = t.c[0];
  for (int i = 1; i <= t.degree; ++i) {
    t.c[i] /= c0;
    if (std::fabs(t.c[i]) < 1e-10) t.c[i] = 0.0;
  }
  t.c[0] = 1.0;
  return t;
}

// The reduced equation is linear in y, so each x has one y. The divisor must not be zero; callers
// test it first.
double PairPointY(const EllipsePairTerms& t, double x) { return -(t.p0 * x * x + t.s * x + t.p1) / (t.q * x + t.r); }

// Solves x^2 + p x + q = 0 and adds a point for each root. Putting the point back into the first
// ellipse rejects roots of a factor that was not accurate enough.
void EllipseEllipseQuadraticRoots(double p, double q, double a1, double b1, const EllipsePairTerms& t, int* count,
                                  CDPoint out[4]) {
  double roots[2];
  int n = 0;
  QuadraticRoots(roots, p, q, &n);
  for (int i = 0; i < n; ++i) {
    const double x = roots[i];
    if (!(std::fabs(t.q * x + t.r) > kNear)) continue;
    const double y = PairPointY(t, x);
    if (std::fabs(x * x / (a1 * a1) + y * y / (b1 * b1) - 1) < kNear) Append(count, out, {x, y});
  }
}
}  // namespace

// Treats both pairs as infinite lines, not segments. Returns 0 and leaves x alone if the lines are
// nearly parallel or a pair's points coincide, since det is then close to 0.
int IntersectLinesByPoints(CDPoint* x, CDPoint a1, CDPoint a2, CDPoint b1, CDPoint b2) {
  double dy1 = a2.y - a1.y, dx1 = a1.x - a2.x, k1 = VecCross(a2, a1);
  double dy2 = b2.y - b1.y, dx2 = b1.x - b2.x, k2 = VecCross(b2, b1);
  const double det = dy1 * dx2 - dx1 * dy2;
  if (!(std::fabs(det) >= 1e-10)) return 0;
  for (double* v : {&dy1, &dx1, &dy2, &dx2, &k1, &k2}) {
    if (std::fabs(*v) < 1e-10) *v = 0.0;
  }
  double px, py;
  if (!SolveLinePair(dy1, dx1, k1, dy2, dx2, k2, &px, &py)) return 0;
  *x = CDPoint(px, py);
  return 1;
}

// The circle of radius r about m touches the figure if the foot of the normal from m lies at
// distance r. On success p moves to that foot; otherwise it stays as it was.
int CircleTouchingFoot(const CurveData& figure, CDPoint m, double r, CDPoint* p) {
  CDPoint f = *p;
  double d = 0.0;
  NearFoot(figure, m, *p, &f, &d);
  if (!(std::fabs(r - d) < kNear)) return 0;
  *p = f;
  return 1;
}

// Pulls a rough point onto both ellipses. Contacts at a circle or at an axis end are tried first,
// because nearly parallel tangents there give the iteration little to work with. After that, each
// step replaces the point by the crossing of the tangents at its feet on the two ellipses. p
// changes only on success.
int RefineEllipseIntersection(const CurveData& e1, const CurveData& e2, CDPoint* p) {
  const CurveData* e[2] = {&e1, &e2};
  bool special = true;
  for (int k = 0; k < 2 && special; ++k) {
    const CurveData& self = *e[k];
    const CurveData& other = *e[1 - k];
    CurveGeometry g;
    GetCurveGeometry(self, &g);
    if (std::fabs(g.a - g.b) < 1e-10 && CircleTouchingFoot(other, g.centre, g.a, p)) return 1;
    const double s = std::sin(g.rotation), c = std::cos(g.rotation);
    const CDPoint ends[4] = {{g.a, 0.0}, {0.0, g.b}, {-g.a, 0.0}, {0.0, -g.b}};
    for (CDPoint end : ends) {
      const CDPoint v = FromLocalFrame(end, g.centre, s, c);
      CDPoint f = v, far = v;
      double d = 0.0;
      NearFoot(other, v, v, &f, &d);
      if (!PointsCoincide(f, v, kNear)) continue;
      FarFoot(other, v, v, &far, &d);
      // The axis end already lies on the other ellipse. If that ellipse's far side points away
      // from this one's centre, as in contact from outside, the axis end is the answer.
      if (VecDot(far - v, g.centre - v) <= kNear) {
        *p = v;
        return 1;
      }
      // An axis end on the other ellipse without such a contact is an ordinary crossing, so the
      // remaining special tests are skipped.
      special = false;
      break;
    }
  }
  CDPoint pt = *p;
  CDPoint f[2];
  double dist[2];
  auto feet = [&] {
    for (int k = 0; k < 2; ++k) {
      f[k] = pt;
      dist[k] = 0.0;
      NearFoot(*e[k], pt, pt, &f[k], &dist[k]);
    }
  };
  auto done = [&] {
    if (!IsFinite(pt)) return 0;
    *p = pt;
    return 1;
  };
  feet();
  for (int step = 0; step < kRefineSteps; ++step) {
    CDPoint second[2];
    for (int k = 0; k < 2; ++k) {
      const CurveData& ek = *e[k];
      const double s = std::sin(ek.rotation), c = std::cos(ek.rotation);
      const CDPoint l = ToLocalFrame(f[k], ek.centre, s, c);
      second[k] = FromLocalFrame(EllipseTangentSecondPoint(l, ek.a, ek.b), ek.centre, s, c);
    }
    CDPoint x;
    if (IntersectLinesByPoints(&x, f[0], second[0], f[1], second[1])) {
      pt = x;
      // The feet must be taken again for the new point, because both the stopping test and the
      // next tangents use them.
      feet();
      if (dist[0] + dist[1] < kNear) return done();
    } else {
      if (dist[0] + dist[1] < kNear) return done();
      // Parallel tangents have no crossing, so the point steps onto an ellipse it is not yet on,
      // which gives the next round new feet.
      pt = dist[0] < kNear ? f[1] : f[0];
      feet();
    }
  }
  return 0;
}

void SolveEllipseEllipse(CurveData e1, CurveData e2, int* count, CDPoint out[4], bool coincide) {
  const CurveData orig1 = e1, orig2 = e2;
  const int first = *count;
  double m = std::max(e1.b, e2.b);
  double scale = 1.0;
  // The absolute tolerances below suit moderate sizes, so the larger b is brought between 10 and
  // 100: 2500 becomes 25 with scale 0.01, and 3 becomes 30 with scale 10. The loop relies on a
  // positive, finite b.
  if (m > 100 || m < 10) {
    const double f = m > 100 ? 0.1 : 10.0;
    do {
      m *= f;
      scale *= f;
    } while (f < 1 ? !(m < 100) : !(m > 10));
  }
  // With a common centre S and R vanish and the quartic has only even powers. A shift by a
  // hundredth of b breaks that symmetry; the refinement at the end works on the unshifted
  // ellipses.
  if (coincide) e2.centre.x += e2.b / 100;
  const double a1 = e1.a * scale, b1 = e1.b * scale, a2 = e2.a * scale, b2 = e2.b * scale;
  const double s1 = std::sin(e1.rotation), c1 = std::cos(e1.rotation);
  const CDPoint uv = ToLocalFrame(e2.centre, e1.centre, s1, c1) * scale;
  double dtheta = e2.rotation - e1.rotation;
  if (dtheta > std::numbers::pi) dtheta -= kTwoPi;
  const EllipsePairTerms t = EllipseEllipseQuartic(a1, b1, a2, b2, uv.x, uv.y, dtheta);
  if (t.degree == 0) return;
  // Without Q and R the reduced equation has no y, as with parallel axes and both centres on the
  // first ellipse's x axis. x then comes from a quadratic and y from the first ellipse, with both
  // signs.
  if (std::fabs(t.q) < kNear && std::fabs(t.r) < kNear) {
    double roots[2];
    int n = 0;
    if (std::fabs(t.p0) < kNear) {
      if (std::fabs(t.s) > kNear) roots[n++] = -t.p1 / t.s;
    } else {
      const double disc = t.s * t.s - 4 * t.p0 * t.p1, h = (-t.s / 2) / t.p0;
      if (std::fabs(disc) < kNear) {
        roots[n++] = h;
      } else if (disc > kNear) {
        roots[n++] = h + std::sqrt(disc) / 2 / t.p0;
        roots[n++] = h - std::sqrt(disc) / 2 / t.p0;
      }
    }
    for (int i = 0; i < n; ++i) {
      const double x = roots[i];
      if (!(std::fabs(x) <= a1)) continue;
      // With a1 = 5, b1 = 3 and x = 4 this gives 0.6 * sqrt(9 * 1) = 1.8. The product form loses
      // less precision near x = a1 than a1*a1 - x*x would.
      const double y = (b1 / a1) * std::sqrt((a1 + x) * (a1 - x));
      Append(count, out, {x, y});
      Append(count, out, {x, -y});
    }
  } else if (t.degree == 2) {
    EllipseEllipseQuadraticRoots(t.c[1], t.c[2], a1, b1, t, count, out);
  } else {
    // Each step corrects u and v, so that x^2 + u x + v approaches a factor of the polynomial. If
    // the corrections do not settle within the step limit, no points are added.
    double bq[5], dq[5], u = 1.0, v = 1.0, du = 0.0, dv = 0.0;
    bool converged = false;
    for (int step = 0; step < kBairstowSteps && !converged; ++step) {
      BairstowStep(t.c, bq, dq, &u, &v, &du, &dv);
      converged = std::fabs(du) + std::fabs(dv) < kNear;
    }
    if (!converged) return;
    EllipseEllipseQuadraticRoots(u, v, a1, b1, t, count, out);
    if (t.degree == 4) {
      EllipseEllipseQuadraticRoots(bq[1], bq[2], a1, b1, t, count, out);
    } else if (t.degree == 3 && std::fabs(bq[0]) > 0.002) {
      const double x = -bq[1] / bq[0];
      if (std::fabs(x) < a1 + 0.002 && std::fabs(t.q * x + t.r) > kNear) Append(count, out, {x, PairPointY(t, x)});
    }
  }
  // Undoes the scaling before the turn and shift, because e1.centre is in unscaled coordinates.
  for (int i = first; i < *count; ++i) out[i] = FromLocalFrame(out[i] * (1.0 / scale), e1.centre, s1, c1);
  if (coincide) {
    int kept = first;
    for (int i = first; i < *count; ++i) {
      CDPoint p = out[i];
      // Points that cannot be refined onto the original ellipses are dropped and the rest are
      // packed together.
      if (RefineEllipseIntersection(orig1, orig2, &p)) out[kept++] = p;
    }
    *count = kept;
  }
}

// Intersects the two arc chains pair by pair, refines the hits on the true ellipses and falls back
// to the quartic if that yields nothing. Work is done on copies, because the rotations are
// normalised first so that equal ellipses compare as equal.
int IntersectEArcEArc(const CurveData& in1, const CurveData& in2, int* count, CDPoint out[4], bool bounded) {
  CurveData e1 = in1, e2 = in2;
  NormalizeAxisAngle(&e1.rotation);
  NormalizeAxisAngle(&e2.rotation);
  *count = 0;
  const bool coincide = IsSamePoint(e1.centre, e2.centre);
  // Arcs of the same ellipse have no isolated crossings, so none are reported.
  if (coincide && std::fabs(e1.rotation - e2.rotation) < kNear && std::fabs(e1.a - e2.a) < kNear &&
      std::fabs(e1.b - e2.b) < kNear) {
    return 0;
  }
  std::array<CurveData, 9> chain1, chain2;
  const int n1 = ApproximateEArcByArcs(e1.centre, e1.start, e1.end, e1.rotation, e1.a, e1.b, e1.direction, chain1);
  const int n2 = ApproximateEArcByArcs(e2.centre, e2.start, e2.end, e2.rotation, e2.a, e2.b, e2.direction, chain2);
  if (n1 && n2) {
    // Nine arcs against nine with two points each could give 162 hits, so every loop also watches
    // the limit.
    CDPoint candidates[kMaxCandidates];
    int nc = 0;
    for (int i = 0; i < n1 && nc < kMaxCandidates; ++i) {
      for (int j = 0; j < n2 && nc < kMaxCandidates; ++j) {
        CDPoint pts[2];
        int n = 0;
        if (!IntersectArcArc(chain1[i], chain2[j], &n, pts, true)) continue;
        for (int k = 0; k < n && nc < kMaxCandidates; ++k) candidates[nc++] = pts[k];
      }
    }
    // Several candidates can settle on one crossing. Points closer than half the shortest
    // semi-axis count as the same: for semi-axes 10, 4, 8 and 6 that distance is 2.
    const double t = std::min(std::min(e1.a, e1.b), std::min(e2.a, e2.b)) / 2;
    for (int i = 0; i < nc && *count < 4; ++i) {
      CDPoint p = candidates[i];
      if (!RefineEllipseIntersection(e1, e2, &p)) continue;
      bool distinct = true;
      for (int k = 0; k < *count && distinct; ++k) distinct = PointDistance2(p, out[k]) >= t * t;
      if (distinct) out[(*count)++] = p;
    }
    if (*count) return 1;
  }
  SolveEllipseEllipse(e1, e2, count, out, coincide);
  // The quartic works with whole ellipses, so points outside either arc must be removed here. The
  // chains need no such step, as they run from start to end.
  if (bounded && *count) {
    KeepPointsOnEArc(e1, count, out);
    KeepPointsOnEArc(e2, count, out);
  }
  return *count != 0 ? 1 : 0;
}

}  // namespace quillarc
