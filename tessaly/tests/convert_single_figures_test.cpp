// Entity types turned into simpler ones one at a time: donuts, SOLID and TRACE
// outlines, infinite lines, short lines, points, attributes, LWPOLYLINEs and
// 3DFACEs, and the explosions the two passes call.
#include "convert/single_figures.h"

#include "explode/steps.h"
#include "tests/convert_figures_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

// Runs the conversions of single entities on small DXF texts and checks what stands in their
// place. A typical test prepares a drawing, applies settings, runs convertSingleFigures or
// convertSingleFiguresLate over one list kind, and then reads the list back through types() and
// at(). The two passes divide the work: short lines become points in the first, and points become
// circles in the late one. The explosion steps are shared state outside the fixture, so they are
// emptied before and after each test. Handles are checked throughout, because a handle may stay
// with only one of the entities that replace another.
class SingleFigures : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    explodeSteps() = ExplodeSteps{};  // each test installs what it needs
    // Block names such as TRACE_0 are numbered from these counters; without the reset the expected
    // names would depend on which tests ran earlier in the process.
    resetSolidTraceCounters();
  }
  void TearDown() override {
    // Installed steps can be lambdas that capture locals of the test by reference, so they must
    // not outlive it.
    explodeSteps() = ExplodeSteps{};
    ConversionTest::TearDown();
  }
};

// Placed behind the figures under test, this LINE shows that a replacement leaves the entity after
// it in place.
const char* kSingleLine = "0|LINE|5|F0|8|0|10|50|20|50|11|60|21|60";

TEST_F(SingleFigures, RingsBecomeTheirCirclesByDonutMode) {
  // A closed polyline with vertices (0, 0) and (10, 0) and the constant width in code 43. Its ring
  // has centre (5, 0) and radius 5 along the middle of the width.
  auto lw = [](const char* width) {
    return dxfText({"0|LWPOLYLINE|5|A1|8|0|90|2|70|1|43"}) + width + "\n" + dxfText({"10|0|20|0|10|10|20|0"});
  };
  // Not flagged as closed, but the third vertex repeats the first, which makes it a ring as well.
  // The default widths 40 and 41 are both 2.
  const std::string openPolyline =
      dxfText({"0|POLYLINE|5|A1|8|0|66|1|70|0|40|2|41|2|10|0|20|0|30|0", "0|VERTEX|8|0|10|0|20|0",
               "0|VERTEX|8|0|10|10|20|0", "0|VERTEX|8|0|10|0|20|0", "0|SEQEND|8|0"});
  // Start width 1 and end width 3 give no single ring width, so this polyline stays in every mode
  // tested.
  const std::string tapering = dxfText({"0|POLYLINE|5|A1|8|0|66|1|70|1|40|1|41|3|10|0|20|0|30|0",
                                        "0|VERTEX|8|0|10|0|20|0", "0|VERTEX|8|0|10|10|20|0", "0|SEQEND|8|0"});
  // One vertex more than an open ring has, so it is not taken for one.
  const std::string fourVertices =
      dxfText({"0|POLYLINE|5|A1|8|0|66|1|70|0|10|0|20|0|30|0", "0|VERTEX|8|0|10|0|20|0", "0|VERTEX|8|0|10|10|20|0",
               "0|VERTEX|8|0|10|0|20|0", "0|VERTEX|8|0|10|0|20|0", "0|SEQEND|8|0"});
  const std::string threeClosed = dxfText({"0|LWPOLYLINE|5|A1|8|0|90|3|70|1|10|0|20|0|10|10|20|0|10|0|20|5"});
  struct Case {
    std::string entity;
    // Mode 1 gives the outer and inner edge, 2 the middle circle, 3 all of them. Width 2 gives
    // radii 5 + 1 and 5 - 1. At width 0 the circles coincide and one is made; at width 10 the
    // inner radius is 0 and that circle is left out.
    int mode;
    std::vector<double> radii;  // empty: the polyline stays
  } cases[] = {
      {lw("2"), 1, {6, 4}},   {lw("2"), 2, {5}},         {lw("2"), 3, {6, 4, 5}}, {lw("0"), 1, {5}},
      {lw("0"), 2, {5}},      {lw("0"), 3, {5}},         {lw("10"), 1, {10}},     {lw("10"), 2, {5}},
      {lw("10"), 3, {10, 5}}, {openPolyline, 1, {6, 4}}, {tapering, 3, {}},       {fourVertices, 3, {}},
      {threeClosed, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entity + "DONUT_CNV " + std::to_string(c.mode));
    prepare(c.entity + dxfText({kSingleLine}));
    settings("DONUT_CNV\n" + std::to_string(c.mode) + "\n");
    const Strings before = types();
    convertSingleFigures(LK_ENTITIES);
    if (c.radii.empty()) {
      EXPECT_EQ(types(), before);
      continue;
    }
    // The circles take the polyline's place in the list, ahead of the LINE.
    Strings expected(c.radii.size(), "CIRCLE");
    expected.push_back("LINE");
    ASSERT_EQ(types(), expected);
    for (std::size_t k = 0; k < c.radii.size(); ++k) {
      EXPECT_DOUBLE_EQ(real(at(k), 40), c.radii[k]);
      EXPECT_TRUE(samePoint(point(at(k), 10), {5, 0, 0}));
      EXPECT_EQ(at(k).handleLow, k == 0 ? 0xA1u : 0u) << "only the first circle keeps the handle";
    }
  }
}

