// Vector helpers of the dimension layouts (tolerance 1e-6).
#pragma once

#include <cmath>

#include "ombrel/dim.h"
#include "common.h"

namespace ombrel {

namespace dimgeom {

inline double Len(tagDVT2D v) { return std::hypot(v.x, v.y); }
inline tagDVT2D Sub(tagDVT2D a, tagDVT2D b) { return {a.x - b.x, a.y - b.y}; }
inline tagDVT2D Add(tagDVT2D a, tagDVT2D b) { return {a.x + b.x, a.y + b.y}; }
inline tagDVT2D Mul(tagDVT2D a, double k) { return {a.x * k, a.y * k}; }
inline tagDVT2D Mid(tagDVT2D a, tagDVT2D b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
inline double Dot(tagDVT2D a, tagDVT2D b) { return a.x * b.x + a.y * b.y; }
inline bool Same(tagDVT2D a, tagDVT2D b) { return std::fabs(a.x - b.x) < kDimTol && std::fabs(a.y - b.y) < kDimTol; }

inline tagDVT2D UpNormal(tagDVT2D d) {
  if (d.x < 0 || (-d.y > 0 && std::fabs(d.x) < kDimTol)) return {d.y, -d.x};
  return {-d.y, d.x};
}

// The readable text direction along d: reading right, or up when d is vertical.
inline tagDVT2D ReadableDir(tagDVT2D d) {
  if (std::fabs(d.x) < kDimTol) return {std::fabs(d.x), std::fabs(d.y)};
  return {std::fabs(d.x), d.x < 0 ? -d.y : d.y};
}

// A point at the gap g from `from` toward `to`: from itself for no length or no gap, to
// when the gap passes it.
inline tagDVT2D GapStart(tagDVT2D from, tagDVT2D to, double g) {
  const double d = Len(Sub(to, from));
  if (d < kDimTol || g < kDimTol) return from;
  if (d < g) return to;
  return Add(from, Mul(Sub(to, from), g / d));
}

inline tagDVT2D Unit(tagDVT2D v, tagDVT2D fallback) {
  const double l = Len(v);
  return l < kDimTol ? fallback : Mul(v, 1 / l);
}

// The foot of p on the line through a and b (a itself for coincident a and b).
inline tagDVT2D Foot(tagDVT2D p, tagDVT2D a, tagDVT2D b) {
  const tagDVT2D d = Sub(b, a);
  const double l2 = Dot(d, d);
  if (l2 < kDimTol * kDimTol) return a;
  return Add(a, Mul(d, Dot(Sub(p, a), d) / l2));
}

inline double PaperScale(const CMxBase* db) {
  const double s = detail::PrintScale(db);
  return s > 0 ? s : 1.0;  // a scale of 0 or less from a file or a caller counts as 1
}

}  // namespace dimgeom

}  // namespace ombrel
