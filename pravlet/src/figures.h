// What both readers of the preview share: the placement of block items, and points as
// the drawing's point style shows them.
#pragma once

#include <QPointF>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render.h"

namespace pravlet {

// x' = a x + b y + c, y' = d x + e y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
  QPointF operator()(double x, double y) const { return {a * x + b * y + c, d * x + e * y + f}; }
  QPointF operator()(QPointF p) const { return (*this)(p.x(), p.y()); }
  Affine operator*(const Affine& o) const {
    return {a * o.a + b * o.d, a * o.b + b * o.e, a * o.c + b * o.f + c,
            d * o.a + e * o.d, d * o.b + e * o.e, d * o.c + e * o.f + f};
  }
  static Affine Move(double x, double y) { return {1, 0, x, 0, 1, y}; }
  static Affine Turn(double degrees) {
    const double r = degrees * 3.14159265358979323846 / 180, cs = std::cos(r), sn = std::sin(r);
    return {cs, -sn, 0, sn, cs, 0};
  }
  static Affine Scale(double x, double y) { return {x, 0, 0, 0, y, 0}; }
  double Det() const { return a * e - b * d; }
  // Whether circles stay circles (a turn and one scale, mirrored or not).
  bool Similar() const {
    const double s1 = a * a + d * d, s2 = b * b + e * e;
    return std::abs(s1 - s2) <= 1e-9 * std::max(s1, s2) && std::abs(a * b + d * e) <= 1e-9 * std::max(s1, s2);
  }
};

// The placement of a block's items by a reference: the base point to the insertion
// point, scaled (a zero scale counts 1), turned (degrees), moved by the cell of an array.
Affine BlockPlacement(QPointF insertion, QPointF base, double xScale, double yScale, double rotation,
                      QPointF cell = {});

// A circle or an arc (radians, anticlockwise) placed: kept as an arc where the
// placement keeps circles round, else as a chain of points.
void AddPlacedArc(const Affine& place, QPointF centre, double radius, double start, double sweep, bool full, int colour,
                  std::vector<DisplayObject>* out);

// A SOLID or TRACE by its corners in outline order: with the fill mode on, an area
// filled that keeps its outline, so that one narrower than a pixel still shows; with
// it off, the outline alone.
DisplayObject SolidObject(std::vector<QPointF> corners, bool fillMode, int colour);

// A 3DFACE by its four corners (x and y): its edges from each corner to the next, those
// whose bit in hidden (1 the first edge .. 8 the fourth) is set left out.
void AddFace(const QPointF (&corners)[4], int hidden, int colour, std::vector<DisplayObject>* out);

// A vertex of a mesh POLYLINE: its place (x and y), its flags (70) and, for a face record
// of a polyface mesh, the indexes (1-based) of the face's corners (71 .. 74; negative: the
// edge from that corner on is invisible; 0: no further corner).
struct MeshVertex {
  QPointF at;
  int flags = 0;
  int indexes[4] = {0, 0, 0, 0};
};

// The wires of a mesh POLYLINE (flags 70, its own vertex counts m and n, 71 and 72), placed,
// at most room objects; false when it had more. A polygon mesh (flag 16) is m rows of n
// vertices: each row a chain, closed with flag 32, and each column a chain, closed with
// flag 1. A polyface mesh (flag 64) draws the visible edges of its faces (vertices with
// flag 128 but not 64) between its corner vertices (flag 64), in their order.
bool AddMesh(int flags, int m, int n, const std::vector<MeshVertex>& vertices, const Affine& place, int colour,
             std::size_t room, std::vector<DisplayObject>* out);

// A point is drawn first as a dot (a chain of two equal points); once the drawing's
// extents are known, ShapePoints turns the dots at the given indexes of
// drawing->objects into the figure of the point style: mode ($PDMODE) 0 a dot, 2 a
// cross, 3 an x, 4 a tick upwards, other low values nothing but the dot; 32 adds a
// circle and 64 a square about it. The size ($PDSIZE) is in drawing units when
// positive, else a percentage of the extents' height (0: 5 %). Mode 1 (no dot) is the
// reader's: it adds no dot then.
void ShapePoints(int mode, double size, const std::vector<std::size_t>& dots, Drawing* drawing);

// A TEXT, ATTRIB or ATTDEF placed, from its insertion point (group 10), alignment point
// (11, when the entity has one), height, rotation (degrees), width factor (0: 1),
// generation flags (71: 2 backward, 4 upside down) and justification (72 horizontal, 73
// or an attribute's 74 vertical). A justification ezdxf does not know, or one without
// alignment point, is left at the baseline.
DisplayText SingleLineText(const Affine& place, QPointF insertion, const QPointF* alignment, double height,
                           double rotation, double widthFactor, int generation, int horizontal, int vertical,
                           std::string text, int colour);

}  // namespace pravlet
