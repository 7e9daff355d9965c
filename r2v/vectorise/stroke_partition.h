// Stroke partition and least-squares merging of the vectorisers.
//
// A stroke's direction-change points are cut into straight segments by an iterative
// Douglas-Peucker partition at a pixel tolerance. The pieces of a stroke (one per
// segment, each with the accumulator of its pixels) are then merged: consecutive pieces
// whose joint circle fit stays within 127/256 pixel RMS grow into arcs, arcs whose pixels
// also fit a line within one pixel become line-like arcs, and consecutive lines merge
// while their joint line fit stays within one pixel. Set on scanned pages beyond these
// residual tests: the half-stroke limit on merged lines' vertices, a ragged stroke's own
// allowance for circles, and short arcs taken for a ragged line's wiggle (below).
#pragma once

#include <cstdint>

#include "vectorise/least_squares.h"

struct VrSegment {
  std::uint16_t sx, sy, ex, ey;
};
inline constexpr std::uint16_t VR_SEGMENT_END = 0xFFFF;  // start x of the terminating segment

enum VrPieceKind : std::int32_t { VR_PIECE_LINE = 1, VR_PIECE_LINE_ARC = 2, VR_PIECE_ARC = 3 };

struct VrPiece {
  std::int32_t kind;
  // A line: centroid x, centroid y, and the unit direction (x in the low, y in the high
  // 16 bits); an arc: centre x, centre y, radius. Whole pixels.
  std::int32_t fit[3];
  V_Regres regres;
  bool curve;  // the curve mark: the stroke's pieces did not reduce to one line
};

// Terminator of a piece array; merged-away pieces leave null slots before it.
inline VrPiece* const VR_PIECES_END = reinterpret_cast<VrPiece*>(~std::uintptr_t{0});

// Breakpoints of the point list (indices, first 0, last count - 1, then -1); breaks needs
// room for count + 1 entries. The stack's allocation failure is fatal to the job and is
// reported with the calling vectoriser's source name.
void PRTITION(std::int16_t* breaks, const std::uint16_t* x, const std::uint16_t* y, int count, int tolerance,
              const char* source = "vrcadvtr.cpp");
// The largest distance of points first..last from their chord (truncated to whole pixels;
// 0 for a chord of length 0) and the index of that point, the later one on ties.
void vrMaxChordDeviation(int first, int last, const std::uint16_t* x, const std::uint16_t* y, int* distance,
                         int* index);
// One segment between each two consecutive breakpoints, then the terminator.
void vrBreaksToSegments(VrSegment* segments, const std::int16_t* breaks, const std::uint16_t* x,
                        const std::uint16_t* y);
// PRTITION, then vrBreaksToSegments; segments needs room for count entries.
void vrPartitionToSegments(int tolerance, VrSegment* segments, const std::uint16_t* x, const std::uint16_t* y,
                           int count, const char* source = "vrcadvtr.cpp");

// True when every vertex of segments first..last lies within `reach` (1/1024 pixel) of the
// line fitted to `acc`: a merged line must not leave the ink of the pieces it replaces.
bool VerticesNearFit(const V_Regres* acc, const VrSegment* segments, int first, int last, double reach);

// Merge the pieces in place; merged-away pieces are freed (vrFree) and their slots set to
// null, and the surviving piece's segment takes the end point of the last segment merged
// into it. scratch is the work accumulator of the vectoriser. half_width is half the
// stroke's width in tenths of a pixel: lines merge only while every segment vertex stays
// within it (at least a pixel, plus half a pixel of rounding) of the merged line; 0 leaves
// the merge to the fit's residual alone.
void vrMergePiecesArcs(V_Regres* scratch, VrSegment* segments, VrPiece** pieces, std::int32_t half_width = 0);
void vrMergePiecesLines(V_Regres* scratch, VrSegment* segments, VrPiece** pieces, std::int32_t half_width = 0);

// A stroke's end cap bends the end of its centre set aside: a piece at the first (with
// at_first) or last (with at_last) place that is no arc, no longer than one and a half stroke
// widths (half_width in tenths of a pixel), whose outer end lies within a stroke width of the
// course of the line or arc piece beside it, at least four times as long, is that piece's
// end. The line or arc keeps its own course and ends where the piece's end falls on it (on
// the arc's circle, towards its centre); the piece's points join its sums, and the piece is
// freed and its slot set to null.
void vrMergeEndHooks(VrSegment* segments, VrPiece** pieces, std::int32_t half_width, bool at_first, bool at_last);
