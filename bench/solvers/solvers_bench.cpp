// Intersections per pair kind and the iterative tangent solvers. The snap search
// intersects every candidate pair on each mouse move: an ellipse pair should stay
// under 250 us, line and circle pairs under 1 us.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "figures/figguide.h"
#include "figures/linefigs.h"
#include "solvers/intersect.h"
#include "solvers/tangent.h"

using namespace quillarc;

namespace {

std::unique_ptr<CFigure> Line(CDPoint a, CDPoint b) {
  auto f = std::make_unique<CFigLine>();
  f->m_start = a;
  f->m_end = b;
  return f;
}
std::unique_ptr<CFigure> Circle(CDPoint c, double r) {
  auto f = std::make_unique<CFigCirc>();
  f->m_centre = c;
  f->m_radius = r;
  return f;
}
// The end points are computed from a0 and a1, in radians, so they lie on the circle. With centre
// (0, 0), r = 2, a0 = 0 and a1 = 2 they are (2, 0) and about (-0.83, 1.82).
std::unique_ptr<CFigure> Arc(CDPoint c, double r, double a0, double a1) {
  auto f = std::make_unique<CFigArc>();
  f->m_centre = c;
  f->m_radius = r;
  f->m_start = c + CDPoint(std::cos(a0), std::sin(a0)) * r;
  f->m_end = c + CDPoint(std::cos(a1), std::sin(a1)) * r;
  f->m_direction = 1;
  return f;
}
std::unique_ptr<CFigure> Oval(CDPoint c, double a, double b, double rot) {
  auto f = std::make_unique<CFigOval>();
  f->m_centre = c;
  f->m_a = a;
  f->m_b = b;
  f->m_rotation = rot;
  return f;
}
// t0 and t1 are ellipse parameters, not directions seen from the centre. With a = 3, b = 1.2 and t
// = -1 the point before rotation is about (1.62, -1.01), which lies in direction -0.56.
std::unique_ptr<CFigure> EArc(CDPoint c, double a, double b, double rot, double t0, double t1) {
  auto f = std::make_unique<CFigEArc>();
  f->m_centre = c;
  f->m_a = a;
  f->m_b = b;
  f->m_rotation = rot;
  auto at = [&](double t) {
    const double lx = a * std::cos(t), ly = b * std::sin(t);
    // The point is scaled by the half axes first and turned by rot afterwards; the other order
    // would put it off the rotated ellipse.
    return c + CDPoint(lx * std::cos(rot) - ly * std::sin(rot), lx * std::sin(rot) + ly * std::cos(rot));
  };
  f->m_start = at(t0);
  f->m_end = at(t1);
  f->m_direction = 1;
  return f;
}

// The figures are built by the caller, so their allocation is not timed. Temporaries in the
// caller's argument list live until this returns, which keeps both references valid through the
// loop.
void Pair(benchmark::State& state, const CFigure& a, const CFigure& b) {
  IntersectionPoints out;
  int count = 0;
  for (auto _ : state) {
    // The returned value and the points are both handed to DoNotOptimize, so the compiler cannot
    // drop the work as unused.
    benchmark::DoNotOptimize(IntersectFigures(a, b, &count, out, true));
    benchmark::DoNotOptimize(out);
  }
}

void BM_LineLine(benchmark::State& s) { Pair(s, *Line({0, 0}, {4, 4}), *Line({0, 4}, {4, 0})); }
void BM_LineCircle(benchmark::State& s) { Pair(s, *Line({-5, 1}, {5, 1.3}), *Circle({0, 0}, 2)); }
// These arcs lie on the circles of BM_CircleCircle, so the two timings compare directly. The
// circles cross twice, but only the crossing near (0.66, 1.89) falls between the end angles of
// both arcs.
void BM_ArcArc(benchmark::State& s) { Pair(s, *Arc({0, 0}, 2, 0, 2), *Arc({3, 1}, 2.5, 1.5, 4.5)); }
void BM_CircleCircle(benchmark::State& s) { Pair(s, *Circle({0, 0}, 2), *Circle({3, 1}, 2.5)); }
void BM_LineOval(benchmark::State& s) { Pair(s, *Line({-5, 0.3}, {5, 1.1}), *Oval({0, 0}, 3, 1.5, 0.4)); }
void BM_CircleOval(benchmark::State& s) { Pair(s, *Circle({1, 0.5}, 1.6), *Oval({0, 0}, 3, 1.5, 0.4)); }
void BM_OvalOval(benchmark::State& s) { Pair(s, *Oval({0, 0}, 3, 1.2, 0.2), *Oval({1.5, 0.5}, 2.5, 1.0, 1.1)); }
// The ellipses are those of BM_OvalOval, here cut down to parameter ranges.
void BM_EArcEArc(benchmark::State& s) {
  Pair(s, *EArc({0, 0}, 3, 1.2, 0.2, -1, 2.8), *EArc({1.5, 0.5}, 2.5, 1.0, 1.1, 0.5, 4.4));
}
// No arc crossing: the algebraic stage.
void BM_OvalOvalApart(benchmark::State& s) { Pair(s, *Oval({0, 0}, 2, 1, 0), *Oval({10, 0}, 2, 1, 0.3)); }
BENCHMARK(BM_LineLine);
BENCHMARK(BM_LineCircle);
BENCHMARK(BM_CircleCircle);
BENCHMARK(BM_ArcArc);
BENCHMARK(BM_LineOval);
BENCHMARK(BM_CircleOval);
BENCHMARK(BM_OvalOval);
BENCHMARK(BM_EArcEArc);
BENCHMARK(BM_OvalOvalApart);

void BM_RadiusTwoTangentsEllipse(benchmark::State& state) {
  // The figures are freed at the end of this declaration; e and c are objects of their own, and
  // setting them up stays outside the timed loop.
  const CurveData e = *Oval({0, 0}, 4, 2, 0.3), c = *Circle({9, 1}, 3);
  CDPoint centre;
  for (auto _ : state) benchmark::DoNotOptimize(SolveRadiusTwoTangents(1.2, {1, 2}, {6.5, 2}, e, c, &centre));
}
void BM_RadiusPointTangentEllipse(benchmark::State& state) {
  const CurveData e = *Oval({0, 0}, 4, 2, 0.3);
  CDPoint centre;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SolveRadiusPointTangentEllipse(1.5, {1.2, 2}, {2, 3.5}, {1.2, 2}, e, &centre));
  }
}
void BM_TwoPointsTangentEllipse(benchmark::State& state) {
  const CurveData e = *Oval({0, 0}, 4, 2, 0.3);
  CDPoint centre;
  double r;
  for (auto _ : state) {
    // The first two points lie above the ellipse, whose top is at about y = 2.25; (1.2, 2) is just
    // inside it.
    benchmark::DoNotOptimize(SolveTwoPointsTangentEllipse({1, 4}, {3, 3.5}, {1.2, 2}, e, &centre, &r));
  }
}
void BM_ThreeTangents(benchmark::State& state) {
  const CurveData a = *Circle({-6, 0}, 2), b = *Oval({0, -6}, 3, 1.5, 0.2), k = *Circle({6, 0}, 2);
  CDPoint centre;
  double r;
  for (auto _ : state) {
    // (-4, 0) and (4, 0) lie exactly on the two circles, on the sides facing each other. (0, -4.5)
    // would be the top of the oval without its rotation of 0.2, so it is only close to that curve.
    benchmark::DoNotOptimize(SolveThreeTangents({-4, 0}, {0, -4.5}, {4, 0}, a, b, k, &centre, &r));
  }
}
void BM_TwoTangentLine(benchmark::State& state) {
  const CurveData a = *Oval({-5, 0}, 2, 1, 0.4), b = *Oval({5, 0.5}, 1.5, 1, -0.3);
  CDPoint out[2];
  // Both points are above their ovals, whose tops are at about y = 1.21 and 1.55.
  for (auto _ : state) benchmark::DoNotOptimize(SolveTwoTangentLine({-5, 2}, {5, 2}, a, b, out));
}
BENCHMARK(BM_RadiusTwoTangentsEllipse);
BENCHMARK(BM_RadiusPointTangentEllipse);
BENCHMARK(BM_TwoPointsTangentEllipse);
BENCHMARK(BM_ThreeTangents);
BENCHMARK(BM_TwoTangentLine);

}  // namespace
