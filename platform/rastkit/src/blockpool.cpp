/*
 * Hands out fixed-size records cut from larger blocks, which are chained so that one call can free
 * them all. Allocation takes an unused slot of the newest block first, then a released record, and
 * only then a new block. BlockPoolInit must run before the other calls.
 */
#include "rastkit/blockpool.h"

#include <cstring>

#include "rastkit/kitalloc.h"

namespace {

// A block: the link to the next block, then the record slots.
constexpr std::size_t kLinkBytes = sizeof(void*);
constexpr std::size_t kBlockBytes = kLinkBytes + kBlockPoolPayload;

void* NextBlock(void* block) {
  void* next;
  std::memcpy(&next, block, sizeof next);
  return next;
}

void SetNextBlock(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

char* Slot(void* block, std::int32_t index, std::uint32_t record_size) {
  return static_cast<char*>(block) + kLinkBytes + static_cast<std::size_t>(index) * record_size;
}

}  // namespace

void BlockPoolInit(BlockPool* pool, std::uint32_t record_size) {
  pool->first_block = nullptr;
  pool->current_block = nullptr;
  pool->record_size = record_size;
  // A size of 0 or beyond a block's payload gets no slots: every allocation is refused.
  const bool fits = record_size >= 1 && record_size <= kBlockPoolPayload;
  pool->slots_per_block = fits ? static_cast<std::int32_t>(kBlockPoolPayload / record_size) : 0;
  // Makes the absent current block look full, so the first allocation never computes a slot from
  // its null pointer.
  pool->next_slot = pool->slots_per_block;
  pool->free_list = nullptr;
}

void* BlockPoolAlloc(BlockPool* pool) {
  if (pool->slots_per_block == 0) return nullptr;
  if (pool->next_slot < pool->slots_per_block) {
    return Slot(pool->current_block, pool->next_slot++, pool->record_size);
  }
  if (pool->free_list != nullptr) {
    void* record = pool->free_list;
    // A released record's first bytes link to the next one. Slots may be unaligned, hence memcpy:
    // with 8-byte pointers, 12-byte records start at offsets 8, 20, 32.
    std::memcpy(&pool->free_list, record, sizeof(void*));
    return record;
  }
  void* block = KitAlloc(kBlockBytes);
  if (block == nullptr) return nullptr;
  SetNextBlock(block, nullptr);
  if (pool->first_block == nullptr)
    pool->first_block = block;
  else
    SetNextBlock(pool->current_block, block);
  pool->current_block = block;
  pool->next_slot = 1;
  return Slot(block, 0, pool->record_size);
}

void BlockPoolRelease(BlockPool* pool, void* record) {
  // A record too small to hold the link is not reused; its slot stays taken until
  // BlockPoolFreeAll.
  if (pool->record_size < sizeof(void*)) return;
  std::memcpy(record, &pool->free_list, sizeof(void*));
  pool->free_list = record;
}

void BlockPoolFreeAll(BlockPool* pool) {
  for (void* block = pool->first_block; block != nullptr;) {
    // The link lives inside the block, so it is read before the block is freed.
    void* next = NextBlock(block);
    KitFree(block);
    block = next;
  }
  BlockPoolInit(pool, pool->record_size);
}
