// The per-class hit tests: how far a point lies from a figure (within the pick
// tolerance's coarse test), the nearest key or curve point for snapping, and whether a
// dragged segment meets the figure.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "figures/figfill.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "figures/projection.h"
#include "geometry/geometry.h"

namespace quillarc {

namespace {

// The figure's extent widened by the pick tolerance holds p.
bool InPickBox(const CFigure& fig, CDPoint p) {
  CBBox box;
  return fig.GetExtent(&box) && box.ContainsTol(p, GetPickTolerance());
}

// The strictly nearest of a point list (the first on a tie); false for none.
bool NearestOfPoints(CDPoint p, int n, const CDPoint* points, CDPoint* out, double* dist2) {
  int best = -1;
  double bestD = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = PointDistance2(p, points[i]);
    if (best < 0 || d < bestD) {
      best = i;
      bestD = d;
    }
  }
  if (best < 0) return false;
  *out = points[best];
  *dist2 = bestD;
  return true;
}

// The strictly nearest point on the segments of a chain (the first on a tie).
bool NearestOnChain(CDPoint p, int n, const CDPoint* points, bool closed, CDPoint* out, double* dist2) {
  const int segments = closed ? n : n - 1;
  bool found = false;
  double bestD = 0.0;
  for (int i = 0; i < segments; ++i) {
    CDPoint foot;
    const double d = DistPointSegment(points[i], points[(i + 1) % n], p, &foot);
    if (!found || d * d < bestD) {
      found = true;
      bestD = d * d;
      *out = foot;
    }
  }
  if (found) *dist2 = bestD;
  return found;
}

bool ChainCrosses(int n, const CDPoint* points, bool closed, CDPoint a, CDPoint b) {
  const int segments = closed ? n : n - 1;
  for (int i = 0; i < segments; ++i) {
    CDPoint x;
    if (IntersectSegments(points[i], points[(i + 1) % n], a, b, &x)) return true;
  }
  return false;
}

// A point found by a line through a and b lies in their box. The box of a horizontal or
// vertical drag has no width; the small slack keeps rounding from losing its points.
constexpr double kOnBoxSlack = 1e-9;

bool LineMeetsCircleInBox(CDPoint a, CDPoint b, CDPoint centre, double radius, const CBBox* extent) {
  CDPoint pts[2];
  if (!IntersectLineCircle(a, b, centre, radius, pts)) return false;
  CBBox drag;
  CBBox::FromTwoPoints(a, b, &drag);
  for (const CDPoint& q : pts) {
    if (drag.ContainsTol(q, kOnBoxSlack) && (!extent || extent->ContainsTol(q, kOnBoxSlack))) return true;
  }
  return false;
}

// Squared distance from p to its radial projection on the ellipse; the centre itself
// gives the square of the smaller semi-axis.
double RadialDistance2(const CEllipticFigure& e, CDPoint p) {
  CDPoint onCurve;
  if (Distance(p, e.m_centre) == 0.0 || !NearestPointOnEllipse(p, e.m_centre, e.m_a, e.m_b, e.m_rotation, &onCurve)) {
    const double m = std::min(e.m_a, e.m_b);
    return m * m;
  }
  return PointDistance2(p, onCurve);
}

// The foot of the normal from p on the whole ellipse. The quartic of EllipseNormalFoot can
// miss its roots and fall back to the radial point, which may lie far from the nearest
// one; a search over the curve's parameter (coarse steps, then Newton on the squared
// distance) backs it up, and the nearer of the two answers counts.
double EllipseFoot(const CEllipticFigure& fig, CDPoint start, CDPoint end, CDPoint p, CDPoint* out) {
  const EllipseGeometry e{fig.m_centre, start, end, fig.m_a, fig.m_b, fig.m_rotation};
  NormalFootTolerances measured;
  measured.measured = true;
  double best = EllipseNormalFoot(e, p, p, out, 0, measured);
  if (!IsFinitePoint(*out)) best = kFarDistance;
  constexpr int kSteps = 72;
  double t = 0.0, bestD2 = kFarDistance;
  for (int i = 0; i < kSteps; ++i) {
    const double ti = 2 * std::numbers::pi * i / kSteps;
    const double d2 = PointDistance2(fig.PointAt(ti), p);
    if (d2 < bestD2) {
      bestD2 = d2;
      t = ti;
    }
  }
  const double c = std::cos(fig.m_rotation), s = std::sin(fig.m_rotation);
  for (int i = 0; i < 30; ++i) {
    const CDPoint w = fig.PointAt(t) - p;
    const double u = -fig.m_a * std::sin(t), v = fig.m_b * std::cos(t);  // dP/dt in the frame
    const CDPoint d1(u * c - v * s, u * s + v * c);
    const CDPoint d2 = fig.PointAt(t + std::numbers::pi) - fig.m_centre;  // d2P/dt2 = -(P - centre)
    const double g = DotProduct(w, d1), h = DotProduct(d1, d1) + DotProduct(w, d2);
    if (!(h > 0)) break;
    const double step = g / h;
    t -= step;
    if (std::fabs(step) < 1e-14) break;
  }
  const CDPoint q = fig.PointAt(t);
  const double dq = PointDistance(q, p);
  if (dq < best) {
    *out = q;
    best = dq;
  }
  return best;
}

int NearestOfThree(CDPoint p, CDPoint c, CDPoint s, CDPoint e, CFigure* self, CFigure** fig, CDPoint* out,
                   double* dist2) {
  const CDPoint pts[3] = {c, s, e};
  NearestOfPoints(p, 3, pts, out, dist2);
  *fig = self;
  return 1;
}

}  // namespace

