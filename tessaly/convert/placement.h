// Placement contexts: how a block reference (or a view) places the entities it
// shows, with the layer, colour and linetype they take. Contexts nest: a child
// combined with its parent applies the child's matrix first.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

using PlacementContext = ::PlacementContext;

enum PlacementSource { PLACE_INSERT = 0, PLACE_DIMENSION = 1, PLACE_BLOCK = 2, PLACE_OTHER = 3 };
enum InsertScaleClass { SCALE_GENERAL = 1, SCALE_DISTORTED = 2, SCALE_MIRRORED = 3 };

// The identity placement: unit matrix, insertion and base point at the origin,
// scales 1, rotation 0, one column and one row without spacing. The layer,
// colour, linetype and flags are left as they are.
void resetPlacementContext(PlacementContext& context);

// The context of a data set as a reference of the given source kind: an INSERT
// places by 10, 41-43, 50, 70/71 and 44/45 with its attributes-follow flag 66;
// a DIMENSION by its definition point 12; a BLOCK header shifts by minus its
// base point; any other entity is the identity. The layer (-1 when absent, and
// always for a BLOCK), colour (256 when absent) and linetype (BYLAYER when
// absent) come from the common attributes, and also stand for BYLAYER. The
// paper-space flag is set (67, 0 when absent) for INSERT and DIMENSION only.
void initPlacementContext(PlacementContext& context, const Dat& dat, int kind);

// result = child placed inside parent: the child's matrix then the parent's,
// rotations added, mirror signs multiplied, the parent's attributes-follow flag.
// BYLAYER and BYBLOCK of the child resolve against its own layer record in slot
// 1 (or the parent's values when it has none); a child on layer "0" takes the
// parent's layer values, and with layerZeroRule 1 also the parent's layer.
// result may be child or parent.
void combinePlacementContexts(PlacementContext& result, const PlacementContext& child, const PlacementContext& parent,
                              int layerZeroRule);

// SCALE_DISTORTED when |x scale| and |y scale| differ by more than 1e-6, else
// SCALE_GENERAL when they have the same sign, else SCALE_MIRRORED. z is not considered.
int classifyInsertScale(const PlacementContext& context);

}  // namespace tessaly
