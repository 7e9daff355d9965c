// Control-point correction: the triangulation of the control points and the warp command.
#pragma once

#include <cstdint>

#include "raster/redit.h"

// One triangle of the triangulation, with the affine map from its source corners onto its
// destination corners (normalised coordinates).
struct WarpTriangle {
  double a11, a12, a13, a21, a22, a23;
  double det;     // of the source corners
  double invDet;  // 1 / (a11 a22 - a12 a21)
  const gPoint* src[3];
  const gPoint* dst[3];
  WarpTriangle* nb[3];    // nb[i] lies across the edge from corner i to corner (i + 1) mod 3
  WarpTriangle* next;     // the triangulation's list
  WarpTriangle* allNext;  // every triangle made, for freeing
  bool dead;              // taken out of the list by a flip
};

struct WarpTriangulation {
  WarpTriangle* head = nullptr;
  WarpTriangle* tail = nullptr;
  WarpTriangle* all = nullptr;
  gPoint* corners = nullptr;  // (0, 0), (0, 1), (1, 1), (1, 0)
};

// Normalises the record's points in place (x / width, y / height) and builds the Delaunay
// triangulation of the source points and the four corners; pairs whose source lies outside
// the image are ignored. False when memory ran out (free the triangulation all the same).
bool reditBuildWarpTriangulation(reditWarp* record, double width, double height, WarpTriangulation* triangulation);
void reditFreeWarpTriangulation(WarpTriangulation* triangulation);

// Code 103: 0 (also for no pairs or another mode), 20 without a page, 24 for bad points, 27
// when memory runs out (the page unchanged).
std::int32_t reditWarpCommand(reditWarp* record);
