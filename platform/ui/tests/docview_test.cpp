// The framework end to end, headless: a main frame with a template, documents and
// views; command routing and update handlers; the save-modified protocol; messages,
// timers and saved bar state.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QMimeData>
#include <QDropEvent>
#include <QUrl>
#include <QToolBar>

#include "qbase/files.h"
#include "qbase/test_home.h"
#include "qui/app.h"
#include "qui/cursor.h"
#include "qui/dialog.h"
#include "qui/frame.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "qui/test_app.h"

namespace qui {
namespace {

// The first three ids are consecutive so that the targets' ranges nest: the view takes kAll, the
// document kAll to kDocAndFrame, the frame kAll to kFrameOnly. kChecked is in the view's table
// alone and kNobody in none.
constexpr unsigned kAll = 40001, kDocAndFrame = 40002, kFrameOnly = 40003, kNobody = 40004, kChecked = 40005;
// Taken by the view's own code: one says nothing about its state, one disables itself.
constexpr unsigned kClaimed = 40006, kRefused = 40007;

// One log for all the test classes below: handlers append to it and tests compare the whole list,
// so order and unwanted calls count too. It outlives each test, which is why SetUp clears it.
std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

// Logs commands and saves, so a test can tell whether the document was reached and whether a save
// was really attempted.
class TestDoc : public CDocument {
 public:
  bool OnSaveDocument(const char* path) override {
    Trace().push_back(std::string("save ") + path);
    return CDocument::OnSaveDocument(path);
  }
  void OnCommand(unsigned id) { Trace().push_back("doc " + std::to_string(id)); }
  bool OnOwnCmdMsg(unsigned id, CCmdUI* ui) override {
    // One entry covers a range of ids, from the first to the last inclusive. It has no update
    // handler.
    static const CommandEntry<TestDoc> kTable[] = {{kAll, kDocAndFrame, &TestDoc::OnCommand, nullptr}};
    return DispatchCommand<TestDoc>(this, kTable, id, ui);
  }
};

// Has a handler of each kind: plain commands, one with an update handler, and two ids answered by
// hand before the table is consulted. The tests set checked and answer directly to steer what it
// replies.
class TestView : public CScrollView {
 public:
  void OnCommand(unsigned id) { Trace().push_back("view " + std::to_string(id)); }
  void OnUpdateChecked(CCmdUI* ui) { ui->SetCheck(checked); }
  bool OnOwnCmdMsg(unsigned id, CCmdUI* ui) override {
    static const CommandEntry<TestView> kTable[] = {
        {kAll, kAll, &TestView::OnCommand, nullptr},
        {kChecked, kChecked, &TestView::OnCommand, &TestView::OnUpdateChecked}};
    // Claims the command without touching ui, so the enabled state has to come from the claim
    // alone.
    if (id == kClaimed) return true;
    if (id == kRefused) {
      // ui can be null, so it is tested before use; the command counts as taken either way.
      if (ui) ui->Enable(false);
      return true;
    }
    return DispatchCommand<TestView>(this, kTable, id, ui);
  }
  // The red square covers pixels 0 to 9 both ways; the pixel buffer test reads a point inside it
  // and draws another outside.
  void OnDraw(CDC* dc) override { dc->FillSolidRect(CRect(0, 0, 10, 10), RGB(255, 0, 0)); }
  // Returns whether it chose a cursor. With a null answer it sets none and returns false, which
  // leaves the choice to the framework. The log notes the hit code and whether the window asked
  // about is the view itself.
  bool OnSetCursor(CWnd* wnd, unsigned hitTest) override {
    Trace().push_back("cursor " + std::to_string(hitTest) + (wnd == this ? " self" : " other"));
    if (answer) SetCursor(answer);
    return answer != nullptr;
  }
  void OnMouseMove(unsigned, CPoint point) override { Trace().push_back("move " + std::to_string(point.x)); }
  int checked = 1;
  HCURSOR answer = nullptr;
};

// Last in the command route, with the widest range of ids. It also records messages and counts
// timer ticks.
class TestFrame : public CMDIFrameWnd {
 public:
  void OnCommand(unsigned id) { Trace().push_back("frame " + std::to_string(id)); }
  bool OnOwnCmdMsg(unsigned id, CCmdUI* ui) override {
    static const CommandEntry<TestFrame> kTable[] = {{kAll, kFrameOnly, &TestFrame::OnCommand, nullptr}};
    return DispatchCommand<TestFrame>(this, kTable, id, ui);
  }
  // Swallows each message after logging its number and both parameters; nothing is passed to the
  // base class.
  LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) override {
    Trace().push_back("message " + std::to_string(message) + " " + std::to_string(wParam) + " " +
                      std::to_string(lParam));
    return 1;
  }
  void OnTimer(unsigned id) override {
    ++ticks;
    // Stops its own timer from inside the handler, so the count must stay at two.
    if (ticks == 2) KillTimer(id);
  }
  int ticks = 0;
};

// Builds a whole small program for each test: resources, application, document template and a
// shown main frame. home_ is declared before app_ and so is destroyed after it, which keeps the
// profile's folder in place as long as the application may use it.
class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Widgets cannot be made before the QApplication exists, so this comes first.
    qui::testing::TestApplication();
    Trace().clear();
    // The resources must be in place before the frame is loaded: 100 names the frame's strings and
    // menu, 200 belongs to the document template, and 61446 is the save prompt, whose %1 becomes
    // the path.
    Resources().ParseStrings("100\tTester\n200\t\\nDoc\\nDoc\n61446\tSave %1?\n");
    Resources().ParseMenus("menu 100\npopup\tFile\n\titem\t57600\tNew\n\titem\t40005\tChecked\nend\n");
    app_ = std::make_unique<CWinApp>("Tester");
    app_->SetProfileFile(home_.Folder("data") + "test.ini");
    // The template gets three factories and makes a new document, child frame and view from them,
    // so the framework works with the test classes without knowing them.
    app_->AddDocTemplate(std::make_unique<CMultiDocTemplate>(
        200, [] { return std::make_unique<TestDoc>(); }, [] { return std::make_unique<CMDIChildWnd>(); },
        [] { return std::make_unique<TestView>(); }));
    auto frame = std::make_unique<TestFrame>();
    // The application takes ownership below, so the plain pointer is kept for the tests. It is
    // valid only as long as app_ holds the frame.
    frame_ = frame.get();
    ASSERT_TRUE(frame->LoadFrame(100));
    app_->SetMainWnd(std::move(frame));
    // A fixed size and a visible window, so that views get a real client area.
    frame_->GetWidget()->resize(800, 600);
    frame_->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // The answer function may refer to variables of the test that has just ended, so it goes
    // before anything is closed.
    SetMessageBoxAnswer(nullptr);
    app_.reset();
    // Objects given to deleteLater wait for an event loop, and none runs here. Sending the
    // deferred deletions now keeps widgets of one test out of the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  CDocument* NewDocument() { return app_->OpenDocumentFile(nullptr); }

