/*
 * Checks the nearest-pixel search against a full scan, and the two display calls against canvases
 * rebuilt from what their callbacks receive. The line-draw callback gets no context pointer, so
 * its runs gather in one global vector that has to be cleared before each display call; the
 * scan-line callbacks are handed their own canvas. View extents exclude xmax and ymax, while the
 * collected runs include both ends.
 */
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

using namespace rastkit_test;

namespace {

TEST(ClosestBlackPixel, MatchesExhaustiveSearch) {
  Bits ref(90, 130);
  std::mt19937 rng(5);
  for (int k = 0; k < 12; ++k) ref.at(static_cast<int>(rng() % 130), static_cast<int>(rng() % 90)) = 1;
  rastImage image = MakeImage(ref);
  for (gPoint q :
       {gPoint{0, 0}, gPoint{64.9, 45.2}, gPoint{129, 89}, gPoint{-40, 200}, gPoint{500, 10}, gPoint{77, -3}}) {
    // The query is cut to whole pixels before measuring, so 64.9, 45.2 counts as 64, 45.
    long qx = static_cast<long>(q.x), qy = static_cast<long>(q.y);
    // Tuples compare by squared distance, then y, then x: of equally near pixels the upper one
    // wins, and within a row the left one.
    std::tuple<long, int, int> want{1L << 60, 0, 0};
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 130; ++x)
        if (ref.at(x, y)) want = std::min(want, {(x - qx) * (x - qx) + (y - qy) * (y - qy), y, x});
    gPoint got;
    ASSERT_TRUE(rastFindClosestBlackPixel(image, &q, &got));
    EXPECT_EQ(got.x, std::get<2>(want)) << q.x << "," << q.y;
    EXPECT_EQ(got.y, std::get<1>(want)) << q.x << "," << q.y;
  }
  rastClearImage(image);
  gPoint q{3, 3}, got;
  rastSetLastError(0);
  EXPECT_EQ(rastFindClosestBlackPixel(image, &q, &got), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_NO_BLACK_PIXEL);  // not the memory code
  rastFreeImage(image);
}

struct Run {
  int x1, x2, y;
  bool operator==(const Run&) const = default;
};
std::vector<Run> runs;
void Collect(int x1, int x2, int y) { runs.push_back({x1, x2, y}); }

// Device canvas from the runs, for comparing with an expected picture.
Bits Canvas(int rows, int columns, int offX, int offY) {
  // The offsets are taken off again, so with offX 10 a run 10..12 paints columns 0 to 2. Bits::at
  // does not check its arguments, so the runs must lie inside the canvas.
  Bits b(rows, columns);
  for (const Run& r : runs) {
    EXPECT_LE(r.x1, r.x2);
    for (int x = r.x1; x <= r.x2; ++x) b.at(x - offX, r.y - offY) = 1;
  }
  return b;
}

TEST(LineDrawDisplay, OneToOneGivesOneCallPerBlackRunWithOffsets) {
  Bits ref = RandomBits(50, 70, 61);
  rastImage image = MakeImage(ref);
  runs.clear();
  gExtents all{0, 0, 70, 50};  // the whole image, as the layer's zoom to image sends it
  ASSERT_TRUE(rastDisplayImageAsLineDraw(image, Collect, 10, 20, 70, 50, &all));
  EXPECT_EQ(Canvas(50, 70, 10, 20), ref);
  // Maximal runs only: no two runs of a row touch.
  for (std::size_t k = 1; k < runs.size(); ++k)
    if (runs[k].y == runs[k - 1].y) {
      // The runs of a row must also arrive from left to right: after 10..12 the next may start at
      // 14 at the earliest.
      EXPECT_GT(runs[k].x1, runs[k - 1].x2 + 1);
    }
  // A viewport window maps onto the canvas.
  runs.clear();
  gExtents part{20, 10, 40, 30};
  ASSERT_TRUE(rastDisplayImageAsLineDraw(image, Collect, 0, 0, 20, 20, &part));
  Bits want(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) want.at(x, y) = ref.at(x + 20, y + 10);
  EXPECT_EQ(Canvas(20, 20, 0, 0), want);
  rastFreeImage(image);
}

TEST(LineDrawDisplay, ThinLinesSurviveReductionAndZoomEnlarges) {
  rastImage image = rastAllocImage(1000, 1000);
  rastSetRowRun(image, 501, 0, 999, 1);                                 // a one-pixel line across
  for (int y = 0; y < 1000; ++y) rastSetRowRun(image, y, 333, 333, 1);  // and one down
  runs.clear();
  gExtents all{0, 0, 1000, 1000};
  // Ten image pixels share one canvas pixel each way, so row 501 lands in row 50 and column 333 in
  // column 33. The two lines cross in one canvas pixel, which gives 100 + 100 - 1 = 199 black
  // ones.
  ASSERT_TRUE(rastDisplayImageAsLineDraw(image, Collect, 0, 0, 100, 100, &all));
  Bits c = Canvas(100, 100, 0, 0);
  for (int x = 0; x < 100; ++x) EXPECT_TRUE(c.at(x, 50));
  for (int y = 0; y < 100; ++y) EXPECT_TRUE(c.at(33, y));
  EXPECT_EQ(c.count(), 199);

  runs.clear();
  gExtents pixel{333, 501, 334, 502};  // one pixel onto a 4 x 4 canvas
  ASSERT_TRUE(rastDisplayImageAsLineDraw(image, Collect, 0, 0, 4, 4, &pixel));
  EXPECT_EQ(Canvas(4, 4, 0, 0).count(), 16);

  runs.clear();
  EXPECT_TRUE(rastDisplayImageAsLineDraw(image, Collect, 0, 0, 0, 10, &all));  // empty canvas
  EXPECT_TRUE(runs.empty());
  rastFreeImage(image);
}

