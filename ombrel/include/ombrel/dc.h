// Ombrel's own output surface: what the drawing device (CKDC) draws on, in device
// integers with y growing downwards. Implementations: CKRasterDC over an RGB bitmap
// (bitmap output, tests, and the pixel buffer a window shows); a window or printer may
// supply its own. Raster operations follow the binary ROP2 codes: copy pen, XOR and
// NOT-XOR make rubber bands that erase themselves when drawn twice.
#pragma once

#include <cstdint>
#include <string>

#include "ombrel/types.h"

namespace ombrel {

using COLORREF = std::uint32_t;  // 0x00BBGGRR
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

enum : int { R2_BLACK = 1, R2_NOT = 6, R2_XORPEN = 7, R2_NOTXORPEN = 10, R2_COPYPEN = 13, R2_WHITE = 16 };
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5 };
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24 };

// A pen as a value; width 0 is the one-pixel pen.
struct CPen {
  int style = PS_SOLID;
  int width = 0;
  COLORREF color = 0;
  friend bool operator==(const CPen&, const CPen&) = default;
};

struct CBrush {
  bool null = false;
  COLORREF color = 0xFFFFFF;
  friend bool operator==(const CBrush&, const CBrush&) = default;
};

struct CSize {
  int cx = 0;
  int cy = 0;
};

// A font: a negative height is the character height; the face is code page 932.
struct LOGFONT {
  std::int32_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 400;
  std::uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 1;
  char lfFaceName[32] = {};
};

class CKBitmap;

// Where a surface draws one character: the device point of its cell's start-bottom corner
// and the vectors along the cell's width and up its height (leant for a slanted text).
struct CGlyphCell {
  tagDVT2D origin, across, up;
};

class CDC {
 public:
  virtual ~CDC() = default;

  // Each selection answers what it displaced.
  virtual CPen SelectPen(const CPen& pen) = 0;
  virtual CBrush SelectBrush(const CBrush& brush) = 0;
  virtual int SetROP2(int rop) = 0;
  virtual int GetROP2() const = 0;
  virtual COLORREF SetTextColor(COLORREF color) = 0;
  virtual COLORREF SetBkColor(COLORREF color) = 0;
  virtual int SetBkMode(int mode) = 0;
  virtual int SetTextAlign(int align) = 0;
  // Selects the font; answers the one it displaced.
  virtual LOGFONT SelectFont(const LOGFONT& font) = 0;
  // Whether a font has been selected (text is measured only then).
  virtual bool HasFont() const = 0;
  virtual const LOGFONT& GetFont() const = 0;
  virtual void TextOut(int x, int y, const std::string& cp932) = 0;
  virtual CSize GetTextExtent(const std::string& cp932) const = 0;
  virtual bool IsPrinting() const { return false; }
  // Surfaces that draw characters fill each one's cell with its glyph in the selected
  // font's face and the text colour; the others leave texts to be drawn as frames.
  virtual bool DrawsGlyphs() const { return false; }
  virtual void GlyphOut(const std::string& /*cp932*/, const CGlyphCell& /*cell*/) {}
  // Copies the pixels with their left-top corner at the device point (pictures); surfaces
  // without pixels ignore them.
  virtual void PutPixels(int /*left*/, int /*top*/, const CKBitmap& /*pixels*/) {}

  // Lines exclude their last pixel, so that joined pieces touch every pixel once.
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  virtual void Polyline(const CPoint* points, int count);
  // Outline with the pen, inside with the brush.
  virtual void Polygon(const CPoint* points, int count) = 0;
  // Several polygons filled together, alternately (even-odd); each outlined.
  virtual void PolyPolygon(const CPoint* points, const int* counts, int polygons);
  // The ellipse inscribed in rect, outlined with the pen and filled with the brush.
  virtual void Ellipse(const CRect& rect);
  // The arc of the ellipse inscribed in rect, from the direction of start to that of end,
  // anticlockwise as the page is seen (equal directions: the whole ellipse).
  virtual void Arc(const CRect& rect, CPoint start, CPoint end);
};

// Moves the pointer to a client point of a window and answers the screen point; the
// window implementation supplies it. Without one, or where the platform refuses to move
// the pointer, nothing moves.
using CursorPosHook = bool (*)(void* window, CPoint client, CPoint* screen);
void kSetCursorPosHook(CursorPosHook hook);

}  // namespace ombrel
