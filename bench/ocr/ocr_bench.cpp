// An A4 page of text at 300 dpi (2480 x 3508 pixels, 10-point lines) read through the
// program's engine wrapper and through Tesseract's own `tesseract` command, on the same page
// and language. Each read runs as a process of its own, started the same way, so that the
// times include loading the models and the peak memory (maxrss) is the reader's alone.
//
// A pick's window (260 x 60 pixels, one title word) read through the wrapper again and again
// the way the text command reads each pick (engine loaded, read, ended): the first read of a
// language starts Tesseract, the later ones reuse it.
//
// usage: ocr_bench [benchmark flags]; ocr_bench --read PAGE MODE reads once through the
// wrapper (MODE 1 Japanese, 2 English) and prints the line count; --start - MODE only loads
// and starts the engine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ocrsys/textpage.h"
#include "qbase/folders.h"
#include "recognition/ocrengine.h"

extern char** environ;

namespace {

int ReadOnce(const char* page, int mode) {
  quillarc::COcrEngine& engine = quillarc::OcrEngine();
  if (!engine.LoadOcrEngine()) return 1;
  engine.SetMode(static_cast<std::uint16_t>(mode));
  engine.SetJapanesePreset();  // every character kind: no whitelist, as the command reads
  if (!engine.LoadImage(page, 1) || !engine.SkewImage(0)) return 1;
  engine.SetRegion(0, 0, 65535, 65535);
  if (!engine.Recognize() || !engine.GetResult()) return 1;
  std::printf("%d lines\n", engine.GetLines().GetLineCount());
  engine.End();
  return 0;
}

struct Measure {
  double seconds = -1;  // wall time
  long kib = -1;        // peak memory
};

// Runs argv with its output dropped; -1 values when it failed.
Measure Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), usage.ru_maxrss};
}

const std::string& Page(int mode) {
  static std::string pages[3];
  std::string& path = pages[mode];
  if (!path.empty()) return path;
  ocrsys::testing::TextSpec spec;
  spec.width = 2480;
  spec.height = 3508;
  spec.pixelSize = 42;
  spec.margin = 150;
  spec.family = mode == 1 ? "IPAGothic" : "DejaVu Sans";
  const QString line = mode == 1
                           ? QString::fromUtf16(u"図面番号 尺度 設計 製図 検査 承認 名称 材料 数量 寸法 単位 部品")
                           : QString("DWG NO 20871 SCALE 1:50 MATERIAL SS400 TOLERANCE 0.05 PART 7 OF 9");
  std::vector<QString> lines(40, line);
  path = (std::filesystem::temp_directory_path() / ("ocr_bench_page" + std::to_string(mode) + ".tif")).string();
  ocrsys::testing::WriteTextPage(path, lines, spec);
  return path;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The wrapper and the command read the same page in turns (a busy machine slows both alike);
// the medians and their ratios are the counters. The wrapper's process also holds the
// program's libraries (Qt): its start alone, with the engine loaded and started, is shown.
void BM_WrapperAgainstCommand(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const std::string self = qbase::ExecutableFolder() + "ocr_bench";
  std::vector<double> wrapper, command;
  long wrapperKib = 0, commandKib = 0;
  for (auto _ : state) {
    const Measure w = Run({self, "--read", Page(mode), std::to_string(mode)});
    const Measure c = Run({"tesseract", Page(mode), "-", "-l", mode == 1 ? "jpn" : "eng", "--psm", "6"});
    if (w.kib < 0 || c.kib < 0) {
      state.SkipWithError("a reader failed (models missing? scripts/setup installs them)");
      return;
    }
    wrapper.push_back(w.seconds);
    command.push_back(c.seconds);
    wrapperKib = std::max(wrapperKib, w.kib);
    commandKib = std::max(commandKib, c.kib);
  }
  const Measure start = Run({self, "--start", "-", std::to_string(mode)});
  state.counters["wrapper_s"] = Median(wrapper);
  state.counters["command_s"] = Median(command);
  state.counters["time_ratio"] = Median(wrapper) / Median(command);
  state.counters["wrapper_MiB"] = static_cast<double>(wrapperKib) / 1024;
  state.counters["command_MiB"] = static_cast<double>(commandKib) / 1024;
  state.counters["memory_ratio"] = static_cast<double>(wrapperKib) / static_cast<double>(commandKib);
  state.counters["program_start_MiB"] = static_cast<double>(start.kib) / 1024;
}

// The pick read as the text command reads it, returning its seconds; negative when it failed.
double ReadPick(const std::string& page, int mode) {
  const auto start = std::chrono::steady_clock::now();
  quillarc::COcrEngine& engine = quillarc::OcrEngine();
  if (!engine.LoadOcrEngine()) return -1;
  engine.SetMode(static_cast<std::uint16_t>(mode));
  engine.SetStyle(2);
  if (mode == 2)
    engine.SetAlphanumericPreset();
  else
    engine.SetJapanesePreset();
  const bool read = engine.LoadImage(page, 1) && engine.SkewImage(0) && (engine.SetRegion(0, 0, 65535, 65535), true) &&
                    engine.Recognize() && engine.GetResult();
  engine.FreeImage();
  engine.End();
  return read ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1;
}

void BM_PickRead(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  ocrsys::testing::TextSpec spec;
  spec.width = 260;
  spec.height = 60;
  spec.pixelSize = 40;
  spec.margin = 10;
  spec.family = mode == 2 ? "DejaVu Sans" : "IPAGothic";
  const std::string page =
      (std::filesystem::temp_directory_path() / ("ocr_bench_pick" + std::to_string(mode) + ".tif")).string();
  ocrsys::testing::WriteTextPage(page, {mode == 2 ? QString("SS400") : QString::fromUtf16(u"図面番号")}, spec);
  std::vector<double> later;
  double first = -1;
  for (auto _ : state) {
    const double seconds = ReadPick(page, mode);
    if (seconds < 0) {
      state.SkipWithError("the wrapper failed (models missing? scripts/setup installs them)");
      return;
    }
    if (first < 0)
      first = seconds;
    else
      later.push_back(seconds);
  }
  std::filesystem::remove(page);
  state.counters["first_s"] = first;
  state.counters["later_s"] = Median(later);
}

// 1 Japanese, 3 Japanese and English, 2 English: each language's first read starts its Tesseract.
BENCHMARK(BM_PickRead)->Arg(1)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(6);

BENCHMARK(BM_WrapperAgainstCommand)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--read") == 0) return ReadOnce(argv[2], std::atoi(argv[3]));
  if (argc == 4 && std::strcmp(argv[1], "--start") == 0) return quillarc::OcrEngine().LoadOcrEngine() ? 0 : 1;
  ocrsys::testing::EnsureGui();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
