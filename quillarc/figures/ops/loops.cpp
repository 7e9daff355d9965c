// Point-in-loop tests, loop matching and the sides and offsets of chains of pieces.
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "figures/boundary.h"
#include "figures/figguide.h"
#include "geometry/geometry.h"
#include "solvers/crossings.h"
#include "solvers/vectors.h"

namespace quillarc {

int ContainsPointInLoops(const CFigGroup& list, CDPoint p, int loopCount, const int* loopCounts, double slack) {
  const int n = list.GetCount();
  if (n == 0) return 0;
  // A lone figure answers for itself; the loop counts and the slack play no part.
  if (n == 1) return list.GetAt(0)->ContainsPoint(&p, 0.0);
  std::vector<const CFigure*> figures(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) figures[static_cast<std::size_t>(i)] = list.GetAt(i);
  std::vector<CutRecord> cuts;
  cuts.reserve(static_cast<std::size_t>(3 * n + 3));
  CollectScanLineCrossings(n, figures.data(), loopCount, loopCounts, p.y, cuts);
  if (cuts.size() < 2) return 0;
  const double t = slack * 1e-8;
  if (p.x < cuts.front().x - t || p.x > cuts.back().x + t) return 0;
  // Without slack a point exactly on a cut counts as inside; the strict comparisons of the gap
  // test below would miss it.
  if (slack == 0.0) {
    for (const CutRecord& c : cuts) {
      if (c.x == p.x) return 1;
    }
  }
  int crossed = 0;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    double g = 0.0;
    // With slack 1 a gap of 2e-8 grows by 5e-9 on either side, a wide one by 1e-8.
    if (slack != 0.0) g = std::min(std::max((cuts[k + 1].x - cuts[k].x) / 4, 0.0), 1e-8) * slack;
    if (cuts[k].x - g < p.x && p.x < cuts[k + 1].x + g) return crossed % 2 == 0 ? 1 : 0;
    // Neighbouring cuts of one figure with the same dir count as a single crossing, so they leave
    // the parity alone.
    if (cuts[k].id != cuts[k + 1].id || cuts[k].dir != cuts[k + 1].dir) ++crossed;
  }
  return 0;
}

// The unit tangent in the figure's own direction, counterclockwise (y up) for a circle. On 0, for
// an unhandled type or a direction too short to normalise, out keeps its old value, so a caller
// can preset a default.
int TangentAt(const CFigure& fig, CDPoint p, CDPoint* out) {
  auto unit = [&](CDPoint v) {
    if (VectorLength(v) < 1e-200) return 0;
    *out = NormalizeVector(v);
    return 1;
  };
  switch (fig.GetType()) {
    case kFigLine: {
      const auto& l = static_cast<const CFigLine&>(fig);
      return unit(l.m_end - l.m_start);
    }
    case kFigGuide: {
      const auto& g = static_cast<const CFigGuide&>(fig);
      return unit(g.m_p2 - g.m_p1);
    }
    case kFigArc:
    case kFigCircle: {
      const CDPoint c = fig.GetType() == kFigArc ? static_cast<const CFigArc&>(fig).m_centre
                                                 : static_cast<const CFigCirc&>(fig).m_centre;
      const CDPoint r = p - c;
      const bool negate = fig.GetType() == kFigArc && static_cast<const CFigArc&>(fig).m_direction == 0;
      // For r = (2, 0) this gives (0, 1), or (0, -1) for an arc whose m_direction is 0.
      return unit(negate ? CDPoint(r.y, -r.x) : CDPoint(-r.y, r.x));
    }
    case kFigOval:
    case kFigEArc: {
      const auto& e = static_cast<const CEllipticFigure&>(fig);
      CDPoint d;
      if (!EllipseTangentAt(p, e.m_centre, e.m_a, e.m_b, e.m_rotation, &d)) return 0;
      if (fig.GetType() == kFigEArc && static_cast<const CFigEArc&>(fig).m_direction == 0) d = d * -1.0;
      return unit(d);
    }
    default: return 0;
  }
}