struct ScanLines {
  int begun = 0, ended = 0;
  Bits canvas{30, 40};
};
void Begin(void* c) { static_cast<ScanLines*>(c)->begun++; }
void End(void* c) { static_cast<ScanLines*>(c)->ended++; }
void Line(void* c, int x, int y, int columns, const unsigned char* buffer) {
  auto* s = static_cast<ScanLines*>(c);
  // The leftmost pixel is the highest bit of a byte: k = 9 reads bit 6 of buffer[1]. The 5 and 7
  // repeat the offsets the test passes and have to change with them.
  for (int k = 0; k < columns; ++k) s->canvas.at(x - 5 + k, y - 7) = (buffer[k / 8] >> (7 - k % 8)) & 1;
}

TEST(ScanLineDisplay, GivesTheCanvasOfTheLineDrawForm) {
  Bits ref = RandomBits(100, 130, 62);
  rastImage image = MakeImage(ref);
  gExtents view{10, 20, 130, 80};  // 120 x 60 pixels onto 40 x 30
  runs.clear();
  ASSERT_TRUE(rastDisplayImageAsLineDraw(image, Collect, 5, 7, 40, 30, &view));
  ScanLines got;
  unsigned char buffer[5];
  ASSERT_TRUE(rastDisplayImage(image, &got, Begin, End, buffer, Line, nullptr, nullptr, 5, 7, 40, 30, &view));
  EXPECT_EQ(got.begun, 1);
  EXPECT_EQ(got.ended, 1);
  EXPECT_EQ(got.canvas, Canvas(30, 40, 5, 7));
  // Serves only as a non-null address for the eighth argument; the call is expected to be refused
  // with RAST_ERR_MODE.
  int bitmapFn = 0;
  rastSetLastError(0);
  EXPECT_EQ(
      rastDisplayImage(image, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &bitmapFn, 0, 0, 40, 30, &view), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_MODE);
  rastFreeImage(image);
}

}  // namespace

// One to one, the runs are the picture's own row runs, also across whole black tiles, runs
// that cross tile borders and a view narrower than the picture.
TEST(LineDrawDisplay, OneToOneMatchesTheRowRunsOfThePicture) {
  rastImage image = rastAllocImage(100, 150);
  std::mt19937 rng(3);
  for (int k = 0; k < 60; ++k) {
    int y = static_cast<int>(rng() % 100), x = static_cast<int>(rng() % 150);
    rastSetRowRun(image, y, x, std::min(149, x + static_cast<int>(rng() % 70)), 1);
  }
  FillRectangleTPicture(image, 32, 32, 95, 63, 1);  // two whole black tiles
  rastSetRowRun(image, 40, 30, 100, 1);
  struct View {
    double x0, x1;
  } views[] = {{0, 150}, {32, 150}, {0, 70}, {64, 101}};
  std::int32_t* buffer = alloc_sline(150);
  for (const View& v : views) {
    runs.clear();
    int columns = static_cast<int>(v.x1 - v.x0);
    gExtents view{v.x0, 0, v.x1, 100};
    ASSERT_TRUE(rastDisplayImageAsLineDraw(image, Collect, 3, 5, columns, 100, &view));
    // The word struct is needed here: inside a TEST body, plain Run would find the member function
    // testing::Test::Run first.
    std::vector<struct Run> expected;
    for (int y = 0; y < 100; ++y) {
      // The last column passed is inclusive, but the runs come back as pairs with an exclusive
      // end, closed by a negative start. For the view 64 to 101, row 40 gives the pair 64, 101,
      // which becomes 3..39 on the canvas.
      rastGetRowRuns(image, y, static_cast<std::int32_t>(v.x0), static_cast<std::int32_t>(v.x1) - 1, buffer);
      for (std::int32_t* r = buffer; r[0] >= 0; r += 2)
        expected.push_back({3 + r[0] - static_cast<int>(v.x0), 3 + r[1] - 1 - static_cast<int>(v.x0), 5 + y});
    }
    // Compares the order of the calls as well: rows from top to bottom, and runs from left to
    // right within a row.
    EXPECT_EQ(runs, expected) << v.x0 << " " << v.x1;
  }
  free_sline(buffer);
  rastFreeImage(image);
}
