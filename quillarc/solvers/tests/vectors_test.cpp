/*
 * Checks small geometric helpers against answers that can be worked out by hand. The first test
 * runs solver functions side by side with the figure model's functions for the same task and
 * expects equal results. The others pin down results near tolerances and what degenerate input
 * gives. Near with a tolerance of 0 demands equal coordinates, while 1e-12 allows for rounding.
 * Output variables are often reused, so a refused call is judged by its return value.
 */
#include "solvers/vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "solvers/construct.h"
#include "solvers/ellipse.h"
#include "solvers/intersect.h"
#include "solvers/tangent.h"
#include "testutil.h"

using namespace quillarc;
using namespace quillarc::testing;

namespace {

// The solvers' names of the figure model's primitives answer exactly what those give.
TEST(SharedPrimitives, SolverNamesGiveTheFigureModelsResults) {
  const CDPoint pts[] = {{0, 0}, {3, 4}, {-2, 1.5}, {1e-7, -3}, {5, 5}, {2, -1}, {0, 0}};
  for (int i = 0; i + 3 < 7; ++i) {
    const CDPoint a = pts[i], b = pts[i + 1], c = pts[i + 2], d = pts[i + 3];
    SCOPED_TRACE(i);
    CDPoint x1(9, 9), x2(9, 9);
    EXPECT_EQ(SolveLineLine(a, b, c, d, &x1), IntersectLines(a, b, c, d, &x2));
    EXPECT_TRUE(Near(x1, x2, 0));
    CDPoint o1[2] = {}, o2[2] = {};
    // The argument order differs between the two families: here the circle comes first on one side
    // and the line on the other.
    EXPECT_EQ(SolveLineCircle(c, 2.5, a, b, o1), IntersectLineCircle(a, b, c, 2.5, o2));
    EXPECT_TRUE(Near(o1[0], o2[0], 0) && Near(o1[1], o2[1], 0));
    EXPECT_EQ(SolveCircleCircle(a, 3, c, 2, o1), IntersectCircles(a, 3, c, 2, o2));
    EXPECT_TRUE(Near(o1[0], o2[0], 0) && Near(o1[1], o2[1], 0));
    EXPECT_EQ(PolarAngle(a, b), LineAngle(a, b));
    EXPECT_EQ(ArcSweepAngle(a, b, c), SweepAngle(a, b, c));
    CDPoint f1, f2;
    EXPECT_EQ(PointLineDistance(a, b, c, &f1), DistPointLine(a, b, c, &f2));
    EXPECT_TRUE(Near(f1, f2, 0));
    EXPECT_EQ(VecDot(a, b), DotProduct(a, b));
    EXPECT_EQ(VecCross(a, b), CrossProduct(a, b));
    EXPECT_EQ(VecLength(b - a), VectorLength(b - a));
    EXPECT_TRUE(Near(VecUnit(b - a), NormalizeVector(b - a), 0));
    EXPECT_TRUE(Near(VecRotate(0.7, b), RotateVector(b, 0.7), 0));
    const std::vector<CDPoint> t = CircleTangentPoints(d, 1.5, a);
    CDPoint t2[2];
    ASSERT_EQ(!t.empty(), TangentPoints(a, 1.5, d, t2) != 0);
    if (!t.empty()) {
      EXPECT_TRUE(Near(t[0], t2[0], 0) && Near(t[1], t2[1], 0));
    }
  }
  // These are the coefficients of (x - 1)(x - 2)(x - 3)(x - 4), highest power first. The loop
  // below compares four slots, so the polynomial needs four real roots.
  const double c[5] = {1, -10, 35, -50, 24};
  double r1[4], r2[4];
  ASSERT_EQ(QuarticRoots(c, r1), SolveQuartic(-10, 35, -50, 24, r2));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r1[i], r2[i]);
  }
}

