// mevrand as the batch editor starts it: a child process given the DXF the shared writer
// made and a target; the target is read back by ezdxf.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/dxfwriter.h"
#include "exchange/ezdxf_dump.h"
#include "figures/figgroup.h"
#include "figures/test_figures.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/search_path.h"
#include "qbase/test_home.h"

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

// The engine's reading repairs what it can: a drawing cut short gains its EOF,
// and text that is no DXF becomes an empty drawing; both are written.
TEST_F(Mevrand, CutAndForeignTextSourcesAreRepairedAndWritten) {
  std::string good = writeSource("good.dxf", 0);
  ASSERT_TRUE(qbase::WriteFileSafely(path("cut.dxf"), qbase::ReadWholeFile(good)->substr(0, 300)));
  ASSERT_TRUE(qbase::WriteFileSafely(path("text.dxf"), "this is no drawing\n"));
  for (const char* name : {"cut", "text"}) {
    SCOPED_TRACE(name);
    std::string target = path(std::string(name) + "-out.dxf");
    EXPECT_EQ(run(path(std::string(name) + ".dxf"), target), 0);
    EzdxfDump out = ReadWithEzdxf(target);
    EXPECT_EQ(out.errors, 0) << ::testing::PrintToString(out.messages);
  }
}

}  // namespace
