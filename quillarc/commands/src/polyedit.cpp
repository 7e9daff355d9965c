/*
 * Edits a picked polyline vertex by vertex, and explodes a polyline into lines. In the editing
 * command m_nStep is 0 with no polyline, 1 with one picked, 2 while a vertex is dragged with the
 * button held, and 3 while a vertex taken from the menu follows the pointer until a click. Mouse
 * and typed input leave their point in m_pt, and the edits act on the vertex or segment nearest to
 * it. Undo records are asked for before the vertices change. Exploding takes one click and a
 * confirmation.
 */
#include "polyedit.h"

#include <QApplication>
#include <QTimer>
#include <memory>

#include "app/document.h"
#include "app/undo.h"
#include "app/view.h"
#include "endpoints.h"
#include "figures/figpoly.h"
#include "geometry/geometry.h"
#include "lines.h"
#include "qui/app.h"
#include "qui/frame.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "shell/drawcontext.h"
#include "shell/feedback.h"

namespace quillarc {

namespace {

const Pen kBandPen{PS_DOT, 0, 0x0000FF};

// The double-click guard: a double click deletes a vertex only once the double-click
// time has passed since the polyline was picked, so the click that picked it does not.
int g_bDblClkReady = 0;
unsigned g_pickGeneration = 0;

void StartDoubleClickGuard() {
  g_bDblClkReady = 0;
  // A timer started by an earlier pick finds its number out of date and does nothing. The lambda
  // captures just the number, not the command, so it may fire after the command has ended.
  const unsigned generation = ++g_pickGeneration;
  QTimer::singleShot(QApplication::doubleClickInterval(), [generation] {
    if (generation == g_pickGeneration) g_bDblClkReady = 1;
  });
}

// The index of the visible figure nearest to p within the pick tolerance, or -1.
int NearestFigure(CImgPDoc* doc, CDPoint p) {
  int index = -1;
  double d2 = 0;
  if (!doc->m_figures.NearestFigureIndex(&p, &index, &d2)) return -1;
  return index;
}

// Takes the figure at index out of the list and deletes it; the selection follows.
void DeleteFigureAt(CImgPDoc* doc, int index) {
  CFigGroup& list = doc->m_figures;
  // The pointer is fetched before RemoveAt, since the figure is still to be freed. Deselecting
  // comes first, while index names this figure; the selection is rebuilt last, against the
  // shortened list.
  CFigure* fig = list.GetAt(index);
  list.DeselectAt(index, &doc->m_selection);
  list.RemoveAt(index);
  delete fig;
  list.RebuildSelection(&doc->m_selection);
}

void CopyPolylineStyle(const CFigPoly& from, CFigPoly* to) {
  to->SetLayer(from.GetLayer());
  to->SetColour(from.GetColour());
  to->SetDrawn(from.GetDrawn());
  to->m_lineType = from.m_lineType;
  to->m_widthIndex = from.m_widthIndex;
  to->m_recWidth = from.m_recWidth;
  to->m_height = from.m_height;
  to->m_heightFlag = from.m_heightFlag;
}

}  // namespace

int NearestSegment(const CFigPoly& poly, CDPoint p) {
  // A closed polyline has one more segment, from the last vertex back to the first: 4 vertices
  // give 3 open and 4 closed. Of two equally near segments the lower index wins; without segments
  // the result is -1.
  const int n = poly.GetCount();
  const int segments = poly.IsOpen() ? n - 1 : n;
  int best = -1;
  double bestD = kFarDistance;
  for (int i = 0; i < segments; ++i) {
    CDPoint a, b, foot;
    poly.GetSegment(i, &a, &b);
    const double d = DistPointSegment(a, b, p, &foot);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

void DrawPointMarks(CDrawContext* context, const std::vector<CDPoint>& points) {
  for (const CDPoint& v : points) {
    DevicePoint d;
    // The strokes are measured in device pixels, so the X keeps its size at any zoom. Drawing the
    // same points again erases it.
    context->WorldToDevice(v.x, v.y, &d);
    for (int sx : {-3, 3})
      for (int sy : {-3, 3}) DrawLineRop(context->m_dc, d.x, d.y, d.x + sx, d.y + sy, R2_NOTXORPEN, kBandPen);
  }
}

// ---- polyline edit ----

std::string COpPolylineEdit::GetShortPrompt() const { return m_nStep == 0 ? "ポリラインを選択" : "点をドラッグ"; }

std::string COpPolylineEdit::GetPrompt() const {
  return m_nStep == 0 ? "ポリラインを選択してください。"
                      : "点をドラッグして移動してください。右クリックでメニューが表示されます。";
}

CFigPoly* COpPolylineEdit::Poly() const {
  // The polyline is looked up by index at each use instead of being kept as a pointer, so a figure
  // deleted in between is not touched. The type test catches an index that now names another kind
  // of figure.
  if (!m_pDoc || m_nPoly < 0 || m_nPoly >= m_pDoc->m_figures.GetCount()) return nullptr;
  CFigure* fig = m_pDoc->m_figures.GetAt(m_nPoly);
  return fig->GetType() == kFigPoly ? static_cast<CFigPoly*>(fig) : nullptr;
}

void COpPolylineEdit::RecordPolyline() {
  // Must run before the vertices change, since undo needs the old shape.
  int index = m_nPoly;
  if (m_pDoc->m_undo.CreateRecord(UndoStretch, &index, 0)) m_pDoc->m_undo.FinishRecord(1);
  m_pDoc->m_figures.NoteEdited(m_nPoly);
  m_pDoc->SetModifiedFlag(1);
}

// -1 means no figure near, or one that is not a polyline; -2 means the pick did not leave it
// selected. OnPoint falls back to step 0 on -1 but keeps its step on -2.
int COpPolylineEdit::PickPolyline(CDPoint p) {
  const int index = NearestFigure(m_pDoc, p);
  if (index < 0 || m_pDoc->m_figures.GetAt(index)->GetType() != kFigPoly) return -1;
  if (!m_pDoc->m_figures.PickAt(&p, 0, &m_pDoc->m_selection) || !m_pDoc->m_figures.GetAt(index)->IsSelected())
    return -2;
  return index;
}

int COpPolylineEdit::OnDrawFeedback(CDrawContext* context) {
  CFigPoly* poly = Poly();
  if (m_nStep == 0 || !poly || !OnRasterDisplay(context)) return 1;
  DrawPointMarks(context, poly->m_vertices);
  if (m_nStep >= 2 && m_bTrack) DrawVertexBand(*this, context->m_dc, *poly, m_nVertex, m_pt);
  return 1;
}

int COpPolylineEdit::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (!m_pDoc) return 0;
  m_pt = snap;
  SetBasePoint(m_pt);
  // A vertex taken from the menu is put down by this click, which therefore must not go on to pick
  // a figure.
  if (m_nStep == 3) {
    if (CFigPoly* poly = Poly()) {
      RecordPolyline();
      poly->SetVertex(m_nVertex, m_pt.x, m_pt.y);
    }
    m_nStep = 1;
    m_bTrack = 0;
    m_pDoc->UpdateAllViews(nullptr);
    return 1;
  }
  m_pDoc->ClearSelection(0);
  const int index = PickPolyline(m_pt);
  if (index >= 0) {
    // The first click on a polyline just picks it; the next one on it starts dragging its nearest
    // vertex. The step is tested too, because m_nPoly keeps its old index when the step returns to
    // 0.
    if (index == m_nPoly && m_nStep != 0) {
      m_ptDragStart = m_pt;
      m_bTrack = 1;
      m_nStep = 2;
      m_nVertex = NearestVertex(Poly()->m_vertices, m_pt);
    } else {
      StartDoubleClickGuard();
      m_nStep = 1;
      m_nPoly = index;
      m_pDoc->UpdateAllViews(nullptr);
    }
  } else if (index == -1) {
    g_bDblClkReady = 0;
    m_nStep = 0;
    m_pDoc->UpdateAllViews(nullptr);
  }
  return 1;
}

int COpPolylineEdit::OnLButtonUp(unsigned flags, qui::CPoint device, CImgPView* view) {
  if (!m_pDoc || !view) return 0;
  HideFeedback();
  m_pView = view;
  SetMousePoint(flags, device, view);
  m_pt = m_ptSnap;
  SetBasePoint(m_pt);
  if (m_nStep == 2) {
    CFigPoly* poly = Poly();
    // A click without movement changes nothing and leaves no undo record.
    if (poly && PointsDiffer(m_pt, m_ptDragStart)) {
      RecordPolyline();
      poly->SetVertex(m_nVertex, m_pt.x, m_pt.y);
    }
    m_nStep = 1;
    m_bTrack = 0;
    m_pDoc->UpdateAllViews(nullptr);
  }
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

int COpPolylineEdit::OnLButtonDblClk(unsigned flags, qui::CPoint device, CImgPView* view) {
  VCKOperate::OnLButtonDblClk(flags, device, view);
  CFigPoly* poly = Poly();
  if (!g_bDblClkReady || !poly || m_nStep == 0) return 0;
  HideFeedback();
  RecordPolyline();
  poly->DeleteVertex(NearestVertex(poly->m_vertices, m_pt));
  m_nStep = 1;
  m_pDoc->UpdateAllViews(nullptr);
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

int COpPolylineEdit::OnRButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) {
  if (m_nStep == 0 || !m_pDoc || !view) return 0;
  m_pView = view;
  SetMousePoint(flags, device, view);
  m_pt = m_ptSnap;
  if (m_nStep == 1 && NearestFigure(m_pDoc, m_pt) == m_nPoly) {
    const auto* menu = qui::Resources().Menu(kPolylineEditMenu);
    auto* frame = qui::AfxGetApp() ? qui::AfxGetApp()->GetMainWnd() : nullptr;
    if (menu && !menu->empty() && frame) qui::TrackPopupMenu(frame, menu->front(), view->ClientToScreen(device));
    return 1;
  }
  // Elsewhere the right button steps back: 1 to 0 gives up the polyline, 2 to 1 ends the drag, and
  // 3 also ends at 1, because step 2 belongs to a held button. The moved vertex has not been
  // written yet, so nothing needs restoring.
  HideFeedback();
  --m_nStep;
  m_bTrack = 0;
  if (m_nStep >= 2) m_nStep = 1;
  if (m_nStep < 1) {
    m_nStep = 0;
    m_pDoc->ClearSelection(0);
  }
  m_pDoc->UpdateAllViews(nullptr);
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

int COpPolylineEdit::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (!m_bTrack) return 0;
  m_pt = snap;
  return 1;
}

int COpPolylineEdit::OnEnterInput() {
  CDPoint p;
  const int status = GetCmdLinePoint(&p);
  if (status != kInputRead) {
    ShowInputError(status);
    return 0;
  }
  // Past step 0 a typed point just becomes m_pt, the place where the menu commands look for a
  // vertex or segment.
  m_pt = p;
  if (m_nStep == 0) {
    m_pDoc->ClearSelection(0);
    const int index = PickPolyline(m_pt);
    if (index >= 0) {
      m_nPoly = index;
      m_nStep = 1;
      StartDoubleClickGuard();
    }
    m_pDoc->UpdateAllViews(nullptr);
  }
  return 1;
}

void COpPolylineEdit::OnFiguresChanged() {
  // After a change of the list m_nPoly may name another figure, so the polyline has to be picked
  // again.
  m_nStep = 0;
  m_bTrack = 0;
  if (m_pDoc) m_pDoc->ClearFigureSelection();
}

bool COpPolylineEdit::OnCmdMsg(unsigned id, qui::CCmdUI* ui) {
  if (id < 33370 || id > 33375) return VCKOperate::OnCmdMsg(id, ui);
  if (ui) {
    const CFigPoly* poly = Poly();
    ui->Enable(true);
    if (id == 33373) ui->SetCheck(poly && poly->IsOpen() ? 1 : 0);
    if (id == 33374) ui->SetCheck(poly && !poly->IsOpen() ? 1 : 0);
    return true;
  }
  // The exclusive-or marks must be erased while the vertices are still those they were drawn from;
  // ShowFeedback then draws the new ones.
  HideFeedback();
  OnEditCommand(id);
  ShowFeedback();
  UpdatePrompts(1);
  return true;
}

void COpPolylineEdit::OnEditCommand(unsigned id) {
  CFigPoly* poly = Poly();
  if (!poly || m_nStep == 0) return;
  // break goes on to step 1 and the repaint below; return skips both, which lets the first case
  // keep step 3.
  switch (id) {
    case 33370:
      m_nVertex = NearestVertex(poly->m_vertices, m_pt);
      m_nStep = 3;
      m_bTrack = 1;
      return;
    case 33371: {
      const int j = NearestSegment(*poly, m_pt);
      if (j < 0) return;
      RecordPolyline();
      // Segment j runs from vertex j to j + 1, so the new one goes in at j + 1. On a closed
      // polyline of 4 vertices the closing segment is 3 and the vertex goes in at 4, the end of
      // the list.
      poly->InsertVertex(j + 1, m_pt.x, m_pt.y);
      break;
    }
    case 33372:
      RecordPolyline();
      poly->DeleteVertex(NearestVertex(poly->m_vertices, m_pt));
      break;
    case 33373:
    case 33374:
      RecordPolyline();
      poly->SetOpen(id == 33373 ? 1 : 0);
      break;
    case 33375: {
      const int q = NearestVertex(poly->m_vertices, m_pt);
      // A grouped polyline is left whole: its group would lose a member that undo
      // could not put back in place.
      if (poly->IsGrouped()) return;
      // An end vertex is refused with a message inside SplitPolyline, before an undo record has
      // been opened.
      if (q == 0 || (poly->IsOpen() && q == poly->GetCount() - 1)) {
        SplitPolyline(q);
        return;
      }
      if (!m_pDoc->m_undo.CreateRecord(UndoSplit, poly, 0)) return;
      const int index = m_nPoly;
      if (!SplitPolyline(q)) {
        m_pDoc->m_undo.FinishRecord(0);
        return;
      }
      // The pieces are added behind the original, so index still names it, and the second piece
      // ends up last. With 5 figures there are 7 after the split and 6 after this deletion, so
      // m_nPoly becomes 5.
      DeleteFigureAt(m_pDoc, index);
      m_pDoc->m_undo.FinishRecord(1);
      m_pDoc->SetModifiedFlag(1);
      m_nPoly = m_pDoc->m_figures.GetCount() - 1;
      m_pDoc->m_figures.SelectAt(m_nPoly, &m_pDoc->m_selection);
      break;
    }
    default: return;
  }
  m_nStep = 1;
  m_pDoc->UpdateAllViews(nullptr);
}

int COpPolylineEdit::SplitPolyline(int q) {
  CFigPoly* poly = Poly();
  if (!poly) return 0;
  const char* refusal = nullptr;
  if (q == 0) refusal = "始点での分割は出来ません";
  if (poly->IsOpen() && q == poly->GetCount() - 1) refusal = "終点での分割は出来ません";
  if (refusal) {
    qui::MessageBox(refusal, std::string(), qui::MB_OK | qui::MB_ICONEXCLAMATION);
    UpdatePrompts(1);
    return 0;
  }
  // Vertex q goes into both pieces: 5 open vertices split at 2 give 0 to 2 and 2 to 4. A closed
  // polyline of 4 split at 1 gives 0, 1 and 1, 2, 3, 0, which keeps the closing segment. Each
  // unique_ptr owns its piece until AddFigure accepts it; the original is left for the caller to
  // delete.
  auto first = std::make_unique<CFigPoly>();
  auto second = std::make_unique<CFigPoly>();
  for (auto* piece : {first.get(), second.get()}) CopyPolylineStyle(*poly, piece);
  for (int i = 0; i <= q; ++i)
    first->AddVertex(poly->m_vertices[static_cast<std::size_t>(i)].x, poly->m_vertices[static_cast<std::size_t>(i)].y,
                     1);
  for (int i = q; i < poly->GetCount(); ++i)
    second->AddVertex(poly->m_vertices[static_cast<std::size_t>(i)].x, poly->m_vertices[static_cast<std::size_t>(i)].y,
                      1);
  if (!poly->IsOpen()) second->AddVertex(poly->m_vertices.front().x, poly->m_vertices.front().y, 1);
  if (!m_pDoc->m_figures.AddFigure(first.get())) return 0;
  first.release();
  if (!m_pDoc->m_figures.AddFigure(second.get())) return 0;
  second.release();
  UpdatePrompts(1);
  return 1;
}

// ---- explode ----

int COpPolylineExplode::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !m_pDoc || !OnRasterDisplay(context) || m_nPoly >= m_pDoc->m_figures.GetCount()) return 1;
  if (const auto* poly = dynamic_cast<const CFigPoly*>(m_pDoc->m_figures.GetAt(m_nPoly)))
    DrawPointMarks(context, poly->m_vertices);
  return 1;
}

int COpPolylineExplode::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (!m_pDoc) return 0;
  m_pDoc->ClearSelection(0);
  const int index = NearestFigure(m_pDoc, snap);
  CFigGroup& list = m_pDoc->m_figures;
  // A grouped polyline stays whole, as its group would lose a member.
  if (index < 0 || list.GetAt(index)->GetType() != kFigPoly || list.GetAt(index)->IsGrouped()) return 0;
  SetBasePoint(snap);
  m_pDoc->SelectFigure(index);
  m_nPoly = index;
  // Step 1 lets OnDrawFeedback mark the vertices while the question is open. HideFeedback erases
  // the marks before the figure they are drawn from is deleted.
  m_nStep = 1;
  m_pDoc->UpdateAllViews(nullptr);
  ShowFeedback();
  const int answer = qui::MessageBox("選択したポリラインを直線に分解します。\nよろしいですか？", std::string(),
                                     qui::MB_OKCANCEL | qui::MB_ICONQUESTION);
  HideFeedback();
  if (answer == qui::IDOK) {
    auto* poly = static_cast<CFigPoly*>(list.GetAt(index));
    // DeleteFigureAt frees the picked figure, so the undo record and the new lines are made from
    // this clone. Its selected bit is cleared so that the recorded copy does not count as
    // selected.
    std::unique_ptr<CFigPoly> original = CloneAs(*poly);
    original->AndAttr(~kAttrSelected);
    DeleteFigureAt(m_pDoc, index);
    m_pDoc->SetModifiedFlag(1);
    if (m_pDoc->m_undo.CreateRecord(UndoExplodePolyline, original.get(), 0)) m_pDoc->m_undo.FinishRecord(1);
    const int n = original->GetCount();
    const int segments = original->IsOpen() ? n - 1 : n;
    for (int i = 0; i < segments; ++i) {
      auto line = std::make_unique<CFigLine>();
      line->m_lineType = original->m_lineType;
      line->m_widthIndex = original->m_widthIndex;
      line->SetLayer(original->GetLayer());
      line->SetColour(original->GetColour());
      line->SetDrawn(original->GetDrawn());
      line->m_recWidth = original->m_recWidth;
      original->GetSegment(i, &line->m_start, &line->m_end);
      // A line that the list does not accept stays with its unique_ptr and is freed at the end of
      // the pass.
      if (list.AddFigure(line.get())) line.release();
    }
  } else {
    m_pDoc->ClearSelection(0);
  }
  m_nStep = 0;
  m_pDoc->UpdateAllViews(nullptr);
  return 1;
}

int COpPolylineExplode::OnEnterInput() { return EnterTypedPoint(this); }

}  // namespace quillarc
