// The figure list at the size of a dense converted A0 drawing: 200,000 figures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "dense_drawing.h"
#include "figures/figgroup.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/linefigs.h"
#include "figures/selection.h"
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

}  // namespace
