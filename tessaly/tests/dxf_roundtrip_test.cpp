// Read, write in the same version, read again: the database must not change;
// and the files written open in ezdxf, an independent DXF library.
#include "qbase/cp932_assert.h"
#include "tests/dxf/dxf_support.h"

#include <map>

#include "tests/dxf/ezdxf_runner.h"

namespace tessaly::testing {
namespace {

class DxfRoundTrip : public DxfTest {
 protected:
  void SetUp() override {
    DxfTest::SetUp();
    QBASE_ASSERT_CORPUS();
  }

  // The version a file is written back in: the one detected, or the one it is
  // treated as when its own is unknown or undefined.
  static int ownVersion() {
    int detected = db().versionIndex.load();
    return detected <= DXF_ACAD2000 ? detected : currentSettings().ORG_VER;
  }

  // The ezdxf check's result lines by file, or nullopt when python3 with ezdxf is not there.
  std::optional<std::map<std::string, std::vector<std::string>>> ezdxf(const char* mode,
                                                                       const std::vector<std::string>& files) {
    return runEzdxfCheck(mode, files, path(std::string(mode) + ".tsv"));
  }

  // Reads a corpus file and writes it in its own version; the version.
  int readAndWriteBack(const std::string& file, const std::string& out) {
    EXPECT_EQ(allInit(), 1);
    startLog();
    EXPECT_EQ(readAndBuild(file), 1);
    int version = ownVersion();
    EXPECT_EQ(writeSlot0(out, version), 1);
    return version;
  }
};

// Every corpus file in text form (full paths).
std::vector<std::string> textCorpus() {
  std::vector<std::string> files;
  for (const std::string& file : corpus().Files())
    if (file != corpusPath("dxf/bin_dxf_r12.dxf")) files.push_back(file);
  return files;
}

// Where two texts first differ, with a little of each; "" when they are equal.
std::string firstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::size_t from = i > 80 ? i - 80 : 0;
  return "at " + std::to_string(i) + ": [" + a.substr(from, 160) + "] vs [" + b.substr(from, 160) + "]";
}

// The list of one kind out of a dump.
std::string listPart(const std::string& dump, const char* kind) {
  std::size_t start = dump.find(std::string("LIST ") + kind + " ");
  if (start == std::string::npos) return "";
  std::size_t end = dump.find("\nLIST ", start);
  return dump.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Reads a file written by the engine again and writes it once more.
std::string readAndWriteAgain(DxfTest& test, const std::string& from, const std::string& to, int version) {
  EXPECT_EQ(allInit(), 1);
  test.startLog();
  EXPECT_EQ(test.readAndBuild(from), 1);
  std::string dump = dumpSlot(DB_ORG, {version});
  EXPECT_EQ(test.writeSlot0(to, version), 1);
  return dump;
}

TEST_F(DxfRoundTrip, EveryCorpusFileReadsBackAsItWasWritten) {
  std::vector<std::string> files = textCorpus();
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::string first = path("first.dxf"), second = path("second.dxf"), third = path("third.dxf");
    int version = readAndWriteBack(file, first);
    std::string written = dumpSlot(DB_CNV, {version});
    std::string readBack = readAndWriteAgain(*this, first, second, version);
    // Entities, blocks, linetypes and styles come back as they were written,
    // whatever the version.
    for (const char* kind : {"ENTITIES", "BLOCK", "LTYPE", "STYLE"})
      EXPECT_EQ(firstDifference(listPart(readBack, kind), listPart(written, kind)), "") << kind;
    // A drawing the engine wrote reads back into the same file: nothing drifts.
    EXPECT_EQ(firstDifference(readAndWriteAgain(*this, second, third, version), readBack), "");
    EXPECT_EQ(firstDifference(qbase::ReadWholeFile(second).value_or(""), qbase::ReadWholeFile(third).value_or("")), "");
    // AutoCAD2000 carries everything the engine keeps: the whole database
    // comes back (header, tables, blocks, entities, objects, handles).
    if (version == DXF_ACAD2000) {
      EXPECT_EQ(firstDifference(readBack, written), "");
    }
  }
  corpus().Report(files.size());
}

TEST_F(DxfRoundTrip, JapaneseNamesAndTextsSurviveBothDirectionsByteForByte) {
  QBASE_REQUIRE_SHARED_CORPUS();
  for (const char* name : {"dxf-jp/japanese_R12.dxf", "dxf-jp/japanese_R2000.dxf"}) {
    SCOPED_TRACE(name);
    std::string out = path("jp.dxf");
    readAndWriteBack(corpusPath(name), out);
    std::string written = dumpSlot(DB_CNV);
    EXPECT_CP932_CONTAINS(written, "\"外形線\"");
    EXPECT_CP932_CONTAINS(written, "図面名称：ポンプ取付台");
    EXPECT_CP932_CONTAINS(written, "ソ表示十能");  // second bytes 0x5C
    ASSERT_EQ(allInit(), 1);
    startLog();
    ASSERT_EQ(readAndBuild(out), 1);
    for (const char* kind : {"LAYER", "ENTITIES", "BLOCK"}) {
      EXPECT_EQ(firstDifference(listPart(dumpSlot(DB_ORG), kind), listPart(written, kind)), "") << kind;
    }
    std::string bytes = qbase::ReadWholeFile(out).value_or("");
    EXPECT_CP932_CONTAINS(bytes, "\n外形線\n");
  }
}

TEST_F(DxfRoundTrip, WrittenFilesOpenInEzdxfWithoutNewAuditErrors) {
  std::vector<std::string> inputs = textCorpus(), outputs;
  ASSERT_FALSE(inputs.empty());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Numbered: files of different folders may share a name.
    std::string out = path(std::to_string(i) + "_" + qbase::FileNameOf(inputs[i]));
    readAndWriteBack(inputs[i], out);
    outputs.push_back(out);
  }
  auto before = ezdxf("audit", inputs);
  auto after = ezdxf("audit", outputs);
  ASSERT_TRUE(before && after) << "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i]);
    const std::vector<std::string>& in = (*before)[inputs[i]];
    const std::vector<std::string>& out = (*after)[outputs[i]];
    ASSERT_EQ(out.size(), 2u);
    // A file ezdxf could read is still readable; its audit finds nothing new.
    if (in[0] == "ok") {
      EXPECT_EQ(out[0], "ok") << out[1];
    }
    if (out[0] != "ok" || in[0] != "ok") continue;
    std::string known = "|" + in[1] + "|";
    std::size_t start = 0;
    while (start < out[1].size()) {
      std::size_t bar = out[1].find('|', start);
      std::string code = out[1].substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      EXPECT_NE(known.find("|" + code + "|"), std::string::npos) << "new audit error " << code;
      start = bar == std::string::npos ? out[1].size() : bar + 1;
    }
  }
  corpus().Report(inputs.size());
}

