// Picks by recognised raster through stand-in selection entries: the object and the stroke
// at a point, the polyline pick, crossing and inside picks with their confining windows,
// line, circle and arc picks with the width hint, the fitted shape and width written back,
// entity picking, speckle picks ended by SPECK_END and undone, and the failures: missing
// entries, unusable records and memory failing at every allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "fake_selection.h"
#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "redit_fixture.h"

namespace {

// Pairs reported through the colour record since the last clear, oldest first. Tests clear the
// list before the step they look at, so that back() is the last pair that step caused.
std::vector<std::pair<int, int>> gShapePairs;
void RecordShapePair(std::int32_t first, std::int32_t second) { gShapePairs.emplace_back(first, second); }

// Ink pattern with its place: '#' is a black pixel, and x, y is where the top left character
// lands. The same values feed both the drawing and the expected images, so moving a shape moves
// its expectation too, but not the windows and points written as numbers in the tests.
struct Shape {
  std::vector<std::string> rows;
  int x, y;
};

const Shape kBlock{{"########", "########", "########"}, 10, 10};  // A
const Shape kBar{std::vector<std::string>(26, "##"), 40, 5};       // B: x 40..41, y 5..30
// Covers x 60..65, y 40..45. The window of the crossing test ends at row 47, above the stroke at
// row 50, so the square has to stay above that edge.
const Shape kSquare{std::vector<std::string>(6, "######"), 60, 40};
const Shape kStroke{std::vector<std::string>(3, std::string(46, '#')), 5, 50};  // y 50..52, x 5..50
// Covers x 52..53, and the stroke ends at x 50, so column 51 stays white and keeps the two apart
// as objects. A line fitted as far as x 55 still runs over the dot, which the line pick test
// depends on.
const Shape kDot{{"##", "##", "##"}, 52, 50};                                   // right of the stroke, not touching it

// Fixture with five separate shapes on a 96 x 64 layer and the fake selection entries installed.
// Its raster member is the untouched reference: tests compare the layer and the pick with it, and
// a test that draws more ink has to free it and copy the layer again.
class ShapePickTest : public ReditTest {
 protected:
  void SetUp() override {
    ReditTest::SetUp();
    // Clears what an earlier test left in the fake, such as findNothing or the last window, since
    // gFake outlives the fixture.
    gFake = {};
    override_ = std::make_unique<ReditServicesOverride>(FakeServices());
    ASSERT_EQ(layer.Create(96, 64), 0);
    for (const Shape* s : {&kBlock, &kBar, &kSquare, &kStroke, &kDot}) Draw(layer.image(), s->rows, s->x, s->y);
    raster = rastCopyImage(layer.image());
    reditColor color{1, 2, 3, RecordShapePair};
    ASSERT_EQ(layer.Send(REDIT_COLOR, &color), 0);
    // Setting the colours may already report pairs, so the list starts empty only from here on.
    gShapePairs.clear();
  }
  void TearDown() override {
    // The override goes before the base fixture is torn down, in the reverse order of SetUp.
    override_.reset();
    rastFreeImage(raster);
    ReditTest::TearDown();
  }
  // Starts picking in the given mode, then switches to adding. ASSERT in a helper returns only
  // from the helper, so a test that calls it carries on after a failure here.
  void Open(std::int32_t mode = REDIT_PICK_SELECT) {
    ASSERT_EQ(layer.Send(mode), 0);
    ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  }
  // Draws the given shapes alone on a blank image of the raster's size. The caller owns the image,
  // and for that reason the results are mostly wrapped in OwnedImage.
  rastImage Of(std::initializer_list<const Shape*> shapes) {
    rastImage image = rastAllocRegisterImage(raster);
    for (const Shape* s : shapes) Draw(image, s->rows, s->x, s->y);
    return image;
  }
  // The raster without the shapes.
  rastImage Without(std::initializer_list<const Shape*> shapes) {
    rastkit::OwnedImage taken(Of(shapes));
    rastImage left = rastCopyImage(raster);
    // Clears in the copy each pixel that is set in the taken shapes. The result passes to the
    // caller, as with Of.
    rastAndNotImage(left, taken.get(), 0);
    return left;
  }
  // Checks both halves of a pick: the pick holds exactly these shapes and the layer holds exactly
  // the rest, so a pixel that is copied rather than moved fails the second comparison.
  void ExpectPick(std::initializer_list<const Shape*> picked, const char* what) {
    rastkit::OwnedImage p(Of(picked)), c(Without(picked));
    EXPECT_TRUE(SamePixels(layer.pick(), p.get())) << what;
    EXPECT_TRUE(SamePixels(layer.image(), c.get())) << what;
  }
  // Held by pointer because the entries must be installed in SetUp and removed at a set moment in
  // TearDown, not when the fixture object dies.
  std::unique_ptr<ReditServicesOverride> override_;
  rastImage raster = nullptr;
};

}  // namespace

