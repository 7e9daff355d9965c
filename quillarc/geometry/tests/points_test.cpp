/*
 * Checks equality, arithmetic and box operations at their boundaries: differences exactly at the
 * tolerance, boxes that only touch, and empty or single-point boxes. Several tests reuse one box
 * through successive calls, so the order of their lines matters.
 */
#include "geometry/points.h"

#include <gtest/gtest.h>

using namespace quillarc;

namespace {
void ExpectBox(const CBBox& b, double x0, double y0, double x1, double y1) {
  EXPECT_DOUBLE_EQ(b.minx, x0);
  EXPECT_DOUBLE_EQ(b.miny, y0);
  EXPECT_DOUBLE_EQ(b.maxx, x1);
  EXPECT_DOUBLE_EQ(b.maxy, y1);
}
}  // namespace

TEST(Points, EqualityIsStrictlyBelowTenToTheMinusTen) {
  EXPECT_TRUE(PointsEqual({0, 0}, {5e-11, -5e-11}));
  // A difference of exactly 1e-10 already counts as unequal.
  EXPECT_FALSE(PointsEqual({0, 0}, {1e-10, 0}));
  // The two-int constructor must give the same point as the one taking doubles.
  EXPECT_TRUE(CDPoint(1.0, 2.0) == CDPoint(1, 2));
}

TEST(Points, OperatorsAndSwap) {
  CDPoint a(1, 2), b(3.5, -1);
  CDPoint s = a + b, d = a - b, m = 2.0 * a;
  EXPECT_EQ(s.x, 4.5);
  EXPECT_EQ(d.y, 3.0);
  EXPECT_EQ(m.y, 4.0);
  SwapPoints(a, b);
  EXPECT_EQ(a.x, 3.5);
  EXPECT_EQ(b.x, 1.0);
}

TEST(Boxes, EmptyBoxIsExactlyPlusMinus3Point4e38AndInvalid) {
  CBBox b;
  EXPECT_EQ(b.minx, 3.4e38);
  EXPECT_EQ(b.maxy, -3.4e38);
  EXPECT_EQ(b.IsValid(), 0);
  EXPECT_LT(b.Width(), 0);
  // Any real coordinate beats the limits of the empty box, so the union is the other box alone.
  b.Union(CBBox(1, 1, 1, 1));
  ExpectBox(b, 1, 1, 1, 1);
  EXPECT_EQ(b.IsValid(), 0);  // a single point
  b.Union(CBBox(1, 1, 3, 1));
  EXPECT_EQ(b.IsValid(), 1);  // a horizontal segment
  CBBox c(0, 0, 2, 2);
  // The reverse case: the empty box's limits never win, so the box stays as it was.
  c.Union(CBBox());
  ExpectBox(c, 0, 0, 2, 2);
}

TEST(Boxes, OverlapContainExtendAndCorners) {
  EXPECT_EQ(CBBox(0, 0, 1, 1).Overlaps(CBBox(1, 0, 2, 1)), 0);
  EXPECT_EQ(CBBox(0, 0, 1, 1).Overlaps(CBBox(0.5, 0.5, 2, 2)), 1);
  EXPECT_EQ(CBBox(0, 0, 10, 10).ContainsTol({10.5, 5.0}, 0.4), 0);
  // The limit is inclusive: 10.5 <= 10 + 0.5 holds, and these values are exact in binary.
  EXPECT_EQ(CBBox(0, 0, 10, 10).ContainsTol({10.5, 5.0}, 0.5), 1);
  EXPECT_EQ(CBBox(0, 0, 10, 10).ContainsBox(CBBox(-0.5, 0, 10, 10), 0.4), 0);
  EXPECT_EQ(CBBox(0, 0, 10, 10).ContainsBox(CBBox(-0.5, 0, 10, 10), 0.5), 1);
  CBBox b;
  CBBox::FromTwoPoints({3.0, 1.0}, {1.0, 4.0}, &b);
  ExpectBox(b, 1, 1, 3, 4);
  CBBox e(0, 0, 1, 1);
  e.Extend(2, -1);
  ExpectBox(e, 0, -1, 2, 1);
  e.Inflate(1);
  ExpectBox(e, -1, -2, 3, 2);
  CDPoint c[4];
  CBBox(1, 2, 3, 4).GetCorners(c);
  EXPECT_TRUE(c[0] == CDPoint(1, 2) && c[1] == CDPoint(3, 2) && c[2] == CDPoint(3, 4) && c[3] == CDPoint(1, 4));
  CDPoint centre;
  CBBox(1, 2, 3, 4).GetCenter(&centre);
  EXPECT_TRUE(centre == CDPoint(2, 3));
  const CDPoint pts[3] = {{5, 5}, {1, 7}, {3, 0}};
  // The box still holds the earlier result; its old limits must be replaced, not merged.
  GetPointsBounds(3, pts, &b);
  ExpectBox(b, 1, 0, 5, 7);
}
