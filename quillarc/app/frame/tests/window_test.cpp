// The main window as a user meets it on a scan: commands enabled where they can be used
// and doing what they say through their menu items, toolbar buttons and keys; every
// enabled menu item run once; the window list; messages that name the file and the
// reason; printing from the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>

#include "app/app.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "app/view.h"
#include "app_fixture.h"
#include "qbase/files.h"
#include "qui/fileprompt.h"
#include "qui/frame.h"
#include "qui/msgbox.h"
#include "qui/pdf_testing.h"
#include "qui/print.h"
#include "shell/units.h"
#include "ui/toolbar.h"
#include "ui/toolbar_manager.h"

namespace quillarc {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWindowLibraryDrawing = "/usr/share/librecad/library/elektro/relay-iso/Relay.dxf";
// The square root of two, taken here as one zoom step, so two steps double the zoom: 1.0, about
// 1.414, then 2.0.
constexpr double kStep = 1.4142135623730951;

// The program's own temporary folder, removed when the program ends.
struct ProgramFolder {
  // The process id in the name gives test programs running at the same time a folder each, so one
  // cannot remove the other's scan.
  fs::path path = fs::temp_directory_path() / ("quillarc-window-" + std::to_string(::getpid()));
  ProgramFolder() { fs::create_directories(path); }
  ~ProgramFolder() {
    // The error code overload reports a failed removal here instead of throwing, as an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// A scan rendered from a drawing of the DXF library, made once for the whole program.
const std::string& ScanFixture() {
  // Declared before the path because the lambda below reads it. Both are initialised on the first
  // call only, so a failure is remembered too: later calls get the same empty string without
  // starting the generator again. Callers have to test for an empty path.
  static const ProgramFolder programFolder;
  static const std::string path = [] {
    const fs::path& folder = programFolder.path;
    const std::string scan = (folder / "relay.tif").string();
    if (!fs::exists(kWindowLibraryDrawing)) {
      // A non-fatal failure, since the fatal ASSERT macros need a function returning void. The
      // empty string carries the failure on to the caller.
      ADD_FAILURE() << kWindowLibraryDrawing << " is missing: scripts/setup installs librecad-data";
      return std::string();
    }
    QProcess render;
    render.start("/usr/bin/python3", {QString(QUILLARCH_SOURCE_DIR "/tools/drawingfile/render_scan.py"),
                                      QString(kWindowLibraryDrawing), QString::fromStdString(scan), "--mm", "120", "80"});
    // The wait also answers false when the process never started, so a missing interpreter ends up
    // here as well as a run longer than two minutes.
    if (!render.waitForFinished(120000) || render.exitCode() != 0) {
      ADD_FAILURE() << "the scan generator failed: " << render.readAllStandardError().toStdString();
      return std::string();
    }
    return scan;
  }();
  return path;
}

// Runs the whole program inside the test process, with hooks standing in for the user at message
// boxes, file choices and the print dialog. A test calls Start, opens copies of the scan with
// OpenScan, reaches commands through MenuItem or ToolButton, and reads messages_ for what the user
// was told. TearDown stops the program if the test has not done so.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This state outlives a single program object, so it goes back to its defaults before each
    // test.
    DocumentCreationState() = DocumentCreation{};
    dir_ = home_.home().root() / "work";
    fs::create_directories(dir_);
    // Each message is recorded and answered at once, so no box waits for a click. Questions with
    // Yes and No are answered No and other boxes Cancel; a test that needs a Yes installs its own
    // answer.
    qui::SetMessageBoxAnswer([this](const std::string& text, const std::string&, unsigned type) {
      messages_.push_back(text);
      // The low four bits of the type hold the button set, as in the Win32 message box; the mask
      // drops icon and default-button flags that would spoil the comparison.
      return (type & 0xF) == qui::MB_YESNO || (type & 0xF) == qui::MB_YESNOCANCEL ? qui::IDNO : qui::IDCANCEL;
    });
    // An empty choice is a cancelled file dialog, and false below is a cancelled print dialog.
    // Commands that ask therefore do nothing unless a test supplies an answer.
    qui::SetFileChoiceAnswer([](const qui::FilePrompt&) { return std::optional<qui::FileChoice>(); });
    qui::SetPrintDialogHook([](QPrinter*, qui::CPrintInfo*) { return false; });
  }
  void TearDown() override {
    // The program stops while the hooks are still in place, because closing the window may itself
    // ask something.
    Stop();
    qui::SetFileChoiceAnswer(nullptr);
    qui::SetPrintDialogHook(nullptr);
  }
  // The program as the user starts it (no splash wait), ended as closing its window ends it.
  void Start(std::vector<std::string> arguments = {}) {
    app_ = std::make_unique<CImgPApp>(std::move(arguments));
    // Has to be set before InitInstance, which runs the startup. InitInstance's result is not
    // looked at here; a test sees whether the program came up by asking for Frame().
    app_->m_splashLimitMs = 0;
    app_->InitInstance();
    qui::PumpMessages();
  }
  void Stop() {
    // Makes a second call harmless: a test may stop the program itself, and TearDown then finds
    // nothing left to do.
    if (!app_) return;
    // A command run by the test may already have closed the window, so OnClose is sent only to a
    // frame that still has one.
    if (CMainFrame* frame = Frame(); frame && frame->IsWindow()) frame->OnClose();
    app_->ExitInstance();
    app_.reset();
    // Qt holds back deleteLater deletions until an event loop gets to them, and none is running
    // here. Sending them now keeps widgets of this run from lingering into the next Start.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A copy of the scan in the work folder, opened.
  CImgPDoc* OpenScan(const std::string& name = "relay.tif") {
    // Tests work on a copy so that saving or cutting never touches the shared scan. The result is
    // null when the scan could not be made, when the program refuses the file, or when the active
    // document is not a CImgPDoc. A name may hold a subfolder, which must exist already.
    const std::string& scan = ScanFixture();
    if (scan.empty()) return nullptr;
    const fs::path copy = dir_ / name;
    fs::copy_file(scan, copy, fs::copy_options::overwrite_existing);
    if (!app_->OpenDrawing(copy.string())) return nullptr;
    qui::PumpMessages();
    return Active();
  }
  // Null both before Start and after Stop, and Active and View pass that null on instead of
  // reaching into a program that is gone.
  CMainFrame* Frame() const { return app_ ? dynamic_cast<CMainFrame*>(app_->GetMainWnd()) : nullptr; }
  CImgPDoc* Active() const { return Frame() ? dynamic_cast<CImgPDoc*>(Frame()->GetActiveDocument()) : nullptr; }
  CImgPView* View() const { return Frame() ? dynamic_cast<CImgPView*>(Frame()->GetActiveView()) : nullptr; }

  // The menu item of the command in any menu of the menu bar, its state updated as
  // opening the menu updates it.
  QAction* MenuItem(unsigned id) {
    // Menus are searched from left to right and the first match wins. Null means that no visible
    // item carries the command.
    for (QAction* top : Frame()->MainWindow()->menuBar()->actions())
      if (QAction* item = Find(top->menu(), id)) return item;
    return nullptr;
  }
  // Searches depth first. An item that opens a submenu is never the answer itself, only what lies
  // inside it, and hidden items and separators are passed over.
  static QAction* Find(QMenu* menu, unsigned id) {
    if (!menu) return nullptr;
    // The menu is never really popped up, so the signal is sent by hand; item states and generated
    // entries are refreshed in response to it.
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
      if (QAction* inner = Find(action->menu(), id)) return inner;
      if (!action->menu() && !action->isSeparator() && action->data().toUInt() == id && action->isVisible())
        return action;
    }
    return nullptr;
  }
  // The button of the command on any toolbar, its state as the idle pass leaves it.
  QAbstractButton* ToolButton(unsigned id) {
    // No idle pass runs while a test holds control, so the button states are updated here before a
    // button is handed out.
    Frame()->UpdateCommandUI();
    CzvToolBarManager* manager = Frame()->Bars().Manager();
    // The manager is tested in the loop condition, so a frame without one gives null. The same
    // holds for a missing bar, and a button whose widget is not a QAbstractButton is passed over
    // while the search goes on.
    for (int b = 0; manager && b < manager->BarCount(); ++b) {
      CzvToolBar* bar = manager->GetBar(b);
      for (int i = 0; bar && i < bar->ButtonCount(); ++i)
        if (bar->Button(i)->id == id)
          if (auto* button = qobject_cast<QAbstractButton*>(bar->GetButtonWidget(i))) return button;
    }
    return nullptr;
  }
  // Prints through the dialog into a PDF; answers the file.
  std::string PrintToPdf(const std::string& name) {
    const std::string pdf = (dir_ / name).string();
    // Nothing is printed yet: this only arranges the answer for the next print dialog, and the
    // caller then runs the command. The path is captured by value because the hook outlives this
    // call.
    qui::SetPrintDialogHook([pdf](QPrinter* printer, qui::CPrintInfo*) {
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(QString::fromStdString(pdf));
      return true;
    });
    return pdf;
  }