TEST_F(ShapePickTest, ObjectAndStrokePicksTakeWhatLiesUnderThePoint) {
  Open();
  // Inside the block, which covers x 10..17 and y 10..12.
  reditObject object{{12, 11}};
  ASSERT_EQ(layer.Send(REDIT_OBJECT, &object), 0);
  ExpectPick({&kBlock}, "object");
  rastkit::OwnedImage block(Of({&kBlock}));
  EXPECT_TRUE(SamePixels(layer.work1(), block.get()));
  EXPECT_TRUE(SamePixels(layer.work2(), block.get()));
  // A fractional x between the bar's two columns, 40 and 41, has to find the bar as well.
  reditPoint point{{40.5, 12}, 0};
  ASSERT_EQ(layer.Send(REDIT_POINT, &point), 0);
  ExpectPick({&kBlock, &kBar}, "stroke");
  EXPECT_EQ(gRedit.pickCount, 2);
  // Nothing (left) under the point: 7, nothing changes.
  reditPoint again{{40, 12}, 0};
  EXPECT_EQ(layer.Send(REDIT_PICK_POINT, &again), 7);
  reditObject white{{1, 1}};
  EXPECT_EQ(layer.Send(REDIT_OBJECT, &white), 7);
  ExpectPick({&kBlock, &kBar}, "after 7");
  EXPECT_EQ(gRedit.pickCount, 2);
  // Undo and redo of the stroke pick.
  ASSERT_EQ(layer.Send(REDIT_UNPICK), 0);
  ExpectPick({&kBlock}, "undone");
  // Undo has one level and toggles: the second unpick puts the bar back into the pick instead of
  // going on to undo the block.
  ASSERT_EQ(layer.Send(REDIT_UNPICK), 0);
  ExpectPick({&kBlock, &kBar}, "redone");
  ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
}

TEST_F(ShapePickTest, PointPicksAreConfinedToTheViewport) {
  Open();
  // The view ends at row 20 while the bar runs from row 5 to 30. The object is therefore cut at
  // the view's edge: 20 - 5 + 1 = 16 rows are picked and the other ten stay out of the pick.
  layer.zoom = reditZoom{Window(0, 0, 96, 20), 20, 96, 0, 0};
  reditObject object{{40, 12}};
  ASSERT_EQ(layer.Send(REDIT_OBJECT, &object), 0);
  EXPECT_EQ(gFake.window.ymax, 20);
  rastkit::OwnedImage top(rastAllocRegisterImage(raster));
  Draw(top.get(), std::vector<std::string>(16, "##"), 40, 5);  // rows 5..20 of the bar
  EXPECT_TRUE(SamePixels(layer.pick(), top.get()));
}

TEST_F(ShapePickTest, PolylinePickTakesTheObjectsItCrosses) {
  Open();
  // Runs along row 11 from x 5 to 45, through the block at x 10..17 and the bar at x 40..41. The
  // square and the stroke lie lower and must stay in the layer.
  gPoint v[] = {{5, 11}, {45, 11}};
  reditPLine pline{};
  pline.source = {Window(5, 11, 45, 11), 2, 0, 0, v};
  ASSERT_EQ(layer.Send(REDIT_PLINE, &pline), 0);
  ExpectPick({&kBlock, &kBar}, "polyline");
  // Over white only: nothing picked, still a pick.
  gPoint w[] = {{80, 2}, {90, 2}};
  pline.source = {Window(80, 2, 90, 2), 2, 0, 0, w};
  // Unlike a point over white, which gives 7, a polyline that meets no ink returns 0 and leaves
  // the earlier picks alone.
  ASSERT_EQ(layer.Send(REDIT_PLINE, &pline), 0);
  ExpectPick({&kBlock, &kBar}, "over white");
}