TEST_F(SingleFigures, SolidsAndTracesBecomeOutlinesInBlocksOfTheirOwn) {
  // The third and fourth corners are (0, 2) and (4, 2), so going round the shape means taking them
  // as 1, 2, 4, 3.
  const char* trace = "0|TRACE|5|B1|8|W|62|3|10|0|20|0|11|4|21|0|12|0|22|2|13|4|23|2";
  const char* triangle = "0|SOLID|5|B2|8|0|10|0|20|0|11|4|21|0|12|0|22|3|13|0|23|3";
  // The last three corners coincide, so no area is left to outline.
  const char* degenerate = "0|SOLID|5|B3|8|0|10|5|20|5|11|1|21|1|12|1|22|1|13|1|23|1";
  auto blockText = [](const char* name) {
    return dxfText({"0|BLOCK|8|0|2"}) + name + "\n" + dxfText({"70|0|10|0|20|0|30|0|0|ENDBLK|8|0"});
  };
  // Offset 10 is where the handle B1 starts. The copy is otherwise identical, yet it must get a
  // block of its own.
  std::string second = std::string(trace).replace(10, 2, "B4");
  // The drawing already has a block SOLID_0, so the first name the triangle would get is taken.
  prepare(dxfText({trace, second.c_str(), triangle, degenerate, kSingleLine}), blockText("SOLID_0"));
  settings("POLYLINE_CNV\n1\nSOLID_CNV\n2\n");
  convertSingleFigures(LK_ENTITIES);
  ASSERT_EQ(types(), (Strings{"INSERT", "INSERT", "INSERT", "LINE"})) << "the degenerate SOLID is gone";
  Strings names;
  const uint32_t handles[] = {0xB1, 0xB4, 0xB2};
  for (int k = 0; k < 3; ++k) {
    names.push_back(text(at(k), 2));
    EXPECT_EQ(at(k).handleLow, handles[k]) << "the INSERT takes the entity's handle";
  }
  EXPECT_EQ(names[0], "TRACE_0");
  EXPECT_EQ(names[1], "TRACE_1");
  EXPECT_NE(names[2], "SOLID_0") << "a taken name is made unique";
  EXPECT_EQ(str(&at(0).attr.layer), "W");

  Cts* traceBlock = block("TRACE_0");
  ASSERT_NE(traceBlock, nullptr);
  // BLOCK, four LINEs and ENDBLK; the sides therefore start at index 1.
  ASSERT_EQ(traceBlock->datCount, 6);
  const Point3D outline[][2] = {
      {{0, 0, 0}, {4, 0, 0}}, {{4, 0, 0}, {4, 2, 0}}, {{4, 2, 0}, {0, 2, 0}}, {{0, 2, 0}, {0, 0, 0}}};
  for (int k = 0; k < 4; ++k) {
    const Dat& line = traceBlock->dats[1 + k];
    EXPECT_EQ(line.type, DT_LINE);
    EXPECT_TRUE(samePoint(point(line, 10), outline[k][0]));
    EXPECT_TRUE(samePoint(point(line, 11), outline[k][1]));
    // The handle went to the INSERT, so the sides have none, while the colour 3 of the TRACE is
    // passed on to them.
    EXPECT_EQ(line.handleLow, 0u);
    EXPECT_EQ(fieldInt(&line.attr.color), 3);
  }
  Cts* solidBlock = block(names[2].c_str());
  ASSERT_NE(solidBlock, nullptr);
  EXPECT_EQ(solidBlock->datCount, 5) << "a SOLID with c3 = c4 has three sides";
}

