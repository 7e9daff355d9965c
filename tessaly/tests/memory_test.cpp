#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/memory.h"

namespace tessaly::testing {
namespace {

std::size_t mappedBytes(ArenaKind kind) {
  std::size_t live = 0, mapped = 0;
  arenaStats(kind, live, mapped);
  return mapped;
}

bool within(const char* p, const char* begin, const char* end) { return p >= begin && p < end; }

// The component arena is filled only by a job's thread, so a test has it to itself.
TEST(ComponentArena, AnEmptiedChunkIsFilledAgainWithZeroedBlocksBeforeAnyNewOne) {
  constexpr ArenaKind kArena = kComponentArena;
  constexpr std::size_t kBlock = 1000;
  trimArena(kArena);  // the small chunk a freed database leaves for the next
  ASSERT_EQ(mappedBytes(kArena), 0u) << "another test left blocks in the arena";
  // Blocks until a second chunk is mapped: those before it fill the first.
  std::vector<char*> first;
  char* second = nullptr;
  for (std::size_t before = 0;;) {
    auto* block = static_cast<char*>(arenaAlloc(kArena, kBlock, 8));
    std::memset(block, 0xAB, kBlock);
    if (before != 0 && mappedBytes(kArena) != before) {
      second = block;
      break;
    }
    before = mappedBytes(kArena);
    first.push_back(block);
  }
  const std::size_t twoChunks = mappedBytes(kArena);
  const char* lowest = first.front();
  const char* highest = first.back() + kBlock;
  for (char* block : first) memFree(block);
  EXPECT_EQ(mappedBytes(kArena), twoChunks) << "the emptied chunk is kept as the spare";

  // Filling the second chunk and more takes the spare, zeroed block by block, and maps nothing.
  std::vector<char*> refill;
  bool reused = false;
  for (std::size_t i = 0; i < 4 * first.size() && !reused; ++i) {
    auto* block = static_cast<char*>(arenaAlloc(kArena, kBlock, 8));
    refill.push_back(block);
    if (!within(block, lowest, highest)) continue;
    reused = true;
    EXPECT_EQ(std::memcmp(block, std::vector<char>(kBlock, 0).data(), kBlock), 0);
  }
  EXPECT_TRUE(reused) << "no block came from the emptied chunk";
  EXPECT_EQ(mappedBytes(kArena), twoChunks);

  // With everything freed, one emptied chunk stays as the spare until the trim.
  memFree(second);
  for (char* block : refill) memFree(block);
  EXPECT_LE(mappedBytes(kArena), twoChunks);
  trimArena(kArena);
  EXPECT_EQ(mappedBytes(kArena), 0u);
}

// Freeing the whole database keeps at most one small chunk of each arena for
// the next drawing, and the next drawing's blocks from it come zeroed, not
// holding what the freed drawing wrote there.
TEST(TextArena, AFreedDatabaseLeavesAtMostASmallChunkWhoseBlocksComeZeroed) {
  constexpr ArenaKind kArena = kTextArena;
  constexpr std::size_t kBlock = 1000;
  for (ArenaKind kind : {kTextArena, kGroupArena, kComponentArena}) {
    std::size_t live = 0, mapped = 0;
    arenaStats(kind, live, mapped);
    ASSERT_EQ(live, 0u) << "another test left blocks in an arena";
  }
  const std::vector<char> zeros(kBlock, 0);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 100; ++i) {
      auto* block = static_cast<char*>(arenaAlloc(kArena, kBlock, 8));
      EXPECT_EQ(std::memcmp(block, zeros.data(), kBlock), 0) << "round " << round << ", block " << i;
      std::memset(block, 0xAB, kBlock);
    }
    releaseArenas();
    std::size_t live = 0, mapped = 0;
    arenaStats(kArena, live, mapped);
    EXPECT_EQ(live, 0u);
    EXPECT_LE(mapped, std::size_t{256} << 10);
  }
}

