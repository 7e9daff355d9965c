// Pick mode: window, view and polygon picks against the kit's own fill, undoing and redoing
// picks, erase with undo, cancel, apply, previous, the colour pairs shown, random sequences
// that must never lose a pixel, and memory failing at every step.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "redit_fixture.h"

namespace {

// This list lives at file scope because the colour routine receives nothing but the two colours
// and so has no other place to write to. It outlives a test, so tests clear it right before the
// command whose pairs they check.
std::vector<std::pair<int, int>> gPairs;
void RecordPair(std::int32_t first, std::int32_t second) { gPairs.emplace_back(first, second); }

// Keeps an untouched copy of the starting page in `raster`. Picks move pixels between the layer's
// image and its pick, and the tests judge both against that copy.
class PickTest : public ReditTest {
 protected:
  void SetUp() override {
    ReditTest::SetUp();
    ASSERT_EQ(layer.Create(96, 64), 0);
    DrawPage(layer.image(), 7);
    Draw(layer.image(), {"########", "########", "########"}, 10, 10);
    raster = rastCopyImage(layer.image());
    reditColor color{1, 2, 3, RecordPair};
    ASSERT_EQ(layer.Send(REDIT_COLOR, &color), 0);
    gPairs.clear();
  }
  void TearDown() override {
    rastFreeImage(raster);
    ReditTest::TearDown();
  }
  std::int32_t WindowPick(double x0, double y0, double x1, double y1) {
    reditWindow w{Window(x0, y0, x1, y1)};
    return layer.Send(REDIT_WINDOW, &w);
  }
  // What a window pick must take: the raster AND the kit's filled rectangle.
  rastImage Expected(rastImage source, const gExtents& window) {
    // The AND writes into the filled image, so `source` keeps its pixels. The caller owns the
    // result and has to free it.
    rastImage filled = rastAllocRegisterImage(source);
    rastGC gc = rastAllocGC();
    rastDrawFilledRectangle(filled, &window, gc);
    rastFreeGC(gc);
    rastAndImage(filled, source, 0);
    return filled;
  }
  // The union catches a lost or an invented pixel, but not one that sits in both images; tests
  // that care about that ask Disjoint as well.
  void ExpectWhole() {
    rastkit::OwnedImage u(Union(layer.image(), layer.pick()));
    EXPECT_TRUE(SamePixels(u.get(), raster));
  }
  rastImage raster = nullptr;
};

}  // namespace

TEST_F(PickTest, WindowPickTakesTheRasterInsideTheKitsFilledWindow) {
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  gExtents window = Window(40.4, 50.6, 5, 12);  // corners in the wrong order
  // Sorting the corners gives x 5 to 40.4 and y 12 to 50.6, and rounding to whole pixels gives (5,
  // 12, 40, 51), the window the kit fills here.
  rastkit::OwnedImage expected(Expected(raster, Window(5, 12, 40, 51)));
  ASSERT_EQ(WindowPick(window.xmin, window.ymin, window.xmax, window.ymax), 0);
  EXPECT_TRUE(SamePixels(layer.pick(), expected.get()));
  EXPECT_TRUE(Disjoint(layer.image(), layer.pick()));
  ExpectWhole();
  EXPECT_EQ(gRedit.pickCount, 1);
  // Picking the same window again adds nothing.
  ASSERT_EQ(WindowPick(5, 12, 40, 51), 0);
  EXPECT_TRUE(SamePixels(layer.pick(), expected.get()));
  // After a pick that takes nothing, the second work image has to be blank too.
  EXPECT_TRUE(rastImageIsAllWhite(layer.work2()));
}

