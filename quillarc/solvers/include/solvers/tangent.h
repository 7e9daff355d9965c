// Tangent constructions on picked figures: touching points of lines from a point,
// circles of a given radius or through given points that touch one to three figures,
// lines that touch two curves, and the candidate points the commands choose from.
//
// Figures are used whole: lines and guide lines as infinite lines, arcs and circles
// as circles, ovals and elliptic arcs as ellipses. A figure converts to CurveData
// implicitly. Every solver answers 1 (or true, or 2 for a line) with finite outputs,
// or 0 for no solution, for figure types outside its table and for non-finite input;
// outputs are written only on success unless stated.
#pragma once

#include <vector>

#include "solvers/curve.h"

namespace quillarc {

// ---- touching points and the circle through three points ----
// Where a line through P touches the figure: the perpendicular foot on a straight
// figure (0 when P lies on it); on a curve the touching point reached from the start
// point M on the figure (20 passes), or, for P on the curve, a second point of the
// tangent at P. 0 for P at a curve's centre.
int TangentPointFromPoint(CDPoint p, CDPoint m, const CurveData& figure, CDPoint* t);
// The same, starting from the point of the figure nearest the pick point Q.
bool TangentPointFromPick(CDPoint p, CDPoint q, const CurveData& figure, CDPoint* t);
// The circle through three points; 0 (outputs unchanged) when they are collinear
// within a cross product of 1e-10.
int CircumCircle(CDPoint p1, CDPoint p2, CDPoint p3, double* r, CDPoint* c);
// The circle through P1 and P2 that touches the figure; P3 on the figure is the first
// guess of the touching point.
int SolveTwoPointsTangentFigure(CDPoint p1, CDPoint p2, CDPoint p3, const CurveData& figure, CDPoint* c, double* r);

// ---- circle of radius r through a point, tangent to a figure ----
// P1 is the pick point on the figure, P2 the through point, F the figure's point
// nearest P1. The solution passing nearest the pick point wins.
int SolveRadiusPointTangentCircle(double r, CDPoint p1, CDPoint p2, CDPoint f, const CurveData& circle, CDPoint* c);
int SolveRadiusPointTangentLine(double r, CDPoint p1, CDPoint p2, CDPoint f, const CurveData& line, CDPoint* c);
int SolveRadiusPointTangentEllipse(double r, CDPoint p1, CDPoint p2, CDPoint f, const CurveData& ellipse, CDPoint* c);

// ---- circle of radius r tangent to two figures, chosen by the pick points ----
int SolveRadiusTwoTangents(double r, CDPoint pa, CDPoint pb, const CurveData& a, const CurveData& b, CDPoint* c);
int SolveRadiusTangentLineLine(const CurveData& a, const CurveData& b, CDPoint pa, CDPoint pb, double r, CDPoint* c);
int SolveRadiusTangentLineCircle(const CurveData& line, const CurveData& circle, CDPoint pl, CDPoint pk, double r,
                                 CDPoint* c);
int SolveRadiusTangentCircleCircle(const CurveData& k1, const CurveData& k2, CDPoint p1, CDPoint p2, double r,
                                   CDPoint* c);

// ---- circle through two points tangent to a figure; P3 picks the figure ----
int SolveTwoPointsTangentCircle(CDPoint p1, CDPoint p2, CDPoint p3, const CurveData& circle, CDPoint* c, double* r);
int SolveTwoPointsTangentEllipse(CDPoint p1, CDPoint p2, CDPoint p3, const CurveData& ellipse, CDPoint* c, double* r);
int SolveTwoPointsTangentLine(CDPoint p1, CDPoint p2, CDPoint p3, const CurveData& line, CDPoint* c, double* r);

// ---- candidates; the command keeps the one nearest its pick point ----
// The points where the line through P and C meets the circle, nearest first; none for
// P within 1e-6 of C.
std::vector<CDPoint> CircleFootPoints(CDPoint p, double r, CDPoint c);
// The perpendicular feet of P on the n segments of n + 1 vertices (not clamped).
std::vector<CDPoint> SegmentFootPoints(CDPoint p, const CDPoint* vertices, int n);
// The feet of normals from P nearest to and farthest from Q.
std::vector<CDPoint> EllipseFootPoints(CDPoint p, CDPoint q, const CurveData& ellipse);
// The two touching points of the lines through P, or none when P is not outside.
std::vector<CDPoint> CircleTangentPoints(CDPoint p, double r, CDPoint c);
inline std::vector<CDPoint> SegmentTangentPoints(CDPoint p, const CDPoint* vertices, int n) {
  return SegmentFootPoints(p, vertices, n);
}
// The touching point on the side of the pick point Q, or none.
std::vector<CDPoint> EllipseTangentPoints(CDPoint p, CDPoint q, const CurveData& ellipse);

// ---- circle through a point tangent to two figures ----
int SolveTwoTangentsPoint(CDPoint pa, CDPoint pb, CDPoint t, const CurveData& a, const CurveData& b, CDPoint* c,
                          double* r);
// For two touching circles: 1 solved, 0 no solution, -1 not handled here.
int TouchingCirclesTangentCircle(CDPoint t, const CurveData& a, const CurveData& b, double* r, CDPoint* c);

// ---- circle tangent to three figures, line tangent to two curves ----
bool SolveThreeTangents(CDPoint pa, CDPoint pb, CDPoint pc, const CurveData& a, const CurveData& b, const CurveData& k,
                        CDPoint* c, double* r);
// 2 and the touching points on A and on B (for curves that touch each other: the
// contact point and a second point of their common tangent), or 0.
int SolveTwoTangentLine(CDPoint pa, CDPoint pb, const CurveData& a, const CurveData& b, CDPoint out[2]);
// s holds hints for the two feet; on success the contact point and a second point of
// the common tangent there.
int CommonTangentAtContact(const CurveData& a, const CurveData& b, CDPoint s[2]);

}  // namespace quillarc