TEST_F(SingleFigures, InfiniteLinesAreClippedToTheDrawingExtentsUnderOemspec3) {
  // C1 runs both ways along (1, 1), C2 goes right from (1, 2, 3), C3 goes down from (1, -2), and
  // C4 has a zero direction.
  std::string entities = dxfText(
      {"0|XLINE|5|C1|8|0|10|0|20|0|30|0|11|1|21|1|31|0", "0|RAY|5|C2|8|0|10|1|20|2|30|3|11|1|21|0|31|0",
       "0|RAY|5|C3|8|0|10|1|20|-2|30|0|11|0|21|-1|31|0", "0|RAY|5|C4|8|0|10|1|20|2|30|3|11|0|21|0|31|0", kSingleLine});
  std::string text = drawing("AC1015", "", "", entities);
  // The extents are header variables, so they are put into the text before it is loaded. The box
  // reaches from (-10, -5) to (10, 5).
  text.insert(text.find("  9\n$ACADVER"), dxfText({"9|$EXTMIN|10|-10|20|-5|30|0|9|$EXTMAX|10|10|20|5|30|0"}));
  load(text);
  dbRestore(DB_CNV, DB_ORG);
  settings("OEMSPEC\n3\n");
  convertSingleFigures(LK_ENTITIES);
  ASSERT_EQ(types(), (Strings{"LINE", "LINE", "LINE", "LINE"})) << "the RAY without direction is gone";
  // The XLINE meets y = 5 at x = 5 and y = -5 at x = -5. A RAY keeps its base and ends where it
  // leaves the box. Clipping works in x and y only: the second line keeps z = 3 although the
  // extents have z = 0.
  const Point3D ends[][2] = {{{5, 5, 0}, {-5, -5, 0}}, {{1, 2, 3}, {10, 2, 3}}, {{1, -2, 0}, {1, -5, 0}}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(samePoint(point(at(k), 10), ends[k][0]));
    EXPECT_TRUE(samePoint(point(at(k), 11), ends[k][1]));
    EXPECT_EQ(at(k).handleLow, 0xC1u + k);
  }
  // Exits through corners and from outside the box.
  Point3D lo{0, 0, 0}, hi{4, 2, 0};
  // From (0, 0) along (2, 1), x = 4 and y = 2 are both reached after two steps, which is the
  // corner; z stays 7.
  EXPECT_TRUE(samePoint(rayBoxExit({0, 0, 7}, {2, 1, 0}, 1, lo, hi), {4, 2, 7}));
  // The sign -1 walks against the direction, so the ray leaves through the bottom edge.
  EXPECT_TRUE(samePoint(rayBoxExit({1, 1, 0}, {0, 1, 0}, -1, lo, hi), {1, 0, 0}));
  EXPECT_TRUE(samePoint(rayBoxExit({9, 9, 0}, {1, 0, 0}, 1, lo, hi), {9, 9, 0})) << "leaving nowhere: the base";
}

