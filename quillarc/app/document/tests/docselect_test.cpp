// The document's selection commands as the menus, toolbars and keys send them: through the
// document's command routing (the command manager first) with the real selection
// commands and the real raster engine, their menu states as a table, and the keys of the
// main frame that reach them.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <algorithm>
#include <functional>

#include "app/programservices.h"
#include "commands/commandtable.h"
#include "figures/figtext.h"
#include "figures/rasterlayer.h"
#include "menu_fixture.h"
#include "qui/cmdtarget.h"
#include "raster/redit.h"
#include "shell/settings.h"
#include "undo_fixture.h"

namespace quillarc {
namespace {

constexpr unsigned kSelectAll = 33481, kEscape = 33482, kSelectNone = 33483;
constexpr unsigned kAddMode = 33484, kRemoveMode = 33485, kCutMode = 33489, kVectorizeMode = 33490;
constexpr unsigned kDeselectAll = 33730, kRasterColour = 33885;
constexpr unsigned kVectorModeCmd = 33486, kSizeFilterCmd = 33488;
// These two are not sent by the tests; they are compared with the running command to see which
// tool a selection command left active.
constexpr unsigned kObjectSelect = 33457, kRectAreaSelect = 33458;

struct MenuState {
  bool enabled;
  int checked;
  // Compares both members, so a table row fails when either the enabled state or the check mark
  // differs.
  bool operator==(const MenuState&) const = default;
};

// Runs the selection commands against the fixture's document with the command table and program
// services installed. Send executes a command, Probe only asks for its menu state, and the two
// index readers show a selection from its two records: the marks on the figures and the document's
// selection set.
class SelectCommands : public testing::UndoTest {
 protected:
  void SetUp() override {
    UndoTest::SetUp();
    InstallCommands();
    active_ = doc.get();
    // The lambda captures nothing and reads active_ on each call, so a test that replaces doc must
    // assign active_ again or the services keep answering for the old document.
    InstallProgramServices([] { return active_; });
    GeneralSetting() = GeneralSettings{};
  }
  void TearDown() override {
    // Commands are ended while the document and its command manager still exist, before the base
    // class tears down.
    doc->m_cmdManager.EndCommand(1, 0);
    doc->m_cmdManager.EndCommand(0, 0);
    // The colour options live outside the document, so a changed value would otherwise reach the
    // next test.
    ColorOptionSetting() = ColorOptions{};
    UndoTest::TearDown();
  }
  // A null CCmdUI means execute. The ASSERT leaves only this helper, so the calling test carries
  // on after a refused command.
  void Send(unsigned id) { ASSERT_TRUE(doc->OnCmdMsg(id, nullptr)) << id; }
  // Passing a CCmdUI turns the call into an update pass: the state is filled in and the command
  // does not run.
  MenuState Probe(unsigned id) {
    qui::CCmdUI ui(id);
    EXPECT_TRUE(doc->OnCmdMsg(id, &ui)) << id;
    return {ui.enabled(), ui.checked()};
  }
  // Selected figure indices, read from the figures' own marks.
  std::vector<int> MarkedFigures() const {
    std::vector<int> marked;
    for (int i = 0; i < doc->m_figures.GetCount(); ++i)
      if (doc->m_figures.GetAt(i)->IsSelected()) marked.push_back(i);
    return marked;
  }
  // Sorted, because MarkedFigures returns ascending indices and the comparison must not depend on
  // the order of picking.
  std::vector<int> SetFigures() const {
    std::vector<int> set(doc->m_selection.m_indices.begin(), doc->m_selection.m_indices.end());
    std::sort(set.begin(), set.end());
    return set;
  }
  // Records the engine commands the layer sends while it lives.
  std::vector<std::int32_t> codes_;
  // Each code is noted and then passed to the real engine, so recording does not change the
  // result. codes_ is declared first and therefore outlives this recorder.
  ScopedRasterEditEntry recorder_{[this](std::int32_t code, void* record) {
    codes_.push_back(code);
    return RasterEdit(code, record);
  }};
};

TEST_F(SelectCommands, MenuStatesFollowTheModeTheLayerAndTheFlags) {
  MakeLayers(1);
  struct Case {
    const char* what;
    // Applied to a fresh document before the probe; null leaves that document as it is.
    std::function<void(CImgPDoc&)> set;
    unsigned id;
    MenuState expected;
  };
  const auto vector = [](CImgPDoc& d) { d.m_selectionMode = 1; };
  const auto emptyLayer = [](CImgPDoc& d) { d.Layer(0)->m_empty = 1; };
  // A selection holds its ink apart from the page image, so it is cleared first and the image
  // wiped afterwards.
  const auto white = [](CImgPDoc& d) {
    d.ClearSelection(0);
    rastClearImage(d.Layer(0)->m_image);
  };
  // In raster mode select-all needs a layer that is not empty and a sub-mode other than 2. In
  // vector mode it depends on the figures, and an empty layer does not matter. The check mark is
  // independent of the enabled state: on a white page add mode is disabled but still checked,
  // because the check follows the remove flag.
  const Case cases[] = {
      {"raster page", nullptr, kSelectAll, {true, 0}},
      {"raster page", nullptr, kSelectNone, {true, 0}},
      {"empty layer", emptyLayer, kSelectAll, {false, 0}},
      {"select-and-vectorise", [](CImgPDoc& d) { d.m_rasterSelectAction = 2; }, kSelectAll, {false, 0}},
      {"select-and-vectorise", [](CImgPDoc& d) { d.m_rasterSelectAction = 2; }, kSelectNone, {false, 0}},
      {"select-and-cut", [](CImgPDoc& d) { d.m_rasterSelectAction = 1; }, kSelectAll, {true, 0}},
      {"vector, no figures", vector, kSelectAll, {false, 0}},
      {"vector, figures",
       [&](CImgPDoc& d) {
         d.m_selectionMode = 1;
         MakeFigures(1);
       },
       kSelectNone,
       {true, 0}},
      {"vector, figures, empty layer",
       [&](CImgPDoc& d) {
         d.m_selectionMode = 1;
         d.Layer(0)->m_empty = 1;
         MakeFigures(1);
       },
       kSelectAll,
       {true, 0}},
      {"ink, add mode", nullptr, kAddMode, {true, 1}},
      {"white page", white, kAddMode, {false, 1}},
      {"remove flag", [](CImgPDoc& d) { d.m_removeSelect = 1; }, kAddMode, {true, 0}},
      {"raster selection", nullptr, kRemoveMode, {true, 0}},
      {"raster selection, remove flag", [](CImgPDoc& d) { d.m_removeSelect = 1; }, kRemoveMode, {true, 1}},
      {"no raster selection", [](CImgPDoc& d) { d.ClearSelection(0); }, kRemoveMode, {false, 0}},
      {"sub-mode 0", nullptr, kCutMode, {true, 0}},
      {"sub-mode 1", [](CImgPDoc& d) { d.m_rasterSelectAction = 1; }, kCutMode, {true, 1}},
      {"sub-mode 1", [](CImgPDoc& d) { d.m_rasterSelectAction = 1; }, kVectorizeMode, {true, 0}},
      {"sub-mode 2", [](CImgPDoc& d) { d.m_rasterSelectAction = 2; }, kVectorizeMode, {true, 1}},
      {"layer colours", nullptr, kRasterColour, {true, 0}},
      {"system colour", [](CImgPDoc&) { ColorOptionSetting().rasterFigureColor = 1; }, kRasterColour, {true, 1}},
      {"any", nullptr, kEscape, {true, 0}},
      {"any", nullptr, kDeselectAll, {true, 0}},
  };
  for (const Case& c : cases) {
    // Each row starts from its own document, so active_ has to be pointed at it again.
    FreshRasterDocument();
    active_ = doc.get();
    // The row without figures expects a disabled command, so nothing the fixture may have put
    // there can stay.
    doc->m_figures.Clear();
    doc->m_selection.Clear();
    ColorOptionSetting() = ColorOptions{};
    if (c.set) c.set(*doc);
    EXPECT_EQ(Probe(c.id), c.expected) << c.what << ", command " << c.id;
  }
}

TEST_F(SelectCommands, SelectAllInVectorModeTakesVisibleFiguresAndSelectNoneDropsThem) {
  MakeLayers(3);
  MakeFigures(6);  // layers 0, 1, 2, 0, 1, 2
  // With its flags at 0 layer 1 is hidden, which leaves out figures 1 and 4 and gives 0, 2, 3 and
  // 5 below.
  doc->Layer(1)->m_flags = 0;
  Send(kVectorModeCmd);
  ASSERT_EQ(doc->m_selectionMode, 1);
  Send(kSelectAll);
  EXPECT_EQ(MarkedFigures(), (std::vector<int>{0, 2, 3, 5}));
  EXPECT_EQ(SetFigures(), MarkedFigures());
  // Selecting all also starts the object selection tool, so the picked figures can be worked on at
  // once.
  EXPECT_EQ(doc->GetCurrentCommandId(), static_cast<int>(kObjectSelect));
  Send(kSelectNone);
  EXPECT_TRUE(MarkedFigures().empty());
  EXPECT_TRUE(doc->m_selection.m_indices.empty());
}

TEST_F(SelectCommands, SelectAllWithTheSizeFilterTakesOnlySmallUngroupedNonTextFigures) {
  MakeLayers(1);
  // The limit is 5 by 5: lines of length 3, 2, 2 and 4 fit, the one of length 20 does not.
  GeneralSetting().speckleWidth = GeneralSetting().speckleHeight = 5.0;
  auto line = [&](double x, double length) {
    auto* figure = new CFigLine();
    figure->m_start = CDPoint(x, 0);
    figure->m_end = CDPoint(x + length, 0);
    doc->m_figures.AddFigure(figure);
  };
  line(0, 3);    // 0 small
  line(10, 20);  // 1 too long
  auto* text = new CFigText();
  text->m_text = "A";
  // At 2 by 2 the text is within the limit, so it can only be left out for being text.
  text->m_width = text->m_height = 2;
  doc->m_figures.AddFigure(text);  // 2 small text
  line(40, 2);                     // 3, 4 a small group
  line(45, 2);
  // Both lines are 2 long and would pass the size test; being in a group is what excludes them.
  doc->m_figures.MarkRunAsGroup(3, 4);
  line(60, 4);  // 5 small
  Send(kVectorModeCmd);
  Send(kSizeFilterCmd);
  ASSERT_EQ(doc->m_filterSelect, 1);
  // A long figure picked before the filtered select-all does not stay half selected.
  doc->SelectFigure(1);
  Send(kSelectAll);
  EXPECT_EQ(MarkedFigures(), (std::vector<int>{0, 5}));
  EXPECT_EQ(SetFigures(), MarkedFigures());
}

TEST_F(SelectCommands, SelectAllInRasterModeTakesThePageWithTheRectangleTool) {
  MakeLayers(1);
  // Starting without a selection makes sure that the one found below came from the command.
  doc->ClearSelection(0);
  Send(kSelectAll);
  EXPECT_EQ(doc->GetCurrentCommandId(), static_cast<int>(kRectAreaSelect));
  ASSERT_TRUE(doc->Layer(0)->HasSelection());
  // Every ink pixel is in the selection, none is left on the page.
  EXPECT_TRUE(rastImageIsAllWhite(doc->Layer(0)->m_image));
  // Outside select-and-vectorise mode the ink is only selected, not converted to figures.
  EXPECT_EQ(doc->m_figures.GetCount(), 0);
}

TEST_F(SelectCommands, SelectAllInSelectAndVectoriseModeConvertsThePageAsOneUndoStep) {
  FreshScanDocument();
  active_ = doc.get();
  doc->m_figures.Clear();
  doc->m_selection.Clear();
  doc->ClearSelection(0);
  // With the history empty, the record found later must be the one made by the conversion.
  doc->m_undo.Clear();
  const testing::DocumentState before = State();
  Send(kVectorizeMode);
  ASSERT_EQ(doc->m_rasterSelectAction, 2);
  // The menu item is disabled in this mode; the command itself still converts the page.
  Send(kSelectAll);
  ASSERT_GT(doc->m_figures.GetCount(), 10);
  ASSERT_NE(doc->m_undo.GetRecord(), nullptr);
  EXPECT_EQ(doc->m_undo.GetRecord()->GetKind(), UndoVectorize);
  EXPECT_TRUE(doc->IsModified());
  // A single Undo has to remove all the new figures and restore the raster, which shows that the
  // conversion was recorded as one step.
  ASSERT_TRUE(doc->m_undo.Undo());
  ExpectState(before);
}

TEST_F(SelectCommands, EscapeEndsTheSubModeAndTheFilterAndStartsTheDefaultSelection) {
  MakeLayers(1);
  MakeFigures(3);
  Send(kVectorModeCmd);
  Send(kSizeFilterCmd);
  ASSERT_EQ(doc->m_filterSelect, 1);
  doc->SelectFigure(1);
  // Setting the field directly leaves vector mode and the picked figure untouched; sending the
  // vectorise command would switch to raster and deselect.
  doc->m_rasterSelectAction = 1;
  ASSERT_TRUE(doc->m_undo.CreateRecord(UndoImageInvert, nullptr, 0));
  doc->m_undo.FinishRecord(1);
  // A running command gets Esc before the document does, so it is ended first.
  doc->m_cmdManager.EndCommand(0, 0);
  Send(kEscape);
  EXPECT_EQ(doc->m_rasterSelectAction, 0);
  EXPECT_EQ(doc->m_filterSelect, 0);
  EXPECT_TRUE(MarkedFigures().empty());
  // In vector mode Esc also drops the finished record, so there is nothing left to undo.
  EXPECT_EQ(doc->m_undo.GetRecord(), nullptr);
  EXPECT_EQ(doc->GetCurrentCommandId(), static_cast<int>(kObjectSelect));

  // Raster mode: the engine's speckle selection ends, the sub-mode stays.
  FreshRasterDocument();
  active_ = doc.get();
  doc->ClearSelection(0);
  doc->m_rasterSelectAction = 2;
  Send(kSizeFilterCmd);
  ASSERT_EQ(doc->m_filterSelect, 1);
  // Emptied here so that a REDIT_SPECK_END found below can only come from Esc.
  codes_.clear();
  Send(kEscape);
  EXPECT_EQ(doc->m_rasterSelectAction, 2);
  EXPECT_EQ(doc->m_filterSelect, 0);
  EXPECT_NE(std::find(codes_.begin(), codes_.end(), REDIT_SPECK_END), codes_.end());
  EXPECT_EQ(doc->GetCurrentCommandId(), static_cast<int>(kObjectSelect));
}

// A running command that answers Esc itself.
class EscapeTaker : public testing::IdCommand {
 public:
  // Returning true keeps Esc from reaching the document, for update passes too, but only a real
  // run is counted. Other commands return false and travel on.
  bool OnCmdMsg(unsigned command, qui::CCmdUI* ui) override {
    if (command != kEscape) return false;
    if (!ui) ++taken;
    return true;
  }
  int taken = 0;
};

TEST_F(SelectCommands, ARunningCommandTakesEscapeBeforeTheDocument) {
  MakeLayers(1);
  auto* command = new EscapeTaker;  // the manager's from here on
  command->id = 33521;
  doc->m_cmdManager.m_main = command;
  Send(kEscape);
  EXPECT_EQ(command->taken, 1);
  // The selection is still there, so the document's own Esc handling did not run.
  EXPECT_TRUE(doc->Layer(0)->HasSelection());
  EXPECT_EQ(doc->GetCurrentCommandId(), 33521);
}

TEST_F(SelectCommands, SelectAndVectoriseModeDeselectsDropsTheHistoryAndSwitchesToRaster) {
  MakeLayers(1);
  MakeFigures(2);
  Send(kVectorModeCmd);
  doc->SelectFigure(1);
  ASSERT_TRUE(doc->m_undo.CreateRecord(UndoImageInvert, nullptr, 0));
  doc->m_undo.FinishRecord(1);
  Send(kVectorizeMode);
  EXPECT_EQ(doc->m_rasterSelectAction, 2);
  EXPECT_EQ(doc->m_selectionMode, 0);
  EXPECT_TRUE(MarkedFigures().empty());
  EXPECT_EQ(doc->m_undo.GetRecord(), nullptr);
  // The two sub-modes exclude each other; each switches itself off.
  struct Step {
    unsigned id;
    int subMode;
  };
  // From sub-mode 2, cut gives 1, vectorise gives 2, vectorise again gives 0, cut gives 1 and cut
  // again gives 0.
  for (const Step& step :
       {Step{kCutMode, 1}, Step{kVectorizeMode, 2}, Step{kVectorizeMode, 0}, Step{kCutMode, 1}, Step{kCutMode, 0}}) {
    Send(step.id);
    EXPECT_EQ(doc->m_rasterSelectAction, step.subMode) << step.id;
  }
}

TEST_F(SelectCommands, AddAndRemoveModesChangeOnlyTheFlag) {
  MakeLayers(1);
  const testing::DocumentState before = State();
  // The remove command toggles its flag, 0 to 1 and back to 0. The add command only clears it, so
  // sending it twice still leaves 0.
  Send(kRemoveMode);
  EXPECT_EQ(doc->m_removeSelect, 1);
  Send(kRemoveMode);
  EXPECT_EQ(doc->m_removeSelect, 0);
  Send(kRemoveMode);
  Send(kAddMode);
  EXPECT_EQ(doc->m_removeSelect, 0);
  Send(kAddMode);
  EXPECT_EQ(doc->m_removeSelect, 0);
  ExpectState(before);
}

TEST_F(SelectCommands, DeselectAllMarksTheDrawingAndTheColourSwitchToggles) {
  MakeLayers(1);
  Send(kDeselectAll);
  EXPECT_FALSE(doc->Layer(0)->HasSelection());
  // Dropping the selection counts as a change to the drawing, so closing it would bring the save
  // question.
  EXPECT_TRUE(doc->IsModified());
  Send(kRasterColour);
  EXPECT_EQ(ColorOptionSetting().rasterFigureColor, 1);
  Send(kRasterColour);
  EXPECT_EQ(ColorOptionSetting().rasterFigureColor, 0);
}

// The main frame's keys of the document's commands.
class SelectKeys : public testing::MenuTest {};

TEST_F(SelectKeys, EveryDocumentKeyReachesItsCommand) {
  InstallCommands();
  Start();
  Frame()->SendCommand(qui::ID_FILE_NEW);
  qui::PumpMessages();
  CImgPDoc* doc = Active();
  ASSERT_NE(doc, nullptr);
  struct Key {
    const char* key;
    unsigned id;
  };
  // Several keys share an id, such as Ctrl+C and Ctrl+Ins for 57634. One action carries them all,
  // so its shortcut list is searched instead of compared with a single key.
  for (const Key& k : {Key{"Ctrl+A", 33481}, Key{"Ctrl+C", 57634}, Key{"Ctrl+Ins", 57634}, Key{"Ctrl+X", 57635},
                       Key{"Shift+Del", 57635}, Key{"Ctrl+V", 57637}, Key{"Shift+Ins", 57637}, Key{"Del", 33351},
                       Key{"Esc", 33482}, Key{"Ins", 33795}, Key{"Ctrl+R", 33847}, Key{"Ctrl+S", 57603},
                       Key{"Ctrl+Z", 57643}, Key{"Alt+Backspace", 57643}, Key{"Ctrl+Y", 57644}}) {
    QAction* action = nullptr;
    for (QAction* a : Frame()->GetWidget()->actions())
      if (a->data().toUInt() == k.id) action = a;
    ASSERT_NE(action, nullptr) << k.key;
    EXPECT_TRUE(action->shortcuts().contains(QKeySequence(QString::fromLatin1(k.key)))) << k.key;
  }
  // Ctrl+A and Esc act on the drawing in the window.
  auto* line = new CFigLine();
  line->m_end = CDPoint(10, 0);
  doc->m_figures.AddFigure(line);
  doc->m_selectionMode = 1;
  // Qt ignores trigger() on a disabled action, and select-all is disabled in vector mode until
  // there is a figure. The states must be refreshed after the line is added.
  Frame()->UpdateCommandUI();
  for (QAction* a : Frame()->GetWidget()->actions())
    if (a->data().toUInt() == kSelectAll) a->trigger();
  EXPECT_TRUE(line->IsSelected());
  for (QAction* a : Frame()->GetWidget()->actions())
    if (a->data().toUInt() == kEscape) a->trigger();
  EXPECT_FALSE(line->IsSelected());
  EXPECT_EQ(doc->GetCurrentCommandId(), static_cast<int>(kObjectSelect));
}

}  // namespace
}  // namespace quillarc
