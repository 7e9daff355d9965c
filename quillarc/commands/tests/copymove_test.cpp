#include <QWidget>

#include "edit_fixture.h"
#include "shell/pens.h"

namespace quillarc::testing {
namespace {

class CopyMove : public EditTest {
 protected:
  // One selected line from (100, 100) to (110, 100).
  void SelectedLine() {
    AddLine({100, 100}, {110, 100});
    doc_->m_selectionMode = 1;
    ASSERT_TRUE(doc_->SelectFigure(0));
  }
};

TEST_F(CopyMove, BasePointCopyLeavesTheSourceAndMoveDoesNot) {
  SelectedLine();
  ASSERT_TRUE(Command(33359));
  EXPECT_CP932_EQ(CommandLabel(), "基点コピー : 基準点を指定");
  TypePoint({100, 100});
  EXPECT_CP932_EQ(CommandLabel(), "基点コピー : コピー先点を指定");
  TypePoint({110, 120});
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({100, 100}, {110, 100}), LineText({110, 120}, {120, 120})}));
  EXPECT_EQ(Step(), 0);
  EXPECT_TRUE(doc_->m_figures.GetAt(1)->IsSelected());  // the copy goes on
  EXPECT_FALSE(doc_->m_figures.GetAt(0)->IsSelected());
  Command(kUndo);
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({100, 100}, {110, 100})}));

  doc_->m_figures.Clear();
  doc_->m_selection.Clear();
  SelectedLine();
  ASSERT_TRUE(Command(33369));
  EXPECT_CP932_EQ(CommandLabel(), "基点移動 : 基準点を指定");
  TypePoint({100, 100});
  TypePoint({90, 100});
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({90, 100}, {100, 100})}));
  RightClick({300, 300});  // at step 0: not consumed, the command stays
  TypePoint({90, 100});
  TypePoint({90, 90});  // the next cycle starts from the moved selection
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({90, 90}, {100, 90})}));
  Command(kUndo);
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({90, 100}, {100, 100})}));
}

TEST_F(CopyMove, TwoPointScaleCarriesTheSourcePairOntoTheTargetPair) {
  SelectedLine();
  ASSERT_TRUE(Command(33363));
  TypePoint({100, 100});
  TypePoint({100, 100});  // no distance: refused
  EXPECT_EQ(Step(), 1);
  TypePoint({110, 100});
  TypePoint({105, 105});
  EXPECT_CP932_EQ(CommandLabel(), "２点拡縮移動 : 移動先点２を指定");
  TypePoint({105, 105});  // a scale of 0: refused
  EXPECT_EQ(Step(), 3);
  TypePoint({105, 125});  // twice as long, turned a quarter clockwise on the screen
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({105, 105}, {105, 125})}));
  Command(kUndo);
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({100, 100}, {110, 100})}));
}

TEST_F(CopyMove, TwoPointAlignmentTranslatesAndTurnsTheReferenceAxisOntoTheTarget) {
  SelectedLine();
  AddArc({100, 80}, 10, {110, 80}, {100, 70});
  ASSERT_TRUE(doc_->SelectFigure(1));
  ASSERT_TRUE(Command(33358));
  EXPECT_CP932_EQ(CommandLabel(), "２点基準合わせ : 基準1点目を指定");
  TypePoint({100, 100});
  TypePoint({110, 100});
  TypePoint({120, 120});
  TypePoint({120, 120});  // no target direction: refused
  EXPECT_EQ(Step(), 3);
  TypePoint({120, 130});
  // Copies: the reference axis now runs down the page from (120, 120); the arc keeps
  // its sense (the quarter turns with it).
  ASSERT_EQ(Figures().size(), 4u);
  EXPECT_EQ(Figures()[2], LineText({120, 120}, {120, 130}));
  EXPECT_EQ(Figures()[3], "arc (140.00,120.00) r10.00 (140.00,130.00)(150.00,120.00)");
}

