// Polylines, meshes, ellipses and splines exploded into what old versions hold,
// checked against the closed-form geometry of each case.
#include <cmath>

#include "convert/builders.h"
#include "convert/curve_convert.h"
#include "convert/explode_common.h"
#include "convert/placement.h"
#include "convert/plane_geometry.h"
#include "convert/polyline_explode.h"
#include "convert/spline_explode.h"
#include "explode/steps.h"
#include "tests/convert_figures_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

// A LINE that follows the damaged SPLINEs of one test, so that a deletion reaching too far would
// show as a missing entity.
const char* kLineAfter = "0|LINE|8|0|10|0|20|0|11|1|21|1";

// Fixture for the tests that explode one entity and read the result back from the entity list. Its
// comparisons take a DAT apart by group code and return an AssertionResult, so a failure prints
// the figure found instead of a bare false.
class ExplodeCurves : public ConversionTest {
 protected:
  // Explodes the first entity of slot 1 as the single-figure pass does.
  int explodeFirst(const std::string& entity, const std::string& lines = "POLYLINE_CNV\n1\n") {
    prepare(entity);
    settings(lines);
    return explodePolyline(DB_CNV, LK_ENTITIES, 0, 0, 0, 0);
  }
  // Angles are in degrees and run counter-clockwise from start to end. The end may be the smaller
  // number: 270 to 90 is the half circle that passes through 0.
  struct Arc {
    double cx, cy, r, start, end;
  };
  // Reads the groups whatever the entity type is; sameArc checks the type separately.
  static Arc arcOf(const Dat& d) { return {point(d, 10).x, point(d, 10).y, real(d, 40), real(d, 50), real(d, 51)}; }
  // Angles are compared as plain numbers, so 0 and 360 count as different and the expected value
  // must use the same form as the output.
  static ::testing::AssertionResult sameArc(const Dat& d, Arc want) {
    Arc got = arcOf(d);
    if (d.type == DT_ARC && std::fabs(got.cx - want.cx) < 1e-9 && std::fabs(got.cy - want.cy) < 1e-9 &&
        std::fabs(got.r - want.r) < 1e-9 && std::fabs(got.start - want.start) < 1e-9 &&
        std::fabs(got.end - want.end) < 1e-9)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << datTypeName(d.type) << " centre (" << got.cx << ", " << got.cy << ") r "
                                         << got.r << " from " << got.start << " to " << got.end;
  }
  // Direction matters: group 10 must be a and group 11 must be b, so a line drawn the other way
  // round fails. If the start already differs, that failure is the one returned.
  static ::testing::AssertionResult sameLine(const Dat& d, Point3D a, Point3D b) {
    if (d.type != DT_LINE) return ::testing::AssertionFailure() << datTypeName(d.type) << " is not a LINE";
    auto r = samePoint(point(d, 10), a);
    return r ? samePoint(point(d, 11), b) : r;
  }
};

TEST_F(ExplodeCurves, PolylineSegmentsBecomeLinesAndCounterClockwiseArcs) {
  // Closed, a bulge of 1 on the second vertex.
  EXPECT_EQ(explodeFirst(dxfText({"0|LWPOLYLINE|5|A1|8|W|90|3|70|1|10|0|20|0|10|10|20|0|42|1|10|10|20|10"})), 3);
  ASSERT_EQ(types(), (Strings{"LINE", "ARC", "LINE"}));
  EXPECT_TRUE(sameLine(at(0), {0, 0, 0}, {10, 0, 0}));
  // A bulge is the tangent of a quarter of the included angle, so 1 means a half circle. From
  // (10,0) to (10,10) that gives centre (10,5) and radius 5; the start lies at 270 degrees and the
  // end at 90.
  EXPECT_TRUE(sameArc(at(1), {10, 5, 5, 270, 90}));
  EXPECT_TRUE(sameLine(at(2), {10, 10, 0}, {0, 0, 0}));
  EXPECT_EQ(at(0).handleLow, 0xA1u);  // the first keeps the handle
  EXPECT_EQ(at(1).handleLow, 0u);
  EXPECT_EQ(str(&at(2).attr.layer), "W");

  // A bulge of -1 runs the other way round: the ends are exchanged.
  EXPECT_EQ(explodeFirst(dxfText({"0|LWPOLYLINE|5|A1|8|0|90|2|70|0|10|0|20|0|42|-1|10|10|20|0"})), 1);
  // Clockwise from (0,0) to (10,0) runs over the top from 180 to 0 degrees. An ARC is
  // counter-clockwise by definition, so the same curve has to be stored as 0 to 180.
  EXPECT_TRUE(sameArc(at(0), {5, 0, 5, 0, 180}));

  // A POLYLINE's vertex z and elevation are dropped.
  EXPECT_EQ(explodeFirst(dxfText({"0|POLYLINE|5|A1|8|0|66|1|70|0|10|0|20|0|30|7", "0|VERTEX|8|0|10|1|20|2|30|3",
                                  "0|VERTEX|8|0|10|4|20|6|30|3", "0|SEQEND|8|0"})),
            1);
  ASSERT_EQ(types(), (Strings{"LINE"}));
  // Neither the 7 of the header nor the 3 of the vertices may reach the lines; both ends have z 0.
  EXPECT_TRUE(sameLine(at(0), {1, 2, 0}, {4, 6, 0}));
}

