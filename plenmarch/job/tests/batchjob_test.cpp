// One file through the job: pages generated with the raster kit, written into an input
// folder, converted into an output folder and read back with the kit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <numbers>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "plenmarch/batchjob.h"
#include "plenmarch/runstate.h"
#include "qbase/files.h"
#include "qbase/test_home.h"
#include "qimaging/tiffpages.h"
#include "qui/msgbox.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "rastkit/same_pixels.h"

#include <tiffio.h>

namespace plenmarch {
namespace {

using Image = rastkit::OwnedImage;

// A white page with the drawing done on it with a 1-pixel black pen.
Image Page(int width, int height, double dpi, const std::function<void(rastImage, rastGC)>& draw = {}) {
  Image image(rastAllocImage(static_cast<std::uint32_t>(height), static_cast<std::uint32_t>(width)));
  rastSetImageDPI(image.get(), dpi, dpi);
  rastGC gc = rastAllocGC();
  if (draw) draw(image.get(), gc);
  rastFreeGC(gc);
  return image;
}
void Box(rastImage image, rastGC gc, double x0, double y0, double x1, double y1) {
  gExtents box{x0, y0, x1, y1};
  rastDrawFilledRectangle(image, &box, gc);
}
void Line(rastImage image, rastGC gc, double x0, double y0, double x1, double y1, int width = 1) {
  rastSetGCLineWidth(gc, width);
  gLine line{x0, y0, x1, y1};
  rastLine(image, &line, gc);
}

bool Write(const std::string& path, rastImage image, int format = 10) {
  std::FILE* file = std::fopen(qbase::NativePath(path).c_str(), "wb");
  if (!file) return false;
  bool ok = rastExportImage(file, image, format, nullptr, nullptr, nullptr) != 0;
  return std::fclose(file) == 0 && ok;
}
Image Read(const std::string& path, int page = 0, int* format = nullptr) {
  std::FILE* file = std::fopen(qbase::NativePath(path).c_str(), "rb");
  if (!file) return nullptr;
  Image image(rastImportImage(file, 0, nullptr, format, nullptr, page));
  std::fclose(file);
  return image;
}

int Width(const Image& i) { return static_cast<int>(rastGetImageWidth(i.get())); }
int Height(const Image& i) { return static_cast<int>(rastGetImageHeight(i.get())); }
bool Black(const Image& i, double x, double y) {
  gPoint p{x, y};
  return rastPixelIsBlack(i.get(), &p) != 0;
}
int CountBlack(const Image& i) {
  int n = 0;
  for (int y = 0; y < Height(i); ++y)
    for (int x = 0; x < Width(i); ++x) n += Black(i, x, y);
  return n;
}
bool SamePixels(const Image& a, const Image& b) { return rastkit::testing::SamePixels(a.get(), b.get()); }

// An asymmetric mark: a bar along the top and a block at the bottom left.
Image Mark(double dpi = 200) {
  return Page(120, 80, dpi, [](rastImage i, rastGC gc) {
    Box(i, gc, 10, 5, 100, 12);
    Box(i, gc, 5, 50, 30, 75);
  });
}

class BatchJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qbase::CreateFolder(in()) && qbase::CreateFolder(out()));
    qui::SetMessageBoxAnswer([this](const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return qui::IDOK;
    });
    SetAbort(false);
    RunState().Reset();
  }
  void TearDown() override { qui::SetMessageBoxAnswer(nullptr); }

  std::string in() const { return qbase::SystemPath(home.data() / "in"); }
  std::string out() const { return qbase::SystemPath(home.data() / "out"); }
  std::string input(const std::string& name) const { return in() + "/" + name; }
  std::string output(const std::string& name) const { return out() + "/" + name; }
  int convert(const std::string& name, const CBatchSettings& settings = {}) {
    return job.ConvertFile(input(name), out(), settings);
  }
  // A conversion under a 64-byte file size limit, standing in for a full disk; -1 when the
  // limit cannot be set.
  int convertUnderFileSizeLimit(const std::string& name, const CBatchSettings& settings = {}) {
    rlimit saved{};
    if (::getrlimit(RLIMIT_FSIZE, &saved) != 0) return -1;
    auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    int converted = -1;
    if (::setrlimit(RLIMIT_FSIZE, &small) == 0) {
      converted = convert(name, settings);
      ::setrlimit(RLIMIT_FSIZE, &saved);
    }
    std::signal(SIGXFSZ, savedSignal);
    return converted;
  }
  bool sawMessage(int id) const {
    for (const std::string& m : messages)
      if (m.rfind(JobMessageText(id), 0) == 0) return true;
    return false;
  }

  qbase::testing::ScopedHome home;
  CBatchJob job;
  std::vector<std::string> messages;
};

