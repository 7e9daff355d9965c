// The kit's selection entries on an A0 page at 400 dpi (18724 x 13244 pixels) of random
// strokes at about 5 % ink: a pick at a point (object, stroke, line, circle, arc), the seed
// fill of one object of about a million pixels, and the labelling of the whole page
// (speckles of up to 3 pixels). When OpenCV is there, its connectedComponents labels the same
// page as the anchor for the labelling.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#ifdef QUILLARCH_BENCH_OPENCV
#include <opencv2/imgproc.hpp>
#endif

#include "rastkit/owned_image.h"
#include "rastkit/rastkit.h"

namespace {

constexpr std::uint32_t kWidth = 18724, kHeight = 13244;

struct Page {
  rastImage image = rastAllocImage(kHeight, kWidth);
  rastImage selection = rastAllocRegisterImage(image);
  rastGC gc = rastAllocGC();
  gLine line{3000, 2000, 3000, 3600};  // a 5-pixel line on its own
  gPoint object{1200, 9000};           // on the mesh of about a million pixels
  gCirc circle{6000, 4000, 400};       // a 5-pixel circle crossed by a line
  gArc arc{6000, 4000, 600, 0.3, 2.2}; // a 4-pixel arc around it
  Page() {
    std::mt19937 rng(11);
    // Strokes of width 2 to 5 up to about 5 % ink, as text-free linework.
    for (int i = 0; i < 2500; ++i) {
      rastSetGCLineWidth(gc, 2 + static_cast<int>(rng() % 4));
      const double x = rng() % kWidth, y = rng() % kHeight, len = 200 + rng() % 1800;
      const gLine l = (i % 2) ? gLine{x, y, x + len, y + (rng() % 40)} : gLine{x, y, x + (rng() % 40), y + len};
      rastLine(image, &l, gc);
    }
    // The lone line and a mesh of 3-pixel lines every 10 pixels over 1600 x 1600.
    rastkit::OwnedImage clear(rastAllocRegisterImage(image));
    const gExtents around{2900, 1900, 3100, 3700}, meshBox{390, 8190, 2010, 9810}, ring{5300, 3300, 6700, 4700};
    rastSetGCLineWidth(gc, 1);
    rastDrawFilledRectangle(clear.get(), &around, gc);
    rastDrawFilledRectangle(clear.get(), &meshBox, gc);
    rastDrawFilledRectangle(clear.get(), &ring, gc);
    rastAndNotImage(image, clear.get(), 1);
    clear.reset();
    rastSetGCLineWidth(gc, 5);
    rastLine(image, &line, gc);
    rastDrawCircle(image, &circle, gc);
    rastSetGCLineWidth(gc, 4);
    rastDrawArc(image, &arc, gc);
    const gLine across{5000, 4000, 7000, 4100};
    rastLine(image, &across, gc);
    rastSetGCLineWidth(gc, 3);
    for (int k = 0; k <= 160; ++k) {
      const gLine h{400, 8200.0 + 10 * k, 2000, 8200.0 + 10 * k}, v{400.0 + 10 * k, 8200, 400.0 + 10 * k, 9800};
      rastLine(image, &h, gc);
      rastLine(image, &v, gc);
    }
    rastSetGCLineWidth(gc, 1);
  }
  ~Page() {
    rastFreeGC(gc);
    rastFreeImage(selection);
    rastFreeImage(image);
  }
};

Page& ThePage() {
  static Page page;
  return page;
}

const gExtents kAll{0, 0, kWidth - 1.0, kHeight - 1.0};

// The mesh taken out and put back; the counter reports its pixels.
void BM_SeedFillMillionPixels(benchmark::State& state) {
  Page& p = ThePage();
  for (auto _ : state) {
    rastSelectObject(p.image, p.selection, &p.object, &kAll, p.gc);
    state.PauseTiming();
    rastOrImage(p.image, p.selection, 1);
    state.ResumeTiming();
  }
  rastSelectObject(p.image, p.selection, &p.object, &kAll, p.gc);
  std::int32_t* runs = alloc_sline(kWidth);
  double pixels = 0;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    rastGetRowRuns(p.selection, static_cast<std::int32_t>(y), 0, kWidth - 1, runs);
    for (int i = 0; runs[i] >= 0; i += 2) pixels += runs[i + 1] - runs[i];
  }
  free_sline(runs);
  state.counters["pixels"] = pixels;
  rastOrImage(p.image, p.selection, 1);
}
BENCHMARK(BM_SeedFillMillionPixels)->Unit(benchmark::kMillisecond);

