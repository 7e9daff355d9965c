/*
 * Turns circles, ellipses and their arcs into polylines, taking sines and cosines from the
 * half-degree table in _CKMVar, which must be filled beforehand. A step in degrees, such as
 * _kGetArcStepDeg chooses, is first turned into a whole number of half-degrees. With a null out, a
 * generator just returns its point count, so a caller can size the buffer and call again with the
 * same arguments. Non-finite sizes or angles give 0 points.
 */
#include "ombrel/curves.h"

#include <cmath>

#include "ombrel/geometry.h"

namespace ombrel {

namespace {

constexpr double kDegPerRad = 57.29577951308232;

// The working step in half-degrees: n = trunc(2 step), m = 180 div n, h = 180 div m.
int HalfDegreeStep(double step) {
  // Written as a negation so that NaN also falls back to 0.5.
  if (!(step >= 0.5)) step = 0.5;
  if (step > 90.0) step = 90.0;
  // The result is at least n, so the step is not finer than asked: 7 degrees gives n = 14, m = 12,
  // h = 15, or 7.5 degrees.
  const int n = static_cast<int>(step * 2.0);
  const int m = 180 / n;
  return 180 / m;
}

// Rounds up because h need not divide 180: h = 25 gives 8 points, at 0 to 175, and the last gap is
// shorter.
int QuarterSteps(int h) { return (180 + h - 1) / h; }

// (cos, sin) of half-degree index k (0 <= k < 1440) from the table, by quadrant.
tagDVT2D UnitAt(int k) {
  const double* s = _CKMVar::sm_sinT;
  // Index 270 is 135 degrees: t = 90 in the second quadrant, giving (-s[90], s[90]). Two turns are
  // accepted because DdaArc may raise the end by one.
  const int t = k % 180;
  switch ((k / 180) % 4) {
    case 0: return {s[180 - t], s[t]};
    case 1: return {-s[t], s[180 - t]};
    case 2: return {-s[180 - t], -s[t]};
    default: return {s[t], -s[180 - t]};
  }
}

double PositiveAngle(double a) { return a < 0.0 ? a + k2Pi : a; }

// The arc list shared by circular and elliptic arcs: a1, a2 are the parameter angles of
// start and end; `at` maps a half-degree index to its point.
template <typename PointAt>
int DdaArc(double a1, double a2, tagDVT2D start, tagDVT2D end, tagDVT2D* out, double step, int ccw, double* length,
           PointAt at) {
  if (!std::isfinite(a1) || !std::isfinite(a2)) return 0;
  // A clockwise arc is swept counter-clockwise from its end and written from the back, so out
  // still runs from start to end.
  if (!ccw) std::swap(a1, a2);
  a1 = PositiveAngle(a1), a2 = PositiveAngle(a2);
  if (a1 > a2) a2 += k2Pi;
  const int h = HalfDegreeStep(step);
  // u and v bound the table indices between the ends, keeping clear of both. From 0 to 90 degrees
  // with h = 15, v = 1 and u = 179, so 12 inner points plus 2 ends make 14.
  const int u = static_cast<int>(std::trunc(a2 * kDegPerRad * 2.0 - 0.5));
  const int v = 1 - static_cast<int>(std::trunc(-2.0 * a1 * kDegPerRad));
  const int count = u < v ? 2 : (u - v) / h + 3;
  if (!out) return count;
  // The ends are stored as given, not recomputed, so the polyline meets its neighbours exactly.
  out[0] = start;
  out[count - 1] = end;
  int slot = ccw ? 1 : count - 2;
  for (int k = v; k <= u; k += h) {
    out[slot] = at(k);
    slot += ccw ? 1 : -1;
  }
  // This is the length of the chords, not of the true arc, and a sizing call does not write it.
  if (length) {
    *length = 0.0;
    *length = kDistanceOfPoly2D(count, out);
  }
  return count;
}

}  // namespace

// Larger radii get smaller steps. Without relative, unit and fine are ignored. With it the ratio
// counts: radius 50 and unit 10 give 5, hence 12 degrees, and fine cuts that to 1.5, with 0.5 as
// the floor.
double _kGetArcStepDeg(double radius, int relative, double unit, int fine) {
  if (!relative) {
    const double c = radius;
    if (c <= 1) return 90;
    if (c <= 2) return 45;
    if (c <= 8) return 22.5;
    if (c <= 16) return 18;
    if (c <= 32) return 15;
    if (c < 102) return 10;
    if (c <= 410) return 6;
    if (c <= 1230) return 4.5;
    if (c <= 4981) return 2.5;
    if (c <= 9341) return 2.0;
    if (c <= 18682) return 1.5;
    return 1.0;
  }
  static const double T[] = {0.5, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1000};
  static const double S[] = {45, 30, 20, 15, 12, 8, 6, 4, 3, 2, 1, 0.5};
  const double c = radius / unit;
  double step = 0.5;
  for (int i = 0; i < 12; ++i) {
    if (c <= T[i]) {
      step = S[i];
      break;
    }
  }
  if (fine) {
    step *= 0.125;
    if (step <= 0.5) step = 0.5;
  }
  return step;
}

int _kGetDdaCirc(tagDVT2D centre, double radius, tagDVT2D* out, double step) {
  if (!std::isfinite(radius)) return 0;
  const int h = HalfDegreeStep(step);
  const int q = QuarterSteps(h);
  const int count = 4 * q + 1;
  if (!out) return count;
  const double* s = _CKMVar::sm_sinT;
  for (int k = 0; k < q; ++k) out[k] = {radius * s[180 - k * h], radius * s[k * h]};
  // The second quarter is the first turned by 90 degrees, still about the origin.
  for (int k = 0; k < q; ++k) out[q + k] = {-out[k].y, out[k].x};
  for (int k = 0; k < 2 * q; ++k) {
    // The opposite point must be written first, since the next line replaces the offset it is
    // built from.
    out[2 * q + k] = {centre.x - out[k].x, centre.y - out[k].y};
    out[k] = {centre.x + out[k].x, centre.y + out[k].y};
  }
  out[4 * q] = out[0];
  return count;
}

int _kGetDdaArc(tagDVT2D centre, tagDVT2D start, tagDVT2D end, double radius, tagDVT2D* out, double step, int ccw,
                double* length) {
  if (!std::isfinite(radius)) return 0;
  const double a1 = std::atan2(start.y - centre.y, start.x - centre.x);
  const double a2 = std::atan2(end.y - centre.y, end.x - centre.x);
  return DdaArc(a1, a2, start, end, out, step, ccw, length, [&](int k) {
    const tagDVT2D u = UnitAt(k);
    return tagDVT2D{centre.x + radius * u.x, centre.y + radius * u.y};
  });
}

int _kGetDdaOval(tagDVT2D centre, double a, double b, double angle, tagDVT2D* out, double step) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(angle)) return 0;
  const int h = HalfDegreeStep(step);
  const int q = QuarterSteps(h);
  const int count = 4 * q + 1;
  if (!out) return count;
  const double* s = _CKMVar::sm_sinT;
  int n = 0;
  for (int k = 0; k < q; ++k) out[n++] = {a * s[180 - k * h], b * s[k * h]};
  // The quarter stops short of 90 degrees, so its end is added by hand. The mirrored quarter then
  // runs backwards to keep the points in turning order.
  out[n++] = {0.0, b};
  for (int k = q - 1; k >= 1; --k) out[n++] = {-out[k].x, out[k].y};
  for (int k = 0; k < 2 * q; ++k) out[n++] = {-out[k].x, -out[k].y};
  const double c = std::cos(angle), sn = std::sin(angle);
  // Rotation and shift come last, because the mirroring above works only about the origin and
  // along the axes.
  for (int k = 0; k < 4 * q; ++k) {
    const tagDVT2D p = out[k];
    out[k] = {c * p.x - sn * p.y + centre.x, sn * p.x + c * p.y + centre.y};
  }
  out[4 * q] = out[0];
  return count;
}

int _kGetDdaEarc(tagDVT2D centre, tagDVT2D start, tagDVT2D end, double a, double b, double angle, tagDVT2D* out,
                 double step, int ccw, double* length) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(angle)) return 0;
  const double c = std::cos(angle), sn = std::sin(angle);
  auto param = [&](tagDVT2D p) {
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    const double X = c * dx + sn * dy, Y = -sn * dx + c * dy;
    // Gives the ellipse parameter, not the polar angle, without dividing by a semi-axis. With a =
    // 2, b = 1, the point (1.414, 0.707) yields 45 degrees, although it is seen at about 26.6.
    return std::atan2(Y * a, X * b);
  };
  return DdaArc(param(start), param(end), start, end, out, step, ccw, length, [&](int k) {
    const tagDVT2D u = UnitAt(k);
    const double x = a * u.x, y = b * u.y;
    return tagDVT2D{c * x - sn * y + centre.x, sn * x + c * y + centre.y};
  });
}

}  // namespace ombrel
