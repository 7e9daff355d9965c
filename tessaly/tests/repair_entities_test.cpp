// The entity rule step: group checks by version, rebuilt types, sequences,
// colour and the flipped extrusion.
#include <cmath>
#include <map>

#include "base/engine_state.h"
#include "convert/builders.h"
#include "db/geometry.h"
#include "dimension/dimension_ops.h"
#include "dimension/text_width.h"
#include "repair/entities.h"
#include "repair/true_colours.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

// Fixture that turns short DXF chains into a loaded drawing, runs repairEntities on it and reads
// the result by position. Since the rules drop, insert and retype entities, the tests compare the
// list of types first and then index into what is left.
class EntityRules : public RepairTest {
 protected:
  // The rule for a stray ATTRIB borrows the conversion's ATTRIB-to-TEXT step, which
  // the conversion installs in whatever links it.
  void SetUp() override {
    RepairTest::SetUp();
    entityStructureSteps().convertAttribToText = convertAttribToText;
  }
  // Reads entities (a "code|value" chain each) into an R12 or R14 drawing and runs the rules on slot 0.
  void run(const char* acadver, std::initializer_list<const char*> entities, const std::string& blocks = "") {
    load(drawing(acadver, "", blocks, dxfText(entities)));
    repairEntities(DB_ORG, 0);
  }
  // Two things count as absent: a component with no field for the code, and a field whose presence
  // flag is not set.
  static bool has(const Dat& d, int code) {
    const char* f = componentField(d, code);
    return f && fieldPresent(f);
  }
  // Reads without testing for absence, so the code must be one that the entity's component has.
  // Use has() where the field may be missing.
  static double real(const Dat& d, int code) { return fieldReal(componentField(d, code)); }
  static int integer(const Dat& d, int code) { return fieldInt(componentField(d, code)); }
  // The log of the rules, without the notes of table records added on the way.
  std::vector<std::string> ruleLog() {
    std::vector<std::string> out;
    for (std::string& line : takeLogWithoutLines())
      if (line.find("テーブル") == std::string::npos) out.push_back(line);
    return out;
  }
  static std::vector<int> types(int slot) {
    std::vector<int> out;
    for (int i = 0; i < entityCount(slot); ++i) out.push_back(entity(slot, i).type);
    return out;
  }
};

TEST_F(EntityRules, ArcsLinesAndTextsAreRepairedOrDropped) {
  // Seven entities go in and five remain. The ARC from 30 to 30 has no length and is deleted,
  // while the one from 0 to 359.9999999 closes and becomes a CIRCLE. The second LINE has no group
  // 10 and goes. The first TEXT asks for centring without a second point and falls back to left.
  run("AC1009", {"0|ARC|8|A|10|0|20|0|40|2|50|30|51|30", "0|ARC|8|A|10|1|20|2|40|3|50|0|51|359.9999999",
                 "0|LINE|8|A|10|0|20|0|11|1|21|1", "0|LINE|8|A|20|0|11|1|21|1", "0|TEXT|8|A|10|0|20|0|1|AB|72|1",
                 "0|TEXT|8|A|10|0|20|0|11|8|21|0|1|ABCD|72|3|41|1", "0|CIRCLE|8|A|10|0|20|0|40|-2"});
  EXPECT_EQ(types(DB_ORG), (std::vector<int>{DT_CIRCLE, DT_LINE, DT_TEXT, DT_TEXT, DT_CIRCLE}));
  const Dat& circle = entity(DB_ORG, 0);
  EXPECT_DOUBLE_EQ(real(circle, 40), 3.0);
  EXPECT_DOUBLE_EQ(real(circle, 20), 2.0);
  EXPECT_FALSE(has(entity(DB_ORG, 1), 30)) << "a missing z stays missing";
  const Dat& left = entity(DB_ORG, 2);
  EXPECT_EQ(integer(left, 72), 0);
  EXPECT_DOUBLE_EQ(real(left, 40), 1.0) << "STANDARD has no fixed height";
  EXPECT_DOUBLE_EQ(real(left, 41), 1.0);
  EXPECT_DOUBLE_EQ(real(entity(DB_ORG, 3), 40), 2.0) << "aligned: 8 / (4 characters x width 1)";
  EXPECT_DOUBLE_EQ(real(entity(DB_ORG, 4), 40), 2.0);
  // Each rule writes one line however many entities it touched: two TEXTs lacked a height, but
  // only the first, with value 1, is named.
  EXPECT_EQ(
      ruleLog(),
      (Strings{
          "＊ ARC要素で、円弧長が０や非常に小さなものは、削除しました。（N行目からの要素など）",
          "： ARC要素で円状に閉じているものは、CIRCLE要素に置換しました。（N行目からの要素など）",
          "＊ 必須グループを持っていない要素は削除しました。（N行目のLINE要素など）",
          "＊ "
          "位置合わせのために必要なGr.11,21を持っていない文字要素は、「左」に修正しました。（N行目からのTEXT要素など）",
          "＊ "
          "TEXT/ATTRIB/"
          "ATTDEF要素で必須であるGr."
          "40（文字高さ）を持たないか値がゼロのものは、補充・修復しました。（N行目からのTEXT要素に値1で、など）",
          "＊ CIRCLE/ARC要素のGr.40値が負値のものは、絶対値で修復しました。（N行目からのCIRCLE要素など）"}));
}

TEST_F(EntityRules, TypesTheTargetLacksGoWithOneNoteOrQuietly) {
  const char* r14[] = {"0|MLINE|8|A|2|STANDARD|340|1F|40|1|70|0|71|1|72|0|73|0|10|0|20|0",
                       "0|ELLIPSE|8|A|10|0|20|0|11|2|21|0|40|0.5|41|0|42|6.283185307179586",
                       "0|LWPOLYLINE|8|A|90|2|70|0|10|0|20|0|10|1|20|1", "0|LINE|8|A|10|0|20|0|11|1|21|1"};
  // The same drawing runs twice, with notes and without; the entities must come out alike, and
  // only the log may differ.
  for (int quiet : {0, 1}) {
    load(drawing("AC1014", "", "", dxfText({r14[0], r14[1], r14[2], r14[3]})));
    // The target slot comes first: the drawing read into DB_ORG is copied to DB_CNV, where the
    // rules run for the version being written.
    dbRestore(DB_CNV, DB_ORG);
    // Has to be set before the rules run, since it decides which types the target knows.
    currentSettings().CNV_VER = DXF_R12J;
    repairEntities(DB_CNV, quiet);
    EXPECT_EQ(types(DB_CNV), std::vector<int>{DT_LINE});
    Strings log = takeLogWithoutLines();
    if (quiet) {
      EXPECT_TRUE(log.empty());
    } else {
      ASSERT_FALSE(log.empty());
      // One note covers the three removed types and names the first of them, MLINE. Only this line
      // is compared, so other notes may follow it.
      EXPECT_EQ(log[0], "＊ R12Jの規約に無い要素は削除しました。（N行目からの要素「MLINE」など）");
    }
  }
}

