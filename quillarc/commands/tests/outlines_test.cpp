#include <QCheckBox>
#include <QComboBox>

#include "dialog_fixture.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kUndoOutlines = 57643;

class Outlines : public DialogTest {
 protected:
  // The polygon dialog filled with radius, corners, angle and the choice.
  static std::function<void(QWidget*)> Polygon(const char* r, const char* n, const char* a, bool outer) {
    return [=](QWidget* d) {
      Set(d, 3240, r);
      Set(d, 3241, n);
      Set(d, 3242, a);
      qobject_cast<QRadioButton*>(Control(d, outer ? 3244 : 3243))->setChecked(true);
    };
  }
  // The lines between consecutive corners, and back to the first when closed.
  static std::vector<std::string> Edges(const std::vector<CDPoint>& corners, bool closed) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < corners.size(); ++i) out.push_back(LineText(corners[i], corners[i + 1]));
    if (closed) out.push_back(LineText(corners.back(), corners.front()));
    return out;
  }
};

TEST_F(Outlines, RectangleByTwoSidesPlacedAtItsCornerOrCentre) {
  std::vector<std::string> messages;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    messages.push_back(text);
    return qui::IDOK;
  });
  // A zero height keeps the dialog open without a word; 50 is taken.
  Answer([](QWidget* d) {
    Set(d, 3253, "100");
    Set(d, 3254, "0");
    qobject_cast<QCheckBox*>(Control(d, 3256))->setChecked(true);
    Button(d, 1)->click();
    Set(d, 3254, "50");
  });
  ASSERT_TRUE(Command(33526));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(shown_[3253], "100");
  EXPECT_EQ(Step(), 1);
  EXPECT_CP932_EQ(CommandLabel(), "2辺長さ矩形 : 配置点指定");
  const CDPoint p = At({200, 300});
  Click({200, 300});
  EXPECT_EQ(Figures(), Edges({p, {p.x, p.y - 50}, {p.x + 100, p.y - 50}, {p.x + 100, p.y}}, true));
  Click({100, 100});  // the same rectangle again, its own undo step
  EXPECT_EQ(Figures().size(), 8u);
  Command(kUndoOutlines);
  EXPECT_EQ(Figures().size(), 4u);

  // Centred and turned a quarter: the right click reopens the dialog.
  doc_->m_figures.Clear();
  Answer([](QWidget* d) {
    Set(d, 3255, "90");
    qobject_cast<QCheckBox*>(Control(d, 3256))->setChecked(false);
  });
  RightClick({0, 0});
  EXPECT_EQ(shown_[3254], "50");
  EXPECT_EQ(Step(), 1);
  const CDPoint c = At({150, 150});
  Click({150, 150});
  // Width 100 now runs upward on the screen, the first corner lower right.
  EXPECT_EQ(Figures(), Edges({{c.x + 25, c.y + 50}, {c.x - 25, c.y + 50}, {c.x - 25, c.y - 50}, {c.x + 25, c.y - 50}},
                             true));
  // Cancel from the right click leaves step 0, where a click asks again.
  Answer(nullptr, false);
  RightClick({0, 0});
  EXPECT_EQ(Step(), 0);
  Answer(nullptr);
  Type("");
  EXPECT_EQ(Step(), 1);
}

TEST_F(Outlines, PolygonFromTheDialogIsOneUndoStepAndRepeats) {
  const struct {
    const char* corners;
    bool outer;
    std::vector<CDPoint> offsets;  // from the centre
  } cases[] = {
      {"4", false, {{-10, 0}, {0, -10}, {10, 0}, {0, 10}}},  // a diamond
      {"4", true, {{-14.14, 0}, {0, -14.14}, {14.14, 0}, {0, 14.14}}},
      {"3", false, {{0, -10}, {8.66, 5}, {-8.66, 5}}},  // one corner straight above
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.corners);
    doc_->m_figures.Clear();
    Answer(Polygon("10", c.corners, "0", c.outer));
    ASSERT_TRUE(Command(33527));
    EXPECT_EQ(Step(), 3);
    EXPECT_CP932_EQ(CommandLabel(), "多角形 : 中心点を指定");
    const CDPoint centre = At({100, 100});
    Click({100, 100});
    std::vector<CDPoint> corners;
    for (CDPoint d : c.offsets) corners.emplace_back(centre.x + d.x, centre.y + d.y);
    EXPECT_EQ(Figures(), Edges(corners, true));
    EXPECT_EQ(Step(), 3);
  }
  Click({200, 100});  // the same polygon again, its own undo step
  EXPECT_EQ(Figures().size(), 6u);
  Command(kUndoOutlines);
  EXPECT_EQ(Figures().size(), 3u);
}

TEST_F(Outlines, PolygonDialogKeepsItsRangesAndCancelChangesNothing) {
  std::vector<std::string> messages;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    messages.push_back(text);
    return qui::IDOK;
  });
  // Two corners, then 361: the dialog stays open with the range message; 5 is taken.
  Answer([&](QWidget* d) {
    Polygon("10", "2", "0", false)(d);
    Button(d, 1)->click();
    Set(d, 3241, "361");
    Button(d, 1)->click();
    Set(d, 3242, "400");  // the angle too
    Set(d, 3241, "5");
    Button(d, 1)->click();
    Set(d, 3242, "-90");
  });
  ASSERT_TRUE(Command(33527));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_CP932_EQ(messages[0], "3 から 360 までの整数を入力してください。");
  EXPECT_EQ(Step(), 3);

  // Cancel from the right click puts back every value: the next dialog shows them all.
  Answer(Polygon("99", "7", "45", true), false);
  RightClick({50, 50});
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(shown_[3240], "10");
  Answer(nullptr);
  Click({50, 50});
  EXPECT_EQ(shown_[3240], "10");
  EXPECT_EQ(shown_[3241], "5");
  EXPECT_EQ(shown_[3242], "-90");
  EXPECT_EQ(shown_[0], "3243");
  EXPECT_EQ(Step(), 3);
  Click({100, 100});
  EXPECT_EQ(Figures().size(), 5u);
}