TEST_F(SingleFigures, ShortLinesBecomePointsAndPointsCircles) {
  // D1 is 5e-7 long and D2 has no length, so both count as points; D3, at 0.001, is long enough to
  // stay a line.
  prepare(dxfText({"0|LINE|5|D1|8|0|39|2|10|1|20|1|30|0|11|1.0000005|21|1|31|0",
                   "0|3DLINE|5|D2|8|0|10|1|20|1|30|0|11|1|21|1|31|0", "0|LINE|5|D3|8|0|10|1|20|1|11|1.001|21|1"}));
  settings("SHRINKLINE_CNV\n1\nPOINT_CNV\n1\nPNTCNV_R\n2.5\n");
  convertSingleFigures(LK_ENTITIES);
  // POINT_CNV is already set, yet the first pass leaves points as points. Turning them into
  // circles is left to the late pass, which thereby also catches the points made from short lines.
  ASSERT_EQ(types(), (Strings{"POINT", "POINT", "LINE"}));
  EXPECT_TRUE(samePoint(point(at(0), 10), {1, 1, 0}));
  EXPECT_DOUBLE_EQ(real(at(0), 39), 2.0) << "the thickness goes along";
  // A thickness missing on the line stays missing and is not written as 0.
  EXPECT_FALSE(present(at(1), 39));
  EXPECT_EQ(at(1).handleLow, 0xD2u);
  convertSingleFiguresLate(LK_ENTITIES);
  ASSERT_EQ(types(), (Strings{"CIRCLE", "CIRCLE", "LINE"}));
  EXPECT_DOUBLE_EQ(real(at(0), 40), 2.5);
  EXPECT_DOUBLE_EQ(real(at(0), 39), 2.0);
  EXPECT_EQ(at(0).handleLow, 0xD1u);
}

// Both passes leave a list alone only when none of its records holds what they convert.
TEST_F(SingleFigures, WhatOnlyALaterBlockHoldsIsConvertedToo) {
  // Block A comes first and holds nothing to convert; the line without length is in B. A check
  // that stopped at the first record would skip the whole list.
  std::string blocks =
      dxfText({"0|BLOCK|8|0|2|A|70|0|10|0|20|0|30|0", "0|CIRCLE|8|0|10|0|20|0|40|1", "0|ENDBLK|8|0",
               "0|BLOCK|8|0|2|B|70|0|10|0|20|0|30|0", "0|LINE|8|0|10|1|20|1|11|1|21|1", "0|ENDBLK|8|0"});
  prepare(dxfText({"0|INSERT|8|0|2|A|10|0|20|0", "0|INSERT|8|0|2|B|10|0|20|0"}), blocks);
  settings("SHRINKLINE_CNV\n1\nPOINT_CNV\n1\n");
  convertSingleFigures(LK_BLOCK);
  ASSERT_TRUE(block("B"));
  EXPECT_EQ(block("B")->dats[1].type, DT_POINT);
  // The POINT found here exists only since the first pass, so the late pass has to look at the
  // list afresh.
  convertSingleFiguresLate(LK_BLOCK);
  EXPECT_EQ(block("B")->dats[1].type, DT_CIRCLE);
}

TEST_F(SingleFigures, AttributesBecomeTextsExceptHiddenOnesAndDefinitionsInBlocks) {
  const char* attdef = "0|ATTDEF|8|0|10|0|20|0|40|1|1|default|3|prompt|2|TAG|70|0";
  std::string blocks = dxfText({"0|BLOCK|8|0|2|B|70|2|10|0|20|0|30|0", attdef, "0|ENDBLK|8|0"});
  // E1 is visible; E2 has bit 1 of code 70 set, which hides it.
  prepare(dxfText({"0|INSERT|5|E0|8|0|66|1|2|B|10|0|20|0", "0|ATTRIB|5|E1|8|0|10|0|20|0|40|1|1|seen|2|T1|70|0",
                   "0|ATTRIB|5|E2|8|0|10|0|20|0|40|1|1|hidden|2|T2|70|1", "0|SEQEND|8|0",
                   "0|ATTDEF|5|E3|8|0|10|0|20|0|40|1|1||3|p|2|EMPTY|70|0", attdef}),
          blocks);
  settings("ATTRIB_CNV\n1\n");
  convertSingleFiguresLate(LK_BLOCK);
  convertSingleFiguresLate(LK_ENTITIES);
  // Neither E2 nor E3 leaves an entity behind. The SEQEND stays although the attribute before it
  // is now a TEXT.
  ASSERT_EQ(types(), (Strings{"INSERT", "TEXT", "SEQEND", "TEXT"}));
  EXPECT_EQ(at(1).handleLow, 0xE1u);
  EXPECT_EQ(text(at(1), 1), "seen");
  // The text of a converted definition is its default value, not its prompt or tag.
  EXPECT_EQ(text(at(3), 1), "default");
  EXPECT_EQ(block("B")->dats[1].type, DT_ATTDEF) << "a definition inside a block is kept";
}

