// The explosion limits a caller sets for its own jobs: they hold for the jobs its thread
// starts and for no other thread's, so a preview's tight limits never reach an import that
// the program starts elsewhere.
#include <thread>

#include "tests/written_explosions_support.h"

namespace tessaly::testing {
namespace {

class ExplodeLimitsOfJobs : public ConvertedAndWritten {
 protected:
  void SetUp() override {
    ConvertedAndWritten::SetUp();
    // A point block placed 20 x 20 times: 400 points once exploded.
    const std::string blocks =
        dxfText({"0|BLOCK|8|0|2|P|70|0|10|0|20|0|30|0|3|P", "0|POINT|8|0|10|0|20|0|30|0", "0|ENDBLK|8|0"});
    useDrawing(drawing("AC1009", "", blocks, dxfText({"0|INSERT|8|0|2|P|10|0|20|0|30|0|70|20|71|20|44|1|45|1"})));
  }
  void TearDown() override {
    setExplodeLimits(0, 0);
    ConvertedAndWritten::TearDown();
  }
  // Reads and converts with references exploded; the conversion's final progress.
  int readAndExplode() {
    if (analyzeDXF(path("read.log").c_str(), input_.c_str(), nullptr) != 0 || waitForJob().progress != 100) return -2;
    const std::string chg = writeFile("dxfcv.chg", "CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nBLKCNV_GENERAL\n1\n");
    if (convertDXF(path("convert.log").c_str(), nullptr, chg.c_str()) != 0) return -2;
    return waitForJob().progress;
  }
};

TEST_F(ExplodeLimitsOfJobs, HoldForTheJobsOfTheThreadThatSetThem) {
  setExplodeLimits(399, 1000);
  EXPECT_EQ(readAndExplode(), -1);
  EXPECT_NE(conversionLog().find("ブロック参照を分解すると要素が 399 個"), std::string::npos) << conversionLog();

  int elsewhere = 0;
  std::thread([&] { elsewhere = readAndExplode(); }).join();
  EXPECT_EQ(elsewhere, 100);

  setExplodeLimits(400, 1000);
  EXPECT_EQ(readAndExplode(), 100);
  setExplodeLimits(0, 0);  // the engine's own again
  EXPECT_EQ(readAndExplode(), 100);
}

}  // namespace
}  // namespace tessaly::testing
