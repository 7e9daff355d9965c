// The figure list at the size of a dense converted A0 drawing: 200,000 figures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "benchhost.h"
#include "figures/dense_drawing.h"
#include "figures/figgroup.h"
#include "figures/figindex.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/linefigs.h"
#include "figures/selection.h"
#include "figures/figservices.h"
#include "figures/looptrace.h"
#include "figures/snap.h"
#include "qbase/binio.h"

using namespace quillarc;
using namespace quillarc::bench;

namespace {

// The list is declared inside the timed loop, so each iteration starts from an empty list and its
// destruction counts in the time along with the building.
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
    // UpdateBBox stays inside the loop so that every iteration pays for it; GetExtent then gives
    // the box of the whole list.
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
  // One selection serves all the iterations, so from the second one on SelectAllVisible is handed
  // a selection that the previous call has already filled.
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
  // The selecting is done once, before the timing. CopySelected takes no selection argument and
  // goes by what this call has left marked in the list, so without it there would be nothing to
  // copy.
  list.SelectAllVisible(0, &sel);
  for (auto _ : state) {
    // Both groups are new in every iteration, so a paste never lands on the figures of the one
    // before. Their destruction is part of the time.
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
    // A new writer for every iteration, so the growth of its buffer is timed as well. The size is
    // carried out of the loop for the byte rate and the block_MB counter.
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
    // A new reader starts at the beginning of the block, which was written once before the timing.
    // SkipWithError does not leave the loop body, so the line after a failed read still runs.
    qbase::ByteReader r(w.data());
    if (back.ReadBlock(r, FigureFileVersion::kRvx) != kBlockOk) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(back.GetCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.size()));
}
BENCHMARK(BM_ReadBlock)->Unit(benchmark::kMillisecond);

// 256 mouse points over the page; each iteration asks at all of them.
std::vector<CDPoint> MousePoints() {
  // The fixed seed gives the same points in each call, so the index and the scan answer the same
  // questions and their times can be compared.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(0, kA0.width), y(0, kA0.height);
  std::vector<CDPoint> pts;
  for (int i = 0; i < 256; ++i) pts.emplace_back(x(rng), y(rng));
  return pts;
}

// Argument 0: through the spatial index; 1: the plain scan of every figure.
void UseScan(benchmark::State& state) {
  // The switch is static and outlives the benchmark that sets it. Each caller therefore sets it
  // back to false at its end, or a later benchmark would go on scanning while it means to measure
  // the index.
  const bool scan = state.range(0) != 0;
  CFigIndex::SetScanOnly(scan);
  state.SetLabel(scan ? "scan" : "index");
}

// Selects 10 figures spread over the list, to be moved between the query rounds.
void SelectTen(CFigGroup& list, CFigSelection* sel) {
  // With 200,000 figures the step is 20,000, which selects the positions 3, 20003, 40003 and so on
  // up to 180003.
  for (int i = 0; i < 10; ++i) list.SelectAt(i * (kFigures / 10) + 3, sel);
}

// Asks the query at the mouse points; with moveFirst every round starts by moving the
// 10 selected figures, so the first query pays for bringing the index up to date.
template <typename Query>
void AtMousePoints(benchmark::State& state, Query query, bool moveFirst = false) {
  // The services are a local object registered by address, so they are registered before the
  // drawing is built and taken back at the end, before the object goes out of scope.
  benchhost::BenchServices services;
  SetFigureServices(&services);
  SetPickTolerance(2.0);
  CFigGroup list;
  BuildDrawing(list);
  CFigSelection sel;
  if (moveFirst) SelectTen(list, &sel);
  UseScan(state);
  const std::vector<CDPoint> pts = MousePoints();
  double step = 0.5;
  for (auto _ : state) {
    if (moveFirst) {
      list.TranslateSelected(step, step);
      // The sign changes every round: the figures move by 0.5, then by -0.5, and are back in place
      // after two rounds. The drawing does not drift away from the mouse points, however many
      // iterations run.
      step = -step;
    }
    for (const CDPoint& p : pts) query(list, p);
  }
  // An item is one query, 256 to an iteration, so the rate reads as queries per second. In the
  // rounds that move first, the cost of the move is spread over them.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pts.size()));
  CFigIndex::SetScanOnly(false);
  SetFigureServices(nullptr);
}

