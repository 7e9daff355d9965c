// The measurement text of a dimension drawn anew, as its dimension variables format it.
#include <gtest/gtest.h>

#include <functional>

#include "repair/dimension_text.h"

namespace tessaly::testing {
namespace {

// One measurement and its expected text. The function changes just the variables that differ from
// the defaults of DimTextFormat.
struct FormatCase {
  const char* what;
  double measured;
  std::function<void(DimTextFormat&)> set;
  const char* shown;
};

TEST(DimensionText, LinearMeasurementsFollowTheirVariables) {
  // DIMZIN is read by unit. For decimals, 4 cuts leading and 8 trailing zeros, so 12 cuts both.
  // For feet and inches, 0 leaves out zero feet and zero inches, 1 shows both, 2 shows zero feet
  // and 3 zero inches. Rounding works on multiples: 12.6 / 0.25 = 50.4, taken as 50, gives 12.50.
  // For 101.25 architectural, 8 x 12 = 96 leaves 5 1/4 inches; fractions count in steps of 1 /
  // 2^DIMDEC and are reduced.
  const FormatCase cases[] = {
      {"defaults: four decimals, zeros kept", 30, [](DimTextFormat&) {}, "30.0000"},
      {"scale factor 2 at three decimals", 101.2345, [](DimTextFormat& f) { f.dimlfac = 2, f.dimdec = 3; }, "202.469"},
      {"trailing zeros suppressed", 12.5, [](DimTextFormat& f) { f.dimzin = 8; }, "12.5"},
      {"whole number, trailing zeros suppressed", 30, [](DimTextFormat& f) { f.dimzin = 8; }, "30"},
      {"leading zero suppressed", 0.5, [](DimTextFormat& f) { f.dimzin = 4; }, ".5000"},
      {"both suppressed", 0.5, [](DimTextFormat& f) { f.dimzin = 12; }, ".5"},
      {"comma separator", 12.5, [](DimTextFormat& f) { f.dimdsep = ',', f.dimdec = 2; }, "12,50"},
      {"rounded to a quarter", 12.6, [](DimTextFormat& f) { f.dimrnd = 0.25, f.dimdec = 2; }, "12.50"},
      {"prefix and suffix", 12.5, [](DimTextFormat& f) { f.dimpost = "L=<> mm", f.dimzin = 8; }, "L=12.5 mm"},
      {"suffix alone", 12.5, [](DimTextFormat& f) { f.dimpost = "mm", f.dimzin = 8; }, "12.5mm"},
      {"alternate units", 1, [](DimTextFormat& f) { f.dimalt = 1; }, "1.0000 [25.40]"},
      {"alternate suffix", 1, [](DimTextFormat& f) { f.dimalt = 1, f.dimapost = "[] mm"; }, "1.0000 [25.40 mm]"},
      {"scientific", 101.2345, [](DimTextFormat& f) { f.dimlunit = 1, f.dimdec = 2; }, "1.01E+02"},
      {"engineering", 101.25, [](DimTextFormat& f) { f.dimlunit = 3, f.dimdec = 2; }, "8'-5.25\""},
      {"architectural", 101.25, [](DimTextFormat& f) { f.dimlunit = 4, f.dimdec = 4; }, "8'-5 1/4\""},
      {"architectural to the nearest inch", 101.25, [](DimTextFormat& f) { f.dimlunit = 4, f.dimdec = 0; }, "8'-5\""},
      {"architectural, zero feet and inches left out", 24, [](DimTextFormat& f) { f.dimlunit = 4; }, "2'"},
      {"architectural, both shown", 24, [](DimTextFormat& f) { f.dimlunit = 4, f.dimzin = 1; }, "2'-0\""},
      {"architectural, inches alone", 6.5, [](DimTextFormat& f) { f.dimlunit = 4, f.dimzin = 0; }, "6 1/2\""},
      {"architectural, zero feet shown", 0.5, [](DimTextFormat& f) { f.dimlunit = 4, f.dimzin = 2; }, "0'-0 1/2\""},
      {"architectural, zero inches shown", 36, [](DimTextFormat& f) { f.dimlunit = 4, f.dimzin = 3; }, "3'-0\""},
      {"fractional in eighths", 2.375, [](DimTextFormat& f) { f.dimlunit = 5, f.dimdec = 3; }, "2 3/8"},
      {"fractional below one", 0.75, [](DimTextFormat& f) { f.dimlunit = 5, f.dimdec = 2; }, "3/4"},
  };
  for (const FormatCase& c : cases) {
    // A fresh format for each case, so that no variable set by one case reaches the next.
    DimTextFormat format;
    c.set(format);
    EXPECT_EQ(formatLinearMeasurement(c.measured, format, false), c.shown) << c.what;
  }
  DimTextFormat paper;
  // In model space the factor is ignored and 3 stays 3; in paper space its absolute value counts,
  // 3 x 2 = 6.
  paper.dimlfac = -2;
  paper.dimzin = 8;
  EXPECT_EQ(formatLinearMeasurement(3, paper, false), "3") << "a negative factor is for paper space only";
  EXPECT_EQ(formatLinearMeasurement(3, paper, true), "6");
}

TEST(DimensionText, AnglesFollowTheirUnits) {
  // Measurements come in as degrees. In unit 1 the precision decides how far the angle is split:
  // 45.50416667 leaves 0.50416667 x 60 = 30.25 minutes, and 0.25 x 60 = 15 seconds. DIMAZIN bit 1
  // cuts the leading zero and bit 2 the trailing ones. 30 degrees are 0.5236 radians, shown as
  // .524.
  const FormatCase cases[] = {
      {"degrees", 90, [](DimTextFormat&) {}, "90%%d"},
      {"degrees with decimals, trailing zeros cut", 42.5, [](DimTextFormat& f) { f.dimadec = 3, f.dimazin = 2; },
       "42.5%%d"},
      {"DIMDEC where DIMADEC is -1", 42.5, [](DimTextFormat& f) { f.dimadec = -1, f.dimdec = 2; }, "42.50%%d"},
      {"degrees and minutes", 45.5, [](DimTextFormat& f) { f.dimaunit = 1, f.dimadec = 2; }, "45%%d30'"},
      {"degrees, minutes and seconds", 45.50416667, [](DimTextFormat& f) { f.dimaunit = 1, f.dimadec = 4; },
       "45%%d30'15\""},
      {"gradians", 90, [](DimTextFormat& f) { f.dimaunit = 2, f.dimadec = 1; }, "100.0g"},
      {"radians", 90, [](DimTextFormat& f) { f.dimaunit = 3, f.dimadec = 4; }, "1.5708r"},
      {"radians, leading zero cut", 30, [](DimTextFormat& f) { f.dimaunit = 3, f.dimadec = 3, f.dimazin = 1; },
       ".524r"},
  };
  for (const FormatCase& c : cases) {
    DimTextFormat format;
    c.set(format);
    EXPECT_EQ(formatAngleMeasurement(c.measured, format), c.shown) << c.what;
  }
}

TEST(DimensionText, OverrideTextsAndTheirMtextCodes) {
  // An empty override means the measurement itself, "<>" marks where it is inserted, and text
  // without "<>" replaces it altogether.
  EXPECT_EQ(dimensionShownText("", "12.5"), "12.5");
  EXPECT_EQ(dimensionShownText("L=<>", "12.5"), "L=12.5");
  EXPECT_EQ(dimensionShownText("fixed", "12.5"), "fixed");

  EXPECT_FALSE(hasMtextCodes("L=<> mm"));
  // In CP932, 0x95 begins a two-byte character, so the search for codes has to step by characters
  // and not by bytes.
  EXPECT_FALSE(hasMtextCodes("\x95\\")) << "a trail byte 0x5C is no backslash";
  for (const char* coded : {"a\\Pb", "{\\H0.7x;<>}", "<>\\S+0.1^-0.2;"}) EXPECT_TRUE(hasMtextCodes(coded)) << coded;

  using Lines = std::vector<std::string>;
  // \P starts a new line, and a code with a value, such as \H, is dropped up to its semicolon. A
  // stack is set off by a space; its "^" becomes a space while "/" stays, so 1\S1/4; reads "1
  // 1/4".
  EXPECT_EQ(mtextPlainLines("first\\Psecond"), (Lines{"first", "second"}));
  EXPECT_EQ(mtextPlainLines("{\\H0.7x;12.5}"), (Lines{"12.5"}));
  EXPECT_EQ(mtextPlainLines("12.5\\S+0.1^-0.2;"), (Lines{"12.5 +0.1 -0.2"}));
  EXPECT_EQ(mtextPlainLines("1\\S1/4;\""), (Lines{"1 1/4\""}));
  // Plain braces only group and vanish, whereas escaped braces and backslashes are kept as
  // characters, and \~ becomes an ordinary space.
  EXPECT_EQ(mtextPlainLines("{\\fArial|b1;\\C1;red} \\{x\\} a\\\\b\\~c"), (Lines{"red {x} a\\b c"}));
}

}  // namespace
}  // namespace tessaly::testing