TEST(Vectors, DegenerateInputsFallBack) {
  // The double cosine of M_PI / 2 is about 6e-17, not 0, yet a quarter turn must come out exact.
  // An angle 2e-10 further on must not be taken for one: its x is about -2.0000000002.
  EXPECT_TRUE(Near(VecRotate(M_PI / 2, {1, 2}), {-2, 1}, 0));
  const CDPoint r = VecRotate(M_PI / 2 + 2e-10, {1, 2});
  EXPECT_NE(r.x, -2.0);
  CDPoint d;
  EXPECT_EQ(UnitDirection({1, 1}, {1, 1}, &d), 0);
  EXPECT_TRUE(Near(d, {1, 0}, 0));
  ASSERT_EQ(UnitNormal({2, 0}, {0, 0}, &d), 1);
  EXPECT_TRUE(Near(d, {0, 1}, 0));
  // A point on the line counts as side 1; one to the left of the direction gives -1.
  EXPECT_EQ(SideOfLine({1, 0}, {0, 0}, {1, 0}), 1);
  EXPECT_EQ(SideOfLine({1, 1}, {0, 0}, {1, 0}), -1);
  CDPoint foot;
  PointLineDistance({0, 3}, {7, 3}, {2.5, -1}, &foot);
  EXPECT_EQ(foot.y, 3.0);
  EXPECT_EQ(PointsCoincide({0, 0}, {1e-5, 0}, 1e-5), 0);
  const CDPoint ends[2] = {{0, 0}, {1e-7, 0}};
  // Positions count from 1 and the first match wins: here both ends lie within 1e-5, below only
  // the second lies within 1e-9.
  EXPECT_EQ(MatchEndPoint({0, 0}, ends, 1e-5), 1);
  EXPECT_EQ(FindCoincidentPoint({1e-7, 0}, 2, ends, 1e-9), 2);
  ASSERT_EQ(EllipseTangentAt({2, 0}, {0, 0}, 2, 1, 0, &d), 1);
  EXPECT_TRUE(Near(d, {0, 1}, 1e-12));
  EXPECT_EQ(EllipseTangentAt({0, 0}, {0, 0}, 2, 1, 0, &d), 0);
}

TEST(CentreFromChord, ToleratesASlightlyShortRadius) {
  CDPoint c(9, 9);
  const double h = 1.0;  // half chord
  // The half chord is 1 and the squared radius falls short of it by 5e-7, inside the allowance of
  // 1e-6, so the centre is the chord's middle. Short by 2e-6, it is refused.
  ASSERT_EQ(CentreFromChord({0, 0}, {2, 0}, std::sqrt(h - 5e-7), &c), 1);
  EXPECT_TRUE(Near(c, {1, 0}, 1e-12));
  EXPECT_EQ(CentreFromChord({0, 0}, {2, 0}, std::sqrt(h - 2e-6), &c), 0);
  ASSERT_EQ(CentreFromChord({0, 0}, {6, 0}, 5, &c), 1);
  EXPECT_TRUE(Near(c, {3, 4}, 1e-12));
}

TEST(FigureParameters, AnglesOffsetsAndEnds) {
  double s, e;
  auto full = MakeArcFig({0, 0}, 1, {1, 0}, {1, 0}, 1);
  // Coinciding ends can mean a whole circle or an empty sweep: the last argument decides, and the
  // result 1 reports that a full turn was put in.
  EXPECT_EQ(GetArcAngles(*full, &s, &e, true), 1);
  EXPECT_NEAR(e - s, 2 * M_PI, 1e-12);
  EXPECT_EQ(GetArcAngles(*full, &s, &e, false), 0);
  EXPECT_EQ(e, s);
  auto cw = MakeArcDeg({0, 0}, 1, 90, 0, 0);
  GetArcAngles(*cw, &s, &e, false);
  EXPECT_NEAR(s, 0, 1e-12);
  EXPECT_NEAR(e, M_PI / 2, 1e-12);
  EXPECT_EQ(GetArcAngles(*MakeLineFig({0, 0}, {1, 0}), &s, &e, true), 0);

  auto circle = MakeCircleFig({0, 0}, 1);
  EXPECT_EQ(FigureParamOffset(*circle, false, 1.0, nullptr), 2 * M_PI);
  auto arc = MakeArcDeg({0, 0}, 1, 0, 90, 1);
  const CDPoint p(std::cos(1.0), std::sin(1.0));
  // The point lies at 1.0. With t0 ahead by 5e-7 the offset stays slightly negative; ahead by 2e-6
  // it passes the 1e-6 limit and wraps to almost a full turn.
  EXPECT_NEAR(FigureParamOffset(*arc, false, 1.0 + 5e-7, &p), -5e-7, 1e-15);
  EXPECT_NEAR(FigureParamOffset(*arc, false, 1.0 + 2e-6, &p), 2 * M_PI - 2e-6, 1e-12);
  const double wrapped = FigureParamOffset(*arc, false, 1e300, &p);
  EXPECT_TRUE(wrapped >= 0 && wrapped < 2 * M_PI);
  EXPECT_EQ(FigureParamOffset(*arc, false, std::numeric_limits<double>::quiet_NaN(), &p), 0.0);
  auto line = MakeLineFig({0, 0}, {4, 0});
  const CDPoint q(6, 1);
  // The point projects to x = 6 on a line of length 4, so the parameter is 6 / 4 = 1.5: it is not
  // limited to the segment.
  EXPECT_EQ(FigureParamAt(*line, q), 1.5);
  EXPECT_EQ(FigureParamOffset(*line, true, 0.5, &q), -1.0);
  auto oval = MakeOvalFig({0, 0}, 2, 1, M_PI / 2);
  EXPECT_NEAR(FigureParamAt(*oval, {0, 2}), 0, 1e-12);

  const auto ends = GetFigureEndPoints(*arc);
  ASSERT_TRUE(ends.has_value());
  EXPECT_TRUE(Near(ends->second, {0, 1}, 1e-12));
  EXPECT_FALSE(GetFigureEndPoints(CFigGuide({0, 0}, {1, 1})).has_value());
  EXPECT_FALSE(GetFigureEndPoints(*circle).has_value());
}

