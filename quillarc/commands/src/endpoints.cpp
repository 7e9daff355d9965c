/*
 * Moves the ends of existing lines, arcs and polylines with the mouse, through two step-driven
 * commands that share some point geometry. OnPoint advances the step, OnBack takes it down, and
 * OnDragPoint updates the preview that OnDrawFeedback draws in exclusive-or. Figure geometry
 * changes only on the last click; until then the commands hold figure indices, a raw polyline
 * pointer and line or arc copies, which OnFiguresChanged drops when the list changes under them.
 * The final edit goes through EditInPlace, which needs the undo record first, and Reset then
 * clears the selection and repaints the changed box.
 */
#include "endpoints.h"

#include "app/document.h"
#include "app/undo.h"
#include "app/view.h"
#include "figures/figguide.h"
#include "geometry/geometry.h"
#include "lines.h"
#include "shell/drawcontext.h"
#include "shell/settings.h"
#include "solvers/construct.h"

namespace quillarc {

CDPoint PickNearerPoint(CDPoint ref, CDPoint a, CDPoint b, bool farther) {
  const double da = PointDistance(ref, a), db = PointDistance(ref, b);
  // The tie is settled before the flag is looked at, so a wins it in both modes. Seen from (0,0),
  // a at (3,4) and b at (6,8) measure 5 and 10: a is returned, or b with farther set.
  if (da == db) return a;
  return (farther ? da > db : da < db) ? a : b;
}

CDPoint ProjectOntoFigure(CFigure* figure, CDPoint p) {
  CDPoint foot = p;
  switch (figure->GetType()) {
    case kFigLine: {
      const auto* line = static_cast<const CFigLine*>(figure);
      DistPointSegment(line->m_start, line->m_end, p, &foot);
      return foot;
    }
    case kFigGuide: {
      const auto* guide = static_cast<const CFigGuide*>(figure);
      DistPointSegment(guide->m_p1, guide->m_p2, p, &foot);
      return foot;
    }
    case kFigArc: {
      // The whole circle counts here, not just the drawn span, so the result can lie on the part
      // of the circle that the arc leaves out.
      const auto* arc = static_cast<const CFigArc*>(figure);
      PointTowards(arc->m_centre, p, arc->m_radius, &foot);
      return foot;
    }
    case kFigCircle: {
      const auto* circle = static_cast<const CFigCirc*>(figure);
      PointTowards(circle->m_centre, p, circle->m_radius, &foot);
      return foot;
    }
    case kFigPoly: {
      const auto* poly = static_cast<const CFigPoly*>(figure);
      const int n = poly->GetCount();
      // A closed chain has one more segment, from the last vertex back to the first: 4 vertices
      // give 3 segments when open and 4 when closed.
      const int segments = poly->IsOpen() ? n - 1 : n;
      double best = kFarDistance;
      for (int i = 0; i < segments; ++i) {
        CDPoint a, b, f;
        poly->GetSegment(i, &a, &b);
        const double d = DistPointSegment(a, b, p, &f);
        // The strict comparison keeps the earlier segment on equal distances, as at a vertex
        // shared by two segments.
        if (d < best) {
          best = d;
          foot = f;
        }
      }
      // A single vertex has no real segment, so it is taken directly. With no vertices the loop
      // does not run and foot is still p.
      if (n == 1) foot = poly->m_vertices[0];
      return foot;
    }
    case kFigOval:
    case kFigEArc: {
      CFigure* who = nullptr;
      double d2 = 0;
      // When no nearest point is found, foot is put back to p, since the call may have written to
      // it.
      if (!figure->NearestPoint(&p, &who, &foot, &d2)) foot = p;
      return foot;
    }
    default: return p;
  }
}

int NearestVertex(const std::vector<CDPoint>& vertices, CDPoint p) {
  int best = -1;
  // Distances must fall below this start value to count, so -1 comes back for an empty chain and
  // callers have to test for it before indexing.
  double bestD = kFarDistance;
  for (int i = 0; i < static_cast<int>(vertices.size()); ++i) {
    const double d = PointDistance(vertices[static_cast<std::size_t>(i)], p);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

void SnapCommonLineEnd(std::vector<CFigLine>& copies, double stepDegrees) {
  if (copies.empty()) return;
  // The unconstrained end is read before the loop at the bottom overwrites it. MoveLineCopies has
  // just given the copies the same end, so the first one stands for them.
  const CDPoint mouse = copies.front().m_end;
  CDPoint chosen;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    CDPoint candidate = copies[i].m_end;
    SnapAngleStep(copies[i].m_start, &candidate, stepDegrees);
    // Each line offers its own end on the angle step and the one closest to the mouse wins. The
    // others then share that end, so their own angles need not fall on a step.
    chosen = i == 0 ? candidate : PickNearerPoint(mouse, chosen, candidate);
  }
  for (CFigLine& copy : copies) copy.m_end = chosen;
}

CDPoint RightAngleCornerOfLines(CDPoint f1, CDPoint f2, CDPoint p) {
  // Both candidates make one horizontal and one vertical leg. For f1 (0,0) and f2 (10,5) they are
  // (0,5) and (10,0); with p at (9,1) the second is nearer and is returned.
  return PickNearerPoint(p, CDPoint(f1.x, f2.y), CDPoint(f2.x, f1.y));
}

CDPoint RightAngleCornerAtVertex(const CFigPoly& poly, int vertex, CDPoint p) {
  const int n = poly.GetCount();
  // The neighbours wrap round the chain: with 5 vertices, vertex 0 lies between 4 and 1. At the
  // ends of an open chain this would pair the two far ends, so OnPoint refuses those vertices
  // beforehand.
  const CDPoint pv = poly.m_vertices[static_cast<std::size_t>(vertex == 0 ? n - 1 : vertex - 1)];
  const CDPoint nx = poly.m_vertices[static_cast<std::size_t>((vertex + 1) % n)];
  return PickNearerPoint(p, CDPoint(pv.x, nx.y), CDPoint(nx.x, pv.y));
}

void DrawVertexBand(const VCKOperate& command, CDC* dc, const CFigPoly& poly, int vertex, CDPoint moving) {
  const int n = poly.GetCount();
  if (n < 2 || vertex < 0 || vertex >= n) return;
  const bool closed = !poly.IsOpen();
  // The end vertices of an open chain have one neighbour, so one segment is drawn for them; a
  // closed chain wraps round and draws two.
  if (vertex > 0 || closed)
    command.DrawXorLine(dc, poly.m_vertices[static_cast<std::size_t>(vertex == 0 ? n - 1 : vertex - 1)], moving);
  if (vertex != n - 1 || closed)
    command.DrawXorLine(dc, moving, poly.m_vertices[static_cast<std::size_t>((vertex + 1) % n)]);
}

namespace {

// The union of the figures' extents.
CBBox ExtentOf(const CFigGroup& list, const std::vector<int>& indices) {
  CBBox box;
  for (int index : indices) {
    CBBox extent;
    // Indices outside the list and figures without an extent add nothing, so the box can come back
    // as it was constructed.
    if (index >= 0 && index < list.GetCount() && list.GetAt(index)->GetExtent(&extent)) box.Union(extent);
  }
  return box;
}

// Opens the undo record, lets edit change the figures and closes it: the document is
// marked modified and the index learns of the edited figures; changed gets the extents
// before and after. False when no record could be made (nothing changed).
template <typename Edit>
bool EditInPlace(CImgPDoc* doc, int kind, void* data, const std::vector<int>& indices, Edit edit, CBBox* changed) {
  // The record has to exist before edit runs, because it is what undo returns to. On failure
  // changed is left untouched and the figures keep their shape, so the caller can stay at its
  // step.
  if (!doc->m_undo.CreateRecord(kind, data, 0)) return false;
  *changed = ExtentOf(doc->m_figures, indices);
  edit();
  // The extent is taken again after the edit: the old place must be repainted to remove the figure
  // and the new place to show it. A line end moved from x 10 to x 50 needs both spans.
  changed->Union(ExtentOf(doc->m_figures, indices));
  // Comes after edit, so that the index works from the new geometry.
  for (int index : indices) doc->m_figures.NoteEdited(index);
  doc->m_undo.FinishRecord(1);
  doc->SetModifiedFlag(1);
  return true;
}

double AngleStep() { return GeneralSetting().lineDegree; }

// The union of the extents of the figures the selection set names. The set names every
// selected figure, so this costs the selection's size, not the list's.
CBBox SelectedExtent(const CImgPDoc& doc) {
  const CFigGroup& list = doc.m_figures;
  CBBox box;
  for (std::uint32_t index : doc.m_selection.m_indices) {
    CBBox extent;
    // The index is checked against the list and the figure's own flag is asked as well, so an
    // entry of the set that does not match a selected figure adds nothing to the box.
    if (index < static_cast<std::uint32_t>(list.GetCount()) && list.GetAt(static_cast<int>(index))->IsSelected() &&
        list.GetAt(static_cast<int>(index))->GetExtent(&extent) && extent.IsValid())
      box.Union(extent);
  }
  return box;
}

// Drops the figure selection and repaints: only the changed box and the figures that
// were selected when a box is given, else the whole views. With a box, the figures are
// deselected through the selection set (as many steps as figures selected).
void ClearSelectionAndRepaint(CImgPDoc* doc, const CBBox* changed) {
  if (!changed || !changed->IsValid()) {
    doc->ClearFigureSelection();
    doc->UpdateAllViews(nullptr);
    return;
  }
  CBBox box = *changed;
  // The selected extents are gathered before the flags are cleared below, since SelectedExtent
  // skips figures whose flag is off. These figures lose their highlight and need repainting even
  // if the edit did not touch them.
  if (const CBBox selected = SelectedExtent(*doc); selected.IsValid()) box.Union(selected);
  CFigGroup& list = doc->m_figures;
  // The flags go first and the set is emptied afterwards, because the set is the list of figures
  // to visit.
  for (std::uint32_t index : doc->m_selection.m_indices)
    if (index < static_cast<std::uint32_t>(list.GetCount()))
      list.GetAt(static_cast<int>(index))->AndAttr(~kAttrSelected);
  doc->m_selection.Clear();
  doc->UpdateAllViews(nullptr, kHintBox, &box);
}

}  // namespace

// ---- free and on-element end-point move ----

std::string COpEndPointMove::GetName() const {
  switch (GetID()) {
    case 33744: return "端点移動-自由点";
    case 33745: return "端点移動-要素上点";
    default: return "端点移動";
  }
}

std::string COpEndPointMove::GetShortPrompt() const {
  if (m_nStep != 1) return "移動元点を指定";
  return GetID() == 33745 ? "移動先要素を指定" : "移動先点を指定";
}

std::string COpEndPointMove::GetPrompt() const {
  if (m_nStep != 1) return "移動元点を指定してください。";
  return GetID() == 33745 ? "移動先要素を指定してください。" : "移動先点を指定してください。";
}

// The free destination of 33744 is the one step that returns 0. In the other steps OnPoint works
// from the cursor, to pick a figure or project onto one, and not from the snapped point.
int COpEndPointMove::GetPointKind() { return m_nStep == 1 && GetID() == 33744 ? 0 : 2; }

int COpEndPointMove::OnDrawFeedback(CDrawContext* context) {
  // Before an end is picked there is nothing to preview. The lines and the arc are drawn from
  // copies, while a polyline shows just the segments meeting at the moving vertex.
  if (m_nStep != 1 || !OnRasterDisplay(context)) return 1;
  switch (m_nKind) {
    case kFigLine:
      for (const CFigLine& copy : m_lineCopies) DrawFigureXor(context->m_dc, &copy, R2_NOTXORPEN, nullptr, 0);
      break;
    case kFigArc: DrawFigureXor(context->m_dc, &m_arcCopy, R2_NOTXORPEN, nullptr, 0); break;
    case kFigPoly:
      if (m_pPoly) DrawVertexBand(*this, context->m_dc, *m_pPoly, m_nVertex, m_ptCur);
      break;
    default: break;
  }
  return 1;
}

int COpEndPointMove::OnPoint(unsigned flags, qui::CPoint, CDPoint cursor, CDPoint snap) {
  if (!m_pDoc) return 0;
  return m_nStep == 0 ? PickEnd(cursor) : MoveEnd(flags, cursor, snap);
}

// Settles which figures move and which of their ends, then prepares the preview. It returns 0 and
// stays at step 0 when no usable figure is left; otherwise step 1 begins with m_ptEnd as the end
// being moved.
int COpEndPointMove::PickEnd(CDPoint cursor) {
  CFigGroup& list = m_pDoc->m_figures;
  CFigSelection& selection = m_pDoc->m_selection;
  m_indices.clear();
  // A selection that already holds a line, arc or polyline is used as it stands, and the cursor
  // then just chooses the end. Without one, the cursor also picks the figure.
  if (selection.m_lines == 0 && selection.m_arcs == 0 && selection.m_polylines == 0)
    list.PickAt(&cursor, 0, &selection);
  // Only the figures selected now change their look (picked, or dropped below): their
  // box is repainted, not the whole drawing.
  const CBBox touched = SelectedExtent(*m_pDoc);
  m_nKind = -1;
  int index = -1;
  for (CFigure* fig = list.FirstSelected(&index); fig; fig = list.NextSelected(&index)) {
    const int type = fig->GetType();
    // Arcs are taken by 33744 alone. The first takeable figure fixes the kind, and selected
    // figures of another kind are deselected, so m_indices holds one kind.
    const bool takeable = type == kFigLine || type == kFigPoly || (type == kFigArc && GetID() == 33744);
    if (takeable && (m_nKind == -1 || m_nKind == type)) {
      m_nKind = type;
      m_indices.push_back(index);
    } else {
      list.DeselectAt(index, &selection);
    }
  }
  auto repaint = [&] {
    // An invalid box means that no selected figure gave an extent, so there is nothing to limit
    // the repaint to.
    if (touched.IsValid())
      m_pDoc->UpdateAllViews(nullptr, kHintBox, &touched);
    else
      m_pDoc->UpdateAllViews(nullptr);
  };
  if (m_indices.empty()) {
    repaint();
    return 0;
  }
  if (m_nKind == kFigLine) {
    // Finds the one end nearest to the cursor among the ends of the held lines; m_ptEnd carries
    // the best so far from line to line.
    for (std::size_t i = 0; i < m_indices.size(); ++i) {
      const auto* line = static_cast<const CFigLine*>(list.GetAt(m_indices[i]));
      m_ptEnd = i == 0 ? PickNearerPoint(cursor, line->m_start, line->m_end)
                       : PickNearerPoint(cursor, PickNearerPoint(cursor, m_ptEnd, line->m_start), line->m_end);
    }
    m_lineCopies.clear();
    for (int i : m_indices) {
      const auto* line = static_cast<const CFigLine*>(list.GetAt(i));
      CFigLine copy;
      copy.CopyBase(*line);
      // The fixed end is the one farther from m_ptEnd, whichever of the two the line stores first.
      // With the cursor at (9,0.5), lines (0,0)-(10,0) and (10,2)-(20,2) give m_ptEnd (10,0); the
      // copies then start at (0,0) and (20,2) and both end at (10,0).
      copy.m_start = PickNearerPoint(m_ptEnd, line->m_start, line->m_end, true);
      copy.m_end = m_ptEnd;
      m_lineCopies.push_back(copy);
    }
  } else if (m_nKind == kFigArc) {
    // Of several held arcs the first is the one moved. The copy serves the preview; MoveEnd works
    // from the arc itself.
    const auto* arc = static_cast<const CFigArc*>(list.GetAt(m_indices.front()));
    m_arcCopy.CopyBase(*arc);
    m_arcCopy.m_lineType = arc->m_lineType;
    m_arcCopy.m_widthIndex = arc->m_widthIndex;
    m_arcCopy.m_centre = arc->m_centre;
    m_arcCopy.m_radius = arc->m_radius;
    m_arcCopy.m_start = arc->m_start;
    m_arcCopy.m_end = arc->m_end;
    m_arcCopy.m_direction = arc->m_direction;
    m_ptEnd = PickNearerPoint(cursor, arc->m_start, arc->m_end);
  } else {
    // Points into the figure list and is not owned, so Reset and OnFiguresChanged set it to null.
    m_pPoly = static_cast<CFigPoly*>(list.GetAt(m_indices.front()));
    m_nVertex = NearestVertex(m_pPoly->m_vertices, cursor);
    if (m_nVertex < 0) {
      Reset();
      return 0;
    }
    m_ptEnd = m_ptCur = m_pPoly->m_vertices[static_cast<std::size_t>(m_nVertex)];
  }
  PutCursorOn(*this, m_ptEnd);
  // The preview starts with the end where it already is, until the first drag moves it.
  m_ptCur = m_ptEnd;
  m_nStep = 1;
  repaint();
  return 1;
}

// Without Ctrl the copies share p exactly. With Ctrl a single line is snapped about its own start,
// while several go through SnapCommonLineEnd so that they still meet in one point.
void COpEndPointMove::MoveLineCopies(CDPoint p, bool ctrl) {
  for (CFigLine& copy : m_lineCopies) copy.m_end = p;
  if (!ctrl) return;
  if (m_lineCopies.size() == 1)
    SnapAngleStep(m_lineCopies.front().m_start, &m_lineCopies.front().m_end, AngleStep());
  else
    SnapCommonLineEnd(m_lineCopies, AngleStep());
}

// Carries out the move on the second click. It returns 0 when 33745 finds no element near enough;
// a destination that would collapse a line or arc returns 1, with the step and held figures kept
// for another click.
int COpEndPointMove::MoveEnd(unsigned flags, CDPoint cursor, CDPoint dest) {
  CFigGroup& list = m_pDoc->m_figures;
  if (GetID() == 33745) {
    CFigure* element = nullptr;
    CDPoint near;
    double d2 = kFarDistance;
    const double tol = GetPickTolerance();
    // d2 is a squared distance, hence the squared tolerance: a tolerance of 3 accepts elements up
    // to d2 = 9.
    if (!list.FindNearest(&cursor, &element, &near, &d2, 0) || !element || d2 > tol * tol) return 0;
    // The projection uses the cursor and replaces the snapped point that was passed in.
    dest = ProjectOntoFigure(element, cursor);
    m_ptSnap = dest;
  }
  const bool ctrl = (flags & qui::MK_CONTROL) != 0;
  bool done = false;
  CBBox changed;
  if (m_nKind == kFigLine) {
    MoveLineCopies(dest, ctrl);
    // One line of zero length rejects the whole move, before a record is opened, so the figures
    // are not left half edited.
    for (const CFigLine& copy : m_lineCopies)
      if (PointsIdentical(copy.m_start, copy.m_end)) return 1;
    int single = m_indices.front();
    // Points at the storage of m_indices, so that vector must not change while the record is being
    // created.
    UndoIndexList several{static_cast<int>(m_indices.size()), m_indices.data()};
    const bool one = m_indices.size() == 1;
    done = EditInPlace(
        m_pDoc, one ? UndoEditFigure : UndoEditFigures, one ? static_cast<void*>(&single) : &several, m_indices,
        [&] {
          for (std::size_t i = 0; i < m_indices.size(); ++i) {
            auto* line = static_cast<CFigLine*>(list.GetAt(m_indices[i]));
            // Both ends are written because the copy may run the other way round: a line whose
            // stored start was moved ends up with its ends swapped.
            line->m_start = m_lineCopies[i].m_start;
            line->m_end = m_lineCopies[i].m_end;
          }
        },
        &changed);
  } else if (m_nKind == kFigArc) {
    auto* arc = static_cast<CFigArc*>(list.GetAt(m_indices.front()));
    if (ctrl) SnapAngleStep(arc->m_centre, &dest, AngleStep());
    // Exact comparison works because m_ptEnd was copied from one of the arc's ends in PickEnd and
    // the arc has not been edited since.
    const bool movesStart = PointsIdentical(m_ptEnd, arc->m_start);
    const CDPoint fixed = movesStart ? arc->m_end : arc->m_start;
    // Equal directions from the centre would put both ends at the same place on the circle and
    // leave no arc.
    if (PointsEqual(UnitVector(arc->m_centre, dest), UnitVector(arc->m_centre, fixed))) return 1;
    const double turn = LineAngle(arc->m_centre, dest) - LineAngle(arc->m_centre, fixed);
    // Turning the fixed end about the centre keeps the moved end at the same distance from it,
    // however far out the click was. With the centre at (0,0), the fixed end at (5,0) and a click
    // at (0,12), a quarter turn gives (0,5).
    const CDPoint moved = PointAdd(arc->m_centre, RotateVector(PointSub(fixed, arc->m_centre), turn));
    int index = m_indices.front();
    done = EditInPlace(
        m_pDoc, UndoEditFigure, &index, m_indices, [&] { (movesStart ? arc->m_start : arc->m_end) = moved; }, &changed);
  } else if (m_nKind == kFigPoly && m_pPoly) {
    int index = m_indices.front();
    done = EditInPlace(
        m_pDoc, UndoEditFigure, &index, m_indices, [&] { m_pPoly->SetVertex(m_nVertex, dest.x, dest.y); }, &changed);
  }
  if (done) {
    // This command's Reset leaves the step alone, so it is set here. If no record was made, the
    // step and the copies remain.
    m_nStep = 0;
    Reset(&changed);
  }
  return 1;
}

void COpEndPointMove::Reset(const CBBox* changed) {
  m_lineCopies.clear();
  m_indices.clear();
  m_pPoly = nullptr;
  m_nKind = -1;
  if (m_pDoc) ClearSelectionAndRepaint(m_pDoc, changed);
}

int COpEndPointMove::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  // There is no changed box when stepping back, so Reset repaints the whole views.
  if (--m_nStep == 0) Reset();
  return 1;
}

int COpEndPointMove::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep != 1) return 0;
  const bool ctrl = (flags & qui::MK_CONTROL) != 0;
  if (m_nKind == kFigLine) {
    // For 33745 too the preview follows the snapped point; the projection onto the element comes
    // with the click, in MoveEnd.
    MoveLineCopies(snap, ctrl);
  } else if (m_nKind == kFigArc) {
    if (ctrl) SnapAngleStep(m_arcCopy.m_centre, &snap, AngleStep());
    const auto* arc = static_cast<const CFigArc*>(m_pDoc->m_figures.GetAt(m_indices.front()));
    (PointsIdentical(m_ptEnd, arc->m_start) ? m_arcCopy.m_start : m_arcCopy.m_end) = snap;
  }
  m_ptCur = snap;
  return 1;
}

