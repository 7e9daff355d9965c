// The circle commands from points and a typed radius: radius and centre (33540), centre
// and a point on the circle (33541), radius and two points (33543), two points as the ends
// of a diameter (33546) and three points on the circle (33547).
#pragma once

#include "app/operate.h"
#include "figures/linefigs.h"

namespace quillarc {

class COpCircle : public VCKOperate {
 public:
  COpCircle();
  std::string GetName() const override;
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 private:
  // Commands that ask for the radius first.
  bool RadiusFirst() const { return GetID() == 33540 || GetID() == 33543; }
  // The circle of the last step through p; false when p makes none.
  bool Construct(CDPoint p);
  void Commit(CDPoint last);

  CFigCirc m_circle;
  CDPoint m_pt[2];
  double m_radius = 0.0;  // the typed radius of the radius-first commands
};

}  // namespace quillarc
