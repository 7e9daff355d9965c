// Layers, linetypes and text styles added, renamed and reassigned by the
// settings, and the font files of text styles replaced.
#include "convert/tables.h"
#include "tests/convert_tables_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

// Group 73 is 0, so the linetype has no dash elements whatever its name says; the tests look at
// names and references, not at patterns.
std::string ltype(const char* name) {
  return dxfText({"0|LTYPE|2"}) + name + "\n" + dxfText({"70|0|3||72|65|73|0|40|0"});
}
std::string layer(const char* name, const char* linetype) {
  return dxfText({"0|LAYER|2"}) + name + "\n" + dxfText({"70|0|62|7|6"}) + linetype + "\n";
}
// A null font leaves group 3 out altogether, which is not the same as an empty font name.
std::string style(const char* name, const char* font) {
  std::string s = dxfText({"0|STYLE|2"}) + name + "\n" + dxfText({"70|0|40|0|41|1|50|0|71|0|42|2.5"});
  return font ? s + dxfText({"3"}) + font + "\n" : s;
}
// The count in group 70 is a fixed 4, whatever number of records follows.
std::string table(const char* name, const std::string& records) {
  return dxfText({"0|TABLE|2"}) + name + "\n" + dxfText({"70|4"}) + records + dxfText({"0|ENDTAB"});
}
std::string line(const char* layerName, const char* linetype) {
  return dxfText({"0|LINE|8"}) + layerName + "\n" + dxfText({"6"}) + linetype + "\n" + dxfText({"10|0|20|0|11|1|21|1"});
}
std::string text(const char* layerName, const char* styleName) {
  return dxfText({"0|TEXT|8"}) + layerName + "\n" + dxfText({"7"}) + styleName + "\n" +
         dxfText({"10|0|20|0|40|2.5|1|abc"});
}

// Layers 0, A (DASHED), B, C; linetypes CONTINUOUS, DASHED, HIDDEN; styles
// STANDARD (txt), S1 (romans), S2 (no font file); the header's current layer,
// linetype and style are A, DASHED and S1.
const std::string kDrawing = [] {
  // The linetypes come first, as the layers name them. A test that needs another record should
  // append it, since several expectations list the names in table order.
  std::string tables = table("LTYPE", ltype("CONTINUOUS") + ltype("DASHED") + ltype("HIDDEN")) +
                       table("LAYER", layer("0", "CONTINUOUS") + layer("A", "DASHED") + layer("B", "CONTINUOUS") +
                                          layer("C", "HIDDEN")) +
                       table("STYLE", style("STANDARD", "txt") + style("S1", "romans") + style("S2", nullptr));
  // Tests address these entities by index: 0 is the line on A, 1 the text on A, 2 the line on B
  // and 3 the text on C.
  std::string d =
      drawing("AC1009", tables, "", line("A", "DASHED") + text("A", "S1") + line("B", "HIDDEN") + text("C", "S2"));
  // The variables go in front of $ACADVER, inside the header section. The search text must match
  // the padded group code exactly: if it is not found, insert throws while the constant is being
  // initialised, before any test runs.
  d.insert(d.find("  9\n$ACADVER"), dxfText({"9|$CLAYER|8|A|9|$CELTYPE|6|DASHED|9|$TEXTSTYLE|7|S1"}));
  return d;
}();

