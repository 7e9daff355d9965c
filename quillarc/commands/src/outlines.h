// The rectangle of given width, height and rotation placed by one point (33526),
// the regular polygon by radius, corner count and rotation placed at its centre (33527),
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

// The rectangle's outline (five points, the last equal to the first) placed at p: p is its
// lower-left corner when lowerLeft is set, else its centre; angle in degrees counter-clockwise
// on the screen. Corners run lower-left, upper-left, upper-right, lower-right at angle 0.
std::vector<CDPoint> RectangleCorners(CDPoint p, double width, double height, double angle, int lowerLeft);

class COpRect2Side : public VCKOperate {
 public:
  std::string GetName() const override { return "2辺長さ矩形"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  // The command holds no figures: a change of the list leaves its values and step.
  void OnFiguresChanged() override {}
  void ComputeCorners(CDPoint p);
  // The values dialog; true on OK (the values taken, the outline placed at the mouse).
  bool EditShape();

  std::vector<CDPoint> m_outline = std::vector<CDPoint>(5);
  double m_width = 100.0;
  double m_height = 100.0;
  double m_angle = 0.0;
  int m_lowerLeft = 0;
};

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
