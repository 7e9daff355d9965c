/*
 * Draws through a CDC into small in-memory images and judges the result pixel by pixel: against an
 * untouched copy, a reference computed here, a second drawing made another way, or fixed values. A
 * test usually makes an image, puts a CDC on it, selects pen, brush, font or mode, draws, and
 * reads the image directly while the CDC is still alive. Tests that work with fonts create the
 * toolkit application first. Keeping text pixels is a static switch of CDC, so the test that turns
 * it off must turn it on again for those after it.
 */
#include "qui/dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "qui/test_app.h"

namespace qui {
namespace {

// No two pixels share a colour, so a pixel written to the wrong place shows up. At 64 wide the red
// value 4x is unique per column; at 120 wide it repeats after 64 columns, but then the blue x ^ y
// differs. Only (0, 0) is black.
QImage Canvas(int width = 64, int height = 48) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, (x ^ y) & 0xFF));
  return image;
}

TEST(DeviceContextTest, ExclusiveOrFiguresDrawnTwiceRestoreEveryPixel) {
  qui::testing::TestApplication();
  QImage image = Canvas();
  // A QImage copy shares its pixels until one side is written. The comparison therefore also
  // relies on the first draw detaching image and leaving before as it was.
  const QImage before = image;
  CDC dc(&image);
  dc.SetROP2(R2_XORPEN);
  dc.SelectPen({PS_SOLID, 1, RGB(255, 255, 255)});
  dc.SelectBrush(CBrush{true, 0, {}});
  // The figures overlap, which does no harm: exclusive or does not depend on order, so a pixel hit
  // by several figures in the first pass is hit as often in the second and ends at its old value.
  for (int pass = 0; pass < 2; ++pass) {
    dc.MoveTo(2, 3);
    dc.LineTo(60, 40);
    dc.Rectangle(5, 5, 30, 20);
    dc.Ellipse(10, 10, 50, 45);
  }
  EXPECT_EQ(image, before);
  // Drawing nothing at all would pass the comparison above, so a single line must leave a mark. A
  // white pen inverts: pixel (10, 3) starts as 0x280F09 and must become 0xD7F0F6.
  dc.MoveTo(2, 3);
  dc.LineTo(60, 3);
  EXPECT_EQ(image.pixel(10, 3) & 0xFFFFFF, ~before.pixel(10, 3) & 0xFFFFFF);
}

// The ideal line rounded half up, written out per pixel: the rule the rasteriser keeps.
std::set<std::pair<int, int>> ReferenceLine(int x0, int y0, int x1, int y1, const QRect& area) {
  std::set<std::pair<int, int>> pixels;
  const int dx = x1 - x0, dy = y1 - y0;
  // An exact diagonal counts as x-major; both formulas give the same pixels there, since the minor
  // coordinate moves one whole pixel per step.
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const int major = xMajor ? std::abs(dx) : std::abs(dy);
  // The end pixel is left out, as LineTo leaves it out, and a line without length gives an empty
  // set. This also keeps major from being zero in the divisions below.
  for (int i = 0; i < major; ++i) {
    // Adding 0.5 and taking the floor sends ties to the larger coordinate whatever the direction.
    // From (8, 6) by (2, 1) the middle pixel has y = floor(7.0) = 7; by (2, -1) it has y =
    // floor(6.0) = 6. A cast alone would round negative coordinates the other way.
    int x = xMajor ? x0 + (dx > 0 ? i : -i) : static_cast<int>(std::floor(x0 + double(i * dx) / major + 0.5));
    int y = xMajor ? static_cast<int>(std::floor(y0 + double(i * dy) / major + 0.5)) : y0 + (dy > 0 ? i : -i);
    // Clipping only drops pixels and does not restart the line at the edge, so a clipped line must
    // show exactly the pixels the full line has inside the area.
    if (area.contains(x, y)) pixels.insert({x, y});
  }
  return pixels;
}

// Counts exact black only, with the unused top byte masked off; the result compares directly with
// the set from ReferenceLine.
std::set<std::pair<int, int>> InkPixels(const QImage& image) {
  std::set<std::pair<int, int>> pixels;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == 0) pixels.insert({x, y});
  return pixels;
}

