// Character recognition of a rectangle (33756): the rectangle is given by its base line
// (two points) and its height (a third point) in any orientation; the raster inside it on
// the current layer is read into text figures, by the outside OCR engine when it is there,
// else by the built-in recognition with its confirmation dialog, as one undo step.
#pragma once

#include "app/operate.h"

namespace quillarc {

struct CRasterLayer;

class COpTextRecog : public VCKOperate {
 public:
  std::string GetName() const override { return "文字認識変換"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

  // The foot of q on the ray from p2 perpendicular to the base line p1-p2, on the side of
  // (p2.y - p1.y, p1.x - p2.x); a foot behind p2 is p2.
  static CDPoint ProjectToPerpendicular(CDPoint p1, CDPoint p2, CDPoint q);

  // The rectangle P1, P2, P3, P4, P1 and its base line's angle (radians in [0, 2 pi), y up).
  const CDPoint* Corners() const { return m_pt; }
  double Angle() const { return m_angle; }

 private:
  void ComputeExtent();
  // Takes the four corner triangles between the extent box and a tilted rectangle out of
  // the layer's pick; 0 when the rectangle lies along the axes.
  int ClipSelectionToRect(CRasterLayer* layer);
  void Recognize(CRasterLayer* layer);
  void RecognizeBuiltIn(CRasterLayer* layer);
  void RecognizeOcr(CRasterLayer* layer);

  CDPoint m_pt[5];
  int m_side[2] = {0, 0};  // base and height in device units
  double m_angle = 0.0;
  CDPoint m_min, m_max;
  int m_extent[2] = {0, 0};  // width and height in device units
};

}  // namespace quillarc
