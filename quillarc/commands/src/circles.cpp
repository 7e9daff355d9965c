/*
 * Defines circles from points, tangent elements and a typed radius, for the circle commands and,
 * through COpCircleBase, for the arc commands. The command id selects a row of kCommands, whose
 * form decides, through SlotKinds, how many steps there are and what each takes. CircleClick and
 * CircleDrag fill m_pt and m_pElem slot by slot and call Solve in the last slot, which writes
 * m_circle; m_bCircleOk tells whether that circle is valid. COpCircle commits the finished circle,
 * while an arc command goes on from it.
 */
#include "circles.h"

#include <cmath>

#include "app/view.h"
#include "lines.h"
#include "shell/drawcontext.h"
#include "solvers/construct.h"
#include "tangents.h"

namespace quillarc {

namespace {

// The prompts both families share.
#define RADIUS {"半径を入力", "半径を入力してください。"}
#define CENTRE {"中心点を指定", "中心点を指定してください。"}
#define POINT1 {"1点目を指定", "円周上点(1点目)を指定してください。"}
#define POINT2 {"2点目を指定", "円周上点(2点目)を指定してください。"}
#define POINT3 {"3点目を指定", "円周上点(3点目)を指定してください。"}
#define ELEMENT {"接物を指定", "接物を指定してください。"}
#define ELEMENT1 {"1番目の接物を指定", "接物1を指定してください。"}
#define ELEMENT2 {"2番目の接物を指定", "接物2を指定してください。"}
#define ELEMENT3 {"3番目の接物を指定", "接物3を指定してください。"}
#define ON_CIRCLE {"円周上の点を指定", "円周上の点を指定してください。"}

struct CircleCommand {
  unsigned id;
  CircleForm form;
  const char* name;
  const char* prompts[3][2];  // short and long prompt of each circle step
};

// Prompts run in step order and have to match the form: a radius-first form begins with RADIUS,
// and the rest follow the letters of SlotKinds, as in RADIUS, ELEMENT, ON_CIRCLE for "EP". Rows
// with two steps leave the third pair null, which CirclePrompt tests for.
const CircleCommand kCommands[] = {
    {33540, CircleForm::kRadiusCentre, "半径と中心円", {RADIUS, CENTRE}},
    {33541, CircleForm::kCentrePoint, "中心と点円", {CENTRE, ON_CIRCLE}},
    {33542, CircleForm::kCentreTangent, "中心と接物円", {CENTRE, ELEMENT}},
    {33543, CircleForm::kRadius2Pt, "半径と２点円", {RADIUS, POINT1, POINT2}},
    {33544, CircleForm::kRadius2Tan, "半径と２接物円", {RADIUS, ELEMENT1, ELEMENT2}},
    {33545, CircleForm::kRadiusTanPt, "半径と接物点円", {RADIUS, ELEMENT, ON_CIRCLE}},
    {33546,
     CircleForm::kTwoPoints,
     "２点円",
     {{"円周上の１点目を指定", "円周上の１点目を指定してください。"},
      {"円周上の２点目を指定", "円周上の２点目を指定してください。"}}},
    {33547, CircleForm::kThreePoints, "３点円", {POINT1, POINT2, POINT3}},
    {33548, CircleForm::kTwoPointsTangent, "２点と接物円", {POINT1, POINT2, ELEMENT}},
    {33549, CircleForm::kTwoTangentsPoint, "２接物と点円", {ELEMENT1, ELEMENT2, {"円周上の点を指定", "円周上点を指定してください。"}}},
    {33550, CircleForm::kThreeTangents, "３接物円", {ELEMENT1, ELEMENT2, ELEMENT3}},
    {33560, CircleForm::kRadiusCentre, "半径と中心弧", {RADIUS, CENTRE}},
    {33561, CircleForm::kCentrePoint, "中心と点弧", {CENTRE, {"円周上の点を指定", "円周上の任意点を指定してください。"}}},
    {33562, CircleForm::kCentreTangent, "中心と接物弧", {CENTRE, ELEMENT}},
    {33563, CircleForm::kRadius2Pt, "半径と２点弧", {RADIUS, POINT1, POINT2}},
    {33564, CircleForm::kRadius2Tan, "半径と２接物", {RADIUS, ELEMENT1, ELEMENT2}},
    {33565, CircleForm::kRadiusTanPt, "半径と接物点弧", {RADIUS, ELEMENT, ON_CIRCLE}},
    {33566, CircleForm::kTwoPoints, "２点円弧", {POINT1, POINT2}},
    {33567, CircleForm::kThreePoints, "３点円弧", {POINT1, POINT2, POINT3}},
    {33568, CircleForm::kThreeTangents, "３接物弧", {ELEMENT1, ELEMENT2, ELEMENT3}},
    {33569, CircleForm::kTwoPointsTangent, "２点と接物弧", {POINT1, POINT2, ELEMENT}},
    {33570, CircleForm::kTwoTangentsPoint, "２接物と点弧", {ELEMENT1, ELEMENT2, {"円周上の点を指定", "円周上点を指定してください。"}}},
};

#undef RADIUS
#undef CENTRE
#undef POINT1
#undef POINT2
#undef POINT3
#undef ELEMENT
#undef ELEMENT1
#undef ELEMENT2
#undef ELEMENT3
#undef ON_CIRCLE

const CircleCommand& CommandOf(unsigned id) {
  for (const CircleCommand& c : kCommands)
    if (c.id == id) return c;
  return kCommands[0];
}

// What each point step of a form takes: 'P' a point, 'E' an element.
const char* SlotKinds(CircleForm form) {
  // The length of the string is also the number of point steps, so the letters decide in which
  // slot the circle is solved. The typed radius has no letter.
  switch (form) {
    case CircleForm::kRadiusCentre: return "P";
    case CircleForm::kCentrePoint:
    case CircleForm::kRadius2Pt:
    case CircleForm::kTwoPoints: return "PP";
    case CircleForm::kCentreTangent: return "PE";
    case CircleForm::kRadius2Tan: return "EE";
    case CircleForm::kRadiusTanPt: return "EP";
    case CircleForm::kThreePoints: return "PPP";
    case CircleForm::kThreeTangents: return "EEE";
    case CircleForm::kTwoPointsTangent: return "PPE";
    case CircleForm::kTwoTangentsPoint: return "EEP";
  }
  return "P";
}

// The smallest radius a typed radius may have.
constexpr double kMinRadius = 1e-6;

int SlotCount(CircleForm form) { return static_cast<int>(std::char_traits<char>::length(SlotKinds(form))); }

}  // namespace

COpCircleBase::COpCircleBase() { InitFigureAttr(&m_circle); }

CircleForm COpCircleBase::Form() const { return CommandOf(GetID()).form; }

bool COpCircleBase::RadiusFirst() const {
  switch (Form()) {
    case CircleForm::kRadiusCentre:
    case CircleForm::kRadius2Pt:
    case CircleForm::kRadius2Tan:
    case CircleForm::kRadiusTanPt: return true;
    default: return false;
  }
}

// kRadius2Tan has "EE" and a radius, hence 3 steps; kCentreTangent has "PE" and no radius, hence
// 2. An arc command takes its start at the step with this number.
int COpCircleBase::GetCircleStepCount() const { return SlotCount(Form()) + (RadiusFirst() ? 1 : 0); }

bool COpCircleBase::ElementStep(int step) const {
  const int slot = Slot(step);
  return slot >= 0 && slot < SlotCount(Form()) && SlotKinds(Form())[slot] == 'E';
}

std::string COpCircleBase::GetName() const { return CommandOf(GetID()).name; }

const char* COpCircleBase::CirclePrompt(int which) const {
  const CircleCommand& c = CommandOf(GetID());
  const int step = m_nStep >= 0 && m_nStep < 3 && c.prompts[m_nStep][which] ? m_nStep : 0;
  return c.prompts[step][which];
}

int COpCircleBase::GetPointKind() {
  if (m_nStep == 0 && (Form() == CircleForm::kRadiusTanPt || Form() == CircleForm::kRadius2Tan)) return 3;
  return ElementStep(m_nStep) ? 2 : 0;
}

void COpCircleBase::OnFiguresChanged() {
  // The element pointers may refer to figures that the change removed, so they are dropped and the
  // command starts over. m_radius survives, but a radius-first form takes no click until a radius
  // is typed again.
  m_nStep = 0;
  m_bCircleOk = false;
  ForgetElements(0);
}

void COpCircleBase::ForgetElements(int fromSlot) {
  for (int i = fromSlot < 0 ? 0 : fromSlot; i < 3; ++i) m_pElem[i] = nullptr;
}

// p is the raw point and pick the one to remember for the slot. element must not be null when the
// last slot takes an element, since those cases dereference it; the callers check that first.
// click changes the outcome only for kTwoTangentsPoint.
bool COpCircleBase::Solve(CDPoint p, CFigure* element, CDPoint* pick, bool click) {
  CDPoint centre;
  double radius = m_radius;
  bool ok = false;
  switch (Form()) {
    case CircleForm::kRadiusCentre:
      centre = p;
      ok = radius > 0;
      break;
    case CircleForm::kCentrePoint:
      centre = m_pt[0];
      radius = std::hypot(p.x - centre.x, p.y - centre.y);
      ok = radius > 0;
      break;
    case CircleForm::kCentreTangent:
      // A centre on the element gives no circle (nor one below the smallest typed radius).
      centre = m_pt[0];
      ok = CircleByCentreAndElement(centre, p, *element, pick, &radius) && radius >= kMinRadius;
      break;
    case CircleForm::kRadius2Pt: ok = CentreFromTwoPointsRadius(radius, m_pt[0], p, &centre) != 0; break;
    case CircleForm::kRadius2Tan:
      ok = CircleByRadiusTwoElements(radius, m_pt[0], *pick, *m_pElem[0], *element, &centre);
      break;
    case CircleForm::kRadiusTanPt: ok = CircleByRadiusElementPoint(radius, m_pt[0], p, *m_pElem[0], &centre); break;
    case CircleForm::kTwoPoints:
      // The two points are the ends of a diameter: (0, 0) and (6, 8) give centre (3, 4) and radius
      // 5.
      centre = CDPoint((m_pt[0].x + p.x) / 2, (m_pt[0].y + p.y) / 2);
      radius = std::hypot(p.x - m_pt[0].x, p.y - m_pt[0].y) / 2;
      ok = radius > 0;
      break;
    case CircleForm::kThreePoints:
      // Three points in a row make no circle: the click is refused.
      ok = CircleFromThreePoints(m_pt[0], m_pt[1], p, &centre, &radius) && radius > 0;
      break;
    case CircleForm::kThreeTangents: {
      const CDPoint picks[3] = {m_pt[0], m_pt[1], *pick};
      const CFigure* const elements[3] = {m_pElem[0], m_pElem[1], element};
      ok = CircleByThreeElements(picks, elements, &centre, &radius);
      break;
    }
    case CircleForm::kTwoPointsTangent:
      ok = CircleByTwoPointsElement(m_pt[0], m_pt[1], *pick, *element, &centre, &radius);
      break;
    case CircleForm::kTwoTangentsPoint:
      ok = CircleByTwoElementsPoint(m_pt[0], m_pt[1], p, *m_pElem[0], *m_pElem[1], &centre, &radius);
      // A circle command refuses a through point inside a circular second element.
      if (ok && click && !IsArc() && (m_pElem[1]->GetType() == kFigCircle || m_pElem[1]->GetType() == kFigArc) &&
          m_pElem[1]->ContainsPoint(&p, 0))
        ok = false;
      break;
  }
  // Non-finite results are refused whatever the solver reported. m_circle is written only after
  // this test, so a failure leaves the previous circle in it and callers must go by m_bCircleOk.
  if (!ok || !std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(radius) || !(radius > 0))
    return false;
  m_circle.m_centre = centre;
  m_circle.m_radius = radius;
  return true;
}

COpCircleBase::Click COpCircleBase::CircleClick(unsigned flags, CDPoint p) {
  const int slot = Slot(m_nStep);
  // A point that repeats an earlier one is ignored, while a missing or repeated element fails;
  // COpCircle::OnPoint returns 1 for the first and 0 for the second.
  for (int i = 0; i < slot; ++i)
    if (SamePoint(p, m_pt[i])) return Click::kIgnored;
  CFigure* element = nullptr;
  CDPoint pick = p;
  if (ElementStep(m_nStep)) {
    CDPoint nearest;
    element = FindTangentElement(m_pDoc, p, &nearest);
    if (!element) return Click::kFailed;
    for (int i = 0; i < slot; ++i)
      if (m_pElem[i] == element) return Click::kFailed;
    // The centre-and-element form measures from the click and keeps the foot instead.
    if (Form() != CircleForm::kCentreTangent) pick = nearest;
  }
  // Before the last slot the click is only stored and the step advances. In the last slot nothing
  // is stored until Solve succeeds, so a failed click can be tried again, and the step is left to
  // the caller: a circle command starts its next circle, an arc command goes on to the start
  // point.
  if (slot + 1 < SlotCount(Form())) {
    m_pt[slot] = pick;
    m_pElem[slot] = element;
    SetBasePoint(p);
    m_bCircleOk = false;
    ++m_nStep;
    return Click::kNextStep;
  }
  if (!Solve(p, element, &pick, true)) {
    m_bCircleOk = false;
    return Click::kFailed;
  }
  m_bCircleOk = true;
  m_pt[slot] = pick;
  m_pElem[slot] = element;
  SetBasePoint(p);
  // With Ctrl held the document can change the circle after it is solved, so the result need not
  // pass through the points or touch the elements any more.
  if ((flags & qui::MK_CONTROL) && m_pDoc) m_pDoc->EditRadiusAndCenter(&m_circle.m_centre, &m_circle.m_radius);
  return Click::kCircleDone;
}

void COpCircleBase::CircleDrag(unsigned flags, CDPoint p) {
  const int slot = Slot(m_nStep);
  if (slot < 0 || slot >= SlotCount(Form())) return;
  const CircleForm form = Form();
  if (IsArc() && m_nStep == 1 &&
      (form == CircleForm::kTwoPoints || form == CircleForm::kThreePoints || form == CircleForm::kCentrePoint ||
       form == CircleForm::kCentreTangent))
    ConstrainAngle(flags, m_pt[0], &p, true);
  CFigure* element = nullptr;
  CDPoint pick = p;
  if (ElementStep(m_nStep)) {
    CDPoint nearest;
    element = FindTangentElement(m_pDoc, p, &nearest);
    // An element taken in an earlier slot does not count, as in CircleClick. The result is stored
    // even when null, so the feedback stops marking an element the pointer has left.
    for (int i = 0; i < slot; ++i)
      if (m_pElem[i] == element) element = nullptr;
    if (element && form != CircleForm::kCentreTangent) pick = nearest;
    m_pElem[slot] = element;
  }
  m_pt[slot] = pick;
  if (slot + 1 < SlotCount(form)) return;
  // The arc from three elements computes its circle only on the click.
  if (IsArc() && form == CircleForm::kThreeTangents) return;
  bool repeated = false;
  for (int i = 0; i < slot; ++i) repeated = repeated || SamePoint(p, m_pt[i]);
  // The order of the tests matters: Solve dereferences element in an element step, so the null
  // check has to come first. A point step passes with a null element.
  m_bCircleOk = !repeated && (element || !ElementStep(m_nStep)) && Solve(p, element, &pick, false);
}

int COpCircleBase::EnterRadius() {
  double radius = 0;
  const int status = GetCmdLineValue(&radius, 0);
  if (status != kInputRead) {
    ShowInputError(status);
    return 0;
  }
  // The negated test refuses NaN as well. On failure the step stays and m_radius keeps its value.
  if (!(radius >= kMinRadius && radius <= 1e15)) {
    ShowInputError(kInputRadiusRange);
    return 0;
  }
  m_radius = radius;
  m_nStep = 1;
  return 1;
}

void COpCircleBase::DrawCircleFeedback(CDC* dc) {
  if (m_nStep < GetCircleStepCount())
    for (int i = 0; i <= Slot(m_nStep) && i < 3; ++i)
      if (m_pElem[i]) DrawFigureXorColor(dc, m_pElem[i], -1, 0);
  if (m_nStep == 1 && (Form() == CircleForm::kThreePoints || Form() == CircleForm::kTwoPointsTangent))
    DrawXorLine(dc, m_pt[0], m_pt[1]);
  // With R2_NOTXORPEN, drawing the same shape twice restores the screen, so the circle has to be
  // unchanged when it is drawn again to erase it.
  if (m_bCircleOk) DrawFigureXor(dc, &m_circle, R2_NOTXORPEN, nullptr, 0);
}

void COpCircleBase::BackTo(int step, bool moveCursor) {
  m_nStep = step;
  // Slots before the one returned to keep their elements. In an arc command of form kThreePoints,
  // which has 3 circle steps, going from step 4 to 3 keeps the circle and going from 3 to 2 drops
  // it.
  ForgetElements(Slot(step));
  if (step < GetCircleStepCount()) m_bCircleOk = false;
  if (moveCursor && Slot(step) >= 0) PutCursorOn(*this, m_pt[Slot(step)]);
}

// ---- the circle commands ----

int COpCircle::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  DrawCircleFeedback(context->m_dc);
  return 1;
}

