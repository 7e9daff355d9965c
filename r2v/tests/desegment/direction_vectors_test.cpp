// Direction vectors, angle and point tests, and the reclassification of corner arcs.
#include "desegment/direction_vectors.h"

#include <cmath>

#include "tests/junctions/junction_test_support.h"

namespace vrtest {
namespace {

using DirectionTest = JunctionTest;

struct Vec {
  int x1, y1, x2, y2;
  bool operator==(const Vec&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Vec& v) {
  return os << "(" << v.x1 << "," << v.y1 << ")->(" << v.x2 << "," << v.y2 << ")";
}

Vec Direction(V_Record* r, int end_flag, bool shortest = false) {
  std::uint16_t v[4];
  (shortest ? Set_short_direction_vector : Set_direction_vector)(end_flag, r, &v[0], &v[1], &v[2], &v[3]);
  return {v[0], v[1], v[2], v[3]};
}

TEST_F(DirectionTest, VectorsPointIntoTheRecordFromEitherEnd) {
  V_Record* j = db().Blob(100, 0);
  V_Record* a = db().Line(db().Blob(0, 0), j, {0, 0}, {100, 0});
  V_Record* b = db().Line(j, db().Blob(200, 0), {100, 0}, {200, 0});
  EXPECT_EQ(Direction(a, 1), (Vec{0, 0, 100, 0}));
  EXPECT_EQ(Direction(a, 0), (Vec{100, 0, 0, 0}));
  EXPECT_EQ(Direction(a, 0, true), (Vec{100, 0, 0, 0}));
  EXPECT_NEAR(Direction_angle_diff(a, 0, b, 1), 1073741823, 64);  // single-precision angles
  EXPECT_EQ(Direction_angle_diff(a, 1, b, 1), 0);
  EXPECT_NEAR(Short_direction_angle_diff(a, 0, b, 1), 1073741823, 64);
  V_Record* c = db().Line(j, db().Blob(100, 100), {100, 0}, {100, 100});
  EXPECT_NEAR(Direction_angle_diff(a, 0, c, 1), 536870911, 64);

  // Curves: the second stored point, or the third when the second lies within sqrt(5)
  // widths (width 10: 2 pixels) of the end.
  V_Record* near =
      db().Curve(db().Blob(0, 50), db().Blob(40, 60), {{0, 50}, {3, 50}, {10, 55}, {20, 58}, {30, 59}, {40, 60}});
  V_Record* far = db().Curve(db().Blob(0, 80), db().Blob(40, 90), {{0, 80}, {10, 80}, {20, 83}, {30, 87}, {40, 90}});
  EXPECT_EQ(Direction(near, 1), (Vec{0, 50, 10, 55}));
  EXPECT_EQ(Direction(near, 1, true), (Vec{0, 50, 3, 50}));
  EXPECT_EQ(Direction(near, 0), (Vec{40, 60, 30, 59}));  // 101 / 4 > 5: the second
  EXPECT_EQ(Direction(far, 1), (Vec{0, 80, 10, 80}));

  // A polyline whose last member is reversed: that member's direction at its start.
  V_Record* p = db().Polyline({a, b}, {true, false});
  EXPECT_EQ(Direction(p, 1), (Vec{0, 0, 100, 0}));
  EXPECT_EQ(Direction(p, 0), (Vec{100, 0, 200, 0}));
}

TEST_F(DirectionTest, RecordsWithoutADirectionEndTheJob) {
  V_Record* arc = db().Arc(db().Blob(100, 0), db().Blob(0, 100), {0, 0}, 100, 0, 90);
  V_Record* piece = db().Arc(db().Blob(300, 0), db().Blob(200, 100), {200, 0}, 100, 0, 90, 10, V_LINE_ARC);
  EXPECT_NO_THROW(Direction(piece, 1));
  EXPECT_THAT(FatalError([&] { Direction(arc, 1); }), ::testing::HasSubstr("Set_direction_vector()"));
  EXPECT_EQ(VrJobFailureStatus(), VR_STATUS_FAILURE);
  EXPECT_THAT(FatalError([&] { Direction(piece, 1, true); }), ::testing::HasSubstr("Set_short_direction_vector()"));
  EXPECT_THAT(FatalError([&] { Direction(piece, 0, true); }), ::testing::HasSubstr("Internal Error 213"));
}

TEST_F(DirectionTest, CosinesAndPointTests) {
  struct Cos {
    int ax, ay, ex, ey, want;
  };
  for (const Cos& t : {Cos{10, 0, 0, 10, 0}, Cos{10, 0, 20, 0, 32767}, Cos{10, 0, -5, 0, -32767},
                       Cos{10, 0, 10, 10, 23169}, Cos{0, 0, 10, 10, 0}}) {
    EXPECT_EQ(Cos_angle_scaled(t.ax, t.ay, 0, 0, t.ex, t.ey), t.want) << t.ax << "," << t.ay << " " << t.ex;
  }
  // A inside the lens of C = (0, 0), E = (10, 0); on its rim; outside.
  EXPECT_EQ(Point_between_ends(5, 3, 0, 0, 10, 0), 1);
  EXPECT_EQ(Point_between_ends(5, 8, 0, 0, 10, 0), 1);  // 25 + 64 = 89 <= 100
  EXPECT_EQ(Point_between_ends(5, 9, 0, 0, 10, 0), 0);
  EXPECT_EQ(Point_between_ends(-1, 0, 0, 0, 10, 0), 0);
  // C between A = (0, 0) and F = (10, 0), at an end, beyond.
  EXPECT_EQ(Point_not_beyond(0, 0, 5, 1, 10, 0), 0);
  EXPECT_EQ(Point_not_beyond(0, 0, 10, 0, 10, 0), 1);
  EXPECT_EQ(Point_not_beyond(0, 0, 12, 0, 10, 0), 1);
}

TEST_F(DirectionTest, CornerPiecesBetweenLinesAtRightAnglesBecomeArcs) {
  // A quarter piece from (700, 600) to (600, 700) about (600, 600); lines leave its start
  // at `hs` degrees and its end at `he` degrees (none when negative).
  struct Case {
    double hs, he;
    bool owned;
    bool arc;
  };
  for (const Case& t :
       {Case{0, 90, false, true}, Case{90, 0, false, false}, Case{0, 0, false, false}, Case{0, 180, false, false},
        Case{0, -1, false, false}, Case{0, 90, true, false}, Case{0, 79.5, false, false}, Case{0, 81, false, true},
        Case{0, 99, false, true}, Case{0, 100.5, false, false}}) {
    db_.emplace();
    V_Record* js = db().Blob(700, 600);
    V_Record* je = db().Blob(600, 700);
    V_Record* piece = db().Arc(js, je, {600, 600}, 100, 0, 90, 10, V_LINE_ARC);
    auto leave = [&](V_Record* j, Px at, double degrees) {
      if (degrees < 0) return;
      const Px to{at.x + static_cast<int>(std::lround(300 * std::cos(degrees * M_PI / 180))),
                  at.y + static_cast<int>(std::lround(300 * std::sin(degrees * M_PI / 180)))};
      db().Line(j, db().Blob(to.x, to.y), at, to);
    };
    leave(js, {700, 600}, t.hs);
    leave(je, {600, 700}, t.he);
    // A second line at the start, turning farther from the centre's direction, is not the one.
    leave(js, {700, 600}, 135);
    if (t.owned) DbBuilder::AddOwner(piece, db().Compose(V_COMPOSED_LINE_ARC, {piece}));
    Reclassify_arcs();
    EXPECT_EQ(V_Type(piece), t.arc ? V_ARC : V_LINE_ARC) << t.hs << " " << t.he << " " << t.owned;
    for (V_Record* line : RecordsOfType(V_LINE)) EXPECT_EQ(line->type & 0x01, 0);
  }
}

}  // namespace
}  // namespace vrtest