TEST_F(EntityRules, PolylinesDimensionsAndSplinesFollowTheirRules) {
  // The LWPOLYLINE with a single vertex is dropped, which leaves four of the five entities. The
  // two DIMENSIONs differ in group 70: the first holds 192, that is 128 + 64 with no kind in the
  // low bits, and the second has none.
  run("AC1014",
      {"0|LWPOLYLINE|8|A|90|1|70|0|10|0|20|0", "0|LWPOLYLINE|8|A|90|2|70|3|10|0|20|0|10|1|20|1",
       "0|DIMENSION|8|A|2|*D1|10|0|20|0|11|1|21|1|13|0|23|0|14|5|24|0|70|192",
       "0|DIMENSION|8|A|2|*D1|10|0|20|0|11|1|21|1|13|0|23|0|14|5|24|0",
       "0|SPLINE|8|A|100|AcDbSpline|70|8|71|3|72|0|73|0|74|3|11|0|21|0|31|0|11|1|21|1|31|0|11|2|21|0|31|0"},
      dxfText({"0|BLOCK|8|0|2|*D1|70|1|10|0|20|0",
               "0|DIMENSION|8|0|2|*D1|10|0|20|0|11|1|21|1|13|0|23|0|14|5|24|0|70|192", "0|ENDBLK|8|0"}));
  ASSERT_EQ(types(DB_ORG), (std::vector<int>{DT_LWPOLYLINE, DT_DIMENSION, DT_DIMENSION, DT_SPLINE}));
  // Flag 3 loses its bit 2 and keeps bit 1, the closed flag.
  EXPECT_EQ(integer(entity(DB_ORG, 0), 70), 1);
  EXPECT_EQ(integer(entity(DB_ORG, 1), 70), 192) << "on reading, an unknown kind is only reported";
  // Written for R14, the kinds are settled.
  dbRestore(DB_CNV, DB_ORG);
  currentSettings().CNV_VER = DXF_R14;
  repairEntities(DB_CNV, 1);
  // 192 + 32 = 224. In the block below, the same 192 becomes 192 + 6 = 198 because bit 5 is not
  // set there.
  EXPECT_EQ(integer(entity(DB_CNV, 1), 70), 224) << "bit 5 set, so no 6 added";
  EXPECT_EQ(integer(entity(DB_CNV, 2), 70), 32) << "added as 0, then bit 5";
  EXPECT_EQ(integer(list(DB_CNV, LK_BLOCK).records[0].dats[1], 70), 198);
  const Dat& spline = entity(DB_ORG, 3);
  // The spline came with three fit points and no control points. The curve through them needs 3 +
  // 2 = 5 control points and, at degree 3, 5 + 3 + 1 = 9 knots. The fit points themselves stay.
  EXPECT_EQ(dbGetIVal(&spline, 72, 0), 9);
  EXPECT_EQ(dbGetIVal(&spline, 73, 0), 5);
  EXPECT_EQ(dbCountupSameGr(spline.grps, spline.grpCount, 11), 3);
  EXPECT_EQ(dbCountupSameGr(spline.grps, spline.grpCount, 40), 9);
}

TEST_F(EntityRules, BrokenSplinesEllipsesAndInsertsAreMendedOrDropped) {
  // The three SPLINEs go: one has no points, one has a single fit point, and one announces
  // 2147483647 fit points but carries two equal ones. The ELLIPSE with ratio 0 goes as well, while
  // the one with ratio -1 takes the absolute value.
  run("AC1014",
      {"0|SPLINE|8|A|70|8|71|3|72|0|73|0|74|0", "0|SPLINE|8|A|70|8|71|3|72|0|73|0|74|1|11|0|21|0|31|0",
       "0|SPLINE|8|A|70|8|71|3|72|0|73|0|74|2147483647|11|1|21|1|31|0|11|1|21|1|31|0",
       "0|ELLIPSE|8|A|10|0|20|0|11|2|21|0|40|0|41|0|42|1", "0|ELLIPSE|8|A|10|0|20|0|11|2|21|0|40|-1|41|1|42|1",
       "0|INSERT|8|A|2|B|10|0|20|0|41|0"},
      dxfText({"0|BLOCK|8|0|2|B|70|0|10|0|20|0|30|0", "0|ENDBLK|8|0"}));
  ASSERT_EQ(types(DB_ORG), (std::vector<int>{DT_ELLIPSE, DT_INSERT}));
  EXPECT_DOUBLE_EQ(real(entity(DB_ORG, 0), 40), 1.0);
  // With start and end both 1, a full turn is added to the end.
  EXPECT_NEAR(real(entity(DB_ORG, 0), 42), 1 + 6.283185307179586, 1e-12) << "equal parameters: a full turn";
  // Group 41 was zero while 42 and 43 were missing; both conditions give scale 1.
  for (int code : {41, 42, 43}) EXPECT_DOUBLE_EQ(real(entity(DB_ORG, 1), code), 1.0);
}

