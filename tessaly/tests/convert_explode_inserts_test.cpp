// Block references exploded into placed copies of their blocks: mirrored,
// rotated, arrayed and nested placements, attributes, colours and cycles.
#include <cmath>

#include "base/memory.h"
#include "convert/explode_common.h"
#include "convert/insert_explode.h"
#include "explode/steps.h"
#include "tests/convert_figures_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

std::string blockText(const char* name, const std::string& contents, const char* base = "10|0|20|0|30|0") {
  return dxfText({"0|BLOCK|8|0|2"}) + name + "\n" + dxfText({"70|0"}) + dxfText({base}) + " 3\n" + name + "\n" +
         contents + dxfText({"0|ENDBLK|8|0"});
}

const std::string kLayers = dxfText({"0|TABLE|2|LAYER|70|2", "0|LAYER|2|0|70|0|62|7|6|CONTINUOUS",
                                     "0|LAYER|2|L|70|0|62|5|6|CONTINUOUS", "0|ENDTAB"});

class ExplodeInserts : public ConversionTest {
 protected:
  void explode(const std::string& entities, const std::string& blocks, int mode = 1) {
    prepare(entities, blocks, kLayers);
    settings("");
    explodeReferences(DT_INSERT, mode, 0, 1, 0);
  }
  static int colour(const Dat& d) { return fieldPresent(&d.attr.color) ? fieldInt(&d.attr.color) : 256; }
  static std::string layer(const Dat& d) { return str(&d.attr.layer); }
};

TEST_F(ExplodeInserts, MirroredRotatedInsertWithAttributes) {
  explode(dxfText({"0|INSERT|5|A1|8|L|66|1|2|B|10|10|20|10|30|0|41|-1|42|1|50|90",
                   "0|ATTRIB|8|0|10|3|20|4|30|0|40|1|1|shown|2|T1|70|0",
                   "0|ATTRIB|8|0|10|3|20|4|30|0|40|1|1|hidden|2|T2|70|1", "0|SEQEND|8|0"}),
          blockText("B", dxfText({"0|LINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0",
                              "0|ATTDEF|8|0|10|0|20|0|30|0|40|1|1|x|2|T1|3|P|70|0"})));
  ASSERT_EQ(types(), (Strings{"LINE", "TEXT"}));
  EXPECT_TRUE(samePoint(point(at(0), 10), {10, 10, 0}));
  EXPECT_TRUE(samePoint(point(at(0), 11), {10, 9, 0}));
  EXPECT_EQ(at(0).handleLow, 0xA1u);
  EXPECT_EQ(layer(at(0)), "L");  // layer "0" takes the INSERT's
  EXPECT_EQ(layer(at(1)), "L");
  EXPECT_TRUE(samePoint(point(at(1), 10), {3, 4, 0}));  // attributes are in drawing coordinates already
  const auto log = takeLogWithoutLines();
  EXPECT_TRUE(logHas(log, "： ATTRIB要素で非表示のものは、INSERT分解に伴って削除しました。（N行目の要素など）"));
}

TEST_F(ExplodeInserts, BasePointArraysAndMissingBlocks) {
  explode(dxfText({"0|INSERT|8|0|2|B|10|0|20|0|30|0", "0|INSERT|8|0|2|NONE|10|0|20|0|30|0"}),
          blockText("B", dxfText({"0|LINE|8|0|10|5|20|5|30|0|11|6|21|5|31|0"}), "10|5|20|5|30|0"));
  ASSERT_EQ(types(), (Strings{"LINE"}));
  EXPECT_TRUE(samePoint(point(at(0), 10), {0, 0, 0}));
  EXPECT_TRUE(samePoint(point(at(0), 11), {1, 0, 0}));

  explode(dxfText({"0|INSERT|8|0|2|P|10|100|20|200|30|0|50|90|70|3|71|2|44|10|45|5"}),
          blockText("P", dxfText({"0|POINT|8|0|10|0|20|0|30|0"})));
  ASSERT_EQ(types(), Strings(6, "POINT"));
  int n = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_TRUE(samePoint(point(at(n++), 10), {100.0 - j * 5, 200.0 + i * 10, 0}));
}

