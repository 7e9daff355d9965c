#include "figures/rasterlayer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

#include "fake_selection.h"
#include "figures/raster_fixture.h"

namespace quillarc {
namespace {

using testing::EngineRecorder;
using testing::RasterTest;
using testing::SlotsAreNull;

// A 64 x 48 page at 300 x 200 dpi with a block of ink, the block selected.
void MakePage(CRasterLayer* layer) {
  // The ASSERT macros return without a value, which is why the page helpers are void and fill a
  // layer passed in. The window from (8, 18) to (16, 26) encloses the whole block, columns 10 to
  // 13 and rows 20 to 22.
  ASSERT_TRUE(layer->Create(64, 48, 300, 200));
  testing::DrawPixels(layer->m_image, {"####", "####", "####"}, 10, 20);
  ASSERT_TRUE(layer->SelectWindow(CDPoint(8, 18), CDPoint(16, 26), 0));
}

// One row of the table. The codes are compared as EngineRecorder::Codes gives them, so the run
// routine and viewport commands are not listed. A null check means that codes, result and slots
// say enough.
struct OperationCase {
  const char* name;
  std::function<int(CRasterLayer&)> run;
  std::vector<std::int32_t> codes;
  int result;
  std::function<void(const EngineRecorder&, const CRasterLayer&)> check;
  std::function<void(CRasterLayer&)> prepare = nullptr;  // before the recording starts
};

TEST_F(RasterTest, EveryOperationSendsItsCommandsAndReturnsTheSlots) {
  // The rows share this file, and their order matters: Load reads what the Save row just before it
  // wrote. The paste rows write the file themselves.
  const std::string snapshot = RasterSnapshotPath();
  const std::vector<OperationCase> cases = {
      {"Create",
       [](CRasterLayer& l) { return l.Create(30, 20, 300, 200); },
       {REDIT_CREATE},
       1,
       [](const EngineRecorder& r, const CRasterLayer& l) {
         auto create = r.Find(REDIT_CREATE)->As<reditCreate>();
         EXPECT_EQ(create.rowDpi, 200);  // rows run down the page: the y resolution
         EXPECT_EQ(create.colDpi, 300);
         // A newly created page counts as empty until something fills it.
         EXPECT_EQ(l.m_empty, 1);
       }},
      {"Save", [&](CRasterLayer& l) { return l.Save(snapshot, 0.0, 10); }, {REDIT_SAVE}, 1, nullptr},
      {"Load",
       [&](CRasterLayer& l) { return l.Load(snapshot); },
       {REDIT_LOAD},
       1,
       [](const EngineRecorder&, const CRasterLayer& l) {
         EXPECT_EQ(l.m_empty, 0);
         // The selection made by MakePage belonged to the old page and must not outlive it.
         EXPECT_EQ(l.m_hasSelection, 0);
       }},
      {"Load missing", [](CRasterLayer& l) { return l.Load("/nonexistent/page.tif"); }, {REDIT_LOAD}, 0, nullptr},
      {"Turn", [](CRasterLayer& l) { return l.Turn(std::numbers::pi); }, {REDIT_TURN}, 1, nullptr},
      {"Invert", [](CRasterLayer& l) { return l.Invert(); }, {REDIT_ADD, REDIT_INVERT}, 1, nullptr},
      {"Resize",
       [](CRasterLayer& l) { return l.Resize(80, 60, CDPoint(0, 0)); },
       {REDIT_ADD, REDIT_RESIZE},
       1,
       nullptr},
      {"Speckle on",
       [](CRasterLayer& l) { return l.Speckle(1, 5, 7); },
       {REDIT_SPECKLE},
       1,
       [](const EngineRecorder& r, const CRasterLayer&) {
         auto speckle = r.Find(REDIT_SPECKLE)->As<reditSpeckle>();
         // The call passes mode, width, height, while the record has separate fields; unequal
         // values 5 and 7 would show a swap.
         EXPECT_EQ(speckle.height, 7);
         EXPECT_EQ(speckle.width, 5);
         EXPECT_EQ(speckle.mode, 1);
       }},
      {"Speckle off", [](CRasterLayer& l) { return l.Speckle(0, 5, 7); }, {REDIT_SPECK_END}, 1, nullptr},
      {"CancelPick", [](CRasterLayer& l) { return l.CancelPick(); }, {REDIT_CANCEL, REDIT_PICK_SELECT}, 1, nullptr},
      {"ReselectPrevious",
       [](CRasterLayer& l) { return l.ReselectPrevious(); },
       {REDIT_ADD, REDIT_PREVIOUS},
       1,
       nullptr,
       [](CRasterLayer& l) { l.CancelPick(); }},
      {"EraseSelection",
       [](CRasterLayer& l) { return l.EraseSelection(); },
       {REDIT_ERASE, REDIT_PICK_SELECT},
       1,
       nullptr},
      {"SaveAndErase", [](CRasterLayer& l) { return l.SaveAndErase(); }, {REDIT_STATUS, REDIT_ERASE}, 1, nullptr},
      {"PasteImageFile",
       [&](CRasterLayer& l) {
         // The selection has to be written before the paste, which begins by cancelling the pick.
         // Writing does not pass through the engine entry, so no save command appears in the
         // codes. The trailing add and previous pair is the one ReselectPrevious sends.
         EXPECT_TRUE(WriteImageFile(snapshot, l.m_selImage, 10));
         return l.PasteImageFile(snapshot);
       },
       {REDIT_CANCEL, REDIT_PICK_SELECT, REDIT_PASTE, REDIT_ADD, REDIT_PREVIOUS},
       1,
       [](const EngineRecorder& r, const CRasterLayer&) {
         auto paste = r.Find(REDIT_PASTE)->As<reditPaste>();
         EXPECT_EQ(paste.insert.x, 0);
         // With no point given the insert is the lower left corner: y runs down the page, so its
         // foot is the height, 48.
         EXPECT_EQ(paste.insert.y, 48);
         EXPECT_EQ(paste.fmt, 10);
         EXPECT_EQ(paste.rowDpi, 200);
         EXPECT_EQ(paste.columnDpi, 300);
       }},
      {"PasteImageFileAtNoReselect",
       [&](CRasterLayer& l) {
         EXPECT_TRUE(WriteImageFile(snapshot, l.m_selImage, 10));
         // Same sequence as the plain paste but without the closing previous command, so the
         // pasted part is not picked again.
         return l.PasteImageFileAtNoReselect(CDPoint(2, 500), snapshot);
       },
       {REDIT_CANCEL, REDIT_PICK_SELECT, REDIT_PASTE, REDIT_ADD},
       1,
       [](const EngineRecorder& r, const CRasterLayer&) {
         EXPECT_EQ(r.Find(REDIT_PASTE)->As<reditPaste>().insert.y, 48);  // limited to the page's foot
       }},
      {"MoveSelection",
       [](CRasterLayer& l) { return l.MoveSelection(CDPoint(10, 20), CDPoint(30, 5), 0); },
       {REDIT_STATUS, REDIT_MOVE, REDIT_ADD, REDIT_PREVIOUS},
       1,
       nullptr},
      {"ScaleSelection",
       [](CRasterLayer& l) { return l.ScaleSelection(2, 3, CDPoint(10, 20), 0); },
       {REDIT_STATUS, REDIT_SCALE, REDIT_ADD, REDIT_PREVIOUS},
       1,
       [](const EngineRecorder& r, const CRasterLayer&) {
         auto scale = r.Find(REDIT_SCALE)->As<reditScale>();
         // The first factor, 2, works along a row and the second, 3, across the rows.
         EXPECT_EQ(scale.scanline, 3);
         EXPECT_EQ(scale.pixel, 2);
       }},
      {"MirrorSelection kind 0",
       [](CRasterLayer& l) { return l.MirrorSelection(0, 5, 5, 0); },
       {REDIT_STATUS, REDIT_MIRROR, REDIT_ADD, REDIT_PREVIOUS},
       1,
       [](const EngineRecorder& r, const CRasterLayer&) {
         auto mirror = r.Find(REDIT_MIRROR)->As<reditMirror>();
         // Kind 0 mirrors about an upright axis through the middle of the page: x is 64 / 2 = 32,
         // not the 5 passed in. The next row shows that kind 4 is refused with 0 before any
         // command is sent.
         EXPECT_DOUBLE_EQ(mirror.angle, std::numbers::pi / 2);
         EXPECT_EQ(mirror.point.x, 32);
       }},
      {"MirrorSelection kind 4", [](CRasterLayer& l) { return l.MirrorSelection(4, 5, 5, 0); }, {}, 0, nullptr},
      {"SelectWindow",
       [](CRasterLayer& l) { return l.SelectWindow(CDPoint(70, 50), CDPoint(-3, 0), 0); },
       {REDIT_ADD, REDIT_WINDOW},
       1,
       [](const EngineRecorder& r, const CRasterLayer& l) {
         auto window = r.Find(REDIT_WINDOW)->As<reditWindow>().extents;
         // The corners come in reverse order and outside the page. They are sorted and limited: -3
         // becomes 0, 70 becomes 64 and 50 becomes 48. The row after this one removes the whole
         // page from the selection, which clears the flag and must end in add mode again.
         EXPECT_EQ(window.xmin, 0);
         EXPECT_EQ(window.xmax, 64);
         EXPECT_EQ(window.ymax, 48);
         EXPECT_EQ(l.m_hasSelection, 1);
       }},
      {"SelectWindow remove",
       [](CRasterLayer& l) { return l.SelectWindow(CDPoint(0, 0), CDPoint(64, 48), 1); },
       {REDIT_REMOVE, REDIT_WINDOW, REDIT_ADD},
       1,
       [](const EngineRecorder&, const CRasterLayer& l) { EXPECT_EQ(l.m_hasSelection, 0); }},
      {"SelectPolygon",
       [](CRasterLayer& l) {
         // The square surrounds the block. The selection from MakePage is cleared in prepare, so
         // the result depends on the polygon alone.
         const CDPoint square[] = {{5, 15}, {20, 15}, {20, 30}, {5, 30}};
         return l.SelectPolygon(4, square, 0, 0);
       },
       {REDIT_ADD, REDIT_POLYGON},
       1,
       nullptr,
       [](CRasterLayer& l) { l.ClearSelection(); }},
      {"GetBounds",
       [](CRasterLayer& l) {
         gExtents box{};
         return l.GetBounds(&box);
       },
       {REDIT_STATUS, REDIT_BOUNDS},
       1,
       nullptr},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner scope destroys the recorder and then the layer before the engine is reset below.
      // The layer thus never outlives the engine state it was made with.
      CRasterLayer layer;
      MakePage(&layer);
      if (c.prepare) c.prepare(layer);
      // Started only after the page and prepare are done, so their commands stay out of the
      // comparison.
      EngineRecorder recorder;
      EXPECT_EQ(c.run(layer), c.result);
      EXPECT_EQ(recorder.Codes(), c.codes);
      EXPECT_TRUE(SlotsAreNull());
      if (c.check) c.check(recorder, layer);
    }
    // Each row starts from a fresh engine, so a mode or previous selection left by one cannot help
    // the next.
    reditResetEngine();
  }
}

// A 64 x 48 page with nothing selected: a 4 x 3 block at (10, 20) and a 10 x 10 ring of
// character size at (40, 10).
const std::vector<std::string> kBlock(3, "####");
const std::vector<std::string> kRing = {"##########", "#........#", "#........#", "#........#", "#........#",
                                        "#........#", "#........#", "#........#", "#........#", "##########"};

void MakeShapesPage(CRasterLayer* layer) {
  // The shapes are drawn directly into the image and nothing is picked, so whatever is selected
  // later comes from the pick under test.
  ASSERT_TRUE(layer->Create(64, 48, 300, 200));
  testing::DrawPixels(layer->m_image, kBlock, 10, 20);
  testing::DrawPixels(layer->m_image, kRing, 40, 10);
}

// The 64 x 48 picture holding only the given pixels at (x, y).
std::vector<std::string> Only(const std::vector<std::string>& rows, int x, int y) {
  // The rows must fit at (x, y) inside 64 x 48, since the indices are not checked. Empty rows give
  // a blank page, used below as the picture of no selection.
  std::vector<std::string> page(48, std::string(64, '.'));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == '#') page[static_cast<std::size_t>(y) + r][static_cast<std::size_t>(x) + c] = '#';
  return page;
}

