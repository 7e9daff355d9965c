// The entry: code range, reserved codes, shut-down stub, null records, re-entry, and the
// state commands of the layer table.
#include <gtest/gtest.h>

#include <cstring>

#include "rastkit/owned_image.h"
#include "redit_fixture.h"

// Width and height differ, and so do the two resolutions, so a status that swaps an axis cannot
// pass.
TEST_F(ReditTest, CreateThenStatusReportsSizeAndResolutions) {
  ASSERT_EQ(layer.Create(70, 40, 300, 200), 0);
  reditStatus status{};
  ASSERT_EQ(layer.Send(REDIT_STATUS, &status), 0);
  EXPECT_EQ(REDIT_STATUS_WIDTH(&status), 70);
  EXPECT_EQ(REDIT_STATUS_HEIGHT(&status), 40);
  EXPECT_EQ(REDIT_STATUS_ROW_DPI(&status), 300);
  EXPECT_EQ(REDIT_STATUS_COLUMN_DPI(&status), 200);
}

// The record is filled with 0x5a beforehand, so the zeros must have been written by the command
// and cannot be left over from initialisation.
TEST_F(ReditTest, StatusWithoutImageIsAllZero) {
  reditStatus status;
  std::memset(&status, 0x5a, sizeof status);
  EXPECT_EQ(layer.Send(REDIT_STATUS, &status), 0);
  EXPECT_EQ(status.width, 0);
  EXPECT_EQ(status.rowDpi, 0);
  EXPECT_EQ(status.fmt, 0);
}

// The loop passes null records and still expects 0, which separates these codes from the
// record-taking ones that answer 24. The four drawn pixels are counted at the end to show that
// nothing reached the raster.
TEST_F(ReditTest, CodesOutsideTheTableAndInertCodesChangeNothing) {
  ASSERT_EQ(layer.Create(40, 40), 0);
  Draw(layer.image(), {"####"}, 3, 3);
  for (std::int32_t code : {1, 106, -5, 18, 20, 40, 43, 65, 83, 44}) EXPECT_EQ(layer.Send(code, nullptr), 0) << code;
  reditCanvas canvas{};
  EXPECT_EQ(layer.Send(REDIT_CANVAS, &canvas), 0);
  reditRotateAll rotate{};
  EXPECT_EQ(layer.Send(REDIT_ROTATE_ALL, &rotate), 0);
  EXPECT_EQ(Ink(layer.image()), 4);
}

// Only the circle entry is taken out, so the pick commands before it still work. The window moves
// the four pixels from the raster to the pick, and the refused circle must leave them there with
// the pick still open: 4 in the pick, 0 in the raster.
TEST_F(ReditTest, CommandsWithoutTheirEntryAnswer24AndChangeNothing) {
  ReditServices without = reditServices();
  without.selectCircle = nullptr;
  ReditServicesOverride override(without);
  ASSERT_EQ(layer.Create(40, 40), 0);
  Draw(layer.image(), {"####"}, 3, 3);
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  reditWindow window{Window(0, 0, 10, 10)};
  ASSERT_EQ(layer.Send(REDIT_WINDOW, &window), 0);
  reditCircle circle{};
  EXPECT_EQ(layer.Send(REDIT_CIRCLE, &circle), 24);
  EXPECT_EQ(gRedit.pickOpen, 1);
  EXPECT_EQ(Ink(layer.pick()), 4);
  EXPECT_EQ(Ink(layer.image()), 0);
}

// An image exists before the loop, so the 24 comes from the null record and not from an empty
// layer.
TEST_F(ReditTest, NullRecordOfARecordTakingCodeIs24) {
  ASSERT_EQ(layer.Create(40, 40), 0);
  for (std::int32_t code : {2,  3,  5,  8,  11, 15, 29, 30, 33, 35, 41, 50, 54, 55, 56, 57,  58,  59,  61, 71, 72,
                            82, 84, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 98, 99, 100, 101, 102, 97, 6})
    EXPECT_EQ(layer.Send(code, nullptr), 24) << code;
}

// Load and create still answer 0 after the shutdown but do nothing. The width stays 30 although
// the create asks for 10, and status goes on reading the raster, while the pick and the first work
// image are gone.
TEST_F(ReditTest, AfterShutdownOnlyTheStubCommandsAct) {
  ASSERT_EQ(layer.Create(30, 20), 0);
  EXPECT_EQ(layer.Send(REDIT_SHUTDOWN), 1);
  reditLoad load{};
  std::strcpy(REDIT_LOAD_FN(&load), "/nonexistent");
  EXPECT_EQ(layer.Send(REDIT_LOAD, &load), 0);
  reditCreate create{10, 10, 200, 200};
  EXPECT_EQ(layer.Send(REDIT_CREATE, &create), 0);
  reditStatus status{};
  EXPECT_EQ(layer.Send(REDIT_STATUS, &status), 0);
  EXPECT_EQ(status.width, 30);
  EXPECT_EQ(layer.pick(), nullptr);
  EXPECT_EQ(layer.work1(), nullptr);
}

