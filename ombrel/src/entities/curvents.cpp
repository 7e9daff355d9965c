// Arcs, ellipses, elliptic arcs and splines.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ombrel/base.h"
#include "ombrel/curves.h"
#include "ombrel/device.h"
#include "ombrel/entities.h"
#include "ombrel/geometry.h"
#include "ombrel/transform.h"
#include "common.h"

namespace ombrel {

using detail::IntoTurn;
using detail::PositiveAngle;

namespace {

// In radians, about 0.005 degrees: an arc whose sweep is smaller than this is taken as a full
// circle.
constexpr double kCloseAngle = 8.726646259971648e-05;

// Quadrant of a vector from the centre: 0 for x > 0, y >= 0, then counter-clockwise; -1 for (0, 0).
int Quadrant(double x, double y) {
  // Each half axis belongs to the quadrant it opens: (1, 0) gives 0, (0, 1) gives 1, (-1, 0) gives
  // 2 and (0, -1) gives 3. The arc's region calculation relies on this when it counts the axes
  // passed.
  if (x > 0 && y >= 0) return 0;
  if (x <= 0 && y > 0) return 1;
  if (x < 0 && y <= 0) return 2;
  if (x >= 0 && y < 0) return 3;
  return -1;
}

}  // namespace

// Arc record.

void _CMxArc::ckMove(double dx, double dy) { _kMoveVt2Ds(3, &centre, dx, dy); }

// The three points are passed as one array that begins at centre, so centre, start and end must
// stay adjacent and in this order in the record. The other transformations rely on the same
// layout.
void _CMxArc::ckScale(tagDVT2D p, double f) {
  _kScaleVt2Ds(3, &centre, p, f);
  radius *= f;
}

void _CMxArc::ckRotate(tagDVT2D p, double s, double cs) { _kRotateVt2Ds(3, &centre, p, s, cs); }

// Mirroring at the horizontal line y = h turns counter-clockwise into clockwise, so dir has to
// flip for the arc to keep covering the mirrored piece and not its complement.
void _CMxArc::_ckMirror(double h) {
  _kMirrorVt2Ds(3, &centre, h);
  dir = !dir;
}

// Flipping dir alone would select the other part of the circle; swapping the ends as well keeps
// the same curve and merely runs it backwards.
void _CMxArc::ckReverseDir() {
  dir = !dir;
  std::swap(start, end);
}

// A refused point gives 0 and leaves the arc unchanged. Centre and radius are not fitted to a new
// end, so the caller has to pass a point that lies on the circle.
int _CMxArc::ckChxTermVt(int which, tagDVT2D p) {
  if (_kCheckEqual1Px2P(&p, &start, 1e-6)) return 0;
  (which ? end : start) = p;
  return 1;
}

// Gives the arc as a counter-clockwise range with a0 <= a1, whatever dir says. Angles of 350 and
// 10 degrees become 350 to 370, so a1 may exceed a full turn and callers must also test an angle
// with a turn added. The result is 1 only for a closed circle, and only when closeTest asks for
// that check.
int _CMxArc::_ckGetTermAngle(double& a0, double& a1, int closeTest) const {
  a0 = _kGetAngleLine2P(centre, start);
  a1 = _kGetAngleLine2P(centre, end);
  if (!dir) std::swap(a0, a1);
  if (a1 < a0) a1 += k2Pi;
  if (!closeTest) return 0;
  if (a1 - a0 < kCloseAngle) {
    a1 = a0 + k2Pi;
    return 1;
  }
  return 0;
}

// Tests the sector between centre and arc, not the curve itself: first the distance from the
// centre, then the direction. A closed circle needs the distance alone.
int _CMxArc::ckIsInSide(tagDVT2D p, double tol) const {
  if ((radius + tol) * (radius + tol) < kDistance2Dp2(&p, &centre)) return 0;
  double a0, a1;
  if (_ckGetTermAngle(a0, a1, 1)) return 1;
  const double t = _kGetAngleLine2P(centre, p);
  auto in = [&](double v) { return a0 - 1e-6 <= v && v <= a1 + 1e-6; };
  // With a range of 350 to 370 degrees, a point at 5 degrees is found through 365.
  return in(t) || in(t + k2Pi);
}

// Judges the direction from the centre alone; the distance of p from the curve plays no part, and
// the angle gets no tolerance.
int _CMxArc::_ckIsInArc(tagDVT2D p) const {
  double a0, a1;
  if (_ckGetTermAngle(a0, a1, 1)) return 1;
  const double t = _kGetAngleLine2P(centre, p);
  return (a0 <= t && t <= a1) || (a0 <= t + k2Pi && t + k2Pi <= a1);
}

void _CMxArc::ckCalReg2D(CKDReg2D* r) const {
  // The negated comparison also catches a NaN radius; such an arc shrinks to its centre point.
  if (!(radius >= 1e-200)) {
    r->kInit(&centre);
    return;
  }
  if (_kCheckEqual1Px1P(&start, &end, 1e-6)) {
    *r = CKDReg2D(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius);
    return;
  }
  // The box of the two ends is the start; what remains is to widen it to each axis extreme that
  // the arc passes on its way.
  CKDReg2D::kGetReg2D(&start, &end, r);
  const tagDVT2D& from = dir ? start : end;
  const tagDVT2D& to = dir ? end : start;
  const int h = Quadrant(from.x - centre.x, from.y - centre.y), o = Quadrant(to.x - centre.x, to.y - centre.y);
  // An end lying on the centre has no quadrant, so the box of the ends stands.
  if (h < 0 || o < 0) return;
  int u;
  if (o > h)
    u = o;
  else if (o < h)
    u = o + 4;
  else {
    // Both ends share a quadrant, so the arc is either a short piece within it or nearly a full
    // turn. Counter-clockwise, y rises in quadrants 0 and 3 and falls in 1 and 2, which tells the
    // two apart: the short piece passes no extreme, the long one all four.
    const bool further = (o == 0 || o == 3) ? from.y < to.y : from.y > to.y;
    u = further ? o : o + 4;
  }
  // Entering quadrant k passes one extreme. From quadrant 0 to 2 the steps are 1 and 2, giving
  // ymax and xmin; from 3 to 0, u is 4 and the single step gives xmax.
  for (int k = h + 1; k <= u; ++k) {
    switch (k % 4) {
      case 1: r->ymax = centre.y + radius; break;
      case 2: r->xmin = centre.x - radius; break;
      case 3: r->ymin = centre.y - radius; break;
      default: r->xmax = centre.x + radius; break;
    }
  }
}

int _CMxArc::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) out[0] = centre, out[1] = start, out[2] = end;
  return 3;
}