TEST_F(SingleFigures, LwpolylinesBecomePolylinesWithTheirElevation) {
  // A7 has elevation 4.5, thickness 2, widths on its first vertex, a bulge on its second and a
  // downward extrusion. A8 has just a constant width.
  prepare(dxfText({"0|LWPOLYLINE|5|A7|8|L|90|3|70|1|38|4.5|39|2|10|0|20|0|40|0.5|41|0.7|10|10|20|0|42|1|10|10|20|10",
                   "210|0|220|0|230|-1", "0|LWPOLYLINE|5|A8|8|0|90|2|43|2|10|0|20|0|10|1|20|0", kSingleLine}));
  auto [r, d] = position(0);
  // With 0 as the last argument the function enlarges the record itself: one entity becomes
  // POLYLINE, three VERTEX and SEQEND, so the next LWPOLYLINE moves from index 1 to 5.
  EXPECT_EQ(lwpolylineToPolyline(DB_CNV, LK_ENTITIES, r, d, 0), 1);
  ASSERT_EQ(types(), (Strings{"POLYLINE", "VERTEX", "VERTEX", "VERTEX", "SEQEND", "LWPOLYLINE", "LINE"}));
  const Dat& poly = at(0);
  EXPECT_EQ(poly.handleLow, 0xA7u);
  EXPECT_EQ(str(&poly.attr.layer), "L");
  EXPECT_EQ(fieldInt(componentField(poly, 70)), 1);
  // No constant width is given, so the default widths of the POLYLINE come from its first vertex.
  EXPECT_DOUBLE_EQ(real(poly, 40), 0.5);
  EXPECT_DOUBLE_EQ(real(poly, 41), 0.7);
  EXPECT_DOUBLE_EQ(real(poly, 39), 2.0);
  EXPECT_DOUBLE_EQ(real(poly, 30), 4.5) << "the elevation is the POLYLINE's z";
  EXPECT_TRUE(samePoint(point(poly, 210), {0, 0, -1}));
  EXPECT_DOUBLE_EQ(real(at(2), 10), 10.0);
  EXPECT_DOUBLE_EQ(real(at(2), 42), 1.0);
  EXPECT_FALSE(present(at(2), 30)) << "a vertex has no z of its own";
  // The range covers the SEQEND too; the POLYLINE alone keeps handle A7.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(at(k).handleLow, 0u);

  // In place: the caller has made room after the LWPOLYLINE.
  auto [r2, d2] = position(5);
  Cts& rec = list(DB_CNV, LK_ENTITIES).records[r2];
  // Two vertices and a SEQEND need three places; the POLYLINE takes that of the LWPOLYLINE. The
  // places are zeroed before they go into the record.
  std::vector<Dat> room(3);
  std::memset(static_cast<void*>(room.data()), 0, sizeof(Dat) * room.size());
  ASSERT_EQ(dbInsert(DB_CNV, 3, &rec, d2 + 1, room.data(), 3), 1);
  EXPECT_EQ(lwpolylineToPolyline(DB_CNV, LK_ENTITIES, r2, d2, 1), 1);
  EXPECT_EQ(types(), (Strings{"POLYLINE", "VERTEX", "VERTEX", "VERTEX", "SEQEND", "POLYLINE", "VERTEX", "VERTEX",
                              "SEQEND", "LINE"}));
  EXPECT_DOUBLE_EQ(real(at(5), 40), 2.0) << "a constant width is both default widths";
  EXPECT_DOUBLE_EQ(real(at(5), 41), 2.0);
  // Without an elevation in the source, none is written.
  EXPECT_FALSE(present(at(5), 30));
}

