/*
 * Exercises a buffer that stores black pixels as sorted runs per row, through single runs,
 * rectangles, discs, lines, arcs and polygons. Results are read back through the buffer's cursor,
 * either as a list of runs or expanded into a set of pixels, and compared with exact shapes, a
 * pixel model or distance limits. A first argument of 1 draws a shape and 0 erases it. The fixture
 * owns one buffer at a time, so loops destroy it before making the next.
 */
#include "objects/run_buffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "rastkit/kitalloc.h"
#include "tests/test_support.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;  // (x, y)

class RunBuffers : public VrEngineTest {
 protected:
  void TearDown() override {
    // The pointer is null when a loop has already destroyed its buffer or the test made none;
    // destroying null is allowed and returns 0.
    VrRasterDestroy(buffer_);
    VrEngineTest::TearDown();
  }
  VrRasterBuffer* Make(int rows, int width) { return buffer_ = VrRasterCreate(rows, width); }

  // Every run in cursor order, checked sorted, disjoint and not touching.
  std::vector<std::vector<int>> Runs() {
    std::vector<std::vector<int>> out;
    // The cursor belongs to the buffer, so without the rewind a second call would carry on from
    // where the first stopped.
    VrRasterRewind(buffer_);
    std::uint16_t first, row, length;
    // These start values lie below any real row or column, so the first run passes the checks.
    int last_row = -1, last_end = -10;
    while (VrRasterNextRun(buffer_, &first, &row, &length)) {
      EXPECT_GE(static_cast<int>(row), last_row);
      if (row == last_row) {
        // At least one white pixel must separate two runs of a row: after a run ending at 9 the
        // next may start at 11 but not at 10, where the two should have been merged.
        EXPECT_GT(first, last_end + 1) << "runs touch or overlap";
      }
      last_row = row;
      last_end = first + length - 1;
      out.push_back({first, row, length});
    }
    return out;
  }
  Pixels Set() {
    Pixels out;
    for (const auto& r : Runs()) {
      for (int x = r[0]; x < r[0] + r[2]; ++x) out.insert({x, r[1]});
    }
    return out;
  }

  VrRasterBuffer* buffer_ = nullptr;
};

TEST_F(RunBuffers, AddingAndClearingKeepsRowsSortedAndApart) {
  Make(3, 40);
  // The two runs cover 5 to 9 and 11 to 15. Filling column 10 merges them into one of length 11,
  // and clearing 7 and 8 splits that into 5 to 6 and 9 to 15.
  VrRaster(buffer_, 5, 1, 5);
  VrRaster(buffer_, 11, 1, 5);
  EXPECT_EQ(Runs(), (std::vector<std::vector<int>>{{5, 1, 5}, {11, 1, 5}}));
  VrRaster(buffer_, 10, 1, 1);
  EXPECT_EQ(Runs(), (std::vector<std::vector<int>>{{5, 1, 11}}));
  VrRasterClearRun(buffer_, 7, 1, 2);
  EXPECT_EQ(Runs(), (std::vector<std::vector<int>>{{5, 1, 2}, {9, 1, 7}}));
}

TEST_F(RunBuffers, RandomEditsMatchAPixelModel) {
  std::mt19937 random(5);
  Make(4, 64);
  std::vector<std::vector<bool>> model(4, std::vector<bool>(64));
  for (int step = 0; step < 3000; ++step) {
    const int row = random() % 4, first = random() % 64, length = 1 + random() % 12;
    const bool set = random() % 3 != 0;
    const int done = set ? VrRaster(buffer_, first, row, length) : VrRasterClearRun(buffer_, first, row, length);
    // A run that would pass column 63 is refused as a whole and not clipped, so the model is left
    // alone as well. First 60 with length 5 fails, with length 4 it fits.
    EXPECT_EQ(done, first + length <= 64 ? 1 : 0);
    if (done) {
      for (int x = first; x < first + length; ++x) model[row][x] = set;
    }
  }
  Pixels expected;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 64; ++x)
      if (model[y][x]) expected.insert({x, y});
  EXPECT_EQ(Set(), expected);
}

