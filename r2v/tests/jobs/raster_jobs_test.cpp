// The job drivers on pages drawn with the kit and on hand-built databases: what is handed
// out, progress, failures and their clean-up, and the raster snap.
#include "r2v/rastr2v.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include "rastkit/tpicture.h"
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "database/block_pool.h"
#include "qbase/files.h"
#include "jobs/job_run.h"
#include "rastkit/kitalloc.h"
#include "database_builder.h"
#include "database/database_check.h"
#include "finish/arc_chains.h"
#include "jobs/map_raster_conversion.h"
#include "tests/stage_test_support.h"
#include "tests/test_support.h"
#include "test_drawing.h"
#include "vectorise/vectoriser.h"

namespace vrtest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

struct Entity {
  std::int32_t kind;
  std::vector<double> values;
  bool operator==(const Entity&) const = default;
};

std::vector<Entity>* g_entities = nullptr;
std::vector<std::int32_t>* g_progress = nullptr;
std::function<void()> g_in_callback;

int Record(std::int32_t kind, void* values) {
  Entity e{kind, {}};
  if ((kind & 0xFF) == R2V_POLYLINE) {
    const auto* v = static_cast<const double*>(values);
    e.values.assign(v, v + 2 + 2 * static_cast<int>(v[1]));
  } else {
    const auto* v = static_cast<const std::int32_t*>(values);
    const int n = (kind & 0xF) == R2V_LINE ? 5 : (kind & 0xF) == R2V_ARC ? 8 : (kind & 0xF) == R2V_CIRCLE ? 4 : 6;
    e.values.assign(v, v + n);
  }
  g_entities->push_back(e);
  if (g_in_callback) g_in_callback();
  return 1;
}

void Progress(std::int32_t code) { g_progress->push_back(code); }

class Drivers : public VrEngineTest {
 protected:
  void SetUp() override {
    VrEngineTest::SetUp();
    g_entities = &entities_;
    g_progress = &progress_;
    g_in_callback = nullptr;
    rastSetProgressCallback(Progress);
  }
  void TearDown() override {
    for (rastImage image : images_) rastFreeImage(image);
    g_in_callback = nullptr;
    g_entities = nullptr;
    g_progress = nullptr;
    VrEngineTest::TearDown();
  }
  rastImage Page(const std::vector<Draw>& shapes, int width = 600, int height = 400, double dpi = 300) {
    rastImage image = rastAllocImage(height, width);
    rastSetImageDPI(image, dpi, dpi);
    rastGC gc = rastAllocGC();
    for (const Draw& d : shapes) d(image, gc);
    rastFreeGC(gc);
    images_.push_back(image);
    return image;
  }
  // A page at 200 dpi holding the rows ('#' black) 10 pixels in from its corner.
  rastImage Picture(const std::vector<const char*>& rows) {
    const int width = static_cast<int>(std::strlen(rows[0])) + 20, height = static_cast<int>(rows.size()) + 20;
    rastImage image = Page({}, width, height, 200);
    for (std::size_t y = 0; y < rows.size(); ++y) {
      for (int x = 0; rows[y][x] != 0; ++x) {
        if (rows[y][x] == '#') rastSetRowRun(image, static_cast<std::int32_t>(y) + 10, x + 10, x + 10, 1);
      }
    }
    return image;
  }
  int Cad(rastImage image, int promote = 0) {
    R2vCadParams params;
    params.promoteAlignments = promote;
    params.resultCallback = Record;
    return rastCadConvert(image, params);
  }
  int Map(rastImage image, double smoothing = 5.0) {
    double widths[8] = {0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 1.4, 2.0};
    return rastMapConvert(image, 5.0, widths, smoothing, 1, 1, 1, 0.0, 'M', Record);
  }
  std::vector<Entity> OfKind(std::int32_t kind) const {
    std::vector<Entity> out;
    for (const Entity& e : entities_) {
      if (e.kind == kind) out.push_back(e);
    }
    return out;
  }

  std::vector<Entity> entities_;
  std::vector<std::int32_t> progress_;
  std::vector<rastImage> images_;
};

// Both ends of a handed-out line within `tolerance` pixels of the truth, either way round.
bool LineNear(const Entity& e, double x1, double y1, double x2, double y2, double tolerance = 2) {
  auto near = [&](double ax, double ay, double bx, double by) {
    return std::hypot(ax / 1024 - bx, ay / 1024 - by) <= tolerance;
  };
  const auto& v = e.values;
  return (near(v[0], v[1], x1, y1) && near(v[2], v[3], x2, y2)) ||
         (near(v[0], v[1], x2, y2) && near(v[2], v[3], x1, y1));
}

// Progress: 0..90 ascending without repeats, then the codes of the passes.
void ExpectProgress(const std::vector<std::int32_t>& codes, const std::vector<std::int32_t>& tail) {
  ASSERT_GE(codes.size(), tail.size());
  const std::vector<std::int32_t> relay(codes.begin(), codes.end() - static_cast<long>(tail.size()));
  for (std::size_t i = 0; i < relay.size(); ++i) {
    EXPECT_LE(relay[i], 90);
    if (i > 0) {
      EXPECT_GT(relay[i], relay[i - 1]);
    }
  }
  EXPECT_EQ(std::vector<std::int32_t>(codes.end() - static_cast<long>(tail.size()), codes.end()), tail);
}

TEST_F(Drivers, CadHandsOutLinesAndCirclesInPixelsTimes1024) {
  rastImage image = Page({Line(50, 50, 350, 50, 3), Line(50, 100, 50, 350, 5), Circle(450, 200, 80, 3)});
  ASSERT_EQ(Cad(image), 0);
  const auto lines = OfKind(R2V_LINE);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const Entity& e) { return LineNear(e, 50, 50, 350, 50); }));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const Entity& e) { return LineNear(e, 50, 100, 50, 350); }));
  const auto circles = OfKind(R2V_CIRCLE);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_NEAR(circles[0].values[0] / 1024, 450, 1.5);
  EXPECT_NEAR(circles[0].values[1] / 1024, 200, 1.5);
  EXPECT_NEAR(circles[0].values[2] / 1024, 80, 1.5);
  ExpectProgress(progress_, {91, 93, 94, 95, 97, 99, 100});
  EXPECT_EQ(progress_.front() == 90 || progress_.size() > 7, true);
}

TEST_F(Drivers, CadHandsOutAStraightStrokeWhoseNoiseBendsItsCentreAsOneLine) {
  // A vertical stroke 7 pixels wide at 400 dpi with the ragged edges a scan gave it over 18
  // rows (first and one past the last ink column of each): its centre bends there by a pixel
  // or two, which a short arc fitted; the stroke was handed out as two lines and that arc.
  static constexpr int kRagged[18][2] = {{19, 27}, {20, 27}, {20, 27}, {20, 27}, {19, 27}, {20, 27},
                                         {21, 27}, {21, 27}, {22, 27}, {22, 28}, {20, 28}, {21, 26},
                                         {21, 26}, {21, 27}, {20, 27}, {22, 27}, {22, 27}, {22, 28}};
  rastImage image = Page({}, 60, 400, 400);
  for (int y = 0; y < 400; ++y) {
    const bool ragged = y >= 190 && y < 208;
    const int from = ragged ? kRagged[y - 190][0] : 20, to = ragged ? kRagged[y - 190][1] : 27;
    rastSetRowRun(image, y, from, to - 1, 1);
  }
  ASSERT_EQ(Cad(image), 0);
  EXPECT_TRUE(OfKind(R2V_ARC).empty());
  const auto lines = OfKind(R2V_LINE);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(LineNear(lines[0], 23, 0, 23, 399, 4));
}

// An arc is handed out with its start and end so that it runs from start to end
// counter-clockwise with y taken upwards, as it was drawn: whatever its span, where it starts
// and which way its stroke was traced, its middle lies on its ink and no part of the circle
// beside it is taken instead.
TEST_F(Drivers, CadArcsRunFromStartToEndOverTheirInk) {
  constexpr double kPi = 3.14159265358979323846, kCx = 300, kCy = 200, kR = 120;
  auto at = [&](double angle) { return gPoint{kCx + kR * std::cos(angle), kCy - kR * std::sin(angle)}; };
  for (double sweep : {100.0, 250.0}) {
    for (int start = 0; start < 360; start += 45) {
      SCOPED_TRACE("from " + std::to_string(start) + " over " + std::to_string(int(sweep)));
      entities_.clear();
      const double from = start * kPi / 180, to = (start + sweep) * kPi / 180;
      rastImage image = Page({Arc(kCx, kCy, kR, from, to, 3)});
      ASSERT_EQ(Cad(image), 0);
      ASSERT_EQ(entities_.size(), 1u);
      const Entity& arc = entities_[0];
      ASSERT_EQ(arc.kind & 0xF, R2V_ARC);
      std::vector<double> v;
      for (double value : arc.values) v.push_back(value / 1024);
      EXPECT_NEAR(std::hypot(v[0] - kCx, v[1] - kCy), 0, 2);
      EXPECT_NEAR(v[2], kR, 2);
      const gPoint s = at(from), e = at(to);
      EXPECT_LE(std::hypot(v[3] - s.x, v[4] - s.y), 4);
      EXPECT_LE(std::hypot(v[5] - e.x, v[6] - e.y), 4);
      double span = std::atan2(v[1] - v[6], v[5] - v[0]) - std::atan2(v[1] - v[4], v[3] - v[0]);
      if (span < 0) span += 2 * kPi;
      const double middle = std::atan2(v[1] - v[4], v[3] - v[0]) + span / 2;
      const gPoint m{v[0] + v[2] * std::cos(middle), v[1] - v[2] * std::sin(middle)};
      gPoint ink{};
      ASSERT_EQ(rastFindClosestBlackPixel(image, &m, &ink), 1);
      EXPECT_LE(std::hypot(ink.x - m.x, ink.y - m.y), 2);
    }
  }
}

TEST_F(Drivers, MapHandsOutLinesAndCurvesAsPointLists) {
  rastImage image = Page({Line(50, 50, 350, 50, 3), Circle(450, 200, 80, 3)});
  ASSERT_EQ(Map(image), 0);
  const auto lines = OfKind(R2V_LINE);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const Entity& e) { return LineNear(e, 50, 50, 350, 50); }));
  const auto curves = OfKind(R2V_POLYLINE);
  ASSERT_FALSE(curves.empty());
  for (const Entity& c : curves) {
    for (std::size_t i = 2; i < c.values.size(); i += 2) {
      EXPECT_NEAR(std::hypot(c.values[i] - 450, c.values[i + 1] - 200), 80, 2.5);
    }
  }
  ExpectProgress(progress_, {91, 93, 94, 95, 97, 98, 99, 100});
}

// A page whose pixels are not square (fax 204 x 98 dpi, or 200 x 400) holds a drawn circle
// as an ellipse of pixels: both drivers give it back round, in the page's own pixels (points
// per axis, the radius in column pixels), and the page keeps its resolution.
TEST_F(Drivers, PagesOfUnequalResolutionGiveCirclesBackRoundInTheirOwnPixels) {
  const struct { double xdpi, ydpi; } cases[] = {{204, 98}, {200, 400}};
  constexpr double kCx = 40, kCy = 35, kR = 25, kPen = 0.5;  // millimetres
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.xdpi)) + " x " + std::to_string(int(c.ydpi)));
    const double px = c.xdpi / 25.4, py = c.ydpi / 25.4;
    // The ring drawn row by row in millimetres, pixel centres within half the pen of it.
    rastImage image = Page({}, int(80 * px), int(70 * py), 0);
    rastSetImageDPI(image, c.ydpi, c.xdpi);
    for (int y = 0; y < int(70 * py); ++y)
      for (int x = 0, first = -1; x <= int(80 * px); ++x) {
        const bool ink = std::abs(std::hypot((x + 0.5) / px - kCx, (y + 0.5) / py - kCy) - kR) <= kPen / 2;
        if (ink && first < 0) first = x;
        if (!ink && first >= 0) rastSetRowRun(image, y, first, x - 1, 1), first = -1;
      }
    entities_.clear();
    ASSERT_EQ(Cad(image), 0);
    const auto circles = OfKind(R2V_CIRCLE);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_TRUE(OfKind(R2V_ARC).empty());
    EXPECT_NEAR(circles[0].values[0] / 1024 / px, kCx, 0.5);
    EXPECT_NEAR(circles[0].values[1] / 1024 / py, kCy, 0.5);
    EXPECT_NEAR(circles[0].values[2] / 1024 / px, kR, 0.5);
    entities_.clear();
    ASSERT_EQ(Map(image), 0);
    const auto curves = OfKind(R2V_POLYLINE);
    ASSERT_FALSE(curves.empty());
    for (const Entity& e : curves)
      for (std::size_t i = 2; i < e.values.size(); i += 2)
        EXPECT_NEAR(std::hypot(e.values[i] / px - kCx, e.values[i + 1] / py - kCy), kR, 0.5);
    EXPECT_EQ(rastGetImageColumnDPI(image), c.xdpi);
    EXPECT_EQ(rastGetImageRowDPI(image), c.ydpi);
  }
}

TEST_F(Drivers, EmptyAndNoisePages) {
  rastImage white = Page({});
  EXPECT_EQ(Cad(white), 20);
  EXPECT_EQ(Map(white), 20);
  EXPECT_TRUE(progress_.empty());
  // Dots of at most 4 x 4 pixels are noise: a result, but nothing handed out.
  rastImage noise = Page({});
  FillRectangleTPicture(noise, 100, 100, 102, 102, 1);
  FillRectangleTPicture(noise, 300, 200, 303, 201, 1);
  for (int map = 0; map < 2; ++map) {
    progress_.clear();
    EXPECT_EQ(map ? Map(noise) : Cad(noise), 0);
    EXPECT_TRUE(entities_.empty());
    for (std::int32_t code : progress_) EXPECT_LE(code, 90);
  }
}

TEST_F(Drivers, CadDropsScanSpecksButKeepsAShortStroke) {
  // Specks as a noisy 400 dpi scan leaves them, dirt grown by a pixel in thresholding, up to
  // 5 pixels either way: each came back as a line of 4 or 5 pixels. A stroke 12 pixels long
  // and 4 wide beside them stays.
  static constexpr const char* kSpecks[][5] = {{"#####", "..#..", "", "", ""},
                                               {"....#", "####.", ".###.", "..##.", "..#.."},
                                               {"#..", "##.", "###", ".#.", ".#."},
                                               {".#.", "##.", "##.", ".#.", ".#."}};
  rastImage image = Page({}, 200, 120, 400);
  int left = 20;
  for (const auto& speck : kSpecks) {
    for (int y = 0; y < 5 && speck[y][0] != 0; ++y) {
      for (int x = 0; speck[y][x] != 0; ++x) {
        if (speck[y][x] == '#') rastSetRowRun(image, 30 + y, left + x, left + x, 1);
      }
    }
    left += 30;
  }
  FillRectangleTPicture(image, 60, 80, 71, 83, 1);
  ASSERT_EQ(Cad(image), 0);
  ASSERT_EQ(entities_.size(), 1u);
  ASSERT_EQ(entities_[0].kind, R2V_LINE);
  EXPECT_TRUE(LineNear(entities_[0], 60, 81.5, 71, 81.5, 3));
}

