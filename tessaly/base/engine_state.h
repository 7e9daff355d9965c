// Engine-wide job state: one instance per loaded library, shared by every step.
//
// `jobBusy` is the only word both the caller's thread and the worker change;
// the rest is written either before a worker starts or by the worker while
// the caller waits for `finished`, so thread start and the finished word order
// the accesses.
#pragma once

#include <atomic>
#include <string>

#include "base/settings.h"

namespace tessaly {

struct EngineState {
  std::atomic<bool> jobBusy{false};
  int versionCheckMode = 0;
  int logRequested = 0;
  int analysisBuilt = 0;
  int conversionBuilt = 0;
  int dwgInput = 0;
  int outputKind = OUTPUT_DXF;
  int viewerOutput = 0;
  int crlfOutput = 0;
  int firstConversion = 0;
  int convertedBlockCount = 0;
  int allBlockSeen = 0;
  int repairDifficult = 0;
  std::string programFolder;

  SettingsBlocks settings;  // the blocks of the settings file read last
  CnvSettings* currentSettings = nullptr;
  CnvSettings savedSettings{};
  CarriedSettings carriedSettings{};
};

EngineState& engine();

// The block the running step obeys (a block of defaults when no file was read).
CnvSettings& currentSettings();

}  // namespace tessaly