TEST_F(RunBuffers, RefusesWhatLiesOutside) {
  Make(10, 100);
  EXPECT_EQ(VrRaster(buffer_, 100, 0, 1), 0);
  EXPECT_EQ(VrRaster(buffer_, 95, 0, 6), 0);
  EXPECT_EQ(VrRaster(buffer_, 5, 10, 1), 0);
  EXPECT_EQ(VrRaster(buffer_, 5, 0, 0), 0);
  EXPECT_EQ(VrRaster(buffer_, -1, 0, 3), 0);
  EXPECT_EQ(VrRaster(nullptr, 5, 0, 1), 0);
  // None of the refused calls may have left a trace.
  EXPECT_EQ(buffer_->empty, 1);
  std::uint16_t a, b, c;
  EXPECT_EQ(VrRasterNextRun(buffer_, &a, &b, &c), 0);
  // A rectangle differs from a run: rows past the end are cut off and it succeeds if any row
  // remains. It fails when no row lies inside or when its corners are reversed.
  EXPECT_EQ(VrRasterFillRect(1, buffer_, 5, 10, 6, 12), 0);
  EXPECT_EQ(VrRasterFillRect(1, buffer_, 6, 2, 5, 3), 0);
  EXPECT_EQ(VrRasterFillRect(1, buffer_, 5, 8, 6, 12), 1);  // rows 8 and 9 drawn
  EXPECT_EQ(Set(), (Pixels{{5, 8}, {6, 8}, {5, 9}, {6, 9}}));
  EXPECT_EQ(VrRasterClearRun(buffer_, 0, 3, 5), 1);  // an empty row
  EXPECT_EQ(VrRasterDestroy(nullptr), 0);
}

TEST_F(RunBuffers, DiscsAndThinLines) {
  struct Case {
    int diameter;
    Pixels pixels;
  };
  // The expected disc has three rows of 4 pixels between two rows of 2. It is 5 rows high but 4
  // columns wide, and diameters 4 and 5 both give it.
  Pixels four;
  for (int y = 9; y <= 11; ++y)
    for (int x = 8; x <= 11; ++x) four.insert({x, y});
  for (int y : {8, 12}) four.insert({{9, y}, {10, y}});
  const Case cases[] = {{4, four}, {5, four}, {2, {{9, 10}, {10, 10}}}, {1, {{10, 10}}}, {0, {{10, 10}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.diameter);
    Make(30, 30);
    VrRasterDrawDisc(1, buffer_, 10, 10, c.diameter);
    EXPECT_EQ(Set(), c.pixels);
    // Erasing with the same values must remove exactly what was drawn, which holds only if both
    // modes cover the same pixels.
    VrRasterDrawDisc(0, buffer_, 10, 10, c.diameter);
    EXPECT_TRUE(Set().empty());
    VrRasterDestroy(buffer_);
    buffer_ = nullptr;
  }
  Make(10, 10);
  VrRasterDrawLine(1, buffer_, 0, 0, 4, 2, 1);
  // The ideal line passes through y = 0.5 at x = 1 and 1.5 at x = 3; both halves go to the lower
  // row number.
  EXPECT_EQ(Set(), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
}

// Projects the point onto the line and limits t to 0 to 1, so that beyond an end the distance is
// taken to that end point. A segment of zero length would divide by zero, hence t = 0 there.
double SegmentDistance(double px, double py, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
  double t = len2 == 0 ? 0 : ((px - x1) * dx + (py - y1) * dy) / len2;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

TEST_F(RunBuffers, ThickLinesCoverTheirBand) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 60; ++trial) {
    // Ends lie between 20 and 79 and widths between 2 and 12, so a band stays clear of the
    // buffer's edges and clipping plays no part.
    const int x1 = 20 + random() % 60, y1 = 20 + random() % 60, x2 = 20 + random() % 60, y2 = 20 + random() % 60;
    const int w = 2 + random() % 11;
    SCOPED_TRACE(testing::Message() << x1 << "," << y1 << " " << x2 << "," << y2 << " w " << w);
    Make(100, 100);
    VrRasterDrawLine(1, buffer_, x1, y1, x2, y2, w);
    const Pixels set = Set();
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        const double d = SegmentDistance(x, y, x1, y1, x2, y2);
        // Rounding is allowed for by a zone where either colour passes. At width 6, pixels up to
        // 1.5 from the segment must be black and those beyond 5 must be white.
        if (d <= w / 2.0 - 1.5) {
          EXPECT_TRUE(set.count({x, y})) << "missing " << x << "," << y;
        }
        if (d > w / 2.0 + 2) {
          EXPECT_FALSE(set.count({x, y})) << "stray " << x << "," << y;
        }
      }
    }
    VrRasterDestroy(buffer_);
    buffer_ = nullptr;
  }
}