// An ellipse whose ratio is above 1 keeps its curve: sampled before and after.
TEST_F(EntityRules, AnEllipseWithTheAxesSwappedKeepsItsCurve) {
  // A ratio of 2 means the minor axis is the longer one. The repair makes it the major axis, with
  // ratio 1 / 2 = 0.5, and has to shift the parameters by a quarter turn to stay on the same arc.
  run("AC1014", {"0|ELLIPSE|8|A|10|1|20|2|30|0|11|2|21|1|31|0|40|2|41|0.5|42|2.5"});
  const Dat& e = entity(DB_ORG, 0);
  // Point of an ellipse in the XY plane: centre + cos t x major + sin t x ratio x (Z x major). The
  // minor axis comes from the cross product, so the direction of travel is fixed too.
  auto at = [](Point3D c, Point3D major, double ratio, double t) {
    Point3D minor = vecScale3D(ratio, vecCross3D({0, 0, 1}, major));
    return vecAdd3D(c, vecAdd3D(vecScale3D(std::cos(t), major), vecScale3D(std::sin(t), minor)));
  };
  double ratio = real(e, 40);
  EXPECT_DOUBLE_EQ(ratio, 0.5);
  Point3D major = dxfValVecToPoint(componentField(e, 11));
  double start = real(e, 41), end = real(e, 42);
  EXPECT_NEAR(end - start, 2.0, 1e-12);
  // Nine points are compared at equal steps from each start, so an arc that is mirrored, reversed
  // or shifted along the same ellipse would fail as well.
  for (int k = 0; k <= 8; ++k) {
    Point3D before = at({1, 2, 0}, {2, 1, 0}, 2.0, 0.5 + 2.0 * k / 8);
    Point3D after = at({1, 2, 0}, major, ratio, start + 2.0 * k / 8);
    EXPECT_NEAR(vecDistance3D(before, after), 0.0, 1e-9) << k;
  }
}

TEST_F(EntityRules, SequencesAreCompletedOrRemoved) {
  // The first POLYLINE is cut off by a LINE and gets a SEQEND. The second has one vertex and
  // vanishes with its VERTEX and SEQEND. The first INSERT announces attributes that never come and
  // loses group 66; the second has no attributes, so the SEQEND after it goes. The two trailing
  // ATTRIBs belong to no INSERT and become TEXT.
  run("AC1009",
      {"0|POLYLINE|8|P|66|1|10|0|20|0|30|0", "0|VERTEX|8|Q|10|0|20|0", "0|VERTEX|8|P|10|1|20|1",
       "0|LINE|8|A|10|0|20|0|11|1|21|1", "0|POLYLINE|8|P|66|1|10|0|20|0|30|0", "0|VERTEX|8|P|10|0|20|0", "0|SEQEND|8|P",
       "0|INSERT|8|I|66|1|2|B|10|0|20|0", "0|LINE|8|A|10|0|20|0|11|1|21|1", "0|INSERT|8|I|2|B|10|0|20|0",
       "0|SEQEND|8|I", "0|ATTRIB|8|T|10|0|20|0|40|1|1|v|2|TAG|70|0", "0|ATTRIB|8|T|10|0|20|0|40|1|1|w|2|TAG|70|1"},
      dxfText({"0|BLOCK|8|0|2|B|70|0|10|0|20|0|30|0", "0|ENDBLK|8|0"}));
  EXPECT_EQ(types(DB_ORG), (std::vector<int>{DT_POLYLINE, DT_VERTEX, DT_VERTEX, DT_SEQEND, DT_LINE, DT_INSERT, DT_LINE,
                                             DT_INSERT, DT_TEXT, DT_TEXT}));
  // The SEQEND added by the repair has no layer of its own to keep and takes that of the POLYLINE.
  EXPECT_EQ(str(&entity(DB_ORG, 3).attr.layer), "P");
  EXPECT_EQ(str(&entity(DB_ORG, 1).attr.layer), "P") << "a vertex takes its polyline's layer";
  EXPECT_FALSE(has(entity(DB_ORG, 5), 66));
  // The text comes from the attribute's value, group 1, not from its tag, even for an ATTRIB with
  // flag 70 set to 1.
  EXPECT_EQ(text(entity(DB_ORG, 9), 1), "w");
  EXPECT_EQ(
      ruleLog(),
      (Strings{
          "＊ POLYLINE構造でSEQENDが無いものは、SEQENDを追加して修復しました。（N行目からの構造など）",
          "＊ "
          "頂点数が1個以下のPOLYLINE構造は、不正ですので削除しました。（N行目からの構造が1個しか持っていない、など）",
          "＊ 後続するATTRIBを持たないINSERTからGr.66を削除しました。（N行目からのINSERTなど）",
          "＊ ATTRIBを持たないINSERTに後続しているSEQENDは削除しました。（N行目からのSEQENDなど）",
          "＊ INSERTに後続していないATTRIB要素はTEXT要素に変換しました。（N行目からの2個のATTRIB要素、など）",
          "＞ "
          "対構造の途中の要素の画層を、対構造先頭要素の画層に合わせました。（N行目、POLYLINE-"
          "SEQEND構造のVERTEXなど）"}));
}

TEST_F(EntityRules, ColoursAndTheFlippedExtrusion) {
  // An extrusion of (0, 0, -1) mirrors the X and Z axes, so 10 and 30 change sign while 20 stays.
  // An arc's angles become 180 minus the other end: 10 to 80 turns into 180 - 80 = 100 and 180 -
  // 10 = 170.
  const char* items[] = {"0|CIRCLE|8|A|62|-3|10|5|20|3|30|2|40|1|210|0|220|0|230|-1",
                         "0|ARC|8|A|62|300|10|0|20|0|40|1|50|10|51|80|210|0|220|0|230|-1",
                         "0|POINT|8|A|62|256|10|0|20|0"};
  // OEMSPEC 3 leaves the colours as they were read, but the extrusion is resolved in both rounds.
  for (int oemspec : {0, 3}) {
    load(drawing("AC1009", "", "", dxfText({items[0], items[1], items[2]})));
    currentSettings().OEMSPEC = oemspec;
    repairEntities(DB_ORG, 0);
    const Dat& circle = entity(DB_ORG, 0);
    EXPECT_DOUBLE_EQ(real(circle, 10), -5.0);
    EXPECT_DOUBLE_EQ(real(circle, 30), -2.0);
    EXPECT_FALSE(has(circle, 230));
    EXPECT_DOUBLE_EQ(real(entity(DB_ORG, 1), 50), 100.0);
    EXPECT_DOUBLE_EQ(real(entity(DB_ORG, 1), 51), 170.0);
    // Without that setting -3 loses its sign and 300, out of range, becomes 7. The 256 is removed
    // altogether, hence the check for absence instead of a value; the 0 listed for it is not
    // compared.
    const int expected[] = {3, 7, 0};
    const int asRead[] = {-3, 300, 256};
    for (int i = 0; i < 3; ++i) {
      const DxfIntVal& c = entity(DB_ORG, i).attr.color;
      if (oemspec == 3)
        EXPECT_EQ(fieldInt(&c), asRead[i]) << "kept as read";
      else if (i == 2)
        EXPECT_FALSE(fieldPresent(&c));
      else
        EXPECT_EQ(fieldInt(&c), expected[i]);
    }
  }
  // The settings outlive the loop, so the value goes back to the one under which colours are
  // repaired.
  currentSettings().OEMSPEC = 0;
}

