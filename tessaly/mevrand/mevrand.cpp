// mevrand: turns a DXF file into a DXF or DWG target of the version its $ACADVER names,
// through Tessaly's read, conversion and output jobs.
//
//   mevrand <source.dxf> <target> [0 0 -1]
//   mevrand --dwg       exit 0 when a DWG target can be written, 3 when not
//
// The trailing words are accepted and ignored. The target is written to an exclusive
// temporary file beside it and renamed over it only when complete, so a failure leaves
// an existing target as it was and no temporary behind. A ".dwg" target is written through
// the DWG converter program the engine's output job uses (the program folder's
// "adinit.dat", else dxf2dwg on the search path), and refused when none is set up.
//
// Exit codes: 0 written; 1 bad command line; 2 the source cannot be read; 3 DWG refused
// (no converter); 4 the target cannot be written.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/tempfiles.h"
#include "qbase/terminal.h"
#include "tessaly/tessaly.h"
#include "dxf/dwg_bridge.h"

namespace {

enum ExitCode { kWritten = 0, kUsage = 1, kUnreadable = 2, kDwgRefused = 3, kNotWritten = 4 };

// Messages name paths as the user typed them (the terminal's UTF-8).
void Report(const char* what, const std::string& path, const char* detail = nullptr) {
  std::fprintf(stderr, "mevrand: %s: %s", what, qbase::ToUtf8(path).c_str());
  if (detail && *detail) std::fprintf(stderr, " (%s)", qbase::ToUtf8(detail).c_str());
  std::fputc('\n', stderr);
}

// Waits for the job just started; its final status. The jobs of one conversion take a
// few milliseconds each, so the status is looked at often.
EngineStat WaitForJob() {
  EngineStat s{};
  for (;;) {
    getEngineStat(&s);
    if (s.finished == 1) return s;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// Runs one job start; true when it was started and ended with progress 100.
template <typename Start>
bool RunJob(Start start, EngineStat* status) {
  if (start() != 0) {
    getEngineStat(status);
    return false;
  }
  *status = WaitForJob();
  return status->progress == 100;
}

// The conversion keeps the version the reading decided: one block whose target is it.
bool ConvertToOwnVersion(int version) {
  std::string settings = qbase::CreateTempFile(qbase::TempFolder(), "mevrand-", ".chg");
  if (settings.empty()) return false;
  // A private file read back at once and then removed: no need to sync it to disk.
  const std::string text = "CMD_ALL\nCNV_VER\n" + std::to_string(version) + "\n";
  std::FILE* file = std::fopen(qbase::NativePath(settings).c_str(), "wb");
  bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file) ok = std::fclose(file) == 0 && ok;
  EngineStat s{};
  ok = ok && RunJob([&] { return convertDXF(nullptr, nullptr, settings.c_str()); }, &s);
  qbase::RemoveFile(settings);
  return ok;
}

// Whether a DWG converter is set up; the engine must be started (its program folder holds
// the converter's settings).
bool CanWriteDwg() { return !tessaly::loadDwgConverter().write.empty(); }

int Convert(const std::string& source, const std::string& target) {
  const bool dwg = tessaly::isDwgFile(target.c_str()) == 1;
  if (!qbase::IsFile(source)) {
    Report("cannot read", source, "no such file");
    return kUnreadable;
  }
  if (allInit() != 1) {
    Report("cannot read", source, "the engine could not start");
    return kUnreadable;
  }
  struct EngineRelease {
    ~EngineRelease() { dbAllFree(); }
  } release;
  // Refused before any reading, so the message is the plain one and nothing is touched.
  if (dwg && !CanWriteDwg()) {
    Report("DWG output is not available", target, "no DWG converter program is set up");
    return kDwgRefused;
  }
  EngineStat s{};
  if (!RunJob([&] { return analyzeDXF(nullptr, source.c_str(), nullptr); }, &s)) {
    Report("cannot read", source, s.message);
    return kUnreadable;
  }
  // A conversion that cannot run (its settings file cannot be written, or the job fails)
  // fails the file: the drawing as read is not the drawing asked for.
  if (!ConvertToOwnVersion(getEngineStat(nullptr))) {
    Report("cannot write", target, "the conversion did not run");
    return kNotWritten;
  }

  std::string temporary = qbase::CreateTempFile(qbase::FolderOf(target), ".mevrand-", ".tmp");
  if (temporary.empty()) {
    Report("cannot write", target, "no temporary file beside it");
    return kNotWritten;
  }
  bool written = RunJob([&] { return fileoutDXF(temporary.c_str(), dwg ? OUTPUT_DWG : OUTPUT_DXF, 1); }, &s) &&
                 qbase::FileSize(temporary).value_or(0) > 0;
  if (!written || !qbase::ReplaceWithTemporary(temporary, target)) {
    qbase::RemoveFile(temporary);
    Report("cannot write", target, written ? nullptr : s.message);
    return kNotWritten;
  }
  return kWritten;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = qbase::ArgumentsFromMain(argc, argv);
  const char* const usage = "usage: mevrand <source.dxf> <target.dxf|target.dwg> [0 0 -1]\n";
  if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
    std::printf(
        "%s\nWrites the DXF file source as the DXF or DWG target, in the version its $ACADVER names,\n"
        "through Tessaly's read, repair and conversion; a .dwg target goes through the DWG converter\n"
        "program. The batch converter runs it; exit status 0 written, 1 bad command line, 2 the source\n"
        "cannot be read, 3 a .dwg target without a DWG converter (refused), 4 the target cannot be\n"
        "written. \"mevrand --dwg\" ends with 0 when DWG output is available, else with 3.\n",
        usage);
    return kWritten;
  }
  // Asked before a run, so that a run for DWG output is refused before any file when the
  // DWG output would be.
  if (args.size() == 2 && args[1] == "--dwg") {
    const bool available = allInit() == 1 && CanWriteDwg();
    dbAllFree();
    return available ? kWritten : kDwgRefused;
  }
  if (args.size() == 2 && args[1] == "--version") {
    std::printf("mevrand (Quillarch) %s\n", qbase::BuildVersion());
    return kWritten;
  }
  if (args.size() < 3) {
    std::fputs(usage, stderr);
    return kUsage;
  }
  return Convert(args[1], args[2]);
}
