// New data sets built in the work array: fields present only when given,
// BYBLOCK resolved against the placement, blocks made with their INSERT, and
// the work array kept aside around nested conversions.
#include <cmath>

#include "base/memory.h"
#include "convert/builders.h"
#include "repair/access.h"
#include "tests/engine_fixture.h"

namespace tessaly::testing {
namespace {

// The entity builders write into the work array at an index and return the next free one, so tests
// chain calls through that value. The helpers read the fields back by group code.
class Builders : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    createRoot();
  }
  void TearDown() override {
    // Tests build at different indexes, so the whole capacity is cleared, and this happens before
    // the engine itself is torn down.
    lgcClearDATs(db().workDats, db().workDatCapacity);
    // One test sets this to 2, which drops optional SOLIDs; the reset keeps that from later tests.
    currentSettings().SOLID_CNV = 0;
    EngineTest::TearDown();
  }
  // False both for a code the type has no field for and for a field that is absent.
  static bool present(const Dat& dat, int code) {
    const char* f = componentField(dat, code);
    return f && fieldPresent(f);
  }
  static double real(const Dat& dat, int code) { return fieldReal(componentField(dat, code)); }
  static int32_t integer(const Dat& dat, int code) { return fieldInt(componentField(dat, code)); }
  static int32_t id(const char* text) { return dbStrRegister(DB_CNV, text); }
  static CommonAttr attrs(const char* linetype, int colour) {
    CommonAttr a = db().defaultCommonAttr;
    lgcSetDXFVAL_STR(&a.linetype, id(linetype), DXFVAL_PRESENT);
    lgcSetDXFVAL_INT(&a.color, colour, DXFVAL_PRESENT);
    return a;
  }
  static PlacementContext context(const char* linetype, int colour) {
    PlacementContext c{};
    c.linetype = id(linetype);
    c.colour = colour;
    return c;
  }
};

TEST_F(Builders, TextLeavesNegligibleRotationAndNoStyleAbsent) {
  TextSpec spec{};
  spec.height = 2.5;
  spec.text = id("abc");
  spec.widthFactor = 1;
  // Small enough to count as no rotation, so group 50 stays absent, whereas the oblique angle of
  // 15 is written as 51.
  spec.rotation = 1e-7;
  spec.oblique = 15;
  EXPECT_EQ(addText(3, spec, nullptr, nullptr, nullptr, 0x2A, 0, nullptr), 4);
  const Dat& t = workDat(3);
  EXPECT_EQ(t.type, DT_TEXT);
  EXPECT_EQ(t.handleLow, 0x2Au);
  EXPECT_FALSE(present(t, 50));
  EXPECT_FALSE(present(t, 7));
  EXPECT_FALSE(present(t, 11)) << "no justification, no alignment point";
  EXPECT_TRUE(present(t, 51));
  EXPECT_TRUE(present(t, 40));
  EXPECT_FALSE(present(t, 39));
  EXPECT_FALSE(present(t, 210));
}

// Linetype and colour are resolved separately. BYBLOCK and colour 0 take DASHED and 5 when a
// placement is given and stay as they are without one; BYLAYER makes the linetype absent. The
// colours 256, 300 and -3 end up absent too: the first two keep their number, while -3 turns into
// 256.
TEST_F(Builders, AttributesResolveByBlockAgainstThePlacementOnly) {
  struct Case {
    const char* linetype;
    int colour;
    bool withContext;
    const char* wantLinetype;  // null: absent
    int wantColour;
    bool colourPresent;
  } cases[] = {
      {"BYBLOCK", 0, true, "DASHED", 5, true},
      {"byblock", 0, false, "byblock", 0, true},
      {"BYLAYER", 256, true, nullptr, 256, false},
      {"CENTER", -3, true, "CENTER", 256, false},
      {"CENTER", 300, true, "CENTER", 300, false},
      {"CENTER", 7, true, "CENTER", 7, true},
      // Names are matched whole and without case.
      {"ByLayer", 7, true, nullptr, 7, true},
      {"BYLAYERS", 7, true, "BYLAYERS", 7, true},
      {"BYLAYE", 7, true, "BYLAYE", 7, true},
      {"ByBlock", 7, true, "DASHED", 7, true},
      {"BYBLOCKS", 7, true, "BYBLOCKS", 7, true},
  };
  const double thickness = 2;
  const Point3D extrusion{0, 0, -1};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.linetype << " " << c.colour << (c.withContext ? " placed" : ""));
    CommonAttr a = attrs(c.linetype, c.colour);
    PlacementContext ctx = context("DASHED", 5);
    ASSERT_EQ(addCircle(0, {1, 2, 3}, 4, &thickness, &extrusion, &a, 0, 0, c.withContext ? &ctx : nullptr), 1);
    const Dat& circle = workDat(0);
    EXPECT_EQ(fieldPresent(&circle.attr.linetype), c.wantLinetype != nullptr);
    if (c.wantLinetype) {
      EXPECT_STREQ(strText(fieldInt(&circle.attr.linetype)), c.wantLinetype);
    }
    EXPECT_EQ(fieldInt(&circle.attr.color), c.wantColour);
    EXPECT_EQ(fieldPresent(&circle.attr.color), c.colourPresent);
    EXPECT_DOUBLE_EQ(real(circle, 39), 2);
    EXPECT_DOUBLE_EQ(real(circle, 230), -1);
    EXPECT_DOUBLE_EQ(real(circle, 30), 3);
    lgcClearDATs(&workDat(0), 1);
  }
}

