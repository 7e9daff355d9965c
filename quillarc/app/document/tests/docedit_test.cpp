// The document's editing commands reached as the menus reach them: the update handler
// must enable the item, then the command runs through the document's routing. Each
// change is checked against the figures and pixels it must make, and one undo must give
// the drawing back exactly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "app/editparams.h"
#include "commands/commandtable.h"
#include "figures/figguide.h"
#include "figures/figtext.h"
#include "menu_fixture.h"
#include "qui/msgbox.h"
#include "shell/units.h"
#include "undo_fixture.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kCopy = 57634, kCut = 57635, kPaste = 57637, kDelete = 33351, kArray = 33357;
constexpr unsigned kRotateLeft = 33378, kRotateRight = 33379, kFlipVertical = 33380, kFlipHorizontal = 33381,
                   kFlipVerticalInPlace = 33382, kFlipHorizontalInPlace = 33383;
constexpr unsigned kGroup = 33384, kUngroup = 33385, kRasterize = 33386;
constexpr unsigned kUndo = 57643, kRedo = 57644;
constexpr int kRasterSelectTool = 33455, kObjectSelect = 33457, kEndPointMove = 33744, kMoveResize = 33389;

class DocEditTest : public UndoTest {
 protected:
  void SetUp() override {
    UndoTest::SetUp();
    InstallCommands();
    qui::SetMessageBoxAnswer([this](const std::string& text, const std::string&, unsigned) {
      messages_.push_back(text);
      return qui::IDOK;
    });
  }
  void TearDown() override {
    FigureClipboard().Clear();
    CImgPDoc::ClipboardKind() = 0;
    UndoTest::TearDown();
  }
  static bool Enabled(CImgPDoc* d, unsigned id) {
    qui::CCmdUI ui(id);
    d->OnCmdMsg(id, &ui);
    return ui.enabled();
  }
  bool Enabled(unsigned id) const { return Enabled(doc.get(), id); }
  // Sends the command as its menu item does, only while the item is enabled.
  static void Pick(CImgPDoc* d, unsigned id) {
    ASSERT_TRUE(Enabled(d, id)) << id;
    d->OnCmdMsg(id, nullptr);
  }
  void Pick(unsigned id) { Pick(doc.get(), id); }
  // A new drawing of one 96 x 64 pixel layer with ink and a raster window selected, a
  // raster selection tool running and nothing on the clipboard.
  void Fresh() {
    CImgPDoc::ClipboardKind() = 0;
    FigureClipboard().Clear();
    doc.reset();
    reditResetEngine();
    doc = std::make_unique<CImgPDoc>();
    MakeLayers(1);
    doc->m_minSelHalfSize = 0;
    RunCommand(kRasterSelectTool);
  }
  // count lines, the given ones selected in vector mode with object selection running.
  void FiguresSelected(int count, std::vector<int> selected) {
    doc->ClearRasterSelection();
    MakeFigures(count, std::move(selected));
    doc->m_selectionMode = 1;
    RunCommand(kObjectSelect);
  }
  void AddLine(CDPoint a, CDPoint b, bool selected = true) {
    auto* line = new CFigLine();
    line->m_start = a;
    line->m_end = b;
    ASSERT_TRUE(doc->m_figures.AddFigure(line));
    if (selected) doc->m_figures.SelectAt(doc->m_figures.GetCount() - 1, &doc->m_selection);
  }
  const CFigLine& LineAt(int i) const { return dynamic_cast<const CFigLine&>(*doc->m_figures.GetAt(i)); }
  // Black pixels of a layer's page and selection together.
  static int Ink(const CRasterLayer& layer) {
    const std::string text = PixelText(layer.m_image, layer.m_selImage);
    return static_cast<int>(std::count(text.begin(), text.end(), '#'));
  }
  static int Selected(const CRasterLayer& layer) {
    const std::string text = SelectionText(layer);
    return static_cast<int>(std::count(text.begin(), text.end(), '#'));
  }

  std::vector<std::string> messages_;
};

void ExpectPoint(CDPoint p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
}