// Whether got is src turned counter-clockwise (as seen) by quarters quarter turns, pixel
// for pixel, sizes included.
bool IsQuarterTurnOf(const Image& got, const Image& src, int quarters) {
  const int w = Width(src), h = Height(src);
  if (Width(got) != (quarters % 2 ? h : w) || Height(got) != (quarters % 2 ? w : h)) return false;
  for (int y = 0; y < Height(got); ++y)
    for (int x = 0; x < Width(got); ++x) {
      const int sx = quarters == 1 ? w - 1 - y : quarters == 2 ? w - 1 - x : y;
      const int sy = quarters == 1 ? x : quarters == 2 ? h - 1 - y : h - 1 - x;
      if (Black(got, x, y) != Black(src, sx, sy)) return false;
    }
  return true;
}

TEST_F(BatchJobTest, RotationsByRightAnglesAreExactQuarterTurns) {
  Image mark = Mark();
  ASSERT_TRUE(Write(input("mark.tif"), mark.get()));
  for (int quarters : {1, 2, 3}) {
    SCOPED_TRACE(quarters);
    CBatchSettings s;
    s.ROTATE = 1;
    s.ROTATEANG = 90.0 * quarters;
    ASSERT_EQ(convert("mark.tif", s), 1);
    Image got = Read(output("mark.tif"));
    ASSERT_TRUE(got);
    EXPECT_TRUE(IsQuarterTurnOf(got, mark, quarters));
  }
}

// With the record's default sizes, as with the parameter file's, dots of 1 to 3 pixels
// (up to 0.4 mm at 200 dpi) go, and circles and lines of 1 to 4 mm beside them stay.
TEST_F(BatchJobTest, TheDefaultSpeckleSizesRemoveDustAndKeepSmallDrawnMarks) {
  const double ppmm = 200 / 25.4;
  const double dots[][3] = {{50, 50, 1}, {150, 40, 2}, {250, 160, 3}, {320, 220, 1}};
  Image page = Page(400, 300, 200, [&](rastImage i, rastGC gc) {
    for (int mm = 1; mm <= 4; ++mm) {
      const double x = 60 + 70 * (mm - 1), r = mm * ppmm / 2;
      for (int k = 0; k < 24; ++k)
        Line(i, gc, x + r * std::cos(k * std::numbers::pi / 12), 100 + r * std::sin(k * std::numbers::pi / 12),
             x + r * std::cos((k + 1) * std::numbers::pi / 12), 100 + r * std::sin((k + 1) * std::numbers::pi / 12));
      Line(i, gc, x, 200, x + mm * ppmm, 200, 2);
      Box(i, gc, x + 20, 95, x + 21, 96);  // a dust dot beside each mark
    }
    for (const auto& d : dots) Box(i, gc, d[0], d[1], d[0] + d[2] - 1, d[1] + d[2] - 1);
  });
  ASSERT_TRUE(Write(input("dots.tif"), page.get()));
  CBatchSettings defaults, read;
  read.ReadParamFile(input("none.ini"));
  for (const CBatchSettings* record : {&defaults, &read}) {
    CBatchSettings s = *record;
    s.FILTER = 1;
    s.HORIVERT = 0;
    ASSERT_EQ(convert("dots.tif", s), 1);
    Image cleaned = Read(output("dots.tif"));
    for (const auto& d : dots) EXPECT_FALSE(Black(cleaned, d[0], d[1])) << d[0] << "," << d[1];
    int dust = 4 * 4;
    for (const auto& d : dots) dust += static_cast<int>(d[2] * d[2]);
    EXPECT_EQ(CountBlack(cleaned), CountBlack(page) - dust);
  }
}

