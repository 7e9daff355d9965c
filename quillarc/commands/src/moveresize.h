// Move and resize of the selection (33389): a frame around the selection, dragged by its
// inside to move it or by one of its eight handles to scale it with its aspect ratio
// kept; the selected figures (vector mode) or the raster selection (raster mode) follow
// at the release. The command manager opens one undo record for the whole run.
#pragma once

#include <vector>

#include "app/operate.h"

namespace quillarc {

// The frame in world coordinates, so that it stays on the drawing when the view scrolls
// or zooms. Handle codes: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, 4 top,
// 5 right, 6 bottom, 7 left, 8 inside, -1 outside.
class CMoveResizeTracker {
 public:
  // The handle under the client point of the view.
  int HitTest(qui::CPoint client) const;
  // The frame for a drag of the handle by (dx, dy) world mm from the start frame: the
  // opposite corner or edge stays, the aspect ratio is kept. False when the drag would
  // turn the frame inside out (the frame stays).
  bool AdjustRect(int handle, double dx, double dy);
  // The frame and its handles, exclusive-or: a second call erases the first
  // (DrawTrackerRect).
  void Draw(CDC* dc) const;

  CImgPView* m_pView = nullptr;
  double m_dAspect = 1.0;
  int m_bMoved = 0;
  CDPoint m_ptPivot;
  CBBox m_boxStart;
  CBBox m_boxCur;
};

class COpMoveResize : public VCKOperate {
 public:
  COpMoveResize();
  ~COpMoveResize() override;
  std::string GetName() const override { return "移動とサイズ変更"; }
  std::string GetShortPrompt() const override { return "移動実行"; }
  std::string GetPrompt() const override { return "ドラッグで移動、赤枠指示でサイズ変更、ESCで終了します。"; }
  // 0 (not started) without a selection.
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnLButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnLButtonUp(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnMouseMove(unsigned flags, qui::CPoint device, CImgPView* view) override;
  // Over a handle the pointer shows the way it resizes, inside the frame that it moves.
  int OnSetCursor(CImgPView* view, unsigned hitTest) override;
  int OnBack(unsigned, qui::CPoint) override { return 0; }
  int GetPointKind() override { return 6; }
  // Undo, redo or another change of the selection: the frame is fitted to it again.
  void OnFiguresChanged() override;
  const CMoveResizeTracker& Tracker() const { return m_tracker; }

 private:
  bool ReadFrame();
  // Shift in the frame: the nearest end point, centre or vertex of the selected figures
  // (of a fill, the nearest vertex of its boundary loops).
  bool NearestExistingPoint(CDPoint from, CDPoint* out);
  void Apply();
  // The release of a rubber band: a beep, and the views repainted when it meets the frame.
  void EndBand(qui::CPoint device);

  CMoveResizeTracker m_tracker;
  int m_handle = -1;  // the handle being dragged, -1 when none
  CDPoint m_press;
  qui::CPoint m_mouse;  // the last mouse point, client pixels
  // A press outside the frame drags a rubber band (client pixels) while m_band is set.
  bool m_band = false;
  qui::CPoint m_bandFrom, m_bandTo;
  // Copies of the selected figures (owned), drawn moved and scaled while a drag runs.
  std::vector<CFigure*> m_preview;
  void DropPreview();
};

}  // namespace quillarc