int COpEndPointMove::OnEnterInput() { return EnterTypedPoint(this); }

// Indices and the polyline pointer may no longer fit the changed list, so they are dropped without
// being used. Unlike Reset, this neither touches the selection nor repaints.
void COpEndPointMove::OnFiguresChanged() {
  m_nStep = 0;
  m_lineCopies.clear();
  m_indices.clear();
  m_pPoly = nullptr;
  m_nKind = -1;
}

// ---- right-angle corner ----

std::string COpRightAngleEnds::GetShortPrompt() const {
  // Step 0 is tested first because Reset leaves the last kind in place, and no figure is held yet
  // at that step. From step 1 on, lines go through four steps and a polyline through three.
  if (m_nStep == 0 || m_nKind == kFigLine) {
    static const char* const kLines[] = {"直線(ﾎﾟﾘﾗｲﾝ)１を指定", "直線２を指定", "直角点を指示", "方向を指示"};
    return kLines[m_nStep >= 0 && m_nStep < 4 ? m_nStep : 0];
  }
  static const char* const kPoly[] = {"直線(ﾎﾟﾘﾗｲﾝ)１を指定", "頂点を指定", "方向を指示"};
  return kPoly[m_nStep >= 0 && m_nStep < 3 ? m_nStep : 0];
}

