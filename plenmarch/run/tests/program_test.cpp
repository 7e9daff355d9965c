// The program as a user's script runs it, a table of cases: each starts plenmarch as a
// child process (no display, standard input from /dev/null, LC_ALL=C as under cron)
// and checks its exit status, what it says on standard error, the output folder's
// listing, and that no input file changed (checksums before and after).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "childrun.h"
#include "exchange/ezdxf_dump.h"
#include "plenmarch/batchsettings.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/test_home.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"

namespace plenmarch {
namespace {

namespace fs = std::filesystem;
using testing::ChildRun;

// A 200 dpi page of the given size with the lines drawn in, as a TIFF.
bool WriteLinesPage(const std::string& path, int width, int height, int lineWidth, const std::vector<gLine>& lines,
                    double dpi = 200) {
  rastkit::OwnedImage image(rastAllocImage(width, height));
  rastSetImageDPI(image.get(), dpi, dpi);
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, lineWidth);
  for (gLine line : lines) rastLine(image.get(), &line, gc);
  rastFreeGC(gc);
  std::FILE* file = std::fopen(qbase::NativePath(path).c_str(), "wb");
  const bool ok = file && rastExportImage(file, image.get(), 10, nullptr, nullptr, nullptr);
  if (file) std::fclose(file);
  return ok;
}

// A 400 x 300 page at 200 dpi with a line whose height tells pages apart, as a TIFF.
bool WritePage(const std::string& path, int y = 20) {
  return WriteLinesPage(path, 300, 400, 3, {{20, double(y), 380, double(y)}, {20, 20, 20, 280}});
}

// A page of dense diagonal hatching, which codes to hundreds of runs on every row: thirty of
// them take a converter run over a second, where plain pages take a few milliseconds each.
bool WriteHatchedPage(const std::string& path) {
  constexpr int kWidth = 2400, kHeight = 3200, kPitch = 6;
  std::vector<gLine> lines;
  for (int k = 0; k < kWidth + kHeight; k += kPitch)
    lines.push_back({double(k), 0, double(k - kHeight), double(kHeight)});
  return WriteLinesPage(path, kWidth, kHeight, 2, lines);
}

// A 2 x 2 page of 8-bit palette colour, as a TIFF (little-endian, uncompressed).
std::string PaletteTiff() {
  std::string tiff = std::string("II*\0", 4);
  auto u16 = [&tiff](unsigned v) { tiff += char(v & 0xFF), tiff += char(v >> 8); };
  auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
  u32(8);
  const unsigned entries = 10, data = 8 + 2 + entries * 12 + 4, colours = data + 4;
  u16(entries);
  auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) {
    u16(tag), u16(type), u32(count), type == 3 && count == 1 ? (u16(value), u16(0)) : u32(value);
  };
  entry(256, 3, 1, 2), entry(257, 3, 1, 2), entry(258, 3, 1, 8), entry(259, 3, 1, 1), entry(262, 3, 1, 3);
  entry(273, 4, 1, data), entry(277, 3, 1, 1), entry(278, 3, 1, 2), entry(279, 4, 1, 4), entry(320, 3, 768, colours);
  u32(0);
  tiff += std::string("\0\1\2\3", 4);
  for (unsigned i = 0; i < 768; ++i) u16((i % 256) * 257);
  return tiff;
}

// Every file under a folder (relative name) with a checksum of its bytes.
std::map<std::string, std::size_t> Checksums(const fs::path& folder) {
  std::map<std::string, std::size_t> sums;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      sums[fs::relative(entry.path(), folder).string()] =
          std::hash<std::string>{}(qbase::ReadWholeFile(qbase::SystemPath(entry.path())).value_or(""));
  return sums;
}

class Program : public testing::ProgramFolders {
 public:
  std::string scan(const std::string& name, int y = 20) {
    const std::string path = in() + "/" + name;
    qbase::CreateFolderTree(qbase::FolderOf(path));
    EXPECT_TRUE(WritePage(path, y)) << path;
    return path;
  }
  std::string params(const std::string& text = "[RAST_EDIT]\nHORIVERT=OFF\n") {
    const std::string path = qbase::SystemPath(home.root() / "params.ini");
    EXPECT_TRUE(qbase::WriteFileSafely(path, text));
    return path;
  }
  std::string list(const std::vector<std::string>& files, const std::string& folder = {}) {
    const std::string path = qbase::SystemPath(home.root() / "list.lst");
    EXPECT_TRUE(CInputListFile::Write(path, files, folder.empty() ? out() : folder));
    return path;
  }
  ChildRun Run(const std::vector<std::string>& args) {
    return testing::RunPlenmarch(args, qbase::SystemPath(home.root() / "run"), {"LC_ALL=C", "LANG=C"}, 120);
  }
};

// Texts of the program (CP932 here) as they reach a terminal under LC_ALL=C: UTF-8.
std::string Said(const std::string& cp932) { return qbase::ToUtf8(cp932); }

struct Case {
  const char* name;
  // Makes the case's files; the program's arguments.
  std::function<std::vector<std::string>(Program&)> setUp;
  int exitCode;
  std::vector<std::string> said;  // each must be on standard error (or standard output)
  std::vector<std::string> outputs;
};

// Runs each case in fresh input and output folders.
template <std::size_t N>
void RunCases(Program& p, const Case (&cases)[N]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(p.home.data() / "in");
    fs::remove_all(p.home.data() / "out");
    ASSERT_TRUE(qbase::CreateFolder(p.in()) && qbase::CreateFolder(p.out()));
    const std::vector<std::string> args = c.setUp(p);
    const auto before = Checksums(p.home.data() / "in");
    const ChildRun run = p.Run(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    for (const std::string& text : c.said)
      EXPECT_NE((run.errors + run.output).find(text), std::string::npos) << text << "\n" << run.errors << run.output;
    std::vector<std::string> expected = c.outputs;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(p.outputs(), expected);
    EXPECT_EQ(Checksums(p.home.data() / "in"), before);
  }
}

