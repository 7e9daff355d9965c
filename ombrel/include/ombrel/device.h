// CKDC, the drawing device every entity draws on: it maps millimetres of the drawing to
// device units (an origin and two scales; scale y is negative for a device whose y runs
// downwards), keeps the drawing modes, measures text, and draws through an outside
// surface (CDC). Also the free functions that draw on a surface with a given pen and
// raster operation and restore the previous ones.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ombrel/containers.h"
#include "ombrel/dc.h"
#include "ombrel/display.h"
#include "ombrel/rasterdc.h"
#include "ombrel/records.h"
#include "ombrel/region.h"
#include "ombrel/types.h"

namespace ombrel {

class CMxBase;
class CMxEnt;
class _CMxFont;
struct tyTEXTVOL;

// Something the device owns and deletes with itself.
class CKDCAux {
 public:
  virtual ~CKDCAux() = default;
  virtual std::unique_ptr<CKDCAux> Clone() const = 0;
};

class CKDC {
 public:
  CKDC() = default;
  // Copies own their auxiliary object (a clone), so that each device deletes only its own.
  CKDC(const CKDC& other) { *this = other; }
  CKDC& operator=(const CKDC& other);
  virtual ~CKDC();

  void kInit(double originX, double originY, double scaleX, double scaleY);
  int kIsInitialized() const { return m_state & 1; }
  void kOnZoomChx() {}
  int ckGetDCType() const { return m_type; }
  int ckIsNeedTextClip() const { return m_needTextClip; }
  int ckIsNeedBoundClip() const { return m_needBoundClip; }
  int ckSetTextClip(int on);
  int ckSetBoundClip(int on);
  int kSetDrawClipText(int mode);
  int ckIsDrawAsOpOld() const { return m_opOld; }
  void _ckSetDrawAsOpOld(int on) { m_opOld = on; }
  int ckSetDrawAsOpOld(int on);
  int ckIsDrawAsNavi() const { return (m_mode >> 1) & 1; }
  int ckIsDrawAsOpTx() const { return (m_mode >> 2) & 1; }
  void _ckSetDrawAsOpTx(int on);
  int ckSetDrawAsOpTx(int on);
  int ckIsFixColorPloting() const;

  // Millimetres to device units.
  void kMMtoDC(tagDVT2D p, tagDVT2D* out) const;
  void kMMtoDC(const tagDVT2D* p, tagDVT2D* out) const { kMMtoDC(*p, out); }
  void kMMtoDC(int n, const tagDVT2D* pts, tagDVT2D* out) const;
  double kMMtoDC(double length) const { return length * m_scaleX; }
  // Rounded half away from zero.
  void kMMtoIDC(tagDVT2D p, CPoint* out) const;
  void kMMtoIDC(int n, const tagDVT2D* pts, CPoint* out) const;
  void kMMtoIDC(const CKDReg2D* region, CRect* out) const;
  // Device units to millimetres.
  void kDCtoMM(CPoint p, tagDVT2D* out) const;
  void kDCtoMM(tagDVT2D p, tagDVT2D* out) const;
  double kXDCtoMM(int x) const { return (x - m_originX) / m_scaleX; }
  double kYDCtoMM(int y) const { return (y - m_originY) / m_scaleY; }
  double kDCtoMM(int length) const { return length / m_scaleX; }
  double kDCtoMM(double length) const { return length / m_scaleX; }
  void kDCtoMM(const CRect* rect, CKDReg2D* out) const;

  int kIsSmallText(double height) const { return height * m_scaleX < 6.0; }
  // 0 for an empty text or no font; the extent (widened for italic and bold) and 1 otherwise.
  int kGetTextExtentLP(const char* text, int length, CSize* out) const;
  int kGetTextExtentMM(const char* text, int length, tagDVT2D* out) const;

