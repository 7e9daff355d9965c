/*
 * Checks the unit conversions, the display unit, the document queries and the paper size lookup
 * against fixed numbers. Display unit, default resolution and document queries are set through
 * global setters and outlive a test, so the tests that change them leave millimetres, 200 dpi and
 * empty queries behind. The fallback test expects that 200 without setting it.
 */
#include "shell/units.h"

#include <gtest/gtest.h>

using namespace quillarc;

TEST(UnitConversion, TableOfConversionsRoundedToSixDecimals) {
  struct Case {
    // The arguments are unit, value and resolution; rows that involve no pixels pass 0 as the
    // resolution.
    double (*fn)(int, double, double);
    int unit;
    double v, r, want;
  } cases[] = {
      {ConvertToMm, kUnitInch, 1.0, 0, 25.399999},
      {ConvertToInch, kUnitMm, 25.4, 0, 1.0},  // 1.00000004 rounded
      {ConvertToMm, kUnitPixel, 200.0, 200.0, 25.399999},
      {ConvertToPixel, kUnitMm, 25.399999, 400.0, 400.0},
      {ConvertToMm, kUnitPixel, 1, 200, 0.127},  // 0.126999995 rounded
      {ConvertToMm, kUnitCm, 1.5, 0, 15.0},
      {ConvertToMm, kUnitMetre, 0.002, 0, 2.0},
      {ConvertToCm, kUnitMm, 15, 0, 1.5},
      {ConvertToCm, kUnitInch, 1, 0, 2.54},  // 2.5399999 rounded
      {ConvertToCm, kUnitPixel, 200, 200, 2.54},
      {ConvertToMetre, kUnitCm, 250, 0, 2.5},
      {ConvertToMetre, kUnitInch, 1000, 0, 25.399999},
      {ConvertToInch, kUnitPixel, 300, 200, 1.5},
      {ConvertToInch, kUnitMetre, 0.0254, 0, 1.0},
      {ConvertToPixel, kUnitInch, 2, 300, 600},
      {ConvertToPixel, kUnitCm, 2.5399999, 100, 100},
      {ConvertToPixel, kUnitPixel, 1.23456789, 100, 1.234568},  // same unit: only rounded
      {ConvertToMm, 9, 1.0000004, 0, 1.0},                      // unknown unit: only rounded
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.fn(c.unit, c.v, c.r), c.want) << c.unit << " " << c.v;
}

TEST(UnitConversion, DisplayUnitUsesDefaultResolution) {
  SetDefaultResolution(400.0);
  SetDisplayUnit(kUnitMm);
  EXPECT_EQ(MmToDisplayUnit(1.23456789), 1.23456789);  // unrounded
  EXPECT_STREQ(GetDisplayUnitName(), "mm");
  SetDisplayUnit(kUnitPixel);
  // At 400 dpi an inch of 25.399999 mm is 400 pixels, so this fails if the resolution set above is
  // ignored.
  EXPECT_DOUBLE_EQ(MmToDisplayUnit(25.399999), 400.0);
  EXPECT_DOUBLE_EQ(DisplayUnitToMm(400.0), 25.399999);
  EXPECT_STREQ(GetDisplayUnitName(), "pixel");
  SetDisplayUnit(kUnitCm);
  EXPECT_DOUBLE_EQ(MmToDisplayUnit(12.0), 1.2);
  EXPECT_DOUBLE_EQ(DisplayUnitToMm(1.2), 12.0);
  SetDisplayUnit(kUnitMm);
  SetDefaultResolution(200.0);
}

TEST(UnitConversion, DocumentQueriesFallBackToDefaults) {
  double dpi = 0, lo = 0, hi = 0;
  GetDocumentDpi(&dpi);
  EXPECT_EQ(dpi, 200.0);
  // The lower bound is one pixel, 25.399999 / 200 = 0.126999995, rounded to 0.127; the upper one
  // equals a million unrounded pixels.
  GetLengthInputRange(&lo, &hi, 200.0);
  EXPECT_DOUBLE_EQ(lo, 0.127);
  EXPECT_DOUBLE_EQ(hi, 126999.995);
  // The first callback supplies a resolution and reports success, so its 600 replaces the default.
  SetActiveDocumentQueries({[](double* d) {
                              *d = 600;
                              return true;
                            },
                            nullptr});
  GetDocumentDpi(&dpi);
  EXPECT_EQ(dpi, 600.0);
  SetActiveDocumentQueries({});
}

TEST(PaperSizes, CodeForSizeWithinOneMillimetre) {
  // 298 x 211 is 1 mm over A4 on both sides and still matches; 299 is 2 mm over and gives 12, as
  // does A4 with its sides swapped.
  struct Case {
    int a, b, want;
  } cases[] = {
      {298, 211, 1}, {299, 210, 12}, {840, 594, 4}, {1456, 1028, 11}, {210, 297, 12}, {211, 147, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PaperCodeForSize(c.a, c.b), c.want) << c.a << "x" << c.b;
  EXPECT_STREQ(GetPaperSize(5).name, "A0");
}
