/*
 * Checks integer square roots, running coordinate sums and the line and circle fits computed from
 * them. Points go into a V_Regres one at a time, in bulk or as one weighted point, and the fits
 * then read the sums without seeing the points again. An accumulator needs clearing or setting
 * before points are added to it. The fit's mode argument changes the output scale, and the cases
 * with a known answer pin down that scale, the residual's units and what a refused fit leaves in
 * the output.
 */
#include "vectorise/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Compares word by word, since the wider sums are split over two or three fields. The half-pixel
// steps half_x and half_y are not compared, so a test that uses them has to check them itself.
bool SameSums(const V_Regres& a, const V_Regres& b) {
  auto same48 = [](const V_Sum48& p, const V_Sum48& q) { return p.low == q.low && p.high == q.high; };
  auto same64 = [](const V_Sum64& p, const V_Sum64& q) { return p.low == q.low && p.high == q.high; };
  auto same80 = [](const V_Sum80& p, const V_Sum80& q) {
    return p.low == q.low && p.middle == q.middle && p.high == q.high;
  };
  return a.count == b.count && a.sum_x == b.sum_x && a.sum_y == b.sum_y && same48(a.sum_xx, b.sum_xx) &&
         same48(a.sum_yy, b.sum_yy) && same48(a.sum_xy, b.sum_xy) && same64(a.sum_xxx, b.sum_xxx) &&
         same64(a.sum_yyy, b.sum_yyy) && same64(a.sum_xxy, b.sum_xxy) && same64(a.sum_xyy, b.sum_xyy) &&
         same80(a.sum_xxxx, b.sum_xxxx) && same80(a.sum_yyyy, b.sum_yyyy) && same80(a.sum_xxyy, b.sum_xxyy);
}

// Passing `times` above 1 repeats the whole list: the count and the sums grow, while the shape
// stays the same. Coordinates are cut to 16 bits, so they must lie in 0 to 65535.
V_Regres Points(std::initializer_list<std::pair<int, int>> pts, int times = 1) {
  V_Regres acc;
  Clear_regres(&acc);
  for (int t = 0; t < times; ++t) {
    for (auto [x, y] : pts) Add_regres_point(&acc, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
  }
  return acc;
}

TEST(IntSqrt, RoundsToNearest) {
  // The pairs sit on both sides of a rounding step: the root of 6 is 2.449 and gives 2, that of 7
  // is 2.646 and gives 3. The last root, just under 65536, rounds up to a value that no longer
  // fits 16 bits.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0},
                                                           {1, 1},
                                                           {2, 1},
                                                           {3, 2},
                                                           {6, 2},
                                                           {7, 3},
                                                           {10000, 100},
                                                           {42949673, 6554},
                                                           {2147352578, 46340},
                                                           {4294967295u, 65536}};
  for (auto [a, root] : cases) EXPECT_EQ(Int_sqrt(a), root) << a;
}

TEST(Regres, SumsAreExactWithCarriesAndSubtractBack) {
  V_Regres a;
  Set_regres_point(65535, 65535, 65535, &a);  // every sum at the top of its width
  EXPECT_EQ(a.count, 65535);
  EXPECT_EQ(static_cast<std::uint32_t>(a.sum_x), 65535u * 65535u);
  // The 80-bit fourth-order sum holds 65535^5 exactly.
  const unsigned __int128 x4 = static_cast<unsigned __int128>(65535) * 65535 * 65535 * 65535 * 65535;
  // The 80-bit value is spread over words of 32, 32 and 16 bits, so a carry lost between them
  // shows up in the middle or high word.
  EXPECT_EQ(a.sum_xxxx.low, static_cast<std::uint32_t>(x4));
  EXPECT_EQ(a.sum_xxxx.middle, static_cast<std::uint32_t>(x4 >> 32));
  EXPECT_EQ(a.sum_xxxx.high, static_cast<std::uint16_t>(x4 >> 64));

  V_Regres b = Points({{1, 2}, {300, 40000}, {65535, 7}});
  V_Regres original = b;
  V_Regres sum;
  Sum_regres(&b, &a, &sum);
  // 3 + 65535 points: the count goes past 16 bits here, and the subtraction below still has to
  // bring it back to 3.
  EXPECT_EQ(sum.count, 65538);
  Diff_regres(&sum, &a, &sum);  // out may be an input
  EXPECT_TRUE(SameSums(sum, original));
  // Both inputs and the output are the same accumulator, so the sum has to come out right even
  // though writing it overwrites its operands.
  Sum_regres(&b, &b, &b);
  EXPECT_EQ(b.count, 6);
  // The x squares add up to 1 + 90000 + 4294836225 = 4294926226. Doubled, this passes 32 bits, and
  // the low word keeps 4294885156.
  EXPECT_EQ(b.sum_xx.low, 2u * (1 + 300 * 300 + static_cast<std::uint32_t>(65535u * 65535u % 4294967296u)));
}

