// Stroke selection against strokes the kit draws: followed end to end along rows, columns
// and round corners, stopped at junctions, at what the selection already holds and at the
// window; burrs taken with the stroke.
#include <gtest/gtest.h>

#include <random>

#include "rastkit/select.h"
#include "reference.h"

using namespace rastkit_test;

namespace {

// Every page is 300 rows by 400 columns; the loops in Selected repeat those numbers, so the two
// must change together.
struct SegmentPage : DrawingPage {
  explicit SegmentPage(double dpi = 200) : DrawingPage(300, 400, dpi) {}
  // The default window reaches far past the page, so it limits nothing. Picks add up in one
  // selection, and a stroke stops at what is already selected, so a test that picks twice clears
  // the selection in between.
  int Pick(double x, double y, gExtents window = {0, 0, 1e6, 1e6}) {
    const gPoint p{x, y};
    return rastSelectSegment(image, selection, &p, &window);
  }
  long Selected() const {
    long n = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) n += TPicturePixelIsBlack(selection, x, y);
    return n;
  }
  bool Has(int x, int y) const { return TPicturePixelIsBlack(selection, x, y) != 0; }
};

TEST(SelectSegment, TracesALoneStrokeFromEndToEnd) {
  struct Case {
    double x1, y1, x2, y2;
    int width;
    double dpi;
  };
  const Case cases[] = {
      {40, 150, 360, 150, 5, 200}, {200, 20, 200, 280, 3, 400}, {40, 40, 340, 260, 1, 300}, {60, 250, 340, 60, 7, 0},
      {40, 200, 360, 120, 4, 200}, {150, 20, 230, 280, 2, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " w " << c.width);
    SegmentPage page(c.dpi);
    page.Line(c.x1, c.y1, c.x2, c.y2, c.width);
    // A click two pixels beside the middle of the stroke.
    const double mx = (c.x1 + c.x2) / 2, my = (c.y1 + c.y2) / 2;
    // Plants an old error, so that the 0 expected after the pick proves that the call resets it.
    rastSetLastError(RAST_ERR_MEMORY);
    // The offset is sideways only: the upright stroke of width 3 is clicked at x = 200 + 1.5 + 2 =
    // 203.5, off its ink, while on a level stroke the click still lies on the line.
    EXPECT_EQ(page.Pick(mx + c.width / 2.0 + 2, my), 1);
    EXPECT_EQ(rastGetLastError(), 0);
    // Equality works both ways: no stroke pixel is missed and none is added. It also needs the ink
    // to stay in the image, since a segment is copied, not moved as by rastSelectObject.
    EXPECT_TRUE(Read(page.selection) == Read(page.image));
  }
}
}  // namespace

