// Record combining: one record absorbs its neighbour at a junction, the clean-up relinks
// the junctions and deletes the absorbed records.
#include "desegment/record_combining.h"

#include <cmath>
#include <set>

#include "database/integer_geometry.h"
#include "tests/desegment/desegment_test_support.h"
#include "tests/junctions/junction_test_support.h"
#include "desegment/locational_tree.h"

namespace vrtest {
namespace {

class CombineTest : public JunctionTest {
 protected:
  // The locational state goes before the base class tears down. This also runs after tests that
  // never set a tree, so the release has to cope with there being none.
  void TearDown() override {
    Release_locational_state();
    JunctionTest::TearDown();
  }
  // Collects what the locational tree returns for a small window about the point, reading until
  // the tree gives null. A tree must have been set first.
  static std::vector<V_Record*> Near(int x, int y) {
    VrPoint p[5];
    int n = 0;
    Square_read_window(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 3, p, &n);
    Open_locational_read(nullptr, p, n, 0, 1);
    std::vector<V_Record*> out;
    while (V_Record* r = Next_locational_read()) out.push_back(r);
    return out;
  }
};

// A must take over B's far end, its regression points and its place at both junctions, while B
// stays in the database, marked, until the clean-up.
TEST_F(CombineTest, TwoLinesMeetingAtANodeBecomeOne) {
  V_Record* s = db().Blob(0, 100);
  V_Record* n = db().Node(50, 100);
  V_Record* k = db().Blob(100, 100);
  V_Record* a = db().Line(s, n, {0, 100}, {50, 100});
  V_Record* b = db().Line(n, k, {50, 100}, {100, 103});
  // Built once both lines exist and before they are combined, so the reads further down show what
  // Combine_recs changed in the tree.
  Set_locational_tree(Build_locational_tree(0, 0, 200, 200));
  V_Record* owner = db().Compose(V_COMPOSED_LINE, {a});  // ends at the node: A leaves it
  V_Record* kept = db().Compose(V_COMPOSED_LINE, {a});
  // Moved off the node, this composed line does not end where A and B are joined, so A keeps it as
  // an owner.
  kept->u.link.end_junction = k;
  // Summed beforehand, because combining changes A's own count.
  const int points = a->u.link.regres->count + b->u.link.regres->count;
  int forward = 1;
  EXPECT_EQ(Combine_recs(a, b, n, VR_COMBINE_LINES, &forward), 1);
  EXPECT_EQ(StartOf(a), (VrPoint{0, 100}));
  EXPECT_EQ(EndOf(a), (VrPoint{100, 103}));
  EXPECT_EQ(a->u.link.end_junction, k);
  EXPECT_TRUE(V_Is_owned(a));
  EXPECT_THAT(a->u.link.owner, ::testing::ElementsAre(kept, nullptr, nullptr, nullptr));
  EXPECT_EQ(a->u.link.regres->count, points);
  EXPECT_NEAR(std::atan2(a->u.link.geom.line.dy, a->u.link.geom.line.dx), std::atan2(3, 100), 0.01);
  // B's place at the node is renamed to A, not removed, so the node still counts two links.
  EXPECT_THAT(Links(n), ::testing::ElementsAre(a, a));
  EXPECT_THAT(Links(k), ::testing::ElementsAre(a));
  EXPECT_EQ(b->type & 0x1F, VR_DESEG_ABSORBED | VR_DESEG_LINE_RUN);
  EXPECT_TRUE(V_Is_owned(b));
  // An absorbed record names its absorber in the first owner slot.
  EXPECT_THAT(b->u.link.owner, ::testing::ElementsAre(a, nullptr, nullptr, nullptr));
  // The tree follows: A at its two ends, B nowhere.
  EXPECT_THAT(Near(100, 103), ::testing::ElementsAre(a));
  EXPECT_THAT(Near(0, 100), ::testing::ElementsAre(a));
  EXPECT_TRUE(Near(50, 100).empty());
  // With its only remaining owner removed, A must stop counting as owned.
  V_Remove_owner(a, kept);
  EXPECT_FALSE(V_Is_owned(a));

  Combining_cleanup(1 << V_LINE);
  EXPECT_THAT(RecordsOfType(V_LINE), ::testing::ElementsAre(a));
  // The composed records that named the pieces are the passes' to settle; only they differ.
  V_Delete_record(owner);
  V_Delete_record(kept);
  EXPECT_THAT(Links(n), ::testing::ElementsAre(a, a));
}

// Two eighths of a circle of radius 100 about (300, 300) meet at 45 degrees, at (371, 371), and
// must make the quarter through that joint, not the three quarters the other way round, which pass
// through (229, 229).
TEST_F(CombineTest, ArcsKeepTheOldJointBetweenTheirEnds) {
  const Px c{300, 300};
  struct Case {
    bool b_reversed;
    int forward;
  };
  for (const Case& t : {Case{false, 1}, Case{false, 0}, Case{true, 1}, Case{true, 0}}) {
    DbBuilder local;
    V_Record* s = local.Blob(400, 300);
    V_Record* j = local.Blob(371, 371);
    V_Record* e = local.Blob(300, 400);
    V_Record* a = local.Arc(s, j, c, 100, 0, 45);
    V_Record* b = local.Arc(j, e, c, 100, 45, 90);
    // Turned round, B has the joint at its end instead of its start.
    if (t.b_reversed) Reverse_pixel_link(b);
    int forward = t.forward;
    Combine_recs(a, b, j, VR_COMBINE_ARCS, &forward);
    EXPECT_EQ(V_Type(a), V_ARC);
    const V_Circular& circle = a->u.link.geom.circle;
    EXPECT_NEAR(circle.cx, 300, 1);
    EXPECT_NEAR(circle.cy, 300, 1);
    EXPECT_NEAR(circle.r, 100, 1);
    EXPECT_TRUE(point_within_arc_span(371, 371, a)) << t.b_reversed << t.forward;
    EXPECT_FALSE(point_within_arc_span(229, 229, a)) << t.b_reversed << t.forward;
    // A set, because the combined arc may run either way between its ends.
    std::set<std::pair<int, int>> ends{{StartOf(a).x, StartOf(a).y}, {EndOf(a).x, EndOf(a).y}};
    EXPECT_EQ(ends, (std::set<std::pair<int, int>>{{400, 300}, {300, 400}}));
    // The flag is relative to A's direction: if A still starts at (400, 300) it keeps its value,
    // and if A was turned, 1 becomes 0 and 0 becomes 1.
    EXPECT_EQ(forward, StartOf(a) == (VrPoint{400, 300}) ? t.forward : 1 - t.forward) << "flag follows a turn";
  }
}

TEST_F(CombineTest, CleanupRelinksJunctionsToTheLastAbsorber) {
  V_Record* j0 = db().Blob(0, 0);
  V_Record* j1 = db().Node(20, 0);
  V_Record* j2 = db().Blob(40, 0);
  V_Record* j3 = db().Blob(60, 0);
  V_Record* a = db().Line(j0, j1, {0, 0}, {20, 0});
  V_Record* b = db().Line(j1, j2, {20, 0}, {40, 0});
  V_Record* c = db().Line(j2, j3, {40, 0}, {60, 0});
  // D takes part in no combination, so it must survive the clean-up and keep its place at the
  // junction.
  V_Record* d = db().Line(j2, db().Blob(40, 30), {40, 0}, {40, 30});
  int forward = 1;
  // B absorbs C, then A absorbs B: the chain of absorbers is followed.
  Combine_recs(b, c, j2, VR_COMBINE_LINES, &forward);
  // C now names B, which is itself absorbed, so finding the surviving record from C takes two
  // steps.
  Combine_recs(a, b, j1, VR_COMBINE_LINES, &forward);
  DbBuilder::Attach(j2, c);  // a stale reference left at a blob
  Combining_cleanup(1 << V_LINE);
  EXPECT_THAT(RecordsOfType(V_LINE), ::testing::UnorderedElementsAre(a, d));
  for (V_Record* junction : RecordsOfType(V_BLOB)) {
    for (V_Record* link : Links(junction)) EXPECT_EQ(link->type & VR_DESEG_ABSORBED, 0) << junction;
  }
  for (V_Record* link : Links(j1)) EXPECT_EQ(link, a);
  // The links were B, C, D and the stale C. Those of absorbed records now name A, repeats
  // included, and D keeps its position.
  EXPECT_THAT(Links(j2), ::testing::ElementsAre(a, a, d, a));
  EXPECT_EQ(EndOf(a), (VrPoint{60, 0}));
  EXPECT_EQ(a->u.link.end_junction, j3);
}

// Widths are weighted by pntlength and the result is cut to a whole number: (10 x 10 + 30 x 20) /
// 40 = 17.5 gives 17.
TEST_F(CombineTest, WeightedMeanWidth) {
  struct Case {
    std::vector<std::pair<int, int>> pnt_width;
    int want;
  };
  // With all lengths zero the plain mean is used, (10 + 25) / 2 cut to 17. Two products of 60000 x
  // 60000 add up to 7.2 billion, more than 32 bits hold. No records give 0.
  for (const Case& t : {Case{{{20, 10}, {20, 10}, {20, 10}}, 10}, Case{{{10, 10}, {30, 20}}, 17},
                        Case{{{0, 10}, {0, 25}}, 17}, Case{{{60000, 60000}, {60000, 60000}}, 60000}, Case{{}, 0}}) {
    std::vector<V_Record*> records;
    for (auto [p, w] : t.pnt_width) {
      V_Record* r = V_Create_record(V_LINE);
      r->u.link.pntlength = static_cast<std::uint16_t>(p);
      r->u.link.width = static_cast<std::uint16_t>(w);
      records.push_back(r);
    }
    EXPECT_EQ(Weighted_mean_width(records.data(), static_cast<int>(records.size())), t.want);
    // These records are created outside the builder, so the test frees them itself.
    for (V_Record* r : records) V_Free_record(r);
  }
}

// A kind that is neither lines nor arcs is a fatal error naming the function, and the job's status
// must then report failure.
TEST_F(CombineTest, AnotherKindEndsTheJob) {
  V_Record* j = db().Blob(10, 10);
  V_Record* a = db().Line(db().Blob(0, 10), j, {0, 10}, {10, 10});
  V_Record* b = db().Line(j, db().Blob(20, 10), {10, 10}, {20, 10});
  int forward = 1;
  EXPECT_THAT(FatalError([&] { Combine_recs(a, b, j, 2, &forward); }), ::testing::HasSubstr("Combine_recs()"));
  EXPECT_EQ(VrJobFailureStatus(), VR_STATUS_FAILURE);
}

}  // namespace
}  // namespace vrtest
