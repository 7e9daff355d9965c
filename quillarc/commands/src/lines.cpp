/*
 * Draws straight lines from two picks, freely or touching other elements, and holds small helpers
 * for point input, rubber bands and the drag preview. In each command the first pick sets the
 * start and moves to step 1, dragging updates the same m_line that the feedback draws, and the
 * second pick commits it. The tangent commands replace the picked ends by computed touching
 * points. They keep pointers to the picked figures between calls and clear them on commit and on
 * stepping back.
 */
#include "lines.h"

#include "app/document.h"
#include "app/view.h"
#include "figures/rasterlayer.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"
#include "shell/quidevice.h"
#include "solvers/construct.h"
#include "solvers/curve.h"
#include "solvers/tangent.h"
#include "tangents.h"

namespace quillarc {

// The typed point serves as both cursor and snap point, with no modifier flags and a dummy device
// position. A 0 can mean unreadable input or a step that refused the point.
int EnterTypedPoint(VCKOperate* command) {
  CDPoint p;
  const int status = command->GetCmdLinePoint(&p);
  if (status != kInputRead) {
    command->ShowInputError(status);
    return 0;
  }
  return command->OnPoint(0, qui::CPoint(0, 0), p, p);
}

// Callers use context->m_dc straight after this test, so the null checks here protect them too.
bool OnRasterDisplay(const CDrawContext* context) {
  return context && context->m_dc && context->m_dc->GetDeviceCaps().technology == DT_RASDISPLAY;
}

void PutCursorOn(const VCKOperate& command, CDPoint point) {
  if (!command.m_pView) return;
  qui::CPoint client;
  command.m_pView->WorldToClient(point, &client);
  command.m_pView->SetCursorToClientPoint(client);
}

void DrawDragPreview(const VCKOperate& command, CDrawContext* context, CDPoint from, CDPoint to, double scaleX,
                     double scaleY, double angle) {
  DragPreviewState& preview = DragPreview();
  preview.base = from;
  preview.target = to;
  // Without a view the device points keep their earlier values; the world points above are set
  // either way.
  if (command.m_pView) {
    qui::CPoint a, b;
    command.m_pView->WorldToClient(from, &a);
    command.m_pView->WorldToClient(to, &b);
    preview.baseDevice = {a.x, a.y};
    preview.targetDevice = {b.x, b.y};
  }
  preview.scaleX = scaleX;
  preview.scaleY = scaleY;
  preview.angle = angle;
  preview.rop = R2_NOTXORPEN;
  // The state is filled even while the preview is off; only the drawing is skipped. From here on
  // context must not be null.
  if (!preview.active || !command.m_pDoc) return;
  // A device of another kind has no target to draw into and is passed over.
  if (auto* device = dynamic_cast<QuiDevice*>(context->m_dc)) command.m_pDoc->Draw(device->Target());
}

CDPoint ViewMiddle(CImgPView* view) {
  CDPoint p;
  // Without a view the answer is a default point.
  if (!view) return p;
  const qui::CRect r = view->GetClientRect();
  view->ClientToWorld(qui::CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2), &p);
  return p;
}

COpLine::COpLine() { InitFigureAttr(&m_line); }

std::string COpLine::GetName() const { return GetID() == 33521 ? "単直線" : "連続直線"; }

std::string COpLine::GetShortPrompt() const { return m_nStep == 1 ? "終点を指定" : "始点を指定"; }

std::string COpLine::GetPrompt() const {
  return m_nStep == 1 ? "終点を指定してください。" : "始点を指定してください。";
}

int COpLine::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  // Drawing the same line a second time in this mode restores the pixels beneath, so the band can
  // be removed without a repaint.
  DrawFigureXor(context->m_dc, &m_line, R2_NOTXORPEN, nullptr, 0);
  return 1;
}

int COpLine::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    // Both ends start at the pick, so a band drawn before the first drag has no length.
    m_line.m_start = m_line.m_end = snap;
    SetBasePoint(snap);
    m_nStep = 1;
    return 1;
  }
  m_line.m_end = snap;
  // A repeated point is accepted but commits nothing, and the step stays at 1 to wait for a
  // different end.
  if (SamePoint(m_line.m_start, m_line.m_end)) return 1;
  // Clicking applies the angle step without moving the pointer, dragging moves it as well. The
  // base point and the next start below use the constrained end.
  ConstrainAngle(flags, m_line.m_start, &m_line.m_end, false);
  InitFigureAttr(&m_line);
  CommitFigure(&m_line, 1, -1, 0);
  SetBasePoint(m_line.m_end);
  if (GetID() == 33521) {
    m_nStep = 0;
  } else {
    // A chain goes on from the committed end while the step stays at 1: picks (0,0), (10,0),
    // (10,5) give two lines that share (10,0).
    m_line.m_start = m_line.m_end;
  }
  return 1;
}

