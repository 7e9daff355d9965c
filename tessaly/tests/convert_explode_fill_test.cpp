// SOLID fill lines and GROUP objects to blocks.
#include <cmath>

#include "convert/builders.h"
#include "convert/downgrade.h"
#include "convert/explode_groups.h"
#include "convert/explode_solid.h"
#include "tests/convert_figures_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

// Nothing is added to the shared fixture here. The first test passes corners straight to
// solidFillSegments, so it depends on geometry and settings alone; the second goes through a
// loaded drawing and addSolidFill.
class SolidFill : public ConversionTest {};

// Each segment as "y: x1..x2" rounded to 1e-6.
Strings spans(const std::vector<FillSegment>& segments) {
  Strings out;
  for (const FillSegment& s : segments) {
    char buf[96];
    // Adding 0.0 turns a rounded -0 into +0; otherwise %g would print "-0" and the text comparison
    // would fail.
    auto r = [](double v) { return std::round(v * 1e6) / 1e6 + 0.0; };
    // The y comes from the start point alone, since fill lines are horizontal.
    std::snprintf(buf, sizeof buf, "%g: %g..%g", r(s.a.y), r(s.a.x), r(s.b.x));
    out.push_back(buf);
  }
  return out;
}

TEST_F(SolidFill, LinesCoverTheShapeAtTheStepFromTheLowestCorner) {
  // The outline runs p1, p2, p4, p3, as a SOLID stores its corners. That is why (0,0) (4,0) (4,4)
  // (0,4) crosses itself: at y 1 the sides p2-p4 and p3-p1 give x 3 and 1, hence "1: 1..3". Where
  // the span shrinks to a point, as at y 2 there or at the triangle's tip at y 4, no segment comes
  // out. A height of 2 with SOLID_LDIST 1 gets the finer step 2 / 4 = 0.5.
  struct Case {
    const char* name;
    Point3D p1, p2, p3, p4;
    const char* settings;
    Strings expected;
  } cases[] = {
      {"10 x 10: step 1, ends included",
       {0, 0, 0},
       {10, 0, 0},
       {0, 10, 0},
       {10, 10, 0},
       "SOLID_LDIST\n1\nSOLID_LNUMMIN\n3\n",
       {"0: 0..10", "1: 0..10", "2: 0..10", "3: 0..10", "4: 0..10", "5: 0..10", "6: 0..10", "7: 0..10", "8: 0..10",
        "9: 0..10", "10: 0..10"}},
      {"2 high: 2 / 4",
       {0, 0, 0},
       {10, 0, 0},
       {0, 2, 0},
       {10, 2, 0},
       "SOLID_LDIST\n1\nSOLID_LNUMMIN\n3\n",
       {"0: 0..10", "0.5: 0..10", "1: 0..10", "1.5: 0..10", "2: 0..10"}},
      {"LNUMMIN 0 divides by 4",
       {0, 0, 0},
       {10, 0, 0},
       {0, 2, 0},
       {10, 2, 0},
       "SOLID_LDIST\n5\nSOLID_LNUMMIN\n0\n",
       {"0: 0..10", "0.5: 0..10", "1: 0..10", "1.5: 0..10", "2: 0..10"}},
      {"third and fourth corner equal: a triangle",
       {0, 0, 0},
       {4, 0, 0},
       {0, 4, 0},
       {0, 4, 0},
       "SOLID_LDIST\n1\n",
       {"0: 0..4", "1: 0..3", "2: 0..2", "3: 0..1"}},
      {"sides crossing: two triangles meeting at (2, 2)",
       {0, 0, 0},
       {4, 0, 0},
       {4, 4, 0},
       {0, 4, 0},
       "SOLID_LDIST\n1\n",
       {"0: 0..4", "1: 1..3", "3: 1..3", "4: 0..4"}},
      {"concave: the reflex corner (1, 2) is not filled across",
       {0, 0, 0},
       {4, 2, 0},
       {1, 2, 0},
       {0, 4, 0},
       "SOLID_LDIST\n1\n",
       {"1: 0.5..2", "2: 1..4", "3: 0.5..2"}},
      {"the corners' z is ignored",
       {0, 0, 5},
       {2, 0, 5},
       {0, 2, 5},
       {2, 2, 5},
       "SOLID_LDIST\n1\n",
       {"0: 0..2", "0.5: 0..2", "1: 0..2", "1.5: 0..2", "2: 0..2"}},
      {"all corners on one sloped line: nothing", {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, "SOLID_LDIST\n1\n", {}},
      {"all corners at one height: step 0, nothing", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, "", {}},
      {"SOLID_LDIST 0: nothing", {0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}, "SOLID_LDIST\n0\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings(c.settings);
    // The lists are compared in order, so the segments must also come out from the lowest y
    // upwards.
    EXPECT_EQ(spans(solidFillSegments(c.p1, c.p2, c.p3, c.p4)), c.expected);
  }
}

TEST_F(SolidFill, TheFillBlockGoesInRightAfterTheSolidWithContinuousLines) {
  // The first SOLID is 4 x 2 with linetype, colour and thickness of its own, the second has all
  // corners at y 0, and the LINE is no SOLID at all. Just the first can be filled.
  prepare(dxfText({"0|SOLID|5|2A|8|WALL|6|DASHED|62|3|39|2|10|0|20|0|30|0|11|4|21|0|31|0|12|0|22|2|32|0|13|4|23|2|33|0",
                   "0|SOLID|5|2B|8|0|10|0|20|0|30|0|11|1|21|0|31|0|12|2|22|0|32|0|13|3|23|0|33|0",
                   "0|LINE|5|2C|8|0|10|0|20|0|30|0|11|1|21|0|31|0"}));
  settings("SOLID_LDIST\n1\n");
  // Working from the back keeps the earlier positions valid, because an INSERT goes in after its
  // SOLID and shifts whatever follows.
  addSolidFill(DB_CNV, LK_ENTITIES, position(2).first, position(2).second);
  addSolidFill(DB_CNV, LK_ENTITIES, position(1).first, position(1).second);
  addSolidFill(DB_CNV, LK_ENTITIES, position(0).first, position(0).second);
  // One INSERT in all: the calls for the LINE and for the flat SOLID added nothing.
  EXPECT_EQ(types(), (Strings{"SOLID", "INSERT", "SOLID", "LINE"}));
  const Dat& insert = at(1);
  EXPECT_EQ(text(insert, 2), "SOLIDFILL0");
  EXPECT_EQ(str(&insert.attr.layer), "WALL");
  // The SOLID's DASHED must not reach the fill, or its lines would show gaps; layer, colour and
  // thickness are carried over.
  EXPECT_EQ(str(&insert.attr.linetype), "CONTINUOUS");
  EXPECT_EQ(insert.handleLow, 0u);  // the SOLID keeps 2A
  EXPECT_EQ(at(0).handleLow, 0x2Au);
  Cts* fill = block("SOLIDFILL0");
  ASSERT_NE(fill, nullptr);
  ASSERT_EQ(fill->datCount, 2 + 5);  // BLOCK, 0 0.5 1 1.5 2, ENDBLK
  const Dat& first = fill->dats[1];
  EXPECT_EQ(datTypeName(first.type), std::string("LINE"));
  // The first fill line lies on the bottom edge itself, from (0, 0) to (4, 0).
  EXPECT_TRUE(samePoint(point(first, 10), {0, 0, 0}));
  EXPECT_TRUE(samePoint(point(first, 11), {4, 0, 0}));
  EXPECT_EQ(real(first, 39), 2.0);
  EXPECT_EQ(str(&first.attr.linetype), "CONTINUOUS");
  EXPECT_EQ(fieldInt(&first.attr.color), 3);

  // A name already taken: the next free one from the shared counter.
  prepare(dxfText({"0|SOLID|8|0|10|0|20|0|30|0|11|1|21|0|31|0|12|0|22|1|32|0|13|1|23|1|33|0"}),
          dxfText({"0|BLOCK|8|0|2|SOLIDFILL1|70|0|10|0|20|0|30|0", "0|ENDBLK|8|0"}));
  // Set after prepare so that the first name tried, SOLIDFILL1, is the one the BLOCK list already
  // holds.
  blockNameCounters().solidFill = 1;
  addSolidFill(DB_CNV, LK_ENTITIES, 0, 0);
  EXPECT_NE(text(at(1), 2), "SOLIDFILL1");
  // rfind with position 0 can match at the start only, so this is a prefix test. The number that
  // follows is left open.
  EXPECT_EQ(text(at(1), 2).rfind("SOLIDFILL", 0), 0u);
}

class GroupsToBlocks : public ConversionTest {
 protected:
  // The root dictionary C points to D through ACAD_GROUP. The entries are appended last so that
  // they fall inside D; each is a pair of 3 (group name) and 350 (handle of the GROUP).
  static std::string dictionary(const char* entries) {
    return dxfText({"0|DICTIONARY|5|C|330|0|100|AcDbDictionary|3|ACAD_GROUP|350|D", "0|DICTIONARY|5|D|330|C",
                    "100|AcDbDictionary"}) +
           dxfText({entries});
  }
};

TEST_F(GroupsToBlocks, SelectableGroupsBecomeBlocksWithOneInsertAtTheOrigin) {
  std::string entities =
      dxfText({"0|LINE|5|20|8|L1|62|1|10|0|20|0|30|0|11|1|21|0|31|0", "0|LINE|5|21|8|L2|10|0|20|1|30|0|11|1|21|1|31|0",
               "0|CIRCLE|5|22|8|0|10|5|20|5|30|0|40|1", "0|POLYLINE|5|23|8|0|66|1|70|0|10|0|20|0|30|0",
               "0|VERTEX|5|24|8|0|10|0|20|0|30|0", "0|VERTEX|5|25|8|0|10|1|20|0|30|0", "0|SEQEND|5|26|8|0",
               "0|TEXT|5|27|8|0|10|0|20|0|30|0|40|1|1|kept"});
  std::string objects = dictionary("3|*A1|350|E|3|HIDDEN|350|F|3|POLY|350|10|3|NONE|350|11") +
                        dxfText({"0|GROUP|5|E|330|D|100|AcDbGroup|300||70|1|71|1|340|20|340|21|340|99",
                                 "0|GROUP|5|F|330|D|100|AcDbGroup|300||70|1|71|0|340|22",
                                 "0|GROUP|5|10|330|D|100|AcDbGroup|300||70|1|71|1|340|23|340|21",
                                 "0|GROUP|5|11|330|D|100|AcDbGroup|300||70|1|71|1|340|98"});
  prepareWithObjects(entities, objects);
  convertGroupsToBlocks(DB_CNV);

  // Both LINEs leave (the second belongs to two groups), the POLYLINE with its run.
  EXPECT_EQ(types(), (Strings{"CIRCLE", "TEXT", "INSERT", "INSERT"}));
  // The group is called *A1 in the dictionary; the leading asterisk becomes a dollar sign in the
  // block name.
  EXPECT_EQ(text(at(2), 2), "$A1");
  EXPECT_EQ(text(at(3), 2), "POLY");
  for (int i : {2, 3}) {
    EXPECT_TRUE(samePoint(point(at(i), 10), {0, 0, 0}));
    EXPECT_EQ(str(&at(i).attr.layer), "0");
  }
  Cts* a1 = block("$A1");
  ASSERT_NE(a1, nullptr);
  // BLOCK, the two LINEs and ENDBLK: the unknown handle 99 is passed over without losing the rest
  // of the group.
  ASSERT_EQ(a1->datCount, 4);
  // The members keep their own layers and colours inside the block, while the INSERTs above are on
  // layer 0.
  EXPECT_EQ(str(&a1->dats[1].attr.layer), "L1");
  EXPECT_EQ(fieldInt(&a1->dats[1].attr.color), 1);
  EXPECT_EQ(str(&a1->dats[2].attr.layer), "L2");
  Cts* poly = block("POLY");
  ASSERT_NE(poly, nullptr);
  Strings inPoly;
  for (int d = 0; d < poly->datCount; ++d) inPoly.push_back(datTypeName(poly->dats[d].type));
  EXPECT_EQ(inPoly, (Strings{"BLOCK", "POLYLINE", "VERTEX", "VERTEX", "SEQEND", "LINE", "ENDBLK"}));
  // HIDDEN is not selectable, so its CIRCLE stayed in the drawing; NONE had no member that exists,
  // so it gets neither a block nor an INSERT.
  EXPECT_EQ(block("HIDDEN"), nullptr);
  EXPECT_EQ(block("NONE"), nullptr);
  // The GROUP objects stay.
  EXPECT_EQ(list(DB_CNV, LK_GROUP).count > 0, true);
}

TEST_F(GroupsToBlocks, AGroupWithoutDictionaryEntryGetsAGeneratedName) {
  prepareWithObjects(dxfText({"0|LINE|5|20|8|0|10|0|20|0|30|0|11|1|21|0|31|0"}),
                     dictionary("") + dxfText({"0|GROUP|5|E|330|D|100|AcDbGroup|300||70|1|71|1|340|20"}));
  convertGroupsToBlocks(DB_CNV);
  EXPECT_EQ(types(), (Strings{"INSERT"}));
  // No 350 entry leads to group E, so the name cannot come from the dictionary and is made from a
  // number.
  EXPECT_EQ(text(at(0), 2), "GROUP_1");
}

}  // namespace
}  // namespace tessaly::testing
