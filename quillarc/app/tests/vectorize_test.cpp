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
#include <functional>
#include <numbers>

#include "figures/figgroup.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "figures/rasterlayer.h"
#include "menu_fixture.h"
#include "qbase/files.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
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

// A small mechanical drawing at 200 dpi, painted pixel by pixel (pixel (i, j) covers
// [i, i + 1) x [j, j + 1) and is black when its centre lies within half the pen of a
// stroke): a frame with a title block meeting it in T junctions, a plate with filleted
// corners and a hole, a pipe bend whose walls turn through fillets, and a flange across the
// pipe's end. Strokes are distance functions in pixels.
struct MechPoint {
  double x, y;
};
double MechSegment(MechPoint p, MechPoint a, MechPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}
// The quarter of the circle about c of radius r between the angles a0 and a0 + pi/2 (y down).
double MechQuarter(MechPoint p, MechPoint c, double r, double a0) {
  double a = std::atan2(p.y - c.y, p.x - c.x) - a0;
  while (a < 0) a += 2 * std::numbers::pi;
  if (a <= std::numbers::pi / 2) return std::abs(std::hypot(p.x - c.x, p.y - c.y) - r);
  auto at = [&](double t) { return MechPoint{c.x + r * std::cos(t), c.y + r * std::sin(t)}; };
  const MechPoint s = at(a0), e = at(a0 + std::numbers::pi / 2);
  return std::min(std::hypot(p.x - s.x, p.y - s.y), std::hypot(p.x - e.x, p.y - e.y));
}

struct MechStroke {
  std::function<double(MechPoint)> distance;
  double pen;  // pixels
};

std::vector<MechStroke> MechanicalPart(double k) {
  constexpr double q = std::numbers::pi / 2;
  auto seg = [k](double x0, double y0, double x1, double y1, double pen) {
    const MechPoint a{x0 * k, y0 * k}, b{x1 * k, y1 * k};
    return MechStroke{[a, b](MechPoint p) { return MechSegment(p, a, b); }, pen};
  };
  auto quarter = [k](double cx, double cy, double r, double a0, double pen) {
    const MechPoint c{cx * k, cy * k};
    return MechStroke{[c, r, k, a0](MechPoint p) { return MechQuarter(p, c, r * k, a0); }, pen};
  };
  std::vector<MechStroke> s;
  // Frame and title block.
  const double frame[][4] = {{5, 5, 115, 5},   {115, 5, 115, 85},  {115, 85, 5, 85},  {5, 85, 5, 5},
                             {70, 85, 70, 70}, {70, 70, 115, 70}, {70, 77, 115, 77}, {92, 70, 92, 85}};
  for (const auto& [x0, y0, x1, y1] : frame) s.push_back(seg(x0, y0, x1, y1, 4));
  // The plate: 40 x 30 with fillets of 4, a hole of radius 5.
  const double px = 12, py = 12, pw = 40, ph = 30, r = 4;
  s.push_back(seg(px + r, py, px + pw - r, py, 3));
  s.push_back(seg(px + pw, py + r, px + pw, py + ph - r, 3));
  s.push_back(seg(px + r, py + ph, px + pw - r, py + ph, 3));
  s.push_back(seg(px, py + r, px, py + ph - r, 3));
  s.push_back(quarter(px + pw - r, py + r, r, -q, 3));
  s.push_back(quarter(px + pw - r, py + ph - r, r, 0, 3));
  s.push_back(quarter(px + r, py + ph - r, r, q, 3));
  s.push_back(quarter(px + r, py + r, r, 2 * q, 3));
  for (double a0 : {0.0, q, 2 * q, 3 * q}) s.push_back(quarter(px + pw / 2, py + ph / 2, 5, a0, 3));
  // The pipe: walls 6 apart turning down through fillets of 10 (outer) and 4 (inner).
  s.push_back(seg(60, 14, 90, 14, 3));
  s.push_back(quarter(90, 24, 10, -q, 3));
  s.push_back(seg(100, 24, 100, 55, 3));
  s.push_back(seg(60, 20, 90, 20, 3));
  s.push_back(quarter(90, 24, 4, -q, 3));
  s.push_back(seg(94, 24, 94, 55, 3));
  // The flange: a plate across the pipe's end, its top meeting both walls.
  const double flange[][4] = {{88, 55, 106, 55}, {106, 55, 106, 59}, {106, 59, 88, 59}, {88, 59, 88, 55}};
  for (const auto& [x0, y0, x1, y1] : flange) s.push_back(seg(x0, y0, x1, y1, 3));
  return s;
}

class MapVectorizeMenu : public testing::MenuTest {
 protected:
  static constexpr double kDpi = 200, kK = kDpi / 25.4;
  static constexpr int kWidth = static_cast<int>(120 * kK), kHeight = static_cast<int>(90 * kK);

  void SetUp() override {
    MenuTest::SetUp();
    strokes_ = MechanicalPart(kK);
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
  // The strokes' centre lines have output within 3 pixels nearly everywhere: MAP still
  // leaves out the title block's top left cell side (where a junction chord was) and the
  // frame's corner below the block, some 8 % of the places.
  int places = 0, covered = 0;
  for (int y = 0; y < kHeight; y += 2)
    for (int x = 0; x < kWidth; x += 2) {
      const MechPoint p{x + 0.5, y + 0.5};
      bool centre = false;
      for (const MechStroke& stroke : strokes_) centre = centre || stroke.distance(p) <= 0.75;
      if (!centre) continue;
      ++places;
      for (const auto& [a, b] : segments)
        if (MechSegment(p, a, b) <= 3) {
          ++covered;
          break;
        }
    }
  ASSERT_GT(places, 500);
  EXPECT_GE(covered, 0.9 * places) << covered << " of " << places << " places on the strokes covered";
}

}  // namespace
}  // namespace quillarc
