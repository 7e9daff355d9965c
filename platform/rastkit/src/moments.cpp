// Point moments held as exact integers, so that the order of the points never changes a
// fit, and the least-squares line and circle through them in double precision.
#include <cmath>

#include "recog.h"

namespace rastkit {

namespace {

double D(unsigned __int128 v) {
  return static_cast<double>(static_cast<std::uint64_t>(v)) +
         static_cast<double>(static_cast<std::uint64_t>(v >> 64)) * 18446744073709551616.0;
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where a plain floor(v +
// 0.5) would give -2.
std::int32_t RoundHalfAway(double v) {
  return static_cast<std::int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

}  // namespace

void ResetMoments(Recognition& r, bool thirdOrder) {
  r.sums = MomentSums{};
  r.sums.thirdOrder = thirdOrder;
}

void AddMomentPoint(Recognition& r, int x, int y) {
  MomentSums& s = r.sums;
  // Coordinates must not be negative: the cast through 32 unsigned bits would turn -1 into
  // 4294967295.
  const auto ux = static_cast<unsigned __int128>(static_cast<std::uint32_t>(x));
  const auto uy = static_cast<unsigned __int128>(static_cast<std::uint32_t>(y));
  s.n += 1;
  s.sx += ux, s.sy += uy;
  s.sxx += ux * ux, s.syy += uy * uy, s.sxy += ux * uy;
  if (s.thirdOrder) {
    s.sxxx += ux * ux * ux, s.syyy += uy * uy * uy;
    s.sxxy += ux * ux * uy, s.sxyy += ux * uy * uy;
  }
}

void FitLineFromMoments(Recognition& r) {
  const MomentSums& s = r.sums;
  FitModel& f = r.fit;
  const double n = D(s.n), sx = D(s.sx), sy = D(s.sy);
  // l, rr and t are the covariance and the variances times n squared; the common factor leaves the
  // direction unchanged.
  const double l = n * D(s.sxy) - sx * sy;
  const double o = 2 * l;
  const double rr = n * D(s.sxx) - sx * sx;
  const double t = n * D(s.syy) - sy * sy;
  const double d = rr - t;
  const double u = std::sqrt(o * o + d * d);
  // The normal is the eigenvector of the smaller eigenvalue of the scatter matrix.
  double w, v;
  // Both branches give the same direction; the sign of d picks the one where d and u add up
  // instead of cancelling. Points (5,0), (5,1), (5,2) have d = -6, u = 6, so w = 12, v = 0 and a =
  // 32767, b = 0.
  if (d >= 0) {
    w = o, v = -d - u;
  } else {
    w = u - d, v = -o;
  }
  // No points, a single point or scatter equal in all directions: there is no direction, and the
  // return comes before the divisions by e and n.
  if (w == 0 && v == 0) {
    f.meanX = f.meanY = f.a = f.b = 0;
    return;
  }
  const double e = std::sqrt(w * w + v * v);
  f.b = -RoundHalfAway(v / e * 32767);
  f.a = RoundHalfAway(w / e * 32767);
  f.meanX = static_cast<std::int32_t>(std::trunc(sx / n + 0.5));
  f.meanY = static_cast<std::int32_t>(std::trunc(sy / n + 0.5));
}

void FitCircleFromMoments(Recognition& r) {
  const MomentSums& s = r.sums;
  FitModel& f = r.fit;
  const double n = D(s.n), sx = D(s.sx), sy = D(s.sy), sxx = D(s.sxx), syy = D(s.syy);
  const double p = n * D(s.sxy) - sx * sy;
  const double g = n * sxx - sx * sx;
  const double h = n * syy - sy * sy;
  // Zero for collinear points, which leaves the radius at 0.
  const double j = 2 * (p * p - g * h);
  f.cx = f.cy = f.radius = 0;
  if (j == 0) return;
  const double k = sxx + syy;
  const double q = n * (D(s.sxxy) + D(s.syyy)) - sy * k;
  const double ss = n * (D(s.sxxx) + D(s.sxyy)) - sx * k;
  const double cx = (p * q - h * ss) / j, cy = (p * ss - g * q) / j;
  const double k2 = k - 2 * (sx * cx + sy * cy);
  const double r2 = std::abs(cx * cx + cy * cy + k2 / n);
  // The limit is 32767 squared; the negated test also turns away NaN.
  if (!(r2 <= 1073676289.0)) return;
  f.cx = RoundHalfAway(cx);
  f.cy = RoundHalfAway(cy);
  f.radius = static_cast<std::int32_t>(std::trunc(std::sqrt(r2) + 0.5));
}

}  // namespace rastkit
