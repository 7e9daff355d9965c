// Angle, grid and spacing snapping of lines and the refit of arcs ending on axis-parallel
// lines, on hand-built databases in extended-integer form.
#include "finish/angle_snap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rastkit/owned_image.h"
#include "rastkit/rastkit.h"
#include "objects/link_analysis.h"
#include "database/engine_context.h"
#include "database_builder.h"
#include "tests/desegment/desegment_test_support.h"
#include "junctions/junctions.h"
#include "jobs/recognition_parameters.h"
#include "finish/promotion.h"
#include "tests/stage_test_support.h"
#include "vectorise/vectoriser.h"
#include "database/integer_geometry.h"
#include "vectorise/least_squares.h"
#include "tests/test_support.h"

namespace vrtest {
namespace {

using Snapping = VrEngineTest;

constexpr double kX = 1024.0;

// Rectify information over the caller's vertices.
gPgon Rectify(std::vector<gPoint>& vertices) {
  gPgon info{};
  info.vertCount = static_cast<std::int32_t>(vertices.size());
  info.vertices = vertices.data();
  return info;
}

void SetDirection(V_Record* line, double angle) {
  unit_direction(static_cast<vr_int>(32767 * std::cos(angle)), static_cast<vr_int>(32767 * std::sin(angle)),
                 &line->u.xlink.geom.line.dx, &line->u.xlink.geom.line.dy);
}

TEST_F(Snapping, LinesTurnToTheNearestRectifyAngle) {
  const double drift3 = std::asin(3.05 / 30);  // 30 px drifting 3 px
  const double drift1 = std::asin(0.9 / 30);   // within a pixel
  struct Case {
    const char* name;
    double angle;
    double tolerance;
    int width;  // with a width the switch takes it instead of the tolerance
    int vertices;
    int cls;
    bool snapped;
    double to;
  };
  // A line whose drift from the angle over its length exceeds a pixel lies on ink that
  // disagrees (a turned page): snapped, it would leave its ink, whatever the tolerance.
  const Case cases[] = {
      {"drift within a pixel at tolerance 3", drift1, 3, 0, 4, 0, true, 0},
      {"drift 3 at tolerance 3", drift3, 3, 0, 4, 0, false, 0},
      {"drift within a pixel at tolerance 0", drift1, 0, 0, 4, 0, true, 0},
      {"traced the other way", M_PI + drift1, 3, 0, 4, 0, true, 0},
      {"near the second angle", M_PI / 2 - 0.03, 3, 0, 4, 0, true, M_PI / 2},
      {"0.13 radian off", 0.13, 100, 0, 4, 0, false, 0},
      {"width 20, drift within a pixel", drift1, 0, 20, 4, 0, true, 0},
      {"width 20, drift 3", drift3, 0, 20, 4, 0, false, 0},
      {"withheld", drift1, 3, 0, 4, 255, false, 0},
      {"odd vertex count: the last takes no part", M_PI / 2 - 0.03, 3, 0, 3, 0, false, 0},
      {"70 vertices: pair 33 takes no part", 1.0, 3, 0, 70, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbBuilder db;
    V_Record* line = db.Line(db.Blob(100, 100), db.Blob(129, 103), {100, 100}, {129, 103}, c.width == 0 ? 10 : c.width);
    db.Convert();
    ASSERT_EQ(line->u.xlink.regres->count, 30);
    const auto start = V_Start_point(line);  // the traced ends, on the carrier since the conversion
    const auto end = V_End_point(line);
    SetDirection(line, c.angle);
    line->cls = static_cast<std::uint8_t>(c.cls);
    // Pairs: angle 0, angle pi / 2, then angle 1 radian far out of reach of the first 64 vertices.
    std::vector<gPoint> v(70, gPoint{0, 0});
    v[3].x = -M_PI / 2;
    for (int k = 2; k < 32; ++k) v[2 * k + 1].x = -3.0;
    v[2 * 33 + 1].x = -1.0;
    v.resize(c.vertices);
    gPgon info = Rectify(v);
    const std::int16_t dx = line->u.xlink.geom.line.dx, dy = line->u.xlink.geom.line.dy;
    SnapLineAngles(c.tolerance, c.width != 0, 1, 0, &info, 0);
    EXPECT_EQ((line->type & VR_ANGLE_SNAPPED) != 0, c.snapped);
    if (c.snapped) {
      std::int16_t ux, uy;
      unit_direction(static_cast<vr_int>(32767 * std::cos(c.to)), static_cast<vr_int>(32767 * std::sin(c.to)), &ux,
                     &uy);
      EXPECT_EQ(line->u.xlink.geom.line.dx, ux);
      EXPECT_EQ(line->u.xlink.geom.line.dy, uy);
    } else {
      EXPECT_EQ(line->u.xlink.geom.line.dx, dx);
      EXPECT_EQ(line->u.xlink.geom.line.dy, dy);
    }
    EXPECT_EQ(V_Start_point(line).x, start.x);
    EXPECT_EQ(V_End_point(line).y, end.y);
  }
}

// A page scanned turned has its own axes, which its long lines tell: a short line snaps to the
// level turned by the page's skew, not to the page's level, and an unturned page keeps it.
// Where long lines are too few, twice as many lines of half their length tell the skew, or four
// times as many of a quarter.
TEST_F(Snapping, LinesSnapToTheAxesOfATurnedPage) {
  const double degree = M_PI / 180;
  struct Case {
    const char* name;
    double long_angle;  // of the long lines (their count given) and the shorter ones
    int long_lines;
    bool one_upright;  // the third long line runs upright, turned with the page
    int shorter_lines;
    int shorter_length;
    double short_angle;
    double to;  // where the short line snaps
  };
  const Case cases[] = {
      {"page turned a degree", degree, 3, false, 0, 0, 1.2 * degree, degree},
      {"page turned a degree, a long line upright", degree, 3, true, 0, 0, 1.2 * degree, degree},
      {"page not turned", 0, 3, false, 0, 0, 0.3 * degree, 0},
      {"two long lines tell no turn", degree, 2, false, 0, 0, 0.3 * degree, 0},
      {"lines at 5 degrees are drawn so, not turned", 5 * degree, 3, false, 0, 0, 0.3 * degree, 0},
      {"two long lines and six of 80 pixels", degree, 2, false, 6, 80, 1.2 * degree, degree},
      {"five lines of 80 pixels tell no turn", degree, 0, false, 5, 80, 0.3 * degree, 0},
      {"twelve lines of 40 pixels", degree, 0, false, 12, 40, 1.2 * degree, degree},
      {"eleven lines of 40 pixels tell no turn", degree, 0, false, 11, 40, 0.3 * degree, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbBuilder db;
    std::vector<std::pair<V_Record*, double>> lines;
    auto add = [&](Px p, double length, double a) {
      const Px q{static_cast<int>(std::lround(p.x + length * std::cos(a))),
                 static_cast<int>(std::lround(p.y + length * std::sin(a)))};
      lines.emplace_back(db.Line(db.Blob(p.x, p.y), db.Blob(q.x, q.y), p, q), a);
    };
    for (int i = 0; i < c.long_lines; ++i) {
      add({100 + 50 * i, 100 + 60 * i}, 400, c.one_upright && i == 2 ? c.long_angle + M_PI / 2 : c.long_angle);
    }
    for (int i = 0; i < c.shorter_lines; ++i) add({600 + 10 * i, 100 + 20 * i}, c.shorter_length, c.long_angle);
    // Too short to take part in telling the skew.
    V_Record* line = db.Line(db.Blob(100, 600), db.Blob(130, 601), {100, 600}, {130, 601});
    db.Convert();
    for (const auto& [l, a] : lines) SetDirection(l, a);
    SetDirection(line, c.short_angle);
    std::vector<gPoint> v{{0, 0}, {0, 0}};
    gPgon info = Rectify(v);
    SnapLineAngles(3, 0, 1, 0, &info, 0);
    ASSERT_NE(line->type & VR_ANGLE_SNAPPED, 0);
    const V_Straight& l = line->u.xlink.geom.line;
    EXPECT_NEAR(std::atan2(double(l.dy), double(l.dx)), c.to, 1e-4);
  }
}

TEST_F(Snapping, LinesMoveOntoTheNearestGridLineWithinTheTolerance) {
  struct Case {
    const char* name;
    double angle;      // of the pair and the line
    double oy;         // the origin (x 0) in pixels
    double offset;     // spacings from the origin line, signed across it
    double tolerance;  // grid tolerance, pixels
    double want;       // grid line reached, or the offset itself when not moved
  };
  const Case cases[] = {
      {"0.3 spacings from line 4, tolerance 4", 0, 0, 4.3, 4, 4},
      {"0.3 spacings from line 4, tolerance 2", 0, 0, 4.3, 2, 4.3},
      {"0.8 spacings: 0.2 from line 5, tolerance 3", 0, 0, 4.8, 3, 5},
      {"0.8 spacings: 0.2 from line 5, tolerance 2", 0, 0, 4.8, 2, 4.8},
      {"on the other side of the origin", 0, 100, -4.3, 4, -4},
      {"at 30 degrees", M_PI / 6, 600, 4.3, 4, 4},
      {"at 30 degrees, other side", M_PI / 6, 600, -4.8, 3, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double spacing = 10;
    // The line's centre lies 300 px along the origin line from (0, oy), then offset x spacing
    // along its normal (-sin, cos).
    const double nx = -std::sin(c.angle), ny = std::cos(c.angle);
    const double cx = 300 * std::cos(c.angle) + nx * c.offset * spacing;
    const double cy = c.oy + 300 * std::sin(c.angle) + ny * c.offset * spacing;
    const Px a{static_cast<int>(std::lround(cx - 20 * std::cos(c.angle))),
               static_cast<int>(std::lround(cy - 20 * std::sin(c.angle)))};
    const Px b{static_cast<int>(std::lround(cx + 20 * std::cos(c.angle))),
               static_cast<int>(std::lround(cy + 20 * std::sin(c.angle)))};
    DbBuilder db;
    V_Record* line = db.Line(db.Blob(a.x, a.y), db.Blob(b.x, b.y), a, b);
    db.Convert();
    SetDirection(line, c.angle);
    line->u.xlink.geom.line.x = static_cast<vr_int>(std::lround(cx * kX));
    line->u.xlink.geom.line.y = static_cast<vr_int>(std::lround(cy * kX));
    std::vector<gPoint> v{{0, c.oy}, {-c.angle, spacing}};
    gPgon info = Rectify(v);
    SnapLineAngles(3, 0, c.tolerance, 0, &info, 0);
    ASSERT_NE(line->type & VR_ANGLE_SNAPPED, 0);
    // Signed distance of the carrier from the origin line, in spacings.
    const V_Straight& l = line->u.xlink.geom.line;
    const double d = ((l.x / kX) * nx + (l.y / kX - c.oy) * ny) / spacing;
    EXPECT_NEAR(d, c.want, 0.01);
  }
}

TEST_F(Snapping, SpacingIsFoundAndNeighboursAtItAreMarked) {
  // Horizontal lines over x 10..200 at these y, in list order; the pair detects its spacing.
  struct Case {
    const char* name;
    std::vector<int> ys;
    double spacing;
    std::vector<int> flags;
  };
  const Case cases[] = {
      {"spacing 20 and one outlier", {100, 120, 140, 160, 195}, 20, {1, 2, 2, 1, 0}},
      // Two collinear lines are no sample of the spacing, and do not clear the earlier ones.
      {"collinear neighbours", {100, 120, 140, 140, 175, 210}, 20, {1, 2, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbBuilder db;
    std::vector<V_Record*> lines;
    // Chains list the newest record first: make them last to first.
    for (auto y = c.ys.rbegin(); y != c.ys.rend(); ++y) {
      lines.insert(lines.begin(), db.Line(db.Blob(10, *y), db.Blob(200, *y), {10, *y}, {200, *y}));
    }
    db.Convert();
    std::vector<gPoint> v{{-1, 0}, {0, 0}};
    gPgon info = Rectify(v);
    SnapLineAngles(3, 0, 1, 0, &info, 1);
    EXPECT_DOUBLE_EQ(v[1].y, c.spacing);
    std::vector<int> flags;
    for (V_Record* line : lines) flags.push_back(line->flag);
    EXPECT_EQ(flags, c.flags);
  }
}

TEST_F(Snapping, HistogramCountsWithinTheTolerance) {
  SpacingHistogramReset();
  EXPECT_EQ(SpacingHistogramMode(), 0);
  EXPECT_EQ(SpacingHistogramAdd(0, 5), 0);
  for (int v : {100, 300, 304, 103, 299}) EXPECT_EQ(SpacingHistogramAdd(v, 5), 1);
  EXPECT_EQ(SpacingHistogramMode(), 300);
  SpacingHistogramReset();
  for (int i = 0; i < 30; ++i) EXPECT_EQ(SpacingHistogramAdd(1000 * (i + 1), 5), 1);
  EXPECT_EQ(SpacingHistogramAdd(50000, 5), 0);
  EXPECT_EQ(SpacingHistogramAdd(30002, 5), 1);
  EXPECT_EQ(SpacingHistogramMode(), 30000);
}

// The arc's accumulator holds its four extreme points: the circle fit gives its centre back.
void ExpectAccumulatorOf(V_Record* arc) {
  const V_Circular& c = arc->u.xlink.geom.circle;
  const V_Regres* acc = arc->u.xlink.regres;
  EXPECT_EQ(acc->count, 32767);
  EXPECT_EQ(acc->sum_x, 32767 * (c.cx / 1024));
  EXPECT_EQ(acc->sum_y, 32767 * (c.cy / 1024) + 3 * (-(c.r / 1024)));
}

TEST_F(Snapping, ArcCentresFitTheLinesTheyEndOn) {
  struct Line {
    Px a, b;
    bool at_start;  // ends at the arc's start junction, else at its end junction
    bool spans = false;  // runs from the arc's start junction to its end junction
  };
  struct Case {
    const char* name;
    Px centre;
    int r;
    double a0, a1;  // degrees, running down
    std::vector<Line> lines;
    bool owned;
    bool refitted;
    int cx, cy, radius;  // pixels
  };
  const Case cases[] = {
      {"semicircle between vertical lines",
       {201, 200},
       99,
       180,
       0,
       {{{100, 100}, {100, 200}, true}, {{300, 200}, {300, 300}, false}},
       false,
       true,
       200,
       200,
       100},
      {"semicircle between horizontal lines",
       {200, 203},
       97,
       90,
       -90,
       {{{150, 300}, {200, 300}, true}, {{200, 100}, {250, 100}, false}},
       false,
       true,
       200,
       200,
       100},
      // From the top to the leftmost point: tangent to both lines at distance R.
      {"quarter arc",
       {252, 149},
       50,
       270,
       180,
       {{{250, 100}, {350, 100}, true}, {{200, 150}, {200, 250}, false}},
       false,
       true,
       250,
       150,
       50},
      {"one line missing", {201, 200}, 99, 180, 0, {{{100, 100}, {100, 200}, true}}, false, false, 201, 200, 99},
      // Centred on either line the arc would have no size.
      {"one line at both ends", {201, 200}, 99, 180, 0, {{{100, 100}, {100, 300}, true, true}}, false, false, 201, 200, 99},
      {"lines under a pixel apart",
       {201, 200},
       99,
       180,
       0,
       {{{100, 100}, {100, 200}, true}, {{101, 200}, {101, 300}, false}},
       false,
       false,
       201,
       200,
       99},
      {"owned",
       {201, 200},
       99,
       180,
       0,
       {{{100, 100}, {100, 200}, true}, {{300, 200}, {300, 300}, false}},
       true,
       false,
       201,
       200,
       99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbBuilder db;
    V_Record* s = db.Blob(0, 0);
    V_Record* e = db.Blob(0, 0);
    std::vector<V_Record*> lines;
    for (const Line& l : c.lines) {
      lines.push_back(db.Line(l.spans ? s : db.Blob(l.a.x, l.a.y), l.at_start && !l.spans ? s : e, l.a, l.b));
    }
    V_Record* arc = db.Arc(s, e, c.centre, c.r, c.a0, c.a1);
    V_Record* owner = c.owned ? db.Compose(V_COMPOSED_ARC, {arc}) : nullptr;
    db.Convert();
    for (V_Record* l : lines) {
      // Exactly axis-parallel carriers through the drawn lines.
      const VrPoint p = V_Start_point(l), q = V_End_point(l);
      l->u.xlink.geom.line = {(p.x + q.x) / 2, (p.y + q.y) / 2, static_cast<std::int16_t>(p.x == q.x ? 0 : 32767),
                              static_cast<std::int16_t>(p.x == q.x ? 32767 : 0)};
    }
    const VrPoint start = V_Start_point(arc), end = V_End_point(arc);
    SnapArcCentres();
    const V_Circular& got = arc->u.xlink.geom.circle;
    EXPECT_EQ(got.cx, c.cx * 1024);
    EXPECT_EQ(got.cy, c.cy * 1024);
    EXPECT_EQ(got.r, c.radius * 1024);
    EXPECT_EQ(V_Start_point(arc).x, start.x);
    EXPECT_EQ(V_End_point(arc).y, end.y);
    if (c.refitted) ExpectAccumulatorOf(arc);
    (void)owner;
  }
}

// The CAD post-pass in the drivers' order over a vectorised drawing: promotion, conversion,
// both snaps, closed arcs and composition leave a consistent database whose nearly
// axis-parallel lines are exactly axis-parallel.
TEST_F(Snapping, PostPassOverAVectorisedDrawing) {
  rastkit::OwnedImage image(rastAllocImage(400, 400));
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 3);
  for (const gLine& l : {gLine{50, 60, 350, 61}, gLine{60, 50, 61, 350}, gLine{100, 300, 340, 40}}) {
    rastLine(image.get(), &l, gc);
  }
  rastFreeGC(gc);
  const Bitmap page = FromImage(image.get());
  vrRecogParam* param = vrCreateVrRecogParam(1);
  VrDatabase* db = vrCreateVrDatabaseHandle();
  db->mode = R2vMode::kCad;
  vrDbAddObject(vrCadVectorizer(VrAnalyzer(TraceOf(page), param), param), db);
  vrFreeVrRecogParam(param);
  std::vector<gPoint> v{{0, 0}, {0, 0}, {0, 0}, {-M_PI / 2, 0}};
  gPgon info = Rectify(v);
  {
    VrDatabaseBinding bind(db);
    PromoteAlignments(nullptr);
    EXPECT_EQ(CheckFindings(), std::vector<std::string>{});
    Select_dominant_owners();
    Convert_db_to_extended_integer();
    db->extended = 1;
    SnapLineAngles(3, 0, 1, 0, &info, 0);
    SnapArcCentres();
    Convert_closed_arcs();
    ComposeSegments(0);
    EXPECT_EQ(CheckFindings(), std::vector<std::string>{});
    // The long pieces: the two drifting a pixel over 300 snap, the diagonal does not.
    int axis = 0, slanted = 0;
    for (V_Record* line : RecordsOfType(V_LINE)) {
      const V_Straight& l = line->u.xlink.geom.line;
      if ((line->type & VR_ANGLE_SNAPPED) != 0) {
        EXPECT_TRUE(l.dx == 0 || l.dy == 0) << l.dx << ", " << l.dy;
        axis += line->u.xlink.regres->count > 100;
      } else {
        EXPECT_TRUE(l.dx != 0 && l.dy != 0) << l.dx << ", " << l.dy;
        slanted += line->u.xlink.regres->count > 100;
      }
    }
    EXPECT_EQ(axis, 2);
    EXPECT_EQ(slanted, 1);
  }
  vrFreeVrDatabase(db);
}

}  // namespace
}  // namespace vrtest
