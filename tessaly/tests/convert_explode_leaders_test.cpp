// LEADERs drawn with lines, polylines and a SOLID arrowhead, and linetype
// patterns rewritten from pitch texts.
#include <cmath>

#include "convert/explode_common.h"
#include "convert/leader_convert.h"
#include "convert/pitch_patterns.h"
#include "convert/downgrade.h"
#include "explode/steps.h"
#include "tests/convert_figures_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

// Scale 1 (40) times arrow size 2.5 (41) gives the 2.5 long arrowhead that the tests below reckon
// with; 77 1 is the DIMTAD under which a hook line is drawn.
const std::string kDimstyle = dxfText({"0|TABLE|2|DIMSTYLE|70|1", "0|DIMSTYLE|2|STANDARD|70|0|40|1|41|2.5|77|1",
                                       "0|ENDTAB"});

class Leaders : public ConversionTest {
 protected:
  // POLYLINE_CNV 1 draws a straight path as LINEs and 0 as one POLYLINE. Block mode 0 leaves the
  // result in place of the LEADER.
  void convertFirst(const std::string& leader, const std::string& lines = "POLYLINE_CNV\n1\n", int blockMode = 0) {
    prepare(leader, "", kDimstyle);
    settings(lines);
    convertLeader(DB_CNV, LK_ENTITIES, 0, 0, blockMode);
  }
};

TEST_F(Leaders, StraightPathArrowheadAndHookLine) {
  convertFirst(dxfText({"0|LEADER|5|A1|8|L|3|STANDARD|71|1|72|0|76|2|10|0|20|0|30|0|10|10|20|0|30|0"}));
  ASSERT_EQ(types(), (Strings{"LINE", "SOLID"}));
  EXPECT_TRUE(samePoint(point(at(0), 10), {0, 0, 0}));
  EXPECT_TRUE(samePoint(point(at(0), 11), {10, 0, 0}));
  EXPECT_EQ(at(0).handleLow, 0xA1u);
  // The arrowhead is 2.5 long and opens 10 degrees to each side of the path, so its base at x 2.5
  // reaches about 0.44 up and down.
  const double half = 2.5 * std::tan(10 * kDegToRad);
  EXPECT_NEAR(point(at(1), 10).x, 2.5, 1e-12);
  EXPECT_NEAR(point(at(1), 10).y, half, 1e-12);
  EXPECT_NEAR(point(at(1), 11).y, -half, 1e-12);
  // The tip is stored as both third and fourth corner, which makes the SOLID a triangle.
  EXPECT_TRUE(samePoint(point(at(1), 12), {0, 0, 0}));
  EXPECT_TRUE(samePoint(point(at(1), 13), {0, 0, 0}));

  // Created with a text of width 10 under DIMTAD 1: a hook line 11 long along 211.
  convertFirst(dxfText({"0|LEADER|5|A1|8|L|3|STANDARD|71|0|72|0|73|0|74|0|41|10|76|2|10|0|20|0|30|0|10|10|20|0|30|0|"
                        "211|1|221|0|231|0"}),
               "POLYLINE_CNV\n0\n");
  // 71 0 means no arrowhead, hence no SOLID. The third vertex is the end of the hook line: 10 + 11
  // = 21.
  ASSERT_EQ(types(), (Strings{"POLYLINE", "VERTEX", "VERTEX", "VERTEX", "SEQEND"}));
  EXPECT_TRUE(samePoint(point(at(3), 10), {21, 0, 0}));
}

