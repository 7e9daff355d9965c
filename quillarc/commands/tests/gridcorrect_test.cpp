// The survey grid's commands in survey mode: the coordinate management dialog with its
// picking modes (measure, pick the origin, three points), and the grid correction on a
// scan whose crossings were drawn where a distortion put them: after the correction each
// mark's centroid, measured on the raster, lies on its true crossing.
#include <QKeyEvent>
#include <cmath>
#include <numbers>
#include <vector>

#include "dialog_fixture.h"
#include "figures/rasterlayer.h"
#include "gridcorrect.h"
#include "qui/cursor.h"
#include "qui/menu_testing.h"
#include "raster_marks.h"
#include "rastkit/rastkit.h"
#include "shell/units.h"
#include "table_rows.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kUndoGridcorrect = 57643;
constexpr unsigned kScaleSetting = 33813;

class GridCommands : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    GeneralSetting().surveyMode = 1;
    doc_->GetLayerSizeMm(&size_);
    ppm_ = CDPoint(doc_->m_pixPerMmX, doc_->m_pixPerMmY);
  }
  void TearDown() override {
    GeneralSetting().surveyMode = 0;
    SetDisplayUnit(kUnitMm);
    DialogTest::TearDown();
  }
  // A world point typed into the bar (absolute input counts y up from the bottom).
  void At(CDPoint mm) {
    char text[80];
    std::snprintf(text, sizeof text, "%.9f,%.9f", mm.x, size_.y - mm.y);
    Type(text);
  }
  // Dialog 346 left through one of its picking buttons (OK is disabled so that the
  // fixture's press does nothing more).
  Fill Press(unsigned button) {
    return [button](QWidget* d) {
      Button(d, button)->click();
      Button(d, 1)->setEnabled(false);
    };
  }
  COpGridCorrect* Running() { return dynamic_cast<COpGridCorrect*>(doc_->m_cmdManager.GetActiveCommand()); }
  rastImage Page() { return doc_->Layer(0)->m_image; }
  CDPoint Mark(CDPoint px) { return DrawMark(doc_->Layer(0), px); }
  CDPoint Centroid(CDPoint px) { return MarkCentroid(doc_->Layer(0), px); }
  std::vector<std::uint32_t> Words() { return PageWords(Page()); }
  CDPoint Px(CDPoint mm) const { return CDPoint(mm.x * ppm_.x, mm.y * ppm_.y); }
  CDPoint Mm(CDPoint px) const { return CDPoint(px.x / ppm_.x, px.y / ppm_.y); }
  static std::vector<std::string> Rows(QWidget* dialog) { return TableRows(Table(dialog, kCtrlPointList)); }

  CDPoint size_, ppm_;
};

// The item of a command in the frame's menu bar, as the user finds it (enabled or not).
QAction* MenuItem(CMainFrame* frame, unsigned id) {
  for (int i = 0; frame->TopMenu(i); ++i)
    if (QAction* action = qui::testing::FindMenuItem(frame->TopMenu(i), id)) return action;
  return nullptr;
}

