/*
 * Takes figure pieces from selection to finished outline: building figures from CBoundarySeg,
 * measuring pieces with PieceEnds, offsetting figures in place and joining them into a chain. The
 * inputs are small shapes whose results can be worked out by hand. The square test shows the full
 * order of calls, in which each piece is created, offset and styled before the chain is joined.
 */
#include <gtest/gtest.h>

#include "figures/test_figures.h"

#include <cmath>
#include <memory>

#include "figures/boundary.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "geometry/geometry.h"

using namespace quillarc;
using namespace quillarc::testing;

TEST(FigurePieces, CreateFigureOfWholeAndTrimmedPieces) {
  CFigGroup list;
  auto* circle = new CFigCirc;
  circle->m_centre = {0, 0};
  circle->m_radius = 5;
  circle->m_lineType = 3;
  list.AddFigure(circle);
  list.AddFigure(Line({0, 0}, {10, 0}));
  list.AddFigure(new CFigGuide({0, 0}, {0, 10}));

  CBoundarySeg whole;
  whole.InitWhole(0);
  std::unique_ptr<CFigure> copy(whole.CreateFigure(&list));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetType(), kFigCircle);
  EXPECT_EQ(static_cast<CFigCirc*>(copy.get())->m_lineType, 3);

  // Both pieces have the same two ends; only the direction flag differs, so one is the quarter and
  // the other the remaining three quarters of the circle.
  for (int reverse : {0, 1}) {
    CBoundarySeg piece;
    piece.InitStart(reverse, 1, {5, 0}, 0);
    piece.SetEnd(1, {0, 5});
    std::unique_ptr<CFigure> arc(piece.CreateFigure(&list));
    ASSERT_TRUE(arc);
    ASSERT_EQ(arc->GetType(), kFigArc);
    EXPECT_EQ(static_cast<CFigArc*>(arc.get())->m_direction, reverse ? 0 : 1);
    EXPECT_EQ(static_cast<CFigArc*>(arc.get())->m_start, CDPoint(5, 0));
  }

  // A reversed, untrimmed line runs from its end to its beginning; a guide line's piece
  // is a plain line.
  CBoundarySeg back;
  back.InitStart(1, 0, {}, 1);
  back.SetEnd(0, {});
  std::unique_ptr<CFigure> line(back.CreateFigure(&list));
  EXPECT_EQ(static_cast<CFigLine*>(line.get())->m_start, CDPoint(10, 0));
  CBoundarySeg guide;
  guide.InitWhole(2);
  std::unique_ptr<CFigure> fromGuide(guide.CreateFigure(&list));
  ASSERT_TRUE(fromGuide);
  EXPECT_EQ(fromGuide->GetType(), kFigLine);

  // No figure at the index: no box, no figure, no answer.
  CBoundarySeg missing;
  missing.InitWhole(9);
  CBBox box;
  EXPECT_EQ(missing.GetBBox(&box, &list), 0);
  EXPECT_EQ(missing.CreateFigure(&list), nullptr);
  CDPoint mids[4];
  EXPECT_EQ(missing.GetMidPoints(mids, &list), 0);

  // A straight piece answers as the line between its points.
  CBoundarySeg straight;
  // Index -1 marks a straight piece that needs no figure: its two points are the geometry. The
  // test point is 1 away from the line y = 20, so the squared distance is 1.
  straight.InitStart(0, 1, {0, 20}, -1);
  straight.SetEnd(1, {10, 20});
  const CDPoint p{5, 21};
  int index;
  double d2;
  ASSERT_EQ(straight.DistanceTo(&p, &index, &d2, &list), 1);
  EXPECT_DOUBLE_EQ(d2, 1.0);
  EXPECT_EQ(straight.CreateFigure(&list), nullptr);
  ASSERT_EQ(straight.GetBBox(&box, &list), 1);
  EXPECT_EQ(box.maxx, 10);
}

