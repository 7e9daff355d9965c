/*
 * Selects raster pixels or vector figures by object, crossing line, rectangle or polygon, and
 * raster lines, arcs and circles as single entities. The commands gather points in document
 * millimetres, with m_nStep telling how far the input has come. At the last point they work out
 * whether to add or remove, convert to raster pixels where the layer needs them, and call the
 * layer or the figure list. m_selectionMode decides between the two kinds in the object, rectangle
 * and polygon commands. Raster paths end with VectorizeSelection and then a repaint, in that
 * order, so that the views show the result.
 */
#include "select.h"

#include <cmath>
#include <utility>

#include "app/document.h"
#include "app/view.h"
#include "figures/figure.h"
#include "figures/linefigs.h"
#include "geometry/geometry.h"
#include "figures/rasterlayer.h"
#include "lines.h"
#include "qui/cursor.h"
#include "shell/drawcontext.h"
#include "shell/feedback.h"
#include "shell/settings.h"

namespace quillarc {

// ---- shared ----

int COpSelectBase::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  m_end = snap;
  return 1;
}

// typed_ is up only during this call. The point handlers read it to relax their geometry tests and
// to ignore the modifier keys.
int COpSelectBase::OnEnterInput() {
  typed_ = true;
  const int result = EnterTypedPoint(this);
  typed_ = false;
  return result;
}

// The key inverts the document's mode: with m_removeSelect at 1 and the key held, 1 ^ 1 = 0 and
// the pick adds. Typed input adds whatever the mode. Area commands pass Ctrl as the key, the
// entity commands pass Shift.
int COpSelectBase::RemoveFlag(unsigned flags, unsigned invertKey) const {
  if (typed_) return 0;
  return m_pDoc->m_removeSelect ^ ((flags & invertKey) ? 1 : 0);
}

// Returns a layer only when it has both its image and its selection image, so callers need a
// single null test before selecting.
CRasterLayer* COpSelectBase::RasterLayer() const {
  CRasterLayer* layer = m_pDoc ? m_pDoc->Layer(m_pDoc->m_currentLayer) : nullptr;
  return layer && layer->m_image && layer->m_selImage ? layer : nullptr;
}

CDPoint COpSelectBase::ToPixels(CDPoint world) const {
  CDPoint pixels;
  m_pDoc->MmToPixel(world, &pixels);
  return pixels;
}

// Runs only for action 2 and only after adding, because a removal should not turn what is left of
// the selection into vectors.
void COpSelectBase::VectorizeSelection(int remove) {
  CRasterLayer* layer = RasterLayer();
  if (m_pDoc->m_rasterSelectAction == 2 && !remove && layer && layer->HasSelection())
    m_pDoc->VectorizeRasterSelection();
}

// Returns the toggle flag for the figure list. Ctrl keeps the selection and toggles, Shift keeps
// it and adds, and no key clears it first. Ctrl is tested first, so it wins when both are held.
int COpSelectBase::ApplyVectorModifiers(unsigned flags) {
  if (flags & qui::MK_CONTROL) return 1;
  if (!(flags & qui::MK_SHIFT)) m_pDoc->ClearSelection(0);
  return 0;
}

void COpSelectBase::Refresh() { m_pDoc->UpdateAllViews(nullptr); }

// ---- by object ----

std::string COpSelectObject::GetPrompt() const {
  return m_nStep == 1 ? "ゾーン2点目を指定してください。" : "ゾーン1点目を指定してください。";
}

int COpSelectObject::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep != 0 && OnRasterDisplay(context)) DrawXorRect(context->m_dc, m_start, m_end);
  return 1;
}

