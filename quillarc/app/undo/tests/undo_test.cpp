/*
 * Drives a document's undo manager through whole edits and checks that each step lands on a state
 * seen earlier. The usual path is: capture the state, call CreateRecord with a kind and optional
 * data, run the operation, call FinishRecord(1), capture the state again, then undo and redo while
 * comparing. CreateRecord has to come before the operation, because the record takes what it needs
 * from the still unchanged document. Figure edits, raster edits and the two-stage vectorising
 * records have their own tables of cases, and the last tests make a step fail and expect an
 * untouched document. Snapshot files, clipboards and settings outlive a single case, so the loops
 * rebuild or reset what they depend on.
 */
#include "app/undo.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <numbers>

#include "fake_selection.h"
#include "figures/figpoly.h"
#include "figures/rasterlayer.h"
#include "qbase/files.h"
#include "rastkit/kitalloc.h"
#include "shell/settings.h"
#include "undo_fixture.h"

namespace quillarc {
namespace {

using testing::DocumentState;
using testing::kScanWidth;
using testing::RowBit;
using testing::SetRowBit;
using testing::UndoTest;

// A valid record is made first in both rounds, so the null from GetRecord shows that the refused
// kind also dropped the existing record, not merely that none was there.
TEST_F(UndoTest, KindsOutsideTheTableDeleteTheRecord) {
  MakeFigures(2);
  for (int kind : {0, 62}) {
    ASSERT_TRUE(doc->m_undo.CreateRecord(UndoAddFigure, nullptr, 0));
    EXPECT_EQ(doc->m_undo.CreateRecord(kind, nullptr, 0), 0);
    EXPECT_EQ(doc->m_undo.GetRecord(), nullptr);
  }
}

TEST_F(UndoTest, APasteFollowedByItsMoveStaysOneRecord) {
  MakeLayers(1);
  MakeFigures(2);
  // kept says whether the second CreateRecord goes on using the first one's record. It still
  // returns nonzero in that case, so success alone does not tell a caller that a new record
  // exists.
  struct Case {
    int first, second;
    bool kept;
  } cases[] = {{UndoRasterPaste, UndoRasterMoveResize, true},
               {UndoPaste, UndoMoveResize, true},
               {UndoSplit, UndoSplit, true},
               {UndoRasterCut, UndoRasterMoveResize, false},
               {UndoMoveResize, UndoMoveResize, false}};
  for (const Case& c : cases) {
    CFigure* figure = doc->m_figures.GetAt(1);
    ASSERT_TRUE(doc->m_undo.CreateRecord(c.first, figure, 0)) << c.first;
    // The serial is compared rather than the address: once a record is freed, a new one may be
    // allocated at the same place and would look like the old one.
    const std::uint64_t record = doc->m_undo.GetRecord()->Serial();
    doc->m_undo.FinishRecord(1);
    ASSERT_TRUE(doc->m_undo.CreateRecord(c.second, figure, 0)) << c.second;
    EXPECT_EQ(doc->m_undo.GetRecord()->Serial() == record, c.kept) << c.first << " then " << c.second;
    // Without this the next case's first CreateRecord would meet the record left by this case and
    // might join it.
    doc->m_undo.Clear();
  }
}

TEST_F(UndoTest, EachDocumentHasFourSnapshotFilesRemovedWithIt) {
  std::vector<std::string> files;
  {
    // The inner scope ends the second document's life before the last loop, which looks for the
    // files of both.
    CImgPDoc other;
    for (const CUndoManager* m : {&doc->m_undo, &other.m_undo}) {
      for (int i = 0; i < 2; ++i) {
        files.push_back(m->m_imageFiles[i]);
        files.push_back(m->m_selFiles[i]);
      }
    }
    // Two documents with four files give eight names. Sorting brings equal names together, so
    // std::unique returns end() only if there is no duplicate.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(std::unique(files.begin(), files.end()), files.end());
    for (const std::string& f : files) EXPECT_TRUE(qbase::IsFile(f)) << f;
    EXPECT_EQ(qbase::FileNameOf(other.m_undo.m_imageFiles[1]).substr(0, 2), "m1");
    EXPECT_EQ(qbase::FileNameOf(other.m_undo.m_selFiles[0]).substr(0, 2), "s0");
  }
  // The names were copied into files beforehand because the managers that held them are gone by
  // the time the loop below runs.
  doc.reset();
  for (const std::string& f : files) EXPECT_FALSE(qbase::IsFile(f)) << f;
}

TEST_F(UndoTest, UnmadeSnapshotFilesSay50011) {
  std::vector<std::string> texts;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    texts.push_back(text);
    return qui::IDOK;
  });
  // The folder has to go before the document is constructed, since the manager makes its snapshot
  // files during construction. A file that can't be made leaves an empty name.
  std::filesystem::remove_all(qbase::NativePath(TempFolderPath()));
  {
    CImgPDoc broken;
    EXPECT_TRUE(broken.m_undo.m_imageFiles[0].empty());
  }
  CleanTempFiles();
  // A manager has four files to make, but the user is to be told once, not once for each file.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], qui::LoadString(50011));
}

