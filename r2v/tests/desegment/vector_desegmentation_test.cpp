// Desegmentation of vectors: runs of collinear line records become composed lines.
#include "desegment/vector_desegmentation.h"

#include <cmath>

#include "desegment/record_combining.h"
#include "tests/desegment/desegment_test_support.h"
#include "tests/junctions/junction_test_support.h"
#include "desegment/locational_tree.h"

namespace vrtest {
namespace {

class DesegTest : public DesegPassTest {
 protected:
  // Collinear pieces of `len` pixels along y = 100 starting at x0, joined at nodes, with
  // blobs at the two ends.
  std::vector<V_Record*> Pieces(int n, int len = 20, int x0 = 0, int width = 10) {
    std::vector<V_Record*> out;
    V_Record* j = db().Blob(x0, 100);
    for (int i = 0; i < n; ++i) {
      const int a = x0 + i * len;
      V_Record* next = i + 1 == n ? db().Blob(a + len - 1, 100) : db().Node(a + len - 1, 100);
      out.push_back(db().Line(j, next, {a, 100}, {a + len - 1, 100}, width));
      j = next;
    }
    return out;
  }
  static std::vector<V_Record*> Owned(V_Record* owner) {
    std::vector<V_Record*> out;
    for (V_Record* r : RecordsOfType(V_LINE)) {
      if (V_Is_owner(r, owner)) out.push_back(r);
    }
    return out;
  }
  static void Topological(std::int16_t ratio = 10, std::int16_t seed = 3, std::int16_t simple = 0) {
    Deseg_vectors_pass(V_LINE, 6, 0, ratio, seed, simple);
  }
};

TEST_F(DesegTest, ThreePiecesMakeOneComposedLine) {
  const auto pieces = Pieces(3);
  Topological();
  const auto composed = RecordsOfType(V_COMPOSED_LINE);
  ASSERT_EQ(composed.size(), 1u);
  V_Record* c = composed[0];
  EXPECT_EQ(c->u.link.pntlength, 60);
  EXPECT_EQ(c->u.link.width, 10);
  EXPECT_EQ(c->u.link.regres->count, 60);
  std::set<int> xs{StartOf(c).x, EndOf(c).x};
  EXPECT_EQ(xs, (std::set<int>{0, 59}));
  EXPECT_EQ(StartOf(c).y, 100);
  EXPECT_THAT(Owned(c), ::testing::UnorderedElementsAreArray(pieces));
  for (V_Record* p : pieces) {
    EXPECT_EQ(p->type & 0x3F, VR_DESEG_LINE_RUN) << p;
    EXPECT_TRUE(V_Is_owned(p));
  }
  EXPECT_EQ(c->u.link.start_junction,
            StartOf(c).x == 0 ? pieces[0]->u.link.start_junction : pieces[2]->u.link.end_junction);
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
  EXPECT_THAT(CheckFindings(), ::testing::IsEmpty());
}

TEST_F(DesegTest, RunsThatAreTooShortClosedOrTooThinAreDropped) {
  struct Case {
    const char* what;
    int pieces;
    bool close;
    std::int16_t ratio;
  };
  for (const Case& t :
       {Case{"closed", 3, true, 10}, Case{"ratio above the points", 3, false, 31}}) {
    db_.emplace();
    const auto pieces = Pieces(t.pieces);
    if (t.close) {
      V_Record* first = pieces.front()->u.link.start_junction;
      V_Record* last = pieces.back()->u.link.end_junction;
      V_Remove_topo_references(last, pieces.back());
      pieces.back()->u.link.end_junction = first;
      DbBuilder::Attach(first, pieces.back());
    }
    Topological(t.ratio);
    EXPECT_TRUE(RecordsOfType(V_COMPOSED_LINE).empty()) << t.what;
    for (V_Record* p : pieces) EXPECT_FALSE(V_Is_owned(p)) << t.what;
  }
  db_.emplace();
  Pieces(3);
  Topological(30);  // 60 x 5 / 10 = 30 reaches the ratio
  EXPECT_EQ(RecordsOfType(V_COMPOSED_LINE).size(), 1u);
}

// Two pieces of one straight line (a line cut by a crossing) make one composed line; two
// lines meeting at a kink of two pixels over a 2-pixel stroke stay apart.
TEST_F(DesegTest, TwoPiecesJoinOnlyWhenTheirEndsStayOnTheLine) {
  const auto pieces = Pieces(2);
  Topological();
  const auto composed = RecordsOfType(V_COMPOSED_LINE);
  ASSERT_EQ(composed.size(), 1u);
  EXPECT_THAT(Owned(composed[0]), ::testing::UnorderedElementsAreArray(pieces));
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());

