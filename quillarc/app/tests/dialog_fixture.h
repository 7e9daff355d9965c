// The program started with one new drawing open, for dialogs reached from the menus: a
// command is sent as its menu item sends it, and the dialog it opens is driven through
// its controls while it runs. Message boxes are answered with OK (or the answer set)
// and kept in messages_.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "app_fixture.h"
#include "dialog_geometry.h"
#include "commands/commandtable.h"
#include "qui/app.h"
#include "qui/msgbox.h"
#include "qui/text.h"

namespace quillarc::testing {

class DialogTest : public ::testing::Test {
 protected:
  // The program's file dialogs: choose the kind at a 1-based index, type a name and confirm
  // it as the dialog's button does.
  static QFileDialog* Dialog(QWidget* d) { return qobject_cast<QFileDialog*>(d); }
  static void ChooseKind(QWidget* d, int index) {
    QFileDialog* dialog = Dialog(d);
    const QString filter = dialog->nameFilters().at(index - 1);
    dialog->selectNameFilter(filter);
    emit dialog->filterSelected(filter);
  }
  static void Confirm(QWidget* d, const std::string& name) {
    d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(qui::ToQt(name));
    static_cast<QDialog*>(d)->accept();
  }
  void SetUp() override {
    InstallCommands();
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
    qui::SetMessageBoxAnswer([this](const std::string& text, const std::string&, unsigned) {
      messages_.push_back(text);
      return answer_;
    });
  }
  void TearDown() override {
    for (qui::CDocument* d : app_->Templates().front()->Documents()) d->SetModifiedFlag(0);
    frame_->OnClose();
    app_->ExitInstance();
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  bool Enabled(unsigned id) { return frame_->QueryCommandUI(id).enabled(); }
  // A dialog as it opens, with what the program filled in: its layout (the shown page's, in
  // a property sheet) read back from the widgets, and its picture in the build's
  // "artefacts/dialogs/opened" folder, named after the test.
  static void Inspect(QWidget* dialog) {
    QWidget* laidOut = dialog;
    if (auto* tabs = dialog->findChild<QTabWidget*>()) laidOut = tabs->currentWidget()->findChild<QWidget*>();
    if (laidOut && !qobject_cast<QFileDialog*>(dialog))
      for (const std::string& fault : LayoutFaults(laidOut)) ADD_FAILURE() << "as opened: " << fault;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder =
        std::filesystem::path(QUILLARCH_BUILD_DIR) / "artefacts" / "dialogs" / "opened";
    std::filesystem::create_directories(folder);
    static int shots = 0;
    const std::string name = std::string(test->test_suite_name()) + "." + test->name() + "-" + std::to_string(++shots);
    EXPECT_TRUE(dialog->grab().save(QString::fromStdString((folder / (name + ".png")).string())));
  }
  // Sends the command while its menu item is enabled, with act driving the dialog it
  // opens; act must close the dialog. False when the item is disabled or no dialog opened.
  bool Run(unsigned id, std::function<void(QWidget*)> act) {
    if (!Enabled(id)) return false;
    bool opened = false;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog) return;
      opened = true;
      Inspect(dialog);
      act(dialog);
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog was left open";
        Click(dialog, 2);
      }
    });
    frame_->SendCommand(id);
    return opened;
  }
  // A control of the dialog (of the page shown, in a property sheet).
  static QWidget* Control(QWidget* dialog, unsigned id) {
    QWidget* within = dialog;
    if (auto* tabs = dialog->findChild<QTabWidget*>()) within = tabs->currentWidget();
    for (QWidget* w : within->findChildren<QWidget*>())
      if (w->property("qui.ctrlId").toUInt() == id) return w;
    ADD_FAILURE() << "no control " << id;
    return nullptr;
  }
  static void Click(QWidget* dialog, unsigned id) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->property("qui.ctrlId").toUInt() == id) return b->click();
    ADD_FAILURE() << "no button " << id;
  }
  static std::string Text(QWidget* dialog, unsigned id) {
    return qobject_cast<QLineEdit*>(Control(dialog, id))->text().toStdString();
  }
  static void Type(QWidget* dialog, unsigned id, const char* text) {
    qobject_cast<QLineEdit*>(Control(dialog, id))->setText(QString::fromUtf8(text));
  }
  static QCheckBox* Check(QWidget* dialog, unsigned id) { return qobject_cast<QCheckBox*>(Control(dialog, id)); }
  static QComboBox* List(QWidget* dialog, unsigned id) { return qobject_cast<QComboBox*>(Control(dialog, id)); }
  // A list entry chosen as a user chooses it.
  static void Choose(QWidget* dialog, unsigned id, int index) {
    QComboBox* list = List(dialog, id);
    list->setCurrentIndex(index);
    emit list->activated(index);
  }

  ProgramHome home_;
  std::unique_ptr<CImgPApp> app_;
  CMainFrame* frame_ = nullptr;
  CImgPDoc* doc_ = nullptr;
  std::vector<std::string> messages_;
  int answer_ = qui::IDOK;
};

}  // namespace quillarc::testing