TEST_F(Drivers, CadTakesABentStrokeEndIntoItsLine) {
  // The last 80 rows of a 0.35 mm stroke on a noisy 400 dpi scan, one run a row: noise bends
  // the end of its centre set aside by a few pixels, and those pixels came back as a line of
  // their own beside the stroke's.
  static constexpr int kRuns[80][2] = {
      {17, 22}, {17, 22}, {18, 23}, {19, 24}, {19, 24}, {20, 25}, {20, 26}, {21, 28}, {21, 27}, {21, 27},
      {23, 28}, {23, 28}, {24, 29}, {24, 30}, {23, 32}, {25, 32}, {26, 32}, {26, 32}, {26, 33}, {28, 33},
      {28, 34}, {29, 35}, {30, 35}, {30, 36}, {31, 36}, {31, 37}, {32, 37}, {32, 38}, {32, 38}, {33, 38},
      {34, 40}, {35, 40}, {35, 41}, {36, 41}, {36, 43}, {37, 43}, {37, 43}, {37, 44}, {39, 45}, {39, 45},
      {38, 46}, {40, 47}, {41, 47}, {42, 47}, {42, 48}, {43, 48}, {44, 49}, {44, 49}, {44, 51}, {44, 51},
      {45, 51}, {45, 52}, {46, 52}, {47, 53}, {48, 53}, {49, 54}, {49, 55}, {49, 56}, {48, 56}, {50, 57},
      {50, 57}, {52, 57}, {53, 58}, {53, 59}, {53, 59}, {54, 60}, {54, 60}, {55, 61}, {55, 61}, {57, 62},
      {57, 64}, {57, 64}, {59, 65}, {59, 65}, {60, 65}, {60, 66}, {60, 66}, {61, 67}, {61, 67}, {61, 66}};
  rastImage image = Page({}, 80, 80, 400);
  for (int y = 0; y < 80; ++y) rastSetRowRun(image, y, kRuns[y][0], kRuns[y][1], 1);
  ASSERT_EQ(Cad(image), 0);
  ASSERT_EQ(entities_.size(), 1u);
  ASSERT_EQ(entities_[0].kind, R2V_LINE);
  EXPECT_TRUE(LineNear(entities_[0], 20, 0, 64, 78, 3));
}

// The heartbeat comes between the steps of each object (a page of one line: several beats),
// and neither the entities nor the progress change with it.
int g_beats = 0;
void Beat() { ++g_beats; }

// A wide pen's round cap bends the end of an arc's centre line aside, as it does a line's:
// the bent end is the arc's own end, not a short line of its own beside it.
TEST_F(Drivers, CadTakesABentArcEndIntoItsArc) {
  constexpr double kPi = 3.14159265358979323846, kCx = 300, kCy = 200;
  const struct { double radius, start, sweep; } cases[] = {{80, 100, 180}, {150, 20, 90}, {40, 40, 180}, {80, 240, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(int(c.radius)) + " from " + std::to_string(int(c.start)));
    entities_.clear();
    const double from = c.start * kPi / 180, to = (c.start + c.sweep) * kPi / 180;
    ASSERT_EQ(Cad(Page({Arc(kCx, kCy, c.radius, from, to, 6)})), 0);
    ASSERT_EQ(entities_.size(), 1u);
    const Entity& arc = entities_[0];
    ASSERT_EQ(arc.kind & 0xF, R2V_ARC);
    const auto& v = arc.values;
    EXPECT_NEAR(v[2] / 1024, c.radius, 2);
    for (auto [x, y, angle] : {std::tuple{v[3], v[4], from}, std::tuple{v[5], v[6], to}}) {
      EXPECT_LE(std::hypot(x / 1024 - kCx - c.radius * std::cos(angle), y / 1024 - kCy + c.radius * std::sin(angle)),
                4);
    }
  }
}

// A round (400 pixels about (450, 450), from 200 to 270 degrees, y down) ending where a
// line leaves it along its tangent, as the vectoriser gave it on a turned page: the round's
// last 15 degrees a chord, and the line running on 35 pixels over the round's ink to the
// chord's end. The round and its chord join into one arc that reaches the point where the
// line touches the circle, and the line ends there; the arc ended where the line's overrun
// began, the line still lying over the round's ink.
TEST_F(Drivers, AJoinedArcTakesBackTheInkALineRunsOnOver) {
  constexpr double kDeg = 3.14159265358979323846 / 180;
  const double cx = 450, cy = 450, r = 400;
  auto at = [&](double deg) { return std::pair{cx + r * std::cos(deg * kDeg), cy + r * std::sin(deg * kDeg)}; };
  rastImage image = Page({}, 800, 400, 200);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 800; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double a = std::atan2(py - cy, px - cx) / kDeg + 360;
      const bool on_arc = a >= 200 && a <= 270 && std::abs(std::hypot(px - cx, py - cy) - r) <= 1.5;
      const bool on_line = px >= 450 && px <= 700 && std::abs(py - 50) <= 1.5;
      if (on_arc || on_line) rastSetRowRun(image, y, x, x, 1);
    }
  }
  const auto [ax, ay] = at(200);
  const auto [bx, by] = at(255);
  const double px = 415, py = 50;  // the overrun's end, 35 pixels past the tangent point (450, 50)
  std::vector<Chain_figure> figures = {
      {Chain_figure::kArc, R2V_ARC, 3 * 1024, bx, by, ax, ay, cx, cy, r, false},
      {Chain_figure::kLine, R2V_LINE, 3 * 1024, bx, by, px, py, 0, 0, 0, false},
      {Chain_figure::kLine, R2V_LINE, 3 * 1024, 700, 50, px, py, 0, 0, 0, false}};
  Join_arc_chains(figures, image);
  std::vector<Chain_figure> out;
  for (const Chain_figure& f : figures) {
    if (!f.gone) out.push_back(f);
  }
  ASSERT_EQ(out.size(), 2u);
  const Chain_figure& arc = out[0].shape == Chain_figure::kArc ? out[0] : out[1];
  const Chain_figure& line = out[0].shape == Chain_figure::kArc ? out[1] : out[0];
  ASSERT_EQ(arc.shape, Chain_figure::kArc);
  ASSERT_EQ(line.shape, Chain_figure::kLine);
  EXPECT_NEAR(arc.r, r, 1);
  EXPECT_NEAR(arc.sx, 450, 3);
  EXPECT_NEAR(arc.sy, 50, 1.5);
  EXPECT_NEAR(arc.ex, ax, 2);
  EXPECT_NEAR(arc.ey, ay, 2);
  EXPECT_DOUBLE_EQ(line.ex, arc.sx);
  EXPECT_DOUBLE_EQ(line.ey, arc.sy);
  EXPECT_EQ(line.sx, 700);
}

TEST_F(Drivers, TheHeartbeatComesWithinOneObjectAndChangesNothing) {
  rastImage image = Page({Line(50, 50, 350, 50, 3)});
  for (int map = 0; map < 2; ++map) {
    SCOPED_TRACE(map ? "MAP" : "CAD");
    ASSERT_EQ(map ? Map(image) : Cad(image), 0);  // the relay's last code settles
    entities_.clear();
    progress_.clear();
    ASSERT_EQ(map ? Map(image) : Cad(image), 0);
    const std::vector<Entity> plain = entities_;
    const std::vector<std::int32_t> codes = progress_;
    entities_.clear();
    progress_.clear();
    g_beats = 0;
    rastSetHeartbeatCallback(Beat);
    EXPECT_EQ(map ? Map(image) : Cad(image), 0);
    rastSetHeartbeatCallback(nullptr);
    EXPECT_GE(g_beats, 6);
    EXPECT_EQ(entities_, plain);
    EXPECT_EQ(progress_, codes);
  }
}

TEST_F(Drivers, ASecondJobReportsOnlyProgressThatDiffersFromTheFirstJobsLast) {
  rastImage image = Page({Line(50, 50, 350, 50, 3)});
  ASSERT_EQ(Cad(image), 0);
  EXPECT_EQ(progress_, (std::vector<std::int32_t>{90, 91, 93, 94, 95, 97, 99, 100}));
  progress_.clear();
  ASSERT_EQ(Cad(image), 0);
  EXPECT_EQ(progress_, (std::vector<std::int32_t>{91, 93, 94, 95, 97, 99, 100}));
  progress_.clear();
  rastSetProgressCallback(nullptr);
  ASSERT_EQ(Cad(image), 0);
  EXPECT_TRUE(progress_.empty());
}

TEST_F(Drivers, AJobStartedFromACallbackAnswers24) {
  rastImage image = Page({Line(50, 50, 350, 50, 3)});
  std::vector<int> nested;
  g_in_callback = [&] { nested.push_back(Cad(image)); };
  ASSERT_EQ(Cad(image), 0);
  EXPECT_THAT(nested, ::testing::Each(24));
  EXPECT_FALSE(nested.empty());
}

// Out of memory at every allocation of a job: 27 or 24, the entities handed out so far a
// prefix of the full run's, the kit's memory back where it was and no signal disposition
// touched.
TEST_F(Drivers, EveryAllocationFailureFreesTheJob) {
  rastImage image = Page({Line(50, 50, 250, 50, 3), Line(50, 50, 50, 250, 3), Circle(350, 150, 40, 3)}, 420, 300);
  const int signals[] = {SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM};
  struct sigaction before[6];
  for (int i = 0; i < 6; ++i) sigaction(signals[i], nullptr, &before[i]);
  for (int map = 0; map < 2; ++map) {
    entities_.clear();
    ASSERT_EQ(map ? Map(image) : Cad(image), 0);
    const std::vector<Entity> full = entities_;
    const std::size_t baseline = KitMemoryInUse();
    int status = -1;
    long n = 0;
    for (; status != 0; ++n) {
      entities_.clear();
      KitFailAllocationsAfter(n);
      status = map ? Map(image) : Cad(image);
      KitFailAllocationsAfter(-1);
      SCOPED_TRACE(::testing::Message() << (map ? "MAP" : "CAD") << " failing after " << n);
      ASSERT_TRUE(status == 0 || status == 27 || status == 24) << status;
      ASSERT_LE(entities_.size(), full.size());
      ASSERT_TRUE(std::equal(entities_.begin(), entities_.end(), full.begin()));
      ASSERT_EQ(KitMemoryInUse(), baseline);
    }
    EXPECT_GT(n, 100);
    EXPECT_EQ(entities_, full);
  }
  for (int i = 0; i < 6; ++i) {
    struct sigaction after;
    sigaction(signals[i], nullptr, &after);
    EXPECT_EQ(after.sa_handler, before[i].sa_handler);
  }
}

// An internal error after each pass of either job (raised from the progress callback, which
// the passes call between them): 24, the entities so far a prefix of the full run's, the
// kit's memory back, the error logged; the next job converts in full.
int g_fail_at = 0;
void FailAt(std::int32_t code) {
  g_progress->push_back(code);
  if (code == g_fail_at) Err_Rtn("injected", 1);
}

TEST_F(Drivers, AnInternalErrorAfterEachPassFreesTheJob) {
  rastImage image = Page({Line(50, 50, 250, 50, 3), Line(50, 50, 50, 250, 3), Circle(350, 150, 40, 3)}, 420, 300);
  for (int map = 0; map < 2; ++map) {
    SCOPED_TRACE(map ? "MAP" : "CAD");
    rastSetProgressCallback(Progress);
    ASSERT_EQ(map ? Map(image) : Cad(image), 0);
    entities_.clear();
    progress_.clear();
    ASSERT_EQ(map ? Map(image) : Cad(image), 0);  // the passes' codes alone: the relay repeats nothing
    const std::vector<Entity> full = entities_;
    const std::vector<std::int32_t> codes = progress_;
    ASSERT_GE(codes.size(), 7u);
    const std::size_t baseline = KitMemoryInUse();
    rastSetProgressCallback(FailAt);
    for (std::int32_t code : codes) {
      SCOPED_TRACE(code);
      g_fail_at = code;
      entities_.clear();
      progress_.clear();
      EXPECT_EQ(map ? Map(image) : Cad(image), 24);
      EXPECT_EQ(progress_.back(), code);
      EXPECT_LE(entities_.size(), full.size());
      EXPECT_TRUE(std::equal(entities_.begin(), entities_.end(), full.begin()));
      EXPECT_EQ(KitMemoryInUse(), baseline);
      EXPECT_THAT(ReadLog(), HasSubstr("injected : Internal Error 1"));
    }
    g_fail_at = 0;
    entities_.clear();
    EXPECT_EQ(map ? Map(image) : Cad(image), 0);
    EXPECT_EQ(entities_, full);
  }
}

// After every pass of both jobs the database under work passes the consistency check.
std::vector<std::string>* g_reports = nullptr;
int g_checked = 0;
void CheckAfterPass(std::int32_t code) {
  VrResultPair* pair = VrContext().job.results;
  if (code < 91 || code > 97 || pair == nullptr || pair->first == nullptr) return;
  VrDatabaseBinding binding(pair->first);
  DBG_vr_check_groups(pair->first->junctions_processed != 0 ? 351 : 350);
  ++g_checked;
}

