/*
 * Replaces an elliptic arc by a chain of counterclockwise circular arcs. The full ellipse is first
 * modelled, centred on the origin with its long axis on x, as a ring of eight arcs; the start and
 * end angles are then located on that ring, the arcs between them are collected, and the result is
 * turned and moved into drawing coordinates. Failure travels as kFarPoint from the geometric
 * helpers and as a count of 0 from the chain builders.
 */
#include "solvers/arcchain.h"

#include <cmath>
#include <numbers>

#include "solvers/intersect.h"
#include "solvers/vectors.h"

namespace quillarc {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kNear = 1e-6;

bool IsFar(CDPoint p) { return p.x == kFarPoint.x && p.y == kFarPoint.y; }

}  // namespace

CDPoint RotateAbout(CDPoint p, CDPoint q, double angle) { return q + VecRotate(angle, p - q); }

// Maps an angle into 0 to 2 pi, with exactly 2 pi kept as it is. std::fmod keeps the sign of its
// input, so -1 comes back as -1 and needs a full turn added, giving about 5.283. A non-finite
// angle becomes 0.
double WrapAngle2Pi(double angle) {
  if (!std::isfinite(angle)) return 0.0;
  if (angle >= 0 && angle <= kTwoPi) return angle;
  angle = std::fmod(angle, kTwoPi);
  return angle < 0 ? angle + kTwoPi : angle;
}

int WrapArcIndex8(int index) { return ((index % 8) + 8) % 8; }

// Intersects the circle of radius r1 about c1 with that of radius r2 about c2 and returns the
// crossing nearer the origin. Here m is the foot on the line of centres and n the perpendicular to
// it.
CDPoint TransitionArcCentre(CDPoint c1, double r1, CDPoint c2, double r2) {
  const CDPoint d = c2 - c1;
  const double e = d.x * d.x + d.y * d.y;
  // Nearly concentric circles have no usable crossing. The negated test also catches NaN, as does
  // the one on l below.
  if (!(e >= kNear)) return kFarPoint;
  const double f = r1 * r1, g = r2 * r2, h = g - f;
  const double l = 2 * e * (f + g) - e * e - h * h;
  if (!(l >= -kNear)) return kFarPoint;
  const CDPoint m = c1 + d * (0.5 - h * 0.5 / e);
  if (l < kNear) return m;
  const double t = (0.5 / e) * std::sqrt(l);
  const CDPoint n(-d.y, d.x);
  const CDPoint p = m + n * t, q = m - n * t;
  return PointDistance2(p, {}) < PointDistance2(q, {}) ? p : q;
}

// Returns the farther point where the ray from o at the given angle meets the circle about k. c is
// the distance of k from the ray's line and s the squared half chord, so a near-zero s is treated
// as a tangent. Points behind o do not count.
CDPoint RayCircleFarPoint(CDPoint k, double r, CDPoint o, double angle) {
  const CDPoint d(std::cos(angle), std::sin(angle));
  const CDPoint w = k - o;
  const double c = d.x * w.y - d.y * w.x;
  const double s = r * r - c * c;
  if (s < -kNear) return kFarPoint;
  const double m = d.x * w.x + d.y * w.y;
  if (s >= kNear) {
    const double t = m + std::sqrt(s);
    return t > 0 ? o + d * t : kFarPoint;
  }
  return m > 0 ? o + d * m : kFarPoint;
}

// Needs a >= b > 0. The end arcs take the ellipse's radii of curvature, b*b/a and a*a/b, and the
// joining arc takes sqrt(a*b). For a = 2, b = 1 that is radius 0.5 about (1.5, 0), radius 4 about
// (0, -3) and about 1.414 between them.
bool BuildApproxRing(double a, double b, ApproxRing* ring) {
  const CDPoint k1(a - b * b / a, 0.0), k2(0.0, b - a * a / b);
  const double r1 = b * b / a, r2 = a * a / b, r = std::sqrt(a * b);
  // The joining arc touches both neighbours from inside, so its centre lies r - r1 from k1 and r2
  // - r from k2.
  const CDPoint t = TransitionArcCentre(k1, r - r1, k2, r2 - r);
  if (IsFar(t)) return false;
  const double phi1 = std::atan2(k1.y - t.y, k1.x - t.x);
  const CDPoint p1 = RotateAbout({a, 0.0}, k1, phi1);
  const double psi = std::atan2(t.y - k2.y, t.x - k2.x) - phi1;
  const CDPoint p2 = RotateAbout(p1, t, psi);
  const double al1 = std::atan2(p1.y, p1.x), al2 = std::atan2(p2.y, p2.x);
  auto mx = [](CDPoint p) { return CDPoint(-p.x, p.y); };
  auto my = [](CDPoint p) { return CDPoint(p.x, -p.y); };
  auto mxy = [](CDPoint p) { return CDPoint(-p.x, -p.y); };
  *ring = ApproxRing{{
      {my(p1), p1, k1, kTwoPi - al1, al1, r1},
      {p1, p2, t, al1, al2, r},
      {p2, mx(p2), k2, al2, kPi - al2, r2},
      {mx(p2), mx(p1), mx(t), kPi - al2, kPi - al1, r},
      {mx(p1), mxy(p1), mx(k1), kPi - al1, kPi + al1, r1},
      {mxy(p1), mxy(p2), mxy(t), kPi + al1, kPi + al2, r},
      {mxy(p2), my(p2), my(k2), kPi + al2, kTwoPi - al2, r2},
      {my(p2), my(p1), my(t), kTwoPi - al2, kTwoPi - al1, r},
  }};
  return true;
}

