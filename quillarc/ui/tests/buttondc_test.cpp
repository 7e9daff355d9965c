/*
 * Paints single toolbar buttons through CToolButtonDC into an off-screen image and checks a few
 * telling pixels for each paint state. SetUp reads the button colours and builds a strip with one
 * glyph cell; Paint then draws that cell into a fresh image, in the order BeginButton, DrawButton,
 * EndButton. The tests read corner pixels for the border, glyph pixels for its place and colour,
 * and pixels beside the glyph for the background.
 */
#include "ui/buttondc.h"

#include <gtest/gtest.h>

#include "qui/test_app.h"

namespace quillarc {
namespace {

// A 24 x 23 button with a glyph that is a black 6 x 6 square in the middle of its cell.
class ButtonPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qui::testing::TestApplication();
    const ButtonColors& c = ButtonColorCache();
    face = qui::ToQColor(c.face).rgb();
    shadow = qui::ToQColor(c.shadow).rgb();
    highlight = qui::ToQColor(c.highlight).rgb();
    strip = QImage(16, 16, QImage::Format_RGB32);
    strip.fill(face);
    for (int y = 5; y < 11; ++y)
      for (int x = 5; x < 11; ++x) strip.setPixel(x, y, 0xFF000000u);
  }
  QImage Paint(std::uint32_t state, bool horizontal = true) {
    QImage target(24, 23, QImage::Format_RGB32);
    // Magenta stands for "not painted": a pixel the drawing leaves out differs from the face,
    // shadow and highlight colours the tests expect.
    target.fill(Qt::magenta);
    CToolButtonDC dc;
    EXPECT_TRUE(dc.BeginButton(&target, &strip, 0, qui::CRect(0, 0, 24, 23)));
    dc.DrawButton(state, qui::CRect(0, 0, 24, 23), horizontal);
    dc.EndButton();
    return target;
  }
  QRgb face = 0, shadow = 0, highlight = 0;
  QImage strip;
  // Glyph cell origin: ((24 - 16 - 1) / 2, (23 - 16 - 1) / 2) = (3, 3).
  static constexpr int kGlyphX = 3 + 5, kGlyphY = 3 + 5;
};

TEST_F(ButtonPaintTest, BordersAndGlyphByState) {
  QImage normal = Paint(kPaintEnabled);
  EXPECT_EQ(normal.pixel(0, 0), face);
  EXPECT_EQ(normal.pixel(kGlyphX, kGlyphY), 0xFF000000u);
  EXPECT_EQ(normal.pixel(kGlyphX - 1, kGlyphY), face);

  QImage hot = Paint(kPaintEnabled | kPaintHot);
  EXPECT_EQ(hot.pixel(0, 0), highlight);
  EXPECT_EQ(hot.pixel(23, 22), shadow);

  // Checked: sunken, glyph one pixel right and down, checkerboard behind it.
  QImage checked = Paint(kPaintEnabled | kPaintChecked);
  EXPECT_EQ(checked.pixel(0, 0), shadow);
  EXPECT_EQ(checked.pixel(23, 22), highlight);
  EXPECT_EQ(checked.pixel(kGlyphX + 1, kGlyphY + 1), 0xFF000000u);
  // Two neighbours in one row differ only when the checkerboard is there; a plain background makes
  // them equal, as the pressed case below expects.
  EXPECT_NE(checked.pixel(2, 2), checked.pixel(3, 2));  // dither

  // A checked button under the mouse is drawn pressed, without dither.
  QImage pressed = Paint(kPaintEnabled | kPaintChecked | kPaintHot);
  EXPECT_EQ(pressed.pixel(0, 0), shadow);
  EXPECT_EQ(pressed.pixel(2, 2), pressed.pixel(3, 2));
  EXPECT_EQ(pressed.pixel(kGlyphX + 1, kGlyphY + 1), 0xFF000000u);
}

TEST_F(ButtonPaintTest, DisabledGlyphIsEmbossedAndNeverHot) {
  QImage disabled = Paint(kPaintHot);     // not enabled
  EXPECT_EQ(disabled.pixel(0, 0), face);  // no raised border
  EXPECT_EQ(disabled.pixel(kGlyphX, kGlyphY), shadow);
  // The square covers 8 to 13 in x and y, so 8 + 6 = 14 lies outside it and only a copy moved by
  // one pixel reaches it.
  EXPECT_EQ(disabled.pixel(kGlyphX + 6, kGlyphY + 6), highlight);  // the offset copy
  EXPECT_EQ(disabled.pixel(kGlyphX - 1, kGlyphY - 1), face);

  QImage indeterminate = Paint(kPaintEnabled | kPaintIndeterminate);
  // Enabled but indeterminate still gives the shadow colour inside the square, where the normal
  // button is black.
  EXPECT_EQ(indeterminate.pixel(kGlyphX + 2, kGlyphY + 2), shadow);
}

TEST_F(ButtonPaintTest, SeparatorsAreEtchedLines) {
  QImage horizontal = Paint(kPaintSeparator);
  // The line stands at half the width, 24 / 2 = 12, with its highlight in the next column.
  EXPECT_EQ(horizontal.pixel(12, 5), shadow);
  EXPECT_EQ(horizontal.pixel(13, 5), highlight);
  EXPECT_EQ(horizontal.pixel(5, 5), face);
  QImage wrapped = Paint(kPaintSeparator | kPaintWrap);
  EXPECT_EQ(wrapped.pixel(12, 5), face);
  QImage vertical = Paint(kPaintSeparator, false);
  // With horizontal false the line runs across at half the height, 23 / 2 = 11, with the highlight
  // below it.
  EXPECT_EQ(vertical.pixel(5, 11), shadow);
  EXPECT_EQ(vertical.pixel(5, 12), highlight);
}

}  // namespace
}  // namespace quillarc
