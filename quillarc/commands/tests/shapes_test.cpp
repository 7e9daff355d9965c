/*
 * Runs the rectangle and polyline commands through simulated clicks, typed input and the command
 * bar's controls, then compares the step counter and the document's figures with what the input
 * should give. Each test starts its command once. Finishing a figure brings the step back to 0,
 * and the next click then begins another figure without the command being sent again.
 */
#include <QComboBox>
#include <QPushButton>

#include "command_fixture.h"
#include "figures/figpoly.h"

namespace quillarc::testing {
namespace {

using Shapes = CommandTest;

constexpr unsigned kUndoShapes = 57643;

TEST_F(Shapes, RectangleIsFourLinesInOneUndoStep) {
  Command(33525);
  EXPECT_CP932_EQ(CommandLabel(), "矩形 : １点目を指定");
  Click({10, 10});
  Click({10, 50});  // same x: taken, nothing drawn
  EXPECT_EQ(Step(), 1);
  EXPECT_TRUE(Figures().empty());
  Click({60, 40});
  EXPECT_EQ(Step(), 0);
  // Figures() is compared in order, so the sides must run round from the first corner: with clicks
  // at (10, 10) and (60, 40), the second side starts where the first ended.
  const CDPoint a = At({10, 10}), c = At({60, 40});
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText(a, {c.x, a.y}), LineText({c.x, a.y}, c),
                                                 LineText(c, {a.x, c.y}), LineText({a.x, c.y}, a)}));
  Command(kUndoShapes);
  EXPECT_TRUE(Figures().empty());
  Command(57644);  // redo
  EXPECT_EQ(Figures().size(), 4u);
}

TEST_F(Shapes, PolylineFinishesOpenOrClosedFromTheBar) {
  CCmdLineBar& bar = frame_->Bars().CmdLineBar();
  Command(33528);
  EXPECT_CP932_EQ(CommandLabel(), "ポリライン : 開始点を指定");
  EXPECT_NE(bar.OptionControl(103), nullptr);
  EXPECT_EQ(bar.OptionControl(107), nullptr);  // nothing to finish yet
  Click({10, 10});
  Type("");  // one vertex: no polyline
  EXPECT_EQ(Step(), 1);
  Click({10, 10});  // on the last vertex: refused
  EXPECT_EQ(Step(), 1);
  Click({50, 10});
  ASSERT_NE(bar.OptionControl(107), nullptr);
  Click({50, 50});
  Type("");
  EXPECT_EQ(Step(), 0);
  const CDPoint p[3] = {At({10, 10}), At({50, 10}), At({50, 50})};
  ASSERT_EQ(doc_->m_figures.GetCount(), 1);
  // The cast checks nothing at run time, so the count is asserted first and the command's only
  // figure is taken to be a polyline.
  const auto* open = static_cast<const CFigPoly*>(doc_->m_figures.GetAt(0));
  EXPECT_TRUE(open->IsOpen());
  ASSERT_EQ(open->GetCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(open->m_vertices[static_cast<std::size_t>(i)], p[i]);

  // Closed: the button comes with the third vertex, the figure keeps no repeated vertex.
  qobject_cast<QComboBox*>(bar.OptionControl(103))->setCurrentIndex(1);
  qui::PumpMessages();
  Click({100, 100});
  Click({140, 100});
  EXPECT_EQ(bar.OptionControl(107), nullptr);
  Click({140, 140});
  ASSERT_NE(bar.OptionControl(107), nullptr);
  qobject_cast<QPushButton*>(bar.OptionControl(107))->click();
  qui::PumpMessages();
  ASSERT_EQ(doc_->m_figures.GetCount(), 2);
  const auto* closed = static_cast<const CFigPoly*>(doc_->m_figures.GetAt(1));
  EXPECT_FALSE(closed->IsOpen());
  EXPECT_EQ(closed->GetCount(), 3);
  // Back to the open form: the right-click test finishes a polyline of two vertices, a count at
  // which the closed form offers no finish button.
  qobject_cast<QComboBox*>(bar.OptionControl(103))->setCurrentIndex(0);
  qui::PumpMessages();
}

TEST_F(Shapes, PolylineRightClicksTakeBackVerticesOneByOne) {
  Command(33528);
  Click({10, 10});
  Click({50, 10});
  Click({50, 50});
  // Here the step equals the number of vertices given, so each right click lowers it by one: 3, 2,
  // 1, 0.
  EXPECT_EQ(Step(), 3);
  RightClick({90, 90});
  EXPECT_EQ(Step(), 2);
  RightClick({90, 90});
  RightClick({90, 90});
  EXPECT_EQ(Step(), 0);
  RightClick({90, 90});  // not taken at the first step
  EXPECT_EQ(Step(), 0);
  Click({20, 20});
  Click({30, 20});
  Type("");
  ASSERT_EQ(doc_->m_figures.GetCount(), 1);
  // Exactly two vertices show that none of the three taken back earlier leaked into the new
  // polyline.
  EXPECT_EQ(static_cast<const CFigPoly*>(doc_->m_figures.GetAt(0))->GetCount(), 2);
}

}  // namespace
}  // namespace quillarc::testing
