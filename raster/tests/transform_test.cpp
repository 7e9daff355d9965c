// Transforms of the pick: what C, P and W1 hold after each command against references built
// pixel by pixel (shifts, arrays) or by the kit's own call on the pick (rotations, scalings,
// mirrors); UNDO and PREVIOUS afterwards; the whole-pick path; the scaled selection; bad
// record values; memory failing at every allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "redit_fixture.h"

namespace {

// The image shifted by whole pixels (pixels shifted out are lost).
rastImage Shifted(rastImage image, int dx, int dy) {
  // Starts as a blank image of the same size, so the caller owns a new image and the source is
  // left alone.
  rastImage out = rastAllocRegisterImage(image);
  std::vector<std::string> rows = Pixels(image);
  for (int y = 0; y < static_cast<int>(rows.size()); ++y)
    for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
      int tx = x + dx, ty = y + dy;
      // On a page 96 wide, x = 90 shifted by 10 lands on 100 and is dropped instead of wrapping
      // round.
      if (rows[y][x] == '#' && tx >= 0 && ty >= 0 && tx < static_cast<int>(rows[y].size()) &&
          ty < static_cast<int>(rows.size()))
        rastSetRowRun(out, ty, tx, tx, 1);
    }
  return out;
}

// Takes over source and frees it, so a freshly made image can be passed directly; an image still
// needed must not be.
void OrInto(rastImage target, rastImage source) {
  rastOrImage(target, source, 0);
  rastFreeImage(source);
}

// Works on a copy, so both arguments stay as they were and the caller frees the result.
rastImage Minus(rastImage a, rastImage b) {
  rastImage out = rastCopyImage(a);
  rastAndNotImage(out, b, 0);
  return out;
}

rastImage Intersection(rastImage a, rastImage b) {
  rastImage out = rastAllocRegisterImage(a);
  rastImageAndImage(out, a, b);
  return out;
}

// One record of each command, zeroed. A case fills the one it needs and RecordOf finds it again by
// the command's code.
struct Records {
  reditMove move{};
  reditCopy copy{};
  reditRotate rotate{};
  reditScale scale{};
  reditMirror mirror{};
  reditRectArray rect{};
  reditPolarArray polar{};
};

// One transform, told twice: set fills the record for the engine, and expected builds the same
// result from the picked pixels without the engine. The image returned by expected is new and
// belongs to the caller.
struct Case {
  const char* name;
  std::int32_t code;
  bool keepsPick;  // the picked raster stays in place
  std::function<void(Records&)> set;
  std::function<rastImage(rastImage pick)> expected;  // the transformed pick
};

const double kPi = std::numbers::pi;

