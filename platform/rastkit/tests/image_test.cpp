/*
 * Checks how images are stored and how rows and bands of them are read and written. An image is a
 * grid of 32 by 32 tiles, where an entry is either a marker for a uniform white or black tile or
 * leads to 32 row words. Most tests fill an image from a random reference bitmap, pass it through
 * one interface and read it back for comparison. Sizes that are not multiples of 32 recur, because
 * pixels beyond the picture in the last tiles must stay hidden.
 */
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace rastkit_test;

namespace {

struct Size {
  int rows, columns;
};

// Cases are named by their sizes ("70x100"), not by the bytes of the record.
void PrintTo(const Size& size, std::ostream* out) { *out << size.rows << "x" << size.columns; }

class TileLayout : public ::testing::TestWithParam<Size> {};

// Direct tile reads, as the engine does them, agree with the kit's pixel test, and stored
// tiles keep the bits outside the picture white.
TEST_P(TileLayout, DirectReadsAgreeWithPixelTestBeforeAndAfterPacking) {
  Size s = GetParam();
  Bits ref = RandomBits(s.rows, s.columns, 7);
  rastImage image = rastAllocImage(s.rows, s.columns);
  ASSERT_TRUE(image);
  // 100 columns need 4 tiles across, since 100 / 32 = 3.125 is rounded up.
  EXPECT_EQ(image->tileColumns, CeilToUnsigned(s.columns / 32.0));
  EXPECT_EQ(image->tileRows, CeilToUnsigned(s.rows / 32.0));
  Write(image, ref);
  // The first pass reads the tiles as written; packing at its end lets the second pass read the
  // same picture with uniform tiles turned into markers.
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < s.rows; ++y)
      for (int x = 0; x < s.columns; ++x) {
        TileEntry e = TPictureTileAt(image, x, y);
        int direct;
        // Markers have no row words, so both colours are tested before the words are read.
        if (TileIsColor(e, 0)) {
          direct = 0;
        } else if (TileIsColor(e, 1)) {
          direct = 1;
        } else {
          direct = (TileEntryWords(e)[y % 32] & TileColumnBit(x % 32)) != 0;
        }
        ASSERT_EQ(direct, ref.at(x, y)) << x << "," << y << " pass " << pass;
        // Fractions are dropped, so x + 0.7 still names column x.
        gPoint p{x + 0.7, y + 0.2};
        ASSERT_EQ(rastPixelIsBlack(image, &p), ref.at(x, y));
        ASSERT_EQ(rastPixelIsWhite(image, &p), 1 - ref.at(x, y));
      }
    for (std::size_t i = 0; i < std::size_t{image->tileRows} * image->tileColumns; ++i) {
      // Null stands for a marker, which has no stored bits to check.
      const std::uint32_t* w = TileEntryWords(image->tiles[i]);
      if (!w) continue;
      int x0 = static_cast<int>(i % image->tileColumns) * 32;
      int y0 = static_cast<int>(i / image->tileColumns) * 32;
      // With 70 rows and 100 columns, the last tile column starts at 96 and bits 4 to 31 lie
      // outside; in the last tile row, rows 6 to 31 do.
      for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
          if (x0 + c >= s.columns || y0 + r >= s.rows) {
            ASSERT_FALSE(w[r] & TileColumnBit(c));
          }
    }
    rastPackBlackImage(image);
    rastPackWhiteImage(image);
  }
  EXPECT_EQ(Read(image), ref);
  rastFreeImage(image);
}

// Whole tiles, a single pixel, one past and one short of a tile, and sizes with partial tiles on
// both sides.
INSTANTIATE_TEST_SUITE_P(Sizes, TileLayout,
                         ::testing::Values(Size{32, 32}, Size{64, 96}, Size{1, 1}, Size{33, 31}, Size{70, 100},
                                           Size{100, 65}));