TEST_F(DocEditTest, ItemsAreEnabledByTheSelectionTheModeAndTheRunningCommand) {
  const unsigned ids[] = {kCopy, kCut, kDelete, kPaste, kArray, kRotateLeft, kFlipHorizontal, kGroup, kUngroup, kRasterize};
  struct Case {
    const char* what;
    std::function<void()> set;
    const char* enabled;  // one flag per id above
  } cases[] = {
      {"vector mode, nothing selected", [this] { FiguresSelected(3, {}); }, "0000000000"},
      {"vector mode, two lines selected", [this] { FiguresSelected(3, {0, 1}); }, "1110111101"},
      {"vector mode, a group selected",
       [this] {
         FiguresSelected(3, {});
         doc->m_figures.MarkRunAsGroup(1, 2);
         doc->SelectFigure(1);
         doc->SelectFigure(2);
       },
       "1110111011"},
      {"vector mode, only a guide line selected",
       [this] {
         FiguresSelected(1, {});
         doc->m_figures.AddFigure(new CFigGuide());
         doc->SelectFigure(1);
       },
       "1110111000"},
      {"vector mode, end-point move running",
       [this] {
         FiguresSelected(3, {0, 1});
         RunCommand(kEndPointMove);
       },
       "0000111001"},
      {"raster mode, a window selected, raster on the clipboard", [] { CImgPDoc::ClipboardKind() = 1; },
       "1111111000"},
      {"raster mode, nothing selected, figures on the clipboard",
       [this] {
         doc->ClearRasterSelection();
         CImgPDoc::ClipboardKind() = 2;
       },
       "0001000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    c.set();
    std::string got;
    for (unsigned id : ids) got += Enabled(id) ? '1' : '0';
    EXPECT_EQ(got, c.enabled);
  }
}

TEST_F(DocEditTest, CutAndDeleteOfFiguresAreUndoneAndRedoneExactly) {
  for (unsigned id : {kCut, kDelete}) {
    SCOPED_TRACE(id);
    Fresh();
    FiguresSelected(4, {2, 3});
    const DocumentState before = State();
    Pick(id);
    ASSERT_EQ(doc->m_figures.GetCount(), 2);
    EXPECT_EQ(doc->m_selection.m_total, 0);
    EXPECT_EQ(CImgPDoc::ClipboardKind(), id == kCut ? 2 : 0);
    EXPECT_EQ(FigureClipboard().GetCount(), id == kCut ? 2 : 0);
    EXPECT_TRUE(doc->IsModified());
    const DocumentState after = State();
    Pick(kUndo);
    ExpectState(before);
    Pick(kRedo);
    ExpectState(after);
  }
}

TEST_F(DocEditTest, CutAndDeleteOfRasterAreUndoneExactly) {
  for (unsigned id : {kCut, kDelete}) {
    SCOPED_TRACE(id);
    Fresh();
    const DocumentState before = State();
    const int ink = Ink(*doc->Layer(0)), selected = Selected(*doc->Layer(0));
    ASSERT_GT(selected, 0);
    Pick(id);
    EXPECT_EQ(Ink(*doc->Layer(0)), ink - selected);
    EXPECT_EQ(CImgPDoc::ClipboardKind(), id == kCut ? 1 : 0);
    Pick(kUndo);
    ExpectState(before);
  }
}

TEST_F(DocEditTest, CopiedFiguresArePastedIntoAnotherDrawingOnItsCurrentLayer) {
  Fresh();
  FiguresSelected(3, {1});
  const DocumentState source = State();
  Pick(kCopy);
  EXPECT_EQ(CImgPDoc::ClipboardKind(), 2);
  EXPECT_FALSE(doc->IsModified());

  // The second drawing: two layers, the second current, in raster mode.
  std::unique_ptr<CImgPDoc> first = std::exchange(doc, std::make_unique<CImgPDoc>());
  MakeLayers(2);
  doc->m_minSelHalfSize = 0.5;
  doc->SetCurrentLayer(1, 0);
  const DocumentState empty = State();
  Pick(kPaste);
  EXPECT_EQ(doc->m_selectionMode, 1);
  ASSERT_EQ(doc->m_figures.GetCount(), 1);
  EXPECT_EQ(doc->m_selection.m_total, 1);
  EXPECT_EQ(doc->GetCurrentCommandId(), kMoveResize);
  EXPECT_EQ(doc->m_figures.GetAt(0)->GetLayer(), 1);
  EXPECT_EQ(doc->m_figures.GetAt(0)->GetColour(), doc->Layer(1)->m_colour);
  // On a page of the same size the copy is set off by the margin so that it shows.
  ExpectPoint(LineAt(0).m_start, 1.5, 1.5);
  ExpectPoint(LineAt(0).m_end, 11.5, 1.5);
  Pick(kUndo);
  ExpectState(empty);
  // The source drawing did not change.
  std::swap(doc, first);
  ExpectState(source);
  first.reset();
}

TEST_F(DocEditTest, CopiedRasterIsPastedIntoAnotherDrawingInRasterMode) {
  Fresh();
  const int selected = Selected(*doc->Layer(0));
  Pick(kCopy);
  EXPECT_EQ(CImgPDoc::ClipboardKind(), 1);
  std::unique_ptr<CImgPDoc> first = std::exchange(doc, std::make_unique<CImgPDoc>());
  MakeLayers(1);
  RunCommand(kRasterSelectTool);
  doc->ClearRasterSelection();
  doc->Layer(0)->SelectAll(0, 0);
  doc->m_undo.Clear();
  Pick(kDelete);  // a blank page
  doc->m_selectionMode = 1;
  const DocumentState blank = State();
  ASSERT_EQ(Ink(*doc->Layer(0)), 0);
  Pick(kPaste);
  EXPECT_EQ(doc->m_selectionMode, 0);
  EXPECT_EQ(Selected(*doc->Layer(0)), selected);
  EXPECT_EQ(Ink(*doc->Layer(0)), selected);
  Pick(kUndo);
  EXPECT_EQ(Ink(*doc->Layer(0)), 0);
  EXPECT_EQ(State().pages, blank.pages);
  first.reset();
}

TEST_F(DocEditTest, QuarterTurnsAndMirrorsMoveTheFiguresAndUndoExactly) {
  // Two lines whose extent (0, 1)-(10, 5) has its centre at (5, 3); the page is 12 x 8 mm.
  struct Case {
    unsigned id;
    CDPoint a0, a1, b0, b1;  // the long line, then the short one
  } cases[] = {
      // Anticlockwise as seen, y down the page: (dx, dy) about the centre becomes (dy, -dx).
      {kRotateLeft, {3, 8}, {3, -2}, {7, 8}, {7, 6}},
      {kRotateRight, {7, -2}, {7, 8}, {3, -2}, {3, 0}},
      {kFlipVertical, {0, 7}, {10, 7}, {0, 3}, {2, 3}},
      {kFlipHorizontal, {12, 1}, {2, 1}, {12, 5}, {10, 5}},
      {kFlipVerticalInPlace, {0, 5}, {10, 5}, {0, 1}, {2, 1}},
      {kFlipHorizontalInPlace, {10, 1}, {0, 1}, {10, 5}, {8, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Fresh();
    FiguresSelected(1, {});
    AddLine({0, 1}, {10, 1});
    AddLine({0, 5}, {2, 5});
    // What the user copied stays on the clipboard whatever the command moves.
    Pick(kCopy);
    const DocumentState before = State();
    Pick(c.id);
    ASSERT_EQ(doc->m_figures.GetCount(), 3);
    EXPECT_EQ(doc->m_selection.m_total, 2);
    ExpectPoint(LineAt(1).m_start, c.a0.x, c.a0.y);
    ExpectPoint(LineAt(1).m_end, c.a1.x, c.a1.y);
    ExpectPoint(LineAt(2).m_start, c.b0.x, c.b0.y);
    ExpectPoint(LineAt(2).m_end, c.b1.x, c.b1.y);
    Pick(kUndo);
    ExpectState(before);
    ASSERT_EQ(FigureClipboard().GetCount(), 2);
    ExpectPoint(dynamic_cast<const CFigLine&>(*FigureClipboard().GetAt(0)).m_start, 0, 1);
  }
}

TEST_F(DocEditTest, NothingSelectedTurnsNothingAndLeavesTheDrawingUnmodified) {
  Fresh();
  FiguresSelected(2, {});
  for (unsigned id = kRotateLeft; id <= kFlipHorizontalInPlace; ++id) doc->OnCmdMsg(id, nullptr);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(doc->m_undo.CanUndo());
}

TEST_F(DocEditTest, RasterTurnsAndMirrorsUndoExactlyAndInPlaceMirrorsKeepTheSelectionWhereItWas) {
  for (unsigned id = kRotateLeft; id <= kFlipHorizontalInPlace; ++id) {
    SCOPED_TRACE(id);
    Fresh();
    gExtents was{};
    ASSERT_TRUE(doc->Layer(0)->GetBounds(&was));
    const DocumentState before = State();
    Pick(id);
    EXPECT_NE(State().pages, before.pages);
    EXPECT_EQ(doc->m_undo.GetRecord()->GetKind(), id <= kRotateRight ? UndoRasterRotate : UndoRasterFlip);
    if (id == kFlipVerticalInPlace || id == kFlipHorizontalInPlace) {
      gExtents now{};
      ASSERT_TRUE(doc->Layer(0)->GetBounds(&now));
      EXPECT_NEAR(now.xmin, was.xmin, 1);
      EXPECT_NEAR(now.ymin, was.ymin, 1);
      EXPECT_NEAR(now.xmax, was.xmax, 1);
      EXPECT_NEAR(now.ymax, was.ymax, 1);
    }
    Pick(kUndo);
    ExpectState(before);
  }
}

// Runs the array copy command with its dialog filled in as given and OK pressed.
void RunArrayDialog(CImgPDoc* doc, const char* columns, const char* rows, const char* xPitch, const char* yPitch) {
  bool shown = false;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    shown = true;
    auto type = [&](unsigned id, const char* text) {
      for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        if (edit->property("qui.ctrlId").toUInt() == id) edit->setText(QString::fromUtf8(text));
    };
    type(kCtrlArrayCountX, columns);
    type(kCtrlArrayCountY, rows);
    type(kCtrlArraySpacingX, xPitch);
    type(kCtrlArraySpacingY, yPitch);
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      if (button->property("qui.ctrlId").toUInt() == qui::IDOK) button->click();
  });
  doc->OnCmdMsg(kArray, nullptr);
  EXPECT_TRUE(shown) << "the array copy dialog did not open";
}

TEST_F(DocEditTest, ArrayCopyOfFiguresStopsAtThePageEdgesAndUndoesExactly) {
  Fresh();
  SetDisplayUnit(kUnitMm);
  FiguresSelected(1, {});
  AddLine({1, 6}, {3, 6});
  const DocumentState before = State();
  ASSERT_TRUE(Enabled(kArray));
  // 10 columns 2 mm apart from x 1 on a 12 mm page: those starting at 1 .. 11 (6); 4 rows
  // 2.5 mm up the page from y 6: those starting at 6, 3.5 and 1 (3).
  RunArrayDialog(doc.get(), "10", "4", "2", "2.5");
  ASSERT_EQ(doc->m_figures.GetCount(), 2 + 6 * 3 - 1);
  EXPECT_EQ(doc->m_selection.m_total, 17);
  EXPECT_FALSE(doc->m_figures.GetAt(1)->IsSelected());
  std::set<std::pair<double, double>> cells;
  for (int i = 2; i < doc->m_figures.GetCount(); ++i) {
    EXPECT_NEAR(LineAt(i).m_end.x - LineAt(i).m_start.x, 2, 1e-9);
    cells.emplace(LineAt(i).m_start.x, LineAt(i).m_start.y);
  }
  std::set<std::pair<double, double>> expected;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 3; ++j)
      if (i || j) expected.emplace(1 + 2.0 * i, 6 - 2.5 * j);
  EXPECT_EQ(cells, expected);
  EXPECT_TRUE(doc->IsModified());
  Pick(kUndo);
  EXPECT_EQ(doc->m_figures.GetCount(), 2);
  doc->SelectFigure(1);  // the copy deselected its source
  ExpectState(before);
}

