// The conversion front end: settings, divisors, records, the run's answer and the figures
// made from results.
#include "recognition/conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "figures/fake_services.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "raster/reditservices.h"
#include "rastkit/owned_image.h"

namespace quillarc {
namespace {

// A string is taken whole or not at all: seven fields, nine fields, a letter or an empty string
// gives the defaults. With eight numbers, a field out of range is mended alone and its neighbours
// are kept. Widths, angles and lengths come in thousandths, so 750 becomes 0.75.
TEST(ConvertSettings, ParseTakesEightNumbersAndMendsFieldsOutOfRange) {
  struct Case {
    const char* value;
    ConversionSettings expected;
  };
  const ConversionSettings defaults;
  // The limits show in pairs: smoothing 10 is kept while 12 and 0 fall back to 5, and width 10000
  // gives 10.0 while 10001 falls back to 5.0. Mode 2 becomes CAD, and flags of 2 or 7 become 0.
  const Case cases[] = {
      {"1,12,200,0,5000,10000,1,1", {R2vMode::kMap, 5, 5.0, 0, 5.0, 10.0, 1, 1}},
      {"0,3,750,1,2500,20000,0,0", {R2vMode::kCad, 3, 0.75, 1, 2.5, 20.0, 0, 0}},
      {"2,10,10000,1,1000,1000,2,7", {R2vMode::kCad, 10, 10.0, 1, 1.0, 1.0, 0, 0}},
      {"0,0,10001,1,1000,1000,1,1", {R2vMode::kCad, 5, 5.0, 1, 1.0, 1.0, 1, 1}},
      {"1,12,200,0,5000,10000,1", defaults},
      {"1,12,200,0,5000,10000,1,1,1", defaults},
      {"1,x,200,0,5000,10000,1,1", defaults},
      {"", defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const ConversionSettings s = ParseConvertSettings(c.value);
    EXPECT_EQ(s.mode, c.expected.mode);
    EXPECT_EQ(s.smoothing, c.expected.smoothing);
    EXPECT_DOUBLE_EQ(s.maxLineWidth, c.expected.maxLineWidth);
    EXPECT_EQ(s.erase, c.expected.erase);
    EXPECT_DOUBLE_EQ(s.snapAngleTolerance, c.expected.snapAngleTolerance);
    EXPECT_DOUBLE_EQ(s.snapMinLength, c.expected.snapMinLength);
    EXPECT_EQ(s.snapHorizontalVertical, c.expected.snapHorizontalVertical);
    EXPECT_EQ(s.promoteAlignments, c.expected.promoteAlignments);
  }
  // Formatting must undo parsing for values in range, or settings would drift each time they are
  // stored and read back.
  EXPECT_EQ(FormatConvertSettings(ParseConvertSettings("0,3,750,1,2500,20000,0,1")), "0,3,750,1,2500,20000,0,1");
  EXPECT_EQ(ParseEdgeSetting("1"), 1);
  EXPECT_EQ(ParseEdgeSetting("2"), 0);
  EXPECT_EQ(ParseEdgeSetting("1,1"), 0);
}

// The engine's heartbeat passes the last percentage on again once 50 ms have gone without a
// report, and no more often than that however often it beats.
std::vector<std::int32_t> g_reported;
void Report(std::int32_t percent) { g_reported.push_back(percent); }

TEST(ConversionProgress, TheHeartbeatRepeatsTheLastPercentageAfterAQuietSpellOnly) {
  using namespace std::chrono;
  g_reported.clear();
  SetConversionProgressHook(Report);
  OnR2vProgress(42);
  // 60 ms is past the 50 ms quiet spell, so the next beat must repeat 42 once.
  std::this_thread::sleep_for(milliseconds(60));
  OnR2vHeartbeat();
  EXPECT_EQ(g_reported, (std::vector<std::int32_t>{42, 42}));
  g_reported.clear();
  const auto start = steady_clock::now();
  for (int i = 0; i < 200000; ++i) OnR2vHeartbeat();
  // Only an upper bound is tested, since a fast loop may end before a single spell has passed. The
  // extra one covers a spell already under way at the start: 120 ms allows 120 / 50 + 1 = 3
  // repeats.
  const auto spells = duration_cast<milliseconds>(steady_clock::now() - start).count() / 50;
  EXPECT_LE(static_cast<long>(g_reported.size()), spells + 1);
  for (std::int32_t percent : g_reported) EXPECT_EQ(percent, 42);
  SetConversionProgressHook(nullptr);
  g_reported.clear();
  // Waiting past the quiet spell again means that the silence comes from the missing hook, not
  // from the 50 ms limit.
  std::this_thread::sleep_for(milliseconds(60));
  OnR2vHeartbeat();
  EXPECT_TRUE(g_reported.empty());
}

TEST(ConvertRecords, CadAndMapRecordsCarryTheRunsValues) {
  reditConvert cad;
  gPoint rectangle[5];
  FillConvertRecord(&cad, rectangle, 1, 1, 0, 5);
  EXPECT_EQ(cad.orthoTolerance, 5.0);
  EXPECT_EQ(cad.gridUseWidth, 1);
  EXPECT_EQ(cad.function, OnR2vResult);
  EXPECT_EQ(cad.spatialGap, 50);
  EXPECT_EQ(cad.blobJunctions, 0);
  EXPECT_EQ(cad.rectifyInfo.vertCount, 5);
  EXPECT_EQ(cad.rectifyInfo.reserved, 1);
  // The same record is filled again, so values left from the first fill must be overwritten:
  // spatialGap has to drop from 50 to 0.
  FillConvertRecord(&cad, rectangle, 0, 0, 1, 0);
  EXPECT_EQ(cad.spatialGap, 0);
  EXPECT_EQ(cad.erase, 1);
  double widths[16] = {};
  reditContour map;
  FillContourRecord(&map, 2.5, widths, 7, 1);
  EXPECT_EQ(map.units, 'M');
  EXPECT_EQ(map.widthTable, widths);
  EXPECT_EQ(map.smoothing, 7.0);
  EXPECT_EQ(map.composeSegments + map.layerFill + map.textString, 3);
  // The corners run (1, 2), (1, 4), (3, 4), (3, 2) and back to (1, 2); the fifth point repeats the
  // first to close the outline.
  MakeClosedRectangle(1, 2, 3, 4, rectangle);
  EXPECT_EQ(rectangle[1].x, 1);
  EXPECT_EQ(rectangle[1].y, 4);
  EXPECT_EQ(rectangle[3].x, 3);
  EXPECT_EQ(rectangle[4].y, 2);
}

// Calls to OnR2vResult find their target list, scale and settings in shared global state, so this
// fixture sets that state up before each test and clears it afterwards.
class Results : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConversionSettings(ConversionSettings{});
    ConversionContext& c = GetConversionContext();
    c.targetList = &list_;
    // At 200 dpi, with 1024 engine units to a pixel, this is about 8062.992 units per millimetre
    // on both axes.
    c.unitsPerMmX = c.unitsPerMmY = 200 / 25.4 * 1024;
  }
  void TearDown() override {
    // The context points at list_, which is destroyed after TearDown, so the pointer must be
    // dropped here.
    GetConversionContext() = ConversionContext{};
    SetConversionSettings(ConversionSettings{});
  }
  fakes::FakeServices services_;
  CFigGroup list_;
};

// The two resolutions differ so that mixed-up axes would show: 400 / 25.4 * 1024 = 16125.984 and
// 200 / 25.4 * 1024 = 8062.992.
TEST_F(Results, DivisorsAreEngineUnitsPerMillimetre) {
  rastkit::OwnedImage image(rastAllocImage(10, 10));
  rastSetImageDPI(image.get(), 200, 400);
  SetConversionDivisors(image.get());
  EXPECT_NEAR(GetConversionContext().unitsPerMmX, 16125.984, 1e-3);
  EXPECT_NEAR(GetConversionContext().unitsPerMmY, 8062.992, 1e-3);
}

// Engine positions are pixel indices: pixel 0 covers [0, 1) px, so its centre lies half a
// pixel in from the page's corner (0.0635 mm at 200 dpi). No other offset: a line lies on
// its stroke like the arcs and polylines that join it.
TEST_F(Results, FiguresLandOnTheirPixelsCentresInMillimetres) {
  // Start, end and width in engine units. The end at 10240 is pixel 10, which gives (10 + 0.5) *
  // 25.4 / 200 = 1.3335 mm. The width of 5120 is 5 pixels or 0.635 mm and takes no half-pixel
  // offset.
  std::int32_t v[5] = {0, 0, 10240, 0, 5120};
  ASSERT_EQ(OnR2vResult(1, v), 1);
  ASSERT_EQ(list_.GetCount(), 1);
  auto* line = static_cast<CFigLine*>(list_.GetAt(0));
  EXPECT_NEAR(line->m_start.x, 0.0635, 1e-12);
  EXPECT_NEAR(line->m_start.y, 0.0635, 1e-12);
  EXPECT_NEAR(line->m_end.x, 1.3335, 1e-12);
  EXPECT_NEAR(line->m_recWidth, 0.635, 1e-12);
  EXPECT_EQ(line->GetAttr(), 0u);
}

TEST_F(Results, KindsWithoutFiguresStillCountAsResults) {
  std::int32_t v[8] = {0, 0, 10240, 0, 5120, 0, 0, 0};
  for (const auto& [kind, answer] : {std::pair{4, 1}, {17, 0}, {257, 0}, {273, 0}, {18, 0}}) {
    // The flag is raised before each kind because the callback must clear it even when it answers
    // 0; Vectorize's success depends on results having arrived, not on figures.
    GetConversionContext().noResultYet = 1;
    EXPECT_EQ(OnR2vResult(kind, v), answer) << kind;
    EXPECT_EQ(GetConversionContext().noResultYet, 0);
  }
  EXPECT_EQ(list_.GetCount(), 0);
}

// The answer is 1 for a line made horizontal, 2 for one made vertical and 0 for one left alone.
// Direction doesn't matter: (20, 1) to (0, 0) is about 2.9 degrees off level and still snaps.
TEST_F(Results, CadLinesSnapToTheAxesStrictlyWithinTheTolerance) {
  ConversionSettings s;
  s.snapHorizontalVertical = 1;
  SetConversionSettings(s);
  const double deg = std::numbers::pi / 180;
  struct Case {
    CDPoint a, b;
    int answer;
  };
  const Case cases[] = {
      {{0, 0}, {20, 0.5}, 1},
      {{0, 0}, {0, 10}, 0},  // 10.0 mm: not longer than the minimum
      {{0, 0}, {0, 10.001}, 2},
      {{0, 0}, {20 * std::cos(4.99 * deg), 20 * std::sin(4.99 * deg)}, 1},
      {{0, 0}, {20 * std::cos(5.0 * deg), 20 * std::sin(5.0 * deg)}, 0},
      {{0, 0}, {20, 0}, 0},  // exactly horizontal stays as it is
      {{5, 0}, {5.5, -20}, 2},
      {{20, 1}, {0, 0}, 1},
  };
  for (const Case& c : cases) {
    CDPoint mid{-1, -1};
    EXPECT_EQ(SnapLineToAxis(c.a, c.b, &mid), c.answer) << c.b.x << ", " << c.b.y;
  }
  s.snapMinLength = 5;
  SetConversionSettings(s);
  CDPoint mid;
  EXPECT_EQ(SnapLineToAxis({0, 0}, {10, 0.1}, &mid), 1);
  // The snapped line passes through the middle of the old one: (0 + 0.1) / 2 = 0.05.
  EXPECT_NEAR(mid.y, 0.05, 1e-12);

  // Through the callback: a line from (0, 0) to (20, 0.5) mm ends up level at y 0.25
  // (plus half a pixel); in MAP mode nothing is snapped.
  const double X = GetConversionContext().unitsPerMmX;
  // Rounding to whole engine units turns 4031.496 into 4031, which moves the middle by about
  // 0.00003 mm; hence the wider tolerance of 1e-4 below.
  std::int32_t v[5] = {0, 0, static_cast<std::int32_t>(std::lround(20 * X)),
                       static_cast<std::int32_t>(std::lround(0.5 * X)), 5120};
  ASSERT_EQ(OnR2vResult(1, v), 1);
  auto* line = static_cast<CFigLine*>(list_.GetAt(0));
  EXPECT_NEAR(line->m_start.y, 0.25 + 0.5 * 1024 / X, 1e-4);
  EXPECT_EQ(line->m_start.y, line->m_end.y);
  // Snapping stays switched on in the settings, so the mode alone must prevent it. The list isn't
  // emptied, which puts this line at index 1.
  s.mode = R2vMode::kMap;
  SetConversionSettings(s);
  ASSERT_EQ(OnR2vResult(1, v), 1);
  auto* unsnapped = static_cast<CFigLine*>(list_.GetAt(1));
  EXPECT_NE(unsnapped->m_start.y, unsnapped->m_end.y);
}

TEST_F(Results, PolylinesTakeAtMost32000Vertices) {
  // Polylines arrive as doubles, unlike the integers of a line: two leading values, the second
  // being the vertex count, then an x, y pair for each vertex.
  std::vector<double> v = {5120, 40000};
  for (int i = 0; i < 40000; ++i) v.insert(v.end(), {double(i % 100), double(i / 100)});
  ASSERT_EQ(OnR2vResult(5, v.data()), 1);
  int count = 0;
  list_.GetAt(0)->GetVertices(&count);
  EXPECT_EQ(count, 32000);
}

TEST_F(Results, WithoutADocumentNothingIsAdded) {
  // The target list is still set, so the refusal can come only from the inactive document.
  services_.documentActive = false;
  std::int32_t v[5] = {0, 0, 10240, 0, 5120};
  EXPECT_EQ(OnR2vResult(1, v), 0);
  EXPECT_EQ(list_.GetCount(), 0);
}

// The run through the engine, with the job driver swapped for fakes.
std::vector<std::int32_t> g_kinds;
// Plays the engine's part by calling the callback once for each kind in g_kinds, in order, before
// it returns. The callback's answers are ignored, so a 0 doesn't stop the run.
int FakeCad(rastImage, const R2vCadParams& params) {
  const R2vResultCallback result = params.resultCallback;
  for (std::int32_t kind : g_kinds) {
    std::int32_t v[8] = {0, 0, 10240, 0, 5120, 0, 0, 0};
    result(kind, v);
  }
  return 0;
}

TEST_F(Results, VectorizeFailsWhenTheEngineHandsOutNothing) {
  ReditServices fakes;
  fakes.cadConvert = FakeCad;
  ReditServicesOverride swap(fakes);
  LayerImages images;
  images.current = rastAllocImage(50, 50);
  rastSetImageDPI(images.current, 200, 200);
  images.pick = rastAllocRegisterImage(images.current);
  images.work1 = rastAllocRegisterImage(images.current);
  images.work2 = rastAllocRegisterImage(images.current);
  const gLine l{5, 5, 40, 5};
  rastGC gc = rastAllocGC();
  rastLine(images.current, &l, gc);
  rastFreeGC(gc);
  ConversionSettings settings;
  // With erasing off, the drawn line remains for the picks of the later runs.
  settings.erase = 0;
  struct Case {
    std::vector<std::int32_t> kinds;
    int answer;
    int figures;
  };
  // Each run converts a pick of the whole image.
  auto pick_all = [&] {
    // RasterEdit works on the global slots, so they must hold the images before the first call.
    // The window's far corner is the last pixel, 49, while the zoom takes the full size of 50.
    reditSlots = reditImageSlots{images.current, images.pick, images.work1, images.work2};
    reditWindow window{{0, 0, 49, 49}};
    reditFunction display{};
    display.address = [](int, int, int) {};
    RasterEdit(REDIT_FUNCTION, &display);
    reditZoom zoom{{0, 0, 50, 50}, 50, 50, 0, 0};
    RasterEdit(REDIT_ZOOM, &zoom);
    EXPECT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), 0);
    EXPECT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
    EXPECT_EQ(RasterEdit(REDIT_WINDOW, &window), 0);
    // The handles are read back from the slots after the edits, so that Vectorize and the final
    // freeing use what the slots hold now.
    images = LayerImages{reditSlots.curImage, reditSlots.pickImage, reditSlots.workImage1, reditSlots.workImage2};
    reditSlots = reditImageSlots{};
  };
  // No results at all means failure. Kinds 17 and 4 make no figure but still count as results, so
  // that run succeeds with an empty list; kind 1 adds one line.
  for (const Case& c : {Case{{}, 0, 0}, Case{{17, 4}, 1, 0}, Case{{1}, 1, 1}}) {
    g_kinds = c.kinds;
    pick_all();
    EXPECT_EQ(Vectorize(images, &list_, settings, nullptr, 1), c.answer);
    EXPECT_EQ(list_.GetCount(), c.figures);
    // Vectorize must not leave the context pointing at the caller's list once it has returned.
    EXPECT_EQ(GetConversionContext().targetList, nullptr);
    // Emptying the list keeps one run's figures out of the next count, and the fixture's target is
    // put back after Vectorize cleared it.
    list_.SetCount(0);
    GetConversionContext().targetList = &list_;
  }
  for (rastImage image : {images.current, images.pick, images.work1, images.work2}) rastFreeImage(image);
}

}  // namespace
}  // namespace quillarc
