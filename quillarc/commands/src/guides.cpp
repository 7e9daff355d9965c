/*
 * Turns clicks, typed values and dialog input into guide lines that cross the page. The commands
 * reduce their input to a through point and a unit direction, m_through and m_dir, which the XOR
 * preview and the final line share. NewGuide clips that line to the page, AddGuide commits it, and
 * SpacingLoop can then add shifted copies. m_nStep is 0 while the first input is awaited, 1 for
 * the second, and 10 while the spacing dialog runs.
 */
#include "guides.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "app/document.h"
#include "app/mainframe.h"
#include "app/view.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "figures/projection.h"
#include "geometry/geometry.h"
#include "guidedialogs.h"
#include "lines.h"
#include "shell/drawcontext.h"
#include "solvers/construct.h"
#include "solvers/tangent.h"
#include "tangents.h"
#include "transform.h"

namespace quillarc {

// Opposite directions describe the same line, so folding them together makes the spacing side
// independent of the pick order. With y growing downwards, (-1, 0) becomes (1, 0), and a positive
// spacing then lies above a horizontal line; (0, -1) becomes (0, 1), and it lies to the right of a
// vertical one.
CDPoint NormalizeDirection(CDPoint d) {
  if (d.x < 0 || (d.x == 0 && d.y < 0)) return CDPoint(-d.x, -d.y);
  return d;
}

// The direction must be a unit vector, because a component of exactly 1 or -1 is what marks a
// horizontal or vertical line here. The ends are written even on some paths that return false, so
// they count only after true.
bool ClipLineToArea(double w, double h, CDPoint p, CDPoint d, CDPoint ends[2]) {
  if (std::abs(d.x) == 1) {
    if (p.y < 0 || p.y > h) return false;
    ends[0] = CDPoint(0, p.y);
    ends[1] = CDPoint(w, p.y);
    return true;
  }
  if (std::abs(d.y) == 1) {
    if (p.x < 0 || p.x > w) return false;
    ends[0] = CDPoint(p.x, 0);
    ends[1] = CDPoint(p.x, h);
    return true;
  }
  // A slanting line is cut with the four border lines, extended without limit. For a 100 x 50
  // area, p = (10, 20) and a direction falling at 45 degrees, the top cut is at x = -10, so the
  // left cut (0, 10) is taken instead; the bottom cut (40, 50) lies within the width and stays.
  const CDPoint q(p.x + d.x, p.y + d.y);
  CDPoint top, bottom, left, right;
  if (!IntersectLines(p, q, CDPoint(0, 0), CDPoint(w, 0), &top) ||
      !IntersectLines(p, q, CDPoint(0, h), CDPoint(w, h), &bottom) ||
      !IntersectLines(p, q, CDPoint(0, 0), CDPoint(0, h), &left) ||
      !IntersectLines(p, q, CDPoint(w, 0), CDPoint(w, h), &right))
    return false;
  // A product of zero or more means the line falls to the right, so it enters at the top or left
  // and leaves at the bottom or right. A rising line uses the other two corners.
  if (d.x * d.y >= 0) {
    ends[0] = top.x >= 0 ? top : left;
    ends[1] = bottom.x <= w ? bottom : right;
  } else {
    ends[0] = top.x <= w ? top : right;
    ends[1] = bottom.x >= 0 ? bottom : left;
  }
  // A line that passes beside the area ends up with a side cut above or below it, which the y test
  // rejects. A line touching just a corner gives the same point twice and is rejected as well.
  auto inside = [h](CDPoint e) { return e.y >= 0 && e.y <= h; };
  return inside(ends[0]) && inside(ends[1]) && !SamePoint(ends[0], ends[1]);
}

// ---- the family base ----

std::string COpGuideBase::GetShortPrompt() const {
  if (m_nStep == 10) return "間隔を入力";
  return Prompts()[m_nStep == 1 ? 2 : 0];
}

std::string COpGuideBase::GetPrompt() const {
  if (m_nStep == 10) return "間隔を入力してください。";
  return Prompts()[m_nStep == 1 ? 3 : 1];
}

// Without a bar, or with a selection outside 0 to 2, the single mode applies.
int COpGuideBase::GetGuideMode() const {
  CCmdLineBar* bar = GetCommandLineBar();
  const int mode = bar ? bar->GetComboSel(kOptionGuideMode) : 0;
  return mode >= 0 && mode <= 2 ? mode : 0;
}

bool COpGuideBase::ClipLine(CDPoint through, CDPoint dir, CDPoint ends[2]) {
  if (!m_pDoc) return false;
  int w = 0, h = 0;
  m_pDoc->GetPageSize(&w, &h);
  return ClipLineToArea(w, h, through, dir, ends);
}

// Step 0 draws nothing, since the through point or the direction is still to come.
int COpGuideBase::OnDrawFeedback(CDrawContext* context) {
  CDPoint ends[2];
  if (m_nStep != 0 && OnRasterDisplay(context) && ClipLine(m_through, m_dir, ends))
    DrawXorLine(context->m_dc, ends[0], ends[1]);
  return 1;
}

int COpGuideBase::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  m_through = snap;
  return 1;
}

