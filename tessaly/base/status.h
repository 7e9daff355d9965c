// The engine's status record.
//
// The worker thread writes the record while the caller polls it. The 32-bit
// words are atomics; the texts are guarded by a small mutex so that a snapshot
// never shows a half-written path, caption or message.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "tessaly/tessaly.h"

namespace tessaly {

enum class StatusPath { Settings, Log, Input, Output };

class StatusRecord {
 public:
  // allInit: the whole record becomes zero.
  void clear();

  void setPath(StatusPath which, std::string_view text);
  void setCaption(std::string_view text);
  void setMessage(std::string_view text);

  void setProgress(int v) { progress_.store(v); }
  int progress() const { return progress_.load(); }
  void setFinished(int v) { finished_.store(v); }
  int finished() const { return finished_.load(); }
  void requestStop() { stopRequest_.store(1); }
  void setStopRequest(int v) { stopRequest_.store(v); }
  bool stopRequested() const { return stopRequest_.load() == 1; }
  void setJobKind(int v) { jobKind_.store(v); }
  void setOutputError(int v) { outputError_.store(v); }
  void setLogError(int v) { logError_.store(v); }
  int logError() const { return logError_.load(); }
  void setVersionIndex(int v) { versionIndex_.store(v); }
  void setInputSize(int v) { inputSize_.store(v); }
  void setBytesConsumed(int v) { bytesConsumed_.store(v); }

  // A consistent copy of the whole record, memory words as last refreshed.
  void snapshot(EngineStat* out);
  void refreshMemory(std::uint32_t peak, std::uint32_t inUse);

 private:
  std::mutex textMutex_;
  char paths_[4][ENGINE_PATH_SIZE] = {};
  char caption_[ENGINE_TEXT_SIZE] = {};
  char message_[ENGINE_TEXT_SIZE] = {};
  std::atomic<int32_t> outputError_{0}, logError_{0}, finished_{0}, stopRequest_{0}, jobKind_{0};
  std::atomic<int32_t> progress_{0};
  std::atomic<uint32_t> peak_{0}, inUse_{0};
  std::atomic<int32_t> versionIndex_{0}, inputSize_{0}, bytesConsumed_{0};
};

StatusRecord& status();

}  // namespace tessaly