TEST_F(BatchJobTest, AResolutionChangeScalesThePageAndItsOwnResolutionChangesNothing) {
  Image mark = Mark(200);
  ASSERT_TRUE(Write(input("mark.tif"), mark.get()));
  CBatchSettings s;
  s.DPI = 1;
  s.DPIVAL = 200;
  ASSERT_EQ(convert("mark.tif", s), 1);
  EXPECT_TRUE(SamePixels(Read(output("mark.tif")), mark));

  s.DPIVAL = 400;
  ASSERT_EQ(convert("mark.tif", s), 1);
  Image doubled = Read(output("mark.tif"));
  ASSERT_EQ(Width(doubled), 240);
  ASSERT_EQ(Height(doubled), 160);
  EXPECT_DOUBLE_EQ(rastGetImageColumnDPI(doubled.get()), 400);
  EXPECT_NEAR(CountBlack(doubled), 4 * CountBlack(mark), 0.05 * 4 * CountBlack(mark));
  EXPECT_TRUE(Black(doubled, 2 * 50, 2 * 8) && Black(doubled, 2 * 15, 2 * 60));
  EXPECT_FALSE(Black(doubled, 2 * 60, 2 * 40));
}

// A drawing sheet turned by degrees about its centre: a frame of 3-pixel lines, a
// title-block line and some drawing inside, 1600 x 1200 pixels at 200 dpi.
Image Sheet(double degrees) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  auto at = [&](double x, double y) {
    const double dx = x - 800, dy = y - 600;
    return std::pair{800 + dx * c - dy * s, 600 + dx * s + dy * c};
  };
  return Page(1600, 1200, 200, [&](rastImage i, rastGC gc) {
    auto line = [&](double x0, double y0, double x1, double y1, int width) {
      const auto [ax, ay] = at(x0, y0);
      const auto [bx, by] = at(x1, y1);
      Line(i, gc, ax, ay, bx, by, width);
    };
    line(60, 60, 1540, 60, 3);
    line(1540, 60, 1540, 1140, 3);
    line(1540, 1140, 60, 1140, 3);
    line(60, 1140, 60, 60, 3);
    line(900, 1000, 1540, 1000, 2);
    line(200, 300, 700, 800, 2);
    line(300, 700, 600, 320, 1);
    for (double k = 0; k < 36; ++k)
      line(1100 + 120 * std::cos(k * std::numbers::pi / 18), 500 + 120 * std::sin(k * std::numbers::pi / 18),
           1100 + 120 * std::cos((k + 1) * std::numbers::pi / 18),
           500 + 120 * std::sin((k + 1) * std::numbers::pi / 18), 2);
  });
}

// The direction in degrees of the sheet's top frame line, from the centres of its black
// runs in the columns of its middle half.
double TopLineDegrees(const Image& page) {
  double su = 0, sv = 0, suu = 0, suv = 0, n = 0;
  for (int x = 400; x < 1200; ++x) {
    double sum = 0, count = 0;
    for (int y = 0; y < 250; ++y)
      if (Black(page, x, y)) sum += y, ++count;
    if (count == 0 || count > 8) continue;
    const double y = sum / count;
    su += x, sv += y, suu += double(x) * x, suv += x * y, ++n;
  }
  return std::atan((n * suv - su * sv) / (n * suu - su * su)) * 180 / std::numbers::pi;
}

// A straight sheet comes out untouched, pixel for pixel; a sheet turned by 0.1 to 3
// degrees either way comes out level within 0.03 degrees, its ink kept within 0.1 %.
TEST_F(BatchJobTest, DeskewLeavesStraightSheetsAloneAndLevelsTurnedOnes) {
  CBatchSettings s;
  s.HORIVERT = 1;
  for (double degrees : {0.0, 0.1, -0.1, 0.3, -0.5, 1.0, -1.5, 3.0, -3.0, 4.5}) {
    SCOPED_TRACE(degrees);
    Image sheet = Sheet(degrees);
    ASSERT_NEAR(TopLineDegrees(sheet), degrees, 0.02);
    ASSERT_TRUE(Write(input("sheet.tif"), sheet.get()));
    ASSERT_EQ(convert("sheet.tif", s), 1);
    Image level = Read(output("sheet.tif"));
    ASSERT_TRUE(level);
    if (degrees == 0) {
      EXPECT_TRUE(SamePixels(level, sheet));
    }
    EXPECT_NEAR(TopLineDegrees(level), 0.0, 0.03);
    EXPECT_NEAR(CountBlack(level), CountBlack(sheet), 0.001 * CountBlack(sheet));
  }
}

