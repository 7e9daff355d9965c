#include "engine/memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/joblog.h"
#include "engine/status.h"

namespace tessaly {
namespace {

// 64-bit running totals; the status record shows them as 32-bit words.
std::atomic<std::uint64_t> gInUse{0};
std::atomic<std::uint64_t> gPeak{0};

void addInUse(std::int64_t delta) {
  std::uint64_t now = gInUse.fetch_add(static_cast<std::uint64_t>(delta)) + static_cast<std::uint64_t>(delta);
  std::uint64_t peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

std::uint32_t clamp32(std::uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(v); }

}  // namespace

void* memAllocZero(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) fatalError(kFatalNoMemory);
  std::size_t usable = malloc_usable_size(block);
  std::memset(block, 0, usable);
  addInUse(static_cast<std::int64_t>(usable));
  return block;
}

void* memRealloc(void* block, std::size_t size) {
  if (!block) return memAllocZero(size);
  std::size_t before = malloc_usable_size(block);
  void* grown = std::realloc(block, size == 0 ? 1 : size);
  if (!grown) fatalError(kFatalNoMemory);
  std::size_t after = malloc_usable_size(grown);
  addInUse(static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before));
  return grown;
}

void memFree(void* block) {
  if (!block) return;
  addInUse(-static_cast<std::int64_t>(malloc_usable_size(block)));
  std::free(block);
}

std::uint32_t memoryInUse() { return clamp32(gInUse.load()); }
std::uint32_t memoryPeak() { return clamp32(gPeak.load()); }

void fatalError(int kind) {
  appendLog(kind == kFatalNoMemory ? "！ 必要なメモリーを確保できませんでした。" : "！ システム異常。");
  throw FatalExit{kind};
}

void checkStopRequest() {
  if (status().stopRequested()) throw FatalExit{kFatalStop};
}

}  // namespace tessaly
