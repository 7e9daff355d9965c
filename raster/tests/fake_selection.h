// Stand-ins for the raster selection entries and the CAD driver, built on the test's own
// 8-connected labelling of the pixels: objects are flood-filled, strokes, lines, circles and
// arcs are the object under a point of the traced shape, speckles and window objects are
// filtered by their box. Each records how it was called; a memory failure of the kit
// leaves the source as it was and answers 0 with the kit's error 1.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/reditservices.h"

struct FakeCalls {
  int calls = 0;                 // selection calls
  std::int32_t widthHint = -99;  // of the last line, circle or arc selection
  gExtents window{};             // of the last object, polyline, window-object or speckle selection
  double width = 3.7;            // width the line, circle and arc selections report
  bool findNothing = false;      // line, circle and arc selections find nothing
  // The CAD driver's answer and the entities it reports: kind followed by its values in
  // pixels (scaled by 1024 when handed to the result callback).
  std::int32_t cadStatus = 0;
  std::vector<std::vector<std::int32_t>> entities;
  int cadCalls = 0;
};
extern FakeCalls gFake;

// Every selection entry and the CAD driver.
ReditServices FakeServices();
