#include "ombrel/device.h"

#include <cmath>
#include <utility>
#include <vector>

#include "ombrel/curves.h"

namespace ombrel {

CKUi CKDC::sm_ckUI;
CKLType CKDC::sm_ckLType;
CKDC* CKDC::sm_pcKDC = nullptr;
CKDC* CKDC::sm_pcSelKDC = nullptr;
CKDC* CKDC::sm_pcRegKDC = nullptr;
int CKDC::sm_cnRegKDC = 0, CKDC::sm_iBkModeOrg = 0;

namespace {

std::int32_t RoundAway(double v) {
  if (std::isnan(v)) return 0;
  const double r = v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
  // Values beyond the device range are pinned to it instead of overflowing.
  if (!(r >= -2147483648.0)) return INT32_MIN;
  if (!(r <= 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(r);
}

}  // namespace

CKDC& CKDC::operator=(const CKDC& other) {
  if (this == &other) return *this;
  m_state = other.m_state;
  m_textClipMode = other.m_textClipMode;
  m_pDC = other.m_pDC;
  m_type = other.m_type;
  m_opOld = other.m_opOld;
  m_mode = other.m_mode;
  m_originX = other.m_originX, m_originY = other.m_originY;
  m_scaleX = other.m_scaleX, m_scaleY = other.m_scaleY;
  m_printerUnit = other.m_printerUnit;
  for (int i = 0; i < 3; ++i) m_sel[i] = other.m_sel[i];
  m_aux = other.m_aux ? other.m_aux->Clone() : nullptr;
  m_needTextClip = other.m_needTextClip, m_needBoundClip = other.m_needBoundClip;
  m_pen = other.m_pen;
  m_lineType = other.m_lineType;
  m_pBase = other.m_pBase;
  return *this;
}

CKDC::~CKDC() {
  for (CKDC** p : {&sm_pcKDC, &sm_pcSelKDC, &sm_pcRegKDC})
    if (*p == this) *p = nullptr;
}

void CKDC::kInit(double originX, double originY, double scaleX, double scaleY) {
  m_originX = originX, m_originY = originY;
  m_scaleX = scaleX, m_scaleY = scaleY;
  m_state |= 1;
}

int CKDC::ckSetTextClip(int on) { return std::exchange(m_needTextClip, on); }
int CKDC::ckSetBoundClip(int on) { return std::exchange(m_needBoundClip, on); }
int CKDC::kSetDrawClipText(int mode) { return std::exchange(m_textClipMode, mode); }
int CKDC::ckSetDrawAsOpOld(int on) { return std::exchange(m_opOld, on); }

void CKDC::_ckSetDrawAsOpTx(int on) { m_mode = on ? (m_mode | 4) : (m_mode & ~4); }

int CKDC::ckSetDrawAsOpTx(int on) {
  const int old = ckIsDrawAsOpTx();
  _ckSetDrawAsOpTx(on);
  return old;
}

int CKDC::ckIsFixColorPloting() const {
  return m_pDC && m_pDC->IsPrinting() && (CKUi::sm_bFixPenColor || CKUi::sm_iBlackWhite);
}

void CKDC::kMMtoDC(tagDVT2D p, tagDVT2D* out) const { *out = {m_scaleX * p.x + m_originX, m_scaleY * p.y + m_originY}; }

void CKDC::kMMtoDC(int n, const tagDVT2D* pts, tagDVT2D* out) const {
  for (int i = 0; i < n; ++i) kMMtoDC(pts[i], &out[i]);
}

void CKDC::kMMtoIDC(tagDVT2D p, CPoint* out) const {
  tagDVT2D d;
  kMMtoDC(p, &d);
  *out = {RoundAway(d.x), RoundAway(d.y)};
}

void CKDC::kMMtoIDC(int n, const tagDVT2D* pts, CPoint* out) const {
  for (int i = 0; i < n; ++i) kMMtoIDC(pts[i], &out[i]);
}

void CKDC::kMMtoIDC(const CKDReg2D* r, CRect* out) const {
  CPoint lo, hi;
  kMMtoIDC({r->xmin, r->ymin}, &lo);
  kMMtoIDC({r->xmax, r->ymax}, &hi);
  *out = {lo.x, hi.y, hi.x, lo.y};
}

void CKDC::kDCtoMM(CPoint p, tagDVT2D* out) const { *out = {kXDCtoMM(p.x), kYDCtoMM(p.y)}; }

void CKDC::kDCtoMM(tagDVT2D p, tagDVT2D* out) const {
  *out = {(p.x - m_originX) / m_scaleX, (p.y - m_originY) / m_scaleY};
}

void CKDC::kDCtoMM(const CRect* r, CKDReg2D* out) const {
  *out = CKDReg2D(kXDCtoMM(r->left), kYDCtoMM(r->bottom), kXDCtoMM(r->right), kYDCtoMM(r->top));
}

int CKDC::kGetTextExtentLP(const char* text, int length, CSize* out) const {
  if (length <= 0 || !text || !m_pDC || !m_pDC->HasFont()) return 0;
  CSize size = m_pDC->GetTextExtent(std::string(text, static_cast<std::size_t>(length)));
  if (size.cx == 0 || size.cy == 0) {
    *out = size;
    return 0;
  }
  const LOGFONT& font = m_pDC->GetFont();
  if (font.lfItalic) size.cx += std::abs(font.lfHeight) / 3;
  if (font.lfWeight > 400) size.cx += 1;
  *out = size;
  return 1;
}

int CKDC::kGetTextExtentMM(const char* text, int length, tagDVT2D* out) const {
  CSize size;
  const int ok = kGetTextExtentLP(text, length, &size);
  if (ok || size.cx || size.cy) *out = {size.cx / m_scaleX, size.cy / m_scaleX};
  return ok;
}

void CKDC::kDrawOpRect(tagDVT2D corner, tagDVT2D opposite, int rop, const CPen* pen) const {
  if (!m_pDC) return;
  CPoint a, b;
  kMMtoIDC(corner, &a);
  kMMtoIDC(opposite, &b);
  _kDrawRect(m_pDC, a, b, rop, pen);
}

void CKDC::kDrawOpPolyLine(int n, const tagDVT2D* pts, int rop, const CPen* pen) const {
  if (!m_pDC || n <= 0) return;
  std::vector<CPoint> device(static_cast<std::size_t>(n));
  kMMtoIDC(n, pts, device.data());
  _kDrawPoly(m_pDC, n, device.data(), rop, pen);
}

void CKDC::ckSelectDrawPen(int color, int width, int lineType) {
  if (color < 0 || color >= kColorCount) color = 0;
  m_pen = sm_ckUI.kGetDotPen(color, width);
  m_lineType = lineType < 0 || lineType >= kLineTypeCount ? 0 : lineType;
  if (m_pDC) m_pDC->SelectPen(m_pen);
}

void CKDC::DrawMMPolyline(int n, const tagDVT2D* pts) {
  if (!m_pDC || n <= 0) return;
  std::vector<CPoint> device(static_cast<std::size_t>(n));
  kMMtoIDC(n, pts, device.data());
  m_pDC->Polyline(device.data(), n);
}

void CKDC::DrawMMPolygon(int n, const tagDVT2D* pts, COLORREF fill) {
  if (!m_pDC || n <= 0) return;
  std::vector<CPoint> device(static_cast<std::size_t>(n));
  kMMtoIDC(n, pts, device.data());
  const CBrush old = m_pDC->SelectBrush({false, fill});
  m_pDC->Polygon(device.data(), n);
  m_pDC->SelectBrush(old);
}

void CKDC::ckDrawLine(const tagDVT2D* a, const tagDVT2D* b, int /*part*/) {
  const tagDVT2D pts[2] = {*a, *b};
  DrawMMPolyline(2, pts);
}

void CKDC::ckDrawPolyline(int n, const tagDVT2D* pts) { DrawMMPolyline(n, pts); }

double CKDC::ckGetCurveStep(double radius) const {
  const bool printing = m_pDC && m_pDC->IsPrinting();
  return _kGetArcStepDeg(std::fabs(radius * m_scaleX), printing, m_printerUnit, 0);
}

void CKDC::ckDrawCircle(tagDVT2D centre, double radius) {
  const double step = ckGetCurveStep(radius);
  std::vector<tagDVT2D> pts(static_cast<std::size_t>(_kGetDdaCirc(centre, radius, nullptr, step)));
  if (pts.empty()) return;
  _kGetDdaCirc(centre, radius, pts.data(), step);
  DrawMMPolyline(static_cast<int>(pts.size()), pts.data());
}

void CKDC::ckDrawFillCircle(tagDVT2D centre, double radius) {
  const double step = ckGetCurveStep(radius);
  std::vector<tagDVT2D> pts(static_cast<std::size_t>(_kGetDdaCirc(centre, radius, nullptr, step)));
  if (pts.empty()) return;
  _kGetDdaCirc(centre, radius, pts.data(), step);
  DrawMMPolygon(static_cast<int>(pts.size()), pts.data(), m_pen.color);
}

void CKDC::ckDrawArc(const tagMxARC* arc) {
  const double step = ckGetCurveStep(arc->radius);
  const int n = _kGetDdaArc(arc->centre, arc->start, arc->end, arc->radius, nullptr, step, arc->dir != 0, nullptr);
  std::vector<tagDVT2D> pts(static_cast<std::size_t>(n));
  if (pts.empty()) return;
  _kGetDdaArc(arc->centre, arc->start, arc->end, arc->radius, pts.data(), step, arc->dir != 0, nullptr);
  DrawMMPolyline(n, pts.data());
}

void CKDC::ckDrawOval(const tagMxOVAL* o) {
  const double step = ckGetCurveStep(std::max(std::fabs(o->a), std::fabs(o->b)));
  std::vector<tagDVT2D> pts(static_cast<std::size_t>(_kGetDdaOval(o->centre, o->a, o->b, o->angle, nullptr, step)));
  if (pts.empty()) return;
  _kGetDdaOval(o->centre, o->a, o->b, o->angle, pts.data(), step);
  DrawMMPolyline(static_cast<int>(pts.size()), pts.data());
}

void CKDC::ckDrawEarc(const tagMxEARC* e) {
  const double step = ckGetCurveStep(std::max(std::fabs(e->a), std::fabs(e->b)));
  const int n = _kGetDdaEarc(e->centre, e->start, e->end, e->a, e->b, e->angle, nullptr, step, e->dir != 0, nullptr);
  std::vector<tagDVT2D> pts(static_cast<std::size_t>(n));
  if (pts.empty()) return;
  _kGetDdaEarc(e->centre, e->start, e->end, e->a, e->b, e->angle, pts.data(), step, e->dir != 0, nullptr);
  DrawMMPolyline(n, pts.data());
}

namespace {

// Selects the pen and the raster operation for one drawing and restores both after it.
class PenScope {
 public:
  PenScope(CDC* dc, int rop, const CPen* pen) : dc_(dc), rop_(dc->SetROP2(rop)) {
    if (pen) pen_ = dc->SelectPen(*pen), restorePen_ = true;
  }
  ~PenScope() {
    if (restorePen_) dc_->SelectPen(pen_);
    dc_->SetROP2(rop_);
  }

 private:
  CDC* dc_;
  int rop_;
  CPen pen_;
  bool restorePen_ = false;
};

}  // namespace

void _kDrawLine(CDC* dc, CPoint from, CPoint to, int rop, const CPen* pen) {
  PenScope scope(dc, rop, pen);
  dc->MoveTo(from.x, from.y);
  dc->LineTo(to.x, to.y);
}

void _kDrawArc(CDC* dc, const CRect* box, CPoint start, CPoint end, int rop, const CPen* pen) {
  PenScope scope(dc, rop, pen);
  dc->Arc(*box, start, end);
}

void _kDrawRect(CDC* dc, CPoint a, CPoint b, int rop, const CPen* pen) {
  const CPoint pts[5] = {a, {b.x, a.y}, b, {a.x, b.y}, a};
  _kDrawPoly(dc, 5, pts, rop, pen);
}

void _kDrawPoly(CDC* dc, int n, const CPoint* pts, int rop, const CPen* pen) {
  PenScope scope(dc, rop, pen);
  dc->Polyline(pts, n);
}

void _kDrawPolygon(CDC* dc, int n, const CPoint* pts, const CPen* pen, const CBrush* brush) {
  PenScope scope(dc, R2_COPYPEN, pen);
  const CBrush old = dc->SelectBrush(*brush);
  dc->Polygon(pts, n);
  dc->SelectBrush(old);
}

void _kSetLogFont(CDC* dc, const LOGFONT& font) { dc->SelectFont(font); }

int _kGetCharMaxCn(CDC* dc, int width, const char* text, int length) {
  if (length <= 0 || !text) return 1;
  const int textWidth = dc->GetTextExtent(std::string(text, static_cast<std::size_t>(length))).cx;
  if (textWidth <= 0) return length;
  const long long n = static_cast<long long>(width) * length / textWidth;
  return n < 1 ? 1 : static_cast<int>(std::min<long long>(n, INT32_MAX));
}

void _kDrawText(CDC* dc, const CPoint* at, const char* text, int length, COLORREF textColor, COLORREF bkColor) {
  if (length <= 0 || !text) return;
  const COLORREF oldBk = dc->SetBkColor(bkColor);
  const COLORREF oldText = dc->SetTextColor(textColor);
  const int oldAlign = dc->SetTextAlign(TA_BOTTOM);
  dc->SetBkMode(TRANSPARENT);
  dc->TextOut(at->x, at->y, std::string(text, static_cast<std::size_t>(length)));
  dc->SetTextAlign(oldAlign);
  dc->SetTextColor(oldText);
  dc->SetBkColor(oldBk);
  dc->SetBkMode(OPAQUE);
}

int _kIsEqualRect(CRect a, CRect b, int tol) {
  auto near = [tol](std::int64_t u, std::int64_t v) { return std::llabs(u - v) <= tol; };
  return near(a.left, b.left) && near(a.top, b.top) && near(a.right, b.right) && near(a.bottom, b.bottom);
}

}  // namespace ombrel
