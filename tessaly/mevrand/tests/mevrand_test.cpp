// mevrand as the batch editor starts it: a child process given the DXF the shared writer
// made and a target; the target is read back by ezdxf.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "exchange/dxfwriter.h"
#include "exchange/ezdxf_dump.h"
#include "figures/figgroup.h"
#include "figures/test_figures.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/search_path.h"
#include "qbase/terminal.h"
#include "qbase/test_home.h"
#include "tests/dxf/ezdxf_runner.h"

extern char** environ;

namespace {

using namespace quillarc;
using namespace quillarc::testing;

class Mevrand : public ::testing::Test {
 protected:
  std::string folder() const { return qbase::SystemPath(home.data()); }
  std::string path(const std::string& name) const { return folder() + "/" + name; }

  // A drawing of lines, an arc, a circle, a polyline and a Japanese text as the batch
  // editor's writer makes it, in the release OUTTYPE names.
  std::string writeSource(const std::string& name, int outType) {
    CnvParams params;
    params.OUTTYPE = outType;
    CFigGroup figures;
    figures.AddFigure(Line({10, 10}, {90, 10}));
    figures.AddFigure(Line({10, 10}, {10, 60}));
    figures.AddFigure(Arc({50, 50}, 20, {70, 50}, {50, 30}));
    figures.AddFigure(Circle({120, 40}, 15));
    figures.AddFigure(Poly({{20, 70}, {60, 75}, {100, 70}}, true));
    figures.AddFigure(Text("図面 A-1", {30, 90}, 5, 4));
    std::vector<OutputLayer> layers{{1, 0, "LAYER1"}};
    std::string file = path(name);
    CDxfTextWriter writer(params);
    writer.SetLayerCount(1);
    EXPECT_EQ(writer.Open(file.c_str()), 1);
    EXPECT_EQ(writer.WriteDxfFile(layers, figures, 200.0, 100.0), 1);
    EXPECT_EQ(writer.Close(), 1);
    return file;
  }

  // Runs mevrand with the batch editor's arguments; its exit code (-1 when it did not end).
  int run(const std::string& source, const std::string& target) {
    auto process = qbase::Process::Start({MEVRAND_PROGRAM, source, target, "0", "0", "-1"}, {true, ""});
    if (!process) return -1;
    if (!process->Wait(120000)) {
      process->Kill();
      return -1;
    }
    return process->ExitCode().value_or(-1);
  }

  std::vector<std::string> listing() const {
    auto names = qbase::ListFolder(folder());
    std::sort(names.begin(), names.end());
    return names;
  }

  qbase::testing::ScopedHome home;
};

// Entities agree when their words agree and their numbers agree to 1e-6 mm.
void ExpectSameEntities(const EzdxfDump& in, const EzdxfDump& out) {
  ASSERT_EQ(in.entities.size(), out.entities.size());
  for (std::size_t i = 0; i < in.entities.size(); ++i) {
    const auto& a = in.entities[i];
    const auto& b = out.entities[i];
    ASSERT_EQ(a.size(), b.size()) << a[0];
    for (std::size_t k = 0; k < a.size(); ++k) {
      char* endA = nullptr;
      char* endB = nullptr;
      double x = std::strtod(a[k].c_str(), &endA);
      double y = std::strtod(b[k].c_str(), &endB);
      if (k >= 4 && *endA == '\0' && *endB == '\0')
        EXPECT_NEAR(x, y, 1e-6) << a[0] << " word " << k;
      else
        EXPECT_EQ(a[k], b[k]) << a[0] << " word " << k;
    }
  }
}

TEST_F(Mevrand, R14AndR12jDrawingsComeBackWithTheSameEntitiesAndACleanAudit) {
  for (auto [outType, version] : {std::pair{0, "AC1014"}, std::pair{2, "AC1009"}}) {
    SCOPED_TRACE(version);
    std::string source = writeSource("source" + std::to_string(outType) + ".dxf", outType);
    std::string target = path("target" + std::to_string(outType) + ".dxf");
    ASSERT_EQ(run(source, target), 0);
    EzdxfDump in = ReadWithEzdxf(source);
    EzdxfDump out = ReadWithEzdxf(target);
    std::string text = qbase::ReadWholeFile(target).value_or("");
    EXPECT_NE(text.find(std::string("$ACADVER\r\n  1\r\n") + version + "\r\n"), std::string::npos);
    EXPECT_EQ(out.version, in.version);
    EXPECT_EQ(out.errors, 0) << ::testing::PrintToString(out.messages);
    EXPECT_EQ(out.fixes, 0) << ::testing::PrintToString(out.messages);
    EXPECT_EQ(out.layers, in.layers);
    ExpectSameEntities(in, out);
  }
}

TEST_F(Mevrand, NamesWithBlanksQuotesAndJapaneseAreTakenAsTheyStand) {
  ASSERT_TRUE(qbase::CreateFolder(path("出力 \"先\" 'x'")));
  std::string source = writeSource("元 の \"図\".dxf", 0);
  std::string target = path("出力 \"先\" 'x'/結果 'A' \"B\".dxf");
  ASSERT_EQ(run(source, target), 0);
  EXPECT_EQ(ReadWithEzdxf(target).entities.size(), ReadWithEzdxf(source).entities.size());
  EXPECT_EQ(qbase::ListFolder(path("出力 \"先\" 'x'")), std::vector<std::string>{"結果 'A' \"B\".dxf"});
}

// Refusals and failures leave the folder as it was: an old target byte for byte, and no
// temporary file.
TEST_F(Mevrand, RefusedAndUnreadableSourcesWriteNothing) {
  std::string good = writeSource("good.dxf", 0);
  ASSERT_TRUE(qbase::WriteFileSafely(path("empty.dxf"), ""));
  ASSERT_TRUE(qbase::WriteFileSafely(path("binary.dxf"), std::string("AutoCAD Binary DXF\r\n\x1a\0", 22)));
  ASSERT_TRUE(qbase::WriteFileSafely(path("old.dxf"), "old target"));
  std::vector<std::string> before = listing();
  const qbase::testing::ScopedSearchPath noConverter(home.Folder("bin"));  // no dxf2dwg there
  struct Case {
    std::string source, target;
    int exitCode;
  } cases[] = {
      {good, path("x.dwg"), 3},
      {good, path("X.DWG"), 3},
      {path("missing.dxf"), path("old.dxf"), 2},
      {path("empty.dxf"), path("old.dxf"), 2},
      {path("binary.dxf"), path("old.dxf"), 2},
      {good, path("no such folder/t.dxf"), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.target);
    EXPECT_EQ(run(c.source, c.target), c.exitCode);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(qbase::ReadWholeFile(path("old.dxf")), "old target");
  }
  auto process = qbase::Process::Start({MEVRAND_PROGRAM, good}, {true, ""});
  ASSERT_TRUE(process && process->Wait(60000));
  EXPECT_EQ(process->ExitCode(), 1);
}

// A .dwg target is the converter's output for the version the source names, written in
// place of an old target; a converter that fails leaves the old target whole.
TEST_F(Mevrand, DwgTargetsGoThroughTheConverterOnTheSearchPath) {
  const qbase::testing::ScopedSearchPath bin(home.Folder("bin"));
  bin.AddScript("dxf2dwg", qbase::testing::kDxf2dwgStandin);
  ASSERT_TRUE(qbase::WriteFileSafely(path("plan.dwg"), "old target"));
  for (auto [outType, version] : {std::pair{0, "r14"}, std::pair{2, "r12"}}) {
    SCOPED_TRACE(version);
    std::string source = writeSource("source" + std::to_string(outType) + ".dxf", outType);
    ASSERT_EQ(run(source, path("plan.dwg")), 0);
    std::string written = qbase::ReadWholeFile(path("plan.dwg")).value_or("");
    EXPECT_EQ(written.substr(0, written.find('\n')), std::string("DWG ") + version);
    EXPECT_NE(written.find("TEXT"), std::string::npos) << "the drawing follows";
  }
  std::string before = qbase::ReadWholeFile(path("plan.dwg")).value_or("");
  std::vector<std::string> files = listing();
  bin.AddScript("dxf2dwg", "#!/bin/sh\nexit 3\n");
  EXPECT_EQ(run(path("source0.dxf"), path("plan.dwg")), 4);
  EXPECT_EQ(qbase::ReadWholeFile(path("plan.dwg")), before);
  EXPECT_EQ(listing(), files);
}

// The conversion's settings file cannot be made (the settings folder's temporary folder is
// taken by a file, as when that folder is full): the file fails, and the drawing as read is
// not written in place of the converted one.
TEST_F(Mevrand, AConversionThatCannotRunFailsTheFile) {
  std::string good = writeSource("good.dxf", 0);
  ASSERT_TRUE(qbase::WriteFileSafely(path("old.dxf"), "old target"));
  std::vector<std::string> before = listing();
  ASSERT_TRUE(qbase::CreateFolder(home.Folder("runtime")));
  ASSERT_TRUE(qbase::WriteFileSafely(home.Folder("runtime") + "tmp", "full"));
  EXPECT_EQ(run(good, path("old.dxf")), 4);
  EXPECT_EQ(run(good, path("new.dxf")), 4);
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(qbase::ReadWholeFile(path("old.dxf")), "old target");
}

}  // namespace

