#include "solvers/ellipse.h"

#include <gtest/gtest.h>

#include <cmath>

#include "solvers/arcchain.h"
#include "solvers/intersect.h"
#include "testutil.h"

using namespace quillarc;
using namespace quillarc::testing;

namespace {

CurveData Ellipse(CDPoint c, double a, double b, double rot) { return OvalToEllipticArc(c, a, b, rot); }

TEST(EllipseNormalFoot, AgreesWithTheRootsOfTheNormalEquation) {
  for (const auto& r : ReadCases("feet.txt")) {
    ASSERT_EQ(r.size(), 14u);
    SCOPED_TRACE(r[0]);
    const CurveData e = Ellipse({std::stod(r[1]), std::stod(r[2])}, std::stod(r[3]), std::stod(r[4]), std::stod(r[5]));
    const CDPoint p(std::stod(r[6]), std::stod(r[7])), q(std::stod(r[8]), std::stod(r[9]));
    CDPoint f;
    const double d = EllipseNormalFoot(e, p, q, &f, std::stoi(r[10]));
    EXPECT_NEAR(f.x, std::stod(r[11]), 1e-6);
    EXPECT_NEAR(f.y, std::stod(r[12]), 1e-6);
    EXPECT_NEAR(d, std::stod(r[13]), 1e-6);
  }
}

TEST(EllipseNormalFoot, SpecialPositions) {
  const CurveData e = Ellipse({0, 0}, 2, 1, 0);
  CDPoint f;
  // On the curve: the point itself, or the opposite one.
  EXPECT_EQ(EllipseNormalFoot(e, {2, 0}, {0, 5}, &f, 0), 0.0);
  EXPECT_TRUE(Near(f, {2, 0}, 0));
  EXPECT_EQ(EllipseNormalFoot(e, {0, 1}, {0, 5}, &f, 1), 0.0);
  EXPECT_TRUE(Near(f, {0, -1}, 0));
  // At the centre: the axis end nearest Q in both modes.
  for (int mode : {0, 1}) {
    EllipseNormalFoot(e, {0, 0}, {0, 5}, &f, mode);
    EXPECT_TRUE(Near(f, {0, 1}, 1e-12));
  }
  // On the a axis: the axis end or the off-axis foot by the side of Q.
  EllipseNormalFoot(e, {0.5, 0}, {3, 0.1}, &f, 0);
  EXPECT_TRUE(Near(f, {2, 0}, 1e-12));
  EllipseNormalFoot(e, {0.5, 0}, {0.6, -1}, &f, 0);
  EXPECT_TRUE(Near(f, {2.0 / 3, -std::sqrt(8.0) / 3}, 1e-12));
  // On the b axis: the off-axis foot has y = -1/6 and x = +-sqrt(35)/3 by the side of Q.
  EllipseNormalFoot(e, {0, 0.5}, {-1, -0.5}, &f, 0);
  EXPECT_TRUE(Near(f, {-std::sqrt(35.0) / 3, -1.0 / 6}, 1e-12));
  EllipseNormalFoot(e, {0, 0.5}, {1, -0.5}, &f, 0);
  EXPECT_TRUE(Near(f, {std::sqrt(35.0) / 3, -1.0 / 6}, 1e-12));
  // A nearly circular ellipse is a circle: radial feet, Q plays no part.
  const CurveData c = Ellipse({1, 1}, 2 + 5e-7, 2, 0.3);
  EXPECT_NEAR(EllipseNormalFoot(c, {4, 1}, {-9, -9}, &f, 0), 1.0, 1e-6);
  EXPECT_TRUE(Near(f, {3 + 5e-7, 1}, 1e-9));
  EXPECT_NEAR(EllipseNormalFoot(c, {4, 1}, {9, 9}, &f, 1), 5.0, 1e-6);
  EXPECT_TRUE(Near(f, {-1 - 5e-7, 1}, 1e-9));
}

TEST(EllipseTangentSecondPoint, AxisEndsAndGeneralPoints) {
  EXPECT_TRUE(Near(EllipseTangentSecondPoint({0, -1}, 2, 1), {2, -1}, 0));
  EXPECT_TRUE(Near(EllipseTangentSecondPoint({2, 0}, 2, 1), {2, 1}, 0));
  const CDPoint l(std::sqrt(2.0), std::sqrt(0.5));
  const CDPoint t = EllipseTangentSecondPoint(l, 2, 1);
  EXPECT_NEAR(t.x * l.x / 4 + t.y * l.y, 1.0, 1e-12);  // on the tangent line
}

TEST(ApproxRing, ArcsOfTheTwoOneEllipseJoinSmoothly) {
  const auto rows = ReadCases("ring.txt");
  ASSERT_EQ(rows.size(), 1u);
  ApproxRing ring;
  ASSERT_TRUE(BuildApproxRing(2, 1, &ring));
  EXPECT_NEAR(ring[1].from * 180 / M_PI, std::stod(rows[0][3]), 1e-9);
  EXPECT_NEAR(ring[1].to * 180 / M_PI, std::stod(rows[0][4]), 1e-9);
  EXPECT_NEAR(ring[1].centre.x, std::stod(rows[0][5]), 1e-9);
  EXPECT_NEAR(ring[1].centre.y, std::stod(rows[0][6]), 1e-9);
  EXPECT_NEAR(ring[0].radius, 0.5, 1e-12);
  EXPECT_NEAR(ring[2].radius, 4, 1e-12);
  EXPECT_NEAR(ring[1].radius, std::sqrt(2.0), 1e-12);
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const ApproxArcRecord& r = ring[k];
    const ApproxArcRecord& next = ring[(k + 1) % 8];
    EXPECT_TRUE(Near(r.end, next.start, 1e-12));
    EXPECT_NEAR(Distance(r.centre, r.start), r.radius, 1e-12);
    EXPECT_NEAR(Distance(r.centre, r.end), r.radius, 1e-12);
    // Touching at the junction: both centres lie on one line through it.
    EXPECT_NEAR(CrossProduct(r.end - r.centre, next.start - next.centre), 0.0, 1e-12);
  }
}

