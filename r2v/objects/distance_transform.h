// Distance transform: every pixel of a frame gets 10 x its 10/14 chamfer distance to the
// nearest white pixel (10 per straight step, 14 per diagonal step; outside the runs and the
// frame is white). Values saturate at 32760, about 3,276 pixels deep into a black area, so
// that bit 15 stays free for the later stages' marks.
#pragma once

#include "objects/frames.h"

// Fills the value arrays and answers the frame. Out of memory: the frame is freed, then
// "VrDistTransform - Insufficient memory" (level 6, code 6); null where the handler returns.
VrFrame* VrDistTransform(VrFrame* frame);

// Distances stop here, below bit 15, which the later stages use as their mark: a filled
// area more than about 3270 pixels deep would otherwise read as marked.
inline constexpr std::int32_t VR_DISTANCE_MAX = 32760;
