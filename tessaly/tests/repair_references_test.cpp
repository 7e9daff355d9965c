// References to missing records, undefined blocks and repeated names in the
// first pass; dimension kinds, empty texts and BYLAYER declarations in the second.
#include "tests/repair_support.h"

#include "dimension/dimension_ops.h"

namespace tessaly::testing {
namespace {

using References = RepairTest;

// Shared by the five tests here. Layers WALL and wall differ only in case, two text styles have
// empty names, and ISO is the one dimension style. CONTINUOUS is the one linetype, so a reference
// to CENTER has no record to find.
const std::string kTables = dxfText({
    "0|TABLE|2|LTYPE|70|1|0|LTYPE|2|CONTINUOUS|70|0|3||72|65|73|0|40|0.0|0|ENDTAB",
    "0|TABLE|2|LAYER|70|3|0|LAYER|2|0|70|0|62|7|6|CONTINUOUS|0|LAYER|2|WALL|70|0|62|7|6|CONTINUOUS",
    "0|LAYER|2|wall|70|0|62|1|6|CONTINUOUS|0|ENDTAB",
    "0|TABLE|2|STYLE|70|2|0|STYLE|2||70|0|40|0|41|1|50|0|71|0|42|1|3|txt|4|",
    "0|STYLE|2||70|0|40|0|41|1|50|0|71|0|42|1|3|txt|4||0|ENDTAB",
    "0|TABLE|2|DIMSTYLE|70|1|0|DIMSTYLE|2|ISO|70|0|0|ENDTAB",
});

TEST_F(References, MissingRecordsAreAddedUnderRepairedNames) {
  load(drawing("AC1009", kTables, "",
               dxfText({"0|LINE|8|new layer|6|CENTER|10|0|20|0|11|1|21|1", "0|LINE|8|0|6|center|10|0|20|0|11|1|21|1",
                        "0|TEXT|8|0|7|MISSING|10|0|20|0|40|1|1|A"})));
  // The order of these two calls fixes the order of the log below: the linetype message comes
  // first, then layer and text style.
  repairLinetypeRefs();
  repairNamedRefs();
  EXPECT_EQ(names(DB_ORG, LK_LTYPE), (std::vector<std::string>{"CONTINUOUS", "CENTER"}))
      << "the second reference differs only in case and finds the first record";
  // The layer name is repaired before its record is added: "new layer" has a space, so it becomes
  // NEW_LAYER and goes to the end of the table. The clash of WALL and wall is left alone by these
  // two passes.
  EXPECT_EQ(names(DB_ORG, LK_LAYER), (std::vector<std::string>{"0", "WALL", "wall", "NEW_LAYER"}));
  EXPECT_EQ(str(&entity(DB_ORG, 0).attr.layer), "NEW_LAYER");
  // This entity asked for "center". The reference now carries the spelling of the record it found,
  // so a missing name yields one record however its case varies.
  EXPECT_EQ(str(&entity(DB_ORG, 1).attr.linetype), "CENTER");
  EXPECT_EQ(text(entity(DB_ORG, 2), 7), "MISSING");
  EXPECT_EQ(names(DB_ORG, LK_STYLE), (std::vector<std::string>{"", "", "MISSING"}));
  std::vector<std::string> log = takeLogWithoutLines();
  // One message for each added record, naming the entity that first needed it; the second CENTER
  // reference adds none.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "＊ "
                     "線種「CENTER」がテーブルにありませんでしたので、中心線として追加定義しました。（N行目のLINE要素な"
                     "どからの参照）",
                     "＊ 画層「new "
                     "layer」がテーブルに無く、名称も不備なため、「NEW_"
                     "LAYER」に修復し、デフォルト内容で追加定義しました。（N行目のLINE要素などからの参照）",
                     "＊ "
                     "字体「MISSING」がテーブルにありませんでしたので、デフォルト内容で追加定義しました。（N行目のTEXT"
                     "要素などからの参照）"}));
}

