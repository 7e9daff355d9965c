/*
 * Finds the closed loop around a point by walking from figure to figure. Crossings of a ray from
 * the point serve as starts, tried in turn until one yields a loop. From each node the walk
 * gathers the intersections ahead on the current figure, sorts them by turn and distance, and
 * follows them depth first, while the boundary holds the pieces of the current path and is cut
 * back whenever a branch fails. Nodes of finished levels go into a visited list that keeps later
 * branches from repeating them. The loop tolerance is raised for the trace and the comparison with
 * the hatch, and the abort flag ends the search for the remaining starts too.
 */
#include "figures/looptrace.h"

#include <cmath>
#include <numbers>

#include "figures/figindex.h"
#include "figures/figservices.h"
#include "solvers/intersect.h"
#include "solvers/vectors.h"

namespace quillarc {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Serves as the loop tolerance of a trace, the size of the coincidence boxes, the margin of the
// search box and the step for tangential contacts, so changing it shifts all of these together.
constexpr double kNear = 0.001;
constexpr double kAheadEqual = 1e-5;

// Tests a square, not a circle: an offset of (0.0009, 0.0009) passes at 0.001 although the
// distance is about 0.0013.
bool WithinBox(CDPoint a, CDPoint b, double tol) { return std::abs(a.x - b.x) <= tol && std::abs(a.y - b.y) <= tol; }

// Squared distance, so limits are squared as well: 1e-6 stands for 0.001 and 1e-10 for 1e-5.
double Dist2(CDPoint a, CDPoint b) {
  const CDPoint d = a - b;
  return DotProduct(d, d);
}

bool HitsPoint(CFigure& fig, CDPoint p) {
  int part = 0;
  double d2;
  return fig.HitTest(&p, &part, &d2) != 0;
}

// Falls back to (1, 0) where TangentAt gives none, so callers still get a unit vector.
CDPoint Tangent(const CFigure& fig, CDPoint p) {
  CDPoint t(1, 0);
  TangentAt(fig, p, &t);
  return t;
}

// Orders a before b in a candidate list.
bool Before(const CTraceNode& a, const CTraceNode& b) {
  const int ga = a.turn < 0 ? 0 : 1;
  const int gb = b.turn < 0 ? 0 : 1;
  if (ga != gb) return ga < gb;
  // Equality within a tolerance is not transitive, so this is no ordering that std::sort could be
  // given; InsertNodeSorted scans linearly instead. Nodes with (turn, ahead) of (-0.4, 5), (0.7,
  // 2), (-1.2, 3) and (0.7, 9) end up with ahead 3, 5, 9, 2.
  if (std::abs(a.ahead - b.ahead) > kAheadEqual) return ga == 0 ? a.ahead < b.ahead : a.ahead > b.ahead;
  return a.turn < b.turn;
}

}  // namespace

void InsertNodeSorted(CTraceNodeList& list, const CTraceNode& node) {
  auto at = list.begin();
  while (at != list.end() && !Before(node, *at)) ++at;
  list.insert(at, node);
}

