/*
 * Converts a list of input files one after another behind a modal progress dialog. Opening the
 * dialog queues the run on the dialog's own thread, and a pump handler called during the work
 * redraws the progress and processes pending events, which is how a Cancel click arrives in the
 * middle of a file. The shared run state carries step counts and label texts to the display, while
 * a separate abort flag carries the cancel request to the run. That flag must be cleared before a
 * dialog opens, and ended_ keeps the dialog from being ended twice.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "plenmarch/batchrun.h"
#include "plenmarch/runstate.h"
#include "tiffhold/qltiff.h"
#include "qbase/files.h"
#include "qui/msgbox.h"
#include "qui/text.h"

namespace plenmarch {
namespace {

constexpr unsigned kTemplate = 149;
constexpr unsigned kOutputText = 1216, kStatusText = 1217, kProgressBar = 1218, kPercentText = 1219;

// qobject_cast gives null both for a null pointer and for another kind of widget, so a control
// missing from the template is skipped.
void SetLabel(QWidget* widget, const std::string& cp932) {
  if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(qui::ToQt(cp932));
}

}  // namespace

// index counts from 1. Only the two numbers pass through the fixed buffer; the name is appended
// afterwards, so a long one is not cut.
std::string StatusLine(int count, int index, const std::string& input) {
  const std::string name = qbase::FileNameOf(input);
  const std::string extension = qbase::ExtensionOf(name);
  const std::string stem = name.substr(0, name.size() - extension.size());
  char text[64];
  std::snprintf(text, sizeof text, "%dﾌｧｲﾙ中の%dﾌｧｲﾙ処理中(", count, index);
  return text + stem + extension + ")";
}

// With VECT set the text names both outputs at once, as in "a.tif/" plus the drawing's extension,
// so it suits a label and cannot be opened as a path.
std::string OutputName(const std::string& outputFolder, const std::string& input, const CBatchSettings& settings) {
  const std::string name = qbase::FileNameOf(input);
  const std::string extension = qbase::ExtensionOf(name);
  const std::string stem = name.substr(0, name.size() - extension.size());
  const std::string shown = settings.VECT ? extension + "/" + VectorExtension(settings.OUTTYPE) : extension;
  return qbase::JoinPath(outputFolder, stem + shown);
}

CBatchProgressDlg::CBatchProgressDlg(const std::vector<std::string>& inputs, const std::string& outputFolder,
                                     const CBatchSettings& settings, CBatchJob& job)
    : qui::CDialog(kTemplate), inputs_(inputs), outputFolder_(outputFolder), settings_(settings), job_(job) {}

bool CBatchProgressDlg::OnInitDialog() {
  CenterWindow();
  // The run starts once the dialog's own loop runs, so the window shows while it works.
  QTimer::singleShot(0, GetWidget(), [this] { RunBatch(); });
  return true;
}

void CBatchProgressDlg::UpdateProgress() {
  BatchRunState& run = RunState();
  auto* bar = qobject_cast<QProgressBar*>(GetDlgItem(kProgressBar));
  if (bar) bar->setRange(0, run.totalSteps);
  // The pump can call this far more often than steps finish, so the labels are rewritten only when
  // the step count has moved.
  if (run.stepsDone == run.stepsShown) return;
  if (bar) bar->setValue(std::min(run.stepsDone, run.totalSteps));
  run.stepsShown = run.stepsDone;
  SetLabel(GetDlgItem(kStatusText), run.statusText);
  SetLabel(GetDlgItem(kOutputText), run.outputText);
  // The share is capped at 1, and a total of 0 counts as complete, which avoids dividing by zero.
  // The cast below truncates: 2 of 6 steps shows 33%.
  const double share = run.totalSteps > 0 ? std::min(double(run.stepsDone) / run.totalSteps, 1.0) : 1.0;
  char percent[16];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(share * 100));
  SetLabel(GetDlgItem(kPercentText), percent);
}

void CBatchProgressDlg::RunBatch() {
  BatchRunState& run = RunState();
  SetPumpHandler([this] {
    UpdateProgress();
    // Button handlers run inside this call, so ended_ and the abort flag can change while
    // ConvertFile is still on the stack.
    QCoreApplication::processEvents();
  });
  const int count = static_cast<int>(inputs_.size());
  // An output that would replace an input, or the outputs of an earlier entry, is refused.
  const std::vector<PlannedEntry> plan = PlanEntries(inputs_, outputFolder_, settings_);
  for (int i = 0; i < count && !ended_; ++i) {
    run.Reset();
    run.totalSteps = ProgressTotal(settings_.VECT != 0);
    if (AbortRequested()) break;
    const std::string& input = inputs_[static_cast<std::size_t>(i)];
    run.inputPath = input;
    run.statusText = StatusLine(count, i + 1, input);
    run.outputText = OutputName(outputFolder_, input, settings_);
    // While busy is set, OnCancel only raises the abort flag and leaves closing the dialog to the
    // end of this method.
    run.busy = 1;
    if (ReportSkippedEntry(plan[static_cast<std::size_t>(i)], inputs_)) continue;
    job_.ConvertFile(input, outputFolder_, settings_);
  }
  run.busy = 0;
  run.inputPath.clear();
  // The handler captures this, so it must be gone before the dialog is destroyed.
  SetPumpHandler(nullptr);
  // The run is over: a wait cursor left by Cancel must not outlive it.
  RestoreCursor();
  if (!ended_) {
    ended_ = true;
    // IDOK means the list was worked through without a cancel, not that each file was converted.
    EndDialog(AbortRequested() ? qui::IDCANCEL : qui::IDOK);
  }
}

void CBatchProgressDlg::ShowWaitCursor() {
  // Qt stacks override cursors, so a second Cancel click must not push another one that a single
  // restore would leave behind.
  if (waitCursor_) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  waitCursor_ = true;
}

void CBatchProgressDlg::RestoreCursor() {
  if (!waitCursor_) return;
  QGuiApplication::restoreOverrideCursor();
  waitCursor_ = false;
}

// Cancel asks the file in work to stop at its next check; outside a file the dialog ends
// at once.
void CBatchProgressDlg::OnCancel() {
  SetAbort(true);
  ShowWaitCursor();
  if (!RunState().busy && !ended_) {
    RestoreCursor();
    ended_ = true;
    EndDialog(qui::IDCANCEL);
  }
}

void CBatchProgressDlg::OnOK() {
  if (AbortRequested()) RestoreCursor();
  if (!ended_) {
    ended_ = true;
    EndDialog(qui::IDOK);
  }
}

int RunBatchWithProgress(qui::CWnd* parent, const std::vector<std::string>& inputs, const std::string& outputFolder,
                         const CBatchSettings& settings, CBatchJob& job) {
  SetAbort(false);
  RunState().Reset();
  // Covers the time before RunBatch starts: a Cancel then leaves the dialog open, and the loop
  // stops at its first abort check.
  RunState().busy = 1;
  CBatchProgressDlg dialog(inputs, outputFolder, settings, job);
  return dialog.DoModal(parent);
}

// Returns true when the run did not end with IDOK, so a completed run gives false. The static job
// is shared by successive calls.
bool RunBatchInteractively(qui::CWnd* parent, const std::vector<std::string>& inputs, const std::string& outputFolder,
                           const CBatchSettings& settings) {
  static CBatchJob job;
  // The user says where a page written over a multi-page TIFF goes.
  job.SetPagePlacer(
      [](const std::string& target, const std::string& page) { return tiffhold::SaveTiff(target, page) == 1; });
  return RunBatchWithProgress(parent, inputs, outputFolder, settings, job) != qui::IDOK;
}

}  // namespace plenmarch