TEST_F(References, UndefinedDimensionStylesAreDropped) {
  // The first leader names ISO in lower case and must match. The other two name styles that the
  // table does not hold.
  load(drawing(
      "AC1009", kTables, "",
      dxfText({"0|LEADER|8|0|3|iso|10|0|20|0", "0|LEADER|8|0|3|NONE|10|0|20|0", "0|LEADER|8|0|3|NONE2|10|0|20|0"})));
  repairNamedRefs();
  EXPECT_EQ(text(entity(DB_ORG, 0), 3), "ISO");
  // Only group 3 is dropped. The leaders themselves stay, which is why indices 1 and 2 can still
  // be read.
  EXPECT_FALSE(fieldPresent(componentField(entity(DB_ORG, 1), 3)));
  EXPECT_FALSE(fieldPresent(componentField(entity(DB_ORG, 2), 3)));
  std::vector<std::string> log = takeLog();
  // Two references were dropped but one line is logged: it quotes the first, NONE, and covers
  // NONE2 with "など".
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("LEADER要素が「NONE」を参照、など）"), std::string::npos);
}

TEST_F(References, UndefinedBlocksLoseTheirReferencesAndRepeatedNamesAreResolved) {
  load(drawing(
      "AC1009", kTables,
      dxfText({"0|BLOCK|8|0|2|B|70|0|10|0|20|0|0|ENDBLK|8|0", "0|BLOCK|8|0|2|b|70|0|10|0|20|0|0|ENDBLK|8|0",
               "0|BLOCK|8|0|2|*U1|70|1|10|0|20|0|0|ENDBLK|8|0", "0|BLOCK|8|0|2|*u1|70|1|10|0|20|0|0|ENDBLK|8|0"}),
      dxfText(
          {"0|INSERT|8|0|2|b|10|0|20|0", "0|INSERT|8|0|2|NOWHERE|10|0|20|0", "0|INSERT|8|0|2|NOWHERE2|10|0|20|0"})));
  removeUndefinedBlockRefs();
  // Unlike a dimension style, an undefined block takes the whole INSERT with it, so three entities
  // become one.
  EXPECT_EQ(entityCount(DB_ORG), 1);
  EXPECT_EQ(text(entity(DB_ORG, 0), 2), "B");
  renameDuplicateBlocks();
  std::vector<std::string> blocks = names(DB_ORG, LK_BLOCK);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0], "B");
  // rfind with position 0 tests for a prefix. The later block of a pair is renamed and the first
  // keeps its name.
  EXPECT_EQ(blocks[1].rfind("DUPBLK_", 0), 0u) << blocks[1];
  EXPECT_EQ(blocks[3].rfind("*DUPBLK_", 0), 0u) << blocks[3];
  // The number starts after 7 characters in "DUPBLK_" and after 8 in "*DUPBLK_". If blocks[1] were
  // DUPBLK_5, blocks[3] would have to be *DUPBLK_6; the starting value itself is not assumed.
  EXPECT_EQ(std::stoul(blocks[3].substr(8)), std::stoul(blocks[1].substr(7)) + 1) << "one counter";
  // Repeated layers are deleted, not renamed as blocks are: wall goes and WALL stays.
  removeDuplicateRecords(LK_LAYER);
  removeDuplicateRecords(LK_STYLE);
  EXPECT_EQ(names(DB_ORG, LK_LAYER), (std::vector<std::string>{"0", "WALL"}));
  EXPECT_EQ(names(DB_ORG, LK_STYLE).size(), 2u) << "empty style names are all kept";
  std::vector<std::string> log = takeLogWithoutLines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].find("（N行目からのINSERT要素が参照している複合図形「NOWHERE」が未定義、など）"), std::string::npos)
      << log[0];
  EXPECT_NE(log[1].find("（「b」が重複、後者を「" + blocks[1] + "」と改名、など）"), std::string::npos);
  EXPECT_EQ(log[2], "＊ 画層テーブルで名称が重複しているものは、後者を削除しました。（「wall」など）");
}

