#include "rastkit/kitalloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

TEST(KitAllocator, AccountsEveryBlockAndKeepsContentsOnRealloc) {
  std::size_t base = KitMemoryInUse();
  char* a = static_cast<char*>(KitAlloc(100));
  ASSERT_TRUE(a);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(KitMemoryInUse(), base + 100);
  std::memcpy(a, "0123456789", 10);
  a = static_cast<char*>(KitRealloc(a, 5));
  ASSERT_TRUE(a);
  EXPECT_EQ(std::memcmp(a, "01234", 5), 0);
  EXPECT_EQ(KitMemoryInUse(), base + 5);
  EXPECT_GE(KitMemoryPeak(), base + 100);

  auto* z = static_cast<unsigned char*>(KitCalloc(4, 8));
  ASSERT_TRUE(z);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(z[i], 0);
  EXPECT_EQ(KitCalloc(static_cast<std::size_t>(-1) / 2, 4), nullptr);  // overflow is refused
  KitFree(z);
  KitFree(a);
  KitFree(nullptr);
  EXPECT_EQ(KitMemoryInUse(), base);
}

TEST(KitAllocator, TileChunksGoBackToTheSystemOnceTheirTilesAreFree) {
  const std::size_t chunk = std::size_t{1} << 20;
  const std::size_t heldBefore = KitTileChunkBytes(), usedBefore = KitMemoryInUse();
  std::vector<void*> tiles;
  const int count = 150 * 8191;  // 150 chunks: more than are kept empty
  for (int i = 0; i < count; ++i) {
    void* t = KitTileAlloc();
    ASSERT_TRUE(t);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(t) % 64, 0u);
    std::memset(t, 0xA5, 8);
    tiles.push_back(t);
  }
  std::vector<void*> sorted = tiles;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(KitMemoryInUse(), usedBefore + std::size_t{128} * count);
  EXPECT_GE(KitTileChunkBytes(), heldBefore + 149 * chunk);
  // Every other tile freed: no chunk is empty, so all stay, and the freed slots are reused.
  for (std::size_t i = 0; i < tiles.size(); i += 2) KitTileFree(tiles[i]);
  const std::size_t heldHalf = KitTileChunkBytes();
  for (std::size_t i = 0; i < tiles.size(); i += 2) tiles[i] = KitTileAlloc();
  EXPECT_EQ(KitTileChunkBytes(), heldHalf);
  for (void* t : tiles) KitTileFree(t);
  EXPECT_LE(KitTileChunkBytes(), heldBefore + 128 * chunk);  // 128 kept empty at most
  EXPECT_EQ(KitMemoryInUse(), usedBefore);
}

// One batch freeing whole chunks and parts of others: the emptied chunks start afresh, the
// others list their freed tiles, and taking as many again hands no tile out twice.
TEST(KitAllocator, ABatchFreeingWholeAndPartChunksHandsEveryTileOutOnce) {
  const std::size_t usedBefore = KitMemoryInUse();
  const auto chunkOf = [](void* t) { return reinterpret_cast<std::uintptr_t>(t) >> 20; };
  std::vector<void*> tiles(6 * 8191);
  ASSERT_EQ(KitTileAllocMany(tiles.data(), tiles.size()), tiles.size());
  // Keep the first tile seen of every other chunk; free the rest at once.
  std::vector<std::uintptr_t> chunks;
  for (void* t : tiles) chunks.push_back(chunkOf(t));
  std::sort(chunks.begin(), chunks.end());
  chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());
  std::vector<void*> kept, freed;
  std::vector<std::uintptr_t> keptChunks;
  for (void* t : tiles) {
    const auto c = chunkOf(t);
    const auto ordinal = std::lower_bound(chunks.begin(), chunks.end(), c) - chunks.begin();
    if (ordinal % 2 && std::find(keptChunks.begin(), keptChunks.end(), c) == keptChunks.end()) {
      keptChunks.push_back(c);
      kept.push_back(t);
    } else {
      freed.push_back(t);
    }
  }
  ASSERT_GE(kept.size(), 2u);
  KitTileFreeMany(freed.data(), freed.size());
  EXPECT_EQ(KitMemoryInUse(), usedBefore + 128 * kept.size());
  std::vector<void*> again(freed.size());
  ASSERT_EQ(KitTileAllocMany(again.data(), again.size()), again.size());
  std::vector<void*> all = again;
  all.insert(all.end(), kept.begin(), kept.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  KitTileFreeMany(again.data(), again.size());
  KitTileFreeMany(kept.data(), kept.size());
  EXPECT_EQ(KitMemoryInUse(), usedBefore);
}