std::string COpRightAngleEnds::GetPrompt() const {
  if (m_nStep == 0 || m_nKind == kFigLine) {
    static const char* const kLines[] = {"直線(ポリライン)１を指定してください。", "直線２を指定してください。",
                                         "直角点を指示してください。", "方向を指示してください。"};
    return kLines[m_nStep >= 0 && m_nStep < 4 ? m_nStep : 0];
  }
  static const char* const kPoly[] = {"直線(ポリライン)１を指定してください。", "ポリラインの頂点を指定してください。",
                                      "方向を指示してください。"};
  return kPoly[m_nStep >= 0 && m_nStep < 3 ? m_nStep : 0];
}

int COpRightAngleEnds::GetPointKind() {
  // Steps that pick a figure return 2 and steps that place a point return 4. Step 1 is either: the
  // second line is picked, but a polyline's vertex is pointed at.
  const bool picking = m_nStep == 0 || (m_nStep == 1 && m_nKind != kFigPoly);
  return picking ? 2 : 4;
}

int COpRightAngleEnds::Start(CImgPDoc* doc, unsigned id) {
  VCKOperate::Start(doc, id);
  // Step 0 reads its pick back as the first selected figure, so the command begins with nothing
  // selected.
  if (doc && doc->m_selection.m_total > 0) {
    doc->ClearFigureSelection();
    doc->UpdateAllViews(nullptr);
  }
  return 1;
}