// ---- figure records ----

struct FigureCase {
  const char* name;
  int kind;
  std::vector<int> selected;  // of six lines
  // Runs just before CreateRecord and gives its data argument; an empty function means a null
  // pointer. Depending on the kind, the pointer leads to indexes or, as in "append counted", is
  // itself the number 3.
  std::function<void*(CImgPDoc&)> data;
  // The edit itself, run between CreateRecord and FinishRecord.
  std::function<void(CImgPDoc&)> operate;
  bool undoDeselects = false;  // the figures come back unselected
};

// Adds n short lines that differ by their position: line i runs from (50 + i, 5) to (60 + i, 5),
// so n = 3 gives x ranges 50-60, 51-61 and 52-62. The figures are handed to the document and are
// not deleted here.
void AppendLines(CImgPDoc& d, int n) {
  for (int i = 0; i < n; ++i) {
    auto* line = new CFigLine();
    line->m_start = CDPoint(50 + i, 5);
    line->m_end = CDPoint(60 + i, 5);
    d.m_figures.AddFigure(line);
  }
}

TEST_F(UndoTest, FigureRecordsGiveBackTheFiguresAndSelectionOfBeforeAndAfter) {
  // Static, so that the captureless lambdas can return its address and the pointer stays valid.
  // The value must match the figure that "edit one" moves, GetAt(2).
  static int index = 2;
  // The indexes must match the figures "edit two and add" moves, GetAt(1) and GetAt(3); the line
  // it appends is not named here.
  static int pair[2] = {1, 3};
  const std::vector<FigureCase> cases = {
      {"append one", UndoAddFigure, {}, nullptr, [](CImgPDoc& d) { AppendLines(d, 1); }},
      {"append four", UndoAddRectangle, {}, nullptr, [](CImgPDoc& d) { AppendLines(d, 4); }},
      {"append counted",
       UndoAddFigures,
       {},
       [](CImgPDoc&) { return reinterpret_cast<void*>(3); },
       [](CImgPDoc& d) { AppendLines(d, 3); }},
      {"cut",
       UndoCut,
       {4, 5},
       nullptr,
       [](CImgPDoc& d) { d.m_figures.CutSelected(PageSize{}, &d.m_selection, &FigureClipboard()); }},
      {"delete",
       UndoDelete,
       {4, 5},
       nullptr,
       [](CImgPDoc& d) {
         // The pointers are fetched first because indexes 4 and 5 no longer lead to these figures
         // after DeleteSelected. The case then frees the objects itself, so undo has to work from
         // what the record kept and not from the originals.
         std::vector<CFigure*> gone = {d.m_figures.GetAt(4), d.m_figures.GetAt(5)};
         d.m_figures.DeleteSelected(&d.m_selection);
         for (CFigure* f : gone) delete f;
       }},
      {"paste",
       UndoPaste,
       {},
       nullptr,
       [](CImgPDoc& d) {
         const PageSize page;
         d.m_figures.PasteGroup(&page, &d.m_selection, 1, d.m_minSelHalfSize, FigureClipboard());
       }},
      {"rotate tail",
       UndoRotate,
       {4, 5},
       nullptr,
       [](CImgPDoc& d) { d.m_figures.RotateSelected(CDPoint(0, 0), std::numbers::pi / 2); }},
      {"replace selection", UndoTransform, {4, 5}, nullptr, [](CImgPDoc& d) { d.m_figures.TranslateSelected(3, 4); }},
      {"edit one",
       UndoEditFigure,
       {},
       [](CImgPDoc&) -> void* { return &index; },
       [](CImgPDoc& d) { d.m_figures.GetAt(2)->Move(1, 1); }},
      {"edit two and add",
       UndoStretchAdd,
       {},
       [](CImgPDoc&) -> void* { return pair; },
       [](CImgPDoc& d) {
         d.m_figures.GetAt(1)->Move(1, 0);
         d.m_figures.GetAt(3)->Move(0, 1);
         AppendLines(d, 1);
       }},
      {"group", UndoGroup, {4, 5}, nullptr, [](CImgPDoc& d) { d.m_figures.GroupSelected(&d.m_selection); }},
      {"join",
       UndoJoin,
       {4, 5},
       nullptr,
       [](CImgPDoc& d) {
         // The objects are freed while the list can still reach them, then DropLast removes the
         // two stale entries. Six figures become four, and the appended line makes five.
         for (CFigure* f : {d.m_figures.GetAt(4), d.m_figures.GetAt(5)}) delete f;
         d.m_figures.DropLast(2);
         d.m_selection.Clear();
         AppendLines(d, 1);
       },
       true},
  };
  for (const FigureCase& c : cases) {
    SCOPED_TRACE(c.name);
    doc = std::make_unique<CImgPDoc>();
    MakeFigures(6, c.selected);
    FigureClipboard().Clear();
    // The clipboard was just emptied, so the paste case needs a figure of its own to paste.
    if (c.kind == UndoPaste) {
      auto* line = new CFigLine();
      line->m_end = CDPoint(5, 5);
      line->OrAttr(kAttrSelected);  // copies keep the selected bit of what was copied
      FigureClipboard().AddFigure(line);
    }
    // A selection tool runs: the undo keeps the selection the record gives back.
    doc->m_selectionMode = 1;
    RunCommand(33457);
    DocumentState before = State();
    // Here undo must reach a state other than the one the operation starts from. The expected
    // state is captured with the figures unselected, then the case's selection is put back so that
    // the join still begins with figures 4 and 5 selected.
    if (c.undoDeselects) {
      doc->m_figures.SelectAll(1, &doc->m_selection);
      before = State();
      for (int index : c.selected) doc->m_figures.SelectAt(index, &doc->m_selection);
    }
    ASSERT_TRUE(doc->m_undo.CreateRecord(c.kind, c.data ? c.data(*doc) : nullptr, 0));
    c.operate(*doc);
    doc->m_undo.FinishRecord(1);
    const DocumentState after = State();
    // An operation that changed nothing would let the comparisons below pass without testing
    // anything.
    ASSERT_NE(before, after);
    // The second round shows that a redo leaves the record fit for another undo. FirstDifference
    // gives -1 when the two lists agree.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(doc->m_undo.CanUndo());
      EXPECT_TRUE(doc->m_undo.Undo());
      EXPECT_EQ(testing::FirstDifference(State().figures, before.figures), -1);
      ASSERT_TRUE(doc->m_undo.CanRedo());
      EXPECT_TRUE(doc->m_undo.Redo());
      EXPECT_EQ(testing::FirstDifference(State().figures, after.figures), -1);
    }
  }
}

