/*
 * Checks the DXF text made from small groups of figures, mostly by searching for exact runs of
 * group codes and values. WriteDxf takes settings, figures and optional input and returns the
 * text, so most tests build figures, run it once and look at one section. The header test instead
 * derives whole expected headers from a single base text. Figures have y running down the page and
 * DXF has it running up, so on the sheet of height 100 a page y of 20 is expected as 80. The last
 * two tests drive the writer itself through attach or open, write and close, to cover streams and
 * files that fail.
 */
#include "exchange/dxfwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "dxf_fixture.h"
#include "qbase/test_home.h"

using namespace quillarc;
using namespace quillarc::testing;

namespace {

// The header of an empty drawing of 200 x 100 mm, release 14, millimetres, scale 1:1,
// written on 1 January 2024 (Julian day 2460311).
const std::string kHeader =
    "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1014\n  9\n$HANDSEED\n  5\n1000\n  9\n"
    "$INSBASE\n 10\n0.0000000000\n 20\n0.0000000000\n  9\n$DWGCODEPAGE\n  3\ndos932\n  9\n"
    "$EXTMIN\n 10\n0.0000000000\n 20\n0.0000000000\n  9\n$EXTMAX\n 10\n200.0000000000\n 20\n100.0000000000\n  9\n"
    "$LIMMIN\n 10\n0.0\n 20\n0.0\n  9\n$LIMMAX\n 10\n200.0000000000\n 20\n100.0000000000\n  9\n"
    "$VIEWCTR\n 10\n0.0000000000\n 20\n0.0000000000\n  9\n$VIEWSIZE\n 40\n0.0000000000\n  9\n"
    "$SNAPMODE\n 70\n     0\n  9\n$SNAPUNIT\n 10\n20.0\n 20\n20.0\n  9\n$SNAPBASE\n 10\n0.000000\n 20\n0.000000\n  9\n"
    "$SNAPANG\n 50\n0.0\n  9\n$SNAPSTYLE\n 70\n     0\n  9\n$SNAPISOPAIR\n 70\n     0\n  9\n"
    "$GRIDMODE\n 70\n     0\n  9\n$GRIDUNIT\n 10\n10.000000\n 20\n10.000000\n  9\n"
    "$ORTHOMODE\n 70\n     0\n  9\n$REGENMODE\n 70\n     0\n  9\n$FILLMODE\n 70\n     1\n  9\n$QTEXTMODE\n 70\n     0\n"
    "  9\n$DRAGMODE\n 70\n     2\n  9\n$LTSCALE\n 40\n1.0000000000\n  9\n$OSMODE\n 70\n     0\n  9\n"
    "$ATTMODE\n 70\n     1\n  9\n$TEXTSIZE\n 40\n5.000000\n  9\n$TRACEWID\n 40\n0.05\n  9\n$TEXTSTYLE\n  7\nSTANDARD\n"
    "  9\n$CLAYER\n  8\n2\n  9\n$CELTYPE\n  6\nBYLAYER\n  9\n$CECOLOR\n  62\n7\n  9\n"
    "$DIMSCALE\n 40\n1.0000000000\n  9\n$DIMASZ\n 40\n5.0000000000\n  9\n$DIMEXO\n 40\n1.0000000000\n  9\n"
    "$DIMDLI\n 40\n10.000000\n  9\n$DIMRND\n 40\n0.0\n  9\n$DIMDLE\n 40\n0.0\n  9\n$DIMEXE\n 40\n1.0000000000\n  9\n"
    "$DIMTP\n 40\n0.0\n  9\n$DIMTM\n 40\n0.0\n  9\n$DIMTXT\n 40\n5.000000\n  9\n$DIMCEN\n 40\n0.09\n  9\n"
    "$DIMTSZ\n 40\n0.0\n  9\n$DIMTOL\n 70\n     0\n  9\n$DIMLIM\n 70\n     0\n  9\n$DIMTIH\n 70\n     0\n  9\n"
    "$DIMTOH\n 70\n     0\n  9\n$DIMSE1\n 70\n     0\n  9\n$DIMSE2\n 70\n     0\n  9\n$DIMTAD\n 70\n     1\n  9\n"
    "$DIMZIN\n 70\n     0\n  9\n$DIMBLK\n  1\n\n  9\n$DIMASO\n 70\n     1\n  9\n$DIMSHO\n 70\n     0\n  9\n"
    "$DIMPOST\n  1\n\n  9\n$DIMAPOST\n  1\n\n  9\n$DIMALT\n 70\n     0\n  9\n$DIMALTD\n 70\n     3\n  9\n"
    "$DIMCLRD\n 70\n     1\n  9\n$DIMCLRE\n 70\n     1\n  9\n$DIMCLRT\n 70\n     1\n  9\n"
    "$DIMALTF\n 40\n25.4\n  9\n$DIMLFAC\n 40\n1.0\n  9\n$DIMTOFL\n 70\n     0\n  9\n$DIMTVP\n 40\n0.0\n  9\n"
    "$DIMTIX\n 70\n     0\n  9\n$DIMSOXD\n 70\n     0\n  9\n$DIMSAH\n 70\n     0\n  9\n$LUNITS\n 70\n     2\n  9\n"
    "$LUPREC\n 70\n     4\n  9\n$AXISMODE\n 70\n     0\n  9\n$AXISUNIT\n 10\n0.0\n 20\n0.0\n  9\n"
    "$SKETCHINC\n 40\n0.1\n  9\n$FILLETRAD\n 40\n0.0\n  9\n$AUNITS\n 70\n     0\n  9\n$AUPREC\n 70\n     0\n  9\n"
    "$MENU\n  1\nACAD\n  9\n$ELEVATION\n 40\n0.0\n  9\n$THICKNESS\n 40\n0.0\n  9\n"
    "$VIEWDIR\n 10\n0.0\n 20\n0.0\n 30\n1.0\n  9\n$LIMCHECK\n 70\n     0\n  9\n$BLIPMODE\n 70\n     1\n  9\n"
    "$CHAMFERA\n 40\n0.0\n  9\n$CHAMFERB\n 40\n0.0\n  9\n$FASTZOOM\n 70\n     1\n  9\n$SKPOLY\n 70\n     0\n  9\n"
    "$TDCREATE\n 40\n2460311.0000000051\n  9\n$TDUPDATE\n 40\n2460311.0000000051\n  9\n"
    "$TDINDWG\n 40\n0.0000000000\n  9\n$TDUSRTIMER\n 40\n0.0000000000\n  9\n$USRTIMER\n 70\n     1\n  9\n"
    "$ANGBASE\n 50\n0.0\n  9\n$ANGDIR\n 70\n     0\n  9\n$PDMODE\n 70\n     65\n  9\n$PDSIZE\n 40\n0.2\n  9\n"
    "$PLINEWID\n 40\n0.0\n  9\n$COORDS\n 70\n     2\n  9\n$USERI1\n 70\n     0\n  9\n$USERI2\n 70\n     0\n  9\n"
    "$USERI3\n 70\n     0\n  9\n$USERI4\n 70\n     0\n  9\n$USERI5\n 70\n     0\n  9\n$USERR1\n 40\n0.0\n  9\n"
    "$USERR2\n 40\n0.0\n  9\n$USERR3\n 40\n0.0\n  9\n$USERR4\n 40\n0.0\n  9\n$USERR5\n 40\n0.0\n  9\n"
    "$MEASUREMENT\n 70\n     1\n  0\nENDSEC\n";

// Applies the changes in order, each to the text the former ones left, and at every place where
// the pattern occurs. A pattern that is not found fails the test, so a change that no longer fits
// the base header is noticed. The pattern must not be empty, as an empty one is found at every
// position and the loop would not end.
std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& changes) {
  for (const auto& [from, to] : changes) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    while (at != std::string::npos) {
      text.replace(at, from.size(), to);
      // The search goes on behind the inserted text, so a replacement that contains its own
      // pattern is not replaced again.
      at = text.find(from, at + to.size());
    }
  }
  return text;
}