// One shape pick. The selection image has the size of the page, so selected is a full 64 x 48
// picture and also shows stray pixels outside the shape.
struct ShapeCase {
  const char* name;
  std::function<int(CRasterLayer&)> run;
  std::vector<std::int32_t> codes;
  int result;
  std::vector<std::string> selected;  // the selection image after the pick
  std::function<void(const EngineRecorder&)> check = nullptr;
};

// The shape picks through stand-in selection entries: each sends the mode and its shape,
// leaves the engine in add mode and the selection flag set by what the entry found.
TEST_F(RasterTest, ShapePicksSendTheirShapeAndSelectWhatTheEntryFinds) {
  // Must stay alive for the whole loop, because every row picks through these entries.
  ReditServicesOverride fakes(FakeServices());
  const auto block = Only(kBlock, 10, 20), ring = Only(kRing, 40, 10), none = Only({}, 0, 0);
  const std::vector<ShapeCase> cases = {
      {"object",
       [](CRasterLayer& l) { return l.SelectObjectAt(CDPoint(11, 21), 0); },
       {REDIT_ADD, REDIT_OBJECT},
       1,
       block,
       [](const EngineRecorder& r) {
         EXPECT_EQ(r.Find(REDIT_OBJECT)->As<reditObject>().point.x, 11);
         EXPECT_EQ(r.Find(REDIT_OBJECT)->As<reditObject>().point.y, 21);
       }},
      {"line",
       [](CRasterLayer& l) {
         reditLine line{};
         // Runs along row 21, the middle row of the block, from its first column to its last.
         line.source = gLine{10, 21, 13, 21};
         return l.SelectLine(&line, 0);
       },
       {REDIT_ADD, REDIT_LINE},
       1,
       block},
      {"arc",
       [](CRasterLayer& l) {
         reditArc arc{};
         arc.source = gArc{2, 21, 10, 0, std::numbers::pi / 2};  // starts at (12, 21)
         return l.SelectArc(&arc, 0);
       },
       {REDIT_ADD, REDIT_ARC},
       1,
       block},
      {"circle",
       [](CRasterLayer& l) {
         reditCircle circle{};
         circle.source = gCirc{2, 21, 10};
         // The width of 9 is there to be replaced: the check below expects the record to reach the
         // engine with width 1.
         circle.width = 9;
         return l.SelectCircle(&circle, 0);
       },
       {REDIT_ADD, REDIT_CIRCLE},
       1,
       block,
       [](const EngineRecorder& r) { EXPECT_EQ(r.Find(REDIT_CIRCLE)->As<reditCircle>().width, 1); }},
      {"polyline",
       [](CRasterLayer& l) { return l.SelectPolyline(CDPoint(20, 21), CDPoint(5, 21), 0); },
       {REDIT_ADD, REDIT_PLINE},
       1,
       block,
       [](const EngineRecorder& r) {
         // The layer builds the whole record from two points. The points run from right to left,
         // yet the extents must be sorted, 5 to 20, with both vertices counted.
         auto pline = r.Find(REDIT_PLINE)->As<reditPLine>();
         EXPECT_EQ(pline.width, 1);
         EXPECT_EQ(pline.source.vertCount, 2);
         EXPECT_EQ(pline.source.extents.xmin, 5);
         EXPECT_EQ(pline.source.extents.xmax, 20);
       }},
      {"crossing",
       [](CRasterLayer& l) { return l.SelectCrossing(CDPoint(12, 30), CDPoint(0, 0), 0); },
       {REDIT_ADD, REDIT_CROSSING},
       1,
       block,
       [](const EngineRecorder& r) {
         // The corners are sorted here too. The window ends at column 12 while the block reaches
         // column 13, and still the whole block is expected: touching it is enough.
         auto window = r.Find(REDIT_CROSSING)->As<reditCrossing>().extents;
         EXPECT_EQ(window.xmin, 0);
         EXPECT_EQ(window.ymax, 30);
       }},
      {"polygon inside",
       [](CRasterLayer& l) {
         // The square from 36 to 54 and 6 to 24 holds the ring completely. The argument 1 after
         // the points selects the inside command; the polygon row of the first table passes 0 and
         // sends the plain polygon command.
         const CDPoint square[] = {{36, 6}, {54, 6}, {54, 24}, {36, 24}};
         return l.SelectPolygon(4, square, 1, 0);
       },
       {REDIT_ADD, REDIT_PINSIDE},
       1,
       ring},
      {"text window",
       [](CRasterLayer& l) { return l.SelectTextWindow(CDPoint(55, 25), CDPoint(35, 5), 0); },
       {REDIT_ADD, REDIT_TEXTWINDOW},
       1,
       ring,
       [](const EngineRecorder& r) {
         // Corners given from lower right to upper left arrive sorted. The ring, 10 pixels wide
         // and high, lies within the size limits of 8 to 80.
         auto window = r.Find(REDIT_TEXTWINDOW)->As<reditTextWindow>();
         EXPECT_EQ(window.Window.xmin, 35);
         EXPECT_EQ(window.Window.ymax, 25);
         EXPECT_EQ(window.CharSizeMin, 8u);
         EXPECT_EQ(window.CharSizeMax, 80u);
       }},
      {"text line",
       [](CRasterLayer& l) { return l.SelectTextLine(CDPoint(30, 15), CDPoint(60, 15), 0); },
       {REDIT_ADD, REDIT_TEXTLINE},
       1,
       ring,
       [](const EngineRecorder& r) {
         // The line on row 15 passes through the ring, which covers rows 10 to 19 and columns 40
         // to 49.
         auto line = r.Find(REDIT_TEXTLINE)->As<reditTextLine>();
         EXPECT_EQ(line.CharSizeMin, 8u);
         EXPECT_EQ(line.CharSizeMax, 100u);  // 80 / 200 x 1.25 x 200 dpi
       }},
      {"object removed",
       [](CRasterLayer& l) {
         // The first pick happens inside the recording, so its two codes lead the list. The
         // removal adds three: remove mode, the object, and add mode again.
         EXPECT_TRUE(l.SelectObjectAt(CDPoint(11, 21), 0));
         return l.SelectObjectAt(CDPoint(11, 21), 1);
       },
       {REDIT_ADD, REDIT_OBJECT, REDIT_REMOVE, REDIT_OBJECT, REDIT_ADD},
       1,
       none},
      {"line over white",
       [](CRasterLayer& l) {
         reditLine line{};
         // Row 40 lies below both shapes. The commands are sent all the same, but a pick that
         // finds nothing returns 0 and leaves the flag clear.
         line.source = gLine{30, 40, 35, 40};
         return l.SelectLine(&line, 0);
       },
       {REDIT_ADD, REDIT_LINE},
       0,
       none},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      CRasterLayer layer;
      MakeShapesPage(&layer);
      EngineRecorder recorder;
      EXPECT_EQ(c.run(layer), c.result);
      EXPECT_EQ(recorder.Codes(), c.codes);
      EXPECT_TRUE(SlotsAreNull());
      EXPECT_EQ(testing::Pixels(layer.m_selImage), c.selected);
      // The expected flag follows from the expected picture: 1 for anything but the blank page.
      EXPECT_EQ(layer.m_hasSelection, c.selected != none ? 1 : 0);
      if (c.check) c.check(recorder);
    }
    reditResetEngine();
  }
}

