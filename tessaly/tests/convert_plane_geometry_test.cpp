// Plane geometry of lines, circles and placements against closed forms.
#include "convert/plane_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessaly {
namespace {

// Checks the plane geometry functions on inputs whose answers can be worked out by hand, such as
// 3-4-5 triangles and a circle of radius 5 about the origin. The tests share no state: each passes
// literal points and compares the returned value or code, and whatever was written through the
// output pointers. Several cases fill the outputs with marker values first, so a write on a
// failing call would show. Degenerate input, such as a line whose two points coincide, is tested
// beside the ordinary cases.
constexpr double kPi = 3.141592653589793;

void expectNear2D(Point2D got, Point2D want) {
  EXPECT_NEAR(got.x, want.x, 1e-12);
  EXPECT_NEAR(got.y, want.y, 1e-12);
}

TEST(PlaneGeometry, OffsetsAlongAndAcrossALine) {
  // The direction (3, 4) has length 5, so 5 more units add (3, 4) to the end point. A line of no
  // length has no direction, and its end point comes back.
  expectNear2D(extendFromEnd2D({0, 0}, {3, 4}, 5), {6, 8});
  expectNear2D(extendFromEnd2D({0, 0}, {3, 4}, -5), {0, 0});
  expectNear2D(extendFromEnd2D({3, 4}, {3, 4}, 5), {3, 4});
  // A positive distance goes to the left of the direction: (3, 4) + 5 * (-0.8, 0.6) = (-1, 7).
  expectNear2D(perpendicularOffset2D({0, 0}, {3, 4}, 5), {-1, 7});
  expectNear2D(perpendicularOffset2D({0, 0}, {3, 4}, -5), {7, 1});
  // So small an offset counts as zero; applied, it would move x by 4e-7, far outside the 1e-12
  // tolerance.
  expectNear2D(perpendicularOffset2D({0, 0}, {3, 4}, 5e-7), {3, 4});
  expectNear2D(pointAlong2D({1, 1}, {0, 2}, 3), {1, 4});
  expectNear2D(pointAlong2D({1, 1}, {0, 0}, 3), {1, 1});
  // The direction has length 7, so a distance of 14 adds it twice: (4, 6, 13).
  Point3D q = pointAlong3D({0, 0, 1}, {2, 3, 6}, 14);
  EXPECT_NEAR(q.x, 4, 1e-12);
  EXPECT_NEAR(q.z, 13, 1e-12);
  TaggedPoint t{{1, 0}, 7, 9};
  vecRotate2D(t, kPi / 2);
  expectNear2D(t.p, {0, 1});
  // One number checks that both tags outlive the rotation in place.
  EXPECT_EQ(t.tag1 * 10 + t.tag2, 79);
}

TEST(PlaneGeometry, CirclesAndSweeps) {
  Point2D centre{99, 99};
  double radius = -1;
  // The points at y = -1 put the centre on x = 2, and (2, 4) then fixes it at (2, -1).
  ASSERT_EQ(circleThrough3Points({7, -1}, {2, 4}, {-3, -1}, &centre, &radius), 1);
  expectNear2D(centre, {2, -1});
  EXPECT_NEAR(radius, 5, 1e-12);
  centre = {99, 99};
  radius = -1;
  EXPECT_EQ(circleThrough3Points({0, 0}, {1, 1}, {3, 3}, &centre, &radius), 0);
  expectNear2D(centre, {99, 99});
  EXPECT_EQ(radius, -1.0) << "collinear points leave the outputs unwritten";

  // Sweeps run counterclockwise from the first point to the second, so swapping the two points
  // turns 90 degrees into 270.
  EXPECT_DOUBLE_EQ(sweepAngle({0, 0}, {1, 0}, {2, 0}), 2 * kPi) << "the same direction is a full turn";
  EXPECT_DOUBLE_EQ(sweepAngle({0, 0}, {1, 0}, {0, 1}), kPi / 2);
  EXPECT_DOUBLE_EQ(sweepAngle({0, 0}, {0, 1}, {1, 0}), 3 * kPi / 2);
}

TEST(PlaneGeometry, ProjectionsAndSides) {
  struct Case {
    Point2D a, b, p, foot;
    double distance;
  } cases[] = {
      {{0, 0}, {4, 0}, {1, 3}, {1, 0}, 3},
      {{1, 1}, {3, 3}, {1, 3}, {2, 2}, std::sqrt(2.0)},
      {{2, 5}, {2, -5}, {-1, 7}, {2, 7}, 3},
      {{1, 1}, {1, 1}, {4, 5}, {1, 1}, 5},  // a point, not a line
  };
  for (const Case& c : cases) {
    Point2D foot{};
    // The third case has its foot at y = 7, beyond both given points: the line is not cut at its
    // ends.
    EXPECT_NEAR(projectPointOnLine2D(c.a, c.b, c.p, &foot), c.distance, 1e-12);
    expectNear2D(foot, c.foot);
    EXPECT_NEAR(distancePointToLine2D(c.a, c.b, c.p), c.distance, 1e-12);
  }
  // With the line running along +x, left is -1 and right is 1; 1e-7 off the line still counts as
  // on it.
  EXPECT_EQ(sideOfLine({0, 1}, {0, 0}, {1, 0}), -1);
  EXPECT_EQ(sideOfLine({0, -1}, {0, 0}, {1, 0}), 1);
  EXPECT_EQ(sideOfLine({5, 1e-7}, {0, 0}, {1, 0}), 0);
  Point2D foot, direction;
  // The foot is that of the perpendicular from the origin.
  ASSERT_EQ(lineFootAndDirection({0, 2}, {2, 0}, &foot, &direction), 1);
  expectNear2D(foot, {1, 1});
  expectNear2D(direction, {std::sqrt(0.5), -std::sqrt(0.5)});
  EXPECT_EQ(lineFootAndDirection({1, 1}, {1, 1}, &foot, &direction), 0);
}

TEST(PlaneGeometry, LineIntersections) {
  struct Case {
    const char* name;
    Point2D a1, a2, b1, b2;
    // A set flag limits that line to its segment. Results: 1 crossing, 0 crossing outside a
    // segment, -1 parallel, -2 on the same line.
    int bounded1, bounded2, result;
    Point2D at;
  } cases[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, 1, 1, {1, 1}},
      {"crossing beyond the first segment", {0, 0}, {1, 1}, {0, 4}, {4, 0}, 1, 0, 0, {}},
      {"crossing beyond the second segment", {0, 0}, {4, 4}, {0, 4}, {-1, 5}, 0, 1, 0, {}},
      {"infinite lines cross anyway", {0, 0}, {1, 1}, {0, 4}, {4, 0}, 0, 0, 1, {2, 2}},
      {"crossing at an end point", {0, 0}, {2, 0}, {2, -1}, {2, 1}, 1, 1, 1, {2, 0}},
      {"parallel", {0, 0}, {1, 1}, {0, 1}, {1, 2}, 0, 0, -1, {}},
      {"parallel verticals", {0, 0}, {0, 1}, {1, 0}, {1, 5}, 0, 0, -1, {}},
      {"collinear overlapping", {0, 0}, {2, 2}, {1, 1}, {3, 3}, 1, 1, -2, {}},
      {"lines meeting at a shared start", {0, 0}, {2, 2}, {0, 0}, {-1, 5}, 0, 0, 1, {0, 0}},
      {"first line a point on the second", {1, 1}, {1, 1}, {0, 0}, {3, 3}, 0, 0, -2, {}},
      {"first line a point off the second", {1, 2}, {1, 2}, {0, 0}, {3, 3}, 0, 0, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Point3D out{7, 7, 7};
    EXPECT_EQ(intersectLines(c.a1, c.a2, c.b1, c.b2, c.bounded1, c.bounded2, &out), c.result);
    if (c.result == 1) {
      expectNear2D({out.x, out.y}, c.at);
      EXPECT_EQ(out.z, 0.0);
    } else {
      EXPECT_EQ(out.x, 7.0) << "nothing written";
    }
  }
  EXPECT_TRUE(isBetweenPoints({0, 0}, {0, 0}, {2, 2}));
  EXPECT_FALSE(isBetweenPoints({3, 3}, {0, 0}, {2, 2}));
}

TEST(PlaneGeometry, LineCircleAndArcCrossings) {
  struct Case {
    const char* name;
    Point2D p1, p2;
    int bounded;
    // Arcs run counterclockwise, so 270 to 90 degrees passes through 0 and holds both (3, -4) and
    // (3, 4).
    double start, end;  // an arc when start != end
    int count;
    Point2D q1, q2;
  } cases[] = {
      {"secant in order along the line", {-10, 3}, {10, 3}, 0, 0, 0, 2, {-4, 3}, {4, 3}},
      {"reversed line", {10, 3}, {-10, 3}, 0, 0, 0, 2, {4, 3}, {-4, 3}},
      {"tangent", {-10, 5}, {10, 5}, 0, 0, 0, 1, {0, 5}, {}},
      {"miss", {-10, 6}, {10, 6}, 0, 0, 0, 0, {}, {}},
      {"segment ending inside keeps its one crossing first", {0, 3}, {10, 3}, 1, 0, 0, 1, {4, 3}, {}},
      {"segment inside the circle", {-1, 3}, {1, 3}, 1, 0, 0, 0, {}, {}},
      {"upper half arc", {3, -10}, {3, 10}, 0, 0, kPi, 1, {3, 4}, {}},
      {"arc across angle 0", {3, -10}, {3, 10}, 0, 3 * kPi / 2, kPi / 2, 2, {3, -4}, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Point2D q1{}, q2{};
    int n = c.start == c.end ? intersectLineCircle(c.p1, c.p2, {0, 0}, 5, c.bounded, &q1, &q2)
                             : intersectLineArc(c.p1, c.p2, {0, 0}, 5, c.start, c.end, c.bounded, &q1, &q2);
    ASSERT_EQ(n, c.count);
    if (n > 0) expectNear2D(q1, c.q1);
    if (n > 1) expectNear2D(q2, c.q2);
  }
}

TEST(PlaneGeometry, PlacementMatrixMapsRowVectors) {
  // Rotation by 90 degrees, scale 2 in x and y, 3 in z, then a move by (10, 20).
  Matrix4 m{};
  m.m[0][1] = 2;
  m.m[1][0] = -2;
  m.m[2][2] = 3;
  m.m[3][0] = 10;
  m.m[3][1] = 20;
  m.m[3][3] = 1;
  // The point multiplies from the left: x = 0.5 * -2 + 10 = 9 and y = 1 * 2 + 20 = 22. A
  // transposed matrix would lose the move held in the last row.
  Point3D p = transformPoint({1, 0.5, 3}, m);
  EXPECT_DOUBLE_EQ(p.x, 9);
  EXPECT_DOUBLE_EQ(p.y, 22);
  EXPECT_DOUBLE_EQ(p.z, 9);
}

}  // namespace
}  // namespace tessaly
