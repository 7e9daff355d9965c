// The program as a child process over what stands at its output names and what its pages
// are: pages of one scan at different resolutions and sizes, read back from the DXF by ezdxf
// and from the output TIFF by libtiff; symbolic links, FIFOs and an older pair at the output
// names; a stop signal the user's shell ignored.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "childrun.h"
#include "exchange/ezdxf_dump.h"
#include "plenmarch/batchsettings.h"
#include "qbase/cp932.h"
#include "qbase/files.h"

namespace plenmarch::output_names {
namespace {

namespace fs = std::filesystem;
using testing::ChildRun;

std::string Said(const std::string& cp932) { return qbase::ToUtf8(cp932); }

// A name as the DXF dump prints it: its bytes in hexadecimal.
std::string Hex(const std::string& name) {
  std::string hex;
  for (const unsigned char c : name) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  return hex;
}

// One page of a scan: its size in millimetres and resolution, a circle of 30 mm across at
// (100, 100) mm from the top left corner, its stroke 0.5 mm wide.
struct ScanPage {
  double widthMm, heightMm, dpi;
  float yTag = -1;  // the vertical resolution tag when not the dpi
};
constexpr double kCircleX = 100, kCircleY = 100, kRadius = 15, kStroke = 0.5;

bool OnCircle(double x, double y) { return std::abs(std::hypot(x - kCircleX, y - kCircleY) - kRadius) <= kStroke / 2; }

bool WritePages(const std::string& path, const std::vector<ScanPage>& pages,
                const std::function<bool(double, double)>& ink = OnCircle) {
  TIFF* tif = TIFFOpen(qbase::NativePath(path).c_str(), "w");
  if (!tif) return false;
  bool ok = true;
  for (const ScanPage& p : pages) {
    const auto width = static_cast<std::uint32_t>(std::lround(p.widthMm / 25.4 * p.dpi));
    const auto height = static_cast<std::uint32_t>(std::lround(p.heightMm / 25.4 * p.dpi));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(p.dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.yTag >= 0 ? p.yTag : static_cast<float>(p.dpi));
    std::vector<std::uint8_t> row((width + 7) / 8);
    for (std::uint32_t j = 0; ok && j < height; ++j) {
      std::fill(row.begin(), row.end(), 0);
      const double y = (j + 0.5) * 25.4 / p.dpi;
      for (std::uint32_t i = 0; i < width; ++i) {
        const double x = (i + 0.5) * 25.4 / p.dpi;
        if (ink(x, y)) row[i / 8] |= std::uint8_t(0x80 >> (i % 8));
      }
      ok = TIFFWriteScanline(tif, row.data(), j, 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
  }
  TIFFClose(tif);
  return ok;
}

// A page of an output TIFF: its ink and resolution.
struct InkPage {
  std::uint32_t width = 0, height = 0;
  float dpi = 0;
  std::vector<std::vector<std::uint8_t>> rows;
  // Whether ink lies within `within` millimetres of a point in page millimetres, y up from
  // the bottom edge as the DXF holds it.
  bool InkNear(double x, double y, double within) const {
    const double mm = 25.4 / dpi;
    const double ci = x / mm, cj = height - y / mm, r = within / mm;
    for (int j = int(cj - r); j <= int(cj + r); ++j)
      for (int i = int(ci - r); i <= int(ci + r); ++i) {
        if (i < 0 || j < 0 || i >= int(width) || j >= int(height) || std::hypot(i - ci, j - cj) > r) continue;
        if (rows[j][i / 8] & (0x80 >> (i % 8))) return true;
      }
    return false;
  }
};

std::vector<InkPage> ReadPages(const std::string& path) {
  std::vector<InkPage> pages;
  TIFF* tif = TIFFOpen(qbase::NativePath(path).c_str(), "r");
  if (!tif) return pages;
  do {
    InkPage p;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.dpi);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    p.rows.assign(p.height, std::vector<std::uint8_t>(static_cast<std::size_t>(TIFFScanlineSize(tif))));
    for (std::uint32_t j = 0; j < p.height; ++j) {
      TIFFReadScanline(tif, p.rows[j].data(), j, 0);
      if (photometric == PHOTOMETRIC_MINISBLACK)
        for (auto& byte : p.rows[j]) byte = std::uint8_t(~byte);
    }
    pages.push_back(std::move(p));
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return pages;
}

constexpr char kVectorParams[] =
    "[RAST_EDIT]\nHORIVERT=OFF\nFILTER=OFF\nVECT=ON\n[VECT_EDIT]\nOUTTYPE=0\nCNVMODE=0\nCNVTYPE=1\nENABLELAYER=ON\n";

class Outputs : public testing::ProgramFolders {
 public:
  std::string params(const std::string& text = kVectorParams) {
    const std::string path = qbase::SystemPath(home.root() / "params.ini");
    EXPECT_TRUE(qbase::WriteFileSafely(path, text));
    return path;
  }
  std::string list(const std::vector<std::string>& files) {
    const std::string path = qbase::SystemPath(home.root() / "list.lst");
    EXPECT_TRUE(plenmarch::CInputListFile::Write(path, files, out()));
    return path;
  }
  std::string scan(const std::string& name, const std::vector<ScanPage>& pages = {{150, 150, 200}}) {
    const std::string path = in() + "/" + name;
    EXPECT_TRUE(WritePages(path, pages));
    return path;
  }
  ChildRun Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
               const testing::SignalWhen& signal = {}, const std::vector<std::string>& launcher = {}) {
    std::vector<std::string> all = {"LC_ALL=C", "LANG=C"};
    all.insert(all.end(), env.begin(), env.end());
    return testing::RunPlenmarch(args, qbase::SystemPath(home.root() / "run"), all, 300, signal, launcher);
  }
};

// Pages of 300, 200 and 400 dpi (A4, A3, A4) each with its circle: every circle comes back
// 30 mm across and lies on the ink of its own page of the output TIFF.
TEST_F(Outputs, PagesOfDifferentResolutionsLandOnTheirOwnInk) {
  const std::string input = scan("mixed.tif", {{210, 297, 300}, {297, 420, 200}, {210, 297, 400}});
  const ChildRun run = Run({params(), list({input})});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<InkPage> pages = ReadPages(out() + "/mixed.tif");
  ASSERT_EQ(pages.size(), 3u);
  for (const InkPage& p : pages) EXPECT_FLOAT_EQ(p.dpi, 300);
  const quillarc::testing::EzdxfDump dump = quillarc::testing::ReadWithEzdxf(out() + "/mixed.dxf");
  for (std::size_t page = 0; page < 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    int curves = 0;
    for (const auto& e : dump.entities) {
      if ((e[0] != "CIRCLE" && e[0] != "ARC") || e[1] != Hex("LAYER" + std::to_string(page + 1))) continue;
      ++curves;
      const double cx = std::stod(e[4]), cy = std::stod(e[5]), r = std::stod(e[6]);
      EXPECT_NEAR(r, kRadius, 1.0);
      const double from = e[0] == "ARC" ? std::stod(e[7]) : 0, to = e[0] == "ARC" ? std::stod(e[8]) : 360;
      const double sweep = std::fmod(to - from + 360, 360) == 0 ? 360 : std::fmod(to - from + 360, 360);
      for (int k = 0; k <= 8; ++k) {
        const double a = (from + sweep * k / 8) * std::numbers::pi / 180;
        EXPECT_TRUE(pages[page].InkNear(cx + r * std::cos(a), cy + r * std::sin(a), 1.0))
            << e[0] << " at " << cx << ", " << cy << " r " << r;
      }
    }
    EXPECT_GE(curves, 1);
  }
}

// A symbolic link at an output name (to a file outside the folder, dangling, to a folder),
// and a FIFO there: the scan is refused with the link and where it points named, before
// anything is written; the link, its target and the FIFO stay as they were.
TEST_F(Outputs, ALinkOrAFifoAtAnOutputNameIsNeverWrittenThrough) {
  const std::string outside = qbase::SystemPath(home.root() / "outside");
  ASSERT_TRUE(qbase::CreateFolder(outside));
  const std::string victim = outside + "/victim.dxf";
  const std::string input = scan("plan.tif"), paramFile = params(), listFile = list({input});
  struct Case {
    const char* name;
    const char* at;  // the output name
    std::string to;  // where the link points; empty: a FIFO
  };
  const Case cases[] = {
      {"DXF name to a file outside", "plan.dxf", victim},   {"raster name to a file outside", "plan.tif", victim},
      {"DXF name dangling", "plan.dxf", outside + "/none"}, {"raster name dangling", "plan.tif", outside + "/none"},
      {"DXF name to a folder", "plan.dxf", outside},        {"FIFO at the DXF name", "plan.dxf", ""},
      {"FIFO at the raster name", "plan.tif", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(qbase::NativePath(out()));
    ASSERT_TRUE(qbase::CreateFolder(out()));
    ASSERT_TRUE(qbase::WriteFileSafely(victim, "someone else's file\n"));
    const std::string at = out() + "/" + c.at;
    if (c.to.empty())
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    else
      fs::create_symlink(c.to, at);
    const ChildRun run = Run({paramFile, listFile});
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    const std::string reason = c.to.empty() ? Said("名前付きパイプ（FIFO）です")
                                            : Said("シンボリックリンクです（リンク先: ") + c.to + Said("）");
    EXPECT_NE(run.errors.find(at + " " + reason), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("/plan.tif: failed ("), std::string::npos) << run.errors;
    EXPECT_EQ(qbase::ReadWholeFile(victim), "someone else's file\n");
    EXPECT_FALSE(fs::exists(outside + "/none"));
    EXPECT_EQ(outputs(), std::vector<std::string>{c.at}) << "nothing else is written";
    if (!c.to.empty()) {
      EXPECT_EQ(fs::read_symlink(at).string(), c.to);
    }
  }
}

// A new raster never stands beside the DXF of the scan it replaced: a scan whose page is now
// blank (no DXF made) takes the old DXF away and says so, and a run stopped while the raster
// is saved leaves the old DXF only where the old raster stands too.
TEST_F(Outputs, ARasterNeverStandsBesideTheDxfOfAnotherScan) {
  const std::string input = in() + "/s02.tif";
  const std::string old = "0\nSECTION\n0\nEOF\n";
  ASSERT_TRUE(qbase::WriteFileSafely(out() + "/s02.dxf", old));
  ASSERT_TRUE(qbase::WriteFileSafely(out() + "/s02.tif", "the old raster"));
  // A blank page: its raster is written, its DXF is not.
  {
    TIFF* tif = TIFFOpen(qbase::NativePath(input).c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 400), TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 300);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1), TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f), TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
    std::vector<std::uint8_t> row(50, 0);
    for (std::uint32_t j = 0; j < 300; ++j) TIFFWriteScanline(tif, row.data(), j, 0);
    TIFFClose(tif);
  }
  ChildRun run = Run({params(), list({input})});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find("/s02.tif: failed, raster written (the earlier s02.dxf of the replaced raster removed)"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(outputs(), std::vector<std::string>{"s02.tif"});

  // Stopped at the raster's save of a large page, over an older pair.
  ASSERT_TRUE(WritePages(input, {{841, 1189, 200}}));
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_TRUE(qbase::WriteFileSafely(out() + "/s02.dxf", old));
    ASSERT_TRUE(qbase::WriteFileSafely(out() + "/s02.tif", "the old raster"));
    run = Run({params(), list({input})}, {"PLENMARCH_PROGRESS_INTERVAL=0.02"}, {SIGTERM, "saving the raster"});
    const bool newRaster = qbase::ReadWholeFile(out() + "/s02.tif") != "the old raster";
    const bool oldDxf = qbase::ReadWholeFile(out() + "/s02.dxf") == old;
    EXPECT_FALSE(newRaster && oldDxf) << run.errors;
    if (run.errors.find("not converted, raster written without") != std::string::npos) {
      EXPECT_NE(run.errors.find("not converted, raster written without s02.dxf (the earlier s02.dxf of the replaced "
                                "raster removed) (stopped by SIGTERM)"),
                std::string::npos)
          << run.errors;
      EXPECT_FALSE(qbase::PathExists(out() + "/s02.dxf"));
      break;
    }
  }
}

// A memory limit (prlimit --as, ulimit -v) met while the page is vectorised is named as memory
// with the limit, never as a page that makes no line; from the limit where the read fails to
// where the scan converts, every failure says memory, and one of them is the vectorisation's.
TEST_F(Outputs, AMemoryLimitMetWhileVectorisingIsNamedAsMemory) {
  if (testing::kSanitized)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: the build cannot run under RLIMIT_AS";
  // A4 at 300 dpi ruled every 5 mm with circles between: thousands of figures.
  const std::string input = in() + "/ruled.tif";
  ASSERT_TRUE(WritePages(input, {{210, 297, 300}}, [](double x, double y) {
    const double fx = std::fmod(x, 5), fy = std::fmod(y, 5);
    return x > 10 && x < 200 && y > 10 && y < 287 &&
           (fy < 0.4 || (std::abs(std::hypot(fx - 2.5, fy - 2.5) - 1.5) < 0.2 && int(x / 5) % 3 == 0));
  }));
  const std::string paramFile = params(), listFile = list({input});
  int vectorisationFailures = 0, converted = 0;
  for (int megabytes = 90; megabytes <= 200 && converted < 3; ++megabytes) {
    SCOPED_TRACE(megabytes);
    fs::remove_all(qbase::NativePath(out()));
    ASSERT_TRUE(qbase::CreateFolder(out()));
    const ChildRun run =
        Run({paramFile, listFile}, {}, {}, {"/usr/bin/prlimit", "--as=" + std::to_string(megabytes << 20)});
    if (run.exitCode == 127 || run.errors.find("error while loading shared libraries") != std::string::npos) continue;
    EXPECT_EQ(run.errors.find(Said("線も円弧も作れませんでした")), std::string::npos) << run.errors;
    if (run.exitCode == 0) {
      ++converted;
      continue;
    }
    EXPECT_NE(run.errors.find(Said("メモリが足りません。アドレス空間の上限 " + std::to_string(megabytes) + " MB")),
              std::string::npos)
        << run.errors;
    vectorisationFailures += run.errors.find(Said("ベクタ化できませんでした（メモリが足りません")) != std::string::npos;
  }
  EXPECT_GT(converted, 0);
  EXPECT_GT(vectorisationFailures, 0) << "no limit made the vectorisation fail";
}

// A scan tagged with one resolution axis only is measured at it across and down: its circle
// comes back round and 30 mm across.
TEST_F(Outputs, AScanWithOneResolutionAxisIsMeasuredAtItInBoth) {
  // A vertical resolution of 0 (as a scanner's driver leaves it) beside a horizontal one.
  const std::string input = scan("one-axis.tif", {{150, 150, 300, 0.0f}});
  const ChildRun run = Run({params(), list({input})});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  int circles = 0;
  for (const auto& e : quillarc::testing::ReadWithEzdxf(out() + "/one-axis.dxf").entities)
    if (e[0] == "CIRCLE" || e[0] == "ARC") {
      ++circles;
      EXPECT_NEAR(std::stod(e[6]), kRadius, 0.5);
    }
  EXPECT_GE(circles, 1);
}

// Settings files in UTF-16, help that cannot reach standard output and a progress interval
// that is no number are each said as what they are.
TEST_F(Outputs, SettingsAndOutputsThatCannotBeUsedAreNamed) {
  const std::string input = scan("a.tif");
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("[INPUTFILES]\r\nFile0=") + input + "\r\n[OUTPUTPATH]\r\nOUTPATH=" + out() + "\r\n")
    utf16 += c, utf16 += '\0';
  const std::string utf16List = qbase::SystemPath(home.root() / "utf16.lst");
  ASSERT_TRUE(qbase::WriteFileSafely(utf16List, utf16));
  ChildRun run = Run({params(), utf16List});
  EXPECT_EQ(run.exitCode, 2) << run.errors;
  EXPECT_NE(run.errors.find(Said("UTF-16で書かれたファイルです")), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find('\0'), std::string::npos);

