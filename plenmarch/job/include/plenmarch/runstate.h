// What a batch run shares with the conversion of each file: the run state the progress
// dialog shows, the abort flag its cancel button sets, the message pump the job calls
// between its steps, and the messages a file conversion shows.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace plenmarch {

struct BatchRunState {
  int busy = 0;            // 1 while a file is converted (cancel then only requests an abort)
  std::string statusText;  // "%dﾌｧｲﾙ中の%dﾌｧｲﾙ処理中(%s%s)"
  std::string outputText;  // output name shown in the progress dialog; Reset keeps it
  int totalSteps = 1;      // ProgressTotal: 8 with vectorisation, else 6
  int stepsDone = 0;       // advanced by the job after each stage
  int stepsShown = -1;     // last value the progress dialog showed
  std::string inputPath;   // the file in work, named by the messages of unattended runs

  // busy 0, status "", total 1, done 0, shown -1; the output text and input path stay.
  void Reset();
};
BatchRunState& RunState();

// Set by cancel, cleared when a run starts; the job tests it before each raster edit and
// before vectorisation, the run loop before each file.
bool AbortRequested();
void SetAbort(bool abort);

// The job's pump between its steps: runs the installed handler (the progress window's
// refresh and the toolkit's waiting events); nothing when none is installed.
void PumpPendingMessages();
void SetPumpHandler(std::function<void()> handler);

// A line of the run's log (standard error) on what the job did beside its steps, such as
// a deskew left out for want of a straight stroke, with the file in work.
void ReportJobNote(const std::string& text);

// What the job is at, for the progress lines of an unattended run, which read it from a
// thread of their own: the stage (a text that lives as long as the program), the page in
// work of how many, and the vectoriser's percentage (-1 outside vectorisation).
void SetWorkStage(const char* stage);
void SetWorkPage(int page, int pages);
void SetWorkPercent(int percent);

// While a file is in work (between Begin and End), a line "plenmarch: <what>: page p/n,
// <stage>, x % (t s in work)" goes to standard error every interval (the page and the
// percentage only where they are known), so that long work is never silent. The lines come
// from a thread of the object's own that only reads the work state above.
class ProgressLines {
 public:
  explicit ProgressLines(double intervalSeconds);
  ~ProgressLines();
  ProgressLines(const ProgressLines&) = delete;
  ProgressLines& operator=(const ProgressLines&) = delete;
  // what: the file's place in the list and its path ("2/12 /scans/a.tif").
  void Begin(const std::string& what);
  void End();

 private:
  struct Ticker;
  std::unique_ptr<Ticker> ticker_;
};
// The progress lines' interval in seconds: PLENMARCH_PROGRESS_INTERVAL when it holds a
// number above 0 (fractions allowed), else 10.
double ProgressInterval();

// The messages of a file conversion, by their string-table ids.
enum JobMessage : int {
  kMsgCannotRead = 102,  // "ファイルを読み込むことができません"
  kMsgCannotSave = 103,  // "ファイルを保存することができません"
  kMsgUnsupportedRaster = 107,
  kMsgRasterImport = 108,
  kMsgRasterExport = 109,      // "ラスタ変換書き込み中にエラーが発生しました"
  kMsgReadOnly = 110,          // "ファイルは上書き禁止ファイルです"
  kMsgVectorizeFailed = 111,   // no figures could be made of a page
  kMsgPagesAppended = 112,     // a page was appended to an existing multi-page target
  kMsgListedTwice = 113,       // the same file is listed again: converted once
  kMsgReplacesInput = 114,     // an output would replace an input of the list: not converted
  kMsgSameOutput = 115,        // an earlier file of the list has the same output names
  kMsgBlankPage = 121,         // no page holds ink: there are no vectors to write
  kMsgOutOfMemory = 122,       // an allocation failed (the detail says in which step and what limit is set)
  kMsgFilterTookAllInk = 123,  // the speckle filter left no ink on any page: nothing is written
  kMsgOutputInUse = 124,       // another run writes the same output file in the same folder now
  kMsgPageNotRead = 125,       // a page of a multi-page file is left out; the others are converted
};
// The detail of an out-of-memory message: the address space limit when one is set.
std::string MemoryLimitNote();
// The same for a write past the file size: the limit when one is set.
std::string FileSizeLimitNote();
std::string JobMessageText(int id);
// Shows the message in a box (error icon; information for kMsgPagesAppended). A run
// without a window answers boxes through qui::SetMessageBoxAnswer.
void ShowJobMessage(int id, const std::string& detail = {});

}  // namespace plenmarch
