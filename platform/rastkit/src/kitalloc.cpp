#include "rastkit/kitalloc.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>
#include <cstdlib>
#include <cstring>

namespace {

// The hidden word keeps the block's size; it is as large as max_align_t so that the
// block handed out keeps the platform's alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};
std::atomic<long> allocationsLeft{-1};

bool AllocationRefused() {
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

// The tile arena: 1 MiB chunks mapped from the system, aligned to their size so that a tile
// finds its chunk from its address. The first slot of a chunk holds its header; fresh slots
// are handed out in address order, freed ones through the chunk's free list. A chunk whose
// tiles are all free becomes a spare for the next tiles; spares beyond kSpareChunks (a few
// pages' worth, since memory new to the process is slow to touch) go back to the system.
// Only tiles taken count as memory in use.
constexpr std::size_t kTileBlock = 128;
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::uint32_t kChunkSlots = kChunkBytes / kTileBlock;
constexpr std::size_t kSpareChunks = 64;

struct Chunk {
  void* free;           // freed tiles
  std::uint32_t used;   // tiles taken
  std::uint32_t fresh;  // next slot never handed out
  Chunk* prev;          // in the list of chunks with room
  Chunk* next;
  bool listed;
};
static_assert(sizeof(Chunk) <= kTileBlock, "the header fits the first slot");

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

bool Full(const Chunk* c) { return !c->free && c->fresh == kChunkSlots; }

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
  *c = Chunk{nullptr, 0, 1, nullptr, nullptr, false};
  return c;
}

Chunk* ChunkOf(void* tile) {
  return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(tile) & ~(kChunkBytes - 1));
}

}  // namespace

extern "C" {

void* KitTileAlloc(void) {
  if (AllocationRefused()) return nullptr;
  TilePool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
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
  void* tile;
  if (c->free) {
    tile = c->free;
    std::memcpy(&c->free, tile, sizeof(void*));
  } else {
    tile = reinterpret_cast<char*>(c) + std::size_t{c->fresh++} * kTileBlock;
  }
  ++c->used;
  if (Full(c)) Unlink(pool, c);
  Account(kTileBlock);
  return tile;
}

void KitTileFree(void* tile) {
  if (!tile) return;
  inUse.fetch_sub(kTileBlock);
  TilePool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  Chunk* c = ChunkOf(tile);
  std::memcpy(tile, &c->free, sizeof(void*));
  c->free = tile;
  if (!c->listed) Link(pool, c);
  if (--c->used > 0) return;
  Unlink(pool, c);
  if (pool.spareCount < kSpareChunks) {
    // Its slots are handed out in address order again.
    c->free = nullptr;
    c->fresh = 1;
    c->next = pool.spares;
    pool.spares = c;
    ++pool.spareCount;
    return;
  }
  munmap(c, kChunkBytes);
  pool.held -= kChunkBytes;
}

std::size_t KitTileChunkBytes(void) {
  TilePool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  return pool.held;
}

void* KitAlloc(std::size_t n) {
  if (n > static_cast<std::size_t>(-1) - kHeader || AllocationRefused()) return nullptr;
  char* raw = static_cast<char*>(std::malloc(n + kHeader));
  if (!raw) return nullptr;
  std::memcpy(raw, &n, sizeof n);
  Account(n);
  return raw + kHeader;
}

void* KitCalloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) return nullptr;
  const std::size_t n = count * size;
  if (n > static_cast<std::size_t>(-1) - kHeader || AllocationRefused()) return nullptr;
  // calloc takes fresh pages from the system as they are (zero) instead of writing them.
  char* raw = static_cast<char*>(std::calloc(1, n + kHeader));
  if (!raw) return nullptr;
  std::memcpy(raw, &n, sizeof n);
  Account(n);
  return raw + kHeader;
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
  std::free(static_cast<char*>(block) - kHeader);
}

std::size_t KitMemoryInUse(void) { return inUse.load(); }
std::size_t KitMemoryPeak(void) { return peak.load(); }
void KitResetMemoryPeak(void) { peak.store(inUse.load()); }
void KitFailAllocationsAfter(long count) { allocationsLeft.store(count < 0 ? -1 : count); }
}