  db_.emplace();
  V_Record* a = db().Blob(0, 100);
  V_Record* n = db().Node(39, 100);
  db().Line(a, n, {0, 100}, {39, 100});
  db().Line(n, db().Blob(78, 104), {39, 100}, {78, 104});
  Topological();
  EXPECT_TRUE(RecordsOfType(V_COMPOSED_LINE).empty());
}

TEST_F(DesegTest, APieceTurningBackIsNotTaken) {
  auto pieces = Pieces(3);
  V_Record* end = pieces.back()->u.link.end_junction;
  V_Record* back = db().Line(end, db().Blob(45, 101), {59, 100}, {45, 101});
  Topological();
  const auto composed = RecordsOfType(V_COMPOSED_LINE);
  ASSERT_EQ(composed.size(), 1u);
  EXPECT_THAT(Owned(composed[0]), ::testing::UnorderedElementsAreArray(pieces));
  EXPECT_FALSE(V_Is_owned(back));
}

TEST_F(DesegTest, ARunStopsAtAHundredMembers) {
  Pieces(120, 10);
  Topological(10, 3);
  auto composed = RecordsOfType(V_COMPOSED_LINE);
  ASSERT_EQ(composed.size(), 2u);
  std::vector<std::size_t> sizes{Owned(composed[0]).size(), Owned(composed[1]).size()};
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{20, 100}));
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
  EXPECT_THAT(CheckFindings(), ::testing::IsEmpty());
}

TEST_F(DesegTest, SimpleChainsAreMarkedAndLeftAlone) {
  for (std::int16_t simple : {1, 0}) {
    db_.emplace();
    const auto pieces = Pieces(3);
    V_Record* first = pieces.front()->u.link.start_junction;
    V_Record* last = pieces.back()->u.link.end_junction;
    // A branch at each end gives the end blobs two links.
    db().Line(first, db().Blob(0, 160), {0, 100}, {0, 160});
    db().Line(last, db().Blob(59, 160), {59, 100}, {59, 160});
    Topological(10, 3, simple);
    EXPECT_EQ(RecordsOfType(V_COMPOSED_LINE).size(), simple ? 0u : 1u);
    for (V_Record* p : pieces) EXPECT_EQ((p->type & VR_DESEG_SIMPLE_CHAIN) != 0, simple == 1);
  }
}

TEST_F(DesegTest, WithAGapPiecesAcrossItJoinAndConnectedOnesCombine) {
  // A 100-pixel piece, a 30-pixel gap, then two pieces meeting at a node.
  V_Record* a = db().Line(db().Blob(0, 100), db().Blob(99, 100), {0, 100}, {99, 100});
  V_Record* n = db().Node(229, 100);
  V_Record* b = db().Line(db().Blob(130, 100), n, {130, 100}, {229, 100});
  V_Record* c = db().Line(n, db().Blob(330, 100), {230, 100}, {330, 100});
  Set_locational_tree(Build_locational_tree(0, 0, 400, 200));
  Deseg_vectors_pass(V_LINE, 6, 50, 20, 5, 0);
  const auto composed = RecordsOfType(V_COMPOSED_LINE);
  ASSERT_EQ(composed.size(), 1u);
  V_Record* line = composed[0];
  std::set<int> xs{StartOf(line).x, EndOf(line).x};
  EXPECT_EQ(xs, (std::set<int>{0, 330}));
  // B and C became one record; the other is gone.
  const auto lines = RecordsOfType(V_LINE);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines, ::testing::Contains(a));
  EXPECT_THAT(Owned(line), ::testing::UnorderedElementsAreArray(lines));
  V_Record* bc = lines[0] == a ? lines[1] : lines[0];
  EXPECT_TRUE(bc == b || bc == c);
  std::set<int> bxs{StartOf(bc).x, EndOf(bc).x};
  EXPECT_EQ(bxs, (std::set<int>{130, 330}));
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
  EXPECT_THAT(CheckFindings(), ::testing::IsEmpty());
}

