// Arcs, ellipses, elliptic arcs and splines.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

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

constexpr double kCloseAngle = 8.726646259971648e-05;

// Quadrant of a vector from the centre: 0 for x > 0, y >= 0, then counter-clockwise; -1 for (0, 0).
int Quadrant(double x, double y) {
  if (x > 0 && y >= 0) return 0;
  if (x <= 0 && y > 0) return 1;
  if (x < 0 && y <= 0) return 2;
  if (x >= 0 && y < 0) return 3;
  return -1;
}

}  // namespace

// Arc record.

void _CMxArc::ckMove(double dx, double dy) { _kMoveVt2Ds(3, &centre, dx, dy); }

void _CMxArc::ckScale(tagDVT2D p, double f) {
  _kScaleVt2Ds(3, &centre, p, f);
  radius *= f;
}

void _CMxArc::ckRotate(tagDVT2D p, double s, double cs) { _kRotateVt2Ds(3, &centre, p, s, cs); }

void _CMxArc::_ckMirror(double h) {
  _kMirrorVt2Ds(3, &centre, h);
  dir = !dir;
}

void _CMxArc::ckReverseDir() {
  dir = !dir;
  std::swap(start, end);
}

int _CMxArc::ckChxTermVt(int which, tagDVT2D p) {
  if (_kCheckEqual1Px2P(&p, &start, 1e-6)) return 0;
  (which ? end : start) = p;
  return 1;
}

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

int _CMxArc::ckIsInSide(tagDVT2D p, double tol) const {
  if ((radius + tol) * (radius + tol) < kDistance2Dp2(&p, &centre)) return 0;
  double a0, a1;
  if (_ckGetTermAngle(a0, a1, 1)) return 1;
  const double t = _kGetAngleLine2P(centre, p);
  auto in = [&](double v) { return a0 - 1e-6 <= v && v <= a1 + 1e-6; };
  return in(t) || in(t + k2Pi);
}

int _CMxArc::_ckIsInArc(tagDVT2D p) const {
  double a0, a1;
  if (_ckGetTermAngle(a0, a1, 1)) return 1;
  const double t = _kGetAngleLine2P(centre, p);
  return (a0 <= t && t <= a1) || (a0 <= t + k2Pi && t + k2Pi <= a1);
}

void _CMxArc::ckCalReg2D(CKDReg2D* r) const {
  if (!(radius >= 1e-200)) {
    r->kInit(&centre);
    return;
  }
  if (_kCheckEqual1Px1P(&start, &end, 1e-6)) {
    *r = CKDReg2D(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius);
    return;
  }
  CKDReg2D::kGetReg2D(&start, &end, r);
  const tagDVT2D& from = dir ? start : end;
  const tagDVT2D& to = dir ? end : start;
  const int h = Quadrant(from.x - centre.x, from.y - centre.y), o = Quadrant(to.x - centre.x, to.y - centre.y);
  if (h < 0 || o < 0) return;
  int u;
  if (o > h)
    u = o;
  else if (o < h)
    u = o + 4;
  else {
    const bool further = (o == 0 || o == 3) ? from.y < to.y : from.y > to.y;
    u = further ? o : o + 4;
  }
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
  return &centre;
}

int _CMxArc::_ckGetSegMiddleVt(tagDVT2D* out) const {
  double a0, a1;
  _ckGetTermAngle(a0, a1, 0);
  const double m = (a0 + a1) / 2;
  *out = {centre.x + radius * std::cos(m), centre.y + radius * std::sin(m)};
  return 1;
}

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
  if (!dir) d->x = -d->x, d->y = -d->y;
  return 1;
}

int _CMxArc::ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const { return _kGetPrjVt_Circ(&p, &centre, radius, out); }

double _CMxArc::ckGetDT(unsigned char d, double t0, const tagDVT2D* p) const {
  if (!p) return k2Pi;
  const double t = _kGetAngleLine2P(centre, *p);
  const int effective = dir ? d : (d == 0);
  double v = effective == 1 ? t0 - t : t - t0;
  if (std::fabs(v) > 1e-6 && v < 0.0) v = IntoTurn(v);
  if (v >= k2Pi) v = std::fmod(v, k2Pi);
  return v;
}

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

int _CMxArc::ckGetDda(tagDVT2D* out, const CKDC* dc) const {
  return _kGetDdaArc(centre, start, end, radius, out, dc ? dc->ckGetCurveStep(radius) : 1.0, dir != 0, nullptr);
}

int _CMxArc::ckOffset(int side, double distance) {
  if (!dir) side = -side;
  const double r = side < 0 ? radius - distance : radius + distance;
  if (!(r >= 1e-6)) return 0;
  const double f = r / radius;
  _kScaleVt2D(&start, centre, f);
  _kScaleVt2D(&end, centre, f);
  radius = r;
  return 1;
}

