// Building blocks of the constructions: the angle-step snap, the closed-form circles,
// the candidate tie-break and the feet of normals on any curve figure.
#pragma once

#include "figures/figure.h"
#include "solvers/curve.h"

namespace quillarc {

// Turns P about P0 to the nearest multiple of stepDegrees (halves away from zero),
// keeping its distance from P0. P stays as it is when it equals P0, when the step is
// not a positive finite number, or when the input is not finite.
void SnapAngleStep(CDPoint p0, CDPoint* p, double stepDegrees);

// The circle through three points from the crossing of two perpendicular bisectors;
// 0 (outputs unchanged) when their determinant is exactly 0 or the result is not finite.
int CircleFromThreePoints(CDPoint p1, CDPoint p2, CDPoint p3, CDPoint* centre, double* radius);
// The centre of the circle of radius r through P1 and P2 on the left of P1 -> P2;
// 0 (unchanged) when the points lie within 1e-6 or the radius is shorter than half
// the chord.
int CentreFromTwoPointsRadius(double r, CDPoint p1, CDPoint p2, CDPoint* centre);
// Index of the candidate nearest R (the first of equally near ones), copied to out;
// n >= 1.
int NearestCandidate(CDPoint r, int n, const CDPoint* candidates, CDPoint* out);
// Both coordinate differences below 1e-5.
int IsSamePoint(CDPoint a, CDPoint b);

// Centre, end points, semi-axes and rotation of an arc (radius twice, rotation 0),
// circle (both ends at (centre.x + radius, centre.y)), oval (ends not written; a
// rotation of exactly 2pi is 0) or elliptic arc. False and nothing written otherwise.
struct CurveGeometry {
  CDPoint centre;
  CDPoint start;
  CDPoint end;
  double a = 0.0;
  double b = 0.0;
  double rotation = 0.0;
};
bool GetCurveGeometry(const CurveData& c, CurveGeometry* out);

// The foot F of a normal from P onto the whole curve of a line, guide line, arc,
// circle, oval or elliptic arc, with d the distance written by the case (the distance
// from P to F, except as noted for P at a circle's centre). NearFoot takes the near
// foot of circles and the foot of ellipses nearest the hint Q; FarFoot the far foot
// and the foot farthest from Q; straight figures give the perpendicular foot in both.
// Returns the distance from Q to F (0 for straight figures). Any other figure: 0 and
// nothing written.
double NearFoot(const CurveData& c, CDPoint p, CDPoint q, CDPoint* f, double* d);
double FarFoot(const CurveData& c, CDPoint p, CDPoint q, CDPoint* f, double* d);
// The foot of one side by its number: 0 near, 1 far.
double FootOfSide(int side, const CurveData& c, CDPoint p, CDPoint q, CDPoint* f, double* d);
// Whichever of the near and the far foot lies nearer the hint: 0 near, 1 far (the far
// one on a tie, so always 1 for straight figures).
int ChooseFootPoint(const CurveData& c, CDPoint p, CDPoint q, CDPoint* f, double* d);

}  // namespace quillarc
