// Drawings as other programs write them, read through the shared library's jobs
// and through mevrand; ezdxf, an independent library, reads what comes out. The
// drawings are made by tools/tessaly/make_reader_fixtures.py.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/test_home.h"
#include "tessaly/tessaly.h"
#include "tests/dxf/ezdxf_runner.h"
#include "tests/library_fixture.h"

extern char** environ;

namespace tessaly::testing {
namespace {
namespace reading {  // the foreign-file tests build as one unit: names of their own

constexpr const char* kNoEzdxf = "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";

std::string fixture(const std::string& name) { return std::string(QUILLARCH_TESTDATA_DIR) + "/tessaly/" + name; }

bool holds(const std::string& list, const std::string& item) {
  return ("|" + list + "|").find("|" + item + "=") != std::string::npos;
}

// What ezdxf finds in an output: its $ACADVER (facts check) and each "layer:TYPE=count"
// item of the kinds check (UTF-8).
void expectVersionAndKinds(const std::vector<std::string>& fact, const std::vector<std::string>& kinds,
                           const std::string& acadver, const std::vector<std::string>& items) {
  ASSERT_EQ(fact.size(), 7u) << (fact.size() > 1 ? fact[1] : "") << ": ezdxf cannot read the output";
  EXPECT_EQ(fact[1], acadver);
  ASSERT_EQ(kinds.size(), 3u);
  for (const std::string& item : items)
    EXPECT_NE(("|" + kinds[1] + "|").find("|" + item + "|"), std::string::npos) << item << ": " << kinds[1];
}

class ForeignReading : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(allInit(), 1); }
  void TearDown() override { dbAllFree(); }
  std::string path(const std::string& name) const { return (home.data() / name).string(); }

  // Reads input, converts it to version (none for -1) and writes output; the read
  // job's status, with the jobs' logs in log. A read that fails writes nothing.
  EngineStat run(const std::string& input, int version, const std::string& output, std::string& log) {
    std::string readLog = path("read.log"), convertLog = path("convert.log");
    EXPECT_EQ(analyzeDXF(readLog.c_str(), input.c_str(), nullptr), 0);
    const EngineStat read = waitForJob();
    log = qbase::ReadWholeFile(readLog).value_or("");
    if (read.progress != 100) return read;
    if (version >= 0) {
      std::string settings = path("convert.chg");
      std::ofstream(settings, std::ios::binary) << "CMD_ALL\nVER_CNV\n1\nCNV_VER\n" << version << "\n";
      EXPECT_EQ(convertDXF(convertLog.c_str(), nullptr, settings.c_str()), 0);
      EXPECT_EQ(waitForJob().progress, 100);
      log += qbase::ReadWholeFile(convertLog).value_or("");
    }
    EXPECT_EQ(fileoutDXF(output.c_str(), OUTPUT_DXF, 0), 0);
    EXPECT_EQ(waitForJob().progress, 100);
    dbAllFree();
    EXPECT_EQ(allInit(), 1);
    return read;
  }

  qbase::testing::ScopedHome home;
};

// Each entity lacks one group a reader may leave out: each is kept, at R2000 as
// itself, at R12J as itself or as what stands for it there, on its own layer.
TEST_F(ForeignReading, EntitiesWithoutOptionalGroupsAreKept) {
  struct Case {
    const char* layer;
    const char* r2000;  // "layer:TYPE" ezdxf finds in the output
    const char* r12j;
  };
  const Case cases[] = {
      {"MTEXT_71", "MTEXT_71:MTEXT", "MTEXT_71:TEXT"},
      {"MTEXT_40", "MTEXT_40:MTEXT", "MTEXT_40:TEXT"},
      {"MTEXT_41", "MTEXT_41:MTEXT", "MTEXT_41:TEXT"},
      {"MTEXT_72", "MTEXT_72:MTEXT", "MTEXT_72:TEXT"},
      {"TEXT_40", "TEXT_40:TEXT", "TEXT_40:TEXT"},
      {"CIRCLE_40", "CIRCLE_40:CIRCLE", "CIRCLE_40:CIRCLE"},
      {"ELLIPSE_40", "ELLIPSE_40:ELLIPSE", "ELLIPSE_40:POLYLINE"},
      {"ELLIPSE_41", "ELLIPSE_41:ELLIPSE", "ELLIPSE_41:POLYLINE"},
      {"ELLIPSE_42", "ELLIPSE_42:ELLIPSE", "ELLIPSE_42:POLYLINE"},
      {"ATTDEF_70", "ATTDEF_70:ATTDEF", "ATTDEF_70:ATTDEF"},
      {"ATTDEF_3", "ATTDEF_3:ATTDEF", "ATTDEF_3:ATTDEF"},
      {"INSERT_41", "INSERT_41:INSERT", "INSERT_41:INSERT"},
      {"LEADER_3", "LEADER_3:LEADER", "LEADER_3:POLYLINE"},
      {"TOLERANCE_1", "TOLERANCE_1:TOLERANCE", "TOLERANCE_1:LINE"},
      {"MLINE_2", "MLINE_2:MLINE", "MLINE_2:LINE"},
      {"MLINE_40", "MLINE_40:MLINE", "MLINE_40:LINE"},
      {"MLINE_70", "MLINE_70:MLINE", "MLINE_70:LINE"},
      {"MLINE_71", "MLINE_71:MLINE", "MLINE_71:LINE"},
      {"LWPOLYLINE_70", "LWPOLYLINE_70:LWPOLYLINE", "LWPOLYLINE_70:POLYLINE"},
  };
  std::vector<std::string> outputs;
  for (int version : {DXF_ACAD2000, DXF_R12J}) {
    std::string log, out = path("optional-" + std::to_string(version) + ".dxf");
    ASSERT_EQ(run(fixture("optional-groups.dxf"), version, out, log).progress, 100) << qbase::ToUtf8(log);
    EXPECT_NE(log.find("： 省略されたグループには、既定値を補いました。"), std::string::npos) << qbase::ToUtf8(log);
    EXPECT_EQ(log.find("必須グループを持っていない要素は削除しました"), std::string::npos) << qbase::ToUtf8(log);
    outputs.push_back(out);
  }
  auto kinds = runEzdxfCheck("kinds", outputs, path("kinds.tsv"));
  auto audit = runEzdxfCheck("audit", outputs, path("audit.tsv"));
  ASSERT_TRUE(kinds && audit) << kNoEzdxf;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::vector<std::string>& got = (*kinds)[outputs[i]];
    ASSERT_EQ(got.size(), 3u) << "ezdxf cannot read " << outputs[i];
    for (const Case& c : cases) EXPECT_TRUE(holds(got[1], i == 0 ? c.r2000 : c.r12j)) << c.layer << ": " << got[1];
    EXPECT_EQ((*audit)[outputs[i]], (std::vector<std::string>{"ok", ""})) << outputs[i];
  }
}

