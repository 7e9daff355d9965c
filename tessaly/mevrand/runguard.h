// What a mevrand run leaves behind when it is stopped or killed: nothing. Its temporaries
// live in a folder of the run's own, and the temporary beside its target is locked by it;
// SIGTERM, SIGHUP and SIGINT remove both before the signal ends the program, and the next run
// removes those of a run that was killed outright (its locks are free then). A live run's
// files are never touched: only a free flock marks a run as dead.
#pragma once

#include <string>

namespace mevrand {

// The run's folder "mevrand-run.<unique>/" in the per-user temporary folder, locked for the
// run's life; qbase::TempFolder() names it from Open on, so the engine's temporaries go there
// too. Open first removes the folders of dead runs.
class RunFolder {
 public:
  RunFolder() = default;
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  // False when no folder could be made (the per-user folder is missing or full).
  bool Open();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int lock_ = -1;
};

// A temporary beside a target, ".mevrand-<8 hex digits>.tmp", locked from before it has that
// name until it is renamed or removed. Before it is made, the temporaries of dead runs in the
// same folder go (those whose lock is free).
class TargetTemporary {
 public:
  // errno tells why when path() is empty.
  explicit TargetTemporary(const std::string& folder);
  ~TargetTemporary();
  TargetTemporary(const TargetTemporary&) = delete;
  TargetTemporary& operator=(const TargetTemporary&) = delete;
  const std::string& path() const { return path_; }
  // The file was renamed over its target: nothing to remove any more.
  void Release();

 private:
  std::string path_;
  int lock_ = -1;
};

// SIGTERM, SIGHUP and SIGINT only note the signal from now on (blocking calls return early);
// the program ends at its next check.
void CatchStopSignals();
// The stop signal caught, 0 when none.
int StopSignal();
// Runs start with the stop signals blocked, so that a thread it starts never takes them.
template <typename Start>
auto WithStopSignalsBlocked(Start start) -> decltype(start());
// Removes the run's temporaries and ends the program by the signal caught.
[[noreturn]] void EndByStopSignal();
// When a stop signal was caught, EndByStopSignal.
inline void StopHereIfSignalled() {
  if (StopSignal()) EndByStopSignal();
}

// Blocks (when block) or unblocks the stop signals in the calling thread.
void BlockStopSignals(bool block);

template <typename Start>
auto WithStopSignalsBlocked(Start start) -> decltype(start()) {
  BlockStopSignals(true);
  auto result = start();
  BlockStopSignals(false);
  return result;
}

}  // namespace mevrand
