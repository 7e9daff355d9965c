// The process's memory policy.
#pragma once

namespace qbase {

// Blocks up to 32 MB (pages, figure blocks, coder buffers) come from the process's heap
// and go back to it when freed, instead of being mapped fresh from the system and given
// back each time: touching fresh memory costs more than the work done in it. Programs
// call it once at start, before their first allocation of that size.
void KeepLargeBlocksInHeap();

}  // namespace qbase
