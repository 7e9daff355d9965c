/*
 * Finds where a horizontal line at height y cuts figures, closed loops and sets of loops, and
 * which way the outline runs at each cut. One figure yields at most two records; a loop gathers
 * those of its figures and of the straight joints between them, sorts them by x, and merges
 * duplicates left at shared end points. Direction 1 means the outline runs towards smaller y, -1
 * towards larger y, and 2 or -2 marks a touch without a crossing. Sorted input is assumed
 * throughout, because insertions resume from the previous position.
 */
#include "solvers/crossings.h"

#include <algorithm>
#include <cmath>

#include "solvers/vectors.h"

namespace quillarc {

namespace {
constexpr double kNear = 1e-6;

// Folds the touching values 2 and -2 onto 1 and -1, so that merging can compare them with real
// crossings.
int Sign(int dir) { return dir > 0 ? 1 : -1; }

int CircleCrossings(CDPoint c, double r, double y, CutRecord out[2]) {
  const double d = y - c.y;
  if (d > r + 1e-10 || d < -r - 1e-10) return 0;
  if (d == r) {
    out[0] = {c.x, y, 0, -2};
    return 1;
  }
  if (d == -r) {
    out[0] = {c.x, y, 0, 2};
    return 1;
  }
  double e = r * r - d * d;
  // y may lie up to 1e-10 outside the circle. It is then moved onto the extreme point, where h is
  // 0 and the two records share one x with opposite directions.
  if (e < 0) {
    y = d >= 0 ? c.y + r : c.y - r;
    e = 0.0;
  }
  const double h = std::sqrt(e);
  out[0] = {c.x - h, y, 0, 1};
  out[1] = {c.x + h, y, 0, -1};
  return 2;
}

int ArcCrossings(const CurveData& arc, double y, CutRecord out[2]) {
  const CDPoint c = arc.centre;
  const double r = arc.radius;
  double d = y - c.y;
  if (d > r || d < -r) {
    // A line that misses by less than 1e-6 is treated as touching, so rounding in the arc's radius
    // does not lose the cut.
    if (!(std::fabs(std::fabs(d) - r) < kNear)) return 0;
    d = d > 0 ? r : -r;
    y = c.y + d;
  }
  const double h = std::sqrt(std::max(0.0, r * r - d * d));
  const int s = arc.direction != 0 ? 1 : -1;
  CutRecord recs[2] = {{c.x - h, y, 0, s}, {c.x + h, y, 0, -s}};
  double start, end;
  // When this returns true, both records are kept with no test against the angle range.
  if (GetArcAngles(arc, &start, &end, true)) {
    out[0] = recs[0];
    out[1] = recs[1];
    return 2;
  }
  const double angles[2] = {std::atan2(d, -h), std::atan2(d, h)};
  const CDPoint ends[2] = {arc.start, arc.end};
  int n = 0;
  for (int i = 0; i < 2; ++i) {
    double t = angles[i];
    // Lifts the angle by whole turns until it is not below start. With start = 5.5 and end = 7, an
    // angle of 0.2 becomes about 6.48 and is kept.
    if (t < start - 1e-10) t += 2 * M_PI * std::ceil((start - 1e-10 - t) / (2 * M_PI));
    // The end point match, with its wider tolerance of 1e-5, keeps cuts at the arc's ends that the
    // angle test would lose on a small radius.
    if (t <= end + 1e-10 || MatchEndPoint({recs[i].x, recs[i].y}, ends, 1e-5)) out[n++] = recs[i];
  }
  return n;
}

int EllipseCrossings(const CurveData& e, double y, CutRecord out[2]) {
  CDPoint pts[2];
  const int n = SolveLineDirEllipse({0.0, y}, {1.0, 0.0}, e.centre, e.a, e.b, e.rotation, pts);
  if (n == 0) return 0;
  const bool oval = e.type == kFigOval;
  const bool ccw = oval || e.direction != 0;
  CutRecord recs[2];
  int m = 0;
  if (n == 1) {
    int dir = 2;
    // A counterclockwise arc touches with -2 at the top and 2 at the bottom; a clockwise one has
    // the signs reversed.
    if (!oval) dir = (y > e.centre.y ? -2 : 2) * (e.direction != 0 ? 1 : -1);
    recs[m++] = {pts[0].x, y, 0, dir};
  } else {
    // Callers need ascending x, and the direction signs below assume that the left point comes
    // first.
    if (pts[1].x < pts[0].x) std::swap(pts[0], pts[1]);
    const int s = ccw ? 1 : -1;
    recs[m++] = {pts[0].x, y, 0, s};
    recs[m++] = {pts[1].x, y, 0, -s};
  }
  if (oval) {
    std::copy(recs, recs + m, out);
    return m;
  }
  const double sn = std::sin(e.rotation), cs = std::cos(e.rotation);
  // Gives the ellipse parameter t of x = a cos t, y = b sin t, not the polar angle. Multiplying by
  // a and b in place of dividing leaves the angle unchanged.
  auto eccentric = [&](CDPoint p) {
    const double lx = cs * (p.x - e.centre.x) + sn * (p.y - e.centre.y);
    const double ly = cs * (p.y - e.centre.y) - sn * (p.x - e.centre.x);
    return std::atan2(ly * e.a, lx * e.b);
  };
  // A clockwise arc is read from its end to its start, so the kept range runs counterclockwise in
  // both cases.
  double from = eccentric(e.direction != 0 ? e.start : e.end);
  double to = eccentric(e.direction != 0 ? e.end : e.start);
  if (from < 0) from += 2 * M_PI;
  if (to < from) to += 2 * M_PI * std::ceil((from - to) / (2 * M_PI));
  int kept = 0;
  for (int i = 0; i < m; ++i) {
    double t = eccentric({recs[i].x, y});
    if (t < from - 1e-10) t += 2 * M_PI * std::ceil((from - 1e-10 - t) / (2 * M_PI));
    if (t <= to + 1e-10) out[kept++] = recs[i];
  }
  return kept;
}

int TypeCrossings(const CurveData& f, double y, CutRecord out[2]);

// The index past every record whose x is not greater than x, searched from start.
size_t InsertionPoint(const std::vector<CutRecord>& arr, size_t start, double x) {
  while (start < arr.size() && !(arr[start].x > x)) ++start;
  return start;
}
}  // namespace

// Needs records in ascending x. Touches are dropped, the id is overwritten with the caller's, and
// a record with the same x as an existing one goes after it.
void CCutList::AddCuts(int id, int count, const CutRecord* records) {
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (records[i].dir != 1 && records[i].dir != -1) continue;
    CutRecord r = records[i];
    r.id = id;
    at = InsertionPoint(m_cuts, at, r.x);
    m_cuts.insert(m_cuts.begin() + static_cast<std::ptrdiff_t>(at), r);
    ++at;
  }
}

