#include "rastkit/kitalloc.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>
#include <cstdlib>
#include <cstring>

namespace {

// The hidden header keeps the block's size and, for blocks the kit maps itself, the size of
// the mapping (0 for blocks from malloc); it is as large as max_align_t so that the block
// handed out keeps the platform's alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= 2 * sizeof(std::size_t), "the header holds two sizes");

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};
std::atomic<long> allocationsLeft{-1};
std::atomic<long> failingAllocation{-1};

// Counts an allocation against the one-shot failure; true for the one it names.
bool OneShotRefused() {
  long at = failingAllocation.load();
  while (at >= 0) {
    if (failingAllocation.compare_exchange_weak(at, at - 1)) return at == 0;
  }
  return false;
}

bool AllocationRefused() {
  if (OneShotRefused()) return true;
  long left = allocationsLeft.load();
  while (left >= 0) {
    if (left == 0) return true;
    if (allocationsLeft.compare_exchange_weak(left, left - 1)) return false;
  }
  return false;
}

void Account(std::size_t n) {
  std::size_t now = inUse.fetch_add(n) + n;
  std::size_t p = peak.load();
  while (now > p && !peak.compare_exchange_weak(p, now)) {
  }
}

std::size_t SizeOf(void* block) {
  std::size_t n;
  std::memcpy(&n, static_cast<char*>(block) - kHeader, sizeof n);
  return n;
}

std::size_t MappedSizeOf(void* block) {
  std::size_t n;
  std::memcpy(&n, static_cast<char*>(block) - kHeader + sizeof n, sizeof n);
  return n;
}

void* Stamp(char* raw, std::size_t n, std::size_t mapped) {
  std::memcpy(raw, &n, sizeof n);
  std::memcpy(raw + sizeof n, &mapped, sizeof mapped);
  Account(n);
  return raw + kHeader;
}

// Large blocks (a picture's tile table, an undo record) are mapped by the kit and kept for
// reuse when freed, up to kBigCacheBytes: memory new to the process is slow to touch here,
// and malloc gives freed large blocks back to the system, so an image set that is replaced
// by one of the same size (every load of a page) would touch fresh memory again.
constexpr std::size_t kBigBlock = std::size_t{256} << 10;
constexpr std::size_t kBigGrain = std::size_t{64} << 10;
constexpr std::size_t kBigCacheBytes = std::size_t{64} << 20;
constexpr int kBigCacheSlots = 64;

struct BigCache {
  std::mutex lock;
  void* blocks[kBigCacheSlots];
  std::size_t sizes[kBigCacheSlots];
  int count = 0;  // oldest first
  std::size_t bytes = 0;
};

BigCache& Big() {
  static BigCache* cache = new BigCache;  // never destroyed: blocks may be freed during exit
  return *cache;
}

// A mapping of at least `want` bytes (a multiple of kBigGrain), zeroed when asked: a kept one
// of nearly that size, else a fresh one. Null when the system refuses.
char* MapBig(std::size_t want, bool zero, std::size_t* mapped) {
  {
    BigCache& cache = Big();
    std::lock_guard<std::mutex> hold(cache.lock);
    int best = -1;
    for (int i = 0; i < cache.count; ++i) {
      if (cache.sizes[i] >= want && cache.sizes[i] <= want + want / 4 &&
          (best < 0 || cache.sizes[i] < cache.sizes[best])) {
        best = i;
      }
    }
    if (best >= 0) {
      char* raw = static_cast<char*>(cache.blocks[best]);
      *mapped = cache.sizes[best];
      cache.bytes -= *mapped;
      --cache.count;
      for (int i = best; i < cache.count; ++i) {
        cache.blocks[i] = cache.blocks[i + 1];
        cache.sizes[i] = cache.sizes[i + 1];
      }
      if (zero) std::memset(raw, 0, want);
      return raw;
    }
  }
  void* raw = mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
#ifdef MADV_POPULATE_WRITE
  if (want <= kBigCacheBytes) madvise(raw, want, MADV_POPULATE_WRITE);
#endif
  *mapped = want;
  return static_cast<char*>(raw);
}

