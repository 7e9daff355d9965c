// A cubic B-spline through fit points: chord-length parameters, clamped ends,
// a given tangent at an end or zero curvature there. Pure numerics.
#pragma once

#include <vector>

namespace tessaly {

struct SplinePoint {
  double x, y, z;
};

// Fills knots (n + 6 values) and control points (n + 2) for n >= 2 fit points;
// tangentFlags bit 0: start tangent given, bit 1: end tangent given. False when
// the system is singular (coinciding points), the results then all zero.
bool buildSplineChordParams(std::vector<SplinePoint>& control, std::vector<double>& knots,
                            const std::vector<SplinePoint>& fit, int tangentFlags, SplinePoint start, SplinePoint end);

// The count basis values of the given order at knots[k] (Cox-de Boor), and
// their derivatives of degree d.
std::vector<double> evalBasisFunctions(int k, int order, int count, const std::vector<double>& knots);
std::vector<double> evalBasisDerivatives(int k, int d, int order, int count, const std::vector<double>& knots);

// The spline's linear solver, over a band matrix: row r keeps columns r - 1 .. r + 2 in
// matrix[4r .. 4r + 3] (the last entry is filled in by row exchanges).
// luDecompose factors the matrix in place by Gaussian elimination with partial pivoting
// between neighbouring rows; permutation[j] is the row exchanged with row j at step j (j or
// j + 1). It returns the determinant, 0 when a pivot vanishes.
double luDecompose(int size, std::vector<double>& matrix, std::vector<int>& permutation);
// Solves the factored system for the right-hand side: forward in the exchanges' order,
// then backward dividing by the diagonal.
void luBackSubstitute(std::vector<double>& x, int size, const std::vector<double>& matrix,
                      std::vector<double> rightHandSide, const std::vector<int>& permutation);
// Decomposes and solves; x is all zero and the result false when the system is singular.
bool solveLinearSystem(std::vector<double>& x, int size, std::vector<double>& matrix,
                       const std::vector<double>& rightHandSide);

}  // namespace tessaly
