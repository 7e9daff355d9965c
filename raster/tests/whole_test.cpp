// Whole-image commands against numpy references (tile-wise flips, quarter turns, shifted
// canvases, inversion, crop) and drawing into the raster: the kit's shapes, the even-odd
// outlines of code 97, the scaled selection's mapping and the rasterize bracket.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "rastkit/kitalloc.h"
#include "pixel_fixtures.h"
#include "rastkit/owned_image.h"
#include "redit_fixture.h"

namespace {

const double kWholePi = std::numbers::pi;

using Fixture = PixelFixture;
Fixture Load(const std::string& name) { return LoadPixelFixture(name); }

class WholeTest : public ReditTest {
 protected:
  // A layer holding the page of the references.
  void Start() {
    // The engine's global slots take over what the layer holds and the layer's own copy is emptied
    // before the reset, so that Create below starts from empty slots. Because of this, Start can
    // run many times within one test, each time giving a new engine and an untouched page.
    reditSlots = layer.slots();
    layer.slots() = {};
    reditResetEngine();
    page = Load("page.txt").rows;
    // The canvas takes its width from the first row, so the page fixture needs at least one row,
    // and rows of equal length.
    ASSERT_EQ(layer.Create(static_cast<double>(page[0].size()), static_cast<double>(page.size())), 0);
    Draw(layer.image(), page);
  }
  void SetUp() override {
    ReditTest::SetUp();
    Start();
  }
  // Opens a pick over the window by the sequence select, add, window; the order matters, as the
  // window record acts on the mode set by the two codes before it. A failed ASSERT in here leaves
  // only this helper, and the calling test runs on.
  void OpenPick(gExtents window) {
    ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
    ASSERT_EQ(layer.Send(REDIT_ADD), 0);
    reditWindow w{window};
    ASSERT_EQ(layer.Send(REDIT_WINDOW, &w), 0);
  }
  // The pick and both work images must follow the raster through each change of size and end up
  // white. Otherwise a later command would combine images of unequal size or bring back old
  // pixels.
  void ExpectRegistered() {
    for (rastImage image : {layer.pick(), layer.work1(), layer.work2()}) {
      EXPECT_EQ(rastGetImageWidth(image), rastGetImageWidth(layer.image()));
      EXPECT_EQ(rastGetImageHeight(image), rastGetImageHeight(layer.image()));
      EXPECT_TRUE(rastImageIsAllWhite(image));
    }
  }
  std::vector<std::string> page;
};

// Each case runs twice from a new engine, with and without a pick, and both runs must give the
// same reference. That holds only if the picked pixels go back into the raster before the command
// works on it.
TEST_F(WholeTest, PageCommandsMatchTheReferencesAndKeepAnOpenPick) {
  struct Case {
    const char* name;
    std::int32_t code;
    std::function<void*()> record;
    const char* reference;
    bool undoable;
  };
  reditFlip rows{1}, columns{2};
  reditTurn quarter{kWholePi / 2}, half{kWholePi};
  reditResize grow{30, 120, {10, 5}}, tall{50, 200, {10, 0}}, back{20, 60, {-4, -7}};
  // The corners come in reverse order, 25,60 before 5,10, yet the reference is the crop from 5,10
  // to 25,60, so the order of the corners must not matter.
  reditCrop crop{Window(25, 60, 5, 10)};
  const Case cases[] = {
      {"flip rows", REDIT_FLIP, [&] { return &rows; }, "flip_rows.txt", false},
      {"flip columns", REDIT_FLIP, [&] { return &columns; }, "flip_columns.txt", false},
      {"turn a quarter", REDIT_TURN, [&] { return &quarter; }, "turn_quarter.txt", false},
      {"turn a half", REDIT_TURN, [&] { return &half; }, "turn_half.txt", false},
      {"resize growing", REDIT_RESIZE, [&] { return &grow; }, "resize_30x120_at_10_5.txt", false},
      {"resize narrower and taller", REDIT_RESIZE, [&] { return &tall; }, "resize_50x200_at_10_0.txt", false},
      {"resize shifting back", REDIT_RESIZE, [&] { return &back; }, "resize_20x60_at_-4_-7.txt", false},
      {"invert", REDIT_INVERT, [] { return nullptr; }, "invert.txt", true},
      {"crop", REDIT_CROP, [&] { return &crop; }, "crop_5_10_25_60.txt", true},
  };
  for (const Case& c : cases) {
    for (bool picked : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (picked ? " with an open pick" : ""));
      Start();
      if (picked) OpenPick(Window(0, 0, 20, 30));
      ASSERT_EQ(layer.Send(c.code, c.record()), 0);
      EXPECT_EQ(Pixels(layer.image()), Load(c.reference).rows);
      ExpectRegistered();
      EXPECT_EQ(gRedit.pickOpen, 0);
      // The crop is left out here: the test makes no demand on the flag after it.
      if (c.code != REDIT_CROP) {
        EXPECT_EQ(gRedit.wholeChanged, 1);
      }
      // Only inversion and crop are undone here. For the crop, undo has to restore the old canvas
      // size as well as the pixels, since the whole page is compared.
      if (c.undoable) {
        ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
        EXPECT_EQ(Pixels(layer.image()), page);
      }
    }
  }
  // A second flip of the rows brings the page back to the top of the grown canvas.
  Start();
  ASSERT_EQ(layer.Send(REDIT_FLIP, &rows), 0);
  ASSERT_EQ(layer.Send(REDIT_FLIP, &rows), 0);
  EXPECT_EQ(Pixels(layer.image()), Load("flip_rows_twice.txt").rows);
}

