// The drawing device: its millimetre mapping, modes and text measuring, the drawing
// functions on a recording surface, the raster surface, display settings and line types.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/geometry.h"
#include "ombrel/rasterdc.h"
#include "recording_dc.h"
#include "testutil.h"

namespace ombrel {
namespace {

using testing::RecordingDC;

// Follows drawing from millimetres to pixels: first the mapping and its rounding, then the calls
// that reach a surface, then the raster surface that sets pixels. A recording surface stands in
// where strokes, pens and restored state matter, and a bitmap where the pixels themselves do.
// Colours, pens, line types, the cursor hook and the sine table are static, so tests that change
// them put them back. The raster surface may hold lines back and draw them later, which the scene
// test compares with drawing at once.
TEST(DeviceMapping, MillimetresToDeviceAndBack) {
  CKDC dc;
  EXPECT_EQ(dc.kIsInitialized(), 0);
  // Device origin (100, 500) and 4 units per millimetre; the negative y scale makes y grow upwards
  // in the drawing and downwards on the device.
  dc.kInit(100, 500, 4, -4);
  EXPECT_EQ(dc.kIsInitialized(), 1);
  struct Case {
    // Rounding comes after the origin is added: x = -0.125 gives 99.5 and so 100, x = 0.125 gives
    // 100.5 and so 101. A NaN coordinate becomes device 0 and leaves the other coordinate as it
    // is.
    tagDVT2D mm;
    CPoint device;
  } cases[] = {
      {{10, 20}, {140, 420}},
      {{-0.125, 0}, {100, 500}},
      {{-0.2, 0}, {99, 500}},  // -0.5 goes away from zero
      {{0.125, 0}, {101, 500}},
      {{0, 0.125}, {100, 500}},
      {{0, 0.2}, {100, 499}},
      {{-30, -1}, {-20, 504}},
      {{1e300, -1e300}, {INT32_MAX, INT32_MAX}},  // pinned to the device range
      {{std::nan(""), 0}, {0, 500}},
  };
  for (const Case& c : cases) {
    CPoint p;
    dc.kMMtoIDC(c.mm, &p);
    EXPECT_EQ(p, c.device) << c.mm;
  }
  tagDVT2D d;
  // The floating point variant maps without rounding.
  dc.kMMtoDC(tagDVT2D{10, 20}, &d);
  EXPECT_PT_NEAR(d, 140, 420, 0);
  for (double x : {-7.3, 0.0, 12.61}) {
    CPoint p;
    dc.kMMtoIDC({x, x / 2}, &p);
    dc.kDCtoMM(p, &d);
    // Rounding loses at most half a device unit, which is an eighth of a millimetre: 12.61 maps to
    // 150.44, is stored as 150 and comes back as 12.5.
    EXPECT_NEAR(d.x, x, 0.5 / 4);
    EXPECT_NEAR(d.y, x / 2, 0.5 / 4);
  }
  CRect r;
  const CKDReg2D region(0, 0, 10, 5);
  dc.kMMtoIDC(&region, &r);
  // The y axis is flipped, so the upper edge, 5 mm, becomes the top at 480; the rectangle comes
  // out with top below bottom in value.
  EXPECT_EQ(r, (CRect{100, 480, 140, 500}));
  CKDReg2D back;
  dc.kDCtoMM(&r, &back);
  EXPECT_PT_NEAR(back.kGetVtMax(), 10, 5, 0);
  // Lengths are only scaled; the origin plays no part.
  EXPECT_DOUBLE_EQ(dc.kMMtoDC(2.5), 10);
  EXPECT_DOUBLE_EQ(dc.kDCtoMM(10), 2.5);
  // 1.4 mm is 5.6 device units and counts as small, 1.5 mm is exactly 6 and does not.
  EXPECT_EQ(dc.kIsSmallText(1.4), 1);
  EXPECT_EQ(dc.kIsSmallText(1.5), 0);
}

TEST(DeviceMapping, ModesAndCopies) {
  CKDC dc;
  // Two mode bits are set, 2 and 4. Switching one off must leave the other and return the old
  // state of the switch, so that callers can restore it.
  dc.m_mode = 6;
  EXPECT_EQ(dc.ckSetDrawAsOpTx(0), 1);
  EXPECT_EQ(dc.m_mode, 2);
  EXPECT_EQ(dc.ckIsDrawAsNavi(), 1);
  EXPECT_EQ(dc.ckSetTextClip(1), 0);
  EXPECT_EQ(dc.ckSetTextClip(0), 1);
  EXPECT_EQ(dc.kSetDrawClipText(1), 3);
  EXPECT_EQ(dc.ckSetDrawAsOpOld(1), 0);

  // A copied device owns a copy of the auxiliary object: both delete only their own.
  struct Aux : CKDCAux {
    // The device knows its auxiliary object only by the base type, so copying goes through this
    // virtual call to get the right class.
    std::unique_ptr<CKDCAux> Clone() const override { return std::make_unique<Aux>(); }
  };
  dc.m_aux = std::make_unique<Aux>();
  CKDC copy;
  copy = dc;
  EXPECT_NE(copy.m_aux.get(), dc.m_aux.get());
  // Copy construction and assignment are separate paths; both must clone.
  CKDC second(copy);
  EXPECT_NE(second.m_aux.get(), copy.m_aux.get());
  EXPECT_EQ(second.m_mode, 2);
}

TEST(DeviceText, ExtentNeedsAFontAndWidensItalicAndBold) {
  RecordingDC out;
  CKDC dc;
  dc.kInit(0, 0, 2, -2);
  dc.m_pDC = &out;
  // The marker -1 shows whether a refused call wrote to its output.
  CSize size{-1, -1};
  EXPECT_EQ(dc.kGetTextExtentLP("AB", 2, &size), 0);  // no font yet
  LOGFONT font;
  font.lfHeight = -30;
  _kSetLogFont(&out, font);
  EXPECT_EQ(dc.kGetTextExtentLP("AB", 0, &size), 0);
  EXPECT_EQ(size.cx, -1);  // nothing written
  ASSERT_EQ(dc.kGetTextExtentLP("AB", 2, &size), 1);
  EXPECT_EQ(size.cx, 20);
  font.lfItalic = 1, font.lfWeight = 700;
  _kSetLogFont(&out, font);
  ASSERT_EQ(dc.kGetTextExtentLP("AB", 2, &size), 1);
  // With this font, italic and bold together add 11 units to the 20 the surface reports.
  EXPECT_EQ(size.cx, 20 + 10 + 1);
  tagDVT2D mm;
  ASSERT_EQ(dc.kGetTextExtentMM("AB", 2, &mm), 1);
  // The widened 31 units at 2 units per millimetre give 15.5 mm.
  EXPECT_PT_NEAR(mm, 15.5, 10, 0);
  out.textWidth = 0;
  // A surface that reports no width counts as a failure here, but the character count below takes
  // it as everything fits.
  EXPECT_EQ(dc.kGetTextExtentLP("AB", 2, &size), 0);

  EXPECT_EQ(_kGetCharMaxCn(&out, 100, "ABCD", 4), 4);  // a text of no width: all of it
  out.textWidth = 40;
  // Forty units for four characters is ten each, so 25 units hold two.
  EXPECT_EQ(_kGetCharMaxCn(&out, 25, "ABCD", 4), 2);
  // At least one character is returned even when none fits, so a caller that breaks text in a loop
  // keeps moving forward.
  EXPECT_EQ(_kGetCharMaxCn(&out, 1, "ABCD", 4), 1);
}

TEST(DrawingFunctions, RestoreThePenAndTheRasterOperation) {
  RecordingDC out;
  const CPen red{PS_SOLID, 0, RGB(255, 0, 0)};
  _kDrawLine(&out, {1, 2}, {3, 4}, R2_XORPEN, &red);
  ASSERT_EQ(out.strokes.size(), 1u);
  EXPECT_EQ(out.strokes[0].rop, R2_XORPEN);
  EXPECT_EQ(out.strokes[0].pen, red);
  // The surface is shared by its callers, so the pen and raster operation in force before the call
  // must be back after it.
  EXPECT_EQ(out.Rop(), R2_COPYPEN);
  EXPECT_EQ(out.Pen(), CPen{});

  out.strokes.clear();
  _kDrawRect(&out, {0, 0}, {10, 5}, R2_NOTXORPEN, &red);
  // A rectangle is four separate strokes, the last one closing it at the first corner.
  ASSERT_EQ(out.strokes.size(), 4u);
  EXPECT_EQ(out.strokes[1].from, (CPoint{10, 0}));
  EXPECT_EQ(out.strokes[2].to, (CPoint{0, 5}));
  EXPECT_EQ(out.strokes[3].to, (CPoint{0, 0}));

  const CPoint tri[] = {{0, 0}, {9, 0}, {0, 9}};
  const CBrush blue{false, RGB(0, 0, 255)};
  // A raster operation other than the default is set first; otherwise a function that resets to
  // the default would pass as well.
  out.SetROP2(R2_XORPEN);
  _kDrawPolygon(&out, 3, tri, &red, &blue);
  EXPECT_EQ(out.brushes.back(), blue);
  EXPECT_EQ(out.Rop(), R2_XORPEN);

  const CPoint at{5, 6};
  _kDrawText(&out, &at, "", 0, 1, 2);  // nothing for an empty text
  EXPECT_TRUE(out.texts.empty());
  out.SetTextColor(RGB(1, 2, 3));
  _kDrawText(&out, &at, "XY", 2, RGB(9, 9, 9), RGB(0, 0, 0));
  ASSERT_EQ(out.texts.size(), 1u);
  // The text is drawn with bottom alignment, and alignment, colour and background mode are all put
  // back afterwards.
  EXPECT_EQ(out.texts[0].align, TA_BOTTOM);
  EXPECT_EQ(out.texts[0].color, RGB(9, 9, 9));
  EXPECT_EQ(out.TextColor(), RGB(1, 2, 3));
  EXPECT_EQ(out.Align(), TA_TOP);
  EXPECT_EQ(out.BkMode(), OPAQUE);

  // The tolerance applies to each edge on its own: here all four are off by exactly 1.
  EXPECT_EQ(_kIsEqualRect({0, 0, 10, 10}, {1, -1, 11, 9}, 1), 1);
  EXPECT_EQ(_kIsEqualRect({0, 0, 10, 10}, {1, -1, 11, 9}, 0), 0);
}

TEST(DrawingFunctions, DeviceOpRectAndPolylineAreInWholeUnits) {
  RecordingDC out;
  CKDC dc;
  dc.kInit(100, 500, 4, -4);
  dc.m_pDC = &out;
  dc.kDrawOpRect({0, 0}, {10, 20}, R2_XORPEN, nullptr);
  ASSERT_EQ(out.strokes.size(), 4u);
  EXPECT_EQ(out.strokes[0].from, (CPoint{100, 500}));
  EXPECT_EQ(out.strokes[1].to, (CPoint{140, 420}));
  EXPECT_EQ(out.strokes[0].rop, R2_XORPEN);
  out.strokes.clear();
  const tagDVT2D pts[] = {{0, 0}, {1, 1}, {2, 0}};
  dc.kDrawOpPolyLine(3, pts, R2_NOTXORPEN, nullptr);
  // Three points give two strokes: the polyline is not closed.
  ASSERT_EQ(out.strokes.size(), 2u);
  EXPECT_EQ(out.strokes[1].to, (CPoint{108, 500}));
}

TEST(DrawingFunctions, CursorMovesOnlyThroughTheWindowsHook) {
  CPoint screen{-1, -1};
  _kCursorPos_Set(nullptr, {3, 4}, &screen);
  EXPECT_EQ(screen, (CPoint{-1, -1}));  // no window hook: nothing moves
  // The lambda captures nothing, so it can be passed where a plain function is expected. It adds a
  // fixed offset to stand for the window's place on the screen.
  kSetCursorPosHook([](void*, CPoint client, CPoint* out) {
    *out = {client.x + 100, client.y + 200};
    return true;
  });
  _kCursorPos_Set(nullptr, {3, 4}, &screen);
  EXPECT_EQ(screen, (CPoint{103, 204}));
  // The hook is kept outside any device; left in, it would serve later tests too.
  kSetCursorPosHook(nullptr);
}

TEST(RasterSurface, WhatIsDrawnWhere) {
  struct Case {
    const char* name;
    CPoint a, b;
    int width;
    // For the wide line, steps at x = 2 to 7 each stamp one pixel to either side, covering x = 1
    // to 8 on three rows: 24 pixels.
    int pixels;
    CPoint first, last;  // first and last pixel set along the line
  } cases[] = {
      {"horizontal", {2, 3}, {10, 3}, 0, 8, {2, 3}, {9, 3}},  // the end pixel is not drawn
      {"vertical", {5, 9}, {5, 1}, 0, 8, {5, 9}, {5, 2}},    {"diagonal", {0, 0}, {6, 6}, 0, 6, {0, 0}, {5, 5}},
      {"wide", {2, 5}, {8, 5}, 3, 24, {1, 4}, {8, 6}},  // a 3 x 3 stamp per step
      {"point", {4, 4}, {4, 4}, 0, 0, {0, 0}, {0, 0}},
  };
  // The large bitmap lives in the large-page storage: the same pixels land in it.
  for (int side : {16, 1100})
    for (const Case& c : cases) {
      CKBitmap bmp(side, side);
      CKRasterDC dc(&bmp);
      dc.SelectPen({PS_SOLID, c.width, RGB(0, 0, 0)});
      dc.MoveTo(c.a.x, c.a.y);
      dc.LineTo(c.b.x, c.b.y);
      EXPECT_EQ(bmp.CountNot(0xFFFFFF), c.pixels) << c.name;
      // The single point sets nothing, because its only pixel is also the end pixel, so there is
      // no first or last pixel to look at.
      if (c.pixels) {
        EXPECT_EQ(bmp.At(c.first.x, c.first.y), 0u) << c.name;
        EXPECT_EQ(bmp.At(c.last.x, c.last.y), 0u) << c.name;
      }
    }
}

TEST(RasterSurface, NothingOutsideTheClipAndHugeLinesAreCut) {
  CKBitmap bmp(40, 30);
  CKRasterDC dc(&bmp);
  dc.SetClipRect({10, 5, 20, 15});
  dc.SelectPen({PS_SOLID, 2, RGB(0, 0, 0)});
  dc.MoveTo(-1000000000, 10);
  dc.LineTo(1000000000, 10);  // cut to the clip first: a few steps, not two billion
  const CPoint poly[] = {{0, 0}, {39, 29}, {0, 29}};
  dc.SelectBrush({false, RGB(0, 0, 255)});
  dc.Polygon(poly, 3);
  int inside = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // The clip rectangle leaves out its right and bottom edges: x runs from 10 to 19 and y from
      // 5 to 14.
      const bool in = x >= 10 && x < 20 && y >= 5 && y < 15;
      if (!in) {
        ASSERT_EQ(bmp.At(x, y), 0xFFFFFFu) << x << "," << y;
      }
      inside += in && bmp.At(x, y) != 0xFFFFFFu;
    }
  EXPECT_GT(inside, 20);
  // On the long line but outside the blue fill, whose edge lies at about y = 11.2 for x = 15.
  EXPECT_EQ(bmp.At(15, 10), 0u);
}

TEST(RasterSurface, RubberBandsEraseThemselves) {
  for (int rop : {R2_XORPEN, R2_NOTXORPEN, R2_NOT}) {
    CKBitmap bmp(50, 50);
    CKRasterDC dc(&bmp);
    dc.MoveTo(0, 0);
    dc.LineTo(49, 20);  // something under the band
    // Taken after the line is drawn, so that it is the picture the second band has to bring back.
    const CKBitmap before = bmp;
    CKDC device;
    device.kInit(0, 50, 1, -1);
    device.m_pDC = &dc;
    const CPen pen{PS_SOLID, 0, RGB(255, 0, 0)};
    device.kDrawOpRect({5, 5}, {40, 30}, rop, &pen);
    // Makes sure the first band shows at all; without it, a band that draws nothing would pass the
    // comparison below.
    EXPECT_GT(bmp.CountNot(0xFFFFFF), before.CountNot(0xFFFFFF)) << rop;
    device.kDrawOpRect({5, 5}, {40, 30}, rop, &pen);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 50; ++x) ASSERT_EQ(bmp.At(x, y), before.At(x, y)) << rop << " " << x << "," << y;
  }
}

