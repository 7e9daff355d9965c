// Desegmentation of arcs: runs of arc pieces on one circle become composed arcs and circles,
// and triples of short lines on a circle are grown into composed arcs.
#include "desegment/arc_desegmentation.h"

#include <algorithm>
#include <cmath>

#include "desegment/record_combining.h"
#include "desegment/vector_desegmentation.h"
#include "tests/desegment/desegment_test_support.h"
#include "tests/junctions/junction_test_support.h"
#include "desegment/locational_tree.h"

namespace vrtest {
namespace {

constexpr Px kCentre{1000, 1000};

Px OnCircle(Px c, int r, double degrees) {
  const double a = degrees * M_PI / 180;
  return {static_cast<int>(std::lround(c.x + r * std::cos(a))), static_cast<int>(std::lround(c.y + r * std::sin(a)))};
}

class DesarcTest : public DesegPassTest {
 protected:
  // An arc piece from angle a1 down to a0 (the records' running sense), from junction s to e.
  V_Record* Piece(V_Record* s, V_Record* e, int r, double a0, double a1, int width = 10, std::int16_t type = V_ARC) {
    V_Record* arc = db().Arc(e, s, kCentre, r, a0, a1, width, type);
    Reverse_pixel_link(arc);
    return arc;
  }

  // n pieces of the circle of radius r from angle `to` down to `from`, joined at nodes (a
  // closed chain ends where it starts), or with gaps of gap_degrees between them, each
  // piece between its own blobs.
  std::vector<V_Record*> Chain(int n, int r, double from, double to, bool closed = false, std::int16_t type = V_ARC,
                               double gap_degrees = 0) {
    std::vector<V_Record*> out;
    const double step = (to - from) / n;
    auto junction = [&](double a, bool blob) {
      const Px p = OnCircle(kCentre, r, a);
      return blob ? db().Blob(p.x, p.y) : db().Node(p.x, p.y);
    };
    V_Record* first = junction(to, true);
    V_Record* j = first;
    for (int i = 0; i < n; ++i) {
      double hi = to - i * step, lo = hi - step;
      if (gap_degrees > 0) {
        hi -= i == 0 ? 0 : gap_degrees / 2;
        lo += i + 1 == n ? 0 : gap_degrees / 2;
        if (i > 0) j = junction(hi, true);
      }
      V_Record* next = i + 1 == n ? (closed ? first : junction(lo, true)) : junction(lo, gap_degrees > 0);
      out.push_back(Piece(j, next, r, lo, hi, 10, type));
      j = next;
    }
    return out;
  }

  // The junction of the pieces at point p, or null.
  static V_Record* JunctionAt(const std::vector<V_Record*>& pieces, Px p) {
    for (V_Record* piece : pieces) {
      if (StartOf(piece) == VrPoint{p.x, p.y}) return piece->u.link.start_junction;
      if (EndOf(piece) == VrPoint{p.x, p.y}) return piece->u.link.end_junction;
    }
    return nullptr;
  }

  // After the topological pass, the pieces (radius r) make one composed arc on their own
  // circle and the piece beyond them is left out.
  static void ExpectArcComposedWithout(const std::vector<V_Record*>& pieces, V_Record* beyond, int r,
                                       const char* what) {
    Deseg_type_pass(V_ARC, 14, 0, 10, 3);
    const auto composed = RecordsOfType(V_COMPOSED_ARC);
    ASSERT_EQ(composed.size(), 1u) << what;
    for (V_Record* p : pieces) EXPECT_THAT(OwnersOf(p), ::testing::ElementsAre(composed[0])) << what;
    EXPECT_THAT(OwnersOf(beyond), ::testing::IsEmpty()) << what;
    ExpectCircle(composed[0], r, what);
    ExpectClean(what);
  }

