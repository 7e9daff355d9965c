/*
 * Checks where horizontal lines cut figures and closed loops of figures, with worked positions and
 * with seeded random shapes. In the random part, one set of vertices yields both the figures
 * handed to the solver and a dense polygon, so an even-odd test on the polygon gives an
 * independent answer. The other tests cover cuts of a single figure, a loop, a ray to the right,
 * the ordered cut list and the merging of close cuts. Throughout, the sign of a record's dir tells
 * which way the boundary crosses, and a size of 2 marks a touch.
 */
#include "solvers/crossings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "figures/figpoly.h"
#include "testutil.h"

using namespace quillarc;
using namespace quillarc::testing;

namespace {

// A closed loop around the origin: vertices at growing angles joined by lines,
// outward arcs (direction 1, centre inside) and inward arcs (direction 0).
struct Loop {
  // Owns the figures; the solver receives raw pointers taken from here, so a Loop must outlive the
  // pointer arrays built from it.
  std::vector<std::unique_ptr<CFigure>> figures;
  std::vector<CDPoint> polygon;  // dense polygonisation made here
};

// Builds 3 to 8 vertices. Each angle stays between 0.2 and 0.8 of its own sector, so the angles
// strictly increase and neighbours never coincide, which would make the chord length used as a
// divisor below zero.
Loop SeededLoop(std::mt19937& rng, CDPoint centre, double size) {
  std::uniform_real_distribution<double> u(0, 1);
  const int n = 3 + static_cast<int>(u(rng) * 6);
  std::vector<CDPoint> v;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * (i + 0.2 + 0.6 * u(rng)) / n;
    v.push_back(centre + CDPoint(std::cos(t), std::sin(t)) * (size * (0.6 + 0.4 * u(rng))));
  }
  Loop loop;
  for (int i = 0; i < n; ++i) {
    const CDPoint a = v[i], b = v[(i + 1) % n];
    const int kind = static_cast<int>(u(rng) * 3);
    if (kind == 0) {
      loop.figures.push_back(MakeLineFig(a, b));
      loop.polygon.push_back(a);
      continue;
    }
    // A circle through a and b with its centre on the inner (left) side for an
    // outward bulge, on the outer side for a dent.
    const CDPoint m = (a + b) * 0.5, d = b - a;
    const CDPoint left = CDPoint(-d.y, d.x) * (1.0 / std::hypot(d.x, d.y));
    // Keeping h above zero puts the centre off the chord, so each arc is shorter than a half
    // circle.
    const double h = Distance(a, b) * (0.3 + u(rng));
    const CDPoint c = kind == 1 ? m + left * h : m - left * h;
    const double r = Distance(c, a);
    loop.figures.push_back(MakeArcFig(c, r, a, b, kind == 1 ? 1 : 0));
    // atan2 jumps at half a turn, so the end angle is shifted until it follows the start in the
    // direction of travel. For an outward arc from 3.0 to -3.0 the end becomes about 3.28, a sweep
    // of 0.28 instead of -6.
    double t0 = std::atan2(a.y - c.y, a.x - c.x), t1 = std::atan2(b.y - c.y, b.x - c.x);
    if (kind == 1) {
      while (t1 < t0) t1 += 2 * M_PI;
    } else {
      while (t1 > t0) t1 -= 2 * M_PI;
    }
    // Stops one step short of b, because the next figure adds b as its own first point.
    for (int k = 0; k < 400; ++k) {
      const double t = t0 + (t1 - t0) * k / 400;
      loop.polygon.push_back(c + CDPoint(std::cos(t), std::sin(t)) * r);
    }
  }
  return loop;
}

// Counts polygon edges to the right of p. Comparing both ends with the same strict test counts a
// vertex at p's height consistently and skips horizontal edges, whose zero height would otherwise
// be a divisor.
bool InsidePolygon(const std::vector<CDPoint>& poly, CDPoint p) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const CDPoint a = poly[i], b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside;
}