TEST_F(Program, EachUsersMistakeIsRefusedOrReportedAndNoInputChanges) {
  const Case cases[] = {
      {"help", [](Program&) { return std::vector<std::string>{"--help"}; }, 0, {"Usage: plenmarch PARAMS LIST"}, {}},
      {"version", [](Program&) { return std::vector<std::string>{"--version"}; }, 0, {"plenmarch (Quillarch) "}, {}},
      {"window without a display",
       [](Program&) { return std::vector<std::string>{}; },
       2,
       {"plenmarch: no display to open"},
       {}},
      {"an empty list",
       [](Program& p) {
         p.scan("a.tif");
         return std::vector<std::string>{p.params(), p.list({})};
       },
       2,
       {"list.lst: " + Said("入力ﾌｧｲﾙﾘｽﾄに変換するﾌｧｲﾙがありません。"), "[INPUTFILES]"},
       {}},
      {"a switch set to 1",
       [](Program& p) {
         return std::vector<std::string>{p.params("[RAST_EDIT]\nHORIVERT=OFF\nVECT=1\n"), p.list({p.scan("a.tif")})};
       },
       2,
       {"params.ini: " + Said("スイッチの値は"), "[RAST_EDIT] VECT=1"},
       {}},
      {"a value with a comment after it, and one out of range",
       [](Program& p) {
         return std::vector<std::string>{
             p.params("[RAST_EDIT]\nHORIVERT=OFF   ; straight\nDPI=ON\nDPIVAL=5000 ; 30 to 2000\n"),
             p.list({p.scan("a.tif")})};
       },
       2,
       {"params.ini: " + Said("解像度は、30から2000を設定してください。"), "[RAST_EDIT] DPIVAL=5000"},
       {}},
      {"an output type without a writer",
       [](Program& p) {
         return std::vector<std::string>{p.params("[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n[VECT_EDIT]\nOUTTYPE=1\n"),
                                         p.list({p.scan("a.tif")})};
       },
       2,
       {Said("出力ファイル形式は、 0:R14 DXF/2:R12J DXF/4:PIW のいずれか"), "[VECT_EDIT] OUTTYPE=1",
        Said("DWG変換プログラムがありません（探した場所: "), Said("adinit.dat、PATH上のdxf2dwg）")},
       {}},
      {"a missing list",
       [](Program& p) {
         return std::vector<std::string>{p.params(), p.in() + "/none.lst"};
       },
       2,
       {"/none.lst: " + Said("入力ﾌｧｲﾙﾘｽﾄﾌｧｲﾙが見つかりません。")},
       {}},
      {"an output folder that is not there",
       [](Program& p) {
         return std::vector<std::string>{p.params(), p.list({p.scan("a.tif")}, p.in() + "/gone")};
       },
       2,
       {"list.lst: " + Said("出力先が見つかりません。"), "/in/gone"},
       {}},
      {"an output folder that is a file",
       [](Program& p) {
         return std::vector<std::string>{p.params(), p.list({p.scan("a.tif")}, p.scan("b.tif"))};
       },
       2,
       {"list.lst: " + Said("出力先がフォルダではありません。"), "/in/b.tif"},
       {}},
      {"an unknown option",
       [](Program&) { return std::vector<std::string>{"--bogus"}; },
       2,
       {"plenmarch: unknown option \"--bogus\"", "Usage: plenmarch PARAMS LIST"},
       {}},
      {"help with more after it",
       [](Program&) {
         return std::vector<std::string>{"--help", "extra"};
       },
       2,
       {"unknown option \"--help\"", "Usage: plenmarch PARAMS LIST"},
       {}},
      {"a third argument",
       [](Program& p) {
         return std::vector<std::string>{p.params(), p.list({p.scan("a.tif")}), "more"};
       },
       2,
       {"too many arguments", "Usage: plenmarch PARAMS LIST"},
       {}},
      {"a name code page 932 cannot write",
       [](Program& p) {
         const std::string page = p.scan("page.tif");
         fs::rename(qbase::NativePath(page), qbase::NativePath(p.in()) / "kin\xC3\xBC.tif");
         const std::string path = qbase::SystemPath(p.home.root() / "utf8.lst");
         EXPECT_TRUE(qbase::WriteFileSafely(
             path, "[INPUTFILES]\nFile0=" + qbase::ToUtf8(p.in()) +
                       "/kin\xC3\xBC.tif\n[OUTPUTPATH]\nOUTPATH=" + qbase::ToUtf8(p.out()) + "\n"));
         return std::vector<std::string>{p.params(), path};
       },
       1,
       {Said("コードページ932（シフトJIS）で書けない文字があります"), "1 file: 0 raster only, 1 failed"},
       {}},
      {"the scans' own folder as output",
       [](Program& p) {
         const std::string a = p.scan("a.tif");
         return std::vector<std::string>{p.params(), p.list({a}, p.in())};
       },
       1,
       {Said("入力ファイルを上書きするため変換しません"), "1 file: 0 raster only, 1 failed"},
       {}},
      {"one name in two folders",
       [](Program& p) {
         const std::string a = p.scan("x/s.tif", 20), b = p.scan("y/s.tif", 120);
         return std::vector<std::string>{p.params(), p.list({a, b})};
       },
       1,
       {Said("前のファイルと同じになるため変換しません"), "x/s.tif", "2 files: 1 raster only, 1 failed"},
       {"s.tif"}},
      {"a scan listed twice",
       [](Program& p) {
         const std::string a = p.scan("a.tif");
         return std::vector<std::string>{p.params(), p.list({a, a})};
       },
       0,
       {Said("リストに2度ある"), "2 files: 1 raster only, 0 failed, 1 skipped"},
       {"a.tif"}},
      {"files that are no scans",
       [](Program& p) {
         EXPECT_TRUE(qbase::WriteFileSafely(p.in() + "/notes.tif", "not a scan\n"));
         return std::vector<std::string>{p.params(),
                                         p.list({p.in() + "/gone.tif", p.in() + "/notes.tif", p.scan("a.tif")})};
       },
       1,
       {Said("ファイルを読み込むことができません（ファイルがありません）"),
        Said("ファイルを読み込むことができません（ラスタファイルではありません）"), "/gone.tif: failed (",
        "/notes.tif: failed (", "3/3 ", "/a.tif: raster only (", "3 files: 1 raster only, 2 failed, 0 skipped ("},
       {"a.tif"}},
      {"Japanese paths in a UTF-8 list",
       [](Program& p) {
         const std::string a = p.scan("図面/平面図.tif");
         const std::string path = qbase::SystemPath(p.home.root() / "utf8.lst");
         EXPECT_TRUE(qbase::WriteFileSafely(path, "[INPUTFILES]\nFile0=" + qbase::ToUtf8(a) +
                                                      "\n[OUTPUTPATH]\nOUTPATH=" + qbase::ToUtf8(p.out()) + "\n"));
         return std::vector<std::string>{p.params(), path};
       },
       0,
       {Said("平面図.tif: raster only")},
       {"平面図.tif"}},
  };
  RunCases(*this, cases);
}

// Files that are not what the list or the command line takes them for: each says what it
// is (a FIFO, a folder, palette colour, a name in another encoding) instead of hanging or
// being called missing, and a name in Latin-1 bytes throughout still converts.
TEST_F(Program, FilesThatAreNotWhatTheySeemSayWhatTheyAre) {
  const Case cases[] = {
      {"a FIFO listed as a scan",
       [](Program& p) {
         const std::string pipe = p.in() + "/pipe.tif";
         EXPECT_EQ(::mkfifo(qbase::NativePath(pipe).c_str(), 0600), 0);
         return std::vector<std::string>{p.params(), p.list({pipe, p.scan("a.tif")})};
       },
       1,
       {Said("ファイルを読み込むことができません（名前付きパイプ（FIFO）です"), "/a.tif: raster only (",
        "2 files: 1 raster only, 1 failed"},
       {"a.tif"}},
      {"a FIFO as the list",
       [](Program& p) {
         const std::string pipe = p.in() + "/list.fifo";
         EXPECT_EQ(::mkfifo(qbase::NativePath(pipe).c_str(), 0600), 0);
         return std::vector<std::string>{p.params(), pipe};
       },
       2,
       {"list.fifo: " + Said("入力ﾌｧｲﾙﾘｽﾄﾌｧｲﾙを読めません（名前付きパイプ（FIFO）です")},
       {}},
      {"a folder as the parameter file",
       [](Program& p) {
         return std::vector<std::string>{p.in(), p.list({p.scan("a.tif")})};
       },
       2,
       {"/in: " + Said("変換設定ﾌｧｲﾙを読めません（フォルダです）")},
       {}},
      {"a palette colour scan",
       [](Program& p) {
         EXPECT_TRUE(qbase::WriteFileSafely(p.in() + "/colours.tif", PaletteTiff()));
         return std::vector<std::string>{p.params(), p.list({p.in() + "/colours.tif"})};
       },
       1,
       {Said("（パレットカラー画像です（白黒2値の画像だけを変換します）")},
       {}},
      {"a scan named in Latin-1 bytes where the list says UTF-8",
       [](Program& p) {
         fs::rename(qbase::NativePath(p.scan("page.tif")), qbase::NativePath(p.in()) / "45\xB0.tif");
         const std::string path = qbase::SystemPath(p.home.root() / "utf8.lst");
         EXPECT_TRUE(qbase::WriteFileSafely(
             path, "[INPUTFILES]\nFile0=" + qbase::ToUtf8(p.in()) +
                       "/45\xC2\xB0.tif\n[OUTPUTPATH]\nOUTPATH=" + qbase::ToUtf8(p.out()) + "\n"));
         return std::vector<std::string>{p.params(), path};
       },
       1,
       {Said("ファイル名がUTF-8でなくLatin-1のバイトで書かれています")},
       {}},
      {"a list in Latin-1 naming a scan in Latin-1",
       [](Program& p) {
         fs::rename(qbase::NativePath(p.scan("page.tif")), qbase::NativePath(p.in()) / "caf\xE9.tif");
         const std::string path = qbase::SystemPath(p.home.root() / "latin1.lst");
         EXPECT_TRUE(qbase::WriteFileSafely(
             path, "[INPUTFILES]\nFile0=" + p.in() + "/caf\xE9.tif\n[OUTPUTPATH]\nOUTPATH=" + p.out() + "\n"));
         return std::vector<std::string>{p.params(), path};
       },
       0,
       {"1 file: 1 raster only, 0 failed"},
       {qbase::FromNativeName("caf\xE9.tif")}},
      {"an output folder code page 932 cannot write",
       [](Program& p) {
         fs::create_directory(qbase::NativePath(p.in()) / "kin\xC3\xBC");
         const std::string path = qbase::SystemPath(p.home.root() / "utf8.lst");
         EXPECT_TRUE(qbase::WriteFileSafely(path, "[INPUTFILES]\nFile0=" + p.scan("a.tif") +
                                                      "\n[OUTPUTPATH]\nOUTPATH=" + qbase::ToUtf8(p.in()) +
                                                      "/kin\xC3\xBC\n"));
         return std::vector<std::string>{p.params(), path};
       },
       2,
       {"utf8.lst: " + Said("出力先のパスにコードページ932（シフトJIS）で書けない文字があります。")},
       {}},
  };
  RunCases(*this, cases);
}

