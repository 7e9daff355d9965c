#include "qbase/memory.h"

#include <malloc.h>

namespace qbase {

void KeepLargeBlocksInHeap() {
  // The largest threshold glibc takes on 64-bit systems; a fixed threshold also stops its
  // own adjustment, which otherwise depends on what the process happened to free before.
  constexpr int kMapped = 32 << 20;
  mallopt(M_MMAP_THRESHOLD, kMapped);
  mallopt(M_TRIM_THRESHOLD, 4 * kMapped);
}

}  // namespace qbase