namespace {

// Figures of pieces as one temporary group; a straight piece is the line pt1-pt2.
// False when a piece has no figure.
bool BuildGroup(const CBoundary& b, int first, int count, const CFigGroup* figures, CFigGroup* out) {
  // On false, out still holds the pieces added before the failing one, so it must not be used
  // then.
  for (int i = first; i < first + count; ++i) {
    const CBoundarySeg& seg = b.GetSeg(i);
    std::unique_ptr<CFigure> fig;
    if (seg.index == -1) {
      std::unique_ptr<CFigLine> line(new CFigLine);
      line->m_start = seg.pt1;
      line->m_end = seg.pt2;
      fig = std::move(line);
    } else {
      fig = seg.CreateFigure(figures);
    }
    if (!fig) return false;
    if (!out->AddFigure(std::move(fig))) return false;
  }
  return true;
}

// Every test point of the piece lies on some piece of the same figure on the other side.
bool Covered(const CBoundarySeg& piece, const CBoundary& other, const CFigGroup* figures) {
  // A whole figure needs no point test, because FindLoop has matched the figure indexes before it
  // calls this.
  if (piece.whole) return true;
  CDPoint pts[6] = {piece.pt1, piece.pt2};
  // The end points alone cannot tell the two arcs between the same ends of one circle apart; the
  // points in between do. The array leaves room for four of them.
  const int n = 2 + piece.GetMidPoints(pts + 2, figures);
  // Not cleared from piece to piece, so the marks of several pieces of the figure can add up.
  std::uint8_t flags[6] = {};
  for (int k = 0; k < other.GetSegCount(); ++k) {
    const CBoundarySeg& o = other.GetSeg(k);
    if (o.index == piece.index && o.MarkPointsOnPiece(n, pts, flags, figures) == n) return true;
  }
  return false;
}

}  // namespace

int CBoundary::ContainsPoint(CDPoint p) const {
  CFigGroup group;
  // A piece whose figure cannot be built gives the same -1 as a point outside.
  if (!BuildGroup(*this, 0, GetSegCount(), Figures(), &group)) return -1;
  // Pending pieces (a loop being traced) count as one more loop.
  std::vector<int> sizes = m_loopSizes;
  int covered = 0;
  for (int size : sizes) covered += size;
  if (covered < GetSegCount()) sizes.push_back(GetSegCount() - covered);
  return ContainsPointInLoops(group, p, static_cast<int>(sizes.size()), sizes.data(), 0.0) ? 1 : -1;
}

// Tests each loop by itself, so a loop nested in another is not treated as a hole: where both
// contain p, the lower number is returned. A loop that cannot be built is passed over.
int CBoundary::FindLoopContaining(CDPoint p) const {
  for (int n = 0; n < GetLoopCount(); ++n) {
    int size = 0;
    const int start = GetLoopStart(n, &size);
    CFigGroup group;
    if (BuildGroup(*this, start, size, Figures(), &group) && ContainsPointInLoops(group, p, 1, &size, 0.0)) return n;
  }
  return -1;
}

// The loop that equals other, or -1. The figure indexes must agree both ways first; that is cheap,
// but it cannot separate two loops on different parts of the same figures, or straight pieces,
// which share index -1. The point tests of Covered then decide, again both ways.
int CBoundary::FindLoop(const CBoundary& other) const {
  const CFigGroup* figures = Figures();
  for (int n = 0; n < GetLoopCount(); ++n) {
    int size = 0;
    const int start = GetLoopStart(n, &size);
    std::vector<bool> matched(static_cast<std::size_t>(other.GetSegCount()), false);
    bool same = true;
    for (int i = start; i < start + size && same; ++i) {
      bool any = false;
      for (int k = 0; k < other.GetSegCount(); ++k) {
        if (other.GetSeg(k).index == GetSeg(i).index) {
          matched[static_cast<std::size_t>(k)] = true;
          any = true;
        }
      }
      same = any;
    }
    // An unmatched piece of other lies on a figure that this loop does not use.
    for (bool m : matched) same = same && m;
    if (!same) continue;
    // Covered needs a boundary to test against, so the loop is copied out for the check in the
    // opposite direction.
    CBoundary loop;
    loop.owner = owner;
    for (int i = start; i < start + size; ++i) loop.m_segments.push_back(GetSeg(i));
    bool covered = true;
    for (int i = start; i < start + size && covered; ++i) covered = Covered(GetSeg(i), other, figures);
    for (int k = 0; k < other.GetSegCount() && covered; ++k) covered = Covered(other.GetSeg(k), loop, figures);
    if (covered) return n;
  }
  return -1;
}

// Returns 1 when other was appended, -1 when the equal loop was removed and 0 for no change. With
// toggle set, remove has no influence: presence alone decides.
int CBoundary::ToggleLoop(int remove, const CBoundary& other, int growBox, int /*unused*/, int toggle) {
  PushLoopTolerance(0.001);
  const int found = FindLoop(other);
  PopLoopTolerance();
  if (found < 0) {
    if (remove && !toggle) return 0;
    AppendBoundary(other, growBox);
    return 1;
  }
  if (!remove && !toggle) return 0;
  RemoveLoop(found, growBox, nullptr);
  return -1;
}

