/*
 * Checks how a raster layer draws itself into a view by comparing what the device and the engine
 * recorder caught with positions worked out by hand. The fixture builds a 400 x 300 layer and a
 * context that draws on a recording device; the view tests place the page with Zoom, set the
 * device clip and call DrawInView. The drag preview and the view snapshot painter live outside the
 * fixture, so they are put back after use. The last test needs no layer and checks the point
 * rotation alone.
 */
#include "figures/rasterdisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "figures/raster_fixture.h"
#include "figures/rasterlayer.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"
#include "shell/recording_device.h"

namespace quillarc {
namespace {

using testing::EngineRecorder;
using testing::RecordingDevice;

class RasterDisplay : public testing::RasterTest {
 protected:
  void SetUp() override {
    // The base comes first: it resets the engine and the settings, and the layer below must be
    // created on that fresh engine.
    RasterTest::SetUp();
    DisplayColors().Init(false);
    DragPreview() = DragPreviewState{};
    ASSERT_TRUE(layer.Create(400, 300, 200, 200));
    layer.m_colour = 5;
    // Create leaves the layer marked empty, and drawing pixels straight into m_image does not go
    // through the layer, so the mark is cleared by hand; otherwise DrawInView would draw nothing.
    layer.m_empty = 0;
    context.m_dc = &device;
  }
  void TearDown() override {
    DragPreview() = DragPreviewState{};
    RasterTest::TearDown();
  }
  // The page at (20, 30) on the device, zoomed so that one device unit covers
  // 1 / zoom raster pixels.
  void Zoom(double zoom) {
    // Zoom 4 gives 0.25 raster pixels per device unit and a page from (20, 30) to (1620, 1230).
    context.m_imgPerDevX = context.m_imgPerDevY = 1 / zoom;
    context.m_page = DeviceRect{20, 30, 20 + static_cast<int>(400 * zoom), 30 + static_cast<int>(300 * zoom)};
  }

