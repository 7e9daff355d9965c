// The object, polyline, crossing and inside picks through RasterEdit with the kit's own
// selection entries: what they take out of the raster, and the polygon picks' closing edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "redit_fixture.h"

namespace {

// A block, a bar crossing the polygon's closing (left) edge only, a ring with a dot inside.
void DrawScene(rastImage image) {
  Draw(image, {"########", "########", "########"}, 10, 10);
  Draw(image, {"##########"}, 30, 30);  // x 30..39, y 30
  Draw(image, {"#######", "#.....#", "#..#..#", "#.....#", "#######"}, 60, 20);
}

class SelectPickTest : public ReditTest {
 protected:
  void SetUp() override {
    ReditTest::SetUp();
    ASSERT_EQ(layer.Create(96, 64), 0);
    DrawScene(layer.image());
    raster = rastCopyImage(layer.image());
    ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
    ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  }
  void TearDown() override {
    rastFreeImage(raster);
    ReditTest::TearDown();
  }
  // The pick holds exactly `rows` at (x, y) and the raster the rest.
  void ExpectPicked(const std::vector<std::vector<std::string>>& rows, const std::vector<std::pair<int, int>>& at,
                    const char* what) {
    rastImage want = rastAllocRegisterImage(raster);
    for (std::size_t i = 0; i < rows.size(); ++i) Draw(want, rows[i], at[i].first, at[i].second);
    EXPECT_TRUE(SamePixels(layer.pick(), want)) << what;
    EXPECT_TRUE(Disjoint(layer.image(), layer.pick())) << what;
    rastImage u = Union(layer.image(), layer.pick());
    EXPECT_TRUE(SamePixels(u, raster)) << what;
    for (rastImage image : {want, u}) rastFreeImage(image);
  }
  rastImage raster = nullptr;
};

const std::vector<std::string> kSelBlock{"########", "########", "########"};
const std::vector<std::string> kSelBar{"##########"};
const std::vector<std::string> kRing{"#######", "#.....#", "#.....#", "#.....#", "#######"};

TEST_F(SelectPickTest, ObjectPickTakesTheObjectUnderThePoint) {
  reditObject ring{{66.6, 22.5}};  // on the ring's right side
  ASSERT_EQ(layer.Send(REDIT_OBJECT, &ring), 0);
  ExpectPicked({kRing}, {{60, 20}}, "ring");
  reditObject white{{62, 22}};  // inside the ring, on white
  EXPECT_EQ(layer.Send(REDIT_OBJECT, &white), 7);
  reditObject corner{{0, 0}};
  EXPECT_EQ(layer.Send(REDIT_OBJECT, &corner), 7);
  ExpectPicked({kRing}, {{60, 20}}, "nothing more");
}

TEST_F(SelectPickTest, PolylinePickTakesEveryObjectItCrosses) {
  gPoint v[] = {{12, 5}, {12, 31}, {70, 31}};
  reditPLine pline{};
  pline.source = {Window(12, 5, 70, 31), 3, 0, 0, v};
  ASSERT_EQ(layer.Send(REDIT_PLINE, &pline), 0);
  ExpectPicked({kSelBlock, kSelBar}, {{10, 10}, {30, 30}}, "polyline");
}

TEST_F(SelectPickTest, PolygonPicksCloseTheRing) {
  // The last vertex does not repeat the first: the bar crosses only the closing edge x = 35.
  gPoint v[] = {{35, 8}, {95, 8}, {95, 47}, {35, 47}};
  reditPCrossing crossing{};
  crossing.poly = {Window(35, 8, 95, 47), 4, 1, 0, v};
  ASSERT_EQ(layer.Send(REDIT_PCROSSING, &crossing), 0);
  ExpectPicked({kSelBar, kRing, {"#"}}, {{30, 30}, {60, 20}, {63, 22}}, "crossing");

  ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  reditPInside inside{};
  inside.poly = {Window(35, 8, 95, 47), 4, 1, 0, v};
  ASSERT_EQ(layer.Send(REDIT_PINSIDE, &inside), 0);
  ExpectPicked({kRing, {"#"}}, {{60, 20}, {63, 22}}, "inside: the bar stays whole");
}

}  // namespace

namespace {

// The line pick with the kit's recogniser: the line a crossing stroke runs through is
// picked whole with its fitted ends and width, the crossing stroke stays.
TEST_F(SelectPickTest, LinePickTakesTheRecognisedLine) {
  ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
  rastClearImage(layer.image());
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 3);
  const gLine line{20, 10, 20, 55}, across{5, 30, 90, 30};
  rastLine(layer.image(), &line, gc);
  rastLine(layer.image(), &across, gc);
  rastFreeGC(gc);
  rastImage before = rastCopyImage(layer.image());
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  reditLine pick{};
  pick.source = {20.5, 8.5, 20.5, 56.5};
  ASSERT_EQ(layer.Send(REDIT_LINE, &pick), 0);
  EXPECT_NEAR(pick.result.x1, 20, 1);
  EXPECT_NEAR(pick.result.x2, 20, 1);
  EXPECT_NEAR(std::min(pick.result.y1, pick.result.y2), 10, 1.5);
  EXPECT_NEAR(std::max(pick.result.y1, pick.result.y2), 55, 1.5);
  EXPECT_EQ(pick.width, 4);
  EXPECT_TRUE(TPicturePixelIsBlack(layer.pick(), 20, 30));   // the crossing, on the line
  EXPECT_TRUE(TPicturePixelIsBlack(layer.image(), 40, 30));  // the crossing stroke stays
  EXPECT_TRUE(TPicturePixelIsBlack(layer.image(), 10, 30));
  rastImage u = Union(layer.image(), layer.pick());
  EXPECT_TRUE(SamePixels(u, before));
  for (rastImage image : {before, u}) rastFreeImage(image);
}

}  // namespace

