/*
 * Collects outlines from the drawing and turns them into a hatch fill or into parallel copies.
 * COpOutlinePick gathers them by mode: 0 and 1 trace closed loops around a click, 2 chains pieces
 * of picked figures, 3 takes points, and 4 takes points or whole polylines. Unfinished input waits
 * in m_trace or m_points and moves to m_outline when finished, after which OnOutlineChanged
 * informs the derived command. COpHatch keeps a preview fill in step with the outline and commits
 * a copy of it. COpOffset goes on to steps 10 to 12 for side, distance and repetition.
 */
#include "hatch.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "app/document.h"
#include "app/mainframe.h"
#include "app/undo.h"
#include "app/view.h"
#include "endpoints.h"
#include "figures/figfill.h"
#include "figures/figpoly.h"
#include "geometry/geometry.h"
#include "lines.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/settings.h"
#include "solvers/construct.h"
#include "ui/cmdlinebar.h"

namespace quillarc {

namespace {

// Five degrees in radians, so a full circle becomes about 72 chords. A chord strays from the arc
// by at most about a thousandth of the radius, for example 0.1 mm at 100 mm.
constexpr double kChordStep = 5.0 * std::numbers::pi / 180;

CCmdLineBar* Bar() { return GetCommandLineBar(); }
// Alt held on a click: the mode with polylines takes a point there instead.
constexpr unsigned kAltKey = 0x20000;

// Points on a sweep from angle a to b (either way) by at most the chord step.
template <typename At>
void AppendSweep(double a, double b, At at, std::vector<CDPoint>* out) {
  // The count is rounded up, so steps never exceed the limit: 12 degrees give 3 steps of 4 degrees
  // and 4 points. A sweep of zero still gives one step, that is two equal points.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(b - a) / kChordStep)));
  for (int i = 0; i <= n; ++i) out->push_back(at(a + (b - a) * i / n));
}

// Adds the figure as a chain of points from its start to its end, behind what out already holds.
// Types without a case add nothing.
void AppendPiece(const CFigure& fig, std::vector<CDPoint>* out) {
  switch (fig.GetType()) {
    case kFigLine: {
      const auto& line = static_cast<const CFigLine&>(fig);
      out->push_back(line.m_start);
      out->push_back(line.m_end);
      break;
    }
    case kFigArc:
    case kFigCircle: {
      const bool circle = fig.GetType() == kFigCircle;
      const CDPoint c = circle ? static_cast<const CFigCirc&>(fig).m_centre : static_cast<const CFigArc&>(fig).m_centre;
      const double r = circle ? static_cast<const CFigCirc&>(fig).m_radius : static_cast<const CFigArc&>(fig).m_radius;
      auto at = [&](double t) { return CDPoint(c.x + r * std::cos(t), c.y - r * std::sin(t)); };
      if (circle) {
        AppendSweep(0.0, 2 * std::numbers::pi, at, out);
        break;
      }
      const auto& arc = static_cast<const CFigArc&>(fig);
      double a1 = AngleOnPage(c, arc.m_start), a2 = AngleOnPage(c, arc.m_end);
      // Angles wrap at a full turn, so the end is moved until the sweep runs in the arc's sense.
      // For direction 0, a start at 350 and an end at 10 degrees become 350 to 370, a sweep of 20
      // degrees instead of 340 the wrong way. Equal angles give a full turn.
      if (arc.m_direction == 0) {
        if (a2 <= a1) a2 += 2 * std::numbers::pi;
      } else if (a2 >= a1) {
        a2 -= 2 * std::numbers::pi;
      }
      // The computed end points carry rounding errors, so the stored ones replace them and
      // neighbouring pieces meet exactly. The index is needed because out may already hold points
      // of earlier pieces.
      const std::size_t first = out->size();
      AppendSweep(a1, a2, at, out);
      (*out)[first] = arc.m_start;
      out->back() = arc.m_end;
      break;
    }
    case kFigPoly: {
      const auto& poly = static_cast<const CFigPoly&>(fig);
      out->insert(out->end(), poly.m_vertices.begin(), poly.m_vertices.end());
      // A closed polyline does not store its closing edge, so the first vertex is repeated.
      if (!poly.IsOpen() && !poly.m_vertices.empty()) out->push_back(poly.m_vertices.front());
      break;
    }
    case kFigOval:
      AppendSweep(
          0.0, 2 * std::numbers::pi, [&](double t) { return static_cast<const CFigOval&>(fig).PointAt(t); }, out);
      break;
    case kFigEArc: {
      const auto& e = static_cast<const CFigEArc&>(fig);
      // In the arc's sense the parameter falls from its start to its end.
      double t1 = e.ParameterOf(e.m_start), t2 = e.ParameterOf(e.m_end);
      // The mirror image of the circular case: for direction 0, a start at 10 and an end at 350
      // degrees become 10 to -10.
      if (e.m_direction == 0) {
        if (t2 >= t1) t2 -= 2 * std::numbers::pi;
      } else if (t2 <= t1) {
        t2 += 2 * std::numbers::pi;
      }
      const std::size_t first = out->size();
      AppendSweep(
          t1, t2, [&](double t) { return e.PointAt(t); }, out);
      (*out)[first] = e.m_start;
      out->back() = e.m_end;
      break;
    }
    default: break;
  }
}

}  // namespace

// A piece that names no figure is a straight edge between its own two points, as in loops made
// from clicked points. Otherwise the piece is built as a temporary figure, broken into points and
// freed again.
std::vector<CDPoint> SegmentToPoints(const CBoundarySeg& seg, const CFigGroup& list) {
  std::vector<CDPoint> points;
  if (!seg.GetFigure(&list)) {
    points = {seg.pt1, seg.pt2};
    return points;
  }
  std::unique_ptr<CFigure> piece(seg.CreateFigure(&list));
  if (piece) AppendPiece(*piece, &points);
  return points;
}

// ---- outline pick ----

std::string COpOutlinePick::GetShortPrompt() const {
  switch (m_mode) {
    case 2: return m_traceStep == 1 ? "要素を指定" : m_traceStep == 2 ? "終点を指定" : "始点を指定";
    case 3:
    case 4: return "点を指定";
    default: return "輪郭を指定";
  }
}

std::string COpOutlinePick::GetPrompt() const {
  switch (m_mode) {
    case 2:
      return m_traceStep == 1   ? "要素を指定してください。"
             : m_traceStep == 2 ? "終点を指定してください。"
                                : "始点を指定してください。";
    case 3: return "点を指定してください。";
    case 4: return "ポリライン、点を指定してください。";
    default: return "輪郭を指定してください。";
  }
}

// Two selection boxes can supply the mode, and a selection out of range in the first passes the
// question to the second. Entry 1 of the outline box means mode 2, while entry 0 of the trace box
// means mode 1. Without a usable selection the point list, mode 3, applies.
int COpOutlinePick::GetModeFromBar() const {
  CCmdLineBar* bar = Bar();
  if (!bar) return 3;
  static const int kFrom104[] = {0, 2, 3, 4};
  static const int kFrom105[] = {1, 2, 3};
  const int a = bar->GetComboSel(kOptionOutlineMode);
  if (a >= 0 && a < 4) return kFrom104[a];
  const int b = bar->GetComboSel(kOptionTraceMode);
  if (b >= 0 && b < 3) return kFrom105[b];
  return 3;
}

// Piecewise tracing switches the shared point mode on; changing to another mode here does not
// switch it off again.
void COpOutlinePick::SetMode(int mode) {
  m_mode = mode;
  if (mode == 2) PointModeSetting().on = 1;
}

int COpOutlinePick::Start(CImgPDoc* doc, unsigned id) {
  // Outline and trace both refer to m_tracer, which in turn needs the document's figures, so the
  // links are made before anything is picked.
  m_tracer.figures = doc ? &doc->m_figures : nullptr;
  m_outline.owner = &m_tracer;
  m_trace.owner = &m_tracer;
  VCKOperate::Start(doc, id);
  SetMode(GetModeFromBar());
  UpdatePrompts(0);
  return 1;
}

// The highlight is a selection in the document, so it must be undone there. The index is compared
// with the current count because the list may have become shorter.
void COpOutlinePick::DropHighlight() {
  if (m_highlight < 0 || !m_pDoc) {
    m_highlight = -1;
    return;
  }
  if (m_highlight < m_pDoc->m_figures.GetCount()) m_pDoc->m_figures.DeselectAt(m_highlight, &m_pDoc->m_selection);
  m_highlight = -1;
  m_pDoc->UpdateAllViews(nullptr);
}

// Drops the unfinished input. With clearOutline false the finished loops stay, so one outline can
// combine loops picked in different modes.
void COpOutlinePick::ResetPick(bool clearOutline) {
  DropHighlight();
  if (clearOutline) {
    m_outline.Reset();
    m_loopExtent = CBBox();
  }
  m_trace.Reset();
  m_points.clear();
  m_polylinePoints = 0;
  m_traceStep = 0;
}

void COpOutlinePick::OnFiguresChanged() {
  // The outline's pieces name figures by their index: they start over.
  m_highlight = -1;
  ResetPick(true);
  m_nStep = 0;
  OnOutlineChanged(1);
}

// A result of 1 stops the derived command from acting on the same key; 0 lets it go on. Finishing
// a point list returns 1, so a further finish is needed to commit, even if the list was too short
// to close. Finishing an open trace returns 0, so the hatch commits or the offset asks for its
// side straight away.
int COpOutlinePick::OnCmdLineOption(unsigned id) {
  if (id == kOptionOutlineMode || id == kOptionTraceMode) {
    const int mode = GetModeFromBar();
    if (mode != m_mode) {
      ResetPick(false);
      SetMode(mode);
    }
    return 1;
  }
  if (id == kOptionFinish && (m_mode == 3 || m_mode == 4) && !m_points.empty()) {
    if (FinishPointList()) ResetPick(false);
    return 1;
  }
  if (id == kOptionFinish && m_mode == 2 && m_trace.GetSegCount() > 0 && !NeedsClosedOutline()) {
    DropHighlight();
    CloseTrace();
    ResetPick(false);
    m_nStep = 1;
  }
  return 0;
}

// 1 means the pending input can be finished, -1 that points were begun but are fewer than three,
// and 0 that nothing is pending for this key.
int COpOutlinePick::CanFinish() const {
  if ((m_mode == 3 || m_mode == 4) && !m_points.empty()) return m_points.size() < 3 ? -1 : 1;
  if (m_mode == 2 && m_trace.GetSegCount() > 0 && !NeedsClosedOutline()) return 1;
  return 0;
}

bool COpOutlinePick::FinishPointList() {
  // Two points enclose no area.
  if (m_points.size() < 3) return false;
  m_outline.AddLoop(static_cast<int>(m_points.size()), m_points.data(), -1, 1);
  m_points.clear();
  m_polylinePoints = 0;
  m_nStep = 1;
  OnOutlineChanged(1);
  return true;
}

void COpOutlinePick::CloseTrace() {
  m_outline.ToggleLoop(0, m_trace, 1, 0, 1);
  m_trace.Reset();
  m_traceStep = 0;
  m_nStep = m_outline.GetLoopCount() > 0 ? 1 : 0;
  OnOutlineChanged(1);
}

// In modes 0 and 1 the click marks a place inside an area, so the raw cursor is used; a snapped
// point could land on a figure's edge. In step 0 the old outline is thrown away first, later
// clicks work on the loops already there.
int COpOutlinePick::OnPoint(unsigned flags, qui::CPoint, CDPoint cursor, CDPoint snap) {
  if (!m_pDoc) return 0;
  if (m_mode <= 1) {
    if (m_nStep == 0) {
      m_outline.Reset();
      m_loopExtent = CBBox();
    }
    if (!m_tracer.TraceClosedLoops(0, cursor, &m_outline, &m_loopExtent, 0, (flags & qui::MK_CONTROL) ? 1 : 0, 0, 0))
      return 0;
    m_nStep = m_outline.GetLoopCount() > 0 ? 1 : 0;
    OnOutlineChanged(1);
    SetBasePoint(cursor);
    m_pDoc->UpdateAllViews(nullptr);
    return 1;
  }
  if (m_mode == 2) return OnTraceClick(snap);
  return OnPointListClick(flags, snap);
}

// Three clicks give one piece: the start, the element together with the direction to follow, and
// the end. The end then serves as the start of the next piece, so later pieces need two clicks.
int COpOutlinePick::OnTraceClick(CDPoint p) {
  CFigGroup& list = m_pDoc->m_figures;
  if (m_traceStep == 0) {
    // From here on entry 0 is the start and entry 1 the direction point; the later steps rely on
    // both being present.
    m_points = {p, p};
    SetBasePoint(p);
    m_traceStep = 1;
    return 1;
  }
  if (m_traceStep == 1) {
    int index = -1;
    double d2 = 0;
    if (!list.HitTest(&p, &index, &d2) || index < 0) return 0;
    CFigure* fig = list.GetAt(index);
    switch (fig->GetType()) {
      case kFigLine:
      case kFigGuide:
      case kFigArc:
      case kFigCircle:
      case kFigOval:
      case kFigEArc: break;
      default: return 0;
    }
    CDPoint start = m_points[0], direction = p;
    CFigure* found = nullptr;
    double dist2 = 0;
    // The start moves to the nearest point of the picked element, since the user may have clicked
    // beside it. The click is projected onto the element too, and if both fall together there is
    // no direction to follow.
    if (!fig->NearestPoint(&m_points[0], &found, &start, &dist2)) start = m_points[0];
    fig->ProjectPoint(&p, &direction);
    if (PointDistance(start, direction) < 1e-14) return 0;
    m_points = {start, direction};
    m_highlight = index;
    list.SelectAt(index, &m_pDoc->m_selection);
    m_traceStep = 2;
    m_pDoc->UpdateAllViews(nullptr);
    return 1;
  }
  // Step 2: the piece of the highlighted figure from the start towards the direction
  // point, up to the end point.
  if (m_highlight < 0 || m_highlight >= list.GetCount()) return 0;
  int reverse = 0, whole = 0, hasStart = 0, hasEnd = 0;
  CDPoint from, to;
  if (!MakePieceBetween(*list.GetAt(m_highlight), m_points[0], m_points[1], p, &reverse, &whole, &hasStart, &from,
                        &hasEnd, &to))
    return 0;
  CBoundarySeg seg;
  if (whole) {
    seg.InitWhole(m_highlight);
  } else {
    seg.InitStart(reverse, hasStart, from, m_highlight);
    seg.SetEnd(hasEnd, to);
  }
  // A piece that covers the whole figure, or ends where it began, is a loop by itself. When the
  // command needs closed outlines, the pieces traced before it are dropped, as they could not
  // belong to that loop.
  const bool closedPiece = whole || PointDistance(from, to) < 1e-6;
  DropHighlight();
  if (closedPiece) {
    if (NeedsClosedOutline()) m_trace.Reset();
    m_trace.AddSeg(seg, nullptr);
    CloseTrace();
  } else {
    m_trace.AddSeg(seg, nullptr);
    m_points[0] = to;
    CDPoint first;
    // The chain closes by itself as soon as a piece ends within 1e-6 of the first start point.
    if (m_trace.GetStartPoint(&first) && PointDistance(first, to) < 1e-6) {
      CloseTrace();
    } else {
      m_traceStep = 1;
    }
  }
  m_nStep = 1;
  SetBasePoint(to);
  return 1;
}

int COpOutlinePick::OnPointListClick(unsigned flags, CDPoint p) {
  if (m_nStep == 0) {
    m_points.clear();
    m_nStep = 1;
  }
  CFigGroup& list = m_pDoc->m_figures;
  // 0x20 is what OnEnterInput passes along with a typed point, so typed coordinates are taken as
  // they are and not exchanged for a polyline lying there.
  if (m_mode == 4 && !(flags & kAltKey) && !(flags & 0x20)) {
    int index = -1;
    double d2 = 0;
    if (list.HitTest(&p, &index, &d2) && index >= 0 && list.GetAt(index)->GetType() == kFigPoly) {
      const auto* poly = static_cast<const CFigPoly*>(list.GetAt(index));
      const bool wasEmpty = m_points.empty();
      m_points.insert(m_points.end(), poly->m_vertices.begin(), poly->m_vertices.end());
      // Remembers how many points came in at once, so that one Back removes the whole polyline. A
      // closed one with 4 vertices counts 5 because its first vertex is repeated.
      m_polylinePoints = poly->GetCount();
      if (!poly->IsOpen() && !poly->m_vertices.empty()) {
        m_points.push_back(poly->m_vertices.front());
        ++m_polylinePoints;
        // A closed polyline picked into an empty list is already a complete loop. Finishing it
        // empties m_points, which is why the base point below is set just when points remain.
        if (wasEmpty) FinishPointList();
      }
      if (!m_points.empty()) SetBasePoint(m_points.back());
      return 1;
    }
  }
  if ((flags & qui::MK_CONTROL) && !m_points.empty()) SnapAngleStep(m_points.back(), &p, GeneralSetting().lineDegree);
  m_points.push_back(p);
  // A single point ends the polyline group, so the next Back takes just this point.
  m_polylinePoints = 0;
  SetBasePoint(p);
  return 1;
}

int COpOutlinePick::DropLastLoop() {
  if (m_outline.GetLoopCount() == 0) return 0;
  m_outline.RemoveLoop(m_outline.GetLoopCount() - 1, 1, &m_loopExtent);
  if (m_outline.GetLoopCount() == 0) m_nStep = 0;
  // 0 tells the derived command that the end of the outline was removed, so a full rebuild is not
  // needed.
  OnOutlineChanged(0);
  return 1;
}

// Undoes one click of the trace: first the picked element, then the pieces from the last to the
// first, with the start going back to the end of the remaining chain. When no trace is left,
// finished loops are removed.
int COpOutlinePick::OnTraceBack() {
  if (m_traceStep == 2) {
    DropHighlight();
    m_traceStep = 1;
    return 1;
  }
  if (m_traceStep == 1) {
    m_trace.RemoveLastSeg(0, nullptr);
    if (m_trace.GetSegCount() > 0) {
      const CBoundarySeg& last = m_trace.GetSeg(m_trace.GetSegCount() - 1);
      m_points[0] = last.pt2;
      SetBasePoint(last.pt2);
    } else {
      m_traceStep = 0;
    }
    return 1;
  }
  return DropLastLoop();
}

int COpOutlinePick::OnBack(unsigned, qui::CPoint) {
  switch (m_mode) {
    case 0: return m_nStep == 1 ? DropLastLoop() : 0;
    case 1:
      if (m_nStep != 1) return 0;
      // Mode 1 goes back by single pieces, where mode 0 takes away a whole loop.
      m_outline.RemoveLastSeg(1, &m_loopExtent);
      if (m_outline.GetSegCount() == 0) m_nStep = 0;
      OnOutlineChanged(0);
      return 1;
    case 2: return OnTraceBack();
    default: break;
  }
  if (m_points.empty()) return DropLastLoop();
  // After 2 clicked points and a polyline of 5, the first Back drops 5 and leaves 2. The count is
  // then 0, so the next Back drops 1.
  const int drop =
      m_polylinePoints >= 1 && m_polylinePoints <= static_cast<int>(m_points.size()) ? m_polylinePoints : 1;
  m_points.resize(m_points.size() - static_cast<std::size_t>(drop));
  m_polylinePoints = 0;
  if (m_points.empty() && m_outline.GetLoopCount() == 0) m_nStep = 0;
  return 1;
}

int COpOutlinePick::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_mode <= 1) return 0;
  m_ptCurrent = snap;
  if ((m_mode == 3 || m_mode == 4) && !m_points.empty()) ConstrainAngle(flags, m_points.back(), &m_ptCurrent, true);
  return 1;
}

