// A fresh home for each start of the program in a test: the program folder holds the
// program's resources, the per-user folders are the test's own.
#pragma once

#include <filesystem>
#include <memory>

#include "app/appcommands.h"
#include "app/operate.h"
#include "qbase/test_home.h"
#include "qscan_testing.h"
#include "qui/msgbox.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "qui/test_app.h"

namespace quillarc::testing {

class ProgramHome {
 public:
  ProgramHome() {
    qui::testing::TestApplication();
    std::filesystem::copy(std::filesystem::path(QUILLARCH_SOURCE_DIR) / "resources", home_.program(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    ResetSettingsToDefaults();
    // Scanning commands see no scanner unless a test sets SANE's test backend up: the
    // machine's own SANE configuration is never loaded.
    noScanner_.WriteDll("");
    // Outside programs and pages stay shut: a test that walks the menus would otherwise
    // wait for the batch editor's window or start the desktop's browser.
    SetRasterBatchProgram("/bin/true");
    SetLinkSettingsProgram("/bin/true");
    SetUrlOpener([](const std::string&) { return true; });
  }
  ~ProgramHome() {
    qui::SetMessageBoxAnswer(nullptr);
    SetRasterBatchProgram("");
    SetLinkSettingsProgram("");
    SetUrlOpener(nullptr);
  }
  const qbase::testing::ScopedHome& home() const { return home_; }

 private:
  qbase::testing::ScopedHome home_;
  qscan::testing::TestBackend noScanner_;
};

// A document's undo files go into this home's temporary folder: the folder of a program an
// earlier test started is gone with its home, and a document that cannot make them says so
// in a message box. Declare after the ProgramHome and before the document.
struct OwnTempFolder {
  OwnTempFolder() {
    InitProgramPaths();
    CleanTempFiles();
  }
  ~OwnTempFolder() { ReleaseTempFolder(); }
};

// A running command that is nothing but its id; tests derive from it what they observe.
class IdCommand : public VCKOperate {
 public:
  unsigned GetID() const override { return id; }
  void UpdatePrompts(int) override {}
  unsigned id = 0;
};

}  // namespace quillarc::testing