// Two halves of a line 30 pixels apart, a 5.6-pixel stroke: where a stroke crossing at a
// shallow angle put its ink between them (their facing ends lie at junctions of three links)
// they make one line; across paper (free ends) they stay broken.
TEST_F(DesegTest, HalvesOfALineJoinAcrossTheInkOfACrossingNotAcrossPaper) {
  for (const bool crossing : {true, false}) {
    SCOPED_TRACE(crossing ? "across a crossing" : "across paper");
    db_.emplace();
    V_Record* left_end = db().Blob(399, 100, 28);
    V_Record* right_end = db().Blob(430, 100, 28);
    V_Record* a = db().Line(db().Blob(0, 100, 28), left_end, {0, 100}, {399, 100}, 28);
    V_Record* b = db().Line(right_end, db().Blob(829, 100, 28), {430, 100}, {829, 100}, 28);
    if (crossing) {
      db().Line(db().Blob(250, 80, 28), left_end, {250, 80}, {399, 100}, 28);
      db().Line(left_end, right_end, {399, 100}, {430, 100}, 28);
      db().Line(right_end, db().Blob(580, 120, 28), {430, 100}, {580, 120}, 28);
    }
    Set_locational_tree(Build_locational_tree(0, 0, 900, 200));
    Deseg_vectors_pass(V_LINE, 6, 50, 20, 5, 0);
    std::vector<V_Record*> joined;
    for (V_Record* c : RecordsOfType(V_COMPOSED_LINE)) {
      if (V_Is_owner(a, c) && V_Is_owner(b, c)) joined.push_back(c);
    }
    EXPECT_EQ(joined.size(), crossing ? 1u : 0u);
    EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
  }
}

// A stem meets the side of a skewed line, the two junctions where it meets 6 pixels apart
// along the line with a bridge of 7 pixels between them (a 400 dpi page): the line's halves
// make one line; a run up the stem does not turn across its end onto the bridge.
TEST_F(DesegTest, AStemMeetingALineLeavesTheBridgeAtItsEndToTheLine) {
  V_Record* meet = db().Blob(3268, 158, 31);  // the stem, the right half and the bridge
  V_Record* left_end = db().Blob(3261, 157, 31);
  V_Record* n1 = db().Node(3297, 1847, 31);
  V_Record* stem = db().Line(meet, n1, {3269, 161}, {3297, 1847}, 31);
  db().Line(n1, db().Blob(3345, 4515, 31), {3297, 1847}, {3345, 4515}, 31);
  V_Record* n2 = db().Node(4234, 140, 31);
  V_Record* right = db().Line(db().Blob(5448, 120, 31), n2, {5448, 120}, {4235, 140}, 31);
  db().Line(n2, meet, {4232, 140}, {3273, 157}, 31);
  V_Record* bridge = db().Line(meet, left_end, {3268, 157}, {3262, 157}, 26);
  V_Record* left = db().Line(left_end, db().Blob(1091, 195, 31), {3259, 157}, {1091, 195}, 31);
  Topological(10, 3);
  Topological(2, 1);
  ASSERT_THAT(OwnersOf(left), ::testing::SizeIs(1));
  EXPECT_THAT(OwnersOf(right), ::testing::ElementsAre(OwnersOf(left)[0]));
  for (V_Record* o : OwnersOf(stem)) EXPECT_FALSE(V_Is_owner(bridge, o));
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
}

