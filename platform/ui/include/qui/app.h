// The application object: start-up (InitInstance), the message loop with the idle-time
// command-UI pass, shut-down (ExitInstance), the command line, the profile file, the
// document templates and the most-recently-used file list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qui/cmdtarget.h"
#include "qui/docview.h"
#include "qui/frame.h"

class QApplication;

namespace qui {

// Framework command ids.
enum : unsigned {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_CLOSE = 57602,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_FILE_MRU_FILE1 = 57616,
  ID_FILE_MRU_LAST = 57631,
  ID_APP_EXIT = 57665,
  ID_WINDOW_CASCADE = 57650,
  ID_WINDOW_TILE_HORZ = 57651,
  ID_WINDOW_TILE_VERT = 57652,
  ID_SEPARATOR = 0,
};

struct CCommandLineInfo {
  enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 };
  ShellCommand m_nShellCommand = FileNew;
  std::string m_strFileName;  // CP932
  std::string m_strPrinterName, m_strDriverName, m_strPortName;
  bool m_bRunEmbedded = false;
  bool m_bRunAutomated = false;
  bool m_bShowSplash = true;
};
// Reads the switches /Embedding, /Automation, /p, /pt printer driver port, /dde and
// /Unregister (also with '-'), and the first plain argument as the file to open.
void ParseCommandLine(const std::vector<std::string>& arguments, CCommandLineInfo* info);

// The most-recently-used file list, kept in the profile as "File1".."FileN" of its
// section; newest first, no duplicates (compared without case).
class CRecentFileList {
 public:
  CRecentFileList(int size, std::string section = "Recent File List", std::string entry = "File%d");
  int GetSize() const { return size_; }
  int Count() const { return static_cast<int>(names_.size()); }
  const std::string& operator[](int index) const { return names_.at(static_cast<size_t>(index)); }
  void Add(const std::string& path);
  void Remove(int index);
  void ReadList(const std::string& profileFile);
  void WriteList(const std::string& profileFile) const;

 private:
  int size_;
  std::string section_, entry_;
  std::vector<std::string> names_;
};

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(const char* appName);
  ~CWinApp() override;

  virtual bool InitInstance() { return true; }
  virtual int ExitInstance();
  // The idle pass: the main frame's command-UI states. True asks for more idle time.
  virtual bool OnIdle(long count);
  // InitInstance, then the loop until the main window goes, then ExitInstance.
  int Run();
  // Idle passes from here on after every burst of input and window activation, as the
  // loop of Run has them (Run calls it; a caller that pumps events itself may too).
  void StartIdleUpdates();

  CMDIFrameWnd* GetMainWnd() const { return mainWnd_.get(); }
  void SetMainWnd(std::unique_ptr<CMDIFrameWnd> frame);
  // The main window was destroyed: the loop ends.
  void OnMainWindowDestroyed();

  void AddDocTemplate(std::unique_ptr<CMultiDocTemplate> docTemplate);
  const std::vector<std::unique_ptr<CMultiDocTemplate>>& Templates() const { return templates_; }
  // Opens a file as a document. A document that already holds the file (the same file,
  // under any name) is shown instead: its frame is activated and OnDocumentAlreadyOpen
  // tells the user.
  CDocument* OpenDocumentFile(const char* path);
  // The open document holding the file at path, or null.
  CDocument* FindOpenDocument(const std::string& path) const;
  bool ProcessShellCommand(const CCommandLineInfo& info);
  bool SaveAllModified();
  void CloseAllDocuments();
  // Asks for a file name for saving or opening; false when none was chosen.
  virtual bool DoPromptFileName(std::string* path, bool save);

  // The profile file every profile call reads and writes.
  void SetProfileFile(const std::string& path) { profileFile_ = path; }
  const std::string& ProfileFile() const { return profileFile_; }
  std::string GetProfileString(const char* section, const char* key, const char* def = "") const;
  int GetProfileInt(const char* section, const char* key, int def) const;
  bool WriteProfileString(const char* section, const char* key, const char* value) const;
  bool WriteProfileInt(const char* section, const char* key, int value) const;
  // Creates the recent-file list with size entries and reads it from the profile.
  void LoadStdProfileSettings(int mruSize);
  CRecentFileList* RecentFileList() const { return recentFiles_.get(); }
  void AddToRecentFileList(const std::string& path);

  const std::string& AppName() const { return appName_; }
  std::string m_pszHelpFilePath;
  int m_nCmdShow = -1;

  bool OnCmdMsg(unsigned id, CCmdUI* ui) override;
  void OnFileNew(unsigned id);
  void OnAppExit(unsigned id);

 protected:
  virtual bool OnOwnCmdMsg(unsigned id, CCmdUI* ui) {
    (void)id;
    (void)ui;
    return false;
  }
  virtual void OnDocumentAlreadyOpen(CDocument* document, const std::string& path) {
    (void)document;
    (void)path;
  }

 private:
  std::string appName_;
  std::string profileFile_;
  std::unique_ptr<CMDIFrameWnd> mainWnd_;
  std::vector<std::unique_ptr<CMultiDocTemplate>> templates_;
  std::unique_ptr<CRecentFileList> recentFiles_;
  bool idleQueued_ = false;
  class QObject* idleFilter_ = nullptr;
  friend class IdleFilter;

 public:
  // Schedules one idle pass once the queue is empty.
  void QueueIdle();
};

CWinApp* AfxGetApp();

// Processes waiting events once (the framework's message peek and pump).
void PumpMessages();

}  // namespace qui
