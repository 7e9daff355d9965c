/*
 * Measures two clicked points like a dimension, then shifts picked points of the drawing's figures
 * so that the measure takes a typed value. OnPoint drives the run through m_nStep: 0 and 1 set the
 * measured points, 2 the mark's place, 3 and 4 the corners of a pick window. After steps 2 and 4
 * RunDialog opens the modal dialog, whose result leads back to step 3, into ApplyChange, or to a
 * fresh start. Picks gather in m_affected over several windows as raw figure pointers, so
 * OnFiguresChanged drops them.
 */
#include "measurechange.h"

#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/document.h"
#include "app/undo.h"
#include "app/view.h"
#include "figures/figfill.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "geometry/geometry.h"
#include "lines.h"
#include "shapedialogs.h"
#include "shell/drawcontext.h"

namespace quillarc {

// ---- dialog ----

bool CDlgMeasureChange::OnInitDialog() {
  SetDialogNumber(this, kCtrlMeasureValue, m_value);
  if (QWidget* ok = GetDlgItem(1)) ok->setEnabled(m_enableOK != 0);
  for (int id : {kMeasurePickPoints, kMeasureReleasePoints})
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(static_cast<unsigned>(id))))
      QObject::connect(button, &QPushButton::clicked, [this, id] { EndWith(id); });
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kCtrlMeasureValue))) {
    edit->setFocus();
    edit->selectAll();
  }
  return true;
}

// A text that does not read as a number leaves the dialog open and m_value as it was. Otherwise
// the value is stored before the dialog ends, since RunDialog reads m_value once DoModal returns.
void CDlgMeasureChange::EndWith(int result) {
  double value = 0;
  if (!ReadDialogNumber(this, kCtrlMeasureValue, -1e300, 1e300, false, &value)) return;
  m_value = value;
  EndDialog(result);
}

void CDlgMeasureChange::OnOK() {
  if (m_enableOK) EndWith(qui::IDOK);
}

// ---- command ----

namespace {

const char* const kShortPrompts[] = {"測定点１を指定", "測定点２を指定", "表示位置を指定", "影響範囲(1点目)を指定",
                                     "影響範囲(2点目)を指定"};

// The four extreme points of a circle: its centre plus the radius turned by 0, pi/2,
// pi and 3 pi/2.
void CircleExtremes(const CFigCirc& c, CDPoint out[4]) {
  out[0] = {c.m_centre.x + c.m_radius, c.m_centre.y};
  out[1] = {c.m_centre.x, c.m_centre.y - c.m_radius};
  out[2] = {c.m_centre.x - c.m_radius, c.m_centre.y};
  out[3] = {c.m_centre.x, c.m_centre.y + c.m_radius};
}

void OvalExtremes(const CFigOval& e, CDPoint out[4]) {
  for (int k = 0; k < 4; ++k) out[k] = e.PointAt(k * std::numbers::pi / 2);
}

// Arcs and elliptic arcs move whole: centre and both ends.
template <typename Arc>
void MoveArc(Arc* arc, CDPoint offset) {
  arc->m_centre = arc->m_centre + offset;
  arc->m_start = arc->m_start + offset;
  arc->m_end = arc->m_end + offset;
}

}  // namespace

// The centre takes part in the test but is not recorded: the arc gets crosses at its two ends
// only, although ApplyChange later moves all three points.
template <typename Arc, typename Inside>
void COpMeasureChange::RecordWholeArc(int index, Arc& arc, Inside inside) {
  if (!inside(arc.m_centre) || !inside(arc.m_start) || !inside(arc.m_end)) return;
  Record(index, &arc, 0, arc.m_start);
  Record(index, &arc, 1, arc.m_end);
}

int COpMeasureChange::Kind() const { return m_nID == 33758 ? 0 : m_nID == 33759 ? 1 : 2; }

std::string COpMeasureChange::GetShortPrompt() const {
  if (m_bDialogOpen) return "測定変更を設定";
  return kShortPrompts[m_nStep >= 0 && m_nStep <= 4 ? m_nStep : 3];
}

