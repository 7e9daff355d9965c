// A DXF file through the Tessaly engine's exported job calls, as the converter program runs
// them: the read job (read, repair for the file's version), and when it completes, the output
// job writing the drawing to a file of the private folder. Jobs run on the engine's worker;
// the target waits for each through the status record.
#include <chrono>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "tessaly/tessaly.h"

namespace {

// Runs a started job to its end; true when it completed (progress 100).
bool Completed(int started) {
  if (started != 0) return false;
  EngineStat status{};
  for (;;) {
    getEngineStat(&status);
    if (status.finished == 1) return status.progress == 100;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::PutFile("in.dxf", data, size);
  const std::string out = fuzz::WorkFolder() + "/out.dxf";
  if (allInit() != 1) fuzz::Fail("the engine did not start");
  if (Completed(analyzeDXF(nullptr, path.c_str(), nullptr))) Completed(fileoutDXF(out.c_str(), OUTPUT_DXF, 1));
  dbAllFree();
  return 0;
}
