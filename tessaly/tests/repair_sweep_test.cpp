// Unused table records swept from a converted drawing.
#include "repair/sweep.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

using RecordSweep = RepairTest;
using Strings = std::vector<std::string>;

// HIDDEN is named only by layer USED and DASHED only by layer UNUSED, so a linetype's fate depends
// on its layer. SHAPES is a shape file (70 = 1), and SPARE an ordinary style that nothing names.
const std::string kSweepTables = dxfText({
    "0|TABLE|2|LTYPE|70|4|0|LTYPE|2|BYBLOCK|70|0|3||72|65|73|0|40|0.0",
    "0|LTYPE|2|CONTINUOUS|70|0|3||72|65|73|0|40|0.0|0|LTYPE|2|DASHED|70|0|3||72|65|73|0|40|0.0",
    "0|LTYPE|2|HIDDEN|70|0|3||72|65|73|0|40|0.0|0|ENDTAB",
    "0|TABLE|2|LAYER|70|3|0|LAYER|2|0|70|0|62|7|6|CONTINUOUS|0|LAYER|2|USED|70|0|62|7|6|HIDDEN",
    "0|LAYER|2|UNUSED|70|0|62|7|6|DASHED|0|ENDTAB",
    "0|TABLE|2|STYLE|70|3|0|STYLE|2|STANDARD|70|0|40|0|41|1|50|0|71|0|42|1|3|txt|4|",
    "0|STYLE|2|SHAPES|70|1|40|0|41|1|50|0|71|0|42|1|3|ltypeshp|4||0|STYLE|2|SPARE|70|0|40|0|41|1|50|0|71|0|42|1|3|txt|"
    "4|",
    "0|ENDTAB",
});

TEST_F(RecordSweep, OnlyWhatTheDrawingUsesRemains) {
  load(drawing("AC1009", kSweepTables, "", dxfText({"0|LINE|8|USED|6|BYBLOCK|10|0|20|0|11|1|21|1"})));
  struct Case {
    int version;
    Strings layers, ltypes;
  } cases[] = {
      {DXF_R12J, {"USED"}, {"CONTINUOUS", "HIDDEN"}},
      {DXF_R14, {"0", "USED"}, {"BYBLOCK", "CONTINUOUS", "HIDDEN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    dbRestore(DB_CNV, DB_ORG);
    // 1 reports that something was deleted. DASHED goes in the same call as layer UNUSED, so no
    // second round is needed for it.
    EXPECT_EQ(sweepUnusedRecords(DB_CNV, c.version, 1), 1);
    EXPECT_EQ(names(DB_CNV, LK_LAYER), c.layers) << "layer 0 lives by its initial mark from R13J on";
    EXPECT_EQ(names(DB_CNV, LK_LTYPE), c.ltypes) << "BYBLOCK keeps CONTINUOUS; the deleted layer frees DASHED";
    // No entity names SHAPES, yet it stays, while SPARE is removed.
    EXPECT_EQ(names(DB_CNV, LK_STYLE), (Strings{"STANDARD", "SHAPES"}));
    EXPECT_EQ(sweepUnusedRecords(DB_CNV, c.version, 1), 0) << "a second round deletes nothing";
  }
}

TEST_F(RecordSweep, TextStylesNamedByHandleStay) {
  // The dimension style refers to DIMTEXT by handle: its group 340 holds 11, the value in group 5
  // of that style.
  const std::string tables = dxfText({
      "0|TABLE|2|STYLE|70|3|0|STYLE|5|10|2|STANDARD|70|0|40|0|41|1|50|0|71|0|42|1|3|txt|4|",
      "0|STYLE|5|11|2|DIMTEXT|70|0|40|0|41|1|50|0|71|0|42|1|3|romans|4||0|ENDTAB",
      "0|TABLE|2|DIMSTYLE|70|1|0|DIMSTYLE|105|12|2|MINE|70|0|340|11|0|ENDTAB",
  });
  std::string inUse = drawing("AC1015", tables, "", "");
  // 7 is the length of "AC1015\n", so the variable lands right behind the version value, still
  // inside the header section.
  inUse.insert(inUse.find("AC1015\n") + 7, dxfText({"9|$DIMSTYLE|2|MINE"}));
  load(inUse);
  dbRestore(DB_CNV, DB_ORG);
  sweepUnusedRecords(DB_CNV, DXF_ACAD2000, 1);
  EXPECT_EQ(names(DB_CNV, LK_DIMSTYLE), Strings{"MINE"});
  EXPECT_EQ(names(DB_CNV, LK_STYLE), (Strings{"STANDARD", "DIMTEXT"})) << "the dimension style's text style stays";

  // Without the header variable nothing uses MINE. Its reference still counts in the round that
  // deletes it, so DIMTEXT goes only in the next.
  load(drawing("AC1015", tables, "", ""));
  dbRestore(DB_CNV, DB_ORG);
  EXPECT_EQ(sweepUnusedRecords(DB_CNV, DXF_ACAD2000, 1), 1);
  EXPECT_EQ(names(DB_CNV, LK_DIMSTYLE), Strings{});
  EXPECT_EQ(sweepUnusedRecords(DB_CNV, DXF_ACAD2000, 1), 1) << "the unused dimension style frees it next round";
  EXPECT_EQ(names(DB_CNV, LK_STYLE), Strings{"STANDARD"});
}

TEST_F(RecordSweep, WithoutDeletingOnlyTheFlagsChange) {
  load(drawing("AC1009", kSweepTables, "", ""));
  dbRestore(DB_CNV, DB_ORG);
  // Returns 0 although all three layers are unused, because nothing is deleted.
  EXPECT_EQ(sweepUnusedRecords(DB_CNV, DXF_R12J, 0), 0);
  EXPECT_EQ(names(DB_CNV, LK_LAYER).size(), 3u);
  // Record 1 is USED; this drawing has no entities, so even that layer is marked unused.
  EXPECT_EQ(list(DB_CNV, LK_LAYER).records[1].inUse, 0);
}

}  // namespace
}  // namespace tessaly::testing
