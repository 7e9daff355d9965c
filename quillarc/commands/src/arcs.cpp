/*
 * Turns the clicks, drags and typed values of the arc commands into one committed arc. COpArc
 * first runs the circle steps inherited from COpCircleBase, which leave their result in m_circle,
 * then two more steps that project the start and end onto that circle. COpArc2PtDir stores two
 * ends and solves the circle through them and a third point. In both, dragging refreshes m_arc,
 * the feedback method draws it and the last click commits it. A zero m_arc.m_radius means there is
 * no arc to draw.
 */
#include "arcs.h"

#include <cmath>
#include <numbers>

#include "app/document.h"
#include "lines.h"
#include "qui/wnd.h"
#include "shell/drawcontext.h"
#include "solvers/construct.h"

namespace quillarc {

namespace {

const char* const kStartPrompt[2] = {"開始点(角)を指定", "弧の開始角を入力、または開始点を指定してください。"};
const char* const kEndPrompt[2] = {"終了点(角)を指定", "弧の終了角を入力、または終了点を指定してください。"};

// The display colour of the arc band.
constexpr int kArcBandColour = 14;

// The point of the circle at a page angle (anticlockwise on the page).
CDPoint OnCircle(CDPoint centre, double radius, double angle) {
  // Page y grows downwards, so the sine is subtracted: centre (100, 100), radius 50 and a quarter
  // turn give (100, 50).
  return {centre.x + radius * std::cos(angle), centre.y - radius * std::sin(angle)};
}

}  // namespace

int ReadTypedAngle(VCKOperate* command, double* radians) {
  double degrees = 0;
  const int status = command->GetCmdLineValue(&degrees, 1);
  if (status != kInputRead) {
    command->ShowInputError(status);
    return 0;
  }
  // Written as a negated range so that NaN is refused too; both limits are accepted.
  if (!(degrees >= -360 && degrees <= 360)) {
    command->ShowInputError(kInputAngleRange);
    return 0;
  }
  *radians = degrees * std::numbers::pi / 180;
  return 1;
}

// ---- arcs on a construction circle ----

COpArc::COpArc() { InitFigureAttr(&m_arc); }

std::string COpArc::GetShortPrompt() const {
  const int n = GetCircleStepCount();
  if (m_nStep == n) return kStartPrompt[0];
  if (m_nStep == n + 1) return kEndPrompt[0];
  return CirclePrompt(0);
}

std::string COpArc::GetPrompt() const {
  const int n = GetCircleStepCount();
  if (m_nStep == n) return kStartPrompt[1];
  if (m_nStep == n + 1) return kEndPrompt[1];
  return CirclePrompt(1);
}

CFigure* COpArc::GetSnapExtraFigure() { return m_nStep >= GetCircleStepCount() ? &m_circle : nullptr; }

void COpArc::OnFiguresChanged() {
  COpCircleBase::OnFiguresChanged();
  m_arc.m_radius = 0;
}

bool COpArc::SetArcEnds(CDPoint a, CDPoint b) {
  if (!m_bCircleOk || SamePoint(a, b)) {
    m_arc.m_radius = 0;
    return false;
  }
  // The points only give directions and need not lie on the circle: with centre (0, 0) and radius
  // 10, a = (20, 0) becomes the start (10, 0). Swapping a and b gives the rest of the circle
  // instead.
  const CDPoint c = m_circle.m_centre;
  const double r = m_circle.m_radius;
  m_arc.m_centre = c;
  m_arc.m_radius = r;
  m_arc.m_start = OnCircle(c, r, AngleOnPage(c, a));
  m_arc.m_end = OnCircle(c, r, AngleOnPage(c, b));
  return true;
}

int COpArc::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  DrawCircleFeedback(context->m_dc);
  if (m_nStep == GetCircleStepCount() + 1 && m_arc.m_radius > 0)
    DrawFigureXorColor(context->m_dc, &m_arc, kArcBandColour, 0);
  return 1;
}

int COpArc::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  const int n = GetCircleStepCount();
  if (RadiusFirst() && m_nStep == 0) return 1;  // the radius is typed
  if (m_nStep < n) {
    // CircleClick advances the step itself between circle points but not on the click that
    // completes the circle, so that is done here.
    if (CircleClick(flags, snap) == Click::kCircleDone) ++m_nStep;
    return 1;
  }
  // Start and end go into the slots after the circle's own points: 1 and 2 for kRadiusCentre, 3
  // and 4 for a form with three points, so m_pt needs five entries.
  const int slot = Slot(m_nStep);
  if (m_nStep == n) {
    m_pt[slot] = m_pt[slot + 1] = snap;
    m_arc.m_radius = 0;
    SetBasePoint(snap);
    ++m_nStep;
    return 1;
  }
  if (!SetArcEnds(m_pt[slot - 1], snap)) return 1;
  m_pt[slot] = snap;
  SetBasePoint(snap);
  InitFigureAttr(&m_arc);
  CommitFigure(&m_arc, 1, -1, 0);
  m_arc.m_radius = 0;
  m_bCircleOk = false;
  ForgetElements(0);
  // The radius-first forms go back to step 1, which keeps the typed radius for the next arc.
  m_nStep = RadiusFirst() ? 1 : 0;
  return 1;
}

int COpArc::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  const int n = GetCircleStepCount();
  if (m_nStep < n)
    CircleDrag(flags, snap);
  else if (m_nStep == n + 1)
    SetArcEnds(m_pt[Slot(m_nStep) - 1], snap);
  return 1;
}