// Compares addresses, not contents: undo puts another object in the slot and redo brings back the
// very one that was edited. Both objects must stay alive while the record toggles, or one of these
// pointers would dangle.
TEST_F(UndoTest, SwapsExchangeTheSameObjects) {
  MakeFigures(4);
  int at = 1;
  ASSERT_TRUE(doc->m_undo.CreateRecord(UndoEditFigure, &at, 0));
  CFigure* edited = doc->m_figures.GetAt(1);
  edited->Move(2, 2);
  doc->m_undo.FinishRecord(1);
  doc->m_undo.Undo();
  CFigure* kept = doc->m_figures.GetAt(1);
  EXPECT_NE(kept, edited);
  doc->m_undo.Redo();
  EXPECT_EQ(doc->m_figures.GetAt(1), edited);
  doc->m_undo.Undo();
  EXPECT_EQ(doc->m_figures.GetAt(1), kept);
}

// The operation is left out on purpose. Undoing a rectangle takes away four figures, as "append
// four" shows, and only three exist, so Undo must return 0, touch nothing and offer no redo.
TEST_F(UndoTest, TooFewFiguresForARectangleChangeNothing) {
  MakeFigures(3);
  ASSERT_TRUE(doc->m_undo.CreateRecord(UndoAddRectangle, nullptr, 0));
  doc->m_undo.FinishRecord(1);
  const DocumentState before = State();
  EXPECT_EQ(doc->m_undo.Undo(), 0);
  ExpectState(before);
  EXPECT_FALSE(doc->m_undo.CanRedo());
}

// Needs no document, hence TEST without the fixture. Different codes may share a count: 112 and 11
// both give 3.
TEST(UndoDimension, CountsFiguresFromTheCommandCode) {
  EXPECT_EQ(UndoDimensionCount(112), 3);
  EXPECT_EQ(UndoDimensionCount(0), 8);
  EXPECT_EQ(UndoDimensionCount(4), 5);
  EXPECT_EQ(UndoDimensionCount(11), 3);
}

TEST_F(UndoTest, AnExplodedPolylineComesBackLastAndSelected) {
  doc->m_selectionMode = 1;
  RunCommand(33457);
  auto* poly = new CFigPoly();
  poly->AddVertex(0, 0, 1);
  poly->AddVertex(10, 0, 1);
  poly->AddVertex(10, 10, 1);
  MakeFigures(2);
  // Added after the two lines, so the polyline has index 2. Its three vertices make two segments:
  // exploding turns 3 figures into 2 + 2 = 4, and undo returns to 3.
  doc->m_figures.AddFigure(poly);
  ASSERT_TRUE(doc->m_undo.CreateRecord(UndoExplodePolyline, poly, 0));
  doc->m_figures.ExplodePolylines(2);
  doc->m_undo.FinishRecord(1);
  ASSERT_EQ(doc->m_figures.GetCount(), 4);
  ASSERT_TRUE(doc->m_undo.Undo());
  ASSERT_EQ(doc->m_figures.GetCount(), 3);
  // The figure is looked up again by index, as the poly pointer need not be valid after the
  // explosion.
  EXPECT_EQ(doc->m_figures.GetAt(2)->GetType(), kFigPoly);
  EXPECT_TRUE(doc->m_figures.GetAt(2)->IsSelected());
  ASSERT_TRUE(doc->m_undo.Redo());
  EXPECT_EQ(doc->m_figures.GetCount(), 4);
  EXPECT_EQ(doc->m_figures.GetAt(3)->GetType(), kFigLine);
}

