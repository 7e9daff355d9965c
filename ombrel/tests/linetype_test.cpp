// Line types on the device: pattern centring, dashes laid out along lines, polylines and
// curves (measured on the raster surface and the recording one), clipping to the device
// and the view, and curves drawn within a pixel of their equations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/geometry.h"
#include "ombrel/rasterdc.h"
#include "recording_dc.h"
#include "testutil.h"

namespace ombrel {
namespace {

using testing::RecordingDC;

constexpr COLORREF kWhite = 0xFFFFFF;

class LineTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    kMixLoadEnv(nullptr, 0);
    dc.kInit(0, 100, 10, -10);  // 10 units per millimetre, y upwards
    dc.m_pDC = &out;
  }
  RecordingDC out;
  CKDC dc;
};

// Ink runs along row y of the bitmap: alternating lengths, starting with ink.
std::vector<int> RunsAlongRow(const CKBitmap& bm, int y) {
  std::vector<int> runs;
  bool ink = false;
  int start = 0;
  for (int x = 0; x <= bm.Width(); ++x) {
    const bool now = x < bm.Width() && bm.At(x, y) != kWhite;
    if (now == ink) continue;
    if (!now || !runs.empty()) runs.push_back(x - start);
    start = x, ink = now;
  }
  return runs;
}

double length(const std::vector<CPoint>& l) {
  double d = 0;
  for (std::size_t i = 0; i + 1 < l.size(); ++i) d += std::hypot(l[i + 1].x - l[i].x, l[i + 1].y - l[i].y);
  return d;
}

TEST_F(LineTypes, CentringAPattern) {
  const double dash3[] = {1.0 / 3, -1.0 / 3, 1.0 / 3}, endsInGap[] = {0.5, -0.5};
  struct Case {
    const double* f;
    int n;
    double length;  // device units of a 30-unit cycle
    int answer;
    double first;
  } cases[] = {
      {dash3, 3, 135, 1, 1.0 / 12},  // 4.5 cycles: equal partial dashes at both ends
      {dash3, 3, 90, 0, 0},          // whole cycles, the pattern ends in a dash
      {endsInGap, 2, 60, 1, 0.25},   // whole cycles ending in a gap
      {dash3, 3, 36, 0, 0},          // ends inside a dash
      {dash3, 1, 135, 0, 0},         // one element: solid
  };
  for (const Case& c : cases) {
    double first = -1;
    EXPECT_EQ(CKDC::_ckAdjustPattern(c.n, c.f, 30, c.length, &first), c.answer) << c.length;
    if (c.answer) {
      EXPECT_NEAR(first, c.first, 1e-12) << c.length;
    }
  }
  double first = -1;
  EXPECT_EQ(CKDC::_ckAdjustPattern(3, dash3, 30, NAN, &first), 0);
}

TEST_F(LineTypes, OneSegmentIsPatternedFromOneCycleOn) {
  dc._ckSelectDrawPen(0, 0, 1);  // 1, -1, 1 mm: a 30-unit cycle
  struct Case {
    double length;  // millimetres
    int fixedStart;
    std::vector<int> xs;  // from, to of each stroke
  } cases[] = {
      {3.0, 0, {0, 10, 20, 30}},
      {2.999, 0, {0, 30}},  // shorter than a cycle: solid
      {2.999, 1, {0, 10, 20, 30}},
      {4.5, 0, {0, 3, 13, 23, 23, 33, 43, 45}},  // centred: 2.5 units at both ends
  };
  for (const Case& c : cases) {
    out.strokes.clear();
    const tagDVT2D a{0, 5}, b{c.length, 5};
    dc.ckDrawLine(&a, &b, c.fixedStart);
    std::vector<int> xs;
    for (const auto& s : out.strokes) xs.push_back(s.from.x), xs.push_back(s.to.x);
    ASSERT_EQ(xs.size(), c.xs.size()) << c.length << " fixed " << c.fixedStart;
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.xs[i], 1) << c.length << " fixed " << c.fixedStart;
  }
  dc.m_mode = 1;  // the draw mode asks for solid lines
  out.strokes.clear();
  const tagDVT2D a{0, 5}, b{4.5, 5};
  dc.ckDrawLine(&a, &b, 0);
  EXPECT_EQ(out.strokes.size(), 1u);
}

