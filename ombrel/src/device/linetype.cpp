// Line types on the device: dash patterns laid out along lines and polylines in device
// units as solid pieces, centred over single lines and running on across the vertices
// of polylines, with lines clipped to the device and polylines to the view.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ombrel/device.h"

namespace ombrel {

namespace {

// Walks this many cycles at most; longer patterned lines are drawn solid rather than
// spending the time on dashes no surface can show.
constexpr double kMaxCycles = 1e7;

CPoint Round(tagDVT2D p) { return {kRoundDC(p.x), kRoundDC(p.y)}; }
tagDVT2D At(tagDVT2D p, tagDVT2D u, double t) { return {p.x + t * u.x, p.y + t * u.y}; }
double Dist(tagDVT2D a, tagDVT2D b) { return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)); }

void DrawPiece(CDC* dc, tagDVT2D a, tagDVT2D b) {
  const CPoint p = Round(a), q = Round(b);
  dc->MoveTo(p.x, p.y);
  dc->LineTo(q.x, q.y);
}

// start, mids..., end.
std::vector<tagDVT2D> Framed(int n, const tagDVT2D* mids, const tagDVT2D* start, const tagDVT2D* end) {
  std::vector<tagDVT2D> all;
  all.reserve(static_cast<std::size_t>(n) + 2);
  all.push_back(*start);
  all.insert(all.end(), mids, mids + n);
  all.push_back(*end);
  return all;
}

bool Inside(const CKDReg2D& r, tagDVT2D p) { return p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax; }

CKDReg2D BoxOf(tagDVT2D a, tagDVT2D b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Moves the end with the smaller (or larger) coordinate onto the border line.
void MoveToY(tagDVT2D* a, tagDVT2D* b, double y, bool smaller) {
  // The border lies strictly between the two ends when this is called, so a->y and b->y differ and
  // the division below is by a nonzero number.
  tagDVT2D* m = smaller ? (a->y < b->y ? a : b) : (b->y > a->y ? b : a);
  const double x = a->x + (y - a->y) * (b->x - a->x) / (b->y - a->y);
  *m = {x, y};
}

void MoveToX(tagDVT2D* a, tagDVT2D* b, double x, bool smaller) {
  tagDVT2D* m = smaller ? (a->x < b->x ? a : b) : (b->x > a->x ? b : a);
  const double y = a->y + (x - a->x) * (b->y - a->y) / (b->x - a->x);
  *m = {x, y};
}

}  // namespace

// Cuts the line in place, one border after another, with later tests reading the ends that earlier
// ones moved. Returns 0 when nothing lies strictly within, so a line running along a border is
// dropped; the ends may have been changed by then. In a rect from 0 to 100 both ways, (-50, 20) to
// (50, 40) keeps its second end and gets (0, 30) as its first.
int _kCalClipLine(CRect rc, tagDVT2D* a, tagDVT2D* b) {
  if (!std::isfinite(a->x) || !std::isfinite(a->y) || !std::isfinite(b->x) || !std::isfinite(b->y)) return 0;
  const double top = rc.top, bottom = rc.bottom, left = rc.left, right = rc.right;
  if (std::max(a->y, b->y) <= top) return 0;
  if (top > std::min(a->y, b->y)) MoveToY(a, b, top, true);
  if (std::min(a->y, b->y) >= bottom) return 0;
  if (bottom < std::max(a->y, b->y)) MoveToY(a, b, bottom, false);
  if (std::min(a->x, b->x) >= right) return 0;
  if (right < std::max(a->x, b->x)) MoveToX(a, b, right, false);
  if (std::max(a->x, b->x) <= left) return 0;
  if (left > std::min(a->x, b->x)) MoveToX(a, b, left, true);
  return 1;
}