// The halves of a line 45 pixels apart, farther than a search across a gap of 50 reaches
// (four fifths of it), where an arc crossed the line at a shallow angle: their facing ends
// lie at junctions of the crossing, and the bridge between them runs with the arc, bent off
// the line. From a junction of three links or more the search reaches the whole gap.
TEST_F(DesegTest, HalvesOfALineJoinAcrossACrossingLongerThanTheSearchReachesOverPaper) {
  V_Record* left_end = db().Blob(399, 100, 28);
  V_Record* right_end = db().Blob(444, 100, 28);
  V_Record* a = db().Line(db().Blob(0, 100, 28), left_end, {0, 100}, {399, 100}, 28);
  V_Record* b = db().Line(right_end, db().Blob(843, 100, 28), {444, 100}, {843, 100}, 28);
  db().Line(db().Blob(250, 80, 28), left_end, {250, 80}, {399, 100}, 28);
  V_Record* bend = db().Node(421, 116, 28);
  db().Line(left_end, bend, {399, 100}, {421, 116}, 28);
  db().Line(bend, right_end, {421, 116}, {444, 100}, 28);
  db().Line(right_end, db().Blob(600, 120, 28), {444, 100}, {600, 120}, 28);
  Set_locational_tree(Build_locational_tree(0, 0, 900, 200));
  Deseg_vectors_pass(V_LINE, 6, 50, 20, 5, 0);
  int joined = 0;
  for (V_Record* c : RecordsOfType(V_COMPOSED_LINE)) joined += V_Is_owner(a, c) && V_Is_owner(b, c) ? 1 : 0;
  EXPECT_EQ(joined, 1);
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
}

// A stroke with a hole: runs went either way round it (the two with the same ends, the one
// with fewer points goes) and one came in from a noise spur at the hole's end along the upper
// way, met after them. The spur run's pieces are, but for the spur, the kept run's once the
// upper way passes to it: that run goes too, leaving one figure over the stroke.
TEST_F(DesegTest, ARunFromASpurAlongAStrokeTwoRunsTookEitherWayRoundAHoleGoes) {
  V_Record* left = db().Blob(100, 100);
  V_Record* hole_start = db().Blob(165, 100);
  V_Record* hole_end = db().Blob(173, 100);
  V_Record* right = db().Blob(240, 100);
  V_Record* spur_end = db().Blob(176, 97);
  V_Record* a = db().Line(left, hole_start, {100, 100}, {165, 100}, 20);
  V_Record* spur = db().Line(spur_end, hole_end, {176, 97}, {174, 98}, 20);
  V_Record* lower = db().Line(hole_start, hole_end, {165, 101}, {173, 101}, 20);
  V_Record* upper = db().Line(hole_start, hole_end, {167, 99}, {172, 99}, 20);
  V_Record* c = db().Line(hole_end, right, {173, 100}, {240, 100}, 20);
  V_Record* kept = db().Compose(V_COMPOSED_LINE, {a, lower, c});
  db().Compose(V_COMPOSED_LINE, {a, upper, c});
  db().Compose(V_COMPOSED_LINE, {spur, upper, a});
  Drop_covered_compositions();
  EXPECT_THAT(RecordsOfType(V_COMPOSED_LINE), ::testing::ElementsAre(kept));
  EXPECT_THAT(Owned(kept), ::testing::IsSupersetOf({a, lower, upper, c}));
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
}

// Two strokes merging at the end of a stroke (the tips of a double door's swings, a slot's
// end): runs from the far end took either tip to the end junction, the one with fewer points
// goes, and its tip passes to the one kept, which then reaches the end along both, so that the
// figure made of it keeps its last degree. A run from a noise spur beside the stroke goes
// with the spur left to no one: the kept run would branch where the spur leaves it, and
// junction processing stopped the page there.
TEST_F(DesegTest, ADroppedRunHandsOverItsOtherWayToTheKeptOneButNotItsSpur) {
  V_Record* end = db().Blob(100, 100);
  V_Record* merge = db().Blob(100, 112);
  V_Record* side = db().Blob(100, 200);
  V_Record* far = db().Blob(100, 300);
  V_Record* spur_end = db().Blob(97, 203);
  V_Record* own_tip = db().Line(end, merge, {99, 100}, {99, 110}, 20);
  V_Record* other_tip = db().Line(end, merge, {102, 100}, {101, 112}, 20);
  V_Record* body = db().Line(merge, side, {100, 112}, {100, 200}, 20);
  V_Record* rest = db().Line(side, far, {100, 200}, {100, 300}, 20);
  V_Record* spur = db().Line(spur_end, side, {97, 203}, {99, 201}, 20);
  V_Record* kept = db().Compose(V_COMPOSED_LINE, {other_tip, body, rest});
  db().Compose(V_COMPOSED_LINE, {own_tip, body, rest});
  db().Compose(V_COMPOSED_LINE, {spur, rest});
  Drop_covered_compositions();
  EXPECT_THAT(RecordsOfType(V_COMPOSED_LINE), ::testing::ElementsAre(kept));
  EXPECT_THAT(Owned(kept), ::testing::UnorderedElementsAre(own_tip, other_tip, body, rest));
  EXPECT_FALSE(V_Is_owned(spur));
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
}

