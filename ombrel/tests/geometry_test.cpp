// Plane geometry, regions, projections, vector arithmetic and polygon clipping, against
// closed forms and against values Shapely and NumPy computed (testdata/ombrel).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ombrel/clip.h"
#include "ombrel/geometry.h"
#include "ombrel/region.h"
#include "ombrel/vecarith.h"
#include "testutil.h"

namespace ombrel {
namespace {

// NaN compares unequal even to itself, so results that may be NaN are checked with std::isnan or
// through the return code, never with EXPECT_EQ against this value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PlaneGeometry, LinesAndCircles) {
  // Marker values: the parallel case below must leave both outputs untouched, and only a start
  // value that is no solution can show that.
  double x = 7, y = 8;
  // Each line is a*x + b*y + c = 0. Here x + y = 2 meets x = y at (1, 1), while the third has the
  // determinant 1*2 - 1*2 = 0 with the first.
  const tyLINE_COFF a{1, 1, -2}, b{1, -1, 0}, parallel{2, 2, 5};
  ASSERT_EQ(Linear2_Equ_Solve(&a, &b, &x, &y), 1);
  EXPECT_DOUBLE_EQ(x, 1.0);
  EXPECT_DOUBLE_EQ(y, 1.0);
  x = 7, y = 8;
  EXPECT_EQ(Linear2_Equ_Solve(&a, &parallel, &x, &y), 0);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);

  tagDVT2D c;
  const tagDVT2D p1{0, 0}, p2{2, 0};
  ASSERT_EQ(kCalCirc2PR(1.0, &p1, &p2, &c), 1);  // half the chord: the midpoint
  EXPECT_PT_NEAR(c, 1, 0, 0);
  // The centre sits sqrt(r^2 - h^2) from the chord's midpoint, with h half the chord: sqrt(2 - 1)
  // = 1 above (1, 0). A radius of 0.9 is shorter than h = 1, so no circle exists.
  ASSERT_EQ(kCalCirc2PR(std::sqrt(2.0), &p1, &p2, &c), 1);  // on the left of p1 -> p2
  EXPECT_PT_NEAR(c, 1, 1, 1e-12);
  EXPECT_EQ(kCalCirc2PR(0.9, &p1, &p2, &c), 0);
  EXPECT_EQ(kCalCirc2PR(kNaN, &p1, &p2, &c), 0);
  EXPECT_EQ(kCalCirc2PR(1.0, &p1, &p1, &c), 0);

  double r;
  const tagDVT2D q1{1, 0}, q2{0, 1}, q3{-1, 0}, near{1 + 5e-7, 0}, line3{3, 0};
  ASSERT_EQ(kCalCirc3P(&q1, &q2, &q3, &c, &r), 1);
  EXPECT_PT_NEAR(c, 0, 0, 1e-12);
  EXPECT_NEAR(r, 1, 1e-12);
  EXPECT_EQ(kCalCirc3P(&p1, &p2, &line3, &c, &r), 0);  // collinear
  EXPECT_EQ(kCalCirc3P(&q1, &near, &q2, &c, &r), 0);   // two points closer than 1e-6
}