  qbase::testing::ScopedHome home_;
  std::unique_ptr<CWinApp> app_;
  TestFrame* frame_ = nullptr;
};

TEST_F(FrameworkTest, CommandsRouteViewThenDocumentThenFrame) {
  frame_->SendCommand(kAll);
  frame_->SendCommand(kDocAndFrame);
  frame_->SendCommand(kFrameOnly);
  // No table holds this id, so the whole route is walked and the call reports that no one took it.
  EXPECT_FALSE(frame_->SendCommand(kNobody));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"frame 40001", "frame 40002", "frame 40003"}));  // no document yet
  Trace().clear();
  ASSERT_NE(NewDocument(), nullptr);
  frame_->SendCommand(kAll);
  frame_->SendCommand(kDocAndFrame);
  frame_->SendCommand(kFrameOnly);
  // Each command is logged once although later targets would take it as well: 40001 is in all
  // three tables, but the view comes first and ends the route.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"view 40001", "doc 40002", "frame 40003"}));
}

TEST_F(FrameworkTest, UpdateHandlersEnableAndCheckMenuActions) {
  // The actions are fetched once and then watched; updates must change these same objects, as
  // menus show them.
  QAction* checked = frame_->CommandAction(kChecked);
  QAction* nobody = frame_->CommandAction(kNobody);
  frame_->UpdateCommandUI();
  EXPECT_FALSE(checked->isEnabled());  // no view yet: no handler
  EXPECT_FALSE(nobody->isEnabled());
  CDocument* doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  // Idle processing brings the actions up to date, so no explicit update call is needed here.
  app_->OnIdle(0);
  EXPECT_TRUE(checked->isEnabled());
  EXPECT_TRUE(checked->isChecked());
  // The cast is valid because the template's factory makes nothing but TestView.
  static_cast<TestView*>(doc->Views().front())->checked = 0;
  app_->OnIdle(0);
  EXPECT_FALSE(checked->isChecked());
  // Unmarked again, the item shows no empty check box.
  EXPECT_FALSE(checked->isCheckable());
  EXPECT_FALSE(nobody->isEnabled());
  // A command a target takes is enabled unless its update handler disables it.
  EXPECT_TRUE(frame_->QueryCommandUI(kClaimed).enabled());
  // The view takes this command too, but switches it off, which overrides being enabled by
  // default.
  EXPECT_FALSE(frame_->QueryCommandUI(kRefused).enabled());
  // The menu of the resource holds the same action.
  ASSERT_NE(frame_->TopMenu(0), nullptr);
  EXPECT_TRUE(frame_->TopMenu(0)->actions().contains(checked));
}