TEST_F(RunBuffers, QuarterArcStaysInItsQuadrantAndReachesItsEnd) {
  const int cx = 60, cy = 60;
  for (int r : {10, 25, 40}) {
    for (int w : {1, 4, 7}) {
      SCOPED_TRACE(testing::Message() << "r " << r << " w " << w);
      Make(130, 130);
      // The arc runs from straight below the centre to straight right of it, in rows counted
      // downwards, so its pixels belong where x and y are not less than the centre's.
      VrRasterDrawArc(1, buffer_, cx, cy, cx, cy + r, cx + r, cy, w);
      const Pixels set = Set();
      // Half the pen width plus one pixel for rounding, 4.5 at width 7. The same slack applies
      // across the quadrant's borders, where the pen's end overlaps.
      const double reach = w / 2.0 + 1;
      for (auto [x, y] : set) {
        EXPECT_LE(std::abs(std::hypot(x - cx, y - cy) - r), reach) << x << "," << y;
        EXPECT_GE(x, cx - reach);
        EXPECT_GE(y, cy - reach);
      }
      EXPECT_TRUE(set.count({cx + r, cy}));
      EXPECT_TRUE(set.count({cx, cy + r}));
      VrRasterDestroy(buffer_);
      buffer_ = nullptr;
    }
  }
}

TEST_F(RunBuffers, PolygonsFillOneSpanPerRow) {
  Make(20, 20);
  // A concave "U": the notch is filled, as each row gets one span.
  const VrRasterPoint u[] = {{2, 2}, {5, 2}, {5, 8}, {8, 8}, {8, 2}, {11, 2}, {11, 10}, {2, 10}};
  VrRasterFillPolygon(1, buffer_, u, 8);
  const auto runs = Runs();
  // Rows 2 to 10 make 9 runs, from column 2 to 11 in all of them, although columns 6 and 7 are
  // open in the outline above row 8.
  ASSERT_EQ(runs.size(), 9u);
  for (const auto& r : runs) {
    EXPECT_EQ(r[0], 2);
    EXPECT_EQ(r[2], 10);
  }
  VrRasterFillPolygon(0, buffer_, u, 8);
  EXPECT_TRUE(Runs().empty());
  // More than 256 vertices: a regular 400-gon.
  std::vector<VrRasterPoint> round;
  // With radius 8 around 10 the rounded vertices span rows 2 to 18, hence 17 runs. Many
  // neighbouring vertices round to the same pixel, so repeated points are covered too.
  for (int k = 0; k < 400; ++k) {
    const double a = 2 * M_PI * k / 400;
    round.push_back({static_cast<std::uint16_t>(10 + std::lround(8 * std::cos(a))),
                     static_cast<std::uint16_t>(10 + std::lround(8 * std::sin(a)))});
  }
  VrRasterFillPolygon(1, buffer_, round.data(), 400);
  EXPECT_EQ(Runs().size(), 17u);
}

TEST_F(RunBuffers, OutOfMemoryDestroysTheBufferAndEndsTheJob) {
  for (long n = 0; n < 40; ++n) {
    KitFailAllocationsAfter(n);
    // Held in a local and not in buffer_, since a failed drawing call destroys the buffer itself
    // and TearDown would then free it a second time.
    VrRasterBuffer* buffer = nullptr;
    bool failed = false;
    try {
      buffer = VrRasterCreate(50, 50);
      VrRasterDrawLine(1, buffer, 5, 5, 40, 30, 6);
    } catch (const VrFatalError& e) {
      failed = true;
      EXPECT_STREQ(e.what(), "VrRaster - Insufficient memory");
      EXPECT_EQ(VrContext().job_error_code, 6);
    }
    KitFailAllocationsAfter(-1);
    // Only a successful round still owns a buffer; after a failure the pointer may be stale and
    // must not be used.
    if (!failed) VrRasterDestroy(buffer);
    EXPECT_EQ(MemoryUsed(), 0u) << n;
  }
}

}  // namespace