TEST_F(DesegTest, DirectionBandsNarrowWithTheGapRatio) {
  // The run's direction (28377, 16384), about 30 degrees; each candidate direction gives a
  // cosine (dot product over 32767 squared) just above or just below one band's limit:
  // 0.999847 above ratio 10, 0.999986 above 20, 0.9999999 above 40 and 1 above 100.
  const V_Straight run{0, 0, 28377, 16384};
  struct Case {
    std::int16_t dx, dy;
    unsigned ratio;
    bool agree;
  };
  for (const Case& t : {
           Case{28063, 16917, 10, true},    // 0.99984688
           Case{28063, 16917, 11, false},   //
           Case{28089, 16872, 11, true},    // 0.99984735
           Case{28376, 16384, 20, true},    // 0.99998593
           Case{28376, 16384, 21, false},   //
           Case{28320, 16481, 21, true},    // 0.99998605
           Case{28298, 16520, 40, true},    // 0.99999976
           Case{28298, 16520, 41, false},   //
           Case{28339, 16449, 41, true},    // 0.99999994
           Case{28339, 16449, 100, true},   //
           Case{28339, 16449, 101, false},  //
           Case{28283, 16546, 101, true},   // 1.0000001
       }) {
    EXPECT_EQ(Deseg_directions_agree(run, V_Straight{0, 0, t.dx, t.dy}, t.ratio), t.agree ? 1 : 0)
        << t.dx << ", " << t.dy << " at " << t.ratio;
  }
}

TEST_F(DesegTest, LongRunsTakeAPieceSlightlyOffTheirLine) {
  // Thick pieces (width 50) along y = 100 and a last piece 4 pixels lower: its joint fit is
  // too rough for the limit, but it lies within a fifth of the width of both lines, which a
  // run longer than 20 fifths of its width accepts.
  struct Case {
    int pieces, length;
    bool taken;
  };
  for (const Case& t : {Case{3, 100, true}, Case{4, 30, false}}) {
    db_.emplace();
    const auto pieces = Pieces(t.pieces, t.length, 0, 50);
    V_Record* end = pieces.back()->u.link.end_junction;
    const int x = t.pieces * t.length;
    V_Record* offset = db().Line(end, db().Blob(x + t.length - 1, 104), {x, 104}, {x + t.length - 1, 104}, 50);
    Topological();
    const auto composed = RecordsOfType(V_COMPOSED_LINE);
    ASSERT_EQ(composed.size(), 1u) << t.length;
    EXPECT_EQ(V_Is_owner(offset, composed[0]) != 0, t.taken) << t.length;
    EXPECT_THAT(CheckFindings(), ::testing::IsEmpty()) << t.length;
  }
}

}  // namespace
}  // namespace vrtest

namespace vrtest {
namespace {

TEST_F(DesegTest, RunningOutOfMemoryAnywhereUnwindsAndFreesEverything) {
  const int failures = FailEachAllocation(
      [this] {
        Pieces(4, 20, 0);
        Pieces(4, 20, 120);  // a 41-pixel gap between the two broken lines
      },
      [] {
        Set_locational_tree(Build_locational_tree(0, 0, 400, 200));
        Deseg_vectors_pass(V_LINE, 6, 0, 10, 3, 0);
        V_Clear_work_flags(0x000E);
        Deseg_vectors_pass(V_LINE, 6, 50, 20, 5, 0);
      });
  EXPECT_GT(failures, 5);
}

}  // namespace
}  // namespace vrtest