// ---- raster records ----

// The engine's edge extraction as the edge editor does it: the picked pixels that touch
// white (4-neighbours, outside the page white) go to the output image.
int Outline(rastImage, rastImage pick, rastImage output) {
  const int w = static_cast<int>(rastGetImageWidth(pick)), h = static_cast<int>(rastGetImageHeight(pick));
  // Rounds up to whole 32-bit words: a width of 32 needs (32 + 31) / 32 = 1 word, a width of 33
  // needs 2.
  const std::size_t n = static_cast<std::size_t>(w + 31) / 32;
  // The whole image is read before the output is cleared, because the verdict on a pixel in row y
  // also needs rows y - 1 and y + 1.
  std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(h), std::vector<std::uint32_t>(n));
  for (int y = 0; y < h; ++y)
    if (!rastGetRowWords(pick, y, rows[static_cast<std::size_t>(y)].data())) return 0;
  // The range checks come first, so the row index is valid when it is used. Anything beyond the
  // page counts as white, which puts black pixels at the page border into the outline.
  auto black = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && RowBit(rows[static_cast<std::size_t>(y)], x);
  };
  rastClearImage(output);
  // A black pixel is dropped only if its left, right, upper and lower neighbours are all black. A
  // 3 by 3 black square therefore keeps its 8 rim pixels and loses the centre.
  for (int y = 0; y < h; ++y) {
    std::vector<std::uint32_t> out(n);
    for (int x = 0; x < w; ++x)
      if (black(x, y) && !(black(x - 1, y) && black(x + 1, y) && black(x, y - 1) && black(x, y + 1))) SetRowBit(out, x);
    if (!rastPutRowWords(output, y, out.data())) return 0;
  }
  return 1;
}

// The engine's outside entries with the stand-in line, arc and circle picks and the edge
// extraction above; the conversion drivers are the real ones.
ReditServices ScanServices() {
  ReditServices s = reditServices();
  const ReditServices picks = FakeServices();
  s.selectLine = picks.selectLine;
  s.selectArc = picks.selectArc;
  s.selectCircle = picks.selectCircle;
  s.edgeExtract = Outline;
  return s;
}

// The table fills this by position, so the field order matters: the tail "true, false, false,
// nullptr, true" of a picked shape reads redoable, not selected at the start, no deselecting undo,
// no settle, figures added.
struct RasterCase {
  const char* name;
  int kind;
  // Run before the record is made (the picks pick here); gives the record's data.
  std::function<void*(CImgPDoc&)> data;
  std::function<void(CImgPDoc&)> operate;
  // When false, CanRedo must be false after the undo and the case ends there.
  bool redoable = true;
  bool selected = true;        // the operations that deselect start without a selection
  bool undoDeselects = false;  // the raster comes back unselected
  // Run after the operation and each step before the comparison.
  std::function<void(CImgPDoc&)> settle = nullptr;
  // Checked both ways: a case that says false fails if the operation changes the figures.
  bool addsFigures = false;
};

