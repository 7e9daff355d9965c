// Writing the dense A0 drawing of 200,000 figures in the CAD maker's format through the CAD
// writer (the calls, the drawing they build and its native file: revision 8, mixed-format
// records, thumbnail included) beside the DXF R14 text writer on the same figures, in the
// same run.
#include <benchmark/benchmark.h>

#include <string>

#include "exchange/dxfwriter.h"
#include "exchange/piwwriter.h"
#include "figures/dense_drawing.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"

using namespace quillarc;
using namespace quillarc::bench;

namespace {

CFigGroup& Figures() {
  static CFigGroup* list = [] {
    auto* l = new CFigGroup;
    BuildDrawing(*l);
    return l;
  }();
  return *list;
}

const std::string& Path(const char* name) {
  static const std::string folder = qbase::TempFolder();
  static std::string path;
  path = qbase::JoinPath(folder, name);
  return path;
}

// The CAD writer's whole road: the figures passed call by call to the conversion interface,
// which builds the drawing (layers by drawing layer) and writes it whole.
void BM_CadFormatOfTheFigures(benchmark::State& state) {
  CFigGroup& figures = Figures();
  const std::string path = Path("drawfile_bench.piw");
  const OutputLayer layers[4] = {{1, 0, "LAYER1"}, {1, 1, "LAYER2"}, {1, 2, "LAYER3"}, {1, 3, "LAYER4"}};
  for (auto _ : state) {
    CnvParams params;
    params.CNVTYPE = 1;
    CPiwWriter writer(params);
    writer.SetLayerCount(4);
    if (!writer.Write(layers, figures, kA0.width, kA0.height, path, 0)) state.SkipWithError(writer.GetError().c_str());
  }
  state.counters["figures"] = figures.GetCount();
  state.counters["file_MB"] = static_cast<double>(qbase::FileSize(path).value_or(0)) / 1e6;
  qbase::RemoveFile(path);
}
BENCHMARK(BM_CadFormatOfTheFigures)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DxfR14OnTheSameFigures(benchmark::State& state) {
  CFigGroup& figures = Figures();
  const std::string path = Path("drawfile_bench.dxf");
  for (auto _ : state) {
    CnvParams params;
    params.CNVTYPE = 1;
    params.ENABLELAYER = 1;
    const OutputLayer layers[4] = {{1, 0, "LAYER1"}, {1, 1, "LAYER2"}, {1, 2, "LAYER3"}, {1, 3, "LAYER4"}};
    CDxfTextWriter writer(params);
    writer.SetLayerCount(4);
    const bool ok = writer.Open(path.c_str()) && writer.WriteDxfFile(layers, figures, kA0.width, kA0.height);
    if (!(writer.Close() && ok)) state.SkipWithError("the DXF file could not be written");
  }
  state.counters["file_MB"] = static_cast<double>(qbase::FileSize(path).value_or(0)) / 1e6;
  qbase::RemoveFile(path);
}
BENCHMARK(BM_DxfR14OnTheSameFigures)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
