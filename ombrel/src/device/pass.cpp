// The drawing pass of the device, its pen and colour model, the off-screen bitmap, box
// backgrounds, fills, marks and the clip box of a text.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "ombrel/base.h"
#include "ombrel/clip.h"
#include "ombrel/device.h"

namespace ombrel {

namespace {

// A device without a base reads a default environment, one static object, so the reference
// returned stays valid.
const CMxEnv& EnvOf(const CMxBase* base) {
  static const CMxEnv fresh;
  return base ? base->m_env : fresh;
}

// The stock fixed-pitch font a drawing pass starts with.
LOGFONT StockFixedFont() {
  LOGFONT f;
  f.lfHeight = -16;
  f.lfCharSet = 128;
  return f;
}

}  // namespace

// Opens a pass and must be paired with kEndDraw: the old background mode is kept in a static that
// kEndDraw restores, and sm_pcKDC names this device until then, so passes cannot nest.
void CKDC::kBeginDraw() {
  if (m_pDC) {
    sm_iBkModeOrg = m_pDC->SetBkMode(TRANSPARENT);
    m_pDC->SetBkColor(ckIsPrinting() ? RGB(255, 255, 255) : CKUi::sm_rgbBkg);
    m_pDC->SelectFont(StockFixedFont());
  }
  m_fontCreated = 0;
  sm_pcKDC = this;
}

void CKDC::kEndDraw() {
  if (m_pDC) {
    m_pDC->SetBkMode(sm_iBkModeOrg);
    if (m_fontCreated) m_pDC->SelectFont(StockFixedFont());
  }
  m_fontCreated = 0;
  sm_pcKDC = nullptr;
}

void CKDC::s_ckEndGetReg2DAllViews(int release) {
  if (sm_cnRegKDC > 0 && release) {
    if (sm_cnRegKDC == 1) sm_pcRegKDC = nullptr;
    --sm_cnRegKDC;
  }
}

// Pens count from 1 to 8 here, the environment's entries from 0. For print the width is scaled by
// m_printerUnit and rounded: 0.3 at 8 units gives 2.4 + 0.5, cut to 2. The range test before the
// cast turns NaN and oversized values into 0.
int CKDC::ckGetPenWidth(int k) const {
  if (k < 1 || k > 8) return 0;
  const CMxEnv& env = EnvOf(m_pBase);
  if (!ckIsPrinting()) return env.kGetEnvDispPenWd(k - 1) * (m_type == 4 ? 10 : 1);
  if (!env.kIsEnvPlotPenSw()) return 0;
  const double w = env.kGetEnvPlotPenWd(k - 1) * m_printerUnit + 0.5;
  return w > 0.0 && w < 1e6 ? static_cast<int>(w) : 0;
}

COLORREF CKDC::_ckGetPlotPenColor(int i) {
  if (CKUi::sm_iBlackWhite) return 0;
  return CKUi::sm_rgbsFix[i >= 0 && i < 8 ? i : 0];
}

void CKDC::_ckSelectPlotPen(int i, int lineType) {
  // Stored before the early return, so that a change of line type alone takes effect. The pen
  // itself stays solid, since dashes are laid out as pieces.
  m_lineType = lineType >= 0 && lineType < kLineTypeCount ? lineType : 0;
  if (i == m_curPlotPen) return;
  m_curPlotPen = i;
  _ckSelectNewPen(ckGetPenWidth(i + 1), _ckGetPlotPenColor(i));
}

void CKDC::_ckSelectDrawPen(int color, int width, int lineType) {
  if (color < 0 || color >= kColorCount) color = 0;
  if (width < 0) width = 0;
  // Colour 27 reads back as black in ckGetCurrentPenColor, so colour 0 does too in print.
  // Normalising before the comparison below lets a colour of -3 on screen count as 0 and not
  // select the same pen again.
  if (color == 0 && ckIsPrinting()) color = 27;
  m_lineType = lineType >= 0 && lineType < kLineTypeCount ? lineType : 0;
  if (color == m_curColor && width == m_curWidth) return;
  m_curColor = color, m_curWidth = width;
  if (width < kWidthCount) {
    m_pen = sm_ckUI.kGetDotPen(color, width);
    if (m_pDC) m_pDC->SelectPen(m_pen);
  } else {
    _ckSelectNewPen(width, color == 27 ? RGB(0, 0, 0) : CKUi::sm_rgbs[color]);
  }
}

void CKDC::_ckSelectNewPen(int width, COLORREF color) {
  m_pen = {PS_SOLID, width, color};
  if (m_pDC) m_pDC->SelectPen(m_pen);
}

// The fixed pen colours and the black-and-white switch count in print alone; on screen the chosen
// colour is used, with 27 as black.
COLORREF CKDC::ckGetCurrentPenColor() const {
  if (ckIsPrinting()) {
    if (CKUi::sm_bFixPenColor) return CKUi::sm_iBlackWhite ? 0 : _ckGetPlotPenColor(m_curPlotPen);
    if (CKUi::sm_iBlackWhite) return 0;
  }
  if (m_curColor == 27) return 0;
  return CKUi::sm_rgbs[m_curColor >= 0 && m_curColor < kColorCount ? m_curColor : 0];
}

void CKDC::ckSetTextColor() {
  if (m_pDC) m_pDC->SetTextColor(ckGetCurrentPenColor());
}

CKBitmap* CKDC::ckCreateBitmapOffDevice() {
  // The bitmap is kept until the requested rect changes. The device owns it, so a pointer handed
  // out earlier dies with that change. After a failure m_pBitmap is empty and the next call tries
  // again.
  if (m_pBitmap && m_bitmapRect == m_requestRect) return m_pBitmap.get();
  m_pBitmap.reset();
  m_bitmapRect = m_requestRect;
  // Widened to 64 bits, since the difference of two 32-bit sides can overflow.
  const long long w = static_cast<long long>(m_bitmapRect.right) - m_bitmapRect.left;
  const long long h = static_cast<long long>(m_bitmapRect.bottom) - m_bitmapRect.top;
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return nullptr;
  try {
    m_pBitmap = std::make_unique<CKBitmap>(static_cast<int>(w), static_cast<int>(h));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return m_pBitmap.get();
}

void CKDC::_ckDrawBoxBkg(const tagDVT2D box[4]) {
  if (!m_pDC) return;
  CPoint pts[5];
  kMMtoIDC(4, box, pts);
  pts[4] = pts[0];
  if (ckIsPrinting()) {
    _kDrawPolygon(m_pDC, 4, pts, &sm_ckUI.m_penWhite, &sm_ckUI.m_brushWhite);
    return;
  }
  CPoint clipped[4 * 4 + 1];
  const int n = _kCalClipPolygon(m_clipRect, pts, 5, clipped);
  if (n > 0) _kDrawPolygon(m_pDC, n, clipped, &sm_ckUI.m_penBkg, &sm_ckUI.m_brushBkg);
}

// With selectBrush the fill takes the pen's colour and the old brush is put back afterwards;
// without it the brush already in the device is used. counts is read for two or more polygons;
// otherwise all the points form one.
void CKDC::_ckDrawPolyPolygonDC(const tagDVT2D* pts, const int* counts, int nPts, int nPolys, int selectBrush) {
  if (!m_pDC || nPts <= 0) return;
  std::vector<CPoint> device(static_cast<std::size_t>(nPts));
  for (int i = 0; i < nPts; ++i) device[static_cast<std::size_t>(i)] = {kRoundDC(pts[i].x), kRoundDC(pts[i].y)};
  CBrush old;
  if (selectBrush) old = m_pDC->SelectBrush({false, m_pen.color});
  if (nPolys > 1) {
    // Only whole polygons within the points given.
    int total = 0, polys = 0;
    while (polys < nPolys && counts[polys] >= 0 && total + counts[polys] <= nPts) total += counts[polys++];
    m_pDC->PolyPolygon(device.data(), counts, polys);
  } else {
    m_pDC->Polygon(device.data(), nPts);
  }
  if (selectBrush) m_pDC->SelectBrush(old);
}

void CKDC::_ckDrawPolyPolygon(const tagDVT2D* pts, const int* counts, int nPts, int nPolys, int selectBrush) {
  if (nPts <= 0) return;
  std::vector<tagDVT2D> device(static_cast<std::size_t>(nPts));
  kMMtoDC(nPts, pts, device.data());
  _ckDrawPolyPolygonDC(device.data(), counts, nPts, nPolys, selectBrush);
}

void CKDC::_ckDrawFillCircle(tagDVT2D centre, double radius) {
  if (!m_pDC) return;
  tagDVT2D c;
  kMMtoDC(centre, &c);
  const double r = radius * m_scaleX;
  const CBrush old = m_pDC->SelectBrush({false, m_pen.color});
  m_pDC->Ellipse({kRoundDC(c.x - r), kRoundDC(c.y - r), kRoundDC(c.x + r), kRoundDC(c.y + r)});
  m_pDC->SelectBrush(old);
}

void CKDC::kDrawMarkX(const tagDVT2D* p) {
  if (!m_pDC) return;
  CPoint at;
  kMMtoIDC(*p, &at);
  _kDrawMarkX(m_pDC, at);
}

void CKDC::kDrawOpMarkX(const tagDVT2D* p, int rop, const CPen* pen) {
  if (!m_pDC) return;
  CPoint at;
  kMMtoIDC(*p, &at);
  const int oldRop = m_pDC->SetROP2(rop);
  const CPen oldPen = m_pDC->SelectPen(pen ? *pen : m_pen);
  _kDrawMarkX(m_pDC, at);
  m_pDC->SelectPen(oldPen);
  m_pDC->SetROP2(oldRop);
}

// Turns the box upright about its first corner, takes its extent, moves the sides by a margin and
// turns it back. dst is filled with a copy first, so the early return for some text modes still
// leaves a usable box.
void CKDC::_ckGetClipBox(const tagDVT2D src[4], tagDVT2D dst[4], tagDVT2D dir, double height) const {
  for (int i = 0; i < 4; ++i) dst[i] = src[i];
  const bool printing = ckIsPrinting();
  if (!printing) {
    const int mode = EnvOf(m_pBase).kGetEnvTextMode();
    if (mode == 2 || (mode == 0 && kIsSmallText(height))) return;
  }
  const double margin =
      printing ? -(std::fabs(m_scaleX) + std::fabs(m_scaleY)) * 0.09 : (m_type == 4 ? -20.0 : -2.0);
  // The margin is negative, so with a positive m_scaleX the box shrinks. At a scale of 4, outside
  // print and type 4, e is -2 / 4 = -0.5, and a side from 0 to 10 becomes 0.5 to 9.5. A side of 1
  // or less is kept, as it would shrink to nothing or turn inside out.
  const double e = margin / m_scaleX;
  const double a = std::atan2(dir.y, dir.x);
  // A copy, because the last loop overwrites dst[0] while still turning corners about it.
  const tagDVT2D pivot = dst[0];
  auto turn = [&pivot](tagDVT2D p, double angle) {
    const double s = std::sin(angle), c = std::cos(angle), x = p.x - pivot.x, y = p.y - pivot.y;
    return tagDVT2D{pivot.x + x * c - y * s, pivot.y + x * s + y * c};
  };
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    const tagDVT2D p = turn(dst[i], -a);
    if (i == 0 || p.x < minX) minX = p.x;
    if (i == 0 || p.x > maxX) maxX = p.x;
    if (i == 0 || p.y < minY) minY = p.y;
    if (i == 0 || p.y > maxY) maxY = p.y;
  }
  if (maxX - minX > std::fabs(2 * e)) minX -= e, maxX += e;
  if (maxY - minY > std::fabs(2 * e)) minY -= e, maxY += e;
  const tagDVT2D box[4] = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
  for (int i = 0; i < 4; ++i) dst[i] = turn(box[i], a);
}

namespace {

void TwoPoints(CDC* dc, CPoint a, CPoint b) {
  const CPoint pts[2] = {a, b};
  dc->Polyline(pts, 2);
}

}  // namespace

// Polyline leaves out its last point, so the ends at 7 make both strokes cover -6 to 6, even about
// p.
void _kDrawMarkX(CDC* dc, CPoint p) {
  TwoPoints(dc, {p.x - 6, p.y - 6}, {p.x + 7, p.y + 7});
  TwoPoints(dc, {p.x - 6, p.y + 6}, {p.x + 7, p.y - 7});
}

void _kDrawPointCross(CDC* dc, CPoint p) {
  TwoPoints(dc, {p.x - 2, p.y - 2}, {p.x + 3, p.y + 3});
  TwoPoints(dc, {p.x - 2, p.y + 2}, {p.x + 3, p.y - 3});
}

void _kDrawPointPoint(CDC* dc, CPoint p) {
  const CPoint pts[5] = {{p.x - 1, p.y}, {p.x, p.y + 1}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x - 1, p.y}};
  dc->Polyline(pts, 5);
}

void _kDrawPointRect(CDC* dc, CPoint p) {
  const CPoint pts[5] = {{p.x - 1, p.y - 1}, {p.x + 1, p.y - 1}, {p.x + 1, p.y + 1}, {p.x - 1, p.y + 1}, {p.x - 1, p.y - 1}};
  dc->Polyline(pts, 5);
}

}  // namespace ombrel
