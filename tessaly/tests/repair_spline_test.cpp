// Cubic splines through fit points.
#include "repair/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

namespace tessaly::testing {
namespace {

using Points = std::vector<SplinePoint>;

// The curve at parameter u (de Boor), for checking that it passes the fit points.
SplinePoint evaluate(const Points& c, const std::vector<double>& t, double u) {
  int n = static_cast<int>(c.size());
  // Finds the span with t[k] <= u < t[k + 1], starting at the degree, 3. The search stops at k = n
  // - 1, so the end parameter, which no half-open span contains, is evaluated in the last one.
  int k = 3;
  while (k + 1 < n && u >= t[k + 1]) ++k;
  // Only the four control points c[k - 3] to c[k] influence this span.
  Points d(c.begin() + (k - 3), c.begin() + (k + 1));
  // Each round blends neighbours in place. j runs downwards so that d[j - 1] still holds the value
  // of the previous round when d[j] needs it.
  for (int r = 1; r <= 3; ++r)
    for (int j = 3; j >= r; --j) {
      int i = k - 3 + j;
      // Repeated knots can make this difference zero; the weight is then taken as 0 instead of
      // dividing.
      double den = t[i + 4 - r] - t[i];
      double a = den == 0 ? 0 : (u - t[i]) / den;
      d[j] = {(1 - a) * d[j - 1].x + a * d[j].x, (1 - a) * d[j - 1].y + a * d[j].y, (1 - a) * d[j - 1].z + a * d[j].z};
    }
  return d[3];
}

TEST(SplineThroughFitPoints, TwoPointsGiveAStraightSegment) {
  Points control;
  std::vector<double> knots;
  ASSERT_TRUE(buildSplineChordParams(control, knots, {{0, 0, 0}, {10, 0, 0}}, 0, {}, {}));
  // The chord is 10 long, and each end knot is repeated four times, so the curve starts and ends
  // on its outer control points.
  EXPECT_EQ(knots, (std::vector<double>{0, 0, 0, 0, 10, 10, 10, 10}));
  ASSERT_EQ(control.size(), 4u);
  // With no end tangents given, the inner control points lie at thirds of the chord.
  double expected[] = {0, 10.0 / 3, 20.0 / 3, 10};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(control[i].x, expected[i], 1e-12);
    EXPECT_EQ(control[i].y, 0.0);
  }
}

TEST(SplineThroughFitPoints, TheCurvePassesEveryFitPointWithAndWithoutTangents) {
  Points fit = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {4, 1, 1}, {6, 0, 2}};
  // The flags select the end tangents: 0 uses neither and 3 both. The curve must pass the fit
  // points whatever the end conditions are.
  for (int flags : {0, 1, 2, 3}) {
    SCOPED_TRACE(flags);
    Points control;
    std::vector<double> knots;
    ASSERT_TRUE(buildSplineChordParams(control, knots, fit, flags, {1, 0, 0}, {0, -1, 0}));
    for (std::size_t i = 0; i < fit.size(); ++i) {
      // Three of the four equal start knots come before the first parameter, so fit point i lies
      // at knots[3 + i]; for five points that is knots[3] to knots[7].
      SplinePoint p = evaluate(control, knots, knots[3 + i]);
      EXPECT_NEAR(p.x, fit[i].x, 1e-9);
      EXPECT_NEAR(p.y, fit[i].y, 1e-9);
      EXPECT_NEAR(p.z, fit[i].z, 1e-9);
    }
  }
}

TEST(SplineThroughFitPoints, CollinearPointsKeepTheirControlPointsOnTheLine) {
  Points control;
  std::vector<double> knots;
  ASSERT_TRUE(buildSplineChordParams(control, knots, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, 0, {}, {}));
  // The fit points lie on x = y, so a control point off that line shows as a difference between
  // its coordinates.
  for (const SplinePoint& p : control) EXPECT_NEAR(p.x, p.y, 1e-12);
}

TEST(SplineThroughFitPoints, CoincidingPointsMakeTheSystemSingular) {
  Points control;
  std::vector<double> knots;
  // All chord lengths are zero, which leaves no parameter range to solve over. The call reports
  // failure and leaves no nonzero x behind.
  EXPECT_FALSE(buildSplineChordParams(control, knots, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0, {}, {}));
  for (const SplinePoint& p : control) EXPECT_EQ(p.x, 0.0);
  // A single point has no chord at all and is refused too.
  EXPECT_FALSE(buildSplineChordParams(control, knots, {{1, 1, 1}}, 0, {}, {}));
}

