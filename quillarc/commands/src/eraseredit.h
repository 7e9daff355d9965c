// The eraser editor (325): a square patch of the current raster layer shown eight times
// enlarged; the left button erases black pixels, the right paints white ones black, both
// with a square brush of the pen width. Scroll bars move the patch over the image and a
// frame on the drawing view shows where it lies. Changes go into the raster at once.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "qui/dc.h"
#include "qui/dialog.h"
#include "rastkit/rastkit.h"

class QScrollBar;

namespace quillarc {

class CDC;
class CImgPDoc;
class CImgPView;

inline constexpr unsigned kEraserDialog = 325;

class CDlgEraserEdit : public qui::CDialog {
 public:
  CDlgEraserEdit();
  ~CDlgEraserEdit() override;
  bool OnInitDialog() override;
  // Enter takes over the fields and keeps the editor open.
  void OnOK() override;
  // "終了": takes over the fields, closes, and ends the erase command.
  void OnCancel() override;

  // Patch size from the size choice, scroll ranges and the window layout.
  void InitScrollRange();
  // The patch centre in image pixels, kept inside the image.
  void SetPatchOrigin(double x, double y);
  void GetPatchOrigin(double* x, double* y) const;
  void ReadPatchBits();
  void PaintPatch();
  // Draws (or, drawn twice, removes) the patch frame on the view in not-exclusive-or.
  void DrawPatchFrame();
  void DrawPatchFrameOn(CDC* dc) const;
  // Bit 1 the horizontal bar, bit 2 the vertical one.
  void UpdateScrollPos(int flags);

  // Mouse input over the patch, in dialog pixels (the patch starts at (10, 10)).
  void PatchButtonDown(bool paint, qui::CPoint p);
  void PatchButtonUp();
  void PatchMouseMove(qui::CPoint p);
  // The cursor square for the cell under p; 1 when the cell changed.
  int DrawCursor(qui::CPoint p);
  // The patch shown: black where the patch pixel is black.
  bool PatchPixelBlack(int column, int row) const;
  const qui::CRect& CursorRect() const { return m_cursorRect; }
  // Takes the fields into the document; invalid values are replaced by the document's.
  void TakeOverFields();

  double m_centreX = 16, m_centreY = 16;
  rastImage m_image = nullptr;
  rastGC m_gc = nullptr;
  CImgPDoc* m_pDoc = nullptr;
  CImgPView* m_pView = nullptr;
  std::vector<unsigned char> m_bits;  // size / 8 bytes a row, first pixel in the top bit, 0 black
  int m_imageWidth = 0, m_imageHeight = 0;
  int m_hStep = 1, m_hMin = 0, m_hMax = 0, m_vStep = 1, m_vMin = 0, m_vMax = 0;
  int m_rightDrag = 0, m_leftDrag = 0, m_changed = 0, m_changedSinceOpen = 0;
  int m_sizeChoice = 0, m_size = 32, m_half = 16;
  int m_cursorX = 9999, m_cursorY = 9999;
  int m_penWidthChanged = 0;
  unsigned m_eraserSize = 0, m_penWidth = 0;
  int m_frameShown = 0;

 private:
  void Brush(bool paint, int cellX, int cellY);
  void ScrollTo(bool horizontal, double centre);
  QScrollBar* Bar(unsigned id) const;
  qui::CRect m_cursorRect;
  std::unique_ptr<qui::CWnd> m_patchView;
  QPointer<QObject> m_filter;
  bool m_validating = false;
};

}  // namespace quillarc
