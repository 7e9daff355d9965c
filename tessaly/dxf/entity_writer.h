// The entity writer: the BLOCKS and ENTITIES sections of a slot.
//
// Each data set is written from its component in DXF group order, with AcDb
// subclass markers, so that the output is a well-formed entity of the target
// version whatever order the groups had on input. Types without a component
// layout are written from their stored groups.
#pragma once

#include <functional>

#include "tessaly/tessaly.h"

namespace tessaly {

class DxfOutput;

// Writes every data set of every record of list LK_BLOCK or LK_ENTITIES; 1, or
// 0 on a stop request (tested before each data set).
int writeEntityList(DxfOutput& out, int listKind);

// The repair steps the entity writer calls. The repair module installs them;
// an empty step is skipped.
struct EntityWriterRepairSteps {
  // Puts a VIEWPORT's settings into its extended data for targets older than
  // AutoCAD2000 (before the extended data is written).
  std::function<void(int slot, Dat& viewport)> writeViewportXData;
};
EntityWriterRepairSteps& entityWriterRepairSteps();

}  // namespace tessaly
