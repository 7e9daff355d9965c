#include "app/app.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "app/appcommands.h"
#include "app/childframe.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "shell/paths.h"
#include "app/programservices.h"
#include "app/view.h"
#include "qbase/cp932.h"
#include "qscan/scanner.h"
#include "qbase/files.h"
#include "qbase/instance_marker.h"
#include "qbase/registry.h"
#include "qui/msgbox.h"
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
  if (auto value = key->QueryString("RootPath")) *rootPath = value->substr(0, 259);
  // The key exists: the product is installed (its root may still be unknown).
  return static_cast<unsigned>(rootPath->size() + 1);
}

CImgPApp::CImgPApp(std::vector<std::string> arguments) : qui::CWinApp(kProductName), arguments_(std::move(arguments)) {}

CImgPApp::~CImgPApp() { RestoreMessageAnswers(); }

void CImgPApp::AnswerMessagesOnStandardError() {
  if (unattended_) return;
  unattended_ = true;
  // A handler set before (a test's) still hears the message and answers it.
  previousAnswer_ =
      qui::SetMessageBoxAnswer([this](const std::string& text, const std::string& caption, unsigned type) {
        std::fprintf(stderr, "quillarc: %s\n", qbase::ToUtf8(text).c_str());
        return previousAnswer_ ? previousAnswer_(text, caption, type) : qui::UnansweredMessageBoxResult(type);
      });
}

void CImgPApp::RestoreMessageAnswers() {
  if (!unattended_) return;
  unattended_ = false;
  qui::SetMessageBoxAnswer(std::move(previousAnswer_));
  previousAnswer_ = nullptr;
}

bool CImgPApp::FindRunningInstance() const {
  // A running instance holds its instance mark (a lock) for as long as it lives, busy or
  // not; the socket only carries the message that brings its window back, and a busy
  // instance may not answer it in time.
  bool marked = qbase::InstanceMarker::Count(kInstanceMarkerName) > 0;
  // The file this start was asked to open goes to the running instance.
  std::vector<std::string> files;
  if (m_cmdInfo.m_nShellCommand == qui::CCommandLineInfo::FileOpen && !m_cmdInfo.m_strFileName.empty())
    files.push_back(m_cmdInfo.m_strFileName);
  bool answered = qcom::FindRunningInstance(kInstanceMessage, kProductName, 2000, files);
  return marked || answered;
}

void CImgPApp::ReportStartFailure(const std::string& reason) {
  startFailed_ = true;
  std::string text = std::string(kProductName) + " cannot start: " + reason;
  if (!unattended_) std::fprintf(stderr, "%s\n", qbase::ToUtf8(text).c_str());
  qui::MessageBox(text, kProductName, qui::MB_OK | qui::MB_ICONSTOP);
}

