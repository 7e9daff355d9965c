#include <QComboBox>

#include "edit_fixture.h"
#include "shell/linetables.h"
#include "ui/framebars.h"

namespace quillarc::testing {
namespace {

using Styles_ = std::vector<std::pair<int, int>>;

class LineStyleBoxes : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    ASSERT_TRUE(Command(33486));  // vector selection
    const std::pair<int, int> styles[] = {{0, 3}, {2, 7}, {1, 1}};
    for (int i = 0; i < 3; ++i) {
      AddLine({50, 50.0 + 20 * i}, {150, 50.0 + 20 * i});
      auto* line = static_cast<CFigLine*>(doc_->m_figures.GetAt(i));
      line->m_lineType = styles[i].first;
      line->m_widthIndex = styles[i].second;
    }
    typeBox_ = frame_->Bars().LineTypeBox().Combo();
    widthBox_ = frame_->Bars().LineWidthBox().Combo();
    ASSERT_NE(typeBox_, nullptr);
    ASSERT_NE(widthBox_, nullptr);
  }
  // The user picks the entry of the toolbar box.
  static void Pick(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // Type and width of every line, in list order.
  Styles_ Styles() const {
    Styles_ out;
    for (int i = 0; i < doc_->m_figures.GetCount(); ++i) {
      const auto* line = static_cast<const CFigLine*>(doc_->m_figures.GetAt(i));
      out.emplace_back(line->m_lineType, line->m_widthIndex);
    }
    return out;
  }
  QComboBox* typeBox_ = nullptr;
  QComboBox* widthBox_ = nullptr;
};

TEST_F(LineStyleBoxes, ABoxChangesItsOwnPartOfTheSelectionAndUndoRedoTouchOnlyThat) {
  SetCurrentLineWidthIndex(12);  // the width box shows a width no line has
  ASSERT_TRUE(doc_->SelectFigure(0));
  ASSERT_TRUE(doc_->SelectFigure(1));
  doc_->SetModifiedFlag(0);

  // The type box: types change, each width stays, the unselected line is left alone;
  // redo gives back the types only.
  Pick(typeBox_, 4);
  EXPECT_EQ(GetCurrentLineType(), 4);
  EXPECT_EQ(Styles(), (Styles_{{4, 3}, {4, 7}, {1, 1}}));
  EXPECT_TRUE(doc_->IsModified());
  ASSERT_TRUE(Command(kUndo));
  EXPECT_EQ(Styles(), (Styles_{{0, 3}, {2, 7}, {1, 1}}));
  ASSERT_TRUE(Command(kRedo));
  EXPECT_EQ(Styles(), (Styles_{{4, 3}, {4, 7}, {1, 1}}));

  // The width box likewise.
  Pick(widthBox_, 9);
  EXPECT_EQ(Styles(), (Styles_{{4, 9}, {4, 9}, {1, 1}}));
  ASSERT_TRUE(Command(kUndo));
  EXPECT_EQ(Styles(), (Styles_{{4, 3}, {4, 7}, {1, 1}}));
  ASSERT_TRUE(Command(kRedo));
  EXPECT_EQ(Styles(), (Styles_{{4, 9}, {4, 9}, {1, 1}}));

  // Picking the type the selection has changes nothing and keeps the undo step there is.
  Pick(typeBox_, 4);
  ASSERT_TRUE(Command(kUndo));
  EXPECT_EQ(Styles(), (Styles_{{4, 3}, {4, 7}, {1, 1}}));
}

TEST_F(LineStyleBoxes, WithoutASelectionTheBoxesSetOnlyTheStyleOfNewFigures) {
  doc_->SetModifiedFlag(0);
  Pick(typeBox_, 3);
  Pick(widthBox_, 5);
  EXPECT_EQ(GetCurrentLineType(), 3);
  EXPECT_EQ(GetCurrentLineWidthIndex(), 5);
  EXPECT_EQ(Styles(), (Styles_{{0, 3}, {2, 7}, {1, 1}}));
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_FALSE(frame_->QueryCommandUI(kUndo).enabled());
  // A line drawn now takes them.
  ASSERT_TRUE(Command(33521));
  Click({50, 150});
  Click({150, 150});
  ASSERT_EQ(doc_->m_figures.GetCount(), 4);
  EXPECT_EQ(Styles().back(), std::make_pair(3, 5));
}

}  // namespace
}  // namespace quillarc::testing
