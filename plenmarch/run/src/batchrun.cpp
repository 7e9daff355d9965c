#include "plenmarch/batchrun.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <utility>

#include "outputclaims.h"
#include "plenmarch/runstate.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/terminal.h"
#include "qui/msgbox.h"
#include "shell/filereasons.h"

namespace plenmarch {
namespace {

// The file a refusal before any scan is about (the parameter or list file, the output
// folder), named by its message.
std::string g_refusedFile;

// While it lives every message box is printed to standard error with the file in work
// (or the file refused), and every question is answered No.
class UnattendedMessages {
 public:
  UnattendedMessages() {
    qui::SetMessageBoxAnswer([](const std::string& text, const std::string& caption, unsigned type) {
      std::string line = "plenmarch: ";
      const std::string& file = RunState().inputPath.empty() ? g_refusedFile : RunState().inputPath;
      if (!file.empty())
        line += file + ": ";
      else if (!caption.empty())
        line += caption + ": ";
      std::string flat = text;
      while (!flat.empty() && (flat.back() == '\n' || flat.back() == '\r')) flat.pop_back();
      for (char& c : flat)
        if (c == '\n' || c == '\r') c = ' ';
      qbase::PrintLine(stderr, line + flat);
      return (type & 0xF) == qui::MB_YESNO ? qui::IDNO : qui::IDOK;
    });
  }
  ~UnattendedMessages() { qui::SetMessageBoxAnswer(nullptr); }
};

constexpr unsigned kParameterError = qui::MB_OK | qui::MB_ICONWARNING;
const char* const kParameterCaption = "ﾊﾟﾗﾒｰﾀｴﾗｰ";

// A refusal before any file: its message names the file concerned, and says all (the
// run's own "変換に失敗しました。" would only repeat it).
int Refuse(const std::string& file, const std::string& text) {
  g_refusedFile = file;
  if (!text.empty()) qui::MessageBox(text, kParameterCaption, kParameterError);
  g_refusedFile.clear();
  return kRunRefused;
}

// A text file in UTF-16 (a byte order mark, or every other byte NUL as in ASCII text):
// read as bytes, it would give no section at all.
bool IsUtf16(const std::string& path) {
  const std::string head = qbase::ReadWholeFile(path).value_or("").substr(0, 4096);
  if (head.size() < 2) return false;
  if (head.compare(0, 2, "\xFF\xFE") == 0 || head.compare(0, 2, "\xFE\xFF") == 0) return true;
  std::size_t even = 0, odd = 0;
  for (std::size_t i = 0; i < head.size(); ++i)
    if (head[i] == '\0') ++(i % 2 ? odd : even);
  return std::max(even, odd) * 4 >= head.size() && std::min(even, odd) == 0;
}

// The vector output types written here: DXF through the converter, DWG when a DWG converter
// program stands behind it, and the CAD maker's format through its writer.
bool HasVectorWriter(int outputType, const CBatchJob& job) {
  if (outputType == kOutR14Dwg || outputType == kOutR12jDwg) return job.ConverterWritesDwg();
  return outputType == kOutR14Dxf || outputType == kOutR12jDxf || outputType == kOutCadFormat;
}

// SIGINT, SIGTERM and SIGHUP (a closed terminal, a dropped ssh session) end the run before its
// next file (the file in work stops at its next step and is not saved), and the summary says
// so before the signal ends the program.
volatile sig_atomic_t g_stopSignal = 0;

const char* SignalName(int signal) { return signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM"; }

void OnStopSignal(int signal) {
  g_stopSignal = signal;
  SetAbort(true);
}

class StopSignals {
 public:
  StopSignals() {
    g_stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // A signal ignored when the program started stays ignored: nohup ignores SIGHUP, and a
    // shell ignores SIGINT in a script's background job.
    for (auto [signal, previous] :
         {std::pair{SIGINT, &previousInt_}, std::pair{SIGTERM, &previousTerm_}, std::pair{SIGHUP, &previousHup_}}) {
      sigaction(signal, nullptr, previous);
      if (previous->sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
    }
  }
  ~StopSignals() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    sigaction(SIGHUP, &previousHup_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction previousInt_ {
  }, previousTerm_{}, previousHup_{};
};

// The vector file of the raster a new one replaced is gone with it: said where no new one
// was written.
std::string OldVectorNote(const CBatchJob& job) {
  return job.OldVectorRemoved()
             ? " (the earlier " + qbase::FileNameOf(job.VectorTarget()) + " of the replaced raster removed)"
             : std::string();
}

std::string Files(std::size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

// A file as the file system knows it: device and inode when it exists, else its absolute
// path with "." and ".." and links resolved. Folders are resolved once each (folders
// holds them), so that a long list of files not yet written costs a stat per file.
std::string FileKey(const std::string& path, std::unordered_map<std::string, std::filesystem::path>& folders) {
  struct stat st {};
  const std::filesystem::path native = qbase::NativePath(path);
  if (::stat(native.c_str(), &st) == 0) return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  const std::filesystem::path full = std::filesystem::absolute(native).lexically_normal();
  auto [at, added] = folders.try_emplace(full.parent_path().string());
  if (added) {
    std::error_code ec;
    at->second = std::filesystem::weakly_canonical(full.parent_path(), ec);
    if (ec) at->second = full.parent_path();
  }
  return (at->second / full.filename()).string();
}

// Which pages of a multi-page file were converted: those before the page where its chain
// breaks off (unread, 0 when none does), less the colour or grey pages left out.
std::string PartlyConverted(int unread, const std::vector<int>& skipped) {
  std::string result = "partly converted";
  if (unread) result += unread == 2 ? ", page 1 only" : ", pages 1 to " + std::to_string(unread - 1);
  if (skipped.empty()) return result;
  result += skipped.size() == 1 ? ", without page " : ", without pages ";
  for (std::size_t i = 0; i < skipped.size(); ++i) result += (i ? ", " : "") + std::to_string(skipped[i]);
  return result;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

}  // namespace

std::vector<std::string> OutputsOf(const std::string& input, const std::string& outputFolder,
                                   const CBatchSettings& settings) {
  const std::string name = qbase::FileNameOf(input);
  std::vector<std::string> outputs = {qbase::JoinPath(outputFolder, name)};
  if (settings.VECT)
    outputs.push_back(qbase::JoinPath(outputFolder, qbase::ReplaceExtension(name, VectorExtension(settings.OUTTYPE))));
  return outputs;
}

std::vector<PlannedEntry> PlanEntries(const std::vector<std::string>& inputs, const std::string& outputFolder,
                                      const CBatchSettings& settings) {
  // Each file key's first entry: as an input, and as an output of an entry converted.
  std::unordered_map<std::string, int> firstInput, firstOutput;
  std::unordered_map<std::string, std::filesystem::path> folders;
  std::vector<std::string> inputKeys;
  std::vector<std::vector<std::string>> outputKeys;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    inputKeys.push_back(FileKey(inputs[i], folders));
    firstInput.emplace(inputKeys.back(), static_cast<int>(i));
    outputKeys.emplace_back();
    for (const std::string& output : OutputsOf(inputs[i], outputFolder, settings))
      outputKeys.back().push_back(FileKey(output, folders));
  }
  std::vector<PlannedEntry> plan(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    PlannedEntry& entry = plan[i];
    const int earlier = firstInput.at(inputKeys[i]);
    if (earlier < static_cast<int>(i)) entry = {EntryPlan::kListedTwice, earlier};
    int replaced = -1, shared = -1;
    for (const std::string& key : outputKeys[i]) {
      if (const auto at = firstInput.find(key); at != firstInput.end())
        replaced = replaced < 0 ? at->second : std::min(replaced, at->second);
      if (const auto at = firstOutput.find(key); at != firstOutput.end())
        shared = shared < 0 ? at->second : std::min(shared, at->second);
    }
    if (entry.other < 0 && replaced >= 0) entry = {EntryPlan::kReplacesInput, replaced};
    if (entry.other < 0 && shared >= 0) entry = {EntryPlan::kSameOutput, shared};
    if (entry.plan == EntryPlan::kConvert)
      for (const std::string& key : outputKeys[i]) firstOutput.emplace(key, static_cast<int>(i));
  }
  return plan;
}

bool ReportSkippedEntry(const PlannedEntry& entry, const std::vector<std::string>& inputs) {
  if (entry.plan == EntryPlan::kConvert) return false;
  const std::string& other = inputs[static_cast<std::size_t>(entry.other)];
  switch (entry.plan) {
    case EntryPlan::kListedTwice: ShowJobMessage(kMsgListedTwice, other); break;
    case EntryPlan::kReplacesInput: ShowJobMessage(kMsgReplacesInput, other); break;
    default: ShowJobMessage(kMsgSameOutput, other); break;
  }
  return true;
}

int RunAutomatic(const std::string& paramFile, const std::string& listFile) {
  CBatchJob job;
  return RunAutomatic(paramFile, listFile, job);
}

int RunAutomatic(const std::string& paramFile, const std::string& listFile, CBatchJob& job) {
  UnattendedMessages unattended;
  BatchRunState& run = RunState();
  run.inputPath.clear();
  SetAbort(false);
  SetPumpHandler(nullptr);
  // A FIFO or a device would block the read: such a path is refused at once.
  for (const std::string* file : {&paramFile, &listFile})
    if (const std::string reason = NotRegularFileReason(*file); !reason.empty())
      return Refuse(*file, (file == &paramFile ? "変換設定ﾌｧｲﾙを読めません（" : "入力ﾌｧｲﾙﾘｽﾄﾌｧｲﾙを読めません（") +
                               reason + "）。");
  if (!qbase::IsFile(paramFile)) {
    g_refusedFile = paramFile;
    const int answer = qui::MessageBox("変換設定ﾌｧｲﾙが見つかりません。\nデフォルト値で変換しますか？",
                                       kParameterCaption, qui::MB_YESNO | qui::MB_ICONWARNING);
    g_refusedFile.clear();
    if (answer != qui::IDYES) return kRunRefused;
  }
  if (!qbase::IsFile(listFile)) return Refuse(listFile, "入力ﾌｧｲﾙﾘｽﾄﾌｧｲﾙが見つかりません。");
  for (const std::string* file : {&paramFile, &listFile})
    if (const std::string reason = qbase::IsFile(*file) ? quillarc::ReadFailureReason(*file) : ""; !reason.empty())
      return Refuse(*file, "ファイルを読み込むことができません。\n" + reason);
  for (const std::string* file : {&paramFile, &listFile})
    if (qbase::IsFile(*file) && IsUtf16(*file))
      return Refuse(*file, "UTF-16で書かれたファイルです。シフトJIS（CP932）かUTF-8で保存してください。");
  CBatchSettings settings;
  CInputListFile list;
  settings.ReadParamFile(paramFile);
  list.Read(listFile);
  // What either file holds that is not read, each with its line.
  for (const auto* notes : {&settings.GetNotes(), &list.GetNotes()})
    for (const SettingsNote& note : *notes)
      qbase::PrintLine(
          stderr, "plenmarch: " + note.file + (note.line ? ":" + std::to_string(note.line) : "") + ": " + note.text);
  // A file without one section of its kind would run with defaults for everything.
  if (settings.KnownSectionCount() == 0 && qbase::IsFile(paramFile))
    return Refuse(paramFile,
                  "バッチパラメータファイルではありません（[RAST_EDIT]、[VECT_EDIT]、[LAYER_LINE_WIDTH] "
                  "のどの節もありません）。");
  if (!list.HasKnownSection())
    return Refuse(listFile, "入力ﾌｧｲﾙﾘｽﾄﾌｧｲﾙではありません（[INPUTFILES]、[OUTPUTPATH] のどちらの節もありません）。");
  if (!settings.Validate([&](int type) { return !settings.VECT || HasVectorWriter(type, job); })) {
    // A DWG type is refused for want of a DWG converter: said, with where one was looked for.
    const bool dwg = settings.VECT && (settings.OUTTYPE == kOutR14Dwg || settings.OUTTYPE == kOutR12jDwg);
    return Refuse(paramFile, settings.GetMessage() + "\n\n" + settings.GetDetail() +
                                 (dwg && !job.ConverterWritesDwg()
                                      ? "\nDWG変換プログラムがありません（探した場所: " + qbase::ProgramFolder() +
                                            "adinit.dat、PATH上のdxf2dwg）"
                                      : std::string()));
  }
  if (list.IsOutputFolderOutsideCp932())
    return Refuse(listFile,
                  "出力先のパスにコードページ932（シフトJIS）で書けない文字があります。\n\n[OUTPUTPATH]\nOUTPATH=" +
                      list.GetOutputFolder());
  if (!qbase::IsFolder(list.GetOutputFolder()))
    return Refuse(listFile, std::string(qbase::PathExists(list.GetOutputFolder()) ? "出力先がフォルダではありません。"
                                                                                  : "出力先が見つかりません。") +
                                "\n\n[OUTPUTPATH]\nOUTPATH=" + list.GetOutputFolder());
  // A list without files would end at once with nothing done and nothing said.
  if (list.GetCount() == 0) return Refuse(listFile, "入力ﾌｧｲﾙﾘｽﾄに変換するﾌｧｲﾙがありません。\n\n[INPUTFILES]\nFILE0=");

  std::vector<std::string> inputs;
  for (int i = 0; i < list.GetCount(); ++i) inputs.push_back(list.GetItem(i));
  const std::vector<PlannedEntry> plan = PlanEntries(inputs, list.GetOutputFolder(), settings);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point runStart = Clock::now();
  const StopSignals stopSignals;
  std::optional<OutputClaims> claims(std::in_place, list.GetOutputFolder());
  // What runs killed outright left in the folder goes once no other run works there: at
  // the first scan that finds the folder so.
  bool swept = false;
  ProgressLines progress(ProgressInterval());
  // rasterOnly: failed files whose corrected raster was written all the same; partly:
  // multi-page files converted up to a page that does not read.
  int converted = 0, failed = 0, skipped = 0, rasterOnly = 0, partly = 0;
  std::size_t done = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    run.Reset();
    if (AbortRequested()) break;
    const std::string& input = inputs[i];
    const Clock::time_point start = Clock::now();
    if (!swept) swept = claims->RunAlone([&] { RemoveConversionTemporaries(list.GetOutputFolder()); });
    run.inputPath = input;
    run.busy = 1;
    const std::string place = std::to_string(i + 1) + "/" + std::to_string(inputs.size());
    progress.Begin(place + " " + input);
    // Without VECT only the corrected raster is made: never called "converted".
    std::string result = settings.VECT ? "converted" : "raster only";
    if (ReportSkippedEntry(plan[i], inputs)) {
      const bool harmless = plan[i].plan == EntryPlan::kListedTwice;
      result = harmless ? "skipped" : "failed";
      ++(harmless ? skipped : failed);
    } else if (list.IsOutsideCp932(static_cast<int>(i))) {
      ShowJobMessage(kMsgCannotRead, "パスにコードページ932（シフトJIS）で書けない文字があります");
      result = "failed";
      ++failed;
    } else if (!qbase::IsFile(input)) {
      ShowJobMessage(kMsgCannotRead, ReadFailureReason(input));
      result = "failed";
      ++failed;
    } else if (const std::string taken = claims->Claim(OutputsOf(input, list.GetOutputFolder(), settings));
               !taken.empty()) {
      ShowJobMessage(kMsgOutputInUse, taken);
      result = "failed";
      ++failed;
    } else if (job.ConvertFile(input, list.GetOutputFolder(), settings) != 1) {
      // A file stopped by a signal is neither converted nor failed: the run ends here. A
      // raster written without its vector file is said.
      if (g_stopSignal) {
        progress.End();
        run.inputPath.clear();
        if (!job.RasterOutputPath().empty() && settings.VECT)
          qbase::PrintLine(stderr, "plenmarch: " + place + " " + input + ": not converted, raster written without " +
                                       qbase::FileNameOf(OutputsOf(input, list.GetOutputFolder(), settings).back()) +
                                       OldVectorNote(job) + " (stopped by " + SignalName(g_stopSignal) + ")");
        break;
      }
      const bool rasterWritten = !job.RasterOutputPath().empty();
      result = rasterWritten ? "failed, raster written" + OldVectorNote(job) : "failed";
      ++failed;
      rasterOnly += rasterWritten;
    } else if (job.FirstUnreadPage() || !job.SkippedPages().empty()) {
      result = PartlyConverted(job.FirstUnreadPage(), job.SkippedPages());
      ++partly;
    } else {
      ++converted;
    }
    claims->Release();
    progress.End();
    run.inputPath.clear();
    ++done;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    qbase::PrintLine(stderr, "plenmarch: " + place + " " + input + ": " + result + " (" + Seconds(seconds) + ")");
  }
  run.busy = 0;
  run.inputPath.clear();
  // Let go before a stop signal ends the program, so that the lock file goes with the run.
  claims.reset();
  const double seconds = std::chrono::duration<double>(Clock::now() - runStart).count();
  std::string summary = "plenmarch: " + Files(inputs.size()) + ": " + std::to_string(converted) +
                        (settings.VECT ? " converted, " : " raster only, ") +
                        (partly ? std::to_string(partly) + " partly converted, " : "") + std::to_string(failed) +
                        " failed" +
                        (rasterOnly ? " (" + std::to_string(rasterOnly) + " with the raster written)" : "") + ", " +
                        std::to_string(skipped) + " skipped";
  if (const int signal = g_stopSignal)
    summary += ", " + std::to_string(inputs.size() - done) + " not converted (stopped by " + SignalName(signal) + ")";
  qbase::PrintLine(stderr, summary + " (" + Seconds(seconds) + ")");
  // A stopped run ends as the signal ends a program, so that its caller sees it.
  if (const int signal = g_stopSignal) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
  return failed == 0 && partly == 0 ? kEveryFileConverted : kSomeFileFailed;
}

}  // namespace plenmarch
