// Desegmentation of generated pixel-form result databases of about 25,000 and 100,000
// records: the topological vector and arc passes, the owner clean-up, closed links and
// overlapping owners, corner arcs, arrowheads, and the spatial vector and arc passes with gap
// 20 over a locational tree, timed per record (in all and per step) with the engine's
// accounted peak above the database; and the same square windows read through the tree and
// by a scan of every record.
// Goals: time per record within 1.3x from the small database to the large one; tree reads
// at least 50x faster than the scan.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "rastkit/kitalloc.h"
#include "tests/vrdbbuild.h"
#include "vrarrow.h"
#include "vrcontext.h"
#include "vrdesarc.h"
#include "vrdeseg.h"
#include "vrdirvec.h"
#include "vrfilhol.h"
#include "vrlcread.h"
#include "vrovrlap.h"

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

// The steps of the CAD sequence, each timed on its own.
struct Step {
  const char* name;
  void (*run)();
  double seconds;
};

void BM_Desegmentation(benchmark::State& state) {
  const int target = static_cast<int>(state.range(0));
  int records = 0;
  double peak = 0, tree_bytes = 0;
  static int extent = 0;
  static Locational_tree* tree = nullptr;
  Step steps[] = {
      {"vectors", [] { Deseg_vectors_pass(V_LINE, 6, 0, 10, 3, 0), Deseg_vectors_pass(V_LINE, 6, 0, 2, 1, 0); }, 0},
      {"arcs", [] { Deseg_type_pass(V_ARC, 14, 0, 10, 3), Deseg_type_pass(V_LINE_ARC, 14, 0, 10, 3); }, 0},
      {"owners", [] { Merge_adjacent_blobs(); }, 0},
      {"closed", [] { Remove_closed_links(); }, 0},
      {"corners", [] { Reclassify_arcs(); }, 0},
      {"arrows", [] { Resolve_blob_junctions(); }, 0},
      {"tree", [] { tree = Set_locational_tree(Build_locational_tree(0, 0, extent, extent)); }, 0},
      {"spatial_vectors", [] { V_Clear_work_flags(0x000E), Deseg_vectors_pass(V_LINE, 6, 20, 20, 5, 0); }, 0},
      {"spatial_arcs", [] { Deseg_type_pass(V_ARC, 14, 20, 20, 5), Spatial_deseg_arcs(20); }, 0},
  };
  for (auto _ : state) {
    state.PauseTiming();
    VrResetContext();
    {
      DbBuilder db;
      extent = Build(db, target);
      records = CountRecords();
      const std::size_t base = KitMemoryInUse();
      KitResetMemoryPeak();
      state.ResumeTiming();
      Set_deseg_limit(256);
      for (Step& step : steps) {
        const std::size_t before = KitMemoryInUse();
        const auto t0 = std::chrono::steady_clock::now();
        step.run();
        step.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (std::string(step.name) == "tree") tree_bytes = static_cast<double>(KitMemoryInUse() - before);
      }
      Destroy_locational_tree(tree);
      state.PauseTiming();
      peak = static_cast<double>(KitMemoryPeak() - base);
    }
    state.ResumeTiming();
  }
  state.counters["records"] = records;
  state.counters["time_per_record"] = benchmark::Counter(
      static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  for (const Step& step : steps) {
    state.counters[std::string("us_per_record_") + step.name] =
        step.seconds * 1e6 / static_cast<double>(state.iterations()) / records;
  }
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["tree_MB"] = tree_bytes / 1e6;
}
BENCHMARK(BM_Desegmentation)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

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

}  // namespace
