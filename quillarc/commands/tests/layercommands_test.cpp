#include <QComboBox>

#include "edit_fixture.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kMoveToLayer = 33783, kCopyToLayer = 33784, kLayerList = 3478;

// Move and copy of the selection to another layer, through the layer name dialog.
class LayerMoveCopy : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    ASSERT_TRUE(doc_->AddLayer("LAYER2", 6, 0));
    doc_->SetCurrentLayer(0, 0);
  }
  // The command, with layer 1 chosen in its dialog.
  bool ToSecondLayer(unsigned id) {
    Answer([](QWidget* d) { qobject_cast<QComboBox*>(Control(d, kLayerList))->setCurrentIndex(1); });
    return Command(id);
  }
  // Layer, colour and selected state of each figure, in list order.
  std::vector<std::tuple<int, int, bool>> Layers() const {
    std::vector<std::tuple<int, int, bool>> out;
    for (int i = 0; i < doc_->m_figures.GetCount(); ++i) {
      const CFigure* fig = doc_->m_figures.GetAt(i);
      out.emplace_back(fig->GetLayer(), fig->GetColour(), fig->IsSelected());
    }
    return out;
  }
  std::vector<std::uint32_t> SelectionSet() const { return doc_->m_selection.m_indices; }
  int Colour(int layer) { return doc_->Layer(layer)->m_colour; }
};

using LayerRows = std::vector<std::tuple<int, int, bool>>;

TEST_F(LayerMoveCopy, FiguresCopiedToALayerBecomeTheSelectionAndUndoRedoKeepTheSetTrue) {
  AddLine({50, 50}, {150, 50});
  AddLine({50, 80}, {150, 80});
  ASSERT_TRUE(Command(33486));
  EXPECT_FALSE(frame_->QueryCommandUI(kCopyToLayer).enabled());  // nothing selected
  ASSERT_TRUE(doc_->SelectFigure(0));
  const int c0 = doc_->m_figures.GetAt(0)->GetColour(), c1 = Colour(1);
  ASSERT_TRUE(ToSecondLayer(kCopyToLayer));
  EXPECT_EQ(Layers(), (LayerRows{{0, c0, false}, {0, c0, false}, {1, c1, true}}));
  EXPECT_EQ(SelectionSet(), std::vector<std::uint32_t>{2});
  EXPECT_EQ(doc_->m_currentLayer, 1);
  EXPECT_EQ(Figures()[2], Figures()[0]);
  // Undo drops the copy and the set names nothing it dropped; redo brings the copy back.
  ASSERT_TRUE(Command(kUndo));
  EXPECT_EQ(Layers(), (LayerRows{{0, c0, false}, {0, c0, false}}));
  EXPECT_TRUE(SelectionSet().empty());
  EXPECT_EQ(doc_->m_selection.m_total, 0);
  ASSERT_TRUE(Command(kRedo));
  EXPECT_EQ(Layers(), (LayerRows{{0, c0, false}, {0, c0, false}, {1, c1, true}}));
  EXPECT_EQ(SelectionSet(), std::vector<std::uint32_t>{2});
  EXPECT_EQ(Figures()[2], Figures()[0]);
}

TEST_F(LayerMoveCopy, FiguresMovedToALayerTakeItsColourAndUndoPutsThemBack) {
  AddLine({50, 50}, {150, 50});
  AddLine({50, 80}, {150, 80});
  ASSERT_TRUE(Command(33486));
  ASSERT_TRUE(doc_->SelectFigure(1));
  const int c0 = doc_->m_figures.GetAt(1)->GetColour(), c1 = Colour(1);
  ASSERT_NE(c0, c1);
  doc_->SetModifiedFlag(0);
  ASSERT_TRUE(ToSecondLayer(kMoveToLayer));
  EXPECT_EQ(Layers(), (LayerRows{{0, c0, false}, {1, c1, true}}));
  EXPECT_EQ(doc_->m_currentLayer, 1);
  EXPECT_TRUE(doc_->IsModified());
  ASSERT_TRUE(Command(kUndo));
  EXPECT_EQ(std::get<0>(Layers()[1]), 0);
  EXPECT_EQ(std::get<1>(Layers()[1]), c0);
  ASSERT_TRUE(Command(kRedo));
  EXPECT_EQ(std::get<0>(Layers()[1]), 1);
}

TEST_F(LayerMoveCopy, OfferedForFiguresOnly) {
  AddLine({50, 50}, {150, 50});
  ASSERT_TRUE(Command(33486));
  ASSERT_TRUE(doc_->SelectFigure(0));
  EXPECT_TRUE(frame_->QueryCommandUI(kMoveToLayer).enabled());
  ASSERT_TRUE(Command(33487));
  EXPECT_FALSE(frame_->QueryCommandUI(kMoveToLayer).enabled());
  EXPECT_FALSE(frame_->QueryCommandUI(kCopyToLayer).enabled());
}

}  // namespace
}  // namespace quillarc::testing