// The header is the first section, so the first ENDSEC ends it; 7 is the length of "ENDSEC\n".
// Without an ENDSEC the sum wraps round to 6 and the six characters returned fail the comparison.
std::string HeaderOf(const std::string& dxf) { return dxf.substr(0, dxf.find("ENDSEC\n") + 7); }

TEST(DxfHeader, FollowsReleaseUnitAndDrawingScale) {
  struct Case {
    const char* name;
    int outType, unit, numerator, denominator, flag;
    // Differences from the base header; an empty list means the output has to equal it.
    std::vector<std::pair<std::string, std::string>> changes;
  };
  // Inches divide by 25.4: 200 becomes 7.8740157480 and 5 becomes 0.196850. The patterns that end
  // in a line break touch only the six-decimal values, so "5.000000\n" misses the ten-decimal
  // "5.0000000000". At 1:50 the sheet grows to 200 x 50 = 10000, while $LTSCALE and $DIMSCALE
  // become 1 / 50 = 0.02. With the flag off or a numerator of 0 the scale counts as 1:1.
  const Case cases[] = {
      {"R14 mm 1:1", 0, 0, 1, 1, 1, {}},
      {"R12J", 2, 0, 1, 1, 0, {{"AC1014\n  9\n$HANDSEED\n  5\n1000", "AC1009"}, {"  9\n$MEASUREMENT\n 70\n     1\n", ""}}},
      {"inch",
       1,
       1,
       1,
       1,
       0,
       {{"200.0000000000", "7.8740157480"},
        {"100.0000000000", "3.9370078740"},
        {"10.000000\n", "0.393701\n"},
        {"5.000000\n", "0.196850\n"},
        {"$DIMASZ\n 40\n5.0000000000", "$DIMASZ\n 40\n0.1968503937"},
        {"$DIMEXO\n 40\n1.0000000000", "$DIMEXO\n 40\n0.0393700787"},
        {"$DIMEXE\n 40\n1.0000000000", "$DIMEXE\n 40\n0.0393700787"},
        {"$MEASUREMENT\n 70\n     1", "$MEASUREMENT\n 70\n     0"}}},
      {"scale 1:50",
       0,
       0,
       1,
       50,
       1,
       {{"200.0000000000", "10000.0000000000"},
        {"100.0000000000", "5000.0000000000"},
        {"$LTSCALE\n 40\n1.0000000000", "$LTSCALE\n 40\n0.0200000000"},
        {"$DIMSCALE\n 40\n1.0000000000", "$DIMSCALE\n 40\n0.0200000000"}}},
      {"scale without its flag", 0, 0, 1, 50, 0, {}},
      {"a scale that is not positive", 0, 0, 0, 50, 1, {}},
  };
  for (const Case& c : cases) {
    CnvParams p;
    p.OUTTYPE = c.outType;
    p.CNVUNIT = static_cast<std::uint8_t>(c.unit);
    CFigGroup figures;
    DxfInput in;
    in.scaleNumerator = c.numerator;
    in.scaleDenominator = c.denominator;
    in.scaleFlag = c.flag;
    EXPECT_EQ(HeaderOf(WriteDxf(p, figures, in)), Replaced(kHeader, c.changes)) << c.name;
  }
}

