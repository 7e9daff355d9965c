/*
 * Interactive commands that build an ellipse, or an arc of one, from picked points. m_nStep drives
 * both: OnPoint accepts a point and advances it, OnDragPoint updates the geometry that
 * OnDrawFeedback draws as a band, and OnBack goes back one step. The arc command reuses the
 * ellipse's first two steps, keeps the finished ellipse in m_oval instead of committing it, and
 * cuts m_arc from it with two further points. The last step commits the figure and returns to step
 * 0, ready for the next one.
 */
#include "ellipses.h"

#include <cmath>
#include <numbers>

#include "arcs.h"
#include "geometry/geometry.h"
#include "lines.h"
#include "shell/drawcontext.h"
#include "solvers/construct.h"
#include "solvers/intersect.h"

namespace quillarc {

namespace {

// Indexed by m_nStep, with the short prompt in column 0 and the full one in column 1. The ellipse
// uses the first three rows, the arc all five through the inherited getters.
const char* const kPrompts[5][2] = {
    {"1点目を指定", "1点目を指定してください。"},
    {"2点目を指定", "2点目を指定してください。"},
    {"形状決定点を指定", "形状決定点を指定してください。"},
    {"開始点(角)を指定", "弧の開始角を入力、または開始点を指定してください。"},
    {"終了点(角)を指定", "弧の終了角を入力、または終了点を指定してください。"},
};

// The display colour of the arc band.
constexpr int kArcBandColour = 14;

// Where the ray from the centre through p meets the ellipse (the crossing nearest p);
// fallback when there is none (p at the centre).
CDPoint OnEllipseToward(const CFigOval& oval, CDPoint p, CDPoint fallback) {
  // A line through the centre meets the ellipse at two opposite points, so taking the one nearest
  // p selects p's side.
  CFigLine ray;
  ray.m_start = oval.m_centre;
  ray.m_end = p;
  IntersectionPoints crossings;
  int count = 0;
  if (!IntersectFigures(ray, oval, &count, crossings, false) || count <= 0) return fallback;
  CDPoint nearest;
  NearestCandidate(p, count, crossings.data(), &nearest);
  return nearest;
}

}  // namespace

// ---- the ellipse ----

COpEllipse3Pt::COpEllipse3Pt() {
  InitFigureAttr(&m_oval);
  m_oval.m_a = 100.0;
  m_oval.m_b = 50.0;
}

std::string COpEllipse3Pt::GetShortPrompt() const { return kPrompts[m_nStep >= 0 && m_nStep < 5 ? m_nStep : 0][0]; }

std::string COpEllipse3Pt::GetPrompt() const { return kPrompts[m_nStep >= 0 && m_nStep < 5 ? m_nStep : 0][1]; }

// Sets b to 0, so SetShape has to follow before the ellipse can be drawn or committed. Ends (0,0)
// and (10,0) give centre (5,0) and a = 5.
void COpEllipse3Pt::SetAxis() {
  m_oval.m_centre = CDPoint((m_pt[0].x + m_pt[1].x) / 2, (m_pt[0].y + m_pt[1].y) / 2);
  m_oval.m_rotation = LineAngle(m_pt[0], m_pt[1]);
  m_oval.m_a = Distance(m_pt[0], m_pt[1]) / 2;
  m_oval.m_b = 0;
}

// The distance from the axis line as |(second - first) x (shape - first)| / |second - first|,
// so that a shape point in line with the axis gives exactly 0.
void COpEllipse3Pt::SetShape(CDPoint shape) {
  // Divides by the axis length, so the first two points must differ; step 1 of OnPoint ensures it.
  // With axis (0,0)-(10,0) and shape (3,4), b = |10*4 - 0*3| / 10 = 4. Only the distance from the
  // axis counts, so the ellipse need not pass through the shape point, and b may exceed a.
  const CDPoint axis = m_pt[1] - m_pt[0], arm = shape - m_pt[0];
  m_oval.m_b = std::fabs(axis.x * arm.y - axis.y * arm.x) / std::hypot(axis.x, axis.y);
}

int COpEllipse3Pt::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  if (m_nStep == 1)
    DrawXorLine(context->m_dc, m_pt[0], m_pt[1]);
  else if (m_oval.m_a > 0 && m_oval.m_b > 0)
    DrawFigureXor(context->m_dc, &m_oval, R2_NOTXORPEN, nullptr, 0);
  return 1;
}

int COpEllipse3Pt::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  switch (m_nStep) {
    case 0:
      m_pt[0] = m_pt[1] = snap;
      SetBasePoint(snap);
      m_nStep = 1;
      return 1;
    case 1: {
      CDPoint second = snap;
      ConstrainAngle(flags, m_pt[0], &second, false);
      // Compared after the angle constraint, since that may move the point. Coinciding ends leave
      // the step unchanged, waiting for another click.
      if (SamePoint(second, m_pt[0])) return 1;
      m_pt[1] = m_pt[2] = second;
      SetAxis();
      if (!(m_oval.m_a > 0)) return 1;
      SetBasePoint(second);
      m_nStep = 2;
      return 1;
    }
    default: {
      if (SamePoint(snap, m_pt[0]) || SamePoint(snap, m_pt[1])) return 1;
      // A shape point on the axis makes no ellipse: the click is refused.
      SetAxis();
      SetShape(snap);
      // The negated form also refuses NaN. On refusal m_pt[2] and the step stay as they were.
      if (!(m_oval.m_b > 0)) return 1;
      m_pt[2] = snap;
      SetBasePoint(snap);
      InitFigureAttr(&m_oval);
      CommitFigure(&m_oval, 1, -1, 0);
      m_nStep = 0;
      return 1;
    }
  }
}