TEST_F(SingleFigures, FacesBecomeTheirVisibleEdgesWithOneHandle) {
  // Bits 1, 2, 4 and 8 of code 70 hide edges one to four. The value 5 hides the first and third,
  // leaving (1, 0)-(1, 1) and (0, 1)-(0, 0); 15 hides all four.
  prepare(dxfText({"0|3DFACE|5|F1|8|0|10|0|20|0|30|0|11|1|21|0|31|0|12|1|22|1|32|0|13|0|23|1|33|0|70|5",
                   "0|3DFACE|5|F2|8|0|10|0|20|0|30|0|11|1|21|0|31|0|12|1|22|1|32|0|13|0|23|1|33|0|70|15", kSingleLine}));
  auto [r, d] = position(0);
  EXPECT_EQ(explode3dFace(DB_CNV, LK_ENTITIES, r, d), 2);
  // The first face became two LINEs, so the second now stands at d + 2. It yields no lines and is
  // removed all the same.
  EXPECT_EQ(explode3dFace(DB_CNV, LK_ENTITIES, r, d + 2), 0);
  ASSERT_EQ(types(), (Strings{"LINE", "LINE", "LINE"}));
  EXPECT_TRUE(samePoint(point(at(0), 10), {1, 0, 0}));
  EXPECT_TRUE(samePoint(point(at(0), 11), {1, 1, 0}));
  EXPECT_TRUE(samePoint(point(at(1), 10), {0, 1, 0}));
  EXPECT_TRUE(samePoint(point(at(1), 11), {0, 0, 0}));
  EXPECT_EQ(at(0).handleLow, 0xF1u);
  EXPECT_EQ(at(1).handleLow, 0u) << "a second LINE with the face's handle would duplicate it";
}

TEST_F(SingleFigures, PolylineExplosionActsByItsGate) {
  // Index 0 is a plain LWPOLYLINE, 1 one with constant width 1, and 2 a POLYLINE whose flag 64
  // marks a polyface mesh.
  prepare(dxfText({"0|LWPOLYLINE|8|0|90|2|10|0|20|0|10|1|20|0", "0|LWPOLYLINE|8|0|90|2|43|1|10|0|20|0|10|1|20|0",
                   "0|POLYLINE|8|0|66|1|70|64|10|0|20|0|30|0", "0|SEQEND|8|0"}));
  struct Case {
    int polyline, oemspec, polylineCnv, version, versionTest, inside;
    bool acts;
    // The gate can change the setting as well as read it: in the last row POLYLINE_CNV goes from 2
    // to 1.
    int polylineCnvAfter;
  } cases[] = {
      {0, 0, 1, DXF_R14, 0, 0, true, 1},  {0, 0, 0, DXF_EX2, 0, 0, false, 0}, {2, 0, 0, DXF_GX3, 0, 0, true, 0},
      {2, 0, 0, DXF_GX5, 0, 0, false, 0}, {2, 0, 3, DXF_R14, 1, 0, false, 3}, {0, 2, 0, DXF_R14, 0, 1, true, 0},
      {0, 1, 2, DXF_R14, 0, 1, false, 2}, {1, 1, 2, DXF_R14, 0, 1, true, 2},  {2, 1, 2, DXF_R14, 0, 1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "polyline " << c.polyline << " OEMSPEC " << c.oemspec << " POLYLINE_CNV "
                                      << c.polylineCnv << " version " << c.version);
    // The rows share these settings, so each one writes all three fields anew; a value changed by
    // the gate would otherwise reach the next row.
    CnvSettings& s = currentSettings();
    s.OEMSPEC = c.oemspec;
    s.POLYLINE_CNV = c.polylineCnv;
    s.CNV_VER = c.version;
    // The gate only answers and explodes nothing, so the indices hold for all rows.
    EXPECT_EQ(explodePolylineActs(DB_CNV, at(c.polyline), c.versionTest, c.inside), c.acts);
    EXPECT_EQ(s.POLYLINE_CNV, c.polylineCnvAfter);
  }
}

