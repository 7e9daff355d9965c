// Lines and the end segments of polylines stretched to a target element (33747 along
// their own direction, 33748 made horizontal, 33749 made vertical): the far end stays,
// the near end moves to where the stretch line meets the target. With a line target a
// fence drawn across several lines stretches them all in one undo step.
#pragma once

#include <vector>

#include "app/operate.h"

namespace quillarc {

// The points where the stretch line s0-s1 (mode 1 horizontal, 2 vertical through s0,
// 0 as it runs) meets the target, on the target's whole carrier: the extensions of a
// polyline's segments and the full circle or ellipse count.
std::vector<CDPoint> IntersectStretchLine(CDPoint s0, CDPoint s1, const CFigure& target, int mode);

class COpStretchToElement : public VCKOperate {
 public:
  std::string GetName() const override;
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int OnLButtonUp(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int GetPointKind() override { return 2; }
  void OnFiguresChanged() override;

 private:
  // The figure's extent joins the part of the views to repaint; the repaint of that part
  // (of all of them when none was noted).
  void NoteChanged(int index);
  void RepaintChanged();
  CBBox m_dirty;
  int Mode() const { return GetID() == 33748 ? 1 : GetID() == 33749 ? 2 : 0; }
  int PickTarget(CDPoint p);
  int PickFigure(CDPoint p);
  int Stretch(CDPoint p);
  void StretchFenced();
  void DropPicked();

  int m_nKind = -1;
  CFigure* m_pTarget = nullptr;
  std::vector<int> m_indices;
  std::vector<CDPoint> m_candidates;
  CDPoint m_ptFixed;
  CDPoint m_ptMoving;
  bool m_movesFirstVertex = false;  // of a polyline: its first vertex, else its last
  int m_bFence = 0;
  bool m_typed = false;  // typed points pick one figure; they draw no fence
  CDPoint m_ptFenceStart;
  CDPoint m_ptFenceEnd;
};

}  // namespace quillarc
