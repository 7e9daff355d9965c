#include <QClipboard>
#include <QCursor>

#include "dialog_fixture.h"
#include "figures/rasterlayer.h"
#include "rastkit/rastkit.h"
#include "transform.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kFixedAngleField = 3254;

class Transform : public DialogTest {
 protected:
  // A selected line from (110, 100) to (130, 100) in world mm, given by typed input.
  void SelectedLine() {
    CDPoint size;
    doc_->GetLayerSizeMm(&size);
    height_ = size.y;
    Command(33521);
    Type(Typed({110, 100}));
    Type(Typed({130, 100}));
    doc_->m_selectionMode = 1;
    ASSERT_TRUE(doc_->SelectFigure(0));
  }
  // Bar text for a world point (absolute input counts y up from the bottom).
  std::string Typed(CDPoint p) const { return std::to_string(p.x) + "," + std::to_string(height_ - p.y); }
  double height_ = 0;
};

TEST_F(Transform, FreeRotationTurnsByTheAngleBetweenTheDirectionsAndUndoesBack) {
  SelectedLine();
  FigureClipboard().Clear();
  const std::vector<std::string> before = Figures();
  ASSERT_TRUE(Command(33376));
  EXPECT_CP932_EQ(CommandLabel(), "自由回転 : 中心点を指定");
  Type(Typed({100, 100}));
  Type(Typed({150, 100}));  // start direction 0 degrees
  Type(Typed({100, 50}));   // end direction 90 degrees: anticlockwise on the screen
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({100, 90}, {100, 70})}));
  EXPECT_TRUE(doc_->m_figures.GetAt(0)->IsSelected());
  EXPECT_EQ(FigureClipboard().GetCount(), 0);  // the user's clipboard is left alone
  Command(57643);
  EXPECT_EQ(Figures(), before);
}

TEST_F(Transform, FreeRotationRightClickAtTheEndPointPutsThePointerBackOnTheStartPoint) {
  SelectedLine();
  ASSERT_TRUE(Command(33376));
  Type(Typed({100, 100}));
  Type(Typed({150, 100}));
  ASSERT_EQ(Step(), 2);
  RightClick({60, 40});
  EXPECT_EQ(Step(), 1);
  const qui::CPoint start = Client({150, 100});
  EXPECT_EQ(QCursor::pos(), view_->GetWidget()->mapToGlobal(QPoint(start.x, start.y)));
}

TEST_F(Transform, FixedRotationAsksTheAngleAndTurnsAboutTheSelectionCentreAtEveryClick) {
  SelectedLine();
  const std::vector<std::string> before = Figures();
  LastFixedAngle() = 10.0;
  // The angle dialog opens as the command starts; Cancel leaves the angle step.
  Answer(nullptr, false);
  ASSERT_TRUE(Command(33377));
  EXPECT_EQ(shown_[kFixedAngleField], "10");
  EXPECT_EQ(Step(), 0);
  // A click at the angle step opens it again: its angle is taken, nothing turns yet.
  Answer(Value(kFixedAngleField, "90"));
  Click({10, 10});
  EXPECT_EQ(Step(), 1);
  EXPECT_CP932_EQ(CommandLabel(), "固定回転 : 回転実行");
  EXPECT_EQ(Figures(), before);
  Click({10, 10});
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({120, 110}, {120, 90})}));
  // A right click reopens it: Cancel keeps the angle, OK takes the new one; the step stays.
  Answer(nullptr, false);
  RightClick({10, 10});
  EXPECT_EQ(shown_[kFixedAngleField], "90");
  EXPECT_EQ(Step(), 1);
  Answer(Value(kFixedAngleField, "180"));
  RightClick({10, 10});
  EXPECT_EQ(Step(), 1);
  Click({10, 10});
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({120, 90}, {120, 110})}));
  Type("");  // Enter at the rotation step rotates once more
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({120, 110}, {120, 90})}));
  EXPECT_EQ(LastFixedAngle(), 180.0);

  // An angle typed at the angle step serves as the dialog's.
  Answer(nullptr, false);
  ASSERT_TRUE(Command(33377));
  Type("720");
  EXPECT_CP932_EQ(ErrorLine(0), "角度入力エラー");
  Type("90");
  EXPECT_EQ(Step(), 1);
  Click({10, 10});
  EXPECT_EQ(Figures(), (std::vector<std::string>{LineText({130, 100}, {110, 100})}));
}

TEST_F(Transform, RasterMoveIsAnUndoStepAndMarksTheDocument) {
  CRasterLayer* layer = doc_->Layer(doc_->m_currentLayer);
  ASSERT_NE(layer->m_image, nullptr);
  for (int y = 100; y < 110; ++y) rastSetRowRun(layer->m_image, y, 100, 109, 1);
  ASSERT_TRUE(layer->SelectWindow(CDPoint(90, 90), CDPoint(120, 120), 0));
  doc_->SetModifiedFlag(0);
  doc_->m_undo.Clear();
  ASSERT_TRUE(Command(33362));
  Click({20, 20});
  Click({40, 30});
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_TRUE(doc_->CanUndo());
  const gPoint old{104, 104};
  EXPECT_FALSE(rastPixelIsBlack(layer->m_image, &old));  // the block went with the selection
  Command(57643);
  EXPECT_TRUE(doc_->CanRedo());
}

TEST_F(Transform, CopyToClipboardTakesTheWindowAsTheViewShowsIt) {
  SelectedLine();
  ASSERT_TRUE(Command(33360));
  EXPECT_EQ(doc_->m_figures.GetAt(0)->IsSelected(), 0);  // starting it clears the selection
  view_->Invalidate();
  const QImage shown = Pixels();
  Click({150, 150});
  Move({90, 80});
  Click({100, 90});
  const qui::CPoint a = Client({100, 90}), b = Client({150, 150});
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(b.x - a.x, b.y - a.y));
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32),
            shown.copy(a.x, a.y, b.x - a.x, b.y - a.y).convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace quillarc::testing
