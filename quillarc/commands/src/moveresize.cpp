/*
 * Moves or scales the selection by dragging a frame with eight handles. A press asks the tracker
 * which handle was hit; while dragging, AdjustRect works out m_boxCur anew from the unchanged
 * m_boxStart, and the release has Apply carry the difference over to the selected figures or the
 * raster layer's selected pixels, after which ReadFrame takes a new frame. A press outside the
 * frame draws a band that leaves the selection alone. The button handlers hide the feedback before
 * changing what it is drawn from and show it again afterwards, because a second identical drawing
 * is what erases it.
 */
#include "moveresize.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/document.h"
#include "app/view.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "figures/rasterlayer.h"
#include "figures/figfill.h"
#include "lines.h"
#include "qui/cursor.h"
#include "qui/msgbox.h"
#include "shell/drawcontext.h"
#include "shell/feedback.h"
#include "shell/pens.h"
#include "solvers/construct.h"

namespace quillarc {

namespace {

constexpr int kHandle = 7;  // handle size in pixels, inside the frame
const Pen kFramePen{PS_DOT, 0, 0x0000FF};
const Pen kHandlePen{PS_SOLID, 1, 0x0000FF};
const Pen kBandPen{PS_DOT, 0, 0x0000FF};

// The swaps give callers a frame with left up to right and top down to bottom whichever way the
// view maps the drawing's axes; the handle and hit arithmetic counts on that.
qui::CRect ClientFrame(CImgPView* view, const CBBox& box) {
  qui::CRect r;
  view->WorldRectToClient(box, &r);
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// The top-left corners of the eight handles, in handle-code order.
void HandleCorners(const qui::CRect& r, qui::CPoint out[8]) {
  // A frame from (0, 0) to (100, 50) puts the right handles at x 93, the lower ones at y 43 and
  // the middles at x 46 and y 21. Codes 0 to 3 go round the corners from the top left, 4 to 7
  // round the edges from the top.
  const int mx = (r.left + r.right - kHandle) / 2, my = (r.top + r.bottom - kHandle) / 2;
  const int x1 = r.right - kHandle, y1 = r.bottom - kHandle;
  out[0] = {r.left, r.top};
  out[1] = {x1, r.top};
  out[2] = {x1, y1};
  out[3] = {r.left, y1};
  out[4] = {mx, r.top};
  out[5] = {x1, my};
  out[6] = {mx, y1};
  out[7] = {r.left, my};
}

// The handles a frame shows: the corners always, the middles of the top and bottom edges
// only when the frame is wide enough for them to stand clear of the corners, and those of
// the sides likewise when it is tall enough (bit i for handle i).
unsigned HandleMask(const qui::CRect& r) {
  // 0x50 is handles 4 and 6, 0xA0 handles 5 and 7. With 7-pixel handles an edge must be longer
  // than 21 pixels, so 22 shows its middle and 21 does not.
  unsigned mask = 0x0F;
  if (r.right - r.left > 3 * kHandle) mask |= 0x50;
  if (r.bottom - r.top > 3 * kHandle) mask |= 0xA0;
  return mask;
}

double Dist2(CDPoint a, CDPoint b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

}  // namespace

// ---- tracker ----

int CMoveResizeTracker::HitTest(qui::CPoint p) const {
  if (!m_pView) return -1;
  const qui::CRect r = ClientFrame(m_pView, m_boxCur);
  qui::CPoint corners[8];
  HandleCorners(r, corners);
  const unsigned mask = HandleMask(r);
  // The handles lie inside the frame, so they are tested before it; otherwise a press on one would
  // count as 8, the code for moving. Where they overlap in a small frame, the lower code wins.
  for (int i = 0; i < 8; ++i)
    if ((mask >> i & 1) &&
        qui::CRect(corners[i].x, corners[i].y, corners[i].x + kHandle, corners[i].y + kHandle).PtInRect(p))
      return i;
  return qui::CRect(r.left, r.top, r.right + 1, r.bottom + 1).PtInRect(p) ? 8 : -1;
}

// Takes the whole way since the press, not the last step, so rounding does not pile up. Scaling
// keeps the aspect: corners and sides follow the width, top and bottom the height. On false
// m_boxCur keeps the last usable frame.
bool CMoveResizeTracker::AdjustRect(int handle, double dx, double dy) {
  const CBBox& s = m_boxStart;
  const double a = m_dAspect;
  // The dragged edges' new width and height.
  const bool left = handle == 0 || handle == 3 || handle == 7, top = handle == 0 || handle == 1 || handle == 4;
  const double w = left ? s.Width() - dx : s.Width() + dx;
  const double h = top ? s.Height() - dy : s.Height() + dy;
  m_bMoved = 0;
  CBBox b = s;
  const double cx = (s.minx + s.maxx) / 2, cy = (s.miny + s.maxy) / 2;
  // Each scaling case holds the opposite corner or edge middle still and makes it the pivot. For a
  // frame 100 by 50 (aspect 0.5), handle 2 dragged by dx 20 gives 120 by 60, whatever dy is;
  // handle 4 dragged by dy -10 gives h 60 and spreads the width to 120 about cx.
  switch (handle) {
    case 0: b.minx = s.maxx - w, b.miny = s.maxy - w * a, m_ptPivot = CDPoint(s.maxx, s.maxy); break;
    case 1: b.maxx = s.minx + w, b.miny = s.maxy - w * a, m_ptPivot = CDPoint(s.minx, s.maxy); break;
    case 2: b.maxx = s.minx + w, b.maxy = s.miny + w * a, m_ptPivot = CDPoint(s.minx, s.miny); break;
    case 3: b.minx = s.maxx - w, b.maxy = s.miny + w * a, m_ptPivot = CDPoint(s.maxx, s.miny); break;
    case 4:
      b.miny = s.maxy - h, b.minx = cx - h / (2 * a), b.maxx = cx + h / (2 * a), m_ptPivot = CDPoint(cx, s.maxy);
      break;
    case 5:
      b.maxx = s.minx + w, b.miny = cy - w * a / 2, b.maxy = cy + w * a / 2, m_ptPivot = CDPoint(s.minx, cy);
      break;
    case 6:
      b.maxy = s.miny + h, b.minx = cx - h / (2 * a), b.maxx = cx + h / (2 * a), m_ptPivot = CDPoint(cx, s.miny);
      break;
    case 7:
      b.minx = s.maxx - w, b.miny = cy - w * a / 2, b.maxy = cy + w * a / 2, m_ptPivot = CDPoint(s.maxx, cy);
      break;
    case 8:
      m_bMoved = 1;
      b = CBBox(s.minx + dx, s.miny + dy, s.maxx + dx, s.maxy + dy);
      break;
    default: return false;
  }
  // The frame never turns inside out.
  if (!(b.Width() > 0) || !(b.Height() > 0)) return false;
  m_boxCur = b;
  return true;
}

void CMoveResizeTracker::Draw(CDC* dc) const {
  if (!m_pView || !dc) return;
  const qui::CRect r = ClientFrame(m_pView, m_boxCur);
  DrawRectRop(dc, r.left - 1, r.top - 1, r.right + 1, r.bottom + 1, R2_NOTXORPEN, kFramePen);
  // Each handle filled, one row at a time so that every pixel is drawn once and a
  // second call takes it away again.
  qui::CPoint corners[8];
  HandleCorners(r, corners);
  const unsigned mask = HandleMask(r);
  for (int i = 0; i < 8; ++i)
    for (int y = corners[i].y; (mask >> i & 1) && y < corners[i].y + kHandle; ++y)
      DrawLineRop(dc, corners[i].x, y, corners[i].x + kHandle, y, R2_NOTXORPEN, kHandlePen);
}

// ---- command ----

COpMoveResize::COpMoveResize() = default;

COpMoveResize::~COpMoveResize() { DropPreview(); }

// The clones were released from their owners in OnLButtonDown, so this is where they are freed;
// clearing the list keeps a second call from freeing them again.
void COpMoveResize::DropPreview() {
  for (CFigure* figure : m_preview) {
    figure->FreeData();
    delete figure;
  }
  m_preview.clear();
}

// The width is a divisor in the aspect and the scale factor, and the aspect is one in AdjustRect,
// so both sizes must be above 0. On failure the tracker keeps its old frame.
bool COpMoveResize::ReadFrame() {
  CBBox box;
  if (!m_pDoc || !m_pDoc->GetSelectionExtent(&box, m_pDoc->m_currentLayer) || !(box.Width() > 0) || !(box.Height() > 0))
    return false;
  m_tracker.m_boxStart = m_tracker.m_boxCur = box;
  m_tracker.m_dAspect = box.Height() / box.Width();
  return true;
}

int COpMoveResize::Start(CImgPDoc* doc, unsigned id) {
  m_pDoc = doc;
  if (!ReadFrame()) return 0;
  m_tracker.m_pView = m_pView;
  m_nStep = 1;  // the frame shows for the whole run
  return VCKOperate::Start(doc, id);
}

int COpMoveResize::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context) || !m_pView || context->m_view != m_pView) return 1;
  m_tracker.m_pView = m_pView;
  m_tracker.Draw(context->m_dc);
  if (m_band) {
    DrawRectRop(context->m_dc, std::min(m_bandFrom.x, m_bandTo.x), std::min(m_bandFrom.y, m_bandTo.y),
                std::max(m_bandFrom.x, m_bandTo.x), std::max(m_bandFrom.y, m_bandTo.y), R2_NOTXORPEN, kBandPen);
    return 1;
  }
  if (m_handle < 0) return 1;
  // The selected figures where the drag would put them.
  const CBBox& s = m_tracker.m_boxStart;
  // The widths alone give the factor, as the frame keeps its aspect: 100 dragged to 120 is 1.2.
  const double f = m_tracker.m_bMoved ? 1.0 : m_tracker.m_boxCur.Width() / s.Width();
  for (const CFigure* figure : m_preview) {
    // Each drawing works on a fresh copy, so m_preview stays as it was at the press and neither
    // shifts nor factors add up from one mouse move to the next.
    std::unique_ptr<CFigure> moved = figure->Clone();
    if (m_tracker.m_bMoved) {
      moved->Move(m_tracker.m_boxCur.minx - s.minx, m_tracker.m_boxCur.miny - s.miny);
    } else {
      moved->Scale(&m_tracker.m_ptPivot, f);
    }
    DrawFigureXor(context->m_dc, moved.get(), R2_NOTXORPEN, nullptr, 0);
  }
  if (m_pDoc->m_selectionMode == 0) {
    // The selected pixels where the drag would put them: the start frame's corner carried
    // onto the dragged frame's, scaled by the drag's factor.
    DragPreview().active = 1;
    DrawDragPreview(*this, context, CDPoint(s.minx, s.miny), CDPoint(m_tracker.m_boxCur.minx, m_tracker.m_boxCur.miny),
                    f, f, 0.0);
    DragPreview().active = 0;
  }
  return 1;
}

