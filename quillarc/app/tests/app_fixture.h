// A fresh home for each start of the program in a test: the program folder holds the
// program's resources, the per-user folders are the test's own.
#pragma once

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/mainframe.h"
#include "commands/operate.h"
#include "qbase/test_home.h"
#include "qui/msgbox.h"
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
  }
  ~ProgramHome() { qui::SetMessageBoxAnswer(nullptr); }
  const qbase::testing::ScopedHome& home() const { return home_; }

 private:
  qbase::testing::ScopedHome home_;
};

// The program started as the user starts it (no splash wait), and ended as closing its
// window ends it.
inline std::unique_ptr<CImgPApp> StartProgram(std::vector<std::string> arguments = {}) {
  auto app = std::make_unique<CImgPApp>(std::move(arguments));
  app->m_splashLimitMs = 0;
  app->InitInstance();
  qui::PumpMessages();
  return app;
}
inline void StopProgram(std::unique_ptr<CImgPApp>* app) {
  if (!*app) return;
  if (qui::CMDIFrameWnd* frame = (*app)->GetMainWnd(); frame && frame->IsWindow()) frame->OnClose();
  (*app)->ExitInstance();
  app->reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A running command that is nothing but its id; tests derive from it what they observe.
class IdCommand : public VCKOperate {
 public:
  unsigned GetID() const override { return id; }
  void UpdatePrompts(int) override {}
  unsigned id = 0;
};

}  // namespace quillarc::testing