std::string COpMeasureChange::GetPrompt() const {
  if (m_bDialogOpen) return "測定変更を設定";
  return GetShortPrompt() + "してください。";
}

// Only the component that the kind measures counts: (0, 0) and (0, 50) can be measured vertically
// or along the points, but not horizontally.
bool COpMeasureChange::Measurable() const {
  switch (Kind()) {
    case 0: return m_ptMeas1.x != m_ptMeas2.x;
    case 1: return m_ptMeas1.y != m_ptMeas2.y;
    default: return m_ptMeas1.x != m_ptMeas2.x || m_ptMeas1.y != m_ptMeas2.y;
  }
}

int COpMeasureChange::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (!m_pDoc) return 0;
  CDPoint p = snap;
  switch (m_nStep) {
    case 0:
      m_ptMeas1 = m_ptMeas2 = p;
      m_nStep = 1;
      return 1;
    case 1:
      ConstrainAngle(flags, m_ptMeas1, &p, false);
      m_ptMeas2 = p;
      // A measure of 0 along its direction could not be scaled to any value.
      if (!Measurable()) return 0;
      m_ptPlace = m_ptMeas2;
      m_nStep = 2;
      return 1;
    case 2:
      if (Kind() == 2) ConstrainAngle(flags, m_ptMeas2, &p, false);
      m_ptPlace = p;
      // The step leaves 2 before the dialog opens, so OnDrawFeedback stops drawing the rubber band
      // and shows only the finished mark. RunDialog then sets the step that follows.
      m_nStep = 0;
      MakeMark();
      Repaint();
      RunDialog();
      return 1;
    case 3:
      m_ptWin1 = m_ptWin2 = p;
      m_nStep = 4;
      return 1;
    case 4:
      m_ptWin2 = p;
      m_nStep = 5;
      if (m_bAddMode)
        AddPointsInWindow();
      else
        RemovePointsInWindow();
      m_nStep = 3;
      Repaint();
      RunDialog();
      return 1;
    default: return 0;
  }
}

void COpMeasureChange::MakeMark() {
  m_pMark = std::make_unique<CFigMeasure>();
  InitFigureAttr(m_pMark.get());
  m_pMark->m_mode = Kind();
  m_pMark->m_point1 = m_ptMeas1;
  m_pMark->m_point2 = m_ptMeas2;
  m_pMark->m_linePoint = m_ptPlace;
  // The value the mark shows: the distance along the kind's direction at real size in
  // the display unit, measured here rather than by a later paint.
  LogFont font;
  // Zeroing the other coordinate leaves FormatValue a distance along one axis. For (10, 5) and
  // (40, 45) in mm at full scale, kind 0 gives 30, kind 1 gives 40 and kind 2 gives 50.
  switch (Kind()) {
    case 0: m_pMark->FormatValue({m_ptMeas1.x, 0}, {m_ptMeas2.x, 0}, &font); break;
    case 1: m_pMark->FormatValue({0, m_ptMeas1.y}, {0, m_ptMeas2.y}, &font); break;
    default: m_pMark->FormatValue(m_ptMeas1, m_ptMeas2, &font); break;
  }
  m_dValue = m_pMark->m_measured;
}

// Runs once after the mark is made and again after each window, so picking and releasing can go on
// until the user applies or cancels.
void COpMeasureChange::RunDialog() {
  CDlgMeasureChange dialog;
  dialog.m_value = m_dValue;
  // At the first opening nothing is picked yet, so OK is off until a window has caught something.
  dialog.m_enableOK = m_affected.empty() ? 0 : 1;
  m_bDialogOpen = 1;
  UpdatePrompts(0);
  // The mark and the picked points stay on screen while the dialog is open.
  ShowFeedback();
  m_bBusy = 1;
  const int result = dialog.DoModal(nullptr);
  m_bBusy = 0;
  m_bDialogOpen = 0;
  if (!m_pDoc) return;
  m_dValue = dialog.m_value;
  HideFeedback();
  if (result == qui::IDCANCEL || result < 0) {
    m_nStep = 0;
    ClearMeasurement();
  } else if (result == qui::IDOK) {
    ApplyChange(m_dValue);
    m_nStep = 0;
  } else {
    if (result == kMeasurePickPoints) m_bAddMode = 1;
    if (result == kMeasureReleasePoints) m_bAddMode = 0;
    m_nStep = 3;
  }
  Repaint();
}