namespace {

// mevrand run with its standard error caught, as a user's script runs it.
struct MevrandRun {
  int exitCode = -1;  // -1: it did not end within the limit (and was killed)
  std::string errors;
};

// A launcher (prlimit and its arguments) runs the program when given.
MevrandRun RunCatchingErrors(const std::vector<std::string>& args, const std::string& errorFile,
                             const std::vector<std::string>& launcher = {}) {
  std::vector<std::string> argv = launcher;
  argv.push_back(MEVRAND_PROGRAM);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  MevrandRun run;
  const int started = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.errors = qbase::ReadWholeFile(errorFile).value_or("");
  return run;
}

std::string DamagedFixture(const std::string& name) { return std::string(QUILLARCH_TESTDATA_DIR) + "/tessaly/" + name; }

int LineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class MevrandDamaged : public Mevrand {
 public:
  using Mevrand::path;
  // Standard error goes beside the folder the tests list.
  MevrandRun run(const std::vector<std::string>& args, const std::vector<std::string>& launcher = {}) {
    return RunCatchingErrors(args, folder() + "/../mevrand-errors.txt", launcher);
  }
};

// A DXF file made of groups: each pair a code and its value, in the order given.
std::string Dxf(const std::vector<std::pair<int, std::string>>& groups) {
  std::string text;
  for (const auto& [code, value] : groups) text += std::to_string(code) + "\n" + value + "\n";
  return text;
}

// A drawing of the version with the entities given (their groups after "0 <type>").
std::string Drawing(const std::string& acadver, const std::vector<std::vector<std::pair<int, std::string>>>& entities,
                    const std::vector<std::string>& layers = {}) {
  std::vector<std::pair<int, std::string>> g = {
      {0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, acadver}, {0, "ENDSEC"}};
  if (!layers.empty()) {
    g.insert(g.end(), {{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {70, std::to_string(layers.size())}});
    for (const std::string& name : layers)
      g.insert(g.end(), {{0, "LAYER"}, {2, name}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}});
    g.insert(g.end(), {{0, "ENDTAB"}, {0, "ENDSEC"}});
  }
  g.insert(g.end(), {{0, "SECTION"}, {2, "ENTITIES"}});
  for (const auto& entity : entities) g.insert(g.end(), entity.begin(), entity.end());
  g.insert(g.end(), {{0, "ENDSEC"}, {0, "EOF"}});
  return Dxf(g);
}

// The lines of mevrand's standard error that start with the text.
int LinesStartingWith(const std::string& said, const std::string& start) {
  int n = 0;
  for (std::size_t from = 0; from < said.size(); from = said.find('\n', from) + 1) {
    if (said.compare(from, start.size(), start) == 0) ++n;
    if (said.find('\n', from) == std::string::npos) break;
  }
  return n;
}

// A dimension whose writer saved no block (no group 2) is kept, given a block drawn from
// its definition points with its measurement, in every kind ezdxf draws from such data
// (no style table: four decimals, zeros kept).
TEST_F(MevrandDamaged, DimensionsWithoutABlockAreKeptWithTheirMeasurement) {
  auto dimension = [](const char* handle, int type, std::vector<std::pair<int, std::string>> points) {
    std::vector<std::pair<int, std::string>> g = {{0, "DIMENSION"},       {5, handle},
                                                  {100, "AcDbEntity"},    {8, "DIMS"},
                                                  {100, "AcDbDimension"}, {70, std::to_string(32 + type)},
                                                  {3, "Standard"}};
    g.insert(g.end(), points.begin(), points.end());
    return g;
  };
  const std::vector<std::vector<std::pair<int, std::string>>> dimensions = {
      dimension(
          "A1", 0,
          {{10, "0"}, {20, "20"}, {11, "15"}, {21, "22"}, {13, "0"}, {23, "0"}, {14, "30"}, {24, "0"}, {50, "0"}}),
      dimension("A2", 1,
                {{10, "40"}, {20, "10"}, {11, "45"}, {21, "15"}, {13, "50"}, {23, "0"}, {14, "80"}, {24, "40"}}),
      dimension("A3", 2,
                {{10, "100"},
                 {20, "40"},
                 {11, "115"},
                 {21, "10"},
                 {13, "100"},
                 {23, "0"},
                 {14, "130"},
                 {24, "0"},
                 {15, "100"},
                 {25, "0"},
                 {16, "120"},
                 {26, "15"}}),
      dimension("A4", 3, {{10, "160"}, {20, "0"}, {11, "170"}, {21, "5"}, {15, "180"}, {25, "0"}}),
      dimension("A5", 4, {{10, "200"}, {20, "0"}, {11, "205"}, {21, "5"}, {15, "212"}, {25, "0"}}),
      dimension("A6", 0,
                {{10, "0"},
                 {20, "60"},
                 {11, "5"},
                 {21, "62"},
                 {13, "0"},
                 {23, "50"},
                 {14, "12.5"},
                 {24, "50"},
                 {50, "0"},
                 {1, "L=<> mm"}}),
  };
  std::vector<std::string> outputs;
  for (const char* version : {"AC1015", "AC1032"}) {
    SCOPED_TRACE(version);
    const std::string source = path(std::string(version) + ".dxf");
    ASSERT_TRUE(qbase::WriteFileSafely(source, Drawing(version, dimensions)));
    outputs.push_back(path(std::string(version) + "-out.dxf"));
    const MevrandRun r = run({source, outputs.back()});
    EXPECT_EQ(r.exitCode, 5) << r.errors;
    EXPECT_NE(r.errors.find(": repairs 6: "), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("deletions"), std::string::npos) << r.errors;
  }
  auto found = tessaly::testing::runEzdxfCheck("dimensions", outputs, path("dimensions.tsv"));
  ASSERT_TRUE(found) << "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";
  for (const std::string& output : outputs)
    EXPECT_EQ((*found)[output], (std::vector<std::string>{"ok", "0:30.0000", "1:50.0000", "2:90%%d", "3:%%c20.0000",
                                                          "4:R12.0000", "0:L=12.5000 mm"}))
        << output;
}

// A dimension saved without a block gets one showing its measurement as its style, the
// header and its override format it (scale factor, units, zeros, prefix and suffix,
// separator, rounding, alternate and angular units), its colours and arrow kinds; one
// inside a block definition too. A text override with MTEXT codes stays MTEXT where the
// version has MTEXT and is reduced to its lines of plain text in R12. The drawings are
// ezdxf's, and so is the reading of the blocks (tests/dimension_styles_ezdxf.py holds
// the rows).
TEST_F(MevrandDamaged, RebuiltDimensionsShowTheirMeasurementAsTheirStyleFormatsIt) {
  const std::string script = "tessaly/tests/dimension_styles_ezdxf.py";
  ASSERT_TRUE(tessaly::testing::runPythonTsv(script, {"make", folder()}, path("expected.tsv")))
      << "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";
  std::vector<std::string> checked = {path("expected.tsv")};
  for (const auto& [version, count] : {std::pair{"R2000", 16}, std::pair{"R12", 2}}) {
    const std::string source = path(std::string("styles-") + version + ".dxf");
    checked.push_back(path(std::string("styles-") + version + "-out.dxf"));
    const MevrandRun r = run({source, checked.back()});
    EXPECT_EQ(r.exitCode, 5) << r.errors;
    EXPECT_NE(r.errors.find(": repairs " + std::to_string(count) + ": "), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("deletions"), std::string::npos) << r.errors;
  }
  auto found = tessaly::testing::runEzdxfCheck("check", checked, path("shown.tsv"), "dimension_styles_ezdxf.py");
  ASSERT_TRUE(found);
  for (std::size_t i = 1; i < checked.size(); ++i)
    EXPECT_EQ((*found)[checked[i]], std::vector<std::string>{"same"}) << checked[i];
}

// True colours, which the versions written lack, become the nearest index of the standard
// colour table, for the entity and for a BYLAYER entity; the change is said.
TEST_F(MevrandDamaged, TrueColoursAreWrittenAsTheNearestPaletteColourAndSaid) {
  const std::string source = path("colours.dxf");
  auto line = [](const char* handle, std::vector<std::pair<int, std::string>> colour) {
    std::vector<std::pair<int, std::string>> g = {{0, "LINE"}, {5, handle}, {100, "AcDbEntity"}, {8, "0"}};
    g.insert(g.end(), colour.begin(), colour.end());
    g.insert(g.end(), {{100, "AcDbLine"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "10"}, {21, "0"}, {31, "0"}});
    return g;
  };
  ASSERT_TRUE(qbase::WriteFileSafely(
      source,
      Drawing("AC1032", {line("A1", {{62, "1"}, {420, std::to_string(0x0000FF)}}),
                         line("A2", {{420, std::to_string(0xFF8000)}, {440, "33554559"}}), line("A3", {{62, "3"}})})));
  const MevrandRun r = run({source, path("colours-out.dxf")});
  EXPECT_EQ(r.exitCode, 5) << r.errors;
  EXPECT_EQ(LinesStartingWith(r.errors, "mevrand: warning: " + source + ": colours 3: "), 1) << r.errors;
  auto found = tessaly::testing::runEzdxfCheck("colours", {path("colours-out.dxf")}, path("colours.tsv"));
  ASSERT_TRUE(found) << "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";
  EXPECT_EQ((*found)[path("colours-out.dxf")], (std::vector<std::string>{"ok", "A1=5", "A2=30", "A3=3", "none"}));
}

// Each name the version's rules change is counted and the first said (collisions become
// CHANGED0, ...); a name written as
// "\M+" escapes of code page 932 is read as its characters, no rename, and reads back in
// another reader as the same characters (the page is declared).
TEST_F(MevrandDamaged, RenamedNamesAreSaidAndShiftJisEscapesAreDecoded) {
  struct Case {
    std::vector<std::string> layers;
    int renames;
    const char* readBack;
  } cases[] = {
      // Letter case alone is no rename: readers compare names without it.
      {{"0", "E.LIGHT", "A-WALL(NEW)", "lower"}, 2, "0|A-WALL_NEW_|E_LIGHT|LOWER"},
      {{"0", "\\M+1907D\\M+196CA\\M+19177"}, 0, "0|図面層"},
      {{"0", "A?B", "A*B"}, 2, "0|A_B|CHANGED0"},
  };
  std::vector<std::string> outputs;
  for (const Case& c : cases) {
    const std::string source = path("names" + std::to_string(outputs.size()) + ".dxf");
    SCOPED_TRACE(source);
    std::vector<std::vector<std::pair<int, std::string>>> lines;
    for (const std::string& layer : c.layers)
      lines.push_back({{0, "LINE"}, {8, layer}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}});
    ASSERT_TRUE(qbase::WriteFileSafely(source, Drawing("AC1009", lines, c.layers)));
    outputs.push_back(path("names-out" + std::to_string(outputs.size()) + ".dxf"));
    const MevrandRun r = run({source, outputs.back()});
    EXPECT_EQ(r.exitCode, c.renames > 0 ? 5 : 0) << r.errors;
    const std::string said = "mevrand: warning: " + source + ": renames " + std::to_string(c.renames) + ": ";
    EXPECT_EQ(LinesStartingWith(r.errors, said), c.renames > 0 ? 1 : 0) << r.errors;
  }
  auto found = tessaly::testing::runEzdxfCheck("plain", outputs, path("names.tsv"));
  ASSERT_TRUE(found) << "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";
  for (std::size_t i = 0; i < outputs.size(); ++i)
    EXPECT_EQ((*found)[outputs[i]].at(1), qbase::ToUtf8(cases[i].readBack)) << outputs[i];
}

