/*
 * Checks how black runs are grouped into connected objects and how these are then sorted into
 * noise, text and drawing. Rasters come from ASCII art, random bitmaps, a drawn page, files or
 * hand-written run lists, and the resulting sets are compared with expected summaries or a
 * reference labelling. A grabbed set belongs to the test until the object search succeeds; from
 * then on the sets returned by the search are freed instead. Failure tests expect a fatal error
 * with its message and job code, and check that memory is given back.
 */
#include "objects/object_grabbing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "objects/object_search.h"
#include "jobs/recognition_parameters.h"
#include "tests/stage_test_support.h"
#include "tests/test_support.h"

namespace {

using vrtest::Bitmap;
using vrtest::FromAscii;
using vrtest::ObjectSummary;

class Grabbing : public VrEngineTest {};

// Chains are the vertical strands of an object: a plain stroke has one, and an object whose arms
// split or meet has more.
std::int32_t ChainCount(const VrObject* o) {
  std::int32_t n = 0;
  for (const VrRunChain* c = o->first_chain; c != nullptr; c = c->next) ++n;
  return n;
}

// The summaries list first and last column, first and last row, then the pixel count. Bridged
// white pixels are counted: the pinhole case has 13 black pixels but expects 15.
struct GrabCase {
  const char* name;
  std::vector<std::string> art;
  std::vector<ObjectSummary> objects;  // sorted by first row, then column
  std::int32_t chains_of_first;
};

// The gap cases mark out the bridging rule. A gap of one pixel is closed in a single row or in a
// slot of two rows, but stays open as a channel of eight rows, and a gap of two pixels stays open
// even in one row. Diagonal contact is enough to join runs.
TEST_F(Grabbing, GroupsRunsInto8ConnectedObjects) {
  std::vector<std::string> tall(40, "#");
  const GrabCase cases[] = {
      {"diagonal neighbours", {"#.", ".#"}, {{0, 1, 0, 1, 2}}, 1},
      {"pinholes bridged", {"#####", "#.#.#", "#####"}, {{0, 4, 0, 2, 15}}, 1},
      {"one-pixel gaps bridged", {"#.#.#"}, {{0, 4, 0, 0, 5}}, 1},
      {"notches of a ragged edge bridged", {"#.#.#", "#####", "#####"}, {{0, 4, 0, 2, 15}}, 1},
      {"white channel between two strokes kept",
       std::vector<std::string>(8, "##.##"),
       {{0, 1, 0, 7, 16}, {3, 4, 0, 7, 16}},
       1},
      {"short slot inside a stroke bridged", {"#####", "##.##", "##.##", "#####"}, {{0, 4, 0, 3, 20}}, 1},
      {"two-pixel gap kept", {"#..#"}, {{0, 0, 0, 0, 1}, {3, 3, 0, 0, 1}}, 1},
      {"empty row splits", {"##", "..", "##"}, {{0, 1, 0, 0, 2}, {0, 1, 2, 2, 2}}, 1},
      {"U shape joins arms", {"#...#", "#...#", "#####"}, {{0, 4, 0, 2, 9}}, 2},
      {"forty rows", tall, {{0, 0, 0, 39, 40}}, 1},
      {"branch", {"..##..", ".#..#.", "#....#"}, {{0, 5, 0, 2, 6}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VrObjectSet* set = vrtest::Grab(FromAscii(c.art));
    ASSERT_NE(set, nullptr);
    vrtest::CheckObjectSet(set);
    EXPECT_EQ(vrtest::Summaries(set->objects), c.objects);
    // This looks at the head of the list, which in the cases with two objects is one of two
    // objects with a single chain.
    EXPECT_EQ(ChainCount(set->objects), c.chains_of_first);
    EXPECT_EQ(set->secondary, nullptr);
    VrFreeObjectSet(set);
  }
}

// Where two arms meet, the joining row goes to one chain only. The left arm takes row 2 and so
// ends there, while the right arm stops at row 1.
TEST_F(Grabbing, UShapeContinuesTheLeftArmAndEndsTheRight) {
  VrObjectSet* set = vrtest::Grab(FromAscii({"#...#", "#...#", "#####"}));
  ASSERT_NE(set, nullptr);
  const VrRunChain* left = set->objects->first_chain;
  const VrRunChain* right = left->next;
  EXPECT_EQ(left->first_row, 0);
  EXPECT_EQ(left->last_row, 2);
  // Runs are indexed by row from the chain's start, so slot 2 is the joining row, which begins at
  // column 0 and spans all 5 columns.
  EXPECT_EQ(left->first_block->run[2][0], 0);
  EXPECT_EQ(left->first_block->run[2][1], 5);
  EXPECT_EQ(right->last_row, 1);
  VrFreeObjectSet(set);
}

TEST_F(Grabbing, FortyRowChainHasThreeBlocks) {
  VrObjectSet* set = vrtest::Grab(Bitmap(FromAscii(std::vector<std::string>(40, ".#"))));
  const VrRunChain* chain = set->objects->first_chain;
  // The last row sits in slot 3 of the third block and slot 4 is still empty, so the two full
  // blocks before it hold 36 rows, 18 in each.
  EXPECT_EQ(chain->first_block->next->next, chain->current_block);
  EXPECT_EQ(chain->current_block->run[3][0], 1);
  EXPECT_EQ(chain->current_block->run[4][1], 0);
  VrFreeObjectSet(set);
}

// A raster without black gives null rather than an empty set, so callers must test the result
// before using it.
TEST_F(Grabbing, WhiteRasterGivesNoSet) {
  EXPECT_EQ(vrtest::Grab(Bitmap(20, 10)), nullptr);
  rastkit::OwnedImage image(rastAllocImage(50, 60));
  EXPECT_EQ(VrObjectGrabberImage(image.get()), nullptr);
}

TEST_F(Grabbing, RandomRastersMatchDenseLabelling) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    // The seed also varies size and fill, so that row ends and densities differ between rounds:
    // seed 1 gives 41 by 31 at 0.17, and the fill stays between 0.15 and 0.43.
    const Bitmap b = vrtest::RandomBitmap(40 + seed % 7, 30 + seed % 5, 0.15 + 0.02 * (seed % 15), seed);
    VrObjectSet* set = vrtest::Grab(b);
    ASSERT_NE(set, nullptr);
    vrtest::CheckObjectSet(set);
    EXPECT_EQ(vrtest::Summaries(set->objects), vrtest::ReferenceObjects(b)) << "seed " << seed;
    VrFreeObjectSet(set);
  }
}

// A page drawn with the kit: lines, an arc, a circle and a filled polygon.
rastImage DrawPage() {
  rastImage image = rastAllocImage(300, 400);
  // Both roads are later expected to report this resolution, so it has to be set before the image
  // is exported.
  rastSetImageDPI(image, 400, 400);
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 3);
  const gLine line{20, 30, 350, 200};
  rastLine(image, &line, gc);
  rastSetGCLineWidth(gc, 7);
  const gArc arc{200, 150, 80, 0.3, 2.5};
  rastDrawArc(image, &arc, gc);
  rastSetGCLineWidth(gc, 1);
  const gCirc circle{60, 220, 30};
  rastDrawCircle(image, &circle, gc);
  gPoint points[] = {{300, 250}, {380, 260}, {360, 290}, {310, 280}};
  gPgon polygon{{300, 250, 380, 290}, 4, 1, 0, points};
  rastDrawFilledPolygon(image, &polygon, gc);
  for (int i = 0; i < 12; ++i) {
    const gLine hatch{30.0 + 6 * i, 250, 30.0 + 6 * i, 290};
    rastLine(image, &hatch, gc);
  }
  rastFreeGC(gc);
  return image;
}

