// Start-up and shutdown of the whole program, headless.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPrinterInfo>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <filesystem>

#include "qbase/cp932_assert.h"
#include "app/app.h"
#include "app_fixture.h"
#include "app/document.h"
#include "app/drawingfile.h"
#include "app/mainframe.h"
#include "app/view.h"
#include "exchange/cnvsettings.h"
#include "shell/paths.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/instance_marker.h"
#include "qbase/profile.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "rastkit/tiffwriter.h"
#include "shell/displaycolors.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

// Starts and stops the program, in this process or as a separate one, and checks its trace,
// windows and profile. All starts of one test share home_, so a second start reads what the first
// one stored there.
class StartupTest : public ::testing::Test {
 protected:
  // Each case starts as a fresh process would: its first request makes no empty drawing.
  void SetUp() override { DocumentCreationState() = DocumentCreation{}; }
  // The splash limit must be set before InitInstance. A failed start is reported with EXPECT
  // because ASSERT cannot be used in a function that returns a value. Cases that expect the start
  // to fail, or need other fields set first, build CImgPApp themselves.
  std::unique_ptr<CImgPApp> Start(std::vector<std::string> arguments = {}, unsigned splashMs = 200) {
    auto app = std::make_unique<CImgPApp>(std::move(arguments));
    app->m_splashLimitMs = splashMs;
    EXPECT_TRUE(app->InitInstance());
    qui::PumpMessages();
    return app;
  }
  static CMainFrame* Frame(CImgPApp* app) { return dynamic_cast<CMainFrame*>(app->GetMainWnd()); }
  // Takes the program over and destroys it before returning, so the caller can check the stored
  // profile or start another one. The frame has to close before ExitInstance, and deferred deletes
  // are sent by hand because no event loop is left to run them.
  void Stop(std::unique_ptr<CImgPApp> app) {
    if (CMainFrame* frame = Frame(app.get()); frame && frame->IsWindow()) frame->OnClose();
    app->ExitInstance();
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The program in a process of its own, in this test's home.
  void StartProgram(QProcess* process, const QStringList& arguments = {}) {
    // Starts from the inherited environment and overrides two values: the home, so both processes
    // share one profile and Temp folder, and the Qt platform, so no display is needed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUILLARCH_HOME", QString::fromStdString(home_.home().root().string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(QUILLARC_PROGRAM), arguments);
  }
  std::string Profile(const char* section, const char* key) {
    // An absent key reads as an empty string, so a check for a non-empty value also proves that
    // the key was written.
    return qbase::ReadProfileString(ProfilePath(), section, key).value_or("");
  }
  // Aims at the centre of the pane and hands the event straight to PreTranslateMessage, so the
  // outcome does not depend on Qt delivering it.
  void MousePane(CMainFrame* frame, int pane, QEvent::Type type) {
    qui::CStatusBar* status = frame->StatusBar();
    qui::CRect r = status->GetItemRect(pane);
    QPoint local((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QPoint global = status->GetWidget()->mapToGlobal(local);
    QMouseEvent event(type, QPointF(local), QPointF(global), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    frame->PreTranslateMessage(&event);
  }

  testing::ProgramHome home_;
};

TEST_F(StartupTest, StartsInOrderShowsSplashAndRestoresWhatShutdownStored) {
  // Uses the program's real splash limit in place of the short default, so this case takes over
  // five seconds.
  auto app = Start({}, kSplashLimitMs);
  CMainFrame* frame = Frame(app.get());
  ASSERT_NE(frame, nullptr);
  // Refers into the application object and must not be used once Stop has destroyed it.
  const auto& trace = app->m_startupTrace;
  ASSERT_GE(trace.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 4),
            (std::vector<std::string>{"paths", "temp", "main frame", "splash shown"}));
  // Cuts off the fixed words and reads the rest as milliseconds: "splash closed 5012" gives 5012.
  int splashMs = std::stoi(trace[4].substr(std::string("splash closed ").size()));
  // Shown until its limit, then closed (the loop looks every few milliseconds).
  EXPECT_GE(splashMs, 5000);
  // The two seconds above the limit leave room for a slow machine.
  EXPECT_LT(splashMs, 7000);
  EXPECT_EQ(trace[5], "shown");
  // The per-user folders are there, the settings read, no document made at start.
  EXPECT_TRUE(qbase::IsFolder(UserDataFolder()));
  EXPECT_TRUE(qbase::IsFolder(TempFolderPath()));
  EXPECT_EQ(FrameReady(), 1);
  EXPECT_EQ(app->Templates().front()->DocumentCount(), 0u);
  EXPECT_EQ(frame->GetWindowText(), "Quillarch");
  // Bars and panes.
  for (int id = 140; id <= 150; ++id) EXPECT_TRUE(frame->Bars().IsToolBarVisible(id)) << id;
  EXPECT_TRUE(frame->Bars().IsCmdLineBarVisible());
  qui::CStatusBar* status = frame->StatusBar();
  ASSERT_NE(status, nullptr);
  ASSERT_EQ(status->PaneCount(), 5);
  // The pane texts are refreshed in idle time, which is run by hand here.
  app->OnIdle(0);
  EXPECT_CP932_EQ(status->GetPaneText(1), "選択ﾓｰﾄﾞ ラスタ");
  EXPECT_CP932_EQ(status->GetPaneText(2), "変換ﾓｰﾄﾞ CAD");
  EXPECT_CP932_EQ(status->GetPaneText(3), "単位 mm");
  EXPECT_CP932_EQ(status->GetPaneText(4), "尺度 1/1");

  // File > New makes an empty drawing in a maximised child frame.
  frame->SendCommand(qui::ID_FILE_NEW);
  qui::PumpMessages();
  ASSERT_EQ(app->Templates().front()->DocumentCount(), 1u);
  ASSERT_NE(frame->MDIGetActive(), nullptr);
  EXPECT_TRUE(frame->MDIGetActive()->SubWindow()->isMaximized());
  EXPECT_EQ(frame->GetWindowText(), "Quillarch - Quillarc1");
  EXPECT_EQ(frame->Bars().LayerBox().GetCount(), 1);
  // With a drawing open, the frame shows another menu than its own.
  EXPECT_NE(frame->CurrentMenuResource(), kMainFrameResource);
  // A picture for a person to look at.
  frame->GetWidget()->grab().save(
      QString::fromStdString(std::string(QUILLARCH_BUILD_DIR) + "/quillarc-main-window.png"));
  // Closing the last drawing brings back the frame's own caption and menu.
  frame->MDIGetActive()->OnClose();
  qui::PumpMessages();
  EXPECT_EQ(frame->MDIGetActive(), nullptr);
  EXPECT_EQ(frame->GetWindowText(), "Quillarch");
  EXPECT_EQ(frame->CurrentMenuResource(), kMainFrameResource);
  // The help file is the program folder's.
  EXPECT_EQ(app->m_pszHelpFilePath, ProgramFolder() + "Quillarc4.html");

  // Layout and placement to be restored.
  frame->GetWidget()->setGeometry(40, 50, 780, 520);
  frame->Bars().ToggleToolBar(146, frame);
  qui::PumpMessages();
  Stop(std::move(app));
  EXPECT_NE(Profile("QLToolBar", "State"), "");
  EXPECT_NE(Profile("Settings", "WindowPos"), "");
  EXPECT_FALSE(qbase::PathExists(TempFolderPath() + "/x"));

  // Same home, new application object: whatever it shows now can only have come from the stored
  // profile.
  auto again = Start();
  CMainFrame* second = Frame(again.get());
  // The normal geometry is the size outside any maximised or minimised state, which is the one
  // that was stored.
  QRect geometry = second->GetWidget()->normalGeometry();
  // The offscreen desktop is 800 wide: the bars may ask for a little more.
  EXPECT_EQ(geometry.size(), QSize(std::max(780, second->GetWidget()->minimumSizeHint().width()), 520));
  EXPECT_FALSE(second->Bars().IsToolBarVisible(146));
  // Bar 147 was not touched, so it shows that only the toggled bar stays hidden.
  EXPECT_TRUE(second->Bars().IsToolBarVisible(147));
  Stop(std::move(again));
}

// Covers two ways of closing. A minimised frame must not store its minimised state, or the next
// start would come up that way; a maximised one must leave the flag behind.
TEST_F(StartupTest, ClosingMaximisedStoresTheRestoreToMaximisedFlag) {
  auto minimised = Start();
  Frame(minimised.get())->GetWidget()->showMinimized();
  qui::PumpMessages();
  Stop(std::move(minimised));
  WindowPlacement restored;
  ASSERT_TRUE(ReadWindowPlacement(&restored));
  EXPECT_NE(restored.showCmd, 2u);  // closed while minimised: the restored placement
  EXPECT_EQ(restored.flags, 0u);
  auto app = Start();
  Frame(app.get())->GetWidget()->showMaximized();
  qui::PumpMessages();
  Stop(std::move(app));
  WindowPlacement placement;
  ASSERT_TRUE(ReadWindowPlacement(&placement));
  // The same field was 0 after the minimised close, so the 2 comes from the maximised state.
  EXPECT_EQ(placement.flags, 2u);
}

TEST_F(StartupTest, EmbeddingSwitchStartsHiddenWithoutSplash) {
  auto app = Start({"/Embedding"});
  CMainFrame* frame = Frame(app.get());
  EXPECT_FALSE(frame->IsWindowVisible());
  // The trace ends here, without the "shown" entry of a normal start.
  EXPECT_EQ(app->m_startupTrace.back(), "server only");
  EXPECT_EQ(std::count(app->m_startupTrace.begin(), app->m_startupTrace.end(), "splash shown"), 0);
  Stop(std::move(app));
}

// The first start is visible and stores such a placement; the second is told to stay hidden and
// must not let the stored placement bring its window up.
TEST_F(StartupTest, ShellDdeStartShowsNoSplashAndHiddenShowCommandKeepsThePlacementHidden) {
  auto dde = Start({"/dde"});
  EXPECT_EQ(std::count(dde->m_startupTrace.begin(), dde->m_startupTrace.end(), "splash shown"), 0);
  EXPECT_TRUE(Frame(dde.get())->IsWindowVisible());
  Stop(std::move(dde));  // stores a placement
  // Built by hand because the show command has to be set before InitInstance, and Start offers no
  // argument for it.
  auto app = std::make_unique<CImgPApp>(std::vector<std::string>{});
  app->m_splashLimitMs = 100;
  app->m_nCmdShow = qui::SW_HIDE;
  ASSERT_TRUE(app->InitInstance());
  EXPECT_FALSE(Frame(app.get())->IsWindowVisible());
  Stop(std::move(app));
}

TEST_F(StartupTest, StatusPanesTurnClicksIntoCommands) {
  auto app = Start();
  CMainFrame* frame = Frame(app.get());
  frame->GetWidget()->resize(1200, 800);
  qui::PumpMessages();
  unsigned offered = 0;
  // Stands in for the user: notes how many entries the popup offers and returns the command chosen
  // from it. It refers to a local, so it is cleared right after the click.
  qui::SetPopupMenuAnswer([&](const qui::MenuItem& menu, qui::CPoint) {
    offered = menu.children.size();
    return 33033u;  // inch
  });
  // Pane 3 opens its menu on a plain press, while pane 2 below reacts to a double click.
  MousePane(frame, 3, QEvent::MouseButtonPress);
  qui::SetPopupMenuAnswer(nullptr);
  EXPECT_EQ(offered, 5u);
  // The choice only reaches the pane text with the next idle run.
  app->OnIdle(0);
  EXPECT_CP932_EQ(frame->StatusBar()->GetPaneText(3), "単位 inch");
  MousePane(frame, 2, QEvent::MouseButtonDblClick);
  app->OnIdle(0);
  EXPECT_CP932_EQ(frame->StatusBar()->GetPaneText(2), "変換ﾓｰﾄﾞ MAP");
  // The second double click goes back, so the pane switches between two modes.
  MousePane(frame, 2, QEvent::MouseButtonDblClick);
  app->OnIdle(0);
  EXPECT_CP932_EQ(frame->StatusBar()->GetPaneText(2), "変換ﾓｰﾄﾞ CAD");
  // View menu check marks follow each bar.
  frame->SendCommand(33836);
  EXPECT_FALSE(frame->QueryCommandUI(33836).checked());
  // The neighbouring bar keeps its check mark, so the command changed its own bar alone.
  EXPECT_TRUE(frame->QueryCommandUI(33835).checked());
  Stop(std::move(app));
}

TEST_F(StartupTest, FontBackgroundAndWorkFolderComeFromTheProfileAndGoBack) {
  // The program's paths must be known before anything is written to the profile, and the values
  // must be there before Start reads them.
  InitProgramPaths();
  WriteProfileValue(kSectionQuillarch, "Font", "ＭＳ 明朝");
  WriteProfileValue(kSectionQuillarch, "Colors", "0,0,4,12,1");
  WriteProfileValue(kSectionQuillarch, "WorkDirectory", "C:\\図面\\");
  auto app = Start();
  EXPECT_STREQ(DxfFontName(), "ＭＳ 明朝");
  // The background comes out black and the first colour white, both from the stored colour line.
  EXPECT_EQ(DisplayColors().background, Rgb(0, 0, 0));
  EXPECT_EQ(DisplayColors().colors[0], Rgb(255, 255, 255));
  EXPECT_STREQ(WorkDirectory(), "C:\\図面\\");
  WriteGeneralSettings();  // what the option dialogs' save button does
  Stop(std::move(app));
  // The values must survive the whole round from profile to settings and back unchanged, including
  // the Japanese text and the trailing backslash.
  EXPECT_EQ(Profile(kSectionQuillarch, "Font"), "ＭＳ 明朝");
  EXPECT_EQ(Profile(kSectionQuillarch, "WorkDirectory"), "C:\\図面\\");
  EXPECT_EQ(Profile(kSectionQuillarch, "Colors"), "0,0,4,12,1");
}

TEST_F(StartupTest, StoredPlacementOffTheDesktopOpensInsideIt) {
  QRect desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry();
  // The last four numbers are the window's edges. The first two rows are windows of 600 by 500 far
  // before and far beyond the desktop. The third spans the whole int range, so its width of
  // 4294967295 does not fit an int; the fourth has its edges swapped.
  for (const char* stored : {"0,1,-1,-1,-1,-1,-30000,-30000,-29400,-29500", "0,1,-1,-1,-1,-1,5000,4000,5600,4500",
                             "0,1,0,0,0,0,-2147483648,-2147483648,2147483647,2147483647",
                             "0,1,0,0,0,0,2147483647,2147483647,-2147483648,-2147483648"}) {
    InitProgramPaths();
    WriteProfileValue(kSectionSettings, "WindowPos", stored);
    auto app = Start();
    QRect shown = Frame(app.get())->GetWidget()->geometry();
    // The centre alone would allow a window that begins left of or above the desktop, so both of
    // those edges are checked as well.
    EXPECT_TRUE(desktop.contains(shown.center())) << stored;
    EXPECT_GE(shown.left(), desktop.left()) << stored;
    EXPECT_GE(shown.top(), desktop.top()) << stored;
    Stop(std::move(app));
    WindowPlacement written;
    ASSERT_TRUE(ReadWindowPlacement(&written)) << stored;
    // The placement written at the close must lie on the desktop too, or the next start would meet
    // the same problem.
    const WindowRect& r = written.normalPosition;
    EXPECT_TRUE(desktop.contains(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2))) << stored;
  }
}

// The reason has to appear both in the message box and on standard error, with the full path of
// what could not be found.
TEST_F(StartupTest, MissingResourcesStopTheStartWithAMessageNamingThem) {
  std::string shown;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    shown = text;
    return qui::IDOK;
  });
  std::filesystem::path ui = home_.home().program() / "ui";
  std::filesystem::remove(ui / "menus.txt");
  // The first round lacks only menus.txt while its folder is still there; the second removes the
  // whole folder, and then the folder itself must be named.
  for (std::string missing : {(ui / "menus.txt").string(), ui.string()}) {
    if (missing == ui.string()) std::filesystem::remove_all(ui);
    shown.clear();
    ::testing::internal::CaptureStderr();
    // Not made through Start, which expects InitInstance to succeed.
    CImgPApp app({});
    EXPECT_FALSE(app.InitInstance());
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find(missing), std::string::npos) << shown;
    EXPECT_NE(printed.find(missing), std::string::npos) << printed;
    // The failed start must also show in the exit code.
    EXPECT_EQ(app.ExitInstance(), 1);
  }
}