TEST_F(Builders, EachBuilderSetsItsFields) {
  const double angle = 30;
  const Point3D corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  // The return value is the next index, so the five calls fill indexes 0 to 4.
  int a = addLine2D(0, {1, 2}, {3, 4}, nullptr, nullptr, nullptr, 0, 0, nullptr);
  a = addArc2D(a, {5, 6}, 7, 10, 80, nullptr, nullptr, nullptr, 0, 0, nullptr);
  a = addPoint(a, {8, 9, 1}, &angle, nullptr, nullptr, nullptr, 0, 0, nullptr);
  a = addSolid(a, corners, 0, nullptr, nullptr, nullptr, 0, 0, nullptr);
  InsertSpec ins;
  ins.blockName = id("B");
  ins.scale = {2, 3, 4};
  ins.rotation = 90;
  ins.columns = 2;
  a = addInsert(a, ins, nullptr, nullptr, 0, 0, nullptr);
  ASSERT_EQ(a, 5);
  EXPECT_EQ(workDat(0).type, DT_LINE);
  EXPECT_DOUBLE_EQ(real(workDat(0), 21), 4);
  EXPECT_TRUE(present(workDat(0), 31)) << "plane points get z = 0";
  EXPECT_EQ(workDat(1).type, DT_ARC);
  EXPECT_DOUBLE_EQ(real(workDat(1), 51), 80);
  EXPECT_DOUBLE_EQ(real(workDat(2), 50), 30);
  EXPECT_EQ(workDat(3).type, DT_SOLID);
  // Code 23 is the y of the fourth corner, {1, 1, 0}; the corners go in by array order.
  EXPECT_DOUBLE_EQ(real(workDat(3), 23), 1);
  const Dat& insert = workDat(4);
  EXPECT_STREQ(strText(integer(insert, 2)), "B");
  EXPECT_DOUBLE_EQ(real(insert, 43), 4);
  EXPECT_EQ(integer(insert, 70), 2);
  EXPECT_TRUE(present(insert, 45));
  EXPECT_FALSE(present(insert, 210));

  currentSettings().SOLID_CNV = 2;
  EXPECT_EQ(addSolid(5, corners, 0, nullptr, nullptr, nullptr, 0, 0, nullptr), 5) << "an optional fill is dropped";
  EXPECT_EQ(addSolid(5, corners, 1, nullptr, nullptr, nullptr, 0, 0, nullptr), 6) << "a required SOLID is not";
}