// What the read makes of other programs' files, each output judged by ezdxf: the
// kinds it holds, $ACADVER once with its value, and no repair ezdxf has to make.
TEST_F(ForeignReading, OtherProgramsFilesReadBackWithoutRepair) {
  struct Case {
    const char* fixture;
    int version;                     // -1: a plain read and write
    const char* acadver;             // the one $ACADVER written
    std::vector<const char*> kinds;  // "layer:TYPE=count" ezdxf finds
    const char* message;             // the read job's status message
    const char* logged = "";         // a line of the logs, "" not checked
  };
  const std::string asR13 = "解析エンジン正常終了 ： $ACADVER AC1009 の図面を R13J として読み込み";
  const std::string asR14 = "解析エンジン正常終了 ： $ACADVER AC1009 の図面を R14 として読み込み";
  const Case cases[] = {
      // An R12 writer's copy of a later entity, without subclass markers: raised to
      // the version that has it (and said so), written with its markers.
      {"r12-spline-no-markers.dxf", -1, "AC1012", {"0:SPLINE=2", "0:LINE=1"}, asR13.c_str()},
      {"r12-spline-no-markers.dxf", DXF_R14, "AC1014", {"0:SPLINE=2", "0:LINE=1"}, asR13.c_str()},
      {"r12-spline-no-markers.dxf", DXF_ACAD2000, "AC1015", {"0:SPLINE=2", "0:LINE=1"}, asR13.c_str()},
      {"r12-hatch-no-markers.dxf", -1, "AC1014", {"0:HATCH=1", "0:LINE=1"}, asR14.c_str()},
      {"r12-hatch-no-markers.dxf", DXF_ACAD2000, "AC1015", {"0:HATCH=1", "0:LINE=1"}, asR14.c_str()},
      // $ACADMAINTVER is a sign of R14: the drawing stays R14 without a word.
      {"r14-acadmaintver.dxf", -1, "AC1014", {"0:LINE=1"}, "解析エンジン正常終了"},
      // A HEADER section pasted into the ENTITIES section: the entities after it
      // stay, and the drawing keeps its own $ACADVER.
      {"nested-section.dxf",
       -1,
       "AC1015",
       {"0:LINE=6"},
       "解析エンジン正常終了",
       "＊ セクションの中で始まるセクションは、そこで前のセクションを区切り"},
      // A byte order mark: the drawing is read as it is, at its own version.
      {"bom.dxf",
       -1,
       "AC1015",
       {"0:ELLIPSE=1", "0:HATCH=1", "0:LINE=1", "0:LWPOLYLINE=1", "0:MTEXT=1", "0:SPLINE=2"},
       "解析エンジン正常終了",
       "： ファイル先頭のUTF-8のバイト順マーク（BOM）は読み飛ばしました。"},
      // A target of "unknown" or "undefined" is the drawing's own version, as -1 is.
      {"bom.dxf",
       7,
       "AC1015",
       {"0:ELLIPSE=1", "0:HATCH=1", "0:LINE=1", "0:LWPOLYLINE=1", "0:MTEXT=1", "0:SPLINE=2"},
       "解析エンジン正常終了"},
      {"bom.dxf",
       8,
       "AC1015",
       {"0:ELLIPSE=1", "0:HATCH=1", "0:LINE=1", "0:LWPOLYLINE=1", "0:MTEXT=1", "0:SPLINE=2"},
       "解析エンジン正常終了"},
      // SELF inserts itself, C closes A -> B -> C -> A: those two INSERTs go.
      {"block-cycles.dxf",
       -1,
       "AC1015",
       {"0:INSERT=4", "0:LINE=4"},
       "解析エンジン正常終了",
       "＊ ブロックの参照が循環していますので、循環を閉じる要素を削除しました。（"},
      // Repeated handles (two LINEs share one, a LINE holds layer "0"'s): written
      // as read, each repeat gets a new handle and every LINE stays for ezdxf.
      {"duplicate-handles.dxf",
       -1,
       "AC1015",
       {"0:LINE=5"},
       "解析エンジン正常終了",
       "＊ ハンドル番号に重複がありましたので、新しい番号を割り当てました："},
  };
  std::vector<std::string> outputs;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " to " + std::to_string(c.version));
    std::string log, out = path("out" + std::to_string(outputs.size()) + "-" + c.fixture);
    EngineStat read = run(fixture(c.fixture), c.version, out, log);
    ASSERT_EQ(read.progress, 100) << qbase::ToUtf8(read.message) << "\n" << qbase::ToUtf8(log);
    EXPECT_EQ(qbase::ToUtf8(read.message), qbase::ToUtf8(c.message));
    if (*c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << qbase::ToUtf8(log);
    }
    outputs.push_back(out);
  }
  auto facts = runEzdxfCheck("facts", outputs, path("facts.tsv"));
  auto kinds = runEzdxfCheck("kinds", outputs, path("kinds.tsv"));
  auto fixes = runEzdxfCheck("fixes", outputs, path("fixes.tsv"));
  ASSERT_TRUE(facts && kinds && fixes) << kNoEzdxf;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.fixture) + " to " + std::to_string(c.version));
    const std::vector<std::string>& got = (*kinds)[outputs[i]];
    expectVersionAndKinds((*facts)[outputs[i]], got, c.acadver,
                          std::vector<std::string>(c.kinds.begin(), c.kinds.end()));
    if (got.size() != 3u) continue;
    EXPECT_EQ(got[2], "1") << "times $ACADVER is written";
    EXPECT_EQ((*fixes)[outputs[i]], (std::vector<std::string>{"ok", ""})) << "ezdxf's audit repairs the output";
  }
}

// A binary DXF is refused with the reason that it is binary, through the jobs and
// through mevrand.
TEST_F(ForeignReading, BinaryDxfIsRefusedAsBinary) {
  const std::string input = fixture("binary.dxf");
  ASSERT_EQ(analyzeDXF(path("read.log").c_str(), input.c_str(), nullptr), 0);
  EngineStat s = waitForJob();
  EXPECT_EQ(s.progress, -1);
  EXPECT_NE(std::string(s.message).find("バイナリー形式"), std::string::npos) << qbase::ToUtf8(s.message);
}

// mevrand's run with standard error caught: the exit code (-1 when it did not run) and what it said.
struct ProgramRun {
  int exitCode = -1;
  std::string said;
};