int COpLine::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  return 1;
}

int COpLine::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  m_line.m_end = snap;
  ConstrainAngle(flags, m_line.m_start, &m_line.m_end, true);
  return 1;
}

int COpLine::OnEnterInput() { return EnterTypedPoint(this); }

namespace {

// Ovals, elliptic arcs, circles and arcs refuse a start point inside them.
bool ClosedCurve(int type) { return type == kFigCircle || type == kFigArc || type == kFigOval || type == kFigEArc; }

// Lines, polylines and guide lines cannot take part in a two-curve tangent.
bool Straight(const CFigure* figure) {
  const int type = figure->GetType();
  return type == kFigGuide || type == kFigLine || type == kFigPoly;
}

// A text on a visible layer whose block holds p. The nearest-figure search offers no point
// on a text, so a text clicked where no other figure lies is found by its block.
CFigure* TextUnder(CImgPDoc* doc, CDPoint p) {
  // The list is searched from its start and the first hit wins where text blocks overlap.
  for (int i = 0; i < doc->m_figures.GetCount(); ++i) {
    CFigure* figure = doc->m_figures.GetAt(i);
    const CRasterLayer* layer = figure->GetType() == kFigText ? doc->Layer(figure->GetLayer()) : nullptr;
    double dist2 = 0;
    int unused = 0;
    if (layer && (layer->m_flags & 1) && figure->DistanceTo(&p, &unused, &dist2)) return figure;
  }
  return nullptr;
}

}  // namespace

// ---- from a point touching an element ----

COpLinePtTan::COpLinePtTan() { InitFigureAttr(&m_line); }

std::string COpLinePtTan::GetShortPrompt() const { return m_nStep == 1 ? "接物を指定" : "始点を指定"; }

std::string COpLinePtTan::GetPrompt() const {
  return m_nStep == 1 ? "接物を指定してください。" : "始点を指定してください。";
}

bool COpLinePtTan::ComputeTangentEnd(CDPoint start, CDPoint pick, const CFigure& element, CDPoint* end) const {
  const std::vector<CDPoint> candidates = TangentCandidates(start, pick, element);
  // Several touching points can exist, as with the two tangents from a point outside a circle; the
  // one nearest the pick is taken. With none, ovals and elliptic arcs refuse, while other elements
  // let the line end at the pick.
  if (candidates.empty()) {
    const int type = element.GetType();
    if (type == kFigOval || type == kFigEArc) return false;
    *end = pick;
    return true;
  }
  NearestCandidate(pick, static_cast<int>(candidates.size()), candidates.data(), end);
  return true;
}

int COpLinePtTan::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  DrawFigureXor(context->m_dc, &m_line, R2_NOTXORPEN, nullptr, 0);
  if (m_tangent) DrawFigureXorColor(context->m_dc, m_tangent, -1, 0);
  return 1;
}

// Writes m_line.m_end and m_tangent directly, even when it then refuses. OnPoint puts the old end
// back in that case, while OnDragPoint lets the band follow the mouse.
bool COpLinePtTan::Aim(unsigned flags, CDPoint p, bool moveCursor) {
  m_line.m_end = p;
  ConstrainAngle(flags, m_line.m_start, &m_line.m_end, moveCursor);
  CDPoint nearest;
  // The search uses the constrained end, so with the angle step the element found may differ from
  // the one under the raw pick.
  m_tangent = FindTangentElement(m_pDoc, m_line.m_end, &nearest);
  // A text offers no touching point: the line runs to the pick.
  if (!m_tangent && m_pDoc) m_tangent = TextUnder(m_pDoc, m_line.m_end);
  if (!m_tangent) return false;
  // No tangent leaves from inside a closed curve. Clearing the pointer also stops the element from
  // being highlighted.
  if (ClosedCurve(m_tangent->GetType()) && m_tangent->ContainsPoint(&m_line.m_start, 0)) {
    m_tangent = nullptr;
    return false;
  }
  return ComputeTangentEnd(m_line.m_start, m_line.m_end, *m_tangent, &m_line.m_end);
}

