// The process's memory policy.
#pragma once

#include <cstddef>

namespace qbase {

// Blocks up to 32 MB (pages, figure blocks, coder buffers) come from the process's heap
// and go back to it when freed, instead of being mapped fresh from the system and given
// back each time: touching fresh memory costs more than the work done in it. Programs
// call it once at start, before their first allocation of that size.
void KeepLargeBlocksInHeap();

// The size of a huge page on the systems we run on.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Maps length bytes (whole pages, zeroed, with the mmap protection) starting on a
// huge-page boundary, so that huge pages can back all of it rather than only the
// boundaries within; the caller advises huge pages where it wants them. Null when the
// system refuses.
void* MapOnHugePageBoundary(std::size_t length, int protection);

}  // namespace qbase
