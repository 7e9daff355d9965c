// The commands on a drawing of 200,000 lines in a view, driven through the view's mouse
// entry points: the rubber band per mouse move, the commit of a line, the selection of
// 10,000 lines by a window, the edits of end point move, join and stretch, and the drag
// of a base-point copy of 10,000 lines.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "app/document.h"
#include "app/view.h"
#include "commands/commandtable.h"
#include "figures/linefigs.h"
#include "qbase/test_home.h"
#include "qui/resources.h"
#include "shell/displaycolors.h"
#include "shell/pens.h"
#include "shell/settings.h"

namespace {

using namespace quillarc;

// 200,000 short lines in 400 rows of 500 on an A3 sheet; the first 20 rows (10,000 lines)
// lie above y = 40 mm.
class Drawing {
 public:
  Drawing() {
    static int argc = 1;
    static char name[] = "commands_bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui");
    ResetSettingsToDefaults();
    ResetDrawingState();
    InstallCommands();
    DisplayColors().Init(false);
    doc.m_pageWidth = 420;
    doc.m_pageHeight = 297;
    doc.m_layers.push_back(std::make_unique<CRasterLayer>());
    for (int row = 0; row < 400; ++row)
      for (int col = 0; col < 500; ++col) {
        auto* line = new CFigLine;
        line->m_start = CDPoint(10 + col * 0.8, 10 + row * 0.7);
        line->m_end = CDPoint(10.5 + col * 0.8, 10.3 + row * 0.7);
        doc.m_figures.AddFigure(line);
      }
    view.Create(nullptr, &doc);
    view.GetWidget()->resize(1200, 850);
    view.OnSize(0, 1200, 850);
    view.OnCmdMsg(kZoomResetCommand, nullptr);
    doc.m_selectionMode = 1;
  }
  ~Drawing() { doc.RemoveView(&view); }
  qui::CPoint Client(CDPoint p) {
    qui::CPoint c;
    view.WorldToClient(p, &c);
    return c;
  }

  qbase::testing::ScopedHome home;
  CImgPDoc doc;
  CImgPView view;
};

Drawing& Shared() {
  static Drawing* drawing = new Drawing;
  return *drawing;
}

void BM_RubberBandPerMouseMove(benchmark::State& state) {
  Drawing& d = Shared();
  d.doc.m_cmdManager.CreateCommand(33522, 0);
  d.view.OnMouseMove(0, d.Client({100, 100}));
  d.view.OnLButtonDown(0, d.Client({100, 100}));
  int i = 0;
  for (auto _ : state) d.view.OnMouseMove(0, d.Client({150 + (i++ % 100), 180}));
  d.view.OnRButtonDown(0, d.Client({100, 100}));
}
BENCHMARK(BM_RubberBandPerMouseMove)->Unit(benchmark::kMicrosecond);

void BM_CommitLine(benchmark::State& state) {
  Drawing& d = Shared();
  d.doc.m_cmdManager.CreateCommand(33521, 0);
  int i = 0;
  for (auto _ : state) {
    const double y = 250 + (i++ % 40);
    d.view.OnMouseMove(0, d.Client({300, y}));
    d.view.OnLButtonDown(0, d.Client({300, y}));
    d.view.OnMouseMove(0, d.Client({330, y}));
    d.view.OnLButtonDown(0, d.Client({330, y}));  // the commit
  }
  state.counters["figures"] = d.doc.m_figures.GetCount();
}
BENCHMARK(BM_CommitLine)->Unit(benchmark::kMicrosecond);

void BM_SelectWindowOf10000(benchmark::State& state) {
  Drawing& d = Shared();
  d.doc.m_cmdManager.CreateCommand(33457, 0);
  const qui::CPoint a = d.Client({5, 5}), b = d.Client({420, 23.6});
  int selected = 0;
  for (auto _ : state) {
    d.view.OnMouseMove(0, a);
    d.view.OnLButtonDown(0, a);
    d.view.OnMouseMove(qui::MK_LBUTTON, b);
    d.view.OnLButtonUp(0, b);
    state.PauseTiming();
    selected = d.doc.m_selection.m_total;
    d.doc.ClearSelection(0);
    state.ResumeTiming();
  }
  state.counters["selected"] = selected;
}
BENCHMARK(BM_SelectWindowOf10000)->Unit(benchmark::kMillisecond);

// A click at a world point: the move that snaps it, then the press.
void ClickAt(Drawing& d, CDPoint p) {
  d.view.OnMouseMove(0, d.Client(p));
  d.view.OnLButtonDown(0, d.Client(p));
  d.view.OnLButtonUp(0, d.Client(p));
}

void BM_EndPointMoveCommit(benchmark::State& state) {
  Drawing& d = Shared();
  auto* line = new CFigLine;
  line->m_start = CDPoint(300, 60);
  line->m_end = CDPoint(330, 60);
  d.doc.m_figures.AddFigure(line);
  d.doc.ClearSelection(0);
  d.doc.m_cmdManager.CreateCommand(33744, 0);
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const CDPoint from = line->m_end;
    ClickAt(d, from);  // picks the end
    const CDPoint to(330 + (i++ % 2 ? 0 : 5), 60);
    d.view.OnMouseMove(0, d.Client(to));
    state.ResumeTiming();
    d.view.OnLButtonDown(0, d.Client(to));  // the commit
  }
  state.counters["figures"] = d.doc.m_figures.GetCount();
}
BENCHMARK(BM_EndPointMoveCommit)->Unit(benchmark::kMicrosecond)->Iterations(100);  // the pick redraws the whole view

