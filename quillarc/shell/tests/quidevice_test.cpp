/*
 * Paints through QuiDevice onto an in-memory QImage and judges the result by its pixels. Two tests
 * draw the same shapes twice in an exclusive-or mode and expect the first picture back; the third
 * fills nested regions and probes single pixels. The figure tests steer drawing through shared
 * state, such as the drag preview, so they reset it before they start and again at the end.
 */
#include "shell/quidevice.h"

#include <gtest/gtest.h>

#include <numbers>

#include "figures/figfill.h"
#include "figures/figgroup.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "qui/test_app.h"
#include "shell/drawcontext.h"
#include "shell/feedback.h"
#include "shell/pens.h"

namespace quillarc {
namespace {

// Rubber bands drawn twice on a real buffer leave it as it was and the device as it was.
TEST(QuiDeviceTest, RubberBandsDrawnTwiceInExclusiveOrRestoreTheBufferPenAndRop) {
  qui::testing::TestApplication();
  QImage image(80, 60, QImage::Format_RGB32);
  // The background differs from pixel to pixel, so a stroke that overwrites instead of combining
  // cannot go unnoticed. The factors keep the channels within a byte: 79 * 3 = 237 and 59 * 4 =
  // 236.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) image.setPixel(x, y, qRgb(x * 3, y * 4, (x * y) & 0xFF));
  const QImage before = image;
  qui::CDC dc(&image);
  QuiDevice device(&dc);
  device.SelectPen(Pen{PS_SOLID, 0, Rgb(1, 2, 3)});
  const Pen rubber{PS_SOLID, 0, Rgb(255, 255, 255)};
  const DevicePoint poly[] = {{2, 2}, {70, 9}, {40, 50}, {3, 30}};
  const int data[] = {5, 5, 60, 5, 60, 50, 5, 50};
  // Both modes undo themselves. With a pixel byte 0x30 and a pen byte 0x0F, R2_XORPEN gives 0x3F
  // and then 0x30 again; R2_NOTXORPEN gives 0xC0 and then 0x30 again.
  for (int rop : {R2_XORPEN, R2_NOTXORPEN}) {
    for (int pass = 0; pass < 2; ++pass) {
      // The line starts and ends outside the 80 by 60 image, so clipping has to cut it the same
      // way in both passes.
      DrawLineRop(&device, -5, 3, 90, 57, rop, rubber);
      DrawRectRop(&device, 10, 10, 50, 40, rop, rubber);
      DrawPolylineRop(&device, 4, poly, rop, rubber);
      DrawArcRop(&device, {10, 5, 70, 55}, {70, 30}, {10, 30}, rop, rubber);
      DrawEllipticArcRop(&device, 40, 30, 70, 30, 70, 30, 30, 12, 0.4, rop, DottedPen());
      DrawRubberShape(&device, 0, 2, data, rop, rubber);
    }
    EXPECT_EQ(image, before) << rop;
  }
  // SelectPen returns the pen it replaces, which shows that the calls above put back the pen
  // chosen before the loop.
  EXPECT_EQ(device.SelectPen(Pen{}), (Pen{PS_SOLID, 0, Rgb(1, 2, 3)}));
  EXPECT_EQ(device.GetROP2(), R2_COPYPEN);
  EXPECT_EQ(device.GetDeviceCaps().technology, DT_RASDISPLAY);
  DeviceRect clip = device.GetClipBox();
  EXPECT_EQ(clip.right, 80);
  EXPECT_EQ(clip.bottom, 60);
}

}  // namespace
}  // namespace quillarc

namespace quillarc {
namespace {

// Every figure type dragged at scale 2 and a quarter turn, drawn twice with the
// preview's raster operation, leaves the view as it was.
TEST(QuiDeviceTest, DragPreviewOfEveryFigureDrawnTwiceRestoresTheBuffer) {
  qui::testing::TestApplication();
  ResetDrawingState();
  QImage image(200, 160, QImage::Format_RGB32);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 200; ++x) image.setPixel(x, y, qRgb(x, y, (x + y) & 0xFF));
  const QImage before = image;
  qui::CDC dc(&image);
  QuiDevice device(&dc);
  CDrawContext context;
  context.m_dc = &device;
  context.m_scaleX = context.m_scaleY = 2.0;
  context.m_pass = 3;

