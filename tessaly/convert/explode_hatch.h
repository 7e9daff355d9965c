// HATCH explosion: each pattern line family becomes parallel scan lines cut at
// the boundary crossings by the hatch style and into the family's dashes; a
// solid fill becomes lines HATCH_LDIST apart.
#pragma once

#include <vector>

#include "db/geometry.h"

namespace tessaly {

// One boundary edge: a line or a circular arc (radians, counter-clockwise).
struct HatchEdge {
  int loop = 0;   // a number per boundary path
  int flags = 0;  // the path's type flags (92)
  bool arc = false;
  Point2D p1{}, p2{};  // line
  Point2D centre{};
  double radius = 0, start = 0, end = 0;
  bool full = false;
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

struct HatchBoundary {
  std::vector<HatchEdge> edges;
  int style = 0;  // 75: 0 normal, 1 outer, 2 ignore
};

struct HatchPatternLine {
  double angle = 0;  // radians
  Point2D base{}, offset{};
  std::vector<double> dashes;
};

struct HatchSegment {
  Point2D a, b;
};

// The segments of one family over the boundary.
std::vector<HatchSegment> hatchPatternLine(const HatchBoundary& boundary, const HatchPatternLine& line);

// Replaces the HATCH at the position by its LINEs: mode 1 inside a new block
// "*X<n>" inserted in its place, mode 0 in place. A HATCH without boundary
// edges or pattern lines is deleted; a damaged boundary is dropped with a log line.
void explodeHatch(int slot, int listKind, int record, int index, int mode);

void installHatchExplosion();

}  // namespace tessaly
