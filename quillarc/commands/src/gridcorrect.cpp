/*
 * Turns mouse clicks into the scale, placement and axes of the survey grid, and into the point
 * pairs that warp the raster. RunGridCommandFlow opens the coordinate dialog first and starts
 * COpGridCorrect only if its result calls for one. While picking, OnPoint follows m_mode and
 * m_nStep, collects the values in m_record and goes back through ReopenDialog, which chooses
 * another mode, the correction or the end. While correcting, the clicks fill m_copies in the order
 * of m_next, and FinishPicking writes them back to the document's table before Apply warps.
 * PostEnd leaves the actual ending to the event loop.
 */
#include "gridcorrect.h"

#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/cmdmanager.h"
#include "app/view.h"
#include "figures/rasterlayer.h"
#include "geometry/geometry.h"
#include "lines.h"
#include "rastercorrect.h"
#include "qui/cursor.h"
#include "scale.h"
#include "shell/drawcontext.h"
#include "shell/units.h"

namespace quillarc {

namespace {

// A null document is treated as one without views, so the result is null there too and callers
// have to test it.
CImgPView* FirstView(CImgPDoc* doc) {
  for (qui::CView* v : doc ? doc->Views() : std::vector<qui::CView*>{})
    if (auto* view = dynamic_cast<CImgPView*>(v)) return view;
  return nullptr;
}

// Indexed by mode - 1, so the order must stay measure, pick, three points.
constexpr unsigned kPickCursors[] = {3417, 3424, 3423};
constexpr unsigned kGridCorrectCursor = 3413;

}  // namespace

// ---- texts ----

std::string COpGridCorrect::GetName() const {
  // Tested before m_mode, because a picking that turned into the correction still holds its last
  // picking mode.
  if (Correcting()) return "方眼補正";
  return m_mode == 1 ? "測定" : m_mode == 2 ? "ピック" : "３点指示";
}

std::string COpGridCorrect::GetShortPrompt() const {
  if (Correcting()) {
    // After the last click m_next equals the number of copies, so there is no crossing left to
    // name.
    if (m_next >= static_cast<int>(m_copies.size())) return {};
    char text[64];
    std::snprintf(text, sizeof text, "No.%dを指定", m_copies[static_cast<std::size_t>(m_next)].number);
    return text;
  }
  switch (m_mode) {
    case 1: return m_nStep == 2 ? "終点を指定" : "始点を指定";
    case 2: return "移動する原点を指定";
    default: return m_nStep == 3 ? "" : m_nStep == 2 ? "２点目を指定" : "１点目を指定";
  }
}

std::string COpGridCorrect::GetPrompt() const {
  if (Correcting()) {
    if (m_next >= static_cast<int>(m_copies.size())) return {};
    char text[80];
    std::snprintf(text, sizeof text, "No.%dの点を指定してください。",
                  m_copies[static_cast<std::size_t>(m_next)].number);
    return text;
  }
  switch (m_mode) {
    case 1: return m_nStep == 2 ? "終点を指定してください。" : "始点を指定してください。";
    case 2: return "移動する原点を指定してください。";
    default:
      return m_nStep == 3   ? "３点目を指定してください。"
             : m_nStep == 2 ? "２点目を指定してください。"
                            : "１点目を指定してください。";
  }
}

// ---- lifecycle ----

int COpGridCorrect::Start(CImgPDoc* doc, unsigned id) {
  m_nStep = 1;
  VCKOperate::Start(doc, id);
  if (m_kind == 2) BeginCorrection();
  return 1;
}

// Ending the command from inside one of its own handlers could destroy it while they still run, so
// the work is posted with a zero timer. m_ending lets this happen once and makes the input
// handlers ignore clicks that arrive in between.
void COpGridCorrect::PostEnd() {
  if (m_ending || !m_pDoc) return;
  m_ending = true;
  CImgPDoc* doc = m_pDoc;
  CImgPView* view = m_pView ? m_pView : FirstView(doc);
  QWidget* anchor = view ? view->GetWidget() : nullptr;
  if (!anchor) return;
  // The picking over another command gives the screen back to it; otherwise the default
  // selection follows. Nothing happens when another command has replaced this one.
  const VCKOperate* self = this;
  const bool transparent = doc->m_cmdManager.m_transparent == self;
  // The lambda only compares self with the manager's pointers and never dereferences it, since the
  // command may be gone by then. With the view's widget as context, Qt drops the call if that
  // widget is destroyed first.
  QTimer::singleShot(0, anchor, [doc, self, transparent] {
    COpCmdManager& manager = doc->m_cmdManager;
    if (transparent && manager.m_transparent == self)
      manager.EndCommand(1, 1);
    else if (!transparent && manager.m_main == self)
      manager.OnCmdMsg(kDefaultSelectCommand, nullptr);
  });
}

void COpGridCorrect::Redraw() {
  if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
}

// ---- feedback and points ----

int COpGridCorrect::OnDrawFeedback(CDrawContext* context) {
  if (Correcting() || m_nStep < 2 || !OnRasterDisplay(context)) return 1;
  if (m_mode != 1 && m_mode != 3) return 1;
  DrawXorLine(context->m_dc, m_pt[0], m_pt[1]);
  if (m_mode == 3 && m_nStep == 3) {
    // The y axis: from the first point across the x axis, as far as the third point lies
    // from it and on its side.
    const CDPoint u = UnitVector(m_pt[0], m_pt[1]);
    // d is the signed distance of the third point from the x axis. With the axis along (1, 0), the
    // base at (0, 0) and the third point at (30, 20), d is 20 and the line ends at (0, 20): the 30
    // along the axis drops out.
    const double d = CrossProduct(u, CDPoint(m_pt[3].x - m_pt[2].x, m_pt[3].y - m_pt[2].y));
    DrawXorLine(context->m_dc, m_pt[2], CDPoint(m_pt[2].x - u.y * d, m_pt[2].y + u.x * d));
  }
  return 1;
}

int COpGridCorrect::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_ending) return 1;
  if (Correcting()) {
    if (m_next >= static_cast<int>(m_copies.size())) return 1;
    m_nStep = 2;
    SetBasePoint(snap);
    GridLabel& copy = m_copies[static_cast<std::size_t>(m_next)];
    // The pick stays in the copy for now; the document's table receives it in FinishPicking.
    copy.pickedPoint = snap;
    copy.picked = 1;
    ++m_next;
    if (m_next < static_cast<int>(m_copies.size()))
      ZoomTo(m_next);
    else
      FinishPicking();
    return 1;
  }
  switch (m_mode) {
    case 1:
      if (m_nStep != 2) {
        // Both ends start on the same spot, so the feedback line has no length until the mouse
        // moves.
        m_pt[0] = m_pt[1] = snap;
        SetBasePoint(snap);
        m_nStep = 2;
        return 1;
      }
      m_pt[1] = snap;
      // The constraint may move the point, so the base point and the measured length are taken
      // after it.
      ConstrainAngle(flags, m_pt[0], &m_pt[1], false);
      SetBasePoint(m_pt[1]);
      Measure();
      return 1;
    case 2:
      m_record.placeX = snap.x;
      m_record.placeY = snap.y;
      SetBasePoint(snap);
      ReopenDialog();
      return 1;
    default:
      if (m_nStep == 3) {
        // The sweep from the second point to this one decides the y sense: a quarter turn gives
        // flipY 0, three quarters give 1, and exactly half a turn also gives 1.
        m_pt[3] = snap;
        // The grid's y runs against the drawing's sense when the third point lies half a
        // turn or more counter-clockwise from the second.
        m_record.flipY = SweepAngle(m_pt[2], m_pt[1], m_pt[3]) >= std::numbers::pi ? 1 : 0;
        Redraw();
        ReopenDialog();
      } else if (m_nStep == 2) {
        m_pt[1] = snap;
        ConstrainAngle(flags, m_pt[0], &m_pt[1], false);
        SetBasePoint(m_pt[1]);
        // The y axis starts at the first point. Setting the third point there as well gives its
        // feedback line no length at first.
        m_pt[2] = m_pt[3] = m_pt[0];
        m_record.angle = LineAngle(m_pt[0], m_pt[1]);
        m_nStep = 3;
        Redraw();
      } else {
        // The first of the three points is also the grid's origin, so it goes into the record as
        // the placement.
        m_pt[0] = m_pt[1] = snap;
        SetBasePoint(snap);
        m_record.placeX = snap.x;
        m_record.placeY = snap.y;
        m_nStep = 2;
        Redraw();
      }
      return 1;
  }
}