TEST_F(ExplodeInserts, ByBlockAndByLayerResolveAsShown) {
  const std::string contents = blockText("C", dxfText({"0|LINE|8|0|62|0|10|0|20|0|30|0|11|1|21|0|31|0",
                                                   "0|LINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0",
                                                   "0|LINE|8|L|10|0|20|0|30|0|11|1|21|0|31|0"}));
  struct Case {
    const char* insert;
    std::vector<int> colours;
  } cases[] = {
      {"0|INSERT|8|L|62|1|2|C|10|0|20|0|30|0", {1, 1, 5}},
      {"0|INSERT|8|L|2|C|10|0|20|0|30|0", {5, 5, 5}},
      {"0|INSERT|8|0|62|3|2|C|10|0|20|0|30|0", {3, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.insert);
    explode(dxfText({c.insert}), contents);
    ASSERT_EQ(types(), Strings(3, "LINE"));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(colour(at(k)), c.colours[k]) << k;
  }
}

TEST_F(ExplodeInserts, NestedMirroredCurvesAndTexts) {
  // A (scale 2) holds B mirrored in x; B holds an ARC, a CIRCLE and a backward TEXT.
  explode(dxfText({"0|INSERT|8|0|2|A|10|0|20|0|30|0|41|2|42|2|43|2"}),
          blockText("A", dxfText({"0|INSERT|8|0|2|B|10|0|20|0|30|0|41|-1|42|1|43|1"})) +
              blockText("B", dxfText({"0|ARC|8|0|10|1|20|0|30|0|40|1|50|0|51|90", "0|CIRCLE|8|0|10|0|20|0|30|0|40|1",
                                  "0|TEXT|8|0|10|0|20|0|30|0|40|1|1|t|71|2"})));
  ASSERT_EQ(types(), (Strings{"ARC", "CIRCLE", "TEXT"}));
  EXPECT_TRUE(samePoint(point(at(0), 10), {-2, 0, 0}));
  EXPECT_NEAR(real(at(0), 40), 2, 1e-12);
  EXPECT_NEAR(real(at(0), 50), 90, 1e-9);
  EXPECT_NEAR(real(at(0), 51), 180, 1e-9);
  EXPECT_NEAR(real(at(1), 40), 2, 1e-12);
  // Mirrored: turned over and rotated half a turn, still backward.
  EXPECT_NEAR(real(at(2), 40), 2, 1e-12);
  EXPECT_NEAR(real(at(2), 50), 180, 1e-9);
  EXPECT_EQ(intOf(at(2), 71, 0), 6);

  // Unequal scales make the circle an ellipse: one closed POLYLINE of 16 bulged vertices.
  explode(dxfText({"0|INSERT|8|0|2|E|10|0|20|0|30|0|41|1|42|2"}),
          blockText("E", dxfText({"0|CIRCLE|8|0|10|0|20|0|30|0|40|1"})));
  Strings polyline{"POLYLINE"};
  for (int k = 0; k < 16; ++k) polyline.push_back("VERTEX");
  polyline.push_back("SEQEND");
  ASSERT_EQ(types(), polyline);
  EXPECT_EQ(intOf(at(0), 70, 0) & 1, 1);
  EXPECT_TRUE(samePoint(point(at(1), 10), {0, 2, 0}));  // the longer axis first, along y
  for (int k = 1; k <= 16; ++k) EXPECT_NEAR(square(point(at(k), 10).x) + square(point(at(k), 10).y / 2), 1, 1e-9);
}

// A rotated, slanted TEXT placed by unequal scales: the baseline and the
// slanted up edge of its characters come out where the placement puts them.
TEST_F(ExplodeInserts, UnequalScalesPlaceARotatedTextsBaselineAndUpEdge) {
  const double h = 1.5, w = 0.8, o = 10, r = 20;
  struct Case {
    double sx, sy, rotation;
  } cases[] = {{2, 1, 30}, {1, -3, 45}, {-2, -0.5, 200}, {3, 3, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sx) + " " + std::to_string(c.sy) + " " + std::to_string(c.rotation));
    const std::string insert = "0|INSERT|8|0|2|T|10|0|20|0|30|0|41|" + std::to_string(c.sx) + "|42|" +
                               std::to_string(c.sy) + "|50|" + std::to_string(c.rotation);
    explode(dxfText({insert.c_str()}), blockText("T", dxfText({"0|TEXT|8|0|10|0|20|0|30|0|40|1.5|41|0.8|51|10|50|20|1|t"})));
    ASSERT_EQ(types(), (Strings{"TEXT"}));
    // The placement of a direction given in the block.
    const double k = kDegToRad, cr = std::cos(c.rotation * k), sr = std::sin(c.rotation * k);
    auto place = [&](double x, double y) {
      return Point2D{cr * c.sx * x - sr * c.sy * y, sr * c.sx * x + cr * c.sy * y};
    };
    const Point2D baseline = place(h * w * std::cos(r * k), h * w * std::sin(r * k));
    const Point2D up = place(h * std::tan(o * k) * std::cos(r * k) - h * std::sin(r * k),
                             h * std::tan(o * k) * std::sin(r * k) + h * std::cos(r * k));
    // The same two edges as the placed TEXT draws them.
    const Dat& t = at(0);
    const double r2 = real(t, 50) * k, h2 = real(t, 40), w2 = real(t, 41), o2 = real(t, 51) * k;
    const double side = (intOf(t, 71, 0) & 4) ? -1 : 1;  // upside down: the up edge points down
    const Point2D drawnBaseline{h2 * w2 * std::cos(r2), h2 * w2 * std::sin(r2)};
    const Point2D drawnUp{h2 * std::tan(o2) * std::cos(r2) - side * h2 * std::sin(r2),
                          h2 * std::tan(o2) * std::sin(r2) + side * h2 * std::cos(r2)};
    EXPECT_NEAR(drawnBaseline.x, baseline.x, 1e-9);
    EXPECT_NEAR(drawnBaseline.y, baseline.y, 1e-9);
    EXPECT_NEAR(drawnUp.x, up.x, 1e-9);
    EXPECT_NEAR(drawnUp.y, up.y, 1e-9);
  }
}