namespace {
// Starts at -1, a value the test does not expect, so a callback that was not run cannot pass for a
// refusal.
std::int32_t gInnerStatus = -1;
// Runs while the outer command is still in progress and calls the entry directly, keeping the
// answer for the test to read afterwards.
void ColourCallsBack(std::int32_t, std::int32_t) {
  reditStatus status{};
  gInnerStatus = RasterEdit(REDIT_STATUS, &status);
}
}  // namespace

// The refusal concerns the nested call alone: the outer colour command still answers 0, while the
// status asked for inside its callback gets 24.
TEST_F(ReditTest, ACallFromInsideACallbackIsRefused) {
  reditColor color{1, 2, 3, ColourCallsBack};
  ASSERT_EQ(layer.Send(REDIT_COLOR, &color), 0);
  EXPECT_EQ(gInnerStatus, 24);
}

// The highlight goes into the layer from the engine's own value even when the record says -1.
// Overwriting the layer's 7 with 99 and sending the same record again must therefore bring 7 back.
TEST_F(ReditTest, ColourMinusOneKeepsTheForegroundButSetsTheLayerHighlight) {
  reditCurRastLayer cur{0};
  ASSERT_EQ(layer.Send(REDIT_SET_CUR_RAST_LAYER, &cur), 0);
  reditColor first{5, 6, 7, nullptr};
  ASSERT_EQ(layer.Send(REDIT_COLOR, &first), 0);
  reditColor second{-1, -1, -1, nullptr};
  ASSERT_EQ(layer.Send(REDIT_COLOR, &second), 0);
  EXPECT_EQ(gRedit.colorFg, 5);
  EXPECT_EQ(gRedit.curLayer->color, 5);
  EXPECT_EQ(gRedit.curLayer->hilite, 7);
  gRedit.curLayer->hilite = 99;
  ASSERT_EQ(layer.Send(REDIT_COLOR, &second), 0);
  EXPECT_EQ(gRedit.curLayer->hilite, 7);
}

// The width 10 + index tells the layers apart. A search from 0 finds layer 0, and one from 1
// passes over the current layer and finds 2, both with status 1. From 3 no other layer is left, so
// the current layer 1 comes with status 2.
TEST_F(ReditTest, LayerStatusStepsThroughTheOtherLayersThenTheCurrentOne) {
  // Layers 0 and 2 keep their images in their records while 1 is current.
  for (int index : {0, 2, 1}) {
    reditCurRastLayer cur{index};
    ASSERT_EQ(layer.Send(REDIT_SET_CUR_RAST_LAYER, &cur), 0);
    ASSERT_EQ(layer.Create(10 + index, 10), 0);
  }
  struct Step {
    std::int32_t start, reported, status;
  } steps[] = {{0, 0, 1}, {1, 2, 1}, {3, 1, 2}};
  for (const Step& s : steps) {
    reditLayerStatus status{};
    status.layerNum = s.start;
    EXPECT_EQ(layer.Send(REDIT_LAYER_STATUS, &status), s.status) << s.start;
    EXPECT_EQ(status.layerNum, s.reported);
    EXPECT_EQ(status.imageWidth, 10 + s.reported);
  }
}

// Selecting index 3 gives a table of 8 entries, and closing the single layer empties it again.
// Index 65536 is ignored without an error: the answer is 0 and layer 3 stays current.
TEST_F(ReditTest, ClosingTheLastLayerFreesTheTableAndALaterLayerBuildsANewOne) {
  reditCurRastLayer cur{3};
  ASSERT_EQ(layer.Send(REDIT_SET_CUR_RAST_LAYER, &cur), 0);
  ASSERT_EQ(layer.Create(20, 20), 0);
  ASSERT_EQ(gRedit.layers.size(), 8u);
  ASSERT_EQ(layer.Send(REDIT_CLOSE), 0);
  EXPECT_TRUE(gRedit.layers.empty());
  EXPECT_EQ(layer.image(), nullptr);
  EXPECT_EQ(layer.pick(), nullptr);
  ASSERT_EQ(layer.Send(REDIT_SET_CUR_RAST_LAYER, &cur), 0);
  EXPECT_EQ(gRedit.layers.size(), 8u);
  reditCurRastLayer outside{65536};
  ASSERT_EQ(layer.Send(REDIT_SET_CUR_RAST_LAYER, &outside), 0);
  EXPECT_EQ(gRedit.curLayerIndex, 3);
}

