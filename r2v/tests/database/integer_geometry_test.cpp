/*
 * Checks the integer geometry: carriers (the unbounded lines and circles behind records), their
 * crossings, spans, midlines, angles and distances, first on plain coordinates and then on whole
 * records. Results come back through pointers, and the return code tells whether there is a point
 * and whether it lies in the coordinate range, so the tests preset the outputs to odd values to
 * see when they stay untouched. Records are built on the stack in pixel or extended form, where
 * one pixel is 1024 units. The intersection tolerance is engine state shared by the calls, so
 * tests that mix the two forms set it before the calls that depend on it.
 */
#include "database/integer_geometry.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "tests/test_support.h"

namespace {

using Geometry = VrEngineTest;

// Equality and the stream operator below let EXPECT_EQ compare both coordinates at once and print
// them when they differ.
struct P {
  vr_int x, y;
  bool operator==(const P&) const = default;
};
std::ostream& operator<<(std::ostream& os, const P& p) { return os << "(" << p.x << ", " << p.y << ")"; }

// Records on the stack: geometry reads their fields only.
V_Record Line(bool ext, vr_int px, vr_int py, std::int16_t dx, std::int16_t dy, P s, P e) {
  V_Record r{};
  // The type sits above V_TYPE_SHIFT and the form flag below it. Keep this ahead of the end point
  // setters: they receive just the record, so they can learn its form from nowhere else.
  r.type = static_cast<std::uint16_t>(V_LINE << V_TYPE_SHIFT | (ext ? V_EXTENDED : 0));
  V_Line_carrier(&r, ext) = {px, py, dx, dy};
  V_Set_start_point(&r, s.x, s.y);
  V_Set_end_point(&r, e.x, e.y);
  return r;
}
// The ends default to (0, 0), which suits full circles and tests that look at the carrier alone.
V_Record Circular(std::int16_t type, bool ext, vr_int cx, vr_int cy, vr_int radius, P s = {}, P e = {}) {
  V_Record r{};
  r.type = static_cast<std::uint16_t>(type << V_TYPE_SHIFT | (ext ? V_EXTENDED : 0));
  V_Circle_carrier(&r, ext) = {cx, cy, radius};
  V_Set_start_point(&r, s.x, s.y);
  V_Set_end_point(&r, e.x, e.y);
  return r;
}
V_Record Junction(vr_int x, vr_int y) {
  V_Record j{};
  j.type = V_NODE << V_TYPE_SHIFT;
  j.u.node.cx = x;
  j.u.node.cy = y;
  return j;
}

TEST_F(Geometry, UnitDirectionsTruncateTwice) {
  // Directions are scaled to length 32767 and cut toward zero: 3/5 * 32767 = 19660.2 gives 19660,
  // and -23169.8 gives -23169. For (1, 4) the exact value is 7947.2, yet 7946 is expected, because
  // an intermediate value is truncated too. A zero vector gives (0, 0).
  const struct {
    vr_int dx, dy;
    std::int16_t ux, uy;
  } cases[] = {{10, 0, 32767, 0},      {0, -7, 0, -32767}, {3, 4, 19660, 26213},      {1, 2, 14653, 29307},
               {-5, 5, -23169, 23169}, {0, 0, 0, 0},       {-67107840, 0, -32767, 0}, {1, 4, 7946, 31788}};
  for (const auto& c : cases) {
    std::int16_t ux, uy;
    unit_direction(c.dx, c.dy, &ux, &uy);
    EXPECT_EQ(ux, c.ux) << c.dx << "," << c.dy;
    EXPECT_EQ(uy, c.uy) << c.dx << "," << c.dy;
  }
}

TEST_F(Geometry, ProjectionsTruncateOnLinesAndRoundOnCircles) {
  P f{-1, -1};
  EXPECT_EQ(project_point_on_line(10, 0, 0, 0, 3, 4, &f.x, &f.y), 1);
  EXPECT_EQ(f, (P{3, 4}));  // (3.6, 4.8) truncated
  EXPECT_EQ(project_point_on_line(-10, 0, 0, 0, 3, 4, &f.x, &f.y), 2);
  EXPECT_EQ(f, (P{-3, -4}));  // toward zero, and out of range
  EXPECT_EQ(project_point_on_circle(10, 5, 0, 0, 10, &f.x, &f.y), 1);
  EXPECT_EQ(f, (P{9, 4}));  // (8.94, 4.47) rounded
  // A point at the centre has no projection, so the call returns 0 and must leave this preset
  // alone.
  f = {7, 7};
  EXPECT_EQ(project_point_on_circle(3, 3, 3, 3, 10, &f.x, &f.y), 0);
  EXPECT_EQ(f, (P{7, 7}));
  EXPECT_EQ(dist_sq_to_circle(3, 3, 3, 3, 10), 100.0);
  EXPECT_EQ(dist_sq_to_circle(3, 20, 3, 3, 10), 49.0);
  // The exact foot (3.6, 4.8) would give 64; the truncated one gives 7 * 7 + 4 * 4 = 65.
  EXPECT_EQ(dist_sq_to_line(10, 0, 0, 0, 3, 4), 65.0);  // to the truncated foot (3, 4)
  EXPECT_EQ(dist_sq_to_line_2pt(5, 9, 0, 2, 10, 2), 49.0);
  // Through two points the distance is exact: points of a slanted line lie on it, and one
  // a whole distance off it lies that far, wherever the midpoint falls between pixels.
  const struct {
    vr_int x, y, x1, y1, x2, y2;
    // Squared distance expected. The point (4, -3) stands at a right angle to the direction (3,
    // 4), 5 away, hence 25; seven such steps give 35 * 35 = 1225. When both line points coincide,
    // the distance to that point is meant: (8, 13) from (5, 9) gives 9 + 16 = 25.
    double sq;
  } cases[] = {
      {7, 3, 7, 3, 1017, 523, 0},            {512, 263, 7, 3, 1017, 523, 0},
      {1017, 523, 7, 3, 1017, 523, 0},       {301, 401, 1, 1, 4, 5, 0},
      {4, -3, 0, 0, 3, 4, 25},               {3 + 4 * 7, 4 - 3 * 7, 0, 0, 3, 4, 1225},
      {1 + 12 * 1024, 2 + 5 * 1024, 1, 2, 1 + 12 * 4096, 2 + 5 * 4096, 0},
      {5, 9, 5, 9, 5, 9, 0},                 {8, 13, 5, 9, 5, 9, 25},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(dist_sq_to_line_2pt(c.x, c.y, c.x1, c.y1, c.x2, c.y2), c.sq, 1e-6)
        << c.x << ", " << c.y << " from " << c.x1 << ", " << c.y1 << " - " << c.x2 << ", " << c.y2;
  }
}

TEST_F(Geometry, RangeCodesInBothForms) {
  // The range is 0..0x3FFFC00 in both coordinates, whatever the form.
  const struct {
    vr_int x;
    int code;
  } cases[] = {{0, 1}, {VR_COORD_MAX, 1}, {VR_COORD_MAX + 1, 2}, {-1, 2}, {400, 1}};
  // A vertical line at x crosses the horizontal y = 100. Code 1 means a point in range and 2 a
  // point out of range, and the point is written in both cases.
  for (const auto& c : cases) {
    P o;
    EXPECT_EQ(intersect_lines_dir(c.x, 0, 0, 32767, 0, 100, 32767, 0, &o.x, &o.y), c.code) << c.x;
    EXPECT_EQ(o, (P{c.x, 100}));
  }
}

TEST_F(Geometry, LineIntersectionsRoundAndRejectParallels) {
  P o{-5, -5};
  EXPECT_EQ(intersect_lines_2pt(0, 0, 3, 1, 0, 1, 1, 0, &o.x, &o.y), 1);
  EXPECT_EQ(o, (P{1, 0}));  // (0.75, 0.25) rounded
  o = {-5, -5};
  EXPECT_EQ(intersect_lines_2pt(0, 0, 10, 10, 0, 5, 10, 15, &o.x, &o.y), 0);
  // Opposite directions are still parallel.
  EXPECT_EQ(intersect_lines_dir(0, 0, 32767, 0, 0, 5, -32767, 0, &o.x, &o.y), 0);
  EXPECT_EQ(o, (P{-5, -5}));
  // Nearly parallel lines meeting beyond the 32-bit range give no point.
  EXPECT_EQ(intersect_lines_dir(0, 0, 32767, 0, 0, 1000000, 32767, 1, &o.x, &o.y), 0);
  // A slope of 1 / 32767 has to make up 1000000 units, so the lines meet at x = -32767000000, far
  // below the smallest 32-bit integer.
  EXPECT_EQ(o, (P{-5, -5}));
}

TEST_F(Geometry, LineThroughTwoPointsMeetsACircle) {
  // Codes for two-point results: 0 for no point, 1 for a touch, 3 when both crossings are in
  // range, 4 when one is and 5 when neither is.
  P a{-9, -9}, b{-9, -9};
  // A secant whose first root is out of range: the in-range point comes first.
  EXPECT_EQ(intersect_line_2pt_circle(0, 100, 50, -100, 100, 100, 100, &a.x, &a.y, &b.x, &b.y), 4);
  EXPECT_EQ(a, (P{50, 100}));
  EXPECT_EQ(b, (P{-50, 100}));
  EXPECT_EQ(intersect_line_2pt_circle(100, 100, 50, 0, 100, 10, 100, &a.x, &a.y, &b.x, &b.y), 3);
  EXPECT_EQ(a, (P{50, 100}));
  EXPECT_EQ(b, (P{150, 100}));
  EXPECT_EQ(intersect_line_2pt_circle(100, 100, 50, 0, 150, 10, 150, &a.x, &a.y, &b.x, &b.y), 1);
  EXPECT_EQ(a, (P{100, 150}));
  EXPECT_EQ(intersect_line_2pt_circle(100, 100, 50, 0, 152, 10, 152, &a.x, &a.y, &b.x, &b.y), 0);
  EXPECT_EQ(intersect_line_2pt_circle(100, 100, 50, 5, 5, 5, 5, &a.x, &a.y, &b.x, &b.y), 0);  // no line
}

TEST_F(Geometry, LineWithDirectionMeetsACircleWithinTheTolerance) {
  P a{-9, -9}, b{-9, -9};
  EXPECT_EQ(intersect_line_dir_circle(0, 152, 32767, 0, 100, 100, 50, &a.x, &a.y, &b.x, &b.y), 0);  // r + T + 1
  EXPECT_EQ(intersect_line_dir_circle(0, 151, 32767, 0, 100, 100, 50, &a.x, &a.y, &b.x, &b.y), 1);  // r + T
  // On a near miss the point reported is the centre's foot on the line, one unit outside the
  // circle, and not (100, 150) on the circle.
  EXPECT_EQ(a, (P{100, 151}));
  EXPECT_EQ(intersect_line_dir_circle(0, 150, 32767, 0, 100, 100, 50, &a.x, &a.y, &b.x, &b.y), 1);
  EXPECT_EQ(a, (P{100, 150}));
  EXPECT_EQ(intersect_line_dir_circle(0, 100, 32767, 0, 100, 100, 50, &a.x, &a.y, &b.x, &b.y), 3);
  EXPECT_EQ(a, (P{50, 100}));
  EXPECT_EQ(b, (P{150, 100}));
  // In extended-integer form the tolerance is one pixel, 1024 units.
  Set_intersect_tolerance(1024);
  // The line passes 51200 + 1000 from the centre, and the gap of 1000 is within the 1024 allowed.
  EXPECT_EQ(
      intersect_line_dir_circle(0, 102400 + 51200 + 1000, 32767, 0, 102400, 102400, 51200, &a.x, &a.y, &b.x, &b.y), 1);
  EXPECT_EQ(a, (P{102400, 154600}));
}

TEST_F(Geometry, CirclesIntersectTouchOrMiss) {
  P a{-9, -9}, b{-9, -9};
  // The centres are 60 apart, so the chord stands 30 from each and reaches 40 to either side, as
  // 30 * 30 + 40 * 40 = 50 * 50: y = 60 and y = 140.
  EXPECT_EQ(intersect_circles(100, 100, 50, 160, 100, 50, &a.x, &a.y, &b.x, &b.y), 3);
  EXPECT_EQ(a, (P{130, 60}));
  EXPECT_EQ(b, (P{130, 140}));
  EXPECT_EQ(intersect_circles(100, 100, 50, 201, 100, 50, &a.x, &a.y, &b.x, &b.y), 1);  // gap 1 = tolerance
  // For touching circles both outputs receive the same point, so a caller may read either.
  EXPECT_EQ(a, (P{150, 100}));
  EXPECT_EQ(b, (P{150, 100}));
  EXPECT_EQ(intersect_circles(100, 100, 50, 100, 100, 50, &a.x, &a.y, &b.x, &b.y), 0);  // concentric
  EXPECT_EQ(intersect_circles(100, 100, 50, 300, 100, 50, &a.x, &a.y, &b.x, &b.y), 0);
  // The crossings are (30, -40) and (30, 40), and one of them has a negative y. In the next call
  // both have x = -70, which gives 5, but the points are still written.
  EXPECT_EQ(intersect_circles(0, 0, 50, 60, 0, 50, &a.x, &a.y, &b.x, &b.y), 4);
  EXPECT_EQ(intersect_circles(-100, 0, 50, -40, 0, 50, &a.x, &a.y, &b.x, &b.y), 5);
  EXPECT_EQ(a, (P{-70, -40}));
}

TEST_F(Geometry, RecordIntersectionsChooseThePointAtTheJunction) {
  Set_intersect_tolerance(1024);
  P o{};
  V_Record j = Junction(0, 0);
  // Two extended lines crossing outside the range still give their point.
  V_Record l1 = Line(true, -2048, 0, 32767, 0, {0, 0}, {1024, 0});
  V_Record l2 = Line(true, -1024, 5000, 0, 32767, {0, 0}, {0, 1024});
  // The crossing has a negative x, for which intersect_lines_dir returns 2; on records the result
  // is 1 all the same.
  EXPECT_EQ(intersect_records(&j, &l1, &l2, &o.x, &o.y), 1);
  EXPECT_EQ(o, (P{-1024, 0}));

  V_Record c1 = Circular(V_CIRCLE, false, 100, 100, 50);
  V_Record c2 = Circular(V_CIRCLE, false, 160, 100, 50);
  V_Record near_top = Junction(130, 50), near_bottom = Junction(130, 150);
  Set_intersect_tolerance(1);
  // The junction at (130, 50) is 10 from (130, 60) and 90 from (130, 140), so the upper crossing
  // is taken.
  EXPECT_EQ(intersect_records(&near_top, &c1, &c2, &o.x, &o.y), 1);
  EXPECT_EQ(o, (P{130, 60}));
  EXPECT_EQ(intersect_records(&near_bottom, &c1, &c2, &o.x, &o.y), 1);
  EXPECT_EQ(o, (P{130, 140}));

  // An arc decides by its end at the junction.
  V_Record arc = Circular(V_ARC, false, 160, 100, 50, {125, 135}, {125, 65});
  // The arc starts at this junction, so its start point (125, 135) is the reference: (130, 140) is
  // 50 away in squared distance, (130, 60) is 5650. The junction's own centre would have chosen
  // the other crossing.
  arc.u.link.start_junction = &near_top;
  EXPECT_EQ(intersect_records(&near_top, &arc, &c1, &o.x, &o.y), 1);
  EXPECT_EQ(o, (P{130, 140}));  // nearer the arc's start point
  arc.u.link.start_junction = nullptr;
  arc.u.link.end_junction = &near_bottom;
  EXPECT_EQ(intersect_records(&near_bottom, &c1, &arc, &o.x, &o.y), 1);
  EXPECT_EQ(o, (P{130, 60}));  // nearer the arc's end point

  V_Record touching = Line(false, 0, 150, 32767, 0, {0, 150}, {200, 150});
  // A touch is reported as 2 on records, a proper crossing as 1.
  EXPECT_EQ(intersect_records(&j, &touching, &c1, &o.x, &o.y), 2);
  EXPECT_EQ(o, (P{100, 150}));
  // A zeroed record has type 0 and no carrier. Its distance is DBL_MAX, so it cannot win a search
  // for the nearest record.
  V_Record blob{};
  EXPECT_EQ(intersect_records(&j, &blob, &c1, &o.x, &o.y), 0);
  EXPECT_EQ(dist_sq_to_record(0, 0, &blob), DBL_MAX);
}

TEST_F(Geometry, CrossoverMembersAreTriedInTheirOrder) {
  V_Record j = Junction(50, 50);
  V_Record ivec = Line(false, 40, 50, 32767, 0, {40, 50}, {60, 50});
  V_Record link1 = Line(false, 50, 0, 0, 32767, {50, 0}, {50, 100});
  V_Record link2 = Line(false, 80, 0, 0, 32767, {80, 0}, {80, 100});
  V_Record cross{};
  cross.type = V_CROSSOVER << V_TYPE_SHIFT;
  cross.u.cross.ivec = &ivec;
  cross.u.cross.link1 = &link1;
  cross.u.cross.link2 = &link2;
  // The probe also crosses link 2, at (80, 90). Getting link 1 shows that the search stops at the
  // first member that fits, so the order of ivec, link1, link2 matters.
  V_Record probe = Line(false, 0, 90, 32767, 0, {0, 90}, {100, 90});
  P o{};
  V_Record* member = nullptr;
  // The probe misses the intermediate vector (parallel) and meets link 1 within it.
  EXPECT_EQ(intersect_with_member_records(&j, &probe, &cross, &o.x, &o.y, &member), 1);
  EXPECT_EQ(member, &link1);
  EXPECT_EQ(o, (P{50, 90}));
  // At y = 500 the probe still crosses the carriers of both links, but beyond their ends at y =
  // 100, and such points do not count.
  V_Record far = Line(false, 0, 500, 32767, 0, {0, 500}, {100, 500});
  EXPECT_EQ(intersect_with_member_records(&j, &far, &cross, &o.x, &o.y, &member), 0);
  // Two crossovers: the first pair of members meeting within both.
  V_Record* ma = nullptr;
  V_Record* mb = nullptr;
  V_Record other_ivec = Line(false, 50, 40, 0, 32767, {50, 40}, {50, 60});
  // The copy shares link1 and link2 with the first crossover. The horizontal vector meets link 1
  // at (50, 50) too, but the pair of intermediate vectors is tried earlier and wins.
  V_Record other = cross;
  other.u.cross.ivec = &other_ivec;
  EXPECT_EQ(intersect_member_records(&j, &cross, &other, &o.x, &o.y, &ma, &mb), 1);
  EXPECT_EQ(ma, &ivec);
  EXPECT_EQ(mb, &other_ivec);
  EXPECT_EQ(o, (P{50, 50}));
}

TEST_F(Geometry, SpansOfLinesAndArcs) {
  // The end points lie two pixels off the carrier y = 10, as fitted lines may; (15, 10) is still
  // within the span, while (25, 10) is past the end at x = 20.
  V_Record line = Line(false, 15, 10, 32767, 0, {10, 12}, {20, 8});
  EXPECT_EQ(point_within_line_span(15, 10, &line), 1);
  EXPECT_EQ(point_within_line_span(25, 10, &line), 0);
  // The arc from S to E about C; the chord test picks the smaller or the larger sector.
  V_Record large = Circular(V_ARC, false, 100, 100, 50, {150, 100}, {100, 150});
  // Swapping the two ends turns the three-quarter arc into the remaining quarter, the one that
  // holds (135, 135).
  V_Record small = Circular(V_ARC, false, 100, 100, 50, {100, 150}, {150, 100});
  EXPECT_EQ(point_within_arc_span(135, 135, &large), 0);
  EXPECT_EQ(point_within_arc_span(65, 65, &large), 1);
  EXPECT_EQ(point_within_arc_span(135, 135, &small), 1);
  EXPECT_EQ(point_within_arc_span(65, 65, &small), 0);
  V_Record circle = Circular(V_COMPOSED_CIRCLE, false, 100, 100, 50);
  // A full circle has no ends to bound it, so even (0, 0) passes: the span is tested here, not the
  // distance to the circle.
  EXPECT_EQ(point_within_record(0, 0, &circle), 1);
  EXPECT_EQ(point_within_record(65, 65, &large), 1);
  V_Record curve{};
  curve.type = V_CURVE << V_TYPE_SHIFT;
  EXPECT_EQ(point_within_record(0, 0, &curve), 0);
  // Left of a line running toward larger x is the side of smaller y. The test is strict, so a
  // point on the line gives 0.
  EXPECT_EQ(point_left_of_line(0, 0, 0, 10, 10, 10), 1);
  EXPECT_EQ(point_left_of_line(0, 20, 0, 10, 10, 10), 0);
  EXPECT_EQ(point_left_of_line(5, 10, 0, 10, 10, 10), 0);
}

TEST_F(Geometry, EndsAndOverlaps) {
  V_Record js = Junction(0, 0), je = Junction(0, 0);
  V_Record line = Line(false, 15, 10, 32767, 0, {10, 10}, {20, 10});
  line.u.link.start_junction = &js;
  line.u.link.end_junction = &je;
  // The junction merely selects which end is meant. The distance runs to the line's own end point
  // (20, 10), giving 20 * 20 = 400; the junction's centre (0, 0) would give 100.
  EXPECT_EQ(dist_sq_to_junction_end(0, 10, &line, &je), 400.0);
  EXPECT_EQ(dist_sq_to_nearest_end(0, 10, &line), 100.0);
  EXPECT_EQ(nearest_end_junction(15, 10, &line), &je);  // a tie goes to the end
  P o{};
  nearest_end_point(11, 10, &line, &o.x, &o.y);
  EXPECT_EQ(o, (P{10, 10}));
  // Both candidates are equally far, and a tie is not nearer.
  EXPECT_EQ(point_is_nearer(0, 0, 1, 1, 1, -1), 0);

  // The lines run one pixel apart. Their x ranges decide: a ends at 10240, b starts at 5120 and
  // shares half of a, while c starts at 20480.
  V_Record a = Line(true, 0, 0, 32767, 0, {0, 0}, {10240, 0});
  V_Record b = Line(true, 0, 1024, 32767, 0, {5120, 1024}, {20480, 1024});
  V_Record c = Line(true, 0, 1024, 32767, 0, {20480, 1024}, {30720, 1024});
  EXPECT_EQ(records_overlap(&a, &b), 1);
  EXPECT_EQ(records_overlap(&a, &c), 0);
}

TEST_F(Geometry, MidlinesBetweenCarriers) {
  P o{};
  std::int16_t ux, uy, ex, ey;
  // Opposite directions must not cancel out: the first line's direction is returned. The base
  // points average to (5, 10.5), and the half is dropped.
  EXPECT_EQ(midline_of_lines(0, 0, 32767, 0, 10, 21, -32767, 0, &o.x, &o.y, &ux, &uy), 1);  // parallel
  EXPECT_EQ(o, (P{5, 10}));
  EXPECT_EQ(ux, 32767);
  EXPECT_EQ(midline_of_lines(10, 0, 32767, 0, 10, 10, 23169, 23169, &o.x, &o.y, &ux, &uy), 1);
  EXPECT_EQ(o, (P{0, 0}));
  unit_direction(-8, -3, &ex, &ey);  // from the feet's midpoint (8, 3) to the crossing
  EXPECT_EQ(ux, ex);
  EXPECT_EQ(uy, ey);

  EXPECT_EQ(midline_of_line_and_circle(0, 0, 32767, 0, 50, 100, 30, &o.x, &o.y, &ux, &uy), 1);
  // The foot of the centre is (50, 0) and the circle's near edge is (50, 70), so halfway is y =
  // 35.
  EXPECT_EQ(o, (P{50, 35}));
  // A midpoint left of the range is pulled along the line onto x = 0.
  EXPECT_EQ(midline_of_line_and_circle(0, 0, 23169, 23169, -100, 20, 10, &o.x, &o.y, &ux, &uy), 1);
  // The foot of the centre is (-40, -40) and the facing circle point about (-92.9, 12.9), so the
  // midpoint is about (-66.5, -13.5). Moving 66.5 along the diagonal brings it to (0, 53).
  EXPECT_EQ(o, (P{0, 53}));
  EXPECT_EQ(midline_of_line_and_circle(0, 50, 32767, 0, 40, 50, 10, &o.x, &o.y, &ux, &uy), 0);  // through the centre

  EXPECT_EQ(midline_of_circles(100, 100, 10, 200, 100, 10, &o.x, &o.y, &ux, &uy), 1);
  EXPECT_EQ(o, (P{150, 100}));
  EXPECT_EQ(ux, 0);
  EXPECT_EQ(uy, -32767);
  EXPECT_EQ(midline_of_circles(100, 100, 50, 160, 100, 50, &o.x, &o.y, &ux, &uy), 1);
  // Overlapping circles work alike: the facing edges are at x = 150 and x = 110, and 130 is their
  // middle.
  EXPECT_EQ(o, (P{130, 100}));
  EXPECT_EQ(midline_of_circles(100, 100, 50, 105, 100, 10, &o.x, &o.y, &ux, &uy), 0);  // nested

  V_Record l = Line(false, 0, 0, 32767, 0, {}, {});
  V_Record c = Circular(V_CIRCLE, false, 50, 100, 30);
  // The circle comes first here, yet the result equals the line and circle case above, so the
  // order of the records is free. The line's ends are left at zero because midlines use carriers.
  EXPECT_EQ(midline_of_records(&c, &l, &o.x, &o.y, &ux, &uy), 1);
  EXPECT_EQ(o, (P{50, 35}));
}

TEST_F(Geometry, CircleThroughThreeIntegerPoints) {
  P c{-1, -1};
  vr_int r = -1;
  EXPECT_EQ(circle_through_3_points_int(0, 0, 10, 0, 0, 10, &c.x, &c.y, &r), 1);
  EXPECT_EQ(c, (P{5, 5}));
  EXPECT_EQ(r, 7);
  EXPECT_EQ(circle_through_3_points_int(0, 0, 5, 5, 10, 10, &c.x, &c.y, &r), 0);
  // Collinear points leave the centre of the previous call in place.
  EXPECT_EQ(c, (P{5, 5}));
  // Extended-integer coordinates: the products outgrow 32 bits and stay exact.
  EXPECT_EQ(circle_through_3_points_int(0, 0, 1024000, 0, 0, 1024000, &c.x, &c.y, &r), 1);
  EXPECT_EQ(c, (P{512000, 512000}));
  EXPECT_EQ(r, 724077);
}

TEST_F(Geometry, AnglesAndSweeps) {
  EXPECT_EQ(angle_of_vector(5, 5, 5, 9), 1.5707964f);
  // A zero-length vector gets pi / 2 instead of an error.
  EXPECT_EQ(angle_of_vector(5, 5, 5, 5), 1.5707964f);
  EXPECT_EQ(angle_of_vector(5, 5, 5, 1), 4.712389f);
  // The expected value is rounded to float before and after 2 pi is added; rounding just once
  // could change the last bit that EXPECT_EQ compares.
  EXPECT_EQ(angle_of_vector(0, 0, -1, -1), static_cast<float>(static_cast<float>(std::atan2(-1.0, -1.0)) + 2 * M_PI));
  EXPECT_EQ(angle_scaled(0, 0, 10, 0), 0);
  // A full turn spans the positive 32-bit range, so a quarter would be 536870912; the float
  // nearest pi / 2 is slightly larger and adds 14.
  EXPECT_EQ(angle_scaled(0, 0, 0, 10), 536870926);  // from the single-precision pi/2
  EXPECT_NEAR(angle_scaled(0, 0, -10, 0), 1073741823, 64);
  // Rounded to float, this angle lands just above 2 pi. The result is held at the largest 32-bit
  // value instead of wrapping to a negative one.
  EXPECT_EQ(angle_scaled(0, 0, VR_COORD_MAX, -1), 2147483647);  // a hair below a full turn
  EXPECT_EQ(sweep_angle(0, 0, 10, 0, 20, 0), 6.2831855f);       // one ray: a full turn
  EXPECT_EQ(sweep_angle(0, 0, 0, 0, 20, 0), 0.0f);
  // The sweep runs toward falling angles, from pi / 2 down to 0. Exchanging the two points gives
  // the rest of the turn, 3 pi / 2.
  EXPECT_FLOAT_EQ(sweep_angle(0, 0, 0, 10, 10, 0), static_cast<float>(M_PI / 2));
  EXPECT_FLOAT_EQ(sweep_angle(0, 0, 10, 0, 0, 10), static_cast<float>(3 * M_PI / 2));
}

TEST_F(Geometry, DistancesToRecordsAndCounts) {
  V_Record line = Line(true, 0, 1024, 32767, 0, {}, {});
  EXPECT_EQ(dist_sq_to_record(500, 3072, &line), 2048.0 * 2048.0);
  V_Record arc = Circular(V_ARC, false, 0, 0, 10);
  EXPECT_EQ(dist_sq_to_record(20, 0, &arc), 100.0);
  V_Regres regres{};
  regres.count = 12;
  arc.u.link.regres = &regres;
  EXPECT_EQ(record_count_sq(&arc), 144.0);
  // The x limits are given as 10 then 0, so the box must not depend on their order.
  EXPECT_EQ(point_in_span_box(5, 5, 10, 0, 0, 10), 1);
  EXPECT_EQ(point_in_span_box(5, 11, 10, 0, 0, 10), 0);
}

}  // namespace