// Each reference finds its block by name as a walk of the block list from the
// front would: ASCII case ignored (the first of two such names wins), Shift-JIS
// pairs compared exactly, a missing block leaving nothing.
TEST_F(ExplodeInserts, ReferencesFindTheirBlocksByName) {
  std::string blocks;
  const char* const names[] = {"Part", "PART", "ア", "ャ", "*D1"};
  for (int k = 0; k < 5; ++k)
    blocks += blockText(names[k],
                        dxfText({("0|LINE|8|0|10|0|20|0|30|0|11|" + std::to_string(k + 1) + "|21|0|31|0").c_str()}));
  struct Case {
    int type;
    const char* name;
    double x;  // the end of the block's LINE, 0 for none
  } cases[] = {
      {DT_INSERT, "Part", 1},   {DT_INSERT, "pArT", 1},   {DT_INSERT, "ア", 3},      {DT_INSERT, "ャ", 4},
      {DT_INSERT, "*d1", 5},    {DT_INSERT, "ｱ", 0},      {DT_DIMENSION, "part", 1}, {DT_DIMENSION, "ャ", 4},
      {DT_DIMENSION, "*D1", 5}, {DT_DIMENSION, "*D2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(datTypeName(c.type)) + " " + c.name);
    const std::string reference = c.type == DT_INSERT ? "0|INSERT|8|0|2|" : "0|DIMENSION|8|0|70|0|2|";
    prepare(dxfText({(reference + c.name + "|10|0|20|0|30|0").c_str()}), blocks, kLayers);
    settings("");
    explodeReferences(c.type, 1, 0, 1, 0);
    if (c.x == 0) {
      EXPECT_EQ(types(), Strings{});
      continue;
    }
    ASSERT_EQ(types(), (Strings{"LINE"}));
    EXPECT_TRUE(samePoint(point(at(0), 11), {c.x, 0, 0}));
  }
}

TEST_F(ExplodeInserts, CyclesEndAndModeTwoKeepsTheDrawingsReferences) {
  explode(dxfText({"0|INSERT|8|0|2|A|10|0|20|0|30|0"}),
          blockText("A", dxfText({"0|LINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0", "0|INSERT|8|0|2|B|10|5|20|0|30|0"})) +
              blockText("B", dxfText({"0|INSERT|8|0|2|A|10|5|20|0|30|0"})));
  EXPECT_EQ(types(), (Strings{"LINE"}));
  EXPECT_TRUE(logHasPrefix(takeLogWithoutLines(), "＊ ブロック「A」が自分自身を参照しているので"));

  explode(dxfText({"0|INSERT|8|0|2|A|10|0|20|0|30|0"}),
          blockText("A", dxfText({"0|INSERT|8|0|2|B|10|5|20|0|30|0"})) +
              blockText("B", dxfText({"0|LINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0"})),
          2);
  EXPECT_EQ(types(), (Strings{"INSERT"}));
  const Cts* a = block("A");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->datCount, 3);
  EXPECT_EQ(a->dats[1].type, DT_LINE);
  EXPECT_TRUE(samePoint(point(a->dats[1], 10), {5, 0, 0}));
}

