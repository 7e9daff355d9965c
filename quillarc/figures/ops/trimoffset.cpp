/*
 * Cuts pieces out of figures, measures them and turns them into offset, joined outlines. A
 * CBoundarySeg finds its figure by pointer or by index into a group and hands its ends on as
 * PieceEnds; the trim functions apply those to a separate figure, so the source keeps its own
 * ends. OffsetFigure, JoinAtIntersection and NormalizeArcDirection instead change the figure they
 * are given. Chains are offset figure by figure first and joined afterwards, because an offset can
 * pull neighbouring ends apart. MakePieceBetween goes the other way and derives a piece's ends and
 * direction from given points.
 */
#include <cmath>
#include <numbers>

#include "figures/boundary.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "geometry/geometry.h"
#include "solvers/intersect.h"
#include "solvers/vectors.h"

namespace quillarc {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Smallest radius or semi-axis an offset may leave. It is tested before anything is written, so a
// refused figure stays as it was.
constexpr double kMinSize = 1e-6;

bool Trimmed(const PieceEnds& piece) { return piece.hasStart || piece.hasEnd; }

// A trimmed end takes its own point, an untrimmed one the figure's end on that side of the travel
// direction. The line (0, 0)-(10, 0), reversed and with a start at (7, 0), gives (7, 0) to (0, 0).
void PieceEndPoints(CDPoint begin, CDPoint end, const PieceEnds& piece, CDPoint* first, CDPoint* second) {
  *first = piece.hasStart ? piece.start : (piece.reverse ? end : begin);
  *second = piece.hasEnd ? piece.end : (piece.reverse ? begin : end);
}

// The trimmed copy a piece's box and distance are measured on; null for types without one.
std::unique_ptr<CFigure> TrimmedCopy(CFigure& fig, const PieceEnds& piece) {
  switch (fig.GetType()) {
    case kFigLine: {
      auto line = std::make_unique<CFigLine>();
      const auto& src = static_cast<const CFigLine&>(fig);
      TrimLine(src.m_start, src.m_end, piece, line.get());
      return line;
    }
    case kFigArc: return TrimArc(static_cast<const CFigArc&>(fig), piece);
    case kFigCircle: return TrimCircleToArc(static_cast<const CFigCirc&>(fig), piece);
    case kFigOval: return TrimOvalToEArc(static_cast<const CFigOval&>(fig), piece);
    case kFigEArc: return TrimEArc(static_cast<const CFigEArc&>(fig), piece);
    case kFigPoly: return std::make_unique<CFigPoly>();  // a trimmed polyline piece has no vertices
    default: return nullptr;
  }
}

PieceEnds EndsOf(const CBoundarySeg& seg) { return {seg.reverse, seg.hasStart, seg.pt1, seg.hasEnd, seg.pt2}; }

// The line, arc or elliptic arc's stored second point, which a chain joins at.
CDPoint* SecondPoint(CFigure& fig) {
  switch (fig.GetType()) {
    case kFigLine: return &static_cast<CFigLine&>(fig).m_end;
    case kFigArc: return &static_cast<CFigArc&>(fig).m_end;
    case kFigEArc: return &static_cast<CFigEArc&>(fig).m_end;
    default: return nullptr;
  }
}

CDPoint* FirstPoint(CFigure& fig) {
  switch (fig.GetType()) {
    case kFigLine: return &static_cast<CFigLine&>(fig).m_start;
    case kFigArc: return &static_cast<CFigArc&>(fig).m_start;
    case kFigEArc: return &static_cast<CFigEArc&>(fig).m_start;
    default: return nullptr;
  }
}

// A non-null result also tells CopyStyle that the figure can be cast to CStyledFigure, so a type
// listed here has to derive from it.
double* RecognisedWidth(CFigure& fig) {
  switch (fig.GetType()) {
    case kFigLine: return &static_cast<CFigLine&>(fig).m_recWidth;
    case kFigArc: return &static_cast<CFigArc&>(fig).m_recWidth;
    case kFigCircle: return &static_cast<CFigCirc&>(fig).m_recWidth;
    case kFigPoly: return &static_cast<CFigPoly&>(fig).m_recWidth;
    case kFigOval:
    case kFigEArc: return &static_cast<CEllipticFigure&>(fig).m_recWidth;
    default: return nullptr;
  }
}

}  // namespace