TEST(DxfHeader, ExtentsAreThoseOfTheFigures) {
  CFigGroup figures;
  // Page y 20 to 60 becomes 40 to 80, so the lower left corner is (10, 40) and the upper right one
  // (30, 80). $INSBASE takes the lower left corner too. Only a drawing without figures falls back
  // to the sheet's size.
  figures.AddFigure(Line({10, 20}, {30, 60}));
  std::string header = HeaderOf(WriteDxf(CnvParams(), figures));
  EXPECT_NE(header.find("$INSBASE\n 10\n10.0000000000\n 20\n40.0000000000\n"), std::string::npos);
  EXPECT_NE(header.find("$EXTMIN\n 10\n10.0000000000\n 20\n40.0000000000\n"), std::string::npos);
  EXPECT_NE(header.find("$EXTMAX\n 10\n30.0000000000\n 20\n80.0000000000\n"), std::string::npos);
}

TEST(DxfHeader, TheDateIsTheJulianDayInJapan) {
  // Julian day numbers from Python's datetime: (UTC time + 9 h).date().toordinal() + 1721425.
  const struct {
    const char* utc;
    std::time_t t;
    // The pairs of times one second apart straddle midnight in Japan, so the day has to change
    // exactly at 15:00 UTC.
    long day;
  } cases[] = {
      {"1980-12-31 15:00:00", 347122800, 2444606},  // 1 January 1981 in Japan
      {"1980-12-31 14:59:59", 347122799, 2444605},
      {"2024-01-31 15:00:00", 1706713200, 2460342},  // 1 February
      {"2024-01-31 14:59:59", 1706713199, 2460341},
      {"2024-02-29 15:00:00", 1709218800, 2460371},  // leap day to 1 March
      {"2023-12-31 15:00:00", 1704034800, 2460311},  // new year
  };
  for (const auto& c : cases) {
    char expected[64], got[64];
    // Doubles near 2.4 million lie about 4.7e-10 apart, so the added 0.000000005 is stored as
    // roughly 0.0000000051. The expected text is built with the same fraction and printed the same
    // way, so both sides carry the same rounding.
    std::snprintf(expected, sizeof expected, "%.10f", static_cast<double>(c.day - 2444606) + 2444606.000000005);
    std::snprintf(got, sizeof got, "%.10f", DxfJulianDate(c.t));
    EXPECT_STREQ(got, expected) << c.utc;
  }
  char first[64];
  std::snprintf(first, sizeof first, "%.10f", DxfJulianDate(347122800));
  // Pins the printed digits themselves, independent of the sum used for the expected text above.
  EXPECT_STREQ(first, "2444606.0000000051");
}

