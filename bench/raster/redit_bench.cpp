// The raster edit engine on an A0 drawing at 400 dpi (18724 x 13244 pixels, TIFF G4): load,
// save, a whole-page window pick, erase, undo and a redraw to 1600 x 1200, the page edits below, with the page lent
// around every call as the program's raster layers lend it (the empty run routine, the whole
// page at 1:1 as the view). Leptonica reads and writes the same file in the same run.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "raster/redit.h"
#include "rastkit/kitalloc.h"
#include "rastkit/rasterfile.h"
#include "test_pages.h"

namespace {

constexpr std::int32_t kWidth = 18724, kHeight = 13244;

// The generated page, removed again when the benchmark ends.
struct GeneratedPage {
  std::string path = "/tmp/redit_bench_" + std::to_string(getpid()) + ".tif";
  GeneratedPage() { rastkit::testing::WriteDrawingPageTiff(path, kWidth, kHeight, 400); }
  ~GeneratedPage() { std::remove(path.c_str()); }
};

const std::string& PagePath() {
  static const GeneratedPage page;
  return page.path;
}

void EmptyRoutine(int, int, int) {}

// One raster layer's four images, lent around each call.
struct Layer {
  reditImageSlots slots{};
  std::int32_t Send(std::int32_t code, void* record = nullptr, int columns = 0, int rows = 0) {
    reditSlots = slots;
    reditFunction function{};
    function.address = EmptyRoutine;
    RasterEdit(REDIT_FUNCTION, &function);
    if (slots.curImage) {
      double w = rastGetImageWidth(slots.curImage), h = rastGetImageHeight(slots.curImage);
      reditZoom zoom{{0, 0, w, h},
                     rows ? rows : static_cast<std::int32_t>(h),
                     columns ? columns : static_cast<std::int32_t>(w),
                     0,
                     0};
      RasterEdit(REDIT_ZOOM, &zoom);
    }
    std::int32_t status = RasterEdit(code, record);
    slots = reditSlots;
    reditSlots = {};
    return status;
  }
  std::int32_t Load() {
    reditLoad load{};
    std::strcpy(REDIT_LOAD_FN(&load), PagePath().c_str());
    return Send(REDIT_LOAD, &load);
  }
};

Layer& Loaded() {
  static Layer layer = [] {
    Layer l;
    l.Load();
    return l;
  }();
  return layer;
}

void Report(benchmark::State& state, std::size_t before) {
  double pageBytes = static_cast<double>(kWidth) * kHeight / 8;
  state.counters["peakOverPage"] = static_cast<double>(KitMemoryPeak() - before) / pageBytes;
}

void BM_LoadEngine(benchmark::State& state) {
  Layer layer;
  PagePath();
  std::size_t before = KitMemoryInUse();
  KitResetMemoryPeak();
  for (auto _ : state)
    if (layer.Load() != 0) state.SkipWithError("load failed");
  Report(state, before);
  layer.Send(REDIT_CLOSE);  // as the program closes a page: the next run starts as this one ended
}

void BM_LoadLeptonica(benchmark::State& state) {
  PagePath();
  for (auto _ : state) {
    PIX* pix = pixRead(PagePath().c_str());
    benchmark::DoNotOptimize(pix);
    pixDestroy(&pix);
  }
}

void BM_SaveEngine(benchmark::State& state) {
  Layer& layer = Loaded();
  std::string out = PagePath() + ".out.tif";
  reditSave save{};
  std::strcpy(REDIT_SAVE_FN(&save), out.c_str());
  REDIT_SAVE_FMT(&save) = rastkit::RAST_FORMAT_TIFF;
  for (auto _ : state)
    if (layer.Send(REDIT_SAVE, &save) != 0) state.SkipWithError("save failed");
  std::remove(out.c_str());
}

void BM_SaveLeptonica(benchmark::State& state) {
  PIX* pix = pixRead(PagePath().c_str());
  std::string out = PagePath() + ".lept.tif";
  for (auto _ : state) pixWrite(out.c_str(), pix, IFF_TIFF_G4);
  pixDestroy(&pix);
  std::remove(out.c_str());
}

// Each pick command timed alone, the page lent and redisplayed at 1:1. Every iteration first
// picks the whole page (and erases it for the undo) with the timer paused: that setup costs
// far more than a cancel or an undo, so the cases run a fixed few iterations instead of as
// many as fill the minimum time.
void BM_PickCommands(benchmark::State& state) {
  Layer& layer = Loaded();
  const std::int32_t command = static_cast<std::int32_t>(state.range(0));
  reditWindow whole{{0, 0, kWidth - 1.0, kHeight - 1.0}};
  std::size_t before = KitMemoryInUse();
  KitResetMemoryPeak();
  for (auto _ : state) {
    state.PauseTiming();
    layer.Send(REDIT_PICK_CUT);
    layer.Send(REDIT_ADD);
    if (command != REDIT_WINDOW) layer.Send(REDIT_WINDOW, &whole);
    if (command == REDIT_UNDO) layer.Send(REDIT_ERASE);
    state.ResumeTiming();
    std::int32_t status = layer.Send(command, command == REDIT_WINDOW ? &whole : nullptr);
    state.PauseTiming();
    if (status != 0) state.SkipWithError("command failed");
    if (command == REDIT_WINDOW) layer.Send(REDIT_CANCEL);
    if (command == REDIT_ERASE) layer.Send(REDIT_UNDO);
    state.ResumeTiming();
  }
  Report(state, before);
}

void BM_Redraw(benchmark::State& state) {
  Layer& layer = Loaded();
  for (auto _ : state) layer.Send(REDIT_REDRAW, nullptr, 1600, 1200);
}

BENCHMARK(BM_LoadEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLeptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLeptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickCommands)
    ->Arg(REDIT_WINDOW)
    ->Arg(REDIT_ERASE)
    ->Arg(REDIT_UNDO)
    ->Arg(REDIT_CANCEL)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw)->Unit(benchmark::kMillisecond);

