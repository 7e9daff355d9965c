// Shared plumbing of the per-object stages: allocation that unwinds to the stage's entry
// when memory runs out, and the entry's report of it.
//
// A stage allocates through VrStageAlloc; a null block throws VrStageNoMemory. The entry
// catches it after every scope guard has released what the stage held, and reports the
// stage's "<name> - Insufficient memory" line (level 6, code 6), which ends the job. Where an
// installed fatal handler returns instead of unwinding, the entry answers null.
#pragma once

#include <cstddef>
#include <utility>

#include "database/block_pool.h"
#include "jobs/error_log.h"

struct VrStageNoMemory {};

// A zeroed block of count * size bytes from the engine's accounted heap.
inline void* VrStageAllocBytes(std::size_t count, std::size_t size) {
  void* block = vrCalloc(count, size);
  if (block == nullptr) throw VrStageNoMemory{};
  return block;
}
template <class T>
T* VrStageAlloc(std::size_t count = 1) {
  return static_cast<T*>(VrStageAllocBytes(count, sizeof(T)));
}

// Logs a fatal stage failure: level 6 with the given code and text.
inline void VrStageFail(const char* source, long line, int code, const char* text) {
  Err_Log(source, line, ERR_FATAL, code, text, nullptr, 0);
}

// Runs `release` at scope exit unless dismissed.
template <class F>
class VrScopeGuard {
 public:
  explicit VrScopeGuard(F release) : release_(std::move(release)) {}
  VrScopeGuard(const VrScopeGuard&) = delete;
  VrScopeGuard& operator=(const VrScopeGuard&) = delete;
  ~VrScopeGuard() {
    if (armed_) release_();
  }
  void Dismiss() { armed_ = false; }

 private:
  F release_;
  bool armed_ = true;
};
