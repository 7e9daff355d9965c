/*
 * Runs the feedback drawing routines against a RecordingDevice and checks the strokes, the pen and
 * raster operation they were drawn with, and that the device is left as it was found. The table
 * test counts strokes for many shapes; the later tests check actual points, closure and the
 * direction of arcs. No window is needed, since the device only records.
 */
#include "shell/feedback.h"

#include <gtest/gtest.h>

#include <functional>

#include "shell/recording_device.h"

namespace quillarc {
namespace {

using testing::RecordingDevice;
using testing::Stroke;

// XOR with white inverts every colour bit, so drawing the same shape again erases it.
const Pen kRubberPen{PS_SOLID, 0, Rgb(255, 255, 255)};

TEST(FeedbackTest, EveryShapeDrawsWithItsPenAndRopAndPutsBothBack) {
  const DevicePoint pts[21] = {{0, 0},  {9, 1},  {3, 8},   {4, 4},   {5, 5},   {6, 6},  {7, 7},
                               {8, 8},  {9, 9},  {10, 10}, {11, 11}, {12, 12}, {13, 3}, {14, 4},
                               {15, 5}, {16, 6}, {17, 7},  {18, 8},  {19, 9},  {20, 0}, {21, 1}};
  const int data[8] = {0, 0, 10, 0, 10, 10, 0, 10};
  const struct {
    const char* name;
    std::function<void(CDC*)> draw;
    std::size_t strokes;
  } cases[] = {
      {"line", [](CDC* dc) { DrawLineRop(dc, 1, 2, 30, 40, R2_XORPEN, kRubberPen); }, 1},
      {"rect", [](CDC* dc) { DrawRectRop(dc, 1, 2, 30, 40, R2_XORPEN, kRubberPen); }, 4},
      {"polyline", [&](CDC* dc) { DrawPolylineRop(dc, 3, pts, R2_XORPEN, kRubberPen); }, 2},
      {"arc",
       [](CDC* dc) {
         // A circle about (20, 20), from its rightmost point to its top: a quarter turn, 18
         // strokes at 72 to the full turn.
         DrawArcRop(dc, {0, 0, 40, 40}, {40, 20}, {20, 0}, R2_XORPEN, kRubberPen);
       },
       18},
      {"rubber 0 twice", [&](CDC* dc) { DrawRubberShape(dc, 0, 2, data, R2_XORPEN, kRubberPen); }, 3},
      {"rubber 3 twice", [&](CDC* dc) { DrawRubberShape(dc, 3, 2, data, R2_XORPEN, kRubberPen); }, 2},
      {"rubber 10", [&](CDC* dc) { DrawRubberShape(dc, 10, 2, data, R2_XORPEN, kRubberPen); }, 1},
      {"rubber 7", [&](CDC* dc) { DrawRubberShape(dc, 7, 2, data, R2_XORPEN, kRubberPen); }, 0},
      {"pair", [&](CDC* dc) { DrawSegmentPairRop(dc, 2, pts, R2_XORPEN, kRubberPen); }, 2},
      {"outline mark", [&](CDC* dc) { DrawOutlineMarkRop(dc, pts, R2_XORPEN, kRubberPen); }, 17},
  };
  for (const auto& c : cases) {
    // A fresh device for each case, because the stroke list only grows.
    RecordingDevice device;
    device.SelectPen(Pen{PS_DOT, 0, 7});
    device.SetROP2(R2_COPYPEN);
    c.draw(&device);
    EXPECT_EQ(device.strokes.size(), c.strokes) << c.name;
    // Shape 7 draws no strokes, so for it only the count and the restored pen and raster operation
    // are tested.
    for (const Stroke& s : device.strokes) {
      EXPECT_EQ(s.pen, kRubberPen) << c.name;
      EXPECT_EQ(s.rop, R2_XORPEN) << c.name;
    }
    EXPECT_EQ(device.CurrentPen(), (Pen{PS_DOT, 0, 7})) << c.name;
    EXPECT_EQ(device.GetROP2(), R2_COPYPEN) << c.name;
  }
}

TEST(FeedbackTest, RectangleOutlineIsClosed) {
  RecordingDevice device;
  DrawRectRop(&device, 1, 2, 30, 40, R2_NOTXORPEN, kRubberPen);
  // Path lists one start and then end points, so the repeated (1, 2) shows that the fourth side
  // returns to the first corner.
  EXPECT_EQ(device.Path(), (std::vector<DevicePoint>{{1, 2}, {30, 2}, {30, 40}, {1, 40}, {1, 2}}));
}

TEST(FeedbackTest, PolygonFillUsesCopyAndPutsTheBrushBack) {
  RecordingDevice device;
  const DevicePoint tri[3] = {{0, 0}, {10, 0}, {0, 10}};
  Brush previous = device.SelectBrush(Brush{false, 5});
  (void)previous;
  device.SetROP2(R2_XORPEN);
  DrawPolygonFill(&device, 3, tri, kRubberPen, Brush{false, 9});
  ASSERT_EQ(device.polygons.size(), 1u);
  EXPECT_EQ(device.polygonBrushes[0].color, 9u);
  // The device has no brush getter, so selecting another one is how the current brush is read.
  EXPECT_EQ(device.SelectBrush(Brush{}).color, 5u);
  EXPECT_EQ(device.GetROP2(), R2_XORPEN);
}

TEST(FeedbackTest, EllipticArcFromAPointToItselfIsTheWholeEllipseIn72Chords) {
  RecordingDevice device;
  DrawEllipticArcRop(&device, 100, 100, 150, 100, 150, 100, 50, 20, 0.0, R2_XORPEN, kRubberPen);
  ASSERT_EQ(device.strokes.size(), 72u);
  EXPECT_EQ(device.strokes.front().from, device.strokes.back().to);
  // Centre y 100 plus the minor radius 20: the parameter grows toward larger y.
  EXPECT_EQ(device.strokes[18].from, (DevicePoint{100, 120}));  // a quarter turn on: the minor axis
}

TEST(FeedbackTest, EllipticArcRunsFromStartParameterUpToEnd) {
  RecordingDevice device;
  // From the +x vertex to the +y co-vertex of a turned-by-nothing ellipse: a quarter.
  DrawEllipticArcRop(&device, 0, 0, 40, 0, 0, 20, 40, 20, 0.0, R2_XORPEN, kRubberPen);
  // At 72 chords a turn, going the other way round would take 54.
  ASSERT_EQ(device.strokes.size(), 18u);
  EXPECT_EQ(device.strokes.back().to, (DevicePoint{0, 20}));
}

}  // namespace
}  // namespace quillarc
