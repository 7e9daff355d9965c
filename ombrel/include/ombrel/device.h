// CKDC, the drawing device every entity draws on: it maps millimetres of the drawing to
// device units (an origin and two scales; scale y is negative for a device whose y runs
// downwards), keeps the drawing modes, measures text, and draws through an outside
// surface (CDC). Also the free functions that draw on a surface with a given pen and
// raster operation and restore the previous ones.
#pragma once

#include <memory>
#include <string>

#include "ombrel/dc.h"
#include "ombrel/display.h"
#include "ombrel/records.h"
#include "ombrel/region.h"
#include "ombrel/types.h"

namespace ombrel {

class CMxBase;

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

  // Outline of the rectangle and a polyline in whole device units with the raster operation and pen.
  void kDrawOpRect(tagDVT2D corner, tagDVT2D opposite, int rop, const CPen* pen) const;
  void kDrawOpPolyLine(int n, const tagDVT2D* pts, int rop, const CPen* pen) const;

  // Drawing in millimetres with the pen chosen by ckSelectDrawPen.
  void ckSelectDrawPen(int color, int width, int lineType);
  int ckGetPenWidth(int index) const { return index < 0 || index >= kWidthCount ? 0 : index; }
  void ckDrawLine(const tagDVT2D* a, const tagDVT2D* b, int part);
  void ckDrawPolyline(int n, const tagDVT2D* pts);
  void ckDrawCircle(tagDVT2D centre, double radius);
  void ckDrawFillCircle(tagDVT2D centre, double radius);
  void ckDrawArc(const tagMxARC* arc);
  void ckDrawOval(const tagMxOVAL* oval);
  void ckDrawEarc(const tagMxEARC* earc);
  // The step in degrees for a curve of this radius in millimetres on this device.
  double ckGetCurveStep(double radius) const;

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
  CPen m_pen;
  int m_lineType = 0;
  // The drawing the device draws (for the pen choices of entities drawn in two parts).
  CMxBase* m_pBase = nullptr;

  static CKUi sm_ckUI;
  static CKLType sm_ckLType;
  static CKDC* sm_pcKDC;
  static CKDC* sm_pcSelKDC;
  static CKDC* sm_pcRegKDC;
  static int sm_cnRegKDC, sm_iBkModeOrg;

 private:
  void DrawMMPolyline(int n, const tagDVT2D* pts);
  void DrawMMPolygon(int n, const tagDVT2D* pts, COLORREF fill);
};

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

}  // namespace ombrel