TEST(TileLayout, ColumnBitIsMostSignificantFirstInMemoryOrder) {
  std::uint32_t w = TileColumnBit(0) | TileColumnBit(9) | TileColumnBit(31);
  unsigned char bytes[4];
  // The bytes are copied out because the rule concerns their order in memory, not the numeric
  // value of the word. Column 9 is the second bit of the second byte, hence 0x40.
  std::memcpy(bytes, &w, 4);
  EXPECT_EQ(bytes[0], 0x80);
  EXPECT_EQ(bytes[1], 0x40);
  EXPECT_EQ(bytes[2], 0x00);
  EXPECT_EQ(bytes[3], 0x01);
}

TEST(TileLayout, UniformTestsIgnoreFlagAndTopBitsAndRejectOtherColours) {
  EXPECT_EQ(TileIsColor(kWhiteTile | kTileFlag, 0), 1);
  EXPECT_EQ(TileIsColor(kBlackTile | kTileFlag, 1), 1);
  // The shift clears the top four bits of the entry, which the test for a marker must not look at.
  EXPECT_EQ(TileIsColor(kBlackTile & (~TileEntry{0} >> 4), 1), 1);
  EXPECT_EQ(TileIsColor(kBlackTile, 0), 0);
  // An entry that is neither marker is not uniform, whatever its value.
  EXPECT_EQ(TileIsColor(0x1000, 1), 0);
  rastSetLastError(0);
  EXPECT_EQ(TileIsColor(kWhiteTile, 2), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_COLOR);
  EXPECT_EQ(CeilToUnsigned(64.0 / 32), 2u);
  // 65 / 32 is just over 2, so one extra pixel costs a whole further tile.
  EXPECT_EQ(CeilToUnsigned(65.0 / 32), 3u);
  EXPECT_EQ(CeilToUnsigned(0.0), 0u);
}

TEST(Images, CreationChecksSizesBeforeAllocating) {
  std::size_t before = KitMemoryInUse();
  rastSetLastError(0);
  EXPECT_EQ(rastAllocImage(0, 10), nullptr);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_GEOMETRY);
  EXPECT_EQ(rastAllocImage(RAST_MAX_SIDE + 1, 10), nullptr);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_TOO_LARGE);
  // In 32 bits, adding 31 to round this side up to whole tiles would wrap to 30, so the size has
  // to be refused before such arithmetic.
  EXPECT_EQ(rastAllocImage(0xFFFFFFFFu, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_TOO_LARGE);
  // Neither side is over the limit alone; the refusal here comes from the two together.
  EXPECT_EQ(rastAllocImage(RAST_MAX_SIDE, RAST_MAX_SIDE), nullptr);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_TOO_LARGE);
  {
    FailingAllocator fail;
    EXPECT_EQ(rastAllocImage(100, 100), nullptr);
    EXPECT_EQ(rastGetLastError(), RAST_ERR_MEMORY);
  }
  // None of the refused creations may leave memory behind, including the one that ran out of it.
  EXPECT_EQ(KitMemoryInUse(), before);
}

TEST(Images, RegisterCopyClearAndQueries) {
  Bits ref = RandomBits(50, 70, 3);
  rastImage image = MakeImage(ref);
  rastSetImageDPI(image, 300, 400);
  EXPECT_EQ(rastGetImageWidth(image), 70u);
  EXPECT_EQ(rastGetImageHeight(image), 50u);
  EXPECT_EQ(rastGetImageRowDPI(image), 300);
  EXPECT_EQ(rastGetImageColumnDPI(image), 400);

  // A register image takes over size and resolution but not pixels.
  rastImage reg = rastAllocRegisterImage(image);
  EXPECT_EQ(rastGetImageWidth(reg), 70u);
  EXPECT_EQ(rastGetImageColumnDPI(reg), 400);
  EXPECT_EQ(rastImageIsAllWhite(reg), 1);

  rastImage copy = rastCopyImage(image);
  EXPECT_EQ(Read(copy), ref);
  EXPECT_EQ(rastGetImageRowDPI(copy), 300);
  EXPECT_EQ(rastImageIsAllWhite(copy), 0);
  rastClearImage(copy);
  EXPECT_EQ(rastImageIsAllWhite(copy), 1);
  EXPECT_EQ(rastGetImageWidth(copy), 70u);

  rastSetLastError(0);
  EXPECT_EQ(rastCopyImage(nullptr), nullptr);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_NO_IMAGE);
  // Column 70 is the first one outside a width of 70. The 0 returned below then means an error and
  // not a black pixel; the last error tells the two apart.
  gPoint outside{70, 3};
  EXPECT_EQ(rastPixelIsWhite(image, &outside), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_RANGE);
  rastFreeImage(copy);
  rastFreeImage(reg);
  rastFreeImage(image);
}

