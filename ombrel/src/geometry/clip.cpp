/*
 * Clips a closed polygon with integer vertices to a rectangle whose border counts as inside. The
 * entry point checks its arguments and calls Clip, which settles polygons wholly inside or outside
 * by their bounding box. Otherwise each edge adds its ends to one list, moved onto the rectangle
 * if they lie outside, with the crossings or a corner between them. The list is then closed, rid
 * of repeats and of surplus border vertices, and copied out with its first point repeated at the
 * end.
 */
#include "ombrel/clip.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace ombrel {

namespace {

bool Inside(const CRect& rc, CPoint p) {
  return rc.left <= p.x && p.x <= rc.right && rc.top <= p.y && p.y <= rc.bottom;
}

CPoint Clamp(const CRect& rc, CPoint p) {
  // std::clamp needs left <= right and top <= bottom, so the rectangle must be normalised.
  return {std::clamp(p.x, rc.left, rc.right), std::clamp(p.y, rc.top, rc.bottom)};
}

bool OnBorder(const CRect& rc, CPoint p) {
  return p.x == rc.left || p.x == rc.right || p.y == rc.top || p.y == rc.bottom;
}

double Dist(CPoint a, CPoint b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

bool Between(double v, double a, double b) { return std::min(a, b) <= v && v <= std::max(a, b); }

// Crossings of the edge p -> q with the border lines, ordered along the edge.
std::vector<CPoint> Crossings(const CRect& rc, CPoint p, CPoint q) {
  std::vector<CPoint> found;
  // Both ends beyond the same side: the edge cannot reach the rectangle.
  if ((p.x < rc.left && q.x < rc.left) || (p.x > rc.right && q.x > rc.right) || (p.y < rc.top && q.y < rc.top) ||
      (p.y > rc.bottom && q.y > rc.bottom))
    return found;
  const double px = p.x, py = p.y, qx = q.x, qy = q.y;
  if (p.x != q.x) {
    for (int X : {rc.left, rc.right}) {
      if (!Between(X, px, qx)) continue;
      // Computed in doubles, so the products cannot overflow an int; the result is cut toward
      // zero, 3.7 to 3 and -3.7 to -3.
      const double y = std::trunc(py + (X - px) * (qy - py) / (qx - px));
      if (rc.top <= y && y <= rc.bottom) found.push_back({X, static_cast<std::int32_t>(y)});
    }
  }
  if (p.y != q.y) {
    for (int Y : {rc.top, rc.bottom}) {
      if (!Between(Y, py, qy)) continue;
      const double x = std::trunc(px + (Y - py) * (qx - px) / (qy - py));
      if (rc.left <= x && x <= rc.right) found.push_back({static_cast<std::int32_t>(x), Y});
    }
  }
  // A corner lies on two border lines and is found twice. In a rectangle from 0 to 10, the edge
  // (-5,-5) to (15,15) finds (0,0) and (10,10) twice each, and one of each is kept.
  if (found.size() > 2) {
    // An edge through a corner: keep the first and the one farthest from it.
    std::size_t far = 1;
    for (std::size_t i = 2; i < found.size(); ++i)
      if (Dist(found[0], found[i]) > Dist(found[0], found[far])) far = i;
    found = {found[0], found[far]};
  }
  if (found.size() == 2 && Dist(p, found[0]) > Dist(p, found[1])) std::swap(found[0], found[1]);
  // An end lying on the border is itself a crossing, and Clip adds the ends on its own.
  if (found.size() == 2) {
    if (Inside(rc, p) && OnBorder(rc, p))
      found.erase(found.begin());
    else if (Inside(rc, q) && OnBorder(rc, q))
      found.pop_back();
  }
  return found;
}

bool IsSide(int v, int a, int b) { return v == a || v == b; }

// The corner between the clamps of two outside ends whose edge misses the rectangle.
bool CornerBetween(const CRect& rc, CPoint cp, CPoint cq, CPoint p, CPoint q, CPoint* corner) {
  // Clamps that share an x or a y are joined by a straight run, so no corner is needed. Otherwise,
  // in a rectangle from 0 to 10, p (-5,3) and q (3,-5) clamp to (0,3) and (3,0), and the corner is
  // (0,0).
  if (cp.x == cq.x || cp.y == cq.y) return false;
  const bool first = IsSide(cp.x, rc.left, rc.right) && IsSide(cq.y, rc.top, rc.bottom);   // (cp.x, cq.y)
  const bool second = IsSide(cq.x, rc.left, rc.right) && IsSide(cp.y, rc.top, rc.bottom);  // (cq.x, cp.y)
  if (first && second) {
    // Opposite corners: one of the two other corners, by the summed distance to p and q.
    auto sum = [&](CPoint c) { return Dist(c, p) + Dist(c, q); };
    const CPoint lt{rc.left, rc.top}, rb{rc.right, rc.bottom}, lb{rc.left, rc.bottom}, rt{rc.right, rc.top};
    const bool ltRbPair = (cp == lt && cq == rb) || (cp == rb && cq == lt);
    if (ltRbPair)
      *corner = sum(lb) < sum(rt) ? lb : rt;
    else
      *corner = sum(lt) < sum(rb) ? lt : rb;
    return true;
  }
  if (first)
    *corner = {cp.x, cq.y};
  else if (second)
    *corner = {cq.x, cp.y};
  return first || second;
}

void DropRepeats(std::vector<CPoint>& v) { v.erase(std::unique(v.begin(), v.end()), v.end()); }

bool SameBorderLine(const CRect& rc, CPoint a, CPoint v, CPoint b) {
  for (int Y : {rc.top, rc.bottom})
    if (a.y == Y && v.y == Y && b.y == Y && v.x != a.x && v.x != b.x) return true;
  for (int X : {rc.left, rc.right})
    if (a.x == X && v.x == X && b.x == X && v.y != a.y && v.y != b.y) return true;
  return false;
}

// Removes vertices lying between two neighbours on the same border line; `ring` is open.
void CleanBorders(const CRect& rc, std::vector<CPoint>& ring) {
  // One vertex goes per pass and the scan restarts, because the removal gives its neighbours new
  // neighbours.
  bool removed = true;
  while (removed && ring.size() >= 3) {
    removed = false;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (SameBorderLine(rc, ring[(i + n - 1) % n], ring[i], ring[(i + 1) % n])) {
        ring.erase(ring.begin() + static_cast<long>(i));
        removed = true;
        break;
      }
    }
  }
}

int Clip(const CRect& rc, const CPoint* in, int n, CPoint* out) {
  int minX = in[0].x, maxX = in[0].x, minY = in[0].y, maxY = in[0].y;
  for (int i = 1; i < n; ++i) {
    minX = std::min(minX, in[i].x), maxX = std::max(maxX, in[i].x);
    minY = std::min(minY, in[i].y), maxY = std::max(maxY, in[i].y);
  }
  if (rc.left <= minX && maxX <= rc.right && rc.top <= minY && maxY <= rc.bottom) {
    std::copy(in, in + n, out);
    return n;
  }
  // Strict tests: a polygon that merely touches the border from outside gives 0.
  if (!(minX < rc.right && maxX > rc.left && minY < rc.bottom && maxY > rc.top)) return 0;

  std::vector<CPoint> work;
  work.reserve(static_cast<std::size_t>(n) * 4 + 1);
  // The edge from the last point back to the first is not visited, so the input must repeat its
  // first point at the end.
  for (int i = 0; i + 1 < n; ++i) {
    const CPoint p = in[i], q = in[i + 1];
    const bool pin = Inside(rc, p), qin = Inside(rc, q);
    if (pin && qin) {
      work.push_back(p), work.push_back(q);
      continue;
    }
    const std::vector<CPoint> cross = Crossings(rc, p, q);
    work.push_back(pin ? p : Clamp(rc, p));
    work.insert(work.end(), cross.begin(), cross.end());
    CPoint corner;
    if (!pin && !qin && cross.empty() && CornerBetween(rc, Clamp(rc, p), Clamp(rc, q), p, q, &corner))
      work.push_back(corner);
    work.push_back(qin ? q : Clamp(rc, q));
  }
  if (work.empty()) return 0;
  work.push_back(work.front());
  DropRepeats(work);

  std::vector<CPoint> ring(work.begin(), work.end() - 1);  // open: without the closing point
  CleanBorders(rc, ring);
  // Removing a vertex can bring two equal points together, so repeats are dropped again, then
  // those across the ring's ends.
  DropRepeats(ring);
  while (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
  if (ring.size() <= 2) return 0;
  ring.push_back(ring.front());
  // An edge adds at most four points, so out needs room for up to 4 * (n - 1) + 1.
  std::copy(ring.begin(), ring.end(), out);
  return static_cast<int>(ring.size());
}

}  // namespace

int _kCalClipPolygon(CRect rc, const CPoint* in, int n, CPoint* out) {
  // A result of 0 stands for bad arguments, nothing left or no memory; out is then untouched.
  if (n <= 0 || !in || !out) return 0;
  try {
    return Clip(rc, in, n, out);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace ombrel
