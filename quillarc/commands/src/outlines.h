// The regular polygon by radius, corner count and rotation placed at its centre (33527),
// and the parallel lines along a clicked path at a full width and a line width (33529).
// Both become separate line figures, one undo step per polygon or path.
#pragma once

#include <vector>

#include "app/operate.h"
#include "figures/figpoly.h"

namespace quillarc {

// The polygon's corners (count + 1, the last equal to the first): angle in degrees
// counter-clockwise on the screen, the sides touching the circle of the radius when
// circumscribed, else the corners on it.
std::vector<CDPoint> PolygonCorners(CDPoint centre, double radius, int corners, double angle, int circumscribed);

// The path's n vertices offset by distance d (positive: to the right of the path on the
// screen); the corners where the offset segments meet. Empty for fewer than 2 vertices.
std::vector<CDPoint> OffsetPath(const std::vector<CDPoint>& vertices, double d, bool closed);

class COpPolygon : public VCKOperate {
 public:
  std::string GetName() const override { return "多角形"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnHover(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  // The values dialog; true on OK (the values taken), false on Cancel (nothing changed).
  bool EditShape();

  CDPoint m_centre;
  double m_radius = 100.0;
  int m_corners = 3;
  double m_angle = 0.0;
  int m_circumscribed = 0;
};

class COpParallelLine : public VCKOperate {
 public:
  std::string GetName() const override { return "平行線"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  std::vector<unsigned> GetOptionControls() const override;
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int OnCmdLineOption(unsigned id) override;
  void OnFiguresChanged() override;
  bool EditWidths();
  bool IsClosed() const;

  double m_fullWidth = 10.0;
  double m_lineWidth = 5.0;

 private:
  int FixedCount() const { return m_nStep >= 3 ? m_nStep - 2 : 0; }
  int Finish();
  // The fixed vertices and one moving vertex; never committed itself.
  std::vector<CDPoint> m_path;
  CDPoint m_first;
};

}  // namespace quillarc