TEST_F(References, DimensionsATargetLacksBecomeInserts) {
  std::string dims;
  // Four dimensions differing in group 70: 6, the abnormal 7, 1 with an oblique angle of 30 in
  // group 52, and a plain 0.
  for (const char* row : {"70|6", "70|7", "70|1|52|30", "70|0"})
    dims += dxfText({"0|DIMENSION|8|0|2|*D1|10|0|20|0|13|1|23|0|14|2|24|0", row});
  load(drawing("AC1009", kTables, dxfText({"0|BLOCK|8|0|2|*D1|70|1|10|0|20|0|0|ENDBLK|8|0"}), dims));
  std::vector<int> replaced;
  repairSteps().dimensionToInsert = [&](Cts* records, int r, int d) {
    replaced.push_back(d);
    records[r].dats[d].type = DT_INSERT;
  };
  struct Case {
    int version;
    std::vector<int> replaced;
    std::vector<std::string> prefixes;
  } cases[] = {
      {DXF_GX5,
       {1},
       {"＊ DIMENSION要素でGr.70値が異常なものは、INSERT要素に置換しました。（「*D1」のGr.70値が7、など）"}},
      {DXF_GX3,
       {0, 1, 2},
       {"＊ ３点角度や基準線寸法線はGX5以降の要素ですので、", "＊ DIMENSION要素でGr.70値が異常なもの",
        "＊ 斜め寸法線は"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Each round starts from the drawing as read, because the step above changes entity types.
    dbRestore(DB_CNV, DB_ORG);
    currentSettings().CNV_VER = c.version;
    replaced.clear();
    // The Gr.70 message is expected in both rounds, so the flags that limit a message to one
    // appearance are cleared in between.
    clearRepairOnceFlags(0, REPAIR_ONCE_COUNT);
    replaceUnsupportedDimensions(LK_ENTITIES);
    EXPECT_EQ(replaced, c.replaced);
    std::vector<std::string> log = takeLog();
    ASSERT_EQ(log.size(), c.prefixes.size());
    for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].rfind(c.prefixes[i], 0), 0u) << log[i];
  }
  // Groups 13 and 14 start at (1, 0) and (2, 0). With both X values zeroed the two points meet at
  // (0, 0), and the dimension counts as degenerate.
  Dat& degenerate = entity(DB_ORG, 3);
  EXPECT_EQ(isDegenerateDimension(degenerate), 0);
  lgcSetDXFVAL_FLT(componentField(degenerate, 13), 0.0, DXFVAL_PRESENT);
  lgcSetDXFVAL_FLT(componentField(degenerate, 14), 0.0, DXFVAL_PRESENT);
  EXPECT_EQ(isDegenerateDimension(degenerate), 1);
}

TEST_F(References, EmptyTextsAndByLayerDeclarations) {
  load(drawing("AC1009", kTables, "",
               dxfText({"0|TEXT|8|0|10|0|20|0|40|1|1|", "0|TEXT|8|0|62|256|6|BYLAYER|10|0|20|0|40|1|1|A",
                        "0|LINE|8|0|10|0|20|0|11|1|21|1"})));
  dbRestore(DB_CNV, DB_ORG);
  removeEmptyTexts();
  // The empty text is gone and the indices move up: 0 is now the text "A", 1 the line.
  EXPECT_EQ(entityCount(DB_CNV), 2);
  EXPECT_EQ(
      takeLogWithoutLines(),
      (std::vector<std::string>{"： 改行だけで文字を持たないTEXT要素を全て削除しました。（N行目からの要素など）"}));
  // Colour and linetype are switched separately. With 0 an explicit BYLAYER colour (62 = 256) is
  // removed; with 1 the linetype stays declared, and the line, which had no group 6, receives
  // BYLAYER.
  currentSettings().COL_DECL_BYLY = 0;
  currentSettings().LTYPE_DECL_BYLY = 1;
  applyByLayerDeclaration(DB_CNV);
  EXPECT_FALSE(fieldPresent(&entity(DB_CNV, 0).attr.color));
  EXPECT_TRUE(fieldPresent(&entity(DB_CNV, 0).attr.linetype));
  EXPECT_EQ(str(&entity(DB_CNV, 1).attr.linetype), "BYLAYER");
  EXPECT_TRUE(fieldPresent(&entity(DB_CNV, 1).attr.linetype));
}

}  // namespace
}  // namespace tessaly::testing