TEST(ScanLineCrossings, SeededLoopsAgreeWithAnEvenOddCount) {
  std::mt19937 rng(104);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int trial = 0; trial < 30; ++trial) {
    // The loops are set apart because the check below joins the two inside tests with "or"; a
    // point inside both would have an even number of cuts to its left and disagree.
    Loop loops[2] = {SeededLoop(rng, {0, 0}, 10), SeededLoop(rng, {25, 3}, 8)};
    std::vector<const CFigure*> all;
    std::vector<int> counts;
    for (const Loop& l : loops) {
      for (const auto& f : l.figures) all.push_back(f.get());
      // The figures lie in one flat array, and these counts tell the solver where each loop ends.
      counts.push_back(static_cast<int>(l.figures.size()));
    }
    for (int s = 0; s < 40; ++s) {
      const double y = 11 * u(rng);
      std::vector<CutRecord> cuts;
      const int n = CollectScanLineCrossings(static_cast<int>(all.size()), all.data(), 2, counts.data(), y, cuts);
      ASSERT_EQ(n, static_cast<int>(cuts.size()));
      SCOPED_TRACE(::testing::Message() << "trial " << trial << " y " << y);
      EXPECT_EQ(n % 2, 0);
      for (int i = 1; i < n; ++i) {
        EXPECT_LE(cuts[i - 1].x, cuts[i].x);
      }
      for (double x = -12; x < 36; x += 0.173) {
        bool near = false;
        int left = 0;
        for (const CutRecord& c : cuts) {
          // Near a cut the polygon's chords and the true arc may put x on different sides, so such
          // samples are skipped.
          near = near || std::fabs(c.x - x) < 1e-3;
          left += c.x < x ? 1 : 0;
        }
        if (near) continue;
        const bool inside = InsidePolygon(loops[0].polygon, {x, y}) || InsidePolygon(loops[1].polygon, {x, y});
        EXPECT_EQ(left % 2 == 1, inside) << "x " << x;
      }
    }
  }
}

TEST(ScanLineCrossings, VerticesTouchesAndSnaps) {
  // Both segments run downward through the vertex (0, 0): counted once.
  std::unique_ptr<CFigure> down[] = {MakeLineFig({0, 1}, {0, 0}), MakeLineFig({0, 0}, {1, -1}),
                                     MakeLineFig({1, -1}, {0, 1})};
  const CFigure* loop1[] = {down[0].get(), down[1].get(), down[2].get()};
  std::vector<CutRecord> out;
  // The second cut is at x = 0.5, on the closing edge from (1, -1) to (0, 1).
  EXPECT_EQ(LoopScanLineCrossings(0, 3, loop1, 0.0, out), 2);
  // The boundary comes down to (0, 0) and goes back up: no crossing there.
  std::unique_ptr<CFigure> vee[] = {MakeLineFig({-1, 1}, {0, 0}), MakeLineFig({0, 0}, {1, 1}),
                                    MakeLineFig({1, 1}, {-1, 1})};
  const CFigure* loop2[] = {vee[0].get(), vee[1].get(), vee[2].get()};
  out.clear();
  EXPECT_EQ(LoopScanLineCrossings(0, 3, loop2, 0.0, out), 0);

  CutRecord r[2];
  auto circle = MakeCircleFig({1, 2}, 3);
  // The circle spans y from -1 to 5, so both extremes give one touch record. Just above the top,
  // 1e-11 still yields a pair with opposite directions at the same x, while 1e-9 yields nothing.
  ASSERT_EQ(FigureScanLineCrossings(*circle, 5.0, r), 1);
  EXPECT_EQ(r[0].dir, -2);
  EXPECT_EQ(r[0].x, 1.0);
  ASSERT_EQ(FigureScanLineCrossings(*circle, -1.0, r), 1);
  EXPECT_EQ(r[0].dir, 2);
  ASSERT_EQ(FigureScanLineCrossings(*circle, 5.0 + 1e-11, r), 2);
  EXPECT_EQ(r[0].x, 1.0);
  EXPECT_EQ(r[0].dir, 1);
  EXPECT_EQ(r[1].dir, -1);
  EXPECT_EQ(FigureScanLineCrossings(*circle, 5.0 + 1e-9, r), 0);
  auto arc = MakeArcDeg({0, 0}, 2, 30, 150, 1);
  // The line passes 5e-7 above the arc's top, yet cuts are reported, with y moved back onto the
  // arc.
  ASSERT_EQ(FigureScanLineCrossings(*arc, 2 + 5e-7, r), 2);
  EXPECT_EQ(r[0].y, 2.0);
  EXPECT_NEAR(r[0].x, 0.0, 1e-12);
  EXPECT_EQ(FigureScanLineCrossings(*MakeLineFig({0, 1}, {5, 1}), 1.0, r), 0);
  EXPECT_EQ(FigureScanLineCrossings(CFigPoly(), 1.0, r), 0);
  // An elliptic arc whose ends coincide keeps only the crossing at that point.
  auto earc = MakeEArcDeg({0, 0}, 2, 1, 0, 90, 90, 1);
  EXPECT_EQ(FigureScanLineCrossings(*earc, 1.0, r), 1);
  EXPECT_EQ(FigureScanLineCrossings(*earc, 0.5, r), 0);
  // Directions: a counter-clockwise oval crosses downward on its left.
  auto oval = MakeOvalFig({0, 0}, 2, 1, 0.4);
  ASSERT_EQ(FigureScanLineCrossings(*oval, 0.2, r), 2);
  EXPECT_LT(r[0].x, r[1].x);
  EXPECT_EQ(r[0].dir, 1);
  auto cw = MakeEArcDeg({0, 0}, 2, 1, 0, 180, 0, 0);  // the upper half, clockwise
  ASSERT_EQ(FigureScanLineCrossings(*cw, 0.5, r), 2);
  EXPECT_EQ(r[0].dir, -1);
  EXPECT_EQ(FigureScanLineCrossings(*cw, -0.5, r), 0);
}

