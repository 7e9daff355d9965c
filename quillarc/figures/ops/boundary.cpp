/*
 * Keeps the pieces of a boundary in one flat list and divides it into loops by a second list of
 * sizes, so a loop is found by adding up the sizes before it. New pieces go to the end, which
 * means a loop may only be added while no pending pieces are left, or the sizes would cover the
 * wrong ones. Pieces name figures by index, looked up through the owner's figure list. Chain
 * ordering and loop classification compare end points within a fixed tolerance; the loop and pick
 * tolerances are shared state, saved and restored through a stack.
 */
#include <algorithm>
#include <vector>

#include "figures/boundary.h"
#include "figures/looptrace.h"
#include "geometry/geometry.h"
#include "solvers/vectors.h"

namespace quillarc {

namespace {

// Each push remembers the loop and pick tolerance it replaced, so pops nest.
struct SavedTolerance {
  double loop;
  double pick;
};
std::vector<SavedTolerance> toleranceStack;
double loopTolerance = 0.0;

// End matching uses this fixed distance; PushLoopTolerance does not change it.
constexpr double kEndMatch = 0.001;

CDPoint StartOf(const CBoundarySeg& s, bool reversed) { return reversed ? s.pt2 : s.pt1; }
CDPoint EndOf(const CBoundarySeg& s, bool reversed) { return reversed ? s.pt1 : s.pt2; }

// OrderLoop reads the result as 1 for pt1, 2 for pt2 and 0 for neither end.
int Matches(CDPoint p, const CBoundarySeg& s) {
  const CDPoint ends[2] = {s.pt1, s.pt2};
  return MatchEndPoint(p, ends, kEndMatch);
}

// Each axis is tested alone, so points 0.0009 apart in both x and y still coincide although their
// distance is about 0.0013.
bool Coincide(CDPoint a, CDPoint b) { return std::abs(a.x - b.x) < kEndMatch && std::abs(a.y - b.y) < kEndMatch; }

}  // namespace

CFigure* CLoopTracer::GetAt(int index) const {
  if (!figures || index < 0 || index >= figures->GetCount()) return nullptr;
  return figures->GetAt(index);
}

const CFigGroup* CBoundary::Figures() const { return owner ? owner->figures : nullptr; }

// The old values must be saved before the new one is set. Starting from a loop tolerance of 0,
// pushes of 0.5 and 2 are undone by two pops to 0.5 and then 0.
void PushLoopTolerance(double t) {
  toleranceStack.push_back({loopTolerance, GetPickTolerance()});
  loopTolerance = t;
  SetPickTolerance(t);
}

void PopLoopTolerance() {
  if (toleranceStack.empty()) return;
  const SavedTolerance saved = toleranceStack.back();
  toleranceStack.pop_back();
  loopTolerance = saved.loop;
  SetPickTolerance(saved.pick);
}

double GetLoopTolerance() { return loopTolerance; }

void CBoundary::Reset() {
  m_segments.clear();
  m_loopSizes.clear();
  box.SetEmpty();
}

// With sizes 4, 3 and 5, loop 2 starts at piece 7 and has size 5.
int CBoundary::GetLoopStart(int n, int* size) const {
  *size = 0;
  if (n < 0 || n >= GetLoopCount()) return -1;
  int start = 0;
  for (int i = 0; i < n; ++i) start += m_loopSizes[static_cast<std::size_t>(i)];
  *size = m_loopSizes[static_cast<std::size_t>(n)];
  return start;
}

void CBoundary::GetRangeBBox(int first, int count, CBBox* out) const {
  out->SetEmpty();
  for (int i = std::max(first, 0); i < first + count && i < GetSegCount(); ++i) {
    CBBox b;
    if (m_segments[static_cast<std::size_t>(i)].GetBBox(&b, Figures())) out->Union(b);
  }
}

void CBoundary::RecomputeBBox(CBBox* out) {
  GetRangeBBox(0, GetSegCount(), &box);
  if (out) *out = box;
}

int CBoundary::AddPolygonSegs(int count, const CDPoint* points, int index) {
  if (count < 2) return 0;
  std::vector<CDPoint> pts(points, points + count);
  // Two points are opposite corners: (0,0) and (4,3) become (0,0), (4,0), (4,3), (0,3).
  if (count == 2) pts = {points[0], {points[1].x, points[0].y}, points[1], {points[0].x, points[1].y}};
  auto add = [&](CDPoint a, CDPoint b) {
    CBoundarySeg seg;
    seg.index = index;
    seg.pt1 = a;
    seg.pt2 = b;
    m_segments.push_back(seg);
  };
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) add(pts[i], pts[i + 1]);
  // A point list that already ends at its first point gets no closing piece, so a square given by
  // four or by five points yields four pieces.
  if (Distance(pts.back(), pts.front()) > 1e-6) add(pts.back(), pts.front());
  return 1;
}

