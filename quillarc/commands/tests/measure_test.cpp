#include "edit_fixture.h"
#include "qui/app.h"

namespace quillarc::testing {
namespace {

using Measure = EditTest;

TEST_F(Measure, DistanceOfTwoTypedPointsShowsInTheDisplayUnitAtRealSize) {
  ASSERT_TRUE(Command(33700));
  EXPECT_CP932_EQ(CommandLabel(), "２点距離 : 始点を指定");
  Answer(nullptr);
  Type("0,0");
  EXPECT_CP932_EQ(CommandLabel(), "２点距離 : 終点を指定");
  Type("3,4");
  EXPECT_EQ(shown_[3230], "5.000000");
  EXPECT_EQ(Step(), 0);
  doc_->m_scaleDen = 100;
  Answer(nullptr);
  Type("10,10");
  Type("10,10");  // the same point: 0
  EXPECT_EQ(shown_[3230], "0.000000");
  Answer(nullptr);
  Type("0,0");
  Type("3,4");  // typed and shown at real size: 0.05 mm on the paper at 1/100
  EXPECT_EQ(shown_[3230], "5.000000");
  doc_->m_scaleDen = 1;
  EXPECT_TRUE(Figures().empty());
  EXPECT_FALSE(doc_->IsModified());
}

TEST_F(Measure, AngleIsTheSweepFromTheFirstRayToTheSecondAndRefusesALegOnTheCentre) {
  ASSERT_TRUE(Command(33701));
  EXPECT_CP932_EQ(StatusPrompt(), "中心点を指定してください");
  TypePoint({100, 100});
  TypePoint({100, 100});  // no direction
  EXPECT_EQ(Step(), 1);
  TypePoint({150, 100});
  EXPECT_CP932_EQ(CommandLabel(), "３点角度 : ２点目を指定");
  RightClick({300, 300});  // back to the first ray
  EXPECT_EQ(Step(), 1);
  TypePoint({150, 100});
  Answer(nullptr);
  TypePoint({100, 150});  // a quarter turn clockwise on the page
  EXPECT_EQ(shown_[3231], "90.000000");
  TypePoint({100, 100});
  TypePoint({150, 100});
  Answer(nullptr);
  TypePoint({170, 100});  // the same ray: a full turn
  EXPECT_EQ(shown_[3231], "360.000000");
}

TEST_F(Measure, PartialZoomRunsOverALineCommandAndHandsItBack) {
  ASSERT_TRUE(Command(33522));
  Click({20, 20});
  ASSERT_TRUE(Command(33854));
  EXPECT_CP932_EQ(CommandLabel(), "部分拡大 : 1点目指定");
  EXPECT_TRUE(Command(33854));  // a second start changes nothing
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), 33854u);
  const double before = view_->PixelsToWorld(100);
  Click({50, 50});
  Click({90, 50});  // one horizontal line: no window yet
  EXPECT_EQ(Step(), 1);
  Click({90, 80});
  qui::PumpMessages();
  EXPECT_LT(view_->PixelsToWorld(100), before / 4);
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), 33522u);
  EXPECT_EQ(Step(), 1);  // the line waits for its end point
  EXPECT_TRUE(Figures().empty());
}

}  // namespace
}  // namespace quillarc::testing