TEST_F(DocEditTest, ArrayCopyOfRasterRepeatsTheSelectionAtEachPitchAndUndoesExactly) {
  Fresh();
  SetDisplayUnit(kUnitMm);
  CRasterLayer& layer = *doc->Layer(0);
  // A small selection: one mark alone on the layer.
  doc->ClearRasterSelection();
  layer.SelectAll(0, 0);
  doc->OnCmdMsg(kDelete, nullptr);
  for (int y = 30; y < 34; ++y) rastSetRowRun(layer.m_image, y, 4, 9, 1);
  rastSetRowRun(layer.m_image, 40, 4, 4, 1);
  ASSERT_TRUE(layer.SelectWindow(CDPoint(0, 20), CDPoint(20, 50), 0));
  const std::string mark = PixelText(layer.m_image, layer.m_selImage);
  const DocumentState before = State();
  // 16 pixels at 200 dpi is 2.032 mm; 3 columns and 2 rows.
  RunArrayDialog(doc.get(), "3", "2", "2.032", "2.032");
  const std::string now = PixelText(layer.m_image, layer.m_selImage);
  // Every black pixel of the mark is black at each cell's offset, and nothing else is.
  const std::size_t rowLength = now.find('\n', now.find('\n') + 1) - now.find('\n');
  int expectedInk = 0;
  for (std::size_t at = mark.find('\n') + 1; at < mark.size(); ++at) {
    if (mark[at] != '#') continue;
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 2; ++l) {
        ++expectedInk;
        const std::ptrdiff_t shifted = static_cast<std::ptrdiff_t>(at) + 16 * k -
                                       16 * l * static_cast<std::ptrdiff_t>(rowLength);
        EXPECT_EQ(now[static_cast<std::size_t>(shifted)], '#') << "cell " << k << ", " << l;
      }
  }
  EXPECT_EQ(Ink(layer), expectedInk);
  const DocumentState after = State();
  Pick(kUndo);
  EXPECT_EQ(State().pages, before.pages);
  Pick(kRedo);
  EXPECT_EQ(State().pages, after.pages);
}