ProgramRun runMevrand(const std::string& source, const std::string& target, const std::string& errors) {
  std::vector<std::string> argv = {MEVRAND_PROGRAM, source, target};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ProgramRun run;
  const bool started = posix_spawn(&pid, args[0], &files, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  if (!started || waitpid(pid, &status, 0) != pid) return run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.said = qbase::ReadWholeFile(errors).value_or("");
  return run;
}

// mevrand's warnings for a drawing written with changes: one line a kind of change, each
// naming the source, one of them saying what (CP932) it gives.
void expectWarning(const ProgramRun& got, const std::string& source, const char* said) {
  ASSERT_FALSE(got.said.empty());
  const std::string head = "mevrand: warning: " + source + ": ";
  for (std::size_t from = 0; from < got.said.size(); from = got.said.find('\n', from) + 1)
    EXPECT_EQ(got.said.compare(from, head.size(), head), 0) << got.said;
  EXPECT_NE(got.said.find(qbase::ToUtf8(said)), std::string::npos) << got.said;
}

// Every cut and every version change is a repair: mevrand writes the target,
// warns in one line and ends with 5; a drawing written as read ends with 0 in silence.
TEST_F(ForeignReading, MevrandReportsEveryCutAndVersionChange) {
  auto drawing = [](const std::string& header, const std::string& tables, const std::string& entities) {
    return "0\nSECTION\n2\nHEADER\n" + header + "0\nENDSEC\n0\nSECTION\n2\nTABLES\n" + tables +
           "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
  };
  const std::string r12 = "9\n$ACADVER\n1\nAC1009\n9\n$DWGCODEPAGE\n3\nANSI_932\n";
  const std::string r2000 = "9\n$ACADVER\n1\nAC1015\n9\n$INSUNITS\n70\n4\n";
  auto text = [](std::size_t length) {
    return "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n2.5\n1\n" + std::string(length, 'x') + "\n";
  };
  const std::string line = "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n";
  auto layer = [](const std::string& name) {
    return "0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\n" + name + "\n70\n0\n62\n7\n6\nCONTINUOUS\n0\nENDTAB\n";
  };
  const std::string longName(100, 'L');
  struct Case {
    const char* name;
    std::string text;
    int exitCode;
    const char* said;  // in the warning line, "" for none
  };
  const Case cases[] = {
      {"as-read", drawing(r12, "", line + text(200)), 0, ""},
      {"text-over-4096", drawing(r2000, "", text(5000)), 5, "5000バイトの行を4096バイトに切り詰め"},
      {"text-over-256", drawing(r12, "", text(300)), 5, "300バイトの文字列を256バイトに切り詰め"},
      {"layer-name-over-62",
       drawing(r2000, layer(longName), "0\nLINE\n8\n" + longName + "\n10\n0\n20\n0\n11\n1\n21\n1\n"), 5,
       "画層名を62バイトに切り詰め"},
      {"handseed-over-64-bits", drawing(r12 + "9\n$HANDSEED\n5\n123456789ABCDEF01234\n", "", line), 5,
       "64ビットを越える $HANDSEED「123456789ABCDEF01234」"},
      {"markers-in-r12",
       drawing(r12, "", "0\nLINE\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n0\n20\n0\n11\n1\n21\n1\n"), 6,
       "written as R13J (解析エンジン正常終了 ： $ACADVER AC1009 の図面を R13J として読み込み)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = path(std::string(c.name) + ".dxf"), target = path(std::string(c.name) + "-out.dxf");
    std::ofstream(source, std::ios::binary) << c.text;
    ProgramRun got = runMevrand(source, target, path("errors.txt"));
    EXPECT_EQ(got.exitCode, c.exitCode) << got.said;
    EXPECT_TRUE(qbase::IsFile(target));
    if (c.exitCode == 0) {
      EXPECT_EQ(got.said, "");
      continue;
    }
    expectWarning(got, source, c.said);
  }
  // A binary DXF is refused with the engine's reason for it.
  ProgramRun binary = runMevrand(fixture("binary.dxf"), path("binary-out.dxf"), path("errors.txt"));
  EXPECT_EQ(binary.exitCode, 2);
  EXPECT_NE(binary.said.find(qbase::ToUtf8("バイナリー形式")), std::string::npos) << binary.said;
  EXPECT_EQ(std::count(binary.said.begin(), binary.said.end(), '\n'), 1) << binary.said;
}

// A drawing of the sections given (each a run of "code\nvalue\n" lines); an empty
// TABLES or BLOCKS section is left out.
std::string drawingOf(const std::string& header, const std::string& tables, const std::string& blocks,
                      const std::string& entities) {
  std::string out = "0\nSECTION\n2\nHEADER\n" + header + "0\nENDSEC\n";
  if (!tables.empty()) out += "0\nSECTION\n2\nTABLES\n" + tables + "0\nENDSEC\n";
  if (!blocks.empty()) out += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
  return out + "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

std::string lineOn(const std::string& layer, const std::string& more = "") {
  return "0\nLINE\n8\n" + layer + "\n" + more + "10\n0\n20\n0\n11\n1\n21\n1\n";
}

// Layers 壁, 寸法線 and 柱, a block 部品 whose LINE is on 壁, and in the model space a LINE
// on 壁, a TEXT on 寸法線 and the block inserted on 柱 (code page 932 text).
std::string japaneseDrawing(const std::string& header) {
  auto layer = [](const std::string& name) { return "0\nLAYER\n2\n" + name + "\n70\n0\n62\n7\n6\nCONTINUOUS\n"; };
  const std::string tables =
      "0\nTABLE\n2\nLAYER\n70\n4\n" + layer("0") + layer("壁") + layer("寸法線") + layer("柱") + "0\nENDTAB\n";
  const std::string blocks =
      "0\nBLOCK\n8\n0\n2\n部品\n70\n0\n10\n0\n20\n0\n30\n0\n3\n部品\n" + lineOn("壁") + "0\nENDBLK\n8\n0\n";
  return drawingOf(header, tables, blocks,
                   lineOn("壁") + "0\nTEXT\n8\n寸法線\n10\n0\n20\n0\n40\n2.5\n1\n図面\n" +
                       "0\nINSERT\n8\n柱\n2\n部品\n10\n5\n20\n5\n");
}

const char* const kR12Header = "9\n$ACADVER\n1\nAC1009\n9\n$DWGCODEPAGE\n3\nANSI_932\n";
const char* const kR2000Header = "9\n$ACADVER\n1\nAC1015\n9\n$INSUNITS\n70\n4\n";

// What others write, through mevrand: Japanese names kept, every entity deleted and
// every version change said (exit 5, one line with the kinds and counts), and line
// ends, padded codes, blanks and bad numbers read as other readers read them, the
// version kept.
TEST_F(ForeignReading, MevrandKeepsNamesAndSaysWhatItDeletes) {
  const std::string r12Text = lineOn("0") + "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n2.5\n1\nkept\n";
  const std::string r12 = drawingOf(kR12Header, "", "", r12Text);
  // The header with CR LF line ends, the entities with LF.
  std::string mixed = r12;
  for (std::size_t at = 0, end = mixed.find("ENTITIES"); (at = mixed.find('\n', at)) < end; at += 2) {
    mixed.insert(at, "\r");
    end += 1;
  }
  // Line ends in turn CR LF, LF and CR, from the first line or from the second.
  auto rotating = [&](int first) {
    const char* const ends[] = {"\r\n", "\n", "\r"};
    std::string out;
    int k = first;
    for (char c : r12) out += c == '\n' ? ends[k++ % 3] : std::string(1, c);
    return out;
  };
  std::string padded;  // every group code written with three digits
  {
    std::istringstream in(r12);
    bool code = true;
    for (std::string line; std::getline(in, line); code = !code) {
      char number[8];
      std::snprintf(number, sizeof number, "%03d", std::atoi(line.c_str()));
      padded += (code ? std::string(number) : line) + "\n";
    }
  }
  const std::string entityLine = lineOn("0");
  struct Case {
    const char* name;
    std::string text;
    int exitCode;
    const char* said;  // in the warning line
    const char* acadver;
    std::vector<const char*> kinds;  // "layer:TYPE=count" ezdxf finds (UTF-8)
    const char* blocks = "";         // the named blocks ezdxf finds (UTF-8), "" not checked
  };
  const Case cases[] = {
      {"japanese-r12",
       japaneseDrawing(kR12Header),
       0,
       "",
       "AC1009",
       {"壁:LINE=2", "寸法線:TEXT=1", "柱:INSERT=1"},
       "部品"},
      // An AC1032 drawing (UTF-8) is written as AC1015: said, and its names kept.
      {"japanese-r2018",
       qbase::ToUtf8(japaneseDrawing("9\n$ACADVER\n1\nAC1032\n9\n$INSUNITS\n70\n4\n")),
       6,
       "$ACADVER AC1032 の図面を AutoCAD2000 として読み込み",
       "AC1015",
       {"壁:LINE=2", "寸法線:TEXT=1", "柱:INSERT=1"},
       "部品"},
      {"multileader",
       drawingOf(kR2000Header, "", "",
                 entityLine + "0\nMULTILEADER\n8\n0\n100\nAcDbEntity\n100\nAcDbMLeader\n300\nCONTEXT_DATA{\n40\n1.0\n"
                              "301\n}\n0\nMULTILEADER\n8\n0\n100\nAcDbEntity\n100\nAcDbMLeader\n"),
       5,
       "deletions 2: MULTILEADER 2",
       "AC1015",
       {"0:LINE=1"}},
      {"table-and-dimension-without-block",
       drawingOf(kR2000Header, "", "",
                 entityLine +
                     "0\nACAD_TABLE\n8\n0\n100\nAcDbEntity\n100\nAcDbBlockReference\n2\n*T1\n10\n0\n20\n0\n"
                     "100\nAcDbTable\n91\n1\n92\n1\n1\ncell\n" +
                     "0\nDIMENSION\n8\n0\n2\n*D9\n10\n0\n20\n0\n11\n5\n21\n5\n70\n0\n13\n0\n23\n0\n14\n10\n24\n0\n"),
       5,
       "deletions 1: ACAD_TABLE 1",
       "AC1015",
       // The dimension is kept, drawn from its points: its line, two closed arrow heads of
       // three sides each, its text.
       {"0:DIMENSION=1", "0:LINE=8", "0:TEXT=1"}},
      // An R2013 solid keeps its body outside the entity: nothing left to write.
      {"solid-r2013",
       drawingOf("9\n$ACADVER\n1\nAC1027\n9\n$INSUNITS\n70\n4\n", "", "",
                 entityLine + "0\n3DSOLID\n5\n2A\n100\nAcDbEntity\n8\n0\n100\nAcDbModelerGeometry\n70\n1\n"
                              "100\nAcDb3dSolid\n350\n0\n"),
       5,
       "deletions 1: 3DSOLID 1",
       "AC1015",
       {"0:LINE=1"}},
      {"xdata-unbalanced-braces",
       drawingOf(kR2000Header, "0\nTABLE\n2\nAPPID\n70\n1\n0\nAPPID\n2\nAPP\n70\n0\n0\nENDTAB\n", "",
                 lineOn("0") + "1001\nAPP\n1002\n{\n1000\nopen\n"),
       5,
       "deletions 1: XDATA 1",
       "AC1015",
       {"0:LINE=1"}},
      // A table with its anonymous block: kept as the block's INSERT, cells and grid drawn.
      {"table-with-block",
       drawingOf(kR2000Header, "",
                 "0\nBLOCK\n8\n0\n2\n*T1\n70\n1\n10\n0\n20\n0\n30\n0\n3\n*T1\n" + lineOn("GRID") +
                     "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n2.5\n1\ncell\n0\nENDBLK\n8\n0\n",
                 entityLine + "0\nACAD_TABLE\n8\n0\n100\nAcDbEntity\n100\nAcDbBlockReference\n2\n*T1\n10\n3\n20\n4\n"
                              "30\n0\n100\nAcDbTable\n280\n0\n342\n7F\n343\n80\n91\n1\n92\n1\n171\n1\n1\ncell\n"),
       0,
       "",
       "AC1015",
       {"0:LINE=1", "0:INSERT=1", "GRID:LINE=1", "0:TEXT=1"}},
      // A multi-line attribute is kept with all its lines, joined: said.
      {"multi-line-attribute",
       drawingOf("9\n$ACADVER\n1\nAC1032\n9\n$INSUNITS\n70\n4\n", "",
                 "0\nBLOCK\n8\n0\n2\nB\n70\n2\n10\n0\n20\n0\n30\n0\n3\nB\n0\nATTDEF\n8\n0\n10\n0\n20\n0\n"
                 "40\n2.5\n1\n\n3\nP\n2\nTAG\n70\n0\n0\nENDBLK\n8\n0\n",
                 "0\nINSERT\n8\n0\n66\n1\n2\nB\n10\n0\n20\n0\n0\nATTRIB\n8\n0\n100\nAcDbEntity\n100\nAcDbText\n10\n0\n"
                 "20\n0\n40\n2.5\n1\nline1\n100\nAcDbAttribute\n2\nTAG\n70\n0\n71\n2\n101\nEmbedded Object\n"
                 "10\n0\n20\n0\n40\n2.5\n71\n1\n1\nline1\\Pline2 \\\\P\n0\nSEQEND\n8\n0\n"),
       5,
       "repairs 1: 89行目の複数行属性を「 / 」で区切った1行の文字に",
       "AC1015",
       {"0:INSERT=1"}},
      {"mixed-line-ends", mixed, 0, "", "AC1009", {"0:LINE=1", "0:TEXT=1"}},
      {"rotating-line-ends", rotating(0), 0, "", "AC1009", {"0:LINE=1", "0:TEXT=1"}},
      {"rotating-line-ends-cr-first", rotating(2), 0, "", "AC1009", {"0:LINE=1", "0:TEXT=1"}},
      {"padded-group-codes", padded, 0, "", "AC1009", {"0:LINE=1", "0:TEXT=1"}},
      {"acadver-with-blanks",
       drawingOf("9\n$ACADVER\n1\nAC1009  \n9\n$DWGCODEPAGE\n3\nANSI_932\n", "", "", r12Text),
       0,
       "",
       "AC1009",
       {"0:LINE=1", "0:TEXT=1"}},
      // One number no reader takes: that group goes, said; the entity and the version stay.
      {"nan-thickness",
       drawingOf(kR12Header, "", "", lineOn("0", "39\nnan\n") + r12Text),
       5,
       "Gr.39を除外",
       "AC1009",
       {"0:LINE=2", "0:TEXT=1"}},
      {"colour-as-real",
       drawingOf(kR12Header, "", "", lineOn("0", "62\n1.0\n") + r12Text),
       5,
       "Gr.62を除外",
       "AC1009",
       {"0:LINE=2", "0:TEXT=1"}},
      {"1071-past-32-bits",
       drawingOf(kR12Header, "0\nTABLE\n2\nAPPID\n70\n1\n0\nAPPID\n2\nAPP\n70\n0\n0\nENDTAB\n", "",
                 lineOn("0") + "1001\nAPP\n1071\n99999999999\n" + r12Text),
       5,
       "Gr.1071を除外",
       "AC1009",
       {"0:LINE=2", "0:TEXT=1"}},
  };
  std::vector<std::string> outputs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = path(std::string(c.name) + ".dxf"), target = path(std::string(c.name) + "-out.dxf");
    std::ofstream(source, std::ios::binary) << c.text;
    ProgramRun got = runMevrand(source, target, path("errors.txt"));
    EXPECT_EQ(got.exitCode, c.exitCode) << got.said;
    if (c.exitCode == 0) {
      EXPECT_EQ(got.said, "");
    } else {
      expectWarning(got, source, c.said);
    }
    outputs.push_back(target);
  }
  auto facts = runEzdxfCheck("facts", outputs, path("facts.tsv"));
  auto kinds = runEzdxfCheck("kinds", outputs, path("kinds.tsv"));
  auto blocks = runEzdxfCheck("blocks", outputs, path("blocks.tsv"));
  ASSERT_TRUE(facts && kinds && blocks) << kNoEzdxf;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::vector<std::string> items;
    for (const char* kind : c.kinds) items.push_back(qbase::ToUtf8(kind));
    expectVersionAndKinds((*facts)[outputs[i]], (*kinds)[outputs[i]], c.acadver, items);
    if (*c.blocks) {
      EXPECT_EQ((*blocks)[outputs[i]], (std::vector<std::string>{"ok", qbase::ToUtf8(c.blocks)}));
    }
  }
  auto attributes = runEzdxfCheck("attribs", {path("multi-line-attribute-out.dxf")}, path("attribs.tsv"));
  ASSERT_TRUE(attributes) << kNoEzdxf;
  EXPECT_EQ((*attributes)[path("multi-line-attribute-out.dxf")],
            (std::vector<std::string>{"ok", "TAG=line1 / line2 \\P"}));
}

// The Japanese names at every version the engine writes: ezdxf finds the layers and
// the block under their names, and the texts as they were.
TEST_F(ForeignReading, JapaneseNamesAreKeptAtEveryVersion) {
  const std::string source = path("japanese.dxf");
  std::ofstream(source, std::ios::binary) << japaneseDrawing(kR12Header);
  std::vector<std::string> outputs;
  for (int version = DXF_EX2; version <= DXF_ACAD2000; ++version) {
    SCOPED_TRACE(version);
    std::string log, out = path("japanese-" + std::to_string(version) + ".dxf");
    ASSERT_EQ(run(source, version, out, log).progress, 100) << qbase::ToUtf8(log);
    EXPECT_EQ(log.find("を修復して"), std::string::npos) << qbase::ToUtf8(log);
    outputs.push_back(out);
  }
  auto names = runEzdxfCheck("names", outputs, path("names.tsv"));
  ASSERT_TRUE(names) << kNoEzdxf;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(outputs[i]);
    EXPECT_EQ((*names)[outputs[i]],
              (std::vector<std::string>{qbase::ToUtf8("0|Defpoints|壁|寸法線|柱"), qbase::ToUtf8("図面")}));
  }
}

