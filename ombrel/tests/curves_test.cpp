// Point lists of circles, arcs, ellipses and elliptic arcs against their equations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ombrel/curves.h"
#include "ombrel/geometry.h"
#include "testutil.h"

namespace ombrel {
namespace {

// Checks the point generators by calling each one twice, first with a null buffer to learn the
// count and then with a buffer of that size, and by holding the points against the curve's
// equation. Counts are compared exactly, because callers size their buffers from the first call.
// The fixture fills the static sine table before each test, and the step function is checked on
// its own. Infinite or NaN input must give a count of 0.
class CurvePoints : public ::testing::Test {
 protected:
  // The table is static and belongs to no test, so filling it here lets a test run alone or in any
  // order.
  void SetUp() override { _CKMVar::kInitSinTable(); }
};

TEST_F(CurvePoints, StepTables) {
  // The rows sit on both sides of a limit where they can: with relative 0, a radius of 101.9 still
  // takes 10 degrees and 102 already takes 6.
  struct Case {
    double radius;
    int relative;
    double unit;
    int fine;
    double step;
  } cases[] = {
      {1, 0, 1, 0, 90},     {1.5, 0, 1, 0, 45}, {101.9, 0, 1, 0, 10},  {102, 0, 1, 0, 6},
      {20000, 0, 1, 1, 1},  {0.5, 1, 1, 0, 45}, {1500, 1, 1, 0, 0.5},  {3, 1, 1, 1, 1.875},
      {1000, 1, 1, 0, 0.5}, {6, 1, 2, 0, 15},   {0.4, 1, 1, 1, 5.625}, {300, 1, 1, 1, 0.5},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(_kGetArcStepDeg(c.radius, c.relative, c.unit, c.fine), c.step) << c.radius;
}

TEST_F(CurvePoints, CircleCountsAndEquation) {
  struct Case {
    double step;
    // The count is four times the steps per quarter plus one closing point: 45 degrees gives 2
    // steps and 9 points. A step of 20 gives 17 points, the same four steps per quarter as 22.5.
    int count;
  } cases[] = {{90, 5},
               {45, 9},
               {22.5, 17},
               {20, 17},
               {12, 33},
               {1, 361},
               {0.5, 721},
               // Out of range steps are clamped instead of dividing by zero.
               {0.1, 721},
               {0, 721},
               {-4, 721},
               {180, 5},
               {std::numeric_limits<double>::quiet_NaN(), 721}};
  const tagDVT2D c{3, -2};
  for (const Case& k : cases) {
    ASSERT_EQ(_kGetDdaCirc(c, 7, nullptr, k.step), k.count) << k.step;
    std::vector<tagDVT2D> pts(k.count);
    ASSERT_EQ(_kGetDdaCirc(c, 7, pts.data(), k.step), k.count);
    EXPECT_PT_NEAR(pts.front(), 10, -2, 1e-12);
    // The closing point must equal the first to the last bit, hence no tolerance here.
    EXPECT_EQ(pts.front().x, pts.back().x);
    EXPECT_EQ(pts.front().y, pts.back().y);
    for (int i = 0; i < k.count; ++i) {
      EXPECT_NEAR(std::hypot(pts[i].x - c.x, pts[i].y - c.y), 7, 1e-12);
      if (i + 1 < k.count) {  // each step turns counter-clockwise
        // The cross product of two neighbouring radii is positive when the second lies
        // counter-clockwise of the first.
        const double cross = (pts[i].x - c.x) * (pts[i + 1].y - c.y) - (pts[i].y - c.y) * (pts[i + 1].x - c.x);
        EXPECT_GT(cross, 0) << i;
      }
    }
  }
  EXPECT_EQ(_kGetDdaCirc(c, std::numeric_limits<double>::infinity(), nullptr, 10), 0);
}

TEST_F(CurvePoints, CircleWithUnevenStepEndsQuartersOnTheAxes) {
  // 12 degrees becomes 12.5: 8 steps per quarter, the eighth a short one onto the axis.
  std::vector<tagDVT2D> pts(_kGetDdaCirc({0, 0}, 1, nullptr, 12));
  _kGetDdaCirc({0, 0}, 1, pts.data(), 12);
  ASSERT_EQ(pts.size(), 33u);
  // Seven steps of 12.5 reach 87.5 degrees, so the eighth covers only 2.5 and ends on the axis.
  EXPECT_PT_NEAR(pts[8], 0, 1, 1e-15);
  EXPECT_PT_NEAR(pts[16], -1, 0, 1e-15);
  EXPECT_PT_NEAR(pts[24], 0, -1, 1e-15);
  EXPECT_NEAR(_kGetAngleLine2P({0, 0}, pts[1]), 12.5 * kPi / 180, 1e-15);
}

TEST_F(CurvePoints, ArcsRunFromStartToEndOnTheCircle) {
  struct Case {
    double a0, a1;  // degrees
    // 1 runs counter-clockwise and 0 clockwise; swapping the ends and this flag together gives the
    // same arc backwards.
    int ccw;
    double step;
    int count;
  } cases[] = {
      {0, 90, 1, 10, 11},                          // indices 1..179 by 20: 9 points plus the ends
      {90, 0, 0, 10, 11},                          // the same arc clockwise
      {350, 10, 1, 1, 22},                         // across angle 0
      {10, 350, 0, 1, 22}, {30.1, 30.3, 1, 1, 2},  // within one half degree: start and end only
      {0, 0, 1, 90, 2},                            // start equal to end: nothing between
  };
  const tagDVT2D c{-5, 4};
  const double r = 3;
  for (const Case& k : cases) {
    const tagDVT2D s{c.x + r * std::cos(k.a0 * kPi / 180), c.y + r * std::sin(k.a0 * kPi / 180)};
    const tagDVT2D e{c.x + r * std::cos(k.a1 * kPi / 180), c.y + r * std::sin(k.a1 * kPi / 180)};
    const int n = _kGetDdaArc(c, s, e, r, nullptr, k.step, k.ccw, nullptr);
    ASSERT_EQ(n, k.count) << k.a0 << " " << k.a1;
    std::vector<tagDVT2D> pts(n);
    double length = -1;
    ASSERT_EQ(_kGetDdaArc(c, s, e, r, pts.data(), k.step, k.ccw, &length), n);
    // The ends are the caller's own points, not recomputed from the angle, so they compare
    // exactly.
    EXPECT_EQ(pts.front().x, s.x);
    EXPECT_EQ(pts.back().y, e.y);
    // The length is that of the chords between the points, slightly less than the true arc.
    EXPECT_NEAR(length, kDistanceOfPoly2D(n, pts.data()), 1e-12);
    for (int i = 0; i + 1 < n; ++i) {
      EXPECT_NEAR(std::hypot(pts[i].x - c.x, pts[i].y - c.y), r, 1e-12);
      // Each step turns the way of the arc.
      const double cross = (pts[i].x - c.x) * (pts[i + 1].y - c.y) - (pts[i].y - c.y) * (pts[i + 1].x - c.x);
      // With start equal to end the cross product is 0, which has no direction, so two-point
      // results are left out.
      if (n > 2) {
        EXPECT_EQ(cross > 0, k.ccw == 1) << i;
      }
    }
  }
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(_kGetDdaArc({0, 0}, {inf, std::nan("")}, {0, 1}, 1, nullptr, 1, 1, nullptr), 0);
  EXPECT_EQ(_kGetDdaArc({0, 0}, {1, 0}, {0, 1}, std::nan(""), nullptr, 1, 1, nullptr), 0);
}

// Turns the point back by the ellipse's angle into its own axes and returns how far it is from the
// equation; 0 means on the curve. With angle 0, a = 5 and an offset of (5, 0) the result is 1 + 0
// - 1 = 0.
double EllipseResidual(tagDVT2D p, tagDVT2D c, double a, double b, double angle) {
  const double dx = p.x - c.x, dy = p.y - c.y;
  const double X = std::cos(angle) * dx + std::sin(angle) * dy, Y = -std::sin(angle) * dx + std::cos(angle) * dy;
  return (X / a) * (X / a) + (Y / b) * (Y / b) - 1.0;
}

TEST_F(CurvePoints, EllipseAndEllipticArcOnTheirEquation) {
  const tagDVT2D c{2, 1};
  const double a = 5, b = 2, angle = 0.6;
  for (double step : {90.0, 22.5, 12.0, 1.0}) {
    const int n = _kGetDdaOval(c, a, b, angle, nullptr, step);
    std::vector<tagDVT2D> pts(n);
    ASSERT_EQ(_kGetDdaOval(c, a, b, angle, pts.data(), step), n);
    EXPECT_EQ(n, _kGetDdaCirc(c, 1, nullptr, step));  // 4q + 1 like the circle
    EXPECT_PT_NEAR(pts[0], c.x + a * std::cos(angle), c.y + a * std::sin(angle), 1e-12);
    EXPECT_EQ(pts[0].x, pts[n - 1].x);
    for (const tagDVT2D& p : pts) EXPECT_NEAR(EllipseResidual(p, c, a, b, angle), 0, 1e-12);
  }
  // Elliptic arc from parameter 0.2 to 2.5, both ways.
  auto at = [&](double t) {
    // The parameter t is not the polar angle: the axes scale cosine and sine separately before the
    // turn by the ellipse's angle.
    const double x = a * std::cos(t), y = b * std::sin(t);
    return tagDVT2D{c.x + std::cos(angle) * x - std::sin(angle) * y, c.y + std::sin(angle) * x + std::cos(angle) * y};
  };
  for (int ccw : {1, 0}) {
    // Both directions cover the same piece of the ellipse, so one expected count serves both.
    const tagDVT2D s = at(ccw ? 0.2 : 2.5), e = at(ccw ? 2.5 : 0.2);
    const int n = _kGetDdaEarc(c, s, e, a, b, angle, nullptr, 1, ccw, nullptr);
    // Half-degree indices strictly after 0.2 rad up to 2.5 rad less half a half-degree, every second one.
    const int v = 1 + int(std::floor(0.2 * 57.29577951308232 * 2)), u = int(2.5 * 57.29577951308232 * 2 - 0.5);
    // Here v is 23 and u is 285: 132 indices from 23 to 285 by twos, plus the two ends, make 134
    // points.
    EXPECT_EQ(n, (u - v) / 2 + 3);
    std::vector<tagDVT2D> pts(n);
    double length;
    ASSERT_EQ(_kGetDdaEarc(c, s, e, a, b, angle, pts.data(), 1, ccw, &length), n);
    EXPECT_EQ(pts.front().x, s.x);
    EXPECT_EQ(pts.back().x, e.x);
    for (const tagDVT2D& p : pts) EXPECT_NEAR(EllipseResidual(p, c, a, b, angle), 0, 1e-12);
    EXPECT_GT(length, 0);
  }
}

}  // namespace
}  // namespace ombrel
