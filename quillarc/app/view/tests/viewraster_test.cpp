// The view's commands on the drawing it shows: the visible-area selection through the
// real raster engine at several zooms and scroll positions, and the drag image of the
// running command (Alt+Space).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/document.h"
#include "app/programservices.h"
#include "app/view.h"
#include "app/operate.h"
#include "figures/figservices.h"
#include "figures/linefigs.h"
#include "shell/pens.h"
#include "qui/cmdtarget.h"
#include "raster/reditreset.h"
#include "shell/settings.h"
#include "view_fixture.h"

namespace quillarc {
namespace {

// A 40 x 30 mm page of 400 x 300 pixels (254 dpi: 10 pixels a mm) in a 200 x 150 view.
class ViewRasterTest : public testing::DocumentViewTest {
 protected:
  void SetUp() override {
    reditResetEngine();
    Open(40, 30, 200, 150);
    // New figures take the drawing's current layer.
    static CImgPDoc* active = nullptr;
    active = &doc;
    InstallProgramServices([] { return active; });
    doc.m_dpiX = doc.m_dpiY = 254;
    doc.m_pixPerMmX = doc.m_pixPerMmY = 10;
    CRasterLayer* layer = doc.Layer(0);
    ASSERT_TRUE(layer->Create(400, 300, 254, 254));
    layer->m_empty = 0;
    doc.m_undo.m_layer = layer;
  }
  void TearDown() override {
    testing::DocumentViewTest::TearDown();
    SetFigureServices(nullptr);
    reditSlots = {};
    reditResetEngine();
  }
  void FillPage() {
    for (int y = 0; y < 300; ++y) rastSetRowRun(doc.Layer(0)->m_image, y, 0, 399, 1);
  }
  struct Box {
    int left, top, right, bottom;  // inclusive
    bool operator==(const Box&) const = default;
  };
  // The box of the selected pixels and whether it is filled wholly.
  Box Selected(bool* solid) const {
    rastImage selection = doc.Layer(0)->m_selImage;
    Box box{400, 300, -1, -1};
    long count = 0;
    for (int y = 0; selection && y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        gPoint p{static_cast<double>(x), static_cast<double>(y)};
        if (!rastPixelIsBlack(selection, &p)) continue;
        ++count;
        box = Box{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
      }
    *solid = count == static_cast<long>(box.right - box.left + 1) * (box.bottom - box.top + 1);
    return box;
  }
  // The pixels the view shows: those whose span meets the client area's, mapped from
  // device units by the page's origin and the pixels per device unit.
  Box Visible() {
    const CDrawContext& ctx = view.Context();
    const qui::CRect client = view.GetViewRect();
    const qui::CPoint scroll = view.GetScrollPosition();
    const double x0 = (scroll.x - ctx.m_page.left) * ctx.m_imgPerDevX;
    const double x1 = (scroll.x + client.Width() - ctx.m_page.left) * ctx.m_imgPerDevX;
    const double y0 = (scroll.y - ctx.m_page.top) * ctx.m_imgPerDevY;
    const double y1 = (scroll.y + client.Height() - ctx.m_page.top) * ctx.m_imgPerDevY;
    return Box{std::max(0, static_cast<int>(std::floor(x0))), std::max(0, static_cast<int>(std::floor(y0))),
               std::min(399, static_cast<int>(std::ceil(x1)) - 1), std::min(299, static_cast<int>(std::ceil(y1)) - 1)};
  }
};

TEST_F(ViewRasterTest, VisibleAreaSelectsExactlyThePixelsTheViewShows) {
  FillPage();
  struct Case {
    int zoomSteps, scrollX, scrollY;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{2, 0, 0}, Case{3, 37, 21}, Case{5, -90, 140}}) {
    SCOPED_TRACE(::testing::Message() << "zoom steps " << c.zoomSteps << " scroll " << c.scrollX << "," << c.scrollY);
    view.OnCmdMsg(kZoomResetCommand, nullptr);
    for (int i = 0; i < c.zoomSteps; ++i) view.OnCmdMsg(kZoomInCommand, nullptr);
    view.ScrollBy(c.scrollX, c.scrollY);
    ASSERT_TRUE(view.OnCmdMsg(kSelectViewAreaCommand, nullptr));
    bool solid = false;
    const Box selected = Selected(&solid);
    EXPECT_TRUE(solid);
    EXPECT_EQ(selected, Visible()) << selected.left << " " << selected.top << " " << selected.right << " "
                                   << selected.bottom;
    if (c.zoomSteps == 0) {
      EXPECT_EQ(selected, (Box{0, 0, 399, 299}));
    }
  }
  EXPECT_TRUE(doc.Layer(0)->HasSelection());
}

TEST_F(ViewRasterTest, VisibleAreaIsEnabledOnlyInPlainRasterModeWithRaster) {
  struct Case {
    int selectionMode, subMode, empty;
    bool enabled;
  };
  for (const Case& c :
       {Case{0, 0, 0, true}, Case{0, 1, 0, true}, Case{1, 0, 0, false}, Case{0, 2, 0, false}, Case{0, 0, 1, false}}) {
    doc.m_selectionMode = c.selectionMode;
    doc.m_rasterSelectAction = c.subMode;
    doc.Layer(0)->m_empty = c.empty;
    qui::CCmdUI ui(kSelectViewAreaCommand);
    ASSERT_TRUE(view.OnCmdMsg(kSelectViewAreaCommand, &ui));
    EXPECT_EQ(ui.enabled(), c.enabled) << c.selectionMode << " " << c.subMode << " " << c.empty;
  }
}

TEST_F(ViewRasterTest, SelectAndVectoriseConvertsTheVisibleRasterUndoablyElseTheHistoryGoes) {
  // A stroke across the middle of the page; zoomed in, the view shows part of it.
  for (int y = 149; y < 152; ++y) rastSetRowRun(doc.Layer(0)->m_image, y, 20, 380, 1);
  view.OnCmdMsg(kZoomInCommand, nullptr);
  view.OnCmdMsg(kZoomInCommand, nullptr);
  doc.m_rasterSelectAction = 2;
  view.OnCmdMsg(kSelectViewAreaCommand, nullptr);
  ASSERT_GE(doc.m_figures.GetCount(), 1);
  ASSERT_NE(doc.m_undo.GetRecord(), nullptr);
  EXPECT_EQ(doc.m_undo.GetRecord()->GetKind(), UndoVectorize);
  EXPECT_TRUE(doc.IsModified());
  // The converted raster went (delete after conversion is on by default); the rest stays.
  const Box shown = Visible();
  gPoint inside{(shown.left + shown.right) / 2.0, 150}, outside{25, 150};
  EXPECT_FALSE(rastPixelIsBlack(doc.Layer(0)->m_image, &inside));
  EXPECT_TRUE(rastPixelIsBlack(doc.Layer(0)->m_image, &outside));

  doc.m_rasterSelectAction = 0;
  view.OnCmdMsg(kSelectViewAreaCommand, nullptr);
  EXPECT_FALSE(doc.CanUndo());
}

// A deskewed scan fitted into the view: thin near-vertical lines (2 and 3 pixels wide, turned
// 1.2 degrees so that they step one pixel sideways every 48 rows) stay whole when the page
// is reduced 4, 6 and 8 times, both painted whole and repainted in strips as a scroll does:
// every view row along each line shows ink there.
TEST_F(ViewRasterTest, ThinTurnedLinesStayWholeWhenThePageIsReduced) {
  const double slope = std::tan(1.2 * 3.14159265358979 / 180);
  for (int reduction : {4, 6, 8}) {
    SCOPED_TRACE(reduction);
    const int width = 200 * reduction, height = 150 * reduction;
    doc.m_pageWidth = 20 * reduction;  // mm, at 10 pixels a mm
    doc.m_pageHeight = 15 * reduction;
    CRasterLayer* layer = doc.Layer(0);
    ASSERT_TRUE(layer->Create(width, height, 254, 254));
    layer->m_empty = 0;
    struct Line {
      int x, thickness;
      double slope;
    };
    const Line lines[] = {{width / 6, 2, slope},
                          {width / 3, 3, -slope},
                          {width / 2, 2, -slope},
                          {2 * width / 3, 3, slope},
                          {5 * width / 6, 2, slope}};
    const int top = 20, bottom = height - 20;
    for (int y = top; y < bottom; ++y)
      for (const Line& l : lines) {
        const int x = l.x + static_cast<int>(std::floor((y - top) * l.slope));
        rastSetRowRun(layer->m_image, y, x, x + l.thickness - 1, 1);
      }
    view.OnCmdMsg(kZoomResetCommand, nullptr);
    ASSERT_TRUE(view.UpdateScrollSizes());
    const CDrawContext& ctx = view.Context();
    ASSERT_NEAR(ctx.m_imgPerDevX, reduction, 0.05);
    const qui::CPoint origin = view.LogicalToClient({ctx.m_page.left, ctx.m_page.top});
    view.Invalidate();
    const QImage whole = view.PixelBuffer()->copy();
    // The paper's colour: a page pixel far from every line.
    const QRgb white = whole.pixel(origin.x + static_cast<int>(width / 12 / ctx.m_imgPerDevX), origin.y + 5);
    // Repainted in strips of 7 rows onto blank paper.
    view.PixelBuffer()->fill(white);
    const qui::CRect client = view.GetViewRect();
    for (int y = 0; y < client.Height(); y += 7) view.InvalidateRect(qui::CRect(0, y, client.Width(), y + 7));
    const QImage strips = view.PixelBuffer()->copy();
    for (const QImage* painted : {&whole, &strips}) {
      SCOPED_TRACE(painted == &strips ? "in strips" : "whole");
      for (const Line& l : lines) {
        int gaps = 0;
        // View rows wholly within the lines' span of image rows.
        const int first = origin.y + static_cast<int>(std::ceil(top / ctx.m_imgPerDevY)) + 1;
        const int last = origin.y + static_cast<int>(std::floor(bottom / ctx.m_imgPerDevY)) - 2;
        for (int y = first; y <= last; ++y) {
          const double imageY = (y - origin.y + 0.5) * ctx.m_imgPerDevY;
          const double imageX = l.x + (imageY - top) * l.slope;
          const int x = origin.x + static_cast<int>(imageX / ctx.m_imgPerDevX);
          bool ink = false;
          for (int dx = -2; dx <= 2; ++dx) ink = ink || painted->pixel(x + dx, y) != white;
          gaps += !ink;
        }
        EXPECT_EQ(gaps, 0) << "the line from x " << l.x << ", " << l.thickness << " pixels wide, has " << gaps
                           << " rows of " << last - first + 1 << " without ink";
      }
    }
  }
}

// A running command at a step, that notes the preview switch at each feedback toggle.
class DragCommand : public testing::IdCommand {
 public:
  DragCommand(unsigned command, int step) {
    id = command;
    m_nStep = step;
  }
  int ToggleFeedback() override {
    toggles.push_back(DragPreview().active);
    return 1;
  }
  std::vector<int> toggles;
};

class DragImageTest : public ViewRasterTest {
 protected:
  void SetUp() override {
    ViewRasterTest::SetUp();
    // A selected line and a selected block of raster, dragged 10 mm down and 2 right.
    auto* line = new CFigLine;
    line->m_start = {5, 5};
    line->m_end = {35, 5};
    doc.m_figures.AddFigure(line);
    ASSERT_TRUE(doc.SelectFigure(0));
    for (int y = 40; y < 60; ++y) rastSetRowRun(doc.Layer(0)->m_image, y, 50, 99, 1);
    ASSERT_TRUE(doc.Layer(0)->SelectWindow(CDPoint(40, 30), CDPoint(110, 70), 0));
    DragPreviewState& preview = DragPreview();
    preview.base = {0, 0};
    preview.target = {2, 10};
    const CDrawContext& ctx = view.Context();
    ctx.WorldToDevice(0, 0, &preview.baseDevice);
    ctx.WorldToDevice(2, 10, &preview.targetDevice);
    preview.rop = R2_NOTXORPEN;
    view.Invalidate();
    before_ = view.PixelBuffer()->copy();
  }
  void TearDown() override {
    doc.m_cmdManager.m_main = nullptr;
    ViewRasterTest::TearDown();
  }
  bool Unchanged() { return *view.PixelBuffer() == before_; }
  // Whether the client pixel at world point p differs from the first picture.
  bool ChangedAt(CDPoint p) {
    qui::CPoint c;
    view.WorldToClient(p, &c);
    return view.PixelBuffer()->pixel(c.x, c.y) != before_.pixel(c.x, c.y);
  }
  QImage before_;
};

TEST_F(DragImageTest, AltSpaceShowsTheMovedSelectionAndASecondTakesItAway) {
  DragCommand command(33359, 1);
  doc.m_cmdManager.m_main = &command;
  ASSERT_TRUE(view.OnCmdMsg(kDragImageCommand, nullptr));
  EXPECT_EQ(DragPreview().active, 1);
  EXPECT_TRUE(ChangedAt({20, 15}));     // the line, moved
  EXPECT_TRUE(ChangedAt({9.5, 14.5}));  // the raster block (pixels 50..99 x 40..59), moved
  EXPECT_FALSE(ChangedAt({20, 25}));    // elsewhere
  EXPECT_FALSE(ChangedAt({20, 5.0}));   // the line where it is stays as it was
  ASSERT_TRUE(view.OnCmdMsg(kDragImageCommand, nullptr));
  EXPECT_EQ(DragPreview().active, 0);
  EXPECT_TRUE(Unchanged());
}

TEST_F(DragImageTest, OnlyCommandsWithADraggedImageDrawItAndOnlyFromTheirStep) {
  struct Case {
    unsigned id;
    int step;
    int activeBefore;
    bool drawn;
    int activeAfter;
  };
  const Case cases[] = {
      {33359, 0, 0, false, 0},  // waiting for its first point
      {33352, 2, 0, false, 0}, {33352, 3, 0, true, 1}, {33358, 1, 0, false, 0},
      {33358, 2, 0, true, 1},  {33369, 1, 0, true, 1}, {33389, 1, 0, false, 0},  // move and resize draws its own frame
      {33522, 1, 1, false, 0},  // any other command: the preview goes off
      {33613, 1, 0, false, 1},  // placing a drawing: its feedback in the other form
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " at step " << c.step);
    DragCommand command(c.id, c.step);
    doc.m_cmdManager.m_main = &command;
    DragPreview().active = static_cast<std::uint8_t>(c.activeBefore);
    ASSERT_TRUE(view.OnCmdMsg(kDragImageCommand, nullptr));
    EXPECT_EQ(!Unchanged(), c.drawn);
    EXPECT_EQ(DragPreview().active, c.activeAfter);
    EXPECT_EQ(command.toggles, c.id == 33613 ? (std::vector<int>{0, 1}) : std::vector<int>{});
    if (c.drawn) view.OnCmdMsg(kDragImageCommand, nullptr);  // taken away again
    ASSERT_TRUE(Unchanged());
  }
}

}  // namespace
}  // namespace quillarc
