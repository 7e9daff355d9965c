/*
 * Checks floating-point geometry on arcs, circles, lines and segments against values worked out by
 * hand. Angles are in radians, and an arc is given as centre, radius, start angle and end angle; a
 * start above the end means that the arc runs through zero. Functions that yield points write them
 * through a pointer and return a count, a success code or a squared distance, so the tests read
 * both sides of the result.
 */
#include "r2v/vrfgeom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = M_PI;

TEST(FGeom, NormalizeAngle) {
  // Negative inputs are not simply raised by a full turn: -2 pi is expected as 2 pi, and -1e-9 as
  // 1e-9 instead of a value just below 2 pi.
  const struct {
    double in, out;
  } cases[] = {{-kPi / 2, 3 * kPi / 2},          {7, 7 - 2 * kPi}, {-2 * kPi, 2 * kPi}, {-1e-9, 1e-9},
               {2 * kPi - 1e-9, 2 * kPi - 1e-9}, {4 * kPi + 1, 1}};
  for (const auto& c : cases) EXPECT_NEAR(normalize_angle(c.in), c.out, 1e-12) << c.in;
}

TEST(FGeom, AnglesOnArcsWrapThroughZero) {
  const FArc wrapping{0, 0, 1, 3 * kPi / 2, kPi / 2};
  EXPECT_EQ(angle_in_arc(wrapping, 0), 1);
  EXPECT_EQ(angle_in_arc(wrapping, 0.1), 1);
  EXPECT_EQ(angle_in_arc(wrapping, -0.1), 1);
  EXPECT_EQ(angle_in_arc(wrapping, kPi), 0);
  const FArc plain{0, 0, 1, kPi / 4, kPi};
  EXPECT_EQ(angle_in_arc(plain, kPi / 4 - 5e-9), 1);  // within the tolerance
  EXPECT_EQ(angle_in_arc(plain, 0), 0);
  EXPECT_EQ(angle_between(1, 2, 2.5), 0);
  // With start 2 and end 1 the range wraps: 2 up to 2 pi, then 0 up to 1, so 2.5 is inside.
  EXPECT_EQ(angle_between(2, 1, 2.5), 1);
  EXPECT_EQ(angle_to_point(1, 1, {1, 1}), 0);
  EXPECT_NEAR(angle_to_point(1, 1, {1, 0}), 3 * kPi / 2, 1e-12);
  EXPECT_EQ(point_on_arc(plain, {0, 1}), 1);
  EXPECT_EQ(point_on_arc(plain, {0, -1}), 0);
  EXPECT_EQ(point_on_circle({0, 0, 1}, {0, 1.1}), 0);
}

TEST(FGeom, CircleThroughThreePoints) {
  // The 9s mark an untouched result: collinear points must return 0 without writing the circle.
  FCircle c{9, 9, 9};
  EXPECT_EQ(circle_through_3_points({0, 0}, {1, 1}, {2, 2}, &c), 0);
  EXPECT_EQ(c.cx, 9);
  EXPECT_EQ(circle_through_3_points({0, 0}, {2, 0}, {0, 2}, &c), 1);
  EXPECT_DOUBLE_EQ(c.cx, 1);
  EXPECT_DOUBLE_EQ(c.cy, 1);
  EXPECT_DOUBLE_EQ(c.r, std::sqrt(2.0));
}

