// Object search: deletes noise objects from the grabber's set and moves text-sized objects
// into a second set, by the limits of the recognition parameters (NoiseMin/NoiseMax,
// TextMin/TextMax, TextOption). Sizes are those of an object's box.
//
// Out of memory is fatal to the job: "vrobjsch - Insufficient memory" (level 6, code 6),
// the grabber's set then still the caller's; where the fatal handler returns, null.
#pragma once

#include <cstdint>

#include "objects/object_grabbing.h"
#include "jobs/recognition_parameters.h"

struct VrObjectSets {
  std::uint32_t min_x;
  std::uint32_t max_x;
  std::uint32_t min_y;
  std::uint32_t max_y;
  double resolution;
  VrObjectSet* main;   // the grabber's set, filtered in place
  VrObjectSet* small;  // text-sized objects: by TextOption 2 in its object list, 1 in its secondary list
};

// Filters `set` and answers the two sets; `set` becomes the result's main set.
VrObjectSets* VrObjectSearch(VrObjectSet* set, const vrRecogParam* param);
// Frees the result with both sets and every object in them.
void VrFreeObjectSets(VrObjectSets* sets);