TEST_F(PickTest, PolygonAndViewPicksMatchTheKitsFill) {
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  // A triangle given as four vertices, the first repeated at the end. The extents passed with it
  // are its own bounds, x 2 to 60 and y 2 to 50.
  gPoint v[] = {{2, 2}, {60, 5}, {30, 50}, {2, 2}};
  reditPolygon polygon{};
  polygon.poly = {Window(2, 2, 60, 50), 4, 1, 0, v};
  ASSERT_EQ(layer.Send(REDIT_POLYGON, &polygon), 0);
  rastkit::OwnedImage filled(rastAllocRegisterImage(raster));
  rastGC gc = rastAllocGC();
  rastDrawFilledPolygon(filled.get(), &polygon.poly, gc);
  rastFreeGC(gc);
  rastAndImage(filled.get(), raster, 0);
  EXPECT_TRUE(SamePixels(layer.pick(), filled.get()));
  ExpectWhole();
  // A polygon the kit cannot fill picks nothing and succeeds.
  reditPolygon flat{};
  // The count of 2 ends the shape after the first two vertices, which leaves a single edge without
  // area.
  flat.poly = {Window(0, 0, 1, 1), 2, 1, 0, v};
  EXPECT_EQ(layer.Send(REDIT_FILLED_POLYGON, &flat), 0);
  // The view pick takes the whole viewport: everything.
  ASSERT_EQ(layer.Send(REDIT_VIEW), 0);
  // The viewport covers all 96 by 64 pixels because Send lends the whole image when the layer has
  // no zoom set. The polygon picked earlier stays in the pick and the rest joins it.
  EXPECT_TRUE(rastImageIsAllWhite(layer.image()));
  EXPECT_TRUE(SamePixels(layer.pick(), raster));
}

TEST_F(PickTest, UnpickAfterARemovePickPicksTheGivenBackRasterAgain) {
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  ASSERT_EQ(WindowPick(0, 0, 50, 40), 0);
  rastkit::OwnedImage firstPick(rastCopyImage(layer.pick()));
  ASSERT_EQ(layer.Send(REDIT_REMOVE), 0);
  // This window lies inside the first one and holds the block from SetUp, x 10 to 17 and y 10 to
  // 12. The removal therefore takes some pixels, without which the checks for a difference could
  // not hold.
  ASSERT_EQ(WindowPick(8, 8, 30, 20), 0);
  // Removing: the images are exchanged, so P holds the unpicked raster.
  EXPECT_FALSE(SamePixels(layer.image(), firstPick.get()));
  ASSERT_EQ(layer.Send(REDIT_UNPICK), 0);
  // In remove mode the picked raster sits in the layer's image, so the undo is judged there and
  // not in pick().
  EXPECT_TRUE(SamePixels(layer.image(), firstPick.get()));
  EXPECT_EQ(gRedit.pickUndone, 1);
  ASSERT_EQ(layer.Send(REDIT_UNPICK), 0);  // redo
  EXPECT_EQ(gRedit.pickUndone, 0);
  EXPECT_FALSE(SamePixels(layer.image(), firstPick.get()));
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  ExpectWhole();
  EXPECT_TRUE(Disjoint(layer.image(), layer.pick()));
}

TEST_F(PickTest, ModeAndPreviousEdgeCases) {
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  // With nothing picked there is nothing to remove from: the command is refused with 18 and the
  // operation stays as it was.
  EXPECT_EQ(layer.Send(REDIT_REMOVE), 18);
  EXPECT_EQ(gRedit.pickOp, 1);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  // Previous is refused with 14 before any pick was made, and with 15 further down, where the open
  // pick already holds a window.
  EXPECT_EQ(layer.Send(REDIT_PREVIOUS), 14);
  ASSERT_EQ(WindowPick(0, 0, 20, 20), 0);
  EXPECT_EQ(layer.Send(REDIT_PREVIOUS), 15);
  EXPECT_EQ(layer.Send(REDIT_UNPICK), 0);
  EXPECT_EQ(layer.Send(REDIT_UNPICK), 0);
  // Both limits exceed the raster and are cut to its size, 1000 to 96 and 5000 to 64. The command
  // also leaves cut mode on, although select mode was opened above.
  reditSpeckle speckle{1000, 5000, 1};
  ASSERT_EQ(layer.Send(REDIT_SPECKLE, &speckle), 0);
  EXPECT_EQ(gRedit.speckleMaxWidth, 96);
  EXPECT_EQ(gRedit.speckleMaxHeight, 64);
  EXPECT_EQ(gRedit.pickCutMode, 1);
  EXPECT_EQ(gRedit.pickOp, REDIT_ADD);
}

