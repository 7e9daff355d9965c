// Pixel references written by tools/raster/make_fixtures.py into testdata/raster/.
#pragma once

#include <string>
#include <vector>

#include "raster/redit.h"

struct PixelFixture {
  std::vector<std::string> rows;  // '#' black, '.' white
  std::vector<gPoint> vertices;   // the shape drawn, where the file gives one
};

// Fails the running test with a clear message when the file is missing.
PixelFixture LoadPixelFixture(const std::string& name);
