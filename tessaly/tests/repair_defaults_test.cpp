// Records added with default content when a reference names one that is missing.
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

// Fixture that runs each test in slot DB_ORG after createRoot(). The tests call an adder, then
// read the new record back through the helpers, field by field, by group code.
class DefaultRecords : public RepairTest {
 protected:
  void SetUp() override {
    RepairTest::SetUp();
    createRoot();
  }
  static int id(const char* text) { return dbStrRegister(DB_ORG, text); }
  // Takes the final record of the table, so it finds a new one only for adders that append. The
  // list must not be empty, since the index is count - 1. The block test indexes its list
  // directly, because new blocks go to the front.
  static Dat& last(int kind) {
    DbListEntry& l = list(DB_ORG, kind);
    return l.records[l.count - 1].dats[0];
  }
  // Reads as many pattern groups as the component's own count says, so a solid linetype with count
  // 0 yields an empty vector. In DXF a positive value is a drawn dash, a negative one a gap and 0
  // a dot.
  static std::vector<double> dashes(const Dat& ltype) {
    std::vector<double> out;
    int n = componentCount(ltype.component, LTYPE_GROUP_COUNT);
    const Grp* g = componentPointer<const Grp>(ltype.component, LTYPE_GROUPS);
    for (int i = 0; i < n; ++i) {
      double v = g[i].value.d;
      out.push_back(v);
    }
    return out;
  }
};

// The pattern is picked by a word found inside the name, not by the whole name: "MYCENTER2" still
// gets the centre pattern. A name holding none of the words becomes a solid line.
TEST_F(DefaultRecords, LinetypesTakeThePatternOfTheFirstMatchingName) {
  struct Case {
    const char* name;
    const char* description;
    std::vector<double> dashes;
    // Sum of the absolute dash values: for MYCENTER2, 0.75 + 0.125 + 0.125 + 0.125 = 1.125.
    double total;
  } cases[] = {
      {"HIDDENDOT", "点線", {0.0, -0.25}, 0.25},  // "DOT" is tested before "HIDDEN"
      {"MYCENTER2", "中心線２", {0.75, -0.125, 0.125, -0.125}, 1.125},
      {"center", "実線", {}, 0.0},  // the tests are case-sensitive
      {"BYLAYER", "既定線種 BYLAYER", {}, 0.0},
      {"PLAIN", "実線", {}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* d = addLtypeRecord(DB_ORG, id(c.name), id(c.name), 1);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d, c.description);
    Dat& lt = last(LK_LTYPE);
    EXPECT_EQ(dashes(lt), c.dashes);
    // The fallback -1 keeps an absent group apart from the legitimate total 0.0 of a solid line;
    // the same holds for the dash count below.
    EXPECT_EQ(lgcGetDVal(componentField(lt, 40), -1), c.total);
    EXPECT_EQ(lgcGetIVal(componentField(lt, 73), -1), static_cast<int>(c.dashes.size()));
    EXPECT_EQ(lgcGetIVal(componentField(lt, 72), 0), 65);
    EXPECT_NE(lt.handleLow, 0u);
  }
  // Relies on the loop having added "PLAIN" last: the lookup ignores case, although the choice of
  // pattern does not.
  EXPECT_EQ(addLtypeRecord(DB_ORG, id("plain"), -1, 1), nullptr) << "an existing name (without case) is not added";
}

TEST_F(DefaultRecords, LayersKeepColoursWithinRangeAndBringTheirLinetype) {
  // The magnitude 300 is beyond the colour range, so the colour becomes 7. The negative -5 below
  // is within range and keeps its sign, which in DXF marks a layer that is off.
  EXPECT_NE(repairAddLayer(DB_ORG, id("A"), id("A"), id("DASHED"), -300, 1), 0);
  EXPECT_EQ(lgcGetIVal(componentField(last(LK_LAYER), 62), 0), 7);
  EXPECT_EQ(text(last(LK_LAYER), 6), "DASHED");
  // Linetype -1 means none was named, so the layer brings CONTINUOUS into the linetype table.
  EXPECT_NE(addLayerRecord(DB_ORG, id("B"), id("B"), -1, -5, 1), 0);
  EXPECT_EQ(lgcGetIVal(componentField(last(LK_LAYER), 62), 0), -5);
  EXPECT_EQ(names(DB_ORG, LK_LTYPE), (std::vector<std::string>{"DASHED", "CONTINUOUS"}));
  // "a" equals the existing "A" without case, so nothing is added and the log gets no line.
  EXPECT_EQ(addLayerRecord(DB_ORG, id("a"), id("a"), -1, 7, 1), 0);
  // The linetype is noted before the layer that needed it. Layer B has no line of its own, since
  // addLayerRecord adds it silently, but the default linetype it brought is still noted.
  EXPECT_EQ(takeLog(),
            (std::vector<std::string>{
                "＊ 線種「DASHED」がテーブルにありませんので、破線として登録しました。",
                "＊ 画層「A」がテーブルにありませんので追加しました。",
                "＊ 修復に用いるため、線種テーブルにデフォルト線種「CONTINUOUS」を実線として登録しました。"}));
}