  // Texts. useEnv 0 takes the font's sizes in device units; otherwise they are drawing
  // millimetres, scaled by the drawing's print scale unless raw. The font is never changed.
  // Prepares the copy and the ratios for measuring; answers the scale applied.
  double _kGetEnvTextFont_And_RatioMF(int useEnv, int raw, std::uint32_t* ratio, _CMxFont* font) const;
  double kGetTextVolumeMF(int len, const char* text, const _CMxFont* font, tyTEXTVOL* vol, int a, int useEnv,
                          int italic) const;
  double kGetTextVolume(int len, const char* text, const _CMxFont* font, tyTEXTVOL* vol, int a, int useEnv,
                        int italic) const {
    return kGetTextVolumeMF(len, text, font, vol, a, useEnv, italic);
  }
  // The box's corners: start-bottom, end-bottom, end-top, start-top, turned by the font's direction.
  void kGetTextBoxMF(const tagDVT2D* pos, int len, const char* text, const _CMxFont* font, tagDVT2D box[4], int a,
                     int useEnv, int raw) const;
  // 0 (box untouched) for a length of 0.
  int kGetTextBox(const tagDVT2D* pos, int len, const char* text, const _CMxFont* font, tagDVT2D box[4], int a,
                  int useEnv, int raw) const;
  // Draws the text: on a surface that draws characters each character in its measured cell,
  // elsewhere the outline of its box. A given box is drawn as it is; otherwise the box is
  // measured (into outBox when given) and nothing is drawn for a text of no width.
  void kDrawTextMF(const tagDVT2D* pos, const tagDVT2D* box, int len, const char* text, const _CMxFont* font, int a,
                   int useEnv, int raw, tagDVT2D* outBox);
  // As kDrawTextMF with the solid line type.
  void kDrawText(const tagDVT2D* pos, const tagDVT2D* box, int len, const char* text, const _CMxFont* font, int a,
                 int useEnv, int raw, tagDVT2D* outBox);
  // A label: a leader rising 50 device units at 45 degrees with a tail of 10, its text at the tail's end.
  void kGetLabelVts(tagDVT2D pts[3]) const;
  void kDrawLabel(const tagDVT2D* at, int len, const char* text, const _CMxFont* font);
  int kGetLabelReg2D(CKDReg2D* reg, const tagDVT2D* at, int len, const char* text, const _CMxFont* font) const;

  // Outline of the rectangle and a polyline in whole device units with the raster operation and pen.
  void kDrawOpRect(tagDVT2D corner, tagDVT2D opposite, int rop, const CPen* pen) const;
  void kDrawOpPolyLine(int n, const tagDVT2D* pts, int rop, const CPen* pen) const;

  // Drawing pass: transparent background, the background colour, the device named in sm_pcKDC.
  void kBeginDraw();
  void kEndDraw();
  static void s_ckBeginGetReg2DView(CKDC* dc) { sm_pcKDC = dc; }
  static void s_ckEndGetReg2DView() { sm_pcKDC = nullptr; }
  static void s_ckEndGetReg2DAllViews(int release);
  static int s_ckIsFixColor() { return CKUi::sm_bFixPenColor || CKUi::sm_iBlackWhite; }
  // 1 when lines ignore their line type: line type 0, or the low four mode bits exactly 1.
  int ckIsDrawAsSolid() const { return m_lineType == 0 || (m_mode & 0xF) == 1; }
  int ckIsPrinting() const { return m_pDC && m_pDC->IsPrinting(); }

  // Pens and colours. Colour indices outside 0..27 draw as colour 0 and line types
  // outside 0..16 as solid; the records that hold them are not changed.
  // Device width of the environment's pen k (1..8); 0 for pen 0.
  int ckGetPenWidth(int k) const;
  static COLORREF _ckGetPlotPenColor(int i);
  void _ckSelectPlotPen(int i, int lineType);
  // A width of 0..8 takes the prebuilt pen; any other width a pen made for it.
  void _ckSelectDrawPen(int color, int width, int lineType);
  void ckSelectDrawPen(int color, int width, int lineType) { _ckSelectDrawPen(color, width, lineType); }
  void _ckSelectNewPen(int width, COLORREF color);
  COLORREF ckGetCurrentPenColor() const;
  void ckSetTextColor();

