/*
 * Draws lines, points, circles, arcs, polylines, polygons and rectangles on a small image and
 * checks them by counting black pixels and probing chosen ones. The fixture's graphics context
 * keeps its width and colour from call to call, so later shapes in a test depend on what was set
 * before them. Where a count must start from zero, the image is cleared first. Refused calls are
 * checked through the return value and the last error.
 */
#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace rastkit_test;

namespace {

// The test framework builds a new fixture for each test, so pixels, line width and colour do not
// carry over between tests.
struct DrawFixture : ::testing::Test {
  // Rows come first: x runs from 0 to 119 and y from 0 to 99.
  rastImage image = rastAllocImage(100, 120);
  rastGC gc = rastAllocGC();
  ~DrawFixture() override {
    rastFreeGC(gc);
    rastFreeImage(image);
  }
  long Count() { return Read(image).count(); }
  bool Black(int x, int y) { return TPicturePixelIsBlack(image, x, y); }
};

TEST_F(DrawFixture, LinesOfWidthOneAreEightConnectedAndInclusive) {
  gLine h{10, 20, 30, 20};
  ASSERT_TRUE(rastLine(image, &h, gc));
  // Both ends are drawn: 30 - 10 + 1 = 21.
  EXPECT_EQ(Count(), 21);
  EXPECT_TRUE(Black(10, 20) && Black(30, 20));
  rastClearImage(image);
  gLine d{0, 0, 40, 20};  // every column gets exactly one pixel
  ASSERT_TRUE(rastLine(image, &d, gc));
  Bits b = Read(image);
  for (int x = 0; x <= 40; ++x) {
    int n = 0;
    for (int y = 0; y < 100; ++y) n += b.at(x, y);
    EXPECT_EQ(n, 1) << x;
  }
  EXPECT_EQ(b.count(), 41);
}

TEST_F(DrawFixture, WideLinesAndPointsCoverTheirWidth) {
  rastSetGCLineWidth(gc, 5);
  gLine h{20, 50, 60, 50};
  ASSERT_TRUE(rastLine(image, &h, gc));
  // Width 5 puts two rows on either side of row 50.
  for (int y = 48; y <= 52; ++y) EXPECT_TRUE(Black(40, y)) << y;
  EXPECT_FALSE(Black(40, 47));
  EXPECT_FALSE(Black(40, 53));
  rastClearImage(image);
  // The coordinates are truncated to pixel (10, 10), so the 5 by 5 square covers 8 to 12 both
  // ways; rounding 10.6 up would move it one column right.
  gPoint p{10.6, 10.2};
  ASSERT_TRUE(rastPoint(image, &p, gc));
  EXPECT_EQ(Count(), 25);
  EXPECT_TRUE(Black(8, 8) && Black(12, 12));
  rastSetGCColor(gc, 0);
  rastSetGCLineWidth(gc, 1);
  ASSERT_TRUE(rastPoint(image, &p, gc));  // colour 0 erases
  EXPECT_EQ(Count(), 24);
  rastSetLastError(0);
  gPoint outside{-1, 5};
  EXPECT_EQ(rastPoint(image, &outside, gc), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_RANGE);
}

TEST_F(DrawFixture, CircleAndArcLieOnTheirRadius) {
  gCirc c{60, 50, 30};
  rastSetGCLineWidth(gc, 3);
  ASSERT_TRUE(rastDrawCircle(image, &c, gc));
  Bits b = Read(image);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x)
      if (b.at(x, y)) {
        // Half the width of 3 is 1.5, so pixel centres may lie from 28.5 to 31.5 from the centre;
        // the small term absorbs floating-point error.
        ASSERT_LE(std::abs(std::hypot(x - 60, y - 50) - 30), 1.5 + 1e-9);
      }
  // Ring area about 2 pi r w.
  EXPECT_NEAR(b.count(), 2 * std::numbers::pi * 30 * 3, 30);
  EXPECT_TRUE(Black(90, 50) && Black(30, 50) && Black(60, 20) && Black(60, 80));

  rastClearImage(image);
  gArc a{60, 50, 30, 0, std::numbers::pi / 2};  // right to top (y grows down)
  ASSERT_TRUE(rastDrawArc(image, &a, gc));
  EXPECT_TRUE(Black(90, 50));
  EXPECT_TRUE(Black(60, 20));
  EXPECT_FALSE(Black(30, 50));
  EXPECT_FALSE(Black(60, 80));
  // 30 times the cosine of 45 degrees is 21.2, which gives x = 81.2 and y = 28.8.
  EXPECT_TRUE(Black(81, 29));  // 45 degrees, up and right
  gCirc bad{10, 10, -1};
  EXPECT_EQ(rastDrawCircle(image, &bad, gc), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_GEOMETRY);
}

