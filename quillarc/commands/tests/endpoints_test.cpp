/*
 * Runs the three end-moving commands (33744 to a free point, 33745 onto an element, 33746 to a
 * right angle) on figures placed straight into the document. Typed points pick the figure or end
 * and then the destination, and the result is read back through Figures(), or from the line itself
 * where two decimals are too coarse. Placing figures leaves no undo record, so a single Undo must
 * bring back the starting drawing. A command stays active after finishing or being stepped back to
 * step 0, which lets several tests begin another move without calling Command again.
 */
#include "edit_fixture.h"

namespace quillarc::testing {
namespace {

using EndPoints = EditTest;

TEST_F(EndPoints, FreeMoveOfALineEndStoresTheFixedEndFirstAndUndoesBack) {
  AddLine({50, 50}, {100, 50});
  const std::vector<std::string> before = Figures();
  ASSERT_TRUE(Command(33744));
  EXPECT_CP932_EQ(CommandLabel(), "端点移動-自由点 : 移動元点を指定");
  TypePoint({52, 50});  // nearer the first end
  EXPECT_EQ(Step(), 1);
  EXPECT_CP932_EQ(StatusPrompt(), "移動先点を指定してください。");
  TypePoint({40, 60});
  EXPECT_EQ(Step(), 0);
  const std::vector<std::string> after = Figures();
  // LineText prints m_start before m_end, so the order matters here: the grabbed end (50, 50) was
  // m_start, and the moved line now runs from the fixed (100, 50) to the new point.
  EXPECT_EQ(after, (std::vector<std::string>{LineText({100, 50}, {40, 60})}));
  EXPECT_EQ(doc_->m_selection.m_total, 0);
  EXPECT_TRUE(doc_->IsModified());
  Command(kUndo);
  EXPECT_EQ(Figures(), before);
  Command(kRedo);
  EXPECT_EQ(Figures(), after);
}

TEST_F(EndPoints, PreselectedLinesMoveTheirNearEndsTogetherAndOtherKindsAreDropped) {
  AddLine({10, 10}, {50, 50});
  AddCircle({200, 200}, 5);
  AddLine({90, 10}, {50, 50});
  doc_->m_selectionMode = 1;
  for (int i : {0, 1, 2}) ASSERT_TRUE(doc_->SelectFigure(i));
  ASSERT_TRUE(Command(33744));
  EXPECT_EQ(doc_->m_selection.m_total, 3);  // lines and no polyline: the selection stays
  TypePoint({49, 49});
  EXPECT_EQ(doc_->m_selection.m_total, 2);  // the circle is not moved
  TypePoint({50, 70});
  // (49, 49) is nearest to (50, 50) on both lines, so the two ends stay joined at (50, 70). The
  // circle leaves the selection but keeps its place at index 1 of the drawing.
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({10, 10}, {50, 70}), "circle (200.00,200.00) r5.00",
                                                 LineText({90, 10}, {50, 70})}));
  Command(kUndo);  // one record for both
  EXPECT_EQ(Figures()[0], LineText({10, 10}, {50, 50}));
  EXPECT_EQ(Figures()[2], LineText({90, 10}, {50, 50}));
}

TEST_F(EndPoints, CtrlGivesSeveralLinesTheAngleStepPointNearestTheMouse) {
  GeneralSetting().lineDegree = 45.0;
  AddLine({100, 100}, {150, 100});
  AddLine({200, 100}, {150, 100});
  doc_->m_selectionMode = 1;
  ASSERT_TRUE(doc_->SelectFigure(0));
  ASSERT_TRUE(doc_->SelectFigure(1));
  ASSERT_TRUE(Command(33744));
  TypePoint({150, 100});
  Click({140, 60}, Qt::ControlModifier);
  // Candidates: 45 degrees about (100, 100), near the mouse, and 135 degrees about
  // (200, 100), about 14 mm away; both lines take the first.
  ASSERT_EQ(doc_->m_figures.GetCount(), 2);
  const auto* a = static_cast<const CFigLine*>(doc_->m_figures.GetAt(0));
  const auto* b = static_cast<const CFigLine*>(doc_->m_figures.GetAt(1));
  // World y grows downwards, so a line rising at 45 degrees from (100, 100) has x - 100 equal to
  // 100 - y. The angle must hold to 1e-9, while the position along the ray is checked only to
  // within 1.
  EXPECT_NEAR(a->m_end.x - 100, 100 - a->m_end.y, 1e-9);
  EXPECT_NEAR(a->m_end.x, 140, 1);
  // Compared exactly, because both lines must receive one shared point and not each a snapped
  // point of its own.
  EXPECT_EQ(a->m_end.x, b->m_end.x);
  EXPECT_EQ(a->m_end.y, b->m_end.y);
}

