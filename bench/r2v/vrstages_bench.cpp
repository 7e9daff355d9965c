// The vectoriser's per-object steps on an A0 page at 400 dpi (18,720 x 13,240) drawn with
// the kit: border, title-block grid, seeded lines and arcs of pens 2 to 9, at 0.75, 1.5
// and 3 % ink, through the CAD or the MAP vectoriser into one result database, then the
// absorption of short links over it. Reports each step's time, the total, the time per
// black pixel, the result records, the kit's accounted peak beyond the image in each step
// ("MiB_" counters) and over the case, and the process's peak resident memory during the
// case; with potrace installed, `potrace -b svg` on the same
// page written as PBM, its time and its peak resident memory, and both ratios (the memory
// ratio compares the process's peak during the case, page included).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "a0page.h"
#include "qbase/files.h"
#include "childrun.h"
#include "qbase/tempfiles.h"
#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastkit.h"
#include "objects/link_analysis.h"
#include "database/engine_context.h"
#include "objects/centre_location.h"
#include "database/database_passes.h"
#include "objects/distance_transform.h"
#include "objects/frames.h"
#include "objects/object_grabbing.h"
#include "objects/object_search.h"
#include "jobs/recognition_parameters.h"
#include "objects/thinning.h"
#include "objects/tracing.h"
#include "vectorise/vectoriser.h"

namespace {

// Starts the process's peak resident memory afresh from its current use, so that each case
// reports its own peak (Linux: "5" into clear_refs resets the high-water mark).
void ResetProcessPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The process's peak resident memory since the last reset, in MiB (VmHWM).
double ProcessPeakMiB() {
  double kib = 0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1) break;
    std::fclose(f);
  }
  return kib / 1024;
}

using Clock = std::chrono::steady_clock;
using a0page::BlackPixels;
using a0page::DrawPage;
using a0page::WritePbm;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::int64_t RecordsOf(const VrDatabase* db) {
  std::int64_t n = 0;
  for (V_Record* o = db->objects; o != nullptr; o = o->next) {
    for (int t = 0; t < V_OBJECT_CHAINS; ++t) {
      for (V_Record* r = o->u.object.chain[t]; r != nullptr; r = r->next) ++n;
    }
  }
  return n;
}

void VectoriserSteps(benchmark::State& state) {
  const double percent = static_cast<double>(state.range(0)) / 100;
  const int mode = static_cast<int>(state.range(1));  // 1 CAD, 2 MAP
  VrResetContext();
  rastkit::OwnedImage image(DrawPage(percent));
  const std::int64_t black = BlackPixels(image.get());
  const std::size_t image_bytes = KitMemoryInUse();
  vrRecogParam* param = vrCreateVrRecogParam(mode);
  param->NoiseMin = 0;
  param->NoiseMax = 4;
  param->TextMin = 0;
  param->TextMax = 0;
  param->MaxLineWidth = 64;
  enum { kGrab, kSearch, kFrame, kDistance, kCentre, kConnect, kThin, kTrace, kAnalyse, kVector, kAbsorb, kSteps };
  const char* names[kSteps] = {"grab", "search", "frame",   "distance", "centre", "connect",
                               "thin", "trace",  "analyse", "vector",   "absorb"};
  double seconds[kSteps] = {};
  std::size_t peaks[kSteps] = {};  // the kit's peak beyond the image within each step
  std::int64_t links = 0, records = 0;
  ResetProcessPeak();
  for (auto _ : state) {
    KitResetMemoryPeak();
    auto t = Clock::now();
    auto lap = [&](int step) {
      const auto now = Clock::now();
      seconds[step] += Seconds(now - t);
      t = now;
      peaks[step] = std::max(peaks[step], KitMemoryPeak() - image_bytes);
      KitResetMemoryPeak();
    };
    VrObjectSet* set = VrObjectGrabberImage(image.get());
    lap(kGrab);
    VrObjectSets* sets = VrObjectSearch(set, param);
    lap(kSearch);
    VrDatabase* db = vrCreateVrDatabaseHandle();
    db->mode = mode == 1 ? R2vMode::kCad : R2vMode::kMap;
    for (VrObject* o = sets->main->objects; o != nullptr;) {
      VrObject* next = o->next;
      VrFrame* frame = VrFrameCreator(o);
      // The pipeline frees each object once its frame is built.
      o->prev = o->next = nullptr;
      if (sets->main->objects == o) sets->main->objects = next;
      if (next != nullptr) next->prev = nullptr;
      VrFreeObject(o);
      lap(kFrame);
      frame = VrDistTransform(frame);
      lap(kDistance);
      frame = vrCenterLocate(frame);
      lap(kCentre);
      frame = vrConnect(frame);
      lap(kConnect);
      frame = VrThinning(frame);
      lap(kThin);
      VrTraceGraph* graph = VrTracer(frame);
      lap(kTrace);
      VrAnalyzer(graph, param);
      lap(kAnalyse);
      for (VrTraceLink* l = graph->links; l != nullptr; l = l->next) ++links;
      // The vectoriser consumes the graph.
      V_Record* result = mode == 1 ? vrCadVectorizer(graph, param) : vrMapVectorizer(graph, param);
      if (result != nullptr) vrDbAddObject(result, db);
      lap(kVector);
      o = next;
    }
    VrFreeObjectSets(sets);
    vrDbAbsorbShortLinks(db);
    lap(kAbsorb);
    records = RecordsOf(db);
    vrFreeVrDatabase(db);
  }
  double total = 0;
  std::size_t peak = 0;
  for (int i = 0; i < kSteps; ++i) {
    state.counters[std::string("s_") + names[i]] = seconds[i];
    state.counters[std::string("MiB_") + names[i]] = static_cast<double>(peaks[i]) / (1 << 20);
    total += seconds[i];
    peak = std::max(peak, peaks[i]);
  }
  state.counters["s_total"] = total;
  state.counters["black_px"] = static_cast<double>(black);
  state.counters["ns_per_black_px"] = total * 1e9 / static_cast<double>(black);
  state.counters["links"] = static_cast<double>(links);
  state.counters["records"] = static_cast<double>(records);
  state.counters["kit_peak_MiB_beyond_image"] = static_cast<double>(peak) / (1 << 20);
  const double self_mib = ProcessPeakMiB();
  state.counters["self_peak_rss_MiB"] = self_mib;

  // potrace on the same page, when installed.
  const std::string pbm = qbase::JoinPath(qbase::TempFolder(), "vrstages_bench.pbm");
  const std::string svg = qbase::JoinPath(qbase::TempFolder(), "vrstages_bench.svg");
  if (WritePbm(image.get(), pbm)) {
    const auto run = benchchild::Run({"potrace", "-b", "svg", "-o", svg, pbm});
    if (run && run->exitCode == 0) {
      state.counters["potrace_s"] = run->wallSeconds;
      state.counters["potrace_cpu_s"] = run->cpuSeconds;
      state.counters["potrace_peak_rss_MiB"] = run->peakMiB;
      state.counters["time_ratio"] = total / run->wallSeconds;
      state.counters["memory_ratio"] = self_mib / run->peakMiB;
    } else {
      state.SetLabel("potrace not installed: no comparison");
    }
  }
  qbase::RemoveFile(pbm);
  qbase::RemoveFile(svg);
  vrFreeVrRecogParam(param);
}

BENCHMARK(VectoriserSteps)
    ->ArgNames({"ink_x100", "mode"})
    ->ArgsProduct({{75, 150, 300}, {1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