// A varied scene: thin lines every way and across many rows (most of one colour, then
// others), dashed lines, wide pens, XOR lines, filled polygons, clip changes, reads in
// the middle and a second surface on the same bitmap.
void DrawScene(CKBitmap& bm, CKRasterDC& dc) {
  // The seed is fixed, so each call draws the same scene and the bitmaps can be compared pixel by
  // pixel. Adding or moving a random draw changes the scene for all of them alike.
  std::mt19937 rng(11);
  // Coordinates reach 30 pixels past each side, so many lines have to be cut.
  std::uniform_int_distribution<int> x(-30, bm.Width() + 30), y(-30, bm.Height() + 30), kind(0, 11);
  const COLORREF colours[] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)};
  CKDC device;
  device.kInit(0, bm.Height(), 1, -1);
  device.m_pDC = &dc;
  unsigned seen = 0;
  for (int i = 0; i < 900; ++i) {
    // Every 97 steps the clip changes, to the whole bitmap for odd i and to a random rectangle for
    // even i, whose corners may come in either order.
    if (i % 97 == 0) dc.SetClipRect(i % 2 ? CRect{0, 0, bm.Width(), bm.Height()} : CRect{x(rng), y(rng), x(rng), y(rng)});
    // Reading a pixel has to bring held lines into the bitmap first, so this forces a draw in the
    // middle of a batch.
    if (i % 131 == 0) seen += bm.At(i % bm.Width(), i % bm.Height());
    // The colour stays for 120 steps, which lets long runs of one colour build up before it
    // changes.
    dc.SelectPen({PS_SOLID, 0, colours[i / 120 % 3]});
    const CPoint a{x(rng), y(rng)}, b{x(rng), y(rng)};
    switch (kind(rng)) {
      case 0: case 1: case 2: case 3:
        dc.MoveTo(a.x, a.y);
        dc.LineTo(b.x, b.y);
        break;
      case 4:
        dc.MoveTo(a.x, a.y);
        dc.LineTo(a.x + b.x % 5, b.y);  // steep
        break;
      case 5: {
        const CPoint poly[] = {a, b, {b.x, a.y}, {a.x + 3, a.y + 90}, {a.x - 7, a.y + 2}};
        dc.Polyline(poly, 5);
        break;
      }
      case 6: {
        // The last argument runs through 2 to 5, so several line types occur.
        device._ckSelectDrawPen(1, 0, 2 + i % 4);
        const tagDVT2D from{double(a.x), double(a.y)}, to{double(b.x), double(b.y)};
        device.ckDrawLine(&from, &to, 0);
        break;
      }
      case 7:
        dc.SelectPen({PS_SOLID, 1 + i % 4, colours[i % 3]});
        dc.MoveTo(a.x, a.y);
        dc.LineTo(b.x, b.y);
        break;
      case 8: {
        // These operations depend on what is already in the bitmap, so any line held from before
        // must be drawn first.
        const int rop = dc.SetROP2(i % 2 ? R2_XORPEN : R2_NOT);
        dc.MoveTo(a.x, a.y);
        dc.LineTo(b.x, b.y);
        dc.SetROP2(rop);
        break;
      }
      case 9: {
        const CPoint ring[] = {a, b, {a.x, b.y}};
        dc.SelectBrush({false, colours[(i + 1) % 3]});
        dc.Polygon(ring, 3);
        // The brush is put back so that the fill colour does not carry over to later shapes.
        dc.SelectBrush({true, 0});
        break;
      }
      case 10: {
        // A second surface on the same bitmap: its lines must land above those the first one still
        // holds. It goes at the end of the block, which must bring its own line into the bitmap.
        CKRasterDC other(&bm);
        other.SelectPen({PS_SOLID, 0, RGB(0, 255, 0)});
        other.MoveTo(a.x, a.y);
        other.LineTo(b.x, b.y);
        break;
      }
      default: {
        const int rop = dc.SetROP2(i % 2 ? R2_BLACK : R2_WHITE);
        dc.MoveTo(a.x, a.y);
        dc.LineTo(b.x, a.y);  // flat
        dc.SetROP2(rop);
      }
    }
  }
  (void)seen;
}