TEST_F(Leaders, SplinePathsPassThroughTheirNodes) {
  prepare(dxfText({"0|LEADER|5|A1|8|L|3|STANDARD|71|1|72|1|74|0|76|3|10|0|20|0|30|0|10|5|20|5|30|0|10|10|20|5|30|0"}),
          "", kDimstyle);
  settings("");
  convertLeader(DB_CNV, LK_ENTITIES, 0, 0, 0);
  // V0, then 8 samples per span over two spans and the last node ($SPLINESEGS missing: 8).
  const Strings t = types();
  // POLYLINE, 18 vertices (1 + 2 x 8 + 1), SEQEND and the SOLID.
  ASSERT_EQ(t.size(), 1u + 18 + 1 + 1);
  // The first leg runs at 45 degrees, so a point 2.5 along it has x = y = 2.5 / sqrt(2). The
  // sampled curve begins there, at the base of the arrowhead, and V0 at the tip is joined to it.
  const double d = 2.5 / std::sqrt(2.0);
  EXPECT_TRUE(samePoint(point(at(1), 10), {0, 0, 0}));
  EXPECT_TRUE(samePoint(point(at(2), 10), {d, d, 0}));
  // Entity 0 is the POLYLINE and 1 is V0; 2 to 9 sample the first span, so 10 is the middle node
  // and 18 the last one.
  EXPECT_TRUE(samePoint(point(at(10), 10), {5, 5, 0}));
  EXPECT_TRUE(samePoint(point(at(18), 10), {10, 5, 0}));
  EXPECT_EQ(t.back(), "SOLID");
}

TEST_F(Leaders, BlockModeAndDamagedLeaders) {
  const std::string leader = dxfText({"0|LEADER|8|L|3|STANDARD|71|1|76|2|10|0|20|0|30|0|10|10|20|0|30|0"});
  prepare(leader + leader, "", kDimstyle);
  settings("POLYLINE_CNV\n1\n");
  // Set after prepare so that the two names are known in advance.
  blockNameCounters().leader = 0;
  convertLeader(DB_CNV, LK_ENTITIES, 0, 0, 1);
  // The first LEADER was replaced by exactly one INSERT, so the second is still at index 1.
  convertLeader(DB_CNV, LK_ENTITIES, 0, 1, 1);
  ASSERT_EQ(types(), (Strings{"INSERT", "INSERT"}));
  EXPECT_EQ(text(at(0), 2), "LEADER_0");
  EXPECT_EQ(text(at(1), 2), "LEADER_1");
  ASSERT_NE(block("LEADER_1"), nullptr);
  EXPECT_EQ(block("LEADER_1")->datCount, 4);  // BLOCK, LINE, SOLID, ENDBLK

  // Coincident vertices merge; fewer than two distinct vertices drop the LEADER with a note.
  convertFirst(dxfText({"0|LEADER|8|L|3|STANDARD|71|1|76|3|10|0|20|0|30|0|10|0|20|0|30|0|10|10|20|0|30|0"}));
  // Three vertices with the first doubled leave a single segment, and the arrowhead still finds a
  // direction.
  EXPECT_EQ(types(), (Strings{"LINE", "SOLID"}));
  convertFirst(dxfText({"0|LEADER|8|L|3|STANDARD|71|1|76|2|10|1|20|1|30|0|10|1|20|1|30|0"}));
  EXPECT_EQ(types(), Strings{});
  EXPECT_TRUE(logHasPrefix(takeLogWithoutLines(), "＊ LEADER要素で頂点が２つ以上ないものは"));
}

class Pitches : public ConversionTest {
 protected:
  // Copies the dash groups of the LTYPE record. Text values remain indexes into the string table,
  // to be read with strText while the same drawing is loaded.
  std::vector<Grp> dashes(const char* name) {
    const Dat& d = dbSearchCtsByName(DB_CNV, LK_LTYPE, name)->dats[0];
    const Grp* g = componentPointer<const Grp>(d.component, LTYPE_GROUPS);
    return std::vector<Grp>(g, g + componentCount(d.component, LTYPE_GROUP_COUNT));
  }
  static std::string codes(const std::vector<Grp>& groups) {
    std::string out;
    for (const Grp& g : groups) out += std::to_string(g.code) + " ";
    return out;
  }
};

