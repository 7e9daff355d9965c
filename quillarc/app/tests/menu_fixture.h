// The program started in a test home, driven through its menus as a user does: a menu
// item is found in the menu bar, must be enabled, and is triggered.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QCoreApplication>
#include <QMenu>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "app_fixture.h"
#include "qui/menu_testing.h"
#include "qui/msgbox.h"

namespace quillarc::testing {

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DocumentCreationState() = DocumentCreation{};
    dir_ = home_.home().root() / "work";
    std::filesystem::create_directories(dir_);
    qui::SetMessageBoxAnswer([this](const std::string& text, const std::string&, unsigned) {
      messages_.push_back(text);
      return qui::IDNO;
    });
  }
  void TearDown() override { Stop(); }
  void Start(std::vector<std::string> arguments = {}) {
    app_ = std::make_unique<CImgPApp>(std::move(arguments));
    app_->m_splashLimitMs = 0;
    ASSERT_TRUE(app_->InitInstance());
    qui::PumpMessages();
  }
  void Stop() {
    if (!app_) return;
    if (CMainFrame* frame = Frame(); frame && frame->IsWindow()) frame->OnClose();
    app_->ExitInstance();
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(app_->GetMainWnd()); }
  // The item of the command in the top menu `menu` (0: File), as the user would see it.
  QAction* Item(unsigned id, int menu = 0) { return Find(Frame()->TopMenu(menu), id); }
  static QAction* Find(QMenu* menu, unsigned id) { return qui::testing::FindMenuItem(menu, id); }
  void Pick(unsigned id, int menu = 0) {
    QAction* action = Item(id, menu);
    ASSERT_NE(action, nullptr) << id;
    ASSERT_TRUE(action->isEnabled()) << id;
    action->trigger();
    qui::PumpMessages();
  }
  // The document opened last.
  CImgPDoc* Active() const {
    std::vector<qui::CDocument*> documents = app_->Templates().front()->Documents();
    return documents.empty() ? nullptr : dynamic_cast<CImgPDoc*>(documents.back());
  }
  std::size_t DocumentCount() const { return app_->Templates().front()->DocumentCount(); }
  // Runs `act` on the first visible top-level widget of type W once one shows, until it
  // answers true (a dialog a command shows while it runs).
  template <class W, class F>
  static void WhenShown(F act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<W*>(widget); found && found->isVisible() && act(found)) {
          timer->stop();
          timer->deleteLater();
          return;
        }
      }
    });
    timer->start(5);
  }

  ProgramHome home_;
  std::unique_ptr<CImgPApp> app_;
  std::vector<std::string> messages_;
  std::filesystem::path dir_;
};

}  // namespace quillarc::testing
