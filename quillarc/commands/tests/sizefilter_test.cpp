// The size filter and the selection modes, from their menu commands: while the filter is
// on, window selections take only objects within the filter's limits (5 mm by default),
// raster objects through the engine's speckle selection, figures through the object
// selection's window.
#include "dialog_fixture.h"
#include "figures/rasterlayer.h"
#include "raster_marks.h"
#include "rastkit/rastkit.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kVectorModeSizefilter = 33486, kRasterModeSizefilter = 33487, kSizeFilter = 33488;
constexpr unsigned kRectArea = 33458, kFilterDialog = 33492;

class SizeFilter : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ppm_ = doc_->m_pixPerMmX;
    // A 9-pixel mark (1.1 mm) and an 80-pixel block (10 mm) side by side.
    layer_ = doc_->Layer(0);
    DrawMark(layer_, kSmall);
    for (int y = 360; y < 440; ++y) rastSetRowRun(layer_->m_image, y, 660, 739, 1);
  }
  CDPoint Mm(double x, double y) const { return CDPoint(x / ppm_, y / ppm_); }
  // Black pixels of the raster selection within r pixels of px.
  int Picked(CDPoint px, int r) const {
    if (!layer_->m_selImage) return 0;
    int n = 0;
    for (int y = static_cast<int>(px.y) - r; y <= static_cast<int>(px.y) + r; ++y)
      for (int x = static_cast<int>(px.x) - r; x <= static_cast<int>(px.x) + r; ++x) {
        const gPoint g{x + 0.5, y + 0.5};
        n += rastPixelIsBlack(layer_->m_selImage, &g) == 1;
      }
    return n;
  }
  // The rectangle area selection around both objects; which of them it took.
  std::pair<bool, bool> SelectAround() {
    EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kRectArea);
    Click(Mm(300, 300));
    Click(Mm(800, 500));
    return {Picked(kSmall, 6) > 0, Picked(kBig, 30) > 0};
  }
  bool Checked(unsigned id) { return frame_->QueryCommandUI(id).checked(); }

  static constexpr CDPoint kSmall{400, 400}, kBig{700, 400};
  double ppm_ = 0;
  CRasterLayer* layer_ = nullptr;
};

TEST_F(SizeFilter, RasterWindowTakesOnlySmallObjectsWhileTheFilterIsOn) {
  ASSERT_EQ(doc_->m_selectionMode, 0);
  ASSERT_TRUE(Command(kRectArea));
  ASSERT_TRUE(Command(kSizeFilter));
  EXPECT_TRUE(Checked(kSizeFilter));
  // The area selection stays: it is the one the filter works through.
  EXPECT_EQ(SelectAround(), std::make_pair(true, false));

  // Off again: the same window takes both, and the selection made under the filter went.
  ASSERT_TRUE(Command(kSizeFilter));
  EXPECT_FALSE(Checked(kSizeFilter));
  EXPECT_FALSE(layer_->HasSelection());
  EXPECT_EQ(SelectAround(), std::make_pair(true, true));
}

TEST_F(SizeFilter, NewLimitsRestartTheRunningFilter) {
  ASSERT_TRUE(Command(kRectArea));
  ASSERT_TRUE(Command(kSizeFilter));
  EXPECT_EQ(SelectAround(), std::make_pair(true, false));
  // 12 mm: the block fits now. The selection made under the old limits is dropped.
  Answer([](QWidget* d) {
    Set(d, 3055, "12");
    Set(d, 3056, "12");
  });
  frame_->SendCommand(kFilterDialog);
  EXPECT_FALSE(layer_->HasSelection());
  EXPECT_EQ(doc_->m_filterSelect, 1);
  EXPECT_EQ(SelectAround(), std::make_pair(true, true));
}

