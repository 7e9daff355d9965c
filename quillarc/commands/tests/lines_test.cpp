#include <cmath>
#include <numbers>
#include <set>

#include <QComboBox>
#include <QLineEdit>
#include <functional>

#include "construction_fixture.h"
#include "figures/figfill.h"
#include "figures/figtext.h"
#include "figures/rasterlayer.h"
#include "qui/cursor.h"
#include "rastkit/rastkit.h"
#include "shell/settings.h"

namespace quillarc::testing {
namespace {

using Lines = CommandTest;

constexpr unsigned kUndoLines = 57643;

TEST_F(Lines, ClosingTheLastDrawingDuringACommandClearsTheCommandLine) {
  ASSERT_TRUE(Command(33522));
  ASSERT_CP932_EQ(CommandLabel(), "連続直線 : 始点を指定");
  for (qui::CDocument* d : app_->Templates().front()->Documents()) {
    d->SetModifiedFlag(0);
    d->OnCloseDocument();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the drawings are destroyed
  ASSERT_EQ(GetActiveDrawing(), nullptr);
  EXPECT_CP932_EQ(CommandLabel(), "ｺﾏﾝﾄﾞﾗｲﾝ");
  EXPECT_FALSE(frame_->Bars().CmdLineBar().Edit()->isEnabled());
}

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

// Combo 101 of the command-line bar: relative points from the base point, survey points
// on the grid (offered only in survey mode); the choice carries over to the next command.
TEST_F(Lines, TheCoordinateModeComboReadsRelativeAndSurveyPoints) {
  CCmdLineBar& bar = frame_->Bars().CmdLineBar();
  auto combo = [&] { return qobject_cast<QComboBox*>(bar.OptionControl(101)); };
  struct Reset {
    ~Reset() {
      GeneralSetting().surveyMode = 0;
      if (combo()) combo()->setCurrentIndex(0);
    }
    std::function<QComboBox*()> combo;
  } reset{combo};
  GeneralSetting().surveyMode = 1;
  // The combo is made when a command asks for other option controls than the last one.
  ASSERT_TRUE(Command(33528));
  ASSERT_TRUE(Command(33521));
  ASSERT_NE(combo(), nullptr);
  ASSERT_EQ(combo()->count(), 3);
  EXPECT_CP932_EQ(bar.ControlText(kCoordPromptId), "A>");
  combo()->setCurrentIndex(2);
  qui::PumpMessages();
  EXPECT_CP932_EQ(bar.ControlText(kCoordPromptId), "S>");
  Type("3.9,2.7");  // grid numbers are whole: truncated
  Type("10,5");
  CDPoint a, b;
  doc_->GridToWorld(3, 2, &a);
  doc_->GridToWorld(10, 5, &b);
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText(a, b)}));

  combo()->setCurrentIndex(1);
  qui::PumpMessages();
  EXPECT_CP932_EQ(bar.ControlText(kCoordPromptId), "D>");
  ASSERT_TRUE(Command(33522));
  EXPECT_EQ(combo()->currentIndex(), 1) << "the choice carries over";
  Type("10,20");  // from the last line's end, typed y upwards
  Type("5,0");
  EXPECT_EQ(Figures().back(), LineText({b.x + 10, b.y - 20}, {b.x + 15, b.y - 20}));

  // Without survey mode a remembered survey choice shows none and points are absolute.
  combo()->setCurrentIndex(2);
  GeneralSetting().surveyMode = 0;
  ASSERT_TRUE(Command(33528));  // other option controls: the combo is made anew
  ASSERT_EQ(combo()->count(), 2);
  EXPECT_EQ(combo()->currentIndex(), -1);
  EXPECT_EQ(bar.GetCoordMode(), 0);
  EXPECT_CP932_EQ(bar.ControlText(kCoordPromptId), "A>");
}

