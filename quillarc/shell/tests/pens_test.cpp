/*
 * Sends pens, colours and dashed segments to a recording device and checks the pens selected and
 * the strokes made, not pixels. The current pen and colour are shared state, and a call that asks
 * for what is already set selects nothing, so SetUp resets that state to give the fixture's tests
 * the same start.
 */
#include "shell/pens.h"

#include <gtest/gtest.h>

#include "shell/drawcontext.h"
#include "shell/linetables.h"
#include "shell/recording_device.h"

namespace quillarc {
namespace {

using testing::RecordingDevice;
using testing::Stroke;

class PensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDrawingState();
    context.m_dc = &device;
    context.m_scaleX = context.m_scaleY = 4.0;
  }
  RecordingDevice device;
  CDrawContext context;
};

// The bound has to lie strictly above the width, so 0.225 already gives index 1. Widths past the
// last bound stay at index 15.
TEST(LineWidthTableTest, IndexOfTakesTheFirstBoundAboveTheWidth) {
  const struct {
    double width;
    int index;
  } cases[] = {{0.1, 0}, {0.225, 1}, {0.3, 1}, {7.6, 15}, {9.0, 15}, {100.0, 15}};
  for (auto c : cases) EXPECT_EQ(LineWidthTable().IndexOf(c.width), c.index) << c.width;
}

TEST_F(PensTest, SolidPenOfWidthOneIsTheCosmeticPenAndIsMadeOnce) {
  SetDrawColor(&device, Rgb(255, 0, 0));
  SetPenStyle(&device, 0, 1);
  SetPenStyle(&device, 0, 3);
  SetPenStyle(&device, 0, 3);
  ASSERT_EQ(device.selectedPens.size(), 3u);  // the colour, width 0 (1 asked), width 3 once
  EXPECT_EQ(device.selectedPens[1], (Pen{PS_SOLID, 0, Rgb(255, 0, 0)}));
  EXPECT_EQ(device.selectedPens[2], (Pen{PS_SOLID, 3, Rgb(255, 0, 0)}));
  SetPenStyle(&device, 0, 1);
  EXPECT_EQ(device.CurrentPen(), (Pen{PS_SOLID, 0, Rgb(255, 0, 0)}));
}

TEST_F(PensTest, StyledPenIsOnePixelAndNotRemadeForAnotherWidth) {
  SetPenStyle(&device, 3, 5);
  SetPenStyle(&device, 3, 9);
  ASSERT_EQ(device.selectedPens.size(), 1u);
  EXPECT_EQ(device.selectedPens[0], (Pen{PS_DASHDOT, 0, 0}));
}

TEST_F(PensTest, CachedColourChangesNothing) {
  // Colour 0 is what the reset leaves, so this call finds nothing to change.
  SetDrawColor(&device, 0);
  EXPECT_TRUE(device.selectedPens.empty());
  EXPECT_TRUE(device.textColors.empty());
  SetDrawColor(&device, Rgb(0, 0, 255));
  EXPECT_EQ(device.textColors, std::vector<ColorRef>{Rgb(0, 0, 255)});
}

// Line type 3 at 4 px/mm advances by 16.5, 4.5, 4.5, 4.5: the pieces stay fractional
// (a 30-px cycle) and only their ends are rounded.
TEST_F(PensTest, DashPiecesStayFractionalAndOnlyEndsAreRounded) {
  DrawDashedSegment(context, {0, 0}, {300, 0}, 3);
  // 300 px hold ten cycles of 30 px with two strokes each. In the first cycle the dash covers 0 to
  // 16.5 and ends at 17, the dot covers 21 to 25.5 and ends at 26. The next cycle starts at
  // exactly 30, where rounded pieces would drift.
  ASSERT_EQ(device.strokes.size(), 20u);
  for (int cycle = 0; cycle < 10; ++cycle) {
    const Stroke& dash = device.strokes[2 * cycle];
    const Stroke& dot = device.strokes[2 * cycle + 1];
    EXPECT_EQ(dash.from.x, 30 * cycle);
    EXPECT_EQ(dash.to.x, 30 * cycle + 17);
    EXPECT_EQ(dot.from.x, 30 * cycle + 21);
    EXPECT_EQ(dot.to.x, 30 * cycle + 26);
  }
}

TEST_F(PensTest, ShortSegmentsAreOneSolidPiece) {
  // The first segment is about 8 px long, less than the 20.5 px of one type 1 dash. The second has
  // no length and still gives one stroke.
  const struct { DevicePoint a, b; } cases[] = {{{5, 5}, {12, 9}}, {{7, 7}, {7, 7}}};
  for (auto c : cases) {
    device.strokes.clear();
    DrawDashedSegment(context, c.a, c.b, 1);
    ASSERT_EQ(device.strokes.size(), 1u);
    EXPECT_EQ(device.strokes[0].from, c.a);
    EXPECT_EQ(device.strokes[0].to, c.b);
  }
}

TEST_F(PensTest, DashesEndOnTheSegmentsEnd) {
  // The cycle is 29 px, so the fourth dash starts at 87 and would end at 107.5; it is cut at 101.
  DrawDashedSegment(context, {0, 0}, {0, 101}, 1);  // 20.5 drawn, 8.5 blank
  DevicePoint last = device.strokes.back().to;
  EXPECT_EQ(last, (DevicePoint{0, 101}));
  for (const auto& s : device.strokes) EXPECT_LE(s.to.y, 101);
}

TEST(AllPairsEqualTest, ComparesEveryPairWithTheFirst) {
  // The differing width sits third: a count of 2 does not reach it, a count of 3 does.
  const std::int32_t types[] = {1, 1, 1}, widths[] = {2, 2, 3};
  EXPECT_EQ(AllPairsEqual({0, types, widths}), 0);
  EXPECT_EQ(AllPairsEqual({1, types, widths}), 1);
  EXPECT_EQ(AllPairsEqual({2, types, widths}), 1);
  EXPECT_EQ(AllPairsEqual({3, types, widths}), 0);
}

TEST(DragPreviewTest, TransformScalesTurnsAndMovesToTheTarget) {
  DragPreviewState preview;
  preview.base = {10, 10};
  preview.target = {100, 0};
  preview.scaleX = 2.0;
  preview.angle = std::numbers::pi / 2;
  // Scaling comes before the turn: the offset (1, 0) from base becomes (2, 0), then (0, 2), and
  // adding the target gives (100, 2). After a turn, scaleX would no longer act on this offset.
  CDPoint q = preview.Transform({11, 10});
  EXPECT_NEAR(q.x, 100.0, 1e-9);
  EXPECT_NEAR(q.y, 2.0, 1e-9);
}

}  // namespace
}  // namespace quillarc
