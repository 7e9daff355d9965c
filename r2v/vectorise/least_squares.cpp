/*
 * Keeps exact power sums of pixel coordinates in compact multi-word fields and solves lines and
 * circles straight from those sums, so no point list is kept. Each change to the power sums runs
 * through a widened copy: Unpack loads the fields, Combine adds or subtracts them, and Pack cuts
 * the results back to their stored widths. The fits and Mean_regres read the packed fields as
 * doubles and leave the accumulator untouched. Half-pixel steps travel beside the sums and enter
 * Mean_regres, not the two fits.
 */
#include "vectorise/least_squares.h"

#include <cmath>
#include <cstring>

namespace {

using u128 = unsigned __int128;

constexpr std::uint64_t kMask48 = (std::uint64_t{1} << 48) - 1;
constexpr u128 kMask80 = (u128{1} << 80) - 1;

std::uint64_t Load(const V_Sum48& s) { return s.low | (std::uint64_t{s.high} << 32); }
std::uint64_t Load(const V_Sum64& s) { return s.low | (std::uint64_t{s.high} << 32); }
u128 Load(const V_Sum80& s) { return s.low | (u128{s.middle} << 32) | (u128{s.high} << 64); }

// Masking drops carries and borrows above bit 47, so the field counts modulo 2^48. Subtracting 2
// from 1 stores 2^48 - 1, and adding 2 later gives 1 again; merges and differences can therefore
// pass through a wrapped value and still come back exact.
void Store(V_Sum48& s, std::uint64_t v) {
  v &= kMask48;
  s.low = static_cast<std::uint32_t>(v);
  s.high = static_cast<std::uint16_t>(v >> 32);
}
void Store(V_Sum64& s, std::uint64_t v) {
  s.low = static_cast<std::uint32_t>(v);
  s.high = static_cast<std::uint32_t>(v >> 32);
}
void Store(V_Sum80& s, u128 v) {
  v &= kMask80;
  s.low = static_cast<std::uint32_t>(v);
  s.middle = static_cast<std::uint32_t>(v >> 32);
  s.high = static_cast<std::uint16_t>(v >> 64);
}

// Keeps the bit pattern: 3000000000 is stored as -1294967296, and Unpack's cast to unsigned
// restores it.
std::int32_t Wrap32(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// Every field of an accumulator as full-width unsigned values, so that one routine
// serves addition and subtraction with the carries of each field's width.
struct Wide {
  std::uint32_t count, sx, sy;
  std::uint64_t xx, yy, xy, xxx, yyy, xxy, xyy;
  u128 xxxx, yyyy, xxyy;
  std::uint32_t hx, hy;
};

Wide Unpack(const V_Regres& a) {
  return {static_cast<std::uint32_t>(a.count),
          static_cast<std::uint32_t>(a.sum_x),
          static_cast<std::uint32_t>(a.sum_y),
          Load(a.sum_xx),
          Load(a.sum_yy),
          Load(a.sum_xy),
          Load(a.sum_xxx),
          Load(a.sum_yyy),
          Load(a.sum_xxy),
          Load(a.sum_xyy),
          Load(a.sum_xxxx),
          Load(a.sum_yyyy),
          Load(a.sum_xxyy),
          static_cast<std::uint32_t>(a.half_x),
          static_cast<std::uint32_t>(a.half_y)};
}

void Pack(const Wide& w, V_Regres* out) {
  out->count = Wrap32(w.count);
  out->sum_x = Wrap32(w.sx);
  out->sum_y = Wrap32(w.sy);
  Store(out->sum_xx, w.xx);
  Store(out->sum_yy, w.yy);
  Store(out->sum_xy, w.xy);
  Store(out->sum_xxx, w.xxx);
  Store(out->sum_yyy, w.yyy);
  Store(out->sum_xxy, w.xxy);
  Store(out->sum_xyy, w.xyy);
  Store(out->sum_xxxx, w.xxxx);
  Store(out->sum_yyyy, w.yyyy);
  Store(out->sum_xxyy, w.xxyy);
  out->half_x = Wrap32(w.hx);
  out->half_y = Wrap32(w.hy);
}

// The power sums of one point counted weight times.
Wide PointTerms(std::uint64_t x, std::uint64_t y, std::uint64_t weight) {
  // A weight of 65535 at coordinate 65535 needs up to 64 bits for the third-order terms and 80 for
  // the fourth, hence the 128-bit weight there. The second-order terms stay below 2^48 and fit
  // 64-bit arithmetic.
  const u128 w = weight;
  return {static_cast<std::uint32_t>(weight),
          static_cast<std::uint32_t>(weight * x),
          static_cast<std::uint32_t>(weight * y),
          weight * x * x,
          weight * y * y,
          weight * x * y,
          static_cast<std::uint64_t>(w * x * x * x),
          static_cast<std::uint64_t>(w * y * y * y),
          static_cast<std::uint64_t>(w * x * x * y),
          static_cast<std::uint64_t>(w * x * y * y),
          w * x * x * x * x,
          w * y * y * y * y,
          w * x * x * y * y,
          0,
          0};
}

// The operation is applied to unsigned operands of 32, 64 or 128 bits, where overflow is defined
// to wrap. The half-pixel sums are combined as well, so they follow their points through merges
// and differences.
template <typename Op>
Wide Combine(const Wide& a, const Wide& b, Op op) {
  return {op(a.count, b.count), op(a.sx, b.sx),     op(a.sy, b.sy),    op(a.xx, b.xx),   op(a.yy, b.yy),
          op(a.xy, b.xy),       op(a.xxx, b.xxx),   op(a.yyy, b.yyy),  op(a.xxy, b.xxy), op(a.xyy, b.xyy),
          op(a.xxxx, b.xxxx),   op(a.yyyy, b.yyyy), op(a.xxyy, b.xxyy), op(a.hx, b.hx),   op(a.hy, b.hy)};
}

double AsDouble(const V_Sum48& s) { return s.low + s.high * 4294967296.0; }
double AsDouble(const V_Sum64& s) { return s.low + s.high * 4294967296.0; }
double AsDouble(const V_Sum80& s) { return s.low + (s.middle + s.high * 4294967296.0) * 4294967296.0; }
// First-order sums of unsigned coordinates are never negative; read them unsigned so
// that sums beyond 2^31 keep their value.
double AsDouble(std::int32_t sum) { return static_cast<std::uint32_t>(sum); }

std::int64_t RoundHalfAway(double v) { return static_cast<std::int64_t>(v >= 0 ? v + 0.5 : v - 0.5); }

// Rounded square root for the residual encodings; values beyond 32 bits saturate.
std::uint32_t SqrtOfTruncated(double v) {
  // The negated test also sends a NaN to the saturated value, ahead of a cast that would be
  // undefined for it.
  if (!(v < 4294967295.0)) return Int_sqrt(0xFFFFFFFFu);
  return Int_sqrt(static_cast<std::uint32_t>(v));
}

// Scaling by 65536 under the root gives 256 times the distance: a mean square of 2.25 becomes the
// root of 147456, which is 384, or 1.5 pixels. A mean square of 40000 takes the coarse form and
// gives -200. Coarse values beyond 32768 pixels are clamped to -32768.
std::int16_t EncodeResidual(double mean_square) {
  if (mean_square < 16384.0) return static_cast<std::int16_t>(SqrtOfTruncated(mean_square * 65536.0 + 0.5));
  const std::int32_t pixels = static_cast<std::int32_t>(SqrtOfTruncated(mean_square + 0.5));
  return static_cast<std::int16_t>(pixels > 32768 ? -32768 : -pixels);
}

}  // namespace

V_Regres* Clear_regres(V_Regres* acc) {
  std::memset(acc, 0, sizeof *acc);
  return acc;
}

void Add_regres_point(V_Regres* acc, std::uint16_t x, std::uint16_t y) {
  Pack(Combine(Unpack(*acc), PointTerms(x, y, 1), [](auto p, auto q) { return p + q; }), acc);
}

void Add_regres_points(V_Regres* acc, const std::uint16_t* xs, const std::uint16_t* ys, std::size_t n) {
  // The sums in full width, each term in the narrowest type that holds it exactly; the
  // fields' own widths wrap them once, when they are stored.
  Wide w{};
  // Coordinates are below 2^16, so even a fourth-order term fits 64 bits; only its running sum
  // needs 128. The half-pixel sums in w stay zero, which leaves those of the accumulator
  // unchanged.
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t x = xs[i], y = ys[i], xx = x * x, yy = y * y, xy = x * y;
    w.sx += static_cast<std::uint32_t>(x), w.sy += static_cast<std::uint32_t>(y);
    w.xx += xx, w.yy += yy, w.xy += xy;
    w.xxx += xx * x, w.yyy += yy * y, w.xxy += xx * y, w.xyy += xy * y;
    w.xxxx += xx * xx, w.yyyy += yy * yy, w.xxyy += xx * yy;
  }
  w.count = static_cast<std::uint32_t>(n);
  Pack(Combine(Unpack(*acc), w, [](auto p, auto q) { return p + q; }), acc);
}

