// The approximation of an ellipse by a ring of eight circular arcs (two of radius
// b^2/a about the ends of the a axis, two of radius a^2/b about the ends of the b
// axis, four transition arcs of radius sqrt(a b) touching both neighbours), and the
// chain of those arcs that covers an elliptic arc. All storage is call-local.
#pragma once

#include <array>

#include "solvers/curve.h"

namespace quillarc {

// The point that marks "no point" where a construction fails.
inline constexpr CDPoint kFarPoint{1e300, 1e300};

// One arc of the ring, in the ellipse's own frame (a >= b, x along a): it covers the
// polar angles from <= angle < to (record 0 wraps across angle 0).
struct ApproxArcRecord {
  CDPoint start;
  CDPoint end;
  CDPoint centre;
  double from = 0.0;
  double to = 0.0;
  double radius = 0.0;
};
using ApproxRing = std::array<ApproxArcRecord, 8>;

// The chain of working arcs (type 2, direction 1, running with increasing angle) that
// covers the elliptic arc from S to E (direction value below 1: from E to S), in
// drawing coordinates; returns the count (at most 9; 1 for a full circle-like
// ellipse, 0 for a semi-axis below 1e-6 or a ring that cannot be built).
int ApproximateEArcByArcs(CDPoint c, CDPoint s, CDPoint e, double theta, double a, double b, double direction,
                          std::array<CurveData, 9>& out);
// Builds the ring of an ellipse with a >= b; false when its transition centre does
// not exist.
bool BuildApproxRing(double a, double b, ApproxRing* ring);
// The point of the two circles' crossing nearer the origin (the second on a tie),
// their touching point, or kFarPoint.
CDPoint TransitionArcCentre(CDPoint c1, double r1, CDPoint c2, double r2);
// The ring record covering the polar angle and the point where the ray from the
// origin at that angle meets its circle; -1 when none.
int LocateApproxArc(const ApproxRing& ring, CDPoint* out, double angle);
// The farthest point of the circle on the ray from O at the angle, ahead of O;
// kFarPoint when the ray misses.
CDPoint RayCircleFarPoint(CDPoint k, double r, CDPoint o, double angle);
// Q + (P - Q) turned by the angle.
CDPoint RotateAbout(CDPoint p, CDPoint q, double angle);
// Into [0, 2pi] by whole turns (2pi stays); 0 for a non-finite angle.
double WrapAngle2Pi(double angle);
// Into 0..7 by multiples of 8.
int WrapArcIndex8(int index);

}  // namespace quillarc