std::vector<Case> Cases() {
  return {
      {"move truncates each coordinate", REDIT_MOVE, false,
       [](Records& r) {
         // Truncating first gives 20 - 10 = 10 and 5 - 5 = 0. Subtracting first would give 9.2 and
         // 0.7, so the order shows in the result.
         r.move = {{10.9, 5.2}, {20.1, 5.9}, 0};
       },
       [](rastImage p) { return Shifted(p, 10, 0); }},
      {"move preserving", REDIT_MOVE, true,
       [](Records& r) {
         r.move = {{0, 0}, {-7, 12}, 1};
       },
       [](rastImage p) { return Shifted(p, -7, 12); }},
      {"move off the image", REDIT_MOVE, false,
       [](Records& r) {
         // The page is 96 wide, so nothing is left of the pick. PREVIOUS has a case of its own for
         // this.
         r.move = {{0, 0}, {500, 0}, 0};
       },
       [](rastImage p) { return rastAllocRegisterImage(p); }},
      {"copy", REDIT_COPY, true,
       [](Records& r) {
         // From (1, 1) to (30, -4) is a shift of 29 and -5.
         r.copy = {{1, 1}, {30, -4}};
       },
       [](rastImage p) { return Shifted(p, 29, -5); }},
      {"rotate", REDIT_ROTATE, false,
       [](Records& r) {
         r.rotate = {0.3, {40, 30}, 0};
       },
       [](rastImage p) {
         gPoint c{40, 30};
         return rastRotateImageData(p, &c, 0.3, 1);
       }},
      {"rotate preserving a quarter turn", REDIT_ROTATE, true,
       [](Records& r) {
         // (48, 32) is the middle of the 96 x 64 page.
         r.rotate = {kPi / 2, {48, 32}, 1};
       },
       [](rastImage p) {
         gPoint c{48, 32};
         return rastRotateImageData(p, &c, kPi / 2, 1);
       }},
      {"scale", REDIT_SCALE, false,
       [](Records& r) {
         // Unequal factors, so that exchanging the two directions would be noticed.
         r.scale = {0.5, 2, {20, 20}, 0};
       },
       [](rastImage p) {
         gPoint c{20, 20};
         return rastScaleImageData(p, &c, 0.5, 2, 1);
       }},
      {"mirror", REDIT_MIRROR, false,
       [](Records& r) {
         r.mirror = {0.7, {48, 32}, 0};
       },
       [](rastImage p) {
         gPoint c{48, 32};
         return rastMirrorImageData(p, &c, 0.7, 1);
       }},
      {"rectangular array", REDIT_RECT_ARRAY, true,
       [](Records& r) {
         // Three columns 25 apart and two rows 20 apart. The item at column 0 and row 0 is the
         // pick itself, and the farthest is shifted by (50, 20).
         r.rect = {3, 2, 25, 20};
       },
       [](rastImage p) {
         rastImage out = rastAllocRegisterImage(p);
         for (int c = 0; c < 3; ++c)
           for (int row = 0; row < 2; ++row) OrInto(out, Shifted(p, 25 * c, 20 * row));
         return out;
       }},
      {"rectangular array of no items", REDIT_RECT_ARRAY, true,
       [](Records& r) {
         // Counts of zero and below are not refused: the pick stays as it is.
         r.rect = {0, -3, 25, 20};
       },
       [](rastImage p) { return rastCopyImage(p); }},
      {"polar array rotating", REDIT_POLAR_ARRAY, true,
       [](Records& r) {
         r.polar = {3, {48, 32}, {60, 32}, 0.5, 1};
       },
       [](rastImage p) {
         rastImage out = rastCopyImage(p);
         gPoint c{48, 32};
         // Items are turned by 0.5 and 1.0, each from the original pick. Turning the previous item
         // again would add up the rounding of pixels.
         for (int i = 1; i < 3; ++i) OrInto(out, rastRotateImageData(p, &c, 0.5 * i, 1));
         return out;
       }},
      {"polar array keeping orientation", REDIT_POLAR_ARRAY, true,
       [](Records& r) {
         r.polar = {4, {48, 32}, {60, 32}, kPi / 2, 0};
       },
       [](rastImage p) {
         // The reference point travels counter-clockwise (as seen) in quarter turns.
         rastImage out = rastAllocRegisterImage(p);
         // The point (60, 32) circles (48, 32) at radius 12 through (48, 20), (36, 32) and (48,
         // 44). Rows count downwards, so the first step goes up; each shift is the new position
         // less (60, 32).
         for (auto [dx, dy] : {std::pair{0, 0}, {-12, -12}, {-24, 0}, {-12, 12}}) OrInto(out, Shifted(p, dx, dy));
         return out;
       }},
      {"polar array of one item", REDIT_POLAR_ARRAY, true,
       [](Records& r) {
         // The single item is the pick, so the angle of 1 must have no effect.
         r.polar = {1, {48, 32}, {60, 32}, 1, 1};
       },
       [](rastImage p) { return rastCopyImage(p); }},
  };
}

// The polar record is the default, so a new command needs a line of its own here or it would be
// sent the wrong record.
void* RecordOf(Records& r, std::int32_t code) {
  switch (code) {
    case REDIT_MOVE: return &r.move;
    case REDIT_COPY: return &r.copy;
    case REDIT_ROTATE: return &r.rotate;
    case REDIT_SCALE: return &r.scale;
    case REDIT_MIRROR: return &r.mirror;
    case REDIT_RECT_ARRAY: return &r.rect;
    default: return &r.polar;
  }
}

