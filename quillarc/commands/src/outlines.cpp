/*
 * Builds rectangle, polygon and parallel-line outlines from entered sizes and turns them into
 * separate line figures. The three commands share a pattern: m_nStep says what is asked for next,
 * a modal dialog or the command line supplies the values, and clicked or typed points place the
 * outline. The geometry functions that draw the exclusive-or feedback also give the points to
 * commit, so the figures match what was shown. Segments makes lines of those points and
 * CommitFigures takes them in one call.
 */
#include "outlines.h"

#include <cmath>
#include <numbers>

#include "app/document.h"
#include "app/mainframe.h"
#include "app/view.h"
#include "figures/linefigs.h"
#include "geometry/geometry.h"
#include "lines.h"
#include "shapedialogs.h"
#include "shapes.h"
#include "shell/drawcontext.h"

namespace quillarc {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// The bar's popup for a value outside the range a command takes ("入力エラー").
constexpr int kInputOutOfRange = 6;

// Line figures of consecutive points, with the current attributes.
std::vector<CFigure*> Segments(const VCKOperate& command, const std::vector<CDPoint>& points, bool closed) {
  // The n >= 2 test guards the open case: with no points, n - 1 wraps round to a huge unsigned
  // count. Five points open give four lines; three closed give three, the last running back to
  // points[0].
  std::vector<CFigure*> lines;
  const std::size_t n = points.size();
  const std::size_t count = closed ? n : n - 1;
  for (std::size_t i = 0; n >= 2 && i < count; ++i) {
    auto* line = new CFigLine;
    line->m_start = points[i];
    line->m_end = points[(i + 1) % n];
    command.InitFigureAttr(line);
    lines.push_back(line);
  }
  return lines;
}

// A typed value of the step; false (the popup shown where there is one) when refused.
bool TypedValue(VCKOperate* command, double* value) {
  const int status = command->GetCmdLineValue(value, 1);
  if (status == kInputRead) return true;
  command->ShowInputError(status);
  return false;
}

}  // namespace

std::vector<CDPoint> PolygonCorners(CDPoint centre, double radius, int corners, double angle, int circumscribed) {
  std::vector<CDPoint> out;
  if (corners < 1) return out;
  // The first corner is the centre minus r times (cos a0, sin a0), with y growing downward. At
  // angle 0 a triangle has a0 = 90 degrees and its first corner straight above the centre; a
  // square has a0 = 0 and its first corner straight to the left, so it stands on a point.
  const double a0 = (corners % 2 == 0 ? -angle : 90.0 - angle) * kDegree;
  // When circumscribed, the radius reaches the middle of a side, so the corners lie further out:
  // twice the radius for a triangle, about 1.414 times for a square. The cosine is positive from
  // three corners up, the lower limit kept by OnEnterInput.
  const double r = circumscribed ? radius / std::cos(std::numbers::pi / corners) : radius;
  // k % corners brings the last pass back to exactly the first angle, so the outline closes
  // without a rounding gap.
  for (int k = 0; k <= corners; ++k) {
    const double a = a0 + 2 * std::numbers::pi * (k % corners) / corners;
    out.emplace_back(centre.x - r * std::cos(a), centre.y - r * std::sin(a));
  }
  return out;
}

namespace {

// The shift of a segment a->b by d to the right of its direction on the screen; a segment
// offset (OffsetSegment) is both ends plus this.
CDPoint Shift(CDPoint a, CDPoint b, double d) {
  // A segment running right has u = (1, 0), and d = 5 gives (0, 5), which is down the screen and
  // so to the right of the direction. A negative d goes left.
  const CDPoint u = NormalizeVector(CDPoint(b.x - a.x, b.y - a.y));
  return CDPoint(-d * u.y, d * u.x);
}

CDPoint Plus(CDPoint p, CDPoint v) { return CDPoint(p.x + v.x, p.y + v.y); }

bool Near(CDPoint a, CDPoint b) { return Distance(a, b) < 1e-6; }

// Where the offsets of segments a->b and b->c meet; the shifted c when they are parallel.
CDPoint Corner(CDPoint a, CDPoint b, CDPoint c, double d) {
  // For (0, 0), (10, 0), (10, 10) and d = 2 the shifts are (0, 2) and (-2, 0); the lines y = 2 and
  // x = 8 meet at (8, 2).
  const CDPoint s1 = Shift(a, b, d), s2 = Shift(b, c, d);
  CDPoint x;
  if (IntersectLines(Plus(a, s1), Plus(b, s1), Plus(b, s2), Plus(c, s2), &x)) return x;
  return Plus(c, s2);
}

}  // namespace