TEST_F(Drivers, EveryPassLeavesAConsistentDatabase) {
  std::vector<std::string> reports;
  g_reports = &reports;
  DBG_Set_sink([](const char* line, void*) { g_reports->push_back(line); }, nullptr);
  rastSetProgressCallback(CheckAfterPass);
  rastImage image = Page({Line(50, 50, 350, 50, 3), Line(50, 50, 50, 350, 5), Line(200, 50, 200, 380, 3),
                          Circle(450, 200, 80, 3), Line(420, 40, 560, 120, 7)});
  g_checked = 0;
  EXPECT_EQ(Cad(image), 0);
  EXPECT_EQ(g_checked, 5);
  g_checked = 0;
  EXPECT_EQ(Map(image), 0);
  EXPECT_EQ(g_checked, 5);
  DBG_Set_sink(nullptr, nullptr);
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// Lines crossing each other and a corner: both CAD settings convert with every pass leaving a
// consistent database, also when junction processing splits a crossed line at its own end; MAP
// converts too (its curve crossovers name the curve's member line where the node lists the
// curve, a form the check does not accept, so it is not checked here).
TEST_F(Drivers, CrossingLinesConvertWithAConsistentDatabase) {
  std::vector<std::string> reports;
  g_reports = &reports;
  DBG_Set_sink([](const char* line, void*) { g_reports->push_back(line); }, nullptr);
  rastSetProgressCallback(CheckAfterPass);
  rastImage image = Page(
      {Line(50, 50, 350, 50, 3), Line(50, 50, 50, 350, 5), Line(200, 20, 200, 380, 3), Line(20, 200, 380, 200, 3)});
  g_checked = 0;
  EXPECT_EQ(Cad(image, 1), 0);
  EXPECT_EQ(Cad(image, 0), 0);
  EXPECT_EQ(g_checked, 10);
  DBG_Set_sink(nullptr, nullptr);
  EXPECT_TRUE(reports.empty()) << reports.front();
  rastSetProgressCallback(Progress);
  entities_.clear();
  EXPECT_EQ(Map(image), 0);
  EXPECT_FALSE(entities_.empty());
}

// Outlines of small windows of a scanned drawing (the pixels of each stroke that touch
// white): a thick stroke's outline makes wide pieces shared by two composed lines, and split
// points that meet on one spot. Both make junction merges, after which no record may name
// the junction merged away: both jobs convert them (MAP at two smoothings), every pass
// leaving a consistent database.
TEST_F(Drivers, OutlinesOfThickStrokesConvert) {
  // clang-format off
  const std::vector<std::vector<const char*>> pictures = {
      {
          ".......##...#.###.",
          "#####..##...###..#",
          "...............#.#",
          "...............#.#",
          "..............#.##",
          ".............#.#.#",
          "............####.#",
          "...........##...#.",
          "..........##..##..",
          ".........##.##..#.",
          "........#.##....#.",
          "........##........",
          ".......##.........",
          "......##..........",
          "#....#.#..#.......",
          "#####..#..#.......",
          "####..##..........",
          "....##............",
          "...##.......#.....",
          ".#.##..##...#.....",
          ".##.#.#.#.........",
          "..##..###.........",
          "..##..............",
          ".##...............",
          ".##...............",
          ".##...............",
          "##................",
          "##................",
          "##................",
          "##................",
          "##................",
          "#.................",
          "#.................",
          "#.................",
          "#.................",
          "#......#..........",
          "#.#....#..........",
          "#.###.............",
          "#..##.............",
          "#..##.............",
          "#.............#...",
          "#.............#...",
          "#.................",
          "#.................",
          "##................",
          "##.....##.........",
          "#.##...###........",
          "#...#....#........",
          "#...#.......#.....",
          ".#..#......#.#....",
          ".####.....#####...",
      },
      {
          ".....###.......#####",
          "##....#.#....##.#...",
          "##...#.#.#..#..#....",
          "##...###..##.#.#...#",
          "........#...#.##.##.",
          "........#...##..#...",
          ".......#.#.#..##....",
          "......#.#.#.##......",
          ".....####.##........",
          "....##...#..........",
          "...##..##...........",
          "..##.##..#..........",
          ".#.##....#..##......",
          ".##........#..#.....",
          "##.........#..#.....",
          "#..........#..#.....",
          "#..#.......#.#.##...",
          "#..#........#.#..#..",
          "#...........#.####..",
      },
  };
  // clang-format on
  std::vector<std::string> reports;
  g_reports = &reports;
  DBG_Set_sink([](const char* line, void*) { g_reports->push_back(line); }, nullptr);
  rastSetProgressCallback(CheckAfterPass);
  g_checked = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    rastImage image = Picture(pictures[i]);
    EXPECT_EQ(Cad(image, 1), 0) << i;
    EXPECT_EQ(Map(image), 0) << i;
    // At the least smoothing a curve's end meets a blob beside another member of its
    // polyline, where a crossover once named a line its node did not hold.
    EXPECT_EQ(Map(image, 1.0), 0) << i;
    EXPECT_FALSE(entities_.empty()) << i;
    entities_.clear();
  }
  EXPECT_EQ(g_checked, 30);
  DBG_Set_sink(nullptr, nullptr);
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// After junction processing every link end names a live junction that holds the link.
void CheckTopologyAfterJunctions(std::int32_t code) {
  VrResultPair* pair = VrContext().job.results;
  if (code != 97 || pair == nullptr || pair->first == nullptr) return;
  VrDatabaseBinding binding(pair->first);
  for (const std::string& p : TopologyProblems()) g_reports->push_back(p);
  ++g_checked;
}

// Windows of a dense drawing where junction processing splits a line at a new junction while
// that line's own end at the old junction goes to no new junction: a curve's end placed on
// another curve's last line a rounding step from that line's end (the end joins the split),
// a line's end placed a few pixels along a line that goes on from the old junction (that end
// stays at the old junction), and the same along a curve's end line (the curve ends at the
// split, the rest of its line stays at the old junction). MAP converts all three, its junctions
// consistent.
TEST_F(Drivers, MapSplitsAtALinesOwnEndConvert) {
  const struct {
    int width, height;
    std::vector<Draw> shapes;
  } kPages[] = {
      {500, 300, {Arc(404, 704, 565, 0.85, 4.39, 3), Line(838, 450, -942, -927, 6), Arc(225, 733, 536, 4.53, 9.35, 2)}},
      {300,
       600,
       {Line(77, -2101, 77, 999, 5), Arc(971, 170, 916, 2.15, 4.67, 6), Line(1697, -200, -1337, 264, 5),
        Arc(81, -810, 861, 3.12, 8.02, 2)}},
      {305,
       195,
       {Arc(1215, 292, 973, 1.39, 5.57, 8), Line(38, -403, 745, 1057, 3), Line(-909, -1337, 951, 960, 4),
        Arc(201, -562, 681, 1.91, 4.88, 5), Arc(-304, 476, 503, 5.62, 7.78, 6)}},
  };
  std::vector<std::string> problems;
  g_reports = &problems;
  g_checked = 0;
  rastSetProgressCallback(CheckTopologyAfterJunctions);
  for (std::size_t i = 0; i < std::size(kPages); ++i) {
    entities_.clear();
    EXPECT_EQ(Map(Page(kPages[i].shapes, kPages[i].width, kPages[i].height, 400)), 0) << i;
    EXPECT_FALSE(OfKind(R2V_POLYLINE).empty()) << i;
    EXPECT_THAT(problems, ::testing::IsEmpty()) << i;
    problems.clear();
  }
  EXPECT_EQ(g_checked, static_cast<int>(std::size(kPages)));
}

// Two curves crossing at a shallow angle share a 14-pixel stroke whose two junctions become
// one crossing. A composed line made of that stroke alone, running against it, goes with
// the stroke: no stray short line handed out at the crossing, and no link left naming the
// crossing's blob, which does not hold it (junction processing later moves or frees it).
TEST_F(Drivers, MapCurvesSharingAShortStrokeCrossWithoutAStrayLine) {
  std::vector<std::string> problems;
  g_reports = &problems;
  g_checked = 0;
  rastSetProgressCallback(CheckTopologyAfterJunctions);
  EXPECT_EQ(Map(Page({Arc(-281.9, -82.6, 362, 5.03, 7.86, 4), Arc(-342.9, 45.2, 385, 5.23, 9.07, 2)}, 70, 150, 400)),
            0);
  EXPECT_EQ(g_checked, 1);
  EXPECT_THAT(problems, ::testing::IsEmpty());
  ASSERT_FALSE(entities_.empty());
  for (const Entity& e : entities_) {
    ASSERT_EQ(e.kind, R2V_LINE);
    EXPECT_GT(std::hypot(e.values[2] - e.values[0], e.values[3] - e.values[1]) / 1024, 40)
        << ::testing::PrintToString(e.values);
  }
}

// --- Hand-out of hand-built databases ----------------------------------------------------

// Drawings in millimetres (y up from the page's bottom edge) painted as a scanner paints them:
// a pixel is black when its centre lies within half the pen of a stroke's centre line, the
// drawing turned by `turn` degrees anticlockwise about the page's centre; converted with the
// batch converter's settings, gap switch on or off.
struct MmStroke {
  std::function<double(double, double)> distance;
  double x0, y0, x1, y1;  // the centre line's box
  double pen = 0;         // mm; 0: the page's pen
};

MmStroke MmLine(double ax, double ay, double bx, double by) {
  return {[=](double x, double y) {
            const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
            const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / l2, 0.0, 1.0);
            return std::hypot(x - ax - t * dx, y - ay - t * dy);
          },
          std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// From `from` anticlockwise over `sweep` degrees.
MmStroke MmArc(double cx, double cy, double r, double from, double sweep) {
  constexpr double kDeg = 3.14159265358979323846 / 180;
  return {[=](double x, double y) {
            double a = std::atan2(y - cy, x - cx) / kDeg - from;
            a -= 360 * std::floor(a / 360);
            if (a <= sweep) return std::abs(std::hypot(x - cx, y - cy) - r);
            const double e = (from + sweep) * kDeg;
            return std::min(std::hypot(x - cx - r * std::cos(from * kDeg), y - cy - r * std::sin(from * kDeg)),
                            std::hypot(x - cx - r * std::cos(e), y - cy - r * std::sin(e)));
          },
          cx - r, cy - r, cx + r, cy + r};
}

class Drawings : public Drivers {
 protected:
  // A drawing point in page pixels (y down).
  gPoint ToPixels(double x, double y) const {
    const double t = turn_ * 3.14159265358979323846 / 180, cx = width_ / 2, cy = height_ / 2;
    const double px = cx + (x - cx) * std::cos(t) - (y - cy) * std::sin(t);
    const double py = cy + (x - cx) * std::sin(t) + (y - cy) * std::cos(t);
    return {px * k_, (height_ - py) * k_};
  }
  // noise_seed > 0 degrades the edges as a scanner's optics and threshold do: an ink pixel
  // flips with probability exp(-1.5 d^2) at distance d from the paper and a paper pixel as
  // likely at distance d from the ink, then a 2 x 2 closing.
  rastImage Paint(const std::vector<MmStroke>& strokes, double width, double height, double dpi, double turn = 0,
                  double pen = 0.35, unsigned noise_seed = 0) {
    width_ = width, height_ = height, k_ = dpi / 25.4, turn_ = turn, pen_ = pen;
    const int w = static_cast<int>(std::ceil(width * k_)), h = static_cast<int>(std::ceil(height * k_));
    std::vector<char> ink(static_cast<std::size_t>(w) * h, 0);
    const double t = turn * 3.14159265358979323846 / 180, cx = width / 2, cy = height / 2;
    for (const MmStroke& s : strokes) {
      double lo_x = w, lo_y = h, hi_x = 0, hi_y = 0;
      for (const auto& [x, y] : {std::pair{s.x0, s.y0}, {s.x1, s.y0}, {s.x0, s.y1}, {s.x1, s.y1}}) {
        const gPoint p = ToPixels(x, y);
        lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x), lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
      }
      const double half = (s.pen > 0 ? s.pen : pen) / 2;
      const int reach = static_cast<int>(2 * half * k_) + 2;
      for (int j = std::max(0, int(lo_y) - reach); j < std::min(h, int(hi_y) + reach); ++j) {
        for (int i = std::max(0, int(lo_x) - reach); i < std::min(w, int(hi_x) + reach); ++i) {
          const double px = i / k_ - cx, py = height - j / k_ - cy;  // the pixel's centre, turned back
          const double x = cx + px * std::cos(t) + py * std::sin(t), y = cy - px * std::sin(t) + py * std::cos(t);
          if (s.distance(x, y) <= half) ink[static_cast<std::size_t>(j) * w + i] = 1;
        }
      }
    }
    if (noise_seed > 0) Roughen(ink, w, h, noise_seed);
    rastImage image = Page({}, w, h, dpi);
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w;) {
        if (ink[static_cast<std::size_t>(j) * w + i] == 0) {
          ++i;
          continue;
        }
        int e = i;
        while (e + 1 < w && ink[static_cast<std::size_t>(j) * w + e + 1] != 0) ++e;
        rastSetRowRun(image, j, i, e, 1);
        i = e + 1;
      }
    }
    return image;
  }
  // The page painted upright, turned by `turn` degrees anticlockwise about its centre as an
  // image is turned: each pixel the bilinear blend of the upright page's four about where it
  // comes from, black from one half (the outside's turned pages are made so; their strokes'
  // edges come out stepped).
  rastImage TurnPainted(const std::vector<MmStroke>& strokes, double width, double height, double dpi, double turn,
                        unsigned noise_seed) {
    rastImage upright = Paint(strokes, width, height, dpi, 0, 0.35, noise_seed);
    turn_ = turn;
    const int w = static_cast<int>(rastGetImageWidth(upright)), h = static_cast<int>(rastGetImageHeight(upright));
    rastImage image = Page({}, w, h, dpi);
    const double t = turn * 3.14159265358979323846 / 180, c = std::cos(t), s = std::sin(t);
    auto black = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < w && y < h && TPicturePixelIsBlack(upright, x, y) == 1 ? 1.0 : 0.0;
    };
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        // Pixel centres about the page's centre, y up, turned back.
        const double px = i + 0.5 - w / 2.0, py = h / 2.0 - (j + 0.5);
        const double x = w / 2.0 + px * c + py * s - 0.5, y = h / 2.0 - (-px * s + py * c) - 0.5;
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        const double v = (1 - fy) * ((1 - fx) * black(x0, y0) + fx * black(x0 + 1, y0)) +
                         fy * ((1 - fx) * black(x0, y0 + 1) + fx * black(x0 + 1, y0 + 1));
        if (v >= 0.5) rastSetRowRun(image, j, i, i, 1);
      }
    }
    return image;
  }
  // As the batch converter runs the CAD conversion: lines rectified to the page's axes, and
  // with the gap switch alignment promotion and the spatial gap.
  int Batch(rastImage image, bool gap) {
    gPoint vertices[5] = {};
    gPgon rectify{};
    rectify.vertCount = 5;
    rectify.reserved = 1;
    rectify.vertices = vertices;
    R2vCadParams params;
    params.rectifyInfo = &rectify;
    params.promoteAlignments = gap ? 1 : 0;
    params.spatialGap = gap ? 50 : 0;
    params.resultCallback = Record;
    return rastCadConvert(image, params);
  }
  static void Roughen(std::vector<char>& ink, int w, int h, unsigned seed) {
    auto at = [&](int i, int j) { return i >= 0 && j >= 0 && i < w && j < h ? ink[std::size_t(j) * w + i] : 0; };
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<char> out = ink;
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        const char own = at(i, j);
        int d2 = 99;  // squared distance to the nearest pixel of the other colour, up to 2
        for (int dj = -2; dj <= 2; ++dj) {
          for (int di = -2; di <= 2; ++di) {
            if ((di || dj) && di * di + dj * dj <= 4 && at(i + di, j + dj) != own) d2 = std::min(d2, di * di + dj * dj);
          }
        }
        if (d2 != 99 && uniform(random) < std::exp(-1.5 * d2)) out[std::size_t(j) * w + i] = !own;
      }
    }
    ink = out;
    for (int j = 0; j < h; ++j) {  // dilation by the square at (0..1, 0..1), then erosion
      for (int i = 0; i < w; ++i)
        out[std::size_t(j) * w + i] = at(i, j) | at(i - 1, j) | at(i, j - 1) | at(i - 1, j - 1);
    }
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        auto o = [&](int x, int y) { return x >= w || y >= h ? char(1) : out[std::size_t(y) * w + x]; };
        ink[std::size_t(j) * w + i] = o(i, j) & o(i + 1, j) & o(i, j + 1) & o(i + 1, j + 1);
      }
    }
  }
  std::vector<Entity> Arcs() const {
    std::vector<Entity> out;
    for (const Entity& e : entities_) {
      if ((e.kind & 0xF) == R2V_ARC) out.push_back(e);
    }
    return out;
  }
  // Cuts a pixel wide across the ink of the circle about (cx, cy) of radius r (mm), at `angle`
  // degrees round it.
  void CutAcross(rastImage image, double cx, double cy, double r, double angle) const {
    const double a = angle * 3.14159265358979323846 / 180;
    const gPoint in = ToPixels(cx + (r - 0.5) * std::cos(a), cy + (r - 0.5) * std::sin(a));
    const gPoint out = ToPixels(cx + (r + 0.5) * std::cos(a), cy + (r + 0.5) * std::sin(a));
    const double ax = in.x, ay = in.y, dx = out.x - ax, dy = out.y - ay, len = std::hypot(dx, dy);
    for (int j = int(std::min(ay, ay + dy)) - 2; j <= int(std::max(ay, ay + dy)) + 2; ++j) {
      for (int x = int(std::min(ax, ax + dx)) - 2; x <= int(std::max(ax, ax + dx)) + 2; ++x) {
        if (std::abs((x - ax) * dy - (j - ay) * dx) / len <= 0.5) rastSetRowRun(image, j, x, x, 0);
      }
    }
  }
  // Edges ragged as a scan's: every pixel with a neighbour of the other colour turns over
  // with a chance of 8 in 100.
  void Roughen(rastImage image, unsigned seed) const {
    const int w = static_cast<int>(rastGetImageWidth(image)), h = static_cast<int>(rastGetImageHeight(image));
    std::vector<char> ink(static_cast<std::size_t>(w) * h);
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) ink[static_cast<std::size_t>(j) * w + i] = TPicturePixelIsBlack(image, i, j) == 1;
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> chance(0, 1);
    for (int j = 1; j + 1 < h; ++j) {
      for (int i = 1; i + 1 < w; ++i) {
        const char c = ink[static_cast<std::size_t>(j) * w + i];
        bool edge = false;
        for (int d = -1; d <= 1; ++d) {
          for (int e = -1; e <= 1; ++e) edge |= ink[static_cast<std::size_t>(j + d) * w + i + e] != c;
        }
        if (edge && chance(random) < 0.08) rastSetRowRun(image, j, i, i, c != 0 ? 0 : 1);
      }
    }
  }
  // The most of the circle about (cx, cy) of radius r (mm) that one figure handed out covers,
  // in degrees: 360 for a circle, an arc's sweep, 0 for none.
  double MostOfCircle(double cx, double cy, double r) const {
    const gPoint c = ToPixels(cx, cy);
    double best = 0;
    for (const Entity& e : entities_) {
      const std::vector<double>& v = e.values;
      const int kind = e.kind & 0xF;
      if (kind != R2V_ARC && kind != R2V_CIRCLE) continue;
      if (std::hypot(v[0] / 1024 - c.x, v[1] / 1024 - c.y) / k_ > 1 || std::abs(v[2] / 1024 / k_ - r) > 0.5) continue;
      if (kind == R2V_CIRCLE) return 360;
      double sweep = std::atan2(v[1] - v[6], v[5] - v[0]) - std::atan2(v[1] - v[4], v[3] - v[0]);
      if (sweep <= 0) sweep += 2 * 3.14159265358979323846;
      best = std::max(best, sweep * 180 / 3.14159265358979323846);
    }
    return best;
  }
  // How many arcs and circles handed out lie along the circle about (cx, cy) of radius r (mm):
  // their ends and middle within half a millimetre of it.
  int FiguresAlongCircle(double cx, double cy, double r) const {
    const gPoint c = ToPixels(cx, cy);
    auto on = [&](double x, double y) { return std::abs(std::hypot(x - c.x, y - c.y) / k_ - r) <= 0.5; };
    int n = 0;
    for (const Entity& e : entities_) {
      const std::vector<double>& v = e.values;
      const int kind = e.kind & 0xF;
      const double x = v[0] / 1024, y = v[1] / 1024, radius = v[2] / 1024;
      if (kind == R2V_CIRCLE) {
        n += std::hypot(x - c.x, y - c.y) / k_ <= 0.5 && std::abs(radius / k_ - r) <= 0.5;
      } else if (kind == R2V_ARC) {
        const double from = std::atan2(v[1] - v[4], v[3] - v[0]);
        double sweep = std::atan2(v[1] - v[6], v[5] - v[0]) - from;
        if (sweep <= 0) sweep += 2 * 3.14159265358979323846;
        const double mid = from + sweep / 2;
        n += on(v[3] / 1024, v[4] / 1024) && on(v[5] / 1024, v[6] / 1024) &&
             on(x + radius * std::cos(mid), y - radius * std::sin(mid));
      }
    }
    return n;
  }
  // Whether an arc about (cx, cy) (mm) came out, its radius within 0.2 mm of r and its sweep
  // within 3 degrees; the radii and sweeps of those about it in `seen`.
  bool RoundOut(double cx, double cy, double r, double sweep, std::string* seen) const {
    constexpr double kDeg = 3.14159265358979323846 / 180;
    const gPoint centre = ToPixels(cx, cy);
    bool found = false;
    for (const Entity& e : Arcs()) {
      const std::vector<double>& v = e.values;
      if (std::hypot(v[0] / 1024 - centre.x, v[1] / 1024 - centre.y) / k_ > 0.25 * r) continue;
      double out = std::atan2(v[1] - v[6], v[5] - v[0]) - std::atan2(v[1] - v[4], v[3] - v[0]);
      if (out <= 0) out += 2 * 3.14159265358979323846;
      const double radius = v[2] / 1024 / k_;
      *seen += " r " + std::to_string(radius) + " sweep " + std::to_string(out / kDeg);
      found = found || (std::abs(radius - r) <= 0.2 && std::abs(out / kDeg - sweep) <= 3);
    }
    return found;
  }
  // The arc handed out that covers the inner 80 % of the arc about (cx, cy) of radius r (mm)
  // from `from` anticlockwise over `sweep` degrees, lying within 0.3 mm of it; null when none
  // does, with what came out over it instead (figures with an end near it) in `instead`.
  const Entity* ArcOver(double cx, double cy, double r, double from, double sweep, std::string* instead) const {
    constexpr double kDeg = 3.14159265358979323846 / 180, kTwoPi = 2 * 3.14159265358979323846;
    std::vector<gPoint> inner;
    for (int i = 1; i < 10; ++i) {
      const double t = (from + sweep * (0.1 + 0.8 * i / 10)) * kDeg;
      inner.push_back(ToPixels(cx + r * std::cos(t), cy + r * std::sin(t)));
    }
    const Entity* found = nullptr;
    for (const Entity& e : entities_) {
      if ((e.kind & 0xF) != R2V_ARC) continue;
      const std::vector<double>& v = e.values;
      const double start = std::atan2(v[1] - v[4], v[3] - v[0]);
      double out = std::atan2(v[1] - v[6], v[5] - v[0]) - start;
      if (out <= 0) out += kTwoPi;
      bool covers = true;
      for (const gPoint& p : inner) {
        double t = std::atan2(v[1] / 1024 - p.y, p.x - v[0] / 1024) - start;
        t -= kTwoPi * std::floor(t / kTwoPi);
        const double off = std::abs(std::hypot(p.x - v[0] / 1024, p.y - v[1] / 1024) - v[2] / 1024);
        covers = covers && t <= out && off / k_ <= 0.3;
      }
      if (covers) found = &e;
    }
    if (found != nullptr) return found;
    for (const Entity& e : entities_) {
      const int kind = e.kind & 0xF, at = kind == R2V_LINE ? 0 : 3;
      if (kind != R2V_LINE && kind != R2V_ARC) continue;
      for (const gPoint& p : inner) {
        if (std::hypot(e.values[at] / 1024 - p.x, e.values[at + 1] / 1024 - p.y) / k_ < std::min(r / 3, 10.0)) {
          *instead += kind == R2V_LINE ? " line" : " arc r " + std::to_string(e.values[2] / 1024 / k_);
          break;
        }
      }
    }
    return nullptr;
  }
  // Every line handed out lies on ink: its ends and middle within half the pen and a pixel and
  // a half of one of the strokes painted.
  void ExpectLinesOnInk(const std::vector<MmStroke>& strokes) const {
    const double t = turn_ * 3.14159265358979323846 / 180;
    for (const Entity& e : entities_) {
      if ((e.kind & 0xF) != R2V_LINE) continue;
      const std::vector<double>& v = e.values;
      for (double along : {0.0, 0.5, 1.0}) {
        // In the drawing's millimetres, the page turned back.
        const double px = (v[0] + along * (v[2] - v[0])) / 1024 / k_ - width_ / 2;
        const double py = height_ / 2 - (v[1] + along * (v[3] - v[1])) / 1024 / k_;
        const double x = width_ / 2 + px * std::cos(t) + py * std::sin(t);
        const double y = height_ / 2 - px * std::sin(t) + py * std::cos(t);
        double off = 1e9;
        for (const MmStroke& s : strokes) off = std::min(off, s.distance(x, y) - (s.pen > 0 ? s.pen : pen_) / 2);
        EXPECT_LE(off * k_, 1.5) << "line off its ink at " << x << ", " << y;
      }
    }
  }
  double width_ = 0, height_ = 0, k_ = 1, turn_ = 0, pen_ = 0.35;
};

