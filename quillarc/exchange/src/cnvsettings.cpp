/*
 * Holds the program's one settings record and lets the user load it from or save it to a chosen
 * file. Both dialogs share AskForCnvFile, and after success the chosen file becomes the current
 * parameter file, which ReadDefaultCnvParamFile reads.
 */
#include "exchange/cnvsettings.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "qbase/files.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "shell/paths.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

constexpr std::size_t kPathSize = 260;

std::optional<std::string> AskForCnvFile(bool save) {
  qui::FilePrompt prompt;
  prompt.save = save;
  prompt.filter = kCnvFileFilter;
  prompt.defaultExtension = "*.cnv";
  prompt.initialName = ParamFileName();
  prompt.initialFolder = UserDataFolder();
  prompt.overwritePrompt = true;
  return qui::PromptForFile(prompt);
}

// The path becomes the current parameter file when it fits its buffer; a longer
// one would name another file once cut.
void MakeCurrent(const std::string& path) {
  // The longest path taken has 259 characters, as the copy includes the terminating zero.
  if (path.size() < kPathSize) std::memcpy(ParamFileName(), path.c_str(), path.size() + 1);
}

}  // namespace

CnvParams& CurrentCnvParams() {
  static CnvParams params;
  return params;
}

void ReadDefaultCnvParamFile() { ReadCnvParamFile(ParamFileName(), &CurrentCnvParams()); }

int LoadCnvParamFileDialog() {
  std::optional<std::string> path = AskForCnvFile(false);
  if (!path) return 0;
  // Opened just to test that it can be read: ReadCnvParamFile reports no failure, so this check
  // must come before it touches the settings.
  std::FILE* test = qbase::IsFile(*path) ? std::fopen(qbase::NativePath(*path).c_str(), "r") : nullptr;
  if (!test) {
    qui::MessageBoxId(kMessageCannotRead, qui::MB_OK | qui::MB_ICONERROR);
    return 0;
  }
  std::fclose(test);
  ReadCnvParamFile(path->c_str(), &CurrentCnvParams());
  MakeCurrent(*path);
  return 1;
}

int SaveCnvParamFileDialog() {
  std::optional<std::string> path = AskForCnvFile(true);
  // Cancelling and a failed write both end here, with the current file name unchanged.
  if (!path || !WriteCnvParamFile(path->c_str(), CurrentCnvParams())) return 0;
  MakeCurrent(*path);
  return 1;
}

}  // namespace quillarc
