#include "edit_fixture.h"

namespace quillarc::testing {
namespace {

class Stretch : public EditTest {
 protected:
  // A fence drawn with the mouse from a to b.
  void Fence(CDPoint a, CDPoint b) {
    Move(a);
    Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton);
    Move(b);
    Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton);
  }
};

// The stretches to a horizontal or vertical and the corner processing start with no undo
// history; the stretch to an element keeps it.
TEST_F(Stretch, SomeEditCommandsStartWithoutTheUndoHistory) {
  const struct {
    unsigned id;
    bool keeps;
  } kCases[] = {{33747, true}, {33748, false}, {33749, false}, {33755, false}};
  for (const auto& c : kCases) {
    doc_->m_selectionMode = 1;
    ASSERT_TRUE(Command(33521));
    TypePoint({10, 10.0 + c.id % 100});
    TypePoint({50, 10.0 + c.id % 100});
    ASSERT_TRUE(doc_->CanUndo());
    ASSERT_TRUE(Command(c.id));
    EXPECT_EQ(doc_->CanUndo() != 0, c.keeps) << c.id;
  }
}

TEST_F(Stretch, AlongTheLineToACircleTheClickChoosesBetweenTheTwoCandidates) {
  AddLine({10, 100}, {50, 100});
  AddCircle({100, 100}, 20);
  const std::vector<std::string> before = Figures();
  ASSERT_TRUE(Command(33747));
  EXPECT_CP932_EQ(CommandLabel(), "指示要素に伸縮 : 伸縮先要素を指定");
  TypePoint({100, 80});
  EXPECT_CP932_EQ(CommandLabel(), "指示要素に伸縮 : 伸縮要素を指定");
  TypePoint({49, 100});
  EXPECT_CP932_EQ(CommandLabel(), "指示要素に伸縮 : 伸縮先点を指定");
  RightClick({300, 300});  // back to the figure, the target kept
  EXPECT_EQ(Step(), 1);
  TypePoint({49, 100});
  TypePoint({125, 101});
  EXPECT_EQ(Figures()[0], LineText({10, 100}, {120, 100}));
  EXPECT_EQ(Step(), 1);
  EXPECT_TRUE(doc_->m_figures.GetAt(1)->IsSelected());
  TypePoint({119, 100});
  TypePoint({79, 99});  // the same line again: its near end is now the one at 120
  EXPECT_EQ(Figures()[0], LineText({10, 100}, {80, 100}));
  Command(kUndo);
  Command(kUndo);  // one level: the first stretch stays
  EXPECT_EQ(Figures()[0], LineText({10, 100}, {120, 100}));
  EXPECT_NE(Figures(), before);
}

TEST_F(Stretch, HorizontalAndVerticalStretchTurnTheLineAboutItsFarEnd) {
  struct Case {
    unsigned id;
    CDPoint a, b, pick;
    std::function<void(EditTest*)> target;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // The same x at both ends: the stretch line is still the horizontal.
      {33748,
       {50, 20},
       {50, 60},
       {50, 58},
       [](EditTest* t) {
         t->AddLine({100, 0}, {100, 200});
       },
       "line (50.00,20.00)(100.00,20.00)"},
      {33749,
       {20, 50},
       {60, 70},
       {59, 70},
       [](EditTest* t) {
         t->AddLine({0, 150}, {200, 150});
       },
       "line (20.00,50.00)(20.00,150.00)"},
      // A polyline target counts the extensions of its segments.
      {33748,
       {20, 50},
       {40, 52},
       {39, 52},
       [](EditTest* t) {
         t->AddPoly({{100, 0}, {100, 20}, {120, 20}}, true);
       },
       "line (20.00,50.00)(100.00,50.00)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    doc_->m_figures.Clear();
    doc_->m_selection.Clear();
    AddLine(c.a, c.b);
    c.target(this);
    ASSERT_TRUE(Command(c.id));
    TypePoint(c.id == 33749 ? CDPoint(100, 150) : CDPoint(100, 10));
    TypePoint(c.pick);
    if (Step() == 2) TypePoint({100, 50});  // a polyline target offers its candidates
    EXPECT_EQ(Figures()[0], c.expected);
  }
}

TEST_F(Stretch, AFenceStretchesEveryCrossedLineToTheTargetLineInOneUndoStep) {
  AddLine({100, 0}, {100, 200});
  AddLine({20, 40}, {60, 44});
  AddLine({20, 60}, {60, 60});
  AddLine({60, 80}, {20, 76});
  AddCircle({40, 120}, 5);
  const std::vector<std::string> before = Figures();
  ASSERT_TRUE(Command(33747));
  TypePoint({100, 100});
  Fence({50, 30}, {50, 130});
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({100, 0}, {100, 200}), LineText({20, 40}, {100, 48}),
                                                 LineText({20, 60}, {100, 60}), LineText({20, 76}, {100, 84}),
                                                 "circle (40.00,120.00) r5.00"}));
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(doc_->m_selection.m_total, 1);  // the target alone
  Command(kUndo);
  EXPECT_EQ(Figures(), before);
  // The same fence with the horizontal command turns the lines about their far ends.
  ASSERT_TRUE(Command(33748));
  TypePoint({100, 100});
  Fence({50, 30}, {50, 90});
  EXPECT_EQ(Figures()[1], LineText({20, 40}, {100, 40}));
  EXPECT_EQ(Figures()[3], LineText({20, 76}, {100, 76}));
}

TEST_F(Stretch, AFenceThatCrossesNoLinePicksTheLineAtTheReleaseAndPolylinesStretchTheirNearEnd) {
  AddLine({100, 0}, {100, 200});
  AddPoly({{20, 40}, {40, 40}, {60, 50}}, true);
  ASSERT_TRUE(Command(33747));
  TypePoint({100, 100});
  Fence({30, 150}, {58, 49});
  EXPECT_EQ(Figures()[1], "polyline (20.00,40.00)(40.00,40.00)(100.00,70.00)");
  // Nearer its first vertex: the first segment's line meets the target behind it.
  Fence({30, 150}, {22, 41});
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Figures()[1], "polyline (100.00,40.00)(40.00,40.00)(100.00,70.00)");
}

}  // namespace
}  // namespace quillarc::testing