TEST_F(CopyMove, MirrorsReflectAboutTheAxisAndArcsKeepTheirCurve) {
  AddArc({100, 80}, 10, {110, 80}, {100, 70});
  doc_->m_selectionMode = 1;
  ASSERT_TRUE(doc_->SelectFigure(0));
  ASSERT_TRUE(Command(33354));
  EXPECT_CP932_EQ(CommandLabel(), "水平対称コピー : 対称基準点を指定");
  TypePoint({0, 100});
  // The quarter above and right of the centre becomes the one below and right.
  EXPECT_EQ(Figures(), (std::vector<std::string>{"arc (100.00,80.00) r10.00 (110.00,80.00)(100.00,70.00)",
                                                 "arc (100.00,120.00) r10.00 (100.00,130.00)(110.00,120.00)"}));
  Command(kUndo);
  EXPECT_EQ(Figures().size(), 1u);
  ASSERT_TRUE(doc_->SelectFigure(0));
  ASSERT_TRUE(Command(33367));
  EXPECT_CP932_EQ(StatusPrompt(), "対称移動軸(１点目)を指定してください。");
  TypePoint({100, 100});
  TypePoint({100, 100});  // coincident axis points: nothing, the step stays
  EXPECT_EQ(Step(), 1);
  TypePoint({120, 100});
  EXPECT_EQ(Figures(), (std::vector<std::string>{"arc (100.00,120.00) r10.00 (100.00,130.00)(110.00,120.00)"}));
}

TEST_F(CopyMove, FactorScalesAboutTheBasePointThenMovesToTheTarget) {
  SelectedLine();
  ASSERT_TRUE(Command(33364));
  bool yEnabled = true;
  Answer([&](QWidget* d) {
    yEnabled = Control(d, 3491)->isEnabled();
    Set(d, 3490, "50");
  });
  TypePoint({100, 100});
  EXPECT_FALSE(yEnabled);  // vector editing: one factor
  EXPECT_EQ(shown_[3490], "100");
  EXPECT_CP932_EQ(CommandLabel(), "倍率拡縮移動 : 移動先点を指定");
  TypePoint({120, 110});
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({120, 110}, {125, 110})}));
  // Cancel in the dialog goes back to the base point.
  Answer(nullptr, false);
  TypePoint({120, 110});
  EXPECT_EQ(Step(), 0);
}

TEST_F(CopyMove, CtrlTurnsTheTargetOntoTheAngleStep) {
  GeneralSetting().lineDegree = 45.0;
  SelectedLine();
  ASSERT_TRUE(Command(33369));
  TypePoint({100, 100});
  const double a = 30 * std::numbers::pi / 180;
  Click({100 + 40 * std::cos(a), 100 - 40 * std::sin(a)}, Qt::ControlModifier);
  const auto* line = static_cast<const CFigLine*>(doc_->m_figures.GetAt(0));
  EXPECT_NEAR(line->m_start.x - 100, 100 - line->m_start.y, 1e-9);  // 45 degrees up and right
  EXPECT_NEAR(std::hypot(line->m_start.x - 100, line->m_start.y - 100), 40, 0.5);
}

TEST_F(CopyMove, DragPreviewFollowsThePointerAndLeavesNothingBehind) {
  // A slanted line, so that its moved image lies apart from the outline of its box.
  AddLine({100, 100}, {110, 120});
  doc_->m_selectionMode = 1;
  ASSERT_TRUE(doc_->SelectFigure(0));
  ASSERT_TRUE(Command(33369));
  TypePoint({100, 100});
  const QImage clean = Pixels();
  // The middle of the line's image for a target point.
  auto middle = [&](CDPoint target) {
    const qui::CPoint c = Client({target.x + 5, target.y + 10});
    return QPoint(c.x, c.y);
  };
  const QPoint first = middle({100, 150}), second = middle({100, 200});
  Move({100, 150});
  ASSERT_EQ(Pixels().pixel(first), clean.pixel(first));
  frame_->SendCommand(kDragImageCommand);  // Alt+Space: the image shows at the pointer
  EXPECT_NE(Pixels().pixel(first), clean.pixel(first));
  Move({100, 200});  // it follows: gone from the old place, drawn at the new one
  EXPECT_EQ(Pixels().pixel(first), clean.pixel(first));
  EXPECT_NE(Pixels().pixel(second), clean.pixel(second));
  frame_->SendCommand(kDragImageCommand);  // Alt+Space again: the image goes
  EXPECT_EQ(Pixels().pixel(second), clean.pixel(second));
  // The move commits where the pointer is, and no image stays behind.
  TypePoint({100, 200});
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({100, 200}, {110, 220})}));
  EXPECT_EQ(DragPreview().active, 0);
}

}  // namespace
}  // namespace quillarc::testing