TEST_F(FrameworkTest, SaveModifiedPromptAnsweredByTheTest) {
  struct Case {
    int answer;
    bool closes;
    bool saved;
  };
  // Cancel keeps the document open, No closes it without saving, and Yes saves and then closes.
  for (const Case c : {Case{IDCANCEL, false, false}, Case{IDNO, true, false}, Case{IDYES, true, true}}) {
    Trace().clear();
    CDocument* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    // With a path already set, saving needs no file name from the user; the same path appears in
    // the prompt.
    doc->SetPathName(home_.Folder("data") + "a.rvx");
    doc->SetModifiedFlag(1);
    std::string prompt;
    SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned type) {
      prompt = text;
      // The low four bits select the buttons; higher bits, such as the icon, may vary.
      EXPECT_EQ(type & 0xF, MB_YESNOCANCEL);
      return c.answer;
    });
    auto* child = frame_->MDIGetActive();
    ASSERT_NE(child, nullptr);
    child->OnClose();
    EXPECT_EQ(prompt, "Save " + home_.Folder("data") + "a.rvx?");
    EXPECT_EQ(app_->Templates()[0]->DocumentCount(), c.closes ? 0u : 1u);
    // The log was cleared for this case, so an entry means that OnSaveDocument was called.
    EXPECT_EQ(!Trace().empty(), c.saved);
    // After Cancel the changed document is still open. Answering No and closing all lets each case
    // start with no documents; it also replaces the function that refers to this round's prompt
    // and c.
    SetMessageBoxAnswer([](auto&, auto&, unsigned) { return IDNO; });
    app_->CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(FrameworkTest, UnmodifiedDocumentsCloseWithoutPromptAndMainFrameClosesThemAll) {
  int prompts = 0;
  // Counts prompts instead of failing on the spot. Without changes none may appear, whichever way
  // it would be answered.
  SetMessageBoxAnswer([&](auto&, auto&, unsigned) { return ++prompts, IDYES; });
  NewDocument();
  NewDocument();
  EXPECT_EQ(frame_->MDIChildren().size(), 2u);
  frame_->OnClose();
  EXPECT_EQ(prompts, 0);
  // The frame object is still there to be asked, as the application owns it; only its window has
  // gone.
  EXPECT_FALSE(frame_->IsWindow());
  EXPECT_EQ(app_->Templates()[0]->DocumentCount(), 0u);
}

