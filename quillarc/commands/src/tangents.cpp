/*
 * Turns picked figures into the curves that the geometry solvers take, and hands back the touching
 * points or the circle they find. Most constructions switch on the figure's type; those with two
 * or three elements pass each one through SegmentOrCurve, which reduces a polyline to a single
 * straight segment. Solver results are gathered in locals and tested before the output pointers
 * are written, so a construction that returns false leaves the caller's values as they were.
 */
#include "tangents.h"

#include <cmath>
#include <vector>

#include "app/document.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "figures/projection.h"
#include "solvers/construct.h"
#include "solvers/curve.h"
#include "solvers/tangent.h"

namespace quillarc {

namespace {

// A polyline's vertices, a closed one with its first vertex once more at the end.
std::vector<CDPoint> ChainOf(const CFigPoly& poly) {
  std::vector<CDPoint> v = poly.m_vertices;
  // With the first vertex repeated, the closing side is an ordinary pair of neighbours: a closed
  // triangle A, B, C becomes A, B, C, A and yields three segments. front() needs at least one
  // vertex, hence the empty test.
  if (!poly.IsOpen() && !v.empty()) v.push_back(v.front());
  return v;
}

// The segment of the polyline whose foot from f lies nearest r (the lower index on a
// tie), as a working line; the figure's own curve for every other type.
CurveData SegmentOrCurve(const CFigure& element, CDPoint f, CDPoint r) {
  if (element.GetType() != kFigPoly) return CurveData(element);
  const std::vector<CDPoint> v = ChainOf(static_cast<const CFigPoly&>(element));
  std::vector<CDPoint> feet;
  std::vector<int> segment;
  // A chain of fewer than two points gets no pass, so it ends in the type 0 curve below.
  for (int i = 0; i + 1 < static_cast<int>(v.size()); ++i) {
    // One segment is asked for at a time so that each foot can be stored with its segment's index.
    // The two vectors grow in step, which keeps the pairing right even when a segment gives no
    // foot.
    for (const CDPoint& foot : SegmentFootPoints(f, &v[static_cast<std::size_t>(i)], 1)) {
      feet.push_back(foot);
      segment.push_back(i);
    }
  }
  if (feet.empty()) return CurveData();  // type 0: every solver refuses it
  CDPoint unused;
  // NearestCandidate gives an index into feet, which the segment vector turns into a vertex index.
  // For the open chain (0,0), (10,0), (10,10) with f and r both at (9,5), the feet are (9,0) and
  // (10,5), at distances 5 and 1, so the line from (10,0) to (10,10) is returned.
  const auto i = static_cast<std::size_t>(
      segment[static_cast<std::size_t>(NearestCandidate(r, static_cast<int>(feet.size()), feet.data(), &unused))]);
  return MakeLine(v[i], v[i + 1]);
}

// A solver's circle of no size or off the plane is refused too: no figure could hold it.
bool Usable(CDPoint centre, double radius) {
  // An infinite radius would pass the test against zero, so it needs its own check.
  return std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(radius) && radius > 0;
}

}  // namespace

CFigure* FindTangentElement(CImgPDoc* doc, CDPoint p, CDPoint* nearest) {
  if (!doc) return nullptr;
  CFigure* figure = nullptr;
  CDPoint point = p;
  double dist2 = 0;
  const int mode = doc->m_figures.m_guidesShown ? 0 : 1;
  // p is this function's own copy, so passing its address cannot alter the caller's point.
  // *nearest is written only on success.
  if (!doc->m_figures.FindNearest(&p, &figure, &point, &dist2, mode) || !figure) return nullptr;
  *nearest = point;
  return figure;
}

std::vector<CDPoint> TangentCandidates(CDPoint from, CDPoint pick, const CFigure& element) {
  const CurveData curve(element);
  switch (element.GetType()) {
    case kFigArc:
    // Only centre and radius go in, so for an arc a touching point may lie outside the drawn
    // sweep.
    case kFigCircle: return CircleTangentPoints(from, curve.radius, curve.centre);
    case kFigLine:
    case kFigGuide: {
      const CDPoint ends[2] = {curve.p0, curve.p1};
      // The last argument counts segments, not points: two ends make one.
      return SegmentFootPoints(from, ends, 1);
    }
    case kFigPoly: {
      const std::vector<CDPoint> v = ChainOf(static_cast<const CFigPoly&>(element));
      // The size test keeps the segment count from becoming 0 or -1 for a chain too short to have
      // a side.
      return v.size() >= 2 ? SegmentFootPoints(from, v.data(), static_cast<int>(v.size()) - 1) : std::vector<CDPoint>{};
    }
    case kFigOval:
    case kFigEArc: return EllipseTangentPoints(from, pick, curve);
    default: return {};
  }
}

// Collects the feet from centre on the element, takes the one nearest the click and measures the
// radius to it. With centre (0,0) and a circle of radius 4 about (10,0), the feet are (6,0) and
// (14,0); a click at (13,1) picks (14,0) and gives radius 14.
bool CircleByCentreAndElement(CDPoint centre, CDPoint click, const CFigure& element, CDPoint* foot, double* radius) {
  const CurveData curve(element);
  std::vector<CDPoint> candidates;
  switch (element.GetType()) {
    case kFigArc:
    case kFigCircle: candidates = CircleFootPoints(centre, curve.radius, curve.centre); break;
    case kFigLine:
    case kFigGuide: {
      const CDPoint ends[2] = {curve.p0, curve.p1};
      candidates = SegmentFootPoints(centre, ends, 1);
      break;
    }
    case kFigPoly: {
      const std::vector<CDPoint> v = ChainOf(static_cast<const CFigPoly&>(element));
      if (v.size() >= 2) candidates = SegmentFootPoints(centre, v.data(), static_cast<int>(v.size()) - 1);
      break;
    }
    case kFigOval:
    case kFigEArc: candidates = EllipseFootPoints(centre, click, curve); break;
    default: break;
  }
  // Unsupported types and polylines without a segment arrive here with no candidates, and
  // NearestCandidate needs at least one.
  if (candidates.empty()) return false;
  CDPoint chosen;
  NearestCandidate(click, static_cast<int>(candidates.size()), candidates.data(), &chosen);
  const double r = std::hypot(chosen.x - centre.x, chosen.y - centre.y);
  // Usable is not called here because it refuses radius 0, which is a valid answer of this
  // construction.
  if (!std::isfinite(r)) return false;
  *foot = chosen;
  *radius = r;
  return true;
}

// The hint given to the solver is the pick moved onto the element, while the pick itself is passed
// unchanged beside it.
bool CircleByRadiusElementPoint(double r, CDPoint pick, CDPoint through, const CFigure& element, CDPoint* centre) {
  const CurveData curve(element);
  CDPoint hint = pick, c;
  int ok = 0;
  switch (element.GetType()) {
    case kFigArc:
    case kFigCircle:
      NearestPointOnCircle(pick, curve.centre, curve.radius, &hint);
      ok = SolveRadiusPointTangentCircle(r, pick, through, hint, curve, &c);
      break;
    case kFigLine:
    case kFigGuide:
      ProjectPointOnLine(pick, curve.p0, curve.p1, &hint);
      ok = SolveRadiusPointTangentLine(r, pick, through, hint, curve, &c);
      break;
    case kFigPoly: {
      const CurveData line = SegmentOrCurve(element, pick, through);
      // A polyline without a usable segment comes back as type 0, whose end points must not be
      // projected on.
      if (line.type != kFigLine) return false;
      ProjectPointOnLine(pick, line.p0, line.p1, &hint);
      ok = SolveRadiusPointTangentLine(r, pick, through, hint, line, &c);
      break;
    }
    case kFigOval:
    case kFigEArc:
      // When no nearest point is found on the ellipse, the raw pick serves as the hint.
      if (!NearestPointOnEllipse(pick, curve.centre, curve.a, curve.b, curve.rotation, &hint)) hint = pick;
      ok = SolveRadiusPointTangentEllipse(r, pick, through, hint, curve, &c);
      break;
    default: return false;
  }
  // Testing r along with the centre also refuses a zero or negative radius from the caller.
  if (ok <= 0 || !Usable(c, r)) return false;
  *centre = c;
  return true;
}

bool CircleByTwoPointsElement(CDPoint p1, CDPoint p2, CDPoint pick, const CFigure& element, CDPoint* centre,
                              double* radius) {
  CDPoint c;
  double r = 0;
  int ok = 0;
  switch (element.GetType()) {
    case kFigArc:
    case kFigCircle: ok = SolveTwoPointsTangentCircle(p1, p2, pick, element, &c, &r); break;
    case kFigLine:
    case kFigGuide: ok = SolveTwoPointsTangentLine(p1, p2, pick, element, &c, &r); break;
    // Here the segment is the one whose foot from p1 lies nearest the pick; the constructions with
    // several elements drop the foot from the pick itself.
    case kFigPoly: ok = SolveTwoPointsTangentLine(p1, p2, pick, SegmentOrCurve(element, p1, pick), &c, &r); break;
    case kFigOval:
    case kFigEArc: ok = SolveTwoPointsTangentEllipse(p1, p2, pick, element, &c, &r); break;
    default: return false;
  }
  if (ok <= 0 || !Usable(c, r)) return false;
  *centre = c;
  *radius = r;
  return true;
}

bool CircleByTwoElementsPoint(CDPoint pick1, CDPoint pick2, CDPoint through, const CFigure& e1, const CFigure& e2,
                              CDPoint* centre, double* radius) {
  CDPoint c;
  double r = 0;
  if (SolveTwoTangentsPoint(pick1, pick2, through, SegmentOrCurve(e1, pick1, pick1), SegmentOrCurve(e2, pick2, pick2),
                            &c, &r) <= 0 ||
      !Usable(c, r))
    return false;
  *centre = c;
  *radius = r;
  return true;
}

bool CircleByRadiusTwoElements(double r, CDPoint pick1, CDPoint pick2, const CFigure& e1, const CFigure& e2,
                               CDPoint* centre) {
  CDPoint c;
  if (SolveRadiusTwoTangents(r, pick1, pick2, SegmentOrCurve(e1, pick1, pick1), SegmentOrCurve(e2, pick2, pick2), &c) <=
          0 ||
      !Usable(c, r))
    return false;
  *centre = c;
  return true;
}

// Both arrays must hold three entries and no element may be null, since each one is dereferenced
// before the solver runs.
bool CircleByThreeElements(const CDPoint picks[3], const CFigure* const elements[3], CDPoint* centre, double* radius) {
  CDPoint c;
  double r = 0;
  if (!SolveThreeTangents(picks[0], picks[1], picks[2], SegmentOrCurve(*elements[0], picks[0], picks[0]),
                          SegmentOrCurve(*elements[1], picks[1], picks[1]),
                          SegmentOrCurve(*elements[2], picks[2], picks[2]), &c, &r) ||
      !Usable(c, r))
    return false;
  *centre = c;
  *radius = r;
  return true;
}

}  // namespace quillarc
