/*
 * Drives the corner command by clicks on two lines meeting at (50, 50) and compares the resulting
 * figures with exact coordinates. Each test queues its dialog answers first, then picks the lines,
 * since the dialog runs modally inside the second click. The cases cover rounding, chamfer, a
 * refused size, cancelling, and sizes under a drawing scale.
 */
#include "edit_fixture.h"

namespace quillarc::testing {
namespace {

class Corner : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    AddLine({10, 50}, {50, 50});
    AddLine({50, 10}, {50, 50});
    before_ = Figures();
    ASSERT_TRUE(Command(33755));
    EXPECT_CP932_EQ(CommandLabel(), "角処理 : 直線1を指定");
  }
  void TearDown() override {
    // One test changes the drawing scale, so it goes back to 1:1 before the base teardown.
    doc_->m_scaleNum = doc_->m_scaleDen = 1;
    EditTest::TearDown();
  }
  // The next dialog gets the kind and the size.
  void Choose(unsigned kind, const char* size, bool ok = true) {
    Answer(
        [=](QWidget* d) {
          qobject_cast<QRadioButton*>(Control(d, kind))->setChecked(true);
          Set(d, kCtrlSize, size);
        },
        ok);
  }
  // Picks both lines, the second near b.
  void PickLines(CDPoint b = {50, 30}) {
    Click({30, 50});
    EXPECT_CP932_EQ(CommandLabel(), "角処理 : 直線2を指定");
    Click(b);
  }
  void Process(unsigned kind, const char* size) {
    Choose(kind, size);
    PickLines();
  }
  static constexpr unsigned kRounding = 3092, kChamfer = 3093, kCtrlSize = 3094;
  std::vector<std::string> before_;
};

TEST_F(Corner, RoundingCutsBothLinesAtTheTangentPointsAndAddsTheArc) {
  Process(kRounding, "5");
  // shown_ is filled before the answer is typed, so these are the values the dialog opened with.
  EXPECT_EQ(shown_[0], "3092");
  EXPECT_EQ(shown_[3094], "5");
  // At a right angle the tangent points lie one radius from the corner: 50 - 5 = 45.
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({10, 50}, {45, 50}), LineText({50, 10}, {50, 45}),
                                                 "arc (45.00,45.00) r5.00 (45.00,50.00)(50.00,45.00)"}));
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(doc_->m_selection.m_total, 0);
  Command(kUndo);
  EXPECT_EQ(Figures(), before_);
}

TEST_F(Corner, ChamferCutsAtTheDepthAndJoinsTheCutPoints) {
  Process(kChamfer, "4");
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({10, 50}, {46, 50}), LineText({50, 10}, {50, 46}),
                                                 LineText({46, 50}, {50, 46})}));
  // The kind and size come back in the next dialog.
  AddLine({46, 50}, {46, 90});
  // Cancelled with no fill: this dialog is opened only to read its starting values.
  Answer(nullptr, false);
  PickLines({46, 70});
  EXPECT_EQ(shown_[0], "3093");
  EXPECT_EQ(shown_[3094], "4");
}

TEST_F(Corner, ATooLargeRadiusReportsAndAsksAgainAndCancelChangesNothing) {
  std::vector<std::string> boxes;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return qui::IDOK;
  });
  // A radius of 60 would need tangent points 60 from the corner, but each line is only 40 long.
  Choose(kRounding, "60");
  Answer(nullptr, false);  // the second dialog, after the message: cancelled
  PickLines();
  EXPECT_EQ(boxes, (std::vector<std::string>{"角処理ができません"}));
  EXPECT_EQ(shown_[3094], "60");
  EXPECT_EQ(Figures(), before_);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(doc_->m_selection.m_total, 0);
  // Lines that only cross: the second pick is ignored.
  AddLine({20, 30}, {40, 70});
  PickLines({25, 40});
  EXPECT_EQ(Step(), 1);
}

TEST_F(Corner, SizesAreTypedAtRealSizeUnderTheDrawingScale) {
  doc_->m_scaleNum = 1;
  doc_->m_scaleDen = 100;
  // 500 typed at 1:100 is 500 / 100 = 5 in the drawing; the next dialog shows 500 again.
  Process(kRounding, "500");
  EXPECT_EQ(Figures()[2], "arc (45.00,45.00) r5.00 (45.00,50.00)(50.00,45.00)");
  AddLine({45, 50}, {45, 90});
  Answer(nullptr, false);
  PickLines({45, 70});
  EXPECT_EQ(shown_[3094], "500");
}

}  // namespace
}  // namespace quillarc::testing