int _CMxArc::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) const {
  ckGetFeatureVts(out);
  if (count) *count = 3;
  return 1;
}

tagDVT2D* _CMxArc::ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) {
  static const unsigned char kKinds[3] = {0xFE, 0, 0};
  if (count) *count = 3;
  if (closed) *closed = 1;
  if (kinds) *kinds = kKinds;
  // Points into the record itself, so it is valid as long as the arc is, and writing through it
  // changes the arc.
  return &centre;
}

// Runs without the closing test, so coinciding ends give a zero sweep and the result is the end
// point itself. For a range of 350 to 370 degrees the middle lies at 360.
int _CMxArc::_ckGetSegMiddleVt(tagDVT2D* out) const {
  double a0, a1;
  _ckGetTermAngle(a0, a1, 0);
  const double m = (a0 + a1) / 2;
  *out = {centre.x + radius * std::cos(m), centre.y + radius * std::sin(m)};
  return 1;
}

// Gives one point for an open arc and the four axis points for a closed circle, so out must have
// room for four. With a null out it just counts.
int _CMxArc::ckGetMiddleVts(tagDVT2D* out) const {
  if (!(radius >= 1e-200)) {
    if (out) *out = centre;
    return 1;
  }
  double a0, a1;
  if (_ckGetTermAngle(a0, a1, 1)) {
    if (out) {
      const double x = centre.x, y = centre.y, r = radius;
      out[0] = {x + r, y}, out[1] = {x, y + r}, out[2] = {x - r, y}, out[3] = {x, y - r};
    }
    return 4;
  }
  if (out) _ckGetSegMiddleVt(out);
  return 1;
}

int _CMxArc::ckGetTangentDir(tagDVT2D p, tagDVT2D* d) const {
  if (!_kGet2dDir_Circ(&p, &centre, radius, d)) return 0;
  // The direction found for the circle is negated for a clockwise arc, so it follows the arc's own
  // run.
  if (!dir) d->x = -d->x, d->y = -d->y;
  return 1;
}

int _CMxArc::ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const { return _kGetPrjVt_Circ(&p, &centre, radius, out); }

// Angular way from t0 to p, or a full turn without p. A d of 0 runs with the arc and 1 against it,
// which is why dir is folded in first. With dir set, d = 0, t0 at 350 degrees and p at 10, the
// difference of -340 becomes 20.
double _CMxArc::ckGetDT(unsigned char d, double t0, const tagDVT2D* p) const {
  if (!p) return k2Pi;
  const double t = _kGetAngleLine2P(centre, *p);
  const int effective = dir ? d : (d == 0);
  double v = effective == 1 ? t0 - t : t - t0;
  // A difference within 1e-6 of zero is left alone; rounding just below zero would otherwise turn
  // into almost a full turn.
  if (std::fabs(v) > 1e-6 && v < 0.0) v = IntoTurn(v);
  if (v >= k2Pi) v = std::fmod(v, k2Pi);
  return v;
}

// Cuts a piece out of the arc: a flagged point replaces the end on its side, an unflagged one
// falls back to the arc's own end. When reversed, those ends trade places along with dir, so the
// piece stays on the same curve.
void _CMxArc::_ckGetSegEnt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                           _CMxArc* out) const {
  *out = *this;
  if (reverse) out->dir = !dir;
  out->start = use1 ? p1 : (reverse ? end : start);
  out->end = use2 ? p2 : (reverse ? start : end);
}

void _CMxArc::ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                            CKDReg2D* region) const {
  _CMxArc seg;
  _ckGetSegEnt(reverse, use1, p1, use2, p2, &seg);
  (use1 || use2 ? seg : *this).ckCalReg2D(region);
}

// With a device the points are in device units, as a line's are.
int _CMxArc::ckGetDda(tagDVT2D* out, const CKDC* dc) const {
  if (dc) return dc->kGetDdaArc(this, out, nullptr);
  return _kGetDdaArc(centre, start, end, radius, out, 1.0, dir != 0, nullptr);
}

int _CMxArc::ckOffset(int side, double distance) {
  // Side is relative to the run of the arc, so it changes sign for a clockwise one. With radius
  // 10, distance 3 and side -1, a counter-clockwise arc shrinks to 7 and a clockwise one grows to
  // 13.
  if (!dir) side = -side;
  const double r = side < 0 ? radius - distance : radius + distance;
  // Refused before a field is touched, so an offset that would use up the radius leaves the arc as
  // it was.
  if (!(r >= 1e-6)) return 0;
  const double f = r / radius;
  _kScaleVt2D(&start, centre, f);
  _kScaleVt2D(&end, centre, f);
  radius = r;
  return 1;
}

