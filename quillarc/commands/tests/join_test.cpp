/*
 * Drives the join command (33761) with typed points and clicks. A first pick takes the command
 * from step 0 to step 1 holding a figure, and a second pick names the figure to attach. Results
 * are checked as the text of the figure list, so order and point direction both count. The
 * conversion setting's mode decides whether two plain lines give one line or a polyline.
 */
#include "edit_fixture.h"
#include "qui/msgbox.h"
#include "shell/settings.h"

namespace quillarc::testing {
namespace {

class Join : public EditTest {
 protected:
  void TearDown() override {
    // The installed answer captures this fixture, so it must go before the fixture does; the mode
    // is reset so that it cannot leak into the next test.
    qui::SetMessageBoxAnswer(nullptr);
    ConvertSetting().mode = 0;
    EditTest::TearDown();
  }
  // Texts pile up in boxes_ across calls; a test that expects no new box clears it first.
  void AnswerBoxes(int button) {
    qui::SetMessageBoxAnswer([this, button](const std::string& text, const std::string&, unsigned) {
      boxes_.push_back(text);
      return button;
    });
  }
  // Null when the figure at i is not a polyline, so use it only where one is known to stand.
  CFigPoly* PolyAt(int i) { return dynamic_cast<CFigPoly*>(doc_->m_figures.GetAt(i)); }
  std::vector<std::string> boxes_;
};

TEST_F(Join, TwoLinesInCadModeBecomeOneLineOverTheGapAndUndoTakesItBack) {
  AddLine({10, 50}, {40, 50});
  AddLine({90, 52}, {45, 50});
  AddLine({0, 0}, {5, 5});
  int edited = 2;  // an earlier edit to undo
  ASSERT_TRUE(doc_->m_undo.CreateRecord(UndoEditFigure, &edited, 0));
  doc_->m_undo.FinishRecord(1);
  ASSERT_TRUE(Command(33761));
  EXPECT_CP932_EQ(CommandLabel(), "連結 : 連結元点を指定");
  TypePoint({39, 50});
  EXPECT_CP932_EQ(CommandLabel(), "連結 : 連結先点を指定");
  EXPECT_FALSE(doc_->m_undo.CanUndo());  // the held indices must stay valid
  RightClick({300, 300});
  EXPECT_EQ(Step(), 0);
  EXPECT_TRUE(doc_->m_undo.CanUndo());
  const std::vector<std::string> before = Figures();
  TypePoint({39, 50});
  TypePoint({39, 50});  // the first figure itself: refused
  EXPECT_EQ(Figures(), before);
  TypePoint({46, 50});
  // The joined line runs between the two far ends, (10, 50) and (90, 52), and stands last in the
  // list. It stays held as the first piece, hence step 1.
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({0, 0}, {5, 5}), LineText({10, 50}, {90, 52})}));
  EXPECT_EQ(Step(), 1);
  Command(kUndo);
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({0, 0}, {5, 5}), LineText({10, 50}, {40, 50}),
                                                 LineText({90, 52}, {45, 50})}));
}

// The view shows after the join what a full repaint shows: the joined line over both pieces.
TEST_F(Join, TheViewRepaintsBothPiecesRegions) {
  AddLine({10, 50}, {40, 50});
  AddLine({90, 50}, {45, 50});
  doc_->UpdateAllViews(nullptr);
  qui::PumpMessages();
  ASSERT_TRUE(Command(33761));
  Click({39, 50});
  Click({46, 50});
  ASSERT_EQ(Figures(), (std::vector<std::string>{LineText({10, 50}, {90, 50})}));
  RightClick({300, 300});  // the step ends and its marks go
  qui::PumpMessages();
  // Taken before the full repaint below, so it holds just what the join itself repainted.
  const QImage shown = Pixels();
  doc_->UpdateAllViews(nullptr);
  qui::PumpMessages();
  EXPECT_TRUE(shown == Pixels());
}

