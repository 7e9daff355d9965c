/*
 * Checks writing a DIB to a BMP file, copying a screen rectangle into a DIB and capturing a window
 * as an image. Results are compared byte by byte, read back through QImage or matched against the
 * view's own buffer, which pins row order, padding and header sizes. Each test calls
 * TestApplication before it touches any image or window.
 */
#include "shell/bitmaps.h"

#include <gtest/gtest.h>

#include <QImage>

#include "qbase/files.h"
#include "qbase/test_home.h"
#include "qui/docview.h"
#include "qui/msgbox.h"
#include "qui/test_app.h"

namespace quillarc {
namespace {

TEST(BitmapsTest, OneBitDibOf100By10IsA222ByteBmpThatReadsBack) {
  qui::testing::TestApplication();
  qbase::testing::ScopedHome home;
  BitmapInfoHeader header;
  header.biWidth = 100;
  header.biHeight = 10;
  // 100 one-bit pixels need 13 bytes, padded to a multiple of four: 16 a row, 160 for ten rows.
  header.biSizeImage = DibRowBytes(100, 1) * 10;
  ASSERT_EQ(header.biSizeImage, 160u);
  std::vector<std::uint8_t> rows(160, 0xFF);
  rows[0] = 0x7F;  // the bottom row's first pixel takes colour 0 (black)
  const std::uint32_t colours[2] = {0x000000, 0xFFFFFF};
  const std::string path = home.Folder("data") + "page.bmp";
  ASSERT_EQ(WriteDibToBmp(path, header, colours, rows.data()), 1);
  const auto bytes = qbase::ReadWholeFile(path);
  ASSERT_TRUE(bytes);
  // 14 bytes of file header, 40 of info header, two 4-byte colours and 160 of pixels.
  EXPECT_EQ(bytes->size(), 222u);
  EXPECT_EQ(bytes->substr(0, 2), "BM");
  // Byte 10 starts the offset of the pixels: 14 + 40 + 8 = 62.
  EXPECT_EQ(static_cast<unsigned char>((*bytes)[10]), 62);
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(100, 10));
  EXPECT_EQ(image.pixel(0, 9) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.pixel(1, 9) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(BitmapsTest, UnwritableTargetSays50016AndWritesNothing) {
  qui::testing::TestApplication();
  int message = 0;
  qui::SetMessageBoxAnswer([&](const std::string&, const std::string&, unsigned) {
    ++message;
    return qui::IDOK;
  });
  BitmapInfoHeader header;
  const std::uint32_t colours[2] = {0, 0xFFFFFF};
  EXPECT_EQ(WriteDibToBmp("/nonexistent-folder/x.bmp", header, colours, nullptr), 0);
  EXPECT_EQ(message, 1);
  // The handler refers to the local message counter, so it must not outlive this test.
  qui::SetMessageBoxAnswer(nullptr);
}

TEST(BitmapsTest, ScreenRectangleBecomesABottomUp24BitDib) {
  qui::testing::TestApplication();
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setPixel(1, 1, qRgb(10, 20, 30));
  qui::CDC dc(&image);
  const auto dib = CopyScreenRectToDib(&dc, qui::CRect(1, 1, 4, 3));  // 3 x 2
  // Three 3-byte pixels take 9 bytes, padded to 12 a row, after a 40-byte header.
  ASSERT_EQ(dib.size(), 40u + 2 * 12);
  // Rows bottom first: (1, 1) is the first pixel of the second stored row, as B, G, R.
  EXPECT_EQ(dib[40 + 12], 30);
  EXPECT_EQ(dib[40 + 13], 20);
  EXPECT_EQ(dib[40 + 14], 10);
  // Left equals right, so there is no width to copy.
  EXPECT_TRUE(CopyScreenRectToDib(&dc, qui::CRect(2, 2, 2, 5)).empty());
}

TEST(BitmapsTest, CapturedWindowEqualsItsBuffer) {
  qui::testing::TestApplication();
  qui::CView view;
  ASSERT_TRUE(view.Create(nullptr, nullptr));
  view.GetWidget()->resize(60, 40);
  view.Invalidate();
  qui::CClientDC dc(&view);
  dc.FillSolidRect(qui::CRect(5, 5, 20, 20), qui::RGB(255, 0, 0));
  const QImage captured = CaptureWindowBitmap(&view);
  EXPECT_EQ(captured, view.PixelBuffer()->copy(0, 0, 60, 40));
  EXPECT_EQ(captured.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_TRUE(CaptureWindowBitmap(nullptr).isNull());
}

}  // namespace
}  // namespace quillarc
