// The circle and arc commands define a circle the same way: from clicked or typed
// points, a typed radius and picked elements (figures the circle must touch), one step
// each. COpCircleBase holds those steps for both families; the circle commands commit
// the circle, the arc commands go on to take its start and its end.
//
// The eleven forms, as circle id / arc id: radius and centre 33540/33560, centre and a
// point 33541/33561, centre and element 33542/33562, radius and two points 33543/33563,
// radius and two elements 33544/33564, radius, element and point 33545/33565, two
// points as a diameter 33546/33566, three points 33547/33567, three elements
// 33550/33568, two points and an element 33548/33569, two elements and a point
// 33549/33570.
#pragma once

#include "app/operate.h"
#include "figures/linefigs.h"

namespace quillarc {

enum class CircleForm {
  kRadiusCentre,
  kCentrePoint,
  kCentreTangent,
  kRadius2Pt,
  kRadius2Tan,
  kRadiusTanPt,
  kTwoPoints,
  kThreePoints,
  kThreeTangents,
  kTwoPointsTangent,
  kTwoTangentsPoint,
};

class COpCircleBase : public VCKOperate {
 public:
  std::string GetName() const override;
  int GetPointKind() override;
  void OnFiguresChanged() override;

 protected:
  COpCircleBase();
  CircleForm Form() const;
  // The typed radius comes first (step 0).
  bool RadiusFirst() const;
  // The number of steps that define the circle.
  int GetCircleStepCount() const;
  // Where the point of a step is kept: steps count from the radius step, slots from
  // the first point.
  int Slot(int step) const { return step - (RadiusFirst() ? 1 : 0); }
  bool ElementStep(int step) const;
  bool IsArc() const { return GetID() >= 33560; }
  // The prompt of a circle step: 0 short, 1 long.
  const char* CirclePrompt(int which) const;

  enum class Click { kIgnored, kFailed, kNextStep, kCircleDone };
  // A click in a circle step: the same point as an earlier one is ignored; an element
  // step needs a new element; the last step needs the construction to succeed. With Ctrl
  // held on the click that completes the circle, its radius and centre dialog opens.
  Click CircleClick(unsigned flags, CDPoint p);
  // The rubber band of a circle step follows the mouse.
  void CircleDrag(unsigned flags, CDPoint p);
  // The typed radius of step 0.
  int EnterRadius();
  // The elements picked so far, the rubber line and the construction circle.
  void DrawCircleFeedback(CDC* dc);
  // Back to a step: the elements picked there and later are forgotten.
  void BackTo(int step, bool moveCursor);
  void ForgetElements(int fromSlot);

  CFigCirc m_circle;
  bool m_bCircleOk = false;
  double m_radius = 0.0;  // the typed radius
  CDPoint m_pt[10];
  CFigure* m_pElem[3] = {};

 private:
  // The circle of the last step through p (with its element and pick point in element
  // steps; the pick becomes the foot of the centre-and-element form).
  bool Solve(CDPoint p, CFigure* element, CDPoint* pick, bool click);
};

class COpCircle : public COpCircleBase {
 public:
  std::string GetShortPrompt() const override { return CirclePrompt(0); }
  std::string GetPrompt() const override { return CirclePrompt(1); }
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
};

}  // namespace quillarc