TEST(DeviceContextTest, CosmeticLinesFollowTheBresenhamRuleInEveryOctantAndAtClipEdges) {
  const QRect clip(3, 2, 10, 9);  // pixels 3..12 x 2..10
  std::vector<std::pair<int, int>> ends;
  // All 49 short steps from -3 to 3 cover the axes, the diagonals and each octant. The step (0, 0)
  // is among them and must leave the image blank.
  for (int dx = -3; dx <= 3; ++dx)
    for (int dy = -3; dy <= 3; ++dy) ends.push_back({dx, dy});
  // Longer steps that can leave the 16 x 13 image, such as (30, -3), so that cutting at the
  // image's edge is tested with slopes that do not divide evenly.
  for (auto d : std::vector<std::pair<int, int>>{{11, 4}, {-11, 4}, {4, 11}, {4, -11}, {-7, -5}, {30, -3}, {-2, 25}})
    ends.push_back(d);
  for (bool clipped : {false, true}) {
    for (auto [dx, dy] : ends) {
      // The first start lies inside the clip, the other two inside the image but outside the clip,
      // so lines also enter the clip from without.
      for (auto [x0, y0] : std::vector<std::pair<int, int>>{{8, 6}, {1, 1}, {14, 11}}) {
        QImage image(16, 13, QImage::Format_RGB32);
        image.fill(Qt::white);
        CDC dc(&image);
        // CRect takes right and bottom edges that lie outside, QRect takes width and height: 3 +
        // 10 = 13 and 2 + 9 = 11 make this the same area as clip.
        if (clipped) dc.IntersectClipRect(CRect(3, 2, 13, 11));
        dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 0)});
        dc.MoveTo(x0, y0);
        dc.LineTo(x0 + dx, y0 + dy);
        EXPECT_EQ(InkPixels(image), ReferenceLine(x0, y0, x0 + dx, y0 + dy, clipped ? clip : image.rect()))
            << "from " << x0 << "," << y0 << " by " << dx << "," << dy << (clipped ? " clipped" : "");
      }
    }
  }
}

TEST(DeviceContextTest, EveryStyleAndPrimitiveDrawnTwiceInExclusiveOrRestoresTheBuffer) {
  qui::testing::TestApplication();
  const CPoint poly[] = {{3, 3}, {40, 7}, {22, 30}, {5, 44}, {60, 2}};
  // Both operations undo themselves. For R2_NOTXORPEN the first draw gives ~(d ^ p), and the
  // second ~(~(d ^ p) ^ p), which is d again.
  for (int rop : {R2_XORPEN, R2_NOTXORPEN}) {
    for (CPen pen : {CPen{PS_SOLID, 0, RGB(255, 255, 255)}, CPen{PS_DASH, 0, RGB(0, 128, 255)},
                     CPen{PS_DOT, 1, RGB(9, 9, 9)}, CPen{PS_DASHDOT, 0, RGB(200, 1, 2)},
                     CPen{PS_DASHDOTDOT, 0, RGB(1, 200, 2)}, CPen{PS_SOLID, 5, RGB(77, 66, 55)}}) {
      QImage image = Canvas();
      const QImage before = image;
      CDC dc(&image);
      dc.SetROP2(rop);
      dc.SelectPen(pen);
      dc.SelectBrush(CBrush{false, RGB(3, 4, 5), {}});
      // For the dashed and dotted pens the second pass must also put its gaps where the first had
      // them, so the pattern has to start afresh in the same way for each figure. The first lines
      // run out of the image on several sides, which must not shift the pattern between passes
      // either.
      for (int pass = 0; pass < 2; ++pass) {
        dc.MoveTo(-10, 20);
        dc.LineTo(70, 25);
        dc.LineTo(30, -5);
        dc.Polyline(poly, 5);
        dc.Polygon(poly, 5);
        dc.Rectangle(5, 5, 30, 20);
        dc.Ellipse(10, 10, 50, 45);
      }
      EXPECT_EQ(image, before) << "rop " << rop << " style " << pen.style << " width " << pen.width;
      // Drawing may switch the operation internally, but the caller's mode has to be in force
      // afterwards.
      EXPECT_EQ(dc.GetROP2(), rop);
    }
  }
}

// Distance from (x, y) to the segment a-b.
double SegmentDistance(double x, double y, CPoint a, CPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  // Projects the point on the line and holds the foot within the segment, so points past an end
  // are measured to that end: for (5, 5)-(60, 5) the point (2, 5) gives t = 0 and distance 3. The
  // ends must differ, or the division is by zero.
  const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - a.x - t * dx, y - a.y - t * dy);
}