// Each selected figure first offers the nearest of its own points, then the offers compete, the
// first one winning a tie. The output stays untouched when no figure has a point to offer.
bool COpMoveResize::NearestExistingPoint(CDPoint from, CDPoint* out) {
  bool found = false;
  double best = 0;
  auto offer = [&](CDPoint p) {
    const double d = Dist2(p, from);
    if (!found || d < best) {
      best = d;
      *out = p;
      found = true;
    }
  };
  for (int i = 0; i < m_pDoc->m_figures.GetCount(); ++i) {
    const CFigure* f = m_pDoc->m_figures.GetAt(i);
    if (!f->IsSelected()) continue;
    // One candidate per figure: the nearest of its own points.
    std::vector<CDPoint> own;
    switch (f->GetType()) {
      case kFigLine: {
        const auto* line = static_cast<const CFigLine*>(f);
        own.push_back(Dist2(line->m_end, from) <= Dist2(line->m_start, from) ? line->m_end : line->m_start);
        break;
      }
      case kFigArc: {
        const auto* arc = static_cast<const CFigArc*>(f);
        own = {arc->m_start, arc->m_end, arc->m_centre};
        break;
      }
      case kFigEArc: {
        const auto* arc = static_cast<const CFigEArc*>(f);
        own = {arc->m_start, arc->m_end, arc->m_centre};
        break;
      }
      case kFigCircle: own.push_back(static_cast<const CFigCirc*>(f)->m_centre); break;
      case kFigOval: own.push_back(static_cast<const CEllipticFigure*>(f)->m_centre); break;
      case kFigPoly: own = static_cast<const CFigPoly*>(f)->m_vertices; break;
      case kFigFill:
        // The nearest vertex of each boundary loop.
        for (const CFillLoop& loop : static_cast<const CFigFill*>(f)->m_regions) {
          if (loop.m_points.empty()) continue;
          CDPoint vertex;
          NearestCandidate(from, loop.GetCount(), loop.m_points.data(), &vertex);
          own.push_back(vertex);
        }
        break;
      default: break;
    }
    if (own.empty()) continue;
    CDPoint nearest = own.front();
    for (const CDPoint& p : own)
      if (Dist2(p, from) < Dist2(nearest, from)) nearest = p;
    offer(nearest);
  }
  return found;
}