// Curves without a straight stroke give no evidence of a skew, however many of their
// short pieces lie near an axis: the page stays as it is.
TEST_F(BatchJobTest, DeskewLeavesAPageOfCurvesAlone) {
  Image contours = Page(1200, 900, 200, [](rastImage i, rastGC gc) {
    for (int k = 0; k < 9; ++k) {
      const double y = 80 + 90 * k, amplitude = 20 + 4 * k;
      for (double x = 0; x < 1200; x += 6)
        Line(i, gc, x, y + amplitude * std::sin(x / (90 + 10 * k)), x + 6,
             y + amplitude * std::sin((x + 6) / (90 + 10 * k)), 2);
    }
  });
  ASSERT_TRUE(Write(input("contours.tif"), contours.get()));
  CBatchSettings s;
  s.HORIVERT = 1;
  ASSERT_EQ(convert("contours.tif", s), 1);
  EXPECT_TRUE(SamePixels(Read(output("contours.tif")), contours));
}

// The direction in degrees of a page's near-horizontal lines (a frame, a grid): the one
// (within 3 degrees, in steps of 0.01) along which most centres of short black column
// runs fall into one row, refined by a least-squares fit of the runs within a pixel of it.
double LevelLinesDegrees(const Image& page) {
  std::vector<std::pair<double, double>> centres;
  for (int x = 0; x < Width(page); x += 2)
    for (int y = 0; y < Height(page);) {
      if (!Black(page, x, y)) {
        ++y;
        continue;
      }
      const int first = y;
      while (y < Height(page) && Black(page, x, y)) ++y;
      if (y - first <= 8) centres.emplace_back(x, (first + y - 1) / 2.0);
    }
  double bestSlope = 0, bestOffset = 0;
  int bestCount = 0;
  std::vector<int> rows(static_cast<std::size_t>(Height(page) + 2 * Width(page)), 0);
  for (int step = -300; step <= 300; ++step) {
    const double slope = std::tan(step * 0.01 * std::numbers::pi / 180);
    std::fill(rows.begin(), rows.end(), 0);
    for (const auto& [x, y] : centres) {
      const int row = static_cast<int>(std::lround(y - slope * x)) + Width(page);
      if (row < 0 || row >= static_cast<int>(rows.size())) continue;
      if (++rows[static_cast<std::size_t>(row)] > bestCount)
        bestCount = rows[static_cast<std::size_t>(row)], bestSlope = slope, bestOffset = row - Width(page);
    }
  }
  double su = 0, sv = 0, suu = 0, suv = 0, n = 0;
  for (const auto& [x, y] : centres) {
    if (std::abs(y - bestSlope * x - bestOffset) > 1.0) continue;
    su += x, sv += y, suu += x * x, suv += x * y, ++n;
  }
  return std::atan((n * suv - su * sv) / (n * suu - su * su)) * 180 / std::numbers::pi;
}

