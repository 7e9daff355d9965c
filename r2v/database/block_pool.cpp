#include "database/block_pool.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "rastkit/kitalloc.h"
#include "vectorise/least_squares.h"
#include "database/records.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VR_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VR_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#define VR_IS_POISONED(p) (__asan_address_is_poisoned(p) != 0)
#else
#define VR_POISON(p, n) ((void)(p), (void)(n))
#define VR_UNPOISON(p, n) ((void)(p), (void)(n))
#define VR_IS_POISONED(p) ((void)(p), false)
#endif

void* V_Malloc(std::size_t bytes) { return KitAlloc(bytes); }
void* V_Calloc(std::size_t count, std::size_t size) { return KitCalloc(count, size); }
int V_Free(void* block) {
  KitFree(block);
  return 1;
}

void* vrMalloc(std::size_t bytes) { return KitAlloc(bytes); }
void* vrCalloc(std::size_t count, std::size_t size) { return KitCalloc(count, size); }
int vrFree(void* block) {
  KitFree(block);
  return 1;
}

namespace {

// A slot's header word names its chunk while the slot is taken and the chunk's next free slot
// while it is free.
constexpr std::size_t kSlotHeader = V_POOL_SLOT_HEADER;
// A pool's first chunk is small, for the many small databases of tests and of a job's
// objects; then chunks of a MiB, which the kit keeps mapped for reuse once they are freed
// (memory new to the process is slow to touch, and heap memory freed at the heap's top goes
// back to the system).
constexpr std::size_t kSmallChunkBytes = (std::size_t{16} << 10) - 64;
constexpr std::size_t kLargeChunkBytes = (std::size_t{1} << 20) - 64;
constexpr int kSmallChunks = 1;

struct Pool;

struct Chunk {
  Pool* pool;
  std::size_t bytes;
  Chunk* prev;  // in the pool's list of chunks with freed slots
  Chunk* next;
  char* free;           // freed slots, most recent first
  std::uint32_t used;   // slots taken
  std::uint32_t fresh;  // slots never handed out: the lowest `fresh` ones
  bool listed;
};

constexpr std::size_t kChunkHeader = (sizeof(Chunk) + 15) / 16 * 16;

struct Pool {
  std::size_t block;  // bytes handed out
  std::size_t slot;   // bytes a slot takes
  int chunks = 0;
  Chunk* current = nullptr;  // the chunk handing out fresh slots
  Chunk* room = nullptr;     // chunks with freed slots
};

struct Pools {
  std::mutex lock;
  Pool pool[V_POOL_KINDS];
  std::vector<Chunk*> chunks;  // by address, for V_Pool_owns
};

Pools& All() {
  static Pools* pools = [] {
    auto* p = new Pools;  // never destroyed: records may be freed during exit
    const std::size_t sizes[V_POOL_KINDS] = {sizeof(V_Record), sizeof(V_Regres)};
    for (int k = 0; k < V_POOL_KINDS; ++k) {
      Pool& pool = p->pool[k];
      pool.block = sizes[k];
      pool.slot = V_Pool_slot_bytes(sizes[k]);
    }
    return p;
  }();
  return *pools;
}

char* SlotAt(Chunk* c, std::uint32_t i) {
  return reinterpret_cast<char*>(c) + kChunkHeader + std::size_t{i} * c->pool->slot;
}

void Link(Pool& pool, Chunk* c) {
  c->prev = nullptr;
  c->next = pool.room;
  if (pool.room != nullptr) pool.room->prev = c;
  pool.room = c;
  c->listed = true;
}

void Unlink(Pool& pool, Chunk* c) {
  if (c->prev != nullptr) c->prev->next = c->next;
  if (c->next != nullptr) c->next->prev = c->prev;
  if (pool.room == c) pool.room = c->next;
  c->listed = false;
}

Chunk* NewChunk(Pools& all, Pool& pool) {
  const std::size_t bytes = pool.chunks < kSmallChunks ? kSmallChunkBytes : kLargeChunkBytes;
  auto* c = static_cast<Chunk*>(KitAlloc(bytes));
  if (c == nullptr) return nullptr;
  const auto slots = static_cast<std::uint32_t>((bytes - kChunkHeader) / pool.slot);
  *c = Chunk{&pool, bytes, nullptr, nullptr, nullptr, 0, slots, false};
  try {
    all.chunks.insert(std::upper_bound(all.chunks.begin(), all.chunks.end(), c), c);
  } catch (const std::bad_alloc&) {
    KitFree(c);
    return nullptr;
  }
  ++pool.chunks;
  VR_POISON(reinterpret_cast<char*>(c) + kChunkHeader, bytes - kChunkHeader);
  return c;
}

void ReleaseChunk(Pools& all, Chunk* c) {
  all.chunks.erase(std::lower_bound(all.chunks.begin(), all.chunks.end(), c));
  --c->pool->chunks;
  VR_UNPOISON(c, c->bytes);
  KitFree(c);
}

// Whether the kit grants one more allocation: a slot taken from a chunk in hand is asked of
// the kit as a block of no bytes, given back at once, so that the kit's fault injection (which
// the out-of-memory tests sweep over every allocation) reaches each record as it would a block
// of its own.
bool KitGrants() {
  void* probe = KitAlloc(0);
  if (probe == nullptr) return false;
  KitFree(probe);
  return true;
}

}  // namespace

