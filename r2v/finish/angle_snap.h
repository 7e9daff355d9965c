// Rectifying the CAD result of the database in use, in extended-integer form: free lines
// nearly parallel to one of the caller's angles turn to it exactly (on a page scanned turned,
// to the angle turned by the page's skew, which its long lines tell) and move onto that angle's
// grid lines, or are marked when a neighbour lies at the angle's line spacing; free arcs
// ending on axis-parallel lines get the centre that makes them meet those lines at their
// extreme points. End points never move.
#pragma once

#include <cstdint>

#include "rastkit/rastkit.h"
#include "database/grow_list.h"
#include "database/records.h"

// The mark of a line turned to a rectify angle (type word).
inline constexpr std::uint16_t VR_ANGLE_SNAPPED = 0x0080;

// A line waiting for spacing detection with the index of its rectify pair.
struct VrSpacingEntry {
  V_Record* line;
  std::int32_t pair;
};
using VrSpacingList = VrGrowList<VrSpacingEntry>;

// The rectify information is read as pairs of vertices (P, Q), at most 32 (its first 64
// vertices): the angle is -Q.x radians, P the origin of its grid lines and Q.y their spacing
// in pixels (0: none given). With a nonzero rectify value, pairs with a negative P.x detect
// their spacing instead of snapping to a grid, and write it back into Q.y. The use-width
// switches take each line's width in place of the tolerance.
void SnapLineAngles(double ortho_tolerance, int ortho_use_width, double grid_tolerance, int grid_use_width,
                    gPgon* rectify_info, int rectify_value);
// Moves the line's centroid onto the nearest grid line (spacing times 1024) parallel to the
// direction through the origin (times 1024) when it lies within the tolerance of it; 1 when
// moved.
int SnapLineToGrid(V_Record* line, std::int64_t spacing, double grid_tolerance, int grid_use_width, std::int32_t ox,
                   std::int32_t oy, std::int16_t ux, std::int16_t uy);
// Finds the spacing of each pair with none given (written back to its Q.y) and raises the
// flag byte (at most 2) of each pair of overlapping lines of a pair that lie that far apart.
void DetectLineSpacing(VrSpacingList* list, gPoint* vertices, int grid_use_width, double grid_tolerance);

// The spacing histogram of the engine context: 30 bins of (value, count).
void SpacingHistogramReset();
// Counts the value in the first bin within the tolerance of it or in a new bin; 0 when no bin
// was free or the value is 0 (no distance to count).
int SpacingHistogramAdd(std::int32_t value, std::int32_t tolerance);
// The value of the first fullest bin; 0 when the histogram is empty.
std::int32_t SpacingHistogramMode();

// Refits every free arc or circle that ends on axis-parallel lines and replaces its
// accumulator by its four extreme points (by points round the circle when one of them lies
// beyond the page's top or left edge).
void SnapArcCentres();
int FitArcToEndLines(V_Record* arc);
// The first line or composed line listed at the junction whose direction is exactly
// vertical (x component 0) or horizontal (y component 0).
V_Record* FindVerticalLink(V_Record* junction);
V_Record* FindHorizontalLink(V_Record* junction);
