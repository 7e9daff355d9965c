// Extended data checks and dimension style overrides.
#include "dimension/dimstyle_override.h"
#include "dxf/reader.h"
#include "dxf/writer.h"
#include "qbase/files.h"
#include "repair/passes.h"
#include "repair/xdata_checks.h"
#include "tests/dxf/dxf_lines.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

// Builds entities with chosen extended data straight into DB_ORG and renders what is left as
// "code:value" strings to compare. The layer WALL exists so that 1003 groups have a valid name to
// refer to.
class ExtendedData : public RepairTest {
 protected:
  void SetUp() override {
    RepairTest::SetUp();
    createRoot();
    addLayerRecord(DB_ORG, dbStrRegister(DB_ORG, "WALL"), -1, -1, 7, 1);
    // Empties the log, so that messages from the setup don't count in a test that expects an exact
    // list.
    takeLog();
  }
  // A data set of a type with the given extended data, in slot 0's ENTITIES list.
  Dat& entityWith(int type, std::vector<Grp> xdata, std::vector<Grp> groups = {}) {
    // The final order is the type name, the plain groups, then the extended data, as in a DXF
    // entity.
    groups.insert(groups.begin(), textGroup(0, datTypeName(type)));
    groups.insert(groups.end(), xdata.begin(), xdata.end());
    Cts* rec = addRecord(DB_ORG, LK_ENTITIES, nullptr, type, 0);
    Dat& dat = rec->dats[0];
    // The slot that addRecord made is cleared before it is built from the groups.
    lgcClearDATs(&dat, 1);
    lgcCreateDATByGRPs(DB_ORG, &dat, LK_ENTITIES, type, 10, 0, groups.data(), static_cast<int>(groups.size()));
    return dat;
  }
  static std::vector<std::string> xdataText(const Dat& dat) {
    std::vector<std::string> out;
    for (int i = 0; i < dat.xdata.count; ++i) {
      Grp g = dat.xdata.grps[i];
      // std::to_string writes reals with six decimals, so 2.5 under code 1040 reads
      // "1040:2.500000". Text values are string ids and are looked up first.
      out.push_back(std::to_string(g.code) + ":" +
                    (g.valueType == GVT_STR    ? strText(g.value.i)
                     : g.valueType == GVT_REAL ? std::to_string(g.value.d)
                                               : std::to_string(g.value.i)));
    }
    return out;
  }
  static Grp str(int code, const char* text) { return textGroup(code, text); }
};

using Strings = std::vector<std::string>;

