// Dimension style overrides: the "DSTYLE" extended data of the "ACAD"
// application by which a DIMENSION, LEADER or TOLERANCE overrides single values
// of its dimension style, read into and written from a DIMSTYLE component, and
// the block references inside it normalised for a version.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

// A copy of the entity's dimension style component (the named style, else
// "STANDARD", else defaults); null for other types. Freed with lgcClearCompoPart.
void* getDimStyleCompo(int slot, const Dat& dat);
// A DIMSTYLE component holding only the overridden fields, null without an override.
void* readDimStyleOverride(int slot, const Dat& dat);
// Replaces the override by the present fields of compo (none: no override).
void writeDimStyleOverride(int slot, Dat& dat, const void* compo);
// Reads the override, resolves its block names and handles for the version, writes it back.
void repairDimStyleOverride(int slot, Dat& dat, int version);

// The block name ID of a BLOCK_RECORD handle text, 0 when none.
int blockNameIdFromHandle(int slot, int handleTextId);
// 0 not found, 1 found by the name, 2 found under another name (*nameId replaced);
// *handle receives the BLOCK_RECORD's handle.
int blockRecordHandleForName(int slot, uint64_t* handle, int* nameId, int version);
// Resolves a name field and its handle field against each other.
void resolveDimBlockRef(int slot, void* nameField, void* handleField, int version);

// The negative DIMGAP of LEADERs made positive, their dangling annotation handles dropped.
void repairLeaderDimGap(int slot);

}  // namespace tessaly