  // The off-screen bitmap of the requested rectangle, owned by the device (kept while the
  // size stays); null when it cannot be made.
  CKBitmap* ckCreateBitmapOffDevice();
  void ckDeleteBitmapOffDevice() { m_pBitmap.reset(); }

  // Box backgrounds, fills and marks (millimetres unless the name ends in DC).
  void _ckDrawBoxBkg(const tagDVT2D box[4]);
  void _ckDrawPolyPolygon(const tagDVT2D* pts, const int* counts, int nPts, int nPolys, int selectBrush);
  void _ckDrawPolyPolygonDC(const tagDVT2D* pts, const int* counts, int nPts, int nPolys, int selectBrush);
  void _ckDrawFillCircle(tagDVT2D centre, double radius);
  void kDrawMarkX(const tagDVT2D* p);
  void kDrawOpMarkX(const tagDVT2D* p, int rop, const CPen* pen);
  // The box a text cuts out of the lines under it: its corners (bottom-left, bottom-right,
  // top-right, top-left) shrunk by the device margin, or unchanged by the text mode.
  void _ckGetClipBox(const tagDVT2D src[4], tagDVT2D dst[4], tagDVT2D dir, double height) const;

  // Line types. Patterns are in cycles of the current line type's device form.
  // The first element that centres the pattern over a line of device length L; 0 when the
  // pattern is used as it is.
  static int _ckAdjustPattern(int n, const double* f, double cycle, double length, double* first);
  // One segment; fixedStart 0 centres the pattern (a segment shorter than a cycle is solid),
  // 1 starts it at p1.
  void _ckDrawLine(const tagDVT2D* p1, const tagDVT2D* p2, int fixedStart);
  void _ckDrawPolyline(int n, const tagDVT2D* pts);
  void _ckDrawPolyline(int n, const tagDVT2D* mids, const tagDVT2D* start, const tagDVT2D* end);
  void _ckDrawBox(const tagDVT2D corners[4]);
  // Device-unit polylines with an explicit pattern; first is null or the first element.
  void _ckDrawPolylineDC(int n, const tagDVT2D* pts, int nPat, double cycle, const double* f, const double* first);
  void _ckDrawPolylineDCTr(int n, const tagDVT2D* pts, int nPat, double cycle, const double* f,
                           const double* first);
  // As _ckDrawPolyline, the pattern centred over the whole polyline.
  void _ckDrawPolylineNew(int n, const tagDVT2D* pts);
  void _ckDrawPolylineNew(int n, const tagDVT2D* mids, const tagDVT2D* start, const tagDVT2D* end);
  void _ckDrawPolylineDCNew(int n, const tagDVT2D* pts, int nPat, double cycle, const double* f);
  // A rubber-band segment with the pen and raster operation.
  void kDrawOpLine(const tagDVT2D* p1, const tagDVT2D* p2, int rop, const CPen* pen) const;

  // Text clipping: lines leave gaps where they pass through the clip boxes of the focused
  // clip texts. The focus list holds positions in the clip-text list.
  // Focuses the texts whose boxes touch the region (clipping off when none); the previous focus.
  CKIntAr* ckFocusTextClipBegin(const CKDReg2D& region, CKIntAr& list);
  void ckFocusTextClipEnd(CKIntAr* previous);
  int ckIsTextClipping() const { return m_needTextClip && m_pFocus; }
  // Crossings of the segment from p along d with the focused boxes: -2 for no length, 0 to
  // draw it whole, -1 when it lies inside a box, 1 when out holds the crossings that cut it.
  int ckLineTextClip(const tagDVT2D* p, const tagDVT2D* d, CKTlmnAr& out) const;
  int _ckPolyLineTextClipFirst(int n, const tagDVT2D* pts, CKTlmnAr& out) const;
  int _ckPolyLineTextClipNext(const tagDVT2D seg[2], CKTlmnAr& out) const;
  // All crossings of the polyline in order; whether it starts inside a box (1 or 0), or -2.
  int ckPolylineTextClip(int n, const tagDVT2D* pts, CKTlmnAr& out) const;
  void kDrawReg(const CKDReg2D* region);