// The conversions of a pass go into the record in one rebuild; an explosion in
// between changes the record in place and finds its entity where it stands.
TEST_F(SingleFigures, ConversionsAndExplosionsInOneRecordKeepTheirOrderAndCounts) {
  const char* hidden = "0|ATTRIB|8|0|10|0|20|0|40|1|1|h|2|T|70|1";
  // Hidden attributes stand at 0, 2 and 5, the LWPOLYLINE at 3. With the two before it dropped,
  // the explosion must find it at 1.
  prepare(dxfText({hidden, "0|POINT|5|61|8|0|10|1|20|1", hidden, "0|LWPOLYLINE|5|62|8|0|90|2|10|0|20|0|10|1|20|0",
                   "0|ATTRIB|5|63|8|0|10|0|20|0|40|1|1|v|2|T|70|0", hidden, "0|POINT|5|64|8|0|10|2|20|2"}));
  settings("POINT_CNV\n1\nATTRIB_CNV\n1\nPOLYLINE_CNV\n1\n");
  int seenAt = -1;
  // This explosion changes the record during the pass: it swaps the polyline at d for two LINEs.
  // The pass must have brought the record up to date before the call, and must go on behind the
  // new lines afterwards.
  explodeSteps().explodePolyline = [&](int slot, int kind, int r, int d, int, int) {
    Cts& rec = list(slot, kind).records[r];
    seenAt = d;
    EXPECT_EQ(rec.dats[d].type, DT_LWPOLYLINE);
    Dat lines[2];
    std::memset(static_cast<void*>(lines), 0, sizeof lines);
    for (Dat& line : lines)
      lgcSetDatCont(&line, 0, 0, 0, DT_LINE, nullptr, lgcNewComponent(DT_LINE, 0), 0, nullptr, nullptr, nullptr,
                    nullptr, 0);
    dbSwap(slot, 3, &rec, d, 1, lines, 2);
    lgcClearDATs(lines, 2);
    return 1;
  };
  // Counts the data sets record by record over all list kinds, to compare with the running count
  // the database keeps.
  auto total = [] {
    int n = 0;
    for (int kind = 0; kind < DB_LIST_KIND_COUNT; ++kind)
      for (int r = 0; r < list(DB_CNV, kind).count; ++r) n += list(DB_CNV, kind).records[r].datCount;
    return n;
  };
  // Checked before the pass too, so that a difference afterwards comes from the pass.
  ASSERT_EQ(db().counts[DB_CNV].dats, total());
  convertSingleFiguresLate(LK_ENTITIES);
  EXPECT_EQ(seenAt, 1) << "the hidden ATTRIB before it was gone when the explosion ran";
  // Seven entities lose three hidden attributes and gain one by the explosion, which leaves five.
  EXPECT_EQ(types(), (Strings{"CIRCLE", "LINE", "LINE", "TEXT", "CIRCLE"}));
  EXPECT_EQ(at(0).handleLow, 0x61u);
  EXPECT_EQ(at(3).handleLow, 0x63u);
  EXPECT_EQ(at(4).handleLow, 0x64u);
  EXPECT_EQ(db().counts[DB_CNV].dats, total());
}

