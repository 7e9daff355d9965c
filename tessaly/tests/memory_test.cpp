#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tessaly::testing