int CBoundary::AddLoop(int count, const CDPoint* points, int index, int growBox) {
  const int before = GetSegCount();
  if (!AddPolygonSegs(count, points, index)) return 0;
  // The size is counted from the list, because pieces and points can differ in number: two points
  // make four pieces.
  m_loopSizes.push_back(GetSegCount() - before);
  if (growBox) {
    CBBox b;
    GetPointsBounds(count, points, &b);
    box.Union(b);
  }
  return 1;
}

int CBoundary::AddSingleSegLoop(const CBoundarySeg& seg, const CBBox* b) {
  m_segments.push_back(seg);
  m_loopSizes.push_back(1);
  if (b) box.Union(*b);
  return 1;
}

// The other boundary's pieces become one single loop here, however many loops they formed there.
int CBoundary::AppendBoundary(const CBoundary& other, int growBox) {
  m_segments.insert(m_segments.end(), other.m_segments.begin(), other.m_segments.end());
  m_loopSizes.push_back(other.GetSegCount());
  if (growBox) box.Union(other.box);
  return 1;
}

int CBoundary::AddSeg(const CBoundarySeg& seg, const CBBox* b) {
  m_segments.push_back(seg);
  if (b) box.Union(*b);
  return 1;
}

// The box of the removed pieces is taken before they are erased. m_loopSizes is not touched, so a
// caller that removes pieces of a loop has to correct the sizes itself.
int CBoundary::RemoveSegs(int first, int count, int fixBox, CBBox* out) {
  first = std::max(first, 0);
  const int last = std::min(first + count, GetSegCount());
  if (out) GetRangeBBox(first, last - first, out);
  if (first < last) m_segments.erase(m_segments.begin() + first, m_segments.begin() + last);
  if (fixBox) RecomputeBBox(nullptr);
  return 1;
}

void CBoundary::TruncateSegs(int n) {
  if (n >= 0 && n < GetSegCount()) m_segments.resize(static_cast<std::size_t>(n));
}

// A loop the removed piece ended keeps the pieces it still has, so the loops keep
// covering the first pieces exactly.
int CBoundary::RemoveLastSeg(int fixBox, CBBox* out) {
  if (m_segments.empty()) return 0;
  const int last = GetSegCount() - 1;
  int covered = 0;
  for (int size : m_loopSizes) covered += size;
  RemoveSegs(last, 1, fixBox, out);
  // With sizes 4 and 3 and seven pieces, last is 6, below the covered 7, and the sizes become 4
  // and 2. With eight pieces the last one was pending and the sizes stay.
  if (!m_loopSizes.empty() && last < covered) {
    if (--m_loopSizes.back() <= 0) m_loopSizes.pop_back();
  }
  return 1;
}

int CBoundary::RemoveLoop(int n, int fixBox, CBBox* out) {
  int size = 0;
  const int start = GetLoopStart(n, &size);
  if (start < 0) return 0;
  RemoveSegs(start, size, fixBox, out);
  m_loopSizes.erase(m_loopSizes.begin() + n);
  return 1;
}

int CBoundary::GetStartPoint(CDPoint* out) const {
  if (m_segments.empty()) return 0;
  *out = m_segments.front().pt1;
  return 1;
}

// Pieces are appended to those already held, while the box is replaced by b. A figure without end
// points is taken as a whole piece.
void CBoundary::LoadFromGroup(const CFigGroup& group, int count, int first, const CBBox& b) {
  box = b;
  for (int i = first; i < first + count && i < group.GetCount(); ++i) {
    if (i < 0) continue;
    CBoundarySeg seg;
    seg.index = i;
    if (const auto ends = GetFigureEndPoints(*group.GetAt(i))) {
      seg.pt1 = ends->first;
      seg.pt2 = ends->second;
    } else {
      seg.whole = 1;
    }
    m_segments.push_back(seg);
  }
}