// ---- trimmed copies ----

void TrimLine(CDPoint begin, CDPoint end, const PieceEnds& piece, CFigLine* out) {
  PieceEndPoints(begin, end, piece, &out->m_start, &out->m_end);
}

// Reversing swaps the untrimmed ends, so the direction flag must flip with them; otherwise the arc
// would become the rest of its circle.
std::unique_ptr<CFigArc> TrimArc(const CFigArc& source, const PieceEnds& piece) {
  std::unique_ptr<CFigArc> arc = CloneAs(source);
  if (piece.reverse) arc->m_direction = arc->m_direction ? 0 : 1;
  PieceEndPoints(source.m_start, source.m_end, piece, &arc->m_start, &arc->m_end);
  return arc;
}

// A circle has no ends to fall back on, so both points are taken without looking at hasStart and
// hasEnd, and the caller must supply both. Direction 1 runs with growing angle.
std::unique_ptr<CFigArc> TrimCircleToArc(const CFigCirc& source, const PieceEnds& piece) {
  auto arc = std::make_unique<CFigArc>();
  arc->m_centre = source.m_centre;
  arc->m_radius = source.m_radius;
  arc->m_start = piece.start;
  arc->m_end = piece.end;
  arc->m_direction = piece.reverse ? 0 : 1;
  return arc;
}

std::unique_ptr<CFigEArc> TrimOvalToEArc(const CFigOval& source, const PieceEnds& piece) {
  auto arc = std::make_unique<CFigEArc>();
  arc->m_centre = source.m_centre;
  arc->m_a = source.m_a;
  arc->m_b = source.m_b;
  arc->m_rotation = source.m_rotation;
  arc->m_start = piece.start;
  arc->m_end = piece.end;
  arc->m_direction = piece.reverse ? 0 : 1;
  return arc;
}

std::unique_ptr<CFigEArc> TrimEArc(const CFigEArc& source, const PieceEnds& piece) {
  std::unique_ptr<CFigEArc> arc = CloneAs(source);
  if (piece.reverse) arc->m_direction = arc->m_direction ? 0 : 1;
  PieceEndPoints(source.m_start, source.m_end, piece, &arc->m_start, &arc->m_end);
  return arc;
}

void PieceBox(CFigure& fig, const PieceEnds& piece, CBBox* out) {
  if (!Trimmed(piece)) {
    fig.GetExtent(out);
    return;
  }
  if (auto copy = TrimmedCopy(fig, piece)) copy->GetExtent(out);
}

// Measuring on the trimmed copy keeps points beyond the trims from counting: for a quarter from
// (5, 0) to (0, 5), the point (-5, 0) gets 0, though it lies on the circle.
int PieceDistance(CFigure& fig, const PieceEnds& piece, const CDPoint* p, int* index, double* dist2) {
  if (!Trimmed(piece)) return fig.DistanceTo(p, index, dist2);
  auto copy = TrimmedCopy(fig, piece);
  return copy ? copy->DistanceTo(p, index, dist2) : 0;
}

namespace {

int ArcMidPoint(const CFigArc& arc, CDPoint* out) {
  double s = 0, e = 0;
  GetArcAngles(arc, &s, &e, false);
  const double m = (s + e) / 2;
  *out = arc.m_centre + CDPoint(std::cos(m), std::sin(m)) * arc.m_radius;
  return 1;
}

int EArcMidPoint(const CFigEArc& arc, CDPoint* out) {
  // The arc runs with growing parameter from its start when the flag is 1, else from its end.
  double from = arc.ParameterOf(arc.m_direction ? arc.m_start : arc.m_end);
  double to = arc.ParameterOf(arc.m_direction ? arc.m_end : arc.m_start);
  // Brings the start into one turn from 0, then lifts the end past it, so arcs across parameter 0
  // work. From 3pi/2 to pi/2 the end becomes 5pi/2 and the middle 2pi; the plain mean, pi, would
  // be on the opposite side.
  from = std::fmod(from, kTwoPi);
  if (from < 0) from += kTwoPi;
  while (to < from) to += kTwoPi;
  *out = arc.PointAt((from + to) / 2);
  return 1;
}

}  // namespace