TEST_F(DefaultRecords, StylesTakeTheBigFontOfTheOutputProfile) {
  // With -1 for the name the style is called DEFAULT, which is why the same call further down
  // finds it present and returns 0.
  EXPECT_EQ(repairAddStyle(DB_ORG, -1, -1, 1), 1);
  EXPECT_EQ(text(last(LK_STYLE), 4), "BIGFONT");
  EXPECT_EQ(text(last(LK_STYLE), 3), "TXT");
  EXPECT_DOUBLE_EQ(lgcGetDVal(componentField(last(LK_STYLE), 41), 0), 0.6);
  // The big font is looked up when a record is added, so this change affects S2 and not the style
  // made before it.
  currentSettings().OEMSPEC = -3;
  EXPECT_EQ(addStyleRecord(DB_ORG, id("S2"), -1, 1), 1);
  EXPECT_EQ(text(last(LK_STYLE), 4), "EXTFONT");
  EXPECT_EQ(repairAddStyle(DB_ORG, -1, -1, 1), 0) << "DEFAULT exists";
  EXPECT_EQ(takeLog(),
            (std::vector<std::string>{"＊ 修復に用いるため、字体テーブルにデフォルト字体「DEFAULT」を登録しました。"}));
}

TEST_F(DefaultRecords, MultilineStylesFollowTheirMline) {
  // Without an MLINE to follow, the style gets two elements at offsets 0.5 and -0.5.
  ASSERT_NE(addMlineStyleRecord(DB_ORG, -1, -1, 1, nullptr), 0);
  Dat& standard = last(LK_MLINESTYLE);
  ASSERT_EQ(componentCount(standard.component, MLINESTYLE_ELEMENT_COUNT), 2);
  // Elements lie one after another, MLINESTYLE_ELEMENT_SIZE bytes each: the offset at byte 0, the
  // colour at byte 10 and the linetype at byte 16.
  const char* e = componentPointer<const char>(standard.component, MLINESTYLE_ELEMENTS);
  EXPECT_EQ(fieldReal(e), 0.5);
  EXPECT_EQ(fieldReal(e + MLINESTYLE_ELEMENT_SIZE), -0.5);
  EXPECT_EQ(lgcGetIVal(componentField(standard, 62), 0), 256);
  EXPECT_EQ(lgcGetDVal(componentField(standard, 51), 0), 90.0);
  EXPECT_EQ(lgcGetDVal(componentField(standard, 52), 0), 90.0);

  // An MLINE of three elements at offsets 1, 0 and -1 (scale 2), colour 3, linetype DASHED.
  Dat mline{};
  mline.type = DT_MLINE;
  std::vector<Grp> groups = {textGroup(0, "MLINE"), textGroup(6, "DASHED"), intGroup(62, 3),  textGroup(2, "X"),
                             realGroup(40, 2.0),    intGroup(73, 3),        realGroup(11, 0), realGroup(21, 0)};
  // Each element adds four groups, 20 in total with the eight above. The first 41 is the offset
  // already multiplied by the scale, so 2.0, 0.0 and -2.0 must come back divided by 2.
  for (double offset : {2.0, 0.0, -2.0})
    for (Grp g : {intGroup(74, 2), realGroup(41, offset), realGroup(41, 0), intGroup(75, 0)}) groups.push_back(g);
  lgcCreateDATByGRPs(DB_ORG, &mline, LK_ENTITIES, DT_MLINE, 1, 0, groups.data(), static_cast<int>(groups.size()));
  ASSERT_NE(addMlineStyleRecord(DB_ORG, id("X"), id("X"), 1, &mline), 0);
  Dat& made = last(LK_MLINESTYLE);
  ASSERT_EQ(componentCount(made.component, MLINESTYLE_ELEMENT_COUNT), 3);
  e = componentPointer<const char>(made.component, MLINESTYLE_ELEMENTS);
  for (int i = 0; i < 3; ++i) {
    const char* element = e + i * MLINESTYLE_ELEMENT_SIZE;
    EXPECT_EQ(fieldReal(element), 1.0 - i);
    EXPECT_EQ(fieldInt(element + 10), 3);
    EXPECT_EQ(str(element + 16), "DASHED");
  }
  // The MLINE was never put in a list, so the test releases its contents itself.
  lgcClearDATs(&mline, 1);
}

TEST_F(DefaultRecords, BlocksGoFirstWithAnEndAndNoHandle) {
  // A block has no default name to fall back on, unlike a style or a multiline style, so -1 adds
  // nothing.
  EXPECT_EQ(addBlockRecord(DB_ORG, -1, -1, 1, 0), 0);
  ASSERT_EQ(addBlockRecord(DB_ORG, id("B1"), id("B1"), 1, 2), 1);
  ASSERT_EQ(addBlockRecord(DB_ORG, id("B2"), id("B2"), 1, 0), 1);
  EXPECT_EQ(names(DB_ORG, LK_BLOCK), (std::vector<std::string>{"B2", "B1"}));
  // B2 was inserted ahead of B1, so index 1 is B1, the block made with flag 2.
  Cts& b = list(DB_ORG, LK_BLOCK).records[1];
  ASSERT_EQ(b.datCount, 2);
  EXPECT_EQ(b.dats[0].type, DT_BLOCK);
  EXPECT_EQ(b.dats[1].type, DT_ENDBLK);
  EXPECT_EQ(b.dats[0].handleLow, 0u);
  EXPECT_EQ(lgcGetIVal(componentField(b.dats[0], 70), -1), 2);
}

}  // namespace
}  // namespace tessaly::testing
