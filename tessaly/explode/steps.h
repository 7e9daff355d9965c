// The explosions the conversion steps call: references, dimensions, curves,
// hatches, multilines, texts, tolerances and the like. Each is installed by the
// module that builds it. A conversion step calls one only where it acts, through
// requireStep, so an explosion nobody installed ends the job by name ("??? Engine
// inner error : <name> is not available") instead of passing the entity over.
// Tests put their own steps in.
//
// The per-entity explosions take the slot, the list kind (LK_BLOCK or
// LK_ENTITIES), the record and the data-set index of the entity in that record.
#pragma once

#include <functional>

#include "db/geometry.h"
#include "tessaly/tessaly.h"

namespace tessaly {

struct ExplodeSteps {
  // Linetype patterns from CHG_PITCH, on slot 1.
  std::function<void()> applyPitchChanges;
  // Rebuilds DIMENSION entities from their dimension blocks (DIM_CNV 3).
  std::function<void(int slot)> reconstructDimensions;
  // Explodes the DIMENSIONs: mode 1 in the drawing, mode 2 flattens their blocks only.
  std::function<void(int mode)> convertDimensionsBySettings;
  // BYLAYER and BYBLOCK to direct values (selector 1 colours, 2 linetypes, 3 both).
  std::function<void(int selector)> convertByToDirect;
  // Explodes the references of type (DT_INSERT or DT_DIMENSION) in mode 1 or 2.
  // kind 1 to 3 takes only INSERTs of that scale class (0 every reference);
  // layerZero 1 moves entities on layer "0" to the reference's layer.
  std::function<void(int type, int mode, int kind, int layerZero, int skipPaperSpace)> explodeReferences;
  // Appends the placed copy of dat to the work array at workIndex; the next free index.
  // stack holds depth + 1 contexts, entry 0 the top-level one.
  std::function<int(const Dat& dat, const PlacementContext& context, const PlacementContext* stack, int depth,
                    int workIndex, int outputMode)>
      transformEntityCopy;

  // mode 1 builds a block and an INSERT in the entity's place, mode 0 replaces it in place.
  std::function<void(int slot, int listKind, int record, int index, int mode)> explodeHatch;
  std::function<void(int slot, int listKind, int record, int index, int mode)> explodeMline;
  std::function<void(int slot, int listKind, int record, int index, int mode)> explodeMtext;
  std::function<void(int slot, int listKind, int record, int index, int mode)> explodeTolerance;
  std::function<void(int slot, int listKind, int record, int index, int blockMode)> convertLeader;
  // outputMode 0 arcs, 1 one POLYLINE.
  std::function<void(int slot, int listKind, int record, int index, int outputMode)> convertEllipseEntity;
  // 1 when the SPLINE was replaced, 0 when it was deleted.
  std::function<int(int slot, int listKind, int record, int index)> explodeSpline;
  // The number of segments made, 0 when the polyline was left alone.
  std::function<int(int slot, int listKind, int record, int index, int versionTest, int insideExplosion)>
      explodePolyline;
  std::function<void(int slot, int listKind, int record, int index)> addSolidFill;
  std::function<void(int slot, Dat& leader)> adjustLeaderHook;

  // Whole-slot steps.
  std::function<void(int slot)> convertGroupsToBlocks;
  // 1 when the slot holds a TOLERANCE and the symbol blocks were made.
  std::function<int(int slot)> makeGdtSymbolBlocks;
  std::function<void(int slot)> removeUnusedGdtSymbolBlocks;
  std::function<void(int slot, Point3D& minimum, Point3D& maximum)> computeDrawingExtents;
};

ExplodeSteps& explodeSteps();

}  // namespace tessaly
