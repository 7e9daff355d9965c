// A DIMENSION turned into an INSERT of its block under a plain, non-anonymous
// name: the repair pass does it for dimensions the target version cannot hold,
// the conversion job when the settings ask for it.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

// Replaces data set dat (a DIMENSION) of records[record] in slot 1 by an INSERT
// at the dimension's definition point (12) that keeps its line, handle, common
// attributes and group packs. A block name beginning with '*' is renamed in the
// string pool (so the block record follows): *D12 becomes SD12, or SD12_0,
// SD12_1, ... when that name is taken; a missing name becomes SDNONAME. Returns
// the BLOCK component of the renamed block, its anonymous flag cleared, or null
// when no such block exists (or the data set is no DIMENSION).
void* dimensionToInsert(Cts* records, int record, int dat);

// Puts dimensionToInsert into the repair steps (done when the engine loads).
void installDimensionToInsert();

}  // namespace tessaly