TEST_F(ShapePickTest, CrossingAndInsidePicksWithTheirConfiningWindows) {
  // The window holds the square wholly and cuts through the bar.
  const gExtents window = Window(35, 8, 95, 47);
  gPoint v[] = {{35, 8}, {95, 8}, {95, 47}, {35, 47}};  // last vertex not repeating the first
  const gExtents view = Window(0, 0, 95, 63);           // the viewport as clamped to the image
  // The confine column is the window that the fake selection should receive. An inside pick needs
  // nothing beyond its own window, but a crossing pick takes whole objects that reach out of it,
  // such as rows 5..7 of the bar, so it must be given the whole view.
  struct Case {
    std::int32_t code;
    std::vector<const Shape*> picked;
    gExtents confine;
  } cases[] = {
      {REDIT_INSIDE, {&kSquare}, window},
      {REDIT_CROSSING, {&kSquare, &kBar}, view},
      {REDIT_PINSIDE, {&kSquare}, window},
      {REDIT_PCROSSING, {&kSquare, &kBar}, view},
  };
  for (const Case& c : cases) {
    Open();
    reditCrossing byWindow{window};
    reditPCrossing byPolygon{};
    byPolygon.poly = {window, 4, 1, 0, v};
    bool polygon = c.code == REDIT_PINSIDE || c.code == REDIT_PCROSSING;
    // Rectangle and polygon codes read different record types through the same untyped pointer, so
    // the record has to be chosen by the code. Both describe the same area, which is why the
    // polygon cases expect the same shapes.
    ASSERT_EQ(layer.Send(c.code, polygon ? static_cast<void*>(&byPolygon) : static_cast<void*>(&byWindow)), 0);
    rastkit::OwnedImage p(rastAllocRegisterImage(raster));
    for (const Shape* s : c.picked) Draw(p.get(), s->rows, s->x, s->y);
    EXPECT_TRUE(SamePixels(layer.pick(), p.get())) << c.code;
    EXPECT_TRUE(SamePixels(layer.work2(), p.get())) << c.code;
    // Disjoint together with a union equal to the raster means that each black pixel is in exactly
    // one of the two images: none lost and none doubled.
    EXPECT_TRUE(Disjoint(layer.image(), layer.pick())) << c.code;
    rastkit::OwnedImage u(Union(layer.image(), layer.pick()));
    EXPECT_TRUE(SamePixels(u.get(), raster)) << c.code;
    EXPECT_EQ(gFake.window.xmin, c.confine.xmin) << c.code;
    EXPECT_EQ(gFake.window.ymin, c.confine.ymin) << c.code;
    EXPECT_EQ(gFake.window.xmax, c.confine.xmax) << c.code;
    EXPECT_EQ(gFake.window.ymax, c.confine.ymax) << c.code;
    // Gives the picked shapes back, so that the next case starts from the full raster.
    ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
    ASSERT_TRUE(SamePixels(layer.image(), raster)) << c.code;
  }
}

TEST_F(ShapePickTest, LinePickTakesTheRecognisedRasterAndPicksWhatTheFittedLineCovers) {
  Open();
  reditLine line{};
  // The end points are slightly off on purpose. The fitted line has to come back in result with
  // whole coordinates, 5.2 to 5 and 51.4 to 51, while source remains the input.
  line.source = {5.2, 51.4, 55, 51};
  ASSERT_EQ(layer.Send(REDIT_LINE, &line), 0);
  EXPECT_EQ(line.result.x1, 5);
  EXPECT_EQ(line.result.y1, 51);
  EXPECT_EQ(line.result.x2, 55);
  EXPECT_EQ(line.width, 3);  // trunc(3.7)
  // The dot under the fitted line (drawn 3 wide) is picked but stays in the raster.
  rastkit::OwnedImage p(Of({&kStroke, &kDot})), c(Without({&kStroke}));
  EXPECT_TRUE(SamePixels(layer.pick(), p.get()));
  EXPECT_TRUE(SamePixels(layer.image(), c.get()));
  ASSERT_EQ(layer.Send(REDIT_UNPICK), 0);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
  EXPECT_TRUE(rastImageIsAllWhite(layer.pick()));
}

