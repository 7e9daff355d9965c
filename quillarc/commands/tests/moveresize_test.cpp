#include <cmath>

#include "command_fixture.h"
#include "figures/figfill.h"
#include "figures/rasterlayer.h"
#include "moveresize.h"
#include "qui/msgbox.h"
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
  // A black square of 1000 pixels on the layer, selected in raster mode.
  void SelectedSquare(CRasterLayer* layer) {
    ASSERT_NE(layer->m_image, nullptr);
    for (int y = 1000; y < 2000; ++y) rastSetRowRun(layer->m_image, y, 1000, 1999, 1);
    layer->m_empty = 0;
    doc_->m_selectionMode = 0;
    ASSERT_TRUE(layer->SelectWindow(CDPoint(990, 990), CDPoint(2010, 2010), 0));
  }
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

// Every handle keeps the aspect ratio: a corner scales about the opposite corner by the
// mouse's horizontal travel alone, an edge's middle about the opposite edge's centre by
// its own travel. Each drag is undone before the next.
TEST_F(MoveResize, EachHandleScalesAboutTheOppositeCornerOrEdge) {
  SelectedLines();
  ASSERT_TRUE(Command(kMoveResize));
  const struct {
    const char* name;
    CDPoint grip;  // a few pixels inside the frame, on the handle
    CDPoint by;    // the drag in mm
  } kCases[] = {
      {"top-left", Inside({100, 100}, 2, 2), {-30, 70}}, {"bottom-left", Inside({100, 300}, 2, -2), {40, -90}},
      {"top", Inside({200, 100}, 0, 2), {35, -50}},      {"right", Inside({300, 200}, -2, 0), {60, 25}},
      {"bottom", Inside({200, 300}, 0, -2), {-20, -40}}, {"left", Inside({100, 200}, 2, 0), {-45, 30}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const CDPoint to{c.grip.x + c.by.x, c.grip.y + c.by.y};
    const double tx = At(to).x - At(c.grip).x, ty = At(to).y - At(c.grip).y;
    Drag(c.grip, to);
    CBBox got;
    ASSERT_TRUE(doc_->GetSelectionExtent(&got, doc_->m_currentLayer));
    CBBox want;
    const std::string name = c.name;
    if (name == "top-left") want = CBBox(100 + tx, 100 + tx, 300, 300);
    if (name == "bottom-left") want = CBBox(100 + tx, 100, 300, 300 - tx);
    if (name == "top") want = CBBox(100 + ty / 2, 100 + ty, 300 - ty / 2, 300);
    if (name == "right") want = CBBox(100, 100 - tx / 2, 300 + tx, 300 + tx / 2);
    if (name == "bottom") want = CBBox(100 - ty / 2, 100, 300 + ty / 2, 300 + ty);
    if (name == "left") want = CBBox(100 + tx, 100 + tx / 2, 300, 300 - tx / 2);
    EXPECT_NEAR(got.minx, want.minx, 1e-6);
    EXPECT_NEAR(got.miny, want.miny, 1e-6);
    EXPECT_NEAR(got.maxx, want.maxx, 1e-6);
    EXPECT_NEAR(got.maxy, want.maxy, 1e-6);
    ASSERT_TRUE(Command(kUndoMoveresize));
  }
}

// The frame is a red dotted line with solid red handles, drawn so that it goes again
// without a trace when the command ends.
TEST_F(MoveResize, TheFrameShowsFilledRedHandlesAndLeavesNoTrace) {
  SelectedLines();
  Move({20, 20});
  const QImage clean = Pixels();
  ASSERT_TRUE(Command(kMoveResize));
  const QImage shown = Pixels();
  const qui::CPoint tl = Client({100, 100}), br = Client({300, 300});
  const qui::CPoint handles[] = {
      {tl.x + 3, tl.y + 3}, {br.x - 3, br.y - 3}, {(tl.x + br.x) / 2, tl.y + 3}, {tl.x + 3, (tl.y + br.y) / 2}};
  for (const qui::CPoint& h : handles) {
    // Every pixel of the handle, not only its outline.
    for (int d = -2; d <= 2; ++d) EXPECT_EQ(shown.pixel(h.x + d, h.y + d), qRgb(255, 0, 0)) << h.x << "," << h.y;
  }
  // The middle of the frame is left as it was.
  const qui::CPoint mid{(tl.x + br.x) / 2, (tl.y + br.y) / 2};
  EXPECT_EQ(shown.pixel(mid.x, mid.y), clean.pixel(mid.x, mid.y));
  ASSERT_TRUE(Command(33521));
  Move({20, 20});
  EXPECT_EQ(Pixels(), clean);
}

TEST_F(MoveResize, PastedFiguresMovedRightAwayGoWithOneUndo) {
  SelectedLines();
  const std::vector<std::string> before = Figures();
  ASSERT_TRUE(Command(57634));
  ASSERT_TRUE(Command(57637));
  ASSERT_EQ(doc_->m_figures.GetCount(), 4);
  // The paste hands its figures to the move and resize at once.
  EXPECT_CP932_EQ(CommandLabel(), "移動とサイズ変更 : 移動実行");
  CBBox frame;
  ASSERT_TRUE(doc_->GetSelectionExtent(&frame, doc_->m_currentLayer));
  const CDPoint mid{(frame.minx + frame.maxx) / 2, (frame.miny + frame.maxy) / 2};
  const std::vector<std::string> pasted = Figures();
  Drag(mid, {mid.x + 60, mid.y + 30});
  const std::vector<std::string> moved = Figures();
  ASSERT_NE(moved, pasted);
  EXPECT_EQ(std::vector<std::string>(moved.begin(), moved.begin() + 2), before);
  // One undo takes the pasted figures away wherever they were moved; redo pastes them again.
  ASSERT_TRUE(Command(kUndoMoveresize));
  EXPECT_EQ(Figures(), before);
  ASSERT_TRUE(Command(57644));
  EXPECT_EQ(Figures(), pasted);
  EXPECT_CP932_EQ(CommandLabel(), "移動とサイズ変更 : 移動実行");
  // ... selected, for the move and resize to take them again.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(doc_->m_figures.GetAt(i)->IsSelected(), i >= 2) << i;
}

TEST_F(MoveResize, PastedRasterMovedRightAwayGoesWithOneUndo) {
  CRasterLayer* layer = doc_->Layer(doc_->m_currentLayer);
  ASSERT_NO_FATAL_FAILURE(SelectedSquare(layer));
  ASSERT_TRUE(Command(57634));
  ASSERT_TRUE(Command(57637));
  EXPECT_CP932_EQ(CommandLabel(), "移動とサイズ変更 : 移動実行");
  CBBox frame;
  ASSERT_TRUE(doc_->GetSelectionExtent(&frame, doc_->m_currentLayer));
  const CDPoint mid{(frame.minx + frame.maxx) / 2, (frame.miny + frame.maxy) / 2};
  const CDPoint to{mid.x + 60, mid.y + 30};
  Drag(mid, to);
  // Ink on the page or in the selection floating over it.
  auto black = [&](gPoint p) {
    return rastPixelIsBlack(layer->m_image, &p) != 0 || rastPixelIsBlack(layer->m_selImage, &p) != 0;
  };
  CBBox after;
  ASSERT_TRUE(doc_->GetSelectionExtent(&after, doc_->m_currentLayer));
  ASSERT_GT(after.minx, frame.minx + 50);
  const double perMm = rastGetImageColumnDPI(layer->m_image) / 25.4;
  const gPoint original{1500, 1500};
  const gPoint pasted{static_cast<int>((after.minx + after.maxx) / 2 * perMm),
                      static_cast<int>((after.miny + after.maxy) / 2 * perMm)};
  ASSERT_TRUE(black(original));
  ASSERT_TRUE(black(pasted));
  // One undo erases the pasted raster at its moved place and keeps the original.
  ASSERT_TRUE(Command(kUndoMoveresize));
  EXPECT_TRUE(black(original));
  EXPECT_FALSE(black(pasted));
  // Redo pastes it again where the paste put it, selected for the move and resize.
  ASSERT_TRUE(Command(57644));
  EXPECT_CP932_EQ(CommandLabel(), "移動とサイズ変更 : 移動実行");
  CBBox again;
  ASSERT_TRUE(doc_->GetSelectionExtent(&again, doc_->m_currentLayer));
  EXPECT_NEAR(again.minx, frame.minx, 1e-6);
  EXPECT_NEAR(again.maxy, frame.maxy, 1e-6);
}

TEST_F(MoveResize, ShiftStartsTheMoveFromTheNearestExistingPoint) {
  SelectedLines();
  ASSERT_TRUE(Command(kMoveResize));
  // Pressed near (150, 110) with Shift: the drag starts at the end point (100, 100).
  Drag({150, 110}, {190, 140}, Qt::ShiftModifier);
  EXPECT_EQ(Line(0)->m_start, At({190, 140}));
}

TEST_F(MoveResize, APressOutsideTheFrameDragsARubberBandAndBeepsAtItsEnd) {
  SelectedLines();
  ASSERT_TRUE(Command(kMoveResize));
  int beeps = 0;
  qui::SetBeepHook([&](unsigned) { ++beeps; });
  const std::vector<std::string> before = Figures();
  Move({20, 20});
  const QImage clean = Pixels();
  Mouse(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
  Move({150, 150});
  EXPECT_NE(Pixels(), clean);  // the band shows
  Move({60, 70});
  Mouse(QEvent::MouseButtonRelease, {60, 70}, Qt::LeftButton);
  EXPECT_EQ(Pixels(), clean);  // and goes at the release
  EXPECT_EQ(beeps, 1);
  // A band over the frame repaints; a click without a band does not beep.
  Drag({20, 20}, {150, 150});
  EXPECT_EQ(beeps, 2);
  Click({20, 20});
  EXPECT_EQ(beeps, 2);
  qui::SetBeepHook(nullptr);
  EXPECT_EQ(Pixels(), clean);
  EXPECT_EQ(Figures(), before);
  EXPECT_EQ(Step(), 1);
}

TEST_F(MoveResize, ThePointerShowsWhatAPressThereWouldDo) {
  SelectedLines();
  ASSERT_TRUE(Command(kMoveResize));
  auto shape = [&](CDPoint p) {
    Move(p);
    return view_->GetWidget()->cursor().shape();
  };
  const struct {
    CDPoint at;
    Qt::CursorShape shape;
  } kCases[] = {
      {Inside({100, 100}, 2, 2), Qt::SizeFDiagCursor},
      {Inside({300, 300}, -2, -2), Qt::SizeFDiagCursor},
      {Inside({300, 100}, -2, 2), Qt::SizeBDiagCursor},
      {Inside({100, 300}, 2, -2), Qt::SizeBDiagCursor},
      {Inside({200, 100}, 0, 2), Qt::SizeVerCursor},
      {Inside({300, 200}, -2, 0), Qt::SizeHorCursor},
      {{200, 200}, Qt::SizeAllCursor},
      {{20, 20}, Qt::BitmapCursor},
  };
  for (const auto& c : kCases) EXPECT_EQ(shape(c.at), c.shape) << c.at.x << "," << c.at.y;
}

TEST_F(MoveResize, ShiftOnAFillStartsTheMoveFromTheNearestVertexOfItsLoops) {
  auto* fill = new CFigFill;
  for (const auto& loop : {std::vector<CDPoint>{{100, 100}, {300, 100}, {300, 300}, {100, 300}},
                           std::vector<CDPoint>{{180, 180}, {220, 180}, {220, 220}, {180, 220}}}) {
    CFillLoop region;
    for (CDPoint p : loop) region.AddPoint(p);
    fill->AddRegion(region);
  }
  doc_->m_figures.AddFigure(fill);
  doc_->m_selectionMode = 1;
  ASSERT_TRUE(doc_->SelectFigure(0));
  ASSERT_TRUE(Command(kMoveResize));
  // Nearest to (190, 170): the inner loop's (180, 180).
  Drag({190, 170}, {230, 200}, Qt::ShiftModifier);
  const auto* moved = static_cast<const CFigFill*>(doc_->m_figures.GetAt(0));
  const CDPoint to = At({230, 200});
  EXPECT_NEAR(moved->m_regions[1].m_points[0].x, to.x, 1e-9);
  EXPECT_NEAR(moved->m_regions[1].m_points[0].y, to.y, 1e-9);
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

TEST_F(MoveResize, RasterSelectionMovesAndUndoesAndShiftFindsNoExistingPoint) {
  CRasterLayer* layer = doc_->Layer(doc_->m_currentLayer);
  ASSERT_NO_FATAL_FAILURE(SelectedSquare(layer));
  doc_->m_undo.Clear();
  CBBox frame;
  ASSERT_TRUE(doc_->GetSelectionExtent(&frame, doc_->m_currentLayer));
  ASSERT_TRUE(Command(kMoveResize));
  const CDPoint mid{(frame.minx + frame.maxx) / 2, (frame.miny + frame.maxy) / 2};
  // Shift finds no existing point on a raster: the message says so, the drag starts at the mouse.
  std::vector<std::string> messages;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    messages.push_back(text);
    return qui::IDOK;
  });
  const CDPoint to{mid.x + 200, mid.y};
  Move(mid, Qt::ShiftModifier);
  const QImage clean = Pixels();
  const qui::CPoint image = Client(to);
  Mouse(QEvent::MouseButtonPress, mid, Qt::LeftButton, Qt::ShiftModifier);
  Move({mid.x + 100, mid.y}, Qt::ShiftModifier);
  Move(to, Qt::ShiftModifier);
  // While the drag runs the selected pixels show where the release would put them.
  EXPECT_NE(Pixels().pixel(image.x, image.y), clean.pixel(image.x, image.y));
  Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::ShiftModifier);
  qui::SetMessageBoxAnswer(nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_CP932_EQ(messages[0], "選択されているベクターデータがありませんので既存点を特定できませんでした。");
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