int COpGuideBase::OnEnterInput() { return EnterTypedPoint(this); }

// The tangent pointers refer to figures in the document's list, which may no longer exist after a
// change, so they are dropped and the command starts over.
void COpGuideBase::OnFiguresChanged() {
  m_tangent1 = m_tangent2 = nullptr;
  m_nStep = 0;
}

// The figure is allocated here and has to be handed on by the caller, as AddGuide does with
// CommitFigure.
CFigure* COpGuideBase::NewGuide(CDPoint through, CDPoint dir) {
  CDPoint ends[2];
  if (!ClipLine(through, dir, ends)) return nullptr;
  return new CFigGuide(ends[0], ends[1]);
}

void COpGuideBase::AddGuide(CDPoint through) {
  if (CFigure* guide = NewGuide(through, m_dir)) CommitFigure(guide, 0, -1, 0);
}

// The mode is read once, so the loop keeps it until Cancel. For a horizontal line at y = 100 and
// two spacings of 10, mode 1 places lines at 90 and 90, since both count from the first line; mode
// 2 places them at 90 and 80. A negative spacing goes to the other side.
void COpGuideBase::SpacingLoop(const std::function<void(CDPoint)>& make, const std::function<CDPoint(double)>& offset,
                               bool once) {
  const int mode = GetGuideMode();
  if (mode == 0 && !once) return;
  // Step 10 switches the prompts to the spacing text while the dialog is open; the caller's step
  // comes back afterwards.
  const int saved = m_nStep;
  m_nStep = 10;
  UpdatePrompts(1);
  const CDPoint from = m_through;
  for (;;) {
    CDlgSpacing dialog;
    if (dialog.DoModal(nullptr) != 1) break;
    const CDPoint v = offset(dialog.m_result);
    CDPoint p(from.x + v.x, from.y + v.y);
    // The moving reference takes m_first along with m_through, so both points stay on the newest
    // line.
    if (mode == 2) {
      m_through = p = CDPoint(m_through.x + v.x, m_through.y + v.y);
      m_first = CDPoint(m_first.x + v.x, m_first.y + v.y);
    }
    SetBasePoint(p);
    make(p);
    // Single mode gets here just when once is set, and then one line is enough.
    if (mode == 0) break;
  }
  m_nStep = saved;
  UpdatePrompts(1);
}

bool COpGuideBase::PickReferenceLine(CDPoint p, CDPoint segment[2], CDPoint* foot) {
  const int kind = m_pDoc && m_pDoc->m_figures.m_guidesShown ? 0 : 1;
  if (PickFigureAt(p, segment, kind) < 0) return false;
  ProjectPointOnLine(p, segment[0], segment[1], foot);
  return true;
}

// The way through client coordinates rounds to a whole pixel, so the answer can differ slightly
// from p. Without a view p comes back unchanged.
CDPoint COpGuideBase::MoveCursorTo(CDPoint p) {
  if (!m_pView) return p;
  PutCursorOn(*this, p);
  qui::CPoint client;
  m_pView->WorldToClient(p, &client);
  CDPoint on;
  m_pView->ClientToWorld(client, &on);
  return on;
}

// ---- horizontal, vertical, crossing pair ----

std::string COpGuideAxis::GetName() const {
  // m_kind is used as an index without a check, so it must stay within 0 to 2.
  static const char* const kNames[] = {"ｶﾞｲﾄﾞﾗｲﾝ-水平", "ｶﾞｲﾄﾞﾗｲﾝ-垂直", "ｶﾞｲﾄﾞﾗｲﾝ-クロス"};
  return kNames[m_kind];
}

const char* const* COpGuideAxis::Prompts() const {
  static const char* const kPrompts[] = {"通過点を指定", "通過点を指定してください。", "通過点を指定",
                                         "通過点を指定してください。"};
  return kPrompts;
}