// Fresh slots go first, from the top of the chunk down: a chain made in one go then runs up
// through memory when its records are linked at its head, down when appended. Freed slots are taken
// again once the current chunk has none left, which keeps a freed record's memory unused for
// a while (a stale pointer to it then still meets the sanitizer's poison).
void* V_Pool_calloc(V_Pool_kind kind) {
  Pools& all = All();
  std::lock_guard<std::mutex> hold(all.lock);
  Pool& pool = all.pool[kind];
  Chunk* c = pool.current;
  char* slot;
  if (c != nullptr && c->fresh > 0) {
    if (!KitGrants()) return nullptr;
    slot = SlotAt(c, --c->fresh);
  } else if ((c = pool.room) != nullptr) {
    if (!KitGrants()) return nullptr;
    slot = c->free;
    VR_UNPOISON(slot, kSlotHeader);
    std::memcpy(&c->free, slot, sizeof(char*));
    if (c->free == nullptr) Unlink(pool, c);
  } else {
    c = NewChunk(all, pool);
    if (c == nullptr) return nullptr;
    pool.current = c;
    slot = SlotAt(c, --c->fresh);
  }
  ++c->used;
  VR_UNPOISON(slot, kSlotHeader + pool.block);
  std::memcpy(slot, &c, sizeof(Chunk*));
  std::memset(slot + kSlotHeader, 0, pool.block);
  return slot + kSlotHeader;
}

void V_Pool_free(void* block) {
  if (block == nullptr) return;
  char* slot = static_cast<char*>(block) - kSlotHeader;
  if (VR_IS_POISONED(block)) {
    std::fprintf(stderr, "V_Pool_free: %p is not a taken slot\n", block);
    std::abort();
  }
  Pools& all = All();
  std::lock_guard<std::mutex> hold(all.lock);
  Chunk* c;
  std::memcpy(&c, slot, sizeof(Chunk*));
  Pool& pool = *c->pool;
  std::memcpy(slot, &c->free, sizeof(char*));
  c->free = slot;
  VR_POISON(slot, pool.slot);
  if (--c->used == 0) {
    if (c->listed) Unlink(pool, c);
    if (pool.current == c) pool.current = nullptr;
    ReleaseChunk(all, c);
    return;
  }
  if (!c->listed) Link(pool, c);
}

bool V_Pool_owns(const void* block) {
  Pools& all = All();
  std::lock_guard<std::mutex> hold(all.lock);
  auto it = std::upper_bound(all.chunks.begin(), all.chunks.end(), block,
                             [](const void* p, Chunk* c) { return p < static_cast<const void*>(c); });
  if (it == all.chunks.begin()) return false;
  const Chunk* c = *(it - 1);
  return static_cast<const char*>(block) < reinterpret_cast<const char*>(c) + c->bytes;
}
