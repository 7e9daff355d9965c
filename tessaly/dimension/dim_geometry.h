// Measures of the figures inside a dimension's block.
#pragma once

#include "db/geometry.h"
#include "tessaly/tessaly.h"

namespace tessaly {

// The middle of the box around every TEXT of the block, in block coordinates,
// each text measured by its style's font widths; (0, 0) without a TEXT.
Point2D analyzeDimBlockGeometry(int slot, const Cts* block);

}  // namespace tessaly
