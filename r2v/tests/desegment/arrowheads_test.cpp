// Filled arrowheads: the triangle, the raster windows and checks, and the recognition at
// blobs.
#include "desegment/arrowheads.h"

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <utility>

#include "database/block_pool.h"
#include "tests/desegment/desegment_test_support.h"
#include "tests/junctions/junction_test_support.h"
#include "vectorise/vectoriser.h"

namespace vrtest {
namespace {

using ArrowTest = DesegPassTest;

// A record standing alone (not in a database): a line through (x, y) with direction (dx, dy),
// or an arc.
V_Record LineRecord(int x, int y, std::int16_t dx, std::int16_t dy) {
  V_Record r{};
  // The type code sits above the low bits of the field, so it has to be shifted into place. The
  // bits below it stay zero here.
  r.type = static_cast<std::uint16_t>(V_LINE << V_TYPE_SHIFT);
  r.u.link.geom.line = {x, y, dx, dy};
  return r;
}
// The caller must give end points that lie on the circle, as nothing here checks them against the
// centre and radius. Width is in fifths of a pixel, so the default of 10 is a stroke of 2 pixels.
V_Record ArcRecord(VrPoint s, VrPoint e, VrPoint c, int radius, int width = 10) {
  V_Record r{};
  r.type = static_cast<std::uint16_t>(V_ARC << V_TYPE_SHIFT);
  V_Set_start_point(&r, s.x, s.y);
  V_Set_end_point(&r, e.x, e.y);
  r.u.link.width = static_cast<std::uint16_t>(width);
  r.u.link.geom.circle = {c.x, c.y, radius};
  return r;
}
V_Record BlobRecord(int x, int y, int width) {
  V_Record r{};
  r.type = static_cast<std::uint16_t>(V_BLOB << V_TYPE_SHIFT);
  r.u.blob.cx = x;
  r.u.blob.cy = y;
  r.u.blob.width = static_cast<std::uint16_t>(width);
  return r;
}

// Rows grow downwards, so negative angles lie above the centre: radius 100 about (500, 500) at -90
// degrees gives (500, 400). Rounding to whole pixels can leave the point slightly off the circle.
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
  // Width 140 gives r = 15 and a base of 30: a height of 20 is exactly the 1.5 limit and passes,
  // 19 gives 1.58 and fails. Width 20 gives r = 3 and a base of 6: a height of 30 is exactly a
  // fifth and passes, 31 fails. Both limits are therefore inclusive.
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
    if (t.ok) {
      const int r = t.width / 10 + 1;
      EXPECT_EQ(q1, (VrPoint{500, 500 - r})) << t.what;
      EXPECT_EQ(q2, (VrPoint{500, 500 + r})) << t.what;
    }
  }
  // The corners move onto the line through the base point along the normal.
  const V_Record blob = BlobRecord(500, 500, 140);
  VrPoint q1{}, q2{};
  // The half base of 15 holds at the blob's centre, 30 pixels from the tip. The base point lies 40
  // pixels from the tip, so the sides carried on to it are 15 * 40 / 30 = 20 pixels from the
  // carrier, which gives rows 480 and 520.
  ASSERT_EQ(Arrow_triangle(&blob, &carrier, {490, 500}, {530, 500}, &q1, &q2), 1);
  EXPECT_EQ(q1, (VrPoint{490, 480}));
  EXPECT_EQ(q2, (VrPoint{490, 520}));
  // A corner off the page fails.
  const V_Record edge_blob = BlobRecord(5, 10, 140);
  const V_Record edge = LineRecord(5, 10, 32767, 0);
  // A base of 30 over a height of 20 passes the proportions, so what fails here is the corner
  // itself: r = 15 above row 10 would be row -5.
  EXPECT_EQ(Arrow_triangle(&edge_blob, &edge, {5, 10}, {25, 10}, &q1, &q2), 0);
}

