/*
 * Maps drawing millimetres to device units and back, and draws curves and simple shapes on a CDC.
 * kInit sets the origin and scales that the conversions rely on. A curve is sampled in device
 * units by a kGetDda function, and DrawCurve then decides how the line pattern lies on it before
 * the polyline is drawn. The free functions at the end work in device points and put back the pen,
 * brush and raster operation they change. Colours, line types and the registered device pointers
 * are shared by all devices.
 */
#include "ombrel/device.h"

#include <cmath>
#include <utility>
#include <vector>

#include "ombrel/curves.h"

namespace ombrel {

CKUi CKDC::sm_ckUI;
CKLType CKDC::sm_ckLType;
// These pointers do not own their devices; the destructor clears those that still name the device
// being destroyed.
CKDC* CKDC::sm_pcKDC = nullptr;
CKDC* CKDC::sm_pcSelKDC = nullptr;
CKDC* CKDC::sm_pcRegKDC = nullptr;
int CKDC::sm_cnRegKDC = 0, CKDC::sm_iBkModeOrg = 0;


// Both devices draw on the same surface afterwards, because m_pDC is copied as a pointer.
CKDC& CKDC::operator=(const CKDC& other) {
  // Without this test, assigning a device to itself would drop its own off-screen bitmap below.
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
  // The target receives a clone, or null if the source has none, and not the source's own object.
  m_aux = other.m_aux ? other.m_aux->Clone() : nullptr;
  m_needTextClip = other.m_needTextClip, m_needBoundClip = other.m_needBoundClip;
  m_clipTexts = other.m_clipTexts;
  m_pFocus = other.m_pFocus;
  m_pWinDC = other.m_pWinDC;
  // The off-screen bitmap stays with the device that made it.
  m_pBitmap.reset();
  // Cleared along with the bitmap it belongs to, so that it does not describe one that is gone.
  m_bitmapRect = {};
  m_requestRect = other.m_requestRect;
  m_clipRect = other.m_clipRect;
  m_cullReg = other.m_cullReg, m_viewReg = other.m_viewReg;
  m_hasView = other.m_hasView;
  m_curPlotPen = other.m_curPlotPen, m_curColor = other.m_curColor, m_curWidth = other.m_curWidth;
  m_lineType = other.m_lineType;
  m_ltScale = other.m_ltScale;
  m_fontCreated = other.m_fontCreated;
  m_pen = other.m_pen;
  m_pBase = other.m_pBase;
  return *this;
}

// Leaves no shared pointer naming a destroyed device.
CKDC::~CKDC() {
  for (CKDC** p : {&sm_pcKDC, &sm_pcSelKDC, &sm_pcRegKDC})
    if (*p == this) *p = nullptr;
}

// Neither scale may be zero, because the way back to millimetres divides by them. The y scale is
// negative where the drawing's y runs upwards.
void CKDC::kInit(double originX, double originY, double scaleX, double scaleY) {
  m_originX = originX, m_originY = originY;
  m_scaleX = scaleX, m_scaleY = scaleY;
  m_state |= 1;
}

// These setters return the previous value, so a caller can change a setting for one drawing and
// restore it.
int CKDC::ckSetTextClip(int on) { return std::exchange(m_needTextClip, on); }
int CKDC::ckSetBoundClip(int on) { return std::exchange(m_needBoundClip, on); }
int CKDC::kSetDrawClipText(int mode) { return std::exchange(m_textClipMode, mode); }
int CKDC::ckSetDrawAsOpOld(int on) { return std::exchange(m_opOld, on); }

// Changes bit 2 of the mode and leaves its other bits alone.
void CKDC::_ckSetDrawAsOpTx(int on) { m_mode = on ? (m_mode | 4) : (m_mode & ~4); }

int CKDC::ckSetDrawAsOpTx(int on) {
  // Read before the change, since both use the same bit.
  const int old = ckIsDrawAsOpTx();
  _ckSetDrawAsOpTx(on);
  return old;
}

int CKDC::ckIsFixColorPloting() const {
  return m_pDC && m_pDC->IsPrinting() && (CKUi::sm_bFixPenColor || CKUi::sm_iBlackWhite);
}

// With kInit(0, 400, 4, -4) the point (20, 20) becomes (80, 320).
void CKDC::kMMtoDC(tagDVT2D p, tagDVT2D* out) const { *out = {m_scaleX * p.x + m_originX, m_scaleY * p.y + m_originY}; }

void CKDC::kMMtoDC(int n, const tagDVT2D* pts, tagDVT2D* out) const {
  for (int i = 0; i < n; ++i) kMMtoDC(pts[i], &out[i]);
}

void CKDC::kMMtoIDC(tagDVT2D p, CPoint* out) const {
  tagDVT2D d;
  kMMtoDC(p, &d);
  *out = {kRoundDC(d.x), kRoundDC(d.y)};
}

void CKDC::kMMtoIDC(int n, const tagDVT2D* pts, CPoint* out) const {
  for (int i = 0; i < n; ++i) kMMtoIDC(pts[i], &out[i]);
}

// The top edge comes from ymax because the y axis is turned over. With origin (0, 400) and scales
// 4 and -4, x 10..20 and y 30..50 give left 40, top 200, right 80, bottom 280. A positive y scale
// would yield a rectangle with top below bottom.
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

// The reverse of the rectangle conversion above: the bottom edge supplies ymin and the top edge
// ymax.
void CKDC::kDCtoMM(const CRect* r, CKDReg2D* out) const {
  *out = CKDReg2D(kXDCtoMM(r->left), kYDCtoMM(r->bottom), kXDCtoMM(r->right), kYDCtoMM(r->top));
}

// Returns 1 for a measured text. Without text, surface or font it returns 0 and leaves the output
// untouched; if either measured dimension is 0 it returns 0 but still stores the size.
int CKDC::kGetTextExtentLP(const char* text, int length, CSize* out) const {
  if (length <= 0 || !text || !m_pDC || !m_pDC->HasFont()) return 0;
  CSize size = m_pDC->GetTextExtent(std::string(text, static_cast<std::size_t>(length)));
  if (size.cx == 0 || size.cy == 0) {
    *out = size;
    return 0;
  }
  // Slanted and bold faces get extra width on top of the measured one: an italic font of height
  // -24 adds 24 / 3 = 8, and a weight above 400 adds 1.
  const LOGFONT& font = m_pDC->GetFont();
  // The height without its sign: a negative one names the character height.
  if (font.lfItalic) size.cx += std::abs(font.lfHeight) / 3;
  if (font.lfWeight > 400) size.cx += 1;
  *out = size;
  return 1;
}

int CKDC::kGetTextExtentMM(const char* text, int length, tagDVT2D* out) const {
  CSize size;
  const int ok = kGetTextExtentLP(text, length, &size);
  // Both dimensions are divided by the x scale, as the y scale may be negative and would turn the
  // height negative. The output stays untouched when nothing was measured.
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

// The plotter flag of the step rule is always 0: no print target of this platform reports
// itself as a plotter.
double CKDC::ckGetCurveStep(double radius) const {
  // The step depends on the radius as it appears on the device, so it follows the scale; the sign
  // of the scale is dropped.
  return _kGetArcStepDeg(std::fabs(radius * m_scaleX), ckIsPrinting(), m_printerUnit, 0);
}

int CKDC::kGetDdaCirc(tagDVT2D centre, double radius, tagDVT2D* out) const {
  tagDVT2D c;
  kMMtoDC(centre, &c);
  const double r = radius * m_scaleX;
  return _kGetDdaCirc(c, r, out, _kGetArcStepDeg(std::fabs(r), ckIsPrinting(), m_printerUnit, 0));
}

// The device's y axis runs the other way, so arcs turn the other way and angles negate.
int CKDC::kGetDdaArc(const tagMxARC* arc, tagDVT2D* out, double* length) const {
  tagDVT2D c, s, e;
  kMMtoDC(arc->centre, &c), kMMtoDC(arc->start, &s), kMMtoDC(arc->end, &e);
  const double r = arc->radius * m_scaleX;
  const double step = _kGetArcStepDeg(std::fabs(r), ckIsPrinting(), m_printerUnit, 0);
  // The direction flag is passed inverted: an arc with dir 0 is sampled with 1, and any other
  // value with 0.
  return _kGetDdaArc(c, s, e, r, out, step, arc->dir == 0, length);
}

int CKDC::kGetDdaOval(const tagMxOVAL* o, tagDVT2D* out) const {
  tagDVT2D c;
  kMMtoDC(o->centre, &c);
  const double a = o->a * m_scaleX, b = o->b * m_scaleX;
  // The longer half axis decides the step for the whole oval.
  const double step = _kGetArcStepDeg(std::max(std::fabs(a), std::fabs(b)), ckIsPrinting(), m_printerUnit, 0);
  return _kGetDdaOval(c, a, b, -o->angle, out, step);
}

int CKDC::kGetDdaEarc(const tagMxEARC* e, tagDVT2D* out, double* length) const {
  tagDVT2D c, s, t;
  kMMtoDC(e->centre, &c), kMMtoDC(e->start, &s), kMMtoDC(e->end, &t);
  const double a = e->a * m_scaleX, b = e->b * m_scaleX;
  const double step = _kGetArcStepDeg(std::max(std::fabs(a), std::fabs(b)), ckIsPrinting(), m_printerUnit, 0);
  return _kGetDdaEarc(c, s, t, a, b, -e->angle, out, step, e->dir == 0, length);
}

// A sampled curve in device units: whole curves run the pattern on from their first
// point; arcs longer than a cycle centre it, shorter ones are solid.
void CKDC::DrawCurve(int n, const tagDVT2D* pts, double length, bool centred) {
  double cycle = 0.0;
  const double* f = nullptr;
  int nPat = CurrentPattern(&cycle, &f);
  double first = 0.0;
  bool adjusted = false;
  if (centred) {
    // An arc must be strictly longer than one cycle to carry the pattern: with a cycle of 36, a
    // length of 40 is fitted and 36 is drawn solid. If the adjustment reports 0, the pattern runs
    // from the first point as on whole curves.
    if (length > cycle && m_lineType != 0)
      adjusted = _ckAdjustPattern(nPat, f, cycle, length, &first) != 0;
    else
      nPat = 0;
  }
  _ckDrawPolylineDC(n, pts, nPat, cycle, f, adjusted ? &first : nullptr);
}

void CKDC::_ckDrawCircle(tagDVT2D centre, double radius) {
  // Called without a buffer, the sampler only returns the number of points. The second call must
  // get the same arguments, or the buffer would not match the points written.
  std::vector<tagDVT2D> pts(static_cast<std::size_t>(kGetDdaCirc(centre, radius, nullptr)));
  if (pts.empty()) return;
  kGetDdaCirc(centre, radius, pts.data());
  DrawCurve(static_cast<int>(pts.size()), pts.data(), 0.0, false);
}

void CKDC::_ckDrawOval(const tagMxOVAL* oval) {
  std::vector<tagDVT2D> pts(static_cast<std::size_t>(kGetDdaOval(oval, nullptr)));
  if (pts.empty()) return;
  kGetDdaOval(oval, pts.data());
  DrawCurve(static_cast<int>(pts.size()), pts.data(), 0.0, false);
}

void CKDC::_ckDrawArc(const tagMxARC* arc) {
  std::vector<tagDVT2D> pts(static_cast<std::size_t>(kGetDdaArc(arc, nullptr)));
  if (pts.empty()) return;
  double length = 0.0;
  // The length is asked for along with the points, because DrawCurve needs it to fit the pattern.
  kGetDdaArc(arc, pts.data(), &length);
  DrawCurve(static_cast<int>(pts.size()), pts.data(), length, true);
}

void CKDC::_ckDrawEarc(const tagMxEARC* earc) {
  std::vector<tagDVT2D> pts(static_cast<std::size_t>(kGetDdaEarc(earc, nullptr)));
  if (pts.empty()) return;
  double length = 0.0;
  kGetDdaEarc(earc, pts.data(), &length);
  DrawCurve(static_cast<int>(pts.size()), pts.data(), length, true);
}

namespace {

// Selects the pen and the raster operation for one drawing and restores both after it.
class PenScope {
 public:
  // SetROP2 returns the operation that was in force, which is kept for the destructor. A null pen
  // leaves the selected one in place, and then no pen is restored.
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
  // Repeating the first corner closes the outline, since a polyline stays open. The two corners
  // may be given in any order.
  const CPoint pts[5] = {a, {b.x, a.y}, b, {a.x, b.y}, a};
  _kDrawPoly(dc, 5, pts, rop, pen);
}

void _kDrawPoly(CDC* dc, int n, const CPoint* pts, int rop, const CPen* pen) {
  PenScope scope(dc, rop, pen);
  dc->Polyline(pts, n);
}

// The pen may be null to keep the current one, but the brush is dereferenced and must exist.
void _kDrawPolygon(CDC* dc, int n, const CPoint* pts, const CPen* pen, const CBrush* brush) {
  PenScope scope(dc, R2_COPYPEN, pen);
  const CBrush old = dc->SelectBrush(*brush);
  dc->Polygon(pts, n);
  dc->SelectBrush(old);
}

void _kSetLogFont(CDC* dc, const LOGFONT& font) { dc->SelectFont(font); }

// Estimates how many characters fit a width from the average width of a sample. If 10 characters
// measure 80, a width of 100 gives 100 * 10 / 80 = 12. The result is at least 1 and may exceed the
// sample's length; a sample that measures nothing returns its own length.
int _kGetCharMaxCn(CDC* dc, int width, const char* text, int length) {
  if (length <= 0 || !text) return 1;
  const int textWidth = dc->GetTextExtent(std::string(text, static_cast<std::size_t>(length))).cx;
  if (textWidth <= 0) return length;
  // Multiplied in 64 bits because width times length can exceed an int.
  const long long n = static_cast<long long>(width) * length / textWidth;
  return n < 1 ? 1 : static_cast<int>(std::min<long long>(n, INT32_MAX));
}

void _kDrawText(CDC* dc, const CPoint* at, const char* text, int length, COLORREF textColor, COLORREF bkColor) {
  if (length <= 0 || !text) return;
  const COLORREF oldBk = dc->SetBkColor(bkColor);
  const COLORREF oldText = dc->SetTextColor(textColor);
  // The given point is the lower edge of the text.
  const int oldAlign = dc->SetTextAlign(TA_BOTTOM);
  dc->SetBkMode(TRANSPARENT);
  dc->TextOut(at->x, at->y, std::string(text, static_cast<std::size_t>(length)));
  dc->SetTextAlign(oldAlign);
  dc->SetTextColor(oldText);
  dc->SetBkColor(oldBk);
  dc->SetBkMode(OPAQUE);
}

int _kIsEqualRect(CRect a, CRect b, int tol) {
  // Differences are taken in 64 bits, as two 32-bit coordinates of opposite sign could overflow. A
  // difference equal to tol still counts as equal.
  auto near = [tol](std::int64_t u, std::int64_t v) { return std::llabs(u - v) <= tol; };
  return near(a.left, b.left) && near(a.top, b.top) && near(a.right, b.right) && near(a.bottom, b.bottom);
}

}  // namespace ombrel
