// Which blocks a drawing uses, and the sweep of the others.
#include "convert/blockuse.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

std::string block(const char* name, const std::string& contents = "") {
  return dxfText({"0|BLOCK|8|0|2"}) + name + "\n" + dxfText({"70|0|10|0|20|0|30|0"}) + contents +
         dxfText({"0|ENDBLK|8|0"});
}
std::string insert(const char* name) { return dxfText({"0|INSERT|8|0|2"}) + name + "\n" + dxfText({"10|0|20|0"}); }

// A inserts B; C, referenced by nothing, starts the chain C -> D -> K; E is an
// arrow block of the dimension style, H of the header; F is inserted by an
// entity that will carry a delete mark, G by a DIMENSION; X and Y insert each
// other and X is inserted by the drawing; Z1 and Z2 insert each other only.
class BlockSweep : public RepairTest {
 protected:
  void SetUp() override {
    RepairTest::SetUp();
    std::string tables = dxfText({"0|TABLE|2|DIMSTYLE|70|1|0|DIMSTYLE|2|STANDARD|70|0|5|e|0|ENDTAB"});
    std::string blocks = block("*Model_Space") + block("*PAPER_SPACE") + block("A", insert("b")) + block("B") +
                         block("C", insert("D")) + block("D", insert("K")) + block("K") + block("E") + block("H") +
                         block("F") + block("G") + block("X", insert("Y")) + block("Y", insert("x")) +
                         block("Z1", insert("Z2")) + block("Z2", insert("Z1"));
    std::string entities = insert("A") + dxfText({"0|DIMENSION|8|0|2|G|10|0|20|0|70|0"}) + insert("F") + insert("X");
    std::string text = drawing("AC1009", tables, blocks, entities);
    text.insert(text.find("  9\n$ACADVER"), dxfText({"9|$DIMBLK|1|H"}));
    load(text);
    entity(DB_ORG, 2).deleteMark = 1;
    dbRestore(DB_CNV, DB_ORG);
    DbListEntry& l = list(DB_CNV, LK_BLOCK);
    for (int r = 0; r < l.count; ++r) l.records[r].inUse = 0;
  }
  static Strings inUse(int slot) {
    Strings out;
    DbListEntry& l = list(slot, LK_BLOCK);
    for (int r = 0; r < l.count; ++r)
      if (l.records[r].inUse) out.push_back(strText(l.records[r].nameId));
    return out;
  }
};

TEST_F(BlockSweep, KeepsWhatIsReachedAndDeletesTheRestRoundByRound) {
  const Strings all = names(DB_CNV, LK_BLOCK);
  ASSERT_EQ(all.size(), 15u);
  struct Case {
    int entitiesOnly, deleteUnused;
    Strings left, used;
  } cases[] = {
      {0,
       1,
       {"*Model_Space", "*PAPER_SPACE", "A", "B", "E", "H", "F", "G", "X", "Y", "Z1", "Z2"},
       {"*Model_Space", "*PAPER_SPACE", "A", "B", "E", "H", "F", "G", "X", "Y", "Z1", "Z2"}},
      {1,
       1,
       {"*Model_Space", "*PAPER_SPACE", "A", "B", "G", "X", "Y"},
       {"*Model_Space", "*PAPER_SPACE", "A", "B", "G", "X", "Y"}},
      // Marking alone: D is still reached from the unused C until C goes.
      {0, 0, all, {"*Model_Space", "*PAPER_SPACE", "A", "B", "D", "K", "E", "H", "F", "G", "X", "Y", "Z1", "Z2"}},
      {1, 0, all, {"*Model_Space", "*PAPER_SPACE", "A", "B", "G", "X", "Y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "entities only " << c.entitiesOnly << ", delete " << c.deleteUnused);
    dbRestore(DB_CNV, DB_ORG);
    EXPECT_EQ(sweepUnusedBlocks(DB_CNV, c.entitiesOnly, c.deleteUnused), 0);
    EXPECT_EQ(names(DB_CNV, LK_BLOCK), c.left);
    EXPECT_EQ(inUse(DB_CNV), c.used);
  }
  EXPECT_EQ(names(DB_ORG, LK_BLOCK), all) << "slot 0 is untouched";
}

TEST_F(BlockSweep, MarkingFollowsReferencesThroughCyclesByNameInAnyCase) {
  markBlockUsed(DB_CNV, "y", 1, 0);
  EXPECT_EQ(inUse(DB_CNV), (Strings{"X", "Y"})) << "the walk Y -> X -> Y ends";
  markBlockUsed(DB_CNV, "c", 1, 0);
  EXPECT_EQ(inUse(DB_CNV), (Strings{"C", "D", "K", "X", "Y"}));
  markBlockUsed(DB_CNV, "X", 0, 0);
  EXPECT_EQ(inUse(DB_CNV), (Strings{"C", "D", "K"})) << "a value of 0 clears the blocks reached";
  markBlockUsed(DB_CNV, "NO SUCH BLOCK", 1, 0);
  markBlockUsed(DB_CNV, nullptr, 1, 0);
  EXPECT_EQ(inUse(DB_CNV), (Strings{"C", "D", "K"}));
}

TEST_F(BlockSweep, AMarkedReferenceInsideABlockKeepsNothingInEntitiesOnlyMode) {
  list(DB_CNV, LK_BLOCK).records[2].dats[1].deleteMark = 1;  // A's INSERT of B
  markBlockUsed(DB_CNV, "A", 1, 1);
  EXPECT_EQ(inUse(DB_CNV), (Strings{"A"}));
  markBlockUsed(DB_CNV, "A", 1, 0);
  EXPECT_EQ(inUse(DB_CNV), (Strings{"A", "B"}));
}

TEST_F(BlockSweep, ALongChainOfNestedBlocksIsWalkedAndSwept) {
  const int depth = 20000;
  std::string blocks;
  for (int i = 0; i < depth; ++i) {
    std::string next = "N" + std::to_string(i + 1);
    blocks += block(("N" + std::to_string(i)).c_str(), i + 1 < depth ? insert(next.c_str()) : "");
  }
  load(drawing("AC1009", "", blocks, insert("N1")));
  dbRestore(DB_CNV, DB_ORG);
  sweepUnusedBlocks(DB_CNV, 0, 1);
  EXPECT_EQ(list(DB_CNV, LK_BLOCK).count, depth - 1) << "only N0, referenced by nothing, goes";
  EXPECT_EQ(strText(list(DB_CNV, LK_BLOCK).records[0].nameId), std::string("N1"));
}

}  // namespace
}  // namespace tessaly::testing