int FindNode(const CTraceNodeList& visited, const CTraceNode& m) {
  for (std::size_t i = 0; i < visited.size(); ++i) {
    const CTraceNode& v = visited[i];
    if (Dist2(v.point, m.point) >= 1e-10) continue;
    // The second form is the passage with its figures swapped: v arrived on the figure that m
    // leaves on, in the same direction. The turn is not compared, so a node can be looked up
    // before its turn is known.
    if ((v.from == m.from && v.to == m.to && v.outDir == m.outDir) ||
        (v.from == m.to && v.to == m.from && v.inDir == m.outDir)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The result lies between -pi and pi and is negative for a left turn (y up): arriving along (1, 0)
// and leaving along (0, 1) gives -pi/2.
double TurnAngle(int tangential, CDPoint x, int leaveBackwards, const CFigure& other, CDPoint tout, int arriveBackwards,
                 const CFigure& fig, CDPoint tin, double step) {
  // At a tangential contact both tangents coincide at x, so the angle there says nothing about
  // which way the curves part. A line keeps its tangent, so with a line as other the tangent of
  // fig is taken anew; otherwise that of other is.
  if (tangential) {
    const CDPoint y = x + tout * step;
    if (other.GetType() == kFigLine) {
      tin = Tangent(fig, y);
      if (arriveBackwards) tin = tin * -1.0;
    } else {
      tout = Tangent(other, y);
      if (leaveBackwards) tout = tout * -1.0;
    }
  }
  return std::atan2(CrossProduct(tout, tin), DotProduct(tout, tin));
}

int ClosedFigureContains(const CFigure& fig, CDPoint p) {
  const int type = fig.GetType();
  if (type != kFigCircle && type != kFigOval) return 0;
  return fig.ContainsPoint(&p, 0.0);
}

// For small angles 1 - cos is about half the square of the angle, so a tolerance of 1e-6 admits
// about 0.0014 radians.
int Parallel(CDPoint u, CDPoint v, double tol) { return 1 - std::abs(DotProduct(u, v)) < tol ? 1 : 0; }

void AddIntersections(const CTraceNode& n, const CDPoint* ends, const CFigure& fig, int j, const CFigure& other,
                      CTraceNodeList* out, const CTraceNodeList& visited) {
  auto& f = const_cast<CFigure&>(fig);
  auto& g = const_cast<CFigure&>(other);
  IntersectionPoints found;
  int count = IntersectFiguresCount(fig, other, found, true);
  std::vector<CDPoint> xs(found.begin(), found.begin() + count);
  const auto otherEnds = GetFigureEndPoints(other);
  // Figures that merely touch at an end may yield no computed intersection. The end the walk is
  // heading for is tried first, then the ends of the other figure.
  if (xs.empty()) {
    if (ends && HitsPoint(g, ends[1])) {
      xs.push_back(ends[1]);
    } else if (otherEnds) {
      if (HitsPoint(f, otherEnds->first)) xs.push_back(otherEnds->first);
      if (HitsPoint(f, otherEnds->second)) xs.push_back(otherEnds->second);
    }
    if (xs.empty()) return;
  }
  // Drops the point where the walk already stands; otherwise it could step back onto the other
  // figure without moving.
  for (auto it = xs.begin(); it != xs.end(); ++it) {
    if (WithinBox(*it, n.point, kNear)) {
      xs.erase(it);
      break;
    }
  }
  if (xs.empty()) return;

  const int type = fig.GetType();
  const bool curved = type == kFigArc || type == kFigEArc;
  const double endAhead = ends && curved ? FigureParamOffset(fig, n.outDir != 0, n.param, &ends[1]) : 0.0;
  bool prevTangential = false;
  CDPoint prev;
  for (const CDPoint& x : xs) {
    // Offsets are measured from the node in walking direction. The negated test also rejects a
    // NaN.
    const double d = FigureParamOffset(fig, n.outDir != 0, n.param, &x);
    if (!(d > 0)) continue;
    // On an arc a point further ahead than its end is not on the part still to be walked: with the
    // end at 1.0 ahead, a point at 1.2 is dropped. A point within 0.001 of the end itself is kept.
    if (curved && ends && Dist2(x, ends[1]) >= 1e-6 && endAhead - kNear < d) continue;
    // A tangential contact can come out as two nearly equal points; the second would offer the
    // same nodes again.
    if (prevTangential && WithinBox(x, prev, 1e-6)) continue;
    CDPoint tin = Tangent(fig, x);
    if (n.outDir) tin = tin * -1.0;
    const CDPoint tout = Tangent(other, x);
    int e = 0;
    if (otherEnds) {
      if (WithinBox(x, otherEnds->first, kNear)) {
        e = 1;
      } else if (WithinBox(x, otherEnds->second, kNear)) {
        e = 2;
      }
    }
    const bool bothLines = type == kFigLine && other.GetType() == kFigLine;
    // Two lines are exempt, since a step along a line leaves both tangents as they were.
    const int tangential = bothLines ? 0 : Parallel(tout, tin, 1e-6);
    prevTangential = tangential != 0;
    prev = x;

    CTraceNode m;
    m.from = n.to;
    m.to = j;
    m.inDir = n.outDir;
    m.point = x;
    m.param = FigureParamAt(other, x);
    m.ahead = d;
    // Reuses m for both directions; only outDir and turn change, and the list stores a copy.
    auto offer = [&](int outDir) {
      m.outDir = static_cast<std::uint8_t>(outDir);
      if (FindNode(visited, m) != -1) return;
      const CDPoint leave = outDir ? tout * -1.0 : tout;
      m.turn = TurnAngle(tangential, x, outDir, other, leave, m.inDir, fig, tin, kNear);
      InsertNodeSorted(*out, m);
    };
    // From the start of the other figure the walk can only go forwards, from its end only
    // backwards. An inner point offers both ways, which gives up to two nodes per intersection.
    if (e != 0) {
      m.interior = 0;
      offer(e == 2 ? 1 : 0);
    } else {
      m.interior = 1;
      offer(0);
      offer(1);
    }
  }
}

bool AbortRequested() {
  FigureServices* services = GetFigureServices();
  return services && services->AbortRequested();
}

// ---- the tracer ----

int CLoopTracer::CollectCandidates(CFigure* const* all, int count, const int* indices, CIndexList* out,
                                   int includeSelected, int filter) {
  // Entries of indices must lie within all, as they are not checked here; null figures are
  // skipped.
  out->Free();
  if (count <= 0 || !out->Reserve(count)) return 0;
  std::uint8_t visible[kFigLayerCount];
  FigureServices* services = GetFigureServices();
  // When the layer visibility cannot be obtained, figures of every layer qualify.
  const bool known = services && services->GetLayerVisibility(visible);
  for (int k = 0; k < count; ++k) {
    const int i = indices ? indices[k] : k;
    const CFigure* fig = all[i];
    if (!fig || (!includeSelected && fig->IsSelected())) continue;
    const bool guide = fig->GetType() == kFigGuide;
    if ((filter == 1 && !guide) || (filter != 0 && filter != 1 && guide)) continue;
    const int layer = fig->GetLayer();
    if (known && (layer < 0 || layer >= kFigLayerCount || !visible[layer])) continue;
    out->Push(i);
  }
  return out->GetCount() > 0 ? 1 : 0;
}

int CLoopTracer::TraceClosedLoops(int remove, CDPoint p, CBoundary* hatch, CBBox* box, int /*unused1*/, int toggle,
                                  int filter, int /*unused2*/) {
  if (!figures || figures->GetCount() == 0) return 0;
  const int n = figures->GetCount();
  std::vector<CFigure*> all(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = figures->GetAt(i);
  CIndexList candidates;
  if (!CollectCandidates(all.data(), n, nullptr, &candidates, 1, filter)) return 0;
  std::vector<const CFigure*> pointers(all.begin(), all.end());
  CCutList crossings;
  if (!CollectRayCrossings(p, pointers.data(), candidates.GetCount(), candidates.GetItems(), crossings)) return 0;

  // Cleared per trace, so an earlier abort does not stop this one.
  abort = 0;
  PushLoopTolerance(kNear);
  CBoundary trace;
  trace.owner = this;
  int found = 0, existing = -1;
  // The tolerance has to be popped on an exception as well, or the raised value would stay in
  // force for later callers.
  try {
    found = TryCrossings(p, candidates, crossings, &trace, box);
    // Compared under the same tolerance that shaped the trace.
    if (found) existing = hatch->FindLoop(trace);
  } catch (...) {
    PopLoopTolerance();
    throw;
  }
  PopLoopTolerance();

  // With toggle set the loop is added if absent and removed if present. Otherwise adding an
  // existing loop or removing an absent one changes nothing and gives 0.
  if (found && existing == -1) {
    if (!remove || toggle) {
      hatch->AppendBoundary(trace, 1);
      return 1;
    }
  } else if (found) {
    if (remove || toggle) {
      hatch->RemoveLoop(existing, 1, box);
      return 1;
    }
  }
  return 0;
}

int CLoopTracer::TryCrossings(CDPoint p, const CIndexList& candidates, const CCutList& crossings, CBoundary* boundary,
                              CBBox* box) {
  // Which figures are candidates, for the index's box queries of the walk.
  const int n = figures ? figures->GetCount() : 0;
  m_isCandidate.assign(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < candidates.GetCount(); ++k) {
    const int j = candidates.GetItems()[k];
    if (j >= 0 && j < n) m_isCandidate[static_cast<std::size_t>(j)] = 1;
  }
  // Tells CollectNext, by address, that the flags describe this very list; with a different list
  // it goes through the entries one by one.
  m_flagsOf = &candidates;
  const int found = TryCrossingsFlagged(p, candidates, crossings, boundary, box);
  m_flagsOf = nullptr;
  return found;
}

int CLoopTracer::TryCrossingsFlagged(CDPoint p, const CIndexList& candidates, const CCutList& crossings,
                                     CBoundary* boundary, CBBox* box) {
  for (int i = 0; i < crossings.GetCount(); ++i) {
    if (TraceFromCrossing(p, candidates, crossings[i], boundary)) {
      boundary->RecomputeBBox(box);
      return 1;
    }
    // Removes what the failed walk left behind before the next crossing begins; an aborted walk
    // returns without cutting its pieces back.
    boundary->Reset();
    if (abort) break;
  }
  return 0;
}

int CLoopTracer::TraceFromCrossing(CDPoint p, const CIndexList& candidates, const CutRecord& c, CBoundary* boundary) {
  const CFigure* fig = GetAt(c.id);
  if (!fig) return 0;
  CTraceNode start;
  start.from = -1;
  start.to = c.id;
  start.outDir = c.dir != -1 ? 1 : 0;
  start.interior = 1;
  start.point = CDPoint(c.x, c.y);
  start.param = FigureParamAt(*fig, start.point);
  CTraceNodeList list;
  // A figure without end points may be the whole loop by itself. This extra node returns to the
  // start after one full turn, and its turn of 0 places it behind the nodes that turn towards the
  // point. CheckNode recognises it while the boundary is still empty.
  if (!GetFigureEndPoints(*fig)) {
    CTraceNode wrap = start;
    wrap.from = start.to;
    wrap.ahead = start.param + kTwoPi;
    wrap.turn = 0;
    list.push_back(wrap);
  }
  CTraceNodeList visited;
  CollectNext(start, candidates, &list, visited);
  if (list.empty()) return 0;
  return Walk(p, start, std::move(list), candidates, boundary, &visited) == 1 ? 1 : 0;
}

int CLoopTracer::CollectNext(const CTraceNode& node, const CIndexList& candidates, CTraceNodeList* out,
                             const CTraceNodeList& visited) {
  const CFigure* fig = GetAt(node.to);
  if (!fig) return static_cast<int>(out->size());
  CDPoint ends[2];
  const auto figEnds = GetFigureEndPoints(*fig);
  if (figEnds) {
    // Puts the ends in walking order, so ends[1] is the one ahead.
    ends[0] = node.outDir ? figEnds->second : figEnds->first;
    ends[1] = node.outDir ? figEnds->first : figEnds->second;
  }
  CBBox box;
  // From an inner point only the piece ahead is searched, which keeps the box small; without ends,
  // or at one of them, the extent of the whole figure is used.
  if (!figEnds || WithinBox(node.point, ends[0], kNear) || WithinBox(node.point, ends[1], kNear)) {
    fig->GetExtent(&box);
  } else {
    PieceEnds piece;
    piece.reverse = node.outDir;
    piece.hasStart = 1;
    piece.start = node.point;
    PieceBox(const_cast<CFigure&>(*fig), piece, &box);
  }
  box.Inflate(kNear);
  auto offer = [&](int j) {
    const CFigure* other = j == node.to ? nullptr : GetAt(j);
    CBBox extent;
    if (!other) return;
    other->GetExtent(&extent);
    if (!extent.Overlaps(box)) return;
    AddIntersections(node, figEnds ? ends : nullptr, *fig, j, *other, out, visited);
  };
  if (m_flagsOf == &candidates) {
    // The list's index narrows the candidates to those near the piece, in list order.
    figures->SpatialIndex().Overlapping(box, &m_near);
    // Figures appended since the walk began are no candidates.
    for (int j : m_near) {
      const auto at = static_cast<std::size_t>(j);
      if (at < m_isCandidate.size() && m_isCandidate[at]) offer(j);
    }
  } else {
    for (int k = 0; k < candidates.GetCount(); ++k) offer(candidates.GetItems()[k]);
  }
  // Counts what out held on entry too, such as the extra node of a closed figure.
  return static_cast<int>(out->size());
}

int CLoopTracer::CheckNode(CDPoint p, const CTraceNode& start, const CTraceNode& node, CBoundary* boundary) {
  // With no pieces yet, only the extra node from TraceFromCrossing leaves on the start figure,
  // since CollectNext does not offer a figure to itself.
  if (boundary->GetSegCount() == 0) {
    if (node.to != start.to || Dist2(node.point, start.point) >= 1e-6) return 0;
    const CFigure* fig = GetAt(node.to);
    if (fig && ClosedFigureContains(*fig, p)) {
      boundary->AddWholeSegFromNode(node);
      return 1;
    }
    return -1;
  }
  const int r = boundary->FindNodeInSegs(node);
  if (r == -1) return -1;
  // The last piece must end at this node before ContainsPoint can judge the closed loop.
  if (!boundary->CloseLastSegAt(node)) return -2;
  if (r == 1) return boundary->ContainsPoint(p) == 1 ? 1 : -1;
  return 0;
}

int CLoopTracer::Walk(CDPoint p, const CTraceNode& start, CTraceNodeList list, const CIndexList& candidates,
                      CBoundary* boundary, CTraceNodeList* visited) {
  if (abort) return 0;
  struct Level {
    CTraceNodeList nodes;
    std::size_t next = 0;
    // Pieces in the boundary when the level began; cutting back to this number undoes its
    // branches. A parent with 2 has a child with 3, so the child keeps the piece that led to it
    // and the parent removes it.
    int segments = 0;
    int result = 0;
  };
  std::vector<Level> levels;
  levels.push_back({std::move(list), 0, boundary->GetSegCount(), 0});
  int returned = 0;
  bool fromChild = false;
  while (!levels.empty()) {
    Level& level = levels.back();
    bool done = false;
    if (fromChild) {
      fromChild = false;
      if (returned == 1) return 1;
      boundary->TruncateSegs(level.segments);
      // A child's -1 ends this level but is not copied into level.result, so it reaches one level
      // up and no further.
      if (returned == -1) {
        done = true;
      } else {
        ++level.next;
      }
    }
    bool descended = false;
    while (!done && level.next < level.nodes.size()) {
      const CTraceNode& node = level.nodes[level.next];
      if (AbortRequested()) {
        abort = 1;
        return 0;
      }
      // Checked again here, because the levels below may have added nodes to visited after this
      // list was built.
      if (FindNode(*visited, node) != -1) {
        ++level.next;
        continue;
      }
      const int c = CheckNode(p, start, node, boundary);
      if (c == 1) return 1;
      if (c == -2 || c == -1) {
        if (c == -1) level.result = -1;
        done = true;
        break;
      }
      CTraceNodeList ahead;
      // The piece is added only when the walk can go on from the node, so a dead end adds none.
      if (CollectNext(node, candidates, &ahead, *visited) > 0) {
        boundary->AddSegFromNode(node);
        const int segments = boundary->GetSegCount();
        // level and node refer into levels, which this call may reallocate, so neither is used
        // again before the outer loop fetches the level anew.
        levels.push_back({std::move(ahead), 0, segments, 0});
        descended = true;
        break;
      }
      boundary->TruncateSegs(level.segments);
      ++level.next;
    }
    if (descended) continue;
    // Nodes never reached in this level are marked as well, so no later branch from this start
    // tries them.
    visited->insert(visited->end(), level.nodes.begin(), level.nodes.end());
    boundary->TruncateSegs(level.segments);
    returned = level.result;
    levels.pop_back();
    fromChild = true;
  }
  return returned;
}

}  // namespace quillarc