// Moves only the end that the current step is stretching: the second point in step 2, the third in
// step 3. Picking the origin has nothing to stretch.
int COpGridCorrect::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (Correcting() || m_ending) return 1;
  if (m_nStep == 2 && (m_mode == 1 || m_mode == 3)) {
    m_pt[1] = snap;
    ConstrainAngle(flags, m_pt[0], &m_pt[1], true);
  } else if (m_nStep == 3 && m_mode == 3) {
    m_pt[3] = snap;
    ConstrainAngle(flags, m_pt[2], &m_pt[3], true);
  }
  return 1;
}

int COpGridCorrect::OnEnterInput() { return EnterTypedPoint(this); }

int COpGridCorrect::OnBack(unsigned, qui::CPoint) {
  if (m_ending) return 1;
  if (Correcting()) {
    // The earlier pick stays in its copy until the next click overwrites it.
    if (m_next > 0) {
      --m_next;
      ZoomTo(m_next);
      return 1;
    }
    // Nothing picked yet: the crossings are chosen again.
    for (GridLabel& label : m_pDoc->m_gridLabels) label.picked = 0;
    CDlgGridCorrect dialog(m_pDoc);
    // The list may take crossings out of use, so OK starts over with fresh copies. Any other
    // answer hides the grid, restores the zoom and ends the command.
    if (dialog.DoModal(m_pView) == 1) {
      BeginCorrection();
      return 1;
    }
    m_pDoc->m_gridShown = 0;
    if (CImgPView* view = m_pView ? m_pView : FirstView(m_pDoc)) view->SaveRestoreZoom(1);
    Redraw();
    PostEnd();
    return 1;
  }
  // Only the step goes back; the next clicks overwrite m_pt and the record. From step 1, or when
  // picking the origin, going back means the dialog again.
  if (m_nStep >= 2 && (m_mode == 1 || m_mode == 3)) {
    --m_nStep;
    return 1;
  }
  ReopenDialog();
  return 1;
}

