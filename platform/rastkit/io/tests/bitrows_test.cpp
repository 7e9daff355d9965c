/*
 * Checks the conversions between packed pixel rows and run lists, and the repair of bad lists. A
 * list holds pairs of first pixel and exclusive end, closed by a pair of -1. The first test sends
 * random rows to runs and back and wants the same bytes, padding included.
 */
#include "rastkit/bitrows.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_pages.h"

namespace rastkit {
namespace {

TEST(BitRows, PackedRowsAndRunListsConvertBothWaysAtAnyWidth) {
  for (std::int32_t width : {1, 7, 8, 9, 31, 32, 33, 1728, 5000}) {
    const BitRows page = testing::RandomPage(width, 9, 0.4, 7u + static_cast<std::uint32_t>(width));
    RunList runs;
    std::vector<std::uint8_t> row(page.stride);
    for (std::int32_t y = 0; y < page.height; ++y) {
      PackedRowToRuns(page.Row(y), width, runs);
      ASSERT_EQ(runs.size() % 2, 0u);
      const std::size_t n = runs.size() - 2;  // without the end pair
      for (std::size_t i = 0; i < n; i += 2) {
        EXPECT_LT(runs[i], runs[i + 1]);
        if (i + 2 < n) {
          EXPECT_LT(runs[i + 1], runs[i + 2]) << "runs are separated by white";
        }
      }
      RunsToPackedRow(runs.data(), row.data(), width);
      EXPECT_EQ(0, std::memcmp(row.data(), page.Row(y), page.stride)) << width << " row " << y;
    }
  }
}

TEST(BitRows, PaddingBitsAreNotReadAsPixels) {
  const std::uint8_t row[2] = {0x01, 0xFF};  // width 9: pixel 7 and pixel 8 black, 7 padding bits set
  RunList runs;
  PackedRowToRuns(row, 9, runs);
  EXPECT_EQ(runs, (RunList{7, 9, -1, -1}));
}

TEST(BitRows, RepairClipsSortsAndJoinsRuns) {
  // -3..2 is cut to 0..2, 8..12 and 11..15 overlap and join to 8..15, the empty 20..20 goes, and
  // 30..50 is cut at the width, 40.
  RunList runs{8, 12, -3, 2, 11, 15, 20, 20, 30, 50, -1, -1};
  EXPECT_TRUE(RepairRunList(runs, 40));
  EXPECT_EQ(runs, (RunList{0, 2, 8, 15, 30, 40, -1, -1}));
  // A second pass finds nothing left to change and says so.
  EXPECT_FALSE(RepairRunList(runs, 40));
}

}  // namespace
}  // namespace rastkit
