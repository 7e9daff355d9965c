#include "reference.h"
#include "tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

using namespace rastkit_test;

namespace {

using KitOp = int (*)(rastImage, rastImage, int);

struct LogicCase {
  const char* name;
  KitOp op;
  std::function<std::uint8_t(std::uint8_t, std::uint8_t)> ref;
};

const LogicCase kCases[] = {
    {"or", rastOrImage, [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a | b; }},
    {"and", rastAndImage, [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a & b; }},
    {"andnot", rastAndNotImage, [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a & (1 - b); }},
    {"xor", rastXorImage, [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a ^ b; }},
};

Bits LogicReference(const LogicCase& c, const Bits& a, const Bits& b) {
  Bits r = a;
  for (std::size_t i = 0; i < r.px.size(); ++i) r.px[i] = c.ref(a.px[i], b.px[i]);
  return r;
}

// Every operation with and without move, on pictures holding every kind of tile, against
// the plain bit array; moving leaves the source white; nothing leaks.
TEST(PixelLogic, MatchesReferenceWithAndWithoutMove) {
  std::size_t before = KitMemoryInUse();
  for (const LogicCase& c : kCases) {
    for (int move = 0; move < 2; ++move) {
      for (unsigned seed = 1; seed < 4; ++seed) {
        Bits a = RandomBits(70, 100, seed), b = RandomBits(70, 100, seed + 100);
        rastImage ia = MakeImage(a), ib = MakeImage(b);
        ASSERT_EQ(c.op(ia, ib, move), 1) << c.name;
        EXPECT_EQ(Read(ia), LogicReference(c, a, b)) << c.name << " move " << move;
        EXPECT_EQ(Read(ib), move ? Bits(70, 100) : b) << c.name;
        rastFreeImage(ia);
        rastFreeImage(ib);
      }
    }
  }
  EXPECT_EQ(KitMemoryInUse(), before);
}

// Or, and, and-not with move are the engine's recovery operations (xor inverts a recorded
// tile under a black source tile, which needs a fresh tile).
TEST(PixelLogic, MoveNeverAllocatesEvenWhileTheTargetRecordsUndo) {
  for (const LogicCase& c : {kCases[0], kCases[1], kCases[2]}) {
    Bits a = RandomBits(64, 96, 5), b = RandomBits(64, 96, 6);
    rastImage ia = MakeImage(a), ib = MakeImage(b);
    ASSERT_TRUE(rastUndoEnableImage(ia));
    {
      FailingAllocator fail;
      EXPECT_EQ(c.op(ia, ib, 1), 1) << c.name;
      EXPECT_EQ(rastUndoToggleImage(ia), 1);
      EXPECT_EQ(Read(ia), a) << c.name;  // the kept state is the state before
      EXPECT_EQ(rastUndoToggleImage(ia), 1);
      EXPECT_EQ(rastUndoResetImage(ia), 1);
      EXPECT_EQ(rastUndoDisableImage(ia), 1);
      EXPECT_EQ(rastClearImage(ib), 1);
      EXPECT_EQ(rastPackWhiteImage(ia), 1);
      EXPECT_EQ(rastUndoAbandonImage(ia), 1);
    }
    EXPECT_EQ(Read(ia), LogicReference(c, a, b)) << c.name;
    EXPECT_TRUE(rastImageIsAllWhite(ib));
    rastFreeImage(ia);
    rastFreeImage(ib);
  }
}

TEST(PixelLogic, CopyingReportsMemoryAndRefusalsHaveTheirCodes) {
  Bits a = RandomBits(64, 64, 8), b = RandomBits(64, 64, 9);
  rastImage ia = MakeImage(a), ib = MakeImage(b);
  rastSetLastError(0);
  {
    FailingAllocator fail;
    rastImage white = rastAllocRegisterImage(ia);
    EXPECT_EQ(white, nullptr);
    rastImage empty = MakeImage(Bits(64, 64));
    (void)empty;
  }
  rastImage empty = MakeImage(Bits(64, 64));
  {
    FailingAllocator fail;
    if (!rastImageIsAllWhite(ib)) {
      EXPECT_EQ(rastOrImage(empty, ib, 0), 0);
      EXPECT_EQ(rastGetLastError(), RAST_ERR_MEMORY);
      EXPECT_EQ(Read(ib), b);  // the source stays whole
    }
  }
  rastImage small = rastAllocImage(10, 10);
  EXPECT_EQ(rastOrImage(ia, small, 0), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_GEOMETRY);
  EXPECT_EQ(rastOrImage(ia, nullptr, 0), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_NO_IMAGE);
  EXPECT_EQ(rastOrImage(ia, ib, 2), 0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_MODE);
  rastUndoEnableImage(ib);
  EXPECT_EQ(rastOrImage(ia, ib, 1), 0);  // a source that records undo is not consumed
  EXPECT_EQ(rastGetLastError(), RAST_ERR_UNDO_ACTIVE);
  EXPECT_EQ(Read(ia), a);
  EXPECT_EQ(Read(ib), b);
  rastFreeImage(small);
  rastFreeImage(empty);
  rastFreeImage(ia);
  rastFreeImage(ib);
}

TEST(PixelLogic, AndIntoThirdImageAndInversion) {
  Bits a = RandomBits(40, 70, 12), b = RandomBits(40, 70, 13);
  rastImage ia = MakeImage(a), ib = MakeImage(b), ic = MakeImage(RandomBits(40, 70, 14));
  ASSERT_TRUE(rastImageAndImage(ic, ia, ib));
  EXPECT_EQ(Read(ic), LogicReference(kCases[1], a, b));
  ASSERT_TRUE(rastNotImage(ia));
  Bits inverted = a;
  for (auto& p : inverted.px) p = 1 - p;
  EXPECT_EQ(Read(ia), inverted);
  gExtents bounds;
  rastGetImageBounds(ia, &bounds);
  EXPECT_LE(bounds.xmax, 70);  // inverted edge tiles stay inside the picture
  rastFreeImage(ia);
  rastFreeImage(ib);
  rastFreeImage(ic);
}

// Undo: toggling twice is the identity; inquire gives exactly the changed pixels; the
// record travels with the handle.
TEST(Undo, ToggleRestoresAndInquireGivesChangedPixels) {
  Bits before = RandomBits(70, 90, 21);
  rastImage image = MakeImage(before);
  ASSERT_TRUE(rastUndoProtectImage(image));
  rastSetRowRun(image, 3, 0, 89, 1);  // not recording yet: becomes part of the baseline
  Bits baseline = Read(image);
  ASSERT_TRUE(rastUndoEnableImage(image));
  rastSetRowRun(image, 10, 5, 80, 1);
  rastSetRowRun(image, 50, 0, 89, 0);
  Bits other = RandomBits(70, 90, 22);
  rastImage src = MakeImage(other);
  rastXorImage(image, src, 0);
  rastNotImage(image);
  Bits after = Read(image);

  rastImage changed = rastAllocRegisterImage(image);
  ASSERT_TRUE(rastUndoInquireImage(image, changed));
  Bits diff = baseline;
  for (std::size_t i = 0; i < diff.px.size(); ++i) diff.px[i] = baseline.px[i] ^ after.px[i];
  EXPECT_EQ(Read(changed), diff);

  rastImage lent = image;  // the engine swaps handles: the record goes with the handle
  image = nullptr;
  ASSERT_TRUE(rastUndoToggleImage(lent));
  EXPECT_EQ(Read(lent), baseline);
  ASSERT_TRUE(rastUndoToggleImage(lent));
  EXPECT_EQ(Read(lent), after);

  // Reset makes the present the baseline; later changes are recorded against it.
  ASSERT_TRUE(rastUndoResetImage(lent));
  rastSetRowRun(lent, 0, 0, 0, 1 - after.at(0, 0));
  ASSERT_TRUE(rastUndoInquireImage(lent, changed));
  EXPECT_EQ(Read(changed).count(), 1);
  ASSERT_TRUE(rastUndoToggleImage(lent));
  EXPECT_EQ(Read(lent), after);

  // Disable forgets and stops: toggling does nothing then.
  ASSERT_TRUE(rastUndoDisableImage(lent));
  rastSetRowRun(lent, 1, 0, 89, 1);
  Bits now = Read(lent);
  ASSERT_TRUE(rastUndoToggleImage(lent));
  EXPECT_EQ(Read(lent), now);
  rastFreeImage(changed);
  rastFreeImage(src);
  rastFreeImage(lent);
}

TEST(Undo, ClearAndPackWhileRecordingAreUndoneExactly) {
  Bits before = RandomBits(64, 64, 31);
  rastImage image = MakeImage(before);
  rastUndoEnableImage(image);
  rastClearImage(image);
  rastPackWhiteImage(image);
  rastUndoToggleImage(image);
  EXPECT_EQ(Read(image), before);
  rastUndoToggleImage(image);
  EXPECT_TRUE(rastImageIsAllWhite(image));
  rastFreeImage(image);  // frees the kept tiles too (ASan would see a leak)
}

}  // namespace

