// Desegmentation of generated pixel-form result databases of about 25,000 and 100,000
// records, through the CAD sequence (topological vector and arc passes, owner clean-up,
// closed links and overlapping owners, corner arcs, arrowheads, spatial vector and arc passes
// with gap 20 over a locational tree) and the MAP sequence (topological passes, then the
// spatial vector pass with gap 100 over the wide tree), timed per record in processor time
// (in all and per step) with the engine's accounted peak above the database; the same square
// windows read through the tree and by a scan of every record; and the A0 page inked to about
// 100,000 records through the CAD and MAP jobs, the passes against the vectoriser steps.
// Goals: time per record within 1.3x from the small database to the large one; tree reads
// at least 50x faster than the scan; on the A0 page the passes at most 0.5x the vectoriser.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "a0page.h"
#include "r2v/rastr2v.h"
#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "desegment/arrowheads.h"
#include "database/engine_context.h"
#include "database_builder.h"
#include "desegment/arc_desegmentation.h"
#include "desegment/vector_desegmentation.h"
#include "desegment/direction_vectors.h"
#include "finish/owner_cleanup.h"
#include "desegment/locational_tree.h"
#include "finish/overlaps.h"

namespace {

using vrtest::DbBuilder;

int CountRecords() {
  int n = 0;
  for (int type = 0; type < V_OBJECT_CHAINS; ++type) n += static_cast<int>(vrtest::RecordsOfType(type).size());
  return n;
}

// One 100 x 100 tile: a line broken at two nodes, a line broken by two 15-pixel gaps, and
// a rounded corner between two lines.
void Tile(DbBuilder& db, int x, int y) {
  V_Record* j = db.Blob(x + 2, y + 10);
  for (int i = 0; i < 3; ++i) {
    V_Record* next = i == 2 ? db.Blob(x + 2 + 30 * (i + 1), y + 10) : db.Node(x + 2 + 30 * (i + 1), y + 10);
    db.Line(j, next, {x + 2 + 30 * i, y + 10}, {x + 2 + 30 * (i + 1), y + 10});
    j = next;
  }
  for (int i = 0; i < 3; ++i) {
    const int a = x + 2 + 32 * i;
    db.Line(db.Blob(a, y + 40), db.Blob(a + 17, y + 40), {a, y + 40}, {a + 17, y + 40});
  }
  V_Record* c1 = db.Blob(x + 70, y + 60);
  V_Record* c2 = db.Blob(x + 90, y + 80);
  db.Line(db.Blob(x + 10, y + 60), c1, {x + 10, y + 60}, {x + 70, y + 60});
  db.Arc(c1, c2, {x + 70, y + 80}, 20, -90, 0, 10, V_LINE_ARC);
  db.Line(c2, db.Blob(x + 90, y + 98), {x + 90, y + 80}, {x + 90, y + 98});
}

int Build(DbBuilder& db, int target) {
  const int tiles = target / 24;
  const int side = static_cast<int>(std::ceil(std::sqrt(tiles)));
  for (int k = 0; k < tiles; ++k) Tile(db, (k % side) * 100, (k / side) * 100);
  return side * 100;
}

// The thread's processor time in seconds: on a shared machine the wall clock also counts the
// time the thread waits for a processor, processor time only the time it runs (waits on
// memory included).
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A step of a sequence, timed on its own in processor time; the fastest of the iterations is
// kept (a slow iteration says more about the load than about the step).
struct Step {
  const char* name;
  void (*run)();
  double best;
};

int g_extent = 0;
Locational_tree* g_tree = nullptr;

// The drivers' CAD sequence: both topological sweeps, blob merging, closed links, corner
// arcs, arrowheads, then the spatial passes with gap 20 over a tree of types 1 to 3.
Step g_cad[] = {
    {"vectors", [] { Deseg_vectors_pass(V_LINE, 6, 0, 10, 3, 0), Deseg_vectors_pass(V_LINE, 6, 0, 2, 1, 0); }, 0},
    {"arcs", [] { Deseg_type_pass(V_ARC, 14, 0, 10, 3), Deseg_type_pass(V_LINE_ARC, 14, 0, 10, 3); }, 0},
    {"owners", [] { Merge_adjacent_blobs(); }, 0},
    {"closed", [] { Remove_closed_links(); }, 0},
    {"corners", [] { Reclassify_arcs(); }, 0},
    {"arrows", [] { Resolve_blob_junctions(); }, 0},
    {"tree", [] { g_tree = Set_locational_tree(Build_locational_tree(0, 0, g_extent, g_extent)); }, 0},
    {"spatial_vectors", [] { V_Clear_work_flags(0x000E), Deseg_vectors_pass(V_LINE, 6, 20, 20, 5, 0); }, 0},
    {"spatial_arcs", [] { Deseg_type_pass(V_ARC, 14, 20, 20, 5), Spatial_deseg_arcs(20); }, 0},
};

// The drivers' MAP sequence: the topological sweeps over lines with simple-chain marks, blob
// merging and closed links, then the spatial vector pass with gap 100 over the wide tree.
Step g_map[] = {
    {"vectors",
     [] {
       Deseg_vectors_pass(V_LINE, 2, 0, 10, 3, 1), Deseg_vectors_pass(V_LINE, 2, 0, 2, 1, 1);
       V_Clear_work_flags(2);
     },
     0},
    {"owners", [] { Merge_adjacent_blobs(); }, 0},
    {"closed", [] { Remove_closed_links(); }, 0},
    {"wide_tree", [] { g_tree = Set_locational_tree(Build_locational_tree_wide(0, 0, g_extent, g_extent)); }, 0},
    {"spatial_vectors", [] { Deseg_vectors_pass(V_LINE, 6, 100, 100, 10, 0); }, 0},
};

// A walk over every chain reading each record's type: the memory cost of touching every
// record once, for comparison with the steps.
double ChainWalk() {
  const double t0 = ThreadSeconds();
  std::uint32_t sum = 0;
  for (V_Record* o = V_Get_object_anchor()->next; o != nullptr; o = o->next) {
    for (V_Record* head : o->u.object.chain) {
      for (V_Record* r = head; r != nullptr; r = r->next) sum += r->type;
    }
  }
  benchmark::DoNotOptimize(sum);
  return ThreadSeconds() - t0;
}

// Range 0: records wanted; range 1: 0 the CAD sequence, 1 the MAP sequence.
void BM_Desegmentation(benchmark::State& state) {
  const int target = static_cast<int>(state.range(0));
  Step* steps = state.range(1) == 0 ? g_cad : g_map;
  const int count = state.range(1) == 0 ? std::size(g_cad) : std::size(g_map);
  for (int i = 0; i < count; ++i) steps[i].best = 1e9;
  int records = 0;
  double peak = 0, tree_bytes = 0, walk = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    VrResetContext();
    {
      DbBuilder db;
      g_extent = Build(db, target);
      records = CountRecords();
      walk = std::min(walk, ChainWalk());
      const std::size_t base = KitMemoryInUse();
      KitResetMemoryPeak();
      state.ResumeTiming();
      Set_deseg_limit(256);
      for (int i = 0; i < count; ++i) {
        const std::size_t before = KitMemoryInUse();
        const double t0 = ThreadSeconds();
        steps[i].run();
        steps[i].best = std::min(steps[i].best, ThreadSeconds() - t0);
        if (g_tree != nullptr && tree_bytes == 0) tree_bytes = static_cast<double>(KitMemoryInUse() - before);
      }
      Destroy_locational_tree(g_tree);
      g_tree = nullptr;
      state.PauseTiming();
      peak = static_cast<double>(KitMemoryPeak() - base);
    }
    state.ResumeTiming();
  }
  double total = 0;
  for (int i = 0; i < count; ++i) {
    state.counters[std::string("us_per_record_") + steps[i].name] = steps[i].best * 1e6 / records;
    total += steps[i].best;
  }
  state.counters["records"] = records;
  state.counters["us_per_record"] = total * 1e6 / records;
  state.counters["us_per_record_chain_walk"] = walk * 1e6 / records;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["tree_MB"] = tree_bytes / 1e6;
}
BENCHMARK(BM_Desegmentation)
    ->ArgNames({"records", "map"})
    ->ArgsProduct({{25000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// The same 2,000 square windows (radius 30) read through the tree (range 1) or by testing
// every record's ends (range 0).
void BM_WindowReads(benchmark::State& state) {
  const bool through_tree = state.range(0) != 0;
  VrResetContext();
  DbBuilder db;
  const int extent = Build(db, 100000);
  const std::vector<V_Record*> all = [] {
    std::vector<V_Record*> out;
    for (int t : {1, 2, 3}) {
      for (V_Record* r : vrtest::RecordsOfType(t)) out.push_back(r);
    }
    return out;
  }();
  Locational_tree* tree = Set_locational_tree(Build_locational_tree(0, 0, extent, extent));
  std::mt19937 rng(5);
  std::vector<VrPoint> centres;
  for (int i = 0; i < 2000; ++i)
    centres.push_back({static_cast<int>(rng() % extent), static_cast<int>(rng() % extent)});
  std::size_t found = 0;
  for (auto _ : state) {
    for (const VrPoint& c : centres) {
      VrPoint p[5];
      int n = 0;
      Square_read_window(static_cast<std::uint16_t>(c.x), static_cast<std::uint16_t>(c.y), 30, p, &n);
      if (through_tree) {
        Open_locational_read(nullptr, p, n, 0, 1);
        while (Next_locational_read() != nullptr) ++found;
      } else {
        for (V_Record* r : all) {
          const VrPoint s = V_Start_point(r, false), e = V_End_point(r, false);
          if (Locational_point_in_polygon(s.x, s.y, p, n) || Locational_point_in_polygon(e.x, e.y, p, n)) ++found;
        }
      }
    }
  }
  benchmark::DoNotOptimize(found);
  Destroy_locational_tree(tree);
  state.counters["records"] = static_cast<double>(all.size());
}
BENCHMARK(BM_WindowReads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// The A0 page of the recognition benchmarks inked until its result database holds about
// 100,000 records, converted by the CAD job (range 1: 1) or the MAP job (2); the job's
// progress codes split its time: up to code 91 the vectoriser steps that make the database
// (object grabbing, distance transform, centre lines, thinning, tracing, analysis,
// vectorising each object, absorption of short links), from 91 the desegmentation passes of
// the sequence (CAD: topological passes, corner arcs, arrowheads, spatial passes, to code 97;
// MAP: topological passes to 93, the spatial vector pass from 94 to 95; MAP's junction
// processing, from 95 to 97, is shown beside them). Goal: the desegmentation at most 0.5x the
// vectoriser steps.
struct JobClock {
  std::chrono::steady_clock::time_point start, at[101];
  double records = 0;
};
JobClock g_clock;

void MarkProgress(std::int32_t code) {
  if (code < 0 || code > 100) return;
  g_clock.at[code] = std::chrono::steady_clock::now();
  if (code != 91) return;
  const VrResultPair* pair = VrContext().job.results;
  double n = 0;
  for (V_Record* o = pair != nullptr && pair->first != nullptr ? pair->first->objects : nullptr; o != nullptr;
       o = o->next) {
    for (V_Record* head : o->u.object.chain) {
      for (V_Record* r = head; r != nullptr; r = r->next) ++n;
    }
  }
  g_clock.records = n;
}

int TakeResult(std::int32_t, void*) { return 1; }

void BM_A0Page(benchmark::State& state) {
  const double percent = static_cast<double>(state.range(0)) / 100;
  const int mode = static_cast<int>(state.range(1));
  VrResetContext();
  rastkit::OwnedImage page(a0page::DrawPage(percent));
  rastSetProgressCallback(MarkProgress);
  auto seconds = [](int from, int to) {
    return std::chrono::duration<double>(g_clock.at[to] - g_clock.at[from]).count();
  };
  double vectoriser = 0, topo = 0, corners_arrows = 0, spatial = 0, polylines = 0, junctions = 0;
  int status = 0;
  for (auto _ : state) {
    g_clock = JobClock{};
    g_clock.start = std::chrono::steady_clock::now();
    if (mode == 1) {
      R2vCadParams params;
      params.blobJunctions = 1;
      params.spatialGap = 20;
      params.resultCallback = TakeResult;
      status = rastCadConvert(page.get(), params);
    } else {
      double widths[16] = {0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0, 2.0};
      status = rastMapConvert(page.get(), 5.0, widths, 5, 1, 1, 1, 0.0, 'M', TakeResult);
    }
    vectoriser = std::chrono::duration<double>(g_clock.at[91] - g_clock.start).count();
    topo = seconds(91, 93);
    if (mode == 1) {
      corners_arrows = seconds(93, 95);
      spatial = seconds(95, 97);
    } else {
      polylines = seconds(93, 94);  // MAP composition, not one of these passes
      spatial = seconds(94, 95);
      junctions = seconds(95, 97);
    }
  }
  rastSetProgressCallback(nullptr);
  page.reset();
  const int last = mode == 1 ? 97 : 95;
  if (g_clock.at[last] == std::chrono::steady_clock::time_point{}) {
    state.SkipWithError(("the job ended before its desegmentation passes, status " + std::to_string(status)).c_str());
    return;
  }
  if (status != 0) state.SetLabel("job status " + std::to_string(status) + " after the passes");
  state.counters["records"] = g_clock.records;
  const double deseg = topo + corners_arrows + spatial;
  state.counters["vectoriser_s"] = vectoriser;
  state.counters["deseg_s"] = deseg;
  state.counters["deseg_topo_s"] = topo;
  if (mode == 1) state.counters["deseg_corners_arrows_s"] = corners_arrows;
  state.counters["deseg_spatial_s"] = spatial;
  if (mode == 2) {
    state.counters["map_polylines_s"] = polylines;
    state.counters["map_junctions_s"] = junctions;
  }
  state.counters["ratio"] = deseg / vectoriser;
}
BENCHMARK(BM_A0Page)
    ->ArgNames({"ink_x100", "mode"})
    ->ArgsProduct({{1000}, {1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