  // Members are destroyed in reverse order, so the home folder declared first outlasts the program
  // that keeps its files in it.
  testing::ProgramHome home_;
  std::unique_ptr<CImgPApp> app_;
  std::vector<std::string> messages_;
  fs::path dir_;
};

// How a command is reached: its menu item, its toolbar button, or its key.
enum class Way { kMenu, kButton, kKey };

TEST_F(WindowTest, CommandsAreEnabledWhereTheyCanBeUsedAndDoWhatTheySay) {
  Start();
  ASSERT_NE(Frame(), nullptr);
  // Without a document the view's commands have no target.
  for (unsigned id : {33851u, 33852u, 33853u, 33010u, 57607u, 57609u, 57650u, 57651u})
    EXPECT_FALSE(Frame()->QueryCommandUI(id).enabled()) << id;
  CImgPDoc* doc = OpenScan();
  ASSERT_NE(doc, nullptr) << (messages_.empty() ? "" : messages_.back());
  CImgPView* view = View();
  ASSERT_NE(view, nullptr);

  // One way of running one command. The setup runs before the command and the effect after it, and
  // the string answered by the first is handed to the second.
  struct Case {
    unsigned id;
    Way way;
    const char* key;                     // the accelerator, for kKey
    std::function<std::string()> setup;  // answers a file the effect is seen in, or ""
    std::function<void(const std::string&)> effect;
  };
  // The expected zoom is copied into the returned check because the parameter is gone by the time
  // the check runs; the view is a local of the test and can be held by reference.
  auto zoomIs = [&](double zoom) { return [&, zoom](const std::string&) { EXPECT_NEAR(view->m_zoom, zoom, 1e-9); }; };
  auto none = [] { return std::string(); };
  auto onePdfPage = [](const std::string& pdf) {
    EXPECT_EQ(qui::testing::ReadPdfInfo(QString::fromStdString(pdf)).pages, 1) << pdf;
  };
  // Kept outside the table because one case's setup writes it and the same case's effect reads it.
  int scrolledFrom = 0;
  // The order matters, since each case starts from the view the previous one left. The zoom runs
  // 1.0, 1.414, 2.0, stays there for the scroll, then 1.414, 1.0, 0.707 and 1.0 again. The scroll
  // comes at 2.0, where the page has room to move down; moving or removing a case changes the
  // numbers expected after it.
  const Case cases[] = {
      {33852, Way::kButton, nullptr, none, zoomIs(kStep)},
      {33852, Way::kKey, "PgUp", none, zoomIs(2.0)},
      {33011, Way::kKey, "Down",
       [&] {
         scrolledFrom = view->GetScrollPosition().y;
         return std::string();
       },
       [&](const std::string&) { EXPECT_EQ(view->GetScrollPosition().y, scrolledFrom + 32); }},
      {33853, Way::kButton, nullptr, none, zoomIs(kStep)},
      {33851, Way::kButton, nullptr, none, zoomIs(1.0)},
      {33853, Way::kKey, "PgDown", none, zoomIs(1.0 / kStep)},
      {33851, Way::kKey, "Home", none, zoomIs(1.0)},
      {57607, Way::kMenu, nullptr, [&] { return PrintToPdf("printed.pdf"); }, onePdfPage},
      {57607, Way::kKey, "Ctrl+P", [&] { return PrintToPdf("keyed.pdf"); }, onePdfPage},
      {57609, Way::kMenu, nullptr, [&] { return PrintToPdf("preview.pdf"); }, onePdfPage},
      {57650, Way::kMenu, nullptr, none, [&](const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id));
    EXPECT_TRUE(Frame()->QueryCommandUI(c.id).enabled());
    const std::string file = c.setup();
    switch (c.way) {
      case Way::kMenu: {
        QAction* item = MenuItem(c.id);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        break;
      }
      case Way::kButton: {
        QAbstractButton* button = ToolButton(c.id);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
        break;
      }
      // No key press is sent. The test checks that the command's action carries the shortcut and
      // then triggers that action, which is what Qt does when the key arrives.
      case Way::kKey: {
        QAction* action = Frame()->CommandAction(c.id);
        Frame()->UpdateCommandUI();
        ASSERT_TRUE(action->isEnabled());
        EXPECT_TRUE(action->shortcuts().contains(QKeySequence(QString(c.key)))) << c.key;
        action->trigger();
        break;
      }
    }
    qui::PumpMessages();
    c.effect(file);
    // Puts the refusing dialog back, so a later case cannot print into this case's file unnoticed.
    qui::SetPrintDialogHook([](QPrinter*, qui::CPrintInfo*) { return false; });
  }
  // The streamed text is evaluated only when the check fails, and then there is a first message to
  // show.
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(WindowTest, EveryEnabledMenuItemRunsOnAnOpenScan) {
  Start();
  ASSERT_NE(OpenScan(), nullptr) << (messages_.empty() ? "" : messages_.back());
  // Any modal dialog a command opens is cancelled as soon as it shows.
  QTimer closer;
  // A command that opens a modal dialog does not return from trigger until the dialog ends. The
  // timer still fires inside the dialog's own event loop, every 20 ms, and so lets the walk go on;
  // dialogs opened one after another are cancelled one per tick.
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
    }
  });
  closer.start(20);
  qui::SetPopupMenuAnswer([](const qui::MenuItem&, qui::CPoint) { return 0u; });
  std::set<unsigned> run;
  // Exit would take the frame away in the middle of the walk.
  const std::set<unsigned> skipped = {qui::ID_APP_EXIT};
  const int menus = Frame()->MainWindow()->menuBar()->actions().size();
  for (int m = 0; m < menus; ++m) {
    // Every item the menu holds, its submenus' included, in order.
    std::vector<unsigned> ids;
    // A std::function rather than a plain lambda, so that it can call itself for submenus. Ids are
    // collected instead of actions because a command may rebuild the menu it came from, leaving
    // stored pointers dangling.
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
      emit menu->aboutToShow();
      for (QAction* action : menu->actions()) {
        if (action->menu())
          collect(action->menu());
        else if (!action->isSeparator() && action->data().isValid())
          ids.push_back(action->data().toUInt());
      }
    };
    collect(Frame()->TopMenu(m));
    for (unsigned id : ids) {
      if (skipped.count(id) || run.count(id)) continue;
      // An earlier command may have closed the drawing. A fresh copy is opened so that the
      // remaining items still meet an open scan.
      if (!Active()) {
        ASSERT_NE(OpenScan("again.tif"), nullptr);
      }
      // Looked up again for each id, since the commands run before it may have enabled, disabled
      // or replaced the item.
      QAction* item = MenuItem(id);
      if (!item || !item->isEnabled()) continue;
      SCOPED_TRACE(std::to_string(id) + " " + item->text().toStdString());
      // A command found in several menus is run once only; an item that was disabled is not
      // marked, so it gets another chance where it turns up again.
      run.insert(id);
      try {
        item->trigger();
        qui::PumpMessages();
      } catch (const std::exception& e) {
        // An exception counts as a failure of this one item, named by the trace above, and the
        // walk goes on with the next.
        ADD_FAILURE() << "exception: " << e.what();
      }
      ASSERT_NE(Frame(), nullptr);
      ASSERT_TRUE(Frame()->IsWindow());
    }
  }
  qui::SetPopupMenuAnswer(nullptr);
  // The walk reached the menus a user works in: print, zoom-free view toggles, options,
  // the window commands.
  for (unsigned id : {57607u, 57609u, 57650u, 57651u, 33034u}) EXPECT_TRUE(run.count(id)) << id;
}

