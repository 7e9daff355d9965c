/*
 * Implements the comparisons, growth and containment tests on points and boxes. The empty box has
 * its minima above its maxima, so Union takes it on either side without a special case, while
 * Extend relies on a box that already holds a point, which is why GetPointsBounds seeds the box
 * from the first one.
 */
#include "geometry/points.h"

#include <cmath>
#include <utility>

namespace quillarc {

bool PointsEqual(CDPoint a, CDPoint b) { return std::fabs(a.x - b.x) < 1e-10 && std::fabs(a.y - b.y) < 1e-10; }

void SwapPoints(CDPoint& p, CDPoint& q) { std::swap(p, q); }

CBBox& CBBox::Union(CBBox other) {
  if (other.minx < minx) minx = other.minx;
  if (other.miny < miny) miny = other.miny;
  if (other.maxx > maxx) maxx = other.maxx;
  if (other.maxy > maxy) maxy = other.maxy;
  return *this;
}

void CBBox::Inflate(double d) {
  minx -= d;
  miny -= d;
  maxx += d;
  maxy += d;
}

// At most one side moves per axis: on an empty box x = 5 would lower minx to 5 and leave maxx at
// -3.4e38.
void CBBox::Extend(double x, double y) {
  if (x < minx)
    minx = x;
  else if (x > maxx)
    maxx = x;
  if (y < miny)
    miny = y;
  else if (y > maxy)
    maxy = y;
}

int CBBox::ContainsBox(CBBox o, double tol) const {
  return (minx - tol <= o.minx && o.maxx <= maxx + tol && miny - tol <= o.miny && o.maxy <= maxy + tol) ? 1 : 0;
}

void CBBox::GetCenter(CDPoint* out) const { out->Set((minx + maxx) / 2, (miny + maxy) / 2); }

int CBBox::ContainsTol(CDPoint p, double tol) const {
  return (minx - tol <= p.x && p.x <= maxx + tol && miny - tol <= p.y && p.y <= maxy + tol) ? 1 : 0;
}

int CBBox::Overlaps(CBBox o) const {
  return (o.minx < maxx && o.maxx > minx && o.miny < maxy && o.maxy > miny) ? 1 : 0;
}

void CBBox::GetCorners(CDPoint out[4]) const {
  out[0].Set(minx, miny);
  out[1].Set(maxx, miny);
  out[2].Set(maxx, maxy);
  out[3].Set(minx, maxy);
}

// Ordering each axis by itself lets the points be any two opposite corners: (3, 1) and (1, 4) give
// 1..3 by 1..4.
void CBBox::FromTwoPoints(CDPoint p, CDPoint q, CBBox* out) {
  if (p.x > q.x) {
    out->minx = q.x;
    out->maxx = p.x;
  } else {
    out->minx = p.x;
    out->maxx = q.x;
  }
  if (p.y > q.y) {
    out->miny = q.y;
    out->maxy = p.y;
  } else {
    out->miny = p.y;
    out->maxy = q.y;
  }
}

void GetPointsBounds(int n, const CDPoint* points, CBBox* out) {
  *out = CBBox(points[0].x, points[0].y, points[0].x, points[0].y);
  for (int i = 1; i < n; ++i) out->Extend(points[i].x, points[i].y);
}

}  // namespace quillarc
