// Dimensions ezdxf rendered into blocks, rebuilt from those blocks by the
// conversion job (DIM_CNV 3) through the shared library's exported jobs: the
// DIMENSIONs themselves, and the INSERTs left when a first settings block
// turned every DIMENSION into an insert of its block (DIM_CNV 2), turned back
// by a second one (INS_2_DIM). ezdxf reads each output: every dimension kind
// and definition point as the construction gives them, a radius and an
// ordinate dimension as inserts of their renamed blocks, a plain block as it
// was, and an audit without errors.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qbase/files.h"
#include "qbase/test_home.h"
#include "tessaly/tessaly.h"
#include "tests/dxf/ezdxf_runner.h"
#include "tests/library_fixture.h"

namespace tessaly::testing {
namespace {

constexpr const char* kScript = "tessaly/tests/dimension_rebuild_ezdxf.py";
constexpr const char* kTolerances = "DIM_ACC_LNG\n0.001\nDIM_ACC_ANG\n0.01\n";

class RebuiltDimensions : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(allInit(), 1); }
  void TearDown() override { dbAllFree(); }
  std::string path(const std::string& name) const { return (home.data() / name).string(); }
  void checkAgainstEzdxf(const char* version);

  // Reads input, converts it by the settings blocks and writes it.
  void convert(const std::string& input, const std::string& settings, const std::string& output) {
    ASSERT_EQ(analyzeDXF(path("read.log").c_str(), input.c_str(), nullptr), 0);
    ASSERT_EQ(waitForJob().progress, 100) << qbase::ReadWholeFile(path("read.log")).value_or("");
    const std::string chg = path("dim.chg");
    std::ofstream(chg, std::ios::binary) << settings;
    ASSERT_EQ(convertDXF(path("cnv.log").c_str(), nullptr, chg.c_str()), 0);
    ASSERT_EQ(waitForJob().progress, 100) << qbase::ReadWholeFile(path("cnv.log")).value_or("");
    ASSERT_EQ(fileoutDXF(output.c_str(), OUTPUT_DXF, 0), 0);
    ASSERT_EQ(waitForJob().progress, 100);
  }
  qbase::testing::ScopedHome home;
};

// Every kind and definition point as the construction gives them, from a
// drawing ezdxf writes at the version.
void RebuiltDimensions::checkAgainstEzdxf(const char* version) {
  struct Case {
    const char* name;
    std::string settings;
    const char* check;
  } cases[] = {
      {"rebuilt", std::string("CMD_ALL\nDIM_CNV\n3\n") + kTolerances, "check"},
      // The second block works on the first one's result: the dimensions as inserts.
      {"turned_back", std::string("CMD_ALL\nDIM_CNV\n2\nCMD_PART\nDIM_CNV\n3\nINS_2_DIM\n1\n") + kTolerances,
       "check-guessed"},
  };
  {
    const std::string input = path(std::string("dimensions_") + version + ".dxf"), expected = path("expected.tsv");
    auto made = runPythonTsv(kScript, {"make", input, expected, version}, expected);
    ASSERT_TRUE(made) << "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";
    ASSERT_EQ(made->size(), 11u);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " from " + version);
      const std::string output = path(std::string(c.name) + "_" + version + ".dxf");
      convert(input, c.settings, output);
      auto lines = runPythonTsv(kScript, {c.check, path("check.tsv"), expected, output}, path("check.tsv"));
      ASSERT_TRUE(lines) << "the ezdxf check failed";
      ASSERT_EQ(lines->count(output), 1u);
      const std::vector<std::string>& r = lines->at(output);
      ASSERT_GE(r.size(), 2u) << (r.empty() ? "" : r[0]);
      EXPECT_EQ(r[0], "audit 0");
      EXPECT_EQ(r[1], "same 11") << (r.size() > 2 ? r[2] : "");
    }
  }
}

TEST_F(RebuiltDimensions, FromR12BlocksOfTexts) { checkAgainstEzdxf("R12"); }
// R2000 blocks hold MTEXTs, and the block records carry the block names too.
TEST_F(RebuiltDimensions, FromR2000BlocksOfMtexts) { checkAgainstEzdxf("R2000"); }

}  // namespace
}  // namespace tessaly::testing
