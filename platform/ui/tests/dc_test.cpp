#include "qui/dc.h"

#include <gtest/gtest.h>

#include "qui/test_app.h"

namespace qui {
namespace {

QImage Canvas() {
  QImage image(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, (x ^ y) & 0xFF));
  return image;
}

TEST(DeviceContextTest, ExclusiveOrFiguresDrawnTwiceRestoreEveryPixel) {
  qui::testing::TestApplication();
  QImage image = Canvas();
  const QImage before = image;
  CDC dc(&image);
  dc.SetROP2(R2_XORPEN);
  dc.SelectPen({PS_SOLID, 1, RGB(255, 255, 255)});
  dc.SelectBrush(CBrush{true, 0, {}});
  for (int pass = 0; pass < 2; ++pass) {
    dc.MoveTo(2, 3);
    dc.LineTo(60, 40);
    dc.Rectangle(5, 5, 30, 20);
    dc.Ellipse(10, 10, 50, 45);
  }
  EXPECT_EQ(image, before);
  dc.MoveTo(2, 3);
  dc.LineTo(60, 3);
  EXPECT_EQ(image.pixel(10, 3) & 0xFFFFFF, ~before.pixel(10, 3) & 0xFFFFFF);
}

TEST(DeviceContextTest, BinaryOperationsOnOnePixel) {
  struct Case {
    int rop;
    QRgb expected;
  };
  // destination 0x123456, pen 0x0000FF (COLORREF RGB(0,0,255) is blue).
  const Case cases[] = {{R2_COPYPEN, 0x0000FF}, {R2_XORPEN, 0x1234A9}, {R2_NOTXORPEN, 0xEDCB56}, {R2_NOT, 0xEDCBA9}};
  for (const auto& c : cases) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(0x12, 0x34, 0x56));
    CDC dc(&image);
    dc.SetROP2(c.rop);
    dc.SelectPen({PS_SOLID, 1, RGB(0, 0, 255)});
    dc.MoveTo(0, 1);
    dc.LineTo(3, 1);
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, c.expected) << "rop " << c.rop;
    EXPECT_EQ(image.pixel(1, 3) & 0xFFFFFF, 0x123456u);
  }
}

TEST(DeviceContextTest, BlitOperationsIncludingMaskedBrushes) {
  // Source: left column black, right column white; destination grey; brush red.
  QImage source(2, 1, QImage::Format_RGB32);
  source.setPixel(0, 0, qRgb(0, 0, 0));
  source.setPixel(1, 0, qRgb(255, 255, 255));
  struct Case {
    std::uint32_t rop;
    QRgb onBlack, onWhite;
  };
  const Case cases[] = {
      {SRCCOPY, 0x000000, 0xFFFFFF},    {SRCAND, 0x000000, 0x808080},     {SRCPAINT, 0x808080, 0xFFFFFF},
      {SRCINVERT, 0x808080, 0x7F7F7F},  {NOTSRCCOPY, 0xFFFFFF, 0x000000}, {DSTINVERT, 0x7F7F7F, 0x7F7F7F},
      {0x00B8074A, 0xFF0000, 0x808080}, {0x00E20746, 0x808080, 0xFF0000},
  };
  for (const auto& c : cases) {
    QImage image(2, 1, QImage::Format_RGB32);
    image.fill(QColor(0x80, 0x80, 0x80));
    CDC dc(&image);
    dc.SelectBrush(CBrush{false, RGB(255, 0, 0), {}});
    ASSERT_TRUE(dc.BitBlt(0, 0, 2, 1, source, 0, 0, c.rop));
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, c.onBlack) << std::hex << c.rop;
    EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, c.onWhite) << std::hex << c.rop;
  }
}

TEST(DeviceContextTest, BlitsClipToBothImages) {
  QImage source(4, 4, QImage::Format_RGB32);
  source.fill(Qt::black);
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::white);
  CDC dc(&image);
  EXPECT_TRUE(dc.BitBlt(2, 2, 100, 100, source, 1, 1, SRCCOPY));
  EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_TRUE(dc.StretchBlt(0, 0, 4, 4, source, 0, 0, 2, 2, SRCCOPY));
  EXPECT_FALSE(dc.StretchBlt(0, 0, 4, 4, QImage(), 0, 0, 2, 2, SRCCOPY));
}

TEST(DeviceContextTest, AnisotropicMappingScalesLogicalToDevice) {
  QImage image(300, 300, QImage::Format_RGB32);
  CDC dc(&image);
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowOrg(0, 0);
  dc.SetWindowExt(3000, 3000);
  dc.SetViewportExt(300, 300);
  EXPECT_EQ(dc.LPtoDP({1500, 3000}), CPoint(150, 300));
}

TEST(DeviceContextTest, JapaneseFacesMapToInstalledFontsAndTextHasExtent) {
  qui::testing::TestApplication();
  EXPECT_EQ(MapFaceName(std::string("ＭＳ ゴシック")), QStringLiteral("IPAGothic"));
  EXPECT_EQ(MapFaceName(std::string("ＭＳ 明朝")), QStringLiteral("IPAMincho"));
  LOGFONT lf;
  lf.lfHeight = 10;
  std::string face = std::string("ＭＳ ゴシック");
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  QFont font = FontFromLogFont(lf);
  EXPECT_EQ(font.pixelSize(), 10);
  QImage image(200, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  CDC dc(&image);
  dc.SelectFont(font);
  CSize extent = dc.GetTextExtent("尺度 1/1");
  EXPECT_GT(extent.cx, 20);
  EXPECT_GT(extent.cy, 5);
  dc.SetTextColor(RGB(255, 0, 0));
  dc.TextOut(2, 2, "Quillarch OLE");
  bool red = false;
  for (int y = 0; y < 40 && !red; ++y)
    for (int x = 0; x < 200 && !red; ++x) red = (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
  EXPECT_TRUE(red);
}

}  // namespace
}  // namespace qui