TEST(DeviceContextTest, WideSolidLinesCoverTheirWidthAndNoMore) {
  qui::testing::TestApplication();
  struct Case {
    int width;
    CPoint a, b;
  };
  // Even and odd widths, a horizontal line, shallow and steep slopes, and one line drawn from
  // right to left.
  for (const Case& c : {Case{2, {5, 5}, {60, 5}}, Case{3, {5, 40}, {60, 10}}, Case{4, {30, 2}, {34, 45}},
                        Case{6, {10, 10}, {50, 42}}, Case{5, {60, 40}, {4, 30}}}) {
    SCOPED_TRACE(c.width);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(0xFFFFFFFFu);
    CDC dc(&image);
    dc.SelectPen({PS_SOLID, c.width, RGB(0, 0, 0)});
    dc.MoveTo(c.a.x, c.a.y);
    dc.LineTo(c.b.x, c.b.y);
    // Pixels are judged only where the answer is clear. For width 4, half is 2: below distance 1.5
    // there must be ink, beyond about 3.33 there must be none, and the band between is left to the
    // rasteriser.
    const double half = c.width / 2.0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const double d = SegmentDistance(x, y, c.a, c.b);
        const bool ink = (image.pixel(x, y) & 0xFFFFFF) == 0;
        if (d < half - 0.5) {
          EXPECT_TRUE(ink) << x << "," << y;
        }
        // The factor is the square root of two because a square line end reaches that far from the
        // end point at its corners; round ends stay within the bound too.
        if (d > half * std::sqrt(2.0) + 0.5) {
          EXPECT_FALSE(ink) << x << "," << y;
        }
      }
  }
  // A horizontal line of width 2 is two rows high.
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(0xFFFFFFFFu);
  CDC dc(&image);
  dc.SelectPen({PS_SOLID, 2, RGB(0, 0, 0)});
  dc.MoveTo(2, 5);
  dc.LineTo(15, 5);
  // The bounds above leave rows at distance 1 from a line of width 2 undecided, so three rows
  // would pass there. Column 8 is well away from both ends and shows the line's height alone.
  int rows = 0;
  for (int y = 0; y < 10; ++y) rows += (image.pixel(8, y) & 0xFFFFFF) == 0;
  EXPECT_EQ(rows, 2);
}

// Solid lines are written straight into the buffer unless a clip mask is set; then each
// pixel goes through the mask and the raster operation one by one. A mask covering the
// whole image must give the same pixels in every operation and width.
TEST(DeviceContextTest, SolidLinesStraightIntoTheBufferMatchThePixelByPixelPath) {
  qui::testing::TestApplication();
  const CPoint path[] = {{-10, 20}, {70, 25}, {30, -5}, {3, 44}, {60, 2}, {61, 40}, {2, 3}, {40, 30}};
  for (int rop : {R2_COPYPEN, R2_XORPEN, R2_NOTXORPEN, R2_NOT}) {
    for (int width : {0, 3}) {
      QImage direct = Canvas(), masked = Canvas();
      for (QImage* image : {&direct, &masked}) {
        CDC dc(image);
        // The polygon's edges are those of the 64 x 48 canvas, so the mask excludes nothing and
        // only the way of drawing changes.
        if (image == &masked) dc.SetClipPolygons({{{0, 0}, {64, 0}, {64, 48}, {0, 48}}});
        dc.SetROP2(rop);
        dc.SelectPen({PS_SOLID, width, RGB(10, 200, 30)});
        dc.MoveTo(path[0].x, path[0].y);
        // The loop starts with path[0], where the pen already stands, so a line without length is
        // compared as well. Later points continue from where the last line ended, in and out of
        // the image.
        for (const CPoint& p : path) dc.LineTo(p.x, p.y);
      }
      EXPECT_EQ(direct, masked) << "rop " << rop << " width " << width;
      // Two untouched images would be equal too; this makes sure the lines were really drawn.
      EXPECT_NE(direct, Canvas()) << "rop " << rop << " width " << width;
    }
  }
}

