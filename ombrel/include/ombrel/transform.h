// Point transforms (rotations always by sine and then cosine, except _kRotateDir) and
// CKTrans, the record of one combined transform applied as mirror, scale, rotation and
// move, in this order.
#pragma once

#include <cstdint>

#include "ombrel/region.h"
#include "ombrel/types.h"

namespace ombrel {

void _kRotateDir(tagDVT2D dir, tagDVT2D* out, double angle);
void _kRotateVt2D(tagDVT2D p, tagDVT2D* out, tagDVT2D centre, double sine, double cosine);
void _kRotateVt2Ds(int n, tagDVT2D* pts, tagDVT2D centre, double sine, double cosine);
void _kRotateVt2Ds(int n, const tagDVT2D* src, tagDVT2D* dst, tagDVT2D centre, double sine, double cosine);
// Mirrored about the axis of that angle.
void _kMirrorDir(tagDVT2D* dir, double sine, double cosine);
// About the horizontal line at y.
void _kMirrorVt2Ds(int n, tagDVT2D* pts, double y);
// About the vertical line at x.
void _kMirrorYVt2Ds(int n, tagDVT2D* pts, double x);
// About the line through the centre at that angle.
void _kMirrorVT2Ds(int n, tagDVT2D* pts, tagDVT2D centre, double sine, double cosine);
// About the line through a and b.
void _kMirrorVt2Ds(int n, tagDVT2D* pts, const tagDVT2D* a, const tagDVT2D* b);
void _kMoveVt2Ds(int n, tagDVT2D* pts, double dx, double dy);
void _kMoveVt2Ds(int n, const tagDVT2D* src, tagDVT2D* dst, double dx, double dy);
void _kScaleVt2D(tagDVT2D* p, tagDVT2D centre, double factor);
void _kScaleVt2Ds(int n, tagDVT2D* pts, tagDVT2D centre, double factor);
void _kScaleLens(int n, double* values, double factor);
// Sine and cosine of the direction p1 -> p2; (0, 1) for a length below 1e-12.
void _kGet_sinAcosA(const tagDVT2D* p1, const tagDVT2D* p2, double* sine, double* cosine);
// Bits 1 move, 2 scale, 4 rotate.
int _kGetTransType(double scale, double sine, double cosine, double dx, double dy, double tolerance);
// Mirror (horizontal line, then vertical line through the centre), scale, rotate, move, in place.
void _kTransSRMMiVt2Ds(int n, tagDVT2D* pts, tagDVT2D centre, double scale, double sine, double cosine, double dx,
                       double dy, int mirrorH, int mirrorV);

class CKTrans {
 public:
  enum : std::uint16_t { kMove = 1, kScale = 2, kRotate = 4, kMirror = 8, kMirrorH = 0x10, kMirrorV = 0x20 };

  CKTrans() { ckInitAsNon(); }
  void ckInitAsNon();
  // Kinds with 8: a mirror about the axis direction (cosine as x, sine as y) through the base.
  void ckInitAs(std::uint16_t kinds, tagDVT2D base, tagDVT2D move, tagDVT2D rotation, tagDVT2D mirrorAxis,
                double scale);
  void ckInitAs(tagDVT2D base, tagDVT2D move, double sine, double cosine, double scale, int mirrorH, int mirrorV);
  void ckInitAsMove(double dx, double dy);
  void ckInitAsRotate(tagDVT2D base, double sine, double cosine);
  void ckInitAsScale(tagDVT2D base, double factor);
  void ckInitAsMirror(tagDVT2D base, double sine, double cosine);
  void ckInitAsMirror(tagDVT2D base, int horizontal, int vertical);
  void ckRenewMov(double dx, double dy);
  void ckRenewRotate(double sine, double cosine);
  std::uint16_t ckEvaluate(double tolerance);
  int ckIsOddMirror() const { return (m_effective & kMirror) && !(m_effective & kMove); }
  // The inverse transform. Answers 0 and leaves the record unchanged when it has none
  // (a scale of 0 or one that is not finite).
  int ckReverseTrans();
  int ckGetReverseTrans(CKTrans* out) const;
  // Replaces the region by the box of its four corners carried through the transform.
  void ckTransReg(CKDReg2D& region) const;
  // Carries points through the transform, as entities are carried.
  void ckTransVt2Ds(int n, tagDVT2D* pts) const;
  int ckIsTransNon() const { return !(m_effective & (kMove | kScale | kRotate | kMirror)); }
  int ckIsThereMove() const { return 1; }
  void ckMaskMove();

  std::uint16_t m_requested = 0;
  std::uint16_t m_effective = 0;
  tagDVT2D m_base;
  double m_dx = 0.0, m_dy = 0.0;
  double m_cos = 1.0, m_sin = 0.0;
  double m_mirrorCos = 1.0, m_mirrorSin = 0.0;
  double m_scale = 1.0;
};

}  // namespace ombrel
