// A DIMENSION's definition data re-derived from the figure of its block: the
// block's entities are analysed as a linear, angular or diameter dimension and
// the definition points (10 to 16), the text middle point (11), the rotation
// (50), the oblique angle (52) and the dimension type (70) are written back.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

// Analyses the block blockName of the slot as a dimension of *kind (0 and 1
// linear, 2 and 5 angular, 3 diameter; others are not analysed) and rewrites
// dat, a DIMENSION. The tolerances are the current settings' DIM_ACC_LNG and
// DIM_ACC_ANG; guessedMode 1 when the kind was guessed from the block's texts.
// A linear figure without extension lines becomes a diameter dimension when
// diameterFlag is 1 and is refused when radiusFlag is 1. The type written is
// the final kind with oldType70's bits 0x20 and 0x80. Returns 1 when analysed
// and written (and when the block does not exist: *kind is then -1 and dat
// unchanged), 0 when the figure was refused, its reason logged, dat unchanged.
// *changed is 1 when a written value differs from the old one.
int analyseDimensionFigure(int slot, int* kind, int* changed, Dat& dat, const char* blockName, int oldType70,
                           int guessedMode, int diameterFlag, int radiusFlag);
// The same with the block record already found (null: the block does not exist).
int analyseDimensionFigureOf(int slot, const Cts* block, int* kind, int* changed, Dat& dat, const char* blockName,
                             int oldType70, int guessedMode, int diameterFlag, int radiusFlag);

// Sets point index (0 = 10/20, 1 = 11/21, ..., 6 = 16/26) of a DIMENSION
// component to (x, y), present; z is untouched.
void setDimensionPoint(void* component, int index, double x, double y);

}  // namespace tessaly
