/*
 * Carries the application object through its life: parsing the command line, starting up, running
 * the event loop, opening documents and saving settings. Run installs the idle filter, calls
 * InitInstance, enters the toolkit's loop and finishes with ExitInstance, which writes the
 * recent-file list back to the profile. Input and activation events ask for an idle pass, and that
 * pass refreshes the main frame's command states. Opening looks through the documents of the
 * templates first, so one file isn't opened twice under two spellings of its path. The profile
 * file has to be set before the standard settings are loaded, or the recent list starts empty.
 */
#include "qui/app.h"

#include <sys/stat.h>

#include <QApplication>
#include <QGuiApplication>
#include <QFileDialog>
#include <QThread>
#include <QTimer>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/profile.h"
#include "qui/docview.h"
#include "qui/frame.h"
#include "qui/text.h"

namespace qui {
namespace {

// Returned by reference so the constructor and destructor can assign it. Being a function-local
// static, it is ready even for an application object constructed during static initialisation.
CWinApp*& CurrentApp() {
  static CWinApp* app = nullptr;
  return app;
}

// The whole rest of the argument must match, ignoring case: "/PT" is "pt" but not "p", and a lone
// "-" is no switch.
bool IsSwitch(const std::string& arg, const char* name) {
  return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') && qbase::EqualNoCase(arg.substr(1), name);
}

}  // namespace

// Queues an idle pass after input and window activation, the way the message loop
// goes idle after each burst of messages.
class IdleFilter : public QObject {
 public:
  explicit IdleFilter(CWinApp* app) : app_(app) {}
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::WindowActivate:
      case QEvent::Show: app_->QueueIdle(); break;
      default: break;
    }
    // False lets the event travel on to its receiver; true would swallow the input.
    return false;
  }

 private:
  CWinApp* app_;
};

// Null before an application is constructed and after the current one is destroyed.
CWinApp* AfxGetApp() { return CurrentApp(); }

// Handles what is pending without waiting for more. Handlers run inside this call, so the caller's
// state may have changed when it returns.
void PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void ParseCommandLine(const std::vector<std::string>& arguments, CCommandLineInfo* info) {
  *info = CCommandLineInfo();
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (IsSwitch(arg, "Embedding")) {
      info->m_bRunEmbedded = true;
      info->m_bShowSplash = false;
    } else if (IsSwitch(arg, "Automation")) {
      info->m_bRunAutomated = true;
      info->m_bShowSplash = false;
    } else if (IsSwitch(arg, "p")) {
      info->m_nShellCommand = CCommandLineInfo::FilePrint;
    } else if (IsSwitch(arg, "pt")) {
      info->m_nShellCommand = CCommandLineInfo::FilePrintTo;
    } else if (IsSwitch(arg, "dde")) {
      info->m_nShellCommand = CCommandLineInfo::FileDDE;
    } else if (IsSwitch(arg, "Unregister") || IsSwitch(arg, "Unregserver")) {
      // An argument that starts with "/" but matches no switch falls through to the file name,
      // which lets absolute paths such as "/home/a.dat" work.
      info->m_nShellCommand = CCommandLineInfo::AppUnregister;
    } else if (info->m_strFileName.empty()) {
      info->m_strFileName = arg;
      // Only the default command turns into an open, so "/p a.dat" remains a print of a.dat.
      if (info->m_nShellCommand == CCommandLineInfo::FileNew) info->m_nShellCommand = CCommandLineInfo::FileOpen;
    } else if (info->m_nShellCommand == CCommandLineInfo::FilePrintTo) {
      // /pt file printer driver port
      std::string* next[] = {&info->m_strPrinterName, &info->m_strDriverName, &info->m_strPortName};
      // Each further argument fills the first field still empty: "/pt a.dat P D" sets printer P
      // and driver D and leaves the port empty. Arguments after the port are dropped.
      for (std::string* field : next)
        if (field->empty()) {
          *field = arg;
          break;
        }
    }
  }
  // Decided after the loop because a file name may follow the switch: "/Embedding" alone opens
  // nothing, while "/Embedding a.dat" is still an open.
  if (info->m_nShellCommand == CCommandLineInfo::FileNew && (info->m_bRunEmbedded || info->m_bRunAutomated))
    info->m_nShellCommand = CCommandLineInfo::FileNothing;
}

// ---- the recent-file list ----

CRecentFileList::CRecentFileList(int size, std::string section, std::string entry)
    : size_(size), section_(std::move(section)), entry_(std::move(entry)) {}

void CRecentFileList::Add(const std::string& path) {
  if (path.empty() || size_ <= 0) return;
  // Erasing before inserting moves a known path to the front instead of listing it twice: with A,
  // B, C, adding "b" gives b, A, C.
  std::erase_if(names_, [&](const std::string& name) { return qbase::EqualNoCase(name, path); });
  names_.insert(names_.begin(), path);
  if (static_cast<int>(names_.size()) > size_) names_.resize(static_cast<size_t>(size_));
}

