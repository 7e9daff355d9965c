// The arc commands. Eleven (33560 to 33570) define a construction circle as the circle
// commands do and then take the arc's start and end on it, by a click or a typed angle;
// the twelfth (33571) takes start, end and a point the arc passes through.
#pragma once

#include "circles.h"

namespace quillarc {

// The angle typed in the start or end step of an arc, -360 to 360 degrees, in radians;
// 0 when the bar shows an error instead.
int ReadTypedAngle(VCKOperate* command, double* radians);

class COpArc : public COpCircleBase {
 public:
  COpArc();
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  // The construction circle while the start and end are taken.
  CFigure* GetSnapExtraFigure() override;
  void OnFiguresChanged() override;

 private:
  // The arc on the construction circle from the direction of a to that of b,
  // anticlockwise on the page; false for no circle or a equal to b.
  bool SetArcEnds(CDPoint a, CDPoint b);

  CFigArc m_arc;
};

class COpArc2PtDir : public VCKOperate {
 public:
  COpArc2PtDir();
  std::string GetName() const override { return "２点と方向点弧"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 private:
  // The arc from the start to the end through d; false when the three points make no
  // circle.
  bool Through(CDPoint d);

  CFigArc m_arc;
  CDPoint m_start;
  CDPoint m_end;
  CDPoint m_dir;
};

}  // namespace quillarc