int COpMoveResize::OnLButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) {
  HideFeedback();
  m_pView = m_tracker.m_pView = view;
  SetMousePoint(flags, device, view);
  m_handle = m_tracker.HitTest(device);
  m_press = m_ptCursor;
  if (m_handle < 0) {
    m_band = true;
    m_bandFrom = m_bandTo = device;
    ShowFeedback();
    return 1;
  }
  // With Shift the move starts from the nearest figure point instead of the mouse: if that point
  // is at (10, 10) and the press at (12, 11), a release at (30, 10) moves by (20, 0) and puts the
  // point exactly there. Without such a point the drag goes on from the press itself.
  if (m_handle == 8 && (flags & qui::MK_SHIFT)) {
    CDPoint existing;
    if (NearestExistingPoint(m_ptCursor, &existing)) {
      m_press = existing;
      PutCursorOn(*this, existing);
    } else {
      qui::MessageBox("選択されているベクターデータがありませんので既存点を特定できませんでした。", std::string(),
                      qui::MB_OK | qui::MB_ICONERROR);
    }
  }
  if (m_handle >= 0 && m_pDoc->m_selectionMode == 1) {
    for (int i = 0; i < m_pDoc->m_figures.GetCount(); ++i)
      if (m_pDoc->m_figures.GetAt(i)->IsSelected()) m_preview.push_back(m_pDoc->m_figures.GetAt(i)->Clone().release());
  }
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

int COpMoveResize::OnDragPoint(unsigned, qui::CPoint device, CDPoint cursor, CDPoint) {
  if (m_band) m_bandTo = device;
  if (m_handle >= 0) m_tracker.AdjustRect(m_handle, cursor.x - m_press.x, cursor.y - m_press.y);
  return 1;
}

int COpMoveResize::OnMouseMove(unsigned flags, qui::CPoint device, CImgPView* view) {
  // OnSetCursor is not given the mouse position, so the last one is kept for its hit test.
  m_mouse = device;
  return VCKOperate::OnMouseMove(flags, device, view);
}

int COpMoveResize::OnSetCursor(CImgPView* view, unsigned hitTest) {
  if (hitTest != qui::HTCLIENT || m_nStep == 0 || m_band) return 0;
  m_tracker.m_pView = view;
  const int handle = m_handle >= 0 ? m_handle : m_tracker.HitTest(m_mouse);
  static constexpr int kHandleCursors[] = {qui::IDC_SIZENWSE, qui::IDC_SIZENESW, qui::IDC_SIZENWSE,
                                           qui::IDC_SIZENESW, qui::IDC_SIZENS,   qui::IDC_SIZEWE,
                                           qui::IDC_SIZENS,   qui::IDC_SIZEWE,   qui::IDC_SIZEALL};
  if (handle < 0) return 0;
  qui::SetCursor(qui::LoadStandardCursor(kHandleCursors[handle]));
  return 1;
}

void COpMoveResize::EndBand(qui::CPoint device) {
  m_band = false;
  m_bandTo = device;
  const qui::CRect band(std::min(m_bandFrom.x, m_bandTo.x), std::min(m_bandFrom.y, m_bandTo.y),
                        std::max(m_bandFrom.x, m_bandTo.x), std::max(m_bandFrom.y, m_bandTo.y));
  if (band.IsRectEmpty()) return;
  qui::MessageBeep(qui::MB_OK);
  // A band over the frame repaints the views; the selection stays as it is, and so does
  // the document's modified mark, since nothing in it changed.
  if (!m_pView) return;
  const qui::CRect frame = ClientFrame(m_pView, m_tracker.m_boxCur);
  if (std::max(band.left, frame.left) < std::min(band.right, frame.right) &&
      std::max(band.top, frame.top) < std::min(band.bottom, frame.bottom))
    m_pDoc->UpdateAllViews(nullptr);
}

int COpMoveResize::OnLButtonUp(unsigned flags, qui::CPoint device, CImgPView* view) {
  if (m_band) {
    HideFeedback();
    m_pView = view;
    EndBand(device);
    ShowFeedback();
    return 1;
  }
  if (m_handle < 0) return 0;
  HideFeedback();
  m_pView = view;
  SetMousePoint(flags, device, view);
  // The frame is set once more from the release point, which may lie beyond the last mouse move.
  m_tracker.AdjustRect(m_handle, m_ptCursor.x - m_press.x, m_ptCursor.y - m_press.y);
  // Apply compares the start and dragged frames, so it has to run before ReadFrame overwrites
  // both. The handle is cleared before the feedback returns, or the preview would be drawn again.
  Apply();
  m_handle = -1;
  DropPreview();
  ReadFrame();
  m_pDoc->UpdateAllViews(nullptr);
  ShowFeedback();
  return 1;
}

void COpMoveResize::Apply() {
  const CBBox& s = m_tracker.m_boxStart;
  const CBBox& c = m_tracker.m_boxCur;
  const bool moved = m_tracker.m_bMoved != 0;
  const double f = moved ? 1.0 : c.Width() / s.Width();
  // A drag that ends where it began leaves before the modified flag and the undo state are
  // touched.
  if (moved ? (c.minx == s.minx && c.miny == s.miny) : !(f > 0) || f == 1.0) return;
  qui::CWaitCursor wait;
  m_pDoc->SetModifiedFlag(1);
  if (m_pDoc->m_selectionMode == 1) {
    if (moved)
      m_pDoc->m_figures.TranslateSelected(c.minx - s.minx, c.miny - s.miny);
    else
      m_pDoc->m_figures.ScaleSelected(m_tracker.m_ptPivot, f);
  } else if (CRasterLayer* layer = m_pDoc->Layer(m_pDoc->m_currentLayer)) {
    // The raster layer takes pixel places, so a move converts the frame's corner before and after
    // the drag; when scaling only the pivot needs it, as the factor has no unit.
    if (moved) {
      CDPoint from, to;
      m_pDoc->MmToPixel(CDPoint(s.minx, s.miny), &from);
      m_pDoc->MmToPixel(CDPoint(c.minx, c.miny), &to);
      layer->MoveSelection(from, to, 0);
    } else {
      CDPoint pivot;
      m_pDoc->MmToPixel(m_tracker.m_ptPivot, &pivot);
      layer->ScaleSelection(f, f, pivot, 0);
    }
  }
  // The record the run opened now holds a step to take back.
  m_pDoc->m_undo.m_undo1 = 1;
  m_pDoc->m_undo.m_redo1 = 0;
}

// The frame and the clones describe the old selection, so a drag in progress is given up. When
// nothing can be framed, step 0 keeps OnDrawFeedback from drawing and OnSetCursor from setting a
// cursor.
void COpMoveResize::OnFiguresChanged() {
  m_handle = -1;
  m_band = false;
  DropPreview();
  if (!ReadFrame()) m_nStep = 0;
}

}  // namespace quillarc
