#include "shell/quidevice.h"

#include <gtest/gtest.h>

#include "qui/test_app.h"
#include "shell/feedback.h"
#include "shell/pens.h"

namespace quillarc {
namespace {

// Rubber bands drawn twice on a real buffer leave it as it was and the device as it was.
TEST(QuiDeviceTest, RubberBandsDrawnTwiceInExclusiveOrRestoreTheBufferPenAndRop) {
  qui::testing::TestApplication();
  QImage image(80, 60, QImage::Format_RGB32);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) image.setPixel(x, y, qRgb(x * 3, y * 4, (x * y) & 0xFF));
  const QImage before = image;
  qui::CDC dc(&image);
  QuiDevice device(&dc);
  device.SelectPen(Pen{PS_SOLID, 0, Rgb(1, 2, 3)});
  const Pen rubber{PS_SOLID, 0, Rgb(255, 255, 255)};
  const DevicePoint poly[] = {{2, 2}, {70, 9}, {40, 50}, {3, 30}};
  const int data[] = {5, 5, 60, 5, 60, 50, 5, 50};
  for (int rop : {R2_XORPEN, R2_NOTXORPEN}) {
    for (int pass = 0; pass < 2; ++pass) {
      DrawLineRop(&device, -5, 3, 90, 57, rop, rubber);
      DrawRectRop(&device, 10, 10, 50, 40, rop, rubber);
      DrawPolylineRop(&device, 4, poly, rop, rubber);
      DrawArcRop(&device, {10, 5, 70, 55}, {70, 30}, {10, 30}, rop, rubber);
      DrawEllipticArcRop(&device, 40, 30, 70, 30, 70, 30, 30, 12, 0.4, rop, DottedPen());
      DrawRubberShape(&device, 0, 2, data, rop, rubber);
    }
    EXPECT_EQ(image, before) << rop;
  }
  EXPECT_EQ(device.SelectPen(Pen{}), (Pen{PS_SOLID, 0, Rgb(1, 2, 3)}));
  EXPECT_EQ(device.GetROP2(), R2_COPYPEN);
  EXPECT_EQ(device.GetDeviceCaps().technology, DT_RASDISPLAY);
  DeviceRect clip = device.GetClipBox();
  EXPECT_EQ(clip.right, 80);
  EXPECT_EQ(clip.bottom, 60);
}

}  // namespace
}  // namespace quillarc