// A press starts the zone, or ends it if the first point is already there, for instance after a
// typed one. The feedback is hidden before the points change and shown afterwards, since an XOR
// band is removed by drawing it again at the same coordinates.
int COpSelectObject::OnLButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) {
  HideFeedback();
  m_pView = view;
  SetMousePoint(flags, device, view);
  if (m_nStep == 0) {
    m_start = m_end = m_ptSnap;
    SetBasePoint(m_start);
    m_nStep = 1;
  } else {
    Release(flags, device);
  }
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

int COpSelectObject::OnLButtonUp(unsigned flags, qui::CPoint device, CImgPView* view) {
  // A release after a press that already finished the zone finds step 0 and has nothing to do.
  if (m_nStep != 1) return 0;
  HideFeedback();
  m_pView = view;
  SetMousePoint(flags, device, view);
  Release(flags, device);
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

// Stands in for the base version because this command completes through Release and not through
// OnPoint. The typed point is put in m_ptSnap, where Release looks for the end.
int COpSelectObject::OnEnterInput() {
  CDPoint p;
  const int status = GetCmdLinePoint(&p);
  if (status != kInputRead) {
    ShowInputError(status);
    return 0;
  }
  if (m_nStep == 0) {
    m_start = m_end = p;
    SetBasePoint(p);
    m_nStep = 1;
    return 1;
  }
  m_ptSnap = p;
  qui::CPoint client;
  // The raster path takes its second corner from a client position, so the typed point is
  // converted back to one.
  if (m_pView) m_pView->WorldToClient(p, &client);
  typed_ = true;
  Release(0, client);
  typed_ = false;
  return 1;
}

// Tells a zone from a pick at a point: the ends must lie more than half of 8 screen pixels apart.
// An offset of 3 by 2 pixels gives 13, not above 16, and is a pick; 3 by 3 gives 18 and is a
// window. It also sets the pick tolerance, so it has to run before PickAt.
bool COpSelectObject::IsWindow() {
  const double l = m_pView ? m_pView->PixelsToWorld(8) : GetPickTolerance();
  SetPickTolerance(l);
  const double dx = m_end.x - m_start.x, dy = m_end.y - m_start.y;
  return dx * dx + dy * dy > l * l / 4;
}

// Completes the zone. The step returns to 0 first, so each early return below leaves the command
// ready for a new start point.
void COpSelectObject::Release(unsigned flags, qui::CPoint client) {
  m_nStep = 0;
  m_end = m_ptSnap;
  SetBasePoint(m_end);
  const bool window = IsWindow();
  if (m_pDoc->m_selectionMode == 1) {
    if (m_pDoc->m_figures.GetCount() == 0) return;
    // Only figures selected before or after change their colour: their box is repainted,
    // unless a raster selection goes too.
    CBBox before, after;
    // The old box and the raster state are read before ApplyVectorModifiers, which may clear the
    // selection they describe.
    const bool hadFigures = m_pDoc->m_figures.GetSelectedBBox(&before);
    const CRasterLayer* raster = RasterLayer();
    const bool hadRaster = raster && raster->HasSelection();
    const int toggle = ApplyVectorModifiers(flags);
    if (window)
      SelectFigures(toggle);
    else
      m_pDoc->m_figures.PickAt(&m_end, toggle, &m_pDoc->m_selection);
    const bool hasFigures = m_pDoc->m_selection.m_total > 0 && m_pDoc->m_figures.GetSelectedBBox(&after);
    if (hadRaster) {
      Refresh();
    } else if (hadFigures || hasFigures) {
      // The repaint covers the old box, the new one or their union, so figures that lost their
      // selection are redrawn along with those that gained it.
      CBBox changed = hadFigures ? before : after;
      if (hadFigures && hasFigures) changed.Union(after);
      m_pDoc->UpdateAllViews(nullptr, kHintBox, &changed);
    }
    return;
  }
  CRasterLayer* layer = RasterLayer();
  if (!layer) return;
  qui::CWaitCursor wait;
  const int remove = RemoveFlag(flags, qui::MK_CONTROL);
  if (window)
    SelectRaster(layer, client, remove);
  else if (!layer->SelectObjectAt(ToPixels(m_end), remove))
    return;
  VectorizeSelection(remove);
  Refresh();
}

void COpSelectObject::SelectFigures(int toggle) {
  if (!m_pDoc->m_filterSelect) {
    m_pDoc->m_figures.SelectInWindow(&m_start, &m_end, toggle, &m_pDoc->m_selection);
    return;
  }
  // The size filter takes only the small figures inside the window.
  const GeneralSettings& limits = GeneralSetting();
  m_pDoc->m_figures.SelectSmallFigures(&m_start, &m_end, toggle, limits.speckleWidth, limits.speckleHeight,
                                       &m_pDoc->m_selection);
}

// The start corner is the snapped point, while the end corner comes straight from the client
// position through the view.
void COpSelectObject::SelectRaster(CRasterLayer* layer, qui::CPoint client, int remove) {
  CDPoint end;
  m_pView->ClientToImage(client, &end);
  layer->SelectCrossing(ToPixels(m_start), end, remove);
}

// ---- by a crossing line ----

std::string COpSelectCross::GetPrompt() const {
  return m_nStep == 1 ? "終点を指定してください。" : "始点を指定してください。";
}

int COpSelectCross::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep != 0 && OnRasterDisplay(context)) DrawXorLine(context->m_dc, m_start, m_end);
  return 1;
}