TEST(FigurePieces, MidPointsBoxesAndDistances) {
  CFigCirc circle;
  circle.m_centre = {0, 0};
  circle.m_radius = 5;
  CDPoint mids[4];
  EXPECT_EQ(PieceMidPoints(circle, {}, mids), 4);
  // The quarter from (5, 0) to (0, 5) in the positive sense: its middle at 45 degrees.
  PieceEnds quarter{0, 1, {5, 0}, 1, {0, 5}};
  ASSERT_EQ(PieceMidPoints(circle, quarter, mids), 1);
  EXPECT_NEAR(mids[0].x, 5 / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(mids[0].y, 5 / std::sqrt(2.0), 1e-9);
  CBBox box;
  PieceBox(circle, quarter, &box);
  EXPECT_NEAR(box.minx, 0, 1e-9);
  EXPECT_NEAR(box.maxy, 5, 1e-9);
  int index;
  double d2;
  // On the full circle, but half a turn from (5, 0) and so outside the quarter: the trimmed piece
  // gives no answer there.
  const CDPoint opposite{-5, 0};
  EXPECT_EQ(PieceDistance(circle, quarter, &opposite, &index, &d2), 0);
  EXPECT_EQ(PieceDistance(circle, {}, &opposite, &index, &d2), 1);

  CFigOval oval;
  oval.m_a = 4;
  oval.m_b = 2;
  // Half the oval, from one end of its long axis to the other. The middle is a tip of the short
  // axis, (0, 2) or (0, -2), and the test accepts either.
  PieceEnds half{0, 1, {4, 0}, 1, {-4, 0}};
  ASSERT_EQ(PieceMidPoints(oval, half, mids), 1);
  EXPECT_NEAR(mids[0].x, 0, 1e-9);
  EXPECT_NEAR(std::abs(mids[0].y), 2, 1e-9);

  CFigPoly poly;
  poly.m_vertices = {{0, 0}, {10, 0}};
  EXPECT_EQ(PieceMidPoints(poly, {}, mids), 0);
  CBBox untouched(1, 2, 3, 4);
  PieceBox(poly, {0, 1, {1, 0}, 1, {2, 0}}, &untouched);
  EXPECT_FALSE(untouched.IsValid()) << "a trimmed polyline piece has no vertices";
}

TEST(FigurePieces, OffsetSingleFigures) {
  std::unique_ptr<CFigLine> line(Line({0, 0}, {10, 0}));
  // The line runs along +x, so side -1 uses the normal (0, 1) and moves it to y = 2. The next call
  // starts from there: 2 - 4 gives -2.
  ASSERT_EQ(OffsetFigure(*line, -1, 2), 1);
  EXPECT_EQ(line->m_start, CDPoint(0, 2));
  EXPECT_EQ(line->m_end, CDPoint(10, 2));
  ASSERT_EQ(OffsetFigure(*line, 1, 4), 1);
  EXPECT_EQ(line->m_start, CDPoint(0, -2));

  CFigArc arc;
  arc.m_centre = {0, 0};
  arc.m_radius = 1;
  arc.m_start = {1, 0};
  arc.m_end = {0, -1};
  arc.m_direction = 1;
  // Direction 1 with side -1 is inwards, leaving a radius of 1 - 1 = 0, which is refused with the
  // arc unchanged. Outwards the radius doubles, and the ends scale with it.
  EXPECT_EQ(OffsetFigure(arc, -1, 1), 0);
  EXPECT_EQ(arc.m_radius, 1);
  ASSERT_EQ(OffsetFigure(arc, 1, 1), 1);
  EXPECT_EQ(arc.m_radius, 2);
  EXPECT_EQ(arc.m_end, CDPoint(0, -2));
  CFigArc dot;
  dot.m_radius = 1e-7;
  EXPECT_EQ(OffsetFigure(dot, 1, 1), 0);

  // Elliptic arc ends land on the new ellipse.
  CFigEArc earc;
  earc.m_centre = {10, 10};
  earc.m_a = 6;
  earc.m_b = 3;
  earc.m_rotation = 0.3;
  earc.m_start = earc.PointAt(0.4);
  earc.m_end = earc.PointAt(2.0);
  ASSERT_EQ(OffsetFigure(earc, 1, 1), 1);
  EXPECT_EQ(earc.m_a, 5) << "direction 0: side 1 is the inner side";
  // A point lies on the ellipse when going to its parameter and back returns the same point.
  for (CDPoint q : {earc.m_start, earc.m_end}) {
    EXPECT_NEAR(PointDistance(earc.PointAt(earc.ParameterOf(q)), q), 0.0, 1e-9);
  }
  // The short semi-axis is now 2, so 3 inwards would make it negative; neither axis changes.
  EXPECT_EQ(OffsetFigure(earc, 1, 3), 0);
  EXPECT_EQ(earc.m_b, 2);

  CFigPoly poly;
  CFigGuide guide({0, 0}, {1, 1});
  EXPECT_EQ(OffsetFigure(poly, 1, 1), 0);
  EXPECT_EQ(OffsetFigure(guide, 1, 1), 0);
}

// The square's sides, the second drawn the other way round and taken reversed, offset
// inwards by 1 and joined into the square (1, 1)-(9, 9).
TEST(FigurePieces, OffsetSquareChainJoinsItsCorners) {
  CFigGroup source;
  source.AddFigure(Line({0, 0}, {10, 0}));
  source.AddFigure(Line({10, 10}, {10, 0}));
  source.AddFigure(Line({10, 10}, {0, 10}));
  source.AddFigure(Line({0, 10}, {0, 0}));
  CFigGroup chain;
  for (int i = 0; i < 4; ++i) {
    CBoundarySeg seg;
    // Reversing the second side makes it run from (10, 0) to (10, 10), so the four sides follow
    // one another and side -1 is inwards for each.
    seg.InitStart(i == 1 ? 1 : 0, 0, {}, i);
    std::unique_ptr<CFigure> fig(seg.CreateFigure(&source));
    ASSERT_EQ(OffsetFigure(*fig, -1, 1), 1);
    CopyStyle(*source.GetAt(i), *fig);
    chain.AddFigure(fig.release());
  }
  // The offset sides overlap at the corners: y = 1 and x = 9 cross at (9, 1), which ends the first
  // line and begins the second. Closing also joins the last to the first.
  JoinChain(chain, 1);
  const CDPoint corners[4] = {{1, 1}, {9, 1}, {9, 9}, {1, 9}};
  for (int i = 0; i < 4; ++i) {
    auto* l = static_cast<CFigLine*>(chain.GetAt(i));
    EXPECT_EQ(l->m_start, corners[i]) << i;
    EXPECT_EQ(l->m_end, corners[(i + 1) % 4]) << i;
  }
  CFigCirc a, b;
  b.m_centre = {1, 0};
  a.m_radius = b.m_radius = 2;
  EXPECT_EQ(JoinAtIntersection(a, b), 0) << "circles have no end points";
}

TEST(FigurePieces, StyleDirectionAndPiecesBetweenPoints) {
  CFigGuide guide({0, 0}, {1, 1});
  guide.SetLayer(5);
  CFigLine line;
  line.m_lineType = 2;
  line.m_recWidth = 0.3;
  CopyStyle(guide, line);
  EXPECT_EQ(line.GetLayer(), 5);
  EXPECT_EQ(line.m_lineType, 0);
  EXPECT_EQ(line.m_recWidth, 0.0);

  CFigArc arc;
  arc.m_start = {1, 0};
  arc.m_end = {0, 1};
  arc.m_direction = 1;
  NormalizeArcDirection(arc);
  EXPECT_EQ(arc.m_direction, 0);
  EXPECT_EQ(arc.m_start, CDPoint(0, 1));

  CFigCirc circle;
  circle.m_radius = 5;
  int reverse, whole, hasStart, hasEnd;
  CDPoint start, end;
  // (8, 0) projects onto the start point (5, 0), so the piece is the whole circle and has no ends.
  // (0, 8) projects to (0, 5) instead and leaves a quarter.
  ASSERT_EQ(MakePieceBetween(circle, {5, 0}, {0, 5}, {8, 0}, &reverse, &whole, &hasStart, &start, &hasEnd, &end), 1);
  EXPECT_EQ(whole, 1);
  EXPECT_EQ(hasStart + hasEnd, 0);
  ASSERT_EQ(MakePieceBetween(circle, {5, 0}, {0, 5}, {0, 8}, &reverse, &whole, &hasStart, &start, &hasEnd, &end), 1);
  EXPECT_EQ(whole, 0);
  EXPECT_EQ(end, CDPoint(0, 5));

  std::unique_ptr<CFigLine> open(Line({0, 0}, {10, 0}));
  ASSERT_EQ(MakePieceBetween(*open, {3, 0}, {}, {7, 2}, &reverse, &whole, &hasStart, &start, &hasEnd, &end), 1);
  EXPECT_EQ(reverse, 0);
  EXPECT_EQ(hasStart, 1);
  EXPECT_EQ(end, CDPoint(7, 0));
  // Beyond the beginning the piece runs back to it.
  ASSERT_EQ(MakePieceBetween(*open, {3, 0}, {}, {-5, 0}, &reverse, &whole, &hasStart, &start, &hasEnd, &end), 1);
  EXPECT_EQ(reverse, 1);
  EXPECT_EQ(end, CDPoint(0, 0));
  EXPECT_EQ(hasEnd, 0);
  // (3, 4) projects back onto the start (3, 0), so the piece would have no length and is refused.
  EXPECT_EQ(MakePieceBetween(*open, {3, 0}, {}, {3, 4}, &reverse, &whole, &hasStart, &start, &hasEnd, &end), 0);
}
