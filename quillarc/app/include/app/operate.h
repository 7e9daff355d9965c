// What the drawing view hands to a running interactive command: mouse messages, cursor
// requests, the command keys and activation changes; the step it is at and its
// feedback, which the drag image needs. The command framework derives its
// commands from VCKOperate; the document's command manager holds the running ones.
#pragma once

#include "qui/geometry.h"

namespace quillarc {

class CImgPView;

class VCKOperate {
 public:
  virtual ~VCKOperate() = default;
  virtual unsigned GetID() const = 0;
  virtual void OnLButtonDown(unsigned flags, qui::CPoint point, CImgPView* view) = 0;
  virtual void OnLButtonUp(unsigned flags, qui::CPoint point, CImgPView* view) = 0;
  virtual void OnLButtonDblClk(unsigned flags, qui::CPoint point, CImgPView* view) = 0;
  // Nonzero when the command took the click (no context menu then).
  virtual int OnRButtonDown(unsigned flags, qui::CPoint point, CImgPView* view) = 0;
  virtual void OnRButtonUp(unsigned flags, qui::CPoint point, CImgPView* view) = 0;
  virtual void OnMouseMove(unsigned flags, qui::CPoint point, CImgPView* view) = 0;
  // Nonzero when the command set the cursor.
  virtual int OnSetCursor(CImgPView* view, unsigned hitTest) = 0;
  // Ctrl with an arrow key: 33020 left, 33021 right, 33022 up, 33023 down.
  virtual void OnArrowKey(unsigned id) = 0;
  virtual void OnKeyEnter(CImgPView* view) = 0;
  // 5 when a view of the document became active, 0 when it was left.
  virtual void OnViewActivate(int state) = 0;
  virtual void UpdatePrompts(int focus) = 0;
  // Shows or hides the command's exclusive-or feedback (each call flips it); 0 when the
  // command has none.
  virtual int ToggleFeedback() { return 0; }
  int GetStep() const { return m_nStep; }

  // The step the command is at: 0 while it waits for its first input.
  int m_nStep = 0;
};

}  // namespace quillarc
