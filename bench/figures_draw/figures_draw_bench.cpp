// Redrawing a dense converted A0 drawing (the 200,000 figures of the figure-model
// benchmark) into a 1600 x 1200 view: the whole page, and a zoom of 8 where culling
// skips what is out of view; beside it the same device segments drawn by a plain
// Bresenham loop.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <vector>

#include "dense_drawing.h"
#include "figures/figgroup.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"
#include "shell/quidevice.h"

using namespace quillarc;
using namespace quillarc::bench;

namespace {

constexpr int kViewW = 1600, kViewH = 1200;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "figures_draw_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

CFigGroup& DenseList() {
  static CFigGroup* list = [] {
    auto* l = new CFigGroup;
    BuildDrawing(*l);
    return l;
  }();
  return *list;
}

// The context of a view showing the page at zoom, centred on the page's centre.
CDrawContext ViewContext(CDC* device, double zoom) {
  CDrawContext ctx;
  ctx.m_dc = device;
  ctx.m_pass = 3;
  const double fit = std::min(kViewW / static_cast<double>(kA0.width), kViewH / static_cast<double>(kA0.height));
  ctx.m_scaleX = ctx.m_scaleY = fit * zoom;
  ctx.m_page.left = static_cast<int>(kViewW / 2.0 - kA0.width * ctx.m_scaleX / 2);
  ctx.m_page.top = static_cast<int>(kViewH / 2.0 - kA0.height * ctx.m_scaleY / 2);
  ctx.m_page.right = ctx.m_page.left + static_cast<int>(kA0.width * ctx.m_scaleX);
  ctx.m_page.bottom = ctx.m_page.top + static_cast<int>(kA0.height * ctx.m_scaleY);
  ctx.m_wholePageVisible = zoom <= 1.0 ? 1 : 0;
  CDPoint a, b;
  ctx.DeviceToWorld(0, 0, &a);
  ctx.DeviceToWorld(kViewW, kViewH, &b);
  ctx.m_visibleBox = CBBox(a.x, a.y, b.x, b.y);
  return ctx;
}

void DrawView(benchmark::State& state, double zoom) {
  EnsureApplication();
  CFigGroup& list = DenseList();
  QImage image(kViewW, kViewH, QImage::Format_RGB32);
  qui::CDC dc(&image);
  QuiDevice device(&dc);
  CDrawContext ctx = ViewContext(&device, zoom);
  for (auto _ : state) {
    image.fill(Qt::white);
    ResetDrawingState();
    list.Draw(&ctx);
    benchmark::ClobberMemory();
  }
}

void BM_FullView(benchmark::State& state) { DrawView(state, 1.0); }
BENCHMARK(BM_FullView)->Unit(benchmark::kMillisecond);

void BM_Zoom8(benchmark::State& state) { DrawView(state, 8.0); }
BENCHMARK(BM_Zoom8)->Unit(benchmark::kMillisecond);

// Collects the device segments the full view draws.
class SegmentDevice : public QuiDevice {
 public:
  using QuiDevice::QuiDevice;
  void MoveTo(int x, int y) override { at_ = {x, y}; }
  void LineTo(int x, int y) override {
    segments.push_back({at_, {x, y}});
    at_ = {x, y};
  }
  void TextOut(int, int, const std::string&) override {}
  std::vector<std::pair<DevicePoint, DevicePoint>> segments;

 private:
  DevicePoint at_;
};

void BM_PlainBresenhamOfTheSameSegments(benchmark::State& state) {
  EnsureApplication();
  QImage image(kViewW, kViewH, QImage::Format_RGB32);
  qui::CDC dc(&image);
  SegmentDevice collector(&dc);
  CDrawContext ctx = ViewContext(&collector, 1.0);
  ResetDrawingState();
  DenseList().Draw(&ctx);
  for (auto _ : state) {
    for (const auto& [a, b] : collector.segments) {
      int x0 = a.x, y0 = a.y;
      const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
      const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
      int err = dx + dy;
      while (x0 != b.x || y0 != b.y) {
        if (x0 >= 0 && y0 >= 0 && x0 < kViewW && y0 < kViewH)
          reinterpret_cast<QRgb*>(image.scanLine(y0))[x0] ^= 0x00FFFFFF;
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["segments"] = static_cast<double>(collector.segments.size());
}
BENCHMARK(BM_PlainBresenhamOfTheSameSegments)->Unit(benchmark::kMillisecond);

}  // namespace
