// Vector arithmetic on points and vectors by value, and the exported vector
// calculations: products, nearest point, crossings of a line with a circle and of two
// lines. Two points are equal here when both coordinates differ by less than 1e-5.
#pragma once

#include <cstdint>

#include "ombrel/types.h"

namespace ombrel {

class CMxLine;
class CMxArc;

tagDVT2D _kVecCalcSubVec(tagDVT2D a, tagDVT2D b);
tagDVT2D _kVecCalcAddVec(tagDVT2D a, tagDVT2D b);
tagDVT2D _kVecCalcMulVec(double k, tagDVT2D a);
// 0 when both |x| and |y| are below 1e-200.
double _kVecCalcVecLeng(tagDVT2D a);
// (1, 0) for a length below 1e-200.
tagDVT2D _kVecCalcUnitVec(tagDVT2D a);
// Turned counter-clockwise; quarter turns (within 1e-10) are exact.
tagDVT2D _kVecCalcRotVec(double angle, tagDVT2D a);
tagDVT2D _kVecCalcRotVecC(tagDVT2D p, tagDVT2D c, double angle);
void _kVecCalcSwapVec(tagDVT2D* a, tagDVT2D* b);
tagDVT2D _kVecCalcMiHorzVec(tagDVT2D p, tagDVT2D q);
tagDVT2D _kVecCalcMiVertVec(tagDVT2D p, tagDVT2D q);
// r + turned(scale (p - q), angle); a scale below 1e-12 counts as 1.
tagDVT2D _kVecCalcTransVec(tagDVT2D p, tagDVT2D q, tagDVT2D r, double scale, double angle);
// (n a + m b) / (m + n); a itself when |m + n| < 1e-6.
tagDVT2D _kVecCalcDivVec(tagDVT2D a, tagDVT2D b, double m, double n);
// Distance from p to the infinite line a-b and the foot of the perpendicular.
double _kVecCalcPerLin(tagDVT2D a, tagDVT2D b, tagDVT2D p, tagDVT2D* foot);
// |a - b| into out; 1 when at least 1e-6.
int _kVecCalcDist(tagDVT2D a, tagDVT2D b, double* out);

double kVecCalcInnPrd(tagDVT2D a, tagDVT2D b);
double kVecCalcExtPrd(tagDVT2D a, tagDVT2D b);
int kVecCalcCheckEquPnt(tagDVT2D a, tagDVT2D b);
// Index of the point nearest to p (lowest on ties; 0 for n <= 1).
std::uint16_t kVecCalcPntNear(tagDVT2D p, const tagDVT2D* pts, std::uint16_t n);
// Crossings of the infinite line through line[0], line[1] with the circle: 0 or 2 (a tangent gives the foot twice).
std::uint16_t kVecCalcCrossLnCr(tagDVT2D c, double r, const tagDVT2D line[2], tagDVT2D out[2]);
// Crossing of two infinite lines; segments continuing each other end to end meet at their shared end.
int kVecCalcCross2Lin(const tagDVT2D l1[2], const tagDVT2D l2[2], tagDVT2D* out);
// The crossing of the line's infinite line with the arc's full circle nearest to *p, into *p.
int kVecCalcCrossLC1Pnt(CMxLine* line, CMxArc* arc, tagDVT2D* p);

}  // namespace ombrel
