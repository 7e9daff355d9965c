// Conversion, recognition set-up and measurements through fake outside entries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "redit_fixture.h"
#include "rastkit/kitalloc.h"

namespace {

// Runs the conversion, edge, recognition set-up, snap and measuring commands against fake services
// and checks the statuses they answer and the pixels they leave. The fixture installs the fakes,
// draws a blob of 18 pixels and a stroke of 4, and keeps a copy of that page to compare with. The
// fakes note what they were handed in one shared record and the drivers take their answer from it,
// so a test sets the answer before it sends a command and reads the record afterwards. A
// conversion needs a pick first, since without one no driver is called. The -1 defaults tell a
// driver that never ran from one that was handed zeros.
struct Calls {
  int cad = 0, map = 0, edge = 0;
  std::int32_t status = 0;
  int blobJunctions = -1, snapLimit = -1, spatialGap = -1;
  long inkSeen = -1;
  std::size_t memoryInUse = 0;
  gExtents snapWindow{};
  gPoint snapPoint{};
  int snapResult = 1, snapKind = 1;
} gCalls;

int FakeCad(rastImage image, const R2vCadParams& params) {
  ++gCalls.cad;
  gCalls.blobJunctions = params.blobJunctions;
  gCalls.snapLimit = params.snapLimit;
  gCalls.spatialGap = params.spatialGap;
  gCalls.inkSeen = Ink(image);
  // Memory is read inside the call because the peak of interest is the one while the driver runs;
  // after the command the copies may be gone.
  gCalls.memoryInUse = KitMemoryInUse();
  return gCalls.status;
}
// Shares the status and the ink count with the CAD fake, so one loop can test both drivers; the
// numeric arguments are ignored.
int FakeMap(rastImage image, double, double*, double, int, int, int, double, char, R2vResultCallback) {
  ++gCalls.map;
  gCalls.inkSeen = Ink(image);
  gCalls.memoryInUse = KitMemoryInUse();
  return gCalls.status;
}
// The outline of the pick: its first black row only.
int FakeEdge(rastImage, rastImage pick, rastImage out) {
  ++gCalls.edge;
  rastClearImage(out);
  std::vector<std::string> rows = Pixels(pick);
  // Stops at the first row with ink, so the blob of 6 x 3 gives an outline of 6 pixels. That
  // differs from the blob's 18, which lets a test tell whether a driver got the outline or the
  // pick itself.
  for (std::size_t y = 0; y < rows.size(); ++y)
    if (rows[y].find('#') != std::string::npos) {
      Draw(out, {rows[y]}, 0, static_cast<int>(y));
      break;
    }
  // Here 1 means success, unlike the drivers above, where 0 does.
  return 1;
}
// Moves the point by (1, 2), two different steps, so that swapped axes or a window offset left out
// of the result would show in the test.
int FakeSnap(rastImage window, double x, double y, double, int, gPoint* result, int* kind) {
  // Width and height go into xmax and ymax as counts, not as the last pixel's coordinates.
  gCalls.snapWindow = {0, 0, static_cast<double>(rastGetImageWidth(window)),
                       static_cast<double>(rastGetImageHeight(window))};
  gCalls.snapPoint = {x, y};
  *kind = gCalls.snapKind;
  *result = {x + 1, y + 2};
  return gCalls.snapResult;
}
// Draws a fixed segment of 100 columns (5 to 104) and 3 rows whatever the point or page, so the
// size expected from it is known beforehand.
int FakeSegment(rastImage, rastImage target, const gPoint*, const gExtents*) {
  for (int y = 10; y < 13; ++y) rastSetRowRun(target, y, 5, 104, 1);
  return 1;
}

class ConvertTest : public ReditTest {
 protected:
  void SetUp() override {
    ReditTest::SetUp();
    // The record is global and would otherwise carry the last test's status and counts into this
    // one.
    gCalls = {};
    services.cadConvert = FakeCad;
    services.mapConvert = FakeMap;
    services.edgeExtract = FakeEdge;
    services.mapSnap = FakeSnap;
    services.selectSegment = FakeSegment;
    override_ = std::make_unique<ReditServicesOverride>(services);
    ASSERT_EQ(layer.Create(120, 80), 0);
    Draw(layer.image(), {"######", "######", "######"}, 20, 20);
    Draw(layer.image(), {"####"}, 60, 60);
    // Taken before any command runs, this copy is the reference for every check that the page came
    // back whole.
    raster = rastCopyImage(layer.image());
  }
  void TearDown() override {
    // The override goes before the base fixture is taken down, the reverse of the order in which
    // SetUp made them.
    override_.reset();
    rastFreeImage(raster);
    ReditTest::TearDown();
  }
  // Leaves the blob's 18 pixels picked and the stroke at (60, 60) outside the window. A failed
  // ASSERT here returns from this helper only, so the calling test would carry on.
  void PickBlob() {
    ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
    ASSERT_EQ(layer.Send(REDIT_ADD), 0);
    reditWindow w{Window(15, 15, 30, 30)};
    ASSERT_EQ(layer.Send(REDIT_WINDOW, &w), 0);
  }
  // Kept as a member so that a test can change single entries and install the table again with the
  // other fakes still in it.
  ReditServices services;
  std::unique_ptr<ReditServicesOverride> override_;
  rastImage raster = nullptr;
};

}  // namespace