int COpEllipse3Pt::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 1) {
    m_pt[1] = snap;
    ConstrainAngle(flags, m_pt[0], &m_pt[1], true);
  } else if (m_nStep == 2) {
    m_pt[2] = snap;
    SetAxis();
    SetShape(snap);
  }
  return 1;
}

int COpEllipse3Pt::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  --m_nStep;
  // The step is lowered first, so the cursor returns to the point about to be picked again: going
  // back from step 2 puts it on m_pt[1]. The arc command inherits this for its later steps.
  PutCursorOn(*this, m_pt[m_nStep]);
  return 1;
}

int COpEllipse3Pt::OnEnterInput() { return EnterTypedPoint(this); }

// ---- the elliptic arc ----

COpEllipticArc3Pt::COpEllipticArc3Pt() {
  InitFigureAttr(&m_arc);
  m_arc.m_a = 100.0;
  m_arc.m_b = 50.0;
}

// Needs a finished m_oval. The picked points give directions only: both are moved onto the ellipse
// along their rays, and a point at the centre falls back to the axis end.
void COpEllipticArc3Pt::BuildArc() {
  InitFigureAttr(&m_arc);
  m_arc.m_centre = m_oval.m_centre;
  m_arc.m_a = m_oval.m_a;
  m_arc.m_b = m_oval.m_b;
  m_arc.m_rotation = m_oval.m_rotation;
  m_arc.m_direction = 0;
  const CDPoint axisEnd = m_oval.PointAt(0);
  m_arc.m_start = OnEllipseToward(m_oval, m_pt[3], axisEnd);
  m_arc.m_end = OnEllipseToward(m_oval, m_pt[4], axisEnd);
}

int COpEllipticArc3Pt::OnDrawFeedback(CDrawContext* context) {
  COpEllipse3Pt::OnDrawFeedback(context);
  // From step 2 on, the base call above draws the whole ellipse; the arc is laid over it once
  // BuildArc has restored the m_a that step 3 sets to 0.
  if (m_nStep == 4 && OnRasterDisplay(context) && m_arc.m_a > 0 && m_arc.m_b > 0)
    DrawFigureXorColor(context->m_dc, &m_arc, kArcBandColour, 0);
  return 1;
}

int COpEllipticArc3Pt::OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) {
  switch (m_nStep) {
    case 0:
    case 1: return COpEllipse3Pt::OnPoint(flags, device, cursor, snap);
    case 2:
      if (SamePoint(snap, m_pt[0]) || SamePoint(snap, m_pt[1])) return 1;
      SetAxis();
      SetShape(snap);
      // Same checks as for the plain ellipse, but nothing is committed: m_oval stays as the base
      // for the arc and as the extra snap figure.
      if (!(m_oval.m_b > 0)) return 1;
      m_pt[2] = m_pt[3] = snap;
      SetBasePoint(snap);
      m_nStep = 3;
      return 1;
    case 3:
      m_pt[3] = m_pt[4] = snap;
      m_arc.m_a = 0;  // no band until the end point moves
      SetBasePoint(snap);
      m_nStep = 4;
      return 1;
    default:
      m_pt[4] = snap;
      SetBasePoint(snap);
      BuildArc();
      CommitFigure(&m_arc, 1, -1, 0);
      m_nStep = 0;
      return 1;
  }
}

int COpEllipticArc3Pt::OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) {
  switch (m_nStep) {
    case 1: return COpEllipse3Pt::OnDragPoint(flags, device, cursor, snap);
    case 2:
      m_pt[3] = snap;
      if (!SamePoint(snap, m_pt[0]) && !SamePoint(snap, m_pt[1])) SetShape(snap);
      return 1;
    case 4:
      m_pt[4] = snap;
      BuildArc();
      return 1;
    default: return 1;
  }
}

int COpEllipticArc3Pt::OnEnterInput() {
  if (m_nStep < 3) return EnterTypedPoint(this);
  double t = 0;
  if (!ReadTypedAngle(this, &t)) return 0;
  // The angle is a direction from the centre, taken from the x axis without adding the ellipse's
  // rotation. The point lies on a circle of radius a, and BuildArc then brings it onto the
  // ellipse. Sine is subtracted, so with centre (100,100), a = 50 and a quarter turn, p is
  // (100,50).
  const CDPoint p(m_oval.m_centre.x + m_oval.m_a * std::cos(t), m_oval.m_centre.y - m_oval.m_a * std::sin(t));
  return OnPoint(0, qui::CPoint(0, 0), p, p);
}

}  // namespace quillarc
