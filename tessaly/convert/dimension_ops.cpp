/*
 * Tells whether definition points 10, 13 and 14 of a DIMENSION coincide in space; one that lacks
 * any of them is not counted as degenerate.
 */
#include "convert/dimension_ops.h"

#include <cmath>

#include "repair/access.h"

namespace tessaly {
namespace {

bool pointOf(const Dat& dat, int code, double out[3]) {
  const char* x = componentField(dat, code);
  const char* y = componentField(dat, code + 10);
  const char* z = componentField(dat, code + 20);
  if (!x || !y || !fieldPresent(x) || !fieldPresent(y)) return false;
  out[0] = fieldReal(x);
  out[1] = fieldReal(y);
  out[2] = z && fieldPresent(z) ? fieldReal(z) : 0.0;
  return true;
}

bool near(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) <= 1e-10; }

}  // namespace

int isDegenerateDimension(const Dat& dimension) {
  double p10[3], p13[3], p14[3];
  if (!pointOf(dimension, 10, p10) || !pointOf(dimension, 13, p13) || !pointOf(dimension, 14, p14)) return 0;
  // All three pairs are compared because nearness does not carry over: 13 and 14 can each lie
  // 1e-10 from 10 yet 2e-10 apart.
  return near(p10, p13) && near(p10, p14) && near(p13, p14) ? 1 : 0;
}

}  // namespace tessaly
