#include <cmath>
#include <numbers>

#include "command_fixture.h"

namespace quillarc::testing {
namespace {

using Lines = CommandTest;

constexpr unsigned kUndoLines = 57643;

TEST_F(Lines, ContinuousLineChainsUntilARightClickWithPromptsPerStep) {
  Command(33522);
  EXPECT_CP932_EQ(CommandLabel(), "連続直線 : 始点を指定");
  Click({10, 10});
  EXPECT_CP932_EQ(CommandLabel(), "連続直線 : 終点を指定");
  EXPECT_CP932_EQ(StatusPrompt(), "終点を指定してください。");
  Click({50, 10});
  Click({50, 40});
  EXPECT_EQ(Figures(),
            (std::vector<std::string>{LineText(At({10, 10}), At({50, 10})), LineText(At({50, 10}), At({50, 40}))}));
  EXPECT_EQ(Step(), 1);
  RightClick({80, 80});  // ends the chain without a line
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Figures().size(), 2u);
  EXPECT_CP932_EQ(StatusPrompt(), "始点を指定してください。");
  // Each line was one undo step.
  Command(kUndoLines);
  EXPECT_EQ(Figures().size(), 1u);
}

TEST_F(Lines, SingleLineRepeatsAndRefusesAZeroLengthLine) {
  Command(33521);
  EXPECT_CP932_EQ(CommandLabel(), "単直線 : 始点を指定");
  Click({20, 20});
  Click({20, 20});  // on the start point: taken, nothing drawn
  EXPECT_EQ(Step(), 1);
  EXPECT_TRUE(Figures().empty());
  Click({60, 30});
  EXPECT_EQ(Step(), 0);
  Click({70, 70});
  Click({90, 70});
  EXPECT_EQ(Figures(),
            (std::vector<std::string>{LineText(At({20, 20}), At({60, 30})), LineText(At({70, 70}), At({90, 70}))}));
  const CFigure* line = doc_->m_figures.GetAt(0);
  EXPECT_EQ(line->GetLayer(), doc_->m_currentLayer);
  EXPECT_TRUE(doc_->IsModified());
}

TEST_F(Lines, CtrlTurnsTheEndToTheAngleStepKeepingItsLength) {
  GeneralSetting().lineDegree = 15.0;
  Command(33521);
  const CDPoint start(100, 100);
  const double a = 37.0 * std::numbers::pi / 180;
  const CDPoint end(100 + 40 * std::cos(a), 100 - 40 * std::sin(a));
  Click(start);
  Click(end, Qt::ControlModifier);
  ASSERT_EQ(doc_->m_figures.GetCount(), 1);
  const auto* line = static_cast<const CFigLine*>(doc_->m_figures.GetAt(0));
  const CDPoint s = At(start), e = At(end);
  const double angle = std::atan2(-(line->m_end.y - s.y), line->m_end.x - s.x) * 180 / std::numbers::pi;
  EXPECT_NEAR(angle, 30.0, 1e-9);
  EXPECT_NEAR(std::hypot(line->m_end.x - s.x, line->m_end.y - s.y), std::hypot(e.x - s.x, e.y - s.y), 1e-9);
}

TEST_F(Lines, TypedPointsActLikeClicksAndErrorsChangeNothing) {
  Command(33521);
  CDPoint size;
  doc_->GetLayerSizeMm(&size);
  Type("10,20");  // absolute: y measured up from the layer's bottom edge
  EXPECT_EQ(Step(), 1);
  Type("10");
  EXPECT_CP932_EQ(ErrorLine(0), "点入力フォーマットエラー");
  EXPECT_CP932_EQ(ErrorLine(1), "点入力 x,y");
  Type("10,2*");
  EXPECT_CP932_EQ(ErrorLine(0), "数式エラー");
  EXPECT_EQ(Step(), 1);
  Type("30+10,20");
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({10, size.y - 20}, {40, size.y - 20})}));
  EXPECT_EQ(doc_->m_relBase.x, 40);
}

TEST_F(Lines, TheRubberBandFollowsTheMouseAndLeavesNoTrace) {
  Command(33522);
  view_->Invalidate();
  const QImage before = Pixels();
  Click({30, 30});
  Move({90, 60});
  EXPECT_NE(Pixels(), before);
  Move({120, 20});
  view_->Invalidate();  // a repaint while it shows keeps it
  EXPECT_NE(Pixels(), before);
  RightClick({120, 20});
  EXPECT_EQ(Pixels(), before);
  // Another command takes over mid-line: the band goes with the old one.
  Click({30, 30});
  Move({90, 60});
  Command(33521);
  EXPECT_EQ(Pixels(), before);
  EXPECT_TRUE(Figures().empty());
}

TEST_F(Lines, UndoMidLineStartsTheCommandOver) {
  Command(33522);
  Click({10, 10});
  Click({40, 10});
  Move({40, 60});
  Command(kUndoLines);  // the figure list changed under the command
  EXPECT_TRUE(Figures().empty());
  EXPECT_EQ(Step(), 0);
  view_->Invalidate();
  const QImage clean = Pixels();
  Click({70, 70});
  Click({90, 90});
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText(At({70, 70}), At({90, 90}))}));
  RightClick({90, 90});
  view_->Invalidate();
  EXPECT_NE(Pixels(), clean);  // the new line is drawn, no stale band
}

}  // namespace
}  // namespace quillarc::testing