// Ignores a press once the start is set; the line is ended by the release or by a typed point. The
// rest of the sequence is that of COpSelectObject, including the short drag that counts as a pick.
int COpSelectCross::OnLButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) {
  if (m_nStep != 0) return 1;
  return COpSelectObject::OnLButtonDown(flags, device, view);
}

void COpSelectCross::SelectFigures(int toggle) {
  m_pDoc->m_figures.SelectCrossing(&m_start, &m_end, toggle, &m_pDoc->m_selection);
}

void COpSelectCross::SelectRaster(CRasterLayer* layer, qui::CPoint, int remove) {
  layer->SelectPolyline(ToPixels(m_start), ToPixels(m_end), remove);
}

// ---- by rectangle ----

std::string COpSelectRect::GetName() const {
  switch (GetID()) {
    case 33462: return "矩形内文字列選択";
    case 33463: return "直線上文字列選択";
    default: return "矩形内選択";
  }
}

std::string COpSelectRect::GetShortPrompt() const {
  if (GetID() == 33463) return m_nStep == 1 ? "終点を指定" : "始点を指定";
  return m_nStep == 1 ? "2点目指定" : "1点目指定";
}

std::string COpSelectRect::GetPrompt() const {
  if (GetID() == 33463) return m_nStep == 1 ? "終点を指定してください。" : "始点を指定してください。";
  return m_nStep == 1 ? "ゾーン2点目を指定してください。" : "ゾーン1点目を指定してください。";
}

int COpSelectRect::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  if (GetID() == 33463)
    DrawXorLine(context->m_dc, m_start, m_end);
  else
    DrawXorRect(context->m_dc, m_start, m_end);
  return 1;
}

// The second point resets the step before it is tested, so a degenerate zone is dropped and the
// next point starts afresh. From (0,0) to (10,0) is dropped when clicked but accepted when typed.
int COpSelectRect::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    m_start = m_end = snap;
    SetBasePoint(snap);
    m_nStep = 1;
    return 1;
  }
  m_nStep = 0;
  m_end = snap;
  // A click rectangle needs width and height; a typed one either.
  const bool differX = m_start.x != m_end.x, differY = m_start.y != m_end.y;
  if (typed_ ? !(differX || differY) : !(differX && differY)) return 1;
  SetBasePoint(m_end);
  const int ctrl = (flags & qui::MK_CONTROL) ? 1 : 0;
  if (m_pDoc->m_selectionMode == 1) {
    if (m_pDoc->m_figures.GetCount() == 0) return 1;
    // Figure selection uses a tolerance of 8 screen pixels at the current zoom, so it is set again
    // for each selection.
    if (m_pView) SetPickTolerance(m_pView->PixelsToWorld(8));
    if (GetID() == 33462) {
      const int toggle = ApplyVectorModifiers(flags);
      m_pDoc->m_figures.SelectTextInWindow(&m_start, &m_end, toggle, &m_pDoc->m_selection);
    } else {
      m_pDoc->m_figures.SelectInWindow(&m_start, &m_end, ctrl, &m_pDoc->m_selection);
    }
    Refresh();
    return 1;
  }
  CRasterLayer* layer = RasterLayer();
  if (!layer) return 1;
  qui::CWaitCursor wait;
  const int remove = RemoveFlag(flags, qui::MK_CONTROL);
  const CDPoint a = ToPixels(m_start), b = ToPixels(m_end);
  // The command id picks the layer's rule: crossing zone, text in a zone, text along a line, or
  // the plain window for the remaining ids.
  switch (GetID()) {
    case 33459: layer->SelectCrossing(a, b, remove); break;
    case 33462: layer->SelectTextWindow(a, b, remove); break;
    case 33463: layer->SelectTextLine(a, b, remove); break;
    default: layer->SelectWindow(a, b, remove); break;
  }
  VectorizeSelection(remove);
  Refresh();
  return 1;
}