// Points added at once sum as added one by one, also where the sums wrap at their fields'
// widths (70000 points at the top of the range) and onto an accumulator holding some already.
TEST(Regres, PointsAddedAtOnceSumAsOneByOne) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> coordinate(0, 65535);
  // Zero points must leave the accumulator as it was. 70000 points near 65535 take the sum of x to
  // about 4.59e9, beyond 32 bits.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{500}, std::size_t{70000}}) {
    std::vector<std::uint16_t> xs, ys;
    for (std::size_t i = 0; i < n; ++i) {
      xs.push_back(static_cast<std::uint16_t>(n > 1000 ? 65535 - i % 3 : coordinate(random)));
      ys.push_back(static_cast<std::uint16_t>(coordinate(random)));
    }
    // Both accumulators start from the same two points, so a bulk add that overwrote the sums
    // instead of adding to them would fail.
    V_Regres one = Points({{7, 9}, {65535, 65535}}), all = one;
    for (std::size_t i = 0; i < n; ++i) Add_regres_point(&one, xs[i], ys[i]);
    Add_regres_points(&all, xs.data(), ys.data(), n);
    EXPECT_TRUE(SameSums(one, all)) << n << " points";
  }
}

// Points off their pixels by half a pixel (one side of a two-pixel ridge) move the mean, not
// the whole-pixel fits; the steps add and subtract with the sums.
TEST(Regres, HalfPixelStepsMoveTheMeanOnly) {
  V_Regres a = Points({{10, 20}, {11, 20}, {12, 20}, {13, 20}});
  Line_fit_result before{};
  Fit_regres_line(&a, VR_FIT_EXTENDED, &before);
  // Four steps of half a pixel in y add 2 to a y sum of 80, and the mean goes from 20 to 82 / 4 =
  // 20.5.
  for (int i = 0; i < 4; ++i) Add_regres_half(&a, 0, 1);
  Line_fit_result after{};
  Fit_regres_line(&a, VR_FIT_EXTENDED, &after);
  EXPECT_EQ(after.y, before.y);
  double mx, my;
  ASSERT_TRUE(Mean_regres(&a, &mx, &my));
  EXPECT_DOUBLE_EQ(mx, 11.5 * 1024);
  EXPECT_DOUBLE_EQ(my, 20.5 * 1024);
  V_Regres b = Points({{14, 21}, {15, 21}});
  Add_regres_half(&b, -1, -1);
  Add_regres_half(&b, -1, -1);  // both at (x - 0.5, 20.5)
  // The y sums are 80 + 42 = 122. The steps are 4 - 2 = 2 halves, which add 1, so the mean is 123
  // / 6 = 20.5.
  V_Regres sum;
  Sum_regres(&a, &b, &sum);
  ASSERT_TRUE(Mean_regres(&sum, &mx, &my));
  EXPECT_DOUBLE_EQ(mx, (10 + 11 + 12 + 13 + 13.5 + 14.5) / 6.0 * 1024);
  EXPECT_DOUBLE_EQ(my, 20.5 * 1024);
  Diff_regres(&sum, &b, &sum);
  EXPECT_EQ(sum.half_x, 0);
  EXPECT_EQ(sum.half_y, 4);
  V_Regres empty;
  Clear_regres(&empty);
  // With no points there is no count to divide by, so the call reports failure instead of a mean.
  EXPECT_FALSE(Mean_regres(&empty, &mx, &my));
}