TEST_F(ConvertTest, ConvertWithoutAPickCallsNoDriver) {
  reditConvert convert{};
  EXPECT_EQ(layer.Send(REDIT_CONVERT, &convert), 0);
  reditContour contour{};
  EXPECT_EQ(layer.Send(REDIT_CONTOUR, &contour), 0);
  EXPECT_EQ(gCalls.cad + gCalls.map, 0);
}

TEST_F(ConvertTest, FailedConversionsPutThePickBack) {
  for (std::int32_t status : {20, 24, 27}) {
    for (std::int32_t code : {REDIT_CONVERT, REDIT_CONTOUR}) {
      PickBlob();
      gCalls.status = status;
      reditConvert convert{};
      // Erase is set on purpose: a driver that fails must cost no raster even when the record asks
      // for it to be removed.
      convert.erase = 1;
      reditContour contour{};
      contour.erase = 1;
      void* record = code == REDIT_CONVERT ? static_cast<void*>(&convert) : static_cast<void*>(&contour);
      EXPECT_EQ(layer.Send(code, record), status);
      // 18 is the blob alone; 22 would mean that the stroke outside the pick had reached the
      // driver too.
      EXPECT_EQ(gCalls.inkSeen, 18);
      EXPECT_TRUE(SamePixels(layer.image(), raster)) << code << " " << status;
    }
  }
}

TEST_F(ConvertTest, ConvertKeepsOrErasesTheRasterAndUndoBringsItBack) {
  PickBlob();
  reditConvert keep{};
  ASSERT_EQ(layer.Send(REDIT_CONVERT, &keep), 0);
  // Without erase the page is whole again while the pick still holds its 18 pixels, so the blob is
  // in both images at this point.
  EXPECT_TRUE(SamePixels(layer.image(), raster));
  EXPECT_EQ(Ink(layer.pick()), 18);
  PickBlob();
  reditConvert erase{};
  erase.erase = 1;
  ASSERT_EQ(layer.Send(REDIT_CONVERT, &erase), 0);
  // Only the 4 pixels of the unpicked stroke remain.
  EXPECT_EQ(Ink(layer.image()), 4);
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
}

// A whole-page pick going to a driver: the driver runs beside one copy of the page's raster
// (the pick), not beside the copies that undo the pick step as well.
TEST_F(ConvertTest, TheDriverRunsBesideOnePageOfRaster) {
  constexpr int kSide = 1600;  // 50 x 50 tiles: a directory of 20,000 bytes
  for (std::int32_t code : {REDIT_CONVERT, REDIT_CONTOUR}) {
    reditSlots = layer.slots();
    layer.slots() = {};
    reditResetEngine();
    ASSERT_EQ(layer.Create(kSide, kSide), 0);
    // A black line on every seventh row puts at least four in each band of 32 rows, so nearly all
    // tiles mix black and white and a second copy of the page would take real memory.
    for (int y = 0; y < kSide; y += 7) rastSetRowRun(layer.image(), y, y % 100, kSide - 1 - y % 50, 1);
    // Measured after drawing and before the pick, so the baseline holds the page once, along with
    // the small reference copy from SetUp.
    const std::size_t page = KitMemoryInUse();
    ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
    ASSERT_EQ(layer.Send(REDIT_ADD), 0);
    reditWindow w{Window(0, 0, kSide - 1, kSide - 1)};
    ASSERT_EQ(layer.Send(REDIT_WINDOW, &w), 0);
    reditConvert convert{};
    reditContour contour{};
    ASSERT_EQ(layer.Send(code, code == REDIT_CONVERT ? static_cast<void*>(&convert) : &contour), 0);
    // The allowance above the baseline is one tile directory, 2,500 entries: an extra directory
    // fits under it, but a second set of tiles does not.
    EXPECT_LT(gCalls.memoryInUse, page + 50 * 50 * sizeof(TileEntry)) << code;
  }
}

