// The device's drawing pass, pens and colours, the off-screen bitmap, box backgrounds,
// fills, marks and the clip box of a text.
#include <gtest/gtest.h>

#include <vector>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/rasterdc.h"
#include "recording_dc.h"
#include "testutil.h"

namespace ombrel {
namespace {

using testing::RecordingDC;

// The device maps x to 10x and y to 100 - 10y, so (1, 9) in the drawing is pixel (10, 10) and y
// grows upwards. Pixel values in the tests below follow from this.
class DrawPass : public ::testing::Test {
 protected:
  void SetUp() override {
    kMixLoadEnv(nullptr, 0);
    dc.kInit(0, 100, 10, -10);
    dc.m_pDC = &out;
    dc.m_pBase = &db;
  }
  // These switches are static, so a test that sets them would change the colours of the tests
  // after it.
  void TearDown() override { CKUi::sm_bFixPenColor = CKUi::sm_iBlackWhite = 0; }
  RecordingDC out;
  CKDC dc;
  CMxBase db;
};

TEST_F(DrawPass, BeginAndEndBracketThePass) {
  // The mode is set to the opposite of what drawing needs, which shows both the change at the
  // start and its return at the end.
  out.SetBkMode(OPAQUE);
  dc.kBeginDraw();
  EXPECT_EQ(CKDC::sm_pcKDC, &dc);
  EXPECT_EQ(out.BkMode(), TRANSPARENT);
  dc.kEndDraw();
  EXPECT_EQ(CKDC::sm_pcKDC, nullptr);
  EXPECT_EQ(out.BkMode(), OPAQUE);

  // The counter holds how many views still have to report. The first call takes it from 2 to 1 and
  // keeps the device, the second reaches 0 and lets it go.
  CKDC::sm_pcRegKDC = &dc, CKDC::sm_cnRegKDC = 2;
  CKDC::s_ckEndGetReg2DAllViews(1);
  EXPECT_EQ(CKDC::sm_pcRegKDC, &dc);
  CKDC::s_ckEndGetReg2DAllViews(1);
  EXPECT_EQ(CKDC::sm_pcRegKDC, nullptr);
  EXPECT_EQ(CKDC::sm_cnRegKDC, 0);
}

TEST_F(DrawPass, DrawPensByColourWidthAndPrinting) {
  // A width of 8 still comes from the table of pens, while 12 gets a solid pen of its own in the
  // table colour, or in black for colour 27.
  struct Case {
    bool printing;
    int color, width;
    CPen pen;
  } cases[] = {
      {false, 0, 0, CKDC::sm_ckUI.kGetDotPen(0, 0)},
      {true, 0, 0, CKDC::sm_ckUI.kGetDotPen(27, 0)},  // colour 0 prints black
      {false, 3, 8, CKDC::sm_ckUI.kGetDotPen(3, 8)},
      {false, 3, 12, {PS_SOLID, 12, CKUi::sm_rgbs[3]}},
      {false, 27, 12, {PS_SOLID, 12, RGB(0, 0, 0)}},
      {false, 200, 0, CKDC::sm_ckUI.kGetDotPen(0, 0)},  // out of range from a file: colour 0
  };
  for (const Case& c : cases) {
    // Each case needs a new device, because a device remembers its last colour and width and skips
    // the selection when they repeat.
    CKDC device;
    device.m_pDC = &out;
    out.printing = c.printing;
    device._ckSelectDrawPen(c.color, c.width, 2);
    EXPECT_EQ(out.Pen(), c.pen) << c.color << " " << c.width;
    EXPECT_EQ(device.m_lineType, 2);
  }
  out.printing = false;
  // The same colour and width again changes only the line type.
  dc._ckSelectDrawPen(4, 1, 1);
  const CPen other{PS_DOT, 0, 1};
  // This pen is selected without the device knowing. It is still there after the next call, which
  // proves that no pen was selected again.
  out.SelectPen(other);
  dc._ckSelectDrawPen(4, 1, 5);
  EXPECT_EQ(out.Pen(), other);
  EXPECT_EQ(dc.m_lineType, 5);
  dc._ckSelectDrawPen(4, 1, 99);
  EXPECT_EQ(dc.m_lineType, 0);
}

TEST_F(DrawPass, PenWidthsFromTheEnvironment) {
  // Pen n uses entry n - 1, so index 2 is pen 3. Numbers outside the table, such as 0 and 9, give
  // width 0.
  db.m_env.m_dispPenWd[2] = 3;
  db.m_env.m_plotPenWd[2] = 0.5;
  EXPECT_EQ(dc.ckGetPenWidth(0), 0);
  EXPECT_EQ(dc.ckGetPenWidth(9), 0);
  EXPECT_EQ(dc.ckGetPenWidth(3), 3);
  dc.m_type = 4;
  EXPECT_EQ(dc.ckGetPenWidth(3), 30);
  EXPECT_EQ(dc.ckGetPenWidth(0), 0);
  out.printing = true;
  dc.m_printerUnit = 10;
  EXPECT_EQ(dc.ckGetPenWidth(3), 0);  // plot pens off: the thinnest pen
  db.m_env.kSetEnvPlotPenSw(1);
  // The width is millimetres times printer units plus 0.5, cut to a whole number: 0.5 * 10 + 0.5 =
  // 5.5 gives 5.
  EXPECT_EQ(dc.ckGetPenWidth(3), 5);
  EXPECT_EQ(dc.ckGetPenWidth(1), 3);  // 0.3 mm * 10 + 0.5
}

TEST_F(DrawPass, CurrentPenColourWhenPrinting) {
  // The two pens get different colours, so the result tells which was used: the drawing pen on
  // screen, the plot pen with fixed colours in print. Black and white overrides both.
  dc._ckSelectPlotPen(2, 0);
  dc._ckSelectDrawPen(5, 0, 0);
  EXPECT_EQ(dc.ckGetCurrentPenColor(), CKUi::sm_rgbs[5]);
  out.printing = true;
  CKUi::sm_bFixPenColor = 1;
  EXPECT_EQ(dc.ckGetCurrentPenColor(), CKUi::sm_rgbsFix[2]);
  CKUi::sm_iBlackWhite = 1;
  EXPECT_EQ(dc.ckGetCurrentPenColor(), 0u);
  CKUi::sm_bFixPenColor = 0;
  EXPECT_EQ(dc.ckGetCurrentPenColor(), 0u);
  dc.ckSetTextColor();
  EXPECT_EQ(out.TextColor(), 0u);
}

TEST_F(DrawPass, OffScreenBitmapKeptWhileItsSizeStays) {
  dc.m_requestRect = {0, 0, 40, 30};
  CKBitmap* bm = dc.ckCreateBitmapOffDevice();
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm->Width(), 40);
  EXPECT_EQ(bm->Height(), 30);
  // An equal size returns the same bitmap. Size alone counts and not position: the next rectangle
  // is 60 - 10 = 50 wide.
  EXPECT_EQ(dc.ckCreateBitmapOffDevice(), bm);
  dc.m_requestRect = {10, 10, 60, 20};
  bm = dc.ckCreateBitmapOffDevice();
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm->Width(), 50);
  dc.m_requestRect = {0, 0, 0, 10};
  // An empty rectangle gives no bitmap, yet m_bitmapRect still follows the request.
  EXPECT_EQ(dc.ckCreateBitmapOffDevice(), nullptr);
  EXPECT_EQ(dc.m_bitmapRect, dc.m_requestRect);
  CKDC copy(dc);  // a copy never shares the bitmap
  EXPECT_EQ(copy.m_pBitmap, nullptr);
}

