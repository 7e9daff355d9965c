// Filled arrowheads: the triangle, the raster windows and checks, and the recognition at
// blobs.
#include "vrarrow.h"

#include <cmath>
#include <random>
#include <set>
#include <utility>

#include "blockpool.h"
#include "vrdesegtest.h"
#include "vrjunctest.h"
#include "vrvector.h"

namespace vrtest {
namespace {

using ArrowTest = JunctionTest;

// A record standing alone (not in a database): a line through (x, y) with direction (dx, dy),
// or an arc.
V_Record LineRecord(int x, int y, std::int16_t dx, std::int16_t dy) {
  // A point and a direction are enough here. Directions are scaled so that 32767 stands for 1,
  // which makes (32767, 0) run along x.
  V_Record r{};
  r.type = static_cast<std::uint16_t>(V_LINE << V_TYPE_SHIFT);
  r.u.link.geom.line = {x, y, dx, dy};
  return r;
}
// The arc runs from s to e with decreasing angle, which is how Arc_box and Draw_record read it.
// The default width of 10 is drawn 2 pixels wide.
V_Record ArcRecord(VrPoint s, VrPoint e, VrPoint c, int radius, int width = 10) {
  V_Record r{};
  r.type = static_cast<std::uint16_t>(V_ARC << V_TYPE_SHIFT);
  V_Set_start_point(&r, s.x, s.y);
  V_Set_end_point(&r, e.x, e.y);
  r.u.link.width = static_cast<std::uint16_t>(width);
  r.u.link.geom.circle = {c.x, c.y, radius};
  return r;
}
// The shape list stays null, so the drawing code treats the blob as a plain disc of its width.
V_Record BlobRecord(int x, int y, int width) {
  V_Record r{};
  r.type = static_cast<std::uint16_t>(V_BLOB << V_TYPE_SHIFT);
  r.u.blob.cx = x;
  r.u.blob.cy = y;
  r.u.blob.width = static_cast<std::uint16_t>(width);
  return r;
}

// Image rows grow downwards, so a positive angle lies below the centre: radius 100 at 90 degrees
// from (500, 500) gives (500, 600).
VrPoint At(VrPoint c, int r, double degrees) {
  const double a = degrees * M_PI / 180;
  return {static_cast<int>(std::lround(c.x + r * std::cos(a))), static_cast<int>(std::lround(c.y + r * std::sin(a)))};
}

TEST_F(ArrowTest, TriangleProportions) {
  // Base point at the blob's centre on a horizontal carrier: the base is 2r wide, r = blob
  // width / 10 + 1, and the height is the distance to the tip.
  const V_Record carrier = LineRecord(500, 500, 32767, 0);
  struct Case {
    const char* what;
    int width;
    VrPoint c;
    bool ok;
  };
  // Width 140 gives r = 15 and a base of 30, so heights 20 and 19 give ratios 1.5 and 1.58. Width
  // 20 gives r = 3 and a base of 6, so heights 30 and 31 give 0.2 and 0.19. Both limits themselves
  // are accepted.
  for (const Case& t : {
           Case{"tip at the base point", 140, {500, 500}, false},
           Case{"base 1.5 times the height", 140, {520, 500}, true},
           Case{"base more than 1.5 times", 140, {519, 500}, false},
           Case{"base a fifth of the height", 20, {530, 500}, true},
           Case{"base less than a fifth", 20, {531, 500}, false},
       }) {
    const V_Record blob = BlobRecord(500, 500, t.width);
    VrPoint q1{}, q2{};
    EXPECT_EQ(Arrow_triangle(&blob, &carrier, {500, 500}, t.c, &q1, &q2), t.ok ? 1 : 0) << t.what;
    // The corners are written on success alone, so a rejected case has nothing to compare.
    if (t.ok) {
      const int r = t.width / 10 + 1;
      EXPECT_EQ(q1, (VrPoint{500, 500 - r})) << t.what;
      EXPECT_EQ(q2, (VrPoint{500, 500 + r})) << t.what;
    }
  }
  // The corners move onto the line through the base point along the normal.
  const V_Record blob = BlobRecord(500, 500, 140);
  // The blob's centre is 30 pixels from the tip with corners 15 to either side. The base point is
  // 40 from the tip, so the same sides are 15 x 40 / 30 = 20 apart from the axis there.
  VrPoint q1{}, q2{};
  ASSERT_EQ(Arrow_triangle(&blob, &carrier, {490, 500}, {530, 500}, &q1, &q2), 1);
  EXPECT_EQ(q1, (VrPoint{490, 480}));
  EXPECT_EQ(q2, (VrPoint{490, 520}));
  // A corner off the page fails.
  const V_Record edge_blob = BlobRecord(5, 10, 140);
  // The upper corner would fall on row 10 - 15 = -5. The proportions, 30 over 20, would pass, so
  // the page limit is what decides.
  const V_Record edge = LineRecord(5, 10, 32767, 0);
  EXPECT_EQ(Arrow_triangle(&edge_blob, &edge, {5, 10}, {25, 10}, &q1, &q2), 0);
}

TEST_F(ArrowTest, TipRoundACircularCarrier) {
  const VrPoint centre{500, 800};
  // Width 290 gives a base of 60 against a chord of about 200 pixels, a ratio near 0.3. The
  // proportions therefore pass in the four cases, and the result depends on the angle between base
  // point and tip.
  const V_Record blob = BlobRecord(500, 500, 290);
  // The limit lies at 40 degrees, and both signs are tried because the tip may lie on either side
  // of the base point.
  for (const auto& [degrees, ok] : {std::pair{39.0, 1}, std::pair{41.0, 0}, std::pair{-39.0, 1}, std::pair{-41.0, 0}}) {
    const VrPoint a = At(centre, 300, -90), c = At(centre, 300, -90 + degrees);
    const V_Record carrier = ArcRecord(a, c, centre, 300);
    VrPoint q1{}, q2{};
    EXPECT_EQ(Arrow_triangle(&blob, &carrier, a, c, &q1, &q2), ok) << degrees;
  }
}

TEST_F(ArrowTest, RasterCheckDecisions) {
  struct AreaCase {
    std::int64_t triangle, records;
    int ok;
  };
  // The difference must stay below 2000 pixels and below 50 percent of the records' area. 3000
  // against 4999 differs by 1999, and 1000 against 1999 gives 49 after integer division, while
  // 1000 against 2000 gives exactly 50. An empty record area is refused before the division.
  for (const AreaCase& t : {AreaCase{1000, 1200, 1}, AreaCase{3000, 4999, 1}, AreaCase{3000, 5000, 0},
                            AreaCase{1000, 1999, 1}, AreaCase{1000, 2000, 0}, AreaCase{100, 0, 0}}) {
    EXPECT_EQ(Arrow_area_test(t.triangle, t.records), t.ok) << t.triangle << " " << t.records;
  }
  // Base equal to the height: m is the mismatch itself.
  EXPECT_EQ(Arrow_mismatch_test(150, 1000, 400, 400), 1);
  // 199 of 1000 is 19 percent after integer division, the last value under the limit of 20.
  EXPECT_EQ(Arrow_mismatch_test(199, 1000, 400, 400), 1);
  EXPECT_EQ(Arrow_mismatch_test(200, 1000, 400, 400), 0);
  EXPECT_EQ(Arrow_mismatch_test(250, 1000, 400, 400), 0);
  // A base twice the height doubles the weight of the mismatch.
  EXPECT_EQ(Arrow_mismatch_test(150, 1000, 1600, 400), 0);
  // The mismatch is under 2 percent of the union here, so this pair shows the separate absolute
  // limit of 2000 pixels.
  EXPECT_EQ(Arrow_mismatch_test(1999, 100000, 400, 400), 1);
  EXPECT_EQ(Arrow_mismatch_test(2000, 100000, 400, 400), 0);
  // An empty union is refused instead of being divided by.
  EXPECT_EQ(Arrow_mismatch_test(10, 0, 400, 400), 0);
}

// The pixels of a window as a set of (column, image row).
std::set<std::pair<int, int>> Pixels(const Raster_window& w) {
  // Rows leave the buffer relative to the window's top and are turned back into image rows, so
  // windows with different tops can be compared pixel by pixel.
  std::set<std::pair<int, int>> out;
  VrRasterRewind(w.buffer);
  std::uint16_t first = 0, row = 0, length = 0;
  while (VrRasterNextRun(w.buffer, &first, &row, &length)) {
    for (int x = first; x < first + length; ++x) out.insert({x, row + w.top});
  }
  return out;
}

TEST_F(ArrowTest, WindowOperationsAgreeWithADenseBitmap) {
  // The fixed seed repeats the same windows and runs on each execution, so a failing round can be
  // reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    // Two windows over overlapping bands of rows, with random runs.
    const int top_a = 100 + static_cast<int>(random() % 20), top_b = 100 + static_cast<int>(random() % 20);
    // The bounds are inclusive: 31 rows here and 26 in b. The tops differ by at most 19, so the
    // two bands share rows in each round.
    Raster_window a = Create_raster_window(top_a, top_a + 30, 300, 110);
    Raster_window b = Create_raster_window(top_b, top_b + 25, 300, 110);
    std::set<std::pair<int, int>> da, db;
    // Draws runs into the window and records the same pixels in the dense set, which keeps one
    // entry where runs overlap.
    auto fill = [&random](Raster_window& w, std::set<std::pair<int, int>>& dense, int rows) {
      for (int i = 0; i < 40; ++i) {
        const int row = static_cast<int>(random() % rows), first = 250 + static_cast<int>(random() % 100);
        const int length = 1 + static_cast<int>(random() % 30);
        VrRaster(w.buffer, first, row, length);
        for (int x = first; x < first + length; ++x) dense.insert({x, row + w.top});
      }
    };
    fill(a, da, 31);
    fill(b, db, 26);
    ASSERT_EQ(Pixels(a), da);
    // Overlapping runs must be counted once, otherwise the area would exceed the size of the set.
    EXPECT_EQ(Window_area(&a), static_cast<std::int64_t>(da.size()));

    // Restricts a pixel set to the rows a window holds, which models the loss of rows that do not
    // fit when one window is carried into another.
    auto in_rows = [](const std::set<std::pair<int, int>>& s, const Raster_window& w, int rows) {
      std::set<std::pair<int, int>> out;
      for (const auto& p : s) {
        if (p.second >= w.top && p.second < w.top + rows) out.insert(p);
      }
      return out;
    };
    // The target starts empty because Copy_window sets pixels and does not clear what is already
    // there.
    Raster_window copy = Create_raster_window(top_a, top_a + 30, 300, 110);
    Copy_window(&a, &copy);
    EXPECT_EQ(Pixels(copy), da);

    Raster_window sum = Create_raster_window(top_a, top_a + 30, 300, 110);
    Copy_window(&a, &sum);
    Add_window(&sum, &b);
    std::set<std::pair<int, int>> expect = da;
    // Pixels of b above or below the band of a are not expected in the sum.
    for (const auto& p : in_rows(db, a, 31)) expect.insert(p);
    EXPECT_EQ(Pixels(sum), expect) << round;

    Subtract_window(&copy, &b);
    expect.clear();
    // No row filter is needed for the difference: the pixels of a lie inside its band, and rows of
    // b outside it have nothing to clear.
    for (const auto& p : da) {
      if (db.count(p) == 0) expect.insert(p);
    }
    EXPECT_EQ(Pixels(copy), expect) << round;
    EXPECT_EQ(Window_area(&copy), static_cast<std::int64_t>(expect.size()));
    for (Raster_window* w : {&a, &b, &copy, &sum}) Free_raster_window(w);
  }
}

TEST_F(ArrowTest, ArcBoxes) {
  const VrPoint c{500, 500};
  struct Case {
    const char* what;
    double from, to;  // degrees, the arc running from `from` down to `to`
    Arrow_box box;
  };
  // With rows growing downwards, decreasing angle turns counter-clockwise on the page, so 0 to
  // -180 passes over the top. From 10 down to 80 goes almost all the way round although both ends
  // lie in the same quadrant, and so needs the whole circle's box.
  for (const Case& t : {
           Case{"inside one quadrant", 80, 10, {517, 517, 598, 598}},
           Case{"across +x", 30, -30, {587, 450, 600, 550}},
           Case{"half round the top", 0, -180, {400, 400, 600, 500}},
           Case{"half round the bottom", 180, 0, {400, 500, 600, 600}},
           Case{"most of the circle in one quadrant", 10, 80, {400, 400, 600, 600}},
           Case{"full circle", 45, 45, {400, 400, 600, 600}},
       }) {
    const Arrow_box b = Arc_box(At(c, 100, t.from), At(c, 100, t.to), c, 100);
    EXPECT_EQ(std::make_tuple(b.left, b.top, b.right, b.bottom),
              std::make_tuple(t.box.left, t.box.top, t.box.right, t.box.bottom))
        << t.what;
  }
  // Equal ends stand for a full circle. The left side, 10 - 40 = -30, is clamped to 0.
  const Arrow_box clamped = Arc_box({10, 50}, {10, 50}, {10, 50}, 40);
  EXPECT_EQ(std::make_tuple(clamped.left, clamped.top, clamped.right, clamped.bottom), std::make_tuple(0, 10, 50, 90));
}

TEST_F(ArrowTest, DrawnQuarterArcLiesInItsBoxAndCoversAQuarterAnnulus) {
  const VrPoint c{500, 500};
  // From +y round to +x with decreasing angle: the quarter x >= 500, y >= 500.
  const V_Record arc = ArcRecord(At(c, 100, 90), At(c, 100, 0), c, 100, 50);
  // The arc covers rows 500 to 600, and width 50 adds a margin of 10 on both sides.
  std::int32_t top = 0, bottom = 0;
  ASSERT_TRUE(Record_row_range(&arc, &top, &bottom));
  EXPECT_EQ(top, 490);
  EXPECT_EQ(bottom, 610);
  Raster_window w = Create_raster_window(top, bottom, 500, 500);
  Draw_record(&arc, &w);
  int inside = 0, outside = 0;
  for (const auto& [x, y] : Pixels(w)) {
    const double d = std::hypot(x - 500, y - 500);
    // The drawn band reaches from 95 to 105 pixels off the centre; one more pixel is allowed for
    // rounding, and 5 pixels past the two ends.
    const bool quarter = x >= 495 && y >= 495 && d >= 94 && d <= 106;
    (quarter ? inside : outside)++;
  }
  // The band of width 10 over a quarter of radius 100: about 1,570 pixels.
  EXPECT_GT(inside, 1400);
  // Drawing the arc in the wrong direction would fill the other three quarters, thousands of
  // pixels, and fail here.
  EXPECT_LT(outside, 40);
  Free_raster_window(&w);
}

TEST_F(ArrowTest, ShapeOfAnAcceptedBlobIsOneTriangle) {
  V_Record* blob = db().Blob(500, 500, 60);
  // A disc element followed by a polygon element.
  auto* disc = static_cast<VrFillShape*>(V_Calloc(1, sizeof(VrFillShape) + 8 * sizeof(std::uint16_t)));
  disc->code = VR_SHAPE_DISC;
  VrShapeValues(disc)[0] = 500;
  VrShapeValues(disc)[1] = 500;
  VrShapeValues(disc)[2] = 6;
  // Room for four points, left at zero, and one value more.
  auto* polygon = static_cast<VrFillShape*>(V_Calloc(1, sizeof(VrFillShape) + 9 * sizeof(std::uint16_t)));
  polygon->code = VR_SHAPE_POLYGON;
  polygon->count = 4;
  // The chain hangs on the blob from here on. Set_arrow_shape releases both elements with V_Free,
  // which is why they come from V_Calloc.
  disc->next = polygon;
  blob->u.blob.shapes = disc;
  Set_arrow_shape(blob, {490, 480}, {490, 520}, {530, 500});
  const VrFillShape* s = blob->u.blob.shapes;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->next, nullptr);
  EXPECT_EQ(s->code, VR_SHAPE_POLYGON);
  EXPECT_EQ(s->count, 3);
  const std::uint16_t* v = VrShapeValues(s);
  // Reads past the three counted points to check the closing pair as well.
  EXPECT_EQ(std::vector<int>(v, v + 8), (std::vector<int>{490, 480, 490, 520, 530, 500, 65535, 65535}));
  Arrow_box box{};
  // The closing pair is not part of the count, so it must not stretch the box to 65535.
  ASSERT_TRUE(Shape_box(s, &box));
  EXPECT_EQ(std::make_tuple(box.left, box.top, box.right, box.bottom), std::make_tuple(490, 480, 530, 520));
}

}  // namespace
}  // namespace vrtest
