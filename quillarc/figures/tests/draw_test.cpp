/*
 * Draws figures into a recording device and checks the strokes, pens and flags that result. The
 * fixture points a drawing context at the device with a scale of 2, so a coordinate in millimetres
 * appears doubled in the strokes. Single figures come first, then whole lists with their layers,
 * passes, culling and spatial index, and last the drag preview. Strokes pile up in the device, so
 * a test that draws again clears them first or compares only after taking them away.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "figures/fake_services.h"
#include "figures/figgroup.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/flatten.h"
#include "shell/pens.h"
#include "shell/recording_device.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

using testing::RecordingDevice;
using testing::Stroke;

class FigureDrawTest : public ::testing::Test {
 protected:
  // The palette, the background and the drawing state live outside the fixture, so they are set
  // again before each test. Pass 3 draws both selected and unselected figures; the group test
  // shows passes 0 and 1 taking one kind each.
  void SetUp() override {
    ResetDrawingState();
    DisplayColors().Init(false);
    SetDarkBackground(0);
    context.m_dc = &device;
    context.m_scaleX = context.m_scaleY = 2.0;  // 2 device units per mm
    context.m_pass = 3;
  }
  ColorRef Colour(int index) const { return DisplayColors().colors[index]; }

  RecordingDevice device;
  CDrawContext context;
};

// The caller owns the result: tests put it in a unique_ptr or hand it to a list.
CFigLine* Line(CDPoint a, CDPoint b, int layer = 0, int lineType = 0) {
  auto* l = new CFigLine;
  l->m_start = a;
  l->m_end = b;
  l->SetLayer(layer);
  l->m_lineType = lineType;
  return l;
}

// The clip box cuts the line from x 0..80 to 10..50 in device units. The second line lies at
// device y 200, wholly outside; even with no stroke made, its colour 6 must not stay behind in the
// device's pen.
TEST_F(FigureDrawTest, LinesAreClippedToTheClipBoxAndAlwaysResetTheColour) {
  device.clip = {10, 10, 50, 50};
  std::unique_ptr<CFigLine> crossing(Line({0, 15}, {40, 15}));  // device y 30, x 0..80
  crossing->SetColour(2);
  crossing->Draw(&context);
  ASSERT_EQ(device.strokes.size(), 1u);
  EXPECT_EQ(device.strokes[0].from, (DevicePoint{10, 30}));
  EXPECT_EQ(device.strokes[0].to, (DevicePoint{50, 30}));
  EXPECT_EQ(device.strokes[0].pen.color, Colour(2));
  EXPECT_EQ(device.CurrentPen().color, Colour(DisplayColors().fallbackIndex));

  device.strokes.clear();
  std::unique_ptr<CFigLine> outside(Line({0, 100}, {40, 100}));
  outside->SetColour(6);
  outside->Draw(&context);
  EXPECT_TRUE(device.strokes.empty());
  EXPECT_EQ(device.CurrentPen().color, Colour(DisplayColors().fallbackIndex));
}

// The arc's end is at device y 100.2, which rounds to 100 like its start. Equal ends could mean a
// full turn or nothing; for an arc they mean nothing, while a circle starts at its east point and
// comes back to it.
TEST_F(FigureDrawTest, ArcsWithMeetingEndsDrawNothingCirclesWhole) {
  CFigArc arc;
  arc.m_centre = {50, 50};
  arc.m_radius = 10;
  arc.m_start = {60, 50};
  arc.m_end = {60, 50.1};  // one device point with the start
  arc.Draw(&context);
  EXPECT_TRUE(device.strokes.empty());

  CFigCirc circle;
  circle.m_centre = {50, 50};
  circle.m_radius = 10;
  circle.Draw(&context);
  std::vector<DevicePoint> path = device.Path();
  ASSERT_GT(path.size(), 8u);
  EXPECT_EQ(path.front(), (DevicePoint{120, 100}));
  EXPECT_EQ(path.back(), path.front());
}

// Device y grows downwards and the centre is at y 100, so the quarter from east to north stays at
// 100 or less. Direction 1 takes the other way round between the same ends, which must pass below
// the centre.
TEST_F(FigureDrawTest, ArcRunsFromStartToEndAnticlockwiseOnThePageAndFlipsWithItsDirection) {
  CFigArc arc;
  arc.m_centre = {50, 50};
  arc.m_radius = 10;
  arc.m_start = {60, 50};  // east
  arc.m_end = {50, 40};    // north on the page
  arc.Draw(&context);
  for (const Stroke& s : device.strokes) EXPECT_LE(s.to.y, 100) << "stays in the upper half";
  device.strokes.clear();
  arc.m_direction = 1;
  arc.Draw(&context);
  int below = 0;
  for (const Stroke& s : device.strokes) below += s.to.y > 100;
  EXPECT_GT(below, 0) << "the other three quarters";
}

TEST_F(FigureDrawTest, PolylinesCloseUnlessOpenAndRestartDashesAtVertices) {
  CFigPoly poly;
  poly.m_vertices = {{0, 0}, {10, 0}, {10, 10}};
  poly.m_open = 0;
  poly.Draw(&context);
  EXPECT_EQ(device.strokes.size(), 3u);
  device.strokes.clear();
  poly.m_open = 1;
  poly.Draw(&context);
  EXPECT_EQ(device.strokes.size(), 2u);

  device.strokes.clear();
  poly.m_lineType = 1;  // 5 mm dash: 10.5 device units
  poly.Draw(&context);
  ASSERT_GE(device.strokes.size(), 2u);
  EXPECT_EQ(device.strokes[0].from, (DevicePoint{0, 0}));
  bool restarted = false;
  // The first side is 20 units long: a dash to 10.5, a gap to 15, then a dash cut off at the
  // vertex. Restarted there, the next dash runs its full 10.5 units, rounded to 11; carried on, it
  // would have only 5.5 left.
  for (const Stroke& s : device.strokes) restarted |= s.from == DevicePoint{20, 0} && s.to == DevicePoint{20, 11};
  EXPECT_TRUE(restarted);
}

TEST_F(FigureDrawTest, DashedPolylineCarriesTheRestAcrossVertices) {
  // Type 1 at scale 2: dash 10.5, gap 4.5. Segments of 4 units each, a staircase.
  const CDPoint pts[] = {{0, 0}, {4, 0}, {4, 4}, {8, 4}, {8, 8}};
  // Here the pattern runs on through the vertices, unlike in CFigPoly's own drawing. Restarting at
  // each one would draw every 4-unit segment whole, and the third stroke would end at (8, 4).
  DrawDashedPolyline(context, 1, pts, 5);
  std::vector<DevicePoint> drawnTo;
  for (const Stroke& s : device.strokes) drawnTo.push_back(s.to);
  // The first dash covers the first two segments and 2.5 units of the third.
  ASSERT_GE(drawnTo.size(), 3u);
  EXPECT_EQ(drawnTo[0], (DevicePoint{4, 0}));
  EXPECT_EQ(drawnTo[1], (DevicePoint{4, 4}));
  EXPECT_EQ(drawnTo[2], (DevicePoint{7, 4}));  // 6.5 rounded half up
}

TEST_F(FigureDrawTest, HugeArcsDrawNothing) {
  // The box is 131074 units wide, a radius of 65537, and is refused; the next one, with a radius
  // of 65535, is drawn. Both calls pass the same point as start and end, which at this level does
  // not suppress the arc as it does for CFigArc.
  DrawDeviceArc(context, 0, DeviceRect{0, 0, 2 * 65536 + 2, 2 * 65536 + 2}, {0, 65537}, {0, 65537});
  EXPECT_TRUE(device.strokes.empty());
  DrawDeviceArc(context, 0, DeviceRect{0, 0, 2 * 65535, 2 * 65535}, {0, 65535}, {0, 65535});
  EXPECT_FALSE(device.strokes.empty());
}

// Most rows change one or two conditions against the first, "own". Selection wins even over a
// colour index outside the range, and the dark background swaps colours for the printer but not on
// the screen. Expected values are palette indices, looked up when compared.
TEST_F(FigureDrawTest, DrawColourRules) {
  CDisplayColors& colors = DisplayColors();
  // Its constructor installs it as the figure services and its destructor takes it out again, so
  // the pale setting is answered from here for this test alone.
  fakes::FakeServices services;
  CFigLine line;
  const struct {
    const char* name;
    std::uint32_t attr;
    int colour, layer;
    int colourDisplay;
    int technology;
    int pale, dark, banding, rasterDone;
    int expected;
  } cases[] = {
      {"own", 0, 6, 0, 1, DT_RASDISPLAY, 0, 0, 0, 0, 6},
      {"selected, any colour", kAttrSelected, 99, 0, 1, DT_RASDISPLAY, 0, 0, 0, 0, colors.selectedFigureIndex},
      {"one-bit target", 0, 6, 0, 0, DT_RASDISPLAY, 0, 0, 0, 0, 17},
      {"one-bit but printing", 0, 6, 0, 0, DT_RASPRINTER, 0, 0, 0, 0, 6},
      {"out of range", 0, 17, 0, 1, DT_RASDISPLAY, 0, 0, 0, 0, colors.fallbackIndex},
      {"pale other layer", 0, 6, 2, 1, DT_RASDISPLAY, 1, 0, 0, 0, 21},
      {"pale, current layer", 0, 6, 0, 1, DT_RASDISPLAY, 1, 0, 0, 0, 6},
      {"banded vector pass", 0, 6, 0, 1, DT_RASPRINTER, 0, 0, 1, 1, 0},
      {"print dark, colour 0", 0, 0, 0, 1, DT_RASPRINTER, 0, 1, 0, 0, 14},
      {"print dark, colour 15", 0, 15, 0, 1, DT_RASPRINTER, 0, 1, 0, 0, 0},
      {"dark on screen", 0, 0, 0, 1, DT_RASDISPLAY, 0, 1, 0, 0, 0},
  };
  // Each row sets every condition anew, so none carries over from the row before. The last row
  // leaves the dark background on, which SetUp turns off for the next test.
  for (const auto& c : cases) {
    line.SetAttr(c.attr);
    line.SetColour(c.colour);
    line.SetLayer(c.layer);
    context.m_colourDisplay = c.colourDisplay;
    device.caps.technology = c.technology;
    services.paleOtherLayers = c.pale != 0;
    SetDarkBackground(c.dark);
    context.m_banding = c.banding;
    context.m_rasterDone = c.rasterDone;
    EXPECT_EQ(line.GetDrawColour(&context), colors.colors[c.expected]) << c.name;
  }
}

TEST_F(FigureDrawTest, GroupDrawsTheCurrentLayerLastAndFiltersByPassAndLayer) {
  CFigGroup list;
  list.AddFigure(Line({1, 1}, {2, 1}, 3));  // current layer, first in the list
  list.AddFigure(Line({1, 2}, {2, 2}, 0));
  list.AddFigure(Line({1, 3}, {2, 3}, 1));  // hidden layer
  list.AddFigure(Line({1, 4}, {2, 4}, 0));
  list.GetAt(3)->OrAttr(kAttrSelected);
  int flags[kFigLayerCount] = {};
  // Indexed by layer: 0 and 3 are shown, and layer 1 stays at zero, which hides the third line.
  flags[0] = flags[3] = 1;
  context.m_layerFlags = flags;
  context.m_currentLayer = 3;
  auto drawnRows = [&] {
    std::vector<int> rows;
    // Each line has its own y in millimetres, so halving the device y names the line that was
    // drawn.
    for (const Stroke& s : device.strokes) rows.push_back(s.from.y / 2);
    device.strokes.clear();
    return rows;
  };
  list.Draw(&context);
  EXPECT_EQ(drawnRows(), (std::vector<int>{2, 4, 1}));
  context.m_pass = 0;
  list.Draw(&context);
  EXPECT_EQ(drawnRows(), (std::vector<int>{2, 1}));
  context.m_pass = 1;
  list.Draw(&context);
  EXPECT_EQ(drawnRows(), (std::vector<int>{4}));
  // No pointer to the list may remain in the shared drawing state once Draw returns.
  EXPECT_EQ(Drawing().group, nullptr);
}

TEST_F(FigureDrawTest, CullingOnlyWhenThePageIsNotWhollyVisible) {
  CFigGroup list;
  list.AddFigure(Line({1, 1}, {2, 1}));
  list.AddFigure(Line({100, 100}, {102, 100}));
  context.m_visibleBox = CBBox(0, 0, 10, 10);
  // With the whole page visible the box is not consulted, so the line at (100, 100) is drawn
  // although the box ends at 10.
  context.m_wholePageVisible = 1;
  list.Draw(&context);
  EXPECT_EQ(device.strokes.size(), 2u);
  EXPECT_EQ(list.GetAt(1)->GetDrawn(), 1);
  device.strokes.clear();
  context.m_wholePageVisible = 0;
  list.Draw(&context);
  EXPECT_EQ(device.strokes.size(), 1u);
  // A culled figure has its flag cleared; it does not keep the 1 from the draw before.
  EXPECT_EQ(list.GetAt(1)->GetDrawn(), 0);
}

// A list large enough to repaint through its spatial index keeps the same drawn flags and
// strokes as the same list scanned whole, through draws of parts of the page, hidden
// layers, a whole-page draw and the list's edits in between.
TEST_F(FigureDrawTest, IndexedRepaintsKeepTheDrawnFlagsOfAWholeScan) {
  CFigGroup indexed, scanned;
  for (CFigGroup* list : {&indexed, &scanned}) {
    for (int i = 0; i < 1600; ++i) {
      // A grid of 40 by 40 short lines, 5 mm apart, with the three layers alternating. Each list
      // gets its own figures, since the drawn flag is kept in the figure.
      const double x = (i % 40) * 5.0, y = (i / 40) * 5.0;
      list->AddFigure(Line({x, y}, {x + 3, y + 1}, i % 3));
    }
  }
  int flags[kFigLayerCount] = {1, 1, 1};
  context.m_layerFlags = flags;
  context.m_wholePageVisible = 0;
  struct Step {
    CBBox box;
    int hiddenLayer;  // -1: all three shown
    int wholePage;
  };
  const Step steps[] = {
      {CBBox(0, 0, 40, 40), -1, 0},      {CBBox(20, 20, 60, 60), 1, 0},    {CBBox(0, 0, 200, 200), -1, 1},
      {CBBox(100, 100, 120, 150), 2, 0}, {CBBox(10, 150, 50, 190), -1, 0}, {CBBox(0, 0, 1, 1), 0, 0},
  };
  int edit = 0;
  for (const Step& step : steps) {
    // Between the draws the lists change alike: a drawn clone appended, a member replaced, one removed.
    for (CFigGroup* list : {&indexed, &scanned}) {
      switch (edit) {
        // Figure 1 is on layer 1, which this step hides, so the clone of a drawn figure must end
        // up undrawn in both lists.
        case 1: list->AddFigure(list->GetAt(1)->Clone()); break;  // drawn in the first step
        // The new diagonal crosses this step's box, while the figure it replaces stood at (100,
        // 5), outside it; an index still holding the old place would miss it. It is also what
        // keeps the last step from drawing nothing, as layer 0 is hidden there.
        case 3: delete list->ExchangeAt(60, Line({0, 0}, {150, 150}, 1)); break;
        case 4: {
          // RemoveAt does not delete, so the pointer is fetched first. Every later figure moves
          // down by one position.
          CFigure* gone = list->GetAt(10);
          list->RemoveAt(10);
          delete gone;
          break;
        }
        default: break;
      }
    }
    ++edit;
    // Asked for after the edits and before the draw, so the index covers the list as it now
    // stands. The other list never asks for one.
    indexed.SpatialIndex();
    for (int layer = 0; layer < 3; ++layer) flags[layer] = layer != step.hiddenLayer;
    context.m_visibleBox = step.box;
    context.m_wholePageVisible = step.wholePage;
    indexed.Draw(&context);
    const std::vector<Stroke> viaIndex = std::move(device.strokes);
    // A moved-from vector has no specified content, so it is emptied before the second list draws.
    device.strokes.clear();
    scanned.Draw(&context);
    EXPECT_EQ(viaIndex, device.strokes) << edit;
    device.strokes.clear();
    ASSERT_EQ(indexed.GetCount(), scanned.GetCount());
    // Counted over the whole list, so a failure gives one message rather than one for each figure.
    // The check on drawn guards against two lists that agree only because nothing was drawn.
    int mismatches = 0, drawn = 0;
    for (int i = 0; i < indexed.GetCount(); ++i) {
      mismatches += indexed.GetAt(i)->GetDrawn() != scanned.GetAt(i)->GetDrawn();
      drawn += scanned.GetAt(i)->GetDrawn();
    }
    EXPECT_EQ(mismatches, 0) << edit;
    EXPECT_GT(drawn, 0) << edit;
  }
}

TEST_F(FigureDrawTest, GuideLinesDrawOnDisplaysWhenShownInTheirOwnPen) {
  CFigGroup list;
  list.AddFigure(new CFigGuide({0, 0}, {10, 0}));
  list.Draw(&context);
  ASSERT_EQ(device.strokes.size(), 1u);
  EXPECT_EQ(device.strokes[0].pen, (Pen{PS_DASHDOT, 0, Colour(DisplayColors().guideLineIndex)}));
  // The dash-dot pen must not stay selected for whatever is drawn next.
  EXPECT_EQ(device.CurrentPen().style, PS_SOLID);
  device.strokes.clear();
  device.caps.technology = DT_RASPRINTER;
  list.Draw(&context);
  EXPECT_TRUE(device.strokes.empty());
}

TEST_F(FigureDrawTest, DrawAllUsesOneBlackPenAndLeavesGuidesAndTextsForTheirPass) {
  CFigGroup list;
  CFigLine* red = Line({1, 1}, {5, 1});
  red->SetColour(2);
  red->OrAttr(kAttrSelected);
  list.AddFigure(red);
  list.AddFigure(new CFigGuide({0, 0}, {10, 0}));
  // The line is both red and selected, yet comes out black. The guide adds no stroke, and
  // m_fixedColour is back at 0 so that later draws with this context are not affected.
  list.DrawAll(&context, 0, 0, 1);
  ASSERT_EQ(device.strokes.size(), 1u);
  EXPECT_EQ(device.strokes[0].pen.color, 0u);
  EXPECT_EQ(context.m_fixedColour, 0);
  device.strokes.clear();
  // With the third argument set, the ordinary line is left out; the list has no text, so nothing
  // is drawn.
  list.DrawAll(&context, 0, 1, 1);
  EXPECT_TRUE(device.strokes.empty());
}

TEST_F(FigureDrawTest, PreviewDoublesOvalAxesTurnsThemAndMovesCirclesWithTheirCentre) {
  // Draw reads this state without being passed it, so filling it in is enough to turn the next
  // draws into previews.
  DragPreviewState& preview = DragPreview();
  preview.active = 1;
  preview.base = {0, 0};
  preview.target = {50, 50};
  preview.scaleX = 2.0;
  preview.angle = std::numbers::pi / 2;
  preview.rop = R2_NOTXORPEN;
  CFigOval oval;
  oval.m_centre = {10, 0};
  oval.m_a = 10;
  oval.m_b = 5;
  oval.Draw(&context);
  // Centre (10, 0) goes to (50, 70) mm, device (100, 140); the 40-unit major axis now
  // runs along y.
  int minY = 1 << 30, maxY = -(1 << 30), minX = 1 << 30, maxX = -(1 << 30);
  for (const Stroke& s : device.strokes) {
    // Drawing the same stroke twice with this mode restores the pixels beneath, so every stroke of
    // a preview has to carry it.
    EXPECT_EQ(s.rop, R2_NOTXORPEN);
    minY = std::min(minY, s.to.y), maxY = std::max(maxY, s.to.y);
    minX = std::min(minX, s.to.x), maxX = std::max(maxX, s.to.x);
  }
  // The half axis of 10 mm doubles to 20 mm, or 40 units, giving 80 from end to end along y; the
  // other, 5 mm, gives 40 along x.
  EXPECT_NEAR(maxY - minY, 80, 2);
  EXPECT_NEAR(maxX - minX, 40, 2);
  EXPECT_NEAR((maxY + minY) / 2.0, 140, 2);

  device.strokes.clear();
  CFigCirc circle;
  circle.m_centre = {10, 0};
  circle.m_radius = 5;
  circle.Draw(&context);
  minX = 1 << 30, maxX = -(1 << 30);
  for (const Stroke& s : device.strokes) minX = std::min(minX, s.to.x), maxX = std::max(maxX, s.to.x);
  // Only the centre is scaled and turned, landing at x 50 mm, or 100 units. The radius of 5 mm
  // stays, so the circle is 20 units across and not 40.
  EXPECT_NEAR(maxX - minX, 20, 1);  // the radius is kept
  EXPECT_NEAR((maxX + minX) / 2.0, 100, 1);
}

}  // namespace
}  // namespace quillarc
