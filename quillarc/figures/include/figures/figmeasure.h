// The measure figure: the temporary dimension the measure-change commands show. It is
// never saved and never made from a type code; its drawing stores the measured value.
#pragma once

#include "figures/figure.h"

namespace quillarc {

class CFigMeasure : public CFigure {
 public:
  int GetType() const override { return kFigMeasure; }
  int GetDataSize() const override { return 76; }
  // The box of the three points.
  int GetExtent(CBBox* out) const override;

  // The displacement that turns the measured value into v: (second - first), with y
  // dropped for mode 0 and x for mode 1, times (v - measured) / measured. The measured
  // value must not be 0.
  CDPoint GetStretchOffset(double v) const;

  CDPoint m_point1;
  CDPoint m_point2;
  CDPoint m_linePoint;  // where the dimension line lies
  double m_measured = 0.0;
  std::int32_t m_mode = 0;  // 0 horizontal, 1 vertical, 2 aligned
  std::int32_t m_measureOnly = 0;
};

}  // namespace quillarc