void NearestFigureIndexAt(CFigGroup& list, CDPoint p) {
  int index = -1;
  double d2;
  benchmark::DoNotOptimize(list.NearestFigureIndex(&p, &index, &d2));
}

void PickAtPoint(CFigGroup& list, CDPoint p) {
  // A fresh selection for each point, so picks do not pile up in it over the 256 points.
  CFigSelection sel;
  benchmark::DoNotOptimize(list.PickAt(&p, 1, &sel));
}

void FindNearestAt(CFigGroup& list, CDPoint p) {
  CFigure* fig = nullptr;
  CDPoint out;
  double d2;
  benchmark::DoNotOptimize(list.FindNearest(&p, &fig, &out, &d2, 0));
}

void FindSnapPointAt(CFigGroup& list, CDPoint p) {
  // The first four entries are 1 and the other 60 are zero, so only layers 0 to 3 count as
  // visible. Being static, the table is not filled again at every query.
  static std::uint8_t visible[64] = {1, 1, 1, 1};
  SnapRequest r;
  CDPoint out;
  // 31 is 1 + 2 + 4 + 8 + 16: the five lowest flags together, so one request asks for all of those
  // kinds of snap point.
  r.flags = 31;
  r.point = p;
  r.result = &out;
  r.layerVisible = visible;
  r.guideVisible = 1;
  benchmark::DoNotOptimize(FindSnapPoint(list, r));
}

void BM_NearestFigureIndex(benchmark::State& state) { AtMousePoints(state, NearestFigureIndexAt); }
void BM_PickAt(benchmark::State& state) { AtMousePoints(state, PickAtPoint); }
void BM_FindNearest(benchmark::State& state) { AtMousePoints(state, FindNearestAt); }
void BM_FindSnapPointAllFlags(benchmark::State& state) { AtMousePoints(state, FindSnapPointAt); }
void BM_NearestFigureIndexAfterMove(benchmark::State& state) { AtMousePoints(state, NearestFigureIndexAt, true); }
void BM_PickAtAfterMove(benchmark::State& state) { AtMousePoints(state, PickAtPoint, true); }
void BM_FindNearestAfterMove(benchmark::State& state) { AtMousePoints(state, FindNearestAt, true); }
void BM_FindSnapPointAllFlagsAfterMove(benchmark::State& state) { AtMousePoints(state, FindSnapPointAt, true); }
BENCHMARK(BM_NearestFigureIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickAt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNearest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindSnapPointAllFlags)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestFigureIndexAfterMove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickAtAfterMove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNearestAfterMove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindSnapPointAllFlagsAfterMove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- a hatch click inside a rectangle of four lines drawn in a cleared window ----

struct TraceScene {
  // The tracer and the hatch keep addresses of other members of the scene, so a scene has to stay
  // where it was constructed and must not be copied.
  TraceScene() {
    SetFigureServices(&services);
    SetPickTolerance(2.0);
    BuildDrawing(list);
    const CBBox window(500, 400, 560, 440);
    CBBox grown = window;
    grown.Inflate(1);
    CFigSelection sel;
    std::vector<CFigure*> cleared;
    for (int i = 0; i < list.GetCount(); ++i) {
      CBBox box;
      list.GetAt(i)->GetExtent(&box);
      // Boxes that merely touch the grown window count as overlapping. The figures are only
      // selected and noted here; removing them at once would shift the positions the loop is still
      // walking through.
      if (box.minx <= grown.maxx && grown.minx <= box.maxx && box.miny <= grown.maxy && grown.miny <= box.maxy) {
        list.SelectAt(i, &sel);
        cleared.push_back(list.GetAt(i));
      }
    }
    list.DeleteSelected(&sel);
    // Deleted only after the list has let go of them: DeleteSelected takes the figures out of the
    // list, and freeing them is left to the scene.
    for (CFigure* f : cleared) delete f;
    const CDPoint c[4] = {
        {window.minx, window.miny}, {window.maxx, window.miny}, {window.maxx, window.maxy}, {window.minx, window.maxy}};
    for (int k = 0; k < 4; ++k) {
      auto* l = new CFigLine;
      l->m_start = c[k];
      // The remainder closes the rectangle: for k = 3 the end is c[0]. Neighbouring lines share
      // the very same corner values, so their ends meet exactly.
      l->m_end = c[(k + 1) % 4];
      list.AddFigure(l);
    }
    tracer.figures = &list;
    hatch.owner = &tracer;
    // Filled last, after the removals and the four new lines, so that it holds no deleted figure
    // and entry i is the figure at position i of the list.
    for (int i = 0; i < list.GetCount(); ++i) pointers.push_back(list.GetAt(i));
  }
  ~TraceScene() { SetFigureServices(nullptr); }