TEST(ApproximateEArcByArcs, ChainsCoverTheArc) {
  std::array<CurveData, 9> out;
  // 10 to 20 degrees polar: one arc, on the first transition record.
  const CDPoint s(std::cos(10 * M_PI / 180), std::sin(10 * M_PI / 180));
  const CDPoint e(std::cos(20 * M_PI / 180), std::sin(20 * M_PI / 180));
  ASSERT_EQ(ApproximateEArcByArcs({0, 0}, s, e, 0, 2, 1, 1, out), 1);
  EXPECT_NEAR(out[0].radius, std::sqrt(2.0), 1e-12);
  // A full ellipse moved and turned: nine arcs, each starting where the last ended.
  const CDPoint c(100, -50);
  const CDPoint start = EllipsePoint(c, 2, 1, 0.7, 40);
  ASSERT_EQ(ApproximateEArcByArcs(c, start, start, 0.7, 2, 1, 1, out), 9);
  EXPECT_TRUE(Near(out[0].start, out[8].end, 1e-9));
  for (int i = 0; i + 1 < 9; ++i) {
    EXPECT_TRUE(Near(out[i].end, out[i + 1].start, 1e-9)) << i;
  }
  // Nearly circular: one arc; a full circle only when the ends agree, not at a half turn.
  ASSERT_EQ(ApproximateEArcByArcs({0, 0}, {1, 0}, {1, 0}, 0, 1, 1 - 5e-7, 1, out), 1);
  EXPECT_TRUE(Near(out[0].start, out[0].end, 0));
  ASSERT_EQ(ApproximateEArcByArcs({0, 0}, {1, 0}, {-1, 0}, 0, 1, 1 - 5e-7, 1, out), 1);
  EXPECT_TRUE(Near(out[0].end, {-1, 0}, 1e-6));
  EXPECT_EQ(ApproximateEArcByArcs({0, 0}, {1, 0}, {-1, 0}, 0, 1, 5e-7, 1, out), 0);
}

}  // namespace