// What a parameter or list file holds beside what the program reads is named on standard
// error with the file and line; a file with none of its sections is refused, whatever
// else it holds, so that a slip never runs silently with the defaults.
// The cases with a list of their own (listCases), or those of the parameter file.
void CheckSettingsFiles(Program& p, bool listCases) {
  std::string noise;
  for (unsigned x = 12345, i = 0; i < 3000; ++i) noise += char((x = x * 1103515245 + 12345) >> 16);
  const std::string vector = "[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n";
  struct SettingsCase {
    const char* name;
    std::string params;
    std::string list;  // "" for a list of a.tif and b.tif; "%" stands for the input folder
    int exitCode;
    std::vector<std::string> said;
    std::vector<std::string> outputs;
  };
  const SettingsCase cases[] = {
      {"byte order marks",
       "\xEF\xBB\xBF" + vector,
       "\xEF\xBB\xBF[INPUTFILES]\nFILE0=%/a.tif\n[OUTPUTPATH]\nOUTPATH=%/../out\n",
       0,
       {"1 file: 1 converted, 0 failed"},
       {"a.dxf", "a.tif"}},
      {"a misspelt section beside a known one",
       vector + "[VECT_EDT]\nOUTTYPE=0\n",
       "",
       0,
       {"params.ini:4: unknown section [VECT_EDT] (its keys are not read)", "2 files: 2 converted"},
       {"a.dxf", "a.tif", "b.dxf", "b.tif"}},
      {"only a misspelt section",
       "[RAST_EDT]\nHORIVERT=OFF\nVECT=ON\n",
       "",
       2,
       {"params.ini:1: unknown section [RAST_EDT]", "params.ini: " + Said("バッチパラメータファイルではありません")},
       {}},
      {"a misspelt key",
       "[RAST_EDIT]\nHORIVRT=OFF\n",
       "",
       0,
       {"params.ini:2: unknown key HORIVRT in [RAST_EDIT] (not read)", "/a.tif: raster only (",
        "2 files: 2 raster only, 0 failed"},
       {"a.tif", "b.tif"}},
      {"a header without its bracket",
       "[RAST_EDIT\nHORIVERT=OFF\nVECT=ON\n",
       "",
       2,
       {"params.ini:1: section header without \"]\": [RAST_EDIT", Said("バッチパラメータファイルではありません")},
       {}},
      {"keys outside any section",
       "HORIVERT=OFF\nVECT=ON\n",
       "",
       2,
       {"params.ini:1: HORIVERT= stands before any section", "params.ini:2: VECT= stands",
        Said("バッチパラメータファイルではありません")},
       {}},
      {"random bytes as parameters", noise, "", 2, {Said("バッチパラメータファイルではありません")}, {}},
      {"random bytes as the list", vector, noise, 2, {"list.lst: " + Said("入力ﾌｧｲﾙﾘｽﾄﾌｧｲﾙではありません")}, {}},
      {"a gap in the list",
       "[RAST_EDIT]\nHORIVERT=OFF\n",
       "[INPUTFILES]\nFILE0=%/a.tif\nFILE2=%/b.tif\n[OUTPUTPATH]\nOUTPATH=%/../out\n",
       0,
       {"list.lst:3: the numbering jumps to FILE2: no FILE1", "2/2 ", "2 files: 2 raster only"},
       {"a.tif", "b.tif"}},
      {"a value out of range",
       "[RAST_EDIT]\nHORIVERT=OFF\nROTATE=ON\nROTATEANG=1e308\n",
       "",
       2,
       {"[RAST_EDIT] ROTATEANG=1e308\n"},
       {}},
  };
  for (const SettingsCase& c : cases) {
    if (c.list.empty() == listCases) continue;
    SCOPED_TRACE(c.name);
    fs::remove_all(p.home.data() / "out");
    ASSERT_TRUE(qbase::CreateFolder(p.out()));
    const std::vector<std::string> scans = {p.scan("a.tif"), p.scan("b.tif")};
    fs::remove(p.home.root() / "list.lst");
    std::string listPath = p.list(scans);
    if (!c.list.empty()) {
      std::string text = c.list;
      for (std::size_t at; (at = text.find('%')) != std::string::npos;) text.replace(at, 1, p.in());
      ASSERT_TRUE(qbase::WriteFileSafely(listPath, text));
    }
    const ChildRun run = p.Run({p.params(c.params), listPath});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    for (const std::string& text : c.said)
      EXPECT_NE(run.errors.find(text), std::string::npos) << text << "\n" << run.errors;
    EXPECT_EQ(p.outputs(), c.outputs);
  }
}

TEST_F(Program, ParameterFilesSayWhatTheyDoNotRead) { CheckSettingsFiles(*this, false); }
TEST_F(Program, ListFilesSayWhatTheyDoNotRead) { CheckSettingsFiles(*this, true); }

