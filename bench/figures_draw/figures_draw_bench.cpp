// Redrawing a dense converted A0 drawing (the 200,000 figures of the figure-model
// benchmark) into a 1600 x 1200 view: the whole page (goal under 100 ms), and a zoom of 8
// where culling skips what is out of view (goal under 20 ms), with the spatial index a
// pick has built and, for comparison, without one; beside it the floor: the same device
// segments drawn by a plain Bresenham loop and the same texts drawn by the device.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "figures/dense_drawing.h"
#include "figures/figgroup.h"
#include "figures/figindex.h"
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

// The same drawing after a pick: its spatial index is built and current.
CFigGroup& IndexedList() {
  static CFigGroup* list = [] {
    auto* l = new CFigGroup;
    BuildDrawing(*l);
    l->SpatialIndex();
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
  // As the view does: segments are cut to the client area, not to the device's clip box.
  ctx.m_segmentClip = DeviceRect{0, 0, kViewW, kViewH};
  ctx.m_segmentClipSet = 1;
  return ctx;
}

// Collects the device segments and texts the full view draws.
class SegmentDevice : public QuiDevice {
 public:
  using QuiDevice::QuiDevice;
  void MoveTo(int x, int y) override { at_ = {x, y}; }
  void LineTo(int x, int y) override {
    segments.push_back({at_, {x, y}});
    at_ = {x, y};
  }
  LogFont SelectFont(const LogFont& font) override { return std::exchange(font_, font); }
  void TextOut(int x, int y, const std::string& text) override { texts.push_back({font_, {x, y}, text}); }
  struct Text {
    LogFont font;
    DevicePoint at;
    std::string text;
  };
  std::vector<std::pair<DevicePoint, DevicePoint>> segments;
  std::vector<Text> texts;

 private:
  DevicePoint at_;
  LogFont font_{};
};

SegmentDevice& FullViewOutput() {
  static SegmentDevice* collector = [] {
    static QImage image(kViewW, kViewH, QImage::Format_RGB32);
    static qui::CDC dc(&image);
    auto* c = new SegmentDevice(&dc);
    CDrawContext ctx = ViewContext(c, 1.0);
    ResetDrawingState();
    DenseList().Draw(&ctx);
    return c;
  }();
  return *collector;
}

// The floor: the full view's segments by a plain Bresenham loop, its texts by the device.
void DrawFloor(QImage& image, QuiDevice& device) {
  const SegmentDevice& out = FullViewOutput();
  for (const auto& [a, b] : out.segments) {
    int x0 = a.x, y0 = a.y;
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    while (x0 != b.x || y0 != b.y) {
      if (x0 >= 0 && y0 >= 0 && x0 < kViewW && y0 < kViewH) reinterpret_cast<QRgb*>(image.scanLine(y0))[x0] = 0;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  device.SetTextAlign(TA_BOTTOM);
  device.SetBkMode(TRANSPARENT);
  for (const SegmentDevice::Text& t : out.texts) {
    device.SelectFont(t.font);
    device.TextOut(t.at.x, t.at.y, t.text);
  }
}

// The floor's time in ms: the best of a few runs.
double FloorMs() {
  static const double ms = [] {
    QImage image(kViewW, kViewH, QImage::Format_RGB32);
    qui::CDC dc(&image);
    QuiDevice device(&dc);
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
      image.fill(Qt::white);
      const auto t0 = std::chrono::steady_clock::now();
      DrawFloor(image, device);
      best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
  }();
  return ms;
}

void DrawView(benchmark::State& state, double zoom, bool indexed, double goalMs) {
  EnsureApplication();
  CFigGroup& list = indexed ? IndexedList() : DenseList();
  QImage image(kViewW, kViewH, QImage::Format_RGB32);
  qui::CDC dc(&image);
  QuiDevice device(&dc);
  CDrawContext ctx = ViewContext(&device, zoom);
  double totalMs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    image.fill(Qt::white);
    ResetDrawingState();
    list.Draw(&ctx);
    benchmark::ClobberMemory();
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  const double ms = totalMs / static_cast<double>(state.iterations());
  state.counters["goal_ms"] = goalMs;
  state.counters["x_goal"] = ms / goalMs;
  if (zoom == 1.0) {
    state.counters["floor_ms"] = FloorMs();
    state.counters["x_floor"] = ms / FloorMs();
  }
}

void BM_FullView(benchmark::State& state) { DrawView(state, 1.0, false, 100); }
BENCHMARK(BM_FullView)->Unit(benchmark::kMillisecond);

// A view after any pick: the spatial index is current.
void BM_Zoom8(benchmark::State& state) { DrawView(state, 8.0, true, 20); }
BENCHMARK(BM_Zoom8)->Unit(benchmark::kMillisecond);

// A list no pick has indexed yet: every figure's extent is tested.
void BM_Zoom8WithoutIndex(benchmark::State& state) { DrawView(state, 8.0, false, 20); }
BENCHMARK(BM_Zoom8WithoutIndex)->Unit(benchmark::kMillisecond);

void BM_FloorOfTheFullView(benchmark::State& state) {
  EnsureApplication();
  QImage image(kViewW, kViewH, QImage::Format_RGB32);
  qui::CDC dc(&image);
  QuiDevice device(&dc);
  FullViewOutput();
  for (auto _ : state) {
    image.fill(Qt::white);
    DrawFloor(image, device);
    benchmark::ClobberMemory();
  }
  state.counters["segments"] = static_cast<double>(FullViewOutput().segments.size());
  state.counters["texts"] = static_cast<double>(FullViewOutput().texts.size());
}
BENCHMARK(BM_FloorOfTheFullView)->Unit(benchmark::kMillisecond);

}  // namespace