class TableChanges : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    prepare(kDrawing);
  }
  // The variable must exist, as the pointer is not checked. Its value is a text ID, which strText
  // turns into the name.
  static std::string header(const char* name, int code) {
    return strText(dbGetHeaderVarValue(DB_CNV, name, code)->value.i);
  }
  static Strings entityLayers() {
    Strings out;
    for (int i = 0; i < entityCount(DB_CNV); ++i) out.push_back(layerOf(entity(DB_CNV, i)));
    return out;
  }
  // Entities without a component for the code are skipped, so places in the result are not entity
  // indices: code 7 gives two strings here, for the two TEXTs among four entities.
  static Strings entityFields(int code) {
    Strings out;
    for (int i = 0; i < entityCount(DB_CNV); ++i)
      if (const char* f = componentField(entity(DB_CNV, i), code)) out.push_back(str(f));
    return out;
  }
  static Strings inUse(int kind) {
    Strings out;
    DbListEntry& l = list(DB_CNV, kind);
    for (int r = 0; r < l.count; ++r)
      if (l.records[r].inUse) out.push_back(strText(l.records[r].nameId));
    return out;
  }
  // Clears the flags set while the drawing was prepared, so that those found later come from the
  // step under test.
  static void clearInUse(int kind) {
    DbListEntry& l = list(DB_CNV, kind);
    for (int r = 0; r < l.count; ++r) l.records[r].inUse = 0;
  }
};

TEST_F(TableChanges, AdditionsSkipExistingNamesAndTakeOnlyExistingLinetypes) {
  // An ADD_LAY entry takes three lines: name, linetype and colour. The names "0", "hidden" and
  // "S1" are there already, "hidden" in another case, and each is skipped with a message.
  settings(
      "ADD_LAY\n0\nDASHED\n3\nADD_LAY\nNEW1\nDASHED\n3\nADD_LAY\nNEW2\nNOPE\n4\nADD_LTYPE\nhidden\nADD_LTYPE\nDOT\n"
      "ADD_STYLE\nS1\nADD_STYLE\nS3\n");
  addLinetypesFromSettings();
  addLayersFromSettings();
  addStylesFromSettings();
  EXPECT_EQ(names(DB_CNV, LK_LAYER), (Strings{"0", "A", "B", "C", "NEW1", "NEW2"}));
  EXPECT_EQ(names(DB_CNV, LK_LTYPE), (Strings{"CONTINUOUS", "DASHED", "HIDDEN", "DOT"})) << "NOPE is not made";
  EXPECT_EQ(names(DB_CNV, LK_STYLE), (Strings{"STANDARD", "S1", "S2", "S3"}));
  EXPECT_EQ(recordText(LK_LAYER, "NEW1", 6), "DASHED");
  // An unknown linetype falls back to CONTINUOUS, while the colour of the same entry, 4, is still
  // used.
  EXPECT_EQ(recordText(LK_LAYER, "NEW2", 6), "CONTINUOUS");
  EXPECT_EQ(fieldInt(componentField(record(LK_LAYER, "NEW2").dats[0], 62)), 4);
  for (auto [kind, name] : {std::pair{LK_LAYER, "NEW1"}, {LK_LTYPE, "DOT"}, {LK_STYLE, "S3"}})
    EXPECT_EQ(record(kind, name).inUse, 0) << name;
  std::vector<std::string> log = takeLog();
  EXPECT_TRUE(logHas(log, "： 線種「hidden」はすでに存在していますので、テーブル追加はしません。"));
  EXPECT_TRUE(logHas(log, "： 画層「0」はすでに存在していますので、テーブル追加はしません。"));
  EXPECT_TRUE(logHas(log, "： 字体「S1」はすでに存在していますので、テーブル追加はしません。"));
}

