/*
 * Chooses the point a command gets for a mouse position, by testing kinds of points in a fixed
 * sequence within the snap radius. Key points and vertices come first, an intersection replaces
 * them only when strictly nearer, and the foot on the nearest figure is used when neither was
 * found. A scope object sets the radius and the pick tolerance for the length of the search.
 * Distances are compared as squares throughout.
 */
#include "figures/snap.h"

#include <algorithm>
#include <vector>

#include "figures/figindex.h"
#include "figures/figpoly.h"
#include "figures/figservices.h"
#include "figures/linefigs.h"
#include "geometry/geometry.h"
#include "solvers/intersect.h"

namespace quillarc {

namespace {

// Both are set and put back by CSnapScope; snapRadius has a meaning only while scopeOpen is true.
bool scopeOpen = false;
double snapRadius = 0.0;

// A layer number outside the table counts as hidden. The table itself must not be null.
bool LayerShows(const std::uint8_t* visible, const CFigure& fig) {
  const int layer = fig.GetLayer();
  return layer >= 0 && layer < kFigLayerCount && visible[layer] != 0;
}

// The strictly nearest of a point list (the first on a tie); false for none.
bool NearestOf(CDPoint p, int n, const CDPoint* pts, CDPoint* out, double* dist2) {
  bool found = false;
  for (int i = 0; i < n; ++i) {
    const double d = PointDistance2(p, pts[i]);
    if (!found || d < *dist2) {
      found = true;
      *dist2 = d;
      *out = pts[i];
    }
  }
  return found;
}

// Holds a borrowed figure; segment matters for polylines only.
struct Candidate {
  CFigure* fig;
  int segment;  // the nearest segment of a polyline
};

// The figure as the intersection routine sees it: a polyline by the line through its
// candidate segment.
const CFigure& CurveOf(const Candidate& c, CFigLine* scratch) {
  if (c.fig->GetType() != kFigPoly) return *c.fig;
  auto* poly = static_cast<CFigPoly*>(c.fig);
  // Overwrites scratch, so the returned reference holds only until the same scratch line is used
  // again.
  poly->GetSegment(c.segment, &scratch->m_start, &scratch->m_end);
  return *scratch;
}

}  // namespace

CSnapScope::CSnapScope() : m_savedTolerance(GetPickTolerance()), m_savedRadius(snapRadius) {
  FigureServices* services = GetFigureServices();
  const int area = services ? services->SnapSearchArea() : 1;
  // A nested scope starts from the tolerance set by the outer one: with area 0 and a tolerance of
  // 4, the outer radius is 8 and the inner 16.
  m_radius = area == 0 ? m_savedTolerance * 2 : area == 2 ? m_savedTolerance / 2 : m_savedTolerance;
  m_wasOpen = scopeOpen;
  scopeOpen = true;
  snapRadius = m_radius;
  SetPickTolerance(m_radius);
}

CSnapScope::~CSnapScope() {
  SetPickTolerance(m_savedTolerance);
  snapRadius = m_savedRadius;
  scopeOpen = m_wasOpen;
}

double GetSnapRadius() { return scopeOpen ? snapRadius : GetPickTolerance(); }

int FindSnapPoint(CFigGroup& list, SnapRequest request) {
  const CSnapScope scope;
  const double r2 = scope.Radius() * scope.Radius();
  const CDPoint p = request.point;
  // Written before the early returns, so the caller has a valid point even when nothing snaps.
  if (request.result) *request.result = p;
  const int flags = request.flags;
  if (flags == 0) return kSnapNone;
  // Only the lone free flag ends here; combined with others it is the fallback at the end.
  if (flags == kSnapFree) return kSnapFree;
  if (!request.layerVisible) return kSnapNone;

  int answer = kSnapNone;
  CDPoint best;
  double bestD = kFarDistance;
  // Only figures whose key box lies within the radius hold a key point, vertex or curve
  // close enough; the index gives them in list order.
  std::vector<int> near;
  list.SpatialIndex().Near(p, scope.Radius(), &near);

  // Key points and vertices; a later figure wins a tie.
  if ((flags & (kSnapKeyPoint | kSnapVertex)) && (list.GetCount() > 0 || request.extra)) {
    auto visit = [&](CFigure* fig) {
      if (fig->IsGuideLine() || !LayerShows(request.layerVisible, *fig)) return;
      int kind = kSnapNone;
      CDPoint point;
      double d = kFarDistance;
      if (flags & kSnapKeyPoint) {
        CDPoint keys[5];
        const int n = std::min(fig->GetKeyPoints(nullptr), 5);
        fig->GetKeyPoints(keys);
        if (NearestOf(p, n, keys, &point, &d) && d <= r2) {
          kind = kSnapKeyPoint;
        } else {
          // Forgets a key point outside the radius, so the vertex test below starts afresh.
          d = kFarDistance;
        }
      }
      if (flags & kSnapVertex) {
        int n = 0;
        const CDPoint* vertices = fig->GetVertices(&n);
        CDPoint v;
        double dv;
        // At equal distance a vertex beats the key point of the same figure. dv is read only after
        // NearestOf has set it.
        if (vertices && NearestOf(p, n, vertices, &v, &dv) && dv <= r2 && dv <= d) {
          kind = kSnapVertex;
          point = v;
          d = dv;
        }
      }
      if (kind != kSnapNone && d <= bestD) {
        answer = kind;
        best = point;
        bestD = d;
      }
    };
    // Visited first, so at equal distance a figure of the list wins over the extra one.
    if (request.extra) visit(request.extra);
    for (int i : near) visit(list.GetAt(i));
    if (answer != kSnapNone && request.result) *request.result = best;
  }

  // Curve figures within the radius.
  std::vector<Candidate> candidates;
  int nearest = -1;
  // Intersections need the candidates even when a key point was found, as a crossing may be
  // nearer; the foot needs them only without an answer.
  if ((flags & kSnapIntersection) || ((flags & kSnapNearest) && answer == kSnapNone)) {
    double nearestD = kFarDistance;
    auto consider = [&](CFigure* fig) {
      if (!IsCurveType(fig->GetType())) return;
      int segment = 0;
      double d;
      if (!fig->DistanceTo(&p, &segment, &d) || d > r2) return;
      candidates.push_back({fig, segment});
      if (d < nearestD) {
        nearestD = d;
        nearest = static_cast<int>(candidates.size()) - 1;
      }
    };
    if (request.extra && (flags & kSnapIntersection)) consider(request.extra);
    for (int i : near) {
      CFigure* fig = list.GetAt(i);
      // Guide lines follow the request's own flag and not the layer table.
      const bool visible = fig->IsGuideLine() ? request.guideVisible != 0 : LayerShows(request.layerVisible, *fig);
      if (visible) consider(fig);
    }
  }

  // Intersections of candidate pairs.
  if ((flags & kSnapIntersection) && candidates.size() >= 2) {
    bool found = false;
    CDPoint cross;
    double crossD = r2;
    // Two scratch lines, because both figures of a pair may be polylines and each needs its own
    // segment.
    CFigLine scratchA, scratchB;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      for (std::size_t j = i + 1; j < candidates.size(); ++j) {
        IntersectionPoints pts;
        const int n =
            IntersectFiguresCount(CurveOf(candidates[i], &scratchA), CurveOf(candidates[j], &scratchB), pts, true);
        for (int k = 0; k < n; ++k) {
          const double d = PointDistance2(p, pts[static_cast<std::size_t>(k)]);
          // The first crossing may lie exactly on the radius; later ones must be strictly nearer,
          // so the first wins a tie.
          if (found ? d < crossD : d <= crossD) {
            found = true;
            crossD = d;
            cross = pts[static_cast<std::size_t>(k)];
          }
        }
      }
    }
    // With bestD = 4, a crossing at 4 leaves the key point or vertex in place and one at 3.9
    // replaces it.
    if (found && ((answer != kSnapKeyPoint && answer != kSnapVertex) || crossD < bestD)) {
      answer = kSnapIntersection;
      if (request.result) *request.result = cross;
    }
  }

  // The foot on the nearest figure.
  if (answer == kSnapNone && (flags & kSnapNearest) && nearest >= 0) {
    CDPoint foot;
    // If the projection fails, the answer stays empty and the free fallback can still apply.
    if (candidates[static_cast<std::size_t>(nearest)].fig->ProjectPoint(&p, &foot)) {
      answer = kSnapNearest;
      if (request.result) *request.result = foot;
    }
  }
  // The result still holds the mouse point here, since no step has replaced it.
  if (answer == kSnapNone && (flags & kSnapFree)) answer = kSnapFree;
  return answer;
}

}  // namespace quillarc
