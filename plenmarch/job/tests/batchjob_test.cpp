// One file through the job: pages generated with the raster kit, written into an input
// folder, converted into an output folder and read back with the kit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plenmarch/batchjob.h"
#include "plenmarch/runstate.h"
#include "qbase/files.h"
#include "qbase/test_home.h"
#include "qimaging/tiffpages.h"
#include "qui/msgbox.h"
#include "rastkit/rastfile.h"

namespace plenmarch {
namespace {

struct ImageFree {
  void operator()(rastImage image) const { rastFreeImage(image); }
};
using Image = std::unique_ptr<std::remove_pointer_t<rastImage>, ImageFree>;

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
bool SamePixels(const Image& a, const Image& b) {
  if (Width(a) != Width(b) || Height(a) != Height(b)) return false;
  for (int y = 0; y < Height(a); ++y)
    for (int x = 0; x < Width(a); ++x)
      if (Black(a, x, y) != Black(b, x, y)) return false;
  return true;
}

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
  bool sawMessage(int id) const {
    for (const std::string& m : messages)
      if (m.rfind(JobMessageText(id), 0) == 0) return true;
    return false;
  }

  qbase::testing::ScopedHome home;
  CBatchJob job;
  std::vector<std::string> messages;
};

TEST_F(BatchJobTest, RotationsGiveTheKitsTurnedPicture) {
  Image mark = Mark();
  ASSERT_TRUE(Write(input("mark.tif"), mark.get()));
  for (double degrees : {90.0, 180.0, 270.0}) {
    SCOPED_TRACE(degrees);
    CBatchSettings s;
    s.ROTATE = 1;
    s.ROTATEANG = degrees;
    ASSERT_EQ(convert("mark.tif", s), 1);
    Image expected(rastRotateImage(mark.get(), degrees * 0.017453292, nullptr, 1));
    Image got = Read(output("mark.tif"));
    ASSERT_TRUE(got);
    EXPECT_TRUE(SamePixels(got, expected));
  }
}

// Dots of 1 to 3 pixels go, lines and a 6-pixel block stay (limits 0.5 mm: 3.9 pixels).
TEST_F(BatchJobTest, SpecklesSmallerThanTheLimitsAreRemoved) {
  const double dots[][3] = {{50, 50, 1}, {150, 40, 2}, {250, 160, 3}, {320, 220, 1}};
  Image page = Page(400, 300, 200, [&](rastImage i, rastGC gc) {
    Line(i, gc, 20, 100, 380, 100, 2);
    Line(i, gc, 200, 120, 200, 280, 1);
    Box(i, gc, 60, 200, 65, 205);
    for (const auto& d : dots) Box(i, gc, d[0], d[1], d[0] + d[2] - 1, d[1] + d[2] - 1);
  });
  ASSERT_TRUE(Write(input("dots.tif"), page.get()));
  CBatchSettings s;
  s.FILTER = 1;
  s.FILTERW = s.FILTERH = 0.5;
  ASSERT_EQ(convert("dots.tif", s), 1);
  Image cleaned = Read(output("dots.tif"));
  for (const auto& d : dots) EXPECT_FALSE(Black(cleaned, d[0], d[1])) << d[0] << "," << d[1];
  int dotPixels = 0;
  for (const auto& d : dots) dotPixels += static_cast<int>(d[2] * d[2]);
  EXPECT_EQ(CountBlack(cleaned), CountBlack(page) - dotPixels);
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

// A long line drawn at 0.5 degrees in the page's top-left fifth is found within 0.1
// degree, and after the correction it lies level.
TEST_F(BatchJobTest, AHalfDegreeSkewIsFoundAndCorrected) {
  const double slope = std::tan(0.5 * 3.14159265358979 / 180);
  Image page = Page(4000, 3000, 400, [&](rastImage i, rastGC gc) {
    Line(i, gc, 20, 100, 780, 100 + 760 * slope, 2);
    Line(i, gc, 1000, 700, 1500, 1200, 3);
  });
  ASSERT_TRUE(Write(input("skew.tif"), page.get()));
  ASSERT_TRUE(job.Load(input("skew.tif"), out(), CBatchSettings{}));
  // The line's direction in degrees, folded into (-90, 90].
  auto skew = [&] {
    quillarc::CDPoint p1, p2;
    EXPECT_TRUE(job.FindSkewLine(0, &p1, &p2));
    EXPECT_GT(std::hypot(p2.x - p1.x, p2.y - p1.y), 600);
    double a = std::atan2(p2.y - p1.y, p2.x - p1.x) * 180 / 3.14159265358979;
    if (a > 90) a -= 180;
    if (a <= -90) a += 180;
    return a;
  };
  EXPECT_NEAR(std::abs(skew()), 0.5, 0.1);
  job.Deskew();
  EXPECT_NEAR(skew(), 0.0, 0.1);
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

TEST_F(BatchJobTest, FilesThatCannotBeReadFailWithNothingWritten) {
  ASSERT_TRUE(qbase::WriteFileSafely(input("empty.tif"), ""));
  ASSERT_TRUE(qbase::WriteFileSafely(input("text.tif"), "this is no picture\n"));
  for (const char* name : {"empty.tif", "text.tif", "missing.tif"}) {
    SCOPED_TRACE(name);
    messages.clear();
    EXPECT_EQ(convert(name), 0);
    EXPECT_TRUE(sawMessage(kMsgCannotRead));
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

  s.VECT = 1;
  s.CNVMODE = 0;
  RunState().Reset();
  ASSERT_EQ(convert("lines.tif", s), 1);
  EXPECT_EQ(RunState().stepsDone, 8);
  EXPECT_EQ(job.VectorOutputPath(), output("lines.dxf"));
  EXPECT_GT(qbase::FileSize(output("lines.dxf")).value_or(0), 0u);
}

// The converter is a fake that fails: the old target stays, the temporary DXF goes.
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
  EXPECT_EQ(qbase::ReadWholeFile(output("lines.dxf")), "old");
  auto names = qbase::ListFolder(out());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"lines.dxf", "lines.tif"}));
}

}  // namespace
}  // namespace plenmarch
