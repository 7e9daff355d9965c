/*
 * Forwards both families of allocation wrappers to the kit's accounted heap, so blocks from either
 * one end in the same KitFree.
 */
#include "blockpool.h"

#include "rastkit/kitalloc.h"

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
