/*
 * Checks the grid a drawing document lays over its sheet: where lines and numbered crossings fall,
 * how grid and sheet coordinates convert, and where labels are drawn. The tests call
 * BuildGridLines themselves, which fills m_gridLines and m_gridLabels. DrawGrid then reads those
 * lists, so it shows no lines or labels until the build has run.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>

#include "app/document.h"
#include "app/view.h"
#include "view_fixture.h"
#include "qui/resources.h"
#include "shell/pens.h"
#include "shell/recording_device.h"

namespace quillarc {
namespace {

class GridTest : public testing::DocumentViewTest {
 protected:
  void SetUp() override {
    Open(420, 297, 840, 594);
    doc.m_landscape = 1;
    doc.m_scaleNum = 1;
    doc.m_scaleDen = 1000;
  }
};

TEST_F(GridTest, HundredMetresAtOneToAThousandAreLinesEvery100mm) {
  doc.BuildGridLines();
  std::vector<double> xs, ys;
  for (const GridLine& line : doc.m_gridLines) {
    // The grid is not turned here, so exact comparison of the end points puts each line in one
    // list.
    if (line.a.x == line.b.x) xs.push_back(line.a.x);
    if (line.a.y == line.b.y) ys.push_back(line.a.y);
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  EXPECT_EQ(xs, (std::vector<double>{0, 100, 200, 300, 400}));
  EXPECT_EQ(ys, (std::vector<double>{0, 100, 200}));
  EXPECT_EQ(doc.m_gridBuilt, 1);
}

TEST_F(GridTest, LabelsNumberTheCrossingsInViewRowByRowFromTheTop) {
  doc.BuildGridLines();
  ASSERT_FALSE(doc.m_gridLabels.empty());
  for (std::size_t i = 0; i < doc.m_gridLabels.size(); ++i) {
    const GridLabel& label = doc.m_gridLabels[i];
    EXPECT_EQ(label.number, static_cast<int>(i) + 1);
    EXPECT_GT(label.world.x, 0.0);  // strictly inside the sheet in view
    EXPECT_GT(label.world.y, 0.0);
    if (i > 0) {
      const GridLabel& prev = doc.m_gridLabels[i - 1];
      EXPECT_TRUE(prev.world.y < label.world.y || (prev.world.y == label.world.y && prev.world.x < label.world.x));
    }
  }
  // The crossings (100..400) x (100, 200) lie inside; 4 x 2 of them.
  EXPECT_EQ(doc.m_gridLabels.size(), 8u);
  EXPECT_EQ(doc.m_gridLabels[0].gridX, 100);
  EXPECT_EQ(doc.m_gridLabels[0].gridY, 100);
}

TEST_F(GridTest, GridAndWorldConvertBackForWholeMetres) {
  const struct {
    double x, y, angle;
    int flip;
  } placements[] = {{0, 0, 0, 0}, {30, 280, 0, 1}, {50, 60, 0.3, 1}, {10, 20, -1.1, 0}};
  for (auto p : placements) {
    doc.m_gridPlaceX = p.x;
    doc.m_gridPlaceY = p.y;
    doc.m_gridAngle = p.angle;
    doc.m_gridFlipY = p.flip;
    doc.m_gridOriginX = 1000;
    doc.m_gridOriginY = -2000;
    for (auto [gx, gy] : std::vector<std::pair<int, int>>{{1000, -2000}, {1137, -1950}, {900, -2100}}) {
      CDPoint world;
      doc.GridToWorld(gx, gy, &world);
      int bx = 0, by = 0;
      // The results are whole numbers, so a 1137 that comes back through the rotation as 1136.9999
      // must not be cut to 1136.
      doc.WorldToGrid(world, &bx, &by);
      EXPECT_EQ(bx, gx) << p.angle;
      EXPECT_EQ(by, gy) << p.angle;
    }
  }
}

TEST_F(GridTest, StepZeroBuildsNoLinesOrCrossings) {
  doc.m_gridStepX = 0;
  doc.m_gridStepY = -5;
  doc.BuildGridLines();
  EXPECT_TRUE(doc.m_gridLines.empty());
  EXPECT_TRUE(doc.m_gridLabels.empty());
}

TEST_F(GridTest, LabelsNearTheRightOrBottomEdgeFlipToTheOtherSide) {
  testing::RecordingDevice device;
  LogFont font;
  font.lfHeight = 14;  // 7 units a character
  device.SelectFont(font);
  CDrawContext context;
  context.m_dc = &device;
  const qui::CRect client = view.GetViewRect();
  const struct {
    int x, y;
    DevicePoint expected;
  } cases[] = {{100, 100, {102, 102}},
               {client.right - 5, 100, {client.right - 5 - 2 - 14, 102}},
               {100, client.bottom - 5, {102, client.bottom - 5 - 2 - 14}},
               {client.right - 5, client.bottom - 5, {client.right - 21, client.bottom - 21}}};
  for (const auto& c : cases) {
    const DevicePoint at = doc.PlaceGridLabel(&context, c.x, c.y, "12");
    EXPECT_EQ(at, c.expected) << c.x << "," << c.y;
  }
}

TEST_F(GridTest, UnbuiltGridDrawsOnlyTheAxisMarkBuiltOneItsLinesAndLabels) {
  testing::RecordingDevice device;
  CDrawContext context = view.Context();
  context.m_dc = &device;
  doc.DrawGrid(&context);
  // These 17 strokes are the axis mark; they stay once the grid is built, and each grid line adds
  // one more.
  EXPECT_EQ(device.strokes.size(), 17u);
  EXPECT_TRUE(device.texts.empty());
  doc.BuildGridLines();
  device.strokes.clear();
  doc.DrawGrid(&context);
  EXPECT_EQ(device.strokes.size(), 17u + doc.m_gridLines.size());
  EXPECT_EQ(device.texts.size(), doc.m_gridLabels.size());
  EXPECT_EQ(device.texts.front().text, "1");
}

}  // namespace
}  // namespace quillarc