TEST(DxfTables, LineTypesShareTheirShapeEveryEighthEntry) {
  CnvParams p;
  p.OUTTYPE = 2;
  CFigGroup figures;
  const std::string dxf = WriteDxf(p, figures);
  // The text cut out is compared as a whole, from the table's head to its ENDTAB, so an additional
  // or missing line type fails the test.
  const std::string table = Between(dxf, "TABLE", "TABLE", dxf.find("TABLES"));
  const char* names[] = {"CONTINUOUS", "HIDDEN",   "DOT",      "DASHDOT",  "DIVIDE", "DASHED",
                         "CENTER",     "PHANTOM",  "BORDER2",  "HIDDENX2", "DOTX2",  "DASHDOTX2",
                         "DIVIDEX2",   "DASHEDX2", "CENTERX2", "PHANTOMX2"};
  // Group 73 counts the dash elements and group 40 is the sum of their lengths without sign;
  // negative lengths are gaps. DASHDOT has four: 6.0 + 1.0 + 0.5 + 1.0 = 8.5. An entry changed
  // here has to keep both in step.
  const char* shapes[] = {
      "Solid line\n 72\n    65\n 73\n     0\n 40\n0.0\n",
      "_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _\n 72\n    65\n 73\n     2\n 40\n1.5\n 49\n1.0\n 49\n-0.5\n",
      "...............................................\n 72\n    65\n 73\n     2\n 40\n1.5\n 49\n0.5\n 49\n-1.0\n",
      "__ . __ . __ . __ . __ . __ . __ . __ . __ . __\n 72\n    65\n 73\n     4\n 40\n8.5\n 49\n6.0\n 49\n-1.0\n"
      " 49\n0.5\n 49\n-1.0\n",
      "__ . . __ . . __ . . __ . . __ . . __ . . __\n 72\n    65\n 73\n     6\n 40\n10.0\n 49\n6.0\n 49\n-1.0\n"
      " 49\n0.5\n 49\n-1.0\n 49\n0.5\n 49\n-1.0\n",
      "__ __ __ __ __ __ __ __ __ __ __ __ __ __ __\n 72\n    65\n 73\n     2\n 40\n3.0\n 49\n2.0\n 49\n-1.0\n",
      "____ _ ____ _ ____ _ ____ _ ____ _ ____ _ ____\n 72\n    65\n 73\n     4\n 40\n24.0\n 49\n20.0\n 49\n-1.0\n"
      " 49\n2.0\n 49\n-1.0\n",
      "_____ _ _ _____ _ _ _____ _ _ _____ _ _ ____\n 72\n    65\n 73\n     6\n 40\n27.0\n 49\n20.0\n 49\n-1.0\n"
      " 49\n2.0\n 49\n-1.0\n 49\n2.0\n 49\n-1.0\n"};
  std::string expected = "  0\nTABLE\n  2\nLTYPE\n 70\n    16\n";
  // Entry 9, HIDDENX2, takes shape 1 like HIDDEN, with the same lengths and not doubled ones.
  // Entry 8, BORDER2, comes out as a solid line.
  for (int k = 0; k < 16; ++k)
    expected += std::string("  0\nLTYPE\n  2\n") + names[k] + "\n 70\n    64\n  3\n" + shapes[k % 8];
  EXPECT_EQ(table, expected + "  0\nENDTAB\n");
  // Release 14 table heads carry a handle.
  p.OUTTYPE = 0;
  EXPECT_NE(WriteDxf(p, figures).find("  0\nTABLE\n  2\nLTYPE\n  5\n1\n 70\n    16\n"), std::string::npos);
}

// The layer table's names in order, and its count.
std::vector<std::string> LayerTable(const std::string& dxf, int* count) {
  // The first group 70 is the count in the table's head, and stoi skips the blanks that pad it.
  // The table's own name is not taken for an entry, as it follows TABLE and not a group 0.
  const std::string table = Between(dxf, "TABLE\n  2\nLAYER", "ENDTAB");
  *count = std::stoi(table.substr(table.find(" 70\n") + 4));
  std::vector<std::string> names;
  for (std::size_t at = table.find("  0\nLAYER\n  2\n"); at != std::string::npos;
       at = table.find("  0\nLAYER\n  2\n", at + 1)) {
    // 14 is the length of the pattern "  0\nLAYER\n  2\n", so start is the first character of the
    // name.
    const std::size_t start = at + 14;
    names.push_back(table.substr(start, table.find('\n', start) - start));
  }
  return names;
}

