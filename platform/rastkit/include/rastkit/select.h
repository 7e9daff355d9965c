// The workers behind the kit's selection entries (rastSelect* in rastkit.h), on tiled
// pictures with whole-pixel arguments. Windows are four int32 (x minimum, y minimum,
// x maximum, y maximum), inclusive, and must lie inside the picture (the entries clamp
// them). Point lists are `count` pairs (x, y) of int32.
#pragma once

#include <cstdint>

#include "rastkit/rastkit.h"

extern "C" {

// Span seed fill: moves the 8-connected object of `color` (1 black objects, 0 white
// regions) under each seed, cut at the window, out of `image` into `selection` (black):
// colour 1 clears the taken pixels in the image, colour 0 sets them black. A seed outside
// the window or on the other colour takes nothing (an earlier seed may have taken its
// object already). What the selection held before stays. 1 when every seed was processed;
// 0 when memory ran out (error 1), the pixels this call moved then put back into the image
// and the selection left empty.
int SelectObjectTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], int color,
                         std::int32_t count, const std::int32_t* seeds);

// Every object of `color` that the polyline through the vertices crosses inside the
// window, taken together as one seed fill (the polyline's stretches over the other colour
// bridge the objects while the fill runs and are not taken). The selection is emptied
// first. 1 when the selection holds something afterwards; 0 when nothing was crossed
// (fewer than two vertices, or the polyline outside the window) or memory ran out
// (error 1; the image is then as it was).
int SelectObjectPolyLinesTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], int color,
                                  std::int32_t count, const std::int32_t* vertices);

// Traces the stroke at (x, y), which must lie in the window, into `selection` (see
// rastSelectSegment). 1 when it was traced both ways; 0 when no black pixel lies near the
// point or memory ran out (error 1; runs drawn so far stay).
int SelectSegmentTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], std::int32_t x,
                          std::int32_t y);

// Labelling: draws into `selection` the 8-connected objects of `color` (nonzero: black)
// whose box lies wholly inside the window, never within the last four columns or rows of
// the picture. Window objects are kept when (width >= sizeMin or height >= sizeMin) and
// both are <= sizeMax, or with `outside` set when that does not hold; speckles when width
// and height are both <= sizeMax. Width and height are last minus first column and row;
// objects are measured up to sizeMax pixels beyond the window. The image is only read.
// 1 when an object was kept and drawn; 0 when none was (the selection untouched) or memory
// ran out (error 1; the selection is then cleared).
int SelectWindowObjectsTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], int color,
                                std::int32_t sizeMin, std::int32_t sizeMax, int outside);
int SelectSpecklesTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], int color,
                           std::int32_t sizeMax);

// The raster line between the picked points (x1, y1) and (x2, y2): its pixels drawn into
// `work` (expected white; the source is only read), the fitted end points and the width
// (the most frequent run length across the line plus one, rounded; the ends are pulled in
// from the outermost rows of the stroke by half of it). End mode 0 ends the line at the
// last rows of the stroke between the picks, 1 drops the pieces beyond the first gaps and
// reaches through blobs, 2 ends at the blobs. Smoothing 1 closes holes and gaps up to two
// pixels first. widthHint: how far (in pixels across) a run may lie from the picked
// segment (0: 7; at most 3: 3). 1 when a line was recognised; 0 otherwise, `work` white.
int SelectLineTPicture(TPicture* source, TPicture* work, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                       std::int32_t y2, int endMode, int smoothing, int widthHint, std::int32_t* X1, std::int32_t* Y1,
                       std::int32_t* X2, std::int32_t* Y2, std::int32_t* width);

// The raster circle near the guess (centre, radius R >= 1): its pixels drawn into `work`
// (expected white; the source is only read), the fitted centre, radius and width (the most
// frequent radial run length plus one). Smoothing and widthHint as for lines. 1 when a
// circle was recognised; 0 otherwise, `work` white.
int SelectCircleTPicture(TPicture* source, TPicture* work, std::int32_t cx, std::int32_t cy, std::int32_t R,
                         int smoothing, int widthHint, std::int32_t* X, std::int32_t* Y, std::int32_t* radius,
                         std::int32_t* width);
// The raster arc through the start, middle and end picks (any order round the circle: picks
// given clockwise on the screen are exchanged): its pixels drawn into `work`, the fitted
// start, middle and end points on the fitted circle, in the arc's direction
// (counter-clockwise on the screen), and the width. End mode 0 or 1 ends the arc at its
// last recognised pixels, 2 at the circle points nearest the picks. 0 with error 2 for
// collinear picks or a circle too large to fit (radius + 30 beyond 32767); 0 without a
// new error when no arc was recognised.
int SelectArcTPicture(TPicture* source, TPicture* work, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                      std::int32_t y2, std::int32_t x3, std::int32_t y3, int endMode, int smoothing, int widthHint,
                      std::int32_t* SX, std::int32_t* SY, std::int32_t* MX, std::int32_t* MY, std::int32_t* EX,
                      std::int32_t* EY, std::int32_t* width);

// The circle through three points, truncated to whole pixels; 0 (and zeros) when the points
// are collinear.
int CircleThroughThreePoints(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                             std::int32_t y3, std::int32_t* cx, std::int32_t* cy, std::int32_t* radius);
// The box (x minimum, y minimum, x maximum, y maximum) of the arc of the circle about c of
// radius r that runs counter-clockwise on the screen from p1 to p2 (the whole circle when
// they coincide).
void ArcBoundingBox(std::int32_t p1x, std::int32_t p1y, std::int32_t p2x, std::int32_t p2y, std::int32_t cx,
                    std::int32_t cy, std::int32_t r, std::int32_t box[4]);
// The start, middle and end pixel of the arc (angles counter-clockwise with y up).
void ArcThreePoints(const gArc* arc, std::int32_t points[6]);
}
