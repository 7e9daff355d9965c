#include <functional>
#include <set>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "edit_fixture.h"
#include "figures/rasterlayer.h"
#include "qui/menu_testing.h"
#include "qui/text.h"
#include "raster_marks.h"
#include "rastkit/rastkit.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kVectorMode = 33486, kRasterMode = 33487, kSelectAll = 33481, kLine = 33521;

// Every item of a popup, its submenus' included.
void CollectItems(const qui::MenuItem& popup, std::vector<unsigned>* ids) {
  for (const qui::MenuItem& item : popup.children) {
    if (item.kind == qui::MenuItem::kItem) ids->push_back(item.id);
    if (item.kind == qui::MenuItem::kPopup) CollectItems(item, ids);
  }
}

class ContextMenu : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    layer_ = doc_->Layer(doc_->m_currentLayer);
    ASSERT_NE(layer_, nullptr);
    ASSERT_NE(layer_->m_image, nullptr);
    // As in an opened drawing, the default selection runs (a new one starts without a
    // command, and a right click there opens nothing).
    doc_->StartDefaultSelect();
  }
  // A right click in an empty part of the drawing; the caption of the popup it opened,
  // or "" when none opened.
  std::string RightClickMenu(CDPoint at = {150, 150}) {
    const std::size_t before = menusShown_.size();
    RightClick(at);
    return menusShown_.size() > before ? menusShown_.back().text : std::string();
  }
  // Chooses the item from the context menu as a user does: only an item the popup holds
  // and whose update handler enables it is taken.
  bool Choose(unsigned id, CDPoint at = {150, 150}) {
    const std::size_t before = menusShown_.size();
    bool offered = false;
    qui::SetPopupMenuAnswer([&](const qui::MenuItem& popup, qui::CPoint) {
      menusShown_.push_back(popup);
      std::vector<unsigned> ids;
      CollectItems(popup, &ids);
      offered = std::count(ids.begin(), ids.end(), id) > 0 && frame_->QueryCommandUI(id).enabled();
      return offered ? id : 0u;
    });
    RightClick(at);
    qui::SetPopupMenuAnswer([this](const qui::MenuItem& popup, qui::CPoint) {
      menusShown_.push_back(popup);
      return menuChoice_;
    });
    return menusShown_.size() > before && offered;
  }
  void SelectLineByClick(CDPoint on) {
    ASSERT_TRUE(Command(33457));
    Click(on);
  }
  std::vector<std::uint32_t> Page() { return PageWords(layer_->m_image); }
  std::pair<double, double> PageSize() {
    double w = 0, h = 0;
    layer_->GetImageSize(&w, &h);
    return {w, h};
  }

  CRasterLayer* layer_ = nullptr;
};

TEST_F(ContextMenu, RightClickOpensTheMenuOfTheSelectionModeAndWhatIsSelected) {
  AddLine({100, 100}, {200, 100});
  DrawMark(layer_, {300, 300});
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* caption;
  };
  const Case cases[] = {
      {"vector, nothing selected", [&] { ASSERT_TRUE(Command(kVectorMode)); }, "ベクタ編集"},
      {"vector, a line selected",
       [&] {
         SelectLineByClick({150, 100});
       },
       "選択ベクタ編集"},
      {"raster, no raster selection", [&] { ASSERT_TRUE(Command(kRasterMode)); }, "ラスタ編集"},
      {"raster, the page selected", [&] { ASSERT_TRUE(Command(kSelectAll)); }, "選択ラスタ編集"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    qui::PumpMessages();  // raster mode posts its area selection
    EXPECT_CP932_EQ(RightClickMenu(), c.caption);
  }
  // Deselecting all in vector mode brings the plain vector menu back.
  ASSERT_TRUE(Command(kVectorMode));
  qui::PumpMessages();
  SelectLineByClick({150, 100});
  ASSERT_EQ(doc_->m_selection.m_total, 1);
  ASSERT_TRUE(Choose(33483));
  EXPECT_EQ(doc_->m_selection.m_total, 0);
  EXPECT_CP932_EQ(RightClickMenu(), "ベクタ編集");
}

TEST_F(ContextMenu, OpensOnlyWhenNoCommandStepTakesTheRightButton) {
  ASSERT_TRUE(Command(kVectorMode));
  ASSERT_TRUE(Command(kLine));
  Click({50, 50});
  ASSERT_EQ(Step(), 1);
  // In the middle of a line the right button steps back.
  EXPECT_EQ(RightClickMenu(), "");
  EXPECT_EQ(Step(), 0);
  // At the first step it opens the menu, the line command still running.
  EXPECT_CP932_EQ(RightClickMenu(), "ベクタ編集");
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kLine);
  // The partial zoom at its first step ends on the right button, with no menu.
  ASSERT_TRUE(Command(kZoomAreaCommand));
  ASSERT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kZoomAreaCommand);
  EXPECT_EQ(RightClickMenu(), "");
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kLine);
}

