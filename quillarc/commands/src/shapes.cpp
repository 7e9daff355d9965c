/*
 * Two drawing commands that collect points click by click and commit the result to the document.
 * m_nStep says how far the input has come: the rectangle is done at its second corner, while the
 * polyline goes on until it is finished from the bar or by an empty entry. Between clicks the drag
 * handlers move the free point and the feedback draws the shape in XOR mode. The rectangle ends up
 * as four separate lines, the polyline as one figure.
 */
#include "shapes.h"

#include "app/document.h"
#include "app/mainframe.h"
#include "app/view.h"
#include "figures/linefigs.h"
#include "lines.h"
#include "shell/drawcontext.h"

namespace quillarc {

// ---- rectangle by two corners ----

std::string COpRect::GetShortPrompt() const { return m_nStep == 1 ? "２点目を指定" : "１点目を指定"; }

std::string COpRect::GetPrompt() const {
  return m_nStep == 1 ? "２点目を指定してください。" : "１点目を指定してください。";
}

int COpRect::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  DrawXorRect(context->m_dc, m_first, m_second);
  return 1;
}

int COpRect::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    // Both corners start on the same point, so feedback drawn before the first drag has a valid
    // second corner.
    m_first = m_second = snap;
    SetBasePoint(snap);
    m_nStep = 1;
    return 1;
  }
  m_second = snap;
  ConstrainAngle(flags, m_first, &m_second, false);
  // A rectangle without width or height is not committed; the step stays at 1 and another click
  // can give the corner.
  if (m_first.x == m_second.x || m_first.y == m_second.y) return 1;
  SetBasePoint(m_second);
  m_nStep = 0;
  // The first corner is repeated so that side i runs from corner i to i + 1. From (0,0) and
  // (30,20) the sides pass (30,0), (30,20), (0,20) and return to (0,0).
  const CDPoint corners[5] = {m_first, {m_second.x, m_first.y}, m_second, {m_first.x, m_second.y}, m_first};
  CFigure* sides[4];
  for (int i = 0; i < 4; ++i) {
    auto* line = new CFigLine;
    line->m_start = corners[i];
    line->m_end = corners[i + 1];
    InitFigureAttr(line);
    sides[i] = line;
  }
  // The four lines go in with one call under a single undo kind, so they count as one rectangle
  // for undo.
  CommitFigures(sides, 4, 0, UndoAddRectangle, 0);
  return 1;
}

int COpRect::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  return 1;
}

int COpRect::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  m_second = snap;
  ConstrainAngle(flags, m_first, &m_second, false);
  return 1;
}

int COpRect::OnEnterInput() { return EnterTypedPoint(this); }

// ---- polyline ----

COpPolyline::COpPolyline() { InitFigureAttr(&m_poly); }

std::string COpPolyline::GetShortPrompt() const { return m_nStep == 0 ? "開始点を指定" : "頂点を指定"; }

std::string COpPolyline::GetPrompt() const {
  return m_nStep == 0 ? "開始点を指定してください。" : "頂点を指定してください。";
}

// Without a bar, or with nothing chosen in the combo, the polyline is open.
bool COpPolyline::IsClosed() const {
  CCmdLineBar* bar = GetCommandLineBar();
  return bar && bar->GetComboSel(kOptionOpenClosed) > 0;
}

std::vector<unsigned> COpPolyline::GetOptionControls() const {
  // The finish control appears at the same vertex counts that Finish accepts: 3 closed, 2 open.
  if (m_nStep >= (IsClosed() ? 3 : 2)) return {kOptionCoordMode, kOptionOpenClosed, kOptionFinish};
  return {kOptionCoordMode, kOptionOpenClosed};
}

int COpPolyline::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  // Read at each drawing, so a change of the open/closed choice shows in the feedback.
  m_poly.SetOpen(IsClosed() ? 0 : 1);
  DrawFigureXor(context->m_dc, &m_poly, R2_NOTXORPEN, nullptr, 0);
  return 1;
}

int COpPolyline::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    m_poly.FreeData();
    m_poly.AddVertex(snap.x, snap.y, 1);
    // While drawing, m_poly holds m_nStep fixed vertices and one moving vertex at index m_nStep.
    // The first click A gives A, A at step 1; a click B fixes index 1 and appends a new moving
    // one: A, B, B at step 2.
    m_poly.AddVertex(snap.x, snap.y, 1);
    SetBasePoint(snap);
    m_nStep = 1;
    return 1;
  }
  const CDPoint last = m_poly.m_vertices[static_cast<std::size_t>(m_nStep - 1)];
  CDPoint p = snap;
  ConstrainAngle(flags, last, &p, false);
  // A repeated click would add an edge of no length, so the step stays as it is.
  if (SamePoint(p, last)) return 0;
  m_poly.SetVertex(m_nStep, p.x, p.y);
  m_poly.AddVertex(p.x, p.y, 1);
  SetBasePoint(p);
  ++m_nStep;
  return 1;
}

int COpPolyline::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  const CDPoint last = m_poly.m_vertices[static_cast<std::size_t>(m_nStep - 1)];
  CDPoint p = snap;
  ConstrainAngle(flags, last, &p, true);
  m_poly.SetVertex(m_nStep, p.x, p.y);
  return 1;
}

int COpPolyline::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  // Removes the moving vertex; the last fixed one takes its place. A, B, B at step 2 becomes A, B
  // at step 1, with B free again.
  m_poly.m_vertices.erase(m_poly.m_vertices.begin() + m_nStep);
  if (--m_nStep == 0) {
    m_poly.FreeData();
    return 1;
  }
  // The vertex now last becomes the moving one: the pointer goes onto it.
  PutCursorOn(*this, m_poly.m_vertices.back());
  return 1;
}

int COpPolyline::OnEnterInput() {
  // An empty entry after the first vertex means finish; with too few vertices Finish returns 0 and
  // the input goes on.
  if (m_nStep > 0 && GetCmdLineText().empty()) return Finish();
  return EnterTypedPoint(this);
}

int COpPolyline::OnCmdLineOption(unsigned id) { return id == kOptionFinish ? Finish() : 0; }

int COpPolyline::Finish() {
  const bool closed = IsClosed();
  if (m_nStep < (closed ? 3 : 2)) return 0;
  m_poly.m_vertices.pop_back();  // the moving vertex
  m_poly.SetOpen(closed ? 0 : 1);
  InitFigureAttr(&m_poly);
  CommitFigure(&m_poly, 1, -1, 0);
  // The same member serves the next polyline, so it is emptied only after the commit.
  m_poly.FreeData();
  m_nStep = 0;
  return 1;
}

void COpPolyline::OnFiguresChanged() {
  m_poly.FreeData();
  m_nStep = 0;
}

}  // namespace quillarc