TEST_F(WholeTest, CommandsThatChangeNothing) {
  OpenPick(Window(0, 0, 20, 30));
  // This copy is the witness for the refusals below: a record that is turned down must be turned
  // down before the pick is given back to the raster, or the pick image would no longer equal it.
  rastkit::OwnedImage pick(rastCopyImage(layer.pick()));
  // A turn by zero is a success that does nothing at all: unlike the turns in the test above, it
  // leaves the pick open.
  reditTurn none{0};
  EXPECT_EQ(layer.Send(REDIT_TURN, &none), 0);
  EXPECT_EQ(gRedit.pickOpen, 1);
  EXPECT_TRUE(SamePixels(layer.pick(), pick.get()));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A width of zero answers 23, while a value that is not a number or lies far out of range, such
  // as an offset of 1e300, answers 24.
  reditResize zero{0, 10, {0, 0}}, nanWidth{nan, 10, {0, 0}}, far{10, 10, {1e300, 0}};
  EXPECT_EQ(layer.Send(REDIT_RESIZE, &zero), 23);
  EXPECT_EQ(layer.Send(REDIT_RESIZE, &nanWidth), 24);
  EXPECT_EQ(layer.Send(REDIT_RESIZE, &far), 24);
  EXPECT_TRUE(SamePixels(layer.pick(), pick.get()));
  reditTurn nanTurn{nan};
  EXPECT_EQ(layer.Send(REDIT_TURN, &nanTurn), 24);
  reditCrop nanCrop{Window(0, nan, 3, 3)};
  EXPECT_EQ(layer.Send(REDIT_CROP, &nanCrop), 24);
  reditDeskew hugeDeskew{1e300, {0, 0}};
  EXPECT_EQ(layer.Send(REDIT_DESKEW, &hugeDeskew), 24);
  EXPECT_TRUE(SamePixels(layer.pick(), pick.get()));
  EXPECT_EQ(gRedit.pickOpen, 1);
  // Flip of an unknown type only empties the pick (given back first).
  reditFlip other{3};
  EXPECT_EQ(layer.Send(REDIT_FLIP, &other), 0);
  // The page is complete again, so the pixels that the pick had taken out have returned even
  // though no flip was made.
  EXPECT_EQ(Pixels(layer.image()), page);
  // A crop window larger than the page keeps it whole.
  reditCrop all{Window(-5, -5, 1000, 1000)};
  EXPECT_EQ(layer.Send(REDIT_CROP, &all), 0);
  EXPECT_EQ(Pixels(layer.image()), page);
}

