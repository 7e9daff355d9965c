// plenmarch as a user's script runs it: a child process with no display, standard input
// from /dev/null and a time limit, given a parameter file and a list of generated scans
// (tools/r2v/render_scans.py) and of bad files. Every good scan must give a raster and a
// DXF that ezdxf reads with a clean audit and whose lines, arcs and circles, mapped back
// to pixels, give back the scan's drawing; every bad file is named on standard error and
// leaves nothing behind. Drawings of the CAD maker's format are read back by that
// format's decoder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "childrun.h"
#include "exchange/ezdxf_dump.h"
#include "ombrel/drawdecoder.h"
#include "plenmarch/batchsettings.h"
#include "recognition/scan_truth.h"
#include "qbase/files.h"
#include "qbase/test_home.h"
#include "rastkit/rastfile.h"

namespace plenmarch {
namespace {

using namespace quillarc::testing;
using testing::ChildRun;
using testing::RunPlenmarch;

// The DXF's geometry in the scan's pixels (y down), where the truth's pixel (i, j) is centred
// on (i, j): half a pixel short of the page's position of that centre.
struct Geometry {
  std::vector<Segment> lines;
  std::vector<ArcResult> arcs, circles;
};

Geometry FromDxf(const quillarc::testing::EzdxfDump& dump, double dpi, double heightPx) {
  const double k = dpi / 25.4, pageMm = heightPx / k;
  auto at = [&](double x, double y) { return Pt{x * k - 0.5, (pageMm - y) * k - 0.5}; };
  auto px = [&](const std::string& x, const std::string& y) { return at(std::stod(x), std::stod(y)); };
  Geometry g;
  for (const auto& e : dump.entities) {
    if (e[0] == "LINE") {
      g.lines.push_back({px(e[4], e[5]), px(e[6], e[7])});
    } else if (e[0] == "POLYLINE") {
      const int n = std::stoi(e[5]);
      for (int i = 0; i + 1 < n; ++i)
        g.lines.push_back({px(e[6 + 3 * i], e[7 + 3 * i]), px(e[9 + 3 * i], e[10 + 3 * i])});
    } else if (e[0] == "ARC" || e[0] == "CIRCLE") {
      const double cx = std::stod(e[4]), cy = std::stod(e[5]), r = std::stod(e[6]);
      ArcResult a{at(cx, cy), r * k, {}, {}};
      if (e[0] == "ARC") {
        const double s = std::stod(e[7]) * std::numbers::pi / 180, t = std::stod(e[8]) * std::numbers::pi / 180;
        a.start = at(cx + r * std::cos(s), cy + r * std::sin(s));
        a.end = at(cx + r * std::cos(t), cy + r * std::sin(t));
        g.arcs.push_back(a);
      } else {
        g.circles.push_back(a);
      }
    }
  }
  return g;
}

// The same from a drawing of the CAD maker's format, as the format's decoder reads it.
Geometry FromPiw(const std::string& path, double dpi, double heightPx) {
  namespace dd = ombrel::drawdecoder;
  const std::string text = qbase::ReadWholeFile(path).value_or("");
  const std::vector<unsigned char> bytes(text.begin(), text.end());
  const dd::DecodedFile f = dd::Decode(bytes);
  const double k = dpi / 25.4, pageMm = heightPx / k;
  auto at = [&](ombrel::tagDVT2D p) { return Pt{p.x * k - 0.5, (pageMm - p.y) * k - 0.5}; };
  Geometry g;
  for (const dd::Record& r : dd::MixRecords(bytes, f.entStart, f.entEnd)) {
    dd::Reader b(bytes, r.blockAt, r.blockEnd);
    if (r.type == 1) {
      const ombrel::tagDVT2D p0 = b.Pt();
      g.lines.push_back({at(p0), at(b.Pt())});
    } else if (r.type == 3) {
      const ombrel::tagDVT2D c = b.Pt();
      g.circles.push_back({at(c), b.F64() * k, {}, {}});
    } else if (r.type == 4) {
      const ombrel::tagDVT2D c = b.Pt(), s = b.Pt(), e = b.Pt();
      const double radius = b.F64();
      EXPECT_EQ(b.U32(), 1u) << "arcs run anticlockwise";
      g.arcs.push_back({at(c), radius * k, at(s), at(e)});
    }
  }
  return g;
}

// True when both raster files read and hold the same pixels.
bool SamePixels(const std::string& a, const std::string& b) {
  auto read = [](const std::string& path) {
    std::FILE* file = std::fopen(qbase::NativePath(path).c_str(), "rb");
    rastImage image = file ? rastImportImage(file, 0, nullptr, nullptr, nullptr, 0) : nullptr;
    if (file) std::fclose(file);
    return image;
  };
  rastImage x = read(a), y = read(b);
  bool same = x && y && rastGetImageWidth(x) == rastGetImageWidth(y) && rastGetImageHeight(x) == rastGetImageHeight(y);
  std::vector<std::uint32_t> rx((rastGetImageWidth(x) + 31) / 32 + 1), ry(rx.size());
  for (std::uint32_t row = 0; same && row < rastGetImageHeight(x); ++row)
    same = rastGetRowWords(x, static_cast<std::int32_t>(row), rx.data()) &&
           rastGetRowWords(y, static_cast<std::int32_t>(row), ry.data()) && rx == ry;
  if (x) rastFreeImage(x);
  if (y) rastFreeImage(y);
  return same;
}

bool Found(const Truth& t, std::size_t segment, const Geometry& g) {
  if (t.kind == "line" || t.kind == "polyline") return LineFound(t.points[segment], t.points[segment + 1], g.lines);
  return t.kind == "arc" ? ArcFound(t, g.arcs) : CircleFound(t, g.circles);
}

class Acceptance : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* folder = std::getenv("QUILLARCH_R2V_SCANS");
    scans = folder ? folder : "";
    ASSERT_FALSE(scans.empty()) << "QUILLARCH_R2V_SCANS names no folder: the scans fixture did not run";
    ASSERT_TRUE(qbase::CreateFolder(in()) && qbase::CreateFolder(out()));
    // The program's installed data, in the test's own home.
    const std::filesystem::path resources = std::filesystem::path(QUILLARCH_SOURCE_DIR) / "resources";
    std::filesystem::copy(resources / "plenmarch", home.program() / "plenmarch");
    std::filesystem::copy(resources / "default.cnv", home.program() / "default.cnv");
  }
  std::string in() const { return (home.data() / "in").string(); }
  std::string out() const { return (home.data() / "out").string(); }
  std::string params(const std::string& text) {
    std::string path = in() + "/params.ini";
    EXPECT_TRUE(qbase::WriteFileSafely(path, text));
    return path;
  }
  std::string list(const std::vector<std::string>& files) {
    std::string path = in() + "/list.lst";
    EXPECT_TRUE(CInputListFile::Write(path, files, out()));
    return path;
  }
  std::vector<std::string> outputs() const {
    auto names = qbase::ListFolder(out());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string scan(const std::string& name) {
    std::string copy = in() + "/" + name + ".tif";
    EXPECT_TRUE(qbase::CopyFile(scans + "/" + name + ".tif", copy, true)) << scans;
    return copy;
  }

  std::string scans;
  qbase::testing::ScopedHome home;
};

// Deskew and the speckle filter at its default sizes are on: neither may cost a drawn
// entity of these straight pages.
const char* const kVectorParams =
    "[RAST_EDIT]\nHORIVERT=ON\nFILTER=ON\nVECT=ON\n[VECT_EDIT]\nOUTTYPE=0\nCNVMODE=0\nGAP=ON\nCNVUNIT=0\n";

TEST_F(Acceptance, GoodScansGiveRastersAndDrawingsAndBadFilesAreNamed) {
  const std::vector<std::string> good = {"scan_200_clean",    "scan_300_speckled", "scan_400_clean",
                                         "scan_200_speckled", "scan_300_clean",    "scan_400_speckled"};
  std::vector<std::string> files;
  for (const std::string& name : good) files.push_back(scan(name));
  // A zero-byte file, a cut G4 scan, a text file named .tif and a missing entry.
  ASSERT_TRUE(qbase::WriteFileSafely(in() + "/empty.tif", ""));
  std::string cut = qbase::ReadWholeFile(scans + "/scan_200_clean.tif").value_or("");
  ASSERT_TRUE(qbase::WriteFileSafely(in() + "/cut.tif", cut.substr(0, cut.size() / 2)));
  ASSERT_TRUE(qbase::WriteFileSafely(in() + "/text.tif", "this is not a scan\n"));
  const std::vector<std::string> bad = {"empty.tif", "cut.tif", "text.tif", "gone.tif"};
  for (const std::string& name : bad) files.push_back(in() + "/" + name);

  ChildRun run = RunPlenmarch({params(kVectorParams), list(files)}, in() + "/run");
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  std::vector<std::string> expected;
  for (const std::string& name : good) {
    expected.push_back(name + ".dxf");
    expected.push_back(name + ".tif");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(outputs(), expected) << run.errors;
  for (const std::string& name : bad) EXPECT_NE(run.errors.find(name), std::string::npos) << name << "\n" << run.errors;

  for (const std::string& name : good) {
    SCOPED_TRACE(name);
    // The straight clean pages come out of deskew and speckle removal untouched.
    if (name.find("clean") != std::string::npos) {
      EXPECT_TRUE(SamePixels(scans + "/" + name + ".tif", out() + "/" + name + ".tif"));
    }
    const int dpi = std::stoi(name.substr(5, 3));
    const double heightPx = std::round(90.0 / 25.4 * dpi);
    quillarc::testing::EzdxfDump dump = quillarc::testing::ReadWithEzdxf(out() + "/" + name + ".dxf");
    EXPECT_EQ(dump.errors, 0) << ::testing::PrintToString(dump.messages);
    EXPECT_EQ(dump.fixes, 0) << ::testing::PrintToString(dump.messages);
    const Geometry geometry = FromDxf(dump, dpi, heightPx);
    int found = 0, total = 0;
    for (const Truth& t : ReadTruth(scans + "/" + name + ".truth")) {
      const std::size_t parts = t.kind == "line" || t.kind == "polyline" ? t.points.size() - 1 : 1;
      for (std::size_t i = 0; i < parts; ++i, ++total) found += Found(t, i, geometry);
    }
    std::printf("%s: %d of %d drawn entities given back\n", name.c_str(), found, total);
    EXPECT_GE(100.0 * found / std::max(total, 1), 90.0) << found << " of " << total << " found";
  }

  // The same list without the bad files converts everything.
  files.resize(good.size());
  run = RunPlenmarch({params(kVectorParams), list(files)}, in() + "/run");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
}

TEST_F(Acceptance, TheCadFormatGivesOneDrawingPerScan) {
  const std::vector<std::string> good = {"scan_200_clean", "scan_400_speckled"};
  std::vector<std::string> files;
  for (const std::string& name : good) files.push_back(scan(name));
  std::string settings = kVectorParams;
  settings.replace(settings.find("OUTTYPE=0"), 9, "OUTTYPE=4");
  const ChildRun run = RunPlenmarch({params(settings), list(files)}, in() + "/run");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(outputs(), (std::vector<std::string>{"scan_200_clean.piw", "scan_200_clean.tif", "scan_400_speckled.piw",
                                                 "scan_400_speckled.tif"}))
      << run.errors;
  for (const std::string& name : good) {
    SCOPED_TRACE(name);
    const int dpi = std::stoi(name.substr(5, 3));
    const Geometry geometry = FromPiw(out() + "/" + name + ".piw", dpi, std::round(90.0 / 25.4 * dpi));
    int found = 0, total = 0;
    for (const Truth& t : ReadTruth(scans + "/" + name + ".truth")) {
      const std::size_t parts = t.kind == "line" || t.kind == "polyline" ? t.points.size() - 1 : 1;
      for (std::size_t i = 0; i < parts; ++i, ++total) found += Found(t, i, geometry);
    }
    EXPECT_GE(100.0 * found / std::max(total, 1), 90.0) << found << " of " << total << " found";
  }
}

TEST_F(Acceptance, ABadParameterFileTouchesNothing) {
  const std::string file = scan("scan_200_clean");
  ASSERT_TRUE(qbase::WriteFileSafely(out() + "/scan_200_clean.tif", "old"));
  ChildRun run = RunPlenmarch({params("[RAST_EDIT]\nDPI=ON\nDPIVAL=1\n"), list({file})}, in() + "/run");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.errors.find("DPIVAL"), std::string::npos) << run.errors;
  EXPECT_EQ(outputs(), std::vector<std::string>{"scan_200_clean.tif"});
  EXPECT_EQ(qbase::ReadWholeFile(out() + "/scan_200_clean.tif"), "old");
}

}  // namespace
}  // namespace plenmarch