TEST(Images, BoundsOfBlackPixels) {
  rastImage image = rastAllocImage(100, 200);
  gExtents b;
  ASSERT_TRUE(rastGetImageBounds(image, &b));
  EXPECT_EQ(b.xmax, 0);  // all white: four zeros
  rastSetRowRun(image, 40, 33, 35, 1);
  rastSetRowRun(image, 97, 150, 199, 1);
  ASSERT_TRUE(rastGetImageBounds(image, &b));
  EXPECT_EQ(b.xmin, 33);
  EXPECT_EQ(b.ymin, 40);
  // The upper limits are one past the last black pixel: column 199 gives 200 and row 97 gives 98,
  // while the lower limits name the first black pixel itself.
  EXPECT_EQ(b.xmax, 200);
  EXPECT_EQ(b.ymax, 98);
  rastFreeImage(image);
}

// A band's run lists, read tile by tile, are each row's own: white tiles, black tiles alone
// and side by side (merged), black tiles beside stored ones, the partial last tile column
// and the partial last band.
TEST(Rows, BandRunsAreEachRowsRuns) {
  // 70 by 150 pixels make three bands of five tiles; the last band has 6 rows and the last tile
  // column 22 columns.
  Bits ref = RandomBits(70, 150, 5);
  rastImage image = MakeImage(ref);
  for (int y = 0; y < 32; ++y) rastSetRowRun(image, y, 0, 63, 0);
  // Band 0 gets one black tile alone, band 1 two side by side whose runs must merge, and band 2
  // the first tile and the partial last one.
  const std::uint32_t band0[] = {3}, band1[] = {1, 2}, band2[] = {0, 4};
  ASSERT_TRUE(rastPutBandBlackTiles(image, 0, band0, 1));
  ASSERT_TRUE(rastPutBandBlackTiles(image, 1, band1, 2));
  ASSERT_TRUE(rastPutBandBlackTiles(image, 2, band2, 2));
  // 150 columns hold at most 75 runs, so a row needs 150 limits and the closing -1, which fits in
  // 152 entries. The filler 7 keeps an unwritten entry from passing for the end mark.
  std::vector<std::int32_t> lists(32 * 152, 7);
  std::int32_t* rows[32];
  for (int k = 0; k < 32; ++k) rows[k] = lists.data() + k * 152;
  std::int32_t* expected = alloc_sline(150);
  for (int band = 0; band < 3; ++band) {
    ASSERT_TRUE(rastGetBandRuns(image, band, rows));
    for (int y = band * 32; y < std::min(70, band * 32 + 32); ++y) {
      SCOPED_TRACE(y);
      // The single-row reader supplies the expected runs, so the two ways of reading are held
      // against each other.
      ASSERT_TRUE(rastGetRowRuns(image, y, 0, 149, expected));
      int k = 0;
      for (; expected[k] != -1; ++k) ASSERT_EQ(rows[y % 32][k], expected[k]);
      EXPECT_EQ(rows[y % 32][k], -1);
    }
  }
  struct Bad {
    std::int32_t band;
    std::int32_t* const* rows;
    int error;
  };
  for (const Bad& bad : {Bad{3, rows, RAST_ERR_RANGE}, Bad{-1, rows, RAST_ERR_RANGE}, Bad{0, nullptr, RAST_ERR_NO_ARGUMENT}}) {
    rastSetLastError(0);
    EXPECT_EQ(rastGetBandRuns(image, bad.band, bad.rows), 0);
    EXPECT_EQ(rastGetLastError(), bad.error);
  }
  free_sline(expected);
  rastFreeImage(image);
}

