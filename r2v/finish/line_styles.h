// Line-style recognition on composed records (pixel form): the member pieces of each
// composed record are collected and deleted, and a regular pattern of dashes and gaps among
// them marks the composed record dashed (class 1) or replaces it by solid (class 0) and
// dashed (class 1) pieces, the composed record then withheld (class 255).
#pragma once

#include <cstdint>

#include "r2v/r2vcallbacks.h"
#include "database/grow_list.h"
#include "database/records.h"

// One member piece of a composed record, in the order along its carrier; lengths in whole
// pixels. run is the length of the run of regular members the member belongs to, negated
// for a dash of the pattern.
struct VrDashMember {
  std::int32_t sx, sy, ex, ey;
  std::int32_t dash;
  std::int32_t gap;  // to the next member, 0 for the last
  std::int32_t run;
};
using VrMemberList = VrGrowList<VrDashMember>;

// Until no record with an owner is left: the pieces of the first owner found are deleted,
// their end points recorded and, with a non-null callback (never called), analysed.
void ExtractLineStyles(R2vAlignmentCallback callback);
// 1 when a pattern of at least three regular dashes was found and applied, else 0.
int AnalyseDashPattern(VrMemberList* list, V_Record* owner);
// Members along the longer axis of their box, each turned to run the same way.
void OrderLineMembers(VrMemberList* list);
// Members chained from the owner's start point, each turned to continue the previous one.
void OrderArcMembers(VrMemberList* list, V_Record* owner);
void SplitByDashPattern(VrMemberList* list, std::int32_t mean_dash, std::int32_t mean_gap, V_Record* owner);
// The point `distance` pixels from `point` along the owner's carrier: on a line away from
// (direction +1) or towards (-1) `from`; on a circle forward (+1, from the owner's start
// towards its end) or backward (-1).
VrPoint MoveAlongCarrier(VrPoint from, VrPoint point, std::int32_t distance, int direction, const V_Record* owner);
// A record of the owner's plain type from one point to the other with the owner's width and
// carrier, the given class, no junctions, owners or accumulator, linked into the current
// object; nothing for equal points.
void CreateStyledPiece(VrPoint from, VrPoint to, int cls, const V_Record* owner);
