// The circle and arc recognisers against circles and arcs the kit draws at several widths,
// with noise and with strokes crossing them, and the three-point geometry they rest on.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "rastkit/select.h"
#include "reference.h"

using namespace rastkit_test;

namespace {

struct CirclePage : DrawingPage {
  CirclePage() : DrawingPage(500, 600) {}
  void Circle(double cx, double cy, double r, int width) {
    rastSetGCLineWidth(gc, width);
    const gCirc c{cx, cy, r};
    ASSERT_EQ(rastDrawCircle(image, &c, gc), 1);
  }
  // An arc with square ends: the kit's drawing with the pixels beyond the end rays cleared.
  void Arc(const gArc& a, int width) {
    rastSetGCLineWidth(gc, width);
    ASSERT_EQ(rastDrawArc(image, &a, gc), 1);
    const double sweep = std::fmod(a.endAngle - a.startAngle + 4 * M_PI, 2 * M_PI);
    for (int y = 0; y < 500; ++y)
      for (int x = 0; x < 600; ++x) {
        const double t = std::fmod(std::atan2(a.ycenter - y, x - a.xcenter) - a.startAngle + 4 * M_PI, 2 * M_PI);
        if (t > sweep) rastSetRowRun(image, y, x, x, 0);
      }
  }
};

// The selection holds only pixels of the image and at least `share` of them.
void ExpectTaken(rastImage image, rastImage selection, double share) {
  rastImage extra = rastCopyImage(selection);
  rastAndNotImage(extra, image, 0);
  EXPECT_TRUE(rastImageIsAllWhite(extra));
  EXPECT_GE(static_cast<double>(Read(selection).count()), share * static_cast<double>(Read(image).count()));
  rastFreeImage(extra);
}

// Picks the circle at the guess and checks the fit against the truth: centre and radius
// within 1 pixel, the width within widthTolerance of `width`.
void ExpectCircle(CirclePage& page, const gCirc& guess, int smoothing, const gCirc& truth, double width,
                  double widthTolerance) {
  gCirc got{};
  double w = 0;
  ASSERT_EQ(rastSelectCircle(page.image, page.selection, &guess, smoothing, 0, &got, &w), 1);
  EXPECT_NEAR(got.xcenter, truth.xcenter, 1);
  EXPECT_NEAR(got.ycenter, truth.ycenter, 1);
  EXPECT_NEAR(got.radius, truth.radius, 1);
  EXPECT_NEAR(w, width, widthTolerance);
}

TEST(SelectCircle, FindsDrawnCirclesAtSeveralWidths) {
  for (int width : {1, 3, 5, 8}) {
    for (double r : {25.0, 60.0, 180.0}) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " radius " << r);
      CirclePage page;
      page.Circle(300.3, 240.6, r, width);
      // Radial widths truncate (length x distance / radius), so a row crossing the stroke
      // at an angle may count one less: the stroke or the stroke plus one.
      ExpectCircle(page, {302, 238, r + 3}, 0, {300.3, 240.6, r}, width + 0.5, 0.5);
      ExpectTaken(page.image, page.selection, 0.97);
    }
  }
}


double Degrees(double a) { return a * 180 / M_PI; }

// Angles compared round the circle.
double AngleDiff(double a, double b) {
  double d = std::fmod(std::abs(a - b), 2 * M_PI);
  return Degrees(std::min(d, 2 * M_PI - d));
}

