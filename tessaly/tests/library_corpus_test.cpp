// Real drawings through the whole read job and the output job, driven only
// through the shared library's exported functions, as a caller drives them;
// ezdxf, an independent library, judges the files written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qbase/corpus.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/test_home.h"
#include "tessaly/tessaly.h"
#include "tests/dxf/dxf_lines.h"
#include "tests/dxf/ezdxf_runner.h"
#include "tests/library_fixture.h"

namespace tessaly::testing {
namespace {

class LibraryCorpus : public LibraryJobTest {};

// The version a plain read and write keeps: the input's $ACADVER, or the
// version its content shows where the read's log says it judged so. AC1003
// drawings are written as AC1006, those without $ACADVER as AC1009 and those
// newer than AC1015 as AC1015.
std::string keptVersion(const std::string& acadver, const std::string& log) {
  static const std::pair<const char*, const char*> kByName[] = {
      {"EX-2", "AC1006"}, {"GX-3", "AC1006"}, {"GX-5", "AC1009"},       {"R12J", "AC1009"},
      {"R13J", "AC1012"}, {"R14", "AC1014"},  {"AutoCAD2000", "AC1015"}};
  const std::string judged = "他の情報から ";
  if (std::size_t at = log.find(judged); at != std::string::npos)
    for (const auto& [name, written] : kByName)
      if (log.compare(at + judged.size(), std::strlen(name) + 1, std::string(name) + " ") == 0) return written;
  if (acadver.empty()) return "AC1009";
  if (acadver == "AC1003") return "AC1006";
  if (acadver == "AC1013") return "AC1014";
  if (acadver > "AC1015") return "AC1015";
  return acadver;
}

// Drawings whose repair changes entities on purpose: circles of radius 0
// (deleted) and below 0 (made positive).
bool repairsEntities(const std::string& file) { return file.ends_with("/circle_radius_le_0.dxf"); }

TEST_F(LibraryCorpus, EveryDrawingIsReadRepairedAndWrittenForEzdxf) {
  const auto& corpus = qbase::testing::Corpus::Get();
  std::vector<std::string> inputs, outputs, pairs;
  std::vector<bool> fellBack;
  std::vector<std::string> logs;
  int index = 0;
  int fallbacks = 0;
  for (const std::string& file : corpus.Files()) {
    SCOPED_TRACE(file);
    std::string readLog = path("read" + std::to_string(index) + ".log");
    ASSERT_EQ(analyzeDXF(readLog.c_str(), file.c_str(), nullptr), 0);
    EngineStat s = waitForJob();
    ASSERT_EQ(s.finished, 1);
    // The log is code page 932, as the literals here.
    std::string text = qbase::ReadWholeFile(readLog).value_or("");
    if (file.find("bin_dxf") != std::string::npos) {
      EXPECT_EQ(s.progress, -1);
      EXPECT_NE(text.find("バイナリー形式"), std::string::npos);
      continue;
    }
    // A drawing too damaged for its own version falls back to a conversion
    // (R12J); one that meets an explosion no module provides yet fails by its name.
    const bool fallback = text.find("としての修復が困難なため") != std::string::npos;
    if (fallback) {
      ++fallbacks;
      if (s.progress != 100) {
        EXPECT_EQ(s.progress, -1);
        EXPECT_NE(text.find("??? Engine inner error : "), std::string::npos) << qbase::ToUtf8(text);
        EXPECT_NE(text.find(" is not available"), std::string::npos) << qbase::ToUtf8(text);
        continue;
      }
    }
    ASSERT_EQ(s.progress, 100) << qbase::ToUtf8(text);
    EXPECT_EQ(text.find("???"), std::string::npos) << qbase::ToUtf8(text);
    std::size_t at = 0;
    for (const char* heading :
         {"＝＝　読み込みのメッセージ　＝＝", "＝＝　読み込みを完了しました　＝＝", "＝＝　修復のメッセージ　＝＝",
          "＝＝　変換前出力のための修復のメッセージ　＝＝", "＝＝　修復を完了しました　＝＝"}) {
      std::size_t next = text.find(heading, at);
      EXPECT_NE(next, std::string::npos) << "heading out of order: " << qbase::ToUtf8(heading);
      if (next != std::string::npos) at = next;
    }
    std::string out = path("out" + std::to_string(index++) + ".dxf");
    ASSERT_EQ(fileoutDXF(out.c_str(), OUTPUT_DXF, 0), 0);
    s = waitForJob();
    ASSERT_EQ(s.progress, 100) << s.message;
    inputs.push_back(file);
    outputs.push_back(out);
    pairs.insert(pairs.end(), {file, out});
    fellBack.push_back(fallback);
    logs.push_back(text);
  }
  std::cout << inputs.size() << " drawings read and written, " << fallbacks << " fall back to a conversion\n";
  // The system sample alone holds a few drawings of their own version; the shared corpus many more.
  EXPECT_GT(inputs.size(), corpus.HasShared() ? 10u : 0u);
  // ezdxf reads input and output: the output keeps the version and every entity.
  auto before = runEzdxfCheck("facts", inputs, path("before.tsv"));
  auto after = runEzdxfCheck("facts", outputs, path("after.tsv"));
  auto changed = runEzdxfCheck("compare", pairs, path("compare.tsv"));
  ASSERT_TRUE(before && after && changed)
      << "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i]);
    const std::vector<std::string>& in = (*before)[inputs[i]];
    const std::vector<std::string>& got = (*after)[outputs[i]];
    ASSERT_FALSE(in.empty());
    ASSERT_FALSE(got.empty());
    if (in[0] != "ok") continue;
    ASSERT_EQ(got[0], "ok") << (got.size() > 1 ? got[1] : "");
    EXPECT_EQ(newAuditCodes({in[0], in[3]}, {got[0], got[3]}), std::vector<std::string>{}) << "new ezdxf audit errors";
    if (fellBack[i]) continue;  // too damaged for its version: the log says what it became
    EXPECT_EQ(got[1], keptVersion(in[1], logs[i]));
    if (!repairsEntities(inputs[i])) {
      EXPECT_EQ((*changed)[inputs[i]], std::vector<std::string>{"same"});
    }
  }
}

// A TABLE head with an extension dictionary comes back with its handle and the
// dictionary's link, so the dictionary's owner exists in the file written.
TEST_F(LibraryCorpus, TableHeadsKeepTheirHandleAndExtensionDictionary) {
  QBASE_REQUIRE_SHARED_CORPUS();
  const auto& corpus = qbase::testing::Corpus::Get();
  std::vector<std::string> inputs, outputs;
  for (const char* name : {"dxf/colors.dxf", "dxf/text.dxf"}) {
    std::string input = corpus.SharedPath(name);
    SCOPED_TRACE(input);
    auto head = tableHead(dxfLines(input), "LAYER");
    ASSERT_GE(head.size(), 5u);
    ASSERT_EQ(head[1], (std::pair<std::string, std::string>{"102", "{ACAD_XDICTIONARY"}));
    ASSERT_EQ(analyzeDXF(path("read.log").c_str(), input.c_str(), nullptr), 0);
    ASSERT_EQ(waitForJob().progress, 100);
    std::string out = path(std::string("heads") + std::to_string(outputs.size()) + ".dxf");
    ASSERT_EQ(fileoutDXF(out.c_str(), OUTPUT_DXF, 0), 0);
    ASSERT_EQ(waitForJob().progress, 100);
    std::vector<std::string> written = dxfLines(out);
    auto back = tableHead(written, "LAYER");
    ASSERT_GE(back.size(), 4u);
    EXPECT_EQ(std::vector(back.begin(), back.begin() + 4), std::vector(head.begin(), head.begin() + 4));
    EXPECT_EQ(ownerOf(written, head[2].second), head[0].second);
    inputs.push_back(input);
    outputs.push_back(out);
  }
  auto before = runEzdxfCheck("audit", inputs, path("before.tsv"));
  auto after = runEzdxfCheck("audit", outputs, path("after.tsv"));
  ASSERT_TRUE(before && after) << "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";
  for (std::size_t i = 0; i < inputs.size(); ++i)
    EXPECT_EQ(newAuditCodes((*before)[inputs[i]], (*after)[outputs[i]]), std::vector<std::string>{}) << inputs[i];
}

// A copy of a drawing with a few of its lines damaged: dropped, doubled,
// swapped with the next, replaced by garbage or by a huge number, or the file
// cut short.
std::string damagedCopy(const std::string& text, std::mt19937& random) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.empty()) return text;
  int damages = 1 + static_cast<int>(random() % 3);
  for (int k = 0; k < damages && lines.size() > 2; ++k) {
    std::size_t at = random() % (lines.size() - 1);
    switch (random() % 6) {
      case 0: lines.erase(lines.begin() + static_cast<long>(at)); break;
      case 1: lines.insert(lines.begin() + static_cast<long>(at), lines[at]); break;
      case 2: std::swap(lines[at], lines[at + 1]); break;
      case 3: lines[at] = "\xff#garbage{"; break;
      case 4: lines[at] = at % 2 ? "2147483647" : "-1e308"; break;
      default: lines.resize(at + 1); break;
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Damaged copies of the corpus through the whole read job and the output job:
// each ends, either with a drawing written or with the job's failure logged.
TEST_F(LibraryCorpus, DamagedCopiesEndWithADrawingOrAMessage) {
  std::vector<std::string> sources;
  for (const std::string& file : qbase::testing::Corpus::Get().Files()) {
    std::error_code ec;
    if (file.find("bin_dxf") == std::string::npos && std::filesystem::file_size(file, ec) < 400000 && !ec)
      sources.push_back(file);
  }
  ASSERT_FALSE(sources.empty());
  std::mt19937 random(26);
  int written = 0;
  int fallbacks = 0;
  for (int i = 0; i < 120; ++i) {
    const std::string& source = sources[static_cast<std::size_t>(i) % sources.size()];
    SCOPED_TRACE(source + " copy " + std::to_string(i));
    std::string copy = path("damaged.dxf");
    ASSERT_TRUE(qbase::WriteFileSafely(copy, damagedCopy(qbase::ReadWholeFile(source).value_or(""), random)));
    std::string readLog = path("damaged.log");
    ASSERT_EQ(analyzeDXF(readLog.c_str(), copy.c_str(), nullptr), 0);
    EngineStat s = waitForJob();
    ASSERT_EQ(s.finished, 1);
    std::string text = qbase::ReadWholeFile(readLog).value_or("");
    if (s.progress != 100) {
      EXPECT_EQ(s.progress, -1);
      EXPECT_NE(text.find("＝＝　読み込み・修復の中止"), std::string::npos) << qbase::ToUtf8(text);
      if (text.find("としての修復が困難なため") != std::string::npos)
        ++fallbacks;
      else
        std::cout << qbase::ToUtf8(text.substr(text.find("\n！"), 200)) << "\n";
      continue;
    }
    ASSERT_EQ(fileoutDXF(path("damaged_out.dxf").c_str(), OUTPUT_DXF, 0), 0);
    s = waitForJob();
    EXPECT_EQ(s.progress, 100) << s.message;
    ++written;
  }
  std::cout << written << " of 120 damaged copies read and written, " << fallbacks << " fall back to a conversion\n";
}

}  // namespace
}  // namespace tessaly::testing
