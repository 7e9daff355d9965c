#include <cmath>

#include "command_fixture.h"
#include "moveresize.h"
#include "figures/rasterlayer.h"
#include "rastkit/rastkit.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kUndoMoveresize = 57643, kMoveResize = 33389;

class MoveResize : public CommandTest {
 protected:
  // Two lines given by typed points, both selected: the frame is (100, 100)-(300, 300).
  void SelectedLines() {
    CDPoint size;
    doc_->GetLayerSizeMm(&size);
    Command(33521);
    for (const char* t : {"100,", "300,"}) Type(t + std::to_string(size.y - 100));
    Command(33521);
    for (const char* t : {"100,", "300,"}) Type(t + std::to_string(size.y - 300));
    doc_->m_selectionMode = 1;
    ASSERT_TRUE(doc_->SelectFigure(0));
    ASSERT_TRUE(doc_->SelectFigure(1));
  }
  void Drag(CDPoint from, CDPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Move(from, keys);
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, keys);
    Move({(from.x + to.x) / 2, (from.y + to.y) / 2}, keys);
    Move(to, keys);
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, keys);
  }
  // The world point a few pixels inside a frame corner, where its handle is.
  CDPoint Inside(CDPoint corner, int dx, int dy) {
    const qui::CPoint c = Client(corner);
    CDPoint w;
    view_->ClientToWorld(qui::CPoint(c.x + dx, c.y + dy), &w);
    return w;
  }
  const CFigLine* Line(int i) { return static_cast<const CFigLine*>(doc_->m_figures.GetAt(i)); }
};

TEST_F(MoveResize, DragsMoveAndScaleTheFiguresAndOneUndoTakesBackTheRun) {
  SelectedLines();
  const std::vector<std::string> before = Figures();
  ASSERT_TRUE(Command(kMoveResize));
  EXPECT_CP932_EQ(CommandLabel(), "移動とサイズ変更 : 移動実行");
  // Inside the frame: a move by the mouse's offset.
  Drag({200, 200}, {240, 215});
  const CDPoint d{At({240, 215}).x - At({200, 200}).x, At({240, 215}).y - At({200, 200}).y};
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({100 + d.x, 100 + d.y}, {300 + d.x, 100 + d.y}),
                                                 LineText({100 + d.x, 300 + d.y}, {300 + d.x, 300 + d.y})}));
  // The bottom-right handle: the top-left corner stays, the aspect ratio is kept.
  const CDPoint tl = Line(0)->m_start, br = Line(1)->m_end;
  const CDPoint grip = Inside(br, -2, -2), to = {grip.x + 100, grip.y + 3};
  Drag(grip, to);
  const double f = (200 + At(to).x - At(grip).x) / 200;
  EXPECT_GT(f, 1.45);
  EXPECT_EQ(Line(0)->m_start, tl);
  EXPECT_NEAR(Line(1)->m_end.x, tl.x + 200 * f, 1e-9);
  EXPECT_NEAR(Line(1)->m_end.y, tl.y + 200 * f, 1e-9);
  // A press outside the frame changes nothing.
  const std::vector<std::string> scaled = Figures();
  Drag({20, 20}, {40, 40});
  EXPECT_EQ(Figures(), scaled);
  EXPECT_EQ(Step(), 1);
  Command(kUndoMoveresize);
  EXPECT_EQ(Figures(), before);
}

TEST_F(MoveResize, ShiftStartsTheMoveFromTheNearestExistingPoint) {
  SelectedLines();
  ASSERT_TRUE(Command(kMoveResize));
  // Pressed near (150, 110) with Shift: the drag starts at the end point (100, 100).
  Drag({150, 110}, {190, 140}, Qt::ShiftModifier);
  EXPECT_EQ(Line(0)->m_start, At({190, 140}));
}

TEST_F(MoveResize, NeedsASelectionAndFollowsUndoneChanges) {
  Command(33521);
  Type("10,10");
  Type("20,10");
  EXPECT_FALSE(Command(kMoveResize));  // nothing selected
  EXPECT_NE(Step(), 1);
  doc_->m_selectionMode = 1;
  ASSERT_TRUE(doc_->SelectFigure(0));
  EXPECT_EQ(doc_->m_cmdManager.StartCommand(MakeCommand(kMoveResize).release(), kMoveResize, 0, 0), 1);
  doc_->ClearSelection(0);
  EXPECT_EQ(doc_->m_cmdManager.StartCommand(MakeCommand(kMoveResize).release(), kMoveResize, 0, 0), 0);
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommand(), nullptr);
}