TEST_F(ConvertTest, EdgeModes) {
  // 1: the outline replaces the pick; undo restores the blob.
  PickBlob();
  reditEdge edge{1, nullptr};
  ASSERT_EQ(layer.Send(REDIT_EDGE, &edge), 0);
  // The stroke's 4 pixels plus the 6 of the one-row outline; the blob's other 12 are gone.
  EXPECT_EQ(Ink(layer.image()), 4 + 6);
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
  // 2 and 3: the outline goes to the driver with the promotion arguments cleared; the raster
  // stays when the record does not erase, and also when the driver fails.
  reditConvert convert{};
  convert.blobJunctions = 5;
  convert.snapLimit = 6;
  convert.spatialGap = 7;
  reditContour contour{};
  for (std::int32_t status : {0, 27}) {
    for (std::int32_t mode : {2, 3}) {
      PickBlob();
      gCalls.status = status;
      reditEdge e{mode, mode == 2 ? static_cast<void*>(&convert) : static_cast<void*>(&contour)};
      EXPECT_EQ(layer.Send(REDIT_EDGE, &e), status);
      EXPECT_EQ(gCalls.inkSeen, 6);
      EXPECT_TRUE(SamePixels(layer.image(), raster)) << mode << " " << status;
    }
  }
  // Converted with ERASE set: the raster goes, pick and work images are left empty, so
  // that cancelling the pick writes nothing back; undo restores the blob.
  convert.erase = 1;
  contour.erase = 1;
  gCalls.status = 0;
  for (std::int32_t mode : {2, 3}) {
    PickBlob();
    reditEdge e{mode, mode == 2 ? static_cast<void*>(&convert) : static_cast<void*>(&contour)};
    ASSERT_EQ(layer.Send(REDIT_EDGE, &e), 0);
    EXPECT_EQ(Ink(layer.image()), 4) << mode;
    for (rastImage image : {layer.pick(), layer.work1(), layer.work2()}) EXPECT_EQ(Ink(image), 0) << mode;
    // Cancel comes before undo to show that no leftover pick is merged back into the page and that
    // the undo record outlives the cancel.
    ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
    EXPECT_EQ(Ink(layer.image()), 4) << mode;
    ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
    EXPECT_TRUE(SamePixels(layer.image(), raster)) << mode;
  }
  convert.erase = contour.erase = 0;
  // The record held 5, 6 and 7, so zeros here show that the edge command cleared them on the way
  // to the driver.
  EXPECT_EQ(gCalls.blobJunctions, 0);
  EXPECT_EQ(gCalls.snapLimit, 0);
  EXPECT_EQ(gCalls.spatialGap, 0);
  // Two calls from the loop over the statuses and one from the erasing loop, for each driver.
  EXPECT_EQ(gCalls.cad, 3);
  EXPECT_EQ(gCalls.map, 3);
  PickBlob();
  reditEdge bad{7, nullptr};
  EXPECT_EQ(layer.Send(REDIT_EDGE, &bad), 24);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
}

TEST_F(ConvertTest, EmptyEntriesAnswer24AndGiveThePickBack) {
  // Assigning straight away would build the new override before destroying the old one, whose
  // destructor would then run last, after the empty table had been installed.
  override_.reset();
  override_ = std::make_unique<ReditServicesOverride>(ReditServices{});
  reditConvert convert{};
  reditContour contour{};
  reditEdge edge{1, nullptr};
  reditTextConvert text{};
  std::vector<std::pair<std::int32_t, void*>> picking = {
      {REDIT_CONVERT, &convert}, {REDIT_CONTOUR, &contour}, {REDIT_EDGE, &edge}, {REDIT_CONVERT_TEXT, &text}};
  for (auto [code, record] : picking) {
    PickBlob();
    EXPECT_EQ(layer.Send(code, record), 24) << code;
    EXPECT_TRUE(SamePixels(layer.image(), raster)) << code;
  }
  reditTextSamples samples{};
  reditICRInit init{};
  reditICROpen open{};
  reditICRTrain train{};
  reditICRSave save{};
  reditICRClose close{};
  reditTextWordInit words{};
  reditTextWordSave wordSave{};
  reditTextTouchInit touch{};
  reditSnap snap{};
  reditSizeAtPoint size{};
  std::vector<std::pair<std::int32_t, void*>> others = {{89, &samples}, {90, &init},  {91, &open},  {92, &train},
                                                        {93, &save},    {94, &close}, {98, &words}, {99, &wordSave},
                                                        {100, &touch},  {71, &snap},  {96, &size}};
  for (auto [code, record] : others) EXPECT_EQ(layer.Send(code, record), 24) << code;
}

