// A raster layer holding an A0 drawing at 400 dpi (18724 x 13244 pixels, about 1.5 % ink,
// from the raster tests' drawing generator):
// - DrawInView into a 1600 x 1200 view, the page fitted and at zoom 4, beside the kit's
//   bare walk of the same window (rastDisplayImageAsLineDraw with an empty routine);
// - the undo snapshots of a page record (Begin and Finish of a raster page record, then
//   its undo) beside the kit's own G4 export and import of the page.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/document.h"
#include "figures/rasterlayer.h"
#include "rastkit/owned_image.h"
#include "rastkit/rasterfile.h"
#include "rastkit/rastfile.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/paths.h"
#include "shell/quidevice.h"
#include "test_pages.h"

using namespace quillarc;

namespace {

constexpr int kWidth = 18724, kHeight = 13244;
constexpr int kViewW = 1600, kViewH = 1200;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "raster_layer_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitProgramPaths();
    CleanTempFiles();
    DisplayColors().Init(false);
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

const std::string& PagePath() {
  static const std::string path = [] {
    std::string p = "/tmp/raster_layer_bench_" + std::to_string(getpid()) + ".tif";
    rastkit::testing::WriteDrawingPageTiff(p, kWidth, kHeight, 400);
    return p;
  }();
  return path;
}

CRasterLayer& Page() {
  static CRasterLayer* layer = [] {
    auto* l = new CRasterLayer;
    l->Create(16, 16, 400, 400);
    l->Load(PagePath());
    return l;
  }();
  return *layer;
}

// The page fitted to the view, times zoom, centred.
CDrawContext ViewContext(CDC* device, double zoom) {
  CDrawContext ctx;
  ctx.m_dc = device;
  const double fit = std::min(static_cast<double>(kViewW) / kWidth, static_cast<double>(kViewH) / kHeight) * zoom;
  ctx.m_imgPerDevX = ctx.m_imgPerDevY = 1 / fit;
  ctx.m_page.left = static_cast<int>(kViewW / 2.0 - kWidth * fit / 2);
  ctx.m_page.top = static_cast<int>(kViewH / 2.0 - kHeight * fit / 2);
  ctx.m_page.right = ctx.m_page.left + static_cast<int>(kWidth * fit);
  ctx.m_page.bottom = ctx.m_page.top + static_cast<int>(kHeight * fit);
  return ctx;
}

// A view buffer with its device and the context of the page at zoom.
struct View {
  explicit View(double zoom) : image(kViewW, kViewH, QImage::Format_RGB32), dc(&image), device(&dc) {
    EnsureApplication();
    ctx = ViewContext(&device, zoom);
  }
  QImage image;
  qui::CDC dc;
  QuiDevice device;
  CDrawContext ctx;
};

void DrawInView(benchmark::State& state, double zoom) {
  View view(zoom);
  CRasterLayer& layer = Page();
  for (auto _ : state) {
    view.image.fill(Qt::white);
    layer.DrawInView(&view.ctx);
    benchmark::ClobberMemory();
  }
}

void BM_DrawInViewFitted(benchmark::State& state) { DrawInView(state, 1.0); }
BENCHMARK(BM_DrawInViewFitted)->Unit(benchmark::kMillisecond);

void BM_DrawInViewZoom4(benchmark::State& state) { DrawInView(state, 4.0); }
BENCHMARK(BM_DrawInViewZoom4)->Unit(benchmark::kMillisecond);

long g_runs = 0;
void CountRun(int, int, int) { ++g_runs; }

void KitWalk(benchmark::State& state, double zoom) {
  View view(zoom);
  CRasterLayer& layer = Page();
  const CDrawContext& ctx = view.ctx;
  // The window DrawInView walks: the view (inflated by one) inside the page.
  const DeviceRect clip{std::max(-1, ctx.m_page.left), std::max(-1, ctx.m_page.top),
                        std::min(kViewW + 1, ctx.m_page.right), std::min(kViewH + 1, ctx.m_page.bottom)};
  const gExtents window{(clip.left - ctx.m_page.left) * ctx.m_imgPerDevX,
                        (clip.top - ctx.m_page.top) * ctx.m_imgPerDevY,
                        std::min((clip.right - ctx.m_page.left) * ctx.m_imgPerDevX, double(kWidth)),
                        std::min((clip.bottom - ctx.m_page.top) * ctx.m_imgPerDevY, double(kHeight))};
  for (auto _ : state) {
    g_runs = 0;
    rastDisplayImageAsLineDraw(layer.m_image, CountRun, std::max(clip.left, 0), std::max(clip.top, 0),
                               clip.right - clip.left, clip.bottom - clip.top, &window);
    benchmark::ClobberMemory();
  }
  state.counters["runs"] = static_cast<double>(g_runs);
}

void BM_KitWalkFitted(benchmark::State& state) { KitWalk(state, 1.0); }
BENCHMARK(BM_KitWalkFitted)->Unit(benchmark::kMillisecond);

void BM_KitWalkZoom4(benchmark::State& state) { KitWalk(state, 4.0); }
BENCHMARK(BM_KitWalkZoom4)->Unit(benchmark::kMillisecond);

// A page record (the level correction's): Begin saves the page, undo loads it back.
void BM_PageSnapshotBeginFinishUndo(benchmark::State& state) {
  EnsureApplication();
  CImgPDoc doc;
  auto layer = std::make_unique<CRasterLayer>();
  layer->Create(16, 16, 400, 400);
  layer->Load(PagePath());
  doc.m_layers.push_back(std::move(layer));
  doc.m_undo.m_layer = doc.Layer(0);
  LevelLineData level{CDPoint(0, 0), CDPoint(100, 0), 0};
  for (auto _ : state) {
    doc.m_undo.CreateRecord(UndoLevelCorrect, &level, 0);
    doc.m_undo.FinishRecord(1);
    doc.m_undo.Undo();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PageSnapshotBeginFinishUndo)->Unit(benchmark::kMillisecond);

void BM_KitG4ExportAndImport(benchmark::State& state) {
  EnsureApplication();
  CRasterLayer& layer = Page();
  const std::string path = "/tmp/raster_layer_bench_g4_" + std::to_string(getpid()) + ".tif";
  for (auto _ : state) {
    std::FILE* out = std::fopen(path.c_str(), "wb+");
    rastExportImage(out, layer.m_image, kSnapshotFormat, nullptr, nullptr, nullptr);
    std::fclose(out);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    rastkit::OwnedImage image(rastImportImage(in, 0, nullptr, nullptr, nullptr, 0));
    std::fclose(in);
    image.reset();
    benchmark::ClobberMemory();
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_KitG4ExportAndImport)->Unit(benchmark::kMillisecond);

}  // namespace