void UnmapBig(char* raw, std::size_t mapped) {
  if (mapped <= kBigCacheBytes) {
    BigCache& cache = Big();
    std::unique_lock<std::mutex> hold(cache.lock);
    // The oldest blocks make room.
    void* evicted[kBigCacheSlots];
    std::size_t evictedSizes[kBigCacheSlots];
    int gone = 0;
    while (cache.count > 0 && (cache.count == kBigCacheSlots || cache.bytes + mapped > kBigCacheBytes)) {
      evicted[gone] = cache.blocks[0];
      evictedSizes[gone++] = cache.sizes[0];
      cache.bytes -= cache.sizes[0];
      --cache.count;
      for (int i = 0; i < cache.count; ++i) {
        cache.blocks[i] = cache.blocks[i + 1];
        cache.sizes[i] = cache.sizes[i + 1];
      }
    }
    cache.blocks[cache.count] = raw;
    cache.sizes[cache.count++] = mapped;
    cache.bytes += mapped;
    hold.unlock();
    for (int i = 0; i < gone; ++i) munmap(evicted[i], evictedSizes[i]);
    return;
  }
  munmap(raw, mapped);
}

std::atomic<std::size_t> failedAllocations{0};

// Any block: large ones mapped by the kit, others from malloc or calloc.
void* NewBlockOrNull(std::size_t n, bool zero);
void* NewBlock(std::size_t n, bool zero) {
  void* block = NewBlockOrNull(n, zero);
  if (!block) ++failedAllocations;
  return block;
}

void* NewBlockOrNull(std::size_t n, bool zero) {
  if (n > static_cast<std::size_t>(-1) - kHeader - kBigGrain || AllocationRefused()) return nullptr;
  const std::size_t total = n + kHeader;
  if (total >= kBigBlock) {
    std::size_t mapped = 0;
    char* raw = MapBig((total + kBigGrain - 1) / kBigGrain * kBigGrain, zero, &mapped);
    return raw ? Stamp(raw, n, mapped) : nullptr;
  }
  // calloc takes fresh pages from the system as they are (zero) instead of writing them.
  char* raw = static_cast<char*>(zero ? std::calloc(1, total) : std::malloc(total));
  return raw ? Stamp(raw, n, 0) : nullptr;
}

// The tile arena: 1 MiB chunks mapped from the system, aligned to their size so that a tile
// finds its chunk from its address. The first slots of a chunk hold its header and the stack
// of its freed slots (their numbers, so that freeing a tile never writes into it: freeing a
// whole picture touches only the stacks); fresh slots are handed out in address order, freed
// ones from the stack. A chunk whose tiles are all free becomes a spare for the next tiles;
// spares beyond kSpareChunks (a few pages' worth, since memory new to the process is slow to
// touch) go back to the system.
// Only tiles taken count as memory in use.
constexpr std::size_t kTileBlock = 128;
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::uint32_t kChunkSlots = kChunkBytes / kTileBlock;
constexpr std::size_t kSpareChunks = 128;

struct Chunk {
  std::uint32_t freed;  // slots on the stack
  std::uint32_t used;   // tiles taken
  std::uint32_t fresh;  // next slot never handed out
  Chunk* prev;          // in the list of chunks with room
  Chunk* next;
  bool listed;
};
// The header, then the stack of freed slot numbers; tiles from the slot after them.
constexpr std::uint32_t kFirstSlot =
    static_cast<std::uint32_t>((sizeof(Chunk) + kChunkSlots * sizeof(std::uint16_t) + kTileBlock - 1) / kTileBlock);
static_assert(kChunkSlots <= 65536 && sizeof(Chunk) % alignof(std::uint16_t) == 0, "slot numbers fit the stack");

std::uint16_t* FreedSlots(Chunk* c) {
  return reinterpret_cast<std::uint16_t*>(reinterpret_cast<char*>(c) + sizeof(Chunk));
}