// Keeps one entry per figure and drops a point already held, so overlapping windows add nothing
// twice. The position has to be part of the comparison, because the four extremes of a circle or
// oval all carry number 0.
void COpMeasureChange::Record(int index, CFigure* fig, int which, CDPoint p) {
  auto it = std::find_if(m_affected.begin(), m_affected.end(), [fig](const AffectedFigure& a) { return a.figure == fig; });
  if (it == m_affected.end()) {
    m_affected.push_back({index, fig, {}});
    it = m_affected.end() - 1;
  }
  for (const AffectedPoint& a : it->points)
    if (a.nWhich == which && a.pt.x == p.x && a.pt.y == p.y) return;
  it->points.push_back({which, p});
}

// Lines, polylines, texts and fills give up single points, so a line with one end inside is
// stretched and one with both ends inside is moved. Arcs, circles and ovals are taken only as a
// whole, because ApplyChange shifts them as a whole.
void COpMeasureChange::AddPointsInWindow() {
  CBBox window;
  CBBox::FromTwoPoints(m_ptWin1, m_ptWin2, &window);
  auto inside = [&window](CDPoint p) { return window.ContainsTol(p, 0) != 0; };
  CFigGroup& list = m_pDoc->m_figures;
  for (int i = 0; i < list.GetCount(); ++i) {
    CFigure* fig = list.GetAt(i);
    if (fig->IsGuideLine() || !list.IsVisible(fig)) continue;
    switch (fig->GetType()) {
      case kFigLine: {
        auto* line = static_cast<CFigLine*>(fig);
        if (inside(line->m_start)) Record(i, fig, 0, line->m_start);
        if (inside(line->m_end)) Record(i, fig, 1, line->m_end);
        break;
      }
      case kFigArc: RecordWholeArc(i, *static_cast<CFigArc*>(fig), inside); break;
      case kFigEArc: RecordWholeArc(i, *static_cast<CFigEArc*>(fig), inside); break;
      case kFigCircle:
      case kFigOval: {
        CDPoint ext[4];
        if (fig->GetType() == kFigCircle)
          CircleExtremes(*static_cast<CFigCirc*>(fig), ext);
        else
          OvalExtremes(*static_cast<CFigOval*>(fig), ext);
        if (std::all_of(ext, ext + 4, inside))
          for (const CDPoint& p : ext) Record(i, fig, 0, p);
        break;
      }
      case kFigText: {
        auto* text = static_cast<CFigText*>(fig);
        if (inside(text->m_position)) Record(i, fig, 0, text->m_position);
        break;
      }
      case kFigPoly: {
        auto* poly = static_cast<CFigPoly*>(fig);
        for (std::size_t k = 0; k < poly->m_vertices.size(); ++k)
          if (inside(poly->m_vertices[k])) Record(i, fig, static_cast<int>(k), poly->m_vertices[k]);
        break;
      }
      case kFigFill: {
        int running = 0;
        // The number runs on through all loops and also counts vertices outside the window, as
        // ApplyChange needs it to find the vertex again. With loops of 4 and 3 points, vertex 1 of
        // the second loop gets 5.
        for (const CFillLoop& loop : static_cast<CFigFill*>(fig)->m_regions)
          for (const CDPoint& p : loop.m_points) {
            if (inside(p)) Record(i, fig, running, p);
            ++running;
          }
        break;
      }
      default: break;
    }
  }
}

