// Desegmentation of arcs (pixel form): runs of arc records, or of line-like arcs, lying on
// one common circle become one composed arc owning them (a composed circle when the run
// closes, a composed line-like arc when line-like pieces still fit a straight line). The
// circle is refitted as the run grows, through shared junctions (gap 0) or, with a gap,
// through a curved window of the current locational tree that follows the circle beyond
// the run's end; members that meet are then combined. Wide flat arcs drawn as chains of
// short lines are found as triples of lines on one circle and grown the same way.
#pragma once

#include <cstdint>

#include "database/records.h"

// Seeds are the records of type t (owned ones included) with trunc(pntlength x 6 / width)
// at least s and a radius of at least 16, not yet consumed by a run; candidates the records
// of the types in mask m. A run is committed when its points x 5 / its weighted mean width
// reach p.
void Deseg_type_pass(std::int16_t t, std::uint16_t m, std::int16_t g, std::int16_t p, std::int16_t s);

// Arcs from triples of short unowned lines whose ends meet along one circle, grown through
// windows of length up to g of the current locational tree. Does nothing for g <= 0.
void Spatial_deseg_arcs(std::int16_t g);

// The window looking along the circle beyond a run's end point (start_side 0) or start
// point: it begins 10 pixels behind the point and follows the circle for `length` pixels
// (at least 10), widening from 10 to 30 pixels either side. Fills 2n + 2 vertices (n from 1
// to 12, at most 26) in the windows' rotational sense and answers their number; 0 for a
// radius below 1.
int Curved_end_window(const V_Circular& circle, VrPoint point, int start_side, std::int16_t length, VrPoint* polygon);