// Both files in a folder with a Japanese name, given in the locale's UTF-8, and a DISPLAY
// naming no server (as a batch system hands one on) with a runtime folder of the wrong
// mode: the run converts, names its files readably and says nothing about the display.
TEST_F(Program, JapaneseFoldersAndAStaleDisplayRunUnattended) {
  const fs::path settings = home.root() / qbase::NativePath("設定");
  fs::create_directories(settings);
  const std::string paramFile = qbase::SystemPath(settings / "p.ini"), listFile = qbase::SystemPath(settings / "l.lst");
  ASSERT_TRUE(qbase::WriteFileSafely(paramFile, "[RAST_EDIT]\nHORIVERT=OFF\nVECTOR=ON\n"));
  ASSERT_TRUE(CInputListFile::Write(listFile, {scan("図面/ねじ 1.tif")}, out()));
  const fs::path runtime = home.root() / "xdg-runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  const ChildRun run = testing::RunPlenmarch(
      {qbase::NativePath(paramFile).string(), qbase::NativePath(listFile).string()},
      qbase::SystemPath(home.root() / "run"),
      {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", "DISPLAY=:77", "XDG_RUNTIME_DIR=" + runtime.string()}, 120);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(outputs(), (std::vector<std::string>{"ねじ 1.tif"}));
  const std::vector<std::string> own = {
      Said("設定/p.ini:3: unknown key VECTOR in [RAST_EDIT] (not read)"),
      "plenmarch: 1/1 " + qbase::ToUtf8(in()) + Said("/図面/ねじ 1.tif: raster only ("),
      "plenmarch: 1 file: 1 raster only, 0 failed, 0 skipped ("};
  for (const std::string& text : own) EXPECT_NE(run.errors.find(text), std::string::npos) << text << "\n" << run.errors;
  std::string lines;
  std::istringstream said(run.errors);
  for (std::string line; std::getline(said, line);)
    if (std::none_of(own.begin(), own.end(), [&](const std::string& o) { return line.find(o) != std::string::npos; }))
      lines += line + "\n";
  EXPECT_EQ(lines, "") << "only the run's own lines";
}

// A launcher that runs the program as nobody: straight, or, when nobody cannot reach the
// program or its libraries where they are (a checkout in /root or in a private folder), from
// copies in folder; empty when neither runs. Everything under the test's home becomes nobody's.
std::vector<std::string> AsNobody(const fs::path& folder) {
  const std::vector<std::string> setpriv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  fs::create_directories(folder);
  const fs::path program = PLENMARCH_PROGRAM, copy = folder / program.filename();
  fs::copy_file(program, copy);
  // The program's own libraries beside it, as the loader finds them.
  if (std::FILE* ldd = ::popen(("ldd '" + program.string() + "'").c_str(), "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, ldd)) {
      std::string text = line;
      const std::size_t arrow = text.find("=> "), end = text.find(" (");
      if (arrow == std::string::npos || end == std::string::npos || end < arrow) continue;
      const fs::path library = text.substr(arrow + 3, end - arrow - 3);
      if (library.parent_path() == program.parent_path()) fs::copy_file(library, folder / library.filename());
    }
    ::pclose(ldd);
  }
  const fs::path home = qbase::NativePath(std::getenv("QUILLARCH_HOME"));
  for (const auto& entry : fs::recursive_directory_iterator(home))
    EXPECT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
  EXPECT_EQ(::chown(home.c_str(), 65534, 65534), 0);
  const std::string scratch = (home / "probe").string();
  std::vector<std::string> launcher = setpriv;
  if (testing::RunPlenmarch({"--version"}, scratch, {}, 60, {}, launcher).exitCode == 0) return launcher;
  // The copy runs with its libraries from the copies (the program's own path, which the
  // launcher is given, is dropped).
  launcher.insert(
      launcher.end(),
      {"/bin/sh", "-c", "shift; LD_LIBRARY_PATH='" + folder.string() + "' exec '" + copy.string() + "' \"$@\"", "sh"});
  if (testing::RunPlenmarch({"--version"}, scratch, {}, 60, {}, launcher).exitCode == 0) return launcher;
  return {};
}

// A full disk (a file size limit stands in for it: no file system can be mounted here) and
// a read-only output folder: each failed save names its target and the reason as the main
// window gives it, the file counts as failed, and no temporary is left behind.
TEST_F(Program, FailedSavesSayWhy) {
  const std::string big = in() + "/big.tif";
  ASSERT_TRUE(WriteHatchedPage(big));
  const std::string paramFile = params(), listFile = list({big, scan("small.tif")});
  // The limit is set on the program alone, which must not end by SIGXFSZ: the save past it
  // fails with its reason and the next scan is converted.
  ChildRun run = testing::RunPlenmarch({paramFile, listFile}, qbase::SystemPath(home.root() / "run"),
                                       {"LC_ALL=C", "LANG=C"}, 120, {}, {"/usr/bin/prlimit", "--fsize=65536"});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find(
                out() + "/big.tif " +
                Said("ファイルが大きすぎます。ファイルサイズの上限 65536 バイト（ulimit -f）が設定されています。")),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("/small.tif: raster only ("), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("2 files: 1 raster only, 1 failed"), std::string::npos) << run.errors;
  EXPECT_EQ(outputs(), std::vector<std::string>{"small.tif"});
  fs::remove(qbase::NativePath(out() + "/small.tif"));
  const std::string writable = list({big});

  // Root writes anywhere: the program then runs as nobody over files it owns.
  std::vector<std::string> launcher;
  if (::geteuid() == 0) {
    launcher = AsNobody(home.root() / "bin");
    if (launcher.empty()) GTEST_SKIP() << "nobody can run the program neither where it is nor from a copy";
  }
  fs::permissions(qbase::NativePath(out()), fs::perms::owner_read | fs::perms::owner_exec);
  run = testing::RunPlenmarch({paramFile, writable}, qbase::SystemPath(home.root() / "run"), {"LC_ALL=C", "LANG=C"},
                              120, {}, launcher);
  fs::permissions(qbase::NativePath(out()), fs::perms::owner_all);
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find(out() + "/big.tif " + Said("アクセスが拒否されました。権限を確認してください。")),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(outputs(), std::vector<std::string>{});
}

// Deskew on, as a user's script sets it, over a page of contour lines: no straight stroke
// tells a skew, so the page comes out as it went in and the run's log says why.
TEST_F(Program, DeskewLeavesAPageOfContoursUnturnedAndSaysSo) {
  rastkit::OwnedImage page(rastAllocImage(900, 1200));
  rastSetImageDPI(page.get(), 200, 200);
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 2);
  for (int k = 0; k < 8; ++k) {
    auto y = [k](double x) { return 100 + 95 * k + (25 + 5 * k) * std::sin(x / (80 + 15 * k) + k); };
    for (double x = 0; x < 1200; x += 5) {
      gLine piece{x, y(x), x + 5, y(x + 5)};
      rastLine(page.get(), &piece, gc);
    }
  }
  rastFreeGC(gc);
  const std::string input = in() + "/contours.tif";
  std::FILE* file = std::fopen(qbase::NativePath(input).c_str(), "wb");
  ASSERT_TRUE(file);
  ASSERT_TRUE(rastExportImage(file, page.get(), 10, nullptr, nullptr, nullptr));
  std::fclose(file);

  const ChildRun run = Run({params("[RAST_EDIT]\nHORIVERT=ON\n"), list({input})});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.errors.find("contours.tif: deskew skipped"), std::string::npos) << run.errors;
  file = std::fopen(qbase::NativePath(out() + "/contours.tif").c_str(), "rb");
  ASSERT_TRUE(file);
  rastkit::OwnedImage written(rastImportImage(file, 0, nullptr, nullptr, nullptr, 0));
  std::fclose(file);
  ASSERT_TRUE(written);
  ASSERT_EQ(rastGetImageWidth(written.get()), 1200u);
  ASSERT_EQ(rastGetImageHeight(written.get()), 900u);
  std::vector<std::uint32_t> a(1200 / 32 + 2), b(a.size());
  long inkBefore = 0, inkAfter = 0, changedRows = 0;
  for (std::int32_t row = 0; row < 900; ++row) {
    std::fill(a.begin(), a.end(), 0u), std::fill(b.begin(), b.end(), 0u);
    ASSERT_TRUE(rastGetRowWords(page.get(), row, a.data()) && rastGetRowWords(written.get(), row, b.data()));
    for (std::size_t w = 0; w < a.size(); ++w) inkBefore += std::popcount(a[w]), inkAfter += std::popcount(b[w]);
    changedRows += a != b;
  }
  EXPECT_GT(inkBefore, 10000);
  EXPECT_EQ(inkAfter, inkBefore);
  EXPECT_EQ(changedRows, 0);
}

// The bundled sample (scripts/run --sample) has its one long level line below the top left
// fifth the skew is measured in: its deskew line says where it looked, and the page stays.
TEST_F(Program, TheSamplesDeskewLineSaysWhereTheSkewWasLookedFor) {
  const std::string sample = in() + "/sample.tif";
  fs::copy_file(fs::path(QUILLARCH_SOURCE_DIR) / "testdata/plenmarch/sample.tif", qbase::NativePath(sample));
  const ChildRun run = Run({params("[RAST_EDIT]\nHORIVERT=ON\n"), list({sample})});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.errors.find("/sample.tif: deskew skipped: no straight stroke near an axis of at least 212 pixels (a "
                            "fifth of the page's smaller side) reaches into the page's top left fifth (283 x 212 "
                            "pixels), where the skew is measured\n"),
            std::string::npos)
      << run.errors;
}