// Width 290 gives a base of 60, and the tip is some 200 to 215 pixels away by chord or by arc,
// well within the proportions for a straight carrier. The outcome changes between 39 and 41
// degrees because of the turn round the circle, and does so alike in both directions.
TEST_F(ArrowTest, TipRoundACircularCarrier) {
  const VrPoint centre{500, 800};
  const V_Record blob = BlobRecord(500, 500, 290);
  for (const auto& [degrees, ok] : {std::pair{39.0, 1}, std::pair{41.0, 0}, std::pair{-39.0, 1}, std::pair{-41.0, 0}}) {
    // Angle -90 puts the base point at (500, 500), the blob's own centre, so the base needs no
    // shift along the carrier.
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
  // The pairs pin down two limits on the difference of the areas. At 3000 against 5000 it reaches
  // 2000, and at 1000 against 2000 it reaches the triangle's own area; one pixel less passes in
  // both. With no record area the difference is again the whole triangle, so 100 against 0 fails.
  for (const AreaCase& t : {AreaCase{1000, 1200, 1}, AreaCase{3000, 4999, 1}, AreaCase{3000, 5000, 0},
                            AreaCase{1000, 1999, 1}, AreaCase{1000, 2000, 0}, AreaCase{100, 0, 0}}) {
    EXPECT_EQ(Arrow_area_test(t.triangle, t.records), t.ok) << t.triangle << " " << t.records;
  }
  // Base equal to the height: m is the mismatch itself.
  EXPECT_EQ(Arrow_mismatch_test(150, 1000, 400, 400), 1);
  // The limit is a fifth of the area and is exclusive: 199 of 1000 passes and 200 does not. The
  // last two arguments are squared lengths, so 1600 and 400 mean a base of 40 over a height of 20,
  // and a mismatch of 150 then weighs 300.
  EXPECT_EQ(Arrow_mismatch_test(199, 1000, 400, 400), 1);
  EXPECT_EQ(Arrow_mismatch_test(200, 1000, 400, 400), 0);
  EXPECT_EQ(Arrow_mismatch_test(250, 1000, 400, 400), 0);
  // A base twice the height doubles the weight of the mismatch.
  EXPECT_EQ(Arrow_mismatch_test(150, 1000, 1600, 400), 0);
  // A fifth of 100000 would allow 20000, so these two cases show a separate absolute limit of 2000
  // that holds however large the area is.
  EXPECT_EQ(Arrow_mismatch_test(1999, 100000, 400, 400), 1);
  EXPECT_EQ(Arrow_mismatch_test(2000, 100000, 400, 400), 0);
  // An area of zero is refused even for a small mismatch, since no share of it can be taken.
  EXPECT_EQ(Arrow_mismatch_test(10, 0, 400, 400), 0);
}

// The pixels of a window as a set of (column, image row).
std::set<std::pair<int, int>> Pixels(const Raster_window& w) {
  std::set<std::pair<int, int>> out;
  // Reading runs moves a position kept with the buffer, so it is set back first; the same window
  // can then be listed again after later operations.
  VrRasterRewind(w.buffer);
  std::uint16_t first = 0, row = 0, length = 0;
  while (VrRasterNextRun(w.buffer, &first, &row, &length)) {
    // Buffer rows count from the window's top and are turned into image rows here, so windows with
    // different tops can be compared. The set also merges any runs that overlap.
    for (int x = first; x < first + length; ++x) out.insert({x, row + w.top});
  }
  return out;
}

TEST_F(ArrowTest, WindowOperationsAgreeWithADenseBitmap) {
  // The fixed seed makes the same runs come up each time, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    // Two windows over overlapping bands of rows, with random runs.
    const int top_a = 100 + static_cast<int>(random() % 20), top_b = 100 + static_cast<int>(random() % 20);
    // Both row limits are inclusive: top to top + 30 is 31 rows and top to top + 25 is 26. The row
    // counts passed to fill below must match these, or runs would fall outside the buffer.
    Raster_window a = Create_raster_window(top_a, top_a + 30, 300, 110);
    Raster_window b = Create_raster_window(top_b, top_b + 25, 300, 110);
    std::set<std::pair<int, int>> da, db;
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
    // The random runs often overlap, so this also requires the area to count a pixel once however
    // many runs cover it.
    EXPECT_EQ(Window_area(&a), static_cast<std::int64_t>(da.size()));

    auto in_rows = [](const std::set<std::pair<int, int>>& s, const Raster_window& w, int rows) {
      std::set<std::pair<int, int>> out;
      for (const auto& p : s) {
        if (p.second >= w.top && p.second < w.top + rows) out.insert(p);
      }
      return out;
    };
    Raster_window copy = Create_raster_window(top_a, top_a + 30, 300, 110);
    Copy_window(&a, &copy);
    EXPECT_EQ(Pixels(copy), da);

    Raster_window sum = Create_raster_window(top_a, top_a + 30, 300, 110);
    Copy_window(&a, &sum);
    // Rows of b outside the target must be dropped. With tops 100 and 119 the target ends at row
    // 130 while b goes on to 144, so rows 131 to 144 may not appear in the sum.
    Add_window(&sum, &b);
    std::set<std::pair<int, int>> expect = da;
    for (const auto& p : in_rows(db, a, 31)) expect.insert(p);
    EXPECT_EQ(Pixels(sum), expect) << round;

    Subtract_window(&copy, &b);
    expect.clear();
    // No clipping to rows is needed here: the result starts from the pixels of a, and pixels of b
    // elsewhere have nothing to remove.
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
  // The box spans the two ends plus each axis point the arc passes. From 80 down to 10 degrees it
  // passes none, so the ends (517, 598) and (598, 517) decide. From 10 down to 80 it runs the long
  // way round through all four, giving the full box. Equal ends count as a full turn.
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
  // Equal ends again mean the full circle. Its left side would be 10 - 40 = -30 and is held at 0;
  // the other sides are on the page and stay as computed.
  const Arrow_box clamped = Arc_box({10, 50}, {10, 50}, {10, 50}, 40);
  EXPECT_EQ(std::make_tuple(clamped.left, clamped.top, clamped.right, clamped.bottom), std::make_tuple(0, 10, 50, 90));
}

TEST_F(ArrowTest, DrawnQuarterArcLiesInItsBoxAndCoversAQuarterAnnulus) {
  const VrPoint c{500, 500};
  // From +y round to +x with decreasing angle: the quarter x >= 500, y >= 500.
  const V_Record arc = ArcRecord(At(c, 100, 90), At(c, 100, 0), c, 100, 50);
  std::int32_t top = 0, bottom = 0;
  ASSERT_TRUE(Record_row_range(&arc, &top, &bottom));
  // The arc's centre line covers rows 500 to 600. The range adds 10 rows at either side, twice the
  // half stroke of 5, so the drawn band fits the window.
  EXPECT_EQ(top, 490);
  EXPECT_EQ(bottom, 610);
  Raster_window w = Create_raster_window(top, bottom, 500, 500);
  Draw_record(&arc, &w);
  int inside = 0, outside = 0;
  for (const auto& [x, y] : Pixels(w)) {
    const double d = std::hypot(x - 500, y - 500);
    // The half stroke is 5 pixels, and one more is allowed for rounding, hence 94 to 106 about the
    // radius. The ends may reach 5 pixels past the axes.
    const bool quarter = x >= 495 && y >= 495 && d >= 94 && d <= 106;
    (quarter ? inside : outside)++;
  }
  // The band of width 10 over a quarter of radius 100: about 1,570 pixels.
  EXPECT_GT(inside, 1400);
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
  auto* polygon = static_cast<VrFillShape*>(V_Calloc(1, sizeof(VrFillShape) + 9 * sizeof(std::uint16_t)));
  polygon->code = VR_SHAPE_POLYGON;
  polygon->count = 4;
  disc->next = polygon;
  // The list now belongs to the blob. The call below replaces it, so disc and polygon must not be
  // used after that.
  blob->u.blob.shapes = disc;
  Set_arrow_shape(blob, {490, 480}, {490, 520}, {530, 500});
  const VrFillShape* s = blob->u.blob.shapes;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->next, nullptr);
  EXPECT_EQ(s->code, VR_SHAPE_POLYGON);
  EXPECT_EQ(s->count, 3);
  const std::uint16_t* v = VrShapeValues(s);
  // The three corners are followed by a pair of 65535 as end mark, so a triangle needs room for
  // eight values.
  EXPECT_EQ(std::vector<int>(v, v + 8), (std::vector<int>{490, 480, 490, 520, 530, 500, 65535, 65535}));
  Arrow_box box{};
  // The end mark must not be taken for a point, or the right and bottom sides would come out as
  // 65535.
  ASSERT_TRUE(Shape_box(s, &box));
  EXPECT_EQ(std::make_tuple(box.left, box.top, box.right, box.bottom), std::make_tuple(490, 480, 530, 520));
}