// The fields' bytes up to the last one; the record's tail padding holds no value.
int _CMxArc::ckIsClone(const _CMxArc* other) const {
  // The comparison is bitwise: there is no tolerance, and 0.0 differs from -0.0.
  return std::memcmp(static_cast<const tagMxARC*>(this), static_cast<const tagMxARC*>(other),
                     offsetof(tagMxARC, dir) + sizeof(tagMxARC::dir)) == 0;
}

int _CMxArc::ckDraw(CKDC* dc) const {
  dc->ckDrawArc(this);
  return 1;
}

void CMxArc::ckMove(double dx, double dy) {
  _CMxArc::ckMove(dx, dy);
  // A shift keeps the shape of the cached box, so it is moved along and needs no new calculation;
  // if it was stale it stays marked so.
  m_reg.ckMove(dx, dy);
}

void CMxArc::ckScale(tagDVT2D c, double f, CMxBase*) {
  _CMxArc::ckScale(c, f);
  // The box is not worked out here but on the next ckGetReg2D, so a chain of changes costs one
  // calculation. Rotating and mirroring do the same.
  m_regStale = true;
}

void CMxArc::ckRotate(tagDVT2D c, double s, double cs, CMxBase*) {
  _CMxArc::ckRotate(c, s, cs);
  m_regStale = true;
}

void CMxArc::_ckMirror(double h) {
  _CMxArc::_ckMirror(h);
  m_regStale = true;
}

void CMxArc::ckCalReg2D(CKDReg2D* region, CMxBase*) {
  _CMxArc::ckCalReg2D(&m_reg);
  m_regStale = false;
  if (region) *region = m_reg;
}

int CMxArc::ckGetReg2D(CKDReg2D* region) {
  if (m_regStale) ckCalReg2D(nullptr, nullptr);
  *region = m_reg;
  return 1;
}

int CMxArc::ckGetReg2D(CKDReg2D* region, int withCentre) {
  ckGetReg2D(region);
  // The caller's copy alone grows; the cached m_reg stays the box of the curve.
  if (withCentre) region->kExpand(centre);
  return 1;
}

void CMxArc::ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                           CKDReg2D* region) {
  if (use1 || use2)
    _CMxArc::ckGetSegReg2D(reverse, use1, p1, use2, p2, region);
  else
    ckGetReg2D(region);
}

int CMxArc::ckGetSegMiddleVt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                             tagDVT2D* out) {
  _CMxArc seg;
  _ckGetSegEnt(reverse, use1, p1, use2, p2, &seg);
  return seg._ckGetSegMiddleVt(out);
}

double CMxArc::ckGetT(tagDVT2D p) const { return _kGetAngleLine2P(centre, p); }

// Exposes start and end in place. A caller that changes them has to run ckCalReg2D afterwards,
// since nothing here marks the cached box stale.
tagDVT2D* CMxArc::ckGetKnotVt(int* count) {
  if (count) *count = 2;
  return &start;
}

tagDVT2D* CMxArc::_ckGetAnyVt(unsigned char* out) {
  if (out) *out = 0;
  return &start;
}

// Ellipse record.

void _CMxOval::ckScale(tagDVT2D p, double f) {
  _kScaleVt2D(&centre, p, f);
  a *= f, b *= f;
}

void _CMxOval::ckRotate(tagDVT2D p, double s, double cs) {
  _kRotateVt2D(centre, &centre, p, s, cs);
  // atan2 recovers the turn from its sine and cosine. An axis at 10 degrees turned by -30 gives
  // -20, which PositiveAngle brings to 340.
  angle = PositiveAngle(angle + std::atan2(s, cs));
}

// Reflection negates the slope of the axis, written as a full turn less the angle. With h = 5, a
// centre at y = 3 moves to 7.
void _CMxOval::_ckMirror(double h) {
  centre.y = 2 * h - centre.y;
  angle = k2Pi - angle;
}

// Writes the centre and then the four axis ends, so out needs room for five points.
int _CMxOval::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) out[0] = centre, _ckGetSegMiddleVt(out + 1);
  return 5;
}

int _CMxOval::_ckGetSegMiddleVt(tagDVT2D* out) const {
  const double ux = std::cos(angle), uy = std::sin(angle);
  out[0] = {centre.x + a * ux, centre.y + a * uy};
  out[1] = {centre.x - b * uy, centre.y + b * ux};
  out[2] = {centre.x - a * ux, centre.y - a * uy};
  out[3] = {centre.x + b * uy, centre.y - b * ux};
  return 4;
}

void _CMxOval::ckCalReg2D(CKDReg2D* r) const {
  const double c = std::cos(angle), s = std::sin(angle);
  // Half extents of a turned ellipse in closed form. At 0 degrees they are a and b, at 90 degrees
  // b and a.
  const double w = std::sqrt(a * a * c * c + b * b * s * s), h = std::sqrt(a * a * s * s + b * b * c * c);
  *r = CKDReg2D(centre.x - w, centre.y - h, centre.x + w, centre.y + h);
}

int _CMxOval::ckIsInSide(tagDVT2D p, double tol) const {
  const double c = std::cos(angle), s = std::sin(angle);
  const double dx = p.x - centre.x, dy = p.y - centre.y;
  // The point is turned into the ellipse's own axes and divided by the half axes, each widened by
  // the tolerance; the ellipse then becomes the unit circle.
  const double x = (c * dx + s * dy) / (a + tol), y = (-s * dx + c * dy) / (b + tol);
  return x * x + y * y <= 1.0;
}

