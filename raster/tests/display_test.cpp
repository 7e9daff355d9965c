// Display: colour pairs through the colour callback, layers drawn in their own colours, the
// display switched off, zoom settings per layer, and the zoom selection's rendering.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "redit_fixture.h"

namespace {

std::vector<std::pair<int, int>> gColours;
std::vector<int> gRows;  // the row of every run drawn
void RecordColour(std::int32_t first, std::int32_t second) { gColours.emplace_back(first, second); }
void RecordDisplayRow(int, int, int y) { gRows.push_back(y); }
int gMaxColumn = -1;
void RecordExtent(int, int x2, int) { gMaxColumn = std::max(gMaxColumn, x2); }

// Sends a command with the recording run routine in force.
std::int32_t SendDrawing(TestLayer& layer, std::int32_t code, void* record = nullptr) {
  reditSlots = layer.slots();
  reditFunction function{};
  function.address = RecordDisplayRow;
  RasterEdit(REDIT_FUNCTION, &function);
  std::int32_t status = RasterEdit(code, record);
  layer.slots() = reditSlots;
  reditSlots = {};
  return status;
}

void ZoomLayer(TestLayer& layer, std::int32_t index, double w, double h) {
  reditLayerZoom zoom{Window(0, 0, w, h), static_cast<std::int32_t>(h), static_cast<std::int32_t>(w), 0, 0, index};
  ASSERT_EQ(SendDrawing(layer, REDIT_LAYER_ZOOM, &zoom), 0);
}

}  // namespace

TEST_F(ReditTest, LayersAreDrawnInTheirOwnColoursThenTheCurrentOne) {
  for (int index : {0, 1}) {
    reditCurRastLayer cur{index};
    ASSERT_EQ(layer.Send(REDIT_SET_CUR_RAST_LAYER, &cur), 0);
    ASSERT_EQ(layer.Create(20, 10), 0);
    Draw(layer.image(), {"#"}, 0, index == 0 ? 3 : 7);
    reditLayerVisible visible{1, index};
    ASSERT_EQ(layer.Send(REDIT_SET_LAYER_VISIBLE, &visible), 0);
    reditLayerColor color{10 + index, 20 + index, index};
    ASSERT_EQ(layer.Send(REDIT_SET_COLOR_BY_LAYER, &color), 0);
    ZoomLayer(layer, index, 20, 10);
  }
  reditColor callback{-1, 5, -1, RecordColour};
  ASSERT_EQ(layer.Send(REDIT_COLOR, &callback), 0);
  gColours.clear();
  gRows.clear();
  ASSERT_EQ(SendDrawing(layer, REDIT_REDRAW), 0);
  std::vector<std::pair<int, int>> colours = {{11, 11}, {10, 20}, {11, 11}, {11, 11}};
  EXPECT_EQ(gColours, colours);
  EXPECT_EQ(gRows, (std::vector<int>{3, 7}));
  // An invisible current layer draws only the others.
  reditLayerVisible hide{0, 1};
  ASSERT_EQ(layer.Send(REDIT_SET_LAYER_VISIBLE, &hide), 0);
  gRows.clear();
  ASSERT_EQ(SendDrawing(layer, REDIT_REDRAW), 0);
  EXPECT_EQ(gRows, (std::vector<int>{3}));
  // The display switched off: no colour call, nothing drawn.
  ASSERT_EQ(layer.Send(REDIT_SET_LAYER_VISIBLE, &hide), 0);
  ASSERT_EQ(SendDrawing(layer, REDIT_LAYER), 0);
  gColours.clear();
  gRows.clear();
  ASSERT_EQ(SendDrawing(layer, REDIT_REDRAW), 0);
  EXPECT_TRUE(gColours.empty());
  EXPECT_TRUE(gRows.empty());
}

TEST_F(ReditTest, LayerZoomOfAMissingLayerStillSetsTheEngineView) {
  reditLayerZoom zoom{Window(1, 2, 3, 4), 5, 6, 7, 8, 42};
  ASSERT_EQ(layer.Send(REDIT_LAYER_ZOOM, &zoom), 0);
  EXPECT_EQ(gRedit.display.viewport.xmax, 3);
  EXPECT_EQ(gRedit.display.canvasNcols, 6);
  EXPECT_EQ(gRedit.display.canvasOffsY, 8);
  EXPECT_EQ(reditLayerAt(42), nullptr);
}

TEST_F(ReditTest, ZoomSelectionRendersThePickAtTheAskedResolution) {
  ASSERT_EQ(layer.Create(3000, 40, 300, 300), 0);
  rastSetRowRun(layer.image(), 5, 0, 2999, 1);
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  reditWindow window{Window(0, 0, 2999, 39)};
  ASSERT_EQ(layer.Send(REDIT_WINDOW, &window), 0);
  reditZoomSelection zoom{300, 100, RecordExtent};
  ASSERT_EQ(layer.Send(REDIT_ZOOM_SELECTION, &zoom), 0);
  EXPECT_EQ(gMaxColumn, 999);
  EXPECT_EQ(Ink(layer.image()), 3000);  // the pick is back in the raster
}
