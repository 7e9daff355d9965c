// Non-uniform rational B-splines evaluated and turned into point chains whose
// chords stay within a tolerance; a SPLINE entity replaced by one POLYLINE or a
// chain of LINEs through them.
#pragma once

#include <vector>

#include "db/geometry.h"
#include "tessaly/tessaly.h"

namespace tessaly {

// The basis values of the given order for the count control points at t
// (Cox-de Boor; terms with a vanishing denominator count 0).
void bsplineBasis(std::vector<double>& values, double t, int order, int count, const double* knots);
// The curve point at t (z 0).
Point3D evaluateNurbs(double t, int order, int count, const Point3D* points, const double* knots,
                      const double* weights);
// The points of the curve between tStart and tEnd whose chords stay within
// tolerance (below 1e-5: 0.05) of it. knots holds count + degree + 1 values.
// An interval is no longer halved below 1e-12 of the parameter range, and the
// samples stop growing at a fixed cap, so a jump in the curve ends.
std::vector<Point3D> approximateSpline(int degree, int count, const Point3D* points, const double* knots,
                                       const double* weights, double tolerance, double tStart, double tEnd);

// The POLYLINE of a SPLINE whose counts agree, its points within the
// tolerance, at work [0, n), each with the source's line; n (0 when the counts
// disagree).
int buildSplinePolyline(const Dat& spline, double tolerance);

// Replaces the SPLINE at index by a POLYLINE (POLYLINE_CNV 0) or LINEs: 1; a
// SPLINE without knots or control points, or whose knot count is not control
// points + degree + 1, is deleted with a note: 0.
// A SPLINE the conversion may leave for the writer (written_curves.h) stays,
// marked: 1.
int explodeSpline(int slot, int listKind, int record, int index);

void installSplineExplosion();

}  // namespace tessaly
