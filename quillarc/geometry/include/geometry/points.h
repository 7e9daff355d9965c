// Points and boxes: the value types that carry all plane geometry of the drawing.
// Coordinates are millimetres on the page, x to the right and y downward (the
// direction of raster rows).
#pragma once

#include <cmath>
#include <concepts>

namespace quillarc {

// Start value of every nearest-object search, and the magnitude of the empty box.
inline constexpr double kFarDistance = 3.4e38;

// A point or a vector.
struct CDPoint {
  double x = 0.0;
  double y = 0.0;

  constexpr CDPoint() = default;
  constexpr CDPoint(double px, double py) : x(px), y(py) {}
  // Device points (two ints exactly, so that mixed literals pick the doubles).
  template <std::same_as<int> T>
  constexpr CDPoint(T px, T py) : x(px), y(py) {}

  CDPoint& Set(double px, double py) {
    x = px;
    y = py;
    return *this;
  }
};

inline CDPoint PointAdd(CDPoint a, CDPoint b) { return {a.x + b.x, a.y + b.y}; }
inline CDPoint PointSub(CDPoint a, CDPoint b) { return {a.x - b.x, a.y - b.y}; }
inline CDPoint PointScale(CDPoint v, double factor) { return {v.x * factor, v.y * factor}; }
// Both coordinates differ by less than 1e-10.
bool PointsEqual(CDPoint a, CDPoint b);
// Neither coordinate is infinite or not a number.
inline bool IsFinitePoint(CDPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }
void SwapPoints(CDPoint& p, CDPoint& q);

inline CDPoint operator+(CDPoint a, CDPoint b) { return PointAdd(a, b); }
inline CDPoint operator-(CDPoint a, CDPoint b) { return PointSub(a, b); }
inline CDPoint operator*(CDPoint v, double f) { return PointScale(v, f); }
inline CDPoint operator*(double f, CDPoint v) { return PointScale(v, f); }
inline bool operator==(CDPoint a, CDPoint b) { return PointsEqual(a, b); }

// An axis-parallel box. The empty box has both minima at +3.4e38 and both maxima at
// -3.4e38; a box is valid when it has extent along at least one axis.
struct CBBox {
  double minx = kFarDistance;
  double miny = kFarDistance;
  double maxx = -kFarDistance;
  double maxy = -kFarDistance;

  constexpr CBBox() = default;
  constexpr CBBox(double x0, double y0, double x1, double y1) : minx(x0), miny(y0), maxx(x1), maxy(y1) {}

  void SetEmpty() { *this = CBBox(); }
  int IsValid() const { return (maxx > minx || maxy > miny) ? 1 : 0; }
  double Width() const { return maxx - minx; }
  double Height() const { return maxy - miny; }
  CBBox& Union(CBBox other);
  void Inflate(double d);
  // Per axis: a value below the minimum lowers it, otherwise one above the maximum
  // raises it. The box must already hold a point.
  void Extend(double x, double y);
  int ContainsBox(CBBox other, double tol) const;
  void GetCenter(CDPoint* out) const;
  int ContainsTol(CDPoint p, double tol) const;
  // Boxes that only touch do not overlap.
  int Overlaps(CBBox other) const;
  // (min x, min y), (max x, min y), (max x, max y), (min x, max y).
  void GetCorners(CDPoint out[4]) const;
  static void FromTwoPoints(CDPoint p, CDPoint q, CBBox* out);
};

// The box of n >= 1 points.
void GetPointsBounds(int n, const CDPoint* points, CBBox* out);

}  // namespace quillarc