TEST_F(WindowTest, TheWindowMenuArrangesAndListsTheOpenDrawings) {
  Start();
  std::vector<CImgPDoc*> docs;
  for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
    docs.push_back(OpenScan(name));
    ASSERT_NE(docs.back(), nullptr);
  }
  QAction* tile = MenuItem(qui::ID_WINDOW_TILE_HORZ);
  ASSERT_NE(tile, nullptr);
  ASSERT_TRUE(tile->isEnabled());
  ASSERT_TRUE(MenuItem(qui::ID_WINDOW_CASCADE)->isEnabled());
  tile->trigger();
  qui::PumpMessages();
  // Tiled, no window covers another.
  const QList<QMdiSubWindow*> windows = Frame()->MdiArea()->subWindowList();
  ASSERT_EQ(windows.size(), 3);
  // Compares each pair once: 0 with 1, 0 with 2, and 1 with 2.
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      EXPECT_FALSE(windows[i]->geometry().intersects(windows[j]->geometry())) << i << " " << j;

  // The list names each drawing, the active one checked; choosing one activates it.
  QMenu* windowMenu = nullptr;
  // The menu is recognised by the Cascade command it holds, not by its title or place.
  for (QAction* top : Frame()->MainWindow()->menuBar()->actions())
    if (Find(top->menu(), qui::ID_WINDOW_CASCADE)) windowMenu = top->menu();
  ASSERT_NE(windowMenu, nullptr);
  emit windowMenu->aboutToShow();
  std::vector<QAction*> listed;
  // List entries are told from the fixed items by the property set on them; separators are left
  // out of the count.
  for (QAction* action : windowMenu->actions())
    if (action->property("windowList").toBool() && !action->isSeparator()) listed.push_back(action);
  ASSERT_EQ(listed.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The ampersand makes the number the access key, so the first entry reads "&1 a.tif". The
    // entries follow the order in which the drawings were opened.
    EXPECT_EQ(listed[i]->text().toStdString(), "&" + std::to_string(i + 1) + " " + docs[i]->GetTitle());
    EXPECT_EQ(listed[i]->isChecked(), Active() == docs[i]) << i;
  }
  listed[0]->trigger();
  qui::PumpMessages();
  EXPECT_EQ(Active(), docs[0]);
  emit windowMenu->aboutToShow();  // listed again, not twice
  int count = 0;
  for (QAction* action : windowMenu->actions())
    count += action->property("windowList").toBool() && !action->isSeparator();
  EXPECT_EQ(count, 3);

  // A drawing of the same name from another folder is told apart by its number.
  fs::create_directory(dir_ / "other");
  CImgPDoc* namesake = OpenScan("other/a.tif");
  ASSERT_NE(namesake, nullptr);
  // Files are told apart by more than their name: the second a.tif must open as a document of its
  // own, not bring the first one forward.
  ASSERT_NE(namesake, docs[0]);
  emit windowMenu->aboutToShow();
  listed.clear();
  for (QAction* action : windowMenu->actions())
    if (action->property("windowList").toBool() && !action->isSeparator()) listed.push_back(action);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0]->text().toStdString(), "&1 a.tif");
  EXPECT_EQ(listed[3]->text().toStdString(), "&4 a.tif <2>");
  listed[3]->trigger();
  qui::PumpMessages();
  EXPECT_EQ(Active(), namesake);
}