TEST_F(FrameworkTest, ViewsDrawIntoTheirPixelBuffer) {
  CDocument* doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  CView* view = doc->Views().front();
  // Lets the pending layout run, or the view would not have its final size yet.
  QCoreApplication::processEvents();
  EXPECT_GT(view->GetClientRect().Width(), 100);
  EXPECT_GT(view->GetClientRect().Height(), 30);
  view->Invalidate();
  ASSERT_NE(view->PixelBuffer(), nullptr);
  EXPECT_EQ(view->PixelBuffer()->width(), view->GetClientRect().Width());
  // COLORREF keeps red in the lowest byte, the image keeps it in the highest, so RGB(255, 0, 0)
  // reads back as 0xFF0000.
  EXPECT_EQ(view->PixelBuffer()->pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
  // A client DC draws at any time, outside any paint.
  {
    // The block ends the DC before the buffer is read. The point (20, 20) is outside the red
    // square, so its green can only come from this DC.
    CClientDC dc(view);
    dc.SetPixel(20, 20, RGB(0, 255, 0));
  }
  EXPECT_EQ(view->PixelBuffer()->pixel(20, 20) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(FrameworkTest, PointerEnteringOrMovingAsksTheWindowForItsCursor) {
  auto* view = dynamic_cast<TestView*>(NewDocument()->Views().front());
  ASSERT_NE(view, nullptr);
  QWidget* widget = view->GetWidget();
  view->answer = LoadStandardCursor(IDC_CROSS);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  // sendEvent delivers at once, so the result can be checked without running the event loop.
  QApplication::sendEvent(widget, &enter);
  EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor);
  // The cursor must be set both on the widget, where the user sees it, and as the framework's
  // current cursor.
  EXPECT_EQ(GetCursor(), LoadStandardCursor(IDC_CROSS));

  // Unanswered, the window shows the standard arrow again; the request comes before the move.
  view->answer = nullptr;
  QMouseEvent move(QEvent::MouseMove, QPointF(7, 5), QPointF(7, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);
  // The arrow must come from having no cursor of its own, not from one set to the arrow shape.
  EXPECT_FALSE(widget->testAttribute(Qt::WA_SetCursor));
  // One request for the enter event and one for the move, both for the view itself, and the second
  // stands before the move it belongs to.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"cursor 1 self", "cursor 1 self", "move 7"}));
}

TEST(CursorTest, WaitCursorCoversTheProgramWhileItLivesAndNests) {
  qui::testing::TestApplication();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    CWaitCursor outer;
    { CWaitCursor inner; }
    // The inner one has already ended here; it must take away only its own cursor and leave the
    // outer one showing.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // An unknown id gives null, not some default cursor.
  EXPECT_EQ(LoadStandardCursor(12345), nullptr);
}

TEST_F(FrameworkTest, RegisteredMessagesPostedAndTimersFire) {
  unsigned message = RegisterWindowMessage("TesterMessage");
  // The same name must give the same number, so separate parts of a program can agree on a message
  // by name alone.
  EXPECT_EQ(message, RegisterWindowMessage("TesterMessage"));
  EXPECT_NE(message, RegisterWindowMessage("OtherMessage"));
  EXPECT_GE(message, 0xC000u);
  frame_->PostMessage(message, 7, 9);
  EXPECT_TRUE(Trace().empty());  // queued, not sent
  QCoreApplication::processEvents();
  EXPECT_EQ(Trace(), (std::vector<std::string>{"message " + std::to_string(message) + " 7 9"}));

  frame_->SetTimer(5, 10);
  // Waits for two ticks of 10 ms, but at most three seconds, so a timer that does not fire fails
  // the test and does not hang it.
  QElapsedTimer clock;
  clock.start();
  while (frame_->ticks < 2 && clock.elapsed() < 3000) PumpMessages();
  EXPECT_EQ(frame_->ticks, 2);
}

TEST_F(FrameworkTest, DroppedFilesOpenAsDocuments) {
  frame_->DragAcceptFiles();
  // The drag events hold only a pointer to the data, so it must live until the last of them has
  // been sent.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.rvx")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.rvx"))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(frame_->GetWidget(), &enter);
  // A drag refused on entering would not be followed by a drop, so acceptance is checked by
  // itself.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(frame_->GetWidget(), &drop);
  auto documents = app_->Templates()[0]->Documents();
  ASSERT_EQ(documents.size(), 2u);
  // The documents stand in the order of the dropped list.
  EXPECT_EQ(documents[1]->GetPathName(), "/tmp/b.rvx");
  // Dropped again, a file that is open is shown, not opened twice.
  QCoreApplication::sendEvent(frame_->GetWidget(), &drop);
  EXPECT_EQ(app_->Templates()[0]->Documents().size(), 2u);
  EXPECT_EQ(app_->RecentFileList(), nullptr);  // no list loaded in this test
}

TEST_F(FrameworkTest, BarStateSavedUnderTheProfileNameIsRestored) {
  CControlBar bar;
  ASSERT_TRUE(bar.CreateBar(frame_, 140, "Edit", CBRS_ALIGN_ANY));
  EXPECT_EQ(frame_->GetControlBar(140), &bar);
  EXPECT_EQ(bar.DockedSide(), CBRS_ALIGN_TOP);
  // Moves the bar away from its default side and hides it, so the saved state differs from that of
  // a new bar in both respects.
  frame_->MainWindow()->addToolBar(Qt::LeftToolBarArea, bar.ToolBar());
  frame_->ShowControlBar(&bar, false);
  frame_->SaveBarState("QLToolBar");
  EXPECT_NE(app_->GetProfileString("QLToolBar", "State"), "");
  // Undoes both changes after saving. Otherwise the checks below would pass even if loading did
  // nothing.
  frame_->MainWindow()->addToolBar(Qt::TopToolBarArea, bar.ToolBar());
  frame_->ShowControlBar(&bar, true);
  ASSERT_TRUE(frame_->LoadBarState("QLToolBar"));
  EXPECT_EQ(bar.DockedSide(), CBRS_ALIGN_LEFT);
  EXPECT_TRUE(bar.ToolBar()->isHidden());
  EXPECT_FALSE(frame_->LoadBarState("NoSuchState"));
}

TEST_F(FrameworkTest, StatusBarPanesSizedFromTheirStrings) {
  Resources().ParseStrings("59146\tunit mm \n59143\tscale 1/1      \n");
  CStatusBar status;
  ASSERT_TRUE(status.Create(frame_, 59393));
  // Panes are numbered by their place in this array, with the separator as pane 0; that puts 59146
  // at index 1 and 59143 at index 2.
  const unsigned ids[] = {ID_SEPARATOR, 59146, 59143};
  ASSERT_TRUE(status.SetIndicators(ids, 3));
  EXPECT_EQ(status.CommandToIndex(59143), 2);
  EXPECT_EQ(status.GetPaneText(1), "unit mm ");
  status.SetPaneText(1, "unit cm");
  EXPECT_EQ(status.GetPaneText(1), "unit cm");
  // One pixel wider than in SetUp, which is enough to force a new layout before the panes are
  // measured.
  frame_->GetWidget()->resize(801, 600);
  QCoreApplication::processEvents();
  CRect pane = status.GetItemRect(2);
  // The allowance of 40 pixels keeps this a rough check, since text widths depend on the font.
  EXPECT_GT(pane.Width(), status.GetItemRect(1).Width() - 40);
  EXPECT_GT(pane.left, status.GetItemRect(1).left);
}

TEST(CommandLineTest, SwitchesAndFile) {
  struct Case {
    std::vector<std::string> args;
    CCommandLineInfo::ShellCommand command;
    bool embedded, automated;
    const char* file;
  };
  // Switches may start with - or /. A file name alone means open, but after /p it must not replace
  // the print command. Started for embedding or automation, the program opens nothing by itself.
  const Case cases[] = {
      {{}, CCommandLineInfo::FileNew, false, false, ""},
      {{"a.rvx"}, CCommandLineInfo::FileOpen, false, false, "a.rvx"},
      {{"-Embedding"}, CCommandLineInfo::FileNothing, true, false, ""},
      {{"/automation"}, CCommandLineInfo::FileNothing, false, true, ""},
      {{"/p", "b.rvx"}, CCommandLineInfo::FilePrint, false, false, "b.rvx"},
      {{"/dde"}, CCommandLineInfo::FileDDE, false, false, ""},
  };
  for (const auto& c : cases) {
    // A new object for each case, as parsing only fills in what the arguments mention.
    CCommandLineInfo info;
    ParseCommandLine(c.args, &info);
    EXPECT_EQ(info.m_nShellCommand, c.command);
    EXPECT_EQ(info.m_bRunEmbedded, c.embedded);
    EXPECT_EQ(info.m_bRunAutomated, c.automated);
    EXPECT_EQ(info.m_strFileName, c.file);
  }
}

TEST(RecentFileListTest, NewestFirstWithoutDuplicatesKeptInTheProfile) {
  qbase::testing::ScopedHome home;
  std::string profile = home.Folder("data") + "mru.ini";
  CRecentFileList list(3);
  // After a, b, c the list is c, b, a. Names are compared without regard to case, so A replaces a
  // and moves to the front: A, c, b. Adding d drops the oldest and leaves d, A, c.
  for (const char* name : {"a", "b", "c", "A", "d"}) list.Add(name);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "d");
  EXPECT_EQ(list[1], "A");
  EXPECT_EQ(list[2], "c");
  list.WriteList(profile);
  // A second list reads the file, so the entries can only come from the profile.
  CRecentFileList read(3);
  read.ReadList(profile);
  EXPECT_EQ(read.Count(), 3);
  EXPECT_EQ(read[1], "A");
  read.Remove(0);
  // An index beyond the end is ignored; only the first removal, of d, changes the list.
  read.Remove(7);
  EXPECT_EQ(read[0], "A");
}

}  // namespace
}  // namespace qui

