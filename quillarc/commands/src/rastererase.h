// The raster erase command (33388, transparent): a drag over the view erases the raster
// under a square eraser along its path as one undo step; a short click erases nothing. The
// eraser editor opens beside it; a double click moves the editor's patch there.
#pragma once

#include <QPointer>
#include <QElapsedTimer>
#include <memory>
#include <vector>

#include "app/operate.h"
#include "eraseredit.h"

namespace quillarc {

class COpRasterErase : public VCKOperate {
 public:
  COpRasterErase();
  ~COpRasterErase() override;
  std::string GetName() const override { return "消去"; }
  std::string GetShortPrompt() const override { return "消去実行"; }
  std::string GetPrompt() const override { return "ラスタ図形上をドラッグしてください。"; }
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnHover(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnLButtonDblClk(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnLButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnLButtonUp(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int GetPointKind() override { return 5; }

  // Erases the stroke of m_points (client pixels of the view) from the current layer.
  void EraseStroke();

  std::vector<qui::CPoint> m_points;
  int m_bStroke = 0;
  std::unique_ptr<CDlgEraserEdit> m_dlgEraser;

 private:
  rastGC m_gc = nullptr;
  // Started at a press: a release within half the double-click time is a click. Measured
  // from the clock rather than by a timer event, so that a busy event loop cannot turn a
  // drag into a click.
  QElapsedTimer m_pressTime;
};

}  // namespace quillarc
