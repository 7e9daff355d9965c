// Device contexts over a pixel buffer. A CDC draws into a QImage (a window's buffer,
// a bitmap or any image) at any time, inside or outside a paint cycle, with the GDI
// drawing model the system's code is written in: selected pen, brush and font, a
// binary raster operation for pens and brushes (copy, exclusive-or, not-exclusive-or,
// invert), ternary raster operations for blits, text colour, background colour and
// mode, and a window/viewport mapping. Drawing is never anti-aliased, so that drawing
// a figure twice in exclusive-or restores every pixel.
//
// The image is 32 bits a pixel or one bit (QImage::Format_Mono, rows padded to 32 bits
// like a bitmap's); a one-bit image is drawn in place. On one bit the lighter of the two
// table colours is kept only for that very colour and every other colour is ink (the
// darker entry), so that a pale line still prints; the binary raster operations work on
// ink (exclusive-or with ink flips a pixel), so exclusive-or twice restores there too.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QStaticText>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qui/geometry.h"

namespace qui {

class CWnd;

using COLORREF = std::uint32_t;  // 0x00BBGGRR
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
QColor ToQColor(COLORREF color);
COLORREF FromQColor(const QColor& color);

// Binary raster operations of pens and brushes.
enum : int { R2_NOT = 6, R2_XORPEN = 7, R2_COPYPEN = 13, R2_NOTXORPEN = 10 };
// Ternary raster operations of blits.
enum : std::uint32_t {
  SRCCOPY = 0x00CC0020,
  SRCPAINT = 0x00EE0086,
  SRCAND = 0x008800C6,
  SRCINVERT = 0x00660046,
  NOTSRCCOPY = 0x00330008,
  DSTINVERT = 0x00550009,
  PATCOPY = 0x00F00021,
  PATINVERT = 0x005A0049,
  BLACKNESS = 0x00000042,
  WHITENESS = 0x00FF0062,
};
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5 };
// Device technologies.
enum : int { DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2 };
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { MM_TEXT = 1, MM_ANISOTROPIC = 8 };
// DrawText formats.
enum : unsigned { DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8, DT_SINGLELINE = 0x20 };

// A LOGFONT-style font record (face name in CP932).
struct LOGFONT {
  std::int32_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 400;
  std::uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 128, lfOutPrecision = 0, lfClipPrecision = 0,
               lfQuality = 1, lfPitchAndFamily = 1;
  char lfFaceName[32] = {};
};
// The installed face for a system face name: the Japanese faces map to the IPA fonts; a
// leading "@" (a vertical family) is left out.
QString MapFaceName(const std::string& cp932Face);
QFont FontFromLogFont(const LOGFONT& font);

struct CPen {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};
struct CBrush {
  bool null = false;
  COLORREF color = 0xFFFFFF;
  QImage pattern;  // a pattern brush when not null
};

// The measures of a device: resolution in pixels, size in mm, and the unprintable
// offset of a printer.
struct DeviceMeasures {
  int horzRes = 0, vertRes = 0;
  int horzSizeMm = 0, vertSizeMm = 0;
  int physicalOffsetX = 0, physicalOffsetY = 0;
};

class CDC {
 public:
  // Draws into image (not owned); the image must outlive the DC. Images of other
  // formats than 32 bits and one bit are converted to 32 bits first.
  explicit CDC(QImage* image);
  virtual ~CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  QImage* GetImage() const { return image_; }

  CPen SelectPen(const CPen& pen);
  CBrush SelectBrush(const CBrush& brush);
  QFont SelectFont(const QFont& font);
  // The font a LOGFONT describes, turned by its escapement; answers the LOGFONT displaced.
  LOGFONT SelectLogFont(const LOGFONT& font);
  COLORREF GetTextColor() const { return textColor_; }
  int SetTextAlign(int align) { return std::exchange(textAlign_, align); }
  int SetROP2(int mode);
  int GetROP2() const { return rop2_; }
  COLORREF SetTextColor(COLORREF color);
  COLORREF SetBkColor(COLORREF color);
  int SetBkMode(int mode);

  // Mapping: logical -> device through window origin/extent and viewport origin/extent.
  int SetMapMode(int mode);
  void SetWindowOrg(int x, int y) { windowOrg_ = {x, y}; }
  void SetWindowExt(int cx, int cy) { windowExt_ = {cx, cy}; }
  void SetViewportOrg(int x, int y) { viewportOrg_ = {x, y}; }
  void SetViewportExt(int cx, int cy) { viewportExt_ = {cx, cy}; }
  CPoint LPtoDP(CPoint p) const;
  void IntersectClipRect(const CRect& rect);
  void SelectClipRgn();  // removes clipping
  // Clips further to the polygons (logical units, alternate rule: inner rings are holes);
  // no polygons removes this clip.
  void SetClipPolygons(const std::vector<std::vector<CPoint>>& rings);