// Every family of raster records on the two pages of the scan generator: done, undone,
// redone twice, each time the pages, selections and figures of before or after exactly.
TEST_F(UndoTest, RasterRecordsToggleBetweenIdenticalPagesAndSelections) {
  // Has to be in place before the first case, since the picks and the edge extraction go through
  // these entries.
  ReditServicesOverride services(ScanServices());
  // The data values are static because records receive their addresses through void pointers and
  // the captureless lambdas must be able to name them.
  static double quarter = std::numbers::pi / 2;
  static LevelLineData level{CDPoint(40, 30), CDPoint(560, 70), 0};
  static int target = 1;
  static int edgeOnly = 1, edgeConverting = 2 | 0x10;
  // Strokes of the scan: a long line of layer 0, a circle and an arc of one (the stand-in
  // picks take the object under a point of the shape).
  static reditLine line;
  // Like line and arc, written by the case's data function and read again by its operate function,
  // so both work on the same picked shape.
  static reditCircle circle;
  static reditArc arc;
  // Selects the shape in layer 0 through the given member function, then hands back the same block
  // to become the record's data.
  auto pickAt = [](CImgPDoc& d, auto* block, auto pick) -> void* {
    EXPECT_TRUE((d.Layer(0)->*pick)(block, 0));
    return block;
  };
  // The first ink of layer 0's row y from column 100 on.
  auto inkAt = [](CImgPDoc& d, int y) {
    // One bit per pixel, rounded up to whole words. The search stops at kScanWidth - 1, so a row
    // without ink gives the last column rather than running past the buffer.
    std::vector<std::uint32_t> row((kScanWidth + 31) / 32);
    rastGetRowWords(d.Layer(0)->m_image, y, row.data());
    int x = 100;
    while (x < kScanWidth - 1 && !RowBit(row, x)) ++x;
    return static_cast<double>(x);
  };
  const std::vector<RasterCase> cases = {
      {"cut", UndoRasterCut, nullptr, [](CImgPDoc& d) { d.Layer(0)->EraseSelection(); }},
      {"erase", UndoRasterErase, nullptr, [](CImgPDoc& d) { d.Layer(0)->EraseSelection(); }, false, true, true},
      {"flip", UndoRasterFlip, nullptr, [](CImgPDoc& d) { d.Layer(0)->MirrorSelection(0, 0, 0, 0); }},
      {"rotate", UndoRasterRotate, nullptr,
       [](CImgPDoc& d) { d.Layer(0)->RotateSelection(CDPoint(225, 175), quarter, 0); }},
      {"invert", UndoImageInvert, nullptr, [](CImgPDoc& d) { d.Layer(0)->Invert(); }, true, false},
      {"turn", UndoImageTurn, [](CImgPDoc&) -> void* { return &quarter; },
       [](CImgPDoc& d) { d.Layer(0)->Turn(quarter); }, true, false},
      {"level", UndoLevelCorrect, [](CImgPDoc&) -> void* { return &level; },
       [](CImgPDoc& d) { d.Layer(0)->RotateAlongLine(level.p1, level.p2, 0); }, true, false},
      {"layer copy", UndoRasterLayerCopy, [](CImgPDoc&) -> void* { return &target; },
       [](CImgPDoc& d) {
         ASSERT_TRUE(WriteImageFile(RasterSnapshotPath(), d.Layer(0)->m_selImage, 10));
         d.Layer(1)->PasteImageFile(RasterSnapshotPath());
       },
       true, true, false,
       // The command leaves the pasted raster unselected.
       [](CImgPDoc& d) { d.Layer(1)->ClearSelection(); }},
      // Undo makes layer 0 current again, redo layer 1.
      {"layer move", UndoRasterLayerMove, [](CImgPDoc&) -> void* { return &target; },
       [](CImgPDoc& d) {
         // The selected raster is written out before EraseSelection takes it off layer 0; layer 1
         // then pastes it from the file.
         ASSERT_TRUE(WriteImageFile(RasterSnapshotPath(), d.Layer(0)->m_selImage, 10));
         d.Layer(0)->EraseSelection();
         d.SetCurrentLayer(1, 0);
         d.Layer(1)->PasteImageFile(RasterSnapshotPath());
       },
       true, true, false, [](CImgPDoc& d) { d.Layer(1)->ClearSelection(); }},
      // The converted raster goes and the smoothed strokes are drawn back into the page.
      {"smoothing", UndoSmoothing, nullptr,
       [](CImgPDoc& d) {
         // Erasing and then setting rows 150 to 152 gives the page a definite new content without
         // running the smoothing itself. The record only has to bring both contents back.
         d.Layer(0)->EraseSelection();
         for (int y = 150; y < 153; ++y) rastSetRowRun(d.Layer(0)->m_image, y, 130, 320, 1);
       }},
      {"text replacing raster", UndoTextReplace,
       [](CImgPDoc&) -> void* {
         static UndoPolygonBlock block{4, {{120, 90}, {330, 90}, {330, 260}, {120, 260}}};
         return &block;
       },
       [](CImgPDoc& d) {
         // One appended line plays the part of the text, which is why this case expects the
         // figures to change.
         d.Layer(0)->EraseSelection();
         AppendLines(d, 1);
       },
       true, true, true, nullptr, true},
      {"line picked", UndoRasterLine,
       [&](CImgPDoc& d) {
         // The line starts on the first ink of row 60, so the pick has an object under it.
         line = reditLine{{inkAt(d, 60), 60, 560, 60}, {}, 0};
         return pickAt(d, &line, &CRasterLayer::SelectLine);
       },
       [](CImgPDoc& d) { d.Layer(0)->AddLineFromRaster(&d.m_figures, &line); }, true, false, false, nullptr, true},
      {"circle picked", UndoRasterCircle,
       [&](CImgPDoc& d) {
         // The centre lies one radius left of the ink, so the circle passes through it: ink at
         // column 250 gives centre 190, and 190 + 60 is 250 again.
         circle = reditCircle{{inkAt(d, 200) - 60, 200, 60}, {}, 0};
         return pickAt(d, &circle, &CRasterLayer::SelectCircle);
       },
       [](CImgPDoc& d) { d.Layer(0)->AddCircleFromRaster(&d.m_figures, &circle); }, true, false, false, nullptr, true},
      {"arc picked", UndoRasterArc,
       [&](CImgPDoc& d) {
         // Same reasoning with radius 50: the arc's end at angle 0 falls on the ink found in row
         // 330.
         arc = reditArc{{inkAt(d, 330) - 50, 330, 50, 0, quarter}, {}, 0};
         return pickAt(d, &arc, &CRasterLayer::SelectArc);
       },
       [](CImgPDoc& d) { d.Layer(0)->AddArcFromRaster(&d.m_figures, &arc); }, true, false, false, nullptr, true},
      {"edge edit", UndoEdgeEdit,
       [](CImgPDoc&) -> void* {
         // Set here, not in operate, so that the setting is already in force when the record is
         // made as well as when EdgeEdit runs.
         GeneralSetting().edgeConvert = 0;
         return &edgeOnly;
       },
       [](CImgPDoc& d) { EXPECT_TRUE(d.Layer(0)->EdgeEdit(&d.m_figures)); }},
      // The real MAP and CAD drivers convert the outline; the figures arrive through the
      // program's result callback (CAD last: the settings stay as other tests expect them).
      {"edge edit converting (MAP)", UndoEdgeEdit,
       [](CImgPDoc&) -> void* {
         GeneralSetting().edgeConvert = 1;
         ConvertSetting().mode = 1;
         ConvertSetting().deleteAfterConversion = 1;
         return &edgeConverting;
       },
       [](CImgPDoc& d) { EXPECT_TRUE(d.Layer(0)->EdgeEdit(&d.m_figures)); }, true, true, false, nullptr, true},
      {"edge edit converting (CAD)", UndoEdgeEdit,
       [](CImgPDoc&) -> void* {
         GeneralSetting().edgeConvert = 1;
         ConvertSetting().mode = 0;
         ConvertSetting().deleteAfterConversion = 1;
         return &edgeConverting;
       },
       [](CImgPDoc& d) { EXPECT_TRUE(d.Layer(0)->EdgeEdit(&d.m_figures)); }, true, true, false, nullptr, true},
  };
  for (const RasterCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshScanDocument();
    if (!c.selected) doc->Layer(0)->ClearSelection();
    // Taken before c.data runs on the next line. For the picked shapes undo must therefore return
    // to the page as it was before the pick, with nothing selected.
    DocumentState before = State();
    ASSERT_TRUE(doc->m_undo.CreateRecord(c.kind, c.data ? c.data(*doc) : nullptr, 0));
    c.operate(*doc);
    doc->m_undo.FinishRecord(1);
    // Applied before the state is captured and again after each undo and redo, so both sides of a
    // comparison have been treated alike.
    if (c.settle) c.settle(*doc);
    const DocumentState after = State();
    ASSERT_FALSE(before.pages == after.pages);
    EXPECT_EQ(after.figures != before.figures, c.addsFigures);
    // Changed only after the pages and figures were compared above; from here on, before is the
    // state expected of undo, with layer 0 unselected.
    if (c.undoDeselects) before.selections[0] = "empty";
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(doc->m_undo.CanUndo());
      EXPECT_TRUE(doc->m_undo.Undo());
      if (c.settle) c.settle(*doc);
      ExpectState(before);
      if (!c.redoable) {
        EXPECT_FALSE(doc->m_undo.CanRedo());
        break;
      }
      ASSERT_TRUE(doc->m_undo.CanRedo());
      EXPECT_TRUE(doc->m_undo.Redo());
      if (c.settle) c.settle(*doc);
      ExpectState(after);
    }
  }
}