// The chain grows from piece 0 at its tail until nothing fits, then at its head. The order written
// out is complete even when 0 is returned, so it needs room for count entries. Pieces A-B, C-B,
// C-D give 0, ~1, 2, an open chain.
int CBoundary::OrderLoop(int count, int* order) const {
  count = std::min(count, GetSegCount());
  if (count <= 0) return 0;
  std::vector<int> chain(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) chain[static_cast<std::size_t>(i)] = i;
  auto seg = [&](int entry) -> const CBoundarySeg& { return GetSeg(entry < 0 ? ~entry : entry); };
  auto write = [&] { std::copy(chain.begin(), chain.end(), order); };
  if (count == 1) {
    write();
    return GetSeg(0).whole ? 2 : 1;
  }
  // A whole figure has no ends to join, so it cannot be part of a chain of several pieces.
  for (int i = 0; i < count; ++i) {
    if (GetSeg(i).whole) {
      write();
      return 0;
    }
  }
  auto startOf = [&](int e) { return StartOf(seg(e), e < 0); };
  auto endOf = [&](int e) { return EndOf(seg(e), e < 0); };
  std::size_t placed = 1;
  for (; placed < chain.size(); ++placed) {
    const CDPoint tail = endOf(chain[placed - 1]);
    bool found = false;
    for (std::size_t j = placed; j < chain.size(); ++j) {
      const int m = Matches(tail, seg(chain[j]));
      if (!m) continue;
      std::swap(chain[placed], chain[j]);
      // The tail touched pt2, so this piece is entered from its far end and runs reversed.
      if (m == 2) chain[placed] = ~chain[placed];
      found = true;
      break;
    }
    if (!found) break;
  }
  while (placed < chain.size()) {
    const CDPoint head = startOf(chain[0]);
    bool found = false;
    for (std::size_t j = placed; j < chain.size(); ++j) {
      const int m = Matches(head, seg(chain[j]));
      if (!m) continue;
      // At the head the rule turns round: the new piece must end at the head, so a match at pt1 is
      // the reversed case.
      const int entry = m == 1 ? ~chain[j] : chain[j];
      chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(j));
      chain.insert(chain.begin(), entry);
      // Moving the entry to the front shifts the placed ones up by one, so the count follows.
      ++placed;
      found = true;
      break;
    }
    if (!found) {
      write();
      return 0;
    }
  }
  write();
  return Coincide(startOf(chain.front()), endOf(chain.back())) ? 3 : 1;
}

// The test goes by the figures' own end points, not by the pieces' pt1 and pt2. In a loop of
// several pieces, a figure without end points gives 0 when it is the first and 1 when it comes
// later.
int CBoundary::LoopKind(int n) const {
  int size = 0;
  const int start = owner ? GetLoopStart(n, &size) : -1;
  if (start < 0 || size <= 0) return 0;
  const CFigGroup* figures = Figures();
  auto figureOf = [&](int i) { return GetSeg(start + i).GetFigure(figures); };
  if (size == 1) {
    const CFigure* fig = figureOf(0);
    return fig && (fig->GetType() == kFigCircle || fig->GetType() == kFigArc) ? 2 : 1;
  }
  CDPoint first, lastEnd;
  for (int i = 0; i + 1 < size; ++i) {
    const CFigure* fig = figureOf(i);
    const CFigure* next = figureOf(i + 1);
    const auto ends = fig ? GetFigureEndPoints(*fig) : std::nullopt;
    if (!ends) return 0;
    if (i == 0) first = ends->first;
    const auto nextEnds = next ? GetFigureEndPoints(*next) : std::nullopt;
    if (!nextEnds) return 1;
    const CDPoint pair[2] = {nextEnds->first, nextEnds->second};
    if (!MatchEndPoint(ends->second, pair, kEndMatch)) return 1;
    lastEnd = nextEnds->second;
  }
  return Coincide(first, lastEnd) ? 3 : 1;
}

}  // namespace quillarc

namespace quillarc {

void CBoundary::AddSegFromNode(const CTraceNode& node) {
  CBoundarySeg seg;
  seg.InitStart(node.outDir, node.interior, node.point, node.to);
  m_segments.push_back(seg);
}

void CBoundary::AddWholeSegFromNode(const CTraceNode& node) {
  CBoundarySeg seg;
  seg.InitWhole(node.to);
  m_segments.push_back(seg);
}

// The index check keeps a node from ending a piece of another figure. The end is set first and the
// flag cleared afterwards, when the point is one of the figure's own ends and nothing is cut off
// there.
int CBoundary::CloseLastSegAt(const CTraceNode& node) {
  if (m_segments.empty() || m_segments.back().index != node.from) return 0;
  CBoundarySeg& last = m_segments.back();
  last.SetEnd(1, node.point);
  const CFigure* fig = last.GetFigure(Figures());
  if (const auto ends = fig ? GetFigureEndPoints(*fig) : std::nullopt) {
    if (Coincide(node.point, ends->first) || Coincide(node.point, ends->second)) last.hasEnd = 0;
  }
  return 1;
}

int CBoundary::FindNodeInSegs(const CTraceNode& node) const {
  for (int i = 0; i + 1 < GetSegCount(); ++i) {
    const CDPoint d = node.point - GetSeg(i).pt1;
    // The squared distance is compared, so 1e-6 means points closer than 0.001.
    if (DotProduct(d, d) < 1e-6) return i == 0 ? 1 : -1;
  }
  return 0;
}

}  // namespace quillarc
