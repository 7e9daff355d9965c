#include "repair/spline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessaly {
namespace {

constexpr double kEmptySpan = 1e-10;
constexpr double kTiny = 1e-200;

double fraction(double num, double den) { return std::fabs(den) < kTiny ? 0.0 : num / den; }

// Entry (r, c) of a band matrix: row r keeps columns r - 1 .. r + 2.
double& band(std::vector<double>& a, int r, int c) { return a[static_cast<std::size_t>(r) * 4 + (c - r + 1)]; }
double band(const std::vector<double>& a, int r, int c) { return a[static_cast<std::size_t>(r) * 4 + (c - r + 1)]; }

// A square system whose row r has entries only in columns r - 1 .. r + 1, solved by
// solveLinearSystem. The rows are those of the dense system in another order, so the
// solution is the same.
struct TridiagonalSystem {
  int n;
  std::vector<double> a;  // n rows of 4 entries: columns r - 1 .. r + 2
  std::vector<double> rhs;

  explicit TridiagonalSystem(int size) : n(size), a(static_cast<std::size_t>(size) * 4, 0.0), rhs(size, 0.0) {}
  double& at(int r, int c) { return band(a, r, c); }
};

// The control values of one coordinate; false when the system is singular.
bool solveSplineCoordinate(std::vector<double>& result, const std::vector<double>& f, const std::vector<double>& t,
                           int flags, double startValue, double endValue) {
  int n = static_cast<int>(f.size());
  int m = n + 2;
  // Row order: c0 = f0, start condition, interpolation rows 1 .. n - 2, end condition, c(m-1) = f(n-1).
  TridiagonalSystem s(m);
  s.at(0, 0) = 1.0;
  s.rhs[0] = f[0];
  std::vector<double> d = evalBasisDerivatives(3, (flags & 1) ? 1 : 2, 4, m, t);
  for (int c = 0; c < 3; ++c) s.at(1, c) = d[c];
  s.rhs[1] = (flags & 1) ? startValue : 0.0;
  for (int j = 1; j <= n - 2; ++j) {
    std::vector<double> b = evalBasisFunctions(j + 3, 4, m, t);
    for (int c = j; c <= j + 2; ++c) s.at(j + 1, c) = b[c];
    s.rhs[j + 1] = f[j];
  }
  d = evalBasisDerivatives(m, (flags & 2) ? 1 : 2, 4, m, t);
  for (int c = n - 1; c <= n + 1; ++c) s.at(n, c) = d[c];
  s.rhs[n] = (flags & 2) ? endValue : 0.0;
  s.at(n + 1, n + 1) = 1.0;
  s.rhs[n + 1] = f[n - 1];
  return solveLinearSystem(result, m, s.a, s.rhs);
}

}  // namespace

// Only rows j and j + 1 hold column j at or below the diagonal in the band, so
// the pivot search is between those two, and their entries are compared as they
// stand, without scaling each row by its largest value first: the splines this
// solves agree with a dense solver's to 1e-7 (see the tests) either way.
double luDecompose(int size, std::vector<double>& a, std::vector<int>& permutation) {
  permutation.assign(size, 0);
  double determinant = 1.0;
  for (int j = 0; j < size; ++j) {
    permutation[j] = j;
    if (j + 1 < size && std::fabs(band(a, j + 1, j)) > std::fabs(band(a, j, j))) {
      // Both rows hold nothing outside columns j .. j + 2 at this point.
      for (int c = j; c <= std::min(j + 2, size - 1); ++c) std::swap(band(a, j, c), band(a, j + 1, c));
      permutation[j] = j + 1;
      determinant = -determinant;
    }
    const double pivot = band(a, j, j);
    determinant *= pivot;
    if (std::fabs(pivot) < kTiny) return 0.0;
    if (j + 1 < size) {
      // The multiplier takes the place of the entry it removes.
      const double factor = band(a, j + 1, j) / pivot;
      band(a, j + 1, j) = factor;
      for (int c = j + 1; c <= std::min(j + 2, size - 1); ++c) band(a, j + 1, c) -= factor * band(a, j, c);
    }
  }
  return determinant;
}