TEST(Rows, RunListsAndWordsRoundTrip) {
  Bits ref = RandomBits(40, 100, 11);
  rastImage image = MakeImage(ref);
  std::int32_t* runs = alloc_sline(100);
  rastImage rebuilt = rastAllocRegisterImage(image);
  rastImage fromWords = rastAllocRegisterImage(image);
  std::uint32_t words[4];
  for (int y = 0; y < 40; ++y) {
    ASSERT_TRUE(rastGetRowRuns(image, y, 0, 99, runs));
    for (int k = 0; runs[k] != -1; k += 2) {
      // A run is a start and the column just past its end, so the first is strictly smaller.
      ASSERT_LT(runs[k], runs[k + 1]);
      if (k) {
        ASSERT_LT(runs[k - 1], runs[k]);  // runs are maximal and ordered
      }
    }
    ASSERT_TRUE(rastSetRowRuns(rebuilt, y, runs, 1));
    ASSERT_TRUE(rastGetRowWords(image, y, words));
    ASSERT_TRUE(rastPutRowWords(fromWords, y, words));
  }
  EXPECT_EQ(Read(rebuilt), ref);
  EXPECT_EQ(Read(fromWords), ref);

  // Limits are inclusive; the writer ignores bits past the width; reads beyond are 0.
  rastClearImage(rebuilt);
  rastSetRowRun(rebuilt, 5, 0, 99, 1);
  ASSERT_TRUE(rastGetRowRuns(rebuilt, 5, 10, 20, runs));
  // The second limit is one past the last column asked for, 20, although the row is black far
  // beyond it.
  EXPECT_EQ(runs[0], 10);
  EXPECT_EQ(runs[1], 21);
  EXPECT_EQ(runs[2], -1);
  ASSERT_TRUE(rastGetRowWords(rebuilt, 5, words));
  // 100 columns are three full words and 4 more bits.
  EXPECT_EQ(words[3], TileColumnBit(0) | TileColumnBit(1) | TileColumnBit(2) | TileColumnBit(3));
  words[3] = 0xFFFFFFFFu;
  rastPutRowWords(rebuilt, 6, words);
  // 100 pixels from row 5 and 100 from row 6: the 28 extra bits in the last word are dropped.
  EXPECT_EQ(Read(rebuilt).count(), 200);
  free_sline(runs);
  rastFreeImage(fromWords);
  rastFreeImage(rebuilt);
  rastFreeImage(image);
}

