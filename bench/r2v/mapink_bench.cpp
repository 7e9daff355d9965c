// MAP mode on the ink: a mechanical part (frame and title block, a plate with fillets and a
// hole, a pipe bending through fillets into a flange) drawn at 200 and 300 dpi, clean and
// noisy (edge noise and speckles), converted in MAP mode the way the program converts it.
// For each page: the share of the output's length within max(3 px, half the pen) of ink,
// and the share of the strokes' centre lines with output within 3 px. R2V_MAPINK_DETAIL=1
// lists the places of the centre lines left uncovered and the output off the ink.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "mechanical_part.h"
#include "r2vpage.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastkit.h"

namespace {

struct Page {
  int width = 0, height = 0;
  double k = 0;
  std::vector<mechpart::Stroke> strokes;
  std::vector<std::uint8_t> ink;
  double widest = 0;
};

Page Draw(double dpi, bool noisy) {
  Page page;
  page.k = dpi / 25.4;
  page.width = static_cast<int>(120 * page.k), page.height = static_cast<int>(90 * page.k);
  // The pens of 4 and 3 pixels at 200 dpi (0.5 and 0.38 mm).
  page.strokes = mechpart::Part(page.k, 4 * dpi / 200, 3 * dpi / 200);
  for (const mechpart::Stroke& s : page.strokes) page.widest = std::max(page.widest, s.pen);
  page.ink.assign(static_cast<std::size_t>(page.width) * page.height, 0);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      double d = 1e9;  // pixels outside the nearest stroke's edge
      for (const mechpart::Stroke& s : page.strokes) d = std::min(d, s.distance({x + 0.5, y + 0.5}) - s.pen / 2);
      bool black = d <= 0;
      // Noise: a pixel within a pixel of a stroke's edge flips at even odds; a speckle on the
      // paper now and then.
      if (noisy && std::abs(d) < 1) black = unit(random) < 0.5 ? !black : black;
      if (noisy && !black && unit(random) < 0.0004) black = true;
      page.ink[static_cast<std::size_t>(y) * page.width + x] = black;
    }
  return page;
}

struct Score {
  double onInk = 0, covered = 0;
};

Score Measure(const Page& page, const std::vector<r2vpage::Prim>& prims, bool detail) {
  const double height_mm = page.height / page.k;
  auto px = [&](r2vpage::Pt p) { return mechpart::Point{p.x * page.k, (height_mm - p.y) * page.k}; };
  std::vector<std::pair<mechpart::Point, mechpart::Point>> segments;
  for (const r2vpage::Prim& p : prims) {
    if (p.kind == 'L') segments.push_back({px(p.a), px(p.b)});
    if (p.kind == 'P')
      for (std::size_t i = 1; i < p.points.size(); ++i) segments.push_back({px(p.points[i - 1]), px(p.points[i])});
    if (p.kind == 'A' || p.kind == 'C') {
      double a0 = p.kind == 'C' ? 0 : p.start, a1 = p.kind == 'C' ? 360 : p.end;
      if (a1 <= a0) a1 += 360;
      const int n = std::max(4, static_cast<int>((a1 - a0) / 5));
      auto at = [&](int i) {
        const double a = (a0 + (a1 - a0) * i / n) * std::numbers::pi / 180;
        return px({p.centre.x + p.radius * std::cos(a), p.centre.y + p.radius * std::sin(a)});
      };
      for (int i = 1; i <= n; ++i) segments.push_back({at(i - 1), at(i)});
    }
  }
  const double reach = std::max(3.0, page.widest / 2);
  auto toInk = [&](mechpart::Point p) {
    double best = 1e9;
    const int r = static_cast<int>(std::ceil(reach)) + 1;
    for (int y = static_cast<int>(p.y) - r; y <= static_cast<int>(p.y) + r; ++y)
      for (int x = static_cast<int>(p.x) - r; x <= static_cast<int>(p.x) + r; ++x)
        if (x >= 0 && y >= 0 && x < page.width && y < page.height &&
            page.ink[static_cast<std::size_t>(y) * page.width + x])
          best = std::min(best, std::hypot(x + 0.5 - p.x, y + 0.5 - p.y));
    return best;
  };
  double total = 0, on = 0;
  for (const auto& [a, b] : segments) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = std::max(1, static_cast<int>(std::ceil(length / 0.5)));
    int off = 0;
    for (int i = 0; i < steps; ++i) {
      const double t = (i + 0.5) / steps;
      off += toInk({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}) > reach;
    }
    total += length, on += length * (steps - off) / steps;
    if (detail && off > 0)
      std::printf("  off ink: (%.1f, %.1f) - (%.1f, %.1f) px, %d of %d samples\n", a.x, a.y, b.x, b.y, off, steps);
  }
  int places = 0, covered = 0;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const mechpart::Point p{x + 0.5, y + 0.5};
      bool centre = false;
      for (const mechpart::Stroke& s : page.strokes) centre = centre || s.distance(p) <= 0.5;
      if (!centre) continue;
      ++places;
      bool near = false;
      for (const auto& [a, b] : segments) {
        if (mechpart::ToSegment(p, a, b) <= 3) {
          near = true;
          break;
        }
      }
      covered += near;
      if (detail && !near) std::printf("  uncovered: (%d, %d) px\n", x, y);
    }
  return {total > 0 ? on / total : 0, places > 0 ? static_cast<double>(covered) / places : 0};
}

void BM_MapOnInk(benchmark::State& state) {
  const double dpi = static_cast<double>(state.range(0));
  const bool noisy = state.range(1) != 0;
  const bool detail = std::getenv("R2V_MAPINK_DETAIL") != nullptr;
  const Page page = Draw(dpi, noisy);
  rastkit::OwnedImage image(rastAllocImage(page.height, page.width));
  rastSetImageDPI(image.get(), dpi, dpi);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.ink[static_cast<std::size_t>(y) * page.width + x]) rastSetRowRun(image.get(), y, x, x, 1);
  Score score;
  for (auto _ : state) {
    std::vector<r2vpage::Prim> prims;
    r2vpage::Convert(image.get(), {1, 1, 5}, &prims);
    state.PauseTiming();
    if (detail) std::printf("%d dpi %s:\n", static_cast<int>(dpi), noisy ? "noisy" : "clean");
    score = Measure(page, prims, detail);
    state.ResumeTiming();
  }
  state.counters["on_ink_pct"] = 100 * score.onInk;
  state.counters["covered_pct"] = 100 * score.covered;
}
BENCHMARK(BM_MapOnInk)->ArgsProduct({{200, 300}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