TEST_F(WindowTest, TheWheelScrollsTheZoomedPageAndCtrlWheelLeavesIt) {
  Start();
  ASSERT_NE(OpenScan(), nullptr);
  CImgPView* view = View();
  // Three steps from 1.0 give 2.828, which makes the page larger than the window in both
  // directions so that the wheel has somewhere to scroll.
  for (int i = 0; i < 3; ++i) Frame()->SendCommand(kZoomInCommand);
  qui::PumpMessages();
  const qui::CPoint start = view->GetScrollPosition();
  // A delta of 120 is one notch of an ordinary wheel in Qt. The event is delivered directly, so
  // the scroll position can be read as soon as the call returns.
  auto wheel = [&](QPoint delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(QPointF(20, 20), QPointF(20, 20), QPoint(), delta, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(view->GetWidget(), &event);
  };
  wheel(QPoint(0, -120), Qt::NoModifier);  // towards the user: down the page
  EXPECT_GT(view->GetScrollPosition().y, start.y);
  wheel(QPoint(0, 120), Qt::NoModifier);
  EXPECT_EQ(view->GetScrollPosition().y, start.y);
  wheel(QPoint(-120, 0), Qt::NoModifier);
  EXPECT_GT(view->GetScrollPosition().x, start.x);
  const qui::CPoint before = view->GetScrollPosition();
  wheel(QPoint(0, -120), Qt::ControlModifier);
  EXPECT_EQ(view->GetScrollPosition().y, before.y);
  // With Ctrl held the wheel neither scrolls nor zooms: the zoom is still that of the three steps,
  // 2 times 1.414.
  EXPECT_NEAR(view->m_zoom, 2 * kStep, 1e-9);
}

TEST_F(WindowTest, OpeningAFileAgainShowsItsWindowAndSaysItIsOpen) {
  Start();
  CImgPDoc* first = OpenScan("a.tif");
  ASSERT_NE(OpenScan("b.tif"), nullptr);
  ASSERT_NE(first, nullptr);
  messages_.clear();
  // The same file under another name is the same file.
  fs::create_symlink(dir_ / "a.tif", dir_ / "link.tif");
  for (const fs::path& again : {dir_ / "a.tif", dir_ / "link.tif"}) {
    EXPECT_TRUE(app_->OpenDrawing(again.string()));
    EXPECT_EQ(app_->Templates().front()->DocumentCount(), 2u);
    // The first round has to bring a.tif forward, as b.tif was opened last. In the second round it
    // is in front already, and the check is that the link opens no third document.
    EXPECT_EQ(Active(), first);
    ASSERT_EQ(messages_.size(), 1u);
    // The message uses the name the user asked for, so the second round expects link.tif although
    // the window shows a.tif.
    EXPECT_NE(messages_[0].find(again.filename().string()), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find("既に開いています"), std::string::npos) << messages_[0];
    EXPECT_EQ(first->m_readOnly, 0);
    messages_.clear();
  }
}

TEST_F(WindowTest, AFileThatCannotBeReadIsNamedWithTheReason) {
  Start();
  ASSERT_FALSE(ScanFixture().empty());
  const std::string scan = *qbase::ReadWholeFile(ScanFixture());
  // Each case pairs file contents with a fragment of the reason expected for them. The truncated
  // scans are cut at a third of their length and at 6 bytes, which is less than the 8-byte TIFF
  // header, and both must be reported as ending too early.
  const struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"photo.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'), "読み込まない形式"},
      {"cut.tif", scan.substr(0, scan.size() / 3), "途中で終わって"},
      {"head.tif", scan.substr(0, 6), "途中で終わって"},
      {"text.tif", "not a picture at all", "TIFF ﾌｧｲﾙではありません"},
      {"empty.tif", "", "空です"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / c.name).string();
    ASSERT_TRUE(qbase::WriteFileSafely(path, c.bytes));
    messages_.clear();
    EXPECT_FALSE(app_->OpenDrawing(path));
    ASSERT_EQ(messages_.size(), 1u);
    const std::string& text = messages_[0];
    EXPECT_NE(text.find(c.name), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    // No raw status code is shown.
    EXPECT_EQ(text.find("-2"), std::string::npos) << text;
    EXPECT_EQ(text.find("-11"), std::string::npos) << text;
  }
  // No failed attempt may leave a half-opened document behind.
  EXPECT_EQ(app_->Templates().front()->DocumentCount(), 0u);
}

TEST_F(WindowTest, SaveAsOffersWhatCanBeWrittenAndRefusesADxfName) {
  Start();
  CImgPDoc* doc = OpenScan();
  ASSERT_NE(doc, nullptr);
  std::string filter;
  std::string answer;
  // Both strings are captured by reference: the filter offered is kept for the checks after the
  // loop, and the answer changes with each round.
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt& prompt) -> std::optional<qui::FileChoice> {
    filter = prompt.filter;
    return qui::FileChoice{answer, 1};
  });
  for (const char* name : {"plan.dxf", "plan.DXF", "plan.rlc"}) {
    SCOPED_TRACE(name);
    answer = (dir_ / name).string();
    messages_.clear();
    QAction* item = MenuItem(qui::ID_FILE_SAVE_AS);
    ASSERT_NE(item, nullptr);
    item->trigger();
    qui::PumpMessages();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(name), std::string::npos);
    // Searching from the end with start position 0 can match only at the beginning, so this asks
    // whether the name starts with "plan". No file may appear, not even a partial one, and the
    // document must keep its old path.
    for (const auto& entry : fs::directory_iterator(dir_))
      EXPECT_EQ(entry.path().filename().string().rfind("plan", 0), std::string::npos) << entry.path();
    EXPECT_EQ(doc->GetPathName(), (dir_ / "relay.tif").string());
  }
  // The closing bar is part of the search so that a pattern matches only as a whole, not as the
  // start of a longer extension.
  for (const char* unwritable : {".rlc", ".dsi", ".img", ".cit", ".c4", ".mmr", ".b4", ".dxf"})
    EXPECT_EQ(filter.find(std::string("*") + unwritable + "|"), std::string::npos) << unwritable;
  EXPECT_NE(filter.find("*.rvx|"), std::string::npos);
}

