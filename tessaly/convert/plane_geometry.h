// Lines, circles and placements in the plane, on the point records of
// geometry.h and with its tolerances; 1e-10 also decides collinear and
// parallel. Out-parameters are written only on success.
#pragma once

#include "db/geometry.h"

namespace tessaly {

// A point with two tags carried along untouched.
struct TaggedPoint {
  Point2D p;
  int32_t tag1, tag2;
};

// The placement matrix (tessaly.h); points are row vectors, p' = p * M.
using Matrix4 = ::DbMatrix4;

// b moved d further along a->b; b itself when |d| or |b - a| is below 1e-6.
Point2D extendFromEnd2D(Point2D a, Point2D b, double d);
// b moved |s| across a->b, to the left for s > 0; b itself when |s| < 1e-6.
Point2D perpendicularOffset2D(Point2D a, Point2D b, double s);
// Rotates x and y in place; z and tags stay.
void vecRotate2D(Point3D& p, double angle);
void vecRotate2D(TaggedPoint& p, double angle);
// 1 with centre and radius of the circle through a, b, c; 0 when collinear.
int circleThrough3Points(Point2D a, Point2D b, Point2D c, Point2D* centre, double* radius);
// The turn from p to q counter-clockwise about centre in (0, 2pi]; a full turn when equal.
double sweepAngle(Point2D centre, Point2D p, Point2D q);
// Distance of p from the line ab with the foot of its perpendicular; the
// distance to a (foot a) when a and b coincide.
double projectPointOnLine2D(Point2D a, Point2D b, Point2D p, Point2D* foot);
double distancePointToLine2D(Point2D a, Point2D b, Point2D p);
Point2D pointAlong2D(Point2D p, Point2D dir, double d);
Point3D pointAlong3D(Point3D p, Point3D dir, double d);
// p on the closed segment s1 s2, given p is on its line.
bool isBetweenPoints(Point2D p, Point2D s1, Point2D s2);
// 1 with the crossing written; 0 when it lies off a bounded segment; -1
// parallel and distinct; -2 collinear.
int intersectLines2D(Point2D a1, Point2D a2, Point2D b1, Point2D b2, int bounded1, int bounded2, Point2D* out);
int intersectLines(Point2D a1, Point2D a2, Point2D b1, Point2D b2, int bounded1, int bounded2, Point3D* out);
// 1 with the foot of the perpendicular from the origin and the unit direction; 0 for a degenerate line.
int lineFootAndDirection(Point2D p1, Point2D p2, Point2D* foot, Point2D* direction);
Point2D pointOnLineAt(double t, Point2D origin, Point2D direction);
// The crossings of line p1 p2 with a circle (0, 1 for a tangent, 2), in order
// along p1->p2; bounded 1 keeps those on the segment, first slot first.
int intersectLineCircle(Point2D p1, Point2D p2, Point2D centre, double radius, int bounded, Point2D* q1, Point2D* q2);
// The same, kept only on the counter-clockwise arc from start to end (radians).
int intersectLineArc(Point2D p1, Point2D p2, Point2D centre, double radius, double start, double end, int bounded,
                     Point2D* q1, Point2D* q2);
inline bool isEven(int n) { return n % 2 == 0; }
void pointsToTaggedPoints(TaggedPoint* out, const Point2D* points, int n, int32_t tag1, int32_t tag2);
void copyPoints2D(Point2D* out, const Point2D* points, int n);
// 0 on the line (within 1e-6), -1 on the left of a->b, 1 on the right.
int sideOfLine(Point2D p, Point2D a, Point2D b);
Point3D transformPoint(Point3D p, const Matrix4& m);

}  // namespace tessaly
