// Owner clean-up after desegmentation: duplicate owners, short thick lines, closed links and
// reopened composed records.
#include "finish/owner_cleanup.h"

#include "tests/desegment/desegment_test_support.h"
#include "desegment/direction_vectors.h"
#include "tests/junctions/junction_test_support.h"

namespace vrtest {
namespace {

using OwnerCleanupTest = DesegPassTest;

// dup has the same ends as l, while whole runs on over m to x = 100. Deleting dup must therefore
// clear its name from m too, not just from the line it duplicates.
TEST_F(OwnerCleanupTest, AnOwnerDuplicatingOneLineIsDeletedEverywhere) {
  V_Record* j1 = db().Blob(50, 0);
  V_Record* l = db().Line(db().Blob(0, 0), j1, {0, 0}, {50, 0});
  V_Record* m = db().Line(j1, db().Blob(100, 0), {50, 0}, {100, 0});
  V_Record* dup = db().Compose(V_COMPOSED_LINE, {l});
  V_Record* whole = db().Compose(V_COMPOSED_LINE, {l, m});
  // AddOwner is called without touching dup's end point, so dup still spans l alone.
  DbBuilder::AddOwner(m, dup);  // named by another piece as well
  Merge_adjacent_blobs();
  EXPECT_THAT(OwnersOf(l), ::testing::ElementsAre(whole));
  EXPECT_THAT(OwnersOf(m), ::testing::ElementsAre(whole));
  EXPECT_THAT(RecordsOfType(V_COMPOSED_LINE), ::testing::ElementsAre(whole));
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
  EXPECT_THAT(CheckFindings(), ::testing::IsEmpty());
}

// An owner running from b to a duplicates the line as much as one running from a to b. Both owners
// go, and the line must then count as unowned.
TEST_F(OwnerCleanupTest, ReversedDuplicatesLeaveTheLineUnowned) {
  V_Record* a = db().Blob(0, 0);
  V_Record* b = db().Blob(50, 0);
  V_Record* l = db().Line(a, b, {0, 0}, {50, 0});
  for (int k = 0; k < 2; ++k) {
    V_Record* o = db().Compose(V_COMPOSED_LINE, {l});
    // The y coordinates are 0 at both ends, so swapping x and the junctions is enough to reverse
    // the owner.
    std::swap(o->u.link.sx, o->u.link.ex);
    std::swap(o->u.link.start_junction, o->u.link.end_junction);
  }
  Merge_adjacent_blobs();
  EXPECT_TRUE(OwnersOf(l).empty());
  EXPECT_FALSE(V_Is_owned(l));
  EXPECT_TRUE(RecordsOfType(V_COMPOSED_LINE).empty());
}

// l links the feet of two upright lines and shares one owner with each. Ten points are still short
// enough for it to be absorbed; eleven are not.
TEST_F(OwnerCleanupTest, ShortThickLinesWithTwoOwnersAreAbsorbed) {
  for (int points : {10, 11}) {
    db_.emplace();
    V_Record* j0 = db().Blob(0, 0);
    V_Record* j1 = db().Blob(9, 0);
    V_Record* a = db().Line(db().Blob(0, 100), j0, {0, 100}, {0, 0});
    V_Record* l = db().Line(j0, j1, {0, 0}, {9, 0}, 20);
    V_Record* b = db().Line(j1, db().Blob(9, 100), {9, 0}, {9, 100});
    // Set by hand, so the two rounds differ in the point count and not in the geometry.
    l->u.link.pntlength = static_cast<std::uint16_t>(points);
    db().Compose(V_COMPOSED_LINE, {a, l});
    db().Compose(V_COMPOSED_LINE, {l, b});
    Merge_adjacent_blobs();
    const auto lines = RecordsOfType(V_LINE);
    // l may have been deleted by now, so its address is just compared with those in the list and
    // not followed.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), l), points == 10 ? 0 : 1) << points;
    EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty()) << points;
    EXPECT_THAT(CheckFindings(), ::testing::IsEmpty()) << points;
  }
}

// The composed arc first ends on the closed piece. Once that piece is gone, the owner must take
// its end from q, at (99, 0), and j must keep q as its one link.
TEST_F(OwnerCleanupTest, AClosedOwnedPieceGoesAndItsOwnerEndsOnTheOtherLink) {
  for (bool node : {false, true}) {
    db_.emplace();
    V_Record* j = node ? db().Node(100, 0) : db().Blob(100, 0);
    V_Record* q = db().Line(db().Blob(0, 0), j, {0, 0}, {99, 0});
    V_Record* piece = db().Arc(j, j, {100, 10}, 10, -80, 200, 10, V_ARC);
    V_Record* c = db().Compose(V_COMPOSED_ARC, {q, piece});
    // Read before the merge, which deletes the piece. The assertion that follows shows that the
    // owner did not already end on q.
    const VrPoint piece_end = EndOf(piece);
    ASSERT_EQ(EndOf(c), piece_end);
    Merge_adjacent_blobs();
    EXPECT_EQ(EndOf(c), (VrPoint{99, 0})) << node;
    EXPECT_TRUE(RecordsOfType(V_ARC).empty()) << node;
    EXPECT_THAT(Links(j), ::testing::ElementsAre(q)) << node;
    // The node has become a blob too, since one link is left at it.
    EXPECT_EQ(V_Type(j), V_BLOB);
  }
}

// A composed record that starts and ends at one junction, while none of its pieces is linked
// there, takes its basic type and enters that junction's links twice. The line case uses a node
// with two lines through it, which must also turn into a blob.
TEST_F(OwnerCleanupTest, ComposedRecordsClosingOnAForeignJunctionBecomeBasic) {
  struct Case {
    std::int16_t composed, basic;
    bool node;
  };
  for (const Case& t : {Case{V_COMPOSED_CIRCLE, V_CIRCLE, false}, Case{V_COMPOSED_LINE, V_LINE, true},
                        Case{V_COMPOSED_ARC, V_ARC, false}, Case{V_COMPOSED_LINE_ARC, V_LINE_ARC, false}}) {
    db_.emplace();
    V_Record* j = t.node ? db().Node(200, 100) : db().Blob(200, 100);
    std::vector<V_Record*> through;
    if (t.node) {
      through.push_back(db().Line(db().Blob(200, 0), j, {200, 0}, {200, 100}));
      through.push_back(db().Line(j, db().Blob(200, 150), {200, 100}, {200, 150}));
    }
    V_Record* a = db().Arc(db().Blob(100, 200), db().Blob(0, 100), {100, 100}, 100, 90, 180);
    V_Record* c = db().Compose(t.composed, {a});
    // Just the junction pointers move to j; the piece a keeps its own two blobs, which makes j
    // foreign to c.
    c->u.link.start_junction = c->u.link.end_junction = j;
    // One that owns a link of its junction stays composed.
    V_Record* k = db().Blob(300, 300);
    V_Record* own = db().Line(k, db().Blob(350, 300), {300, 300}, {350, 300});
    V_Record* kept = db().Compose(t.composed, {own});
    kept->u.link.start_junction = kept->u.link.end_junction = k;
    Merge_adjacent_blobs();
    EXPECT_EQ(V_Type(c), t.basic);
    EXPECT_EQ(V_Type(j), V_BLOB);
    // The links already at j keep their places and c follows twice, once for each end. In the blob
    // cases the list is just c, c.
    through.insert(through.end(), {c, c});
    EXPECT_THAT(Links(j), ::testing::ElementsAreArray(through));
    EXPECT_EQ(V_Type(kept), t.composed);
    a->u.link.owner[0] = nullptr;  // the builder's owner link, not the database's concern here
  }
}

// Builds 1500 separate corners on a grid of 100 columns with a pitch of 20 pixels. For i = 1234
// the column is 34 and the row 12, so l runs from (680, 240) to (690, 240) and m from there to
// (690, 250). Each corner has one duplicate owner, named by both of its lines.
TEST_F(OwnerCleanupTest, ThousandsOfDuplicateOwnersLeaveNoSlotNamingAFreedRecord) {
  std::vector<V_Record*> lines;
  for (int i = 0; i < 1500; ++i) {
    V_Record* j = db().Blob(20 * (i % 100) + 10, 20 * (i / 100));
    V_Record* l = db().Line(db().Blob(20 * (i % 100), 20 * (i / 100)), j, {20 * (i % 100), 20 * (i / 100)},
                            {20 * (i % 100) + 10, 20 * (i / 100)});
    V_Record* m = db().Line(j, db().Blob(20 * (i % 100) + 10, 20 * (i / 100) + 10),
                            {20 * (i % 100) + 10, 20 * (i / 100)}, {20 * (i % 100) + 10, 20 * (i / 100) + 10});
    V_Record* dup = db().Compose(V_COMPOSED_LINE, {l});
    db().Compose(V_COMPOSED_LINE, {l, m});
    DbBuilder::AddOwner(m, dup);
    lines.push_back(l);
  }
  Merge_adjacent_blobs();
  // Of the 3000 composed lines built, the 1500 that span both l and m remain.
  EXPECT_EQ(RecordsOfType(V_COMPOSED_LINE).size(), 1500u);
  for (V_Record* l : lines) EXPECT_EQ(OwnersOf(l).size(), 1u);
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
  EXPECT_THAT(CheckFindings(), ::testing::IsEmpty());
}

// A deleted owner named in two slots of a piece leaves both, whether the purge has memory to
// sort its queue or not.
TEST_F(OwnerCleanupTest, APurgedOwnerLeavesEverySlotNamingIt) {
  for (const bool memory : {true, false}) {
    V_Record* l = db().Line(db().Blob(0, 0), db().Blob(10, 0), {0, 0}, {10, 0});
    V_Record* keep = db().Compose(V_COMPOSED_LINE, {l});
    V_Record* gone = db().Compose(V_COMPOSED_LINE, {l});
    DbBuilder::AddOwner(l, gone);
    // Queued while memory is still available, so the failure set up next can hit just the purge.
    Queue_deleted_owner(gone);
    if (!memory) KitFailAllocationsAfter(0);
    Purge_deleted_owners();
    KitFailAllocationsAfter(-1);
    EXPECT_THAT(OwnersOf(l), ::testing::ElementsAre(keep)) << memory;
    EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty()) << memory;
    // The first round uses the fixture's own database; this gives the next one a fresh start.
    db_.emplace();
  }
}

