// Desegmentation of vectors: runs of collinear line records become composed lines.
#include "vrdeseg.h"

#include "vrcombine.h"
#include "vrdesegtest.h"
#include "vrjunctest.h"
#include "vrlcread.h"

namespace vrtest {
namespace {

// Builds chains of line records by hand, runs the pass over them and looks up which lines a
// composed line has taken.
class DesegTest : public DesegPassTest {
 protected:
  // Collinear pieces of `len` pixels along y = 100 starting at x0, joined at nodes, with
  // blobs at the two ends.
  std::vector<V_Record*> Pieces(int n, int len = 20, int x0 = 0) {
    // Piece i covers x0 + i * len to x0 + i * len + len - 1, so three pieces of 20 cover 0 to 59.
    // The next piece starts one pixel after the node that joins them.
    std::vector<V_Record*> out;
    V_Record* j = db().Blob(x0, 100);
    for (int i = 0; i < n; ++i) {
      const int a = x0 + i * len;
      V_Record* next = i + 1 == n ? db().Blob(a + len - 1, 100) : db().Node(a + len - 1, 100);
      out.push_back(db().Line(j, next, {a, 100}, {a + len - 1, 100}));
      j = next;
    }
    return out;
  }
  static std::vector<V_Record*> Owned(V_Record* owner) {
    std::vector<V_Record*> out;
    // Looks through the plain lines of the whole database, so the result does not depend on how
    // the owner refers to its members.
    for (V_Record* r : RecordsOfType(V_LINE)) {
      if (V_Is_owner(r, owner)) out.push_back(r);
    }
    return out;
  }
  // Runs the pass with a gap of 0, so pieces are joined through their junctions and no locational
  // tree is set up.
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
  // Three pieces of 20 pixels add up to 60 points.
  EXPECT_EQ(c->u.link.pntlength, 60);
  EXPECT_EQ(c->u.link.width, 10);
  EXPECT_EQ(c->u.link.regres->count, 60);
  // The composed line may run either way, so its ends are compared as a set.
  std::set<int> xs{StartOf(c).x, EndOf(c).x};
  EXPECT_EQ(xs, (std::set<int>{0, 59}));
  EXPECT_EQ(StartOf(c).y, 100);
  EXPECT_THAT(Owned(c), ::testing::UnorderedElementsAreArray(pieces));
  for (V_Record* p : pieces) {
    // The low six bits of the type must hold the run mark and nothing else.
    EXPECT_EQ(p->type & 0x3F, VR_DESEG_LINE_RUN) << p;
    EXPECT_TRUE(V_Is_owned(p));
  }
  // The start junction has to match the direction chosen: the first piece's blob if the line
  // starts at 0, otherwise the last piece's.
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
  // Each case breaks one condition of the run that ThreePiecesMakeOneComposedLine accepts. The
  // ratio of 31 is one above what 60 points reach.
  for (const Case& t :
       {Case{"two pieces", 2, false, 10}, Case{"closed", 3, true, 10}, Case{"ratio above the points", 3, false, 31}}) {
    // Replaces the database, so no records or marks carry over from the previous case.
    db_.emplace();
    const auto pieces = Pieces(t.pieces);
    if (t.close) {
      V_Record* first = pieces.front()->u.link.start_junction;
      V_Record* last = pieces.back()->u.link.end_junction;
      // Moves the last piece from its own end blob to the first one. The reference is removed from
      // the old junction and added to the new one, so link and junctions agree and the chain forms
      // a ring.
      V_Remove_topo_references(last, pieces.back());
      pieces.back()->u.link.end_junction = first;
      DbBuilder::Attach(first, pieces.back());
    }
    Topological(t.ratio);
    EXPECT_TRUE(RecordsOfType(V_COMPOSED_LINE).empty()) << t.what;
    // A dropped run must leave its pieces without an owner.
    for (V_Record* p : pieces) EXPECT_FALSE(V_Is_owned(p)) << t.what;
  }
  db_.emplace();
  Pieces(3);
  Topological(30);  // 60 x 5 / 10 = 30 reaches the ratio
  EXPECT_EQ(RecordsOfType(V_COMPOSED_LINE).size(), 1u);
}

TEST_F(DesegTest, APieceTurningBackIsNotTaken) {
  auto pieces = Pieces(3);
  V_Record* end = pieces.back()->u.link.end_junction;
  // This line shares the end blob and is almost collinear, but runs from 59 back to 45 over the
  // last piece.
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
  // The first run is full at 100 members, and the remaining 20 pieces still form a line of their
  // own.
  ASSERT_EQ(composed.size(), 2u);
  std::vector<std::size_t> sizes{Owned(composed[0]).size(), Owned(composed[1]).size()};
  // The order in which the two lines are found does not matter.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{20, 100}));
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
  EXPECT_THAT(CheckFindings(), ::testing::IsEmpty());
}

TEST_F(DesegTest, SimpleChainsAreMarkedAndLeftAlone) {
  // The same chain is run with the option on and off: with it the pieces get the mark and stay
  // single, without it they are composed and carry no mark.
  for (std::int16_t simple : {1, 0}) {
    db_.emplace();
    const auto pieces = Pieces(3);
    V_Record* first = pieces.front()->u.link.start_junction;
    V_Record* last = pieces.back()->u.link.end_junction;
    // A branch at each end gives the end blobs two links.
    db().Line(first, db().Blob(0, 160), {0, 100}, {0, 160});
    // The branches leave at right angles, so they cannot continue the run.
    db().Line(last, db().Blob(59, 160), {59, 100}, {59, 160});
    Topological(10, 3, simple);
    EXPECT_EQ(RecordsOfType(V_COMPOSED_LINE).size(), simple ? 0u : 1u);
    for (V_Record* p : pieces) EXPECT_EQ((p->type & VR_DESEG_SIMPLE_CHAIN) != 0, simple == 1);
  }
}

TEST_F(DesegTest, WithAGapPiecesAcrossItJoinAndConnectedOnesCombine) {
  // A 100-pixel piece, a 30-pixel gap, then two pieces meeting at a node.
  V_Record* a = db().Line(db().Blob(0, 100), db().Blob(99, 100), {0, 100}, {99, 100});
  // B ends at 229 and C starts at 230, both linked to this node, while A is connected to neither
  // of them.
  V_Record* n = db().Node(229, 100);
  V_Record* b = db().Line(db().Blob(130, 100), n, {130, 100}, {229, 100});
  V_Record* c = db().Line(n, db().Blob(330, 100), {230, 100}, {330, 100});
  // Joining across a gap relies on position instead of junctions, so the tree is set before the
  // pass and its area takes in the three pieces.
  Set_locational_tree(Build_locational_tree(0, 0, 400, 200));
  // The gap of 50 is wider than the 30 empty pixels between A and B.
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
  // Which of the two records survives the merge is left open; its extent must be that of both.
  V_Record* bc = lines[0] == a ? lines[1] : lines[0];
  EXPECT_TRUE(bc == b || bc == c);
  std::set<int> bxs{StartOf(bc).x, EndOf(bc).x};
  EXPECT_EQ(bxs, (std::set<int>{130, 330}));
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
  EXPECT_THAT(CheckFindings(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace vrtest

namespace vrtest {
namespace {

TEST_F(DesegTest, RunningOutOfMemoryAnywhereUnwindsAndFreesEverything) {
  const int failures = FailEachAllocation(
      [this] {
        Pieces(4, 20, 0);
        // The first chain ends at 79 and this one starts at 120, within the gap of 50 used by the
        // second pass.
        Pieces(4, 20, 120);  // a 41-pixel gap between the two broken lines
      },
      [] {
        Set_locational_tree(Build_locational_tree(0, 0, 400, 200));
        Deseg_vectors_pass(V_LINE, 6, 0, 10, 3, 0);
        // Both passes work on the same records, so the work flags are cleared between them.
        V_Clear_work_flags(0x000E);
        Deseg_vectors_pass(V_LINE, 6, 50, 20, 5, 0);
      });
  // Guards against a run in which hardly any allocation was made to fail and the test would prove
  // nothing.
  EXPECT_GT(failures, 5);
}

}  // namespace
}  // namespace vrtest