void Set_regres_point(std::uint16_t x, std::uint16_t y, std::uint16_t weight, V_Regres* acc) {
  Clear_regres(acc);
  Pack(PointTerms(x, y, weight), acc);
}

void Sum_regres(const V_Regres* a, const V_Regres* b, V_Regres* out) {
  // Both inputs are unpacked into copies before Pack writes, which is what lets out be a or b.
  Pack(Combine(Unpack(*a), Unpack(*b), [](auto p, auto q) { return p + q; }), out);
}

void Diff_regres(const V_Regres* a, const V_Regres* b, V_Regres* out) {
  Pack(Combine(Unpack(*a), Unpack(*b), [](auto p, auto q) { return p - q; }), out);
}

std::int16_t Fit_regres_line(const V_Regres* acc, int flags, Line_fit_result* out) {
  // Up to 65535 points no power sum can have wrapped: a sum of order k is at most 65535^(k+1),
  // which fits the 32, 48, 64 and 80 bits of the fields. Beyond that the sums may no longer be
  // true values.
  if (acc->count > 65535) return VR_NO_FIT;
  const double n = acc->count;
  const double sx = AsDouble(acc->sum_x), sy = AsDouble(acc->sum_y);
  // A and B are the spreads in x and y and C twice the covariance, all scaled by n squared; this
  // avoids dividing before the direction is known.
  const double A = n * AsDouble(acc->sum_xx) - sx * sx;
  const double B = n * AsDouble(acc->sum_yy) - sy * sy;
  const double C = 2.0 * (n * AsDouble(acc->sum_xy) - sx * sy);
  const double D = A - B;
  const double M = std::sqrt(C * C + D * D);
  double a, b;
  // (a, b) is the line's normal, the axis of least spread. Of two equivalent formulas, the branch
  // takes the one where D and M add up in size, since their difference would lose digits on nearly
  // horizontal or vertical lines.
  if (D >= 0) {
    a = C;
    b = -D - M;
  } else {
    a = M - D;
    b = -C;
  }
  // Reached by an empty accumulator, by coincident points and by a spread equal in all directions,
  // such as the four corners of a square. Returning here also keeps the divisions by n below from
  // seeing zero.
  if (a == 0 && b == 0) {
    *out = {};
    return VR_NO_FIT;
  }
  // A + B - M is twice the smaller eigenvalue, still scaled by n squared, hence the division by
  // 2n² for the mean square. Rounding can push it slightly below zero on perfectly straight
  // points.
  double t = A + B - M;
  if (t < 0) t = 0;
  const std::int16_t residual = EncodeResidual(t / (2.0 * n * n));

  std::int64_t p, q;
  // The larger component is set to 32767 in size and the other scaled to it, so p² + q² is at most
  // 2147352578 and fits the 32-bit root.
  if (std::fabs(a) >= std::fabs(b)) {
    p = a >= 0 ? 32767 : -32767;
    q = RoundHalfAway(32767.0 * b / std::fabs(a));
  } else {
    p = RoundHalfAway(32767.0 * a / std::fabs(b));
    q = b >= 0 ? 32767 : -32767;
  }
  const std::int64_t L = Int_sqrt(static_cast<std::uint32_t>(p * p + q * q));
  const std::int64_t h = L / 2;
  // Half of L, added with the sign of the component, makes the truncating division round to
  // nearest. The direction is the normal turned a quarter: points along the x axis give p = 0, q =
  // -32767 and so dx = 32767, dy = 0; the diagonal through (0,0) and (1,1) gives 23170 for both.
  const std::int64_t P = 32767 * p + (p >= 0 ? h : -h);
  const std::int64_t Q = 32767 * q + (q >= 0 ? h : -h);
  out->dx = static_cast<std::int16_t>(-Q / L);
  out->dy = static_cast<std::int16_t>(P / L);

  const std::int64_t count = acc->count;
  const std::int64_t half = count >> 1;
  const std::int64_t sum_x = static_cast<std::uint32_t>(acc->sum_x), sum_y = static_cast<std::uint32_t>(acc->sum_y);
  if (flags & VR_FIT_EXTENDED) {
    out->x = static_cast<std::int32_t>((sum_x + half) * 1024.0 / n);
    out->y = static_cast<std::int32_t>((sum_y + half) * 1024.0 / n);
  } else {
    out->x = static_cast<std::int32_t>((sum_x + half) / count);
    out->y = static_cast<std::int32_t>((sum_y + half) / count);
  }
  return (flags & VR_FIT_RESIDUAL) ? residual : 0;
}

