/*
 * Pins the results of the plane geometry functions on small inputs whose answers can be worked out
 * by hand, with degenerate cases beside the ordinary ones. Exact comparison serves for values that
 * must come out unrounded, a tolerance for those where rounding enters. Some output variables
 * start with a marker such as (-7, -7) or -1, so that a refused call that still wrote to them
 * would show. Where the order of two returned points is left open, magnitudes are compared.
 */
#include "geometry/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace quillarc;

namespace {
constexpr double kPi = std::numbers::pi;

// The do/while makes the two checks one statement, so the macro can stand under an if. It
// evaluates p twice, so p should have no side effects.
#define EXPECT_POINT_NEAR(p, ex, ey) \
  do {                               \
    EXPECT_NEAR((p).x, (ex), 1e-9);  \
    EXPECT_NEAR((p).y, (ey), 1e-9);  \
  } while (0)
}  // namespace

TEST(Vectors, ZeroVectorsFallBack) {
  // Both components are below the 1e-200 bound, and their squares would underflow to zero in
  // doubles anyway.
  EXPECT_EQ(VectorLength({1e-201, -1e-201}), 0.0);
  EXPECT_EQ(Distance({1, 1}, {1, 1}), 0.0);
  EXPECT_DOUBLE_EQ(VectorLength({3, 4}), 5.0);
  CDPoint u = NormalizeVector({0, 0});
  EXPECT_POINT_NEAR(u, 1, 0);
  u = UnitVector({2, 2}, {2, 2});
  EXPECT_POINT_NEAR(u, 1, 0);
  u = UnitVector({0, 0}, {0, -3});
  EXPECT_POINT_NEAR(u, 0, -1);
  EXPECT_EQ(DotProduct({1, 2}, {3, 4}), 11.0);
  EXPECT_EQ(CrossProduct({1, 2}, {3, 4}), -2.0);
}

TEST(Vectors, QuarterTurnsAreExact) {
  // The cosine of kPi / 2 in doubles is about 6e-17, so plain sine and cosine would fail these
  // exact comparisons; the half turn below is held only to the tolerance.
  CDPoint r = RotateVector({1, 0}, kPi / 2);
  EXPECT_EQ(r.x, 0.0);
  EXPECT_EQ(r.y, 1.0);
  r = RotateVector({1, 2}, -kPi / 2);
  EXPECT_EQ(r.x, 2.0);
  EXPECT_EQ(r.y, -1.0);
  r = RotateVector({1, 0}, kPi);
  EXPECT_POINT_NEAR(r, -1, 0);
  CDPoint p = RotatePoint(1, 1, 2, 1, kPi / 2);
  EXPECT_POINT_NEAR(p, 1, 2);
  int x, y;
  RotatePointInt(0, 0, 10, 0, &x, &y, 0.1);  // (9.95, 0.998) truncated
  EXPECT_EQ(x, 9);
  EXPECT_EQ(y, 0);
}

TEST(Vectors, TransformPointIgnoresTinyScales) {
  // The offset from the origin is (1, 0), scaled to (3, 0), turned to (0, 3), then added to the
  // base.
  CDPoint p = TransformPoint({2, 0}, {1, 0}, {10, 10}, 3.0, kPi / 2);
  EXPECT_POINT_NEAR(p, 10, 13);
  // A negative scale falls under the same bound, so it neither mirrors nor enlarges: the offset
  // stays (1, 0).
  for (double s : {1e-13, 0.0, -2.0}) {
    p = TransformPoint({2, 0}, {1, 0}, {10, 10}, s, 0.0);
    EXPECT_POINT_NEAR(p, 11, 10);
  }
}

TEST(Vectors, OffsetNormalAndPointTowards) {
  CDPoint out;
  // Turning +x by -pi/2 gives (0, -1), which is up on the page; the offset starts at b, not at a.
  OffsetPointNormal({0, 0}, {10, 0}, 2.0, &out);
  EXPECT_POINT_NEAR(out, 10, -2);
  // The return value is measured from p1 and carries no sign: 10 - 4 = 6 here, 15 - 10 = 5 beyond
  // the end.
  EXPECT_DOUBLE_EQ(PointTowards({0, 0}, {10, 0}, 4.0, &out), 6.0);
  EXPECT_POINT_NEAR(out, 4, 0);
  EXPECT_DOUBLE_EQ(PointTowards({0, 0}, {10, 0}, 15.0, &out), 5.0);  // beyond p1
  EXPECT_POINT_NEAR(out, 15, 0);
  EXPECT_DOUBLE_EQ(PointTowards({3, 3}, {3, 3}, 2.0, &out), 2.0);
  EXPECT_POINT_NEAR(out, 5, 3);
}