TEST_F(DrawFixture, PolylineClosesOnlyWhenAsked) {
  gPoint v[3] = {{10, 10}, {50, 10}, {50, 40}};
  gPline pl{{10, 10, 50, 40}, 3, 0, 0, v};
  ASSERT_TRUE(rastDrawPline(image, &pl, gc));
  // The sides have 41 and 31 pixels and share the corner (50, 10), which counts once.
  EXPECT_EQ(Count(), 41 + 30);
  EXPECT_FALSE(Black(30, 25));  // on the closing diagonal
  pl.closed = 1;
  ASSERT_TRUE(rastDrawPline(image, &pl, gc));
  EXPECT_TRUE(Black(30, 25));
}

TEST_F(DrawFixture, FilledPolygonsBothFormsAndRectangle) {
  // The list holds fractional coordinates and a repeated vertex (40, 10), so that both forms have
  // something to tidy up.
  gPoint v[6] = {{10.2, 10}, {40, 10}, {40, 10}, {40, 30.4}, {10, 30}, {10, 10}};
  gPgon pg{{10, 10, 40, 30}, 6, 1, 0, v};
  ASSERT_TRUE(rastDrawFilledPolygon(image, &pg, gc));
  EXPECT_EQ(Count(), 31 * 21);  // corners name pixels, both inclusive
  // This must be checked before the in-place form runs, because that one changes the same list.
  EXPECT_EQ(pg.vertCount, 6);   // the caller's list is left alone

  rastClearImage(image);
  ASSERT_TRUE(rastDrawFilledPolygonInPlace(image, &pg, gc));
  EXPECT_EQ(pg.vertCount, 5);  // the repeated vertex is dropped in the caller's list
  // The in-place form may differ from the exact count by up to 31 pixels, one row of the shape.
  EXPECT_NEAR(Count(), 31 * 21, 31);

  rastSetLastError(0);
  gPoint tri[3] = {{0, 0}, {10, 0}, {0, 10}};
  gPgon small{{0, 0, 10, 10}, 3, 1, 0, tri};
  EXPECT_EQ(rastDrawFilledPolygon(image, &small, gc), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_GEOMETRY);
  EXPECT_EQ(rastDrawFilledPolygon(image, nullptr, gc), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_NO_ARGUMENT);
  EXPECT_EQ(rastDrawFilledPolygon(image, &pg, nullptr), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_NO_GC);

  rastClearImage(image);
  gExtents w{110.4, 90, 200, 95.6};  // cut to the image
  ASSERT_TRUE(rastDrawFilledRectangle(image, &w, gc));
  // 70 pixels means columns 110 to 119 and rows 90 to 96, so the lower limit 95.6 takes in row 96
  // and is not truncated to 95.
  EXPECT_EQ(Count(), 10 * 7);
}

TEST_F(DrawFixture, PictureFormsAreInclusive) {
  ASSERT_TRUE(FillRectangleTPicture(image, 5, 5, 9, 7, 1));
  EXPECT_EQ(Count(), 15);
  ASSERT_TRUE(DrawThinLineTPicture(image, 20, 30, 29, 33, 1));
  // The line spans 10 columns and is flatter than 45 degrees, so it takes one pixel per column.
  EXPECT_EQ(Count(), 15 + 10);
  EXPECT_TRUE(Black(20, 30) && Black(29, 33));
  rastClearImage(image);
  ASSERT_TRUE(DrawFilledCircleTPicture(image, 50, 50, 10, 1));
  ASSERT_TRUE(DrawFilledCircleTPicture(image, 50, 50, 5, 0));  // punch the hole
  EXPECT_FALSE(Black(50, 50));
  EXPECT_TRUE(Black(58, 50));
  EXPECT_TRUE(Black(60, 50));
  // A pixel at a distance of exactly the radius belongs to the disc, as (60, 50) does; the next
  // one out does not.
  EXPECT_FALSE(Black(61, 50));
  EXPECT_NEAR(Count(), std::numbers::pi * (100 - 25), 20);
  rastClearImage(image);
  std::int32_t rc[8] = {10, 20, 10, 40, 30, 40, 30, 20};  // (row, column) pairs
  ASSERT_TRUE(FillPolygonTPicture(image, rc, 4, 1));
  EXPECT_EQ(Count(), 21 * 21);
  // Tells the pair order apart: read as (x, y), the same numbers would blacken (10, 40) and leave
  // (40, 10) white.
  EXPECT_TRUE(Black(40, 10));
  EXPECT_FALSE(Black(10, 40));
}

TEST_F(DrawFixture, MemoryFailureIsErrorOne) {
  gLine l{0, 0, 119, 99};
  rastSetLastError(0);
  {
    FailingAllocator fail;
    EXPECT_EQ(rastLine(image, &l, gc), 0);
  }
  EXPECT_EQ(rastGetLastError(), RAST_ERR_MEMORY);
}

}  // namespace
