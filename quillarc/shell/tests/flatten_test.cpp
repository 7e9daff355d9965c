#include "shell/flatten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "geometry/geometry.h"
#include "shell/drawcontext.h"

using namespace quillarc;

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
}  // namespace

TEST(ArcSteps, DisplayTableAndPrinterBounds) {
  CDrawContext dc;
  DeviceCaps display;
  const struct {
    double deviceRadius;
    double degrees;
  } cases[] = {{0.4, 90}, {1.5, 45}, {7, 22.5}, {16, 18}, {100, 10}, {1000, 4.5}, {18000, 1.5}, {20000, 1}};
  for (const auto& c : cases) {
    dc.m_scaleX = 2.0;
    // ToDevice adds 0.5: radius r mm gives 2r + 0.5 device units.
    EXPECT_DOUBLE_EQ(ArcStep(dc, display, (c.deviceRadius - 0.5) / 2), c.degrees * kDeg) << c.deviceRadius;
  }
  DeviceCaps printer{2, 277, 6600};  // q = 0: the smallest step
  EXPECT_DOUBLE_EQ(ArcStep(dc, printer, 10), 0.5 * kDeg);
  DeviceCaps plotter{0, 5, 1};  // q = 5
  EXPECT_DOUBLE_EQ(ArcStep(dc, plotter, 1000), 2 * kPi * 5 / 1000);
  EXPECT_DOUBLE_EQ(ArcStep(dc, plotter, 10), 5 * kDeg);
  EXPECT_DOUBLE_EQ(ArcStep(dc, plotter, 0), 5 * kDeg);
  DeviceCaps broken{2, 5, 0};
  EXPECT_DOUBLE_EQ(ArcStep(dc, broken, 10), 0.5 * kDeg);
}

TEST(ArcSteps, ChordStepNeverReturnsNaN) {
  EXPECT_NEAR(ArcChordStep(1.0), 2 * std::acos(0.999), 1e-15);
  EXPECT_NEAR(ArcChordStep(1.0), 0.0894, 1e-4);
  EXPECT_DOUBLE_EQ(ArcChordStep(0.001), kPi / 4);
  EXPECT_DOUBLE_EQ(ArcChordStep(0.0005), kPi / 4);
  for (double r : {0.0004, 0.0, -1.0, std::nan("")}) EXPECT_EQ(ArcChordStep(r), 0.0) << r;
}

TEST(ArcFlattening, QuarterAndFullCircle) {
  CDrawContext dc;
  DeviceCaps display;
  std::vector<CDPoint> pts;
  EXPECT_EQ(ArcToPolylineStep(dc, display, {0, 0}, {10, 0}, {0, 10}, 10, 22.5 * kDeg, &pts), 5);
  EXPECT_NEAR(pts[1].x, 10 * std::cos(22.5 * kDeg), 1e-12);
  EXPECT_NEAR(pts[3].y, 10 * std::sin(67.5 * kDeg), 1e-12);
  EXPECT_EQ(pts[4].x, 0.0);
  EXPECT_EQ(pts[4].y, 10.0);
  EXPECT_EQ(ArcToPolylineStep(dc, display, {0, 0}, {10, 0}, {10, 0}, 10, 10 * kDeg, &pts), 37);
  EXPECT_EQ(pts.front().x, pts.back().x);
  // A zero or NaN step falls back to the device rule (radius 1.5 device units: 45 degrees).
  dc.m_scaleX = 1.0;
  for (double step : {0.0, 1e-6, std::nan("")}) {
    EXPECT_EQ(ArcToPolylineStep(dc, display, {0, 0}, {1, 0}, {0, 1}, 1.0, step, &pts), 3) << step;
  }
  EXPECT_EQ(ArcToPolyline(dc, display, {0, 0}, {1, 0}, {0, 1}, 1.0, &pts), 3);
}

// Every vertex is the start turned by the steps summed so far, to the bit, however the
// arcs before it used other steps, sweeps and centres (more steps than are kept apart).
TEST(ArcFlattening, VerticesAreTheStartTurnedByTheSummedSteps) {
  CDrawContext dc;
  DeviceCaps display;
  std::vector<CDPoint> pts;
  const double degrees[] = {90, 45, 22.5, 18, 15, 10, 6, 4.5, 2.5, 2, 1.5, 1, 0.5, 5, 7, 3, 0.7, 11, 13};
  for (int pass = 0; pass < 2; ++pass) {
    for (double d : degrees) {
      for (int r : {1, 7, 31, 32, 1000}) {
        const CDPoint centre(100 + r, 37), start(centre.x + r, centre.y);
        const CDPoint end = pass ? centre + RotateVector(start - centre, 2.0) : start;  // an arc, a circle
        const int n = ArcToPolylineStep(dc, display, centre, start, end, r, d * kDeg, &pts);
        std::vector<CDPoint> want{start};
        double angle = 0.0;
        for (int k = 1; k < static_cast<int>(SweepAngle(centre, start, end) / (d * kDeg)); ++k) {
          angle += d * kDeg;
          const CDPoint p = centre + RotateVector(start - centre, angle);
          if (p.x != want.back().x || p.y != want.back().y) want.push_back(p);
        }
        if (end.x != want.back().x || end.y != want.back().y) want.push_back(end);
        ASSERT_EQ(n, static_cast<int>(want.size())) << d << " " << r;
        for (int k = 0; k < n; ++k) {
          ASSERT_EQ(pts[k].x, want[k].x) << d << " " << r << " " << k;
          ASSERT_EQ(pts[k].y, want[k].y) << d << " " << r << " " << k;
        }
      }
    }
  }
}

