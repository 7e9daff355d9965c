/*
 * Keeps the state that a conversion shares across the process and reports on it through stderr and
 * message boxes. Working code stores its stage, page and percent in atomics, and a background
 * thread turns them into a progress line at each interval between Begin and End. The abort flag
 * and the pump handler are likewise global, set in one place and consulted from another. The
 * remaining functions build message texts and resource limit notes.
 */
#include "plenmarch/runstate.h"

#include <sys/resource.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "qbase/terminal.h"
#include "qui/msgbox.h"

namespace plenmarch {
namespace {

std::atomic<bool> g_abort{false};
// Unlike the atomics around it, this has no lock, so the handler must not be replaced while
// another thread may be pumping.
std::function<void()> g_pump;

// Only the pointer is kept and the ticker thread reads it later, so the text must outlive its use,
// as a string literal does.
std::atomic<const char*> g_workStage{nullptr};
std::atomic<int> g_workPage{0}, g_workPages{0}, g_workPercent{-1};

}  // namespace

void SetWorkStage(const char* stage) {
  g_workStage.store(stage);
  // A percentage belongs to one stage, so a new stage starts without one; set the percent after
  // the stage, or it is lost.
  g_workPercent.store(-1);
}
void SetWorkPage(int page, int pages) {
  g_workPage.store(page);
  g_workPages.store(pages);
}
void SetWorkPercent(int percent) { g_workPercent.store(percent); }

// The mutex guards quit, active, what, started and next, which the owner's thread and the ticker
// thread share.
struct ProgressLines::Ticker {
  using Clock = std::chrono::steady_clock;
  explicit Ticker(double seconds)
      : interval(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))) {
    // Under a memory limit a thread may not start: the run goes on without progress lines.
    try {
      thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
  }
  ~Ticker() {
    {
      std::lock_guard lock(mutex);
      quit = true;
    }
    wake.notify_one();
    // The thread is not joinable if it failed to start; a running one must be joined before the
    // members it uses go.
    if (thread.joinable()) thread.join();
  }
  void Run() {
    std::unique_lock lock(mutex);
    while (!quit) {
      if (!active) {
        wake.wait(lock);
        continue;
      }
      // A wake-up before the deadline means changed state or nothing at all, so the loop looks
      // again. The flags are tested after a timeout too, since End may have run before the lock
      // was regained.
      if (wake.wait_until(lock, next) != std::cv_status::timeout || !active || quit) continue;
      // Counting from the last deadline rather than from now avoids drift: with 10 seconds, lines
      // fall due 10, 20 and 30 seconds after Begin.
      next += interval;
      // Printed with the mutex held, so End waits for a line in progress and none follows once it
      // returns.
      PrintLine(what, std::chrono::duration<double>(Clock::now() - started).count());
    }
  }
  static void PrintLine(const std::string& what, double seconds) {
    // With page 2 of 3 and 40 percent, the result reads "plenmarch: a.tif: page 2/3, working, 40 %
    // (20.0 s in work)". The page part is left out for single pages, the percent when negative.
    std::string line = "plenmarch: " + what + ":";
    const int page = g_workPage.load(), pages = g_workPages.load();
    if (pages > 1 && page > 0) line += " page " + std::to_string(page) + "/" + std::to_string(pages) + ",";
    const char* stage = g_workStage.load();
    line += " ";
    line += stage ? stage : "working";
    if (const int percent = g_workPercent.load(); percent >= 0) line += ", " + std::to_string(percent) + " %";
    char time[48];
    std::snprintf(time, sizeof time, " (%.1f s in work)", seconds);
    qbase::PrintLine(stderr, line + time);
  }

  const Clock::duration interval;
  std::mutex mutex;
  std::condition_variable wake;
  bool quit = false, active = false;
  std::string what;
  Clock::time_point started, next;
  std::thread thread;
};

