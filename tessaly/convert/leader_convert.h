// LEADERs drawn with simple entities for versions without them: the path as
// LINEs or one POLYLINE (a spline path sampled as a clamped cubic spline), an
// optional hook line towards the annotation, and the arrowhead as a SOLID
// triangle; in block mode all of it inside a new block "LEADER_n" placed by one
// INSERT where the LEADER was.
#pragma once

#include <vector>

#include "db/geometry.h"
#include "tessaly/tessaly.h"

namespace tessaly {

// The sampled spline path: the arrow tip V0, then samples per span of the
// clamped cubic spline through the arrow base and the vertices from the first
// one at least arrowLength from V0, ending along endTangent. Coincident
// consecutive nodes are merged.
std::vector<Point3D> leaderSplinePath(const std::vector<Point3D>& vertices, Point3D endTangent, int samples,
                                      double arrowLength);

// Replaces the LEADER at index (blockMode 1: by a block and its INSERT). A
// LEADER with fewer than two distinct vertices is deleted with a note.
void convertLeader(int slot, int listKind, int record, int index, int blockMode);

// Moves the LEADER's last vertex to the end of its hook line.
void adjustLeaderHook(int slot, Dat& leader);

void installLeaderConversion();

}  // namespace tessaly