  // Drawing in millimetres with the selected pen and line type, around the clip texts.
  void ckDrawLine(const tagDVT2D* a, const tagDVT2D* b, int fixedStart);
  void ckDrawPolyline(int n, const tagDVT2D* pts) { DrawClippedPolyline(n, pts, false); }
  void ckDrawPolylineNew(int n, const tagDVT2D* pts) { DrawClippedPolyline(n, pts, true); }
  void ckDrawCircle(tagDVT2D centre, double radius);
  void ckDrawFillCircle(tagDVT2D centre, double radius) { _ckDrawFillCircle(centre, radius); }
  void ckDrawArc(const tagMxARC* arc);
  void ckDrawOval(const tagMxOVAL* oval);
  void ckDrawEarc(const tagMxEARC* earc);
  // Curves in device units: the pattern runs on from the first point; arcs centre it.
  void _ckDrawCircle(tagDVT2D centre, double radius);
  void _ckDrawArc(const tagMxARC* arc);
  void _ckDrawOval(const tagMxOVAL* oval);
  void _ckDrawEarc(const tagMxEARC* earc);
  // Point lists of curves in device units (doubles); the count only for a null list.
  int kGetDdaCirc(tagDVT2D centre, double radius, tagDVT2D* out) const;
  int kGetDdaArc(const tagMxARC* arc, tagDVT2D* out, double* length = nullptr) const;
  int kGetDdaOval(const tagMxOVAL* oval, tagDVT2D* out) const;
  int kGetDdaEarc(const tagMxEARC* earc, tagDVT2D* out, double* length = nullptr) const;
  // The step in degrees for a curve of this radius in millimetres on this device.
  double ckGetCurveStep(double radius) const;

  // The view (millimetres) that polylines are clipped to, widened by one device unit;
  // until one is set nothing is clipped to a view.
  void ckSetViewReg2D(const CKDReg2D& view) { m_viewReg = view, m_hasView = true; }

  static CKDC* s_ckGetRegKDC() { return sm_pcKDC ? sm_pcKDC : sm_pcRegKDC; }

  int m_state = 0;
  int m_textClipMode = 3;
  CDC* m_pDC = nullptr;
  int m_type = 0;
  int m_opOld = 0;
  int m_mode = 0;
  double m_originX = 0.0, m_originY = 0.0;
  double m_scaleX = 1.0, m_scaleY = 1.0;
  double m_printerUnit = 1.0;
  int m_sel[3] = {-1, -1, -1};
  std::unique_ptr<CKDCAux> m_aux;
  int m_needTextClip = 0, m_needBoundClip = 0;
  // The clip texts of the drawing (set by the client) and the focused ones among them.
  std::vector<CMxEnt*> m_clipTexts;
  CKIntAr* m_pFocus = nullptr;
  // The surface whose format off-screen bitmaps take.
  CDC* m_pWinDC = nullptr;
  std::unique_ptr<CKBitmap> m_pBitmap;
  CRect m_bitmapRect, m_requestRect;
  // Bound clipping and box backgrounds clip to it (device units).
  CRect m_clipRect;
  CKDReg2D m_cullReg, m_viewReg;
  bool m_hasView = false;
  int m_curPlotPen = -1, m_curColor = -1, m_curWidth = -1;
  int m_lineType = 0;
  // Device units per millimetre of the line-type patterns; 0 takes the x scale.
  double m_ltScale = 0.0;
  int m_fontCreated = 0;
  // The pen selected last (prebuilt or made by _ckSelectNewPen).
  CPen m_pen;
  // The drawing the device draws (for the pen choices of entities drawn in two parts).
  CMxBase* m_pBase = nullptr;

