// The program as a child process over scans of unusual resolution: fax pages whose pixels
// are not square, read back from the DXF by ezdxf and from the raster by libtiff, and scans
// that give no resolution at all.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "childrun.h"
#include "exchange/ezdxf_dump.h"
#include "plenmarch/batchsettings.h"
#include "qbase/files.h"

namespace plenmarch {
namespace {

namespace fs = std::filesystem;
using testing::ChildRun;

// The drawing in page millimetres (y down from the top edge): a circle of 60 mm and a
// square of 40 mm, strokes 0.6 mm wide.
constexpr double kPageW = 150, kPageH = 130;
constexpr double kCircleX = 45, kCircleY = 55, kRadius = 30;
constexpr double kSquareX = 95, kSquareY = 70, kSide = 40;
constexpr double kStroke = 0.6;

bool OnInk(double x, double y) {
  const double half = kStroke / 2;
  if (std::abs(std::hypot(x - kCircleX, y - kCircleY) - kRadius) <= half) return true;
  const bool alongX = x >= kSquareX - half && x <= kSquareX + kSide + half;
  const bool alongY = y >= kSquareY - half && y <= kSquareY + kSide + half;
  return (alongX && (std::abs(y - kSquareY) <= half || std::abs(y - kSquareY - kSide) <= half)) ||
         (alongY && (std::abs(x - kSquareX) <= half || std::abs(x - kSquareX - kSide) <= half));
}

// How the file states its resolution.
enum class Tags { kInches, kCentimetres, kNoTag, kUnitNone, kZero };

// The drawing scanned at xdpi x ydpi, one page for each entry of `pages`, as CCITT G3 fax
// pages (bilevel, 0 white) or without compression; each page's tags say xdpi x ydpi in
// inches, or in centimetres to two decimals as scanners write them, or give no usable
// resolution.
bool WritePages(const std::string& path, double xdpi, double ydpi, const std::vector<Tags>& pages, bool fax) {
  const auto width = static_cast<std::uint32_t>(std::lround(kPageW / 25.4 * xdpi));
  const auto height = static_cast<std::uint32_t>(std::lround(kPageH / 25.4 * ydpi));
  TIFF* tif = TIFFOpen(qbase::NativePath(path).c_str(), "w");
  if (!tif) return false;
  std::vector<std::uint8_t> row((width + 7) / 8);
  bool ok = true;
  for (const Tags tags : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, fax ? COMPRESSION_CCITTFAX3 : COMPRESSION_NONE);
    if (tags != Tags::kNoTag) {
      const bool zero = tags == Tags::kZero, cm = tags == Tags::kCentimetres;
      auto value = [&](double dpi) { return static_cast<float>(zero ? 0 : cm ? std::round(dpi / 0.0254) / 100 : dpi); };
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT,
                   tags == Tags::kUnitNone ? RESUNIT_NONE
                   : cm                    ? RESUNIT_CENTIMETER
                                           : RESUNIT_INCH);
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, value(xdpi));
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, value(ydpi));
    }
    for (std::uint32_t j = 0; ok && j < height; ++j) {
      std::fill(row.begin(), row.end(), 0);
      for (std::uint32_t i = 0; i < width; ++i)
        if (OnInk((i + 0.5) * 25.4 / xdpi, (j + 0.5) * 25.4 / ydpi)) row[i / 8] |= std::uint8_t(0x80 >> (i % 8));
      ok = TIFFWriteScanline(tif, row.data(), j, 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
  }
  TIFFClose(tif);
  return ok;
}

bool WriteScan(const std::string& path, double xdpi, double ydpi, Tags tags, bool fax) {
  return WritePages(path, xdpi, ydpi, {tags}, fax);
}

struct RasterInfo {
  std::uint32_t width = 0, height = 0;
  float xdpi = 0, ydpi = 0;
};
RasterInfo ReadRasterInfo(const std::string& path) {
  RasterInfo info;
  if (TIFF* tif = TIFFOpen(qbase::NativePath(path).c_str(), "r")) {
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &info.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &info.height);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &info.xdpi);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &info.ydpi);
    TIFFClose(tif);
  }
  return info;
}

double Value(const std::vector<std::string>& entity, std::size_t i) { return std::stod(entity.at(4 + i)); }

// The circles and arcs and the lines of a DXF in millimetres, y up from the page's bottom
// edge as the DXF holds them.
struct Drawing {
  std::vector<std::vector<std::string>> curves, lines;
};
Drawing ReadDrawing(const std::string& dxf) {
  const quillarc::testing::EzdxfDump dump = quillarc::testing::ReadWithEzdxf(dxf);
  EXPECT_EQ(dump.errors, 0) << dxf;
  Drawing d;
  for (const auto& e : dump.entities) {
    if (e[0] == "CIRCLE" || e[0] == "ARC") d.curves.push_back(e);
    if (e[0] == "LINE") d.lines.push_back(e);
  }
  return d;
}

