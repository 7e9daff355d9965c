/*
 * Checks the constructions that fit a tangent line or circle to points, lines, circles and
 * ellipses. Closed-form tables fix which of several solutions the picks choose, while seeded
 * random tests take whatever the solver returns and measure it with helpers written here. Touches
 * compares a circle's radius with the extreme distances from its centre to the figure, Passes
 * checks a point on the circle, and ContactAt gives the offset and normal for tangent lines. The
 * seeded loops skip cases without a solution but count the solved ones, so a solver that refuses
 * too often fails as well. A final test feeds extreme numbers to the solvers and checks that
 * accepted results are finite.
 */
#include "solvers/tangent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "solvers/construct.h"
#include "solvers/vectors.h"
#include "testutil.h"

using namespace quillarc;
using namespace quillarc::testing;

namespace {

// The height of the tangent contacts seen from twice the radius: from (2, 0) the unit circle is
// touched at x = 1/2 and y = kSqrt3 / 2 or its negative.
const double kSqrt3 = std::sqrt(3.0);

// Distances from p to the points of the figure where the distance is extreme (the
// feet of normals), found by the test's own dense sampling and golden-section
// refinement for ellipses.
std::vector<double> NormalDistances(const CurveData& f, CDPoint p) {
  // A line has a single foot, on the infinite line through p0 and p1 whatever the segment's
  // extent. The two points must differ, because their distance is the divisor.
  if (f.IsStraight()) {
    const CDPoint d = f.p1 - f.p0;
    return {std::fabs(CrossProduct(d, p - f.p0)) / std::hypot(d.x, d.y)};
  }
  // The near and far feet lie on the line through the centre. With radius 5 and p at distance 3
  // from the centre, the distances are 2 and 8; the absolute value lets p be inside or outside.
  if (f.IsCircular()) {
    const double d = Distance(p, f.centre);
    return {std::fabs(d - f.radius), d + f.radius};
  }
  auto at = [&](double t) {
    const double lx = f.a * std::cos(t), ly = f.b * std::sin(t);
    const double c = std::cos(f.rotation), s = std::sin(f.rotation);
    return f.centre + CDPoint(lx * c - ly * s, lx * s + ly * c);
  };
  auto dist = [&](double t) { return Distance(at(t), p); };
  // The step is 0.05 degrees, and each extreme is first bracketed between the two neighbours of a
  // sample.
  const int n = 7200;
  const double h = 2 * M_PI / n;
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    const double d0 = dist((i - 1) * h), d1 = dist(i * h), d2 = dist((i + 1) * h);
    // One comparison is strict and the other is not, so two equal samples at the bottom or top of
    // a curve are counted once. If the distance is the same all the way round, nothing is
    // reported.
    const bool isMin = d1 <= d0 && d1 < d2, isMax = d1 >= d0 && d1 > d2;
    if (!isMin && !isMax) continue;
    double lo = (i - 1) * h, hi = (i + 1) * h;
    const double g = (std::sqrt(5.0) - 1) / 2;
    // Each round keeps about 0.618 of the bracket, so 80 rounds shrink it by a factor near 2e-17,
    // down to the rounding of a double.
    for (int k = 0; k < 80; ++k) {
      const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
      // Comparing with isMin lets one loop serve both searches: for a minimum the part around the
      // smaller value is kept, for a maximum the part around the larger.
      if ((dist(m1) < dist(m2)) == isMin) {
        hi = m2;
      } else {
        lo = m1;
      }
    }
    out.push_back(dist((lo + hi) / 2));
  }
  return out;
}

// The point of a circle or ellipse at angle parameter t.
CDPoint CurvePointAt(const CurveData& f, double t) {
  // A circle is handled as an ellipse with both semi-axes equal to the radius and no rotation.
  const double a = f.IsCircular() ? f.radius : f.a, b = f.IsCircular() ? f.radius : f.b;
  const double rot = f.IsCircular() ? 0.0 : f.rotation;
  const double lx = a * std::cos(t), ly = b * std::sin(t);
  return f.centre + CDPoint(lx * std::cos(rot) - ly * std::sin(rot), lx * std::sin(rot) + ly * std::cos(rot));
}

// How far p lies off a circle or ellipse (first-order distance from the implicit
// equation) and the curve's unit normal there.
struct Contact {
  double offCurve;
  CDPoint normal;
};
Contact ContactAt(const CurveData& f, CDPoint p) {
  const double a = f.IsCircular() ? f.radius : f.a, b = f.IsCircular() ? f.radius : f.b;
  const double rot = f.IsCircular() ? 0.0 : f.rotation;
  const double c = std::cos(rot), s = std::sin(rot);
  const CDPoint d = p - f.centre;
  // Turns p back into the curve's own axes, where the equation has no mixed term.
  const double lx = d.x * c + d.y * s, ly = -d.x * s + d.y * c;
  const double gx = 2 * lx / (a * a), gy = 2 * ly / (b * b);
  const double g = std::hypot(gx, gy);
  // This value has no unit; dividing it by the gradient's length turns it into a distance. For
  // radius 2 and a point at (2.001, 0), the value is about 0.0010002 and the gradient 1.0005,
  // which gives about 0.001. At the centre the gradient is zero, so p must lie away from it.
  const double value = lx * lx / (a * a) + ly * ly / (b * b) - 1;
  return {std::fabs(value) / g, CDPoint((gx * c - gy * s) / g, (gx * s + gy * c) / g)};
}