int COpOutlinePick::OnEnterInput() {
  if (m_mode == 2) {
    if (CanFinish() != 1) OnCmdLineOption(kOptionFinish);
    return 1;
  }
  CDPoint p;
  const int status = GetCmdLinePoint(&p);
  if (status == kInputRead) return OnPoint(m_mode >= 3 ? 0x20 : 0, qui::CPoint(0, 0), p, p);
  if (status == kInputEmpty) {
    // An empty Enter acts as finish. In the point modes one or two points are too few for a loop,
    // so it does nothing then; an empty list passes, so that the loops already finished can be
    // committed.
    const bool finish = m_mode <= 1 ? m_outline.GetLoopCount() > 0 : m_points.empty() || m_points.size() >= 3;
    if (finish) {
      m_bBusy = 1;
      OnCmdLineOption(kOptionFinish);
      m_bBusy = 0;
    }
    return 1;
  }
  ShowInputError(status);
  return 0;
}

// Pieces with a figure are rebuilt for each draw, so the preview follows the figure list and keeps
// no copies.
void COpOutlinePick::DrawPieces(CDrawContext* context, const CBoundary& set) const {
  for (int i = 0; i < set.GetSegCount(); ++i) {
    const CBoundarySeg& seg = set.GetSeg(i);
    if (!m_pDoc || !seg.GetFigure(&m_pDoc->m_figures)) {
      DrawXorLine(context->m_dc, seg.pt1, seg.pt2);
      continue;
    }
    // Colour 14 is the paper's own: the XOR draw inverts it so that the pieces show.
    std::unique_ptr<CFigure> piece(seg.CreateFigure(&m_pDoc->m_figures));
    if (piece) DrawFigureXorColor(context->m_dc, piece.get(), 14, 1);
  }
}

