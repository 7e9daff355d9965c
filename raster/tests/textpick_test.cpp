// Text picks in a window and along a line through stand-in selection entries and a stand-in
// CAD driver: the corrected character sizes, the length thresholds that make linework,
// characters crossing the region's border, the driver's failures and memory failing at
// every allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fake_selection.h"
#include "rastkit/kitalloc.h"
#include "redit_fixture.h"

namespace {

// Sides are counted between the outermost pixels: 6 columns give 5 and 8 rows give 7. Limits of 3
// to 9 therefore accept this character, and raising the maximum keeps it accepted.
const std::vector<std::string> kChar(8, "######");  // sides 5 x 7

// Keeps each kind of mark in an image of its own, so that a test can OR together exactly the marks
// it expects in the pick. The sum of them, raster, is the reference for lost pixels: after a pick,
// the current image and the pick together must still give it.
class TextPickTest : public ReditTest {
 protected:
  void SetUp() override {
    ReditTest::SetUp();
    // The fake's entities and status are global, so what an earlier test left there is wiped
    // before the fakes are installed.
    gFake = {};
    override_ = std::make_unique<ReditServicesOverride>(FakeServices());
    ASSERT_EQ(layer.Create(120, 80), 0);
    chars = rastAllocRegisterImage(layer.image());
    for (int x : {20, 30, 40}) Draw(chars, kChar, x, 20);
    line = rastAllocRegisterImage(layer.image());
    // 46 wide, more than any character size below; the driver reports 40 pixels of it.
    Draw(line, std::vector<std::string>(3, std::string(46, '#')), 20, 40);
    ring = rastAllocRegisterImage(layer.image());
    rastGC gc = rastAllocGC();
    rastSetGCLineWidth(gc, 2);
    gCirc circle{85, 30, 5};
    rastDrawCircle(ring, &circle, gc);
    rastFreeGC(gc);
    border = rastAllocRegisterImage(layer.image());
    Draw(border, kChar, 7, 30);  // crosses the window's left side
    for (rastImage part : {chars, line, ring, border}) rastOrImage(layer.image(), part, 0);
    // Copied before a command runs, because picking moves pixels out of the current image.
    raster = rastCopyImage(layer.image());
    ASSERT_EQ(layer.Send(REDIT_PICK_CUT), 0);
    ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  }
  void TearDown() override {
    // Dropped by hand: as a member it would otherwise live until the fixture is destroyed, which
    // is after the base TearDown.
    override_.reset();
    for (rastImage image : {raster, chars, line, ring, border}) rastFreeImage(image);
    ReditTest::TearDown();
  }
  // The state a refused or failed pick must leave: the whole raster back in the current image, no
  // pixel in the pick and no pick counted.
  void ExpectUnchanged(const char* what) {
    EXPECT_TRUE(SamePixels(layer.image(), raster)) << what;
    EXPECT_TRUE(rastImageIsAllWhite(layer.pick())) << what;
    EXPECT_EQ(gRedit.pickCount, 0) << what;
  }
  std::unique_ptr<ReditServicesOverride> override_;
  rastImage raster = nullptr, chars = nullptr, line = nullptr, ring = nullptr, border = nullptr;
};

}  // namespace