// Lines keep the image's pixels from one line to the next; whatever happens to the image
// or the clip between two lines, each line draws into the image as it is then.
TEST(DeviceContextTest, LinesFollowTheImageAndClipAsTheyAreBetweenLines) {
  qui::testing::TestApplication();
  QImage image = Canvas();
  // One CDC serves the whole test, since the point is what it carries over from line to line.
  CDC dc(&image);
  dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 0)});
  auto line = [&](int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
  };
  auto black = [&](int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) == 0; };
  // The end pixel is not drawn, so a line to x = 64 is needed to reach the last column, 63.
  line(0, 1, 64, 1);
  EXPECT_TRUE(black(63, 1));

  // A copy sharing the pixels keeps them: the line detaches the image first.
  const QImage shared = image;
  // shared still refers to the image's own pixels; copy() takes separate ones. If the next line
  // wrote through a pointer kept from before, shared would change and unchanged would not.
  const QImage unchanged = shared.copy();
  line(0, 2, 64, 2);
  EXPECT_TRUE(black(10, 2));
  EXPECT_EQ(shared, unchanged);

  // Pixels written by others in between stay, and lines go on over them.
  image.setPixel(5, 3, qRgb(1, 2, 3));
  line(0, 4, 64, 4);
  EXPECT_EQ(image.pixel(5, 3), qRgb(1, 2, 3));
  EXPECT_TRUE(black(5, 4));

  // A clip set between lines cuts the next one.
  dc.IntersectClipRect(CRect(0, 0, 20, 48));
  // The clip's right edge, 20, lies outside it, so column 19 is the last one drawn.
  line(0, 5, 64, 5);
  EXPECT_TRUE(black(19, 5));
  EXPECT_FALSE(black(20, 5));
  // Without an argument the clip is dropped, and the next line must reach the last column again.
  dc.SelectClipRgn();
  line(0, 6, 64, 6);
  EXPECT_TRUE(black(63, 6));
  dc.SetClipPolygons({{{0, 0}, {30, 0}, {30, 48}, {0, 48}}});
  line(0, 8, 64, 8);
  EXPECT_TRUE(black(29, 8));
  EXPECT_FALSE(black(30, 8));
  // An empty list takes the polygon mask away; it does not mean a mask that hides everything.
  dc.SetClipPolygons({});
  line(0, 9, 64, 9);
  EXPECT_TRUE(black(63, 9));

  // A new, smaller image in the same place: the next line is cut to its size.
  image = Canvas(16, 8);
  // Row 7 is now the last row and column 15 the last column. A width, height or pixel address kept
  // from the 64 x 48 image would send these lines outside the new buffer.
  line(0, 7, 64, 7);
  line(3, 0, 3, 48);
  EXPECT_TRUE(black(15, 7));
  EXPECT_TRUE(black(3, 0));
  EXPECT_EQ(image.size(), QSize(16, 8));
}

TEST(DeviceContextTest, TextWidthsFollowTheSelectedFont) {
  qui::testing::TestApplication();
  QImage image(8, 8, QImage::Format_RGB32);
  CDC dc(&image);
  LOGFONT small;
  small.lfHeight = -12;
  std::strncpy(small.lfFaceName, "ＭＳ ゴシック", sizeof small.lfFaceName - 1);
  LOGFONT big = small;
  big.lfHeight = -36;
  dc.SelectLogFont(small);
  const int narrow = dc.GetTextExtent("WWW").cx;
  dc.SelectLogFont(big);
  // The big font is three times as high, yet only more than twice the width is asked for, since
  // glyph widths are rounded at small sizes.
  EXPECT_GT(dc.GetTextExtent("WWW").cx, 2 * narrow);
  EXPECT_GT(dc.GetTextExtent("WWW").cy, 2 * dc.GetTextExtent("").cy / 3);
  dc.SelectLogFont(small);
  // Back to the first font, the width must be the first one again: a measurement kept from the big
  // font must not answer for the small one.
  EXPECT_EQ(dc.GetTextExtent("WWW").cx, narrow);
  EXPECT_NEAR(dc.GetTextExtent("WWWWWW").cx, 2 * narrow, 1);
  // A ready QFont made from the same LOGFONT must measure like the font selected through
  // SelectLogFont.
  dc.SelectFont(FontFromLogFont(big));
  EXPECT_GT(dc.GetTextExtent("WWW").cx, 2 * narrow);
}

TEST(DeviceContextTest, StyledPatternsRunOnAcrossPolylineVertices) {
  QImage image(40, 4, QImage::Format_RGB32);
  image.fill(Qt::white);
  CDC dc(&image);
  dc.SelectPen({PS_DOT, 0, RGB(0, 0, 0)});
  // The middle vertex, x = 4, falls into the first gap. If the pattern began again there, pixels 4
  // to 6 would be black.
  const CPoint pts[] = {{0, 1}, {4, 1}, {20, 1}};
  dc.Polyline(pts, 3);
  std::string row;
  for (int x = 0; x < 21; ++x) row += (image.pixel(x, 1) & 0xFFFFFF) == 0 ? '#' : '.';
  // Three on, three off, counted from x = 0 across both segments. The last group has only two
  // pixels because the line stops before its end, x = 20.
  EXPECT_EQ(row, "###...###...###...##.");
}