// The command begins in step 1 with the line through the middle of the view, so a preview shows at
// once and the first click already makes a line.
int COpGuideAxis::Start(CImgPDoc* doc, unsigned id) {
  VCKOperate::Start(doc, id);
  HideFeedback();
  m_through = ViewMiddle(m_pView);
  m_dir = m_kind == 1 ? CDPoint(0, 1) : CDPoint(1, 0);
  m_nStep = 1;
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

// The crossing pair needs two directions, which m_dir cannot hold, so both lines are drawn here
// from m_through alone.
int COpGuideAxis::OnDrawFeedback(CDrawContext* context) {
  if (m_kind != 2) return COpGuideBase::OnDrawFeedback(context);
  CDPoint ends[2];
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  for (CDPoint dir : {CDPoint(1, 0), CDPoint(0, 1)})
    if (ClipLine(m_through, dir, ends)) DrawXorLine(context->m_dc, ends[0], ends[1]);
  return 1;
}

int COpGuideAxis::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  m_through = snap;
  m_dir = m_kind == 1 ? CDPoint(0, 1) : CDPoint(1, 0);
  SetBasePoint(snap);
  // In step 0 a click just moves the preview's through point and makes no line.
  if (m_nStep == 0) {
    m_nStep = 1;
    return 1;
  }
  if (m_kind != 2) {
    AddGuide(snap);
    SpacingLoop();
    return 1;
  }
  // Both lines go into one commit. If the point lies beside the page, the line that misses it is
  // left out and the other is still made.
  auto pair = [this](CDPoint p) {
    std::vector<CFigure*> lines;
    for (CDPoint dir : {CDPoint(1, 0), CDPoint(0, 1)})
      if (CFigure* guide = NewGuide(p, dir)) lines.push_back(guide);
    if (!lines.empty()) CommitFigures(lines.data(), static_cast<int>(lines.size()), 0, UndoAddFigures, 0);
  };
  pair(snap);
  // One spacing shifts the crossing diagonally: with 10, a crossing at (50, 50) moves to (60, 40),
  // so the vertical and the horizontal line each lie 10 from their predecessor.
  SpacingLoop(pair, [](double d) { return CDPoint(d, -d); });
  return 1;
}

int COpGuideAxis::OnEnterInput() {
  m_nStep = 1;  // a typed point always makes lines
  return EnterTypedPoint(this);
}

// ---- through two points ----

const char* const* COpGuide2Pt::Prompts() const {
  static const char* const kPrompts[] = {"１点目を指定", "１点目を指定してください。", "２点目を指定",
                                         "２点目を指定してください。"};
  return kPrompts;
}

// The first click sets the fixed point, the second the direction; after the line and its spacings
// the command waits for a new first point.
int COpGuide2Pt::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    m_first = m_through = snap;
    SetBasePoint(snap);
    m_nStep = 1;
    return 1;
  }
  // A second point on the first gives no direction.
  if (SamePoint(snap, m_first)) return 0;
  m_through = snap;
  m_dir = NormalizeDirection(UnitVector(m_first, snap));
  SetBasePoint(snap);
  AddGuide(snap);
  SpacingLoop();
  m_nStep = 0;
  return 1;
}

int COpGuide2Pt::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  m_through = snap;
  // While the pointer is on the first point there is no direction to compute, so the previous one
  // stays.
  if (!SamePoint(snap, m_first)) m_dir = NormalizeDirection(UnitVector(m_first, snap));
  return 1;
}

// ---- at an angle ----

const char* const* COpGuideAngle::Prompts() const {
  static const char* const kPrompts[] = {"角度を入力", "角度を入力してください。", "通過点を指定",
                                         "通過点を指定してください"};
  return kPrompts;
}

// Cancel in the angle dialog leaves step 0, where a click opens the dialog again. The feedback is
// hidden during the change because an XOR line is erased by drawing it once more with the same
// values.
int COpGuideAngle::Start(CImgPDoc* doc, unsigned id) {
  VCKOperate::Start(doc, id);
  HideFeedback();
  m_through = ViewMiddle(m_pView);
  if (AskAngle()) m_nStep = 1;
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

void COpGuideAngle::SetAngle(double degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  // The sine is negated because y grows downwards on the page, so positive angles turn
  // counterclockwise.
  CDPoint d(std::cos(a), -std::sin(a));
  // At 90 degrees the cosine comes out near 6e-17 instead of 0. Left so, NormalizeDirection would
  // see a positive x and keep (0, -1), and spacings would go left; with x set to 0 the result is
  // (0, 1) and they go right.
  if (std::abs(d.x) < 1e-10) d.x = 0;
  if (std::abs(d.y) < 1e-10) d.y = 0;
  m_dir = NormalizeDirection(d);
}

// The dialog stores its value in the shared fixed angle on OK, so the angle is read from there.
bool COpGuideAngle::AskAngle() {
  CDlgFixedRotate dialog;
  dialog.m_caption = "角度入力";
  if (dialog.DoModal(nullptr) != 1) return false;
  SetAngle(LastFixedAngle());
  return true;
}

int COpGuideAngle::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  // The click position is not used in this step; the click just brings up the dialog. Once the
  // angle is known the command stays in step 1, so further clicks give more lines at the same
  // angle.
  if (m_nStep == 0) {
    if (!AskAngle()) return 0;
    m_nStep = 1;
    return 1;
  }
  m_through = snap;
  SetBasePoint(snap);
  AddGuide(snap);
  SpacingLoop();
  return 1;
}