// The first program is a real process, so that it can be halted; the second runs inside the test.
// Finding the first must not depend on an answer from it.
TEST_F(StartupTest, BusyFirstInstanceIsFoundAndKeepsItsTempFolder) {
  QProcess first;
  StartProgram(&first);
  ASSERT_TRUE(first.waitForStarted(10000));
  // Its instance mark appears once it has emptied its Temp folder.
  QElapsedTimer clock;
  // Polls for up to two minutes; the count is taken from here although the mark belongs to the
  // other process.
  clock.start();
  while (qbase::InstanceMarker::Count(kInstanceMarkerName) == 0 && clock.elapsed() < 120000) QThread::msleep(20);
  ASSERT_GT(qbase::InstanceMarker::Count(kInstanceMarkerName), 0);
  // Sets the paths of this process, which uses the same home, so the next line names the Temp
  // folder of the running program.
  InitProgramPaths();
  std::string work = UserDataFolder() + "Temp/" + "_C_U_T.$$$";
  // Written only after the mark is seen; any earlier, the first program could still delete it
  // while emptying the folder.
  ASSERT_TRUE(qbase::WriteFileSafely(work, "in use"));
  // Busy: it answers nothing at all now.
  ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);
  CImgPApp second({});
  EXPECT_FALSE(second.InitInstance());
  // The single entry shows that the second start gave up before setting up its paths or touching
  // Temp.
  EXPECT_EQ(second.m_startupTrace, std::vector<std::string>{"another instance"});
  EXPECT_TRUE(qbase::PathExists(work));
  second.ExitInstance();
  ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
  // Ended by force, since the halted program was never asked to close.
  first.kill();
  first.waitForFinished(10000);
}