TEST_F(ShapePickTest, CircleAndArcPicksDrawTheFittedShapeAtTheMeasuredWidth) {
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 2);
  gCirc ring{75, 20, 10};
  rastDrawCircle(layer.image(), &ring, gc);
  rastFreeImage(raster);
  // The reference is taken anew with the ring in it. Otherwise the comparisons after the pick and
  // the cancel would miss the added ink.
  raster = rastCopyImage(layer.image());
  rastkit::OwnedImage ringOnly(rastAllocRegisterImage(raster));
  // Has to be drawn before the loop, while the line width is still 2, because the loop sets the
  // same gc to 3.
  rastDrawCircle(ringOnly.get(), &ring, gc);
  for (std::int32_t code : {REDIT_CIRCLE, REDIT_ARC}) {
    Open();
    reditCircle circle{};
    circle.source = {75.4, 20, 10};
    reditArc arc{};
    arc.source = {75, 20, 10, 0, M_PI / 2};
    // For the arc code too the whole ring is expected to leave the layer, although the arc record
    // spans only a quarter turn. What the arc changes is the shape drawn for the pick.
    ASSERT_EQ(layer.Send(code, code == REDIT_CIRCLE ? static_cast<void*>(&circle) : static_cast<void*>(&arc)), 0);
    EXPECT_EQ(code == REDIT_CIRCLE ? circle.width : arc.width, 3);
    EXPECT_EQ(code == REDIT_CIRCLE ? circle.result.xcenter : arc.result.xcenter, 75);
    // Pick: the ring and the raster under the shape drawn 3 wide; raster: all but the ring.
    rastkit::OwnedImage drawn(rastAllocRegisterImage(raster));
    rastSetGCLineWidth(gc, 3);
    if (code == REDIT_CIRCLE)
      rastDrawCircle(drawn.get(), &circle.result, gc);
    else
      rastDrawArc(drawn.get(), &arc.result, gc);
    // The shape drawn 3 wide is broader than the ring, so it is cut down to real ink first: a pick
    // must not hold pixels that were white in the raster.
    rastAndImage(drawn.get(), raster, 0);
    rastOrImage(drawn.get(), ringOnly.get(), 0);
    EXPECT_TRUE(SamePixels(layer.pick(), drawn.get())) << code;
    rastkit::OwnedImage left(rastCopyImage(raster));
    rastAndNotImage(left.get(), ringOnly.get(), 0);
    EXPECT_TRUE(SamePixels(layer.image(), left.get())) << code;
    ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
  }
  rastFreeGC(gc);
}

// Five display pixels are 5 * viewWidth / canvasColumns image pixels. With 2000 over 1000 that is
// 10, kept for length 100, but a length of 30 allows only 30 / 4, cut to 7. Without canvas columns
// the hint is 0. At 2000 over 50 the product is 200 and the quarter 25, yet 20 is expected, so a
// ceiling of 20 holds too. At 96 over 960 the product is 0.5 and 1 is expected.
TEST_F(ShapePickTest, WidthHintIsFiveDisplayPixelsAtMostAQuarterOfTheLength) {
  struct Case {
    double viewWidth;
    std::int32_t canvasColumns;
    std::int32_t code;
    double length;  // line length or radius
    std::int32_t hint;
  } cases[] = {
      {2000, 1000, REDIT_LINE, 100, 10}, {2000, 1000, REDIT_LINE, 30, 7}, {2000, 0, REDIT_CIRCLE, 10, 0},
      {2000, 50, REDIT_LINE, 100, 20},   {96, 960, REDIT_ARC, 10, 1},     {2000, 1000, REDIT_CIRCLE, 20, 5},
  };
  Open();
  for (const Case& c : cases) {
    layer.zoom = reditZoom{Window(0, 0, c.viewWidth, 64), 64, c.canvasColumns, 0, 0};
    reditLine line{};
    line.source = {5, 51, 5 + c.length, 51};
    reditCircle circle{};
    circle.source = {75, 20, c.length};
    reditArc arc{};
    arc.source = {75, 20, c.length, 0, 1};
    void* record = c.code == REDIT_LINE     ? static_cast<void*>(&line)
                   : c.code == REDIT_CIRCLE ? static_cast<void*>(&circle)
                                            : static_cast<void*>(&arc);
    // An impossible value, so that a pick which never reaches the fake fails instead of passing on
    // the hint of the previous case.
    gFake.widthHint = -99;
    // The status is left unchecked: some records reach past the image or meet raster that is
    // already picked, and only the hint handed on matters here.
    layer.Send(c.code, record);
    EXPECT_EQ(gFake.widthHint, c.hint) << c.viewWidth << " / " << c.canvasColumns << ", " << c.length;
  }
}

