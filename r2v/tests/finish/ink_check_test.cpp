/*
 * Paints arcs of one fixed circle on a blank page, runs Keep_figures_on_ink over hand-made figures
 * and checks what is left of them. The painter, the figure builder and the angle reader share the
 * same centre and radius, so a painted stretch and a figure compare directly in degrees. The call
 * edits the vector in place: a dropped figure stays in its slot with `gone` set, so indices still
 * match the input.
 */
#include "finish/ink_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "r2v/rastr2v.h"
#include "rastkit/owned_image.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kCx = 200, kCy = 200, kR = 120;

// A page with the ink of the circle about (kCx, kCy) of radius kR from angle t0 to t1
// (degrees, y down), a 3 pixel pen.
rastkit::OwnedImage PaintedArc(double t0, double t1) {
  rastkit::OwnedImage image(rastAllocImage(400, 400));
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 3);
  // Chords of 2 degrees stray under 0.02 pixel from a radius of 120; the min ends the last one
  // exactly at t1.
  for (double t = t0; t < t1; t += 2) {
    const double a = t * kDeg, b = std::min(t + 2, t1) * kDeg;
    const gLine l{kCx + kR * std::cos(a), kCy + kR * std::sin(a), kCx + kR * std::cos(b), kCy + kR * std::sin(b)};
    rastLine(image.get(), &l, gc);
  }
  rastFreeGC(gc);
  return image;
}

// An arc of that circle from angle `from` falling to `to` (degrees, y down), as handed out.
Chain_figure ArcFigure(double from, double to, std::int32_t kind = R2V_ARC) {
  // The angle falls from start to end, so (80, 10) spans 70 degrees but (10, 30) runs through 0
  // and spans 340.
  return {Chain_figure::kArc,
          kind,
          3 * 1024,
          kCx + kR * std::cos(from * kDeg),
          kCy + kR * std::sin(from * kDeg),
          kCx + kR * std::cos(to * kDeg),
          kCy + kR * std::sin(to * kDeg),
          kCx,
          kCy,
          kR,
          false};
}

// Degrees from -1 up to 359: -100 reads as 260, while -0.5 stays, so an end expected at 0 does not
// read as 359.5.
double AngleOf(double x, double y) {
  double a = std::atan2(y - kCy, x - kCx) / kDeg;
  return a < -1 ? a + 360 : a;
}

TEST(InkCheck, ArcsAndCirclesAreTakenFromWhereTheirInkIs) {
  struct Case {
    const char* name;
    double ink0, ink1;  // the painted stretch, degrees
    Chain_figure figure;
    bool gone;
    double from, to;  // the arc kept, falling from `from` to `to`
  };
  Chain_figure circle{Chain_figure::kCircle, R2V_CIRCLE, 3 * 1024, 0, 0, 0, 0, kCx, kCy, kR, false};
  const Case cases[] = {
      {"an arc on its ink stays", 10, 80, ArcFigure(80, 10), false, 80, 10},
      {"an arc the long way round turns", 10, 30, ArcFigure(10, 30), false, 30, 10},
      {"an arc half over paper keeps its ink", 0, 60, ArcFigure(120, 0), false, 60, 0},
      {"a circle with a third of its ink becomes that arc", 100, 220, circle, false, 220, 100},
      {"an arc over blank paper goes", 200, 210, ArcFigure(90, 0), true, 0, 0},
      {"a dashed arc's class is left as it is", 200, 210, ArcFigure(90, 0, R2V_ARC + 16), false, 90, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const rastkit::OwnedImage page = PaintedArc(c.ink0, c.ink1);
    std::vector<Chain_figure> figures{c.figure};
    Keep_figures_on_ink(figures, page.get());
    const Chain_figure& f = figures[0];
    EXPECT_EQ(f.gone, c.gone);
    if (c.gone) continue;
    ASSERT_EQ(f.shape, Chain_figure::kArc);
    // A circle cut down to an arc changes kind; any other figure keeps its own, including the
    // raised dashed one.
    EXPECT_EQ(f.kind, c.figure.kind - (c.figure.shape == Chain_figure::kCircle ? R2V_CIRCLE - R2V_ARC : 0));
    // 3 degrees are about 6 pixels along this circle.
    EXPECT_NEAR(AngleOf(f.sx, f.sy), c.from, 3);
    EXPECT_NEAR(AngleOf(f.ex, f.ey), c.to, 3);
  }
}

TEST(InkCheck, FiguresOfNoSizeGo) {
  const rastkit::OwnedImage page = PaintedArc(0, 360);
  // The lines are 0.36 and 1 pixel long; the second stays though it lies off the painted circle.
  // The first arc spans 0.1 degree, about 0.2 pixel.
  std::vector<Chain_figure> figures{
      {Chain_figure::kLine, R2V_LINE, 3 * 1024, 50, 50, 50.3, 50.2, 0, 0, 0, false},
      {Chain_figure::kLine, R2V_LINE, 3 * 1024, 50, 50, 51, 50, 0, 0, 0, false},
      {Chain_figure::kCircle, R2V_CIRCLE, 3 * 1024, 0, 0, 0, 0, 100, 100, 0.3, false},
      ArcFigure(40, 39.9),
      ArcFigure(40, 40.1),  // round all but a tenth of a degree: the circle
  };
  Keep_figures_on_ink(figures, page.get());
  EXPECT_TRUE(figures[0].gone);
  EXPECT_FALSE(figures[1].gone);
  EXPECT_TRUE(figures[2].gone);
  EXPECT_TRUE(figures[3].gone);
  EXPECT_FALSE(figures[4].gone);
  EXPECT_EQ(figures[4].shape, Chain_figure::kCircle);
  EXPECT_EQ(figures[4].kind, R2V_CIRCLE);
}

}  // namespace
