#include "figures/figheap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "figures/factory.h"
#include "figures/linefigs.h"

using namespace quillarc;

namespace {

struct Block {
  void* at;
  std::size_t size;
  unsigned char mark;
};

// Each block is filled with a mark of its own, so that blocks that overlap show.
Block Stamped(FigureHeap& heap, std::size_t size, unsigned char mark) {
  Block b{heap.Allocate(size), size, mark};
  std::memset(b.at, mark, size);
  return b;
}

bool Intact(const Block& b) {
  const auto* bytes = static_cast<const unsigned char*>(b.at);
  for (std::size_t i = 0; i < b.size; ++i)
    if (bytes[i] != b.mark) return false;
  return true;
}

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(FigureHeap, BlocksOfEverySizeAcrossChunksAreAlignedAndApart) {
  FigureHeap heap;
  std::vector<Block> blocks;
  std::size_t bytes = 0;
  while (bytes < 3 * FigureHeap::kChunkBytes)
    for (std::size_t size = 1; size <= FigureHeap::kLargestBlock; size += 7) {
      blocks.push_back(Stamped(heap, size, static_cast<unsigned char>(blocks.size() * 31 + 1)));
      EXPECT_EQ(Address(blocks.back().at) % FigureHeap::kGrain, 0u) << size;
      bytes += size;
    }
  EXPECT_GE(heap.ChunkCount(), 3u);
  EXPECT_EQ(heap.LiveBlocks(), blocks.size());
  std::size_t spoilt = 0;
  for (const Block& b : blocks) spoilt += Intact(b) ? 0 : 1;
  EXPECT_EQ(spoilt, 0u);
  for (const Block& b : blocks) heap.Release(b.at, b.size);
  EXPECT_EQ(heap.LiveBlocks(), 0u);
  EXPECT_EQ(heap.ChunkCount(), 1u);
}

TEST(FigureHeap, ReleasedBlocksServeTheirSizeAndTheLastOneEmptiesTheHeap) {
  FigureHeap heap;
  void* first = heap.Allocate(40);
  void* a = heap.Allocate(40);
  void* b = heap.Allocate(40);
  heap.Release(a, 40);
  EXPECT_NE(heap.Allocate(64), a);  // another size
  EXPECT_EQ(heap.Allocate(33), a);  // 33 to 48 bytes share blocks
  heap.Release(b, 48);
  EXPECT_EQ(heap.Allocate(48), b);
  // Cut past the first chunk, then release everything: one chunk is kept, its free
  // lists are forgotten, and it is cut again from its start.
  std::vector<void*> more;
  for (std::size_t i = 0; i < FigureHeap::kChunkBytes / 256 + 10; ++i) more.push_back(heap.Allocate(256));
  EXPECT_EQ(heap.ChunkCount(), 2u);
  for (void* p : more) heap.Release(p, 256);
  heap.Release(a, 40);
  heap.Release(b, 48);
  EXPECT_EQ(heap.LiveBlocks(), 2u);  // first and the 64-byte block
  heap.Release(first, 40);
  EXPECT_EQ(heap.LiveBlocks(), 1u);
  EXPECT_EQ(heap.ChunkCount(), 2u);  // not emptied while a block lives
}

TEST(FigureHeap, AnEmptiedHeapStartsItsFirstChunkAgain) {
  FigureHeap heap;
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < FigureHeap::kChunkBytes / 128 + 10; ++i) blocks.push_back(heap.Allocate(128));
  EXPECT_EQ(heap.ChunkCount(), 2u);
  for (void* p : blocks) heap.Release(p, 128);
  EXPECT_EQ(heap.ChunkCount(), 1u);
  // The free lists pointed into the chunk given back; none of that is handed out.
  EXPECT_EQ(heap.Allocate(128), blocks.front());
  EXPECT_EQ(heap.Allocate(128), blocks[1]);
  EXPECT_EQ(heap.Allocate(16), blocks[2]);
}

TEST(FigureHeap, LargeBlocksComeFromTheGlobalAllocator) {
  FigureHeap heap;
  const Block big = Stamped(heap, FigureHeap::kLargestBlock + 1, 7);
  EXPECT_EQ(heap.ChunkCount(), 0u);
  EXPECT_EQ(heap.LiveBlocks(), 0u);
  EXPECT_TRUE(Intact(big));
  heap.Release(big.at, big.size);
  heap.Release(nullptr, 16);
  EXPECT_EQ(heap.LiveBlocks(), 0u);
}

TEST(FigureHeap, ThreadsShareTheHeap) {
  FigureHeap heap;
  std::vector<std::thread> threads;
  std::vector<int> spoilt(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&heap, &spoilt, t] {
      std::vector<Block> held;
      for (int i = 0; i < 20000; ++i) {
        held.push_back(Stamped(heap, 16 + (i % 5) * 24, static_cast<unsigned char>(t * 64 + i % 64)));
        if (held.size() == 50) {
          for (const Block& b : held) {
            spoilt[t] += Intact(b) ? 0 : 1;
            heap.Release(b.at, b.size);
          }
          held.clear();
        }
      }
      for (const Block& b : held) heap.Release(b.at, b.size);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(spoilt, std::vector<int>(4, 0));
  EXPECT_EQ(heap.LiveBlocks(), 0u);
}

// Figures come from the process's heap, except in sanitizer builds, where the sanitizer
// must still catch a figure used after its deletion.
#if !defined(__SANITIZE_ADDRESS__)
TEST(FigureHeap, EveryFigureTypeComesFromTheProcessHeap) {
  const std::size_t before = TheFigureHeap().LiveBlocks();
  std::vector<std::unique_ptr<CFigure>> figures;
  for (int type : {kFigLine, kFigArc, kFigCircle, kFigArrow, kFigText, kFigPoly, kFigOval, kFigEArc, kFigFill,
                   kFigGuide, kFigGroup})
    figures.emplace_back(CreateFigure(type));
  figures.emplace_back(new CFigLine);
  EXPECT_EQ(TheFigureHeap().LiveBlocks(), before + figures.size());
  figures.clear();
  EXPECT_EQ(TheFigureHeap().LiveBlocks(), before);
}
#else
TEST(FigureHeapDeathTest, AFigureUsedAfterItsDeletionIsSeen) {
  EXPECT_DEATH(
      {
        CFigLine* volatile line = new CFigLine;
        delete line;
        line->m_start.x = 1;
      },
      "heap-use-after-free");
}
#endif

}  // namespace