TEST_F(ReditTest, DefaultsGoToTheCurrentLayerAndComeBackWithIt) {
  reditDefaults defaults{300, 400};
  ASSERT_EQ(layer.Send(REDIT_SET_DEFAULTS, &defaults), 0);
  reditDefaults read{};
  ASSERT_EQ(layer.Send(REDIT_GET_DEFAULTS, &read), 0);
  EXPECT_EQ(read.rowDpi, 300);
  EXPECT_EQ(read.columnDpi, 400);
}

// All bounds are inclusive: two pixels from column 20 on row 9 give xmax 21 and ymax 9. A white
// image and a lone pixel at the origin both report xmax 0, so that value alone does not tell them
// apart.
TEST_F(ReditTest, BoundsGiveTheLastBlackColumnAndRowAndEmptyWhenWhite) {
  ASSERT_EQ(layer.Create(50, 40), 0);
  reditBounds bounds{};
  ASSERT_EQ(layer.Send(REDIT_BOUNDS, &bounds), 0);
  EXPECT_EQ(bounds.raster.xmax, 0);
  Draw(layer.image(), {"#"}, 0, 0);
  Draw(layer.image(), {"##"}, 20, 9);
  ASSERT_EQ(layer.Send(REDIT_BOUNDS, &bounds), 0);
  EXPECT_EQ(bounds.raster.xmin, 0);
  EXPECT_EQ(bounds.raster.ymin, 0);
  EXPECT_EQ(bounds.raster.xmax, 21);
  EXPECT_EQ(bounds.raster.ymax, 9);
  EXPECT_EQ(bounds.pick.xmax, 0);
  // With a pick: the union of the two after ALL, one pixel at the origin counting as ink.
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  // Window corners are inclusive, so this one covers exactly the pixel at the origin. Once it has
  // moved to the pick, the raster's bounds start at column 20.
  reditWindow window{Window(0, 0, 0, 0)};
  ASSERT_EQ(layer.Send(REDIT_WINDOW, &window), 0);
  ASSERT_EQ(layer.Send(REDIT_BOUNDS, &bounds), 0);
  EXPECT_EQ(bounds.pick.xmax, 0);
  EXPECT_EQ(bounds.raster.xmin, 20);
  ASSERT_EQ(layer.Send(REDIT_ALL), 0);
  ASSERT_EQ(layer.Send(REDIT_BOUNDS, &bounds), 0);
  EXPECT_EQ(bounds.pick.xmin, 0);
  EXPECT_EQ(bounds.pick.xmax, 21);
  EXPECT_EQ(bounds.raster.xmax, 0);
}

// Undo exchanges the two work images: the pointer seen as work1 is work2 after one call and work1
// again after the second.
TEST_F(ReditTest, UndoTwiceLeavesTheImagesAsTheyWere) {
  ASSERT_EQ(layer.Create(40, 40), 0);
  DrawPage(layer.image(), 3);
  rastkit::OwnedImage before(rastCopyImage(layer.image()));
  rastImage w1 = layer.work1();
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  EXPECT_EQ(layer.work2(), w1);
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  EXPECT_EQ(layer.work1(), w1);
  EXPECT_TRUE(SamePixels(before.get(), layer.image()));
}

TEST_F(ReditTest, RowsReadAndWriteTheTileWordLayout) {
  ASSERT_EQ(layer.Create(70, 5), 0);
  Draw(layer.image(), {"#", ""}, 0, 2);
  Draw(layer.image(), {"#"}, 69, 2);
  // All bits start set, so the read must clear the white pixels as well as set the black ones, and
  // a write past the row's last word would show.
  std::uint32_t words[4] = {~0u, ~0u, ~0u, ~0u};
  reditRow row{2, words};
  ASSERT_EQ(layer.Send(REDIT_GET_ROW, &row), 0);
  EXPECT_EQ(words[0], 0x80u);  // column 0: bit 7 of the first byte
  EXPECT_EQ(words[2], 0x04u);  // column 69 = 64 + 5: bit 2 of byte 0
  EXPECT_EQ(words[3], ~0u);    // past ceil(70 / 32) words: untouched
  reditRow put{4, words};
  ASSERT_EQ(layer.Send(REDIT_PUT_ROW, &put), 0);
  EXPECT_EQ(Pixels(layer.image())[4], Pixels(layer.image())[2]);
  // Valid rows of this image are 0 to 4, so -1 and 5 lie just outside on either side.
  for (std::int32_t bad : {-1, 5}) {
    reditRow outside{bad, words};
    EXPECT_EQ(layer.Send(REDIT_GET_ROW, &outside), 23);
  }
  reditRow noBuffer{0, nullptr};
  EXPECT_EQ(layer.Send(REDIT_PUT_ROW, &noBuffer), 24);
}