TEST(DeviceContextTest, BinaryOperationsOnOnePixel) {
  struct Case {
    int rop;
    QRgb expected;
  };
  // destination 0x123456, pen 0x0000FF (COLORREF RGB(0,0,255) is blue).
  const Case cases[] = {{R2_COPYPEN, 0x0000FF}, {R2_XORPEN, 0x1234A9}, {R2_NOTXORPEN, 0xEDCB56}, {R2_NOT, 0xEDCBA9}};
  // For the blue byte, 0x56 ^ 0xFF is 0xA9, and inverting the whole result 0x1234A9 gives
  // 0xEDCB56. R2_NOT inverts the destination and ignores the pen.
  for (const auto& c : cases) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(0x12, 0x34, 0x56));
    CDC dc(&image);
    dc.SetROP2(c.rop);
    dc.SelectPen({PS_SOLID, 1, RGB(0, 0, 255)});
    dc.MoveTo(0, 1);
    dc.LineTo(3, 1);
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, c.expected) << "rop " << c.rop;
    // Row 3 is away from the line and must keep the fill colour.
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
  // With grey 0x80, exclusive or gives 0x80 over black and 0x7F over white. The last two
  // operations choose per pixel between brush and destination: the first paints red where the
  // source is black, the second where it is white, and the other pixel stays grey.
  const Case cases[] = {
      {SRCCOPY, 0x000000, 0xFFFFFF},    {SRCAND, 0x000000, 0x808080},     {SRCPAINT, 0x808080, 0xFFFFFF},
      {SRCINVERT, 0x808080, 0x7F7F7F},  {NOTSRCCOPY, 0xFFFFFF, 0x000000}, {DSTINVERT, 0x7F7F7F, 0x7F7F7F},
      {0x00B8074A, 0xFF0000, 0x808080}, {0x00E20746, 0x808080, 0xFF0000},
  };
  for (const auto& c : cases) {
    // A fresh destination for each operation, since most of them read what is already there.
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
  // From (1, 1) the source has 3 x 3 pixels left, from (2, 2) the destination has 2 x 2, so only 2
  // x 2 pixels are copied. Asking for more than there is still counts as success.
  EXPECT_TRUE(dc.BitBlt(2, 2, 100, 100, source, 1, 1, SRCCOPY));
  EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_TRUE(dc.StretchBlt(0, 0, 4, 4, source, 0, 0, 2, 2, SRCCOPY));
  // A null source image is refused, unlike a rectangle that is too large.
  EXPECT_FALSE(dc.StretchBlt(0, 0, 4, 4, QImage(), 0, 0, 2, 2, SRCCOPY));
}

TEST(DeviceContextTest, AnisotropicMappingScalesLogicalToDevice) {
  QImage image(300, 300, QImage::Format_RGB32);
  CDC dc(&image);
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowOrg(0, 0);
  dc.SetWindowExt(3000, 3000);
  dc.SetViewportExt(300, 300);
  // Each axis is scaled by viewport over window: 1500 * 300 / 3000 = 150 and 3000 * 300 / 3000 =
  // 300.
  EXPECT_EQ(dc.LPtoDP({1500, 3000}), CPoint(150, 300));
}

TEST(DeviceContextTest, JapaneseFacesMapToInstalledFontsAndTextHasExtent) {
  qui::testing::TestApplication();
  EXPECT_EQ(MapFaceName(std::string("ＭＳ ゴシック")), QStringLiteral("IPAGothic"));
  EXPECT_EQ(MapFaceName(std::string("ＭＳ 明朝")), QStringLiteral("IPAMincho"));
  // A leading @ does not change the font found, and a face that already has the installed name
  // passes through with only the @ removed.
  EXPECT_EQ(MapFaceName(std::string("@ＭＳ ゴシック")), QStringLiteral("IPAGothic"));
  EXPECT_EQ(MapFaceName(std::string("@IPAPMincho")), QStringLiteral("IPAPMincho"));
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
  // Only loose lower bounds, as the exact extent depends on the font in use.
  EXPECT_GT(extent.cx, 20);
  EXPECT_GT(extent.cy, 5);
  dc.SetTextColor(RGB(255, 0, 0));
  dc.TextOut(2, 2, "Quillarch OLE");
  bool red = false;
  // Looks for one pixel of the pure text colour; pixels at glyph edges may be blended with the
  // background and would not match. The search ends at the first hit.
  for (int y = 0; y < 40 && !red; ++y)
    for (int x = 0; x < 200 && !red; ++x) red = (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
  EXPECT_TRUE(red);
}

}  // namespace
}  // namespace qui