struct TilePool {
  std::mutex lock;
  Chunk* room = nullptr;    // chunks in use with a slot to give
  Chunk* spares = nullptr;  // empty chunks, linked through next
  std::size_t spareCount = 0;
  std::size_t held = 0;  // bytes of chunks mapped
};

TilePool& Pool() {
  static TilePool* pool = new TilePool;  // never destroyed: tiles may be freed during exit
  return *pool;
}

bool Full(const Chunk* c) { return c->freed == 0 && c->fresh == kChunkSlots; }

void Link(TilePool& pool, Chunk* c) {
  c->prev = nullptr;
  c->next = pool.room;
  if (pool.room) pool.room->prev = c;
  pool.room = c;
  c->listed = true;
}

void Unlink(TilePool& pool, Chunk* c) {
  if (c->prev) c->prev->next = c->next;
  if (c->next) c->next->prev = c->prev;
  if (pool.room == c) pool.room = c->next;
  c->listed = false;
}

Chunk* NewChunk() {
  // Map twice the size and keep the aligned middle.
  void* raw = mmap(nullptr, 2 * kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t aligned = (start + kChunkBytes - 1) & ~(kChunkBytes - 1);
  if (aligned > start) munmap(raw, aligned - start);
  std::uintptr_t tail = aligned + kChunkBytes, end = start + 2 * kChunkBytes;
  if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
#ifdef MADV_POPULATE_WRITE
  // One call maps the chunk's pages instead of a fault for each page as tiles fill it.
  madvise(reinterpret_cast<void*>(aligned), kChunkBytes, MADV_POPULATE_WRITE);
#endif
  auto* c = reinterpret_cast<Chunk*>(aligned);
  *c = Chunk{0, 0, kFirstSlot, nullptr, nullptr, false};
  return c;
}

Chunk* ChunkOf(void* tile) {
  return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(tile) & ~(kChunkBytes - 1));
}

// A chunk with a slot to give: one in use, else a spare, else a fresh one; null when the
// system refuses. The pool's lock is held.
Chunk* RoomChunk(TilePool& pool) {
  Chunk* c = pool.room;
  if (!c && pool.spares) {
    c = pool.spares;
    pool.spares = c->next;
    --pool.spareCount;
    Link(pool, c);
  }
  if (!c) {
    c = NewChunk();
    if (!c) return nullptr;
    pool.held += kChunkBytes;
    Link(pool, c);
  }
  return c;
}

// Up to `want` tiles from the chunk, freed slots first, then fresh ones in address order;
// answers how many (at least one). The pool's lock is held.
std::size_t TakeTiles(TilePool& pool, Chunk* c, void** tiles, std::size_t want) {
  char* const base = reinterpret_cast<char*>(c);
  const std::uint16_t* stack = FreedSlots(c);
  std::size_t got = 0;
  for (; got < want && c->freed > 0; ++got) tiles[got] = base + std::size_t{stack[--c->freed]} * kTileBlock;
  const std::size_t fresh = std::min<std::size_t>(want - got, kChunkSlots - c->fresh);
  char* next = base + std::size_t{c->fresh} * kTileBlock;
  for (std::size_t k = 0; k < fresh; ++k) tiles[got + k] = next + k * kTileBlock;
  got += fresh;
  c->fresh += static_cast<std::uint32_t>(fresh);
  c->used += static_cast<std::uint32_t>(got);
  if (Full(c)) Unlink(pool, c);
  return got;
}

// Takes a tile off its chunk's count; the pool's lock is held. A chunk left empty becomes
// a spare, or is returned (the caller unmaps it after releasing the lock). Its stack is
// dropped then, so a chunk freed whole does not even write its stack.
Chunk* CountOff(TilePool& pool, void* tile) {
  Chunk* c = ChunkOf(tile);
  if (--c->used > 0) return nullptr;
  if (c->listed) Unlink(pool, c);
  if (pool.spareCount < kSpareChunks) {
    // Its slots are handed out in address order again.
    c->freed = 0;
    c->fresh = kFirstSlot;
    c->next = pool.spares;
    pool.spares = c;
    ++pool.spareCount;
    return nullptr;
  }
  pool.held -= kChunkBytes;
  return c;
}

