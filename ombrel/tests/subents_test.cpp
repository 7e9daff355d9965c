// Sub-entities, the sub-entity group and the scan-line tables.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/geometry.h"
#include "ombrel/subents.h"
#include "recording_dc.h"
#include "testutil.h"

namespace ombrel {
namespace {

// Checks terminal marks, owned polylines, object wrappers, groups and scan-line tables against
// coordinates worked out by hand. The fixture loads the environment before each test body; the
// plain TEST suite below stays off this fixture so that its marks are built without that call.
class SubEntities : public ::testing::Test {
 protected:
  void SetUp() override { kMixLoadEnv(nullptr, 0); }
};

// A suite of its own, run in a process where nothing has loaded the environment.
TEST(TerminalMarksAtLoad, ArrowAndTickStandOffTheirTips) {
  // The barbs lean from the tip towards the reference point: length 5 at 10 degrees (kPi / 18)
  // either side of +x gives about (4.92, 0.87) and (4.92, -0.87). These angles must already hold
  // before any load.
  std::unique_ptr<CKMxSubTerm> arrow(CKMxSubTerm::_ckCreate(1, {0, 0}, {10, 0}, 5));
  ASSERT_TRUE(arrow);
  EXPECT_PT_NEAR(arrow->m_pts[1], 5 * std::cos(kPi / 18), 5 * std::sin(kPi / 18), 1e-12);
  EXPECT_PT_NEAR(arrow->m_pts[2], 5 * std::cos(kPi / 18), -5 * std::sin(kPi / 18), 1e-12);
  std::unique_ptr<CKMxSubTerm> tick(CKMxSubTerm::_ckCreate(2, {0, 0}, {-5, 0}, 2));
  EXPECT_PT_NEAR(tick->m_pts[0], std::sqrt(2.0), std::sqrt(2.0), 1e-12);
}

TEST_F(SubEntities, TerminalMarks) {
  // An arrowhead at (10, 0) from (0, 0): barbs of length 3 at +-10 degrees behind the tip.
  std::unique_ptr<CKMxSubTerm> arrow(CKMxSubTerm::_ckCreate(1, {10, 0}, {0, 0}, 3));
  ASSERT_TRUE(arrow);
  const double c10 = std::cos(10 * kPi / 180), s10 = std::sin(10 * kPi / 180);
  // The direction back to the reference is (-1, 0). Turning it 10 degrees counter-clockwise gives
  // (-c10, -s10), so point 1 lies below the axis here, although it lay above when the reference
  // was on the +x side.
  EXPECT_PT_NEAR(arrow->m_pts[1], 10 - 3 * c10, -3 * s10, 1e-12);
  EXPECT_PT_NEAR(arrow->m_pts[2], 10 - 3 * c10, 3 * s10, 1e-12);
  // A tick is the same whichever way its reference lies.
  std::unique_ptr<CKMxSubTerm> tick(CKMxSubTerm::_ckCreate(2, {0, 0}, {-5, 0}, 2)),
      back(CKMxSubTerm::_ckCreate(2, {0, 0}, {5, 0}, 2));
  // The tick's first point is 2 from its tip at a fixed 45 degrees, so both coordinates are 2 *
  // 0.7071 = 1.414.
  const double h = 2 * std::sqrt(0.5);
  EXPECT_PT_NEAR(tick->m_pts[0], h, h, 1e-12);
  EXPECT_PT_NEAR(back->m_pts[0], h, h, 1e-12);
  // Size 6 gives a dot of radius 1, hence the box from (1, 2) to (3, 4).
  std::unique_ptr<CKMxSubTerm> dot(CKMxSubTerm::_ckCreate(4, {2, 3}, {0, 0}, 6));
  CKDReg2D r;
  dot->ckCalReg2D(&r, nullptr);
  EXPECT_PT_NEAR(r.kGetVtMin(), 1, 2, 1e-15);
  EXPECT_PT_NEAR(r.kGetVtMax(), 3, 4, 1e-15);
  EXPECT_EQ(CKMxSubTerm::_ckCreate(5, {2, 3}, {0, 0}, 6), nullptr);
  // A reference only 5e-7 from the tip gives the arrow no usable direction, so creation yields
  // null just as it does for kind 5.
  EXPECT_EQ(CKMxSubTerm::_ckCreate(1, {2, 3}, {2, 3 + 5e-7}, 6), nullptr);

  // Kind 5: no region, no rotation, nothing drawn.
  CKMxSubTerm odd(5, tagDVT2D{1, 1}, tagDVT2D{2, 2}, tagDVT2D{3, 3});
  // The 7s are a sentinel: they survive only if the call leaves the region alone.
  CKDReg2D untouched(7, 7, 7, 7);
  odd.ckCalReg2D(&untouched, nullptr);
  EXPECT_EQ(untouched.xmin, 7);
  odd.ckRotate({0, 0}, 1, 0, nullptr);
  EXPECT_PT_NEAR(odd.m_pts[0], 1, 1, 0);
  testing::RecordingDC out;
  CKDC dc;
  dc.m_pDC = &out;
  odd.ckDraw(&dc);
  EXPECT_TRUE(out.strokes.empty());
  arrow->ckDraw(&dc);
  EXPECT_EQ(out.strokes.size(), 2u);
  // The arguments after the centre are sine and cosine, so 1, 0 is a quarter turn
  // counter-clockwise: (2, 3) goes to (-3, 2), and the radius must not change.
  dot->ckRotate({0, 0}, 1, 0, nullptr);
  EXPECT_PT_NEAR(dot->m_pts[0], -3, 2, 1e-15);
  EXPECT_EQ(dot->Radius(), 1.0);
  dot->ckDraw(&dc);
  EXPECT_EQ(out.polygons.size(), 1u);  // a filled circle
}

TEST_F(SubEntities, PolylinesOwnTheirPointsAndWrappersForward) {
  // Flag 0 hands the array over, so it has to come from new[] and must not be deleted here. Flag 1
  // below copies, which is what allows a stack array.
  auto* taken = new tagDVT2D[3]{{0, 0}, {4, 1}, {2, -3}};
  CKMxSubPoly poly(3, taken, 0);  // frees the caller's array itself
  CKDReg2D r;
  poly.ckCalReg2D(&r, nullptr);
  EXPECT_PT_NEAR(r.kGetVtMin(), 0, -3, 0);
  tagDVT2D mine[] = {{1, 1}, {2, 2}};
  CKMxSubPoly copied(2, mine, 1);
  EXPECT_NE(copied.m_pVts, mine);
  CKMxSubPoly copy(poly);  // deep: both free their own
  EXPECT_NE(copy.m_pVts, poly.m_pVts);
  // The target already owns three points of its own; assignment has to replace that block with a
  // separate copy of the two.
  copy = copied;
  EXPECT_EQ(copy.m_nCount, 2);
  EXPECT_EQ(poly.ckDup(), nullptr);
  poly.ckRotate({0, 0}, 1, 0, nullptr);
  EXPECT_PT_NEAR(poly.m_pVts[1], -1, 4, 1e-15);

  CMxLine line;
  line.m_start = {0, 0}, line.m_end = {2, 0};
  // The wrapper refers to a line on the stack, so it must never delete it. A duplicate shares the
  // same pointer, and the line has to outlive both.
  CKMxSubTemp wrap(&line, 0);
  wrap.ckReverseDir();
  wrap.ckReverseDir();
  EXPECT_EQ(wrap.m_nFlags, 0);
  wrap.ckReverseDir();
  tagDVT2D pts[2];
  EXPECT_EQ(wrap.ckGetFeatureVts(pts), 2);
  EXPECT_PT_NEAR(pts[1], 2, 0, 0);  // the reversed bit is not applied
  std::unique_ptr<CKObjMix> dup(wrap.ckDup());
  EXPECT_EQ(static_cast<CKMxSubTemp*>(dup.get())->m_pObj, &line);
  CKMxSubTemp empty;
  EXPECT_EQ(empty.ckGetFeatureVts(pts), 0);
  EXPECT_EQ(empty.ckGetTermVt(), nullptr);
}

TEST_F(SubEntities, GroupOfARectangle) {
  const CKDReg2D rect(0, 0, 10, 5);
  CMxSubGrp group(&rect);
  ASSERT_EQ(group.m_nCount, 4);
  // The sides run counter-clockwise from the minimum corner, each starting where the previous one
  // ends.
  const double ends[4][4] = {{0, 0, 10, 0}, {10, 0, 10, 5}, {10, 5, 0, 5}, {0, 5, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    auto* line = static_cast<CMxSubLine*>(group.ckGetObj(i));
    ASSERT_EQ(line->ckType(), kTypeSubLine);
    EXPECT_PT_NEAR(line->m_start, ends[i][0], ends[i][1], 0);
    EXPECT_PT_NEAR(line->m_end, ends[i][2], ends[i][3], 0);
  }
  CKDReg2D r;
  group.ckGetReg2D(&r);
  EXPECT_PT_NEAR(r.kGetVtMax(), 10, 5, 0);
  EXPECT_EQ(group.ckInit(3), 1);  // the lines are deleted, three empty slots remain
  EXPECT_EQ(group.m_nCount, 3);
  EXPECT_EQ(group.ckGetObj(2), nullptr);
  testing::RecordingDC out;
  CKDC dc;
  dc.m_pDC = &out;
  group.ckDraw(&dc);  // empty slots are skipped
  group.ckCalReg2D(&r, nullptr);
  // Stacking into slot 6 of a group of three grows it to 6 + 1 = 7 slots, leaving the ones between
  // empty.
  EXPECT_EQ(group.ckStackLine(6, {1, 1}, {2, 2}), 1);
  EXPECT_EQ(group.m_nCount, 7);
  group.ckCalReg2D(&r, nullptr);
  EXPECT_PT_NEAR(r.kGetVtMin(), 1, 1, 0);

  EXPECT_EQ(group.ckStackTermMark(1, 4, {0, 0}, {1, 0}, 6), 1);
  EXPECT_EQ(group.ckStackTermMark(2, 9, {0, 0}, {1, 0}, 6), 0);
  tagDVT2D pts[] = {{-5, 0}, {0, 8}};
  EXPECT_EQ(group.ckStackPolyline(2, 2, pts, 1), 1);
  group.ckCalReg2D(&r, nullptr);
  // The box joins three slots: -5 and 8 come from the polyline, -1 from the dot of radius 1 about
  // the origin, and 2 from the line's end in slot 6.
  EXPECT_PT_NEAR(r.kGetVtMin(), -5, -1, 0);
  EXPECT_PT_NEAR(r.kGetVtMax(), 2, 8, 0);
  EXPECT_EQ(group.ckSetSizeEx(2), 1);  // the line in slot 6 and the polyline go
  EXPECT_EQ(group.m_nCount, 2);
  // Growing again must bring back empty slots, not the deleted objects, while the mark in slot 1
  // survives both resizes.
  EXPECT_EQ(group.ckSetSizeEx(5), 1);
  EXPECT_EQ(group.ckGetObj(4), nullptr);
  EXPECT_EQ(group.ckGetObj(1)->ckType(), kTypeSubTerm);
}

TEST_F(SubEntities, ScanLineTables) {
  _CKyTbl t[4];
  const tagDVT2D ends[] = {{0, 2}, {5, 8}};
  const CKDReg2D tight(0, 2, 5, 8), wide(0, 1, 5, 9);
  // Entries run from high y to low. Here the region's y range equals that of the ends, so two
  // entries suffice; pos 2 marks the topmost and pos 1 the lowest.
  ASSERT_EQ(_CKyTbl::s_ckSetTerm(t, ends, &tight, 7), 2);
  EXPECT_EQ(t[0].kind, 1);
  EXPECT_EQ(t[0].pos, 2);
  EXPECT_EQ(t[0].y, 8);
  EXPECT_EQ(t[1].kind, 0);
  EXPECT_EQ(t[1].pos, 1);
  EXPECT_EQ(t[1].y, 2);
  ASSERT_EQ(_CKyTbl::s_ckSetTerm(t, ends, &wide, 7), 4);
  // Columns are kind, pos and y. The wide region reaches past both ends, so entries of kind 3 at y
  // 9 and kind 4 at y 1 enclose them, and the ends, now inside, get pos 0.
  const int want[4][3] = {{3, 2, 9}, {1, 0, 8}, {0, 0, 2}, {4, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t[i].kind, want[i][0]) << i;
    EXPECT_EQ(t[i].pos, want[i][1]) << i;
    EXPECT_EQ(t[i].y, want[i][2]) << i;
    EXPECT_EQ(t[i].owner, 7);
  }
  _CKyTbl cross[3];
  // A sentinel for the skipped slot: the point (3, 3) matches the first of the pair to within
  // 1e-9, so only slots 0 and 2 are filled and the call returns 2.
  cross[1].y = -99;
  const tagDVT2D pts[] = {{0, 1}, {3, 3}, {4, 4}}, pair[] = {{3, 3 + 1e-9}, {9, 9}};
  EXPECT_EQ(_CKyTbl::s_ckSetCrossVt(cross, 3, pts, pair, nullptr, 2), 2);
  EXPECT_EQ(cross[1].y, -99);  // left as it was
  EXPECT_EQ(cross[2].y, 4);
  _CKyTbl::s_ckSort(3, cross);
  EXPECT_EQ(cross[0].y, 4);

  _CKdyTbl d[3];
  // The last two arguments are the top and bottom of a span. Sorting by falling top gives 10 to 6,
  // 9 to 4, 3 to 1.
  d[0].ckSet(0, 0, 3, 1), d[1].ckSet(0, 1, 10, 6), d[2].ckSet(0, 2, 9, 4);
  _CKdyTbl::s_ckSort(3, d);
  EXPECT_EQ(d[0].top, 10);
  int first = 0, last = 0;
  // At y = 5 the span 10 to 6 ends too high and 3 to 1 starts too low, leaving index 1 alone; last
  // is one past the final match.
  EXPECT_EQ(_CKdyTbl::s_ckSortGetCrossIndex01(5, 3, d, first, last), 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  // Every span ends above y = 0, so the search runs off the table and first equals the count, 3.
  EXPECT_EQ(_CKdyTbl::s_ckSortGetCrossIndex01(0, 3, d, first, last), 0);
  EXPECT_EQ(first, 3);
}

}  // namespace
}  // namespace ombrel