int _CMxArc::ckDraw(CKDC* dc) const {
  dc->ckDrawArc(this);
  return 1;
}

void CMxArc::ckMove(double dx, double dy) {
  _CMxArc::ckMove(dx, dy);
  m_reg.ckMove(dx, dy);
}

void CMxArc::ckScale(tagDVT2D c, double f, CMxBase*) {
  _CMxArc::ckScale(c, f);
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
  angle = PositiveAngle(angle + std::atan2(s, cs));
}

void _CMxOval::_ckMirror(double h) {
  centre.y = 2 * h - centre.y;
  angle = k2Pi - angle;
}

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
  const double w = std::sqrt(a * a * c * c + b * b * s * s), h = std::sqrt(a * a * s * s + b * b * c * c);
  *r = CKDReg2D(centre.x - w, centre.y - h, centre.x + w, centre.y + h);
}

int _CMxOval::ckIsInSide(tagDVT2D p, double tol) const {
  const double c = std::cos(angle), s = std::sin(angle);
  const double dx = p.x - centre.x, dy = p.y - centre.y;
  const double x = (c * dx + s * dy) / (a + tol), y = (-s * dx + c * dy) / (b + tol);
  return x * x + y * y <= 1.0;
}

int _CMxOval::ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const {
  return _kGet2dDir_Elli(&p, &centre, a, b, angle, dir);
}

int _CMxOval::ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const { return _kGetPrjVt_Elli(&p, &centre, a, b, angle, out); }

namespace {
double EllipseParam(tagDVT2D p, tagDVT2D c, double a, double b, double angle) {
  const double cs = std::cos(angle), s = std::sin(angle);
  const double dx = p.x - c.x, dy = p.y - c.y;
  const double t = std::atan2((-s * dx + cs * dy) * a, (cs * dx + s * dy) * b);
  return t < 0.0 ? t + k2Pi : t;
}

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
  return _kGetDdaOval(centre, a, b, angle, out, dc ? dc->ckGetCurveStep(std::fmax(a, b)) : 1.0);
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
  ckCalReg2D(region, nullptr);
  return 1;
}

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
  static tagDVT2D points[5];
  return detail::StaticFeatures(*this, points, count, closed, 0);
}

int CMxOval::czGetAlignXVts(tagDVT2D* out) const {
  if (out) *out = centre;
  return 1;
}

tagDVT2D* CMxOval::_ckGetAnyVt(unsigned char* out) {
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
  dir = !dir;
  angle = k2Pi - angle;
}

void _CMxEarc::ckReverseDir() {
  dir = !dir;
  std::swap(start, end);
}

int _CMxEarc::ckChxTermVt(int which, tagDVT2D p) {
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
  return _kGetDdaEarc(centre, start, end, a, b, angle, out, dc ? dc->ckGetCurveStep(std::fmax(a, b)) : 1.0, dir != 0,
                      nullptr);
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

struct HermitePiece {
  tagDVT2D p0, t0, p1, t1;
  tagDVT2D At(double t) const {
    const double t2 = t * t, t3 = t2 * t;
    const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
    return {h00 * p0.x + h10 * t0.x + h01 * p1.x + h11 * t1.x, h00 * p0.y + h10 * t0.y + h01 * p1.y + h11 * t1.y};
  }
};

// The cubic pieces of the curve through n >= 3 knots.
std::vector<HermitePiece> Pieces(int n, const tagDVT2D* k, int form) {
  auto half = [](tagDVT2D a, tagDVT2D b) { return tagDVT2D{(a.x - b.x) * 0.5, (a.y - b.y) * 0.5}; };
  std::vector<tagDVT2D> tangent(static_cast<std::size_t>(n));
  for (int i = 1; i + 1 < n; ++i) tangent[static_cast<std::size_t>(i)] = half(k[i + 1], k[i - 1]);
  if (form != 0) {
    tangent[0] = half(k[1], k[n - 1]);
    tangent[static_cast<std::size_t>(n - 1)] = half(k[0], k[n - 2]);
  }
  std::vector<HermitePiece> pieces;
  for (int i = 0; i + 1 < n; ++i)
    pieces.push_back({k[i], tangent[static_cast<std::size_t>(i)], k[i + 1], tangent[static_cast<std::size_t>(i + 1)]});
  if (form == 1) pieces.push_back({k[n - 1], tangent[static_cast<std::size_t>(n - 1)], k[0], tangent[0]});
  return pieces;
}

// Exact box of a piece: its ends and the zeros of the derivative of each coordinate in (0, 1).
void ExpandByPiece(const HermitePiece& h, CKDReg2D* r) {
  r->kExpand(h.p0);
  r->kExpand(h.p1);
  auto roots = [&](double p0, double t0, double p1, double t1, double out[2]) {
    const double a = 3 * (2 * p0 + t0 - 2 * p1 + t1), b = 2 * (-3 * p0 - 2 * t0 + 3 * p1 - t1), c = t0;
    int n = 0;
    if (std::fabs(a) < 1e-300) {
      if (std::fabs(b) > 1e-300) out[n++] = -c / b;
    } else {
      const double d = b * b - 4 * a * c;
      if (d >= 0) out[n++] = (-b + std::sqrt(d)) / (2 * a), out[n++] = (-b - std::sqrt(d)) / (2 * a);
    }
    return n;
  };
  double ts[2];
  const int nx = roots(h.p0.x, h.t0.x, h.p1.x, h.t1.x, ts);
  for (int i = 0; i < nx; ++i)
    if (ts[i] > 0 && ts[i] < 1) r->kExpand(h.At(ts[i]));
  const int ny = roots(h.p0.y, h.t0.y, h.p1.y, h.t1.y, ts);
  for (int i = 0; i < ny; ++i)
    if (ts[i] > 0 && ts[i] < 1) r->kExpand(h.At(ts[i]));
}

}  // namespace

