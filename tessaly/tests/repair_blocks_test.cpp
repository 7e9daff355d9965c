// Block definitions and classes made well-formed for a version.
#include "repair/blocks.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

using BlockDefinitions = RepairTest;
using Strings = std::vector<std::string>;

// Lists the element types in order, so one comparison covers what was removed, added or moved.
std::vector<int> typesOf(const Cts& rec) {
  std::vector<int> out;
  for (int d = 0; d < rec.datCount; ++d) out.push_back(rec.dats[d].type);
  return out;
}

TEST_F(BlockDefinitions, EveryBlockRunsFromBlockToEndblk) {
  load(drawing("AC1009", "",
               dxfText({"0|BLOCK|8|0|2|A|70|0|10|0|20|0|0|LINE|8|0|10|0|20|0|11|1|21|1|0|ENDBLK|8|0",
                        "0|BLOCK|8|0|2|*U7|70|0|10|0|20|0|0|ENDBLK|8|0",
                        "0|BLOCK|8|0|2|*MODEL_SPACE|70|5|10|0|20|0|0|ENDBLK|8|0"}),
               ""));
  // Rebuild the first record as LINE, BLOCK, CIRCLE without an end.
  Cts& a = list(DB_ORG, LK_BLOCK).records[0];
  // The record becomes LINE, BLOCK, ENDBLK; turning the last into a CIRCLE then leaves it without
  // an end.
  std::swap(a.dats[0], a.dats[1]);
  a.dats[2].type = DT_CIRCLE;
  // The component has to match the type, so both are replaced.
  a.dats[2].component = lgcNewComponent(DT_CIRCLE, 1);
  repairBlockDefinitions(DB_ORG, 0);
  EXPECT_EQ(names(DB_ORG, LK_BLOCK), (Strings{"A", "*U7"})) << "R12J has no space blocks";
  // The LINE ahead of BLOCK is dropped, the CIRCLE after it is kept, and an ENDBLK is added.
  EXPECT_EQ(typesOf(list(DB_ORG, LK_BLOCK).records[0]), (std::vector<int>{DT_BLOCK, DT_CIRCLE, DT_ENDBLK}));
  Dat& u7 = list(DB_ORG, LK_BLOCK).records[1].dats[0];
  EXPECT_EQ(text(u7, 3), "*U");
  // A name beginning with "*U" needs the value 1 in group 70; the file gave 0, and the log reports
  // the change.
  EXPECT_EQ(lgcGetIVal(componentField(u7, 70), -1), 1);
  EXPECT_EQ(
      takeLogWithoutLines(),
      (Strings{"＊ BLOCK要素の前にある余計なDXF要素は削除しました。（ブロック「A」の定義の前に1個、など）",
               "＊ ブロック定義の末尾にENDBLK要素が無いものには追加しました。（ブロック「A」など）",
               "： ブロックのGr.70値で不正なものを修正しました。（N行目からのブロック「*U7」が0から1へ、など）"}));
}

TEST_F(BlockDefinitions, SpaceBlocksFollowTheVersion) {
  const std::string blocks = dxfText(
      {"0|BLOCK|8|0|2|B|70|0|10|0|20|0|0|ENDBLK|8|0", "0|BLOCK|8|0|2|*PAPER_SPACE0|70|0|10|0|20|0|0|ENDBLK|8|0"});
  load(drawing("AC1014", "", blocks, ""));
  // A second argument of 1 makes the repair without logging it.
  repairBlockDefinitions(DB_ORG, 1);
  // The missing space blocks are put in front, and *PAPER_SPACE0 is dropped for this version.
  EXPECT_EQ(names(DB_ORG, LK_BLOCK), (Strings{"*MODEL_SPACE", "*PAPER_SPACE", "B"}));
  EXPECT_TRUE(takeLog().empty()) << "quiet";
  load(drawing("AC1015", "", blocks, ""));
  dbRestore(DB_CNV, DB_ORG);
  // DB_CNV is repaired for the target version in the settings, so it must be set before the call.
  currentSettings().CNV_VER = DXF_ACAD2000;
  repairBlockDefinitions(DB_CNV, 1);
  EXPECT_EQ(names(DB_CNV, LK_BLOCK).size(), 4u) << "*PAPER_SPACE0 stays for AutoCAD2000";
}

TEST_F(BlockDefinitions, GX3NamesLoseTheirBars) {
  // Names with "|" are written by hand: the pair chains split at it.
  std::string blocks = dxfText({"0|BLOCK|8|0"}) + "  2\nA|B\n" + dxfText({"70|0|10|0|20|0|0|INSERT|8|0"}) +
                       "  2\nA|B\n" + dxfText({"10|0|20|0|0|ENDBLK|8|0"});
  load(drawing("AC1006", "", blocks, ""));
  repairBlockDefinitions(DB_ORG, 0);
  EXPECT_EQ(names(DB_ORG, LK_BLOCK), Strings{"A_B"});
  // The INSERT must be renamed together with the block, or it would refer to a name that no longer
  // exists.
  EXPECT_EQ(text(list(DB_ORG, LK_BLOCK).records[0].dats[1], 2), "A_B");
}

TEST_F(BlockDefinitions, ClassesNeedTheirGroupsAndTheTargetVersion) {
  load(drawing("AC1015", "", "", ""));
  for (const char* name : {"OLE2FRAME", "LAYOUT", "BROKEN"}) {
    std::vector<Grp> g = {textGroup(0, "CLASS"), textGroup(1, name), textGroup(2, "AcDbX"), textGroup(3, "ObjectDBX"),
                          intGroup(90, 0),       intGroup(280, 0),   intGroup(281, 0)};
    // Takes off the last group, 281, which the log then names as the missing one.
    if (std::strcmp(name, "BROKEN") == 0) g.pop_back();
    addRecord(DB_ORG, LK_CLASSES, name, DT_CLASSES, 0, g);
  }
  repairClasses(DB_ORG, 0);
  EXPECT_EQ(names(DB_ORG, LK_CLASSES), (Strings{"OLE2FRAME", "LAYOUT"}));
  EXPECT_EQ(takeLogWithoutLines(),
            (Strings{"＊ N行目のBROKENレコードは、必須グループである281値を持っていませんので削除しました。"}));
  dbRestore(DB_CNV, DB_ORG);
  // LAYOUT was kept for the drawing's own version, but this older target has no place for it,
  // while OLE2FRAME stays.
  currentSettings().CNV_VER = DXF_R13J;
  repairClasses(DB_CNV, 1);
  EXPECT_EQ(names(DB_CNV, LK_CLASSES), (Strings{"OLE2FRAME"}));
}

}  // namespace
}  // namespace tessaly::testing