// A fault costs the whole data of its application, from its 1001 up to the next one, while the
// application after it stays. Stray groups before the first 1001 are dropped alone. In the last
// case "wall" is accepted for the layer WALL, so layer names compare without regard to case.
TEST_F(ExtendedData, MalformedApplicationGroupsAreDeleted) {
  struct Case {
    const char* what;
    std::vector<Grp> xdata;
    Strings kept;
    const char* message;
  } cases[] = {
      {"a group before the first application",
       {str(1000, "X"), str(1001, "ACAD"), str(1000, "A")},
       {"1001:ACAD", "1000:A"},
       "＊ 最初のGr.1001の前に現れた拡張エンティティコードは削除しました。"},
      {"an open brace without its close",
       {str(1001, "APP1"), str(1002, "{"), str(1000, "A"), str(1001, "APP2"), str(1000, "B")},
       {"1001:APP2", "1000:B"},
       "＊ N行目からの要素の Xdata データグループで、Gr.1002による '{' と '}' の個数が一致せず不正ですので、 "
       "データグループを削除しました。"},
      {"a brace of another text",
       {str(1001, "APP1"), str(1002, "("), str(1001, "APP2"), str(1000, "B")},
       {"1001:APP2", "1000:B"},
       "＊ N行目からの要素の Xdata データグループのGr.1002が '{' でも '}' でもなく不正ですので、 "
       "データグループを削除しました。"},
      {"a missing layer",
       {str(1001, "APP1"), str(1003, "NOWHERE"), str(1001, "APP2"), str(1003, "wall")},
       {"1001:APP2", "1003:wall"},
       "＊ N行目からの要素の Xdata データグループのGr.1003の画層 NOWHERE が画層テーブルに無く不正ですので、 "
       "データグループを削除しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dat& dat = entityWith(DT_LINE, c.xdata);
    checkExtendedData(DB_ORG, dat, DXF_R12J);
    EXPECT_EQ(xdataText(dat), c.kept);
    // Exactly one message per case: the faulty application is reported once, and the valid one
    // after it adds nothing.
    EXPECT_EQ(takeLogWithoutLines(), Strings{c.message});
  }
}

TEST_F(ExtendedData, MviewDataOutOfOrderLosesItsApplicationGroup) {
  std::vector<Grp> mview = {str(1001, "ACAD"), str(1000, "MVIEW"), str(1002, "{"), intGroup(1070, 16)};
  // Gives 1010, 1020, 1030 and then the same three again, two complete points, so the sequence is
  // right up to the group that follows.
  for (int i = 0; i < 6; ++i) mview.push_back(realGroup(1010 + (i % 3) * 10, 0));
  mview.push_back(intGroup(1070, 0));  // a 1040 belongs here
  mview.push_back(str(1002, "}"));
  Dat& vp = entityWith(DT_VIEWPORT, mview);
  checkExtendedData(DB_ORG, vp, DXF_R12J);
  // The braces balance, so the order is the one fault. ACAD is the single application here, and
  // nothing remains once its data is deleted.
  EXPECT_EQ(vp.xdata.count, 0);
  EXPECT_EQ(
      takeLogWithoutLines(),
      Strings{"＊ N行目からのVIEWPORT要素の Xdata データグループの並びが不正ですので、データグループを削除しました。"});
}

// The first entity loses just the groups of MINE and keeps those of ACAD; the second holds nothing
// else and ends up empty. "MINE" and "mine" count as the same name, so both deletions share one
// message.
TEST_F(ExtendedData, UnregisteredApplicationsLoseTheirDataEverywhere) {
  addAppidRecord(DB_ORG, -1, -1, 1);
  entityWith(DT_LINE, {str(1001, "MINE"), str(1000, "A"), str(1001, "ACAD"), str(1000, "B")});
  entityWith(DT_LINE, {str(1001, "mine"), str(1000, "C")});
  checkExtendedDataApplications(DB_ORG, 0);
  EXPECT_EQ(xdataText(list(DB_ORG, LK_ENTITIES).records[0].dats[0]), (Strings{"1001:ACAD", "1000:B"}));
  EXPECT_EQ(list(DB_ORG, LK_ENTITIES).records[1].dats[0].xdata.count, 0);
  std::vector<std::string> log = takeLog();
  ASSERT_EQ(log.size(), 1u);
  // rfind with position 0 tests for a prefix, which leaves the rest of the line free.
  EXPECT_EQ(log[0].rfind("＊ XData構造「MINE」はAPPIDテーブルに登録されていませんので、全て削除しました。", 0), 0u);
}

// Read and written without conversion, malformed extended data of entities does
// not reach the file: other programs refuse groups before the first application
// name and unbalanced braces.
TEST_F(ExtendedData, AReadAndWrittenDrawingHoldsNoMalformedData) {
  // ACAD is registered in the APPID table, so data that goes missing was deleted for its form and
  // not for an unknown application.
  const std::string appids = dxfText({"0|TABLE|2|APPID|70|1|0|APPID|2|ACAD|70|0|0|ENDTAB"});
  // One fault per entity: a group before the first 1001, an open brace without its close, and a
  // "(" in place of a brace.
  const std::string entities = dxfText({"0|LINE|8|0|10|0|20|0|11|1|21|1|1000|STRAY|1001|ACAD|1000|KEPT",
                                        "0|CIRCLE|8|0|10|0|20|0|40|1|1001|ACAD|1002|{|1000|OPEN",
                                        "0|TEXT|8|0|10|0|20|0|40|1|1|T|1001|ACAD|1002|(|1000|ODD"});
  std::string input = writeFile("plain.dxf", drawing("AC1009", appids, "", entities));
  // Reader, writer and passes have to be installed before analyzeDXF starts the job that uses
  // them.
  installDxfReader();
  installDxfWriter();
  installRepairPasses();
  engine().logRequested = 1;
  ASSERT_EQ(analyzeDXF(path("read.log").c_str(), input.c_str(), nullptr), 0);
  // analyzeDXF returning 0 means that the job was started; the drawing may be written out once
  // progress has reached 100.
  ASSERT_EQ(waitForJob().progress, 100);
  std::string output = path("plain-out.dxf");
  ASSERT_EQ(fileoutDXF(output.c_str(), 0, 0), 0);
  ASSERT_EQ(waitForJob().progress, 100);

  std::vector<std::string> lines = dxfLines(output);
  std::vector<std::pair<std::string, Strings>> written;  // entity type, its extended data
  bool inEntities = false;
  // Group codes and values alternate line by line, hence the step of two; the bound keeps i + 1
  // inside the list if the number of lines is odd.
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    if (lines[i] == "2" && lines[i + 1] == "ENTITIES") inEntities = true;
    if (!inEntities) continue;
    if (lines[i] == "0") {
      // Stops at the end of ENTITIES, so records of later sections are not taken for entities.
      if (lines[i + 1] == "ENDSEC") break;
      written.push_back({lines[i + 1], {}});
    } else if (!written.empty() && lines[i].size() == 4 && lines[i][0] == '1') {
      // Four-digit codes starting with 1 are the extended data range (1000 to 1071); subclass
      // markers such as 100 have three digits and don't get here.
      written.back().second.push_back(lines[i] + ":" + lines[i + 1]);
    }
  }
  // The LINE loses the stray group and keeps its ACAD data. In the CIRCLE and the TEXT the faulty
  // application is the only one, so they are written with no extended data.
  EXPECT_EQ(written, (std::vector<std::pair<std::string, Strings>>{
                         {"LINE", {"1001:ACAD", "1000:KEPT"}}, {"CIRCLE", {}}, {"TEXT", {}}}));
  std::string log = qbase::ReadWholeFile(path("read.log")).value_or("");
  EXPECT_NE(log.find("最初のGr.1001の前に現れた拡張エンティティコードは削除しました。"), std::string::npos);
  EXPECT_NE(log.find("の個数が一致せず不正ですので"), std::string::npos);
  EXPECT_NE(log.find("Gr.1002が '{' でも '}' でもなく不正ですので"), std::string::npos);
}

