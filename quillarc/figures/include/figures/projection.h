// Projections of a point onto the curves of figures: the feet that ProjectPoint answers.
#pragma once

#include "geometry/points.h"

namespace quillarc {

// Foot of the perpendicular from p on the infinite line a-b; a and 0 when |b - a| < 1e-20.
int ProjectPointOnLine(CDPoint p, CDPoint a, CDPoint b, CDPoint* out);
// centre + radius (p - centre) / |p - centre|; centre + (radius, 0) and 0 when p is
// within 1e-20 of the centre.
int NearestPointOnCircle(CDPoint p, CDPoint centre, double radius, CDPoint* out);
// Radial projection onto the ellipse; 0 and no output when it is undefined.
int NearestPointOnEllipse(CDPoint p, CDPoint centre, double a, double b, double rotation, CDPoint* out);
// The segment of a point chain nearest to p (closed chains include the segment from
// the last point back to the first, index n - 1); 0 when no segment has a length.
int NearestChainSegment(CDPoint p, int n, const CDPoint* points, bool closed, int* index, double* dist2);

}  // namespace quillarc