TEST(FitLine, HorizontalPointsGiveCentroidDirectionAndZeroResidual) {
  V_Regres acc;
  Clear_regres(&acc);
  for (int x = 0; x <= 10; ++x) Add_regres_point(&acc, static_cast<std::uint16_t>(x), 5);
  Line_fit_result out{};
  EXPECT_EQ(Fit_regres_line(&acc, VR_FIT_RESIDUAL, &out), 0);
  EXPECT_EQ(out.x, 5);
  EXPECT_EQ(out.y, 5);
  // Directions are unit vectors scaled to 32767, so a line along x has the full value in dx.
  EXPECT_EQ(out.dx, 32767);
  EXPECT_EQ(out.dy, 0);
  EXPECT_EQ(Fit_regres_line(&acc, VR_FIT_EXTENDED, &out), 0);
  EXPECT_EQ(out.x, 5585);  // (55 + 5) * 1024 / 11, truncated: the mean times 1024 plus about 512
  EXPECT_EQ(out.y, 5585);
}

TEST(FitLine, DirectionsOfDiagonalsAndVerticals) {
  struct Case {
    int x0, y0, sx, sy;
    std::int16_t dx, dy;
  };
  // A diagonal gives 32767 / sqrt(2) = 23170 in both parts. The sign convention is fixed too: dx
  // is positive on the falling diagonal, and the vertical points towards larger y. The second case
  // starts at y = 50 so that stepping down stays above zero.
  const Case cases[] = {{0, 0, 1, 1, 23170, 23170}, {0, 50, 1, -1, 23170, -23170}, {5, 0, 0, 1, 0, 32767}};
  for (const Case& c : cases) {
    V_Regres acc;
    Clear_regres(&acc);
    for (int i = 0; i < 10; ++i) {
      Add_regres_point(&acc, static_cast<std::uint16_t>(c.x0 + c.sx * i), static_cast<std::uint16_t>(c.y0 + c.sy * i));
    }
    Line_fit_result out{};
    Fit_regres_line(&acc, 0, &out);
    EXPECT_EQ(out.dx, c.dx);
    EXPECT_EQ(out.dy, c.dy);
  }
}

TEST(FitLine, ResidualOfParallelRowsIsTheirHalfDistance) {
  // Rows y = 10 and y = 12: every point lies 1 pixel from the fitted line y = 11.
  V_Regres acc;
  Clear_regres(&acc);
  for (int x = 0; x < 40; ++x) {
    Add_regres_point(&acc, static_cast<std::uint16_t>(x), 10);
    Add_regres_point(&acc, static_cast<std::uint16_t>(x), 12);
  }
  Line_fit_result out{};
  // The residual is in 1/256 pixel here: a root mean square distance of 1 pixel gives 256.
  EXPECT_EQ(Fit_regres_line(&acc, VR_FIT_RESIDUAL, &out), 256);
  EXPECT_EQ(out.y, 11);
  // Far spread: rows 400 apart give the negated distance in whole pixels.
  Clear_regres(&acc);
  // The columns reach x = 1950, so the points spread more along x than across the 400 pixels
  // between the rows, and the fitted line still runs between them at y = 300.
  for (int x = 0; x < 2000; x += 50) {
    Add_regres_point(&acc, static_cast<std::uint16_t>(x), 100);
    Add_regres_point(&acc, static_cast<std::uint16_t>(x), 500);
  }
  EXPECT_EQ(Fit_regres_line(&acc, VR_FIT_RESIDUAL, &out), -200);
}

TEST(FitLine, FirstOrderSumsBeyondTwoToThe31KeepTheirValue) {
  // 40000 points on x = 60000: the sum of x is 2.4e9, above the signed 32-bit range.
  V_Regres acc;
  Clear_regres(&acc);
  for (int i = 0; i < 40000; ++i) Add_regres_point(&acc, 60000, static_cast<std::uint16_t>(i % 1000));
  Line_fit_result out{};
  EXPECT_EQ(Fit_regres_line(&acc, VR_FIT_RESIDUAL, &out), 0);
  EXPECT_EQ(out.x, 60000);
  EXPECT_EQ(out.dx, 0);
  EXPECT_EQ(out.dy, 32767);
}

