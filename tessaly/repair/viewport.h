// VIEWPORT view settings between the "MVIEW" extended data of the "ACAD"
// application (up to R12) and the entity's own groups (from R13 on), and the
// frozen-layer references kept valid by name and handle.
//
// The frozen layers are a count and two parallel arrays of string IDs: the
// layer names (VIEWPORT_FROZEN_FLAGS) and the layer handle texts (group 341,
// VIEWPORT_FROZEN_LAYERS).
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

// Replaces the data set's "MVIEW" data by data built from its component.
void writeViewportXData(int slot, Dat& viewport);
// Sets the component from the data set's "MVIEW" data, when it has any.
void readViewportXData(int slot, Dat& viewport);
// Frozen layers take their layer's current name and handle; pairs naming no layer go.
void repairViewportFrozenLayers(int slot, Dat& viewport);
// repairViewportFrozenLayers for every VIEWPORT of lists BLOCK and ENTITIES.
void repairViewportRefs(int slot);

}  // namespace tessaly