// A fresh chunk counts its pages in use as the blocks reach them, not when it
// is mapped: the pages beyond were never touched. What the chunks counted goes
// when they go.
TEST(ComponentArena, AFreshChunkCountsItsPagesAsTheBlocksReachThem) {
  constexpr ArenaKind kArena = kComponentArena;
  constexpr std::size_t kMB = 1u << 20;
  constexpr std::size_t kBlock = 64u << 10;
  trimArena(kArena);  // the small chunk a freed database leaves for the next
  ASSERT_EQ(mappedBytes(kArena), 0u) << "another test left blocks in the arena";
  const std::uint32_t before = memoryInUse();
  auto inUse = [&] { return static_cast<std::size_t>(memoryInUse() - before); };
  std::vector<char*> blocks;
  auto alloc = [&] {
    blocks.push_back(static_cast<char*>(arenaAlloc(kArena, kBlock, 8)));
    blocks.back()[kBlock - 1] = 1;
  };
  // Blocks until a chunk of 16 MB is mapped: it adds one block and at most a
  // step of 2 MB to the memory in use, not its 16 MB.
  std::size_t mapped = 0, counted = 0;
  while (mappedBytes(kArena) - mapped < 16 * kMB) {
    mapped = mappedBytes(kArena);
    counted = inUse();
    alloc();
  }
  EXPECT_LE(inUse() - counted, 2 * kMB);
  EXPECT_LE(counted, mapped);
  // 6 MB more of blocks in that chunk count 6 MB, within the 2 MB step.
  const std::size_t atChunk = inUse();
  for (std::size_t i = 0; i < 6 * kMB / kBlock; ++i) alloc();
  EXPECT_GE(inUse() - atChunk, 6 * kMB - 2 * kMB);
  EXPECT_LE(inUse() - atChunk, 6 * kMB + 2 * kMB);

  // What the chunks counted goes with them.
  for (char* block : blocks) memFree(block);
  trimArena(kArena);
  EXPECT_EQ(mappedBytes(kArena), 0u);
  EXPECT_EQ(memoryInUse(), before);
}

// Blocks made and freed batch after batch (a writer's exploded parts) reuse
// the pages of the chunk being filled, which starts again from its beginning
// once it holds no block: the memory in use stays at a batch rather than
// growing to the chunk's 32 MB, and every block still comes zeroed.
TEST(ComponentArena, BatchesFreedInTurnReuseTheChunkBeingFilled) {
  constexpr ArenaKind kArena = kComponentArena;
  constexpr std::size_t kMB = 1u << 20;
  trimArena(kArena);  // the small chunk a freed database leaves for the next
  ASSERT_EQ(mappedBytes(kArena), 0u) << "another test left blocks in the arena";
  // Blocks until the arena maps its largest chunk, then all of them freed.
  std::vector<void*> filler;
  for (std::size_t mapped = 0; mappedBytes(kArena) - mapped < 32 * kMB;) {
    mapped = mappedBytes(kArena);
    filler.push_back(arenaAlloc(kArena, 64u << 10, 8));
  }
  for (void* block : filler) memFree(block);

  const std::uint32_t before = memoryInUse();
  restartMemoryPeak();
  constexpr std::size_t kBlock = 32u << 10;
  for (int batch = 0; batch < 100; ++batch) {
    std::vector<char*> blocks;
    for (int i = 0; i < 32; ++i) {  // 1 MB a batch
      blocks.push_back(static_cast<char*>(arenaAlloc(kArena, kBlock, 8)));
      ASSERT_EQ(blocks.back()[kBlock / 2], 0) << "batch " << batch;
      std::memset(blocks.back(), 0xAB, kBlock);
    }
    for (char* block : blocks) memFree(block);
  }
  EXPECT_LE(memoryPeak() - before, 2 * kMB) << "100 MB made in batches of 1 MB";
  trimArena(kArena);
  EXPECT_EQ(mappedBytes(kArena), 0u);
}