// Scans users met: A4 pages at 300 dpi with a frame and a 34 mm grid, turned about 1.0 and
// 0.7 degrees. The grid cuts the frame into pieces shorter than the stroke the skew is
// measured on must be, so the frame is measured through the crossings: the pages come out
// level within 0.05 degrees (they were left turned, "no straight stroke" in the log).
TEST_F(BatchJobTest, DeskewMeasuresAFrameThroughTheGridThatCrossesIt) {
  CBatchSettings s;
  s.HORIVERT = 1;
  for (const char* name : {"grid-34mm-turned.tif", "grid-34mm-strokes-turned.tif"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(qbase::CopyFile(std::string(QUILLARCH_TESTDATA_DIR) + "/plenmarch/" + name, input(name), true));
    Image page = Read(input(name));
    ASSERT_TRUE(page);
    ASSERT_GT(std::abs(LevelLinesDegrees(page)), 0.5);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(convert(name, s), 1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("deskew skipped"), std::string::npos) << log;
    Image level = Read(output(name));
    ASSERT_TRUE(level);
    EXPECT_NEAR(LevelLinesDegrees(level), 0.0, 0.05);
  }
}

// A page turned further than the deskew's 3 degree limit is left as it is, and the log
// names the limit and the page's angle (it once said the page had no straight stroke).
TEST_F(BatchJobTest, DeskewSaysWhenAPageIsTurnedBeyondItsLimit) {
  CBatchSettings s;
  s.HORIVERT = 1;
  for (double degrees : {7.0, -6.5}) {
    SCOPED_TRACE(degrees);
    Image sheet = Sheet(degrees);
    ASSERT_TRUE(Write(input("sheet.tif"), sheet.get()));
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(convert("sheet.tif", s), 1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("deskew skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("5 degree limit"), std::string::npos) << log;
    const std::size_t at = log.find("turned by ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NEAR(std::strtod(log.c_str() + at + 10, nullptr), std::abs(degrees), 0.05) << log;
    EXPECT_TRUE(SamePixels(Read(output("sheet.tif")), sheet));
  }
}

// Ink in the page's corners: the turn would carry some of it off the page, so the page
// grows evenly and keeps every mark.
TEST_F(BatchJobTest, DeskewGrowsThePageRatherThanLoseInk) {
  const double a = 2.0 * std::numbers::pi / 180;
  Image page = Page(800, 600, 200, [&](rastImage i, rastGC gc) {
    Line(i, gc, 20, 60, 780, 60 + 760 * std::tan(a), 3);
    for (double x : {0.0, 790.0})
      for (double y : {0.0, 590.0}) Box(i, gc, x, y, x + 9, y + 9);
  });
  ASSERT_TRUE(Write(input("edges.tif"), page.get()));
  CBatchSettings s;
  s.HORIVERT = 1;
  ASSERT_EQ(convert("edges.tif", s), 1);
  Image turned = Read(output("edges.tif"));
  ASSERT_TRUE(turned);
  EXPECT_GT(Width(turned), 800);
  EXPECT_GT(Height(turned), 600);
  EXPECT_NEAR(CountBlack(turned), CountBlack(page), 0.001 * CountBlack(page));
}

TEST_F(BatchJobTest, ThreePagesComeOutAtTheLargestSizeWithTheSmallerOnesCentred) {
  const int sizes[3][2] = {{100, 60}, {160, 120}, {80, 100}};
  std::string file = input("pages.tif");
  for (int p = 0; p < 3; ++p) {
    const int w = sizes[p][0], h = sizes[p][1];
    Image page =
        Page(w, h, 200, [&](rastImage i, rastGC gc) { Box(i, gc, w / 2 - 2, h / 2 - 2, w / 2 + 2, h / 2 + 2); });
    std::string one = input("page" + std::to_string(p) + ".tif");
    ASSERT_TRUE(Write(one, page.get()));
    ASSERT_TRUE(p == 0 ? qbase::CopyFile(one, file, true) : qimaging::AppendTiffPages(file, one, 1, 1));
  }
  ASSERT_EQ(convert("pages.tif"), 1);
  ASSERT_EQ(qimaging::TiffPageCount(output("pages.tif")), 3);
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    Image page = Read(output("pages.tif"), p);
    ASSERT_EQ(Width(page), 160);
    ASSERT_EQ(Height(page), 120);
    EXPECT_TRUE(Black(page, 80, 60));
    EXPECT_EQ(CountBlack(page), 25);
  }
}

TEST_F(BatchJobTest, OnePageOverAThreePageTargetIsAppendedAndTheOthersKeptByteForByte) {
  std::string target = output("a.tif");
  for (int p = 0; p < 3; ++p) {
    Image page = Page(50 + 10 * p, 40, 200, [&](rastImage i, rastGC gc) { Box(i, gc, 5, 5, 10 + p, 10); });
    std::string one = input("p" + std::to_string(p) + ".tif");
    ASSERT_TRUE(Write(one, page.get()));
    ASSERT_TRUE(p == 0 ? qbase::CopyFile(one, target, true) : qimaging::AppendTiffPages(target, one, 1, 1));
  }
  std::vector<std::string> before;
  for (int p = 1; p <= 3; ++p) {
    std::string copy = input("before" + std::to_string(p) + ".tif");
    ASSERT_TRUE(qimaging::ExtractTiffPage(target, p, copy));
    before.push_back(*qbase::ReadWholeFile(copy));
  }
  Image mark = Mark();
  ASSERT_TRUE(Write(input("a.tif"), mark.get()));
  ASSERT_EQ(convert("a.tif"), 1);
  ASSERT_EQ(qimaging::TiffPageCount(target), 4);
  for (int p = 1; p <= 3; ++p) {
    std::string copy = input("after" + std::to_string(p) + ".tif");
    ASSERT_TRUE(qimaging::ExtractTiffPage(target, p, copy));
    EXPECT_EQ(*qbase::ReadWholeFile(copy), before[static_cast<std::size_t>(p - 1)]) << "page " << p;
  }
  EXPECT_TRUE(SamePixels(Read(target, 3), mark));
  EXPECT_TRUE(sawMessage(kMsgPagesAppended));
}

TEST_F(BatchJobTest, APagePlacerDecidesWhereOnePageOverAMultiPageTargetGoes) {
  const std::string target = output("a.tif");
  Image first = Page(50, 40, 200, [](rastImage i, rastGC gc) { Box(i, gc, 5, 5, 10, 10); });
  ASSERT_TRUE(Write(target, first.get()));
  ASSERT_TRUE(qimaging::AppendTiffPages(target, target, 1, 1));
  const auto before = qbase::ReadWholeFile(target);
  Image mark = Mark();
  ASSERT_TRUE(Write(input("a.tif"), mark.get()));
  struct Call {
    std::string target;
    int pages = 0;
    bool samePixels = false;
  } call;
  bool answer = false;
  job.SetPagePlacer([&](const std::string& t, const std::string& page) {
    call = {t, qimaging::TiffPageCount(page), SamePixels(Read(page), mark)};
    return answer;
  });
  // Not placed (cancelled or failed where the placer said so): the file fails, the target stays.
  EXPECT_EQ(convert("a.tif"), 0);
  EXPECT_EQ(call.target, target);
  EXPECT_EQ(call.pages, 1);
  EXPECT_TRUE(call.samePixels);
  EXPECT_EQ(qbase::ReadWholeFile(target), before);
  answer = true;
  EXPECT_EQ(convert("a.tif"), 1);
  EXPECT_EQ(qbase::ReadWholeFile(target), before);  // the placer stores it, not the job
  EXPECT_FALSE(sawMessage(kMsgPagesAppended));
  // A page that cannot be written for the placer (the file size limit stands in for a full
  // disk) is reported; the placer is not asked and the target stays.
  call = {};
  messages.clear();
  const int converted = convertUnderFileSizeLimit("a.tif");
  EXPECT_EQ(converted, 0);
  EXPECT_TRUE(sawMessage(kMsgRasterExport));
  EXPECT_TRUE(call.target.empty());
  EXPECT_EQ(qbase::ReadWholeFile(target), before);
  job.SetPagePlacer(nullptr);
}

TEST_F(BatchJobTest, AReadOnlyTargetIsReportedAndLeftUntouched) {
  Image mark = Mark();
  ASSERT_TRUE(Write(input("mark.tif"), mark.get()));
  ASSERT_TRUE(qbase::WriteFileSafely(output("mark.tif"), "old"));
  ASSERT_EQ(::chmod(qbase::NativePath(output("mark.tif")).c_str(), 0444), 0);
  EXPECT_EQ(convert("mark.tif"), 0);
  EXPECT_TRUE(sawMessage(kMsgReadOnly));
  EXPECT_EQ(qbase::ReadWholeFile(output("mark.tif")), "old");
  EXPECT_EQ(qbase::ListFolder(out()).size(), 1u);
}

TEST_F(BatchJobTest, AFileIsSavedInTheFormatOfItsExtension) {
  Image mark = Mark();
  for (auto [name, format] : {std::pair{"mark.pcx", 20}, std::pair{"mark.PCX", 20}, std::pair{"mark.tif", 10}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Write(input(name), mark.get(), format));
    ASSERT_EQ(convert(name), 1);
    int read = 0;
    Image got = Read(output(name), 0, &read);
    EXPECT_EQ(read, format);
    EXPECT_TRUE(SamePixels(got, mark));
  }
  EXPECT_EQ(RasterFormatOfExtension(".xyz"), 10);
  EXPECT_EQ(RasterFormatOfExtension(".Cg4"), 6);
}

// A colour page as a scanner in colour mode writes it.
bool WriteColourTiff(const std::string& path) {
  TIFF* tif = TIFFOpen(qbase::NativePath(path).c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  unsigned char row[24] = {};
  bool ok = true;
  for (int y = 0; y < 4; ++y) ok = TIFFWriteScanline(tif, row, y, 0) == 1 && ok;
  TIFFClose(tif);
  return ok;
}

// Each file that cannot be read is named with the reason, and nothing is written.
TEST_F(BatchJobTest, FilesThatCannotBeReadFailWithTheirReasonAndNothingWritten) {
  Image mark = Mark();
  ASSERT_TRUE(Write(input("whole.tif"), mark.get()));
  const std::string whole = qbase::ReadWholeFile(input("whole.tif")).value();
  ASSERT_TRUE(qbase::WriteFileSafely(input("cut.tif"), whole.substr(0, whole.size() / 2)));
  ASSERT_TRUE(qbase::WriteFileSafely(input("empty.tif"), ""));
  ASSERT_TRUE(qbase::WriteFileSafely(input("text.tif"), "this is no picture\n"));
  ASSERT_TRUE(qbase::WriteFileSafely(input("photo.tif"), std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11)));
  ASSERT_TRUE(qbase::WriteFileSafely(input("scan.tif"), "%PDF-1.4\n%\xE2\xE3\n"));
  ASSERT_TRUE(qbase::WriteFileSafely(input("logo.tif"), std::string("\x89PNG\r\n\x1A\n", 8)));
  ASSERT_TRUE(WriteColourTiff(input("colour.tif")));
  const std::pair<const char*, const char*> cases[] = {
      {"missing.tif", "ファイルがありません"},
      {"empty.tif", "空のファイルです"},
      {"text.tif", "ラスタファイルではありません"},
      {"photo.tif", "JPEG画像です"},
      {"scan.tif", "PDFファイルです"},
      {"logo.tif", "PNG画像です"},
      {"colour.tif", "カラー画像です"},
      {"cut.tif", "ファイルが途中で終わって"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    messages.clear();
    EXPECT_EQ(convert(name), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(JobMessageText(kMsgCannotRead) + "（" + reason, 0), 0u) << messages[0];
    EXPECT_TRUE(qbase::ListFolder(out()).empty());
  }
}

TEST_F(BatchJobTest, StepsCountSevenOfSixWithoutVectorsAndEightOfEightWith) {
  Image page = Page(400, 300, 200, [](rastImage i, rastGC gc) {
    Line(i, gc, 20, 20, 380, 20, 3);
    Line(i, gc, 20, 20, 20, 280, 3);
  });
  ASSERT_TRUE(Write(input("lines.tif"), page.get()));
  CBatchSettings s;
  RunState().Reset();
  ASSERT_EQ(convert("lines.tif", s), 1);
  EXPECT_EQ(RunState().stepsDone, 7);
  EXPECT_EQ(ProgressTotal(false), 6);
  EXPECT_EQ(ProgressTotal(true), 8);

  s.VECT = 1;
  s.CNVMODE = 0;
  RunState().Reset();
  ASSERT_EQ(convert("lines.tif", s), 1);
  EXPECT_EQ(RunState().stepsDone, 8);
  EXPECT_EQ(job.VectorOutputPath(), output("lines.dxf"));
  EXPECT_GT(qbase::FileSize(output("lines.dxf")).value_or(0), 0u);
}

// The converter is a fake that fails: the temporary DXF goes, and so does the old DXF, which
// belonged to the raster the new one replaced.
TEST_F(BatchJobTest, AFailingConverterLeavesTheTargetAndNoTemporary) {
  Image page = Page(400, 300, 200, [](rastImage i, rastGC gc) { Line(i, gc, 20, 20, 380, 20, 3); });
  ASSERT_TRUE(Write(input("lines.tif"), page.get()));
  std::string fake = input("fake-converter");
  ASSERT_TRUE(qbase::WriteFileSafely(fake, "#!/bin/sh\nexit 1\n"));
  ASSERT_EQ(::chmod(qbase::NativePath(fake).c_str(), 0755), 0);
  ASSERT_TRUE(qbase::WriteFileSafely(output("lines.dxf"), "old"));
  job.SetConverter(fake);
  CBatchSettings s;
  s.VECT = 1;
  s.CNVMODE = 0;
  EXPECT_EQ(convert("lines.tif", s), 0);
  EXPECT_TRUE(sawMessage(kMsgCannotSave));
  EXPECT_TRUE(job.OldVectorRemoved());
  EXPECT_EQ(qbase::ListFolder(out()), std::vector<std::string>{"lines.tif"});
}

// The converter wrote the target and said what it changed (5: content, 6: version only):
// the scan is converted, not failed; an exit 5 without a target is still a failure.
TEST_F(BatchJobTest, ATargetTheConverterWroteWithWarningsIsConverted) {
  Image page = Page(400, 300, 200, [](rastImage i, rastGC gc) { Line(i, gc, 20, 20, 380, 20, 3); });
  ASSERT_TRUE(Write(input("lines.tif"), page.get()));
  struct Case {
    const char* script;
    int converted;
  } cases[] = {
      {"#!/bin/sh\ncp \"$1\" \"$2\"\necho \"mevrand: warning: $1: versions 1: written as R14\" >&2\nexit 6\n", 1},
      {"#!/bin/sh\ncp \"$1\" \"$2\"\necho \"mevrand: warning: $1: repairs 2: cut\" >&2\nexit 5\n", 1},
      {"#!/bin/sh\nexit 5\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string fake = input("fake-converter");
    ASSERT_TRUE(qbase::WriteFileSafely(fake, c.script));
    ASSERT_EQ(::chmod(qbase::NativePath(fake).c_str(), 0755), 0);
    qbase::RemoveFile(output("lines.dxf"));
    job.SetConverter(fake);
    messages.clear();
    CBatchSettings s;
    s.VECT = 1;
    s.CNVMODE = 0;
    EXPECT_EQ(convert("lines.tif", s), c.converted);
    EXPECT_EQ(sawMessage(kMsgCannotSave), c.converted == 0);
    EXPECT_EQ(qbase::FileSize(output("lines.dxf")).value_or(0) > 0, c.converted == 1);
  }
}

// A full disk while the raster is written (the file size limit stands in for it): nothing is
// written, and the messages name the raster and the vector file that were not written.
TEST_F(BatchJobTest, ARasterWriteOutOfSpaceNamesTheVectorFileNotWritten) {
  Image page = Page(400, 300, 200, [](rastImage i, rastGC gc) { Line(i, gc, 20, 20, 380, 20, 3); });
  ASSERT_TRUE(Write(input("lines.tif"), page.get()));
  CBatchSettings s;
  s.VECT = 1;
  s.CNVMODE = 0;
  const int converted = convertUnderFileSizeLimit("lines.tif", s);
  EXPECT_EQ(converted, 0);
  EXPECT_TRUE(sawMessage(kMsgRasterExport));
  bool namesVector = false;
  for (const std::string& m : messages)
    namesVector = namesVector ||
                  (m.rfind(JobMessageText(kMsgCannotSave), 0) == 0 && m.find(output("lines.dxf")) != std::string::npos);
  EXPECT_TRUE(namesVector);
  EXPECT_TRUE(qbase::ListFolder(out()).empty());
}

// A killed run left its temporaries in the output folder: the next run there removes those
// (exact names, an hour old) and keeps a user's files and a temporary a live run may be writing.
TEST_F(BatchJobTest, StaleTemporariesOfAKilledRunGoAndNothingElse) {
  Image mark = Mark();
  ASSERT_TRUE(Write(input("mark.tif"), mark.get()));
  const std::vector<std::string> stale{".plenmarch-0a1b2c3d.tmp", ".plenmarch-99999999.dxf", ".mevrand-deadbeef.tmp"};
  const std::vector<std::string> kept{".plenmarch-12345678.tmp", ".plenmarch-notes.tmp", "QUL0a1b2c3d.tmp"};
  for (const std::string& name : stale) ASSERT_TRUE(qbase::WriteFileSafely(output(name), "left"));
  for (const std::string& name : kept) ASSERT_TRUE(qbase::WriteFileSafely(output(name), "kept"));
  const timespec old[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
  for (const std::string& name : stale)
    ASSERT_EQ(::utimensat(AT_FDCWD, qbase::NativePath(output(name)).c_str(), old, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, qbase::NativePath(output(kept[1])).c_str(), old, 0), 0);
  ASSERT_EQ(convert("mark.tif"), 1);
  auto names = qbase::ListFolder(out());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = kept;
  expected.push_back("mark.tif");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace plenmarch
