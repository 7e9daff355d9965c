#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/settings.h"
#include "explode/steps.h"
#include "qbase/cp932_assert.h"
#include "qbase/files.h"
#include "tests/engine_fixture.h"

namespace tessaly::testing {
namespace {

// A drawing (one layer) read through the read job with the repair passes
// stubbed, ready for conversion jobs.
class ConvertJobTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    createRoot();
    addRecord(DB_CNV, LK_LAYER, "Walls", DT_LAYER, 0x30, {intGroup(62, 3)});
    JobSteps& steps = jobSteps();
    steps.loadRthFiles = [] {};
    steps.repairPass1 = [] { return 0; };
    steps.repairPass2 = [](int) { return 0; };
    ASSERT_EQ(analyzeDXF(logPath().c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(waitForJob().progress, 100);
  }
  void TearDown() override {
    explodeSteps() = ExplodeSteps{};
    EngineTest::TearDown();
  }
  std::string logPath() const { return (home.data() / "dxfcv.log").string(); }
  std::string log() const { return qbase::ReadWholeFile(logPath()).value_or(""); }
  EngineStat convert(const std::string& settings) {
    std::string path = (home.data() / "dxfcv.chg").string();
    std::ofstream(path, std::ios::binary) << settings;
    EXPECT_EQ(convertDXF(logPath().c_str(), nullptr, path.c_str()), 0);
    return waitForJob();
  }
};

TEST_F(ConvertJobTest, AnExplosionNobodyInstalledEndsTheJobByName) {
  jobSteps().convertDatabase = [] {
    addRecord(DB_CNV, LK_LAYER, "HalfDone", DT_LAYER, 0);
    requireStep(explodeSteps().explodeHatch, "explodeHatch")(DB_CNV, LK_ENTITIES, 0, 0, 1);
    return 0;
  };
  EngineStat s = convert("CMD_ALL\n");
  EXPECT_EQ(s.progress, -1);
  EXPECT_CP932_EQ(s.message, "変換の中止 ： 続行不能");
  EXPECT_EQ(engine().conversionBuilt, 0);
  EXPECT_EQ(dbSearchCtsByName(DB_CNV, LK_LAYER, "HalfDone"), nullptr);
  EXPECT_NE(dbSearchCtsByName(DB_CNV, LK_LAYER, "Walls"), nullptr);
  std::string text = log();
  EXPECT_CP932_CONTAINS(text, "??? Engine inner error : explodeHatch is not available");
  EXPECT_CP932_CONTAINS(text, "＝＝　変換の中止 ： 続行不能　＝＝");
}

}  // namespace
}  // namespace tessaly::testing