TEST_F(DxfRoundTrip, EzdxfReadsTheSameJapaneseLayersAndTexts) {
  QBASE_REQUIRE_SHARED_CORPUS();
  std::vector<std::string> files;
  for (const char* name : {"dxf-jp/japanese_R12.dxf", "dxf-jp/japanese_R2000.dxf"}) {
    std::string out = path(std::string("w_") + qbase::FileNameOf(name));
    readAndWriteBack(corpusPath(name), out);
    files.push_back(corpusPath(name));
    files.push_back(out);
  }
  auto names = ezdxf("names", files);
  ASSERT_TRUE(names) << "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";
  for (std::size_t i = 0; i < files.size(); i += 2) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ((*names)[files[i + 1]], (*names)[files[i]]);
    EXPECT_NE((*names)[files[i]].at(0).find(qbase::ToUtf8("外形線")), std::string::npos);
  }
}

// Damaged copies of a real drawing: lines dropped, doubled, swapped, replaced
// by garbage, the file cut anywhere. Every one is read, built and written
// without a crash (the sanitizers watch), and every read ends. The drawing is
// an R13 one of the shared corpus when it is there (polylines with vertices),
// else one of the system sample with five entity types.
TEST_F(DxfRoundTrip, DamagedDrawingsNeverCrashTheReaderOrTheWriter) {
  std::string drawing =
      corpus().HasShared() ? corpusPath("dxf/small_r13.dxf") : corpus().SystemPath("elektro/lamp/hl_7.dxf");
  SCOPED_TRACE(drawing);
  std::string original = qbase::ReadWholeFile(drawing).value_or("");
  ASSERT_FALSE(original.empty());
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < original.size();) {
    std::size_t end = original.find('\n', start);
    if (end == std::string::npos) end = original.size();
    lines.push_back(original.substr(start, end - start));
    start = end + 1;
  }
  unsigned seed = 12345;
  auto next = [&seed](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>((seed >> 8) % n);
  };
  const char* garbage[] = {"", "x", "-1", "99999", "1e999", "0", "EOF", "SECTION", "\x1a", "  10 20", "\x82\xa0"};
  for (int round = 0; round < 120; ++round) {
    std::vector<std::string> damaged = lines;
    for (int change = 0; change < 1 + round % 4; ++change) {
      std::size_t at = next(damaged.size());
      switch (next(4)) {
        case 0: damaged.erase(damaged.begin() + static_cast<long>(at)); break;
        case 1: damaged.insert(damaged.begin() + static_cast<long>(at), damaged[at]); break;
        case 2: std::swap(damaged[at], damaged[next(damaged.size())]); break;
        default: damaged[at] = garbage[next(std::size(garbage))]; break;
      }
    }
    std::string text;
    for (const std::string& l : damaged) text += l + "\n";
    if (round % 5 == 0) text.resize(next(text.size()));
    ASSERT_EQ(allInit(), 1);
    startLog();
    if (readAndBuild(writeFile("damaged.dxf", text)) == 1) writeSlot0(path("damaged_out.dxf"));
    takeLog();
  }
}

}  // namespace
}  // namespace tessaly::testing