// The exit status tells a drawing only written as another version (6, one warning line)
// from one whose content changed (5), and both from one written as it came (0, no word).
// A later version is written as AutoCAD2000, also from a small writer's file.
TEST_F(MevrandDamaged, TheExitStatusSeparatesAVersionChangeFromAChangedContent) {
  const std::vector<std::pair<int, std::string>> plain = {
      {0, "LINE"}, {5, "A1"}, {100, "AcDbEntity"}, {8, "0"},  {100, "AcDbLine"}, {10, "0"},
      {20, "0"},   {30, "0"}, {11, "10"},          {21, "0"}, {31, "0"}};
  std::vector<std::pair<int, std::string>> coloured = plain;
  coloured.insert(coloured.begin() + 4, {420, "255"});
  struct Case {
    const char* name;
    std::string text;
    int exitCode;
    int lines;
  } cases[] = {
      {"version.dxf", Drawing("AC1032", {plain}), 6, 1},
      {"lossy.dxf", Drawing("AC1032", {coloured}), 5, 2},
      // A small writer's file: its $ACADVER and entities without subclass markers.
      {"small-writer.dxf", Drawing("AC1018", {{{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "5"}}}), 6,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qbase::WriteFileSafely(path(c.name), c.text));
    const MevrandRun r = run({path(c.name), path(std::string("out-") + c.name)});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.errors;
    EXPECT_EQ(LineCount(r.errors), c.lines) << r.errors;
    EXPECT_EQ(r.errors.rfind("mevrand: warning: " + path(c.name) + ": versions 1: written as AutoCAD2000 (", 0), 0u)
        << r.errors;
    const std::string written = qbase::ReadWholeFile(path(std::string("out-") + c.name)).value_or("");
    EXPECT_NE(written.find("$ACADVER\r\n  1\r\nAC1015\r\n"), std::string::npos);
  }
  const MevrandRun same = run({DamagedFixture("whole.dxf"), path("whole-out.dxf")});
  EXPECT_EQ(same.exitCode, 0);
  EXPECT_EQ(same.errors, "");
}

