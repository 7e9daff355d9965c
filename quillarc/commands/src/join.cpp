/*
 * Joins two lines or open polylines, picked one after the other, into one new figure. The first
 * pick selects a piece, keeps its list index and joining end, and switches undo and redo off. The
 * second pick builds the new figure from both pieces, then swaps it for them within one undo
 * record. The result takes over as the first piece while the step stays at 1. Stepping back,
 * ending the command or an outside change of the figures gives the undo flags back.
 */
#include "join.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "app/document.h"
#include "app/undo.h"
#include "app/view.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "geometry/geometry.h"
#include "lines.h"
#include "polyedit.h"
#include "qui/msgbox.h"
#include "shell/drawcontext.h"
#include "shell/settings.h"

namespace quillarc {

namespace {

constexpr unsigned kHeightMessage = 50216;

// The figure's vertices from the end it does not join at to the end it joins at
// (toJoin), or from the joining end on (!toJoin).
std::vector<CDPoint> OrderedPoints(const CFigure* figure, int joinEnd, bool endsAtJoin) {
  std::vector<CDPoint> points;
  if (figure->GetType() == kFigLine) {
    // The absolute difference swaps the two ends of a line: 0 gives 1 and 1 gives 0.
    const CDPoint join = GetEndPoint(figure, joinEnd), other = GetEndPoint(figure, std::abs(joinEnd - 1));
    points = {other, join};
  } else {
    points = static_cast<const CFigPoly*>(figure)->m_vertices;
    // In order the polyline ends at its last vertex.
    if (joinEnd == 0) std::reverse(points.begin(), points.end());
  }
  // A polyline A, B, C joined at end 0 has been turned to C, B, A; as the second piece it is
  // turned again to A, B, C and so starts at the join.
  if (!endsAtJoin) std::reverse(points.begin(), points.end());
  return points;
}

}  // namespace

CDPoint GetEndPoint(const CFigure* figure, int end) {
  if (figure->GetType() == kFigLine) {
    const auto* line = static_cast<const CFigLine*>(figure);
    return end == 0 ? line->m_start : line->m_end;
  }
  if (figure->GetType() == kFigPoly) {
    const auto* poly = static_cast<const CFigPoly*>(figure);
    // An index outside the vertices falls through to the default point instead of reading past the
    // array.
    if (end >= 0 && end < poly->GetCount()) return poly->m_vertices[static_cast<std::size_t>(end)];
  }
  return {};
}

int NearestEndIndex(CDPoint p, const CFigure* figure, bool farther) {
  if (figure->GetType() == kFigLine) {
    const auto* line = static_cast<const CFigLine*>(figure);
    const double d0 = PointDistance(p, line->m_start), d1 = PointDistance(p, line->m_end);
    // The tie rules mirror each other, so for the same point the nearer and the farther call name
    // opposite ends of a line.
    if (farther) return d0 >= d1 ? 0 : 1;
    return d0 < d1 ? 0 : 1;
  }
  if (figure->GetType() == kFigPoly) {
    const auto* poly = static_cast<const CFigPoly*>(figure);
    // A closed polyline has no end to join at, and an empty one must stop here because front() and
    // back() need a vertex.
    if (!poly->IsOpen() || poly->GetCount() < 1) return -1;
    const int last = poly->GetCount() - 1;
    const bool firstNearer = PointDistance(p, poly->m_vertices.front()) < PointDistance(p, poly->m_vertices.back());
    // The inequality works as an exclusive or: the flag swaps the choice. On a tie firstNearer is
    // false, giving the last vertex without the flag and the first with it.
    return (firstNearer != farther) ? 0 : last;
  }
  return -1;
}

// Without this, a command destroyed between the two picks would leave the document's undo flags at
// zero.
COpJoin::~COpJoin() { ReleaseUndo(); }

int COpJoin::End() {
  ReleaseUndo();
  return VCKOperate::End();
}

// Saves the four flags and zeroes them. The early return matters: taking them twice would store
// the zeros over the real values.
void COpJoin::HoldUndo() {
  if (m_undoHeld || !m_pDoc) return;
  CUndoManager& undo = m_pDoc->m_undo;
  m_heldRecord = undo.GetRecord() ? undo.GetRecord()->Serial() : 0;
  m_heldFlags[0] = std::exchange(undo.m_undo1, 0);
  m_heldFlags[1] = std::exchange(undo.m_undo2, 0);
  m_heldFlags[2] = std::exchange(undo.m_redo1, 0);
  m_heldFlags[3] = std::exchange(undo.m_redo2, 0);
  m_undoHeld = true;
}

// The hold is dropped even when the record turns out to be another one, so stale flags are not
// tried again later.
void COpJoin::ReleaseUndo() {
  if (!m_undoHeld || !m_pDoc) return;
  m_undoHeld = false;
  CUndoManager& undo = m_pDoc->m_undo;
  // Only the record whose flags were taken gets them back.
  if (!undo.GetRecord() || undo.GetRecord()->Serial() != m_heldRecord) return;
  undo.m_undo1 = m_heldFlags[0];
  undo.m_undo2 = m_heldFlags[1];
  undo.m_redo1 = m_heldFlags[2];
  undo.m_redo2 = m_heldFlags[3];
}

// Marks both ends of a line or each vertex of a polyline. The index is checked against the list
// first, since GetAt needs a figure that is still there.
int COpJoin::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !m_pDoc || !OnRasterDisplay(context) || m_nFirst >= m_pDoc->m_figures.GetCount()) return 1;
  const CFigure* first = m_pDoc->m_figures.GetAt(m_nFirst);
  if (first->GetType() == kFigLine) {
    DrawPointMarks(context, {GetEndPoint(first, 0), GetEndPoint(first, 1)});
  } else if (first->GetType() == kFigPoly) {
    DrawPointMarks(context, static_cast<const CFigPoly*>(first)->m_vertices);
  } else {
    return 0;
  }
  return 1;
}

