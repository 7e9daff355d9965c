// The engine's allocation wrappers; the block pool itself is the raster kit's.
//
// V_Malloc/V_Calloc/V_Free serve the result records, vrMalloc/vrCalloc/vrFree the
// recognition stages; both are plain accounted heap allocation. A null result is
// reported by the caller (through Err_Log); the release functions return 1 so that
// they can be used inside expressions.
#pragma once

#include <cstddef>

#include "rastkit/blockpool.h"

void* V_Malloc(std::size_t bytes);
void* V_Calloc(std::size_t count, std::size_t size);
int V_Free(void* block);

void* vrMalloc(std::size_t bytes);
void* vrCalloc(std::size_t count, std::size_t size);
int vrFree(void* block);