// Figures of no size from another program's drawing, in each release: what the DXF carries
// (a text of blanks, a line of no length) comes back as it went in; what the engine leaves
// out (an empty text, a circle or arc of radius 0, an arc of no sweep, a polyline of one
// vertex) or mends (a text of height 0) is counted and said, and the file is written with
// exit 5.
TEST_F(MevrandDamaged, FiguresOfNoSizeAreWrittenAsGivenOrSaid) {
  using Groups = std::vector<std::pair<int, std::string>>;
  auto text = [](const char* value, const char* height, const char* y) {
    return Groups{{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, y}, {30, "0"}, {40, height}, {1, value}};
  };
  const std::vector<Groups> entities = {
      text("", "2.5", "1"),
      text("   ", "2.5", "5"),
      text("H0", "0", "9"),
      {{0, "LINE"}, {8, "0"}, {10, "10"}, {20, "10"}, {30, "0"}, {11, "10"}, {21, "10"}, {31, "0"}},
      {{0, "CIRCLE"}, {8, "0"}, {10, "20"}, {20, "20"}, {30, "0"}, {40, "0"}},
      {{0, "ARC"}, {8, "0"}, {10, "30"}, {20, "30"}, {30, "0"}, {40, "0"}, {50, "0"}, {51, "90"}},
      {{0, "ARC"}, {8, "0"}, {10, "40"}, {20, "40"}, {30, "0"}, {40, "5"}, {50, "45"}, {51, "45"}},
      {{0, "POLYLINE"},
       {8, "0"},
       {66, "1"},
       {10, "0"},
       {20, "0"},
       {30, "0"},
       {0, "VERTEX"},
       {8, "0"},
       {10, "50"},
       {20, "50"},
       {30, "0"},
       {0, "SEQEND"},
       {8, "0"}},
      text("ok", "2.5", "70"),
  };
  std::vector<std::string> outputs;
  for (const char* version : {"AC1009", "AC1014", "AC1015", "AC1032"}) {
    SCOPED_TRACE(version);
    const std::string source = path(std::string(version) + ".dxf");
    ASSERT_TRUE(qbase::WriteFileSafely(source, Drawing(version, entities)));
    outputs.push_back(path(std::string(version) + "-out.dxf"));
    const MevrandRun r = run({source, outputs.back()});
    EXPECT_EQ(r.exitCode, 5) << r.errors;
    const std::string head = "mevrand: warning: " + source + ": ";
    EXPECT_EQ(LinesStartingWith(r.errors, head + "repairs 1: "), 1) << r.errors;
    EXPECT_NE(r.errors.find(head + "deletions 5: CIRCLE 1, ARC 2, POLYLINE 1, TEXT 1\n"), std::string::npos)
        << r.errors;
  }
  auto found = tessaly::testing::runEzdxfCheck("figures", outputs, path("figures.tsv"));
  ASSERT_TRUE(found) << "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";
  for (const std::string& output : outputs)
    EXPECT_EQ((*found)[output],
              (std::vector<std::string>{"ok", "TEXT [   ]@2.5", "TEXT [H0]@1", "LINE 0", "TEXT [ok]@2.5"}))
        << output;
}