// Arrays of arrays can ask for more copies than memory holds (a 10^4 x 10^3 MINSERT of a
// block that is itself an array): a run stops at its limits with a line saying why.
TEST_F(ExplodeInserts, ReferencesThatMultiplyPastTheLimitsEndTheRunWithALine) {
  struct LimitsBack {
    ExplodeLimits saved = explodeLimits();
    ~LimitsBack() { explodeLimits() = saved; }
  } back;
  const std::string grid = blockText("G", dxfText({"0|INSERT|8|0|2|E|10|0|20|0|30|0|70|20|71|20|44|1|45|1"})) +
                           blockText("E", "") + blockText("P", dxfText({"0|POINT|8|0|10|0|20|0|30|0"}));
  struct Case {
    const char* insert;
    long long dats, placements;
    bool stops;
  } cases[] = {
      {"0|INSERT|8|0|2|P|10|0|20|0|30|0|70|20|71|20|44|1|45|1", 400, 1000, false},  // just within
      {"0|INSERT|8|0|2|P|10|0|20|0|30|0|70|20|71|20|44|1|45|1", 399, 1000, true},   // one copy too many
      {"0|INSERT|8|0|2|G|10|0|20|0|30|0|70|20|71|20|44|1|45|1", 1000, 1000, true},  // empty, but 400 x 400 placed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.insert) + " within " + std::to_string(c.dats) + "/" + std::to_string(c.placements));
    explodeLimits() = {c.dats, c.placements};
    bool stopped = false;
    try {
      explode(dxfText({c.insert}), grid);
    } catch (const FatalExit& e) {
      stopped = e.kind == kFatalSystem;
    }
    EXPECT_EQ(stopped, c.stops);
    const auto log = takeLogWithoutLines();
    const std::string line = "！ ブロック参照を分解すると要素が " + std::to_string(c.dats) + " 個、配置が " +
                             std::to_string(c.placements) + " 回を超えるので、分解を中止しました。";
    EXPECT_EQ(static_cast<bool>(logHas(log, line)), c.stops);
    if (!c.stops) {
      EXPECT_EQ(types(), Strings(400, "POINT"));
    }
  }
}

}  // namespace
}  // namespace tessaly::testing
