// The batch converter over close pairs of strokes, a hatched ring and rows of rectangles, with
// the gap switch on and off: strokes with white between them come back as two lines in every
// direction, a page of two strokes fused with pinholes converts, the ring keeps its outer
// circle, and sides lying in a row with paper between them are not joined into one line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "childrun.h"
#include "exchange/ezdxf_dump.h"
#include "plenmarch/batchsettings.h"
#include "qbase/files.h"
#include "qbase/test_home.h"

namespace plenmarch {
namespace {

using testing::ChildRun;

// A bilevel page drawn pixel by pixel, written as an uncompressed TIFF (white is zero).
struct Page {
  int width, height, dpi;
  std::vector<unsigned char> ink;
  Page(int w, int h, int d) : width(w), height(h), dpi(d), ink(static_cast<std::size_t>(w) * h, 0) {}
  void Set(int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height) ink[static_cast<std::size_t>(y) * width + x] = 1;
  }
  bool Write(const std::string& path) const {
    std::string t = std::string("II*\0", 4);
    auto u16 = [&t](unsigned v) { t += char(v & 0xFF), t += char(v >> 8); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
    const unsigned stride = (width + 7) / 8, entries = 12, ifd = 8, res = ifd + 2 + entries * 12 + 4, data = res + 8;
    u32(ifd);
    u16(entries);
    auto entry = [&](unsigned tag, unsigned type, unsigned value) {
      u16(tag), u16(type), u32(1), type == 3 ? (u16(value), u16(0)) : u32(value);
    };
    entry(256, 4, width), entry(257, 4, height), entry(258, 3, 1), entry(259, 3, 1), entry(262, 3, 0);
    entry(273, 4, data), entry(277, 3, 1), entry(278, 4, height), entry(279, 4, stride * height);
    entry(282, 5, res), entry(283, 5, res), entry(296, 3, 2);
    u32(0);
    u32(dpi), u32(1);
    for (int y = 0; y < height; ++y)
      for (unsigned b = 0; b < stride; ++b) {
        unsigned char byte = 0;
        for (int k = 0; k < 8; ++k) {
          const int x = int(b * 8) + k;
          if (x < width && ink[static_cast<std::size_t>(y) * width + x]) byte |= 0x80 >> k;
        }
        t += char(byte);
      }
    return qbase::WriteFileSafely(path, t);
  }
};

// Two parallel strokes `width` pixels wide and `length` long, `gap` white pixels apart along
// the rows (vertical, 45 degrees) or the columns (horizontal).
enum class Lie { kHorizontal, kDiagonal, kVertical };
Page PairPage(Lie lie, int gap) {
  constexpr int kWidth = 4, kLength = 240;
  Page p(400, 400, 300);
  for (int s = 0; s < kLength; ++s)
    for (int k = 0; k < 2 * kWidth + gap; ++k) {
      if (k >= kWidth && k < kWidth + gap) continue;
      if (lie == Lie::kVertical) p.Set(150 + k, 80 + s);
      if (lie == Lie::kHorizontal) p.Set(80 + s, 150 + k);
      if (lie == Lie::kDiagonal) p.Set(60 + s + k, 60 + s);
    }
  return p;
}

// A ring of 123 and 90 mm across at 200 dpi, hatched between its circles at 46 degrees (a
// part's section turned by 1 degree), strokes 3 pixels wide.
Page RingPage() {
  const double dpi = 200, outer = 61.5 / 25.4 * dpi, inner = 45 / 25.4 * dpi, pitch = 3 / 25.4 * dpi;
  const int size = int(2 * outer) + 80;
  const double c = size / 2.0;
  const double a = 46 * std::numbers::pi / 180;
  Page p(size, size, 200);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double dx = x + 0.5 - c, dy = y + 0.5 - c, r = std::hypot(dx, dy);
      const bool ring = std::fabs(r - outer) <= 1.5 || std::fabs(r - inner) <= 1.5;
      const double across = dx * std::sin(a) - dy * std::cos(a);
      const double m = std::fmod(std::fabs(across), pitch);
      const bool hatch = r > inner && r < outer && std::min(m, pitch - m) <= 1.5;
      if (ring || hatch) p.Set(x, y);
    }
  return p;
}

// Rows of four 30 x 8 mm rectangles at 300 dpi, strokes 4 pixels wide, 1.0, 1.6 and 2.5 mm of
// paper between the rectangles of a row: their top and bottom sides lie on one line.
Page RowsPage() {
  constexpr double kMm = 300 / 25.4;
  Page p(1800, 1000, 300);
  auto box = [&p](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) p.Set(x, y);
  };
  int row = 0;
  for (const double gap : {1.0, 1.6, 2.5}) {
    const int top = int((20 + 25 * row++) * kMm), bottom = top + int(8 * kMm);
    for (int i = 0; i < 4; ++i) {
      const int left = int((20 + i * (30 + gap)) * kMm), right = left + int(30 * kMm);
      box(left, top, right, top + 4), box(left, bottom - 4, right, bottom);
      box(left, top, left + 4, bottom), box(right - 4, top, right, bottom);
    }
  }
  return p;
}

class Pairs : public testing::ProgramFolders {
 protected:
  // Converts one scan with the gap switch as given; the DXF as ezdxf reads it.
  quillarc::testing::EzdxfDump Convert(const std::string& scan, bool gap) {
    const std::string params = in() + "/params.ini";
    EXPECT_TRUE(qbase::WriteFileSafely(params, std::string("[RAST_EDIT]\nFILTER=OFF\nHORIVERT=OFF\nVECT=ON\n"
                                                           "[VECT_EDIT]\nOUTTYPE=0\nCNVUNIT=0\nCNVMODE=0\nGAP=") +
                                                   (gap ? "ON" : "OFF") + "\n"));
    const std::string list = in() + "/list.lst";
    EXPECT_TRUE(CInputListFile::Write(list, {scan}, out()));
    const ChildRun run = testing::RunPlenmarch({params, list}, in() + "/run");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    std::string name = scan.substr(scan.find_last_of('/') + 1);
    name = name.substr(0, name.size() - 4) + ".dxf";
    return quillarc::testing::ReadWithEzdxf(out() + "/" + name);
  }
};

