// Raster kit on an A0 page at 400 dpi (13,250 x 18,750 pixels): pixel logic against a
// plain copy of the same bytes, bounds, rotations, scaling and the run display.
// Each benchmark reports the kit's peak memory above the pages it starts from. The cases
// that write a dense page (every tile stored) into a drawing's sparse one, or copy it,
// alternate with a memcpy of the page's bytes into fresh memory and close the run with the
// ratios of the medians, wall and processor time, against their goals (logic 2x, copy 1.5x).
#include "alternate.h"
#include "goalreport.h"
#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastkit.h"

#include <benchmark/benchmark.h>
#ifdef RASTKIT_BENCH_LEPTONICA
#include <leptonica/allheaders.h>
#endif

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t kRows = 18750, kColumns = 13250;

// A drawing-like page: long thin strokes, circles, and dense blocks of small marks.
rastImage MakePage(unsigned seed) {
  rastImage page = rastAllocImage(kRows, kColumns);
  rastGC gc = rastAllocGC();
  std::mt19937 rng(seed);
  auto coord = [&](std::uint32_t n) { return static_cast<double>(rng() % n); };
  for (int k = 0; k < 1500; ++k) {
    rastSetGCLineWidth(gc, 1 + static_cast<int>(rng() % 5));
    gLine l{coord(kColumns), coord(kRows), coord(kColumns), coord(kRows)};
    if (k % 2) l.y2 = l.y1;  // many horizontal and vertical strokes, as in drawings
    if (k % 3 == 0) l.x2 = l.x1;
    rastLine(page, &l, gc);
  }
  for (int k = 0; k < 300; ++k) {
    gCirc c{coord(kColumns), coord(kRows), 20 + coord(600)};
    rastDrawCircle(page, &c, gc);
  }
  for (int k = 0; k < 40000; ++k) {  // text-like marks
    gExtents w{coord(kColumns), coord(kRows), 0, 0};
    w.xmax = w.xmin + 6 + coord(10);
    w.ymax = w.ymin + 10 + coord(8);
    rastDrawFilledRectangle(page, &w, gc);
  }
  rastFreeGC(gc);
  return page;
}

rastImage Page(int which) {
  static rastImage pages[2] = {MakePage(1), MakePage(2)};
  return pages[which];
}

struct PeakCounter {
  std::size_t base;
  PeakCounter() {
    Page(0);  // the pages are made once, before any measure
    base = KitMemoryInUse();
    KitResetMemoryPeak();
  }
  void Report(benchmark::State& state) {
    state.counters["peak_MB"] = static_cast<double>(KitMemoryPeak() - base) / 1e6;
    state.counters["pages_MB"] = 2.0 * kRows * kColumns / 8 / 1e6;
  }
};

// A memcpy between buffers already touched: the memory bandwidth alone.
void BM_Memcpy(benchmark::State& state) {
  std::size_t bytes = std::size_t{kRows} * kColumns / 8;
  std::vector<char> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(a.data(), b.data(), bytes);
    benchmark::DoNotOptimize(a.data());
  }
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// A page of noise: every tile stored.
rastImage DensePage() {
  static rastImage page = [] {
    rastImage p = rastAllocImage(kRows, kColumns);
    std::mt19937 rng(3);
    std::vector<std::uint32_t> words((kColumns + 31) / 32);
    for (std::uint32_t r = 0; r < kRows; ++r) {
      for (auto& w : words) w = static_cast<std::uint32_t>(rng());
      // No bits beyond the last column: the row words are tile words (column c is bit 7 - c % 8
      // of byte c / 8), so the last word keeps its first bytes' leading bits.
      words.back() &= __builtin_bswap32(~0u << (32 - kColumns % 32));
      rastPutRowWords(p, static_cast<std::int32_t>(r), words.data());
    }
    return p;
  }();
  return page;
}