// The array needs room for four points, though open or trimmed pieces fill only one. Whole circles
// and ovals have no single middle, so they give the four ends of their axes.
int PieceMidPoints(const CFigure& fig, const PieceEnds& piece, CDPoint out[4]) {
  const bool trimmed = Trimmed(piece);
  switch (fig.GetType()) {
    case kFigLine: {
      const auto& line = static_cast<const CFigLine&>(fig);
      CDPoint a, b;
      PieceEndPoints(line.m_start, line.m_end, piece, &a, &b);
      out[0] = (a + b) * 0.5;
      return 1;
    }
    case kFigArc: return ArcMidPoint(*TrimArc(static_cast<const CFigArc&>(fig), piece), out);
    case kFigCircle: {
      const auto& c = static_cast<const CFigCirc&>(fig);
      if (trimmed) return ArcMidPoint(*TrimCircleToArc(c, piece), out);
      const double r = c.m_radius;
      out[0] = c.m_centre + CDPoint(r, 0);
      out[1] = c.m_centre + CDPoint(0, r);
      out[2] = c.m_centre + CDPoint(-r, 0);
      out[3] = c.m_centre + CDPoint(0, -r);
      return 4;
    }
    case kFigOval: {
      const auto& o = static_cast<const CFigOval&>(fig);
      if (trimmed) return EArcMidPoint(*TrimOvalToEArc(o, piece), out);
      const CDPoint ua(std::cos(o.m_rotation), std::sin(o.m_rotation));
      const CDPoint along = ua * o.m_a, across = CDPoint(-ua.y, ua.x) * o.m_b;
      out[0] = o.m_centre + along;
      out[1] = o.m_centre + across;
      out[2] = o.m_centre - along;
      out[3] = o.m_centre - across;
      return 4;
    }
    case kFigEArc: return EArcMidPoint(*TrimEArc(static_cast<const CFigEArc&>(fig), piece), out);
    default: return 0;
  }
}

// ---- pieces ----

void CBoundarySeg::InitWhole(int i) {
  reverse = 0;
  whole = 1;
  hasStart = 0;
  hasEnd = 0;
  index = i;
}

// hasEnd and pt2 keep their old values, so a segment that is used again needs SetEnd as well. For
// index -1 the box and the distance use both points whatever the flags say.
void CBoundarySeg::InitStart(int rev, int start, CDPoint point, int i) {
  reverse = static_cast<std::uint8_t>(rev ? 1 : 0);
  whole = 0;
  hasStart = static_cast<std::uint8_t>(start ? 1 : 0);
  pt1 = point;
  index = i;
}

void CBoundarySeg::SetEnd(int end, CDPoint point) {
  hasEnd = static_cast<std::uint8_t>(end ? 1 : 0);
  pt2 = point;
}

// A stored pointer wins over the index. Without one, a null group or an index outside it gives
// null, which callers must test.
CFigure* CBoundarySeg::GetFigure(const CFigGroup* owner) const {
  if (figure) return figure;
  if (!owner || index < 0 || index >= owner->GetCount()) return nullptr;
  return owner->GetAt(index);
}

int CBoundarySeg::GetBBox(CBBox* out, const CFigGroup* owner) const {
  if (index == -1) {
    CBBox::FromTwoPoints(pt1, pt2, out);
    return 1;
  }
  CFigure* fig = GetFigure(owner);
  if (!fig) return 0;
  PieceBox(*fig, EndsOf(*this), out);
  return 1;
}