// Finds a length for the first entry so that the line does not end in a gap, and returns 1 with it
// in *first; 0 means the entries are used as they stand and *first is not written. Entries are
// shares of a cycle, dashes from zero up and gaps below zero. The leftover fraction a decides
// which entry the line would end in.
int CKDC::_ckAdjustPattern(int n, const double* f, double cycle, double length, double* first) {
  if (n < 2 || !(cycle > 0.0) || !std::isfinite(length)) return 0;
  const double a = std::fmod(length, cycle) / cycle, b = f[n - 1];
  // For a whole number of cycles ending in a gap, the first dash gives up half of the pattern's
  // last dash, which then closes the line. With 0.7, -0.3 and three cycles, first is 0.35 and the
  // last dash runs from 2.65 to 3.0, also 0.35.
  if (a <= 1e-10) {
    if (b >= 0.0) return 0;
    *first = f[0] - f[n - 2] * 0.5;
    return 1;
  }
  double sum = 0.0;
  int i = 0;
  for (; i < n; ++i) {
    sum += std::fabs(f[i]);
    if (a <= sum) break;
  }
  if (i == n) i = n - 1, sum = std::max(sum, a);  // rounding at the cycle's end
  if (f[i] >= 0.0) return 0;
  // rem is the part of the gap beyond the line's end, cov the part the line covers. With 0.7, -0.3
  // and 2.8 cycles, a is 0.8, rem 0.2 and cov 0.1: the first dash grows to 0.8, the rest moves on
  // by 0.1 and the line ends with a complete dash from 2.1 to 2.8.
  const double rem = sum - a, cov = std::fabs(f[i]) - rem, e = i + 1 < n ? f[i + 1] : 0.0;
  if (rem < e)
    *first = (f[0] - rem) * 0.5;
  else if (b <= 0.0 || b + f[0] <= cov)
    *first = f[0] + cov;
  else
    *first = b + f[0] - cov;
  return 1;
}

// Sets the scale right before fetching, because sm_ckLType is shared by the devices and by
// _kDrawLine. A positive m_ltScale wins over m_scaleX. For solid drawing the count is 0 although
// cycle and f have been passed to the fetch, so callers must go by the count.
int CKDC::CurrentPattern(double* cycle, const double** f) const {
  sm_ckLType.kInit();
  sm_ckLType.kSetDCLType(m_ltScale > 0.0 ? m_ltScale : std::fabs(m_scaleX));
  const int n = sm_ckLType.kGetDCLType(m_lineType, cycle, f);
  return ckIsDrawAsSolid() ? 0 : n;
}

// Walks the visible part of one line in cycles and draws the dashes as solid pieces. With
// fixedStart 0 the first dash is fitted to the whole length by _ckAdjustPattern; with 1 even a
// line shorter than a cycle may be patterned.
void CKDC::_ckDrawLine(const tagDVT2D* p1, const tagDVT2D* p2, int fixedStart) {
  if (!m_pDC) return;
  tagDVT2D a, b;
  kMMtoDC(*p1, &a);
  kMMtoDC(*p2, &b);
  const double length = Dist(a, b);
  tagDVT2D vs = a, ve = b;
  if (m_needBoundClip && !_kCalClipLine(m_clipRect, &vs, &ve)) return;
  const double ls = Dist(a, vs), le = Dist(a, ve);
  double cycle = 0.0;
  const double* f = nullptr;
  int n = CurrentPattern(&cycle, &f);
  const double span = (le - ls) / cycle;
  // With cycle still 0 the division above gives infinity or NaN, and the tests on span turn both
  // down. The upper limit also bounds the loop below. A line under one cycle stays solid unless
  // fixedStart is 1.
  const bool patterned = n >= 2 && le >= 1.0 && (length + 1e-10 - cycle >= -1e-10 || fixedStart == 1) &&
                         span > 0.0 && span <= kMaxCycles;
  if (!patterned) {
    DrawPiece(m_pDC, vs, ve);
    return;
  }
  double first = 0.0;
  bool adjusted = false;
  double substitute[4];
  if (fixedStart == 0) {
    adjusted = _ckAdjustPattern(n, f, cycle, length, &first) != 0;
  } else if (m_lineType == 3 && n >= 5 && length - (cycle - cycle * f[4]) < 1e-10) {
    // A chain line too short for its cycle: dot, gap, long dash, gap, starting at half the dot.
    if (length <= 2 * cycle * f[2]) {
      DrawPiece(m_pDC, vs, ve);
      return;
    }
    // The entries are read from the shared table before f is pointed at the local array, so the
    // table itself stays unchanged for later lines.
    substitute[0] = f[2], substitute[1] = f[1], substitute[2] = 2 * f[0], substitute[3] = f[3];
    f = substitute, n = 4;
    first = substitute[0] / 2, adjusted = true;
  }
  // Dividing by span makes u the step for one whole cycle: from (0, 0) to (100, 0) with a cycle of
  // 20, span is 5 and u is (20, 0).
  const tagDVT2D u{(ve.x - vs.x) / span, (ve.y - vs.y) / span};
  tagDVT2D cur = vs;
  double pos = 0.0;
  for (int i = 0;; i = (i + 1) % n) {
    double e = f[i];
    if (adjusted && i == 0) e = first, adjusted = false;
    if (e >= 0.0) {
      const double end = pos + e;
      // The last dash is drawn to ve itself, and the tolerance keeps rounding from leaving a
      // sliver of a further piece behind it.
      if (span <= end + 1e-10) {
        DrawPiece(m_pDC, cur, ve);
        return;
      }
      const tagDVT2D next = At(vs, u, end);
      DrawPiece(m_pDC, cur, next);
      cur = next, pos = end;
    } else {
      pos -= e;
      if (span <= pos + 1e-10) return;
      cur = At(vs, u, pos);
    }
  }
}

