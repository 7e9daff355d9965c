// DWG files through a converter program: the patterns, the repairs on the DXF the
// converter writes, and the read and output jobs on every outcome of the program,
// driven through the exported job functions with a stand-in converter script.
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "dxf/dwg_bridge.h"
#include "qbase/tempfiles.h"
#include "tests/dxf/dxf_support.h"

namespace tessaly::testing {
namespace {

const std::string kStandin = DWG_STANDIN;

// A small drawing with the faults a DWG file brings: a line on a linetype the
// drawing lacks, texts with out-of-range values and one outside the extents.
std::string faultyDrawing(const char* extMin = "0.0", const char* extMax = "100.0",
                          const char* linetypes = "DASHED\n0\nLTYPE\n2\nCONTINUOUS") {
  return std::string("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n") + "9\n$EXTMIN\n10\n" + extMin + "\n20\n" +
         extMin + "\n9\n$EXTMAX\n10\n" + extMax + "\n20\n" + extMax +
         "\n0\nENDSEC\n"
         "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n70\n2\n0\nLTYPE\n2\n" +
         linetypes +
         "\n0\nENDTAB\n0\nENDSEC\n"
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nPART\n70\n0\n10\n0.0\n20\n0.0\n"
         "0\nLINE\n8\n0\n6\nGONE\n10\n0.0\n20\n0.0\n11\n5.0\n21\n5.0\n0\nENDBLK\n8\n0\n0\nENDSEC\n"
         "0\nSECTION\n2\nENTITIES\n"
         "0\nLINE\n8\n0\n6\nMISSING\n10\n1.0\n20\n1.0\n11\n2.0\n21\n2.0\n"
         "0\nLINE\n8\n0\n6\nbylayer\n10\n1.0\n20\n1.0\n11\n2.0\n21\n2.0\n"
         "0\nTEXT\n8\n0\n10\n10.0\n20\n10.0\n40\n2.5\n1\nWIDE\n41\n3.0\n72\n9\n73\n2\n"
         "0\nTEXT\n8\n0\n10\n150.0\n20\n-5.0\n40\n2.5\n1\nOUT\n72\n1\n11\n300.0\n21\n50.0\n"
         "0\nTEXT\n8\n0\n10\n20.0\n20\n20.0\n40\n2.5\n1\nSOUND\n41\n0.8\n"
         "0\nENDSEC\n0\nEOF\n";
}

// The groups of the n-th entity of a kind in the ENTITIES section, as code -> value.
std::map<int, std::string> entityGroups(const std::string& dxf, const std::string& kind, int n) {
  std::istringstream in(dxf);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  bool inEntities = false;
  std::map<int, std::string> groups;
  int seen = -1;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    int code = std::stoi(lines[i]);
    if (code == 2 && lines[i + 1] == "ENTITIES") inEntities = true;
    if (!inEntities) continue;
    if (code == 0) {
      if (seen == n) return groups;
      if (lines[i + 1] == kind) ++seen;
      continue;
    }
    if (seen == n) groups[code] = lines[i + 1];
  }
  return groups;
}

class DwgBridge : public DxfJobTest {
 protected:
  void SetUp() override {
    DxfJobTest::SetUp();
    installDwgBridge();
  }

  // The converter's data file in the program folder.
  void setConverter(const std::string& read, const std::string& write) {
    std::ofstream(home.program() / "adinit.dat") << "# test converter\nread=" << read << "\nwrite=" << write << "\n";
  }
  std::string standin(const std::string& mode) const { return "\"" + kStandin + "\" " + mode + " {in} {out}"; }

