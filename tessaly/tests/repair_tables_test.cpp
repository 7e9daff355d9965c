// Symbol tables made to fit a version.
#include "repair/table_checks.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

using TableChecks = RepairTest;
using Strings = std::vector<std::string>;

// Group 73 is taken from the number of dashes, but the total in group 40 is written as given, so a
// case can pass one that disagrees with its dashes. Each dxfText call ends on a bare code, and the
// text appended next becomes its value.
std::string ltype(const char* name, std::initializer_list<const char*> dashes, const char* total) {
  std::string out = dxfText({"0|LTYPE|2"}) + name + "\n" + dxfText({"70|0|3||72|65|73"}) +
                    std::to_string(dashes.size()) + "\n" + dxfText({"40"}) + total + "\n";
  for (const char* d : dashes) out += dxfText({"49"}) + d + "\n";
  return out;
}

// Reads the dashes back from the record's stored groups, keeping those with code 49 in their order
// and skipping the others.
std::vector<double> dashesOf(const Dat& dat) {
  std::vector<double> out;
  int n = componentCount(dat.component, LTYPE_GROUP_COUNT);
  const Grp* g = componentPointer<const Grp>(dat.component, LTYPE_GROUPS);
  for (int i = 0; i < n; ++i)
    if (Grp h = g[i]; h.code == 49) {
      double d = h.value.d;
      out.push_back(d);
    }
  return out;
}

TEST_F(TableChecks, ListsFollowTheVersion) {
  const std::string tables = dxfText({"0|TABLE|2|APPID|70|1|0|APPID|2|MINE|70|0|0|ENDTAB",
                                      "0|TABLE|2|LTYPE|70|2|0|LTYPE|2|BYLAYER|70|0|3||72|65|73|0|40|0.0",
                                      "0|LTYPE|2|BYBLOCK|70|0|3||72|65|73|0|40|0.0|0|ENDTAB"});
  const std::string entities = dxfText({"0|LINE|8|0|10|0|20|0|11|1|21|1|1001|MINE|1000|X"});
  load(drawing("AC1006", tables, "", entities));
  checkTableRecords(DB_ORG, 0);
  EXPECT_EQ(list(DB_ORG, LK_APPID).count, 0) << "GX-3 has no APPID table";
  // Both extended data groups, 1001 and 1000, go once their application has no table to be
  // registered in.
  EXPECT_EQ(entity(DB_ORG, 0).xdata.count, 0) << "and so no registered application";

  load(drawing("AC1009", tables, "", entities));
  // The copy is taken before the check below strips BYLAYER and BYBLOCK from the source, so the
  // R13J check further down starts from the table as read.
  dbRestore(DB_CNV, DB_ORG);
  checkTableRecords(DB_ORG, 0);
  EXPECT_EQ(names(DB_ORG, LK_APPID), Strings{"MINE"});
  EXPECT_EQ(entity(DB_ORG, 0).xdata.count, 2);
  EXPECT_EQ(names(DB_ORG, LK_LTYPE), Strings{}) << "R12J has no BYLAYER and BYBLOCK records";

  currentSettings().CNV_VER = DXF_R13J;
  checkTableRecords(DB_CNV, 1);
  // The drawing has no LAYER or MLINESTYLE table; for R13J the check supplies layer 0, the
  // STANDARD multiline style and the ACAD application.
  EXPECT_EQ(names(DB_CNV, LK_LAYER), Strings{"0"});
  EXPECT_EQ(names(DB_CNV, LK_MLINESTYLE), Strings{"STANDARD"});
  EXPECT_EQ(names(DB_CNV, LK_APPID), (Strings{"MINE", "ACAD"}));
  Strings lt = names(DB_CNV, LK_LTYPE);
  // The sum leaves the order of the records open, and whether others stand beside them.
  EXPECT_EQ(std::count(lt.begin(), lt.end(), "BYLAYER") + std::count(lt.begin(), lt.end(), "BYBLOCK"), 2);
}

