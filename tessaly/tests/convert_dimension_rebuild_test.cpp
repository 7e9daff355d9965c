// DIMENSIONs rebuilt from the figures of their blocks: the figure elements
// (segments, nodes, arrow heads, dots), the linear, diameter and angular
// analyses, and the step that rewrites, converts and renumbers.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "convert/dimension_rebuild.h"
#include "db/geometry.h"
#include "dimension/dim_analysis.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

std::string rebuildNum(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

std::string line(Point2D a, Point2D b) {
  return dxfText({"0|LINE|8|0|10"}) + rebuildNum(a.x) + "\n 20\n" + rebuildNum(a.y) + "\n 11\n" + rebuildNum(b.x) + "\n 21\n" + rebuildNum(b.y) +
         "\n";
}

// An open arrow head at tip pointing along angle (degrees): two sides of length 3 at +-15 degrees.
std::string arrow(Point2D tip, double angle) {
  std::string out;
  for (double side : {-15.0, 15.0}) {
    double a = (angle + 180 + side) * kDegToRad;
    out += line(tip, {tip.x + 3 * std::cos(a), tip.y + 3 * std::sin(a)});
  }
  return out;
}

std::string textEntity(Point2D at, const char* value) {
  return dxfText({"0|TEXT|8|0|10"}) + rebuildNum(at.x) + "\n 20\n" + rebuildNum(at.y) + "\n 40\n2.5\n  1\n" + value + "\n";
}

std::string rebuildBlock(const std::string& name, const std::string& entities) {
  return dxfText({"0|BLOCK|8|0|2"}) + name + "\n" + dxfText({"70|1|10|0|20|0|30|0"}) + entities +
         dxfText({"0|ENDBLK|8|0"});
}

std::string rebuildDimension(const std::string& name, int type, const std::string& extra = "") {
  return dxfText({"0|DIMENSION|8|0|2"}) + name + "\n" +
         dxfText({"10|0|20|0|30|0|11|0|21|0|31|0|13|0|23|0|33|0|14|0|24|0|34|0|70"}) + std::to_string(type) + "\n" +
         extra;
}

// A horizontal linear figure: rebuildDimension line at y = 8 from x = 0 to 30, open
// arrows at its ends, extension lines from 1.0 past the origins to 1.0 past the
// rebuildDimension line, and a text.
std::string linearFigure(Point2D e1, Point2D e2, const char* value = "30") {
  std::string out = line({0, 8}, {30, 8}) + arrow({0, 8}, 180) + arrow({30, 8}, 0) + textEntity({12, 8.5}, value);
  for (auto [e, d] : {std::pair{e1, Point2D{0, 8}}, std::pair{e2, Point2D{30, 8}}}) {
    Point2D u = vecNormalize2D(vecSub2D(d, e));
    out += line(vecAdd2D(e, u), vecAdd2D(d, u));
  }
  return out;
}

class DimensionRebuild : public RepairTest {
 protected:
  // Reads the drawing into both slots, references sharing their block's name
  // string as the repair passes leave them, with the tolerances of the step.
  void build(const std::string& blocks, const std::string& entities) {
    load(drawing("AC1009", "", blocks, entities));
    dbRestore(DB_CNV, DB_ORG);
    for (int i = 0; i < entityCount(DB_CNV); ++i) {
      Dat& dat = entity(DB_CNV, i);
      char* name = componentField(dat, 2);
      if (!name || (dat.type != DT_DIMENSION && dat.type != DT_INSERT)) continue;
      if (Cts* b = dbSearchCtsByName(DB_CNV, LK_BLOCK, strText(fieldInt(name)))) setFieldInt(name, b->nameId);
    }
    CnvSettings& s = currentSettings();
    s.DIM_ACC_LNG = 0.001;
    s.DIM_ACC_ANG = 0.01;
    s.CNV_VER = DXF_R12J;
    s.INS_2_DIM = 0;
    takeLog();
  }
  static Point2D point(const Dat& dat, int code) {
    return {lgcGetDVal(componentField(dat, code), -99), lgcGetDVal(componentField(dat, code + 10), -99)};
  }
  static int type70(const Dat& dat) { return lgcGetIVal(componentField(dat, 70), -1); }
};

#define EXPECT_POINT(dat, code, wantX, wantY)             \
  do {                                                    \
    Point2D p_ = point(dat, code);                        \
    EXPECT_NEAR(p_.x, wantX, 1e-9) << "group " << (code); \
    EXPECT_NEAR(p_.y, wantY, 1e-9) << "group " << (code); \
  } while (0)

// ---------------------------------------------------------------- elements

// Lists built entity by entity, as the block list gives them.
class FigureElements : public DimensionRebuild {
 protected:
  void SetUp() override {
    DimensionRebuild::SetUp();
    dim::startAnalysis("*D1", {0, 0}, 0.01, 0.01 * kDegToRad, 0);
    dim::clearDimGroupList();
  }
  void TearDown() override {
    dim::freeDimGroupList();
    DimensionRebuild::TearDown();
  }
  static void entity(int type) { dim::appendDimGroup({0, type, 0.0, nullptr}); }
  static void real(int code, double v) { dim::appendDimGroup({code, 0, v, nullptr}); }
  static void integer(int code, int v) { dim::appendDimGroup({code, v, double(v), nullptr}); }
  static void addLine(Point2D a, Point2D b) {
    entity(DT_LINE);
    real(10, a.x), real(20, a.y), real(11, b.x), real(21, b.y);
  }
  static void vertex(Point2D p, double bulge, double width) {
    entity(DT_VERTEX);
    real(10, p.x), real(20, p.y), real(40, width), real(41, width), real(42, bulge);
  }
  bool collect() {
    dim::appendDimGroup({-1, 0, 0.0, "0"});
    double height;
    return dim::collectFigureElements(0, &height);
  }
  static int liveSegments() {
    int n = 0;
    for (int s = dim::nextLiveSegment(-1); s >= 0; s = dim::nextLiveSegment(s)) ++n;
    return n;
  }
};

TEST_F(FigureElements, ArrowHeadsNeedTwoSidesOfOneLengthAtATip) {
  struct Case {
    double second;
    int heads;
    const char* note;
  } cases[] = {
      {3.0, 1, nullptr},
      {3.005, 1, nullptr},
      {3.02, 0, "： 寸法線 *D1 は、距離の精度を 0.02 以上にすると、点（0，0）上で端末記号が 1 個増加します。"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    dim::clearDimGroupList();
    addLine({0, 0}, {3 * std::cos(0.2), 3 * std::sin(0.2)});
    addLine({0, 0}, {c.second * std::cos(-0.2), c.second * std::sin(-0.2)});
    ASSERT_TRUE(collect());
    EXPECT_EQ(dim::context().headCount, c.heads);
    std::vector<std::string> log = takeLog();
    if (c.note) {
      EXPECT_TRUE(logHas(log, c.note));
    }
  }
}

TEST_F(FigureElements, CollinearPiecesJoinAndDotsAreFoundByTheirShape) {
  // Overlapping collinear lines become one segment spanning both.
  addLine({0, 0}, {5, 0});
  addLine({3, 0}, {9, 0});
  ASSERT_TRUE(collect());
  ASSERT_EQ(liveSegments(), 1);
  const dim::FigureSegment& s = dim::context().segments[dim::nextLiveSegment(-1)];
  EXPECT_EQ(dim::nodePoint(s.start).x, 0);
  EXPECT_EQ(dim::nodePoint(s.end).x, 9);

  // A closed two-vertex POLYLINE of bulges 1.0 is a donut: a filled dot when its width closes the hole.
  dim::clearDimGroupList();
  entity(DT_POLYLINE);
  integer(70, 1);
  vertex({0, 0}, 1.0, 1.0);
  vertex({1, 0}, 1.0, 1.0);
  entity(DT_SEQEND);
  addLine({0.5, 0}, {10, 0});
  ASSERT_TRUE(collect());
  ASSERT_EQ(dim::context().circleCount, 1);
  EXPECT_EQ(dim::context().circles[0].kind, 2);
  EXPECT_DOUBLE_EQ(dim::context().circles[0].size, 2.0);

  // A regular octagon of sides 0.5 is a dot of the mean of its two diameters; its lines are used up.
  dim::clearDimGroupList();
  for (int k = 0; k < 8; ++k) {
    double r = 0.25 / std::sin(M_PI / 8);
    addLine({r * std::cos(k * M_PI / 4), r * std::sin(k * M_PI / 4)},
            {r * std::cos((k + 1) * M_PI / 4), r * std::sin((k + 1) * M_PI / 4)});
  }
  addLine({0, -5}, {0, -20});
  ASSERT_TRUE(collect());
  ASSERT_EQ(dim::context().circleCount, 1);
  EXPECT_EQ(dim::context().circles[0].kind, 4);
  EXPECT_NEAR(dim::context().circles[0].size, 0.5 * (1 / std::sin(M_PI / 8) + 1 / std::tan(M_PI / 8)) / 2, 1e-12);
  EXPECT_EQ(liveSegments(), 1);
}

TEST_F(FigureElements, FiguresBeyondTheTablesAreRefused) {
  struct Case {
    int lines;
    bool star;  // all from one point, else parallel
    const char* message;
  } cases[] = {{11, true, "＊ 寸法線 *D1 は、１点から１１本以上の線が出ているため、図形分析できません。"},
               {51, false, "＊ 寸法線 *D1 は、図形数が多すぎて図形分析できません。"}};
  for (const Case& c : cases) {
    dim::clearDimGroupList();
    for (int k = 0; k < c.lines; ++k)
      c.star ? addLine({0, 0}, {(k + 1) * std::cos(k * 0.3), (k + 1) * std::sin(k * 0.3)})
             : addLine({0, double(k)}, {5, double(k) + 0.5 * k});
    EXPECT_FALSE(collect());
    EXPECT_TRUE(logHas(takeLog(), c.message));
  }
}

// ------------------------------------------------------------------ linear

TEST_F(DimensionRebuild, LinearFiguresGiveTheirOriginsKindAndAngles) {
  const double cos60 = 0.5, sin60 = std::sqrt(3.0) / 2;
  struct Case {
    const char* name;
    int type;
    Point2D e1, e2;
    int kind;
    double oblique;  // 52, -1 when not written
  } cases[] = {
      {"rotated", 0, {0, 3}, {30, 1}, 0, -1},
      {"aligned", 1, {0, 3}, {30, 2.9999995}, 1, -1},
      {"aligned unequal", 1, {0, 3}, {30, 2.9}, 0, -1},
      {"oblique", 0, {-6 * cos60, 8 - 6 * sin60}, {30 - 6 * cos60, 8 - 6 * sin60}, 0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(rebuildBlock("*D1", linearFigure(c.e1, c.e2)), rebuildDimension("*D1", c.type | 32));
    reconstructDimensions(DB_CNV);
    const Dat& d = entity(DB_CNV, 0);
    ASSERT_EQ(d.type, DT_DIMENSION) << qbase::testing::Cp932Text(takeLog().back()).Shown();
    EXPECT_EQ(type70(d), c.kind | 32);
    EXPECT_POINT(d, 10, 0, 8);
    EXPECT_POINT(d, 13, c.e1.x, c.e1.y);
    EXPECT_POINT(d, 14, c.e2.x, c.e2.y);
    // An aligned rebuildDimension without a rotation gets none.
    EXPECT_NEAR(lgcGetDVal(componentField(d, 50), -1), c.kind == 1 ? -1 : 0, 1e-9);
    EXPECT_NEAR(lgcGetDVal(componentField(d, 52), -1), c.oblique, 1e-9);
  }
}

TEST_F(DimensionRebuild, ClosedTrianglesTurnToTheDimensionLineAndCountOnce) {
  // Equilateral triangles of side 2, tips at the rebuildDimension line's ends.
  const double h = std::sqrt(3.0);
  std::string triangles = line({0, 8}, {h, 9}) + line({h, 9}, {h, 7}) + line({h, 7}, {0, 8}) +
                          line({30, 8}, {30 - h, 9}) + line({30 - h, 9}, {30 - h, 7}) + line({30 - h, 7}, {30, 8});
  std::string figure =
      line({0, 8}, {30, 8}) + triangles + textEntity({12, 8.5}, "30") + line({0, 1}, {0, 9}) + line({30, 1}, {30, 9});
  build(rebuildBlock("*D1", figure), rebuildDimension("*D1", 32));
  reconstructDimensions(DB_CNV);
  const Dat& d = entity(DB_CNV, 0);
  ASSERT_EQ(d.type, DT_DIMENSION) << qbase::testing::Cp932Text(takeLog().back()).Shown();
  EXPECT_POINT(d, 10, 0, 8);
  EXPECT_POINT(d, 13, 0, 0);
  EXPECT_POINT(d, 14, 30, 0);
}

TEST_F(DimensionRebuild, TextSignsDecideFiguresWithoutExtensionLines) {
  std::string figure = line({0, 8}, {30, 8}) + arrow({0, 8}, 180) + arrow({30, 8}, 0);
  // A diameter sign: a diameter rebuildDimension from end to end, 13 and 14 as they were.
  build(rebuildBlock("*D1", figure + textEntity({12, 8.5}, "%%c30")),
        rebuildDimension("*D1", 32, dxfText({"15|0|25|0|35|0"})) + rebuildDimension("*D1", 33));
  reconstructDimensions(DB_CNV);
  for (int i : {0, 1}) {
    const Dat& d = entity(DB_CNV, i);
    ASSERT_EQ(d.type, DT_DIMENSION);
    EXPECT_EQ(type70(d), 3 | 32);
    EXPECT_POINT(d, 10, 0, 8);
    EXPECT_POINT(d, 15, 30, 8);
    EXPECT_POINT(d, 13, 0, 0);
  }
  // A radius sign: not a rebuildDimension; it becomes an insert of its renamed block.
  build(rebuildBlock("*D1", figure + textEntity({12, 8.5}, "R30")), rebuildDimension("*D1", 32));
  reconstructDimensions(DB_CNV);
  EXPECT_EQ(entity(DB_CNV, 0).type, DT_INSERT);
  EXPECT_EQ(text(entity(DB_CNV, 0), 2), "SD1");
}

TEST_F(DimensionRebuild, RefusedFiguresAreLoggedAndBecomeInserts) {
  struct Case {
    const char* name;
    std::string figure;
    const char* message;
  } cases[] = {
      {"three arrows", linearFigure({0, 0}, {30, 0}) + arrow({15, 8}, 0),
       "＊ 寸法線 *D1 は、端末記号が 3 個と判定されたため、図形分析しません。"},
      {"three parallels",
       line({0, 8}, {30, 8}) + arrow({0, 8}, 180) + line({0, 1}, {0, 9}) + line({30, 1}, {30, 9}) +
           line({15, 1}, {15, 9}) + textEntity({12, 8.5}, "30"),
       "＊ 寸法線 *D1 は、３本以上の線が平行なので図形分析できません。"},
      {"an arc", linearFigure({0, 0}, {30, 0}) + dxfText({"0|ARC|8|0|10|5|20|5|30|0|40|1|50|0|51|90"}),
       "＊ 寸法線 *D1 は、円弧があるため、図形分析できません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(rebuildBlock("*D1", c.figure), rebuildDimension("*D1", 32));
    reconstructDimensions(DB_CNV);
    EXPECT_TRUE(logHas(takeLog(), c.message));
    EXPECT_EQ(entity(DB_CNV, 0).type, DT_INSERT);
  }
}

// ----------------------------------------------------------------- angular

TEST_F(DimensionRebuild, AngularFiguresRunCounterClockwiseAboutTheirCentre) {
  // About (50, 0): the rebuildDimension arc of radius 8 from 0 to 90 degrees with
  // arrows at its ends, extension lines from 1.0 off the origins (61, 0) and
  // (50, 12) to 1.0 past the arc.
  const std::string arc = dxfText({"0|ARC|8|0|10|50|20|0|30|0|40|8|50|0|51|90"});
  const std::string extensions = line({60, 0}, {57, 0}) + line({50, 11}, {50, 7});
  // Radial lines from the centre instead: their origins would pass the centre, so they start there.
  const std::string radial = line({50, 0}, {60, 0}) + line({50, 0}, {50, 11});
  const std::string arrows = arrow({58, 0}, 270) + arrow({50, 8}, 180);
  const std::string texts = textEntity({55, 6}, "90%%d");
  const Point2D a{50 + 8 * std::cos(M_PI / 4), 8 * std::sin(M_PI / 4)};
  const Point2D reflex{50 + 8 * std::cos(M_PI * 5 / 4), 8 * std::sin(M_PI * 5 / 4)};
  struct Case {
    const char* name;
    int type;
    std::string figure;
    Point2D p1, p2, arcPoint;
  } cases[] = {
      {"three points", 5, arrows + arc + extensions + texts, {61, 0}, {50, 12}, a},
      {"three points, second side first",
       5,
       arrow({50, 8}, 180) + arrow({58, 0}, 270) + arc + line({50, 11}, {50, 7}) + line({60, 0}, {57, 0}) + texts,
       {61, 0},
       {50, 12},
       a},
      // The arc the other way round: its point is on it, the sides still counter-clockwise.
      {"the reflex arc",
       5,
       arrows + dxfText({"0|ARC|8|0|10|50|20|0|30|0|40|8|50|90|51|0"}) + extensions + texts,
       {61, 0},
       {50, 12},
       reflex},
      {"two lines", 2, arrows + arc + extensions + texts, {61, 0}, {50, 12}, a},
      {"radial lines", 5, arrows + arc + radial + texts, {49.999, 0}, {50, -0.001}, a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(rebuildBlock("*D1", c.figure), rebuildDimension("*D1", c.type | 32));
    reconstructDimensions(DB_CNV);
    std::vector<std::string> log = takeLog();
    const Dat& d = entity(DB_CNV, 0);
    ASSERT_EQ(d.type, DT_DIMENSION) << qbase::testing::Cp932Text(log.back()).Shown();
    EXPECT_EQ(type70(d), c.type | 32);
    if (c.type == 5) {
      EXPECT_POINT(d, 10, c.arcPoint.x, c.arcPoint.y);
      EXPECT_POINT(d, 13, c.p1.x, c.p1.y);
      EXPECT_POINT(d, 14, c.p2.x, c.p2.y);
      EXPECT_POINT(d, 15, 50, 0);
    } else {
      EXPECT_POINT(d, 10, c.p1.x, c.p1.y);
      EXPECT_POINT(d, 14, c.p2.x, c.p2.y);
      EXPECT_POINT(d, 13, 50, 0);
      EXPECT_POINT(d, 15, 50, 0);
      EXPECT_POINT(d, 16, c.arcPoint.x, c.arcPoint.y);
    }
    if (c.p1.x == 49.999) {
      EXPECT_TRUE(logHas(log, "： 角度寸法線 *D1 の補助線0の始点が、中心点を越えないように補正しました。"));
    }
  }
}

// The same figure about (50, 0) with its arc split, its extension lines short,
// and figures the angular analysis refuses (they become inserts).
TEST_F(DimensionRebuild, AngularFiguresOfSplitArcsShortLinesAndRefusals) {
  auto arc = [](double from, double to) {
    return dxfText({"0|ARC|8|0|10|50|20|0|30|0|40|8|50"}) + rebuildNum(from) + "\n 51\n" + rebuildNum(to) + "\n";
  };
  const std::string arrows = arrow({58, 0}, 270) + arrow({50, 8}, 180);
  const std::string second = line({50, 11}, {50, 7});
  const std::string texts = textEntity({55, 6}, "90%%d");
  const Point2D a{50 + 8 * std::cos(M_PI / 4), 8 * std::sin(M_PI / 4)};
  struct Case {
    const char* name;
    std::string figure;
    const char* message;  // a line the log must hold
    bool kept;            // still a DIMENSION
    Point2D p1;
  } cases[] = {
      {"an arc split by its text", arrows + arc(0, 40) + arc(50, 90) + line({60, 0}, {57, 0}) + second + texts, nullptr,
       true, {61, 0}},
      // The nearer end of a line that stops short of the arc is its origin, moved 1.0 further out.
      {"a line short of the arc", arrows + arc(0, 90) + line({60, 0}, {59, 0}) + second + texts,
       "： 角度寸法線 *D1 は、補助線と寸法線とが交わらないため、線を延長して分析します。", true, {60, 0}},
      // Pieces of one circle count once: three circles.
      {"three arcs", arrows + arc(0, 30) + arc(40, 60) + dxfText({"0|ARC|8|0|10|50|20|0|30|0|40|9|50|70|51|90"}) +
                         dxfText({"0|ARC|8|0|10|50|20|0|30|0|40|10|50|70|51|90"}) + line({60, 0}, {57, 0}) + second +
                         texts,
       "＊ 角度寸法線 *D1 は、円弧が 3 個なため、図形分析できません。", false, {}},
      {"two lines on one side", arrows + arc(0, 90) + line({60, 0}, {57, 0}) + line({58, 1}, {58, 4}) + second + texts,
       "＊ 角度寸法線 *D1 は、補助線数が３以上なため、図形分析できません。", false, {}},
      // Ends of a half circle, each line leaving the arc straight down: they never meet at the centre.
      {"parallel lines", arrow({58, 0}, 90) + arrow({42, 0}, 270) + arc(0, 180) + line({58, -1}, {58, -6}) +
                             line({42, -1}, {42, -6}) + texts,
       "＊ 角度寸法線 *D1 の２つの補助線は平行であり、図形分析できません。", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(rebuildBlock("*D1", c.figure), rebuildDimension("*D1", 5 | 32));
    reconstructDimensions(DB_CNV);
    std::vector<std::string> log = takeLog();
    if (c.message) {
      EXPECT_TRUE(logHas(log, c.message));
    }
    const Dat& d = entity(DB_CNV, 0);
    if (!c.kept) {
      EXPECT_EQ(d.type, DT_INSERT);
      continue;
    }
    ASSERT_EQ(d.type, DT_DIMENSION) << qbase::testing::Cp932Text(log.back()).Shown();
    EXPECT_POINT(d, 10, a.x, a.y);
    EXPECT_POINT(d, 13, c.p1.x, c.p1.y);
    EXPECT_POINT(d, 14, 50, 12);
    EXPECT_POINT(d, 15, 50, 0);
  }
}

// -------------------------------------------------------------------- step

TEST_F(DimensionRebuild, UnanalysedDimensionsBecomeInsertsAndBlocksAreNumberedAnew) {
  const std::string figure = linearFigure({0, 0}, {30, 0});
  build(rebuildBlock("*D7", figure) + rebuildBlock("*D3", figure) + rebuildBlock("*d5", figure) + rebuildBlock("*U2", figure),
        rebuildDimension("*D7", 32) + rebuildDimension("*D7", 32) + rebuildDimension("*D3", 36, dxfText({"12|7|22|8|32|0"})));
  reconstructDimensions(DB_CNV);
  std::vector<std::string> log = takeLogWithoutLines();
  EXPECT_EQ(names(DB_CNV, LK_BLOCK), (std::vector<std::string>{"*D0", "SD3", "*D1", "*U2"}));
  EXPECT_EQ(text(entity(DB_CNV, 0), 2), "*D0");
  EXPECT_EQ(text(entity(DB_CNV, 1), 2), "*D0");
  // The radius rebuildDimension: an insert of its block, now named SD3 and no longer anonymous.
  const Dat& insert = entity(DB_CNV, 2);
  ASSERT_EQ(insert.type, DT_INSERT);
  EXPECT_EQ(text(insert, 2), "SD3");
  EXPECT_POINT(insert, 10, 7, 8);
  EXPECT_EQ(lgcGetIVal(componentField(list(DB_CNV, LK_BLOCK).records[1].dats[0], 70), -1), 0);
  EXPECT_TRUE(logHas(log, "： N行目のDIMENSIONの寸法線名称を *D7 から *D0 に付け直しました。"));
  EXPECT_TRUE(logHas(
      log, "： N行目からの未使用ブロックは寸法線ブロックと思われますので、名称を *d5 から *D1 に付け直しました。"));
  int renamings = 0;
  for (const std::string& l : log) renamings += l.find("付け直しました") != std::string::npos;
  EXPECT_EQ(renamings, 2);
}

TEST_F(DimensionRebuild, EachDimensionKeepsItsOwnBlockWhileNamesAreExchanged) {
  // The first rebuildDimension's block takes *D0 while the second one's still has it.
  const std::string first = linearFigure({0, 0}, {30, 0}), second = linearFigure({0, 2}, {30, 2});
  build(rebuildBlock("*D0", second) + rebuildBlock("*D1", first), rebuildDimension("*D1", 32) + rebuildDimension("*D0", 32));
  reconstructDimensions(DB_CNV);
  EXPECT_EQ(text(entity(DB_CNV, 0), 2), "*D0");
  EXPECT_EQ(text(entity(DB_CNV, 1), 2), "*D1");
  EXPECT_EQ(names(DB_CNV, LK_BLOCK), (std::vector<std::string>{"*D1", "*D0"}));
  EXPECT_POINT(entity(DB_CNV, 0), 13, 0, 0);
  EXPECT_POINT(entity(DB_CNV, 1), 13, 0, 2);
}

// A "*D" block the step cannot rename (it has no BLOCK data set) keeps its
// name, and no renamed block takes that name too.
TEST_F(DimensionRebuild, NamesOfBlocksLeftAsTheyAreAreNotGivenAgain) {
  const std::string figure = linearFigure({0, 0}, {30, 0});
  build(rebuildBlock("*D5", figure) + rebuildBlock("*D6", figure) + rebuildBlock("*D1", figure),
        rebuildDimension("*D5", 32) + rebuildDimension("*D6", 32));
  Cts& kept = list(DB_CNV, LK_BLOCK).records[2];
  ASSERT_EQ(kept.dats[0].type, DT_BLOCK);
  ASSERT_EQ(dbDelete(DB_CNV, 3, &kept, 0, 1), 1);
  reconstructDimensions(DB_CNV);
  EXPECT_EQ(names(DB_CNV, LK_BLOCK), (std::vector<std::string>{"*D0", "*D2", "*D1"}));
  EXPECT_EQ(text(entity(DB_CNV, 1), 2), "*D2");
}

TEST_F(DimensionRebuild, AnInvalidTypeIsGuessedFromTheTextsAndLogged) {
  std::string figure = line({0, 8}, {30, 8}) + arrow({0, 8}, 180) + arrow({30, 8}, 0) + textEntity({12, 8.5}, "%%c30");
  build(rebuildBlock("*D1", figure), rebuildDimension("*D1", 9));
  reconstructDimensions(DB_CNV);
  EXPECT_TRUE(logHas(takeLogWithoutLines(),
                     "＊ N行目の不正な寸法タイプ 9 を持つ寸法線「*D1」は、分析により、直径寸法線に変換されました。"));
  EXPECT_EQ(type70(entity(DB_CNV, 0)), 3);
}

TEST_F(DimensionRebuild, InsertsOfDimensionFiguresBecomeDimensions) {
  const std::string figure = linearFigure({0, 0}, {30, 0});
  build(rebuildBlock("FIG", figure),
        dxfText({"0|INSERT|8|0|2|FIG|10|100|20|50|30|0", "0|INSERT|8|0|2|FIG|10|0|20|0|30|0|41|2"}));
  currentSettings().INS_2_DIM = 1;
  reconstructDimensions(DB_CNV);
  std::vector<std::string> log = takeLogWithoutLines();
  const Dat& d = entity(DB_CNV, 0);
  ASSERT_EQ(d.type, DT_DIMENSION);
  EXPECT_EQ(type70(d), 32);
  EXPECT_POINT(d, 12, 100, 50);
  EXPECT_POINT(d, 13, 100, 50);
  EXPECT_POINT(d, 14, 130, 50);
  EXPECT_EQ(text(d, 2), "*D0") << "renumbered as a rebuildDimension block";
  EXPECT_TRUE(logHas(log, "： N行目の複合図形「FIG」は、分析の結果、指定角・水平・垂直寸法線に変換されました。"));
  EXPECT_EQ(entity(DB_CNV, 1).type, DT_INSERT) << "a scaled insert is never a dimension";
  EXPECT_TRUE(logHas(log, "： N行目の複合図形「FIG」は、分析の結果、寸法線にはできませんでした。"));
}

TEST_F(DimensionRebuild, SymbolTestsLookForWholeCharacters) {
  EXPECT_EQ(hasDegreeSymbol("30%%d"), 1);
  EXPECT_EQ(hasDegreeSymbol("30°"), 1);
  EXPECT_EQ(hasDegreeSymbol("止め"), 0) << "the second byte of め is 0xDF";
  EXPECT_EQ(hasDiameterSymbol("φ12"), 1);
  EXPECT_EQ(hasRadiusSymbol("Ｒ5"), 1);
  EXPECT_EQ(hasRadiusSymbol("12"), 0);
  EXPECT_STREQ(dimensionKindName(70 | 32), "基準線寸法（Ｘ座標基準線）");
  EXPECT_STREQ(dimensionKindName(-1), "分類不明");
}

}  // namespace
}  // namespace tessaly::testing
