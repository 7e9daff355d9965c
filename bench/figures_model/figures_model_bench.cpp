// The figure list at the size of a dense converted A0 drawing: 200,000 figures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "dense_drawing.h"
#include "figures/figgroup.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/linefigs.h"
#include "figures/selection.h"
#include "figures/figservices.h"
#include "figures/snap.h"
#include "qbase/binio.h"

using namespace quillarc;
using namespace quillarc::bench;

namespace {

void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    CFigGroup list;
    BuildDrawing(list);
    benchmark::DoNotOptimize(list.GetCount());
  }
  state.SetItemsProcessed(state.iterations() * kFigures);
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

void BM_ExtentsOfAll(benchmark::State& state) {
  CFigGroup list;
  BuildDrawing(list);
  for (auto _ : state) {
    list.UpdateBBox();
    CBBox box;
    benchmark::DoNotOptimize(list.GetExtent(&box));
  }
  state.SetItemsProcessed(state.iterations() * kFigures);
}
BENCHMARK(BM_ExtentsOfAll)->Unit(benchmark::kMillisecond);

void BM_SelectAll(benchmark::State& state) {
  CFigGroup list;
  BuildDrawing(list);
  CFigSelection sel;
  for (auto _ : state) {
    list.SelectAllVisible(0, &sel);
    benchmark::DoNotOptimize(sel.m_total);
  }
  state.SetItemsProcessed(state.iterations() * kFigures);
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);

void BM_CopyAndPaste(benchmark::State& state) {
  CFigGroup list;
  BuildDrawing(list);
  CFigSelection sel;
  list.SelectAllVisible(0, &sel);
  for (auto _ : state) {
    CFigGroup clip, target;
    list.CopySelected(kA0, &clip);
    target.PasteGroup(&kA0, &sel, 1, 5.0, clip);
    benchmark::DoNotOptimize(target.GetCount());
  }
  state.SetItemsProcessed(state.iterations() * kFigures);
}
BENCHMARK(BM_CopyAndPaste)->Unit(benchmark::kMillisecond);

void BM_WriteBlock(benchmark::State& state) {
  CFigGroup list;
  BuildDrawing(list);
  std::size_t bytes = 0;
  for (auto _ : state) {
    qbase::ByteWriter w;
    list.WriteBlock(w, FigureFileVersion::kRvx);
    bytes = w.size();
    benchmark::DoNotOptimize(w.data().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["block_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteBlock)->Unit(benchmark::kMillisecond);

void BM_ReadBlock(benchmark::State& state) {
  CFigGroup list;
  BuildDrawing(list);
  qbase::ByteWriter w;
  list.WriteBlock(w, FigureFileVersion::kRvx);
  for (auto _ : state) {
    CFigGroup back;
    qbase::ByteReader r(w.data());
    if (back.ReadBlock(r, FigureFileVersion::kRvx) != kBlockOk) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(back.GetCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.size()));
}
BENCHMARK(BM_ReadBlock)->Unit(benchmark::kMillisecond);

// Every layer shown, the medium snap area.
class AllVisible : public FigureServices {
 public:
  bool GetCurrentLayer(int* layer, int* colour) override {
    *layer = *colour = 0;
    return true;
  }
  bool GetLayerVisibility(std::uint8_t visible[64]) override {
    for (int i = 0; i < 64; ++i) visible[i] = 1;
    return true;
  }
  int LineWidthIndexOf(double) override { return 0; }
};

// 256 mouse points over the page; each iteration asks at all of them.
std::vector<CDPoint> MousePoints() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(0, kA0.width), y(0, kA0.height);
  std::vector<CDPoint> pts;
  for (int i = 0; i < 256; ++i) pts.emplace_back(x(rng), y(rng));
  return pts;
}

template <typename Query>
void AtMousePoints(benchmark::State& state, Query query) {
  AllVisible services;
  SetFigureServices(&services);
  SetPickTolerance(2.0);
  CFigGroup list;
  BuildDrawing(list);
  const std::vector<CDPoint> pts = MousePoints();
  for (auto _ : state) {
    for (const CDPoint& p : pts) query(list, p);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pts.size()));
  SetFigureServices(nullptr);
}

void BM_NearestFigureIndex(benchmark::State& state) {
  AtMousePoints(state, [](CFigGroup& list, CDPoint p) {
    int index = -1;
    double d2;
    benchmark::DoNotOptimize(list.NearestFigureIndex(&p, &index, &d2));
  });
}
BENCHMARK(BM_NearestFigureIndex)->Unit(benchmark::kMillisecond);

void BM_PickAt(benchmark::State& state) {
  AtMousePoints(state, [](CFigGroup& list, CDPoint p) {
    CFigSelection sel;
    benchmark::DoNotOptimize(list.PickAt(&p, 1, &sel));
  });
}
BENCHMARK(BM_PickAt)->Unit(benchmark::kMillisecond);

void BM_FindNearest(benchmark::State& state) {
  AtMousePoints(state, [](CFigGroup& list, CDPoint p) {
    CFigure* fig = nullptr;
    CDPoint out;
    double d2;
    benchmark::DoNotOptimize(list.FindNearest(&p, &fig, &out, &d2, 0));
  });
}
BENCHMARK(BM_FindNearest)->Unit(benchmark::kMillisecond);

void BM_FindSnapPointAllFlags(benchmark::State& state) {
  std::uint8_t visible[64];
  for (auto& v : visible) v = 1;
  AtMousePoints(state, [&](CFigGroup& list, CDPoint p) {
    SnapRequest r;
    CDPoint out;
    r.flags = 31;
    r.point = p;
    r.result = &out;
    r.layerVisible = visible;
    r.guideVisible = 1;
    benchmark::DoNotOptimize(FindSnapPoint(list, r));
  });
}
BENCHMARK(BM_FindSnapPointAllFlags)->Unit(benchmark::kMillisecond);

}  // namespace