  CRasterLayer layer;
  RecordingDevice device;
  CDrawContext context;
};

TEST_F(RasterDisplay, TheClipBoxBecomesTheSourceWindowAtEveryZoom) {
  for (double zoom : {1.0, 4.0, 16.0}) {
    SCOPED_TRACE(zoom);
    Zoom(zoom);
    device.clip = DeviceRect{100, 90, 260, 200};
    EngineRecorder recorder;
    layer.DrawInView(&context);
    const testing::SentCommand* sent = recorder.Find(REDIT_ZOOM);
    ASSERT_NE(sent, nullptr);
    const reditZoom zoomRecord = sent->As<reditZoom>();
    // The clip inflated by one and kept inside the page, then mapped to pixels.
    const DeviceRect clip{99, 89, std::min(261, context.m_page.right), std::min(201, context.m_page.bottom)};
    // At zoom 4 the left edge is (99 - 20) / 4 = 19.75, cut to 19, and the right edge (261 - 20) /
    // 4 = 60.25, cut to 60. The canvas stays in device units, 162 wide at every zoom.
    EXPECT_EQ(zoomRecord.viewport.xmin, std::trunc((clip.left - 20) / zoom));
    EXPECT_EQ(zoomRecord.viewport.ymin, std::trunc((clip.top - 30) / zoom));
    EXPECT_EQ(zoomRecord.viewport.xmax, std::min(std::trunc((clip.right - 20) / zoom), 400.0));
    EXPECT_EQ(zoomRecord.viewport.ymax, std::min(std::trunc((clip.bottom - 30) / zoom), 300.0));
    EXPECT_EQ(zoomRecord.canvasNcols, clip.right - clip.left);
    EXPECT_EQ(zoomRecord.canvasNrows, clip.bottom - clip.top);
    EXPECT_EQ(zoomRecord.canvasOffsX, clip.left);
    EXPECT_EQ(zoomRecord.canvasOffsY, clip.top);
    EXPECT_TRUE(testing::SlotsAreNull());
  }
}

TEST_F(RasterDisplay, NothingIsDrawnOutsideThePageOrForAnEmptyLayer) {
  Zoom(1);
  EngineRecorder recorder;
  device.clip = DeviceRect{500, 0, 600, 100};  // right of the page
  layer.DrawInView(&context);
  layer.m_empty = 1;
  // This clip does overlap the page, so only the empty mark can stop the second draw.
  device.clip = DeviceRect{0, 0, 100, 100};
  layer.DrawInView(&context);
  EXPECT_TRUE(recorder.Sent().empty());
}

TEST_F(RasterDisplay, RunsAreOneRowLinesInTheLayerColourShiftedByTheBand) {
  testing::DrawPixels(layer.m_image, {"#####"}, 10, 40);
  Zoom(1);
  context.m_bandOffset = 50;  // the band holds page rows 20..69 of the device
  device.clip = DeviceRect{0, 0, 500, 50};
  layer.DrawInView(&context);
  ASSERT_EQ(device.strokes.size(), 1u);
  // Pixel (10, 40) lies at device (30, 70), and the band offset of 50 lifts it to row 20. Five
  // pixels end at 35, one past the last, because a line leaves out its end point.
  EXPECT_EQ(device.strokes[0].from, (DevicePoint{30, 70 - 50}));
  EXPECT_EQ(device.strokes[0].to, (DevicePoint{35, 70 - 50}));
  EXPECT_EQ(device.strokes[0].pen, DisplayPen(5));
}

TEST_F(RasterDisplay, ARasterPrinterWithoutPlotPaintsColourZeroInOneRowBrushes) {
  testing::DrawPixels(layer.m_image, {"###", "", "##"}, 10, 40);
  Zoom(1);
  device.caps.technology = DT_RASPRINTER;
  GeneralSetting().standardPlot = 0;
  device.clip = DeviceRect{0, 0, 500, 400};
  layer.DrawInView(&context);
  EXPECT_TRUE(device.strokes.empty());
  // The blank middle row gives no fill, so three rows make two. The colour is entry 0 although the
  // layer's own colour is 5.
  ASSERT_EQ(device.fills.size(), 2u);
  EXPECT_EQ(device.fills[0].first.left, 30);
  EXPECT_EQ(device.fills[0].first.right, 33);
  EXPECT_EQ(device.fills[0].first.bottom - device.fills[0].first.top, 1);
  for (const auto& fill : device.fills) EXPECT_EQ(fill.second, DisplayColors().colors[0]);
}

TEST_F(RasterDisplay, APreviewTurnedByARightAngleDrawsARunVertically) {
  testing::DrawPixels(layer.m_image, {std::string(11, '#')}, 0, 0);
  ASSERT_TRUE(layer.SelectWindow(CDPoint(0, 0), CDPoint(20, 2), 0));  // the preview shows the selection
  Zoom(1);
  DragPreviewState& preview = DragPreview();
  preview.active = 1;
  // The base is the page corner, so raster pixel (0, 0) lands exactly on the target (100, 100).
  preview.baseDevice = DevicePoint{20, 30};
  preview.targetDevice = DevicePoint{100, 100};
  preview.angle = std::numbers::pi / 2;
  device.clip = DeviceRect{0, 0, 500, 400};
  EngineRecorder recorder;
  layer.DrawInView(&context);
  EXPECT_NE(recorder.Find(REDIT_REDRAW_PICKED), nullptr);
  ASSERT_FALSE(device.strokes.empty());
  const testing::Stroke& run = device.strokes[0];
  EXPECT_EQ(run.from, (DevicePoint{100, 100}));
  EXPECT_EQ(run.to, (DevicePoint{101, 110}));  // (0..10, 0) turned onto the y axis
  EXPECT_EQ(run.rop, preview.rop);
  // The preview's drawing mode applies to the run only; the device must be back in copy mode
  // afterwards.
  EXPECT_EQ(device.GetROP2(), R2_COPYPEN);
}

TEST_F(RasterDisplay, ACachedLayerCopiesTheViewSnapshotInsteadOfWalkingThePage) {
  Zoom(1);
  layer.m_cached = 1;
  int painted = 0;
  SetViewSnapshotPainter([&](CDC* dc) {
    painted += dc == &device;
    return true;
  });
  EngineRecorder recorder;
  device.clip = DeviceRect{0, 0, 500, 400};
  layer.DrawInView(&context);
  // The painter refers to a local of this test, so it must be removed before the test returns.
  SetViewSnapshotPainter(nullptr);
  EXPECT_EQ(painted, 1);
  EXPECT_TRUE(recorder.Sent().empty());
}

TEST(RotateDevicePoint, TurnsExactlyAtRightAnglesAndTruncatesElsewhere) {
  DevicePoint out;
  // In floating point cos(pi / 2) is a tiny positive number, so plain truncation could turn -3
  // into -2; right angles therefore have to come out exact. At 45 degrees 7.07 becomes 7.
  RotateDevicePoint(10, 3, std::numbers::pi / 2, &out);
  EXPECT_EQ(out, (DevicePoint{-3, 10}));
  RotateDevicePoint(10, 3, -std::numbers::pi / 2, &out);
  EXPECT_EQ(out, (DevicePoint{3, -10}));
  RotateDevicePoint(10, 0, std::numbers::pi / 4, &out);
  EXPECT_EQ(out, (DevicePoint{7, 7}));
}

}  // namespace
}  // namespace quillarc
