// Field helpers shared by the figure records.
#pragma once

#include "figures/points.h"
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

inline bool InRange(int value, int count) { return value >= 0 && value < count; }

}  // namespace quillarc