// A shaft's outline: a line with a quarter round leaving it tangentially at each end, each
// running on into a line. The rounds were dropped, by a rule that weighed them against the
// length of the line they leave; without the gap switch they came out up to a third of a
// millimetre wide, their fit taking in the ink they share with the line they leave (moved by
// `shift` across the pixels, a round ends where the two strokes part instead of at the tip).
// With the gap switch a round of 30 mm whose circle reaches past the page's top or left edge
// was refitted through that edge and withheld as lying off its ink.
TEST_F(Drawings, FilletsLeavingALineAreKept) {
  const struct {
    double radius, turn, shift;
    std::vector<bool> gaps;
  } kCases[] = {{14.55, 0, 0, {false, true}}, {14.55, 90, 0, {false, true}}, {14.55, 0, 0.0254, {false}},
                {5, 0, 0, {false, true}},     {5, 90, 0, {false, true}},     {30, 0, 0, {false, true}},
                {30, 90, 0, {false, true}}};
  for (const auto& c : kCases) {
    const double r = c.radius, a = 10 + c.shift;
    const std::vector<MmStroke> shaft = {MmLine(a, a, a, a + 90), MmArc(a + r, a + 90, r, 180, 90),
                                         MmLine(a + r, a + 90 - r, a + 25 + r, a + 90 - r), MmArc(a + r, a, r, 90, 90),
                                         MmLine(a + r, a + r, a + 25 + r, a + r)};
    for (double dpi : {200.0, 300.0, 400.0}) {
      for (bool gap : c.gaps) {
        SCOPED_TRACE("radius " + std::to_string(r) + ", turned " + std::to_string(int(c.turn)) + ", " +
                     std::to_string(int(dpi)) + " dpi, gap " + (gap ? "on" : "off"));
        entities_.clear();
        ASSERT_EQ(Batch(Paint(shaft, 110, 110, dpi, c.turn), gap), 0);
        const auto arcs = Arcs();
        ASSERT_EQ(arcs.size(), 2u);
        for (const Entity& a : arcs) EXPECT_NEAR(a.values[2] / 1024 / k_, r, 0.2);
      }
    }
  }
}

// Circles whose ink a hole narrower than the stroke breaks at one place came out as arcs of
// 357 to 359 degrees: they are circles. A circle left open by paper five strokes long is the
// arc it is drawn as.
TEST_F(Drawings, CirclesBrokenByAHoleStayWhole) {
  for (double dpi : {200.0, 300.0}) {
    for (bool gap : {false, true}) {
      SCOPED_TRACE(std::to_string(int(dpi)) + " dpi, gap " + (gap ? "on" : "off"));
      entities_.clear();
      const std::vector<double> radii = {10, 20, 40};
      std::vector<MmStroke> drawing;
      for (std::size_t i = 0; i < radii.size(); ++i) drawing.push_back(MmArc(50 + 95 * i, 50, radii[i], 0, 360));
      drawing.push_back(MmArc(335, 50, 10, 5, 350));
      rastImage image = Paint(drawing, 360, 100, dpi);
      // A cut a pixel wide across each whole circle's ink, at 30 degrees round it.
      for (std::size_t i = 0; i < radii.size(); ++i) CutAcross(image, 50 + 95 * i, 50, radii[i], 30);
      ASSERT_EQ(Batch(image, gap), 0);
      std::vector<double> circles;
      for (const Entity& e : entities_) {
        if ((e.kind & 0xF) == R2V_CIRCLE) circles.push_back(e.values[2] / 1024 / k_);
      }
      std::sort(circles.begin(), circles.end());
      ASSERT_EQ(circles.size(), radii.size());
      for (std::size_t i = 0; i < radii.size(); ++i) EXPECT_NEAR(circles[i], radii[i], 0.2);
      const auto arcs = Arcs();
      ASSERT_EQ(arcs.size(), 1u);
      EXPECT_NEAR(arcs[0].values[2] / 1024 / k_, 10, 0.2);
    }
  }
}

// A circle in a square, crossed by the square's middle lines, on a page turned by a degree:
// the circle came out as nothing with the gap switch on. With the strokes' edges ragged as a
// scan's are, it came out in pieces of 40 to 330 degrees without the gap switch.
TEST_F(Drawings, ACrossedCircleOnATurnedPageStaysWhole) {
  const std::vector<MmStroke> drawing = {
      MmLine(10, 10, 260, 10),   MmLine(260, 10, 260, 260), MmLine(260, 260, 10, 260),   MmLine(10, 260, 10, 10),
      MmLine(10, 135, 260, 135), MmLine(135, 10, 135, 260), MmArc(135, 135, 119, 0, 360)};
  for (unsigned ragged : {0u, 1u, 3u, 5u}) {  // 0: clean edges, else the seed of their raggedness
    for (bool gap : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "ragged " << ragged << ", gap " << (gap ? "on" : "off"));
      entities_.clear();
      rastImage image = Paint(drawing, 270, 270, 200, 1);
      if (ragged != 0) Roughen(image, ragged);
      ASSERT_EQ(Batch(image, gap), 0);
      EXPECT_GE(MostOfCircle(135, 135, 119), 355);
    }
  }
}

// Large circles (radius 100 to 140 mm) in a square with a centre cross, on pages turned by a
// degree either way at 200 dpi, their ink broken by holes three pixels long at two places a tenth
// of the circle apart, as a scan's specks break it: each comes out once, as a circle or an arc
// of 355 degrees or more. Without the gap switch the long piece closed over the short piece's
// ink into the circle and the short piece was handed out as well, an arc on the circle's ink.
TEST_F(Drawings, BrokenLargeCirclesOnTurnedPagesComeOutOnce) {
  const struct {
    double r, square, cross, turn, pen, cut;  // cross: the half length of its lines
    unsigned noise;
  } kCases[] = {{119, 119, 119, 1, 0.35, 38, 0},    {119, 119, 129, -1, 0.35, 200, 3},
                {120, 138.5, 138.5, 1, 0.35, 38, 5}, {100, 115, 100, -1, 0.5, 120, 0},
                {140, 140, 150, 1, 0.25, 300, 0},    {130, 138.5, 138.5, 1, 0.7, 80, 7}};
  for (const auto& c : kCases) {
    const double m = 150, h = c.square;
    const std::vector<MmStroke> drawing = {MmLine(m - h, m - h, m + h, m - h), MmLine(m + h, m - h, m + h, m + h),
                                           MmLine(m + h, m + h, m - h, m + h), MmLine(m - h, m + h, m - h, m - h),
                                           MmLine(m - c.cross, m, m + c.cross, m), MmLine(m, m - c.cross, m, m + c.cross),
                                           MmArc(m, m, c.r, 0, 360)};
    for (bool gap : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "radius " << c.r << ", turned " << c.turn << ", pen " << c.pen << ", noise "
                                        << c.noise << ", gap " << (gap ? "on" : "off"));
      entities_.clear();
      rastImage image = Paint(drawing, 2 * m, 2 * m, 200, c.turn, c.pen, c.noise);
      for (double angle : {c.cut, c.cut + 33}) {  // holes 3 pixels long
        for (double px : {-1.0, 0.0, 1.0}) CutAcross(image, m, m, c.r, angle + px / (c.r * k_) * 180 / 3.14159265358979323846);
      }
      ASSERT_EQ(Batch(image, gap), 0);
      EXPECT_GE(MostOfCircle(m, m, c.r), 355);
      EXPECT_EQ(FiguresAlongCircle(m, m, c.r), 1);
    }
  }
}