struct Line {
  double x0, y0, x1, y1;
  double Length() const { return std::hypot(x1 - x0, y1 - y0); }
};
std::vector<Line> LongLines(const quillarc::testing::EzdxfDump& dump, double least) {
  std::vector<Line> lines;
  for (const auto& e : dump.entities)
    if (e[0] == "LINE") {
      const Line l{std::stod(e[4]), std::stod(e[5]), std::stod(e[6]), std::stod(e[7])};
      if (l.Length() >= least) lines.push_back(l);
    }
  return lines;
}

// Distance from the middle of a to the line through b.
double Apart(const Line& a, const Line& b) {
  const double mx = (a.x0 + a.x1) / 2 - b.x0, my = (a.y0 + a.y1) / 2 - b.y0;
  return std::fabs(mx * (b.y1 - b.y0) - my * (b.x1 - b.x0)) / b.Length();
}

TEST_F(Pairs, StrokesWithWhiteBetweenThemStayTwoLinesInEveryDirection) {
  struct Case {
    const char* name;
    Lie lie;
    int gap;
  };
  // At 45 degrees a gap of one pixel along the rows lets the strokes touch corner to corner:
  // two and three pixels along the rows are about one and two across.
  const Case cases[] = {{"horizontal, 1 px", Lie::kHorizontal, 1}, {"horizontal, 2 px", Lie::kHorizontal, 2},
                        {"vertical, 1 px", Lie::kVertical, 1},     {"vertical, 2 px", Lie::kVertical, 2},
                        {"45 degrees, 1 px", Lie::kDiagonal, 2},   {"45 degrees, 2 px", Lie::kDiagonal, 3}};
  for (const Case& c : cases) {
    const std::string scan = in() + "/pair.tif";
    ASSERT_TRUE(PairPage(c.lie, c.gap).Write(scan));
    for (const bool gap : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (gap ? ", gap switch on" : ", gap switch off"));
      const std::vector<Line> lines = LongLines(Convert(scan, gap), 15);
      ASSERT_EQ(lines.size(), 2u);
      const double pitch = (4 + c.gap) * 25.4 / 300 / (c.lie == Lie::kDiagonal ? std::sqrt(2.0) : 1.0);
      EXPECT_NEAR(Apart(lines[0], lines[1]), pitch, 0.1);
    }
  }
}

// The pages users met: pairs of vertical lines one white pixel apart in places, and two lines
// fused into one stroke with pinholes along its middle (which ended the job with an internal
// error with the gap switch on).
TEST_F(Pairs, ThePairPagesUsersMetConvertWithTheirLinesApart) {
  const std::string data = std::string(QUILLARCH_SOURCE_DIR) + "/testdata/r2v/";
  const std::string vertical = in() + "/pairs-vertical-300dpi.tif", fused = in() + "/pairs-fused-300dpi.tif";
  ASSERT_TRUE(qbase::CopyFile(data + "pairs-vertical-300dpi.tif", vertical, true));
  ASSERT_TRUE(qbase::CopyFile(data + "pairs-fused-300dpi.tif", fused, true));
  for (const bool gap : {true, false}) {
    SCOPED_TRACE(gap ? "gap switch on" : "gap switch off");
    const std::vector<Line> lines = LongLines(Convert(vertical, gap), 10);
    ASSERT_EQ(lines.size(), 12u);
    for (const Line& l : lines) {
      double nearest = 1e9;
      for (const Line& m : lines)
        if (&m != &l) nearest = std::min(nearest, Apart(l, m));
      EXPECT_NEAR(nearest, 0.5, 0.2);
    }
    EXPECT_FALSE(LongLines(Convert(fused, gap), 10).empty());
  }
}

TEST_F(Pairs, AHatchedRingOnATurnedPageKeepsItsOuterCircle) {
  const std::string scan = in() + "/ring.tif";
  ASSERT_TRUE(RingPage().Write(scan));
  for (const bool gap : {true, false}) {
    SCOPED_TRACE(gap ? "gap switch on" : "gap switch off");
    double covered = 0;
    for (const auto& e : Convert(scan, gap).entities) {
      if ((e[0] != "CIRCLE" && e[0] != "ARC") || std::fabs(std::stod(e[6]) - 61.5) > 0.5) continue;
      covered += e[0] == "CIRCLE" ? 360 : std::fmod(std::stod(e[8]) - std::stod(e[7]) + 360, 360);
    }
    EXPECT_GE(covered, 340);
  }
}

TEST_F(Pairs, RectanglesInARowKeepTheirSidesApart) {
  const std::string scan = in() + "/rows.tif";
  ASSERT_TRUE(RowsPage().Write(scan));
  for (const bool gap : {true, false}) {
    SCOPED_TRACE(gap ? "gap switch on" : "gap switch off");
    const std::vector<Line> lines = LongLines(Convert(scan, gap), 5);
    EXPECT_EQ(lines.size(), 48u);
    for (const Line& l : lines) EXPECT_LT(l.Length(), 31) << l.x0 << "," << l.y0 << " " << l.x1 << "," << l.y1;
  }
}

}  // namespace
}  // namespace plenmarch
