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
// 0 on a stop request (tested before each data set). A write failure gives 1
// too: the output keeps it and reports it when the file is finished.
int writeEntityList(DxfOutput& out, int listKind);

// The repair steps the entity writer calls. The repair module installs them;
// an empty step is skipped.
struct EntityWriterRepairSteps {
  // Puts a VIEWPORT's settings into its extended data for targets older than
  // AutoCAD2000 (before the extended data is written).
  std::function<void(int slot, Dat& viewport)> writeViewportXData;
};
EntityWriterRepairSteps& entityWriterRepairSteps();

// A data set the conversion leaves for the writer to explode: a HATCH or MTEXT
// whose block the conversion named and inserted, held in that block in place of
// its lines or texts, or a SPLINE or ELLIPSE held in place of its POLYLINE; what
// it stands for is built only while it is written (held for the whole drawing
// it took most of a converted drawing's memory). Its doneMark carries the mark;
// a HATCH or MTEXT has no handle, a curve keeps its own for its POLYLINE.
constexpr int16_t kExplodedWhenWritten = 0x5848;
inline bool explodesWhenWritten(const Dat& dat) {
  return dat.doneMark == kExplodedWhenWritten &&
         (dat.type == DT_HATCH || dat.type == DT_MTEXT || dat.type == DT_SPLINE || dat.type == DT_ELLIPSE);
}

// The conversion installs the explosion: it hands each data set a marked one
// becomes to write, in order, and frees them after.
struct EntityWriterExplosions {
  std::function<void(const Dat& marked, const std::function<void(Dat&)>& write)> explode;
};
EntityWriterExplosions& entityWriterExplosions();

}  // namespace tessaly
