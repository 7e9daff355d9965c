// The second pass as the conversion job runs it, the conversion's own steps
// left as no-ops, on the corpus drawings of R13J and later: written at the
// version the first pass settled and at AutoCAD2000, ezdxf finds no new fault,
// and the entities of a sound drawing keep their owners and reactors.
#include <map>

#include "dxf/writer.h"
#include "repair/passes.h"
#include "repair/steps.h"
#include "tests/dxf/dxf_lines.h"
#include "tests/dxf/dxf_support.h"
#include "tests/dxf/ezdxf_runner.h"

namespace tessaly::testing {
namespace {

class SecondPassCorpus : public DxfTest {
 protected:
  void SetUp() override {
    DxfTest::SetUp();
    QBASE_ASSERT_CORPUS();
    engine().logRequested = 0;
    installDxfReader();
    installDxfWriter();
    saved_ = repairSteps();
    installRepairPasses();  // an earlier test may have emptied the table
    RepairSteps& steps = repairSteps();
    steps.downgradeDatabase = [](int, int, int) {};
    steps.convertInsertsBySettings = [] {};
    steps.dimensionToInsert = [](Cts*, int, int) {};
    steps.sweepUnusedBlocks = [](int, int, int) {};
  }
  void TearDown() override {
    repairSteps() = saved_;
    DxfTest::TearDown();
  }

  // Owner text and reactor-group count of every entity with a handle.
  static std::map<uint64_t, std::pair<std::string, int>> webOf(int slot) {
    std::map<uint64_t, std::pair<std::string, int>> web;
    for (int kind : {LK_BLOCK, LK_ENTITIES}) {
      DbListEntry& l = list(slot, kind);
      for (int r = 0; r < l.count; ++r)
        for (int d = 0; d < l.records[r].datCount; ++d) {
          const Dat& dat = l.records[r].dats[d];
          uint64_t handle = (static_cast<uint64_t>(dat.handleHigh) << 32) | dat.handleLow;
          if (handle == 0) continue;
          std::string owner = fieldPresent(&dat.attr.owner) ? strText(fieldInt(&dat.attr.owner)) : "";
          web[handle] = {owner, dat.struc102.count};
        }
    }
    return web;
  }

  RepairSteps saved_;
};

TEST_F(SecondPassCorpus, WrittenForR13JAndLaterWithoutNewFaults) {
  std::vector<std::string> inputs;
  for (const std::string& file : corpus().Files())
    if (file.find("bin_dxf") == std::string::npos) inputs.push_back(file);
  auto before = runEzdxfCheck("audit", inputs, path("before.tsv"));
  if (!before) GTEST_SKIP() << "python3 with ezdxf (scripts/setup) is not installed";
  std::vector<std::string> outputs;
  std::map<std::string, std::string> sourceOf;
  int checked = 0;
  for (const std::string& file : inputs) {
    SCOPED_TRACE(file);
    ASSERT_EQ(analyzeDXF(path("read.log").c_str(), file.c_str(), nullptr), 0);
    EngineStat s = waitForJob();
    int settled = currentSettings().ORG_VER;
    if (s.progress != 100 || isOlderVersion(settled, DXF_R13J)) continue;
    const std::vector<std::string>& audit = (*before)[file];
    bool sound = audit.size() > 1 && audit[0] == "ok" && audit[1].empty();
    for (int version : {settled, static_cast<int>(DXF_ACAD2000)}) {
      dbRestore(DB_CNV, DB_ORG);
      auto web = webOf(DB_CNV);
      currentSettings().CNV_VER = version;
      ASSERT_EQ(repairPass2(1), 0);
      if (sound) {
        auto after = webOf(DB_CNV);
        for (const auto& [handle, entry] : web)
          if (auto it = after.find(handle); it != after.end()) {
            EXPECT_EQ(it->second.first, entry.first) << "owner of " << std::hex << handle;
            EXPECT_EQ(it->second.second, entry.second) << "reactors of " << std::hex << handle;
          }
      }
      std::string out = path("out" + std::to_string(outputs.size()) + ".dxf");
      ASSERT_EQ(dxfWriteFile(DB_CNV, out.c_str(), 0), 1);
      outputs.push_back(out);
      sourceOf[out] = file;
    }
    ++checked;
  }
  // The system sample alone holds a few drawings of R13J and later; the shared corpus many more.
  EXPECT_GT(checked, corpus().HasShared() ? 5 : 0);
  auto after = runEzdxfCheck("audit", outputs, path("after.tsv"));
  ASSERT_TRUE(after);
  int heads = 0;
  for (const std::string& out : outputs) {
    const std::vector<std::string>& in = (*before)[sourceOf[out]];
    const std::vector<std::string>& got = (*after)[out];
    SCOPED_TRACE(sourceOf[out] + " as " + out);
    // A table head's extension dictionary keeps its link and its owner.
    auto head = tableHead(dxfLines(sourceOf[out]), "LAYER");
    if (head.size() > 3 && head[1].second == "{ACAD_XDICTIONARY") {
      std::vector<std::string> written = dxfLines(out);
      auto back = tableHead(written, "LAYER");
      ASSERT_GT(back.size(), 3u);
      EXPECT_EQ(std::vector(back.begin(), back.begin() + 4), std::vector(head.begin(), head.begin() + 4));
      EXPECT_EQ(ownerOf(written, head[2].second), head[0].second);
      ++heads;
    }
    if (in.empty() || in[0] != "ok") continue;
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "ok");
    EXPECT_EQ(newAuditCodes(in, got), std::vector<std::string>{}) << "new ezdxf audit errors";
  }
  if (corpus().HasShared()) {
    EXPECT_GT(heads, 0);
  }
}

}  // namespace
}  // namespace tessaly::testing
