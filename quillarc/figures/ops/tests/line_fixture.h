// The line every figure-operation test builds its fixtures from.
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

}  // namespace quillarc::fixtures
