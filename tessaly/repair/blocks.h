// Block definitions and classes repaired by the rules of a slot's version:
// every BLOCK list record a BLOCK data set first and an ENDBLK last with a
// consistent block-type group 70, the space blocks R13J and newer need, and
// CLASS records with their mandatory groups.
#pragma once

namespace tessaly {

// quiet 1 logs nothing; the repairs are the same.
void repairBlockDefinitions(int slot, int quiet);
void repairClasses(int slot, int quiet);

}  // namespace tessaly