// ---- picking ----

void COpGridCorrect::Measure() {
  CDlgScale2Pt dialog;
  dialog.m_measured = Distance(m_pt[0], m_pt[1]);
  HideFeedback();
  dialog.DoModal(m_pView);
  // Whichever way the dialog closed, its lengths (display unit) give the scale.
  const double m = dialog.m_measured, r = dialog.m_real;
  // Written as !(x > 0) so that a NaN falls back to 1:1 together with zero and negative lengths.
  if (!(m > 0) || !(r > 0)) {
    m_record.numerator = m_record.denominator = 1;
  } else if (m >= r) {
    // Capped at 32000, the dialog's largest value, so the record it reopens with is valid.
    m_record.numerator = static_cast<int>(std::min(m / r, 32000.0));
    m_record.denominator = 1;
  } else {
    // The smaller side becomes 1 and the other the quotient with its fraction cut off: measured 5
    // and real 100 give 1:20, measured 7 and real 2 give 3:1. The cap is applied before the cast,
    // which keeps the value within int.
    m_record.numerator = 1;
    m_record.denominator = static_cast<int>(std::min(r / m, 32000.0));
  }
  Redraw();
  ReopenDialog();
}

void COpGridCorrect::ReopenDialog() {
  m_nStep = 1;
  HideFeedback();
  CDlgCoordManage dialog(m_pDoc);
  // Replaces the values the constructor took from the document, which does not yet have what was
  // picked.
  dialog.SetValues(m_record);
  dialog.DoModal(m_pView);
  m_record = dialog.GetValues();
  const int result = dialog.m_result;
  // Relies on the three picking results being consecutive. kPick is 4, which gives mode 2 and the
  // second cursor.
  if (result >= CDlgCoordManage::kMeasure && result <= CDlgCoordManage::kThreePoints) {
    m_mode = result - 2;
    m_pDoc->m_cmdManager.SetCommandCursor(this, kPickCursors[m_mode - 1]);
  } else if (result == CDlgCoordManage::kApplied && m_kind == 3) {
    // BeginCorrection sets m_started, and from then on Correcting() holds although m_kind stays 3.
    if (RunGridDialogs(m_pDoc, m_pView))
      BeginCorrection();
    else
      PostEnd();
  } else {
    PostEnd();
  }
  Redraw();
}

// ---- the grid correction ----

void COpGridCorrect::RebuildCopies() {
  // Keeps the table's order, which FinishPicking needs to put each copy back on its own label.
  m_copies.clear();
  for (const GridLabel& label : m_pDoc->m_gridLabels)
    if (label.shown) m_copies.push_back(label);
}

void COpGridCorrect::BeginCorrection() {
  RebuildCopies();
  m_next = 0;
  m_started = 1;
  m_nStep = 1;
  ZoomTo(0);
  UpdatePrompts(1);
}