TEST_F(ExplodeCurves, WideSegmentsBecomeOutlines) {
  EXPECT_EQ(explodeFirst(dxfText({"0|LWPOLYLINE|5|A1|8|0|90|2|70|0|43|2|10|0|20|0|10|10|20|0"}), "POLYLINE_CNV\n2\n"),
            4);
  ASSERT_EQ(types(), (Strings{"LINE", "LINE", "LINE", "LINE"}));
  // Width 2 puts the long sides 1 to either side of the axis. The four lines form one loop, each
  // starting where the one before ended: lower side, end cap, upper side backwards, start cap.
  EXPECT_TRUE(sameLine(at(0), {0, -1, 0}, {10, -1, 0}));
  EXPECT_TRUE(sameLine(at(1), {10, -1, 0}, {10, 1, 0}));
  EXPECT_TRUE(sameLine(at(2), {10, 1, 0}, {0, 1, 0}));
  EXPECT_TRUE(sameLine(at(3), {0, 1, 0}, {0, -1, 0}));

  // Radius 0.5, width 2: the radial lines start at the centre and there is no inner arc.
  explodeFirst(dxfText({"0|LWPOLYLINE|5|A1|8|0|90|2|70|0|43|2|10|0.5|20|0|42|1|10|-0.5|20|0"}), "POLYLINE_CNV\n2\n");
  // The bulge of 1 from (0.5,0) to (-0.5,0) is a half circle about the origin. Half the width is
  // 1, so the outer radius is 0.5 + 1 = 1.5, while the inner one would be 0.5 - 1 = -0.5. With no
  // inner arc to draw, three pieces remain instead of four.
  ASSERT_EQ(types(), (Strings{"LINE", "ARC", "LINE"}));
  EXPECT_TRUE(sameLine(at(0), {0, 0, 0}, {1.5, 0, 0}));
  EXPECT_TRUE(sameArc(at(1), {0, 0, 1.5, 0, 180}));
  EXPECT_TRUE(sameLine(at(2), {-1.5, 0, 0}, {0, 0, 0}));
}