// Writes the image to a temporary file, grabs it back from there and returns the summaries, or an
// empty list if no set came back. It uses EXPECT throughout because the ASSERT macros need a
// function that returns void.
std::vector<ObjectSummary> FileRoad(rastImage image, int format) {
  std::FILE* file = std::tmpfile();
  EXPECT_EQ(rastExportImage(file, image, format, nullptr, nullptr, nullptr), 1);
  // Writing leaves the position at the end of the data, and reading has to start at the front.
  std::rewind(file);
  VrObjectSet* set = VrObjectGrabberFile(file, 0);
  // The grabber must not close a stream it was handed; closing it is left to the caller, here the
  // line below.
  EXPECT_NE(std::ftell(file), -1) << "the stream stays open";
  std::fclose(file);
  if (set == nullptr) return {};
  EXPECT_EQ(set->resolution, 400);
  vrtest::CheckObjectSet(set);
  auto out = vrtest::Summaries(set->objects);
  VrFreeObjectSet(set);
  return out;
}

TEST_F(Grabbing, ImageAndFileRoadsGiveTheSameObjects) {
  rastkit::OwnedImage image(DrawPage());
  VrObjectSet* set = VrObjectGrabberImage(image.get());
  ASSERT_NE(set, nullptr);
  vrtest::CheckObjectSet(set);
  EXPECT_EQ(set->resolution, 400);
  gExtents bounds{};
  rastGetImageBounds(image.get(), &bounds);
  // The set's right border comes from the image bounds and not from the rightmost black pixel.
  EXPECT_EQ(set->max_x, static_cast<std::int32_t>(bounds.xmax));
  const auto objects = vrtest::Summaries(set->objects);
  EXPECT_GE(objects.size(), 4u);
  VrFreeObjectSet(set);
  EXPECT_EQ(FileRoad(image.get(), 10), objects);  // TIFF G4
  EXPECT_EQ(FileRoad(image.get(), 5), objects);   // native T.6
}