bool CImgPApp::InitInstance() {
  qui::ParseCommandLine(arguments_, &m_cmdInfo);
  if (m_cmdInfo.m_nShellCommand == qui::CCommandLineInfo::FilePrint ||
      m_cmdInfo.m_nShellCommand == qui::CCommandLineInfo::FilePrintTo)
    AnswerMessagesOnStandardError();
  m_instanceMessage = qui::RegisterWindowMessage(kInstanceMessage);
  if (FindRunningInstance()) {
    m_startupTrace.push_back("another instance");
    // A print the running instance was not asked to make has not been made.
    if (unattended_) {
      const std::string text = m_cmdInfo.m_strFileName + "\n印刷できませんでした。Quillarch は既に起動しています。";
      std::fprintf(stderr, "quillarc: %s\n", qbase::ToUtf8(text).c_str());
      startFailed_ = true;
    }
    return false;
  }
  InitProgramPaths();
  InstallProgramServices(&GetActiveDrawing);
  SetProfileFile(ProfilePath());
  pathsReady_ = true;
  m_startupTrace.push_back("paths");
  std::string resources = ProgramFolder() + "ui";
  std::string missing;
  if (!qui::Resources().LoadFolder(resources, &missing)) {
    // Without its resources the window would have no menu, bars or message texts.
    ReportStartFailure("the program's resource " + std::string(missing == resources ? "folder" : "file") + " \"" +
                       missing + "\" is missing.");
    return false;
  }
  LoadStdProfileSettings(8);
  InitDisplayColors();
  CleanTempFiles();
  m_startupTrace.push_back("temp");

  std::string linkRoot;
  unsigned templateId = ReadFileLinkRootPath(&linkRoot) ? kLinkDocTemplate : kDocTemplate;
  AddDocTemplate(std::make_unique<qui::CMultiDocTemplate>(
      templateId, [] { return std::make_unique<CImgPDoc>(); }, [] { return std::make_unique<CChildFrame>(); },
      [] { return std::make_unique<CImgPView>(); }));

  auto frame = std::make_unique<CMainFrame>();
  CMainFrame* mainFrame = frame.get();
  SetMainWnd(std::move(frame));
  if (!mainFrame->LoadFrame(kMainFrameResource)) {
    ReportStartFailure("the main window could not be made from the resources in \"" + resources + "\".");
    return false;
  }
  m_recentFiles = RecentFileList();
  m_startupTrace.push_back("main frame");
  // The running instance answers starting ones from now on.
  instanceServer_ = std::make_unique<qcom::InstanceServer>();
  instanceServer_->Listen(
      kInstanceMessage, [mainFrame] { return mainFrame->GetWindowText(); },
      [mainFrame, this](const std::vector<std::string>& files) {
        mainFrame->PostMessage(m_instanceMessage);
        // Opened once the socket's handler has returned: an open may ask the user.
        if (!files.empty() && mainFrame->GetWidget())
          QTimer::singleShot(0, mainFrame->GetWidget(), [this, files] {
            for (const std::string& file : files) OpenDrawing(file);
          });
      });
  mainFrame->DragAcceptFiles();

  if (m_cmdInfo.m_bRunEmbedded || m_cmdInfo.m_bRunAutomated) {
    m_startupTrace.push_back("server only");
    return true;
  }
  // Registering the server in the installation key is not done here (no embedding in
  // other programs on this platform).
  if (m_cmdInfo.m_nShellCommand == qui::CCommandLineInfo::FileOpen) {
    // A file that cannot be opened is reported; the program still starts without it.
    OpenDrawing(m_cmdInfo.m_strFileName);
  } else if (!ProcessShellCommand(m_cmdInfo)) {
    // Printing ends the program: with a non-zero status when the file did not open.
    const bool printing = m_cmdInfo.m_nShellCommand == qui::CCommandLineInfo::FilePrint ||
                          m_cmdInfo.m_nShellCommand == qui::CCommandLineInfo::FilePrintTo;
    if (printing && (Templates().front()->DocumentCount() == 0 || PrintFailures() > 0)) startFailed_ = true;
    return false;
  }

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
    placement.showCmd = m_nCmdShow == qui::SW_HIDE ? qui::SW_HIDE : stored.showCmd;
    placement.rcNormalPosition = PlacementOnDesktop(stored.normalPosition);
    mainFrame->SetWindowPlacement(placement);
  } else {
    mainFrame->ShowWindow(m_nCmdShow);
  }
  mainFrame->UpdateWindow();
  mainFrame->Bars().ShowFloatingBars();
  m_startupTrace.push_back("shown");
  m_pszHelpFilePath = ProgramFolder() + kHelpFileName;
  if (ApplicationServices().prepareOcrSettings) ApplicationServices().prepareOcrSettings();
  return true;
}

bool CImgPApp::OnIdle(long count) { return qui::CWinApp::OnIdle(count); }

int CImgPApp::ExitInstance() {
  instanceServer_.reset();
  qscan::ShutdownKit();
  // A start that ended before the paths were set (another instance runs) has nothing
  // of its own to store or release.
  if (pathsReady_) {
    WritePointModeSettings();
    if (ApplicationServices().saveOcrSettings) ApplicationServices().saveOcrSettings();
    ReleaseTempFolder();
    m_startupTrace.push_back("released");
  }
  RestoreMessageAnswers();
  if (startFailed_) return 1;
  return pathsReady_ ? qui::CWinApp::ExitInstance() : 0;
}

}  // namespace quillarc