TEST_F(LineTypes, DashLengthsOnTheRasterFollowThePattern) {
  // Joined dashes and gaps of each type in millimetres, as drawn between the line's ends.
  struct Case {
    int type;
    std::vector<double> dashes, gaps;
  } cases[] = {
      {1, {2}, {1}},
      {2, {1}, {2}},
      {3, {6, 1}, {1}},
      {4, {5, 1}, {1}},
      {6, {17, 2}, {2}},
  };
  for (const Case& c : cases) {
    CKBitmap bm(800, 20);
    CKRasterDC raster(&bm);
    CKDC device;
    device.kInit(0, 10, 10, -10);
    device.m_pDC = &raster;
    device._ckSelectDrawPen(0, 0, c.type);
    const tagDVT2D a{0.5, 0}, b{77.3, 0};
    device.ckDrawLine(&a, &b, 0);
    const std::vector<int> runs = RunsAlongRow(bm, 10);
    ASSERT_GE(runs.size(), 5u) << c.type;
    // The first dash is the one that centring chose.
    double cycle;
    const double* f;
    const int n = CKDC::sm_ckLType.kGetDCLType(c.type, &cycle, &f);
    double first = f[0];
    CKDC::_ckAdjustPattern(n, f, cycle, 768, &first);
    EXPECT_NEAR(runs.front(), first * cycle, 1) << "type " << c.type;
    for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
      const auto& expected = i % 2 ? c.gaps : c.dashes;
      bool matches = false;
      for (double mm : expected) matches |= std::abs(runs[i] - mm * 10) <= 1;
      EXPECT_TRUE(matches) << "type " << c.type << " run " << i << " is " << runs[i] << " pixels";
    }
  }
}

TEST_F(LineTypes, BoundClippingStartsThePatternAtTheClip) {
  dc._ckSelectDrawPen(0, 0, 1);
  dc.ckSetBoundClip(1);
  dc.m_clipRect = {0, 0, 100, 100};
  const tagDVT2D onTop[] = {{0, 10}, {9, 10}};  // device y 0: the top border
  dc.ckDrawLine(&onTop[0], &onTop[1], 0);
  EXPECT_TRUE(out.strokes.empty());
  const tagDVT2D across[] = {{-5, 5}, {5, 5}};
  dc.ckDrawLine(&across[0], &across[1], 1);
  ASSERT_FALSE(out.strokes.empty());
  EXPECT_EQ(out.strokes[0].from, (CPoint{0, 50}));
  EXPECT_EQ(out.strokes[0].to, (CPoint{10, 50}));
  EXPECT_EQ(out.strokes.back().to.x, 40);  // from 40 to 50 a gap

  tagDVT2D a{-5, 5}, b{200, -7};
  EXPECT_EQ(_kCalClipLine({0, 0, 100, 100}, &a, &b), 1);
  const double topX = -5 + 5 * 205 / 12.0;  // the top is crossed before the right side
  EXPECT_PT_NEAR(b, topX, 0, 1e-9);
  EXPECT_PT_NEAR(a, 0, 5 - 5 * 5 / (topX + 5), 1e-9);
  a = {-5, -1}, b = {-1, -5};
  EXPECT_EQ(_kCalClipLine({0, 0, 100, 100}, &a, &b), 0);
}

TEST_F(LineTypes, PolylinePatternRunsOnAcrossVertices) {
  const double f[] = {-0.5, 0.5};
  const tagDVT2D pts[] = {{0, 0}, {14, 0}, {14, 20}};
  const std::vector<std::vector<CPoint>> expected = {{{10, 0}, {14, 0}, {14, 6}}, {{14, 16}, {14, 20}}};
  dc._ckDrawPolylineDC(3, pts, 2, 20, f, nullptr);
  EXPECT_EQ(out.polylines, expected);

  out.polylines.clear();
  const tagDVT2D repeated[] = {{0, 0}, {14, 0}, {14, 0}, {14, 20}};
  dc._ckDrawPolylineDC(4, repeated, 2, 20, f, nullptr);
  EXPECT_EQ(out.polylines, expected);
}

TEST_F(LineTypes, PolylinesKeepToTheView) {
  dc.ckSetViewReg2D(CKDReg2D(0, 0, 10, 10));  // device 0..100 both ways
  const tagDVT2D solid[] = {{-100, 5}, {200, 5}, {200, 300}};
  dc.ckDrawPolyline(3, solid);
  ASSERT_EQ(out.strokes.size(), 1u);  // the second segment lies wholly outside
  EXPECT_EQ(out.strokes[0].from, (CPoint{-1, 50}));
  EXPECT_EQ(out.strokes[0].to, (CPoint{101, 50}));

  out.strokes.clear();
  dc._ckSelectDrawPen(0, 0, 1);
  const tagDVT2D dashed[] = {{-100, 5}, {5, 5}, {5, 300}};
  dc.ckDrawPolyline(3, dashed);
  ASSERT_FALSE(out.strokes.empty());
  EXPECT_EQ(out.strokes[0].from, (CPoint{-1, 50}));  // the pattern starts afresh at the view
  EXPECT_EQ(out.strokes[0].to, (CPoint{9, 50}));
}

TEST_F(LineTypes, NewPolylinesCentreOverTheirWholeLength) {
  dc._ckSelectDrawPen(0, 0, 1);
  const tagDVT2D mids[] = {{2, 0}};
  const tagDVT2D start{0, 0}, end{2, 2.5};  // 4.5 mm, 4.5 cycles with the start and end segments
  dc._ckDrawPolylineNew(1, mids, &start, &end);
  ASSERT_GE(out.polylines.size(), 3u);
  EXPECT_NEAR(length(out.polylines.front()), 2.5, 1);
  EXPECT_NEAR(length(out.polylines.back()), 2.5, 1);
}