int COpRightAngleEnds::OnDrawFeedback(CDrawContext* context) {
  if (!OnRasterDisplay(context)) return 1;
  // The copies have a corner from step 3 on, and the polyline has one from step 2; before that
  // there is nothing to draw.
  if (m_nKind == kFigLine && m_nStep == 3)
    for (const CFigLine& copy : m_lineCopies) DrawFigureXor(context->m_dc, &copy, R2_NOTXORPEN, nullptr, 0);
  if (m_nKind == kFigPoly && m_nStep == 2 && m_pPoly)
    DrawVertexBand(*this, context->m_dc, *m_pPoly, m_nVertex, m_ptCorner);
  return 1;
}

// Needs exactly the two copies made in step 2. Their starts stay fixed, so moving p merely
// switches between the two possible corners.
void COpRightAngleEnds::SetCorner(CDPoint p) {
  m_ptCorner = RightAngleCornerOfLines(m_lineCopies[0].m_start, m_lineCopies[1].m_start, p);
  for (CFigLine& copy : m_lineCopies) copy.m_end = m_ptCorner;
}

int COpRightAngleEnds::OnPoint(unsigned, qui::CPoint, CDPoint cursor, CDPoint) {
  if (!m_pDoc) return 0;
  CFigGroup& list = m_pDoc->m_figures;
  CFigSelection& selection = m_pDoc->m_selection;
  switch (m_nStep) {
    case 0: {
      m_indices.clear();
      if (!list.PickAt(&cursor, 0, &selection)) return 0;
      int index = -1;
      CFigure* first = list.FirstSelected(&index);
      if (first && first->GetType() == kFigLine) {
        m_nKind = kFigLine;
        m_indices.push_back(index);
        m_nStep = 1;
      } else if (first && first->GetType() == kFigPoly) {
        m_nKind = kFigPoly;
        m_pPoly = static_cast<CFigPoly*>(first);
        m_indices.push_back(index);
        m_nStep = 1;
      } else {
        // A figure of another kind is let go again and the step stays 0, so the user can pick
        // afresh.
        m_nKind = -1;
        m_pDoc->ClearFigureSelection();
      }
      m_pDoc->UpdateAllViews(nullptr);
      return 1;
    }
    case 1:
      if (m_nKind == kFigLine) {
        CDPoint segment[2];
        const int index = PickFigureAt(cursor, segment, 1);
        // The second line must differ from the first, since one line cannot form a corner with
        // itself. Other hits are ignored and the step stays 1.
        if (index >= 0 && index != m_indices.front() && list.GetAt(index)->GetType() == kFigLine) {
          list.SelectAt(index, &selection);
          m_indices.push_back(index);
          m_pDoc->UpdateAllViews(nullptr);
          m_nStep = 2;
        }
      } else if (m_pPoly) {
        m_nVertex = NearestVertex(m_pPoly->m_vertices, cursor);
        const int n = m_pPoly->GetCount();
        // A corner needs a neighbour on both sides: at least 3 vertices, and not an end of an open
        // chain. For 5 open vertices that leaves 1 to 3.
        if (m_nVertex < 0 || n < 3 || (m_pPoly->IsOpen() && (m_nVertex == 0 || m_nVertex == n - 1))) return 1;
        m_ptCorner = RightAngleCornerAtVertex(*m_pPoly, m_nVertex, cursor);
        m_nStep = 2;
      }
      return 1;
    case 2:
      if (m_nKind == kFigLine) {
        m_lineCopies.clear();
        for (int i : m_indices) {
          const auto* line = static_cast<const CFigLine*>(list.GetAt(i));
          CFigLine copy;
          copy.CopyBase(*line);
          // The ends farther from this click stay fixed. For lines (0,0)-(8,1) and (10,10)-(9,2)
          // clicked at (9,0), they are (0,0) and (10,10); SetCorner then chooses (10,0) over
          // (0,10), giving a horizontal and a vertical line.
          copy.m_start = PickNearerPoint(cursor, line->m_start, line->m_end, true);
          m_lineCopies.push_back(copy);
        }
        SetCorner(cursor);
        m_nStep = 3;
      } else if (m_pPoly) {
        // A polyline is finished here, one step earlier than lines, because its neighbours already
        // fix the two candidates. The corner is worked out again from this click, not taken from
        // the last drag.
        m_ptCorner = RightAngleCornerAtVertex(*m_pPoly, m_nVertex, cursor);
        int index = m_indices.front();
        CBBox changed;
        if (EditInPlace(
                m_pDoc, UndoEditFigure, &index, m_indices,
                [&] { m_pPoly->SetVertex(m_nVertex, m_ptCorner.x, m_ptCorner.y); }, &changed))
          Reset(&changed);
      }
      return 1;
    case 3: {
      SetCorner(cursor);
      // The undo record takes the two line indices in the order they were picked; step 3 is
      // reached only after both were pushed.
      int pair[2] = {m_indices[0], m_indices[1]};
      CBBox changed;
      if (EditInPlace(
              m_pDoc, UndoRightAngle, pair, m_indices,
              [&] {
                for (std::size_t i = 0; i < 2; ++i) {
                  auto* line = static_cast<CFigLine*>(list.GetAt(m_indices[i]));
                  // The start is written as well, because the fixed end may have been the line's
                  // stored end.
                  line->m_start = m_lineCopies[i].m_start;
                  line->m_end = m_ptCorner;
                }
              },
              &changed))
        Reset(&changed);
      return 1;
    }
    default: return 0;
  }
}

