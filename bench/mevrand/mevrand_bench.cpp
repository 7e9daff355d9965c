// The converter as the batch editor runs it on an A0 drawing of 400 lines and arcs (the
// size of a scanned A0 sheet's conversion): a process started, the DXF read, converted
// and written, the process waited for. Beside it, in the same run, a process that does
// nothing, so that the figure can be read against the machine's cost of any process.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "exchange/dxfwriter.h"
#include "figures/figgroup.h"
#include "figures/test_figures.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/tempfiles.h"

namespace {

using namespace quillarc;
using namespace quillarc::testing;

// Lines and arcs over an A0 sheet (mm), written by the batch editor's writer as R14.
std::string WriteDrawing() {
  const std::string path = qbase::JoinPath(qbase::TempFolder(), "mevrand_bench.dxf");
  CFigGroup figures;
  for (int i = 0; i < 200; ++i) {
    const double x = 20 + (i % 20) * 57.0, y = 20 + (i / 20) * 80.0;
    figures.AddFigure(Line({x, y}, {x + 50, y + (i % 7) * 3.0}));
    figures.AddFigure(Arc({x + 25, y + 40}, 20, {x + 45, y + 40}, {x + 25, y + 60}));
  }
  CnvParams params;
  params.OUTTYPE = 0;
  CDxfTextWriter writer(params);
  writer.SetLayerCount(1);
  const std::vector<OutputLayer> layers{{1, 0, "LAYER1"}};
  bool ok = writer.Open(path.c_str()) == 1 && writer.WriteDxfFile(layers, figures, 1189.0, 841.0) == 1;
  ok = writer.Close() == 1 && ok;
  return ok ? path : std::string();
}

// Runs a program to its end; false when it could not start or did not end with 0.
bool RunToEnd(const std::vector<std::string>& command) {
  auto process = qbase::Process::Start(command, {true, ""});
  return process && process->Wait(-1) && process->ExitCode() == 0;
}

void Converter(benchmark::State& state) {
  const std::string source = WriteDrawing();
  const std::string target = qbase::JoinPath(qbase::TempFolder(), "mevrand_bench_out.dxf");
  if (source.empty()) {
    state.SkipWithError("the drawing could not be written");
    return;
  }
  for (auto _ : state) {
    if (!RunToEnd({MEVRAND_PROGRAM, source, target, "0", "0", "-1"})) {
      state.SkipWithError("mevrand failed");
      break;
    }
  }
  qbase::RemoveFile(source);
  qbase::RemoveFile(target);
}
BENCHMARK(Converter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

void ProcessDoingNothing(benchmark::State& state) {
  for (auto _ : state) {
    if (!RunToEnd({"/bin/true"})) {
      state.SkipWithError("/bin/true failed");
      break;
    }
  }
}
BENCHMARK(ProcessDoingNothing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

}  // namespace