TEST_F(TextPickTest, CharacterSizesAreCorrectedInTheCallersRecord) {
  // Reversed sizes are exchanged, and equal ones get a maximum one higher, so 12 and 12 become 12
  // and 13. A window of 100 x 20 also limits the minimum to its shorter side less one (50 becomes
  // 19) and the maximum to its longer side less one (200 becomes 99).
  struct Case {
    std::uint32_t min, max, wantMin, wantMax;
  } cases[] = {
      {30, 10, 10, 30}, {12, 12, 12, 13}, {50, 60, 19, 60}, {5, 200, 5, 99}, {0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    reditTextWindow window{Window(10, 10, 110, 30), c.min, c.max};  // 100 x 20
    ASSERT_EQ(layer.Send(REDIT_TEXTWINDOW, &window), 0);
    EXPECT_EQ(window.CharSizeMin, c.wantMin) << c.min << " " << c.max;
    EXPECT_EQ(window.CharSizeMax, c.wantMax) << c.min << " " << c.max;
    // The same exchange and the same step for equal sizes apply here, but 50 and 60 or 5 and 200
    // come back as they were given.
    reditTextLine along{{10, 10, 110, 10}, c.min, c.max};  // not limited by a window
    ASSERT_EQ(layer.Send(REDIT_TEXTLINE, &along), 0);
    EXPECT_EQ(along.CharSizeMin, std::min(c.min, c.max)) << c.min << " " << c.max;
    EXPECT_EQ(along.CharSizeMax, c.min == c.max ? c.max + 1 : std::max(c.min, c.max)) << c.min << " " << c.max;
    // Cancelling ends the picking, so adding has to be switched on again before the next case.
    ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
    ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  }
  // A window of no height is accepted with status 0 and picks nothing.
  reditTextWindow flat{Window(10, 10, 110, 10), 3, 9};
  EXPECT_EQ(layer.Send(REDIT_TEXTWINDOW, &flat), 0);
  EXPECT_TRUE(rastImageIsAllWhite(layer.pick()));
}

TEST_F(TextPickTest, LineworkLongerThanACharacterGoesBackAndTheRestIsPicked) {
  // The driver finds the line (length 40) and the ring (radius 5, length 31.4159265359).
  struct Case {
    std::uint32_t max;
    bool linePicked, ringPicked;
  } cases[] = {{9, false, false}, {10, false, true}, {30, false, true}, {40, true, true}};
  // The line goes back while its reported length exceeds the maximum: 40 > 30 returns it, 40 > 40
  // does not. The ring stays picked at 10 and 30 although it is 31.4 long, and goes back at 9, so
  // a circle is not judged by its plain length; its diameter is 10.
  for (const Case& c : cases) {
    // The entities lie on the drawn marks: row 41 is the middle of the line's rows 40 to 42, and
    // the ring has the centre, radius and width used in SetUp.
    gFake.entities = {{1, 20, 41, 60, 41, 3}, {3, 85, 30, 5, 2}};
    reditTextWindow window{Window(10, 10, 110, 50), 3, c.max};
    ASSERT_EQ(layer.Send(REDIT_TEXTWINDOW, &window), 0) << c.max;
    // The border character is in no expected pick, because it crosses the window's left side at x
    // = 10 with columns 7 to 12.
    rastImage want = rastCopyImage(chars);
    if (c.linePicked) rastOrImage(want, line, 0);
    if (c.ringPicked) rastOrImage(want, ring, 0);
    EXPECT_TRUE(SamePixels(layer.pick(), want)) << c.max;
    EXPECT_TRUE(SamePixels(layer.work2(), want)) << c.max;
    // Disjoint images whose union is the raster mean that no pixel was lost and none is held
    // twice.
    EXPECT_TRUE(Disjoint(layer.image(), layer.pick())) << c.max;
    rastImage u = Union(layer.image(), layer.pick());
    EXPECT_TRUE(SamePixels(u, raster)) << c.max;
    rastFreeImage(u);
    rastFreeImage(want);
    ASSERT_EQ(layer.Send(REDIT_UNPICK), 0);
    EXPECT_TRUE(SamePixels(layer.image(), raster)) << c.max;
    ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
    ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  }
}

TEST_F(TextPickTest, DashedAndFlaggedKindsCountAsLinework) {
  // These are kind 1 with 16, 256 or both added. Each must still be measured as a line, so its
  // length of 40 exceeds 30 and it goes back. The ring has no entity here and stays picked.
  for (std::int32_t kind : {17, 257, 273}) {
    gFake.entities = {{kind, 20, 41, 60, 41, 3}};
    reditTextWindow window{Window(10, 10, 110, 50), 3, 30};
    ASSERT_EQ(layer.Send(REDIT_TEXTWINDOW, &window), 0);
    rastImage want = Union(chars, ring);
    EXPECT_TRUE(SamePixels(layer.pick(), want)) << kind;
    rastFreeImage(want);
    ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
    ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  }
}

TEST_F(TextPickTest, TextAlongALineTakesTheCharactersInsideItsBand) {
  rastImage page = rastAllocRegisterImage(raster);
  // The square at (38, 38) is centred on (40, 40), a point of the line. The one at (30, 40) has
  // corners from 4.2 to 9.9 pixels away from the line, so the band's side runs through it and it
  // must stay behind whole.
  const std::vector<std::string> small(5, "#####");  // sides 4 x 4
  Draw(page, small, 38, 38);                         // on the 45 degree line
  Draw(page, small, 55, 22);                         // far off the band
  Draw(page, small, 30, 40);                         // across the band's side
  // The layer's slots are lent to the global while the page is written into the existing current
  // image, then handed back and the global emptied. From here on the reference is page, not the
  // fixture's raster.
  reditSlots = layer.slots();
  rastClearImage(reditSlots.curImage);
  rastOrImage(reditSlots.curImage, page, 0);
  layer.slots() = reditSlots;
  reditSlots = {};
  reditTextLine along{{20, 20, 60, 60}, 2, 10};
  ASSERT_EQ(layer.Send(REDIT_TEXTLINE, &along), 0);
  rastImage want = rastAllocRegisterImage(raster);
  Draw(want, small, 38, 38);
  EXPECT_TRUE(SamePixels(layer.pick(), want));
  rastImage u = Union(layer.image(), layer.pick());
  EXPECT_TRUE(SamePixels(u, page));
  for (rastImage image : {page, want, u}) rastFreeImage(image);
}

TEST_F(TextPickTest, DriverFailuresGiveTheRegionBack) {
  // The driver's own status reaches the caller. A failed pick leaves adding switched on, so the
  // next window is sent without another REDIT_ADD.
  for (std::int32_t status : {24, 27}) {
    gFake.cadStatus = status;
    reditTextWindow window{Window(10, 10, 110, 50), 3, 30};
    EXPECT_EQ(layer.Send(REDIT_TEXTWINDOW, &window), status);
    ExpectUnchanged("driver failed");
  }
  gFake.cadStatus = 20;  // nothing left to vectorise: the characters are picked
  reditTextWindow window{Window(10, 10, 110, 50), 3, 30};
  ASSERT_EQ(layer.Send(REDIT_TEXTWINDOW, &window), 0);
  EXPECT_FALSE(rastImageIsAllWhite(layer.pick()));
}

TEST_F(TextPickTest, MissingEntriesGive24AndChangeNothing) {
  ReditServices partial = FakeServices();
  partial.cadConvert = nullptr;
  ReditServicesOverride missing{partial};
  reditTextWindow window{Window(10, 10, 110, 50), 3, 30};
  EXPECT_EQ(layer.Send(REDIT_TEXTWINDOW, &window), 24);
  reditTextLine along{{20, 20, 60, 60}, 2, 10};
  EXPECT_EQ(layer.Send(REDIT_TEXTLINE, &along), 24);
  ExpectUnchanged("missing entry");
  // Hides the incomplete table again, so that the 24 below can come only from the coordinate that
  // is not a number.
  ReditServicesOverride fakes{FakeServices()};
  along.SourceLine.x2 = NAN;
  EXPECT_EQ(layer.Send(REDIT_TEXTLINE, &along), 24);
  ExpectUnchanged("bad line");
}

TEST_F(TextPickTest, MemoryFailingAtEveryAllocationLosesNoPixel) {
  for (std::int32_t code : {REDIT_TEXTWINDOW, REDIT_TEXTLINE}) {
    // Moves the failure one allocation further on each round until the command gets through. The
    // limit of 2000 ends the test if it never does.
    for (long failAfter = 0;; ++failAfter) {
      ASSERT_LT(failAfter, 2000) << code;
      gFake.entities = {{1, 20, 41, 60, 41, 3}, {3, 85, 30, 5, 2}, {2, 85, 30, 5, 90, 30, 85, 25, 2}};
      reditTextWindow window{Window(10, 10, 110, 50), 3, 9};
      reditTextLine along{{10, 30, 110, 30}, 3, 9};
      KitFailAllocationsAfter(failAfter);
      // The cast gives both branches of the conditional a common type; two unrelated record
      // pointers would not compile.
      std::int32_t status = layer.Send(code, code == REDIT_TEXTWINDOW ? static_cast<void*>(&window) : &along);
      // Switched off before the checks, which allocate images themselves.
      KitFailAllocationsAfter(-1);
      ASSERT_TRUE(status == 0 || status == 27) << code << " after " << failAfter << ": " << status;
      rastImage now = Union(layer.image(), layer.pick());
      ASSERT_TRUE(SamePixels(now, raster)) << code << " after " << failAfter;
      rastFreeImage(now);
      ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
      ASSERT_TRUE(SamePixels(layer.image(), raster)) << code << " after " << failAfter;
      ASSERT_EQ(layer.Send(REDIT_ADD), 0);
      // Leaves after the cancel and the add, so the second command also starts with adding on and
      // an empty pick.
      if (status == 0) break;
    }
  }
}
