// Orientation of a candidate at one end of an arc run: which of its ends joins the run and
// which becomes the run's new end, and whether it continues the run's circle beyond that
// end at all (pixel form).
#pragma once

#include <cstdint>

#include "database/records.h"

// The run is an arc record (its circle in the carrier, its start and end points); side 0 is
// the run's end, another value its start. 1 with the near and far ends of the candidate
// (packed: x in the low, y in the high 16 bits), or 0 when the candidate does not continue
// the run.
int Get_near_and_far_points(const V_Record* run, const V_Record* candidate, int side, std::uint32_t* near,
                            std::uint32_t* far);