  CFigGroup list;
  auto* line = new CFigLine;
  line->m_start = {5, 5};
  line->m_end = {30, 12};
  // Broken lines cancel out only if their pieces fall on the same pixels in both passes, so
  // several line types are mixed in.
  line->m_lineType = 3;
  auto* arc = new CFigArc;
  arc->m_centre = {20, 20};
  arc->m_radius = 8;
  arc->m_start = {28, 20};
  arc->m_end = {20, 12};
  auto* circle = new CFigCirc;
  circle->m_centre = {15, 30};
  circle->m_radius = 6;
  auto* arrow = new CFigArrow;
  arrow->m_p[0] = {3, 3};
  arrow->m_p[1] = {8, 5};
  arrow->m_p[2] = {3, 7};
  auto* poly = new CFigPoly;
  poly->m_vertices = {{2, 2}, {20, 4}, {12, 25}};
  poly->m_open = 0;
  poly->m_lineType = 1;
  auto* oval = new CFigOval;
  oval->m_centre = {25, 25};
  oval->m_a = 10;
  oval->m_b = 4;
  oval->m_rotation = 0.3;
  auto* earc = new CFigEArc;
  earc->m_centre = {25, 25};
  earc->m_a = 9;
  earc->m_b = 5;
  earc->m_start = {34, 25};
  earc->m_end = {25, 30};
  earc->m_lineType = 4;
  for (CFigure* fig : std::initializer_list<CFigure*>{line, arc, circle, arrow, poly, oval, earc}) list.AddFigure(fig);

  // The preview is shared state that list.Draw picks up, so it has to be filled in before drawing.
  // A point is taken relative to base, scaled, turned and added to target: (15, 10) has the offset
  // (5, 0), which becomes (10, 0), then (0, 10), and lands on (50, 40).
  DragPreviewState& preview = DragPreview();
  preview.active = 1;
  preview.base = {10, 10};
  preview.target = {50, 30};
  preview.scaleX = 2.0;
  preview.angle = std::numbers::pi / 2;
  preview.rop = R2_NOTXORPEN;
  preview.pen = DottedPen();
  preview.hasPen = true;
  list.Draw(&context);
  // Without this check a preview that draws nothing would pass the comparison after the second
  // draw.
  EXPECT_NE(image, before);
  list.Draw(&context);
  EXPECT_EQ(image, before);
  ResetDrawingState();
}

}  // namespace
}  // namespace quillarc

namespace quillarc {
namespace {

// A solid fill of a square with a square inside it: the inner one stays a hole, and
// the clip is gone afterwards.
TEST(QuiDeviceTest, NestedRegionsOfOneFillLeaveAHole) {
  qui::testing::TestApplication();
  ResetDrawingState();
  QImage image(120, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  qui::CDC dc(&image);
  QuiDevice device(&dc);
  CDrawContext context;
  context.m_dc = &device;
  context.m_scaleX = context.m_scaleY = 1.0;
  context.m_pass = 3;
  CFigFill fill;
  CFillLoop outer, inner;
  outer.m_points = {{10, 10}, {110, 10}, {110, 110}, {10, 110}, {10, 10}};
  inner.m_points = {{40, 40}, {80, 40}, {80, 80}, {40, 80}, {40, 40}};
  outer.m_pattern.Set(0);
  inner.m_pattern.Set(0);
  // Both loops go into one fill; that is what makes the inner square a hole.
  fill.AddRegion(outer);
  fill.AddRegion(inner);
  fill.SetColour(6);
  fill.Draw(&context);
  const QRgb blue = 0x0000FF;
  // The mask drops the top byte, which is not part of the colour. The three probes lie between the
  // squares, inside the hole and outside both.
  EXPECT_EQ(image.pixel(20, 20) & 0xFFFFFF, blue);
  EXPECT_EQ(image.pixel(60, 60) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
  // Painting the whole image black shows whether a clip is left: with one that still excluded the
  // hole, (60, 60) would stay white.
  dc.FillSolidRect(qui::CRect(0, 0, 120, 120), qui::RGB(0, 0, 0));
  EXPECT_EQ(image.pixel(60, 60) & 0xFFFFFF, 0u);
  ResetDrawingState();
}

}  // namespace
}  // namespace quillarc
