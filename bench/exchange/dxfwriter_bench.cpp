// The DXF text writer on the dense A0 drawing of 200,000 figures: writing speed and the
// memory a run takes above the figure list, beside Tessaly writing the same file after
// reading it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/engine_state.h"
#include "base/settings.h"
#include "dxf/build_components.h"
#include "dxf/reader.h"
#include "dxf/writer.h"
#include "exchange/dxfwriter.h"
#include "figures/dense_drawing.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "tessaly/tessaly.h"

using namespace quillarc;
using namespace quillarc::bench;

namespace {

const std::string& OutputPath() {
  static const std::string path = qbase::JoinPath(qbase::TempFolder(), "dxfwriter_bench.dxf");
  return path;
}

// A value of /proc/self/status in bytes ("VmHWM", "VmRSS").
long StatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1)) * 1024L;
  return 0;
}
// Starts a new peak: the peak resident size becomes the current one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

CFigGroup& Drawing() {
  static CFigGroup* list = [] {
    auto* l = new CFigGroup;
    BuildDrawing(*l);
    return l;
  }();
  return *list;
}

int WriteOnce(CFigGroup& figures) {
  CnvParams params;
  params.CNVTYPE = 1;
  params.ENABLELAYER = 1;
  const OutputLayer layers[4] = {{1, 0, "LAYER1"}, {1, 1, "LAYER2"}, {1, 2, "LAYER3"}, {1, 3, "LAYER4"}};
  CDxfTextWriter writer(params);
  writer.SetLayerCount(4);
  if (!writer.Open(OutputPath().c_str())) return 0;
  const int written = writer.WriteDxfFile(layers, figures, kA0.width, kA0.height);
  return writer.Close() && written;
}

void BM_DxfTextWriter(benchmark::State& state) {
  CFigGroup& figures = Drawing();
  // The first run also pages in the writer's code; later runs show the data alone.
  long first = -1, last = 0;
  for (auto _ : state) {
    ResetPeak();
    const long before = StatusBytes("VmRSS");
    if (!WriteOnce(figures)) state.SkipWithError("the file could not be written");
    last = StatusBytes("VmHWM") - before;
    if (first < 0) first = last;
  }
  const double size = static_cast<double>(qbase::FileSize(OutputPath()).value_or(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["file_MB"] = size / 1e6;
  state.counters["first_run_peak_above_list_KiB"] = static_cast<double>(first) / 1024.0;
  state.counters["last_run_peak_above_list_KiB"] = static_cast<double>(last) / 1024.0;
}
BENCHMARK(BM_DxfTextWriter)->Unit(benchmark::kMillisecond)->Iterations(3);

// Tessaly reads the writer's file, then writes it; only the writing is timed.
void BM_TessalyWritesTheSameFile(benchmark::State& state) {
  if (!WriteOnce(Drawing())) state.SkipWithError("the file could not be written");
  allInit();
  if (tessaly::dxfRead(OutputPath().c_str(), 0) != 1) {
    state.SkipWithError("Tessaly could not read the file");
    return;
  }
  tessaly::createComponentsOfSlot(DB_ORG);
  tessaly::currentSettings().CNV_VER = DXF_R14;
  const std::string out = qbase::JoinPath(qbase::TempFolder(), "dxfwriter_bench_tessaly.dxf");
  for (auto _ : state)
    if (tessaly::dxfWriteFile(DB_ORG, out.c_str(), 0) != 1) state.SkipWithError("Tessaly could not write the file");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * qbase::FileSize(out).value_or(0)));
  qbase::RemoveFile(out);
  qbase::RemoveFile(OutputPath());
}
BENCHMARK(BM_TessalyWritesTheSameFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
