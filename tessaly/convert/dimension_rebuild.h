// DIMENSION entities rebuilt from their dimension blocks (DIM_CNV 3): each
// DIMENSION's definition data are analysed anew from its block's figure, those
// that cannot be analysed become INSERTs of their renamed blocks, INSERTs may
// become DIMENSIONs (INS_2_DIM), and the anonymous dimension blocks are
// numbered *D0, *D1, ... again.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

// The step on a slot (the conversion job passes DB_CNV). Changes and notes go
// to the job log; the step itself never fails.
void reconstructDimensions(int slot);

// The outcome of one DIMENSION's or INSERT's analysis.
struct DimAnalysisResult {
  int32_t ok;       // 1: a DIMENSION stays (or becomes) one
  int32_t type;     // the old group 70 (-1 radius and ordinate); for an INSERT the type tried
  int32_t kind;     // the kind after the analysis (-1 none)
  int32_t invalid;  // 1 when the old kind was none of the defined kinds (always 1 for an INSERT)
};

// Analyses DIMENSION records[record].dats[dat] of the slot from its block.
DimAnalysisResult analyseDimensionDat(int slot, Cts* records, int record, int dat);
// Turns INSERT records[record].dats[dat] into a DIMENSION when its block reads
// as one (unscaled, unrotated, a single reference of a small block); nothing
// changes otherwise.
DimAnalysisResult insertToDimension(int slot, Cts* records, int record, int dat);
// The kind the texts of the block suggest (2 or 5 for a degree sign by the
// target version, else 0, or -1 for a block with an ARC or no block); the flags
// tell whether the last text holds a diameter or a radius sign.
int guessDimensionKind(int slot, int* diameter, int* radius, const Dat& dat, const char* blockName);

int hasDegreeSymbol(const char* text);
int hasDiameterSymbol(const char* text);
int hasRadiusSymbol(const char* text);
// The kind's name for the log ("分類不明" for an unknown kind).
const char* dimensionKindName(int type);

// Puts reconstructDimensions into the explosion steps (done when the engine loads).
void installDimensionReconstruction();

}  // namespace tessaly