// The text input, the switch to vector mode and leaving the document's window each end
// the filter: raster selections take whole objects again.
TEST_F(SizeFilter, CommandsThatLeaveTheFilter) {
  struct Case {
    const char* what;
    std::function<void()> leave;
  } cases[] = {
      {"text input", [&] { ASSERT_TRUE(Command(33610)); }},
      {"vector mode",
       [&] {
         ASSERT_TRUE(Command(kVectorModeSizefilter));
         EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kSelectObjectCommand);
       }},
      {"another window",
       [&] {
         frame_->SendCommand(qui::ID_FILE_NEW);
         qui::PumpMessages();
         ASSERT_NE(GetActiveDrawing(), doc_);
         EXPECT_EQ(doc_->m_filterSelect, 0);
         dynamic_cast<qui::CMDIChildWnd*>(view_->GetParentFrame())->MDIActivate();
         qui::PumpMessages();
         ASSERT_EQ(GetActiveDrawing(), doc_);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(doc_->m_selectionMode, 0);
    ASSERT_TRUE(Command(kSizeFilter));
    c.leave();
    EXPECT_EQ(doc_->m_filterSelect, 0);
    EXPECT_FALSE(Checked(kSizeFilter));
    if (doc_->m_selectionMode == 1) {
      ASSERT_TRUE(Command(kRasterModeSizefilter));
    }
    qui::PumpMessages();
    if (doc_->m_cmdManager.GetActiveCommandID() != kRectArea) {
      ASSERT_TRUE(Command(kRectArea));
    }
    EXPECT_EQ(SelectAround(), std::make_pair(true, true));
    doc_->ClearSelection(0);
  }
}

TEST_F(SizeFilter, SelectionModesSwitchOnlyBetweenPoints) {
  EXPECT_TRUE(Checked(kRasterModeSizefilter));
  // A drawing command works in vector mode; with its first point given it keeps it.
  ASSERT_TRUE(Command(33521));
  EXPECT_TRUE(Checked(kVectorModeSizefilter));
  Click({20, 20});
  ASSERT_EQ(Step(), 1);
  frame_->SendCommand(kRasterModeSizefilter);
  EXPECT_EQ(doc_->m_selectionMode, 1);
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), 33521u);
  // Between points it switches, with the area selection in raster mode and the default
  // selection in vector mode.
  RightClick({20, 20});
  ASSERT_EQ(Step(), 0);
  ASSERT_TRUE(Command(kRasterModeSizefilter));
  qui::PumpMessages();
  EXPECT_EQ(doc_->m_selectionMode, 0);
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kRectArea);
  ASSERT_TRUE(Command(kVectorModeSizefilter));
  EXPECT_EQ(doc_->m_selectionMode, 1);
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kSelectObjectCommand);
}

TEST_F(SizeFilter, VectorWindowTakesOnlySmallFigures) {
  // A 3 mm line and a 40 mm line.
  for (auto [a, b] : {std::pair<CDPoint, CDPoint>{{20, 20}, {23, 20}}, {{30, 20}, {70, 20}}}) {
    auto* line = new CFigLine;
    line->m_start = a;
    line->m_end = b;
    doc_->m_figures.AddFigure(line);
  }
  ASSERT_TRUE(Command(kVectorModeSizefilter));
  ASSERT_TRUE(Command(kSizeFilter));
  EXPECT_EQ(doc_->m_filterSelect, 1);
  // The filter ends the object selection; taken again, its window takes the short line.
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), 0u);
  auto window = [&] {
    ASSERT_TRUE(Command(kSelectObjectCommand));
    Move({10, 10});
    Mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    Move({80, 30});
    Mouse(QEvent::MouseButtonRelease, {80, 30}, Qt::LeftButton);
  };
  window();
  EXPECT_TRUE(doc_->m_figures.GetAt(0)->IsSelected());
  EXPECT_FALSE(doc_->m_figures.GetAt(1)->IsSelected());
  ASSERT_TRUE(Command(kSizeFilter));
  EXPECT_EQ(doc_->m_selection.m_total, 0);
  window();
  EXPECT_EQ(doc_->m_selection.m_total, 2);
}

}  // namespace
}  // namespace quillarc::testing