// The circle (c, r) touches the figure: some foot of a normal from c lies at r.
::testing::AssertionResult Touches(const CurveData& f, CDPoint c, double r, double tol) {
  // Starting at infinity makes a figure without any extreme distance fail. Because every extreme
  // is tried, a circle that touches from inside, or that surrounds the figure, passes just as one
  // touching from outside.
  double best = std::numeric_limits<double>::infinity();
  for (double d : NormalDistances(f, c)) best = std::min(best, std::fabs(d - r));
  if (best <= tol) return ::testing::AssertionSuccess();
  auto fail = ::testing::AssertionFailure()
              << "circle misses the figure by " << best << " centre " << c.x << " " << c.y << " r " << r << " fig "
              << f.centre.x << " " << f.centre.y << " " << f.a << " " << f.b << " " << f.rotation << " extremes";
  for (double d : NormalDistances(f, c)) fail << " " << d;
  return fail;
}

::testing::AssertionResult Passes(CDPoint c, double r, CDPoint p, double tol) {
  const double e = std::fabs(Distance(c, p) - r);
  if (e <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "circle misses the point by " << e;
}

CurveData Line(CDPoint a, CDPoint b) { return MakeLine(a, b); }
CurveData Circle(CDPoint c, double r) {
  CurveData f = CircleToArc(c, r);
  // The helper builds the curve as an arc, so the type is set afterwards to make the solvers see a
  // full circle. Oval does the same.
  f.type = kFigCircle;
  return f;
}
CurveData Oval(CDPoint c, double a, double b, double rot) {
  CurveData f = OvalToEllipticArc(c, a, b, rot);
  f.type = kFigOval;
  return f;
}
CDPoint OnEllipse(const CurveData& e, double tDeg) { return EllipsePoint(e.centre, e.a, e.b, e.rotation, tDeg); }

TEST(TangentPoint, FromAPointToLinesAndCircles) {
  CDPoint t;
  EXPECT_EQ(TangentPointFromPoint({3, 0}, {3, 0}, Line({0, 0}, {10, 0}), &t), 0);
  ASSERT_EQ(TangentPointFromPoint({3, 1}, {3, 0}, Line({0, 0}, {10, 0}), &t), 1);
  EXPECT_TRUE(Near(t, {3, 0}, 1e-12));
  // No tangent passes through the centre, so nothing is found. In the next calls the contact lies
  // at x = r^2 / d = 1/2, and the pick above or below the axis chooses between the two mirrored
  // points.
  EXPECT_EQ(TangentPointFromPoint({0, 0}, {1, 0}, Circle({0, 0}, 1), &t), 0);
  ASSERT_TRUE(TangentPointFromPick({2, 0}, {0.5, 0.9}, Circle({0, 0}, 1), &t));
  EXPECT_TRUE(Near(t, {0.5, kSqrt3 / 2}, 1e-6));
  ASSERT_TRUE(TangentPointFromPick({2, 0}, {0.5, -0.9}, Circle({0, 0}, 1), &t));
  EXPECT_TRUE(Near(t, {0.5, -kSqrt3 / 2}, 1e-6));
  // The point is itself on the circle, so its contact would give a line of no length. What comes
  // back is a second point one unit along the tangent: (1, 1) for the vertical tangent at (1, 0).
  ASSERT_EQ(TangentPointFromPoint({1, 0}, {1, 0}, Circle({0, 0}, 1), &t), 1);
  EXPECT_TRUE(Near(t, {1, 1}, 1e-12));
  // An arc answers for its whole circle, whatever its extent.
  auto arc = MakeArcDeg({0, 0}, 1, 180, 270, 1);
  // The expected contact is at 60 degrees, well outside the arc's sweep of 180 to 270.
  ASSERT_TRUE(TangentPointFromPick({2, 0}, {0.5, 0.9}, *arc, &t));
  EXPECT_TRUE(Near(t, {0.5, kSqrt3 / 2}, 1e-6));
}

TEST(TangentPoint, FromSeededPointsToRotatedEllipses) {
  // The fixed seed repeats the same cases on every run of a build. A draw that is added, removed
  // or moved shifts all the later figures.
  std::mt19937 rng(14);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 40; ++i) {
    const CurveData e = Oval({50 * u(rng), 50 * u(rng)}, 2 + u(rng), 1 + 0.5 * u(rng), 3 * u(rng));
    const double ang = M_PI * u(rng);
    const CDPoint p = e.centre + CDPoint(std::cos(ang), std::sin(ang)) * (4 + 2 * u(rng));
    const CDPoint pick = OnEllipse(e, 180 * u(rng));
    CDPoint t;
    // The distance from the centre runs from 2 to 6 and the longer semi-axis from 1 to 3, so a
    // point may fall inside the ellipse, where it has no tangent.
    if (!TangentPointFromPick(p, pick, e, &t)) continue;
    SCOPED_TRACE(i);
    // On the ellipse, and the line p-t has no other distance extreme than 0 there.
    const std::vector<double> d = NormalDistances(e, t);
    // A point on the ellipse has itself as its nearest foot, so the smallest extreme distance must
    // be zero.
    EXPECT_LT(*std::min_element(d.begin(), d.end()), 1e-6);
    CDPoint tangent;
    EllipseTangentAt(t, e.centre, e.a, e.b, e.rotation, &tangent);
    const CDPoint dir = VecUnit(p - t);
    // The line direction is a unit vector, so the cross product vanishes when it runs parallel to
    // the ellipse's tangent at the contact, in either sense.
    EXPECT_NEAR(std::fabs(CrossProduct(dir, tangent)), 0.0, 1e-5);
  }
  CDPoint t;
  EXPECT_TRUE(EllipseTangentPoints({0, 0}, {1, 1}, Oval({0, 0}, 2, 1, 0.3)).empty());
  EXPECT_FALSE(TangentPointFromPick({0, 0}, {1, 1}, Oval({0, 0}, 2, 1, 0.3), &t));
}