CMxSpline::CMxSpline(const CMxSpline& other) : CMxEnt(other) { *this = other; }

CMxSpline& CMxSpline::operator=(const CMxSpline& other) {
  if (this == &other) return *this;
  CMxEnt::operator=(other);
  m_form = other.m_form;
  m_byte2 = other.m_byte2;
  ckSetKnots(other.m_nKnots, other.m_pKnots);
  m_reg = other.m_reg;
  m_ddaStep = other.m_ddaStep;
  m_drawStep = other.m_drawStep;
  return *this;
}

CMxSpline::~CMxSpline() {
  std::free(m_pKnots);
  ckInvalidDda();
}

CKObjMix* CMxSpline::ckDup() { return DupOf(*this); }

void CMxSpline::ckInvalidDda() {
  delete m_pDda;
  m_pDda = nullptr;
}

void CMxSpline::ckSetKnots(int n, const tagDVT2D* pts) {
  ckInvalidDda();
  tagDVT2D* knots = nullptr;
  if (n > 0 && pts) {
    n = std::min(n, 0xFFFF);
    knots = static_cast<tagDVT2D*>(std::malloc(sizeof(tagDVT2D) * static_cast<std::size_t>(n)));
    if (!knots)
      n = 0;
    else
      std::memcpy(knots, pts, sizeof(tagDVT2D) * static_cast<std::size_t>(n));
  } else {
    n = 0;
  }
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
  if (m_nKnots > 0 && m_nKnots < 3) {
    CKDReg2D::kGetPolyReg2D(m_nKnots, m_pKnots, &m_reg);
  } else if (m_nKnots >= 3) {
    m_reg.kPreReg();
    for (const HermitePiece& h : Pieces(m_nKnots, m_pKnots, m_form)) ExpandByPiece(h, &m_reg);
  }
  m_regStale = false;
  if (region) *region = m_reg;
}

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
  if (out && m_nKnots) std::memcpy(out, m_pKnots, sizeof(tagDVT2D) * m_nKnots);
  return m_nKnots;
}

int CMxSpline::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) { return detail::DrawExVts(*this, out, count); }

tagDVT2D* CMxSpline::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  if (count) *count = m_nKnots;
  if (closed) *closed = 0;
  return m_pKnots;
}

const CKVt2Ds* CMxSpline::ckCalDda(int perPiece) {
  if (m_pDda) return m_pDda;
  perPiece = std::max(perPiece, 1);
  auto* points = new CKVt2Ds;
  if (m_nKnots >= 3) {
    const std::vector<HermitePiece> pieces = Pieces(m_nKnots, m_pKnots, m_form);
    if (points->Reserve(static_cast<int>(pieces.size()) * perPiece + 1)) {
      for (const HermitePiece& h : pieces)
        for (int i = 0; i < perPiece; ++i) points->m_pVts[points->m_nCount++] = h.At(double(i) / perPiece);
      points->m_pVts[points->m_nCount++] = pieces.back().p1;
    }
  } else if (m_nKnots > 0 && points->Reserve(m_nKnots)) {
    std::memcpy(points->m_pVts, m_pKnots, sizeof(tagDVT2D) * m_nKnots);
    points->m_nCount = m_nKnots;
  }
  m_pDda = points;
  return m_pDda;
}

int CMxSpline::ckDraw(CKDC* dc) {
  if (m_nKnots < 2) return 1;
  if (m_nKnots == 2) {
    dc->ckDrawLine(&m_pKnots[0], &m_pKnots[1], 0);
    return 1;
  }
  const CKVt2Ds* points = ckCalDda(16);
  dc->ckDrawPolyline(points->m_nCount, points->m_pVts);
  return 1;
}

}  // namespace ombrel