std::string Describe(const Drawing& d) {
  std::string text;
  for (const auto* list : {&d.curves, &d.lines})
    for (const auto& e : *list) {
      for (const auto& w : e) text += w + " ";
      text += "\n";
    }
  return text;
}

// The circle comes back as one circle, or arcs of it, within 1 mm of centre and radius;
// the square's four sides within 1 mm of their corners.
void ExpectCircleAndSquare(const Drawing& d) {
  const std::string all = Describe(d);
  ASSERT_FALSE(d.curves.empty()) << all;
  for (const auto& c : d.curves) {
    EXPECT_NEAR(Value(c, 0), kCircleX, 1.0) << all;
    EXPECT_NEAR(Value(c, 1), kPageH - kCircleY, 1.0) << all;
    EXPECT_NEAR(Value(c, 2), kRadius, 1.0) << all;
  }
  const double x0 = kSquareX, x1 = kSquareX + kSide, y0 = kPageH - kSquareY - kSide, y1 = kPageH - kSquareY;
  const double sides[4][4] = {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x0, y1, x1, y1}, {x0, y0, x0, y1}};
  for (const auto& s : sides) {
    bool found = false;
    for (const auto& l : d.lines) {
      const double a[4] = {Value(l, 0), Value(l, 1), Value(l, 2), Value(l, 3)};
      auto near = [](double p, double q, double r, double t) { return std::hypot(p - r, q - t) <= 1.0; };
      found = found || (near(a[0], a[1], s[0], s[1]) && near(a[2], a[3], s[2], s[3])) ||
              (near(a[0], a[1], s[2], s[3]) && near(a[2], a[3], s[0], s[1]));
    }
    EXPECT_TRUE(found) << "side " << s[0] << "," << s[1] << " - " << s[2] << "," << s[3] << "\n" << all;
  }
}

class Resolution : public testing::ProgramFolders {
 public:
  void Fresh() {
    fs::remove_all(home.data() / "in");
    fs::remove_all(home.data() / "out");
    ASSERT_TRUE(qbase::CreateFolder(in()) && qbase::CreateFolder(out()));
  }
  ChildRun Convert(const std::string& input, const std::string& params) {
    const std::string paramFile = qbase::SystemPath(home.root() / "params.ini");
    const std::string listFile = qbase::SystemPath(home.root() / "list.lst");
    EXPECT_TRUE(qbase::WriteFileSafely(paramFile, params));
    EXPECT_TRUE(CInputListFile::Write(listFile, {input}, out()));
    return testing::RunPlenmarch({paramFile, listFile}, qbase::SystemPath(home.root() / "run"), {"LC_ALL=C", "LANG=C"},
                                 300);
  }
};

// Vectorisation into an R14 DXF, no deskew or speckle filter, with further raster edits.
std::string VectorParams(const std::string& edits = {}) {
  return "[RAST_EDIT]\nHORIVERT=OFF\nFILTER=OFF\nVECT=ON\n" + edits + "[VECT_EDIT]\nOUTTYPE=0\n";
}

// Pixels that are not square (fax fine and standard, and taller than wide) give the drawn
// circle back round where it was drawn and the square with its sides; the corrected raster
// keeps the scan's resolution and size.
TEST_F(Resolution, FaxPagesGiveTheCircleAndTheSquareWhereTheyWereDrawn) {
  const struct { double xdpi, ydpi; } cases[] = {{204, 98}, {204, 196}, {200, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.xdpi)) + " x " + std::to_string(int(c.ydpi)) + " dpi");
    Fresh();
    const std::string input = in() + "/fax.tif";
    ASSERT_TRUE(WriteScan(input, c.xdpi, c.ydpi, Tags::kInches, true));
    const ChildRun run = Convert(input, VectorParams());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("fax.tif: converted ("), std::string::npos) << run.errors;
    ExpectCircleAndSquare(ReadDrawing(out() + "/fax.dxf"));
    const RasterInfo raster = ReadRasterInfo(out() + "/fax.tif");
    EXPECT_EQ(raster.xdpi, c.xdpi);
    EXPECT_EQ(raster.ydpi, c.ydpi);
  }
}

