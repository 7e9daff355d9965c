// White images hold no tile directory until written, and undo records hold no tables until
// they record: what each costs, and that every path through such an image reads, writes,
// copies, moves and undoes as with a directory.
#include "reference.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "rastkit/same_pixels.h"

using namespace rastkit_test;
using rastkit::testing::SamePixels;

namespace {

// 3200 x 3200 pixels: 100 x 100 tiles, a directory of 80,000 bytes.
constexpr int kSide = 3200;
constexpr std::size_t kDirectory = 100 * 100 * sizeof(TileEntry);
constexpr std::size_t kSmall = 1024;  // a picture or undo record, with its block header

TEST(LazyImages, WhiteImagesCostTheirRecordUntilWrittenAndGiveTheMemoryBackWhenCleared) {
  const std::size_t before = KitMemoryInUse();
  rastImage image = rastAllocImage(kSide, kSide);
  ASSERT_NE(image, nullptr);
  EXPECT_LT(KitMemoryInUse() - before, kSmall);
  // Reads see white everywhere.
  EXPECT_EQ(rastImageIsAllWhite(image), 1);
  EXPECT_EQ(TPictureTileAt(image, kSide - 1, kSide - 1), kWhiteTile);
  gExtents bounds{1, 1, 1, 1};
  ASSERT_EQ(rastGetImageBounds(image, &bounds), 1);
  EXPECT_EQ(bounds.xmax, 0);
  rastImage whiteCopy = rastCopyImage(image);
  ASSERT_NE(whiteCopy, nullptr);
  EXPECT_LT(KitMemoryInUse() - before, 2 * kSmall);

  // The first write takes the directory and one tile.
  ASSERT_EQ(rastSetRowRun(image, 3000, 10, 12, 1), 1);
  EXPECT_GE(KitMemoryInUse() - before, kDirectory + kTileBytes);
  EXPECT_EQ(TPicturePixelIsBlack(image, 11, 3000), 1);
  EXPECT_EQ(TPicturePixelIsBlack(image, 13, 3000), 0);
  rastImage copy = rastCopyImage(image);
  EXPECT_TRUE(SamePixels(copy, image));

  // Cleared back to white, both give it all back.
  const std::size_t withCopies = KitMemoryInUse();
  rastClearImage(image);
  rastAndNotImage(copy, copy, 0);
  EXPECT_EQ(withCopies - KitMemoryInUse(), 2 * (kDirectory + kTileBytes));
  EXPECT_EQ(rastImageIsAllWhite(copy), 1);
  ASSERT_EQ(rastSetRowRun(copy, 5, 0, kSide - 1, 1), 1);  // and a cleared image is written again
  EXPECT_EQ(rastGetImageWidth(copy), static_cast<std::uint32_t>(kSide));
  EXPECT_EQ(TPicturePixelIsBlack(copy, kSide - 1, 5), 1);

  rastFreeImage(copy);
  rastFreeImage(whiteCopy);
  rastFreeImage(image);
  EXPECT_EQ(KitMemoryInUse(), before);
}

// Every way of writing a white image, with no memory for its directory: the kit's memory
// error, the image white and still usable; with memory, the write lands.
TEST(LazyImages, NoMemoryAtTheFirstWriteLeavesTheImageWhiteAndIntact) {
  const Bits source = RandomBits(100, 130, 9);
  rastImage ink = MakeImage(source);
  std::vector<std::uint32_t> band(5 * kTileWords, 0x00FF00FFu);
  const std::uint32_t columns[] = {0, 2, 4};
  rastGC gc = rastAllocGC();
  rastSetGCColor(gc, 1);
  const gExtents window{3, 3, 60, 40};
  const struct {
    const char* name;
    std::function<bool(rastImage)> write;
    bool inks;
  } writes[] = {
      {"row run", [](rastImage im) { return rastSetRowRun(im, 7, 3, 90, 1) == 1; }, true},
      {"or", [&](rastImage im) { return rastOrImage(im, ink, 0) == 1; }, true},
      {"xor", [&](rastImage im) { return rastXorImage(im, ink, 0) == 1; }, true},
      {"and into a third", [&](rastImage im) { return rastImageAndImage(im, ink, ink) == 1; }, true},
      {"not", [](rastImage im) { return rastNotImage(im) == 1; }, true},
      {"filled rectangle", [&](rastImage im) { return rastDrawFilledRectangle(im, &window, gc) == 1; }, true},
      {"tile words",
       [](rastImage im) {
         std::uint32_t* words = TPictureTileWords(im, 1, 2);
         if (words) words[3] = TileColumnBit(5);
         return words != nullptr;
       },
       true},
      {"band tiles", [&](rastImage im) { return rastPutBandTiles(im, 1, band.data(), columns, 3) == 1; }, true},
      {"band black tiles", [&](rastImage im) { return rastPutBandBlackTiles(im, 1, columns, 3) == 1; }, true},
      {"undo recording", [](rastImage im) { return rastUndoEnableImage(im) == 1; }, false},
  };
  for (const auto& w : writes) {
    rastImage image = rastAllocImage(100, 130);
    {
      FailingAllocator fail;
      rastSetLastError(0);
      EXPECT_FALSE(w.write(image)) << w.name;
      EXPECT_EQ(rastGetLastError(), RAST_ERR_MEMORY) << w.name;
    }
    EXPECT_EQ(Read(image), Bits(100, 130)) << w.name;
    EXPECT_TRUE(w.write(image)) << w.name;
    EXPECT_EQ(rastImageIsAllWhite(image), w.inks ? 0 : 1) << w.name;
    rastFreeImage(image);
  }
  rastFreeGC(gc);
  rastFreeImage(ink);
}

// Moves need no memory, into a white image too: the source's tiles change hands.
TEST(LazyImages, MovesIntoAWhiteImageNeedNoMemory) {
  const Bits bits = RandomBits(70, 100, 4);
  for (auto op : {rastOrImage, rastXorImage, rastAndImage, rastAndNotImage}) {
    rastImage target = rastAllocImage(70, 100);
    rastImage source = MakeImage(bits);
    const bool adds = op == rastOrImage || op == rastXorImage;
    {
      FailingAllocator fail;
      ASSERT_EQ(op(target, source, 1), 1);
    }
    EXPECT_EQ(Read(target), adds ? bits : Bits(70, 100));
    EXPECT_EQ(rastImageIsAllWhite(source), 1);
    ASSERT_EQ(rastSetRowRun(source, 0, 0, 99, 1), 1);  // the source is written again
    EXPECT_EQ(TPicturePixelIsBlack(source, 99, 0), 1);
    rastFreeImage(source);
    rastFreeImage(target);
  }
}

// An undo record takes its tables only while it records; a white image that records,
// changes and undoes comes back white, and redo brings the change again.
TEST(LazyImages, UndoOnAWhiteImageAndTheTablesOnlyWhileRecording) {
  const std::size_t before = KitMemoryInUse();
  rastImage image = rastAllocImage(kSide, kSide);
  ASSERT_EQ(rastUndoProtectImage(image), 1);
  EXPECT_LT(KitMemoryInUse() - before, 2 * kSmall);

  ASSERT_EQ(rastUndoEnableImage(image), 1);  // directory and tables: 8 + 9 bytes a tile
  EXPECT_GE(KitMemoryInUse() - before, kDirectory + 100 * 100 * 9);
  ASSERT_EQ(rastSetRowRun(image, 40, 5, 3000, 1), 1);
  rastImage inquired = rastAllocImage(kSide, kSide);
  ASSERT_EQ(rastUndoInquireImage(image, inquired), 1);
  EXPECT_TRUE(SamePixels(inquired, image));
  ASSERT_EQ(rastUndoToggleImage(image), 1);
  EXPECT_EQ(rastImageIsAllWhite(image), 1);
  ASSERT_EQ(rastUndoToggleImage(image), 1);
  EXPECT_TRUE(SamePixels(inquired, image));

  // Stopping gives the tables back; clearing then gives the directory back.
  ASSERT_EQ(rastUndoDisableImage(image), 1);
  rastClearImage(image);
  rastClearImage(inquired);
  EXPECT_LT(KitMemoryInUse() - before, 3 * kSmall);
  ASSERT_EQ(rastUndoToggleImage(image), 1);  // nothing recorded
  EXPECT_EQ(rastImageIsAllWhite(image), 1);
  rastFreeImage(inquired);
  rastFreeImage(image);
  EXPECT_EQ(KitMemoryInUse(), before);
}

}  // namespace