// Without the selection entries the engine refuses the pick: the layer reports it and
// selects nothing.
TEST_F(RasterTest, AShapePickWithoutItsEntryFailsAndSelectsNothing) {
  // A copy of the current entries with one taken out, so the refusal can only come from the object
  // entry.
  ReditServices missing = reditServices();
  missing.selectObject = nullptr;
  ReditServicesOverride without(missing);
  CRasterLayer layer;
  MakeShapesPage(&layer);
  EXPECT_EQ(layer.SelectObjectAt(CDPoint(11, 21), 0), 0);
  EXPECT_EQ(layer.m_hasSelection, 0);
  EXPECT_TRUE(SlotsAreNull());
}

TEST_F(RasterTest, OnlyTheLastLiveLayerClosesTheEngine) {
  auto first = std::make_unique<CRasterLayer>();
  auto second = std::make_unique<CRasterLayer>();
  ASSERT_TRUE(first->Create(16, 16, 200, 200));
  ASSERT_TRUE(second->Create(16, 16, 200, 200));
  EngineRecorder recorder;
  first->FreeImages();
  // The second layer is still alive, so freeing the first drops its image without closing the
  // engine. The recording is not cleared in between, so the later comparison also proves that
  // there is exactly one close.
  EXPECT_EQ(recorder.Codes(), std::vector<std::int32_t>{});
  EXPECT_EQ(first->m_image, nullptr);
  second->FreeImages();
  EXPECT_EQ(recorder.Codes(), std::vector<std::int32_t>{REDIT_CLOSE});
  EXPECT_TRUE(SlotsAreNull());
  EXPECT_EQ(g_layerRecords, 0);
}