// The converter writes its settings into the per-user temporary folder; where that folder
// cannot take them (here a file stands in its place, which refuses writes even to root),
// each DXF's message names the folder and why, and the summary counts the corrected
// rasters that were written all the same.
TEST_F(Program, ATemporaryFolderThatTakesNoFileIsNamedWithItsReason) {
  const fs::path temporary = home.root() / "runtime" / "tmp";
  fs::create_directories(temporary.parent_path());
  fs::remove_all(temporary);
  ASSERT_TRUE(qbase::WriteFileSafely(qbase::SystemPath(temporary), "not a folder\n"));
  const ChildRun run = Run({params("[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n"), list({scan("a.tif"), scan("b.tif")})});
  fs::remove(temporary);
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  const std::string said = Said("一時フォルダ ") + qbase::SystemPath(temporary) + "/" +
                           Said(" に書き込めません（パスの途中がフォルダではありません）");
  for (const char* name : {"/a.tif: ", "/b.tif: "}) {
    const std::size_t at = run.errors.find(name);
    ASSERT_NE(at, std::string::npos) << run.errors;
    const std::string line = run.errors.substr(at, run.errors.find('\n', at) - at);
    EXPECT_NE(line.find(said), std::string::npos) << line;
  }
  EXPECT_NE(run.errors.find("/b.tif: failed, raster written ("), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("2 files: 0 converted, 2 failed (2 with the raster written), 0 skipped ("),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(outputs(), (std::vector<std::string>{"a.tif", "b.tif"}));
}

// The README's params.ini, taken from the README as it stands, converts a scan as the
// README says, also where no XDG_RUNTIME_DIR is set (cron, ssh): nothing but the run's
// own lines on standard error.
TEST_F(Program, TheReadmesParameterFileRunsAsItStands) {
  const std::string readme = qbase::ReadWholeFile(std::string(QUILLARCH_SOURCE_DIR) + "/README.md").value_or("");
  const std::size_t from = readme.find("```ini\n; params.ini");
  ASSERT_NE(from, std::string::npos) << "the README shows no params.ini";
  const std::size_t start = readme.find('\n', from) + 1, end = readme.find("\n```", start);
  ASSERT_NE(end, std::string::npos);
  const ChildRun run =
      testing::RunPlenmarch({params(readme.substr(start, end + 1 - start)), list({scan("a.tif")})},
                            qbase::SystemPath(home.root() / "run"), {"LC_ALL=C", "LANG=C", "XDG_RUNTIME_DIR="}, 120);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(outputs(), (std::vector<std::string>{"a.dxf", "a.tif"}));
  std::string lines = run.errors;
  for (const char* own : {"plenmarch: 1/1 ", "plenmarch: 1 file: 1 converted, 0 failed, 0 skipped ("}) {
    const std::size_t at = lines.find(own);
    ASSERT_NE(at, std::string::npos) << own << "\n" << run.errors;
    lines.erase(at, lines.find('\n', at) + 1 - at);
  }
  EXPECT_EQ(lines, "");
}

// The unit asked for reaches the DXF through the converter: its header says inch or
// metric ($INSUNITS only where the version has it) and the coordinates are in that unit.
TEST_F(Program, TheDxfsUnitHeaderAndCoordinatesFollowCnvunit) {
  struct UnitCase {
    int cnvunit;
    const char* measurement;
    const char* insunits;
    double lineLength;  // the scan's 360-pixel line at 200 dpi
  };
  for (const UnitCase& c : {UnitCase{1, "0", "1", 1.8}, UnitCase{0, "1", "4", 45.72}}) {
    SCOPED_TRACE(c.cnvunit);
    fs::remove_all(home.data() / "out");
    ASSERT_TRUE(qbase::CreateFolder(out()));
    const ChildRun run = Run({params("[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n[VECT_EDIT]\nOUTTYPE=0\nCNVMODE=0\nCNVUNIT=" +
                                     std::to_string(c.cnvunit) + "\n"),
                              list({scan("a.tif")})});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const quillarc::testing::EzdxfDump dxf = quillarc::testing::ReadWithEzdxf(out() + "/a.dxf");
    EXPECT_EQ(dxf.errors, 0);
    auto header = [&](const char* name) { return dxf.header.count(name) ? dxf.header.at(name) : ""; };
    EXPECT_EQ(header("$MEASUREMENT"), c.measurement);
    // $INSUNITS came with AutoCAD 2000 (AC1015); ezdxf reads R14 as that version, so the
    // file's own $ACADVER decides.
    const std::string text = qbase::ReadWholeFile(out() + "/a.dxf").value_or("");
    const std::size_t at = text.find("AC10", text.find("$ACADVER"));
    ASSERT_NE(at, std::string::npos);
    const std::string version = text.substr(at, 6);
    EXPECT_EQ(header("$INSUNITS"), version >= "AC1015" ? c.insunits : "") << version;
    double longest = 0;
    for (const auto& e : dxf.entities)
      if (e[0] == "LINE")
        longest = std::max(longest, std::hypot(std::stod(e[6]) - std::stod(e[4]), std::stod(e[7]) - std::stod(e[5])));
    EXPECT_NEAR(longest, c.lineLength, c.lineLength * 0.03);
  }
}

// ROTATEANG 90, 180 and 270 turn the page exactly: every pixel where a true quarter turn
// puts it, the sizes swapped, on a page of odd sizes with a long straight line.
TEST_F(Program, RightAngleRotationsAreExactQuarterTurns) {
  rastkit::OwnedImage page(rastAllocImage(103, 161));
  rastSetImageDPI(page.get(), 200, 200);
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 1);
  for (const gLine& l : {gLine{3, 7, 157, 7}, gLine{10, 20, 10, 98}, gLine{40, 60, 150, 95}})
    rastLine(page.get(), &l, gc);
  rastFreeGC(gc);
  const std::string input = in() + "/turn.tif";
  std::FILE* file = std::fopen(qbase::NativePath(input).c_str(), "wb");
  ASSERT_TRUE(file && rastExportImage(file, page.get(), 10, nullptr, nullptr, nullptr));
  std::fclose(file);
  auto black = [](rastImage image, int x, int y) {
    const gPoint p{double(x), double(y)};
    return rastPixelIsBlack(image, &p) != 0;
  };
  const int w = 161, h = 103;
  for (int quarters : {1, 2, 3}) {
    SCOPED_TRACE(quarters);
    const ChildRun run =
        Run({params("[RAST_EDIT]\nHORIVERT=OFF\nROTATE=ON\nROTATEANG=" + std::to_string(90 * quarters) + "\n"),
             list({input})});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::FILE* turned = std::fopen(qbase::NativePath(out() + "/turn.tif").c_str(), "rb");
    ASSERT_TRUE(turned);
    rastkit::OwnedImage got(rastImportImage(turned, 0, nullptr, nullptr, nullptr, 0));
    std::fclose(turned);
    ASSERT_TRUE(got);
    ASSERT_EQ(int(rastGetImageWidth(got.get())), quarters % 2 ? h : w);
    ASSERT_EQ(int(rastGetImageHeight(got.get())), quarters % 2 ? w : h);
    int differing = 0;
    // Counter-clockwise as seen: a quarter turn takes the top right corner to the top left.
    for (int y = 0; y < int(rastGetImageHeight(got.get())); ++y)
      for (int x = 0; x < int(rastGetImageWidth(got.get())); ++x) {
        const int sx = quarters == 1 ? w - 1 - y : quarters == 2 ? w - 1 - x : y;
        const int sy = quarters == 1 ? x : quarters == 2 ? h - 1 - y : h - 1 - x;
        differing += black(got.get(), x, y) != black(page.get(), sx, sy);
      }
    EXPECT_EQ(differing, 0);
  }
}

// SIGTERM (as SIGINT) stops a run before its next scan: the summary line still comes,
// says how many were not converted and why, the signal ends the program, and what was
// written is whole.
// SIGHUP (a closed terminal, a dropped ssh session) does the same.
TEST_F(Program, AStoppedRunPrintsItsSummaryAndEndsByTheSignal) {
  // Pages slow enough that the signal lands long before the last one is done, however late
  // the poll sees the first one's line.
  std::vector<std::string> scans{in() + "/s0.tif"};
  qbase::CreateFolderTree(in());
  ASSERT_TRUE(WriteHatchedPage(scans[0]));
  for (int i = 1; i < 30; ++i) {
    scans.push_back(in() + "/s" + std::to_string(i) + ".tif");
    fs::copy_file(scans[0], scans.back());
  }
  for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(name);
    fs::remove_all(qbase::NativePath(out()));
    ASSERT_TRUE(qbase::CreateFolder(out()));
    const ChildRun run = testing::RunPlenmarch({params(), list(scans)}, qbase::SystemPath(home.root() / "run"),
                                               {"LC_ALL=C", "LANG=C"}, 120, {signal, "plenmarch: 1/30 "});
    EXPECT_EQ(run.exitCode, 128 + signal) << run.errors;
    EXPECT_NE(run.errors.find("plenmarch: 30 files: "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(std::string(" not converted (stopped by ") + name + ") ("), std::string::npos)
        << run.errors;
    const std::vector<std::string> written = outputs();
    EXPECT_GE(written.size(), 1u);
    EXPECT_LT(written.size(), 30u);
    for (const std::string& name : written) {
      EXPECT_EQ(name[0], 's') << "a temporary file is left: " << name;
      std::FILE* file = std::fopen(qbase::NativePath(out() + "/" + name).c_str(), "rb");
      ASSERT_TRUE(file);
      rastkit::OwnedImage image(rastImportImage(file, 0, nullptr, nullptr, nullptr, 0));
      std::fclose(file);
      EXPECT_TRUE(image) << name;
    }
  }
}

