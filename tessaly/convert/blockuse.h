// Which BLOCK records are in use, and the sweep that deletes the others. A block
// is in use when it is a space block or is reached from an INSERT or DIMENSION,
// a dimension style's arrow blocks or the header's arrow block variables. The
// in-use flags (Cts::inUse) stay set for the caller to read.
#pragma once

namespace tessaly {

// Marks the blocks in use and, with deleteUnused 1, deletes the others, again
// and again until a round deletes nothing. entitiesOnly 1 counts only
// references from the ENTITIES list (and the blocks they reach) whose data sets
// carry no delete mark; the header and the dimension styles are not consulted.
// Always 0.
int sweepUnusedBlocks(int slot, int entitiesOnly, int deleteUnused);

// Sets the in-use flag of the block named name (case-insensitive) to value and
// gives the same flag to every block its INSERTs and DIMENSIONs reach. A block
// is walked once per call, so blocks that insert each other end the walk.
void markBlockUsed(int slot, const char* name, int value, int entitiesOnly);

}  // namespace tessaly