TEST(DxfTables, TheLayerTableNamesEveryLayerAnEntityIsOn) {
  CFigGroup figures;
  figures.AddFigure(Styled(Line({0, 0}, {1, 1}), 1, 1, 0, 3));
  figures.AddFigure(Styled(Oval({5, 5}, 2, 1, 0), 0, 2, 1, 0));
  figures.AddFigure(Fill(0, {{{0, 0}, {1, 0}, {1, 1}}}));
  figures.AddFigure(Text("A", {1, 1}, 2, 1));
  figures.AddFigure(Styled(Line({0, 0}, {1, 1}), 5, 1, 0, 12));  // a layer the drawing does not have
  const struct {
    // Mode 0 gives one further layer, taken from the first of the drawing's layers. Mode 1 goes by
    // the figure's layer, mode 2 by the kind of figure and mode 3 by the pen number. In mode 2 the
    // eight kinds have names of their own but share six numbers when names are off.
    int mode, named;
    std::vector<OutputLayer> layers;
    // Layers 0 and 1 open each expected list. With names on, a layer without a name is called by
    // its index plus 2: index 1 with an empty name gives "3", and index 5, which the drawing
    // lacks, gives "7".
    std::vector<std::string> expected;
  } cases[] = {
      {0, 1, {{1, 0, "壁"}, {1, 1, "窓"}}, {"0", "1", "壁"}},
      {0, 1, {{1, 0, ""}, {1, 1, "窓"}}, {"0", "1", "2"}},
      {0, 0, {{1, 0, "壁"}}, {"0", "1", "2"}},
      {1, 1, {{1, 0, "壁"}, {1, 1, ""}, {1, 2, "DOOR"}}, {"0", "1", "壁", "3", "DOOR", "7"}},
      {1, 0, {{1, 0, "壁"}, {1, 1, ""}, {1, 2, "DOOR"}}, {"0", "1", "2", "5"}},
      {1, 0, {{1, 0, "壁"}}, {"0", "1", "5"}},
      {2, 1, {}, {"0", "1", "LINE", "ARC", "CIRCLE", "TEXT", "ARROW", "POLYLINE", "ELLIPSE", "HATCH"}},
      {2, 0, {}, {"0", "1", "2", "3", "4", "5", "6", "7"}},
      {3, 1, {}, {"0", "1", "3", "2", "12"}},
      {3, 0, {}, {"0", "1", "2", "3", "12"}},
  };
  for (const auto& c : cases) {
    CnvParams p;
    p.CNVTYPE = c.mode;
    p.ENABLELAYER = static_cast<std::uint8_t>(c.named);
    DxfInput in;
    in.layers = c.layers;
    int count = 0;
    EXPECT_EQ(LayerTable(WriteDxf(p, figures, in), &count), c.expected) << c.mode << " " << c.named;
    // The head's count has to agree with the entries that follow it.
    EXPECT_EQ(count, static_cast<int>(c.expected.size()));
  }
}

TEST(DxfEntities, LayerLineTypeAndColourOpenEveryEntity) {
  CnvParams p;
  p.CNVTYPE = 3;
  // The colour written is the entry plus one, so 5 comes out as 62 / 6.
  p.LAYERCOL[4] = 5;
  p.LAYERCOL[5] = 42;  // not a colour: 7
  CFigGroup figures;
  // The last two arguments are the line type and the pen. Line type 2 gives DOT, and in mode 3 pen
  // 4 names the layer and picks the colour entry.
  figures.AddFigure(Styled(Line({0, 0}, {1, 0}), 0, 1, 2, 4));
  figures.AddFigure(Styled(Line({0, 0}, {1, 0}), 0, 1, 3, 5));
  // Both numbers lie outside their tables: the line type falls back to CONTINUOUS and the colour
  // to 7, while the layer still keeps the name 99.
  figures.AddFigure(Styled(Line({0, 0}, {1, 0}), 0, 1, 99, 99));
  const std::string dxf = WriteDxf(p, figures);
  EXPECT_NE(dxf.find("  0\nLINE\n  8\n4\n  6\nDOT\n 62\n6\n"), std::string::npos);
  EXPECT_NE(dxf.find("  0\nLINE\n  8\n5\n  6\nDASHDOT\n 62\n7\n"), std::string::npos);
  EXPECT_NE(dxf.find("  0\nLINE\n  8\n99\n  6\nCONTINUOUS\n 62\n7\n"), std::string::npos);
}