// A true colour becomes the index whose colour in the table CAD programs show is nearest:
// its exact entries, and colours between them.
TEST(TrueColours, GoToTheNearestIndexOfTheStandardTable) {
  struct Case {
    int r, g, b, index;
  };
  // Several rows fix which index is chosen: white goes to 7 and black to 250. The grey 200 lies
  // between entries and goes to 254, the same index as the exact grey 204.
  const Case cases[] = {{0, 0, 255, 5},       {255, 255, 255, 7},   {255, 128, 0, 30},    {255, 127, 127, 11},
                        {165, 82, 82, 13},    {204, 204, 204, 254}, {200, 200, 200, 254}, {0, 0, 0, 250},
                        {100, 150, 200, 143}, {10, 20, 200, 172}};
  for (const Case& c : cases)
    EXPECT_EQ(nearestPaletteColour(c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
}

TEST_F(EntityRules, Gx3LosesTheSpaceFlagAndExtendedData) {
  // The APPID table registers APP, the application named by the LINE's extended data.
  load(drawing("AC1009", dxfText({"0|TABLE|2|APPID|70|1|0|APPID|2|APP|70|0|0|ENDTAB"}), "",
               dxfText({"0|LINE|8|A|67|1|10|0|20|0|11|1|21|1|1001|APP|1000|x"})));
  dbRestore(DB_CNV, DB_ORG);
  currentSettings().CNV_VER = DXF_GX3;
  repairEntities(DB_CNV, 0);
  const Dat& line = entity(DB_CNV, 0);
  EXPECT_FALSE(fieldPresent(&line.attr.space));
  EXPECT_EQ(line.xdata.count, 0);
  // The count of 2 is the 1001 group and its 1000 string. Clearing them in the copy must not reach
  // the data of the slot it was copied from.
  EXPECT_EQ(entity(DB_ORG, 0).xdata.count, 2) << "slot 0 keeps its data";
}

// The second pass passes over the data sets that already hold every rule; any
// one that breaks a rule is still mended, whichever field breaks it.
TEST_F(EntityRules, TheSecondPassStillMendsEachBrokenRule) {
  // Tells the checking loop what became of the entity: NOTHING means it survives and no field is
  // looked at, VALUE that the field holds the mended number, ABSENT that the field is gone, CIRCLE
  // that its type changed, and DELETED that it takes up no place in the result.
  enum Expect { NOTHING, VALUE, ABSENT, CIRCLE, DELETED };
  // One entity with one broken rule. A code of -1 stands where there is no field to look at.
  struct Case {
    const char* entity;
    int code;
    double mended;
    Expect expect = VALUE;
    bool vertices = false;  // two VERTEXes and a SEQEND follow
  };
  const char* vertex = "0|VERTEX|8|P|10|2|20|1";
  const char* seqend = "0|SEQEND|8|P";
  // The order matters, as the entries form one drawing. The flipped POLYLINE makes its VERTEXes
  // flip until the SEQEND, and the next POLYLINE must start unflipped. Angles come back into one
  // turn: 400 - 360 = 40 and 450 - 360 = 90. The flipped ARC from 0 to 90 ends at 180 - 0 = 180,
  // and the one from 10 to 9.9999999 is a circle short of 0.0000001 degrees.
  const Case cases[] = {
      {"0|TEXT|8|A|10|0|20|0|40|0|41|1|1|AB", 40, 1.0},
      {"0|TEXT|8|A|10|0|20|0|40|2|41|-3|1|AB", 41, 3.0},
      {"0|TEXT|8|A|10|0|20|0|40|2|41|1|50|400|1|AB", 50, 40.0},
      {"0|TEXT|8|A|10|0|20|0|40|2|41|1|51|88|1|AB", 51, 0.0},
      {"0|TEXT|8|A|10|0|20|0|40|2|41|1|72|1|1|AB", 72, 0},
      {"0|TEXT|8|A|10|5|20|0|40|2|41|1|1|AB|210|0|220|0|230|-1", 10, -5.0},
      {"0|INSERT|8|A|2|B|10|0|20|0|41|0|42|1|43|1", 41, 1.0},
      {"0|INSERT|8|A|2|B|10|0|20|0|41|1|42|1|43|1|50|370", 50, 10.0},
      {"0|INSERT|8|A|2|B|10|4|20|0|41|1|42|1|43|1|210|0|220|0|230|-1", 10, -4.0},
      {"0|POLYLINE|8|P|66|1|10|0|20|0|30|0|210|0|220|0|230|-1", -1, 0, NOTHING},
      {"0|VERTEX|8|P|10|3|20|1", 10, -3.0},  // in the flipped polyline
      {"0|VERTEX|8|P|10|2|20|1|50|400", 50, 40.0},
      {seqend, -1, 0, NOTHING},
      {"0|POLYLINE|8|P|66|1|10|0|20|0|30|0", -1, 0, NOTHING},
      {"0|VERTEX|8|P|10|3|20|1", 10, 3.0},  // the next polyline is not flipped
      {vertex, -1, 0, NOTHING},
      {seqend, -1, 0, NOTHING},
      {"0|POLYLINE|8|P|10|0|20|0|30|0", 66, 1, VALUE, true},
      {"0|POLYLINE|8|P|66|1|10|5|20|-0.0|30|0", 10, 0.0, VALUE, true},
      {"0|POLYLINE|8|P|66|1|10|0|20|-0.0|30|0", 20, 0.0, VALUE, true},
      {"0|POLYLINE|8|P|66|1|10|0|20|0", 30, 0.0, VALUE, true},
      {"0|POLYLINE|8|P|66|1|10|0|20|0|30|0|70|8|39|2", 39, 0, ABSENT, true},
      {"0|CIRCLE|8|A|10|0|20|0|40|-2", 40, 2.0},
      {"0|CIRCLE|8|A|10|0|20|0|40|0", -1, 0, DELETED},
      {"0|CIRCLE|8|A|10|3|20|0|40|1|210|0|220|0|230|-1", 10, -3.0},
      {"0|ARC|8|A|10|0|20|0|40|1|50|400|51|90", 50, 40.0},
      {"0|ARC|8|A|10|0|20|0|40|1|50|0|51|450", 51, 90.0},
      {"0|ARC|8|A|10|0|20|0|40|-1|50|0|51|90", 40, 1.0},
      {"0|ARC|8|A|10|2|20|0|40|1|50|0|51|90|210|0|220|0|230|-1", 51, 180.0},
      {"0|ARC|8|A|10|0|20|0|40|1|50|10|51|9.9999999", -1, 0, CIRCLE},
      {"0|ARC|8|A|10|0|20|0|40|1|50|30|51|30", -1, 0, DELETED},
      {"0|TEXT|8|A|10|0|20|0|40|2|41|1|50|-0.0|1|AB", 50, 0.0},
      {"0|LINE|8|A|48|2|10|0|20|0|11|1|21|1", 48, 0, ABSENT},
      {"0|LINE|8|A|60|1|10|0|20|0|11|1|21|1", -1, 0, DELETED},  // invisible, below R14
      {"0|LINE|8|A|10|7|11|1|21|1", -1, 0, DELETED},
  };
  std::string entities;
  for (const Case& c : cases)
    entities += c.vertices ? dxfText({c.entity, vertex, vertex, seqend}) : dxfText({c.entity});
  // Block B is given without a base point; the last check of the test depends on that.
  load(drawing("AC1014", "", dxfText({"0|BLOCK|8|0|2|B|70|0", "0|LINE|8|0|10|0|20|0|11|1|21|1", "0|ENDBLK|8|0"}),
               entities));
  dbRestore(DB_CNV, DB_ORG);
  currentSettings().CNV_VER = DXF_R12J;
  // Runs quietly on the copy without an earlier run on DB_ORG, so the broken values reach this
  // pass as they were read.
  repairEntities(DB_CNV, 1);
  // Position in the result. It moves on only for entries that survive, which keeps it in step with
  // the cases after a deletion.
  int i = 0;
  for (const Case& c : cases) {
    if (c.expect == DELETED) continue;
    ASSERT_LT(i, entityCount(DB_CNV)) << c.entity;
    const Dat& dat = entity(DB_CNV, i++);
    // Steps over the two VERTEXes and the SEQEND that were added behind this entry.
    if (c.vertices) i += 3;
    if (c.expect == CIRCLE) {
      EXPECT_EQ(dat.type, DT_CIRCLE) << c.entity;
      continue;
    }
    if (c.code < 0) continue;
    // The linetype scale is kept in the common attributes, so it is looked up there and not
    // through has().
    if (c.code == 48) {
      EXPECT_FALSE(fieldPresent(&dat.attr.ltscale)) << "48 goes below R13J";
      continue;
    }
    EXPECT_EQ(has(dat, c.code), c.expect == VALUE) << c.entity;
    if (c.expect == ABSENT) continue;
    // Groups 72 and 66 are stored as integers, and reading them as reals would misread the field.
    const double value = c.code == 72 || c.code == 66 ? integer(dat, c.code) : real(dat, c.code);
    EXPECT_NEAR(value, c.mended, 1e-9) << c.entity;
    // -0.0 equals 0.0 in a comparison, so the tolerance check above would accept it; only the sign
    // bit tells them apart.
    EXPECT_FALSE(std::signbit(value) && c.mended == 0.0) << c.entity << ": no negative zero";
  }
  // After the loop i is the number of survivors, so a deleted entry that stayed behind would show
  // up here.
  EXPECT_EQ(entityCount(DB_CNV), i) << "the failing ones go";
  const Dat& block = list(DB_CNV, LK_BLOCK).records[0].dats[0];
  EXPECT_TRUE(has(block, 10) && has(block, 20) && has(block, 30)) << "the block's base point is added";
}

// Blocks as the conversion builds them keep their sequences; one broken rule
// in each is still mended.
TEST_F(EntityRules, TheSecondPassStillMendsTheSequencesOfBuiltBlocks) {
  load(drawing("AC1014", "", "", dxfText({"0|LINE|8|A|10|0|20|0|11|1|21|1"})));
  dbRestore(DB_CNV, DB_ORG);
  currentSettings().CNV_VER = DXF_R12J;
  // A copy of the LINE's common attributes, taken once and given to whatever the loop builds.
  const CommonAttr attr = entity(DB_CNV, 0).attr;
  const int kinds = 5;  // sound, attribute flag, ENDBLK's layer, INSERT's 66, no layer
  for (int k = 0; k < kinds; ++k) {
    // Fills the work data sets from index 0 and returns the next free index, which the INSERT
    // below continues from.
    int n = addLine(0, {0, 0, 0}, {1, 1, 0}, nullptr, nullptr, &attr, 0, 0, nullptr);
    if (k == 3) {
      InsertSpec spec;
      // Sets group 66 although no ATTRIB is added after the INSERT. It refers to *X0, which the
      // first round has built by then.
      spec.attributesFollow = 1;
      spec.blockName = strRegister("*X0");
      n = addInsert(n, spec, nullptr, &attr, 0, 0, nullptr);
    }
    // Takes away only the presence flag of the LINE's layer, before the work data sets go into the
    // block.
    if (k == 4) setFieldFlags(&workDat(0).attr.layer, 0);
    const std::string name = "*X" + std::to_string(k);
    ASSERT_GE(addBlockWithInsert(DB_CNV, db().workDats, n, name.c_str(), 0, 0, LK_ENTITIES, 0, -1, {0, 0, 0}, {1, 1, 1},
                                 {1, 0}, nullptr, &attr, 0),
              0);
  }
  DbListEntry& blocks = list(DB_CNV, LK_BLOCK);
  // Counts back from the end of the list: with five kinds, built(0) is records[count - 5]. This
  // holds while nothing is added to the block table after them.
  auto built = [&](int k) -> Cts& { return blocks.records[blocks.count - kinds + k]; };
  // These two faults are put in after building, so the blocks differ from what the builder makes
  // only in the flag of *X1 and the ENDBLK layer of *X2.
  lgcSetDXFVAL_INT(componentField(built(1).dats[0], 70), 2, DXFVAL_PRESENT);
  Cts& endOff = built(2);
  lgcSetDXFVAL_STR(&endOff.dats[endOff.datCount - 1].attr.layer, strRegister("Q"), DXFVAL_PRESENT);
  repairEntities(DB_CNV, 1);
  // The sound block keeps its BLOCK, LINE and ENDBLK: the pass neither adds to it nor drops from
  // it.
  EXPECT_EQ(built(0).datCount, 3);
  EXPECT_EQ(integer(built(1).dats[0], 70), 0) << "no ATTDEF follows";
  EXPECT_EQ(str(&endOff.dats[endOff.datCount - 1].attr.layer), str(&endOff.dats[0].attr.layer))
      << "the ENDBLK takes its BLOCK's layer";
  // BLOCK is at 0 and the LINE at 1, so the INSERT is at 2.
  EXPECT_FALSE(has(built(3).dats[2], 66)) << "no ATTRIB follows";
  // A data set without a layer is put on the layer named DEFAULT.
  EXPECT_EQ(str(&built(4).dats[1].attr.layer), "DEFAULT");
}

// Polyline sequences in blocks of their own: a whole sequence is kept and any
// broken one is still mended; a layer "0" the table lacks is made.
TEST_F(EntityRules, TheSecondPassStillMendsPolylineSequences) {
  const char* poly = "0|POLYLINE|8|P|66|1|10|0|20|0|30|0";
  const char* vertex = "0|VERTEX|8|P|10|1|20|1";
  const char* seqend = "0|SEQEND|8|P";
  const Strings whole = {"BLOCK", "POLYLINE", "VERTEX", "VERTEX", "SEQEND", "ENDBLK"};
  struct Case {
    std::vector<const char*> members;  // between BLOCK and ENDBLK
    Strings types;                     // of the block after the pass
  };
  // Each row becomes a block of its own, so a sequence left open cannot run into the next row. An
  // open sequence is closed ahead of the LINE, one with a single VERTEX goes as a whole, and a
  // VERTEX or SEQEND without its POLYLINE is dropped alone. The last two rows keep their members
  // but need a layer or a space corrected.
  const Case cases[] = {
      {{poly, vertex, vertex, seqend}, whole},
      {{poly, vertex, vertex, "0|LINE|8|P|10|0|20|0|11|1|21|1"},
       {"BLOCK", "POLYLINE", "VERTEX", "VERTEX", "SEQEND", "LINE", "ENDBLK"}},
      {{poly, vertex, seqend}, {"BLOCK", "ENDBLK"}},
      {{"0|CIRCLE|8|P|10|0|20|0|40|1", vertex}, {"BLOCK", "CIRCLE", "ENDBLK"}},
      {{"0|ARC|8|P|10|0|20|0|40|1|50|0|51|90", seqend}, {"BLOCK", "ARC", "ENDBLK"}},
      {{poly, vertex, "0|VERTEX|8|Q|10|2|20|1", seqend}, whole},
      {{"0|POLYLINE|8|P|67|1|66|1|10|0|20|0|30|0", vertex, vertex, seqend}, whole},
  };
  std::string blocks;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    // The chain ends in code 2, so the text appended after it is the block's name, B0 to B6.
    blocks += dxfText({"0|BLOCK|8|0|70|0|10|0|20|0|30|0|2"}) + "B" + std::to_string(k) + "\n";
    for (const char* member : cases[k].members) blocks += dxfText({member});
    blocks += dxfText({"0|ENDBLK|8|0"});
  }
  load(drawing("AC1009", dxfText({"0|TABLE|2|LAYER|70|1|0|LAYER|2|0|70|0|62|7|6|CONTINUOUS|0|ENDTAB"}), blocks, ""));
  // As the first pass leaves them, the data sets of a block on one layer name share its text.
  DbListEntry& read = list(DB_ORG, LK_BLOCK);
  for (int r = 0; r < read.count; ++r) {
    // A new map for each block: the first data set on a layer supplies the id, and later ones with
    // the same name take it over. emplace leaves an existing entry alone and returns it, so its
    // second is the first id.
    std::map<std::string, int> ids;
    for (int d = 0; d < read.records[r].datCount; ++d) {
      DxfIntVal& layer = read.records[r].dats[d].attr.layer;
      setFieldInt(&layer, ids.emplace(str(&layer), fieldInt(&layer)).first->second);
    }
  }
  dbRestore(DB_CNV, DB_ORG);
  currentSettings().CNV_VER = DXF_R12J;
  repairEntities(DB_CNV, 1);
  const DbListEntry& built = list(DB_CNV, LK_BLOCK);
  // Must hold before the records are indexed by case number.
  ASSERT_EQ(built.count, static_cast<int>(std::size(cases)));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Cts& rec = built.records[k];
    Strings types;
    for (int d = 0; d < rec.datCount; ++d) types.push_back(datTypeName(rec.dats[d].type));
    EXPECT_EQ(types, cases[k].types) << "block " << k;
  }
  // Index 3 in row 5 is the VERTEX read on layer Q, after BLOCK, POLYLINE and the first VERTEX.
  EXPECT_EQ(str(&built.records[5].dats[3].attr.layer), "P") << "a member takes its POLYLINE's layer";
  // Indices 2 to 4 are the two VERTEXes and the SEQEND; the POLYLINE alone carried group 67.
  for (int d = 2; d <= 4; ++d)
    EXPECT_EQ(fieldInt(&built.records[6].dats[d].attr.space), 1) << "a member takes its POLYLINE's space";

  // This drawing has no LAYER table, so the record for "0" that the LINE needs has to come from
  // the rules.
  load(drawing("AC1009", "", "", dxfText({poly, vertex, vertex, seqend, "0|LINE|8|0|10|0|20|0|11|1|21|1"})));
  dbRestore(DB_CNV, DB_ORG);
  repairEntities(DB_CNV, 1);
  EXPECT_NE(dbSearchCtsByName(DB_CNV, LK_LAYER, "0"), nullptr);
}