void COpOutlinePick::DrawCommandPreview(CDrawContext* context) {
  DrawPieces(context, m_outline);
  DrawPieces(context, m_trace);
}

int COpOutlinePick::OnDrawFeedback(CDrawContext* context) {
  if (!OnRasterDisplay(context)) return 1;
  DrawCommandPreview(context);
  if (m_mode == 2 && m_traceStep >= 1 && !m_points.empty()) DrawXorMarker(context->m_dc, m_points[0], 0);
  if ((m_mode == 3 || m_mode == 4) && !m_points.empty()) {
    for (std::size_t i = 0; i + 1 < m_points.size(); ++i) DrawXorLine(context->m_dc, m_points[i], m_points[i + 1]);
    // The last segment runs from the newest point to the pointer position kept by OnDragPoint.
    DrawXorLine(context->m_dc, m_points.back(), m_ptCurrent);
  }
  return 1;
}

// ---- hatch ----

COpHatch::~COpHatch() {
  if (m_preview) m_preview->FreeData();
}

// Finish is offered while pending input can be closed, place when nothing is pending and a loop
// exists. With one or two points neither appears, so a half-made loop cannot be skipped by
// accident.
std::vector<unsigned> COpHatch::GetOptionControls() const {
  std::vector<unsigned> ids = {kOptionCoordMode, kOptionOutlineMode, kOptionHatchPattern};
  if (CanFinish() == 1)
    ids.push_back(kOptionFinish);
  else if (CanFinish() == 0 && m_outline.GetLoopCount() > 0)
    ids.push_back(kOptionPlace);
  return ids;
}

