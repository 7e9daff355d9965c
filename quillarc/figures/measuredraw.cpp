// The temporary dimension of the measure-change commands: extension lines, the
// dimension line with an arrowhead at its second end and the measured value, all drawn
// as ordinary line and text figures; every draw also stores the measured value.
#include <cmath>
#include <cstdio>

#include "figures/figmeasure.h"
#include "figures/figservices.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/linefigs.h"
#include "geometry/geometry.h"
#include "shell/device.h"
#include "shell/drawcontext.h"
#include "shell/linetables.h"
#include "shell/units.h"

namespace quillarc {

namespace {

constexpr double kArrowTurn = 0.3490658503988659;  // 20 degrees

// The gap from a measured point and the overhang past the dimension line, both turned
// round when the line lies on the other side.
DimensionStyle CurrentDimensionStyle() {
  FigureServices* services = GetFigureServices();
  return services != nullptr ? services->GetDimensionStyle() : DimensionStyle{};
}

// Cutting d to whole units keeps the gap from running past the dimension line: with a
// dimensionDistance of 3 and d = -2.7 it is min(3, 2) = 2, then turned to -2.
void ExtensionOffsets(double d, double* gap, double* over) {
  const DimensionStyle style = CurrentDimensionStyle();
  *gap = std::min(std::trunc(style.dimensionDistance), std::fabs(std::trunc(d)));
  *over = style.extensionLength;
  if (d <= 0) {
    *gap = -*gap;
    *over = -*over;
  }
}

LogFont DimensionLogFont() {
  FigureServices* services = GetFigureServices();
  const FontRecord f = services != nullptr ? services->GetDimensionFont() : FontRecord{};
  LogFont lf;
  lf.lfHeight = f.height;
  lf.lfWidth = f.width;
  lf.lfEscapement = f.escapement;
  lf.lfOrientation = f.orientation;
  lf.lfWeight = f.weight;
  lf.lfItalic = f.italic;
  lf.lfUnderline = f.underline;
  lf.lfStrikeOut = f.strikeOut;
  lf.lfCharSet = f.charSet;
  lf.lfOutPrecision = f.outPrecision;
  lf.lfClipPrecision = f.clipPrecision;
  lf.lfQuality = f.quality;
  lf.lfPitchAndFamily = f.pitchAndFamily;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", f.faceName);
  return lf;
}

}  // namespace

// Leaving early lets a value update run through the same Draw code without putting down a line.
// Layer and colour come from this figure, line type and width from the current settings.
void CFigMeasure::DrawStroke(CDrawContext* dc, CDPoint a, CDPoint b) const {
  if (m_measureOnly) return;
  CFigLine line;
  line.SetLayer(GetLayer());
  line.SetColour(GetColour());
  line.m_lineType = GetCurrentLineType();
  line.m_widthIndex = GetCurrentLineWidthIndex();
  line.m_start = a;
  line.m_end = b;
  line.Draw(dc);
}

// Both measured points move by the same vector, from the foot on the measured line to m_linePoint.
// For points (0,0) and (10,0) and a line point (4,3) the foot is (4,0) and the result (0,0),
// (0,3), (10,3), (10,0).
void CFigMeasure::GetAlignedPoints(CDPoint out[4]) const {
  CDPoint foot;
  const double s = DistPointLine(m_point1, m_point2, m_linePoint, &foot);
  const CDPoint n = UnitVector(foot, m_linePoint);
  out[0] = m_point1;
  out[1] = m_point1 + n * s;
  out[2] = m_point2 + n * s;
  out[3] = m_point2;
}

int CFigMeasure::Draw(CDrawContext* dc) {
  CDPoint p, q;
  double gap = 0, over = 0;
  if (m_mode == 0 || m_mode == 1) {
    const bool horizontal = m_mode == 0;
    const CDPoint* points[2] = {&m_point1, &m_point2};
    for (const CDPoint* pt : points) {
      const double d = horizontal ? m_linePoint.y - pt->y : m_linePoint.x - pt->x;
      ExtensionOffsets(d, &gap, &over);
      if (horizontal)
        DrawStroke(dc, {pt->x, pt->y + gap}, {pt->x, m_linePoint.y + over});
      else
        DrawStroke(dc, {pt->x + gap, pt->y}, {m_linePoint.x + over, pt->y});
    }
    // Each end takes one coordinate from the line point, so the value covers one axis: points
    // (0,0) and (10,5) with a line at y = 20 give (0,20) and (10,20), which measures 10.
    p = horizontal ? CDPoint(m_point1.x, m_linePoint.y) : CDPoint(m_linePoint.x, m_point1.y);
    q = horizontal ? CDPoint(m_point2.x, m_linePoint.y) : CDPoint(m_linePoint.x, m_point2.y);
  } else {
    CDPoint a[4];
    GetAlignedPoints(a);
    const CDPoint pairs[2][2] = {{a[0], a[1]}, {a[3], a[2]}};
    for (const auto& pair : pairs) {
      ExtensionOffsets(Distance(pair[0], pair[1]), &gap, &over);
      const CDPoint u = UnitVector(pair[0], pair[1]);
      DrawStroke(dc, pair[0] + u * gap, pair[1] + u * over);
    }
    p = a[1];
    q = a[2];
  }
  DrawStroke(dc, p, q);
  if (!m_measureOnly) DrawArrow(dc, p, q);
  DrawValue(dc, p, q);
  return 1;
}

// The flag is on for this one Draw and then goes to 0, whatever it was before. m_measured is
// refreshed even when the context has no device, since DrawValue formats the value before it
// checks m_dc.
int CFigMeasure::UpdateValue(CDrawContext* viewContext) {
  m_measureOnly = 1;
  const int result = Draw(viewContext);
  m_measureOnly = 0;
  return result;
}

int CFigMeasure::DrawArrow(CDrawContext* dc, CDPoint p, CDPoint q) {
  // w points from the tip q back along the line. With p = (0,0), q = (10,0) and a terminatorLength
  // of 3 it is (-3,0), and the strokes end near (7.18, 1.03) and (7.18, -1.03).
  const CDPoint w = UnitVector(q, p) * CurrentDimensionStyle().terminatorLength;
  DrawStroke(dc, q, q + RotateVector(w, kArrowTurn));
  DrawStroke(dc, q, q + RotateVector(w, -kArrowTurn));
  return 1;
}

std::string CFigMeasure::FormatValue(CDPoint p, CDPoint q, LogFont* font) {
  double ratio = 1.0, dpi = GetDefaultResolution();
  if (FigureServices* services = GetFigureServices()) services->GetDocumentScale(&ratio, &dpi);
  const int unit = GetDisplayUnit();
  double v = Distance(p, q);
  // A ratio of 2 turns a drawn 100 mm into 50, shown as 5 in centimetres. Pixel readings skip the
  // ratio, and the test also avoids dividing by zero.
  if (unit != kUnitPixel && ratio > 0) v /= ratio;
  switch (unit) {
    case kUnitInch: v = ConvertToInch(kUnitMm, v, dpi); break;
    case kUnitPixel: v = ConvertToPixel(kUnitMm, v, dpi); break;
    case kUnitCm: v = ConvertToCm(kUnitMm, v, dpi); break;
    case kUnitMetre: v = ConvertToMetre(kUnitMm, v, dpi); break;
    default: break;
  }
  // Stored before formatting, so it keeps the fraction that the pixel text cuts off: 99.9 is
  // stored, 99 is shown.
  m_measured = v;
  char text[64];
  if (unit == kUnitPixel)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
  else
    std::snprintf(text, sizeof text, "%.6f", v);
  *font = DimensionLogFont();
  return text;
}

// The text runs towards larger x, or towards smaller y in mode 1 and when the x values nearly
// agree. DrawValue passes its own copies, so the arrowhead stays at the second end.
void CFigMeasure::OrderEnds(CDPoint* p, CDPoint* q) const {
  bool swap;
  if (m_mode == 1)
    swap = p->y < q->y;
  else if (std::fabs(p->x - q->x) >= 1e-5)
    swap = q->x < p->x;
  else
    swap = p->y < q->y;
  if (swap) std::swap(*p, *q);
}

int CFigMeasure::DrawValue(CDrawContext* dc, CDPoint p, CDPoint q) {
  LogFont font;
  const std::string text = FormatValue(p, q, &font);
  if (text.empty() || !dc->m_dc) return 1;
  OrderEnds(&p, &q);
  // This replaces the dimension font's height and must come before the font table lookup, the text
  // measuring and the height conversion, which use it.
  font.lfHeight = 15;
  CFigText label;
  label.SetLayer(GetLayer());
  label.SetColour(GetColour());
  label.m_fontIndex = TextFontTable().FindOrAdd(FontEntryOf(font));
  const LogFont previous = dc->m_dc->SelectFont(font);
  const DeviceSize extent = dc->m_dc->GetTextExtent(text);
  dc->m_dc->SelectFont(previous);
  double width = 0, height = 0;
  dc->DeviceToWorldLength(extent.cx, &width);
  dc->DeviceToWorldLength(std::abs(font.lfHeight), &height);
  label.m_width = width;
  label.m_height = height;
  // The value text centred on the dimension line and standing on it (PlaceValueText).
  const double length = Distance(p, q);
  const CDPoint u = UnitVector(p, q);
  // A line of 10 and a text width of 4 start the text 3 from p; a width of 14 gives -2, so a long
  // text sticks out equally at both ends.
  label.m_position = p + u * (length / 2 - width / 2);
  label.m_direction = u;
  label.m_text = text;
  if (!m_measureOnly) label.Draw(dc);
  return 1;
}

}  // namespace quillarc
