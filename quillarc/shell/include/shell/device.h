// The drawing device: the GDI-like surface every figure, rubber band and marker draws
// on, in device integers. One implementation serves windows, bitmaps and printers
// (over the toolkit's device contexts); tests use a recording one. Nothing here
// depends on the toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "shell/displaycolors.h"
#include "shell/flatten.h"

namespace quillarc {

// A device point in logical units.
struct DevicePoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(DevicePoint, DevicePoint) = default;
};

// Binary raster operations of pens and brushes.
enum : int { R2_NOT = 6, R2_XORPEN = 7, R2_NOTXORPEN = 10, R2_COPYPEN = 13 };
// Pen styles; the line-type codes 0..4 map onto the first five.
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5 };
// Device technologies (DeviceCaps::technology).
enum : int { DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2 };
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
// Text alignment: the point given to TextOut is the top, the bottom or the baseline of
// the text's left end.
enum : int { TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24 };

// A font as a LOGFONT describes it: a negative height is the character height, the
// escapement turns the text anticlockwise in tenths of a degree; the face is CP932.
struct LogFont {
  std::int32_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 400;
  std::uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 1, lfOutPrecision = 0, lfClipPrecision = 0,
               lfQuality = 0, lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};

struct DeviceSize {
  int cx = 0;
  int cy = 0;
};

// A pen as a value: selecting one creates it on the device. Width 0 is the one-pixel
// cosmetic pen.
struct Pen {
  int style = PS_SOLID;
  int width = 0;
  ColorRef color = 0;
  friend bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
  bool null = false;
  ColorRef color = 0xFFFFFF;
  friend bool operator==(const Brush&, const Brush&) = default;
};

class CDC {
 public:
  virtual ~CDC() = default;

  // Each selection answers the object it displaced.
  virtual Pen SelectPen(const Pen& pen) = 0;
  virtual Brush SelectBrush(const Brush& brush) = 0;
  virtual int SetROP2(int rop) = 0;
  virtual int GetROP2() const = 0;
  virtual ColorRef SetTextColor(ColorRef color) = 0;
  virtual ColorRef SetBkColor(ColorRef color) = 0;
  virtual int SetBkMode(int mode) = 0;
  virtual ColorRef GetTextColor() const = 0;
  virtual int SetTextAlign(int align) = 0;
  // Makes the font and selects it; answers the font it displaced.
  virtual LogFont SelectFont(const LogFont& font) = 0;
  // Text in the selected font, colour, background mode and alignment.
  virtual void TextOut(int x, int y, const std::string& cp932) = 0;
  // The advance and the cell height of the text, unturned.
  virtual DeviceSize GetTextExtent(const std::string& cp932) const = 0;

  // Lines exclude their last pixel, so that joined pieces touch every pixel once.
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  virtual void Polyline(const DevicePoint* points, int count);
  // Outline with the pen, inside with the brush (alternate fill).
  virtual void Polygon(const DevicePoint* points, int count) = 0;
  // The arc inscribed in the rectangle from the direction of start to that of end,
  // anticlockwise as the page is seen (equal directions: the whole ellipse).
  virtual void Arc(const DeviceRect& rect, DevicePoint start, DevicePoint end);

  // Narrows the clip box to rect (logical units); SelectClipRgn removes all clipping.
  virtual void IntersectClipRect(const DeviceRect& rect) = 0;
  // Clips further to the polygons (logical units) by the alternate rule, so that rings
  // inside rings are holes; no polygons removes this clip.
  virtual void SetClipPolygons(const std::vector<std::vector<DevicePoint>>& rings) = 0;
  // The rectangle in a solid colour, within the clip.
  virtual void FillRect(const DeviceRect& rect, ColorRef color) = 0;
  virtual void SelectClipRgn() = 0;
  // Logical coordinates of the area drawing can reach.
  virtual DeviceRect GetClipBox() const = 0;
  virtual DeviceCaps GetDeviceCaps() const = 0;
};

}  // namespace quillarc
