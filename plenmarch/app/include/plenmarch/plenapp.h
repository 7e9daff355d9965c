// Plenmarch's start: the toolkit, the resources, the per-user folder, then the main
// dialog or the automatic run that the command line asks for.
#pragma once

#include <string>

#include "plenmarch/maindlg.h"

namespace plenmarch {

// The runs over a list; an entry left null is refused with a message.
struct RunEntries {
  // The automatic run of a parameter file and a list file; the process's exit code.
  int (*automatic)(const std::string& paramFile, const std::string& listFile) = nullptr;
  InteractiveRun interactive = nullptr;
};

// The program: returns its exit code. The automatic run chooses the offscreen platform
// itself when there is no display and QT_QPA_PLATFORM is unset.
int RunPlenmarch(int argc, char** argv, const RunEntries& runs);

}  // namespace plenmarch