// ---- line ----

int CFigLine::DistanceTo(const CDPoint* p, int*, double* dist2) {
  if (!InPickBox(*this, *p)) return 0;
  if (Distance(m_start, m_end) < 1e-100) return 0;
  return PointSegmentDist2(*p, m_start, m_end, dist2);
}

int CFigLine::NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  const CDPoint ends[2] = {m_start, m_end};
  NearestOfPoints(*p, 2, ends, out, dist2);
  *fig = this;
  return 1;
}

int CFigLine::NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  const double d = DistPointSegment(m_start, m_end, *p, out);
  *fig = this;
  *dist2 = d * d;
  return 1;
}

int CFigLine::CrossesSegment(const CDPoint* a, const CDPoint* b) {
  CDPoint x;
  return IntersectSegments(m_start, m_end, *a, *b, &x);
}

// ---- arc ----

int CFigArc::DistanceTo(const CDPoint* p, int*, double* dist2) {
  if (!ContainsPoint(p, GetPickTolerance())) return 0;
  const double d = Distance(*p, m_centre) - m_radius;
  *dist2 = d * d;
  return 1;
}

int CFigArc::NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  return NearestOfThree(*p, m_centre, m_start, m_end, this, fig, out, dist2);
}

int CFigArc::NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  CDPoint foot;
  NearestPointOnCircle(*p, m_centre, m_radius, &foot);
  if (!ContainsPoint(&foot, 2.0)) return 0;
  *fig = this;
  *out = foot;
  *dist2 = PointDistance2(*p, foot);
  return 1;
}

int CFigArc::CrossesSegment(const CDPoint* a, const CDPoint* b) {
  CBBox extent;
  GetExtent(&extent);
  return LineMeetsCircleInBox(*a, *b, m_centre, m_radius, &extent) ? 1 : 0;
}

// ---- circle ----

int CFigCirc::DistanceTo(const CDPoint* p, int*, double* dist2) {
  if (!ContainsPoint(p, GetPickTolerance())) return 0;
  const double d = Distance(*p, m_centre) - m_radius;
  *dist2 = d * d;
  return 1;
}

int CFigCirc::NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  *fig = this;
  *out = m_centre;
  *dist2 = PointDistance2(*p, m_centre);
  return 1;
}

int CFigCirc::NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  NearestPointOnCircle(*p, m_centre, m_radius, out);
  *fig = this;
  *dist2 = PointDistance2(*p, *out);
  return 1;
}

int CFigCirc::CrossesSegment(const CDPoint* a, const CDPoint* b) {
  return LineMeetsCircleInBox(*a, *b, m_centre, m_radius, nullptr) ? 1 : 0;
}

// ---- arrow ----

int CFigArrow::DistanceTo(const CDPoint* p, int* index, double* dist2) {
  if (!InPickBox(*this, *p)) return 0;
  return NearestChainSegment(*p, 3, m_p, false, index, dist2);
}

int CFigArrow::CrossesSegment(const CDPoint*, const CDPoint*) { return 0; }

// ---- oval and elliptic arc ----

int CFigOval::DistanceTo(const CDPoint* p, int*, double* dist2) {
  if (!InsideGrown(*p, GetPickTolerance())) return 0;
  *dist2 = RadialDistance2(*this, *p);
  return 1;
}

int CFigOval::NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  *fig = this;
  *out = m_centre;
  *dist2 = PointDistance2(*p, m_centre);
  return 1;
}

int CFigOval::NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  // The start point only matters for a circle asked at its centre.
  CDPoint axisEnd[2];
  CDPoint start;
  if (IntersectSegmentEllipse(axisEnd, m_centre, m_centre + CDPoint(m_a, 0.0), m_centre, m_a, m_b, m_rotation, true))
    start = axisEnd[0];
  const double d = EllipseFoot(*this, start, start, *p, out);
  *fig = this;
  *dist2 = d * d;
  return 1;
}

int CFigOval::CrossesSegment(const CDPoint* a, const CDPoint* b) {
  CDPoint pts[2];
  return IntersectSegmentEllipse(pts, *a, *b, m_centre, m_a, m_b, m_rotation, true) > 0 ? 1 : 0;
}

int CFigEArc::DistanceTo(const CDPoint* p, int*, double* dist2) {
  if (Distance(*p, m_centre) == 0.0) return 0;
  // Inside the grown ellipse, with the radial projection on the arc.
  if (!ContainsPoint(p, GetPickTolerance())) return 0;
  *dist2 = RadialDistance2(*this, *p);
  return 1;
}

