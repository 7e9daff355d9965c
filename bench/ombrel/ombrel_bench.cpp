// Transforms and extents of 1,000,000 mixed entities (70% lines, 10% arcs, 10% circles,
// 5% ellipses, 5% elliptic arcs), in the drawing model's classes and in the figure
// model's, on the same geometry in the same run: move, rotate, scale and mirror every
// one, then take the box of all.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "geometry/points.h"
#include "figures/linefigs.h"
#include "ombrel/display.h"
#include "ombrel/entities.h"

namespace {

// Times the same four transforms and one overall box on two object models fed from one list of
// random shapes. Shapes() makes that list once and both builders read it in order, so entry i has
// the same coordinates in either model. Each benchmark builds its own objects before the timed
// loop, and the loop changes them in place, so every pass starts from where the last one ended. A
// sign flipped after each pass alternates enlarging and shrinking, which keeps sizes from growing
// with the number of passes.
constexpr int kEntities = 1000000;

// kind is 0 line, 1 arc, 2 circle, 3 ellipse, 4 elliptic arc. Only lines use dx and dy. r is a
// radius, or the first semi-axis with r / 2 as the second. a0 and a1 are radians: the ends of an
// arc, while an ellipse takes a0 as its rotation.
struct Shape {
  int kind;
  double x, y, dx, dy, r, a0, a1;
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = [] {
    // The fixed seed repeats the same sequence in every run. Each shape takes seven draws whatever
    // its kind, so changing the mix leaves the coordinates alone.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(0, 1189), y(0, 841), d(-20, 20), r(1, 30), a(0, 6.28);
    std::vector<Shape> out;
    out.reserve(kEntities);
    for (int i = 0; i < kEntities; ++i) {
      // Twenty consecutive shapes hold 14 lines, 2 arcs, 2 circles, 1 ellipse and 1 elliptic arc.
      // One million divides by 20, so the shares are exact.
      const int k = i % 20;
      out.push_back({k < 14   ? 0
                     : k < 16 ? 1
                     : k < 18 ? 2
                     : k < 19 ? 3
                              : 4,
                     x(rng), y(rng), d(rng), d(rng), r(rng), a(rng), a(rng)});
    }
    return out;
  }();
  return shapes;
}

std::vector<std::unique_ptr<ombrel::CMxEnt>> BuildOmbrel() {
  using namespace ombrel;
  std::vector<std::unique_ptr<CMxEnt>> out;
  out.reserve(kEntities);
  for (const Shape& s : Shapes()) {
    const tagDVT2D c{s.x, s.y};
    CMxEnt* e = nullptr;
    switch (s.kind) {
      case 0: {
        auto* l = new CMxLine();
        l->m_start = c, l->m_end = {s.x + s.dx, s.y + s.dy};
        e = l;
        break;
      }
      case 1: {
        auto* a = new CMxArc();
        a->centre = c, a->radius = s.r, a->dir = 1;
        // The ends are computed from centre and radius so that they lie on the circle: centre x
        // 100, radius 10 and a0 = 0 start the arc at x = 110.
        a->start = {s.x + s.r * std::cos(s.a0), s.y + s.r * std::sin(s.a0)};
        a->end = {s.x + s.r * std::cos(s.a1), s.y + s.r * std::sin(s.a1)};
        e = a;
        break;
      }
      case 2: {
        auto* ci = new CMxCirc();
        ci->m_centre = c, ci->m_radius = s.r;
        e = ci;
        break;
      }
      case 3: {
        auto* o = new CMxOval();
        o->centre = c, o->a = s.r, o->b = s.r / 2, o->angle = s.a0;
        e = o;
        break;
      }
      default: {
        auto* ea = new CMxEarc();
        ea->centre = c, ea->a = s.r, ea->b = s.r / 2, ea->angle = 0, ea->dir = 1;
        // The angle is the ellipse's parameter, not a polar direction. These offsets are not
        // rotated, so the points lie on the curve only while angle stays 0.
        ea->start = {s.x + s.r * std::cos(s.a0), s.y + s.r / 2 * std::sin(s.a0)};
        ea->end = {s.x + s.r * std::cos(s.a1), s.y + s.r / 2 * std::sin(s.a1)};
        e = ea;
        break;
      }
    }
    // Runs once the geometry fields are set, and outside the timed loop.
    e->ckCalReg2D(nullptr, nullptr);
    out.emplace_back(e);
  }
  return out;
}

std::vector<std::unique_ptr<quillarc::CFigure>> BuildFigures() {
  using namespace quillarc;
  std::vector<std::unique_ptr<CFigure>> out;
  out.reserve(kEntities);
  for (const Shape& s : Shapes()) {
    const CDPoint c(s.x, s.y);
    CFigure* f = nullptr;
    switch (s.kind) {
      case 0: {
        auto* l = new CFigLine;
        l->m_start = c, l->m_end = c + CDPoint(s.dx, s.dy);
        f = l;
        break;
      }
      case 1: {
        auto* a = new CFigArc;
        a->m_centre = c, a->m_radius = s.r;
        a->m_start = c + CDPoint(s.r * std::cos(s.a0), s.r * std::sin(s.a0));
        a->m_end = c + CDPoint(s.r * std::cos(s.a1), s.r * std::sin(s.a1));
        f = a;
        break;
      }
      case 2: {
        auto* ci = new CFigCirc;
        ci->m_centre = c, ci->m_radius = s.r;
        f = ci;
        break;
      }
      case 3: {
        auto* o = new CFigOval;
        o->m_centre = c, o->m_a = s.r, o->m_b = s.r / 2, o->m_rotation = s.a0;
        f = o;
        break;
      }
      default: {
        auto* ea = new CFigEArc;
        ea->m_centre = c, ea->m_a = s.r, ea->m_b = s.r / 2;
        ea->m_start = c + CDPoint(s.r * std::cos(s.a0), s.r / 2 * std::sin(s.a0));
        ea->m_end = c + CDPoint(s.r * std::cos(s.a1), s.r / 2 * std::sin(s.a1));
        f = ea;
        break;
      }
    }
    out.emplace_back(f);
  }
  return out;
}

// 0.28² + 0.96² = 0.0784 + 0.9216 = 1, so the pair is a pure turn of about 16.3 degrees and adds
// no scaling of its own.
constexpr double kSin = 0.28, kCos = 0.96;  // a turn, and its inverse on the next pass

void BM_OmbrelTransformsAndExtents(benchmark::State& state) {
  ombrel::kMixLoadEnv(nullptr, 0);
  auto entities = BuildOmbrel();
  const ombrel::tagDVT2D c{600, 400};
  double sign = 1;
  for (auto _ : state) {
    for (auto& e : entities) {
      e->ckMove(1.5, -2.5);
      e->ckRotate(c, sign * kSin, kCos, nullptr);
      // The factors cancel over two passes, as 1.25 × 0.8 = 1: a radius of 30 becomes 37.5 and
      // then 30 again.
      e->ckScale(c, sign > 0 ? 1.25 : 0.8, nullptr);
      e->_ckMirror(400);
    }
    ombrel::CKDReg2D all, box;
    all.kPreReg();
    for (auto& e : entities) {
      e->ckGetReg2D(&box);
      all.kExpand(box);
    }
    benchmark::DoNotOptimize(all);
    sign = -sign;
  }
  // One item is an entity with all four transforms and its box, not a single operation.
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_OmbrelTransformsAndExtents)->Unit(benchmark::kMillisecond);

void BM_FigureModelTransformsAndExtents(benchmark::State& state) {
  auto figures = BuildFigures();
  const quillarc::CDPoint c(600, 400);
  double sign = 1;
  for (auto _ : state) {
    for (auto& f : figures) {
      f->Move(1.5, -2.5);
      // The cosine comes before the sine here, the reverse of ckRotate; swapping them would give a
      // different turn.
      f->Rotate(&c, kCos, sign * kSin);
      f->Scale(&c, sign > 0 ? 1.25 : 0.8);
      f->MirrorY(400);
    }
    quillarc::CBBox all, box;
    for (auto& f : figures) {
      f->GetExtent(&box);
      all.Union(box);
    }
    benchmark::DoNotOptimize(all);
    sign = -sign;
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_FigureModelTransformsAndExtents)->Unit(benchmark::kMillisecond);

}  // namespace