int COpArc::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_arc.m_radius = 0;
  BackTo(m_nStep - 1, true);
  if (Form() == CircleForm::kCentreTangent && m_nStep == 0) m_circle.m_radius = 0;
  return 1;
}

int COpArc::OnEnterInput() {
  const int n = GetCircleStepCount();
  if (RadiusFirst() && m_nStep == 0) return EnterRadius();
  if (m_nStep < n) return EnterTypedPoint(this);
  double angle = 0;
  if (!ReadTypedAngle(this, &angle)) return 0;
  // The typed angle becomes a point on the circle and takes the same path as a click without key
  // flags.
  const CDPoint p = OnCircle(m_circle.m_centre, m_circle.m_radius, angle);
  return OnPoint(0, qui::CPoint(0, 0), p, p);
}

// ---- the arc from two points and a direction point ----

namespace {

const char* const kDirPrompts[3][2] = {
    {"始点を指定", "始点を指定してください。"},
    {"終点を指定", "終点を指定してください。"},
    {"円弧上(方向)点を指定", "円弧状の(方向)点を指定してください。"},
};

}  // namespace

COpArc2PtDir::COpArc2PtDir() { InitFigureAttr(&m_arc); }

std::string COpArc2PtDir::GetShortPrompt() const { return kDirPrompts[m_nStep >= 0 && m_nStep < 3 ? m_nStep : 0][0]; }

std::string COpArc2PtDir::GetPrompt() const { return kDirPrompts[m_nStep >= 0 && m_nStep < 3 ? m_nStep : 0][1]; }

bool COpArc2PtDir::Through(CDPoint d) {
  CDPoint centre;
  double radius = 0;
  if (!CircleFromThreePoints(m_start, d, m_end, &centre, &radius) || !(radius > 0)) {
    m_arc.m_radius = 0;
    return false;
  }
  // Anticlockwise on the page from the first end to the second must pass d.
  const double twoPi = 2 * std::numbers::pi;
  // Angles are measured from the first end. fmod keeps the sign of its first operand, so a full
  // turn is added to a difference that may be negative. With the ends at 350 and 90 degrees, d at
  // 10 gives toDir 20 and toEnd 100, and the ends keep their order; d at 200 gives toDir 210, past
  // the end, so they are swapped.
  const double s = AngleOnPage(centre, m_start);
  const double toDir = std::fmod(AngleOnPage(centre, d) - s + twoPi, twoPi);
  const double toEnd = std::fmod(AngleOnPage(centre, m_end) - s + twoPi, twoPi);
  m_arc.m_centre = centre;
  m_arc.m_radius = radius;
  m_arc.m_start = toDir < toEnd ? m_start : m_end;
  m_arc.m_end = toDir < toEnd ? m_end : m_start;
  return true;
}

int COpArc2PtDir::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  // When the three points make no circle the radius is 0, and the line between the ends is drawn
  // instead.
  if (m_nStep == 2 && m_arc.m_radius > 0)
    DrawFigureXor(context->m_dc, &m_arc, R2_NOTXORPEN, nullptr, 0);
  else
    DrawXorLine(context->m_dc, m_start, m_end);
  return 1;
}

int COpArc2PtDir::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  switch (m_nStep) {
    case 0:
      m_start = m_end = snap;
      SetBasePoint(snap);
      m_nStep = 1;
      return 1;
    case 1: {
      CDPoint end = snap;
      ConstrainAngle(flags, m_start, &end, false);
      // Ends closer than 1e-6 are refused and the step stays; the negated test also catches NaN.
      if (!(std::hypot(end.x - m_start.x, end.y - m_start.y) >= 1e-6)) return 1;
      m_end = end;
      SetBasePoint(snap);
      m_arc.m_radius = 0;
      m_nStep = 2;
      return 1;
    }
    default:
      if (!Through(snap)) return 1;
      if ((flags & qui::MK_CONTROL) && m_pDoc) {
        // A new circle keeps the ends at their angles.
        const double a = AngleOnPage(m_arc.m_centre, m_arc.m_start), b = AngleOnPage(m_arc.m_centre, m_arc.m_end);
        // a and b are taken before this call because it may change the centre they are measured
        // from. With centre (0, 0), a start at (10, 0) and a new radius of 20, the start moves to
        // (20, 0).
        m_pDoc->EditRadiusAndCenter(&m_arc.m_centre, &m_arc.m_radius);
        m_arc.m_start = OnCircle(m_arc.m_centre, m_arc.m_radius, a);
        m_arc.m_end = OnCircle(m_arc.m_centre, m_arc.m_radius, b);
      }
      m_dir = snap;
      SetBasePoint(snap);
      InitFigureAttr(&m_arc);
      CommitFigure(&m_arc, 1, -1, 0);
      m_arc.m_radius = 0;
      m_nStep = 0;
      return 1;
  }
}

int COpArc2PtDir::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 1) {
    m_end = snap;
    ConstrainAngle(flags, m_start, &m_end, true);
  } else if (m_nStep == 2) {
    Through(snap);
  }
  return 1;
}

int COpArc2PtDir::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_arc.m_radius = 0;
  if (m_nStep == 2) PutCursorOn(*this, m_end);
  --m_nStep;
  return 1;
}

int COpArc2PtDir::OnEnterInput() { return EnterTypedPoint(this); }

}  // namespace quillarc