TEST(Rows, BandTilesWriteWhatRowWordsWriteAndKeepUniformTilesAsMarkers) {
  for (Size s : {Size{70, 100}, Size{64, 96}, Size{1, 33}}) {
    Bits ref = RandomBits(s.rows, s.columns, 5);
    // A solid black band (whole tiles and the partial last column) and a white one.
    for (int y = 0; y < s.rows && y < 32; ++y)
      for (int x = 0; x < s.columns; ++x) ref.at(x, y) = 1;
    for (int y = 32; y < s.rows && y < 64; ++y)
      for (int x = 0; x < 32; ++x) ref.at(x, y) = 0;
    rastImage source = MakeImage(ref);
    rastImage target = rastAllocImage(s.rows, s.columns);
    // The target starts with a different random picture, so a tile that is wrongly skipped or
    // wrongly written shows up.
    const Bits before = RandomBits(s.rows, s.columns, 6);
    Write(target, before);
    // Tile by tile, with set bits past the width and below the image that must not show;
    // first the even tile columns only, then all of them.
    const std::uint32_t columns = source->tileColumns;
    std::vector<std::uint32_t> band(columns * 32), even, all;
    for (std::uint32_t tx = 0; tx < columns; ++tx) {
      (tx % 2 ? all : even).push_back(tx);
    }
    // Odd columns come first and even ones after them, for example 1, 3, 0, 2, so the list is not
    // in ascending order.
    all.insert(all.end(), even.begin(), even.end());
    std::vector<std::uint32_t> row(columns);
    std::uint32_t inside = 0;
    // For 100 columns this sets bits 0 to 3; for 96 it sets all 32, and nothing lies past the
    // width.
    for (int c = 0; c <= (s.columns - 1) % 32; ++c) inside |= TileColumnBit(static_cast<unsigned>(c));
    for (const auto* listed : {&even, &all}) {
      for (std::uint32_t ty = 0; ty < source->tileRows; ++ty) {
        // Rows below the image keep these set bits, which the writer has to mask out.
        std::fill(band.begin(), band.end(), 0xFFFFFFFFu);
        for (int r = 0; r < 32 && static_cast<int>(ty * 32) + r < s.rows; ++r) {
          ASSERT_TRUE(rastGetRowWords(source, static_cast<std::int32_t>(ty * 32) + r, row.data()));
          row.back() |= ~inside;
          // The band is laid out tile by tile, 32 words for each tile column, so row r of tile tx
          // is at tx * 32 + r.
          for (std::uint32_t tx = 0; tx < columns; ++tx) band[tx * 32 + r] = row[tx];
        }
        ASSERT_TRUE(
            rastPutBandTiles(target, static_cast<std::int32_t>(ty), band.data(), listed->data(), listed->size()));
      }
      Bits expected = ref;
      // After the first list the odd tile columns must still show the old picture.
      if (listed == &even)
        for (int y = 0; y < s.rows; ++y)
          for (int x = 0; x < s.columns; ++x)
            if (x / 32 % 2) expected.at(x, y) = before.at(x, y);
      EXPECT_EQ(Read(target), expected) << s.rows << " x " << s.columns;
    }
    for (std::uint32_t tx = 0; tx < columns; ++tx) EXPECT_TRUE(TileIsColor(target->tiles[tx], 1));
    // A one-row image has no second band to look at.
    if (s.rows > 32) {
      EXPECT_TRUE(TileIsColor(target->tiles[columns], 0));
    }
    const std::uint32_t outside = columns;
    EXPECT_EQ(rastPutBandTiles(target, static_cast<std::int32_t>(target->tileRows), band.data(), all.data(), 1), 0);
    EXPECT_EQ(rastGetLastError(), RAST_ERR_RANGE);
    EXPECT_EQ(rastPutBandTiles(target, 0, band.data(), &outside, 1), 0);
    EXPECT_EQ(rastGetLastError(), RAST_ERR_RANGE);
    EXPECT_EQ(rastPutBandTiles(target, 0, nullptr, all.data(), 1), 0);
    EXPECT_EQ(rastGetLastError(), RAST_ERR_NO_ARGUMENT);
    rastFreeImage(target);
    rastFreeImage(source);
  }
}

// A band kept as changes of colour: each row word is stored inverted where its column's
// mask says so. Bits the inversion sets past the width and below the image must not show;
// a column black or white throughout comes out as a marker.
TEST(Rows, BandTileRowsTakeTheMaskedRowsInverted) {
  for (Size s : {Size{70, 100}, Size{64, 96}}) {
    Bits ref = RandomBits(s.rows, s.columns, 8);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) ref.at(x, y) = x < 32;  // tile 0 black, tile 1 white
    rastImage source = MakeImage(ref);
    rastImage target = rastAllocImage(s.rows, s.columns);
    Write(target, RandomBits(s.rows, s.columns, 9));
    const std::uint32_t columns = source->tileColumns;
    std::vector<std::uint32_t> band(columns * 32), listed, inverted, row(columns);
    for (std::uint32_t tx = 0; tx < columns; ++tx) listed.push_back(tx);
    std::uint32_t mask = 0x9E3779B9u;
    for (std::uint32_t ty = 0; ty < source->tileRows; ++ty) {
      inverted.clear();
      for (std::uint32_t tx = 0; tx < columns; ++tx) {
        mask = mask * 1664525u + 1013904223u;
        // Tile 0 is black and inverted in full, tile 1 is white and not inverted, so both are
        // stored as zeros and only the mask tells them apart. The other masks are pseudo-random,
        // and their unsigned arithmetic may wrap.
        inverted.push_back(ty == 0 && tx < 2 ? (tx == 0 ? 0xFFFFFFFFu : 0u) : mask);
      }
      for (int r = 0; r < 32; ++r) {
        const bool inside = static_cast<int>(ty * 32) + r < s.rows;
        if (inside) {
          ASSERT_TRUE(rastGetRowWords(source, static_cast<std::int32_t>(ty * 32) + r, row.data()));
        }
        // Bit r of a column's mask governs row r. Rows below the image hold 0 before inversion and
        // so reach the writer as ones where the mask is set.
        for (std::uint32_t tx = 0; tx < columns; ++tx)
          band[tx * 32 + r] = (inside ? row[tx] : 0) ^ ((inverted[tx] >> r) & 1 ? 0xFFFFFFFFu : 0u);
      }
      ASSERT_TRUE(rastPutBandTileRows(target, static_cast<std::int32_t>(ty), band.data(), listed.data(), inverted.data(),
                                      listed.size()));
    }
    EXPECT_EQ(Read(target), ref) << s.rows << " x " << s.columns;
    EXPECT_TRUE(TileIsColor(target->tiles[0], 1));
    EXPECT_TRUE(TileIsColor(target->tiles[1], 0));
    EXPECT_EQ(rastPutBandTileRows(target, 0, band.data(), listed.data(), nullptr, 1), 0);
    EXPECT_EQ(rastGetLastError(), RAST_ERR_NO_ARGUMENT);
    rastFreeImage(target);
    rastFreeImage(source);
  }
}