  static CKUi sm_ckUI;
  static CKLType sm_ckLType;
  static CKDC* sm_pcKDC;
  static CKDC* sm_pcSelKDC;
  static CKDC* sm_pcRegKDC;
  static int sm_cnRegKDC, sm_iBkModeOrg;

 private:
  // The current line type's device pattern; 0 elements when lines are drawn solid.
  int CurrentPattern(double* cycle, const double** f) const;
  // The view widened by a device unit, in device units, and the integer rectangle that
  // segments are clipped to.
  void ViewRect(CKDReg2D* r, CRect* clip) const;
  void DrawDCPolyline(const std::vector<CPoint>& pts);
  void DrawCurve(int n, const tagDVT2D* pts, double length, bool centred);
  void DrawClippedPolyline(int n, const tagDVT2D* pts, bool newer);
  // The four corners of focused text i.
  bool FocusBox(int i, tagDVT2D box[4]) const;
};

// One underline of a text line from a to b in the text's own frame, moved by offset, leant
// with an italic text, turned by dir and moved to origin; drawn with line type and text clipping.
void _kDrawTextUnderLine(CKDC* dc, tagDVT2D origin, tagDVT2D a, tagDVT2D b, tagDVT2D offset, int placement,
                         double height, tagDVT2D dir, int italic, double slant, int mode);

// Free drawing functions: each selects the pen, sets the raster operation, draws, and
// restores both.
void _kDrawLine(CDC* dc, CPoint from, CPoint to, int rop, const CPen* pen);
void _kDrawArc(CDC* dc, const CRect* box, CPoint start, CPoint end, int rop, const CPen* pen);
void _kDrawRect(CDC* dc, CPoint a, CPoint b, int rop, const CPen* pen);
void _kDrawPoly(CDC* dc, int n, const CPoint* pts, int rop, const CPen* pen);
// A filled polygon with the copy-pen operation and the brush.
void _kDrawPolygon(CDC* dc, int n, const CPoint* pts, const CPen* pen, const CBrush* brush);
void _kSetLogFont(CDC* dc, const LOGFONT& font);
// Characters of the text that fit into the width, at least 1 (all of them for a text of no width).
int _kGetCharMaxCn(CDC* dc, int width, const char* text, int length);
// Text at the position by its bottom, transparent; colours and alignment restored, background mode left opaque.
void _kDrawText(CDC* dc, const CPoint* at, const char* text, int length, COLORREF textColor, COLORREF bkColor);
// Moves the pointer through the window's hook (kSetCursorPosHook); the screen point into `screen` when given.
void _kCursorPos_Set(void* window, CPoint client, CPoint* screen);
// 1 when each side differs by at most the tolerance.
int _kIsEqualRect(CRect a, CRect b, int tolerance);
// A segment in device units with the device form of the line type, without clipping or centring.
void _kDrawLine(CDC* dc, int lineType, tagDVT2D a, tagDVT2D b);
// Clips the segment (device doubles, changed in place) to the rectangle; 0 when nothing
// remains (a segment on a border counts as outside).
int _kCalClipLine(CRect rc, tagDVT2D* a, tagDVT2D* b);
// Marks with the surface's current pen: a 13-unit diagonal cross, a small cross, a small
// diamond and a 3 x 3 square.
void _kDrawMarkX(CDC* dc, CPoint p);
void _kDrawPointCross(CDC* dc, CPoint p);
void _kDrawPointPoint(CDC* dc, CPoint p);
void _kDrawPointRect(CDC* dc, CPoint p);
// Half away from zero, pinned to the device range (NaN gives 0).
inline std::int32_t kRoundDC(double v) {
  if (!(v > -2147483648.5)) return v != v ? 0 : INT32_MIN;
  if (!(v < 2147483647.5)) return INT32_MAX;
  return static_cast<std::int32_t>(v >= 0.0 ? v + 0.5 : v - 0.5);  // the cast truncates toward zero
}

}  // namespace ombrel