int CBoundarySeg::GetMidPoints(CDPoint out[4], const CFigGroup* owner) const {
  const CFigure* fig = GetFigure(owner);
  return fig ? PieceMidPoints(*fig, EndsOf(*this), out) : 0;
}

int CBoundarySeg::DistanceTo(const CDPoint* p, int* i, double* dist2, const CFigGroup* owner) const {
  if (index == -1) {
    CFigLine line;
    line.m_start = pt1;
    line.m_end = pt2;
    return line.DistanceTo(p, i, dist2);
  }
  CFigure* fig = GetFigure(owner);
  return fig ? PieceDistance(*fig, EndsOf(*this), p, i, dist2) : 0;
}

// Flags set before the call are kept and counted, so calls for several pieces can add up in one
// array. With flags 1, 0, 0 and only the third point matching, it returns 2. A straight piece
// returns 0 at once, without counting.
int CBoundarySeg::MarkPointsOnPiece(int n, const CDPoint* points, std::uint8_t* flags, const CFigGroup* owner) const {
  if (index == -1) return 0;
  int set = 0;
  for (int k = 0; k < n; ++k) {
    if (!flags[k]) {
      int part = 0;
      double d;
      if (DistanceTo(&points[k], &part, &d, owner)) flags[k] = 1;
    }
    if (flags[k]) ++set;
  }
  return set;
}

// Straight pieces yield no figure, even with a pointer stored. Only closed figures need the
// untrimmed check: lines and arcs without trims keep their own ends, while a circle must be cloned
// to stay a circle. Line pieces get end points only, so their style has to come from CopyStyle.
std::unique_ptr<CFigure> CBoundarySeg::CreateFigure(const CFigGroup* owner) const {
  if (index < 0) return nullptr;
  CFigure* fig = GetFigure(owner);
  if (!fig) return nullptr;
  const PieceEnds ends = EndsOf(*this);
  switch (fig->GetType()) {
    case kFigLine: {
      std::unique_ptr<CFigLine> line(new CFigLine);
      const auto* src = static_cast<const CFigLine*>(fig);
      TrimLine(src->m_start, src->m_end, ends, line.get());
      return line;
    }
    case kFigArc: return TrimArc(*static_cast<const CFigArc*>(fig), ends);
    case kFigCircle:
      if (!Trimmed(ends)) return fig->Clone();
      return TrimCircleToArc(*static_cast<const CFigCirc*>(fig), ends);
    case kFigOval:
      if (!Trimmed(ends)) return fig->Clone();
      return TrimOvalToEArc(*static_cast<const CFigOval*>(fig), ends);
    case kFigEArc: return TrimEArc(*static_cast<const CFigEArc*>(fig), ends);
    case kFigGuide: {
      std::unique_ptr<CFigLine> line(new CFigLine);
      const auto* src = static_cast<const CFigGuide*>(fig);
      TrimLine(src->m_p1, src->m_p2, ends, line.get());
      return line;
    }
    default: return nullptr;
  }
}

// ---- offsets and chains ----

namespace {

// Where the ray from the centre through the old end point meets the new ellipse (the
// point nearer the old end, the second on a tie); the old point when it does not.
CDPoint OntoEllipse(const CFigEArc& arc, CDPoint old) {
  CFigLine ray;
  ray.m_start = arc.m_centre;
  ray.m_end = old;
  IntersectionPoints pts;
  const int n = IntersectFiguresCount(ray, arc, pts, false);
  if (n == 1) return pts[0];
  if (n >= 2) return PointDistance2(pts[0], old) < PointDistance2(pts[1], old) ? pts[0] : pts[1];
  return old;
}

}  // namespace

