// The recognition jobs on small pages of pure noise, the kind a dirty or badly thresholded
// scan gives: each pixel black with the given percentage, from a fixed seed. A job's time
// must grow with the page, not explode with the size of the one blob the noise forms.
// Arguments: page side in pixels, percentage of black, mode (0 CAD, 1 MAP).
#include <benchmark/benchmark.h>

#include <random>

#include "rastkit/owned_image.h"
#include "rastkit/rastkit.h"
#include "r2v/rastr2v.h"

namespace {

int Ignore(std::int32_t, void*) { return 1; }

rastImage Noise(int side, int percent) {
  rastImage page = rastAllocImage(static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side));
  rastSetImageDPI(page, 200, 200);
  std::mt19937 random(1234);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      if (static_cast<int>(random() % 100) < percent) rastSetRowRun(page, y, x, x, 1);
  return page;
}

void NoisyPage(benchmark::State& state) {
  rastkit::OwnedImage page(Noise(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  double widths[16];
  for (int i = 0; i < 16; ++i) widths[i] = 0.5 * (i + 1);
  R2vCadParams cad;
  cad.resultCallback = Ignore;
  for (auto _ : state) {
    const int status = state.range(2) == 0 ? rastCadConvert(page.get(), cad)
                                           : rastMapConvert(page.get(), 5.0, widths, 5, 1, 1, 1, 0.0, 'M', Ignore);
    if (status != 0 && status != 20) state.SkipWithError("the job failed");
  }
}

}  // namespace

BENCHMARK(NoisyPage)
    ->ArgsProduct({{240, 480}, {50}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