TEST_F(TableChecks, LayerColoursAndLinetypes) {
  // Four kinds of colour: above the range, the same but negative (a layer switched off), zero, and
  // none at all. D also has no linetype.
  load(drawing("AC1009",
               dxfText({"0|TABLE|2|LAYER|70|4|0|LAYER|2|A|70|0|62|300|6|CONTINUOUS",
                        "0|LAYER|2|B|70|0|62|-300|6|CONTINUOUS|0|LAYER|2|C|70|0|62|0|6|CONTINUOUS",
                        "0|LAYER|2|D|70|0|0|ENDTAB"}),
               "", ""));
  for (int oemspec : {0, 3}) {
    SCOPED_TRACE(oemspec);
    currentSettings().OEMSPEC = oemspec;
    // Without a fresh copy the second round would see the 7 written by the first instead of 300.
    dbRestore(DB_CNV, DB_ORG);
    currentSettings().CNV_VER = DXF_R12J;
    checkTableRecords(DB_CNV, 0);
    std::vector<int> colours;
    for (int r = 0; r < 4; ++r)
      colours.push_back(lgcGetIVal(componentField(list(DB_CNV, LK_LAYER).records[r].dats[0], 62), 0));
    // With OEMSPEC 0 the value 300 becomes 7, and -300 becomes -7, so the layer stays off. With 3
    // both are kept, but zero and a missing colour still become 7.
    EXPECT_EQ(colours, oemspec == 0 ? (std::vector<int>{7, -7, 7, 7}) : (std::vector<int>{300, -300, 7, 7}));
    EXPECT_EQ(text(list(DB_CNV, LK_LAYER).records[3].dats[0], 6), "CONTINUOUS");
  }
  std::vector<std::string> log = takeLog();
  EXPECT_TRUE(logHas(log, "＊ 画層テーブル「A」のBYLAYER色番号 300 は不正ですので、色番号 7 に変更しました。"));
  EXPECT_TRUE(logHas(log, "＊ 画層テーブル「D」にBYLAYER色番号がありませんでしたので、色番号 7 を追加しました。"));
}

TEST_F(TableChecks, LinetypeDashesAreMadeConsistent) {
  // Two neighbours of the same sign are parted by a gap in mode 0: 0.5, -0.05, 0.5, a total of
  // 1.05. In mode 1 they are added into one dash of 1.0. Three zeros shrink to one. The total
  // counts lengths without sign, so 0.5 and -0.25 give 0.75 and not the stated 2.0.
  struct Case {
    int repairMode;
    std::string record;
    std::vector<double> dashes;
    double total;
    std::vector<const char*> messages;
  } cases[] = {
      {0, ltype("SPLIT", {"0.5", "0.5"}, "1.0"), {0.5, -0.05, 0.5}, 1.05, {"： 線種テーブル「SPLIT」で、同符号値"}},
      {1, ltype("MERGE", {"0.5", "0.5"}, "1.0"), {1.0}, 1.0, {"： 線種テーブル「MERGE」で、同符号値"}},
      {1,
       ltype("ZEROS", {"0", "0", "0"}, "0.0"),
       {0.0},
       0.0,
       {"： 線種テーブル「ZEROS」で、値ゼロ", "＊ 線種テーブル「ZEROS」は、エレメントデータの数に不整合"}},
      {1, ltype("TOTAL", {"0.5", "-0.25"}, "2.0"), {0.5, -0.25}, 0.75, {"＊ 線種テーブル「TOTAL」は、Gr.40値が"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    load(drawing("AC1009", dxfText({"0|TABLE|2|LTYPE|70|1"}) + c.record + dxfText({"0|ENDTAB"}), "", ""));
    currentSettings().LTYPE_REPAIR_ID = c.repairMode;
    checkTableRecords(DB_ORG, 0);
    Dat& lt = list(DB_ORG, LK_LTYPE).records[0].dats[0];
    EXPECT_EQ(dashesOf(lt), c.dashes);
    EXPECT_NEAR(lgcGetDVal(componentField(lt, 40), -1), c.total, 1e-12);
    // The count in group 73 must follow the repaired list: 2 becomes 3 for SPLIT and 1 for MERGE.
    EXPECT_EQ(lgcGetIVal(componentField(lt, 73), -1), static_cast<int>(c.dashes.size()));
    std::vector<std::string> log = takeLog();
    ASSERT_EQ(log.size(), c.messages.size()) << "the split corrects the total without its own message";
    for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].rfind(c.messages[i], 0), 0u) << log[i];
  }
}

