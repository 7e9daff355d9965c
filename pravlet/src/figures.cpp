/*
 * Turns drawing entities into display objects and texts. Block references, arcs, meshes and
 * single-line texts go through an Affine that carries them to drawing coordinates, whereas
 * SolidObject and AddFace take their corners as given and apply no placement. Results are returned
 * or appended to the caller's vector. ShapePoints comes last: it rewrites dots already in the
 * drawing, needs the extents settled for relative sizes, and finds the dots by index, so objects
 * must not be reordered before it runs.
 */
#include "figures.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace pravlet {

// The product applies right to left: base to origin, scale, cell, turn, insertion. The cell comes
// after the scale, so array spacing is turned but not scaled. With base (1,0), scale 2, cell
// (10,0), turn 90 and insertion (5,5), the point (2,0) goes to (2,0), (12,0), (0,12) and ends at
// (5,17).
Affine BlockPlacement(QPointF insertion, QPointF base, double xScale, double yScale, double rotation, QPointF cell) {
  return Affine::Move(insertion.x(), insertion.y()) * Affine::Turn(rotation) * Affine::Move(cell.x(), cell.y()) *
         Affine::Scale(xScale == 0 ? 1 : xScale, yScale == 0 ? 1 : yScale) * Affine::Move(-base.x(), -base.y());
}

DisplayObject SolidObject(std::vector<QPointF> corners, bool fillMode, int colour) {
  DisplayObject o = Chain(std::move(corners), true, colour);
  // Reads o.points because corners has been moved from.
  if (fillMode) o.fill.push_back(o.points);
  return o;
}

// Hidden 5 (bits 1 and 4) leaves two open chains, corner 1 to 2 and corner 3 to 0 counted from
// zero; hidden 15 adds nothing.
void AddFace(const QPointF (&corners)[4], int hidden, int colour, std::vector<DisplayObject>* out) {
  if ((hidden & 15) == 0) {
    out->push_back(Chain({corners[0], corners[1], corners[2], corners[3]}, true, colour));
    return;
  }
  for (int k = 0; k < 4; ++k)
    if (!(hidden & (1 << k))) out->push_back(Chain({corners[k], corners[(k + 1) % 4]}, false, colour));
}

bool AddMesh(int flags, int m, int n, const std::vector<MeshVertex>& vertices, const Affine& place, int colour,
             std::size_t room, std::vector<DisplayObject>* out) {
  // Room counts from the size on entry, so objects already in out do not use it up.
  const std::size_t most = out->size() + room;
  auto add = [&](std::vector<QPointF> points, bool closed) {
    if (out->size() >= most) return false;
    out->push_back(Chain(std::move(points), closed, colour));
    return true;
  };
  if (flags & 64) {
    // Corners are gathered in a pass of their own, since face indexes count only these vertices,
    // not the whole list.
    std::vector<QPointF> corners;
    for (const MeshVertex& v : vertices)
      if (v.flags & 64) corners.push_back(place(v.at));
    for (const MeshVertex& v : vertices) {
      if ((v.flags & (64 | 128)) != 128) continue;
      int count = 0;
      while (count < 4 && v.indexes[count] != 0) ++count;
      // A face with an index beyond the corners is skipped whole; this check must precede any call
      // of corner, which does not test its range.
      bool known = count >= 2, visible = true;
      for (int k = 0; k < count; ++k) {
        known = known && static_cast<std::size_t>(std::abs(v.indexes[k])) <= corners.size();
        visible = visible && v.indexes[k] > 0;
      }
      if (!known) continue;
      // The modulo makes corner(count) the first corner again, closing the face. Indexes 1, -2, 3
      // give the edges 1-2 and 3-1.
      auto corner = [&](int k) { return corners[std::abs(v.indexes[k % count]) - 1]; };
      if (visible && count > 2) {
        std::vector<QPointF> loop;
        for (int k = 0; k < count; ++k) loop.push_back(corner(k));
        if (!add(std::move(loop), true)) return false;
        continue;
      }
      // A face of two corners is one edge.
      for (int k = 0; k < (count == 2 ? 1 : count); ++k)
        if (v.indexes[k] > 0 && !add({corner(k), corner(k + 1)}, false)) return false;
    }
    return true;
  }
  if (m < 2 && n < 2) return true;
  // The signs are tested before the casts, as a negative count would become a huge unsigned one.
  // Too few vertices draw nothing but still return true: false means only that room ran out.
  if (m < 1 || n < 1 || vertices.size() < static_cast<std::size_t>(m) * static_cast<std::size_t>(n)) return true;
  auto at = [&](int i, int j) { return place(vertices[static_cast<std::size_t>(i) * n + j].at); };
  for (int i = 0; i < m && n >= 2; ++i) {
    std::vector<QPointF> row;
    for (int j = 0; j < n; ++j) row.push_back(at(i, j));
    if (!add(std::move(row), (flags & 32) != 0)) return false;
  }
  for (int j = 0; j < n && m >= 2; ++j) {
    std::vector<QPointF> column;
    for (int i = 0; i < m; ++i) column.push_back(at(i, j));
    if (!add(std::move(column), (flags & 1) != 0)) return false;
  }
  return true;
}