int _CMxOval::ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const {
  return _kGet2dDir_Elli(&p, &centre, a, b, angle, dir);
}

int _CMxOval::ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const { return _kGetPrjVt_Elli(&p, &centre, a, b, angle, out); }

namespace {
// Gives the ellipse parameter, not the polar angle. Multiplying crosswise by a and b equals
// atan2(y / b, x / a) without dividing. For an unturned ellipse with a = 2 and b = 1, the point
// (1.414, 0.707) gives 45 degrees, though it is seen at about 27.
double EllipseParam(tagDVT2D p, tagDVT2D c, double a, double b, double angle) {
  const double cs = std::cos(angle), s = std::sin(angle);
  const double dx = p.x - c.x, dy = p.y - c.y;
  const double t = std::atan2((-s * dx + cs * dy) * a, (cs * dx + s * dy) * b);
  return t < 0.0 ? t + k2Pi : t;
}

// Inverse of EllipseParam for points on the curve: the point is built on the ellipse's own axes
// and then turned and shifted into place.
tagDVT2D EllipsePoint(tagDVT2D c, double a, double b, double angle, double t) {
  const double x = a * std::cos(t), y = b * std::sin(t), cs = std::cos(angle), s = std::sin(angle);
  return {c.x + cs * x - s * y, c.y + s * x + cs * y};
}
}  // namespace

double _CMxOval::ckGetT(tagDVT2D p) const { return EllipseParam(p, centre, a, b, angle); }

double _CMxOval::ckGetDT(unsigned char dir, double t0, const tagDVT2D* p) const {
  if (!p) return k2Pi;
  const double t = ckGetT(*p);
  return IntoTurn(dir == 1 ? t0 - t : t - t0);
}

// A full ellipse has no ends to fall back on, so both points are taken whatever the flags say; the
// caller must supply two valid ones.
void _CMxOval::_ckGetSegEnt(unsigned char reverse, unsigned char, tagDVT2D first, unsigned char, tagDVT2D second,
                            _CMxEarc* out) const {
  out->centre = centre, out->start = first, out->end = second;
  out->a = a, out->b = b, out->angle = angle;
  out->dir = reverse ? 0 : 1;
}

void _CMxOval::ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                             CKDReg2D* region) const {
  if (use1 || use2) {
    _CMxEarc seg;
    _ckGetSegEnt(reverse, use1, p1, use2, p2, &seg);
    seg.ckCalReg2D(region);
  } else {
    ckCalReg2D(region);
  }
}

int _CMxOval::ckGetDda(tagDVT2D* out, const CKDC* dc) const {
  if (dc) return dc->kGetDdaOval(this, out);
  return _kGetDdaOval(centre, a, b, angle, out, 1.0);
}

int _CMxOval::ckIsClone(const _CMxOval* other) const {
  return std::memcmp(static_cast<const tagMxOVAL*>(this), static_cast<const tagMxOVAL*>(other),
                     offsetof(tagMxOVAL, angle) + sizeof(tagMxOVAL::angle)) == 0;
}

int _CMxOval::ckDraw(CKDC* dc) const {
  dc->ckDrawOval(this);
  return 1;
}

void CMxOval::ckMove(double dx, double dy) { _CMxOval::ckMove(dx, dy); }

void CMxOval::ckScale(tagDVT2D c, double f, CMxBase*) { _CMxOval::ckScale(c, f); }

void CMxOval::ckRotate(tagDVT2D c, double s, double cs, CMxBase*) { _CMxOval::ckRotate(c, s, cs); }

void CMxOval::_ckMirror(double h) { _CMxOval::_ckMirror(h); }

void CMxOval::ckCalReg2D(CKDReg2D* region, CMxBase*) {
  _CMxOval::ckCalReg2D(&m_reg);
  if (region) *region = m_reg;
}

int CMxOval::ckGetReg2D(CKDReg2D* region) {
  // Worked out anew at each call from the closed formula, so unlike the arcs the ellipse needs no
  // stale mark when it is changed.
  ckCalReg2D(region, nullptr);
  return 1;
}

// Writes one point for a piece but four for the whole ellipse, so out must have room for four.
int CMxOval::ckGetSegMiddleVt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                              tagDVT2D* out) {
  if (use1 || use2) {
    _CMxEarc seg;
    _ckGetSegEnt(reverse, use1, p1, use2, p2, &seg);
    return seg._ckGetSegMiddleVt(out);
  }
  return _ckGetSegMiddleVt(out);
}

int CMxOval::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) { return detail::DrawExVts(*this, out, count); }

tagDVT2D* CMxOval::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  // One array serves all ellipses; the next call overwrites it, so callers must copy what they
  // want to keep.
  static tagDVT2D points[5];
  return detail::StaticFeatures(*this, points, count, closed, 0);
}

int CMxOval::czGetAlignXVts(tagDVT2D* out) const {
  if (out) *out = centre;
  return 1;
}

tagDVT2D* CMxOval::_ckGetAnyVt(unsigned char* out) {
  // The returned point lives in static storage shared by all ellipses, while the arcs return a
  // pointer to their own start and set the flag to 0.
  static tagDVT2D any;
  if (out) *out = 1;
  any = {centre.x + a, centre.y};
  return &any;
}

// Elliptic arc record.

void _CMxEarc::ckMove(double dx, double dy) { _kMoveVt2Ds(3, &centre, dx, dy); }

void _CMxEarc::ckScale(tagDVT2D p, double f) {
  _kScaleVt2Ds(3, &centre, p, f);
  a *= f, b *= f;
}

