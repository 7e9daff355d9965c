// The lines and circles the figure-operation tests build their fixtures from.
#pragma once

#include "figures/linefigs.h"

namespace quillarc::fixtures {

inline CFigLine* Line(CDPoint a, CDPoint b, int layer = 0) {
  auto* l = new CFigLine;
  l->m_start = a;
  l->m_end = b;
  l->SetLayer(layer);
  return l;
}

inline CFigCirc* Circle(CDPoint c, double r) {
  auto* f = new CFigCirc;
  f->m_centre = c;
  f->m_radius = r;
  return f;
}

}  // namespace quillarc::fixtures