TEST_F(Pitches, PatternTextsBecomeDashGroups) {
  // DASHED starts without dashes, so whatever groups are found later come from the pitch text. The
  // STYLE has handle 11, which a text or shape in the pattern must refer to.
  const std::string tables =
      dxfText({"0|TABLE|2|LTYPE|70|1", "0|LTYPE|2|DASHED|70|0|3|x|72|65|73|0|40|0", "0|ENDTAB", "0|TABLE|2|STYLE|70|1",
               "0|STYLE|5|11|2|STANDARD|70|0|40|0|41|1|50|0|71|0|42|2.5|3|txt|4|", "0|ENDTAB"});
  struct Case {
    const char* pattern;
    const char* settings;
    std::vector<double> lengths;
    double total;
  } cases[] = {
      {"10,-5", "", {10, -5}, 15},
      {"10,-5", "LT_SCALE_METHOD\n1\n", {20, -10}, 30},
      {"-3", "", {}, 0},
      {"0", "", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The drawing is loaded anew for each case, or the dashes of the case before would still be in
    // the record.
    prepare("", "", tables);
    settings(c.settings);
    // The name is matched without regard to case. The factor 2 multiplies the dash lengths under
    // LT_SCALE_METHOD 1 only: 10,-5 becomes 20,-10.
    applyPitchChange("dashed", 2, c.pattern);
    std::vector<double> lengths;
    for (const Grp& g : dashes("DASHED"))
      if (g.code == 49) lengths.push_back(double{g.value.d});
    EXPECT_EQ(lengths, c.lengths);
    const Dat& ltype = dbSearchCtsByName(DB_CNV, LK_LTYPE, "DASHED")->dats[0];
    // Gaps count with their absolute length, so 10,-5 totals 15. A pattern without a dash of
    // positive length, such as -3 or 0, leaves the linetype empty with total 0.
    EXPECT_EQ(real(ltype, 40), c.total);
    EXPECT_EQ(intOf(ltype, 73, -1), static_cast<int>(c.lengths.size()));
  }

  prepare("", "", tables);
  settings("");
  applyPitchChange("DASHED", 1, "5,-2,[\"A\",STANDARD,S=1,R=0,X=0,Y=-0.5],-2");
  const std::vector<Grp> g = dashes("DASHED");
  // The bracketed text belongs to the dash before it: its groups from 75 to 9 stand behind the 49
  // and 74 of the first -2, and the last -2 follows as a plain gap.
  EXPECT_EQ(codes(g), "49 74 49 74 75 340 46 50 44 45 9 49 74 ");
  // 74 is 2 for a text, and 340 holds the handle of the STYLE named in the brackets, not its name.
  EXPECT_EQ(int{g[3].value.i}, 2);
  EXPECT_EQ(std::string(strText(g[5].value.i)), "11");
  EXPECT_EQ(double{g[9].value.d}, -0.5);
  EXPECT_EQ(std::string(strText(g[10].value.i)), "A");

  // A shape file no STYLE record uses: the first STYLE record stands in, with a note.
  prepare("", "", tables);
  settings("");
  applyPitchChange("DASHED", 1, "5,[ｼｪｲﾌﾟ132,ltypeshp.shx,S=1,R=0,X=0,Y=0],-2");
  const std::vector<Grp> shape = dashes("DASHED");
  // A shape has no group 9: its number 132 goes into 75, and 74 is 4 rather than 2.
  EXPECT_EQ(codes(shape), "49 74 75 340 46 50 44 45 49 74 ");
  EXPECT_EQ(int{shape[1].value.i}, 4);
  EXPECT_EQ(int{shape[2].value.i}, 132);
  EXPECT_TRUE(logHasPrefix(takeLogWithoutLines(), "＊ 線種「DASHED」のピッチ指定におけるシェイプ「ltypeshp.shx」を持つ字体がありませんので"));
}

}  // namespace
}  // namespace tessaly::testing