TEST_F(ExplodeCurves, MeshesBecomeTheirEdges) {
  // Builds a mesh with M = 3 and N = 4, whose vertex k lies at x = k % 4, y = k / 4, row after
  // row. Flag 16 marks the POLYLINE as a mesh. The vertex count is a parameter so that it can
  // contradict M times N.
  auto mesh = [](int flags, int vertices) {
    std::string s =
        dxfText({"0|POLYLINE|5|A1|8|0|66|1|71|3|72|4|10|0|20|0|30|0"}) + " 70\n" + std::to_string(16 | flags) + "\n";
    for (int k = 0; k < vertices; ++k)
      s += dxfText({"0|VERTEX|8|0|70|64"}) + " 10\n" + std::to_string(k % 4) + "\n 20\n" + std::to_string(k / 4) +
           "\n 30\n0\n";
    return s + dxfText({"0|SEQEND|8|0"});
  };
  // Open, the mesh has 3 rows of 3 edges and 4 columns of 2, so 9 + 8 = 17. Flag 32 closes the N
  // direction and adds one edge for each of the 3 rows, giving 20. Flag 1 closes the M direction
  // and adds one for each of the 4 columns, giving 21. Both together give 24.
  struct Case {
    int flags, lines;
  } cases[] = {{0, 17}, {32, 20}, {1, 21}, {33, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(explodeFirst(mesh(c.flags, 12)), c.lines);
    EXPECT_EQ(types(), Strings(c.lines, "LINE"));
  }
  explodeFirst(mesh(0, 11));
  // With 11 vertices the grid cannot be formed, so the POLYLINE must stay in the list rather than
  // be lost or half exploded.
  EXPECT_EQ(types().front(), "POLYLINE");
  EXPECT_TRUE(logHasPrefix(takeLogWithoutLines(),
                           " ＊ 長方形メッシュの頂点数　11 個が、Ｍ×Ｎ＝3×4＝12 個と一致しないので、分解できません。"));
}

TEST_F(ExplodeCurves, PolyfaceDrawsItsVisibleEdgesToPositionVerticesOnly) {
  // Three position vertices, flagged 192, are shared by both cases. The face record that follows
  // carries 128 without the 64, and is itself the fourth VERTEX of the sequence.
  const std::string head =
      dxfText({"0|POLYLINE|5|A1|8|0|66|1|70|64|71|3|72|1|10|0|20|0|30|0", "0|VERTEX|8|0|70|192|10|0|20|0|30|0",
               "0|VERTEX|8|0|70|192|10|10|20|0|30|0", "0|VERTEX|8|0|70|192|10|0|20|10|30|0"});
  EXPECT_EQ(explodeFirst(head + dxfText({"0|VERTEX|8|0|70|128|10|0|20|0|30|0|71|1|72|-2|73|3", "0|SEQEND|8|0"})), 2);
  // A negative index hides the edge that starts at that vertex. The face 1, -2, 3 therefore draws
  // 1-2 and 3-1 but not 2-3.
  ASSERT_EQ(types(), (Strings{"LINE", "LINE"}));
  EXPECT_TRUE(sameLine(at(0), {0, 0, 0}, {10, 0, 0}));
  EXPECT_TRUE(sameLine(at(1), {0, 10, 0}, {0, 0, 0}));

  // Index 9 names no vertex and 4 the face record itself: those edges are skipped, with one note.
  EXPECT_EQ(explodeFirst(head + dxfText({"0|VERTEX|8|0|70|128|10|0|20|0|30|0|71|1|72|2|73|9|74|4", "0|SEQEND|8|0"})),
            1);
  // Of the face 1, 2, 9, 4, the edges 2-9, 9-4 and 4-1 each touch an unusable index, which leaves
  // 1-2.
  EXPECT_TRUE(sameLine(at(0), {0, 0, 0}, {10, 0, 0}));
  const std::vector<std::string> log = takeLogWithoutLines();
  EXPECT_TRUE(logHasPrefix(log, "＊ 多面メッシュの面が存在しない頂点番号 9 を指しているので"));
  EXPECT_EQ(log.size(), 1u);
}

// Distance of p from the ellipse x^2/a^2 + y^2/b^2 = 1 (centre 0, unrotated), by dense sampling.
double ellipseDistance(Point2D p, double a, double b) {
  double best = 1e300;
  for (int k = 0; k < 20000; ++k) {
    double t = 6.283185307179586 * k / 20000;
    best = std::min(best, std::hypot(p.x - a * std::cos(t), p.y - b * std::sin(t)));
  }
  return best;
}

TEST_F(ExplodeCurves, EllipsesBecomeSixteenArcsCloseToTheCurve) {
  for (const char* ratio : {"0.5", "1"}) {
    SCOPED_TRACE(ratio);
    // The major axis vector is (2,0), so the ratio yields the other half axis: 1 for "0.5" and 2
    // for "1". The second case is a circle, which must still come out as sixteen arcs.
    const double b = 2 * std::atof(ratio);
    prepare(dxfText({"0|ELLIPSE|5|A1|8|E|10|0|20|0|30|0|11|2|21|0|31|0|40"}) + ratio + "\n" +
            dxfText({"41|0|42|6.283185307179586"}));
    settings("");
    convertEllipseEntity(DB_CNV, LK_ENTITIES, 0, 0, 0);
    ASSERT_EQ(types(), Strings(16, "ARC"));
    for (int k = 0; k < 16; ++k) {
      // The index wraps at 16, so the last arc is also checked against the first and the ring has
      // to close.
      Arc a = arcOf(at(k)), next = arcOf(at((k + 1) % 16));
      // Consecutive arcs meet on the ellipse; every arc stays within 1% of a of it.
      Point2D end{a.cx + a.r * std::cos(a.end * kDegToRad), a.cy + a.r * std::sin(a.end * kDegToRad)};
      Point2D start{next.cx + next.r * std::cos(next.start * kDegToRad),
                    next.cy + next.r * std::sin(next.start * kDegToRad)};
      EXPECT_LT(vecDistance2D(end, start), 1e-9);
      EXPECT_NEAR(square(end.x / 2) + square(end.y / b), 1.0, 1e-9);
      // Wrapping the difference keeps the sweep right for an arc that crosses 0: from 350 to 10 it
      // is 20, not -340.
      double sweep = normalizeDeg(a.end - a.start);
      // The seven inner points are tested here; the ends have already been checked against the
      // ellipse equation.
      for (int s = 1; s < 8; ++s) {
        double t = (a.start + sweep * s / 8) * kDegToRad;
        EXPECT_LT(ellipseDistance({a.cx + a.r * std::cos(t), a.cy + a.r * std::sin(t)}, 2, b), 0.02);
      }
    }
    EXPECT_EQ(str(&at(5).attr.layer), "E");
  }
  // As one POLYLINE: a quarter from parameter 0 to pi/2 lists P0 .. P4, P4 once.
  prepare(dxfText({"0|ELLIPSE|5|A1|8|0|10|1|20|1|30|0|11|2|21|0|31|0|40|0.5|41|0|42|1.5707963267948966"}));
  settings("");
  convertEllipseEntity(DB_CNV, LK_ENTITIES, 0, 0, 1);
  // A quarter of the sixteen arcs is four, which needs five vertices between the POLYLINE and its
  // SEQEND.
  ASSERT_EQ(types(), (Strings{"POLYLINE", "VERTEX", "VERTEX", "VERTEX", "VERTEX", "VERTEX", "SEQEND"}));
  // With centre (1,1) and half axes 2 and 1, parameter 0 is (3,1) and pi/2 is (1,2).
  EXPECT_TRUE(samePoint(point(at(1), 10), {3, 1, 0}));
  EXPECT_TRUE(samePoint(point(at(5), 10), {1, 2, 0}));
  // The bulge belongs to the segment that leaves a vertex. No segment follows the last vertex of
  // an open chain, so its bulge is 0, while the first is positive because the curve runs
  // counter-clockwise.
  EXPECT_EQ(real(at(5), 42), 0.0);
  EXPECT_GT(real(at(1), 42), 0.0);
}

TEST_F(ExplodeCurves, PlacementsMakeEllipsesWithTheLongerAxisFirst) {
  PlacementContext context{}, stack[1]{};
  // The scale is entered twice, in the stack entry and in the matrix of the context, because
  // transformEllipseDesc receives both. The descriptor is taken by value, so the table entries
  // stay unchanged and the transformed copy is returned along with the result code.
  auto place = [&](double sx, double sy, EllipseDesc e) {
    Dat insert{};
    initPlacementContext(stack[0], insert, 3);
    stack[0].scale = {sx, sy, 1};
    context = stack[0];
    context.matrix.m[0][0] = sx;
    context.matrix.m[1][1] = sy;
    int ellipse = transformEllipseDesc(e, 1, stack, context);
    return std::make_pair(ellipse, e);
  };
  // A full circle is given by equal start and end angles and equal start and end points.
  EllipseDesc circle{{0, 0, 0}, 1, 1, 0, 0, 0, {1, 0}, {1, 0}, 1};
  struct Case {
    double sx, sy;
    EllipseDesc in;
    // The expected a is always the longer half axis. In the third case the axes 2 and 1.5 become 2
    // and 1.5 * 2 = 3, so they change places and the rotation becomes 90. Mirroring in x turns the
    // axis of the circle to 180 degrees.
    double a, b, rotation;
  } cases[] = {
      {2, 1, circle, 2, 1, 0},
      {1, 2, circle, 2, 1, 90},
      {1, 2, {{0, 0, 0}, 2, 1.5, 0, 0, 0, {2, 0}, {2, 0}, 1}, 3, 2, 90},
      {-1, 1, circle, 1, 1, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sx) + " " + std::to_string(c.sy));
    auto [ellipse, e] = place(c.sx, c.sy, c.in);
    // The result is 1 when the half axes differ and 0 when the figure is still a circle.
    EXPECT_EQ(ellipse, std::fabs(c.a - c.b) > 1e-10 ? 1 : 0);
    EXPECT_NEAR(e.a, c.a, 1e-9);
    EXPECT_NEAR(e.b, c.b, 1e-9);
    EXPECT_NEAR(e.rotation, c.rotation, 1e-9);
  }
  // An ARC from 0 to 90 mirrored in x comes out from 90 to 180.
  EllipseDesc arc{{0, 0, 0}, 1, 1, 0, 0, 90, {1, 0}, {0, 1}, 1};
  auto [ellipse, e] = place(-1, 1, arc);
  ASSERT_EQ(ellipse, 0);
  // Mirroring moves the start from (1,0) to (-1,0), at 180 degrees, and leaves the end at 90. That
  // path is clockwise, hence the direction of -1; the emitted ARC then has its ends exchanged.
  EXPECT_EQ(e.direction, -1);
  int n = emitEllipseDesc(0, 0, e, 1, 0, nullptr, nullptr, nullptr, 0, 0, nullptr);
  ASSERT_EQ(n, 1);
  EXPECT_NEAR(real(workDat(0), 50), 90, 1e-9);
  EXPECT_NEAR(real(workDat(0), 51), 180, 1e-9);
  // The emitted pieces stay in the work DATs, so the test clears the n it has read.
  lgcClearDATs(&workDat(0), n);
}