void _CMxEarc::ckRotate(tagDVT2D p, double s, double cs) {
  _kRotateVt2Ds(3, &centre, p, s, cs);
  angle = PositiveAngle(angle + std::atan2(s, cs));
}

void _CMxEarc::_ckMirror(double h) {
  _kMirrorVt2Ds(3, &centre, h);
  // As with the circular arc, a mirrored run turns the other way, so dir flips together with the
  // axis angle.
  dir = !dir;
  angle = k2Pi - angle;
}

void _CMxEarc::ckReverseDir() {
  dir = !dir;
  std::swap(start, end);
}

int _CMxEarc::ckChxTermVt(int which, tagDVT2D p) {
  // The half axes and the angle are not fitted to the new end, so the point should already lie on
  // the ellipse.
  if (_kCheckEqual1Px2P(&p, &start, 1e-6)) return 0;
  (which ? end : start) = p;
  return 1;
}

int _CMxEarc::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) out[0] = centre, out[1] = start, out[2] = end;
  return 3;
}

tagDVT2D* _CMxEarc::ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) {
  static const unsigned char kKinds[3] = {0xFE, 0, 0};
  if (count) *count = 3;
  if (closed) *closed = 1;
  if (kinds) *kinds = kKinds;
  return &centre;
}

// Parameters of the ends as a counter-clockwise range with t0 <= t1. Ends at 300 and 60 degrees
// become 300 to 420. There is no closing test: equal ends give an empty range.
void _CMxEarc::ParamRange(double& t0, double& t1) const {
  t0 = ckGetT(dir ? start : end);
  t1 = ckGetT(dir ? end : start);
  if (t1 < t0) t1 += k2Pi;
}

int _CMxEarc::_ckGetSegMiddleVt(tagDVT2D* out) const {
  double t0, t1;
  ParamRange(t0, t1);
  *out = EllipsePoint(centre, a, b, angle, (t0 + t1) / 2);
  return 1;
}

void _CMxEarc::ckCalReg2D(CKDReg2D* r) const {
  CKDReg2D::kGetReg2D(&start, &end, r);
  double t0, t1;
  ParamRange(t0, t1);
  const double c = std::cos(angle), s = std::sin(angle);
  // Where x (then y) of the turned ellipse is extreme: two parameters each, half a turn apart.
  const double tx = std::atan2(-b * s, a * c), ty = std::atan2(b * c, a * s);
  for (double t : {tx, tx + kPi, ty, ty + kPi}) {
    t = IntoTurn(t);
    // An extreme widens the box only if the arc reaches it. In a range of 300 to 420 degrees, the
    // extreme at 0 is found through 360.
    if ((t0 <= t && t <= t1) || (t0 <= t + k2Pi && t + k2Pi <= t1)) r->kExpand(EllipsePoint(centre, a, b, angle, t));
  }
}

int _CMxEarc::ckGetTangentDir(tagDVT2D p, tagDVT2D* d) const {
  if (!_kGet2dDir_Elli(&p, &centre, a, b, angle, d)) return 0;
  if (!dir) d->x = -d->x, d->y = -d->y;
  return 1;
}

int _CMxEarc::ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const { return _kGetPrjVt_Elli(&p, &centre, a, b, angle, out); }

double _CMxEarc::ckGetT(tagDVT2D p) const { return EllipseParam(p, centre, a, b, angle); }

double _CMxEarc::ckGetDT(unsigned char d, double t0, const tagDVT2D* p) const {
  if (!p) return k2Pi;
  const double t = ckGetT(*p);
  // Same rule as for the circular arc, but measured in ellipse parameters: 0 runs with the arc, 1
  // against it.
  const int effective = dir ? d : (d == 0);
  double v = effective == 1 ? t0 - t : t - t0;
  if (std::fabs(v) > 1e-6 && v < 0.0) v = IntoTurn(v);
  if (v >= k2Pi) v = std::fmod(v, k2Pi);
  return v;
}

void _CMxEarc::_ckGetSegEnt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                            _CMxEarc* out) const {
  *out = *this;
  if (reverse) out->dir = !dir;
  out->start = use1 ? p1 : (reverse ? end : start);
  out->end = use2 ? p2 : (reverse ? start : end);
}

void _CMxEarc::ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                             CKDReg2D* region) const {
  _CMxEarc seg;
  _ckGetSegEnt(reverse, use1, p1, use2, p2, &seg);
  (use1 || use2 ? seg : *this).ckCalReg2D(region);
}

int _CMxEarc::ckGetDda(tagDVT2D* out, const CKDC* dc) const {
  if (dc) return dc->kGetDdaEarc(this, out, nullptr);
  return _kGetDdaEarc(centre, start, end, a, b, angle, out, 1.0, dir != 0, nullptr);
}

int _CMxEarc::ckIsClone(const _CMxEarc* other) const {
  // Bitwise up to dir, as for the circular arc, so the padding behind it cannot make equal arcs
  // differ.
  return std::memcmp(static_cast<const tagMxEARC*>(this), static_cast<const tagMxEARC*>(other),
                     offsetof(tagMxEARC, dir) + sizeof(tagMxEARC::dir)) == 0;
}

int _CMxEarc::ckDraw(CKDC* dc) const {
  dc->ckDrawEarc(this);
  return 1;
}

void CMxEarc::ckMove(double dx, double dy) {
  _CMxEarc::ckMove(dx, dy);
  m_reg.ckMove(dx, dy);
}

void CMxEarc::ckScale(tagDVT2D c, double f, CMxBase*) {
  _CMxEarc::ckScale(c, f);
  // Leaves the new box to the next ckGetReg2D, like the circular arc.
  m_regStale = true;
}