TEST(DxfEntities, TextLinesStackUpwardsWithTheirWidthFactor) {
  CFigGroup figures;
  // Page y 20 is 80 upwards. The last line stands there and the line above it one height of 5
  // higher, at 85. The width factor fits 30 to three characters of height 5: 30 / (3 x 5) = 2.
  figures.AddFigure(Text("ABC\r\nDE", {10, 20}, 5, 30));
  figures.AddFigure(Text("\r\n\r\n", {10, 20}, 5, 30));      // no characters: one TEXT of none
  figures.AddFigure(Text("X\xF0\xC5Y\n", {10, 50}, 0, 30));  // height 0: width factor 1
  const std::string dxf = WriteDxf(CnvParams(), figures);
  EXPECT_NE(dxf.find(" 10\n10.000000\n 20\n85.000000\n 30\n0.0\n 40\n5.000000\n  1\nABC\n 41\n2.000000\n"
                     " 50\n0.000000\n 51\n0.000000\n"),
            std::string::npos);
  EXPECT_NE(dxf.find(" 10\n10.000000\n 20\n80.000000\n 30\n0.0\n 40\n5.000000\n  1\nDE\n"), std::string::npos);
  EXPECT_NE(dxf.find("  1\nX\n 41\n1.000000\n"), std::string::npos);
  EXPECT_NE(dxf.find(" 10\n10.000000\n 20\n80.000000\n 30\n0.0\n 40\n5.000000\n  1\n\n 41\n1.000000\n"),
            std::string::npos);
  // Two entities come from the first figure, one from the second and two from the third.
  EXPECT_EQ(Count(dxf, "  0\nTEXT\n"), 5u);
}

TEST(DxfEntities, OvalsAndEllipticArcs) {
  CFigGroup figures;
  // The second radius is the larger, so the major axis stands upright: its end lies at (0, -20)
  // from the centre, and the ratio is 10 / 20 = 0.5.
  figures.AddFigure(Oval({50, 50}, 10, 20, 0));
  // Start on the positive major axis: 2pi while the end is 2pi too, otherwise 0.
  figures.AddFigure(EArc({50, 50}, 20, 10, 0, {70, 50}, {70, 50}));
  figures.AddFigure(EArc({50, 50}, 20, 10, 0, {70, 50}, {50, 60}));
  // Direction 1 exchanges start and end.
  figures.AddFigure(EArc({50, 50}, 20, 10, 0, {50, 60}, {70, 50}, 1));
  figures.AddFigure(Oval({50, 50}, 1e-10, 1e-11, 0));  // too small: nothing
  const std::string dxf = WriteDxf(CnvParams(), figures);
  EXPECT_NE(dxf.find(" 11\n0.0000000000\n 21\n-20.0000000000\n 40\n0.5000000000\n 41\n0.0000000000\n"
                     " 42\n6.2831853072\n"),
            std::string::npos);
  EXPECT_NE(dxf.find(" 40\n0.5000000000\n 41\n6.2831853072\n 42\n6.2831853072\n"), std::string::npos);
  // (50, 60) lies a quarter turn clockwise on the page, 3pi/2 upwards.
  EXPECT_EQ(Count(dxf, " 40\n0.5000000000\n 41\n0.0000000000\n 42\n4.7123889804\n"), 2u);
  // Five figures went in; the tiny oval leaves no entity.
  EXPECT_EQ(Count(dxf, "  0\nELLIPSE\n"), 4u);
}

TEST(DxfEntities, ArcsAnglesAreSeenUpwardsAndDirectionOneSwapsThem) {
  CFigGroup figures;
  // (60, 50) lies to the right of the centre, at 0 degrees. (50, 40) lies above it on the page, as
  // y runs down there, so it is at 90 degrees.
  figures.AddFigure(Arc({50, 50}, 10, {60, 50}, {50, 40}));
  figures.AddFigure(Arc({50, 50}, 10, {60, 50}, {50, 40}, 1));
  const std::string dxf = WriteDxf(CnvParams(), figures);
  EXPECT_NE(dxf.find(" 40\n10.0000000000\n 50\n0.0000000000\n 51\n90.0000000000\n"), std::string::npos);
  EXPECT_NE(dxf.find(" 40\n10.0000000000\n 50\n90.0000000000\n 51\n0.0000000000\n"), std::string::npos);
}

TEST(DxfEntities, FillPatternsByNumber) {
  const struct {
    int pattern;
    const char* head;
  } cases[] = {
      {0, " 2\nSOLID\n 70\n1\n 71\n0\n"},  {5, " 2\nAR-SAND\n 70\n0\n 71\n0\n"}, {7, " 2\nAR-CONC\n 70\n0\n 71\n0\n"},
      {9, " 2\nANSI31\n 70\n0\n 71\n0\n"}, {10, " 2\nANSI31\n 70\n0\n 71\n0\n"}, {11, " 2\nANSI31\n 70\n0\n 71\n0\n"},
  };
  for (const auto& c : cases) {
    CFigGroup figures;
    // Two loops of three points each: group 91 counts the loops, 93 the edges of the first one,
    // and 72 / 1 marks a straight edge.
    figures.AddFigure(Fill(c.pattern, {{{0, 0}, {10, 0}, {10, 10}}, {{2, 2}, {3, 2}, {3, 3}}}));
    const std::string dxf = WriteDxf(CnvParams(), figures);
    EXPECT_NE(dxf.find(std::string(c.head) + " 91\n2\n 92\n1\n 93\n3\n 72\n1\n"), std::string::npos) << c.pattern;
  }
  CFigGroup figures;
  // The lines run at 45 degrees, and the offset from one to the next is at right angles to them:
  // (-6.735, 6.735) is 9.525 long. The digits are compared as text, so even the last place, 863
  // against 865, has to stay.
  figures.AddFigure(Fill(9, {{{0, 0}, {10, 0}, {10, 10}}}));
  EXPECT_NE(WriteDxf(CnvParams(), figures)
                .find(" 97\n0\n 75\n0\n 76\n1\n 52\n0.0\n 41\n3.0\n 77\n0\n 78\n1\n 53\n45.0\n 43\n0.0\n 44\n0.0\n"
                      " 45\n-6.735192090801863\n 46\n6.735192090801865\n 79\n0\n 98\n1\n 10\n0.0\n 20\n0.0\n"),
            std::string::npos);
}

