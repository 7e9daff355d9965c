#include "edit_fixture.h"
#include "figures/figmeasure.h"
#include "measurechange.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kValue = 3509;

class MeasureChange : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    // Clicks snap to end points, so the measured points are exact.
    PointModeSetting().on = 1;
  }
  // A rectangle 100 wide and 60 high as four lines.
  void Rectangle() {
    AddLine({20, 20}, {120, 20});
    AddLine({120, 20}, {120, 80});
    AddLine({120, 80}, {20, 80});
    AddLine({20, 80}, {20, 20});
  }
  COpMeasureChange* Running() { return dynamic_cast<COpMeasureChange*>(doc_->m_cmdManager.GetActiveCommand()); }
  bool NoMarkInTheDrawing() const {
    for (int i = 0; i < doc_->m_figures.GetCount(); ++i)
      if (doc_->m_figures.GetAt(i)->GetType() == kFigMeasure) return false;
    return true;
  }
  // Measures a to b, places the line at place, and answers the first dialog by picking
  // points.
  void Measure(CDPoint a, CDPoint b, CDPoint place) {
    Click(a);
    Click(b);
    AnswerWith(nullptr, kMeasurePickPoints);
    Click(place);
  }
  void Window(CDPoint a, CDPoint b) {
    Click(a);
    Click(b);
  }
  std::size_t PickedPoints() {
    std::size_t n = 0;
    for (const AffectedFigure& f : Running()->Affected()) n += f.points.size();
    return n;
  }
};

TEST_F(MeasureChange, AHorizontalMeasureOf100SetTo120MovesTheRightEdgeAndOneUndoTakesItBack) {
  Rectangle();
  const auto before = Figures();
  ASSERT_TRUE(Command(33758));
  EXPECT_CP932_EQ(CommandLabel(), "測定変更 : 測定点１を指定");
  Measure({20, 80}, {120, 80}, {70, 100});
  EXPECT_EQ(shown_[kValue], "100");  // the measured value offered
  EXPECT_EQ(Step(), 3);
  EXPECT_CP932_EQ(StatusPrompt(), "影響範囲(1点目)を指定してください。");
  bool okEnabled = false;
  AnswerWith(
      [&](QWidget* d) {
        okEnabled = Button(d, 1)->isEnabled();
        Set(d, kValue, "120");
      },
      1);
  Window({110, 10}, {130, 90});
  EXPECT_TRUE(okEnabled);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({20, 20}, {140, 20}), LineText({140, 20}, {140, 80}),
                                                 LineText({140, 80}, {20, 80}), LineText({20, 80}, {20, 20})}));
  EXPECT_TRUE(NoMarkInTheDrawing());
  Command(kUndo);
  EXPECT_EQ(Figures(), before);
}

TEST_F(MeasureChange, WindowsPickWholeCurvesOnlyAndReleaseWholeCurvesOnly) {
  AddLine({20, 50}, {120, 50});
  AddCircle({150, 50}, 10);
  AddArc({200, 50}, 10, {210, 50}, {190, 50});
  ASSERT_TRUE(Command(33758));
  Measure({20, 50}, {120, 50}, {70, 30});
  // The window holds the line's right end and half of the circle: only the end.
  std::size_t picked[4] = {};
  AnswerWith([&](QWidget*) { picked[0] = PickedPoints(); }, kMeasurePickPoints);
  Window({110, 30}, {150, 70});
  // The whole circle and the arc with its centre: four extremes and two ends more.
  AnswerWith([&](QWidget*) { picked[1] = PickedPoints(); }, kMeasureReleasePoints);
  Window({110, 30}, {230, 70});
  // Releasing half of the circle and the line's end keeps the circle.
  AnswerWith([&](QWidget*) { picked[2] = PickedPoints(); }, kMeasureReleasePoints);
  Window({110, 30}, {150, 70});
  // Releasing around the arc drops it.
  AnswerWith([&](QWidget*) { picked[3] = PickedPoints(); }, 2);
  Window({185, 30}, {230, 70});
  EXPECT_EQ(picked[0], 1u);
  EXPECT_EQ(picked[1], 1u + 4 + 2);
  EXPECT_EQ(picked[2], 4u + 2);
  EXPECT_EQ(picked[3], 4u);
  EXPECT_EQ(Step(), 0);  // "終了" abandons the measurement
}

TEST_F(MeasureChange, ACircleAndAnArcMoveWholeByTheOffset) {
  AddLine({20, 50}, {120, 50});
  AddCircle({150, 50}, 10);
  AddArc({200, 50}, 10, {210, 50}, {190, 50});
  ASSERT_TRUE(Command(33758));
  Measure({20, 50}, {120, 50}, {70, 30});
  AnswerWith([](QWidget* d) { Set(d, kValue, "90"); }, 1);
  Window({110, 30}, {230, 70});
  const auto after = Figures();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], LineText({20, 50}, {110, 50}));
  EXPECT_EQ(after[1], "circle (140.00,50.00) r10.00");
  EXPECT_EQ(after[2], "arc (190.00,50.00) r10.00 (200.00,50.00)(180.00,50.00)");
}

TEST_F(MeasureChange, CancelAndStepsBackLeaveTheDrawingAsItWas) {
  Rectangle();
  const auto before = Figures();
  ASSERT_TRUE(Command(33760));
  Measure({20, 20}, {120, 80}, {60, 60});
  Answer(nullptr, false);  // "終了"
  Window({110, 10}, {130, 90});
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Figures(), before);
  EXPECT_TRUE(NoMarkInTheDrawing());
  // A right click in the window step takes back the mark and the points.
  Measure({20, 20}, {120, 80}, {60, 60});
  AnswerWith(nullptr, kMeasurePickPoints);
  Window({110, 10}, {130, 90});
  ASSERT_EQ(Step(), 3);
  ASSERT_NE(Running()->Mark(), nullptr);
  RightClick({0, 0});
  EXPECT_EQ(Step(), 2);
  EXPECT_EQ(Running()->Mark(), nullptr);
  EXPECT_TRUE(Running()->Affected().empty());
  RightClick({0, 0});
  RightClick({0, 0});
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Figures(), before);
}

TEST_F(MeasureChange, ASecondPointWithNothingToMeasureIsRefused) {
  Rectangle();
  struct Case {
    unsigned id;
    CDPoint second;  // from (20, 20)
    int step;
  };
  const Case cases[] = {
      {33758, {20, 80}, 1},   // same x: nothing horizontal
      {33759, {120, 20}, 1},  // same y: nothing vertical
      {33760, {20, 20}, 1},   // the same point
      {33758, {120, 80}, 2},
      {33759, {120, 80}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(Command(c.id));
    Click({20, 20});
    Click(c.second);
    EXPECT_EQ(Step(), c.step);
    RightClick({0, 0});
    RightClick({0, 0});
  }
}

}  // namespace
}  // namespace quillarc::testing