// A raster paste and the move that follows it are one step: one undo takes the moved
// raster away, the redo pastes the snapshot again where a paste puts it.
TEST_F(UndoTest, ARasterPasteAndItsMoveAreUndoneAsOne) {
  FreshScanDocument();
  CRasterLayer& layer = *doc->Layer(0);
  // Has to happen while the raster is still selected, as the next line gives the selection up.
  ASSERT_TRUE(WriteImageFile(RasterSnapshotPath(), layer.m_selImage, 10));
  layer.ClearSelection();
  const DocumentState before = State();
  CUndoManager& m = doc->m_undo;
  ASSERT_TRUE(m.CreateRecord(UndoRasterPaste, nullptr, 0));
  ASSERT_TRUE(layer.PasteImageFile(RasterSnapshotPath()));
  m.FinishRecord(1);
  const DocumentState pasted = State();
  const CUndoRecord* record = m.GetRecord();
  ASSERT_TRUE(m.CreateRecord(UndoRasterMoveResize, nullptr, 0));
  // The second CreateRecord succeeded but must have kept the paste's record; a new one would need
  // two undos.
  EXPECT_EQ(m.GetRecord(), record);
  ASSERT_TRUE(layer.MoveSelection(CDPoint(150, 100), CDPoint(400, 250), 0));
  m.FinishRecord(1);
  // The move must really change something, or the redo's result could not be told apart from the
  // moved state.
  ASSERT_FALSE(State() == pasted);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(m.Undo());
    ExpectState(before);
    ASSERT_TRUE(m.Redo());
    ExpectState(pasted);
  }
}