TEST_F(Outlines, PolygonValuesTypedStepByStep) {
  Answer(nullptr, false);
  ASSERT_TRUE(Command(33527));
  EXPECT_EQ(Step(), 0);
  EXPECT_CP932_EQ(StatusPrompt(), "半径、角数、回転角を入力してください。");
  Type("0");
  EXPECT_CP932_EQ(ErrorLine(0), "半径入力エラー");
  Type("10");
  const struct {
    const char* text;
    int step;
    const char* error;
  } counts[] = {{"2", 1, "入力エラー"}, {"361", 1, "入力エラー"}, {"0:0", 1, "数式エラー"}, {"1/0", 1, "数式エラー"},
                {"4.9", 2, nullptr}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.text);
    Type(c.text);
    EXPECT_EQ(Step(), c.step);
    if (c.error) {
      EXPECT_CP932_EQ(ErrorLine(0), c.error);
    }
  }
  Type("90");  // a quarter turn of the diamond
  CDPoint size;
  doc_->GetLayerSizeMm(&size);
  Type("50,50");
  const CDPoint c{50, size.y - 50};
  EXPECT_EQ(Figures(), Edges({{c.x, c.y + 10}, {c.x - 10, c.y}, {c.x, c.y - 10}, {c.x + 10, c.y}}, true));
}

TEST_F(Outlines, ParallelLinesFollowAnOpenOrClosedPath) {
  CCmdLineBar& bar = frame_->Bars().CmdLineBar();
  Answer(nullptr);  // the defaults: 10 mm in all, lines 5 mm each side
  ASSERT_TRUE(Command(33529));
  EXPECT_EQ(Step(), 2);
  const CDPoint a = At({50, 50}), b = At({150, 50}), c = At({150, 120});
  Click({50, 50});
  EXPECT_EQ(bar.OptionControl(107), nullptr);
  Click({50, 50});  // on the last vertex: refused
  EXPECT_EQ(Step(), 3);
  Click({150, 50});
  ASSERT_NE(bar.OptionControl(107), nullptr);
  Click({150, 120});
  Type("");
  EXPECT_EQ(Step(), 2);
  // y grows downward: the left side of a path going right is above it.
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({a.x, a.y - 5}, {b.x + 5, b.y - 5}),
                                                 LineText({b.x + 5, b.y - 5}, {c.x + 5, c.y}),
                                                 LineText({a.x, a.y + 5}, {b.x - 5, b.y + 5}),
                                                 LineText({b.x - 5, b.y + 5}, {c.x - 5, c.y})}));

  // Closed: three points make 2 x 3 lines, one undo step.
  qobject_cast<QComboBox*>(bar.OptionControl(103))->setCurrentIndex(1);
  qui::PumpMessages();
  Click({200, 200});
  Click({260, 200});
  Type("");  // two points do not close
  EXPECT_EQ(Step(), 4);
  Click({230, 250});
  Type("");
  EXPECT_EQ(Figures().size(), 10u);
  Command(kUndoOutlines);
  EXPECT_EQ(Figures().size(), 4u);
  qobject_cast<QComboBox*>(bar.OptionControl(103))->setCurrentIndex(0);
  qui::PumpMessages();
}

TEST_F(Outlines, ParallelLinesWidthsAtTheDrawingScale) {
  doc_->m_scaleNum = 1;
  doc_->m_scaleDen = 100;
  Answer([](QWidget* d) { Set(d, 3245, "2000"); });
  ASSERT_TRUE(Command(33529));
  EXPECT_EQ(shown_[3245], "1000");
  EXPECT_EQ(shown_[3246], "500");
  const CDPoint a = At({50, 50}), b = At({150, 50});
  Click({50, 50});
  Click({150, 50});
  Type("");
  // 20 mm in all on the drawing, 5 mm lines: one 5 mm above, one 15 mm below.
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({a.x, a.y - 5}, {b.x, b.y - 5}),
                                                 LineText({a.x, a.y + 15}, {b.x, b.y + 15})}));
}

TEST_F(Outlines, CancelAtEveryStepLeavesTheDrawingUnchanged) {
  Command(33528);
  Click({10, 10});
  Click({30, 10});
  Type("");
  const std::vector<std::string> before = Figures();
  // Typed widths, three path points, then right clicks back to the widths.
  Answer(nullptr, false);
  ASSERT_TRUE(Command(33529));
  EXPECT_EQ(Step(), 0);
  Type("8");
  Type("4");
  Click({50, 50});
  Click({150, 50});
  Click({150, 150});
  EXPECT_EQ(Step(), 5);
  for (int step : {4, 3, 2}) {
    RightClick({90, 90});
    EXPECT_EQ(Step(), step);
  }
  Answer(nullptr, false);
  RightClick({90, 90});  // the widths again: Cancel stays there
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(Figures(), before);
  // Undo while a path is under way: the path is dropped, the next click starts a new one.
  Answer(nullptr);
  Click({90, 90});
  Click({50, 50});
  Click({150, 50});
  Command(kUndoOutlines);
  EXPECT_EQ(Step(), 2);
  EXPECT_TRUE(Figures().empty());
}

}  // namespace
}  // namespace quillarc::testing
