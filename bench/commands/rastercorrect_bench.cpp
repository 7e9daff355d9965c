// The raster corrections on A0 drawings at 400 dpi (18724 x 13244 pixels, about 1.5 % ink,
// from the raster tests' drawing generator), each beside the layer operation it is built
// on:
// - the multi-point correction with 20 pairs (the pairs entered, the undo record, the
//   warp) beside the layer's warp with the same pairs alone;
// - the horizontal correction of a three-layer drawing beside three rotations of its pages.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/document.h"
#include "commands/commandtable.h"
#include "figures/rasterlayer.h"
#include "qui/resources.h"
#include "shell/displaycolors.h"
#include "shell/paths.h"
#include "test_pages.h"

using namespace quillarc;

namespace {

constexpr int kWidth = 18724, kHeight = 13244;
constexpr double kDpi = 400;

const std::string& PagePath() {
  static const std::string path = [] {
    static int argc = 1;
    static char name[] = "rastercorrect_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);
    InitProgramPaths();
    CleanTempFiles();
    DisplayColors().Init(false);
    InstallCommands();
    qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui");
    std::string p = "/tmp/rastercorrect_bench_" + std::to_string(getpid()) + ".tif";
    rastkit::testing::WriteDrawingPageTiff(p, kWidth, kHeight, kDpi);
    return p;
  }();
  return path;
}

// A drawing of `layers` copies of the page.
std::unique_ptr<CImgPDoc> Drawing(int layers) {
  const std::string& page = PagePath();
  auto doc = std::make_unique<CImgPDoc>();
  doc->m_dpiX = doc->m_dpiY = kDpi;
  doc->m_pixPerMmX = doc->m_pixPerMmY = kDpi / 25.4;
  for (int i = 0; i < layers; ++i) {
    auto layer = std::make_unique<CRasterLayer>();
    layer->Create(16, 16, kDpi, kDpi);
    layer->Load(page);
    doc->m_layers.push_back(std::move(layer));
  }
  return doc;
}

// 20 pairs on a 5 x 4 grid over the sheet (mm), each target a few pixels off its source.
void Pairs(std::vector<CDPoint>* from, std::vector<CDPoint>* to) {
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) {
      const CDPoint s(100 + 240 * i, 100 + 210 * j);
      from->push_back(s);
      to->push_back(CDPoint(s.x + 0.3 * ((i + j) % 3 - 1), s.y + 0.2 * ((i * j) % 3 - 1)));
    }
}

void BM_WarpOfTheLayer(benchmark::State& state) {
  auto doc = Drawing(1);
  CRasterLayer* layer = doc->Layer(0);
  std::vector<CDPoint> from, to;
  Pairs(&from, &to);
  for (std::vector<CDPoint>* p : {&from, &to})
    for (CDPoint& q : *p) doc->MmToPixel(q, &q);
  for (auto _ : state) {
    state.PauseTiming();
    layer->SelectAll(0, 0);
    state.ResumeTiming();
    layer->TransformByPoints(from.data(), to.data(), static_cast<int>(from.size()));
    state.PauseTiming();
    layer->SelectAll(1, 0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WarpOfTheLayer)->Unit(benchmark::kMillisecond)->Iterations(3);

// The warping dialog the right click opens is accepted with its OK, as a user would.
void AcceptWarpingDialog() {
  auto* timer = new QTimer;
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    for (auto* button : dialog->findChildren<QPushButton*>())
      if (button->property("qui.ctrlId").toUInt() == 1) button->click();
    timer->deleteLater();
  });
  timer->start();
}

void BM_MultiPointCorrection(benchmark::State& state) {
  auto doc = Drawing(1);
  CRasterLayer* layer = doc->Layer(0);
  std::vector<CDPoint> from, to;
  Pairs(&from, &to);
  for (auto _ : state) {
    state.PauseTiming();
    layer->SelectAll(0, 0);
    doc->m_cmdManager.CreateCommand(33763, 0);
    VCKOperate* command = doc->m_cmdManager.GetActiveCommand();
    state.ResumeTiming();
    for (std::size_t i = 0; i < from.size(); ++i) {
      command->OnPoint(0, qui::CPoint(0, 0), from[i], from[i]);
      command->OnDragPoint(0, qui::CPoint(0, 0), to[i], to[i]);
      command->OnPoint(0, qui::CPoint(0, 0), to[i], to[i]);
    }
    AcceptWarpingDialog();
    command->OnBack(0, qui::CPoint(0, 0));  // the warping dialog, then the warp
    state.PauseTiming();
    layer->SelectAll(1, 0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MultiPointCorrection)->Unit(benchmark::kMillisecond)->Iterations(3);

// About 1 degree.
const CDPoint kLineFrom(100, 300), kLineTo(900, 314);

void BM_ThreeRotations(benchmark::State& state) {
  auto doc = Drawing(3);
  CDPoint a, b;
  doc->MmToPixel(kLineFrom, &a);
  doc->MmToPixel(kLineTo, &b);
  for (auto _ : state)
    for (int i = 0; i < 3; ++i) doc->Layer(i)->RotateAlongLine(a, b, 0);
}
BENCHMARK(BM_ThreeRotations)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HorizontalCorrectionOfThreeLayers(benchmark::State& state) {
  auto doc = Drawing(3);
  doc->m_cmdManager.CreateCommand(33737, 0);
  VCKOperate* command = doc->m_cmdManager.GetActiveCommand();
  for (auto _ : state) {
    command->OnPoint(0, qui::CPoint(0, 0), kLineFrom, kLineFrom);
    command->OnPoint(0, qui::CPoint(0, 0), kLineTo, kLineTo);
  }
}
BENCHMARK(BM_HorizontalCorrectionOfThreeLayers)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