TEST(RasterSurface, HeldLinesGiveTheSamePixelsAsLinesDrawnAtOnce) {
  CKBitmap reference(230, 170);
  {
    CKRasterDC dc(&reference);
    // With nothing held, each line is drawn at once, which gives the picture the others are
    // measured by.
    dc.SetHeldSegments(0);
    DrawScene(reference, dc);
  }
  // Guards against a scene so empty that any two bitmaps would agree.
  ASSERT_GT(reference.CountNot(0xFFFFFF), 5000);
  // Held until a read or a different drawing, with batches cut every few segments, and
  // until the surface goes.
  for (std::size_t held : {std::size_t(1) << 16, std::size_t(3)}) {
    CKBitmap bm(230, 170);
    CKRasterDC dc(&bm);
    dc.SetHeldSegments(held);
    DrawScene(bm, dc);
    for (int y = 0; y < bm.Height(); ++y)
      for (int x = 0; x < bm.Width(); ++x)
        ASSERT_EQ(bm.At(x, y), reference.At(x, y)) << held << ": " << x << "," << y;
  }
  // The surface keeps its default hold here and is gone before the first read, so its destructor
  // has to draw what is left.
  CKBitmap last(230, 170);
  {
    CKRasterDC dc(&last);
    DrawScene(last, dc);
  }
  for (int y = 0; y < last.Height(); ++y)
    for (int x = 0; x < last.Width(); ++x) ASSERT_EQ(last.At(x, y), reference.At(x, y)) << x << "," << y;
  // A copy taken while lines are held has them; a fill drops them.
  CKBitmap bm(230, 170);
  CKRasterDC dc(&bm);
  dc.MoveTo(3, 160);
  dc.LineTo(200, 2);
  const CKBitmap copy = bm;
  EXPECT_EQ(copy.At(3, 160), 0u);
  dc.MoveTo(3, 2);
  dc.LineTo(200, 160);
  // Filling replaces the whole picture, so lines drawn before it must not appear afterwards, even
  // when asked for explicitly.
  bm.Fill(0xFFFFFF);
  dc.DrawHeldLines();
  EXPECT_EQ(bm.CountNot(0xFFFFFF), 0);
}

