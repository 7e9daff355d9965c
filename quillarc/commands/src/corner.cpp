/*
 * Rounds or chamfers the corner of two picked lines. Two clicks, or points typed on the command
 * line, store the lines' indices; a modal dialog then supplies kind and size, and Fillet or
 * Chamfer computes the geometry, opens an undo record, trims both lines through CutBack and adds
 * the arc or line between them. A size the geometry refuses brings the dialog back. The indices
 * hold only while the figure list is unchanged, so OnFiguresChanged returns the command to its
 * first step.
 */
#include "corner.h"

#include <QRadioButton>
#include <cmath>
#include <memory>
#include <numbers>

#include "app/document.h"
#include "app/undo.h"
#include "app/view.h"
#include "figures/linefigs.h"
#include "geometry/geometry.h"
#include "qui/msgbox.h"
#include "shell/units.h"

namespace quillarc {

namespace {

constexpr unsigned kCornerFailed = 50025;

bool PixelUnit() { return GetDisplayUnit() == kUnitPixel; }
// Divides a drawing length into a real one, and multiplies it back. At a ratio of 0.01 a stored 5
// mm is shown as 500 mm, and 500 read back gives 5. Pixels are not scaled.
double ScaleOf() { return PixelUnit() ? 1.0 : DrawingScaleRatio(); }

}  // namespace

int& CornerMode() {
  static int mode = 0;
  return mode;
}

double& CornerSize() {
  static double size = 5.0;
  return size;
}

// ---- dialog ----

CDlgCorner::CDlgCorner() : qui::CDialog(kCornerDialog) {
  m_mode = CornerMode();
  // Holds the real size until OnOK, which leaves the drawing size here for the caller.
  m_size = DialogUnitFromMm(CornerSize()) / ScaleOf();
}

bool CDlgCorner::OnInitDialog() {
  if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(m_mode == 1 ? kCtrlChamfer : kCtrlRounding)))
    radio->setChecked(true);
  SetDialogNumber(this, kCtrlCornerSize, m_size);
  SetDialogLabel(this, kCtrlUnit1, GetDisplayUnitName());
  return true;
}

void CDlgCorner::OnOK() {
  double dpi = 0, lo = 0, hi = 0, size = 0;
  GetDocumentDpi(&dpi);
  GetLengthInputRange(&lo, &hi, dpi);
  // The limits are divided by the scale like the size itself, because the field holds a real
  // length. A rejected number leaves the dialog open with both members unchanged.
  if (!ReadDialogNumber(this, kCtrlCornerSize, DialogUnitFromMm(lo) / ScaleOf(), DialogUnitFromMm(hi) / ScaleOf(),
                        false, &size))
    return;
  const auto* chamfer = qobject_cast<QRadioButton*>(GetDlgItem(kCtrlChamfer));
  m_mode = chamfer && chamfer->isChecked() ? 1 : 0;
  m_size = size * ScaleOf();
  qui::CDialog::OnOK();
}

// ---- command ----

std::string COpCorner::GetShortPrompt() const {
  switch (m_nStep) {
    case 1: return "直線2を指定";
    case 2: return "角処理を実行";
    default: return "直線1を指定";
  }
}

std::string COpCorner::GetPrompt() const { return GetShortPrompt() + "してください。"; }