namespace {
// One answer shared by all the recognition fakes. They ignore their arguments, so the zeroed
// records below will do.
int gAnswer = 0;
int AnswerWordInit(std::int32_t, char**, std::int32_t*, std::int32_t, char*) { return gAnswer; }
int AnswerWordSave(reditTextWordSave*) { return gAnswer; }
int AnswerTouch(char*, char*) { return gAnswer; }
int AnswerInit(std::int16_t*, std::int32_t) { return gAnswer; }
int AnswerTrain(std::int32_t, std::int32_t, IcrClassifier**) { return gAnswer; }
int AnswerClose(std::int32_t*, IcrClassifier**) { return gAnswer; }
int AnswerOpen(std::int32_t, char*, std::int32_t*, std::int32_t*, std::int32_t*, IcrClassifier**) { return gAnswer; }
int AnswerSave(char*, std::int32_t, std::int32_t*, IcrClassifier**) { return gAnswer; }
}  // namespace

TEST_F(ConvertTest, RecognitionSetUpAnswersBecomeStatuses) {
  services.textWordInit = AnswerWordInit;
  services.textWordSave = AnswerWordSave;
  services.textTouchInit = AnswerTouch;
  services.icrInit = AnswerInit;
  services.icrTrain = AnswerTrain;
  services.icrClose = AnswerClose;
  services.icrOpen = AnswerOpen;
  services.icrSave = AnswerSave;
  // A second override on top of the fixture's; being local, it ends with the test body, before
  // TearDown removes the one beneath.
  ReditServicesOverride with(services);
  reditTextWordInit words{};
  reditTextWordSave wordSave{};
  reditTextTouchInit touch{};
  reditICRInit init{};
  reditICRTrain train{};
  reditICRClose close{};
  reditICROpen open{};
  reditICRSave save{};
  // The entries do not agree on what success is. For init, train and close, 1 is success and 0
  // becomes 24; for word init, word save and touch, 0 is success and other answers are translated,
  // so that 1 from word save becomes 6; open and save answers pass through unchanged.
  struct Case {
    std::int32_t code;
    void* record;
    int answer;
    std::int32_t status;
  } cases[] = {{98, &words, 0, 0},    {98, &words, 1, 19},  {98, &words, 2, 2},  {99, &wordSave, 1, 6},
               {99, &wordSave, 0, 0}, {100, &touch, 1, 19}, {100, &touch, 2, 1}, {100, &touch, 0, 0},
               {90, &init, 1, 0},     {90, &init, 0, 24},   {92, &train, 1, 0},  {92, &train, 0, 24},
               {94, &close, 1, 0},    {94, &close, 0, 24},  {91, &open, 27, 27}, {91, &open, 19, 19},
               {93, &save, 6, 6},     {93, &save, 0, 0}};
  for (const Case& c : cases) {
    gAnswer = c.answer;
    EXPECT_EQ(layer.Send(c.code, c.record), c.status) << c.code << " answering " << c.answer;
  }
}

TEST_F(ConvertTest, SnapWindowsAndResults) {
  reditSnap snap{};
  snap.source = {-10, 50};
  snap.aperture = 5;
  snap.mode = 15;
  // An aperture of 5 around x = -10 reaches from -15 to -5, wholly left of the page, so there is
  // nothing to snap to.
  EXPECT_EQ(layer.Send(REDIT_SNAP, &snap), 7);
  snap.aperture = 20;
  ASSERT_EQ(layer.Send(REDIT_SNAP, &snap), 0);
  EXPECT_EQ(gCalls.snapPoint.x, -10);  // the window starts at x = 0
  // The window's top is 50 - 20 = 30, so the point lies 20 below it. The fake answers y = 22, and
  // adding the 30 back gives the 52 checked below.
  EXPECT_EQ(gCalls.snapPoint.y, 20);
  EXPECT_EQ(snap.result.x, -9);
  EXPECT_EQ(snap.result.y, 52);
  EXPECT_EQ(snap.type, 1u);
  // Near the right edge: a window 12 wide and 30 high.
  snap.source = {114, 50};
  snap.aperture = 15;
  ASSERT_EQ(layer.Send(REDIT_SNAP, &snap), 0);
  // The window starts at 114 - 15 = 99 and is cut at the page's width of 120, which leaves 21
  // columns; its height is uncut, twice the aperture.
  EXPECT_EQ(gCalls.snapWindow.xmax, 21);
  EXPECT_EQ(gCalls.snapWindow.ymax, 30);
  gCalls.snapKind = 0;
  // A result of kind 0 counts as no snap even though the service reported success; the next case
  // is the service itself reporting failure.
  EXPECT_EQ(layer.Send(REDIT_SNAP, &snap), 7);
  gCalls.snapKind = 1;
  gCalls.snapResult = 0;
  EXPECT_EQ(layer.Send(REDIT_SNAP, &snap), 7);
}

