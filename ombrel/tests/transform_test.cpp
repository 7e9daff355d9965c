// Point transforms and the transform record, against closed forms and NumPy's matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "ombrel/geometry.h"
#include "ombrel/transform.h"
#include "testutil.h"

namespace ombrel {
namespace {

TEST(PointTransforms, ClosedForms) {
  tagDVT2D p{2, 3};
  // Angles are passed as sine then cosine. The offset (1, 0) from centre (1, 1) turns a quarter to
  // (0, 1), so the result is (1, 2); the old value of p plays no part.
  _kRotateVt2D({2, 1}, &p, {1, 1}, 1, 0);
  EXPECT_PT_NEAR(p, 1, 2, 1e-15);
  tagDVT2D d;
  _kRotateDir({1, 0}, &d, kPi);
  EXPECT_PT_NEAR(d, -1, 0, 1e-15);

  tagDVT2D pts[] = {{2, 3}};
  const tagDVT2D a{0, 0}, b{1, 0}, diag{1, 1};
  _kMirrorVt2Ds(1, pts, &a, &b);
  EXPECT_PT_NEAR(pts[0], 2, -3, 0);
  _kMirrorVt2Ds(1, pts, &a, &diag);  // about y = x
  EXPECT_PT_NEAR(pts[0], -3, 2, 1e-14);
  // Mirrors in the line x = 1: -3 becomes 2 * 1 + 3 = 5 and y stays.
  _kMirrorYVt2Ds(1, pts, 1);
  EXPECT_PT_NEAR(pts[0], 5, 2, 1e-15);
  tagDVT2D dir{1, 0};
  _kMirrorDir(&dir, 1, 0);  // about the vertical axis
  EXPECT_PT_NEAR(dir, -1, 0, 1e-15);

  tagDVT2D row[] = {{1, 1}, {3, 5}};
  _kScaleVt2Ds(2, row, {1, 1}, 2);
  EXPECT_PT_NEAR(row[1], 5, 9, 0);
  double lens[] = {1, 2};
  _kScaleLens(2, lens, 3);
  EXPECT_EQ(lens[1], 6);

  double s, c;
  _kGet_sinAcosA(&a, &diag, &s, &c);
  EXPECT_NEAR(s, std::sqrt(0.5), 1e-15);
  // Coincident points have no direction, so the angle falls back to zero: sine 0, cosine 1.
  _kGet_sinAcosA(&a, &a, &s, &c);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(c, 1);

  EXPECT_EQ(_kGetTransType(1, 0, 1, 0, 0, 1e-6), 4);  // the rotation bit is practically always set
  // Move is bit 1, scale bit 2 and rotation bit 4, giving 7.
  EXPECT_EQ(_kGetTransType(2, 0, 1, 1, 0, 1e-6), 7);

  tagDVT2D same[] = {{1, 2}, {-3, 4}};
  _kTransSRMMiVt2Ds(2, same, {5, 5}, 1, 0, 1, 0, 0, 0, 0);
  EXPECT_PT_NEAR(same[1], -3, 4, 0);
  // The order matters because a mirror and a turn don't commute: (1, 2) mirrors to (1, -2), scales
  // to (2, -4), turns to (4, 2) and moves to (14, 2).
  _kTransSRMMiVt2Ds(2, same, {0, 0}, 2, 1, 0, 10, 0, 1, 0);  // mirror in y = 0, scale 2, quarter turn, move
  EXPECT_PT_NEAR(same[0], 14, 2, 1e-14);
}

TEST(TransformRecord, EvaluationDropsIdentities) {
  CKTrans t;
  EXPECT_EQ(t.ckIsTransNon(), 1);
  t.ckInitAsMove(0.0000005, 0);
  EXPECT_EQ(t.m_effective, 0);
  t.ckInitAsMove(0.000002, 0);
  EXPECT_EQ(t.m_effective, 1);
  t.ckInitAsScale({0, 0}, 1.00001);
  EXPECT_EQ(t.m_effective, 2);
  t.ckInitAsScale({0, 0}, 1.0000001);
  EXPECT_EQ(t.m_effective, 0);
  // Both rotations have the same tiny sine, so the cosine's distance from 1 decides: 0.00002 keeps
  // the rotation, 0.000005 drops it.
  t.ckInitAsRotate({0, 0}, 0.0000005, 0.99998);
  EXPECT_EQ(t.m_effective, 4);
  t.ckInitAsRotate({0, 0}, 0.0000005, 0.999995);
  EXPECT_EQ(t.m_effective, 0);
  t.ckInitAsMirror({0, 0}, 1.0, 0.0);
  // A mirror about an axis-parallel line carries a second bit besides 8: here 8 + 32, below 8 +
  // 16. A diagonal one has 8 alone.
  EXPECT_EQ(t.m_effective, 40);
  t.ckInitAsMirror({0, 0}, 0.0, 1.0);
  EXPECT_EQ(t.m_effective, 24);
  t.ckInitAsMirror({0, 0}, 0.7071, 0.7071);
  EXPECT_EQ(t.m_effective, 8);
  EXPECT_EQ(t.ckIsOddMirror(), 1);
  t.ckInitAs({0, 0}, {1, 0}, 0, 1, 1, 1, 1);
  EXPECT_EQ(t.m_requested, 0x3F);
  EXPECT_EQ(t.m_effective, 0x39);  // scale and rotation identities dropped, mirrors kept
  t.ckMaskMove();
  EXPECT_EQ(t.m_effective, 0x38);
}

TEST(TransformRecord, ReversingAMove) {
  CKTrans t;
  t.ckInitAsMove(3, 4);
  t.m_base = {1, 1};
  ASSERT_EQ(t.ckReverseTrans(), 1);
  // The inverse works about the moved base, (1, 1) + (3, 4), with the move negated.
  EXPECT_PT_NEAR(t.m_base, 4, 5, 0);
  EXPECT_EQ(t.m_dx, -3);
  EXPECT_EQ(t.m_dy, -4);
}

TEST(TransformRecord, ScaleZeroIsNotReversible) {
  CKTrans t;
  // Scale 0 collapses every point onto the base, so no inverse exists; the failed call must leave
  // the record unchanged.
  t.ckInitAsScale({1, 1}, 0.0);
  const CKTrans before = t;
  EXPECT_EQ(t.ckReverseTrans(), 0);
  EXPECT_EQ(t.m_scale, before.m_scale);
  EXPECT_EQ(t.m_effective, before.m_effective);
}

TEST(TransformRecord, CombinedTransformsMatchNumPyAndReverse) {
  const std::string path = std::string(QUILLARCH_TESTDATA_DIR) + "/ombrel/trans.txt";
  std::ifstream in(path);
  int cases = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    std::istringstream row(line);
    tagDVT2D base, move, p, q;
    double s, c, scale, ms, mc;
    int mirror;
    // The columns put sine, cosine and scale before the move, unlike the arguments of ckInitAs.
    row >> base.x >> base.y >> s >> c >> scale >> move.x >> move.y >> mirror >> ms >> mc >> p.x >> p.y >> q.x >> q.y;
    CKTrans t;
    t.ckInitAs(base, move, s, c, scale, 0, 0);
    if (mirror) {
      // ckInitAs takes only the two mirror flags, so a mirror about a free axis is set by hand
      // afterwards, in both masks.
      t.m_requested |= CKTrans::kMirror, t.m_effective |= CKTrans::kMirror;
      t.m_mirrorSin = ms, t.m_mirrorCos = mc;
    }
    tagDVT2D got = p;
    t.ckTransVt2Ds(1, &got);
    EXPECT_PT_NEAR(got, q.x, q.y, 1e-9) << line;
    CKTrans back;
    ASSERT_EQ(t.ckGetReverseTrans(&back), 1);
    back.ckTransVt2Ds(1, &got);
    EXPECT_PT_NEAR(got, p.x, p.y, 1e-9) << line;
    ++cases;
  }
  // An unopened file just skips the loop, so the count is what makes missing data fail.
  EXPECT_GT(cases, 30) << path << " is missing: run /usr/bin/python3 tools/ombrel/gen_cases.py";
}

TEST(TransformRecord, HorizontalAndVerticalMirrorsReverse) {
  for (int h : {0, 1})
    for (int v : {0, 1}) {
      CKTrans t;
      t.ckInitAs({1, 2}, {3, -1}, std::sin(0.7), std::cos(0.7), 2.5, h, v);
      tagDVT2D pts[] = {{4, 9}};
      t.ckTransVt2Ds(1, pts);
      CKTrans back;
      ASSERT_EQ(t.ckGetReverseTrans(&back), 1);
      back.ckTransVt2Ds(1, pts);
      EXPECT_PT_NEAR(pts[0], 4, 9, 1e-12) << h << v;
    }
}

TEST(TransformRecord, RegionIsTheBoxOfTheCarriedCorners) {
  CKTrans t;
  // A quarter turn takes (x, y) to (-y, x): corner (1, 0) goes to (0, 1) and (3, 1) to (-1, 3).
  // The old minimum corner now holds the largest x, so the limits must be found afresh.
  t.ckInitAsRotate({0, 0}, 1, 0);
  CKDReg2D r(1, 0, 3, 1);
  t.ckTransReg(r);
  EXPECT_NEAR(r.xmin, -1, 1e-15);
  EXPECT_NEAR(r.xmax, 0, 1e-15);
  EXPECT_NEAR(r.ymin, 1, 1e-15);
  EXPECT_NEAR(r.ymax, 3, 1e-15);
}

}  // namespace
}  // namespace ombrel
