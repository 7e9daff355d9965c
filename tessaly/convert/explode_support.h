// Small pieces the per-entity explosions share: the data set at a position,
// its fields by group code, and moving the work array's data sets into its place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "db/geometry.h"
#include "tessaly/tessaly.h"

namespace tessaly {

// The record or data set at a position of a list of the slot; null when out of range.
Cts* explodeRecordAt(int slot, int listKind, int record);
Dat* explodeDatAt(int slot, int listKind, int record, int index);

// Field values of a data set's component by group code; def when absent.
Point3D fieldPoint(const Dat& dat, int code, Point3D def = {0, 0, 0});
double fieldRealOr(const Dat& dat, int code, double def);
int32_t fieldIntOr(const Dat& dat, int code, int32_t def);
// Whether any coordinate of a point field is present.
bool fieldPointPresent(const Dat& dat, int code);

// Replaces the data set at index by work data sets [0, n) (n 0: deletes it);
// the first one keeps the source line. Clears the work array.
void replaceByWork(int slot, int listKind, int record, int index, int n);

// The next name of a generated block: the base followed by the counter in
// decimal, made unique in the BLOCK list with the base.
std::string nextBlockName(int slot, const char* base, uint32_t counter);

// Whether the conversion may leave explosions for the writer: the conversion
// job allows it for a drawing of one block of settings that it does not hand
// to a reader (convertDXF; a reader that asks for the database gets every
// explosion built first), and only the settings under which no later step of
// the conversion looks into an exploded block's contents allow it: a target
// below R13J (written without handles), OEMSPEC 0, and no insert explosion,
// short-line conversion, space combining, BY-value conversion, sweep of unused
// tables or BYLAYER declaration.
void allowExplosionsForWriter(bool allowed);
bool explosionsMayWaitForWriter();

// Moves the data set at the position into a new block `name` inserted in its
// place, for the writer to explode: the INSERT takes its handle, attributes
// and the extrusion given (null: none), and the data set goes between the
// block's BLOCK and ENDBLK, marked (kExplodedWhenWritten) and without its
// handle. false, the data set left as it was, when the block could not be made.
bool leaveInNewBlock(int slot, int listKind, int record, int index, const char* name, const Point3D* extrusion);

// An explosion that may leave its source data sets, marked, for the writer:
// `write` hands the writer the parts of one marked data set of its type;
// `settle` replaces every marked data set of its type in slot 1 by its parts
// (for steps and callers that read the exploded drawing).
struct WriterExplosion {
  void (*write)(const Dat& marked, const std::function<void(Dat&)>& write) = nullptr;
  void (*settle)() = nullptr;
};
// Hands work data sets [0, n) to write in order and clears them, also when
// writing throws.
void writeWorkDats(int n, const std::function<void(Dat&)>& write);
// Replaces every marked data set of the type in slot 1's blocks by the parts
// build makes of it at work [0, n), returning n (one that makes none goes).
void settleMarkedOfType(int type, int (*build)(const Dat&));

// Registers the explosion of a data-set type and installs the dispatchers of
// the writer and of the settling step over every registered type.
void leaveForWriterByType(int type, WriterExplosion explosion);

// The entry of CNV_ENTI_COL for an entity name when COL_CNV is on with bit 1 of
// COL_CNV_TRGT; -1 when none applies.
int32_t entityColourOverride(const char* entityName);

}  // namespace tessaly