// A source that hands out fixed rows.
struct FixedRows {
  std::vector<std::vector<std::int32_t>> rows;
  std::size_t next = 0;
  // Hands out pointers into its own rows, so it must outlive the grabbing, and signals the end
  // with null. A row is a list of start and end columns, the end exclusive, closed by -1, -1. The
  // running index is why the tests pass it through std::ref and not as a copy.
  const std::int32_t* operator()() { return next < rows.size() ? rows[next++].data() : nullptr; }
};

// A source may split a stretch of black into runs that abut: they are one run, also where
// nothing above joins them, and a pinhole after them is judged as after one run.
TEST_F(Grabbing, AbuttingRunsAreOneRun) {
  // The first row joins 2-5, 5-7 and 7-8 into columns 2 to 7, 6 pixels. In the third row 0-3 and
  // 3-4 become one run, and the single white pixel at column 4 is bridged up to 5, again 6 pixels.
  // The empty row between them keeps the two objects apart.
  FixedRows rows{{{2, 5, 5, 7, 7, 8, -1, -1}, {-1, -1}, {0, 3, 3, 4, 5, 6, -1, -1}}};
  VrObjectSet* set = VrObjectGrabber(std::ref(rows), 0, 0, 20, 5, 200);
  ASSERT_NE(set, nullptr);
  vrtest::CheckObjectSet(set);
  const std::vector<ObjectSummary> objects{{2, 7, 0, 0, 6}, {0, 5, 2, 2, 6}};
  EXPECT_EQ(vrtest::Summaries(set->objects), objects);
  EXPECT_EQ(set->count, 2);
  for (const VrObject* o = set->objects; o != nullptr; o = o->next) EXPECT_EQ(ChainCount(o), 1);
  VrFreeObjectSet(set);
}

