// The geometry the construction solvers read out of a figure, as one value. Every
// solver copies its figures into this form first, so that it never changes a figure,
// needs no heap and can be called from any thread.
//
// Angles here are geometric: measured from +x towards +y (atan2(dy, dx)). An arc's
// or elliptic arc's direction word 1 means it runs from its start point to its end
// point with increasing angle; any other value means decreasing angle. This is the
// figure model's direction flag as it stores it.
#pragma once

#include <cmath>

#include "figures/figure.h"
#include "geometry/geometry.h"

namespace quillarc {

struct CurveData {
  CurveData() = default;
  // Implicit, so that every solver taking CurveData takes a figure as well.
  CurveData(const CFigure& figure);  // NOLINT(google-explicit-constructor)

  int type = 0;  // FigureType code of the figure read; other figures keep their code
  CDPoint p0;    // line: first end point; guide line: first defining point
  CDPoint p1;    // line: second end point; guide line: second defining point
  CDPoint centre;
  double radius = 0.0;  // arc and circle
  CDPoint start;        // arc and elliptic arc
  CDPoint end;
  double a = 0.0;  // oval and elliptic arc: semi-axis along the ellipse's own x axis
  double b = 0.0;
  double rotation = 0.0;  // of the ellipse's x axis
  int direction = 0;      // arc and elliptic arc

  bool IsStraight() const { return type == kFigLine || type == kFigGuide; }
  bool IsCircular() const { return type == kFigArc || type == kFigCircle; }
  bool IsElliptic() const { return type == kFigOval || type == kFigEArc; }
  EllipseGeometry Ellipse() const { return {centre, start, end, a, b, rotation}; }
};

// The data of a line, guide line, arc, circle, oval or elliptic arc; only the type
// code of any other figure.
CurveData ReadCurve(const CFigure& figure);

// Working shapes of the intersection routines.
// A line through two points (a guide line becomes a line).
CurveData MakeLine(CDPoint p0, CDPoint p1);
// An arc from start to end about centre.
CurveData MakeArc(CDPoint centre, double radius, CDPoint start, CDPoint end, int direction);
// A circle as a full arc: start = end = (centre.x + radius, centre.y), direction 1.
CurveData CircleToArc(CDPoint centre, double radius);
// An oval as a full elliptic arc: start = end = the end of its a axis, direction 1.
CurveData OvalToEllipticArc(CDPoint centre, double a, double b, double rotation);
// An oval or elliptic arc as an elliptic-arc record (the oval whole); a circle or
// arc as an arc (the circle whole); anything else unchanged.
CurveData AsArc(const CurveData& c);

inline bool IsFinite(double v) { return std::isfinite(v); }
inline bool IsFinite(CDPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }
// Every field the figure's type uses is finite.
bool IsFinite(const CurveData& c);

}  // namespace quillarc