// The first program lives in the test and the second is a real process, the reverse of the case
// before.
TEST_F(StartupTest, SecondProcessFindsTheFirstWhichComesBackAndExits) {
  auto app = Start();
  CMainFrame* frame = Frame(app.get());
  // Minimised first, so that coming back to the front can be observed.
  frame->GetWidget()->showMinimized();
  qui::PumpMessages();
  QProcess second;
  StartProgram(&second);
  ASSERT_TRUE(second.waitForStarted(10000));
  // The wait below has to pump messages instead of sleeping: the first program runs in this thread
  // and could not react to the second otherwise.
  QElapsedTimer clock;
  clock.start();
  while (second.state() != QProcess::NotRunning && clock.elapsed() < 120000) qui::PumpMessages();
  ASSERT_EQ(second.state(), QProcess::NotRunning);
  EXPECT_EQ(second.exitCode(), 0);
  // The second process may end before the first has handled everything it was sent, so a few more
  // rounds are run.
  for (int i = 0; i < 20; ++i) qui::PumpMessages();
  EXPECT_FALSE(frame->IsIconic());
  EXPECT_EQ(app->Templates().front()->DocumentCount(), 0u);
  Stop(std::move(app));
}

// A second start with a file hands the file to the running program, which opens it; a
// relative name is taken where the second start was made.
TEST_F(StartupTest, SecondProcessHandsItsFileToTheFirstWhichOpensIt) {
  auto app = Start();
  const std::filesystem::path folder = home_.home().root() / "drawings";
  std::filesystem::create_directories(folder);
  PageBitmap page;
  page.Reset(64, 48, 200, 200);
  page.Row(10)[2] = 0xFF;
  const std::string path = (folder / "scan.tif").string();
  ASSERT_TRUE(WriteTiffFile(path.c_str(), &page.info, page.bits.data(), 200, 200, 4, 0));
  QProcess second;
  // The file name is given without a folder, so it can only be found if it is resolved against the
  // second process's working directory and not the test's.
  second.setWorkingDirectory(QString::fromStdString(folder.string()));
  StartProgram(&second, {"scan.tif"});
  ASSERT_TRUE(second.waitForStarted(10000));
  QElapsedTimer clock;
  clock.start();
  // Waits for both events, because the process may end before the drawing is open or after it.
  while ((second.state() != QProcess::NotRunning || app->Templates().front()->DocumentCount() == 0) &&
         clock.elapsed() < 120000)
    qui::PumpMessages();
  ASSERT_EQ(second.state(), QProcess::NotRunning);
  EXPECT_EQ(second.exitCode(), 0);
  std::vector<std::string> opened;
  for (qui::CDocument* document : app->Templates().front()->Documents()) opened.push_back(document->GetPathName());
  // The document carries the full path, although only "scan.tif" was passed.
  EXPECT_EQ(opened, std::vector<std::string>{path});
  Stop(std::move(app));
}