// A shape element with room for `points` points (a disc when 0).
VrFillShape* Shape(std::int16_t code, std::initializer_list<std::uint16_t> values) {
  // Two values beyond the points leave room for the end mark, and the minimum of eight is the size
  // of a triangle with its mark.
  const std::size_t room = std::max<std::size_t>(values.size() + 2, 8);
  auto* s = static_cast<VrFillShape*>(V_Calloc(1, sizeof(VrFillShape) + room * sizeof(std::uint16_t)));
  s->code = code;
  s->count = static_cast<std::int16_t>(code == VR_SHAPE_DISC || code == VR_SHAPE_LINE_DISC ? 0 : values.size() / 2);
  std::copy(values.begin(), values.end(), VrShapeValues(s));
  if (s->count > 0) VrShapeValues(s)[values.size()] = 0xFFFF;
  return s;
}

std::vector<int> ShapePoints(const V_Record* blob) {
  const VrFillShape* s = blob->u.blob.shapes;
  const std::uint16_t* v = VrShapeValues(s);
  return std::vector<int>(v, v + 2 * s->count);
}

TEST_F(ArrowTest, HeadChoices) {
  V_Record* j = db().Blob(500, 500);
  struct Case {
    const char* what;
    int wa, na, wb, nb;
    int by_width, by_shape;  // 0 undecided, 1 a is the head, 2 b
  };
  // Widths of 10 and 16 decide by width because 16 exceeds 1.5 times 10, while 15 does not. The
  // shape choice also accepts that case, though the lengths are equal. Otherwise it wants the
  // wider link to be shorter and stubby: width 25 is 5 pixels, so 20 points are 4 strokes and
  // pass, 25 points are 5 strokes and fail.
  for (const Case& t : {
           Case{"widths 10 and 15", 10, 50, 15, 50, 0, 0},
           Case{"widths 10 and 16", 10, 50, 16, 50, 2, 2},
           Case{"equal widths", 20, 10, 20, 50, 0, 0},
           Case{"wider, shorter and short for its width", 20, 40, 25, 20, 0, 2},
           Case{"wider and shorter but long for its width", 20, 40, 25, 25, 0, 0},
           Case{"wider but longer", 20, 10, 25, 20, 0, 0},
       }) {
    V_Record* a = db().Line(j, db().Blob(400, 500), {500, 500}, {400, 500}, t.wa);
    V_Record* b = db().Line(j, db().Blob(600, 500), {500, 500}, {600, 500}, t.wb);
    // The point counts are set by hand because both lines are 100 pixels long; the choices can
    // then be tested on lengths that differ from the geometry.
    a->u.link.pntlength = static_cast<std::uint16_t>(t.na);
    b->u.link.pntlength = static_cast<std::uint16_t>(t.nb);
    for (const auto& [choose, expected] :
         {std::pair{&Choose_head_by_width, t.by_width}, std::pair{&Choose_head_by_shape, t.by_shape}}) {
      Arrow_candidate x{};
      x.blob = j;
      EXPECT_EQ(choose(&x, a, b), expected != 0 ? 1 : 0) << t.what;
      if (expected != 0) {
        EXPECT_EQ(x.head, expected == 1 ? a : b) << t.what;
        EXPECT_EQ(x.shaft, expected == 1 ? b : a) << t.what;
      }
    }
  }
  // By apex: the link whose end at the blob lies at least half as far again from the apex.
  V_Record* a = db().Line(j, db().Blob(400, 500), {500, 500}, {400, 500});
  V_Record* b = db().Line(j, db().Blob(600, 500), {510, 500}, {600, 500});
  Arrow_candidate x{};
  x.blob = j;
  // The end of a lies 30 pixels from the apex and that of b 20, exactly 1.5 times, so the nearer
  // link b is the head. With the apex at 505 both are 5 away and nothing is chosen.
  EXPECT_EQ(Choose_head_by_apex(&x, a, b, {530, 500}), 1);
  EXPECT_EQ(x.head, b);
  EXPECT_EQ(Choose_head_by_apex(&x, a, b, {505, 500}), 0);
}

