/*
 * Paints a drawing into an off-screen bitmap and copies that bitmap to the widget. SetDrawing and
 * SetView store what to show and ask for a repaint; paintEvent then has Render rebuild the picture
 * from scratch before showing it. The drawing is held by plain pointer and is not deleted here, so
 * it must outlive its use by the view.
 */
#include "ombrel_qt/view.h"

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel_qt/glyphdc.h"

namespace ombrel {

namespace {

// The pointer must have been a QWidget* when it became void*, since the cast back does no
// adjustment or check.
bool MoveCursor(void* window, CPoint client, CPoint* screen) {
  auto* widget = static_cast<QWidget*>(window);
  const QPoint global = widget->mapToGlobal(QPoint(client.x, client.y));
  QCursor::setPos(global);
  if (screen) *screen = {global.x(), global.y()};
  return true;
}

}  // namespace

CKDrawingView::CKDrawingView(QWidget* parent) : QWidget(parent) {
  // Qt then skips erasing the background, so paintEvent has to cover the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  kSetCursorPosHook(&MoveCursor);
}

CKDrawingView::~CKDrawingView() { kSetCursorPosHook(nullptr); }

void CKDrawingView::SetDrawing(CMxBase* drawing) {
  drawing_ = drawing;
  update();
}

void CKDrawingView::SetView(const CKDReg2D& view) {
  view_ = view;
  // A region without positive width and height makes Render fall back to the drawing's own extent.
  hasView_ = view.dx() > 0.0 && view.dy() > 0.0;
  update();
}

void CKDrawingView::Render() {
  const int w = std::max(width(), 1), h = std::max(height(), 1);
  picture_ = std::make_unique<CKBitmap>(w, h, CKUi::sm_rgbBkg);
  if (!drawing_) return;
  CKDReg2D view = view_;
  if (!hasView_ && !drawing_->ckGetReg2D(&view)) return;
  // The floor keeps a flat extent, such as a single horizontal line, from dividing by zero; the
  // other axis then decides the scale.
  const double vw = std::max(view.dx(), 1e-9), vh = std::max(view.dy(), 1e-9);
  // The smaller ratio fits both directions. A 200 by 100 widget with a 100 by 50 region gives
  // min(1.99, 1.98) = 1.98.
  const double f = std::min((w - 1) / vw, (h - 1) / vh);
  if (!std::isfinite(f) || f <= 0.0) return;
  const double cx = (view.xmin + view.xmax) / 2, cy = (view.ymin + view.ymax) / 2;
  CKGlyphDC surface(picture_.get());
  CKDC dc;
  // Puts the region's centre in the widget's middle; the negative y scale turns the drawing's
  // upward y into the bitmap's downward one.
  dc.kInit(w / 2.0 - f * cx, h / 2.0 + f * cy, f, -f);
  dc.m_pDC = &surface;
  dc.m_pBase = drawing_;
  dc.m_clipRect = {0, 0, w, h};
  // The region handed on is what the whole bitmap covers, which exceeds the requested one where
  // the proportions differ.
  CKDReg2D shown;
  dc.kDCtoMM(&dc.m_clipRect, &shown);
  dc.ckSetViewReg2D(shown);
  dc.kBeginDraw();
  drawing_->_ckDrawDIB(&dc, 0);
  dc.kEndDraw();
}

void CKDrawingView::paintEvent(QPaintEvent*) {
  Render();
  // COLORREF pixels are the bytes R, G, B and an unused one.
  const QImage image(reinterpret_cast<const uchar*>(picture_->Data()), picture_->Width(), picture_->Height(),
                     picture_->Width() * 4, QImage::Format_RGBX8888);
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

}  // namespace ombrel