TEST_F(StartupTest, TheMainFrameReadsTheParameterFileTheSettingsName) {
  InitProgramPaths();
  // Everything the start should read is prepared before it: the folder, the parameter file and the
  // profile entry that names it.
  const std::string cnv = UserDataFolder() + "mine.cnv";
  ASSERT_TRUE(qbase::CreateFolderTree(UserDataFolder()));
  ASSERT_TRUE(qbase::WriteFileSafely(cnv, "[CNVPARAM]\r\nCNVTYPE=3\r\n[CNVMULTI]\r\nOUTTYPE=2\r\n"));
  // The text after the space must be cut off; taken whole, the value would name a file that does
  // not exist.
  WriteProfileValue(kSectionQuillarch, "ParamFileName", (cnv + " ignored").c_str());
  // These parameters are shared by the whole process, so values left by an earlier test are
  // cleared; otherwise the checks could pass without the file being read.
  CurrentCnvParams() = CnvParams();
  auto app = Start();
  EXPECT_EQ(CurrentCnvParams().CNVTYPE, 3);
  EXPECT_EQ(CurrentCnvParams().OUTTYPE, 2);
  // The file does not set this one, so it shows the value a parameter has when it is left out.
  EXPECT_EQ(CurrentCnvParams().POLYCUTNUM, 2);
  Stop(std::move(app));
}

