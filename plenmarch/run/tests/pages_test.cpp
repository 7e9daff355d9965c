// The program as a child process over what a page can be: multi-page TIFF files whose chain
// of pages breaks off, blank and inverted pages, a page that takes longer than the progress
// interval; and the README's scale-out recipes run as written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "childrun.h"
#include "exchange/ezdxf_dump.h"
#include "plenmarch/batchsettings.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/test_home.h"
#include "qimaging/tiffpages.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"

namespace plenmarch {
namespace {

namespace fs = std::filesystem;
using testing::ChildRun;

// The README's layer settings: one layer per page, named LAYER1, LAYER2, ...
constexpr char kLayerParams[] =
    "[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n[VECT_EDIT]\nOUTTYPE=0\nCNVMODE=0\nCNVTYPE=1\nENABLELAYER=ON\n";

// A 200 dpi page, blank or with lines (a page number of short strokes tells pages apart),
// or inverted: black with the lines white.
enum class Ink { kLines, kBlank, kInverted };
rastkit::OwnedImage MakePage(int number, Ink ink, int columns = 400, int rows = 300) {
  rastkit::OwnedImage image(rastAllocImage(rows, columns));
  rastSetImageDPI(image.get(), 200, 200);
  rastGC gc = rastAllocGC();
  if (ink == Ink::kInverted) {
    const gExtents all{0, 0, double(columns), double(rows)};
    rastDrawFilledRectangle(image.get(), &all, gc);
    rastSetGCColor(gc, 0);
  }
  rastSetGCLineWidth(gc, 3);
  if (ink != Ink::kBlank) {
    for (const gLine& l : {gLine{20, 20, double(columns) - 20, 20}, gLine{20, 20, 20, double(rows) - 20},
                           gLine{20, double(rows) - 20, double(columns) - 20, double(rows) - 20}})
      rastLine(image.get(), &l, gc);
    for (int k = 0; k < number; ++k) {
      const gLine stroke{60.0 + 30 * k, 80, 60.0 + 30 * k, 200};
      rastLine(image.get(), &stroke, gc);
    }
  }
  rastFreeGC(gc);
  return image;
}

bool ExportPage(const std::string& path, rastImage image) {
  std::FILE* file = std::fopen(qbase::NativePath(path).c_str(), "wb");
  const bool ok = file && rastExportImage(file, image, 10, nullptr, nullptr, nullptr);
  if (file) std::fclose(file);
  return ok;
}

// A TIFF of the pages, in order.
bool WritePageFile(const std::string& path, const std::vector<Ink>& pages) {
  if (!ExportPage(path, MakePage(1, pages[0]).get())) return false;
  const std::string one = path + ".page.tif";
  for (std::size_t i = 1; i < pages.size(); ++i)
    if (!ExportPage(one, MakePage(int(i) + 1, pages[i]).get()) || !qimaging::AppendTiffPages(path, one, 1, 1))
      return false;
  qbase::RemoveFile(one);
  return true;
}

// The offsets of a little-endian TIFF's directories, along its chain.
std::vector<std::size_t> ChainOffsets(const std::string& bytes) {
  auto u = [&](std::size_t at, int n) {
    std::size_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
  };
  std::vector<std::size_t> offsets;
  for (std::size_t at = u(4, 4); at != 0 && at + 2 <= bytes.size(); at = u(at + 2 + 12 * u(at, 2), 4))
    offsets.push_back(at);
  return offsets;
}

// The layers (decoded) that hold entities in a DXF as ezdxf reads it; its audit must pass.
std::set<std::string> LayersWithEntities(const std::string& dxf) {
  const quillarc::testing::EzdxfDump dump = quillarc::testing::ReadWithEzdxf(dxf);
  EXPECT_EQ(dump.errors, 0) << dxf;
  std::set<std::string> layers;
  for (const auto& e : dump.entities) {
    std::string name;
    for (std::size_t i = 0; i + 1 < e[1].size(); i += 2) name += char(std::stoi(e[1].substr(i, 2), nullptr, 16));
    layers.insert(name);
  }
  return layers;
}

class Pages : public testing::ProgramFolders {
 public:
  void Fresh() {
    fs::remove_all(home.data() / "in");
    fs::remove_all(home.data() / "out");
    ASSERT_TRUE(qbase::CreateFolder(in()) && qbase::CreateFolder(out()));
  }
  // Runs plenmarch on the one input with the parameters.
  ChildRun Convert(const std::string& input, const std::string& params, std::vector<std::string> env = {},
                   const testing::SignalWhen& signal = {}) {
    const std::string paramFile = qbase::SystemPath(home.root() / "params.ini");
    const std::string listFile = qbase::SystemPath(home.root() / "list.lst");
    EXPECT_TRUE(qbase::WriteFileSafely(paramFile, params));
    EXPECT_TRUE(CInputListFile::Write(listFile, {input}, out()));
    env.insert(env.end(), {"LC_ALL=C", "LANG=C"});
    return testing::RunPlenmarch({paramFile, listFile}, qbase::SystemPath(home.root() / "run"), env, 120, signal);
  }
};

std::string Utf8(const std::string& cp932) { return qbase::ToUtf8(cp932); }

// A three-page file converts every page, one page a layer; where its chain of pages breaks
// off, the message names the page and why, the pages before it are converted, and the file
// is "partly converted" (exit 1), never "converted".
TEST_F(Pages, EveryPageConvertsOrThePageThatDoesNotReadIsNamed) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& bytes, const std::vector<std::size_t>& dirs)> cut;
    int pages;  // pages converted
    std::vector<std::string> said;
  };
  auto firstLink = [](const std::string& b, std::size_t dir) {
    return dir + 2 + 12 * (static_cast<unsigned char>(b[dir]) | static_cast<unsigned char>(b[dir + 1]) << 8);
  };
  const std::string partlyOne = "partly converted, page 1 only (";
  const Case cases[] = {
      {"whole", [](const std::string& b, auto&) { return b; }, 3, {"a.tif: converted ("}},
      {"second directory cut by the file's end",
       [](const std::string& b, const std::vector<std::size_t>& d) { return b.substr(0, d[1] + 40); },
       1,
       {Utf8("a.tif: ページを読み込むことができません（2ページ目から先: "
             "ファイルがTIFFのディレクトリの途中で終わっています。読み込めた1ページだけを変換します）"),
        partlyOne}},
      {"second directory past the end",
       [&](std::string b, const std::vector<std::size_t>& d) {
         const std::size_t link = firstLink(b, d[0]);
         b[link + 2] = '\x7f';  // the link now points about 8 MB further
         return b;
       },
       1,
       {Utf8("2ページ目から先: TIFFのディレクトリの位置がファイルの終わりより先です"), partlyOne}},
      {"a wrong count in the second directory",
       [](std::string b, const std::vector<std::size_t>& d) {
         b[d[1] + 2 + 4] = 4;  // its first entry (ImageWidth) claims four values
         return b;
       },
       1,
       {Utf8("2ページ目から先: TIFFのディレクトリが壊れています"), partlyOne}},
      {"third directory cut",
       [](const std::string& b, const std::vector<std::size_t>& d) { return b.substr(0, d[2] + 40); },
       2,
       {Utf8("3ページ目から先"), "partly converted, pages 1 to 2 (",
        "1 file: 0 converted, 1 partly converted, 0 failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const std::string input = in() + "/a.tif";
    ASSERT_TRUE(WritePageFile(input, {Ink::kLines, Ink::kLines, Ink::kLines}));
    const std::string bytes = qbase::ReadWholeFile(input).value_or("");
    const std::vector<std::size_t> dirs = ChainOffsets(bytes);
    ASSERT_EQ(dirs.size(), 3u);
    ASSERT_TRUE(qbase::WriteFileSafely(input, c.cut(bytes, dirs)));

    const ChildRun run = Convert(input, kLayerParams);
    EXPECT_EQ(run.exitCode, c.pages == 3 ? 0 : 1) << run.errors;
    for (const std::string& text : c.said)
      EXPECT_NE(run.errors.find(text), std::string::npos) << text << "\n" << run.errors;
    if (c.pages < 3) {
      EXPECT_EQ(run.errors.find(": converted ("), std::string::npos) << run.errors;
      EXPECT_EQ(run.errors.find(Utf8("ファイルを読み込むことができません")), std::string::npos) << run.errors;
    }
    ASSERT_EQ(outputs(), (std::vector<std::string>{"a.dxf", "a.tif"})) << run.errors;
    EXPECT_EQ(qimaging::TiffPageCount(out() + "/a.tif"), c.pages);
    std::set<std::string> layers;
    for (int p = 1; p <= c.pages; ++p) layers.insert("LAYER" + std::to_string(p));
    EXPECT_EQ(LayersWithEntities(out() + "/a.dxf"), layers);
  }
}

// A blank page is said to be blank: in a multi-page file its layer stays empty and the
// other pages' vectors are written; a file of one blank page gets no DXF and says why. A
// page that is mostly ink is warned of as inverted as soon as it is read.
TEST_F(Pages, BlankAndInvertedPagesAreSaidAndABlankPageKeepsTheOthersVectors) {
  struct Case {
    const char* name;
    std::vector<Ink> pages;
    const char* params;
    int exitCode;
    std::vector<std::string> said;
    std::vector<std::string> outputs;
    std::set<std::string> layers;  // holding entities
  };
  const Case cases[] = {
      {"a blank second page",
       {Ink::kLines, Ink::kBlank, Ink::kLines},
       kLayerParams,
       0,
       {"a.tif: blank (page 2): no ink, its layer holds no vectors", "a.tif: converted ("},
       {"a.dxf", "a.tif"},
       {"LAYER1", "LAYER3"}},
      {"one blank page",
       {Ink::kBlank},
       kLayerParams,
       1,
       {"a.tif: " + Utf8("白紙です。ベクタファイルは作りません（黒画素がありません）"),
        "a.tif: failed, raster written ("},
       {"a.tif"},
       {}},
      {"an inverted page",
       {Ink::kInverted},
       "[RAST_EDIT]\nHORIVERT=OFF\n",
       0,
       {"a.tif: warning: ink covers 9", " % of the page: it looks inverted (white on black)"},
       {"a.tif"},
       {}},
      {"an inverted third page",
       {Ink::kLines, Ink::kLines, Ink::kInverted},
       "[RAST_EDIT]\nHORIVERT=OFF\n",
       0,
       {"a.tif: warning (page 3): ink covers "},
       {"a.tif"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const std::string input = in() + "/a.tif";
    ASSERT_TRUE(WritePageFile(input, c.pages));
    const ChildRun run = Convert(input, c.params);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    for (const std::string& text : c.said)
      EXPECT_NE(run.errors.find(text), std::string::npos) << text << "\n" << run.errors;
    EXPECT_EQ(run.errors.find("inverted") != std::string::npos, c.pages.back() == Ink::kInverted) << run.errors;
    EXPECT_EQ(outputs(), c.outputs) << run.errors;
    if (!c.layers.empty()) {
      EXPECT_EQ(LayersWithEntities(out() + "/a.dxf"), c.layers);
    }
  }
}

// Appends a page to a TIFF through libtiff: bilevel (the bits of MakePage's image) or, for
// colour, an 8-bit RGB page of the same size; orientation is the tag's value (1 the plain).
bool AppendRawPage(const std::string& path, int number, bool colour, int orientation = 1) {
  TIFFErrorHandler quiet = TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(qbase::NativePath(path).c_str(), qbase::IsFile(path) ? "a" : "w");
  TIFFSetWarningHandler(quiet);
  if (!tif) return false;
  constexpr std::uint32_t kWidth = 400, kHeight = 300;
  rastkit::OwnedImage page = MakePage(number, Ink::kLines);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, colour ? 8 : 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  bool ok = true;
  std::vector<unsigned char> row(colour ? kWidth * 3 : kWidth / 8);
  for (std::uint32_t y = 0; ok && y < kHeight; ++y) {
    std::fill(row.begin(), row.end(), colour ? 255 : 0);
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const gPoint at{double(x), double(y)};
      if (!rastPixelIsBlack(page.get(), &at)) continue;
      if (colour)
        row[x * 3] = 200, row[x * 3 + 1] = row[x * 3 + 2] = 0;
      else
        row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  ok = TIFFWriteDirectory(tif) == 1 && ok;
  TIFFClose(tif);
  return ok;
}

// A colour page among bilevel pages is named as colour and left out as a page past a break
// is: the other pages are converted, raster page n with LAYERn (the scan's page 3 is both
// page 2, and the log says so), and the file is "partly converted" (exit 1). A file of
// colour pages only fails whole, named as colour.
TEST_F(Pages, AColourPageAmongBilevelPagesIsNamedAndTheOthersConvert) {
  const std::string input = in() + "/a.tif";
  for (int page = 1; page <= 3; ++page) ASSERT_TRUE(AppendRawPage(input, page, page == 2));
  const std::string bytes = qbase::ReadWholeFile(input).value_or("");
  ChildRun run = Convert(input, kLayerParams);
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  const std::string named = "a.tif: " + Utf8("ページを読み込むことができません（2ページ目: カラー画像です");
  EXPECT_NE(run.errors.find(named), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("a.tif: partly converted, without page 2 ("), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("1 file: 0 converted, 1 partly converted, 0 failed"), std::string::npos) << run.errors;
  ASSERT_EQ(outputs(), (std::vector<std::string>{"a.dxf", "a.tif"}));
  EXPECT_EQ(qimaging::TiffPageCount(out() + "/a.tif"), 2);
  EXPECT_EQ(LayersWithEntities(out() + "/a.dxf"), (std::set<std::string>{"LAYER1", "LAYER2"}));
  EXPECT_NE(run.errors.find("a.tif: note (page 3): is the raster's page 2 and LAYER2\n"), std::string::npos)
      << run.errors;
  EXPECT_EQ(qbase::ReadWholeFile(input), bytes);

  Fresh();
  for (int page = 1; page <= 2; ++page) ASSERT_TRUE(AppendRawPage(input, page, true));
  run = Convert(input, kLayerParams);
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find("a.tif: " + Utf8("ファイルを読み込むことができません（カラー画像です")), std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("a.tif: failed ("), std::string::npos) << run.errors;
  EXPECT_EQ(outputs(), std::vector<std::string>{});
}

// A one-page scan whose output name holds a six-page TIFF becomes its page 7, and its
// vectors go on LAYER7, as page 7 of a scan's would; the log names both.
TEST_F(Pages, APageAppendedToAMultiPageOutputTakesThatPagesLayer) {
  const std::string input = in() + "/a.tif";
  ASSERT_TRUE(WritePageFile(input, {Ink::kLines}));
  ASSERT_TRUE(WritePageFile(out() + "/a.tif", std::vector<Ink>(6, Ink::kLines)));
  const ChildRun run = Convert(input, kLayerParams);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.errors.find("a.tif: note: appended as page 7 of " + out() + "/a.tif, its vectors on LAYER7\n"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(qimaging::TiffPageCount(out() + "/a.tif"), 7);
  EXPECT_EQ(LayersWithEntities(out() + "/a.dxf"), std::set<std::string>{"LAYER7"});
}

// A TIFF of `count` grey pages of side x side pixels, uncompressed: an output large enough
// that adding a page to it takes a while.
bool WriteGreyPages(const std::string& path, int count, std::uint32_t side) {
  TIFF* tif = TIFFOpen(qbase::NativePath(path).c_str(), "w");
  if (!tif) return false;
  const std::vector<unsigned char> row(side, 0x80);
  bool ok = true;
  for (int page = 0; ok && page < count; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    for (std::uint32_t y = 0; ok && y < side; ++y)
      ok = TIFFWriteScanline(tif, const_cast<unsigned char*>(row.data()), y, 0) == 1;
    ok = ok && TIFFWriteDirectory(tif) == 1;
  }
  TIFFClose(tif);
  return ok;
}

// The hidden names in the output folder, but the runs' lock file.
std::vector<std::string> HiddenNames(const std::string& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : qbase::ListFolder(folder))
    if (name.starts_with(".") && name != ".plenmarch.lock") hidden.push_back(name);
  std::sort(hidden.begin(), hidden.end());
  return hidden;
}

// A run killed outright while it adds a page to a large multi-page output leaves its
// temporaries (a copy of the output, a joined file); the next run into the folder removes
// them, at whatever moment the kill came.
TEST_F(Pages, ARunKilledWhileAppendingLeavesNothingAfterTheNextRun) {
  const std::string input = in() + "/a.tif", target = out() + "/a.tif";
  ASSERT_TRUE(WritePageFile(input, {Ink::kLines}));
  const std::string params = "[RAST_EDIT]\nHORIVERT=OFF\nVECT=OFF\n";
  for (const int afterMs : {0, 50, 200}) {
    SCOPED_TRACE(afterMs);
    ASSERT_TRUE(WriteGreyPages(target, 6, 3000));
    const ChildRun killed =
        Convert(input, params, {"PLENMARCH_PROGRESS_INTERVAL=0.005"}, {SIGKILL, "saving the raster", afterMs});
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << killed.errors;
    const ChildRun next = Convert(input, params);
    EXPECT_EQ(next.exitCode, 0) << killed.errors << next.errors;
    EXPECT_EQ(HiddenNames(out()), std::vector<std::string>{});
    EXPECT_EQ(outputs().size(), 1u);
    EXPECT_EQ(qimaging::TiffPageCount(target), 7) << next.errors;
  }
}

// What a killed run leaves (its hidden temporaries and those of their replaces) goes with
// the next run, however new, but only while no other run works in the folder: a run's claim
// in the lock file, or a writer's lock on its temporary, keeps them.
TEST_F(Pages, LeftoversGoOnlyWhenNoOtherRunLives) {
  const std::string input = in() + "/a.tif";
  ASSERT_TRUE(WritePageFile(input, {Ink::kLines}));
  const std::string params = "[RAST_EDIT]\nHORIVERT=OFF\nVECT=OFF\n";
  const std::vector<std::string> left = {".plenmarch-0123abcd.dxf", ".plenmarch-0123abcd.tmp",
                                         ".~.plenmarch-0123abcd.tmp.89abcdef.tmp"};
  const std::string live = ".~.plenmarch-4567cdef.tmp.0badf00d.tmp";
  for (const std::string& name : left) ASSERT_TRUE(qbase::WriteFileSafely(out() + "/" + name, "left"));
  ASSERT_TRUE(qbase::WriteFileSafely(out() + "/" + live, "live"));
  const int liveFd = ::open(qbase::NativePath(out() + "/" + live).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);
  // Another run's claim on one output name.
  const int lockFd = ::open(qbase::NativePath(out() + "/.plenmarch.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  struct flock claim {};
  claim.l_type = F_WRLCK;
  claim.l_whence = SEEK_SET;
  claim.l_start = 12345;
  claim.l_len = 1;
  ASSERT_EQ(::fcntl(lockFd, F_OFD_SETLK, &claim), 0);

  ChildRun run = Convert(input, params);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(HiddenNames(out()), (std::vector<std::string>{left[0], left[1], live}));

  ::close(lockFd);
  run = Convert(input, params);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(HiddenNames(out()), std::vector<std::string>{live});
  ::close(liveFd);
}

// A page whose orientation tag says it is to be shown turned is converted as stored, and
// the log says so with the tag's meaning; the plain tag says nothing.
TEST_F(Pages, AnOrientationTagIsNamed) {
  const std::string input = in() + "/a.tif";
  for (int orientation : {6, 8, 1}) {
    SCOPED_TRACE(orientation);
    Fresh();
    ASSERT_TRUE(AppendRawPage(input, 1, false, orientation));
    const ChildRun run = Convert(input, kLayerParams);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::string said = "a.tif: warning: the TIFF's orientation tag is " + std::to_string(orientation) + " (";
    EXPECT_EQ(run.errors.find(said) != std::string::npos, orientation != 1) << run.errors;
    EXPECT_EQ(run.errors.find("orientation tag") != std::string::npos, orientation != 1) << run.errors;
    EXPECT_EQ(outputs(), (std::vector<std::string>{"a.dxf", "a.tif"}));
  }
}

// A file whose work takes longer than the progress interval (set small here) gets progress
// lines while it is in work, each naming the file, its step and the time so far.
TEST_F(Pages, WorkLongerThanTheProgressIntervalPrintsProgressLines) {
  const std::string input = in() + "/big.tif";
  rastkit::OwnedImage page(rastAllocImage(1600, 2000));
  rastSetImageDPI(page.get(), 200, 200);
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 3);
  for (int k = 0; k < 40; ++k) {
    const gLine across{20, 30.0 + 38 * k, 1980, 40.0 + 38 * k}, down{30.0 + 48 * k, 20, 45.0 + 48 * k, 1580};
    rastLine(page.get(), &across, gc);
    rastLine(page.get(), &down, gc);
  }
  rastFreeGC(gc);
  ASSERT_TRUE(ExportPage(input, page.get()));
  const ChildRun run = Convert(input, kLayerParams, {"PLENMARCH_PROGRESS_INTERVAL=0.02"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  // "plenmarch: 1/1 <path>/big.tif: <step>[, x %] (t.t s in work)"
  const std::string end = " s in work)";
  int lines = 0;
  std::istringstream said(run.errors);
  for (std::string line; std::getline(said, line);)
    lines += line.rfind("plenmarch: 1/1 ", 0) == 0 && line.find("/big.tif: ") != std::string::npos &&
             line.size() > end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
  EXPECT_GE(lines, 2) << run.errors;
  EXPECT_NE(run.errors.find("big.tif: vectorising"), std::string::npos) << run.errors;
}

// A shell script run in a folder as a user runs the README's recipes: plenmarch's folder
// first on PATH, a home of its own in the folder, no display; standard output and error
// together.
ChildRun RunScript(const std::string& script, const fs::path& folder, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    bool dropped = false;
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "PATH=", "HOME=", "XDG_CONFIG_HOME=",
                             "XDG_DATA_HOME=", "QUILLARCH_HOME="})
      dropped = dropped || v.rfind(name, 0) == 0;
    if (!dropped) env.push_back(v);
  }
  const char* path = std::getenv("PATH");
  env.push_back("PATH=" + fs::path(PLENMARCH_PROGRAM).parent_path().string() + ":" + (path ? path : "/usr/bin:/bin"));
  fs::create_directories(folder / "home");
  env.push_back("HOME=" + (folder / "home").string());
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  const std::string log = (folder / "script.log").string();
  std::vector<std::string> argv = {"/bin/bash", "-c", script};
  std::vector<char*> argp = testing::ExecVector(argv), envp = testing::ExecVector(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  ChildRun run;
  const int started = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    ADD_FAILURE() << "bash could not be started";
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.output = qbase::ReadWholeFile(log).value_or("");
  return run;
}

// The fenced block of the README that follows the text `after`.
std::string ReadmeBlock(const std::string& readme, const std::string& after, const std::string& fence) {
  const std::size_t at = readme.find(after);
  if (at == std::string::npos) return {};
  const std::size_t open = readme.find(fence + "\n", at);
  if (open == std::string::npos) return {};
  const std::size_t start = open + fence.size() + 1, end = readme.find("\n```", start);
  return end == std::string::npos ? std::string() : readme.substr(start, end + 1 - start);
}

// What the recipes leave in the temporary folder, a path a line: Qt's runtime folder
// ("runtime-<user>", made where no XDG_RUNTIME_DIR is set and kept for the user's later
// programs) aside.
std::string LeftInTemporary(const fs::path& folder) {
  std::string names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("runtime-", 0) != 0) names += entry.path().filename().string() + "\n";
  return names;
}

// The README's recipes with their folders /scans and /tmp made the test's own, in a work
// folder holding the README's params.ini and a folder of small scans.
class ReadmeRecipes : public testing::ProgramFolders {
 public:
  void SetUp() override {
    testing::ProgramFolders::SetUp();
    readme_ = qbase::ReadWholeFile(std::string(QUILLARCH_SOURCE_DIR) + "/README.md").value_or("");
    const std::string params = ReadmeBlock(readme_, "```ini\n; params.ini", "```ini");
    ASSERT_NE(params, "") << "the README shows no params.ini";
    fs::create_directories(scans());
    fs::create_directories(work() / "tmp");
    ASSERT_TRUE(qbase::WriteFileSafely((work() / "params.ini").string(), params));
  }
  fs::path work() const { return home.root() / "work"; }
  fs::path scans() const { return work() / "scans"; }
  // The block of the README after `after`, with the test's folders.
  std::string Recipe(const std::string& after) const {
    std::string text = ReadmeBlock(readme_, after, "```sh");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"/tmp/", (work() / "tmp").string() + "/"},
                                   std::pair<std::string, std::string>{"/scans", scans().string()}})
      for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
  }
  // Writes the scans and answers the outputs they should give, sorted.
  std::vector<std::string> WriteScans(int count) {
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) {
      const std::string name = "plan-" + std::to_string(i);
      EXPECT_TRUE(ExportPage((scans() / (name + ".tif")).string(), MakePage(i % 5, Ink::kLines).get()));
      expected.insert(expected.end(), {name + ".dxf", name + ".tif"});
    }
    std::sort(expected.begin(), expected.end());
    return expected;
  }
  std::vector<std::string> Written() const {
    std::vector<std::string> written = qbase::ListFolder((scans() / "out").string());
    std::sort(written.begin(), written.end());
    return written;
  }

 private:
  std::string readme_;
};