std::int16_t Fit_regres_circle(const V_Regres* acc, int flags, Circle_fit_result* out) {
  if (acc->count > 65535) return VR_NO_FIT;
  const double n = acc->count;
  const double sx = AsDouble(acc->sum_x), sy = AsDouble(acc->sum_y);
  const double sxx = AsDouble(acc->sum_xx), syy = AsDouble(acc->sum_yy), sxy = AsDouble(acc->sum_xy);
  const double sxxx = AsDouble(acc->sum_xxx), syyy = AsDouble(acc->sum_yyy);
  const double sxxy = AsDouble(acc->sum_xxy), sxyy = AsDouble(acc->sum_xyy);
  // Setting the derivatives of the squared error of x² + y² - 2·xc·x - 2·yc·y + const to zero
  // leaves two linear equations in the centre, with a, b and c as coefficients and d and e as
  // right sides. Cramer's rule solves them below.
  const double a = n * sxx - sx * sx;
  const double b = n * syy - sy * sy;
  const double c = n * sxy - sx * sy;
  const double d = n * (sxxx + sxyy) - sx * (sxx + syy);
  const double e = n * (sxxy + syyy) - sy * (sxx + syy);
  const double det = 2.0 * (c * c - a * b);
  // An empty accumulator also ends here, before q / n divides by zero.
  if (det == 0) {
    *out = {};
    return VR_NO_FIT;
  }
  const double xc = (c * e - b * d) / det;
  const double yc = (c * d - a * e) / det;
  const double q = sxx + syy - 2.0 * (xc * sx + yc * sy);
  const double r2 = std::fabs(xc * xc + yc * yc + q / n);
  // Ten points, for example, are refused once the radius passes about 229 pixels. A NaN fails this
  // comparison and falls through to the next test.
  if (n * n / r2 < 0.001904) return VR_NO_FIT;
  if (!(r2 <= 1073676289.0)) {  // also a radius that is not a number
    *out = {};
    return VR_NO_FIT;
  }
  if (flags & VR_FIT_EXTENDED) {
    out->x = static_cast<std::int32_t>(RoundHalfAway(xc * 1024.0));
    out->y = static_cast<std::int32_t>(RoundHalfAway(yc * 1024.0));
    out->r = static_cast<std::int32_t>(RoundHalfAway(std::sqrt(r2) * 1024.0));
  } else {
    out->x = static_cast<std::int32_t>(RoundHalfAway(xc));
    out->y = static_cast<std::int32_t>(RoundHalfAway(yc));
    out->r = static_cast<std::int32_t>(Int_sqrt(static_cast<std::uint32_t>(r2 + 0.5)));
  }
  if (!(flags & VR_FIT_RESIDUAL)) return 0;
  // S sums the squared algebraic errors, distance² - r². Close to the circle such an error is
  // about 2r times the true distance, so dividing by 4r² and n gives the mean square distance in
  // pixels.
  const double S = AsDouble(acc->sum_xxxx) + AsDouble(acc->sum_yyyy) + 2.0 * AsDouble(acc->sum_xxyy) +
                   4.0 * (xc * (xc * sxx + yc * sxy - sxxx - sxyy) + yc * (yc * syy + xc * sxy - syyy - sxxy)) -
                   q * q / n;
  const double t = S < 0 ? 0 : S;
  return EncodeResidual(r2 > 0 ? t / (n * 4.0 * r2) : 0.0);
}