namespace qui {
namespace {

// Bottom-aligned text turned by its escapement: at 90 degrees it runs upward with its
// cells to the left of the point.
TEST(DeviceContextTest, TextIsPlacedByItsAlignmentAndTurnedByItsEscapement) {
  qui::testing::TestApplication();
  for (int escapement : {0, 900}) {
    QImage image(120, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc(&image);
    LOGFONT lf;
    lf.lfHeight = -16;
    lf.lfEscapement = escapement;
    dc.SelectLogFont(lf);
    dc.SetTextAlign(8);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(60, 60, "WWWW");
    // Starts as a null rectangle, which uniting ignores, so the result is the box around the
    // pixels that are not white, blended edges included.
    QRect ink;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty()) << escapement;
    // Holds for both turns: upright text stands on y = 60, and text turned by 90 degrees runs
    // upward from it.
    EXPECT_LE(ink.bottom(), 60) << escapement;
    if (escapement == 0) {
      EXPECT_GE(ink.left(), 60);
      EXPECT_GT(ink.width(), ink.height());
    } else {
      EXPECT_LE(ink.right(), 60);
      EXPECT_GT(ink.height(), ink.width());
    }
  }
}

}  // namespace
// Transparent texts keep the pixels their first draw covers and write them at every
// later draw: at any point, turn, size, alignment and clip they must be the toolkit's.
TEST(DeviceContextTest, KeptTextPixelsEqualTheToolkitsDrawingAtEveryPlace) {
  qui::testing::TestApplication();
  // Besides places in the middle there are some near the edges and one left of the image, so the
  // kept pixels must also be cut correctly there.
  const CPoint places[] = {{60, 60}, {3, 70}, {97, 4}, {33, 47}, {71, 88}, {61, 119}, {-20, 30}};
  int cases = 0;
  for (int escapement : {0, 450, 900, 1800, 2700, 123, 677, 2011, 3333, 3555}) {
    for (int height : {-5, -13, 0}) {
      for (int align : {0, 8, 24}) {
        for (const char* text : {"\x90\x6F\x96\x40 120", "Wi"}) {
          for (bool clipped : {false, true}) {
            QImage kept = Canvas(120, 120), drawn = Canvas(120, 120);
            // The reference is drawn first with keeping off, then the same calls are repeated with
            // keeping on.
            for (QImage* image : {&drawn, &kept}) {
              CDC::KeepTextPixels(image == &kept);
              CDC dc(image);
              if (clipped) dc.IntersectClipRect(CRect(40, 40, 80, 80));
              LOGFONT lf;
              lf.lfHeight = height;
              lf.lfEscapement = escapement;
              dc.SelectLogFont(lf);
              dc.SetTextAlign(align);
              dc.SetBkMode(TRANSPARENT);
              for (int i = 0; i < 7; ++i) {
                // The colour changes with each draw, from (0, 255, 7) to (180, 75, 7), so kept
                // pixels that held the first draw's colour would be found out.
                dc.SetTextColor(RGB(30 * i, 255 - 30 * i, 7));
                dc.TextOut(places[i].x, places[i].y, text);
              }
            }
            CDC::KeepTextPixels(true);
            ++cases;
            ASSERT_EQ(kept, drawn) << "escapement " << escapement << " height " << height << " align " << align
                                   << (clipped ? " clipped" : "");
            // Guards against two equal images that hold no text, for instance when everything was
            // clipped away.
            ASSERT_NE(drawn, Canvas(120, 120)) << "escapement " << escapement << " height " << height << " align "
                                               << align << (clipped ? " clipped" : "");
          }
        }
      }
    }
  }
  // 10 turns x 3 heights x 3 alignments x 2 texts x 2 clip states = 360, so no combination was
  // skipped.
  EXPECT_EQ(cases, 360);
}

}  // namespace qui