int COpJoin::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (!m_pDoc) return 0;
  return m_nStep == 0 ? PickFirst(snap) : JoinSecond(snap);
}

int COpJoin::PickFirst(CDPoint p) {
  CFigGroup& list = m_pDoc->m_figures;
  CFigSelection& selection = m_pDoc->m_selection;
  if (!list.PickAt(&p, 0, &selection)) return 0;
  // One line or one open polyline, outside any group: a grouped piece would take its
  // group's other members out of the list with it.
  if (selection.m_total != 1 || (selection.m_lines != 1 && selection.m_polylines != 1)) {
    m_pDoc->ClearSelection(0);
    return 0;
  }
  int index = -1;
  const CFigure* first = list.FirstSelected(&index);
  m_nFirst = index;
  // A missing figure, a grouped one and a closed polyline all end as -1, so one test below refuses
  // them.
  m_nFirstEnd = first && !first->IsGrouped() ? NearestEndIndex(p, first) : -1;
  if (m_nFirstEnd < 0) {
    m_pDoc->ClearSelection(0);
    return 0;
  }
  PutCursorOn(*this, GetEndPoint(first, m_nFirstEnd));
  // Comes after the last refusal, so a failed pick leaves undo and redo as they were.
  HoldUndo();
  SetBasePoint(p);
  m_nStep = 1;
  m_pDoc->UpdateAllViews(nullptr);
  return 1;
}

