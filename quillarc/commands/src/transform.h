// Commands that change the selection in place: the raster move by successive clicks
// (33362), the free rotation by a centre and two directions (33376) and the fixed rotation
// by the shared angle (33377), and the copy of a window of the view to the clipboard as a
// picture (33360).
#pragma once

#include "app/operate.h"

namespace quillarc {

// The fixed rotation angle in degrees (10 at start), shared with the rotation dialog.
double& LastFixedAngle();

// Rotates the document's selection about centre by angle (radians, anticlockwise on the
// screen) as one undo step: the raster selection of the current layer in raster mode,
// the selected figures (moved to the end of the figure list) in vector mode. 0 when
// nothing was rotated.
int RotateSelection(CImgPDoc* doc, CDPoint centre, double angle);

class COpMove : public VCKOperate {
 public:
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;

 private:
  CDPoint m_ptFrom;  // world point of the last click
};

class COpRotate : public VCKOperate {
 public:
  std::string GetName() const override { return GetID() == 33377 ? "固定回転" : "自由回転"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  // The fixed rotation opens its angle dialog at once.
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 private:
  // The fixed-angle dialog on the shared angle; true on OK (the angle is stored).
  bool AskAngle();

  CDPoint m_ptCenter;
  CDPoint m_ptStart;
  CDPoint m_ptEnd;
};

class COpCopyToClipboard : public VCKOperate {
 public:
  std::string GetName() const override { return "クリップボードへコピー"; }
  std::string GetShortPrompt() const override { return m_nStep == 1 ? "2点目指定" : "1点目指定"; }
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 private:
  CDPoint m_corner1;  // world points of the two corners
  CDPoint m_corner2;
};

}  // namespace quillarc
