/*
 * Measures a distance or an angle between picked points and shows it in a dialog, and zooms the
 * view to a picked rectangle. Each command gathers its points step by step, with m_nStep saying
 * which point is awaited and which part of the band is drawn. The last pick of a measurement runs
 * the dialog while the band stays visible, then returns to step 0. The zoom instead hands over to
 * another command through the event loop.
 */
#include "measure.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <numbers>

#include "app/document.h"
#include "app/view.h"
#include "endpoints.h"
#include "figures/linefigs.h"
#include "geometry/geometry.h"
#include "lines.h"
#include "qui/app.h"
#include "qui/frame.h"
#include "shapedialogs.h"
#include "shell/drawcontext.h"
#include "shell/units.h"

namespace quillarc {

// ---- result dialog ----

std::string CDlgMeasureResult::Text() const {
  char text[64];
  // The value is in radians for the angle dialog and in millimetres otherwise: pi / 2 shows as
  // 90.000000, and 10 mm at a drawing scale ratio of 0.01 shows as 1000.000000 in millimetres.
  if (TemplateId() == kAngleResultDialog) {
    std::snprintf(text, sizeof text, "%.6f", m_value * 180 / std::numbers::pi);
  } else {
    // Pixels count the raster itself, which the drawing scale leaves as it is; every
    // other unit shows the real size.
    const double shown = DialogUnitFromMm(m_value) / (GetDisplayUnit() == kUnitPixel ? 1.0 : DrawingScaleRatio());
    std::snprintf(text, sizeof text, "%.6f", shown);
  }
  return text;
}

bool CDlgMeasureResult::OnInitDialog() {
  const bool angle = TemplateId() == kAngleResultDialog;
  SetDialogLabel(this, angle ? kCtrlAngleResult : kCtrlDistanceResult, Text().c_str());
  // Only the distance dialog gets a unit label, since its unit follows the display setting.
  if (!angle) SetDialogLabel(this, kCtrlDistanceUnit, GetDisplayUnitName());
  return true;
}

namespace {

// Runs the result dialog with the rubber band showing.
void ShowResult(VCKOperate* command, unsigned templateId, double value) {
  // DoModal returns once the dialog is closed, so the busy flag and the band last exactly as long
  // as it does. Both must be undone afterwards, so no path may leave in between.
  command->ShowFeedback();
  command->m_bBusy = 1;
  CDlgMeasureResult dialog(templateId, value);
  dialog.DoModal(nullptr);
  command->m_bBusy = 0;
  command->HideFeedback();
}

}  // namespace

// ---- distance ----

int COpMeasureDistance::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  DrawXorLine(context->m_dc, m_pt[0], m_pt[1]);
  return 1;
}

int COpMeasureDistance::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    m_pt[0] = m_pt[1] = snap;
    SetBasePoint(snap);
    m_nStep = 1;
    return 1;
  }
  m_pt[1] = snap;
  // Coinciding points give no direction to constrain, so the angle step is skipped; the result is
  // still shown.
  if (PointsDiffer(m_pt[0], m_pt[1])) {
    ConstrainAngle(flags, m_pt[0], &m_pt[1], false);
    SetBasePoint(m_pt[1]);
  }
  ShowResult(this, kDistanceResultDialog, Distance(m_pt[0], m_pt[1]));
  // Reset after the dialog, because OnDrawFeedback draws no band at step 0.
  m_nStep = 0;
  return 1;
}

int COpMeasureDistance::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  return 1;
}

int COpMeasureDistance::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) return 0;
  m_pt[1] = snap;
  ConstrainAngle(flags, m_pt[0], &m_pt[1], true);
  return 1;
}

int COpMeasureDistance::OnEnterInput() { return EnterTypedPoint(this); }

// ---- angle ----

std::string COpMeasureAngle::GetShortPrompt() const {
  switch (m_nStep) {
    case 1: return "１点目を指定";
    case 2: return "２点目を指定";
    default: return "中心点を指定";
  }
}

std::string COpMeasureAngle::GetPrompt() const {
  switch (m_nStep) {
    case 1: return "１点目を指定してください。";
    case 2: return "２点目を指定してください。";
    default: return "中心点を指定してください";
  }
}