TEST_F(ExplodeCurves, ExtentsCoverTheEntitiesOrEverything) {
  Point3D lo{}, hi{};
  prepare("");
  computeDrawingExtents(DB_CNV, lo, hi);
  // With no entities the box is practically unbounded instead of empty or inverted.
  EXPECT_TRUE(samePoint(lo, {-1e20, -1e20, -1e20}));
  EXPECT_TRUE(samePoint(hi, {1e20, 1e20, 1e20}));
  prepare(dxfText({"0|LINE|8|0|10|-5|20|1|30|0|11|3|21|2|31|1", "0|CIRCLE|8|0|10|10|20|10|30|0|40|2",
                   "0|LWPOLYLINE|8|0|90|2|10|0|20|-7|10|1|20|1"}));
  computeDrawingExtents(DB_CNV, lo, hi);
  // The LINE gives the lowest x and the LWPOLYLINE the lowest y. The z range of -2 to 2 comes from
  // the CIRCLE, whose radius is applied along z as well; the LINE reaches no higher than 1.
  EXPECT_TRUE(samePoint(lo, {-5, -7, -2}));
  EXPECT_TRUE(samePoint(hi, {12, 12, 2}));
}

// A SPLINE of the degree, control points "x,y;..." and knots.
std::string spline(int degree, const std::vector<Point2D>& points, const std::vector<double>& knots, int flags = 8) {
  std::string s = dxfText({"0|SPLINE|5|A1|8|S|100|AcDbEntity|100|AcDbSpline"});
  s += " 70\n" + std::to_string(flags) + "\n 71\n" + std::to_string(degree) + "\n 72\n" + std::to_string(knots.size()) +
       "\n 73\n" + std::to_string(points.size()) + "\n 74\n0\n";
  for (double k : knots) s += " 40\n" + std::to_string(k) + "\n";
  for (Point2D p : points) s += " 10\n" + std::to_string(p.x) + "\n 20\n" + std::to_string(p.y) + "\n 30\n0\n";
  return s;
}