// Keeps the preview fill equal to the outline, one region per usable loop. A removal takes just
// the last region away; other changes build the fill anew from the loops. An empty outline leaves
// no preview, which also keeps Commit from doing anything.
void COpHatch::OnOutlineChanged(int rebuild) {
  if (m_outline.GetLoopCount() == 0) {
    m_preview.reset();
    return;
  }
  if (!rebuild) {
    if (m_preview && m_preview->GetRegionCount() > 0) m_preview->RemoveRegion(m_preview->GetRegionCount() - 1);
    if (m_preview && m_preview->GetRegionCount() == 0) m_preview.reset();
    return;
  }
  if (!m_preview) m_preview = std::make_unique<CFigFill>();
  m_preview->FreeData();
  InitFigureAttr(m_preview.get());
  for (int n = 0; n < m_outline.GetLoopCount(); ++n) {
    int size = 0;
    const int first = m_outline.GetLoopStart(n, &size);
    CFillLoop loop;
    for (int i = first; i < first + size; ++i) {
      // Neighbouring pieces share their joint, so a repeated point is skipped. Three edges A-B,
      // B-C and C-A bring 6 points, of which A, B, C, A remain; a chain that does not come back to
      // A gets its first point added below.
      for (const CDPoint& p : SegmentToPoints(m_outline.GetSeg(i), m_pDoc->m_figures))
        if (loop.m_points.empty() || !PointsEqual(loop.m_points.back(), p)) loop.AddPoint(p);
    }
    if (loop.GetCount() >= 3 && !PointsEqual(loop.m_points.front(), loop.m_points.back()))
      loop.AddPoint(loop.m_points.front());
    if (loop.GetCount() >= 3) m_preview->AddRegion(std::move(loop));
  }
}