// Puts a counted-off tile on its chunk's stack, unless its chunk was emptied (and dropped
// its stack); the pool's lock is held and the chunk still mapped.
void ListFree(TilePool& pool, void* tile) {
  Chunk* c = ChunkOf(tile);
  if (c->used == 0) return;
  FreedSlots(c)[c->freed++] =
      static_cast<std::uint16_t>((reinterpret_cast<std::uintptr_t>(tile) & (kChunkBytes - 1)) / kTileBlock);
  if (!c->listed) Link(pool, c);
}

}  // namespace

extern "C" {

void* KitTileAlloc(void) {
  void* tile = nullptr;
  KitTileAllocMany(&tile, 1);
  return tile;
}

std::size_t KitTileAllocMany(void** tiles, std::size_t count) {
  TilePool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  std::size_t got = 0;
  if (failingAllocation.load() < 0 && allocationsLeft.load() < 0) {
    // No refusal is set up: whole runs of a chunk's slots at a time.
    while (got < count) {
      Chunk* c = RoomChunk(pool);
      if (!c) break;
      got += TakeTiles(pool, c, tiles + got, count - got);
    }
  } else {
    for (; got < count && !AllocationRefused(); ++got) {
      Chunk* c = RoomChunk(pool);
      if (!c) break;
      TakeTiles(pool, c, tiles + got, 1);
    }
  }
  Account(kTileBlock * got);
  if (got < count) ++failedAllocations;
  return got;
}

std::size_t KitFailedAllocations(void) { return failedAllocations.load(); }

void KitTileFree(void* tile) { KitTileFreeMany(&tile, 1); }

void KitTileFreeMany(void* const* tiles, std::size_t count) {
  TilePool& pool = Pool();
  Chunk* empty[kSpareChunks];
  std::size_t freed = 0;
  for (std::size_t i = 0; i < count;) {
    std::size_t emptied = 0;
    {
      // Counted off first, then listed: a chunk emptied by the batch skips the second pass.
      std::lock_guard<std::mutex> hold(pool.lock);
      const std::size_t begin = i;
      for (; i < count && emptied < kSpareChunks; ++i) {
        if (!tiles[i]) continue;
        ++freed;
        if (Chunk* c = CountOff(pool, tiles[i])) empty[emptied++] = c;
      }
      for (std::size_t k = begin; k < i; ++k)
        if (tiles[k]) ListFree(pool, tiles[k]);
    }
    for (std::size_t k = 0; k < emptied; ++k) munmap(empty[k], kChunkBytes);
  }
  inUse.fetch_sub(kTileBlock * freed);
}

std::size_t KitTileChunkBytes(void) {
  TilePool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  return pool.held;
}

void* KitAlloc(std::size_t n) { return NewBlock(n, false); }

void* KitCalloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) return nullptr;
  return NewBlock(count * size, true);
}

void* KitRealloc(void* block, std::size_t n) {
  if (!block) return KitAlloc(n);
  void* fresh = KitAlloc(n);
  if (!fresh) return nullptr;
  std::size_t old = SizeOf(block);
  std::memcpy(fresh, block, old < n ? old : n);
  KitFree(block);
  return fresh;
}

void KitFree(void* block) {
  if (!block) return;
  inUse.fetch_sub(SizeOf(block));
  char* raw = static_cast<char*>(block) - kHeader;
  if (const std::size_t mapped = MappedSizeOf(block)) {
    UnmapBig(raw, mapped);
  } else {
    std::free(raw);
  }
}

std::size_t KitMemoryInUse(void) { return inUse.load(); }
std::size_t KitMemoryPeak(void) { return peak.load(); }
void KitResetMemoryPeak(void) { peak.store(inUse.load()); }
void KitFailAllocationsAfter(long count) { allocationsLeft.store(count < 0 ? -1 : count); }
long KitFailAllocationNumber(long n) { return failingAllocation.exchange(n < 0 ? -1 : n); }
}