TEST_F(GridCommands, TheMenuOpensTheScaleSettingAndTheGridCorrection) {
  // Outside survey mode the scale setting is dialog 344 ("測定" among its buttons).
  GeneralSetting().surveyMode = 0;
  bool measureButton = false;
  Answer([&](QWidget* d) {
    measureButton = Button(d, kCtrlCoordMeasure) != nullptr && Control(d, kCtrlCoordOriginX) == nullptr;
    Set(d, kCtrlCoordNumerator, "1");
    Set(d, kCtrlCoordDenominator, "50");
  });
  QAction* scale = MenuItem(frame_, kScaleSetting);
  ASSERT_NE(scale, nullptr);
  ASSERT_TRUE(scale->isEnabled());
  scale->trigger();
  qui::PumpMessages();
  EXPECT_TRUE(measureButton);
  EXPECT_EQ(doc_->m_scaleDen, 50);
  // In survey mode the same item opens the coordinate management 346.
  GeneralSetting().surveyMode = 1;
  bool coordinates = false;
  Answer([&](QWidget* d) { coordinates = Control(d, kCtrlCoordOriginX) != nullptr; }, false);
  MenuItem(frame_, kScaleSetting)->trigger();
  qui::PumpMessages();
  EXPECT_TRUE(coordinates);
  // The grid correction wants a raster selection (of some ink), then begins with 346 as well.
  QAction* grid = MenuItem(frame_, kGridCorrectCommand);
  ASSERT_NE(grid, nullptr);
  EXPECT_FALSE(grid->isEnabled());
  Mark({200, 200});
  doc_->Layer(0)->SelectAll(0, 0);
  grid = MenuItem(frame_, kGridCorrectCommand);
  ASSERT_TRUE(grid->isEnabled());
  coordinates = false;
  Answer([&](QWidget* d) { coordinates = Control(d, kCtrlCoordOriginX) != nullptr; }, false);
  grid->trigger();
  qui::PumpMessages();
  EXPECT_TRUE(coordinates);
}

TEST_F(GridCommands, CoordinateManagementAppliesItsFieldsOnOkAndSaveButNotOnCancel) {
  doc_->m_scaleNum = 1, doc_->m_scaleDen = 500;
  doc_->m_gridOriginX = -20000, doc_->m_gridOriginY = 5000;
  // Cancel applies nothing; "保存" applies at once and keeps the dialog open.
  Answer(
      [&](QWidget* d) {
        Set(d, kCtrlCoordDenominator, "250");
        Set(d, kCtrlCoordOriginY, "7000");
        Button(d, kCtrlCoordSave)->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(doc_->m_scaleDen, 250);
        EXPECT_EQ(doc_->m_gridOriginY, 7000);
        Set(d, kCtrlCoordDenominator, "100");
      },
      false);
  ASSERT_TRUE(Command(kScaleSetting));
  EXPECT_EQ(shown_[kCtrlCoordNumerator], "1");
  EXPECT_EQ(shown_[kCtrlCoordDenominator], "500");
  EXPECT_EQ(shown_[kCtrlCoordOriginX], "-20000");
  EXPECT_EQ(doc_->m_scaleDen, 250);
  // A denominator out of range keeps the dialog open with the range message.
  std::string message;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    message = text;
    return 1;
  });
  Answer([&](QWidget* d) {
    Set(d, kCtrlCoordDenominator, "0");
    Button(d, 1)->click();
    EXPECT_TRUE(d->isVisible());
    Set(d, kCtrlCoordDenominator, "1000");
  });
  SetDisplayUnit(kUnitMm);
  ASSERT_TRUE(Command(kScaleSetting));
  EXPECT_CP932_EQ(message, "1 から 32000 までの整数を入力してください。");
  EXPECT_EQ(doc_->m_scaleNum, 1);
  EXPECT_EQ(doc_->m_scaleDen, 1000);
  EXPECT_EQ(GetDisplayUnit(), kUnitMetre);  // the unit list's choice, metres
  EXPECT_EQ(doc_->m_cmdManager.m_transparent, nullptr);
}