// Back gives up the direction and asks for a new one at once; Cancel leaves the command in step 0.
int COpGuideAngle::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  UpdatePrompts(1);
  if (AskAngle()) m_nStep = 1;
  return 1;
}

// In step 0 the typed text is the angle, later it is a point. Unlike the dialog, this way leaves
// the shared fixed angle as it was.
int COpGuideAngle::OnEnterInput() {
  if (m_nStep != 0) return EnterTypedPoint(this);
  double angle = 0;
  const int status = GetCmdLineValue(&angle, 1);
  if (status != kInputRead) {
    ShowInputError(status);
    return 0;
  }
  SetAngle(angle);
  m_nStep = 1;
  return 1;
}

// ---- parallel and perpendicular to an element ----

const char* const* COpGuideRef::Prompts() const {
  static const char* const kParallel[] = {"基準要素を指定", "基準要素を指定してください。", "基準要素を指定",
                                          "基準要素を指定してください。"};
  static const char* const kPerpendicular[] = {"基準要素を指定", "基準要素を指定してください。", "通過点を指定",
                                               "通過点を指定してください。"};
  return m_perpendicular ? kPerpendicular : kParallel;
}

// The first click picks the reference element. The perpendicular command then stays in step 1 and
// makes a line per click, while the parallel one asks for spacings at once and goes back to
// picking.
int COpGuideRef::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_perpendicular && m_nStep == 1) {
    m_through = snap;
    SetBasePoint(snap);
    AddGuide(snap);
    SpacingLoop();
    return 1;
  }
  CDPoint segment[2], foot;
  if (!PickReferenceLine(snap, segment, &foot)) return 0;
  m_through = MoveCursorTo(foot);
  const CDPoint along = UnitVector(segment[0], segment[1]);
  // Swapping the components and negating one turns the direction by a quarter: along (1, 0) gives
  // (0, -1), normalized to (0, 1).
  m_dir = NormalizeDirection(m_perpendicular ? CDPoint(along.y, -along.x) : along);
  m_nStep = 1;
  if (m_perpendicular) return 1;
  // No line on the reference itself: the spacing places it.
  SpacingLoop([this](CDPoint p) { AddGuide(p); }, [this](double d) { return CDPoint(m_dir.y * d, -m_dir.x * d); },
              true);
  m_nStep = 0;
  return 1;
}

// ---- through a point touching an element ----

const char* const* COpGuidePtTan::Prompts() const {
  static const char* const kPrompts[] = {"通過点を指定", "通過点を指定してください。", "接物を指定",
                                         "接物を指定してください。"};
  return kPrompts;
}

// m_tangent1 is cleared first and set again at the very end, so a failed search leaves no element
// highlighted.
bool COpGuidePtTan::TouchPoint(CDPoint pick, CDPoint* touch) {
  m_tangent1 = nullptr;
  CFigure* figure = nullptr;
  CDPoint nearest;
  double d2 = 0;
  if (!m_pDoc || !m_pDoc->m_figures.FindNearest(&pick, &figure, &nearest, &d2, 0) || !figure) return false;
  // No tangent to a circle passes through a point inside it.
  if (figure->GetType() == kFigCircle && figure->ContainsPoint(&m_first, 0)) return false;
  const std::vector<CDPoint> candidates = TangentCandidates(m_first, pick, *figure);
  if (candidates.empty()) return false;
  // Two tangents can lead from a point to a curve; the side on which the user picks decides
  // between them.
  NearestCandidate(pick, static_cast<int>(candidates.size()), candidates.data(), touch);
  // A touching point on the first point gives no direction.
  if (Distance(*touch, m_first) < 1e-9) return false;
  m_tangent1 = figure;
  return true;
}

