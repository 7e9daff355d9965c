#include "base/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/status.h"
#include "qbase/memory.h"

namespace tessaly {
namespace {

// 64-bit running totals; the status record shows them as 32-bit words.
std::atomic<std::uint64_t> gInUse{0};
std::atomic<std::uint64_t> gPeak{0};

void addInUse(std::int64_t delta) {
  std::uint64_t now = gInUse.fetch_add(static_cast<std::uint64_t>(delta)) + static_cast<std::uint64_t>(delta);
  std::uint64_t peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

std::uint32_t clamp32(std::uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(v); }

// Blocks from this size up are mapped by the engine itself rather than taken
// from malloc: they come zeroed without being touched, their pages are only
// faulted in as they are filled, and they grow by remapping, never by copying
// (malloc may place them in its heap, where growing copies them).
constexpr std::size_t kMappedBlockBytes = 1u << 20;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePageAdviceBytes = 8u << 20;

constexpr std::size_t kHugePage = qbase::kHugePageBytes;

// Free heap memory from which releaseArenas gives it back to the system.
constexpr std::size_t kTrimmedHeapBytes = 8u << 20;

std::size_t pagesFor(std::size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

// Faults in the whole pages of [begin, begin + length) at once, ahead of a
// caller that is about to fill them (where the system cannot, nothing).
void populatePages(void* begin, std::size_t length) {
  const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(begin) + length) & ~(kPage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

void adviseHuge(void* begin, std::size_t length) {
  if (length >= kHugePageAdviceBytes) madvise(begin, length, MADV_HUGEPAGE);
}

// Maps length bytes (whole pages) with the protection; a block large enough
// for huge pages starts on a huge-page boundary, so that huge pages back all
// of it rather than the boundaries within, and a move keeps them whole (moved
// to another offset within a huge page, they are split into small pages, each
// of which then costs a fault of its own; on a virtual machine a fault costs
// far more than the bytes it maps). Null when the system refuses.
char* mapRange(std::size_t length, int protection) {
  if (length >= kHugePageAdviceBytes) return static_cast<char*>(qbase::MapOnHugePageBoundary(length, protection));
  void* mapped = mmap(nullptr, length, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
}

// Resizes a mapping to length bytes: in place when it shrinks or is small,
// else moved whole onto a huge-page boundary reserved for it. MAP_FAILED when
// the system refuses.
void* remapRange(char* begin, std::size_t oldLength, std::size_t length) {
  if (length <= oldLength || length < kHugePageAdviceBytes) return mremap(begin, oldLength, length, MREMAP_MAYMOVE);
  char* target = mapRange(length, PROT_NONE);
  if (!target) return MAP_FAILED;
  void* moved = mremap(begin, oldLength, length, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (moved == MAP_FAILED) munmap(target, length);
  return moved;
}

// A chunk of an arena: the bytes of its blocks still in use, and the bytes
// of its pages counted in use (a fresh chunk's pages count as the blocks
// reach them: the pages beyond were never touched and hold no memory).
struct ArenaChunk {
  class Arena* owner;
  std::size_t live;
  std::size_t counted;
};

// The regions the engine mapped: large blocks and the arena's chunks, in
// address order. memFree and memRealloc look a block up here first.
class MappedRegions {
 public:
  struct Region {
    char* begin;
    std::size_t length;
    std::size_t released;  // bytes given back to the system by releasePages
    ArenaChunk* chunk;     // the arena chunk this region is, or null for a block
  };

  Region map(std::size_t bytes, ArenaChunk* chunk) {
    std::size_t length = pagesFor(bytes);
    char* begin = mapRange(length, PROT_READ | PROT_WRITE);
    if (!begin) fatalError(kFatalNoMemory);
    adviseHuge(begin, length);
    Region region{begin, length, 0, chunk};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      regions_.insert(after(region.begin), region);
      widenBounds(region);
    }
    addInUse(static_cast<std::int64_t>(counted(region)));
    return region;
  }

  // Resizes a mapped block, moving it when it must.
  char* remap(const Region& region, std::size_t bytes) {
    std::size_t length = pagesFor(bytes);
    void* moved = remapRange(region.begin, region.length, length);
    if (moved == MAP_FAILED) fatalError(kFatalNoMemory);
    adviseHuge(moved, length);
    // Pages given back before stay given back while they lie within the block.
    std::size_t released = std::min(region.released, length);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      regions_.erase(after(region.begin) - 1);
      changed();
      Region grown{static_cast<char*>(moved), length, released, nullptr};
      regions_.insert(after(grown.begin), grown);
      widenBounds(grown);
    }
    addInUse(static_cast<std::int64_t>(length - released) - static_cast<std::int64_t>(region.length - region.released));
    return static_cast<char*>(moved);
  }

  void unmap(const Region& region) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      regions_.erase(after(region.begin) - 1);
      changed();
    }
    munmap(region.begin, region.length);
    addInUse(-static_cast<std::int64_t>(counted(region)));
  }

  // Gives the whole pages of [from, to) of a mapped block back to the system;
  // false when the range is not within one.
  bool releasePages(char* from, char* to) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = after(from);
    if (next == regions_.begin()) return false;
    Region& r = regions_[static_cast<std::size_t>(next - regions_.begin()) - 1];
    if (r.chunk || to > r.begin + r.length) return false;
    auto first = (reinterpret_cast<std::uintptr_t>(from) + kPage - 1) & ~(kPage - 1);
    auto last = reinterpret_cast<std::uintptr_t>(to) & ~(kPage - 1);
    if (last <= first) return true;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    r.released += last - first;
    changed();
    addInUse(-static_cast<std::int64_t>(last - first));
    return true;
  }

  // The region holding the address, if the engine mapped it. Each thread
  // remembers the last region it found: the many blocks freed one after
  // another from one arena chunk are then found without the lock. The memory
  // is valid while no region has been given back or changed since (the
  // generation counts those changes); a region mapped since cannot hold a
  // block the thread was given before it looked.
  bool find(const void* address, Region& found) const {
    auto at = reinterpret_cast<std::uintptr_t>(address);
    if (at < low_.load(std::memory_order_relaxed) || at >= high_.load(std::memory_order_relaxed)) return false;
    thread_local Region lastFound{};
    thread_local std::uint64_t lastGeneration = 0;
    if (lastGeneration == generation_.load(std::memory_order_acquire) && lastFound.begin &&
        static_cast<const char*>(address) >= lastFound.begin &&
        static_cast<const char*>(address) < lastFound.begin + lastFound.length) {
      found = lastFound;
      return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = after(static_cast<const char*>(address));
    if (next == regions_.begin()) return false;
    const Region& r = *(next - 1);
    if (static_cast<const char*>(address) >= r.begin + r.length) return false;
    found = r;
    lastFound = r;
    lastGeneration = generation_.load(std::memory_order_relaxed);
    return true;
  }

 private:
  // The bytes of the region counted in use: an arena chunk keeps its own count.
  static std::size_t counted(const Region& r) { return r.chunk ? r.chunk->counted : r.length - r.released; }
  std::vector<Region>::const_iterator after(const char* address) const {
    return std::upper_bound(regions_.begin(), regions_.end(), address,
                            [](const char* p, const Region& r) { return p < r.begin; });
  }
  // A region went or changed: the threads' remembered regions no longer hold.
  void changed() { generation_.fetch_add(1, std::memory_order_release); }
  void widenBounds(const Region& r) {
    low_ = std::min(low_.load(), reinterpret_cast<std::uintptr_t>(r.begin));
    high_ = std::max(high_.load(), reinterpret_cast<std::uintptr_t>(r.begin + r.length));
  }

  mutable std::mutex mutex_;
  std::vector<Region> regions_;
  // The span ever mapped: most heap blocks are told apart without the lock.
  std::atomic<std::uintptr_t> low_{UINTPTR_MAX};
  std::atomic<std::uintptr_t> high_{0};
  std::atomic<std::uint64_t> generation_{1};
};

MappedRegions& mapped() {
  static MappedRegions instance;
  return instance;
}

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
  // The common case inline: the block fits the counted pages of the chunk
  // being filled (an arena with no chunk has a null limit, which no block fits).
  void* alloc(std::size_t size, std::size_t align) {
    const auto at = (reinterpret_cast<std::uintptr_t>(next_) + kBlockHeader + align - 1) & ~(align - 1);
    if (size <= kLargestBlock && at + size <= reinterpret_cast<std::uintptr_t>(limit_)) [[likely]]
      return place(reinterpret_cast<char*>(at), size);
    return allocInNewChunk(size, align);
  }

  // A block given up: its chunk goes back once none of its blocks is in use,
  // but one such chunk is kept as the spare the next chunk is taken from. A
  // job that replaces what it copied (the conversion's copy of the read
  // drawing, freed as the converted data sets are made) then writes into
  // pages already there, where fresh pages would each cost the system's
  // zeroing; one spare keeps at most a chunk idle.
  void free(const void* block, const MappedRegions::Region& region) {
    region.chunk->live -= arenaBlockSize(block);
    if (region.chunk->live != 0) return;
    if (region.chunk == filling_) {
      // The chunk being filled holds no block: the next blocks go from its
      // start again, into pages already there, cleared as they are handed out.
      // Blocks made and freed one batch after another (a writer's exploded
      // parts) then keep reusing the same pages instead of filling the chunk.
      next_ = region.begin;
      reused_ = true;
      return;
    }
    if (region.begin == chunks_.back().begin) return;
    if (spare_.begin) {
      drop(region);
      return;
    }
    spare_ = region;
    chunks_.erase(findChunk(region));
  }

  // The block goes where the chunk's counted pages end, counting the pages it
  // reaches, or into the next chunk.
  [[gnu::noinline]] void* allocInNewChunk(std::size_t size, std::size_t align) {
    if (size > kLargestBlock) return memAllocZero(size);
    for (;;) {
      const auto at = (reinterpret_cast<std::uintptr_t>(next_) + kBlockHeader + align - 1) & ~(align - 1);
      if (at + size <= reinterpret_cast<std::uintptr_t>(end_)) {
        countUpTo(at + size);
        return place(reinterpret_cast<char*>(at), size);
      }
      addChunk();
    }
  }

  char* place(char* block, std::size_t size) {
    if (reused_) std::memset(block, 0, size);
    auto stored = static_cast<BlockSize>(size);
    std::memcpy(block - kBlockHeader, &stored, kBlockHeader);
    next_ = block + size;
    filling_->live += size;
    return block;
  }

  // Every block is given up. One chunk of the first size stays as the spare:
  // the next drawing, often as small, fills pages already there, where
  // unmapping and mapping them again costs a small drawing's read more than
  // its parsing (each unmap flushes the TLB; each fresh page is a fault).
  void release() {
    MappedRegions::Region kept{};
    if (kKeepFirstChunk && spare_.begin && spare_.length == kFirstChunk) {
      kept = spare_;
      spare_ = MappedRegions::Region{};
    }
    while (!chunks_.empty()) {
      const MappedRegions::Region last = chunks_.back();
      if (kKeepFirstChunk && !kept.begin && last.length == kFirstChunk) {
        kept = last;
        chunks_.pop_back();
        continue;
      }
      drop(last);
    }
    dropSpare();
    next_ = limit_ = end_ = nullptr;
    filling_ = nullptr;
    reused_ = false;
    chunkSize_ = kFirstChunk;
    if (kept.begin) {
      kept.chunk->live = 0;
      spare_ = kept;
      chunkSize_ = std::min(kFirstChunk * 2, kLargestChunk);  // the spare is the first chunk
    }
  }

  // Gives back the spare, and the newest chunk when none of its blocks is in
  // use (older empty chunks went back as their last block was freed).
  void trim() {
    dropSpare();
    if (chunks_.empty() || chunks_.back().chunk->live != 0) return;
    drop(chunks_.back());
    next_ = limit_ = end_ = nullptr;
    filling_ = nullptr;
  }

  void stats(std::size_t& live, std::size_t& total) const {
    for (const MappedRegions::Region& c : chunks_) {
      live += c.chunk->live;
      total += c.length;
    }
    total += spare_.length;
  }

 private:
  // Chunks grow from a size that suits a small drawing to one that keeps a
  // large drawing's chunks few; larger blocks are blocks of their own.
  static constexpr std::size_t kFirstChunk = 256u << 10;
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool kKeepFirstChunk = false;  // a stale pointer into a freed drawing should fault
#else
  static constexpr bool kKeepFirstChunk = true;
#endif
  static constexpr std::size_t kLargestChunk = 32u << 20;
  static constexpr std::size_t kLargestBlock = 64u << 10;
  // A fresh chunk's pages count in steps that end on huge-page boundaries, so
  // that no huge page the system backs a touched byte with lies beyond them.
  static constexpr std::uintptr_t kCountStep = kHugePage;

  void addChunk() {
    if (!chunks_.empty() && chunks_.back().chunk->live == 0) {
      // The newest chunk is full of freed blocks: fill it again.
      startFilling(chunks_.back(), true);
      return;
    }
    if (spare_.begin) {
      chunks_.push_back(spare_);
      spare_ = MappedRegions::Region{};
      startFilling(chunks_.back(), true);
      return;
    }
    std::size_t bytes = chunkSize_;
    chunkSize_ = std::min(chunkSize_ * 2, kLargestChunk);
    chunks_.push_back(mapped().map(bytes, new ArenaChunk{this, 0, 0}));
    startFilling(chunks_.back(), false);
  }

  // Blocks come zeroed: a fresh chunk's pages are, a reused chunk's blocks are
  // cleared as they are handed out. A reused chunk's pages were touched and
  // count whole; a fresh chunk's count as the blocks reach them.
  void startFilling(const MappedRegions::Region& chunk, bool reused) {
    next_ = chunk.begin;
    end_ = chunk.begin + chunk.length;
    reused_ = reused;
    populate_ = !reused && chunk.length > kFirstChunk;
    filling_ = chunk.chunk;
    limit_ = chunk.begin + filling_->counted;
    if (reused) countUpTo(reinterpret_cast<std::uintptr_t>(end_));
  }

  // Counts the chunk's pages up to the step boundary at or after `to`. The
  // blocks will fill the pages counted: those of a fresh chunk past the first
  // (the drawing has shown itself large) are faulted in together, one system
  // call where each page would cost a fault of its own.
  void countUpTo(std::uintptr_t to) {
    const auto boundary = std::min((to + kCountStep - 1) & ~(kCountStep - 1), reinterpret_cast<std::uintptr_t>(end_));
    if (boundary <= reinterpret_cast<std::uintptr_t>(limit_)) return;
    const std::size_t more = boundary - reinterpret_cast<std::uintptr_t>(limit_);
    if (populate_) populatePages(limit_, more);
    filling_->counted += more;
    addInUse(static_cast<std::int64_t>(more));
    limit_ = reinterpret_cast<char*>(boundary);
  }

  std::vector<MappedRegions::Region>::iterator findChunk(const MappedRegions::Region& region) {
    return std::find_if(chunks_.begin(), chunks_.end(),
                        [&](const MappedRegions::Region& c) { return c.begin == region.begin; });
  }

  void drop(MappedRegions::Region region) {
    chunks_.erase(findChunk(region));
    unmapChunk(region);
  }

  void dropSpare() {
    if (!spare_.begin) return;
    unmapChunk(spare_);
    spare_ = MappedRegions::Region{};
  }

  static void unmapChunk(const MappedRegions::Region& region) {
    mapped().unmap(region);
    delete region.chunk;
  }

  std::vector<MappedRegions::Region> chunks_;  // the newest last
  MappedRegions::Region spare_{};              // an emptied chunk kept for the next
  char* next_ = nullptr;
  char* limit_ = nullptr;  // the end of the pages counted of the chunk being filled
  char* end_ = nullptr;    // the end of the chunk being filled
  bool reused_ = false;    // the chunk being filled held blocks before
  bool populate_ = false;  // its pages are faulted in as they are counted
  ArenaChunk* filling_ = nullptr;
  std::size_t chunkSize_ = kFirstChunk;
};

Arena& arena(ArenaKind kind) {
  static Arena arenas[3];
  return arenas[kind];
}

void* heapAlloc(std::size_t size, bool zeroed = false) {
  // calloc clears the whole usable block, and leaves fresh pages from the
  // system as they come (zero) rather than touch them all up front.
  void* block = zeroed ? std::calloc(1, size == 0 ? 1 : size) : std::malloc(size == 0 ? 1 : size);
  if (!block) fatalError(kFatalNoMemory);
  addInUse(static_cast<std::int64_t>(malloc_usable_size(block)));
  return block;
}

// Moves a block of `kept` bytes to a fresh one of `size` bytes and frees it.
void* moveBlock(void* block, std::size_t kept, std::size_t size) {
  void* moved = memAllocZero(size);
  std::memcpy(moved, block, std::min(kept, size));
  memFree(block);
  return moved;
}

}  // namespace

void* arenaAlloc(ArenaKind kind, std::size_t size, std::size_t align) { return arena(kind).alloc(size, align); }

void trimArena(ArenaKind kind) { arena(kind).trim(); }

void arenaStats(ArenaKind kind, std::size_t& live, std::size_t& total) { arena(kind).stats(live, total); }

void releaseArenas() {
  arena(kTextArena).release();
  arena(kGroupArena).release();
  arena(kComponentArena).release();
  // The database's other blocks were freed just before: a heap left with much
  // free memory (a large drawing's) gives it back to the system rather than
  // keep it for blocks that may never come. A small drawing's few free pages
  // stay for the next: trimming costs a system call per free run of pages,
  // each of which the next drawing then faults in again.
  if (mallinfo2().fordblks >= kTrimmedHeapBytes) malloc_trim(0);
}

bool memReleasePages(void* from, void* to) {
  return mapped().releasePages(static_cast<char*>(from), static_cast<char*>(to));
}

void memPopulate(void* block, std::size_t bytes) { populatePages(block, bytes); }

void* memAllocZero(std::size_t size) {
  if (size >= kMappedBlockBytes) return mapped().map(size, nullptr).begin;
  return heapAlloc(size, true);
}

void* memAllocUncleared(std::size_t size) {
  if (size >= kMappedBlockBytes) return mapped().map(size, nullptr).begin;
  return heapAlloc(size);
}

void* memRealloc(void* block, std::size_t size) {
  if (!block) return memAllocZero(size);
  MappedRegions::Region region;
  if (mapped().find(block, region)) {
    if (region.chunk) {
      BlockSize before = arenaBlockSize(block);
      return size <= before ? block : moveBlock(block, before, size);
    }
    // Mapped blocks stay mapped down to a quarter of the size they start
    // from: a work array cut to what it holds keeps its pages, where a move
    // would copy it into fresh memory.
    if (size >= kMappedBlockBytes / 4) {
      // The same pages (a list grown by powers of two asks again and again):
      // nothing to move, map or account, and no system call.
      if (pagesFor(size) == region.length) return block;
      return mapped().remap(region, size);
    }
    return moveBlock(block, region.length, size);
  }
  std::size_t before = malloc_usable_size(block);
  if (size >= kMappedBlockBytes) return moveBlock(block, before, size);
  void* grown = std::realloc(block, size == 0 ? 1 : size);
  if (!grown) fatalError(kFatalNoMemory);
  // The grown part comes zeroed, as that of every other kind of block: the
  // heap may hand back memory that held another block. The bytes past the
  // size asked for are kept zero too, so that a block shrunk and grown again
  // shows none of what it held.
  std::size_t after = malloc_usable_size(grown);
  if (after > before) std::memset(static_cast<char*>(grown) + before, 0, after - before);
  if (size < before) std::memset(static_cast<char*>(grown) + size, 0, std::min(before, after) - size);
  addInUse(static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before));
  return grown;
}

