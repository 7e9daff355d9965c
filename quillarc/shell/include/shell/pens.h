// The pen cache and the drawing state shared by all drawing code of the program:
// the colour, width and style of the pen last selected while figures draw (so that a
// new pen is made only when one of them changes), the drag preview through which
// dragged figures draw themselves transformed, and the group being drawn. One user-
// interface thread draws, so the state is one process-wide object that tests reset.
#pragma once

#include "geometry/points.h"
#include "shell/device.h"

namespace quillarc {

class CDrawContext;
class CFigGroup;

struct PenCache {
  ColorRef colour = 0;
  int width = 1;  // device pixels; 0 the one-pixel cosmetic pen
  int style = PS_SOLID;
};

// What the commands that drag figures set while the dragged figures draw.
struct DragPreviewState {
  std::uint8_t active = 0;
  std::uint8_t tracker = 0;
  // Set while the erasing draw of a preview runs.
  std::uint8_t erasePass = 0;
  CDPoint base;
  CDPoint target;
  DevicePoint baseDevice;
  DevicePoint targetDevice;
  double scaleX = 1.0;
  double scaleY = 1.0;
  double angle = 0.0;
  int rop = R2_NOTXORPEN;
  Pen pen;
  bool hasPen = false;  // circles, ovals and elliptic arcs select pen when set

  // base + scale x rotation of (p - base) moved to the target.
  CDPoint Transform(CDPoint p) const;
};

struct DrawingState {
  PenCache pen;
  DragPreviewState preview;
  // Set by a command while it previews figures it is about to create.
  int figurePreview = 0;
  CFigGroup* group = nullptr;  // the group whose members draw, null outside
};

DrawingState& Drawing();
void ResetDrawingState();
inline DragPreviewState& DragPreview() { return Drawing().preview; }

// Makes colour the pen colour and the text colour unless it already is the cached one.
void SetDrawColor(CDC* dc, ColorRef colour);
// Selects a pen of the line type's style and width (1 counts as 0) unless the cache
// already holds it; a styled pen is always one pixel wide and any width keeps it.
void SetPenStyle(CDC* dc, int lineType, int width);

// The segment a-b in the dash pattern of a line type (1..4), the pieces measured in
// millimetres through the context's scale and restarted at a.
void DrawDashedSegment(const CDrawContext& context, DevicePoint a, DevicePoint b, int lineType);

// Pairs of line type and width index: 1 for one pair or when all equal the first, 0
// for none or as soon as one differs.
struct StylePairs {
  int count = 0;
  const std::int32_t* first = nullptr;
  const std::int32_t* second = nullptr;
};
int AllPairsEqual(const StylePairs& pairs);

// The display pens: solid, one pixel, in display colour i (0..25); the dotted pen.
Pen DisplayPen(int index);
Pen DottedPen();
Brush BackgroundBrush();

}  // namespace quillarc
