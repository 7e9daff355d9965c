// Drawing 100,000 mixed entities (70% lines, 10% arcs, 10% circles, 5% ellipses, 5%
// elliptic arcs; a third dashed and a third dotted) into an A3 bitmap at 200 dpi: the
// drawing model's whole-drawing pass onto its own raster surface, and the figure model's
// drawing of the same geometry onto a toolkit image in the same run.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "figures/figgroup.h"
#include "figures/linefigs.h"
#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/entities.h"
#include "ombrel/rasterdc.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"
#include "shell/quidevice.h"

namespace {

// Draws one list of random shapes through two models into bitmaps of equal pixel size. Each
// model's drawing is built on first use and kept for the rest of the process, so the timed loops
// only clear the bitmap and redraw. The shapes are in millimetres with y running up from the
// page's bottom. The first model keeps that and leaves the flip to its device scale, while the
// second has y flipped as its figures are built.
constexpr int kEntities = 100000;
constexpr double kPageW = 420, kPageH = 297, kPixPerMM = 200 / 25.4;
// 200 / 25.4 is about 7.874 pixels per mm, so 420 × 297 mm gives 3307.1 × 2338.6, cut to 3307 ×
// 2338 pixels.
const int kBitmapW = static_cast<int>(kPageW * kPixPerMM), kBitmapH = static_cast<int>(kPageH * kPixPerMM);

// style runs from 0 to 2 and each model maps it to its own line type. The other fields are read by
// kind: dx and dy for lines, r and the angles for curves.
struct Shape {
  int kind, style;
  double x, y, dx, dy, r, a0, a1;
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = [] {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(0, kPageW), y(0, kPageH), d(-20, 20), r(1, 15), a(0, 6.28);
    std::vector<Shape> out;
    for (int i = 0; i < kEntities; ++i) {
      const int k = i % 20;
      // The kind repeats every 20 shapes and the style every 3. These share no factor, so each
      // kind meets every style within 60 shapes; a style cycle of 4 or 5 would tie some styles to
      // certain kinds.
      out.push_back({k < 14 ? 0 : k < 16 ? 1 : k < 18 ? 2 : k < 19 ? 3 : 4, i % 3, x(rng), y(rng), d(rng), d(rng), r(rng),
                     a(rng), a(rng)});
    }
    return out;
  }();
  return shapes;
}

ombrel::CMxBase& Drawing() {
  using namespace ombrel;
  static CMxBase* db = [] {
    // The environment is loaded before the drawing and its entities are created.
    kMixLoadEnv(nullptr, 0);
    auto* base = new CMxBase;
    for (const Shape& s : Shapes()) {
      const tagDVT2D c{s.x, s.y};
      CMxEnt* e;
      if (s.kind == 0) {
        auto* l = new CMxLine;
        l->m_start = c, l->m_end = {s.x + s.dx, s.y + s.dy};
        e = l;
      } else if (s.kind == 1) {
        auto* a = new CMxArc;
        a->centre = c, a->radius = s.r, a->dir = 1;
        a->start = {s.x + s.r * std::cos(s.a0), s.y + s.r * std::sin(s.a0)};
        a->end = {s.x + s.r * std::cos(s.a1), s.y + s.r * std::sin(s.a1)};
        e = a;
      } else if (s.kind == 2) {
        auto* ci = new CMxCirc;
        ci->m_centre = c, ci->m_radius = s.r;
        e = ci;
      } else if (s.kind == 3) {
        auto* o = new CMxOval;
        o->centre = c, o->a = s.r, o->b = s.r / 2, o->angle = s.a0;
        e = o;
      } else {
        auto* ea = new CMxEarc;
        ea->centre = c, ea->a = s.r, ea->b = s.r / 2, ea->angle = 0, ea->dir = 1;
        ea->start = {s.x + s.r * std::cos(s.a0), s.y + s.r / 2 * std::sin(s.a0)};
        ea->end = {s.x + s.r * std::cos(s.a1), s.y + s.r / 2 * std::sin(s.a1)};
        e = ea;
      }
      e->m_attr.m_color = 1;
      // Styles 0, 1, 2 become line types 1, 2, 3 here, while the figure model takes the style
      // number unchanged.
      e->m_attr.m_ltype = static_cast<std::uint8_t>(1 + s.style);  // solid, dashed, dotted
      base->ckInc(e, 1, 0, nullptr);
    }
    return base;
  }();
  return *db;
}

void BM_OmbrelDrawA3(benchmark::State& state) {
  using namespace ombrel;
  CMxBase& db = Drawing();
  CKBitmap bitmap(kBitmapW, kBitmapH);
  CKRasterDC raster(&bitmap);
  CKDC dc;
  // The origin sits at the bitmap's bottom edge and the y scale is negative, so a larger y in the
  // drawing lands on a higher row of the picture.
  dc.kInit(0, kBitmapH, kPixPerMM, -kPixPerMM);
  dc.m_pDC = &raster;
  dc.m_pBase = &db;
  // The view is given in drawing millimetres, not pixels, and covers the whole page.
  dc.ckSetViewReg2D(CKDReg2D(0, 0, kPageW, kPageH));
  for (auto _ : state) {
    // Clearing is part of the timed pass. Without it, later passes would draw over a finished
    // picture.
    bitmap.Fill(0xFFFFFF);
    dc.kBeginDraw();
    db._ckDrawDIB(&dc, 0);
    dc.kEndDraw();
    benchmark::ClobberMemory();
  }
  // Counts pixels that are not white after the last pass; zero would mean that nothing was drawn.
  state.counters["ink"] = bitmap.CountNot(0xFFFFFF);
}
BENCHMARK(BM_OmbrelDrawA3)->Unit(benchmark::kMillisecond);

// QGuiApplication keeps references to argc and argv, so they are static and outlive this call. The
// platform variable must be set before the application is constructed; the final 0 keeps a value
// already present in the environment.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "ombrel_draw_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

quillarc::CFigGroup& Figures() {
  using namespace quillarc;
  static CFigGroup* list = [] {
    auto* l = new CFigGroup;
    for (const Shape& s : Shapes()) {
      // The figure model's y runs down from the page's top.
      const CDPoint c(s.x, kPageH - s.y);
      CStyledFigure* f;
      if (s.kind == 0) {
        auto* fl = new CFigLine;
        // With the page flipped, dy changes sign too: y = 100 and dy = 5 give a start at 197 and
        // an end at 192, which is 297 - 105.
        fl->m_start = c, fl->m_end = c + CDPoint(s.dx, -s.dy);
        f = fl;
      } else if (s.kind == 1) {
        auto* a = new CFigArc;
        a->m_centre = c, a->m_radius = s.r;
        // The sine is negated for the same reason, so the end point matches the one in the other
        // model.
        a->m_start = c + CDPoint(s.r * std::cos(s.a0), -s.r * std::sin(s.a0));
        a->m_end = c + CDPoint(s.r * std::cos(s.a1), -s.r * std::sin(s.a1));
        f = a;
      } else if (s.kind == 2) {
        auto* ci = new CFigCirc;
        ci->m_centre = c, ci->m_radius = s.r;
        f = ci;
      } else if (s.kind == 3) {
        auto* o = new CFigOval;
        o->m_centre = c, o->m_a = s.r, o->m_b = s.r / 2, o->m_rotation = s.a0;
        f = o;
      } else {
        auto* ea = new CFigEArc;
        ea->m_centre = c, ea->m_a = s.r, ea->m_b = s.r / 2;
        ea->m_start = c + CDPoint(s.r * std::cos(s.a0), -s.r / 2 * std::sin(s.a0));
        ea->m_end = c + CDPoint(s.r * std::cos(s.a1), -s.r / 2 * std::sin(s.a1));
        f = ea;
      }
      f->m_lineType = s.style;
      l->AddFigure(f);
    }
    return l;
  }();
  return *list;
}

void BM_FigureModelDrawA3(benchmark::State& state) {
  using namespace quillarc;
  EnsureApplication();
  CFigGroup& list = Figures();
  QImage image(kBitmapW, kBitmapH, QImage::Format_RGB32);
  qui::CDC dc(&image);
  QuiDevice device(&dc);
  CDrawContext ctx;
  ctx.m_dc = &device;
  ctx.m_pass = 3;
  // Figures are in millimetres and the page rectangle below is in pixels; this scale joins the
  // two.
  ctx.m_scaleX = ctx.m_scaleY = kPixPerMM;
  ctx.m_page = {0, 0, kBitmapW, kBitmapH};
  for (auto _ : state) {
    image.fill(Qt::white);
    // Reset before each Draw, so that no pass depends on the drawing state left by the one before.
    ResetDrawingState();
    list.Draw(&ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FigureModelDrawA3)->Unit(benchmark::kMillisecond);

}  // namespace
