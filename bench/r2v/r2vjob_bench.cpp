// The raster-to-vector jobs on the A0 page at 1.5 % ink: the page written as G4 TIFF is
// imported, converted in CAD mode with every entity made a figure of a figure list, then in
// MAP mode; each step's time and the kit's accounted peak (the page included) are reported,
// beside `potrace -b svg` on the same page as PBM (time and peak resident memory) and the
// ratios of the CAD road (import, conversion, figures) to potrace. The argument is the CAD
// promotion switch.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "a0page.h"
#include "benchhost.h"
#include "figures/figgroup.h"
#include "figures/figservices.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/tempfiles.h"
#include "r2v/rastr2v.h"
#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "recognition/conversion.h"
#include "vrcontext.h"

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
  const std::string svg = qbase::JoinPath(qbase::TempFolder(), "r2vjob_bench.svg");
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

  const auto start = Clock::now();
  auto child = qbase::Process::Start({"potrace", "-b", "svg", "-o", svg, pbm});
  if (child && child->Wait() && child->ExitCode() == 0) {
    const double potrace = Seconds(Clock::now() - start);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const double potrace_mib = static_cast<double>(children.ru_maxrss) / 1024;
    state.counters["potrace_s"] = potrace;
    state.counters["potrace_peak_rss_MiB"] = potrace_mib;
    state.counters["cad_time_ratio"] = (import_s + cad_s) / potrace;
    state.counters["cad_memory_ratio"] = std::max(import_peak, cad_peak) / potrace_mib;
    state.counters["map_time_ratio"] = (import_s + map_s) / potrace;
    state.counters["map_memory_ratio"] = std::max(import_peak, map_peak) / potrace_mib;
  } else {
    state.SetLabel("potrace not installed: no comparison");
  }
  qbase::RemoveFile(tif);
  qbase::RemoveFile(pbm);
  qbase::RemoveFile(svg);
}

BENCHMARK(ConversionJobs)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