// Raster edits on the same page: deskew, turn and scale of the whole page and a warp by 25
// control points, each on a fresh copy of the page. Leptonica's rotation by shear (on a grown
// canvas for the turn), orthogonal rotation and scaling by sampling run on the same page.
constexpr double kSmallAngle = 0.7 * std::numbers::pi / 180;

rastImage Original() {
  static rastImage page = rastCopyImage(Loaded().slots.curImage);
  return page;
}

// 20,000 black specks of 1 to 4 pixels a side, scattered over the page.
template <class Mark>
void ScatterSpecks(Mark mark) {
  std::mt19937 rng(28);
  for (int i = 0; i < 20000; ++i) {
    int w = 1 + static_cast<int>(rng() % 4), h = 1 + static_cast<int>(rng() % 4);
    mark(static_cast<int>(rng() % (kWidth - w)), static_cast<int>(rng() % (kHeight - h)), w, h);
  }
}

rastImage Speckled() {
  static rastImage page = [] {
    rastImage p = rastCopyImage(Original());
    ScatterSpecks([&](int x, int y, int w, int h) {
      for (int r = 0; r < h; ++r) rastSetRowRun(p, y + r, x, x + w - 1, 1);
    });
    return p;
  }();
  return page;
}

void Restore(Layer& layer, rastImage page = Original()) {
  rastClearImage(layer.slots.pickImage);
  rastClearImage(layer.slots.curImage);
  if (rastGetImageWidth(layer.slots.curImage) != kWidth || rastGetImageHeight(layer.slots.curImage) != kHeight) {
    // A turn changed the canvas: the page comes back through a resize to its size.
    reditResize back{kWidth, kHeight, {0, 0}};
    layer.Send(REDIT_RESIZE, &back);
  }
  rastOrImage(layer.slots.curImage, page, 0);
  layer.Send(REDIT_PICK_SELECT);
}

// Runs `command` on a copy of the page, the whole page picked first when `wholePick`.
template <class Command>
void Edit(benchmark::State& state, bool wholePick, Command command, rastImage page = Original()) {
  Layer& layer = Loaded();
  std::size_t before = KitMemoryInUse();
  KitResetMemoryPeak();
  for (auto _ : state) {
    state.PauseTiming();
    Restore(layer, page);
    if (wholePick) {
      layer.Send(REDIT_ADD);
      layer.Send(REDIT_ALL);
    }
    state.ResumeTiming();
    if (command(layer) != 0) state.SkipWithError("command failed");
  }
  Report(state, before);
  Restore(layer);
}

