// Hatch patterns for the preview: each family's parallel lines kept where they run
// inside the boundary (the even-odd rule over all its loops) and cut into the family's
// dashes.
#pragma once

#include <QPointF>
#include <utility>
#include <vector>

namespace pravlet {

// One family of pattern lines as a hatch carries it, already scaled and turned: lines
// at the angle (degrees) through base + k offset for every whole k, with the dashes
// (above 0 a dash, below 0 a gap, 0 a dot) repeated from base along each line; no
// dashes: continuous lines.
struct HatchFamily {
  double angle = 0;
  QPointF base, offset;
  std::vector<double> dashes;
};

using HatchSegment = std::pair<QPointF, QPointF>;

// The pieces of the family's lines inside the boundary, whose chains of points (loops
// or single edges; together they close) are in the same units. A family needing more
// than 1000 lines over the boundary draws every n-th so that 1000 remain, and a run
// inside the boundary with more than 1000 dash repetitions, or past 200000 pieces in
// out, is drawn continuous.
void AppendHatchSegments(const std::vector<std::vector<QPointF>>& chains, const HatchFamily& family,
                         std::vector<HatchSegment>* out);

}  // namespace pravlet