// The result is a position in order, not a piece number. A negative entry e stands for piece ~e
// walked backwards, so -3 means piece 2. The first piece wins a tie; -1 when no distance could be
// found.
int CBoundary::NearestSeg(CDPoint p, int count, const int* order) const {
  PushLoopTolerance(kFarDistance);
  int best = -1;
  double bestD = kFarDistance;
  for (int i = 0; i < count; ++i) {
    const int e = order ? order[i] : i;
    const int k = e < 0 ? ~e : e;
    if (k >= GetSegCount()) continue;
    int part = 0;
    double d;
    if (GetSeg(k).DistanceTo(&p, &part, &d, Figures()) && d < bestD) {
      best = i;
      bestD = d;
    }
  }
  PopLoopTolerance();
  return best;
}

// 1 or -1 for the side of the chain's walking direction, 0 when it cannot be determined. For a
// line walked along (1, 0) with y up, a point above has the cross product -1 and gives -1; a point
// on the curve counts as 1 before any reversal.
int CBoundary::SideOfPoint(CDPoint p, int count, const int* order) const {
  const int i = NearestSeg(p, count, order);
  if (i < 0) return 0;
  const int e = order ? order[i] : i;
  const CBoundarySeg& seg = GetSeg(e < 0 ? ~e : e);
  CFigLine straight;
  CFigure* fig = seg.GetFigure(Figures());
  if (seg.index == -1) {
    straight.m_start = seg.pt1;
    straight.m_end = seg.pt2;
    fig = &straight;
  }
  if (!fig) return 0;
  CFigure* who = nullptr;
  CDPoint foot, t;
  double d2;
  if (!fig->NearestPoint(&p, &who, &foot, &d2) || !TangentAt(*fig, foot, &t)) return 0;
  const int s = CrossProduct(p - foot, t) >= 0 ? 1 : -1;
  // The tangent follows the stored figure, not the walk. The piece's reverse flag and a negative
  // entry each turn the side round; together they cancel.
  const bool reversed = seg.reverse != 0;
  return (!reversed && e >= 0) || (reversed && e < 0) ? s : -s;
}

// Builds the offset pieces in a temporary chain first, so a piece that fails returns 0 with out
// untouched.
int CBoundary::OffsetChain(CFigGroup* out, int count, const int* order, int kind, int side, double d, CBoundary* result,
                           CBBox* resultBox) const {
  if (count <= 0) return 0;
  CFigGroup chain;
  for (int i = 0; i < count; ++i) {
    const int e = order ? order[i] : i;
    const int k = e < 0 ? ~e : e;
    if (k >= GetSegCount()) return 0;
    const CBoundarySeg& seg = GetSeg(k);
    const CFigure* source = seg.GetFigure(Figures());
    std::unique_ptr<CFigure> fig(seg.CreateFigure(Figures()));
    if (!fig || !source) return 0;
    // Reversing comes before the offset, so that side refers to the walking direction for each
    // piece.
    if (e < 0) ReverseFigure(*fig);
    if (!OffsetFigure(*fig, side, d)) return 0;
    CopyStyle(*source, *fig);
    // The local pointer lets go only after the chain has accepted the figure; on a refusal it
    // still deletes it.
    if (!chain.AddFigure(fig.get())) return 0;
    fig.release();
  }
  if (chain.GetCount() > 1) JoinChain(chain, kind == 3 ? 1 : 0);
  // out may hold figures already: with 5 before and 8 after, result is loaded from the 3 starting
  // at index 5.
  const int first = out->GetCount();
  for (int i = 0; i < chain.GetCount(); ++i) {
    NormalizeArcDirection(*chain.GetAt(i));
    if (std::unique_ptr<CFigure> clone = chain.GetAt(i)->Clone()) out->AddFigure(std::move(clone));
  }
  if (result) result->LoadFromGroup(*out, out->GetCount() - first, first, CBBox());
  if (resultBox) resultBox->SetEmpty();
  return count;
}

// Swapping the ends alone would select the other part of the circle or ellipse; flipping the
// direction as well keeps the same curve, walked the other way. Other types stay as they are.
void ReverseFigure(CFigure& fig) {
  switch (fig.GetType()) {
    case kFigLine: {
      auto& l = static_cast<CFigLine&>(fig);
      SwapPoints(l.m_start, l.m_end);
      break;
    }
    case kFigArc: {
      auto& a = static_cast<CFigArc&>(fig);
      SwapPoints(a.m_start, a.m_end);
      a.m_direction = a.m_direction ? 0 : 1;
      break;
    }
    case kFigEArc: {
      auto& a = static_cast<CFigEArc&>(fig);
      SwapPoints(a.m_start, a.m_end);
      a.m_direction = a.m_direction ? 0 : 1;
      break;
    }
    default: break;
  }
}

}  // namespace quillarc
