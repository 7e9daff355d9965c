// Closed links and composed records that share links.
#include "finish/overlaps.h"

#include "tests/desegment/desegment_test_support.h"
#include "tests/junctions/junction_test_support.h"

namespace vrtest {
namespace {

using OverlapTest = JunctionTest;

// Links along y = 0 with the given pixel counts, between blobs.
struct Chain {
  // links[i] joins junctions[i] to junctions[i + 1], so there is one junction more than there are
  // links.
  std::vector<V_Record*> links;
  std::vector<V_Record*> junctions;
};
// A length counts both end pixels, and each link starts one pixel after the previous one ends,
// with the blob between them on the earlier link's last pixel. Lengths {40, 11, 50} give links
// over x = 0 to 39, 40 to 50 and 51 to 100, and blobs at 0, 39, 50 and 100.
Chain ChainAlong(DbBuilder& db, std::initializer_list<int> lengths) {
  Chain c;
  int x = 0;
  c.junctions.push_back(db.Blob(0, 0));
  for (int len : lengths) {
    V_Record* next = db.Blob(x + len - 1, 0);
    c.links.push_back(db.Line(c.junctions.back(), next, {x, 0}, {x + len - 1, 0}));
    c.junctions.push_back(next);
    x += len;
  }
  return c;
}

// Both from and to are included. Compose is given the first link alone; the others are then
// attached by hand and their regression sums added to the owner's.
V_Record* ComposeOf(DbBuilder& db, const std::vector<V_Record*>& links, int from, int to) {
  V_Record* c = db.Compose(V_COMPOSED_LINE, {links[from]});
  for (int i = from + 1; i <= to; ++i) {
    DbBuilder::AddOwner(links[i], c);
    Sum_regres(c->u.link.regres, links[i]->u.link.regres, c->u.link.regres);
  }
  // Without these copies the owner would still end where its first link ends, short of the pieces
  // it owns.
  c->u.link.end_junction = links[to]->u.link.end_junction;
  c->u.link.ex = links[to]->u.link.ex;
  c->u.link.ey = links[to]->u.link.ey;
  return c;
}

// p covers x = 0 to 50 and q covers 40 to 100, so they share m, pixels 40 to 50. The node lands at
// (40 + 50) / 2 = 45.
TEST_F(OverlapTest, OwnersSharingOneTipMemberMeetAtANodeInItsMiddle) {
  Chain c = ChainAlong(db(), {40, 11, 50});
  V_Record* p = ComposeOf(db(), c.links, 0, 1);
  V_Record* q = ComposeOf(db(), c.links, 1, 2);
  V_Record* m = c.links[1];
  Remove_closed_links();
  const auto nodes = RecordsOfType(V_NODE);
  ASSERT_EQ(nodes.size(), 1u);
  V_Record* n = nodes[0];
  EXPECT_EQ(V_Junction_centre(n), (VrPoint{45, 0}));
  ASSERT_EQ(Links(n).size(), 2u);
  V_Record* copy = Links(n)[1];
  EXPECT_EQ(Links(n)[0], m);
  EXPECT_THAT(OwnersOf(m), ::testing::ElementsAre(p));
  EXPECT_THAT(OwnersOf(copy), ::testing::ElementsAre(q));
  EXPECT_EQ(EndOf(p), (VrPoint{45, 0}));
  EXPECT_EQ(StartOf(q), (VrPoint{45, 0}));
  EXPECT_EQ(p->u.link.end_junction, n);
  EXPECT_EQ(q->u.link.start_junction, n);
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
  EXPECT_THAT(CheckFindings(), ::testing::IsEmpty());
}

TEST_F(OverlapTest, AnOwnerLyingWhollyOnAnotherIsDeleted) {
  Chain c = ChainAlong(db(), {10, 10, 10, 10});
  V_Record* q = ComposeOf(db(), c.links, 0, 3);
  // Links 1 and 2 both belong to q as well, so this owner covers nothing of its own.
  ComposeOf(db(), c.links, 1, 2);
  Remove_closed_links();
  EXPECT_THAT(RecordsOfType(V_COMPOSED_LINE), ::testing::ElementsAre(q));
  for (V_Record* l : c.links) EXPECT_THAT(OwnersOf(l), ::testing::ElementsAre(q));
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
  EXPECT_THAT(CheckFindings(), ::testing::IsEmpty());
}

// The owners share links 1 to 4, x = 10 to 49. junctions[3] at x = 29 leaves 20 pixels on either
// side, so whole links change hands and none is split.
TEST_F(OverlapTest, OverlappingOwnersAreCutAtTheJunctionThatHalvesTheirStretch) {
  Chain c = ChainAlong(db(), {10, 10, 10, 10, 10, 10});
  V_Record* p = ComposeOf(db(), c.links, 0, 4);
  V_Record* q = ComposeOf(db(), c.links, 1, 5);
  Remove_closed_links();
  for (int i : {0, 1, 2}) EXPECT_THAT(OwnersOf(c.links[i]), ::testing::ElementsAre(p)) << i;
  for (int i : {3, 4, 5}) EXPECT_THAT(OwnersOf(c.links[i]), ::testing::ElementsAre(q)) << i;
  EXPECT_EQ(p->u.link.end_junction, c.junctions[3]);
  EXPECT_EQ(EndOf(p), (VrPoint{29, 0}));
  EXPECT_EQ(q->u.link.start_junction, c.junctions[3]);
  EXPECT_EQ(StartOf(q), (VrPoint{30, 0}));
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
  EXPECT_THAT(CheckFindings(), ::testing::IsEmpty());
}

// The shared stretch runs from 10 to 109, with its middle at 119 / 2 = 59. The junctions inside it
// lie at 89 and 99, far off the middle, so link 1 (10 to 89) is cut at 59 instead.
TEST_F(OverlapTest, WithoutAGoodJunctionALinkIsSplitWhereTheOwnersEndsMeet) {
  Chain c = ChainAlong(db(), {10, 80, 10, 10, 10});
  V_Record* p = ComposeOf(db(), c.links, 0, 3);
  V_Record* q = ComposeOf(db(), c.links, 1, 4);
  V_Record* l = c.links[1];
  Remove_closed_links();
  const auto nodes = RecordsOfType(V_NODE);
  ASSERT_EQ(nodes.size(), 1u);
  V_Record* n = nodes[0];
  EXPECT_EQ(V_Junction_centre(n), (VrPoint{59, 0}));
  EXPECT_EQ(EndOf(p), (VrPoint{59, 0}));
  EXPECT_EQ(StartOf(q), (VrPoint{59, 0}));
  // Here the original record becomes the part after the cut and goes to q, whereas in the single
  // shared link above it stays with p.
  EXPECT_THAT(OwnersOf(l), ::testing::ElementsAre(q));
  EXPECT_EQ(StartOf(l), (VrPoint{59, 0}));
  EXPECT_EQ(l->u.link.start_junction, n);
  for (int i : {2, 3}) EXPECT_THAT(OwnersOf(c.links[i]), ::testing::ElementsAre(q)) << i;
  EXPECT_THAT(OwnersOf(c.links[0]), ::testing::ElementsAre(p));
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
  EXPECT_THAT(CheckFindings(), ::testing::IsEmpty());
}

TEST_F(OverlapTest, ForkedOrOverlongStretchesAreLeftAlone) {
  {
    Chain c = ChainAlong(db(), {10, 10, 10, 10, 10, 10});
    V_Record* p = ComposeOf(db(), c.links, 0, 4);
    ComposeOf(db(), c.links, 1, 5);
    // This branch at junctions[3] gives p a fork inside the shared stretch; without it the layout
    // is the one cut at that junction above.
    DbBuilder::AddOwner(db().Line(c.junctions[3], db().Blob(29, 50), {29, 0}, {29, 50}), p);
    Remove_closed_links();
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(OwnersOf(c.links[i]).size(), 2u) << i;
  }
  db_.emplace();
  Chain c = ChainAlong(db(), {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
  // The two owners share links 1 to 21 with no fork, so the length of the stretch is what keeps
  // them uncut.
  ComposeOf(db(), c.links, 0, 21);
  ComposeOf(db(), c.links, 1, 22);
  Remove_closed_links();
  for (int i = 1; i <= 21; ++i) EXPECT_EQ(OwnersOf(c.links[i]).size(), 2u) << i;
}

TEST_F(OverlapTest, ClosedOwnedPiecesSurviveOnlyWhereAnOwnerStarts) {
  for (bool owner_starts_there : {true, false}) {
    db_.emplace();
    V_Record* j = db().Blob(100, 0);
    V_Record* piece = db().Arc(j, j, {100, 10}, 10, -80, 200);
    V_Record* c = db().Compose(V_COMPOSED_ARC, {piece});
    if (!owner_starts_there) c->u.link.start_junction = db().Blob(300, 300);
    Remove_closed_links();
    EXPECT_EQ(RecordsOfType(V_ARC).size(), owner_starts_there ? 1u : 0u);
    // A closed link is listed twice at its junction, once for each end.
    EXPECT_EQ(Links(j).size(), owner_starts_there ? 2u : 0u);
  }
}

}  // namespace
}  // namespace vrtest

namespace vrtest {
namespace {

TEST_F(OverlapTest, RunningOutOfMemoryAnywhereUnwindsAndFreesEverything) {
  int failures = 0;
  // Each round lets one more allocation succeed; the loop ends with the first round that completes
  // without an error.
  for (long n = 0;; ++n) {
    db_.emplace();
    Chain tip = ChainAlong(db(), {40, 11, 50});
    ComposeOf(db(), tip.links, 0, 1);
    ComposeOf(db(), tip.links, 1, 2);
    db().AddObject();
    Chain split = ChainAlong(db(), {10, 80, 10, 10, 10});
    ComposeOf(db(), split.links, 0, 3);
    ComposeOf(db(), split.links, 1, 4);
    // Armed after the database is built, so that the failure falls inside Remove_closed_links.
    KitFailAllocationsAfter(n);
    const std::string error = FatalError([] { Remove_closed_links(); });
    KitFailAllocationsAfter(-1);
    db_.reset();
    VrResetContext();
    EXPECT_EQ(MemoryUsed(), 0u) << "after failing allocation " << n;
    if (error == "no error") break;
    ++failures;
    EXPECT_THAT(error, ::testing::HasSubstr("memory")) << n;
  }
  EXPECT_GE(failures, 6);
  // Each round ends with db_ empty, so the fixture is given a database again.
  db_.emplace();
}

}  // namespace
}  // namespace vrtest
