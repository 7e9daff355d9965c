// Marks of the blocks that belong to dimensions, and small lookups the
// conversion and explosion steps share: dictionary entry names by handle and
// the colour and linetype of a layer.
#pragma once

#include <cstdint>
#include <string>

#include "tessaly/tessaly.h"

namespace tessaly {

// Sets dimBlockMark of every BLOCK record of the slot: 1 for a block named
// "*D..." (any case), a block a DIMENSION of BLOCK or ENTITIES names, and every
// block inserted in one of those, at any depth; 0 otherwise.
void markDimensionBlocks(int slot);
// Marks the block an INSERT names and the blocks inserted in it, at any depth.
// A block is entered once per walk, so blocks that insert each other end it.
void markNestedBlocks(int slot, const Dat& insert);

// The name under which a DICTIONARY record's group list holds the handle (the
// last group 3 before the group 350 of the handle), "" when none does.
std::string dictionaryEntryName(int slot, uint32_t handleLow, uint32_t handleHigh);

// The colour (62) and linetype name ID (6) of the named layer; the default
// when the layer does not exist or lacks the field.
int32_t layerColourOf(int slot, int32_t layerNameId, int32_t def);
int32_t layerLinetypeOf(int slot, int32_t layerNameId, int32_t def);

}  // namespace tessaly
