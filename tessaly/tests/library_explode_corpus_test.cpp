// Real drawings with block references, dimensions and polylines converted to
// every target version with every explosion switched on, through the shared
// library's exported functions. ezdxf, an independent library, audits each
// output, and the lines, arcs and circles of its own explosion of the input
// (virtual_entities) must all be in the output within 1e-6 drawing units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "qbase/files.h"
#include "qbase/process.h"
#include "tests/dxf/ezdxf_runner.h"
#include "tests/library_fixture.h"

namespace tessaly::testing {
namespace {

// Whether the drawing's text holds an entity of one of the types.
bool holdsEntity(const std::string& text, std::initializer_list<const char*> types) {
  for (const char* type : types) {
    const std::string tag = std::string("\n") + type;
    for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
      std::size_t end = at + tag.size();
      if (end == text.size() || text[end] == '\r' || text[end] == '\n') return true;
    }
  }
  return false;
}

class ExplodeCorpus : public LibraryJobTest {};

TEST_F(ExplodeCorpus, ExplodedDrawingsMatchEzdxfsExplosionAtEveryTarget) {
  const auto& corpus = qbase::testing::Corpus::Get();
  // The corpus's drawings and the library's drawings with block references or
  // dimensions first, then those with polylines only; a sample keeps the suite fast.
  std::vector<std::string> candidates = corpus.Files();
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(corpus.SystemDir(), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".dxf") candidates.push_back(it->path().string());
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<std::string> drawings, polylinesOnly;
  for (const std::string& file : candidates) {
    if (file.find("bin_dxf") != std::string::npos || std::filesystem::file_size(file) > 400000) continue;
    const std::string text = qbase::ReadWholeFile(file).value_or("");
    if (holdsEntity(text, {"INSERT", "DIMENSION"}))
      drawings.push_back(file);
    else if (holdsEntity(text, {"POLYLINE", "LWPOLYLINE"}))
      polylinesOnly.push_back(file);
  }
  for (std::size_t i = 0; i < polylinesOnly.size() && i < 8; ++i) drawings.push_back(polylinesOnly[i]);
  if (drawings.size() > 32) drawings.resize(32);
  ASSERT_FALSE(drawings.empty());
  const std::string settings = path("explode.chg");
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::string> outputs;
  int index = 0, waiting = 0;
  for (const std::string& file : drawings) {
    SCOPED_TRACE(file);
    ASSERT_EQ(analyzeDXF(path("read.log").c_str(), file.c_str(), nullptr), 0);
    if (waitForJob().progress != 100) continue;  // a drawing the read refuses is another test's matter
    for (int version = DXF_EX2; version <= DXF_ACAD2000; ++version) {
      SCOPED_TRACE(version);
      std::ofstream(settings, std::ios::binary)
          << "CMD_ALL\nVER_CNV\n1\nCNV_VER\n" << version
          << "\nBLKCNV_GENERAL\n1\nBLKCNV_DISTORT\n1\nBLKCNV_MIRROR\n1\nPOLYLINE_CNV\n1\nDIM_CNV\n1\n";
      const std::string log = path("cnv.log");
      ASSERT_EQ(convertDXF(log.c_str(), nullptr, settings.c_str()), 0);
      EngineStat s = waitForJob();
      const std::string logText = qbase::ReadWholeFile(log).value_or("");
      // An explosion another module provides, not there yet, ends the job by name.
      if (s.progress != 100 && logText.find(" is not available") != std::string::npos) {
        ++waiting;
        break;
      }
      ASSERT_EQ(s.progress, 100) << logText;
      const std::string out = path("out" + std::to_string(index++) + ".dxf");
      ASSERT_EQ(fileoutDXF(out.c_str(), OUTPUT_DXF, 0), 0);
      ASSERT_EQ(waitForJob().progress, 100);
      pairs.push_back({file, out});
      outputs.push_back(out);
    }
  }
  std::cout << pairs.size() << " exploded conversions of " << drawings.size() << " drawings (" << waiting
            << " need an explosion not yet there)\n";

  auto before = runEzdxfCheck("audit", drawings, path("before.tsv"));
  auto audits = runEzdxfCheck("audit", outputs, path("audit.tsv"));
  // Keyed by the output: an input is converted to every version.
  std::vector<std::string> args = {path("explode.tsv")};
  for (const auto& [in, out] : pairs) {
    args.push_back(in);
    args.push_back(out);
  }
  auto matches = runPythonTsv("tessaly/tests/explode_ezdxf.py", args, path("explode.tsv"));
  if (!before || !audits || !matches) GTEST_SKIP() << "python3 with ezdxf (scripts/setup) is not installed";
  int compared = 0;  // lines, arcs and circles of ezdxf's explosions found
  for (const auto& [in, out] : pairs) {
    SCOPED_TRACE(out + " from " + in);
    if ((*before)[in].empty() || (*before)[in][0] != "ok") continue;  // ezdxf cannot read the input itself
    const std::vector<std::string>& audit = (*audits)[out];
    ASSERT_FALSE(audit.empty());
    EXPECT_EQ(audit[0], "ok") << (audit.size() > 1 ? audit[1] : "");
    EXPECT_EQ(newAuditCodes((*before)[in], audit), std::vector<std::string>{}) << "new ezdxf audit errors";
    const std::vector<std::string>& match = (*matches)[out];
    ASSERT_FALSE(match.empty());
    EXPECT_EQ(match[0].rfind("same", 0), 0u) << match[0] << " " << (match.size() > 1 ? match[1] : "");
    if (match[0].rfind("same ", 0) == 0) compared += std::atoi(match[0].c_str() + 5);
  }
  std::cout << compared << " lines, arcs and circles of ezdxf's explosions found in the outputs\n";
  EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace tessaly::testing
