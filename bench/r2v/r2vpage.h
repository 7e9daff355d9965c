// A scan converted the way the program converts it (CAD or MAP through the recognition
// front end into figures), its figures read back as page geometry in millimetres with the
// origin at the page's bottom-left corner and y up, and written as DXF.
#pragma once

#include <string>
#include <vector>

#include "r2v/rastr2v.h"

namespace r2vpage {

struct Pt {
  double x = 0, y = 0;
};

// kind 'L' line (a, b), 'A' arc (centre, radius, anticlockwise from start to end angle in
// degrees), 'C' circle, 'P' polyline (points).
struct Prim {
  char kind = 'L';
  Pt a, b;
  Pt centre;
  double radius = 0, start = 0, end = 0;
  std::vector<Pt> points;
  double width = 0;  // mm, 0 when unknown
};

struct Options {
  int map = 0;           // 0 CAD, 1 MAP
  int promote = 1;       // CAD alignment promotion (the batch converter's GAP)
  double smoothing = 5;  // MAP
  int rectify = 0;       // CAD: lines rectified to the page's axes, as the batch converter does
};

// Converts the image; false when the conversion failed.
bool Convert(rastImage image, const Options& options, std::vector<Prim>* out);
bool WriteDxf(const std::string& path, const std::vector<Prim>& prims);

}  // namespace r2vpage
