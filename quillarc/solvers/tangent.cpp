// Touching points and circles through points tangent to figures (iterations over the
// feet of normals), and the candidate lists of the tangent commands.
#include "solvers/tangent.h"

#include <cmath>
#include <numbers>

#include "solvers/construct.h"
#include "solvers/ellipse.h"
#include "solvers/intersect.h"
#include "solvers/vectors.h"

namespace quillarc {

namespace {
// Finds touching points, tangent lines and circles that touch one to three figures, steered by the
// user's picks to one of several solutions. Most solvers repeat one cycle: take a trial centre or
// line, find its feet on the figures, rebuild the trial from those feet, and stop when it no
// longer moves. The side of each foot, near or far, is chosen once at the start and then kept, so
// the cycle cannot jump between solutions. Pairs of lines and circles with a given radius are
// solved directly, and contact between the figures has its own fallback where the cycle fails.
constexpr double kNear = 1e-6;

CDPoint Perp(CDPoint v) { return {-v.y, v.x}; }  // turned by +90 degrees
// Compares the coordinates separately and strictly, so a NaN in either point never counts as
// settled.
bool Settled(CDPoint a, CDPoint b, double tol) { return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol; }
bool IsCurve(const CurveData& f) { return f.IsStraight() || f.IsCircular() || f.IsElliptic(); }
bool Usable(const CurveData& f) { return IsCurve(f) && IsFinite(f); }

// The three-point circle an iteration recomputes on every pass.
using ThreePointCircle = int (*)(CDPoint, CDPoint, CDPoint, CDPoint*, double*);
// Only swaps the two outputs, so that CircumCircle fits the ThreePointCircle signature, which has
// the centre before the radius.
int CircumCircleCr(CDPoint p1, CDPoint p2, CDPoint p3, CDPoint* c, double* r) { return CircumCircle(p1, p2, p3, r, c); }

// The circle through P1 and P2 touching the figure: directly when one of them lies on
// it, else by moving the third point P3 to the foot of the centre until the circle
// settles (1e-4, 20 passes).
int TwoPointsTangent(CDPoint p1, CDPoint p2, CDPoint p3, const CurveData& fig, CDPoint* c, double* r,
                     ThreePointCircle circle) {
  const CDPoint pts[2] = {p1, p2};
  for (int k = 0; k < 2; ++k) {
    CDPoint f0 = pts[k];
    double d = 0.0;
    ChooseFootPoint(fig, pts[k], pts[k], &f0, &d);
    if (!(d < kNear)) continue;
    // The line m-n is the perpendicular bisector of P1-P2, which holds the centre of any circle
    // through both points. Crossing it with the figure's normal at the point on the figure gives
    // the circle.
    const CDPoint m = (p1 + p2) * 0.5, n = m + Perp(p1 - p2);
    const bool otherOn = [&] {
      CDPoint g = pts[1];
      double e = 0.0;
      ChooseFootPoint(fig, pts[1], pts[1], &g, &e);
      return k == 0 && e < kNear;
    }();
    CDPoint v;
    if (fig.IsStraight()) {
      // A circle that touches a line meets it once, so two points on the line leave no solution.
      if (otherOn) return 0;
      v = fig.p0 - fig.p1;
    } else {
      if (!otherOn) {
        CDPoint g;
        PointLineDistance(p1, p2, fig.centre, &g);
        if (Distance(f0, g) < 1e-4) return 0;  // the line P1-P2 touches the curve there
      }
      CDPoint f = pts[1 - k];
      double e = 0.0;
      ChooseFootPoint(fig, pts[1 - k], pts[k], &f, &e);
      // The other point's foot is the point on the curve itself, so the chord P1-P2 runs along the
      // normal there. The chord is then a diameter and its midpoint the centre.
      if (Distance(f, pts[k]) < 1e-4) {
        *c = m;
        *r = Distance(m, pts[k]);
        return 1;
      }
      CDPoint t;
      if (!TangentPointFromPick(pts[k], f, fig, &t)) return 0;
      v = t - pts[k];
    }
    CDPoint centre;
    // For the line y = 0 with P1 = (0, 0) and P2 = (2, 2), the bisector x + y = 2 meets the normal
    // x = 0 at (0, 2), and the radius is 2.
    if (!SolveLineLine(m, n, pts[k], pts[k] + Perp(v), &centre)) centre = m;
    if (!IsFinite(centre)) return 0;
    *c = centre;
    *r = Distance(centre, pts[k]);
    return 1;
  }
  CDPoint centre;
  double radius;
  if (!circle(p1, p2, p3, &centre, &radius)) return 0;
  double d = 0.0;
  // From here P3 is a point of the figure instead of the pick. Once the foot of the centre no
  // longer changes, the circle passes through it and the normal there runs through the centre,
  // which is the condition for touching.
  const int side = ChooseFootPoint(fig, centre, p3, &p3, &d);
  for (int pass = 0; pass < 20; ++pass) {
    const CDPoint prev = centre;
    if (!circle(p1, p2, p3, &centre, &radius)) return 0;
    *c = centre;
    *r = radius;
    if (Settled(centre, prev, 1e-4)) return 1;
    FootOfSide(side, fig, centre, p3, &p3, &d);
  }
  return 0;
}

bool FiniteAll(std::initializer_list<CDPoint> pts) {
  for (CDPoint p : pts) {
    if (!IsFinite(p)) return false;
  }
  return true;
}

// TwoPointsTangent for an accepted figure and finite input; a circle with a non-finite
// part is no solution.
int TwoPointsChecked(CDPoint p1, CDPoint p2, CDPoint p3, const CurveData& fig, bool accepted, CDPoint* c, double* r,
                     ThreePointCircle circle) {
  if (!accepted || !IsFinite(fig) || !FiniteAll({p1, p2, p3})) return 0;
  // The iteration writes its outputs on each pass, also when it fails in the end. Local variables
  // keep the caller's c and r unchanged unless the result is 1.
  CDPoint centre;
  double radius = 0.0;
  if (!TwoPointsTangent(p1, p2, p3, fig, &centre, &radius, circle)) return 0;
  if (!IsFinite(centre) || !std::isfinite(radius)) return 0;
  *c = centre;
  *r = radius;
  return 1;
}
}  // namespace

// ---------------------------------------------------------------------------------
// Touching points and the circle through three points.

int TangentPointFromPoint(CDPoint p, CDPoint m, const CurveData& fig, CDPoint* t) {
  if (!Usable(fig) || !FiniteAll({p, m})) return 0;
  CDPoint f = p;
  double d = 0.0;
  if (fig.IsStraight()) {
    NearFoot(fig, p, p, &f, &d);
    // The result for a straight figure is the foot of the perpendicular. A point on the line has
    // no direction towards its foot and is refused; writing the test negated refuses a NaN
    // distance too.
    if (!(d >= kNear) || !IsFinite(f)) return 0;
    *t = f;
    return 1;
  }
  if (Distance(p, fig.centre) < kNear) return 0;
  // w lies far out on the perpendicular to p-m at m. When p-m is tangent to the curve at m, that
  // perpendicular is the curve's normal, so the foot of w is m again; the loop below looks for
  // this fixed point.
  CDPoint w = m + Perp(p - m) * 1000;
  CDPoint f1 = m, f2 = m, cur;
  double d1 = 0.0, d2 = 0.0;
  const double dn = NearFoot(fig, w, m, &f1, &d1), df = FarFoot(fig, w, m, &f2, &d2);
  // The two feet of w are compared once and a tie goes to the far one. Keeping this side makes the
  // loop follow the same tangent.
  const int side = df <= dn ? 1 : 0;
  cur = side ? f2 : f1;
  NearFoot(fig, p, p, &f, &d);
  // With p on the curve there is no separate touching point. The result is then a second point on
  // the tangent at p, so that p and t together still give the tangent's direction.
  if (Settled(f, p, kNear)) {
    CurveGeometry g;
    GetCurveGeometry(fig, &g);
    const double s = std::sin(g.rotation), c = std::cos(g.rotation);
    const CDPoint second =
        FromLocalFrame(EllipseTangentSecondPoint(ToLocalFrame(p, g.centre, s, c), g.a, g.b), g.centre, s, c);
    if (!IsFinite(second)) return 0;
    *t = second;
    return 1;
  }
  bool settled = false;
  for (int pass = 0; pass < 20 && !settled; ++pass) {
    const CDPoint prev = cur;
    w = cur + Perp(p - cur) * 1000;
    FootOfSide(side, fig, w, cur, &cur, &d);
    settled = Settled(cur, prev, kNear);
  }
  if (!settled) return 0;
  // If the touching point has run into p, the two would no longer define a line. The result is
  // moved by a hundredth of the vector to w, turned by +90 degrees and so along the tangent.
  if (Settled(cur, p, kNear)) cur = CDPoint(cur.x - (w.y - cur.y) / 100, cur.y + (w.x - cur.x) / 100);
  if (!IsFinite(cur)) return 0;
  *t = cur;
  return 1;
}

bool TangentPointFromPick(CDPoint p, CDPoint q, const CurveData& fig, CDPoint* t) {
  if (!Usable(fig)) return false;
  // The start is the pick's foot on the whole curve: the figure's nearest point where the
  // pick lies over an arc, and still a start where it lies beyond the arc's ends.
  CDPoint m = q;
  double d = 0.0;
  NearFoot(fig, q, q, &m, &d);
  // From a point off the curve there can be two tangents; the start derived from the pick q
  // decides which one is found. t is written only on success.
  return TangentPointFromPoint(p, m, fig, t) > 0;
}

int CircumCircle(CDPoint p1, CDPoint p2, CDPoint p3, double* r, CDPoint* c) {
  const CDPoint u = p2 - p1, w = p3 - p1;
  // Works relative to p1, which leaves two linear equations for the offset o of the centre; det is
  // twice the signed triangle area and near 0 for collinear points. For (0, 0), (4, 0), (0, 2):
  // det = 8, f = 1/16, uu = 16, ww = 4, so o = (2, 1) and the radius is sqrt(5).
  const double det = VecCross(u, w);
  if (!(std::fabs(det) >= 1e-10)) return 0;
  const double f = 0.5 / det, uu = VecDot(u, u), ww = VecDot(w, w);
  const CDPoint o((uu * w.y - ww * u.y) * f, (u.x * ww - w.x * uu) * f);
  const double radius = std::hypot(o.x, o.y);
  if (!IsFinite(p1 + o) || !std::isfinite(radius)) return 0;
  *r = radius;
  *c = p1 + o;
  return 1;
}

int SolveTwoPointsTangentFigure(CDPoint p1, CDPoint p2, CDPoint p3, const CurveData& fig, CDPoint* c, double* r) {
  // Accepts any curve type and recomputes the circle with CircumCircle, while the three
  // type-specific entries further down use CircleFromThreePoints.
  return TwoPointsChecked(p1, p2, p3, fig, IsCurve(fig), c, r, CircumCircleCr);
}

// ---------------------------------------------------------------------------------
// Circle of radius r through a point, tangent to a figure.

namespace {
// Fixed-point iteration of the centre S: the point at distance r from the figure on
// the normal through S and the point at distance r from P2 towards S, joined by the
// tangents of the two curves of centres. Two starts when the chord F-P2 allows them.
int RadiusPointIteration(double r, CDPoint p1, CDPoint p2, CDPoint f, const CurveData& fig, bool exactStarts,
                         CDPoint* out) {
  CDPoint c1, c2;
  // Exchanging the two points gives the centre on the other side of the chord. A circle of radius
  // 5 over a chord of 8 has its centre 3 away from the midpoint, on either side.
  const bool ok1 = exactStarts ? CentreFromTwoPointsRadius(r, f, p2, &c1) : CentreFromChord(f, p2, r, &c1);
  const bool ok2 = exactStarts ? CentreFromTwoPointsRadius(r, p2, f, &c2) : CentreFromChord(p2, f, r, &c2);
  CDPoint starts[2];
  int n = 0;
  if (ok1 && ok2) {
    // Both centres coincide when the chord is a diameter. That centre is returned at once, without
    // iteration.
    if (IsSamePoint(c1, c2)) {
      *out = c1;
      return 1;
    }
    starts[n++] = c1;
    starts[n++] = c2;
  } else {
    // Without two chord centres, for example when F and P2 are further apart than 2r, the midpoint
    // serves as the only start.
    starts[n++] = (f + p2) * 0.5;
  }
  CDPoint found[2];
  int m = 0;
  for (int i = 0; i < n; ++i) {
    CDPoint s = starts[i], x = f;
    double d = 0.0;
    const int side = ChooseFootPoint(fig, s, f, &x, &d);
    for (int step = 0; step < 500; ++step) {
      const CDPoint prev = s;
      CDPoint y = x;
      FootOfSide(side, fig, s, x, &y, &d);
      x = y;
      const CDPoint u = s - y, v = s - p2;
      const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
      // a1 is the point of the figure's offset curve on the normal through s, and a2 the point of
      // the circle of radius r about P2 towards s. The wanted centre lies on both curves. A foot
      // or P2 that coincides with s gives no direction and is used as it is.
      const CDPoint a1 = lu < kNear ? y : y + u * (r / lu);
      const CDPoint a2 = lv < kNear ? p2 : p2 + v * (r / lv);
      const double w = u.x * v.y - u.y * v.x;
      double t = 1.0;
      if (!(std::fabs(w) < kNear)) {
        // The next centre is a1 + t * Perp(u), where t makes its offset from a2 perpendicular to
        // v. That is where the tangents of the two curves of centres cross. w is Perp(u) dot v,
        // near 0 when the tangents are parallel.
        t = VecDot(a2 - a1, v) / w;
        // Almost parallel tangents would throw the centre far away. A step beyond 10000, or a NaN,
        // is replaced by 1 so that the iteration can go on from a nearby point.
        if (!(std::fabs(t) <= 10000)) t = 1.0;
      }
      s = a1 + Perp(u) * t;
      if (IsSamePoint(s, prev)) {
        if (IsFinite(s)) found[m++] = s;
        break;
      }
    }
  }
  if (m == 0) return 0;
  if (m == 1) {
    *out = found[0];
  } else {
    // P1 takes no part in the iteration; it only selects, of two solutions, the circle that passes
    // closer to it. A tie gives the second.
    const double e0 = std::fabs(Distance(p1, found[0]) - r), e1 = std::fabs(Distance(p1, found[1]) - r);
    *out = e0 < e1 ? found[0] : found[1];
  }
  return 1;
}

bool RadiusInputsOk(double r, std::initializer_list<CDPoint> pts, const CurveData& fig) {
  return std::isfinite(r) && FiniteAll(pts) && IsFinite(fig);
}
}  // namespace

int SolveRadiusPointTangentCircle(double r, CDPoint p1, CDPoint p2, CDPoint f, const CurveData& fig, CDPoint* c) {
  if (!fig.IsCircular() || !RadiusInputsOk(r, {p1, p2, f}, fig)) return 0;
  if (Distance(f, p2) < kNear) {
    // P2 lies on the circle, so the centre is on the ray through it at distance R + r, which
    // touches from outside. With R = 2, r = 3 and F = (2, 0) about the origin, the factor 5/2
    // gives (5, 0).
    const CDPoint centre = fig.centre + (f - fig.centre) * ((r + fig.radius) / fig.radius);
    if (!IsFinite(centre)) return 0;
    *c = centre;
    return 1;
  }
  return RadiusPointIteration(r, p1, p2, f, fig, false, c);
}

int SolveRadiusPointTangentEllipse(double r, CDPoint p1, CDPoint p2, CDPoint f, const CurveData& fig, CDPoint* c) {
  if (!fig.IsElliptic() || !RadiusInputsOk(r, {p1, p2, f}, fig)) return 0;
  if (Distance(f, p2) < kNear) {
    CurveGeometry g;
    GetCurveGeometry(fig, &g);
    const double s = std::sin(g.rotation), co = std::cos(g.rotation);
    const CDPoint m =
        FromLocalFrame(EllipseTangentSecondPoint(ToLocalFrame(f, g.centre, s, co), g.a, g.b), g.centre, s, co);
    CDPoint k[2];
    if (!SolveLineCircle(p2, r, f, m, k)) return 0;
    // k holds the points at distance r from P2 along the tangent. Turning them by 90 degrees about
    // P2 puts them on the normal, one on each side, and the one further from the ellipse's centre
    // is taken, so the circle lies outside.
    const CDPoint q0 = p2 + VecRotate(std::numbers::pi / 2, k[0] - p2);
    const CDPoint q1 = p2 + VecRotate(std::numbers::pi / 2, k[1] - p2);
    const CDPoint centre = Distance(q0, g.centre) > Distance(q1, g.centre) ? q0 : q1;
    if (!IsFinite(centre)) return 0;
    *c = centre;
    return 1;
  }
  return RadiusPointIteration(r, p1, p2, f, fig, false, c);
}

int SolveRadiusPointTangentLine(double r, CDPoint p1, CDPoint p2, CDPoint f, const CurveData& fig, CDPoint* c) {
  if (!fig.IsStraight() || !RadiusInputsOk(r, {p1, p2, f}, fig)) return 0;
  CDPoint foot;
  if (PointLineDistance(fig.p0, fig.p1, p2, &foot) >= kNear) return RadiusPointIteration(r, p1, p2, f, fig, true, c);
  CDPoint g;
  CDPoint centre;
  if (PointLineDistance(fig.p0, fig.p1, p1, &g) < kNear) {
    CDPoint k[2];
    if (!SolveLineCircle(p2, r, fig.p0, fig.p1, k)) return 0;
    // With both points on the line no pick names a side, so a fixed rule decides. The direction
    // towards larger x, turned by +90 degrees, puts the circle above the line; on a vertical line
    // the direction towards smaller y puts it on the right.
    CDPoint best = k[0];
    if (std::fabs(k[0].x - k[1].x) < kNear) {
      if (k[1].y < k[0].y) best = k[1];
    } else if (k[1].x > k[0].x) {
      best = k[1];
    }
    centre = p2 + RotateVector(best - p2, std::numbers::pi / 2);
  } else {
    // P1 is off the line and decides the side: the centre stands at height r above P2, in the
    // direction from P1's foot to P1.
    centre = p2 + (p1 - g) * (r / Distance(p1, g));
  }
  if (!IsFinite(centre)) return 0;
  *c = centre;
  return 1;
}

// ---------------------------------------------------------------------------------
// Circle of radius r tangent to two figures.

int SolveRadiusTangentLineLine(const CurveData& a, const CurveData& b, CDPoint pa, CDPoint pb, double r, CDPoint* c) {
  const CDPoint da = a.p0 - a.p1, db = b.p0 - b.p1;
  const double cosine = VecDot(da, db) / (std::hypot(da.x, da.y) * std::hypot(db.x, db.y));
  // Parallel lines have no crossing point to measure from and are refused. The negated form also
  // refuses the NaN that a line of zero length produces.
  if (!(std::fabs(std::fabs(cosine) - 1) >= kNear)) return 0;
  CDPoint x;
  if (!SolveLineLine(a.p0, a.p1, b.p0, b.p1, &x)) return 0;
  const CDPoint ua = pa - x, ub = pb - x;
  const double la = std::hypot(ua.x, ua.y), lb = std::hypot(ub.x, ub.y);
  if (!(lb >= 1e-20)) return 0;
  // Scaling ub to the length of ua makes w the bisector of the angle between the picks, which
  // selects one of the four corners. For lines along the axes, picks (4, 0) and (0, 2) and r = 1:
  // w = (4, 4), s = 0.7071, and the centre is r/s along w, at (1, 1).
  const CDPoint w = ua + ub * (la / lb);
  const double lw = std::hypot(w.x, w.y);
  if (!(lw >= kNear) || !(la * lw >= 1e-20)) return 0;
  const double s = std::fabs(ua.x * w.y - ua.y * w.x) / (la * lw);
  const CDPoint centre = x + w * (r / s / lw);
  if (!IsFinite(centre)) return 0;
  *c = centre;
  return 1;
}

int SolveRadiusTangentLineCircle(const CurveData& l, const CurveData& k, CDPoint pl, CDPoint pk, double r, CDPoint* c) {
  const CDPoint cc = k.centre;
  const double rr = k.radius;
  CDPoint t;
  const double d = PointLineDistance(l.p0, l.p1, cc, &t);
  CDPoint centre;
  if (std::fabs(d - rr) < kNear) {
    const CDPoint d2 = t - cc;
    CDPoint g;
    // The line touches the circle at t. The pick's offset from the axis through t and the circle's
    // centre tells on which side of the contact the new circle goes.
    PointLineDistance(t, cc, pk, &g);
    CDPoint d1 = pk - g;
    double l1 = std::hypot(d1.x, d1.y);
    if (l1 < kNear) {
      d1 = VecRotate(std::numbers::pi / 2, d2);
      l1 = rr;
    }
    // The new circle touches both on the same side of the line: R = 4 and r = 1 put its centre 3
    // towards the line and 4 sideways, so the centres are 5 = R + r apart. A pick on the axis uses
    // d2 turned by 90 degrees, whose length is R.
    centre = cc + d2 * ((rr - r) / rr) + d1 * (2 * std::sqrt(rr * r) / l1);
  } else {
    CDPoint g;
    const double dp = PointLineDistance(l.p0, l.p1, pk, &g);
    if (!(dp >= kNear)) return 0;
    // Centres of circles that touch the line lie on parallels at distance r; the circle's pick
    // selects one of them. A pick on the line leaves the side open and is refused above.
    const CDPoint n = (pk - g) * (r / dp);
    const double dl = Distance(pl, cc);
    if (std::fabs(dl - rr) < kNear) return 0;
    CDPoint cands[4];
    int m = 0;
    CDPoint pts[2];
    // Outer contact, with the centres R + r apart, is tried only if the line's pick is outside the
    // circle; inner contact, with |R - r|, is tried in both cases. Together they fill at most the
    // four places of cands.
    if (dl > rr && SolveLineCircle(cc, rr + r, l.p0 + n, l.p1 + n, pts)) {
      cands[m++] = pts[0];
      cands[m++] = pts[1];
    }
    if (SolveLineCircle(cc, std::fabs(rr - r), l.p0 + n, l.p1 + n, pts)) {
      cands[m++] = pts[0];
      cands[m++] = pts[1];
    }
    if (m == 0) return 0;
    int best = 0;
    double bestE = 0.0;
    for (int i = 0; i < m; ++i) {
      // The picks stand near the wanted touching points, so the candidate whose circle comes
      // closest to both wins. On a tie the earlier one stays.
      const double e = std::fabs(Distance(pl, cands[i]) - r) + std::fabs(Distance(pk, cands[i]) - r);
      if (i == 0 || e < bestE) {
        best = i;
        bestE = e;
      }
    }
    centre = cands[best];
  }
  if (!IsFinite(centre)) return 0;
  *c = centre;
  return 1;
}

namespace {
// Is 0 when the circle of radius r about x passes through both picks and grows with their distance
// from it, which ranks the candidates.
double PickError(CDPoint p1, CDPoint p2, CDPoint x, double r) {
  return std::fabs(Distance(p1, x) - r) + std::fabs(Distance(p2, x) - r);
}

// The starts of the two-figure iterations: the centres of radius r through both
// picks, else their midpoint.
int ChordStarts(CDPoint p1, CDPoint p2, double r, CDPoint starts[2]) {
  CDPoint c1, c2;
  // For picks (0, 0) and (6, 0) and r = 5 the starts are (3, 4) and (3, -4). With r = 2 the chord
  // is too long and the single start is (3, 0).
  if (CentreFromChord(p1, p2, r, &c1) && CentreFromChord(p2, p1, r, &c2)) {
    starts[0] = c1;
    starts[1] = c2;
    return 2;
  }
  starts[0] = (p1 + p2) * 0.5;
  return 1;
}
}  // namespace

int SolveRadiusTangentCircleCircle(const CurveData& k1, const CurveData& k2, CDPoint p1, CDPoint p2, double r,
                                   CDPoint* c) {
  CDPoint starts[2];
  const int n = ChordStarts(p1, p2, r, starts);
  const CurveData* ks[2] = {&k1, &k2};
  const CDPoint picks[2] = {p1, p2};
  CDPoint cands[2];
  int m = 0;
  for (int i = 0; i < n; ++i) {
    double sign[2];
    for (int k = 0; k < 2; ++k) {
      // The sign selects the locus of centres about each circle: radius R + r for outer contact,
      // |R - r| for inner. Outer contact needs a start outside the circle and a pick that favours
      // the near foot; otherwise -1 stays.
      sign[k] = -1;
      if (Distance(ks[k]->centre, starts[i]) > ks[k]->radius) {
        CDPoint f = picks[k];
        double d = 0.0;
        const double dn = NearFoot(*ks[k], starts[i], picks[k], &f, &d);
        const double df = FarFoot(*ks[k], starts[i], picks[k], &f, &d);
        if (df > dn) sign[k] = 1;
      }
    }
    CDPoint y[2];
    const int ny = SolveCircleCircle(k1.centre, std::fabs(k1.radius + sign[0] * r), k2.centre,
                                     std::fabs(k2.radius + sign[1] * r), y);
    // Loci that do not meet end this start only; the other start may choose other signs and still
    // succeed.
    if (ny == 0) continue;
    CDPoint pick = y[0];
    if (ny == 2 && PickError(p1, p2, y[1], r) < PickError(p1, p2, y[0], r)) pick = y[1];
    cands[m++] = pick;
  }
  if (m == 0) return 0;
  CDPoint centre = cands[0];
  if (m == 2 && PickError(p1, p2, cands[1], r) < PickError(p1, p2, cands[0], r)) centre = cands[1];
  if (!IsFinite(centre)) return 0;
  *c = centre;
  return 1;
}

namespace {
// Any pair with an ellipse: the radius-point iteration against two figures, with a
// step budget of 60 shared by all starts; a start that does not settle is retried
// once with the figures' roles exchanged.
int RadiusTwoTangentsGeneric(double r, CDPoint pa, CDPoint pb, const CurveData& a0, const CurveData& b0, CDPoint* c) {
  CDPoint starts[2];
  const int n = ChordStarts(pa, pb, r, starts);
  const CurveData* fa = &a0;
  const CurveData* fb = &b0;
  int counter = 0;
  CDPoint found[2];
  int m = 0;
  for (int i = 0; i < n; ++i) {
    bool converged = false;
    for (int attempt = 0; attempt < 2 && !converged; ++attempt) {
      if (attempt == 1) {
        // Figures and picks are exchanged together, so each pick stays with its figure. The
        // exchange also remains in force for the next start.
        std::swap(fa, fb);
        std::swap(pa, pb);
      }
      CDPoint s = starts[i], xa = pa, xb = pb;
      double d = 0.0;
      const int sideA = ChooseFootPoint(*fa, s, pa, &xa, &d);
      const int sideB = ChooseFootPoint(*fb, s, pb, &xb, &d);
      do {
        const CDPoint prev = s;
        FootOfSide(sideA, *fa, s, xa, &xa, &d);
        const CDPoint u = s - xa;
        const double lu = std::hypot(u.x, u.y);
        const CDPoint a1 = lu < 1e-200 ? xa : xa + u * (r / lu);
        FootOfSide(sideB, *fb, s, xb, &xb, &d);
        const CDPoint v = s - xb;
        const double lv = std::hypot(v.x, v.y);
        const CDPoint a2 = lv < 1e-200 ? xb : xb + v * (r / lv);
        // The same step as in RadiusPointIteration, with the second figure's foot in place of the
        // fixed point.
        const double w = u.x * v.y - u.y * v.x;
        double t = 1.0;
        if (w != 0.0) {
          t = VecDot(a2 - a1, v) / w;
          if (!(std::fabs(t) <= 10000)) t = 1.0;
        }
        s = a1 + Perp(u) * t;
        converged = Settled(s, prev, kNear);
        // The counter is not reset between starts, but the loop tests it after the body, so a
        // start or retry that comes after the budget is spent still gets one step.
        ++counter;
      } while (!converged && counter < 60);
      // A run that went non-finite never settled, so it gets the exchanged retry too.
      if (converged && IsFinite(s)) found[m++] = s;
      converged = converged && IsFinite(s);
    }
  }
  if (m == 0) return 0;
  *c = (m == 2 && !(PickError(pa, pb, found[0], r) < PickError(pa, pb, found[1], r))) ? found[1] : found[0];
  return 1;
}
}  // namespace

int SolveRadiusTwoTangents(double r, CDPoint pa, CDPoint pb, const CurveData& a0, const CurveData& b0, CDPoint* c) {
  if (!Usable(a0) || !Usable(b0) || !std::isfinite(r) || !FiniteAll({pa, pb})) return 0;
  // Straight figures of any type are rebuilt as plain lines, so the solvers below work on their
  // two points alone.
  const CurveData a = a0.IsStraight() ? MakeLine(a0.p0, a0.p1) : a0;
  const CurveData b = b0.IsStraight() ? MakeLine(b0.p0, b0.p1) : b0;
  // Ellipses must be sorted out first, because the direct solutions below know only lines and
  // circles. The line-circle solver expects the line first, so figures and picks are exchanged
  // together where needed.
  if (a.IsElliptic() || b.IsElliptic()) return RadiusTwoTangentsGeneric(r, pa, pb, a, b, c);
  if (a.IsStraight() && b.IsStraight()) return SolveRadiusTangentLineLine(a, b, pa, pb, r, c);
  if (a.IsStraight()) return SolveRadiusTangentLineCircle(a, b, pa, pb, r, c);
  if (b.IsStraight()) return SolveRadiusTangentLineCircle(b, a, pb, pa, r, c);
  return SolveRadiusTangentCircleCircle(b, a, pb, pa, r, c);
}

// ---------------------------------------------------------------------------------
// Circle through two points tangent to a figure.

int SolveTwoPointsTangentCircle(CDPoint p1, CDPoint p2, CDPoint p3, const CurveData& fig, CDPoint* c, double* r) {
  return TwoPointsChecked(p1, p2, p3, fig, fig.IsCircular(), c, r, CircleFromThreePoints);
}
int SolveTwoPointsTangentEllipse(CDPoint p1, CDPoint p2, CDPoint p3, const CurveData& fig, CDPoint* c, double* r) {
  return TwoPointsChecked(p1, p2, p3, fig, fig.IsElliptic(), c, r, CircleFromThreePoints);
}
int SolveTwoPointsTangentLine(CDPoint p1, CDPoint p2, CDPoint p3, const CurveData& fig, CDPoint* c, double* r) {
  return TwoPointsChecked(p1, p2, p3, fig, fig.IsStraight(), c, r, CircleFromThreePoints);
}

// ---------------------------------------------------------------------------------
// Candidates.

std::vector<CDPoint> CircleFootPoints(CDPoint p, double r, CDPoint c) {
  const double len = Distance(p, c);
  if (!(len >= kNear) || !std::isfinite(len) || !std::isfinite(r)) return {};
  // The near foot comes first, then the far one: p = (10, 0) and r = 3 about the origin give (3,
  // 0) and (-3, 0). A point at the centre has no direction and gives an empty list.
  const CDPoint u = (p - c) * (1.0 / len);
  return {c + u * r, c - u * r};
}

std::vector<CDPoint> SegmentFootPoints(CDPoint p, const CDPoint* v, int n) {
  std::vector<CDPoint> out;
  if (!IsFinite(p)) return out;
  for (int i = 0; i < n; ++i) {
    CDPoint f;
    // v must hold n + 1 points, as segment i runs from v[i] to v[i + 1]. The foot is taken on the
    // infinite line and can lie outside the segment.
    DistPointLine(v[i], v[i + 1], p, &f);
    if (IsFinite(f)) out.push_back(f);
  }
  return out;
}

std::vector<CDPoint> EllipseFootPoints(CDPoint p, CDPoint q, const CurveData& fig) {
  if (!fig.IsElliptic() || !IsFinite(fig) || !FiniteAll({p, q})) return {};
  const CurveData e = AsArc(fig);
  CDPoint f0, f1;
  EllipseNormalFoot(e, p, q, &f0, 0);
  EllipseNormalFoot(e, p, q, &f1, 1);
  // The list holds both feet or none, so a caller never receives a single one here.
  if (!FiniteAll({f0, f1})) return {};
  return {f0, f1};
}

std::vector<CDPoint> CircleTangentPoints(CDPoint p, double r, CDPoint c) {
  CDPoint out[2];
  if (!FiniteAll({p, c}) || !std::isfinite(r) || !TangentPoints(c, r, p, out)) return {};
  if (!FiniteAll({out[0], out[1]})) return {};
  return {out[0], out[1]};
}

std::vector<CDPoint> EllipseTangentPoints(CDPoint p, CDPoint q, const CurveData& fig) {
  CDPoint t;
  // At most one point, selected by the pick q. For p on the ellipse it is a second point of the
  // tangent at p, not a touching point.
  if (!fig.IsElliptic() || !TangentPointFromPick(p, q, fig, &t)) return {};
  return {t};
}

// ---------------------------------------------------------------------------------
// Circle through a point tangent to two figures.

int TouchingCirclesTangentCircle(CDPoint t, const CurveData& a, const CurveData& b, double* r, CDPoint* c) {
  // Three results steer SolveTwoTangentsPoint: 1 for a circle and 0 for none both end the search,
  // while -1 says that this case does not apply and lets it go on to the general contact test.
  if (!a.IsCircular() || !b.IsCircular()) return 0;
  const CDPoint ca = a.centre, cb = b.centre, d = cb - ca;
  const double ra = a.radius, rb = b.radius, dist = std::hypot(d.x, d.y);
  if (!(dist >= kNear)) return 0;
  CDPoint foot;
  if (DistPointLine(ca, cb, t, &foot) == 0.0) return -1;
  const bool onA = std::fabs(Distance(t, ca) - ra) < kNear, onB = std::fabs(Distance(t, cb) - rb) < kNear;
  if (onA && onB) return 0;
  CDPoint centre;
  double radius;
  // Circles with radii 5 and 2 touch from outside at a centre distance of 7 and from inside at 3,
  // the case tested further down.
  if (std::fabs(dist - ra - rb) < kNear) {
    if (onA || onB) {
      centre = ca + d * (rb / dist);
      radius = dist;
    } else {
      centre = (ca + d * (ra / dist) + t) * 0.5;
      radius = Distance(t, centre);
    }
  } else if (std::fabs(dist - std::fabs(ra - rb)) < kNear) {
    if (onA || onB) {
      centre = (ca - d) + d * ((ra - 2 * rb) / (ra - rb));
      radius = dist;
    } else {
      // The circle on the diameter from the contact point to T: its radius is |T - C|, so it passes through both;
      // the distance from T to A's centre would give a circle through neither.
      centre = (ca + d * (ra / (ra - rb)) + t) * 0.5;
      radius = Distance(t, centre);
    }
  } else {
    return -1;
  }
  if (!IsFinite(centre) || !std::isfinite(radius)) return 0;
  *c = centre;
  *r = radius;
  return 1;
}

int SolveTwoTangentsPoint(CDPoint pa, CDPoint pb, CDPoint t, const CurveData& a0, const CurveData& b0, CDPoint* c,
                          double* r) {
  if (!Usable(a0) || !Usable(b0) || !FiniteAll({pa, pb, t})) return 0;
  const CurveData a = a0.IsStraight() ? MakeLine(a0.p0, a0.p1) : a0;
  const CurveData b = b0.IsStraight() ? MakeLine(b0.p0, b0.p1) : b0;
  CDPoint centre;
  double radius;
  if (!CircumCircle(t, pa, pb, &radius, &centre)) return 0;
  CDPoint fa = pa, fb = pb;
  double d = 0.0;
  // The first circle goes through T and both picks and serves only to choose the side of each
  // foot. Afterwards the picks are replaced by feet, and T stays a fixed point of each circle.
  const int modeA = ChooseFootPoint(a, centre, pa, &fa, &d);
  const int modeB = ChooseFootPoint(b, centre, pb, &fb, &d);
  for (int pass = 0; pass < 50; ++pass) {
    const CDPoint prev = centre;
    if (!CircumCircle(t, fa, fb, &radius, &centre)) return 0;
    *c = centre;
    *r = radius;
    // c and r are written on each pass before this test, so they are meaningful only together with
    // the result 1.
    if (Settled(centre, prev, kNear)) return 1;
    FootOfSide(modeA, a, centre, fa, &fa, &d);
    FootOfSide(modeB, b, centre, fb, &fb, &d);
  }
  if (a.IsCircular() && b.IsCircular()) {
    const int res = TouchingCirclesTangentCircle(t, a, b, r, c);
    if (res != -1) return res;
  }
  if (a.IsStraight() && b.IsStraight()) return 0;
  if (a.IsStraight() || b.IsStraight()) {
    const CurveData& line = a.IsStraight() ? a : b;
    const CurveData& curve = a.IsStraight() ? b : a;
    const CDPoint lastOnLine = a.IsStraight() ? fa : fb;
    if (!curve.IsCircular()) return 0;
    CDPoint foot, f = curve.centre;
    PointLineDistance(line.p0, line.p1, curve.centre, &foot);
    // The start value 1.0 counts as no contact should NearFoot leave it unwritten.
    double dist = 1.0;
    NearFoot(curve, foot, foot, &f, &dist);
    // The foot of the circle's centre on the line lies on the circle as well only if the two touch
    // there. A circle through that contact and T which touches the line there then touches the
    // circle too.
    if (!(dist < kNear)) return 0;
    return SolveTwoPointsTangentFigure(foot, t, lastOnLine, line, c, r);
  }
  if (!a.IsCircular()) return 0;
  CDPoint f = a.centre, g = a.centre;
  double dist = 1.0;
  NearFoot(b, a.centre, a.centre, &f, &dist);
  dist = 1.0;
  NearFoot(a, f, f, &g, &dist);
  // f is a point of b; if it also lies on a, the figures touch at f, and the problem reduces to
  // the circle through f and T that touches b.
  if (!(dist < kNear)) return 0;
  return SolveTwoPointsTangentFigure(f, t, fb, b, c, r);
}

// ---------------------------------------------------------------------------------
// Circle tangent to three figures, line tangent to two curves.

bool SolveThreeTangents(CDPoint pa, CDPoint pb, CDPoint pc, const CurveData& a, const CurveData& b, const CurveData& k,
                        CDPoint* c, double* r) {
  if (!Usable(a) || !Usable(b) || !Usable(k) || !FiniteAll({pa, pb, pc})) return false;
  CDPoint centre;
  double radius;
  if (!CircleFromThreePoints(pa, pb, pc, &centre, &radius)) return false;
  const CurveData* figs[3] = {&a, &b, &k};
  CDPoint feet[3] = {pa, pb, pc};
  int modes[3];
  double d = 0.0;
  // Each pick is overwritten by the foot of the first centre. The circle is a solution once all
  // three feet of its centre lie on it, which is when rebuilding it from the feet no longer moves
  // the centre.
  for (int i = 0; i < 3; ++i) modes[i] = ChooseFootPoint(*figs[i], centre, feet[i], &feet[i], &d);
  for (int pass = 0; pass < 20; ++pass) {
    const CDPoint prev = centre;
    if (!CircleFromThreePoints(feet[0], feet[1], feet[2], &centre, &radius)) return false;
    *c = centre;
    *r = radius;
    if (Settled(centre, prev, kNear)) return true;
    for (int i = 0; i < 3; ++i) FootOfSide(modes[i], *figs[i], centre, feet[i], &feet[i], &d);
  }
  // No settling within 20 passes means failure, although c and r then hold the last circle tried.
  return false;
}

int CommonTangentAtContact(const CurveData& a, const CurveData& b, CDPoint s[2]) {
  CurveGeometry ga, gb;
  if (!GetCurveGeometry(a, &ga) || !GetCurveGeometry(b, &gb) || !IsFinite(a) || !IsFinite(b)) return 0;
  // Equal half axes mark a circle. Two circles about one centre have no single contact point, so
  // they are ruled out before the feet are taken.
  const bool circles = std::fabs(ga.a - ga.b) < kNear && std::fabs(gb.a - gb.b) < kNear;
  if (circles && Settled(ga.centre, gb.centre, kNear)) return 0;
  CDPoint f0 = s[0], f1 = s[1];
  double d = 0.0;
  NearFoot(b, ga.centre, s[0], &f0, &d);
  NearFoot(a, gb.centre, s[1], &f1, &d);
  auto tangentAt = [&](CDPoint f, const CurveGeometry& g, bool test) {
    const double sn = std::sin(g.rotation), cs = std::cos(g.rotation);
    const CDPoint l = ToLocalFrame(f, g.centre, sn, cs);
    // Tests in local coordinates whether f lies on the curve, by a^2*y^2 + b^2*x^2 = a^2*b^2. f is
    // a foot on the other figure, so passing makes it common to both. s is written only after all
    // checks.
    if (test && !(std::fabs(g.a * g.a * l.y * l.y + g.b * g.b * l.x * l.x - g.a * g.a * g.b * g.b) < kNear)) {
      return false;
    }
    const CDPoint p = FromLocalFrame(l, g.centre, sn, cs);
    const CDPoint q = FromLocalFrame(EllipseTangentSecondPoint(l, g.a, g.b), g.centre, sn, cs);
    if (!FiniteAll({p, q})) return false;
    s[0] = p;
    s[1] = q;
    return true;
  };
  // Equal feet are already a common point, so the membership test is skipped. Otherwise either
  // foot may prove to be the contact.
  if (Settled(f0, f1, kNear)) return tangentAt(f0, ga, false) ? 1 : 0;
  if (tangentAt(f0, ga, true) || tangentAt(f1, gb, true)) return 1;
  return 0;
}

int SolveTwoTangentLine(CDPoint pa, CDPoint pb, const CurveData& a, const CurveData& b, CDPoint out[2]) {
  if (!Usable(a) || !Usable(b) || a.IsStraight() || b.IsStraight() || !FiniteAll({pa, pb})) return 0;
  CDPoint t0 = pa, t1 = pb;
  CDPoint s[2] = {pa, pb};
  auto start = [&](const CurveData& f, CDPoint w, CDPoint* t) {
    CDPoint f1 = *t, f2 = *t;
    double d = 0.0;
    const double dn = NearFoot(f, w, *t, &f1, &d), df = FarFoot(f, w, *t, &f2, &d);
    *t = df <= dn ? f2 : f1;
    return df <= dn ? 1 : 0;
  };
  // Both sides are chosen from the picks as given: the second from the first pick, not
  // from the first curve's foot, which can lie on the other side of the line between them.
  const CDPoint w0 = pa + Perp(pb - pa) * 1000, w1 = pb + Perp(pa - pb) * 1000;
  const int modeA = start(a, w0, &t0);
  const int modeB = start(b, w1, &t1);
  bool settled = false;
  for (int pass = 0; pass < 20 && !settled; ++pass) {
    const CDPoint prev0 = t0, prev1 = t1;
    double d = 0.0;
    FootOfSide(modeA, a, t0 + Perp(t1 - t0) * 1000, t0, &t0, &d);
    // Uses the t0 just updated, while the first foot was found with the previous t1. Each point is
    // the foot of a far point on the perpendicular to t0-t1, so at rest the line is at right
    // angles to both normals and touches both curves.
    FootOfSide(modeB, b, t1 + Perp(t0 - t1) * 1000, t1, &t1, &d);
    settled = Settled(t0, prev0, kNear) && Settled(t1, prev1, kNear);
  }
  // Two equal points define no line. That happens where the curves touch, and
  // CommonTangentAtContact then supplies two points on the shared tangent.
  if (settled && !Settled(t0, t1, kNear) && FiniteAll({t0, t1})) {
    out[0] = t0;
    out[1] = t1;
    return 2;
  }
  if (!CommonTangentAtContact(a, b, s)) return 0;
  out[0] = s[0];
  out[1] = s[1];
  return 2;
}

}  // namespace quillarc
