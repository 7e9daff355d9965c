// Reading a run's two files before the first scan: an input list of 1,000 to 20,000
// entries, the plan that keeps outputs off inputs and off one another, and a batch
// parameter file with a long comment; each in lines (or entries) per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "plenmarch/batchrun.h"
#include "plenmarch/batchsettings.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"

namespace {

std::string Folder() {
  const std::string folder = qbase::JoinPath(qbase::TempFolder(), "plenmarch_files_bench");
  qbase::CreateFolderTree(folder);
  return folder;
}

std::string ListText(int entries) {
  std::string text = "[INPUTFILES]\r\n";
  for (int i = 0; i < entries; ++i)
    text += "FILE" + std::to_string(i) + "=/scans/sheet " + std::to_string(i) + ".tif\r\n";
  return text + "[OUTPUTPATH]\r\nOUTPATH=/tmp\r\n";
}

void ListReading(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::string path = qbase::JoinPath(Folder(), "list.lst");
  qbase::WriteFileSafely(path, ListText(entries));
  for (auto _ : state) {
    plenmarch::CInputListFile list;
    benchmark::DoNotOptimize(list.Read(path));
  }
  state.counters["lines/s"] = benchmark::Counter(entries + 3, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ListReading)->Arg(1000)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond);

void EntryPlanning(benchmark::State& state) {
  std::vector<std::string> inputs;
  for (int i = 0; i < state.range(0); ++i) inputs.push_back("/scans/sheet " + std::to_string(i) + ".tif");
  plenmarch::CBatchSettings settings;
  settings.VECT = 1;
  for (auto _ : state) benchmark::DoNotOptimize(plenmarch::PlanEntries(inputs, "/tmp/plan-out", settings));
  state.counters["entries/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(EntryPlanning)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Every key of the three sections after a comment of the given number of lines.
void SettingsParsing(benchmark::State& state) {
  const int commentLines = static_cast<int>(state.range(0));
  std::string text;
  for (int i = 0; i < commentLines; ++i)
    text += "; a note on the scans of this batch, line " + std::to_string(i) + "\r\n";
  text += "[RAST_EDIT]\r\nHORIVERT=OFF\r\nVECT=ON\r\n[VECT_EDIT]\r\nOUTTYPE=0\r\nCNVTYPE=3\r\n[LAYER_LINE_WIDTH]\r\n";
  for (int i = 1; i <= 16; ++i) text += "LAYERWIDTH" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  const std::string path = qbase::JoinPath(Folder(), "params.ini");
  qbase::WriteFileSafely(path, text);
  for (auto _ : state) {
    plenmarch::CBatchSettings settings;
    settings.ReadParamFile(path);
    benchmark::DoNotOptimize(settings.VECT);
  }
  state.counters["lines/s"] = benchmark::Counter(commentLines + 23, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(SettingsParsing)->Arg(100)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace
