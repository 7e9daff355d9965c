/*
 * Checks how a drawing document handles layers, undo and redo offers, the point mode and its save
 * prompts. Most tests take their document from a shared undo fixture, build layers and figures,
 * act on them, and compare snapshots from State() after the action, after Undo and after Redo.
 * Message boxes and file prompts are answered by installed callbacks, so each test decides what
 * the user would reply.
 */
#include <gtest/gtest.h>

#include "figures/figguide.h"
#include "qbase/files.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "shell/recording_device.h"
#include "undo_fixture.h"

namespace quillarc {
namespace {

using testing::DocumentState;
using testing::UndoTest;

TEST_F(UndoTest, ASixtyFifthLayerSays50032AndChangesNothing) {
  std::vector<std::string> texts;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    texts.push_back(text);
    return qui::IDOK;
  });
  MakeLayers(4);
  // An empty name asks for a default one. Four layers occupy indices 0 to 3, so the new layer
  // lands at index 4 and is called LAYER5.
  ASSERT_TRUE(doc->AddLayer("", 2, 0));
  EXPECT_STREQ(doc->Layer(4)->m_name, "LAYER5");
  EXPECT_EQ(doc->Layer(4)->m_colour, 2);
  double w = 0, h = 0;
  doc->Layer(4)->GetImageSize(&w, &h);
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 64);
  // Adding a layer does not make it the undo target; that stays on layer 0.
  EXPECT_EQ(doc->m_undo.m_layer, doc->Layer(0));
  while (doc->LayerCount() < kMaxLayers) ASSERT_TRUE(doc->AddLayer("x", 0, 0));
  // Filling up to the limit must be silent. Only the call past kMaxLayers returns 0, and it shows
  // exactly one message.
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(doc->AddLayer("x", 0, 0), 0);
  EXPECT_EQ(doc->LayerCount(), kMaxLayers);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], qui::LoadString(50032));
}

TEST_F(UndoTest, DeletingALayerRenumbersLaterFiguresAndUndoesExactly) {
  MakeLayers(3);
  MakeFigures(6);  // layers 0, 1, 2, 0, 1, 2
  // The guide sits on the layer about to be deleted. Figures 1 and 4 go with layer 1, but the
  // guide survives, so 7 figures become 5 and the guide ends at index 4.
  auto* guide = new CFigGuide();
  guide->SetLayer(1);
  doc->m_figures.AddFigure(guide);
  doc->SetCurrentLayer(2, 0);
  const DocumentState before = State();
  doc->DeleteLayer(1, 0);
  ASSERT_EQ(doc->LayerCount(), 2);
  ASSERT_EQ(doc->m_figures.GetCount(), 5);
  // The survivors are old figures 0, 2, 3 and 5. Old 2 and 5, now at indices 1 and 3, were on
  // layer 2 and must follow it down to number 1.
  for (int i : {1, 3}) {
    EXPECT_EQ(doc->m_figures.GetAt(i)->GetLayer(), 1);
    EXPECT_EQ(doc->m_figures.GetAt(i)->GetColour(), doc->Layer(1)->m_colour);
  }
  EXPECT_EQ(doc->m_figures.GetAt(4)->GetType(), kFigGuide);
  EXPECT_EQ(doc->m_figures.GetAt(4)->GetLayer(), 1);
  EXPECT_EQ(doc->m_currentLayer, 1);
  EXPECT_EQ(doc->m_undo.m_layer, doc->Layer(1));
  const DocumentState after = State();
  ASSERT_TRUE(doc->m_undo.Undo());
  ExpectState(before);
  // The current layer had slipped from 2 to 1 with the renumbering, so undo has to move it back as
  // well.
  EXPECT_EQ(doc->m_currentLayer, 2);
  ASSERT_TRUE(doc->m_undo.Redo());
  ExpectState(after);
}

TEST_F(UndoTest, DeletingTheCurrentLastLayerSelectsTheOneBefore) {
  MakeLayers(3);
  doc->SetCurrentLayer(2, 0);
  doc->DeleteLayer(2, 0);
  // No later layer slides into index 2, so the current layer falls back to 1 and the undo target
  // must follow it.
  EXPECT_EQ(doc->m_currentLayer, 1);
  EXPECT_EQ(doc->m_undo.m_layer, doc->Layer(1));
}

TEST_F(UndoTest, ALayerDeletionIsNotUndoneAfterAnotherLayerChange) {
  MakeLayers(3);
  doc->DeleteLayer(0, 0);
  ASSERT_TRUE(doc->AddLayer("", 1, 0));
  const DocumentState before = State();
  // The layer added since the deletion blocks the undo: it returns 0 and must leave the document
  // as it was.
  EXPECT_EQ(doc->m_undo.Undo(), 0);
  ExpectState(before);
}

TEST_F(UndoTest, MakingTheCurrentLayerCurrentAgainKeepsItsSelection) {
  MakeLayers(2);
  doc->SetCurrentLayer(0, 0);
  EXPECT_TRUE(doc->Layer(0)->HasSelection());
  doc->SetCurrentLayer(1, 0);
  EXPECT_FALSE(doc->Layer(0)->HasSelection());
  EXPECT_EQ(doc->m_undo.m_layer, doc->Layer(1));
}

TEST_F(UndoTest, DrawingShowsOtherLayersPaleUnderTheCurrentOne) {
  MakeLayers(2);
  doc->Layer(0)->ClearSelection();  // picked raster shows in the selection colour
  // The first pass still draws by layer colour with this option on; the second, in vector mode,
  // uses pen 25 for each stroke.
  ColorOptionSetting().rasterFigureColor = 1;
  testing::RecordingDevice device;
  CDrawContext context;
  context.m_dc = &device;
  context.m_page = DeviceRect{0, 0, 96, 64};
  doc->DrawLayers(&context);
  ASSERT_FALSE(device.strokes.empty());
  // Layer 1 (colour 4) first and pale, then layer 0 in its own colour 3.
  EXPECT_EQ(device.strokes.front().pen, DisplayPen(4 / 2 + 18));
  EXPECT_EQ(device.strokes.back().pen, DisplayPen(3));
  // The pale pen, 4 / 2 + 18 = 20, applies only while drawing; the layer's stored colour stays 4.
  EXPECT_EQ(doc->Layer(1)->m_colour, 4);
  doc->m_selectionMode = 1;
  device.strokes.clear();
  doc->DrawLayers(&context);
  for (const auto& stroke : device.strokes) EXPECT_EQ(stroke.pen, DisplayPen(25));
}

// ---- undo, redo, save and point mode commands ----

TEST_F(UndoTest, UndoAndRedoAreOfferedByCategoryModeAndRunningCommand) {
  MakeLayers(1);
  MakeFigures(1);
  // A raster cut is offered in raster mode (0), and in vector mode (1) only while command 33389
  // runs. Each answer is checked through CanUndo and through the menu item's update pass.
  struct Case {
    int kind;
    int mode;
    int running;
    bool undo;
  } cases[] = {{UndoRasterCut, 0, 0, true}, {UndoRasterCut, 1, 0, false},       {UndoRasterCut, 1, 33389, true},
               {UndoAddFigure, 1, 0, true}, {UndoRasterMoveResize, 1, 0, true}, {UndoMoveResize, 1, 0, false}};
  for (const Case& c : cases) {
    // Mode and command are reset first, so each record is created under the same conditions and
    // the case's own values apply only to the question.
    doc->m_selectionMode = 0;
    RunCommand(0);
    ASSERT_TRUE(doc->m_undo.CreateRecord(c.kind, nullptr, 0));
    doc->m_undo.FinishRecord(1);
    if (c.kind == UndoRasterMoveResize || c.kind == UndoMoveResize) doc->m_undo.m_undo1 = 1;
    doc->m_selectionMode = c.mode;
    RunCommand(c.running);
    EXPECT_EQ(doc->CanUndo() != 0, c.undo) << c.kind << " " << c.mode << " " << c.running;
    qui::CCmdUI ui(57643);
    doc->OnCmdMsg(57643, &ui);
    EXPECT_EQ(ui.enabled(), c.undo);
    doc->m_undo.Clear();
  }
  // Redo of a raster record is never offered in vector mode.
  ASSERT_TRUE(doc->m_undo.CreateRecord(UndoRasterCut, nullptr, 0));
  doc->m_undo.FinishRecord(1);
  // Setting these by hand puts the record on its redo side. Command 33389, which allowed the undo
  // above, does not allow the redo.
  doc->m_undo.m_undo1 = 0;
  doc->m_undo.m_redo1 = 1;
  doc->m_selectionMode = 1;
  RunCommand(33389);
  EXPECT_FALSE(doc->CanRedo());
}