// An override is a list of pairs between braces, a 1070 group naming the dimension variable and
// then a group with its value. Reading accepts "dstyle" in lower case, steps over the 999 comment
// between 41 and its value, and passes over the unknown variable 9999 together with its value 1
// without losing step, so 77 still gets 1.
TEST_F(ExtendedData, OverridesAreReadAndWrittenInTheirOrder) {
  Dat& dim = entityWith(DT_LEADER, {str(1001, "ACAD"), str(1000, "dstyle"), str(1002, "{"), intGroup(1070, 41),
                                    str(999, "comment"), realGroup(1040, 2.5), intGroup(1070, 9999), intGroup(1070, 1),
                                    intGroup(1070, 77), intGroup(1070, 1), str(1002, "}")});
  // The override belongs to the caller, who releases it with lgcClearCompoPart.
  void* o = readDimStyleOverride(DB_ORG, dim);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(lgcGetDVal(componentField(o, DT_DIMSTYLE, 41), 0), 2.5);
  EXPECT_EQ(lgcGetIVal(componentField(o, DT_DIMSTYLE, 77), 0), 1);
  EXPECT_FALSE(fieldPresent(componentField(o, DT_DIMSTYLE, 40)));
  // Clearing the flags marks the variable as absent, and writing follows the flags: 77 disappears
  // from the data although its value was never reset.
  setFieldFlags(componentField(o, DT_DIMSTYLE, 77), 0);
  writeDimStyleOverride(DB_ORG, dim, o);
  // The marker is written as "DSTYLE" whatever its case was when read, and neither the comment nor
  // the unknown pair comes back.
  EXPECT_EQ(xdataText(dim), (Strings{"1001:ACAD", "1000:DSTYLE", "1002:{", "1070:41", "1040:2.500000", "1002:}"}));
  setFieldFlags(componentField(o, DT_DIMSTYLE, 41), 0);
  writeDimStyleOverride(DB_ORG, dim, o);
  EXPECT_EQ(dim.xdata.count, 0) << "nothing present, nothing written";
  lgcClearCompoPart(DT_DIMSTYLE, &o);
}

// The first leader has no override and takes -0.5 from its style, so the repair has to give it an
// override of 0.5. The second has -1.5 of its own, which becomes 1.5 in place and outranks the
// style.
TEST_F(ExtendedData, NegativeLeaderGapsBecomePositive) {
  Cts* style = addRecord(DB_ORG, LK_DIMSTYLE, "NEG", DT_DIMSTYLE, 0);
  std::vector<Grp> g = {textGroup(0, "DIMSTYLE"), textGroup(2, "NEG"), realGroup(147, -0.5)};
  lgcClearDATs(&style->dats[0], 1);
  lgcCreateDATByGRPs(DB_ORG, &style->dats[0], LK_DIMSTYLE, DT_DIMSTYLE, 1, 0, g.data(), 3);
  entityWith(DT_LEADER, {}, {textGroup(3, "NEG")});
  entityWith(DT_LEADER,
             {str(1001, "ACAD"), str(1000, "DSTYLE"), str(1002, "{"), intGroup(1070, 147), realGroup(1040, -1.5),
              str(1002, "}")},
             {textGroup(3, "NEG"), textGroup(340, "FFFF")});
  repairLeaderDimGap(DB_ORG);
  for (int r : {0, 1}) {
    Dat& leader = list(DB_ORG, LK_ENTITIES).records[r].dats[0];
    void* o = readDimStyleOverride(DB_ORG, leader);
    // For record 0 this also shows that an override was created, as the leader started without
    // extended data.
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(lgcGetDVal(componentField(o, DT_DIMSTYLE, 147), 0), r == 0 ? 0.5 : 1.5);
    lgcClearCompoPart(DT_DIMSTYLE, &o);
  }
  EXPECT_FALSE(fieldPresent(componentField(list(DB_ORG, LK_ENTITIES).records[1].dats[0], 340)))
      << "a dangling annotation handle is dropped";
}