// A stop signal that comes before the run watches for them (here while a long list is
// planned, after the parameter file's note) ends the program as the signal does and with a
// line that says so.
TEST_F(Program, AStopSignalBeforeTheRunIsSaid) {
  const std::string paramFile = params("[RAST_EDIT]\nHORIVERT=OFF\nUNKNOWN=1\n");
  std::vector<std::string> scans;
  for (int i = 0; i < 4000; ++i) scans.push_back(in() + "/s" + std::to_string(i) + ".tif");
  const std::string listFile = list(scans);
  for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
    SCOPED_TRACE(name);
    const ChildRun run = testing::RunPlenmarch({paramFile, listFile}, qbase::SystemPath(home.root() / "run"),
                                               {"LC_ALL=C", "LANG=C"}, 60, {signal, "UNKNOWN"});
    EXPECT_EQ(run.exitCode, 128 + signal) << run.errors;
    EXPECT_NE(run.errors.find(std::string("stopped by ") + name), std::string::npos) << run.errors.substr(0, 2000);
  }
}

// A folder under root whose path is length bytes long (components of 100 bytes).
fs::path DeepFolder(const fs::path& root, std::size_t length) {
  fs::path p = root;
  while (p.string().size() + 101 < length) p /= std::string(100, 'd');
  p /= std::string(length - p.string().size() - 1, 'e');
  fs::create_directories(p);
  return p;
}

// Paths of 300 and 1,000 bytes (deep folders on a file server) for the scan, the list and
// the output folder convert as short ones do: the raster kit and the converter's engine,
// which take at most 255 bytes, are handed short links that go again afterwards.
TEST_F(Program, LongPathsConvertAsShortOnes) {
  for (std::size_t length : {300u, 1000u}) {
    SCOPED_TRACE(length);
    const fs::path root = home.data() / ("deep" + std::to_string(length));
    const fs::path scans = DeepFolder(root / "in", length - 6), outFolder = DeepFolder(root / "out", length - 6),
                   lists = DeepFolder(root / "lists", length - 9);
    const std::string input = qbase::SystemPath(scans / "a.tif");
    ASSERT_TRUE(WritePage(input));
    ASSERT_EQ(qbase::NativePath(input).string().size(), length);
    const std::string listFile = qbase::SystemPath(lists / "l.lst");
    ASSERT_TRUE(CInputListFile::Write(listFile, {input}, qbase::SystemPath(outFolder)));
    const std::string bytes = qbase::ReadWholeFile(input).value_or("");
    const ChildRun run = Run({params("[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n"), listFile});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("/a.tif: converted ("), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("1 file: 1 converted, 0 failed"), std::string::npos) << run.errors;
    auto names = qbase::ListFolder(qbase::SystemPath(outFolder));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.dxf", "a.tif"}));
    EXPECT_EQ(quillarc::testing::ReadWithEzdxf(qbase::SystemPath(outFolder / "a.dxf")).errors, 0);
    EXPECT_EQ(qbase::ReadWholeFile(input), bytes);
    EXPECT_TRUE(qbase::ListFolder(qbase::SystemPath(home.root() / "runtime" / "tmp")).empty())
        << "a link or settings file is left";
  }
  // Past what Linux takes (4,095 bytes, 255 a name): said so, not "missing".
  const std::string tooLong = in() + "/" + std::string(300, 'n') + ".tif";
  const ChildRun run = Run({params(), list({tooLong, scan("a.tif")})});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find(tooLong + ": " + Said("ファイルを読み込むことができません（パスが長すぎます")),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("2 files: 1 raster only, 1 failed"), std::string::npos) << run.errors;
}

// Scans named in Shift-JIS bytes (copied from Windows) or with a backslash (unzipped from a
// Windows archive): both outputs take the scan's own name, byte for byte, and nothing else
// is written.
TEST_F(Program, ScansNamedInOtherBytesGiveOutputsOfTheirOwnName) {
  const std::vector<std::string> names = {"\x90\x7D", "plan\\01"};
  std::string listText = "[INPUTFILES]\n";
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const fs::path scan = qbase::NativePath(in()) / (names[i] + ".tif");
    ASSERT_TRUE(WritePage(qbase::SystemPath(scan)));
    listText += "File" + std::to_string(i) + "=" + scan.string() + "\n";
    for (const char* ext : {".tif", ".dxf"}) expected.push_back(qbase::FromNativeName(names[i] + ext));
  }
  listText += "[OUTPUTPATH]\nOUTPATH=" + qbase::NativePath(out()).string() + "\n";
  const std::string listFile = qbase::SystemPath(home.root() / "bytes.lst");
  ASSERT_TRUE(qbase::WriteFileSafely(listFile, listText));
  const auto before = Checksums(home.data() / "in");
  const ChildRun run = Run({params("[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n"), listFile});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.errors.find("2 files: 2 converted, 0 failed"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("/plan\\01.tif: converted ("), std::string::npos) << run.errors;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(outputs(), expected);
  EXPECT_EQ(Checksums(home.data() / "in"), before);
}

// A name with a character code page 932 has no code for, or only a look-alike's (U+301C
// WAVE DASH, stored as U+FF5E): refused as such, and the message names the file as it is
// on the disk.
TEST_F(Program, ARefusedNameIsSaidAsItIsOnTheDisk) {
  const std::string name = "out\xE3\x80\x9C\xE2\x88\x92.tif";  // "out〜−.tif"
  ASSERT_TRUE(WritePage(qbase::SystemPath(qbase::NativePath(in()) / name)));
  const std::string listFile = qbase::SystemPath(home.root() / "utf8.lst");
  ASSERT_TRUE(qbase::WriteFileSafely(listFile, "[INPUTFILES]\nFile0=" + qbase::NativePath(in()).string() + "/" + name +
                                                   "\n[OUTPUTPATH]\nOUTPATH=" + qbase::ToUtf8(out()) + "\n"));
  const ChildRun run = Run({params(), listFile});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find("/" + name + ": " + Said("ファイルを読み込むことができません（パスにコードページ932")),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("/" + name + ": failed ("), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("\xEF\xBD\x9E"), std::string::npos) << "a look-alike is shown:\n" << run.errors;
  EXPECT_EQ(outputs(), std::vector<std::string>{});
}

