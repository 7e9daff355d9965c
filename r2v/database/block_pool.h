// The engine's allocation wrappers; the block pool itself is the raster kit's.
//
// V_Malloc/V_Calloc/V_Free serve the result records, vrMalloc/vrCalloc/vrFree the
// recognition stages; both are plain accounted heap allocation. A null result is
// reported by the caller (through Err_Log); the release functions return 1 so that
// they can be used inside expressions.
//
// Result records and their accumulators, the bulk of a result database, come from slot
// pools instead (V_Pool_calloc/V_Pool_free): chunks of the kit's memory cut into slots of
// one size and handed out one after another, so that the records made one after another lie
// one after another in memory. A chunk whose slots are all free goes back to the kit, so a
// database freed whole leaves nothing behind and the next one is laid out afresh, whatever
// the heap's state: record by record from the heap, the records of a second database would
// fill the holes left by the first in no order, and every step along a chain would wait on
// memory once the database outgrows the caches.
#pragma once

#include <cstddef>

#include "rastkit/blockpool.h"

void* V_Malloc(std::size_t bytes);
void* V_Calloc(std::size_t count, std::size_t size);
int V_Free(void* block);

void* vrMalloc(std::size_t bytes);
void* vrCalloc(std::size_t count, std::size_t size);
int vrFree(void* block);

enum V_Pool_kind { V_POOL_RECORD, V_POOL_REGRES, V_POOL_KINDS };

// Bytes from one slot to the next in the pool of blocks of the size: a word naming the slot's
// chunk precedes each block.
inline constexpr std::size_t V_POOL_SLOT_HEADER = sizeof(void*);
constexpr std::size_t V_Pool_slot_bytes(std::size_t block) { return (V_POOL_SLOT_HEADER + block + 7) / 8 * 8; }

// A zeroed slot of the pool's size (sizeof(V_Record), sizeof(V_Regres)), or null when the
// kit refuses memory for a new chunk.
void* V_Pool_calloc(V_Pool_kind kind);
// Gives back a slot of V_Pool_calloc (null is ignored).
void V_Pool_free(void* slot);
// Whether the block is a slot of a pool (taken or free).
bool V_Pool_owns(const void* block);