// "quillarc /p FILE" without a screen never waits on a message: it ends at once with its
// exit code, and what kept the file from printing stands on standard error with its reason.
TEST_F(StartupTest, PrintingFromTheCommandLineWithoutAScreenEndsWithItsCodeAndReason) {
  const std::filesystem::path folder = home_.home().root() / "print";
  std::filesystem::create_directories(folder);
  PageBitmap page;
  page.Reset(64, 48, 200, 200);
  page.Row(10)[2] = 0xFF;
  const std::string scan = (folder / "scan.tif").string();
  ASSERT_TRUE(WriteTiffFile(scan.c_str(), &page.info, page.bits.data(), 200, 200, 4, 0));
  const std::string whole = qbase::ReadWholeFile(scan).value_or("");
  const std::string broken = (folder / "broken.tif").string();
  // The first half of a valid scan: it begins like a proper TIFF and then ends too early.
  ASSERT_TRUE(qbase::WriteFileSafely(broken, whole.substr(0, whole.size() / 2)));
  // What the good file should lead to depends on whether the machine has a printer, so this is
  // asked first.
  const bool printers = !QPrinterInfo::availablePrinters().isEmpty();
  const struct {
    std::string path;
    int exitCode;
    std::string reason;  // CP932
  } cases[] = {
      {scan, printers ? 0 : 1, printers ? "" : "ﾌﾟﾘﾝﾀがｲﾝｽﾄｰﾙされていません。"},
      {broken, 1, "ﾌｧｲﾙが途中で終わっているか、壊れています。"},
  };
  // One after the other: a second start while one runs would find it running.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    QProcess run;
    StartProgram(&run, {"/p", QString::fromStdString(c.path)});
    // A program waiting on a message box would run into this limit of one minute.
    ASSERT_TRUE(run.waitForFinished(60000)) << "still waiting";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), c.exitCode);
    const std::string error = run.readAllStandardError().toStdString();
    // A file that was printed has no reason to check.
    if (c.reason.empty()) continue;
    EXPECT_NE(error.find(qbase::FileNameOf(c.path)), std::string::npos) << error;
    // The expected text is held in CP932 and converted, because standard error carries UTF-8.
    EXPECT_NE(error.find(qbase::ToUtf8(c.reason)), std::string::npos) << error;
    // A reason, never a raw code.
    EXPECT_EQ(error.find(" (1)"), std::string::npos) << error;
  }
}

