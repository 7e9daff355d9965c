// The A0 page of the recognition benchmarks (400 dpi, 1.5 % ink, G4 TIFF) vectorised in
// CAD mode twice in one run: by the conversion driver alone on a raster layer, and from the
// program's window (File > Open, then Vectorise All Raster behind its progress dialog, as
// one undo step). Counters: both times and their ratio (the goal is at most 1.1), both
// figure counts (equal), and how often the progress dialog repainted: its paints per
// second and the longest time without one (the goal is at least 5 a second).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressDialog>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "a0page.h"
#include "app/app.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "benchhost.h"
#include "figures/figgroup.h"
#include "figures/rasterlayer.h"
#include "qbase/test_home.h"
#include "qui/msgbox.h"
#include "qui/test_app.h"
#include "shell/settings.h"

namespace {

using benchhost::Clock;
using benchhost::Seconds;

constexpr unsigned kVectorizeAll = 33733;

// Notes the time of every paint of the progress dialog or a widget inside it.
class PaintClock : public QObject {
 public:
  PaintClock() { clock_.start(); }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && object->isWidgetType()) {
      for (auto* w = static_cast<QWidget*>(object); w; w = w->parentWidget()) {
        if (qobject_cast<QProgressDialog*>(w)) {
          const qint64 now = clock_.elapsed();
          if (paints_ > 0) longestGap_ = std::max(longestGap_, now - last_);
          if (paints_ == 0) first_ = now;
          last_ = now;
          ++paints_;
          break;
        }
      }
    }
    return false;
  }
  int paints_ = 0;
  qint64 first_ = 0, last_ = 0, longestGap_ = 0;

 private:
  QElapsedTimer clock_;
};

void VectorizeFromWindow(benchmark::State& state) {
  qui::testing::TestApplication();
  qbase::testing::ScopedHome home;
  std::filesystem::copy(std::filesystem::path(QUILLARCH_SOURCE_TREE) / "resources", home.program(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  qui::SetMessageBoxAnswer([](const std::string& text, const std::string&, unsigned) {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return qui::IDOK;
  });
  const std::string tif = (home.root() / "a0.tif").string();
  if (!a0page::WriteG4Tiff(1.5, tif)) {
    state.SkipWithError("the page could not be written");
    return;
  }
  quillarc::ResetSettingsToDefaults();
  quillarc::ConvertSetting().mode = 0;

  double driver_s = 0, window_s = 0;
  int driverFigures = 0, windowFigures = 0;
  PaintClock paints;
  for (auto _ : state) {
    {
      benchhost::BenchServices services;
      quillarc::SetFigureServices(&services);
      quillarc::CRasterLayer layer;
      if (!layer.Load(tif)) {
        state.SkipWithError("the page could not be loaded");
        return;
      }
      quillarc::CFigGroup figures;
      const auto t = Clock::now();
      layer.VectorizeAll(&figures, 1, 0);
      driver_s = Seconds(Clock::now() - t);
      driverFigures = figures.GetCount();
      quillarc::SetFigureServices(nullptr);
    }
    auto app = std::make_unique<quillarc::CImgPApp>(std::vector<std::string>{});
    app->m_splashLimitMs = 0;
    if (!app->InitInstance() || !app->OpenDrawing(tif)) {
      state.SkipWithError("the program did not open the page");
      return;
    }
    qui::PumpMessages();
    quillarc::CImgPDoc* doc = quillarc::GetActiveDrawing();
    qApp->installEventFilter(&paints);
    const auto t = Clock::now();
    app->GetMainWnd()->SendCommand(kVectorizeAll);
    window_s = Seconds(Clock::now() - t);
    qApp->removeEventFilter(&paints);
    windowFigures = doc ? doc->m_figures.GetCount() : 0;
    if (doc) doc->SetModifiedFlag(0);
    if (auto* frame = dynamic_cast<quillarc::CMainFrame*>(app->GetMainWnd())) frame->OnClose();
    app->ExitInstance();
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  qui::SetMessageBoxAnswer(nullptr);
  if (windowFigures != driverFigures) state.SkipWithError("the window made other figures than the driver");
  const double painting_s = (paints.last_ - paints.first_) / 1000.0;
  state.counters["driver_s"] = driver_s;
  state.counters["window_s"] = window_s;
  state.counters["time_ratio"] = window_s / driver_s;
  state.counters["driver_figures"] = driverFigures;
  state.counters["window_figures"] = windowFigures;
  state.counters["progress_paints"] = paints.paints_;
  state.counters["paints_per_s"] = painting_s > 0 ? (paints.paints_ - 1) / painting_s : 0;
  state.counters["longest_unpainted_s"] = paints.longestGap_ / 1000.0;
}
BENCHMARK(VectorizeFromWindow)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