// Sets the step itself, unlike the Reset of COpEndPointMove, but leaves m_nKind, which step 0
// assigns again on the next pick.
void COpRightAngleEnds::Reset(const CBBox* changed) {
  m_lineCopies.clear();
  m_indices.clear();
  m_pPoly = nullptr;
  m_nStep = 0;
  if (m_pDoc) ClearSelectionAndRepaint(m_pDoc, changed);
}

int COpRightAngleEnds::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  --m_nStep;
  if (m_nStep == 0) {
    Reset();
  } else if (m_nStep == 1 && m_nKind == kFigLine && m_indices.size() == 2) {
    m_pDoc->m_figures.DeselectAt(m_indices.back(), &m_pDoc->m_selection);
    m_indices.pop_back();
    m_pDoc->UpdateAllViews(nullptr);
  }
  return 1;
}

int COpRightAngleEnds::OnDragPoint(unsigned, qui::CPoint, CDPoint cursor, CDPoint) {
  if (m_nKind == kFigPoly && m_nStep == 2 && m_pPoly) {
    m_ptCorner = RightAngleCornerAtVertex(*m_pPoly, m_nVertex, cursor);
  } else if (m_nKind == kFigLine && m_nStep == 3) {
    SetCorner(cursor);
  } else {
    // In the remaining steps nothing follows the pointer, so the drag is reported as not handled.
    return 0;
  }
  return 1;
}

int COpRightAngleEnds::OnEnterInput() { return EnterTypedPoint(this); }

// Forgets the held figures without going through the list, whose indices may have shifted. The
// selection and the views are left as they are.
void COpRightAngleEnds::OnFiguresChanged() {
  m_nStep = 0;
  m_lineCopies.clear();
  m_indices.clear();
  m_pPoly = nullptr;
  m_nKind = -1;
}

}  // namespace quillarc
