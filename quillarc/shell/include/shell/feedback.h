// Rubber bands and markers: each function selects the given pen and raster operation
// (normally exclusive-or), draws in device integers, then puts the previous pen and
// raster operation back, so that drawing the same shape twice erases it.
#pragma once

#include "shell/device.h"

namespace quillarc {

void DrawLineRop(CDC* dc, int x1, int y1, int x2, int y2, int rop, const Pen& pen);
void DrawArcRop(CDC* dc, const DeviceRect& rect, DevicePoint start, DevicePoint end, int rop, const Pen& pen);
// The elliptic arc from the parameter of start up to that of end (the whole ellipse
// when they are equal), as chords of 5 degrees.
void DrawEllipticArcRop(CDC* dc, int cx, int cy, int sx, int sy, int ex, int ey, double a, double b, double rotation,
                        int rop, const Pen& pen);
// The closed outline through (x1, y1), (x2, y1), (x2, y2), (x1, y2).
void DrawRectRop(CDC* dc, int x1, int y1, int x2, int y2, int rop, const Pen& pen);
void DrawPolylineRop(CDC* dc, int count, const DevicePoint* points, int rop, const Pen& pen);
// A filled polygon in copy mode; the brush is put back after it.
void DrawPolygonFill(CDC* dc, int count, const DevicePoint* points, const Pen& pen, const Brush& brush);
// The commands' rubber shapes by kind on the points of data (x, y pairs): kinds 0, 5
// and 6 p0-p1, on to p2-p3 when count is 2; kinds 1, 2 and 10 one segment; kind 3
// p0-p1, on to p2 when count is 2; kind 4 p0-p1; any other kind nothing.
void DrawRubberShape(CDC* dc, int kind, int count, const int* data, int rop, const Pen& pen);
// p0-p1, and p0-p3 when mode is 2.
void DrawSegmentPairRop(CDC* dc, int mode, const DevicePoint* points, int rop, const Pen& pen);
// The outline mark over points p0..p20.
void DrawOutlineMarkRop(CDC* dc, const DevicePoint* points, int rop, const Pen& pen);

}  // namespace quillarc