  benchhost::BenchServices services;
  CFigGroup list;
  CLoopTracer tracer;
  CBoundary hatch;
  std::vector<CFigure*> pointers;
  // The middle of the window: (500 + 560) / 2 and (400 + 440) / 2.
  const CDPoint click{530, 420};
};

void BM_TraceCandidates(benchmark::State& state) {
  TraceScene scene;
  for (auto _ : state) {
    CIndexList candidates;
    benchmark::DoNotOptimize(
        scene.tracer.CollectCandidates(scene.pointers.data(), scene.list.GetCount(), nullptr, &candidates, 1, 0));
  }
}
BENCHMARK(BM_TraceCandidates)->Unit(benchmark::kMillisecond);

void BM_TraceRayCrossings(benchmark::State& state) {
  TraceScene scene;
  CIndexList candidates;
  // Done once outside the timing, so that only the search for crossings is measured. The
  // candidates are used with the figures in the same order in which they were collected.
  scene.tracer.CollectCandidates(scene.pointers.data(), scene.list.GetCount(), nullptr, &candidates, 1, 0);
  std::vector<const CFigure*> figures(scene.pointers.begin(), scene.pointers.end());
  for (auto _ : state) {
    CCutList cuts;
    benchmark::DoNotOptimize(
        CollectRayCrossings(scene.click, figures.data(), candidates.GetCount(), candidates.GetItems(), cuts));
  }
}
BENCHMARK(BM_TraceRayCrossings)->Unit(benchmark::kMillisecond);

// Times the last step of a trace alone: the candidates and the ray's crossings are prepared once,
// and every iteration walks from them into a new, empty loop.
void BM_TraceWalk(benchmark::State& state) {
  TraceScene scene;
  UseScan(state);
  CIndexList candidates;
  scene.tracer.CollectCandidates(scene.pointers.data(), scene.list.GetCount(), nullptr, &candidates, 1, 0);
  std::vector<const CFigure*> figures(scene.pointers.begin(), scene.pointers.end());
  CCutList cuts;
  CollectRayCrossings(scene.click, figures.data(), candidates.GetCount(), candidates.GetItems(), cuts);
  for (auto _ : state) {
    CBoundary loop;
    loop.owner = &scene.tracer;
    CBBox box;
    PushLoopTolerance(0.001);
    if (!scene.tracer.TryCrossings(scene.click, candidates, cuts, &loop, &box)) state.SkipWithError("no loop");
    // Push and pop must stay paired in every iteration. A failed trace reaches this line too,
    // since SkipWithError does not leave the loop body.
    PopLoopTolerance();
  }
  CFigIndex::SetScanOnly(false);
}
BENCHMARK(BM_TraceWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Times the whole trace through one call. The hatch is kept between iterations, so the reported
// time is a mean over calls that add the loop and calls that take it away.
void BM_TraceClosedLoops(benchmark::State& state) {
  TraceScene scene;
  UseScan(state);
  for (auto _ : state) {
    CBBox box;
    // Toggling adds the loop, then takes it away again.
    if (!scene.tracer.TraceClosedLoops(0, scene.click, &scene.hatch, &box, 0, 1, 0, 0)) state.SkipWithError("no loop");
  }
  CFigIndex::SetScanOnly(false);
}
BENCHMARK(BM_TraceClosedLoops)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