std::size_t memCapacity(const void* block) {
  if (!block) return 0;
  MappedRegions::Region region;
  if (mapped().find(block, region))
    return region.chunk ? arenaBlockSize(block) : region.length - (static_cast<const char*>(block) - region.begin);
  return malloc_usable_size(const_cast<void*>(block));
}

void memFree(void* block) {
  if (!block) return;
  MappedRegions::Region region;
  if (mapped().find(block, region)) {
    if (region.chunk)
      region.chunk->owner->free(block, region);
    else
      mapped().unmap(region);
    return;
  }
  addInUse(-static_cast<std::int64_t>(malloc_usable_size(block)));
  std::free(block);
}

std::uint32_t memoryInUse() { return clamp32(gInUse.load()); }
std::uint32_t memoryPeak() { return clamp32(gPeak.load()); }
void restartMemoryPeak() { gPeak.store(gInUse.load()); }

void fatalError(int kind) {
  // The line that named a system fault stays the job's cause.
  std::string cause = engine().jobCause;
  appendLog(kind == kFatalNoMemory ? "！ 必要なメモリーを確保できませんでした。" : "！ システム異常。");
  if (kind != kFatalNoMemory && cause.rfind("???", 0) == 0) engine().jobCause = cause;
  throw FatalExit{kind};
}

void checkStopRequest() {
  if (status().stopRequested()) throw FatalExit{kFatalStop};
}

}  // namespace tessaly