TEST(RayCrossings, KeepsCrossingsRightOfThePointByFigure) {
  std::unique_ptr<CFigure> figs[] = {MakeLineFig({5, -1}, {5, 1}), MakeCircleFig({0, 0}, 3),
                                     MakeLineFig({-5, -1}, {-5, 1}), MakeLineFig({8, 0}, {9, 2}),
                                     std::make_unique<CFigPoly>()};
  const CFigure* ptrs[] = {figs[0].get(), figs[1].get(), figs[2].get(), figs[3].get(), figs[4].get()};
  const int indices[] = {0, 1, 2, 3, 4};
  CCutList cuts;
  // The result is not the number of cuts: it is 1 here although two are stored, and 0 when nothing
  // lies to the right.
  ASSERT_EQ(CollectRayCrossings({1, 0}, ptrs, 5, indices, cuts), 1);
  // The circle's right crossing (3, 0), then the line at x = 5; the left line, the
  // line whose box only touches y = 0 and the polyline give nothing.
  ASSERT_EQ(cuts.GetCount(), 2);
  EXPECT_EQ(cuts[0].id, 1);
  EXPECT_NEAR(cuts[0].x, 3, 1e-12);
  EXPECT_EQ(cuts[1].id, 0);
  EXPECT_EQ(cuts[1].x, 5);
  CCutList none;
  EXPECT_EQ(CollectRayCrossings({10, 0}, ptrs, 5, indices, none), 0);
}

TEST(CutList, InsertsCrossingsInOrderAndIgnoresTouches) {
  CCutList list;
  // The record at x = 2 has dir 2, a touch, and must not enter the list.
  const CutRecord a[] = {{1, 0, 0, 1}, {3, 0, 0, -1}, {2, 0, 0, 2}};
  list.AddCuts(7, 3, a);
  // The cut at x = 1 ties with one from figure 7 and goes after it; 2.5 lands between 1 and 3.
  const CutRecord b[] = {{1, 0, 0, -1}, {2.5, 0, 0, 1}};
  list.AddCuts(8, 2, b);
  ASSERT_EQ(list.GetCount(), 4);
  const double xs[] = {1, 1, 2.5, 3};
  const int ids[] = {7, 8, 8, 7};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i].x, xs[i]);
    EXPECT_EQ(list[i].id, ids[i]);
  }
}

TEST(MergeCrossings, DropsTouchPairsAndCountsVerticesOnce) {
  // The pair near x = 1 has opposite directions and cancels despite the 5e-7 gap; the pair at x =
  // 2 shares a direction and becomes one, so five records shrink to two.
  std::vector<CutRecord> r = {{0, 0, 0, 1}, {1, 0, 0, -1}, {1 + 5e-7, 0, 0, 1}, {2, 0, 0, -1}, {2, 0, 0, -1}};
  EXPECT_EQ(MergeCrossings(r), 2);
  EXPECT_EQ(r[0].x, 0);
  EXPECT_EQ(r[1].x, 2);
  // Once the pair at x = 1 cancels, a single crossing is left, and the expected count is 0, not 1.
  std::vector<CutRecord> one = {{0, 0, 0, 1}, {1, 0, 0, -1}, {1, 0, 0, 1}};
  EXPECT_EQ(MergeCrossings(one), 0);
}

TEST(ScanLineCrossings, BadNumbersGiveFiniteRecords) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // 1e300 is finite but its square overflows to infinity, and -2 acts as a negative radius. The
  // number of cuts is left open; only the records reported must be finite.
  for (double v : {nan, inf, 1e300, 1e12, -2.0}) {
    std::unique_ptr<CFigure> figs[] = {MakeLineFig({0, v}, {1, 1}), MakeCircleFig({0, 0}, v),
                                       MakeArcFig({0, 0}, v, {1, 0}, {0, 1}, 1), MakeOvalFig({0, 0}, v, 1, 0),
                                       MakeEArcDeg({v, 0}, 2, 1, 0, 0, 90, 1)};
    for (auto& f : figs) {
      for (double y : {0.5, v}) {
        CutRecord r[2];
        const int n = FigureScanLineCrossings(*f, y, r);
        for (int i = 0; i < n; ++i) {
          EXPECT_TRUE(std::isfinite(r[i].x) && std::isfinite(r[i].y));
        }
      }
    }
    const CFigure* ptrs[] = {figs[0].get(), figs[1].get(), figs[2].get()};
    const int counts[] = {3};
    std::vector<CutRecord> out;
    CollectScanLineCrossings(3, ptrs, 1, counts, 0.5, out);
    for (const CutRecord& c : out) {
      EXPECT_TRUE(std::isfinite(c.x));
    }
  }
}

}  // namespace
