// The ellipse from three points (33580): the ends of one axis and a point whose distance
// from that axis is the other semi-axis; the elliptic arc (33581) then takes its start
// and end as directions from the centre, by clicks or typed angles.
#pragma once

#include "app/operate.h"
#include "figures/linefigs.h"

namespace quillarc {

class COpEllipse3Pt : public VCKOperate {
 public:
  COpEllipse3Pt();
  std::string GetName() const override { return "3点楕円"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 protected:
  // The ellipse on the axis from the first to the second point; b from the shape point.
  void SetAxis();
  void SetShape(CDPoint shape);

  CFigOval m_oval;
  CDPoint m_pt[5];  // first, second, shape point; the arc's start and end
};

class COpEllipticArc3Pt : public COpEllipse3Pt {
 public:
  COpEllipticArc3Pt();
  std::string GetName() const override { return "3点楕円弧"; }
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  // The ellipse while the start and end are taken.
  CFigure* GetSnapExtraFigure() override { return m_nStep >= 3 ? &m_oval : nullptr; }

 private:
  // The arc of the ellipse between the rays from its centre through start and end.
  void BuildArc();

  CFigEArc m_arc;
};

}  // namespace quillarc