TEST_F(StartupTest, ActivatingADrawingWithoutACommandResetsTheCommandLineBar) {
  // No splash time is needed, as only the bars matter here.
  auto app = Start({}, 0);
  CMainFrame* frame = Frame(app.get());
  frame->SendCommand(qui::ID_FILE_NEW);
  qui::PumpMessages();
  auto* doc = dynamic_cast<CImgPDoc*>(app->Templates().front()->Documents().front());
  ASSERT_NE(doc, nullptr);
  auto* view = dynamic_cast<CImgPView*>(doc->Views().front());
  ASSERT_NE(view, nullptr);
  // A new drawing runs the object selection once the commands are installed (an earlier
  // test of the process may have); here the drawing has none.
  doc->m_cmdManager.EndCommand(0, 0);
  CCmdLineBar& bar = frame->Bars().CmdLineBar();
  const CmdLineCommand line{"線", "始点"};
  // Puts the bar into a state unlike the idle one: a command's label and prompt, typed text and an
  // empty first pane. Each check below then proves a reset and not just a value that was never
  // changed.
  bar.UpdateForCommand(0, &line);
  bar.Edit()->setText("12,3");
  frame->StatusBar()->SetPaneText(0, "");
  // Called directly, so the result comes from this one activation.
  view->OnActivateView(true, view, nullptr);
  EXPECT_CP932_EQ(bar.ControlText(kCmdLabelId), "ｺﾏﾝﾄﾞﾗｲﾝ");
  EXPECT_EQ(bar.ControlText(kCoordPromptId), "D>");
  // Without a command there is nothing to type for, so the field is emptied and disabled.
  EXPECT_FALSE(bar.Edit()->isEnabled());
  EXPECT_TRUE(bar.Edit()->text().isEmpty());
  EXPECT_CP932_EQ(frame->StatusBar()->GetPaneText(0), "ﾚﾃﾞｨ");
  Stop(std::move(app));
}

}  // namespace
}  // namespace quillarc
