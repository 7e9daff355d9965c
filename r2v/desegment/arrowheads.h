// Filled arrowheads (pixel form). A blob with a shape list whose links show a shaft on one
// side and a tapering head toward a tip is taken for an arrowhead when the triangle from a
// base point behind the blob to the tip, along the carrier line or circle of the arrow,
// covers about the same pixels as the records making up the arrowhead drawn with their
// widths; the blob's shape list then becomes that triangle. Nothing else changes.
//
// The checks draw into raster windows: run buffers over a band of image rows (at most 199)
// and every column, so that a window costs only its runs.
#pragma once

#include <cstdint>

#include "objects/run_buffers.h"
#include "database/records.h"

struct Arrow_candidate {
  V_Record* blob;
  V_Record* carrier;  // the line or circle along which the arrow lies
  V_Record* shaft;    // the blob's link away from the tip, or null
  V_Record* head;     // the link toward the tip (the last of the head chain), or null
  V_Record* far_junction;
  VrPoint a;                  // base point behind the blob
  VrPoint c;                  // tip
  std::uint16_t size;         // blob width / 5
  std::uint16_t shaft_width;  // shaft width / 5
  std::int32_t length;        // the head chain's length measure
};

// --- Triangle and raster check ---------------------------------------------------------

// Tests the candidate's triangle and the raster match and, when both pass, makes it the
// blob's shape.
void Try_arrowhead(const Arrow_candidate& candidate);
// The base corners Q1, Q2 of the triangle from base point A to tip C along carrier K beside
// blob B: 1, or 0 when A is C, the tip lies more than 40 degrees round a circular carrier,
// a corner falls off the page or the base is not 0.2 to 1.5 times the height.
int Arrow_triangle(const V_Record* blob, const V_Record* carrier, VrPoint a, VrPoint c, VrPoint* q1, VrPoint* q2);
// 1 when the records of the arrow list, drawn, match the filled triangle Q1, Q2, C.
int Arrow_raster_check(const Arrow_candidate& candidate, VrPoint q1, VrPoint q2, VrPoint c);
// The raster check's decisions: the records' drawn area against the triangle's (1 when they
// differ by less than 2000 pixels and less than half the records' area); and the pixels
// that only one of them covers, weighted by the base over the height (squared lengths),
// against their union (1 below 20 percent).
int Arrow_area_test(std::int64_t triangle, std::int64_t records);
int Arrow_mismatch_test(std::int64_t mismatch, std::int64_t uni, std::int64_t base_sq, std::int64_t height_sq);
// The blob's shape list becomes one polygon element of the three points. Out of memory:
// "Set_arrow_shape - Insufficient memory" (level 6, code 6), the shapes left as they were.
void Set_arrow_shape(V_Record* blob, VrPoint q1, VrPoint q2, VrPoint c);

// The records of the arrowhead under test, the blob first (at most VR_ARROW_LIST_MAX).
void Arrow_list_reset(V_Record* blob);
// Appends a record; false (nothing appended) when the list is full.
bool Arrow_list_add(V_Record* record);
int Arrow_list_count();

struct Raster_window {
  std::int32_t top;    // the image row of row 0
  std::int32_t ref_x;  // reference column
  std::int32_t ref_y;  // reference point's image row minus the top row
  VrRasterBuffer* buffer;
};

// A window over image rows top..bottom (bottom >= top, at most 65535 rows). Out of memory
// ends the job ("VrRaster - Insufficient memory").
Raster_window Create_raster_window(std::int32_t top, std::int32_t bottom, std::int32_t ref_x, std::int32_t ref_y);
void Free_raster_window(Raster_window* window);
void Fill_triangle(VrPoint a, VrPoint b, VrPoint c, Raster_window* window);
// Draws the record with its width (blobs and nodes as discs or their shapes, lines and arcs
// as strokes); other types draw nothing.
void Draw_record(const V_Record* record, Raster_window* window);
std::int64_t Window_area(const Raster_window* window);
// Every run of one window set in the other (same rows), set in the target or cleared from
// it, rows shifted by the difference of the windows' top rows.
void Copy_window(const Raster_window* from, Raster_window* to);
void Add_window(Raster_window* target, const Raster_window* source);
void Subtract_window(Raster_window* target, const Raster_window* source);

struct Arrow_box {
  std::int32_t left, top, right, bottom;
};
// The rows a record covers when drawn: false for types that are not drawn.
bool Record_row_range(const V_Record* record, std::int32_t* top, std::int32_t* bottom);
// The box of the arc from start to end with decreasing angle about the centre; a full
// circle when start is end. Clamped to 0..65535.
Arrow_box Arc_box(VrPoint start, VrPoint end, VrPoint centre, std::int32_t radius);
// The box of a shape list's polygon points and discs; false when it holds none.
bool Shape_box(const VrFillShape* shapes, Arrow_box* box);

// --- Recognition at blobs ----------------------------------------------------------------

// Every light (weight below 10000), unowned blob with a shape list of the database in use is
// examined by the rule its first shape element's kind (disc or polygon) and its number of
// links select; an accepted arrowhead replaces the blob's shape list by its triangle.
void Resolve_blob_junctions();
// The joint fit of two records' points written into out (type, carrier and accumulator, which
// out must have): a line when its residual is below 512 and the circle's, else a circle
// below 512. 1 with the residual, or 0 with the residual 32767.
int Fit_two_records(const V_Record* a, const V_Record* b, V_Record* out, std::int16_t* residual);
// Head and shaft of two links (1 with the candidate's head and shaft set, else 0): the wider
// when it is at least half as wide again as the other; the one whose end at the blob lies
// clearly nearer the apex; by width, or else the wider when it has fewer points than the
// other and 5 x its points / its width is at most 4.
int Choose_head_by_width(Arrow_candidate* x, V_Record* a, V_Record* b);
int Choose_head_by_apex(Arrow_candidate* x, V_Record* a, V_Record* b, VrPoint apex);
int Choose_head_by_shape(Arrow_candidate* x, V_Record* a, V_Record* b);
