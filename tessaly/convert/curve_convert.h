// Circles, arcs and ellipses carried through block placements, ellipses and
// elliptic arcs drawn as circular arcs (separate ARCs or one bulged POLYLINE),
// and the drawing's extents when the header has none.
#pragma once

#include <vector>

#include "db/geometry.h"
#include "tessaly/tessaly.h"

namespace tessaly {

// An ellipse or elliptic arc; a circle or arc has a == b. Angles in degrees are
// polar angles measured from the rotation direction; the start and end points
// are drawing coordinates.
struct EllipseDesc {
  Point3D centre;
  double a, b;
  double rotation;
  double startDeg, endDeg;
  Point2D start, end;
  int direction;  // 1 counter-clockwise, -1 when a placement mirrored it
};

// From a centre, the major-axis vector, the ratio b/a and start and end in
// radians (ellipse parameters when fromParameters is 1, else polar angles).
void initEllipseDesc(EllipseDesc& e, Point3D centre, Point2D major, double ratio, double start, double end,
                     int fromParameters);
// The ellipse parameter of a polar angle (radians) for the ratio b/a.
double ellipseParamFromAngle(double angle, double ratio);
// The ELLIPSE's description (major axis (1, 0) and the full turn by default).
EllipseDesc ellipseDescFromEntity(const Dat& ellipse);

// The closed 16-point approximation of the whole ellipse and its bulges.
int approximateEllipse(const EllipseDesc& e, std::vector<Point2D>& points, std::vector<double>& bulges);
// The open approximation of the arc from start to end (counter-clockwise, or
// the other way for direction -1); the last bulge is 0.
int approximateEllipticArc(const EllipseDesc& e, std::vector<Point2D>& points, std::vector<double>& bulges);

// Places e by the context and the own contexts of stack[0 .. depth) (the
// innermost reference last); 1 when the result is a true ellipse.
int transformEllipseDesc(EllipseDesc& e, int depth, const PlacementContext* stack, const PlacementContext& context);

// Builds e at work index a: a CIRCLE or ARC when not an ellipse; else one
// POLYLINE (outputMode 1) or a run of ARCs (0). The next free index.
int emitEllipseDesc(int a, int outputMode, const EllipseDesc& e, int isArc, int isEllipse, const double* thickness,
                    const Point3D* extrusion, const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh,
                    const PlacementContext* context);

// The placed ARC or CIRCLE at work index a, with the context's layer, linetype
// and colour; the next free index.
int transformArcOrCircle(const Dat& dat, int a, int outputMode, int depth, const PlacementContext* stack,
                         const PlacementContext& context);

// The ELLIPSE as arcs (outputMode 0) or one POLYLINE (1) at work [0, n), each
// with the source's line; n.
int buildEllipseFigures(const Dat& ellipse, int outputMode);
// Replaces the ELLIPSE at index by arcs (outputMode 0) or one POLYLINE (1). One
// the conversion may leave for the writer (written_curves.h) stays, marked,
// when its POLYLINE is asked for.
void convertEllipseEntity(int slot, int listKind, int record, int index, int outputMode);

// The box around the ENTITIES list's points; +-1e20 when nothing counted.
void computeDrawingExtents(int slot, Point3D& minimum, Point3D& maximum);

void installCurveConversion();

}  // namespace tessaly
