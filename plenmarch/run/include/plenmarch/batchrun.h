// The runs of a list: the unattended automatic run of a batch parameter file and an input
// list file, and the interactive run behind the main dialog's progress dialog.
#pragma once

#include <string>
#include <vector>

#include "plenmarch/batchjob.h"
#include "plenmarch/batchsettings.h"
#include "qui/dialog.h"

namespace plenmarch {

// Exit codes of the automatic run.
enum AutomaticResult : int {
  kEveryFileConverted = 0,
  kSomeFileFailed = 1,  // a listed file failed or was missing
  kRunRefused = 2,      // before any file: parameter or list file missing or invalid, no output folder,
                        // an output type without a writer
};

// What becomes of each entry of a list before anything is converted: an output never
// replaces an input of the list, two entries never write the same output, and a file
// listed again is converted once. Files are compared as the file system knows them
// (the same file under two paths is one file).
enum class EntryPlan { kConvert, kListedTwice, kReplacesInput, kSameOutput };
struct PlannedEntry {
  EntryPlan plan = EntryPlan::kConvert;
  int other = -1;  // the entry listed before it, whose input it replaces or whose outputs it shares
};
std::vector<PlannedEntry> PlanEntries(const std::vector<std::string>& inputs, const std::string& outputFolder,
                                      const CBatchSettings& settings);
// The output files of one input: the raster, and with VECT the vector file.
std::vector<std::string> OutputsOf(const std::string& input, const std::string& outputFolder,
                                   const CBatchSettings& settings);
// Shows why an entry is not converted (naming the other entry); false for one converted.
bool ReportSkippedEntry(const PlannedEntry& entry, const std::vector<std::string>& inputs);

// The automatic run: no window, no question. Every message (the job's and the shared
// code's) goes to standard error in the locale's encoding with the file concerned, then
// one line per file (its place in the list, its path, converted, failed or skipped, the
// seconds it took) and a summary line; the question whether to convert with defaults
// when the parameter file is missing is answered No. An empty list is refused. The job
// is the caller's (tests point its converter elsewhere).
int RunAutomatic(const std::string& paramFile, const std::string& listFile);
int RunAutomatic(const std::string& paramFile, const std::string& listFile, CBatchJob& job);

// The progress dialog (template 149): it runs the whole list once shown and ends itself,
// IDOK (1) after the last file, IDCANCEL (2) when cancelled. The caller has copied its
// dialog values into the settings.
class CBatchProgressDlg : public qui::CDialog {
 public:
  CBatchProgressDlg(const std::vector<std::string>& inputs, const std::string& outputFolder,
                    const CBatchSettings& settings, CBatchJob& job);

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  // The progress bar and the three texts from the run state, when the steps moved.
  void UpdateProgress();
  // Converts every input in order until the abort flag is set.
  void RunBatch();

 private:
  // Cancel shows the wait cursor until the dialog ends (or OK takes it back).
  void ShowWaitCursor();
  void RestoreCursor();

  const std::vector<std::string>& inputs_;
  std::string outputFolder_;
  const CBatchSettings& settings_;
  CBatchJob& job_;
  bool ended_ = false;
  bool waitCursor_ = false;
};

// The main dialog's "変換": clears the abort flag and the run state, then runs the
// progress dialog over parent; IDOK or IDCANCEL.
int RunBatchWithProgress(qui::CWnd* parent, const std::vector<std::string>& inputs, const std::string& outputFolder,
                         const CBatchSettings& settings, CBatchJob& job);
// The same with the program's one interactive job; true when the run was aborted (the
// main dialog's run entry).
bool RunBatchInteractively(qui::CWnd* parent, const std::vector<std::string>& inputs, const std::string& outputFolder,
                           const CBatchSettings& settings);

// The status line "%dﾌｧｲﾙ中の%dﾌｧｲﾙ処理中(%s%s)" and the output name shown for input
// number index (from 1) of count.
std::string StatusLine(int count, int index, const std::string& input);
std::string OutputName(const std::string& outputFolder, const std::string& input, const CBatchSettings& settings);

}  // namespace plenmarch