void COpMeasureChange::RemovePointsInWindow() {
  CBBox window;
  CBBox::FromTwoPoints(m_ptWin1, m_ptWin2, &window);
  auto inside = [&window](const AffectedPoint& a) { return window.ContainsTol(a.pt, 0) != 0; };
  for (std::size_t k = m_affected.size(); k-- > 0;) {
    AffectedFigure& a = m_affected[k];
    switch (a.figure->GetType()) {
      case kFigArc:
      case kFigEArc:
      case kFigCircle:
      case kFigOval:
        // Figures that move whole are released whole or not at all.
        if (std::all_of(a.points.begin(), a.points.end(), inside)) a.points.clear();
        break;
      default: std::erase_if(a.points, inside); break;
    }
    // No entry stays without points: an empty m_affected is what switches OK off, and ApplyChange
    // takes the first point of a text without asking.
    if (a.points.empty()) m_affected.erase(m_affected.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

void COpMeasureChange::ClearMeasurement() {
  m_pMark.reset();
  m_affected.clear();
}

// Writes the new places and closes the run. Without a mark, without picks or with a measure of 0
// nothing can be scaled, and the measurement is just dropped.
void COpMeasureChange::ApplyChange(double value) {
  if (!m_pMark || m_affected.empty() || m_pMark->m_measured == 0.0) {
    ClearMeasurement();
    return;
  }
  const CDPoint offset = m_pMark->GetStretchOffset(value);
  std::vector<int> indices;
  for (const AffectedFigure& a : m_affected) indices.push_back(a.index);
  // The list is passed as a bare pointer and ends with -1. The record is opened before the first
  // figure changes and finished after the last, which makes the whole change a single undo step.
  indices.push_back(-1);
  const bool recorded = m_pDoc->m_undo.CreateRecord(UndoMeasureChange, indices.data(), 0) != 0;
  for (const AffectedFigure& a : m_affected) {
    CFigure* fig = a.figure;
    switch (fig->GetType()) {
      case kFigLine: {
        auto* line = static_cast<CFigLine*>(fig);
        for (const AffectedPoint& p : a.points) (p.nWhich == 0 ? line->m_start : line->m_end) = p.pt + offset;
        break;
      }
      // Arcs, circles and ovals ignore their recorded points and shift once, so a circle held by
      // four extremes does not move four times.
      case kFigArc: MoveArc(static_cast<CFigArc*>(fig), offset); break;
      case kFigEArc: MoveArc(static_cast<CFigEArc*>(fig), offset); break;
      case kFigCircle: static_cast<CFigCirc*>(fig)->m_centre = static_cast<CFigCirc*>(fig)->m_centre + offset; break;
      case kFigOval: static_cast<CFigOval*>(fig)->m_centre = static_cast<CFigOval*>(fig)->m_centre + offset; break;
      case kFigText: static_cast<CFigText*>(fig)->m_position = a.points.front().pt + offset; break;
      case kFigPoly: {
        auto* poly = static_cast<CFigPoly*>(fig);
        for (const AffectedPoint& p : a.points)
          if (p.nWhich >= 0 && p.nWhich < poly->GetCount()) poly->SetVertex(p.nWhich, p.pt.x + offset.x, p.pt.y + offset.y);
        break;
      }
      case kFigFill: {
        auto* fill = static_cast<CFigFill*>(fig);
        for (const AffectedPoint& p : a.points) {
          // Undoes the running count: 5 in loops of 4 and 3 points passes the first loop, becomes
          // 1 and lands on the second vertex of the second loop.
          int running = p.nWhich;
          for (CFillLoop& loop : fill->m_regions) {
            if (running < static_cast<int>(loop.m_points.size())) {
              loop.m_points[static_cast<std::size_t>(running)] = p.pt + offset;
              break;
            }
            running -= static_cast<int>(loop.m_points.size());
          }
        }
        break;
      }
      default: break;
    }
    m_pDoc->m_figures.NoteEdited(a.index);
  }
  ClearMeasurement();
  m_pDoc->SetModifiedFlag(1);
  if (recorded) m_pDoc->m_undo.FinishRecord(1);
}

void COpMeasureChange::OnFiguresChanged() {
  // The picked points name figures of the list: the measurement starts over.
  ClearMeasurement();
  m_nStep = 0;
}

int COpMeasureChange::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  CDPoint p = snap;
  switch (m_nStep) {
    case 1:
      if (Kind() != 0) ConstrainAngle(flags, m_ptMeas1, &p, true);
      m_ptMeas2 = p;
      return 1;
    case 2:
      if (Kind() != 0) ConstrainAngle(flags, m_ptMeas2, &p, true);
      m_ptPlace = p;
      return 1;
    case 3: m_ptWin1 = p; return 1;
    case 4: m_ptWin2 = p; return 1;
    default: return 0;
  }
}

// Returns 0 when there is nothing to go back to. From step 4 the picks are kept, but going from 3
// to 2 drops them with the mark, because step 2 places a new one.
int COpMeasureChange::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = std::max(0, m_nStep - 1);
  if (m_nStep == 2) {
    ClearMeasurement();
    Repaint();
  }
  return 1;
}

void COpMeasureChange::Repaint() {
  if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
}

void COpMeasureChange::DrawAffectedMarks(CDrawContext* context) const {
  double a = 0;
  // Five pixels turned into drawing units keep the crosses the same size on screen at any zoom.
  context->DeviceToWorldLength(5, &a);
  CFigLine line;
  InitFigureAttr(&line);
  line.SetColour(3);
  for (const AffectedFigure& fig : m_affected)
    for (const AffectedPoint& p : fig.points) {
      const CDPoint c = p.pt;
      line.m_start = {c.x + a, c.y + a};
      line.m_end = {c.x - a, c.y - a};
      line.Draw(context);
      line.m_start = {c.x + a, c.y - a};
      line.m_end = {c.x - a, c.y + a};
      line.Draw(context);
    }
}

int COpMeasureChange::OnDrawFeedback(CDrawContext* context) {
  if (!OnRasterDisplay(context)) return 1;
  if (m_pMark) {
    m_pMark->Draw(context);
    DrawAffectedMarks(context);
  }
  CDC* dc = context->m_dc;
  const int kind = Kind();
  if (m_nStep == 1) {
    // For kinds 0 and 1 the band stays level or upright through the first point: from (10, 5) with
    // the mouse at (40, 45) kind 0 draws to (40, 5).
    const CDPoint end = kind == 0   ? CDPoint(m_ptMeas2.x, m_ptMeas1.y)
                        : kind == 1 ? CDPoint(m_ptMeas1.x, m_ptMeas2.y)
                                    : m_ptMeas2;
    DrawXorLine(dc, m_ptMeas1, end);
  } else if (m_nStep == 2) {
    CDPoint band[4] = {m_ptMeas1, {}, {}, m_ptMeas2};
    if (kind == 0) {
      band[1] = {m_ptMeas1.x, m_ptPlace.y};
      band[2] = {m_ptMeas2.x, m_ptPlace.y};
    } else if (kind == 1) {
      band[1] = {m_ptPlace.x, m_ptMeas1.y};
      band[2] = {m_ptPlace.x, m_ptMeas2.y};
    } else {
      CDPoint foot;
      // The band's offset is the perpendicular from the measured line to the place. Points (0, 0)
      // and (10, 0) with the place at (4, 3) give the foot (4, 0) and n = (0, 3), so the middle
      // line runs from (0, 3) to (10, 3).
      DistPointLine(m_ptMeas1, m_ptMeas2, m_ptPlace, &foot);
      const CDPoint n = m_ptPlace - foot;
      band[1] = m_ptMeas1 + n;
      band[2] = m_ptMeas2 + n;
    }
    for (int i = 0; i < 3; ++i) DrawXorLine(dc, band[i], band[i + 1]);
  } else if (m_nStep == 4 || m_nStep == 5) {
    DrawXorRect(dc, m_ptWin1, m_ptWin2);
  }
  return 1;
}

}  // namespace quillarc
