/*
 * Maintains axis-aligned rectangles that grow around points or other regions, and tests or clips
 * points against them. To collect bounds, call kPreReg first and then kExpand: the reversed start
 * region takes on the first point whole.
 */
#include "ombrel/region.h"

namespace ombrel {

void CKDReg2D::kGetVt4(tagDVT2D out[4]) const {
  out[0] = {xmin, ymin};
  out[1] = {xmax, ymin};
  out[2] = {xmax, ymax};
  out[3] = {xmin, ymax};
}

// Returns 1 if either coordinate moved, and edges count as inside.
int CKDReg2D::kClip(double* x, double* y) const {
  int changed = 0;
  if (*x < xmin)
    *x = xmin, changed = 1;
  else if (*x > xmax)
    *x = xmax, changed = 1;
  if (*y < ymin)
    *y = ymin, changed = 1;
  else if (*y > ymax)
    *y = ymax, changed = 1;
  return changed;
}

int CKDReg2D::kIsInSide(const tagDVT2D* p, double tol) const {
  return xmin - tol <= p->x && p->x <= xmax + tol && ymin - tol <= p->y && p->y <= ymax + tol;
}

void CKDReg2D::kExpand(const CKDReg2D& r) {
  if (r.xmin < xmin) xmin = r.xmin;
  if (r.ymin < ymin) ymin = r.ymin;
  if (r.xmax > xmax) xmax = r.xmax;
  if (r.ymax > ymax) ymax = r.ymax;
}

void CKDReg2D::kExpand(const tagDVT2D& p) {
  // Separate tests (not else-if) so that a reversed region takes the point on both sides.
  if (p.x < xmin) xmin = p.x;
  if (p.x > xmax) xmax = p.x;
  if (p.y < ymin) ymin = p.y;
  if (p.y > ymax) ymax = p.y;
}

void CKDReg2D::kExpand(int n, const tagDVT2D* pts) {
  for (int i = 0; i < n; ++i) kExpand(pts[i]);
}

// The fraction goes on both sides: 0 to 10 with f = 0.1 becomes -1 to 11.
void CKDReg2D::kExpandEx(double f) {
  const double cx = (xmax - xmin) * f, cy = (ymax - ymin) * f;
  xmin -= cx, xmax += cx, ymin -= cy, ymax += cy;
}

void CKDReg2D::kPreReg() {
  xmin = ymin = _CKMVar::sm_dMAX;
  xmax = ymax = _CKMVar::sm_dMIN;
}

// An empty or null list leaves out unchanged, so its old bounds remain.
void CKDReg2D::kGetPolyReg2D(int n, const tagDVT2D* pts, CKDReg2D* out) {
  if (n <= 0 || !pts) return;
  out->kInit(&pts[0]);
  for (int i = 1; i < n; ++i) {
    if (pts[i].x < out->xmin)
      out->xmin = pts[i].x;
    else if (pts[i].x > out->xmax)
      out->xmax = pts[i].x;
    if (pts[i].y < out->ymin)
      out->ymin = pts[i].y;
    else if (pts[i].y > out->ymax)
      out->ymax = pts[i].y;
  }
}

// The corners may come in either order.
void CKDReg2D::kGetReg2D(const tagDVT2D* a, const tagDVT2D* b, CKDReg2D* out) {
  const tagDVT2D pts[2] = {*a, *b};
  kGetPolyReg2D(2, pts, out);
}

}  // namespace ombrel