// Each picking mode driven by typed points; its values come back into dialog 346, whose OK
// applies them.
TEST_F(GridCommands, PickingModesMeasureTheScaleAndPlaceTheGrid) {
  struct Case {
    unsigned button;
    std::vector<CDPoint> points;
    const char* real;  // the real length typed in dialog 300 (measuring only)
    int numerator, denominator;
    CDPoint place;
    double angle;
    int flip;
  } cases[] = {
      {kCtrlCoordMeasure, {{20, 50}, {30, 50}}, "999", 1, 99, {0, 0}, 0, 0},
      {kCtrlCoordMeasure, {{20, 50}, {20, 80}}, "20", 1, 1, {0, 0}, 0, 0},
      {kCtrlCoordPick, {{40, 60}}, nullptr, 1, 1, {40, 60}, 0, 0},
      {kCtrlCoordThreePoints, {{40, 60}, {50, 60}, {40, 70}}, nullptr, 1, 1, {40, 60}, 0, 0},
      {kCtrlCoordThreePoints, {{40, 60}, {50, 60}, {40, 50}}, nullptr, 1, 1, {40, 60}, 0, 1},
      {kCtrlCoordThreePoints, {{40, 60}, {40, 50}, {50, 60}}, nullptr, 1, 1, {40, 60}, 1.5 * std::numbers::pi, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    SCOPED_TRACE(c.points.back().y);
    SetDisplayUnit(kUnitMm);
    doc_->m_scaleNum = doc_->m_scaleDen = 1;
    doc_->m_gridPlaceX = doc_->m_gridPlaceY = doc_->m_gridAngle = 0;
    doc_->m_gridFlipY = 0;
    VCKOperate* main = doc_->m_cmdManager.m_main;
    Answer(Press(c.button));
    ASSERT_TRUE(Command(kScaleSetting));
    ASSERT_NE(Running(), nullptr);
    EXPECT_EQ(doc_->m_cmdManager.m_transparent, Running());  // over the running command
    EXPECT_EQ(Step(), 1);
    for (std::size_t i = 0; i + 1 < c.points.size(); ++i) At(c.points[i]);
    if (c.real) Answer(Value(3262, c.real));
    Answer([&](QWidget*) {});  // dialog 346 again: OK applies the picked values
    At(c.points.back());
    EXPECT_EQ(doc_->m_scaleNum, c.numerator);
    EXPECT_EQ(doc_->m_scaleDen, c.denominator);
    EXPECT_NEAR(doc_->m_gridPlaceX, c.place.x, 1e-6);
    EXPECT_NEAR(doc_->m_gridPlaceY, c.place.y, 1e-6);
    EXPECT_NEAR(doc_->m_gridAngle, c.angle, 1e-9);
    EXPECT_EQ(doc_->m_gridFlipY, c.flip);
    qui::PumpMessages();  // the picking ends and gives the screen back
    EXPECT_EQ(doc_->m_cmdManager.m_transparent, nullptr);
    EXPECT_EQ(doc_->m_cmdManager.m_main, main);
  }
}

TEST_F(GridCommands, PickingStepsBackAndSwitchesModesThroughTheDialog) {
  Answer(Press(kCtrlCoordThreePoints));
  ASSERT_TRUE(Command(kScaleSetting));
  At({40, 60});
  At({50, 60});
  EXPECT_EQ(Step(), 3);
  EXPECT_CP932_EQ(StatusPrompt(), "３点目を指定してください。");
  RightClick({10, 10});
  EXPECT_EQ(Step(), 2);
  RightClick({10, 10});
  EXPECT_EQ(Step(), 1);
  // At the first step the dialog opens again; "ピック" switches the mode.
  Answer(Press(kCtrlCoordPick));
  RightClick({10, 10});
  ASSERT_NE(Running(), nullptr);
  EXPECT_EQ(Running()->Mode(), 2);
  EXPECT_CP932_EQ(CommandLabel(), "ピック : 移動する原点を指定");
  // The pointer switches with the mode.
  Move({12, 12});
  EXPECT_EQ(view_->GetWidget()->cursor().pixmap().toImage(), qui::LoadCursorResource(3424)->pixmap().toImage());
  // Cancel there ends the picking with nothing applied.
  const double placeX = doc_->m_gridPlaceX;
  Answer(nullptr, false);
  At({70, 80});
  qui::PumpMessages();
  EXPECT_EQ(doc_->m_cmdManager.m_transparent, nullptr);
  EXPECT_EQ(doc_->m_gridPlaceX, placeX);
}

// A scan stretched by 1 % along x and shifted a few pixels: the grid's crossings every 300 m
// at 1/1000 are drawn where the scan puts them, and a mark inside the grid with them.
class GridCorrection : public GridCommands {
 protected:
  void SetUp() override {
    GridCommands::SetUp();
    doc_->m_gridPlaceX = doc_->m_gridPlaceY = 20;
    doc_->m_gridPlaced = 1;
    // In the order the grid numbers its crossings: row by row.
    for (double y : {20.0, 320.0})
      for (double x : {20.0, 320.0, 620.0}) truth_.push_back(CDPoint(x, y));
    truth_.push_back(CDPoint(170, 170));
    for (const CDPoint& t : truth_) drawn_.push_back(Mark(Scanned(Px(t))));
    before_ = Words();
    doc_->Layer(0)->SelectAll(0, 0);
  }
  static CDPoint Scanned(CDPoint px) { return CDPoint(400 + (px.x - 400) * 1.01 + 3, px.y + 2); }
  // Command 33765 through dialogs 346 (scale 1/1000), 324 (300 m) and 384 (OK).
  void StartCorrection() {
    Answer([](QWidget* d) { Set(d, kCtrlCoordDenominator, "1000"); });
    Answer([](QWidget* d) {
      Set(d, kCtrlGridPitchX, "300");
      Set(d, kCtrlGridPitchY, "300");
    });
    Answer([&](QWidget* d) { rows_ = Rows(d); });
    ASSERT_TRUE(Command(kGridCorrectCommand));
  }
  std::vector<CDPoint> truth_, drawn_;
  std::vector<std::uint32_t> before_;
  std::vector<std::string> rows_;
};

TEST_F(GridCorrection, ClickedCrossingsMoveOntoTheGridAndOneUndoRestoresTheScan) {
  StartCorrection();
  ASSERT_NE(Running(), nullptr);
  EXPECT_TRUE(Running()->Correcting());
  EXPECT_EQ(doc_->m_gridShown, 1);
  // The crossings in view, numbered row by row.
  ASSERT_EQ(doc_->m_gridLabels.size(), 6u);
  ASSERT_EQ(rows_.size(), 6u);
  EXPECT_EQ(rows_[1], "2 300, 0");
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const GridLabel& label = doc_->m_gridLabels[i];
    EXPECT_EQ(label.number, static_cast<int>(i) + 1);
    EXPECT_NEAR(label.world.x, truth_[i].x, 1e-6);
    EXPECT_NEAR(label.world.y, truth_[i].y, 1e-6);
  }
  EXPECT_CP932_EQ(CommandLabel(), "方眼補正 : No.1を指定");
  std::vector<std::string> picked;
  Answer([&](QWidget* d) { picked = Rows(d); });
  for (std::size_t k = 0; k < 6; ++k) At(Mm(drawn_[k]));
  // The list showed the picks in grid metres; the correction is one undo step.
  ASSERT_EQ(picked.size(), 6u);
  EXPECT_EQ(picked[0], "1 0, 0 0, 0");
  EXPECT_EQ(doc_->m_gridShown, 0);
  for (std::size_t k = 0; k < truth_.size(); ++k) {
    SCOPED_TRACE(k);
    const CDPoint at = Centroid(Px(truth_[k]));
    EXPECT_NEAR(at.x, Px(truth_[k]).x, 1.0);
    EXPECT_NEAR(at.y, Px(truth_[k]).y, 1.0);
  }
  qui::PumpMessages();
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kSelectObjectCommand);
  ASSERT_TRUE(doc_->CanUndo());
  Command(kUndoGridcorrect);
  doc_->Layer(0)->SelectAll(1, 0);
  EXPECT_TRUE(Words() == before_);
}