TEST_F(WindowTest, SavedFilesKeepTheModeAndGroupOfWhatTheyReplace) {
  // The mask is fixed so that the modes expected below do not depend on who runs the test: 0666
  // less 027 gives 0640.
  const mode_t mask = ::umask(027);
  Start();
  CImgPDoc* doc = OpenScan();
  ASSERT_NE(doc, nullptr);
  const std::string scan = (dir_ / "relay.tif").string();
  auto modeOf = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Keeps the permission bits and drops the file type bits that stat returns in the same field.
    return st.st_mode & 07777;
  };
  // A replaced raster keeps its mode (the question before replacing it answered Yes).
  ASSERT_EQ(::chmod(scan.c_str(), 0664), 0);
  // The fixture's usual answer is No, which would refuse the replacement. The mode 0664 differs
  // from the 0640 a new file gets, so a file created afresh would be noticed.
  qui::SetMessageBoxAnswer([](const std::string&, const std::string&, unsigned) { return qui::IDYES; });
  ASSERT_TRUE(doc->OnSaveDocument(scan.c_str()));
  EXPECT_EQ(modeOf(scan), 0664u);
  // New files, raster and drawing, get 0666 less the creation mask.
  for (const char* name : {"copy.tif", "copy.g4", "copy.rvx"}) {
    const std::string path = (dir_ / name).string();
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str())) << name;
    EXPECT_EQ(modeOf(path), 0640u) << name;
  }
  const std::string drawing = (dir_ / "copy.rvx").string();
  // 0604 lets others read, which the mask would take away, so the mode can only come from the
  // drawing being replaced.
  ASSERT_EQ(::chmod(drawing.c_str(), 0604), 0);
  ASSERT_TRUE(doc->OnSaveDocument(drawing.c_str()));
  EXPECT_EQ(modeOf(drawing), 0604u);
  ::umask(mask);
}

