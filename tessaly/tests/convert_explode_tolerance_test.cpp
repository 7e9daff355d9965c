// Geometric tolerance explosion: symbol blocks, cells and frames.
#include <cmath>
#include <cstdio>

#include "convert/downgrade.h"
#include "convert/explode_tolerance.h"
#include "explode/steps.h"
#include "tests/convert_figures_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

// Symbols are drawn as INSERTs of blocks that makeGdtSymbolBlocks creates, so each test calls it,
// directly or through the downgrade, before the explosion that refers to them.
class ToleranceExplosion : public ConversionTest {
 protected:
  // The groups end with the bare code 1, and the text that follows becomes its value, which may
  // also be empty. The direction is (1,0), so the pieces are not turned.
  static std::string tolerance(const char* text) {
    return dxfText({"0|TOLERANCE|5|50|8|0|3|STANDARD|10|100|20|200|30|0|11|1|21|0|31|0|1"}) + text + "\n";
  }
  // The block's data sets as "TYPE x,y ..." rounded to 1e-5.
  static Strings contents(const Cts& rec) {
    Strings out;
    auto r = [](double v) { return std::round(v * 1e5) / 1e5 + 0.0; };
    // The first and the last data set are the BLOCK and ENDBLK and are left out, so index 0 of the
    // result is the first piece drawn.
    for (int d = 1; d + 1 < rec.datCount; ++d) {
      const Dat& dat = rec.dats[d];
      Point3D p = dxfValVecToPoint(componentField(dat, 10));
      char buf[160];
      if (dat.type == DT_LINE) {
        Point3D q = dxfValVecToPoint(componentField(dat, 11));
        std::snprintf(buf, sizeof buf, "LINE %g,%g %g,%g", r(p.x), r(p.y), r(q.x), r(q.y));
      } else if (dat.type == DT_TEXT) {
        std::snprintf(buf, sizeof buf, "TEXT %g,%g h%g %s", r(p.x), r(p.y), r(fieldReal(componentField(dat, 40))),
                      strText(fieldInt(componentField(dat, 1))));
      } else {
        std::snprintf(buf, sizeof buf, "INSERT %s %g,%g s%g", strText(fieldInt(componentField(dat, 2))), r(p.x), r(p.y),
                      r(fieldReal(componentField(dat, 41))));
      }
      out.push_back(buf);
    }
    return out;
  }
};