// A message freezes the bar until the next command starts.
TEST_F(Lines, AMessageFreezesTheBarUntilACommandStarts) {
  CCmdLineBar& bar = frame_->Bars().CmdLineBar();
  ASSERT_TRUE(Command(33521));
  bar.SetMessage("点数、間隔を入力してください。");
  EXPECT_CP932_EQ(StatusPrompt(), "点数、間隔を入力してください。");
  EXPECT_FALSE(bar.Edit()->isEnabled());
  EXPECT_FALSE(bar.OptionControl(101)->isEnabled());
  Click({20, 20});  // the command's prompts change; the bar stays as it is
  EXPECT_EQ(Step(), 1);
  EXPECT_CP932_EQ(CommandLabel(), "点数、間隔を入力してください。");
  EXPECT_FALSE(bar.Edit()->isEnabled());
  ASSERT_TRUE(Command(33522));
  EXPECT_CP932_EQ(CommandLabel(), "連続直線 : 始点を指定");
  EXPECT_TRUE(bar.Edit()->isEnabled());
  EXPECT_TRUE(bar.OptionControl(101)->isEnabled());
  const std::string status = StatusPrompt();
  bar.SetMessage("x");
  EXPECT_EQ(StatusPrompt(), "x");
  bar.SetMessage(nullptr);  // cleared: the running command shows again
  EXPECT_CP932_EQ(CommandLabel(), "連続直線 : 始点を指定");
  EXPECT_TRUE(bar.Edit()->isEnabled());
  EXPECT_EQ(StatusPrompt(), status) << "the status bar no longer holds the message";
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

// Shift turns the snap to the raster: the end of a scanned stroke, found by the engine.
TEST_F(Lines, ShiftSnapsToTheEndOfARasterStroke) {
  CRasterLayer* layer = doc_->Layer(doc_->m_currentLayer);
  for (int y = 398; y <= 402; ++y) rastSetRowRun(layer->m_image, y, 400, 800, 1);
  layer->m_empty = 0;
  const auto mm = [&](double x, double y) { return CDPoint(x / doc_->m_pixPerMmX, y / doc_->m_pixPerMmY); };
  PointModeSetting().on = 1;
  PointModeSetting().kinds = PM_END;
  Command(33521);
  Click(mm(812, 408));  // no figure there: without Shift nothing snaps
  EXPECT_EQ(Step(), 0);
  Click(mm(1500, 1500), Qt::ShiftModifier);  // no stroke near
  EXPECT_EQ(Step(), 0);
  Click(mm(812, 408), Qt::ShiftModifier);
  ASSERT_EQ(Step(), 1);
  PointModeSetting().kinds = PM_END | PM_FREE;
  Click(mm(600, 900));
  ASSERT_EQ(doc_->m_figures.GetCount(), 1);
  const auto* line = static_cast<const CFigLine*>(doc_->m_figures.GetAt(0));
  EXPECT_NEAR(line->m_start.x * doc_->m_pixPerMmX, 800, 3);
  EXPECT_NEAR(line->m_start.y * doc_->m_pixPerMmY, 400, 3);

  // A point on the stroke, with only that kind asked for.
  PointModeSetting().kinds = PM_ON_ELEMENT;
  Click(mm(600, 410), Qt::ShiftModifier);
  ASSERT_EQ(Step(), 1);
  PointModeSetting().kinds = PM_FREE;
  Click(mm(600, 900));
  ASSERT_EQ(doc_->m_figures.GetCount(), 2);
  line = static_cast<const CFigLine*>(doc_->m_figures.GetAt(1));
  EXPECT_NEAR(line->m_start.x, At(mm(600, 410)).x, 0.3);  // below the click's pixel
  EXPECT_NEAR(line->m_start.y * doc_->m_pixPerMmY, 400, 3);
}

class LineTangents : public ConstructionTest {
 protected:
  // The last figure as a line; null when it is none.
  const CFigLine* LastLine() {
    const int n = doc_->m_figures.GetCount();
    const CFigure* f = n > 0 ? doc_->m_figures.GetAt(n - 1) : nullptr;
    return f && f->GetType() == kFigLine ? static_cast<const CFigLine*>(f) : nullptr;
  }
  // A text "AB" 30 wide and 5 high from p.
  static CFigText* NewText(CDPoint p) {
    auto* text = new CFigText;
    text->m_text = "AB";
    text->m_position = p;
    text->m_width = 30;
    text->m_height = 5;
    return text;
  }
  // The last figure is a line from start to end (typed points within rounding).
  void ExpectLastLine(CDPoint start, CDPoint end) {
    const CFigLine* line = LastLine();
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->m_start.x, start.x, 1e-6);
    EXPECT_NEAR(line->m_start.y, start.y, 1e-6);
    EXPECT_NEAR(line->m_end.x, end.x, 1e-6);
    EXPECT_NEAR(line->m_end.y, end.y, 1e-6);
  }
  // The distance of p from the infinite line through a line figure.
  static double FromLine(const CFigLine& line, CDPoint p) {
    const CDPoint d = UnitVector(line.m_start, line.m_end);
    return std::abs((p.x - line.m_start.x) * d.y - (p.y - line.m_start.y) * d.x);
  }
};