  // Pens of width 0 or 1 are drawn pixel by pixel (one Bresenham rule, the last pixel
  // left out, every pixel once, so exclusive-or twice restores); the styled ones in
  // fixed pixel patterns that run on along a polyline and restart at MoveTo. Wider solid
  // lines are filled row by row (square ends); wider styled pens, polylines and shapes
  // go through the toolkit's stroker.
  void MoveTo(int x, int y) {
    current_ = {x, y};
    stylePhase_ = 0;
  }
  void LineTo(int x, int y);
  void Polyline(const CPoint* points, int count);
  // Outline and alternate-rule fill with the brush.
  void Polygon(const CPoint* points, int count);
  // The clip box in logical units (the whole image when nothing clips).
  CRect GetClipBox() const;
  virtual int GetTechnology() const { return DT_RASDISPLAY; }
  virtual bool IsPrinting() const { return false; }
  // A screen's: the image's pixels at 96 dots per inch.
  virtual DeviceMeasures GetMeasures() const;
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  void FillSolidRect(const CRect& rect, COLORREF color);
  void FillRect(const CRect& rect, const CBrush& brush);
  void SetPixel(int x, int y, COLORREF color);
  COLORREF GetPixel(int x, int y) const;

  // At (x, y) as the alignment says: top (0), bottom (8) or baseline (24) of the left end.
  // Transparent texts in fonts made from LOGFONTs on 32-bit images are drawn once and
  // their pixels kept; later draws of the same text in the same font and alignment write
  // those pixels.
  void TextOut(int x, int y, const std::string& cp932);
  // With keep false every text is drawn through the toolkit: the path kept pixels are
  // checked against.
  static void KeepTextPixels(bool keep);
  int DrawText(const std::string& cp932, const CRect& rect, unsigned format);
  CSize GetTextExtent(const std::string& cp932) const;

  // Blits from source (device coordinates of both). The ternary operations the
  // system uses: copy, paint, and, invert, not-copy, destination invert, pattern copy
  // and invert, blackness, whiteness, and the two masked brush operations 0xB8074A
  // (brush where the source is black) and 0xE20746 (brush where the source is white).
  bool BitBlt(int x, int y, int cx, int cy, const QImage& source, int sx, int sy, std::uint32_t rop);
  bool StretchBlt(int x, int y, int cx, int cy, const QImage& source, int sx, int sy, int scx, int scy,
                  std::uint32_t rop);

 private:
  QRect DeviceRect(int left, int top, int right, int bottom) const;
  void StrokePath(const class QPainterPath& path, bool fill);
  bool IsCosmetic() const { return pen_.width <= 1 && pen_.style != PS_NULL; }
  // Device coordinates; the last pixel is left out.
  void CosmeticLine(CPoint a, CPoint b);
  void WideLine(CPoint a, CPoint b);
  QRect DrawableArea() const;
  // What a cosmetic line needs of the image: the drawable area and, when lines write
  // straight into it (32 bits, no clip mask), the pixels and their stride. Kept from line
  // to line while the image is this DC's alone and nothing has detached it since (its
  // cache key is unchanged) and the clip stays.
  struct LineRaster {
    bool valid = false;
    qint64 key = 0;
    QRect area;
    uchar* bits = nullptr;  // null unless lines write straight into the pixels
    qsizetype stride = 0;
  };
  const LineRaster& Raster();
  // The pixel at (x, y) of the image (device, inside) combined with colour by the
  // binary raster operation.
  void Plot(int x, int y, QRgb color, int rop);
  QRgb ReadPixel(int x, int y) const;
  // Colour as one of the one-bit image's two table colours, and its index.
  int MonoIndex(QRgb color) const;
  QRgb MonoColor(int index) const { return monoTable_[index]; }
  void WriteMono(int x, int y, int index);
  // Paints with a painter over device rect area: straight into a 32-bit image, through a
  // 32-bit copy of the area that is written back for a one-bit one.
  template <class Paint>
  void PaintArea(QRect area, Paint paint);
  const ::QStaticText& LaidOut(const std::string& cp932, const QString& text);
  const std::vector<std::int32_t>& TextPixels(const std::string& cp932);

  QImage* image_;
  bool mono_ = false;
  QRgb monoTable_[2] = {};
  int monoLight_ = 1;
  CPen pen_;
  CBrush brush_;
  QFont font_;
  LOGFONT logFont_;
  bool fromLogFont_ = false;  // font_ is logFont_ realised
  // The metrics of font_, made on first use.
  mutable std::optional<QFontMetrics> metrics_;
  const QFontMetrics& Metrics() const;
  int textAlign_ = 0;
  int rop2_ = R2_COPYPEN;
  COLORREF textColor_ = 0, bkColor_ = 0xFFFFFF;
  int bkMode_ = OPAQUE;
  int mapMode_ = MM_TEXT;
  CPoint windowOrg_, viewportOrg_;
  CSize windowExt_{1, 1}, viewportExt_{1, 1};
  CPoint current_;
  int stylePhase_ = 0;
  QRect clip_;
  LineRaster raster_;
  // One byte a pixel over clipMaskRect_, non-zero inside the polygon clip; null without.
  QImage clipMask_;
  QRect clipMaskRect_;
  bool MaskedOut(int x, int y) const {
    return !clipMask_.isNull() && (!clipMaskRect_.contains(x, y) ||
                                   !clipMask_.constScanLine(y - clipMaskRect_.top())[x - clipMaskRect_.left()]);
  }
};

// A DC on a window's pixel buffer, usable at any time; the window shows the buffer
// when the DC goes. The window's buffer must be enabled.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 private:
  CWnd* wnd_;
};

}  // namespace qui