// Both ends count as part of the segment, so two segments that meet on the line each report the
// joint; MergeCrossings sorts that out. Horizontal segments report nothing. From (0,0) to (4,2) at
// y = 1 the cut is at x = 2 with direction -1.
int SegmentScanLineCrossing(double y, CDPoint a, CDPoint b, CutRecord* out) {
  if (a.y == b.y) return 0;
  int dir;
  if (a.y > b.y) {
    if (!(b.y <= y && y <= a.y)) return 0;
    dir = 1;
  } else {
    if (!(a.y <= y && y <= b.y)) return 0;
    dir = -1;
  }
  *out = {a.x + (y - a.y) * ((b.x - a.x) / (b.y - a.y)), y, 0, dir};
  return 1;
}

int FigureScanLineCrossings(const CFigure& figure, double y, CutRecord out[2]) {
  return FigureScanLineCrossings(ReadCurve(figure), y, out);
}

int FigureScanLineCrossings(const CurveData& f, double y, CutRecord out[2]) {
  if (!std::isfinite(y) || !IsFinite(f)) return 0;
  const int n = TypeCrossings(f, y, out);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    // A NaN in x would defeat the ordering tests used when records are inserted.
    if (std::isfinite(out[i].x)) out[kept++] = out[i];
  }
  return kept;
}

namespace {
int TypeCrossings(const CurveData& f, double y, CutRecord out[2]) {
  switch (f.type) {
    case kFigLine:
    case kFigGuide: return SegmentScanLineCrossing(y, f.p0, f.p1, out);
    case kFigArc: return ArcCrossings(f, y, out);
    case kFigCircle: return CircleCrossings(f.centre, f.radius, y, out);
    case kFigOval:
    case kFigEArc: return EllipseCrossings(f, y, out);
    default: return 0;
  }
}
}  // namespace

void AppendCrossingsSorted(std::vector<CutRecord>& arr, int k, const CutRecord* records) {
  if (k <= 0) return;
  // Records that start at or beyond the last x can be appended whole, which is valid because they
  // are sorted themselves.
  if (arr.empty() || !(arr.back().x > records[0].x)) {
    arr.insert(arr.end(), records, records + k);
    return;
  }
  size_t at = 0;
  for (int i = 0; i < k; ++i) {
    at = InsertionPoint(arr, at, records[i].x);
    arr.insert(arr.begin() + static_cast<std::ptrdiff_t>(at), records[i]);
    ++at;
  }
}