// The largest distance of the quadratic Bezier curve (0,0), (5,10), (10,0) from the chain of the
// LINEs or POLYLINE vertices now in ENTITIES.
double bezierDeviation(const std::vector<Point2D>& chain) {
  double worst = 0;
  for (int k = 0; k <= 4000; ++k) {
    // The Bezier formula with these control points reduces to x = 10t and y = 20t(1 - t).
    double t = k / 4000.0, x = 10 * t, y = 20 * t * (1 - t);
    double best = 1e300;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      Point2D foot;
      Point2D a = chain[i], b = chain[i + 1];
      double d = projectPointOnLine2D(a, b, {x, y}, &foot);
      // When the foot of the perpendicular falls outside the segment, the nearer end is the
      // closest point. Without this, the endless extension of a chord could hide a gap.
      if (!isBetweenPoints(foot, a, b)) d = std::min(vecDistance2D(a, {x, y}), vecDistance2D(b, {x, y}));
      best = std::min(best, d);
    }
    worst = std::max(worst, best);
  }
  return worst;
}

class ExplodeSplines : public ExplodeCurves {
 protected:
  // Gives the points in order for either kind of output. The first LINE adds both its ends and
  // later ones just their end, which relies on the lines being joined; other types, such as the
  // POLYLINE header, are passed over.
  std::vector<Point2D> chain() {
    std::vector<Point2D> out;
    for (std::size_t i = 0; i < types().size(); ++i) {
      const Dat& d = at(static_cast<int>(i));
      if (d.type == DT_VERTEX) out.push_back({point(d, 10).x, point(d, 10).y});
      if (d.type == DT_LINE) {
        if (out.empty()) out.push_back({point(d, 10).x, point(d, 10).y});
        out.push_back({point(d, 11).x, point(d, 11).y});
      }
    }
    return out;
  }
};