void BM_DeskewWholePick(benchmark::State& state) {
  reditDeskew deskew{kSmallAngle, {kWidth / 2.0, kHeight / 2.0}};
  Edit(state, true, [&](Layer& l) { return l.Send(REDIT_DESKEW, &deskew); });
}

void BM_Turn(benchmark::State& state) {
  reditTurn turn{state.range(0) == 0 ? kSmallAngle : std::numbers::pi / 2};
  Edit(state, false, [&](Layer& l) { return l.Send(REDIT_TURN, &turn); });
}

void BM_ScaleWholePick(benchmark::State& state) {
  double factor = state.range(0) / 10.0;
  reditScale scale{factor, factor, {0, 0}, 0};
  Edit(state, true, [&](Layer& l) { return l.Send(REDIT_SCALE, &scale); });
}

// The speckle mode over the whole view: specks up to 4 x 4 pixels leave the page.
void BM_Despeckle(benchmark::State& state) {
  reditSpeckle speckle{3, 3, 1};
  Edit(
      state, false,
      [&](Layer& l) {
        std::int32_t status = l.Send(REDIT_SPECKLE, &speckle);
        if (status == 0) status = l.Send(REDIT_VIEW);
        return status ? status : l.Send(REDIT_SPECK_END);
      },
      Speckled());
}

void BM_Warp25Points(benchmark::State& state) {
  Edit(state, false, [](Layer& l) {
    std::vector<gPoint> src, dst;
    for (int i = 0; i < 25; ++i) {
      double x = kWidth * (0.1 + 0.8 * (i % 5) / 4), y = kHeight * (0.1 + 0.8 * (i / 5) / 4);
      src.push_back({x, y});
      dst.push_back({x + 20 * std::sin(i), y + 20 * std::cos(i)});
    }
    reditWarp warp{1, 25, src.data(), dst.data()};
    return l.Send(REDIT_WARP, &warp);
  });
}

PIX* LeptonicaPage() {
  static PIX* pix = pixRead(PagePath().c_str());
  return pix;
}

void BM_LeptonicaRotateShear(benchmark::State& state) {
  const bool grown = state.range(0) != 0;
  for (auto _ : state) {
    PIX* out = pixRotate(LeptonicaPage(), static_cast<float>(kSmallAngle), L_ROTATE_SHEAR, L_BRING_IN_WHITE,
                         grown ? 0 : kWidth, grown ? 0 : kHeight);
    benchmark::DoNotOptimize(out);
    pixDestroy(&out);
  }
}

void BM_LeptonicaRotateOrth(benchmark::State& state) {
  for (auto _ : state) {
    PIX* out = pixRotateOrth(LeptonicaPage(), 1);
    benchmark::DoNotOptimize(out);
    pixDestroy(&out);
  }
}

void BM_LeptonicaScaleBySampling(benchmark::State& state) {
  float factor = static_cast<float>(state.range(0) / 10.0);
  for (auto _ : state) {
    PIX* out = pixScaleBySampling(LeptonicaPage(), factor, factor);
    benchmark::DoNotOptimize(out);
    pixDestroy(&out);
  }
}

// Components of at most 4 x 4 pixels (8-connected) selected and removed.
void BM_LeptonicaDespeckle(benchmark::State& state) {
  static PIX* page = [] {
    PIX* p = pixCopy(nullptr, LeptonicaPage());
    ScatterSpecks([&](int x, int y, int w, int h) { pixRasterop(p, x, y, w, h, PIX_SET, nullptr, 0, 0); });
    return p;
  }();
  for (auto _ : state) {
    PIX* specks = pixSelectBySize(page, 4, 4, 8, L_SELECT_IF_BOTH, L_SELECT_IF_LTE, nullptr);
    PIX* out = pixXor(nullptr, page, specks);
    benchmark::DoNotOptimize(out);
    pixDestroy(&out);
    pixDestroy(&specks);
  }
}

BENCHMARK(BM_DeskewWholePick)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LeptonicaRotateShear)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Turn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LeptonicaRotateShear)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LeptonicaRotateOrth)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScaleWholePick)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LeptonicaScaleBySampling)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Despeckle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LeptonicaDespeckle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Warp25Points)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
