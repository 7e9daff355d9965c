// Geometric tolerance (feature control frame) explosion: the frame of each row,
// the separators between cells, TEXTs for the plain text, and INSERTs of the 26
// symbol blocks "GDTSYMBOL_A" to "GDTSYMBOL_Z" for the "\Fgdt;" symbol codes.
#pragma once

namespace tessaly {

// The symbol blocks are made before a run of explosions, only when the slot
// holds a TOLERANCE (1 then, else 0); afterwards the unused ones are deleted.
int makeGdtSymbolBlocks(int slot);
void removeUnusedGdtSymbolBlocks(int slot);

// Replaces the TOLERANCE at the position: mode 1 by an INSERT of a new block
// "TOLERANCE_<n>" at its insertion point and direction, mode 0 in place (the
// pieces placed at its insertion point and direction as well). An undefined
// symbol letter is logged once per run of explosions and drawn as nothing.
void explodeTolerance(int slot, int listKind, int record, int index, int mode);

void installToleranceExplosion();

}  // namespace tessaly