TEST_F(ShapePickTest, EntityPicksTakeTheLineOutOfTheRasterButNotIntoThePick) {
  Open(REDIT_PICK_SHOW_ENT);
  reditLine line{};
  line.source = {5, 51, 55, 51};
  gShapePairs.clear();
  ASSERT_EQ(layer.Send(REDIT_LINE, &line), 0);
  EXPECT_EQ(line.width, 3);
  rastkit::OwnedImage stroke(Of({&kStroke})), left(Without({&kStroke}));
  // Entity mode leaves the pick empty and keeps the recognised stroke in work1, so a test of this
  // mode has to look there for the pixels.
  EXPECT_TRUE(rastImageIsAllWhite(layer.pick()));
  EXPECT_TRUE(SamePixels(layer.work1(), stroke.get()));
  EXPECT_TRUE(SamePixels(layer.image(), left.get()));
  ASSERT_FALSE(gShapePairs.empty());
  EXPECT_EQ(gShapePairs.back(), std::make_pair(3, 1));  // shown highlighted
  // Erasing the entity, then undo.
  ASSERT_EQ(layer.Send(REDIT_ERASE), 0);
  EXPECT_TRUE(SamePixels(layer.image(), left.get()));
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
  // Two entities in a row: cancelling gives both back.
  Open(REDIT_PICK_ENT);
  // The record is used a second time: source still holds the input, and the earlier fit went to
  // result and width.
  ASSERT_EQ(layer.Send(REDIT_LINE, &line), 0);
  reditLine bar{};
  bar.source = {40, 5, 40, 30};
  ASSERT_EQ(layer.Send(REDIT_LINE, &bar), 0);
  rastkit::OwnedImage both(Without({&kStroke, &kBar}));
  EXPECT_TRUE(SamePixels(layer.image(), both.get()));
  ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
}

TEST_F(ShapePickTest, NothingRecognisedGivesSevenAndChangesNothing) {
  Open();
  gFake.findNothing = true;
  reditLine line{};
  line.source = {5, 51, 55, 51};
  EXPECT_EQ(layer.Send(REDIT_LINE, &line), 7);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
  EXPECT_TRUE(rastImageIsAllWhite(layer.pick()));
  EXPECT_EQ(gRedit.pickCount, 0);
}

namespace {

// One record of every pick code of this file, usable after the fixture's drawing.
struct AnyRecord {
  reditObject object{{12, 11}};
  reditPoint point{{40, 12}, 0};
  gPoint v[4] = {{35, 8}, {95, 8}, {95, 47}, {35, 47}};
  reditPLine pline{};
  reditCrossing crossing{Window(35, 8, 95, 47)};
  reditPCrossing pcrossing{};
  reditLine line{};
  reditCircle circle{};
  reditArc arc{};
  AnyRecord() {
    // Uses only the first two of the four vertices. That segment on row 8 crosses the bar, so
    // there is ink to pick.
    pline.source = {Window(5, 11, 45, 11), 2, 0, 0, v};
    pcrossing.poly = {Window(35, 8, 95, 47), 4, 1, 0, v};
    line.source = {5, 51, 55, 51};
    circle.source = {37, 20, 4};  // (41, 20) lies on the bar
    arc.source = {37, 20, 4, 0, 1};
  }
  void* For(std::int32_t code) {
    switch (code) {
      case REDIT_OBJECT: return &object;
      case REDIT_POINT:
      case REDIT_PICK_POINT: return &point;
      case REDIT_PLINE: return &pline;
      case REDIT_CROSSING:
      case REDIT_INSIDE: return &crossing;
      case REDIT_PCROSSING:
      case REDIT_PINSIDE: return &pcrossing;
      case REDIT_LINE: return &line;
      case REDIT_CIRCLE: return &circle;
      default: return &arc;
    }
  }
};

// Shared by the tests of bad input and of failing memory. A new code needs an entry here and a
// matching case in AnyRecord::For, where unknown codes fall through to the arc record.
const std::int32_t kCodes[] = {REDIT_OBJECT,   REDIT_POINT,  REDIT_PICK_POINT, REDIT_PLINE,
                               REDIT_CROSSING, REDIT_INSIDE, REDIT_PCROSSING,  REDIT_PINSIDE,
                               REDIT_LINE,     REDIT_CIRCLE, REDIT_ARC};

}  // namespace