ProgressLines::ProgressLines(double intervalSeconds) : ticker_(std::make_unique<Ticker>(intervalSeconds)) {}
ProgressLines::~ProgressLines() = default;

void ProgressLines::Begin(const std::string& what) {
  // Clears what the previous piece of work left, percent included, before the ticker can print
  // under the new name.
  SetWorkStage(nullptr);
  SetWorkPage(0, 0);
  {
    std::lock_guard lock(ticker_->mutex);
    ticker_->what = what;
    ticker_->active = true;
    ticker_->started = Ticker::Clock::now();
    ticker_->next = ticker_->started + ticker_->interval;
  }
  ticker_->wake.notify_one();
}

void ProgressLines::End() {
  std::lock_guard lock(ticker_->mutex);
  // No wake-up is needed: at its next deadline the thread finds active false and sleeps until
  // notified.
  ticker_->active = false;
}

double ProgressInterval() {
  const char* text = std::getenv("PLENMARCH_PROGRESS_INTERVAL");
  if (!text || !*text) return 10.0;
  // Read as written whatever the locale's decimal sign.
  double seconds = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, seconds);
  // The whole text must be a number, so "0.5" passes while "10s" and "0,5" do not. Zero is refused
  // because the deadline would never advance.
  if (error == std::errc() && stop == end && seconds > 0 && seconds <= 86400) return seconds;
  qbase::PrintLine(stderr, std::string("plenmarch: PLENMARCH_PROGRESS_INTERVAL=") + text +
                               " is not a number of seconds above 0 and up to 86400: a line every 10 seconds");
  return 10.0;
}

// Leaves inputPath and the abort flag alone; the latter is cleared through SetAbort.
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
  // Calling an empty std::function would throw, so without a handler this does nothing.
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
    case kMsgBlankPage: return "白紙です。ベクタファイルは作りません";
    case kMsgOutOfMemory: return "メモリが足りません";
    case kMsgFilterTookAllInk: return "ゴミ取りで黒画素がすべて消えました。ラスタもベクタも出力しません";
    case kMsgOutputInUse: return "別の実行が同じ出力フォルダに同じ名前の出力を書いています。変換しません";
    case kMsgPageNotRead: return "ページを読み込むことができません";
    default: return {};
  }
}

std::string MemoryLimitNote() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  // Starts with a full stop because it is meant to follow another sentence. The shift turns bytes
  // into whole megabytes, 2147483648 into 2048.
  return "。アドレス空間の上限 " + std::to_string(limit.rlim_cur >> 20) + " MB（ulimit -v）が設定されています";
}

std::string FileSizeLimitNote() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  // Given in bytes, since a small limit such as 64 would show as 0 in megabytes.
  return "。ファイルサイズの上限 " + std::to_string(limit.rlim_cur) + " バイト（ulimit -f）が設定されています";
}

void ReportJobNote(const std::string& text) {
  const std::string& file = RunState().inputPath;
  qbase::PrintLine(stderr, "plenmarch: " + (file.empty() ? std::string() : file + ": ") + text);
}

void ShowJobMessage(int id, const std::string& detail) {
  // The fixed text stays at the front whatever detail follows, so a message can be recognised by
  // its prefix.
  std::string text = JobMessageText(id);
  // A read or vectorisation failure carries its reason on the same line; other details (a
  // path) below.
  if (!detail.empty())
    text += id == kMsgCannotRead || id == kMsgPageNotRead || id == kMsgVectorizeFailed || id == kMsgBlankPage ||
                    id == kMsgOutOfMemory || id == kMsgFilterTookAllInk
                ? "（" + detail + "）"
                : "\n" + detail;
  const unsigned icon = id == kMsgPagesAppended || id == kMsgListedTwice ? qui::MB_ICONINFORMATION : qui::MB_ICONERROR;
  qui::MessageBox(text, std::string(), qui::MB_OK | icon);
}

}  // namespace plenmarch