// Sorts the view's converted corners, since the conversion may turn an axis round, and widens the
// box by one unit on each side. clip starts at -1 on both axes and ends at the truncated far sides
// of that box.
void CKDC::ViewRect(CKDReg2D* r, CRect* clip) const {
  tagDVT2D a, b;
  kMMtoDC({m_viewReg.xmin, m_viewReg.ymin}, &a);
  kMMtoDC({m_viewReg.xmax, m_viewReg.ymax}, &b);
  *r = {std::min(a.x, b.x) - 1, std::min(a.y, b.y) - 1, std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
  // The clamp comes before the cast because converting a double outside the int32 range is
  // undefined in C++.
  auto trunc32 = [](double v) { return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)); };
  *clip = {-1, -1, trunc32(r->xmax), trunc32(r->ymax)};
}

void CKDC::DrawDCPolyline(const std::vector<CPoint>& pts) {
  if (pts.size() >= 2) m_pDC->Polyline(pts.data(), static_cast<int>(pts.size()));
}

void CKDC::_ckDrawPolyline(int n, const tagDVT2D* pts) {
  if (!m_pDC || n < 2) return;
  double cycle = 0.0;
  const double* f = nullptr;
  const int nPat = CurrentPattern(&cycle, &f);
  std::vector<tagDVT2D> device(static_cast<std::size_t>(n));
  kMMtoDC(n, pts, device.data());
  if (nPat >= 2) {
    _ckDrawPolylineDC(n, device.data(), nPat, cycle, f, nullptr);
    return;
  }
  CKDReg2D r;
  CRect clip;
  if (m_hasView) ViewRect(&r, &clip);
  for (int i = 0; i + 1 < n; ++i) {
    // Copies, because clipping moves the ends and the next segment must start from the true
    // vertex.
    tagDVT2D a = device[static_cast<std::size_t>(i)], b = device[static_cast<std::size_t>(i) + 1];
    if (!m_hasView || (Inside(r, a) && Inside(r, b))) {
      DrawPiece(m_pDC, a, b);
    } else if (BoxOf(a, b).kIsOverlap(r) && _kCalClipLine(clip, &a, &b)) {
      DrawPiece(m_pDC, a, b);
    }
  }
}

