// The three-point ellipse and elliptic arc, typed and by the mouse.
#include "construction_fixture.h"

namespace quillarc::testing {
namespace {

using Ellipses = ConstructionTest;

TEST_F(Ellipses, ThreePointsGiveAxisAndSemiAxesAndRefuseFlatShapes) {
  Run(33580, {T({100, 100}), T({100, 100})});  // the same second point
  EXPECT_EQ(Step(), 1);
  Type(T({110, 100}));
  EXPECT_CP932_EQ(CommandLabel(), "3点楕円 : 形状決定点を指定");
  Type(T({120, 100}));  // on the axis line: no ellipse
  EXPECT_EQ(Step(), 2);
  EXPECT_TRUE(Figures().empty());
  Type(T({103, 104}));
  ASSERT_EQ(Figures().size(), 1u);
  EXPECT_EQ(Figures()[0], "ellipse (105.00,100.00) a5.00 b4.00 rot0.00");
  EXPECT_EQ(Step(), 0);
  // A turned axis.
  Run(33580, {T({100, 100}), T({100, 80}), T({97, 90})});
  ASSERT_EQ(Figures().size(), 2u);
  EXPECT_EQ(Figures()[1], "ellipse (100.00,90.00) a10.00 b3.00 rot4.71");
}

TEST_F(Ellipses, ArcEndsAreTheRaysThroughStartAndEnd) {
  Run(33581, {T({100, 100}), T({110, 100}), T({120, 100})});
  EXPECT_EQ(Step(), 2);  // a flat shape is refused
  Type(T({103, 104}));
  EXPECT_EQ(Step(), 3);
  Type("0");
  Type("90");
  ASSERT_EQ(Figures().size(), 1u);
  EXPECT_EQ(Figures()[0], "earc (105.00,100.00) a5.00 b4.00 rot0.00 (110.00,100.00)(105.00,96.00)");
  // Clicks give directions: the ends are where their rays meet the ellipse.
  Run(33581, {T({100, 100}), T({110, 100}), T({103, 104})});
  Click({105, 130});
  Click({70, 100});
  ASSERT_EQ(Figures().size(), 2u);
  const auto* arc = static_cast<const CFigEArc*>(doc_->m_figures.GetAt(1));
  for (const auto& [end, click] : {std::pair{arc->m_start, At({105, 130})}, std::pair{arc->m_end, At({70, 100})}}) {
    const CDPoint u{(end.x - 105) / 5, (end.y - 100) / 4};
    EXPECT_NEAR(u.x * u.x + u.y * u.y, 1, 1e-9);  // on the ellipse
    EXPECT_NEAR((end.x - 105) * (click.y - 100) - (end.y - 100) * (click.x - 105), 0, 1e-6);  // on the ray
    EXPECT_GT((end.x - 105) * (click.x - 105) + (end.y - 100) * (click.y - 100), 0);
  }
  Run(33581, {T({100, 100}), T({110, 100}), T({103, 104}), "-361"});
  EXPECT_CP932_EQ(ErrorLine(0), "角度入力エラー");
  EXPECT_EQ(Step(), 3);
}

TEST_F(Ellipses, MouseEllipseStepsBackAndUndoesInOneStep) {
  Command(33580);
  view_->Invalidate();
  const QImage before = Pixels();
  Click({100, 100});
  Click({140, 100});
  Move({120, 80});
  EXPECT_NE(Pixels(), before);
  RightClick({120, 80});
  EXPECT_EQ(Step(), 1);
  Click({140, 100});
  Click({120, 80});
  ASSERT_EQ(Figures().size(), 1u);
  EXPECT_EQ(doc_->m_figures.GetAt(0)->GetType(), kFigOval);
  ExpectUndoRestores({}, before);
}

}  // namespace
}  // namespace quillarc::testing