// Every number key takes a number of its kind only: a word, an empty value or a fraction
// where a whole number belongs is refused before any scan (exit 2) in one line naming the
// file, the key and the value, whatever switch it belongs to.
TEST_F(Program, ANumberKeyWithoutANumberIsRefused) {
  struct NumberCase {
    const char* section;
    const char* line;  // KEY=value
    const char* message;
  };
  const char* const kWhole = "整数を設定してください。";
  const char* const kReal = "数値を設定してください。";
  const NumberCase cases[] = {
      {"VECT_EDIT", "OUTTYPE=R12", kWhole},
      {"VECT_EDIT", "OUTTYPE=2.7", kWhole},
      {"VECT_EDIT", "OUTTYPE=", kWhole},
      {"VECT_EDIT", "CNVMODE=", kWhole},
      {"VECT_EDIT", "CNVUNIT=", kWhole},
      {"VECT_EDIT", "CNVTYPE=", kWhole},
      {"VECT_EDIT", "CNVSMOOTH=", kWhole},
      {"VECT_EDIT", "CNVSMOOTH=5x", kWhole},
      {"VECT_EDIT", "POLYCUTNUM=1e3", kWhole},
      {"VECT_EDIT", "CADHORIVERTANG=nan", kReal},
      {"VECT_EDIT", "MAXLINEWIDTH=1mm", kReal},
      {"RAST_EDIT", "ROTATEANG=abc", kReal},
      {"RAST_EDIT", "DPIVAL=abc", kReal},
      {"RAST_EDIT", "FILTERW=0,5", kReal},
      {"LAYER_LINE_WIDTH", "LAYERCOL3=red", kWhole},
      {"LAYER_LINE_WIDTH", "LAYERWIDTH1=", kReal},
  };
  const std::string input = scan("a.tif");
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string section = c.section;
    const std::string text =
        "[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n" + (section == "RAST_EDIT" ? "" : "[" + section + "]\n") + c.line + "\n";
    const ChildRun run = Run({params(text), list({input})});
    EXPECT_EQ(run.exitCode, 2) << run.errors;
    EXPECT_EQ(run.errors, "plenmarch: " + qbase::ToUtf8(params(text)) + ": " + Said(c.message) + "  [" + c.section +
                              "] " + c.line + "\n");
    EXPECT_EQ(outputs(), std::vector<std::string>{});
  }
  // Numbers as the dialog writes them, with blanks, a sign or a comment, are taken.
  const ChildRun run = Run({params("[RAST_EDIT]\nHORIVERT=OFF\nROTATE=ON\nROTATEANG= +90.000000 ; quarter\n"
                                   "[VECT_EDIT]\nOUTTYPE=2 ; R12J\nCNVSMOOTH=OFF\n"),
                            list({input})});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(outputs(), std::vector<std::string>{"a.tif"});
}

// A key given twice in one section: the line of the second is named, with the line whose
// value is taken (the first, as the profile functions read it).
TEST_F(Program, AKeyGivenTwiceIsNamedWithItsLine) {
  const ChildRun run = Run({params("[RAST_EDIT]\nHORIVERT=OFF\nVECT=OFF\nhorivert=ON\n"), list({scan("a.tif")})});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.errors.find("params.ini:4: horivert again in [RAST_EDIT] (not read: the value of line 2 is taken)\n"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("deskew"), std::string::npos) << "the first value is taken:\n" << run.errors;
  EXPECT_EQ(outputs(), std::vector<std::string>{"a.tif"});
}

// The converter fails where the run's own writes pass (a file size limit just below the
// size of the DXF it writes, above that of the DXF it is given): the scan's message carries
// mevrand's reason, and neither program leaves a temporary.
TEST_F(Program, TheConvertersReasonReachesTheScansMessage) {
  const std::string paramFile = params("[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n"), listFile = list({scan("a.tif")});
  ChildRun run = Run({paramFile, listFile});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::uintmax_t size = fs::file_size(qbase::NativePath(out() + "/a.dxf"));
  fs::remove_all(qbase::NativePath(out()));
  ASSERT_TRUE(qbase::CreateFolder(out()));
  const std::string limit = std::to_string(size - 1);
  run = testing::RunPlenmarch({paramFile, listFile}, qbase::SystemPath(home.root() / "run"), {"LC_ALL=C", "LANG=C"},
                              120, {}, {"/usr/bin/prlimit", "--fsize=" + limit});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find("/a.tif: " + Said("ファイルを保存することができません") + " " + out() +
                            "/a.dxf mevrand: cannot write (" + Said("出力DXFファイルを書き出せません") +
                            "; a file size limit"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("; a file size limit of " + limit + " bytes is set (ulimit -f))\n"), std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("/a.tif: failed, raster written ("), std::string::npos) << run.errors;
  EXPECT_EQ(outputs(), std::vector<std::string>{"a.tif"});
  EXPECT_TRUE(qbase::ListFolder(qbase::SystemPath(home.root() / "runtime" / "tmp")).empty());
}

// A vector file the user made read-only stays as it is, as a read-only raster does: the
// message names it, and the scan fails before its raster is written (a new raster would
// stand beside the old scan's DXF).
TEST_F(Program, AReadOnlyDxfIsNotReplaced) {
  const std::string dxf = out() + "/a.dxf";
  ASSERT_TRUE(qbase::WriteFileSafely(dxf, "an old drawing\n"));
  fs::permissions(qbase::NativePath(dxf), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const ChildRun run = Run({params("[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n"), list({scan("a.tif")})});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find("/a.tif: " + Said("ファイルは上書き禁止ファイルです") + " " + dxf + "\n"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("/a.tif: failed ("), std::string::npos) << run.errors;
  EXPECT_EQ(qbase::ReadWholeFile(dxf), "an old drawing\n");
  EXPECT_EQ(outputs(), (std::vector<std::string>{"a.dxf"}));
}

}  // namespace
}  // namespace plenmarch

