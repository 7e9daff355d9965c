/*
 * Runs the hatch painter and the fill figure against a recording device and compares the strokes,
 * fills and clip rings it collected. Some tests call PaintHatchPattern directly through Paint, the
 * others go through CFigFill::Draw, which also sets the clip. The recorder gathers across calls,
 * so a test clears its lists before a second paint whose output it wants alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "figures/figfill.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"
#include "shell/recording_device.h"

namespace quillarc {
namespace {

using testing::RecordingDevice;
using testing::Stroke;

// Shared 100 mm square and context; SetUp runs before each test and resets the global drawing
// state, so pens or a preview left by an earlier test can't leak in.
class HatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDrawingState();
    context.m_dc = &device;
    // The 100 mm square covers 1000 device units, which is where expected values such as 900 come
    // from.
    context.m_scaleX = context.m_scaleY = 10.0;  // 10 device units per mm
    // The ring repeats its first point at the end to close itself.
    region.m_points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
  }
  void Paint(int kind, std::vector<double> params = {}) {
    PaintHatchPattern(context, region, CBBox(0, 0, 100, 100), kind, params);
  }
  RecordingDevice device;
  CDrawContext context;
  CFillLoop region;
};

TEST_F(HatchTest, ScatterCountsGrowWithTheBoxAndRepeatAtEveryRedraw) {
  const struct {
    // The sums give 560 strokes for kind 6 and 140 for kind 7.
    int kind;
    std::size_t strokes;
  } cases[] = {{4, 500}, {5, 100}, {6, 400 + 40 * 4}, {7, 100 + 10 * 4}};
  for (auto c : cases) {
    device.strokes.clear();
    Paint(c.kind);
    EXPECT_EQ(device.strokes.size(), c.strokes) << c.kind;
    // A copy, because the recorder is cleared before the second paint it is compared with.
    const std::vector<Stroke> first = device.strokes;
    device.strokes.clear();
    Paint(c.kind);
    EXPECT_EQ(device.strokes, first) << c.kind;
    for (const Stroke& s : first) {  // stones reach 1 mm past their corner
      EXPECT_GE(s.from.x, 0);
      EXPECT_LE(s.from.x, 1010);
      EXPECT_GE(s.from.y, 0);
      EXPECT_LE(s.from.y, 1010);
    }
  }
  // Dots are half a millimetre long on both axes.
  device.strokes.clear();
  Paint(4);
  for (const Stroke& s : device.strokes) {
    // Half a millimetre is 5 units; the slack of 1 allows for rounding both ends to whole units.
    EXPECT_NEAR(s.to.x - s.from.x, 5, 1);
    EXPECT_NEAR(s.to.y - s.from.y, 5, 1);
  }
}

TEST_F(HatchTest, SingleLinesStartOneSpacingInsideTheCorner) {
  // Angle 0 and spacing 10: the first row is 100 - 10 = 90 mm, or 900 units. The edge at 1000 gets
  // no line, the one at 0 does.
  Paint(1, {0.0, 10.0});
  std::vector<int> rows;
  for (const Stroke& s : device.strokes) {
    EXPECT_EQ(s.from.y, s.to.y);
    rows.push_back(s.from.y);
  }
  EXPECT_EQ(rows, (std::vector<int>{900, 800, 700, 600, 500, 400, 300, 200, 100, 0}));
  device.strokes.clear();
  Paint(1, {90.0, 10.0});
  ASSERT_FALSE(device.strokes.empty());
  EXPECT_EQ(device.strokes[0].from.x, 900);
  EXPECT_EQ(device.strokes[0].to.x, 900);
}

TEST_F(HatchTest, ALineThroughACornerIsDrawnOnce) {
  // The spacing, about 70.7 mm, is the distance from the corner (100, 100) to that diagonal.
  Paint(1, {45.0, 100 / std::sqrt(2.0)});  // the first line is the diagonal (0, 100)-(100, 0)
  ASSERT_GE(device.strokes.size(), 1u);
  const Stroke& s = device.strokes[0];
  // A set ignores the stroke's direction, and a stroke collapsed onto one corner would leave a
  // single element and fail.
  const std::set<std::pair<int, int>> ends{{s.from.x, s.from.y}, {s.to.x, s.to.y}};
  EXPECT_EQ(ends, (std::set<std::pair<int, int>>{{1000, 0}, {0, 1000}}));
}

TEST_F(HatchTest, StepSequencesOfDoubleAndTriple) {
  // After the first line at 90 mm the steps alternate 3 and 10: 90, 87, 77, 74.
  Paint(3, {0.0, 10.0, 3.0});
  std::vector<int> rows;
  for (const Stroke& s : device.strokes) rows.push_back(s.from.y);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 4), (std::vector<int>{900, 870, 770, 740}));
  device.strokes.clear();
  // Kind 14 takes the small step twice before the large one: 90, 87, 84, 74.
  Paint(14, {0.0, 10.0, 3.0});
  rows.clear();
  for (const Stroke& s : device.strokes) rows.push_back(s.from.y);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 4), (std::vector<int>{900, 870, 840, 740}));
}

TEST_F(HatchTest, EveryPatternEndsAndBadParametersPaintNothing) {
  for (int kind = 0; kind <= 14; ++kind) {
    CHatchPattern pattern;
    pattern.Set(kind);
    Paint(kind, pattern.m_params);
  }
  EXPECT_FALSE(device.strokes.empty());
  EXPECT_EQ(device.fills.size(), 1u);  // pattern 0
  device.strokes.clear();
  Paint(1, {0.0, 0.0});
  Paint(2, {0.0, 90.0, -1.0, -1.0});
  Paint(3, {0.0, 10.0, 0.0});
  Paint(8, {0.0, 0.0});
  Paint(10, {0.0, 0.0, 0.5});
  Paint(12, {0.0, 0.0, 28.0, 0.0, 0.0});
  EXPECT_TRUE(device.strokes.empty());
  // With gaps of 1, 0.5, 0.25 and so on the sum stays near 2 mm and can't cross the box; returning
  // at all is what is tested.
  Paint(10, {0.0, 1.0, 0.5});  // shrinking gaps converge: the sweep still ends
}

TEST_F(HatchTest, RegionsSharingAPatternClipAsOneWithHolesOthersOneByOne) {
  CFigFill fill;
  CFillLoop inner;
  inner.m_points = {{25, 25}, {75, 25}, {75, 75}, {25, 75}, {25, 25}};
  region.m_pattern.Set(1);
  // Set fills m_params for the kind, so the angle has to be written after it.
  region.m_pattern.m_params[0] = 0.0;
  inner.m_pattern.Set(1);
  inner.m_pattern.m_params[0] = 90.0;  // other parameters: region 0's are used
  fill.AddRegion(region);
  fill.AddRegion(inner);
  fill.Draw(&context);
  ASSERT_EQ(device.clipRings.size(), 2u);  // set once, removed once
  EXPECT_EQ(device.clipRings[0].size(), 2u);
  EXPECT_TRUE(device.clipRings[1].empty());
  for (const Stroke& s : device.strokes) EXPECT_EQ(s.from.y, s.to.y) << "region 0's angle";

  device.clipRings.clear();
  // Different kinds now, so each region sets and removes its own clip: entries 0 and 2 hold one
  // ring each.
  fill.m_regions[1].m_pattern.Set(4);
  fill.Draw(&context);
  ASSERT_EQ(device.clipRings.size(), 4u);
  EXPECT_EQ(device.clipRings[0].size(), 1u);
  EXPECT_EQ(device.clipRings[2].size(), 1u);
}

TEST_F(HatchTest, PreviewShowsOnlyTheOutlines) {
  CFigFill fill;
  region.m_pattern.Set(4);
  fill.AddRegion(region);
  // The preview state is global, not part of the context; with it active, only the square's four
  // sides are stroked.
  DragPreview().active = 1;
  DragPreview().rop = R2_NOTXORPEN;
  fill.Draw(&context);
  EXPECT_EQ(device.strokes.size(), 4u);
  EXPECT_TRUE(device.clipRings.empty());
  EXPECT_EQ(device.strokes[0].rop, R2_NOTXORPEN);
  ResetDrawingState();
}

}  // namespace
}  // namespace quillarc