TEST_F(DrawPass, BoxBackgroundsFillsAndDiscsOnTheRaster) {
  constexpr COLORREF kGrey = RGB(9, 9, 9);
  CKBitmap bm(100, 100, kGrey);
  CKRasterDC raster(&bm);
  dc.m_pDC = &raster;
  dc.m_clipRect = {0, 0, 50, 50};
  const tagDVT2D box[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  dc._ckDrawBoxBkg(box);
  EXPECT_EQ(bm.At(20, 20), CKUi::sm_rgbBkg);
  EXPECT_EQ(bm.At(70, 70), kGrey);  // outside the device clip
  EXPECT_EQ(bm.At(20, 70), kGrey);

  // A square with a square hole: the hole stays.
  dc._ckSelectDrawPen(1, 0, 0);
  // In pixels the outer ring runs from 10 to 90 and the hole from 30 to 70. The point (15, 85)
  // lies between them, and (50, 50) in the hole keeps the box background drawn before.
  const tagDVT2D rings[] = {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {3, 3}, {7, 3}, {7, 7}, {3, 7}};
  const int counts[] = {4, 4};
  dc._ckDrawPolyPolygon(rings, counts, 8, 2, 1);
  EXPECT_EQ(bm.At(15, 85), CKUi::sm_rgbs[1]);
  EXPECT_EQ(bm.At(50, 50), CKUi::sm_rgbBkg);

  dc._ckSelectDrawPen(2, 0, 0);
  dc._ckDrawFillCircle({5, 5}, 1);  // 10 units
  EXPECT_EQ(bm.At(50, 50), CKUi::sm_rgbs[2]);
  // Pixel (57, 43) is 7 off the centre both ways, a distance of 9.9, and (58, 42) is 8 off, 11.3,
  // so the edge at radius 10 runs between them. The disc also passes x = 50, so m_clipRect does
  // not limit it.
  EXPECT_EQ(bm.At(57, 43), CKUi::sm_rgbs[2]);
  EXPECT_EQ(bm.At(58, 42), kGrey);  // beyond the radius, in the hole

  out.printing = true;  // printed boxes are white and not clipped
  dc.m_pDC = &out;
  dc._ckDrawBoxBkg(box);
  ASSERT_EQ(out.brushes.size(), 1u);
  EXPECT_EQ(out.brushes[0].color, RGB(255, 255, 255));
  EXPECT_EQ(out.polygons[0].size(), 4u);
}

TEST_F(DrawPass, Marks) {
  _kDrawMarkX(&out, {10, 10});
  _kDrawPointRect(&out, {10, 10});
  // The arms reach 6 pixels to each side, 4 to 16. The end is given one pixel further, 17 or 3,
  // because a GDI line leaves out its last point.
  const std::vector<std::vector<CPoint>> expected = {
      {{4, 4}, {17, 17}}, {{4, 16}, {17, 3}}, {{9, 9}, {11, 9}, {11, 11}, {9, 11}, {9, 9}}};
  EXPECT_EQ(out.polylines, expected);
  out.polylines.clear();
  const CPen pen{PS_SOLID, 0, RGB(0, 0, 255)};
  const tagDVT2D at{1, 9};
  dc.kDrawOpMarkX(&at, R2_NOTXORPEN, &pen);
  ASSERT_EQ(out.polylines.size(), 2u);
  EXPECT_EQ(out.polylines[0][0], (CPoint{4, 4}));
  EXPECT_EQ(out.strokes.back().rop, R2_NOTXORPEN);
  // The raster operation is put back after the mark, so later strokes are drawn normally.
  EXPECT_EQ(out.Rop(), R2_COPYPEN);
}

TEST_F(DrawPass, ClipBoxOfAText) {
  CKDC device;
  device.kInit(0, 0, 2, -2);
  device.m_pDC = &out;
  device.m_pBase = &db;
  const tagDVT2D text[4] = {{0, 0}, {10, 0}, {10, 2}, {0, 2}};  // 2 mm high: 4 units, a small text
  tagDVT2D box[4];
  // The box equals the text at first, since the shortening depends on the text mode set below.
  device._ckGetClipBox(text, box, {1, 0}, 2);
  for (int i = 0; i < 4; ++i) EXPECT_PT_NEAR(box[i], text[i].x, text[i].y, 0);
  db.m_env.kSetEnvTextMode(1);
  device._ckGetClipBox(text, box, {1, 0}, 2);
  EXPECT_PT_NEAR(box[0], 1, 0, 1e-12);  // 2 units = 1 mm off each end; the height (not above 2 mm) stays
  EXPECT_PT_NEAR(box[2], 9, 2, 1e-12);

  // A text turned upright shrinks along its own direction.
  const tagDVT2D upright[4] = {{0, 0}, {0, 10}, {-4, 10}, {-4, 0}};
  device._ckGetClipBox(upright, box, {0, 1}, 4);
  // At 4 mm this text is above the limit, so its height shrinks by 1 mm on each side as well as
  // its length: x runs from -1 to -3 and y from 1 to 9.
  EXPECT_PT_NEAR(box[0], -1, 1, 1e-12);
  EXPECT_PT_NEAR(box[2], -3, 9, 1e-12);
  db.m_env.kSetEnvTextMode(2);
  device._ckGetClipBox(upright, box, {0, 1}, 4);
  EXPECT_PT_NEAR(box[2], -4, 10, 0);
}

}  // namespace
}  // namespace ombrel