void CRecentFileList::Remove(int index) {
  if (index >= 0 && index < Count()) names_.erase(names_.begin() + index);
}

// Replaces the first "%d" only: "File%d" with 3 gives "File3". A format without it would give
// every entry the same name.
static std::string EntryName(const std::string& format, int n) {
  std::string name = format;
  size_t at = name.find("%d");
  if (at != std::string::npos) name.replace(at, 2, std::to_string(n));
  return name;
}

void CRecentFileList::ReadList(const std::string& profileFile) {
  names_.clear();
  for (int i = 1; i <= size_; ++i) {
    auto value = qbase::ReadProfileString(profileFile, section_, EntryName(entry_, i));
    // Missing or empty entries are skipped, so the list closes up and WriteList numbers it from 1
    // without gaps.
    if (value && !value->empty()) names_.push_back(*value);
  }
}

void CRecentFileList::WriteList(const std::string& profileFile) const {
  // Null key and value follow the Win32 convention for removing a whole section. This comes before
  // the loop so that entries of a longer earlier list don't linger; the section should therefore
  // hold nothing but this list.
  qbase::WritePrivateProfileString(section_.c_str(), nullptr, nullptr, profileFile.c_str());
  for (int i = 0; i < Count(); ++i)
    qbase::WritePrivateProfileString(section_.c_str(), EntryName(entry_, i + 1).c_str(),
                                     names_[static_cast<size_t>(i)].c_str(), profileFile.c_str());
}

// ---- the application ----

CWinApp::CWinApp(const char* appName) : appName_(appName ? appName : "") {
  CurrentApp() = this;
  // The frames write their whole caption ("product - document"); an empty display name
  // keeps the toolkit from appending the product's name to it once more.
  if (qApp) QGuiApplication::setApplicationDisplayName(QString(""));
}

CWinApp::~CWinApp() {
  // The order matters: deleting the filter drops an idle call queued on it, the window goes before
  // the templates, and the current-application pointer is cleared last so AfxGetApp still answers
  // while they are torn down.
  if (idleFilter_ && qApp) qApp->removeEventFilter(idleFilter_);
  delete idleFilter_;
  mainWnd_.reset();
  templates_.clear();
  if (CurrentApp() == this) CurrentApp() = nullptr;
}

int CWinApp::ExitInstance() {
  if (recentFiles_ && !profileFile_.empty()) recentFiles_->WriteList(profileFile_);
  return 0;
}

bool CWinApp::OnIdle(long) {
  if (mainWnd_ && mainWnd_->IsWindow()) mainWnd_->UpdateCommandUI();
  return false;
}

void CWinApp::QueueIdle() {
  // One pass serves a whole burst of events. The zero timer fires only once control is back in the
  // event loop, after the event that asked for it.
  if (idleQueued_) return;
  idleQueued_ = true;
  // The filter goes with the application: a call still queued then is dropped with it.
  QTimer::singleShot(0, idleFilter_ ? idleFilter_ : qApp, [this] {
    // Cleared before OnIdle so that a request made during the pass queues another one.
    idleQueued_ = false;
    OnIdle(0);
  });
}

void CWinApp::StartIdleUpdates() {
  if (idleFilter_ || !qApp) return;
  idleFilter_ = new IdleFilter(this);
  qApp->installEventFilter(idleFilter_);
}

int CWinApp::Run() {
  StartIdleUpdates();
  if (!InitInstance()) {
    // InitInstance may have created the frame before it failed.
    if (mainWnd_) mainWnd_->DestroyWindow();
    // The program's exit code is ExitInstance's, whether it started or not.
    return ExitInstance();
  }
  // The first pass is queued by hand, so command states are right before any input arrives.
  QueueIdle();
  QApplication::exec();
  return ExitInstance();
}

void CWinApp::SetMainWnd(std::unique_ptr<CMDIFrameWnd> frame) { mainWnd_ = std::move(frame); }

