// Plenmarch's command line: no argument or "/O" opens the main dialog ("/O" with the
// buttons that save the settings and the list); anything else names the batch
// parameter file and the input list file of an automatic run.
#pragma once

#include <string>
#include <vector>

namespace plenmarch {

enum class LaunchKind : int { kMainDialog = 0, kMainDialogWithSave = 1, kAutomaticRun = 2 };

struct CommandLine {
  LaunchKind kind = LaunchKind::kMainDialog;
  std::string paramFile;  // the first name
  std::string listFile;   // the second name; further arguments are ignored
};

// args are the arguments after the program name, as the system split them.
CommandLine ParseBatchCommandLine(const std::vector<std::string>& args);

}  // namespace plenmarch