// A MULTILEADER as AutoCAD 2008 on writes it, with one leader line to (0, 0): an
// MTEXT's text at (x, y) in the colour given (raw, 90), or, with no text, a block.
std::string multileader(const std::string& layer, const std::string& text, const std::string& x, const std::string& y,
                        const std::string& colour = "-1056964608") {
  const bool mtext = !text.empty();
  return "0\nMULTILEADER\n100\nAcDbEntity\n8\n" + layer +
         "\n100\nAcDbMLeader\n270\n2\n300\nCONTEXT_DATA{\n40\n1.0\n10\n" + x + "\n20\n" + y +
         "\n30\n0\n41\n2.5\n140\n4.0\n145\n2.0\n174\n1\n175\n1\n176\n0\n177\n0\n290\n" + (mtext ? "1" : "0") + "\n" +
         (mtext ? "304\n" + text + "\n11\n0\n21\n0\n31\n1\n12\n" + x + "\n22\n" + y +
                      "\n32\n0\n13\n1\n23\n0\n33\n0\n42\n0\n43\n0\n44\n0\n45\n1\n170\n1\n90\n" + colour +
                      "\n171\n1\n172\n1\n91\n-939524096\n141\n1.5\n92\n0\n"
                : "") +
         "296\n" + (mtext ? "0" : "1") +
         "\n110\n0\n120\n0\n130\n0\n111\n1\n121\n0\n131\n0\n112\n0\n122\n1\n132\n0\n297\n0\n"
         "302\nLEADER{\n290\n1\n291\n1\n10\n0\n20\n" +
         y +
         "\n30\n0\n11\n1\n21\n0\n31\n0\n90\n0\n40\n8\n304\nLEADER_LINE{\n10\n0\n20\n0\n30\n0\n91\n0\n305\n}\n"
         "271\n0\n303\n}\n272\n9\n273\n9\n301\n}\n170\n1\n91\n-1056964608\n171\n-2\n290\n1\n291\n1\n41\n8\n42\n4\n"
         "172\n" +
         (mtext ? "2" : "1") +
         "\n173\n1\n95\n1\n174\n1\n175\n0\n92\n-1056964608\n292\n0\n93\n-1056964608\n10\n1\n20\n1\n30\n1\n43\n0\n"
         "176\n0\n293\n0\n294\n0\n178\n0\n179\n1\n45\n1\n271\n0\n272\n9\n273\n9\n295\n0\n";
}

