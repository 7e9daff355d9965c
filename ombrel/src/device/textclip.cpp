// Text clipping: the crossings of segments with the clip boxes of texts, ordered along
// the segment, and the visible pieces of lines, polylines and curves between them.
#include <cmath>
#include <vector>

#include "ombrel/curves.h"
#include "ombrel/device.h"
#include "ombrel/object.h"

namespace ombrel {

namespace {

tagDVT2D At(const tagDVT2D& p, const tagDVT2D& d, double t) { return {p.x + d.x * t, p.y + d.y * t}; }
bool Same(const tagDVT2D& a, const tagDVT2D& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// Maps position i of the focus list to a clip text and asks it for its box. On false, from an
// index out of range, an empty entry or a text without a box, box must not be read.
bool CKDC::FocusBox(int i, tagDVT2D box[4]) const {
  const int at = m_pFocus->m_pItems[i];
  if (at < 0 || at >= static_cast<int>(m_clipTexts.size()) || !m_clipTexts[static_cast<std::size_t>(at)]) return false;
  return m_clipTexts[static_cast<std::size_t>(at)]->ckVGetClipTextBox(const_cast<CKDC*>(this), box) != 0;
}

// Narrows clipping to the texts whose boxes overlap region; if there are none, clipping is
// switched off. m_pFocus points at the caller's list, which must outlive the drawing up to
// ckFocusTextClipEnd, and the returned earlier focus has to be handed back there.
CKIntAr* CKDC::ckFocusTextClipBegin(const CKDReg2D& region, CKIntAr& list) {
  list.ckAlloc(std::min(static_cast<int>(m_clipTexts.size()), 16));
  for (std::size_t i = 0; i < m_clipTexts.size(); ++i) {
    tagDVT2D box[4];
    if (!m_clipTexts[i] || !m_clipTexts[i]->ckVGetClipTextBox(this, box)) continue;
    CKDReg2D r;
    CKDReg2D::kGetPolyReg2D(4, box, &r);
    if (r.kIsOverlap(region)) list.kInc(static_cast<int>(i));
  }
  CKIntAr* previous = m_pFocus;
  if (list.ckGetCn() == 0)
    m_needTextClip = 0;
  else
    m_pFocus = &list;
  return previous;
}

void CKDC::ckFocusTextClipEnd(CKIntAr* previous) {
  m_needTextClip = 1;
  m_pFocus = previous;
}

// Finds where the infinite line through p along d crosses the focused boxes, with t = 0 at p and t
// = 1 at p + d. The result is -2 for a direction without length, 0 for a segment to draw whole, -1
// for a covered one, and 1 when the caller must cut it by out. Crossings outside 0..1 stay in out,
// since they tell whether an end lies inside a box.
int CKDC::ckLineTextClip(const tagDVT2D* p, const tagDVT2D* d, CKTlmnAr& out) const {
  out.m_nCount = 0;
  // The larger component of d becomes the divisor for t, so a vertical line with d = (0, 5) is
  // measured along y.
  const bool alongY = std::fabs(d->x) < std::fabs(d->y);
  if (!alongY && !(std::fabs(d->x) > 1e-20)) return -2;
  const double c = d->y * p->x - d->x * p->y;
  auto side = [&](const tagDVT2D& q) { return d->y * q.x - d->x * q.y - c; };
  const int texts = m_pFocus ? m_pFocus->ckGetCn() : 0;
  for (int k = 0; k < texts; ++k) {
    tagDVT2D box[4];
    if (!FocusBox(k, box)) continue;
    const int edges[4][2] = {{3, 0}, {0, 1}, {1, 2}, {2, 3}};
    for (const auto& e : edges) {
      const tagDVT2D a = box[e[0]], b = box[e[1]];
      const double g = side(a), h = side(b);
      // The ends of a crossed edge lie on opposite sides of the line. The strict test leaves out
      // edges that lie along the line or touch it with a corner.
      if (!(g * h < 0)) continue;
      const tagDVT2D x = {a.x + (b.x - a.x) * g / (g - h), a.y + (b.y - a.y) * g / (g - h)};
      CKTlmn item;
      item.t = alongY ? (x.y - p->y) / d->y : (x.x - p->x) / d->x;
      item.seg = 0;
      // For a box with counter-clockwise corners, 1 marks entry and -1 exit. With corners (0,0),
      // (10,0), (10,5), (0,5), p = (-5,2) and d = (20,0), edge 3-0 has g = -60 and h = 40, an
      // entry at t = 0.25, and edge 1-2 gives the exit at t = 0.75.
      item.sense = static_cast<std::int16_t>(g > 0 ? -1 : 1);
      item.owner = k;
      out.ckIncSort(item);
    }
  }
  if (out.m_nCount <= 1) return 0;
  // The two crossings enclose the segment. Exit then entry means it sits in the gap between two
  // boxes and stays visible; entry then exit means it lies inside a box.
  if (out.m_nCount == 2 && out.m_pItems[0].t <= 0 && out.m_pItems[1].t >= 1)
    return out.m_pItems[0].sense == -1 && out.m_pItems[1].sense == 1 ? 0 : -1;
  return 1;
}

void CKDC::ckDrawLine(const tagDVT2D* p1, const tagDVT2D* p2, int fixedStart) {
  if (!ckIsTextClipping()) {
    _ckDrawLine(p1, p2, fixedStart);
    return;
  }
  CKTlmnAr list(4 * m_pFocus->ckGetCn() + 4);
  const tagDVT2D d{p2->x - p1->x, p2->y - p1->y};
  const int r = ckLineTextClip(p1, &d, list);
  if (r < 0) return;
  if (r == 0) {
    _ckDrawLine(p1, p2, 0);
    return;
  }
  const CKTlmn* c = list.m_pItems;
  const int n = list.m_nCount;
  auto point = [&](double t) { return t <= 0 ? *p1 : t >= 1 ? *p2 : At(*p1, d, t); };
  int i = 0;
  // An entry comes first, so the line is visible up to it. For an entry at t = 1.5 the limit of 1
  // stops the piece at p2.
  if (c[0].sense == 1 && c[0].t > 0) {
    const tagDVT2D b = At(*p1, d, std::min(c[0].t, 1.0));
    _ckDrawLine(p1, &b, 0);
    i = 1;
  }
  for (; i + 1 < n; ++i) {
    // An exit directly followed by an entry bounds a visible gap. Overlapping boxes can put two
    // entries or two exits side by side, and such pairs are passed over.
    if (c[i].sense != -1 || c[i + 1].sense != 1) continue;
    if (c[i + 1].t - c[i].t >= 1e-12) {
      const tagDVT2D a = point(c[i].t), b = point(c[i + 1].t);
      _ckDrawLine(&a, &b, 0);
    }
    ++i;
  }
  if (c[n - 1].sense == -1 && c[n - 1].t < 1) {
    const tagDVT2D a = At(*p1, d, c[n - 1].t);
    _ckDrawLine(&a, p2, 0);
  }
}

// Handles the start of a polyline, where the status must also say whether the first point is
// visible (0) or inside a text (1). It is -2 when all points coincide.
int CKDC::_ckPolyLineTextClipFirst(int n, const tagDVT2D* pts, CKTlmnAr& out) const {
  out.m_nCount = 0;
  int k = 1;
  while (k < n && Same(pts[k], pts[0])) ++k;
  if (k >= n) return -2;
  const tagDVT2D d{pts[k].x - pts[0].x, pts[k].y - pts[0].y};
  const int r = ckLineTextClip(&pts[0], &d, out);
  int status = 0;
  if (r == -1) {
    out.m_nCount = 0;
    status = 1;
  } else if (r == 1) {
    if (out.m_pItems[0].sense == -1) {
      out.ckRemove(0);
    } else if (out.m_pItems[0].t <= 0) {
      // The entry lies at or before the start, so the start is already covered; the status carries
      // that and the list can begin with the exit.
      out.ckRemove(0);
      status = 1;
    }
  } else {
    out.m_nCount = 0;
  }
  if (k > 1) out.m_nCount = 0;  // the segments after the repeats give the crossings
  if (out.m_nCount > 0 && out.m_pItems[out.m_nCount - 1].t >= 1) --out.m_nCount;
  return status;
}

int CKDC::_ckPolyLineTextClipNext(const tagDVT2D seg[2], CKTlmnAr& out) const {
  const tagDVT2D d{seg[1].x - seg[0].x, seg[1].y - seg[0].y};
  CKTlmnAr all(8);
  if (ckLineTextClip(&seg[0], &d, all) == -2) {
    out.m_nCount = 0;
    return -2;
  }
  out.m_nCount = 0;
  for (int i = 0; i < all.m_nCount; ++i)
    if (all.m_pItems[i].t >= 0 && all.m_pItems[i].t <= 1) out.ckInc(all.m_pItems[i]);
  return out.m_nCount > 0;
}

int CKDC::ckPolylineTextClip(int n, const tagDVT2D* pts, CKTlmnAr& out) const {
  out.m_nCount = 0;
  CKTlmnAr part(8);
  const int status = _ckPolyLineTextClipFirst(n, pts, part);
  if (status == -2) return -2;
  out.ckIncEx(0, part);
  // Zero-length segments return -2 and add nothing. After repeated first points, the first segment
  // with length is picked up here.
  for (int i = 1; i + 1 < n; ++i) {
    if (_ckPolyLineTextClipNext(&pts[i], part) > 0) out.ckIncEx(i, part);
  }
  return status;
}

void CKDC::DrawClippedPolyline(int n, const tagDVT2D* pts, bool newer) {
  if (n <= 1) return;
  auto whole = [&](int count, const tagDVT2D* p) { newer ? _ckDrawPolylineNew(count, p) : _ckDrawPolyline(count, p); };
  if (!ckIsTextClipping()) {
    whole(n, pts);
    return;
  }
  CKTlmnAr list(n * m_pFocus->ckGetCn() * 2 + 4);
  const int r = ckPolylineTextClip(n, pts, list);
  if (r == -2) return;
  if (list.m_nCount == 0) {
    // Without crossings the status of the start decides for the whole polyline: visible draws it
    // entirely, covered draws nothing.
    if (r == 0) whole(n, pts);
    return;
  }
  auto q = [&](int k, double t) { return At(pts[k], {pts[k + 1].x - pts[k].x, pts[k + 1].y - pts[k].y}, t); };
  // The piece from start through pts[from..to] to end.
  auto piece = [&](tagDVT2D start, int from, int to, tagDVT2D end) {
    // Counts the vertices between the two cuts. Cuts on segments 1 and 3 give from = 2 and to = 3,
    // so two vertices; two cuts on one segment give to = from - 1 and none.
    const int inner = to >= from ? to - from + 1 : 0;
    newer ? _ckDrawPolylineNew(inner, pts + from, &start, &end) : _ckDrawPolyline(inner, pts + from, &start, &end);
  };
  const CKTlmn* c = list.m_pItems;
  const int m = list.m_nCount;
  int i = 0;
  if (c[0].sense == 1) {
    piece(pts[0], 1, c[0].seg, q(c[0].seg, c[0].t));
    i = 1;
  }
  for (; i + 1 < m; ++i) {
    if (c[i].sense != -1 || c[i + 1].sense != 1) continue;
    piece(q(c[i].seg, c[i].t), c[i].seg + 1, c[i + 1].seg, q(c[i + 1].seg, c[i + 1].t));
    ++i;
  }
  if (c[m - 1].sense == -1) piece(q(c[m - 1].seg, c[m - 1].t), c[m - 1].seg + 1, n - 2, pts[n - 1]);
}

void CKDC::kDrawReg(const CKDReg2D* r) {
  const tagDVT2D pts[5] = {{r->xmin, r->ymin}, {r->xmax, r->ymin}, {r->xmax, r->ymax}, {r->xmin, r->ymax}, {r->xmin, r->ymin}};
  ckDrawPolyline(5, pts);
}

// Curves under text clipping are sampled in millimetres and drawn as clipped polylines.
void CKDC::ckDrawCircle(tagDVT2D centre, double radius) {
  // Without clipping the device draws the circle itself. Otherwise the first sampling call,
  // without a buffer, yields the point count and the second fills the buffer; both need the same
  // step, or the count would not match the points written.
  if (!ckIsTextClipping()) return _ckDrawCircle(centre, radius);
  std::vector<tagDVT2D> pts(static_cast<std::size_t>(_kGetDdaCirc(centre, radius, nullptr, ckGetCurveStep(radius))));
  if (pts.empty()) return;
  _kGetDdaCirc(centre, radius, pts.data(), ckGetCurveStep(radius));
  ckDrawPolyline(static_cast<int>(pts.size()), pts.data());
}

void CKDC::ckDrawArc(const tagMxARC* a) {
  if (!ckIsTextClipping()) return _ckDrawArc(a);
  const double step = ckGetCurveStep(a->radius);
  std::vector<tagDVT2D> pts(
      static_cast<std::size_t>(_kGetDdaArc(a->centre, a->start, a->end, a->radius, nullptr, step, a->dir, nullptr)));
  if (pts.empty()) return;
  _kGetDdaArc(a->centre, a->start, a->end, a->radius, pts.data(), step, a->dir, nullptr);
  ckDrawPolyline(static_cast<int>(pts.size()), pts.data());
}

void CKDC::ckDrawOval(const tagMxOVAL* o) {
  if (!ckIsTextClipping()) return _ckDrawOval(o);
  // The larger of |a| and |b| sets the step, so a negative value counts by its size.
  const double step = ckGetCurveStep(std::max(std::fabs(o->a), std::fabs(o->b)));
  std::vector<tagDVT2D> pts(static_cast<std::size_t>(_kGetDdaOval(o->centre, o->a, o->b, o->angle, nullptr, step)));
  if (pts.empty()) return;
  _kGetDdaOval(o->centre, o->a, o->b, o->angle, pts.data(), step);
  ckDrawPolyline(static_cast<int>(pts.size()), pts.data());
}

void CKDC::ckDrawEarc(const tagMxEARC* e) {
  if (!ckIsTextClipping()) return _ckDrawEarc(e);
  const double step = ckGetCurveStep(std::max(std::fabs(e->a), std::fabs(e->b)));
  std::vector<tagDVT2D> pts(static_cast<std::size_t>(
      _kGetDdaEarc(e->centre, e->start, e->end, e->a, e->b, e->angle, nullptr, step, e->dir, nullptr)));
  if (pts.empty()) return;
  _kGetDdaEarc(e->centre, e->start, e->end, e->a, e->b, e->angle, pts.data(), step, e->dir, nullptr);
  ckDrawPolyline(static_cast<int>(pts.size()), pts.data());
}

}  // namespace ombrel