  for (const char* option : {"--help", "--version"}) {
    run = Run({option}, {}, {}, {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full"});
    EXPECT_EQ(run.exitCode, 2) << option;
    EXPECT_NE(run.errors.find("cannot write to standard output"), std::string::npos) << run.errors;
  }

  run = Run({params(), list({input})}, {"PLENMARCH_PROGRESS_INTERVAL=abc"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.errors.find("PLENMARCH_PROGRESS_INTERVAL=abc is not a number of seconds"), std::string::npos)
      << run.errors;
}

// nohup ignores SIGHUP, and the run goes on past it to its summary; a SIGINT ignored by the
// shell in a script's background job is left ignored as well.
TEST_F(Outputs, ASignalIgnoredAtTheStartStaysIgnored) {
  std::vector<std::string> scans;
  for (int i = 0; i < 3; ++i) scans.push_back(scan("p" + std::to_string(i) + ".tif", {{420, 297, 300}}));
  const std::vector<std::string> nohup = {"/usr/bin/nohup"},
                                 background = {"/bin/sh", "-c", "trap '' INT; exec \"$0\" \"$@\""};
  for (const auto& [signal, launcher] : {std::pair{SIGHUP, &nohup}, std::pair{SIGINT, &background}}) {
    SCOPED_TRACE(signal);
    fs::remove_all(qbase::NativePath(out()));
    ASSERT_TRUE(qbase::CreateFolder(out()));
    const ChildRun run = Run({params(), list(scans)}, {}, {signal, "plenmarch: 1/3 "}, *launcher);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("plenmarch: 3 files: 3 converted, 0 failed"), std::string::npos) << run.errors;
  }
}

}  // namespace
}  // namespace plenmarch::output_names
