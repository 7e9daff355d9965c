// Straightening of MAP's point lists: a list of zig-zagging vertices along straight runs of
// the given number of vertices (the whole list as one run, or runs of 64 turning by 30
// degrees), timed per vertex. The time per vertex must stay about flat as the list and its
// runs grow: a run's vertices are not tested over again at each vertex it is extended by.
// Arguments: vertices in the list, vertices a run (0: the whole list).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "vectorise/map_line_straightening.h"

namespace {

std::vector<double> Runs(int count, int run) {
  std::mt19937 rnd(7);
  std::uniform_real_distribution<double> across(0.4, 0.8);
  std::vector<double> xy;
  double x = 10.3, y = 10.7, angle = 0;
  for (int i = 0; i < count; ++i) {
    if (run > 0 && i > 0 && i % run == 0) angle += 0.52;
    const double d = (i % 2 == 0 ? -1 : 1) * across(rnd);
    xy.insert(xy.end(), {x - d * std::sin(angle), y + d * std::cos(angle)});
    x += 6 * std::cos(angle), y += 6 * std::sin(angle);
  }
  return xy;
}

void Straighten(benchmark::State& state) {
  const std::vector<double> list = Runs(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    std::vector<double> xy = list;
    VrMapStraighten(&xy, 1.5);
    benchmark::DoNotOptimize(xy.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(Straighten)->ArgsProduct({{256, 1024, 4096}, {0, 64}});
