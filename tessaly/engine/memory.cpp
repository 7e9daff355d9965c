/*
 * Hands out the engine's memory in two ways and keeps one running total and peak for both. Single
 * blocks come from malloc through memAllocZero and go back through memFree; small arena blocks are
 * cut from shared chunks and go back together in releaseArena. memRealloc and memFree first ask
 * the arena whether it owns a block, since such a block must not reach realloc or free. When
 * malloc fails, fatalError logs and throws, so callers get no null.
 */
#include "engine/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/joblog.h"
#include "engine/status.h"

namespace tessaly {
namespace {

// 64-bit running totals; the status record shows them as 32-bit words.
std::atomic<std::uint64_t> gInUse{0};
std::atomic<std::uint64_t> gPeak{0};

// A negative delta wraps when cast to unsigned, and the sum modulo 2^64 still comes out as the
// subtraction.
void addInUse(std::int64_t delta) {
  std::uint64_t now = gInUse.fetch_add(static_cast<std::uint64_t>(delta)) + static_cast<std::uint64_t>(delta);
  std::uint64_t peak = gPeak.load();
  // A failed exchange reloads peak, so the loop ends once another thread has stored a higher one.
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

std::uint32_t clamp32(std::uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(v); }

// Blocks of the arena carry their size in the bytes before them, so that
// memRealloc can move them.
using BlockSize = std::uint32_t;
constexpr std::size_t kBlockHeader = sizeof(BlockSize);

BlockSize arenaBlockSize(const void* block) {
  BlockSize size;
  std::memcpy(&size, static_cast<const char*>(block) - kBlockHeader, kBlockHeader);
  return size;
}

class Arena {
 public:
  void* alloc(std::size_t size, std::size_t align) {
    // These lie outside the chunks: owns is false for them, so memFree, not release, gives them
    // back.
    if (size > kLargestBlock) return memAllocZero(size);
    for (;;) {
      // Leaves room for the size, then rounds up; align must be a power of two. With next_ at
      // 0x1000 and align 8, the block starts at 0x1008 and its size sits at 0x1004.
      auto at = (reinterpret_cast<std::uintptr_t>(next_) + kBlockHeader + align - 1) & ~(align - 1);
      if (next_ && at + size <= reinterpret_cast<std::uintptr_t>(limit_)) {
        auto* block = reinterpret_cast<char*>(at);
        auto stored = static_cast<BlockSize>(size);
        std::memcpy(block - kBlockHeader, &stored, kBlockHeader);
        next_ = block + size;
        return block;
      }
      // The rest of the old chunk stays unused. Even the smallest chunk is four times
      // kLargestBlock, so the next try fits.
      addChunk();
    }
  }

  bool owns(const void* block) const {
    auto at = reinterpret_cast<std::uintptr_t>(block);
    if (at < low_.load(std::memory_order_relaxed) || at >= high_.load(std::memory_order_relaxed)) return false;
    // Only the last chunk starting at or before the block can hold it. With chunks 100-200 and
    // 300-400, address 250 is tested against end 200 and refused.
    auto after = std::upper_bound(chunks_.begin(), chunks_.end(), static_cast<const char*>(block),
                                  [](const char* p, const Chunk& c) { return p < c.begin; });
    return after != chunks_.begin() && static_cast<const char*>(block) < (after - 1)->end;
  }

  void release() {
    for (const Chunk& c : chunks_) {
      addInUse(-static_cast<std::int64_t>(malloc_usable_size(c.begin)));
      std::free(c.begin);
    }
    chunks_.clear();
    next_ = limit_ = nullptr;
    chunkSize_ = kFirstChunk;
    low_ = UINTPTR_MAX;
    high_ = 0;
  }

 private:
  // Chunks grow from a size that suits a small drawing to one that keeps a
  // large drawing's chunks few; larger blocks are blocks of their own.
  static constexpr std::size_t kFirstChunk = 256u << 10;
  static constexpr std::size_t kLargestChunk = 32u << 20;
  static constexpr std::size_t kLargestBlock = 64u << 10;

  struct Chunk {
    char* begin;
    char* end;
  };

  void addChunk() {
    std::size_t bytes = chunkSize_;
    // Sizes run 256 KiB, 512 KiB and so on; the eighth chunk reaches 32 MiB and later ones stay
    // there.
    chunkSize_ = std::min(chunkSize_ * 2, kLargestChunk);
    auto* begin = static_cast<char*>(std::malloc(bytes));
    if (!begin) fatalError(kFatalNoMemory);
    addInUse(static_cast<std::int64_t>(malloc_usable_size(begin)));
    adviseHugePages(begin, bytes);
    Chunk chunk{begin, begin + bytes};
    chunks_.insert(std::upper_bound(chunks_.begin(), chunks_.end(), begin,
                                    [](const char* p, const Chunk& c) { return p < c.begin; }),
                   chunk);
    low_ = std::min(low_.load(), reinterpret_cast<std::uintptr_t>(chunk.begin));
    high_ = std::max(high_.load(), reinterpret_cast<std::uintptr_t>(chunk.end));
    next_ = chunk.begin;
    limit_ = chunk.end;
  }

  std::vector<Chunk> chunks_;  // in address order
  char* next_ = nullptr;
  char* limit_ = nullptr;
  std::size_t chunkSize_ = kFirstChunk;
  // The span of the chunks: memFree on other threads looks only at these.
  std::atomic<std::uintptr_t> low_{UINTPTR_MAX};
  std::atomic<std::uintptr_t> high_{0};
};

Arena& arena() {
  static Arena instance;
  return instance;
}

}  // namespace

void adviseHugePages(void* block, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = 2u << 20;
  if (bytes < 4 * kHugePage) return;
  // Rounded inwards so that only whole 2 MiB pages inside the block are advised: 8 MiB starting at
  // 3 MiB gives 4 to 10 MiB.
  std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void* arenaAlloc(std::size_t size, std::size_t align) { return arena().alloc(size, align); }

void releaseArena() { arena().release(); }

void* memAllocZero(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) fatalError(kFatalNoMemory);
  // The usable size is counted, not the requested one, because memFree can find only that again.
  std::size_t usable = malloc_usable_size(block);
  std::memset(block, 0, usable);
  addInUse(static_cast<std::int64_t>(usable));
  return block;
}

void* memRealloc(void* block, std::size_t size) {
  if (!block) return memAllocZero(size);
  if (arena().owns(block)) {
    BlockSize before = arenaBlockSize(block);
    if (size <= before) return block;
    void* moved = memAllocZero(size);
    std::memcpy(moved, block, before);
    return moved;
  }
  // Taken first, since realloc may free the old block.
  std::size_t before = malloc_usable_size(block);
  void* grown = std::realloc(block, size == 0 ? 1 : size);
  if (!grown) fatalError(kFatalNoMemory);
  std::size_t after = malloc_usable_size(grown);
  addInUse(static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before));
  return grown;
}

void memFree(void* block) {
  if (!block || arena().owns(block)) return;
  addInUse(-static_cast<std::int64_t>(malloc_usable_size(block)));
  std::free(block);
}

std::uint32_t memoryInUse() { return clamp32(gInUse.load()); }
std::uint32_t memoryPeak() { return clamp32(gPeak.load()); }

void fatalError(int kind) {
  appendLog(kind == kFatalNoMemory ? "！ 必要なメモリーを確保できませんでした。" : "！ システム異常。");
  throw FatalExit{kind};
}

void checkStopRequest() {
  if (status().stopRequested()) throw FatalExit{kFatalStop};
}

}  // namespace tessaly