int COpJoin::JoinSecond(CDPoint p) {
  CFigGroup& list = m_pDoc->m_figures;
  CFigSelection& selection = m_pDoc->m_selection;
  int index = -1;
  double d2 = 0;
  // The piece already held cannot be joined to itself.
  if (!list.NearestFigureIndex(&p, &index, &d2) || index == m_nFirst) return 0;
  SetBasePoint(p);
  CFigure* second = list.GetAt(index);
  if ((second->GetType() != kFigLine && second->GetType() != kFigPoly) || second->IsGrouped()) return 0;
  // Adds the second piece to the selection that holds the first; DeleteSelected below takes both
  // out through it.
  list.SelectAt(index, &selection);
  const int secondEnd = NearestEndIndex(p, second);
  if (secondEnd < 0) return 0;
  CFigure* first = list.GetAt(m_nFirst);
  const auto* firstStyle = static_cast<const CStyledFigure*>(first);

  std::unique_ptr<CFigure> joined;
  const bool twoLines = first->GetType() == kFigLine && second->GetType() == kFigLine;
  // The new line runs from far end to far end and both joining ends vanish: (0,0)-(10,0) and
  // (12,0)-(20,0), picked at the inner ends, give (0,0)-(20,0).
  if (twoLines && ConvertSetting().mode == 0) {
    auto line = std::make_unique<CFigLine>();
    line->m_start = GetEndPoint(first, std::abs(m_nFirstEnd - 1));
    line->m_end = GetEndPoint(second, std::abs(secondEnd - 1));
    joined = std::move(line);
  } else {
    const auto* firstPoly = first->GetType() == kFigPoly ? static_cast<const CFigPoly*>(first) : nullptr;
    const auto* secondPoly = second->GetType() == kFigPoly ? static_cast<const CFigPoly*>(second) : nullptr;
    // A line counts as height 0: joined to a polyline of height 5 it raises the question, to one
    // of height 0 it does not. Two lines never ask.
    const bool differ = firstPoly && secondPoly ? firstPoly->m_height != secondPoly->m_height
                                                : (firstPoly    ? firstPoly->m_height
                                                   : secondPoly ? secondPoly->m_height
                                                                : 0.0) != 0.0;
    if (differ) {
      m_pDoc->UpdateAllViews(nullptr);
      if (qui::MessageBoxId(kHeightMessage, qui::MB_OKCANCEL | qui::MB_ICONEXCLAMATION) != qui::IDOK) {
        m_nStep = 0;
        m_pDoc->ClearSelection(0);
        m_pDoc->UpdateAllViews(nullptr);
        ReleaseUndo();
        return 1;
      }
    }
    auto poly = std::make_unique<CFigPoly>();
    // The height of the first polyline picked: a line picked first has none to give.
    if (const CFigPoly* source = firstPoly ? firstPoly : secondPoly) {
      poly->m_height = source->m_height;
      poly->m_heightFlag = source->m_heightFlag;
    }
    for (const CDPoint& v : OrderedPoints(first, m_nFirstEnd, true)) poly->AddVertex(v.x, v.y, 0);
    for (const CDPoint& v : OrderedPoints(second, secondEnd, false)) poly->AddVertex(v.x, v.y, 0);
    joined = std::move(poly);
  }
  auto* styled = static_cast<CStyledFigure*>(joined.get());
  // The look comes from the first piece and has to be copied before the pieces are freed below.
  styled->SetLayer(first->GetLayer());
  styled->SetColour(first->GetColour());
  styled->m_lineType = firstStyle->m_lineType;
  styled->m_widthIndex = firstStyle->m_widthIndex;

  m_pDoc->SetModifiedFlag(1);
  // The record is opened before the list changes. If that fails, both pieces stay and the
  // unique_ptr frees the new figure.
  if (!m_pDoc->m_undo.CreateRecord(UndoJoin, nullptr, 0)) return 1;
  m_undoHeld = false;  // a new record: the held flags are history
  std::vector<CFigure*> taken;
  // The part of the views to repaint: the pieces taken out and the joined figure.
  CBBox changed;
  // Pointers and extents are gathered while the pieces are still in the list; afterwards the
  // pointers are needed to free them and the extents to repaint where they were.
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.GetAt(i)->IsSelected()) {
      taken.push_back(list.GetAt(i));
      CBBox extent;
      if (list.GetAt(i)->GetExtent(&extent)) changed.Union(extent);
    }
  list.DeleteSelected(&selection);
  for (CFigure* fig : taken) {
    fig->FreeData();
    delete fig;
  }
  // Ownership passes to the list only when it accepts the figure; otherwise the unique_ptr still
  // deletes it.
  if (list.AddFigure(joined.get())) joined.release();
  m_pDoc->SelectFigure(list.GetCount() - 1);
  m_pDoc->m_undo.FinishRecord(1);
  m_nFirst = list.GetCount() - 1;
  CBBox extent;
  if (m_nFirst >= 0 && list.GetAt(m_nFirst)->GetExtent(&extent)) changed.Union(extent);
  if (changed.IsValid())
    m_pDoc->UpdateAllViews(nullptr, kHintBox, &changed);
  else
    m_pDoc->UpdateAllViews(nullptr);
  return 1;
}

// Whether something was selected is noted before clearing, so the views repaint only if a
// selection disappears.
int COpJoin::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  const bool had = m_pDoc && m_pDoc->m_selection.m_total > 0;
  if (m_pDoc) m_pDoc->ClearSelection(0);
  if (had) m_pDoc->UpdateAllViews(nullptr);
  ReleaseUndo();
  return 1;
}

// A point that could be read answers 1 even when the pick is refused, unlike EnterTypedPoint,
// which passes on the answer of OnPoint.
int COpJoin::OnEnterInput() {
  CDPoint p;
  const int status = GetCmdLinePoint(&p);
  if (status != kInputRead) {
    ShowInputError(status);
    return 0;
  }
  OnPoint(0, qui::CPoint(0, 0), p, p);
  return 1;
}

// The held list index may no longer mean the same figure, so the first pick is given up.
void COpJoin::OnFiguresChanged() {
  m_nStep = 0;
  ReleaseUndo();
}

}  // namespace quillarc