void CMxEarc::ckRotate(tagDVT2D c, double s, double cs, CMxBase*) {
  _CMxEarc::ckRotate(c, s, cs);
  m_regStale = true;
}

void CMxEarc::_ckMirror(double h) {
  _CMxEarc::_ckMirror(h);
  m_regStale = true;
}

void CMxEarc::ckCalReg2D(CKDReg2D* region, CMxBase*) {
  _CMxEarc::ckCalReg2D(&m_reg);
  m_regStale = false;
  if (region) *region = m_reg;
}

int CMxEarc::ckGetReg2D(CKDReg2D* region) {
  if (m_regStale) ckCalReg2D(nullptr, nullptr);
  *region = m_reg;
  return 1;
}

int CMxEarc::ckGetReg2D(CKDReg2D* region, int withCentre) {
  // Brings the cached box up to date first; the centre is then added to the caller's copy alone.
  ckGetReg2D(region);
  if (withCentre) region->kExpand(centre);
  return 1;
}

void CMxEarc::ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                            CKDReg2D* region) {
  if (use1 || use2)
    _CMxEarc::ckGetSegReg2D(reverse, use1, p1, use2, p2, region);
  else
    ckGetReg2D(region);
}

int CMxEarc::ckGetSegMiddleVt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                              tagDVT2D* out) {
  _CMxEarc seg;
  _ckGetSegEnt(reverse, use1, p1, use2, p2, &seg);
  return seg._ckGetSegMiddleVt(out);
}

int CMxEarc::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) { return detail::DrawExVts(*this, out, count); }

tagDVT2D* CMxEarc::ckGetKnotVt(int* count) {
  if (count) *count = 2;
  return &start;
}

tagDVT2D* CMxEarc::_ckGetAnyVt(unsigned char* out) {
  if (out) *out = 0;
  return &start;
}

// Spline.

namespace {

// P(t) = P1 + T1 t + (3 (P2 - P1) - 2 T1 - T2) t^2 + (2 (P1 - P2) + T1 + T2) t^3.
tagDVT2D HermiteAt(tagDVT2D p1, tagDVT2D p2, tagDVT2D t1, tagDVT2D t2, double t) {
  // One coordinate of the cubic, which meets a at t = 0 and b at t = 1. With a = 0, b = 10 and
  // both tangents 10 the square and cubic terms vanish, and t = 0.5 gives 5.
  auto c = [t](double a, double b, double ta, double tb) {
    return a + ta * t + (3 * (b - a) - 2 * ta - tb) * t * t + (2 * (a - b) + ta + tb) * t * t * t;
  };
  return {c(p1.x, p2.x, t1.x, t2.x), c(p1.y, p2.y, t1.y, t2.y)};
}

// Appends, growing to count + 1 + growth when the capacity would be reached; a point
// that finds no storage is left out.
void Append(CKVt2Ds* list, tagDVT2D p) {
  if (list->m_nCount + 1 >= list->m_nCapacity && !list->Reserve(list->m_nCount + 1 + list->m_nStep)) return;
  list->m_pVts[list->m_nCount++] = p;
}

void Reset(CKVt2Ds* list, int capacity, int growth) {
  list->Empty();
  list->m_nStep = growth;
  if (capacity > 0) list->Reserve(capacity);
}

// Gives back storage beyond count + 16.
void Trim(CKVt2Ds* list) {
  if (list->m_nCapacity <= list->m_nCount + 16) return;
  CKVt2Ds trimmed;
  trimmed.m_nStep = list->m_nStep;
  // Without storage for the smaller copy the list keeps its larger one, and no points are lost.
  if (!trimmed.Reserve(list->m_nCount + 1)) return;
  std::copy(list->m_pVts, list->m_pVts + list->m_nCount, trimmed.m_pVts);
  trimmed.m_nCount = list->m_nCount;
  *list = trimmed;
}

}  // namespace

// Copying goes through the assignment, whose ckSetKnots frees the old knots; m_pKnots must
// therefore start out null in a new object.
CMxSpline::CMxSpline(const CMxSpline& other) : CMxEnt(other) { *this = other; }

CMxSpline& CMxSpline::operator=(const CMxSpline& other) {
  if (this == &other) return *this;
  CMxEnt::operator=(other);
  m_form = other.m_form;
  m_byte2 = other.m_byte2;
  // Each spline owns its own knot array. The lists of sampled points are not copied, as they are
  // rebuilt by calculating or drawing.
  ckSetKnots(other.m_nKnots, other.m_pKnots);
  m_reg = other.m_reg;
  m_ddaStep = other.m_ddaStep;
  m_drawStep = other.m_drawStep;
  return *this;
}

CMxSpline::~CMxSpline() {
  // The knots come from malloc and need free; the two point lists come from new and need delete.
  std::free(m_pKnots);
  ckInvalidDda();
  delete m_pCollect;
}

CKObjMix* CMxSpline::ckDup() { return DupOf(*this); }

void CMxSpline::ckInvalidDda() {
  delete m_pDda;
  // Nulling the pointer allows repeated calls and lets ckCalDda see that it has to make a new
  // list.
  m_pDda = nullptr;
}