TEST_F(TableChecks, StylesGetSaneAnglesAndFonts) {
  // STEEP and SLANT lie on either side of the limit for the oblique angle. The other three have
  // font pairs: a main font in the big font's place, a TrueType font with a big font, and a big
  // font in the main font's place. A row ending in "4|" gives group 4 an empty value.
  const char* rows[] = {"0|STYLE|2|STEEP|70|0|40|0|41|1|50|88|71|0|42|1|3|txt|4|",
                        "0|STYLE|2|SLANT|70|0|40|0|41|1|50|84|71|0|42|1|3|txt|4|",
                        "0|STYLE|2|ROM|70|0|40|0|41|1|50|0|71|0|42|1|3|ROMANS.SHX|4|TXT.SHX",
                        "0|STYLE|2|TT|70|0|40|0|41|1|50|0|71|0|42|1|3|arial.TTF|4|bigfont.shx",
                        "0|STYLE|2|BAD|70|0|40|0|41|1|50|0|71|0|42|1|3|extfont.shx|4|"};
  std::string tables = dxfText({"0|TABLE|2|STYLE|70|5"});
  for (const char* r : rows) tables += dxfText({r});
  load(drawing("AC1009", tables + dxfText({"0|ENDTAB"}), "", ""));
  checkTableRecords(DB_ORG, 0);
  DbListEntry& styles = list(DB_ORG, LK_STYLE);
  // The fallback of -1 tells a missing group from an angle that was set to 0.
  auto value = [&](int r, int code) { return lgcGetDVal(componentField(styles.records[r].dats[0], code), -1); };
  EXPECT_EQ(value(0, 50), 0.0);
  EXPECT_EQ(value(1, 50), 84.0);
  EXPECT_EQ(text(styles.records[2].dats[0], 4), "BIGFONT");
  EXPECT_EQ(text(styles.records[3].dats[0], 4), "");
  EXPECT_EQ(text(styles.records[4].dats[0], 3), "TXT");
  // One message each for STEEP, ROM, TT and BAD; the angle of 84 is accepted silently.
  EXPECT_EQ(takeLog().size(), 4u);
}

TEST_F(TableChecks, MultilineStylesKeepTheirCompleteElements) {
  load(drawing("AC1014", "", "", ""));
  // Group 71 announces four elements, each made of an offset (49), a colour (62) and a linetype
  // (6).
  std::vector<Grp> g = {textGroup(0, "MLINESTYLE"), textGroup(2, "FOUR"), intGroup(70, 0),   textGroup(3, ""),
                        intGroup(62, 256),          realGroup(51, 90),    realGroup(52, 90), intGroup(71, 4)};
  for (int i = 0; i < 4; ++i) {
    g.push_back(realGroup(49, i));
    g.push_back(intGroup(62, 1));
    // The third element lacks its linetype, which makes it incomplete.
    if (i != 2) g.push_back(textGroup(6, "BYLAYER"));
  }
  Cts* rec = addRecord(DB_ORG, LK_MLINESTYLE, "FOUR", DT_MLINESTYLE, 0);
  lgcClearDATs(&rec->dats[0], 1);
  lgcCreateDATByGRPs(DB_ORG, &rec->dats[0], LK_MLINESTYLE, DT_MLINESTYLE, 1, 0, g.data(), static_cast<int>(g.size()));
  checkTableRecords(DB_ORG, 0);
  // Looked up again by name, since the check may add records to the table and rec need not stay
  // valid.
  Dat& style = dbSearchCtsByName(DB_ORG, LK_MLINESTYLE, "FOUR")->dats[0];
  // Two and not three: the elements before the incomplete one are kept, and the fourth is lost
  // although it has all its groups. Group 71 is brought down to match.
  EXPECT_EQ(componentCount(style.component, MLINESTYLE_ELEMENT_COUNT), 2);
  EXPECT_EQ(lgcGetIVal(componentField(style, 71), 0), 2);
  // The groups above contain no handle, so the record must have been given one.
  EXPECT_NE(style.handleLow, 0u);
  EXPECT_TRUE(logHasPrefix(takeLog(), "＊ MLINESTYLEテーブル「FOUR」は、エレメントデータの数に不整合"));
}

}  // namespace
}  // namespace tessaly::testing
