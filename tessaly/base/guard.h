// The boundary of every exported function: no exception leaves the library.
//
// On a job's worker thread the engine's own calls of exported functions let the
// fatal exit pass, so it reaches the job driver; anywhere else a fatal exit (or
// any other exception) ends the call with its failure value.
#pragma once

#include <utility>

namespace tessaly {

// True on the worker thread of the running job.
bool onJobThread();

template <class R, class F>
R guarded(R failure, F&& body) {
  if (onJobThread()) return std::forward<F>(body)();
  try {
    return std::forward<F>(body)();
  } catch (...) {
    return failure;
  }
}

template <class F>
void guardedVoid(F&& body) {
  if (onJobThread()) {
    std::forward<F>(body)();
    return;
  }
  try {
    std::forward<F>(body)();
  } catch (...) {
  }
}

}  // namespace tessaly