TEST_F(ShapePickTest, MissingEntriesAndUnusableRecordsGive24AndChangeNothing) {
  Open();
  reditWindow w{Window(0, 0, 30, 30)};
  // One real pick comes first, so that "unchanged" is tested against a count of 1 and images with
  // content, not against a blank start.
  ASSERT_EQ(layer.Send(REDIT_WINDOW, &w), 0);
  rastImage c = rastCopyImage(layer.image()), p = rastCopyImage(layer.pick()), w1 = rastCopyImage(layer.work1()),
            w2 = rastCopyImage(layer.work2());
  auto unchanged = [&](std::int32_t code, const char* why) {
    EXPECT_TRUE(SamePixels(layer.image(), c) && SamePixels(layer.pick(), p) && SamePixels(layer.work1(), w1) &&
                SamePixels(layer.work2(), w2))
        << code << " " << why;
    EXPECT_EQ(gRedit.pickCount, 1) << code << " " << why;
  };
  {
    // The inner scope ends the empty table before the bad values are sent, so a 24 in the later
    // loops comes from the record and not from a missing entry.
    ReditServicesOverride empty{ReditServices{}};
    for (std::int32_t code : kCodes) {
      AnyRecord r;
      EXPECT_EQ(layer.Send(code, r.For(code)), 24) << code;
      unchanged(code, "empty entry");
    }
  }
  // 1e300 is finite, so a check for finite values alone would let it through, yet it fits no
  // integer coordinate.
  for (double bad : {double(NAN), 1e300, -double(INFINITY)}) {
    for (std::int32_t code : kCodes) {
      AnyRecord r;
      // Spoils one field in each record. Vertex 1 is shared, so this line covers the polyline and
      // both polygon codes.
      r.object.point.x = r.point.source.y = r.v[1].x = r.line.source.x2 = bad;
      r.circle.source.radius = r.arc.source.endAngle = bad;
      if (code == REDIT_CROSSING || code == REDIT_INSIDE) continue;  // windows are clamped to the image
      EXPECT_EQ(layer.Send(code, r.For(code)), 24) << code << " " << bad;
      unchanged(code, "bad value");
    }
  }
  AnyRecord r;
  r.pline.source.vertices = nullptr;
  EXPECT_EQ(layer.Send(REDIT_PLINE, &r.pline), 24);
  unchanged(REDIT_PLINE, "no vertex list");
  for (rastImage image : {c, p, w1, w2}) rastFreeImage(image);
}

// Repeats each code with the failure one allocation later each time, until the command returns 0.
// A run may end only in success or in 27, and in both cases layer and pick together must still
// hold the whole raster.
TEST_F(ShapePickTest, MemoryFailingAtEveryAllocationLosesNoPixel) {
  for (std::int32_t code : kCodes) {
    for (long failAfter = 0;; ++failAfter) {
      // Stops a command that never succeeds from looping forever.
      ASSERT_LT(failAfter, 400) << code;
      // Hands the used layer to the engine for the reset and starts with empty slots, so that no
      // buffer kept from the previous round hides an allocation.
      reditSlots = layer.slots();
      layer.slots() = {};
      reditResetEngine();
      ASSERT_EQ(layer.Create(96, 64), 0);
      rastOrImage(layer.image(), raster, 0);
      Open();
      AnyRecord r;
      KitFailAllocationsAfter(failAfter);
      std::int32_t status = layer.Send(code, r.For(code));
      // Switched off before any check, since the comparison images below need memory themselves.
      KitFailAllocationsAfter(-1);
      ASSERT_TRUE(status == 0 || status == 27) << code << " after " << failAfter << ": " << status;
      rastkit::OwnedImage now(Union(layer.image(), layer.pick()));
      ASSERT_TRUE(SamePixels(now.get(), raster)) << code << " after " << failAfter;
      if (status == 27) {
        EXPECT_EQ(gRedit.pickCount, 0);
      }
      ASSERT_EQ(layer.Send(REDIT_CANCEL), 0) << code;
      ASSERT_TRUE(SamePixels(layer.image(), raster)) << code << " after " << failAfter;
      if (status == 0) break;
    }
  }
}

