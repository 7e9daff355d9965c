// Choosing data sets of slot 1 by their effective layer, linetype and colour
// and by their entity category, with the selection lists SEL_LAY, SEL_LTYPE,
// SEL_COL and SEL_ENTI: property conversion gives the chosen data sets the
// layer, linetype and colour of ATR_CHG_LAY, ATR_CHG_LTYPE and ATR_CHG_COL;
// figure selection marks the data sets its filter rejects for removal.
//
// Both walk the ENTITIES list and, through every INSERT and DIMENSION, the
// blocks referenced, handing the reference's effective linetype and colour
// down so that BYBLOCK and layer "0" inside a block resolve as drawn. A block
// already on the walk's path is not entered again, so blocks that insert each
// other end the walk.
#pragma once

#include <cstdint>

#include "tessaly/tessaly.h"

namespace tessaly {

// Property conversion (message "特性変換"); no data set keeps a delete mark.
void convertProperties();
// Figure selection (message "図形選択"): the rejected data sets carry delete
// mark 1 for the job's sweep; blocks no kept entity uses stay whole.
void selectFigures();

// The selection list tests: names with acadStricmp, colours by magnitude.
bool isSelectedLayer(const char* name);
bool isSelectedLinetype(int32_t nameId);
bool isSelectedColour(int32_t colour);

// Give every data set of a list (the second: the BLOCK and ENDBLK data sets of
// the BLOCK list) the delete mark, or the done mark, value.
void setDeleteMarks(int slot, int listKind, int value);
void setBlockHeaderDeleteMarks(int slot, int value);
void setDoneMarks(int slot, int listKind, int value);

// Installs both steps into the conversion job's steps.
void installSelectionSteps();

}  // namespace tessaly