TEST_F(EntityRules, AStopRequestEndsTheStepAfterAnEntity) {
  load(drawing("AC1009", "", "", dxfText({"0|LINE|8|A|10|0|20|0|11|1|21|1", "0|CIRCLE|8|A|62|-1|10|0|20|0|40|1"})));
  // The stop is requested before the step begins, so it takes effect once the first entity is
  // done.
  stopEngine();
  EXPECT_THROW(repairEntities(DB_ORG, 0), FatalExit);
  // Clears the request, which would otherwise end the next run too.
  status().setStopRequest(0);
  // A processed CIRCLE would have lost the sign of its colour, so -1 shows that it was not
  // reached.
  EXPECT_EQ(fieldInt(&entity(DB_ORG, 1).attr.color), -1) << "nothing after the stop";
}

TEST(EntityHelpers, FontSwitchesGeometryAndAttributes) {
  struct Case {
    const char* in;
    // The options are cut from the first bar up to the semicolon of a font switch, in \F and \f
    // alike. A bar after the semicolon, or in text without a switch, is ordinary text.
    const char* out;
  } cases[] = {
      {"\\Farial|b1|i0;Text", "\\Farial;Text"}, {"\\fmsgothic;x|y", "\\fmsgothic;x|y"}, {"plain|text", "plain|text"}};
  for (const Case& c : cases) {
    std::string s = c.in;
    stripMtextFontCodes(s);
    EXPECT_EQ(s, c.out);
  }
  // normalizeDeg brings angles into the range from 0: -30 + 360 = 330. modDeg360 keeps the sign
  // instead, so -370 leaves -10. Values within a small tolerance of a full turn become 0.
  EXPECT_DOUBLE_EQ(normalizeDeg(-30), 330);
  EXPECT_DOUBLE_EQ(normalizeDeg360(359.9999995), 0);
  EXPECT_DOUBLE_EQ(modDeg360(-370), -10);
  EXPECT_DOUBLE_EQ(modDeg360(720.0000001), 0);
  // The direction is a millionth off vertical, yet the result is exactly a quarter turn: nearly
  // upright lines snap to the axis.
  EXPECT_DOUBLE_EQ(lineAngle2D({0, 0}, {1e-6, 1}), 3.141592653589793 / 2);
  Point2D r = vecRotate2DExact(3.141592653589793 / 2, {1, 2});
  // Compared for equality on purpose. The cosine of pi / 2 is not quite 0 in floating point, so a
  // plain rotation would miss these values by a rounding error.
  EXPECT_EQ(r.x, -2.0);
  EXPECT_EQ(r.y, 1.0);
}

