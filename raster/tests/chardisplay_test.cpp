// The character display functions through a recording run routine: the raster around a
// character cut at the image edge, the runs of the character's points, the reference
// pattern's cells, and their hand-over to the recognition.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "redit_fixture.h"
#include "reditchardisplay.h"

namespace {

std::vector<std::array<int, 3>> gCharRuns;
void Record(int x1, int x2, int y) { gCharRuns.push_back({x1, x2, y}); }

class CharDisplayTest : public ReditTest {
 protected:
  void SetUp() override {
    ReditTest::SetUp();
    gCharRuns.clear();
    gCharDisplay = {};
  }
  void TearDown() override {
    gCharDisplay = {};
    reditSlots = {};
    ReditTest::TearDown();
  }
};

TEST_F(CharDisplayTest, RasterNearTheLeftEdgeIsCutAndKeepsTheCharacterCentred) {
  ASSERT_EQ(layer.Create(200, 200), 0);
  Draw(layer.image(), {"#"}, 3, 50);  // the character's reference point
  Draw(layer.image(), {"#"}, 7, 52);  // picked raster shows too
  rastSetRowRun(layer.pick(), 52, 7, 7, 1);
  rastSetRowRun(layer.image(), 52, 7, 7, 0);
  reditSlots = layer.slots();
  gCharDisplay.centreX = 3;
  gCharDisplay.centreY = 50;
  gCharDisplay.unit = 1;  // window 10 x 10 around (3, 50): x from -2, cut at 0
  ASSERT_EQ(reditShowCharacterRaster(100, 100, Record), 1);
  // 10 device pixels per image pixel; the cut 2 pixels become an offset of 20. The image's
  // runs come first, then the pick's.
  ASSERT_FALSE(gCharRuns.empty());
  EXPECT_EQ(gCharRuns.front()[0], 20 + 3 * 10);
  EXPECT_EQ(gCharRuns.front()[1], 20 + 3 * 10 + 9);
  EXPECT_EQ(gCharRuns.front()[2], 50);
  EXPECT_EQ(gCharRuns.back()[0], 20 + 7 * 10);
  EXPECT_EQ(gCharRuns.back()[2], 79);  // row 52 covers device rows 70 to 79
}

TEST_F(CharDisplayTest, PointsAreDrawnAsRunsOfNeighbouringPixels) {
  gPoint points[] = {{13, 5}, {10, 6}, {11, 5}, {10, 5}};  // unsorted on purpose
  gCharDisplay = {10, 5, 1, 4, points, nullptr};
  reditShowCharacterPoints(100, 100, Record);
  // X(x) = (x - 10) * 100 / 10 + 50, Y(y) = (y - 5) * 10 + 50; runs start one left.
  std::vector<std::array<int, 3>> want = {{49, 60, 50}, {79, 80, 50}, {49, 50, 60}};
  EXPECT_EQ(gCharRuns, want);
  // A size unit of 0 counts as 1 instead of dividing by zero.
  gCharRuns.clear();
  gCharDisplay.unit = 0;
  reditShowCharacterPoints(100, 100, Record);
  EXPECT_EQ(gCharRuns, want);
}

TEST_F(CharDisplayTest, ReferencePatternCellsAreCentredSquares) {
  std::array<std::array<signed char, 20>, 20> cells{};
  cells[0][0] = -1;
  cells[19][2] = -1;
  const signed char* columns[20];
  for (int x = 0; x < 20; ++x) columns[x] = cells[x].data();
  gCharDisplay.pattern = columns;
  reditShowReferencePattern(100, 60, Record);  // cell size 2 (60 / 20.5)
  std::vector<std::array<int, 3>> want = {{30, 32, 10}, {30, 32, 11}, {68, 70, 14}, {68, 70, 15}};
  EXPECT_EQ(gCharRuns, want);
  gCharRuns.clear();
  reditShowReferencePattern(400, 400, Record);  // at most 5
  ASSERT_EQ(gCharRuns.size(), 10u);
  EXPECT_EQ(gCharRuns[0], (std::array<int, 3>{150, 155, 150}));
  gCharRuns.clear();
  gCharDisplay.pattern = nullptr;
  reditShowReferencePattern(400, 400, Record);
  reditShowNothing();
  EXPECT_TRUE(gCharRuns.empty());
}

TEST_F(CharDisplayTest, TheRecognitionIsHandedTheFunctions) {
  gCharDisplayFunctions = {};
  reditInstallCharDisplay();
  EXPECT_EQ(gCharDisplayFunctions.showRaster, &reditShowCharacterRaster);
  EXPECT_EQ(gCharDisplayFunctions.showPoints, &reditShowCharacterPoints);
  EXPECT_EQ(gCharDisplayFunctions.showReferencePattern, &reditShowReferencePattern);
  EXPECT_EQ(gCharDisplayFunctions.showNothing, &reditShowNothing);
}

}  // namespace