// The reference side: the page's bytes copied into memory mapped for the call and first
// touched by the copy, unmapped again; the mapping and its page faults are timed, as the
// kit's result tiles are.
bool MemcpyIntoFresh() {
  static std::vector<char> source(std::size_t{kRows} * kColumns / 8, 2);
  void* fresh = mmap(nullptr, source.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (fresh == MAP_FAILED) return false;
  std::memcpy(fresh, source.data(), source.size());
  benchmark::DoNotOptimize(fresh);
  munmap(fresh, source.size());
  return true;
}

// Alternates `run` on a fresh target made by `make` (not timed) with a memcpy of the page's
// bytes into fresh memory, and reports the medians' ratios. The kit writes into the result
// image's tiles, which it allocates inside the call (a copy frees its result in its time);
// memcpy writes into a new mapping, unmapped in its time.
template <class Make, class Run>
void TimeAgainstMemcpy(benchmark::State& state, double goal, Make make, Run run) {
  DensePage();
  PeakCounter peak;
  rastkit::OwnedImage target;
  benchalt::Alternate(
      state, 7,
      [&] {
        rastImage made = run(target.get());
        if (made != target.get()) rastFreeImage(made);
        return true;
      },
      MemcpyIntoFresh, [&] { target.reset(make()); });
  peak.Report(state);
  state.counters["goal"] = goal;
  state.SetLabel("kit: the result's tiles, allocated in the call; memcpy: a fresh mapping, mapped in the call");
}

template <int (*Op)(rastImage, rastImage, int)>
void BM_DenseIntoSparse(benchmark::State& state) {
  TimeAgainstMemcpy(
      state, 2.0, [] { return rastCopyImage(Page(0)); },
      [](rastImage target) {
        Op(target, DensePage(), 0);
        return target;
      });
}
BENCHMARK(BM_DenseIntoSparse<rastOrImage>)->Name("BM_OrDenseIntoSparse")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseIntoSparse<rastXorImage>)->Name("BM_XorDenseIntoSparse")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_XorDenseIntoInverted(benchmark::State& state) {
  TimeAgainstMemcpy(
      state, 2.0,
      [] {
        rastImage t = rastCopyImage(Page(0));
        rastNotImage(t);
        return t;
      },
      [](rastImage target) {
        rastXorImage(target, DensePage(), 0);
        return target;
      });
}
BENCHMARK(BM_XorDenseIntoInverted)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CopyDense(benchmark::State& state) {
  TimeAgainstMemcpy(
      state, 1.5, [] { return rastAllocImage(1, 1); }, [](rastImage) { return rastCopyImage(DensePage()); });
}
BENCHMARK(BM_CopyDense)->Iterations(1)->Unit(benchmark::kMillisecond);

template <int (*Op)(rastImage, rastImage, int)>
void BM_Logic(benchmark::State& state) {
  rastkit::OwnedImage a(rastCopyImage(Page(0)));
  PeakCounter peak;
  for (auto _ : state) Op(a.get(), Page(1), 0);
  peak.Report(state);
}
BENCHMARK(BM_Logic<rastOrImage>)->Name("BM_Or")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Logic<rastAndNotImage>)->Name("BM_AndNot")->Unit(benchmark::kMillisecond);

void BM_Bounds(benchmark::State& state) {
  gExtents b;
  for (auto _ : state) rastGetImageBounds(Page(0), &b);
}
BENCHMARK(BM_Bounds)->Unit(benchmark::kMillisecond);

void BM_Rotate90(benchmark::State& state) {
  PeakCounter peak;
  for (auto _ : state) rastFreeImage(rastRotateImage(Page(0), std::numbers::pi / 2, nullptr, 1));
  peak.Report(state);
}
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond);

void BM_RotateDeskew(benchmark::State& state) {
  gPoint centre{kColumns / 2.0, kRows / 2.0};
  PeakCounter peak;
  for (auto _ : state) rastFreeImage(rastRotateImageData(Page(0), &centre, 0.7 * std::numbers::pi / 180, 1));
  peak.Report(state);
}
BENCHMARK(BM_RotateDeskew)->Unit(benchmark::kMillisecond);

void BM_Scale(benchmark::State& state) {
  double f = state.range(0) / 10.0;
  PeakCounter peak;
  for (auto _ : state) rastFreeImage(rastScaleImage(Page(0), f, f));
  peak.Report(state);
}
BENCHMARK(BM_Scale)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// Doubling the dense page onto a new canvas.
void BM_ScaleDenseBy2(benchmark::State& state) {
  DensePage();
  PeakCounter peak;
  for (auto _ : state) rastFreeImage(rastScaleImage(DensePage(), 2, 2));
  peak.Report(state);
}
BENCHMARK(BM_ScaleDenseBy2)->Unit(benchmark::kMillisecond);