// Copies and combinations take their fresh tiles in batches: running out part way through
// fails the call and leaves no tile behind, and a pass that completes gives every pixel.
TEST(PixelLogic, BatchedFreshTilesLeakNothingWhenMemoryRunsOut) {
  // 625 tiles, every one stored: more than one batch.
  auto dense = [](unsigned seed) {
    std::mt19937 rng(seed);
    Bits b(800, 800);
    for (auto& p : b.px) p = rng() % 16 < 10;
    return b;
  };
  const Bits a = dense(11), b = dense(12);
  rastImage source = MakeImage(a);
  rastImage other = MakeImage(b);
  for (long after : {0L, 1L, 300L, 520L, 624L}) {
    const std::size_t before = KitMemoryInUse();
    {
      FailingAllocator fail(after);
      EXPECT_EQ(rastCopyImage(source), nullptr) << after;
    }
    EXPECT_EQ(KitMemoryInUse(), before) << after;
    rastImage target = rastAllocImage(800, 800);
    ASSERT_EQ(rastNotImage(target), 1);  // black marker tiles: XOR stores every tile anew
    {
      FailingAllocator fail(after);
      EXPECT_EQ(rastXorImage(target, other, 0), 0) << after;
      EXPECT_EQ(rastGetLastError(), RAST_ERR_MEMORY) << after;
    }
    rastFreeImage(target);
    EXPECT_EQ(KitMemoryInUse(), before) << after;
  }
  rastImage copy = rastCopyImage(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Read(copy), a);
  rastImage target = rastAllocImage(800, 800);
  ASSERT_EQ(rastNotImage(target), 1);
  ASSERT_EQ(rastXorImage(target, other, 0), 1);
  Bits expected = b;
  for (auto& p : expected.px) p = !p;
  EXPECT_EQ(Read(target), expected);
  for (rastImage image : {source, other, copy, target}) rastFreeImage(image);
}