void COpGridCorrect::ZoomTo(int index) {
  CImgPView* view = m_pView ? m_pView : FirstView(m_pDoc);
  if (!view || index < 0 || index >= static_cast<int>(m_copies.size())) return;
  // One grid cell around the crossing fills the view.
  const double ratio = m_pDoc->GetScaleRatio();
  // The metre spacing becomes millimetres on the drawing: 100 m at a ratio of 0.001 gives 100 mm,
  // so the window reaches 50 mm to either side of the crossing.
  const double sx = ConvertToMm(kUnitMetre, m_pDoc->m_gridStepX, 0) * ratio;
  const double sy = ConvertToMm(kUnitMetre, m_pDoc->m_gridStepY, 0) * ratio;
  const CDPoint c = m_copies[static_cast<std::size_t>(index)].world;
  view->ZoomToWindow(CDPoint(c.x - sx / 2, c.y - sy / 2), CDPoint(c.x + sx / 2, c.y + sy / 2));
}

void COpGridCorrect::FinishPicking() {
  std::size_t k = 0;
  // Pairs the k-th crossing in use with the k-th copy. With crossing 2 of 1, 2, 3 out of use, the
  // copies are 1 and 3, and they return to those labels. This holds only while the shown flags are
  // unchanged since RebuildCopies.
  for (GridLabel& label : m_pDoc->m_gridLabels)
    if (label.shown && k < m_copies.size()) label = m_copies[k++];
  CImgPView* view = m_pView ? m_pView : FirstView(m_pDoc);
  if (view) view->SaveRestoreZoom(1);
  HideFeedback();
  CDlgGridCorrect dialog(m_pDoc);
  if (dialog.DoModal(m_pView) == 1) {
    // The user may have taken crossings out of use.
    RebuildCopies();
    Apply();
  }
  // The grid is hidden whether or not the list was confirmed.
  m_pDoc->m_gridShown = 0;
  Redraw();
  PostEnd();
}

void COpGridCorrect::Apply() {
  // Only crossings that were clicked move, each onto its place in the grid.
  std::vector<CDPoint> from, to;
  for (const GridLabel& copy : m_copies) {
    if (!copy.picked) continue;
    // Both vectors grow together, since equal indexes form a pair.
    from.push_back(copy.pickedPoint);
    to.push_back(copy.world);
  }
  WarpByPairs(m_pDoc, from.data(), to.data(), static_cast<int>(from.size()), 1.0);
  if (CRasterLayer* layer = m_pDoc->Layer(m_pDoc->m_currentLayer)) layer->UpdateSelectionFlag();
}

// ---- the manager's flow ----

bool RunGridDialogs(CImgPDoc* doc, qui::CWnd* parent) {
  if (!doc) return false;
  CDlgGridPitch pitch(doc);
  if (pitch.DoModal(parent) != 1) return false;
  // The pitch dialog has stored the spacing in the document by now, so the grid can be built from
  // it. It is shown before the list opens and stays shown on success, until the correction ends.
  doc->BuildGridLines();
  doc->m_gridShown = 1;
  doc->UpdateAllViews(nullptr);
  CDlgGridCorrect points(doc);
  if (points.DoModal(parent) == 1) return true;
  doc->m_gridShown = 0;
  doc->UpdateAllViews(nullptr);
  return false;
}

void RunGridCommandFlow(COpCmdManager* manager, unsigned id) {
  CImgPDoc* doc = manager ? manager->m_document : nullptr;
  if (!doc) return;
  CImgPView* view = FirstView(doc);
  const bool grid = id == kGridCorrectCommand;
  // Saved before anything zooms to a crossing; FinishPicking and OnBack call it with 1 when the
  // correction is over.
  if (grid && view) view->SaveRestoreZoom(0);
  CDlgCoordManage dialog(doc);
  dialog.DoModal(view);
  const int result = dialog.m_result;
  if (result >= CDlgCoordManage::kMeasure && result <= CDlgCoordManage::kThreePoints) {
    const int mode = result - 2;
    manager->StartCommand(new COpGridCorrect(grid ? 3 : 1, mode, dialog.GetValues()), id, kPickCursors[mode - 1],
                          grid ? 0 : 1);
    return;
  }
  // For the scale setting the dialog's OK has already applied everything, so only the grid
  // correction goes on.
  if (!grid || result != CDlgCoordManage::kApplied) return;
  if (RunGridDialogs(doc, view))
    manager->StartCommand(new COpGridCorrect(2, 0, dialog.GetValues()), id, kGridCorrectCursor, 0);
}

}  // namespace quillarc
