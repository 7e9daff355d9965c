// MAP polyline composition and crossing linking on hand-built databases; the consistency
// check runs after every pass.
#include "vectorise/map_composition.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_builder.h"
#include "database/database_check.h"
#include "desegment/locational_tree.h"
#include "vectorise/map_linking.h"
#include "tests/test_support.h"

namespace vrtest {
namespace {

using ::testing::ElementsAre;

// Width classes in pixels, in rising order. The 255 ends the list and is not a class:
// Set_width_classes returns 2 for {3, 7, 255}.
constexpr std::uint8_t kClasses[] = {3, 6, 9, 255};
// Type masks have one bit per record type, at the position of the type's number.
constexpr std::uint16_t kLinesAndCurves = (1u << V_LINE) | (1u << V_CURVE);

// Fixture for the composition tests. It sets the width classes before a test, since one test
// replaces them, and gathers what the group check prints in reports_, so that a test can fail with
// the first complaint as its message.
class Composition : public VrEngineTest {
 protected:
  void SetUp() override {
    VrEngineTest::SetUp();
    Set_width_classes(kClasses);
    // The sink takes a plain function pointer, so the lambda captures nothing and gets reports_
    // through the user pointer.
    DBG_Set_sink([](const char* line, void* out) { static_cast<std::vector<std::string>*>(out)->push_back(line); },
                 &reports_);
  }
  void TearDown() override {
    // The sink points into this fixture, so it is removed before the fixture goes away; a later
    // report would otherwise write to a destroyed vector.
    DBG_Set_sink(nullptr, nullptr);
    VrEngineTest::TearDown();
  }
  // Runs two checks: the group check, which reports through the sink, and the topology check,
  // which returns its problems. The sink appends, so old reports are cleared first. The front()
  // calls are evaluated only when the expectation fails, that is, when the list has an entry.
  void ExpectConsistent() {
    reports_.clear();
    DBG_vr_check_groups(350);
    EXPECT_TRUE(reports_.empty()) << reports_.front();
    const std::vector<std::string> problems = TopologyProblems();
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
  // Members of a polyline in list order with their direction bits.
  static std::vector<std::pair<V_Record*, bool>> Members(V_Record* poly) {
    std::vector<std::pair<V_Record*, bool>> out;
    // The member list is a ring: the walk ends on coming back to the first link, not at a null.
    // The list must not be empty, as the first link is read before any test.
    V_Listlink* first = poly->u.link.geom.members.first;
    V_Listlink* l = first;
    do {
      out.emplace_back(l->member, (l->flags & V_MEMBER_FORWARD) != 0);
      l = l->next;
    } while (l != first);
    return out;
  }
  std::vector<std::string> reports_;
};

TEST_F(Composition, WidthClassesSnapAndSplitChains) {
  // A width goes to the nearest class, 4 to 3 and 5 to 6. Widths outside the range go to the end
  // classes, 2 to 3 and 12 to 9.
  for (const auto& [w, c] : {std::pair{4, 3}, {5, 6}, {2, 3}, {12, 9}, {6, 6}, {8, 9}}) EXPECT_EQ(snap_val(w), c) << w;
  EXPECT_EQ(Adjacent_snap_values(6, 9), 1);
  EXPECT_EQ(Adjacent_snap_values(3, 9), 0);
  const std::uint8_t two[] = {3, 7, 255};
  EXPECT_EQ(Set_width_classes(two), 2);
  // 5 is as far from 3 as from 7, and the tie goes to the wider class.
  EXPECT_EQ(snap_val(5), 7);
  // The chain cases below need classes 3 and 6 as neighbours again, and SetUp does not run again
  // within a test.
  Set_width_classes(kClasses);
  // Widths 15 and 30 (3 and 6 pixels) split when the wider member is 60 points long.
  for (const auto& [length, split] : {std::pair{59, 0}, {60, 1}}) {
    DbBuilder db;
    V_Record* a = db.Line(db.Blob(0, 0), db.Blob(10, 0), {0, 0}, {10, 0}, 15);
    V_Record* b = db.Line(db.Blob(10, 0), db.Blob(70, 0), {10, 0}, {70, 0}, 30);
    // The point count is set by hand, so the limit of 60 can be tested from both sides with the
    // same geometry.
    b->u.link.pntlength = static_cast<std::uint16_t>(length);
    EXPECT_EQ(Width_class_changes(a, b), split) << length;
    // The answer must not depend on which of the two members comes first.
    EXPECT_EQ(Width_class_changes(b, a), split) << length;
  }
}

TEST_F(Composition, PiecesMeetingAtJunctionsBecomeOnePolyline) {
  DbBuilder db;
  V_Record* j0 = db.Blob(10, 10);
  V_Record* j1 = db.Node(40, 12);
  V_Record* j2 = db.Node(70, 30);
  V_Record* j3 = db.Blob(100, 30);
  V_Record* a = db.Line(j1, j0, {40, 12}, {10, 10});  // runs backward
  V_Record* b = db.Line(j1, j2, {40, 12}, {70, 30});
  V_Record* c = db.Line(j2, j3, {70, 30}, {100, 30});
  Compose_polylines_pass(0, 3, VR_ANGLE_30, VR_ANGLE_20, V_LINE, kLinesAndCurves);
  const auto polys = RecordsOfType(V_POLYLINE);
  ASSERT_EQ(polys.size(), 1u);
  const auto members = Members(polys[0]);
  ASSERT_EQ(members.size(), 3u);
  // Read from one end to the other, each member walked the right way.
  const bool from_j0 = members.front().first == a;
  if (from_j0) {
    EXPECT_THAT(members, ElementsAre(std::pair{a, false}, std::pair{b, true}, std::pair{c, true}));
  } else {
    EXPECT_THAT(members, ElementsAre(std::pair{c, false}, std::pair{b, false}, std::pair{a, true}));
  }
  EXPECT_EQ(polys[0]->u.link.geom.members.count, 3);
  // Ownership is recorded on both sides: the polyline lists its members, and each member carries
  // the owned flag and a pointer back to the polyline.
  for (V_Record* m : {a, b, c}) {
    EXPECT_EQ(m->type & V_OWNED_MASK, V_OWNED);
    EXPECT_EQ(m->u.link.polyline_owner, polys[0]);
  }
  ExpectConsistent();
}

TEST_F(Composition, SeedsNeedLengthForTheirWidth) {
  // The length limit is for starting a chain, not for joining one: with 6 points the seed takes
  // along its neighbour of 2 points, with 5 nothing starts.
  for (const auto& [length, composed] : {std::pair{5, false}, {6, true}}) {
    DbBuilder db;
    V_Record* j0 = db.Blob(10, 10);
    V_Record* j1 = db.Node(20, 10);
    V_Record* j2 = db.Blob(30, 10);
    V_Record* seed = db.Line(j0, j1, {10, 10}, {20, 10});
    V_Record* other = db.Line(j1, j2, {20, 10}, {30, 10});
    seed->u.link.pntlength = static_cast<std::uint16_t>(length);
    other->u.link.pntlength = 2;  // no seed itself
    Compose_polylines_pass(0, 3, VR_ANGLE_30, VR_ANGLE_20, V_LINE, kLinesAndCurves);
    EXPECT_EQ(RecordsOfType(V_POLYLINE).size(), composed ? 1u : 0u) << length;
  }
}

TEST_F(Composition, ChainsSplitIntoSingleMembersMakeNoPolyline) {
  DbBuilder db;
  V_Record* j1 = db.Node(80, 10);
  // Widths 15 and 45 are 3 and 9 pixels, classes that are not neighbours. The chain is cut at the
  // junction, which leaves one member on either side, and a single member makes no polyline.
  db.Line(db.Blob(10, 10), j1, {10, 10}, {80, 10}, 15);
  db.Line(j1, db.Blob(180, 10), {80, 10}, {180, 10}, 45);
  Compose_polylines_pass(0, 3, VR_ANGLE_30, VR_ANGLE_20, V_LINE, kLinesAndCurves);
  EXPECT_TRUE(RecordsOfType(V_POLYLINE).empty());
  ExpectConsistent();
}

TEST_F(Composition, GapsAreBridgedByConnectors) {
  DbBuilder db;
  // The three lines share no junctions. Their ends lie about 4 pixels apart, from (60, 50) to (64,
  // 51) and from (120, 52) to (124, 52), within the 10 given to the pass.
  V_Record* a = db.Line(db.Blob(10, 50), db.Blob(60, 50), {10, 50}, {60, 50});
  V_Record* b = db.Line(db.Blob(64, 51), db.Blob(120, 52), {64, 51}, {120, 52});
  V_Record* c = db.Line(db.Blob(124, 52), db.Blob(180, 52), {124, 52}, {180, 52});
  // The tree is built once the lines are in the database, its area covers them, and it is set
  // before the pass runs. It is released again before the results are checked.
  Locational_tree* tree = Build_locational_tree_wide(0, 0, 200, 100);
  Set_locational_tree(tree);
  Compose_polylines_pass(10, 3, VR_ANGLE_100, VR_ANGLE_20, V_LINE,
                         (1u << V_LINE) | (1u << V_CURVE) | (1u << V_POLYLINE));
  Destroy_locational_tree(tree);
  Release_locational_state();
  const auto polys = RecordsOfType(V_POLYLINE);
  ASSERT_EQ(polys.size(), 1u);
  const auto members = Members(polys[0]);
  ASSERT_EQ(members.size(), 5u);
  std::vector<int> types;
  for (const auto& [m, forward] : members) types.push_back(V_Type(m));
  // Lines (type 1) alternate with the connectors (type 14) put in for the two gaps, so three lines
  // give five members.
  EXPECT_THAT(types, ElementsAre(1, 14, 1, 14, 1));
  for (int i : {1, 3}) {
    EXPECT_EQ(members[static_cast<std::size_t>(i)].first->u.link.width, 10);
    // Connectors run forward in the list whichever end the chain was read from.
    EXPECT_TRUE(members[static_cast<std::size_t>(i)].second);
  }
  // The chain may start at either outer line, but b is in the middle both ways.
  EXPECT_EQ(members[0].first == a ? members[4].first : members[0].first, c);
  EXPECT_EQ(members[2].first, b);
  ExpectConsistent();
}

TEST_F(Composition, ChainsHoldAtMostOneHundredMembers) {
  DbBuilder db;
  V_Record* prev = db.Blob(0, 0);
  // 120 lines end to end are more than one chain may hold, so they have to be spread over at least
  // two polylines.
  for (int i = 0; i < 120; ++i) {
    V_Record* next = i == 119 ? db.Blob(10 * (i + 1), 0) : db.Node(10 * (i + 1), 0);
    db.Line(prev, next, {10 * i, 0}, {10 * (i + 1), 0});
    prev = next;
  }
  Compose_polylines_pass(0, 3, VR_ANGLE_30, VR_ANGLE_20, V_LINE, kLinesAndCurves);
  int owned = 0;
  for (V_Record* poly : RecordsOfType(V_POLYLINE)) {
    EXPECT_LE(poly->u.link.geom.members.count, VR_CHAIN_MAX_MEMBERS);
    owned += poly->u.link.geom.members.count;
  }
  // Cutting the long chain must neither drop a line nor list one twice.
  EXPECT_EQ(owned, 120);
  ExpectConsistent();
}

TEST_F(Composition, MembersMeetingApartAtABlobGetACrossover) {
  DbBuilder db;
  V_Record* blob = db.Blob(50, 50);
  // The lines stop short of the blob's centre, at (48, 50) and (52, 51), so joining them needs a
  // piece in between. The side line makes the blob a three-way junction, and being square to the
  // other two it stays out of the polyline.
  V_Record* a = db.Line(db.Blob(10, 50), blob, {10, 50}, {48, 50});
  V_Record* b = db.Line(blob, db.Blob(90, 52), {52, 51}, {90, 52});
  V_Record* side = db.Line(blob, db.Blob(50, 10), {50, 48}, {50, 10});
  (void)side;
  Compose_polylines_pass(0, 3, VR_ANGLE_30, VR_ANGLE_20, V_LINE, kLinesAndCurves);
  const auto polys = RecordsOfType(V_POLYLINE);
  ASSERT_EQ(polys.size(), 1u);
  const auto members = Members(polys[0]);
  // The two lines and the inner vector the pass put between them.
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[1].first->u.link.start_junction != nullptr, true);
  const auto crossovers = RecordsOfType(V_CROSSOVER);
  ASSERT_EQ(crossovers.size(), 1u);
  V_Record* x = crossovers[0];
  // The crossover ties the inner vector to the blob it passes through. The vector itself starts at
  // a node, not at the blob.
  EXPECT_EQ(x->u.cross.blob, blob);
  EXPECT_EQ(x->u.cross.ivec, members[1].first);
  EXPECT_EQ(V_Type(x->u.cross.ivec->u.link.start_junction), V_NODE);
  int listed = 0;
  for (V_Record* l : Links(blob)) listed += l == x;
  // The blob's link list must hold the crossover twice, not once.
  EXPECT_EQ(listed, 2);
  (void)a;
  (void)b;
  ExpectConsistent();
}

TEST_F(Composition, FourWayCrossingsLinkTheirStraightPairs) {
  DbBuilder db;
  V_Record* blob = db.Blob(50, 50);
  V_Record* w = db.Line(db.Blob(10, 50), blob, {10, 50}, {50, 50});
  V_Record* e = db.Line(blob, db.Blob(90, 50), {50, 50}, {90, 50});
  V_Record* n = db.Line(db.Blob(50, 10), blob, {50, 10}, {50, 50});
  V_Record* s = db.Line(blob, db.Blob(50, 90), {50, 50}, {50, 90});
  Link_crossings_and_curves(kLinesAndCurves, VR_ANGLE_30, VR_ANGLE_20);
  // The second argument picks the end of the line: false for its end, true for its start. w ends
  // at the blob and e starts there, so the same link is read from both sides.
  EXPECT_EQ(Continuation(w, false), e);
  EXPECT_EQ(Continuation(e, true), w);
  EXPECT_EQ(Continuation(n, false), s);
  EXPECT_EQ(Continuation(s, true), n);
  Compose_polylines_pass(0, 3, VR_ANGLE_30, VR_ANGLE_20, V_LINE, kLinesAndCurves);
  // One polyline for each straight pair, both running through the same blob.
  EXPECT_EQ(RecordsOfType(V_POLYLINE).size(), 2u);
  ExpectConsistent();
}

// The joint line fit of two opposite links must leave a residual below 512 (a mean squared
// distance of 4 px): the east link's points get pairs at +-3 and +-1 px about the line, so
// that the pair's mean square is exactly 4 (residual 512), or without the +-1 pair just
// under it (511). The north-south pair is linked either way (alone, it continues straight
// through the crossing).
TEST_F(Composition, OppositeLinksPairOnlyWhenTheirJointFitResidualIsBelow512) {
  for (const auto& [innerPair, linked] : {std::pair{1, false}, {0, true}}) {
    SCOPED_TRACE(innerPair);
    DbBuilder db;
    V_Record* blob = db.Blob(50, 50);
    V_Record* w = db.Line(db.Blob(10, 50), blob, {10, 50}, {48, 50});
    V_Record* e = db.Line(blob, db.Blob(90, 50), {52, 50}, {90, 50});
    V_Record* n = db.Line(db.Blob(50, 10), blob, {50, 10}, {50, 48});
    V_Record* s = db.Line(blob, db.Blob(50, 90), {50, 52}, {50, 90});
    // The sums are cleared and filled by hand, so the joint fit depends on these points and not on
    // what the builder put there.
    V_Regres* west = Clear_regres(w->u.link.regres);
    for (int x = 10; x <= 50; ++x) Add_regres_point(west, x, 50);
    V_Regres* east = Clear_regres(e->u.link.regres);
    for (int x = 51; x <= 90; ++x) Add_regres_point(east, x, 50);
    // The points come in pairs above and below y = 50, which keeps the fitted line there. 81
    // points on the line, 66 at 3 pixels and 2 at 1 pixel make 149 points with squares of 594 + 2
    // = 596, a mean of exactly 4.
    for (int i = 0; i < 33; ++i) {
      Add_regres_point(east, 55 + i, 53);
      Add_regres_point(east, 55 + i, 47);
    }
    Add_regres_point(east, 70, 50 + innerPair);
    // With innerPair 0 both points fall on the line: the count stays 149, the mean square drops to
    // 594 / 149 = 3.987, and the residual is 511.
    Add_regres_point(east, 70, 50 - innerPair);
    int residual = 0;
    EXPECT_EQ(Pair_fits_one_line(w, e, &residual), linked ? 1 : 0);
    EXPECT_EQ(residual, linked ? 511 : 512);
    Link_crossings_and_curves(kLinesAndCurves, VR_ANGLE_30, VR_ANGLE_20);
    EXPECT_EQ(Continuation(w, false), linked ? e : nullptr);
    EXPECT_EQ(Continuation(e, true), linked ? w : nullptr);
    EXPECT_EQ(Continuation(n, false), s);
  }
}

TEST_F(Composition, AFourWayBlobWithALoopGetsNoLinks) {
  DbBuilder db;
  V_Record* blob = db.Blob(50, 50);
  V_Record* w = db.Line(db.Blob(10, 50), blob, {10, 50}, {50, 50});
  V_Record* e = db.Line(blob, db.Blob(90, 50), {50, 50}, {90, 50});
  // The loop has both its ends at the blob, so three lines make four link ends there. w and e lie
  // straight opposite each other and still get no link.
  db.Line(blob, blob, {50, 50}, {60, 60});
  Link_crossings_and_curves(kLinesAndCurves, VR_ANGLE_30, VR_ANGLE_20);
  EXPECT_EQ(Continuation(w, false), nullptr);
  EXPECT_EQ(Continuation(e, true), nullptr);
}

TEST_F(Composition, StraightnessAndBendTables) {
  // The bend limit is a step table by length: the step from -0.5 to -0.65 lies between 12 and 13.
  // The values are returned as they stand in the table, so exact comparison works.
  EXPECT_EQ(Bend_limit_for_length(5), -0.15);
  EXPECT_EQ(Bend_limit_for_length(12), -0.5);
  EXPECT_EQ(Bend_limit_for_length(13), -0.65);
  EXPECT_TRUE(Straight_enough(-0.9, 17));  // below the first step: anything passes
  EXPECT_FALSE(Straight_enough(0.6, 18));  // 18 / 3 = 6: 0.61 needed
  // The limit itself passes. It rises with length, from 0.61 at 18 to somewhere above 0.996 at
  // 1500.
  EXPECT_TRUE(Straight_enough(0.61, 18));
  EXPECT_FALSE(Straight_enough(0.996, 1500));
  EXPECT_TRUE(Straight_enough(0.997, 1500));
}

}  // namespace
}  // namespace vrtest