TEST(PlaneGeometry, AnglesAndDirections) {
  // Angles are given within one positive turn, so straight down is 3 pi / 2 and not -pi / 2.
  EXPECT_DOUBLE_EQ(_kGetAngleLine2P({1, 1}, {1, -3}), 3 * kPi / 2);
  EXPECT_DOUBLE_EQ(_kGetAngleLine2P({0, 0}, {-1, 0}), kPi);

  tagDVT2D u;
  const tagDVT2D zero{0, 0}, v34{3, 4};
  _kGetUnitVt2D(&v34, &u);
  EXPECT_PT_NEAR(u, 0.6, 0.8, 1e-15);
  // A zero vector has no direction; the result falls back to +x, so callers still receive a vector
  // of length 1.
  _kGetUnitVt2D(&zero, &u);
  EXPECT_PT_NEAR(u, 1, 0, 0);

  const tagDVT2D o{0, 0}, ex{1, 0}, ey{0, 1};
  // The angle is measured at the first point, counterclockwise from the second to the third.
  // Swapping these two gives the rest of the turn: 2 pi - pi / 2.
  EXPECT_NEAR(_kGet2dAngleOf3P(&o, &ex, &ey), kPi / 2, 1e-15);
  EXPECT_NEAR(_kGet2dAngleOf3P(&o, &ey, &ex), 3 * kPi / 2, 1e-15);

  // The direction runs from the second point to the first. For equal points the return value is 0,
  // yet +x is still written.
  EXPECT_EQ(_kGet2dDirOf2P(&ex, &o, &u), 1);
  EXPECT_PT_NEAR(u, 1, 0, 0);
  EXPECT_EQ(_kGet2dDirOf2P(&o, &o, &u), 0);
  EXPECT_PT_NEAR(u, 1, 0, 0);
  EXPECT_EQ(_kGet2dDir_Circ(&ex, &o, 1, &u), 1);
  EXPECT_PT_NEAR(u, 0, 1, 0);
  EXPECT_EQ(_kGet2dDir_Circ(&o, &o, 1, &u), 0);

  // Ellipse a = 2, b = 1 turned by 90 degrees: at its end of axis a, (0, 2), the tangent runs to -x.
  const tagDVT2D top{0, 2};
  EXPECT_EQ(_kGet2dDir_Elli(&top, &o, 2, 1, kPi / 2, &u), 1);
  EXPECT_PT_NEAR(u, -1, 0, 1e-12);
  EXPECT_EQ(_kGet2dDir_Elli(&o, &o, 2, 1, 0, &u), 0);
  EXPECT_PT_NEAR(u, 1, 0, 0);

  const tagDVT2D left{0, 5}, right{0, -5}, dir{1, 0};
  // The sign is opposite to that of the cross product dir x (p - o): +5 for the left point gives
  // -1, and -5 for the right gives 1. A point on the line counts as right.
  EXPECT_EQ(_kGet2dDirAroundVt(&left, &o, &dir), -1);
  EXPECT_EQ(_kGet2dDirAroundVt(&right, &o, &dir), 1);
  EXPECT_EQ(_kGet2dDirAroundVt(&o, &o, &dir), 1);
  const tagDVT2D mx{-1, 0};
  EXPECT_DOUBLE_EQ(_kGet2dAngleOfDir2(&ex, &ey), kPi / 2);
  EXPECT_DOUBLE_EQ(_kGet2dAngleOfDir2(&ex, &mx), kPi);
}

