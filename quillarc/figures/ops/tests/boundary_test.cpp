/*
 * Checks the loop bookkeeping of CBoundary against results worked out by hand. Loops are built
 * from typed points, from single pieces or from the figures of a CFigGroup, and each is a run of
 * pieces in one common sequence, found by its start and size. Later checks in a test build on the
 * pieces and list positions left by earlier steps. The last test covers the stack of tolerances.
 */
#include <gtest/gtest.h>

#include "figures/test_figures.h"

#include <vector>

#include "figures/boundary.h"
#include "figures/looptrace.h"

using namespace quillarc;
using namespace quillarc::testing;

TEST(BoundaryLoops, PolygonLoopsAndRemoval) {
  CBoundary b;
  const CDPoint rect[2] = {{0, 0}, {10, 5}};
  // Two points are taken as opposite corners and give four pieces, so piece 2 starts at (10, 5).
  ASSERT_EQ(b.AddLoop(2, rect, -1, 1), 1);
  EXPECT_EQ(b.GetSegCount(), 4);
  EXPECT_EQ(b.GetSeg(2).pt1, CDPoint(10, 5));
  EXPECT_EQ(b.box.maxx, 10);
  const CDPoint open[3] = {{20, 0}, {30, 0}, {30, 10}};
  const CDPoint closed[4] = {{40, 0}, {50, 0}, {50, 10}, {40, 0}};
  ASSERT_EQ(b.AddLoop(3, open, -1, 1), 1);
  ASSERT_EQ(b.AddLoop(4, closed, -1, 1), 1);
  EXPECT_EQ(b.AddLoop(1, open, -1, 1), 0);
  int size = 0;
  // Loop 0 holds pieces 0 to 3. The open triangle gains a closing piece and the one repeating its
  // first point gains none, so both have size 3 and start at 4 and 7.
  EXPECT_EQ(b.GetLoopStart(1, &size), 4);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(b.GetLoopStart(2, &size), 7);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(b.GetLoopStart(3, &size), -1);

  CBBox removed;
  ASSERT_EQ(b.RemoveLoop(1, 1, &removed), 1);
  EXPECT_EQ(removed.minx, 20);
  EXPECT_EQ(b.GetSegCount(), 7);
  EXPECT_EQ(b.GetLoopCount(), 2);
  EXPECT_EQ(b.box.maxx, 50);
  EXPECT_EQ(b.RemoveLoop(5, 1, nullptr), 0);

  // A pending piece goes alone; a loop of one piece goes with its entry.
  CBoundarySeg seg;
  seg.index = -1;
  seg.pt1 = {0, 20};
  seg.pt2 = {5, 20};
  b.AddSeg(seg, nullptr);
  b.RemoveLastSeg(1, nullptr);
  EXPECT_EQ(b.GetLoopCount(), 2);
  b.AddSingleSegLoop(seg, nullptr);
  EXPECT_EQ(b.GetLoopCount(), 3);
  b.RemoveLastSeg(1, nullptr);
  EXPECT_EQ(b.GetLoopCount(), 2);
  EXPECT_EQ(b.GetSegCount(), 7);
  CDPoint start;
  ASSERT_EQ(b.GetStartPoint(&start), 1);
  EXPECT_EQ(start, CDPoint(0, 0));
  b.Reset();
  EXPECT_EQ(b.GetStartPoint(&start), 0);
  EXPECT_EQ(b.RemoveLastSeg(1, nullptr), 0);
}

TEST(BoundaryLoops, OrderLoopAndKinds) {
  CFigGroup list;
  list.AddFigure(Line({0, 0}, {10, 0}));
  list.AddFigure(Line({10, 10}, {10, 0}));
  list.AddFigure(Line({0, 0}, {10, 10}));
  CBoundary b;
  b.LoadFromGroup(list, 3, 0, CBBox());
  int order[4];
  ASSERT_EQ(b.OrderLoop(3, order), 3);
  EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{0, ~1, ~2}));
  list.AddFigure(Line({50, 50}, {60, 60}));
  CBoundary four;
  four.LoadFromGroup(list, 4, 0, CBBox());
  EXPECT_EQ(four.OrderLoop(4, order), 0);

  // The chain started in the middle grows backwards too.
  CFigGroup open;
  open.AddFigure(Line({10, 0}, {20, 0}));
  open.AddFigure(Line({0, 0}, {10, 0}));
  CBoundary chain;
  chain.LoadFromGroup(open, 2, 0, CBBox());
  // 1 stands for an open chain, 3 for a closed one and 0 for pieces that do not all join.
  ASSERT_EQ(chain.OrderLoop(2, order), 1);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 0);

  auto* circle = new CFigCirc;
  circle->m_radius = 3;
  auto* oval = new CFigOval;
  oval->m_a = 3;
  oval->m_b = 2;
  list.AddFigure(circle);
  list.AddFigure(oval);
  CLoopTracer tracer;
  tracer.figures = &list;
  CBoundary loops;
  loops.owner = &tracer;
  CBoundarySeg seg;
  // The list already holds four lines, so the circle is figure 4 and the oval figure 5.
  seg.InitWhole(4);
  loops.AddSingleSegLoop(seg, nullptr);
  seg.InitWhole(5);
  loops.AddSingleSegLoop(seg, nullptr);
  loops.AppendBoundary(b, 0);
  EXPECT_EQ(loops.LoopKind(0), 2);
  EXPECT_EQ(loops.LoopKind(1), 1);
  EXPECT_EQ(loops.LoopKind(2), 1) << "the triangle's lines are not stored end to start";
  EXPECT_EQ(loops.LoopKind(3), 0);
  CBoundary one;
  one.AddSingleSegLoop(seg, nullptr);
  int single[1];
  EXPECT_EQ(one.OrderLoop(1, single), 2);
  EXPECT_EQ(tracer.GetAt(99), nullptr);
}

TEST(BoundaryLoops, ToleranceScopesNest) {
  SetPickTolerance(2.0);
  PushLoopTolerance(0.001);
  PushLoopTolerance(3.4e38);
  EXPECT_EQ(GetPickTolerance(), 3.4e38);
  PopLoopTolerance();
  EXPECT_EQ(GetPickTolerance(), 0.001);
  PopLoopTolerance();
  EXPECT_EQ(GetPickTolerance(), 2.0);
  // With every scope popped the loop tolerance reads 0, and one pop too many leaves the pick
  // tolerance alone.
  EXPECT_EQ(GetLoopTolerance(), 0.0);
  PopLoopTolerance();
  EXPECT_EQ(GetPickTolerance(), 2.0);
}
