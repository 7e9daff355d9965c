// The facts of each data-set type (DT_*), shared by every layer.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

// The DXF names of the data-set types, indexed by DT_*.
extern const char* const DatTypeNames[DAT_TYPE_COUNT];
// The name of a data-set type ("" for codes outside the table).
const char* datTypeName(int type);

}  // namespace tessaly
