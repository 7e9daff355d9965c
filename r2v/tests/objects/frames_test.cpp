/*
 * Checks how an object's pixel runs become a frame and how the distance transform then fills in a
 * value for each ink pixel. VrFrameCreator builds the frame from a grabbed object, and
 * VrDistTransform takes it over, returns it with the values set and frees it if it fails. The
 * results are compared with hand-worked tables and with a separate reference computation. Object
 * set and frame are freed separately, and the frame stays usable after the set is gone.
 */
#include "objects/frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "objects/distance_transform.h"
#include "tests/stage_test_support.h"
#include "tests/test_support.h"

namespace {

using vrtest::Bitmap;
using vrtest::FromAscii;

class Frames : public VrEngineTest {};

TEST_F(Frames, RowWithTenRunsKeepsSevenInlineAndThreeInABlock) {
  // A comb: ten teeth joined by a bar below.
  VrFrame* frame = vrtest::FrameOf(FromAscii({"#..#..#..#..#..#..#..#..#..#", "############################"}));
  vrtest::CheckFrame(frame);
  ASSERT_EQ(frame->first->run_count, 10);
  ASSERT_NE(frame->first->overflow, nullptr);
  // The teeth stand at columns 0, 3, up to 27. Seven runs fit in the record, so the block holds
  // those at 21, 24 and 27, and a length of 0 marks the first unused slot.
  EXPECT_EQ(frame->first->overflow->run[2].first, 27);
  EXPECT_EQ(frame->first->overflow->run[3].length, 0);
  EXPECT_EQ(frame->first->overflow->next, nullptr);
  EXPECT_EQ(frame->last->run_count, 1);
  VrFreeFrame(frame);
}

// White specks inside the ink up to three pixels across are filled; larger holes and
// notches open to the outside keep their runs (gaps of one pixel the grabber closes itself).
TEST_F(Frames, PinholesAreFilled) {
  VrFrame* frame = vrtest::FrameOf(FromAscii({
                                       "##########################",
                                       "##..###..####....####..###",
                                       "#######..####....####..###",
                                       "###..##..#################",
                                       "###..#####################",
                                   }),
                                   true);
  vrtest::CheckFrame(frame);
  // In the fourth row the speck at columns 7-8 is filled and the notch at 3-4 is not, which leaves
  // the runs 0-2 and 5-25. That speck is three rows high and so just within the limit.
  std::vector<std::int32_t> runs;
  for (FrameRecd* r = frame->first; r != nullptr; r = r->next) runs.push_back(r->run_count);
  // The 4 x 2 hole stays, and so does the notch at columns 3 and 4, open at the bottom.
  EXPECT_EQ(runs, (std::vector<std::int32_t>{1, 2, 2, 2, 2}));
  const FrameRecd* second = frame->first->next;
  EXPECT_EQ(second->run[0].first, 0);
  EXPECT_EQ(second->run[0].length, 13);  // the specks at columns 2-3 and 7-8 filled
  EXPECT_EQ(second->run[1].first, 17);
  EXPECT_EQ(second->run[1].length, 9);  // and the one at 21-22
  VrFreeFrame(frame);
  frame = vrtest::FrameOf(FromAscii({"####", "#..#", "####"}));  // unasked, a speck stays
  EXPECT_EQ(frame->first->next->run_count, 2);
  VrFreeFrame(frame);
}

TEST_F(Frames, DistancesOfSmallShapes) {
  struct Case {
    const char* name;
    std::vector<std::string> art;
    std::vector<std::vector<int>> values;  // row by row over the art, -1 white
  };
  // A straight step to the nearest white pixel counts 10 and a diagonal one 14, and the area
  // outside the picture is white. In "corner touch" the pixel at column 2, row 1 meets the white
  // one at column 3, row 2 across a corner, so it gets 14 instead of 20.
  const Case cases[] = {
      {"one-pixel line", {"#####"}, {{10, 10, 10, 10, 10}}},
      {"3 x 3", {"###", "###", "###"}, {{10, 10, 10}, {10, 20, 10}, {10, 10, 10}}},
      {"5 x 5",
       {"#####", "#####", "#####", "#####", "#####"},
       {{10, 10, 10, 10, 10}, {10, 20, 20, 20, 10}, {10, 20, 30, 20, 10}, {10, 20, 20, 20, 10}, {10, 10, 10, 10, 10}}},
      {"diagonal", {"#..", ".#.", "..#"}, {{10, -1, -1}, {-1, 10, -1}, {-1, -1, 10}}},
      {"corner touch",
       {"####", "####", "###.", "####"},
       {{10, 10, 10, 10}, {10, 20, 14, 10}, {10, 20, 10, -1}, {10, 10, 10, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap b = FromAscii(c.art);
    VrFrame* frame = VrDistTransform(vrtest::FrameOf(b));
    const auto grid = vrtest::FrameValues(frame, b.width, b.height);
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) EXPECT_EQ(grid.at(x, y), c.values[y][x]) << x << "," << y;
    VrFreeFrame(frame);
  }
}

void ExpectReferenceDistances(const Bitmap& input) {
  // The grabber closes one-pixel gaps by itself, so the reference has to be computed on a bitmap
  // closed in the same way, while the grabber is given the raw input.
  const Bitmap b = vrtest::CloseGaps(input);
  const auto reference = vrtest::ChamferReference(b);
  VrObjectSet* set = vrtest::Grab(input);
  ASSERT_NE(set, nullptr);
  for (const VrObject* o = set->objects; o != nullptr; o = o->next) {
    VrFrame* frame = VrDistTransform(VrFrameCreator(o));
    vrtest::CheckFrame(frame);
    const auto grid = vrtest::FrameValues(frame, b.width, b.height);
    std::int64_t compared = 0;
    for (int y = o->first_row; y <= o->last_row; ++y) {
      for (int x = o->min_col; x <= o->max_col; ++x) {
        const int v = grid.at(x, y);
        // White, or ink of another object whose pixels fall inside this one's box.
        if (v < 0) continue;
        ++compared;
        ASSERT_EQ(v, reference[static_cast<std::size_t>(y) * b.width + x]) << x << "," << y;
      }
    }
    // Without this count, pixels missing from the frame would be skipped as white and go
    // unnoticed.
    EXPECT_EQ(compared, o->pixel_count);
    VrFreeFrame(frame);
  }
  VrFreeObjectSet(set);
}

TEST_F(Frames, DistancesMatchDenseShortestPaths) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    // The third argument runs through 1 to 4 with the seed, and the fixed seeds make a failure
    // repeatable.
    ExpectReferenceDistances(vrtest::RandomBlobs(90, 70, 1 + seed % 4, seed));
  }
  rastkit::OwnedImage image(rastAllocImage(200, 260));
  rastGC gc = rastAllocGC();
  for (int pen = 1; pen <= 9; ++pen) {
    rastSetGCLineWidth(gc, pen);
    const gLine line{10.0 + 25 * pen, 10, 30.0 + 22 * pen, 180};
    rastLine(image.get(), &line, gc);
  }
  DrawFilledCircleTPicture(image.get(), 200, 100, 30, 1);
  rastFreeGC(gc);
  ExpectReferenceDistances(vrtest::FromImage(image.get()));
}

TEST_F(Frames, DistancesSaturateBelowBit15) {
  const std::int32_t side = 6600;
  // One row description serves for the whole square: the source hands it out 6600 times and then
  // ends the input with a null pointer.
  std::vector<std::int32_t> row = {0, side, -1, -1};
  std::int32_t n = 0;
  VrObjectSet* set = VrObjectGrabber([&]() -> const std::int32_t* { return n++ < side ? row.data() : nullptr; }, 0, 0,
                                     side, side, 400);
  VrFrame* frame = VrDistTransform(VrFrameCreator(set->objects));
  // Freed before the frame is read, so the frame must not refer to the object's data.
  VrFreeObjectSet(set);
  FrameRecd* middle = frame->first;
  for (int i = 0; i < side / 2; ++i) middle = middle->next;
  // At the centre the nearest white is 3300 steps away, and 33000 would exceed 32767 and reach bit
  // 15, so the value has to stop at the maximum. At column 3000 the left edge is 3001 steps away,
  // and 30010 is still stored exactly.
  EXPECT_EQ(middle->run[0].values[side / 2], VR_DISTANCE_MAX);
  EXPECT_EQ(middle->run[0].values[3000], 30010);
  EXPECT_EQ(frame->first->run[0].values[side / 2], 10);
  VrFreeFrame(frame);
}

TEST_F(Frames, OutOfMemoryInEitherStepFreesTheFrame) {
  const Bitmap b = vrtest::RandomBlobs(300, 80, 2, 3);
  VrObjectSet* set = vrtest::Grab(b);
  // The widest object, so that the scan needs row lists of its own.
  const VrObject* object = set->objects;
  // The object set stays allocated throughout the loop, so memory is compared with this level and
  // not with zero.
  const std::size_t held = MemoryUsed();
  // Moves the failing allocation one further each round, first through VrFrameCreator and then
  // through VrDistTransform, until both complete.
  for (long n = 0;; ++n) {
    KitFailAllocationsAfter(n);
    VrFrame* frame = nullptr;
    std::string failure;
    try {
      VrFrame* created = VrFrameCreator(object);
      // If either call throws, the assignment is skipped and frame stays null, so the clean-up
      // below does not free it a second time.
      frame = VrDistTransform(created);  // frees the frame when it fails
    } catch (const VrFatalError& e) {
      failure = e.what();
      EXPECT_EQ(VrContext().job_error_code, 6);
    }
    KitFailAllocationsAfter(-1);
    VrFreeFrame(frame);
    EXPECT_EQ(MemoryUsed(), held) << n;
    if (failure.empty()) break;
    EXPECT_TRUE(failure == "VrFrameCreator - Insufficient memory" || failure == "VrDistTransform - Insufficient memory")
        << failure;
  }
  VrFreeObjectSet(set);
}

TEST_F(Frames, CorruptObjectsAreRefused) {
  VrObjectSet* set = vrtest::Grab(FromAscii({"###", "###"}));
  VrObject* object = set->objects;
  // The box spans columns 0 to 2, so a run starting at column 7 lies outside it. The exception is
  // caught by hand because the message and the error code are both compared.
  object->first_chain->first_block->run[1][0] = 7;  // outside the box
  try {
    VrFrameCreator(object);
    ADD_FAILURE();
  } catch (const VrFatalError& e) {
    EXPECT_STREQ(e.what(), "VrFrameCreator - BlackSlice");
    EXPECT_EQ(VrContext().job_error_code, 7);
  }
  // Restored first, so that the second case fails for its own reason: the box now claims rows 0 to
  // 3, but there are runs for two rows only.
  object->first_chain->first_block->run[1][0] = 0;
  object->last_row = 3;  // a row of the box without runs
  EXPECT_THROW(VrFrameCreator(object), VrFatalError);
  VrFreeObjectSet(set);
}

}  // namespace