int LocateApproxArc(const ApproxRing& ring, CDPoint* out, double angle) {
  angle = WrapAngle2Pi(angle);
  for (int k = 0; k < 8; ++k) {
    const ApproxArcRecord& rec = ring[k];
    // Arc 0 straddles angle 0, so its range wraps and needs "or"; the other ranges are half-open,
    // which gives a joint to one arc.
    const bool covers = k == 0 ? (angle >= rec.from || angle < rec.to) : (rec.from <= angle && angle < rec.to);
    if (covers) {
      *out = RayCircleFarPoint(rec.centre, rec.radius, {}, angle);
      return k;
    }
  }
  return -1;
}

namespace {
// The chain in drawing coordinates from the polar angles s and e of the ellipse's
// frame; returns the count written to work.
int EllipseArcApproximation(double a, double b, CDPoint c, double theta, double s, double e,
                            std::array<CurveData, 10>& work) {
  a = std::fabs(a);
  b = std::fabs(b);
  if (!(a >= kNear) || !(b >= kNear) || a < b) return 0;
  if (a - b < kNear) {
    const CDPoint us(std::cos(s + theta), std::sin(s + theta)), ue(std::cos(e + theta), std::sin(e + theta));
    const CDPoint ps = c + us * a;
    // A full circle only when the two directions agree; opposite ones are a half turn.
    const bool full = std::fabs(VecCross(us, ue)) < kNear && VecDot(us, ue) > 0;
    work[0] = MakeArc(c, a, ps, full ? ps : c + ue * a, 1);
    return 1;
  }
  ApproxRing ring;
  if (!BuildApproxRing(a, b, &ring)) return 0;
  CDPoint ps, pe;
  const int is = LocateApproxArc(ring, &ps, s), ie = LocateApproxArc(ring, &pe, e);
  if (is < 0 || ie < 0 || IsFar(ps) || IsFar(pe)) return 0;
  bool around;
  if (is == ie && is != 0) {
    if (std::fabs(s - e) < kNear) pe = ps;
    around = std::fabs(s - e) < kNear || s > e;
  } else if (is == ie) {
    // Inside arc 0 the raw angles jump at 2 pi. A quarter turn moves the jump away: s = 6.2 and e
    // = 0.1 become about 1.49 and 1.67, a short arc and not a trip round the ring.
    const double ws = WrapAngle2Pi(s + kPi / 2), we = WrapAngle2Pi(e + kPi / 2);
    if (std::fabs(ws - we) < kNear) pe = ps;
    around = std::fabs(ws - we) < kNear || we < ws;
  } else {
    around = true;
  }
  int n = 0;
  auto add = [&](int k, CDPoint from, CDPoint to) { work[n++] = MakeArc(ring[k].centre, ring[k].radius, from, to, 1); };
  if (!around) {
    add(is, ps, pe);
  } else {
    // If both ends lie on the same arc this gives nine pieces: its tail, the seven other arcs and
    // its head.
    add(is, ps, ring[is].end);
    for (int k = WrapArcIndex8(is + 1); k != ie; k = WrapArcIndex8(k + 1)) add(k, ring[k].start, ring[k].end);
    add(ie, ring[ie].start, pe);
  }
  for (int i = 0; i < n; ++i) {
    CurveData& arc = work[i];
    arc.start = c + RotateAbout(arc.start, {}, theta);
    arc.end = c + RotateAbout(arc.end, {}, theta);
    arc.centre = c + RotateAbout(arc.centre, {}, theta);
  }
  return n;
}
}  // namespace

int ApproximateEArcByArcs(CDPoint c, CDPoint s, CDPoint e, double theta, double a, double b, double direction,
                          std::array<CurveData, 9>& out) {
  a = std::fabs(a);
  b = std::fabs(b);
  // The ring needs the longer axis first, so the axes change places and the frame turns by a
  // quarter.
  if (a < b) {
    std::swap(a, b);
    theta += kPi / 2;
  }
  // A clockwise arc covers the same points as the counterclockwise one with its ends exchanged.
  if (direction < 1.0) std::swap(s, e);
  const CDPoint r = c + CDPoint(std::cos(theta), std::sin(theta));
  double sa = ArcSweepAngle(c, r, s);
  if (std::fabs(sa - kTwoPi) < kNear) sa = 0.0;
  const double ea = ArcSweepAngle(c, r, e);
  std::array<CurveData, 10> work;
  const int n = EllipseArcApproximation(a, b, c, theta, sa, ea, work);
  int written = 0;
  for (int i = 0; i < n; ++i) {
    const CurveData& arc = work[i];
    // A one-arc chain whose ends agree is a full circle, not an empty arc.
    const bool full = n == 1 && arc.start.x == arc.end.x && arc.start.y == arc.end.y;
    // An end that falls on a joint leaves an arc of no length, whose equal ends would read as a
    // full circle.
    if (arc.radius < 0 || (!full && PointsCoincide(arc.start, arc.end, kNear))) continue;
    out[written++] = arc;
  }
  return written;
}

}  // namespace quillarc