// The vectorising records' two stages: each row runs steps from a fresh scan and checks
// the four flags (undo 1, undo 2, redo 1, redo 2) and the document after each.
TEST_F(UndoTest, VectorisingStepsThroughItsTwoStages) {
  enum Op { kUndo, kRedo, kDeselect };
  enum Seen { kBefore, kAfter, kBeforeUnselected };
  struct Step {
    Op op;
    std::vector<int> flags;
    Seen state;
  };
  // Steps run in order on one document, so a step's expected flags are also the starting point of
  // the next.
  struct Row {
    const char* name;
    int kind;
    int selectAction;      // 2: select and vectorise
    bool converts = true;  // false: nothing converted, the command puts the raster back
    std::vector<Step> steps;
  };
  const std::vector<Row> rows = {
      {"vectorise the selection",
       UndoVectorize,
       0,
       true,
       {{kUndo, {0, 0, 1, 0}, kBefore},
        {kRedo, {1, 0, 0, 0}, kAfter},
        {kUndo, {0, 0, 1, 0}, kBefore},
        {kRedo, {1, 0, 0, 0}, kAfter}}},
      {"select and vectorise",
       UndoVectorize,
       2,
       true,
       {{kUndo, {0, 0, 1, 0}, kBeforeUnselected},
        {kRedo, {1, 0, 0, 0}, kAfter},
        {kUndo, {0, 0, 1, 0}, kBeforeUnselected}}},
      // Without a selection the redo first brings the raster back; the figures follow
      // on the next redo.
      {"deselected before the redo",
       UndoVectorize,
       0,
       true,
       {{kUndo, {0, 0, 1, 0}, kBefore},
        {kDeselect, {0, 0, 1, 0}, kBeforeUnselected},
        {kRedo, {0, 1, 1, 0}, kBefore},
        {kRedo, {1, 0, 0, 0}, kAfter}}},
      {"text deselected before the redo",
       UndoVectorizeText,
       0,
       true,
       {{kUndo, {0, 0, 1, 0}, kBefore}, {kDeselect, {0, 0, 1, 0}, kBeforeUnselected}, {kRedo, {1, 0, 0, 0}, kAfter}}},
      {"nothing converted",
       UndoVectorize,
       0,
       false,
       {{kUndo, {0, 1, 1, 0}, kBefore},
        {kUndo, {0, 0, 0, 1}, kBeforeUnselected},
        {kRedo, {0, 1, 1, 0}, kBefore},
        {kUndo, {0, 0, 0, 1}, kBeforeUnselected}}},
  };
  CUndoManager* m = nullptr;
  // Captures m by reference, so it follows the pointer when each row sets it to the manager of a
  // fresh document.
  auto flags = [&] { return std::vector<int>{m->m_undo1, m->m_undo2, m->m_redo1, m->m_redo2}; };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FreshScanDocument();
    m = &doc->m_undo;
    // The settings are shared by the whole program, so each row starts from defaults instead of
    // what an earlier test or row left.
    ConvertSetting() = ConvertSettings{};
    ConvertSetting().deleteAfterConversion = 1;
    ConvertTextSetting().deleteRaster = 1;
    doc->m_rasterSelectAction = row.selectAction;
    DocumentState before = State();
    ASSERT_TRUE(m->CreateRecord(row.kind, nullptr, 0));
    // Here both undo stages are open, {1, 1, 0, 0}. The first undo uses up stage one, {0, 1, 1,
    // 0}, with the raster selected as before; the second gives {0, 0, 0, 1} with it unselected,
    // and a redo from there leads back to {0, 1, 1, 0}.
    if (!row.converts) {
      m->FinishRecord(1);
      m->GetRecord()->RevertRaster();
      EXPECT_EQ(flags(), (std::vector<int>{1, 1, 0, 0}));
    } else {
      if (row.kind == UndoVectorize) {
        ASSERT_TRUE(doc->Layer(0)->Vectorize(&doc->m_figures, 1));
      } else {  // text figures where the recognition puts them; the raster goes
        AppendLines(*doc, 2);
        doc->Layer(0)->EraseSelection();
      }
      m->FinishRecord(1);
      EXPECT_EQ(flags(), (std::vector<int>{1, 0, 0, 0}));
    }
    const DocumentState after = State();
    ASSERT_EQ(after.figures != before.figures, row.converts);
    // The third state a step can name: same pages and figures as before, but nothing selected on
    // layer 0.
    DocumentState unselected = before;
    unselected.selections[0] = "empty";
    for (std::size_t k = 0; k < row.steps.size(); ++k) {
      const Step& step = row.steps[k];
      SCOPED_TRACE("step " + std::to_string(k));
      // Deselecting is an edit outside the record, so the flags must not move. It matters only to
      // the next redo: the vectorise row then needs two redos to reach the figures, the text row
      // one.
      if (step.op == kDeselect) {
        doc->Layer(0)->ClearSelection();
      } else {
        ASSERT_TRUE(step.op == kUndo ? m->CanUndo() : m->CanRedo());
        EXPECT_TRUE(step.op == kUndo ? m->Undo() : m->Redo());
      }
      EXPECT_EQ(flags(), step.flags);
      ExpectState(step.state == kBefore ? before : step.state == kAfter ? after : unselected);
    }
  }
}

