#include "qbase/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace qbase {

void KeepLargeBlocksInHeap() {
  // The largest threshold glibc takes on 64-bit systems; a fixed threshold also stops its
  // own adjustment, which otherwise depends on what the process happened to free before.
  constexpr int kMapped = 32 << 20;
  mallopt(M_MMAP_THRESHOLD, kMapped);
  mallopt(M_TRIM_THRESHOLD, 4 * kMapped);
}

void* MapOnHugePageBoundary(std::size_t length, int protection) {
  // Mapped a huge page longer, then cut down to the boundary within.
  const std::size_t span = length + kHugePageBytes;
  void* mapped = mmap(nullptr, span, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  char* begin = static_cast<char*>(mapped);
  char* aligned =
      reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(begin) + kHugePageBytes - 1) & ~(kHugePageBytes - 1));
  if (aligned != begin) munmap(begin, static_cast<std::size_t>(aligned - begin));
  char* end = begin + span;
  if (aligned + length != end) munmap(aligned + length, static_cast<std::size_t>(end - (aligned + length)));
  return aligned;
}

}  // namespace qbase