TEST(TextWidths, BuiltInWidthsAndTheLastCharacter) {
  // The width table is shared state; this brings back the built-in widths whatever was loaded
  // before.
  resetRthTable();
  const double zen[2] = {1, 1}, han[2] = {0.5, 0.5};
  // "0" then "1": feeds 0.833 and 0.667, widths 0.5 and 0.333.
  EXPECT_NEAR(getTextLen("01", 1, "txt", "", zen, han, 0).proportional, 0.833 + 0.333, 1e-12);
  EXPECT_NEAR(getTextLen("01", 1, "txt", "", zen, han, 1).proportional, 0.833 + 0.667, 1e-12);
  TextLength degree = getTextLen("%%d", 1, "txt", "", zen, han, 1);
  EXPECT_DOUBLE_EQ(degree.fixed[0], 1.0) << "a special symbol counts as full width";
  // The second argument is 0 here, which brings the length to 0 whatever the characters are.
  EXPECT_DOUBLE_EQ(getTextLen("01", 0, "txt", "", zen, han, 1).proportional, 0.0);
}

}  // namespace
}  // namespace tessaly::testing

namespace tessaly::testing {
namespace {

// Fixture that writes width files into a folder, loads them and measures short texts, so each
// expected length can be traced to a number in a file. A line of a file gives a character, its
// feed and its width, in that order.
class RthFiles : public DxfTest {
 protected:
  // Both the path and the loaded widths are shared state, so both are cleared before the base
  // class takes its turn.
  void TearDown() override {
    currentSettings().RTH_PATH[0] = '\0';
    resetRthTable();
    DxfTest::TearDown();
  }
  // Loads the width files of a folder made of (name, content) pairs.
  void loadFolder(std::initializer_list<std::pair<const char*, const char*>> files) {
    std::string folder = path("rth/");
    std::filesystem::create_directories(folder);
    for (auto [name, content] : files) writeFile(std::string("rth/") + name, content);
    // snprintf keeps within the fixed buffer and ends the string, cutting a path that would not
    // fit.
    std::snprintf(currentSettings().RTH_PATH, sizeof currentSettings().RTH_PATH, "%s", folder.c_str());
    loadRthFiles();
  }
  // The base widths are fixed at 1 for full-width and 0.5 for half-width characters. lastByFeed
  // picks which of a single character's two numbers is returned: 1 the feed, 0 the width.
  static double length(const char* text, const char* font, int lastByFeed, const char* bigFont = "") {
    const double zen[2] = {1, 1}, han[2] = {0.5, 0.5};
    return getTextLen(text, 1, font, bigFont, zen, han, lastByFeed).proportional;
  }
};

TEST_F(RthFiles, LinesSetTheirCharactersAndBadLinesAreSkipped) {
  // In F.RTH the line "B" has no numbers and repeats 0.5 0.3, and the line "0.4 0.2" has no
  // character and sets the space. The four lines after it are bad in four ways, one for each
  // message checked below, and are skipped without spoiling the lines before them.
  loadFolder({{"TXT.RTH", "// default\nDEFAULT 1.0 0.5\n"},
              {"F.RTH", "A 0.5 0.3\nB\n0.4 0.2\nC -1 0.5\nD 1 2 3\nCC 1 1\nXY\n"},
              {"EMPTY.RTH", "// only a comment\n"}});
  // The font is matched to its file without extension or case, so "F.shx" here and "f" below both
  // use F.RTH.
  EXPECT_DOUBLE_EQ(length("B", "F.shx", 1), 0.5) << "B takes the numbers of the line before";
  EXPECT_DOUBLE_EQ(length("B", "f", 0), 0.3);
  // The big font is needed for this check, because a space is measured differently without one.
  EXPECT_DOUBLE_EQ(length(" ", "F.shx", 1, "big.shx"), 0.4) << "two numbers set the space";
  EXPECT_DOUBLE_EQ(length("C", "F.shx", 0), 0.667) << "a negative value leaves the default";
  // The 0.5 is the width from the DEFAULT line of TXT.RTH. A font that has no file at all gets the
  // same widths.
  EXPECT_DOUBLE_EQ(length("C", "EMPTY.shx", 0), 0.5) << "an invalid file copies the default font's";
  EXPECT_DOUBLE_EQ(length("C", "font.ttf", 0), 0.5);
  // Measured again with the result unused, so that the log can show whether the missing font is
  // reported a second time.
  length("C", "font.ttf", 0);
  std::string log;
  for (const std::string& line : takeLog()) log += line + "\n";
  EXPECT_CP932_CONTAINS(log, "行目は値が負で不正なため読み飛ばします。");
  EXPECT_CP932_CONTAINS(log, "行目は項目数が 4 と多いので読み飛ばします。");
  EXPECT_CP932_CONTAINS(log, "行目は文字が不正なので読み飛ばします。");
  EXPECT_CP932_CONTAINS(log, "行目は先頭語が不正なので読み飛ばします。");
  EXPECT_CP932_CONTAINS(log, "EMPTY.RTH の内容が不正ですので、デフォルトフォント(TXT)用のもので代用します。");
  std::size_t first = log.find("font.ttf");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("font.ttf", first + 1), std::string::npos) << "the font is reported once";
}

// Each load sees the folder as it is: a file added since the last load, and a
// file whose content changed (the folder itself unchanged).
TEST_F(RthFiles, EachLoadSeesFilesAddedAndChangedSinceTheLast) {
  loadFolder({{"F.RTH", "A 0.5 0.3\n"}});
  EXPECT_DOUBLE_EQ(length("A", "F.shx", 0), 0.3);
  // G may have whatever width serves a font without a file; what counts is that it is not yet the
  // 0.2 of the file added next.
  EXPECT_NE(length("A", "G.shx", 0), 0.2) << "no file for G yet";
  loadFolder({{"G.RTH", "A 0.25 0.2\n"}});
  EXPECT_DOUBLE_EQ(length("A", "G.shx", 0), 0.2);
  // Only the content changes, while the folder and path stay the same, so a load that compared
  // nothing but those would keep the old 0.3.
  writeFile("rth/F.RTH", "A 0.5 0.1\n");
  loadRthFiles();
  EXPECT_DOUBLE_EQ(length("A", "F.shx", 0), 0.1);
  EXPECT_DOUBLE_EQ(length("A", "G.shx", 0), 0.2);
}

// A file RTHDEBUG.TXT in the folder turns on the log of what the widths come from.
TEST_F(RthFiles, ADebugFileInTheFolderLogsWhatIsRead) {
  loadFolder({{"TXT.RTH", "DEFAULT 1.0 0.5\n"}});
  EXPECT_FALSE(rthDebugEnabled());
  // Empties the log, so the message found below must come from the load made with the debug file
  // in place.
  takeLog();
  // An empty file is enough: its presence turns the log on, not its content.
  loadFolder({{"RTHDEBUG.TXT", ""}});
  EXPECT_TRUE(rthDebugEnabled());
  std::string log;
  for (const std::string& line : takeLog()) log += line + "\n";
  EXPECT_CP932_CONTAINS(log, "： デフォルトの文字幅調整定義ファイル ");
}

// Measures repeat with the same fonts; what they remember must follow the
// fonts and the files loaded last.
TEST_F(RthFiles, MeasuresFollowTheFontsAndTheFilesLoadedLast) {
  loadFolder({{"F.RTH", "A 0.5 0.3\n"}});
  // The same character and font give 1.0 or 0.6 depending on the big font, so a remembered width
  // has to be tied to both font names.
  EXPECT_DOUBLE_EQ(length(" ", "TXT", 1), 1.0) << "a space without a big font";
  EXPECT_DOUBLE_EQ(length(" ", "TXT", 1, "big.shx"), 0.6);
  EXPECT_DOUBLE_EQ(length(" ", "TXT", 1), 1.0);
  EXPECT_DOUBLE_EQ(length("A", "TXT", 1), 1.0);
  EXPECT_DOUBLE_EQ(length("A", "F.shx", 1), 0.5);
  EXPECT_DOUBLE_EQ(length("A", "TXT", 1), 1.0);
  EXPECT_DOUBLE_EQ(length("A", "F.shx", 1), 0.5) << "measured by turns";
  EXPECT_DOUBLE_EQ(length("A", "TXT", 1), 1.0);
  // F.RTH now gives 0.9. A result of 0.5 would be the width remembered from the old file, and 0.7
  // would be that of the new E.RTH.
  loadFolder({{"E.RTH", "A 0.7 0.3\n"}, {"F.RTH", "A 0.9 0.3\n"}});
  EXPECT_DOUBLE_EQ(length("A", "F.shx", 1), 0.9) << "the widths of the files loaded last";
}

TEST_F(RthFiles, WithoutFilesTheBuiltInWidthsServe) {
  loadFolder({});
  // With no files to read, V still has a feed of its own, 1.33, from the built-in table.
  EXPECT_DOUBLE_EQ(length("V", "TXT", 1), 1.33);
  std::string log;
  for (const std::string& line : takeLog()) log += line + "\n";
  EXPECT_CP932_CONTAINS(log, "！ 文字幅調整定義ファイル群 " + path("rth/") + "*.RTH が見つかりません。");
  EXPECT_CP932_CONTAINS(log, "を読めませんので、デフォルト値で代用します。");
  // Without a folder set, the files are looked for beside the program, and the
  // message says where.
  currentSettings().RTH_PATH[0] = '\0';
  loadRthFiles();
  // Starts over, so that the folder named in the first message cannot satisfy the second check.
  log.clear();
  for (const std::string& line : takeLog()) log += line + "\n";
  std::string programFolder = engine().programFolder;
  // Builds the folder as the message prints it: the current folder when the program's is not
  // known, otherwise the program's with exactly one slash added if it lacks one.
  if (programFolder.empty())
    programFolder = "./";
  else if (programFolder.back() != '/')
    programFolder += '/';
  EXPECT_CP932_CONTAINS(log, "！ 文字幅調整定義ファイル群 " + programFolder + "*.RTH が見つかりません。");
}

}  // namespace
}  // namespace tessaly::testing
