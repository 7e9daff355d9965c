// Vectorising from the Edit menu on a page the project's generator renders from a drawing
// of known geometry: the figures equal the conversion driver's for the same page and
// settings in CAD and MAP mode, one undo takes them all back, and Cancel in the progress
// dialog leaves nothing behind.
#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "figures/figgroup.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "figures/rasterlayer.h"
#include "mechanical_part.h"
#include "menu_fixture.h"
#include "qbase/files.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "raster/reditservices.h"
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
  const auto cancel = [&](QProgressDialog* progress) {
    auto* button = progress->findChild<QPushButton*>();
    if (!button) return false;
    button->click();
    cancelled = true;
    return true;
  };
  WhenShown<QProgressDialog>(cancel);
  Pick(kVectorizeAll, kEditMenu);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(doc_->m_figures.GetCount(), 0);
  EXPECT_EQ(testing::PixelText(doc_->Layer(0)->m_image, doc_->Layer(0)->m_selImage), raster_);
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_FALSE(Item(kUndoVectorize, kEditMenu)->isEnabled());

  // After a vectorised pick, a cancelled run keeps that pick's undo, which still takes the
  // pick's figures and raster back.
  doc_->Layer(0)->SelectAll(0, 0);
  Pick(kVectorizeSelection, kEditMenu);
  const auto picked = FigureRecords(doc_->m_figures);
  ASSERT_FALSE(picked.empty());
  const std::string afterPick = testing::PixelText(doc_->Layer(0)->m_image, doc_->Layer(0)->m_selImage);
  cancelled = false;
  WhenShown<QProgressDialog>(cancel);
  Pick(kVectorizeAll, kEditMenu);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(FigureRecords(doc_->m_figures), picked);
  EXPECT_EQ(testing::PixelText(doc_->Layer(0)->m_image, doc_->Layer(0)->m_selImage), afterPick);
  ASSERT_TRUE(Item(kUndoVectorize, kEditMenu)->isEnabled());
  Pick(kUndoVectorize, kEditMenu);
  EXPECT_EQ(doc_->m_figures.GetCount(), 0);
  EXPECT_EQ(testing::PixelText(doc_->Layer(0)->m_image), raster_);
}

// The job drivers with a result callback that runs out of memory at the second entity: the
// job fails with one entity already handed out.
R2vResultCallback g_resultCallback = nullptr;
int g_handedOut = 0;
int FailingResult(std::int32_t kind, void* values) {
  if (++g_handedOut > 1) throw std::bad_alloc();
  return g_resultCallback(kind, values);
}
int FailingCad(rastImage image, const R2vCadParams& params) {
  R2vCadParams failing = params;
  g_resultCallback = params.resultCallback;
  failing.resultCallback = FailingResult;
  return rastCadConvert(image, failing);
}
int FailingMap(rastImage image, double lineWidthMax, double* widthTable, double smoothing, int composeSegments,
               int layerFill, int textString, double textOption, char units, R2vResultCallback result) {
  g_resultCallback = result;
  return rastMapConvert(image, lineWidthMax, widthTable, smoothing, composeSegments, layerFill, textString, textOption,
                        units, FailingResult);
}

// A job that fails after handing out some entities leaves the drawing as it was: none of its
// figures stay, and the raster is whole, with the delete option on or off.
TEST_F(VectorizeMenu, AJobFailingPartWayLeavesNoFigures) {
  ReditServices failing = reditServices();
  failing.cadConvert = FailingCad;
  failing.mapConvert = FailingMap;
  ReditServicesOverride override(failing);
  for (int mode : {0, 1}) {
    for (int erase : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << (mode ? "MAP" : "CAD") << " erase " << erase);
      ConvertSetting().mode = mode;
      ConvertSetting().deleteAfterConversion = erase;
      g_handedOut = 0;
      Pick(kVectorizeAll, kEditMenu);
      EXPECT_GT(g_handedOut, 1);
      EXPECT_EQ(doc_->m_figures.GetCount(), 0);
      EXPECT_EQ(testing::PixelText(doc_->Layer(0)->m_image, doc_->Layer(0)->m_selImage), raster_);
      doc_->ClearSelection(0);
    }
  }
}

