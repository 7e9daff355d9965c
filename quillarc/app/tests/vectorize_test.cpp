// Vectorising from the Edit menu on a page the project's generator renders from a drawing
// of known geometry: the figures equal the conversion driver's for the same page and
// settings in CAD and MAP mode, one undo takes them all back, and Cancel in the progress
// dialog leaves nothing behind.
#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "figures/figgroup.h"
#include "figures/linefigs.h"
#include "figures/rasterlayer.h"
#include "menu_fixture.h"
#include "shapes_page.h"
#include "shell/settings.h"
#include "undo_fixture.h"

namespace quillarc {
namespace {

constexpr unsigned kVectorizeSelection = 33732;
constexpr unsigned kVectorizeAll = 33733;
constexpr unsigned kUndoVectorize = 57643;
constexpr int kEditMenu = 1;

using testing::FigureRecords;

class VectorizeMenu : public testing::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    page_ = testing::RenderShapesPage(dir_);
    ASSERT_FALSE(page_.empty()) << testing::kShapesPageNeeds;
    Start();
    ASSERT_TRUE(app_->OpenDrawing(page_));
    doc_ = Active();
    ASSERT_NE(doc_, nullptr);
    raster_ = testing::PixelText(doc_->Layer(0)->m_image);
  }
  void TearDown() override {
    ConvertSetting() = ConvertSettings{};
    MenuTest::TearDown();
  }
  // What the conversion driver makes of the page in a layer of its own.
  std::vector<std::vector<std::uint8_t>> DriverFigures(int composedSegments = 1) {
    CRasterLayer layer;
    EXPECT_TRUE(layer.Load(page_));
    CFigGroup figures;
    layer.VectorizeAll(&figures, composedSegments, 0);
    return FigureRecords(figures);
  }

  std::string page_;
  CImgPDoc* doc_ = nullptr;
  std::string raster_;
};

TEST_F(VectorizeMenu, TheLayerGivesTheDriversFiguresInBothModesAndOneUndoTakesThemBack) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode ? "MAP" : "CAD");
    ConvertSetting().mode = mode;
    const auto expected = DriverFigures();
    ASSERT_FALSE(expected.empty());
    Pick(kVectorizeAll, kEditMenu);
    EXPECT_EQ(FigureRecords(doc_->m_figures), expected);
    EXPECT_TRUE(doc_->IsModified());
    if (mode == 0) {
      // The drawing's own geometry: four sides and the circle.
      std::vector<double> sides;
      double radius = 0;
      for (int i = 0; i < doc_->m_figures.GetCount(); ++i) {
        CFigure* figure = doc_->m_figures.GetAt(i);
        if (auto* line = dynamic_cast<CFigLine*>(figure))
          sides.push_back(std::hypot(line->m_end.x - line->m_start.x, line->m_end.y - line->m_start.y));
        if (auto* circle = dynamic_cast<CFigCirc*>(figure)) radius = circle->m_radius;
      }
      std::sort(sides.begin(), sides.end());
      ASSERT_EQ(sides.size(), 4u);
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(sides[i], i < 2 ? 60 : 90, 1.0);
      EXPECT_NEAR(radius, 15, 0.5);
    }
    Pick(kUndoVectorize, kEditMenu);
    EXPECT_EQ(doc_->m_figures.GetCount(), 0);
    EXPECT_EQ(testing::PixelText(doc_->Layer(0)->m_image, doc_->Layer(0)->m_selImage), raster_);
    doc_->ClearSelection(0);
  }
}

TEST_F(VectorizeMenu, APickIsVectorisedAloneAndOnlyWithARasterPick) {
  EXPECT_FALSE(Item(kVectorizeSelection, kEditMenu)->isEnabled());
  doc_->Layer(0)->SelectAll(0, 0);
  Pick(kVectorizeSelection, kEditMenu);
  EXPECT_EQ(FigureRecords(doc_->m_figures), DriverFigures());
  doc_->m_selectionMode = 1;
  EXPECT_FALSE(Item(kVectorizeSelection, kEditMenu)->isEnabled());
}

// Command 33741 (no menu item): the pick without composed segments, and no undo step.
TEST_F(VectorizeMenu, ThePlainCommandVectorisesThePickWithoutAnUndoStep) {
  doc_->Layer(0)->SelectAll(0, 0);
  Frame()->SendCommand(33741);
  EXPECT_EQ(FigureRecords(doc_->m_figures), DriverFigures(0));
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_EQ(doc_->m_undo.GetRecord(), nullptr);
}

TEST_F(VectorizeMenu, CancelLeavesTheDrawingAsItWas) {
  bool cancelled = false;
  WhenShown<QProgressDialog>([&](QProgressDialog* progress) {
    auto* button = progress->findChild<QPushButton*>();
    if (!button) return false;
    button->click();
    cancelled = true;
    return true;
  });
  Pick(kVectorizeAll, kEditMenu);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(doc_->m_figures.GetCount(), 0);
  EXPECT_EQ(testing::PixelText(doc_->Layer(0)->m_image, doc_->Layer(0)->m_selImage), raster_);
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_FALSE(Item(kUndoVectorize, kEditMenu)->isEnabled());
}

}  // namespace
}  // namespace quillarc