// Holds two references for each start: raster, the page before the pick, and picked, the pixels
// the window took. Tests that run many cases call Start again for each, so that no case inherits
// the state of another.
class TransformTest : public ReditTest {
 protected:
  void SetUp() override {
    ReditTest::SetUp();
    Start();
  }
  void TearDown() override {
    Forget();
    ReditTest::TearDown();
  }
  void Forget() {
    rastFreeImage(raster);
    rastFreeImage(picked);
    // Cleared so that a second call, from Start or from TearDown, does not free the same images
    // again.
    raster = picked = nullptr;
  }
  // A fresh engine with a page and a window picked out of it.
  void Start() {
    Forget();
    // The engine works on the global slots, so the layer's are moved there before the reset. The
    // layer's own copy is emptied, or it would go on holding images the reset has dealt with.
    reditSlots = layer.slots();
    layer.slots() = {};
    reditResetEngine();
    ASSERT_EQ(layer.Create(96, 64), 0);
    DrawPage(layer.image(), 11);
    // This box covers columns 12 to 17 and rows 8 to 10, inside the window picked below, so the
    // pick has whole marks in it whatever the page holds.
    Draw(layer.image(), {"######", "#....#", "######"}, 12, 8);
    raster = rastCopyImage(layer.image());
    ASSERT_EQ(Pick(Window(8, 4, 40, 30)), 0);
    picked = rastCopyImage(layer.pick());
    ASSERT_FALSE(rastImageIsAllWhite(picked));
  }
  std::int32_t Pick(gExtents window) {
    // A plain expectation, because gtest's ASSERT macros return without a value and do not compile
    // in a function that returns one. The window's status goes back to the caller to check.
    EXPECT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
    EXPECT_EQ(layer.Send(REDIT_ADD), 0);
    reditWindow w{window};
    return layer.Send(REDIT_WINDOW, &w);
  }
  rastImage raster = nullptr;
  rastImage picked = nullptr;
};

TEST_F(TransformTest, EachTransformLeavesTheRasterThePickAndTheCoveredPixels) {
  for (const Case& c : Cases()) {
    for (int after : {0, 1}) {  // 0: UNDO, 1: PREVIOUS
      SCOPED_TRACE(std::string(c.name) + (after ? " then previous" : " then undo"));
      Start();
      Records r;
      c.set(r);
      rastImage moved = c.expected(picked);
      // What the transform must not touch: the whole raster if the pick stays in place, otherwise
      // the raster without it.
      rastImage base = c.keepsPick ? rastCopyImage(raster) : Minus(raster, picked);
      rastImage whole = Union(base, moved);
      // Pixels belonging both to the moved pick and to what lies under it. Without them, taking
      // the moved pick out of the raster later would leave holes in the marks it covers.
      rastImage covered = Intersection(moved, base);
      ASSERT_EQ(layer.Send(c.code, RecordOf(r, c.code)), 0);
      // Unlike after an ordinary pick, the moved pixels are in the current image and in the pick
      // at once.
      EXPECT_TRUE(SamePixels(layer.image(), whole));
      EXPECT_TRUE(SamePixels(layer.pick(), moved));
      EXPECT_TRUE(SamePixels(layer.work1(), covered));
      EXPECT_EQ(gRedit.wholeChanged, 0);
      if (after == 0) {
        ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
        EXPECT_TRUE(SamePixels(layer.image(), raster));
      } else {
        // Starts a new round of picking, so that PREVIOUS has to bring the moved pixels back from
        // what the engine remembers.
        ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
        ASSERT_EQ(layer.Send(REDIT_ADD), 0);
        // A pick that was moved off the page leaves nothing to pick again, which is status 14.
        if (rastImageIsAllWhite(moved)) {
          EXPECT_EQ(layer.Send(REDIT_PREVIOUS), 14);
        } else {
          ASSERT_EQ(layer.Send(REDIT_PREVIOUS), 0);
          EXPECT_TRUE(SamePixels(layer.pick(), moved));
          // The moved pixels leave the raster but the covered ones stay, and this gives exactly
          // the base.
          EXPECT_TRUE(SamePixels(layer.image(), base));
        }
      }
      for (rastImage image : {moved, base, whole, covered}) rastFreeImage(image);
    }
  }
}