// Values another program wrote that the engine mends, and entities it leaves out, one
// drawing each in every release: each change is said on its own warning line (with the line
// it was found on and what became of it) and the file is written with exit 5, the mended
// value in it.
TEST_F(MevrandDamaged, MendedValuesAndStrayEntitiesAreSaid) {
  using Groups = std::vector<std::pair<int, std::string>>;
  auto text = [](Groups more) {
    Groups groups{{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "2.5"}, {1, "T"}};
    groups.insert(groups.end(), more.begin(), more.end());
    return groups;
  };
  const Groups line = {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "3"}, {21, "4"}, {31, "0"}};
  struct Case {
    const char* what;
    Groups entity;
    std::string said;  // after "kind count: ", in the system's characters
    const char* figure;
  };
  const std::vector<Case> cases = {
      {"negative radius",
       {{0, "CIRCLE"}, {8, "0"}, {10, "9"}, {20, "9"}, {30, "0"}, {40, "-5"}},
       "repairs 1: 15行目のCIRCLE要素の半径 -5 を 5 に",
       "CIRCLE 5"},
      {"negative arc radius",
       {{0, "ARC"}, {8, "0"}, {10, "9"}, {20, "9"}, {30, "0"}, {40, "-5"}, {50, "0"}, {51, "90"}},
       "repairs 1: 15行目のARC要素の半径 -5 を 5 に",
       "ARC 5/90"},
      {"negative height",
       {{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "-2.5"}, {1, "T"}},
       "repairs 1: 15行目のTEXT要素の文字高さ -2.5 を 2.5 に",
       "TEXT [T]@2.5"},
      {"width factor 0", text({{41, "0"}}), "repairs 1: 15行目のTEXT要素の文字幅尺度 0 を 1 に", "TEXT [T]@2.5"},
      {"negative width factor", text({{41, "-0.8"}}), "repairs 1: 15行目のTEXT要素の文字幅尺度 -0.8 を 0.8 に",
       "TEXT [T]@2.5"},
      {"alignment without its point", text({{72, "1"}}),
       "repairs 1: 15行目のTEXT要素の位置合わせを、位置合わせ点が無いため「左」に", "TEXT [T]@2.5"},
      {"oblique angle of 88", text({{51, "88"}}), "repairs 1: 15行目のTEXT要素の文字傾斜角 88 度を 0 に",
       "TEXT [T]@2.5"},
      {"stray VERTEX", {{0, "VERTEX"}, {8, "0"}, {10, "1"}, {20, "1"}, {30, "0"}}, "deletions 1: VERTEX 1", nullptr},
      {"stray SEQEND", {{0, "SEQEND"}, {8, "0"}}, "deletions 1: SEQEND 1", nullptr},
      {"MTEXT of height 0",
       {{0, "MTEXT"},
        {8, "0"},
        {100, "AcDbEntity"},
        {100, "AcDbMText"},
        {10, "1"},
        {20, "1"},
        {30, "0"},
        {40, "0"},
        {1, "M"}},
       "repairs 1: 15行目のMTEXT要素の文字高さ 0 を 1 に",
       "MTEXT "},
  };
  std::vector<std::string> outputs;
  std::vector<const Case*> made;
  for (const char* version : {"AC1009", "AC1015", "AC1032"})
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      if (std::string(version) == "AC1009" && c.entity[0].second == "MTEXT") continue;  // not of that release
      SCOPED_TRACE(std::string(version) + " " + c.what);
      const std::string source = path(std::string(version) + "-" + std::to_string(i) + ".dxf");
      ASSERT_TRUE(qbase::WriteFileSafely(source, Drawing(version, {c.entity, line})));
      outputs.push_back(path(std::string(version) + "-" + std::to_string(i) + "-out.dxf"));
      made.push_back(&c);
      const MevrandRun r = run({source, outputs.back()});
      EXPECT_EQ(r.exitCode, 5) << r.errors;
      const std::string head = "mevrand: warning: " + source + ": ";
      EXPECT_EQ(LinesStartingWith(r.errors, head + qbase::TerminalText(c.said) + "\n"), 1) << r.errors;
      EXPECT_EQ(LinesStartingWith(r.errors, head) - LinesStartingWith(r.errors, head + "versions "), 1) << r.errors;
    }
  auto found = tessaly::testing::runEzdxfCheck("figures", outputs, path("mended.tsv"));
  ASSERT_TRUE(found) << "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    std::vector<std::string> expected{"ok"};
    if (made[k]->figure) expected.push_back(made[k]->figure);
    expected.push_back("LINE 5");
    EXPECT_EQ((*found)[outputs[k]], expected) << outputs[k] << " " << made[k]->what;
  }
}

// Nothing to read as a drawing, or a target that would replace the source: refused at once
// with one line naming the file and the reason, every file left as it was. A FIFO is not
// opened (opening it would wait for a writer).
TEST_F(MevrandDamaged, SourcesThatAreNoDrawingAndTargetsThatAreTheSourceAreRefused) {
  std::string random(20000, '\0');
  std::mt19937 bytes(90);
  for (char& c : random) c = static_cast<char>(bytes());
  ASSERT_TRUE(qbase::WriteFileSafely(path("random.dxf"), random));
  ASSERT_TRUE(qbase::WriteFileSafely(path("text.dxf"), "this is no drawing\n"));
  ASSERT_TRUE(qbase::CreateFolder(path("folder.dxf")));
  ASSERT_EQ(mkfifo(path("pipe.dxf").c_str(), 0600), 0);
  std::string good = writeSource("good.dxf", 0);
  const std::string goodBytes = qbase::ReadWholeFile(good).value_or("");
  ASSERT_EQ(symlink("good.dxf", path("symlink.dxf").c_str()), 0);
  ASSERT_EQ(link(good.c_str(), path("hardlink.dxf").c_str()), 0);
  const std::vector<std::string> before = listing();
  struct Case {
    std::string source, target;
    int exitCode;
    const char* reason;
  } cases[] = {
      {path("random.dxf"), path("out.dxf"), 2, "no DXF structure"},
      {path("text.dxf"), path("out.dxf"), 2, "no DXF structure"},
      {path("folder.dxf"), path("out.dxf"), 2, "it is a folder"},
      {path("pipe.dxf"), path("out.dxf"), 2, "it is a FIFO"},
      {"/dev/zero", path("out.dxf"), 2, "it is a device"},
      {good, good, 1, "the target is the source"},
      {good, folder() + "/./good.dxf", 1, "the target is the source"},
      {good, path("symlink.dxf"), 1, "the target is the source"},
      {good, path("hardlink.dxf"), 1, "the target is the source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.target);
    MevrandRun r = run({c.source, c.target, "0", "0", "-1"});
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.errors.find(c.reason), std::string::npos) << r.errors;
    EXPECT_EQ(LineCount(r.errors), 1) << r.errors;
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(qbase::ReadWholeFile(good), goodBytes);
  }
}