// A circle in a square it touches, crossed by the square's middle lines (running on past the
// square in some rows), its ink broken by specks' holes a pixel wide where a middle line ends
// on it at the square's side: the circle is opened at that joint, its two ends a pixel apart.
// Each row came out as nothing on the circle:
// - junctions refitted the circle through its two ends, whose chord, a pixel long, turned
//   the centre round the joint: the circle went out 70 mm off its ink, or, the centre moved
//   by more than the radius, as a line between its ends, which has no length (gap switch on);
// - the ends, each moved onto where the square's side touches the circle, passed each other,
//   and the arc, taken as the sliver between them, went out as a line or as an arc of a
//   degree (either switch).
// And one broken by holes every 5 degrees on a noisy page: without the gap switch the pieces
// where the circle runs nearly straight came out as chords, and the arcs left ran round less
// than 300 degrees and were not joined into their circle.
// Each comes out once, as a circle or an arc of 355 degrees or more, with both switches.
TEST_F(Drawings, OpenedCirclesComeOutWhole) {
  const struct {
    double page, r, cross, turn, dpi, pen;  // cross: the half length of the middle lines
    unsigned noise;
    std::vector<double> holes;  // degrees round the circle
    double every = 0;           // and from the first, one every so many degrees
  } kCases[] = {{270, 119, 119, 0, 200, 0.35, 0, {0}},      {270, 119, 119, 0, 200, 0.35, 0, {0, 90}},
                {270, 119, 119, 1, 300, 0.25, 0, {0.3}},    {270, 119, 119, 1, 300, 0.25, 0, {-0.3}},
                {420, 119, 119, 1, 200, 0.35, 0, {0}},      {420, 119, 119, -1, 300, 0.35, 0, {180}},
                {290, 130, 140, -1, 200, 0.7, 4, {180.89}}, {90, 30, 30, 1, 200, 0.5, 9, {269.98, 0.74}},
                {420, 119, 119, 1, 200, 0.35, 3, {1.3}, 5}};
  for (const auto& c : kCases) {
    // The page c.page mm wide, 297 mm high at most, the drawing in its middle.
    const double w = c.page, h = std::min(c.page, 297.0), mx = w / 2, my = h / 2, r = c.r, x = c.cross;
    const std::vector<MmStroke> drawing = {MmLine(mx - r, my - r, mx + r, my - r),
                                           MmLine(mx + r, my - r, mx + r, my + r),
                                           MmLine(mx + r, my + r, mx - r, my + r),
                                           MmLine(mx - r, my + r, mx - r, my - r),
                                           MmLine(mx - x, my, mx + x, my),
                                           MmLine(mx, my - x, mx, my + x),
                                           MmArc(mx, my, r, 0, 360)};
    for (bool gap : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "radius " << r << ", page " << w << ", turned " << c.turn << ", " << c.dpi
                                        << " dpi, pen " << c.pen << ", noise " << c.noise << ", hole at " << c.holes[0]
                                        << ", gap " << (gap ? "on" : "off"));
      entities_.clear();
      rastImage image = Paint(drawing, w, h, c.dpi, c.turn, c.pen, c.noise);
      for (double angle : c.holes) CutAcross(image, mx, my, r, angle);
      for (double angle = c.holes[0] + c.every; c.every > 0 && angle < c.holes[0] + 360; angle += c.every)
        CutAcross(image, mx, my, r, angle);
      ASSERT_EQ(Batch(image, gap), 0);
      EXPECT_GE(MostOfCircle(mx, my, r), 355);
      EXPECT_EQ(FiguresAlongCircle(mx, my, r), 1);
    }
  }
}

// Circles that share ink with what they touch: inscribed in squares, tangent to lines that
// run past them, crossed by centre lines, touching each other. Each comes out as one circle
// (or an arc of 355 degrees or more): the lines held the shared ink and left arcs of 335 to
// 350 degrees, and without the gap switch a circle split at its crossings stayed in pieces.
// A slot's rounded ends and an arc of 270 degrees meeting a line stay the arcs they are.
TEST_F(Drawings, CirclesSharingInkStayWhole) {
  struct Circle {
    double cx, cy, r;
  };
  std::vector<MmStroke> drawing;
  std::vector<Circle> circles;
  auto square = [&](double x, double y, double side) {
    for (const auto& [ax, ay, bx, by] : {std::array{x, y, x + side, y},
                                         {x + side, y, x + side, y + side},
                                         {x + side, y + side, x, y + side},
                                         {x, y + side, x, y}}) {
      drawing.push_back(MmLine(ax, ay, bx, by));
    }
  };
  auto circle = [&](double cx, double cy, double r) {
    drawing.push_back(MmArc(cx, cy, r, 0, 360));
    circles.push_back({cx, cy, r});
  };
  double x = 10;
  for (double r : {20.0, 45.0, 120.0}) {  // inscribed
    square(x, 10, 2 * r);
    circle(x + r, 10 + r, r);
    x += 2 * r + 10;
  }
  drawing.push_back(MmLine(10, 265, 90, 265));  // tangent to two lines
  drawing.push_back(MmLine(15, 260, 15, 340));
  circle(45, 295, 30);
  drawing.push_back(MmLine(100, 300, 180, 300));  // crossed by centre lines
  drawing.push_back(MmLine(140, 260, 140, 340));
  circle(140, 300, 30);
  circle(215, 300, 25);  // touching
  circle(265, 300, 25);
  // A slot and an arc of 270 degrees whose end meets a line.
  drawing.push_back(MmLine(320, 290, 360, 290));
  drawing.push_back(MmLine(320, 306, 360, 306));
  drawing.push_back(MmArc(360, 298, 8, 270, 180));
  drawing.push_back(MmArc(320, 298, 8, 90, 180));
  drawing.push_back(MmArc(340, 250, 15, 0, 270));
  drawing.push_back(MmLine(340, 235, 380, 235));
  for (double dpi : {200.0, 300.0}) {
    for (double turn : {0.0, 1.0}) {
      for (bool gap : {false, true}) {
        SCOPED_TRACE(::testing::Message() << dpi << " dpi, turned " << turn << ", gap " << (gap ? "on" : "off"));
        entities_.clear();
        rastImage image = Paint(drawing, 420, 350, dpi, turn);
        // Specks' holes a pixel wide break the crossed circle's ink at three more places.
        for (double angle : {60.0, 200.0, 320.0}) CutAcross(image, 140, 300, 30, angle);
        ASSERT_EQ(Batch(image, gap), 0);
        for (const Circle& c : circles) {
          EXPECT_GE(MostOfCircle(c.cx, c.cy, c.r), 355) << "circle at " << c.cx << ", " << c.cy;
        }
        for (const Circle& c : {Circle{360, 298, 8}, Circle{320, 298, 8}, Circle{340, 250, 15}}) {
          EXPECT_LT(MostOfCircle(c.cx, c.cy, c.r), 300) << "arc at " << c.cx << ", " << c.cy;
        }
      }
    }
  }
}


// Slots of rounded ends 2 to 8 mm, upright, level and at 30 degrees: each end comes out as a
// half circle within 3 degrees and 0.2 mm. Without the gap switch the sides ran on past the
// points where they touch the ends, which came out at 150 to 175 degrees.
TEST_F(Drawings, SlotEndsComeOutAsHalfCircles) {
  struct End {
    double cx, cy, r;
    bool level;
  };
  std::vector<MmStroke> drawing;
  std::vector<End> ends;
  auto slot = [&](double ax, double ay, double r, double angle) {
    constexpr double kDeg = 3.14159265358979323846 / 180, kLength = 30;
    const double ux = std::cos(angle * kDeg), uy = std::sin(angle * kDeg);
    const double bx = ax + kLength * ux, by = ay + kLength * uy;
    drawing.push_back(MmLine(ax - r * uy, ay + r * ux, bx - r * uy, by + r * ux));
    drawing.push_back(MmLine(ax + r * uy, ay - r * ux, bx + r * uy, by - r * ux));
    drawing.push_back(MmArc(bx, by, r, angle - 90, 180));
    drawing.push_back(MmArc(ax, ay, r, angle + 90, 180));
    ends.push_back({bx, by, r, angle == 0});
    ends.push_back({ax, ay, r, angle == 0});
  };
  double x = 10, y = 50;
  for (double r : {2.0, 5.0, 8.0}) {
    slot(x + r, 10, r, 90);
    slot(70, y + r, r, 0);
    slot(110 + 2 * x, 10 + r, r, 30);
    x += 2 * r + 8;
    y += 2 * r + 6;
  }
  for (double dpi : {200.0, 300.0, 400.0}) {
    for (double turn : {0.0, 1.0, -1.0}) {
      for (bool gap : {false, true}) {
        SCOPED_TRACE(::testing::Message() << dpi << " dpi, turned " << turn << ", gap " << (gap ? "on" : "off"));
        entities_.clear();
        ASSERT_EQ(Batch(Paint(drawing, 240, 110, dpi, turn), gap), 0);
        for (const End& e : ends) {
          // Not yet: on a turned page the stroke partition can break a short line off the
          // apex of a level slot's end.
          if (e.level && turn != 0) continue;
          const gPoint c = ToPixels(e.cx, e.cy);
          double sweep = 0, radius = 0;
          for (const Entity& a : Arcs()) {
            const std::vector<double>& v = a.values;
            if (std::hypot(v[0] / 1024 - c.x, v[1] / 1024 - c.y) / k_ > 1 || std::abs(v[2] / 1024 / k_ - e.r) > 1) {
              continue;
            }
            double s = std::atan2(v[1] - v[6], v[5] - v[0]) - std::atan2(v[1] - v[4], v[3] - v[0]);
            if (s <= 0) s += 2 * 3.14159265358979323846;
            if (s > sweep) sweep = s, radius = v[2] / 1024 / k_;
          }
          EXPECT_NEAR(sweep * 180 / 3.14159265358979323846, 180, 3) << "end at " << e.cx << ", " << e.cy;
          EXPECT_NEAR(radius, e.r, 0.2) << "end at " << e.cx << ", " << e.cy;
        }
      }
    }
  }
}

// Closed slots and pairs of lines 0.4 to 1.0 mm apart, and slots with rounded ends narrower
// than two strokes, on a page turned by a degree: no arc of no size or of no sweep is handed
// out (the DXF writer has to drop such an arc), nor one of under the stroke's radius (the
// rounded ends came out as arcs of 0.25 to 0.35 mm) or a degree's sweep.
TEST_F(Drawings, CloseSlotsOnATurnedPageGiveNoDegenerateArc) {
  std::vector<MmStroke> drawing;
  double x = 5;
  for (double gap : {0.4, 0.45, 0.5, 0.55, 0.6, 0.7, 0.8, 1.0}) {
    for (const auto& [ax, ay, bx, by] : {std::array{x, 5.0, x + gap, 5.0},
                                         {x + gap, 5.0, x + gap, 25.0},
                                         {x + gap, 25.0, x, 25.0},
                                         {x, 25.0, x, 5.0},
                                         {x + 3, 5.0, x + 3, 25.0},
                                         {x + 3 + gap, 5.0, x + 3 + gap, 25.0}}) {
      drawing.push_back(MmLine(ax, ay, bx, by));
    }
    x += 8;
  }
  // Slots with rounded ends of 0.2 to 0.4 mm, narrower than two strokes.
  for (double r : {0.2, 0.25, 0.3, 0.4}) {
    drawing.push_back(MmLine(x, 5, x, 25));
    drawing.push_back(MmLine(x + 2 * r, 5, x + 2 * r, 25));
    drawing.push_back(MmArc(x + r, 25, r, 0, 180));
    drawing.push_back(MmArc(x + r, 5, r, 180, 180));
    x += 5;
  }
  for (const auto& [dpi, gap] : {std::pair{300.0, false}, {300.0, true}, {400.0, false}, {400.0, true}}) {
    SCOPED_TRACE(::testing::Message() << dpi << " dpi, gap " << (gap ? "on" : "off"));
    entities_.clear();
    ASSERT_EQ(Batch(Paint(drawing, x + 2, 30, dpi, 1), gap), 0);
    for (const Entity& a : Arcs()) {
      const std::vector<double>& v = a.values;
      EXPECT_GE(v[2], 1024);
      EXPECT_GE(std::hypot(v[3] - v[5], v[4] - v[6]), 1024);
      EXPECT_GE(v[2] / 1024 / k_, 0.35);
      double sweep = std::atan2(v[1] - v[6], v[5] - v[0]) - std::atan2(v[1] - v[4], v[3] - v[0]);
      if (sweep <= 0) sweep += 2 * 3.14159265358979323846;
      EXPECT_GE(sweep * 180 / 3.14159265358979323846, 1);
    }
  }
}

// Slots 0.4 to 1.0 mm wide, closed and open, upright and level, their edges as noisy as a
// scan's, on pages turned a degree either way at 200 dpi: every page converts, gap switch on
// and off. A composition dropped for a longer one over the same stroke handed its other pieces
// to the one kept, the return stroke round a slot's end among them, so that the kept line ran
// back through its own end; the junction there went and junction processing stopped the page
// with an internal error.
TEST_F(Drawings, NoisyCloseSlotsConvert) {
  std::vector<MmStroke> drawing;
  std::vector<std::array<double, 4>> boxes;  // each figure's box: two lines, a closed slot
  double x = 5;
  for (double gap : {0.4, 0.45, 0.5, 0.55, 0.6, 0.7, 0.8, 1.0}) {
    for (const auto& [ax, ay, bx, by] : {std::array{x, 5.0, x, 25.0},
                                         {x + gap, 5.0, x + gap, 25.0},
                                         {x, 35.0, x + 20, 35.0},
                                         {x, 35.0 + gap, x + 20, 35.0 + gap},
                                         {x, 45.0, x + gap, 45.0},
                                         {x + gap, 45.0, x + gap, 65.0},
                                         {x + gap, 65.0, x, 65.0},
                                         {x, 65.0, x, 45.0},
                                         {x, 75.0, x + 20, 75.0},
                                         {x + 20, 75.0, x + 20, 75.0 + gap},
                                         {x + 20, 75.0 + gap, x, 75.0 + gap},
                                         {x, 75.0 + gap, x, 75.0}}) {
      drawing.push_back(MmLine(ax, ay, bx, by));
    }
    for (const auto& box : {std::array{x, 5.0, x + gap, 25.0},
                            {x, 35.0, x + 20, 35.0 + gap},
                            {x, 45.0, x + gap, 65.0},
                            {x, 75.0, x + 20, 75.0 + gap}}) {
      boxes.push_back(box);
    }
    x += 22;
  }
  // Noise seeds and turns of pages that stopped.
  for (const auto& [seed, turn] : {std::pair{8u, -1.0}, {22u, 1.0}, {29u, 1.0}, {29u, -1.0}}) {
    for (bool gap : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", turned " << turn << ", gap " << (gap ? "on" : "off"));
      entities_.clear();
      ASSERT_EQ(Batch(Paint(drawing, x + 5, 85, 200, turn, 0.35, seed), gap), 0);
      for (const auto& [x0, y0, x1, y1] : boxes) {
        // Some line of the figure's: its middle within a millimetre of the figure's box.
        const gPoint a = ToPixels(x0, y0), b = ToPixels(x1, y1);
        const double margin = k_;
        bool found = false;
        for (const Entity& e : entities_) {
          if ((e.kind & 0xF) != R2V_LINE) continue;
          const double mx = (e.values[0] + e.values[2]) / 2048, my = (e.values[1] + e.values[3]) / 2048;
          found = found || (mx >= std::min(a.x, b.x) - margin && mx <= std::max(a.x, b.x) + margin &&
                            my >= std::min(a.y, b.y) - margin && my <= std::max(a.y, b.y) + margin);
        }
        EXPECT_TRUE(found) << "no line of the figure at " << x0 << ", " << y0;
      }
    }
  }
}

