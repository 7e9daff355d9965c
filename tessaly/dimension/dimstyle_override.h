// Dimension style overrides: the "DSTYLE" extended data of the "ACAD"
// application by which a DIMENSION, LEADER or TOLERANCE overrides single values
// of its dimension style, read into and written from a DIMSTYLE component, and
// the block references inside it normalised for a version.
#pragma once

#include <cstdint>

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

// The values of a dimension style and its override that the explosions use:
// block names, sizes, text placement, colours, units and the text style.
struct DimStyleValues {
  int32_t dimblk;                        // DIMBLK (5), a block name ID, 0 none
  int32_t dimblk1;                       // DIMBLK1 (6)
  int32_t dimblk2;                       // DIMBLK2 (7)
  double dimscale;                       // 40
  double dimasz;                         // 41
  int32_t dimtad;                        // 77
  double dimtxt;                         // 140
  double dimtvp;                         // 145
  int32_t dimsah;                        // 173
  int32_t dimclrd;                       // 176
  int32_t dimclre;                       // 177
  int32_t dimclrt;                       // 178
  int32_t dimunit;                       // 270
  int32_t dimaltu;                       // 273
  uint32_t textStyleLow, textStyleHigh;  // 340, 0 none
  int32_t textStyleNameId;               // the STYLE record of 340, 0 none
  int32_t overridden;                    // 1 when the data set has a "DSTYLE" override
  // The override's value groups of DIMCLRD, DIMCLRE and DIMCLRT, null when not overridden.
  Grp* clrd;
  Grp* clre;
  Grp* clrt;
  // The tolerance: DIMTOL (71), its upper and lower deviations DIMTP (47) and DIMTM (48)
  // and their text height factor DIMTFAC (146, 0 for the default 1).
  int32_t dimtol;
  double dimtp, dimtm, dimtfac;
};

// Fills out with the defaults, then (useStyle 1) the values of the DIMSTYLE
// record styleName, then (useOverride 1) those of the data set's override. A
// text style's last height (42), when not 0, stands for DIMTXT unless a DIMTXT
// of the style or of the override (before its 340) is met; the style's zero
// sizes (40, 41, 140, 145) keep the defaults.
void getDimStyleValues(DimStyleValues& out, int slot, const char* styleName, Dat* dat, int useStyle, int useOverride);

// The negative DIMGAP of LEADERs made positive, their dangling annotation handles dropped.
void repairLeaderDimGap(int slot);

}  // namespace tessaly