TEST(PlaneGeometry, SameAngleIsModuloTurnsAndNeverHangs) {
  // The first pair lies on both sides of the 0 / 2 pi seam, 0.002 apart. At 1e300 neighbouring
  // doubles are far more than 2 pi apart, so a loop that subtracts one turn at a time would never
  // change the value; infinity has the same effect.
  struct Case {
    double a1, a2, tol;
    int same;
  } cases[] = {
      {0.001, k2Pi - 0.001, 0.01, 1}, {0.5, 0.5 + 4 * k2Pi, 1e-9, 1}, {0.0, 1.0, 0.01, 0},
      {0.0, 1e300, 0.01, 0},          {kInf, 0.0, 0.01, 0},           {kNaN, 0.0, 0.01, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(_kIsSameAngle(c.a1, c.a2, c.tol), c.same) << c.a1 << " " << c.a2;
}

TEST(PlaneGeometry, Distances) {
  const tagDVT2D a{0, 0}, b{10, 0}, mid{5, 1}, far{5, 100}, off{-3, 4};
  // Distances come back squared, which is why a point 1 away gives 1 but (-3, 4) gives 9 + 16 =
  // 25. With both ends equal the return value is 0, but the distance to that single point is still
  // written.
  double d2;
  EXPECT_EQ(kDistp2Of_PntToLine(&mid, &a, &b, &d2), 1);
  EXPECT_DOUBLE_EQ(d2, 1.0);
  EXPECT_EQ(kDistp2Of_PntToLine(&far, &a, &b, &d2), 1);
  EXPECT_DOUBLE_EQ(d2, 10025.0);  // outside the circle on the segment: the end distance
  EXPECT_EQ(kDistp2Of_PntToLine(&off, &a, &a, &d2), 0);
  EXPECT_DOUBLE_EQ(d2, 25.0);

  // The repeated first point makes segment 0 degenerate. It adds nothing to the length and is
  // passed over in the search, but it still takes up an index: the side x = 10 is segment 2, and
  // (12, 5) is 2 away from it, squared 4.
  const tagDVT2D poly[] = {{0, 0}, {0, 0}, {10, 0}, {10, 10}};
  EXPECT_DOUBLE_EQ(kDistanceOfPoly2D(4, poly), 20.0);
  EXPECT_DOUBLE_EQ(kDistanceOfPoly2D(1, poly), 0.0);
  int index = -1;
  const tagDVT2D p{12, 5};
  ASSERT_EQ(kDistp2Of_PntToPoly2D(4, poly, sizeof(tagDVT2D), &p, &index, &d2), 1);
  EXPECT_EQ(index, 2);
  EXPECT_DOUBLE_EQ(d2, 4.0);
  EXPECT_EQ(kDistp2Of_PntToPoly2D(2, poly, sizeof(tagDVT2D), &p, &index, &d2), 0);  // only a degenerate segment

  // Every other point of a strided array.
  const tagDVT2D strided[] = {{0, 0}, {99, 99}, {10, 0}, {99, 99}};
  ASSERT_EQ(kDistp2Of_PntToPoly2D(2, strided, 2 * sizeof(tagDVT2D), &mid, &index, &d2), 1);
  // The stride is in bytes. If it were ignored, the segment would run from (0, 0) to (99, 99) and
  // the result would be 8.
  EXPECT_DOUBLE_EQ(d2, 1.0);

  const tagDVT2D two[] = {{1, 0}, {-1, 0}, {5, 5}};
  EXPECT_EQ(kGetNearVtOfPoly2D({0, 0}, 3, two, &d2), 0);  // equal distances: the lower index
  EXPECT_DOUBLE_EQ(d2, 1.0);
  // The distance output may be null when only the index is wanted.
  EXPECT_EQ(kGetNearVtOfPoly2D({4, 4}, 3, two, nullptr), 2);
}

TEST(PlaneGeometry, CrossingOfSegmentWithPolyline) {
  // The count of 3 passed below covers segments 0 to 2 between these four points; the outline is
  // not closed back to the first.
  const tagDVT2D poly[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  int index = -1;
  tagDVT2D x;
  // Crosses segments 0 and 2: the search runs from the last segment.
  ASSERT_EQ(kGetNearCrossP({5, -5}, {5, 15}, 3, poly, &index, &x), 1);
  EXPECT_EQ(index, 2);
  EXPECT_PT_NEAR(x, 5, 10, 1e-12);
  // Touching an end counts.
  ASSERT_EQ(kGetNearCrossP({10, 10}, {20, 20}, 3, poly, &index, &x), 1);
  // The corner belongs to segments 1 and 2 alike, so only the point is checked, not the index.
  EXPECT_PT_NEAR(x, 10, 10, 1e-12);
  EXPECT_EQ(kGetNearCrossP({20, 20}, {30, 30}, 3, poly, &index, &x), 0);
  EXPECT_EQ(kGetNearCrossP({kNaN, 0}, {30, 30}, 3, poly, &index, &x), 0);
}

TEST(PlaneGeometry, EqualityRoundingAndSorts) {
  const tagDVT2D p{0, 0}, q{1e-6, 0}, r{5e-7, 5e-7};
  EXPECT_EQ(_kCheckEqual1Px1P(&p, &q, 1e-6), 0);  // exactly the tolerance: not equal
  EXPECT_EQ(_kCheckEqual1Px1P(&p, &r, 1e-6), 1);
  const tagDVT2D pair[] = {{5, 5}, {0, 0}};
  // The answer is the position of the match counted from 1, leaving 0 for no match. With several
  // matches the first one wins, as the 3 below shows for equal points in third and fourth place.
  EXPECT_EQ(_kCheckEqual1Px2P(&r, pair, 1e-6), 2);
  const tagDVT2D many[] = {{1, 1}, {2, 2}, {0, 0}, {0, 0}};
  EXPECT_EQ(_kCheckEqual1PxNP(&p, 4, many, 1e-6), 3);
  EXPECT_EQ(_kCheckEqual1PxNP(&q, 2, many, 1e-6), 0);

  // 2.375 and -1.25 are exact in binary, so these are true ties: 237.5 becomes 238, while -12.5
  // becomes -12 and not -13. A scale of 0 returns the value as it is.
  EXPECT_DOUBLE_EQ(_kRoundDouble(2.375, 100), 2.38);
  EXPECT_DOUBLE_EQ(_kRoundDouble(-1.25, 10), -1.2);
  EXPECT_DOUBLE_EQ(_kRoundDouble(2.375, 0), 2.375);
  EXPECT_TRUE(std::isnan(_kRoundDouble(kNaN, 10)));

  int values[] = {5, -2, 9, 0};
  _kSort_INT32Inc(4, values);
  EXPECT_EQ(std::vector<int>(values, values + 4), (std::vector<int>{-2, 0, 5, 9}));
  const double keys[] = {3.0, 1.0, 2.0};
  int index[] = {0, 1, 2};
  // Only the index array is reordered; the keys stay in place and are read through it.
  _kSort_DoubleIndexInc(3, index, keys);
  EXPECT_EQ(std::vector<int>(index, index + 3), (std::vector<int>{1, 2, 0}));
}

TEST(Region, BordersTouchingAndGrowing) {
  const CKDReg2D r(0, 0, 2, 1);
  tagDVT2D c[4];
  r.kGetVt4(c);
  EXPECT_PT_NEAR(c[0], 0, 0, 0);
  EXPECT_PT_NEAR(c[1], 2, 0, 0);
  EXPECT_PT_NEAR(c[2], 2, 1, 0);
  EXPECT_PT_NEAR(c[3], 0, 1, 0);
  const tagDVT2D border{2, 0.5}, outside{2.1, 0.5};
  EXPECT_EQ(r.kIsInSide(&border, 0), 1);
  EXPECT_EQ(r.kIsInSide(&outside, 0), 0);
  EXPECT_EQ(r.kIsInSide(&outside, 0.1), 1);
  // Overlap is strict although kIsInSide counts the border: neighbouring boxes with a common edge
  // do not overlap, yet a point on that edge is inside both.
  EXPECT_EQ(r.kIsOverlap(CKDReg2D(2, 0, 3, 1)), 0);  // sharing an edge only
  EXPECT_EQ(r.kIsOverlap(CKDReg2D(1.9, 0.5, 3, 1)), 1);
  EXPECT_EQ(CKDReg2D(0, 0, 0, 1).kIsValid(), 1);
  EXPECT_EQ(CKDReg2D(0, 0, 0, 1).kIsValid2D(), 0);

  CKDReg2D grow;
  // The region must be reversed before the first kExpand, so that a single point replaces all four
  // sides. Starting from a zero box would keep the origin in the result.
  grow.kPreReg();
  grow.kExpand(tagDVT2D{3, -4});
  EXPECT_EQ(grow.xmin, 3);
  EXPECT_EQ(grow.xmax, 3);
  EXPECT_EQ(grow.ymin, -4);
  EXPECT_EQ(grow.ymax, -4);
  grow.kExpand(CKDReg2D(0, 0, 1, 1));
  EXPECT_EQ(grow.xmin, 0);
  EXPECT_EQ(grow.ymax, 1);
  // The argument is a share of each extent, added on both sides: 0 - 0.5 * 3 = -1.5 and 1 + 0.5 *
  // 5 = 3.5. kExpand with a number, used further down, adds a plain distance instead.
  grow.kExpandEx(0.5);  // width 3, height 5
  EXPECT_DOUBLE_EQ(grow.xmin, -1.5);
  EXPECT_DOUBLE_EQ(grow.ymax, 3.5);

  double x = 5, y = -1;
  // The point is pulled to the nearest border and the return value tells whether it moved, so a
  // second call on the same point gives 0.
  EXPECT_EQ(r.kClip(&x, &y), 1);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(r.kClip(&x, &y), 0);

  // Two corners given in any order make the same box; a reversed region takes a list of points whole.
  const tagDVT2D lowRight{3, 1}, highLeft{0, 4};
  CKDReg2D two;
  CKDReg2D::kGetReg2D(&lowRight, &highLeft, &two);
  EXPECT_TRUE(two.xmin == 0 && two.ymin == 1 && two.xmax == 3 && two.ymax == 4);
  const tagDVT2D pts[] = {{1, 5}, {-2, 3}, {4, -1}};
  grow.kPreReg();
  grow.kExpand(3, pts);
  EXPECT_TRUE(grow.xmin == -2 && grow.ymin == -1 && grow.xmax == 4 && grow.ymax == 5);
  grow.kExpand(1.0);
  grow.ckMove(10, 20);
  // From (-2, -1, 4, 5), growing by 1 gives (-3, -2, 5, 6), and the move by (10, 20) gives these
  // sides.
  EXPECT_TRUE(grow.xmin == 7 && grow.ymin == 18 && grow.xmax == 15 && grow.ymax == 26);
  tagDVT2D centre;
  grow.kGetCenterVt(&centre);
  EXPECT_PT_NEAR(centre, 11, 22, 0);
  EXPECT_EQ(grow.dx(), 8);
  EXPECT_EQ(grow.dy(), 8);
  grow.kOrgReg();
  EXPECT_TRUE(grow.xmin == _CKMVar::sm_zeroDREG2D.xmin && grow.ymin == 0 && grow.xmax == 0 && grow.ymax == 0);
}

TEST(Region, BoxOfPointsMatchesShapelyBounds) {
  // Bounds of the star polygons of the clipping fixture, as Shapely gives them (min/max of coordinates).
  for (const std::string& line : FixtureLines("clip.txt")) {
    std::istringstream in(line);
    std::string word;
    int l, t, r, b, n;
    in >> word >> l >> t >> r >> b >> n;
    std::vector<tagDVT2D> pts(n);
    // The expected bounds are gathered from the points as they are read. The extreme start values
    // let the first point replace all four.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (auto& p : pts) {
      in >> p.x >> p.y;
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    CKDReg2D box;
    CKDReg2D::kGetPolyReg2D(n, pts.data(), &box);
    // Exact comparison is right here: a bound is a copy of some coordinate, with no arithmetic to
    // round it.
    EXPECT_EQ(box.xmin, minX);
    EXPECT_EQ(box.ymin, minY);
    EXPECT_EQ(box.xmax, maxX);
    EXPECT_EQ(box.ymax, maxY);
  }
}

TEST(Projections, FeetAndRays) {
  const tagDVT2D a{0, 0}, b{10, 0}, p{3, 7};
  double t = -1;
  // t is the foot's position as a fraction of a -> b: (3 * 10 + 7 * 0) / 100 = 0.3. Equal ends
  // give 0, which places the foot on a.
  _kProjT_Get(&a, &b, 3, 7, &t);
  EXPECT_DOUBLE_EQ(t, 0.3);
  _kProjT_Get(&a, &a, 3, 7, &t);
  EXPECT_EQ(t, 0.0);

  tagDVT2D out;
  EXPECT_EQ(_kGetPrjVt_Line(&p, &a, &b, &out), 1);
  EXPECT_PT_NEAR(out, 3, 0, 1e-15);
  EXPECT_EQ(_kGetPrjVt_Line(&p, &a, &a, &out), 0);
  EXPECT_PT_NEAR(out, 0, 0, 0);

  EXPECT_EQ(_kGetPrjVt_Circ(&p, &a, 2, &out), 1);
  // Length and slope together fix the point: it lies on the circle, on the ray from the centre
  // through p.
  EXPECT_NEAR(std::hypot(out.x, out.y), 2, 1e-15);
  EXPECT_NEAR(out.y / out.x, 7.0 / 3.0, 1e-12);
  EXPECT_EQ(_kGetPrjVt_Circ(&a, &a, 2, &out), 0);
  EXPECT_PT_NEAR(out, 2, 0, 0);

  // Ray projection onto the ellipse a = 4, b = 2 turned by 90 degrees: along +y it meets the end of axis a.
  const tagDVT2D up{0, 1};
  EXPECT_EQ(_kGetPrjVt_Elli(&up, &a, 4, 2, kPi / 2, &out), 1);
  EXPECT_PT_NEAR(out, 0, 4, 1e-12);
  // Marker values, because at the centre the ellipse version writes nothing, whereas the circle
  // version above falls back to the point at angle 0.
  out = {9, 9};
  EXPECT_EQ(_kGetPrjVt_Elli(&a, &a, 4, 2, 0, &out), 0);
  EXPECT_PT_NEAR(out, 9, 9, 0);  // left as it was
  const tagDVT2D nan{kNaN, 0};
  EXPECT_EQ(_kGetPrjVt_Elli(&nan, &a, 4, 2, 0, &out), 0);

  const tagDVT2D dir{0.6, 0.8};
  _kProjVtT_PD_Get(&a, &dir, &p, &out, &t);
  // With a unit direction t is a length, not a fraction: 1.8 + 5.6 = 7.4.
  EXPECT_DOUBLE_EQ(t, 0.6 * 3 + 0.8 * 7);
  EXPECT_PT_NEAR(out, t * 0.6, t * 0.8, 1e-12);

  // p is shifted by 2 along the left normal of a -> b. Equal ends are treated as a line along +x,
  // hence the same result.
  _kGetNormLine(&a, &b, &p, 2, &out);
  EXPECT_PT_NEAR(out, 3, 9, 0);
  _kGetNormLine(&a, &a, &p, 2, &out);
  EXPECT_PT_NEAR(out, 3, 9, 0);
}

TEST(VectorArithmetic, ClosedForms) {
  // A quarter turn swaps the coordinates instead of using the cosine, which is about 6e-17 at pi /
  // 2 and would spoil the zero. 2e-10 away from it the general form takes over.
  EXPECT_PT_NEAR(_kVecCalcRotVec(kPi / 2, {1, 0}), 0, 1, 0);  // exact
  const tagDVT2D r = _kVecCalcRotVec(kPi / 2 + 2e-10, {1, 0});
  EXPECT_NE(r.x, 0.0);  // the cosine-sine form
  EXPECT_PT_NEAR(_kVecCalcRotVec(-kPi / 2, {1, 2}), 2, -1, 0);
  EXPECT_PT_NEAR(_kVecCalcUnitVec({0, 0}), 1, 0, 0);
  // So short a vector has length exactly 0, where std::hypot would return 1e-201.
  EXPECT_EQ(_kVecCalcVecLeng({1e-201, 0}), 0.0);
  EXPECT_DOUBLE_EQ(_kVecCalcVecLeng({3, 4}), 5.0);
  EXPECT_PT_NEAR(_kVecCalcRotVecC({2, 1}, {1, 1}, kPi), 0, 1, 1e-15);
  EXPECT_PT_NEAR(_kVecCalcMiHorzVec({1, 5}, {0, 2}), 1, -1, 0);
  EXPECT_PT_NEAR(_kVecCalcMiVertVec({1, 5}, {3, 2}), 5, 5, 0);
  EXPECT_PT_NEAR(_kVecCalcMiVertVec({3, 2.000001}, {3, 2}), 3, 2, 0);  // equal points: q itself
  // A scale of 0 or below counts as 1: the offset keeps its length.
  EXPECT_PT_NEAR(_kVecCalcTransVec({2, 0}, {1, 0}, {10, 10}, 0, kPi / 2), 10, 11, 0);
  EXPECT_PT_NEAR(_kVecCalcTransVec({2, 0}, {1, 0}, {10, 10}, -3, kPi / 2), 10, 11, 0);
  // The offset (1, 0) from the second point turns to (0, 1), is scaled to (0, 3) and is then added
  // to the third point.
  EXPECT_PT_NEAR(_kVecCalcTransVec({2, 0}, {1, 0}, {10, 10}, 3, kPi / 2), 10, 13, 0);
  // The ratio 1 : 3 puts the point 1 / (1 + 3) of the way along. For 1 : -1 the sum is 0, and the
  // first point is returned instead of dividing.
  EXPECT_PT_NEAR(_kVecCalcDivVec({0, 0}, {4, 8}, 1, 3), 1, 2, 0);
  EXPECT_PT_NEAR(_kVecCalcDivVec({7, 7}, {4, 8}, 1, -1), 7, 7, 0);

  tagDVT2D foot;
  EXPECT_DOUBLE_EQ(_kVecCalcPerLin({2, 0}, {2, 5}, {7, 3}, &foot), 5.0);
  EXPECT_EQ(foot.x, 2.0);  // vertical line: exactly a.x
  EXPECT_DOUBLE_EQ(foot.y, 3.0);
  EXPECT_DOUBLE_EQ(_kVecCalcPerLin({1, 1}, {1, 1}, {4, 5}, &foot), 5.0);
  EXPECT_PT_NEAR(foot, 1, 1, 0);

  double d;
  // The return value 0 marks the points as coincident, but the distance is written all the same.
  EXPECT_EQ(_kVecCalcDist({0, 0}, {5e-7, 0}, &d), 0);
  EXPECT_DOUBLE_EQ(d, 5e-7);
  tagDVT2D s1{1, 2}, s2{3, 4};
  _kVecCalcSwapVec(&s1, &s2);
  EXPECT_PT_NEAR(s1, 3, 4, 0);

  EXPECT_EQ(kVecCalcInnPrd({1, 2}, {3, 4}), 11);
  EXPECT_EQ(kVecCalcExtPrd({1, 2}, {3, 4}), -2);
  // Each axis is compared on its own: these points are about 1.27e-5 apart and still equal. A
  // difference of exactly 1e-5 is already too much.
  EXPECT_EQ(kVecCalcCheckEquPnt({0, 0}, {9e-6, -9e-6}), 1);
  EXPECT_EQ(kVecCalcCheckEquPnt({0, 0}, {1e-5, 0}), 0);
  const tagDVT2D pts[] = {{1, 0}, {-1, 0}, {0, 3}};
  EXPECT_EQ(kVecCalcPntNear({0, 0}, pts, 3), 0);
  EXPECT_EQ(kVecCalcPntNear({0, 2}, pts, 3), 2);
  // An empty list gives 0, just like a match on the first point, so a caller has to check the
  // count itself.
  EXPECT_EQ(kVecCalcPntNear({0, 2}, pts, 0), 0);
}

TEST(Crossings, LineAndCircleClosedForms) {
  tagDVT2D out[2];
  // The two points define an endless line: the one through the centre ends at y = 1 but is cut at
  // y = 5 and y = -5. A tangent reports its single contact twice, so the count is 2 there as well.
  const tagDVT2D tangent[] = {{-3, 5}, {3, 5}}, miss[] = {{-3, 6}, {3, 6}}, centre[] = {{0, 0}, {0, 1}},
                 point[] = {{0, 0}, {0, 0}};
  ASSERT_EQ(kVecCalcCrossLnCr({0, 0}, 5, tangent, out), 2);
  EXPECT_PT_NEAR(out[0], 0, 5, 1e-12);
  EXPECT_PT_NEAR(out[1], 0, 5, 1e-12);
  EXPECT_EQ(kVecCalcCrossLnCr({0, 0}, 5, miss, out), 0);
  ASSERT_EQ(kVecCalcCrossLnCr({0, 0}, 5, centre, out), 2);  // through the centre, first end on it
  EXPECT_PT_NEAR(out[0], 0, 5, 1e-12);
  EXPECT_PT_NEAR(out[1], 0, -5, 1e-12);
  EXPECT_EQ(kVecCalcCrossLnCr({0, 0}, 5, point, out), 0);
  const tagDVT2D nanLine[] = {{kNaN, 0}, {1, 1}};
  EXPECT_EQ(kVecCalcCrossLnCr({0, 0}, 5, nanLine, out), 0);
}

TEST(Crossings, LineAndCircleMatchNumPy) {
  for (const std::string& line : FixtureLines("lncr.txt")) {
    std::istringstream in(line);
    tagDVT2D c, l[2], out[2];
    double r;
    int n;
    in >> c.x >> c.y >> r >> l[0].x >> l[0].y >> l[1].x >> l[1].y >> n;
    ASSERT_EQ(kVecCalcCrossLnCr(c, r, l, out), n) << line;
    // Records without a crossing need no expected points, so the rest of the line is not read.
    if (n == 0) continue;
    tagDVT2D e[2];
    in >> e[0].x >> e[0].y >> e[1].x >> e[1].y;
    // The same two points, in either order.
    const bool direct = std::hypot(out[0].x - e[0].x, out[0].y - e[0].y) < 1e-6;
    EXPECT_PT_NEAR(out[0], e[direct ? 0 : 1].x, e[direct ? 0 : 1].y, 1e-6) << line;
    EXPECT_PT_NEAR(out[1], e[direct ? 1 : 0].x, e[direct ? 1 : 0].y, 1e-6) << line;
  }
}

TEST(Crossings, TwoLinesMatchShapely) {
  for (const std::string& line : FixtureLines("cross2.txt")) {
    std::istringstream in(line);
    tagDVT2D l1[2], l2[2], e, out;
    int hit;
    in >> l1[0].x >> l1[0].y >> l1[1].x >> l1[1].y >> l2[0].x >> l2[0].y >> l2[1].x >> l2[1].y >> hit >> e.x >> e.y;
    ASSERT_EQ(kVecCalcCross2Lin(l1, l2, &out), hit) << line;
    if (hit) {
      // The tolerance grows with the coordinates, since nearly parallel lines can meet far out: at
      // (1000, 2000) it is about 0.003.
      EXPECT_PT_NEAR(out, e.x, e.y, 1e-6 * (1 + std::fabs(e.x) + std::fabs(e.y))) << line;
    }
  }
}

TEST(Crossings, CollinearSegments) {
  // Collinear segments cross only if they share a single point. a and b have just (1, 0) in
  // common, while c and d share the whole stretch from 1 to 2, which no one point can stand for.
  const tagDVT2D a[] = {{0, 0}, {1, 0}}, b[] = {{1, 0}, {2, 0}}, c[] = {{0, 0}, {2, 0}}, d[] = {{1, 0}, {3, 0}};
  tagDVT2D out{9, 9};
  ASSERT_EQ(kVecCalcCross2Lin(a, b, &out), 1);  // end to end
  EXPECT_PT_NEAR(out, 1, 0, 0);
  EXPECT_EQ(kVecCalcCross2Lin(c, d, &out), 0);  // overlapping
  EXPECT_EQ(kVecCalcCross2Lin(a, a, &out), 0);  // the same segment
  const tagDVT2D e[] = {{0, 1}, {1, 1}};
  EXPECT_EQ(kVecCalcCross2Lin(a, e, &out), 0);  // parallel apart
}

// Expects a closed outline, the last point equal to the first, as there is no wrap-around term.
// The casts make the products doubles, so large coordinates cannot overflow an integer, and fabs
// makes the winding irrelevant.
double ShoelaceArea(const CPoint* p, int n) {
  double s = 0;
  for (int i = 0; i + 1 < n; ++i) s += double(p[i].x) * p[i + 1].y - double(p[i + 1].x) * p[i].y;
  return std::fabs(s) / 2;
}

TEST(PolygonClipping, SpecialShapes) {
  const CRect rc{0, 0, 100, 100};
  CPoint out[64];
  const CPoint inside[] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}};
  ASSERT_EQ(_kCalClipPolygon(rc, inside, 5, out), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], inside[i]);

  const CPoint away[] = {{200, 200}, {300, 200}, {300, 300}, {200, 200}};
  EXPECT_EQ(_kCalClipPolygon(rc, away, 4, out), 0);

  // Wholly around the rectangle: its outline from clamps and corners.
  const CPoint around[] = {{-50, -50}, {150, -50}, {150, 150}, {-50, 150}, {-50, -50}};
  const int n = _kCalClipPolygon(rc, around, 5, out);
  // Four corners and the repeated first point.
  ASSERT_EQ(n, 5);
  EXPECT_EQ(out[0], out[n - 1]);
  EXPECT_DOUBLE_EQ(ShoelaceArea(out, n), 100.0 * 100.0);
  for (int i = 0; i < n; ++i) EXPECT_TRUE(out[i].x == 0 || out[i].x == 100) << out[i];

  // A triangle with one corner poking out of the right side.
  const CPoint poke[] = {{50, 20}, {150, 50}, {50, 80}, {50, 20}};
  const int m = _kCalClipPolygon(rc, poke, 4, out);
  ASSERT_GE(m, 5);
  // The side x = 100 cuts the triangle halfway to its tip, where its height has shrunk from 60 to
  // 30. That leaves 3000 - 750 = 2250, with room for crossings rounded to whole units.
  EXPECT_NEAR(ShoelaceArea(out, m), 0.5 * 60 * 100 - 0.5 * 30 * 50, 60.0);
  for (int i = 0; i < m; ++i) EXPECT_LE(out[i].x, 100);
}

