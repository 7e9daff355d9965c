// A drawing read, converted through the exported jobs and written again: the
// base of the tests of explosions left for the writer.
#pragma once

#include <initializer_list>
#include <sstream>
#include <string>

#include "convert/job.h"
#include "dxf/reader.h"
#include "dxf/writer.h"
#include "qbase/files.h"
#include "repair/passes.h"
#include "tests/repair_support.h"

namespace tessaly::testing {

class ConvertedAndWritten : public DxfTest {
 protected:
  // Installs the jobs' steps and keeps the drawing as the input file.
  void useDrawing(const std::string& text) {
    installDxfReader();
    installDxfWriter();
    installRepairPasses();
    installConversionJob();
    input_ = writeFile("in.dxf", text);
  }

  // Reads the drawing and converts it (convertDXFOnce when once) with the settings.
  void convert(bool once, const std::string& settings = "CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\n") {
    ASSERT_EQ(analyzeDXF(path("read.log").c_str(), input_.c_str(), nullptr), 0);
    ASSERT_EQ(waitForJob().progress, 100);
    std::string chg = writeFile("dxfcv.chg", settings);
    ASSERT_EQ((once ? convertDXFOnce : convertDXF)(path("convert.log").c_str(), nullptr, chg.c_str()), 0);
    ASSERT_EQ(waitForJob().progress, 100);
  }
  // Writes slot 1; the BLOCKS and ENTITIES sections written.
  std::string written() {
    std::string out = path("out.dxf");
    EXPECT_EQ(fileoutDXF(out.c_str(), OUTPUT_DXF, 0), 0);
    EXPECT_EQ(waitForJob().progress, 100);
    std::string text = qbase::ReadWholeFile(out).value_or("");
    std::size_t from = text.find("BLOCKS");
    return from == std::string::npos ? "" : text.substr(from);
  }
  // The conversion log without its time stamps and dates.
  std::string conversionLog() {
    std::istringstream in(qbase::ReadWholeFile(path("convert.log")).value_or(""));
    std::string kept;
    for (std::string line; std::getline(in, line);)
      if (line.find("日時") == std::string::npos && line.find("$TD") == std::string::npos) kept += line + "\n";
    return kept;
  }

  // Converts with each of the settings, under which left() must find nothing
  // left for the writer.
  template <class Left>
  void expectBuiltAtOnce(std::initializer_list<const char*> settings, Left left) {
    for (const char* s : settings) {
      SCOPED_TRACE(s);
      convert(false, s);
      EXPECT_EQ(left(), 0);
    }
  }

  std::string input_;
};

}  // namespace tessaly::testing