void COpHatch::DrawCommandPreview(CDrawContext* context) {
  // The trace being built; the loops already taken show as the fill below.
  DrawPieces(context, m_trace);
  CDC* dc = context->m_dc;
  if (!m_preview || !m_pView || !dc) return;
  // Takes the view's scale and position but draws on the device of the running feedback, so that
  // the preview is erased in the same place.
  CDrawContext mapped;
  m_pView->PrepareDrawContext(nullptr, &mapped);
  mapped.m_dc = dc;
  // The preview colour of the settings (the fourth "Colors" value, kept as the guide-line index).
  const CDisplayColors& colors = DisplayColors();
  // XOR with the paper colour is built into the pen: on the background, background ^ (colour ^
  // background) gives the wanted colour, and drawing a second time restores the background.
  const Pen oldPen = dc->SelectPen(Pen{PS_SOLID, 1, colors.colors[colors.guideLineIndex] ^ colors.background});
  const int oldRop = dc->SetROP2(R2_XORPEN);
  for (const CFillLoop& loop : m_preview->m_regions) {
    for (std::size_t i = 0; i + 1 < loop.m_points.size(); ++i) {
      DevicePoint a, b;
      mapped.WorldToDevice(loop.m_points[i].x, loop.m_points[i].y, &a);
      mapped.WorldToDevice(loop.m_points[i + 1].x, loop.m_points[i + 1].y, &b);
      dc->MoveTo(a.x, a.y);
      dc->LineTo(b.x, b.y);
    }
  }
  // A cross hatch at 5 mm shows the area the fill will cover, holes left out.
  m_preview->DrawBoundary(&mapped, 2, {0.0, 90.0, 5.0, 5.0});
  // The device context belongs to the caller, so its drawing mode and pen are put back.
  dc->SetROP2(oldRop);
  dc->SelectPen(oldPen);
}