// ---- by polygon ----

int COpSelectPolygon::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  // Each vertex is joined to the next one, and the last vertex to the cursor, so the open end
  // follows the mouse.
  for (std::size_t i = 0; i < m_vertices.size(); ++i)
    DrawXorLine(context->m_dc, m_vertices[i], i + 1 < m_vertices.size() ? m_vertices[i + 1] : m_cur);
  return 1;
}

// Adds a vertex or closes the polygon. Closing needs at least three vertices and happens on a
// Shift click, on a return to the first vertex, or when the new edge crosses an earlier one.
// m_prev is the last vertex and m_cur the point being placed.
int COpSelectPolygon::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    m_prev = m_cur = snap;
    SetBasePoint(snap);
    m_vertices = {snap};
    m_nStep = 1;
    return 1;
  }
  m_cur = snap;
  if (m_vertices.size() > 2) {
    if ((!typed_ && (flags & qui::MK_SHIFT)) || SamePoint(m_cur, m_vertices.front())) {
      SetBasePoint(snap);
      // OnComplete appends m_cur, so setting it to the first vertex closes the ring. A point
      // placed with Shift therefore does not become a vertex itself.
      m_cur = m_vertices.front();
      OnComplete(typed_ ? 0 : flags);
      return 1;
    }
    if (CloseAtCrossing(typed_ ? 0 : flags)) return 1;
  }
  // A point on the horizontal or vertical of the previous vertex adds nothing (a typed
  // one needs to differ in one coordinate only).
  const bool differX = m_cur.x != m_prev.x, differY = m_cur.y != m_prev.y;
  if (typed_ ? (differX || differY) : (differX && differY)) {
    m_vertices.push_back(m_cur);
    m_prev = m_cur;
    SetBasePoint(m_cur);
    // The step equals the number of vertices while the polygon is open; OnBack relies on this when
    // it lowers both together.
    ++m_nStep;
  }
  return 1;
}

bool COpSelectPolygon::CloseAtCrossing(unsigned flags) {
  // The earlier edges: every vertex but the last.
  const int count = static_cast<int>(m_vertices.size()) - 2;
  int index = -1;
  CDPoint crossing;
  if (count < 1 ||
      !IntersectLinePolyline(m_prev.x, m_prev.y, m_cur.x, m_cur.y, count, m_vertices.data(), &index, &crossing))
    return false;
  std::vector<CDPoint> polygon{crossing};
  // Keeps only the loop: if the new edge from D crosses edge AB of A, B, C, D at X, the polygon is
  // X, B, C, D, X and A is dropped.
  polygon.insert(polygon.end(), m_vertices.begin() + index + 1, m_vertices.end());
  polygon.push_back(crossing);
  Select(polygon, flags);
  return true;
}

void COpSelectPolygon::OnComplete(unsigned flags) {
  // This must be a copy, because Select clears m_vertices before it reads the polygon it was
  // given.
  std::vector<CDPoint> polygon = m_vertices;
  polygon.push_back(m_cur);
  Select(polygon, flags);
}

// Ends the input in any case, but selects only in raster mode with a usable layer. Command 33461
// differs from the others just in the mode value passed to SelectPolygon.
void COpSelectPolygon::Select(const std::vector<CDPoint>& polygon, unsigned flags) {
  m_nStep = 0;
  m_vertices.clear();
  CRasterLayer* layer = m_pDoc->m_selectionMode == 0 ? RasterLayer() : nullptr;
  if (!layer) return;
  qui::CWaitCursor wait;
  const int remove = RemoveFlag(flags, qui::MK_CONTROL);
  std::vector<CDPoint> pixels;
  for (const CDPoint& p : polygon) pixels.push_back(ToPixels(p));
  layer->SelectPolygon(static_cast<int>(pixels.size()), pixels.data(), GetID() == 33461 ? 1 : 0, remove);
  VectorizeSelection(remove);
  Refresh();
}