void BM_JoinCommit(benchmark::State& state) {
  Drawing& d = Shared();
  d.doc.ClearSelection(0);
  d.doc.m_cmdManager.CreateCommand(33761, 0);
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double y = 380 + (i++ % 20) * 0.5 - 100;
    for (double x : {300.0, 320.0}) {
      auto* piece = new CFigLine;
      piece->m_start = CDPoint(x, y);
      piece->m_end = CDPoint(x + 15, y);
      d.doc.m_figures.AddFigure(piece);
    }
    d.view.OnRButtonDown(0, d.Client({300, y}));  // back to the first pick
    ClickAt(d, {314, y});
    d.view.OnMouseMove(0, d.Client({321, y}));
    state.ResumeTiming();
    d.view.OnLButtonDown(0, d.Client({321, y}));  // the join
  }
  state.counters["figures"] = d.doc.m_figures.GetCount();
}
// Each iteration's untimed part redraws the whole view twice (the picks select), so a
// count sized by the short timed commit alone would run for many minutes.
BENCHMARK(BM_JoinCommit)->Unit(benchmark::kMicrosecond)->Iterations(100);

void BM_StretchCommit(benchmark::State& state) {
  Drawing& d = Shared();
  auto* target = new CFigLine;
  target->m_start = CDPoint(400, 200);
  target->m_end = CDPoint(400, 280);
  d.doc.m_figures.AddFigure(target);
  auto* line = new CFigLine;
  line->m_start = CDPoint(350, 240);
  line->m_end = CDPoint(380, 240);
  d.doc.m_figures.AddFigure(line);
  const int index = d.doc.m_figures.GetCount() - 1;
  d.doc.ClearSelection(0);
  d.doc.m_cmdManager.CreateCommand(33747, 0);
  ClickAt(d, {400, 260});  // the target
  for (auto _ : state) {
    state.PauseTiming();
    line->m_end = CDPoint(380, 240);
    d.doc.m_figures.NoteEdited(index);
    d.view.OnMouseMove(0, d.Client({378, 240}));
    state.ResumeTiming();
    d.view.OnLButtonDown(0, d.Client({378, 240}));  // a press on a line target begins a fence
    d.view.OnLButtonUp(0, d.Client({378, 240}));    // which crosses nothing: the line there
  }
  state.counters["figures"] = d.doc.m_figures.GetCount();
}
BENCHMARK(BM_StretchCommit)->Unit(benchmark::kMicrosecond);

void BM_BasePointCopyDragOf10000(benchmark::State& state) {
  Drawing& d = Shared();
  d.doc.ClearSelection(0);
  const CDPoint corner1(5, 5), corner2(420, 23.6);
  d.doc.m_figures.SelectInWindow(&corner1, &corner2, 0, &d.doc.m_selection);
  d.doc.m_cmdManager.CreateCommand(33359, 0);
  ClickAt(d, {100, 15});
  DragPreview().active = 1;
  int i = 0;
  for (auto _ : state) d.view.OnMouseMove(0, d.Client({120 + (i++ % 100), 150}));
  state.counters["selected"] = d.doc.m_selection.m_total;
  DragPreview().active = 0;
  d.view.OnRButtonDown(0, d.Client({100, 100}));
}
BENCHMARK(BM_BasePointCopyDragOf10000)->Unit(benchmark::kMicrosecond);

// The same drag with the moved image shown (Alt+Space): each move takes the image away,
// moves the band and draws the image at the new place.
void BM_BasePointCopyDragWithImageOf10000(benchmark::State& state) {
  Drawing& d = Shared();
  d.doc.ClearSelection(0);
  const CDPoint corner1(5, 5), corner2(420, 23.6);
  d.doc.m_figures.SelectInWindow(&corner1, &corner2, 0, &d.doc.m_selection);
  d.doc.m_cmdManager.CreateCommand(33359, 0);
  ClickAt(d, {100, 15});
  d.view.OnMouseMove(0, d.Client({120, 150}));
  d.view.OnCmdMsg(kDragImageCommand, nullptr);
  int i = 0;
  for (auto _ : state) {
    d.view.OnCmdMsg(kDragImageCommand, nullptr);
    d.view.OnMouseMove(0, d.Client({120 + (i++ % 100), 150}));
    d.view.OnCmdMsg(kDragImageCommand, nullptr);
  }
  state.counters["selected"] = d.doc.m_selection.m_total;
  d.view.OnCmdMsg(kDragImageCommand, nullptr);
  d.view.OnRButtonDown(0, d.Client({100, 100}));
}
BENCHMARK(BM_BasePointCopyDragWithImageOf10000)->Unit(benchmark::kMillisecond);

}  // namespace