TEST_F(TableChanges, RenamingFollowsEveryReferenceAndAgainForALaterEntry) {
  // Entries apply in order, each to the result of the one before: A becomes B2 with HIDDEN and
  // colour 5, then B2 becomes C2. The empty linetype and 9999 of the later entries change nothing,
  // so C2 keeps HIDDEN and 5, and D keeps the CONTINUOUS and 7 that B had.
  settings("MOD_LAY\nA\nB2\nHIDDEN\n5\nMOD_LAY\nB2\nC2\n\n9999\nMOD_LAY\nb\nD\n\n9999\n");
  // The argument picks the list and the action: 0 renames records by the MOD entries, 1 moves
  // references by the CNV entries and leaves the old records their names.
  renameOrReassignLayers(0);
  EXPECT_EQ(names(DB_CNV, LK_LAYER), (Strings{"0", "C2", "D", "C"}));
  EXPECT_EQ(header("$CLAYER", 8), "C2");
  EXPECT_EQ(entityLayers(), (Strings{"C2", "C2", "D", "C"}));
  EXPECT_EQ(recordText(LK_LAYER, "C2", 6), "HIDDEN") << "the first entry's linetype and colour";
  EXPECT_EQ(fieldInt(componentField(record(LK_LAYER, "C2").dats[0], 62)), 5);
  EXPECT_EQ(recordText(LK_LAYER, "D", 6), "CONTINUOUS");
  EXPECT_EQ(fieldInt(componentField(record(LK_LAYER, "D").dats[0], 62)), 7);
  EXPECT_EQ(names(DB_ORG, LK_LAYER), (Strings{"0", "A", "B", "C"})) << "slot 0 keeps its names";
  EXPECT_EQ(header("$CLAYER", 8), "C2");
  EXPECT_EQ(std::string(strText(dbGetHeaderVarValue(DB_ORG, "$CLAYER", 8)->value.i)), "A");

  // Layer 0 has a text ID that the engine uses as a constant. The rename has to give the record
  // another ID; overwriting the text behind the ID would rename layer 0 for every user of
  // SID_LAYER0.
  settings("MOD_LAY\n0\nZERO\nNEWTYPE\n9999\n");
  renameOrReassignLayers(0);
  EXPECT_EQ(names(DB_CNV, LK_LAYER)[0], "ZERO");
  EXPECT_STREQ(strText(SID_LAYER0), "0") << "the engine's own name of layer 0 stays";
  EXPECT_EQ(recordText(LK_LAYER, "ZERO", 6), "NEWTYPE");
  // Unlike ADD_LAY, which falls back to CONTINUOUS, a rename registers the missing linetype, and
  // marks it in use because the layer now refers to it.
  EXPECT_EQ(names(DB_CNV, LK_LTYPE).back(), "NEWTYPE") << "a missing linetype is made";
  EXPECT_EQ(record(LK_LTYPE, "NEWTYPE").inUse, 1);
  EXPECT_TRUE(logHas(takeLog(), "＊ 線種「NEWTYPE」がテーブルにありませんので、実線として登録しました。"));
}

TEST_F(TableChanges, ReassigningMovesReferencesAndTheInUseFlags) {
  settings("CNV_LAY\nA\nB\nCNV_LAY\nc\nNEWLAY\n");
  // Only A starts out in use, so the expected list shows the flag leaving A and arriving at B.
  // NEWLAY is flagged as well, although the flag of C, whose references it takes, was cleared.
  clearInUse(LK_LAYER);
  record(LK_LAYER, "A").inUse = 1;
  renameOrReassignLayers(1);
  EXPECT_EQ(names(DB_CNV, LK_LAYER), (Strings{"0", "A", "B", "C", "NEWLAY"})) << "names stay, a missing target is made";
  EXPECT_EQ(inUse(LK_LAYER), (Strings{"B", "NEWLAY"}));
  EXPECT_EQ(header("$CLAYER", 8), "B");
  EXPECT_EQ(entityLayers(), (Strings{"B", "B", "B", "NEWLAY"}));
  EXPECT_TRUE(fieldPresent(&entity(DB_CNV, 0).attr.layer));
  // Comparing IDs is stricter than comparing names: the entity must hold the very ID of the
  // record, not another ID with equal text.
  EXPECT_EQ(entity(DB_CNV, 0).attr.layer.value, record(LK_LAYER, "B").nameId) << "the target record's name ID";
}