int COpCorner::OnLButtonDown(unsigned, qui::CPoint device, CImgPView* view) {
  if (!m_pDoc || !view) return 0;
  m_pView = view;
  CDPoint p;
  view->ClientToWorld(device, &p);
  CFigGroup& list = m_pDoc->m_figures;
  CFigSelection& selection = m_pDoc->m_selection;
  int index = -1;
  double d2 = 0;
  const bool line = list.NearestFigureIndex(&p, &index, &d2) && list.GetAt(index)->GetType() == kFigLine;
  if (m_nStep == 0) {
    // The nearest figure must be a line and must end up selected by the pick; otherwise the
    // command stays at the first step.
    if (!line || !list.PickAt(&p, 0, &selection) || !list.GetAt(index)->IsSelected()) {
      UpdatePrompts(1);
      return 0;
    }
    SetBasePoint(p);
    m_nFirstLine = index;
    m_nStep = 1;
    m_pDoc->UpdateAllViews(nullptr);
    UpdatePrompts(1);
    return 1;
  }
  if (!line) {
    UpdatePrompts(1);
    return 1;
  }
  m_nSecondLine = index;
  const auto* a = static_cast<const CFigLine*>(list.GetAt(m_nFirstLine));
  const auto* b = static_cast<const CFigLine*>(list.GetAt(m_nSecondLine));
  CDPoint shared;
  // Exactly one common end is required, since that end becomes the corner. On failure the first
  // line stays picked and another second line can be clicked.
  if (CountSharedEnds(a->m_start, a->m_end, b->m_start, b->m_end, &shared) != 1) {
    UpdatePrompts(1);
    return 0;
  }
  if (!list.PickAt(&p, 0, &selection)) return 1;
  m_pDoc->UpdateAllViews(nullptr);
  for (;;) {
    // The step is raised just long enough to show the third prompt; while the dialog is open it is
    // 1 again.
    ++m_nStep;
    UpdatePrompts(1);
    --m_nStep;
    CDlgCorner dialog;
    m_bBusy = 1;
    const bool ok = dialog.DoModal(nullptr) == qui::IDOK;
    m_bBusy = 0;
    if (!ok) break;
    // Stored before the geometry is tried, so after a failure the dialog reopens with the values
    // just entered. Cancel is then the other way out of the loop.
    CornerMode() = dialog.m_mode;
    CornerSize() = DialogUnitToMm(dialog.m_size);
    if ((CornerMode() == 1 ? Chamfer(CornerSize()) : Fillet(CornerSize()))) break;
  }
  m_nStep = 0;
  m_pDoc->ClearSelection(0);
  m_pDoc->UpdateAllViews(nullptr);
  UpdatePrompts(1);
  return 1;
}

void COpCorner::CutBack(CDPoint corner, const CDPoint cut[2]) {
  auto* a = static_cast<CFigLine*>(m_pDoc->m_figures.GetAt(m_nFirstLine));
  auto* b = static_cast<CFigLine*>(m_pDoc->m_figures.GetAt(m_nSecondLine));
  // The cut points come in no fixed order relative to the lines, so the one on the first line is
  // looked up. This has to happen before either end moves, as the test uses the uncut segment.
  const int i = PointOnSegment(a->m_start, a->m_end, cut[1]) ? 1 : 0;
  (PointsEqual(a->m_start, corner) ? a->m_start : a->m_end) = cut[i];
  (PointsEqual(b->m_start, corner) ? b->m_start : b->m_end) = cut[1 - i];
  m_pDoc->m_figures.NoteEdited(m_nFirstLine);
  m_pDoc->m_figures.NoteEdited(m_nSecondLine);
}

