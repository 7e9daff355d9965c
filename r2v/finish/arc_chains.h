// Runs of short lines and arcs that together follow one round stroke, handed out as one arc.
#pragma once

#include <cstdint>
#include <vector>

#include "rastkit/rastkit.h"

// A line, arc or circle as it is handed out, in pixels: an arc runs anticlockwise on the page
// (its angle falling, y down) from (sx, sy) to (ex, ey) about (cx, cy); a circle has only
// its centre and radius.
struct Chain_figure {
  enum Shape : std::uint8_t { kLine, kArc, kCircle };
  Shape shape;
  std::int32_t kind;   // the kind handed out
  std::int32_t width;  // the stroke's width handed out (1/1024 pixel)
  double sx, sy, ex, ey, cx, cy, r;
  bool gone;           // joined into another figure: not handed out
};

// Joins runs of lines and arcs of one kind and width that meet end to end where no third
// figure is, turn one way at each joint (45 degrees at most) and whose ink lies on one circle
// into one arc fitted to that ink: a round stroke that noise or junctions broke into pieces
// each of which fit a line came out as a chain. A run is joined only when its arc's sagitta is
// a stroke or more, its circle found the stroke's ink along most of it and the ink's middles
// lie within half a stroke of the circle fitted through them, and the ink of each figure of it
// lies no worse on that circle than on its own line or circle (a polygon's or polyline's
// sides, a straight line leaving a round tangentially and two rounds of other radii meeting
// tangentially stay apart). Lines whose ends met a joined run's ends follow them onto the new
// circle; one line that ran on over the arc's ink nearly along its tangent ends where it
// touches the circle, the arc reaching that point.
void Join_arc_chains(std::vector<Chain_figure>& figures, rastImage image);
