// Thinning: the centre set of a frame (positive values) thinned to lines one pixel wide
// with the same 8-connected topology and end points, by Hilditch's sequential rules in full
// passes until a pass deletes nothing. Surviving pixels keep their values (the widths that
// tracing reads); a run left without a pixel loses its value array.
#pragma once

#include "objects/frames.h"

// Thins in place and answers the frame. Out of memory for the row lists of a wide object:
// the frame is freed and "VrThinning - Insufficient memory" (level 6, code 6) is logged.
VrFrame* VrThinning(VrFrame* frame);
// The 8-connectivity number of a neighbourhood (x0 right, counter-clockwise; nonzero is
// present): how many of x0, x2, x4, x6 are absent with x(k+1) or x(k+2) present.
int VrConnectivityNumber(const std::int16_t x[8]);
// Applies the deletions of one row: marked (negative) pixels become 0, a run without a
// pixel left loses its array. Answers true when something was deleted.
bool VrThinApplyRow(FrameRecd* record);