int COpCorner::Fillet(double radius) {
  const auto* a = static_cast<const CFigLine*>(m_pDoc->m_figures.GetAt(m_nFirstLine));
  const auto* b = static_cast<const CFigLine*>(m_pDoc->m_figures.GetAt(m_nSecondLine));
  CDPoint corner, centre, tangent[2];
  if (!FilletCorner(a->m_start, a->m_end, b->m_start, b->m_end, radius, &corner, &centre, tangent)) {
    qui::MessageBoxId(kCornerFailed, qui::MB_OK | qui::MB_ICONEXCLAMATION);
    return 0;
  }
  m_pDoc->SetModifiedFlag(1);
  int pair[2] = {m_nFirstLine, m_nSecondLine};
  // The record is opened before CutBack moves an end and finished once the arc is added, so one
  // undo covers all three changes.
  if (!m_pDoc->m_undo.CreateRecord(UndoStretchAdd, pair, 0)) return 1;
  auto arc = std::make_unique<CFigArc>();
  InitFigureAttr(arc.get());
  arc->m_lineType = a->m_lineType;
  arc->m_widthIndex = a->m_widthIndex;
  arc->m_centre = centre;
  arc->m_radius = radius;
  // The arc runs anticlockwise on the page from start to end: the short way round.
  constexpr double kPi = std::numbers::pi;
  // Adding 4π keeps the operand of fmod positive. With tangents at 350° and 80° the sum is 80 -
  // 350 + 720 = 450, which leaves 90, so the order stands; swapped, it leaves 270 and the ends are
  // exchanged.
  const bool shortWay =
      std::fmod(AngleOnPage(centre, tangent[1]) - AngleOnPage(centre, tangent[0]) + 4 * kPi, 2 * kPi) <= kPi;
  arc->m_start = shortWay ? tangent[0] : tangent[1];
  arc->m_end = shortWay ? tangent[1] : tangent[0];
  CutBack(corner, tangent);
  // On success the figure list owns the arc; otherwise the unique_ptr deletes it.
  if (m_pDoc->m_figures.AddFigure(arc.get())) arc.release();
  m_pDoc->m_undo.FinishRecord(1);
  return 1;
}

int COpCorner::Chamfer(double depth) {
  const auto* a = static_cast<const CFigLine*>(m_pDoc->m_figures.GetAt(m_nFirstLine));
  const auto* b = static_cast<const CFigLine*>(m_pDoc->m_figures.GetAt(m_nSecondLine));
  CDPoint corner, cut[2];
  if (!ChamferCorner(a->m_start, a->m_end, b->m_start, b->m_end, depth, &corner, cut)) {
    qui::MessageBoxId(kCornerFailed, qui::MB_OK | qui::MB_ICONEXCLAMATION);
    return 0;
  }
  m_pDoc->SetModifiedFlag(1);
  int pair[2] = {m_nFirstLine, m_nSecondLine};
  if (!m_pDoc->m_undo.CreateRecord(UndoStretchAdd, pair, 0)) return 1;
  auto line = std::make_unique<CFigLine>();
  InitFigureAttr(line.get());
  line->m_lineType = a->m_lineType;
  line->m_widthIndex = a->m_widthIndex;
  // Either order of the cut points draws the same line, and CutBack finds out for itself which
  // point belongs to which line.
  line->m_start = cut[0];
  line->m_end = cut[1];
  CutBack(corner, cut);
  if (m_pDoc->m_figures.AddFigure(line.get())) line.release();
  m_pDoc->m_undo.FinishRecord(1);
  return 1;
}

// Drops the first pick and goes back to the first step; with nothing picked yet it returns 0.
int COpCorner::OnRButtonDown(unsigned, qui::CPoint, CImgPView* view) {
  if (m_nStep == 0 || !m_pDoc) return 0;
  if (view) m_pView = view;
  const bool had = m_pDoc->m_selection.m_total > 0;
  m_pDoc->ClearSelection(0);
  if (had) m_pDoc->UpdateAllViews(nullptr);
  m_nStep = 0;
  UpdatePrompts(1);
  return 1;
}

// A typed point is turned into a client position and handled as a click, so both kinds of input
// follow the same steps. It needs a view, either passed in or kept from an earlier event.
int COpCorner::OnKeyEnter(CImgPView* view) {
  if (view) m_pView = view;
  CDPoint p;
  const int status = GetCmdLinePoint(&p);
  if (status != kInputRead) {
    ShowInputError(status);
    return 0;
  }
  if (!m_pView) return 0;
  qui::CPoint client;
  m_pView->WorldToClient(p, &client);
  OnLButtonDown(0, client, m_pView);
  UpdatePrompts(1);
  return 1;
}

// The stored indices may now refer to other figures, so the pick starts again.
void COpCorner::OnFiguresChanged() {
  m_nStep = 0;
  if (m_pDoc) m_pDoc->ClearFigureSelection();
}

}  // namespace quillarc
