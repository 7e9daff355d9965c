// CKDReg2D, the axis-aligned region of entities, views and text boxes. A region made
// from points has minimum <= maximum on each axis; the zero region is all 0
// (kOrgReg); the reversed region (kPreReg: minimum +3.4e38, maximum -3.4e38) becomes
// the first point or region expanded into it.
#pragma once

#include "ombrel/types.h"

namespace ombrel {

class CKDReg2D : public tagDREG2D {
 public:
  CKDReg2D() = default;
  CKDReg2D(double minX, double minY, double maxX, double maxY) : tagDREG2D{minX, minY, maxX, maxY} {}
  explicit CKDReg2D(const tagDREG2D& r) : tagDREG2D(r) {}
  explicit CKDReg2D(const tagDVT2D* p) { kInit(p); }

  void kInit(const tagDVT2D* p) { xmin = xmax = p->x, ymin = ymax = p->y; }
  double dx() const { return xmax - xmin; }
  double dy() const { return ymax - ymin; }
  // Corners counter-clockwise with y upwards: (min, min), (max, min), (max, max), (min, max).
  void kGetVt4(tagDVT2D out[4]) const;
  void kGetCenterVt(tagDVT2D* out) const { *out = {(xmin + xmax) * 0.5, (ymin + ymax) * 0.5}; }
  tagDVT2D kGetVtMin() const { return {xmin, ymin}; }
  tagDVT2D kGetVtMax() const { return {xmax, ymax}; }
  // Clamp into the region; 1 when a coordinate changed.
  int kClip(double* x, double* y) const;
  int kClip(tagDVT2D* p) const { return kClip(&p->x, &p->y); }
  // Borders inclusive, widened by tol.
  int kIsInSide(const tagDVT2D* p, double tol) const;
  int kIsValid() const { return xmax > xmin || ymax > ymin; }
  int kIsValid2D() const { return xmax > xmin && ymax > ymin; }
  // Strict: regions that only touch do not overlap.
  int kIsOverlap(const CKDReg2D& r) const { return r.xmin < xmax && r.xmax > xmin && r.ymin < ymax && r.ymax > ymin; }
  void kExpand(const CKDReg2D& r);
  void kExpand(const tagDVT2D& p);
  void kExpand(int n, const tagDVT2D* pts);
  void kExpand(double d) { xmin -= d, ymin -= d, xmax += d, ymax += d; }
  void kExpandEx(double f);
  void kOrgReg() { *this = CKDReg2D(); }
  void kPreReg();
  void ckMove(double dx, double dy) { xmin += dx, xmax += dx, ymin += dy, ymax += dy; }

  // Bounding region of n >= 1 points (nothing for n <= 0).
  static void kGetPolyReg2D(int n, const tagDVT2D* pts, CKDReg2D* out);
  static void kGetReg2D(const tagDVT2D* a, const tagDVT2D* b, CKDReg2D* out);
};

}  // namespace ombrel