TEST_F(EndPoints, ArcEndTurnsOnItsCircleTowardsTheDestination) {
  AddArc({100, 100}, 20, {120, 100}, {100, 80});
  ASSERT_TRUE(Command(33744));
  TypePoint({101, 80});
  TypePoint({130, 100});  // the fixed end's direction: refused
  EXPECT_EQ(Step(), 1);
  TypePoint({70, 70});  // 135 degrees on the page
  EXPECT_EQ(Step(), 0);
  // Only the direction of (70, 70) from the centre counts: (-30, -30) scaled to the radius 20 is
  // (-14.14, -14.14), which gives (85.86, 85.86).
  EXPECT_EQ(Figures(), (std::vector<std::string>{"arc (100.00,100.00) r20.00 (120.00,100.00)(85.86,85.86)"}));
  // The on-element move takes no arc.
  ASSERT_TRUE(Command(33745));
  TypePoint({120, 100});
  EXPECT_EQ(Step(), 0);
}

TEST_F(EndPoints, OnElementMoveLandsOnTheNearestPointOfEachKind) {
  // The figure is built through a callback so that it can be added after the drawing is cleared
  // for its case. Each click lies slightly off the expected point, so a move that merely took the
  // click as its destination would fail.
  struct Case {
    const char* what;
    std::function<void(EditTest*)> add;
    CDPoint click;
    CDPoint expected;
  };
  const double k = 20 / std::sqrt(2.0);
  const std::vector<Case> cases = {
      {"line, foot inside",
       [](EditTest* t) {
         t->AddLine({80, 40}, {80, 160});
       },
       {81, 120},
       {80, 120}},
      {"line, foot beyond the end",
       [](EditTest* t) {
         t->AddLine({80, 100}, {120, 100});
       },
       {80, 99},
       {80, 100}},
      {"circle",
       [](EditTest* t) {
         t->AddCircle({100, 100}, 20);
       },
       {81, 100},
       {80, 100}},
      {"arc",
       [](EditTest* t) {
         t->AddArc({100, 100}, 20, {120, 100}, {100, 80});
       },
       {114.5, 85.5},
       {100 + k, 100 - k}},
      {"ellipse",
       [](EditTest* t) {
         t->AddOval({100, 100}, 30, 10);
       },
       {100, 89},
       {100, 90}},
      {"closed polyline, closing segment",
       [](EditTest* t) {
         // The vertex list does not repeat its first point, so the side x = 80 exists only as the
         // link from (80, 140) back to (80, 60).
         t->AddPoly({{80, 60}, {120, 60}, {120, 140}, {80, 140}}, false);
       },
       {81, 100},
       {80, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc_->m_figures.Clear();
    doc_->m_selection.Clear();
    // Added before the target so that it is figure 0, the one read back below.
    AddLine({0, 100}, {40, 100});
    c.add(this);
    ASSERT_TRUE(Command(33745));
    EXPECT_CP932_EQ(CommandLabel(), "端点移動-要素上点 : 移動元点を指定");
    TypePoint({39, 100});
    EXPECT_CP932_EQ(CommandLabel(), "端点移動-要素上点 : 移動先要素を指定");
    TypePoint({300, 10});  // nothing near: refused
    EXPECT_EQ(Step(), 1);
    TypePoint(c.click);
    EXPECT_EQ(Step(), 0);
    const auto* line = static_cast<const CFigLine*>(doc_->m_figures.GetAt(0));
    EXPECT_EQ(line->m_start.x, 0);
    EXPECT_NEAR(line->m_end.x, c.expected.x, 1e-6);
    EXPECT_NEAR(line->m_end.y, c.expected.y, 1e-6);
  }
}

TEST_F(EndPoints, PolylineVertexMovesAndRightClicksCancelEveryStep) {
  AddPoly({{10, 10}, {50, 10}, {50, 50}}, true);
  const std::vector<std::string> before = Figures();
  ASSERT_TRUE(Command(33744));
  TypePoint({49, 12});
  EXPECT_EQ(Step(), 1);
  Move({70, 30});  // the band follows
  RightClick({70, 30});
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Figures(), before);
  EXPECT_EQ(doc_->m_selection.m_total, 0);
  // A cancelled move must leave no record, or a later Undo would appear to do nothing.
  EXPECT_FALSE(doc_->m_undo.CanUndo());
  TypePoint({49, 12});
  TypePoint({60, 5});
  EXPECT_EQ(Figures(), (std::vector<std::string>{"polyline (10.00,10.00)(60.00,5.00)(50.00,50.00)"}));
  Command(kUndo);
  EXPECT_EQ(Figures(), before);
}

TEST_F(EndPoints, RightAngleMakesTwoLinesMeetWithAxisParallelLegs) {
  AddLine({10, 10}, {50, 12});
  AddLine({80, 40}, {78, 90});
  const std::vector<std::string> before = Figures();
  ASSERT_TRUE(Command(33746));
  EXPECT_CP932_EQ(CommandLabel(), "端点移動-直角点 : 直線(ﾎﾟﾘﾗｲﾝ)１を指定");
  // Cancel from every step first.
  for (int steps = 1; steps <= 3; ++steps) {
    TypePoint({30, 11});
    if (steps > 1) TypePoint({79, 60});
    if (steps > 2) TypePoint({80, 12});
    EXPECT_EQ(Step(), steps);
    // Each right click takes back one step, so as many are needed as points were typed.
    for (int i = 0; i < steps; ++i) RightClick({300, 300});
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(doc_->m_selection.m_total, 0);
  }
  EXPECT_EQ(Figures(), before);
  TypePoint({30, 11});
  EXPECT_CP932_EQ(CommandLabel(), "端点移動-直角点 : 直線２を指定");
  TypePoint({79, 60});
  EXPECT_CP932_EQ(CommandLabel(), "端点移動-直角点 : 直角点を指示");
  TypePoint({80, 12});  // fixed ends: (10, 10) and (78, 90)
  EXPECT_CP932_EQ(CommandLabel(), "端点移動-直角点 : 方向を指示");
  TypePoint({75, 15});  // nearer (78, 10) than (10, 90)
  // The corner takes its y from the first fixed end and its x from the second. Both lines are
  // stored fixed end first, which reverses the second one.
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({10, 10}, {78, 10}), LineText({78, 90}, {78, 10})}));
  Command(kUndo);
  EXPECT_EQ(Figures(), before);
}

