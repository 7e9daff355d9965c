// mevrand: turns a DXF file into a DXF target of the version its $ACADVER names, through
// Tessaly's read, conversion and output jobs.
//
//   mevrand <source.dxf> <target> [0 0 -1]
//
// The trailing words are accepted and ignored. The target is written to an exclusive
// temporary file beside it and renamed over it only when complete, so a failure leaves
// an existing target as it was and no temporary behind. A ".dwg" target is refused: no
// DWG writer is available here.
//
// Exit codes: 0 written; 1 bad command line; 2 the source cannot be read; 3 DWG refused;
// 4 the target cannot be written.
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

int Convert(const std::string& source, const std::string& target) {
  if (qbase::EqualNoCase(qbase::ExtensionOf(target), ".dwg")) {
    Report("DWG output is not available", target);
    return kDwgRefused;
  }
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
  bool written = RunJob([&] { return fileoutDXF(temporary.c_str(), OUTPUT_DXF, 1); }, &s) &&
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
  const char* const usage = "usage: mevrand <source.dxf> <target.dxf> [0 0 -1]\n";
  if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
    std::printf(
        "%s\nWrites the DXF file source as the DXF target, in the version its $ACADVER names, through\n"
        "Tessaly's read, repair and conversion. The batch converter runs it; exit status 0 written,\n"
        "1 bad command line, 2 the source cannot be read, 3 a .dwg target (refused), 4 the target\n"
        "cannot be written.\n",
        usage);
    return kWritten;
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