// A MULTILEADER holding an MTEXT keeps its text as an MTEXT (a TEXT at R12J) at its
// place, on its layer and in its colour, through mevrand and the conversion; its
// leader lines, and a multileader holding a block, go and are said.
TEST_F(ForeignReading, MultileaderTextsAreKeptWhereTheyWere) {
  const std::string source = path("multileaders.dxf");
  std::ofstream(source, std::ios::binary) << drawingOf(
      kR2000Header,
      "0\nTABLE\n2\nLAYER\n70\n2\n0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n0\nLAYER\n2\n注記\n70\n0\n62\n3\n6\n"
      "CONTINUOUS\n0\nENDTAB\n",
      "",
      lineOn("0") + multileader("0", "DETAIL A", "10", "5") +
          multileader("注記", "壁の高さ", "30", "-4", "-1023410175") + multileader("0", "", "50", "5"));
  const std::string viaMevrand = path("multileaders-mevrand.dxf"), r12 = path("multileaders-r12.dxf");
  ProgramRun got = runMevrand(source, viaMevrand, path("errors.txt"));
  EXPECT_EQ(got.exitCode, 5);
  expectWarning(got, source, "deletions 3: MULTILEADER_LEADER 2, MULTILEADER 1");
  std::string log;
  ASSERT_EQ(run(source, DXF_R12J, r12, log).progress, 100) << qbase::ToUtf8(log);
  EXPECT_NE(log.find("文字をMTEXTとして読み込み、引出線を削除しました"), std::string::npos) << qbase::ToUtf8(log);

  auto placed = runEzdxfCheck("placed", {viaMevrand, r12}, path("placed.tsv"));
  ASSERT_TRUE(placed) << kNoEzdxf;
  EXPECT_EQ((*placed)[viaMevrand],
            (std::vector<std::string>{"ok", "DETAIL A@10,5:0:256", qbase::ToUtf8("壁の高さ@30,-4:注記:1")}));
  // At R12J a line of an MTEXT attached at its top left stands on its baseline, one height lower.
  EXPECT_EQ((*placed)[r12],
            (std::vector<std::string>{"ok", "DETAIL A@10,2.5:0:256", qbase::ToUtf8("壁の高さ@30,-6.5:注記:1")}));
}