// The GNU parallel recipe as it stands over a dozen scans: every scan converted into the
// folder the recipe makes, every scan's line on the terminal and in the log it keeps,
// parallel's status (where the README says to find it) 0, and no settings folder left.
TEST_F(ReadmeRecipes, GnuParallelOverADozenScans) {
  const std::string recipe = Recipe("Many scans:");
  ASSERT_NE(recipe.find("parallel "), std::string::npos) << "the README shows no GNU parallel recipe";
  const std::vector<std::string> expected = WriteScans(12);
  const ChildRun run = RunScript(recipe + "exit ${PIPESTATUS[0]}\n", work(), {"TMPDIR=" + (work() / "tmp").string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Written(), expected) << run.output;
  EXPECT_EQ(LeftInTemporary(work() / "tmp"), "") << "a settings folder is left";
  for (int i = 0; i < 12; ++i)
    EXPECT_NE(run.output.find("/plan-" + std::to_string(i) + ".tif: converted ("), std::string::npos) << run.output;
  EXPECT_EQ(qbase::ReadWholeFile((work() / "plenmarch.log").string()).value_or(""), run.output);
}

// The Slurm script as each task of its array runs it (in the submission folder, with the
// task's number), over the lists the recipe's lines make of three scans: no empty list is
// made, every scan is converted, and the task left without a list ends quietly.
TEST_F(ReadmeRecipes, SlurmArrayOverAShortList) {
  const std::string recipe = Recipe("Many scans:"), script = Recipe("As a Slurm job array");
  ASSERT_NE(script.find("#SBATCH --array=0-3"), std::string::npos) << "the README shows no Slurm script";
  const std::size_t parallelLine = recipe.find("\nparallel ");
  ASSERT_NE(parallelLine, std::string::npos);
  const std::vector<std::string> expected = WriteScans(3);
  const ChildRun lists = RunScript(recipe.substr(0, parallelLine + 1), work(), {});
  ASSERT_EQ(lists.exitCode, 0) << lists.output;
  ASSERT_TRUE(qbase::WriteFileSafely((work() / "job.sh").string(), script));
  for (int task = 0; task < 4; ++task) {
    SCOPED_TRACE("task " + std::to_string(task));
    const ChildRun run = RunScript(
        "bash job.sh", work(),
        {"SLURM_JOB_ID=77", "SLURM_ARRAY_TASK_ID=" + std::to_string(task), "TMPDIR=" + (work() / "tmp").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LeftInTemporary(work() / "tmp"), "") << "a settings folder is left";
    EXPECT_EQ(run.output.find(": converted (") != std::string::npos, task < 3) << run.output;
  }
  EXPECT_EQ(Written(), expected);
}

}  // namespace
}  // namespace plenmarch