TEST(CircumCircle, CollinearAndGeneral) {
  CDPoint c;
  double r;
  // An offset of 1e-11 over a length of 2 still counts as collinear. The next call is a right
  // triangle, whose centre is the middle of the hypotenuse.
  EXPECT_EQ(CircumCircle({0, 0}, {1, 0}, {2, 1e-11}, &r, &c), 0);
  ASSERT_EQ(CircumCircle({0, 0}, {2, 0}, {0, 2}, &r, &c), 1);
  EXPECT_TRUE(Near(c, {1, 1}, 1e-12));
  EXPECT_NEAR(r, std::sqrt(2.0), 1e-12);
}

// pick shows which part of the figure to touch, and through is the point the circle must pass. The
// centre matters just for rows with ok set to 1.
struct RadiusPointCase {
  const char* name;
  CurveData fig;
  double r;
  CDPoint pick, through;
  int ok;
  CDPoint centre;
};

TEST(RadiusPointTangent, ThePicksChooseTheSolution) {
  // The centre is 12 from the origin, which is 10 + 2, and 2 from (13, 0). Subtracting the two
  // circle equations gives x = (144 + 169 - 4) / 26 = 309 / 26, about 11.885, and y is about 1.660
  // on the side of the pick.
  const double x = 309.0 / 26;
  // The "no circle" row fails because touching centres lie 12 or 8 from the origin, and even 8 is
  // at least 3 away from (5, 0), more than the radius 2. For lines the pick's side decides; a pick
  // on the line gives positive y for the horizontal line and positive x for the vertical one. With
  // the through point at height 1 and the centre at height 2, the sideways offset is sqrt(4 - 1).
  const RadiusPointCase cases[] = {
      {"through point on the circle", Circle({0, 0}, 10), 2, {10, 0}, {10, 0}, 1, {12, 0}},
      {"pick above the axis", Circle({0, 0}, 10), 2, {9.95, 1}, {13, 0}, 1, {x, std::sqrt(144 - x * x)}},
      {"pick below the axis", Circle({0, 0}, 10), 2, {9.95, -1}, {13, 0}, 1, {x, -std::sqrt(144 - x * x)}},
      {"no circle", Circle({0, 0}, 10), 2, {9.95, 1}, {5, 0}, 0, {}},
      {"line, pick above", Line({0, 0}, {10, 0}), 2, {3, 1}, {5, 0}, 1, {5, 2}},
      {"line, pick below", Line({0, 0}, {10, 0}), 2, {3, -1}, {5, 0}, 1, {5, -2}},
      {"line, pick on it", Line({0, 0}, {10, 0}), 2, {3, 0}, {5, 0}, 1, {5, 2}},
      {"vertical line, pick on it", Line({0, 0}, {0, 10}), 2, {0, 3}, {0, 5}, 1, {2, 5}},
      {"line, pick left", Line({0, 0}, {10, 0}), 2, {2, 0}, {4, 1}, 1, {4 - kSqrt3, 2}},
      {"line, pick right", Line({0, 0}, {10, 0}), 2, {6, 0}, {4, 1}, 1, {4 + kSqrt3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDPoint f, centre;
    double d;
    // The solvers want the foot of the pick on the figure as well as the pick itself, so it is
    // worked out first.
    NearFoot(c.fig, c.pick, c.pick, &f, &d);
    const int ok = c.fig.IsStraight() ? SolveRadiusPointTangentLine(c.r, c.pick, c.through, f, c.fig, &centre)
                                      : SolveRadiusPointTangentCircle(c.r, c.pick, c.through, f, c.fig, &centre);
    ASSERT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_TRUE(Near(centre, c.centre, 1e-5)) << centre.x << " " << centre.y;
    }
  }
}

TEST(RadiusPointTangent, SeededEllipsesTouchAndPass) {
  std::mt19937 rng(121);
  std::uniform_real_distribution<double> u(-1, 1);
  int solved = 0;
  for (int i = 0; i < 30; ++i) {
    const CurveData e = Oval({20 * u(rng), 20 * u(rng)}, 3 + u(rng), 1.5 + 0.5 * u(rng), 3 * u(rng));
    const CDPoint pick = OnEllipse(e, 180 * u(rng));
    const CDPoint through = pick + CDPoint(u(rng), u(rng)) * 2;
    const double r = 1.5 + u(rng);
    // Starting from the pick gives f a defined value even before the foot is found. The pick lies
    // on the ellipse, so the two are nearly the same.
    CDPoint f = pick, c;
    double d;
    NearFoot(e, pick, pick, &f, &d);
    SCOPED_TRACE(i);
    // The radius and the through point are drawn independently, so some cases need not have a
    // solution. The count checked after the loop keeps these skips from emptying the test.
    if (!SolveRadiusPointTangentEllipse(r, pick, through, f, e, &c)) continue;
    ++solved;
    EXPECT_TRUE(Touches(e, c, r, 1e-6));
    EXPECT_TRUE(Passes(c, r, through, 1e-5));
  }
  EXPECT_GT(solved, 20);
  // The through point on the ellipse: the circle touches there, on the outer side.
  const CurveData e = Oval({0, 0}, 2, 1, 0);
  CDPoint c;
  // At the end of the short axis the outward normal points straight up, so radius 0.5 puts the
  // centre at (0, 1.5).
  ASSERT_EQ(SolveRadiusPointTangentEllipse(0.5, {0, 1}, {0, 1}, {0, 1}, e, &c), 1);
  EXPECT_TRUE(Near(c, {0, 1.5}, 1e-12));
}

// pa is the pick on figure a and pb the pick on figure b. The rows that give a line and a circle
// in either order depend on keeping them paired.
struct RadiusTwoCase {
  const char* name;
  CurveData a, b;
  double r;
  CDPoint pa, pb;
  int ok;
  CDPoint centre;
};

TEST(RadiusTwoTangents, ThePicksChooseTheSolution) {
  const CurveData xAxis = Line({0, 0}, {10, 0}), yAxis = Line({0, 0}, {0, 10});
  // Two circles of radius 5 with centres 20 apart, touched from outside with radius 10, need a
  // centre 15 from both: x = 10 and y^2 = 225 - 100 = 125.
  const double root125 = std::sqrt(125.0);
  // For the line y = -6 the centre sits at y = -5 and 6 from the origin, so x = sqrt(36 - 25) =
  // sqrt(11). At y = -8 it would be at least 7 away, too far to touch from outside. The cutting
  // line is solved from inside the circle, where the centre is 5 - 1 = 4 from the origin. In the
  // 45 degree wedge, x = 1 / tan(22.5 degrees) = 1 + sqrt(2).
  const RadiusTwoCase cases[] = {
      {"axes", xAxis, yAxis, 2, {5, 0}, {0, 5}, 1, {2, 2}},
      {"axes, left", xAxis, yAxis, 2, {-5, 0}, {0, 5}, 1, {-2, 2}},
      {"axes, below", xAxis, yAxis, 2, {5, 0}, {0, -5}, 1, {2, -2}},
      {"axis and diagonal", xAxis, Line({0, 0}, {10, 10}), 1, {5, 0}, {5, 5}, 1, {1 + std::sqrt(2.0), 1}},
      {"parallel lines", xAxis, Line({0, 3}, {10, 3}), 1.5, {5, 0}, {5, 3}, 0, {}},
      {"line and circle", Line({-10, -6}, {10, -6}), Circle({0, 0}, 5), 1, {3, -6}, {3, -4}, 1, {std::sqrt(11.0), -5}},
      {"line and circle, left",
       Line({-10, -6}, {10, -6}),
       Circle({0, 0}, 5),
       1,
       {-3, -6},
       {-3, -4},
       1,
       {-std::sqrt(11.0), -5}},
      {"line too far", Line({-10, -8}, {10, -8}), Circle({0, 0}, 5), 1, {3, -8}, {3, -4}, 0, {}},
      {"touching line", Circle({0, 0}, 5), Line({-10, -5}, {10, -5}), 1, {3, -4}, {0, -5}, 1, {2 * std::sqrt(5.0), -4}},
      {"touching line, left",
       Line({-10, -5}, {10, -5}),
       Circle({0, 0}, 5),
       1,
       {0, -5},
       {-3, -4},
       1,
       {-2 * std::sqrt(5.0), -4}},
      {"cutting line", Line({-10, -3}, {10, -3}), Circle({0, 0}, 5), 1, {2, -3}, {0, -5}, 1, {0, -4}},
      {"circle pick on the line", Line({-10, -3}, {10, -3}), Circle({0, 0}, 5), 1, {2, -3}, {4, -3}, 0, {}},
      {"two circles", Circle({0, 0}, 5), Circle({20, 0}, 5), 10, {4, 3}, {16, 3}, 1, {10, root125}},
      {"two circles, below", Circle({0, 0}, 5), Circle({20, 0}, 5), 10, {4, -3}, {16, -3}, 1, {10, -root125}},
      {"two circles, between", Circle({0, 0}, 5), Circle({20, 0}, 5), 5, {5, 0}, {15, 0}, 1, {10, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDPoint centre;
    ASSERT_EQ(SolveRadiusTwoTangents(c.r, c.pa, c.pb, c.a, c.b, &centre), c.ok);
    if (c.ok) {
      EXPECT_TRUE(Near(centre, c.centre, 1e-9)) << centre.x << " " << centre.y;
    }
  }
  // A guide line is a line through its two points.
  CDPoint centre;
  // The contact is at x = 2, past the guide's second point at x = 1, so a guide treated as a
  // segment could not give this centre.
  ASSERT_EQ(SolveRadiusTwoTangents(2, {5, 0}, {0, 5}, CFigGuide({0, 0}, {1, 0}), yAxis, &centre), 1);
  EXPECT_TRUE(Near(centre, {2, 2}, 1e-9));
}

// The outward unit normal of the ellipse at eccentric angle t (degrees).
CDPoint OutwardNormal(const CurveData& e, double tDeg) {
  const double t = tDeg * M_PI / 180;
  // The gradient at (a cos t, b sin t) is proportional to (cos t / a, sin t / b). It differs from
  // the direction out of the centre except at the axis ends, or when a equals b.
  const CDPoint local = VecUnit({std::cos(t) / e.a, std::sin(t) / e.b});
  return RotateVector(local, e.rotation);
}

TEST(RadiusTwoTangents, SeededPairsWithEllipsesTouchBoth) {
  // Each pair is built around a circle of radius r that touches both figures at the
  // pick points, so a solution exists where the picks point.
  std::mt19937 rng(122);
  std::uniform_real_distribution<double> u(-1, 1);
  int solved = 0;
  for (int i = 0; i < 30; ++i) {
    const double r = 1 + 0.5 * u(rng);
    const CurveData e = Oval({0, 0}, 4 + u(rng), 2 + 0.5 * u(rng), u(rng));
    const double t = 60 + 20 * u(rng);
    const CDPoint pa = OnEllipse(e, t);
    // Moving r along the outward normal makes the wanted circle touch e at pa from outside.
    const CDPoint centre = pa + OutwardNormal(e, t) * r;
    // Turns the second contact 0.9 to 1.5 radians clockwise from the direction of the centre as
    // seen from the origin, so the other figure touches at a different place on the circle.
    const double phi = std::atan2(centre.y, centre.x) - 1.2 + 0.3 * u(rng);
    const CDPoint dir(std::cos(phi), std::sin(phi));
    const CDPoint pb = centre + dir * r;
    CurveData other;
    if (i % 3 == 0) {
      // Runs 5 to each side of pb at right angles to the radius, which makes it tangent there.
      other = Line(pb - CDPoint(-dir.y, dir.x) * 5, pb + CDPoint(-dir.y, dir.x) * 5);
    } else if (i % 3 == 1) {
      // The centre lies r + 3 away for a circle of radius 3, so the two touch from outside at pb.
      other = Circle(centre + dir * (r + 3), 3);
    } else {
      // An oval whose point at eccentric angle s has its outward normal along -dir.
      const double s = 180 * u(rng), rho = std::atan2(-dir.y, -dir.x);
      const CurveData probe = Oval({0, 0}, 3, 1.5, 0);
      const CDPoint n0 = OutwardNormal(probe, s), q0 = OnEllipse(probe, s);
      // Turns the oval until its normal at s points back towards the circle's centre; the oval is
      // then shifted so that this same point lands on pb.
      const double rot = rho - std::atan2(n0.y, n0.x);
      other = Oval(pb - RotateVector(q0, rot), 3, 1.5, rot);
    }
    CDPoint c;
    SCOPED_TRACE(i);
    if (!SolveRadiusTwoTangents(r, pa, pb, e, other, &c)) continue;
    ++solved;
    EXPECT_TRUE(Touches(e, c, r, 1e-6));
    EXPECT_TRUE(Touches(other, c, r, 1e-6));
  }
  // Every pair is built to have a solution, so the limit is stricter than in the other seeded
  // circle tests: at most 6 of the 30 may go unsolved.
  EXPECT_GE(solved, 24);
}

// p1 and p2 are the points the circle must pass, and p3 is the pick on the figure, which chooses
// between solutions.
struct TwoPointsCase {
  const char* name;
  CurveData fig;
  CDPoint p1, p2, p3;
  int ok;
  CDPoint centre;
  double radius;
};

TEST(TwoPointsTangent, ClosedFormsAndIterations) {
  const CurveData xAxis = Line({0, 0}, {10, 0});
  const CurveData circle = Circle({0, 0}, 5);
  // For the chord from (0, 1) to (4, 3) the centre lies on y = 6 - 2x. Touching the x axis makes y
  // the radius, which leads to x^2 + 4x - 11 = 0. The root sqrt(15) - 2 gives the small circle
  // near the pick; the other root gives a far larger one.
  const double r15 = std::sqrt(15.0);
  // In the row with (5, 0) and (6, 3) the centre must be on the x axis, and equal distances give
  // (10, 0) with radius 5. With (5, 4) instead, equal distances would need y = 2, which never
  // meets the axis, so no circle exists.
  const TwoPointsCase cases[] = {
      {"line", xAxis, {0, 1}, {2, 1}, {1, 0}, 1, {1, 1}, 1},
      {"line, far pick", xAxis, {0, 1}, {2, 1}, {5, 0}, 1, {1, 1}, 1},
      {"line, slanted chord", xAxis, {0, 1}, {4, 3}, {1, 0}, 1, {r15 - 2, 10 - 2 * r15}, 10 - 2 * r15},
      {"first point on the line", xAxis, {3, 0}, {5, 4}, {4, 0}, 1, {3, 2.5}, 2.5},
      {"second point on the line", xAxis, {5, 4}, {3, 0}, {4, 0}, 1, {3, 2.5}, 2.5},
      {"both points on the line", xAxis, {3, 0}, {5, 0}, {4, 0}, 0, {}, 0},
      {"collinear with the pick", xAxis, {0, 1}, {0, 2}, {0, 3}, 0, {}, 0},
      {"diameter on the normal", circle, {5, 0}, {7, 0}, {5, 0}, 1, {6, 0}, 1},
      {"point on the circle", circle, {5, 0}, {6, 3}, {5, 0}, 1, {10, 0}, 5},
      {"on the tangent at the point", circle, {5, 0}, {5, 4}, {5, 0}, 0, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDPoint centre;
    double radius = 0;
    const int ok = c.fig.IsStraight() ? SolveTwoPointsTangentLine(c.p1, c.p2, c.p3, c.fig, &centre, &radius)
                                      : SolveTwoPointsTangentCircle(c.p1, c.p2, c.p3, c.fig, &centre, &radius);
    ASSERT_EQ(ok, c.ok);
    if (!ok) continue;
    EXPECT_TRUE(Near(centre, c.centre, 1e-4)) << centre.x << " " << centre.y;
    EXPECT_NEAR(radius, c.radius, 1e-4);
    // The same circle from the routine every two-point tangent construction shares.
    CDPoint c2;
    double r2 = 0;
    ASSERT_EQ(SolveTwoPointsTangentFigure(c.p1, c.p2, c.p3, c.fig, &c2, &r2), 1);
    EXPECT_TRUE(Near(c2, c.centre, 1e-4));
  }
  CDPoint centre;
  double radius;
  // The circle solver refuses a line instead of treating it as a circle, so callers must choose
  // the routine by figure kind or use the shared one.
  EXPECT_EQ(SolveTwoPointsTangentCircle({0, 1}, {2, 1}, {1, 0}, xAxis, &centre, &radius), 0) << "wrong solver";
}

TEST(TwoPointsTangent, SeededEllipsesTouchAndPass) {
  std::mt19937 rng(123);
  std::uniform_real_distribution<double> u(-1, 1);
  int solved = 0;
  for (int i = 0; i < 30; ++i) {
    const CurveData e = Oval({10 * u(rng), 10 * u(rng)}, 3 + u(rng), 1.5 + 0.5 * u(rng), 3 * u(rng));
    const double t = 180 * u(rng);
    const CDPoint n = VecUnit(OnEllipse(e, t) - e.centre);
    // The two points lie on opposite sides of the ray through the pick and at different distances,
    // both beyond the ellipse along that ray.
    const CDPoint p1 = OnEllipse(e, t) + n * 2 + CDPoint(-n.y, n.x) * 1.5;
    const CDPoint p2 = OnEllipse(e, t) + n * 2.5 - CDPoint(-n.y, n.x) * 1.2;
    CDPoint c;
    double r;
    SCOPED_TRACE(i);
    if (!SolveTwoPointsTangentEllipse(p1, p2, OnEllipse(e, t), e, &c, &r)) continue;
    ++solved;
    // Touching is measured by sampling and may be off by 1e-6, while passing the two given points
    // is held to 1e-9.
    EXPECT_TRUE(Touches(e, c, r, 1e-6));
    EXPECT_TRUE(Passes(c, r, p1, 1e-9));
    EXPECT_TRUE(Passes(c, r, p2, 1e-9));
  }
  EXPECT_GT(solved, 20);
}

TEST(Candidates, FeetAndTangentPoints) {
  EXPECT_TRUE(SamePoints({{5, 0}, {-5, 0}}, CircleFootPoints({10, 0}, 5, {0, 0}), 1e-12, true));
  // From the centre every point of the circle is a foot, so none is singled out.
  EXPECT_TRUE(CircleFootPoints({0, 0}, 5, {0, 0}).empty());
  const CDPoint v[3] = {{0, 0}, {10, 0}, {10, 10}};
  EXPECT_TRUE(SamePoints({{5, 0}, {10, 5}}, SegmentFootPoints({5, 5}, v, 2), 1e-12, true));
  // The tangent foot is taken on the whole line: x = 20 lies past the segment's end at 10.
  EXPECT_TRUE(SamePoints({{20, 0}}, SegmentTangentPoints({20, 3}, v, 1), 1e-12, true));
  EXPECT_TRUE(SamePoints({{2.5, 5 * kSqrt3 / 2}, {2.5, -5 * kSqrt3 / 2}}, CircleTangentPoints({10, 0}, 5, {0, 0}),
                         1e-12, true));
  // A point on the circle gives nothing here, unlike TangentPointFromPoint, which answers with a
  // second point along the tangent.
  EXPECT_TRUE(CircleTangentPoints({5, 0}, 5, {0, 0}).empty());
  EXPECT_TRUE(CircleTangentPoints({1, 1}, 5, {0, 0}).empty());
  const CurveData e = Oval({0, 0}, 2, 1, 0);
  const auto feet = EllipseFootPoints({3, 1}, {3, 1}, e);
  ASSERT_EQ(feet.size(), 2u);
  for (CDPoint f : feet) EXPECT_NEAR(f.x * f.x / 4 + f.y * f.y, 1.0, 1e-9);
  // The nearer foot comes first, so a caller can take the front element as the closest point.
  EXPECT_LT(Distance(feet[0], {3, 1}), Distance(feet[1], {3, 1}));
  const auto t = EllipseTangentPoints({4, 0}, {1, 1}, e);
  // Two tangents run from (4, 0), and the pick at (1, 1) keeps the upper one.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(Near(t[0], {1, std::sqrt(0.75)}, 1e-6));  // x = a^2 / 4 on the upper side
}

TEST(TwoTangentsPoint, SeededPairsTouchBothAndPass) {
  std::mt19937 rng(142);
  std::uniform_real_distribution<double> u(-1, 1);
  int solved = 0;
  for (int i = 0; i < 30; ++i) {
    // The two remainders together give all four pairings of circle or oval with line or circle
    // within any six consecutive rounds.
    const CurveData a = i % 2 ? Circle({-6 + u(rng), u(rng)}, 3) : Oval({-6 + u(rng), u(rng)}, 3, 2, u(rng));
    const CurveData b = i % 3 ? Line({4 + u(rng), -10}, {4 + u(rng), 10}) : Circle({6, u(rng)}, 2.5);
    const CDPoint t(u(rng), 5 + u(rng));
    CDPoint pa = CDPoint(-4, 3), pb = CDPoint(4, 3);
    double d;
    // The rough picks are replaced by their feet on the figures, so the solver starts from points
    // on the curves.
    NearFoot(a, pa, pa, &pa, &d);
    NearFoot(b, pb, pb, &pb, &d);
    CDPoint c;
    double r;
    SCOPED_TRACE(i);
    if (!SolveTwoTangentsPoint(pa, pb, t, a, b, &c, &r)) continue;
    ++solved;
    EXPECT_TRUE(Touches(a, c, r, 1e-6));
    EXPECT_TRUE(Touches(b, c, r, 1e-6));
    EXPECT_TRUE(Passes(c, r, t, 1e-9));
  }
  EXPECT_GT(solved, 20);
  CDPoint c;
  double r;
  // The two picks and the given point all lie on the line y = x, and this is expected to give no
  // solution.
  EXPECT_EQ(SolveTwoTangentsPoint({0, 0}, {1, 1}, {2, 2}, Circle({5, 0}, 1), Circle({-5, 0}, 1), &c, &r), 0);
}

TEST(TouchingCircles, ClosedForms) {
  CDPoint c;
  double r;
  // The circles touch at (1, 0), straight below the given point (1, 3), so the diameter is 3 and
  // the centre lies halfway, at (1, 1.5).
  ASSERT_EQ(TouchingCirclesTangentCircle({1, 3}, Circle({0, 0}, 1), Circle({3, 0}, 2), &r, &c), 1);
  EXPECT_TRUE(Near(c, {1, 1.5}, 1e-12));
  EXPECT_NEAR(r, 1.5, 1e-12);
  // The given point is on the second circle and on the line of centres. This case has its own
  // result, -1, apart from the 0 for circles that do not touch, as in the next check.
  EXPECT_EQ(TouchingCirclesTangentCircle({5, 0}, Circle({0, 0}, 1), Circle({3, 0}, 2), &r, &c), -1);
  EXPECT_EQ(TouchingCirclesTangentCircle({1, 3}, Circle({0, 0}, 1), Circle({0, 0}, 2), &r, &c), 0);
  // Touching from inside, T on neither: the circle on the diameter from the contact (3, 0) to T, so
  // r = |T - C| = sqrt(8.5), not |T - cA| = 5, which would pass through neither point.
  ASSERT_EQ(TouchingCirclesTangentCircle({0, 5}, Circle({0, 0}, 3), Circle({1, 0}, 2), &r, &c), 1);
  EXPECT_TRUE(Near(c, {1.5, 2.5}, 1e-12));
  EXPECT_NEAR(r, std::sqrt(8.5), 1e-12);
  EXPECT_TRUE(Passes(c, r, {0, 5}, 1e-12));
  EXPECT_TRUE(Passes(c, r, {3, 0}, 1e-12));
}

TEST(ThreeTangents, SeededTriplesTouchAll) {
  std::mt19937 rng(143);
  std::uniform_real_distribution<double> u(-1, 1);
  int solved = 0;
  for (int i = 0; i < 30; ++i) {
    const CurveData a = Circle({-6 + u(rng), u(rng)}, 2);
    const CurveData b = i % 2 ? Line({-10, -5 + u(rng)}, {10, -5 + u(rng)}) : Oval({0, -6}, 3, 1.5, u(rng));
    const CurveData k = Circle({6 + u(rng), u(rng)}, 2);
    // Each pick is on the side facing the middle, close to where a circle lying between the three
    // figures would touch them.
    CDPoint pa(-4, 0), pb(0, -4.5), pk(4, 0);
    CDPoint c;
    double r;
    SCOPED_TRACE(i);
    if (!SolveThreeTangents(pa, pb, pk, a, b, k, &c, &r)) continue;
    ++solved;
    for (const CurveData* f : {&a, &b, &k}) {
      EXPECT_TRUE(Touches(*f, c, r, 1e-6));
    }
  }
  EXPECT_GT(solved, 10);
  CDPoint c;
  double r;
  // The three picks are collinear, so no circle passes through them, and the solver must refuse.
  EXPECT_FALSE(
      SolveThreeTangents({0, 0}, {1, 0}, {2, 0}, Circle({0, 3}, 1), Circle({3, 3}, 1), Circle({6, 3}, 1), &c, &r));
}

TEST(TwoTangentLine, TouchingPointsAndContact) {
  CDPoint out[2];
  ASSERT_EQ(SolveTwoTangentLine({0, 1.1}, {4, 0.9}, Circle({0, 0}, 1), Circle({4, 0}, 1), out), 2);
  EXPECT_TRUE(Near(out[0], {0, 1}, 1e-6));
  EXPECT_TRUE(Near(out[1], {4, 1}, 1e-6));
  // Picks near the circles' sides: both touching sides come from the two picks, so the line
  // is the outer tangent above both, whatever side the first circle's foot lies on.
  ASSERT_EQ(SolveTwoTangentLine({0.983, 0.181}, {3.023, 0.214}, Circle({0, 0}, 1), Circle({4, 0}, 1), out), 2);
  EXPECT_TRUE(Near(out[0], {0, 1}, 1e-6));
  EXPECT_TRUE(Near(out[1], {4, 1}, 1e-6));
  // Circles touching at (1, 0): never a line of zero length.
  ASSERT_EQ(SolveTwoTangentLine({0.2, 1}, {1.8, 1}, Circle({0, 0}, 1), Circle({2, 0}, 1), out), 2);
  // The two ends must stay apart so that the result still has a direction.
  EXPECT_FALSE(Near(out[0], out[1], 1e-6));
  CDPoint s[2] = {{1, 0.1}, {1, -0.1}};
  // The array is both input and output: the picks go in, and the contact and a point one unit
  // along the common tangent come back.
  ASSERT_EQ(CommonTangentAtContact(Circle({0, 0}, 1), Circle({2, 0}, 1), s), 1);
  EXPECT_TRUE(Near(s[0], {1, 0}, 1e-12));
  EXPECT_TRUE(Near(s[1], {1, 1}, 1e-12));
  // Equal or concentric circles have no single contact point, so no tangent is given.
  EXPECT_EQ(CommonTangentAtContact(Circle({0, 0}, 1), Circle({0, 0}, 1), s), 0);
  EXPECT_EQ(CommonTangentAtContact(Circle({0, 0}, 1), Circle({0, 0}, 3), s), 0);
  // Seeded ellipse pairs: every pair has an outer common tangent above both curves, and the
  // line found must touch each curve at its touching point: the point lies on the curve, the
  // line runs along the curve's tangent there, and the whole curve stays on one side of it.
  std::mt19937 rng(1431);
  std::uniform_real_distribution<double> u(-1, 1);
  int found = 0;
  for (int i = 0; i < 20; ++i) {
    const CurveData a = Oval({-5 + u(rng), u(rng)}, 2, 1, u(rng));
    const CurveData b = i % 2 ? Circle({5 + u(rng), u(rng)}, 1.5) : Oval({5, u(rng)}, 1.5, 1, u(rng));
    SCOPED_TRACE(i);
    if (SolveTwoTangentLine({-5, 2}, {5, 2}, a, b, out) != 2) continue;
    ++found;
    // A unit direction turns the cross products below into signed distances from the line, which
    // the 1e-6 limit relies on.
    const CDPoint dir = (out[1] - out[0]) * (1 / Distance(out[0], out[1]));
    for (int k = 0; k < 2; ++k) {
      const CurveData& f = k == 0 ? a : b;
      const Contact c = ContactAt(f, out[k]);
      EXPECT_LT(c.offCurve, 1e-6) << "curve " << k;
      EXPECT_LT(std::fabs(dir.x * c.normal.x + dir.y * c.normal.y), 1e-6) << "curve " << k;
      double lo = 0, hi = 0;
      for (int j = 0; j < 360; ++j) {
        const double side = CrossProduct(dir, CurvePointAt(f, j * M_PI / 180) - out[0]);
        lo = std::min(lo, side);
        hi = std::max(hi, side);
      }
      // Both bounds start at 0, so for a curve on one side one of them stays near 0. Distances
      // from 0 to 3 give min(0, 3) = 0, while -1 to 2 would give 1 and fail.
      EXPECT_LT(std::min(-lo, hi), 1e-6) << "curve " << k << " crosses the line";
    }
  }
  // All 20 pairs have an outer tangent above them, so a skipped round is a failure here.
  EXPECT_EQ(found, 20);
}

TEST(TangentSolvers, BadNumbersGiveNoSolution) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double v : {nan, inf, 1e300, 1e12, -2.0, 0.0}) {
    SCOPED_TRACE(v);
    // The last entry does not depend on v; as figs[5] it is the ordinary partner in the calls that
    // take several figures.
    const CurveData figs[] = {Line({0, 0}, {v, 1}),  Circle({0, 0}, v),     Circle({v, 0}, 1),
                              Oval({0, 0}, v, 1, 0), Oval({0, 0}, 2, 1, v), Line({0, 0}, {1, 0})};
    const CDPoint pts[] = {{v, 0}, {1, 2}, {3, -1}};
    for (const CurveData& f : figs) {
      for (CDPoint p : pts) {
        // Results start at a finite 7 so that one check serves all solvers. Those returning just a
        // centre leave r alone, and they are called before the ones that write it.
        CDPoint c(7, 7), t;
        double r = 7;
        auto finite = [&](int ok, const char* name) {
          if (ok) {
            EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(r)) << name;
          }
        };
        // Each solver receives every figure kind, including kinds it is not meant for, and may
        // refuse them. A result is examined just when the solver reports success.
        finite(SolveRadiusPointTangentCircle(v, p, {1, 1}, {1, 0}, f, &c), "SolveRadiusPointTangentCircle");
        finite(SolveRadiusPointTangentLine(2, p, {1, 1}, {1, 0}, f, &c), "SolveRadiusPointTangentLine");
        finite(SolveRadiusPointTangentEllipse(2, p, {1, 1}, {1, 0}, f, &c), "SolveRadiusPointTangentEllipse");
        finite(SolveRadiusTwoTangents(v, p, {1, 1}, f, figs[5], &c), "SolveRadiusTwoTangents");
        finite(SolveTwoPointsTangentFigure(p, {1, 1}, {2, 0}, f, &c, &r), "SolveTwoPointsTangentFigure");
        finite(SolveTwoTangentsPoint(p, {1, 1}, {0, 3}, f, figs[5], &c, &r), "SolveTwoTangentsPoint");
        finite(SolveThreeTangents(p, {1, 1}, {0, 3}, f, figs[5], Circle({0, 5}, 1), &c, &r), "SolveThreeTangents");
        if (TangentPointFromPick(p, {1, 1}, f, &t)) {
          EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y));
        }
        for (CDPoint q : EllipseFootPoints(p, {1, 1}, f)) {
          EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
        }
        for (CDPoint q : CircleTangentPoints(p, v, {0, 0})) {
          EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
        }
      }
    }
  }
}

}  // namespace
