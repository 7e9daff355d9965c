// The vectorisers: one analysed trace graph becomes one result object.
//
// The stroke pass turns each thin stretch of a link into straight and circular pieces
// (CAD) or lines and curves (MAP), joined by nodes at bends and by the junctions of the
// graph; thick stretches are cut out as links of their own. The filled-area pass then
// makes one blob per connected group of thick links: a blob not much wider than the lines
// meeting in it stays their plain junction, a wider one is painted as a union of discs
// into per-row run lists and every column of overlapping runs becomes a filled disc or an
// outline polygon. Every graph vertex left becomes a blob of its own.
//
// The trace graph is consumed. Out of memory frees the graph and everything made so far,
// then logs "<vectoriser> - Insufficient memory" (or the run or shape routine's line) at
// level 6 with code 6, which ends the job; null where the fatal handler returns.
#pragma once

#include <cstdint>

#include "vectorise/stroke_partition.h"
#include "jobs/recognition_parameters.h"
#include "database/records.h"
#include "objects/tracing.h"

// Shape kinds of a blob's shape list.
inline constexpr std::int16_t VR_SHAPE_POLYGON = 0x200;
inline constexpr std::int16_t VR_SHAPE_DISC = 0x300;
inline constexpr std::int16_t VR_SHAPE_LINE_POLYGON = 0x400;  // attached to the blob's lines
inline constexpr std::int16_t VR_SHAPE_LINE_DISC = 0x500;

// The values after a shape's head: a polygon's points as (x, y) pairs ended by an x of
// 0xFFFF; a disc's centre x, centre y and radius.
inline std::uint16_t* VrShapeValues(VrFillShape* shape) { return reinterpret_cast<std::uint16_t*>(shape + 1); }
inline const std::uint16_t* VrShapeValues(const VrFillShape* shape) {
  return reinterpret_cast<const std::uint16_t*>(shape + 1);
}

// Result object of one trace graph (type 15, extent of the graph, records in creation
// order per type). TextMax is the small-object size (0 stands for 5).
V_Record* vrCadVectorizer(VrTraceGraph* graph, const vrRecogParam* param);
// The same without arcs: a stroke that is not straight becomes a curve record. TextMax is
// the small-object size (0 stays 0; objects within 50 x 50 are small too), Smoothing the
// partition tolerance of the others.
V_Record* vrMapVectorizer(VrTraceGraph* graph, const vrRecogParam* param);

// Curve merging of the MAP vectoriser: every piece gets its line; all pieces become one
// line when their joint fit is within one pixel; otherwise straight ends within half a
// pixel are absorbed into the first and the last piece. Merged-away slots are removed
// (pieces and segments keep their order) and the first piece gets the curve mark when
// more than one is left. With half_width (half the stroke in tenths of a pixel) a merge
// also needs every segment vertex within it (at least a pixel, plus half a pixel of
// rounding) of the merged line: a fit within a pixel on average may still leave the ink
// where a long straight piece takes in the start of a bend.
void vrMergePiecesCurve(V_Regres* scratch, VrSegment* segments, VrPiece** pieces, std::int32_t half_width = 0);

// --- Filled areas ---------------------------------------------------------------------

struct VrRun {
  VrRun* prev;
  VrRun* next;
  std::uint16_t first, last;
};

// Sorted, disjoint, not touching runs per row from first_row to last_row.
struct VrRunMap {
  VrRunMap* next;
  std::uint16_t first_row, last_row;
  VrRun** rows;
};

// An empty run map over the rows; runs and maps come from the accounted heap and a failure
// is reported as the run routine's ("PRTITION2 - Insufficient memory").
VrRunMap* vrCreateRunMap(std::uint16_t first_row, std::uint16_t last_row);
void vrFreeRunMap(VrRunMap* map);
// Adds the span first..last of a row, merging it with the runs it touches; rows outside
// the map are ignored.
void PRTITION2(VrRunMap* map, std::int32_t row, std::int32_t first, std::int32_t last);
// Adds the disc of the radius (midpoint circle, 16-bit arithmetic); radius 1 is a plus.
void vrPaintDiscSpans(VrRunMap* map, std::int32_t cx, std::int32_t cy, std::int32_t r);
std::int64_t vrRunMapArea(const VrRunMap* map);
// Takes one column of overlapping runs (at most 999) from the top: their first columns,
// last columns and rows, each list ended by 0xFFFF, and their pixel count. The number of
// runs taken, 0 when the map is empty.
std::int32_t vrTakeRunColumn(VrRunMap* map, std::uint16_t* left, std::uint16_t* right, std::uint16_t* rows,
                             std::int64_t* pixels);
// The shape of one column from its left and right edge segments (each list ended by the
// terminator) and its pixel count: a filled disc at the blob's centre when the column is a
// round blob, otherwise the outline polygon down the left edge and back up the right one.
VrFillShape* FILLRCG(const VrSegment* left, const VrSegment* right, std::int64_t pixels, const V_Record* blob);