TEST_F(Builders, PolylineCarriesItsVerticesAndOnlyTheHeadTakesTheHandle) {
  const Point3D points[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  const double bulges[4] = {0, 1, 0, -0.5};
  CommonAttr a = attrs("BYBLOCK", 0);
  PlacementContext ctx = context("DASHED", 3);
  EXPECT_EQ(addPolyline(2, 1, points, nullptr, 1, nullptr, nullptr, &a, 7, 0, &ctx), 2) << "one point builds nothing";
  // Four points make six data sets, the POLYLINE, four VERTEX and a SEQEND, so index 2 leads to 8.
  ASSERT_EQ(addPolyline(2, 4, points, bulges, 1, nullptr, nullptr, &a, 7, 0, &ctx), 8);
  const int types[6] = {DT_POLYLINE, DT_VERTEX, DT_VERTEX, DT_VERTEX, DT_VERTEX, DT_SEQEND};
  for (int i = 0; i < 6; ++i) {
    const Dat& d = workDat(2 + i);
    EXPECT_EQ(d.type, types[i]) << i;
    EXPECT_EQ(d.handleLow, i == 0 ? 7u : 0u) << i;
    EXPECT_EQ(fieldInt(&d.attr.color), 3) << i;
    EXPECT_STREQ(strText(fieldInt(&d.attr.linetype)), "DASHED") << i;
  }
  EXPECT_EQ(integer(workDat(2), 70), 1);
  // The head is at index 2, so vertex k is at 3 + k: index 4 has bulges[1] = 1, and index 6 the
  // last point with y = 10.
  EXPECT_DOUBLE_EQ(real(workDat(4), 42), 1);
  EXPECT_DOUBLE_EQ(real(workDat(6), 20), 10);
}

TEST_F(Builders, BlockWithInsertMakesTheBlockAndPlacesTheInsert) {
  addRecord(DB_CNV, LK_ENTITIES, nullptr, DT_LINE, 0x10);
  int a = addLine(0, {0, 0, 0}, {1, 1, 0}, nullptr, nullptr, nullptr, 0, 0, nullptr);
  a = addCircle(a, {0, 0, 0}, 1, nullptr, nullptr, nullptr, 0, 0, nullptr);
  CommonAttr red = attrs("CONTINUOUS", 1);
  // Replaces the LINE, then inserts a second one before it and appends a third.
  EXPECT_EQ(addBlockWithInsert(DB_CNV, db().workDats, a, "*U5", 0x10, 0, LK_ENTITIES, 0, 0, {5, 6, 0}, {1, 1, 1},
                               {0, -2}, nullptr, &red, 1),
            0);
  // The block took the work data sets over: they own nothing now.
  EXPECT_EQ(workDat(0).component, nullptr);
  EXPECT_EQ(workDat(1).component, nullptr);
  // Clears the taken entries before they are built on again; the block keeps its components, as
  // they no longer belong to the work array.
  lgcClearDATs(db().workDats, a);
  addLine(0, {0, 0, 0}, {2, 2, 0}, nullptr, nullptr, nullptr, 0, 0, nullptr);
  // The final 0 inserts before position 0 instead of replacing, so the first INSERT moves to index
  // 1.
  EXPECT_EQ(addBlockWithInsert(DB_CNV, db().workDats, 1, "PART", 0, 0, LK_ENTITIES, 0, 0, {0, 0, 0}, {2, 2, 2}, {1, 0},
                               nullptr, nullptr, 0),
            0);
  // Position -1 appends even though the final argument is 1, and the result is the index of the
  // new INSERT, here 2. No data sets are given, so the block is just BLOCK and ENDBLK.
  EXPECT_EQ(addBlockWithInsert(DB_CNV, db().workDats, 0, "EMPTY", 0, 0, LK_ENTITIES, 0, -1, {0, 0, 0}, {1, 1, 1},
                               {-1, 0}, nullptr, nullptr, 1),
            2);

  DbListEntry& blocks = listAt(DB_CNV, LK_BLOCK);
  ASSERT_EQ(blocks.count, 3);
  struct Want {
    const char* name;
    int flags;
    std::vector<int> types;
  } want[] = {{"*U5", 1, {DT_BLOCK, DT_LINE, DT_CIRCLE, DT_ENDBLK}},
              {"PART", 0, {DT_BLOCK, DT_LINE, DT_ENDBLK}},
              {"EMPTY", 0, {DT_BLOCK, DT_ENDBLK}}};
  for (int r = 0; r < 3; ++r) {
    const Cts& rec = blocks.records[r];
    EXPECT_STREQ(strText(rec.nameId), want[r].name);
    EXPECT_EQ(rec.orgNameId, rec.nameId);
    EXPECT_EQ(rec.inUse, 1);
    ASSERT_EQ(rec.datCount, static_cast<int>(want[r].types.size()));
    for (int d = 0; d < rec.datCount; ++d) EXPECT_EQ(rec.dats[d].type, want[r].types[d]) << want[r].name << d;
    // A name that starts with * gets flag 1, an anonymous block; PART and EMPTY get 0.
    EXPECT_EQ(integer(rec.dats[0], 70), want[r].flags) << want[r].name;
    for (int code : {10, 20, 30}) {
      EXPECT_TRUE(present(rec.dats[0], code)) << want[r].name << " base point " << code;
      EXPECT_EQ(real(rec.dats[0], code), 0.0) << want[r].name << " base point " << code;
    }
    EXPECT_EQ(rec.dats[0].handleLow, 0u);
    if (rec.datCount > 2) {
      EXPECT_NE(rec.dats[1].component, nullptr) << want[r].name;
    }
  }
  const Cts& ents = listAt(DB_CNV, LK_ENTITIES).records[0];
  ASSERT_EQ(ents.datCount, 3);
  const char* names[3] = {"PART", "*U5", "EMPTY"};
  // The direction argument gives the rotation, whatever its length: {1, 0} is 0, {0, -2} is 270
  // and {-1, 0} is 180 degrees.
  const double rotations[3] = {0, 270, 180};
  for (int d = 0; d < 3; ++d) {
    EXPECT_EQ(ents.dats[d].type, DT_INSERT);
    EXPECT_STREQ(strText(integer(ents.dats[d], 2)), names[d]);
    EXPECT_NEAR(real(ents.dats[d], 50), rotations[d], 1e-12) << names[d];
  }
  // The handle passed in goes to the INSERT that replaced the LINE, while the BLOCK has none.
  EXPECT_EQ(ents.dats[1].handleLow, 0x10u);
  EXPECT_EQ(fieldInt(&ents.dats[1].attr.color), 1);
  EXPECT_DOUBLE_EQ(real(ents.dats[1], 10), 5);
  EXPECT_DOUBLE_EQ(real(ents.dats[0], 42), 2);
}

TEST_F(Builders, AppendedGroupsResolveByBlock) {
  PlacementContext ctx = context("DASHED", 4);
  addLine(0, {0, 0, 0}, {1, 0, 0}, nullptr, nullptr, nullptr, 0, 0, nullptr);
  // Colour 0 and a linetype of BYBLOCK are replaced by the placement's values, 4 and DASHED. The
  // same 0 under code 70 is a plain flag and stays.
  appendWorkGroup(0, intGroup(62, 0), &ctx);
  appendWorkGroup(0, textGroup(6, "ByBlock"), &ctx);
  appendWorkGroup(0, intGroup(70, 0), &ctx);
  // The codes are the base plus 10, 20 and 30: 1000 gives 1010, 1020 and 1030 for x, y and z.
  appendPointGroups(0, 1000, {1, 2, 3}, &ctx);
  const Dat& d = workDat(0);
  ASSERT_EQ(d.grpCount, 6);
  // Groups are packed: their fields are read into locals.
  int colour = d.grps[0].value.i, linetype = d.grps[1].value.i, flags = d.grps[2].value.i;
  EXPECT_EQ(colour, 4);
  EXPECT_STREQ(strText(linetype), "DASHED");
  EXPECT_EQ(flags, 0) << "other codes are copied as they stand";
  for (int k = 0; k < 3; ++k) {
    int code = d.grps[3 + k].code, type = d.grps[3 + k].valueType;
    double value = d.grps[3 + k].value.d;
    EXPECT_EQ(code, 1010 + 10 * k);
    EXPECT_EQ(type, GVT_REAL);
    EXPECT_DOUBLE_EQ(value, k + 1.0);
  }
}

TEST_F(Builders, MatrixProductMayOverwriteItsOperand) {
  Matrix4 a, b, want;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a.m[i][j] = i * 4 + j + 1;
      b.m[i][j] = (i == j ? 2.0 : 0.0) + (j == 3 ? i : 0);
    }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      want.m[i][j] = 0;
      // The expected product is worked out before a is overwritten. Its first row ends in 2*1 +
      // 3*2 + 4*5 = 28; a product written straight into a would already read 4 and 6 in place of 2
      // and 3 and give 36.
      for (int k = 0; k < 4; ++k) want.m[i][j] += a.m[i][k] * b.m[k][j];
    }
  multiplyMatrix4(a, a, b);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(a.m[i][j], want.m[i][j]) << i << j;
  Matrix4 unit;
  setIdentityMatrix4(unit);
  multiplyMatrix4(b, unit, want);
  // Multiplying by 1 and adding zeros is exact here, so the result can be compared byte by byte.
  EXPECT_EQ(std::memcmp(&b, &want, sizeof b), 0);
}