namespace {

TEST_F(Geometry, LoopAtTheJunctionDecidesByBothEnds) {
  Set_intersect_tolerance(1);
  P o{};
  V_Record circle = Circular(V_CIRCLE, false, 100, 100, 50);  // meets the arcs at (130, 60), (130, 140)
  V_Record top = Junction(130, 50), bottom = Junction(130, 150);
  // Both ends prefer the lower point: it is taken although the junction lies near the upper.
  V_Record agree = Circular(V_ARC, false, 160, 100, 50, {125, 135}, {135, 145});
  agree.u.link.start_junction = agree.u.link.end_junction = &top;
  EXPECT_EQ(intersect_records(&top, &agree, &circle, &o.x, &o.y), 1);
  EXPECT_EQ(o, (P{130, 140}));
  // The ends disagree: the junction's centre decides.
  V_Record split = Circular(V_ARC, false, 160, 100, 50, {125, 135}, {125, 65});
  // The start point (125, 135) prefers (130, 140) and the end point (125, 65) prefers (130, 60),
  // so moving the junction alone flips the answer.
  for (V_Record* j : {&top, &bottom}) {
    split.u.link.start_junction = split.u.link.end_junction = j;
    EXPECT_EQ(intersect_records(j, &split, &circle, &o.x, &o.y), 1);
    EXPECT_EQ(o, j == &top ? (P{130, 60}) : (P{130, 140}));
  }
}

TEST_F(Geometry, FullRangeCoordinatesDoNotOverflow) {
  // Orientation of a point far from a line across the whole 32-bit range.
  EXPECT_EQ(point_left_of_line(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN),
            point_left_of_line(-1, 1, 1, -1, -1, -1));
  // Differences of coordinates more than 2^31 apart.
  EXPECT_NEAR(dist_sq_to_line_2pt(0, 5, INT32_MIN + 1, 0, INT32_MAX, 0), 25, 1);
  // A circle through extended coordinates 1.7 million units apart.
  vr_int cx, cy, r;
  ASSERT_EQ(circle_through_3_points_int(0, 0, 1700000, 0, 0, 1700000, &cx, &cy, &r), 1);
  EXPECT_NEAR(cx, 850000, 1);
  EXPECT_NEAR(cy, 850000, 1);
  EXPECT_NEAR(r, 1202082, 2);
  // The points lie nearly on a circle of radius 30000000 about (30000000, 0). Squared lengths
  // times coordinates reach about 1e23 here, more than 64-bit integers hold, so the centre is
  // checked to within 2 units.
  ASSERT_EQ(circle_through_3_points_int(0, 0, 60000000, 1, 30000000, 30000000, &cx, &cy, &r), 1);
  EXPECT_NEAR(cx, 30000000, 2);
  EXPECT_NEAR(cy, 0, 2);
}

}  // namespace
