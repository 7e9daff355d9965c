/*
 * Runs a drag as an eraser stroke on the current raster layer and keeps a patch editor window open
 * beside it. Start fills the editor from the document and the destructor writes its patch choice
 * and origin back. Between press and release the mouse handlers collect client positions in
 * m_points. The release then either drops them as a click or passes them to EraseStroke, which
 * selects the swept area and erases it. The editor uses the command's graphics context, so the
 * window has to go before the context does.
 */
#include "rastererase.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/document.h"
#include "app/view.h"
#include "figures/rasterlayer.h"
#include "lines.h"
#include "qui/cursor.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"

namespace quillarc {

COpRasterErase::COpRasterErase() : m_gc(rastAllocGC()) {
  rastSetGCLineWidth(m_gc, 1);
}

// The patch choice and origin are copied to the document while the editor still exists, so the
// next Start can take them up. m_gc is freed last because the editor holds the same handle.
COpRasterErase::~COpRasterErase() {
  if (m_pDoc && m_dlgEraser) {
    m_pDoc->m_eraserPatchChoice = m_dlgEraser->m_sizeChoice;
    m_dlgEraser->GetPatchOrigin(&m_pDoc->m_eraserX, &m_pDoc->m_eraserY);
  }
  if (m_dlgEraser) m_dlgEraser->DestroyWindow();
  m_dlgEraser.reset();
  rastFreeGC(m_gc);
}

int COpRasterErase::Start(CImgPDoc* doc, unsigned id) {
  VCKOperate::Start(doc, id);
  doc->ClearSelection(0);
  CRasterLayer* layer = doc->Layer(doc->m_currentLayer);
  m_dlgEraser = std::make_unique<CDlgEraserEdit>();
  CDlgEraserEdit& editor = *m_dlgEraser;
  editor.m_pDoc = doc;
  // The editor works on the document's first view, or on none if there is no view yet; a double
  // click can move it to another.
  editor.m_pView = doc->Views().empty() ? nullptr : dynamic_cast<CImgPView*>(doc->Views().front());
  editor.m_eraserSize = static_cast<unsigned>(doc->m_eraserSize);
  editor.m_penWidth = static_cast<unsigned>(doc->m_eraserPenWidth);
  editor.m_sizeChoice = doc->m_eraserPatchChoice;
  editor.m_image = layer ? layer->m_image : nullptr;
  editor.m_gc = m_gc;
  double width = 0, height = 0;
  if (layer) layer->GetImageSize(&width, &height);
  editor.m_imageWidth = static_cast<int>(width);
  editor.m_imageHeight = static_cast<int>(height);
  editor.m_size = 32;
  editor.m_half = 16;
  editor.m_frameShown = 1;
  doc->UpdateAllViews(nullptr);
  // The origin must be set before the bits are read, since the patch is read from that place, and
  // both come before the window is created.
  editor.SetPatchOrigin(doc->m_eraserX, doc->m_eraserY);
  editor.ReadPatchBits();
  editor.Create(nullptr);
  editor.ShowWindow(qui::SW_SHOW);
  editor.InitScrollRange();
  return 1;
}

int COpRasterErase::OnDrawFeedback(CDrawContext* context) {
  // The patch frame shows on the editor's view.
  if (m_dlgEraser && context->m_view == m_dlgEraser->m_pView) {
    m_dlgEraser->m_frameShown = 0;
    m_dlgEraser->DrawPatchFrameOn(context->m_dc);
  }
  return 1;
}

int COpRasterErase::OnLButtonDown(unsigned, qui::CPoint device, CImgPView* view) {
  m_pView = view;
  m_pressTime.start();
  m_bStroke = 1;
  m_points.push_back(device);
  return 1;
}

// Points count only while a stroke is running with the left button down. A move refused here is
// not stored, so the stroke later joins its neighbours with a straight piece.
int COpRasterErase::OnHover(unsigned flags, qui::CPoint device, CImgPView* view) {
  if (!m_bStroke || !(flags & qui::MK_LBUTTON) || m_points.empty()) return 0;
  if (!view || !view->PixelBuffer() || !m_pDoc) return 0;
  const CRasterLayer* layer = m_pDoc->Layer(m_pDoc->m_currentLayer);
  double xDpi = 200, yDpi = 200;
  if (layer) layer->GetResolution(&xDpi, &yDpi);
  // The trail of the eraser in the paper's colour; the next repaint removes it.
  qui::CClientDC dc(view);
  QuiDevice device2(&dc);
  CDrawContext context;
  view->PrepareClientContext(&dc, &device2, &context);
  int width = 1;
  // The eraser size is in raster pixels, so it passes through millimetres: 20 pixels at 200 dpi
  // are 20 * 25.4 / 200 = 2.54 mm. max() below keeps the pen at least one pixel wide when zoomed
  // out.
  context.WorldToDeviceLength(m_pDoc->m_eraserSize * 25.4 / xDpi, &width);
  const qui::COLORREF paper = GetDarkBackground() ? qui::RGB(0, 0, 0) : qui::RGB(255, 255, 255);
  const qui::CPen old = dc.SelectPen(qui::CPen{qui::PS_SOLID, std::max(width, 1), paper});
  dc.MoveTo(m_points.back().x, m_points.back().y);
  dc.LineTo(device.x, device.y);
  dc.SelectPen(old);
  m_points.push_back(device);
  return 1;
}

int COpRasterErase::OnLButtonUp(unsigned, qui::CPoint, CImgPView*) {
  // The release that follows a double click arrives here with the stroke already cancelled.
  if (!m_bStroke) {
    m_pressTime.invalidate();
    return 1;
  }
  // With a double-click interval of 400 ms, a release before 200 ms is a click. A longer press
  // without movement is a stroke of one point and erases one square.
  const bool click = m_pressTime.isValid() &&
                     m_pressTime.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() / 2;
  m_pressTime.invalidate();
  if (click) {
    // A click: nothing is erased and the trail goes.
    if (m_points.size() > 1 && m_pView) m_pView->Invalidate();
    m_points.clear();
  } else {
    qui::CWaitCursor wait;
    EraseStroke();
    if (m_dlgEraser) m_dlgEraser->m_frameShown = 1;
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
  }
  m_bStroke = 0;
  return 1;
}

// Turns the points into raster pixels, selects the area the square covers along them, then erases
// that selection as a single undo record. m_points is emptied on each path, so the next press
// starts a new trail.
void COpRasterErase::EraseStroke() {
  if (!m_pDoc || !m_pView) {
    m_points.clear();
    return;
  }
  CRasterLayer* layer = m_pDoc->Layer(m_pDoc->m_currentLayer);
  m_pDoc->SetModifiedFlag();
  const int w = m_pDoc->m_eraserSize;
  // Integer division splits the size around the centre pixel: 5 gives a = 2 and b = 2, while 4
  // gives a = 1 and b = 2, so a + b + 1 is the size.
  const double a = (w - 1) / 2, b = a + (w - 1) % 2;
  std::vector<CDPoint> pixels;
  for (const qui::CPoint& p : m_points) {
    CDPoint world, pixel;
    m_pView->ClientToWorld(p, &world);
    m_pDoc->MmToPixel(world, &pixel);
    pixels.push_back(pixel);
  }
  m_points.clear();
  if (!layer || pixels.empty()) return;
  if (pixels.size() == 1) {
    const CDPoint p = pixels.front();
    layer->SelectWindow(CDPoint(p.x - a, p.y - a), CDPoint(p.x + b, p.y + b), 0);
  } else {
    for (std::size_t i = 0; i + 1 < pixels.size(); ++i) {
      // P is the lower point on the page (larger y; the earlier one on equal y).
      const bool firstLower = pixels[i].y >= pixels[i + 1].y;
      const CDPoint P = firstLower ? pixels[i] : pixels[i + 1], Q = firstLower ? pixels[i + 1] : pixels[i];
      // The hexagon is the outline of the square moved from P to Q. Which two corners of the
      // squares fall inside it depends on whether P lies right of Q, hence the two lists.
      const std::array<CDPoint, 6> hexagon =
          P.x > Q.x ? std::array<CDPoint, 6>{CDPoint(P.x - a, P.y + a), CDPoint(P.x + b, P.y + a), CDPoint(P.x + b, P.y - b),
                                             CDPoint(Q.x + b, Q.y - b), CDPoint(Q.x - a, Q.y - b), CDPoint(Q.x - a, Q.y + a)}
                    : std::array<CDPoint, 6>{CDPoint(P.x - a, P.y + a), CDPoint(P.x + b, P.y + a), CDPoint(Q.x + b, Q.y + a),
                                             CDPoint(Q.x + b, Q.y - b), CDPoint(Q.x - a, Q.y - b), CDPoint(P.x - a, P.y - b)};
      layer->SelectPolygon(6, hexagon.data(), 0, 0);
    }
  }
  if (layer->HasSelection()) {
    CUndoManager& undo = m_pDoc->m_undo;
    if (undo.CreateRecord(UndoRasterErase, nullptr, 0)) undo.FinishRecord(layer->EraseSelection());
  }
  if (m_dlgEraser) {
    m_dlgEraser->ReadPatchBits();
    m_dlgEraser->PaintPatch();
  }
}

int COpRasterErase::OnLButtonDblClk(unsigned, qui::CPoint, CImgPView* view) {
  m_bStroke = 0;
  m_points.clear();
  if (!m_dlgEraser || !m_pDoc) return 1;
  CDPoint pixel;
  m_pDoc->MmToPixel(m_ptSnap, &pixel);
  // This call must precede the changes below because it works with the old view and origin; the
  // one at the end works with the new ones.
  m_dlgEraser->DrawPatchFrame();
  m_dlgEraser->m_pView = view;
  m_dlgEraser->SetPatchOrigin(pixel.x, pixel.y);
  m_dlgEraser->ReadPatchBits();
  m_dlgEraser->PaintPatch();
  m_dlgEraser->UpdateScrollPos(3);
  m_dlgEraser->DrawPatchFrame();
  return 1;
}

}  // namespace quillarc