TEST_F(LineTypes, RubberBandLinesOutsideTheDeviceRangeAreDropped) {
  const CPen pen{PS_SOLID, 0, RGB(1, 2, 3)};
  const tagDVT2D far[] = {{2000, 0}, {3000, 1}};
  dc.kDrawOpLine(&far[0], &far[1], R2_XORPEN, &pen);
  EXPECT_TRUE(out.strokes.empty());
  const tagDVT2D near[] = {{1, 1}, {2, 1}};
  dc.kDrawOpLine(&near[0], &near[1], R2_XORPEN, &pen);
  ASSERT_EQ(out.strokes.size(), 1u);
  EXPECT_EQ(out.strokes[0].rop, R2_XORPEN);
  EXPECT_EQ(out.strokes[0].pen, pen);
  EXPECT_EQ(out.Rop(), R2_COPYPEN);
}

TEST_F(LineTypes, FreeLinesWalkTheirTypeWithoutCentring) {
  CKDC::sm_ckLType.kSetDCLType(10);
  _kDrawLine(&out, 1, {0, 0}, {45, 0});
  std::vector<int> xs;
  for (const auto& s : out.strokes) xs.push_back(s.from.x), xs.push_back(s.to.x);
  EXPECT_EQ(xs, (std::vector<int>{0, 10, 20, 30, 30, 40}));
  out.strokes.clear();
  _kDrawLine(&out, 1, {0, 0}, {0.5, 0});  // under a unit: nothing
  EXPECT_TRUE(out.strokes.empty());
}

TEST_F(LineTypes, DashedCurves) {
  dc._ckSelectDrawPen(0, 0, 1);
  dc.ckDrawCircle({5, 5}, 4);
  ASSERT_GT(out.polylines.size(), 5u);
  EXPECT_EQ(out.polylines[0][0], (CPoint{90, 50}));  // from the list's first point, not centred

  // An arc of 4.5 cycles along its chords starts and ends with equal partial dashes.
  out.polylines.clear();
  tagMxARC arc;
  arc.centre = {5, 5}, arc.radius = 3, arc.dir = 1;
  const double sweep = 4.5 * 3 / 3;  // 4.5 cycles of 3 mm on a 3 mm radius
  arc.start = {5 + 3, 5}, arc.end = {5 + 3 * std::cos(sweep), 5 + 3 * std::sin(sweep)};
  dc.ckDrawArc(&arc);
  ASSERT_GE(out.polylines.size(), 3u);
  EXPECT_NEAR(length(out.polylines.front()), length(out.polylines.back()), 1.5);

  out.polylines.clear();
  arc.end = {5 + 3 * std::cos(0.5), 5 + 3 * std::sin(0.5)};  // 1.5 mm: shorter than the cycle
  dc.ckDrawArc(&arc);
  EXPECT_EQ(out.polylines.size(), 1u);
}

TEST_F(LineTypes, CurvesLieWithinAPixelOfTheirEquations) {
  struct Case {
    double a, b, angle;
  } cases[] = {{20, 20, 0}, {30, 15, kPi / 6}, {25, 8, -1.2}};
  for (const Case& c : cases) {
    CKBitmap bm(200, 200);
    CKRasterDC raster(&bm);
    CKDC device;
    device.kInit(100, 100, 2, -2);
    device.m_pDC = &raster;
    device._ckSelectDrawPen(0, 0, 0);
    tagMxOVAL oval;
    oval.a = c.a, oval.b = c.b, oval.angle = c.angle;
    device.ckDrawOval(&oval);
    // The ellipse's point nearest a device point, by dense sampling in millimetres.
    std::vector<tagDVT2D> curve;
    for (int i = 0; i < 3600; ++i) {
      const double t = 2 * kPi * i / 3600, x = c.a * std::cos(t), y = c.b * std::sin(t);
      tagDVT2D d;
      device.kMMtoDC({x * std::cos(c.angle) - y * std::sin(c.angle), x * std::sin(c.angle) + y * std::cos(c.angle)}, &d);
      curve.push_back(d);
    }
    auto nearest = [&](double x, double y) {
      double best = 1e9;
      for (const tagDVT2D& p : curve) best = std::min(best, std::hypot(p.x - x, p.y - y));
      return best;
    };
    int ink = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x)
        if (bm.At(x, y) != kWhite) {
          ++ink;
          EXPECT_LE(nearest(x, y), 1.0) << "(" << x << ", " << y << ") of ellipse " << c.a << " " << c.b;
        }
    EXPECT_GT(ink, 0);
    for (std::size_t i = 0; i < curve.size(); i += 10) {  // no gaps: ink near every curve point
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const int x = kRoundDC(curve[i].x) + dx, y = kRoundDC(curve[i].y) + dy;
          found = x >= 0 && y >= 0 && x < 200 && y < 200 && bm.At(x, y) != kWhite;
        }
      EXPECT_TRUE(found) << "gap at " << curve[i];
    }
  }
}

}  // namespace
}  // namespace ombrel