// Works in place and returns 0 for an unsupported type or a size below kMinSize. For lines and
// arcs the side is relative to the direction of travel, so the pieces of a chain must run the same
// way round to move to the same side.
int OffsetFigure(CFigure& fig, int side, double d) {
  switch (fig.GetType()) {
    case kFigLine: {
      auto& line = static_cast<CFigLine&>(fig);
      const CDPoint u = UnitVector(line.m_start, line.m_end);
      const CDPoint n = side < 0 ? CDPoint(-u.y, u.x) : CDPoint(u.y, -u.x);
      line.m_start = line.m_start + n * d;
      line.m_end = line.m_end + n * d;
      return 1;
    }
    case kFigArc: {
      auto& arc = static_cast<CFigArc&>(fig);
      const double r = arc.m_radius;
      // r is the divisor of the scale below, so a radius near 0 has to be refused even when
      // growing.
      if (r < kMinSize) return 0;
      const bool inwards = (arc.m_direction == 1 && side < 0) || (arc.m_direction == 0 && side > 0);
      const double e = inwards ? r - d : r + d;
      if (e < kMinSize) return 0;
      arc.m_start = arc.m_centre + (arc.m_start - arc.m_centre) * (e / r);
      arc.m_end = arc.m_centre + (arc.m_end - arc.m_centre) * (e / r);
      arc.m_radius = e;
      return 1;
    }
    case kFigCircle: {
      auto& c = static_cast<CFigCirc&>(fig);
      const double e = side < 0 ? c.m_radius - d : c.m_radius + d;
      if (e < kMinSize) return 0;
      c.m_radius = e;
      return 1;
    }
    case kFigOval: {
      auto& o = static_cast<CFigOval&>(fig);
      const double delta = side < 0 ? -d : d;
      if (o.m_a + delta < kMinSize || o.m_b + delta < kMinSize) return 0;
      o.m_a += delta;
      o.m_b += delta;
      return 1;
    }
    case kFigEArc: {
      auto& arc = static_cast<CFigEArc&>(fig);
      const bool inwards = (arc.m_direction == 1 && side < 0) || (arc.m_direction == 0 && side > 0);
      const double delta = inwards ? -d : d;
      if (arc.m_a + delta < kMinSize || arc.m_b + delta < kMinSize) return 0;
      // The axes change first, because OntoEllipse moves the old ends along rays from the centre
      // onto the ellipse as it is now.
      arc.m_a += delta;
      arc.m_b += delta;
      arc.m_start = OntoEllipse(arc, arc.m_start);
      arc.m_end = OntoEllipse(arc, arc.m_end);
      return 1;
    }
    default: return 0;
  }
}

int JoinAtIntersection(CFigure& f1, CFigure& f2) {
  CDPoint* end1 = SecondPoint(f1);
  CDPoint* begin2 = FirstPoint(f2);
  if (!end1 || !begin2) return 0;
  IntersectionPoints pts;
  const int n = IntersectFiguresCount(f1, f2, pts, false);
  if (n <= 0) return 0;
  std::size_t best = 0;
  // Two curves can cross more than once; the crossing nearest to the first figure's old end
  // becomes the corner, and on a tie the earlier one stays.
  for (std::size_t k = 1; k < static_cast<std::size_t>(n); ++k) {
    if (PointDistance2(pts[k], *end1) < PointDistance2(pts[best], *end1)) best = k;
  }
  *end1 = pts[best];
  *begin2 = pts[best];
  return 1;
}

// A pair that does not cross is skipped and keeps its ends. The closing join needs at least two
// figures, or a single one would be intersected with itself.
void JoinChain(CFigGroup& group, int closed) {
  const int n = group.GetCount();
  for (int i = 0; i + 1 < n; ++i) JoinAtIntersection(*group.GetAt(i), *group.GetAt(i + 1));
  if (closed && n > 1) JoinAtIntersection(*group.GetAt(n - 1), *group.GetAt(0));
}

