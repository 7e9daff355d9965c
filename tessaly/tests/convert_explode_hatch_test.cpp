// HATCH explosion: pattern families clipped by the boundary paths and the style.
#include <cmath>
#include <cstdio>

#include "convert/downgrade.h"
#include "convert/explode_hatch.h"
#include "tests/convert_figures_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

// A polyline path (flags 2 | extra) through the points, closed.
std::string polylinePath(int flags, const std::vector<Point2D>& points) {
  // Bit 2 of group 92 marks a polyline path, 72 0 says the vertices carry no bulge and 73 1 closes
  // it. The text begins with a separator so that paths can be strung together behind the HATCH
  // head.
  std::string out = "|92|" + std::to_string(2 | flags) + "|72|0|73|1|93|" + std::to_string(points.size());
  char buf[64];
  for (Point2D p : points) {
    std::snprintf(buf, sizeof buf, "|10|%g|20|%g", p.x, p.y);
    out += buf;
  }
  // 97 0 ends the path: no source objects.
  return out + "|97|0";
}
std::string hatchSquare(int flags, double lo, double hi) {
  // Counterclockwise from the lower left corner; the closing side is implied by the path's closed
  // flag.
  return polylinePath(flags, {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}});
}

// A HATCH of the paths: solid, or with the pattern lines' groups (53 ...).
std::string hatch(const std::vector<std::string>& paths, int style, const std::string& pattern = "",
                  const char* scale = "1") {
  // An empty pattern makes a solid hatch (70 1), anything else a pattern hatch (70 0). Group 91
  // must equal the number of paths that follow, as the reader has no other way to know where they
  // end.
  std::string out = "0|HATCH|5|60|8|0|10|0|20|0|30|0|210|0|220|0|230|1|2|P|70|" +
                    std::string(pattern.empty() ? "1" : "0") + "|71|0|91|" + std::to_string(paths.size());
  for (const std::string& p : paths) out += p;
  out += "|75|" + std::to_string(style) + "|76|1";
  // The pattern text brings its own 78 line count, which lets a test leave the count out on
  // purpose.
  if (!pattern.empty()) out += "|52|0|41|" + std::string(scale) + "|77|0" + pattern;
  out += "|98|0";
  return dxfText({out.c_str()});
}

// Each segment as "x1,y1 x2,y2" rounded to 1e-6.
Strings segmentsOf(const std::vector<HatchSegment>& segments) {
  Strings out;
  // Adding 0.0 turns a rounded -0 into +0, so that no "-0" gets into the text.
  auto r = [](double v) { return std::round(v * 1e6) / 1e6 + 0.0; };
  for (const HatchSegment& s : segments) {
    char buf[96];
    // Ten digits are needed: plain %g keeps six and would print 4.582576 as 4.58258.
    std::snprintf(buf, sizeof buf, "%.10g,%.10g %.10g,%.10g", r(s.a.x), r(s.a.y), r(s.b.x), r(s.b.y));
    out.push_back(buf);
  }
  return out;
}

class HatchExplosion : public ConversionTest {
 protected:
  // The LINEs the HATCH became in place, as segments.
  Strings explodeInPlace(const std::string& entity, const std::string& settingsText = "") {
    prepare(entity);
    settings(settingsText);
    // Drops what loading and the settings may have logged, so that a caller reading the log
    // afterwards sees the messages of explodeHatch alone.
    takeLog();
    // The last argument 0 puts the LINEs where the HATCH was; 1 would put them into a block.
    explodeHatch(DB_CNV, LK_ENTITIES, 0, 0, 0);
    std::vector<HatchSegment> segments;
    for (int i = 0; i < entityCount(DB_CNV); ++i) {
      if (at(i).type != DT_LINE) continue;
      Point3D a = point(at(i), 10), b = point(at(i), 11);
      segments.push_back({{a.x, a.y}, {b.x, b.y}});
    }
    return segmentsOf(segments);
  }
};

