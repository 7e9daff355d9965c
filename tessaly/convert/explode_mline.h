// MLINE explosion: the elements of a multiline as LINEs, with its joints, caps
// and fill, from its MLINESTYLE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

struct MlineStyleElement {
  int32_t linetype;  // string ID
  int32_t colour;
  double offset;
};

struct MlineStyleInfo {
  std::string name;
  bool fill = false;
  int32_t fillColour = 256;
  bool joints = false;
  bool startLineCap = false, startInnerArcs = false, startRoundCap = false;
  bool endLineCap = false, endInnerArcs = false, endRoundCap = false;
  // Highest offset first; equal offsets keep their order.
  std::vector<MlineStyleElement> elements;
};

// The style of the name ("STANDARD" when empty) from the slot's MLINESTYLE list,
// with the MLINE colour of CNV_ENTI_COL when COL_CNV asks for it.
MlineStyleInfo readMlineStyle(int slot, const char* name);

// Replaces the MLINE at the position by LINE, ARC and SOLID entities: mode 1
// inside a new block "MLINE_<n>" inserted in its place, mode 0 in place. An
// open MLINE of fewer than two vertices is removed with a log line.
void explodeMline(int slot, int listKind, int record, int index, int mode);

void installMlineExplosion();

}  // namespace tessaly