// Swapping the ends and the flag together leaves the same curve, now described with direction 0.
void NormalizeArcDirection(CFigure& fig) {
  if (fig.GetType() == kFigArc) {
    auto& arc = static_cast<CFigArc&>(fig);
    if (arc.m_direction == 1) {
      SwapPoints(arc.m_start, arc.m_end);
      arc.m_direction = 0;
    }
  } else if (fig.GetType() == kFigEArc) {
    auto& arc = static_cast<CFigEArc&>(fig);
    if (arc.m_direction == 1) {
      SwapPoints(arc.m_start, arc.m_end);
      arc.m_direction = 0;
    }
  }
}

void CopyStyle(const CFigure& source, CFigure& target) {
  target.SetAttr(source.GetAttr());
  target.SetDrawn(source.GetDrawn());
  target.SetLayer(source.GetLayer());
  target.SetColour(source.GetColour());
  double* width = RecognisedWidth(target);
  if (!width) return;
  auto& styled = static_cast<CStyledFigure&>(target);
  double* sourceWidth = RecognisedWidth(const_cast<CFigure&>(source));
  if (sourceWidth) {
    const auto& from = static_cast<const CStyledFigure&>(source);
    styled.m_lineType = from.m_lineType;
    styled.m_widthIndex = from.m_widthIndex;
    *width = *sourceWidth;
  } else {
    // A source without a line style, such as a guide line, clears the target's style rather than
    // leaving the old one.
    styled.m_lineType = 0;
    styled.m_widthIndex = 0;
    *width = 0.0;
  }
}

// Offsets are counted from the figure's first end. On a line of length 10 with p at 3, x at 7
// gives reverse 0 and result 1; x at -5 gives reverse 1 and result 0, as it lies outside. Without
// end points, reverse picks the shorter way from p to x.
int PointSide(const CFigure& fig, CDPoint p, CDPoint x, int* reverse) {
  if (const auto ends = GetFigureEndPoints(fig)) {
    const double p0 = FigureParamAt(fig, ends->first);
    const double span = FigureParamOffset(fig, false, p0, &ends->second);
    const double cp = FigureParamOffset(fig, false, p0, &p), cx = FigureParamOffset(fig, false, p0, &x);
    *reverse = cp > cx ? 1 : 0;
    return (cx <= 0 || cx >= span) ? 0 : 1;
  }
  *reverse = FigureParamOffset(fig, false, FigureParamAt(fig, p), &x) > std::numbers::pi ? 1 : 0;
  return 1;
}

// p starts the piece and t, projected onto the figure, ends it; r is read only for figures without
// end points, where it settles the way round. Outputs may already be written when the result is 0.
int MakePieceBetween(const CFigure& fig, CDPoint p, CDPoint r, CDPoint t, int* reverse, int* whole, int* hasStart,
                     CDPoint* start, int* hasEnd, CDPoint* end) {
  CDPoint x;
  if (!fig.ProjectPoint(&t, &x)) return 0;
  // The limit is on the squared distance, so points closer than 0.001 count as one.
  auto same = [](CDPoint a, CDPoint b) { return PointDistance2(a, b) < 1e-6; };
  if (const auto ends = GetFigureEndPoints(fig)) {
    const CDPoint e0 = ends->first, e1 = ends->second;
    *whole = 0;
    // Past the figure's end the piece stops at that end: on (0, 0)-(10, 0) from (3, 0), a target
    // at (-5, 0) gives (0, 0) reversed, with hasEnd 0.
    if (!PointSide(fig, p, x, reverse)) x = *reverse ? e0 : e1;
    *start = p;
    *end = x;
    *hasStart = same(p, *reverse ? e1 : e0) ? 0 : 1;
    *hasEnd = same(x, *reverse ? e0 : e1) ? 0 : 1;
    // A piece without length is refused, except where the figure's own ends coincide and start and
    // end may meet at that joint.
    if (same(p, x) && !same(e0, e1)) return 0;
    return 1;
  }
  *start = p;
  *end = x;
  PointSide(fig, p, r, reverse);
  const int differ = same(p, x) ? 0 : 1;
  *whole = differ ? 0 : 1;
  *hasStart = *hasEnd = differ;
  return 1;
}

}  // namespace quillarc
