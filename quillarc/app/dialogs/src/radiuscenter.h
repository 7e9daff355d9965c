// The radius-and-centre dialog (311): a circle's radius and centre shown in the display
// unit at real size (divided by the drawing scale, except in pixels), Y measured upward
// from the bottom of the page.
#pragma once

#include "geometry/geometry.h"
#include "qui/dialog.h"

namespace quillarc {

class CDlgRadiusCenter : public qui::CDialog {
 public:
  CDlgRadiusCenter();
  bool OnInitDialog() override;
  void OnOK() override;

  int m_unit;
  // In and out, millimetres on the drawing; Y from the bottom edge of the layer.
  double m_radiusMm = 0, m_xMm = 0, m_yMm = 0;
  double m_xDpi = 200, m_yDpi = 200;
  // The allowed centres, millimetres at real size.
  CBBox m_range;
  double m_scaleRatio = 1.0;

 private:
  double ToShown(double mm, double dpi) const;
  double FromShown(double shown, double dpi) const;
  double MaximumShown(double mm, double dpi) const;
  // What the fields showed at opening: an untouched field hands back its exact value.
  double m_shownRadius = 0, m_shownX = 0, m_shownY = 0;
};

}  // namespace quillarc
