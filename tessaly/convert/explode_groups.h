// GROUP objects to blocks, for versions that have no groups: the members of each
// selectable GROUP move into a new block, and one INSERT of it at the origin takes
// their place at the end of ENTITIES.
#pragma once

namespace tessaly {

// The whole step on a slot. A member found in two groups goes into both blocks
// and leaves ENTITIES once; a GROUP none of whose members is found makes no block.
// The GROUP objects themselves stay.
void convertGroupsToBlocks(int slot);

void installGroupsToBlocks();

}  // namespace tessaly