TEST(Angles, LineAngleQuadrantsAndZeroVector) {
  // Directions with negative y land in the upper half of the range: (0, -1) gives 3pi/2, not
  // -pi/2.
  const struct {
    CDPoint b;
    double want;
  } cases[] = {{{0, 0}, kPi / 2}, {{-1, 0}, kPi},    {{0, -1}, 3 * kPi / 2}, {{1, -1}, 7 * kPi / 4},
               {{1, 0}, 0.0},     {{1, 1}, kPi / 4}, {{-1, 1}, 3 * kPi / 4}, {{-1, -1}, 5 * kPi / 4}};
  for (const auto& c : cases) EXPECT_NEAR(LineAngle({0, 0}, c.b), c.want, 1e-12) << c.b.x << "," << c.b.y;
}

TEST(Angles, SweepOfEqualDirectionsIsAFullTurn) {
  EXPECT_DOUBLE_EQ(SweepAngle({0, 0}, {1, 0}, {1, 0}), 2 * kPi);
  // The start lies at pi/2 and the end at 0; the difference of -pi/2 is lifted by a full turn.
  EXPECT_NEAR(SweepAngle({0, 0}, {0, 1}, {1, 0}), 3 * kPi / 2, 1e-12);
  EXPECT_NEAR(SweepAngle({0, 0}, {1, 0}, {0, 1}), kPi / 2, 1e-12);
}

TEST(Lines, SolveLinePairAndParallel) {
  double x, y;
  EXPECT_EQ(SolveLinePair(1, 0, -2, 0, 1, -3, &x, &y), 1);
  EXPECT_DOUBLE_EQ(x, 2);
  EXPECT_DOUBLE_EQ(y, 3);
  // The determinant is 1 * 2 - 2 * 1 = 0; the differing constants make these two separate parallel
  // lines.
  EXPECT_EQ(SolveLinePair(1, 1, 0, 2, 2, 1, &x, &y), 0);
}

TEST(Lines, IntersectLinesOverlappingCollinearGivesZero) {
  CDPoint out(-7, -7);
  EXPECT_EQ(IntersectLines({0, 0}, {1, 0}, {1, 0}, {2, 0}, &out), 1);  // continue each other
  EXPECT_POINT_NEAR(out, 1, 0);
  // The marker is set again because the call above wrote the shared end; it must survive the three
  // refusals that follow.
  out = CDPoint(-7, -7);
  // The segments share the end (2, 0), but the second runs back over the first, so a shared end
  // alone is not enough.
  EXPECT_EQ(IntersectLines({0, 0}, {2, 0}, {2, 0}, {1, 0}, &out), 0);  // overlap
  EXPECT_EQ(IntersectLines({0, 0}, {1, 0}, {0, 1}, {1, 1}, &out), 0);  // parallel
  EXPECT_EQ(IntersectLines({0, 0}, {1, 0}, {1, 0}, {0, 0}, &out), 0);  // coincide
  EXPECT_POINT_NEAR(out, -7, -7);
  EXPECT_EQ(IntersectLines({0, 0}, {1, 0}, {5, -1}, {5, 1}, &out), 1);  // the infinite lines
  EXPECT_POINT_NEAR(out, 5, 0);
}

TEST(Lines, IntersectSegmentsKeepsPointsOnBoth) {
  CDPoint out;
  EXPECT_EQ(IntersectSegments({0, 0}, {2, 0}, {1, -1}, {1, 1}, &out), 1);
  EXPECT_POINT_NEAR(out, 1, 0);
  EXPECT_EQ(IntersectSegments({0, 0}, {2, 0}, {3, -1}, {3, 1}, &out), 0);
}

