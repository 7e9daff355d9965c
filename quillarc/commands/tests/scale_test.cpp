// The drawing scale: the rule on a table of pairs, the scale dialog of command 33813, and
// the measuring it hands over to with its real-length dialog driven through the view.
#include "dialog_fixture.h"
#include "shell/units.h"

namespace quillarc {
void ScaleFromTwoNumbers(double a, double b, int* numerator, int* denominator);
}

namespace quillarc::testing {
namespace {

TEST(ScaleFromTwoNumbers, RoundsTheRatioToATenthOfTheLargerSideAndReducesOnce) {
  struct Case {
    double a, b;
    int n, d;
  } cases[] = {{1, 100, 1, 100}, {2, 3, 2, 3}, {3, 4, 10, 13}, {100, 1, 100, 1}, {10, 1000, 1, 100},
               {1, 1, 1, 1},     {1, 3, 1, 3}, {4, 6, 2, 3},   {7, 5, 7, 5},     {1, 40, 1, 40}};
  for (const Case& c : cases) {
    int n = 0, d = 0;
    ScaleFromTwoNumbers(c.a, c.b, &n, &d);
    EXPECT_EQ(n, c.n) << c.a << " : " << c.b;
    EXPECT_EQ(d, c.d) << c.a << " : " << c.b;
  }
}

class ScaleMeasure : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    CDPoint size;
    doc_->GetLayerSizeMm(&size);
    height_ = size.y;
  }
  void TearDown() override {
    SetDisplayUnit(kUnitMm);
    DialogTest::TearDown();
  }
  void At(CDPoint p) {
    char text[80];
    std::snprintf(text, sizeof text, "%.9f,%.9f", p.x, height_ - p.y);
    Type(text);
  }
  double height_ = 0;
};

TEST_F(ScaleMeasure, TheScaleDialogStoresTheRatioItsNumbersGive) {
  struct Case {
    const char *a, *b;
    int n, d;
  } cases[] = {{"3", "3", 1, 1}, {"100", "1", 100, 1}, {"1", "3.33", 10, 33}, {"1", "2.5", 2, 5}};
  for (const Case& c : cases) {
    doc_->m_scaleNum = 3, doc_->m_scaleDen = 7;
    Answer([&](QWidget* d) { Set(d, 3245, c.a), Set(d, 3246, c.b); });
    ASSERT_TRUE(Command(33813));
    EXPECT_EQ(shown_[3245], "3");
    EXPECT_EQ(shown_[3246], "7");
    EXPECT_EQ(doc_->m_scaleNum, c.n) << c.a << " / " << c.b;
    EXPECT_EQ(doc_->m_scaleDen, c.d) << c.a << " / " << c.b;
  }
  // Outside 0.1 to 32000 the range message keeps the dialog open; Cancel keeps the scale.
  doc_->m_scaleNum = 3, doc_->m_scaleDen = 7;
  std::string message;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    message = text;
    return 1;
  });
  bool open = false;
  Answer(
      [&](QWidget* d) {
        Set(d, 3246, "32001");
        Button(d, 1)->click();
        open = d->isVisible();
      },
      false);
  ASSERT_TRUE(Command(33813));
  EXPECT_TRUE(open);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(doc_->m_scaleNum, 3);
  EXPECT_EQ(doc_->m_scaleDen, 7);
}

TEST_F(ScaleMeasure, TwoPointsAndTheirRealLengthProposeTheScale) {
  AnswerWith([](QWidget*) {}, 3261);  // "測定"
  ASSERT_TRUE(Command(33813));
  EXPECT_EQ(doc_->m_scaleNum, 1);
  EXPECT_CP932_EQ(CommandLabel(), "測定 : 測定点１を指定");
  At({20, 50});
  EXPECT_CP932_EQ(StatusPrompt(), "測定点２を指定してください。");
  At({20, 50});  // no distance: refused
  EXPECT_EQ(Step(), 2);
  std::string measured;
  Answer([&](QWidget* d) {
    measured = qobject_cast<QLineEdit*>(Control(d, 3262))->text().toStdString();
    Set(d, 3262, "1000");
  });
  Answer([](QWidget*) {});
  At({30, 50});  // 10 mm for a real 1000 mm
  EXPECT_EQ(measured, "10.000000");
  EXPECT_EQ(shown_[3245], "1");  // proposed in the scale dialog
  EXPECT_EQ(shown_[3246], "100");
  EXPECT_EQ(doc_->m_scaleNum, 1);
  EXPECT_EQ(doc_->m_scaleDen, 100);
  qui::PumpMessages();  // the measuring gives way to the default selection
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kSelectObjectCommand);
}

TEST_F(ScaleMeasure, TheDialogProposesTheLengthAtTheCurrentScaleAndRefusesNoLength) {
  doc_->m_scaleNum = 1, doc_->m_scaleDen = 2;
  AnswerWith([](QWidget*) {}, 3261);
  ASSERT_TRUE(Command(33813));
  At({20, 50});
  // A real length of 0 is refused with a message; Cancel then keeps the scale.
  std::string message;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    message = text;
    return 1;
  });
  Answer(
      [](QWidget* d) {
        Set(d, 3262, "0");
        Button(d, 1)->click();
        EXPECT_TRUE(d->isVisible());
      },
      false);
  At({32.3456789, 50});
  // Typed lengths are real at the drawing scale: 6.172839 mm on the drawing, proposed as
  // twice that.
  EXPECT_EQ(shown_[3262], "12.345678");
  EXPECT_CP932_EQ(message, "値が無効です");
  EXPECT_EQ(doc_->m_scaleDen, 2);
  EXPECT_EQ(Step(), 1);
  // At the first point the scale dialog opens: measuring again keeps the command, Cancel
  // ends it.
  AnswerWith([](QWidget*) {}, 3261);
  RightClick({10, 10});
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), 33813u);
  Answer([](QWidget*) {}, false);
  RightClick({10, 10});
  qui::PumpMessages();
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kSelectObjectCommand);
}

}  // namespace
}  // namespace quillarc::testing