TEST_F(ConvertTest, WidthAndSizeAtAPoint) {
  rastClearImage(layer.image());
  reditWidthAtPoint width{{50, 50}, -1};
  EXPECT_EQ(layer.Send(REDIT_WIDTH_AT_POINT, &width), 20);
  // One black pixel far away measures 1.
  Draw(layer.image(), {"#"}, 110, 5);
  ASSERT_EQ(layer.Send(REDIT_WIDTH_AT_POINT, &width), 0);
  EXPECT_EQ(width.value, 1);
  rastClearImage(layer.image());
  // A horizontal stroke 3 thick measures 3.
  for (int y = 30; y < 33; ++y) rastSetRowRun(layer.image(), y, 10, 100, 1);
  width.point = {50, 31};
  ASSERT_EQ(layer.Send(REDIT_WIDTH_AT_POINT, &width), 0);
  EXPECT_EQ(width.value, 3);
  rastClearImage(layer.image());
  // A 45-degree stroke with runs of 7: the runs shift by one column per row.
  for (int y = 0; y < 40; ++y) rastSetRowRun(layer.image(), y, 20 + y, 26 + y, 1);
  // The middle of the stroke: row 20 is black from column 40 to 46 and column 43 from row 17 to
  // 23, so both runs through the point are 7 long.
  width.point = {43, 20};
  ASSERT_EQ(layer.Send(REDIT_WIDTH_AT_POINT, &width), 0);
  EXPECT_EQ(width.value, 5);  // 7 * 10 / isqrt(200) = 7 * 10 / 14
  reditSizeAtPoint size{{50, 11}, 0};
  ASSERT_EQ(layer.Send(REDIT_SIZE_AT_POINT, &size), 0);
  // The longer side of the fake segment, columns 5 to 104, and not its 3 rows.
  EXPECT_EQ(size.value, 100);
}

// The kit's outline through the command: the blob becomes its frame, and an outline that
// cannot be made leaves the raster whole with nothing picked.
int EdgeWithoutMemory(rastImage current, rastImage pick, rastImage out) {
  // What the kit's outline does when an output tile cannot be had.
  rastOrImage(current, pick, 0);
  // The pick has just gone back into the page, so both images are emptied to leave nothing that a
  // later step could merge in twice.
  rastClearImage(pick);
  rastClearImage(out);
  return 0;
}

TEST_F(ConvertTest, EdgeWithTheKitsOutline) {
  services.edgeExtract = rastEdgeExtract;
  // Dropped before the new one is made, so that the old destructor cannot run after the changed
  // table is installed.
  override_.reset();
  override_ = std::make_unique<ReditServicesOverride>(services);
  PickBlob();
  reditEdge edge{1, nullptr};
  ASSERT_EQ(layer.Send(REDIT_EDGE, &edge), 0);
  // The frame of a 6 x 3 blob: 18 pixels less the 4 inside the middle row.
  EXPECT_EQ(Ink(layer.image()), 4 + 14);
  EXPECT_EQ(Pixels(layer.image())[21].substr(20, 6), "#....#");
  ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
  EXPECT_TRUE(SamePixels(layer.image(), raster));

  services.edgeExtract = EdgeWithoutMemory;
  override_.reset();
  override_ = std::make_unique<ReditServicesOverride>(services);
  PickBlob();
  // The outline's answer of 0 is reported as 24, though memory was the cause.
  EXPECT_EQ(layer.Send(REDIT_EDGE, &edge), 24);
  EXPECT_TRUE(SamePixels(layer.image(), raster));
  EXPECT_EQ(Ink(layer.pick()), 0);
}
