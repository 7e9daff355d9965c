// Test support: whether two images hold the same pixels.
#pragma once

#include "rastkit/rastkit.h"

namespace rastkit::testing {

// Same size and the same black pixels, compared tile by tile (no pixel walk, so large
// images are cheap); two missing images are the same, one missing image is not.
inline bool SamePixels(rastImage a, rastImage b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (rastGetImageWidth(a) != rastGetImageWidth(b) || rastGetImageHeight(a) != rastGetImageHeight(b)) return false;
  rastImage difference = rastCopyImage(a);
  const bool same = difference && rastXorImage(difference, b, 0) == 1 && rastImageIsAllWhite(difference) == 1;
  rastFreeImage(difference);
  return same;
}

}  // namespace rastkit::testing
