// Plain geometry records of curves, shared by the entities and the drawing device.
#pragma once

#include <cstdint>

#include "ombrel/types.h"

namespace ombrel {

// Circular arc: direction not 0 runs counter-clockwise from start to end.
struct tagMxARC {
  tagDVT2D centre, start, end;
  double radius = 0.0;
  std::int32_t dir = 1;
};

// Ellipse: semi-axis a along the direction of the angle, b perpendicular to it.
struct tagMxOVAL {
  tagDVT2D centre;
  double a = 0.0, b = 0.0, angle = 0.0;
};

struct tagMxEARC {
  tagDVT2D centre, start, end;
  double a = 0.0, b = 0.0, angle = 0.0;
  std::int32_t dir = 1;
};

}  // namespace ombrel
