// The A0 page of the recognition benchmarks (1.5 % ink, G4 TIFF) through the automatic
// batch run (load, raster save, CAD conversion, DXF, converter) beside the recognition's
// own road on the same page in the same run (import, CAD conversion into figures), and the
// batch without vectors (load and raster save): the time and the kit's accounted peak
// memory of each, and the batch's ratios to the recognition's. Promotion is off on both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "a0page.h"
#include "benchhost.h"
#include "figures/figgroup.h"
#include "figures/figservices.h"
#include "plenmarch/batchrun.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "r2v/rastr2v.h"
#include "rastkit/kitalloc.h"
#include "rastkit/rastfile.h"
#include "recognition/conversion.h"

namespace {

using benchhost::BenchServices;
using benchhost::Clock;
using benchhost::MiB;
using benchhost::Seconds;

void BatchBesideRecognition(benchmark::State& state) {
  const std::string folder = qbase::JoinPath(qbase::TempFolder(), "plenmarch_bench");
  const std::string output = qbase::JoinPath(folder, "out");
  qbase::CreateFolderTree(output);
  const std::string tif = qbase::JoinPath(folder, "a0.tif");
  if (!a0page::WriteG4Tiff(1.5, tif)) {
    state.SkipWithError("the page could not be written");
    return;
  }
  const std::string params = qbase::JoinPath(folder, "params.ini");
  const std::string rasterParams = qbase::JoinPath(folder, "raster.ini");
  const std::string list = qbase::JoinPath(folder, "list.lst");
  qbase::WriteFileSafely(params, "[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n[VECT_EDIT]\nOUTTYPE=0\nCNVMODE=0\nGAP=OFF\n");
  qbase::WriteFileSafely(rasterParams, "[RAST_EDIT]\nHORIVERT=OFF\nVECT=OFF\n");
  plenmarch::CInputListFile::Write(list, {tif}, output);

  double recognition_s = 0, recognition_peak = 0, batch_s = 0, batch_peak = 0, raster_s = 0, raster_peak = 0;
  int figures = 0, exitCode = -1;
  for (auto _ : state) {
    {
      BenchServices services;
      quillarc::SetFigureServices(&services);
      KitResetMemoryPeak();
      auto t = Clock::now();
      std::FILE* file = std::fopen(tif.c_str(), "rb");
      rastImage image = rastImportImage(file, 0, nullptr, nullptr, nullptr, 0);
      std::fclose(file);
      quillarc::CFigGroup figureList;
      quillarc::SetConversionDivisors(image);
      quillarc::GetConversionContext().targetList = &figureList;
      R2vCadParams params;
      params.resultCallback = quillarc::OnR2vResult;
      rastCadConvert(image, params);
      quillarc::GetConversionContext() = quillarc::ConversionContext{};
      recognition_s = Seconds(Clock::now() - t);
      recognition_peak = MiB(KitMemoryPeak());
      figures = figureList.GetCount();
      rastFreeImage(image);
      quillarc::SetFigureServices(nullptr);
    }
    // The batch without vectors: load and raster save alone.
    KitResetMemoryPeak();
    auto t = Clock::now();
    plenmarch::RunAutomatic(rasterParams, list);
    raster_s = Seconds(Clock::now() - t);
    raster_peak = MiB(KitMemoryPeak());
    KitResetMemoryPeak();
    t = Clock::now();
    exitCode = plenmarch::RunAutomatic(params, list);
    batch_s = Seconds(Clock::now() - t);
    batch_peak = MiB(KitMemoryPeak());
  }
  if (exitCode != 0) state.SkipWithError(("the batch run ended with " + std::to_string(exitCode)).c_str());
  state.counters["recognition_s"] = recognition_s;
  state.counters["recognition_peak_MiB"] = recognition_peak;
  state.counters["recognition_figures"] = figures;
  state.counters["raster_only_s"] = raster_s;
  state.counters["raster_only_peak_MiB"] = raster_peak;
  state.counters["batch_s"] = batch_s;
  state.counters["batch_peak_MiB"] = batch_peak;
  state.counters["time_ratio"] = batch_s / recognition_s;
  state.counters["memory_ratio"] = batch_peak / recognition_peak;
}
BENCHMARK(BatchBesideRecognition)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