// Drawings in 8-bit code pages other than 932 (AC1015, $DWGCODEPAGE naming the page):
// their texts, an MTEXT, a layer and a block name, at R2000 and R12J and through
// mevrand, are written back in their own page and declared so: ezdxf's plain read
// finds the texts and names as it finds them in the source, with no \U+ escape. At
// R12J, whose names take no escape, a name with a character code page 932 lacks is
// replaced, and said so.
TEST_F(ForeignReading, TextsInOtherCodePagesAreWrittenInTheirPage) {
  struct Case {
    const char* codePage;
    const char* text;   // in that code page
    const char* layer;  // upper-case letters: names are raised
    const char* block;
    bool namesHeld;  // code page 932 has their characters: kept at R12J too
  };
  const Case cases[] = {
      {"ANSI_1252",
       "caf\xE9 \xE0 25\xB0"
       "C",
       "CAF\xC9",
       "BL\xD6"
       "CK",
       false},
      {"ANSI_1250",
       "\xA3\xF3"
       "d\x9F",
       "WARSTWA_\xA3", "BLOK_\x8A", false},
      {"ANSI_1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD1\xCB\xCE\xC9", "\xC1\xCB\xCE\xCA", true},
      {"ANSI_936", "\xD6\xD0\xCE\xC4", "\xCD\xBC\xB2\xE3", "\xBF\xE9", false},
      {"ANSI_949", "\xC7\xD1\xB1\xDB", "\xB7\xB9\xC0\xCC\xBE\xEE", "\xBA\xED\xB7\xCF", false},
  };
  std::vector<std::string> inputs, outputs;
  std::vector<const Case*> runs;
  for (const Case& c : cases) {
    const std::string layer(c.layer), block(c.block), text(c.text);
    const std::string source = path(std::string(c.codePage) + ".dxf");
    std::ofstream(source, std::ios::binary)
        << drawingOf(std::string(kR2000Header) + "9\n$DWGCODEPAGE\n3\n" + c.codePage + "\n",
                     "0\nTABLE\n2\nLAYER\n70\n2\n0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n0\nLAYER\n2\n" + layer +
                         "\n70\n0\n62\n1\n6\nCONTINUOUS\n0\nENDTAB\n",
                     "0\nBLOCK\n8\n0\n2\n" + block + "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" + block + "\n" +
                         lineOn(layer) + "0\nENDBLK\n8\n0\n",
                     "0\nTEXT\n8\n" + layer + "\n10\n0\n20\n0\n40\n2.5\n1\n" + text + "\n0\nINSERT\n8\n" + layer +
                         "\n2\n" + block + "\n10\n5\n20\n5\n0\nMTEXT\n100\nAcDbEntity\n8\n" + layer +
                         "\n100\nAcDbMText\n10\n0\n20\n9\n40\n2.5\n41\n100\n71\n1\n1\nM " + text + "\n");
    for (int version : {DXF_ACAD2000, DXF_R12J}) {
      SCOPED_TRACE(std::string(c.codePage) + " to " + std::to_string(version));
      std::string log, out = path(std::string(c.codePage) + "-" + std::to_string(version) + ".dxf");
      ASSERT_EQ(run(source, version, out, log).progress, 100) << qbase::ToUtf8(log);
      EXPECT_NE(log.find(std::string("： $DWGCODEPAGE ") + c.codePage + " の文字列を"), std::string::npos)
          << qbase::ToUtf8(log);
      if (!c.namesHeld && version == DXF_R12J) {
        EXPECT_NE(log.find("を修復して"), std::string::npos) << qbase::ToUtf8(log);
      }
      inputs.push_back(source);
      outputs.push_back(out);
      runs.push_back(&c);
    }
    // mevrand writes the page too, with nothing to say.
    const std::string target = path(std::string(c.codePage) + "-mevrand.dxf");
    const ProgramRun got = runMevrand(source, target, path("errors.txt"));
    EXPECT_EQ(got.exitCode, 0) << got.said;
    EXPECT_EQ(got.said, "");
    inputs.push_back(source);
    outputs.push_back(target);
    runs.push_back(&c);
  }
  auto before = runEzdxfCheck("texts", inputs, path("before.tsv"));
  auto after = runEzdxfCheck("plain", outputs, path("after.tsv"));
  auto facts = runEzdxfCheck("facts", outputs, path("facts.tsv"));
  ASSERT_TRUE(before && after && facts) << kNoEzdxf;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Case* c = runs[i];
    SCOPED_TRACE(outputs[i]);
    const std::vector<std::string>& in = (*before)[inputs[i]];
    const std::vector<std::string>& got = (*after)[outputs[i]];
    ASSERT_EQ(in.size(), 4u);
    ASSERT_EQ(got.size(), 4u) << (got.size() > 1 ? got[1] : "");
    EXPECT_EQ(got[3], in[3]) << "texts";
    if (c->namesHeld || i % 3 != 1) {  // the second of each source's three is R12J
      EXPECT_EQ(got[1], in[1]) << "layers";
      EXPECT_EQ(got[2], in[2]) << "blocks";
    }
    ASSERT_EQ((*facts)[outputs[i]].size(), 7u);
    EXPECT_EQ((*facts)[outputs[i]][2], c->codePage);
  }
}