TEST(SelectArc, FindsDrawnArcsWithTheirEnds) {
  struct Case {
    double r, start, end;  // degrees, counter-clockwise with y up
    int width;
  };
  const Case cases[] = {
      {60, 0, 90, 3},    {150, 30, 200, 5}, {100, 200, 340, 1}, {25, 45, 300, 3},
      {180, 300, 60, 7}, {80, 100, 170, 2}, {40, 270, 180, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "r " << c.r << " from " << c.start << " to " << c.end << " w " << c.width);
    CirclePage page;
    const double s = c.start * M_PI / 180, e = c.end * M_PI / 180;
    page.Arc({300.4, 250.7, c.r, s, e}, c.width);
    // Picks a little outside the stroke and beyond its ends.
    const double beyond = 4 / c.r;
    const gArc pick{301, 250, c.r + 1.5, s - beyond, e + beyond};
    gArc got{};
    double w = 0;
    ASSERT_EQ(rastSelectArc(page.image, page.selection, &pick, 0, 0, 0, &got, &w), 1);
    EXPECT_NEAR(got.xcenter, 300.4, 1.5);
    EXPECT_NEAR(got.ycenter, 250.7, 1.5);
    EXPECT_NEAR(got.radius, c.r, 1.5);
    // The ends are whole pixels on the fitted circle, found as the first row (or column) of
    // the stroke met from the pick, and the returned centre is that of the circle through
    // the three whole-pixel points: about half a width plus two pixels along the circle.
    if (c.r >= 40) {
      const double tolerance = std::max(1.0, Degrees((c.width / 2.0 + 2) / c.r));
      EXPECT_LT(AngleDiff(got.startAngle, s), tolerance);
      EXPECT_LT(AngleDiff(got.endAngle, e), tolerance);
    }
    EXPECT_NEAR(w, c.width + 0.5, 0.5);
    ExpectTaken(page.image, page.selection, 0.95);
  }
}


TEST(SelectCircle, SeparatesTheCircleFromCrossingStrokesAndNoise) {
  CirclePage page;
  page.Circle(300, 250, 120, 5);
  page.Line(100, 250, 500, 250, 3);  // through the circle, crossing it twice
  page.Line(300, 20, 300, 130, 3);   // ending on it
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {  // specks
    const int x = static_cast<int>(rng() % 600);
    rastSetRowRun(page.image, static_cast<int>(rng() % 500), x, x, 1);
  }
  ExpectCircle(page, {302, 248, 122}, 1, {300, 250, 120}, 5.5, 0.5);
  ExpectTaken(page.image, page.selection, 0.0);  // smoothing closes gaps, the selection has none
  // The crossing strokes stay out, away from the circle.
  for (int x : {110, 150, 200, 400, 450, 490}) EXPECT_FALSE(TPicturePixelIsBlack(page.selection, x, 250)) << x;
  for (int y : {30, 80, 120}) EXPECT_FALSE(TPicturePixelIsBlack(page.selection, 300, y)) << y;
  // The circle's own pixels away from the crossings are taken.
  for (double a = 0.3; a < 6.2; a += 0.4) {
    const int x = static_cast<int>(300 + 120 * std::cos(a)), y = static_cast<int>(250 - 120 * std::sin(a));
    EXPECT_TRUE(TPicturePixelIsBlack(page.selection, x, y)) << a;
  }
}

// Salt and pepper noise over the page, the strokes' edges included.
void AddNoise(CirclePage& page, unsigned seed) {
  std::mt19937 rng(seed);
  for (int i = 0; i < 4000; ++i) {
    const int x = static_cast<int>(rng() % 600), y = static_cast<int>(rng() % 500);
    rastSetRowRun(page.image, y, x, x, static_cast<int>(rng() % 2));
  }
}

TEST(SelectCircle, RecognisesCirclesAndArcsOfNoisyScans) {
  // Strokes of 0.5 mm at 200, 300 and 400 dpi: a circle of radius 20 mm (cut by the page at
  // 400 dpi) and an arc of radius 15 mm from 20 to 160 degrees.
  for (double dpi : {200.0, 300.0, 400.0}) {
    SCOPED_TRACE(::testing::Message() << dpi << " dpi");
    const double mm = dpi / 25.4, r = 20 * mm, ra = 15 * mm;
    const int width = static_cast<int>(std::lround(0.5 * mm));
    {
      CirclePage page;
      page.Circle(300, 250, r, width);
      AddNoise(page, static_cast<unsigned>(dpi));
      ExpectCircle(page, {301, 251, r + 2}, 1, {300, 250, r}, width + 0.5, 1.5);
    }
    {
      CirclePage page;
      const double s = 20 * M_PI / 180, e = 160 * M_PI / 180;
      page.Arc({300, 420, ra, s, e}, width);
      AddNoise(page, static_cast<unsigned>(dpi) + 1);
      const double beyond = 4 / ra;
      const gArc pick{300, 421, ra + 1.5, s - beyond, e + beyond};
      gArc got{};
      double w = 0;
      ASSERT_EQ(rastSelectArc(page.image, page.selection, &pick, 0, 1, 0, &got, &w), 1);
      EXPECT_NEAR(got.xcenter, 300, 1.5);
      EXPECT_NEAR(got.ycenter, 420, 1.5);
      EXPECT_NEAR(got.radius, ra, 1.5);
      const double tolerance = std::max(1.0, Degrees((width / 2.0 + 2) / ra));
      EXPECT_LT(AngleDiff(got.startAngle, s), tolerance);
      EXPECT_LT(AngleDiff(got.endAngle, e), tolerance);
    }
  }
}

