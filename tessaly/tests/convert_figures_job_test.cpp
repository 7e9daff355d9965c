// The single-figure passes inside the conversion job: a drawing that reaches an
// explosion nobody has built fails the job by its name and leaves slot 1 as the
// read job left it; the same settings on a drawing that does not reach it convert.
#include "convert/job.h"
#include "convert/steps.h"
#include "convert/single_figures.h"
#include "convert/tables.h"
#include "dxf/reader.h"
#include "explode/steps.h"
#include "repair/passes.h"
#include "repair/steps.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

class FiguresJob : public DxfTest {
 protected:
  void SetUp() override {
    DxfTest::SetUp();
    installDxfReader();
    installRepairPasses();
    installConversionJob();
    installSingleFigureSteps();
    installTableAndTextSteps();
    // The drawings are made in the target version: there is nothing to down-convert.
    repairSteps().downgradeDatabase = [](int, int, int) {};
  }
  void TearDown() override {
    joinJobThread();
    repairSteps() = savedRepair_;
    convertSteps() = savedConvert_;
    explodeSteps() = savedExplode_;
    DxfTest::TearDown();
  }
  const RepairSteps savedRepair_ = repairSteps();
  const ConvertSteps savedConvert_ = convertSteps();
  const ExplodeSteps savedExplode_ = explodeSteps();

  // Reads the drawing through the read job, then converts it to AutoCAD2000 with the settings.
  EngineStat convert(const std::string& entities, const std::string& settings, const std::string& header = "") {
    std::string text = drawing("AC1015", "", "", entities);
    text.insert(text.find("  9\n$ACADVER"), header);
    std::string input = writeFile("in.dxf", text);
    std::string log = path("job.log");
    EXPECT_EQ(analyzeDXF(log.c_str(), input.c_str(), nullptr), 0);
    EXPECT_EQ(waitForJob().progress, 100);
    std::string chg = writeFile("dxfcv.chg", "CMD_ALL\nVER_CNV\n1\nCNV_VER\n6\n" + settings);
    EXPECT_EQ(convertDXF(log.c_str(), input.c_str(), chg.c_str()), 0);
    return waitForJob();
  }
  std::string jobLog() { return qbase::ReadWholeFile(path("job.log")).value_or(""); }
};