int COpLinePtTan::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    m_line.m_start = m_line.m_end = snap;
    SetBasePoint(snap);
    m_nStep = 1;
    return 1;
  }
  if (SamePoint(m_line.m_start, snap)) return 1;
  // Saved because Aim overwrites the end before it can refuse. After a refusal the step stays at 1
  // and another element can be picked.
  const CDPoint before = m_line.m_end;
  if (!Aim(flags, snap, false)) {
    m_line.m_end = before;
    return 0;
  }
  InitFigureAttr(&m_line);
  CommitFigure(&m_line, 1, -1, 0);
  SetBasePoint(m_line.m_end);
  m_nStep = 0;
  m_tangent = nullptr;
  return 1;
}

int COpLinePtTan::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  m_tangent = nullptr;
  return 1;
}

// A refusal is ignored here: the end then stays at the constrained mouse point and the band is
// still drawn.
int COpLinePtTan::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  Aim(flags, snap, true);
  return 1;
}

int COpLinePtTan::OnEnterInput() { return EnterTypedPoint(this); }

// ---- touching two curves ----

COpLine2Tan::COpLine2Tan() { InitFigureAttr(&m_line); }

std::string COpLine2Tan::GetShortPrompt() const { return m_nStep == 1 ? "2番目の接物を指定" : "1番目の接物を指定"; }

std::string COpLine2Tan::GetPrompt() const {
  return m_nStep == 1 ? "接物2を指定してください。" : "接物1を指定してください。";
}

// When the nearest element is straight the answer is null; no search for a curve behind it
// follows.
CFigure* COpLine2Tan::CurveAt(CDPoint p, CDPoint* nearest) const {
  CFigure* figure = FindTangentElement(m_pDoc, p, nearest);
  return figure && !Straight(figure) ? figure : nullptr;
}

bool COpLine2Tan::Solve(unsigned flags, CDPoint p, bool moveCursor) {
  m_line.m_end = p;
  ConstrainAngle(flags, m_line.m_start, &m_line.m_end, moveCursor);
  CDPoint nearest;
  CFigure* second = CurveAt(m_line.m_end, &nearest);
  // Picking the first curve again counts as no second curve.
  m_tangent2 = second != m_tangent1 ? second : nullptr;
  if (!m_tangent2) return false;
  m_line.m_end = nearest;
  // The solve starts from the last touching point found on the first curve.
  CDPoint touch[2];
  // The results go to a separate array, so a failed solve leaves the start alone; the end has by
  // then moved to the nearest point on the second curve.
  if (SolveTwoTangentLine(m_line.m_start, nearest, CurveData(*m_tangent1), CurveData(*m_tangent2), touch) == 0)
    return false;
  m_line.m_start = touch[0];
  m_line.m_end = touch[1];
  return true;
}

int COpLine2Tan::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  DrawFigureXor(context->m_dc, &m_line, R2_NOTXORPEN, nullptr, 0);
  // Either pointer may be null, as the second one is until a second curve has been found.
  for (const CFigure* element : {m_tangent1, m_tangent2})
    if (element) DrawFigureXorColor(context->m_dc, element, -1, 0);
  return 1;
}

int COpLine2Tan::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    CDPoint nearest;
    CFigure* first = CurveAt(snap, &nearest);
    if (!first) return 0;
    m_tangent1 = first;
    m_tangent2 = nullptr;
    // The line starts on the curve itself, at the point nearest the pick, which gives the solver
    // its first estimate.
    m_line.m_start = m_line.m_end = nearest;
    SetBasePoint(nearest);
    m_nStep = 1;
    return 1;
  }
  if (SamePoint(m_line.m_start, snap)) return 1;
  // Both ends are kept so that a refused pick leaves the band as the last drag showed it.
  const CDPoint start = m_line.m_start, end = m_line.m_end;
  if (!Solve(flags, snap, false)) {
    m_line.m_start = start;
    m_line.m_end = end;
    m_tangent2 = nullptr;
    return 0;
  }
  InitFigureAttr(&m_line);
  CommitFigure(&m_line, 1, -1, 0);
  SetBasePoint(m_line.m_end);
  m_nStep = 0;
  m_tangent1 = m_tangent2 = nullptr;
  return 1;
}

int COpLine2Tan::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  m_tangent1 = m_tangent2 = nullptr;
  return 1;
}

// Each successful drag moves the start to the new touching point, so the next solve begins close
// to its answer. After a failure the start stays where it was.
int COpLine2Tan::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  const CDPoint start = m_line.m_start;
  if (!Solve(flags, snap, true)) m_line.m_start = start;
  return 1;
}

int COpLine2Tan::OnEnterInput() { return EnterTypedPoint(this); }

}  // namespace quillarc