TEST_F(DocEditTest, GroupAndUngroupRunDuringSelectionToolsAndUndoExactly) {
  Fresh();
  FiguresSelected(4, {0, 2});
  RunCommand(0);
  EXPECT_FALSE(Enabled(kGroup)) << "no selection tool runs";
  RunCommand(kObjectSelect);
  Pick(kGroup);
  // The members end the list as one run, head first, no longer selected.
  ASSERT_EQ(doc->m_figures.GetCount(), 4);
  EXPECT_TRUE(doc->m_figures.GetAt(2)->IsGroupHead());
  EXPECT_TRUE(doc->m_figures.GetAt(3)->IsGroupMember());
  ExpectPoint(LineAt(2).m_start, 0, 0);
  ExpectPoint(LineAt(3).m_start, 2, 2);
  EXPECT_EQ(doc->m_selection.m_total, 0);
  EXPECT_EQ(doc->m_undo.GetRecord()->GetKind(), UndoGroup);

  doc->SelectFigure(2);
  doc->SelectFigure(3);
  const DocumentState grouped = State();
  EXPECT_FALSE(Enabled(kGroup));
  Pick(kUngroup);
  EXPECT_FALSE(doc->m_figures.GetAt(2)->IsGrouped());
  EXPECT_FALSE(doc->m_figures.GetAt(3)->IsGrouped());
  Pick(kUndo);
  ExpectState(grouped);
}