TEST_F(TransformTest, MovingTheWholePickLeavesThePickEmpty) {
  // Gives the fixture's window back first, so that REDIT_ALL starts from the full raster.
  ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  ASSERT_EQ(layer.Send(REDIT_ALL), 0);
  reditMove move{{0, 0}, {-3, 4}, 0};
  ASSERT_EQ(layer.Send(REDIT_MOVE, &move), 0);
  rastkit::OwnedImage shifted(Shifted(raster, -3, 4));
  EXPECT_TRUE(SamePixels(layer.image(), shifted.get()));
  // With everything picked the result goes into the raster alone and wholeChanged is set, whereas
  // a partial pick stays in the pick and leaves it 0.
  EXPECT_TRUE(rastImageIsAllWhite(layer.pick()));
  EXPECT_EQ(gRedit.wholeChanged, 1);
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  // The shift pushed three columns and four rows off the page. UNDO must bring those back too, so
  // shifting in the opposite direction would not do.
  EXPECT_TRUE(SamePixels(layer.image(), raster));
}

TEST_F(TransformTest, WithoutPicksTheCommandsDoNothing) {
  ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  reditMove move{{0, 0}, {5, 5}, 0};
  // No pick is not an error: the status is 0 and the raster is the same.
  ASSERT_EQ(layer.Send(REDIT_MOVE, &move), 0);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
}

TEST_F(TransformTest, BadRecordValuesChangeNothing) {
  // One value is not a number; the other is finite but far beyond any pixel position, so a test
  // for finite values alone would let it through.
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), 1e300};
  for (const Case& c : Cases()) {
    Records r;
    c.set(r);
    // Pointers into the record itself: a value written through one is what the command receives.
    // Each field is put back afterwards, so just one is bad at a time.
    std::vector<double*> fields;
    switch (c.code) {
      case REDIT_MOVE: fields = {&r.move.point1.x, &r.move.point1.y, &r.move.point2.x, &r.move.point2.y}; break;
      case REDIT_COPY: fields = {&r.copy.point1.x, &r.copy.point1.y, &r.copy.point2.x, &r.copy.point2.y}; break;
      case REDIT_ROTATE: fields = {&r.rotate.angle, &r.rotate.point.x, &r.rotate.point.y}; break;
      case REDIT_SCALE: fields = {&r.scale.scanline, &r.scale.pixel, &r.scale.point.x, &r.scale.point.y}; break;
      case REDIT_MIRROR: fields = {&r.mirror.angle, &r.mirror.point.x, &r.mirror.point.y}; break;
      case REDIT_RECT_ARRAY: fields = {&r.rect.xtran, &r.rect.ytran}; break;
      default:
        fields = {&r.polar.basePoint.x, &r.polar.basePoint.y, &r.polar.dataPoint.x, &r.polar.dataPoint.y,
                  &r.polar.angle};
    }
    for (double* field : fields)
      for (double value : bad) {
        SCOPED_TRACE(c.name);
        double saved = *field;
        *field = value;
        EXPECT_EQ(layer.Send(c.code, RecordOf(r, c.code)), 24) << value;
        *field = saved;
        // A refusal must keep the pick as well, not give it back to the raster. That is also why
        // the cases can follow one another without a new start.
        EXPECT_TRUE(SamePixels(layer.pick(), picked));
        rastkit::OwnedImage u(Union(layer.image(), layer.pick()));
        EXPECT_TRUE(SamePixels(u.get(), raster));
      }
  }
  // Zero is finite but leaves the scaled pick no size, so it is refused like the others.
  reditScale zero{0, 1, {0, 0}, 0};
  EXPECT_EQ(layer.Send(REDIT_SCALE, &zero), 24);
  reditScaleSelection selection{Window(0, 0, 10, 10), 1, 1, 200, 200, 10, 10, 0, 0};
  for (double* field : {&selection.window.xmax, &selection.pixel, &selection.angle, &selection.rowDpi}) {
    double saved = *field;
    *field = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(layer.Send(REDIT_SCALE_SELECTION, &selection), 24);
    *field = saved;
  }
  EXPECT_TRUE(SamePixels(layer.pick(), picked));
}