TEST_F(HatchExplosion, FamiliesAreClippedExactlyByThePathsAndTheStyle) {
  // Three nested squares. At y 5 the sides are met at x 0, 3, 4, 6, 7 and 10: the normal style
  // takes every other interval (0..3, 4..6, 7..10), the outer style drops 4..6, and the ignore
  // style draws 0..10.
  const std::string outer = hatchSquare(1, 0, 10), island = hatchSquare(0, 3, 7), inner = hatchSquare(0, 4, 6);
  // A fill line that would run along a horizontal side is drawn 0.1 lower, since its crossings
  // with that side are not defined. So y 10 becomes 9.9 and y 3 becomes 2.9, even when the ignore
  // style fills the island, while y 0 becomes -0.1, falls outside the square and disappears. In
  // the half disc y -0.1 lies inside, with x = 2 -+ sqrt(4 - 0.01). Segments are compared in the
  // order drawn: the family at 90 degrees steps by -2 in x and so runs from 8.5 down to 0.5.
  struct Case {
    const char* name;
    std::string entity;
    Strings expected;
  } cases[] = {
      {"solid 10 x 10: lines 1 apart, the top one 0.1 below the top edge",
       hatch({outer}, 0),
       {"0,1 10,1", "0,2 10,2", "0,3 10,3", "0,4 10,4", "0,5 10,5", "0,6 10,6", "0,7 10,7", "0,8 10,8", "0,9 10,9",
        "0,9.9 10,9.9"}},
      {"normal style leaves the island empty",
       hatch({outer, island}, 0),
       {"0,1 10,1", "0,2 10,2", "0,2.9 10,2.9", "0,4 3,4", "7,4 10,4", "0,5 3,5", "7,5 10,5", "0,6 3,6", "7,6 10,6",
        "0,6.9 3,6.9", "7,6.9 10,6.9", "0,8 10,8", "0,9 10,9", "0,9.9 10,9.9"}},
      {"ignore style fills the island",
       hatch({outer, island}, 2),
       {"0,1 10,1", "0,2 10,2", "0,2.9 10,2.9", "0,4 10,4", "0,5 10,5", "0,6 10,6", "0,6.9 10,6.9", "0,8 10,8",
        "0,9 10,9", "0,9.9 10,9.9"}},
      {"normal style fills an island's island, the outer style does not",
       hatch({outer, island, inner}, 0),
       {"0,1 10,1", "0,2 10,2", "0,2.9 10,2.9", "0,3.9 3,3.9", "7,3.9 10,3.9", "0,5 3,5", "4,5 6,5", "7,5 10,5",
        "0,5.9 3,5.9", "4,5.9 6,5.9", "7,5.9 10,5.9", "0,6.9 3,6.9", "7,6.9 10,6.9", "0,8 10,8", "0,9 10,9",
        "0,9.9 10,9.9"}},
      {"outer style",
       hatch({outer, island, inner}, 1),
       {"0,1 10,1", "0,2 10,2", "0,2.9 10,2.9", "0,3.9 3,3.9", "7,3.9 10,3.9", "0,5 3,5", "7,5 10,5", "0,5.9 3,5.9",
        "7,5.9 10,5.9", "0,6.9 3,6.9", "7,6.9 10,6.9", "0,8 10,8", "0,9 10,9", "0,9.9 10,9.9"}},
      {"dashes 1 on 1 off from the base point's phase",
       hatch({outer}, 0, "|78|1|53|0|43|0|44|0.5|45|0|46|2|79|2|49|1|49|-1"),
       {"0,0.5 1,0.5", "2,0.5 3,0.5", "4,0.5 5,0.5", "6,0.5 7,0.5", "8,0.5 9,0.5", "0,2.5 1,2.5", "2,2.5 3,2.5",
        "4,2.5 5,2.5", "6,2.5 7,2.5", "8,2.5 9,2.5", "0,4.5 1,4.5", "2,4.5 3,4.5", "4,4.5 5,4.5", "6,4.5 7,4.5",
        "8,4.5 9,4.5", "0,6.5 1,6.5", "2,6.5 3,6.5", "4,6.5 5,6.5", "6,6.5 7,6.5", "8,6.5 9,6.5", "0,8.5 1,8.5",
        "2,8.5 3,8.5", "4,8.5 5,8.5", "6,8.5 7,8.5", "8,8.5 9,8.5"}},
      {"a family at 90 degrees runs up the hatchSquare",
       hatch({outer}, 0, "|78|1|53|90|43|0.5|44|0|45|-2|46|0|79|0"),
       {"8.5,0 8.5,10", "6.5,0 6.5,10", "4.5,0 4.5,10", "2.5,0 2.5,10", "0.5,0 0.5,10"}},
      {"a circle path: chords at sqrt(25 - y^2), the tangent lines none",
       hatch({"|92|1|93|1|72|2|10|0|20|0|40|5|50|0|51|360|73|1|97|0"}, 0),
       {"-3,-4 3,-4", "-4,-3 4,-3", "-4.582576,-2 4.582576,-2", "-4.898979,-1 4.898979,-1", "-5,0 5,0",
        "-4.898979,1 4.898979,1", "-4.582576,2 4.582576,2", "-4,3 4,3", "-3,4 3,4"}},
      {"line edges",
       hatch({"|92|1|93|4|72|1|10|0|20|0|11|4|21|0|72|1|10|4|20|0|11|4|21|4|72|1|10|4|20|4|11|0|21|4|72|1|10|0|20|4|11|"
              "0|21|0|97|0"},
             0),
       {"0,1 4,1", "0,2 4,2", "0,3 4,3", "0,3.9 4,3.9"}},
      {"a bulged polyline: a half disc below its chord (y 0 moves to -0.1, y -2 is a tangent)",
       hatch({"|92|3|72|1|73|1|93|2|10|0|20|0|42|1|10|4|20|0|97|0"}, 0),
       {"0.267949,-1 3.732051,-1", "0.002502,-0.1 3.997498,-0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // HATCH_LDIST sets the spacing of the solid hatches; the pattern cases take theirs from groups
    // 45 and 46, such as 2 for the lines at y 0.5, 2.5 and so on.
    EXPECT_EQ(explodeInPlace(c.entity, "HATCH_LDIST\n1\n"), c.expected);
  }
}

TEST_F(HatchExplosion, SpacingDotsAndBlocks) {
  // An offset of 0.001 over a box 10 high: exactly 1000 lines, spread over the box.
  Strings dense = explodeInPlace(hatch({hatchSquare(1, 0, 10)}, 0, "|78|1|53|0|43|0|44|0|45|0|46|0.001|79|0"));
  // At its own offset the family would need 10 / 0.001 = 10000 lines, so the limit on lines per
  // family is what decides here.
  EXPECT_EQ(dense.size(), 1000u);
  // A dot is a dash of 1e-5 times the pattern scale.
  Strings dots = explodeInPlace(hatch({hatchSquare(1, 0, 10)}, 0, "|78|1|53|0|43|0|44|0.5|45|0|46|20|79|2|49|0|49|-2"));
  // An offset of 20 leaves just the line at y 0.5 inside the box. Dot plus gap repeats every
  // 2.00001, so dots start at 0, 2.00001, 4.00002, 6.00003 and 8.00004, and the next would lie
  // beyond x 10.
  ASSERT_EQ(dots.size(), 5u);
  EXPECT_EQ(dots[0], "0,0.5 1e-05,0.5");
  EXPECT_EQ(dots[1], "2.00001,0.5 2.00002,0.5");

  // Block mode: "*X" and the counter, unique in the BLOCK list; the INSERT keeps the handle.
  prepare(hatch({hatchSquare(1, 0, 10)}, 0), dxfText({"0|BLOCK|8|0|2|*X100000|70|1|10|0|20|0|30|0", "0|ENDBLK|8|0"}));
  // The first name the counter offers is taken by the block loaded above, so another has to be
  // found.
  blockNameCounters().hatch = 100000;
  explodeHatch(DB_CNV, LK_ENTITIES, 0, 0, 1);
  ASSERT_EQ(types(), Strings{"INSERT"});
  EXPECT_EQ(at(0).handleLow, 0x60u);
  std::string name = text(at(0), 2);
  EXPECT_EQ(name.rfind("*X", 0), 0u);
  EXPECT_NE(name, "*X100000");
  // BLOCK, ENDBLK and ten LINEs, as many as the solid 10 x 10 square gives at spacing 1.
  EXPECT_EQ(block(name.c_str())->datCount, 2 + 10);
}

TEST_F(HatchExplosion, DamagedOrHostileHatchesEndQuicklyWithTheirLogLine) {
  struct Case {
    const char* name;
    std::string entity;
    const char* log;  // "" none
    std::size_t lines;
  } cases[] = {
      {"no boundary path: deleted without a word", hatch({}, 0), "", 0},
      {"no pattern line count", hatch({hatchSquare(1, 0, 10)}, 0, "|53|0|43|0|44|0|45|0|46|1|79|0"), "", 0},
      {"fewer vertices than the path's count", hatch({"|92|3|72|0|73|1|93|5|10|0|20|0|10|1|20|0|97|0"}, 0),
       "＊ HATCH要素（N行目）の境界データが壊れていますので、削除しました。", 0},
      {"an unknown edge type", hatch({"|92|1|93|1|72|9|10|0|20|0|97|0"}, 0),
       "＊ HATCH要素（N行目）の境界データが壊れていますので、削除しました。", 0},
      {"a spline edge whose knot count does not fit",
       hatch({"|92|1|93|1|72|4|94|3|73|0|74|0|95|2|96|4|40|0|40|1|10|0|20|0|10|1|20|1|10|2|20|0|10|3|20|1|97|0"}, 0),
       "＊ HATCH要素（N行目）の境界データが壊れていますので、削除しました。", 0},
      {"pattern length 0: the family is not drawn",
       hatch({hatchSquare(1, 0, 10)}, 0, "|78|1|53|0|43|0|44|0|45|0|46|1|79|2|49|0|49|0", "0"),
       "＊ HATCH要素のパターン線の長さが0ですので、その線群は描きません。", 0},
      {"dashes far too fine for the box: drawn continuous",
       hatch({hatchSquare(1, 0, 1000)}, 0, "|78|1|53|0|43|0|44|0|45|0|46|100|79|2|49|0.00001|49|-0.00001"),
       "＊ HATCH要素のパターン線の破線が細かすぎますので、その線群は実線で描きます。", 10},
      {"surplus dash groups beyond the count are ignored",
       hatch({hatchSquare(1, 0, 10)}, 0, "|78|1|53|0|43|0|44|0.5|45|0|46|20|79|1|49|3|49|-1|49|-1"), "", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string entity = c.entity;
    Strings got = explodeInPlace(entity);
    EXPECT_EQ(got.size(), c.lines) << ::testing::PrintToString(got);
    // The expected texts have N in place of the line number, so they hold wherever the HATCH
    // stands in the file.
    Strings log = takeLogWithoutLines();
    if (*c.log) {
      EXPECT_TRUE(logHas(log, c.log)) << ::testing::PrintToString(log);
    } else {
      // An empty expectation is strict: the explosion must log nothing at all.
      EXPECT_EQ(log, Strings{});
    }
  }
}

}  // namespace
}  // namespace tessaly::testing