// A small mechanical drawing at 200 dpi, painted pixel by pixel: a frame with a title block
// meeting it in T junctions, a plate with filleted corners and a hole, a pipe bend whose walls
// turn through fillets, and a flange across the pipe's end.
// A fax page (204 x 98 dpi: pixels about twice as tall as wide) opened in the main window
// and vectorised from the Edit menu gives its 60 mm circle back as one circle where it was
// drawn, and the page keeps its resolution.
TEST_F(VectorizeMenu, AFaxPagesCircleComesBackRoundWhereItWasDrawn) {
  constexpr double kX = 204 / 25.4, kY = 98 / 25.4;  // pixels per mm across and down
  constexpr double kCx = 50, kCy = 45, kR = 30, kPen = 0.6;
  const int width = static_cast<int>(100 * kX), height = static_cast<int>(90 * kY);
  rastkit::OwnedImage page(rastAllocImage(height, width));
  rastSetImageDPI(page.get(), 98, 204);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (std::abs(std::hypot((x + 0.5) / kX - kCx, (y + 0.5) / kY - kCy) - kR) <= kPen / 2)
        rastSetRowRun(page.get(), y, x, x, 1);
  const std::string path = (dir_ / "fax.tif").string();
  std::FILE* file = std::fopen(qbase::NativePath(path).c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(rastExportImage(file, page.get(), 10, nullptr, nullptr, nullptr));
  std::fclose(file);
  ASSERT_TRUE(app_->OpenDrawing(path));
  CImgPDoc* doc = Active();
  ASSERT_NE(doc, nullptr);
  ConvertSetting().mode = 0;
  Pick(kVectorizeAll, kEditMenu);
  ASSERT_EQ(doc->m_figures.GetCount(), 1);
  auto* circle = dynamic_cast<CFigCirc*>(doc->m_figures.GetAt(0));
  ASSERT_NE(circle, nullptr);
  EXPECT_NEAR(circle->m_centre.x, kCx, 1.0);
  EXPECT_NEAR(circle->m_centre.y, kCy, 1.0);
  EXPECT_NEAR(circle->m_radius, kR, 1.0);
  double across = 0, down = 0;
  doc->Layer(0)->GetResolution(&across, &down);
  EXPECT_EQ(across, 204);
  EXPECT_EQ(down, 98);
}

using MechPoint = mechpart::Point;
using MechStroke = mechpart::Stroke;

class MapVectorizeMenu : public testing::MenuTest {
 protected:
  static constexpr double kDpi = 200, kK = kDpi / 25.4;
  static constexpr int kWidth = static_cast<int>(120 * kK), kHeight = static_cast<int>(90 * kK);

  void SetUp() override {
    MenuTest::SetUp();
    strokes_ = mechpart::Part(kK, 4, 3);
    rastkit::OwnedImage page(rastAllocImage(kHeight, kWidth));
    rastSetImageDPI(page.get(), kDpi, kDpi);
    ink_.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (const MechStroke& stroke : strokes_)
          if (stroke.distance({x + 0.5, y + 0.5}) <= stroke.pen / 2) {
            ink_[static_cast<std::size_t>(y) * kWidth + x] = 1;
            rastSetRowRun(page.get(), y, x, x, 1);
            break;
          }
    const std::string path = (dir_ / "part.tif").string();
    std::FILE* file = std::fopen(qbase::NativePath(path).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(rastExportImage(file, page.get(), 10, nullptr, nullptr, nullptr));
    std::fclose(file);
    Start();
    ASSERT_TRUE(app_->OpenDrawing(path));
  }
  void TearDown() override {
    ConvertSetting() = ConvertSettings{};
    MenuTest::TearDown();
  }
  // Pixels from p to the nearest ink pixel's centre, searched up to `reach`.
  double ToInk(MechPoint p, double reach) const {
    double best = 1e9;
    const int r = static_cast<int>(std::ceil(reach)) + 1;
    for (int y = static_cast<int>(p.y) - r; y <= static_cast<int>(p.y) + r; ++y)
      for (int x = static_cast<int>(p.x) - r; x <= static_cast<int>(p.x) + r; ++x)
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight && ink_[static_cast<std::size_t>(y) * kWidth + x])
          best = std::min(best, std::hypot(x + 0.5 - p.x, y + 0.5 - p.y));
    return best;
  }

  std::vector<MechStroke> strokes_;
  std::vector<std::uint8_t> ink_;
};

// MAP mode from the Edit menu on a mechanical drawing: every segment it gives lies on the
// strokes (within half the widest pen and a pixel of ink: no chord across the paper at a
// fillet, a corner or a junction), and the strokes are all there.
TEST_F(MapVectorizeMenu, EverySegmentLiesOnInkAndEveryStrokeIsThere) {
  ConvertSetting().mode = 1;
  Pick(kVectorizeAll, kEditMenu);
  CImgPDoc* doc = Active();
  ASSERT_NE(doc, nullptr);
  std::vector<std::pair<MechPoint, MechPoint>> segments;
  for (int i = 0; i < doc->m_figures.GetCount(); ++i) {
    CFigure* figure = doc->m_figures.GetAt(i);
    if (auto* line = dynamic_cast<CFigLine*>(figure))
      segments.push_back({{line->m_start.x * kK, line->m_start.y * kK}, {line->m_end.x * kK, line->m_end.y * kK}});
    if (auto* poly = dynamic_cast<CFigPoly*>(figure))
      for (std::size_t v = 1; v < poly->m_vertices.size(); ++v)
        segments.push_back({{poly->m_vertices[v - 1].x * kK, poly->m_vertices[v - 1].y * kK},
                            {poly->m_vertices[v].x * kK, poly->m_vertices[v].y * kK}});
  }
  ASSERT_FALSE(segments.empty());
  const double reach = 4 / 2.0 + 1;
  int offInk = 0;
  for (const auto& [a, b] : segments) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = std::max(1, static_cast<int>(std::ceil(length / 0.5)));
    for (int i = 0; i <= steps; ++i) {
      const MechPoint p{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps};
      if (ToInk(p, reach) > reach) {
        ADD_FAILURE() << "off the ink at (" << p.x << ", " << p.y << ") px on the segment (" << a.x << ", " << a.y
                      << ") - (" << b.x << ", " << b.y << ")";
        ++offInk;
        break;
      }
    }
    if (offInk > 5) break;
  }
  // Every place of the strokes' centre lines has output within 3 pixels: the title block's
  // cell sides and the frame's corners below it too.
  int places = 0, covered = 0;
  for (int y = 0; y < kHeight; y += 2)
    for (int x = 0; x < kWidth; x += 2) {
      const MechPoint p{x + 0.5, y + 0.5};
      bool centre = false;
      for (const MechStroke& stroke : strokes_) centre = centre || stroke.distance(p) <= 0.75;
      if (!centre) continue;
      ++places;
      for (const auto& [a, b] : segments)
        if (mechpart::ToSegment(p, a, b) <= 3) {
          ++covered;
          break;
        }
    }
  ASSERT_GT(places, 500);
  EXPECT_EQ(covered, places) << covered << " of " << places << " places on the strokes covered";
}

}  // namespace
}  // namespace quillarc