// With n of 0 this is the plain line from start to end. A solid polyline is sent whole here,
// without the cut to the view made in the overload above.
void CKDC::_ckDrawPolyline(int n, const tagDVT2D* mids, const tagDVT2D* start, const tagDVT2D* end) {
  if (!m_pDC || n < 0) return;
  const std::vector<tagDVT2D> all = Framed(n, mids, start, end);
  double cycle = 0.0;
  const double* f = nullptr;
  const int nPat = CurrentPattern(&cycle, &f);
  std::vector<tagDVT2D> device(all.size());
  kMMtoDC(static_cast<int>(all.size()), all.data(), device.data());
  if (nPat >= 2) {
    _ckDrawPolylineDC(static_cast<int>(device.size()), device.data(), nPat, cycle, f, nullptr);
    return;
  }
  std::vector<CPoint> line(device.size());
  std::transform(device.begin(), device.end(), line.begin(), Round);
  DrawDCPolyline(line);
}

void CKDC::_ckDrawBox(const tagDVT2D corners[4]) {
  const tagDVT2D pts[5] = {corners[0], corners[1], corners[2], corners[3], corners[0]};
  _ckDrawPolyline(5, pts);
}

// Splits the points into runs near the view and hands them to _ckDrawPolylineDCTr, so the pattern
// starts afresh with every run, with first if given. A run ends at a segment whose box misses the
// view, not at the first point outside, so a line that steps out and comes back in overlapping
// segments keeps its phase.
void CKDC::_ckDrawPolylineDC(int n, const tagDVT2D* pts, int nPat, double cycle, const double* f,
                             const double* first) {
  if (!m_pDC || n < 2) return;
  if (!m_hasView) {
    // No view: one run of the distinct points.
    std::vector<tagDVT2D> run;
    for (int i = 0; i < n; ++i)
      if (run.empty() || pts[i].x != run.back().x || pts[i].y != run.back().y) run.push_back(pts[i]);
    _ckDrawPolylineDCTr(static_cast<int>(run.size()), run.data(), nPat, cycle, f, first);
    return;
  }
  CKDReg2D r;
  CRect clip;
  ViewRect(&r, &clip);
  std::vector<tagDVT2D> run;
  bool inRun = Inside(r, pts[0]);
  if (inRun) run.push_back(pts[0]);
  tagDVT2D prev = pts[0];
  for (int i = 1; i < n; ++i) {
    const tagDVT2D q = pts[i];
    if (q.x == prev.x && q.y == prev.y) continue;
    if (BoxOf(prev, q).kIsOverlap(r)) {
      if (inRun) {
        run.push_back(q);
      } else {
        run.assign({prev, q});
        _kCalClipLine(clip, &run[0], &run[1]);
        inRun = true;
      }
    } else if (inRun) {
      run.push_back(q);
      _kCalClipLine(clip, &run[run.size() - 2], &run[run.size() - 1]);
      _ckDrawPolylineDCTr(static_cast<int>(run.size()), run.data(), nPat, cycle, f, first);
      run.clear();
      inRun = false;
    }
    prev = q;
  }
  if (inRun) _ckDrawPolylineDCTr(static_cast<int>(run.size()), run.data(), nPat, cycle, f, first);
}

