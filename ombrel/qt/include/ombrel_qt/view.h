// CKDrawingView: a window that shows an Ombrel drawing. Each paint draws the drawing's
// entities through the display filter into a bitmap the size of the window (with
// characters, through CKGlyphDC) and shows it; the view is a region of the drawing in
// millimetres, fitted into the window with equal scales. The view also moves the pointer
// for the drawing device (kSetCursorPosHook) while it exists.
#pragma once

#include <QWidget>
#include <memory>

#include "ombrel/rasterdc.h"
#include "ombrel/region.h"

namespace ombrel {

class CMxBase;

class CKDrawingView : public QWidget {
 public:
  explicit CKDrawingView(QWidget* parent = nullptr);
  ~CKDrawingView() override;

  // The drawing is not owned; null shows the background only.
  void SetDrawing(CMxBase* drawing);
  // Shows the region (millimetres); a region of no extent shows the whole drawing.
  void SetView(const CKDReg2D& view);
  // The last painted picture (the window's size, 0x00BBGGRR pixels).
  const CKBitmap* Picture() const { return picture_.get(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Render();

  CMxBase* drawing_ = nullptr;
  CKDReg2D view_;
  bool hasView_ = false;
  std::unique_ptr<CKBitmap> picture_;
};

}  // namespace ombrel