void ShapePoints(int mode, double size, const std::vector<std::size_t>& dots, Drawing* drawing) {
  const int figure = mode & 31;
  if (dots.empty() || (figure == 0 && !(mode & (32 | 64)))) return;
  double s = size;
  // A size of -10 with extents 200 high gives 20; a size of 0 gives 10. Extents without height
  // fall through to 1.
  if (!(s > 0)) s = drawing->extents.height() * (s < 0 ? -s : 5) / 100;
  if (!(s > 0)) s = 1;
  const double h = s / 2;
  for (std::size_t index : dots) {
    DisplayObject& dot = drawing->objects[index];
    const QPointF at = dot.points.front();
    const int colour = dot.colour;
    std::vector<DisplayObject> pieces;
    if (figure == 0 || figure > 4) pieces.push_back(Chain({at, at}, false, colour));
    if (figure == 2) {
      pieces.push_back(Chain({at - QPointF(h, 0), at + QPointF(h, 0)}, false, colour));
      pieces.push_back(Chain({at - QPointF(0, h), at + QPointF(0, h)}, false, colour));
    }
    if (figure == 3) {
      pieces.push_back(Chain({at - QPointF(h, h), at + QPointF(h, h)}, false, colour));
      pieces.push_back(Chain({at + QPointF(-h, h), at + QPointF(h, -h)}, false, colour));
    }
    if (figure == 4) pieces.push_back(Chain({at, at + QPointF(0, h)}, false, colour));
    if (mode & 32) pieces.push_back(Arc(at, h, 0, 2 * 3.14159265358979323846, true, colour));
    if (mode & 64)
      pieces.push_back(
          Chain({at + QPointF(-h, -h), at + QPointF(h, -h), at + QPointF(h, h), at + QPointF(-h, h)}, true, colour));
    // Reached by figure 1 without circle or square. The emptied object stays in place, since
    // erasing it would shift the later indexes.
    if (pieces.empty()) {
      dot.points.clear();  // nothing shows
      continue;
    }
    // The first piece takes the dot's slot before the others are appended: push_back may
    // reallocate the vector and leave the reference dot dangling.
    dot = std::move(pieces.front());
    for (std::size_t k = 1; k < pieces.size(); ++k) drawing->objects.push_back(std::move(pieces[k]));
  }
}

void AddPlacedArc(const Affine& place, QPointF centre, double radius, double start, double sweep, bool full, int colour,
                  std::vector<DisplayObject>* out) {
  if (place.Similar()) {
    // The determinant is the scale squared, and turn is the direction of the placed x axis.
    // Mirroring reverses angles: under Scale(-1, 1) turn is 180 degrees, so an arc from 30 through
    // 60 starts at 150 and sweeps -60.
    const double scale = std::sqrt(std::abs(place.Det())), turn = std::atan2(place.d, place.a);
    const bool mirrored = place.Det() < 0;
    out->push_back(Arc(place(centre), radius * scale, mirrored ? turn - start : turn + start, mirrored ? -sweep : sweep,
                       full, colour));
    return;
  }
  DisplayObject o;
  o.colour = colour;
  o.closed = full;
  // Steps of at most 5 degrees, never fewer than 8: a sweep of 92 degrees takes 19 steps and 20
  // points. A full circle omits the last point, which would repeat the first.
  const int n = std::max(8, static_cast<int>(std::ceil(std::abs(sweep) / (3.14159265358979323846 / 36))));
  for (int k = 0; k <= n - (full ? 1 : 0); ++k) {
    const double a = start + sweep * k / n;
    o.points.push_back(place(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a)));
  }
  out->push_back(std::move(o));
}

DisplayText SingleLineText(const Affine& place, QPointF insertion, const QPointF* alignment, double height,
                           double rotation, double widthFactor, int generation, int horizontal, int vertical,
                           std::string text, int colour) {
  DisplayText t;
  t.position = place(insertion);
  // Unequal scales are averaged geometrically: 2 by 8 makes the text 4 times as high.
  t.height = height * std::sqrt(std::abs(place.Det()));
  t.rotation = rotation + std::atan2(place.d, place.a) * 180 / 3.14159265358979323846;
  t.widthFactor = widthFactor > 0 ? widthFactor : 1.0;
  t.text = std::move(text);
  t.colour = colour;
  t.backward = (generation & 2) != 0;
  t.upsideDown = (generation & 4) != 0;
  // Aligned, middle and fitted texts take no vertical justification.
  if (horizontal > 2) vertical = 0;
  if (alignment && horizontal >= 0 && horizontal <= 5 && vertical >= 0 && vertical <= 3 &&
      (horizontal != 0 || vertical != 0)) {
    t.horizontal = horizontal;
    t.vertical = vertical;
    t.alignment = place(*alignment);
  }
  return t;
}

}  // namespace pravlet