void luBackSubstitute(std::vector<double>& x, int size, const std::vector<double>& a, std::vector<double> rhs,
                      const std::vector<int>& permutation) {
  for (int j = 0; j < size; ++j) {
    if (permutation[j] != j) std::swap(rhs[j], rhs[permutation[j]]);
    if (j + 1 < size) rhs[j + 1] -= band(a, j + 1, j) * rhs[j];
  }
  x.assign(size, 0.0);
  for (int r = size - 1; r >= 0; --r) {
    double s = rhs[r];
    for (int c = r + 1; c <= std::min(r + 2, size - 1); ++c) s -= band(a, r, c) * x[c];
    x[r] = s / band(a, r, r);
  }
}

bool solveLinearSystem(std::vector<double>& x, int size, std::vector<double>& matrix,
                       const std::vector<double>& rightHandSide) {
  // Singular when a pivot vanished; the determinant itself would underflow to 0 for long
  // well-conditioned systems, so the pivots decide.
  std::vector<int> permutation;
  luDecompose(size, matrix, permutation);
  for (int j = 0; j < size; ++j) {
    if (!(std::fabs(band(matrix, j, j)) >= kTiny)) {
      x.assign(size, 0.0);
      return false;
    }
  }
  luBackSubstitute(x, size, matrix, rightHandSide, permutation);
  return true;
}

std::vector<double> evalBasisFunctions(int k, int order, int count, const std::vector<double>& t) {
  const int size = static_cast<int>(t.size());
  const double u = t[k];
  std::vector<double> N(size, 0.0);
  int span = k;
  if (k + 1 >= size || t[k + 1] - t[k] <= kEmptySpan) span = k - 1;
  if (span >= 0 && span + 1 < size && t[span + 1] - t[span] > kEmptySpan) N[span] = 1.0;
  for (int r = 2; r <= order; ++r)
    for (int i = 0; i + r < size; ++i) {
      double left = i == k ? 0.0 : fraction(u - t[i], t[i + r - 1] - t[i]) * N[i];
      double right = i + r == k ? 0.0 : fraction(t[i + r] - u, t[i + r] - t[i + 1]) * N[i + 1];
      N[i] = left + right;
    }
  N.resize(count, 0.0);
  return N;
}

std::vector<double> evalBasisDerivatives(int k, int d, int order, int count, const std::vector<double>& t) {
  const int size = static_cast<int>(t.size());
  std::vector<double> N = evalBasisFunctions(k, order - d, count, t);
  for (int q = order - d; q < order; ++q) {
    std::vector<double> next(count, 0.0);
    for (int i = 0; i < count; ++i) {
      double a = i + q < size ? fraction(N[i], t[i + q] - t[i]) : 0.0;
      double b = i + 1 < count && i + q + 1 < size ? fraction(N[i + 1], t[i + q + 1] - t[i + 1]) : 0.0;
      next[i] = q * (a - b);
    }
    N = std::move(next);
  }
  return N;
}

bool buildSplineChordParams(std::vector<SplinePoint>& control, std::vector<double>& knots,
                            const std::vector<SplinePoint>& fit, int tangentFlags, SplinePoint start, SplinePoint end) {
  const int n = static_cast<int>(fit.size());
  knots.assign(n + 6, 0.0);
  control.assign(n + 2, SplinePoint{0, 0, 0});
  if (n < 2) return false;
  double length = 0.0;
  for (int i = 0; i + 1 < n; ++i) {
    length += std::hypot(fit[i + 1].x - fit[i].x, fit[i + 1].y - fit[i].y, fit[i + 1].z - fit[i].z);
    knots[4 + i] = length;
  }
  knots[n + 3] = knots[n + 4] = knots[n + 5] = length;
  std::vector<double> f(n), values;
  bool ok = true;
  double SplinePoint::*axes[] = {&SplinePoint::x, &SplinePoint::y, &SplinePoint::z};
  for (auto axis : axes) {
    for (int i = 0; i < n; ++i) f[i] = fit[i].*axis;
    ok = solveSplineCoordinate(values, f, knots, tangentFlags, start.*axis, end.*axis) && ok;
    for (int i = 0; i < n + 2; ++i) control[i].*axis = values[i];
  }
  if (!ok) control.assign(n + 2, SplinePoint{0, 0, 0});
  return ok;
}

}  // namespace tessaly