namespace plenmarch {
namespace {

// A page of dense vertical strokes (a run every four pixels on every row): its raster takes
// tens of megabytes in memory, where a plain page takes little.
bool WriteDensePage(const std::string& path, int size) {
  std::vector<gLine> lines;
  for (int x = 0; x < size; x += 4) lines.push_back({double(x), 0, double(x), double(size - 1)});
  return WriteLinesPage(path, size, size, 1, lines);
}

// A memory limit as batch systems set it (prlimit --as, ulimit -v): wherever the limit makes
// an allocation fail (the read, the raster's save), the scan's message names memory and the
// limit, never a broken TIFF. The limits run from what the program barely starts with to
// what the scan needs.
TEST_F(Program, AMemoryLimitIsNamedAsMemory) {
  if (testing::kSanitized)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: the build cannot run under RLIMIT_AS";
  const std::string scan = in() + "/dense.tif";
  ASSERT_TRUE(WriteDensePage(scan, 12000));
  const std::string paramFile = params(), listFile = list({scan});
  int memoryFailures = 0;
  for (int megabytes = 90; megabytes <= 220; megabytes += 10) {
    SCOPED_TRACE(megabytes);
    fs::remove_all(qbase::NativePath(out()));
    ASSERT_TRUE(qbase::CreateFolder(out()));
    const ChildRun run =
        testing::RunPlenmarch({paramFile, listFile}, qbase::SystemPath(home.root() / "run"), {"LC_ALL=C", "LANG=C"},
                              120, {}, {"/usr/bin/prlimit", "--as=" + std::to_string(megabytes << 20)});
    if (run.exitCode == 127 || run.errors.find("error while loading shared libraries") != std::string::npos) continue;
    EXPECT_EQ(run.errors.find(Said("壊れたTIFF")), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find(Said("エラー番号")), std::string::npos) << run.errors;
    if (run.exitCode == 0) continue;
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_NE(run.errors.find(Said("メモリが足りません。アドレス空間の上限 " + std::to_string(megabytes) +
                                   " MB（ulimit -v）が設定されています")),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("/dense.tif: failed"), std::string::npos) << run.errors;
    for (const std::string& name : outputs()) EXPECT_EQ(name, "dense.tif") << "a temporary is left";
    ++memoryFailures;
  }
  EXPECT_GT(memoryFailures, 0) << "no limit made the scan fail";
}

// An address-space limit holds or fails alike whatever the number of cores: an A0 page at
// 400 dpi (G4 in strips of 64 rows, as scanners write them, which are decoded ahead on
// spare cores) under 210 MB and under 300 MB has the same outcome on all the cores and on
// one (taskset), every time; under 300 MB it converts.
TEST_F(Program, AMemoryLimitHoldsAlikeOnAnyNumberOfCores) {
  if (testing::kSanitized)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: the build cannot run under RLIMIT_AS";
  constexpr int kWidth = 13244, kHeight = 18724;  // 841 x 1189 mm
  std::vector<gLine> lines = {{100, 100, kWidth - 100, 100},
                              {kWidth - 100, 100, kWidth - 100, kHeight - 100},
                              {kWidth - 100, kHeight - 100, 100, kHeight - 100},
                              {100, kHeight - 100, 100, 100}};
  for (int k = 1; k < 12; ++k) {
    lines.push_back({100, k * 1500.0, kWidth - 100, k * 1500.0 + 700});
    lines.push_back({k * 1100.0, 100, k * 1100.0 - 500, kHeight - 100});
  }
  const std::string drawn = in() + "/drawn.tif", scan = in() + "/a0.tif";
  ASSERT_TRUE(WriteLinesPage(drawn, kWidth, kHeight, 8, lines, 400));
  std::optional<qbase::Process> tiffcp = qbase::Process::Start({"tiffcp", "-r", "64", "-c", "g4", drawn, scan});
  ASSERT_TRUE(tiffcp && tiffcp->Wait(60000) && tiffcp->ExitCode() == 0);
  const std::string paramFile = params("[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n"), listFile = list({scan});
  for (const int megabytes : {210, 300}) {
    std::string first;
    for (const bool oneCore : {false, false, true}) {
      SCOPED_TRACE(std::to_string(megabytes) + " MB, " + (oneCore ? "one core" : "all cores"));
      fs::remove_all(qbase::NativePath(out()));
      ASSERT_TRUE(qbase::CreateFolder(out()));
      std::vector<std::string> launcher = {"/usr/bin/prlimit", "--as=" + std::to_string(std::size_t(megabytes) << 20)};
      if (oneCore) launcher.insert(launcher.end(), {"/usr/bin/taskset", "-c", "0"});
      const ChildRun run = testing::RunPlenmarch({paramFile, listFile}, qbase::SystemPath(home.root() / "run"),
                                                 {"LC_ALL=C", "LANG=C"}, 120, {}, launcher);
      // The file's line without its time.
      const std::size_t at = run.errors.find("/a0.tif: ");
      ASSERT_NE(at, std::string::npos) << run.errors;
      const std::string outcome =
          std::to_string(run.exitCode) + " " + run.errors.substr(at, run.errors.find(" (", at) - at);
      if (first.empty()) first = outcome;
      EXPECT_EQ(outcome, first) << run.errors;
      if (megabytes == 300) EXPECT_EQ(run.exitCode, 0) << run.errors;
    }
  }
}

// A speckle filter larger than every stroke takes all the ink: the scan is not said to be
// blank, nothing is written under its name, and the message says what to change.
TEST_F(Program, ASpeckleFilterThatTakesAllTheInkSaysSo) {
  const ChildRun run =
      Run({params("[RAST_EDIT]\nHORIVERT=OFF\nFILTER=ON\nFILTERW=50\nFILTERH=50\nVECT=ON\n"), list({scan("a.tif")})});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find(
                "/a.tif: " + Said("ゴミ取りで黒画素がすべて消えました。ラスタもベクタも出力しません（インクは ") +
                "FILTERW=50, FILTERH=50 mm " + Said("以下の点だけでした。FILTERW と FILTERH を小さくしてください）\n")),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find(Said("白紙です")), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("/a.tif: failed ("), std::string::npos) << run.errors;
  EXPECT_EQ(outputs(), std::vector<std::string>{});
}

// A whole number past 32 bits is out of its key's range (not "not a whole number"), and a
// value written in UTF-8 is shown as written.
TEST_F(Program, NumbersPast32BitsAndUtf8ValuesAreRefusedAsWritten) {
  const std::string listFile = list({scan("a.tif")});
  struct Case {
    const char* line;
    std::string said;
  } cases[] = {
      {"POLYCUTNUM=2147483648", Said("ポリライン頂点数制限値は、2から2147483647を設定してください。") +
                                    "\n\n[VECT_EDIT]\nPOLYCUTNUM=2147483648"},
      {"CNVUNIT=\xE4\xBA\x8C", Said("整数を設定してください。") + "\n\n[VECT_EDIT]\nCNVUNIT=\xE4\xBA\x8C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ChildRun run =
        Run({params(std::string("[RAST_EDIT]\nVECT=ON\n[VECT_EDIT]\nPOLYCUT=ON\n") + c.line + "\n"), listFile});
    EXPECT_EQ(run.exitCode, 2) << run.errors;
    std::string flat = run.errors;
    EXPECT_NE(flat.find(c.said.substr(0, c.said.find('\n'))), std::string::npos) << run.errors;
    EXPECT_NE(flat.find(c.said.substr(c.said.rfind('\n') + 1)), std::string::npos) << run.errors;
    EXPECT_EQ(outputs(), std::vector<std::string>{});
  }
}

// Two runs at once into one output folder over scans of the same names (one set slow to
// convert, one quick): a run never writes a name the other is writing, so every raster and
// its DXF come from the same scan; a scan the other run is writing is refused with a message
// naming it, and no lock or temporary is left.
TEST_F(Program, TwoRunsAtOnceIntoOneFolderNeverMixAPair) {
  const std::vector<std::string> names = {"s0.tif", "s1.tif", "s2.tif"};
  std::vector<std::string> slow, quick;
  ASSERT_TRUE(qbase::CreateFolder(in() + "/slow") && qbase::CreateFolder(in() + "/quick"));
  for (const std::string& name : names) {
    slow.push_back(in() + "/slow/" + name);
    quick.push_back(in() + "/quick/" + name);
    ASSERT_TRUE(WriteHatchedPage(slow.back()));
    ASSERT_TRUE(WritePage(quick.back()));
  }
  const std::string paramFile = params("[RAST_EDIT]\nHORIVERT=OFF\nVECT=ON\n");
  const std::string slowList = qbase::SystemPath(home.root() / "slow.lst"),
                    quickList = qbase::SystemPath(home.root() / "quick.lst");
  ASSERT_TRUE(CInputListFile::Write(slowList, slow, out()) && CInputListFile::Write(quickList, quick, out()));
  ChildRun slowRun;
  // The quick run starts once the slow one is at work on its first scan.
  std::thread first([&] {
    slowRun = testing::RunPlenmarch({paramFile, slowList}, qbase::SystemPath(home.root() / "slow"),
                                    {"LC_ALL=C", "LANG=C", "PLENMARCH_PROGRESS_INTERVAL=0.05"}, 300);
  });
  const std::string slowErrors = qbase::SystemPath(home.root() / "slow") + ".err";
  for (int i = 0; i < 6000 && qbase::ReadWholeFile(slowErrors).value_or("").find("s0.tif:") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const ChildRun quickRun = testing::RunPlenmarch({paramFile, quickList}, qbase::SystemPath(home.root() / "quick"),
                                                  {"LC_ALL=C", "LANG=C"}, 300);
  first.join();
  for (const ChildRun* run : std::initializer_list<const ChildRun*>{&slowRun, &quickRun}) {
    EXPECT_TRUE(run->exitCode == 0 || run->exitCode == 1) << run->errors;
    // Every scan that failed was one the other run was writing.
    std::size_t failures = 0, inUse = 0;
    for (std::size_t at = 0; (at = run->errors.find(": failed", at)) != std::string::npos; ++at) ++failures;
    const std::string refusal =
        Said("別の実行が同じ出力フォルダに同じ名前の出力を書いています。変換しません") + " " + out() + "/";
    for (std::size_t at = 0; (at = run->errors.find(refusal, at)) != std::string::npos; ++at) ++inUse;
    EXPECT_EQ(failures, inUse) << run->errors;
  }
  // The quick run met the slow one's first scan in work.
  EXPECT_NE(quickRun.errors.find("/quick/s0.tif: failed ("), std::string::npos) << quickRun.errors;
  // A hatched page makes a large raster and a large DXF, a plain one small ones.
  std::vector<std::string> expected;
  for (const std::string& name : names) {
    const std::string stem = name.substr(0, name.size() - 4);
    const auto raster = fs::file_size(qbase::NativePath(out() + "/" + name));
    const auto dxf = fs::file_size(qbase::NativePath(out() + "/" + stem + ".dxf"));
    EXPECT_EQ(raster > 20000, dxf > 100000) << name << ": raster " << raster << " bytes, DXF " << dxf << " bytes";
    expected.push_back(name);
    expected.push_back(stem + ".dxf");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(outputs(), expected);
}

}  // namespace
}  // namespace plenmarch