// Expects records sorted by x. Neighbours at the same x with opposite directions are a corner that
// only touches the line, so both go. Neighbours with equal directions are one passage through a
// joint, so one stays. Cuts of 1 at x = 1, 1 at x = 1 and -1 at x = 4 become two records.
int MergeCrossings(std::vector<CutRecord>& r) {
  std::vector<CutRecord> pairs;
  for (size_t i = 0; i < r.size();) {
    if (i + 1 < r.size() && r[i + 1].x - r[i].x < kNear && Sign(r[i].dir) != Sign(r[i + 1].dir)) {
      i += 2;
    } else {
      pairs.push_back(r[i++]);
    }
  }
  r.clear();
  // A closed outline needs an entry and an exit, so a lone cut is discarded.
  if (pairs.size() < 2) return 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i + 1 < pairs.size() && Sign(pairs[i].dir) == Sign(pairs[i + 1].dir) && pairs[i + 1].x - pairs[i].x < kNear) {
      continue;
    }
    r.push_back(pairs[i]);
  }
  return static_cast<int>(r.size());
}

int LoopScanLineCrossings(int loop, int n, const CFigure* const* figures, double y, std::vector<CutRecord>& out) {
  std::vector<CutRecord> recs;
  CutRecord buf[2];
  auto addFigure = [&](const CurveData& f) {
    const int k = FigureScanLineCrossings(f, y, buf);
    for (int i = 0; i < k; ++i) buf[i].id = loop;
    AppendCrossingsSorted(recs, k, buf);
  };
  // Bridges the gap from one figure's end to the next one's start. If the two points have the same
  // y, the segment test adds nothing.
  auto addJoint = [&](const CurveData& from, const CurveData& to) {
    const auto a = GetFigureEndPoints(from), b = GetFigureEndPoints(to);
    if (!a || !b || !std::isfinite(y)) return;
    if (SegmentScanLineCrossing(y, a->second, b->first, buf)) {
      buf[0].id = loop;
      AppendCrossingsSorted(recs, 1, buf);
    }
  };
  if (n <= 0) return 0;
  const CurveData first = ReadCurve(*figures[0]);
  CurveData prev = first;
  addFigure(first);
  if (n > 1) {
    for (int k = 1; k < n; ++k) {
      const CurveData cur = ReadCurve(*figures[k]);
      addJoint(prev, cur);
      addFigure(cur);
      prev = cur;
    }
    // Closes the loop back to the first figure. A single figure gets no closing joint.
    addJoint(prev, first);
  }
  if (recs.size() < 2) return 0;
  const int m = MergeCrossings(recs);
  out.insert(out.end(), recs.begin(), recs.end());
  return m;
}

int CollectScanLineCrossings(int figureCount, const CFigure* const* figures, int loopCount, const int* loopCounts,
                             double y, std::vector<CutRecord>& out) {
  out.clear();
  std::vector<CutRecord> loopRecs;
  int offset = 0;
  for (int l = 0; l < loopCount; ++l) {
    const int n = loopCounts[l];
    // The loops share one flat figure array. A count that would run past it ends the scan and
    // keeps the loops already collected.
    if (n < 0 || offset + n > figureCount) break;
    loopRecs.clear();
    const int k = LoopScanLineCrossings(l, n, figures + offset, y, loopRecs);
    AppendCrossingsSorted(out, k, loopRecs.data());
    offset += n;
  }
  return static_cast<int>(out.size());
}

// Adds the cuts strictly to the right of p to the list, under the figures' own indices. The list
// is not cleared, so the result also reflects cuts it held before.
int CollectRayCrossings(CDPoint p, const CFigure* const* figures, int count, const int* indices, CCutList& cuts) {
  for (int i = 0; i < count; ++i) {
    const CFigure* f = figures[indices[i]];
    CBBox box;
    f->GetExtent(&box);
    // Skips figures that lie wholly to the left of p or do not extend strictly above and below it.
    if (!(box.maxx > p.x && box.miny < p.y && p.y < box.maxy)) continue;
    CutRecord recs[2], right[2];
    const int k = FigureScanLineCrossings(*f, p.y, recs);
    int m = 0;
    for (int j = 0; j < k; ++j) {
      if (recs[j].x > p.x) right[m++] = recs[j];
    }
    if (m) cuts.AddCuts(indices[i], m, right);
  }
  return cuts.GetCount() > 0 ? 1 : 0;
}

}  // namespace quillarc