// Each explosion the passes call is reached only where it acts; until it is
// installed, reaching it ends the conversion by its name.
TEST_F(SingleFigures, ExplosionsAreCalledOnlyWhereTheyActAndFailByName) {
  const std::string extents = dxfText({"9|$EXTMIN|10|0|20|0|30|0|9|$EXTMAX|10|10|20|10|30|0"});
  struct Case {
    const char* name;
    const char* entity;
    // Each case runs once with either setting: the first must get as far as the named step, the
    // second must pass without it.
    std::string reaching, notReaching;  // settings
    bool late = false;
    // Here the settings are the same in both runs, and the header extents make the difference:
    // when the drawing has them, they need not be computed.
    bool withExtents = false;
  } cases[] = {
      {"addSolidFill", "0|SOLID|8|0|10|0|20|0|11|1|21|0|12|0|22|1|13|1|23|1", "SOLID_CNV\n1\n", "SOLID_CNV\n2\n"},
      {"explodeMline", "0|MLINE|8|0|10|0|20|0|30|0", "OEMSPEC\n1\n", "OEMSPEC\n2\n"},
      {"explodeSpline", "0|SPLINE|8|0|70|8|71|3", "OEMSPEC\n3\n", "OEMSPEC\n1\n"},
      {"convertLeader", "0|LEADER|8|0|76|2|10|0|20|0|10|1|20|1", "OEMSPEC\n3\n", "OEMSPEC\n1\n"},
      {"makeGdtSymbolBlocks", "0|TOLERANCE|8|0|10|0|20|0|1|x", "OEMSPEC\n3\n", "OEMSPEC\n2\n"},
      {"computeDrawingExtents", "0|XLINE|8|0|10|0|20|0|11|1|21|0", "OEMSPEC\n3\n", "OEMSPEC\n3\n", false, true},
      {"explodePolyline", "0|LWPOLYLINE|8|0|90|2|10|0|20|0|10|1|20|0", "POLYLINE_CNV\n1\n", "POLYLINE_CNV\n0\n", true},
      {"adjustLeaderHook", "0|LEADER|8|0|76|2|10|0|20|0|10|1|20|1", "OEMSPEC\n1\n", "OEMSPEC\n3\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool reach : {true, false}) {
      std::string text = drawing("AC1015", "", "", dxfText({c.entity}));
      if (c.withExtents && !reach) text.insert(text.find("  9\n$ACADVER"), extents);
      load(text);
      dbRestore(DB_CNV, DB_ORG);
      settings(reach ? c.reaching : c.notReaching);
      auto run = [&] {
        if (c.late)
          convertSingleFiguresLate(LK_ENTITIES);
        else
          convertSingleFigures(LK_ENTITIES);
      };
      if (reach) {
        // No step is installed in this test, so getting to one throws, and the log must name the
        // step that was wanted.
        EXPECT_THROW(run(), FatalExit);
        EXPECT_TRUE(logHas(takeLog(), std::string("??? Engine inner error : ") + c.name + " is not available"));
      } else {
        EXPECT_NO_THROW(run());
      }
    }
  }
}

TEST_F(SingleFigures, ToleranceSymbolBlocksAreMadeAndSweptAroundTheExplosionsForOemspec1And3) {
  // OEMSPEC 2 is not in the loop; the table of the test above has it as a setting under which no
  // symbol blocks are made.
  for (int oemspec : {1, 3}) {
    SCOPED_TRACE(oemspec);
    prepare(dxfText({"0|TOLERANCE|8|0|10|0|20|0|1|x"}));
    settings("OEMSPEC\n" + std::to_string(oemspec) + "\n");
    // The three steps write to one list, so their order is checked along with the calls
    // themselves.
    Strings calls;
    ExplodeSteps& x = explodeSteps();
    x.makeGdtSymbolBlocks = [&](int) {
      calls.push_back("make");
      return 1;
    };
    x.explodeTolerance = [&](int, int, int, int, int mode) { calls.push_back("explode " + std::to_string(mode)); };
    x.removeUnusedGdtSymbolBlocks = [&](int) { calls.push_back("remove"); };
    convertSingleFigures(LK_ENTITIES);
    // The symbol blocks must exist before a TOLERANCE is exploded, and unused ones can be told
    // apart only once the explosions are done. Both settings explode with mode 1.
    EXPECT_EQ(calls, (Strings{"make", "explode 1", "remove"}));
  }
}

}  // namespace
}  // namespace tessaly::testing
