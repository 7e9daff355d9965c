#include <QComboBox>

#include "edit_fixture.h"
#include "figures/rasterlayer.h"
#include "raster_marks.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastkit.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kMoveToLayer = 33783, kCopyToLayer = 33784, kLayerList = 3478;
constexpr unsigned kVectorModeLayercommands = 33486, kRasterModeLayercommands = 33487, kRectAreaLayercommands = 33458;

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

TEST_F(LayerMoveCopy, OfferedWithASecondLayerAndASelection) {
  AddLine({50, 50}, {150, 50});
  DrawMark(doc_->Layer(0), {300, 300});
  ASSERT_TRUE(Command(kVectorModeLayercommands));
  EXPECT_FALSE(frame_->QueryCommandUI(kMoveToLayer).enabled());
  ASSERT_TRUE(doc_->SelectFigure(0));
  EXPECT_TRUE(frame_->QueryCommandUI(kMoveToLayer).enabled());
  // Raster mode counts the current layer's raster selection, not the figures.
  ASSERT_TRUE(Command(kRasterModeLayercommands));
  qui::PumpMessages();
  EXPECT_FALSE(frame_->QueryCommandUI(kMoveToLayer).enabled());
  EXPECT_FALSE(frame_->QueryCommandUI(kCopyToLayer).enabled());
  ASSERT_TRUE(doc_->Layer(0)->SelectWindow({280, 280}, {320, 320}, 0));
  EXPECT_TRUE(frame_->QueryCommandUI(kMoveToLayer).enabled());
  EXPECT_TRUE(frame_->QueryCommandUI(kCopyToLayer).enabled());
  doc_->DeleteLayer(1, 0);
  EXPECT_FALSE(frame_->QueryCommandUI(kMoveToLayer).enabled());
  EXPECT_FALSE(frame_->QueryCommandUI(kCopyToLayer).enabled());
}

// The raster selection moved or copied to layer 1 from the menu. Marks of 9 x 9 pixels:
// a (selected) and b on layer 0, c on layer 1 partly under where a lands and d apart.
struct RasterCase {
  const char* name;
  unsigned id;
  bool atFoot;  // a's last row is the page's last row
};

class RasterLayerMoveCopy : public LayerMoveCopy, public ::testing::WithParamInterface<RasterCase> {
 protected:
  void SetUp() override {
    LayerMoveCopy::SetUp();
    double w = 0, h = 0;
    doc_->Layer(0)->GetImageSize(&w, &h);
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
    a_ = GetParam().atFoot ? CDPoint(300, height_ - 5) : CDPoint(300, 300);
    c_ = CDPoint(a_.x + 4, a_.y - 3);
    for (CDPoint p : {a_, b_}) DrawMark(doc_->Layer(0), p);
    for (CDPoint p : {c_, d_}) DrawMark(doc_->Layer(1), p);
  }
  // The window around a chosen with the rectangle area selection, two clicks apart.
  void SelectAroundA() {
    const double ppm = doc_->m_pixPerMmX;
    ASSERT_TRUE(Command(kRectAreaLayercommands));
    Click(CDPoint((a_.x - 15) / ppm, (a_.y - 15) / ppm));
    Click(CDPoint((a_.x + 15) / ppm, (a_.y + 15) / ppm));
    ASSERT_TRUE(doc_->Layer(0)->HasSelection());
  }
  // The layer's black pixels, selected or not.
  std::vector<std::uint32_t> Ink(int layer) {
    const CRasterLayer* l = doc_->Layer(layer);
    std::vector<std::uint32_t> ink = PageWords(l->m_image);
    if (l->m_selImage) {
      const std::vector<std::uint32_t> selected = PageWords(l->m_selImage);
      for (std::size_t i = 0; i < ink.size() && i < selected.size(); ++i) ink[i] |= selected[i];
    }
    return ink;
  }
  // A page of the layers' size with marks at the points.
  std::vector<std::uint32_t> Marks(std::initializer_list<CDPoint> at) {
    rastkit::OwnedImage page(rastAllocImage(static_cast<std::uint32_t>(height_), static_cast<std::uint32_t>(width_)));
    for (CDPoint p : at)
      for (int y = static_cast<int>(p.y) - 4; y <= static_cast<int>(p.y) + 4; ++y)
        rastSetRowRun(page.get(), y, static_cast<int>(p.x) - 4, static_cast<int>(p.x) + 4, 1);
    return PageWords(page.get());
  }
  // Where the layer's ink differs from the page expected: "" when nowhere.
  std::string InkDiffers(int layer, const std::vector<std::uint32_t>& expected) {
    const std::vector<std::uint32_t> ink = Ink(layer);
    const std::size_t perRow = static_cast<std::size_t>(width_ + 31) / 32;
    for (std::size_t i = 0; i < ink.size(); ++i)
      if (ink[i] != expected[i]) return "layer " + std::to_string(layer) + " differs in row " + std::to_string(i / perRow);
    return std::string();
  }
  // The layer shows raster selected: its flag or its selection image.
  bool Selected(int layer) {
    const CRasterLayer* l = doc_->Layer(layer);
    return l->HasSelection() || (l->m_selImage && !rastImageIsAllWhite(l->m_selImage));
  }

  int width_ = 0, height_ = 0;
  CDPoint a_, c_;
  static constexpr CDPoint b_{600, 500}, d_{700, 200};
};

TEST_P(RasterLayerMoveCopy, BothPagesAsBeforeAfterEachUndoAndRedo) {
  const bool moves = GetParam().id == kMoveToLayer;
  SelectAroundA();
  ASSERT_EQ(InkDiffers(0, Marks({a_, b_})), "");
  doc_->SetModifiedFlag(0);
  ASSERT_TRUE(ToSecondLayer(GetParam().id));
  auto expectAfter = [&] {
    EXPECT_EQ(InkDiffers(0, moves ? Marks({b_}) : Marks({a_, b_})), "");
    EXPECT_EQ(InkDiffers(1, Marks({a_, c_, d_})), "");
    EXPECT_FALSE(Selected(0));
    EXPECT_FALSE(Selected(1));
    EXPECT_EQ(doc_->m_currentLayer, 1);
  };
  expectAfter();
  EXPECT_TRUE(doc_->IsModified());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(Command(kUndo));
    EXPECT_EQ(InkDiffers(0, Marks({a_, b_})), "");
    EXPECT_EQ(InkDiffers(1, Marks({c_, d_})), "");
    // The moved raster is back selected on its own layer, current again; the copy
    // leaves nothing selected.
    EXPECT_EQ(Selected(0), moves);
    EXPECT_FALSE(Selected(1));
    EXPECT_EQ(doc_->m_currentLayer, moves ? 0 : 1);
    ASSERT_TRUE(Command(kRedo));
    expectAfter();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RasterLayerMoveCopy,
                         ::testing::Values(RasterCase{"Move", kMoveToLayer, false},
                                           RasterCase{"MoveAtTheFoot", kMoveToLayer, true},
                                           RasterCase{"Copy", kCopyToLayer, false},
                                           RasterCase{"CopyAtTheFoot", kCopyToLayer, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillarc::testing
