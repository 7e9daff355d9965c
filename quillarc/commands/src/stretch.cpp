/*
 * Commands that stretch lines and polylines to a target element, either along their own direction
 * or turned horizontal or vertical. Step 0 picks the target, step 1 picks a figure or, for a
 * straight target, drags a fence across several lines, and step 2 moves the chosen ends onto the
 * target. The crossing points come from IntersectStretchLine and are kept in m_candidates until
 * one is taken. Picked figures are held by index in m_indices and marked in the document's
 * selection. After a stretch the command returns to step 1 with the same target.
 */
#include "stretch.h"

#include <algorithm>

#include "app/document.h"
#include "app/undo.h"
#include "app/view.h"
#include "endpoints.h"
#include "figures/figindex.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "lines.h"
#include "shell/drawcontext.h"
#include "solvers/construct.h"
#include "solvers/intersect.h"

namespace quillarc {

// Gives the points where the line from s0 through s1 meets the target; an empty result covers both
// no crossing and a type without a case. Mode 1 makes the line horizontal and mode 2 vertical,
// always through s0, the end that stays.
std::vector<CDPoint> IntersectStretchLine(CDPoint s0, CDPoint s1, const CFigure& target, int mode) {
  if (mode == 1) {
    s1.y = s0.y;
    // Levelling an upright line would leave no length, so it is given a direction: (0,0) to (0,5)
    // in mode 1 becomes (0,0) to (10,0).
    if (s1.x == s0.x) s1.x += 10.0;
  } else if (mode == 2) {
    s1.x = s0.x;
    if (s1.y == s0.y) s1.y += 10.0;
  }
  std::vector<CDPoint> out;
  switch (target.GetType()) {
    case kFigLine:
    case kFigArc:
    case kFigCircle:
    case kFigOval:
    case kFigEArc:
    case kFigGuide: {
      CFigLine line;
      line.m_start = s0;
      line.m_end = s1;
      IntersectionPoints points;
      int count = 0;
      IntersectFigures(line, target, &count, points, false);
      // Only the low 16 bits of the count are taken as the number of points, and at most four are
      // read.
      for (int i = 0; i < (count & 0xFFFF) && i < 4; ++i) out.push_back(points[static_cast<std::size_t>(i)]);
      break;
    }
    case kFigPoly: {
      const auto& poly = static_cast<const CFigPoly&>(target);
      const int n = poly.GetCount();
      // A closed polyline has one more segment, from the last vertex to the first: four vertices
      // give 4 segments closed and 3 open.
      const int segments = poly.IsOpen() ? n - 1 : n;
      for (int i = 0; i < segments; ++i) {
        CDPoint a, b, x;
        poly.GetSegment(i, &a, &b);
        if (IntersectLines(s0, s1, a, b, &x)) out.push_back(x);
      }
      break;
    }
    default: break;
  }
  return out;
}

std::string COpStretchToElement::GetName() const {
  switch (GetID()) {
    case 33747: return "指示要素に伸縮";
    case 33748: return "指示要素に水平";
    case 33749: return "指示要素に垂直";
    default: return "端点移動";
  }
}

std::string COpStretchToElement::GetShortPrompt() const {
  switch (m_nStep) {
    case 1: return "伸縮要素を指定";
    case 2: return "伸縮先点を指定";
    default: return "伸縮先要素を指定";
  }
}

std::string COpStretchToElement::GetPrompt() const { return GetShortPrompt() + "してください。"; }

int COpStretchToElement::Start(CImgPDoc* doc, unsigned id) {
  VCKOperate::Start(doc, id);
  // PickTarget reads its result back as the first selected figure, so an earlier selection must be
  // gone or it could be taken for the target.
  if (doc && doc->m_selection.m_total > 0) {
    doc->ClearFigureSelection();
    doc->UpdateAllViews(nullptr);
  }
  return 1;
}

int COpStretchToElement::OnDrawFeedback(CDrawContext* context) {
  if (!m_bFence && m_nStep != 2) return 0;
  if (!OnRasterDisplay(context)) return 1;
  if (m_bFence) DrawXorLine(context->m_dc, m_ptFenceStart, m_ptFenceEnd);
  if (m_nStep == 2 && !m_candidates.empty()) DrawXorLine(context->m_dc, m_ptFixed, m_ptMoving);
  return 1;
}

int COpStretchToElement::OnPoint(unsigned, qui::CPoint, CDPoint cursor, CDPoint) {
  if (!m_pDoc) return 0;
  switch (m_nStep) {
    case 0: return PickTarget(cursor);
    case 1: return PickFigure(cursor);
    case 2: return Stretch(cursor);
    default: return 0;
  }
}

int COpStretchToElement::PickTarget(CDPoint p) {
  m_bFence = 0;
  CFigGroup& list = m_pDoc->m_figures;
  if (!list.PickAt(&p, 0, &m_pDoc->m_selection)) return 0;
  int index = -1;
  m_pTarget = list.FirstSelected(&index);
  m_nKind = m_pTarget ? m_pTarget->GetType() : -1;
  // These are the types IntersectStretchLine can handle. Anything else is deselected and the step
  // stays at 0.
  switch (m_nKind) {
    case kFigGuide:
    case kFigLine:
    case kFigCircle:
    case kFigArc:
    case kFigOval:
    case kFigEArc:
    case kFigPoly:
      m_nStep = 1;
      m_pDoc->UpdateAllViews(nullptr);
      break;
    default:
      m_pDoc->ClearFigureSelection();
      m_pTarget = nullptr;
      m_nKind = -1;
      break;
  }
  return 1;
}

int COpStretchToElement::PickFigure(CDPoint p) {
  m_indices.clear();
  // With a straight target a mouse press only opens the fence, and OnLButtonUp decides what it
  // was. That release calls back here with m_bFence still set and so goes on to the pick below. A
  // typed point has no release and picks at once.
  if (!m_bFence && !m_typed && (m_nKind == kFigLine || m_nKind == kFigGuide)) {
    m_bFence = 1;
    m_ptFenceStart = m_ptFenceEnd = p;
    return 1;
  }
  m_bFence = 0;
  CDPoint segment[2];
  const int index = PickFigureAt(p, segment, 1);
  if (index < 0) return 0;
  m_candidates.clear();
  CFigure* fig = m_pDoc->m_figures.GetAt(index);
  if (fig->GetType() == kFigLine) {
    const auto* line = static_cast<const CFigLine*>(fig);
    // The end nearer the click moves and the farther one stays. For a line from (0,0) to (100,0)
    // clicked near (90,2), (100,0) moves.
    m_ptFixed = PickNearerPoint(p, line->m_start, line->m_end, true);
    m_ptMoving = PickNearerPoint(p, line->m_start, line->m_end);
  } else if (fig->GetType() == kFigPoly) {
    const auto* poly = static_cast<const CFigPoly*>(fig);
    const auto& v = poly->m_vertices;
    if (v.size() < 2) return 0;
    // Only an end segment is stretched, with the vertex next to the moving end as the fixed point.
    // At equal distance the last vertex moves.
    m_movesFirstVertex = PointDistance(p, v.front()) < PointDistance(p, v.back());
    if (m_movesFirstVertex) {
      m_ptFixed = v[1];
      m_ptMoving = v[0];
    } else {
      m_ptFixed = v[v.size() - 2];
      m_ptMoving = v.back();
    }
  } else {
    return 0;
  }
  m_candidates = IntersectStretchLine(m_ptFixed, m_ptMoving, *m_pTarget, Mode());
  // A stretch line that meets the target nowhere leaves the step as it was.
  if (m_candidates.empty()) return 0;
  m_indices.push_back(index);
  m_pDoc->m_figures.SelectAt(index, &m_pDoc->m_selection);
  m_nStep = 2;
  // Two straight lines cross in one point, so there is nothing to choose and the stretch is done
  // at once through step 2. A curve or polyline may offer several points and waits for another
  // click.
  if (m_nKind == kFigLine || m_nKind == kFigGuide) return OnPoint(0, qui::CPoint(0, 0), p, p);
  NearestCandidate(p, static_cast<int>(m_candidates.size()), m_candidates.data(), &m_ptMoving);
  m_pDoc->UpdateAllViews(nullptr);
  return 1;
}

// Adds the figure's present extent to m_dirty. Called before and after an edit, so that the
// repaint covers both the old and the new place.
void COpStretchToElement::NoteChanged(int index) {
  CBBox extent;
  if (index >= 0 && index < m_pDoc->m_figures.GetCount() && m_pDoc->m_figures.GetAt(index)->GetExtent(&extent))
    m_dirty.Union(extent);
}

void COpStretchToElement::RepaintChanged() {
  if (m_dirty.IsValid())
    m_pDoc->UpdateAllViews(nullptr, kHintBox, &m_dirty);
  else
    m_pDoc->UpdateAllViews(nullptr);
  // Emptied after the update, so the next edit starts with its own box; an empty box makes the
  // next call repaint everything.
  m_dirty.SetEmpty();
}

int COpStretchToElement::Stretch(CDPoint p) {
  CFigGroup& list = m_pDoc->m_figures;
  for (int index : m_indices) NoteChanged(index);
  if (m_bFence && !m_indices.empty()) {
    StretchFenced();
  } else if (!m_candidates.empty() && !m_indices.empty()) {
    // The click chooses among the crossings. With a circle of radius 10 round (0,0) and a
    // horizontal line through its centre, a click at (9,1) takes (10,0) and not (-10,0).
    NearestCandidate(p, static_cast<int>(m_candidates.size()), m_candidates.data(), &m_ptMoving);
    int index = m_indices.front();
    // The record is made before the figure is touched, as undo needs the old state; without a
    // record the figure is left alone.
    if (m_pDoc->m_undo.CreateRecord(UndoEditFigure, &index, 0)) {
      CFigure* fig = list.GetAt(index);
      if (fig->GetType() == kFigLine) {
        auto* line = static_cast<CFigLine*>(fig);
        // The fixed end becomes the start, so a line stretched at its start point comes out with
        // its direction reversed.
        line->m_start = m_ptFixed;
        line->m_end = m_ptMoving;
      } else if (auto* poly = dynamic_cast<CFigPoly*>(fig)) {
        // The end picked, also on a polyline of three vertices whose second vertex is
        // the fixed point of either end.
        poly->SetVertex(m_movesFirstVertex ? 0 : poly->GetCount() - 1, m_ptMoving.x, m_ptMoving.y);
      }
      list.NoteEdited(index);
      m_pDoc->m_undo.FinishRecord(1);
      m_pDoc->SetModifiedFlag(1);
    }
  } else {
    return 1;
  }
  for (int index : m_indices) NoteChanged(index);
  // After the second round of NoteChanged, since this empties m_indices.
  DropPicked();
  m_nStep = 1;
  RepaintChanged();
  return 1;
}

// Stretches every fenced line under one undo record. The cast to CFigLine relies on OnLButtonUp
// letting only lines into m_indices.
void COpStretchToElement::StretchFenced() {
  CFigGroup& list = m_pDoc->m_figures;
  UndoIndexList records{static_cast<int>(m_indices.size()), m_indices.data()};
  if (!m_pDoc->m_undo.CreateRecord(UndoEditFigures, &records, 0)) return;
  for (int index : m_indices) {
    auto* line = static_cast<CFigLine*>(list.GetAt(index));
    // Mode 0, whatever the command: this finds where the fence cuts the line, and the end nearer
    // the cut is the one to move. A line from (0,0) to (100,0) cut at x = 80 and stretched to an
    // upright target at x = 120 ends at (120,0).
    const std::vector<CDPoint> crossing = IntersectStretchLine(m_ptFenceStart, m_ptFenceEnd, *line, 0);
    if (crossing.empty()) continue;
    const CDPoint far = PickNearerPoint(crossing.front(), line->m_start, line->m_end, true);
    const CDPoint near = PickNearerPoint(crossing.front(), line->m_start, line->m_end);
    const std::vector<CDPoint> end = IntersectStretchLine(far, near, *m_pTarget, Mode());
    // A line that does not meet the target keeps its shape, and the others are still stretched.
    if (end.empty()) continue;
    line->m_start = far;
    line->m_end = end.front();
    list.NoteEdited(index);
  }
  m_pDoc->m_undo.FinishRecord(1);
  m_pDoc->SetModifiedFlag(1);
}

// Deselects only the figures listed in m_indices, not the whole selection, so that a target picked
// earlier can stay marked.
void COpStretchToElement::DropPicked() {
  m_candidates.clear();
  for (int index : m_indices) m_pDoc->m_figures.DeselectAt(index, &m_pDoc->m_selection);
  m_indices.clear();
}

int COpStretchToElement::OnLButtonUp(unsigned flags, qui::CPoint device, CImgPView* view) {
  if (!m_bFence || !m_pDoc || !view) return 0;
  HideFeedback();
  m_bBusy = 1;
  m_pView = view;
  SetMousePoint(flags, device, view);
  m_ptFenceEnd = m_ptCursor;
  CFigGroup& list = m_pDoc->m_figures;
  CFigSelection& selection = m_pDoc->m_selection;
  // The visible lines the fence crosses, found through the spatial index.
  m_indices.clear();
  CBBox fence;
  CBBox::FromTwoPoints(m_ptFenceStart, m_ptFenceEnd, &fence);
  std::vector<int> near;
  // The index compares boxes only, so CrossesSegment below makes the exact test. Sorting puts the
  // hits in the order of the figure list.
  list.SpatialIndex().Overlapping(fence, &near);
  std::sort(near.begin(), near.end());
  for (int index : near) {
    CFigure* fig = list.GetAt(index);
    if (fig == m_pTarget || fig->GetType() != kFigLine || !list.IsVisible(fig) ||
        !fig->CrossesSegment(&m_ptFenceStart, &m_ptFenceEnd))
      continue;
    list.SelectAt(index, &selection);
    NoteChanged(index);
    m_indices.push_back(index);
  }
  m_bBusy = 0;
  if (m_indices.empty()) {
    // Nothing was crossed, as with a plain click: the step is still 1, so this goes to PickFigure
    // for the single figure at the pointer.
    OnPoint(0, device, m_ptCursor, m_ptSnap);
  } else {
    m_nStep = 2;
    OnPoint(0, device, m_ptCursor, m_ptSnap);
    // Cleared only after the call, because Stretch tests m_bFence to choose the fenced way.
    m_bFence = 0;
  }
  // The figures the fence picked and let go again; the fence itself is feedback.
  if (m_dirty.IsValid()) RepaintChanged();
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

int COpStretchToElement::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  --m_nStep;
  // Back from step 2 only the figures to stretch are let go; back from step 1 the target goes too,
  // and the selection with it.
  if (m_nStep == 1) {
    DropPicked();
    m_pDoc->UpdateAllViews(nullptr);
  } else if (m_nStep == 0) {
    DropPicked();
    m_pTarget = nullptr;
    m_nKind = -1;
    m_bFence = 0;
    m_pDoc->ClearFigureSelection();
    m_pDoc->UpdateAllViews(nullptr);
  }
  return 1;
}

int COpStretchToElement::OnDragPoint(unsigned, qui::CPoint, CDPoint cursor, CDPoint) {
  if (m_bFence) m_ptFenceEnd = cursor;
  if (!m_candidates.empty())
    NearestCandidate(cursor, static_cast<int>(m_candidates.size()), m_candidates.data(), &m_ptMoving);
  return 1;
}

int COpStretchToElement::OnEnterInput() {
  // Set only while the typed point is handled, so PickFigure opens no fence for it but does for
  // the next mouse press.
  m_typed = true;
  const int result = EnterTypedPoint(this);
  m_typed = false;
  return result;
}

void COpStretchToElement::OnFiguresChanged() {
  // The target pointer and the indices refer to the figure list as it was, so none of them may
  // outlive a change to it.
  m_nStep = 0;
  m_pTarget = nullptr;
  m_nKind = -1;
  m_bFence = 0;
  m_indices.clear();
  m_candidates.clear();
  if (m_pDoc) m_pDoc->ClearFigureSelection();
}

}  // namespace quillarc
