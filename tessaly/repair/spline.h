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

}  // namespace tessaly