// An object pick confined to a 1600 x 1200 view around the point.
void BM_ObjectPickInView(benchmark::State& state) {
  Page& p = ThePage();
  const gExtents view{400, 8600, 2000, 9800};
  for (auto _ : state) {
    rastSelectObject(p.image, p.selection, &p.object, &view, p.gc);
    state.PauseTiming();
    rastOrImage(p.image, p.selection, 1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ObjectPickInView)->Unit(benchmark::kMillisecond);

void BM_LinePick(benchmark::State& state) {
  Page& p = ThePage();
  gLine got{};
  double width = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rastSelectLine(p.image, p.selection, &p.line, 0, 0, 0, &got, &width));
    state.PauseTiming();
    rastClearImage(p.selection);
    state.ResumeTiming();
  }
  state.counters["width"] = width;
}
BENCHMARK(BM_LinePick)->Unit(benchmark::kMillisecond);

// The stroke under a point of the lone line, confined to a 2000 x 1500 view.
void BM_StrokePick(benchmark::State& state) {
  Page& p = ThePage();
  const gPoint at{3003, 2800};
  const gExtents view{2000, 2000, 4000, 3500};
  for (auto _ : state) {
    benchmark::DoNotOptimize(rastSelectSegment(p.image, p.selection, &at, &view));
    state.PauseTiming();
    rastClearImage(p.selection);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StrokePick)->Unit(benchmark::kMillisecond);

void BM_CirclePick(benchmark::State& state) {
  Page& p = ThePage();
  const gCirc guess{6003, 3998, 403};
  gCirc got{};
  double width = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rastSelectCircle(p.image, p.selection, &guess, 0, 0, &got, &width));
    state.PauseTiming();
    rastClearImage(p.selection);
    state.ResumeTiming();
  }
  state.counters["radius"] = got.radius;
}
BENCHMARK(BM_CirclePick)->Unit(benchmark::kMillisecond);

void BM_ArcPick(benchmark::State& state) {
  Page& p = ThePage();
  const gArc pick{6002, 4001, 601, 0.28, 2.22};
  gArc got{};
  double width = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rastSelectArc(p.image, p.selection, &pick, 0, 0, 0, &got, &width));
    state.PauseTiming();
    rastClearImage(p.selection);
    state.ResumeTiming();
  }
  state.counters["radius"] = got.radius;
}
BENCHMARK(BM_ArcPick)->Unit(benchmark::kMillisecond);

void BM_LabelWholePage(benchmark::State& state) {
  Page& p = ThePage();
  for (auto _ : state) {
    benchmark::DoNotOptimize(rastSelectSpeckles(p.image, p.selection, &kAll, p.gc, 3));
    state.PauseTiming();
    rastClearImage(p.selection);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LabelWholePage)->Unit(benchmark::kMillisecond);

#ifdef QUILLARCH_BENCH_OPENCV
// The same page as one byte per pixel (0 or 255), made once outside the timing.
const cv::Mat& PageBytes() {
  static const cv::Mat bytes = [] {
    Page& p = ThePage();
    cv::Mat m(static_cast<int>(kHeight), static_cast<int>(kWidth), CV_8UC1);
    std::vector<std::uint32_t> words((kWidth + 31) / 32);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      rastGetRowWords(p.image, static_cast<std::int32_t>(y), words.data());
      auto* row = m.ptr<std::uint8_t>(static_cast<int>(y));
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const std::uint32_t word = words[x / 32];
        const unsigned byte = (x % 32) / 8, bit = 7 - (x % 8);
        row[x] = ((word >> (8 * byte)) >> bit) & 1U ? 255 : 0;
      }
    }
    return m;
  }();
  return bytes;
}

// OpenCV's labelling alone, and with the per-component sizes a speckle selection needs.
void BM_OpenCvConnectedComponents(benchmark::State& state) {
  const cv::Mat& page = PageBytes();
  cv::Mat labels, stats, centroids;
  int count = 0;
  for (auto _ : state) {
    count = state.range(0) ? cv::connectedComponentsWithStats(page, labels, stats, centroids, 8, CV_32S)
                           : cv::connectedComponents(page, labels, 8, CV_32S);
    benchmark::DoNotOptimize(count);
  }
  state.counters["components"] = count - 1;
}
BENCHMARK(BM_OpenCvConnectedComponents)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
