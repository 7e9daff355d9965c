// Real drawings converted to every target version through the shared library's
// exported functions, as the main program drives them: read, convert with one
// CMD_ALL block (VER_CNV 1, CNV_VER t), write. ezdxf, an independent library,
// audits what is written; the entities written are held against the read job's
// own output with the changes each target version asks for.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qbase/corpus.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/test_home.h"
#include "tessaly/tessaly.h"
#include "tests/dxf/ezdxf_runner.h"
#include "tests/library_fixture.h"

namespace tessaly::testing {
namespace {

// One entity of a drawing's BLOCKS or ENTITIES section.
struct Entity {
  std::string type;
  int points = 0;  // vertices of an LWPOLYLINE (its 10 groups)
  int flags = 0;   // group 70
  bool invisible = false;
};

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// What the test needs of a DXF file's text.
struct Drawing {
  std::string acadver;
  bool extents = false;          // $EXTMIN and $EXTMAX both there
  std::vector<Entity> blocks;    // the entities inside block definitions, in order
  std::vector<Entity> entities;  // the ENTITIES section
};

Drawing readDrawing(const std::string& path) {
  Drawing out;
  std::istringstream in(qbase::ReadWholeFile(path).value_or(""));
  std::string section, previous0, last9;
  int extents = 0;
  std::vector<Entity>* list = nullptr;
  for (std::string code, value; std::getline(in, code) && std::getline(in, value);) {
    int c = std::atoi(trimmed(code).c_str());
    value = trimmed(value);
    if (c == 9) {
      last9 = value;
      extents += value == "$EXTMIN" || value == "$EXTMAX";
    }
    if (c == 1 && last9 == "$ACADVER" && out.acadver.empty()) out.acadver = value;
    if (c == 2 && previous0 == "SECTION") section = value;
    if (c == 0) {
      previous0 = value;
      list = nullptr;
      if (value == "ENDSEC") section.clear();
      if (value == "SECTION" || value == "ENDSEC" || value == "BLOCK" || value == "ENDBLK") continue;
      if (section == "ENTITIES") list = &out.entities;
      if (section == "BLOCKS") list = &out.blocks;
      if (list) list->push_back({value});
      continue;
    }
    if (!list) continue;
    Entity& e = list->back();
    if (c == 10 && e.type == "LWPOLYLINE") ++e.points;
    if (c == 70) e.flags = std::atoi(value.c_str());
    if (c == 60 && value == "1") e.invisible = true;
  }
  out.extents = extents == 2;
  return out;
}

// The first explosion a down-conversion of the drawing to the version needs
// ("" none): what the explosion steps' failing names show until they exist.
std::string neededExplosion(const Drawing& d, int version) {
  std::vector<const Entity*> all;
  for (const auto* list : {&d.blocks, &d.entities})
    for (const Entity& e : *list) all.push_back(&e);
  if (version < DXF_R13J) {
    static const std::map<std::string, std::string> kByType = {};
    for (const Entity* e : all)
      if (auto it = kByType.find(e->type); it != kByType.end()) return it->second;
  }
  return "";
}

// Whether a down-conversion to the version explodes entities of the drawing
// into others (ellipses, splines, leaders, meshes, hatches, multilines, tolerances, texts), so
// that its counts are no measure.
bool explodes(const Drawing& d, int version) {
  for (const auto* list : {&d.blocks, &d.entities})
    for (const Entity& e : *list) {
      if (version < DXF_R13J && (e.type == "ELLIPSE" || e.type == "SPLINE" || e.type == "LEADER" ||
                                 e.type == "MLINE" || e.type == "TOLERANCE" || e.type == "MTEXT"))
        return true;
      if (version < DXF_R14 && e.type == "HATCH") return true;
      if (version < DXF_GX5 && e.type == "POLYLINE" && (e.flags & 0xFF) >= 64) return true;
    }
  return false;
}

// The entity counts a conversion to a version must write, from the read job's own output.
std::map<std::string, int> expectedCounts(const std::vector<Entity>& read, int version) {
  std::map<std::string, int> counts;
  const bool beforeR14 = version < DXF_R14, beforeAcad2000 = version < DXF_ACAD2000;
  for (const Entity& e : read) {
    if (beforeR14 && (e.invisible || e.type == "IMAGE" || e.type == "ACAD_PROXY_ENTITY")) continue;
    if (beforeAcad2000 && (e.type == "RTEXT" || e.type == "WIPEOUT")) continue;
    if (beforeR14 && e.type == "LWPOLYLINE") {
      ++counts["POLYLINE"];
      counts["VERTEX"] += e.points;
      ++counts["SEQEND"];
      continue;
    }
    ++counts[e.type];
  }
  return counts;
}

std::string shown(const std::vector<Entity>& entities) {
  std::map<std::string, int> counts;
  for (const Entity& e : entities) ++counts[e.type];
  std::string out;
  for (const auto& [type, n] : counts) out += type + "=" + std::to_string(n) + " ";
  return out;
}
std::string shown(const std::map<std::string, int>& counts) {
  std::string out;
  for (const auto& [type, n] : counts) out += type + "=" + std::to_string(n) + " ";
  return out;
}

// The step named in "??? Engine inner error : <name> is not available", or "".
std::string missingStep(const std::string& log) {
  const std::string head = "??? Engine inner error : ", tail = " is not available";
  std::size_t at = log.find(head);
  if (at == std::string::npos) return "";
  at += head.size();
  std::size_t end = log.find(tail, at);
  return end == std::string::npos ? "" : log.substr(at, end - at);
}

class ConvertCorpus : public LibraryJobTest {};

TEST_F(ConvertCorpus, EveryDrawingReachesEveryTargetOrFailsByName) {
  const auto& corpus = qbase::testing::Corpus::Get();
  std::map<std::string, std::string> outcomes, expected;
  std::vector<std::string> inputs, outputs;
  int index = 0, converted = 0;
  for (const std::string& file : corpus.Files()) {
    if (file.find("bin_dxf") != std::string::npos) continue;
    SCOPED_TRACE(file);
    std::string readLog = path("read" + std::to_string(index) + ".log");
    ASSERT_EQ(analyzeDXF(readLog.c_str(), file.c_str(), nullptr), 0);
    EngineStat s = waitForJob();
    ASSERT_EQ(s.finished, 1);
    std::string text = qbase::ReadWholeFile(readLog).value_or("");
    // A drawing too damaged for its own version is read by a conversion to R12J,
    // which can meet an explosion no module provides yet.
    const bool fallback = text.find("としての修復が困難なため") != std::string::npos;
    outcomes[file + " read"] = s.progress == 100 ? "" : "failed: " + missingStep(text);
    expected[file + " read"] = fallback ? neededExplosion(readDrawing(file), DXF_R12J) : "";
    if (!expected[file + " read"].empty()) expected[file + " read"] = "failed: " + expected[file + " read"];
    if (file.ends_with("/Minimal_DXF_AC1021.dxf")) {
      EXPECT_FALSE(fallback);
    }
    if (s.progress != 100) continue;
    std::string own = path("own" + std::to_string(index) + ".dxf");
    ASSERT_EQ(fileoutDXF(own.c_str(), OUTPUT_DXF, 0), 0);
    ASSERT_EQ(waitForJob().progress, 100);
    const Drawing read = readDrawing(own);
    for (int version = DXF_EX2; version <= DXF_ACAD2000; ++version) {
      SCOPED_TRACE(version);
      std::string key = file + " @" + std::to_string(version);
      std::string settings = path("cnv.chg"), log = path("cnv.log");
      std::ofstream(settings, std::ios::binary) << "CMD_ALL\nVER_CNV\n1\nCNV_VER\n" << version << "\n";
      ASSERT_EQ(convertDXF(log.c_str(), nullptr, settings.c_str()), 0);
      s = waitForJob();
      expected[key] = neededExplosion(read, version);
      if (s.progress != 100) {
        std::string logText = qbase::ReadWholeFile(log).value_or("");
        outcomes[key] = missingStep(logText);
        if (outcomes[key].empty()) outcomes[key] = "failed: " + qbase::ToUtf8(s.message);
        continue;
      }
      outcomes[key] = "";
      ++converted;
      std::string out = path("out" + std::to_string(index) + "_" + std::to_string(version) + ".dxf");
      ASSERT_EQ(fileoutDXF(out.c_str(), OUTPUT_DXF, 0), 0);
      ASSERT_EQ(waitForJob().progress, 100);
      const Drawing written = readDrawing(out);
      static const char* const kAcadver[] = {"AC1003", "AC1006", "AC1009", "AC1009", "AC1012", "AC1014", "AC1015"};
      EXPECT_EQ(written.acadver, kAcadver[version]);
      // The read job's own output of a drawing that fell back is at R12J, while the
      // conversions start from the drawing as read: above R12J it is no measure.
      if ((!fallback || version <= DXF_R12J) && !explodes(read, version)) {
        EXPECT_EQ(shown(written.entities), shown(expectedCounts(read.entities, version)));
      }
      inputs.push_back(file);
      outputs.push_back(out);
    }
    ++index;
  }
  for (const auto& [key, want] : expected)
    EXPECT_EQ(outcomes[key], want) << key << (want.empty() ? " should convert" : " should fail by " + want);
  std::cout << converted << " conversions written of " << index << " drawings read\n";
  EXPECT_GT(converted, corpus.HasShared() ? 100 : 0);

  auto before = runEzdxfCheck("audit", inputs, path("before.tsv"));
  auto after = runEzdxfCheck("audit", outputs, path("after.tsv"));
  if (!before || !after) GTEST_SKIP() << "python3 with ezdxf (scripts/setup) is not installed";
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(outputs[i] + " from " + inputs[i]);
    const std::vector<std::string>& in = (*before)[inputs[i]];
    const std::vector<std::string>& got = (*after)[outputs[i]];
    ASSERT_FALSE(got.empty());
    if (in.empty() || in[0] != "ok") continue;
    EXPECT_EQ(got[0], "ok") << (got.size() > 1 ? got[1] : "");
    EXPECT_EQ(newAuditCodes(in, got), std::vector<std::string>{}) << "new ezdxf audit errors";
  }
}

// The written drawing without the lines that name the moment of writing (the
// numbers of made-up names start afresh with every job, so they stay).
std::string withoutTimes(const std::string& text) {
  std::istringstream in(text);
  std::string out, code, value;
  bool skipping = false;
  while (std::getline(in, code) && std::getline(in, value)) {
    if (trimmed(code) == "9") skipping = trimmed(value).rfind("$TD", 0) == 0;
    if (!skipping) out += code + "\n" + value + "\n";
  }
  return out;
}

// A conversion that takes the read drawing instead of copying it writes what the
// copying one writes, under the main program's settings (a version down, the
// explosions it asks for, text widths), and refuses a second conversion.
TEST_F(ConvertCorpus, ConvertingOnceWritesWhatConvertingWrites) {
  const auto& corpus = qbase::testing::Corpus::Get();
  const std::string settings =
      "CMD_ALL\r\nVER_DOWN\r\n 4\r\nVER_CNV\r\n 1\r\nCNV_VER\r\n 3\r\nADJUST_TEXTLEN\r\n 1\r\n"
      "BLKCNV_GENERAL\r\n 1\r\nDIM_CNV\r\n 1\r\nATTRIB_CNV\r\n 1\r\n";
  int compared = 0;
  for (const std::string& file : corpus.Files()) {
    if (file.find("bin_dxf") != std::string::npos) continue;
    SCOPED_TRACE(file);
    const std::string chg = path("once.chg");
    std::ofstream(chg, std::ios::binary) << settings;
    std::string written[2];
    for (int once = 0; once < 2; ++once) {
      ASSERT_EQ(analyzeDXF(nullptr, file.c_str(), nullptr), 0);
      if (waitForJob().progress != 100) break;
      ASSERT_EQ((once ? convertDXFOnce : convertDXF)(nullptr, nullptr, chg.c_str()), 0);
      if (waitForJob().progress != 100) break;
      const std::string out = path("once" + std::to_string(once) + ".dxf");
      ASSERT_EQ(fileoutDXF(out.c_str(), OUTPUT_DXF, 0), 0);
      ASSERT_EQ(waitForJob().progress, 100);
      written[once] = withoutTimes(qbase::ReadWholeFile(out).value_or(""));
      if (once) {
        EXPECT_EQ(convertDXF(nullptr, nullptr, chg.c_str()), 1);
      }
    }
    if (written[0].empty() && written[1].empty()) continue;
    std::size_t at = 0;
    while (at < written[0].size() && at < written[1].size() && written[0][at] == written[1][at]) ++at;
    auto lineAt = [at](const std::string& text) {
      const std::size_t start = text.rfind('\n', at ? at - 1 : 0);
      return text.substr(start == std::string::npos ? 0 : start + 1, 60);
    };
    EXPECT_TRUE(written[0] == written[1]) << "the two conversions differ from byte " << at << ": \""
                                          << lineAt(written[0]) << "\" against \"" << lineAt(written[1]) << "\"";
    ++compared;
  }
  EXPECT_GT(compared, corpus.HasShared() ? 20 : 0);
}

}  // namespace
}  // namespace tessaly::testing