namespace {

// The stroke pick and the size measurement at a point with the kit's stroke tracer: a stem
// ending on a bar is taken up to the bar, the bar stays.
TEST_F(SelectPickTest, StrokePickTakesTheStrokeUpToTheJunction) {
  ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
  rastClearImage(layer.image());
  for (int y = 5; y < 40; ++y) rastSetRowRun(layer.image(), y, 30, 32, 1);  // the stem
  for (int y = 40; y < 43; ++y) rastSetRowRun(layer.image(), y, 5, 90, 1);  // the bar
  rastImage before = rastCopyImage(layer.image());
  reditSizeAtPoint size{{33, 20}, 0};
  ASSERT_EQ(layer.Send(REDIT_SIZE_AT_POINT, &size), 0);
  EXPECT_EQ(size.value, 35);  // rows 5 to 39: one less than their count, as bounds measure
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  reditPoint pick{{34, 20}, 0};  // two pixels right of the stem
  ASSERT_EQ(layer.Send(REDIT_POINT, &pick), 0);
  rastImage stem = rastAllocRegisterImage(before);
  for (int y = 5; y < 40; ++y) rastSetRowRun(stem, y, 30, 32, 1);
  EXPECT_TRUE(SamePixels(layer.pick(), stem));
  rastImage u = Union(layer.image(), layer.pick());
  EXPECT_TRUE(SamePixels(u, before));
  reditPoint nothing{{70, 20}, 0};
  EXPECT_EQ(layer.Send(REDIT_POINT, &nothing), 7);
  for (rastImage image : {before, u, stem}) rastFreeImage(image);
}

}  // namespace

namespace {

// The circle and arc picks with the kit's recognisers: the circle a line runs through is
// picked with its fitted centre, radius and width, the line stays; the arc likewise.
TEST_F(SelectPickTest, CircleAndArcPicksTakeTheRecognisedStroke) {
  ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
  ASSERT_EQ(layer.Create(200, 160), 0);
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 3);
  const gCirc circle{70, 80, 40};
  const gArc arc{150, 80, 30, 0, M_PI};  // the upper half
  const gLine across{5, 80, 195, 80};
  rastDrawCircle(layer.image(), &circle, gc);
  rastDrawArc(layer.image(), &arc, gc);
  rastLine(layer.image(), &across, gc);
  rastFreeGC(gc);
  rastImage before = rastCopyImage(layer.image());
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  reditCircle pick{{71, 79, 42}, {}, 0};
  ASSERT_EQ(layer.Send(REDIT_CIRCLE, &pick), 0);
  EXPECT_NEAR(pick.result.xcenter, 70, 1);
  EXPECT_NEAR(pick.result.ycenter, 80, 1);
  EXPECT_NEAR(pick.result.radius, 40, 1);
  EXPECT_NEAR(pick.width, 3.5, 0.5);
  EXPECT_TRUE(TPicturePixelIsBlack(layer.pick(), 70, 40));    // the top of the circle
  EXPECT_TRUE(TPicturePixelIsBlack(layer.image(), 70, 80));   // the line inside it stays
  EXPECT_TRUE(TPicturePixelIsBlack(layer.image(), 10, 80));   // and outside it
  reditArc arcPick{{150, 80, 31, -0.1, M_PI + 0.1}, {}, 0};
  ASSERT_EQ(layer.Send(REDIT_ARC, &arcPick), 0);
  EXPECT_NEAR(arcPick.result.radius, 30, 1.5);
  EXPECT_TRUE(TPicturePixelIsBlack(layer.pick(), 150, 50));   // the top of the arc
  EXPECT_TRUE(TPicturePixelIsBlack(layer.image(), 150, 80));  // the line under it stays
  rastImage u = Union(layer.image(), layer.pick());
  EXPECT_TRUE(SamePixels(u, before));
  reditCircle nothing{{70, 200, 20}, {}, 0};
  EXPECT_EQ(layer.Send(REDIT_CIRCLE, &nothing), 7);
  for (rastImage image : {before, u}) rastFreeImage(image);
}

}  // namespace

namespace {

// The text window pick with the kit's selection and recognisers and the CAD vectoriser: the
// characters are picked, the line and the circle running through the window stay.
TEST_F(SelectPickTest, TextWindowPickTakesTheCharactersAndLeavesTheLinework) {
  ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
  ASSERT_EQ(layer.Create(200, 160), 0);
  rastImage chars = rastAllocRegisterImage(layer.image());
  for (int x : {30, 42, 54, 66}) Draw(chars, {"######", "#.....", "####..", "#.....", "#.....", "######"}, x, 30);
  rastOrImage(layer.image(), chars, 0);
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 3);
  const gLine across{5, 55, 195, 55};
  const gCirc circle{140, 92, 25};
  rastLine(layer.image(), &across, gc);
  rastDrawCircle(layer.image(), &circle, gc);
  rastFreeGC(gc);
  rastImage before = rastCopyImage(layer.image());
  ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
  ASSERT_EQ(layer.Send(REDIT_ADD), 0);
  reditTextWindow text{Window(20, 20, 180, 120), 3, 12};
  ASSERT_EQ(layer.Send(REDIT_TEXTWINDOW, &text), 0);
  EXPECT_TRUE(SamePixels(layer.pick(), chars));
  rastImage u = Union(layer.image(), layer.pick());
  EXPECT_TRUE(SamePixels(u, before));
  for (rastImage image : {before, u, chars}) rastFreeImage(image);
}

}  // namespace