TEST_F(UndoTest, InsertStepsThePointModeThroughTwoFourEight) {
  doc->OnCmdMsg(33790, nullptr);
  EXPECT_EQ(PointMode(), 1);
  std::vector<int> modes;
  // Starting from 1, the steps give 2, 4, 8 and then wrap to 2, not back to 1.
  for (int i = 0; i < 4; ++i) {
    doc->OnCmdMsg(33795, nullptr);
    modes.push_back(PointMode());
  }
  EXPECT_EQ(modes, (std::vector<int>{2, 4, 8, 2}));
  qui::CCmdUI ui(33791);
  doc->OnCmdMsg(33791, &ui);
  EXPECT_EQ(ui.checked(), 1);
}

// A known extension is kept whatever its case or the filter: draw.RVD stays under filter 1. An
// unknown one counts as part of the name, so scan.jpeg becomes scan.jpeg.tif, and a dot in a
// folder name is no extension.
TEST(SaveAsTarget, KeepsKnownExtensionsAndAppendsTheFiltersOtherwise) {
  struct Case {
    const char* chosen;
    int filter;
    const char* saved;
  } cases[] = {{"draw", 4, "draw.rvz"},       {"draw.RVD", 1, "draw.RVD"}, {"scan.jpeg", 1, "scan.jpeg.tif"},
               {"plan.tiff", 3, "plan.tiff"}, {"a.b", 2, "a.b.tiff"},      {"dir.x/plan", 11, "dir.x/plan.bmp"}};
  for (const Case& c : cases) EXPECT_EQ(SaveAsTarget(c.chosen, c.filter), c.saved) << c.chosen;
}

// A document whose save only records where it was asked to write.
class RecordingDocument : public CImgPDoc {
 public:
  bool OnSaveDocument(const char* path) override {
    saved.push_back(path);
    return succeed;
  }
  std::vector<std::string> saved;
  // Set to false, the save reports failure after its path has been recorded.
  bool succeed = true;
};

TEST_F(UndoTest, SaveAsProposesTheDrawingFormatWhenSavingFromThePrompt) {
  RecordingDocument d;
  d.SetPathName("/work/plan.tif", false);
  d.m_savingFromPrompt = 1;
  qui::FilePrompt seen;
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt& prompt) -> std::optional<qui::FileChoice> {
    seen = prompt;
    // The choice has no extension, so the .rvx in the saved path comes from the proposed filter,
    // 3.
    return qui::FileChoice{"/work/plan", prompt.filterIndex};
  });
  EXPECT_TRUE(d.OnFileSaveAs());
  // The callback refers to a local of this test, so it is removed before that local goes away.
  qui::SetFileChoiceAnswer(nullptr);
  EXPECT_EQ(seen.initialName, "/work/plan.rvx");
  EXPECT_EQ(seen.filterIndex, 3);
  EXPECT_EQ(seen.filter, kSaveAsFilter);
  ASSERT_EQ(d.saved.size(), 1u);
  EXPECT_EQ(d.saved[0], "/work/plan.rvx");
  EXPECT_EQ(d.GetPathName(), "/work/plan.rvx");
}

TEST_F(UndoTest, SaveOfANewDrawingAsksForANameInTheWorkFolder) {
  RecordingDocument d;
  std::string proposed;
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt& prompt) -> std::optional<qui::FileChoice> {
    proposed = prompt.initialName;
    // An empty result stands for a cancelled prompt: the save returns false and nothing is
    // recorded.
    return std::nullopt;
  });
  EXPECT_FALSE(d.OnFileSave());
  qui::SetFileChoiceAnswer(nullptr);
  EXPECT_EQ(proposed, std::string(WorkDirectory()) + "*.tif");
  EXPECT_TRUE(d.saved.empty());
}

TEST_F(UndoTest, SaveChangesAsksAgainAfterAFailedSave) {
  RecordingDocument d;
  d.SetPathName(qbase::JoinPath(TempFolderPath(), "plan.rvx"), false);
  // The file has to exist, or Yes would lead to a prompt for a name instead of a direct save.
  ASSERT_TRUE(qbase::WriteFileSafely(d.GetPathName(), "x"));
  d.SetModifiedFlag(1);
  d.succeed = false;
  // Yes leads to the failing save, the question returns, and No lets the document close.
  std::vector<int> answers = {qui::IDYES, qui::IDNO};
  int asked = 0;
  qui::SetMessageBoxAnswer([&](const std::string&, const std::string&, unsigned) { return answers[asked++]; });
  EXPECT_TRUE(d.SaveModified());
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(d.saved.size(), 1u);
  EXPECT_EQ(d.saved[0], d.GetPathName());
}

}  // namespace
}  // namespace quillarc
