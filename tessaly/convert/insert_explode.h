// Block references (INSERT, and DIMENSION through its dimension block)
// replaced by placed copies of the block's contents: scaled, rotated, arrayed,
// with layer, colour and linetype resolved the way a CAD program shows them.
// Nested references are expanded in place; a block that reaches itself again
// through its references is expanded once on that path and the cycle noted.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

// Explodes the references of type (DT_INSERT or DT_DIMENSION) of slot 1.
// mode 1 the drawing's references and those nested in block definitions;
// mode 2 only flattens the block definitions the drawing's references use (and
// those nothing references). kind 1 to 3 takes only INSERTs of that scale class
// (0 every reference); layerZero 1 moves entities on layer "0" to the
// reference's layer; skipPaperSpace 1 leaves references in paper space.
void explodeReferences(int type, int mode, int kind, int layerZero, int skipPaperSpace);

// What one run of explodeReferences may do before it gives up: the data sets it makes
// and the block placements it makes them by (a block placed in nested arrays costs a
// placement even when it draws nothing). A drawing whose references multiply past either
// ends its job with a line saying so instead of filling memory for hours.
struct ExplodeLimits {
  long long dats = 2'000'000;
  long long placements = 20'000'000;
};
// The running job's limits: each job start sets them from its caller's (setExplodeLimits).
ExplodeLimits& explodeLimits();

// DIMENSIONs exploded by DIM_CNV: mode 1 in the drawing, mode 2 their blocks only.
void convertDimensionsBySettings(int mode);

// Appends the placed copy of one data set of a block definition to the work
// array at workIndex (an ARC or CIRCLE may become an ellipse of arcs, or one
// POLYLINE with outputMode 1); the next free index. stack holds the own
// contexts of the references from the top level (entry 0) to depth - 1.
int transformEntityCopy(const Dat& dat, const PlacementContext& context, const PlacementContext* stack, int depth,
                        int workIndex, int outputMode);

// The index of the block an INSERT or DIMENSION names in slot 1's BLOCK list, -1 when none.
int referencedBlockIndex(const Dat& dat);

void installReferenceExplosion();

}  // namespace tessaly