TEST(DxfEntities, AFillWithoutLoopsFailsTheRun) {
  CFigGroup figures;
  figures.AddFigure(Line({0, 0}, {1, 1}));
  figures.AddFigure(new CFigFill);
  // Starts at the opposite of the expected result, so the 0 can only come from the run. The valid
  // line ahead of the fill does not save it.
  int result = 1;
  WriteDxf(CnvParams(), figures, {}, &result);
  EXPECT_EQ(result, 0);
}

TEST(DxfEntities, ReleaseTwelveLeavesOutEllipsesAndFills) {
  CnvParams p;
  p.OUTTYPE = 3;
  // The image is switched on and supplied as well, so its absence below is due to the release and
  // not to the settings.
  p.OUTRASTIMAGE = 1;
  CFigGroup figures;
  figures.AddFigure(Oval({50, 50}, 10, 20, 0));
  figures.AddFigure(Fill(0, {{{0, 0}, {10, 0}, {10, 10}}}));
  figures.AddFigure(Circle({5, 5}, 2));
  const DxfRasterImage raster{100, 50, 0.127, 0.127};
  DxfInput in;
  in.raster = &raster;
  int result = 0;
  const std::string dxf = WriteDxf(p, figures, in, &result);
  // Leaving out figures this release cannot hold is not a failure, unlike a fill without loops.
  EXPECT_EQ(result, 1);
  for (const char* absent : {"ELLIPSE", "HATCH", "CLASSES", "IMAGE", "OBJECTS"})
    EXPECT_EQ(dxf.find(absent), std::string::npos) << absent;
  EXPECT_EQ(Count(dxf, "  0\nCIRCLE\n"), 2u);  // the block "CI" and the figure
}

TEST(DxfBlocks, GroupsBecomeBlocksInsertedAtTheirBasePoints) {
  CnvParams p;
  p.OUTBLOCK = 1;
  CFigGroup figures;
  figures.AddFigure(Line({0, 0}, {5, 5}));
  // A head starts a group and the members after it join it; the next head starts another. The
  // first line carries no such mark and stays outside the blocks.
  figures.AddFigure(Line({10, 10}, {20, 30})->SetAttr(kAttrGroupHead));
  figures.AddFigure(Circle({30, 20}, 5)->SetAttr(kAttrGroupMember));
  figures.AddFigure(Line({40, 50}, {60, 70})->SetAttr(kAttrGroupHead));
  DxfInput in;
  in.layers = {{1, 0, "L0"}};
  const std::string dxf = WriteDxf(p, figures, in);
  const std::string blocks = Between(dxf, "SECTION\n  2\nBLOCKS", "SECTION");
  // The base point is the lower left corner of the group's extents. In Group0 the line and the
  // circle together span page x 10 to 35 and y 10 to 30, which gives (10, 100 - 30) = (10, 70).
  EXPECT_NE(blocks.find("  0\nBLOCK\n  8\nL0\n  2\nGroup0\n  3\nGroup0\n 10\n10.0000000000\n 20\n70.0000000000\n"),
            std::string::npos);
  EXPECT_NE(blocks.find("  0\nBLOCK\n  8\nL0\n  2\nGroup1\n  3\nGroup1\n 10\n40.0000000000\n 20\n30.0000000000\n"),
            std::string::npos);
  EXPECT_EQ(Count(blocks, "  0\nENDBLK\n  8\nL0\n"), 2u);
  EXPECT_EQ(Count(blocks, "  0\nLINE\n"), 2u);
  EXPECT_EQ(Count(blocks, "  0\nCIRCLE\n"), 2u);  // "CI" and the member
  const std::string entities = Between(dxf, "SECTION\n  2\nENTITIES", "ENDSEC");
  // The insertion point equals the block's base point, so the group lands where it was drawn.
  EXPECT_NE(entities.find("  0\nINSERT\n  8\nL0\n  2\nGroup0\n 10\n10.0000000000\n 20\n70.0000000000\n"),
            std::string::npos);
  EXPECT_NE(entities.find("  0\nINSERT\n  8\nL0\n  2\nGroup1\n 10\n40.0000000000\n 20\n30.0000000000\n"),
            std::string::npos);
  // Only the line without a group is left here; grouped figures must not appear a second time
  // beside their inserts.
  EXPECT_EQ(Count(entities, "  0\nLINE\n"), 1u);
  EXPECT_EQ(Count(entities, "  0\nCIRCLE\n"), 0u);
}