int COpCircle::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (RadiusFirst() && m_nStep == 0) return 1;  // the radius is typed
  switch (CircleClick(flags, snap)) {
    case Click::kIgnored:
    case Click::kNextStep: return 1;
    case Click::kFailed: return 0;
    case Click::kCircleDone: break;
  }
  InitFigureAttr(&m_circle);
  CommitFigure(&m_circle, 1, -1, 0);
  m_bCircleOk = false;
  ForgetElements(0);
  // Step 1 keeps m_radius, so a radius-first command can place one circle after another with the
  // same radius.
  m_nStep = RadiusFirst() ? 1 : 0;
  return 1;
}

int COpCircle::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  CircleDrag(flags, snap);
  return 1;
}

int COpCircle::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  const CircleForm form = Form();
  // These forms have two steps each, so either branch leads to step 0; what restart changes is
  // that the cursor is not moved. A form such as kRadius2Pt goes from step 2 to 1 and puts the
  // cursor back on its first point.
  const bool restart = form == CircleForm::kRadiusCentre || form == CircleForm::kCentrePoint ||
                       form == CircleForm::kTwoPoints || form == CircleForm::kCentreTangent;
  BackTo(restart ? 0 : m_nStep - 1, !restart);
  return 1;
}

int COpCircle::OnEnterInput() { return RadiusFirst() && m_nStep == 0 ? EnterRadius() : EnterTypedPoint(this); }

}  // namespace quillarc