TEST_F(RasterTest, SizeInMillimetresRoundsAndNeverGivesZero) {
  struct Case {
    // At 200 dpi 200 pixels are 25.4 mm, giving 25, and 24 pixels are 3.05 mm, giving 3. One pixel
    // is 0.13 mm, which would round to 0 and is raised to 1.
    double pixels;
    int mm;
  } cases[] = {{10, 1}, {1, 1}, {200, 25}, {24, 3}};
  for (const Case& c : cases) {
    CRasterLayer layer;
    ASSERT_TRUE(layer.Create(c.pixels, c.pixels, 200, 200));
    int width = 0, height = 0;
    EXPECT_TRUE(layer.GetSizeMm(&width, &height));
    EXPECT_EQ(width, c.mm) << c.pixels;
    EXPECT_EQ(height, c.mm) << c.pixels;
  }
}

TEST_F(RasterTest, AFailingPasteReportsFailureAndKeepsTheLayerEmpty) {
  CRasterLayer layer;
  ASSERT_TRUE(layer.Create(32, 32, 200, 200));
  EXPECT_EQ(layer.PasteImageFile("/nonexistent/snapshot.tif"), 0);
  EXPECT_EQ(layer.m_empty, 1);
  EXPECT_TRUE(SlotsAreNull());
}

