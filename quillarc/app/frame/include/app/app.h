// The application object of Quillarc: the start-up sequence (command line, one instance
// per user, paths and profile, display colours, temporary folder, document template,
// main frame, splash window, window placement, help file, OCR engine settings) and the
// shutdown sequence (point-mode and OCR settings, temporary folder).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qcom/single_instance.h"
#include "qui/app.h"
#include "qui/msgbox.h"

namespace quillarc {

class CImgPDoc;

inline constexpr const char* kInstanceMessage = "QuillarchVer1001ZovTavin";
inline constexpr const char* kProductName = "Quillarch";
inline constexpr const char* kServerClassId = "{DE482664-08BF-4B02-BEB6-200E599A97E7}";
inline constexpr unsigned kDocTemplate = 101;
inline constexpr unsigned kLinkDocTemplate = 1067;
inline constexpr unsigned kSplashLimitMs = 5000;

// The services the start-up and shutdown call that come from other modules (the OCR
// engine's settings and user dictionary). Each does nothing until installed.
struct AppServices {
  void (*prepareOcrSettings)() = nullptr;  // program dir, parameters, user dictionary
  void (*saveOcrSettings)() = nullptr;
};
AppServices& ApplicationServices();

// The installation folder of the file-management link product (at most 260 bytes);
// the return value is non-zero when the product's key exists.
unsigned ReadFileLinkRootPath(std::string* rootPath);

// The open prompt's filter list, and the path opened for a chosen name and filter: the
// filter's extension is appended to a name without one for the first eight filters.
extern const char* const kOpenFilter;
std::string OpenTarget(const std::string& chosen, int filterIndex);

class CImgPApp : public qui::CWinApp {
 public:
  explicit CImgPApp(std::vector<std::string> arguments);
  ~CImgPApp() override;

  bool InitInstance() override;
  int ExitInstance() override;
  bool OnIdle(long count) override;

  // The single-instance test: another instance of the program runs (when it answers, it
  // has been told to show itself).
  bool FindRunningInstance() const;

  // ---- file commands (appfiles.cpp) ----
  // Opens a file into a document (an open one of the path is activated); when that
  // fails and the open said nothing, message 50015. False when no document opened;
  // cancelled tells whether the user cancelled the page choice.
  bool OpenDrawing(const std::string& path, bool* cancelled = nullptr);
  void OnFileOpen();
  // Opens entry id - 57616 of the recent files; an entry that cannot be opened leaves the
  // list, unless its page choice was cancelled.
  void OnOpenRecentFile(unsigned id);
  // Asks each document's save question and closes it; stops at the first cancel.
  void OnCloseAll();

  // ---- backup (appbackup.cpp) ----
  // 1 when no open document holds figures, a non-empty raster layer or point pairs.
  int HasNoDocumentData() const;
  // 1 when a drawing document has this path name (any case), or, for an empty path
  // name, this title.
  int IsDocumentOpen(const std::string& pathName, const std::string& title) const;
  // Writes every drawing as an .rvx copy into the per-user "Backup" folder, indexed
  // by "Backup.dat"; restore opens the copies as documents with their names and state.
  void OnBackupSave();
  void OnBackupRestore();

  // ---- application commands (appcommands.cpp, scan.cpp) ----
  // The commands of the File and Help menus besides the file commands above: handled
  // (or their menu state set) when true.
  bool OnAppCommand(unsigned id, qui::CCmdUI* ui);
  // Scans a page into a new document on the smallest paper that holds it.
  void OnScan();
  // Lets the user pick the scanning device; the choice is kept in the profile.
  void OnSelectScanSource();
  // The page layout of the active drawing (or of new drawings without one): OK sets the
  // drawing's paper, Save also makes it the default and writes "paper.ini".
  void OnPageSetup();
  // The printer, its paper and its other choices for the next print jobs.
  void OnFilePrintSetup();
  // Runs the raster batch editor and waits for its end; enabled while it is installed.
  void OnRasterBatch();
  bool OnUpdateRasterBatch() const;
  // The help page (enabled while it is installed) and the About box.
  void OnHelpContents();
  void OnAppAbout();
  // Runs the link product's settings program hidden and waits for it.
  void OnLinkSettings();
  // The link product's registration of the active drawing (34007) and the hand-over of
  // its figures and raster to the CAD program (34009).
  void OnLinkRegister();
  void OnLinkHandOver();

  // ---- vector output (convertfile.cpp) ----
  // The continuous output dialog (33307).
  void OnVectorOutputMulti();
  // Opens input into a document of its own (never one already open), vectorises it by
  // the output settings and writes output. 1 when output was written; 0 with message
  // 50015 when the input cannot be read, 0 (message 50016 shown) when nothing was written.
  int ConvertFile(const std::string& input, const std::string& output);

  // Every other open drawing leaves its size filter (the raster edit engine runs one).
  void LeaveFilterModeInOtherDocuments(const CImgPDoc* skip);

  int m_childFrameCount = 0;

 protected:
  bool OnOwnCmdMsg(unsigned id, qui::CCmdUI* ui) override;
  // A file asked for is open already: its window is shown and the user told so.
  void OnDocumentAlreadyOpen(qui::CDocument* document, const std::string& path) override;

 public:
  qui::CRecentFileList* m_recentFiles = nullptr;
  qui::CCommandLineInfo m_cmdInfo;
  unsigned m_instanceMessage = 0;
  // How long the splash window stays at most (tests shorten it).
  unsigned m_splashLimitMs = kSplashLimitMs;
  // What the start-up did, in order (for the record of a run and its tests).
  std::vector<std::string> m_startupTrace;

 private:
  std::vector<std::string> arguments_;
  // Start-up cannot go on: says why in a message box and on standard error, and the
  // program ends with exit code 1.
  void ReportStartFailure(const std::string& reason);

  // Printing from the command line runs without a user: every message goes to standard
  // error and takes the answer nobody gave, until the program ends.
  void AnswerMessagesOnStandardError();
  void RestoreMessageAnswers();

  std::unique_ptr<qcom::InstanceServer> instanceServer_;
  qui::MessageBoxAnswer previousAnswer_;
  bool unattended_ = false;
  bool pathsReady_ = false;
  bool startFailed_ = false;
};

}  // namespace quillarc