std::vector<CDPoint> OffsetPath(const std::vector<CDPoint>& v, double d, bool closed) {
  const std::size_t n = v.size();
  std::vector<CDPoint> out;
  if (n <= 1) return out;
  // Two vertices closed are one segment there and back, with no corner to intersect, so both ends
  // take the same shift.
  if (n == 2 && closed) {
    const CDPoint s = Shift(v[0], v[1], d);
    return {Plus(v[0], s), Plus(v[1], s)};
  }
  out.resize(n);
  out[0] = closed ? Corner(v[n - 1], v[0], v[1], d) : Plus(v[0], Shift(v[0], v[1], d));
  // The moving vertex of a path starts as a copy of the last fixed one, so the final segment can
  // have no length and no direction. The vertex before it then takes the shift of the segment
  // leading up to it, as if the path ended there.
  for (std::size_t k = 1; k + 1 < n; ++k)
    out[k] = Near(v[k + 1], v[k]) ? Plus(v[k], Shift(v[k - 1], v[k], d)) : Corner(v[k - 1], v[k], v[k + 1], d);
  if (closed) {
    out[n - 1] = Corner(v[n - 2], v[n - 1], v[0], d);
  } else if (Near(v[n - 1], v[n - 2]) && n > 2) {
    // The last vertex borrows the previous segment's direction: for A, B, B both final points land
    // on the same shifted B. n > 2 keeps v[n - 3] inside the list.
    out[n - 1] = Plus(v[n - 2], Shift(v[n - 3], v[n - 2], d));
  } else {
    out[n - 1] = Plus(v[n - 1], Shift(v[n - 2], v[n - 1], d));
  }
  return out;
}

// ---- rectangle by two sides ----

std::vector<CDPoint> RectangleCorners(CDPoint p, double w, double h, double angle, int lowerLeft) {
  const double a = angle * kDegree;
  const double s = std::sin(-a), c = std::cos(-a);
  CDPoint first = p;
  if (!lowerLeft) {
    // (-w/2, h/2) from the centre, turned counter-clockwise on the screen (y grows downward).
    const double dx = -w / 2, dy = h / 2;
    first = CDPoint(p.x + dx * std::cos(a) + dy * std::sin(a), p.y - dx * std::sin(a) + dy * std::cos(a));
  }
  // At angle 0 the walk goes up by h, right by w and down by h. From (0, 0) as lower-left corner
  // with w = 100, h = 50 and 90 degrees it gives (0, 0), (-50, 0), (-50, -100), (0, -100): the
  // width now runs up the screen.
  const CDPoint second(first.x + s * h, first.y - c * h);
  const CDPoint third(second.x + c * w, second.y + s * w);
  const CDPoint fourth(third.x - s * h, third.y + c * h);
  return {first, second, third, fourth, first};
}

std::string COpRect2Side::GetShortPrompt() const { return m_nStep == 1 ? "配置点指定" : "形状値を入力"; }

std::string COpRect2Side::GetPrompt() const {
  return m_nStep == 1 ? "配置点を指定してください。" : "幅、高さ、回転角を指定してください。";
}

void COpRect2Side::ComputeCorners(CDPoint p) { m_outline = RectangleCorners(p, m_width, m_height, m_angle, m_lowerLeft); }