TEST(Rows, BandBlackTilesBlackenTheListedColumnsInsideTheImageOnly) {
  const Size s{70, 100};  // a partial last row and column of tiles
  const Bits before = RandomBits(s.rows, s.columns, 7);
  rastImage target = rastAllocImage(s.rows, s.columns);
  Write(target, before);
  // The last of the four tile columns covers just columns 96 to 99.
  const std::uint32_t last = target->tileColumns - 1, listed[] = {0, last};
  for (std::int32_t ty : {0, 2}) ASSERT_TRUE(rastPutBandBlackTiles(target, ty, listed, 2));
  Bits expected = before;
  for (int y = 0; y < s.rows; ++y)
    for (int x = 0; x < s.columns; ++x)
      if (y / 32 != 1 && (x / 32 == 0 || x / 32 == static_cast<int>(last))) expected.at(x, y) = 1;
  EXPECT_EQ(Read(target), expected);
  // A partial tile at the corner also becomes a black marker, although most of it lies outside the
  // image.
  EXPECT_TRUE(TileIsColor(target->tiles[2 * target->tileColumns + last], 1));
  EXPECT_EQ(rastPutBandBlackTiles(target, static_cast<std::int32_t>(target->tileRows), listed, 1), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_RANGE);
  const std::uint32_t outside = target->tileColumns;
  EXPECT_EQ(rastPutBandBlackTiles(target, 0, &outside, 1), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_RANGE);
  EXPECT_EQ(rastPutBandBlackTiles(target, 0, nullptr, 1), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_NO_ARGUMENT);
  // The refused calls must not have touched the picture.
  EXPECT_EQ(Read(target), expected);
  rastFreeImage(target);
}

TEST(Rows, PointsBufferAndRoundedSquareRoot) {
  std::int32_t* p = getRastPointsBuffer(1000);
  ASSERT_TRUE(p);
  // A point is two integers, so 1001 points take indices 0 to 2001, and these writes hit the last
  // two.
  p[2 * 1000] = -1;
  p[2 * 1000 + 1] = -1;  // room for count + 1 points
  EXPECT_EQ(rastRoundedSqrt(0), 0);
  EXPECT_EQ(rastRoundedSqrt(2), 1);
  EXPECT_EQ(rastRoundedSqrt(3), 2);   // 1.73
  EXPECT_EQ(rastRoundedSqrt(-8), 3);  // 2.83
  EXPECT_EQ(rastRoundedSqrt(12), 3);  // 3.46
  EXPECT_EQ(rastRoundedSqrt(13), 4);  // 3.61
  // The argument is past the 32-bit range and so is the root, 2147483648.
  EXPECT_EQ(rastRoundedSqrt(1LL << 62), 1LL << 31);
}

}  // namespace
