// Curve flattening: circular and elliptic arcs as point sequences. The angular step
// comes from the output device and the drawn radius, or from a chord tolerance.
#pragma once

#include <vector>

#include "geometry/geometry.h"
#include "geometry/points.h"

namespace quillarc {

class CDrawContext;

// What the step rule needs of the output device.
struct DeviceCaps {
  int technology = 1;     // 0 plotter, 1 display, 2 raster printer
  int vertSizeMm = 0;     // vertical size in mm
  int vertResPixels = 0;  // vertical resolution in pixels
};

// Angular step for a radius: on plotters and printers 2pi q / r (q the integer
// quotient of the vertical size by the vertical resolution) within 0.5 and 5 degrees;
// on displays from a table by the radius in device units. Always a step within those
// bounds, also for a radius that is not a number.
double ArcStep(const CDrawContext& dc, const DeviceCaps& caps, double radius);
// The angle whose chord departs at most 0.001 mm from an arc of radius r, at most
// pi/4. 0 (no valid step: callers fall back) for radii below 0.0005 mm.
double ArcChordStep(double radius);

// The arc in the positive sense from start to end (a full circle when they coincide),
// starting with start and ending with end; returns the point count. A centre, start
// or end that is not finite gives 0 and no points.
int ArcToPolyline(const CDrawContext& dc, const DeviceCaps& caps, CDPoint centre, CDPoint start, CDPoint end,
                  double radius, std::vector<CDPoint>* out);
// With a given step; a step below 1e-5 (or not a number) falls back to ArcStep.
int ArcToPolylineStep(const CDrawContext& dc, const DeviceCaps& caps, CDPoint centre, CDPoint start, CDPoint end,
                      double radius, double step, std::vector<CDPoint>* out);
// The elliptic arc from the parameter of start down to that of end in the ellipse's
// own frame, step from ArcStep(stepRadius). A point, semi-axis or rotation that is
// not finite gives 0 and no points.
int EArcToPolyline(const CDrawContext& dc, const DeviceCaps& caps, CDPoint centre, CDPoint start, CDPoint end, double a,
                   double b, double rotation, double stepRadius, std::vector<CDPoint>* out);
// With a given step; below 1e-5 (or not a number) it falls back to ArcStep((a + b) / 2).
int EArcToPolylineStep(const CDrawContext& dc, const DeviceCaps& caps, CDPoint centre, CDPoint start, CDPoint end,
                       double a, double b, double rotation, double step, std::vector<CDPoint>* out);

struct DevicePoint;

// The device points drawn in a line type's dash pattern (solid for type 0), the
// pattern running on across vertices; pieces of segments that miss the clip box are
// skipped with pen moves.
void DrawDashedPolyline(const CDrawContext& dc, int lineType, const CDPoint* points, int count);
// The circular arc inscribed in rect from b round to a in the positive sense (a whole
// circle when they meet); nothing for a radius above 65535.
void DrawDeviceArc(const CDrawContext& dc, int lineType, const DeviceRect& rect, DevicePoint a, DevicePoint b);
// The elliptic arc in device units from the parameter of start down to that of end.
void DrawDeviceEArc(const CDrawContext& dc, int lineType, DevicePoint centre, DevicePoint start, DevicePoint end,
                    double a, double b, double rotation);

}  // namespace quillarc