// The count does not change, so the step shifts a point already added: with x = 10 and dx = -1 it
// counts as 9.5. Set_regres_point resets these sums, so steps must follow it.
void Add_regres_half(V_Regres* acc, int dx, int dy) {
  acc->half_x += dx;
  acc->half_y += dy;
}

bool Mean_regres(const V_Regres* acc, double* x, double* y) {
  // The half sums are read signed, since steps can be negative. Two points with sum_x 21 and
  // half_x 1 give 21.5 · 1024 / 2 = 11008, which is 10.75 pixels.
  if (acc->count <= 0) return false;
  *x = (AsDouble(acc->sum_x) + acc->half_x / 2.0) * 1024.0 / acc->count;
  *y = (AsDouble(acc->sum_y) + acc->half_y / 2.0) * 1024.0 / acc->count;
  return true;
}

std::uint64_t Int_sqrt_wide(std::uint64_t a) {
  if (a <= 1) return a;
  // Newton's iteration starts at or above the root, rounding a / 2 up without overflowing, and
  // falls until it stops at the integer part.
  std::uint64_t g = a / 2 + (a & 1);
  for (;;) {
    const std::uint64_t next = (g + a / g) / 2;
    if (next >= g) break;
    g = next;
  }
  // Rounds up when a >= (g + 0.5)², tested in integers scaled by 100: for 7, g is 2 and 700 >= 625
  // gives 3, while 6 gives 600 and stays 2. The products can outgrow 64 bits.
  const u128 lhs = u128{a} * 100;
  const u128 root = u128{g} * 10 + 5;
  return lhs >= root * root ? g + 1 : g;
}

std::uint32_t Int_sqrt(std::uint32_t a) { return static_cast<std::uint32_t>(Int_sqrt_wide(a)); }
