// What a batch run shares with the conversion of each file: the run state the progress
// dialog shows, the abort flag its cancel button sets, the message pump the job calls
// between its steps, and the messages a file conversion shows.
#pragma once

#include <functional>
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

// The messages of a file conversion, by their string-table ids.
enum JobMessage : int {
  kMsgCannotRead = 102,  // "ファイルを読み込むことができません"
  kMsgCannotSave = 103,  // "ファイルを保存することができません"
  kMsgUnsupportedRaster = 107,
  kMsgRasterImport = 108,
  kMsgRasterExport = 109,     // "ラスタ変換書き込み中にエラーが発生しました"
  kMsgReadOnly = 110,         // "ファイルは上書き禁止ファイルです"
  kMsgVectorizeFailed = 111,  // no figures could be made of a page
  kMsgPagesAppended = 112,    // a page was appended to an existing multi-page target
  kMsgListedTwice = 113,      // the same file is listed again: converted once
  kMsgReplacesInput = 114,    // an output would replace an input of the list: not converted
  kMsgSameOutput = 115,       // an earlier file of the list has the same output names
};
std::string JobMessageText(int id);
// Shows the message in a box (error icon; information for kMsgPagesAppended). A run
// without a window answers boxes through qui::SetMessageBoxAnswer.
void ShowJobMessage(int id, const std::string& detail = {});

}  // namespace plenmarch