// Large blocks are kept for reuse when freed: a reused block still comes zeroed from
// KitCalloc, contents survive a realloc across the size where blocks are kept, and the
// accounting sees the asked sizes only.
TEST(KitAllocator, LargeBlocksComeBackZeroedAndAccounted) {
  const std::size_t base = KitMemoryInUse();
  const std::size_t big = std::size_t{3} << 20;
  for (int round = 0; round < 3; ++round) {
    auto* block = static_cast<unsigned char*>(KitCalloc(big, 1));
    ASSERT_TRUE(block);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(std::count(block, block + big, 0), static_cast<std::ptrdiff_t>(big)) << "round " << round;
    EXPECT_EQ(KitMemoryInUse(), base + big);
    std::memset(block, 0xC3, big);
    KitFree(block);
  }
  auto* small = static_cast<unsigned char*>(KitAlloc(1000));
  ASSERT_TRUE(small);
  std::memset(small, 7, 1000);
  small = static_cast<unsigned char*>(KitRealloc(small, big));
  ASSERT_TRUE(small);
  EXPECT_EQ(std::count(small, small + 1000, 7), 1000);
  small = static_cast<unsigned char*>(KitRealloc(small, 10));
  ASSERT_TRUE(small);
  EXPECT_EQ(std::count(small, small + 10, 7), 10);
  KitFree(small);
  EXPECT_EQ(KitMemoryInUse(), base);

  // Tiles taken many at once stop where allocations are refused.
  void* tiles[8];
  KitFailAllocationsAfter(5);
  EXPECT_EQ(KitTileAllocMany(tiles, 8), 5u);
  KitFailAllocationsAfter(-1);
  EXPECT_EQ(KitMemoryInUse(), base + 5 * 128);
  KitTileFreeMany(tiles, 5);
  EXPECT_EQ(KitMemoryInUse(), base);
}

// The one-shot failure refuses exactly the allocation it names, counting blocks and tiles
// alike, and none after it; a negative number disarms it, answering whether it was reached.
TEST(KitAllocator, OneShotFailureRefusesOnlyTheNamedAllocation) {
  const std::size_t base = KitMemoryInUse();
  for (long n : {0L, 1L, 4L}) {
    KitFailAllocationNumber(n);
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i) blocks.push_back(KitAlloc(16));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(blocks[i] == nullptr, i == n) << "n " << n << ", allocation " << i;
    for (void* b : blocks) KitFree(b);
  }
  // Tiles taken many at once count one each: the batch stops at the refused one.
  void* tiles[8];
  KitFailAllocationNumber(2);
  EXPECT_EQ(KitTileAllocMany(tiles, 8), 2u);
  EXPECT_EQ(KitTileAllocMany(tiles + 2, 6), 6u);
  KitTileFreeMany(tiles, 8);
  EXPECT_EQ(KitFailAllocationNumber(-1), -1);  // it failed
  // Disarmed before it is reached: it tells how many were still to come.
  KitFailAllocationNumber(2);
  void* block = KitCalloc(2, 8);
  EXPECT_EQ(KitFailAllocationNumber(-1), 1);
  void* next = KitAlloc(8);
  EXPECT_NE(next, nullptr);
  KitFree(next);
  KitFree(block);
  EXPECT_EQ(KitMemoryInUse(), base);
}
