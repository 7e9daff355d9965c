// Run buffers: the vectoriser's own small bilevel raster, a fixed number of rows each
// holding a sorted list of black runs (never overlapping, never touching). Drawing works
// span by span on the row lists; no bitmap is allocated.
//
// Every drawing call sets (flag nonzero) or clears (flag 0) pixels. Spans are never
// clipped: one that starts left of column 0, reaches past the last column or lies in a row
// outside the buffer is refused whole, and a shape crossing the edge loses those spans.
// Out of memory is fatal to the job: the buffer is destroyed, then "VrRaster - Insufficient
// memory" (level 6, code 6) is logged.
#pragma once

#include <cstdint>

struct VrRasterRun {
  VrRasterRun* prev;
  VrRasterRun* next;
  std::uint16_t first;
  std::uint16_t last;
};

struct VrRasterBuffer {
  std::uint16_t rows;
  std::uint16_t width;
  std::uint16_t cursor_row;  // 0xFFFF before the first row
  std::int16_t empty;        // 1 until the first run is added
  VrRasterRun* cursor;       // the next run to return
  VrRasterRun** row_table;   // one list head per row
};

struct VrRasterPoint {
  std::uint16_t x;
  std::uint16_t y;
};

VrRasterBuffer* VrRasterCreate(std::uint16_t rows, std::uint16_t width);
// Frees every run and the buffer; 0 for no buffer, else 1.
int VrRasterDestroy(VrRasterBuffer* buffer);
void VrRasterRewind(VrRasterBuffer* buffer);
// The next run in row order: 1 with its first column, row and length; 0 at the end, for
// no buffer, or while nothing was ever added.
int VrRasterNextRun(VrRasterBuffer* buffer, std::uint16_t* first, std::uint16_t* row, std::uint16_t* length);

// Adds (sets) or clears `length` pixels from `first` in `row`; 1 done, 0 refused.
int VrRaster(VrRasterBuffer* buffer, int first, int row, int length);
int VrRasterClearRun(VrRasterBuffer* buffer, int first, int row, int length);

// Columns x1..x2 of rows y1..y2; 0 refused (no buffer, y1 outside, y2 < y1 or x2 < x1).
int VrRasterFillRect(int set, VrRasterBuffer* buffer, int x1, int y1, int x2, int y2);
// A disc 2r columns wide and 2r + 1 rows high, r = diameter / 2; below 2 a single pixel.
int VrRasterDrawDisc(int set, VrRasterBuffer* buffer, int x, int y, int diameter);
// A line of the given width: a digital walk for width 1 or less, else round ends joined by
// a filled band.
int VrRasterDrawLine(int set, VrRasterBuffer* buffer, int x1, int y1, int x2, int y2, int width);
// A thick arc about the centre from the start point to the end point, discs of the width
// along it; the sweep runs with growing row-down angle, equal points a full turn.
int VrRasterDrawArc(int set, VrRasterBuffer* buffer, int cx, int cy, int ex, int ey, int sx, int sy, int width);
// The filled polygon (last vertex joined to the first), one span per row from the
// leftmost to the rightmost edge crossing.
int VrRasterFillPolygon(int set, VrRasterBuffer* buffer, const VrRasterPoint* vertices, int count);
