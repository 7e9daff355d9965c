// The measure figure: the temporary dimension the measure-change commands show. It is
// never saved and never made from a type code; its drawing stores the measured value.
#pragma once

#include <string>

#include "figures/figure.h"

namespace quillarc {

struct LogFont;

class CFigMeasure : public CFigure {
 public:
  int GetType() const override { return kFigMeasure; }
  int GetDataSize() const override { return 76; }
  // The box of the three points.
  int GetExtent(CBBox* out) const override;

  // The displacement that turns the measured value into v: (second - first), with y
  // dropped for mode 0 and x for mode 1, times (v - measured) / measured. The measured
  // value must not be 0.
  CDPoint GetStretchOffset(double v) const;

  // Extension lines, the dimension line with an arrowhead at its second end and the
  // value as line and text figures of the measure's layer and colour; stores the
  // measured value (in the display unit) also when measure-only draws nothing.
  int Draw(CDrawContext* dc) override;
  // Measures without drawing, on a context prepared for the view's client area
  // (CImgPView::PrepareClientContext); the measured value is current afterwards, as a new
  // mark drawn at once in the window (DrawInWindow) leaves it.
  int UpdateValue(CDrawContext* viewContext);
  int DrawArrow(CDrawContext* dc, CDPoint p, CDPoint q);
  int DrawValue(CDrawContext* dc, CDPoint p, CDPoint q);
  // The distance p-q on the ground in the display unit ("%d" for pixels, else "%.6f"),
  // stored as the measured value; font gets the dimension text font.
  std::string FormatValue(CDPoint p, CDPoint q, LogFont* font);
  // Texts read left to right, and upwards on vertical lines.
  void OrderEnds(CDPoint* p, CDPoint* q) const;
  // The first point, the dimension line's two ends, the second point.
  void GetAlignedPoints(CDPoint out[4]) const;

  CDPoint m_point1;
  CDPoint m_point2;
  CDPoint m_linePoint;  // where the dimension line lies
  double m_measured = 0.0;
  std::int32_t m_mode = 0;  // 0 horizontal, 1 vertical, 2 aligned
  std::int32_t m_measureOnly = 0;

 private:
  void DrawStroke(CDrawContext* dc, CDPoint a, CDPoint b) const;
};

}  // namespace quillarc