int COpMeasureAngle::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  DrawXorLine(context->m_dc, m_pt[0], m_pt[1]);
  // The second leg and the arc wait until the third point has left the second, as both start out
  // equal.
  if (m_nStep >= 2 && PointsDiffer(m_pt[1], m_pt[2])) {
    DrawXorLine(context->m_dc, m_pt[0], m_pt[2]);
    // The arc's radius is a third of the shorter leg, so it stays within both: legs of 30 and 60
    // give 10.
    const double r = std::min(Distance(m_pt[0], m_pt[1]), Distance(m_pt[0], m_pt[2])) / 3;
    // A drag can put a leg's end on the centre, which leaves no arc to draw.
    if (r > 0) {
      CFigArc arc;
      InitFigureAttr(&arc);
      arc.m_centre = m_pt[0];
      arc.m_radius = r;
      PointTowards(m_pt[0], m_pt[1], r, &arc.m_start);
      PointTowards(m_pt[0], m_pt[2], r, &arc.m_end);
      DrawFigureXor(context->m_dc, &arc, R2_NOTXORPEN, nullptr, 0);
    }
  }
  return 1;
}

int COpMeasureAngle::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  switch (m_nStep) {
    // The centre is m_pt[0] and the legs end at m_pt[1] and m_pt[2]. Each pick also fills the next
    // slot, so the new leg is drawn from a known point.
    case 0: m_pt[0] = m_pt[1] = snap; break;
    case 1:
      // A leg on the centre has no direction.
      if (PointsIdentical(snap, m_pt[0])) return 0;
      m_pt[1] = m_pt[2] = snap;
      break;
    default:
      // Refusing keeps the step at 2, so the second leg can be picked again.
      if (PointsIdentical(snap, m_pt[0])) return 0;
      m_pt[2] = snap;
      SetBasePoint(snap);
      ShowResult(this, kAngleResultDialog, SweepAngle(m_pt[0], m_pt[1], m_pt[2]));
      m_nStep = 0;
      return 1;
  }
  SetBasePoint(snap);
  ++m_nStep;
  return 1;
}

int COpMeasureAngle::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  // Goes back one point at a time and puts the pointer on the point to be picked again: from step
  // 2 that is m_pt[1].
  --m_nStep;
  PutCursorOn(*this, m_pt[m_nStep]);
  return 1;
}

int COpMeasureAngle::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) return 0;
  m_pt[m_nStep == 1 ? 1 : 2] = snap;
  return 1;
}

int COpMeasureAngle::OnEnterInput() { return EnterTypedPoint(this); }

// ---- partial zoom ----

int COpZoomArea::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  DrawXorRect(context->m_dc, m_first, m_second);
  return 1;
}

int COpZoomArea::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    m_nStep = 1;
    m_first = m_second = snap;
    return 1;
  }
  m_second = snap;
  // A rectangle without width or height cannot be zoomed to; the first corner stays and another
  // second corner is awaited.
  if (m_first.x == m_second.x || m_first.y == m_second.y) return 1;
  // With the step already at 0, a redraw during the zoom shows no rectangle.
  m_nStep = 0;
  // The corners may be picked in any order: (50,10) and (20,40) become (20,10) and (50,40).
  if (m_pView)
    m_pView->ZoomToWindow(CDPoint(std::min(m_first.x, m_second.x), std::min(m_first.y, m_second.y)),
                          CDPoint(std::max(m_first.x, m_second.x), std::max(m_first.y, m_second.y)));
  // The add-drawing command cannot go on after a zoom: the default selection follows it.
  const unsigned next = m_pDoc && m_pDoc->m_cmdManager.m_nMainID == 33613 ? 33451 : 33101;
  if (qui::CWinApp* app = qui::AfxGetApp(); app && app->GetMainWnd()) {
    qui::CMDIFrameWnd* frame = app->GetMainWnd();
    // The command is sent from the event loop, after OnPoint has returned, so this command is not
    // replaced while its own code still runs. With the frame's widget as context, the call is
    // dropped if the widget is destroyed first.
    QTimer::singleShot(0, frame->GetWidget(), [frame, next] { frame->SendCommand(next); });
  }
  return 1;
}

int COpZoomArea::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  return 1;
}

int COpZoomArea::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  m_second = snap;
  return 1;
}

int COpZoomArea::OnEnterInput() { return EnterTypedPoint(this); }

}  // namespace quillarc
