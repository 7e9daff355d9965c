/*
 * Drives the two polyline commands, vertex editing (33750) and exploding (33751), through
 * simulated clicks, drags and context menus, and compares the drawing's figures as text before and
 * after. A test usually takes a Figures() snapshot, starts the command, picks the polyline with a
 * click, makes one edit, then undoes it and expects the snapshot again. Step() shows where the
 * edit command stands: 0 while picking, 1 with a polyline picked, 2 during a vertex drag and 3
 * while a menu move waits for its click. Message boxes are answered by a handler that also records
 * their texts.
 */
#include <QElapsedTimer>
#include <QThread>

#include "edit_fixture.h"
#include "qui/frame.h"
#include "qui/msgbox.h"

namespace quillarc::testing {
namespace {

// Adding 0.0 turns a negative zero into a plain one: -0.001 rounds to -0.0, which would otherwise
// print as "-0.00" and fail the text comparison.
std::string PolyPt(CDPoint p) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "(%.2f,%.2f)", std::round(p.x * 100) / 100 + 0.0,
                std::round(p.y * 100) / 100 + 0.0);
  return buffer;
}

class PolylineEdit : public EditTest {
 protected:
  void TearDown() override {
    // The handler set by AnswerBoxes captures this fixture, so it has to be removed before the
    // fixture goes away.
    qui::SetMessageBoxAnswer(nullptr);
    EditTest::TearDown();
  }
  // A right click whose context menu answers with the item.
  void MenuChoice(CDPoint p, unsigned item) {
    // Set before the click, because the menu is answered while RightClick runs, and reset
    // afterwards so that a later plain right click chooses no item.
    menuChoice_ = item;
    RightClick(p);
    menuChoice_ = 0;
  }
  // Answers message boxes with the button, keeping their texts.
  void AnswerBoxes(int button) {
    // Replaces the handler of an earlier call, but boxes_ keeps growing across calls until a test
    // clears it.
    qui::SetMessageBoxAnswer([this, button](const std::string& text, const std::string&, unsigned) {
      boxes_.push_back(text);
      return button;
    });
  }
  // Lets the double-click time pass.
  static void WaitDoubleClickTime() {
    QElapsedTimer timer;
    timer.start();
    // The 100 ms margin puts the end clearly past the interval; events are processed meanwhile so
    // that timers still fire.
    while (timer.elapsed() < QApplication::doubleClickInterval() + 100) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(10);
    }
  }
  std::vector<std::string> boxes_;
};

TEST_F(PolylineEdit, DraggingAVertexMovesItAndADragThatEndsWhereItStartedChangesNothing) {
  AddPoly({{20, 20}, {80, 20}, {80, 80}}, true);
  const std::vector<std::string> before = Figures();
  ASSERT_TRUE(Command(33750));
  EXPECT_CP932_EQ(CommandLabel(), "ポリライン編集 : ポリラインを選択");
  Click({50, 20});
  EXPECT_EQ(Step(), 1);
  EXPECT_CP932_EQ(CommandLabel(), "ポリライン編集 : 点をドラッグ");
  // Pressed and released on the same pixel: no change and no undo record.
  Click({79, 21});
  EXPECT_EQ(Figures(), before);
  EXPECT_FALSE(doc_->m_undo.CanUndo());
  Move({79, 21});
  Mouse(QEvent::MouseButtonPress, {79, 21}, Qt::LeftButton);
  EXPECT_EQ(Step(), 2);
  Move({100, 30});
  Mouse(QEvent::MouseButtonRelease, {100, 30}, Qt::LeftButton);
  EXPECT_EQ(Step(), 1);
  // Only the middle vertex changes. It is expected where At() puts the release point, while the
  // untouched vertices keep their exact coordinates.
  EXPECT_EQ(Figures(), (std::vector<std::string>{"polyline (20.00,20.00)" + PolyPt(At({100, 30})) + "(80.00,80.00)"}));
  Command(kUndo);
  EXPECT_EQ(Figures(), before);
}

TEST_F(PolylineEdit, ContextMenuItemsEditTheVertexOrSegmentNearestTheRightClick) {
  // "@" in the expected text stands for the clicked point.
  struct Case {
    const char* what;
    bool open;
    unsigned item;
    CDPoint click;
    std::string expected;
  };
  // {20, 50} lies on the side from (20,80) back to (20,20), so the new vertex goes at the end of
  // the list. Opening drops that closing side, not the side nearest the click, and keeps all four
  // vertices in order.
  const std::vector<Case> cases = {
      {"add on the closing segment",
       false,
       33371,
       {20, 50},
       "polygon (20.00,20.00)(80.00,20.00)(80.00,80.00)(20.00,80.00)@"},
      {"delete", false, 33372, {79, 79}, "polygon (20.00,20.00)(80.00,20.00)(20.00,80.00)"},
      {"open", false, 33373, {50, 21}, "polyline (20.00,20.00)(80.00,20.00)(80.00,80.00)(20.00,80.00)"},
      {"close", true, 33374, {50, 21}, "polygon (20.00,20.00)(80.00,20.00)(80.00,80.00)(20.00,80.00)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty drawing, because the undo of the previous one leaves its
    // polyline behind.
    doc_->m_figures.Clear();
    doc_->m_selection.Clear();
    AddPoly({{20, 20}, {80, 20}, {80, 80}, {20, 80}}, c.open);
    const std::vector<std::string> before = Figures();
    ASSERT_TRUE(Command(33750));
    Click({50, 20});
    MenuChoice(c.click, c.item);
    EXPECT_EQ(Step(), 1);
    std::string expected = c.expected;
    if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, PolyPt(At(c.click)));
    EXPECT_EQ(Figures(), (std::vector<std::string>{expected}));
    Command(kUndo);
    EXPECT_EQ(Figures(), before);
  }
}

