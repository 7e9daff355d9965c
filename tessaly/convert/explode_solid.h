// Fill lines for SOLIDs (SOLID_CNV 1): an INSERT of a new block "SOLIDFILL<n>"
// of horizontal LINEs covering the SOLID's area goes right after it.
#pragma once

#include <vector>

#include "db/geometry.h"

namespace tessaly {

struct FillSegment {
  Point3D a, b;
};

// The spacing of the fill lines over a height from y1 to y2: SOLID_LDIST, made
// smaller so that at least SOLID_LNUMMIN lines (3 when it is 0 or less) cross it.
double solidLineStep(double y1, double y2);

// The horizontal segments that fill the SOLID of corners p1, p2, p3, p4 (its
// outline runs p1, p2, p4, p3; z is ignored). Lines are SOLID_LDIST apart from
// the lowest corner up; a triangle when p3 and p4 coincide, two triangles when
// the outline's sides cross. No segment when the step is not above 1e-9 (all
// corners at one height) or the shape has no area.
std::vector<FillSegment> solidFillSegments(Point3D p1, Point3D p2, Point3D p3, Point3D p4);

// Adds the fill block and its INSERT after the SOLID at index (nothing when no
// line is made). The SOLID stays where it is.
void addSolidFill(int slot, int listKind, int record, int index);

void installSolidFill();

}  // namespace tessaly
