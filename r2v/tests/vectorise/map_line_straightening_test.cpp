#include "vectorise/map_line_straightening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kMapLinePi = 3.14159265358979323846;

// Distance of (x, y) from the line through (ox, oy) at `degrees`.
double Off(double x, double y, double ox, double oy, double degrees) {
  const double t = degrees * kMapLinePi / 180;
  return std::abs((x - ox) * std::sin(t) - (y - oy) * std::cos(t));
}

// A traced list along a line from (ox, oy) at `degrees`: `count` vertices 6 px apart, zig-zagging
// 0.4 to 0.8 px either side of the line; the vertex `outlier` (when given) 6 px off it.
std::vector<double> Zigzag(double ox, double oy, double degrees, int count, std::optional<int> outlier = {}) {
  const double t = degrees * kMapLinePi / 180;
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
    const double cx = 30.2 + 6 * arm * std::cos(10 * kMapLinePi / 180), cy = 40.6 + 6 * arm * std::sin(10 * kMapLinePi / 180);
    const std::vector<double> second = Zigzag(cx, cy, 75, arm + 1);
    xy.insert(xy.end(), second.begin(), second.end());
    ASSERT_TRUE(VrMapStraighten(&xy, 1.5));
    ASSERT_EQ(xy.size(), 6u);
    EXPECT_LE(std::hypot(xy[2] - cx, xy[3] - cy), 1.0) << xy[2] << ", " << xy[3];
  }
}

// A long side whose ink has a bump comes out as one segment, though the least-squares line, drawn by the long segments to one side,
// leaves the bump's vertex more than the tolerance off; a shorter bend whose vertices lie in
// as narrow a strip keeps its turns. The side is a traced list of a noisy 400 dpi scan.
TEST(MapStraighten, TakesASideWithABumpWhole) {
  std::vector<double> side{31.50, 346.33, 30.47, 341.21, 32.48, 253.00, 30.09, 242.05, 32.85, 202.01, 30.75, 75.00};
  ASSERT_TRUE(VrMapStraighten(&side, 1.5));
  EXPECT_EQ(side.size(), 4u);
  std::vector<double> bend{0, 0, 40, 2.5, 80, 2.9, 120, 2.5, 160, 0};
  ASSERT_TRUE(VrMapStraighten(&bend, 1.5));
  EXPECT_GT(bend.size(), 4u);
}

// A side straightened on into its bend ended past the bend's start: a corner of two long
// sides and a chain of chords that overshoot the fillet's tangent points comes back with the
// sides ending at the tangent points and the chords on the fillet, turning either way; a
// chain that does not turn one way stays.
TEST(MapRoundCorners, EndsTheSidesWhereTheirFilletBegins) {
  struct Case {
    double radius, degrees;  // the fillet; the turn, negative to the right
    bool zigzag;             // a chain that turns back once: left as it is
  };
  for (const Case& c : {Case{24, 90, false}, Case{24, -90, false}, Case{60, 90, false}, Case{24, 90, true}}) {
    SCOPED_TRACE(std::to_string(c.radius) + " px, " + std::to_string(c.degrees) + " degrees");
    // Side one along x to the tangent point (100, 50), then the arc, then side two.
    const double turn = c.degrees * kMapLinePi / 180, sign = turn > 0 ? 1 : -1;
    const double ox = 100, oy = 50 + sign * c.radius;  // the centre
    auto on = [&](double a, double r) {                // a: 0 at the first tangent point
      return std::pair{ox + r * std::sin(a), oy - sign * r * std::cos(a)};
    };
    const auto [t2x, t2y] = on(std::abs(turn), c.radius);
    const double d2x = std::cos(turn), d2y = std::sin(turn);
    // The chain: the first and last vertex on the sides past the tangent points, as far as the
    // arc stays within a pixel and a half of them; two inner vertices a little outside the arc.
    const double past = std::sqrt(2 * c.radius * 1.5);
    std::vector<double> xy{0, 50, 100 + past, 50};
    for (double f : {1.0 / 3, 2.0 / 3}) {
      const auto [x, y] = on(std::abs(turn) * f, c.radius + (c.zigzag && f > 0.5 ? -8 : 0.4));
      xy.insert(xy.end(), {x, y});
    }
    xy.insert(xy.end(), {t2x - past * d2x, t2y - past * d2y, t2x + 200 * d2x, t2y + 200 * d2y});
    const std::vector<double> before = xy;
    const int rounded = VrMapRoundCorners(&xy, 3);
    if (c.zigzag) {
      EXPECT_EQ(rounded, 0);
      EXPECT_EQ(xy, before);
      continue;
    }
    EXPECT_EQ(rounded, 1);
    // The side's end, three points on the arc (a chord more than the chain had), the other end.
    ASSERT_EQ(xy.size(), before.size() + 2);
    EXPECT_NEAR(xy[2], 100, 1.5);
    EXPECT_NEAR(xy[3], 50, 1e-6);
    EXPECT_NEAR(xy[10], t2x, 1.5);
    EXPECT_NEAR(xy[11], t2y, 1.5);
    for (std::size_t i = 4; i < 10; i += 2) EXPECT_NEAR(std::hypot(xy[i] - ox, xy[i + 1] - oy), c.radius, 1.0);
    EXPECT_EQ(xy[0], 0);
    EXPECT_EQ(xy[xy.size() - 2], before[before.size() - 2]);
  }
}

}  // namespace