// The same knots and end conditions as scipy's make_interp_spline (k = 3, chord
// knots, first-derivative or natural ends) give the same control points.
TEST(SplineThroughFitPoints, AgreesWithScipy) {
  // Debian's interpreter, where scripts/setup installs scipy.
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  if (std::system((python + " -c 'import scipy' 2>/dev/null").c_str()) != 0)
    FAIL() << "python3-scipy is not installed (scripts/setup installs it); it is the reference for this test.";
  // A fixed seed, so a failure can be repeated with the same points.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-50, 50);
  Points fit;
  for (int i = 0; i < 12; ++i) fit.push_back({coordinate(random), coordinate(random), coordinate(random)});
  for (int flags : {0, 3}) {
    SCOPED_TRACE(flags);
    Points control;
    std::vector<double> knots;
    SplinePoint start{1, 2, 0}, end{-1, 0, 3};
    ASSERT_TRUE(buildSplineChordParams(control, knots, fit, flags, start, end));
    std::ostringstream py;
    // 17 significant digits carry a double through text unchanged. The default of six could shift
    // a coordinate near 50 by about 5e-5, far beyond the tolerance below.
    py.precision(17);
    py << "import numpy as np\nfrom scipy.interpolate import make_interp_spline\nf=np.array([";
    for (const SplinePoint& p : fit) py << "[" << p.x << "," << p.y << "," << p.z << "],";
    // The parameters are running sums of the chord lengths: chords of 3 and 4 give 0, 3, 7.
    py << "])\nu=np.concatenate([[0],np.cumsum(np.linalg.norm(np.diff(f,axis=0),axis=1))])\n";
    // The first number of each pair is the order of the derivative: 1 fixes the tangent, while 2
    // with a zero vector is the natural end.
    if (flags == 3)
      py << "bc=([(1,np.array([" << start.x << "," << start.y << "," << start.z << "]))],[(1,np.array([" << end.x << ","
         << end.y << "," << end.z << "]))])\n";
    else
      py << "bc=([(2,np.zeros(3))],[(2,np.zeros(3))])\n";
    py << "s=make_interp_spline(u,f,k=3,bc_type=bc)\nfor c in s.c: print('%.17g %.17g %.17g'%tuple(c))\n";
    std::string script = ::testing::TempDir() + "/spline_ref.py";
    std::FILE* file = std::fopen(script.c_str(), "w");
    std::fputs(py.str().c_str(), file);
    // Closed before the interpreter starts, so that the whole script has been written out when it
    // is read.
    std::fclose(file);
    std::FILE* out = popen((python + " " + script).c_str(), "r");
    ASSERT_NE(out, nullptr);
    Points reference;
    SplinePoint p;
    while (std::fscanf(out, "%lf %lf %lf", &p.x, &p.y, &p.z) == 3) reference.push_back(p);
    pclose(out);
    // 12 fit points and two end conditions give 14 control points. A script that fails prints too
    // few lines and is caught here, before the loop indexes reference.
    ASSERT_EQ(reference.size(), control.size());
    for (std::size_t i = 0; i < control.size(); ++i) {
      EXPECT_NEAR(control[i].x, reference[i].x, 1e-7);
      EXPECT_NEAR(control[i].y, reference[i].y, 1e-7);
      EXPECT_NEAR(control[i].z, reference[i].z, 1e-7);
    }
  }
}

// The solver's entries on a band system: the determinant with its row exchanges, the
// solution against the dense one, a vanishing pivot, and a long system whose determinant
// underflows but which is well conditioned.
TEST(SplineSolver, BandSystemsSolveWithExchangesAndRefuseVanishingPivots) {
  // Rows: (1 4 . .), (3 2 1 .), (. 5 1 2), (. . 1 3): the second row pivots over the first.
  auto make = [] {
    // Each row stores four cells: left of the diagonal, the diagonal, and two to its right. Entry
    // (2, 1) is at index 8 and (1, 2) at index 6. The fourth cell is needed when row 1, with its
    // entry in column 2, moves up into row 0.
    std::vector<double> a(16, 0.0);
    auto at = [&a](int r, int c) -> double& { return a[static_cast<std::size_t>(r) * 4 + (c - r + 1)]; };
    at(0, 0) = 1, at(0, 1) = 4;
    at(1, 0) = 3, at(1, 1) = 2, at(1, 2) = 1;
    at(2, 1) = 5, at(2, 2) = 1, at(2, 3) = 2;
    at(3, 2) = 1, at(3, 3) = 3;
    return a;
  };
  std::vector<double> a = make();
  std::vector<int> permutation;
  EXPECT_NEAR(luDecompose(4, a, permutation), -25.0, 1e-12);  // the dense determinant
  // Entry i is the row exchanged with row i at step i. 3 beats 1 in column 0, then 5 beats 10/3 in
  // column 1; the last two steps keep their rows. Two exchanges leave the sign alone: 3 * 5 * -1 *
  // 5/3 = -25.
  EXPECT_EQ(permutation, (std::vector<int>{1, 2, 2, 3}));
  std::vector<double> x;
  // Built afresh, so the solve does not start from what the decomposition left in the array.
  a = make();
  ASSERT_TRUE(solveLinearSystem(x, 4, a, {9, 10, 21, 15}));  // x = 1, 2, 3, 4
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i], i + 1.0, 1e-12) << i;

  std::vector<double> singular(16, 0.0);
  singular[1] = 1;  // row 0 alone, the rest zero
  EXPECT_FALSE(solveLinearSystem(x, 4, singular, {1, 1, 1, 1}));
  // x still held the solution 1 to 4; a refused system replaces it with zeros.
  EXPECT_EQ(x, std::vector<double>(4, 0.0));

  // 2,000 rows of 0.5 on the diagonal: determinant 2^-2000 underflows; the solution is 2.
  const int n = 2000;
  std::vector<double> half(static_cast<std::size_t>(n) * 4, 0.0);
  for (int r = 0; r < n; ++r) half[static_cast<std::size_t>(r) * 4 + 1] = 0.5;
  // 2^-2000 is below the smallest double, so a zero determinant alone must not be taken for a
  // singular system.
  EXPECT_EQ(luDecompose(n, half, permutation), 0.0);
  for (int r = 0; r < n; ++r) half[static_cast<std::size_t>(r) * 4 + 1] = 0.5;
  ASSERT_TRUE(solveLinearSystem(x, n, half, std::vector<double>(n, 1.0)));
  // Exact comparison works here, since 1 / 0.5 is exactly 2 in binary.
  EXPECT_EQ(x, std::vector<double>(n, 2.0));
}

}  // namespace
}  // namespace tessaly::testing