// Runs each source into an output of its own: each must be written with exit 5, its first
// warning naming the file, the version written and the engine's status message, and ezdxf
// must open each output.
void ExpectWrittenWithOneWarningEach(MevrandDamaged& test, const std::vector<std::string>& sources) {
  std::vector<std::string> outputs;
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    outputs.push_back(test.path("out" + std::to_string(outputs.size()) + ".dxf"));
    MevrandRun r = test.run({source, outputs.back(), "0", "0", "-1"});
    EXPECT_EQ(r.exitCode, 5) << r.errors;
    EXPECT_EQ(r.errors.rfind("mevrand: warning: " + source + ": versions 1: written as ", 0), 0u) << r.errors;
    EXPECT_NE(r.errors.find("mevrand: warning: " + source + ": repairs "), std::string::npos) << r.errors;
    // The engine's message as the terminal shows it (UTF-8).
    EXPECT_NE(r.errors.find(qbase::ToUtf8("(解析エンジン正常終了")), std::string::npos) << r.errors;
  }
  auto opened = tessaly::testing::runEzdxfCheck("audit", outputs, test.path("audit.tsv"));
  ASSERT_TRUE(opened) << "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";
  for (const std::string& output : outputs) EXPECT_EQ((*opened)[output].at(0), "ok") << output;
}