int COpHatch::OnCmdLineOption(unsigned id) {
  // The base class goes first because it may have to close a pending outline, which also updates
  // m_preview. If it reports the key as handled, nothing is committed yet.
  if (COpOutlinePick::OnCmdLineOption(id)) return 1;
  if (id == kOptionFinish || id == kOptionPlace) {
    Commit();
    return 1;
  }
  return 0;
}

int COpHatch::OnEnterInput() { return COpOutlinePick::OnEnterInput(); }

void COpHatch::Commit() {
  if (!m_pDoc || !m_preview || m_preview->GetRegionCount() == 0) return;
  CCmdLineBar* bar = Bar();
  const int pattern = bar ? std::max(0, bar->GetComboSel(kOptionHatchPattern)) : 0;
  // The preview carries no pattern of its own; the one selected on the bar is set on the regions
  // now, with 0 standing in for a missing bar or selection.
  for (CFillLoop& loop : m_preview->m_regions) loop.m_pattern.Set(pattern);
  InitFigureAttr(m_preview.get());
  m_pDoc->SetModifiedFlag(1);
  // The undo record is opened before the figure is added and then finished with the outcome, so a
  // failed addition is not recorded as a success. The drawing receives a clone, and the preview is
  // released below.
  if (m_pDoc->m_undo.CreateRecord(UndoAddFigure, nullptr, 1)) {
    std::unique_ptr<CFigure> fill = m_preview->Clone();
    const int added = fill ? m_pDoc->m_figures.AddFigure(std::move(fill)) : 0;
    m_pDoc->m_undo.FinishRecord(added > 0 ? 1 : 0);
  }
  m_preview.reset();
  ResetPick(true);
  m_nStep = 0;
  m_pDoc->UpdateAllViews(nullptr);
}

