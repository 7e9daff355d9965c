/*
 * Moves, turns, scales and mirrors 2D points, first in free functions that take a centre with a
 * sine and cosine, then in CKTrans, which stores one combined transform. Its initialisers record
 * the wanted kinds in m_requested, and ckEvaluate or the mirror axis settles m_effective, the bits
 * that ckTransVt2Ds and ckReverseTrans obey. Points are mirrored, scaled and rotated about m_base
 * in that order and moved last. A field whose bit is clear in m_effective may hold an old value,
 * which has no influence on the points.
 */
#include "ombrel/transform.h"

#include <cmath>

namespace ombrel {

void _kRotateDir(tagDVT2D d, tagDVT2D* out, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  *out = {c * d.x - s * d.y, s * d.x + c * d.y};
}

// The point comes by value, so out may point at the very point being turned.
void _kRotateVt2D(tagDVT2D p, tagDVT2D* out, tagDVT2D c, double s, double cs) {
  const double x = p.x - c.x, y = p.y - c.y;
  *out = {c.x + cs * x - s * y, c.y + s * x + cs * y};
}

void _kRotateVt2Ds(int n, tagDVT2D* pts, tagDVT2D c, double s, double cs) {
  for (int i = 0; i < n; ++i) _kRotateVt2D(pts[i], &pts[i], c, s, cs);
}

void _kRotateVt2Ds(int n, const tagDVT2D* src, tagDVT2D* dst, tagDVT2D c, double s, double cs) {
  for (int i = 0; i < n; ++i) _kRotateVt2D(src[i], &dst[i], c, s, cs);
}

// A direction has no position, so no centre is needed; s and cs belong to the axis angle. For an
// axis at 45 degrees c2 is 0 and s2 is 1, which swaps x and y: (1, 0) becomes (0, 1).
void _kMirrorDir(tagDVT2D* d, double s, double cs) {
  // Turn by the negative angle, negate y, turn back: a reflection with matrix [[c2, s2], [s2, -c2]].
  const double c2 = cs * cs - s * s, s2 = 2 * s * cs;
  *d = {c2 * d->x + s2 * d->y, s2 * d->x - c2 * d->y};
}

void _kMirrorVt2Ds(int n, tagDVT2D* pts, double y) {
  for (int i = 0; i < n; ++i) pts[i].y = 2 * y - pts[i].y;
}

void _kMirrorYVt2Ds(int n, tagDVT2D* pts, double x) {
  for (int i = 0; i < n; ++i) pts[i].x = 2 * x - pts[i].x;
}

// Reflects in the line through c at the given angle: turning by the negative sine lays that line
// level, the flip about c.y mirrors, and the last turn puts the line back.
void _kMirrorVT2Ds(int n, tagDVT2D* pts, tagDVT2D c, double s, double cs) {
  _kRotateVt2Ds(n, pts, c, -s, cs);
  _kMirrorVt2Ds(n, pts, c.y);
  _kRotateVt2Ds(n, pts, c, s, cs);
}

void _kMirrorVt2Ds(int n, tagDVT2D* pts, const tagDVT2D* a, const tagDVT2D* b) {
  // A level axis needs no turning. This branch also takes coinciding points a and b, so L below
  // can't be zero.
  if (b->y - a->y == 0.0) {
    _kMirrorVt2Ds(n, pts, a->y);
    return;
  }
  const double L = std::hypot(b->x - a->x, b->y - a->y);
  _kMirrorVT2Ds(n, pts, *a, (b->y - a->y) / L, (b->x - a->x) / L);
}

void _kMoveVt2Ds(int n, tagDVT2D* pts, double dx, double dy) {
  for (int i = 0; i < n; ++i) pts[i].x += dx, pts[i].y += dy;
}

void _kMoveVt2Ds(int n, const tagDVT2D* src, tagDVT2D* dst, double dx, double dy) {
  for (int i = 0; i < n; ++i) dst[i] = {src[i].x + dx, src[i].y + dy};
}

void _kScaleVt2D(tagDVT2D* p, tagDVT2D c, double f) { *p = {c.x + f * (p->x - c.x), c.y + f * (p->y - c.y)}; }

void _kScaleVt2Ds(int n, tagDVT2D* pts, tagDVT2D c, double f) {
  for (int i = 0; i < n; ++i) _kScaleVt2D(&pts[i], c, f);
}

void _kScaleLens(int n, double* values, double f) {
  for (int i = 0; i < n; ++i) values[i] *= f;
}

void _kGet_sinAcosA(const tagDVT2D* p1, const tagDVT2D* p2, double* sine, double* cosine) {
  const double dx = p2->x - p1->x, dy = p2->y - p1->y;
  const double len = std::hypot(dx, dy);
  // Written as a negated comparison so that a NaN length also ends here and gives angle zero.
  // Otherwise (0, 0) to (3, 4) gives sine 0.8 and cosine 0.6.
  if (!(len >= 1e-12)) {
    *sine = 0.0, *cosine = 1.0;
    return;
  }
  *sine = dy / len, *cosine = dx / len;
}

int _kGetTransType(double scale, double sine, double /*cosine*/, double dx, double dy, double tol) {
  int type = 0;
  if (std::fabs(dx) >= tol || std::fabs(dy) >= tol) type |= 1;
  if (scale < 1 - tol || scale > 1 + tol) type |= 2;
  if (sine != 1 - tol * 0.01) type |= 4;
  return type;
}

void _kTransSRMMiVt2Ds(int n, tagDVT2D* pts, tagDVT2D c, double scale, double s, double cs, double dx, double dy,
                       int mirrorH, int mirrorV) {
  const int type = _kGetTransType(scale, s, cs, dx, dy, 1e-6);
  if (mirrorH) _kMirrorVt2Ds(n, pts, c.y);
  if (mirrorV) _kMirrorYVt2Ds(n, pts, c.x);
  if (type & 2) _kScaleVt2Ds(n, pts, c, scale);
  if (type & 4) _kRotateVt2Ds(n, pts, c, s, cs);
  if (type & 1) _kMoveVt2Ds(n, pts, dx, dy);
}

void CKTrans::ckInitAsNon() {
  m_requested = m_effective = 0;
  m_base = {0.0, 0.0};
  m_dx = m_dy = 0.0;
  m_cos = 1.0, m_sin = 0.0;
  m_mirrorCos = 1.0, m_mirrorSin = 0.0;
  m_scale = 1.0;
}

void CKTrans::ckInitAs(std::uint16_t kinds, tagDVT2D base, tagDVT2D move, tagDVT2D rotation, tagDVT2D mirrorAxis,
                       double scale) {
  // A mirror excludes the other kinds here: move, rotation and scale are dropped. Both direction
  // arguments hold the cosine in x and the sine in y.
  if (kinds & kMirror) {
    ckInitAsMirror(base, mirrorAxis.y, mirrorAxis.x);
    return;
  }
  m_requested = m_effective = kinds;
  m_base = base;
  m_dx = move.x, m_dy = move.y;
  m_cos = rotation.x, m_sin = rotation.y;
  m_scale = scale;
  ckEvaluate(_CKMVar::sm_dLenTolr);
}

void CKTrans::ckInitAs(tagDVT2D base, tagDVT2D move, double sine, double cosine, double scale, int mirrorH,
                       int mirrorV) {
  std::uint16_t kinds = kMove | kScale | kRotate;
  if (mirrorH)
    kinds |= kMirror | kMirrorH;
  else if (mirrorV)
    kinds |= kMirror;
  if (mirrorV) kinds |= kMirrorV;
  m_requested = m_effective = kinds;
  m_base = base;
  m_dx = move.x, m_dy = move.y;
  m_sin = sine, m_cos = cosine;
  m_scale = scale;
  ckEvaluate(_CKMVar::sm_dLenTolr);
}

void CKTrans::ckInitAsMove(double dx, double dy) {
  m_requested = m_effective = kMove;
  m_dx = dx, m_dy = dy;
  ckEvaluate(_CKMVar::sm_dLenTolr);
}

void CKTrans::ckInitAsRotate(tagDVT2D base, double sine, double cosine) {
  m_requested = m_effective = kRotate;
  m_base = base;
  m_sin = sine, m_cos = cosine;
  ckEvaluate(_CKMVar::sm_dLenTolr);
}

void CKTrans::ckInitAsScale(tagDVT2D base, double factor) {
  m_requested = m_effective = kScale;
  m_base = base;
  m_scale = factor;
  ckEvaluate(_CKMVar::sm_dLenTolr);
}

void CKTrans::ckInitAsMirror(tagDVT2D base, double sine, double cosine) {
  m_requested = kMirror;
  m_base = base;
  m_mirrorSin = sine, m_mirrorCos = cosine;
  // An axis along a coordinate direction gets its own bit, so that ckTransVt2Ds can use an exact
  // sine and cosine. A cosine near 0 means a vertical axis, a sine near 0 a horizontal one.
  if (std::fabs(cosine) < 1e-6)
    m_effective = kMirror | kMirrorV;
  else if (std::fabs(sine) < 1e-6)
    m_effective = kMirror | kMirrorH;
  else
    m_effective = kMirror;
}

void CKTrans::ckInitAsMirror(tagDVT2D base, int horizontal, int vertical) {
  m_requested = horizontal ? (kMirror | kMirrorH) : kMirror;
  if (vertical) m_requested |= kMirrorV;
  m_effective = m_requested;
  m_base = base;
}

void CKTrans::ckRenewMov(double dx, double dy) {
  m_requested |= kMove, m_effective |= kMove;
  m_dx = dx, m_dy = dy;
  ckEvaluate(_CKMVar::sm_dLenTolr);
}

void CKTrans::ckRenewRotate(double sine, double cosine) {
  m_requested |= kRotate, m_effective |= kRotate;
  m_sin = sine, m_cos = cosine;
  ckEvaluate(_CKMVar::sm_dLenTolr);
}

std::uint16_t CKTrans::ckEvaluate(double tol) {
  auto set = [&](std::uint16_t bit, bool on) { m_effective = on ? (m_effective | bit) : (m_effective & ~bit); };
  // Only requested kinds are judged, so one switched off as having no effect can come back when
  // its value changes.
  if (m_requested & kMove) set(kMove, std::fabs(m_dx) >= tol || std::fabs(m_dy) >= tol);
  if (m_requested & kScale) set(kScale, m_scale <= 1 - tol || m_scale >= 1 + tol);
  // The cosine test is what catches a half turn: its sine is 0, but its cosine is -1.
  if (m_requested & kRotate) set(kRotate, std::fabs(m_sin) >= 1e-6 || m_cos <= 0.99999);
  return m_effective;
}

int CKTrans::ckReverseTrans() {
  // A zero or non-finite scale has no inverse; the object is still unchanged when 0 is returned.
  if ((m_effective & kScale) && (m_scale == 0.0 || !std::isfinite(m_scale))) return 0;
  // A transform with a mirror is reversed too, not left as it is, so that its reverse
  // undoes it like any other. A mirror M about an axis through the base turns the
  // rotation the other way (M R(a) = R(-a) M) and commutes with a scale about the base.
  // So the inverse of move . rotate . scale . mirror is again of that form about the
  // moved base, with the move and the scale inverted and the same sine. Mirroring about both the horizontal and
  // the vertical line is a half turn, which commutes with rotations like the identity.
  const bool halfTurn = (m_effective & kMirrorH) && (m_effective & kMirrorV);
  const bool reflects = (m_effective & kMirror) && !halfTurn;
  if (m_effective & kScale) m_scale = 1.0 / m_scale;
  if ((m_effective & kRotate) && !reflects) m_sin = -m_sin;
  // The base moves along, because the reverse must scale and turn about the place where the base
  // ended up. With base (0, 0), scale 2 and move (3, 0), (1, 0) goes to (5, 0); the reverse has
  // base (3, 0), scale 0.5 and move (-3, 0), and takes (5, 0) to (4, 0), then (1, 0).
  if (m_effective & kMove) {
    m_base.x += m_dx, m_base.y += m_dy;
    m_dx = -m_dx, m_dy = -m_dy;
  }
  return 1;
}

int CKTrans::ckGetReverseTrans(CKTrans* out) const {
  *out = *this;
  return out->ckReverseTrans();
}

void CKTrans::ckTransVt2Ds(int n, tagDVT2D* pts) const {
  if (m_effective & kMirror) {
    if (m_effective & (kMirrorH | kMirrorV)) {
      if (m_effective & kMirrorH) _kMirrorVT2Ds(n, pts, m_base, 0.0, 1.0);
      if (m_effective & kMirrorV) _kMirrorVT2Ds(n, pts, m_base, 1.0, 0.0);
    } else {
      _kMirrorVT2Ds(n, pts, m_base, m_mirrorSin, m_mirrorCos);
    }
  }
  if (m_effective & kScale) _kScaleVt2Ds(n, pts, m_base, m_scale);
  if (m_effective & kRotate) _kRotateVt2Ds(n, pts, m_base, m_sin, m_cos);
  if (m_effective & kMove) _kMoveVt2Ds(n, pts, m_dx, m_dy);
}

void CKTrans::ckTransReg(CKDReg2D& region) const {
  tagDVT2D corners[4];
  region.kGetVt4(corners);
  ckTransVt2Ds(4, corners);
  CKDReg2D::kGetPolyReg2D(4, corners, &region);
}

void CKTrans::ckMaskMove() {
  // Both masks lose the bit, so a later ckEvaluate does not consider the move again.
  m_requested &= ~kMove, m_effective &= ~kMove;
  m_dx = m_dy = 0.0;
}

}  // namespace ombrel
