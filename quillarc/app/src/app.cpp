/*
 * Takes the program from launch to a shown main window and back down again. InitInstance runs the
 * start in a fixed order: it looks for a running instance, sets up paths and settings, then
 * registers the document template, makes the main frame, handles the command line, shows the
 * splash and places the window. It appends stage names to m_startupTrace on the way. pathsReady_
 * links start and end: ExitInstance stores settings and releases the temporary folder only if the
 * start got as far as the paths.
 */
#include "app/app.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QThread>

#include "app/childframe.h"
#include "shell/displaycolors.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "shell/paths.h"
#include "app/programservices.h"
#include "qbase/folders.h"
#include "qbase/registry.h"
#include "qui/resources.h"
#include "shell/settings.h"

namespace quillarc {

AppServices& ApplicationServices() {
  static AppServices services;
  return services;
}

unsigned ReadFileLinkRootPath(std::string* rootPath) {
  rootPath->clear();
  auto key = qbase::RegKey::Open(qbase::RegRoot::LocalMachine, "SOFTWARE\\Tavin\\uVX-LINK");
  if (!key) return 0;
  // The length plus one keeps an empty root apart from a missing key: no key gives 0, a key
  // without RootPath gives 1, a 10-character root gives 11. The root is cut to 259 characters.
  if (auto value = key->QueryString("RootPath")) *rootPath = value->substr(0, 259);
  // The key exists: the product is installed (its root may still be unknown).
  return static_cast<unsigned>(rootPath->size() + 1);
}

CImgPApp::CImgPApp(std::vector<std::string> arguments) : qui::CWinApp(kProductName), arguments_(std::move(arguments)) {}

CImgPApp::~CImgPApp() = default;

bool CImgPApp::FindRunningInstance() const { return qcom::FindRunningInstance(kInstanceMessage, kProductName); }

bool CImgPApp::InitInstance() {
  // No component libraries to initialise here (steps 1, 2, 6 of the original platform).
  qui::ParseCommandLine(arguments_, &m_cmdInfo);
  m_instanceMessage = qui::RegisterWindowMessage(kInstanceMessage);
  // Leaving here keeps pathsReady_ false, so ExitInstance writes no settings over those of the
  // running instance.
  if (FindRunningInstance()) {
    m_startupTrace.push_back("another instance");
    return false;
  }
  InitProgramPaths();
  InstallProgramServices(&GetActiveDrawing);
  SetProfileFile(ProfilePath());
  pathsReady_ = true;
  m_startupTrace.push_back("paths");
  qui::Resources().LoadFolder(ProgramFolder() + "ui");
  LoadStdProfileSettings(8);
  DisplayColors().Init(GetDarkBackground() != 0);
  CleanTempFiles();
  m_startupTrace.push_back("temp");

  std::string linkRoot;
  // Only the key's existence counts: a result of 1, with an empty root, still selects
  // kLinkDocTemplate. The root text itself goes unused.
  unsigned templateId = ReadFileLinkRootPath(&linkRoot) ? kLinkDocTemplate : kDocTemplate;
  AddDocTemplate(std::make_unique<qui::CMultiDocTemplate>(
      templateId, [] { return std::make_unique<CImgPDoc>(); }, [] { return std::make_unique<CChildFrame>(); },
      [] { return std::make_unique<qui::CScrollView>(); }));

  auto frame = std::make_unique<CMainFrame>();
  // Taken before the move below empties frame; the rest of the start works through this pointer,
  // which owns nothing.
  CMainFrame* mainFrame = frame.get();
  SetMainWnd(std::move(frame));
  if (!mainFrame->LoadFrame(kMainFrameResource)) return false;
  m_recentFiles = RecentFileList();
  m_startupTrace.push_back("main frame");
  // The running instance answers starting ones from now on.
  instanceServer_ = std::make_unique<qcom::InstanceServer>();
  // Both callbacks hold the bare frame pointer, so the server must not outlive the frame.
  instanceServer_->Listen(
      kInstanceMessage, [mainFrame] { return mainFrame->GetWindowText(); },
      [mainFrame, this] { mainFrame->PostMessage(m_instanceMessage); });
  mainFrame->DragAcceptFiles();

  // An embedded or automated start succeeds here with no shell command processed, no splash and
  // the frame not shown by this method.
  if (m_cmdInfo.m_bRunEmbedded || m_cmdInfo.m_bRunAutomated) {
    m_startupTrace.push_back("server only");
    return true;
  }
  // Registering the server in the installation key is not done here (no embedding in
  // other programs on this platform).
  if (!ProcessShellCommand(m_cmdInfo)) return false;

  if (m_cmdInfo.m_nShellCommand != qui::CCommandLineInfo::FileDDE) {
    auto splash = std::make_unique<CSplashDlg>();
    if (splash->Create(nullptr)) {
      splash->CenterWindow();
      splash->ShowWindow(qui::SW_SHOW);
      splash->GetWidget()->raise();
      splash->UpdateWindow();
      m_startupTrace.push_back("splash shown");
      QElapsedTimer clock;
      clock.start();
      // Messages are pumped so the splash can paint and close by itself; past m_splashLimitMs it
      // is destroyed. With a limit of 0 it goes on the first pass that measures at least 1 ms.
      while (splash->IsWindow()) {
        qui::PumpMessages();
        if (static_cast<unsigned>(clock.elapsed()) > m_splashLimitMs) {
          splash->DestroyWindow();
          break;
        }
        QThread::msleep(10);
      }
      m_startupTrace.push_back("splash closed " + std::to_string(clock.elapsed()));
    }
  }

  if (m_nCmdShow == -1) m_nCmdShow = qui::SW_SHOW;
  WindowPlacement stored;
  if (ReadWindowPlacement(&stored)) {
    qui::WINDOWPLACEMENT placement;
    placement.flags = stored.flags;
    // A hidden start stays hidden; otherwise the stored show state wins over m_nCmdShow.
    placement.showCmd = m_nCmdShow == qui::SW_HIDE ? qui::SW_HIDE : stored.showCmd;
    const WindowRect& r = stored.normalPosition;
    placement.rcNormalPosition = qui::CRect(r.left, r.top, r.right, r.bottom);
    mainFrame->SetWindowPlacement(placement);
  } else {
    mainFrame->ShowWindow(m_nCmdShow);
  }
  mainFrame->UpdateWindow();
  mainFrame->Bars().ShowFloatingBars();
  m_startupTrace.push_back("shown");
  m_pszHelpFilePath = qbase::ExecutableFolder() + "Quillarc4.hlp";
  if (ApplicationServices().prepareOcrSettings) ApplicationServices().prepareOcrSettings();
  return true;
}

bool CImgPApp::OnIdle(long count) { return qui::CWinApp::OnIdle(count); }

int CImgPApp::ExitInstance() {
  // Goes first, so that no starting instance is answered through a frame that is being shut down.
  instanceServer_.reset();
  // A start that ended before the paths were set (another instance runs) has nothing
  // of its own to store or release.
  if (pathsReady_) {
    WritePointModeSettings();
    if (ApplicationServices().saveOcrSettings) ApplicationServices().saveOcrSettings();
    ReleaseTempFolder();
    m_startupTrace.push_back("released");
  }
  return pathsReady_ ? qui::CWinApp::ExitInstance() : 0;
}

}  // namespace quillarc
