// The pieces that tracing and clipping cut from lines, circles and holes, and offsets that
// have no side to go to.
#include <gtest/gtest.h>

#include "ombrel/display.h"
#include "ombrel/entities.h"
#include "testutil.h"

namespace ombrel {
namespace {

struct Piece {
  unsigned char reverse = 9, whole = 9, hasStart = 9, hasEnd = 9;
  tagDVT2D start, end;
  int result = -1;
};

Piece Trace(CKObjMix& e, tagDVT2D a, tagDVT2D b, tagDVT2D c) {
  Piece p;
  p.result = e.ckGetTraceSeg(a, b, c, &p.reverse, &p.whole, &p.hasStart, &p.start, &p.hasEnd, &p.end);
  return p;
}

Piece Clip(CKObjMix& e, tagDVT2D a, tagDVT2D b, tagDVT2D c) {
  Piece p;
  p.result = e.ckGetClipSeg(a, b, c, &p.reverse, &p.whole, &p.hasStart, &p.start, &p.hasEnd, &p.end);
  return p;
}

class Segments : public ::testing::Test {
 protected:
  void SetUp() override {
    kMixLoadEnv(nullptr, 0);
    line.m_start = {0, 0}, line.m_end = {10, 0};
  }
  CMxLine line;
};

TEST_F(Segments, Lines) {
  unsigned char reverse = 9;
  EXPECT_EQ(line.ckGetSegDir({2, 0}, {8, 0}, &reverse), 1);
  EXPECT_EQ(reverse, 0);
  EXPECT_EQ(line.ckGetSegDir({8, 0}, {2, 0}, &reverse), 1);
  EXPECT_EQ(reverse, 1);
  EXPECT_EQ(line.ckGetSegDir({2, 0}, {12, 0}, &reverse), 0);  // past the end

  Piece p = Trace(line, {2, 0}, {8, 0}, {6, 3});  // towards the foot of (6, 3)
  EXPECT_EQ(p.result, 1);
  EXPECT_PT_NEAR(p.end, 6, 0, 1e-12);
  EXPECT_EQ(p.hasStart, 1);
  EXPECT_EQ(p.hasEnd, 1);
  p = Trace(line, {2, 0}, {8, 0}, {15, 3});  // beyond the end: up to the end, which is natural
  EXPECT_PT_NEAR(p.end, 10, 0, 1e-12);
  EXPECT_EQ(p.hasEnd, 0);
  p = Trace(line, {0, 0}, {8, 0}, {-5, 1});  // behind the start, from the start: nothing to trace
  EXPECT_EQ(p.reverse, 1);
  EXPECT_EQ(p.result, 0);

  p = Clip(line, {8, 0}, {2, 0}, {3, 0});
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.reverse, 1);
  EXPECT_EQ(p.hasStart, 1);
  EXPECT_EQ(p.hasEnd, 1);
  p = Clip(line, {10, 0}, {2, 0}, {0, 0});  // reversed: from the natural start to the natural end
  EXPECT_EQ(p.hasStart, 0);
  EXPECT_EQ(p.hasEnd, 0);
  p = Clip(line, {4, 0}, {8, 0}, {4.0005, 0});
  EXPECT_EQ(p.result, 0);

  CMxLine point;  // no length: no side to offset to
  point.m_start = point.m_end = {3, 3};
  EXPECT_EQ(point.ckOffset(1, 2), 0);
  EXPECT_PT_NEAR(point.m_start, 3, 3, 0);
  EXPECT_EQ(line.ckOffset(-1, 2), 1);
  EXPECT_PT_NEAR(line.m_start, 0, 2, 1e-12);
}

TEST_F(Segments, ClosedCurvesAndHoles) {
  CMxCirc circle;
  circle.m_centre = {0, 0}, circle.m_radius = 10;
  Piece p = Trace(circle, {10, 0}, {0, 10}, {0, 30});
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.reverse, 0);  // a quarter turn ahead
  EXPECT_EQ(p.whole, 0);
  EXPECT_PT_NEAR(p.end, 0, 10, 1e-9);
  p = Trace(circle, {10, 0}, {0, -10}, {20, 0});  // the foot is the start: the whole circle
  EXPECT_EQ(p.reverse, 1);
  EXPECT_EQ(p.whole, 1);
  EXPECT_EQ(p.hasStart, 0);

  CMxHole hole;
  hole.m_centre = {5, 5}, hole.m_radius = 2;
  p = Clip(hole, {7, 5}, {5, 7}, {3, 5});
  EXPECT_EQ(p.whole, 1);
  EXPECT_EQ(p.reverse, 0);
  tagDVT2D first[16];
  hole.ckGetFeatureVts(first);
  EXPECT_PT_NEAR(p.start, first[0].x, first[0].y, 0);
}

}  // namespace
}  // namespace ombrel
