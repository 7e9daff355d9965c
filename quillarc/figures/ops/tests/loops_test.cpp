/*
 * Checks what is done with loops once they exist: testing whether a point is inside, toggling a
 * region in a hatch, finding the nearest piece and side of a chain, and offsetting it. Most
 * boundaries here store figure indices and reach the figures through their owner, a CLoopTracer
 * pointing at the list, so that link is made before such queries. Chain queries also need the
 * order array filled by OrderLoop.
 */
#include <gtest/gtest.h>

#include "figures/boundary.h"
#include "figures/looptrace.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/test_figures.h"

using namespace quillarc;
using namespace quillarc::testing;

namespace {

// The square (0, 0)-(10, 10) as four lines; the second is drawn the other way round.
void AddSquare(CFigGroup& list) {
  list.AddFigure(Line({0, 0}, {10, 0}));
  list.AddFigure(Line({10, 10}, {10, 0}));
  list.AddFigure(Line({10, 10}, {0, 10}));
  list.AddFigure(Line({0, 10}, {0, 0}));
}

}  // namespace

TEST(LoopTests, PointInRingAndPolygon) {
  CFigGroup ring;
  ring.AddFigure(Circle({0, 0}, 10));
  ring.AddFigure(Circle({0, 0}, 5));
  const int loops[2] = {1, 1};
  // Being inside two loops cancels out: (2, 0.5) is within both circles and gives 0, while (7,
  // 0.5) is within the outer one alone and gives 1.
  EXPECT_EQ(ContainsPointInLoops(ring, {2, 0.5}, 2, loops, 0.0), 0) << "in the hole";
  EXPECT_EQ(ContainsPointInLoops(ring, {7, 0.5}, 2, loops, 0.0), 1) << "in the ring";
  EXPECT_EQ(ContainsPointInLoops(ring, {12, 0.5}, 2, loops, 0.0), 0);
  CFigGroup one;
  one.AddFigure(Circle({0, 0}, 10));
  EXPECT_EQ(ContainsPointInLoops(one, {3, 3}, 1, loops, 0.0), 1);

  // A typed polygon is made of straight pieces; they take part as lines.
  CBoundary b;
  const CDPoint rect[2] = {{0, 0}, {10, 5}};
  b.AddLoop(2, rect, -1, 1);
  const CDPoint tri[3] = {{20, 0}, {30, 0}, {20, 10}};
  b.AddLoop(3, tri, -1, 1);
  // CBoundary answers 1 or -1 here, unlike the 1 or 0 of ContainsPointInLoops, so the result
  // cannot be used as a plain truth value.
  EXPECT_EQ(b.ContainsPoint({5, 2.5}), 1);
  EXPECT_EQ(b.ContainsPoint({22, 2.5}), 1);
  EXPECT_EQ(b.ContainsPoint({15, 2.5}), -1);
  EXPECT_EQ(b.FindLoopContaining({22, 2.5}), 1);
  EXPECT_EQ(b.FindLoopContaining({-5, 2.5}), -1);
}

TEST(LoopTests, ToggleTheSameRegion) {
  CFigGroup list;
  AddSquare(list);
  CLoopTracer tracer;
  tracer.figures = &list;
  CBoundary traced;
  traced.owner = &tracer;
  traced.LoadFromGroup(list, 4, 0, CBBox(0, 0, 10, 10));
  CBoundary hatch;
  hatch.owner = &tracer;
  SetPickTolerance(2.0);
  // The last argument allows removal. The first call adds the region and gives 1; the second finds
  // it and, without leave to remove, gives 0; the third takes it out and gives -1.
  EXPECT_EQ(hatch.ToggleLoop(0, traced, 1, 0, 1), 1);
  EXPECT_EQ(hatch.GetLoopCount(), 1);
  EXPECT_EQ(hatch.box.maxx, 10);
  EXPECT_EQ(hatch.ToggleLoop(0, traced, 1, 0, 0), 0);
  EXPECT_EQ(hatch.GetLoopCount(), 1);
  EXPECT_EQ(hatch.ToggleLoop(0, traced, 1, 0, 1), -1);
  EXPECT_EQ(hatch.GetLoopCount(), 0);
  EXPECT_EQ(GetPickTolerance(), 2.0);

  // Three of the four sides are another region.
  CBoundary part;
  part.owner = &tracer;
  part.LoadFromGroup(list, 3, 0, CBBox());
  // The hatch was emptied above, so the appended square becomes loop 0.
  hatch.AppendBoundary(traced, 0);
  EXPECT_EQ(hatch.FindLoop(part), -1);
  EXPECT_EQ(hatch.FindLoop(traced), 0);
}