TEST_F(ExplodeSplines, ChordsStayWithinTheToleranceTimesDimscale) {
  // Degree 2 with three control points and fully repeated end knots is a single Bezier curve, the
  // one bezierDeviation measures against.
  const std::string curve = spline(2, {{0, 0}, {5, 10}, {10, 0}}, {0, 0, 0, 1, 1, 1});
  struct Case {
    const char* dimscale;
    const char* para;
    double bound;
  } cases[] = {{"1", "0.05", 0.05}, {"1", "0", 0.05}, {"10", "0.05", 0.5}, {"1", "0.001", 0.001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dimscale) + " x " + c.para);
    // The whole drawing is spelled out here because $DIMSCALE has to stand in its HEADER section.
    load(dxfText({"0|SECTION|2|HEADER|9|$ACADVER|1|AC1015|9|$DIMSCALE|40"}) + c.dimscale + "\n" +
         dxfText({"0|ENDSEC|0|SECTION|2|ENTITIES"}) + curve + dxfText({"0|ENDSEC|0|EOF"}));
    dbRestore(DB_CNV, DB_ORG);
    settings(std::string("SPLINE_PARA\n") + c.para + "\n");
    EXPECT_EQ(explodeSpline(DB_CNV, LK_ENTITIES, 0, 0), 1);
    ASSERT_EQ(types().front(), "POLYLINE");
    EXPECT_EQ(at(0).handleLow, 0xA1u);
    const std::vector<Point2D> points = chain();
    double deviation = bezierDeviation(points);
    EXPECT_LE(deviation, c.bound * 1.0001);
    // Halving the parameter step cuts the deviation of a parabola to about a quarter. Two needless
    // halvings would bring it to about a sixteenth of the bound and fail here.
    EXPECT_GT(deviation, c.bound / 8);  // refined no further than it needs
    EXPECT_TRUE(samePoint({points.front().x, points.front().y, 0}, {0, 0, 0}));
    EXPECT_TRUE(samePoint({points.back().x, points.back().y, 0}, {10, 0, 0}));
  }
}

TEST_F(ExplodeSplines, StraightClosedAndDamagedSplines) {
  // Control points on a line need no refinement: the knot count of samples, evenly spread.
  prepare(spline(3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {0, 0, 0, 0, 1, 1, 1, 1}));
  settings("");
  EXPECT_EQ(explodeSpline(DB_CNV, LK_ENTITIES, 0, 0), 1);
  // Eight knots give eight VERTEX entities; the other two are the POLYLINE and the SEQEND.
  EXPECT_EQ(types().size(), 8u + 2);

  // Closed: a closed POLYLINE, or with POLYLINE_CNV 1 open LINEs.
  const std::string closed = spline(2, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {0, 0, 0, 1, 2, 3, 3, 3}, 1);
  prepare(closed);
  settings("");
  explodeSpline(DB_CNV, LK_ENTITIES, 0, 0);
  EXPECT_EQ(intOf(at(0), 70, 0) & 1, 1);
  prepare(closed);
  settings("POLYLINE_CNV\n1\n");
  explodeSpline(DB_CNV, LK_ENTITIES, 0, 0);
  const Strings lines = types();
  EXPECT_EQ(lines, Strings(lines.size(), "LINE"));
  // LINEs have no closed flag, so the last one must itself run back to the starting point.
  EXPECT_TRUE(samePoint(point(at(static_cast<int>(lines.size()) - 1), 11), {0, 0, 0}));

  // A jump (a knot repeated beyond the degree) ends.
  prepare(spline(1, {{0, 0}, {1, 0}, {5, 5}, {6, 5}}, {0, 0, 1, 1, 1, 2}) +
          spline(2, {{0, 0}, {1, 0}, {5, 5}, {6, 5}}, {0, 0, 0, 1, 1, 1, 2}));
  settings("");
  // Halving the step never shortens the chord across a jump, so a refinement guided by the
  // deviation alone would not stop. The call has to return and still deliver a figure.
  EXPECT_EQ(explodeSpline(DB_CNV, LK_ENTITIES, 0, 0), 1);

  // A short knot list and a SPLINE without knots are deleted with their note.
  prepare(spline(3, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, {0, 0, 1, 1}) + spline(3, {}, {}) + dxfText({kLineAfter}));
  settings("");
  EXPECT_EQ(explodeSpline(DB_CNV, LK_ENTITIES, 0, 0), 0);
  // The same position is used again: the first SPLINE has been deleted, so the second has taken
  // its place.
  EXPECT_EQ(explodeSpline(DB_CNV, LK_ENTITIES, 0, 0), 0);
  EXPECT_EQ(types(), (Strings{"LINE"}));
  EXPECT_TRUE(logHasPrefix(takeLogWithoutLines(), "＊ SPLINE要素の次数・節点数・制御点数が合わないので"));
}

