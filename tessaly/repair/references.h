// The reference repairs of the first pass and the tidying rules of the second:
// references to records that do not exist, undefined blocks, repeated block
// and table names, dimension kinds a target version lacks, empty texts and the
// BYLAYER declaration settings.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

// Messages reported once per pass.
enum RepairOnceFlag {
  ONCE_UNDEFINED_RECORD_BLOCK,
  ONCE_UNDEFINED_INSERT_BLOCK,
  ONCE_DUPLICATE_BLOCK,
  ONCE_DUPLICATE_TABLE_NAME,
  ONCE_UNDEFINED_DIMSTYLE,
  ONCE_DIM_OBLIQUE,
  ONCE_DIM_DEGENERATE,
  ONCE_DIM_KIND,
  ONCE_DIM_BAD_TYPE,
  REPAIR_ONCE_COUNT
};
bool* repairOnceFlags();
void clearRepairOnceFlags(int from, int to);

// Pass 1 on slot 0.
void repairLinetypeRefs();
void repairNamedRefs();
void removeUndefinedBlockRefs();
// Drops each INSERT or DIMENSION that closes a cycle of block references, with a log line.
void breakBlockCycles();
void renameDuplicateBlocks();
void removeDuplicateRecords(int kind);

// Pass 2 on slot 1.
void replaceUnsupportedDimensions(int kind);
void removeEmptyTexts();
void applyByLayerDeclaration(int slot);

}  // namespace tessaly
