#include "rastkit/kitalloc.h"

#include <atomic>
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

// The tile arena: chunks of tiles threaded on a free list. Chunks stay with the pool for the
// life of the process; only tiles taken count as memory in use.
constexpr std::size_t kTileBlock = 128;
constexpr std::size_t kChunkTiles = 1024;

struct TilePool {
  std::mutex lock;
  void* free = nullptr;
  std::vector<void*> chunks;
};

TilePool& Pool() {
  static TilePool* pool = new TilePool;  // never destroyed: tiles may be freed during exit
  return *pool;
}

bool Grow(TilePool& pool) {
  void* chunk = std::aligned_alloc(64, kTileBlock * kChunkTiles);
  if (!chunk) return false;
  try {
    pool.chunks.push_back(chunk);
  } catch (const std::bad_alloc&) {
    std::free(chunk);
    return false;
  }
  char* base = static_cast<char*>(chunk);
  for (std::size_t k = kChunkTiles; k-- > 0;) {
    void* tile = base + k * kTileBlock;
    std::memcpy(tile, &pool.free, sizeof(void*));
    pool.free = tile;
  }
  return true;
}

}  // namespace

extern "C" {

void* KitTileAlloc(void) {
  if (AllocationRefused()) return nullptr;
  TilePool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  if (!pool.free && !Grow(pool)) return nullptr;
  void* tile = pool.free;
  std::memcpy(&pool.free, tile, sizeof(void*));
  Account(kTileBlock);
  return tile;
}

void KitTileFree(void* tile) {
  if (!tile) return;
  inUse.fetch_sub(kTileBlock);
  TilePool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  std::memcpy(tile, &pool.free, sizeof(void*));
  pool.free = tile;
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
  void* p = KitAlloc(count * size);
  if (p) std::memset(p, 0, count * size);
  return p;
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
