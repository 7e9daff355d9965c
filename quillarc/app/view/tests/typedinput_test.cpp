/*
 * Checks how typed numbers and points become values and status codes: 0 for a result, 1 for empty
 * text, 2 for an expression that cannot be evaluated, 3 for a point without a comma.
 */
#include "app/typedinput.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillarc {
namespace {

// 30 15 is 30 + 15/60 = 30.25, and a leading minus covers the whole group, so -10 30 is -10.5. A
// ratio a:b is atan(b/a) in degrees, so 1:2 gives 63.43 and 0:5 gives 90.
TEST(TypedInput, ValuesEvaluateWithDegreeGroupsAndSlopeRatios) {
  const struct {
    const char* text;
    int status;
    double value;
  } cases[] = {
      {"2*3+1", 0, 7.0},
      {"  12.5", 0, 12.5},
      {"30 15", 0, 30.25},
      {"-10 30", 0, -10.5},
      {"30 15 30", 0, 30.25833},  // seven significant digits of 30.258333...
      {"1 0 1", 0, 1.000278},
      {"(10 30)", 0, 10.5},
      {"1:1", 0, 45.0},
      {"1:2", 0, 63.434948822922},
      {"sqrt(16)+2*_pi", 0, 4.0 + 2 * 3.141592653589793},
      {"0:5", 0, 90.0},
      {"", 1, 0},
      {"1 2 3 4", 2, 0},  // more than degrees, minutes and seconds
      {"1+", 2, 0},
      {"0:0", 2, 0},  // atan(0/0)
      {"1/0", 2, 0},  // not finite
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -1;
    EXPECT_EQ(ParseValueText(c.text, &v), c.status);
    if (c.status == 0) {
      EXPECT_NEAR(v, c.value, 1e-9);
    }
  }
}

TEST(TypedInput, PointsNeedACommaAndTwoValues) {
  // A third value after a second comma is dropped, and empty text reports 1 rather than the
  // missing comma's 3.
  const struct {
    const char* text;
    int status;
    double x, y;
  } cases[] = {
      {"10,20", 0, 10, 20}, {"10 , 20", 0, 10, 20}, {"10,20,30", 0, 10, 20}, {"2*5,1:1", 0, 10, 45},
      {"10", 3, 0, 0},      {"10,2*", 2, 0, 0},     {"1+,2", 2, 0, 0},       {"", 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double x = -1, y = -1;
    EXPECT_EQ(ParsePointText(c.text, &x, &y), c.status);
    if (c.status == 0) {
      EXPECT_NEAR(x, c.x, 1e-9);
      EXPECT_NEAR(y, c.y, 1e-9);
    }
  }
}

}  // namespace
}  // namespace quillarc