TEST_F(FiguresJob, AnExplosionThePassesReachFailsTheJobByNameAndLeavesSlot1AsRead) {
  struct Case {
    const char* name;
    const char* settings;
    const char* reaching;
    const char* notReaching;
    const char* notReachingHeader = "";
    bool symbolBlocks = false;  // the tolerance symbol blocks made and swept by stand-ins
  } cases[] = {
      {"addSolidFill", "SOLID_CNV\n1\n", "0|SOLID|8|0|10|0|20|0|30|0|11|1|21|0|31|0|12|0|22|1|32|0|13|1|23|1|33|0",
       "0|LINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0"},
      {"explodePolyline", "POLYLINE_CNV\n1\n", "0|LWPOLYLINE|8|0|90|2|70|0|10|0|20|0|10|1|20|0",
       "0|SOLID|8|0|10|0|20|0|30|0|11|1|21|0|31|0|12|0|22|1|32|0|13|1|23|1|33|0"},
      {"explodeSpline", "OEMSPEC\n3\n",
       "0|SPLINE|8|0|70|8|71|3|72|8|73|4|74|0|40|0|40|0|40|0|40|0|40|1|40|1|40|1|40|1|10|0|20|0|30|0|10|1|20|1|30|0|"
       "10|2|20|0|30|0|10|3|20|1|30|0",
       "0|LINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0"},
      {"makeGdtSymbolBlocks", "OEMSPEC\n1\n",
       "0|TOLERANCE|8|0|3|STANDARD|10|0|20|0|30|0|1|{\\Fgdt;j}0.1|11|1|21|0|31|0",
       "0|LINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0"},
      {"adjustLeaderHook", "OEMSPEC\n1\n", "0|LEADER|8|0|3|STANDARD|71|1|72|0|73|3|76|2|10|0|20|0|30|0|10|1|20|1|30|0",
       "0|LINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0"},
      {"explodeMline", "OEMSPEC\n1\n",
       "0|MLINE|8|0|2|STANDARD|340|FF|40|1|70|0|71|1|72|2|73|2|10|0|20|0|30|0|11|0|21|0|31|0|"
       "12|1|22|0|32|0|13|0|23|1|33|0|74|0|75|0|74|0|75|0|11|1|21|0|31|0|12|1|22|0|32|0|13|0|23|1|33|0|74|0|75|0|"
       "74|0|75|0",
       "0|LINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0"},
      {"convertLeader", "OEMSPEC\n3\n", "0|LEADER|8|0|3|STANDARD|71|1|72|0|73|3|76|2|10|0|20|0|30|0|10|1|20|1|30|0",
       "0|LINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0"},
      {"explodeTolerance", "OEMSPEC\n1\n", "0|TOLERANCE|8|0|3|STANDARD|10|0|20|0|30|0|1|{\\Fgdt;j}0.1|11|1|21|0|31|0",
       "0|LINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0", "", true},
      {"computeDrawingExtents", "OEMSPEC\n3\n", "0|XLINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0",
       "0|XLINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0",
       "  9\n$EXTMIN\n 10\n0\n 20\n0\n 30\n0\n  9\n$EXTMAX\n 10\n10\n 20\n10\n 30\n0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every explosion taken out, so that the one the drawing reaches is missing.
    ExplodeSteps& x = explodeSteps();
    x = ExplodeSteps{};
    x.makeGdtSymbolBlocks = c.symbolBlocks ? std::function<int(int)>([](int) { return 1; }) : nullptr;
    x.removeUnusedGdtSymbolBlocks = c.symbolBlocks ? std::function<void(int)>([](int) {}) : nullptr;
    EngineStat failed = convert(dxfText({c.reaching}), c.settings);
    EXPECT_EQ(failed.progress, -1) << jobLog();
    EXPECT_NE(jobLog().find(std::string("??? Engine inner error : ") + c.name + " is not available"),
              std::string::npos);
    EXPECT_EQ(engine().conversionBuilt, 0);
    EXPECT_EQ(dumpSlot(DB_CNV), dumpSlot(DB_ORG));

    EngineStat done = convert(dxfText({c.notReaching}), c.settings, c.notReachingHeader);
    EXPECT_EQ(done.progress, 100) << jobLog();
    EXPECT_EQ(engine().conversionBuilt, 1);
  }
}

// The block names the outlines make depend on the drawing alone: a second job on
// the same file in the same process names them as the first did, even where no
// down-conversion runs to restart the counters.
TEST_F(FiguresJob, OutlineBlockNamesStartAfreshWithEveryJob) {
  const std::string entities =
      dxfText({"0|SOLID|8|0|10|0|20|0|30|0|11|1|21|0|31|0|12|0|22|1|32|0|13|1|23|1|33|0",
               "0|TRACE|8|0|10|0|20|0|30|0|11|2|21|0|31|0|12|0|22|2|32|0|13|2|23|2|33|0",
               "0|SOLID|8|0|10|5|20|5|30|0|11|6|21|5|31|0|12|5|22|6|32|0|13|6|23|6|33|0"});
  for (int job = 0; job < 2; ++job) {
    SCOPED_TRACE(job);
    EXPECT_EQ(convert(entities, "SOLID_CNV\n2\nPOLYLINE_CNV\n1\n").progress, 100) << jobLog();
    for (const char* name : {"SOLID_0", "SOLID_1", "TRACE_0"})
      EXPECT_GE(dbSearchCtsIDByName(DB_CNV, LK_BLOCK, name), 0) << name;
    for (const char* name : {"SOLID_2", "TRACE_1"}) EXPECT_LT(dbSearchCtsIDByName(DB_CNV, LK_BLOCK, name), 0) << name;
  }
}

}  // namespace
}  // namespace tessaly::testing