TEST_F(PickTest, AllThenEraseEmptiesTheRasterAndUndoBringsItBack) {
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  ASSERT_EQ(layer.Send(REDIT_ALL), 0);
  ASSERT_EQ(layer.Send(REDIT_ERASE), 0);
  EXPECT_TRUE(rastImageIsAllWhite(layer.image()));
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
}

TEST_F(PickTest, EraseOfAWindowPickThenUndoRestoresExactly) {
  ASSERT_EQ(layer.Send(REDIT_PICK_CUT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  ASSERT_EQ(WindowPick(5, 5, 30, 30), 0);
  rastkit::OwnedImage expected(Expected(raster, Window(5, 5, 30, 30)));
  // Cleared after the pick, so that only the pairs of the erase itself are left to check.
  gPairs.clear();
  ASSERT_EQ(layer.Send(REDIT_ERASE), 0);
  // The expected remainder is subtracted from a copy, because `raster` is needed unchanged for the
  // check after the undo.
  rastkit::OwnedImage left(rastCopyImage(raster));
  rastAndNotImage(left.get(), expected.get(), 0);
  EXPECT_TRUE(SamePixels(layer.image(), left.get()));
  // Has to be fatal: front() and back() are undefined on an empty vector.
  ASSERT_FALSE(gPairs.empty());
  EXPECT_EQ(gPairs.front(), std::make_pair(2, 1));  // erased raster shown in (bg, fg)
  EXPECT_EQ(gPairs.back(), std::make_pair(1, 1));
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
}

TEST_F(PickTest, CancelAndApplyPutThePickBackAndPreviousPicksItAgain) {
  // Both ways of ending a pick must give the same raster and allow the same reselection. The
  // cancel that closes the body hands the second round a whole raster again.
  for (std::int32_t end : {REDIT_CANCEL, REDIT_APPLY}) {
    ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
    ASSERT_EQ(layer.Send(REDIT_ADD), 0);
    ASSERT_EQ(WindowPick(0, 0, 40, 30), 0);
    // Copied before the pick ends, since ending it gives the pixels back to the raster.
    rastkit::OwnedImage picked(rastCopyImage(layer.pick()));
    gPairs.clear();
    ASSERT_EQ(layer.Send(end), 0);
    EXPECT_TRUE(SamePixels(layer.image(), raster)) << end;
    EXPECT_EQ(gRedit.pickOpen, 0);
    ASSERT_FALSE(gPairs.empty());
    EXPECT_EQ(gPairs.back(), std::make_pair(1, 1));
    // Reselect: add, then previous.
    ASSERT_EQ(layer.Send(REDIT_ADD), 0);
    ASSERT_EQ(layer.Send(REDIT_PREVIOUS), 0) << end;
    EXPECT_TRUE(SamePixels(layer.pick(), picked.get())) << end;
    ExpectWhole();
    EXPECT_TRUE(Disjoint(layer.image(), layer.pick()));
    ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
    EXPECT_TRUE(SamePixels(layer.image(), raster));
  }
}

TEST_F(PickTest, RedrawShowsRasterAndPickInTheirColours) {
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  ASSERT_EQ(WindowPick(0, 0, 40, 30), 0);
  struct Case {
    std::int32_t code;
    std::vector<std::pair<int, int>> pairs;
  } cases[] = {
      {REDIT_REDRAW, {{1, 1}, {1, 1}, {3, 1}, {3, 1}, {3, 1}}},
      {REDIT_REDRAW_PICKED, {{3, 1}, {3, 1}, {3, 1}}},
      {REDIT_REDRAW_UNPICKED, {{1, 1}, {1, 1}, {3, 1}}},
  };
  // One open pick serves all three cases, as a redraw must not change it. The pairs are compared
  // as a full sequence, so an extra, missing or reordered colour change fails; each sequence ends
  // on the pick colour 3, even when only the unpicked raster is redrawn.
  for (const Case& c : cases) {
    gPairs.clear();
    ASSERT_EQ(layer.Send(c.code), 0);
    EXPECT_EQ(gPairs, c.pairs) << c.code;
  }
}

namespace {
// Runs are stored flat, three numbers each: a run from x 10 to 17 on row 10 adds 10, 17, 10.
std::vector<int> gRuns;
void RecordRun(int x1, int x2, int y) { gRuns.insert(gRuns.end(), {x1, x2, y}); }
}  // namespace

TEST_F(PickTest, DisplayHandsTheKitsOwnRunsToTheRunRoutine) {
  gRuns.clear();
  // The slots are lent by hand here because Send installs its empty run routine before each
  // command and would replace RecordRun.
  reditSlots = layer.slots();
  reditFunction function{};
  function.address = RecordRun;
  ASSERT_EQ(RasterEdit(REDIT_FUNCTION, &function), 0);
  reditZoom zoom{Window(0, 0, 96, 64), 64, 96, 0, 0};
  ASSERT_EQ(RasterEdit(REDIT_ZOOM, &zoom), 0);
  ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);
  // The images go back to the layer and the engine's slots are emptied, the same closing steps as
  // in Send.
  layer.slots() = reditSlots;
  reditSlots = {};
  std::vector<int> expected;
  // After this swap `expected` holds the engine's runs and gRuns is empty, ready to collect the
  // runs of the kit's own display call.
  gRuns.swap(expected);
  rastDisplayImageAsLineDraw(raster, RecordRun, 0, 0, 96, 64, &zoom.viewport);
  EXPECT_EQ(expected, gRuns);
  // Two empty lists would also compare equal, so at least one run is required.
  EXPECT_FALSE(gRuns.empty());
}

TEST_F(PickTest, RandomSequencesNeverLoseAPixel) {
  // The seed is fixed, so a failing round and step can be repeated. Adding or removing a draw from
  // the generator changes every sequence after it.
  std::mt19937 rng(11);
  const std::int32_t codes[] = {25, 31, 3, 6, 69, 28, 16, 17, 34, 39, 4, 26};
  for (int round = 0; round < 40; ++round) {
    ASSERT_EQ(layer.Send(rng() % 2 ? REDIT_PICK_SELECT : REDIT_PICK_CUT), 0);
    // `whole` is what image and pick together must add up to. It is taken anew each round, because
    // erases of earlier rounds may have removed pixels for good.
    rastImage whole = rastCopyImage(layer.image());
    rastImage beforeErase = nullptr;  // the raster before an erase that undo may bring back
    for (int step = 0; step < 12; ++step) {
      std::int32_t code = codes[rng() % std::size(codes)];
      // Undo is sent only while the raster from before an erase is at hand, as there is nothing to
      // compare its result with otherwise.
      if (code == REDIT_UNDO && !beforeErase) continue;
      // Shapes may run past the raster: x reaches 89 and w 39, so a right edge can lie at 128 on a
      // page 96 wide. Width or height may also be 0.
      double x = rng() % 90, y = rng() % 60, w = rng() % 40, h = rng() % 40;
      gPoint v[] = {{x, y}, {x + w, y}, {x, y + h}, {x, y}};
      reditWindow window{Window(x, y, x + w, y + h)};
      reditPolygon polygon{};
      polygon.poly = {Window(x, y, x + w, y + h), 4, 1, 0, v};
      // Only codes 3 and 6 get a record. A code added to the list that needs one has to be handled
      // here too.
      void* record = code == 3 ? static_cast<void*>(&window) : code == 6 ? static_cast<void*>(&polygon) : nullptr;
      if (code == REDIT_POLYGON && !gRedit.pickOpen) continue;  // with pick mode closed it draws
      std::int32_t status = layer.Send(code, record);
      // Commands come at moments when they make no sense, so these refusals are accepted; any
      // other status ends the test.
      ASSERT_TRUE(status == 0 || status == 14 || status == 15 || status == 17 || status == 18)
          << code << ": " << status;
      if (code == REDIT_UNDO) {
        ASSERT_TRUE(SamePixels(layer.image(), beforeErase)) << "round " << round << " step " << step;
        // The undone state becomes the reference again, and the erased one moves to `beforeErase`,
        // which is freed just below.
        std::swap(whole, beforeErase);
      }
      rastFreeImage(beforeErase);
      beforeErase = nullptr;
      if (code == REDIT_ERASE && gRedit.pickCount) {
        // The old reference passes to `beforeErase` without a copy. The new one is read from the
        // layer itself, so the check below can only hold on this step and starts to count with the
        // next command.
        beforeErase = whole;
        whole = Union(layer.image(), layer.pick());
      }
      rastkit::OwnedImage u(Union(layer.image(), layer.pick()));
      bool kept = SamePixels(u.get(), whole);
      if (gRedit.pickOpen && gRedit.pickCount) {
        ASSERT_TRUE(kept) << "round " << round << " step " << step << " code " << code;
      }
      // Overlap is checked only in add mode, and not while a REDIT_ALL is the last pick and has
      // not been undone.
      if (gRedit.pickOpen && gRedit.pickCount > 0 && gRedit.pickOp == REDIT_ADD &&
          !(gRedit.lastPickCode == REDIT_ALL && !gRedit.pickUndone)) {
        ASSERT_TRUE(Disjoint(layer.image(), layer.pick())) << round << " " << step << " " << code;
      }
    }
    rastFreeImage(beforeErase);
    // Cancel must succeed even if no pick is open, and leaves all remaining pixels in the layer's
    // image.
    ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
    ASSERT_TRUE(SamePixels(layer.image(), whole)) << "round " << round;
    rastFreeImage(whole);
  }
}

TEST_F(PickTest, MemoryFailingAtEveryStepLosesNoPixel) {
  struct Case {
    std::int32_t code;
    bool polygon;
  } cases[] = {{REDIT_WINDOW, false},
               {REDIT_POLYGON, false},
               {REDIT_PREVIOUS, false},
               {REDIT_APPLY, false},
               {REDIT_CANCEL, false}};
  for (const Case& c : cases) {
    // Each pass lets one more allocation succeed than the last, so the failure moves step by step
    // through the command until it completes.
    for (long failAfter = 0; failAfter < 40; ++failAfter) {
      // Every pass starts from a fresh engine and page. The layer's slots are emptied once the
      // images are handed over, so that it keeps no pointers to them.
      reditSlots = layer.slots();
      layer.slots() = {};
      reditResetEngine();
      ASSERT_EQ(layer.Create(96, 64), 0);
      DrawPage(layer.image(), 7);
      ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
      ASSERT_EQ(layer.Send(REDIT_ADD), 0);
      // Previous, apply and cancel need a pick to work on. Previous also needs that pick ended and
      // add mode chosen again, since it is refused while the open pick holds something.
      if (c.code != REDIT_WINDOW && c.code != REDIT_POLYGON) {
        reditWindow w{Window(3, 3, 50, 40)};
        ASSERT_EQ(layer.Send(REDIT_WINDOW, &w), 0);
        if (c.code == REDIT_PREVIOUS) {
          ASSERT_EQ(layer.Send(REDIT_APPLY), 0);
          ASSERT_EQ(layer.Send(REDIT_ADD), 0);
        }
      }
      rastkit::OwnedImage whole(Union(layer.image(), layer.pick()));
      gPoint v[] = {{2, 2}, {60, 5}, {30, 50}, {2, 2}};
      reditWindow window{Window(10, 10, 70, 50)};
      reditPolygon polygon{};
      polygon.poly = {Window(2, 2, 60, 50), 4, 1, 0, v};
      void* record = c.code == REDIT_WINDOW    ? static_cast<void*>(&window)
                     : c.code == REDIT_POLYGON ? static_cast<void*>(&polygon)
                                               : nullptr;
      // The limit is set around this one command only, because building the references allocates
      // too. The lending calls inside Send run under it as well, and their status is not reported.
      KitFailAllocationsAfter(failAfter);
      std::int32_t status = layer.Send(c.code, record);
      KitFailAllocationsAfter(-1);
      ASSERT_TRUE(status == 0 || status == 27) << c.code << " after " << failAfter << ": " << status;
      rastkit::OwnedImage now(Union(layer.image(), layer.pick()));
      ASSERT_TRUE(SamePixels(now.get(), whole.get())) << c.code << " after " << failAfter;
      // Once the command completes, a higher limit would only repeat the same run.
      if (status == 0) break;
    }
  }
}