TEST_F(OwnerCleanupTest, RunningOutOfMemoryInTheCleanUpOrTheCornerArcsUnwindsAndFreesEverything) {
  const int failures = FailEachAllocation(
      [this] {
        // A closed owned piece at a node, a duplicate owner, a short thick line with two owners
        // and a corner piece between lines at right angles.
        V_Record* j = db().Node(100, 0);
        V_Record* q = db().Line(db().Blob(0, 0), j, {0, 0}, {99, 0});
        V_Record* piece = db().Arc(j, j, {100, 10}, 10, -80, 200, 10, V_ARC);
        db().Compose(V_COMPOSED_ARC, {q, piece});
        // Spans q alone, so it duplicates q, which the composed arc above also owns.
        db().Compose(V_COMPOSED_LINE, {q});
        V_Record* j0 = db().Blob(300, 0);
        V_Record* j1 = db().Blob(309, 0);
        V_Record* a = db().Line(db().Blob(300, 100), j0, {300, 100}, {300, 0});
        V_Record* l = db().Line(j0, j1, {300, 0}, {309, 0}, 20);
        V_Record* b = db().Line(j1, db().Blob(309, 100), {309, 0}, {309, 100});
        // The point count at which the short thick line test above sees the line absorbed.
        l->u.link.pntlength = 10;
        db().Compose(V_COMPOSED_LINE, {a, l});
        db().Compose(V_COMPOSED_LINE, {l, b});
        V_Record* js = db().Blob(700, 600);
        V_Record* je = db().Blob(600, 700);
        // A quarter circle about (600, 600) from js at 0 degrees to je at 90. The two lines below
        // carry on from its ends, one along x and one along y.
        db().Arc(js, je, {600, 600}, 100, 0, 90, 10, V_LINE_ARC);
        db().Line(js, db().Blob(1000, 600), {700, 600}, {1000, 600});
        db().Line(je, db().Blob(600, 1000), {600, 700}, {600, 1000});
        // A composed circle closing on a blob of ten links: reopened, it needs link storage.
        V_Record* hub = db().Blob(1500, 1500);
        for (int i = 0; i < 10; ++i)
          db().Line(hub, db().Blob(1600, 1400 + 20 * i), {1500, 1500}, {1600, 1400 + 20 * i});
        V_Record* arc = db().Arc(db().Blob(1100, 1200), db().Blob(1000, 1100), {1100, 1100}, 100, 90, 180);
        V_Record* circle = db().Compose(V_COMPOSED_CIRCLE, {arc});
        // The arc's own blobs lie elsewhere, so the hub is foreign to the circle. Reopening it
        // adds two entries to the ten already there.
        circle->u.link.start_junction = circle->u.link.end_junction = hub;
      },
      [] {
        Merge_adjacent_blobs();
        Reclassify_arcs();
      });
  // With no failure at all the test would have shown nothing about unwinding.
  EXPECT_GE(failures, 1);
}

}  // namespace
}  // namespace vrtest