int CFigEArc::NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  return NearestOfThree(*p, m_centre, m_start, m_end, this, fig, out, dist2);
}

// The foot lies on the whole ellipse: the arc's range is not applied.
int CFigEArc::NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  const double d = EllipseFoot(*this, m_start, m_end, *p, out);
  *fig = this;
  *dist2 = d * d;
  return 1;
}

int CFigEArc::CrossesSegment(const CDPoint* a, const CDPoint* b) {
  CDPoint pts[2];
  const int n = IntersectSegmentEllipse(pts, *a, *b, m_centre, m_a, m_b, m_rotation, true);
  for (int i = 0; i < n; ++i) {
    if (ContainsPoint(&pts[i], kOnBoxSlack)) return 1;
  }
  return 0;
}

// ---- text ----

namespace {

// Inside or on the triangle a-b-c, either orientation.
bool InTriangle(CDPoint p, CDPoint a, CDPoint b, CDPoint c) {
  const double d1 = CrossProduct(b - a, p - a), d2 = CrossProduct(c - b, p - b), d3 = CrossProduct(a - c, p - c);
  const bool negative = d1 < 0 || d2 < 0 || d3<0, positive = d1> 0 || d2 > 0 || d3 > 0;
  return !(negative && positive);
}

}  // namespace

int CFigText::DistanceTo(const CDPoint* p, int*, double* dist2) {
  CDPoint c[4];
  GetCorners(c);
  if (!InTriangle(*p, c[0], c[1], c[2]) && !InTriangle(*p, c[2], c[3], c[0])) return 0;
  *dist2 = 0.0;
  return 1;
}

int CFigText::CrossesSegment(const CDPoint* a, const CDPoint* b) {
  CBBox box;
  GetExtent(&box);
  if (box.ContainsTol(*a, 0.0) || box.ContainsTol(*b, 0.0)) return 1;
  CDPoint corners[4];
  box.GetCorners(corners);
  return ChainCrosses(4, corners, true, *a, *b) ? 1 : 0;
}

// ---- polyline ----

int CFigPoly::DistanceTo(const CDPoint* p, int* index, double* dist2) {
  if (m_vertices.empty() || !InPickBox(*this, *p)) return 0;
  return NearestChainSegment(*p, GetCount(), m_vertices.data(), m_open == 0, index, dist2);
}

int CFigPoly::NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  if (!NearestOfPoints(*p, GetCount(), m_vertices.data(), out, dist2)) return 0;
  *fig = this;
  return 1;
}

int CFigPoly::NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  if (!NearestOnChain(*p, GetCount(), m_vertices.data(), m_open == 0, out, dist2)) return 0;
  *fig = this;
  return 1;
}

int CFigPoly::CrossesSegment(const CDPoint* a, const CDPoint* b) {
  return ChainCrosses(GetCount(), m_vertices.data(), m_open == 0, *a, *b) ? 1 : 0;
}

// ---- fill ----

int CFigFill::DistanceTo(const CDPoint* p, int* index, double* dist2) {
  const double tol = GetPickTolerance();
  int best = -1;
  double bestD = 0.0;
  for (int r = 0; r < GetRegionCount(); ++r) {
    const CFillLoop& region = m_regions[static_cast<std::size_t>(r)];
    if (region.m_points.empty()) continue;
    CBBox box;
    region.GetBox(&box);
    if (!box.ContainsTol(*p, tol)) continue;
    double d = 0.0;
    int segment = 0;
    if (!region.Contains(*p) &&
        !NearestChainSegment(*p, region.GetCount(), region.m_points.data(), false, &segment, &d))
      continue;
    if (best < 0 || d < bestD) {
      best = r;
      bestD = d;
    }
  }
  if (best < 0) return 0;
  *index = best;
  *dist2 = bestD;
  return 1;
}

int CFigFill::NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  bool found = false;
  for (const CFillLoop& region : m_regions) {
    CDPoint q;
    double d;
    if (NearestOfPoints(*p, region.GetCount(), region.m_points.data(), &q, &d) && (!found || d < *dist2)) {
      found = true;
      *out = q;
      *dist2 = d;
    }
  }
  if (found) *fig = this;
  return found ? 1 : 0;
}

int CFigFill::NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  bool found = false;
  for (const CFillLoop& region : m_regions) {
    CDPoint q;
    double d;
    if (NearestOnChain(*p, region.GetCount(), region.m_points.data(), false, &q, &d) && (!found || d < *dist2)) {
      found = true;
      *out = q;
      *dist2 = d;
    }
  }
  if (found) *fig = this;
  return found ? 1 : 0;
}

int CFigFill::CrossesSegment(const CDPoint* a, const CDPoint* b) {
  if (ContainsPoint(a, 0.0) || ContainsPoint(b, 0.0)) return 1;
  for (const CFillLoop& region : m_regions) {
    if (ChainCrosses(region.GetCount(), region.m_points.data(), true, *a, *b)) return 1;
  }
  return 0;
}

}  // namespace quillarc