// A drawing cut at every tenth of its length is read only after repairs; the whole drawing
// is written with 0 and no word.
TEST_F(MevrandDamaged, ADrawingCutAtEveryTenthIsWrittenWithOneWarningEach) {
  const std::string whole = qbase::ReadWholeFile(DamagedFixture("whole.dxf")).value_or("");
  ASSERT_GT(whole.size(), 10000u);
  std::vector<std::string> sources;
  for (int tenth = 1; tenth <= 9; ++tenth) {
    sources.push_back(path("cut" + std::to_string(tenth) + ".dxf"));
    ASSERT_TRUE(qbase::WriteFileSafely(sources.back(), whole.substr(0, whole.size() * tenth / 10)));
  }
  ExpectWrittenWithOneWarningEach(*this, sources);
  MevrandRun r = run({DamagedFixture("whole.dxf"), path("whole-out.dxf")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.errors, "");
}

// The cuts other readers met: inside a LAYOUT before its AcDbLayout part or its block
// record, inside a preview image's line, and between the x and the y of a VPORT's point.
TEST_F(MevrandDamaged, CutsInsideALayoutAPreviewImageOrAPointAreWrittenWithOneWarningEach) {
  const std::string whole = qbase::ReadWholeFile(DamagedFixture("whole.dxf")).value_or("");
  const std::size_t point = whole.find(" 11\r\n", whole.find("\nVPORT\r\n"));
  ASSERT_NE(point, std::string::npos);
  ASSERT_TRUE(qbase::WriteFileSafely(path("cut-point.dxf"), whole.substr(0, whole.find('\n', point + 6) + 1)));
  ExpectWrittenWithOneWarningEach(*this, {DamagedFixture("cut-layout-plot.dxf"), DamagedFixture("cut-layout-owner.dxf"),
                                          DamagedFixture("cut-thumbnail.dxf"), path("cut-point.dxf")});
}

// A table, written as the INSERT of its block, keeps its extension dictionary; groups
// name their owner: ezdxf's audit finds nothing to fix that the input did not need.
TEST_F(MevrandDamaged, TablesAndGroupsNeedNoFixTheirInputDidNot) {
  std::vector<std::string> inputs = {DamagedFixture("table-xdict.dxf"), DamagedFixture("groups-two.dxf")};
  std::vector<std::string> outputs = {path("table.dxf"), path("groups.dxf")};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    MevrandRun r = run({inputs[i], outputs[i]});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
  }
  auto before = tessaly::testing::runEzdxfCheck("fixes", inputs, path("before.tsv"));
  auto after = tessaly::testing::runEzdxfCheck("fixes", outputs, path("after.tsv"));
  ASSERT_TRUE(before && after) << "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i]);
    EXPECT_EQ((*after)[outputs[i]].at(0), "ok");
    EXPECT_EQ(tessaly::testing::newAuditFixes((*before)[inputs[i]], (*after)[outputs[i]]), std::vector<std::string>{});
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The names under a folder, as the disk holds them (bytes), sorted; the folders named too.
std::vector<std::string> NativeListing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sources and targets as a user's disk holds them: paths of 300 and 1,000 bytes (past the
// engine's 255), names in Shift-JIS bytes, with a backslash, and with a character whose
// code page 932 code reads back as a look-alike (U+301C). Each target is written under
// exactly its name, the source stays as it was, and no temporary or link is left.
TEST_F(MevrandDamaged, EveryNameTheDiskHoldsIsWrittenAsGiven) {
  const fs::path root = home.data() / "names";
  const std::string source = writeSource("plain.dxf", 0);
  const std::string sourceBytes = qbase::ReadWholeFile(source).value_or("");
  // A folder of about the given length in bytes: components of 100.
  auto deep = [&](std::size_t length) {
    fs::path p = root;
    while (p.string().size() + 101 < length) p /= std::string(100, 'd');
    p /= std::string(length - p.string().size() - 1, 'e');
    fs::create_directories(p);
    return p;
  };
  struct Case {
    const char* name;
    fs::path source, target;  // native
  };
  std::vector<Case> cases;
  for (std::size_t length : {300u, 1000u}) {
    const fs::path folder = deep(length - 11);
    fs::copy_file(qbase::NativePath(source), folder / "source.dxf");
    cases.push_back({"a long source and target", folder / "source.dxf", folder / "target.dxf"});
    ASSERT_EQ((folder / "target.dxf").string().size(), length);
  }
  for (const char* name : {"\x90\x7D.dxf", "a\\b.dxf", "out\xE3\x80\x9C.dxf"}) {
    fs::create_directories(root / "odd");
    fs::copy_file(qbase::NativePath(source), root / "odd" / (std::string("src-") + name));
    cases.push_back({name, root / "odd" / (std::string("src-") + name), root / "odd" / name});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    const std::vector<std::string> before = NativeListing(root);
    MevrandRun r = run({c.source.string(), c.target.string(), "0", "0", "-1"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    std::vector<std::string> expected = before;
    expected.push_back(fs::relative(c.target, root).string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NativeListing(root), expected);
    std::error_code error;
    EXPECT_GT(fs::file_size(c.target, error), 1000u);
    EXPECT_EQ(qbase::ReadWholeFile(qbase::SystemPath(c.source)), sourceBytes);
    EXPECT_TRUE(qbase::ListFolder(home.Folder("runtime") + "tmp").empty()) << "a link or settings file is left";
  }
}

// A file size limit set on mevrand alone (prlimit, as a batch system sets ulimit -f) fails
// the write past it: exit 4, one line naming the target and the limit, the old target as it
// was and no temporary beside it.
TEST_F(MevrandDamaged, AFileSizeLimitFailsTheWriteWithItsReason) {
  const std::string source = writeSource("plain.dxf", 0);
  ASSERT_TRUE(qbase::WriteFileSafely(path("old.dxf"), "old target"));
  const std::vector<std::string> before = listing();
  for (const std::string& target : {path("old.dxf"), path("new.dxf")}) {
    SCOPED_TRACE(target);
    MevrandRun r = run({source, target, "0", "0", "-1"}, {"/usr/bin/prlimit", "--fsize=2048"});
    EXPECT_EQ(r.exitCode, 4) << r.errors;
    EXPECT_EQ(LineCount(r.errors), 1) << r.errors;
    EXPECT_EQ(r.errors.rfind("mevrand: cannot write: " + target + " (", 0), 0u) << r.errors;
    EXPECT_NE(r.errors.find("a file size limit of 2048 bytes is set (ulimit -f)"), std::string::npos) << r.errors;
    // The reason is the engine's words without its error mark, and the line names the file only.
    EXPECT_EQ(r.errors.find(reinterpret_cast<const char*>(u8"？")), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("/)"), std::string::npos) << r.errors;
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(qbase::ReadWholeFile(path("old.dxf")), "old target");
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A DXF of many lines, whose write takes long enough to be caught in the act.
std::string WriteLargeSource(const std::string& path) {
  std::string text = "  0\nSECTION\n  2\nENTITIES\n";
  for (int i = 0; i < 200000; ++i)
    text += "  0\nLINE\n  8\n0\n 10\n" + std::to_string(i % 1000) + "\n 20\n" + std::to_string(i / 1000) + "\n 11\n" +
            std::to_string(i % 1000 + 1) + "\n 21\n" + std::to_string(i / 1000 + 1) + "\n";
  text += "  0\nENDSEC\n  0\nEOF\n";
  EXPECT_TRUE(qbase::WriteFileSafely(path, text));
  return path;
}

// Names in a folder that start with prefix.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const std::string& name : qbase::ListFolder(folder))
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  return names;
}

// Waits until a run's write has begun: the temporary beside its target has its name (".tmp").
// False when the run ended first.
bool WaitForTheWrite(qbase::Process& process, const std::string& folder) {
  auto writing = [&] {
    const std::vector<std::string> names = NamesStartingWith(folder, ".mevrand-");
    return !names.empty() && names[0].ends_with(".tmp");
  };
  while (!writing() && process.Running()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return process.Running();
}

// A target that exists and is no regular file is never replaced: a FIFO, a character device
// and a descriptor link are written into (the DXF comes out of them), a folder is refused
// with its kind named; each stays what it was, and nothing else appears beside it.
TEST_F(MevrandDamaged, TargetsThatAreNoFileAreWrittenIntoOrRefusedNeverReplaced) {
  const std::string source = writeSource("plain.dxf", 0);
  ASSERT_EQ(mkfifo(path("pipe.dxf").c_str(), 0600), 0);
  ASSERT_TRUE(qbase::CreateFolder(path("folder.dxf")));
  // A copy of /dev/null made here, where the test may (root); else /dev/null itself.
  // (a file system mounted nodev makes nodes that do not open).
  std::string device = path("null-device");
  const int opened = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? ::open(device.c_str(), O_WRONLY) : -1;
  if (opened >= 0) ::close(opened);
  if (opened < 0) {
    ::unlink(device.c_str());
    device = "/dev/null";
  }
  const std::vector<std::string> before = listing();

  // The FIFO's reader takes what is written into it.
  std::string piped;
  std::thread reader([&] {
    std::ifstream in(path("pipe.dxf"), std::ios::binary);
    piped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  MevrandRun r = run({source, path("pipe.dxf"), "0", "0", "-1"});
  reader.join();
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(piped.rfind("  0\r\nSECTION", 0), 0u) << piped.substr(0, 40);

  r = run({source, device});
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  struct stat st {};
  ASSERT_EQ(::stat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_rdev, makedev(1, 3));

  // /dev/stdout of a program whose standard output goes into a file: the file gets the DXF.
  const std::string caught = home.root().string() + "/stdout.dxf";
  r = run({source, "/dev/stdout"}, {"/bin/sh", "-c", "exec \"$0\" \"$@\" > '" + caught + "'"});
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(qbase::ReadWholeFile(caught).value_or("").rfind("  0\r\nSECTION", 0), 0u);

  r = run({source, path("folder.dxf")});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.errors, "mevrand: cannot write: " + path("folder.dxf") + " (it is a folder)\n");

  struct stat pipe {};
  ASSERT_EQ(::stat(path("pipe.dxf").c_str(), &pipe), 0);
  EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
  EXPECT_TRUE(qbase::IsFolder(path("folder.dxf")));
  EXPECT_EQ(listing(), before);
  EXPECT_TRUE(qbase::ListFolder(home.Folder("runtime") + "tmp").empty());
}

// A symbolic link at the target (to a file elsewhere, dangling, to a folder) is refused with
// where it points: neither the link nor the file it leads to changes.
TEST_F(MevrandDamaged, ALinkAtTheTargetIsNeverWrittenThrough) {
  const std::string source = writeSource("plain.dxf", 0);
  const std::string outside = home.root().string() + "/outside";
  ASSERT_TRUE(qbase::CreateFolder(outside));
  const std::string victim = outside + "/victim.dxf";
  ASSERT_TRUE(qbase::WriteFileSafely(victim, "someone else's file\n"));
  for (const std::string& to : {victim, outside + "/none.dxf", outside}) {
    SCOPED_TRACE(to);
    const std::string link = path("link.dxf");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(to, link);
    const MevrandRun r = run({source, link, "0", "0", "-1"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.errors, "mevrand: cannot write: " + link + " (it is a symbolic link to " + to +
                            "; neither the link nor its target is written)\n");
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), to);
    EXPECT_EQ(qbase::ReadWholeFile(victim), "someone else's file\n");
    EXPECT_FALSE(std::filesystem::exists(outside + "/none.dxf"));
    EXPECT_EQ(NamesStartingWith(folder(), ".mevrand-"), std::vector<std::string>{});
  }
}

// Under nohup (SIGHUP ignored from the start) a hangup while the target is written changes
// nothing: the target is written and the run ends with 0.
TEST_F(MevrandDamaged, AHangupIgnoredUnderNohupStaysIgnored) {
  const std::string large = WriteLargeSource(home.root().string() + "/large.dxf");
  auto process = qbase::Process::Start({"/usr/bin/nohup", MEVRAND_PROGRAM, large, path("large-out.dxf")}, {true, ""});
  ASSERT_TRUE(process);
  ASSERT_TRUE(WaitForTheWrite(*process, folder())) << "the write ended before it was caught";
  ::kill(process->pid(), SIGHUP);
  ASSERT_TRUE(process->Wait(60000));
  EXPECT_EQ(process->ExitCode(), 0);
  EXPECT_GT(qbase::FileSize(path("large-out.dxf")).value_or(0), 0u);
}

// Words after the target other than the callers' "0 0 -1" are a command line not understood.
TEST_F(MevrandDamaged, TrailingWordsOtherThanTheCallersAreRefusedWithTheUsage) {
  const std::string source = writeSource("plain.dxf", 0);
  for (const std::vector<std::string>& extra : {std::vector<std::string>{"x"}, {"0", "0"}, {"0", "0", "-1", "x"}}) {
    std::vector<std::string> args = {source, path("out.dxf")};
    args.insert(args.end(), extra.begin(), extra.end());
    const MevrandRun r = run(args);
    EXPECT_EQ(r.exitCode, 1) << r.errors;
    EXPECT_NE(r.errors.find("usage: mevrand"), std::string::npos) << r.errors;
    EXPECT_FALSE(qbase::PathExists(path("out.dxf")));
  }
}

// Stopped while writing its target (SIGTERM, SIGHUP from a closed terminal, SIGINT) mevrand
// removes its temporaries and ends by the signal; killed outright, it leaves them to the next
// run, which removes them (their locks are free) and writes its own target.
TEST_F(MevrandDamaged, AStoppedOrKilledRunLeavesNoTemporaryOnceRunAgain) {
  const std::string large = WriteLargeSource(home.root().string() + "/large.dxf");
  const std::string small = writeSource("plain.dxf", 0);
  const std::string temporaries = home.Folder("runtime") + "tmp";
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
    SCOPED_TRACE(signal);
    auto process = qbase::Process::Start({MEVRAND_PROGRAM, large, path("large-out.dxf")}, {true, ""});
    ASSERT_TRUE(process);
    ASSERT_TRUE(WaitForTheWrite(*process, folder())) << "the write ended before it was caught";
    ::kill(process->pid(), signal);
    ASSERT_TRUE(process->Wait(60000));
    EXPECT_EQ(process->ExitCode(), 128 + signal);
    if (signal == SIGKILL) {
      EXPECT_EQ(NamesStartingWith(folder(), ".mevrand-").size(), 1u);
      EXPECT_EQ(qbase::ListFolder(temporaries).size(), 1u) << "the killed run's folder";
      ASSERT_EQ(run({small, path("small-out.dxf")}).exitCode, 0);
    }
    EXPECT_EQ(NamesStartingWith(folder(), ".mevrand-"), std::vector<std::string>{});
    EXPECT_EQ(qbase::ListFolder(temporaries), std::vector<std::string>{});
    EXPECT_FALSE(qbase::PathExists(path("large-out.dxf")));
  }
}

// A source this user may not read says so (not "no DXF structure"), and so does a target
// folder it may not write. Run as another user (nobody) where the test can (root).
TEST_F(MevrandDamaged, ASourceOrAFolderNotPermittedSaysPermission) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run mevrand as another user (nobody)";
  const std::string source = writeSource("plain.dxf", 0);
  const std::string closed = writeSource("closed.dxf", 0);
  ASSERT_TRUE(qbase::CreateFolder(path("ro")));
  fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_write);
  // Everything else is nobody's: the home (its runtime folder) and the data folder.
  for (const fs::path& p : {home.root(), home.data()}) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(source.c_str(), 65534, 65534), 0);
  const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const MevrandRun probe = run({"--version"}, asNobody);
  if (probe.exitCode != 0) GTEST_SKIP() << "nobody cannot run " << MEVRAND_PROGRAM << " from here: " << probe.errors;
  struct Case {
    std::string source, target;
    int exitCode;
    std::string said;
  } cases[] = {
      {closed, path("out.dxf"), 2, "mevrand: cannot read: " + closed + " (read not permitted)\n"},
      {source, path("ro/out.dxf"), 4,
       "mevrand: cannot write: " + path("ro/out.dxf") + " (write not permitted in its folder " + path("ro/") + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const MevrandRun r = RunCatchingErrors({c.source, c.target}, home.root().string() + "/nobody-errors.txt", asNobody);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.errors, c.said);
    EXPECT_FALSE(qbase::PathExists(c.target));
  }
  EXPECT_EQ(qbase::ListFolder(path("ro")), std::vector<std::string>{});
}

}  // namespace

namespace {

// --help and --version that cannot reach standard output (full or closed) fail with 2 and
// say why, as the batch converter's do.
TEST_F(MevrandDamaged, HelpThatCannotBeWrittenFails) {
  for (const char* redirect : {"> /dev/full", ">&-"}) {
    for (const char* option : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(option) + " " + redirect);
      const MevrandRun r = run({option}, {"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + redirect});
      EXPECT_EQ(r.exitCode, 2) << r.errors;
      EXPECT_EQ(r.errors.rfind("mevrand: cannot write to standard output (", 0), 0u) << r.errors;
    }
  }
}

}  // namespace