namespace {

// Specks of one to four pixels among strokes; holes of the same sizes in a solid block.
const Shape kSpecks[] = {{{"#"}, 3, 3}, {{"##"}, 20, 25}, {{"##", "##"}, 70, 5}, {{"#", "#", "#", "#"}, 90, 30}};

}  // namespace

TEST_F(ShapePickTest, BlackSpecklesLeaveWithSpeckEndAndUndoBringsThemBack) {
  for (const Shape& s : kSpecks) Draw(layer.image(), s.rows, s.x, s.y);
  rastFreeImage(raster);
  raster = rastCopyImage(layer.image());
  reditSpeckle speckle{4, 3, 1};
  ASSERT_EQ(layer.Send(REDIT_SPECKLE, &speckle), 0);
  reditWindow w{Window(0, 0, 95, 63)};
  ASSERT_EQ(layer.Send(REDIT_WINDOW, &w), 0);
  rastkit::OwnedImage specks(rastAllocRegisterImage(raster));
  for (const Shape& s : kSpecks) Draw(specks.get(), s.rows, s.x, s.y);
  // The dot has six pixels, more than any shape in kSpecks, and is still taken, while the 8 x 3
  // block stays. The limits in the record are therefore not a plain pixel count.
  Draw(specks.get(), kDot.rows, kDot.x, kDot.y);  // 2 x 3: a speck too
  EXPECT_TRUE(SamePixels(layer.pick(), specks.get()));
  ASSERT_EQ(layer.Send(REDIT_SPECK_END), 0);
  rastkit::OwnedImage clean(rastCopyImage(raster));
  rastAndNotImage(clean.get(), specks.get(), 0);
  EXPECT_TRUE(SamePixels(layer.image(), clean.get()));
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
}

TEST_F(ShapePickTest, WhiteSpecklesAreFilledWithSpeckEndAndUndoOpensThemAgain) {
  // The fixture's shapes are not wanted here, so the engine is reset and a blank layer of the same
  // size is created.
  reditSlots = layer.slots();
  layer.slots() = {};
  reditResetEngine();
  ASSERT_EQ(layer.Create(96, 64), 0);
  rastImage solid = rastAllocRegisterImage(layer.image());
  rastGC gc = rastAllocGC();
  gExtents block = Window(10, 10, 80, 50);
  rastDrawFilledRectangle(solid, &block, gc);
  rastFreeGC(gc);
  rastImage big = rastAllocRegisterImage(solid), holes = rastAllocRegisterImage(solid);
  Draw(big, std::vector<std::string>(20, "##########"), 50, 15);  // too large to be a speckle
  Draw(holes, {"#"}, 20, 20);
  Draw(holes, {"##", "##"}, 40, 30);
  // Adds the large hole to the holes cut out of the block, while big stays on its own for the
  // expected result, in which that hole alone remains open.
  rastOrImage(holes, big, 0);
  rastOrImage(layer.image(), solid, 0);
  rastAndNotImage(layer.image(), holes, 0);
  rastFreeImage(raster);
  raster = rastCopyImage(layer.image());
  reditSpeckle speckle{3, 3, 0};
  ASSERT_EQ(layer.Send(REDIT_SPECKLE, &speckle), 0);
  reditWindow w{Window(5, 5, 90, 60)};
  ASSERT_EQ(layer.Send(REDIT_WINDOW, &w), 0);
  ASSERT_EQ(layer.Send(REDIT_SPECK_END), 0);
  // Built from the solid block and not from the layer: the one pixel and 2 x 2 holes must be black
  // again, and only the 10 x 20 hole is left white.
  rastImage filled = rastCopyImage(solid);
  rastAndNotImage(filled, big, 0);
  EXPECT_TRUE(SamePixels(layer.image(), filled));
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
  for (rastImage image : {solid, big, holes, filled}) rastFreeImage(image);
}