namespace {

// A page of random words (columns a multiple of 32) with black and white marker tiles
// among the stored ones, and every seventh entry flagged (readers mask the flag off).
rastImage MarkedPage(int rows, int columns) {
  rastImage page = rastAllocImage(rows, columns);
  const int words = columns / 32;
  std::mt19937 rng(static_cast<unsigned>(rows));
  std::vector<std::uint32_t> row(static_cast<std::size_t>(words));
  for (int y = 0; y < rows; ++y) {
    for (auto& w : row) w = static_cast<std::uint32_t>(rng());
    EXPECT_EQ(rastPutRowWords(page, y, row.data()), 1);
  }
  const std::vector<std::uint32_t> whiteBand(static_cast<std::size_t>(words) * kTileWords, 0);
  for (std::uint32_t ty = 0; ty < page->tileRows; ++ty) {
    std::vector<std::uint32_t> black, white;
    for (std::uint32_t tx = 0; tx < page->tileColumns; ++tx) {
      const std::uint32_t i = ty * page->tileColumns + tx;
      if (i % 23 == 0) black.push_back(tx);
      if (i % 29 == 0 && i % 23 != 0) white.push_back(tx);
    }
    EXPECT_EQ(rastPutBandBlackTiles(page, static_cast<std::int32_t>(ty), black.data(), black.size()), 1);
    EXPECT_EQ(rastPutBandTiles(page, static_cast<std::int32_t>(ty), whiteBand.data(), white.data(), white.size()), 1);
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(page->tileRows) * page->tileColumns; i += 7)
    page->tiles[i] |= kTileFlag;
  return page;
}

}  // namespace

// A copy keeps every tile as it is, markers and stored words alike, drops the entries'
// flags, and takes exactly the storage its stored tiles need: in a small pass and in one
// large enough to write its tiles around the caches (an odd number of tiles, some flagged).
TEST(PixelLogic, CopiesTakeExactlyTheStorageTheirStoredTilesNeed) {
  for (auto [rows, columns] : {std::pair{100, 160}, std::pair{6100, 6048}}) {
    rastImage source = MarkedPage(rows, columns);
    const std::size_t n = static_cast<std::size_t>(source->tileRows) * source->tileColumns;
    std::size_t stored = 0;
    for (std::size_t i = 0; i < n; ++i) stored += TileEntryWords(source->tiles[i]) ? 1 : 0;
    ASSERT_LT(stored, n);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(columns / 32));

    const std::size_t before = KitMemoryInUse();
    KitResetMemoryPeak();
    rastFreeImage(rastAllocRegisterImage(source));
    const std::size_t record = KitMemoryPeak() - before;  // the copy's record alone
    KitResetMemoryPeak();
    rastImage copy = rastCopyImage(source);
    ASSERT_NE(copy, nullptr);
    const std::size_t want = record + n * sizeof(TileEntry) + stored * kTileBytes;
    EXPECT_EQ(KitMemoryInUse() - before, want) << rows;
    EXPECT_EQ(KitMemoryPeak() - before, want) << rows;
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(copy->tiles[i] & kTileFlag, 0u) << i;
      if (!TileEntryWords(source->tiles[i])) {
        ASSERT_EQ(copy->tiles[i], source->tiles[i] & ~kTileFlag) << i;
      }
    }
    std::vector<std::uint32_t> got(row.size());
    for (int y = 0; y < rows; ++y) {
      ASSERT_EQ(rastGetRowWords(source, y, row.data()), 1);
      ASSERT_EQ(rastGetRowWords(copy, y, got.data()), 1);
      ASSERT_EQ(got, row) << rows << " row " << y;
    }
    rastFreeImage(copy);
    EXPECT_EQ(KitMemoryInUse(), before);
    rastFreeImage(source);
  }
}