TEST_F(DocEditTest, RasterisingDrawsTheSelectedFiguresAndTextsIntoTheLayerAndUndoesExactly) {
  Fresh();
  doc->ClearRasterSelection();
  CRasterLayer& layer = *doc->Layer(0);
  layer.SelectAll(0, 0);
  doc->OnCmdMsg(kDelete, nullptr);  // a blank page
  doc->m_undo.Clear();
  FiguresSelected(0, {});
  AddLine({0, 0}, {12, 8}, false);  // not selected: stays a figure
  ASSERT_TRUE(doc->m_figures.AddFigure(new CFigGuide()));
  AddLine({1, 2}, {10, 2});
  auto* text = new CFigText;
  text->m_text = "AB";
  text->m_height = 3;
  text->m_width = 4;
  text->m_position = CDPoint(2, 7);
  ASSERT_TRUE(doc->m_figures.AddFigure(text));
  doc->SelectFigure(3);
  const DocumentState before = State();
  Pick(kRasterize);
  EXPECT_TRUE(messages_.empty());
  // The line and the text left the list; the other line and the guide line stay.
  ASSERT_EQ(doc->m_figures.GetCount(), 2);
  EXPECT_EQ(doc->m_figures.GetAt(0)->GetType(), kFigLine);
  EXPECT_EQ(doc->m_figures.GetAt(1)->GetType(), kFigGuide);
  EXPECT_EQ(Selected(layer), 0);
  // The line's row (2 mm: pixel row 15 or 16) is black from x 1 to 10 mm.
  const std::string page = PixelText(layer.m_image);
  const std::size_t row = page.find('\n') + 1, width = 97;
  for (int x = 10; x < 76; x += 5) {
    const char a = page[row + 15 * width + static_cast<std::size_t>(x)];
    const char b = page[row + 16 * width + static_cast<std::size_t>(x)];
    EXPECT_TRUE(a == '#' || b == '#') << "column " << x;
  }
  // The text's ink lies about its place (2 mm across, 7 mm down: pixels 16, 55), black on
  // white, not a page inverted around white letters.
  int textInk = 0, elsewhere = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) {
      if (page[row + static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] != '#') continue;
      const bool inBox = x < 56 && y >= 24;
      const bool onLine = y >= 14 && y <= 17;
      if (inBox && !onLine) ++textInk;
      if (!inBox && !onLine) ++elsewhere;
    }
  EXPECT_GT(textInk, 10);
  EXPECT_EQ(elsewhere, 0) << page;
  EXPECT_LT(textInk, 96 * 40 / 4) << page;
  Pick(kUndo);
  ExpectState(before);
  Pick(kRedo);
  EXPECT_EQ(doc->m_figures.GetCount(), 2);
  EXPECT_EQ(PixelText(layer.m_image, layer.m_selImage), page);
}