// Ends the running event loop. With no loop running (a window torn down before Run, or in tests) there is
// nothing to end, and exiting then would make every later modal loop return at once.
void CWinApp::OnMainWindowDestroyed() {
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

// Order counts: the first template added serves both new documents and opened files.
void CWinApp::AddDocTemplate(std::unique_ptr<CMultiDocTemplate> docTemplate) {
  templates_.push_back(std::move(docTemplate));
}

namespace {

// Equal strings match even if no such file exists. Otherwise device and inode decide, so a
// symbolic link or a relative path finds the same file; a failed stat means different.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  return ::stat(qbase::NativePath(a).c_str(), &sa) == 0 && ::stat(qbase::NativePath(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

CDocument* CWinApp::FindOpenDocument(const std::string& path) const {
  if (path.empty()) return nullptr;
  for (const auto& t : templates_)
    for (CDocument* document : t->Documents())
      if (!document->GetPathName().empty() && SameFile(document->GetPathName(), path)) return document;
  return nullptr;
}

// A null path skips the search and goes straight to the first template, which is how OnFileNew
// asks for a new document.
CDocument* CWinApp::OpenDocumentFile(const char* path) {
  if (templates_.empty()) return nullptr;
  if (path) {
    if (CDocument* open = FindOpenDocument(path)) {
      // Only the first child frame that still has a window is activated, even when the document
      // has several.
      for (const auto& frame : open->Frames())
        if (auto* child = dynamic_cast<CMDIChildWnd*>(frame.get()); child && child->IsWindow()) {
          child->MDIActivate();
          break;
        }
      OnDocumentAlreadyOpen(open, path);
      return open;
    }
  }
  return templates_.front()->OpenDocumentFile(path);
}

// Printing and unregistering return false even when they succeed; false doesn't by itself mean
// failure.
bool CWinApp::ProcessShellCommand(const CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      if (!OnCmdMsg(ID_FILE_NEW, nullptr)) OnFileNew(ID_FILE_NEW);
      return mainWnd_ != nullptr;
    case CCommandLineInfo::FileOpen: return OpenDocumentFile(info.m_strFileName.c_str()) != nullptr;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
      // Opened for printing through the route; the program ends afterwards.
      if (OpenDocumentFile(info.m_strFileName.c_str()) && mainWnd_) mainWnd_->SendCommand(57608);
      return false;
    case CCommandLineInfo::AppUnregister: return false;
    case CCommandLineInfo::FileDDE:
    case CCommandLineInfo::FileNothing: return true;
  }
  return true;
}

// Stops at the first template that refuses; later ones are not asked.
bool CWinApp::SaveAllModified() {
  for (const auto& t : templates_)
    if (!t->SaveAllModified()) return false;
  return true;
}

void CWinApp::CloseAllDocuments() {
  for (const auto& t : templates_) t->CloseAllDocuments();
}

bool CWinApp::DoPromptFileName(std::string* path, bool save) {
  QString name = save ? QFileDialog::getSaveFileName(mainWnd_ ? mainWnd_->GetWidget() : nullptr)
                      : QFileDialog::getOpenFileName(mainWnd_ ? mainWnd_->GetWidget() : nullptr);
  // On cancel the caller's path is left untouched.
  if (name.isEmpty()) return false;
  *path = FromQt(name);
  return true;
}

std::string CWinApp::GetProfileString(const char* section, const char* key, const char* def) const {
  return qbase::ReadProfileString(profileFile_, section, key).value_or(def ? def : "");
}

int CWinApp::GetProfileInt(const char* section, const char* key, int def) const {
  return qbase::GetPrivateProfileInt(section, key, def, profileFile_.c_str());
}

bool CWinApp::WriteProfileString(const char* section, const char* key, const char* value) const {
  return qbase::WritePrivateProfileString(section, key, value, profileFile_.c_str());
}

bool CWinApp::WriteProfileInt(const char* section, const char* key, int value) const {
  return WriteProfileString(section, key, std::to_string(value).c_str());
}

void CWinApp::LoadStdProfileSettings(int mruSize) {
  // Replaces any earlier list. Until this has run, AddToRecentFileList records nothing.
  recentFiles_ = std::make_unique<CRecentFileList>(mruSize);
  if (!profileFile_.empty()) recentFiles_->ReadList(profileFile_);
}

void CWinApp::AddToRecentFileList(const std::string& path) {
  if (recentFiles_) recentFiles_->Add(path);
}

bool CWinApp::OnCmdMsg(unsigned id, CCmdUI* ui) {
  static const CommandEntry<CWinApp> kCommands[] = {
      {ID_FILE_NEW, ID_FILE_NEW, &CWinApp::OnFileNew, nullptr},
      {ID_APP_EXIT, ID_APP_EXIT, &CWinApp::OnAppExit, nullptr},
  };
  // Whatever OnOwnCmdMsg handles never reaches the table below, so it can take over New or Exit.
  if (OnOwnCmdMsg(id, ui)) return true;
  return DispatchCommand<CWinApp>(this, kCommands, id, ui);
}

void CWinApp::OnFileNew(unsigned) {
  if (!templates_.empty()) templates_.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnAppExit(unsigned) {
  // Goes through the virtual OnClose rather than DestroyWindow, so a frame's own close handling
  // runs as it does for its close button.
  if (mainWnd_ && mainWnd_->IsWindow()) mainWnd_->OnClose();
}

}  // namespace qui