int COpRect2Side::Start(CImgPDoc* doc, unsigned id) {
  VCKOperate::Start(doc, id);
  HideFeedback();
  // Cancel does not advance the step; at step 0 a click or Enter opens the dialog again.
  if (EditShape()) m_nStep = 1;
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

bool COpRect2Side::EditShape() {
  // The dialog shows the sizes at real size in the display unit, as typed.
  const double ratio = DrawingScaleRatio();
  CDlgRect dialog;
  // The members hold real size times the scale ratio, so they are divided here and multiplied back
  // on OK. At a ratio of 0.01 a held width of 20 is shown as 2000 mm, before the change to the
  // display unit.
  dialog.m_width = DialogUnitFromMm(m_width / ratio);
  dialog.m_height = DialogUnitFromMm(m_height / ratio);
  dialog.m_angle = m_angle;
  dialog.m_lowerLeft = m_lowerLeft;
  if (dialog.DoModal(nullptr) != 1) return false;
  m_width = DialogUnitToMm(dialog.m_width) * ratio;
  m_height = DialogUnitToMm(dialog.m_height) * ratio;
  m_angle = dialog.m_angle;
  m_lowerLeft = dialog.m_lowerLeft;
  ComputeCorners(m_pView ? m_ptSnap : CDPoint());
  return true;
}

int COpRect2Side::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  for (std::size_t i = 0; i + 1 < m_outline.size(); ++i) DrawXorLine(context->m_dc, m_outline[i], m_outline[i + 1]);
  return 1;
}

int COpRect2Side::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    if (!EditShape()) return 0;
    m_nStep = 1;
    return 1;
  }
  // The step stays at 1, so further clicks place more rectangles of the same size. The outline
  // already repeats its first corner; closed = true would add a fifth line of zero length.
  ComputeCorners(snap);
  std::vector<CFigure*> sides = Segments(*this, m_outline, false);
  CommitFigures(sides.data(), static_cast<int>(sides.size()), 0, UndoAddRectangle, 0);
  return 1;
}

int COpRect2Side::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  UpdatePrompts(1);
  if (EditShape()) m_nStep = 1;
  return 1;
}

int COpRect2Side::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  ComputeCorners(snap);
  return 1;
}

int COpRect2Side::OnEnterInput() {
  if (m_nStep == 1) return EnterTypedPoint(this);
  // The values come from the dialog only; the bar's text is not read.
  if (!EditShape()) return 0;
  m_nStep = 1;
  return 1;
}

// ---- polygon ----

std::string COpPolygon::GetShortPrompt() const {
  if (m_nStep == 3) return "中心点を指定";
  return m_nStep == 0 ? "形状値を入力" : "";
}

std::string COpPolygon::GetPrompt() const {
  if (m_nStep == 3) return "中心点を指定してください。";
  return m_nStep == 0 ? "半径、角数、回転角を入力してください。" : "";
}

int COpPolygon::Start(CImgPDoc* doc, unsigned id) {
  VCKOperate::Start(doc, id);
  m_centre = ViewMiddle(m_pView);
  HideFeedback();
  if (EditShape()) m_nStep = 3;
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

bool COpPolygon::EditShape() {
  CDlgPolygon dialog;
  dialog.SetValues(m_radius, m_corners, m_angle, m_circumscribed);
  // Cancel keeps every value, the circumscribed flag too: a cancelled dialog changes nothing.
  if (dialog.DoModal(nullptr) != 1) return false;
  m_radius = DialogUnitToMm(dialog.m_radius);
  m_corners = dialog.m_corners;
  m_angle = dialog.m_angle;
  m_circumscribed = dialog.m_circumscribed;
  return true;
}

int COpPolygon::OnDrawFeedback(CDrawContext* context) {
  // Steps 1 and 2 draw too, so a typed radius shows at once with the corner count and angle held
  // so far.
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  const std::vector<CDPoint> corners = PolygonCorners(m_centre, m_radius, m_corners, m_angle, m_circumscribed);
  for (std::size_t i = 0; i + 1 < corners.size(); ++i) DrawXorLine(context->m_dc, corners[i], corners[i + 1]);
  CFigCirc circle;
  circle.m_centre = m_centre;
  circle.m_radius = m_radius;
  DrawFigureXor(context->m_dc, &circle, R2_NOTXORPEN, nullptr, 0);
  return 1;
}

int COpPolygon::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep < 3) {
    if (!EditShape()) return 0;
    m_nStep = 3;
    return 1;
  }
  m_centre = snap;
  SetBasePoint(snap);
  std::vector<CFigure*> edges =
      Segments(*this, PolygonCorners(m_centre, m_radius, m_corners, m_angle, m_circumscribed), false);
  CommitFigures(edges.data(), static_cast<int>(edges.size()), 0, UndoAddFigures, 0);
  return 1;
}