  EngineStat read(const std::string& dwg) {
    EXPECT_EQ(analyzeDXF(nullptr, dwg.c_str(), nullptr), 0);
    return waitForJob();
  }
  EngineStat output(const std::string& target) {
    EXPECT_EQ(fileoutDXF(target.c_str(), OUTPUT_DWG, 0), 0);
    return waitForJob();
  }
  // Temporary DXF files the bridge left behind.
  static int leftTemporaries() {
    int n = 0;
    for (const std::string& name : qbase::ListFolder(qbase::TempFolder())) n += name.rfind("ENG", 0) == 0;
    return n;
  }
};

TEST(DwgBridgeNames, DwgFilesAreKnownByTheirExtensionInAnyCase) {
  const std::pair<const char*, int> cases[] = {{"/a/plan.dwg", 1}, {"/a/PLAN.DWG", 1}, {"plan.Dwg", 1},
                                               {"/a/plan.dxf", 0}, {"/a/dwg", 0},      {"plan.dwg.bak", 0},
                                               {"", 0}};
  for (auto [path, expected] : cases) EXPECT_EQ(isDwgFile(path), expected) << path;
  EXPECT_EQ(isDwgFile(nullptr), 0);
}

TEST(DwgBridgeNames, PatternsSplitAtBlanksAndKeepQuotedBlanks) {
  using V = std::vector<std::string>;
  EXPECT_EQ(splitConverterPattern("dwg2dxf  -y -o {out} {in}"), (V{"dwg2dxf", "-y", "-o", "{out}", "{in}"}));
  EXPECT_EQ(splitConverterPattern("\"/opt/my conv/x\" --in=\"{in}\" \"\""), (V{"/opt/my conv/x", "--in={in}", ""}));
  EXPECT_EQ(splitConverterPattern("   "), V{});
}

TEST_F(DwgBridge, RepairsGiveMissingLinetypesTheDefaultAndPutTextsInRange) {
  std::string file = writeFile("faulty.dxf", faultyDrawing());
  ASSERT_TRUE(repairDwgEntities(file));
  std::string out = qbase::ReadWholeFile(file).value_or("");
  // A block's entity takes the last linetype named exactly CONTINUOUS; an entity of the
  // entities section keeps its name (the read adds its record); ByLayer stays.
  EXPECT_NE(out.find("6\nCONTINUOUS\n10\n0.0"), std::string::npos) << "the block's line";
  EXPECT_EQ(entityGroups(out, "LINE", 0)[6], "MISSING");
  EXPECT_EQ(entityGroups(out, "LINE", 1)[6], "bylayer");

  auto wide = entityGroups(out, "TEXT", 0);  // width 3 -> 1, horizontal 9 -> 1 (vertical is 2)
  EXPECT_EQ(wide[41], "1.0");
  EXPECT_EQ(wide[72], "1");
  EXPECT_EQ(wide[73], "2");
  EXPECT_EQ(wide[11], "10.0");
  EXPECT_EQ(wide[21], "10.0");
  auto outside = entityGroups(out, "TEXT", 1);  // clamped into the extents, alignment follows
  EXPECT_EQ(outside[10], "100.0");
  EXPECT_EQ(outside[20], "0.0");
  EXPECT_EQ(outside[11], "100.0");
  EXPECT_EQ(outside[21], "0.0");
  auto sound = entityGroups(out, "TEXT", 2);
  EXPECT_EQ(sound[41], "0.8");
  EXPECT_EQ(sound.count(11), 0u);

  // Without CONTINUOUS the first linetype; extents never set move no text.
  file = writeFile("unset.dxf", faultyDrawing("1e20", "-1e20", "DASHED\n0\nLTYPE\n2\nCENTER"));
  ASSERT_TRUE(repairDwgEntities(file));
  out = qbase::ReadWholeFile(file).value_or("");
  EXPECT_NE(out.find("6\nDASHED\n10\n0.0"), std::string::npos) << "the block's line";
  EXPECT_EQ(entityGroups(out, "TEXT", 1)[10], "150.0");
  EXPECT_EQ(entityGroups(out, "TEXT", 1)[11], "300.0");

  // The ByBlock and ByLayer records newer files list first are no default.
  file = writeFile("newer.dxf", faultyDrawing("0.0", "100.0", "ByBlock\n0\nLTYPE\n2\nByLayer\n0\nLTYPE\n2\nHIDDEN"));
  ASSERT_TRUE(repairDwgEntities(file));
  out = qbase::ReadWholeFile(file).value_or("");
  EXPECT_NE(out.find("6\nHIDDEN\n10\n0.0"), std::string::npos) << "the block's line";

  // A sound drawing is left byte for byte.
  std::string sound2 = writeFile("sound.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n6\nBYBLOCK\n0\nENDSEC\n0\nEOF\n");
  ASSERT_TRUE(repairDwgEntities(sound2));
  EXPECT_EQ(qbase::ReadWholeFile(sound2).value_or(""), "0\nSECTION\n2\nENTITIES\n0\nLINE\n6\nBYBLOCK\n0\nENDSEC\n0\nEOF\n");
}

TEST_F(DwgBridge, AReadJobReadsWhatTheConverterWritesAndRemovesIt) {
  setConverter(standin("copy"), standin("copy"));
  EngineStat s = read(writeFile("plan.DWG", faultyDrawing()));
  ASSERT_EQ(s.progress, 100) << s.message;
  EXPECT_EQ(engine().dwgInput, 1);
  EXPECT_EQ(countType(DB_ORG, LK_ENTITIES, DT_TEXT), 3);
  EXPECT_EQ(leftTemporaries(), 0);
}

TEST_F(DwgBridge, EveryFailureOfTheConverterEndsTheReadJobWithItsMessage) {
  const struct {
    std::string read;
    const char* message;
  } cases[] = {
      {standin("fail"), "！ DWG読み込み準備に失敗しました。"},
      {standin("none"), "！ DWG読み込み準備に失敗しました。"},
      {standin("binary"), "！ DWG読み込み準備に失敗しました。"},
      {"/nonexistent/dwg2dxf {in} {out}", "！ DWG読み込み準備に失敗しました。"},
  };
  std::string dwg = writeFile("plan.dwg", faultyDrawing());
  for (const auto& c : cases) {
    setConverter(c.read, standin("copy"));
    EngineStat s = read(dwg);
    EXPECT_EQ(s.progress, -1) << c.read;
    EXPECT_CP932_EQ(s.message, c.message);
    EXPECT_EQ(leftTemporaries(), 0) << c.read;
  }
}

TEST_F(DwgBridge, AStopEndsAConverterThatHangs) {
  setConverter(standin("hang"), standin("copy"));
  ASSERT_EQ(analyzeDXF(nullptr, writeFile("plan.dwg", faultyDrawing()).c_str(), nullptr), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stopEngine();
  EngineStat s = waitForJob();
  EXPECT_EQ(s.progress, -1);
  EXPECT_CP932_EQ(s.message, "！ DWG読み込み準備を中止しました。");
  EXPECT_EQ(leftTemporaries(), 0);
}

TEST_F(DwgBridge, WithoutAConverterDwgJobsSaySoAndWriteNothing) {
  const char* savedPath = std::getenv("PATH");
  std::string keep = savedPath ? savedPath : "";
  setenv("PATH", home.data().c_str(), 1);  // no dwg2dxf or dxf2dwg there
  EngineStat s = read(writeFile("plan.dwg", faultyDrawing()));
  EXPECT_EQ(s.progress, -1);
  EXPECT_CP932_CONTAINS(s.message, kNoDwgConverter);

  std::string dxf = writeFile("plan.dxf", faultyDrawing());
  ASSERT_EQ(read(dxf).progress, 100);
  s = output(path("out.dwg"));
  EXPECT_EQ(s.progress, -1);
  EXPECT_EQ(s.outputError, 4);
  EXPECT_CP932_CONTAINS(s.message, kNoDwgConverter);
  EXPECT_FALSE(qbase::PathExists(path("out.dwg")));

  // LibreDWG's programs on the search path are taken when no data file names one.
  std::string bin = path("bin");
  qbase::CreateFolder(bin);
  std::ofstream(bin + "/dwg2dxf") << "#!/bin/sh\nwhile [ $# -gt 2 ]; do shift; done\n/bin/cp \"$2\" \"$1\"\n";
  std::filesystem::permissions(bin + "/dwg2dxf", std::filesystem::perms::owner_all);
  setenv("PATH", bin.c_str(), 1);
  s = read(path("plan.dwg"));
  setenv("PATH", keep.c_str(), 1);
  EXPECT_EQ(s.progress, 100) << s.message;
}

TEST_F(DwgBridge, OutputGoesThroughTheConverterAndKeepsTheTargetOnFailure) {
  std::string record = path("version.txt");
  setConverter(standin("copy"), "\"" + kStandin + "\" copy {in} {out} {version} \"" + record + "\"");
  ASSERT_EQ(read(writeFile("plan.dxf", faultyDrawing())).progress, 100);
  std::string target = path("out.dwg");
  EngineStat s = output(target);
  ASSERT_EQ(s.progress, 100) << s.message;
  // The version argument is the drawing's own (R12 here), as the DXF handed over says.
  EXPECT_EQ(qbase::ReadWholeFile(record).value_or(""), "r12");
  std::string written = qbase::ReadWholeFile(target).value_or("");
  EXPECT_NE(written.find("$ACADVER\n  1\nAC1009"), std::string::npos) << written.substr(0, 300);
  EXPECT_EQ(leftTemporaries(), 0);

  const struct {
    std::string write;
    const char* message;
    int outputError;
  } cases[] = {
      {standin("fail"), "！ DWGファイル出力に失敗しました。", 0},
      {standin("none"), "！ DWGファイル出力に失敗しました。", 0},
      {"/nonexistent/dxf2dwg {in} {out}", "！ DWG出力準備に失敗しました。", 4},
  };
  for (const auto& c : cases) {
    setConverter(standin("copy"), c.write);
    s = output(target);
    EXPECT_EQ(s.progress, -1) << c.write;
    EXPECT_CP932_EQ(s.message, c.message);
    EXPECT_EQ(s.outputError, c.outputError) << c.write;
    EXPECT_EQ(qbase::ReadWholeFile(target).value_or(""), written) << "the earlier output stays whole";
  }
  for (const std::string& name : qbase::ListFolder(home.data().string()))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " left beside the target";

  setConverter(standin("copy"), standin("hang"));
  ASSERT_EQ(fileoutDXF(target.c_str(), OUTPUT_DWG, 0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stopEngine();
  s = waitForJob();
  EXPECT_EQ(s.progress, -1);
  EXPECT_CP932_EQ(s.message, "！ DWGファイル出力準備を中止しました。");
  EXPECT_EQ(qbase::ReadWholeFile(target).value_or(""), written);

  // A bare file name is staged in the working folder, beside the target (the record gets the converter's output path).
  setConverter(standin("copy"), "\"" + kStandin + "\" copy {in} {out} {out} \"" + record + "\"");
  std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(home.data());
  s = output("bare.dwg");
  std::filesystem::current_path(cwd);
  ASSERT_EQ(s.progress, 100) << s.message;
  EXPECT_TRUE(qbase::PathExists(path("bare.dwg")));
  EXPECT_EQ(qbase::ReadWholeFile(record).value_or("").rfind("./.dwg-", 0), 0u) << qbase::ReadWholeFile(record).value_or("");
}

}  // namespace
}  // namespace tessaly::testing
