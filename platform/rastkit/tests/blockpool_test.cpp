/*
 * Drives a block pool through initialisation, allocation, release and freeing, and judges it by
 * record addresses, the pool's own fields and the kit's count of memory in use. A record comes
 * from the current block while that has a fresh slot, then from the free list, and from a new
 * block when both are used up. Each pool ends with BlockPoolFreeAll, which must bring the memory
 * count back to where it started.
 */
#include "rastkit/blockpool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "rastkit/kitalloc.h"

namespace {

TEST(BlockPool, FillsEachBlockBeforeOpeningTheNext) {
  const std::size_t before = KitMemoryInUse();
  BlockPool pool;
  BlockPoolInit(&pool, 52);
  // 78 records of 52 bytes take 4056 bytes; a 79th would need 4108.
  EXPECT_EQ(pool.slots_per_block, 78);
  std::vector<char*> records;
  for (int i = 0; i < 78; ++i) records.push_back(static_cast<char*>(BlockPoolAlloc(&pool)));
  const std::size_t one_block = KitMemoryInUse() - before;
  EXPECT_GT(one_block, 0u);
  for (int i = 1; i < 78; ++i) EXPECT_EQ(records[i] - records[i - 1], 52);
  void* next = BlockPoolAlloc(&pool);  // the 79th opens a second block
  EXPECT_EQ(KitMemoryInUse() - before, 2 * one_block);
  // A block starts with one pointer, so its first record lies sizeof(void*) past the block's
  // address.
  EXPECT_EQ(pool.current_block, static_cast<char*>(next) - sizeof(void*));
  BlockPoolFreeAll(&pool);
  EXPECT_EQ(KitMemoryInUse(), before);
}

TEST(BlockPool, ReusesReleasedRecordsOnlyOnceTheBlockIsFull) {
  BlockPool pool;
  BlockPoolInit(&pool, 1000);  // four records per block
  void* r = BlockPoolAlloc(&pool);
  BlockPoolAlloc(&pool);
  // Two of the four slots are still fresh here, so r has to wait on the free list through the next
  // two allocations.
  BlockPoolRelease(&pool, r);
  EXPECT_NE(BlockPoolAlloc(&pool), r);  // a fresh slot first
  BlockPoolAlloc(&pool);                // the block is full now
  EXPECT_EQ(BlockPoolAlloc(&pool), r);
  void* fresh = BlockPoolAlloc(&pool);  // free list empty: a new block
  EXPECT_EQ(static_cast<char*>(fresh) - sizeof(void*), pool.current_block);
  BlockPoolFreeAll(&pool);
}

TEST(BlockPool, RefusesRecordsOfNoSizeOrLargerThanABlock) {
  const std::size_t before = KitMemoryInUse();
  // Zero, one byte past the payload and a size far beyond it; the payload itself is the largest
  // size accepted, as shown below.
  for (std::uint32_t size : {0u, static_cast<std::uint32_t>(kBlockPoolPayload) + 1, 1u << 20}) {
    BlockPool pool;
    BlockPoolInit(&pool, size);
    EXPECT_EQ(BlockPoolAlloc(&pool), nullptr) << size;
    BlockPoolFreeAll(&pool);
  }
  EXPECT_EQ(KitMemoryInUse(), before);
  BlockPool largest;
  BlockPoolInit(&largest, static_cast<std::uint32_t>(kBlockPoolPayload));
  EXPECT_NE(BlockPoolAlloc(&largest), nullptr);
  BlockPoolFreeAll(&largest);
}

TEST(BlockPool, RecordsTooSmallForTheLinkAreNeverReused) {
  BlockPool pool;
  BlockPoolInit(&pool, 4);
  std::set<void*> seen;
  for (int i = 0; i < 1023; ++i) seen.insert(BlockPoolAlloc(&pool));
  for (void* r : seen) BlockPoolRelease(&pool, r);
  // A 4-byte record cannot hold an 8-byte link, so releasing it must not make its address come
  // back.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(seen.count(BlockPoolAlloc(&pool)), 0u);
  BlockPoolFreeAll(&pool);
}

TEST(BlockPool, FreeAllStartsOverWithSlotZeroOfANewBlock) {
  BlockPool pool;
  BlockPoolInit(&pool, 16);
  // 600 records of 16 bytes are 9600 bytes, which spreads them over several blocks before the pool
  // is freed.
  for (int i = 0; i < 600; ++i) BlockPoolAlloc(&pool);
  BlockPoolFreeAll(&pool);
  EXPECT_EQ(pool.first_block, nullptr);
  EXPECT_EQ(pool.free_list, nullptr);
  EXPECT_EQ(pool.record_size, 16u);
  void* r = BlockPoolAlloc(&pool);
  EXPECT_EQ(pool.first_block, pool.current_block);
  EXPECT_EQ(static_cast<char*>(r), static_cast<char*>(pool.first_block) + sizeof(void*));
  BlockPoolFreeAll(&pool);
}
}  // namespace