void CMxSpline::ckSetKnots(int n, const tagDVT2D* pts) {
  ckInvalidDda();
  tagDVT2D* knots = nullptr;
  if (n > 0 && pts) {
    // The count is kept in 16 bits, so longer input is cut: 70000 points become 65535.
    n = std::min(n, 0xFFFF);
    knots = static_cast<tagDVT2D*>(std::malloc(sizeof(tagDVT2D) * static_cast<std::size_t>(n)));
    if (!knots)
      n = 0;
    else
      std::memcpy(knots, pts, sizeof(tagDVT2D) * static_cast<std::size_t>(n));
  } else {
    n = 0;
  }
  // The old array goes after the copy is made, so pts may point into the spline's own knots. If
  // storage runs out the spline ends up empty, with a null array and a count of 0.
  std::free(m_pKnots);
  m_pKnots = knots;
  m_nKnots = static_cast<std::uint16_t>(n);
}

int CMxSpline::ckGetReg2D(CKDReg2D* region) {
  if (m_regStale) ckCalReg2D(nullptr, nullptr);
  *region = m_reg;
  return 1;
}

void CMxSpline::ckCalReg2D(CKDReg2D* region, CMxBase*) {
  // One or two knots are bounded by the knots themselves. From three on the curve can bulge past
  // them, so it is sampled without a device and ckCalDda fills m_reg. Without knots m_reg keeps
  // its value.
  if (m_nKnots > 0 && (m_nKnots < 3 || m_pDda))
    CKDReg2D::kGetPolyReg2D(m_nKnots, m_pKnots, &m_reg);
  else if (m_nKnots >= 3)
    ckCalDda(nullptr, nullptr);
  m_regStale = false;
  if (region) *region = m_reg;
}

// To be called after each change to the knots, so that neither old samples nor the old box are
// used again.
void CMxSpline::Refresh() {
  ckInvalidDda();
  m_regStale = true;
}

void CMxSpline::ckMove(double dx, double dy) {
  _kMoveVt2Ds(m_nKnots, m_pKnots, dx, dy);
  Refresh();
}

void CMxSpline::ckScale(tagDVT2D c, double f, CMxBase*) {
  _kScaleVt2Ds(m_nKnots, m_pKnots, c, f);
  Refresh();
}

void CMxSpline::ckRotate(tagDVT2D c, double s, double cs, CMxBase*) {
  _kRotateVt2Ds(m_nKnots, m_pKnots, c, s, cs);
  Refresh();
}

void CMxSpline::_ckMirror(double h) {
  _kMirrorVt2Ds(m_nKnots, m_pKnots, h);
  Refresh();
}

tagDVT2D* CMxSpline::ckGetKnotVt(int* count) {
  if (count) *count = m_nKnots;
  return m_pKnots;
}

int CMxSpline::ckGetFeatureVts(tagDVT2D* out) const {
  // The count is tested too, because an empty spline has no array to copy from.
  if (out && m_nKnots) std::memcpy(out, m_pKnots, sizeof(tagDVT2D) * m_nKnots);
  return m_nKnots;
}

int CMxSpline::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) { return detail::DrawExVts(*this, out, count); }

tagDVT2D* CMxSpline::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  if (count) *count = m_nKnots;
  if (closed) *closed = 0;
  return m_pKnots;
}

double CMxSpline::StepFor(const CKDC* dc) const {
  if (!dc) {
    double polygon = 0.0;
    for (int i = 0; i + 1 < m_nKnots; ++i) polygon += kDistance2D(&m_pKnots[i], &m_pKnots[i + 1]);
    // An eighth of the knot path's length per knot: three knots along a path of 60 give 60 / 24 =
    // 2.5.
    return m_nKnots ? polygon / (8.0 * m_nKnots) : 0.0;
  }
  const double diag = std::hypot(dc->m_viewReg.dx(), dc->m_viewReg.dy());
  double step = diag;
  switch (dc->ckGetDCType()) {
    case 0: case 4: step = diag * 0.01; break;
    case 1: case 5: step = diag * 0.04; break;
    case 2: case 3: {
      const double r = dc->m_printerUnit;
      const double s = dc->m_pBase ? dc->m_pBase->m_env.m_printScale : 1.0;
      double p = s / r;
      if (r * 25.4 < 500) p /= (500 - r * 25.4) * 0.01;
      const double q = diag / (20 * r) / (2 * s);
      // Printing takes the coarser of a step from the print scale and printer unit and one from
      // the view's diagonal. Without a drawing the scale counts as 1.
      step = std::max(p, q);
      break;
    }
    default: break;
  }
  // Never below 0.015 mm, whatever the device: a step of 0 (or none at all) would not end.
  return std::isfinite(step) && step > 0.015 ? step : 0.015;
}

// Samples the curve for a device, or for the region alone when dc is null. Step and list sizes
// must be set before _ckCalDda, which reads them for each span; the working list lives no longer
// than this call.
void CMxSpline::ckCalDda(CKDC* dc, CKVt2Ds*) {
  if (m_nKnots < 2) return;
  m_ddaStep = StepFor(dc);
  if (!m_pDda) m_pDda = new CKVt2Ds;
  const int kind = dc ? dc->ckGetDCType() : -1;
  const bool print = kind == 2 || kind == 3;
  m_listCapacity = dc ? (print ? 8192 : 1024) : 10 * m_nKnots;
  m_listGrowth = dc && print ? 1024 : 256;
  Reset(m_pDda, m_listCapacity, m_listGrowth);
  // Has to come before the sampling, because _ckDraw merely expands m_reg by the points of each
  // span.
  CKDReg2D::kGetPolyReg2D(m_nKnots, m_pKnots, &m_reg);
  _ckCalDda(dc);
  // A coarser drawing step holds for a single run and then returns to full detail.
  m_drawStep = 1;
  ckInvalidDda();
}

