// The program in a real window on an X server of its own (Xvfb), driven by keys and clicks
// typed through the X server by xdotool and by its menus, photographed at each step into the
// build's "artefacts/<suite>" folder.
#pragma once

#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <cstdlib>
#include <filesystem>

#include "adddxf.h"
#include "app/view.h"
#include "commands/commandtable.h"
#include "figures/linefigs.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "menu_fixture.h"
#include "qui/fileprompt.h"
#include "qui/xvfb_main.h"
#include "ui/cmdlinebar.h"
#include "shapes_page.h"
#include "undo_fixture.h"

namespace quillarc {

inline constexpr unsigned kVectorizeAll = 33733;
inline constexpr int kEditMenu = 1;
inline constexpr unsigned kUndoCommandId = 57643;

class Session : public testing::MenuTest {
 protected:
  void SetUp() override {
    ASSERT_GT(qui::testing::XvfbServer(), 0) << "no X server for the session (Xvfb failed to start)";
    MenuTest::SetUp();
    InstallCommands();
    artefacts_ = std::filesystem::path(QUILLARCH_BUILD_DIR) / "artefacts" / ArtefactFolder();
    std::filesystem::create_directories(artefacts_);
  }
  // The folder under "artefacts" that takes the suite's photographs.
  virtual const char* ArtefactFolder() const { return "app_session"; }
  void TearDown() override {
    qui::SetFileChoiceAnswer(nullptr);
    qui::SetPopupMenuAnswer(nullptr);
    MenuTest::TearDown();
  }
  // A single line from two points typed into the command-line box, each with Return.
  void TypeLine(const std::string& from, const std::string& to) {
    ASSERT_TRUE(Command(33521));
    for (const std::string& point : {from, to}) {
      Xdo("type --delay 30 '" + point + "'");
      Xdo("key Return");
    }
  }
  // Context menus are recorded and dismissed.
  void RecordMenus() {
    qui::SetPopupMenuAnswer([this](const qui::MenuItem& popup, qui::CPoint) {
      menus_.push_back(popup.text);
      return 0u;
    });
  }
  void RightClickAt(CDPoint world) { Xdo(MoveTo(world) + " click 3"); }
  // The drawing library's open dialog answered with a path typed into its name field.
  static void AnswerDrawingDialog(const std::string& path) {
    WhenShown<QFileDialog>([path](QFileDialog* dialog) {
      dialog->setDirectory(QString::fromStdString(qbase::FolderOf(path)));
      if (auto* list = dialog->findChild<QListView*>("listView")) list->selectionModel()->clear();
      if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(QString::fromStdString(path));
      static_cast<QDialog*>(dialog)->accept();
      return !dialog->isVisible();
    });
  }
  static CBBox FiguresBox(const CImgPDoc* doc, int from) {
    CBBox all;
    for (int i = from; i < doc->m_figures.GetCount(); ++i) {
      CBBox extent;
      if (doc->m_figures.GetAt(i)->GetExtent(&extent)) all.Union(extent);
    }
    return all;
  }
  static void Wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Runs the event loop until `done` holds or `ms` have passed: on a loaded machine the X
  // server's events may come later than a fixed wait allows.
  template <typename Done>
  static bool WaitFor(Done done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }
  // The screen as the X server shows it.
  void Photograph(const char* name) {
    Wait(300);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(shot.save(QString::fromStdString((artefacts_ / name).string()))) << name;
  }
  CImgPView* View() const { return dynamic_cast<CImgPView*>(Frame()->GetActiveView()); }
  // xdotool with its arguments (keys and clicks through the X server); the program
  // handles the events before the test goes on.
  static void Xdo(const std::string& arguments) {
    if (arguments.empty()) return;
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Wait(200);
  }
  // The screen position of a world point of the active view, as xdotool takes it.
  std::string Screen(CDPoint world) {
    qui::CPoint client;
    View()->WorldToClient(world, &client);
    const QPoint p = View()->GetWidget()->mapToGlobal(QPoint(client.x, client.y));
    return std::to_string(p.x()) + " " + std::to_string(p.y());
  }
  // xdotool's words that bring the pointer to a world point and wait until it is there. Where
  // the pointer already stands on the point none are needed: "mousemove --sync" would wait
  // for it to leave its place and give up only after 15 s.
  std::string MoveTo(CDPoint world) {
    const std::string to = Screen(world);
    const QPoint now = QCursor::pos();
    if (to == std::to_string(now.x()) + " " + std::to_string(now.y())) return "";
    return "mousemove --sync " + to;
  }
  void ClickAt(CDPoint world) { Xdo(MoveTo(world) + " click 1"); }
  // A command as its menu item or toolbar button sends it: only while it is enabled.
  bool Command(unsigned id) { return Frame()->QueryCommandUI(id).enabled() && Frame()->SendCommand(id); }
  // A new drawing in the maximised window, with the idle updates of menus and toolbars
  // after every burst of input, as the program's own loop runs them.
  CImgPDoc* NewDrawing() {
    Start();
    app_->StartIdleUpdates();
    Frame()->ShowWindow(qui::SW_SHOWMAXIMIZED);
    Pick(qui::ID_FILE_NEW);
    Wait(300);
    return Active();
  }
  // Save As answered with `path` and the file kind at `filter`, as the user picks them.
  void SaveAs(const std::string& path, int filter) {
    qui::SetFileChoiceAnswer([path, filter](const qui::FilePrompt&) -> std::optional<qui::FileChoice> {
      return qui::FileChoice{path, filter};
    });
    Pick(qui::ID_FILE_SAVE_AS);
  }
  // Closes the drawing in front and opens it again from the first recent file; the drawing
  // then in front (null when nothing opened).
  CImgPDoc* CloseAndReopenRecent() {
    Pick(qui::ID_FILE_CLOSE);
    EXPECT_EQ(Active(), nullptr);
    Pick(qui::ID_FILE_MRU_FILE1);
    return Active();
  }

  std::filesystem::path artefacts_;
  std::vector<std::string> menus_;
};

// The world point of a typed point: x right, y up from the layer's bottom edge.
inline CDPoint Typed(CImgPDoc* doc, double x, double y) {
  CDPoint size;
  doc->GetLayerSizeMm(&size);
  return {x, size.y - y};
}

}  // namespace quillarc