// Level and upright lines, on pages turned by half a degree to two degrees either way and on
// pages not turned: the lines handed out lie on their ink, within a pixel of the centre line.
// On a turned page no level line is made exactly level against its ink, however short, with the
// gap switch (which rectifies); without it none whose ink rises a pixel or more over its length
// (less is the pixels' rounding). On the pages not turned the level lines stay exactly level
// with the gap switch. One page
// has lines of 2 to 40 mm, whose long lines tell its axes; the other is a schematic's short
// lines of 2.5 to 10 mm with only two long ones, where short lines were made level.
TEST_F(Drawings, LinesOfATurnedPageStayOnTheirInk) {
  using Lines = std::vector<std::array<double, 4>>;
  Lines many, few = {{5, 45, 60, 45}, {95, 5, 95, 45}};
  double y = 8;
  for (double length : {2.0, 4.0, 8.0, 15.0, 25.0, 40.0}) {
    many.push_back({5, y, 5 + length, y});
    many.push_back({50 + y, 5, 50 + y, 5 + length});
    y += 6;
  }
  double x = 5;
  for (double length : {2.5, 4.0, 5.5, 7.0, 8.0, 9.0, 10.0}) {
    few.push_back({x, 8, x + length, 8});
    few.push_back({x, 32, x + length, 32});
    few.push_back({5 + 10 * (x - 5) / 7, 15, 5 + 10 * (x - 5) / 7, 15 + length});
    x += length + 3;
  }
  for (const auto& [name, truth] : {std::pair{"many long lines", many}, {"two long lines", few}}) {
    std::vector<MmStroke> drawing;
    for (const auto& [ax, ay, bx, by] : truth) drawing.push_back(MmLine(ax, ay, bx, by));
    for (double turn : {1.0, 0.5, 2.0, -1.0, 0.0}) {
      for (bool gap : {false, true}) {
        SCOPED_TRACE(::testing::Message() << name << ", turned " << turn << ", gap " << (gap ? "on" : "off"));
        entities_.clear();
        ASSERT_EQ(Batch(Paint(drawing, 100, 50, 300, turn), gap), 0);
        int lines = 0;
        for (const Entity& e : entities_) {
          if ((e.kind & 0xF) != R2V_LINE) continue;
          ++lines;
          const std::vector<double>& v = e.values;
          const gPoint m{(v[0] + v[2]) / 2048, (v[1] + v[3]) / 2048};
          // The truth line nearest the line's middle, and the ends' distances from its carrier.
          double nearest = 1e9, off = 0, rise = 0;
          bool level = false;
          for (const auto& [ax, ay, bx, by] : truth) {
            const gPoint a = ToPixels(ax, ay), b = ToPixels(bx, by);
            const double l = std::hypot(b.x - a.x, b.y - a.y);
            auto across = [&](double px, double py) {
              return std::abs((px - a.x) * (b.y - a.y) - (py - a.y) * (b.x - a.x)) / l;
            };
            const double t = std::clamp(((m.x - a.x) * (b.x - a.x) + (m.y - a.y) * (b.y - a.y)) / (l * l), 0.0, 1.0);
            const double d = std::hypot(m.x - a.x - t * (b.x - a.x), m.y - a.y - t * (b.y - a.y));
            if (d >= nearest) continue;
            nearest = d;
            off = std::max(across(v[0] / 1024, v[1] / 1024), across(v[2] / 1024, v[3] / 1024));
            level = ay == by;
            rise = std::abs(b.y - a.y) / l * std::hypot(v[2] - v[0], v[3] - v[1]) / 1024;  // its ink's, over it
          }
          const std::string where = std::to_string(v[0] / 1024) + "," + std::to_string(v[1] / 1024) + " - " +
                                    std::to_string(v[2] / 1024) + "," + std::to_string(v[3] / 1024);
          EXPECT_LE(off, 1.0) << where;
          if (level && turn != 0 && (gap || rise >= 1)) {
            EXPECT_NE(v[1], v[3]) << "made level: " << where;
          } else if (level && turn == 0 && gap) {
            EXPECT_EQ(v[1], v[3]) << "not level: " << where;
          }
        }
        EXPECT_GE(lines, static_cast<int>(truth.size()));
      }
    }
  }
}

// A bracket's outline: quarter rounds of 8 to 25 mm between its sides, and two identical
// 86-degree arcs of 21.5 mm each between two lines leaving it tangentially. With the gap switch
// every arc comes out as one arc over all but its ends, its radius within 0.2 mm, clean and
// noisy; a hexagon and a rectangle with chamfered corners beside it stay lines. On noisy 200 dpi
// pages rounds came out as chains of lines and short arcs.
TEST_F(Drawings, RoundsJoinedToLinesComeOutAsArcs) {
  constexpr double kDeg = 3.14159265358979323846 / 180;
  struct Round {
    double cx, cy, r, from, sweep;
  };
  std::vector<Round> rounds;
  std::vector<MmStroke> drawing;
  // The outline (10, 10) - (110, 100), its corners rounded anticlockwise from the bottom left.
  const double x0 = 10, y0 = 10, x1 = 110, y1 = 100, r[4] = {8, 11.8, 18, 25};
  rounds = {{x0 + r[0], y0 + r[0], r[0], 180, 90},
            {x1 - r[1], y0 + r[1], r[1], 270, 90},
            {x1 - r[2], y1 - r[2], r[2], 0, 90},
            {x0 + r[3], y1 - r[3], r[3], 90, 90}};
  drawing = {MmLine(x0 + r[0], y0, x1 - r[1], y0), MmLine(x1, y0 + r[1], x1, y1 - r[2]),
             MmLine(x1 - r[2], y1, x0 + r[3], y1), MmLine(x0, y1 - r[3], x0, y0 + r[0])};
  // Two 86-degree arcs, each with a 25 mm line leaving either end along its tangent.
  for (double cy : {30.0, 80.0}) {
    const Round a{125, cy, 21.5, -43, 86};
    rounds.push_back(a);
    for (double t : {a.from, a.from + a.sweep}) {
      const double ex = a.cx + a.r * std::cos(t * kDeg), ey = a.cy + a.r * std::sin(t * kDeg);
      const double s = t == a.from ? -25 : 25;
      drawing.push_back(MmLine(ex, ey, ex - s * std::sin(t * kDeg), ey + s * std::cos(t * kDeg)));
    }
  }
  // Polygons at x 175 and beyond: a hexagon and a chamfered rectangle.
  for (int i = 0; i < 6; ++i) {
    const double a = i * 60 * kDeg, b = (i + 1) * 60 * kDeg;
    drawing.push_back(
        MmLine(195 + 15 * std::cos(a), 30 + 15 * std::sin(a), 195 + 15 * std::cos(b), 30 + 15 * std::sin(b)));
  }
  const double c[][2] = {{180, 60}, {205, 60}, {210, 65}, {210, 95}, {205, 100}, {180, 100}, {175, 95}, {175, 65}};
  for (int i = 0; i < 8; ++i) drawing.push_back(MmLine(c[i][0], c[i][1], c[(i + 1) % 8][0], c[(i + 1) % 8][1]));
  for (const Round& a : rounds) drawing.push_back(MmArc(a.cx, a.cy, a.r, a.from, a.sweep));

  // Clean, and two noisy pages of each resolution (seeds on whose noise rounds came apart).
  for (double dpi : {200.0, 300.0}) {
    for (unsigned noise : {0u, 5u, 7u}) {
      SCOPED_TRACE(::testing::Message() << dpi << " dpi, noise " << noise);
      entities_.clear();
      ASSERT_EQ(Batch(Paint(drawing, 220, 110, dpi, 0, 0.35, noise), true), 0);
      const auto arcs = Arcs();
      for (const Round& a : rounds) {
        std::string instead;
        const Entity* found = ArcOver(a.cx, a.cy, a.r, a.from, a.sweep, &instead);
        if (found == nullptr) {
          ADD_FAILURE() << "round r " << a.r << " from " << a.from << " is no one arc:" << instead;
          continue;
        }
        EXPECT_NEAR(found->values[2] / 1024 / k_, a.r, 0.2) << "round r " << a.r << " from " << a.from;
      }
      for (const Entity& e : arcs) {
        EXPECT_LT(e.values[3] / 1024 / k_, 172) << "an arc on a polygon";
        EXPECT_LT(e.values[5] / 1024 / k_, 172) << "an arc on a polygon";
      }
    }
  }
}

// Round strokes that noise and junctions broke into pieces, each of which fits a line within a
// pixel, came out as chains of short lines: quarter rounds of 11.8 mm alone and between two
// lines and of 3.33 mm between two lines, two 86-degree arcs of 21.5 mm and a flat arc of
// 130 mm over 17 degrees each come out as one arc lying on its ink, while the sides of a
// hexagon and of a polyline of 8 mm sides turning 30 degrees one way (their middles a stroke
// and more off the circle through their corners) stay lines: 200 and 300 dpi, clean, noisy,
// and turned a degree either way as an image is turned (clean and noisy), both gap switches.
// A noisy page turned -1 degree at 300 dpi gave the flat arc as three and four lines, and one
// turned 1 degree gave the 3.33 mm round as two lines.
TEST_F(Drawings, ArcsBrokenIntoPiecesComeOutAsOneArc) {
  constexpr double kDeg = 3.14159265358979323846 / 180;
  struct Round {
    double cx, cy, r, from, sweep;
  };
  const std::vector<Round> rounds = {
      {20, 20, 11.8, 0, 90},     {60, 28.2, 11.8, 0, 90},      {105, 20, 21.5, 47, 86},
      {150, 60, 21.5, 227, 86},  {200, -25, 130, 81.5, 17}, {26.67, 66.67, 3.33, 0, 90}};
  std::vector<MmStroke> drawing = {MmLine(40, 40, 60, 40), MmLine(71.8, 28.2, 71.8, 8.2), MmLine(10, 70, 26.67, 70),
                                   MmLine(30, 66.67, 30, 50)};
  for (const Round& a : rounds) drawing.push_back(MmArc(a.cx, a.cy, a.r, a.from, a.sweep));
  for (int i = 0; i < 6; ++i) {
    const double a = i * 60 * kDeg, b = (i + 1) * 60 * kDeg;
    drawing.push_back(
        MmLine(230 + 15 * std::cos(a), 35 + 15 * std::sin(a), 230 + 15 * std::cos(b), 35 + 15 * std::sin(b)));
  }
  double px = 262, py = 50;
  for (int i = 0; i < 5; ++i) {
    const double qx = px + 8 * std::cos(i * 30 * kDeg), qy = py + 8 * std::sin(i * 30 * kDeg);
    drawing.push_back(MmLine(px, py, qx, qy));
    px = qx, py = qy;
  }
  struct Page {
    double turn;
    unsigned noise;
  };
  for (double dpi : {200.0, 300.0}) {
    for (const Page page : {Page{0, 0}, Page{0, 2}, Page{1, 0}, Page{-1, 0}, Page{1, 4}, Page{-1, 5}, Page{1, 10}}) {
      for (bool gap : {true, false}) {
        SCOPED_TRACE(::testing::Message() << dpi << " dpi, turned " << page.turn << ", noise " << page.noise
                                          << ", gap " << (gap ? "on" : "off"));
        entities_.clear();
        rastImage image = page.turn == 0 ? Paint(drawing, 300, 120, dpi, 0, 0.35, page.noise)
                                         : TurnPainted(drawing, 300, 120, dpi, page.turn, page.noise);
        ASSERT_EQ(Batch(image, gap), 0);
        for (const Round& a : rounds) {
          std::string instead;
          const Entity* found = ArcOver(a.cx, a.cy, a.r, a.from, a.sweep, &instead);
          EXPECT_NE(found, nullptr) << "arc r " << a.r << " about " << a.cx << ", " << a.cy << " is no one arc:" << instead;
        }
        // No arc on the hexagon (x 215 to 245, y 22 to 48) or the polyline (x 262 to 281, y 50 to 76).
        for (const Entity& e : Arcs()) {
          if (e.values[2] / 1024 / k_ < 12) continue;  // a corner's rounding, no arc over sides
          for (int at : {3, 5}) {
            const gPoint hexagon = ToPixels(230, 35), polyline = ToPixels(272, 63);
            const double x = e.values[at] / 1024, y = e.values[at + 1] / 1024;
            EXPECT_GT(std::hypot(x - hexagon.x, y - hexagon.y) / k_, 18) << "an arc on the hexagon, r " << e.values[2] / 1024 / k_;
            EXPECT_GT(std::hypot(x - polyline.x, y - polyline.y) / k_, 16) << "an arc on the polyline, r " << e.values[2] / 1024 / k_;
          }
        }
      }
    }
  }
}

// A screw's shank leaving its head: an upright line of 100 mm with a quarter round of 23 mm
// leaving it tangentially from its side 30 mm from either end, the line running on past it,
// each round running into a level line. Each round comes out as one arc, its radius within
// 0.2 mm and its sweep within 3 degrees, and every line handed out lies on ink; gap switch
// on and off, 200 to 400 dpi, clean and noisy (noisy at 200 dpi the noise moves the rounds'
// ends by more). The rounds ended 10 to 20 degrees short of the line they leave, where their
// ink parts from the line's.
TEST_F(Drawings, ArcsLeavingALineFromItsSideEndWhereTheyTouchIt) {
  struct Round {
    double cx, cy, r, from, sweep;
  };
  const Round rounds[] = {{33, 80, 23, 180, 90}, {33, 40, 23, 90, 90}};
  std::vector<MmStroke> drawing = {MmLine(10, 10, 10, 110), MmLine(33, 57, 70, 57), MmLine(33, 63, 70, 63)};
  for (const Round& a : rounds) drawing.push_back(MmArc(a.cx, a.cy, a.r, a.from, a.sweep));
  for (double dpi : {200.0, 300.0, 400.0}) {
    for (bool gap : {false, true}) {
      for (unsigned noise : {0u, 5u}) {
        if (dpi == 200 && noise != 0) continue;
        SCOPED_TRACE(::testing::Message() << dpi << " dpi, gap " << (gap ? "on" : "off") << ", noise " << noise);
        entities_.clear();
        ASSERT_EQ(Batch(Paint(drawing, 90, 120, dpi, 0, 0.35, noise), gap), 0);
        for (const Round& a : rounds) {
          std::string seen;
          EXPECT_TRUE(RoundOut(a.cx, a.cy, a.r, a.sweep, &seen)) << "round from " << a.from << ":" << seen;
        }
        ExpectLinesOnInk(drawing);
      }
    }
  }
}

