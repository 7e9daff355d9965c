/*
 * Checks where two figures meet, comparing the solver with cases read from a data file, with rows
 * worked out by hand and with degenerate numbers. Meet wraps the main call for the tests that need
 * just the points, while the rule table calls the solver directly so that it can also check the
 * raw count and the return value. The bounded flag runs through almost everything: with it, points
 * beyond a segment's ends or an arc's sweep are dropped, and without it the underlying line or
 * full curve answers. Comparisons take a tolerance and an order flag, so some tests fix the
 * sequence of the points and others just the set. The last test calls the ellipse pair solver
 * directly with raw curve data.
 */
#include "solvers/intersect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "figures/figpoly.h"
#include "testutil.h"

using namespace quillarc;
using namespace quillarc::testing;

namespace {

// Runs the solver and returns its points as a vector. The count starts at -1, so a solver that
// reports success without setting it fails the check that success and a positive count go
// together. On failure the vector is empty, whatever the output array holds.
std::vector<CDPoint> Meet(const CFigure& a, const CFigure& b, bool bounded) {
  IntersectionPoints out;
  int count = -1;
  const int ok = IntersectFigures(a, b, &count, out, bounded);
  EXPECT_EQ(ok != 0, count > 0);
  return std::vector<CDPoint>(out.begin(), out.begin() + (ok ? count : 0));
}

TEST(IntersectFigures, MatchesIndependentSolutionsForEveryPairKind) {
  const auto rows = ReadCases("intersections.txt");
  for (const auto& r : rows) {
    // Fields 0 to 6 are the label, the bounded flag, the ordered flag, the tolerance, the two
    // figures and the number of points; each further field is one "x y" pair. A row for figures
    // that do not meet therefore has exactly seven fields.
    ASSERT_GE(r.size(), 7u);
    SCOPED_TRACE(r[0] + " bounded " + r[1]);
    const bool bounded = r[1] == "1", ordered = r[2] == "1";
    const double tol = std::stod(r[3]);
    auto a = ParseFigure(r[4]), b = ParseFigure(r[5]);
    ASSERT_TRUE(a && b);
    std::vector<CDPoint> expected;
    for (size_t i = 7; i < r.size(); ++i) {
      const auto xy = Split(r[i], ' ');
      expected.emplace_back(std::stod(xy[0]), std::stod(xy[1]));
    }
    // The row states its own number of points, so a row cut short in the data file stops the test
    // instead of quietly expecting fewer points.
    ASSERT_EQ(expected.size(), std::stoul(r[6]));
    EXPECT_TRUE(SamePoints(expected, Meet(*a, *b, bounded), tol, ordered));
    // Exchanging the operands has to give the same set of points but may change their sequence, so
    // the row's order flag is not used here.
    EXPECT_TRUE(SamePoints(expected, Meet(*b, *a, bounded), tol, false)) << "operands exchanged";
  }
}

// One hand-worked row. The figures are held by unique_ptr, so a row cannot be copied; the table is
// a plain array initialised in place and walked by reference.
struct RuleCase {
  const char* name;
  std::unique_ptr<CFigure> a, b;
  bool bounded;
  std::vector<CDPoint> expected;
  int count;  // the raw count, where it differs from the distinct points
};

TEST(IntersectFigures, FollowsTheToleranceAndDegeneracyRules) {
  // Used by the diagonal tangent row: the line from (0, 2*r2) to (2*r2, 0) runs at distance 2 from
  // the origin, so it touches the circle of radius 2 at (r2, r2).
  const double r2 = std::sqrt(2.0);
  RuleCase cases[] = {
      {"collinear segments continue", MakeLineFig({0, 0}, {1, 0}), MakeLineFig({1, 0}, {2, 0}), true, {{1, 0}}, 1},
      {"collinear segments overlap", MakeLineFig({0, 0}, {1, 0}), MakeLineFig({1, 0}, {0.5, 0}), true, {}, 0},
      {"equal segments", MakeLineFig({0, 0}, {1, 0}), MakeLineFig({0, 0}, {1, 0}), false, {}, 0},
      {"parallel segments", MakeLineFig({0, 0}, {1, 0}), MakeLineFig({0, 1}, {1, 1}), false, {}, 0},
      {"crossing only as lines, bounded", MakeLineFig({0, 0}, {1, 0}), MakeLineFig({2, -1}, {2, 1}), true, {}, 0},
      {"crossing only as lines", MakeLineFig({0, 0}, {1, 0}), MakeLineFig({2, -1}, {2, 1}), false, {{2, 0}}, 1},
      {"length 1, 1e-7 short", MakeLineFig({0, 0}, {1 - 1e-7, 0}), MakeLineFig({1, -1}, {1, 1}), true, {{1, 0}}, 1},
      {"length 100, 1e-7 short", MakeLineFig({-99, 0}, {1 - 1e-7, 0}), MakeLineFig({1, -1}, {1, 1}), true, {}, 0},
      {"zero-length line", MakeLineFig({0, 0}, {5e-6, 0}), MakeLineFig({0, -1}, {0, 1}), false, {}, 0},
      {"zero-length line, circle", MakeLineFig({0, 0}, {5e-6, 0}), MakeCircleFig({0, 0}, 1), false, {}, 0},
      {"zero-length line, oval", MakeLineFig({1, 0}, {1, 5e-6}), MakeOvalFig({0, 0}, 2, 1, 0), false, {}, 0},
      {"line just off a circle touches",
       MakeLineFig({-5, 2 + 5e-7}, {5, 2 + 5e-7}),
       MakeCircleFig({0, 0}, 2),
       true,
       {{0, 2 + 5e-7}},
       2},
      {"line beyond the tangent tolerance",
       MakeLineFig({-5, 2 + 2e-6}, {5, 2 + 2e-6}),
       MakeCircleFig({0, 0}, 2),
       false,
       {},
       0},
      {"horizontal segment keeps its y",
       MakeLineFig({-5, 0.1}, {5, 0.1}),
       MakeCircleFig({0.3, 0.7}, 3),
       true,
       {{0.3 + std::sqrt(9 - 0.36), 0.1}, {0.3 - std::sqrt(9 - 0.36), 0.1}},
       2},
      {"arc end within 1e-5 is kept",
       MakeLineFig({2, -1}, {2, 1}),
       MakeArcFig({0, 0}, 2, {2, 5e-6}, {0, 2}, 1),
       true,
       {{2, 0}},
       2},
      {"arcs of one circle meet end to start",
       MakeArcDeg({0, 0}, 2, 0, 90, 1),
       MakeArcDeg({0, 0}, 2, 90, 200, 1),
       true,
       {{0, 2}},
       1},
      {"arcs of one circle close it",
       MakeArcDeg({0, 0}, 2, 0, 90, 1),
       MakeArcDeg({0, 0}, 2, 90, 360, 1),
       false,
       {{2, 0}, {0, 2}},
       2},
      {"equal circles", MakeCircleFig({1, 1}, 2), MakeCircleFig({1, 1}, 2), false, {}, 0},
      {"line through a zero circle", MakeLineFig({-1, 0}, {1, 0}), MakeCircleFig({0, 0}, 0), false, {{0, 0}}, 2},
      {"zero semi-axis", MakeLineFig({-5, 0}, {5, 0}), MakeOvalFig({0, 0}, 2, 5e-7, 0), false, {}, 0},
      {"zero semi-axis with oval", MakeOvalFig({0, 0}, 2, 1, 0), MakeOvalFig({0, 0}, 0, 3, 0), false, {}, 0},
      {"equal ovals", MakeOvalFig({0, 0}, 2, 1, 0.3), MakeOvalFig({0, 0}, 2, 1, 0.3 + 5e-7), false, {}, 0},
      {"quarter of an oval",
       MakeEArcFig({0, 0}, 2, 1, 0, {2, 0}, {0, 1}, 1),
       MakeOvalFig({0, 0}, 1, 2, 0),
       true,
       {{2 / std::sqrt(5.0), 2 / std::sqrt(5.0)}},
       1},
      {"line within the ellipse discriminant",
       MakeLineFig({-5, 1 - 1e-7}, {5, 1 - 1e-7}),
       MakeOvalFig({0, 0}, 2, 1, 0.7 - 0.7),
       false,
       {{0, 1}},
       1},
      {"circle concentric with an oval, on its a axis",
       MakeCircleFig({0, 0}, 2),
       MakeOvalFig({0, 0}, 2, 1, 0),
       false,
       {{2, 0}, {-2, 0}},
       2},
      {"circle concentric with an oval, outside", MakeCircleFig({0, 0}, 3), MakeOvalFig({0, 0}, 2, 1, 0), false, {}, 0},
      {"circle as a circular oval",
       MakeCircleFig({0, 0}, 1),
       MakeOvalFig({1, 1}, 1, 1, 0.4),
       false,
       {{0, 1}, {1, 0}},
       2},
      {"guide line bounded between its points",
       std::make_unique<CFigGuide>(CDPoint(0, 0), CDPoint(1, 0)),
       MakeLineFig({2, -1}, {2, 1}),
       true,
       {},
       0},
      {"guide line unbounded",
       std::make_unique<CFigGuide>(CDPoint(0, 0), CDPoint(1, 0)),
       MakeLineFig({2, -1}, {2, 1}),
       false,
       {{2, 0}},
       1},
      {"polyline", std::make_unique<CFigPoly>(), MakeLineFig({0, 0}, {1, 1}), false, {}, 0},
      {"arrow", std::make_unique<CFigArrow>(), MakeCircleFig({0, 0}, 1), false, {}, 0},
      {"touching circles from inside", MakeCircleFig({0, 0}, 2), MakeCircleFig({1, 0}, 1), false, {{2, 0}}, 1},
      {"circles just apart touch", MakeCircleFig({0, 0}, 2), MakeCircleFig({3 + 5e-7, 0}, 1), false, {{2, 0}}, 1},
      {"circles beyond the touch tolerance", MakeCircleFig({0, 0}, 2), MakeCircleFig({3 + 2e-6, 0}, 1), false, {}, 0},
      {"circle just inside touches", MakeCircleFig({0, 0}, 2), MakeCircleFig({1 - 5e-7, 0}, 1), false, {{2, 0}}, 1},
      {"line just off an oval's b axis end",
       MakeLineFig({-5, 1 + 5e-7}, {5, 1 + 5e-7}),
       MakeOvalFig({0, 0}, 2, 1, 0),
       false,
       {{0, 1}},
       1},
      {"line beyond the oval's tolerance",
       MakeLineFig({-5, 1 + 2e-6}, {5, 1 + 2e-6}),
       MakeOvalFig({0, 0}, 2, 1, 0),
       false,
       {},
       0},
      {"diagonal tangent", MakeLineFig({0, 2 * r2}, {2 * r2, 0}), MakeCircleFig({0, 0}, 2), false, {{r2, r2}}, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    IntersectionPoints out;
    // Starting at 0 keeps the range built from out below empty if the solver returns without
    // setting the count.
    int count = 0;
    const int ok = IntersectFigures(*c.a, *c.b, &count, out, c.bounded);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(ok, c.count > 0 ? 1 : 0);
    // The tolerance of 1e-6 must stay above the 5e-7 offsets in the table. The line at y = 1 +
    // 5e-7, for example, is expected to meet the oval at (0, 1). The sequence of the points is
    // checked too.
    EXPECT_TRUE(SamePoints(c.expected, std::vector<CDPoint>(out.begin(), out.begin() + count), 1e-6, true));
    // The counting variant is handed the same output array, so it runs after the points have been
    // compared.
    EXPECT_EQ(IntersectFiguresCount(*c.a, *c.b, out, c.bounded), c.count);
  }
}

// Compares with plain equality on purpose. A point worked out through the circle's centre may
// differ from 0.1 or 0.7 in the last bit, which a tolerance would hide; the segment's own
// coordinate has to come through unchanged.
TEST(IntersectFigures, AxisParallelSegmentsKeepTheirExactCoordinate) {
  auto h = MakeLineFig({-5, 0.1}, {5, 0.1});
  auto v = MakeLineFig({0.7, -5}, {0.7, 5});
  auto c = MakeCircleFig({0.3, 0.2}, 3);
  for (CDPoint p : Meet(*h, *c, true)) {
    EXPECT_EQ(p.y, 0.1);
  }
  for (CDPoint p : Meet(*v, *c, true)) {
    EXPECT_EQ(p.x, 0.7);
  }
}

TEST(IntersectFigures, CircleConcentricWithOvalGivesFourPointsInOrder) {
  auto c = MakeCircleFig({0, 0}, 1.5);
  auto o = MakeOvalFig({0, 0}, 2, 1, 0);
  // Subtracting x^2/4 + y^2 = 1 from x^2 + y^2 = 2.25 leaves 3x^2/4 = 1.25, so x = 2 * sqrt(1.25 /
  // 3), about 1.291. Then y^2 = 2.25 - 5/3 = 1.75 / 3, so y is about 0.764.
  const double x = 2 * std::sqrt(1.25 / 3), y = std::sqrt(1.75 / 3);
  // The order is part of what is tested: positive x before negative x and, within each, positive y
  // before negative y.
  EXPECT_TRUE(SamePoints({{x, y}, {x, -y}, {-x, y}, {-x, -y}}, Meet(*c, *o, false), 1e-12, true));
}

TEST(IntersectFigures, ArcAgainstOvalKeepsOnlyPointsInTheSweep) {
  auto arc = MakeArcDeg({0, 0}, 1.5, 0, 90, 1);
  auto o = MakeOvalFig({0, 0}, 2, 1, 0);
  const double x = 2 * std::sqrt(1.25 / 3), y = std::sqrt(1.75 / 3);
  // The sweep from 0 to 90 degrees covers the first quadrant, so one of the four symmetric points
  // remains. Unbounded, the same arc stands for its whole circle and all four return.
  EXPECT_TRUE(SamePoints({{x, y}}, Meet(*arc, *o, true), 1e-12, true));
  EXPECT_EQ(Meet(*arc, *o, false).size(), 4u);
}

TEST(IntersectFigures, BadNumbersGiveNothingOrFinitePoints) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Each value breaks arithmetic in its own way: 1e300 overflows when squared, 1e12 squares to a
  // number so large that adding 1 is lost, and -3 and 0 are finite but make no proper radius or
  // semi-axis.
  for (double v : {nan, inf, -inf, 1e300, 1e12, -3.0, 0.0}) {
    SCOPED_TRACE(v);
    std::unique_ptr<CFigure> figs[] = {
        MakeLineFig({0, 0}, {v, 1}),
        MakeLineFig({v, v}, {1, 2}),
        MakeCircleFig({v, 0}, 1),
        MakeCircleFig({0, 0}, v),
        MakeArcFig({0, 0}, v, {v, 0}, {0, 1}, 1),
        MakeOvalFig({0, v}, 2, 1, 0),
        MakeOvalFig({0, 0}, v, 1, 0),
        MakeOvalFig({0, 0}, 2, v, v),
        MakeEArcDeg({0, 0}, 2, 1, v, 0, 90, 1),
        MakeEArcFig({0, 0}, 2, v, 0, {v, 0}, {0, 1}, 0),
    };
    // Ordinary partners, one for each kind: line, circle, arc, oval and elliptical arc, so that
    // every figure above is met by each of them.
    std::unique_ptr<CFigure> sane[] = {MakeLineFig({-3, -2}, {3, 2}), MakeCircleFig({0.5, 0}, 1.5),
                                       MakeArcDeg({0, 0.5}, 2, 10, 200, 1), MakeOvalFig({0.2, 0}, 2.5, 1, 0.3),
                                       MakeEArcDeg({0, 0}, 1, 2, 0.2, 0, 270, 0)};
    for (auto& f : figs) {
      // The figure is also paired with itself, which puts the bad number in both operands and
      // makes them coincide.
      for (auto* g : {f.get(), sane[0].get(), sane[1].get(), sane[2].get(), sane[3].get(), sane[4].get()}) {
        for (bool bounded : {false, true}) {
          // No particular number of points is expected here. Whatever comes back must be finite,
          // and Meet still checks that the return value agrees with the count.
          for (CDPoint p : Meet(*f, *g, bounded)) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
          }
          for (CDPoint p : Meet(*g, *f, bounded)) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

TEST(SolveEllipseEllipse, ConcentricEllipsesAreNudgedAndRefinedBack) {
  // Both ellipses share their centre and semi-axes and differ by a turn of 0.9, so the meeting
  // points lie on the two bisectors of their axes, at 0.45 and at 0.45 + pi/2. The expected point
  // (1.7039, 0.8231) is at angle 0.45, and the others follow by a quarter turn or a half turn of
  // direction.
  const CurveData e1 = OvalToEllipticArc({0, 0}, 3, 1, 0), e2 = OvalToEllipticArc({0, 0}, 3, 1, 0.9);
  // Two different ellipses meet in at most four points, so four slots are enough.
  CDPoint out[4];
  int count = 0;
  SolveEllipseEllipse(e1, e2, &count, out, true);
  const std::vector<CDPoint> expected = {{-1.7038635813689632316, -0.8230599340998827767},
                                         {-0.47691219725170512029, 0.98728329583495326974},
                                         {0.47691219725170512029, -0.98728329583495326974},
                                         {1.7038635813689632316, 0.8230599340998827767}};
  // The tolerance of 1e-5 is much wider than the 1e-12 used for the circle and oval tests above,
  // and the order of the points is left open.
  EXPECT_TRUE(SamePoints(expected, std::vector<CDPoint>(out, out + count), 1e-5, false));
}

}  // namespace