TEST_F(Builders, SavedWorkRecordsComeBackAfterANestedBuild) {
  addLine(0, {0, 0, 0}, {1, 0, 0}, nullptr, nullptr, nullptr, 0x21, 0, nullptr);
  addCircle(1, {0, 0, 0}, 3, nullptr, nullptr, nullptr, 0x22, 0, nullptr);
  // The pointer is kept to show that the same component comes back, not a copy.
  void* circle = workDat(1).component;
  saveWorkDats(2);
  addArc(0, {0, 0, 0}, 1, 0, 90, nullptr, nullptr, nullptr, 0, 0, nullptr);
  addArc(150, {0, 0, 0}, 1, 0, 90, nullptr, nullptr, nullptr, 0, 0, nullptr);  // grows the array
  // The nested results own components, so they are freed before the saved data sets take their
  // indexes again.
  lgcClearDATs(&workDat(0), 1);
  lgcClearDATs(&workDat(150), 1);
  restoreWorkDats();
  EXPECT_EQ(workDat(0).type, DT_LINE);
  EXPECT_EQ(workDat(0).handleLow, 0x21u);
  EXPECT_EQ(workDat(1).component, circle);

  EXPECT_THROW(restoreWorkDats(), FatalExit) << "no save held";
  saveWorkDats(1);
  EXPECT_THROW(saveWorkDats(1), FatalExit) << "one save at a time";
  // The second save threw while the first was held; that one is let go so that no save outlasts
  // the test.
  discardSavedWorkDats();
}

}  // namespace
}  // namespace tessaly::testing
