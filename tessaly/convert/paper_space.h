// One flat paper-space drawing from a drawing with a layout: every viewport of
// the layout becomes a block of the model-space geometry it shows, placed in
// paper space and clipped to its rectangle, inserted where the viewport was and
// framed by its border; a drawing without viewports gets its model space as one
// block. The pieces are public for their tests.
#pragma once

#include <array>
#include <utility>

#include "db/geometry.h"
#include "tessaly/tessaly.h"

namespace tessaly {

// Replaces the model space of a slot by blocks seen through the viewports:
// ENTITIES ends with the paper-space entities (the paper-space VIEWPORT with ID
// 1 among them), then per viewport that is on an INSERT of its block
// "VIEWPORT_ID<id>" and its border; without such viewports one INSERT of the
// whole model space as block "VIEWPORTLESS". Every reference is exploded on
// the way, and so is whatever a viewport cannot show as it is.
void combineSpaces(int slot);
// Installs combineSpaces as the conversion job's step.
void installPaperSpaceStep();

// 1 unless the paper-space attribute (67) is present and 1.
int isModelSpaceDat(const CommonAttr& attr);

// Explodes the ENTITIES of the slot into simple entities (lines, arcs, texts...).
// The explosions are asked for only when the slot holds what they act on.
void explodeModelSpace(int slot);

// 0 when the data set's layer (absent: "0") is frozen in the viewport, else 1.
int isLayerShownInViewport(const Dat& dat, const Dat& viewport);

// The identity placement with the data set's layer, colour and linetype (absent:
// "0", 256 and BYLAYER, also standing for BYLAYER), in paper space.
void initContextFromDat(PlacementContext& context, const Dat& dat);

// The placement that maps the data set from model space into the viewport's
// paper-space image: the view's scale, rotation and tilt, the view target and
// centre, the twist and the viewport's centre. stack receives the six
// contexts it is made of (the order in which they apply is 5 to 0).
void viewportTransform(PlacementContext& result, PlacementContext stack[6], const Dat& dat, const Dat& viewport);

// The viewport's rectangle: centre (10, 20) plus and minus half its width (40)
// and height (41).
struct ViewportBox {
  double xmin, ymin, xmax, ymax;
};
struct BoxEdge {
  Point2D from, to;
};
// The four edges counter-clockwise from the lower left corner: the inside is on their left.
using BoxEdges = std::array<BoxEdge, 4>;
ViewportBox viewportBox(const Dat& viewport);
BoxEdges boxEdges(const ViewportBox& box);

// Inside or on the border.
int pointInBox(Point2D p, const ViewportBox& box);
// Cuts the segment at the edges it crosses; 1 when something of it is left in
// the box (within 1e-6), 0 when it lies outside.
int clipSegmentToBox(Point3D& start, Point3D& end, const BoxEdges& edges);
// 1 with the two points where the unbounded line p1 p2 meets the box border,
// 0 when it meets it fewer or more times (a corner counts once).
int lineBoxIntersections(Point2D p1, Point2D p2, const BoxEdges& edges, Point2D* q1, Point2D* q2);
// The point of a circle halfway from angle a to angle b counter-clockwise (radians).
Point2D arcMidPoint(Point2D centre, double radius, double a, double b);
// Adds an angle to split points sorted counter-clockwise from start (radians).
void insertArcSplitPoints(double* angles, int& count, double start, double angle);
// The ARC pieces of an ARC or CIRCLE inside the box, built in the work array
// from index at: their number (0 when nothing is inside), or -1 when the curve
// lies wholly inside and is kept as it is.
int clipArcToBox(int at, const Dat& curve, const BoxEdges& edges, const ViewportBox& box);

// A growing array of data sets that owns them.
struct DatList {
  Dat* dats = nullptr;
  int count = 0;
  int capacity = 0;

  DatList() = default;
  DatList(DatList&& other) noexcept { *this = std::move(other); }
  DatList& operator=(DatList&& other) noexcept;
  DatList(const DatList&) = delete;
  DatList& operator=(const DatList&) = delete;
  ~DatList() { clear(); }

  // Takes over the data set (the source is zeroed, nothing is copied).
  void take(Dat& dat);
  // Frees every data set and the array.
  void clear();
};
// Keeps of the data sets what the viewport's rectangle shows, cut to it.
void clipToViewport(DatList& dats, const Dat& viewport);

// Appends the viewport's border to ENTITIES: a closed POLYLINE around its
// rectangle on its layer, linetype and colour, in paper space.
void addViewportBorder(int slot, const Dat& viewport);

}  // namespace tessaly
