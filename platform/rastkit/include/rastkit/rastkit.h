// The raster kit: bilevel tiled images and everything the system does with them through
// `rast` calls — creation and queries, pixel logic, per-image undo, rows and runs,
// drawing, geometric transforms and display.
//
// Conventions of every call:
// - Images are handles (rastImage) to the tiled pictures of "rastkit/tpicture.h".
// - A call returns 0 or a null handle on failure and leaves a last-error code (RastError)
//   that rastGetLastError answers; a successful call leaves the code as it was, so
//   callers clear it (rastSetLastError(0)) before a sequence they want to judge.
// - Shapes are passed by address; a null shape is error 6, a null image error 7, a null
//   graphics context error 5.
// - Coordinates are pixels: x along a row (column), y down the rows; pixel (x, y) covers
//   the square [x, x + 1) x [y, y + 1). Angles are radians, positive counter-clockwise as
//   the picture is seen (from +x towards -y).
// - Calls that "consume" an image free it on the paths their comment gives; the caller
//   must not use a consumed handle again.
// - Or, and, and-not with move = 1, the undo toggle, reset, disable and abandon, clearing and
//   packing never allocate memory, so they cannot fail for memory.
#pragma once

#include "rastkit/tpicture.h"

#include <cstdint>

extern "C" {

// ---------------------------------------------------------------------------------------
// Errors

enum RastError {
  RAST_OK = 0,
  RAST_ERR_MEMORY = 1,          // out of memory
  RAST_ERR_GEOMETRY = 2,        // bad geometry: sizes, radius, too few polygon vertices
  RAST_ERR_UNDO_ACTIVE = 3,     // the image records undo (or is protected) and refuses
  RAST_ERR_NO_BLACK_PIXEL = 4,  // rastFindClosestBlackPixel found no black pixel
  RAST_ERR_NO_GC = 5,           // graphics context missing
  RAST_ERR_NO_ARGUMENT = 6,     // argument record (shape, window, buffer) missing
  RAST_ERR_NO_IMAGE = 7,        // image or selection missing
  RAST_ERR_MODE = 8,            // a mode or flag argument out of range
  RAST_ERR_TOO_LARGE = 9,       // image larger than the kit can address
  RAST_ERR_COLOR = 18,          // colour other than 0 and 1
  RAST_ERR_RANGE = 19,          // a point or shift outside what the call can reach
};

// The last error code and its setter (0 clears it).
int rastGetLastError(void);
void rastSetLastError(int code);

// The hook through which kit code reports an error with its text (or the name of the
// reporting function): it neither shows nor keeps the text and answers the code. The
// caller then stores the code with rastSetLastError.
int KitErrorMessage(int code, const char* text);

// ---------------------------------------------------------------------------------------
// Value types (pixel coordinates, doubles)

struct gPoint {
  double x, y;
};
struct gExtents {  // a window, minimum corner first
  double xmin, ymin, xmax, ymax;
};
struct gLine {
  double x1, y1, x2, y2;
};
struct gArc {  // from startAngle counter-clockwise to endAngle
  double xcenter, ycenter, radius, startAngle, endAngle;
};
struct gCirc {
  double xcenter, ycenter, radius;
};
struct gPgon {       // polygon; the vertex array is the caller's
  gExtents extents;  // bounding window of the vertices, filled by the caller
  std::int32_t vertCount;
  std::int16_t closed;    // 1 for a closed figure
  std::int16_t reserved;  // 0
  gPoint* vertices;
};
typedef gPgon gPline;  // polyline: same layout; drawn closed only when closed is 1

typedef TPicture* rastImage;

// Graphics context: drawing colour (0 white, 1 black) and line width in pixels.
struct rastGCRecord {
  int color;
  int lineWidth;
};
typedef rastGCRecord* rastGC;

// Largest side and pixel count of an image; larger requests fail with error 9.
constexpr std::int32_t RAST_MAX_SIDE = 1 << 20;
constexpr std::uint64_t RAST_MAX_PIXELS = std::uint64_t{1} << 33;

// ---------------------------------------------------------------------------------------
// Images

// A new all-white image (resolution 0 x 0). Null: error 2 for a zero side, 9 too large,
// 1 out of memory. A new image takes no memory for its tiles until it is written (see
// tpicture.h), and an image cleared back to white gives that memory back.
rastImage rastAllocImage(std::uint32_t rows, std::uint32_t columns);
// A new white image of the same size and resolution as `image`.
rastImage rastAllocRegisterImage(rastImage image);
// Frees the image, its tiles and its undo record (null is ignored; answers 1).
int rastFreeImage(rastImage image);
// A new image with the same pixels and resolution (no undo record). Null: 7 or 1.
rastImage rastCopyImage(rastImage image);
// Makes every pixel white; the size stays. Never allocates.
int rastClearImage(rastImage image);
// 1 when no pixel is black; 0 otherwise or with no image.
int rastImageIsAllWhite(rastImage image);

std::uint32_t rastGetImageWidth(rastImage image);   // columns (0 with no image)
std::uint32_t rastGetImageHeight(rastImage image);  // rows
double rastGetImageRowDPI(rastImage image);
double rastGetImageColumnDPI(rastImage image);
int rastSetImageDPI(rastImage image, double rowDpi, double columnDpi);

// The window of the black pixels: xmin, ymin are the first black column and row, xmax,
// ymax one past the last. An all-white image gives four zeros (and answers 1).
int rastGetImageBounds(rastImage image, gExtents* bounds);

// Replace stored tiles that are all white (all black) by the marker. Contents unchanged;
// never allocates.
int rastPackWhiteImage(rastImage image);
int rastPackBlackImage(rastImage image);
// The same for the black tiles of one row of tiles (rows 32 x tileRow to 32 x tileRow + 31),
// for readers that pack as they store rows.
int rastPackBlackTileRow(rastImage image, std::int32_t tileRow);

// 1 when the pixel under the point (coordinates truncated) is black / white. A point
// outside the image answers 0 with error 19.
int rastPixelIsBlack(rastImage image, const gPoint* point);
int rastPixelIsWhite(rastImage image, const gPoint* point);

// The black pixel nearest to the point (Euclidean distance between pixel positions; ties
// go to the smaller row, then the smaller column), written as whole-pixel coordinates.
// 0 with error 4 when the image has no black pixel.
int rastFindClosestBlackPixel(rastImage image, const gPoint* point, gPoint* pixel);

// ---------------------------------------------------------------------------------------
// Selection: raster entities found in `image` and delivered as black pixels in `selection`
// (a picture of the same size). Every entry clears the last error first, so that a 0
// answer with error 0 means "nothing found". Checks, in this order: image or selection
// missing (7), an argument record missing (6), graphics context missing (5), a coordinate
// or size that is not a number or beyond 1e9 pixels (2). Coordinates are truncated to whole
// pixels; the window is ordered and clamped to the picture, and a window outside it finds
// nothing. The graphics context gives the colour: 1 black objects, 0 white regions.

// The 8-connected object under the point, cut at the window, moved out of the image into
// the selection (colour 0 sets the taken white pixels black in the image). 1 also when
// the point is on the other colour (nothing taken); 0 with error 1 when memory ran out,
// the image then as it was and the selection empty.
int rastSelectObject(rastImage image, rastImage selection, const gPoint* point, const gExtents* window, rastGC gc);
// The same for each vertex of `points` as a seed (vertCount of them; closed is not read).
int rastSelectObjectPoints(rastImage image, rastImage selection, const gPline* points, const gExtents* window,
                           rastGC gc);
// Every object the polyline through the vertices crosses inside the window, moved out of
// the image into the selection (emptied first); the polyline's own pixels over the other
// colour are not taken. 1 when something was taken; 0 when nothing was or memory ran out
// (error 1, the image as it was).
int rastSelectObjectPolyLines(rastImage image, rastImage selection, const gPline* polyline, const gExtents* window,
                              rastGC gc);
// The stroke under the point (or the nearest one within a quarter inch), traced both ways
// to its ends, to junctions with other strokes, or to the window's edge, drawn into the
// selection; the image is only read, and the trace stops at pixels the selection already
// holds. 1 when the stroke was traced; 0 without an error when there is no black pixel near
// the point or the point lies outside the window; 0 with error 1 when memory ran out.
int rastSelectSegment(rastImage image, rastImage selection, const gPoint* point, const gExtents* window);
// Draws into the selection the objects of `color` (nonzero: black) lying wholly inside the
// window (never within the picture's last four columns or rows) with (width >= sizeMin or
// height >= sizeMin) and width, height <= sizeMax, or with `outside` nonzero those that
// fail that size test. Width and height are last minus first column and row. The image is
// only read. 1 when an object was drawn; 0 when none was or memory ran out (error 1).
int rastSelectWindowObjects(rastImage image, rastImage selection, const gExtents* window, std::int32_t color,
                            double sizeMin, double sizeMax, std::int32_t outside);
// Speckles: the same with the context's colour for the objects whose width and height are
// both at most sizeLimit.
int rastSelectSpeckles(rastImage image, rastImage selection, const gExtents* window, rastGC gc, double sizeLimit);
// The raster line along the segment the user traced from (x1, y1) to (x2, y2) (points picked
// on the line near its ends): its pixels drawn into the selection (expected white; the
// image is only read), the fitted end points in `result` and the stroke width in `width`
// (the most frequent run length across the line plus one). endMode 0, 1 or 2 and
// smoothing 0 or 1 (else error 8); see SelectLineTPicture in select.h. 0 without an error
// when the two points fall on one pixel or no line was recognised.
int rastSelectLine(rastImage image, rastImage selection, const gLine* line, std::int32_t endMode,
                   std::int32_t smoothing, std::int32_t widthHint, gLine* result, double* width);

// The raster circle near the guessed one: its pixels drawn into the selection (the image is
// only read), the fitted centre and radius in `result` and the width (the most frequent
// radial run length plus one). Centre and radius are rounded to whole pixels; a radius not
// above 1 is error 2, smoothing outside 0..1 error 8. 0 without an error when no circle was
// recognised.
int rastSelectCircle(rastImage image, rastImage selection, const gCirc* circle, std::int32_t smoothing,
                     std::int32_t widthHint, gCirc* result, double* width);
// The raster arc along the picked one (its start, middle and end points are the picks): its
// pixels drawn into the selection, the fitted arc in `result` (angles in [0, 2 pi)) and the
// width. Checks as for lines; 0 without an error when two of the three points fall on one
// pixel or no arc was recognised, error 2 when the picks or the fitted points are collinear.
int rastSelectArc(rastImage image, rastImage selection, const gArc* arc, std::int32_t endMode, std::int32_t smoothing,
                  std::int32_t widthHint, gArc* result, double* width);

// ---------------------------------------------------------------------------------------
// Pixel logic. Both images must have the same size (else error 2).
// With move = 1 the call may take the source's storage and leaves the source white. Or,
// and, and-not with move need no memory, so they cannot fail for memory (xor may, where a
// black source tile inverts a tile the target's undo recording keeps). A source that records undo cannot be
// moved from (error 3). With move = 0 the source is unchanged; error 1 when memory runs
// out, the target then partly combined.

int rastOrImage(rastImage target, rastImage source, int move);      // target |= source
int rastAndImage(rastImage target, rastImage source, int move);     // target &= source
int rastAndNotImage(rastImage target, rastImage source, int move);  // target &= ~source
int rastXorImage(rastImage target, rastImage source, int move);     // target ^= source
// result := a AND b (result cleared first; all three of one size).
int rastImageAndImage(rastImage result, rastImage a, rastImage b);
// Inverts every pixel in place (error 1 when a stored tile cannot be had for undo).
int rastNotImage(rastImage image);
// output := the outline of source's black areas: its black pixels with a white 4-neighbour
// (the picture's sides count as black). 0 when an image is missing or memory runs out; the
// source is then ored back into `current`, and source and output are left empty.
int rastEdgeExtract(rastImage current, rastImage source, rastImage output);

// Picture-level names of the same operations (consume = move).
inline int TPictureOrTPicture(TPicture* target, TPicture* source, int consume) {
  return rastOrImage(target, source, consume);
}
inline int TPictureAndTPicture(TPicture* target, TPicture* source, int consume) {
  return rastAndImage(target, source, consume);
}
inline int TPictureAndNotTPicture(TPicture* target, TPicture* source, int consume) {
  return rastAndNotImage(target, source, consume);
}

// ---------------------------------------------------------------------------------------
// Per-image undo, tile by tile. The record travels with the handle.
// Protect gives the image a record (recording off); enable (protecting first when
// needed) records the first state of
// every tile changed from now on; reset forgets what was recorded (the present becomes the
// baseline); disable stops recording and forgets; toggle exchanges the recorded and the
// present state of every recorded tile (a second toggle redoes); inquire writes the pixels
// that differ from the baseline into `changed` (cleared first, same size); abandon drops
// the record. Protect, enable and inquire can need memory: the tables that record are taken
// when recording starts (a recording image also gets its own tile directory, so recorded
// changes need none) and given back when it stops.

int rastUndoProtectImage(rastImage image);
int rastUndoEnableImage(rastImage image);
int rastUndoDisableImage(rastImage image);
int rastUndoResetImage(rastImage image);
int rastUndoToggleImage(rastImage image);
int rastUndoInquireImage(rastImage image, rastImage changed);
int rastUndoAbandonImage(rastImage image);

// ---------------------------------------------------------------------------------------
// Rows and runs

// RunList: pairs (first column, column after the last) of int32, left to right, ended by a
// first column of -1. A buffer for a row of n columns holds n + 2 values.
std::int32_t* alloc_sline(std::int32_t n);
void free_sline(std::int32_t* runs);

// The black runs of `row` between columns first and last (both inclusive, clipped to the
// image) into `runs` (a buffer of alloc_sline(width)).
int rastGetRowRuns(rastImage image, std::int32_t row, std::int32_t first, std::int32_t last, std::int32_t* runs);
// Sets (color 1) or clears (color 0) every run of the list in `row`; runs are clipped to
// the image. 0 with error 1 when a tile cannot be given storage.
int rastSetRowRuns(rastImage image, std::int32_t row, const std::int32_t* runs, int color);
// The single-run form: columns first to last inclusive.
int rastSetRowRun(rastImage image, std::int32_t row, std::int32_t first, std::int32_t last, int color);

// One row as ceil(width / 32) 32-bit words in the tile word layout (column c is bit
// 7 - (c mod 8) of byte (c mod 32) / 8 of word c / 32); bits past the width read 0 and are
// ignored when written. The writer gives uniform tiles storage only where the row changes
// them (error 1 when that fails).
int rastGetRowWords(rastImage image, std::int32_t row, std::uint32_t* words);
int rastPutRowWords(rastImage image, std::int32_t row, const std::uint32_t* words);
// The black runs of every row of tile row `tileRow` (rows 32 x tileRow on, those inside the
// image, whole rows): row k's list into rows[k], each a buffer of alloc_sline(width). Tiles
// white or black throughout cost a step for the band rather than one a row: the fast way to
// read a page row by row for coding. 0 with error 19 for a tile row outside the image, 6 for
// missing buffers, 1 when memory runs out.
int rastGetBandRuns(rastImage image, std::int32_t tileRow, std::int32_t* const* rows);
// Replaces tiles of tile row `tileRow` (rows 32 x tileRow on) from a band held tile by
// tile: the 32 row words of tile column t at tiles + 32 x t, in the layout above. Only the
// `count` tile columns listed in `columns` change; the others keep their pixels. Rows below
// the image and bits past its width are not read. Tiles come out white, black or stored as
// their pixels are, each allocated once: the fast way to fill an image band by band. 0 with
// error 1 when a tile cannot be had (the band then partly replaced), 19 for a tile row or a
// listed column outside the image, 6 for a missing array.
int rastPutBandTiles(rastImage image, std::int32_t tileRow, const std::uint32_t* tiles, const std::uint32_t* columns,
                     std::size_t count);
// As rastPutBandTiles, with rows of each listed column taken inverted: bit r of
// invertedRows[k] makes row r of tile column columns[k] the inverse of its band word (a band
// built from the changes of colour along its rows keeps a row's colour entering each column
// this way). 6 also for a missing mask array.
int rastPutBandTileRows(rastImage image, std::int32_t tileRow, const std::uint32_t* tiles, const std::uint32_t* columns,
                        const std::uint32_t* invertedRows, std::size_t count);
// Makes the `count` tile columns listed in `columns` of tile row `tileRow` black (every
// pixel of theirs inside the image), without storage. Errors as rastPutBandTiles.
int rastPutBandBlackTiles(rastImage image, std::int32_t tileRow, const std::uint32_t* columns, std::size_t count);

// The kit's point buffer: room for at least count + 1 points of two int32 (x, y), grown
// as needed and kept by the kit; callers close their list with (-1, -1). Null: error 1.
std::int32_t* getRastPointsBuffer(std::int32_t count);

// The nearest integer to the square root of |v| (halves round up).
std::int64_t rastRoundedSqrt(std::int64_t v);

// ---------------------------------------------------------------------------------------
// Drawing

rastGC rastAllocGC(void);  // colour 1 (black), line width 1
int rastFreeGC(rastGC gc);
int rastSetGCColor(rastGC gc, int color);      // 0 or 1, else error 18
int rastSetGCLineWidth(rastGC gc, int width);  // >= 1, else error 2

// Shapes are drawn in the context's colour with its line width: a pixel is covered when
// its centre lies within width / 2 of the shape's line. Parts outside the image are cut
// off. Failures: error 1 for memory; 19 for a point outside the image; 2 for a negative
// radius.
int rastPoint(rastImage image, const gPoint* point, rastGC gc);  // a width x width square
int rastLine(rastImage image, const gLine* line, rastGC gc);
int rastDrawArc(rastImage image, const gArc* arc, rastGC gc);
int rastDrawCircle(rastImage image, const gCirc* circle, rastGC gc);
int rastDrawPline(rastImage image, const gPline* pline, rastGC gc);
// Filled polygons (even-odd rule, pixel centres inside). Both forms need at least 4
// vertices once consecutive repeated ones are dropped (else error 2).
// Whole-pixel form: vertices rounded to the nearest pixel into a buffer of the kit's.
int rastDrawFilledPolygon(rastImage image, const gPgon* polygon, rastGC gc);
// Floating form: works on the caller's vertices as they are and compacts the caller's
// list in place, dropping consecutive repeated vertices (vertCount is updated).
int rastDrawFilledPolygonInPlace(rastImage image, gPgon* polygon, rastGC gc);
// Fills the window (corners rounded to whole pixels, both inclusive).
int rastDrawFilledRectangle(rastImage image, const gExtents* window, rastGC gc);

// Picture-level drawing with whole-pixel coordinates and a colour; all inclusive.
int FillRectangleTPicture(TPicture* pic, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int color);
int DrawThinLineTPicture(TPicture* pic, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                         int color);  // one pixel wide, 8-connected
// Disc of the pixels whose centre lies within radius of (cx, cy) (pixel centres at whole
// coordinates); colour 0 punches a hole.
int DrawFilledCircleTPicture(TPicture* pic, std::int32_t cx, std::int32_t cy, std::int32_t radius, int color);
// Polygon of `count` vertices given as (row, column) pairs.
int FillPolygonTPicture(TPicture* pic, const std::int32_t* rowColumnPairs, std::int32_t count, int color);

// ---------------------------------------------------------------------------------------
// Transforms
//
// Same-canvas transforms (*ImageData): the result has the image's size and resolution;
// pixels moved outside are lost. copy = 1 answers a new image and keeps the given one.
// copy = 0 consumes the given image: on success it is gone (or is the result); on failure
// the result is null and the image has been freed when the error is 1 (translate: whatever
// the error). Resampling is nearest-pixel; multiples of 90 degrees are exact. Rotations
// by up to 0.35 radians either way (and their multiples of a full turn) move whole pixels
// by three shears instead: no pixel is lost or doubled inside the canvas, and each lands
// within 1.1 pixels per axis of its exact place (so on that place's pixel or a neighbour).

// Shift by trunc(dx), trunc(dy) pixels. copy = 0 shifts in place and answers the image;
// its undo record stays (recording as before) with the shifted picture as the baseline.
rastImage rastTranslateImageData(rastImage image, double dx, double dy, int copy);
// Rotate about the centre by the angle.
rastImage rastRotateImageData(rastImage image, const gPoint* centre, double angle, int copy);
// Mirror about the line through the point in the direction of the angle.
rastImage rastMirrorImageData(rastImage image, const gPoint* point, double angle, int copy);
// Scale about the point: rows by scanlineFactor (y), columns by pixelFactor (x).
rastImage rastScaleImageData(rastImage image, const gPoint* point, double scanlineFactor, double pixelFactor, int copy);

// The whole image rotated onto a canvas just large enough for its rotated corners.
// `reserved` must be null. copy = 0 consumes the image as above; copy = 1 keeps it.
rastImage rastRotateImage(rastImage image, double angle, const void* reserved, int copy);
// A new image, the whole image scaled along rows by columnFactor and down the rows by
// rowFactor (sizes rounded, at least 1); resolutions scale alike.
rastImage rastScaleImage(rastImage image, double columnFactor, double rowFactor);
// A new image of width x height pixels (rounded) holding the window (corners rounded)
// scaled to that size: output column i shows column xmin + floor(i * (xmax - xmin + 1) /
// width), so a width of xmax - xmin or xmax - xmin + 1 copies the window at scale 1.
// Window parts outside the image read white.
rastImage rastScaleImageWindow(rastImage image, double width, double height, const gExtents* window);
// A new image of rows x columns (rounded) with the contents top-left aligned; the given
// image stays. Errors 2, 9, 1.
rastImage rastResizeImage(rastImage image, double rows, double columns);

// Mirror in place, whole tiles at a time: the height (width) grows to a multiple of 32 and
// the rows (columns) below (right of) the image come out at the top (left). The reserved
// arguments must be 0. Refused with error 3 while the image records undo. Answers the image.
rastImage rastHorizontalMirrorImage(rastImage image, int reserved1, int reserved2);
rastImage rastVerticalMirrorImage(rastImage image, int reserved1, int reserved2);

// Transpose in place (rows become columns). Never allocates; 0 with error 3 when the
// picture has an undo record.
int MirrorDiagonalTPicture(TPicture* pic);
// Emergency form for failure paths: transposes in any case (an undo record is dropped).
void MirrorDiagonaTPicturePanic(TPicture* pic);

// ---------------------------------------------------------------------------------------
// Display

// Run routine: one black run of device pixels, columns x1 to x2 inclusive, in row y.
typedef void (*rastLineDrawFn)(int x1, int x2, int y);

// Renders the viewport (image window; xmax and ymax exclusive) onto a canvas of
// columns x rows device pixels at (offsetX, offsetY) and calls `fn` once per black run of
// the canvas, row by row from the top. A device pixel is black when any image pixel it
// covers is (thin lines survive reduction). Nothing is drawn for an empty canvas or
// viewport (answers 1).
int rastDisplayImageAsLineDraw(rastImage image, rastLineDrawFn fn, int offsetX, int offsetY, int columns, int rows,
                               const gExtents* viewport);

// Called before and after a scan-line display with the caller's context.
typedef void (*rastDisplayHookFn)(void* context);
// One device row y: `columns` pixels starting at device column x, one bit each in
// `buffer`, MSB first, black 1 (ceil(columns / 8) bytes).
typedef void (*rastScanLineFn)(void* context, int x, int y, int columns, const unsigned char* buffer);

// The same rendering through scan lines: initialise, then every device row of the canvas
// from the top into the caller's scan-line buffer (at least ceil(columns / 8) bytes) and
// to the scan-line routine, then terminate (both hooks may be null). With no scan-line
// routine nothing is drawn (answers 1). Bitmap output is not offered: a bitmap routine
// without a scan-line routine is refused with error 8; the bitmap buffer is not used.
int rastDisplayImage(rastImage image, void* context, rastDisplayHookFn initialise, rastDisplayHookFn terminate,
                     unsigned char* scanLineBuffer, rastScanLineFn scanLine, void* bitmapBuffer, void* bitmapFunction,
                     int offsetX, int offsetY, int columns, int rows, const gExtents* viewport);
}