#ifdef RASTKIT_BENCH_LEPTONICA
// The same page as a Leptonica image: rows of MSB-first words.
PIX* AsPix(rastImage page) {
  PIX* pix = pixCreate(static_cast<l_int32>(kColumns), static_cast<l_int32>(kRows), 1);
  const l_int32 wpl = pixGetWpl(pix);
  l_uint32* data = pixGetData(pix);
  for (std::uint32_t r = 0; r < kRows; ++r) {
    l_uint32* row = data + static_cast<std::size_t>(r) * wpl;
    rastGetRowWords(page, static_cast<std::int32_t>(r), row);
    for (l_int32 k = 0; k < wpl; ++k) row[k] = __builtin_bswap32(row[k]);  // bytes in order to MSB first
  }
  return pix;
}

// Leptonica's scaling by sampling onto a new canvas, factor 0.5 or 2, of the drawing page
// (page 0) and the dense page (1).
void BM_LeptonicaScaleBySampling(benchmark::State& state) {
  static PIX* pages[2] = {AsPix(Page(0)), AsPix(DensePage())};
  const float factor = static_cast<float>(state.range(0) / 10.0);
  for (auto _ : state) {
    PIX* out = pixScaleBySampling(pages[state.range(1)], factor, factor);
    benchmark::DoNotOptimize(out);
    pixDestroy(&out);
  }
}
BENCHMARK(BM_LeptonicaScaleBySampling)->Args({5, 0})->Args({20, 0})->Args({20, 1})->Unit(benchmark::kMillisecond);
#endif

void Ignore(int, int, int) {}

void BM_DisplayFit(benchmark::State& state) {
  gExtents all{0, 0, kColumns, kRows};
  PeakCounter peak;
  for (auto _ : state) rastDisplayImageAsLineDraw(Page(0), Ignore, 0, 0, 1600, 1200, &all);
  peak.Report(state);
}
BENCHMARK(BM_DisplayFit)->Unit(benchmark::kMillisecond);

}  // namespace

// The logic and copy cases print their own ratio to memcpy; the scaling goals close the run.
int main(int argc, char** argv) {
  return benchgoal::RunWithGoals(
      argc, argv,
      {{"OR of a dense page into a sparse one / memcpy into fresh memory, wall", "BM_OrDenseIntoSparse", nullptr, 2.0, "wall_ratio"},
       {"OR of a dense page into a sparse one / memcpy into fresh memory, processor", "BM_OrDenseIntoSparse", nullptr, 2.0, "cpu_ratio"},
       {"XOR of a dense page into a sparse one / memcpy into fresh memory, wall", "BM_XorDenseIntoSparse", nullptr, 2.0, "wall_ratio"},
       {"XOR of a dense page into a sparse one / memcpy into fresh memory, processor", "BM_XorDenseIntoSparse", nullptr, 2.0, "cpu_ratio"},
       {"XOR of a dense page into an inverted one / memcpy into fresh memory, wall", "BM_XorDenseIntoInverted", nullptr, 2.0, "wall_ratio"},
       {"XOR of a dense page into an inverted one / memcpy into fresh memory, processor", "BM_XorDenseIntoInverted", nullptr, 2.0, "cpu_ratio"},
       {"copy of a dense page / memcpy into fresh memory, wall", "BM_CopyDense", nullptr, 1.5, "wall_ratio"},
       {"copy of a dense page / memcpy into fresh memory, processor", "BM_CopyDense", nullptr, 1.5, "cpu_ratio"},
       {"scale 0.5 of the drawing page / Leptonica", "BM_Scale/5", "BM_LeptonicaScaleBySampling/5/0", 1.0},
       {"scale 2 of the drawing page / Leptonica", "BM_Scale/20", "BM_LeptonicaScaleBySampling/20/0", 1.0},
       {"scale 2 of the dense page / Leptonica", "BM_ScaleDenseBy2", "BM_LeptonicaScaleBySampling/20/1", 1.0}});
}
