/*
 * Keeps one drawing state for the program, whose pen cache remembers the colour, style and width
 * last selected so that an unchanged request costs no device call. SetDrawColor and SetPenStyle
 * each change their own part and take the rest of the pen from the cache. The cache holds no
 * device, so its content describes one device at a time. Dashed segments are cut here into
 * separate lines and moves from the dash table.
 */
#include "shell/pens.h"

#include <cmath>

#include "geometry/geometry.h"
#include "shell/drawcontext.h"
#include "shell/linetables.h"

namespace quillarc {

namespace {

DrawingState state;

int Round(double v) { return static_cast<int>(v + 0.5); }

}  // namespace

CDPoint DragPreviewState::Transform(CDPoint p) const { return TransformPoint(p, base, target, scaleX, angle); }

DrawingState& Drawing() { return state; }
void ResetDrawingState() { state = DrawingState{}; }

void SetDrawColor(CDC* dc, ColorRef colour) {
  PenCache& cache = state.pen;
  if (colour == cache.colour) return;
  cache.colour = colour;
  dc->SetTextColor(colour);
  dc->SelectPen(Pen{cache.style, cache.width, colour});
}

// Width 1 is folded into 0 so that both count as the same pen. A style other than PS_SOLID is
// selected with width 0 whatever was asked, so comparing the style alone is enough there.
void SetPenStyle(CDC* dc, int lineType, int width) {
  PenCache& cache = state.pen;
  if (width == 1) width = 0;
  int style = lineType >= 0 && lineType < kLineTypeCount ? LineTypeTable().PenStyle(lineType) : PS_SOLID;
  if (style != PS_SOLID) {
    if (style == cache.style) return;
    width = 0;
  } else if (cache.width == width && cache.style == style) {
    return;
  }
  cache.style = style;
  cache.width = width;
  dc->SelectPen(Pen{style, width, cache.colour});
}

void DrawDashedSegment(const CDrawContext& context, DevicePoint a, DevicePoint b, int lineType) {
  CDC* dc = context.m_dc;
  const CDPoint start(a.x, a.y), end(b.x, b.y);
  const double total = Distance(start, end);
  const CDPoint u = UnitVector(start, end);
  const int cycle = DashCycleLength(lineType);
  const bool known = lineType >= 1 && lineType < kLineTypeCount;
  dc->MoveTo(a.x, a.y);
  CDPoint p = start;
  for (int k = 0;; k = (k + 1) % cycle) {
    // An unknown line type takes the whole segment as one piece, so the first pass draws it and
    // ends. With pieces of 50 and 20 on a segment of 100, the loop draws to 50, moves to 70, then
    // reaches 120 and draws to the end point instead.
    const double length = known ? context.ToDevice(DashLength(lineType, k)) : total;
    // A piece that does not advance (a zero scale, a broken table) would never end.
    if (!(length > 0.0)) {
      dc->LineTo(b.x, b.y);
      return;
    }
    p = p + u * length;
    const bool done = Distance(start, p) >= total;
    const CDPoint q = done ? end : p;
    if (k % 2 == 0)
      dc->LineTo(Round(q.x), Round(q.y));
    else
      dc->MoveTo(Round(q.x), Round(q.y));
    if (done) return;
  }
}

int AllPairsEqual(const StylePairs& pairs) {
  if (pairs.count == 1) return 1;
  // No pairs at all counts as not equal, while a single pair is equal without being looked at.
  if (pairs.count <= 0) return 0;
  for (int i = 1; i < pairs.count; ++i) {
    if (pairs.first[i] != pairs.first[0] || pairs.second[i] != pairs.second[0]) return 0;
  }
  return 1;
}

Pen DisplayPen(int index) { return Pen{PS_SOLID, 1, DisplayColors().colors[index]}; }
Pen DottedPen() { return Pen{PS_DOT, 0, DisplayColors().dottedPenColor}; }
Brush BackgroundBrush() { return Brush{false, DisplayColors().background}; }

}  // namespace quillarc
