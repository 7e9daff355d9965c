// Line carriers taken from the ink: a traced centre line is a chain of whole pixels, and on
// an oblique stroke that chain lies up to half a diagonal step off the stroke's centre. The
// midpoints of the ink runs across the stroke, one per row (steep lines) or column (shallow
// ones), average that rounding out.
#pragma once

#include "rastkit/rastkit.h"

// Refits the carrier of every line and composed line of the current object in extended form
// through the midpoints of the ink runs that cross it, away from its ends, and moves its end
// points onto the new carrier. Runs longer or shorter than the stroke's cut by more than two
// pixels (a crossing, a touching stroke, a hole) are left out; a line keeps its carrier when
// fewer than eight runs are left or the refit would move it by a pixel or more, and keeps its
// direction (only moving across) with fewer than forty.
void Centre_lines_on_ink(rastImage image);
