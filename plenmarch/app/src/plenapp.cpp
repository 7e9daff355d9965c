#include "plenmarch/plenapp.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "plenmarch/commandline.h"
#include "plenmarch/userfolder.h"
#include "qbase/cp932.h"
#include "qbase/folders.h"
#include "qui/app.h"
#include "qui/msgbox.h"
#include "qui/resources.h"

namespace plenmarch {
namespace {

void ChooseOffscreenWithoutDisplay() {
  if (std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void Report(const std::string& cp932) { std::fprintf(stderr, "plenmarch: %s\n", qbase::ToUtf8(cp932).c_str()); }

}  // namespace

int RunPlenmarch(int argc, char** argv, const RunEntries& runs) {
  const CommandLine line = ParseBatchCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  const bool automatic = line.kind == LaunchKind::kAutomaticRun;
  if (automatic) ChooseOffscreenWithoutDisplay();
  QApplication application(argc, argv);
  // The application object gives message boxes their caption.
  qui::CWinApp app("Plenmarch");

  const std::string resources = qbase::ProgramFolder() + "plenmarch";
  std::string missing;
  if (!qui::Resources().LoadFolder(resources, &missing)) {
    const std::string text = "the program's resource file \"" + missing + "\" is missing.";
    Report(text);
    if (!automatic) qui::MessageBox(text, "Plenmarch", qui::MB_OK | qui::MB_ICONSTOP);
    return 2;
  }
  const std::string userFolder = SetUpUserFolder();

  if (automatic) {
    if (!runs.automatic) {
      Report("the automatic run is not available in this build.");
      return 2;
    }
    return runs.automatic(line.paramFile, line.listFile);
  }
  CBatchMainDlg dialog(userFolder, line.kind == LaunchKind::kMainDialogWithSave, runs.interactive);
  dialog.DoModal(nullptr);
  return 0;
}

}  // namespace plenmarch
