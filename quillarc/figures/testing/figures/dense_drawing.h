// The dense converted A0 drawing of the figure-model and DXF benchmarks: 200,000
// figures, 70% lines, 10% arcs, 5% circles, 10% polylines of 8 vertices, 5% texts,
// spread over four layers.
#pragma once

#include <cmath>
#include <random>

#include "figures/figgroup.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"

namespace quillarc::bench {

inline constexpr int kFigures = 200000;
inline const PageSize kA0{1189, 841};

inline void BuildDrawing(CFigGroup& list) {
  // The fixed seed repeats the same sequence on every run, so timings are taken on the same
  // drawing.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(0, kA0.width), y(0, kA0.height), d(-20, 20);
  for (int i = 0; i < kFigures; ++i) {
    // Each value stands for 5% of the figures: 0 to 13 are lines, 14 and 15 arcs, 16 circles, 17
    // and 18 polylines, 19 texts.
    const int kind = i % 20;
    const CDPoint p(x(rng), y(rng));
    CFigure* fig;
    if (kind < 14) {
      auto* l = new CFigLine;
      l->m_start = p;
      l->m_end = p + CDPoint(d(rng), d(rng));
      fig = l;
    } else if (kind < 16) {
      auto* a = new CFigArc;
      a->m_centre = p;
      a->m_radius = 5;
      // From the east point to the north one, as y grows down the page: a quarter of the circle.
      a->m_start = p + CDPoint(5, 0);
      a->m_end = p + CDPoint(0, -5);
      fig = a;
    } else if (kind < 17) {
      auto* c = new CFigCirc;
      c->m_centre = p;
      c->m_radius = 3;
      fig = c;
    } else if (kind < 19) {
      auto* poly = new CFigPoly;
      for (int v = 0; v < 8; ++v) poly->AddVertex(p.x + v, p.y + std::sin(v) * 3, 1);
      fig = poly;
    } else {
      auto* t = new CFigText;
      t->m_position = p;
      t->m_width = 20;
      t->m_height = 3.5;
      t->m_text = "寸法 120";
      fig = t;
    }
    // 20 is a multiple of 4, so the layer follows from the kind: circles all fall on layer 0,
    // texts all on layer 3.
    fig->SetLayer(i % 4);
    list.AddFigure(fig);
  }
}

}  // namespace quillarc::bench