TEST_F(Join, MapModeAndPolylinesGiveAPolylineRunningFromTheFirstPieceIntoTheSecond) {
  struct Case {
    const char* what;
    std::function<void(EditTest*)> add;
    CDPoint first, second;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"two lines apart",
       [](EditTest* t) {
         t->AddLine({10, 50}, {40, 50}), t->AddLine({45, 60}, {90, 60});
       },
       {39, 50},
       {46, 60},
       "polyline (10.00,50.00)(40.00,50.00)(45.00,60.00)(90.00,60.00)"},
      {"two lines touching",
       [](EditTest* t) {
         // The shared point (40, 50) appears once in the result, and the second line is run
         // backwards to start there.
         t->AddLine({10, 50}, {40, 50}), t->AddLine({90, 60}, {40, 50});
       },
       {38, 50},
       {42, 51},
       "polyline (10.00,50.00)(40.00,50.00)(90.00,60.00)"},
      {"reversed polylines",
       [](EditTest* t) {
         // The first is picked near its start (10, 10), so its points are reversed to end there;
         // the second is picked at its start and keeps its order.
         t->AddPoly({{10, 10}, {20, 30}, {40, 30}}, true), t->AddPoly({{80, 30}, {60, 31}}, true);
       },
       {11, 11},
       {79, 30},
       "polyline (40.00,30.00)(20.00,30.00)(10.00,10.00)(80.00,30.00)(60.00,31.00)"},
  };
  ConvertSetting().mode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc_->m_figures.Clear();
    doc_->m_selection.Clear();
    c.add(this);
    // Issued anew for each case, since a finished join stays at step 1 and would take the next
    // first point as a second pick.
    ASSERT_TRUE(Command(33761));
    TypePoint(c.first);
    TypePoint(c.second);
    EXPECT_EQ(Figures(), (std::vector<std::string>{c.expected}));
  }
}

TEST_F(Join, HeightsThatDifferAskFirstAndTheFirstPolylinesHeightIsKept) {
  AddLine({10, 50}, {40, 50});
  AddPoly({{50, 50}, {80, 70}}, true);
  PolyAt(1)->m_height = 120000;
  PolyAt(1)->m_heightFlag = 1;
  const std::vector<std::string> before = Figures();
  ASSERT_TRUE(Command(33761));
  AnswerBoxes(qui::IDCANCEL);
  TypePoint({39, 50});
  TypePoint({51, 51});
  EXPECT_EQ(boxes_, (std::vector<std::string>{
                        "連結するポリラインの高さが異なります。\n最初に選択したポリラインの高さを反映します。"}));
  // Cancelling drops the first pick too, so both points are typed again below.
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Figures(), before);
  AnswerBoxes(qui::IDOK);
  TypePoint({39, 50});
  TypePoint({51, 51});
  ASSERT_EQ(Figures(), (std::vector<std::string>{"polyline (10.00,50.00)(40.00,50.00)(50.00,50.00)(80.00,70.00)"}));
  // The first piece is a plain line, so the height kept is that of the only polyline, though it
  // was picked second.
  EXPECT_EQ(PolyAt(0)->m_height, 120000);
  EXPECT_EQ(PolyAt(0)->m_heightFlag, 1);
  // A second join attaches to the first's result; equal heights ask nothing.
  AddPoly({{120, 70}, {90, 75}}, true);
  PolyAt(1)->m_height = 120000;
  boxes_.clear();
  // One point is enough because the joined polyline is still held; the new piece is picked at (90,
  // 75) and so runs in reverse.
  TypePoint({91, 75});
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Figures(),
            (std::vector<std::string>{"polyline (10.00,50.00)(40.00,50.00)(50.00,50.00)(80.00,70.00)(90.00,75.00)"
                                      "(120.00,70.00)"}));
}

TEST_F(Join, ClosedPolylinesAndOtherFiguresAreRefusedInEitherStep) {
  AddPoly({{10, 10}, {40, 10}, {40, 40}}, false);
  AddCircle({100, 100}, 10);
  AddLine({50, 10}, {80, 10});
  ASSERT_TRUE(Command(33761));
  TypePoint({11, 10});
  EXPECT_EQ(Step(), 0);
  TypePoint({110, 100});
  EXPECT_EQ(Step(), 0);
  TypePoint({51, 10});
  EXPECT_EQ(Step(), 1);
  TypePoint({39, 10});
  TypePoint({110, 100});
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(doc_->m_figures.GetCount(), 3);
}

}  // namespace
}  // namespace quillarc::testing
