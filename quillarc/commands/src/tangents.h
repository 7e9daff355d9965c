// The constructions the arc and circle commands share: picking the element a new
// circle must touch, and the circles from a centre, points, a radius and one to three
// picked elements. Elements are figures of the document's list, used whole (lines and
// guide lines as infinite lines, arcs as their circles); a polyline stands for one of
// its segments. Nothing here keeps state or changes a figure.
#pragma once

#include <vector>

#include "geometry/points.h"

namespace quillarc {

class CFigure;
class CImgPDoc;

// The figure whose nearest point lies closest to p, with no distance limit (guide lines
// only while they are shown), and that nearest point; null when no figure qualifies.
CFigure* FindTangentElement(CImgPDoc* doc, CDPoint p, CDPoint* nearest);

// The points where a line from `from` touches the element, in the order the commands
// break ties: the two touching points of a circle or an arc's circle (none from inside
// it), the foot of the perpendicular on a line or guide line (beyond its ends too) and
// on each segment of a polyline (a closed one's closing segment included), and the
// touching point of an oval or elliptic arc on the side of pick. None for other types.
std::vector<CDPoint> TangentCandidates(CDPoint from, CDPoint pick, const CFigure& element);

// The circle about centre that touches the element: of its feet, the one nearest the
// clicked point; the foot and the radius (0 when the centre lies on the element).
bool CircleByCentreAndElement(CDPoint centre, CDPoint click, const CFigure& element, CDPoint* foot, double* radius);
// The centre of the circle of radius r through the point that touches the element
// near its pick point.
bool CircleByRadiusElementPoint(double r, CDPoint pick, CDPoint through, const CFigure& element, CDPoint* centre);
// The circle through two points that touches the element near its pick point.
bool CircleByTwoPointsElement(CDPoint p1, CDPoint p2, CDPoint pick, const CFigure& element, CDPoint* centre,
                              double* radius);
// The circle through the point that touches both elements near their pick points.
bool CircleByTwoElementsPoint(CDPoint pick1, CDPoint pick2, CDPoint through, const CFigure& e1, const CFigure& e2,
                              CDPoint* centre, double* radius);
// The centre of the circle of radius r that touches both elements.
bool CircleByRadiusTwoElements(double r, CDPoint pick1, CDPoint pick2, const CFigure& e1, const CFigure& e2,
                               CDPoint* centre);
// The circle that touches three elements.
bool CircleByThreeElements(const CDPoint picks[3], const CFigure* const elements[3], CDPoint* centre,
                           double* radius);

}  // namespace quillarc
