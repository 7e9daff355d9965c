/*
 * Holds the one process-wide status record, which setters fill piece by piece and snapshot copies
 * out as a plain EngineStat. Texts go through textMutex_, while the numbers are atomics that need
 * no lock. clear returns both kinds to zero.
 */
#include "base/status.h"

#include <cstring>

#include "qbase/cp932.h"

namespace tessaly {

StatusRecord& status() {
  static StatusRecord record;
  return record;
}

void StatusRecord::clear() {
  {
    std::lock_guard lock(textMutex_);
    std::memset(paths_, 0, sizeof paths_);
    std::memset(caption_, 0, sizeof caption_);
    std::memset(message_, 0, sizeof message_);
  }
  // The stop request is reset along with the results, so a request made before clear is forgotten.
  for (auto* w : {&outputError_, &logError_, &finished_, &stopRequest_, &jobKind_, &progress_, &versionIndex_,
                  &inputSize_, &bytesConsumed_})
    w->store(0);
  peak_.store(0);
  inUse_.store(0);
}

void StatusRecord::setPath(StatusPath which, std::string_view text) {
  std::lock_guard lock(textMutex_);
  // The enum value is the row, Settings 0 to Output 3, and snapshot reads the rows by number, so
  // both must change together.
  qbase::CopyCut(paths_[static_cast<int>(which)], ENGINE_PATH_SIZE, text);
}

void StatusRecord::setCaption(std::string_view text) {
  std::lock_guard lock(textMutex_);
  qbase::CopyCut(caption_, ENGINE_TEXT_SIZE, text);
}

void StatusRecord::setMessage(std::string_view text) {
  std::lock_guard lock(textMutex_);
  qbase::CopyCut(message_, ENGINE_TEXT_SIZE, text);
}

void StatusRecord::refreshMemory(std::uint32_t peak, std::uint32_t inUse) {
  peak_.store(peak);
  inUse_.store(inUse);
}

void StatusRecord::snapshot(EngineStat* out) {
  // Filled locally and assigned to out in one statement at the end; the memset leaves no field
  // undefined should EngineStat gain one.
  EngineStat s;
  std::memset(&s, 0, sizeof s);
  {
    std::lock_guard lock(textMutex_);
    std::memcpy(s.settingsPath, paths_[0], ENGINE_PATH_SIZE);
    std::memcpy(s.logPath, paths_[1], ENGINE_PATH_SIZE);
    std::memcpy(s.inputPath, paths_[2], ENGINE_PATH_SIZE);
    std::memcpy(s.outputPath, paths_[3], ENGINE_PATH_SIZE);
    std::memcpy(s.stepCaption, caption_, ENGINE_TEXT_SIZE);
    std::memcpy(s.message, message_, ENGINE_TEXT_SIZE);
  }
  s.outputError = outputError_.load();
  s.logError = logError_.load();
  s.finished = finished_.load();
  s.stopRequest = stopRequest_.load();
  s.jobKind = jobKind_.load();
  s.progress = progress_.load();
  s.peakMemory = peak_.load();
  s.memoryInUse = inUse_.load();
  s.versionIndex = versionIndex_.load();
  s.inputSize = inputSize_.load();
  s.bytesConsumed = bytesConsumed_.load();
  *out = s;
}

}  // namespace tessaly