TEST_F(WindowTest, TheUnitChosenIsKeptForTheNextStart) {
  Start();
  QAction* pixel = MenuItem(33034);
  ASSERT_NE(pixel, nullptr);
  pixel->trigger();
  EXPECT_EQ(GetDisplayUnit(), 4);
  Stop();
  // The unit lives in the process and would survive the restart by itself. Changing it after Stop,
  // when the settings have been left behind, shows that the 4 found later was read back by Start.
  SetDisplayUnit(0);
  Start();
  EXPECT_EQ(GetDisplayUnit(), 4);
  ASSERT_NE(MenuItem(33034), nullptr);
  EXPECT_TRUE(MenuItem(33034)->isChecked());
}

TEST_F(WindowTest, TheFixedTextSizeIsNotKeptForTheNextStart) {
  Start();
  // Both values are set directly in the running program. After the restart the size must be 3.0
  // again, neither kept in memory nor stored as 7.5.
  TextSizeFixed() = 1;
  FixedTextSize() = 7.5;
  Stop();
  Start();
  EXPECT_EQ(TextSizeFixed(), 0);
  EXPECT_EQ(FixedTextSize(), 3.0);
}

// "quillarc /p file": the file is printed on the program's printer and the program ends;
// when nothing could be printed it says why and ends with a non-zero status.
TEST_F(WindowTest, PrintingFromTheCommandLinePrintsOrSaysWhy) {
  ASSERT_FALSE(ScanFixture().empty());
  const std::string scan = (dir_ / "relay.tif").string();
  fs::copy_file(ScanFixture(), scan);
  // This printer is shared by the whole process, so its format and file name are put back at the
  // end of the test.
  QPrinter& printer = qui::AppPrinter();
  const std::string pdf = (dir_ / "p.pdf").string();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  PrintFailures() = 0;
  {
    // Built directly instead of through Start because the results of InitInstance and ExitInstance
    // are what is tested. The block ends this program before the second one is created.
    CImgPApp app({"/p", scan});
    app.m_splashLimitMs = 0;
    // False tells the caller not to enter the message loop: the printing is already done. The
    // fixture's dialog hook refuses, so a page in the PDF also shows that no dialog's consent was
    // needed.
    EXPECT_FALSE(app.InitInstance());
    if (app.GetMainWnd() && app.GetMainWnd()->IsWindow()) app.GetMainWnd()->OnClose();
    EXPECT_EQ(app.ExitInstance(), 0);
  }
  EXPECT_EQ(qui::testing::ReadPdfInfo(QString::fromStdString(pdf)).pages, 1);
  EXPECT_TRUE(messages_.empty()) << messages_.front();

  // An output that cannot be written.
  printer.setOutputFileName(QString::fromStdString((dir_ / "no-folder" / "p.pdf").string()));
  {
    ::testing::internal::CaptureStderr();
    CImgPApp app({"/p", scan});
    app.m_splashLimitMs = 0;
    EXPECT_FALSE(app.InitInstance());
    // Capturing ends before the window is closed, so only what startup wrote is examined. The
    // error output has to name the drawing, and the message box names the output that failed.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("relay.tif"), std::string::npos) << printed;
    if (app.GetMainWnd() && app.GetMainWnd()->IsWindow()) app.GetMainWnd()->OnClose();
    EXPECT_EQ(app.ExitInstance(), 1);
  }
  // Exactly one message, and it belongs to the second run, as the first was checked to leave none.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("印刷できませんでした"), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("no-folder"), std::string::npos) << messages_[0];
  printer.setOutputFileName(QString());
  printer.setOutputFormat(QPrinter::NativeFormat);
  // The count outlives the program objects and the second run raised it, so it is cleared for the
  // tests that follow.
  PrintFailures() = 0;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace quillarc
