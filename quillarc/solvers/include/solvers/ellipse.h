// The ellipse's own frame (origin at the centre, x along semi-axis a turned by the
// rotation angle) and the feet of normals on an ellipse.
#pragma once

#include "geometry/geometry.h"
#include "solvers/curve.h"

namespace quillarc {

// Translate by -o, then turn by minus the angle whose sine and cosine are s and c.
inline CDPoint ToLocalFrame(CDPoint p, CDPoint o, double s, double c) {
  const double dx = p.x - o.x, dy = p.y - o.y;
  return {c * dx + s * dy, c * dy - s * dx};
}
inline CDPoint FromLocalFrame(CDPoint l, CDPoint o, double s, double c) {
  return {c * l.x - s * l.y + o.x, s * l.x + c * l.y + o.y};
}

// The tolerances of the solvers' normal-foot search: on the curve within 1e-5 mm
// (measured, so that a large ellipse is not taken as reached millimetres away), at
// the centre or on an axis within 1e-4 in the local frame; the radial fallback reports
// its distance.
inline constexpr NormalFootTolerances kSolverFootTolerances{1e-5, 1e-4, 1e-5, true};

// The foot of a normal from p onto the whole ellipse of an elliptic-arc record: mode 0
// the one nearest q, mode 1 the one farthest from q. Returns the distance from p to
// the foot; 0 for a point on the curve (foot p, or 2C - p in mode 1) and for a point
// at the centre of a circle-like ellipse (foot: the record's start point). Without a
// candidate the foot is the radial projection (mirrored through the centre in mode
// 1) at its true distance.
double EllipseNormalFoot(const CurveData& earc, CDPoint p, CDPoint q, CDPoint* foot, int mode);

// The y of the normal foot from the local point (px, py) whose x is given.
double EllipseFootY(double x, double px, double py, double a, double b);

// Real roots of the monic quartic c[0] x^4 + ... + c[4] with c[0] = 1; count 0..4.
inline int QuarticRoots(const double c[5], double roots[4]) { return SolveQuartic(c[1], c[2], c[3], c[4], roots); }

// Moves the point radially onto the ellipse; 0 and the point unchanged when it lies
// at the centre (1e-5 box).
int ProjectOntoEllipse(CDPoint* point, CDPoint centre, double a, double b, double theta);

// A second point of the tangent line at the local point (x, y) of the ellipse:
// (a, +-b) or (+-a, b) at the ends of the axes, else ten units further along x.
CDPoint EllipseTangentSecondPoint(CDPoint local, double a, double b);

}  // namespace quillarc
