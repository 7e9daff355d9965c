// The sweep of LAYER, MLINESTYLE, LTYPE, STYLE and DIMSTYLE records that
// nothing in a drawing uses: each record's in-use flag is set from its users,
// and with the delete flag the unused records go.
#pragma once

namespace tessaly {

// 1 when deleteUnused is 1 and a record was deleted, else 0.
int sweepUnusedRecords(int slot, int version, int deleteUnused);

}  // namespace tessaly