TEST(SelectArc, ThreePointGeometry) {
  std::int32_t cx, cy, r;
  EXPECT_EQ(CircleThroughThreePoints(300, 200, 200, 100, 100, 200, &cx, &cy, &r), 1);
  EXPECT_EQ(cx, 200);
  EXPECT_EQ(cy, 200);
  EXPECT_EQ(r, 100);
  EXPECT_EQ(CircleThroughThreePoints(0, 0, 10, 10, 20, 20, &cx, &cy, &r), 0);
  EXPECT_EQ(cx | cy | r, 0);

  std::int32_t p[6];
  const gArc quarter{100, 100, 50, 0, M_PI / 2};
  ArcThreePoints(&quarter, p);
  EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{150, 100, 135, 64, 100, 50}));
  const gArc wrapping{100, 100, 50, 3 * M_PI / 2, M_PI / 2};  // the middle at angle 0
  ArcThreePoints(&wrapping, p);
  EXPECT_EQ(p[2], 150);
  EXPECT_EQ(p[3], 100);

  struct Box {
    int p1x, p1y, p2x, p2y;
    std::vector<int> want;
  } boxes[] = {
      {150, 100, 100, 50, {100, 50, 150, 100}},  // a quarter across the top right
      {100, 50, 150, 100, {50, 50, 150, 150}},   // the other three quarters
      {150, 100, 150, 100, {50, 50, 150, 150}},  // one point: the whole circle
      {100, 150, 150, 100, {100, 100, 150, 150}},
  };
  for (const Box& b : boxes) {
    std::int32_t box[4];
    ArcBoundingBox(b.p1x, b.p1y, b.p2x, b.p2y, 100, 100, 50, box);
    EXPECT_EQ(std::vector<int>(box, box + 4), b.want) << b.p1x << "," << b.p1y << " " << b.p2x << "," << b.p2y;
  }
}