TEST_F(TableChanges, LinetypesAndStylesChangeInTheirOwnPlaces) {
  // One block carries a rename for linetypes and a reassignment for styles, so each call below
  // must pick out its own kind of entry.
  settings("MOD_LTYPE\nDASHED\nDASH2\nCNV_STYLE\nS1\nS2\n");
  dbGetHeaderVarValue(DB_CNV, "$CELTYPE", 6)->value.i = record(LK_LTYPE, "DASHED").nameId;  // pass 1 made it CONTINUOUS
  renameOrReassignLinetypes(0);
  renameOrReassignStyles(1);
  EXPECT_EQ(names(DB_CNV, LK_LTYPE), (Strings{"CONTINUOUS", "DASH2", "HIDDEN"}));
  EXPECT_EQ(recordText(LK_LAYER, "A", 6), "DASH2");
  EXPECT_EQ(header("$CELTYPE", 6), "DASH2");
  EXPECT_EQ(str(&entity(DB_CNV, 0).attr.linetype), "DASH2");
  EXPECT_EQ(header("$TEXTSTYLE", 7), "S2");
  // The text on A moved from S1 to S2 and the one on C had S2 from the start, so both now share a
  // style.
  EXPECT_EQ(entityFields(7), (Strings{"S2", "S2"}));

  // This round works on the result of the first. As $TEXTSTYLE and both texts already point to S2,
  // the rename to NARROW must reach all three.
  settings("CNV_LTYPE\nhidden\nCONTINUOUS\nMOD_STYLE\nS2\nNARROW\n");
  renameOrReassignLinetypes(1);
  renameOrReassignStyles(0);
  EXPECT_EQ(recordText(LK_LAYER, "C", 6), "CONTINUOUS");
  EXPECT_EQ(str(&entity(DB_CNV, 2).attr.linetype), "CONTINUOUS");
  EXPECT_EQ(names(DB_CNV, LK_STYLE), (Strings{"STANDARD", "S1", "NARROW"}));
  EXPECT_EQ(entityFields(7), (Strings{"NARROW", "NARROW"}));
  EXPECT_EQ(header("$TEXTSTYLE", 7), "NARROW");
}

TEST_F(TableChanges, FontFilesAreReplacedByListAndDefaultOrSetPerStyle) {
  // Clearing the flags marks the font of S2 as absent, whatever the preparation left in the field,
  // so the default entry has to set both the value and its presence.
  setFieldFlags(componentField(record(LK_STYLE, "S2").dats[0], 3), 0);
  // Each entry pairs an old font file with a new one, and ROMANS matches the "romans" of S1 in
  // spite of the case.
  settings("CNV_FONT1\nROMANS\nromanc\nCNV_FONT1\n\nextfont\nCNV_FONT1\ntxt\nsimplex\nCNV_FONT2\n\nbig2\n");
  reassignFontsAll();
  EXPECT_EQ(recordText(LK_STYLE, "STANDARD", 3), "simplex");
  EXPECT_EQ(recordText(LK_STYLE, "S1", 3), "romanc");
  const char* s2font = componentField(record(LK_STYLE, "S2").dats[0], 3);
  EXPECT_TRUE(fieldPresent(s2font));
  EXPECT_EQ(str(s2font), "extfont") << "the entry with an empty name is the default";
  for (const char* name : {"STANDARD", "S1", "S2"})
    EXPECT_EQ(recordText(LK_STYLE, name, 4), "big2") << name << " had no big font";

  // These entries are keyed by the name of the style, not by its font file. "s2" matches S2, NONE
  // matches no style and is passed over, and STANDARD, which is not named, keeps the simplex of
  // the step before.
  settings("CHG_FONT1\nS1\nmyfont\nCHG_FONT1\nNONE\nx\nCHG_FONT2\ns2\nbigx\n");
  setFontsByStyle();
  EXPECT_EQ(recordText(LK_STYLE, "S1", 3), "myfont");
  EXPECT_EQ(recordText(LK_STYLE, "S2", 4), "bigx");
  EXPECT_EQ(recordText(LK_STYLE, "STANDARD", 3), "simplex");
}

}  // namespace
}  // namespace tessaly::testing
