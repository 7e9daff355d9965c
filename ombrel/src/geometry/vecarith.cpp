/*
 * Does 2D vector arithmetic on points passed by value and builds line and circle crossings on it.
 * The line and circle crossing starts from the foot and distance that _kVecCalcPerLin gives, and
 * kVecCalcCrossLC1Pnt picks the crossing nearest a given point. Lines are taken as endless, except
 * that parallel ones are compared by their ends. Small tolerances catch degenerate input, which
 * gets a fallback value or a return of 0.
 */
#include "ombrel/vecarith.h"

#include "ombrel/entities.h"

#include <cmath>
#include <utility>

namespace ombrel {

namespace {
constexpr double kHalfPi = 1.5707963267948966;
}

tagDVT2D _kVecCalcSubVec(tagDVT2D a, tagDVT2D b) { return {a.x - b.x, a.y - b.y}; }
tagDVT2D _kVecCalcAddVec(tagDVT2D a, tagDVT2D b) { return {a.x + b.x, a.y + b.y}; }
tagDVT2D _kVecCalcMulVec(double k, tagDVT2D a) { return {k * a.x, k * a.y}; }

double _kVecCalcVecLeng(tagDVT2D a) {
  if (std::fabs(a.x) < 1e-200 && std::fabs(a.y) < 1e-200) return 0.0;
  return std::sqrt(a.x * a.x + a.y * a.y);
}

tagDVT2D _kVecCalcUnitVec(tagDVT2D a) {
  const double len = std::hypot(a.x, a.y);
  if (!(len >= 1e-200)) return {1.0, 0.0};
  return {a.x / len, a.y / len};
}

tagDVT2D _kVecCalcRotVec(double angle, tagDVT2D a) {
  // Quarter turns swap the components exactly; the cosine of the rounded half pi is not quite 0
  // and would leave a small error.
  if (std::fabs(angle - kHalfPi) < 1e-10) return {-a.y, a.x};
  if (std::fabs(angle + kHalfPi) < 1e-10) return {a.y, -a.x};
  const double c = std::cos(angle), s = std::sin(angle);
  return {a.x * c - a.y * s, a.x * s + a.y * c};
}

tagDVT2D _kVecCalcRotVecC(tagDVT2D p, tagDVT2D c, double angle) {
  const double cs = std::cos(angle), sn = std::sin(angle);
  const double x = p.x - c.x, y = p.y - c.y;
  return {c.x + x * cs - y * sn, c.y + x * sn + y * cs};
}

void _kVecCalcSwapVec(tagDVT2D* a, tagDVT2D* b) { std::swap(*a, *b); }

tagDVT2D _kVecCalcMiHorzVec(tagDVT2D p, tagDVT2D q) {
  if (kVecCalcCheckEquPnt(p, q)) return q;
  return {p.x, 2 * q.y - p.y};
}

tagDVT2D _kVecCalcMiVertVec(tagDVT2D p, tagDVT2D q) {
  if (kVecCalcCheckEquPnt(p, q)) return q;
  return {2 * q.x - p.x, p.y};
}

// Carries p from around q to around r. With p (3, 1), q (1, 1), r (10, 10), scale 2 and a quarter
// turn, the offset (2, 0) becomes (4, 0), then (0, 4), and the answer is (10, 14). A scale below
// 1e-12 is ignored, not applied.
tagDVT2D _kVecCalcTransVec(tagDVT2D p, tagDVT2D q, tagDVT2D r, double scale, double angle) {
  if (kVecCalcCheckEquPnt(p, q)) return r;
  tagDVT2D d = _kVecCalcSubVec(p, q);
  if (scale >= 1e-12) d = _kVecCalcMulVec(scale, d);
  return _kVecCalcAddVec(r, _kVecCalcRotVec(angle, d));
}

tagDVT2D _kVecCalcDivVec(tagDVT2D a, tagDVT2D b, double m, double n) {
  const double s = m + n;
  if (!(std::fabs(s) >= 1e-6)) return a;
  return {(n * a.x + m * b.x) / s, (n * a.y + m * b.y) / s};
}

// The foot may lie beyond a or b, as t is not clamped. For a (0, 0), b (4, 0) and p (1, 3), t is 4
// / 16, the foot (1, 0) and the distance 12 / 4 = 3.
double _kVecCalcPerLin(tagDVT2D a, tagDVT2D b, tagDVT2D p, tagDVT2D* foot) {
  const tagDVT2D d = _kVecCalcSubVec(b, a);
  const double L = std::hypot(d.x, d.y);
  if (!(L >= 1e-200)) {
    *foot = a;
    return std::hypot(p.x - a.x, p.y - a.y);
  }
  const double t = kVecCalcInnPrd(_kVecCalcSubVec(p, a), d) / (L * L);
  foot->x = std::fabs(d.x) < 1e-6 ? a.x : a.x + t * d.x;
  foot->y = std::fabs(d.y) < 1e-6 ? a.y : a.y + t * d.y;
  return std::fabs(kVecCalcExtPrd(b, a) + (d.y * p.x - d.x * p.y)) / L;
}

int _kVecCalcDist(tagDVT2D a, tagDVT2D b, double* out) {
  *out = std::hypot(a.x - b.x, a.y - b.y);
  return *out >= 1e-6;
}

double kVecCalcInnPrd(tagDVT2D a, tagDVT2D b) { return a.x * b.x + a.y * b.y; }
double kVecCalcExtPrd(tagDVT2D a, tagDVT2D b) { return a.x * b.y - a.y * b.x; }

int kVecCalcCheckEquPnt(tagDVT2D a, tagDVT2D b) {
  return std::fabs(a.x - b.x) < 0.00001 && std::fabs(a.y - b.y) < 0.00001;
}

std::uint16_t kVecCalcPntNear(tagDVT2D p, const tagDVT2D* pts, std::uint16_t n) {
  std::uint16_t best = 0;
  double bestD = 0.0;
  for (std::uint16_t i = 0; i < n; ++i) {
    const double d = std::hypot(pts[i].x - p.x, pts[i].y - p.y);
    if (i == 0 || d < bestD) bestD = d, best = i;
  }
  return best;
}

std::uint16_t kVecCalcCrossLnCr(tagDVT2D c, double r, const tagDVT2D line[2], tagDVT2D out[2]) {
  tagDVT2D F;
  const double d = _kVecCalcPerLin(line[0], line[1], c, &F);
  if (!std::isfinite(d) || !std::isfinite(r)) return 0;
  if (std::fabs(d) >= 1e-6) {
    // Tangency is tested before the miss, so a line outside by less than 1e-6 still touches; the
    // one point is given twice.
    if (std::fabs(d - r) < 1e-6) {
      out[0] = out[1] = F;
      return 2;
    }
    if (d > r) return 0;
    // F - c has length d, hence the division. With r 5 and d 3 the half chord is 4, so v is 4 long
    // and square to F - c.
    const tagDVT2D v = _kVecCalcMulVec(std::sqrt(r * r - d * d) / d, _kVecCalcRotVec(kHalfPi, _kVecCalcSubVec(F, c)));
    out[0] = _kVecCalcAddVec(F, v);
    out[1] = {2 * F.x - out[0].x, 2 * F.y - out[0].y};
    return 2;
  }
  tagDVT2D v = _kVecCalcSubVec(line[0], c);
  if (_kVecCalcVecLeng(v) < 1e-6) v = _kVecCalcSubVec(line[1], c);
  const double len = _kVecCalcVecLeng(v);
  if (len < 1e-6) return 0;
  out[0] = _kVecCalcAddVec(c, _kVecCalcMulVec(r / len, v));
  out[1] = {2 * c.x - out[0].x, 2 * c.y - out[0].y};
  return 2;
}

int kVecCalcCross2Lin(const tagDVT2D l1[2], const tagDVT2D l2[2], tagDVT2D* out) {
  double e1 = kVecCalcExtPrd(l1[1], l1[0]), e2 = kVecCalcExtPrd(l2[1], l2[0]);
  auto small0 = [](double v, double tol) { return std::fabs(v) < tol ? 0.0 : v; };
  const double dy1 = small0(l1[1].y - l1[0].y, 1e-6), mx1 = small0(l1[0].x - l1[1].x, 1e-6);
  const double dy2 = small0(l2[1].y - l2[0].y, 1e-6), mx2 = small0(l2[0].x - l2[1].x, 1e-6);
  const double den = mx2 * dy1 - dy2 * mx1;
  // Each line is dy * x + mx * y + e = 0, and the pair is solved by determinants.
  if (std::fabs(den) >= 1e-6) {
    e1 = small0(e1, 1e-10), e2 = small0(e2, 1e-10);
    *out = {(e2 * mx1 - e1 * mx2) / den, (dy2 * e1 - e2 * dy1) / den};
    return 1;
  }
  auto shared = [](tagDVT2D a, tagDVT2D b) { return std::hypot(a.x - b.x, a.y - b.y) < 1e-6; };
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      if (!shared(l1[i], l2[j])) continue;
      if (shared(l1[1 - i], l2[1 - j])) return 0;
      // Parallel lines meet only at a shared end from which they run opposite ways: (0, 0)-(1, 0)
      // and (1, 0)-(3, 0) give -2 here and so (1, 0).
      if (kVecCalcInnPrd(_kVecCalcSubVec(l1[1 - i], l1[i]), _kVecCalcSubVec(l2[1 - j], l1[i])) >= 0.0) return 0;
      *out = l1[i];
      return 1;
    }
  }
  return 0;
}

// On entry p is the point to search near, on success the crossing; it is unchanged when 0 is
// returned. The arc counts as its full circle.
int kVecCalcCrossLC1Pnt(CMxLine* line, CMxArc* arc, tagDVT2D* p) {
  const tagDVT2D ends[2] = {line->m_start, line->m_end};
  tagDVT2D x[2];
  if (kVecCalcCrossLnCr(arc->centre, arc->radius, ends, x) != 2) return 0;
  // Crossings of a horizontal or vertical line keep its coordinate exactly.
  for (tagDVT2D& q : x) {
    if (std::fabs(ends[1].y - ends[0].y) < 1e-200) q.y = ends[0].y;
    if (std::fabs(ends[1].x - ends[0].x) < 1e-200) q.x = ends[0].x;
  }
  *p = x[kVecCalcPntNear(*p, x, 2)];
  return 1;
}

}  // namespace ombrel
