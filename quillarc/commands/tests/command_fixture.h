// The program started in a home of the test's own, with one new drawing open: commands
// run from the frame's command ids, and the mouse and keys reach the drawing's view as
// toolkit events, as a user's would.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "app/view.h"
#include "commands/commandtable.h"
#include "figures/linefigs.h"
#include "qbase/cp932_assert.h"
#include "qbase/test_home.h"
#include "qui/app.h"
#include "qui/frame.h"
#include "qui/test_app.h"
#include "shell/settings.h"

namespace quillarc::testing {

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qui::testing::TestApplication();
    InstallCommands();
    std::filesystem::copy(std::filesystem::path(QUILLARCH_SOURCE_DIR) / "resources", home_.program(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    ResetSettingsToDefaults();
    app_ = std::make_unique<CImgPApp>(std::vector<std::string>{});
    app_->m_splashLimitMs = 0;
    ASSERT_TRUE(app_->InitInstance());
    qui::PumpMessages();
    frame_ = dynamic_cast<CMainFrame*>(app_->GetMainWnd());
    ASSERT_NE(frame_, nullptr);
    frame_->SendCommand(qui::ID_FILE_NEW);
    qui::PumpMessages();
    doc_ = GetActiveDrawing();
    ASSERT_NE(doc_, nullptr);
    view_ = dynamic_cast<CImgPView*>(doc_->Views().front());
    ASSERT_NE(view_, nullptr);
    view_->GetWidget()->resize(600, 450);
    view_->OnSize(0, 600, 450);
    view_->OnCmdMsg(kZoomResetCommand, nullptr);
    PointModeSetting().on = 0;
    // A context menu is answered with menuChoice_ (0: dismissed) and its popup is kept.
    qui::SetPopupMenuAnswer([this](const qui::MenuItem& popup, qui::CPoint) {
      menusShown_.push_back(popup);
      return menuChoice_;
    });
  }
  void TearDown() override {
    qui::SetPopupMenuAnswer(nullptr);
    if (frame_ && frame_->IsWindow()) {
      for (qui::CDocument* d : app_->Templates().front()->Documents()) d->SetModifiedFlag(0);
      frame_->OnClose();
    }
    app_->ExitInstance();
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A command id as a menu item sends it: only while its update handler enables it.
  bool Command(unsigned id) { return frame_->QueryCommandUI(id).enabled() && frame_->SendCommand(id); }
  qui::CPoint Client(CDPoint world) {
    qui::CPoint c;
    view_->WorldToClient(world, &c);
    return c;
  }
  void Mouse(QEvent::Type type, CDPoint world, Qt::MouseButton button, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    const qui::CPoint c = Client(world);
    QWidget* widget = view_->GetWidget();
    const QPointF local(c.x, c.y);
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, keys);
    QApplication::sendEvent(widget, &event);
  }
  void Move(CDPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier) { Mouse(QEvent::MouseMove, p, Qt::NoButton, keys); }
  // A move there, then the press and release of the button.
  void Click(CDPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
    Move(p, keys);
    Mouse(QEvent::MouseButtonPress, p, button, keys);
    Mouse(QEvent::MouseButtonRelease, p, button, keys);
  }
  void RightClick(CDPoint p) { Click(p, Qt::NoModifier, Qt::RightButton); }
  // Text typed into the command-line bar, confirmed with Enter.
  void Type(const std::string& text) {
    frame_->Bars().CmdLineBar().Edit()->setText(QString::fromStdString(text));
    frame_->SendCommand(kEnterCommand);
  }
  std::string ErrorLine(int line) { return frame_->Bars().CmdLineBar().ErrorLine(line); }
  std::string CommandLabel() { return frame_->Bars().CmdLineBar().ControlText(kCmdLabelId); }
  std::string StatusPrompt() { return frame_->StatusBar()->GetPaneText(0); }
  int Step() {
    VCKOperate* command = doc_->m_cmdManager.GetActiveCommand();
    return command ? command->GetStep() : -1;
  }
  // Where a click at p lands (the world point of its client pixel).
  CDPoint At(CDPoint p) {
    CDPoint w;
    view_->ClientToWorld(Client(p), &w);
    return w;
  }
  // A line of the figure list as Figures() writes it.
  static std::string LineText(CDPoint a, CDPoint b);
  // The figure list as text: one entry per figure, its type and points rounded to 0.01.
  std::vector<std::string> Figures() const;
  // The view's pixels.
  QImage Pixels() { return view_->PixelBuffer()->copy(); }

  // The popups of the context menus shown so far, and the item the next one answers.
  std::vector<qui::MenuItem> menusShown_;
  unsigned menuChoice_ = 0;
  qbase::testing::ScopedHome home_;
  std::unique_ptr<CImgPApp> app_;
  CMainFrame* frame_ = nullptr;
  CImgPDoc* doc_ = nullptr;
  CImgPView* view_ = nullptr;
};

}  // namespace quillarc::testing