int COpGuidePtTan::OnDrawFeedback(CDrawContext* context) {
  COpGuideBase::OnDrawFeedback(context);
  if (m_nStep == 1 && m_tangent1 && OnRasterDisplay(context)) DrawFigureXorColor(context->m_dc, m_tangent1, -1, 0);
  return 1;
}

int COpGuidePtTan::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    m_first = m_through = snap;
    SetBasePoint(snap);
    m_nStep = 1;
    return 1;
  }
  CDPoint touch;
  if (!TouchPoint(snap, &touch)) {
    m_tangent1 = nullptr;
    return 0;
  }
  m_through = touch;
  m_dir = NormalizeDirection(UnitVector(m_first, touch));
  // The line runs through the first point itself, so that point lies on it exactly; the spacings
  // count from the touching point, which is on the same line.
  AddGuide(m_first);
  SetBasePoint(m_through);
  SpacingLoop();
  m_nStep = 0;
  m_tangent1 = nullptr;
  return 1;
}

int COpGuidePtTan::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  CDPoint p = snap;
  ConstrainAngle(flags, m_first, &p, true);
  m_through = p;
  CDPoint touch;
  if (TouchPoint(p, &touch)) {
    // When no touching point is found, the line follows the pointer in its last direction.
    m_through = touch;
    m_dir = NormalizeDirection(UnitVector(m_first, touch));
  }
  return 1;
}

// ---- touching two elements ----

const char* const* COpGuide2Tan::Prompts() const {
  static const char* const kPrompts[] = {"接物1を指定", "接物1を指定してください。", "接物2を指定",
                                         "接物2を指定してください。"};
  return kPrompts;
}

// Straight elements are refused because the tangent solver needs curves on both sides.
CFigure* COpGuide2Tan::CurveAt(CDPoint p, CDPoint* nearest) {
  CFigure* figure = nullptr;
  double d2 = 0;
  if (!m_pDoc || !m_pDoc->m_figures.FindNearest(&p, &figure, nearest, &d2, 0) || !figure) return nullptr;
  const int type = figure->GetType();
  return type == kFigGuide || type == kFigLine || type == kFigPoly ? nullptr : figure;
}

// Tries the second element under p. On success m_first and m_through become the two touching
// points; on failure m_first keeps the first pick, so the user can try another element.
bool COpGuide2Tan::Solve(unsigned flags, CDPoint p) {
  m_solved = false;
  m_tangent2 = nullptr;
  if (!m_tangent1) return false;
  ConstrainAngle(flags, m_first, &p, false);
  CDPoint nearest;
  CFigure* second = CurveAt(p, &nearest);
  if (!second || second == m_tangent1) return false;
  // Set before the solver runs, so that dragging highlights the second element even when no common
  // tangent is found.
  m_tangent2 = second;
  CDPoint touch[2];
  if (SolveTwoTangentLine(m_first, nearest, *m_tangent1, *second, touch) == 0 || SamePoint(touch[0], touch[1]))
    return false;
  m_touch[0] = touch[0];
  m_touch[1] = touch[1];
  m_first = touch[0];
  m_through = touch[1];
  m_dir = NormalizeDirection(UnitVector(touch[0], touch[1]));
  m_solved = true;
  return true;
}

int COpGuide2Tan::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  for (CFigure* figure : {m_tangent1, m_tangent2})
    if (figure) DrawFigureXorColor(context->m_dc, figure, -1, 0);
  // The line is drawn just for a solved pair; until then m_through and m_dir do not describe a
  // tangent.
  if (m_solved) COpGuideBase::OnDrawFeedback(context);
  return 1;
}

int COpGuide2Tan::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    CDPoint nearest;
    CFigure* figure = CurveAt(snap, &nearest);
    if (!figure) return 0;
    m_tangent1 = figure;
    m_first = nearest;
    m_tangent2 = nullptr;
    m_solved = false;
    m_nStep = 1;
    return 1;
  }
  // A rejected second pick keeps step 1 and the first element.
  if (!Solve(flags, snap)) {
    m_tangent2 = nullptr;
    m_solved = false;
    return 0;
  }
  AddGuide(m_first);
  SetBasePoint(m_through);
  SpacingLoop();
  m_nStep = 0;
  m_tangent1 = m_tangent2 = nullptr;
  m_solved = false;
  return 1;
}

int COpGuide2Tan::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  // Solve replaces m_first with a touching point. Without putting the pick back, each pointer move
  // would start from the previous solution and the result would drift.
  const CDPoint first = m_first;
  Solve(flags, snap);
  m_first = first;  // the pick on the first element stays the solver's start
  return 1;
}

}  // namespace quillarc