namespace qui {
namespace {

// Paints its owner-drawn control blue and remembers which control asked, so the test can check
// both the id passed on and the drawing.
class PictureDialog : public CDialog {
 public:
  PictureDialog() : CDialog(900) {}
  void OnDrawItem(unsigned id, CDC* dc, const CRect& rect) override {
    drawnId = id;
    dc->FillSolidRect(rect, RGB(0, 0, 255));
  }
  unsigned drawnId = 0;
};

TEST(DialogTest, TemplateControlsCarryTheirIdsAndTheModalLoopEnds) {
  qui::testing::TestApplication();
  Resources().ParseDialogs(
      "dialog\t900\t100\t60\tPicture\t9\tface\n"
      "control\t10\tlabel\tName\t4\t4\t40\t10\n"
      "control\t11\tedit\t-\t50\t4\t40\t12\n"
      "control\t12\tbutton\t-\t4\t20\t40\t30\townerdraw\n"
      "control\t1\tbutton\tOK\t50\t40\t40\t14\n"
      "end\n");
  PictureDialog dialog;
  // DoModal does not return until the dialog ends, so the checks are queued beforehand and run
  // inside its loop. The click on OK at their end is what lets DoModal return.
  QTimer::singleShot(50, [&] {
    ASSERT_NE(dialog.GetDlgItem(11), nullptr);
    EXPECT_EQ(dialog.GetDlgItem(10)->property("qui.ctrlId").toUInt(), 10u);
    // The owner-drawn control shows what OnDrawItem drew into its buffer.
    CWnd* picture = CWnd::FromWidget(dialog.GetDlgItem(12));
    ASSERT_NE(picture, nullptr);
    picture->Invalidate();
    EXPECT_EQ(dialog.drawnId, 12u);
    // The blue fill must have reached the control's own buffer, at a point inside its rectangle.
    EXPECT_EQ(picture->PixelBuffer()->pixel(2, 2) & 0xFFFFFF, 0x0000FFu);
    static_cast<QPushButton*>(dialog.GetDlgItem(1))->click();
  });
  EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
  EXPECT_FALSE(dialog.IsWindow());
  CDialog missing(12345);
  // Without a template of that number the modal loop is not entered and the result is -1, which
  // differs from both button results.
  EXPECT_EQ(missing.DoModal(nullptr), -1);
}

}  // namespace
}  // namespace qui