// Blocks of 8 MB and more start on a huge-page boundary and stay on one as they
// grow, keeping what they held and the pages given back; the accounting
// follows every step and returns to where it started.
TEST(MappedBlocks, LargeBlocksStayOnHugePageBoundariesAsTheyGrow) {
  constexpr std::size_t kMB = 1u << 20;
  constexpr std::uintptr_t kHugePage = 2 * kMB;
  auto onBoundary = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) % kHugePage == 0; };
  const std::uint32_t before = memoryInUse();

  // A small mapped block grown past 8 MB, then again; its bytes go along.
  auto* block = static_cast<unsigned char*>(memAllocZero(3 * kMB));
  for (std::size_t i = 0; i < 3 * kMB; i += 4096) block[i] = static_cast<unsigned char>(i / 4096 + 1);
  for (std::size_t size : {9 * kMB + 100, 40 * kMB}) {
    block = memReallocArray(block, size);
    EXPECT_TRUE(onBoundary(block)) << size;
    EXPECT_EQ(memoryInUse() - before, (size + 4095) / 4096 * 4096) << size;
    for (std::size_t i = 0; i < 3 * kMB; i += 4096)
      ASSERT_EQ(block[i], static_cast<unsigned char>(i / 4096 + 1)) << "byte " << i << " at " << size;
    EXPECT_EQ(block[size - 1], 0) << "the grown part comes zeroed";
    block[size - 1] = 7;
  }

  // Pages given back stay given back when the block moves again.
  ASSERT_TRUE(memReleasePages(block + 8 * kMB, block + 12 * kMB));
  EXPECT_EQ(memoryInUse() - before, 36 * kMB);
  block = memReallocArray(block, 64 * kMB);
  EXPECT_TRUE(onBoundary(block));
  EXPECT_EQ(memoryInUse() - before, 60 * kMB);
  EXPECT_EQ(block[40 * kMB - 1], 7);
  EXPECT_EQ(block[0], 1);
  // Asked again for a size within its pages, the block stays as it is.
  EXPECT_EQ(memReallocArray(block, 64 * kMB - 100), block);
  EXPECT_EQ(memoryInUse() - before, 60 * kMB);

  // A new large block starts on a boundary too; shrinking keeps it in place.
  auto* other = static_cast<char*>(memAllocZero(16 * kMB + 1));
  EXPECT_TRUE(onBoundary(other));
  void* shrunk = memRealloc(other, 9 * kMB);
  EXPECT_EQ(shrunk, other);
  memFree(shrunk);
  memFree(block);
  EXPECT_EQ(memoryInUse(), before);
}

// A heap block grown by memRealloc shows zeros past what it held, even where
// the heap hands back memory another block filled, and after being shrunk
// over bytes it held: callers grow work arrays and clear them whole.
TEST(HeapBlocks, AGrownBlockShowsZerosPastWhatItHeld) {
  constexpr std::size_t kSmall = 24, kLarge = 6000;
  for (int round = 0; round < 8; ++round) {
    // Freed blocks full of bytes, for the heap to hand back.
    std::vector<void*> used;
    for (std::size_t size : {kLarge, 2 * kLarge, kSmall}) {
      used.push_back(memAllocZero(size));
      std::memset(used.back(), 0xCD, size);
    }
    for (void* block : used) memFree(block);

    auto* block = static_cast<unsigned char*>(memAllocZero(kLarge));
    std::memset(block, 0xAB, kLarge);
    block = static_cast<unsigned char*>(memRealloc(block, kSmall));
    block = static_cast<unsigned char*>(memRealloc(block, 3 * kLarge));
    for (std::size_t i = 0; i < 3 * kLarge; ++i)
      ASSERT_EQ(block[i], i < kSmall ? 0xAB : 0) << "byte " << i << ", round " << round;
    memFree(block);
  }
}

}  // namespace
}  // namespace tessaly::testing