TEST_F(LineTangents, PointTangentTouchesTheCircleOnThePicksSideAndRefusesAStartInside) {
  const CDPoint c(100, 100), start(160, 100);
  AddCircle(c, 20);
  ASSERT_TRUE(Command(33523));
  EXPECT_CP932_EQ(CommandLabel(), "点と接物直線 : 始点を指定");
  Type(T({110, 100}));  // inside the circle
  EXPECT_CP932_EQ(CommandLabel(), "点と接物直線 : 接物を指定");
  Type(T({100, 75}));
  EXPECT_EQ(Step(), 1) << "refused";
  EXPECT_EQ(doc_->m_figures.GetCount(), 1);
  RightClick({0, 0});
  EXPECT_EQ(Step(), 0);
  // From 60 away the touching points lie 20²/60 from the centre towards the start, at
  // a height of 20·sqrt(1 − (20/60)²) on each side.
  const double along = 400.0 / 60, side = 20 * std::sqrt(1 - 1.0 / 9);
  for (double pickY : {70.0, 130.0}) {
    Type(T(start));
    Type(T({100, pickY}));
    const CFigLine* line = LastLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_start.x, start.x);
    EXPECT_NEAR(line->m_end.x, c.x + along, 1e-9);
    EXPECT_NEAR(line->m_end.y, c.y + (pickY < c.y ? -side : side), 1e-9);
    EXPECT_NEAR(FromLine(*line, c), 20, 1e-9);
  }
  EXPECT_EQ(Step(), 0);
}