TEST(PolygonClipping, AreaMatchesShapely) {
  int cases = 0;
  for (const std::string& line : FixtureLines("clip.txt")) {
    std::istringstream in(line);
    std::string word;
    CRect rc;
    int n;
    in >> word >> rc.left >> rc.top >> rc.right >> rc.bottom >> n;
    std::vector<CPoint> poly(n);
    for (auto& p : poly) in >> p.x >> p.y;
    double area;
    in >> area;
    // The clipper is not told the size of its output, so the caller must provide enough room; 4n +
    // 1 points is the bound asserted below.
    std::vector<CPoint> out(4 * n + 1);
    const int m = _kCalClipPolygon(rc, poly.data(), n, out.data());
    ASSERT_LE(m, 4 * n + 1);
    for (int i = 0; i < m; ++i) {
      ASSERT_TRUE(rc.left <= out[i].x && out[i].x <= rc.right && rc.top <= out[i].y && out[i].y <= rc.bottom)
          << out[i] << " in " << line;
    }
    if (m) {
      EXPECT_EQ(out[0], out[m - 1]);
    }
    // Crossings are truncated to whole units: allow a unit along the clipped perimeter.
    const double got = m ? ShoelaceArea(out.data(), m) : 0.0;
    // For a 100 by 100 rectangle this allows 2 * 200 + 1 = 401 square units.
    EXPECT_NEAR(got, area, 2.0 * (rc.right - rc.left + rc.bottom - rc.top) + 1.0) << line;
    ++cases;
  }
  // Without this, an empty fixture would run no case at all and the test would still pass.
  EXPECT_GT(cases, 40);
}

}  // namespace
}  // namespace ombrel
