// Text boxes and measuring from the font's cell metrics: alignment offsets, turned boxes,
// the lean of slanted texts, widths and heights of Latin, Japanese, mixed, stacked and
// multi-line texts, and texts cut off by their end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ombrel/geometry.h"
#include "ombrel/text.h"
#include "ombrel/textgeom.h"
#include "testutil.h"

namespace ombrel {
namespace {

constexpr MxEnvTextRatio kRatio = 60 | (50 << 8);  // small characters 60 %, raised and lowered 50 %

TEST(TextBoxes, OffsetsBoxesAndLean) {
  tagDVT2D o{7, 7};
  _kGetNvTextOffset(5, 10, 4, &o);
  EXPECT_PT_NEAR(o, -5, -2, 0);
  o = {7, 7};
  _kGetNvTextOffset(0, 10, 4, &o);
  EXPECT_PT_NEAR(o, 7, 7, 0);
  _kGetNvTextOffset(9, 10, 4, &o);
  EXPECT_PT_NEAR(o, -10, -4, 0);

  tagDVT2D box[4];
  _kGetTextBox(box, {0, 0}, {0, 1}, 10, 2, 1);
  EXPECT_PT_NEAR(box[0], 0, 0, 1e-12);
  EXPECT_PT_NEAR(box[1], 0, 10, 1e-12);
  EXPECT_PT_NEAR(box[2], -2, 10, 1e-12);
  EXPECT_PT_NEAR(box[3], -2, 0, 1e-12);
  double length, height;
  _kGetBoxVolume(box, &length, &height);
  EXPECT_DOUBLE_EQ(length, 10);
  EXPECT_DOUBLE_EQ(height, 2);

  double t = 0;
  EXPECT_EQ(_kGetATextTanSlan(90.5 * kPi / 180, &t), 0);
  ASSERT_EQ(_kGetATextTanSlan(75 * kPi / 180, &t), 1);
  EXPECT_NEAR(t, std::tan(75 * kPi / 180), 1e-12);
  EXPECT_EQ(_kGetATextTanSlan(30 * kPi / 180, nullptr), 0);
  EXPECT_DOUBLE_EQ(_kGetTextShiftLen(2, 4, 1, 5, 0), 0.25);
  EXPECT_DOUBLE_EQ(_kGetTextShiftLen(2, 4, 1, 2, 0), 0);
  EXPECT_DOUBLE_EQ(_kGetTextShiftLen(2, 4, 1, 8, 3), 1.0);
  EXPECT_DOUBLE_EQ(_kGetTextShiftLen(2, 4, 1, 0, 0), 0);
  _kGetATextBox(box, {0, 0}, 2, {1, 0}, 10, 2, 5, 4, 1);  // shifted by the lean along the text
  EXPECT_PT_NEAR(box[0], -4.75, -1, 1e-12);
}

TEST(TextMeasuring, WidthsHeightsAndSpacings) {
  _CMxFont f;
  f.m_height = 3, f.m_width = 2, f.m_charGap = 0.5, f.m_lineGap = 1;
  struct Case {
    std::string text;
    double width, height, spacings;
  } cases[] = {
      {"AB", 2.5, 3, 1},                                   // two half-width cells and one spacing
      {"\x82\xA0\x82\xA2", 4.5, 3, 1},                     // two full-width cells
      {"A\x82\xA0", 3.5, 3, 1},                            // half then full width
      {"A\x1C" "nB", 1, 7, 0},                             // a break inside the text: 2H + G
      {"A\nB", 1, 3, 0},                                   // a line feed leaves the height
      {"1\x1C" "u2\x1C" "l3\x1C" "c", 2.25, 3.5, 1.5},     // a stacked upper and lower part
      {"A\x1C" "sB\x1C" "tC", 3.6, 3, 2},                  // a small character in between
      {"A\x88", 2.5, 3, 1},                                // a lead byte cut off by the end
      {"A\x1C", 2.5, 3, 1},                                // and a code
  };
  for (const Case& c : cases) {
    tyTEXTVOL v;
    const double n = _kGetTextVolumeMF(static_cast<int>(c.text.size()) + 1, c.text.c_str(), &f, kRatio, &v, 0, 0);
    EXPECT_NEAR(v.width, c.width, 1e-12) << c.text;
    EXPECT_NEAR(v.height, c.height, 1e-12) << c.text;
    EXPECT_NEAR(n, c.spacings, 1e-12) << c.text;
  }
  tyTEXTVOL v;
  EXPECT_EQ(_kGetTextVolumeMF(1, "", &f, kRatio, &v, 0, 0), 0);
  EXPECT_EQ(v.width, 0);
  // A leaning text is wider by the lean of its height.
  f.m_slant = 60 * kPi / 180;
  _kGetTextVolumeMF(3, "AB", &f, kRatio, &v, 0, 1);
  EXPECT_NEAR(v.width, 2.5 + 3 / std::tan(f.m_slant), 1e-12);

  f.m_slant = kPi / 2;
  EXPECT_DOUBLE_EQ(_kGetTextUpperMF("x\x1C" "u2", &f, kRatio), 0.5);  // (2H + G) 50 % - H
  EXPECT_DOUBLE_EQ(_kGetTextUpperMF("x\x1C" "nA\x1C" "u2", &f, kRatio), 0);
  EXPECT_DOUBLE_EQ(_kGetTextUpperMF("x\x1C", &f, kRatio), 0);
}

}  // namespace
}  // namespace ombrel