TEST(Lines, IntersectLinePolylineSearchesFromTheLastSegment) {
  const CDPoint pts[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  int index = -1;
  CDPoint out;
  // The line x = 5 crosses segment 0 at (5, 0) and segment 2 at (5, 10). Searching downward from
  // the last segment finds index 2 first; a forward search would give 0.
  EXPECT_EQ(IntersectLinePolyline(5, -5, 5, 15, 3, pts, &index, &out), 1);
  EXPECT_EQ(index, 2);
  EXPECT_POINT_NEAR(out, 5, 10);
  EXPECT_EQ(IntersectLinePolyline(20, -5, 20, 15, 3, pts, &index, &out), 0);
}

TEST(Lines, PointSegmentAndLineDistances) {
  CDPoint foot;
  // The foot is held at the end (10, 0), so the distance is sqrt(25 + 9). DistPointLine below
  // takes the same point to (15, 0) instead.
  EXPECT_NEAR(DistPointSegment({0, 0}, {10, 0}, {15, 3}, &foot), 5.830951894845301, 1e-12);
  EXPECT_POINT_NEAR(foot, 10, 0);
  EXPECT_DOUBLE_EQ(DistPointSegment({0, 0}, {10, 0}, {5, 3}, &foot), 3.0);
  EXPECT_POINT_NEAR(foot, 5, 0);
  EXPECT_DOUBLE_EQ(DistPointSegment({1, 1}, {1, 1}, {4, 5}, &foot), 5.0);  // no length
  EXPECT_POINT_NEAR(foot, 1, 1);
  EXPECT_DOUBLE_EQ(DistPointLine({0, 0}, {10, 0}, {15, 3}, &foot), 3.0);
  EXPECT_POINT_NEAR(foot, 15, 0);
}

TEST(Lines, PointOnSegmentSharedEndsAndOtherEnd) {
  EXPECT_TRUE(PointOnSegment({0, 0}, {10, 10}, {3, 3}));
  EXPECT_FALSE(PointOnSegment({0, 0}, {10, 10}, {3, 3.1}));
  EXPECT_FALSE(PointOnSegment({0, 0}, {10, 10}, {11, 11}));
  EXPECT_TRUE(PointOnSegment({2, 2}, {2, 2}, {2, 2}));
  EXPECT_TRUE(OtherEnd({0, 0}, {5, 5}, {0, 0}) == CDPoint(5, 5));
  EXPECT_TRUE(OtherEnd({0, 0}, {5, 5}, {5, 5}) == CDPoint(0, 0));
  CDPoint shared(-1, -1);
  EXPECT_EQ(CountSharedEnds({0, 0}, {1, 0}, {2, 2}, {3, 3}, &shared), 0);
  EXPECT_TRUE(shared == CDPoint(-1, -1));
  // The second segment is the first one reversed, so both ends pair up and the output holds the
  // later match.
  EXPECT_EQ(CountSharedEnds({0, 0}, {1, 0}, {1, 0}, {0, 0}, &shared), 2);
  EXPECT_TRUE(shared == CDPoint(1, 0));  // the a-end of the last pair
  CDPoint out;
  EXPECT_EQ(PointAlongToFoot({0, 0}, {10, 0}, {0, 0}, {10, 0}, 3, &out), 1);
  EXPECT_POINT_NEAR(out, 3, 0);
}

TEST(Circles, CircleFromThreePoints) {
  CDPoint c;
  double r = -1;
  int status = -1, negative = -1;
  // The path turns from (1, 1) to (1, -1), whose cross product is -2, hence the negative turn
  // flag.
  CircleFrom3Points(0, 0, 1, 1, 2, 0, &c, &r, &status, &negative);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(negative, 1);
  EXPECT_POINT_NEAR(c, 1, 0);
  EXPECT_DOUBLE_EQ(r, 1.0);
  CircleFrom3Points(0, 0, 1, 1, 2, 2, &c, &r, &status, &negative);
  EXPECT_EQ(status, 32);
  EXPECT_EQ(negative, 0);
  // A first point equal to the third is not reported as collinear: the centre is that shared point
  // and the radius reaches the middle one, sqrt(9 + 16) = 5.
  CircleFrom3Points(1, 1, 4, 5, 1, 1, &c, &r, &status, &negative);
  EXPECT_EQ(status, 0);
  EXPECT_POINT_NEAR(c, 1, 1);
  EXPECT_DOUBLE_EQ(r, 5.0);
  CircleFrom3Points(1, 1, 1, 1, 1, 1, &c, &r, &status, &negative);
  EXPECT_EQ(status, 16);
}

TEST(Circles, TangentPoints) {
  CDPoint t[2];
  ASSERT_EQ(TangentPoints({0, 0}, 1, {2, 0}, t), 1);
  // The touching points lie at r^2 / d = 1/2 along the line to P, and sqrt(1 - 1/4) to either side
  // of it.
  EXPECT_POINT_NEAR(t[0], 0.5, std::sqrt(0.75));
  EXPECT_POINT_NEAR(t[1], 0.5, -std::sqrt(0.75));
  EXPECT_EQ(TangentPoints({0, 0}, 1, {1, 0}, t), 0);
  EXPECT_EQ(TangentPoints({0, 0}, 1, {0.2, 0}, t), 0);
  // With P on the y axis only the magnitude of x is checked, which leaves the order of the two
  // points open.
  ASSERT_EQ(TangentPoints({0, 0}, 1, {0, 2}, t), 1);
  EXPECT_NEAR(t[0].y, 0.5, 1e-12);
  EXPECT_NEAR(std::fabs(t[0].x), std::sqrt(0.75), 1e-12);
}

TEST(Circles, IntersectLineCircleCases) {
  CDPoint p[2];
  ASSERT_EQ(IntersectLineCircle({-5, 0}, {5, 0}, {0, 0}, 2, p), 2);  // through the centre
  EXPECT_POINT_NEAR(p[0], -2, 0);
  EXPECT_POINT_NEAR(p[1], 2, 0);
  // A tangent still counts as two points, both equal, so callers cannot tell it from a crossing by
  // the count.
  ASSERT_EQ(IntersectLineCircle({-5, 2}, {5, 2}, {0, 0}, 2, p), 2);  // tangent
  EXPECT_POINT_NEAR(p[0], 0, 2);
  EXPECT_POINT_NEAR(p[1], 0, 2);
  ASSERT_EQ(IntersectLineCircle({-5, 1}, {5, 1}, {0, 0}, 2, p), 2);
  EXPECT_NEAR(std::fabs(p[0].x), std::sqrt(3.0), 1e-12);
  EXPECT_NEAR(p[0].x, -p[1].x, 1e-12);
  EXPECT_EQ(IntersectLineCircle({-5, 3}, {5, 3}, {0, 0}, 2, p), 0);
}

TEST(Circles, IntersectCirclesTouchingAndCrossing) {
  CDPoint p[2];
  EXPECT_EQ(IntersectCircles({0, 0}, 1, {2, 0}, 1, p), 1);
  EXPECT_POINT_NEAR(p[0], 1, 0);
  // Inner touching: the centre distance 1 equals the difference of the radii, 2 - 1.
  EXPECT_EQ(IntersectCircles({0, 0}, 2, {1, 0}, 1, p), 1);  // inner touching
  EXPECT_POINT_NEAR(p[0], 2, 0);
  // The common chord of two equal circles stands halfway between the centres, at x = 0.5.
  ASSERT_EQ(IntersectCircles({0, 0}, 1, {1, 0}, 1, p), 2);
  EXPECT_POINT_NEAR(p[0], 0.5, std::sqrt(0.75));
  EXPECT_POINT_NEAR(p[1], 0.5, -std::sqrt(0.75));
  EXPECT_EQ(IntersectCircles({0, 0}, 1, {5, 0}, 1, p), 0);
  // The centre distance 1 is less than 5 - 1 = 4, so the small circle never reaches the large one.
  EXPECT_EQ(IntersectCircles({0, 0}, 5, {1, 0}, 1, p), 0);  // one inside the other
}

TEST(Corners, FilletBisectorAndChamfer) {
  CDPoint corner, centre, t[2];
  // At a right angle the tangent points lie one radius from the corner along each leg, and the
  // centre one radius from both legs.
  ASSERT_EQ(FilletCorner({0, 0}, {10, 0}, {0, 0}, {0, 10}, 2, &corner, &centre, t), 1);
  EXPECT_POINT_NEAR(corner, 0, 0);
  EXPECT_POINT_NEAR(centre, 2, 2);
  EXPECT_POINT_NEAR(t[0], 2, 0);
  EXPECT_POINT_NEAR(t[1], 0, 2);
  // Radius 20 would put the tangent points 20 along legs that are only 10 long.
  EXPECT_EQ(FilletCorner({0, 0}, {10, 0}, {0, 0}, {0, 10}, 20, &corner, &centre, t), 0);
  CDPoint out;
  EXPECT_EQ(BisectorPoint({0, 0}, {10, 0}, {0, 0}, {20, 0}, 1, &out), 0);  // parallel
  EXPECT_EQ(BisectorPoint({0, 0}, {0, 0}, {0, 0}, {0, 10}, 1, &out), 0);   // no length
  EXPECT_EQ(BisectorPoint({0, 0}, {10, 0}, {5, 5}, {5, 10}, 1, &out), 0);  // no shared end
  CDPoint c[2];
  // The second segment ends at the corner instead of starting there; the shared end is found
  // either way, and each cut is measured from it.
  ASSERT_EQ(ChamferCorner({0, 0}, {10, 0}, {0, 10}, {0, 0}, 3, &corner, c), 1);
  EXPECT_POINT_NEAR(c[0], 3, 0);
  EXPECT_POINT_NEAR(c[1], 0, 3);
  EXPECT_EQ(ChamferCorner({0, 0}, {10, 0}, {0, 10}, {0, 0}, 12, &corner, c), 0);
}

TEST(Ellipses, NormalFootCases) {
  EllipseGeometry e;
  e.a = 4;
  e.b = 2;
  CDPoint out;
  EXPECT_NEAR(EllipseNormalFoot(e, {6, 0}, {6, 0}, &out), 2.0, 1e-9);
  EXPECT_POINT_NEAR(out, 4, 0);
  // From the centre both (0, 2) and (0, -2) are 2 away, nearer than the vertices at x = 4 and -4.
  EXPECT_NEAR(EllipseNormalFoot(e, {0, 0}, {0, 0}, &out), 2.0, 1e-9);
  EXPECT_POINT_NEAR(out, 0, 2);                                // first of the nearest vertices
  EXPECT_EQ(EllipseNormalFoot(e, {4, 0}, {4, 0}, &out), 0.0);  // on the ellipse
  EXPECT_POINT_NEAR(out, 4, 0);
  EXPECT_NEAR(EllipseNormalFoot(e, {0, 5}, {0, 5}, &out), 3.0, 1e-9);  // on the y axis
  EXPECT_POINT_NEAR(out, 0, 2);
  // A general point: the foot lies on the ellipse and the offset is normal to it.
  const double d = EllipseNormalFoot(e, {5, 3}, {5, 3}, &out);
  EXPECT_NEAR(out.x * out.x / 16 + out.y * out.y / 4, 1.0, 1e-6);
  EXPECT_NEAR(d, PointDistance(out, {5, 3}), 1e-9);
  // The gradient of x^2/16 + y^2/4 runs along (x/16, y/4); a quarter turn and a factor of 64 give
  // (-16y, 4x).
  const CDPoint tangent(-out.y * 16, out.x * 4);  // along the curve at out
  EXPECT_NEAR(DotProduct(tangent, CDPoint(5, 3) - out), 0.0, 1e-5);
  // A circle answers by radial projection.
  e.b = 4;
  EXPECT_NEAR(EllipseNormalFoot(e, {0, 6}, {0, 6}, &out), 2.0, 1e-12);
  EXPECT_POINT_NEAR(out, 0, 4);
}

TEST(Ellipses, SolveQuarticRoots) {
  // (x - 1)(x - 2)(x - 3)(x - 4) = x^4 - 10x^3 + 35x^2 - 50x + 24
  double roots[4];
  ASSERT_EQ(SolveQuartic(-10, 35, -50, 24, roots), 4);
  // Sorting keeps the test independent of the order in which the quadratic factors yield their
  // roots.
  std::sort(roots, roots + 4);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(roots[i], i + 1, 1e-6);
}

TEST(Ellipses, LineAndSegmentCrossings) {
  CDPoint p[2];
  ASSERT_EQ(IntersectLineEllipse({-10, 0}, {1, 0}, {0, 0}, 4, 2, 0, p), 2);
  // Here the point farther along u comes first, but for the diagonal line below the nearer one
  // does, so the order must not be read as the order along the line.
  EXPECT_POINT_NEAR(p[0], 4, 0);
  EXPECT_POINT_NEAR(p[1], -4, 0);
  // A tangent gives one point here, unlike IntersectLineCircle, which gives two equal ones.
  ASSERT_EQ(IntersectLineEllipse({-10, 2}, {1, 0}, {0, 0}, 4, 2, 0, p), 1);
  EXPECT_POINT_NEAR(p[0], 0, 2);
  EXPECT_EQ(IntersectLineEllipse({-10, 3}, {1, 0}, {0, 0}, 4, 2, 0, p), 0);
  const double h = std::sqrt(0.5);
  ASSERT_EQ(IntersectLineEllipse({0, 0}, {h, h}, {0, 0}, 1, 1, 0, p), 2);
  EXPECT_POINT_NEAR(p[0], -h, -h);
  EXPECT_POINT_NEAR(p[1], h, h);
  // A rotated ellipse: its a axis along +y.
  ASSERT_EQ(IntersectLineEllipse({0, -10}, {0, 1}, {0, 0}, 4, 2, kPi / 2, p), 2);
  // The long axis now lies along y, so the line meets the curve at 4 and -4; unrotated it would be
  // 2 and -2.
  EXPECT_NEAR(std::fabs(p[0].y), 4, 1e-9);
  // The line crosses at x = 4 and x = -4, and only the first is on the segment; without the flag
  // both are kept.
  EXPECT_EQ(IntersectSegmentEllipse(p, {0, 0}, {10, 0}, {0, 0}, 4, 2, 0, true), 1);
  EXPECT_POINT_NEAR(p[0], 4, 0);
  EXPECT_EQ(IntersectSegmentEllipse(p, {0, 0}, {10, 0}, {0, 0}, 4, 2, 0, false), 2);
  // A segment of no length has no direction to intersect along, so it gives 0 even when points off
  // the segment would be kept.
  EXPECT_EQ(IntersectSegmentEllipse(p, {1, 1}, {1, 1}, {0, 0}, 4, 2, 0, false), 0);
}

TEST(Distances, PointSegmentDist2UsesTheDiameterCircleRule) {
  // The diameter circle has centre (5, 0) and radius 5. (5, 3) is inside and gives 3^2 = 9; (5,
  // 10) is outside, so although its foot falls mid-segment the distance goes to an end: 25 + 100 =
  // 125, not 100.
  const struct {
    CDPoint p;
    double want;
  } cases[] = {{{5, 3}, 9}, {{15, 3}, 34}, {{5, 10}, 125}, {{0, 0}, 0}};
  for (const auto& c : cases) {
    double d = -1;
    EXPECT_EQ(PointSegmentDist2(c.p, {0, 0}, {10, 0}, &d), 1);
    EXPECT_DOUBLE_EQ(d, c.want) << c.p.x << "," << c.p.y;
  }
  double untouched = -1;
  EXPECT_EQ(PointSegmentDist2({1, 1}, {2, 2}, {2, 2}, &untouched), 0);
  EXPECT_EQ(untouched, -1);
  EXPECT_DOUBLE_EQ(PointDistance({0, 0}, {3, 4}), 5);
  EXPECT_DOUBLE_EQ(PointDistance2({0, 0}, {3, 4}), 25);
}

TEST(Clipping, SegmentToRectangle) {
  const DeviceRect r{0, 0, 100, 100};
  const struct {
    CDPoint a, b;
    int result;
    CDPoint wantA, wantB;
  } cases[] = {
      {{-50, 50}, {50, 50}, 17, {0, 50}, {50, 50}},
      {{10, 10}, {20, 20}, 17, {10, 10}, {20, 20}},
      {{10, 0}, {20, 0}, 0, {}, {}},
      {{150, 10}, {200, 90}, 0, {}, {}},
      {{50, -50}, {50, 150}, 17, {50, 0}, {50, 100}},
      {{-10, -10}, {110, 110}, 17, {0, 0}, {100, 100}},
  };
  for (const auto& c : cases) {
    CDPoint a = c.a, b = c.b;
    EXPECT_EQ(ClipSegmentToRect(r, &a, &b), c.result) << c.a.x << "," << c.a.y;
    // After a 0 the end points are not compared, so the empty wanted points in the table are only
    // fillers.
    if (c.result) {
      EXPECT_POINT_NEAR(a, c.wantA.x, c.wantA.y);
      EXPECT_POINT_NEAR(b, c.wantB.x, c.wantB.y);
    }
  }
}

TEST(Segments, BoxAndIntersect) {
  CDSegment s{{5, 1}, {2, 7}};
  CBBox box;
  s.GetBox(&box);
  EXPECT_EQ(box.minx, 2);
  EXPECT_EQ(box.maxy, 7);
  CDPoint out(9, 9);
  // The infinite lines do meet, at (100, -189), but off both segments; that intermediate point
  // must not reach the output.
  EXPECT_EQ(s.Intersect({100, 0}, {100, 1}, &out), 0);
  EXPECT_TRUE(out == CDPoint(9, 9));
  CDPoint foot;
  const CDSegment flat{{0, 0}, {10, 0}};
  EXPECT_DOUBLE_EQ(flat.DistanceTo({5, 3}, &foot), 3);
}