namespace {

TEST(SelectSegment, StopsAtJunctionsAndGoesRoundCorners) {
  {
    SCOPED_TRACE("a stem ending on a bar stops there");
    SegmentPage page;
    page.Line(200, 40, 200, 200, 3);
    page.Line(80, 201, 320, 201, 3);
    EXPECT_EQ(page.Pick(200, 100), 1);
    EXPECT_TRUE(page.Has(200, 41) && page.Has(200, 190));
    // Points on both arms of the bar, near the junction and far from it.
    for (int x : {100, 180, 220, 300}) EXPECT_FALSE(page.Has(x, 201)) << x;
  }
  {
    SCOPED_TRACE("a burr shorter than the tolerance goes with the stroke");
    SegmentPage page;
    page.Line(200, 40, 200, 260, 3);
    page.Line(200, 150, 208, 150, 3);
    EXPECT_EQ(page.Pick(200, 60), 1);
    EXPECT_TRUE(Read(page.selection) == Read(page.image));
  }
  {
    SCOPED_TRACE("an L corner is followed round");
    SegmentPage page;
    page.Line(100, 40, 100, 200, 5);
    page.Line(100, 200, 340, 200, 5);
    EXPECT_EQ(page.Pick(100, 80), 1);
    EXPECT_TRUE(page.Has(100, 42) && page.Has(330, 200));
    // Allows under 3 percent of the ink to be missed. The check is kept in whole numbers by
    // multiplying both sides by 100.
    EXPECT_GT(page.Selected() * 100, Read(page.image).count() * 97);
  }
  {
    SCOPED_TRACE("a crossing stroke is not taken");
    SegmentPage page;
    page.Line(40, 150, 360, 150, 3);
    page.Line(200, 20, 200, 280, 3);
    EXPECT_EQ(page.Pick(100, 150), 1);
    // Only the clicked side is checked; whether the trace goes on beyond the crossing at x = 200
    // is left open.
    EXPECT_TRUE(page.Has(41, 150));
    EXPECT_FALSE(page.Has(200, 30));
    EXPECT_FALSE(page.Has(200, 270));
  }
}

TEST(SelectSegment, StopsAtTheSelectionAndTheWindow) {
  SegmentPage page;
  page.Line(40, 150, 360, 150, 5);
  // The block spans more rows than the stroke is thick, so the trace cannot pass around it. Column
  // 249 is the last free one before it.
  ASSERT_EQ(FillRectangleTPicture(page.selection, 250, 140, 252, 160, 1), 1);
  EXPECT_EQ(page.Pick(100, 150), 1);
  EXPECT_TRUE(page.Has(41, 150) && page.Has(249, 150));
  EXPECT_FALSE(page.Has(300, 150));

  // Without this the block and the first trace would stop the second pick.
  rastClearImage(page.selection);
  EXPECT_EQ(page.Pick(100, 150, {300, 0, 80, 299}), 1);  // corners in any order
  EXPECT_TRUE(page.Has(80, 150) && page.Has(300, 150));
  EXPECT_FALSE(page.Has(79, 150) || page.Has(301, 150));
}

TEST(SelectSegment, FindsNothingAwayFromStrokes) {
  SegmentPage page;
  page.Line(40, 150, 360, 150, 3);
  rastSetLastError(RAST_ERR_MEMORY);
  // The click is 130 rows above the stroke; at 200 dpi a quarter inch is 50 pixels.
  EXPECT_EQ(page.Pick(200, 20), 0);  // more than a quarter inch away
  EXPECT_EQ(rastGetLastError(), 0);
  // The stroke does run through this window, but the click at x = 200 lies outside it.
  EXPECT_EQ(page.Pick(200, 150, {0, 0, 100, 299}), 0);  // outside the window
  EXPECT_EQ(page.Pick(200, 150, {500, 500, 600, 600}), 0);  // window off the page
  EXPECT_EQ(rastGetLastError(), 0);
  EXPECT_EQ(page.Selected(), 0);
}

TEST(SelectSegment, TracesStrokesOnThePageBorder) {
  SegmentPage page;
  ASSERT_EQ(FillRectangleTPicture(page.image, 0, 297, 399, 299, 1), 1);  // the last three rows
  // Ends at row 250, which leaves rows 251 to 296 white, so the two border strokes do not touch
  // and form no junction.
  ASSERT_EQ(FillRectangleTPicture(page.image, 397, 0, 399, 250, 1), 1);  // the last three columns
  EXPECT_EQ(page.Pick(399, 299, {-50, -50, 1e9, 1e9}), 1);
  EXPECT_TRUE(page.Has(0, 299) && page.Has(200, 297));
  rastClearImage(page.selection);
  EXPECT_EQ(page.Pick(399, 10), 1);
  EXPECT_TRUE(page.Has(399, 0) && page.Has(397, 200));
}

TEST(SelectSegment, ReportsMemoryRunningOut) {
  SegmentPage page;
  page.Line(40, 150, 360, 150, 5);
  int failures = 0;
  for (long after : {0L, 1L, 2L, 5L}) {
    int found;
    {
      FailingAllocator failing(after);
      found = page.Pick(100, 150);
    }
    // A pick that got all the memory it needed may succeed, so only failed ones must report the
    // error. The count after the loop makes sure that at least one did fail.
    if (!found) {
      ++failures;
      EXPECT_EQ(rastGetLastError(), RAST_ERR_MEMORY) << after;
    }
    EXPECT_TRUE(Read(page.image).count() > 0);
    rastClearImage(page.selection);
  }
  EXPECT_GT(failures, 0);
}

}  // namespace

namespace {

// On dense noise every scan line forks: the probes must still end, and quickly.
TEST(SelectSegment, EndsOnDenseNoise) {
  for (unsigned density : {50u, 70u}) {
    SegmentPage page(400);
    // Seeding with the density gives the same page in every run.
    std::mt19937 rng(density);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x)
        if (rng() % 100 < density) rastSetRowRun(page.image, y, x, x, 1);
    for (int i = 0; i < 4; ++i) {
      const double x = 50 + 100 * i, y = 150;
      // The result is ignored, as noise need not hold a stroke at this point. What matters is that
      // the call returns and takes only black pixels.
      page.Pick(x, y);
      rastImage extra = rastCopyImage(page.selection);
      // Leaves the selected pixels that are white on the page; there must be none.
      rastAndNotImage(extra, page.image, 0);
      EXPECT_TRUE(rastImageIsAllWhite(extra)) << density;
      rastFreeImage(extra);
      rastClearImage(page.selection);
    }
  }
}

}  // namespace