TEST(FGeom, LinesMeetCircles) {
  FPoint p[2];
  const FCircle circle{5, 5, 2};
  EXPECT_EQ(line_circle_intersections({{7, 0}, {7, 10}}, circle, p), 1);  // vertical tangent
  EXPECT_DOUBLE_EQ(p[0].x, 7);
  EXPECT_DOUBLE_EQ(p[0].y, 5);
  EXPECT_EQ(line_circle_intersections({{5, 0}, {5, 10}}, circle, p), 2);
  EXPECT_DOUBLE_EQ(p[0].y, 3);
  EXPECT_DOUBLE_EQ(p[1].y, 7);
  EXPECT_EQ(line_circle_intersections({{0, 0}, {10, 10}}, circle, p), 2);
  EXPECT_NEAR(p[0].x, 5 - std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(p[1].y, 5 + std::sqrt(2.0), 1e-12);
  EXPECT_EQ(line_circle_intersections({{0, 8}, {10, 8}}, circle, p), 0);
  // A point at the centre gives no radial direction, hence no crossings.
  EXPECT_EQ(circle_radial_intersections(circle, {5, 5}, p), 0);
  EXPECT_EQ(circle_radial_intersections(circle, {9, 5}, p), 2);
  EXPECT_DOUBLE_EQ(p[0].x, 3);
  EXPECT_DOUBLE_EQ(p[1].x, 7);
  const FArc right_half{5, 5, 2, 3 * kPi / 2, kPi / 2};
  EXPECT_EQ(arc_radial_intersections(right_half, {9, 5}, p), 1);
  EXPECT_DOUBLE_EQ(p[0].x, 7);
}

TEST(FGeom, NearestPoints) {
  FPoint q;
  // Distances come back squared. At the centre the whole circle is equally far, 2 * 2 = 4, and the
  // point at angle zero, (7, 5), is expected.
  EXPECT_DOUBLE_EQ(nearest_point_on_circle({5, 5, 2}, {5, 5}, &q), 4);
  EXPECT_DOUBLE_EQ(q.x, 7);
  EXPECT_DOUBLE_EQ(q.y, 5);
  EXPECT_DOUBLE_EQ(nearest_point_on_circle({5, 5, 2}, {5, 10}, &q), 9);
  EXPECT_DOUBLE_EQ(q.y, 7);
  // The radial line of (2, 6) meets the right half only on its far side: the end point
  // (5, 7) is nearer than that crossing and than the start point.
  const FArc right_half{5, 5, 2, 3 * kPi / 2, kPi / 2};
  // Squared distances: 9 + 1 = 10 to the end point, 9 + 9 = 18 to the start point (5, 3).
  EXPECT_NEAR(nearest_point_on_arc(right_half, {2, 6}, &q), 10, 1e-9);
  EXPECT_NEAR(q.x, 5, 1e-12);
  EXPECT_NEAR(q.y, 7, 1e-12);
  EXPECT_NEAR(nearest_point_on_arc(right_half, {9, 5}, &q), 4, 1e-12);
  EXPECT_NEAR(q.x, 7, 1e-12);

  const FSegment seg{{0, 0}, {10, 0}};
  // The foot at x = 15 lies past the end, so it is clamped to (10, 0): 5 * 5 + 3 * 3 = 34.
  EXPECT_DOUBLE_EQ(nearest_point_on_segment(seg, {15, 3}, &q), 34);
  EXPECT_DOUBLE_EQ(q.x, 10);
  EXPECT_DOUBLE_EQ(nearest_point_on_segment(seg, {4, 3}, &q), 9);
  EXPECT_DOUBLE_EQ(q.x, 4);
  EXPECT_DOUBLE_EQ(q.y, 0);
  FPoint foot;
  EXPECT_DOUBLE_EQ(foot_on_line({{0, 0}, {2, 2}}, {2, 0}, &foot), 2);
  EXPECT_DOUBLE_EQ(foot.x, 1);
  EXPECT_DOUBLE_EQ(foot_on_line({{3, 0}, {3, 9}}, {0, 4}, &foot), 9);
  EXPECT_DOUBLE_EQ(foot.y, 4);
  EXPECT_EQ(nearer_end_point(seg, {5, 7}).x, 0);  // equal distances: A
  EXPECT_EQ(point_between(seg, {5, 0}), 1);
  EXPECT_EQ(point_between(seg, {5, 0.1}), 0);
  FPoint s, e;
  arc_end_points(right_half, &s, &e);
  EXPECT_NEAR(s.y, 3, 1e-12);
  EXPECT_NEAR(e.y, 7, 1e-12);
}

}  // namespace

namespace {

TEST(FGeom, ArcEndingAtAngleZeroKeepsItsMissingPart) {
  // An end angle of 0 closes the quarter that starts at 3 pi / 2. The radial crossing near (-10,
  // 0.5) falls in the missing part, so the nearer end (0, -10) must win over (10, 0).
  const FArc arc{0, 0, 10, 3 * kPi / 2, 0};
  EXPECT_EQ(angle_in_arc(arc, kPi), 0);
  EXPECT_EQ(angle_in_arc(arc, 7 * kPi / 4), 1);
  EXPECT_EQ(angle_in_arc(arc, 0), 1);
  FPoint nearest;
  nearest_point_on_arc(arc, {-9.99, 0.5}, &nearest);
  EXPECT_NEAR(nearest.x, 0, 1e-9);
  EXPECT_NEAR(nearest.y, -10, 1e-9);
}

TEST(FGeom, FeetOnSegmentsNearlyAlongAnAxis) {
  for (double tilt : {1e-8, 1e-7, 1e-6, 1e-5}) {
    // The far end rises by just 0.0002 to 0.2 over 20000, where a shortcut for horizontal segments
    // could spoil the foot.
    const FSegment segment{{0, 0}, {20000, 20000 * tilt}};
    FPoint foot;
    const double d2 = nearest_point_on_segment(segment, {10000, 10 + 10000 * tilt}, &foot);
    EXPECT_NEAR(d2, 100, 1e-3) << tilt;
    EXPECT_NEAR(foot.x, 10000, 1e-3) << tilt;
  }
}

}  // namespace
