#include "plenmarch/runstate.h"

#include <atomic>
#include <utility>

#include "qbase/terminal.h"
#include "qui/msgbox.h"

namespace plenmarch {
namespace {

std::atomic<bool> g_abort{false};
std::function<void()> g_pump;

}  // namespace

void BatchRunState::Reset() {
  busy = 0;
  statusText.clear();
  totalSteps = 1;
  stepsDone = 0;
  stepsShown = -1;
}

BatchRunState& RunState() {
  static BatchRunState state;
  return state;
}

bool AbortRequested() { return g_abort.load(); }
void SetAbort(bool abort) { g_abort.store(abort); }

void PumpPendingMessages() {
  if (g_pump) g_pump();
}
void SetPumpHandler(std::function<void()> handler) { g_pump = std::move(handler); }

std::string JobMessageText(int id) {
  switch (id) {
    case kMsgCannotRead: return "ファイルを読み込むことができません";
    case kMsgCannotSave: return "ファイルを保存することができません";
    case kMsgUnsupportedRaster: return "サポートされていないラスターデータです";
    case kMsgRasterImport: return "ラスタ変換読み込み中にエラーが発生しました\n";
    case kMsgRasterExport: return "ラスタ変換書き込み中にエラーが発生しました";
    case kMsgReadOnly: return "ファイルは上書き禁止ファイルです";
    case kMsgVectorizeFailed: return "ベクタ化できませんでした";
    case kMsgPagesAppended: return "既存のマルチページファイルの最後にページを追加しました";
    case kMsgListedTwice: return "リストに2度あるファイルです。変換は1度だけです";
    case kMsgReplacesInput: return "出力ファイルが入力ファイルを上書きするため変換しません";
    case kMsgSameOutput: return "出力ファイル名が前のファイルと同じになるため変換しません";
    default: return {};
  }
}

void ReportJobNote(const std::string& text) {
  const std::string& file = RunState().inputPath;
  qbase::PrintLine(stderr, "plenmarch: " + (file.empty() ? std::string() : file + ": ") + text);
}

void ShowJobMessage(int id, const std::string& detail) {
  std::string text = JobMessageText(id);
  // A read failure carries its reason on the same line; other details (a path) below.
  if (!detail.empty()) text += id == kMsgCannotRead ? "（" + detail + "）" : "\n" + detail;
  const unsigned icon = id == kMsgPagesAppended || id == kMsgListedTwice ? qui::MB_ICONINFORMATION : qui::MB_ICONERROR;
  qui::MessageBox(text, std::string(), qui::MB_OK | icon);
}

}  // namespace plenmarch