TEST(SplineSamples, KnotsTooLargeForTheShortRecursionGiveTheSamePoints) {
  // Knots scaled by 2^400 (beyond 1e100) take the recursion over every entry;
  // the scale is exact, so each basis value and each sample must come out
  // bit for bit as with the unscaled knots, which take the short recursion.
  struct Case {
    const char* name;
    int degree;
    std::vector<double> knots;
    std::vector<double> weights;
  } cases[] = {
      {"linear", 1, {0, 0, 0.4, 1, 1}, {}},
      {"clamped cubic", 3, {0, 0, 0, 0, 0.2, 0.7, 1, 1, 1, 1}, {}},
      {"uniform quadratic", 2, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
      {"a double inner knot", 3, {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}, {}},
      {"a knot repeated past the degree", 2, {0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1}, {}},
      {"rational quintic", 5, {0, 0, 0, 0, 0, 0, 0.3, 1, 1, 1, 1, 1, 1}, {1, 0.5, 2, 1, 0.3, 1, 1}},
      {"negative knots", 3, {-4, -3.5, -1, 0, 0.25, 2, 3, 5}, {1, 2, 1, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A spline has one knot more than control points plus degree, so the count follows from the
    // knots: the linear case has 5 - 1 - 1 = 3 points. Weights given in the table must match this
    // count.
    const int count = static_cast<int>(c.knots.size()) - c.degree - 1;
    std::vector<Point3D> points;
    // The heights alternate between a low and a high value (-1, 4.25, -0.5, ...), which makes the
    // curve bend.
    for (int i = 0; i < count; ++i) points.push_back({i * 1.5, (i % 2 ? 4.0 : -1.0) + i * 0.25, 0});
    std::vector<double> weights = c.weights.empty() ? std::vector<double>(count, 1.0) : c.weights;
    std::vector<double> scaled = c.knots;
    // std::ldexp changes just the exponent. The largest knot becomes 7 * 2^400, about 1.8e121,
    // still well inside the range of a double, and the factor cancels in the quotients of knot
    // differences.
    for (double& k : scaled) k = std::ldexp(k, 400);
    const std::vector<Point3D> plain = approximateSpline(c.degree, count, points.data(), c.knots.data(),
                                                         weights.data(), 0.01, c.knots.front(), c.knots.back());
    const std::vector<Point3D> big = approximateSpline(c.degree, count, points.data(), scaled.data(), weights.data(),
                                                       0.01, scaled.front(), scaled.back());
    ASSERT_EQ(plain.size(), big.size());
    // More than two points are required, so that samples inside the curve are compared and not
    // merely its ends.
    ASSERT_GT(plain.size(), 2u);
    for (std::size_t i = 0; i < plain.size(); ++i) {
      // Exact equality is intended; a tolerance would hide a difference between the two
      // recursions.
      EXPECT_EQ(plain[i].x, big[i].x) << i;
      EXPECT_EQ(plain[i].y, big[i].y) << i;
    }
  }
}

}  // namespace
}  // namespace tessaly::testing
