// The reader and the writer as the steps of the read and output jobs, driven
// through the exported job functions as a caller drives them.
#include "qbase/cp932_assert.h"
#include "tests/dxf/dxf_support.h"

#include "dxf/version.h"

namespace tessaly::testing {
namespace {

class DxfJobs : public DxfJobTest {
 protected:
  void SetUp() override {
    DxfJobTest::SetUp();
    // The drawings are Japanese and binary files of the shared corpus.
    QBASE_REQUIRE_SHARED_CORPUS();
  }
};

TEST_F(DxfJobs, ADrawingGoesFromFileThroughTheJobsToFile) {
  std::string log = path("read.log");
  ASSERT_EQ(analyzeDXF(log.c_str(), corpusPath("dxf-jp/japanese_R2000.dxf").c_str(), nullptr), 0);
  EngineStat s = waitForJob();
  ASSERT_EQ(s.progress, 100) << s.message;
  EXPECT_EQ(getEngineStat(nullptr), DXF_ACAD2000);
  std::string text = qbase::ReadWholeFile(log).value_or("");
  EXPECT_CP932_CONTAINS(text, "： 漢字コード  シフトJIS");

  std::string out = path("out.dxf");
  ASSERT_EQ(fileoutDXF(out.c_str(), OUTPUT_DXF, 1), 0);
  s = waitForJob();
  EXPECT_EQ(s.progress, 100) << s.message;
  std::string file = qbase::ReadWholeFile(out).value_or("");
  EXPECT_CP932_CONTAINS(file, "$ACADVER\r\n  1\r\nAC1015\r\n");
  EXPECT_CP932_CONTAINS(file, "\r\n外形線\r\n");
  EXPECT_EQ(file.back(), '\x1a');
}

TEST_F(DxfJobs, ABinaryDrawingEndsTheReadJob) {
  ASSERT_EQ(analyzeDXF(path("read.log").c_str(), corpusPath("dxf/bin_dxf_r12.dxf").c_str(), nullptr), 0);
  EngineStat s = waitForJob();
  EXPECT_EQ(s.progress, -1);
  EXPECT_CP932_CONTAINS(qbase::ReadWholeFile(path("read.log")).value_or(""), "バイナリー形式");
  // The status message names the cause, not only the log.
  EXPECT_CP932_CONTAINS(s.message, "読み込み・修復の中止 ： 続行不能 ： このDXFは、文字形式ではなく、バイナリー形式");
}

}  // namespace
}  // namespace tessaly::testing