TEST(FitLine, DegenerateAndOversizedAccumulators) {
  // The outputs start with non-zero values, to tell a fit that clears its output from one that
  // leaves it alone.
  Line_fit_result out{1, 2, 3, 4};
  // Two copies of one point have no spread and so no direction: the fit is refused and the output
  // zeroed.
  V_Regres one = Points({{7, 7}}, 2);
  EXPECT_EQ(Fit_regres_line(&one, 1, &out), VR_NO_FIT);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.dx, 0);
  V_Regres big;
  Set_regres_point(3, 4, 65535, &big);
  // This is point number 65536, one more than the fits accept. Unlike the degenerate case, the
  // refusal leaves the output as it was.
  Add_regres_point(&big, 5, 6);
  Circle_fit_result circle{9, 9, 9};
  out = {1, 2, 3, 4};
  EXPECT_EQ(Fit_regres_line(&big, 1, &out), VR_NO_FIT);
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(Fit_regres_circle(&big, 1, &circle), VR_NO_FIT);
  EXPECT_EQ(circle.r, 9);
}

TEST(FitCircle, FourPointsAreTooShortUntilCountedTwice) {
  Circle_fit_result out{9, 9, 9};
  V_Regres four = Points({{400, 500}, {600, 500}, {500, 400}, {500, 600}});
  EXPECT_EQ(Fit_regres_circle(&four, 1, &out), VR_NO_FIT);
  EXPECT_EQ(out.x, 9);  // untouched
  // The positions are the same as before, so it is the number of points that turns the refusal
  // into a fit.
  V_Regres eight = Points({{400, 500}, {600, 500}, {500, 400}, {500, 600}}, 2);
  EXPECT_EQ(Fit_regres_circle(&eight, 1, &out), 0);
  EXPECT_EQ(out.x, 500);
  EXPECT_EQ(out.y, 500);
  EXPECT_EQ(out.r, 100);
  // Mode 2 gives the centre and radius in 1/1024 pixel: 500 * 1024 = 512000 and 100 * 1024 =
  // 102400.
  EXPECT_EQ(Fit_regres_circle(&eight, 2, &out), 0);
  EXPECT_EQ(out.x, 512000);
  EXPECT_EQ(out.y, 512000);
  EXPECT_EQ(out.r, 102400);
}

TEST(FitCircle, CollinearPointsZeroTheOutput) {
  Circle_fit_result out{9, 9, 9};
  // This is also a set of four points, yet the output is zeroed, while the four points on a circle
  // above left it untouched. Callers can't take an unchanged output as the sign of a failed fit;
  // the return value tells.
  V_Regres line = Points({{0, 0}, {10, 10}, {20, 20}, {30, 30}});
  EXPECT_EQ(Fit_regres_circle(&line, 1, &out), VR_NO_FIT);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.r, 0);
}

TEST(FitCircle, NoisyCircleAgainstItsClosedForm) {
  // Points alternately 1 pixel inside and outside a circle of radius 200 about
  // (1000, 1000): the fit finds the circle and an RMS residual close to one pixel.
  V_Regres acc;
  Clear_regres(&acc);
  for (int i = 0; i < 360; ++i) {
    const double a = i * M_PI / 180, r = 200 + (i % 2 ? 1.0 : -1.0);
    Add_regres_point(&acc, static_cast<std::uint16_t>(std::lround(1000 + r * std::cos(a))),
                     static_cast<std::uint16_t>(std::lround(1000 + r * std::sin(a))));
  }
  Circle_fit_result out{};
  const int residual = Fit_regres_circle(&acc, 1, &out);
  EXPECT_EQ(out.x, 1000);
  EXPECT_EQ(out.y, 1000);
  EXPECT_EQ(out.r, 200);
  // In 1/256 pixel the bounds are about 0.78 and 1.25 pixels. They leave room for the rounding to
  // whole pixels, which adds to the 1 pixel offsets.
  EXPECT_GT(residual, 200);
  EXPECT_LT(residual, 320);
}

}  // namespace