// The expected rotation is the nearest multiple of a quarter turn minus the angle. For 1.5 that is
// 1.5708 - 1.5, about 0.07, and for 3.5 it is 3.1416 - 3.5, about -0.36. The tie at an eighth of a
// turn goes to the lower axis, giving a rotation of minus an eighth.
TEST_F(WholeTest, DeskewFoldsTheAngleOntoTheNearerAxis) {
  struct Case {
    double angle, rotation;
  } cases[] = {{0.1, -0.1},         {1.5, kWholePi / 2 - 1.5}, {3.0, kWholePi - 3.0},
               {3.5, -(3.5 - kWholePi)}, {kWholePi / 4, -kWholePi / 4},  {-0.2, 0.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    Start();
    OpenPick(Window(0, 0, 30, 60));
    // Both copies must be taken before the deskew is sent: the command replaces the pick, and the
    // kit's own rotation of the old pick is what the result is measured against.
    rastImage picked = rastCopyImage(layer.pick());
    rastImage rest = rastCopyImage(layer.image());
    gPoint centre{15, 30};
    rastImage expected = rastRotateImageData(picked, &centre, c.rotation, 1);
    reditDeskew deskew{c.angle, centre};
    ASSERT_EQ(layer.Send(REDIT_DESKEW, &deskew), 0);
    // The turned raster stays picked; the rest of the raster is untouched.
    EXPECT_TRUE(SamePixels(layer.pick(), expected));
    EXPECT_TRUE(SamePixels(layer.image(), rest));
    for (rastImage image : {picked, rest, expected}) rastFreeImage(image);
  }
}

// The allowance grows by one each round until the command succeeds, so the failure moves through
// its allocations in turn. Each round starts a new engine, which keeps damage from one round out
// of the next.
TEST_F(WholeTest, MemoryFailingAtEveryAllocationKeepsTheRaster) {
  reditTurn turn{0.3};
  reditResize resize{30, 120, {10, 5}};
  reditFlip flip{1};
  reditCrop crop{Window(5, 10, 25, 60)};
  reditDeskew deskew{0.2, {10, 10}};
  struct Case {
    std::int32_t code;
    void* record;
  } cases[] = {{REDIT_TURN, &turn}, {REDIT_RESIZE, &resize}, {REDIT_FLIP, &flip},
               {REDIT_CROP, &crop}, {REDIT_INVERT, nullptr}, {REDIT_DESKEW, &deskew}};
  for (const Case& c : cases) {
    bool done = false;
    for (long failAfter = 0; !done && failAfter < 400; ++failAfter) {
      SCOPED_TRACE(std::to_string(c.code) + " failing after " + std::to_string(failAfter));
      Start();
      // Deskew turns the picked pixels, so it alone needs an open pick before memory starts to
      // fail.
      if (c.code == REDIT_DESKEW) OpenPick(Window(0, 0, 30, 60));
      KitFailAllocationsAfter(failAfter);
      std::int32_t status = layer.Send(c.code, c.record);
      // Failing is switched off before any check, because the checks allocate images and strings
      // themselves.
      KitFailAllocationsAfter(-1);
      ASSERT_TRUE(status == 0 || status == 27 || status == 1) << status;
      done = status == 0;
      // Only answer 27 promises an intact raster. Rounds that answer 1 are accepted but not looked
      // into further, and 0 ends the loop.
      if (status != 27) continue;
      // After a failure the page may be split between raster and pick, as it is for the deskew, so
      // the two are joined before comparing. No pixel may be lost, wherever it lies.
      rastkit::OwnedImage u(Union(layer.image(), layer.pick()));
      EXPECT_EQ(Pixels(u.get()), page);
      ASSERT_EQ(layer.Send(c.code, c.record), 0);  // the engine goes on working
    }
    EXPECT_TRUE(done) << c.code;
  }
}

class DrawTest : public ReditTest {
 protected:
  void SetUp() override {
    ReditTest::SetUp();
    ASSERT_EQ(layer.Create(40, 40), 0);
  }
  // The caller owns the context returned and has to free it with rastFreeGC.
  rastGC Gc(int width) {
    rastGC gc = rastAllocGC();
    rastSetGCLineWidth(gc, width);
    return gc;
  }
};

// Every shape is sent to the engine and also drawn by the kit into a second image. The shapes pile
// up in both, and one comparison at the end covers them all, so a mismatch there does not tell
// which shape caused it.
TEST_F(DrawTest, ShapesAreTheKitsShapesInThePickImage) {
  rastkit::OwnedImage expected(rastAllocRegisterImage(layer.image()));
  rastGC one = Gc(1), three = Gc(3);
  reditLine line{{2, 3, 30, 20}, {}, 0};  // width 0 draws one pixel wide
  ASSERT_EQ(layer.Send(REDIT_LINE, &line), 0);
  gLine l{2, 3, 30, 20};
  rastLine(expected.get(), &l, one);
  reditCircle circle{{20, 20, 8}, {}, 3};
  ASSERT_EQ(layer.Send(REDIT_CIRCLE, &circle), 0);
  gCirc c{20, 20, 8};
  rastDrawCircle(expected.get(), &c, three);
  reditArc arc{{10, 30, 6, 0, kWholePi}, {}, 1};
  ASSERT_EQ(layer.Send(REDIT_ARC, &arc), 0);
  gArc a{10, 30, 6, 0, kWholePi};
  rastDrawArc(expected.get(), &a, one);
  reditPoint point{{35, 35}, 3};
  ASSERT_EQ(layer.Send(REDIT_POINT, &point), 0);
  gPoint p{35, 35};
  rastPoint(expected.get(), &p, three);
  gPoint v[] = {{1, 1}, {8, 1}, {8, 6}};
  reditPLine pline{{Window(1, 1, 8, 6), 3, 0, 0, v}, 1};
  ASSERT_EQ(layer.Send(REDIT_PLINE, &pline), 0);
  rastDrawPline(expected.get(), &pline.source, one);
  // The ring is closed by repeating its first vertex, so a square counts five vertices.
  gPoint square[] = {{30, 2}, {38, 2}, {38, 9}, {30, 9}, {30, 2}};
  reditPolygon polygon{{Window(30, 2, 38, 9), 5, 1, 0, square}};
  ASSERT_EQ(layer.Send(REDIT_POLYGON, &polygon), 0);
  rastDrawFilledPolygon(expected.get(), &polygon.poly, one);
  // Three vertices draw nothing and are no failure.
  gPoint three_[] = {{1, 30}, {5, 30}, {3, 35}};
  reditPolygon few{{Window(1, 30, 5, 35), 3, 1, 0, three_}};
  EXPECT_EQ(layer.Send(REDIT_POLYGON, &few), 0);
  EXPECT_TRUE(SamePixels(layer.pick(), expected.get()));
  EXPECT_TRUE(rastImageIsAllWhite(layer.image()));
  rastFreeGC(one);
  rastFreeGC(three);
}

TEST_F(DrawTest, OutlinesFillEvenOddRingByRing) {
  for (const char* name : {"outline_hole_island.txt", "outline_twelve_rings.txt"}) {
    SCOPED_TRACE(name);
    Fixture f = Load(name);
    // Drawing adds to the pick, so the ink of the previous outline must go first.
    rastClearImage(layer.pick());
    reditPolygon outline{{Window(0, 0, 40, 40), static_cast<std::int32_t>(f.vertices.size()), 1, 0, f.vertices.data()}};
    ASSERT_EQ(layer.Send(REDIT_FILLED_POLYGON, &outline), 0);
    EXPECT_EQ(Pixels(layer.pick()), f.rows);
    // The work image has to be white again afterwards, as later commands may draw into it.
    EXPECT_TRUE(rastImageIsAllWhite(layer.work1()));
  }
  // The outer ring alone is filled whole.
  Fixture f = Load("outline_hole_island.txt");
  rastClearImage(layer.pick());
  // A count of 5 stops the outline after its first closed ring. The hole and the island are then
  // not seen, and the ink is the full square of 35 by 35, 1225 pixels.
  reditPolygon outer{{Window(0, 0, 40, 40), 5, 1, 0, f.vertices.data()}};
  ASSERT_EQ(layer.Send(REDIT_FILLED_POLYGON, &outer), 0);
  EXPECT_EQ(Ink(layer.pick()), 35 * 35);
}

TEST_F(DrawTest, ScaledSelectionMapsTheRecordInPlace) {
  // This pixel lies left of the window, which starts at x = 10, so the scaled image must hold
  // nothing but the shapes drawn below.
  Draw(layer.image(), {"#"}, 5, 5);
  reditScaleSelection selection{Window(10, 5, 30, 25), 0.5, 0.5, 100, 100, 10, 10, 0, 0};
  ASSERT_EQ(layer.Send(REDIT_SCALE_SELECTION, &selection), 0);
  reditPoint point{{14, 13}, 5};
  ASSERT_EQ(layer.Send(REDIT_POINT, &point), 0);
  // The engine writes the mapped values back into the caller's record: x is (14 - 10) * 0.5 = 2, y
  // is (13 - 5) * 0.5 = 4, and the width 5 * 0.5 = 2.5 is cut to 2.
  EXPECT_EQ(point.source.x, 2);
  EXPECT_EQ(point.source.y, 4);
  EXPECT_EQ(point.width, 2);
  reditCircle circle{{10, 5, 10.9}, {}, 1};
  ASSERT_EQ(layer.Send(REDIT_CIRCLE, &circle), 0);
  // The radius 10.9 halves to 5.45 and is cut to 5, while the centre 10,5 is the window's corner
  // and maps to 0,0.
  EXPECT_EQ(circle.source.radius, 5);
  rastkit::OwnedImage expected(rastAllocImage(10, 10));
  rastGC gc = Gc(2);
  gPoint p{2, 4};
  rastPoint(expected.get(), &p, gc);
  // The circle's width of 1 halves to less than a pixel, yet it must still be drawn one pixel
  // wide.
  rastSetGCLineWidth(gc, 1);
  gCirc c{0, 0, 5};
  rastDrawCircle(expected.get(), &c, gc);
  EXPECT_TRUE(SamePixels(layer.work1(), expected.get()));
  EXPECT_TRUE(rastImageIsAllWhite(layer.pick()));
  // After cancelling, drawing goes into the pick image again.
  ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
  // The record still holds its mapped values, so this draws a point of width 2 at 2,4 without
  // scaling: 2 by 2 pixels, an ink of 4.
  ASSERT_EQ(layer.Send(REDIT_POINT, &point), 0);
  EXPECT_EQ(Ink(layer.pick()), 4);
  rastFreeGC(gc);
}

TEST_F(DrawTest, RasterizeMergesBlackAndErasesWhite) {
  Draw(layer.image(), {"##########"}, 0, 10);
  rastkit::OwnedImage before(rastCopyImage(layer.image()));
  reditBeginRasterize black{1};
  ASSERT_EQ(layer.Send(REDIT_BEGIN_RASTERIZE, &black), 0);
  reditLine line{{5, 0, 5, 39}, {}, 1};
  ASSERT_EQ(layer.Send(REDIT_LINE, &line), 0);
  ASSERT_EQ(layer.Send(REDIT_END_RASTERIZE), 0);
  // The line covers 40 pixels and crosses the ten-pixel row at 5,10, a pixel that counts once: 49
  // in all.
  EXPECT_EQ(Ink(layer.image()), 10 + 40 - 1);
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  EXPECT_TRUE(SamePixels(layer.image(), before.get()));
  // Undo swaps the two states, so a second undo brings the merged line back.
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);  // and redone
  EXPECT_EQ(Ink(layer.image()), 49);

  reditBeginRasterize white{0};
  ASSERT_EQ(layer.Send(REDIT_BEGIN_RASTERIZE, &white), 0);
  reditLine cut{{0, 10, 3, 10}, {}, 1};
  ASSERT_EQ(layer.Send(REDIT_LINE, &cut), 0);
  ASSERT_EQ(layer.Send(REDIT_END_RASTERIZE), 0);
  // The cut runs from x = 0 to 3 on the row, both ends included, and so takes away 4 pixels.
  EXPECT_EQ(Ink(layer.image()), 49 - 4);
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  EXPECT_EQ(Ink(layer.image()), 49);
  // The white bracket must not leave its colour behind: the flag stands at black again.
  EXPECT_EQ(gRedit.rasterizeBlack, 1);
}

