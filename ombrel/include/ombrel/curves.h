// Point lists of circles, arcs, ellipses and elliptic arcs, built from the sine table in
// half-degree steps (no trigonometric call per point). Every list function answers only
// the count when the array is null, so a caller can allocate first and fill in a second
// call with the same arguments. Steps are clamped to [0.5, 90] degrees.
#pragma once

#include "ombrel/types.h"

namespace ombrel {

// The angular step in degrees for a curve of `radius` device units: by a fixed table in
// absolute mode (relative 0), else by radius / unit against doubling bounds, 8 times
// finer (not below 0.5) with `fine`.
double _kGetArcStepDeg(double radius, int relative, double unit, int fine);
// 4q + 1 points counter-clockwise from angle 0, the last repeating the first; 0 for a
// radius that is not finite.
int _kGetDdaCirc(tagDVT2D centre, double radius, tagDVT2D* out, double step);
// From the start point to the end point (both exact), counter-clockwise when ccw is set;
// the polyline length into *length when given. 0 for input that is not finite.
int _kGetDdaArc(tagDVT2D centre, tagDVT2D start, tagDVT2D end, double radius, tagDVT2D* out, double step, int ccw,
                double* length);
// 4q + 1 points counter-clockwise from the end of axis a.
int _kGetDdaOval(tagDVT2D centre, double a, double b, double angle, tagDVT2D* out, double step);
// The arc rule on the ellipse's parameter angle.
int _kGetDdaEarc(tagDVT2D centre, tagDVT2D start, tagDVT2D end, double a, double b, double angle, tagDVT2D* out,
                 double step, int ccw, double* length);

}  // namespace ombrel