// Texts read from UTF-8 (AC1021 on, or an R12 file whose bytes are UTF-8 and no
// Shift-JIS, its header naming 932 or nothing) are written in the first 8-bit code
// page that holds them all. Texts of scripts no one page holds stay code page 932
// with \U+ escapes, and mevrand says so; so does a version without $DWGCODEPAGE.
TEST_F(ForeignReading, Utf8TextsAreWrittenInAPageThatHoldsThem) {
  // UTF-8 bytes: "café à 25°C", Greek alpha to gamma, and Hebrew and Arabic words.
  const std::string latin =
      "caf\xC3\xA9 \xC3\xA0 25\xC2\xB0"
      "C";
  const std::string greek = "\xCE\xB1\xCE\xB2\xCE\xB3";
  const std::string mixed = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
  auto drawing = [](const std::string& header, const std::string& text) {
    return drawingOf(header, "", "", lineOn("0") + "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n2.5\n1\n" + text + "\n");
  };
  struct Case {
    const char* name;
    std::string text;
    int version;           // -1: through mevrand
    const char* codePage;  // the output's $DWGCODEPAGE, "" none
    std::string shown;     // the text ezdxf's plain read finds
    const char* said;      // in the log (engine) or the warning (mevrand), "" nothing
  };
  const std::string r12Header = "9\n$ACADVER\n1\nAC1009\n9\n$DWGCODEPAGE\n3\nANSI_932\n";
  const std::string r12Bare = "9\n$ACADVER\n1\nAC1009\n9\n$PLINEGEN\n70\n0\n";
  const std::string r2018 = "9\n$ACADVER\n1\nAC1032\n9\n$INSUNITS\n70\n4\n";
  const Case cases[] = {
      {"r12-declared-932", drawing(r12Header, latin), DXF_R12J, "ANSI_1252", latin, "文字列がUTF-8で書かれています"},
      {"r12-declared-932-to-r2000", drawing(r12Header, latin), DXF_ACAD2000, "ANSI_1252", latin, ""},
      {"r12-no-page", drawing(r12Bare, latin), DXF_R12J, "ANSI_1252", latin, "文字列がUTF-8で書かれています"},
      {"r12-mevrand", drawing(r12Header, latin), -1, "ANSI_1252", latin, ""},
      {"r2018-greek", drawing(r2018, greek), DXF_ACAD2000, "ANSI_932", greek, ""},
      {"r2018-latin-mevrand", drawing(r2018, latin), -1, "ANSI_1252", latin, "AutoCAD2000 として読み込み"},
      {"r2018-mixed-mevrand", drawing(r2018, mixed), -1, "ANSI_932",
       "\\U+05E9\\U+05DC\\U+05D5\\U+05DD \\U+0633\\U+0644\\U+0627\\U+0645",
       "一つのコードページに収まらないため、シフトJISに無い8文字を \\U+ 形式で出力（\\U+05E9など）"},
  };
  std::vector<std::string> outputs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = path(std::string(c.name) + ".dxf"), out = path(std::string(c.name) + "-out.dxf");
    std::ofstream(source, std::ios::binary) << c.text;
    if (c.version < 0) {
      const ProgramRun got = runMevrand(source, out, path("errors.txt"));
      if (*c.said) {
        // Read as another version and nothing else: 6; anything more changed: 5.
        EXPECT_EQ(
            got.exitCode,
            got.said.find(": versions 1: ") != std::string::npos && got.said.find('\n') + 1 == got.said.size() ? 6 : 5)
            << got.said;
        EXPECT_NE(got.said.find(qbase::ToUtf8(c.said)), std::string::npos) << got.said;
      } else {
        EXPECT_EQ(got.exitCode, 0) << got.said;
      }
    } else {
      std::string log;
      ASSERT_EQ(run(source, c.version, out, log).progress, 100) << qbase::ToUtf8(log);
      if (*c.said) EXPECT_NE(log.find(c.said), std::string::npos) << qbase::ToUtf8(log);
    }
    outputs.push_back(out);
  }
  auto plain = runEzdxfCheck("plain", outputs, path("plain.tsv"));
  auto facts = runEzdxfCheck("facts", outputs, path("facts.tsv"));
  ASSERT_TRUE(plain && facts) << kNoEzdxf;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ((*facts)[outputs[i]].size(), 7u);
    EXPECT_EQ((*facts)[outputs[i]][2], c.codePage);
    if (c.shown.empty()) continue;
    ASSERT_EQ((*plain)[outputs[i]].size(), 4u);
    EXPECT_EQ((*plain)[outputs[i]][3], c.shown);
  }
}

// R13J takes no \U+ escape in texts: a character code page 932 lacks becomes "__",
// said in the log; an escaped degree sign becomes its code page 932 stand-in "゜". The
// texts are written in code page 932 and declared so (R13J names it "dos932"), also
// from a source in another page.
TEST_F(ForeignReading, EscapesR13JCannotHoldAreSaid) {
  const std::string text = "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n2.5\n1\n";
  const struct {
    const char* name;
    std::string drawing;
    const char* shown;
  } sources[] = {
      {"escapes", drawingOf(kR2000Header, "", "", text + "caf\\U+00E9 \\U+00E0 25\\U+00B0C\n"), "caf__ __ 25゜C"},
      {"ansi-1252-r13",
       drawingOf("9\n$ACADVER\n1\nAC1012\n9\n$DWGCODEPAGE\n3\nANSI_1252\n", "", "",
                 text + "caf\xE9 \xE0 25\xB0" + "C\n"),
       "caf__ __ 25°C"},
  };
  std::vector<std::string> outputs;
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    const std::string in = path(std::string(source.name) + ".dxf"), out = path(std::string(source.name) + "-r13j.dxf");
    std::ofstream(in, std::ios::binary) << source.drawing;
    std::string log;
    ASSERT_EQ(run(in, DXF_R13J, out, log).progress, 100) << qbase::ToUtf8(log);
    EXPECT_NE(log.find("＊ シフトJISに無い文字 2 個を「__」に置換しました。（\\U+00E9など）"), std::string::npos)
        << qbase::ToUtf8(log);
    outputs.push_back(out);
  }
  auto texts = runEzdxfCheck("texts", outputs, path("texts.tsv"));
  auto facts = runEzdxfCheck("facts", outputs, path("facts.tsv"));
  ASSERT_TRUE(texts && facts) << kNoEzdxf;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(outputs[i]);
    ASSERT_EQ((*texts)[outputs[i]].size(), 4u);
    EXPECT_EQ((*texts)[outputs[i]][3], qbase::ToUtf8(sources[i].shown));
    ASSERT_EQ((*facts)[outputs[i]].size(), 7u);
    EXPECT_EQ((*facts)[outputs[i]][2], "dos932");
  }
}

