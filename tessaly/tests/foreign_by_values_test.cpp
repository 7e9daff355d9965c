// A drawing ezdxf wrote, converted with BY_TO_DIRECT through the shared
// library's exported jobs and read back by ezdxf, which resolves BYLAYER and
// BYBLOCK as it shows a drawing: what it shows of each line stays, and no
// BYLAYER or BYBLOCK value of the selected kinds is left where it shows.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/test_home.h"
#include "tessaly/tessaly.h"
#include "tests/dxf/ezdxf_runner.h"
#include "tests/library_fixture.h"

namespace tessaly::testing {
namespace {

// Takes one drawing through the exported jobs and leaves the verdict to a Python script. The
// drawing is analyzed once, then converted and written nine times, for three selectors at three
// versions. Each job must return 0 when started and is awaited before the next one, as all of them
// work on the same engine. The three outputs of a selector are then compared with the input in a
// single script run.
class ByValuesJob : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(allInit(), 1); }
  void TearDown() override { dbAllFree(); }
  std::string path(const std::string& name) const { return (home.data() / name).string(); }
  qbase::testing::ScopedHome home;
};

TEST_F(ByValuesJob, EzdxfShowsTheSameColoursLinetypesAndWeights) {
  const std::string python = qbase::IsFile("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string script = std::string(QUILLARCH_SOURCE_DIR) + "/tessaly/tests/by_values_ezdxf.py";
  const std::string input = path("by_values.dxf");
  auto make = qbase::Process::Start({python, script, "make", input}, {true, ""});
  ASSERT_TRUE(make && make->Wait(60000));
  // Exit code 3 is kept apart from other failures, so that a missing package is reported as such.
  ASSERT_NE(make->ExitCode(), 3) << "python3-ezdxf is not installed (scripts/setup installs it)";
  ASSERT_EQ(make->ExitCode(), 0);
  ASSERT_EQ(analyzeDXF(path("read.log").c_str(), input.c_str(), nullptr), 0);
  ASSERT_EQ(waitForJob().progress, 100) << qbase::ReadWholeFile(path("read.log")).value_or("");
  for (int selector : {1, 2, 3}) {
    std::vector<std::string> outputs;
    for (int version : {DXF_R12J, DXF_R14, DXF_ACAD2000}) {
      SCOPED_TRACE(std::to_string(selector) + " at " + std::to_string(version));
      const std::string settings = path("by.chg");
      // The stream is a temporary, closed at the end of this statement, so the settings are
      // complete on disk when convertDXF opens them.
      std::ofstream(settings, std::ios::binary)
          << "CMD_ALL\nVER_CNV\n1\nCNV_VER\n" << version << "\nBY_TO_DIRECT\n" << selector << "\n";
      ASSERT_EQ(convertDXF(path("cnv.log").c_str(), nullptr, settings.c_str()), 0);
      ASSERT_EQ(waitForJob().progress, 100) << qbase::ReadWholeFile(path("cnv.log")).value_or("");
      outputs.push_back(path("out" + std::to_string(selector) + "_" + std::to_string(version) + ".dxf"));
      ASSERT_EQ(fileoutDXF(outputs.back().c_str(), OUTPUT_DXF, 0), 0);
      ASSERT_EQ(waitForJob().progress, 100);
    }
    std::vector<std::string> args = {"check", path("check.tsv"), std::to_string(selector), input};
    args.insert(args.end(), outputs.begin(), outputs.end());
    auto lines = runPythonTsv("tessaly/tests/by_values_ezdxf.py", args, path("check.tsv"));
    ASSERT_TRUE(lines) << "the ezdxf check failed";
    for (const std::string& out : outputs) {
      SCOPED_TRACE(out);
      ASSERT_EQ(lines->count(out), 1u);
      // The result row is found by output path and has three columns: a verdict starting with
      // "same ", a detail shown when that fails, and "direct" when no by-value is left.
      const std::vector<std::string>& r = lines->at(out);
      ASSERT_EQ(r.size(), 3u);
      EXPECT_EQ(r[0].rfind("same ", 0), 0u) << r[0] << ": " << r[1];
      EXPECT_EQ(r.back(), "direct");
    }
  }
}

}  // namespace
}  // namespace tessaly::testing