TEST_F(GridCorrection, RightClicksRetakeTheLastPickOrChooseTheCrossingsAgain) {
  StartCorrection();
  // Before any pick: the list opens again, with a crossing taken out of use.
  Answer([](QWidget* d) {
    QTableWidget* table = Table(d, kCtrlPointList);
    table->selectRow(1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(table, &press);  // the Delete key, as the button
  });
  RightClick({10, 10});
  ASSERT_NE(Running(), nullptr);
  EXPECT_EQ(doc_->m_gridLabels[1].shown, 0);
  EXPECT_CP932_EQ(StatusPrompt(), "No.1の点を指定してください。");
  At(Mm(drawn_[0]));
  At({150, 150});  // the wrong place for No.3
  EXPECT_EQ(Running()->NextIndex(), 2);
  RightClick({10, 10});
  EXPECT_EQ(Running()->NextIndex(), 1);
  EXPECT_CP932_EQ(StatusPrompt(), "No.3の点を指定してください。");
  // The remaining four crossings, then Cancel in the list: nothing is warped, the picks
  // stay in the table.
  for (std::size_t k : {2, 3, 4}) At(Mm(drawn_[k]));
  Answer(nullptr, false);
  At(Mm(drawn_[5]));
  doc_->Layer(0)->SelectAll(1, 0);
  EXPECT_TRUE(Words() == before_);
  EXPECT_FALSE(doc_->CanUndo());
  EXPECT_EQ(doc_->m_gridLabels[0].picked, 1);
  EXPECT_EQ(doc_->m_gridLabels[1].picked, 0);
}

// Picking from the grid correction's own dialog: the origin picked, then OK there goes on
// into the grid correction with the grid placed there.
TEST_F(GridCorrection, APickingStartedByTheGridCorrectionGoesOnIntoIt) {
  Answer(Press(kCtrlCoordPick));
  ASSERT_TRUE(Command(kGridCorrectCommand));
  ASSERT_NE(Running(), nullptr);
  EXPECT_EQ(doc_->m_cmdManager.m_main, Running());
  EXPECT_FALSE(Running()->Correcting());
  Answer([](QWidget* d) { Set(d, kCtrlCoordDenominator, "1000"); });
  Answer([](QWidget* d) {
    Set(d, kCtrlGridPitchX, "300");
    Set(d, kCtrlGridPitchY, "300");
  });
  Answer([&](QWidget* d) { rows_ = Rows(d); });
  At({120, 20});
  ASSERT_NE(Running(), nullptr);
  EXPECT_TRUE(Running()->Correcting());
  EXPECT_NEAR(doc_->m_gridPlaceX, 120, 1e-6);
  ASSERT_FALSE(doc_->m_gridLabels.empty());
  EXPECT_NEAR(doc_->m_gridLabels[0].world.x, 120, 1e-6);
  EXPECT_EQ(rows_.size(), doc_->m_gridLabels.size());
  EXPECT_CP932_EQ(StatusPrompt(), "No.1の点を指定してください。");
}

TEST_F(GridCorrection, CancelInEachDialogLeavesTheDrawingAsItWas) {
  // 346, then 324 (a zero spacing refused first), then 384.
  Answer(nullptr, false);
  ASSERT_TRUE(Command(kGridCorrectCommand));
  qui::SetMessageBoxAnswer([](const std::string&, const std::string&, unsigned) { return 1; });
  Answer([](QWidget*) {});
  Answer(
      [](QWidget* d) {
        Set(d, kCtrlGridPitchX, "0");
        Button(d, 1)->click();
        EXPECT_TRUE(d->isVisible());
      },
      false);
  ASSERT_TRUE(Command(kGridCorrectCommand));
  EXPECT_EQ(doc_->m_gridStepX, 100);
  Answer([](QWidget*) {});
  Answer([](QWidget*) {});
  Answer(nullptr, false);
  ASSERT_TRUE(Command(kGridCorrectCommand));
  EXPECT_EQ(doc_->m_gridShown, 0);
  EXPECT_EQ(Running(), nullptr);
  doc_->Layer(0)->SelectAll(1, 0);
  EXPECT_TRUE(Words() == before_);
  EXPECT_FALSE(doc_->CanUndo());
  // Without a raster selection the command is not offered.
  EXPECT_FALSE(Command(kGridCorrectCommand));
}

}  // namespace
}  // namespace quillarc::testing
