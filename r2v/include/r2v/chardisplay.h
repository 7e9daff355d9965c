// The character recognition's display state and the display functions its callers are
// handed. The recognition fills the state before it calls its caller about a character or a
// stored sample; the state is valid for that call only. The raster edit engine supplies the
// functions (they draw its images), setting them here before it starts the recognition.
#pragma once

#include <cstdint>

#include "rastkit/rastkit.h"

struct CharDisplayState {
  std::int32_t centreX = 0, centreY = 0;  // the character's reference point, image pixels
  std::int32_t unit = 0;                  // size unit u: the area shown is 10u x 10u
  std::int32_t pointCount = 0;
  gPoint* points = nullptr;                     // the character's black pixels
  const signed char* const* pattern = nullptr;  // 20 columns of 20 cells, -1 black; or none
};

// Each draws into the caller's area of width x height device pixels through its run routine.
struct CharDisplayFunctions {
  int (*showRaster)(int width, int height, rastLineDrawFn run) = nullptr;
  void (*showPoints)(int width, int height, rastLineDrawFn run) = nullptr;
  void (*showReferencePattern)(int width, int height, rastLineDrawFn run) = nullptr;
  void (*showNothing)() = nullptr;
};

inline CharDisplayState gCharDisplay;
inline CharDisplayFunctions gCharDisplayFunctions;
