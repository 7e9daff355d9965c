/*
 * Bounds a measurement by its three points and finds the offset that stretches it to a wanted
 * value.
 */
#include "figures/figmeasure.h"

namespace quillarc {

int CFigMeasure::GetExtent(CBBox* out) const {
  const CDPoint pts[3] = {m_point1, m_point2, m_linePoint};
  GetPointsBounds(3, pts, out);
  return 1;
}

CDPoint CFigMeasure::GetStretchOffset(double v) const {
  CDPoint d = m_point2 - m_point1;
  if (m_mode == 0) d.y = 0.0;
  if (m_mode == 1) d.x = 0.0;
  // With 10 measured and 15 wanted, the offset is half the remaining vector.
  return d * ((v - m_measured) / m_measured);
}

}  // namespace quillarc
