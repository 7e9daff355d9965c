// The raster kit's accounted allocator: every block records its size in a hidden word
// before it, and the kit keeps a running total of memory in use and its peak.
// Kit code and the recognition engine allocate through these so that the engine's
// memory inquiries see every byte.
#pragma once

#include <cstddef>

extern "C" {

// A block of n bytes, or null when memory runs out.
void* KitAlloc(std::size_t n);
// A zero-filled block of count * size bytes, or null (also when the product overflows).
void* KitCalloc(std::size_t count, std::size_t size);
// A new block holding the old contents up to the smaller size; the old block is freed.
// Null when memory runs out, the old block then kept. A null block makes it KitAlloc.
void* KitRealloc(void* block, std::size_t n);
// Frees a block of KitAlloc (null is ignored) and subtracts its size from the total.
void KitFree(void* block);

// Picture tiles: blocks of 128 bytes, 64-byte aligned, from a pooled arena (no system call
// per tile). They count in the memory in use while taken; null when memory runs out.
void* KitTileAlloc(void);
void KitTileFree(void* tile);
// The same for many tiles under one lock: the number of tiles put into `tiles` (fewer than
// `count` when memory runs out); null entries given back are skipped.
std::size_t KitTileAllocMany(void** tiles, std::size_t count);
void KitTileFreeMany(void* const* tiles, std::size_t count);
// Bytes the tile arena holds from the system: chunks of 1 MiB with tiles taken or free. A
// chunk whose tiles are all free is kept for the next tiles while fewer than 128 are kept (the tiles of a few A0
// pages), else it goes back to the system.
std::size_t KitTileChunkBytes(void);

// How many allocations of the kit's allocator have failed since the program started (a
// request for tiles that got fewer counts once): a caller whose step came back with nothing
// tells a lack of memory from a lack of content by it.
std::size_t KitFailedAllocations(void);

// Bytes in use through the kit's allocator, and the highest value reached.
std::size_t KitMemoryInUse(void);
std::size_t KitMemoryPeak(void);
// Sets the peak back to the current use.
void KitResetMemoryPeak(void);

// Fault injection for tests of out-of-memory paths: after `count` more successful
// allocations every allocation fails, until called again; a negative count turns it off.
void KitFailAllocationsAfter(long count);
// One-shot fault injection: only allocation number `n` from now fails (counting from 0, so
// 0 is the next one, a tile being one allocation); the ones before and after it succeed. A
// negative n turns it off. It works beside KitFailAllocationsAfter. Answers how many
// allocations were still to come before the one armed until now, -1 when that one has
// failed or none was armed: a test sees whether its call reached the failure.
long KitFailAllocationNumber(long n);
}