// Counts no page can hold: a step shorter than a pixel never moves the copy off the page, and
// polar items beyond the pixels of their circle only repeat; 2^31 of either used to run for
// hours. The record is refused and nothing changes.
TEST_F(TransformTest, ArrayCountsThePageCannotHoldChangeNothing) {
  const std::int32_t many = std::numeric_limits<std::int32_t>::max();
  // The steps are 0.5, -0.9 and 0 pixels. In the last record the second row would fall on the
  // first, so even a count of two is refused with a step of zero.
  reditRectArray rects[] = {{1, many, 0, 0.5}, {many, 1, -0.9, 20}, {many, many, 0, 0}, {2, 2, 25, 0}};
  // At radius 12 the circle is about 75 pixels round, and even through the page's corners, at
  // radius 57.7, it is about 362, so 2000 items must repeat. In the second record the two points
  // coincide and the circle has no length at all.
  reditPolarArray polars[] = {
      {many, {48, 32}, {60, 32}, 0.5, 1}, {many, {48, 32}, {48, 32}, 1e-9, 0}, {2000, {48, 32}, {60, 32}, 0.001, 1}};
  auto unchanged = [&] {
    EXPECT_TRUE(SamePixels(layer.pick(), picked));
    rastkit::OwnedImage u(Union(layer.image(), layer.pick()));
    EXPECT_TRUE(SamePixels(u.get(), raster));
  };
  for (reditRectArray& r : rects) {
    EXPECT_EQ(layer.Send(REDIT_RECT_ARRAY, &r), 24) << r.ncols << " x " << r.nrows;
    unchanged();
  }
  for (reditPolarArray& r : polars) {
    EXPECT_EQ(layer.Send(REDIT_POLAR_ARRAY, &r), 24) << r.nitems;
    unchanged();
  }
  // Counts past the page edge still run: the copies beyond it are white.
  reditRectArray off{2, 1000, 25, 40};
  EXPECT_EQ(layer.Send(REDIT_RECT_ARRAY, &off), 0);
}

TEST_F(TransformTest, MemoryFailingAtEveryAllocationLosesNoPixel) {
  for (const Case& c : Cases()) {
    bool done = false;
    // Each round starts afresh and fails one allocation later, until the command succeeds. Without
    // a success in 200 rounds done stays false and the test fails.
    for (long failAfter = 0; !done && failAfter < 200; ++failAfter) {
      SCOPED_TRACE(std::string(c.name) + " failing after " + std::to_string(failAfter));
      Start();
      Records r;
      c.set(r);
      KitFailAllocationsAfter(failAfter);
      std::int32_t status = layer.Send(c.code, RecordOf(r, c.code));
      // Switched off at once, since the checks and the repeated command below need memory.
      KitFailAllocationsAfter(-1);
      ASSERT_TRUE(status == 0 || status == 27 || status == 1) << status;
      // The pixels are not compared after a shutdown; the next round's Start resets the engine.
      if (status == 1) continue;  // shut down: nothing further runs
      if (status == 0) {
        done = true;
        continue;
      }
      rastkit::OwnedImage u(Union(layer.image(), layer.pick()));
      // A failure must leave no lasting state behind: after a cancel, the same pick and the same
      // command have to succeed.
      EXPECT_TRUE(SamePixels(u.get(), raster));
      // The engine goes on working.
      ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
      ASSERT_EQ(Pick(Window(8, 4, 40, 30)), 0);
      ASSERT_EQ(layer.Send(c.code, RecordOf(r, c.code)), 0);
    }
    EXPECT_TRUE(done) << c.name;
  }
}