TEST_F(EndPoints, RightAngleAtAPolylineVertexSkipsTheEndsOfAnOpenOne) {
  AddPoly({{10, 10}, {50, 12}, {52, 50}}, true);
  ASSERT_TRUE(Command(33746));
  TypePoint({30, 11});
  EXPECT_CP932_EQ(CommandLabel(), "端点移動-直角点 : 頂点を指定");
  TypePoint({11, 10});  // the first vertex of an open polyline
  EXPECT_EQ(Step(), 1);
  TypePoint({49, 12});
  EXPECT_CP932_EQ(CommandLabel(), "端点移動-直角点 : 方向を指示");
  TypePoint({50, 9});
  // The neighbours (10, 10) and (52, 50) allow the corners (52, 10) and (10, 50), and (50, 9) is
  // nearer the first. An end of an open polyline has only one neighbour and so no such corner.
  EXPECT_EQ(Figures(), (std::vector<std::string>{"polyline (10.00,10.00)(52.00,10.00)(52.00,50.00)"}));
  // A closed polyline: vertex 0 has the last vertex as its neighbour.
  doc_->m_figures.Clear();
  AddPoly({{10, 10}, {50, 12}, {52, 50}}, false);
  TypePoint({30, 11});
  TypePoint({11, 10});
  TypePoint({9, 48});  // candidates (52, 12) and (50, 50)
  // (9, 48) is about 41 from (50, 50) and 56 from (52, 12), so vertex 0 goes to (50, 50) and its
  // neighbours stay.
  EXPECT_EQ(Figures(), (std::vector<std::string>{"polygon (50.00,50.00)(50.00,12.00)(52.00,50.00)"}));
}

}  // namespace
}  // namespace quillarc::testing