TEST(LoopTests, ChainSidesAndOffset) {
  CFigGroup list;
  AddSquare(list);
  CLoopTracer tracer;
  tracer.figures = &list;
  CBoundary chain;
  chain.owner = &tracer;
  chain.LoadFromGroup(list, 4, 0, CBBox());
  int order[4];
  ASSERT_EQ(chain.OrderLoop(4, order), 3);
  EXPECT_EQ(order[1], ~1);
  EXPECT_EQ(chain.NearestSeg({5, 1}, 4, order), 0);
  // (9, 5) is 1 away from the side at x = 10 and at least 5 from the others.
  EXPECT_EQ(chain.NearestSeg({9, 5}, 4, order), 1);
  // Inside lies on the same side of every piece, the reversed one included.
  const int inside = chain.SideOfPoint({5, 1}, 4, order);
  EXPECT_NE(inside, 0);
  EXPECT_EQ(chain.SideOfPoint({9, 5}, 4, order), inside);
  EXPECT_EQ(chain.SideOfPoint({11, 5}, 4, order), -inside);

  CFigGroup out;
  CBoundary result;
  result.owner = &tracer;
  // The 3 is what OrderLoop returned for this closed chain, and side -1 with distance 1.0 moves
  // each side of the square inwards.
  ASSERT_EQ(chain.OffsetChain(&out, 4, order, 3, -1, 1.0, &result, nullptr), 4);
  ASSERT_EQ(out.GetCount(), 4);
  // The new lines run in chain order and meet at the moved corners, so the second goes from (9, 1)
  // to (9, 9) although its source is drawn the other way.
  const CDPoint corners[4] = {{1, 1}, {9, 1}, {9, 9}, {1, 9}};
  for (int i = 0; i < 4; ++i) {
    auto* l = static_cast<CFigLine*>(out.GetAt(i));
    EXPECT_EQ(l->m_start, corners[i]) << i;
    EXPECT_EQ(l->m_end, corners[(i + 1) % 4]) << i;
  }
  EXPECT_EQ(result.GetSegCount(), 4);

  // A circle cannot shrink below nothing: the chain fails and adds nothing.
  list.AddFigure(Circle({50, 50}, 1));
  CBoundary circle;
  circle.owner = &tracer;
  CBoundarySeg whole;
  // The square is figures 0 to 3, which makes the circle figure 4. Its radius of 1 less the
  // distance of 2 would be -1.
  whole.InitWhole(4);
  circle.AddSingleSegLoop(whole, nullptr);
  EXPECT_EQ(circle.OffsetChain(&out, 1, nullptr, 2, -1, 2.0, nullptr, nullptr), 0);
  EXPECT_EQ(out.GetCount(), 4);
}

TEST(LoopTests, TangentsFollowTheFigureDirection) {
  CFigArc arc;
  arc.m_centre = {0, 0};
  arc.m_radius = 5;
  arc.m_start = {5, 0};
  arc.m_end = {0, -5};
  CDPoint t;
  ASSERT_EQ(TangentAt(arc, {5, 0}, &t), 1);
  // Kept as a copy, since the next call writes to t again.
  const CDPoint flag0 = t;
  arc.m_direction = 1;
  ASSERT_EQ(TangentAt(arc, {5, 0}, &t), 1);
  EXPECT_EQ(t, flag0 * -1.0);
  // Direction 0 runs anticlockwise on the page: from (5, 0) up the page, towards -y.
  EXPECT_NEAR(flag0.y, -1, 1e-12);
  // A guide through two equal points and a polygon without vertices have no direction to give, so
  // both answer 0.
  CFigGuide guide({0, 0}, {0, 0});
  EXPECT_EQ(TangentAt(guide, {0, 0}, &t), 0);
  CFigPoly poly;
  EXPECT_EQ(TangentAt(poly, {0, 0}, &t), 0);
}