// Walks the pattern along the segments, measuring in cycles. piece gathers the points of the
// current dash, index names the entry to take next, and carry holds what a vertex cut off:
// positive for the rest of a dash, negative for the rest of a gap. With a cycle of 10 units and
// entries 0.6, -0.4, a first segment of 8 units leaves carry at 0.8 - 1.0 = -0.2, so the next one
// begins with 2 units of gap.
void CKDC::_ckDrawPolylineDCTr(int n, const tagDVT2D* pts, int nPat, double cycle, const double* f,
                               const double* first) {
  if (!m_pDC || n < 2) return;
  std::vector<CPoint> piece;
  if (nPat <= 1 || !(cycle > 0.0)) {
    for (int i = 0; i < n; ++i) piece.push_back(Round(pts[i]));
    DrawDCPolyline(piece);
    return;
  }
  int index = 0;
  double carry = 0.0;
  bool useFirst = first != nullptr;
  piece.push_back(Round(pts[0]));
  // Ends a dash: piece is drawn and a new one begins at the same point, where a directly following
  // dash joins on.
  auto restart = [&](tagDVT2D p) {
    DrawDCPolyline(piece);
    piece.assign(1, Round(p));
  };
  for (int k = 0; k + 1 < n; ++k) {
    const tagDVT2D p = pts[k], q = pts[k + 1];
    const bool last = k + 2 == n;
    const double s = Dist(p, q) / cycle;
    if (!(s > 0.0) || s > kMaxCycles) {
      // A point repeated, or a segment beyond walking: drawn on as part of the piece.
      piece.push_back(Round(q));
      if (last) DrawDCPolyline(piece);
      continue;
    }
    const tagDVT2D u{(q.x - p.x) / s, (q.y - p.y) / s};
    double h = 0.0;
    if (carry < 0.0) {
      if (s <= -carry) {
        carry += s;
        if (last) return;
        continue;
      }
      if (piece.size() >= 2) DrawDCPolyline(piece);
      piece.assign(1, Round(At(p, u, -carry)));
      h = -carry;
      carry = 0.0;
    } else if (carry > 0.0) {
      if (carry >= s) {
        piece.push_back(Round(q));
        if (last) {
          DrawDCPolyline(piece);
          return;
        }
        carry -= s;
        continue;
      }
      const tagDVT2D at = At(p, u, carry);
      piece.push_back(Round(at));
      restart(at);
      h = carry;
      carry = 0.0;
    }
    for (;;) {
      double e = f[index];
      if (useFirst && index == 0) e = *first, useFirst = false;
      // Advanced before the entry is used, so that after a break index already names the one that
      // follows the carried rest.
      index = index + 1 == nPat ? 0 : index + 1;
      if (e >= 0.0) {
        const double end = h + e;
        if (end < s) {
          const tagDVT2D at = At(p, u, end);
          piece.push_back(Round(at));
          restart(at);
          h = end;
        } else {
          piece.push_back(Round(q));
          if (last) {
            DrawDCPolyline(piece);
            return;
          }
          carry = end - s;
          break;
        }
      } else {
        h -= e;
        if (h < s) {
          // A dash that ended exactly on a vertex left carry at 0 and its piece undrawn; it is
          // drawn here before the new start replaces it.
          if (piece.size() >= 2) DrawDCPolyline(piece);
          piece.assign(1, Round(At(p, u, h)));
        } else {
          if (last) return;
          carry = s - h;
          break;
        }
      }
    }
  }
}

// Fits the first dash to the whole polyline, with the total measured between rounded points. Solid
// polylines are sent in runs of points inside the view; a run takes along the outside point before
// it and the one after it, so the segments that cross the edge there are kept.
void CKDC::_ckDrawPolylineNew(int n, const tagDVT2D* pts) {
  if (!m_pDC || n < 2) return;
  double cycle = 0.0;
  const double* f = nullptr;
  const int nPat = CurrentPattern(&cycle, &f);
  std::vector<tagDVT2D> device(static_cast<std::size_t>(n));
  kMMtoDC(n, pts, device.data());
  if (nPat >= 2) {
    double total = 0.0, first = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
      const CPoint a = Round(device[static_cast<std::size_t>(i)]), b = Round(device[static_cast<std::size_t>(i) + 1]);
      total += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    }
    const bool adjusted = _ckAdjustPattern(nPat, f, cycle, total, &first) != 0;
    _ckDrawPolylineDC(n, device.data(), nPat, cycle, f, adjusted ? &first : nullptr);
    return;
  }
  CKDReg2D r;
  CRect clip;
  if (m_hasView) ViewRect(&r, &clip);
  auto inside = [&](CPoint p) { return !m_hasView || Inside(r, {double(p.x), double(p.y)}); };
  std::vector<CPoint> run;
  bool inRun = false, havePrev = false;
  CPoint prev;
  for (int i = 0; i < n; ++i) {
    const CPoint q = Round(device[static_cast<std::size_t>(i)]);
    if (inRun) {
      if (q == run.back()) continue;
      run.push_back(q);
      if (!inside(q)) {
        DrawDCPolyline(run);
        inRun = false;
      }
    } else if (inside(q)) {
      run.clear();
      if (havePrev && !(prev == q)) run.push_back(prev);
      run.push_back(q);
      inRun = true;
    }
    if (!havePrev || !(prev == q)) prev = q, havePrev = true;
  }
  if (inRun) DrawDCPolyline(run);
}