// In the first case the separator at 0.37026 starts a new cell. Its text begins 0.09 further on at
// 0.46026, and three characters of 0.18 end at 1.00026, the right edge of the frame. Rows are
// centred on their y: the frame reaches 0.1485 up and down, and the text's baseline is at -0.09.
// The second row has the same values less 0.297, so its text is at -0.387.
TEST_F(ToleranceExplosion, CellsSymbolsAndFramesAreLaidOutByTheTextHeight) {
  // DIMSCALE 1 and DIMTXT 0.18 (the defaults): h 0.18, rows 0.297 high, symbols scaled 0.252.
  // A text run starts half a height after the cell's start and advances one height per character.
  struct Case {
    const char* name;
    const char* text;
    // Each row lists its contents first and then the four lines of its frame, which for an empty
    // text is still 0.09 wide.
    Strings expected;
  } cases[] = {
      {"a symbol, a separator and a text",
       "{\\Fgdt;j}%%v0.1",
       {"INSERT GDTSYMBOL_J 0.09,0 s0.252", "LINE 0.37026,0.1485 0.37026,-0.1485", "TEXT 0.46026,-0.09 h0.18 0.1",
        "LINE 0,-0.1485 1.00026,-0.1485", "LINE 1.00026,-0.1485 1.00026,0.1485", "LINE 1.00026,0.1485 0,0.1485",
        "LINE 0,0.1485 0,-0.1485"}},
      {"separators at the start and the end are dropped",
       "%%v%%vA%%v%%v",
       {"TEXT 0.09,-0.09 h0.18 A", "LINE 0,-0.1485 0.27,-0.1485", "LINE 0.27,-0.1485 0.27,0.1485",
        "LINE 0.27,0.1485 0,0.1485", "LINE 0,0.1485 0,-0.1485"}},
      {"an empty text still has its frame",
       "",
       {"LINE 0,-0.1485 0.09,-0.1485", "LINE 0.09,-0.1485 0.09,0.1485", "LINE 0.09,0.1485 0,0.1485",
        "LINE 0,0.1485 0,-0.1485"}},
      {"a second row 0.297 lower",
       "A^JB",
       {"TEXT 0.09,-0.09 h0.18 A", "LINE 0,-0.1485 0.27,-0.1485", "LINE 0.27,-0.1485 0.27,0.1485",
        "LINE 0.27,0.1485 0,0.1485", "LINE 0,0.1485 0,-0.1485", "TEXT 0.09,-0.387 h0.18 B",
        "LINE 0,-0.4455 0.27,-0.4455", "LINE 0.27,-0.4455 0.27,-0.1485", "LINE 0.27,-0.1485 0,-0.1485",
        "LINE 0,-0.1485 0,-0.4455"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(tolerance(c.text));
    ASSERT_EQ(makeGdtSymbolBlocks(DB_CNV), 1);
    // Every case expects the block name TOLERANCE_0, so the counter starts over each time.
    blockNameCounters().tolerance = 0;
    explodeTolerance(DB_CNV, LK_ENTITIES, 0, 0, 1);
    ASSERT_EQ(types(), Strings{"INSERT"});
    EXPECT_EQ(text(at(0), 2), "TOLERANCE_0");
    // The position is carried by the INSERT alone; the block's contents are laid out from its own
    // origin.
    EXPECT_TRUE(samePoint(point(at(0), 10), {100, 200, 0}));
    EXPECT_EQ(at(0).handleLow, 0x50u);
    ASSERT_NE(block("TOLERANCE_0"), nullptr);
    EXPECT_EQ(contents(*block("TOLERANCE_0")), c.expected);
  }
}

// The result of makeGdtSymbolBlocks tells whether the drawing has tolerances: 0 here, and no block
// is added.
TEST_F(ToleranceExplosion, SymbolBlocksAreMadeOnlyForToleranceDrawingsAndTheUnusedOnesGo) {
  prepare(dxfText({"0|LINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0"}));
  EXPECT_EQ(makeGdtSymbolBlocks(DB_CNV), 0);
  EXPECT_EQ(names(DB_CNV, LK_BLOCK), Strings{});

  // A name already taken: the symbol block takes another and the INSERTs name it.
  prepare(tolerance("\\Fgdt;j\\Fgdt;n\\Fgdt;1%%v\\Fgdt;a"),
          dxfText({"0|BLOCK|8|0|2|GDTSYMBOL_A|70|0|10|0|20|0|30|0", "0|ENDBLK|8|0"}));
  takeLog();
  ExplodeSteps& steps = explodeSteps();
  installToleranceExplosion();
  // The step for groups is replaced by one that does nothing, so the blocks counted below come
  // from the drawing and the tolerance explosion.
  steps.convertGroupsToBlocks = [](int) {};
  downgradeDatabase(DB_CNV, DXF_R12J, 1);
  Strings blocks = names(DB_CNV, LK_BLOCK);
  // The drawing's own GDTSYMBOL_A, the three symbols used (A, J and N) and the block of the
  // tolerance itself. Blocks of symbols that the text does not use must be gone.
  ASSERT_EQ(blocks.size(), 5u) << ::testing::PrintToString(blocks);
  EXPECT_EQ(blocks[0], "GDTSYMBOL_A");
  EXPECT_EQ(blocks[1].rfind("GDTSYMBOL_", 0), 0u);  // the new A
  EXPECT_NE(blocks[1], "GDTSYMBOL_A");
  EXPECT_EQ(blocks[2], "GDTSYMBOL_J");
  EXPECT_EQ(blocks[3], "GDTSYMBOL_N");
  EXPECT_EQ(blocks[4], "TOLERANCE_0");
  // J and N come first, the digit draws nothing and the separator is a LINE, so the symbol A is
  // the piece at index 3.
  Strings inserts = contents(*block("TOLERANCE_0"));
  EXPECT_EQ(inserts[3].rfind("INSERT " + blocks[1], 0), 0u) << inserts[3];
  // The digit is no symbol: logged once, drawn as nothing.
  EXPECT_TRUE(
      logHas(takeLogWithoutLines(),
             "＊ 幾何公差要素で、定義外の公差シンボル指定がありましたが無視します。（N行目からの要素で「1」、など）"));
  // The symbols' own geometry: J is a vertical line, a circle and a horizontal line, all BYBLOCK.
  const Cts& j = *block("GDTSYMBOL_J");
  // BLOCK, the three pieces of the symbol and ENDBLK.
  ASSERT_EQ(j.datCount, 5);
  EXPECT_EQ(datTypeName(j.dats[2].type), std::string("CIRCLE"));
  EXPECT_EQ(real(j.dats[2], 40), 0.25);
  for (int d = 1; d < 4; ++d) EXPECT_EQ(fieldInt(&j.dats[d].attr.color), 0);
}

// In place no INSERT turns the pieces, so each one must carry the direction (0,1) itself: a local
// point (x, y) goes to (-y, x) from the insertion point. The text's (0.09, -0.09) becomes (0.09,
// 0.09), and the frame's first corner (0, -0.1485) becomes (0.1485, 0).
TEST_F(ToleranceExplosion, InPlaceThePiecesArePlacedAtTheInsertionPointAndDirection) {
  prepare(dxfText({"0|TOLERANCE|5|50|8|0|3|STANDARD|10|10|20|20|30|0|11|0|21|1|31|0|1|A"}));
  makeGdtSymbolBlocks(DB_CNV);
  explodeTolerance(DB_CNV, LK_ENTITIES, 0, 0, 0);
  ASSERT_EQ(types(), (Strings{"TEXT", "LINE", "LINE", "LINE", "LINE"}));
  // Turned a quarter: x along the drawing's y.
  EXPECT_TRUE(samePoint(point(at(0), 10), {10 + 0.09, 20 + 0.09, 0}));
  // The text needs the rotation in its own angle too, or its letters would still run along x.
  EXPECT_NEAR(real(at(0), 50), 90.0, 1e-9);
  EXPECT_TRUE(samePoint(point(at(1), 10), {10 + 0.1485, 20, 0}));
}

}  // namespace
}  // namespace tessaly::testing