// The lines of the codes and values given, in turn.
std::string groupsOf(std::initializer_list<std::string> items) {
  std::string out;
  for (const std::string& item : items) out += item + "\n";
  return out;
}

// Model space with two LINEs on M; the active layout Layout1 (*Paper_Space) with two
// LINEs on P1 in the ENTITIES section, between model space's; Layout2 (*Paper_Space0)
// with one LINE on P2 in its block. Every entity is owned by its layout's record.
std::string twoLayoutDrawing() {
  auto record = [](const char* handle, const char* name, const char* layout) {
    return groupsOf({"0", "BLOCK_RECORD", "5", handle, "330", "1", "100", "AcDbSymbolTableRecord", "100",
                     "AcDbBlockTableRecord", "2", name, "340", layout});
  };
  auto entity = [](const char* type, const char* handle, const char* owner, bool paper, const char* layer) {
    return groupsOf({"0", type, "5", handle, "330", owner, "100", "AcDbEntity"}) + (paper ? "67\n1\n" : "") +
           groupsOf({"8", layer});
  };
  auto line = [&](const char* handle, const char* owner, bool paper, const char* layer) {
    return entity("LINE", handle, owner, paper, layer) +
           groupsOf({"100", "AcDbLine", "10", "0", "20", "0", "30", "0", "11", "5", "21", "5", "31", "0"});
  };
  auto block = [&](const char* begin, const char* end, const char* name, const char* owner, bool paper,
                   const std::string& content) {
    return entity("BLOCK", begin, owner, paper, "0") +
           groupsOf({"100", "AcDbBlockBegin", "2", name, "70", "0", "10", "0", "20", "0", "30", "0", "3", name}) +
           content + entity("ENDBLK", end, owner, paper, "0") + groupsOf({"100", "AcDbBlockEnd"});
  };
  auto layout = [](const char* handle, const char* name, const char* order, const char* record) {
    return groupsOf({"0",  "LAYOUT", "5",   handle,       "330", "1A", "100", "AcDbPlotSettings",
                     "1",  "",       "100", "AcDbLayout", "1",   name, "70",  "1",
                     "71", order,    "330", record});
  };
  const std::string tables =
      groupsOf({"0", "TABLE", "2", "BLOCK_RECORD", "5", "1", "100", "AcDbSymbolTable", "70", "3"}) +
      record("1F", "*Model_Space", "22") + record("1B", "*Paper_Space", "1E") + record("30", "*Paper_Space0", "32") +
      groupsOf({"0", "ENDTAB"});
  const std::string blocks = block("20", "21", "*Model_Space", "1F", false, "") +
                             block("1C", "1D", "*Paper_Space", "1B", true, "") +
                             block("31", "33", "*Paper_Space0", "30", true, line("40", "30", true, "P2"));
  const std::string entities = line("41", "1F", false, "M") + line("42", "1B", true, "P1") +
                               line("43", "1F", false, "M") + line("44", "1B", true, "P1");
  std::string drawing = drawingOf(kR2000Header, tables, blocks, entities);
  drawing.resize(drawing.size() - std::strlen("0\nEOF\n"));
  return drawing + groupsOf({"0",   "SECTION",     "2",   "OBJECTS", "0",   "DICTIONARY",
                             "5",   "C",           "330", "0",       "100", "AcDbDictionary",
                             "3",   "ACAD_LAYOUT", "350", "1A",      "0",   "DICTIONARY",
                             "5",   "1A",          "330", "C",       "100", "AcDbDictionary",
                             "3",   "Layout1",     "350", "1E",      "3",   "Layout2",
                             "350", "32",          "3",   "Model",   "350", "22"}) +
         layout("22", "Model", "0", "1F") + layout("1E", "Layout1", "1", "1B") + layout("32", "Layout2", "2", "30") +
         groupsOf({"0", "ENDSEC", "0", "EOF"});
}

// The active layout's entities, written among model space's in the ENTITIES section,
// stay in their layout at every version with owners: through mevrand (AutoCAD2000)
// and converted to R14 and R13J, ezdxf finds each layout's entities where the
// source has them, each owned by its layout's block record.
TEST_F(ForeignReading, PaperSpaceEntitiesAreOwnedByTheirLayout) {
  const std::string source = path("layouts.dxf"), target = path("layouts-out.dxf");
  std::ofstream(source, std::ios::binary) << twoLayoutDrawing();
  const ProgramRun got = runMevrand(source, target, path("errors.txt"));
  EXPECT_EQ(got.exitCode, 0) << got.said;
  std::vector<std::string> outputs = {source, target};
  // R14, R13J and R12J hold one paper space: the other layout is left as a block no
  // reader shows, and said.
  for (int version : {DXF_R14, DXF_R13J, DXF_R12J}) {
    std::string log, out = path("layouts-" + std::to_string(version) + ".dxf");
    ASSERT_EQ(run(source, version, out, log).progress, 100) << qbase::ToUtf8(log);
    EXPECT_NE(
        log.find("このバージョンに無いレイアウト（*PAPER_SPACE0、要素1個）は、表示されないブロックとしてのみ出力"),
        std::string::npos)
        << qbase::ToUtf8(log);
    outputs.push_back(out);
  }
  auto layouts = runEzdxfCheck("layouts", outputs, path("layouts.tsv"));
  ASSERT_TRUE(layouts) << kNoEzdxf;
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ((*layouts)[outputs[i]], (std::vector<std::string>{"ok", "Layout1=2|Layout2=1|Model=2", ""}))
        << outputs[i];
  for (std::size_t i = 2; i < outputs.size(); ++i)
    EXPECT_EQ((*layouts)[outputs[i]], (std::vector<std::string>{"ok", "Layout1=2|Model=2", ""})) << outputs[i];
}

}  // namespace reading
}  // namespace
}  // namespace tessaly::testing