TEST_F(Grabbing, IllegalRunsEndTheJob) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::int32_t>> rows;
    std::int32_t max_x, max_y;
  };
  // The last two numbers are the window's right and lower border. In the case below the window two
  // empty rows come first, so the run falls in row 2 where the border is 1. A border of 70000 is
  // refused although the run itself would fit, since it exceeds 65535.
  const Case cases[] = {
      {"negative first", {{-3, 4, -1, -1}}, 20, 5},
      {"inverted by one", {{4, 2, -1, -1}}, 20, 5},
      {"inverted", {{6, 2, -1, -1}}, 20, 5},
      {"out of order", {{8, 10, 2, 4, -1, -1}}, 20, 5},
      {"past the window", {{5, 30, -1, -1}}, 20, 5},
      {"below the window", {{-1, -1}, {-1, -1}, {1, 2, -1, -1}}, 20, 1},
      {"more runs than the window holds", {{0, 1, 3, 4, 6, 7, 9, 10, -1, -1}}, 2, 5},
      {"window beyond 16 bits", {{1, 2, -1, -1}}, 70000, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixedRows rows{c.rows};
    try {
      VrObjectGrabber(std::ref(rows), 0, 0, c.max_x, c.max_y, 200);
      ADD_FAILURE() << "accepted";
    } catch (const VrFatalError& e) {
      EXPECT_STREQ(e.what(), "VrObjectGrabber - Indecipherable or illegal raster file");
      EXPECT_EQ(VrContext().job_error_code, 2);
    }
    // The error leaves no set to free, so whatever was built before the bad row must already have
    // been released.
    EXPECT_EQ(MemoryUsed(), 0u);
  }
}

TEST_F(Grabbing, UnreadableFileEndsTheJobAndKeepsTheStream) {
  std::FILE* file = std::tmpfile();
  std::fputs("not a raster file at all", file);
  std::rewind(file);
  EXPECT_THROW(VrObjectGrabberFile(file, 0), VrFatalError);
  EXPECT_EQ(VrContext().job_error_code, 2);
  // Seeking works only on an open stream, so this shows that the failed read did not close it.
  EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);
  std::fclose(file);
}

// Raises the number of allocations that succeed until the whole grab gets through, so that the
// failure strikes at successive points of the work.
TEST_F(Grabbing, OutOfMemoryAnywhereFreesEverything) {
  const Bitmap b = vrtest::RandomBitmap(120, 60, 0.3, 7);
  for (long n = 0;; ++n) {
    KitFailAllocationsAfter(n);
    VrObjectSet* set = nullptr;
    bool failed = false;
    try {
      set = vrtest::Grab(b);
    } catch (const VrFatalError& e) {
      failed = true;
      EXPECT_STREQ(e.what(), "VrObjectGrabber - Insufficient memory");
      EXPECT_EQ(VrContext().job_error_code, 6);
    }
    KitFailAllocationsAfter(-1);
    // After a failure set is still null and this does nothing; after the final, successful round
    // it frees the result, so the same check for zero serves both.
    VrFreeObjectSet(set);
    EXPECT_EQ(MemoryUsed(), 0u) << "after " << n;
    if (!failed) break;
  }
}

// ---------------------------------------------------------------------------------------
// Object search

class Search : public VrEngineTest {};

// A solid black rectangle, which forms a single object with exactly the given width and height.
Bitmap Box(std::int32_t w, std::int32_t h) {
  Bitmap b(w, h);
  for (auto& p : b.pixels) p = 1;
  return b;
}