TEST(DegreeRounding, HalfAwayFromZeroWithoutOverflow) {
  EXPECT_EQ(RoundRadToDeg3(-M_PI / 3), -60.0);
  EXPECT_EQ(RoundRadToDeg3(M_PI / 4), 45.0);
  const double tiny = -0.0004 * M_PI / 180;
  EXPECT_EQ(RoundRadToDeg3(tiny), 0.0);
  EXPECT_NEAR(RoundRadToDeg6(tiny), -0.0004, 1e-12);
  EXPECT_NEAR(RoundRadToDeg6(100.0), 5729.577951, 1e-9);  // beyond a 32-bit count
  EXPECT_EQ(RoundRadToDeg4(std::numeric_limits<double>::infinity()), 0.0);
}

TEST(PointTransforms, MirrorsAndRotations) {
  CDPoint pts[2] = {{1, 2}, {3, -1}};
  // Two equal points give no direction; the mirror is then the horizontal through them, so y = 2
  // becomes 2 * 1 - 2 = 0.
  MirrorPointsAboutLine(2, pts, {5, 1}, {5, 1});
  EXPECT_TRUE(Near(pts[0], {1, 0}, 0));
  EXPECT_TRUE(Near(pts[1], {3, 3}, 0));
  CDPoint q[1] = {{2, 0}};
  MirrorPointsAboutLine(1, q, {0, 0}, {1, 1});
  EXPECT_TRUE(Near(q[0], {0, 2}, 1e-12));
  RotatePoints(1, q, {0, 0}, 1, 0);
  EXPECT_TRUE(Near(q[0], {-2, 0}, 1e-12));
}