// The effective values: defaults, the style's (its zero sizes kept out, its
// text style's last height for DIMTXT), then the override's in their order.
TEST_F(ExtendedData, StyleValuesTakeTheStyleThenTheOverride) {
  // Text style TALL carries 3.5 as its last height in group 42; the dimension style refers to it
  // by handle A1.
  Cts* text = addRecord(DB_ORG, LK_STYLE, "TALL", DT_STYLE, 0);
  std::vector<Grp> t = {textGroup(0, "STYLE"), textGroup(2, "TALL"), textGroup(5, "A1"), realGroup(42, 3.5)};
  lgcClearDATs(&text->dats[0], 1);
  lgcCreateDATByGRPs(DB_ORG, &text->dats[0], LK_STYLE, DT_STYLE, 1, 0, t.data(), 4);
  // This number must match the "A1" in the 340 and 1005 groups, or the text style can't be found
  // from them.
  text->dats[0].handleLow = 0xA1;
  Cts* style = addRecord(DB_ORG, LK_DIMSTYLE, "S", DT_DIMSTYLE, 0);
  // Groups 41 and 140 are zero on purpose: neither may replace a value. The arrow size stays at
  // the default 0.2, and the text height comes from TALL, giving 3.5.
  std::vector<Grp> g = {textGroup(0, "DIMSTYLE"), textGroup(2, "S"), textGroup(340, "A1"), realGroup(41, 0.0),
                        realGroup(140, 0.0),      intGroup(176, 1),  realGroup(40, 2.0)};
  lgcClearDATs(&style->dats[0], 1);
  lgcCreateDATByGRPs(DB_ORG, &style->dats[0], LK_DIMSTYLE, DT_DIMSTYLE, 1, 0, g.data(), static_cast<int>(g.size()));

  const std::vector<Grp> open = {str(1001, "ACAD"), str(1000, "DSTYLE"), str(1002, "{")};
  struct Case {
    const char* name;
    std::vector<Grp> pairs;
    double dimtxt;
    uint32_t textStyle;
    int clrt;
  } cases[] = {
      {"no override", {}, 3.5, 0xA1, 256},
      {"a text height after the text style",
       {intGroup(1070, 340), str(1005, "A1"), intGroup(1070, 140), realGroup(1040, 2.0)},
       2.0,
       0xA1,
       256},
      {"a text height before the text style",
       {intGroup(1070, 140), realGroup(1040, 2.0), intGroup(1070, 340), str(1005, "A1")},
       2.0,
       0xA1,
       256},
      {"an unknown text style and a colour",
       {intGroup(1070, 340), str(1005, "FFFF"), intGroup(1070, 178), intGroup(1070, 3)},
       3.5,
       0,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Grp> x;
    // Without pairs no extended data is made at all, not even an empty pair of braces, because
    // `overridden` must be 0 for that case.
    if (!c.pairs.empty()) {
      x = open;
      x.insert(x.end(), c.pairs.begin(), c.pairs.end());
      x.push_back(str(1002, "}"));
    }
    Dat& dim = entityWith(DT_DIMENSION, x, {textGroup(3, "S")});
    DimStyleValues v;
    getDimStyleValues(v, DB_ORG, "S", &dim, 1, 1);
    EXPECT_EQ(v.overridden, c.pairs.empty() ? 0 : 1);
    EXPECT_EQ(v.dimscale, 2.0);
    EXPECT_EQ(v.dimasz, 0.2) << "a zero size of the style keeps the default";
    // An explicit height of 2.0 wins on either side of the text style in the list. With the
    // unknown handle FFFF the text style becomes 0, but the height stays at the 3.5 already taken
    // from the style.
    EXPECT_EQ(v.dimtxt, c.dimtxt);
    EXPECT_EQ(v.textStyleLow, c.textStyle);
    EXPECT_EQ(v.dimclrd, 1);
    EXPECT_EQ(v.dimclrt, c.clrt);
    // The pointer is set just when the override gives a text colour; 256 is the value without one.
    EXPECT_EQ(v.clrt != nullptr, c.clrt != 256);
    if (v.clrt) {
      EXPECT_EQ(v.clrt->value.i, 3);
    }
  }
  DimStyleValues defaults;
  // The same style name with the fifth argument 0 and no entity gives plain defaults: height 0.18
  // instead of 3.5, and colour 256 instead of the style's 1.
  getDimStyleValues(defaults, DB_ORG, "S", nullptr, 0, 1);
  EXPECT_EQ(defaults.dimtxt, 0.18);
  EXPECT_EQ(defaults.dimclrd, 256);
  EXPECT_EQ(defaults.dimunit, 2);
}

}  // namespace
}  // namespace tessaly::testing