// ---- offset ----

std::string COpOffset::GetShortPrompt() const {
  switch (m_nStep) {
    case 10: return "移動方向指示";
    case 11: return "オフセット値を入力";
    case 12: return "Enterで入力";
    default: return COpOutlinePick::GetShortPrompt();
  }
}

std::string COpOffset::GetPrompt() const {
  switch (m_nStep) {
    case 10: return "移動方向を指定してください。";
    case 11: return "オフセット値を入力してください。";
    case 12: return "Enterキーで入力します。";
    default: return COpOutlinePick::GetPrompt();
  }
}

std::vector<unsigned> COpOffset::GetOptionControls() const {
  std::vector<unsigned> ids = {kOptionCoordMode, kOptionTraceMode};
  // A parallel can be built from a single loop or chain alone, so with several loops neither
  // finishing from the outline nor placing is offered.
  const bool oneLoop = m_outline.GetLoopCount() == 1;
  if (m_nStep < 10) {
    const int finish = CanFinish();
    if (finish == 1 || (finish == 0 && m_trace.GetSegCount() == 0 && oneLoop)) ids.push_back(kOptionFinish);
  } else if (m_nStep == 12 && oneLoop) {
    ids.push_back(kOptionPlace);
  }
  return ids;
}

void COpOffset::OnFiguresChanged() {
  COpOutlinePick::OnFiguresChanged();
  m_accumulated = 0.0;
}

// Fills order with the sequence in which the pieces follow each other. The callers treat a result
// of 0 or less as no usable chain, which includes an empty outline.
int COpOffset::OrderChain(std::vector<int>* order) const {
  const int count = m_outline.GetSegCount();
  order->assign(static_cast<std::size_t>(count) + 1, 0);
  return count > 0 ? m_outline.OrderLoop(count, order->data()) : 0;
}

int COpOffset::OnCmdLineOption(unsigned id) {
  if (m_nStep < 10) {
    if (COpOutlinePick::OnCmdLineOption(id)) return 1;
    // Gets here after an open trace was closed by the base class, or when nothing was pending; the
    // next click then tells the side.
    if (id == kOptionFinish && m_outline.GetLoopCount() > 0) {
      m_nStep = 10;
      return 1;
    }
    return 0;
  }
  if (id == kOptionPlace && m_nStep == 12) {
    Place();
    return 1;
  }
  return 0;
}