// Rounds of 10 mm between two lines, without the gap switch: a quarter round drawn turned by
// 30 and 60 degrees and on pages turned by a degree either way, rounds in a corner of 60
// degrees, between dashed lines, drawn with a thin pen beside a thick line and the other way
// round, and between a line of 5 mm and one of 200 mm. Each comes out as one arc, its radius
// within 0.2 mm and its sweep within 3 degrees, and every line handed out lies on ink. The
// rounds ended up to 25 degrees short of the lines they leave, where their ink parts from
// the lines'. Rounds of 35 to 60 degrees (in corners of 120 to 145 degrees, and a screw's
// shank turning 35 degrees off a level line, with the gap switch on and off) came out up to
// 0.7 mm narrow, their own short ink telling their circle poorly, or as a line between their
// sides.
TEST_F(Drawings, FilletsEndWhereTheyTouchTheirLines) {
  constexpr double kDeg = 3.14159265358979323846 / 180;
  struct Round {
    double cx, cy, r, from, sweep;
  };
  struct Figure {
    std::vector<MmStroke> strokes;
    Round round;
    double width, height, turn;
  };
  // A quarter round about (30, 75) between lines of 50 mm, the whole turned by `deg` about
  // (55, 55); its sides dashed (6 mm dashes 2 mm apart) or drawn with `pen` (0: the page's),
  // with a line of the other pen beside it then.
  auto quarter = [](double deg, double turn, bool dashed = false, double pen = 0) {
    const double c = std::cos(deg * kDeg), n = std::sin(deg * kDeg);
    auto turned = [&](double x, double y) {
      return std::pair{55 + (x - 55) * c - (y - 55) * n, 55 + (x - 55) * n + (y - 55) * c};
    };
    auto line = [&](double ax, double ay, double bx, double by, double width) {
      const auto [px, py] = turned(ax, ay);
      const auto [qx, qy] = turned(bx, by);
      MmStroke s = MmLine(px, py, qx, qy);
      s.pen = width;
      return s;
    };
    Figure f{{}, {}, 110, 110, turn};
    for (const auto& [ax, ay, bx, by] : {std::array{20.0, 75.0, 20.0, 25.0}, {30.0, 85.0, 80.0, 85.0}}) {
      const double l = std::hypot(bx - ax, by - ay), step = dashed ? 8 : l;
      for (double t = 0; t < l; t += step) {
        const double e = dashed ? std::min(l, t + 6) : l;
        f.strokes.push_back(line(ax + (bx - ax) * t / l, ay + (by - ay) * t / l, ax + (bx - ax) * e / l,
                                 ay + (by - ay) * e / l, pen));
      }
    }
    if (pen > 0) f.strokes.push_back(line(35, 71, 90, 71, pen < 0.5 ? 0.7 : 0.25));
    const auto [cx, cy] = turned(30, 75);
    f.round = {cx, cy, 10, 90 + deg, 90};
    f.strokes.push_back(MmArc(cx, cy, 10, 90 + deg, 90));
    f.strokes.back().pen = pen;
    return f;
  };
  // A round in a corner of `angle` degrees at (15, 10), its first side level.
  auto corner = [](double angle) {
    const double h = angle / 2 * kDeg, t = 10 / std::tan(h), d = 10 / std::sin(h);
    const double ux = std::cos(angle * kDeg), uy = std::sin(angle * kDeg);
    Figure f{{MmLine(15 + t, 10, 55, 10), MmLine(15 + t * ux, 10 + t * uy, 15 + 60 * ux, 10 + 60 * uy)},
             {15 + d * std::cos(h), 10 + d * std::sin(h), 10, angle + 90, 180 - angle},
             110,
             80,
             0};
    f.strokes.push_back(MmArc(f.round.cx, f.round.cy, 10, f.round.from, f.round.sweep));
    return f;
  };
  // A screw's shank: a quarter round from an upright line into a level line of 17 mm, and a
  // round of 35 degrees from there into a line rising at 35 degrees.
  auto shank = [](double turn) {
    const double a = 35 * kDeg, ex = 47 + 10 * std::sin(a), ey = 20 - 10 * std::cos(a);
    Figure f{{MmLine(20, 20, 20, 50), MmArc(30, 20, 10, 180, 90), MmLine(30, 10, 47, 10),
              MmLine(ex, ey, ex + 26 * std::cos(a), ey + 26 * std::sin(a))},
             {47, 20, 10, 270, 35},
             110,
             60,
             turn};
    f.strokes.push_back(MmArc(47, 20, 10, 270, 35));
    return f;
  };
  const Figure short_and_long{
      {MmLine(10, 20, 10, 25), MmLine(20, 35, 220, 35), MmArc(20, 25, 10, 90, 90)}, {20, 25, 10, 90, 90}, 230, 40, 0};
  const struct {
    const char* name;
    Figure figure;
    double dpi;
    unsigned noise;
    bool gap = false;
  } kCases[] = {{"turned 30", quarter(30, 0), 400, 0},
                {"turned 60", quarter(60, 0), 300, 0},
                {"turned 60", quarter(60, 0), 400, 5},
                {"page turned 1", quarter(0, 1), 400, 0},
                {"page turned -1", quarter(0, -1), 200, 0},
                {"page turned -1", quarter(0, -1), 400, 5},
                {"corner of 60", corner(60), 300, 0},
                {"corner of 60", corner(60), 400, 5},
                {"dashed sides", quarter(0, 0, true), 200, 0},
                {"thin, beside a thick line", quarter(0, 0, false, 0.25), 300, 0},
                {"thick, beside a thin line", quarter(0, 0, false, 0.7), 200, 0},
                {"between 5 mm and 200 mm", short_and_long, 200, 0},
                {"between 5 mm and 200 mm", short_and_long, 400, 0},
                {"corner of 145", corner(145), 400, 0},
                {"corner of 135", corner(135), 300, 0},
                {"corner of 120", corner(120), 200, 0},
                {"shank", shank(0), 300, 0},
                {"shank", shank(0), 300, 5, true},
                {"shank, page turned 1", shank(1), 200, 0, true},
                {"shank, page turned 1", shank(1), 400, 5}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.name << ", " << c.dpi << " dpi, noise " << c.noise << ", gap "
                                      << (c.gap ? "on" : "off"));
    const Figure& f = c.figure;
    entities_.clear();
    ASSERT_EQ(Batch(Paint(f.strokes, f.width, f.height, c.dpi, f.turn, 0.35, c.noise), c.gap), 0);
    std::string seen;
    EXPECT_TRUE(RoundOut(f.round.cx, f.round.cy, f.round.r, f.round.sweep, &seen)) << seen;
    ExpectLinesOnInk(f.strokes);
  }
}

// Rounds of 8 to 30 mm leaving lines tangentially, a zigzag of lines and rounds, and a long
// flat arc (130 mm over 17 degrees, a sagitta of four strokes) between two lines along its
// tangents: each comes out as one arc, not as an arc that ends short of a round's end with the
// rest as a line or another arc, nor as a few lines; the lines stay lines and the polygons
// beside them have no arc.
TEST_F(Drawings, ArcsBetweenLinesComeOutWhole) {
  constexpr double kDeg = 3.14159265358979323846 / 180, kTurn = 2 * 3.14159265358979323846;
  struct Round {
    double cx, cy, r, from, sweep;
  };
  std::vector<Round> rounds;
  std::vector<MmStroke> drawing;
  std::vector<std::array<double, 4>> lines;
  auto line = [&](double ax, double ay, double bx, double by) {
    lines.push_back({ax, ay, bx, by});
    drawing.push_back(MmLine(ax, ay, bx, by));
  };
  // The outline (10, 10) - (130, 110), its corners rounded anticlockwise from the bottom left.
  const double x0 = 10, y0 = 10, x1 = 130, y1 = 110, r[4] = {8, 14, 22, 30};
  rounds = {{x0 + r[0], y0 + r[0], r[0], 180, 90},
            {x1 - r[1], y0 + r[1], r[1], 270, 90},
            {x1 - r[2], y1 - r[2], r[2], 0, 90},
            {x0 + r[3], y1 - r[3], r[3], 90, 90}};
  line(x0 + r[0], y0, x1 - r[1], y0);
  line(x1, y0 + r[1], x1, y1 - r[2]);
  line(x1 - r[2], y1, x0 + r[3], y1);
  line(x0, y1 - r[3], x0, y0 + r[0]);
  // The flat arc, a 30 mm line leaving either end along its tangent.
  const Round flat{200, 0, 130, 81.5, 17};
  rounds.push_back(flat);
  for (double t : {flat.from, flat.from + flat.sweep}) {
    const double ex = flat.cx + flat.r * std::cos(t * kDeg), ey = flat.cy + flat.r * std::sin(t * kDeg);
    const double s = t == flat.from ? -30 : 30;
    line(ex, ey, ex - s * std::sin(t * kDeg), ey + s * std::cos(t * kDeg));
  }
  // A zigzag: lines at 30 degrees to the page's axis joined by rounds of 22.5 mm over 60
  // degrees along their tangents, one bulging down and one up.
  line(150, 28, 167.32, 18);
  rounds.push_back({178.57, 37.49, 22.5, 240, 60});
  line(189.82, 18, 207.14, 28);
  rounds.push_back({218.39, 8.51, 22.5, 60, 60});
  line(229.64, 28, 246.96, 18);
  // A hexagon and an octagon.
  for (const auto& [cx, n] : {std::pair{170.0, 6}, std::pair{225.0, 8}}) {
    for (int i = 0; i < n; ++i) {
      const double a = i * 360.0 / n * kDeg, b = (i + 1) * 360.0 / n * kDeg;
      drawing.push_back(MmLine(cx + 20 * std::cos(a), 55 + 20 * std::sin(a), cx + 20 * std::cos(b), 55 + 20 * std::sin(b)));
    }
  }
  for (const Round& a : rounds) drawing.push_back(MmArc(a.cx, a.cy, a.r, a.from, a.sweep));

  // A drawing point's distance (mm) from an arc handed out, and whether it lies within its sweep.
  auto on_arc = [&](const Entity& e, double x, double y, double* off) {
    const std::vector<double>& v = e.values;
    const gPoint p = ToPixels(x, y);
    const double from = std::atan2(v[1] - v[4], v[3] - v[0]);
    double sweep = std::atan2(v[1] - v[6], v[5] - v[0]) - from;
    if (sweep <= 0) sweep += kTurn;
    double t = std::atan2(v[1] / 1024 - p.y, p.x - v[0] / 1024) - from;
    t -= kTurn * std::floor(t / kTurn);
    *off = std::abs(std::hypot(p.x - v[0] / 1024, p.y - v[1] / 1024) - v[2] / 1024) / k_;
    return t <= sweep;
  };
  struct Page {
    double dpi, turn;
    unsigned noise;
  };
  // Clean pages, and a noisy turned one (a seed on which a round came out as two arcs).
  for (const Page& page : {Page{200, 0, 0}, Page{200, 1, 0}, Page{300, 0, 0}, Page{300, 1, 0}, Page{300, 1, 11}}) {
    SCOPED_TRACE(::testing::Message() << page.dpi << " dpi, turned " << page.turn << ", noise " << page.noise);
    entities_.clear();
    // Each round broken at its middle, as a speck of paper breaks a scanned stroke: a half
    // round is a short arc between a line and a gap, and the gap closer joins the halves.
    rastImage image = Paint(drawing, 260, 140, page.dpi, page.turn, 0.35, page.noise);
    for (const Round& a : rounds) CutAcross(image, a.cx, a.cy, a.r, a.from + a.sweep / 2);
    ASSERT_EQ(Batch(image, true), 0);
    for (const Round& a : rounds) {
      // The round's points from 5 to 95 % of its sweep: one arc covers them, and no other figure
      // has its middle among them.
      std::vector<std::pair<double, double>> inner;
      for (int i = 0; i <= 18; ++i) {
        const double t = (a.from + a.sweep * (0.05 + 0.05 * i)) * kDeg;
        inner.push_back({a.cx + a.r * std::cos(t), a.cy + a.r * std::sin(t)});
      }
      std::string figures;
      int covering = 0;
      for (const Entity& e : entities_) {
        const int kind = e.kind & 0xF;
        if (kind != R2V_LINE && kind != R2V_ARC) continue;
        const std::vector<double>& v = e.values;
        bool covers = kind == R2V_ARC;
        for (const auto& [x, y] : inner) {
          double off = 0;
          covers = covers && on_arc(e, x, y, &off) && off <= 0.3;
        }
        if (covers) {
          ++covering;
          figures += " arc r " + std::to_string(v[2] / 1024 / k_);
          // A flat arc's radius follows its sagitta: a hundredth of a pixel of it is 0.2 mm
          // of 130 mm, so there it is held to 2 %.
          EXPECT_NEAR(v[2] / 1024 / k_, a.r, std::max(0.2, a.r / 50)) << "round r " << a.r;
          continue;
        }
        // A figure's middle, back in drawing millimetres, on the round's inner part.
        gPoint mid{(v[0] + v[2]) / 2048, (v[1] + v[3]) / 2048};
        if (kind == R2V_ARC) {
          const double from = std::atan2(v[1] - v[4], v[3] - v[0]);
          double sweep = std::atan2(v[1] - v[6], v[5] - v[0]) - from;
          if (sweep <= 0) sweep += kTurn;
          mid = {v[0] / 1024 + v[2] / 1024 * std::cos(from + sweep / 2),
                 v[1] / 1024 - v[2] / 1024 * std::sin(from + sweep / 2)};
        }
        for (const auto& [x, y] : inner) {
          const gPoint p = ToPixels(x, y);
          if (std::hypot(mid.x - p.x, mid.y - p.y) / k_ < a.r * a.sweep * kDeg / 20) {
            figures += kind == R2V_LINE ? " line" : " arc r " + std::to_string(v[2] / 1024 / k_);
            ++covering;
            break;
          }
        }
      }
      EXPECT_EQ(covering, 1) << "round r " << a.r << " from " << a.from << ":" << figures;
    }
    // Each line: a line handed out runs along it from a fifth to four fifths of its length.
    for (const auto& l : lines) {
      const gPoint a = ToPixels(l[0] + 0.2 * (l[2] - l[0]), l[1] + 0.2 * (l[3] - l[1]));
      const gPoint b = ToPixels(l[0] + 0.8 * (l[2] - l[0]), l[1] + 0.8 * (l[3] - l[1]));
      bool found = false;
      for (const Entity& e : entities_) {
        if ((e.kind & 0xF) != R2V_LINE) continue;
        const std::vector<double>& v = e.values;
        const double sx = v[0] / 1024, sy = v[1] / 1024, dx = v[2] / 1024 - sx, dy = v[3] / 1024 - sy;
        const double len = std::hypot(dx, dy);
        auto along = [&](const gPoint& p) {
          const double t = ((p.x - sx) * dx + (p.y - sy) * dy) / len;
          return t >= 0 && t <= len && std::abs((p.x - sx) * dy - (p.y - sy) * dx) / len / k_ <= 0.3;
        };
        found = found || (along(a) && along(b));
      }
      EXPECT_TRUE(found) << "line (" << l[0] << ", " << l[1] << ") - (" << l[2] << ", " << l[3] << ")";
    }
    for (const Entity& e : Arcs()) {
      for (double cx : {170.0, 225.0}) {
        const gPoint c = ToPixels(cx, 55);
        EXPECT_GT(std::hypot(e.values[3] / 1024 - c.x, e.values[4] / 1024 - c.y) / k_, 22) << "an arc on a polygon";
      }
    }
  }
}

class HandOut : public Drivers {};