TEST_F(ArrowTest, DiscBlobWithOneLink) {
  // A disc blob of width 60 with a link to a tip 40 pixels away: tried when the link is wider
  // than a third of the blob.
  for (const auto& [width, tried] : {std::pair{20, false}, std::pair{30, true}}) {
    db_.emplace();
    V_Record* b = db().Blob(500, 500, 60);
    b->u.blob.shapes = Shape(VR_SHAPE_DISC, {500, 500, 6});
    db().Line(b, db().Blob(540, 500), {500, 500}, {540, 500}, width);
    Resolve_blob_junctions();
    // The shape code tells the outcome: an accepted arrowhead replaces the disc with a polygon. A
    // third of 60 is 20, so width 20 is not yet wide enough and 30 is.
    EXPECT_EQ(b->u.blob.shapes->code, tried ? VR_SHAPE_POLYGON : VR_SHAPE_DISC) << width;
    if (tried) {
      EXPECT_EQ(ShapePoints(b)[4], 540);
    }
  }
}

TEST_F(ArrowTest, HeadExtendsThroughANodeWhileShortForTheBlob) {
  // Blob size 10; the head's length measure starts at 25 (base point 10 behind the centre,
  // tip 15 ahead): a next link of 14 points keeps it below 4 blob sizes, 15 reaches 4.
  for (const auto& [points, extended] : {std::pair{14, true}, std::pair{15, false}}) {
    db_.emplace();
    V_Record* b = db().Blob(500, 500, 50);
    b->u.blob.shapes = Shape(VR_SHAPE_DISC, {500, 500, 5});
    V_Record* node = db().Node(515, 500);
    db().Line(b, node, {500, 500}, {515, 500}, 40);
    V_Record* next = db().Line(node, db().Blob(530, 500), {515, 500}, {530, 500}, 30);
    // Only the count changes, while the link stays 15 pixels long. The measure becomes 25 + 14 =
    // 39, below 4 * 10, or 25 + 15 = 40, which is no longer below it.
    next->u.link.pntlength = static_cast<std::uint16_t>(points);
    Resolve_blob_junctions();
    // Unextended, the short head alone does not match its triangle and the blob is left.
    EXPECT_EQ(b->u.blob.shapes->code, extended ? VR_SHAPE_POLYGON : VR_SHAPE_DISC) << points;
    if (extended) {
      EXPECT_EQ(ShapePoints(b)[4], 530);
    }
  }
}

