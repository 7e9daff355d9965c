#include "vrmapline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Distance of (x, y) from the line through (ox, oy) at `degrees`.
double Off(double x, double y, double ox, double oy, double degrees) {
  const double t = degrees * kPi / 180;
  return std::abs((x - ox) * std::sin(t) - (y - oy) * std::cos(t));
}

// A traced list along a line from (ox, oy) at `degrees`: `count` vertices 6 px apart, zig-zagging
// 0.4 to 0.8 px either side of the line; the vertex `outlier` (when given) 6 px off it.
std::vector<double> Zigzag(double ox, double oy, double degrees, int count, std::optional<int> outlier = {}) {
  const double t = degrees * kPi / 180;
  std::mt19937 rnd(static_cast<unsigned>(count));
  std::uniform_real_distribution<double> across(0.4, 0.8);
  std::vector<double> xy;
  for (int i = 0; i < count; ++i) {
    const double d = outlier == i ? 6 : (i % 2 == 0 ? -1 : 1) * across(rnd);
    xy.insert(xy.end(), {ox + 6 * i * std::cos(t) - d * std::sin(t), oy + 6 * i * std::sin(t) + d * std::cos(t)});
  }
  return xy;
}

// A long straight list comes out as one segment between its ends, and a vertex far off the
// line stays a turn of the list wherever it lies in it: the runs' vertices are tested through
// hulls of aligned blocks of 16, 32, ... vertices, so the outlier is put at and around their
// edges.
TEST(MapStraighten, KeepsEveryVertexOffALongStraightRun) {
  for (std::optional<int> outlier : std::vector<std::optional<int>>{std::nullopt, 1, 15, 16, 17, 31, 32, 47, 64, 100,
                                                                    127, 128, 200, 255, 256, 298}) {
    SCOPED_TRACE(outlier ? "outlier at " + std::to_string(*outlier) : std::string("no outlier"));
    std::vector<double> xy = Zigzag(40.3, 20.7, 20, 300, outlier);
    const std::vector<double> before = xy;
    ASSERT_TRUE(VrMapStraighten(&xy, 1.5));
    EXPECT_EQ(xy[0], before[0]);
    EXPECT_EQ(xy[xy.size() - 1], before[before.size() - 1]);
    if (!outlier) {
      EXPECT_EQ(xy.size(), 4u);
      continue;
    }
    // One vertex stands out as the outlier does; the rest stay on the line.
    int out = 0;
    for (std::size_t i = 0; i < xy.size(); i += 2) {
      const double off = Off(xy[i], xy[i + 1], 40.3, 20.7, 20);
      if (off > 1.5) {
        ++out;
        EXPECT_GE(off, 5) << "vertex " << i / 2;
      }
    }
    EXPECT_EQ(out, 1);
  }
}

// Two long straight runs meeting at a corner come out as two segments meeting at the corner.
TEST(MapStraighten, TurnsWhereTwoLongRunsMeet) {
  for (int arm : {20, 100, 300}) {
    SCOPED_TRACE(std::to_string(arm) + " vertices an arm");
    std::vector<double> xy = Zigzag(30.2, 40.6, 10, arm);
    const double cx = 30.2 + 6 * arm * std::cos(10 * kPi / 180), cy = 40.6 + 6 * arm * std::sin(10 * kPi / 180);
    const std::vector<double> second = Zigzag(cx, cy, 75, arm + 1);
    xy.insert(xy.end(), second.begin(), second.end());
    ASSERT_TRUE(VrMapStraighten(&xy, 1.5));
    ASSERT_EQ(xy.size(), 6u);
    EXPECT_LE(std::hypot(xy[2] - cx, xy[3] - cy), 1.0) << xy[2] << ", " << xy[3];
  }
}

}  // namespace
