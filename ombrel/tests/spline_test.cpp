// Splines: the Catmull-Rom points sampled without a device against SciPy's cubic Hermite
// curves (testdata/ombrel/spline.txt), and the sampling on a device: its step, its
// culling, the straight two-point spline, and steps that must not be 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/entities.h"
#include "recording_dc.h"
#include "testutil.h"

namespace ombrel {
namespace {

using testing::RecordingDC;

class Splines : public ::testing::Test {
 protected:
  void SetUp() override { kMixLoadEnv(nullptr, 0); }
};

TEST_F(Splines, SamplesFollowTheCubicHermiteCurve) {
  for (const std::string& line : FixtureLines("spline.txt")) {
    std::istringstream in(line);
    int closed, n, m;
    in >> closed >> n;
    std::vector<tagDVT2D> knots(static_cast<std::size_t>(n));
    for (auto& p : knots) in >> p.x >> p.y;
    in >> m;
    std::vector<tagDVT2D> expected(static_cast<std::size_t>(m));
    for (auto& p : expected) in >> p.x >> p.y;

    CMxSpline s;
    s.m_form = static_cast<std::uint8_t>(closed);
    s.ckSetKnots(n, knots.data());
    s.m_pCollect = new CKVt2Ds;  // keeps what the sampling flushes
    s.ckCalDda(nullptr, nullptr);
    ASSERT_EQ(s.m_pCollect->m_nCount, m) << line.substr(0, 40);
    for (int i = 0; i < m; ++i)
      EXPECT_PT_NEAR(s.m_pCollect->m_pVts[i], expected[static_cast<std::size_t>(i)].x,
                     expected[static_cast<std::size_t>(i)].y, 1e-9)
          << "point " << i;
    // The region is the box of knots and samples.
    CKDReg2D box;
    CKDReg2D::kGetPolyReg2D(m, expected.data(), &box);
    CKDReg2D r;
    s.ckGetReg2D(&r);
    EXPECT_NEAR(r.xmin, box.xmin, 1e-9);
    EXPECT_NEAR(r.ymax, box.ymax, 1e-9);
  }
}

TEST_F(Splines, DrawingOnADevice) {
  RecordingDC out;
  CKDC dc;
  dc.kInit(0, 100, 1, -1);
  dc.m_pDC = &out;
  dc.ckSetViewReg2D(CKDReg2D(0, 0, 100, 100));  // 1.41 mm steps on screen
  dc.m_cullReg = CKDReg2D(0, 0, 50, 100);

  CMxSpline two;
  const tagDVT2D ends[] = {{0, 0}, {30, 40}};
  two.ckSetKnots(2, ends);
  two.ckDraw(&dc);
  ASSERT_EQ(out.strokes.size(), 1u);
  EXPECT_EQ(out.strokes[0].to, (CPoint{30, 60}));
  CKDReg2D r;
  two.ckCalReg2D(&r, nullptr);
  EXPECT_EQ(r.xmax, 30);

  // Samples outside the culling region are dropped, but for the one on each side of its
  // border and the knots that end each sampled segment; the segment from (80, 20) to
  // (90, 30), wholly outside, is not sampled at all.
  CMxSpline s;
  const tagDVT2D knots[] = {{10, 10}, {40, 20}, {80, 20}, {90, 30}, {45, 60}};
  s.ckSetKnots(5, knots);
  s.ckDraw(&dc);
  EXPECT_NEAR(s.m_ddaStep, std::sqrt(2.0), 1e-12);
  EXPECT_FALSE(out.strokes.empty());
  ASSERT_NE(s.m_pCollect, nullptr);
  const int culled = s.m_pCollect->m_nCount;
  CKDReg2D near = dc.m_cullReg;
  near.kExpand(2 * s.m_ddaStep);
  for (int i = 0; i < culled; ++i) {
    const tagDVT2D p = s.m_pCollect->m_pVts[i];
    const bool knot = std::find_if(std::begin(knots), std::end(knots), [&](tagDVT2D k) {
                        return k.x == p.x && k.y == p.y;
                      }) != std::end(knots);
    EXPECT_TRUE(knot || near.kIsInSide(&p, 0)) << p;
    EXPECT_FALSE(p.x > 80 && p.x < 90 && p.y < 30 && !knot) << p;
  }
  dc.m_cullReg = CKDReg2D(0, 0, 100, 100);
  s.ckDraw(&dc);
  EXPECT_GT(s.m_pCollect->m_nCount, culled + 20);

  // Steps that would be 0 keep to the floor of 0.015 mm.
  for (int kind : {0, 2, 7}) {
    CKDC flat;
    flat.m_pDC = &out;
    flat.m_type = kind;
    flat.m_printerUnit = 0;  // a print pen scale of 0
    flat.m_cullReg = CKDReg2D(-1e9, -1e9, 1e9, 1e9);
    CMxSpline small;
    const tagDVT2D tiny[] = {{0, 0}, {0.1, 0.05}, {0.2, 0}};
    small.ckSetKnots(3, tiny);
    small.ckDraw(&flat);
    EXPECT_GE(small.m_ddaStep, 0.015) << kind;
  }
  CMxSpline one;
  one.ckSetKnots(1, knots);
  out.strokes.clear();
  one.ckDraw(&dc);
  EXPECT_TRUE(out.strokes.empty());
}

}  // namespace
}  // namespace ombrel