TEST_F(ContextMenu, EveryItemReachesAHandlerAndShowsItsState) {
  const auto* resources = &qui::Resources();
  std::vector<unsigned> unhandled;
  for (unsigned menu : {103u, 104u, 105u, 106u}) {
    const auto* popups = resources->Menu(menu);
    ASSERT_TRUE(popups && !popups->empty()) << menu;
    std::vector<unsigned> ids;
    CollectItems(popups->front(), &ids);
    EXPECT_GT(ids.size(), 60u) << menu;
    for (unsigned id : ids) {
      qui::CCmdUI ui(id);
      if (!frame_->OnCmdMsg(id, &ui)) unhandled.push_back(id);
    }
  }
  EXPECT_TRUE(unhandled.empty()) << unhandled.size() << " items without a handler, first " << unhandled.front();

  // Vector mode: the default selection runs as the object selection and checks it; the
  // transforms wait for a selection; nothing to undo yet.
  AddLine({100, 100}, {200, 100});
  ASSERT_TRUE(Command(kVectorMode));
  EXPECT_CP932_EQ(RightClickMenu(), "ベクタ編集");
  EXPECT_TRUE(frame_->QueryCommandUI(33457).checked());
  EXPECT_TRUE(frame_->QueryCommandUI(kVectorMode).checked());
  EXPECT_FALSE(frame_->QueryCommandUI(kRasterMode).checked());
  EXPECT_FALSE(frame_->QueryCommandUI(33362).enabled());
  EXPECT_FALSE(frame_->QueryCommandUI(kUndo).enabled());
  EXPECT_FALSE(frame_->QueryCommandUI(33389).enabled());  // move and resize needs a selection
  SelectLineByClick({150, 100});
  EXPECT_CP932_EQ(RightClickMenu(), "選択ベクタ編集");
  EXPECT_TRUE(frame_->QueryCommandUI(33389).enabled());
  // A drawing command chosen from the menu runs and is checked there.
  ASSERT_TRUE(Choose(33522));
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), 33522u);
  EXPECT_TRUE(frame_->QueryCommandUI(33522).checked());
  EXPECT_FALSE(frame_->QueryCommandUI(33457).checked());
}

TEST_F(ContextMenu, DeleteAndUndoFromTheSelectedFiguresMenu) {
  AddLine({100, 100}, {200, 100});
  AddLine({100, 200}, {200, 200});
  ASSERT_TRUE(Command(kVectorMode));
  SelectLineByClick({150, 100});
  const std::vector<std::string> before = Figures();
  ASSERT_TRUE(Choose(33351));
  EXPECT_EQ(Figures(), std::vector<std::string>{before[1]});
  ASSERT_TRUE(Choose(kUndo));
  EXPECT_EQ(doc_->m_figures.GetCount(), 2);
  EXPECT_TRUE(frame_->QueryCommandUI(kRedo).enabled());
}

TEST_F(ContextMenu, PageTurnsOfTheImageSubmenu) {
  DrawMark(layer_, {200, 120});
  const std::vector<std::uint32_t> page = Page();
  const auto [w, h] = PageSize();
  ASSERT_NE(w, h);
  // A quarter turn swaps the sides; the other quarter turn takes it back exactly.
  ASSERT_TRUE(Choose(33421));
  EXPECT_EQ(PageSize(), std::make_pair(h, w));
  ASSERT_NE(Page(), page);
  ASSERT_TRUE(Choose(33423));
  EXPECT_EQ(PageSize(), std::make_pair(w, h));
  EXPECT_EQ(Page(), page);
  // Two quarter turns make the half turn; undo from the menu takes one turn back.
  ASSERT_TRUE(Choose(33421));
  ASSERT_TRUE(Choose(33421));
  const std::vector<std::uint32_t> twice = Page();
  ASSERT_TRUE(Choose(33423));
  ASSERT_TRUE(Choose(33423));
  ASSERT_EQ(Page(), page);
  ASSERT_TRUE(Choose(33424));
  EXPECT_EQ(PageSize(), std::make_pair(w, h));
  EXPECT_EQ(Page(), twice);
  EXPECT_NE(Page(), page);
  ASSERT_TRUE(Choose(kUndo));
  EXPECT_EQ(Page(), page);
}

TEST_F(ContextMenu, RasterSelectionMenuInvertsAndErases) {
  DrawMark(layer_, {200, 120});
  const std::vector<std::uint32_t> page = Page();
  ASSERT_TRUE(Command(kSelectAll));
  ASSERT_TRUE(layer_->HasSelection());
  EXPECT_CP932_EQ(RightClickMenu(), "選択ラスタ編集");
  // White and black invert of the layer (the selection goes), undone from the menu.
  ASSERT_TRUE(Choose(33764));
  const std::vector<std::uint32_t> inverted = Page();
  ASSERT_EQ(inverted.size(), page.size());
  EXPECT_NE(inverted, page);
  EXPECT_CP932_EQ(menusShown_.back().text, "選択ラスタ編集");
  ASSERT_TRUE(Choose(kUndo));
  EXPECT_CP932_EQ(menusShown_.back().text, "ラスタ編集");
  EXPECT_EQ(Page(), page);
  // The raster erase runs over the running command as the transparent one; at its first
  // step the right button ends it and opens no menu.
  ASSERT_TRUE(Command(kSelectAll));
  ASSERT_TRUE(Choose(kRasterEraseCommandId));
  EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), kRasterEraseCommandId);
  EXPECT_EQ(RightClickMenu(), "");
  EXPECT_NE(doc_->m_cmdManager.GetActiveCommandID(), kRasterEraseCommandId);
}