// The menu item only selects the vertex nearest the right click, here (80,80); the move happens at
// the next left click, without a drag.
TEST_F(PolylineEdit, MoveVertexFromTheMenuPlacesItAtTheNextClick) {
  AddPoly({{20, 20}, {80, 20}, {80, 80}}, true);
  ASSERT_TRUE(Command(33750));
  Click({50, 20});
  MenuChoice({80, 79}, 33370);
  EXPECT_EQ(Step(), 3);
  Click({120, 90});
  EXPECT_EQ(Figures(), (std::vector<std::string>{"polyline (20.00,20.00)(80.00,20.00)" + PolyPt(At({120, 90}))}));
  // A right click away from the polyline steps back to picking.
  RightClick({200, 150});
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(doc_->m_selection.m_total, 0);
}

TEST_F(PolylineEdit, SplitMakesTwoOpenPiecesAndRefusesTheEnds) {
  AddPoly({{20, 20}, {80, 20}, {80, 80}, {50, 100}, {20, 80}}, false);
  const std::vector<std::string> before = Figures();
  AnswerBoxes(qui::IDOK);
  ASSERT_TRUE(Command(33750));
  Click({50, 20});
  MenuChoice({21, 21}, 33375);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"始点での分割は出来ません"}));
  EXPECT_EQ(Figures(), before);
  MenuChoice({80, 79}, 33375);
  // The split vertex (80,80) appears in both pieces, and the second one runs on through the
  // closing side to the old start (20,20).
  EXPECT_EQ(Figures(), (std::vector<std::string>{"polyline (20.00,20.00)(80.00,20.00)(80.00,80.00)",
                                                 "polyline (80.00,80.00)(50.00,100.00)(20.00,80.00)(20.00,20.00)"}));
  // The second piece is edited on: its last vertex is an end.
  EXPECT_TRUE(doc_->m_figures.GetAt(1)->IsSelected());
  MenuChoice({19, 25}, 33375);
  EXPECT_EQ(boxes_.back(), "終点での分割は出来ません");
  // A single undo has to bring back the one polygon, so both pieces belong to the same undo
  // record.
  Command(kUndo);
  EXPECT_EQ(Figures(), before);
}

TEST_F(PolylineEdit, ADoubleClickDeletesAVertexOnlyOnceThePickIsOlderThanTheDoubleClickTime) {
  AddPoly({{20, 20}, {80, 20}, {80, 80}, {20, 80}}, true);
  const std::vector<std::string> before = Figures();
  ASSERT_TRUE(Command(33750));
  // This click picks the polyline. The double click right after it falls on the vertex (80,20) but
  // may not delete it, or a hasty double click on picking would cost a vertex.
  Click({79, 21});
  Mouse(QEvent::MouseButtonDblClick, {79, 21}, Qt::LeftButton);
  EXPECT_EQ(Figures(), before);
  WaitDoubleClickTime();
  Click({79, 21});
  Mouse(QEvent::MouseButtonDblClick, {79, 21}, Qt::LeftButton);
  EXPECT_EQ(Figures(), (std::vector<std::string>{"polyline (20.00,20.00)(80.00,80.00)(20.00,80.00)"}));
}

TEST_F(PolylineEdit, ExplodeReplacesAClosedPolylineByItsSegmentsAfterConfirmation) {
  AddLine({200, 200}, {220, 200});
  AddPoly({{20, 20}, {80, 20}, {50, 70}}, false);
  const std::vector<std::string> before = Figures();
  ASSERT_TRUE(Command(33751));
  EXPECT_CP932_EQ(CommandLabel(), "ポリライン分解 : ポリラインを選択");
  AnswerBoxes(qui::IDCANCEL);
  Click({50, 21});
  EXPECT_EQ(boxes_, (std::vector<std::string>{"選択したポリラインを直線に分解します。\nよろしいですか？"}));
  EXPECT_EQ(Figures(), before);
  // Cancelling also drops the pick, so the next click starts from an empty selection.
  EXPECT_EQ(doc_->m_selection.m_total, 0);
  AnswerBoxes(qui::IDOK);
  Click({50, 21});
  // Three vertices give three lines, the last one being the closing side from (50,70) to (20,20).
  // The unrelated line keeps its place in front.
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({200, 200}, {220, 200}), LineText({20, 20}, {80, 20}),
                                                 LineText({80, 20}, {50, 70}), LineText({50, 70}, {20, 20})}));
  EXPECT_EQ(Step(), 0);
  Command(kUndo);
  EXPECT_EQ(Figures(), before);
  // A line is refused; so is a polyline that belongs to a group, which would lose it.
  boxes_.clear();
  Click({210, 200});
  // boxes_ was just emptied, so it staying empty shows that the refusal comes before the
  // confirmation is asked.
  EXPECT_TRUE(boxes_.empty());
  doc_->m_figures.MarkRunAsGroup(0, 1);
  Click({50, 21});
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Figures(), before);
}

}  // namespace
}  // namespace quillarc::testing
