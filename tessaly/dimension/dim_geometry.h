// Measures of the figures inside a dimension's block.
#pragma once

#include "db/geometry.h"
#include "tessaly/tessaly.h"

namespace tessaly {

// The middle of the box around every TEXT and MTEXT of the block, in block
// coordinates, each text measured by its style's font widths; false, with
// (0, 0), when the block holds no text.
bool dimBlockTextMiddle(int slot, const Cts* block, Point2D* middle);
// The same middle, (0, 0) without a text.
Point2D analyzeDimBlockGeometry(int slot, const Cts* block);

}  // namespace tessaly
