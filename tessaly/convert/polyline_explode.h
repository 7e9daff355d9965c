// Polylines, polygon meshes and polyface meshes replaced by LINEs and ARCs:
// straight segments become LINEs, bulged ones ARCs, the edges of a mesh and the
// visible edges of a polyface LINEs, and with POLYLINE_CNV 2 a wide segment its
// outline. Vertex z and the elevation are dropped: everything lies at z = 0.
#pragma once

#include <vector>

#include "db/geometry.h"
#include "tessaly/tessaly.h"

namespace tessaly {

struct PolySegment {
  int kind;  // 0 line, 1 arc
  Point2D start, end;  // a line's ends
  Point2D centre;      // an arc's centre, radius and angles (degrees, counter-clockwise)
  double radius, startDeg, endDeg;
  double startWidth, endWidth;
};

// The arc of the bulged segment p1 -> p2: centre, radius and angles in degrees
// (normalised to [0, 360)), always counter-clockwise (a negative bulge
// exchanges the ends). 0 when the three points are collinear.
int bulgeToArc(Point2D p1, Point2D p2, double bulge, Point2D* centre, double* radius, double* startDeg,
               double* endDeg);

// The segments of the POLYLINE (with the VERTEX data sets that follow it in
// dats[0 .. available)) or LWPOLYLINE at dats[0]. false when a polygon mesh's
// vertex count does not match M x N (the note is written). runLength receives
// the data sets the polyline takes (POLYLINE to SEQEND, or 1).
bool collectPolySegments(const Dat* dats, int available, std::vector<PolySegment>& segments, int& runLength);

// Explodes the POLYLINE or LWPOLYLINE at index in place; the number of segments
// made, 0 when it was left alone (see explodePolylineActs for when it acts).
int explodePolyline(int slot, int listKind, int record, int index, int versionTest, int insideExplosion);

void installPolylineExplosion();

}  // namespace tessaly