// Whole-pick and scale-selection memory failures.
TEST_F(TransformTest, MemoryFailingInTheWholePickAndTheScaledSelection) {
  // 0 turns the whole page, 1 makes a scaled selection of it. Both have REDIT_ALL before them, and
  // the allocations for that are made before the failure is armed.
  for (int which : {0, 1}) {
    bool done = false;
    for (long failAfter = 0; !done && failAfter < 200; ++failAfter) {
      Start();
      ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
      ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
      ASSERT_EQ(layer.Send(REDIT_ADD), 0);
      ASSERT_EQ(layer.Send(REDIT_ALL), 0);
      reditRotate rotate{0.4, {48, 32}, 0};
      reditScaleSelection selection{Window(0, 0, 60, 40), 1, 1, 300, 300, 80, 120, 1, 0};
      KitFailAllocationsAfter(failAfter);
      std::int32_t status =
          which == 0 ? layer.Send(REDIT_ROTATE, &rotate) : layer.Send(REDIT_SCALE_SELECTION, &selection);
      KitFailAllocationsAfter(-1);
      ASSERT_TRUE(status == 0 || status == 27 || status == 1) << which << " after " << failAfter << ": " << status;
      // Both outcomes other than 27 skip the comparison: after a success the raster may have
      // changed on purpose, and after a shutdown there is nothing to compare.
      if (status == 27) {
        rastkit::OwnedImage u(Union(layer.image(), layer.pick()));
        EXPECT_TRUE(SamePixels(u.get(), raster)) << which << " after " << failAfter;
      }
      done = status == 0;
    }
    EXPECT_TRUE(done);
  }
}

TEST_F(TransformTest, ScaledSelectionSizesWindowsAndRefusals) {
  // At factor 2, 150 columns hold 75 pixels of the window, so xmax falls from 100 to 75. In the
  // same way 50 rows hold 25, and ymin rises to 60 - 25 = 35. The angle is compared exactly:
  // 1.5707963 is too far from a quarter turn to exchange the sides.
  struct SelCase {
    const char* name;
    reditScaleSelection record;
    std::int32_t status;
    std::uint32_t rows, columns;
    double xmax, ymin;  // the window afterwards
  } cases[] = {
      {"fit to a window of no width", {Window(10, 10, 10, 40), 1, 1, 300, 300, 50, 50, 1, 0}, 29, 0, 0, 10, 10},
      {"a zero factor", {Window(10, 10, 40, 40), 0, 1, 300, 300, 50, 50, 0, 0}, 29, 0, 0, 40, 10},
      {"a window too wide is shrunk", {Window(0, 0, 100, 20), 2, 2, 300, 300, 40, 150, 0, 0}, 0, 40, 150, 75, 0},
      {"a window too high is shrunk from the top",
       {Window(0, 0, 20, 60), 2, 2, 300, 300, 50, 40, 0, 0},
       0,
       50,
       40,
       20,
       35},
      {"exactly a quarter turn exchanges the sides",
       {Window(0, 0, 50, 40), 1, 1, 300, 300, 100, 200, 1, 1.5707963267948966},
       0,
       200,
       100,
       50,
       0},
      {"nearly a quarter turn keeps them",
       {Window(0, 0, 50, 40), 1, 1, 300, 300, 100, 200, 1, 1.5707963},
       0,
       100,
       200,
       50,
       0},
  };
  // Taken by reference, because the command writes the shrunk window back into the record and the
  // checks read it there.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    ASSERT_EQ(layer.Send(REDIT_SCALE_SELECTION, &c.record), c.status);
    // The raster is whole in the current image either way.
    EXPECT_TRUE(SamePixels(layer.image(), raster));
    EXPECT_EQ(c.record.window.xmax, c.xmax);
    EXPECT_EQ(c.record.window.ymin, c.ymin);
    // A refusal also gives the fixture's pick back, leaving no scaled selection and an empty pick.
    if (c.status != 0) {
      EXPECT_EQ(gRedit.selectionScaled, 0);
      EXPECT_TRUE(rastImageIsAllWhite(layer.pick()));
      continue;
    }
    EXPECT_EQ(gRedit.selectionScaled, 1);
    // While a selection is scaled, this work image has the size of the selection and not of the
    // page.
    EXPECT_EQ(rastGetImageHeight(layer.work1()), c.rows);
    EXPECT_EQ(rastGetImageWidth(layer.work1()), c.columns);
    EXPECT_EQ(rastGetImageRowDPI(layer.work1()), 300);
    // Cancelling gives back a work image of the raster's size.
    ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
    EXPECT_EQ(gRedit.selectionScaled, 0);
    EXPECT_EQ(rastGetImageWidth(layer.work1()), rastGetImageWidth(layer.image()));
  }
}