void CKDC::_ckDrawPolylineNew(int n, const tagDVT2D* mids, const tagDVT2D* start, const tagDVT2D* end) {
  if (!m_pDC || n < 0) return;
  const std::vector<tagDVT2D> all = Framed(n, mids, start, end);
  double cycle = 0.0;
  const double* f = nullptr;
  if (CurrentPattern(&cycle, &f) >= 2) {
    _ckDrawPolylineNew(static_cast<int>(all.size()), all.data());
    return;
  }
  std::vector<CPoint> line;
  for (const tagDVT2D& p : all) {
    tagDVT2D d;
    kMMtoDC(p, &d);
    const CPoint q = Round(d);
    if (line.empty() || !(line.back() == q)) line.push_back(q);
  }
  DrawDCPolyline(line);
}

void CKDC::_ckDrawPolylineDCNew(int n, const tagDVT2D* pts, int nPat, double cycle, const double* f) {
  if (!m_pDC || n < 2) return;
  if (nPat < 2) {
    std::vector<CPoint> line;
    for (int i = 0; i < n; ++i) {
      const CPoint q = Round(pts[i]);
      if (line.empty() || !(line.back() == q)) line.push_back(q);
    }
    DrawDCPolyline(line);
    return;
  }
  // Segments shorter than a device unit are passed over: the next is measured from the same start.
  std::vector<tagDVT2D> kept{pts[0]};
  for (int i = 1; i < n; ++i)
    if (Dist(kept.back(), pts[i]) >= 1.0) kept.push_back(pts[i]);
  _ckDrawPolylineDCTr(static_cast<int>(kept.size()), kept.data(), nPat, cycle, f, nullptr);
}

// Clipping before rounding bounds the coordinates handed on to the range from -16383 to 16383.
void CKDC::kDrawOpLine(const tagDVT2D* p1, const tagDVT2D* p2, int rop, const CPen* pen) const {
  if (!m_pDC) return;
  tagDVT2D a, b;
  kMMtoDC(*p1, &a);
  kMMtoDC(*p2, &b);
  if (!_kCalClipLine({-16383, -16383, 16383, 16383}, &a, &b)) return;
  _kDrawLine(m_pDC, Round(a), Round(b), rop, pen);
}

// Lays the pattern from a without clipping or fitting and cuts the last dash at b. It sets no
// scale before fetching the pattern. A patterned line under one device unit long draws nothing,
// while a solid one is still sent.
void _kDrawLine(CDC* dc, int lineType, tagDVT2D a, tagDVT2D b) {
  double cycle = 0.0;
  const double* f = nullptr;
  CKDC::sm_ckLType.kInit();
  const int n = lineType != 0 ? CKDC::sm_ckLType.kGetDCLType(lineType, &cycle, &f) : 0;
  if (n <= 1 || !(cycle > 0.0)) {
    DrawPiece(dc, a, b);
    return;
  }
  const double length = Dist(a, b);
  if (!(length >= 1.0)) return;
  const double span = length / cycle;
  if (span > kMaxCycles) {
    DrawPiece(dc, a, b);
    return;
  }
  const tagDVT2D u{(b.x - a.x) / span, (b.y - a.y) / span};
  tagDVT2D cur = a;
  double pos = 0.0;
  for (int i = 0;; i = (i + 1) % n) {
    const double e = f[i];
    if (e >= 0.0) {
      if (pos + e >= span) {
        DrawPiece(dc, cur, b);
        return;
      }
      const tagDVT2D next = At(a, u, pos + e);
      DrawPiece(dc, cur, next);
      cur = next, pos += e;
    } else {
      pos -= e;
      if (span <= pos) return;
      cur = At(a, u, pos);
    }
  }
}

}  // namespace ombrel