int COpSelectPolygon::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  m_cur = snap;
  return 1;
}

// Takes back the last vertex and makes it the moving point again. With A, B, C placed, A and B
// remain, m_prev is B, m_cur is C and the step falls from 3 to 2. With a single vertex the whole
// polygon is dropped.
int COpSelectPolygon::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  if (m_nStep == 1 || m_vertices.size() <= 1) {
    m_nStep = 0;
    m_vertices.clear();
    return 1;
  }
  m_cur = m_vertices.back();
  m_vertices.pop_back();
  m_prev = m_vertices.back();
  --m_nStep;
  PutCursorOn(*this, m_cur);
  return 1;
}

// ---- a raster line, arc or circle as one entity ----

int COpSelectShape::RemoveFlag(unsigned flags) const {
  // Vectorising on selection always adds.
  if (m_pDoc->m_rasterSelectAction == 2) return 0;
  return COpSelectBase::RemoveFlag(flags, qui::MK_SHIFT);
}

// Repaints even when nothing was found; only a hit can lead to vectorising.
void COpSelectShape::Finish(bool found, int remove) {
  if (found) VectorizeSelection(remove);
  Refresh();
}

int COpSelectLine::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep != 0 && OnRasterDisplay(context)) DrawXorLine(context->m_dc, m_start, m_end);
  return 1;
}

// Shared by the shapes given by two points; Pick supplies the shape. Two identical points leave
// layer null, so Pick is skipped and the command is ready for a new start.
int COpSelectTwoPoint::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    m_start = m_end = snap;
    SetBasePoint(snap);
    m_nStep = 1;
    return 1;
  }
  m_nStep = 0;
  m_end = snap;
  SetBasePoint(m_end);
  const int remove = RemoveFlag(flags);
  CRasterLayer* layer = m_start.x != m_end.x || m_start.y != m_end.y ? RasterLayer() : nullptr;
  bool found = false;
  if (layer) {
    qui::CWaitCursor wait;
    found = Pick(layer, remove);
  }
  Finish(found, remove);
  return 1;
}

int COpSelectTwoPoint::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  return 1;
}

// The layer wants raster pixels, so both ends are converted first. The block is zeroed so that its
// fields other than source start out defined.
bool COpSelectLine::Pick(CRasterLayer* layer, int remove) {
  const CDPoint a = ToPixels(m_start), b = ToPixels(m_end);
  reditLine block{};
  block.source = gLine{a.x, a.y, b.x, b.y};
  return layer->SelectLine(&block, remove) != 0;
}

int COpSelectLine::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  m_end = snap;
  ConstrainAngle(flags, m_start, &m_end, true);
  return 1;
}

std::string COpSelectArc::GetShortPrompt() const {
  switch (m_nStep) {
    case 1: return "終点を指定";
    case 2: return "円弧上の点を指定";
    default: return "始点を指定";
  }
}

std::string COpSelectArc::GetPrompt() const {
  switch (m_nStep) {
    case 1: return "終点を指定してください。";
    case 2: return "円弧上の点を指定してください。";
    default: return "始点を指定してください。";
  }
}

// Shows a line until the end is fixed, then the arc through the cursor. While no circle passes
// through the three points, a nonzero status brings back the line from start to end.
int COpSelectArc::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  if (m_nStep == 1) {
    DrawXorLine(context->m_dc, m_start, m_end);
    return 1;
  }
  CDPoint centre;
  double radius = 0;
  int status = 0, negative = 0;
  CircleFrom3Points(m_start.x, m_start.y, m_third.x, m_third.y, m_end.x, m_end.y, &centre, &radius, &status, &negative);
  if (status != 0) {
    DrawXorLine(context->m_dc, m_start, m_end);
    return 1;
  }
  // The band runs from the start through the third point to the end.
  CFigArc band;
  band.m_centre = centre;
  band.m_radius = radius;
  band.m_start = m_start;
  band.m_end = m_end;
  band.m_direction = negative ? 0 : 1;
  DrawFigureXor(context->m_dc, &band, R2_NOTXORPEN, nullptr, 0);
  return 1;
}