int COpPolygon::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  // From step 3 the dialog asks for the whole set again. Between typed values Back goes one value
  // down: 2 to 1 asks for the corner count again, 1 to 0 opens the dialog.
  m_nStep = m_nStep == 3 ? 0 : m_nStep - 1;
  if (m_nStep == 0) {
    UpdatePrompts(1);
    if (EditShape()) m_nStep = 3;
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
  }
  return 1;
}

int COpPolygon::OnHover(unsigned, qui::CPoint, CImgPView*) {
  m_centre = m_ptSnap;
  return 0;
}

int COpPolygon::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  m_centre = snap;
  return 1;
}

int COpPolygon::OnEnterInput() {
  // Typed input takes one value a step: 0 radius, 1 corner count, 2 angle, 3 centre; the dialog
  // skips from 0 to 3. A refusal returns before m_nStep moves, so the same value is asked for
  // again.
  double value = 0;
  switch (m_nStep) {
    case 0:
      if (!TypedValue(this, &value)) return 0;
      // A typed radius of 0 or below draws no polygon, so it is refused as in the circle commands.
      if (!(value >= 1e-6 && value <= 1e15)) return ShowInputError(kInputRadiusRange), 0;
      m_radius = value;
      m_nStep = 1;
      return 1;
    case 1:
      if (!TypedValue(this, &value)) return 0;
      // The fraction goes before the range test: 5.9 counts as 5, while 2.9 becomes 2 and is
      // refused. The negated form of the test refuses a NaN too, and it must precede the cast,
      // which needs a value that fits an int.
      value = std::trunc(value);
      // Three to 360 corners, the dialog's own limits: fewer make no polygon, more only cost.
      if (!(value >= 3 && value <= 360)) return ShowInputError(kInputOutOfRange), 0;
      m_corners = static_cast<int>(value);
      m_nStep = 2;
      return 1;
    case 2:
      if (!TypedValue(this, &value)) return 0;
      m_angle = value;
      m_nStep = 3;
      return 1;
    default: return EnterTypedPoint(this);
  }
}

// ---- parallel lines ----

std::string COpParallelLine::GetShortPrompt() const {
  if (m_nStep <= 1) return "幅を指定";
  return m_nStep == 2 ? "通過点を指定" : "通過点を指定又は、終了";
}

std::string COpParallelLine::GetPrompt() const {
  if (m_nStep <= 1) return "全幅、線幅を入力してください。";
  return m_nStep == 2 ? "通過点を指定してください。" : "通過点を指定してください、又は終了してください。";
}

bool COpParallelLine::IsClosed() const {
  CCmdLineBar* bar = GetCommandLineBar();
  return bar && bar->GetComboSel(kOptionOpenClosed) > 0;
}

std::vector<unsigned> COpParallelLine::GetOptionControls() const {
  // These limits must match the test in Finish, or the button would be offered while it does
  // nothing.
  if (FixedCount() >= (IsClosed() ? 3 : 2)) return {kOptionCoordMode, kOptionOpenClosed, kOptionFinish};
  return {kOptionCoordMode, kOptionOpenClosed};
}

int COpParallelLine::Start(CImgPDoc* doc, unsigned id) {
  VCKOperate::Start(doc, id);
  HideFeedback();
  if (EditWidths()) m_nStep = 2;
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

bool COpParallelLine::EditWidths() {
  CDlgParallelLine dialog;
  dialog.SetValues(m_fullWidth, m_lineWidth);
  if (dialog.DoModal(nullptr) != 1) return false;
  m_fullWidth = DialogUnitToMm(dialog.m_fullWidth);
  m_lineWidth = DialogUnitToMm(dialog.m_lineWidth);
  return true;
}

int COpParallelLine::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep < 3 || !OnRasterDisplay(context)) return 1;
  // The path shows open whatever the bar says.
  for (const std::vector<CDPoint>& path :
       {m_path, OffsetPath(m_path, -m_lineWidth, false), OffsetPath(m_path, m_fullWidth - m_lineWidth, false)})
    for (std::size_t i = 0; i + 1 < path.size(); ++i) DrawXorLine(context->m_dc, path[i], path[i + 1]);
  return 1;
}

