// The steps the engine's jobs run (reader, DWG bridge, repair passes, conversion,
// text width files, writers). Each module installs its own steps here, and the
// jobs call them through this table, so no module reaches up to the one that runs
// it. A job that reaches a step nobody installed logs an engine inner error and
// ends through the fatal exit, so it fails cleanly instead of pretending to work.
#pragma once

#include <functional>
#include <string>

namespace tessaly {

struct JobSteps {
  // 1 when the file was read into slot 0; fromTemp is 1 for the DXF made from a DWG.
  std::function<int(const char* path, int fromTemp)> dxfRead;
  // 1 when the input is a DWG file.
  std::function<int(const char* path)> isDwgFile;
  // Converts a DWG file into a temporary DXF file; 1 on success.
  std::function<int(const char* dwgPath, std::string& dxfPath)> dwgToDxf;
  // The repair passes and the conversion: 0 on success.
  std::function<int()> repairPass1;
  std::function<int(int quiet)> repairPass2;
  std::function<int()> convertDatabase;
  std::function<void()> loadRthFiles;
  // The writers: 1 on success.
  std::function<int(const char* path)> writeDxf;
  std::function<int(const char* path)> writeDwg;
  // Builds in slot 1 whatever the conversion left for the writer to explode,
  // for a caller that reads the drawing instead of writing it.
  std::function<void()> settleDeferredExplosions;
};

// The installed steps (modules fill in theirs; tests inject their own).
JobSteps& jobSteps();

// Logs "??? Engine inner error : <name> is not available" and takes the fatal exit.
[[noreturn]] void stepNotAvailable(const char* name);
// A step's hook, or the fatal exit when nobody installed it.
template <class F>
F& requireStep(F& hook, const char* name) {
  if (!hook) stepNotAvailable(name);
  return hook;
}

}  // namespace tessaly
