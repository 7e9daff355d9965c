// Junction processing of generated pixel-form result databases of about 25,000 and
// 100,000 records: owner selection, the conversion to extended integers and the junction
// passes, timed per record, with the engine's accounted peak memory above the database.
// The goal: time per record within 1.3x from the small database to the large one; the run
// closes with the ratio of the two (processor time) and the goal.
#include <benchmark/benchmark.h>

#include <cmath>

#include "goalreport.h"
#include "rastkit/kitalloc.h"
#include "database_builder.h"
#include "database/engine_context.h"
#include "junctions/junctions.h"

namespace {

using vrtest::DbBuilder;
using vrtest::Px;

int CountRecords() {
  int n = 0;
  for (int type = 0; type < V_OBJECT_CHAINS; ++type) n += static_cast<int>(vrtest::RecordsOfType(type).size());
  return n;
}

// One 100 x 100 pixel tile of drawing motifs at (x, y), chosen by k.
void Tile(DbBuilder& db, int x, int y, int k) {
  switch (k % 5) {
    case 0: {  // a T with jittered ends
      V_Record* j = db.Blob(x + 50, y + 50);
      db.Line(db.Blob(x + 5, y + 50), j, {x + 5, y + 50}, {x + 49, y + 50});
      db.Line(j, db.Blob(x + 95, y + 51), {x + 51, y + 51}, {x + 95, y + 51});
      db.Line(j, db.Blob(x + 50, y + 95), {x + 50, y + 52}, {x + 50, y + 95});
      break;
    }
    case 1: {  // a crossover inside a blob
      V_Record* g = db.Blob(x + 50, y + 50);
      V_Record* l1 = db.Line(db.Blob(x + 5, y + 50), g, {x + 5, y + 50}, {x + 49, y + 50});
      V_Record* l2 = db.Line(g, db.Blob(x + 95, y + 50), {x + 51, y + 50}, {x + 95, y + 50});
      db.Line(db.Blob(x + 50, y + 5), g, {x + 50, y + 5}, {x + 50, y + 48});
      db.Line(g, db.Blob(x + 50, y + 95), {x + 50, y + 52}, {x + 50, y + 95});
      db.Crossover(g, l1, l2, {x + 49, y + 50}, {x + 51, y + 50});
      break;
    }
    case 2: {  // a broken line composed of three pieces
      V_Record* a = db.Blob(x + 5, y + 20);
      V_Record* m1 = db.Node(x + 35, y + 20);
      V_Record* m2 = db.Node(x + 65, y + 21);
      V_Record* b = db.Blob(x + 95, y + 20);
      V_Record* p1 = db.Line(a, m1, {x + 5, y + 20}, {x + 33, y + 20});
      V_Record* p2 = db.Line(m1, m2, {x + 37, y + 20}, {x + 63, y + 21});
      V_Record* p3 = db.Line(m2, b, {x + 67, y + 20}, {x + 95, y + 20});
      db.Compose(V_COMPOSED_LINE, {p1, p2, p3});
      db.Arc(b, db.Blob(x + 55, y + 60), {x + 55, y + 20}, 40, 0, 90);
      break;
    }
    case 3: {  // a curve and a line in a polyline
      V_Record* a = db.Blob(x + 5, y + 10);
      V_Record* n = db.Node(x + 60, y + 40);
      std::vector<Px> points;
      for (int i = 5; i <= 59; ++i) points.push_back({x + i, y + 10 + (i - 5) * (i - 5) / 100});
      V_Record* curve = db.Curve(a, n, points);
      V_Record* line = db.Line(n, db.Blob(x + 95, y + 40), {x + 61, y + 40}, {x + 95, y + 40});
      db.Polyline({curve, line}, {true, true});
      break;
    }
    default: {  // a circle through a junction with a line leaving it
      V_Record* j = db.Blob(x + 80, y + 50);
      db.Circle(j, {x + 50, y + 50}, 30, 0);
      db.Line(j, db.Blob(x + 97, y + 50), {x + 81, y + 51}, {x + 97, y + 50});
      break;
    }
  }
}

void Build(DbBuilder& db, int records) {
  // A blob of 2,000 links in the first row of tiles.
  V_Record* hub = db.Blob(1000, 1000);
  for (int i = 0; i < 2000; ++i) {
    const double a = i * 2 * M_PI / 2000;
    const int fx = 1000 + static_cast<int>(std::lround(900 * std::cos(a)));
    const int fy = 1000 + static_cast<int>(std::lround(900 * std::sin(a)));
    db.Line(hub, db.Blob(fx, fy), {1000, 1000}, {fx, fy});
  }
  const int per_row = 600;
  for (int k = 0; CountRecords() < records; k += 50) {
    for (int t = k; t < k + 50; ++t) Tile(db, 100 * (t % per_row), 2100 + 100 * (t / per_row), t);
  }
}

void BM_JunctionProcessing(benchmark::State& state) {
  const int target = static_cast<int>(state.range(0));
  int records = 0;
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    VrResetContext();
    {
      DbBuilder db;
      Build(db, target);
      records = CountRecords();
      const std::size_t base = KitMemoryInUse();
      KitResetMemoryPeak();
      state.ResumeTiming();
      Select_dominant_owners();
      Convert_db_to_extended_integer();
      Process_junctions();
      state.PauseTiming();
      peak = static_cast<double>(KitMemoryPeak() - base);
    }
    state.ResumeTiming();
  }
  state.counters["records"] = records;
  state.counters["time_per_record"] = benchmark::Counter(
      static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = peak / 1e6;
}
BENCHMARK(BM_JunctionProcessing)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return benchgoal::RunWithGoals(argc, argv,
                                 {{"time per record, 100k / 25k records", "BM_JunctionProcessing/100000",
                                   "BM_JunctionProcessing/25000", 1.3, "time_per_record"}});
}