// DPI=ON brings each axis to the asked resolution: the 204 x 98 page becomes 200 x 200 dpi
// at its own size in millimetres (not squashed to half its height), and its vectors stay
// where they were drawn; turned by a quarter first, its axes' resolutions turn with it.
TEST_F(Resolution, AResolutionChangeResamplesEachAxisAndKeepsThePageSize) {
  const double inW = std::lround(kPageW / 25.4 * 204) * 25.4 / 204, inH = std::lround(kPageH / 25.4 * 98) * 25.4 / 98;
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned by 90 degrees" : "as scanned");
    Fresh();
    const std::string input = in() + "/fax.tif";
    ASSERT_TRUE(WriteScan(input, 204, 98, Tags::kInches, true));
    const ChildRun run =
        Convert(input, VectorParams(std::string(turned ? "ROTATE=ON\nROTATEANG=90\n" : "") + "DPI=ON\nDPIVAL=200\n"));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const RasterInfo raster = ReadRasterInfo(out() + "/fax.tif");
    EXPECT_EQ(raster.xdpi, 200);
    EXPECT_EQ(raster.ydpi, 200);
    EXPECT_NEAR(raster.width * 25.4 / 200, turned ? inH : inW, 0.3);
    EXPECT_NEAR(raster.height * 25.4 / 200, turned ? inW : inH, 0.3);
    if (!turned) ExpectCircleAndSquare(ReadDrawing(out() + "/fax.dxf"));
  }
}

// A scan without a usable resolution is converted at 200 dpi as before, and a warning line
// names the resolution taken; a scan that gives its resolution gets no such line.
TEST_F(Resolution, AScanWithoutResolutionIsConvertedAt200DpiWithAWarning) {
  const std::string warning =
      "plain.tif: warning: the scan gives no resolution (no tag, unit none, or 0): converted at 200 x 200 dpi";
  const struct {
    const char* name;
    Tags tags;
    bool warned;
  } cases[] = {{"no tag", Tags::kNoTag, true},
               {"unit none", Tags::kUnitNone, true},
               {"zero", Tags::kZero, true},
               {"300 dpi in inches", Tags::kInches, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const std::string input = in() + "/plain.tif";
    ASSERT_TRUE(WriteScan(input, 300, 300, c.tags, false));
    const ChildRun run = Convert(input, "[RAST_EDIT]\nHORIVERT=OFF\nVECT=OFF\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("plain.tif: raster only ("), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find(warning) != std::string::npos, c.warned) << run.errors;
    EXPECT_EQ(run.errors.find("resolution") != std::string::npos, c.warned) << run.errors;
  }
}

// A later page of a 300 dpi scan without a resolution of its own is taken at page 1's
// 300 dpi with a warning naming the page (not at 200 dpi and scaled 1.5 times); a page in
// pixels per centimetre is the same 300 dpi and needs no scaling. Either way the raster
// keeps page 1's size and resolution and every page's circle and square lie where drawn.
TEST_F(Resolution, ALaterPageIsMeasuredAtItsTrueResolutionOrSaysSo) {
  const struct {
    const char* name;
    Tags page2;
    bool warned;
  } cases[] = {{"page 2 untagged", Tags::kNoTag, true}, {"page 2 in px/cm", Tags::kCentimetres, false}};
  const std::string warning =
      "two.tif: warning (page 2): the page gives no resolution (no tag, unit none, or 0): taken at the first page's "
      "300 x 300 dpi";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const std::string input = in() + "/two.tif";
    ASSERT_TRUE(WritePages(input, 300, 300, {Tags::kInches, c.page2}, false));
    const ChildRun run = Convert(input, VectorParams());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("two.tif: converted ("), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find(warning) != std::string::npos, c.warned) << run.errors;
    EXPECT_EQ(run.errors.find("scaled"), std::string::npos) << run.errors;
    const RasterInfo raster = ReadRasterInfo(out() + "/two.tif");
    EXPECT_EQ(raster.width, std::lround(kPageW / 25.4 * 300));
    EXPECT_EQ(raster.xdpi, 300);
    ExpectCircleAndSquare(ReadDrawing(out() + "/two.dxf"));
  }
}

// A resolution change up to the largest DPIVAL (2000) gives the circle back as one circle
// and the square's sides from a 200 dpi scan (which came out as hundreds of lines when
// recognised at 2000 dpi): recognition works on the page brought to 1200 dpi, which the log
// says, and the raster keeps the asked resolution.
TEST_F(Resolution, TheFinestResolutionChangeStillGivesOneCircle) {
  for (const double scanDpi : {200.0}) {
    SCOPED_TRACE(scanDpi);
    Fresh();
    const std::string input = in() + "/c.tif";
    ASSERT_TRUE(WriteScan(input, scanDpi, scanDpi, Tags::kInches, false));
    const ChildRun run = Convert(input, VectorParams("DPI=ON\nDPIVAL=2000\n"));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("c.tif: note: vectorised at 1200 dpi"), std::string::npos) << run.errors;
    const Drawing d = ReadDrawing(out() + "/c.dxf");
    ASSERT_EQ(d.curves.size(), 1u) << Describe(d);
    EXPECT_EQ(d.curves[0][0], "CIRCLE") << Describe(d);
    ExpectCircleAndSquare(d);
    EXPECT_EQ(ReadRasterInfo(out() + "/c.tif").xdpi, 2000);
  }
}

}  // namespace
}  // namespace plenmarch
