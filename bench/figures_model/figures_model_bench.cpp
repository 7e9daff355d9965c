// The figure list at the size of a dense converted A0 drawing: 200,000 figures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "figures/figgroup.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/linefigs.h"
#include "figures/selection.h"
#include "qbase/binio.h"

using namespace quillarc;

namespace {

constexpr int kFigures = 200000;
const PageSize kA0{1189, 841};

// 70% lines, 10% arcs, 5% circles, 10% polylines of 8 vertices, 5% texts.
void BuildDrawing(CFigGroup& list) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(0, kA0.width), y(0, kA0.height), d(-20, 20);
  for (int i = 0; i < kFigures; ++i) {
    const int kind = i % 20;
    const CDPoint p(x(rng), y(rng));
    CFigure* fig;
    if (kind < 14) {
      auto* l = new CFigLine;
      l->m_start = p;
      l->m_end = p + CDPoint(d(rng), d(rng));
      fig = l;
    } else if (kind < 16) {
      auto* a = new CFigArc;
      a->m_centre = p;
      a->m_radius = 5;
      a->m_start = p + CDPoint(5, 0);
      a->m_end = p + CDPoint(0, -5);
      fig = a;
    } else if (kind < 17) {
      auto* c = new CFigCirc;
      c->m_centre = p;
      c->m_radius = 3;
      fig = c;
    } else if (kind < 19) {
      auto* poly = new CFigPoly;
      for (int v = 0; v < 8; ++v) poly->AddVertex(p.x + v, p.y + std::sin(v) * 3, 1);
      fig = poly;
    } else {
      auto* t = new CFigText;
      t->m_position = p;
      t->m_width = 20;
      t->m_height = 3.5;
      t->m_text = "寸法 120";
      fig = t;
    }
    fig->SetLayer(i % 4);
    list.AddFigure(fig);
  }
}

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
