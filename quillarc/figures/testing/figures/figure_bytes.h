// The bytes a figure record and a figure list's block are written as, for tests that compare
// what is written and read back.
#pragma once

#include <cstdint>
#include <vector>

#include "figures/figgroup.h"
#include "figures/figure.h"
#include "qbase/binio.h"

namespace quillarc::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes RecordOf(const CFigure& f) {
  qbase::ByteWriter w;
  f.Write(w);
  return w.take();
}

inline Bytes BlockOf(const CFigGroup& list, FigureFileVersion v) {
  qbase::ByteWriter w;
  list.WriteBlock(w, v);
  return w.take();
}

}  // namespace quillarc::testing