// The Edit menu of a drawing's window, its items picked as a user picks them.
class EditMenu : public MenuTest {
 protected:
  void TearDown() override {
    FigureClipboard().Clear();
    CImgPDoc::ClipboardKind() = 0;
    MenuTest::TearDown();
  }
};

TEST_F(EditMenu, CutPasteDeleteAndUndoOfAFigure) {
  constexpr int kEditMenu = 1;
  InstallCommands();
  Start();
  Frame()->SendCommand(qui::ID_FILE_NEW);
  qui::PumpMessages();
  CImgPDoc* doc = Active();
  ASSERT_NE(doc, nullptr);
  auto* line = new CFigLine();
  line->m_start = CDPoint(10, 10);
  line->m_end = CDPoint(40, 10);
  ASSERT_TRUE(doc->m_figures.AddFigure(line));
  doc->m_selectionMode = 1;
  doc->SelectFigure(0);
  QAction* paste = Item(kPaste, kEditMenu);
  ASSERT_NE(paste, nullptr);
  EXPECT_FALSE(paste->isEnabled());
  Pick(kCut, kEditMenu);
  EXPECT_EQ(doc->m_figures.GetCount(), 0);
  Pick(kPaste, kEditMenu);
  ASSERT_EQ(doc->m_figures.GetCount(), 1);
  EXPECT_TRUE(doc->m_figures.GetAt(0)->IsSelected());
  Pick(kDelete, kEditMenu);
  EXPECT_EQ(doc->m_figures.GetCount(), 0);
  Pick(kUndo, kEditMenu);
  EXPECT_EQ(doc->m_figures.GetCount(), 1);
  doc->SetModifiedFlag(0);
}

}  // namespace
}  // namespace quillarc::testing