// Takes the spans between neighbouring knots one at a time, each sampled, drawn and cleared before
// the next, so the list never holds more than one span. A closed form adds a span from the last
// knot back to the first.
void CMxSpline::_ckCalDda(CKDC* dc) {
  const int n = m_nKnots;
  const tagDVT2D* p = m_pKnots;
  const bool closed = m_form == 1;
  auto half = [](tagDVT2D a, tagDVT2D b) { return tagDVT2D{(a.x - b.x) * 0.5, (a.y - b.y) * 0.5}; };
  // An inner knot's tangent is half the difference of its neighbours: (0, 0) and (8, 4) give (4,
  // 2). A closed curve wraps around at the ends for a smooth join; an open one gets zero tangents
  // there.
  auto tangent = [&](int i) -> tagDVT2D {
    if (i > 0 && i < n - 1) return half(p[i + 1], p[i - 1]);
    if (!closed) return {0.0, 0.0};
    return i == 0 ? half(p[1], p[n - 1]) : half(p[0], p[n - 2]);
  };
  auto culled = [&](tagDVT2D a, tagDVT2D b) {
    CKDReg2D box;
    CKDReg2D::kGetReg2D(&a, &b, &box);
    return !box.kIsOverlap(dc->m_cullReg);
  };
  for (int i = 1; i < n; ++i) {
    const bool lastRegular = i == n - 1;
    // Without a device no span is skipped, so a region calculation sees the whole curve; the null
    // test also has to precede culled, which reads dc. The span to the last knot is sampled
    // wherever it lies.
    if (dc && !lastRegular && culled(p[i - 1], p[i])) continue;
    _ckCalDdaSeg(p[i - 1], p[i], tangent(i - 1), tangent(i), dc);
    _ckDraw(dc);
  }
  if (closed) {
    _ckCalDdaSeg(p[n - 1], p[0], tangent(n - 1), tangent(0), dc);
    _ckDraw(dc);
  }
}

void CMxSpline::_ckCalDdaSeg(tagDVT2D p1, tagDVT2D p2, tagDVT2D t1, tagDVT2D t2, CKDC* dc) {
  CKVt2Ds* list = m_pDda;
  if (list->m_nCount == 0) Append(list, p1);
  const double chord = kDistance2D(&p1, &p2);
  // Coinciding knots would make the division below run by zero, so the span shrinks to its end
  // point; a chord that is not finite is treated alike.
  if (chord < 0.000001 || !std::isfinite(chord)) {
    Append(list, p2);
    return;
  }
  // The parameter step that suits the wanted length on the chord. A step of 2.5 on a chord of 10
  // gives 0.25, so t takes 0, 0.25, 0.5 and 0.75, and p2 is added after the loop.
  const double dt = m_ddaStep / chord;
  if (!dc) {
    for (double t = 0.0; t < 1.0; t += dt) Append(list, HermiteAt(p1, p2, t1, t2, t));
  } else {
    const CKDReg2D& cull = dc->m_cullReg;
    bool inside = false;
    tagDVT2D previous = p1;
    for (double t = 0.0; t < 1.0; t += dt) {
      const tagDVT2D q = HermiteAt(p1, p2, t1, t2, t);
      const bool in = cull.kIsInSide(&q, 0.0);
      if (in) {
        // On entering the cull region the last point outside is added first, so the line reaches
        // in from beyond the edge. At t = 0 there is no earlier sample to add.
        if (!inside && t > 0.0) Append(list, previous);
        Append(list, q);
      } else if (inside) {
        // The first point outside is kept so that the line crosses the edge; sampling of this span
        // then stops and p2 ends it.
        Append(list, q);
        break;
      }
      inside = in, previous = q;
    }
  }
  Append(list, p2);
}

// Finishes one span: draws it if there is a device, adds its points to the region and to the
// collected curve, and empties the list for the next span.
void CMxSpline::_ckDraw(CKDC* dc) {
  CKVt2Ds* list = m_pDda;
  if (dc && m_drawStep > 0) {
    if (m_drawStep == 1) {
      dc->ckDrawPolylineNew(list->m_nCount, list->m_pVts);
    } else {
      std::vector<tagDVT2D> every;
      for (int i = 0; i < list->m_nCount; i += m_drawStep) every.push_back(list->m_pVts[i]);
      // The last point is added so that thinning cannot open a gap to the next span: ten points at
      // a step of 4 give points 0, 4, 8 and 9.
      if (list->m_nCount > 0) every.push_back(list->m_pVts[list->m_nCount - 1]);
      dc->ckDrawPolylineNew(static_cast<int>(every.size()), every.data());
    }
  }
  if (list->m_nCount > 0) {
    Trim(list);
    m_reg.kExpand(list->m_nCount, list->m_pVts);
    if (m_pCollect)
      for (int i = 0; i < list->m_nCount; ++i) Append(m_pCollect, list->m_pVts[i]);
  }
  Reset(list, m_listCapacity, m_listGrowth);
}

int CMxSpline::ckDraw(CKDC* dc) {
  // Fewer than two knots draw nothing yet count as success; exactly two are drawn as a straight
  // line without sampling.
  if (m_nKnots < 2) return 1;
  if (m_nKnots == 2) {
    dc->ckDrawLine(&m_pKnots[0], &m_pKnots[1], 0);
    return 1;
  }
  if (!m_pCollect) m_pCollect = new CKVt2Ds;
  // Emptied before sampling, so that m_pCollect holds the points of this drawing and not those of
  // earlier ones. The list stays with the spline until its destructor.
  Reset(m_pCollect, 1024, 256);
  ckCalDda(dc, nullptr);
  Trim(m_pCollect);
  return 1;
}

}  // namespace ombrel
