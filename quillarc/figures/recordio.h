// Field helpers shared by the figure records.
#pragma once

#include <cmath>
#include <initializer_list>

#include "geometry/points.h"
#include "qbase/binio.h"

namespace quillarc {

inline void WritePoint(qbase::ByteWriter& out, CDPoint p) {
  out.F64(p.x);
  out.F64(p.y);
}

inline CDPoint ReadPoint(qbase::ByteReader& in) {
  double x = in.F64();
  double y = in.F64();
  return {x, y};
}

// Records with a coordinate, length or angle that is not a finite number are refused:
// such a value would reach every later computation on the figure.
inline bool AllFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace quillarc