// An object counts as noise or text only if both sides fit the window, with the upper limit
// included: 4 x 4 is removed at a limit of 4 but 5 x 4 stays, and 20 x 30 is text at a limit of 32
// but 20 x 33 is not. Text option 2 puts characters in the small set's main list, 1 in its
// secondary list, and 0 drops them.
TEST_F(Search, SortsNoiseTextAndDrawing) {
  Bitmap diagonal(3, 3);
  for (int i = 0; i < 3; ++i) diagonal.set(i, i);
  Bitmap sparse(3, 3);  // 3 x 3 box of 5 pixels
  for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {2, 2}, {0, 2}, {2, 0}}) sparse.set(x, y);
  struct Case {
    const char* name;
    Bitmap bitmap;
    std::int16_t noise_min, noise_max, text_min, text_max, text_option;
    int main, small_objects, small_secondary, small_count;
  };
  const Case cases[] = {
      {"three pixels always noise", diagonal, 0, 0, 0, 0, 2, 0, 0, 0, 0},
      {"4 x 4 in the CAD noise window", Box(4, 4), 0, 4, 0, 0, 2, 0, 0, 0, 0},
      {"5 x 4 stays", Box(5, 4), 0, 4, 0, 0, 2, 1, 0, 0, 0},
      {"20 x 30 character", Box(20, 30), 0, 4, 0, 32, 2, 0, 1, 0, 1},
      {"20 x 33 stays", Box(20, 33), 0, 4, 0, 32, 2, 1, 0, 0, 0},
      {"option 1 to the secondary list", Box(20, 30), 0, 4, 0, 32, 1, 0, 0, 1, 1},
      {"option 0 deletes text as noise", Box(10, 10), 0, 0, 5, 32, 0, 0, 0, 0, 0},
      {"small below the text window freed", sparse, 0, 0, 5, 32, 0, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vrRecogParam* param = vrCreateVrRecogParam(1);
    param->NoiseMin = c.noise_min;
    param->NoiseMax = c.noise_max;
    param->TextMin = c.text_min;
    param->TextMax = c.text_max;
    param->TextOption = c.text_option;
    // The search takes over the grabbed set, so VrFreeObjectSets below is the only release. The
    // 250 is a resolution that must come through to the small set.
    VrObjectSets* sets = VrObjectSearch(vrtest::Grab(c.bitmap, 250), param);
    ASSERT_NE(sets, nullptr);
    auto length = [](const VrObject* o) {
      int n = 0;
      for (; o != nullptr; o = o->next) ++n;
      return n;
    };
    EXPECT_EQ(length(sets->main->objects), c.main);
    EXPECT_EQ(sets->main->count, c.main);
    EXPECT_EQ(length(sets->small->objects), c.small_objects);
    EXPECT_EQ(length(sets->small->secondary), c.small_secondary);
    EXPECT_EQ(sets->small->count, c.small_count);
    EXPECT_EQ(sets->small->resolution, 250);
    // The right border equals the width itself, one past the last column.
    EXPECT_EQ(sets->max_x, static_cast<std::uint32_t>(c.bitmap.width));
    VrFreeObjectSets(sets);
    vrFreeVrRecogParam(param);
  }
}

TEST_F(Search, KeepsListOrderInBothSets) {
  // Objects alternate large and text-sized, left to right across rows.
  Bitmap b(200, 200);
  // Step i draws a 10 x 10 block and, 10 white columns to its right, a stroke 40 rows high. With a
  // limit of 32 the block is text and the stroke is drawing. Steps lie 45 rows apart, so the
  // blocks have strictly rising first rows.
  for (int i = 0; i < 4; ++i) {
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) b.set(x + 50 * i, y + 45 * i);
    for (int y = 0; y < 40; ++y) b.set(20 + 50 * i, y + 45 * i);
  }
  vrRecogParam* param = vrCreateVrRecogParam(1);
  param->TextMax = 32;
  VrObjectSets* sets = VrObjectSearch(vrtest::Grab(b), param);
  // Starts below row 0 so that the first block, which begins in row 0, passes the strict
  // comparison.
  std::int32_t row = -1;
  for (const VrObject* o = sets->small->objects; o != nullptr; o = o->next) {
    EXPECT_GT(o->first_row, row);
    row = o->first_row;
  }
  EXPECT_EQ(sets->small->count, 4);
  EXPECT_EQ(sets->main->count, 4);
  VrFreeObjectSets(sets);
  vrFreeVrRecogParam(param);
}

TEST_F(Search, OutOfMemoryLeavesTheSetToTheCaller) {
  vrRecogParam* param = vrCreateVrRecogParam(1);
  // Both of the first two allocations are made to fail. The search then has not taken over the
  // set, so the test frees it, unlike after a successful call.
  for (long n = 0; n < 2; ++n) {
    VrObjectSet* set = vrtest::Grab(Box(6, 6));
    KitFailAllocationsAfter(n);
    EXPECT_THROW(VrObjectSearch(set, param), VrFatalError);
    KitFailAllocationsAfter(-1);
    EXPECT_EQ(VrContext().job_error_code, 6);
    VrFreeObjectSet(set);
  }
  vrFreeVrRecogParam(param);
}

}  // namespace
