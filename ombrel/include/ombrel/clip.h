// Clipping of a closed integer polygon against an integer rectangle, as the device
// fills boxes: parts outside the rectangle are pressed onto its border (clamped), so
// the result is again one closed polygon of the same inside area.
#pragma once

#include "ombrel/types.h"

namespace ombrel {

// `in` holds n points, the last equal to the first; out needs room for 4 points per input
// edge plus one. Answers the number of points written (closed again), 0 when nothing
// remains or no working memory could be had.
int _kCalClipPolygon(CRect rc, const CPoint* in, int n, CPoint* out);

}  // namespace ombrel
