/*
 * Draws dimension figures and single segments on a recording device and compares device
 * coordinates, texts and pens. The display unit is global and decides both the stored value and
 * its text, so the fixture sets it back to millimetres before each of its tests. Drawing and
 * UpdateValue both store the measured value; only drawing leaves strokes and text.
 */
#include <gtest/gtest.h>

#include "figures/figmeasure.h"
#include "geometry/geometry.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"
#include "shell/recording_device.h"
#include "shell/settings.h"
#include "shell/units.h"

namespace quillarc {
namespace {

using testing::RecordingDevice;

// The points are 40 mm apart in x and 10 mm in y, so a horizontal and a vertical measure can't be
// confused.
class MeasureDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDrawingState();
    SetDisplayUnit(kUnitMm);
    context.m_dc = &device;
    context.m_pass = 3;
    measure.m_point1 = {10, 10};
    measure.m_point2 = {50, 20};
    measure.m_linePoint = {0, 40};
  }
  // Drops the pens, leaving just the end points to compare.
  std::vector<std::pair<DevicePoint, DevicePoint>> Strokes() const {
    std::vector<std::pair<DevicePoint, DevicePoint>> out;
    for (const auto& s : device.strokes) out.push_back({s.from, s.to});
    return out;
  }
  RecordingDevice device;
  CDrawContext context;  // 1 device unit per mm
  CFigMeasure measure;
};

TEST_F(MeasureDrawTest, HorizontalMeasureDrawsExtensionsDimensionLineArrowAndValue) {
  measure.Draw(&context);
  const auto strokes = Strokes();
  ASSERT_EQ(strokes.size(), 5u);
  using S = std::pair<DevicePoint, DevicePoint>;
  // Extension lines start 2 units off the measured point and run 2 past the dimension line: 10 + 2
  // = 12 to 40 + 2 = 42.
  EXPECT_EQ(strokes[0], (S{{10, 12}, {10, 42}}));
  EXPECT_EQ(strokes[1], (S{{50, 22}, {50, 42}}));
  EXPECT_EQ(strokes[2], (S{{10, 40}, {50, 40}}));
  EXPECT_EQ(strokes[3].first, (DevicePoint{50, 40}));  // the arrowhead at the second end
  EXPECT_EQ(strokes[4].first, (DevicePoint{50, 40}));
  EXPECT_LT(strokes[3].second.x, 50);
  ASSERT_EQ(device.texts.size(), 1u);
  EXPECT_EQ(device.texts[0].text, "40.000000");
  EXPECT_EQ(device.texts[0].font.lfHeight, -15);
  EXPECT_DOUBLE_EQ(measure.m_measured, 40.0);
}

TEST_F(MeasureDrawTest, GapShrinksToTheWholeDistanceToTheLine) {
  measure.m_linePoint = {0, 11.5};  // 1.5 below the first point, 8.5 above the second
  measure.Draw(&context);
  const auto strokes = Strokes();
  // The line is only 1.5 away, so the gap of 2 becomes the whole part, 1.
  EXPECT_EQ(strokes[0].first, (DevicePoint{10, 11}));
  EXPECT_EQ(strokes[1].first, (DevicePoint{50, 18}));  // the other side: gap and overhang turn round
  // The overhang now points upwards: 11.5 - 2 = 9.5, which rounds to 10.
  EXPECT_EQ(strokes[1].second, (DevicePoint{50, 10}));
}

TEST_F(MeasureDrawTest, MeasureOnlyDrawsNothingButStoresTheValueInTheUnit) {
  measure.m_mode = 1;  // vertical: 10 mm
  SetDisplayUnit(kUnitCm);
  measure.UpdateValue(&context);
  // The measure-only flag must be down again afterwards, or a later Draw would show nothing.
  EXPECT_EQ(measure.m_measureOnly, 0);
  EXPECT_TRUE(device.strokes.empty());
  EXPECT_TRUE(device.texts.empty());
  EXPECT_DOUBLE_EQ(measure.m_measured, 1.0);
  EXPECT_EQ(measure.GetStretchOffset(1.0).x, 0.0);
  // 2.0 against the measured 1.0 gives 10: the offset is in millimetres though the unit is
  // centimetres.
  EXPECT_EQ(measure.GetStretchOffset(2.0).y, 10.0);
}

TEST_F(MeasureDrawTest, PixelValuesAreWholeNumbers) {
  SetDisplayUnit(kUnitPixel);
  measure.Draw(&context);
  ASSERT_EQ(device.texts.size(), 1u);
  EXPECT_EQ(device.texts[0].text.find('.'), std::string::npos);
}

TEST(SegmentDrawTest, DrawsAThinLineInTheStyleAndColourAndPutsThePenBack) {
  RecordingDevice device;
  CDrawContext context;
  context.m_dc = &device;
  context.m_scaleX = context.m_scaleY = 2.0;
  // The page offset is added after scaling: 1 * 2 + 5 = 7, and 10.2 * 2 + 5 = 25.4 rounds to 25.
  context.m_page.left = 5;
  device.SelectPen(Pen{PS_SOLID, 3, 0x123456});
  const CDSegment segment{{1, 2}, {10.2, 4}};
  EXPECT_EQ(segment.Draw(&context, PS_DOT, 0x00FF00), 1);
  ASSERT_EQ(device.strokes.size(), 1u);
  EXPECT_EQ(device.strokes[0].from, (DevicePoint{7, 4}));
  EXPECT_EQ(device.strokes[0].to, (DevicePoint{25, 8}));
  EXPECT_EQ(device.strokes[0].pen, (Pen{PS_DOT, 0, 0x00FF00}));
  EXPECT_EQ(device.selectedPens.back(), (Pen{PS_SOLID, 3, 0x123456}));
}

}  // namespace
}  // namespace quillarc