TEST_F(DrawTest, BadValuesAndMemoryFailures) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  reditLine line{{0, 0, nan, 3}, {}, 1};
  EXPECT_EQ(layer.Send(REDIT_LINE, &line), 24);
  reditCircle circle{{1e300, 0, 3}, {}, 1};
  EXPECT_EQ(layer.Send(REDIT_CIRCLE, &circle), 24);
  // Only the second vertex is bad, so all the vertices have to be checked before anything is
  // drawn; the pick must stay white.
  gPoint v[] = {{0, 0}, {5, nan}, {5, 5}, {0, 0}};
  reditPolygon polygon{{Window(0, 0, 5, 5), 4, 1, 0, v}};
  EXPECT_EQ(layer.Send(REDIT_FILLED_POLYGON, &polygon), 24);
  EXPECT_TRUE(rastImageIsAllWhite(layer.pick()));
  Fixture f = Load("outline_hole_island.txt");
  bool done = false;
  // The engine is not restarted between rounds, so the final success also shows that it survived
  // the failures before it. Here a lack of memory answers 22, not the 27 of the whole-image
  // commands.
  for (long failAfter = 0; !done && failAfter < 100; ++failAfter) {
    rastClearImage(layer.pick());
    std::vector<gPoint> vertices = f.vertices;
    reditPolygon outline{{Window(0, 0, 40, 40), static_cast<std::int32_t>(vertices.size()), 1, 0, vertices.data()}};
    KitFailAllocationsAfter(failAfter);
    std::int32_t status = layer.Send(REDIT_FILLED_POLYGON, &outline);
    KitFailAllocationsAfter(-1);
    ASSERT_TRUE(status == 0 || status == 22) << status;
    done = status == 0;
    if (done) {
      EXPECT_EQ(Pixels(layer.pick()), f.rows);
    }
  }
  EXPECT_TRUE(done);
}

}  // namespace