// A copy that streams its tiles uses 64-byte stores where the processor has them and
// 16-byte ones elsewhere: forced through each in turn, the copies of a page with markers
// and flagged entries give the page's rows.
TEST(PixelLogic, StreamedCopiesGiveThePageThroughNarrowAndWideStores) {
  constexpr int kRows = 6400, kColumns = 6400;  // 40,000 tiles, enough to stream
  rastImage source = MarkedPage(kRows, kColumns);
  rastImage copies[2] = {};
  for (bool narrow : {false, true}) {
    rastkit::ForceNarrowTileCopy(narrow);
    copies[narrow] = rastCopyImage(source);
  }
  rastkit::ForceNarrowTileCopy(false);
  ASSERT_NE(copies[0], nullptr);
  ASSERT_NE(copies[1], nullptr);
  std::vector<std::uint32_t> want(kColumns / 32), got(want.size());
  for (int y = 0; y < kRows; ++y) {
    ASSERT_EQ(rastGetRowWords(source, y, want.data()), 1);
    for (bool narrow : {false, true}) {
      ASSERT_EQ(rastGetRowWords(copies[narrow], y, got.data()), 1);
      ASSERT_EQ(got, want) << (narrow ? "16-byte" : "widest") << " stores, row " << y;
    }
  }
  for (rastImage image : {source, copies[0], copies[1]}) rastFreeImage(image);
}

// Passes that fill tens of thousands of tiles write them differently from small ones: a
// page whose every tile is stored (its last tile column and row cut by the page's edge)
// copies, ORs into white and XORs into black to exactly the expected rows.
TEST(PixelLogic, LargePassesGiveEveryRowExactly) {
  constexpr int kRows = 5800, kColumns = 5800;  // 182 x 182 tiles, all stored
  constexpr int kWords = (kColumns + 31) / 32;
  std::uint32_t lastWordMask = 0;  // the page's columns in its last word
  for (int c = 0; c < kColumns - (kWords - 1) * 32; ++c)
    reinterpret_cast<std::uint8_t*>(&lastWordMask)[c / 8] |= static_cast<std::uint8_t>(0x80 >> (c % 8));
  std::mt19937 rng(21);
  std::vector<std::uint32_t> page(static_cast<std::size_t>(kRows) * kWords);
  for (std::size_t k = 0; k < page.size(); ++k)
    page[k] = static_cast<std::uint32_t>(rng()) & (k % kWords == kWords - 1 ? lastWordMask : ~0u);
  rastImage source = rastAllocImage(kRows, kColumns);
  for (int y = 0; y < kRows; ++y) ASSERT_EQ(rastPutRowWords(source, y, &page[static_cast<std::size_t>(y) * kWords]), 1);

  rastImage white = rastAllocImage(kRows, kColumns), black = rastAllocImage(kRows, kColumns);
  ASSERT_EQ(rastNotImage(black), 1);
  ASSERT_EQ(rastOrImage(white, source, 0), 1);
  ASSERT_EQ(rastXorImage(black, source, 0), 1);
  rastImage copy = rastCopyImage(source);
  ASSERT_NE(copy, nullptr);
  std::vector<std::uint32_t> row(kWords);
  for (int y = 0; y < kRows; ++y) {
    const std::uint32_t* want = &page[static_cast<std::size_t>(y) * kWords];
    rastGetRowWords(copy, y, row.data());
    ASSERT_TRUE(std::equal(row.begin(), row.end(), want)) << "copy, row " << y;
    rastGetRowWords(white, y, row.data());
    ASSERT_TRUE(std::equal(row.begin(), row.end(), want)) << "or, row " << y;
    rastGetRowWords(black, y, row.data());
    for (int k = 0; k < kWords; ++k)
      ASSERT_EQ(row[k], ~want[k] & (k == kWords - 1 ? lastWordMask : ~0u)) << "xor, row " << y << " word " << k;
  }
  for (rastImage image : {source, white, black, copy}) rastFreeImage(image);
}