TEST_F(RasterTest, ResolutionsKeepTheirAxesThroughCreateSaveLoadAndPaste) {
  CRasterLayer layer;
  // Different values for the two axes, so that a swap anywhere along the way shows up.
  ASSERT_TRUE(layer.Create(60, 40, 300, 200));
  double x = 0, y = 0;
  layer.GetResolution(&x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
  const std::string path = RasterSnapshotPath();
  ASSERT_TRUE(layer.Save(path, 0, 10));
  CRasterLayer loaded;
  // Created with another size and resolution, so the 300 and 200 read below can only come from the
  // file.
  ASSERT_TRUE(loaded.Create(10, 10, 100, 100));
  ASSERT_TRUE(loaded.Load(path));
  loaded.GetResolution(&x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
  // The page pasted into itself keeps its size: no resampling between the axes.
  ASSERT_TRUE(loaded.PasteImageFile(path));
  double width = 0, height = 0;
  loaded.GetImageSize(&width, &height);
  EXPECT_EQ(width, 60);
  EXPECT_EQ(height, 40);
  loaded.GetResolution(&x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
}

// A TIFF page larger than the kit holds (100000 x 100000 pixels) fails to load with the kit's
// "too large" reason still there for the caller's message, after the layer is handed back.
TEST_F(RasterTest, APageTooLargeToLoadKeepsItsReason) {
  // A little-endian TIFF: header, then one directory of eight entries and a 3-byte G4 strip.
  std::vector<unsigned char> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0, 8, 0};
  // Appends the n lowest bytes of v, low byte first: put(100000, 4) writes A0 86 01 00.
  const auto put = [&](unsigned v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  // Offset of the strip data: 8 bytes of header, 2 for the entry count, eight entries of 12 bytes
  // and 4 for the next directory, 110 in all. It has to change with the number of entries.
  const unsigned strip = 8 + 2 + 8 * 12 + 4;
  const unsigned entries[8][3] = {{256, 4, 100000}, {257, 4, 100000}, {258, 3, 1},     {259, 3, 4},
                                  {262, 3, 0},      {273, 4, strip},  {278, 4, 100000}, {279, 4, 3}};
  // Each entry is tag, type, a count of 1 and a value, 12 bytes together. Short values also take
  // four bytes; with the low byte first they sit at the front of the field, where the format wants
  // them.
  for (const auto& e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(1, 4);
    put(e[2], 4);
  }
  // A zero offset ends the chain of directories; the strip follows directly.
  put(0, 4);
  put(0x011000, 3);
  const std::string path = RasterSnapshotPath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Closed before the load, so that buffered bytes have reached the file.
  std::fclose(file);
  CRasterLayer layer;
  ASSERT_TRUE(layer.Create(10, 10, 100, 100));
  EXPECT_FALSE(layer.Load(path));
  EXPECT_EQ(rastGetLastError(), RAST_ERR_TOO_LARGE);
}

TEST_F(RasterTest, AnOperationInsideAnotherIsRefused) {
  CRasterLayer layer, other;
  ASSERT_TRUE(layer.Create(16, 16, 200, 200));
  ASSERT_TRUE(other.Create(16, 16, 200, 200));
  EngineRecorder recorder;
  // Tells the outcomes apart: -1 means the inner call never ran, 0 that it was refused.
  int inner = -1;
  recorder.hook = [&](std::int32_t code) {
    // The recorder calls the hook before passing the command on, so the other layer's call falls
    // in the middle of this layer's operation. The refusal must hold across layers because they
    // share the engine's slots.
    if (code == REDIT_INVERT && inner < 0) inner = other.Invert();
  };
  EXPECT_TRUE(layer.Invert());
  EXPECT_EQ(inner, 0);
  EXPECT_TRUE(SlotsAreNull());
}

TEST_F(RasterTest, AMovedSelectionFloatsOverAnUnchangedPage) {
  CRasterLayer layer;
  MakePage(&layer);
  const auto page = testing::Pixels(layer.m_image);
  ASSERT_TRUE(layer.MoveSelection(CDPoint(10, 20), CDPoint(40, 5), 0));
  EXPECT_EQ(testing::Pixels(layer.m_image), page);
  gExtents bounds{};
  ASSERT_TRUE(layer.GetImageBounds(&bounds));
  // The move is 30 to the right and 15 up, taking the block from (10, 20) to (40, 5). The maximum
  // is one past the last pixel: 40 + 4 = 44 and 5 + 3 = 8. The bounds follow the floating part,
  // not the ink still in the page.
  EXPECT_EQ(bounds.xmin, 40);
  EXPECT_EQ(bounds.ymin, 5);
  EXPECT_EQ(bounds.xmax, 44);
  EXPECT_EQ(bounds.ymax, 8);
}

// A warp whose result cannot be written to the snapshot file says so and leaves the page
// as it was, with nothing floating: the caller's undo record is dropped on failure.
TEST_F(RasterTest, AWarpThatCannotKeepItsResultLeavesThePageAsItWas) {
  // Static so that the hook can reach it without a capture; cleared because it keeps its contents
  // if the test is repeated.
  static std::vector<int> messages;
  messages.clear();
  SetRasterMessageHook([](int id) { messages.push_back(id); });
  CRasterLayer layer;
  MakePage(&layer);
  ASSERT_TRUE(layer.ClearSelection());
  const auto page = testing::Pixels(layer.m_image);
  ASSERT_EQ(mkdir(RasterSnapshotPath().c_str(), 0700), 0);  // a folder cannot be written as a file
  // The four page corners stay where they are and only the fifth point, inside the block, moves,
  // from (12, 21) to (30, 30).
  const CDPoint from[] = {{0, 0}, {63, 0}, {63, 47}, {0, 47}, {12, 21}};
  const CDPoint to[] = {{0, 0}, {63, 0}, {63, 47}, {0, 47}, {30, 30}};
  EXPECT_EQ(layer.TransformByPoints(from, to, 5), 0);
  // The hook is taken out before the checks, so it does not stay set for later tests.
  SetRasterMessageHook(nullptr);
  EXPECT_EQ(messages, std::vector<int>{kMessageCannotSave});
  EXPECT_EQ(testing::Pixels(layer.m_image), page);
  EXPECT_FALSE(layer.HasSelection());
  EXPECT_TRUE(SlotsAreNull());
  // Once the file can be written the same warp works on the restored page.
  ASSERT_EQ(rmdir(RasterSnapshotPath().c_str()), 0);
  // Running it on the same layer also shows that the failure left no operation open, since a
  // nested one would be refused.
  EXPECT_EQ(layer.TransformByPoints(from, to, 5), 1);
  EXPECT_TRUE(SlotsAreNull());
}

TEST(RasterLayerName, IsCutAtACharacterBoundary) {
  CRasterLayer layer;
  // A cut after the first byte of a pair would leave half a character, so the whole pair goes and
  // 39 bytes remain. The last byte, 0x43, is also a plain ASCII letter, so a single byte does not
  // tell where a character starts.
  layer.SetName(std::string(39, 'a') + "\x83\x8C\x83\x43");  // 39 bytes, then two double-byte characters
  EXPECT_EQ(std::string(layer.m_name), std::string(39, 'a'));
  // A shorter name must replace the long one completely, with nothing left of its tail.
  layer.SetName("LAYER5");
  EXPECT_STREQ(layer.m_name, "LAYER5");
}

}  // namespace
}  // namespace quillarc