  static void ExpectCircle(const V_Record* c, int r, const char* what, int tolerance = 1) {
    const V_Circular& k = c->u.link.geom.circle;
    EXPECT_LE(std::abs(k.cx - kCentre.x), tolerance) << what;
    EXPECT_LE(std::abs(k.cy - kCentre.y), tolerance) << what;
    EXPECT_LE(std::abs(k.r - r), tolerance) << what;
  }

  static void ExpectClean(const char* what) {
    EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty()) << what;
    EXPECT_THAT(CheckFindings(), ::testing::IsEmpty()) << what;
  }
};

TEST_F(DesarcTest, PiecesOfACircleBecomeOneComposedArc) {
  const auto pieces = Chain(8, 300, 0, 180);
  Deseg_type_pass(V_ARC, 14, 0, 10, 3);
  const auto composed = RecordsOfType(V_COMPOSED_ARC);
  ASSERT_EQ(composed.size(), 1u);
  V_Record* c = composed[0];
  ExpectCircle(c, 300, "eight pieces");
  // The composed arc runs like its pieces, from 180 down to 0 degrees.
  EXPECT_EQ(StartOf(c), (VrPoint{700, 1000}));
  EXPECT_EQ(EndOf(c), (VrPoint{1300, 1000}));
  EXPECT_EQ(c->u.link.start_junction, pieces[0]->u.link.start_junction);
  EXPECT_EQ(c->u.link.end_junction, pieces[7]->u.link.end_junction);
  std::int32_t points = 0;
  for (V_Record* p : pieces) {
    EXPECT_THAT(OwnersOf(p), ::testing::ElementsAre(c));
    EXPECT_EQ(p->type & 0x3F, VR_DESEG_ARC_RUN);
    points += p->u.link.regres->count;
  }
  EXPECT_EQ(c->u.link.regres->count, points);
  EXPECT_EQ(c->u.link.pntlength, points);
  ExpectClean("eight pieces");

  // A second pass seeds nothing new: every piece is consumed.
  Deseg_type_pass(V_ARC, 14, 0, 10, 3);
  EXPECT_EQ(RecordsOfType(V_COMPOSED_ARC).size(), 1u);
}

TEST_F(DesarcTest, ClosedAndLineLikeRuns) {
  struct Case {
    const char* what;
    int n, r;
    double from, to;
    bool closed;
    std::int16_t type;
    int made;
  };
  for (const Case& t : {
           Case{"closed chain", 6, 200, 0, 360, true, V_ARC, V_COMPOSED_CIRCLE},
           Case{"flat line-like pieces", 3, 1500, 87, 93, false, V_LINE_ARC, V_COMPOSED_LINE_ARC},
           Case{"bent line-like pieces", 4, 300, 0, 90, false, V_LINE_ARC, V_COMPOSED_ARC},
       }) {
    db_.emplace();
    const auto pieces = Chain(t.n, t.r, t.from, t.to, t.closed, t.type);
    Deseg_type_pass(t.type, 14, 0, 10, 3);
    const auto made = RecordsOfType(t.made);
    ASSERT_EQ(made.size(), 1u) << t.what;
    for (V_Record* p : pieces) EXPECT_THAT(OwnersOf(p), ::testing::ElementsAre(made[0])) << t.what;
    if (t.made != V_COMPOSED_LINE_ARC) ExpectCircle(made[0], t.r, t.what);
    ExpectClean(t.what);
  }
}

TEST_F(DesarcTest, RunsThatAreNotComposed) {
  struct Case {
    const char* what;
    int n, r;
    double from, to;
    std::int16_t ratio, seed;
  };
  for (const Case& t : {
           Case{"one piece", 1, 300, 0, 90, 10, 3},
           Case{"ratio above the points", 3, 100, 0, 90, 200, 3},
           Case{"seed too short for its width", 3, 100, 0, 30, 10, 40},
           Case{"radius below 10", 3, 9, 0, 270, 1, 1},
       }) {
    db_.emplace();
    Chain(t.n, t.r, t.from, t.to);
    Deseg_type_pass(V_ARC, 14, 0, t.ratio, t.seed);
    EXPECT_THAT(RecordsOfType(V_COMPOSED_ARC), ::testing::IsEmpty()) << t.what;
    ExpectClean(t.what);
  }
}

TEST_F(DesarcTest, ArcsOfAnotherCircleDoNotJoin) {
  // Two pieces on radius 300, then two on radius 200 about the same centre, meeting at a
  // node: the runs stop where the circle changes.
  V_Record* a = db().Blob(1300, 1000);
  V_Record* b = db().Node(OnCircle(kCentre, 300, 45).x, OnCircle(kCentre, 300, 45).y);
  V_Record* c = db().Node(OnCircle(kCentre, 300, 90).x, OnCircle(kCentre, 300, 90).y);
  V_Record* d = db().Node(OnCircle(kCentre, 200, 135).x, OnCircle(kCentre, 200, 135).y);
  V_Record* e = db().Blob(800, 1000);
  Piece(b, a, 300, 0, 45);
  Piece(c, b, 300, 45, 90);
  V_Record* inner1 = Piece(d, c, 200, 90, 135);
  V_Record* inner2 = Piece(e, d, 200, 135, 180);
  (void)inner1;
  (void)inner2;
  Deseg_type_pass(V_ARC, 14, 0, 10, 3);
  for (V_Record* composed : RecordsOfType(V_COMPOSED_ARC)) {
    const int r = composed->u.link.geom.circle.r;
    EXPECT_TRUE(std::abs(r - 300) <= 2 || std::abs(r - 200) <= 2) << r;
  }
  ExpectClean("two circles");
}

TEST_F(DesarcTest, ASideTangentToTheArcIsJudgedByItsCourseNotByItsEndPixel) {
  // Eight pieces of radius 900 from 400 down to 270 degrees, then at the top a straight side
  // 95 pixels long tangent to the circle, turning a corner down: its course leaves the
  // circle by 5 pixels at the corner, but its end pixel lies 4 pixels inside the corner, back
  // within a pixel of the circle. The side stays a line of its own.
  const auto pieces = Chain(8, 900, 270, 400, false, V_ARC);
  const Px top = OnCircle(kCentre, 900, 270);
  V_Record* joint = JunctionAt(pieces, top);
  ASSERT_NE(joint, nullptr);
  V_Record* corner = db().Blob(top.x - 95, top.y + 4, 28);
  V_Record* side = db().Line(joint, corner, top, Px{top.x - 95, top.y}, 28);
  V_Set_end_point(side, top.x - 95, top.y + 4);
  db().Line(corner, db().Blob(top.x - 95, top.y + 400, 28), Px{top.x - 95, top.y + 4}, Px{top.x - 95, top.y + 400}, 28);
  ExpectArcComposedWithout(pieces, side, 900, "tangent side");
}

TEST_F(DesarcTest, AnArcOfAnotherCircleMeetingTheRunAlongItsTangentStaysApart) {
  // Four pieces of radius 600 from 330 down to 270 degrees, then at 330 degrees an arc of
  // radius 520 running on along the same tangent for 30 degrees: together they fit a circle
  // within the residual a long run may reach (a pixel), but three times worse than either
  // alone.
  const auto pieces = Chain(4, 600, 270, 330, false, V_ARC, 0);
  V_Record* joint = JunctionAt(pieces, OnCircle(kCentre, 600, 330));
  ASSERT_NE(joint, nullptr);
  const Px other_centre = OnCircle(kCentre, 80, 330);
  const Px far = OnCircle(other_centre, 520, 360);
  V_Record* other = db().Arc(joint, db().Blob(far.x, far.y), other_centre, 520, 330, 360, 28);
  for (V_Record* p : pieces) p->u.link.width = 28;
  ExpectArcComposedWithout(pieces, other, 600, "tangent arc of another circle");
}

TEST_F(DesarcTest, AStraightSideLeavingTheCircleByMoreThanItsStrokeStaysApart) {
  // Two pieces of radius 450 from 300 down to 272 degrees, 3 pixels wide, then a straight side
  // 65 pixels long running on along their tangent: its end lies 4.7 pixels off their circle,
  // and a circle through both would bend the arc towards it by 34 pixels of radius.
  const auto pieces = Chain(2, 450, 272, 300, false, V_ARC);
  for (V_Record* p : pieces) p->u.link.width = 15;
  const Px end = OnCircle(kCentre, 450, 300);
  V_Record* joint = JunctionAt(pieces, end);
  ASSERT_NE(joint, nullptr);
  const double a = 300 * M_PI / 180;
  const Px far{static_cast<int>(std::lround(end.x - 65 * std::sin(a))),
               static_cast<int>(std::lround(end.y + 65 * std::cos(a)))};
  V_Record* side = db().Line(joint, db().Blob(far.x, far.y, 15), end, far, 15);
  ExpectArcComposedWithout(pieces, side, 450, "tangent side");
}

TEST_F(DesarcTest, SpatialPassJumpsGapsAndCombinesWhatMeets) {
  // Eight pieces of radius 300 with gaps of 2 degrees (about 10 pixels) between them: the
  // window of gap 40 reaches 20 pixels beyond a run's end.
  const auto pieces = Chain(8, 300, 0, 180, false, V_ARC, 2);
  Set_locational_tree(Build_locational_tree(0, 0, 2000, 2000));
  Deseg_type_pass(V_ARC, 14, 40, 20, 5);
  const auto composed = RecordsOfType(V_COMPOSED_ARC);
  ASSERT_EQ(composed.size(), 1u);
  ExpectCircle(composed[0], 300, "gaps");
  for (V_Record* p : pieces) EXPECT_THAT(OwnersOf(p), ::testing::ElementsAre(composed[0]));
  ExpectClean("gaps");
}

TEST_F(DesarcTest, SpatialPassCombinesMembersSharingJunctions) {
  const auto pieces = Chain(4, 300, 0, 90);
  Set_locational_tree(Build_locational_tree(0, 0, 2000, 2000));
  Deseg_type_pass(V_ARC, 14, 20, 20, 5);
  // Every piece meets the next: the first absorbs them all and no composed record is needed.
  EXPECT_THAT(RecordsOfType(V_COMPOSED_ARC), ::testing::IsEmpty());
  const auto arcs = RecordsOfType(V_ARC);
  ASSERT_EQ(arcs.size(), 1u);
  ExpectCircle(arcs[0], 300, "combined");
  EXPECT_EQ(arcs[0]->u.link.start_junction, pieces[0]->u.link.start_junction);
  ExpectClean("combined");
}

TEST_F(DesarcTest, CurvedWindowFollowsTheCircleBeyondTheEnd) {
  // A run ending at angle 0 (running with decreasing angle): beyond it lie negative angles.
  const V_Circular circle{1000, 1000, 300};
  const VrPoint end{1300, 1000};
  struct Case {
    int side;
    std::int16_t length;
    int vertices;
  };
  for (const Case& t : {Case{0, 100, 4}, Case{1, 100, 4}, Case{0, 300, 8}, Case{1, 450, 12}}) {
    VrPoint polygon[27];
    ASSERT_EQ(Curved_end_window(circle, end, t.side, t.length, polygon), t.vertices) << t.length;
    auto inside = [&](double degrees, int r = 300) {
      const Px p = OnCircle(kCentre, r, degrees);
      return Locational_point_in_polygon(p.x, p.y, polygon, t.vertices);
    };
    const double ahead = t.side == 0 ? -1 : 1;  // the direction of the window in degrees
    // The window begins 10 pixels behind the point and reaches length - 20 pixels beyond.
    const double reach = (t.length - 25) / 300.0 * 180 / M_PI;
    EXPECT_TRUE(inside(ahead * 1)) << t.length;
    EXPECT_TRUE(inside(ahead * reach)) << t.length;
    EXPECT_TRUE(inside(ahead * reach, 320)) << t.length;
    EXPECT_FALSE(inside(ahead * (reach + 3))) << t.length;
    EXPECT_FALSE(inside(-ahead * 5)) << t.length;
    EXPECT_FALSE(inside(ahead * 1, 340)) << t.length;
  }
  VrPoint polygon[27];
  EXPECT_EQ(Curved_end_window(V_Circular{1000, 1000, 0}, end, 0, 100, polygon), 0);
}

// Short lines between consecutive pairs of points, each between its own blobs.
class ShortLineArcTest : public DesarcTest {
 protected:
  std::vector<V_Record*> Lines(const std::vector<Px>& ends, int width = 10) {
    std::vector<V_Record*> out;
    for (std::size_t i = 0; i + 1 < ends.size(); i += 2) {
      const Px a = ends[i], b = ends[i + 1];
      out.push_back(db().Line(db().Blob(a.x, a.y), db().Blob(b.x, b.y), a, b, width));
    }
    Set_locational_tree(Build_locational_tree(0, 0, 2000, 2000));
    return out;
  }
  // Chords of the circle of radius r between consecutive pairs of angles.
  std::vector<V_Record*> Chords(int r, const std::vector<double>& angles) {
    std::vector<Px> ends;
    for (double a : angles) ends.push_back(OnCircle(kCentre, r, a));
    return Lines(ends);
  }
  static int Ratio(const V_Record* l) { return l->u.link.pntlength / (l->u.link.width / 5); }
};

TEST_F(ShortLineArcTest, TriplesOnACircleBecomeComposedArcs) {
  // Chords of 30 pixels (about 8.6 degrees on radius 200) with 2-pixel gaps between them.
  const auto lines = Chords(200, {0, 9, 9.6, 18.6, 19.2, 28.2});
  for (V_Record* l : lines) ASSERT_NEAR(Ratio(l), 15, 1);
  Spatial_deseg_arcs(20);
  const auto composed = RecordsOfType(V_COMPOSED_ARC);
  ASSERT_EQ(composed.size(), 1u);
  // The circle through the chords' outer ends and the middle chord's centre point.
  ExpectCircle(composed[0], 200, "triple", 4);
  for (V_Record* l : lines) EXPECT_THAT(OwnersOf(l), ::testing::ElementsAre(composed[0]));
  ExpectClean("triple");
}

TEST_F(ShortLineArcTest, ATripleMeetingAtItsJunctionsCombinesIntoOneArc) {
  // Three chords of 9 degrees end to end on radius 200, each sharing a blob with the next,
  // listed either way round the circle (the triple's neighbours are exchanged for one order
  // and not for the other): the members meet where the run goes from one to the next, so the
  // first absorbs the others and one arc is left, from the first blob to the last.
  for (const bool reversed : {false, true}) {
    const char* what = reversed ? "reversed" : "forward";
    db_.emplace();
    Release_locational_state();
    std::vector<double> angles{0, 9, 18, 27};
    if (reversed) std::reverse(angles.begin(), angles.end());
    std::vector<V_Record*> blobs;
    for (double a : angles) {
      const Px p = OnCircle(kCentre, 200, a);
      blobs.push_back(db().Blob(p.x, p.y));
    }
    for (int i = 0; i < 3; ++i) {
      db().Line(blobs[i], blobs[i + 1], OnCircle(kCentre, 200, angles[i]), OnCircle(kCentre, 200, angles[i + 1]));
    }
    Set_locational_tree(Build_locational_tree(0, 0, 2000, 2000));
    Spatial_deseg_arcs(20);
    EXPECT_THAT(RecordsOfType(V_COMPOSED_ARC), ::testing::IsEmpty()) << what;
    EXPECT_THAT(RecordsOfType(V_LINE), ::testing::IsEmpty()) << what;
    const auto arcs = RecordsOfType(V_ARC);
    ASSERT_EQ(arcs.size(), 1u) << what;
    const V_LinkPixel& l = arcs[0]->u.link;
    EXPECT_THAT((std::vector<V_Record*>{l.start_junction, l.end_junction}),
                ::testing::UnorderedElementsAre(blobs.front(), blobs.back()))
        << what;
    ExpectClean(what);
  }
}

TEST_F(ShortLineArcTest, MiddleLinesUpToTwentyFiveTimesAFifthOfTheirWidth) {
  // On radius 600 chords of 30 and of 50 pixels stay within a pixel of the circle.
  for (const auto& [middle, ratio, arcs] : {std::tuple{4.75, 25, 1u}, std::tuple{4.95, 26, 0u}}) {
    db_.emplace();
    Release_locational_state();
    std::vector<Px> ends;
    for (double a : {0.0, 2.7, 2.9, 2.9 + middle, 3.1 + middle, 5.8 + middle})
      ends.push_back(OnCircle(kCentre, 600, a));
    const auto lines = Lines(ends);
    ASSERT_EQ(Ratio(lines[1]), ratio);
    Spatial_deseg_arcs(20);
    EXPECT_EQ(RecordsOfType(V_COMPOSED_ARC).size(), arcs) << ratio;
    ExpectClean("ratio");
  }
}

TEST_F(ShortLineArcTest, TriplesThatAreNotTried) {
  auto on = [](std::vector<double> angles) {
    std::vector<Px> ends;
    for (double a : angles) ends.push_back(OnCircle(kCentre, 200, a));
    return ends;
  };
  struct Case {
    const char* what;
    std::vector<Px> ends;
    std::int16_t gap;
    bool owned_neighbour;
  };
  for (const Case& t : {
           Case{"no gap", on({0, 9, 9.6, 18.6, 19.2, 28.2}), 0, false},
           Case{"collinear lines", {{100, 500}, {129, 500}, {131, 500}, {160, 500}, {162, 500}, {191, 500}}, 20, false},
           Case{"neighbour owned", on({0, 9, 9.6, 18.6, 19.2, 28.2}), 20, true},
       }) {
    db_.emplace();
    Release_locational_state();
    const auto lines = Lines(t.ends);
    if (t.owned_neighbour) db().Compose(V_COMPOSED_LINE, {lines[0]});
    Spatial_deseg_arcs(t.gap);
    EXPECT_THAT(RecordsOfType(V_COMPOSED_ARC), ::testing::IsEmpty()) << t.what;
    EXPECT_THAT(RecordsOfType(V_ARC), ::testing::IsEmpty()) << t.what;
    ExpectClean(t.what);
  }
}

TEST_F(ShortLineArcTest, RunningOutOfMemoryInTheArcPassesUnwindsAndFreesEverything) {
  const int failures = FailEachAllocation(
      [this] {
        Chain(4, 300, 0, 90);
        Chain(4, 300, 180, 270, false, V_ARC, 2);
        Lines({OnCircle(kCentre, 200, 0), OnCircle(kCentre, 200, 9), OnCircle(kCentre, 200, 9.6),
               OnCircle(kCentre, 200, 18.6), OnCircle(kCentre, 200, 19.2), OnCircle(kCentre, 200, 28.2)});
        Release_locational_state();  // the passes build their own tree
      },
      [] {
        Deseg_type_pass(V_ARC, 14, 0, 10, 3);
        Set_locational_tree(Build_locational_tree(0, 0, 2000, 2000));
        Deseg_type_pass(V_ARC, 14, 40, 20, 5);
        Spatial_deseg_arcs(20);
      });
  EXPECT_GT(failures, 5);
}

}  // namespace
}  // namespace vrtest