TEST(DisplaySettings, StartColoursAndPens) {
  ASSERT_EQ(kMixLoadEnv(nullptr, 1), 1);
  EXPECT_EQ(CKUi::sm_rgbBkg, RGB(0, 0, 0));
  EXPECT_EQ(CKUi::sm_rgbs[0], RGB(255, 255, 255));
  // The table is indexed in half degrees: entry 180 is 90 degrees and entry 60 is 30 degrees.
  EXPECT_EQ(_CKMVar::sm_sinT[180], 1.0);
  EXPECT_NEAR(_CKMVar::sm_sinT[60], 0.5, 1e-15);
  EXPECT_NEAR(_CKMVar::sm_sin45, std::sqrt(0.5), 1e-15);
  EXPECT_EQ(CKDC::sm_ckUI.m_penSel.color, CKUi::sm_rgbSel);
  EXPECT_EQ(CKUi::sm_rgbXor, CKUi::sm_rgbSel);
  EXPECT_EQ(CKDC::sm_ckUI.kGetDotPen(27, 8).color, RGB(0, 0, 0));
  // Out of range indices from entities and files fall back to colour 0 and width 0.
  EXPECT_EQ(CKDC::sm_ckUI.kGetDotPen(99, 3), CKDC::sm_ckUI.kGetDotPen(0, 3));
  // Each index falls back on its own: 99 with width 3 keeps the width, while here both are out of
  // range.
  EXPECT_EQ(CKDC::sm_ckUI.kGetDotPen(-1, 42), CKDC::sm_ckUI.kGetDotPen(0, 0));

  // A selection colour equal to the background becomes the foreground.
  CKUi::sm_rgbSel = RGB(255, 255, 255);
  CKUi ui;
  ui.kInit(0);
  EXPECT_EQ(CKUi::sm_rgbSel, RGB(0, 0, 0));
  CKUi copy = ui;  // pens are values: the copy owns its own
  EXPECT_EQ(copy.m_penSel, ui.m_penSel);
  // The selection colour and the settings are static, so both are set again before other tests use
  // them.
  CKUi::sm_rgbSel = RGB(255, 0, 0);
  kMixLoadEnv(nullptr, 0);

  // The library's own folder, with its separator.
  const std::string folder = kMixGetModulPath();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_NE(std::string(kMixGetStylePath()), "");
  // Without a separator the name comes back unchanged; otherwise everything up to and including
  // the last one is kept.
  EXPECT_EQ(detail::FolderOf("libombrel.so"), "libombrel.so");
  EXPECT_EQ(detail::FolderOf("/usr/lib/libombrel.so"), "/usr/lib/");
}

