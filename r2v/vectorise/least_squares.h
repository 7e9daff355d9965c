// Least-squares accumulators and the line and circle fits over them.
//
// A V_Regres sums the pixel points of a record exactly: the count, the first-order sums,
// and the second- to fourth-order power sums in multi-word fields (48, 64 and 80 bits,
// each wrapping at its width). Accumulators are merged by adding or subtracting them
// and the geometry is refitted from the sums.
//
// The fits return a signed 16-bit value: VR_NO_FIT (0x8001) when there is no fit, else
// with flag VR_FIT_RESIDUAL the root-mean-square distance of the points from the fitted
// curve in 1/256 pixel, or, when the mean square is 16384 or more, the negated RMS
// distance in whole pixels; without the flag 0. Flag VR_FIT_EXTENDED gives the results
// in extended-integer units (1/1024 pixel).
#pragma once

#include <cstddef>
#include <cstdint>

struct V_Sum48 {
  std::uint32_t low;
  std::uint16_t high;
};
struct V_Sum64 {
  std::uint32_t low, high;
};
struct V_Sum80 {
  std::uint32_t low, middle;
  std::uint16_t high;
};

struct V_Regres {
  std::int32_t count;
  std::int32_t sum_x, sum_y;  // sums of unsigned coordinates, held in 32 bits
  V_Sum48 sum_xx, sum_yy, sum_xy;
  V_Sum64 sum_xxx, sum_yyy, sum_xxy, sum_xyy;
  V_Sum80 sum_xxxx, sum_yyyy, sum_xxyy;
  // Half-pixel steps of the points off their pixels (centre pixels of two-pixel ridges),
  // summed: the fits take whole pixels, the carriers of the extended form add the mean step.
  std::int32_t half_x, half_y;
};

struct Line_fit_result {
  std::int32_t x, y;    // centroid
  std::int16_t dx, dy;  // unit direction, length 32767
};

struct Circle_fit_result {
  std::int32_t x, y;  // centre
  std::int32_t r;
};

inline constexpr std::int16_t VR_NO_FIT = -32767;  // 0x8001
inline constexpr int VR_FIT_RESIDUAL = 1;
inline constexpr int VR_FIT_EXTENDED = 2;

V_Regres* Clear_regres(V_Regres* acc);
void Add_regres_point(V_Regres* acc, std::uint16_t x, std::uint16_t y);
// Adds the points (xs[i], ys[i]) for i < n, as as many calls of Add_regres_point would.
void Add_regres_points(V_Regres* acc, const std::uint16_t* xs, const std::uint16_t* ys, std::size_t n);
// The accumulator holds the single point (x, y) counted weight times.
void Set_regres_point(std::uint16_t x, std::uint16_t y, std::uint16_t weight, V_Regres* acc);
// out = a + b; out may be a or b.
void Sum_regres(const V_Regres* a, const V_Regres* b, V_Regres* out);
// out = a - b; out may be a or b.
void Diff_regres(const V_Regres* a, const V_Regres* b, V_Regres* out);

// Total least-squares line (principal axis). Zeroes out and returns VR_NO_FIT when the
// points have no direction; returns VR_NO_FIT with out untouched above 65535 points.
std::int16_t Fit_regres_line(const V_Regres* acc, int flags, Line_fit_result* out);
// Algebraic least-squares circle. Zeroes out and returns VR_NO_FIT for collinear or
// coincident points and for radii above 32767; returns VR_NO_FIT with out untouched for
// too short an arc (count squared over radius squared below 0.001904) and above 65535
// points.
std::int16_t Fit_regres_circle(const V_Regres* acc, int flags, Circle_fit_result* out);

// Adds half-pixel steps (-1, 0 or 1 each) of the last point added.
void Add_regres_half(V_Regres* acc, int dx, int dy);
// The mean of the points with their half-pixel steps in extended-integer units (1/1024
// pixel), unrounded; false for an empty accumulator.
bool Mean_regres(const V_Regres* acc, double* x, double* y);

// The square root rounded to the nearest integer.
std::uint32_t Int_sqrt(std::uint32_t a);
// The same over 64 bits, for the geometry routines whose squares outgrow 32 bits.
std::uint64_t Int_sqrt_wide(std::uint64_t a);