class BlobArrowTest : public ArrowTest {
 protected:
  // A polygon blob whose outline is the arrowhead, at the end of a shaft along y = 500.
  V_Record* PolygonArrow(int tip_x) {
    V_Record* b = db().Blob(500, 500, 200);
    // The base corners lie 21 pixels either side of the shaft, matching r = 200 / 10 + 1. The tip
    // is blunt, two points 2 pixels apart, so an accepted blob is told by its count dropping from
    // 4 to 3.
    b->u.blob.shapes = Shape(VR_SHAPE_POLYGON, {500, 479, 500, 521, static_cast<std::uint16_t>(tip_x), 501,
                                                static_cast<std::uint16_t>(tip_x), 499});
    shaft_ = db().Line(b, db().Blob(400, 500), {500, 500}, {400, 500}, 10);
    return b;
  }
  V_Record* shaft_ = nullptr;
};

TEST_F(BlobArrowTest, PolygonBlobWithItsShaftBecomesATriangle) {
  V_Record* b = PolygonArrow(560);
  Resolve_blob_junctions();
  ASSERT_EQ(b->u.blob.shapes->count, 3);
  EXPECT_EQ(b->u.blob.shapes->next, nullptr);
  const auto p = ShapePoints(b);
  using Corners = std::set<std::pair<int, int>>;
  // Compared as a set, since the order of the two base corners does not matter; the tip must still
  // come third.
  EXPECT_EQ((Corners{{p[0], p[1]}, {p[2], p[3]}}), (Corners{{500, 479}, {500, 521}}));
  EXPECT_EQ(p[4], 560);
  EXPECT_EQ(p[5], 500);
  EXPECT_THAT(TopologyProblems(), ::testing::IsEmpty());
}