// In step 10 the click tells on which side the parallels go. A point for which no side is found
// counts as side 1. The total starts again at 0, and if the pieces form no chain the command stays
// in this step.
int COpOffset::OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) {
  if (m_nStep < 10) return COpOutlinePick::OnPoint(flags, device, cursor, snap);
  if (m_nStep != 10) return 0;
  std::vector<int> order;
  m_chainKind = OrderChain(&order);
  const int side = m_chainKind > 0 ? m_outline.SideOfPoint(cursor, m_outline.GetSegCount(), order.data()) : 0;
  m_side = side ? side : 1;
  SetBasePoint(cursor);
  m_accumulated = 0.0;
  if (m_chainKind > 0) m_nStep = 11;
  return 1;
}

int COpOffset::OnBack(unsigned flags, qui::CPoint device) {
  if (m_nStep < 10) {
    const int handled = COpOutlinePick::OnBack(flags, device);
    if (m_nStep == 0) m_accumulated = 0.0;
    return handled;
  }
  // From the repeat step back to the distance; from side or distance back to the outline pick.
  m_nStep = m_nStep == 12 ? 11 : 1;
  return 1;
}

int COpOffset::OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) {
  if (m_nStep >= 10) return 0;
  return COpOutlinePick::OnDragPoint(flags, device, cursor, snap);
}

int COpOffset::OnEnterInput() {
  if (m_nStep < 10) {
    if (m_mode <= 1 && GetCmdLineText().empty() && m_outline.GetLoopCount() > 0) {
      OnCmdLineOption(kOptionFinish);
      return 1;
    }
    return COpOutlinePick::OnEnterInput();
  }
  // An empty Enter after the first parallel repeats the last distance: 5 followed by two empty
  // Enters places parallels at 5, 10 and 15.
  if (m_nStep == 12 && GetCmdLineText().empty()) {
    Place();
    return 1;
  }
  if (m_nStep != 11 && m_nStep != 12) return 0;
  double value = 0;
  const int status = GetCmdLineValue(&value, 0);
  if (status != kInputRead) {
    if (status != kInputEmpty) ShowInputError(status);
    return 0;
  }
  // The side is already fixed by the click, so the distance must be positive; zero would lay the
  // copy on the outline itself.
  if (value <= 0.0001) return 0;
  m_distance = value;
  m_nStep = 12;
  Place();
  return 1;
}

// Adds the next parallel. It is computed from the original outline with the total distance, not
// from the previous parallel, so errors do not build up and a new value adds to the total: 5 and
// then 3 gives 8.
void COpOffset::Place() {
  if (!m_pDoc) return;
  std::vector<int> order;
  m_chainKind = OrderChain(&order);
  if (m_chainKind <= 0) return;
  m_accumulated += m_distance;
  CFigGroup built;
  CBoundary result;
  result.owner = &m_tracer;
  CBBox box;
  // The parallels are built in a temporary group first, so a failed or empty result leaves the
  // drawing and the undo list untouched.
  if (!m_outline.OffsetChain(&built, m_outline.GetSegCount(), order.data(), m_chainKind, m_side, m_accumulated,
                             &result, &box) ||
      built.GetCount() == 0)
    return;
  const int n = built.GetCount();
  // The number of figures travels in the record's pointer argument, so it must be known before the
  // first one is added.
  if (!m_pDoc->m_undo.CreateRecord(UndoAddFigures, reinterpret_cast<void*>(static_cast<std::intptr_t>(n)), 1)) return;
  // The parallels pass from the temporary group to the drawing.
  std::vector<CFigure*> figures;
  // The pointers are copied before the group lets go of them. From then on this method is
  // responsible for them, so a figure the drawing refuses is deleted here.
  for (int i = 0; i < n; ++i) figures.push_back(built.GetAt(i));
  built.DropLast(n);
  int added = 0;
  for (CFigure* fig : figures) {
    if (m_pDoc->m_figures.AddFigure(fig)) {
      ++added;
    } else {
      delete fig;
    }
  }
  m_pDoc->SetModifiedFlag(1);
  // The record counts as complete when the drawing took all n figures, since it was opened for
  // exactly that number.
  m_pDoc->m_undo.FinishRecord(added == n ? 1 : 0);
  m_pDoc->UpdateAllViews(nullptr);
}

}  // namespace quillarc