// Takes the start, the end, then a point on the arc. An end equal to the start keeps step 1, and a
// third point that gives no circle keeps step 2, so just that point has to be given again.
int COpSelectArc::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    m_start = m_end = m_third = snap;
    SetBasePoint(snap);
    m_nStep = 1;
    return 1;
  }
  if (m_nStep == 1) {
    m_end = m_third = snap;
    if (SamePoint(m_start, m_end)) return 1;
    SetBasePoint(m_end);
    m_nStep = 2;
    return 1;
  }
  m_third = snap;
  int status = 0, negative = 0;
  CircleFrom3Points(m_start.x, m_start.y, m_third.x, m_third.y, m_end.x, m_end.y, &m_centre, &m_radius, &status,
                    &negative);
  if (status != 0) return 1;
  SetBasePoint(m_third);
  m_nStep = 0;
  const int remove = RemoveFlag(flags);
  bool found = false;
  if (CRasterLayer* layer = RasterLayer()) {
    qui::CWaitCursor wait;
    const CDPoint c = ToPixels(m_centre);
    // Angles about the centre with y pointing up, in [0, 2 pi); the engine runs
    // counter-clockwise from the start angle, so a clockwise pick swaps the ends.
    auto angle = [&](CDPoint p) {
      const CDPoint q = ToPixels(p);
      // Pixel y grows downwards, so the subtraction is turned round: a point straight above the
      // centre gives pi / 2. One straight below gives -pi / 2, which becomes 3 pi / 2.
      const double a = std::atan2(c.y - q.y, q.x - c.x);
      return a < 0 ? a + 6.283185307179586 : a;
    };
    double start = angle(m_start), end = angle(m_end);
    if (!negative) std::swap(start, end);
    reditArc block{};
    // The radius was computed in millimetres and is scaled to pixels with the horizontal
    // resolution, while the centre went through ToPixels.
    block.source = gArc{c.x, c.y, m_radius * m_pDoc->m_pixPerMmX, start, end};
    found = layer->SelectArc(&block, remove) != 0;
  }
  Finish(found, remove);
  return 1;
}

int COpSelectArc::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 1)
    m_end = m_third = snap;
  else
    m_third = snap;
  return 1;
}

// Goes back one point at a time. From the third point the cursor returns to the end, which can
// then be placed again; from the end the command waits for a new start.
int COpSelectArc::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  --m_nStep;
  if (m_nStep > 0) PutCursorOn(*this, m_end);
  return 1;
}

int COpSelectCircle::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  CFigCirc band;
  // The two points are the ends of a diameter: (0,0) and (6,8) give the centre (3,4) and the
  // radius 5. Pick must use the same construction, or the circle searched for would not be the one
  // shown.
  band.m_centre = CDPoint((m_start.x + m_end.x) / 2, (m_start.y + m_end.y) / 2);
  band.m_radius = std::hypot(m_end.x - m_start.x, m_end.y - m_start.y) / 2;
  DrawFigureXor(context->m_dc, &band, R2_NOTXORPEN, nullptr, 0);
  return 1;
}

bool COpSelectCircle::Pick(CRasterLayer* layer, int remove) {
  // The midpoint is taken in millimetres and then converted; at 8 pixels per mm a radius of 5 mm
  // becomes 40 pixels.
  const CDPoint c = ToPixels(CDPoint((m_start.x + m_end.x) / 2, (m_start.y + m_end.y) / 2));
  const double radius = std::hypot(m_end.x - m_start.x, m_end.y - m_start.y) / 2 * m_pDoc->m_pixPerMmX;
  reditCircle block{};
  block.source = gCirc{c.x, c.y, radius};
  return layer->SelectCircle(&block, remove) != 0;
}

}  // namespace quillarc