TEST_F(HandOut, CadKindsComeFromClassAndFlagAndWidthsScaleBy1024Over5) {
  struct Case {
    std::uint8_t cls, flag;
    int width;
    std::int32_t kind;  // 0: not handed out
    std::int32_t width_value;
  };
  for (const Case& c :
       {Case{0, 0, 10, 1, 2048}, Case{255, 0, 10, 0, 0}, Case{1, 0, 10, 17, 2048}, Case{0, 1, 10, 257, 2048},
        Case{1, 1, 10, 273, 2048}, Case{0, 0, 5, 1, 1024}, Case{0, 0, 7, 1, 1433}}) {
    SCOPED_TRACE(::testing::Message() << "class " << int{c.cls} << " flag " << int{c.flag} << " width " << c.width);
    entities_.clear();
    DbBuilder db;
    V_Record* line = db.Line(db.Blob(10, 20), db.Blob(110, 20), {10, 20}, {110, 20}, c.width);
    line->cls = c.cls;
    line->flag = c.flag;
    db.Convert();
    VrCadHandOut(db.db(), Record);
    if (c.kind == 0) {
      EXPECT_TRUE(entities_.empty());
      continue;
    }
    ASSERT_EQ(entities_.size(), 1u);
    EXPECT_EQ(entities_[0].kind, c.kind);
    EXPECT_THAT(entities_[0].values, ElementsAre(10 * 1024, 20 * 1024, 110 * 1024, 20 * 1024, c.width_value));
  }
}

TEST_F(HandOut, CadArcsCirclesAndThreePointShapes) {
  DbBuilder db;
  V_Record* j = db.Blob(300, 100);
  V_Record* arc = db.Arc(db.Blob(200, 200), db.Blob(300, 100), {200, 100}, 100, 0, 90);
  arc->cls = 2;
  db.Circle(db.Blob(450, 100), {400, 100}, 50);
  auto* shape = static_cast<VrFillShape*>(V_Calloc(1, sizeof(VrFillShape) + 8 * sizeof(std::uint16_t)));
  shape->code = VR_SHAPE_POLYGON;
  shape->count = 3;
  const std::uint16_t points[] = {1, 2, 3, 4, 5, 6, 0xFFFF};
  std::memcpy(VrShapeValues(shape), points, sizeof(points));
  j->u.blob.shapes = shape;
  db.Convert();
  VrCadHandOut(db.db(), Record);
  ASSERT_EQ(entities_.size(), 3u);
  EXPECT_EQ(entities_[0].kind, 18);
  EXPECT_EQ(entities_[0].values.size(), 8u);
  EXPECT_NEAR(entities_[0].values[2] / 1024, 100, 1);
  EXPECT_EQ(entities_[1].kind, 3);
  EXPECT_NEAR(entities_[1].values[2] / 1024, 50, 1);
  EXPECT_EQ(entities_[2].kind, 4);
  EXPECT_THAT(entities_[2].values, ElementsAre(1024, 2048, 3072, 4096, 5120, 6144));
}

// No arc of no size or of no sweep goes out: an arc whose ends met goes out as the circle its
// points run round, or not at all when it is a sliver; one of under a pixel's radius whose
// ends lie apart goes out as the line between them.
TEST_F(HandOut, CadArcsOfNoSizeOrNoSweep) {
  DbBuilder db;
  db.Arc(db.Blob(300, 100), db.Blob(300, 99), {200, 100}, 100, 0, 359.5);
  db.Arc(db.Blob(200, 200), db.Blob(199, 200), {200, 100}, 100, 90, 90.4);
  V_Record* tiny = db.Arc(db.Blob(410, 100), db.Blob(400, 110), {400, 100}, 10, 0, 90);
  db.Convert();
  tiny->u.xlink.geom.circle.r = 700;
  VrCadHandOut(db.db(), Record);
  ASSERT_EQ(entities_.size(), 2u);
  const auto circles = OfKind(R2V_CIRCLE), lines = OfKind(R2V_LINE);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_NEAR(circles[0].values[2] / 1024, 100, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(LineNear(lines[0], 410, 100, 400, 110, 1.5));
}

TEST_F(HandOut, MapCurvesAndPolylinesWalkTheirPointsByCount) {
  DbBuilder db;
  V_Record* a = db.Blob(0, 0);
  V_Record* b = db.Blob(40, 0);
  V_Record* c = db.Blob(40, 40);
  // A curve through pixel (0, 0) on its own, and one of count 0.
  std::vector<Px> points;
  for (int i = 0; i <= 40; i += 2) points.push_back({i, i * i / 40});
  db.Curve(a, b, points);
  V_Record* empty = db.Curve(db.Blob(200, 200), db.Blob(210, 200),
                             {{200, 200}, {202, 200}, {204, 200}, {206, 200}, {208, 200}, {210, 200}});
  // A polyline from b: a line that ends (not starts) at b, walked backward to c, then a curve
  // from c back through (0, 0)'s neighbour... ending at (0, 0).
  V_Record* line = db.Line(c, b, {40, 40}, {40, 0});
  std::vector<Px> back;
  for (int i = 40; i >= 0; i -= 4) back.push_back({i, i});
  V_Record* curve = db.Curve(c, a, back);
  V_Record* poly = db.Polyline({line, curve}, {false, true});
  poly->u.link.start_junction = b;
  poly->u.link.end_junction = a;
  poly->u.link.sx = 40, poly->u.link.sy = 0;
  db.Convert();
  empty->u.xlink.geom.curve.npoints = 0;
  VrMapHandOut(db.db(), Record);
  std::vector<double> curve_values = {10 * 1024 / 5, static_cast<double>(points.size())};
  for (const Px& p : points) curve_values.insert(curve_values.end(), {double(p.x), double(p.y)});
  std::vector<double> poly_values = {10 * 1024 / 5, 2 + static_cast<double>(back.size()) - 1, 40, 0};
  for (const Px& p : back) poly_values.insert(poly_values.end(), {double(p.x), double(p.y)});
  ASSERT_EQ(OfKind(R2V_POLYLINE).size(), 2u);
  EXPECT_THAT(OfKind(R2V_POLYLINE)[0].values, ElementsAreArray(curve_values));
  EXPECT_THAT(OfKind(R2V_POLYLINE)[1].values, ElementsAreArray(poly_values));
}

// With the page at hand, MAP hands out nothing over paper: a line whose ink turns a corner
// between its ends goes out as the ink's own way (a polyline through the corner, within a
// pixel of it); a line on its ink, or one whose ends the ink does not join, stays as it is.
TEST_F(HandOut, MapLinesOverPaperFollowTheirInk) {
  constexpr int kPen = 3;  // pixels, rows and columns 19..21 about the strokes at 20
  auto row = [](rastImage image, int y, int x0, int x1) {
    for (int dy = -1; dy <= 1; ++dy) rastSetRowRun(image, y + dy, x0 - 1, x1 + 1, 1);
  };
  auto column = [](rastImage image, int x, int y0, int y1) {
    for (int y = y0 - 1; y <= y1 + 1; ++y) rastSetRowRun(image, y, x - 1, x + 1, 1);
  };
  const struct {
    const char* name;
    bool corner;  // the ink runs (20, 20) - (60, 20) - (60, 60); else two apart strokes
    Px a, b;
    bool follows;
  } kCases[] = {
      {"a line on its ink", true, {20, 20}, {60, 20}, false},
      {"a chord across the corner", true, {20, 20}, {60, 60}, true},
      {"a chord between strokes the ink does not join", false, {20, 20}, {60, 60}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    entities_.clear();
    rastImage image = Page({}, 100, 100);
    row(image, 20, 20, c.corner ? 60 : 40);
    if (c.corner) {
      column(image, 60, 20, 60);
    } else {
      column(image, 60, 40, 60);
    }
    DbBuilder db;
    db.Line(db.Blob(c.a.x, c.a.y), db.Blob(c.b.x, c.b.y), c.a, c.b, 5 * kPen);
    db.Convert();
    VrMapHandOut(db.db(), Record, 5.0, image);
    ASSERT_EQ(entities_.size(), 1u);
    const Entity& e = entities_[0];
    if (!c.follows) {
      EXPECT_EQ(e.kind, R2V_LINE);
      EXPECT_TRUE(LineNear(e, c.a.x, c.a.y, c.b.x, c.b.y, 0));
      continue;
    }
    ASSERT_EQ(e.kind, R2V_POLYLINE);
    const std::vector<double> xy(e.values.begin() + 2, e.values.end());
    ASSERT_GE(xy.size(), 6u);
    EXPECT_THAT(std::vector<double>(xy.begin(), xy.begin() + 2), ElementsAre(c.a.x, c.a.y));
    EXPECT_THAT(std::vector<double>(xy.end() - 2, xy.end()), ElementsAre(c.b.x, c.b.y));
    EXPECT_LE(xy.size(), 8u) << "an L of two strokes needs a vertex or two at its corner";
    // Every point of the way lies on the ink (within a pixel of a black pixel's centre).
    for (std::size_t k = 2; k < xy.size(); k += 2) {
      const double ax = xy[k - 2], ay = xy[k - 1], bx = xy[k], by = xy[k + 1];
      for (int i = 0; i <= 40; ++i) {
        const double x = ax + (bx - ax) * i / 40, y = ay + (by - ay) * i / 40;
        const bool onRow = std::abs(y - 20) <= 2 && x >= 18 && x <= 62;
        const bool onColumn = std::abs(x - 60) <= 2 && y >= 18 && y <= 62;
        EXPECT_TRUE(onRow || onColumn) << "(" << x << ", " << y << ") is off the ink";
      }
    }
  }
}

// --- Conversion of object sets ------------------------------------------------------

TEST_F(Drivers, RelayGetsSummedWeightsAndTheDatabaseListsObjectsLastFirst) {
  Bitmap page(100, 100);
  auto bar = [&](int y, int length) {
    for (int x = 10; x < 10 + length; ++x) page.set(x, y);
  };
  bar(10, 10);
  bar(40, 20);
  bar(70, 30);
  VrObjectSet* set = Grab(page);
  static std::vector<std::pair<double, double>> calls;
  calls.clear();
  vrRecogParam* param = vrCreateVrRecogParam(1);
  VrContext().job.weight_total = 60;
  VrDatabase* db = vrCadConvertObjects(set, param, [](double done, double total) { calls.push_back({done, total}); });
  EXPECT_THAT(calls, ElementsAre(std::pair{10.0, 60.0}, std::pair{30.0, 60.0}, std::pair{60.0, 60.0}));
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->mode, R2vMode::kCad);
  EXPECT_EQ(db->pass_flags[10], 1);
  std::vector<int> rows;
  for (V_Record* o = db->objects; o != nullptr; o = o->next) rows.push_back(o->u.object.ymin);
  EXPECT_THAT(rows, ElementsAre(70, 40, 10));
  vrFreeVrDatabase(db);
  vrFreeVrRecogParam(param);
}

TEST_F(Drivers, WidthTablesSortDistinctWidthsAndEndThemWithMinusOne) {
  struct Case {
    std::int32_t in[8];
    std::int32_t table[8];
    std::int16_t classes[9];
  };
  const Case cases[] = {
      {{4, 2, 4, 8, 2, 2, 6, 2}, {2, 4, 6, 8, -1, 2, 6, 2}, {2, 4, 6, 8, -1, 2, 6, 2, -1}},
      {{8, 7, 6, 5, 4, 3, 2, 9}, {2, 3, 4, 5, 6, 7, 8, 9}, {2, 3, 4, 5, 6, 7, 8, 9, -1}},
      {{1, 0, 1, 1, 1, 1, 1, 1}, {2, -1, 2, 2, 2, 2, 2, 2}, {2, -1, 2, 2, 2, 2, 2, 2, -1}},
  };
  vrRecogParam* param = vrCreateVrRecogParam(2);
  for (const Case& c : cases) {
    std::int32_t table[8];
    std::copy(c.in, c.in + 8, table);
    for (std::int32_t& w : table) w = std::max(w, 2);
    vrMapSortLineWidths(table);
    EXPECT_THAT(table, ElementsAreArray(c.table));
    VrSetLineWidthClasses(param, c.in, rastMapSortLineWidths);
    EXPECT_THAT(param->LineWidths, ElementsAreArray(c.classes));
  }
  vrFreeVrRecogParam(param);
  std::int32_t negative[8] = {2, 3, -1, 4, 5, 6, 7, 8};
  EXPECT_THROW(vrCadSortLineWidths(negative), VrFatalError);
  EXPECT_THAT(ReadLog(), HasSubstr("vrCadR2v - Invalid Line Width"));
}

// --- Raster snap ----------------------------------------------------------------------

class Snap : public Drivers {
 protected:
  int Run(rastImage image, double x, double y, double tolerance, int modes) {
    result_ = {-1, -1};
    kind_ = -1;
    return rastMapSnap(image, x, y, tolerance, modes, &result_, &kind_);
  }
  gPoint result_{};
  int kind_ = 0;
};

TEST_F(Snap, PixelEdgesAloneNeedNoVectorising) {
  rastImage image = Page({Line(20, 50, 180, 50, 7)}, 200, 100);
  // Inside the stroke the nearest white pixel's edge is found: the stroke's edge.
  EXPECT_EQ(Run(image, 100.5, 50.5, 10, 8), 1);
  EXPECT_EQ(kind_, 8);
  EXPECT_NEAR(result_.x, 100.5, 1e-9);
  EXPECT_TRUE(std::fabs(result_.y - 47) < 1e-9 || std::fabs(result_.y - 54) < 1e-9) << result_.y;
  EXPECT_EQ(progress_.size(), 0u);
  // Outside it, the nearest black pixel's edge.
  rastImage fresh = Page({Line(20, 50, 180, 50, 7)}, 200, 100);
  EXPECT_EQ(Run(fresh, 100.5, 40.5, 10, 8), 1);
  EXPECT_EQ(kind_, 8);
  EXPECT_NEAR(result_.y, 47, 1e-9);
  // Nothing black at all: 0.
  EXPECT_EQ(Run(Page({}, 50, 50), 10, 10, 10, 8), 0);
  EXPECT_EQ(rastGetLastError(), 0);
}

TEST_F(Snap, EndPointsJunctionsAndEntities) {
  rastImage image = Page({Line(40, 100, 200, 100, 3), Line(200, 100, 200, 20, 3)}, 260, 160);
  // End points count when both coordinate distances are below the truncated tolerance.
  ASSERT_EQ(Run(image, 40, 100, 10, 1), 1);
  ASSERT_EQ(kind_, 1);
  EXPECT_NEAR(result_.x, 40, 2);
  const gPoint end = result_;
  for (const auto& [dx, dy, found] : {std::tuple{4.9, 0.0, 1}, {5.0, 0.0, 0}, {4.9, 4.9, 1}, {0.0, 5.0, 0}}) {
    EXPECT_EQ(Run(image, end.x - dx, end.y + dy, 5.9, 1), 1);
    EXPECT_EQ(kind_, found) << dx << ", " << dy;
  }
  // The corner is a junction, no end point; entities give the nearest point.
  EXPECT_EQ(Run(image, 198, 98, 10, 2), 1);
  EXPECT_EQ(kind_, 2);
  EXPECT_EQ(Run(image, 120, 96, 10, 4), 1);
  EXPECT_EQ(kind_, 4);
  EXPECT_NEAR(result_.x, 120, 0.5);
  EXPECT_NEAR(result_.y, 100, 1);
  // An end point wins over an entity point at the same distance.
  EXPECT_EQ(Run(image, 40, 97, 10, 5), 1);
  EXPECT_EQ(kind_, 1);
}

}  // namespace
}  // namespace vrtest
