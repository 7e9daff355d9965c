// A block drawn from a DIMENSION's own data, for a dimension whose writer saved none:
// its extension and dimension lines (or arc), arrow heads and measurement text.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

// Builds an anonymous dimension block ("*D<n>") in the slot from the definition points,
// type, text position and override text of data set dat of records[record] in list kind,
// and names it in the dimension's group 2. Returns the block's name ID, 0 when the data set
// is no DIMENSION.
int buildDimensionBlock(int slot, int listKind, int record, int dat);

}  // namespace tessaly
