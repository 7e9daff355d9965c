// The raster-to-vector jobs on the A0 page at 1.5 % ink: the page written as G4 TIFF is
// imported, converted in CAD mode with every entity made a figure of a figure list, then in
// MAP mode; each step's time and the kit's accounted peak (the page included) are reported,
// beside `potrace -b dxf` on the same page as PBM (time and peak resident memory) and the
// ratios of the CAD road (import, conversion, figures) to potrace. The argument is the CAD
// promotion switch.
// WholeJob compares whole processes, both writing DXF: r2v_todxf reading the G4 page,
// converting it in CAD mode and writing its DXF, against potrace reading the PBM and writing
// its DXF, the two run in turn round after round; each child's processor time and peak
// resident memory are its own (wait4), each side's medians are reported, and the run closes
// with the time goals.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "a0page.h"
#include "alternate.h"
#include "benchhost.h"
#include "childrun.h"
#include "goalreport.h"
#include "figures/figgroup.h"
#include "figures/figservices.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "r2v/rastr2v.h"
#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "recognition/conversion.h"
#include "database/engine_context.h"

namespace {

using benchhost::BenchServices;
using benchhost::Clock;
using benchhost::MiB;
using benchhost::Seconds;
constexpr int kTiffFormat = 10;

std::int64_t g_entities = 0;
int CountOnly(std::int32_t, void*) {
  ++g_entities;
  return 1;
}

void ConversionJobs(benchmark::State& state) {
  VrResetContext();
  const std::string tif = qbase::JoinPath(qbase::TempFolder(), "r2vjob_bench.tif");
  const std::string pbm = qbase::JoinPath(qbase::TempFolder(), "r2vjob_bench.pbm");
  const std::string potraceDxf = qbase::JoinPath(qbase::TempFolder(), "r2vjob_bench_potrace.dxf");
  {
    rastkit::OwnedImage page(a0page::DrawPage(1.5));
    std::FILE* file = std::fopen(tif.c_str(), "wb+");
    const bool written = file != nullptr && rastExportImage(file, page.get(), kTiffFormat, "", nullptr, nullptr) == 1;
    if (file != nullptr) std::fclose(file);
    const bool pbm_written = a0page::WritePbm(page.get(), pbm);
    page.reset();
    if (!written || !pbm_written) {
      state.SkipWithError("the page could not be written");
      return;
    }
  }
  BenchServices services;
  quillarc::SetFigureServices(&services);
  double import_s = 0, cad_s = 0, map_s = 0;
  double import_peak = 0, cad_peak = 0, map_peak = 0;
  int figures = 0;
  for (auto _ : state) {
    KitResetMemoryPeak();
    auto t = Clock::now();
    std::FILE* file = std::fopen(tif.c_str(), "rb");
    rastkit::OwnedImage image(rastImportImage(file, 0, nullptr, nullptr, nullptr, 0));
    std::fclose(file);
    import_s = Seconds(Clock::now() - t);
    import_peak = MiB(KitMemoryPeak());
    if (image == nullptr) {
      state.SkipWithError("the page could not be read");
      break;
    }

    quillarc::CFigGroup list;
    quillarc::ConversionContext& context = quillarc::GetConversionContext();
    quillarc::SetConversionDivisors(image.get());
    context.targetList = &list;
    KitResetMemoryPeak();
    t = Clock::now();
    const int promote = static_cast<int>(state.range(0));
    R2vCadParams params;
    params.promoteAlignments = promote;
    params.spatialGap = promote != 0 ? 50 : 0;
    params.resultCallback = quillarc::OnR2vResult;
    const int cad = rastCadConvert(image.get(), params);
    cad_s = Seconds(Clock::now() - t);
    cad_peak = MiB(KitMemoryPeak());
    figures = list.GetCount();
    context = quillarc::ConversionContext{};

    double widths[16] = {0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0, 2.0};
    KitResetMemoryPeak();
    g_entities = 0;
    t = Clock::now();
    const int map = rastMapConvert(image.get(), 5.0, widths, 5, 1, 1, 1, 0.0, 'M', CountOnly);
    map_s = Seconds(Clock::now() - t);
    map_peak = MiB(KitMemoryPeak());
    image.reset();
    if (cad != 0 || map != 0) {
      state.SkipWithError(("conversion statuses: CAD " + std::to_string(cad) + ", MAP " + std::to_string(map)).c_str());
    }
  }
  quillarc::SetFigureServices(nullptr);
  state.counters["import_s"] = import_s;
  state.counters["cad_s"] = cad_s;
  state.counters["map_s"] = map_s;
  state.counters["import_peak_MiB"] = import_peak;
  state.counters["cad_peak_MiB"] = cad_peak;
  state.counters["map_peak_MiB"] = map_peak;
  state.counters["cad_figures"] = figures;
  state.counters["map_entities"] = static_cast<double>(g_entities);

  if (const auto run = benchchild::Run({"potrace", "-b", "dxf", "-o", potraceDxf, pbm}); run && run->exitCode == 0) {
    state.counters["potrace_s"] = run->wallSeconds;
    state.counters["potrace_peak_rss_MiB"] = run->peakMiB;
    state.counters["cad_time_ratio"] = (import_s + cad_s) / run->wallSeconds;
    state.counters["cad_memory_ratio"] = std::max(import_peak, cad_peak) / run->peakMiB;
    state.counters["map_time_ratio"] = (import_s + map_s) / run->wallSeconds;
    state.counters["map_memory_ratio"] = std::max(import_peak, map_peak) / run->peakMiB;
  } else {
    state.SetLabel("potrace not installed: no comparison");
  }
  qbase::RemoveFile(tif);
  qbase::RemoveFile(pbm);
  qbase::RemoveFile(potraceDxf);
}

BENCHMARK(ConversionJobs)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The page as G4 TIFF and as PBM, written once for the whole-process case.
struct PageFiles {
  PageFiles() {
    rastkit::OwnedImage page(a0page::DrawPage(1.5));
    std::FILE* file = std::fopen(tif.c_str(), "wb+");
    ok = file != nullptr && rastExportImage(file, page.get(), kTiffFormat, "", nullptr, nullptr) == 1;
    if (file != nullptr) std::fclose(file);
    ok = a0page::WritePbm(page.get(), pbm) && ok;
  }
  ~PageFiles() {
    for (const std::string* path : {&tif, &pbm, &dxf, &potraceDxf}) qbase::RemoveFile(*path);
  }
  std::string tif = qbase::JoinPath(qbase::TempFolder(), "r2vjob_whole.tif");
  std::string pbm = qbase::JoinPath(qbase::TempFolder(), "r2vjob_whole.pbm");
  std::string dxf = qbase::JoinPath(qbase::TempFolder(), "r2vjob_whole.dxf");
  std::string potraceDxf = qbase::JoinPath(qbase::TempFolder(), "r2vjob_whole_potrace.dxf");
  bool ok = false;
};

// r2v_todxf and `potrace -b dxf` run in turn, three rounds each; medians of each side.
void WholeJob(benchmark::State& state) {
  static PageFiles files;
  if (!files.ok) {
    state.SkipWithError("the page could not be written");
    return;
  }
  const std::vector<std::string> sides[2] = {{R2V_TODXF_PROGRAM, files.tif, files.dxf},
                                              {"potrace", "-b", "dxf", "-o", files.potraceDxf, files.pbm}};
  std::vector<double> wall[2], cpu[2], peak[2];
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      for (int side = 0; side < 2; ++side) {
        const auto run = benchchild::Run(sides[side]);
        if (!run) {
          state.SkipWithError(side == 0 ? "r2v_todxf could not be started" : "potrace is not installed: no comparison");
          return;
        }
        if (run->exitCode != 0) {
          state.SkipWithError(("exit code " + std::to_string(run->exitCode)).c_str());
          return;
        }
        wall[side].push_back(run->wallSeconds);
        cpu[side].push_back(run->cpuSeconds);
        peak[side].push_back(run->peakMiB);
      }
    }
  }
  const char* names[2] = {"ours", "potrace"};
  for (int side = 0; side < 2; ++side) {
    state.counters[std::string(names[side]) + "_wall_s"] = benchalt::Median(wall[side]);
    state.counters[std::string(names[side]) + "_cpu_s"] = benchalt::Median(cpu[side]);
    state.counters[std::string(names[side]) + "_peak_MiB"] = benchalt::Median(peak[side]);
  }
  state.counters["wall_ratio"] = benchalt::Median(wall[0]) / benchalt::Median(wall[1]);
  state.counters["cpu_ratio"] = benchalt::Median(cpu[0]) / benchalt::Median(cpu[1]);
  state.counters["peak_ratio"] = benchalt::Median(peak[0]) / benchalt::Median(peak[1]);
  state.SetLabel("r2v_todxf CAD: G4 page -> DXF; potrace -b dxf: PBM -> DXF");
}

BENCHMARK(WholeJob)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  return benchgoal::RunWithGoals(
      argc, argv,
      {{"A0 CAD whole process, processor time vs potrace", "WholeJob", nullptr, 0.6, "cpu_ratio"},
       {"A0 CAD whole process, wall time vs potrace", "WholeJob", nullptr, 0.6, "wall_ratio"}});
}
