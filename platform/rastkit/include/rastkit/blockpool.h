// A BlockPool hands out records of one fixed size from blocks that hold 4092 bytes of
// records each, and recycles released records through a free list. It fills a block
// completely before it reuses released records, and reuses released records before it
// opens another block; blocks stay until BlockPoolFreeAll. Blocks come from the kit's
// accounted allocator, so the kit's memory figures include them. The kit's run
// pictures and the recognition engine's records both draw from such pools.
#pragma once

#include <cstdint>

// Bytes of records in one block (the block also holds the link to the next block).
inline constexpr std::uint32_t kBlockPoolPayload = 4092;

struct BlockPool {
  void* first_block;       // head of the block list
  void* current_block;     // the last block, from which new slots are cut
  std::int32_t next_slot;  // index of the next unused slot of the current block
  std::int32_t slots_per_block;
  std::uint32_t record_size;
  void* free_list;  // most recently released record; each holds the previous head
};

// An empty pool of records of record_size bytes (1 to 4092); a pool of any other size
// refuses every allocation.
void BlockPoolInit(BlockPool* pool, std::uint32_t record_size);
// A record (contents undefined), or null when no block can be allocated or the pool's
// record size is refused.
void* BlockPoolAlloc(BlockPool* pool);
// Puts the record at the head of the free list. Records too small to hold the list's
// link (smaller than a pointer) are only reclaimed by BlockPoolFreeAll.
void BlockPoolRelease(BlockPool* pool, void* record);
// Frees every block and initialises the pool again with the same record size.
void BlockPoolFreeAll(BlockPool* pool);