TEST(SelectArc, RefusesCollinearPicksAndFindsNothingOnWhite) {
  CirclePage page;
  rastSetLastError(0);
  EXPECT_EQ(SelectArcTPicture(page.image, page.selection, 10, 10, 50, 50, 90, 90, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_GEOMETRY);
  // Nearly collinear picks make a circle too large to search.
  EXPECT_EQ(SelectArcTPicture(page.image, page.selection, 0, 0, 30000, 1, 60000, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(rastGetLastError(), RAST_ERR_GEOMETRY);
  const gArc arc{300, 250, 80, 0.5, 2.5};
  gArc got{};
  double w = 0;
  EXPECT_EQ(rastSelectArc(page.image, page.selection, &arc, 0, 0, 0, &got, &w), 0);
  EXPECT_EQ(rastGetLastError(), 0);
  const gCirc circle{300, 250, 80};
  gCirc c{};
  EXPECT_EQ(rastSelectCircle(page.image, page.selection, &circle, 0, 0, &c, &w), 0);
  EXPECT_EQ(rastGetLastError(), 0);
  EXPECT_TRUE(rastImageIsAllWhite(page.selection));
}

TEST(SelectCircle, WorksAtThePageBorder) {
  // A circle cut by the page's right and bottom edges, its stroke on the last row.
  CirclePage page;
  page.Circle(540, 440, 59, 3);
  ExpectCircle(page, {540, 440, 59}, 0, {540, 440, 59}, 3.5, 0.5);
  EXPECT_TRUE(TPicturePixelIsBlack(page.selection, 540, 499));
  EXPECT_TRUE(TPicturePixelIsBlack(page.selection, 599, 440));
}

TEST(SelectCircle, KeepsApartALineTouchingIt) {
  // A line tangent to the top of the circle.
  CirclePage page;
  page.Circle(300, 250, 100, 3);
  page.Line(120, 150, 480, 150, 3);
  const gCirc guess{300, 250, 101};
  gCirc got{};
  double w = 0;
  ASSERT_EQ(rastSelectCircle(page.image, page.selection, &guess, 0, 0, &got, &w), 1);
  EXPECT_NEAR(got.ycenter, 250, 1);
  EXPECT_NEAR(got.radius, 100, 1);
  for (int x : {130, 200, 400, 470}) EXPECT_FALSE(TPicturePixelIsBlack(page.selection, x, 150)) << x;
  EXPECT_TRUE(TPicturePixelIsBlack(page.selection, 200, 250));  // the circle's left side

  rastClearImage(page.selection);
  const gLine picks{118.5, 150.5, 481.5, 150.5};
  gLine line{};
  ASSERT_EQ(rastSelectLine(page.image, page.selection, &picks, 0, 0, 0, &line, &w), 1);
  EXPECT_NEAR(line.y1, 150, 1);
  EXPECT_NEAR(line.y2, 150, 1);
  EXPECT_NEAR(std::min(line.x1, line.x2), 120, 1.5);
  EXPECT_NEAR(std::max(line.x1, line.x2), 480, 1.5);
  // The circle below the line, beyond its width, is not taken.
  for (int x : {260, 290, 310, 340}) {
    const int y = static_cast<int>(250 - std::sqrt(100.0 * 100 - (x - 300) * (x - 300)));
    if (y > 154) {
      EXPECT_FALSE(TPicturePixelIsBlack(page.selection, x, y)) << x;
    }
  }
  EXPECT_FALSE(TPicturePixelIsBlack(page.selection, 200, 250));
}

}  // namespace

// Picks anywhere on pages of random strokes and circles: a recogniser that answers 1 has
// taken some of the image's pixels and nothing else; one that answers 0 has taken nothing;
// the image itself never changes. Guesses over crossing debris once came back as found
// circles and arcs with no pixel taken.
TEST(SelectEntities, AnswerFoundOnlyWithPixelsTaken) {
  std::mt19937 rng(12345);
  auto U = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  int found[3] = {0, 0, 0};
  for (int iter = 0; iter < 90; ++iter) {
    CirclePage page;
    for (int k = 0; k < 3; ++k) {
      page.Line(U(-20, 620), U(-20, 520), U(-20, 620), U(-20, 520), 1 + static_cast<int>(rng() % 8));
      page.Circle(U(0, 600), U(0, 500), U(3, 200), 1 + static_cast<int>(rng() % 6));
    }
    const Bits before = Read(page.image);
    const int kind = iter % 3, endMode = static_cast<int>(rng() % 3), smoothing = static_cast<int>(rng() % 2);
    const int hint = static_cast<int>(rng() % 14) - 2;
    double w = 0;
    int got = 0;
    if (kind == 0) {
      const gLine l{U(-50, 650), U(-50, 550), U(-50, 650), U(-50, 550)};
      gLine r{};
      got = rastSelectLine(page.image, page.selection, &l, endMode, smoothing, hint, &r, &w);
    } else if (kind == 1) {
      const gCirc c{U(-50, 650), U(-50, 550), U(2, 300)};
      gCirc r{};
      got = rastSelectCircle(page.image, page.selection, &c, smoothing, hint, &r, &w);
    } else {
      const gArc a{U(0, 600), U(0, 500), U(5, 250), U(0, 6.28), U(0, 6.28)};
      gArc r{};
      got = rastSelectArc(page.image, page.selection, &a, endMode, smoothing, hint, &r, &w);
    }
    SCOPED_TRACE(::testing::Message() << "pick " << iter << " kind " << kind << " answer " << got);
    found[kind] += got;
    rastImage extra = rastCopyImage(page.selection);
    rastAndNotImage(extra, page.image, 0);
    EXPECT_TRUE(rastImageIsAllWhite(extra));
    rastFreeImage(extra);
    EXPECT_EQ(rastImageIsAllWhite(page.selection), got ? 0 : 1);
    EXPECT_TRUE(Read(page.image) == before);
  }
  // Some picks of each kind do find something.
  for (int n : found) EXPECT_GT(n, 0);
}
