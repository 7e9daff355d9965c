// The raster-to-vector job drivers and the raster snap: the engine's image is converted in
// CAD mode (lines, arcs, circles, shapes) or MAP mode (lines, polylines), the result
// database goes through the desegmentation and finishing passes, and every entity is handed
// to the caller's result callback, one call per entity; progress goes to the one progress
// callback. One job runs at a time on the caller's thread.
//
// A page whose column and row resolutions differ (fax) is recognised on square pixels at its
// finer resolution, so that a circle is round where it is fitted; its results still come in
// the page's own pixels, radii and widths in column pixels.
//
// Statuses: 0 done (also when nothing was handed out), 20 the image gave no result at all,
// 24 failure (an internal error, or a job started from inside a callback), 27 out of
// memory. A failing job hands out nothing more and frees everything it made; entities
// already handed out stay the caller's.
#pragma once

#include <cstdint>

#include "r2v/r2vcallbacks.h"
#include "rastkit/rastkit.h"

// Result kinds.
inline constexpr std::int32_t R2V_LINE = 1;
inline constexpr std::int32_t R2V_ARC = 2;
inline constexpr std::int32_t R2V_CIRCLE = 3;
inline constexpr std::int32_t R2V_SHAPE = 4;
inline constexpr std::int32_t R2V_POLYLINE = 5;
inline constexpr std::int32_t R2V_CLASS_KIND = 16;     // added for records of class 1 to 254
inline constexpr std::int32_t R2V_FLAGGED_LINE = 256;  // added for lines with a flag byte

// The progress callback for later jobs (null: none).
void rastSetProgressCallback(R2vProgressCallback callback);
// The heartbeat for later jobs (null: none).
void rastSetHeartbeatCallback(R2vHeartbeatCallback callback);

// The settings of a CAD job. A default-constructed record has the tolerances the program
// converts with (5 pixels, or each line's width) and composed records handed out; every
// other step is off: no rectifying, promotion, blob junctions or grouping, and the results
// go nowhere.
struct R2vCadParams {
  // Rectifying turns lines to the angles of the rectify pairs and onto their grid lines;
  // it runs only with pairs given.
  //   rectifyInfo: the pairs, read as vertices (P, Q), at most 32 pairs: the angle is -Q.x
  //   radians, P the origin of its grid lines and Q.y their spacing in pixels (0: no grid).
  //   Null: no rectifying. Written to when `snapLimit` detects spacings.
  gPgon* rectifyInfo = nullptr;
  // A line turns to an angle when it departs from it by at most this many pixels over its
  // length (at most a third of its length).
  double orthoTolerance = 5.0;
  // Nonzero: a fifth of each line's own width in place of orthoTolerance.
  int orthoUseWidth = 1;
  // A turned line moves onto the nearest grid line when its centre lies within this many
  // pixels of it; also the least difference told apart when spacings are detected.
  double gridTolerance = 5.0;
  // Nonzero: each line's own width in place of gridTolerance.
  int gridUseWidth = 1;
  // Nonzero: pairs whose origin has a negative x detect their line spacing (written back
  // into Q.y) and mark lines that far apart, instead of snapping to a grid.
  int snapLimit = 0;
  // Nonzero: aligned segments are promoted into composed records of the topology and
  // junctions made exact; 0: each record keeps its dominant owner and closed arcs become
  // lines.
  int promoteAlignments = 0;
  // Non-null switches line-style recognition on during promotion; it is never called.
  R2vAlignmentCallback alignmentCallback = nullptr;
  // Nonzero: chains of segments are handed out as their composed records (lines and
  // arcs); 0: the composition is dissolved into its segments.
  int composedSegments = 1;
  // Nonzero: junction blobs are kept as junctions of the strokes that meet there.
  int blobJunctions = 0;
  // Strokes closer than this many pixels are grouped into one object; 0: no grouping.
  int spatialGap = 0;
  // Receives every entity handed out; null: the results are made and dropped.
  R2vResultCallback resultCallback = nullptr;
};

// CAD kinds 1/17 (+256) start x, start y, end x, end y, width; 2/18 centre x, centre y,
// radius, start x, start y, end x, end y, width; 3/19 centre x, centre y, radius, width;
// 4 three points of a shape. All int32, pixels x 1024, widths pixels x 1024.
int rastCadConvert(rastImage image, const R2vCadParams& params);

// MAP kind 1 as in CAD (no class, no flag); kind 5 doubles: width (pixels x 1024), point
// count n, then n points x, y in pixels. Lengths are in the unit ('I', 'M', 'P').
int rastMapConvert(rastImage image, double lineWidthMax, double* widthTable, double smoothing, int composeSegments,
                   int layerFill, int textString, double textOption, char units, R2vResultCallback resultCallback);

// Snap search in a window image around (x, y) (window pixels): end points (mode bit 1),
// junctions (2), the nearest point of a recognised line, arc or circle (4), the nearest
// edge of a black pixel (8). Candidates count only nearer than the tolerance (truncated);
// the first search to find a distance keeps it against later ones that are not strictly
// nearer. 1 when the search ran (kind 0: nothing found; the point is written only with a
// kind), 0 when the raster search found no black pixel at all.
int rastMapSnap(rastImage window, double x, double y, double tolerance, int modes, gPoint* result, int* kind);