TEST(ArcFlattening, EllipticArcRunsDownFromTheStartParameter) {
  CDrawContext dc;
  DeviceCaps display;
  std::vector<CDPoint> pts;
  // a = 4, b = 2, no rotation: from parameter pi/2 down to 0.
  const int n = EArcToPolylineStep(dc, display, {0, 0}, {0, 2}, {4, 0}, 4, 2, 0, 10 * kDeg, &pts);
  EXPECT_EQ(n, 10);
  EXPECT_NEAR(pts.front().x, 0, 1e-12);
  EXPECT_NEAR(pts.front().y, 2, 1e-12);
  EXPECT_NEAR(pts.back().x, 4, 1e-12);
  for (const CDPoint& p : pts) EXPECT_NEAR(p.x * p.x / 16 + p.y * p.y / 4, 1.0, 1e-12);
  // Equal parameters: a full turn.
  const int full = EArcToPolylineStep(dc, display, {0, 0}, {4, 0}, {4, 0}, 4, 2, 0, 10 * kDeg, &pts);
  EXPECT_EQ(full, 37);
  EXPECT_NEAR(pts.front().x, pts.back().x, 1e-12);
}

// Values read from damaged drawings or computed from degenerate ones must not reach the
// point count: a NaN step or sweep would turn into a huge allocation.
TEST(ArcFlattening, NonFiniteInputFailsSafe) {
  CDrawContext dc;
  const double nan = std::nan(""), inf = HUGE_VAL;
  const DeviceCaps display, printer{2, 5, 1}, plotter{0, 5, 1};
  for (const DeviceCaps& caps : {display, printer, plotter}) {
    for (double r : {nan, inf, -inf}) {
      const double step = ArcStep(dc, caps, r);
      EXPECT_TRUE(step >= 0.5 * kDeg && step <= 90 * kDeg) << caps.technology << " " << r;
    }
  }
  std::vector<CDPoint> pts;
  // An arc with a NaN radius still flattens, with the finest printer step (0.5 degree).
  for (double step : {0.0, nan}) {
    EXPECT_EQ(ArcToPolylineStep(dc, printer, {0, 0}, {1, 0}, {0, 1}, nan, step, &pts), 181) << step;
  }
  // Geometry that is not a number gives no points at all.
  const CDPoint bad[] = {{nan, 0}, {0, inf}};
  for (const CDPoint& p : bad) {
    pts.assign(3, CDPoint(7, 7));
    EXPECT_EQ(ArcToPolylineStep(dc, printer, p, {1, 0}, {0, 1}, 1, 0.1, &pts), 0);
    EXPECT_TRUE(pts.empty());
    EXPECT_EQ(ArcToPolylineStep(dc, display, {0, 0}, p, {0, 1}, 1, nan, &pts), 0);
    EXPECT_EQ(ArcToPolyline(dc, printer, {0, 0}, {1, 0}, p, nan, &pts), 0);
    EXPECT_EQ(EArcToPolylineStep(dc, printer, p, {0, 2}, {4, 0}, 4, 2, 0, 0.1, &pts), 0);
    EXPECT_EQ(EArcToPolylineStep(dc, printer, {0, 0}, {0, 2}, p, 4, 2, 0, nan, &pts), 0);
    EXPECT_TRUE(pts.empty());
  }
  for (double v : {nan, inf}) {
    EXPECT_EQ(EArcToPolylineStep(dc, printer, {0, 0}, {0, 2}, {4, 0}, v, 2, 0, 0.1, &pts), 0) << v;
    EXPECT_EQ(EArcToPolylineStep(dc, printer, {0, 0}, {0, 2}, {4, 0}, 4, 2, v, 0.1, &pts), 0) << v;
    EXPECT_EQ(EArcToPolyline(dc, plotter, {0, 0}, {0, 2}, {4, 0}, 4, v, 0, v, &pts), 0) << v;
  }
}