// A matching command keeps the selection, but 0 against 0 does not. Otherwise the running command
// and the mode decide together: 33455 keeps it in mode 0 and loses it in mode 1, while 33457 keeps
// it in mode 1.
TEST_F(UndoTest, UndoKeepsTheSelectionOnlyForItsCommandOrASelectionTool) {
  struct Case {
    int running;
    int creator;
    int mode;
    bool kept;
  } cases[] = {{0, 0, 0, false},         {33732, 33732, 0, true}, {33455, 33732, 0, true},
               {33455, 33732, 1, false}, {33457, 1, 1, true},     {33500, 1, 0, false}};
  for (const Case& c : cases) {
    doc = std::make_unique<CImgPDoc>();
    MakeFigures(3, {0});
    doc->m_selectionMode = c.mode;
    // The creating command must be running when the record is made, and the other one is started
    // only before the undo, so the record can compare the two.
    RunCommand(c.creator);
    ASSERT_TRUE(doc->m_undo.CreateRecord(UndoAddFigure, nullptr, 0));
    AppendLines(*doc, 1);
    doc->m_undo.FinishRecord(1);
    RunCommand(c.running);
    doc->m_undo.Undo();
    // Figure 0 alone was selected at the start, so a total of 1 means that the selection survived.
    EXPECT_EQ(doc->m_selection.m_total == 1, c.kept) << c.running << " " << c.mode;
  }
}

// ---- failures ----

// A raster flip with allocations failing after n successes in one step (begin, undo or
// redo) of its record, for n = 0, 1, ... until the step goes through; each n starts
// from a fresh document and engine (running out of memory may shut the engine down).
// A refused step leaves pages, selections, figures and the offered step as they were.
TEST_F(UndoTest, AStepRunningOutOfMemoryLeavesTheDocumentAsItWas) {
  // Answers messages at once, so a step that reports its failure does not wait for a user.
  qui::SetMessageBoxAnswer([](const std::string&, const std::string&, unsigned) { return qui::IDOK; });
  enum Phase { kBegin, kUndo, kRedo };
  for (Phase phase : {kBegin, kUndo, kRedo}) {
    bool done = false;
    // The limit of 2000 ends the loop if a step never succeeds; done then stays false and the
    // check after the loop reports the phase.
    for (long n = 0; n < 2000 && !done; ++n) {
      SCOPED_TRACE("phase " + std::to_string(phase) + ", allocations failing after " + std::to_string(n));
      FreshRasterDocument();
      CUndoManager& m = doc->m_undo;
      const DocumentState before = State();
      auto begin = [&] { return m.CreateRecord(UndoRasterFlip, nullptr, 0); };
      // Undo and redo need a finished record to work on. In the begin phase nothing has been done
      // yet, so after equals before.
      if (phase != kBegin) {
        ASSERT_TRUE(begin());
        ASSERT_TRUE(doc->Layer(0)->MirrorSelection(0, 0, 0, 0));
        m.FinishRecord(1);
      }
      const DocumentState after = State();
      if (phase == kRedo) {
        ASSERT_TRUE(m.Undo());
      }
      // The state the failing step starts from: a redo starts where the undo arrived, which is
      // before, and an undo starts from after.
      const DocumentState start = phase == kRedo ? before : after;
      KitFailAllocationsAfter(n);
      const int result = phase == kBegin ? begin() : phase == kUndo ? m.Undo() : m.Redo();
      // Must be switched off before State and the checks run, since they allocate memory too.
      KitFailAllocationsAfter(-1);
      done = result != 0;
      if (done) break;
      ExpectState(phase == kBegin ? before : start);
      // A refused begin leaves no record at all, while a refused undo or redo must still be on
      // offer for another try.
      if (phase == kBegin) {
        EXPECT_FALSE(m.CanUndo() || m.GetRecord());
      }
      if (phase == kUndo) {
        EXPECT_TRUE(m.CanUndo());
      }
      if (phase == kRedo) {
        EXPECT_TRUE(m.CanRedo());
      }
    }
    EXPECT_TRUE(done) << "phase " << phase << " never went through";
  }
}

TEST_F(UndoTest, ASnapshotCutShortByTheFileLimitLeavesTheDocumentAsItWas) {
  MakeLayers(1);
  MakeFigures(1);
  const DocumentState before = State();
  // The file size limit holds for a whole process, and a lowered hard limit can't be raised again
  // without privileges, so only a child process gets it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails with
    // an error that the code under test can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    qui::SetMessageBoxAnswer([](const std::string&, const std::string&, unsigned) { return qui::IDOK; });
    rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int made = doc->m_undo.CreateRecord(UndoRasterCut, nullptr, 0);
    const bool same = State() == before && !doc->m_undo.CanUndo() && !doc->m_undo.GetRecord();
    // Test failures recorded in the child would not reach the parent, so the verdict travels as
    // the exit status. _exit also keeps the child from running the fixture's cleanup, which would
    // remove snapshot files the parent still owns, and from flushing copied output buffers.
    _exit(made == 0 && same ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal counts as a failure too, because WEXITSTATUS has a meaning only
  // after a normal exit.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace quillarc