// Lines end at the foot of the perpendicular (beyond the element's ends too), a closed
// polyline's closing segment counts, and an arc whose circle but not sector holds the
// start, or a fill, ends the line at the pick.
TEST_F(LineTangents, PointTangentEndsOnFeetOrAtThePick) {
  struct Case {
    const char* name;
    std::function<void()> add;
    CDPoint start, pick, end;
  } cases[] = {
      {"line",
       [&] {
         AddLine({0, 50}, {50, 50});
       },
       {100, 80},
       {90, 50},
       {100, 50}},
      {"closing segment",
       [&] {
         AddPoly({{0, 0}, {40, 0}, {40, 40}, {0, 40}}, true);
       },
       {-30, 20},
       {1, 22},
       {0, 20}},
      {"arc's circle",
       [&] {
         AddArc({50, 50}, 20, 0, 90);
       },
       {40, 55},
       {50, 30},
       {50, 30}},
      {"fill",
       [&] {
         auto* fill = new CFigFill;
         CFillLoop region;
         for (CDPoint p : {CDPoint(20, 40), CDPoint(50, 40), CDPoint(50, 60), CDPoint(20, 60), CDPoint(20, 40)})
           region.AddPoint(p);
         fill->AddRegion(region);
         Add(fill);
       },
       {100, 80},
       {30, 38},
       {30, 38}},
      // A text offers no nearest point: the line beyond it is the element.
      {"text over a line",
       [&] {
         AddLine({0, 20}, {10, 20});
         Add(NewText({20, 50}));
       },
       {100, 80},
       {30, 48},
       {100, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearFigures();
    c.add();
    ASSERT_TRUE(Command(33523));
    Type(T(c.start));
    Type(T(c.pick));
    const CFigLine* line = LastLine();
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->m_end.x, c.end.x, 1e-6);
    EXPECT_NEAR(line->m_end.y, c.end.y, 1e-6);
  }
}

TEST_F(LineTangents, PointTangentToATextAloneRunsToThePickAndBesideItIsRefused) {
  Add(NewText({20, 50}));
  ASSERT_TRUE(Command(33523));
  Type(T({100, 80}));
  Type(T({10, 48}));  // left of the text: no element at all
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(doc_->m_figures.GetCount(), 1);
  Type(T({30, 48}));  // on the text
  EXPECT_EQ(Step(), 0);
  ExpectLastLine({100, 80}, {30, 48});
}

// The cursor tells whether the point mode found a snap point under the mouse: one cursor
// per found kind and search area, the command's own cursor where a click is not taken.
using SnapCursors = LineTangents;

TEST_F(SnapCursors, TheCursorShowsAFoundPointAndAClickWhereNothingSnapsIsNotTaken) {
  AddLine({20, 20}, {380, 20});  // long: the large search area finds no key point mid-way
  ASSERT_TRUE(Command(33521));
  PointModeSetting().on = 1;
  PointModeSetting().kinds = PM_END | PM_ON_ELEMENT;
  std::set<qui::HCURSOR> shown;
  for (int area : {0, 1, 2}) {
    SCOPED_TRACE(area);
    PointModeSetting().searchArea = area;
    Move({20.3, 20.2});
    EXPECT_EQ(qui::GetCursor(), LoadSnapCursor(kSnapPointCursor + area));
    Move({110, 20.3});
    EXPECT_EQ(qui::GetCursor(), LoadSnapCursor(kSnapElementCursor + area));
    Move({110, 200});
    EXPECT_EQ(qui::GetCursor(), doc_->m_cursor);
    for (unsigned id : {kSnapPointCursor, kSnapElementCursor}) shown.insert(LoadSnapCursor(id + area));
  }
  EXPECT_EQ(shown.size(), 6u) << "six distinct cursors";
  EXPECT_NE(doc_->m_cursor, nullptr);
  EXPECT_EQ(qui::GetCursor(), doc_->m_cursor);
  Click({110, 200});
  EXPECT_EQ(Step(), 0) << "nothing snaps there and free points are off";
  Click({20.3, 20.2});
  ASSERT_EQ(Step(), 1);
  Click({380.2, 19.8});
  ExpectLastLine({20, 20}, {380, 20});
  // With free points allowed the same spot is taken as it lies, under the command's cursor.
  PointModeSetting().kinds = PM_END | PM_FREE;
  Click({110, 200});
  EXPECT_EQ(qui::GetCursor(), doc_->m_cursor);
  EXPECT_EQ(Step(), 1);
  PointModeSetting().on = 0;
}

TEST_F(LineTangents, TwoTangentLineTouchesBothCirclesAndRefusesStraightOrRepeatedElements) {
  const CDPoint c1(100, 100), c2(200, 100);
  AddCircle(c1, 20);
  AddCircle(c2, 10);
  AddLine({100, 200}, {200, 200});
  ASSERT_TRUE(Command(33524));
  EXPECT_CP932_EQ(CommandLabel(), "2接物直線 : 1番目の接物を指定");
  Click({150, 199});  // the line
  EXPECT_EQ(Step(), 0);
  Click({c1.x, c1.y - 20});
  EXPECT_EQ(Step(), 1);
  EXPECT_CP932_EQ(StatusPrompt(), "接物2を指定してください。");
  Click({c1.x, c1.y + 20});  // the same circle
  Click({150, 199});         // the line
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(doc_->m_figures.GetCount(), 3);
  Click({c2.x, c2.y - 10});
  EXPECT_EQ(Step(), 0);
  const CFigLine* line = LastLine();
  ASSERT_NE(line, nullptr);
  // The outer tangent above both circles: its ends on the circles, 20 and 10 from the centres.
  EXPECT_NEAR(FromLine(*line, c1), 20, 1e-6);
  EXPECT_NEAR(FromLine(*line, c2), 10, 1e-6);
  EXPECT_NEAR(std::hypot(line->m_start.x - c1.x, line->m_start.y - c1.y), 20, 1e-6);
  EXPECT_NEAR(std::hypot(line->m_end.x - c2.x, line->m_end.y - c2.y), 10, 1e-6);
  EXPECT_LT(line->m_start.y, c1.y);
  EXPECT_LT(line->m_end.y, c2.y);
  Command(kUndoLines);
  EXPECT_EQ(doc_->m_figures.GetCount(), 3);
}

}  // namespace
}  // namespace quillarc::testing
