// An A4 page of text at 300 dpi (2480 x 3508 pixels, 10-point lines) read through the
// program's engine wrapper and through Tesseract's own `tesseract` command, on the same page
// and language. Each read runs as a process of its own, started the same way, so that the
// times include loading the models and the peak memory (maxrss) is the reader's alone.
//
// usage: ocr_bench [benchmark flags]; ocr_bench --read PAGE MODE reads once through the
// wrapper (MODE 1 Japanese, 2 English) and prints the line count.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QString>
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

// Runs argv; the child's peak memory in KiB, -1 when it failed.
long Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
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

void Report(benchmark::State& state, long kib) {
  if (kib < 0) state.SkipWithError("the reader failed (models missing? scripts/setup installs them)");
  state.counters["maxrss_MiB"] = static_cast<double>(kib) / 1024;
}

void BM_Wrapper(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const std::string self = qbase::ExecutableFolder() + "ocr_bench";
  long kib = 0;
  for (auto _ : state) kib = Run({self, "--read", Page(mode), std::to_string(mode)});
  Report(state, kib);
}

void BM_TesseractCommand(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  long kib = 0;
  for (auto _ : state) kib = Run({"tesseract", Page(mode), "-", "-l", mode == 1 ? "jpn" : "eng", "--psm", "6"});
  Report(state, kib);
}

BENCHMARK(BM_Wrapper)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TesseractCommand)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--read") == 0) return ReadOnce(argv[2], std::atoi(argv[3]));
  ocrsys::testing::EnsureGui();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