TEST(Construction, SnapAngleStep) {
  // The distance from the origin is kept and the angle goes to the nearest multiple of 45 degrees:
  // (10, 4) lies at about 21.8 and drops to 0. The cases at 22 and 23 degrees straddle the halfway
  // mark of 22.5.
  struct Case {
    CDPoint p, expected;
  } cases[] = {
      {{10, 4}, {std::sqrt(116.0), 0}},
      {{7, 8}, {std::sqrt(56.5), std::sqrt(56.5)}},
      {{-7, -8}, CDPoint(std::cos(-0.75 * M_PI), std::sin(-0.75 * M_PI)) * std::sqrt(113.0)},
      {{std::cos(23 * M_PI / 180), std::sin(23 * M_PI / 180)}, {std::sqrt(0.5), std::sqrt(0.5)}},
      {{std::cos(22 * M_PI / 180), std::sin(22 * M_PI / 180)}, {1, 0}},
      {{std::cos(-23 * M_PI / 180), std::sin(-23 * M_PI / 180)}, {std::sqrt(0.5), -std::sqrt(0.5)}},
      {{0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    CDPoint p = c.p;
    SnapAngleStep({0, 0}, &p, 45);
    EXPECT_TRUE(Near(p, c.expected, 1e-12)) << c.p.x << " " << c.p.y;
  }
  for (double step : {0.0, -45.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    CDPoint p(7, 8);
    SnapAngleStep({0, 0}, &p, step);
    EXPECT_TRUE(Near(p, {7, 8}, 0));
  }
}

TEST(Construction, ClosedFormCircles) {
  CDPoint c(9, 9);
  double r = 9;
  ASSERT_EQ(CentreFromTwoPointsRadius(5, {0, 0}, {6, 0}, &c), 1);
  EXPECT_TRUE(Near(c, {3, 4}, 1e-12));
  ASSERT_EQ(CentreFromTwoPointsRadius(5, {6, 0}, {0, 0}, &c), 1);
  EXPECT_TRUE(Near(c, {3, -4}, 1e-12));
  ASSERT_EQ(CentreFromTwoPointsRadius(3, {0, 0}, {6, 0}, &c), 1);
  EXPECT_TRUE(Near(c, {3, 0}, 0));
  EXPECT_EQ(CentreFromTwoPointsRadius(2.9, {0, 0}, {6, 0}, &c), 0);
  EXPECT_EQ(CentreFromTwoPointsRadius(5, {0, 0}, {1e-7, 0}, &c), 0);
  ASSERT_EQ(CircleFromThreePoints({0, 0}, {2, 0}, {0, 2}, &c, &r), 1);
  EXPECT_TRUE(Near(c, {1, 1}, 1e-12));
  EXPECT_NEAR(r, std::sqrt(2.0), 1e-12);
  EXPECT_EQ(CircleFromThreePoints({0, 0}, {1, 1}, {2, 2}, &c, &r), 0);
  EXPECT_EQ(CircleFromThreePoints({0, 0}, {std::numeric_limits<double>::quiet_NaN(), 1}, {2, 0}, &c, &r), 0);
  const CDPoint cands[2] = {{1, 0}, {-1, 0}};
  CDPoint out;
  // Both candidates are equally far and the first wins; the index counts from 0, unlike that of
  // FindCoincidentPoint.
  EXPECT_EQ(NearestCandidate({0, 0}, 2, cands, &out), 0);
  EXPECT_EQ(NearestCandidate({-0.5, 0}, 2, cands, &out), 1);
  EXPECT_EQ(IsSamePoint({0, 0}, {0.00001, 0}), 0);
  EXPECT_EQ(IsSamePoint({0, 0}, {0.000009, 0}), 1);
}

TEST(Construction, FeetOfNormals) {
  const CurveData circle = *MakeCircleFig({0, 0}, 1);
  CDPoint f;
  double d = 0;
  // The return value is the distance from the second point to the foot, sqrt(1 + 4), while d is
  // the distance from the first point, 3 - 1 = 2.
  EXPECT_NEAR(NearFoot(circle, {3, 0}, {0, 2}, &f, &d), std::sqrt(5.0), 1e-12);
  EXPECT_TRUE(Near(f, {1, 0}, 1e-12));
  EXPECT_EQ(d, 2.0);
  FarFoot(circle, {3, 0}, {0, 2}, &f, &d);
  EXPECT_TRUE(Near(f, {-1, 0}, 1e-12));
  EXPECT_EQ(d, 4.0);
  EXPECT_EQ(ChooseFootPoint(circle, {3, 0}, {-0.9, 0}, &f, &d), 1);
  EXPECT_TRUE(Near(f, {-1, 0}, 1e-12));
  // Seen from the centre, every point of the circle is a foot, so the second point picks the
  // direction; when that is the centre too, (1, 0) is taken.
  NearFoot(circle, {0, 0}, {0, 5}, &f, &d);
  EXPECT_TRUE(Near(f, {0, 1}, 1e-12));
  EXPECT_EQ(NearFoot(circle, {0, 0}, {0, 0}, &f, &d), 1.0);
  EXPECT_TRUE(Near(f, {1, 0}, 0));
  const CurveData line = *MakeLineFig({0, 0}, {10, 0});
  EXPECT_EQ(ChooseFootPoint(line, {3, 2}, {9, 9}, &f, &d), 1);
  EXPECT_TRUE(Near(f, {3, 0}, 0));
  const CurveData oval = *MakeOvalFig({0, 0}, 2, 1, 2 * M_PI);
  CurveGeometry g;
  ASSERT_TRUE(GetCurveGeometry(oval, &g));
  EXPECT_EQ(g.rotation, 0.0);
  CDPoint untouched(5, 5);
  EXPECT_EQ(NearFoot(*MakeLineFig({0, 0}, {0, 0}), {1, 1}, {1, 1}, &untouched, &d), 0.0);
}

}  // namespace