TEST_F(ContextMenu, AfterCancelPickTheMenuOffersNoSelectionCommands) {
  DrawMark(layer_, {200, 120});
  ASSERT_TRUE(Command(kSelectAll));
  ASSERT_TRUE(layer_->HasSelection());
  ASSERT_TRUE(frame_->SendCommand(33350));  // cancel pick
  EXPECT_FALSE(layer_->HasSelection());
  EXPECT_CP932_EQ(RightClickMenu(), "ラスタ編集");
  EXPECT_FALSE(frame_->QueryCommandUI(33763).enabled());  // the warp needs a raster selection
}

// The drawing and shape-editing commands in the window's menu bar.
class MainMenus : public EditTest {
 protected:
  // The top menu of the menu bar with the title, or null.
  QMenu* TopMenu(const char* title) {
    for (int i = 0; QMenu* menu = frame_->TopMenu(i); ++i)
      if (menu->title() == qui::ToQt(title)) return menu;
    return nullptr;
  }
};

TEST_F(MainMenus, DrawingAndShapeItemsStartTheirCommands) {
  QMenu* draw = TopMenu("描画(&D)");
  QMenu* shape = TopMenu("変形(&H)");
  ASSERT_NE(draw, nullptr);
  ASSERT_NE(shape, nullptr);
  struct Case {
    QMenu* menu;
    unsigned id;
    bool needsFigures;  // the shape edits wait for figures to edit
  };
  const Case cases[] = {
      {draw, 33567, false},  // three-point arc
      {draw, 33546, false},  // two-point circle
      {draw, 33592, false},  // aligned dimension, one level deeper
      {draw, 33600, false},  // marker
      {shape, 33744, true}, {shape, 33745, true}, {shape, 33746, true}, {shape, 33747, true},
      {shape, 33748, true}, {shape, 33749, true}, {shape, 33755, true}, {shape, 33750, true},
      {shape, 33752, true}, {shape, 33761, true}, {shape, 33751, true},
  };
  // An empty drawing: the drawing commands are offered, the shape edits are not.
  for (const Case& c : cases) {
    QAction* item = qui::testing::FindMenuItem(c.menu, c.id);
    ASSERT_NE(item, nullptr) << c.id;
    EXPECT_EQ(item->isEnabled(), !c.needsFigures) << c.id;
  }
  // With a line and a polyline in vector selection, a line selected, each item starts
  // its own command.
  AddLine({100, 100}, {200, 100});
  AddPoly({{100, 200}, {200, 200}, {200, 260}}, true);
  ASSERT_TRUE(Command(kVectorMode));
  ASSERT_TRUE(Command(33457));
  Click({150, 100});
  ASSERT_EQ(doc_->m_selection.m_total, 1);
  for (const Case& c : cases) {
    QAction* item = qui::testing::FindMenuItem(c.menu, c.id);
    ASSERT_NE(item, nullptr) << c.id;
    ASSERT_TRUE(item->isEnabled()) << c.id;
    item->trigger();
    qui::PumpMessages();
    EXPECT_EQ(doc_->m_cmdManager.GetActiveCommandID(), c.id) << item->text().toStdString();
  }
}

TEST_F(MainMenus, BothDrawingMenusHoldTheSameRunnableItems) {
  // The drawing's menu and the one with the link menu differ only by that menu.
  const auto* plain = qui::Resources().Menu(101);
  const auto* linked = qui::Resources().Menu(1067);
  ASSERT_TRUE(plain && linked);
  auto popup = [](const std::vector<qui::MenuItem>& menu, const char* title, int* at) -> const qui::MenuItem* {
    for (std::size_t i = 0; i < menu.size(); ++i)
      if (menu[i].text == title) {
        *at = static_cast<int>(i);
        return &menu[i];
      }
    return nullptr;
  };
  for (const char* title : {"描画(&D)", "変形(&H)"}) {
    SCOPED_TRACE(title);
    int atPlain = -1, atLinked = -1, atEdit = -1;
    const qui::MenuItem* a = popup(*plain, title, &atPlain);
    const qui::MenuItem* b = popup(*linked, title, &atLinked);
    ASSERT_TRUE(a && b);
    ASSERT_NE(popup(*plain, "編集(&E)", &atEdit), nullptr);
    EXPECT_GT(atPlain, atEdit);
    EXPECT_EQ(atPlain, atLinked);
    std::vector<unsigned> ids, linkedIds;
    CollectItems(*a, &ids);
    CollectItems(*b, &linkedIds);
    EXPECT_EQ(ids, linkedIds);
    for (unsigned id : ids) {
      qui::CCmdUI ui(id);
      EXPECT_TRUE(HasCommand(id) && frame_->OnCmdMsg(id, &ui)) << id;
    }
  }
}

}  // namespace
}  // namespace quillarc::testing