TEST(DxfWriter, EveryFailedWriteFailsTheRun) {
  // Blocks, an image, text, a polyline and a fill are all switched on or present, so the loop
  // below reaches the writes of many different parts.
  CnvParams p;
  p.OUTBLOCK = 1;
  p.OUTRASTIMAGE = 1;
  CFigGroup figures;
  figures.AddFigure(Line({10, 10}, {20, 30})->SetAttr(kAttrGroupHead));
  figures.AddFigure(Text("AB", {30, 20}, 5, 10)->SetAttr(kAttrGroupMember));
  figures.AddFigure(Poly({{0, 0}, {5, 5}, {9, 2}}, false));
  figures.AddFigure(Fill(3, {{{0, 0}, {10, 0}, {10, 10}}}));
  const DxfRasterImage raster{100, 50, 0.127, 0.127};
  DxfInput in;
  in.raster = &raster;
  int result = 0;
  const std::size_t size = WriteDxf(p, figures, in, &result).size();
  // The complete run has to succeed first; otherwise the failures below would prove nothing.
  ASSERT_EQ(result, 1);
  struct Limit {
    std::size_t left;
  };
  cookie_io_functions_t io{};
  // The lambda captures nothing, so it can serve as a plain function pointer, and its state comes
  // in through the cookie. It takes bytes until the allowance is used up, a partial write
  // included, and reports an error from then on.
  io.write = [](void* cookie, const char*, size_t n) -> ssize_t {
    auto* limit = static_cast<Limit*>(cookie);
    if (n > limit->left) n = limit->left;
    limit->left -= n;
    return n == 0 ? -1 : static_cast<ssize_t>(n);
  };
  // Each pass lets one byte more through than the last and stops short of the full size, so the
  // output is cut once at each position. The time grows with the square of the output's size, so
  // the figures should stay few.
  for (std::size_t n = 0; n < size; ++n) {
    Limit limit{n};
    // The limit has to outlive the stream, as a late flush still calls the write function with it.
    std::FILE* stream = fopencookie(&limit, "w", io);
    CDxfTextWriter writer(p);
    // A fixed clock keeps the text the same from pass to pass.
    writer.SetClock([] { return kFixedTime; });
    ASSERT_EQ(writer.Attach(stream), 1);
    DxfWriteRecord record{in.layers, &figures, in.width, in.height, in.raster, in.target};
    const int written = writer.Write(record);
    const int closed = writer.Close();
    // The stream is buffered, so a failed write may show only when Close flushes the rest. Both
    // results count, and one of them has to be 0.
    ASSERT_EQ(written && closed, 0) << n;
  }
}

TEST(DxfWriter, OpenReportsAFileItCannotCreate) {
  // Static, so that the hook's lambda can reach it without a capture.
  static std::vector<int> reported;
  SetDxfWriterMessageHook([](int id, const char*) { reported.push_back(id); });
  qbase::testing::ScopedHome home;
  CDxfTextWriter writer{CnvParams()};
  // The folder does not exist, so the file cannot be created; exactly one message must reach the
  // hook.
  EXPECT_EQ(writer.Open((home.Folder("data") + "no/folder/a.dxf").c_str()), 0);
  EXPECT_EQ(reported, std::vector<int>{kDxfMessageCannotSave});
  // A failed Open leaves the writer usable for another try.
  EXPECT_EQ(writer.Open((home.Folder("data") + "a.dxf").c_str()), 1);
  // a.dxf is still open, so a second Open is refused, and the write below still succeeds.
  EXPECT_EQ(writer.Open((home.Folder("data") + "b.dxf").c_str()), 0) << "one stream at a time";
  CFigGroup figures;
  EXPECT_EQ(writer.WriteDxfFile({}, figures, 10, 10), 1);
  EXPECT_EQ(writer.Close(), 1);
  EXPECT_EQ(writer.WriteDxfFile({}, figures, 10, 10), 0) << "no stream";
  // Takes the hook away again, so later tests do not report into this one's list.
  SetDxfWriterMessageHook(nullptr);
}

}  // namespace