TEST_F(TransformTest, ScaledSelectionAtScaleOneHoldsTheWindowOfThePick) {
  reditScaleSelection selection{Window(5, 5, 45, 35), 1, 1, 200, 200, 30, 40, 0, 0};
  ASSERT_EQ(layer.Send(REDIT_SCALE_SELECTION, &selection), 0);
  std::vector<std::string> want, pick = Pixels(picked);
  // The window's far sides are not included: columns 5 to 44 and rows 5 to 34 fill the 40 x 30
  // selection exactly. The rows come from the pick, so marks of the raster that were not picked
  // must not appear.
  for (int y = 5; y < 35; ++y) want.push_back(pick[y].substr(5, 40));
  EXPECT_EQ(Pixels(layer.work1()), want);
  // Later drawing goes to the selection as long as it is open.
  EXPECT_EQ(gRedit.drawTarget, layer.work1());
}

}  // namespace

namespace {

// Gives null if the file cannot be opened; otherwise the caller owns the image. Callers check for
// null before they read pixels.
rastImage ReadBack(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  rastImage image = rastImportImage(f, 0, nullptr, nullptr, nullptr, 0);
  std::fclose(f);
  return image;
}

TEST_F(TransformTest, SavedSelectionIsTheScaledWindowTurnedByItsAngle) {
  const std::string path = testing::TempDir() + "/selection.tif";
  reditSaveSelection save{};
  std::snprintf(save.fn, sizeof save.fn, "%s", path.c_str());
  save.fmt = 10;
  EXPECT_EQ(layer.Send(REDIT_SAVE_SELECTION, &save), 7);  // no scaled selection
  reditScaleSelection selection{Window(5, 5, 45, 35), 1, 1, 200, 200, 30, 40, 0, 0};
  ASSERT_EQ(layer.Send(REDIT_SCALE_SELECTION, &selection), 0);
  // Copied before saving, because a successful save closes the selection and gives the work image
  // the raster's size again.
  std::vector<std::string> scaled = Pixels(layer.work1());
  ASSERT_EQ(layer.Send(REDIT_SAVE_SELECTION, &save), 0);
  rastkit::OwnedImage written(ReadBack(path));
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(Pixels(written.get()), scaled);
  EXPECT_EQ(gRedit.selectionScaled, 0);
  EXPECT_EQ(rastGetImageWidth(layer.work1()), rastGetImageWidth(layer.image()));
  // A quarter turn exactly: the selection is made with its sides exchanged and written turned.
  reditScaleSelection turned{Window(5, 5, 45, 35), 1, 1, 200, 200, 40, 30, 1, 1.5707963267948966};
  ASSERT_EQ(layer.Send(REDIT_SCALE_SELECTION, &turned), 0);
  // The record asks for 40 rows and 30 columns. The selection is made 30 high and 40 wide, and
  // turning it while writing gives the 40 x 30 asked for.
  ASSERT_EQ(rastGetImageHeight(layer.work1()), 30u);
  ASSERT_EQ(layer.Send(REDIT_SAVE_SELECTION, &save), 0);
  written.reset(ReadBack(path));
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(rastGetImageHeight(written.get()), 40u);
  EXPECT_EQ(rastGetImageWidth(written.get()), 30u);
  // An empty name or a file that cannot be made is 19 and changes nothing: the scaled
  // selection stays, and a retry under a sound name writes it.
  ASSERT_EQ(layer.Send(REDIT_SCALE_SELECTION, &selection), 0);
  // The file from the earlier save is removed, so that reading it back at the end proves the retry
  // wrote it.
  std::remove(path.c_str());
  for (const char* bad : {"", "/nonexistent/dir/selection.tif"}) {
    std::snprintf(save.fn, sizeof save.fn, "%s", bad);
    EXPECT_EQ(layer.Send(REDIT_SAVE_SELECTION, &save), 19) << bad;
    // Unlike a successful save, a failed one must keep the selection open, or the retry below
    // would have nothing to write.
    EXPECT_EQ(gRedit.selectionScaled, 1) << bad;
    EXPECT_EQ(Pixels(layer.work1()), scaled) << bad;
  }
  std::snprintf(save.fn, sizeof save.fn, "%s", path.c_str());
  ASSERT_EQ(layer.Send(REDIT_SAVE_SELECTION, &save), 0);
  written.reset(ReadBack(path));
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(Pixels(written.get()), scaled);
  std::remove(path.c_str());
}

}  // namespace
