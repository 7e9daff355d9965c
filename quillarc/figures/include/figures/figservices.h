// What the figure model asks of the program that hosts it. The main program and the
// batch editor each install one implementation; tests install a fake. The figure
// model never reaches into either program any other way.
#pragma once

#include <cstdint>

#include "shell/settings.h"

namespace quillarc {

class FigureServices {
 public:
  virtual ~FigureServices() = default;
  // The active document's current layer and that layer's colour; false when no
  // document is active.
  virtual bool GetCurrentLayer(int* layer, int* colour) = 0;
  // The active document's layer visibility, one byte per layer (non-zero: shown);
  // false when no document is active.
  virtual bool GetLayerVisibility(std::uint8_t visible[64]) = 0;
  // The line-width class (0..15) of a width in mm, from the program's line-width table.
  virtual int LineWidthIndexOf(double widthMm) = 0;
  // The snap search's area setting: 0 large, 1 medium, 2 small.
  virtual int SnapSearchArea() { return 1; }
  // True while the user asks a long search to stop (Escape or a mouse button waiting).
  virtual bool AbortRequested() { return false; }
  // The active document's scale (paper length per ground length) and resolution in
  // dpi; false (values untouched) when no document is active.
  virtual bool GetDocumentScale(double* ratio, double* dpi) {
    (void)ratio;
    (void)dpi;
    return false;
  }
  // Whether a vector figure off the current layer is drawn in the pale colour of its pair
  // (the "Colors" setting); off unless the host says so.
  virtual bool PaleOtherLayerFigures() { return false; }
  // The dimension style and font that measure figures draw with; the settings' defaults
  // unless the host says otherwise.
  virtual DimensionStyle GetDimensionStyle() { return {}; }
  virtual FontRecord GetDimensionFont() { return {}; }
};

// The installed services, or null (then no document is active and every layer shows).
FigureServices* GetFigureServices();
void SetFigureServices(FigureServices* services);

}  // namespace quillarc