int COpParallelLine::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep <= 1) {
    if (!EditWidths()) return 0;
    m_nStep = 2;
    return 1;
  }
  // From step 3 on, m_path holds m_nStep - 2 fixed vertices and the moving one at the end, which
  // is why the first click stores its point twice. FixedCount, OnBack and Finish rely on this.
  if (m_nStep == 2) {
    m_path = {snap, snap};
    SetBasePoint(snap);
    m_nStep = 3;
    return 1;
  }
  // The last fixed vertex is second from the end. A point on top of it is refused, as it would fix
  // a segment of zero length.
  const CDPoint last = m_path[m_path.size() - 2];
  CDPoint p = snap;
  ConstrainAngle(flags, last, &p, false);
  if (SamePoint(p, last)) return 0;
  m_path.back() = p;
  m_path.push_back(p);
  SetBasePoint(p);
  ++m_nStep;
  return 1;
}

int COpParallelLine::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep < 3) return 1;
  CDPoint p = snap;
  ConstrainAngle(flags, m_path[m_path.size() - 2], &p, true);
  m_path.back() = p;
  return 1;
}

int COpParallelLine::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  --m_nStep;
  // Two points mean one fixed vertex, so the path empties and m_first keeps the place for the
  // cursor. Otherwise dropping the moving point frees the last fixed vertex: step 5 with four
  // points becomes step 4 with three.
  if (m_path.size() <= 2) {
    if (!m_path.empty()) m_first = m_path.front();
    m_path.clear();
  } else {
    m_path.pop_back();
  }
  if (m_nStep <= 1) {
    UpdatePrompts(1);
    m_path.clear();
    if (EditWidths()) m_nStep = 2;
    return 1;
  }
  // The vertex now last becomes the moving one: the pointer goes onto it.
  PutCursorOn(*this, m_path.empty() ? m_first : m_path.back());
  return 1;
}

int COpParallelLine::OnEnterInput() {
  double value = 0;
  switch (m_nStep) {
    case 0:
      if (!TypedValue(this, &value)) return 0;
      m_fullWidth = value;
      m_nStep = 1;
      return 1;
    case 1:
      if (!TypedValue(this, &value)) return 0;
      m_lineWidth = value;
      m_nStep = 2;
      return 1;
    case 2: return EnterTypedPoint(this);
    default:
      // Enter without text ends the path; with too few vertices Finish returns 0 and the path
      // stays.
      if (GetCmdLineText().empty()) return Finish();
      return EnterTypedPoint(this);
  }
}

int COpParallelLine::OnCmdLineOption(unsigned id) { return id == kOptionFinish ? Finish() : 0; }

void COpParallelLine::OnFiguresChanged() {
  m_path.clear();
  // A half-drawn path is dropped, but the widths survive and the first point is asked for again.
  if (m_nStep > 2) m_nStep = 2;
}

int COpParallelLine::Finish() {
  const int n = FixedCount();
  const bool closed = IsClosed();
  if (n <= 1 || (n == 2 && closed)) return 0;
  // The copy leaves out the moving vertex. OffsetPath does not repeat the first point of a closed
  // path, so Segments needs the same flag to add the closing side: three fixed vertices closed
  // give six lines in all.
  std::vector<CDPoint> fixed(m_path.begin(), m_path.begin() + n);
  std::vector<CFigure*> lines = Segments(*this, OffsetPath(fixed, -m_lineWidth, closed), closed);
  const std::vector<CFigure*> second = Segments(*this, OffsetPath(fixed, m_fullWidth - m_lineWidth, closed), closed);
  lines.insert(lines.end(), second.begin(), second.end());
  CommitFigures(lines.data(), static_cast<int>(lines.size()), 0, UndoAddFigures, 0);
  if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
  m_path.clear();
  m_nStep = 2;
  return 1;
}

}  // namespace quillarc