TEST_F(BlobArrowTest, BlobsThatAreLeft) {
  struct Case {
    const char* what;
    std::function<void(V_Record*)> change;
  };
  // The unchanged case is the control: it shows that the same blob is accepted, so each other case
  // fails through its own change. In the last one the tip is about 300 pixels out, and a base of
  // 42 is less than a fifth of that.
  for (const Case& t : {
           Case{"no change: accepted", [](V_Record*) {}},
           Case{"weight 10000", [](V_Record* b) { b->u.blob.pntlength = 10000; }},
           Case{"other shape kind", [](V_Record* b) { b->u.blob.shapes->code = 0x600; }},
           Case{"shaft with two owners",
                [this](V_Record*) {
                  db().Compose(V_COMPOSED_LINE, {shaft_});
                  db().Compose(V_COMPOSED_LINE, {shaft_});
                }},
           Case{"tip too far for the base", [](V_Record* b) { VrShapeValues(b->u.blob.shapes)[4] = 800; }},
       }) {
    db_.emplace();
    // This must come before the change, which may use shaft_: the pointer from the round before
    // belongs to a database that has been replaced.
    V_Record* b = PolygonArrow(560);
    t.change(b);
    const std::vector<int> before = ShapePoints(b);
    Resolve_blob_junctions();
    // The expected outcome hangs on this exact text, so renaming the case in the table means
    // changing it here too.
    const bool accepted = std::string(t.what) == "no change: accepted";
    EXPECT_EQ(b->u.blob.shapes->count, accepted ? 3 : 4) << t.what;
    if (!accepted) {
      EXPECT_EQ(ShapePoints(b), before) << t.what;
    }
  }
}

TEST_F(BlobArrowTest, RunningOutOfMemoryInTheRasterCheckUnwindsAndFreesEverything) {
  std::set<std::string> messages;
  const int failures = FailEachAllocation([this] { PolygonArrow(560); },
                                          [&messages] {
                                            try {
                                              Resolve_blob_junctions();
                                            } catch (const VrFatalError& e) {
                                              // The message is noted and the error thrown on, so
                                              // that the helper still sees the failure. The set
                                              // gathers texts over the runs, and the checks below
                                              // need both the raster and the final shape to have
                                              // failed at least once.
                                              messages.insert(e.what());
                                              throw;
                                            }
                                          });
  EXPECT_GT(failures, 4);
  EXPECT_THAT(messages, ::testing::Contains(::testing::HasSubstr("VrRaster - Insufficient memory")));
  EXPECT_THAT(messages, ::testing::Contains(::testing::HasSubstr("Set_arrow_shape - Insufficient memory")));
}

}  // namespace
}  // namespace vrtest