// A quarter turn or a mirror of the selection while move and resize runs: the frame is
// the turned selection's, not the one from before.
TEST_F(MoveResize, AQuarterTurnOrMirrorRefitsTheFrame) {
  CDPoint size;
  doc_->GetLayerSizeMm(&size);
  Command(33521);
  for (const char* t : {"100,", "300,"}) Type(t + std::to_string(size.y - 100));
  Command(33521);
  for (const char* t : {"100,", "300,"}) Type(t + std::to_string(size.y - 150));
  doc_->m_selectionMode = 1;
  ASSERT_TRUE(doc_->SelectFigure(0) && doc_->SelectFigure(1));
  ASSERT_TRUE(Command(kMoveResize));
  auto frame = [&] { return static_cast<COpMoveResize*>(doc_->m_cmdManager.GetActiveCommand())->Tracker().m_boxCur; };
  ASSERT_NEAR(frame().Width(), 200, 1e-9);
  ASSERT_NEAR(frame().Height(), 50, 1e-9);
  ASSERT_TRUE(Command(33378));  // a quarter turn to the left
  ASSERT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kMoveResize);
  CBBox selection;
  ASSERT_TRUE(doc_->GetSelectionExtent(&selection, doc_->m_currentLayer));
  EXPECT_NEAR(selection.Width(), 50, 1e-9);
  for (auto [got, want] : {std::pair{frame().minx, selection.minx}, std::pair{frame().miny, selection.miny},
                           std::pair{frame().maxx, selection.maxx}, std::pair{frame().maxy, selection.maxy}})
    EXPECT_NEAR(got, want, 1e-9);
  ASSERT_TRUE(Command(33380));  // upside down, about the page
  ASSERT_TRUE(doc_->GetSelectionExtent(&selection, doc_->m_currentLayer));
  EXPECT_NEAR(frame().miny, selection.miny, 1e-9);
  EXPECT_NEAR(frame().maxy, selection.maxy, 1e-9);
}

TEST_F(MoveResize, RasterSelectionMovesAndUndoes) {
  CRasterLayer* layer = doc_->Layer(doc_->m_currentLayer);
  ASSERT_NE(layer->m_image, nullptr);
  for (int y = 1000; y < 2000; ++y) rastSetRowRun(layer->m_image, y, 1000, 1999, 1);
  doc_->m_selectionMode = 0;
  ASSERT_TRUE(layer->SelectWindow(CDPoint(990, 990), CDPoint(2010, 2010), 0));
  doc_->m_undo.Clear();
  CBBox frame;
  ASSERT_TRUE(doc_->GetSelectionExtent(&frame, doc_->m_currentLayer));
  ASSERT_TRUE(Command(kMoveResize));
  const CDPoint mid{(frame.minx + frame.maxx) / 2, (frame.miny + frame.maxy) / 2};
  Drag(mid, {mid.x + 200, mid.y});
  const gPoint old{1500, 1500};
  EXPECT_FALSE(rastPixelIsBlack(layer->m_image, &old));
  EXPECT_TRUE(doc_->IsModified());
  ASSERT_TRUE(doc_->CanUndo());
  CBBox moved;
  ASSERT_TRUE(doc_->GetSelectionExtent(&moved, doc_->m_currentLayer));
  EXPECT_NEAR(moved.minx - frame.minx, At({mid.x + 200, mid.y}).x - At(mid).x, 0.2);
  // One undo puts the selection back where the run started.
  ASSERT_TRUE(Command(kUndoMoveresize));
  CBBox back;
  ASSERT_TRUE(doc_->GetSelectionExtent(&back, doc_->m_currentLayer));
  EXPECT_NEAR(back.minx, frame.minx, 1e-6);
  EXPECT_NEAR(back.maxy, frame.maxy, 1e-6);
}

}  // namespace
}  // namespace quillarc::testing