TEST(DisplaySettings, LineTypesScaleToTheDevice) {
  kMixLoadEnv(nullptr, 0);
  CKDC::sm_ckLType.kSetDCLType(4.0);
  double length;
  const double* el;
  ASSERT_EQ(CKDC::sm_ckLType.kGetDCLType(3, &length, &el), 5);
  // The pattern is 9 mm long, which is 36 device units at a scale of 4.
  EXPECT_DOUBLE_EQ(length, 36);
  // Elements are fractions of the pattern, positive for dashes and negative for gaps. The sizes 3,
  // 1, 1, 1 and 3 add up to 9, so they do not change with the scale.
  const double expected[] = {3.0 / 9, -1.0 / 9, 1.0 / 9, -1.0 / 9, 3.0 / 9};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(el[i], expected[i]);
  EXPECT_EQ(CKDC::sm_ckLType.kGetDCLType(16, &length, &el), 3);  // as type 1
  EXPECT_EQ(CKDC::sm_ckLType.kGetDCLType(17, &length, &el), 1);  // out of range: solid
  EXPECT_EQ(CKDC::sm_ckLType.kGetDCLType(-3, &length, &el), 1);
  // The table is shared by all devices; the scale goes back to 1 for later tests.
  CKDC::sm_ckLType.kSetDCLType(1.0);
}

TEST(DisplaySettings, DialogValuesCompareAtThreeDecimals) {
  double stored = 1.2344;
  // Both values round to 1.234, so the stored one stays untouched and the result says nothing
  // changed.
  EXPECT_EQ(_kInvDlgDouble(1.2341, stored), 0);
  EXPECT_EQ(stored, 1.2344);
  EXPECT_EQ(_kInvDlgDouble(1.2356, stored), 1);
  // The new value is stored in full, not rounded to the three decimals used for comparing.
  EXPECT_EQ(stored, 1.2356);
}

}  // namespace
}  // namespace ombrel
