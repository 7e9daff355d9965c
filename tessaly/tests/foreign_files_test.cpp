// Drawings the way other programs write them, through the shared library's
// exported jobs as a caller drives them; ezdxf, an independent library, reads
// both the input and what the engine writes. The small drawings are made by
// tools/tessaly/make_foreign_fixtures.py and make_explode_fixtures.py (or are fuzzing
// finds, kept as found).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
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

constexpr const char* kNoEzdxf = "python3 with ezdxf is not there: scripts/setup installs it (python3-ezdxf)";

std::string fixture(const std::string& name) { return std::string(QUILLARCH_TESTDATA_DIR) + "/tessaly/" + name; }

class ForeignFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(allInit(), 1); }
  void TearDown() override { dbAllFree(); }
  std::string path(const std::string& name) const { return (home.data() / name).string(); }

  // Reads input, converts it to version (none for -1) with the further settings
  // given and writes it to output; the status of the last job, with the jobs' logs in log.
  EngineStat run(const std::string& input, int version, const std::string& output, std::string& log,
                 const std::string& settingsText = "") {
    std::string readLog = path("read.log"), convertLog = path("convert.log");
    EXPECT_EQ(analyzeDXF(readLog.c_str(), input.c_str(), nullptr), 0);
    EngineStat s = waitForJob();
    log = qbase::ReadWholeFile(readLog).value_or("");
    if (s.progress != 100) return s;
    if (version >= 0) {
      std::string settings = path("convert.chg");
      std::ofstream(settings, std::ios::binary) << "CMD_ALL\nVER_CNV\n1\nCNV_VER\n" << version << "\n" << settingsText;
      EXPECT_EQ(convertDXF(convertLog.c_str(), nullptr, settings.c_str()), 0);
      s = waitForJob();
      log += qbase::ReadWholeFile(convertLog).value_or("");
      if (s.progress != 100) return s;
    }
    EXPECT_EQ(fileoutDXF(output.c_str(), OUTPUT_DXF, 0), 0);
    return waitForJob();
  }

  qbase::testing::ScopedHome home;
};

// The faults other programs' files met, each with the drawing that shows it.
// Fields of ezdxf's facts: [0] ok, [1] $ACADVER, [2] $DWGCODEPAGE, [3] audit
// codes, [4] the STANDARD dimension style's text style, [5] SORTENTSTABLE pairs, [6] layer colours.
struct FaultCase {
  const char* fixture;
  int version;            // -1: a plain read and write
  const char* acadver;    // the version written
  const char* textStyle;  // "" not checked
  const char* sortents;   // "" not checked
  const char* layers;     // "" not checked
  const char* entities;   // what ezdxf finds changed between input and output, "" not checked
  const char* logged = "";  // a line the jobs' logs hold, "" not checked
  const char* absent = "";  // groups the output must not hold (lines ending in "\n"), "" not checked
};

TEST_F(ForeignFiles, EachFaultOfOtherProgramsFilesIsMended) {
  const FaultCase cases[] = {
      // The text style of a dimension style given by its name is found by the name.
      {"dimstyle-style-by-name.dxf", -1, "AC1015", "STANDARD", "", "", "same"},
      // A name no STYLE record has: the group goes, the drawing stays at its version.
      {"dimstyle-style-by-unknown-name.dxf", -1, "AC1015", "-", "", "", "same"},
      // MTEXT without its optional reference width and drawing direction is kept.
      {"mtext-without-width.dxf", -1, "AC1015", "", "", "", "same"},
      // R14 has no WIPEOUT: its sort entry goes with its pair, balanced.
      {"sortents-wipeout.dxf", DXF_R14, "AC1014", "", "balanced", "", "WIPEOUT 1 -> 0"},
      // EX-2 holds no VIEWPORT settings, so the VIEWPORTs go.
      {"paper-space-viewport.dxf", DXF_EX2, "AC1003", "", "", "", ""},
      // Colour -2147483648 has no absolute value: the entity gets 7, the layer -7 (off).
      {"dxf-entity-colour-int-min.dxf", -1, "AC1009", "", "", "", ""},
      {"dxf-layer-colour-int-min.dxf", -1, "AC1009", "", "", "=-7", ""},
      // A layout whose block definition is missing keeps its record, which the
      // LAYOUT links to, with an empty definition; R14 has one paper space only.
      {"layout-block-missing.dxf", -1, "AC1015", "", "", "", "same"},
      {"layout-block-missing.dxf", DXF_ACAD2000, "AC1015", "", "", "", ""},
      {"layout-block-missing.dxf", DXF_R14, "AC1014", "", "", "", ""},
      // LibreCAD's placeholder with nothing but a handle is kept, as the plot-style
      // dictionary names it; R14 has neither, nor layouts: the entries naming them go.
      {"placeholder-bare.dxf", -1, "AC1015", "", "", "", "same"},
      {"placeholder-bare.dxf", DXF_R14, "AC1014", "", "", "", "", "＊ ディクショナリの項目「Layout1」が指す"},
      // Objects the engine does not know are not written: the dictionary entries
      // naming them and the objects they own go, each with a log line.
      {"objects-unknown.dxf", -1, "AC1015", "", "", "", "same",
       "＊ ディクショナリの項目「ACAD_DIMASSOC」が指す 4A のオブジェクトは出力されないため、項目を削除しました。",
       "\n330\n4A\n"},
      {"objects-unknown.dxf", DXF_ACAD2000, "AC1015", "", "", "", "", "＊ 出力されないオブジェクト 21 が持つ"},
      {"objects-unknown.dxf", DXF_R14, "AC1014", "", "", "", ""},
      // A dimension in a block keeps its block at GX-3; EX-2 has no dimension
      // styles, so its style name goes and readers take STANDARD.
      {"dimension-in-block.dxf", DXF_GX3, "AC1006", "", "", "", ""},
      {"dimension-in-block.dxf", DXF_EX2, "AC1003", "", "", "", "",
       "： EX-2 には寸法スタイルが無いため、DIMENSION要素の寸法スタイル名（Gr.3）を削除し、STANDARD とみなします。"},
      // From R13J on every entity names its owner: ATTRIBs, VERTEXes and their
      // SEQENDs their INSERT or POLYLINE, the others their block's record.
      {"sequences.dxf", -1, "AC1015", "", "", "", "same"},
      {"sequences.dxf", DXF_R14, "AC1014", "", "", "", ""},
      {"sequences.dxf", DXF_R13J, "AC1012", "", "", "", ""},
      // A file cut inside a LAYOUT before its AcDbLayout part or its block record, or inside a
      // preview image's line: the LAYOUT or the image goes, with a log line.
      {"cut-layout-plot.dxf", DXF_ACAD2000, "AC1015", "", "", "", "", "LAYOUT オブジェクトは、AcDbLayout の部分"},
      {"cut-layout-owner.dxf", DXF_ACAD2000, "AC1015", "", "", "", "", "LAYOUT オブジェクトは、AcDbLayout の部分"},
      {"cut-thumbnail.dxf", DXF_ACAD2000, "AC1015", "", "", "", "", "プレビュー画像を削除しました。"},
      // A table, which the engine does not write, takes its extension dictionary along.
      {"table-xdict.dxf", -1, "AC1015", "", "", "", ""},
      {"table-xdict.dxf", DXF_R14, "AC1014", "", "", "", ""},
      // Groups name their owner at every version that has them.
      {"groups-two.dxf", DXF_R14, "AC1014", "", "", "", "same"},
      {"groups-two.dxf", DXF_R13J, "AC1012", "", "", "", "same"},
  };
  std::vector<std::string> inputs, outputs, pairs;
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::string log, out = path("out" + std::to_string(outputs.size()) + "-" + c.fixture);
    EngineStat s = run(fixture(c.fixture), c.version, out, log);
    ASSERT_EQ(s.progress, 100) << qbase::ToUtf8(s.message) << "\n" << qbase::ToUtf8(log);
    if (*c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << qbase::ToUtf8(log);
    }
    if (*c.absent) {
      std::string text = qbase::ReadWholeFile(out).value_or("");
      text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
      EXPECT_EQ(text.find(c.absent), std::string::npos) << "the output still names what it does not hold";
    }
    inputs.push_back(fixture(c.fixture));
    outputs.push_back(out);
    pairs.insert(pairs.end(), {fixture(c.fixture), out});
  }
  auto before = runEzdxfCheck("facts", inputs, path("before.tsv"));
  auto after = runEzdxfCheck("facts", outputs, path("after.tsv"));
  auto changed = runEzdxfCheck("compare", pairs, path("compare.tsv"));
  auto fixesBefore = runEzdxfCheck("fixes", inputs, path("fixes-before.tsv"));
  auto fixesAfter = runEzdxfCheck("fixes", outputs, path("fixes-after.tsv"));
  ASSERT_TRUE(before && after && changed && fixesBefore && fixesAfter) << kNoEzdxf;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const FaultCase& c = cases[i];
    SCOPED_TRACE(c.fixture);
    const std::vector<std::string>& in = (*before)[inputs[i]];
    const std::vector<std::string>& got = (*after)[outputs[i]];
    ASSERT_EQ(got.size(), 7u) << (got.size() > 1 ? got[1] : "") << ": ezdxf cannot read the output";
    EXPECT_EQ(got[1], c.acadver);
    if (*c.textStyle) {
      EXPECT_EQ(got[4], c.textStyle);
    }
    if (*c.sortents) {
      EXPECT_EQ(got[5], c.sortents);
    }
    if (*c.layers) {
      EXPECT_NE(got[6].find(c.layers), std::string::npos) << got[6];
    }
    if (*c.entities) {
      EXPECT_EQ((*changed)[inputs[i]], std::vector<std::string>{c.entities});
    }
    EXPECT_EQ(newAuditFixes((*fixesBefore)[inputs[i]], (*fixesAfter)[outputs[i]]), std::vector<std::string>{})
        << "fixes the output needs beyond its input's";
    if (in.size() == 7) {
      EXPECT_EQ(newAuditCodes({in[0], in[3]}, {got[0], got[3]}), std::vector<std::string>{}) << "new audit errors";
    } else {
      EXPECT_EQ(got[3], "") << "audit errors in the output of an input ezdxf cannot read";
    }
  }
}

// A drawing taken as another version than its file names is written with
// that version's $ACADVER: the read job's message says so, not only the log.
TEST_F(ForeignFiles, AVersionChangedByAPlainWriteIsSaidInTheReadMessage) {
  auto drawing = [](const std::string& header) {
    return "0\nSECTION\n2\nHEADER\n" + header + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
           "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n";
  };
  const std::string r13Sign = "9\n$DIMTXSTY\n7\nSTANDARD\n";
  struct {
    std::string header;
    const char* message;
    const char* acadver;
  } cases[] = {
      {"", "解析エンジン正常終了", "AC1009"},
      {"9\n$ACADVER\n1\nAC1009\n", "解析エンジン正常終了", "AC1009"},
      {r13Sign, "解析エンジン正常終了 ： $ACADVER の無い図面を R13J として読み込み", "AC1012"},
      {"9\n$ACADVER\n1\nAC1009\n" + r13Sign, "解析エンジン正常終了 ： $ACADVER AC1009 の図面を R13J として読み込み",
       "AC1012"},
      {"9\n$ACADVER\n1\nAC1003\n", "解析エンジン正常終了 ： $ACADVER AC1003 の図面を GX-3 として読み込み", "AC1006"},
  };
  std::vector<std::string> outputs;
  for (const auto& c : cases) {
    std::string in = path("version" + std::to_string(outputs.size()) + ".dxf"), out = in + ".out.dxf";
    std::ofstream(in, std::ios::binary) << drawing(c.header);
    SCOPED_TRACE(c.header);
    std::string readLog = path("read.log");
    ASSERT_EQ(analyzeDXF(readLog.c_str(), in.c_str(), nullptr), 0);
    EngineStat s = waitForJob();
    ASSERT_EQ(s.progress, 100);
    EXPECT_EQ(qbase::ToUtf8(s.message), qbase::ToUtf8(c.message));
    ASSERT_EQ(fileoutDXF(out.c_str(), OUTPUT_DXF, 0), 0);
    ASSERT_EQ(waitForJob().progress, 100);
    dbAllFree();
    ASSERT_EQ(allInit(), 1);
    outputs.push_back(out);
  }
  auto facts = runEzdxfCheck("facts", outputs, path("facts.tsv"));
  ASSERT_TRUE(facts) << kNoEzdxf;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(cases[i].header);
    ASSERT_EQ((*facts)[outputs[i]].size(), 7u);
    EXPECT_EQ((*facts)[outputs[i]][1], cases[i].acadver);
  }
}

// Japanese drawings through R12J and R14: ezdxf, taking the code page from
// the file, reads the texts as they were. The conversion's settings make
// double-byte layer names single-byte (FOREIGN_CNV 0), so the layers are held
// by their count.
TEST_F(ForeignFiles, JapaneseDrawingsReachR12JAndR14Readable) {
  QBASE_REQUIRE_SHARED_CORPUS();
  const auto& corpus = qbase::testing::Corpus::Get();
  std::vector<std::string> inputs, outputs;
  for (const char* name : {"dxf-jp/japanese_R12.dxf", "dxf-jp/japanese_R2000.dxf"})
    for (int version : {DXF_R12J, DXF_R14}) {
      SCOPED_TRACE(std::string(name) + " to " + std::to_string(version));
      std::string log, out = path("jp" + std::to_string(outputs.size()) + ".dxf");
      ASSERT_EQ(run(corpus.SharedPath(name), version, out, log).progress, 100) << qbase::ToUtf8(log);
      inputs.push_back(corpus.SharedPath(name));
      outputs.push_back(out);
    }
  auto before = runEzdxfCheck("names", inputs, path("before.tsv"));
  auto after = runEzdxfCheck("names", outputs, path("after.tsv"));
  auto facts = runEzdxfCheck("facts", outputs, path("facts.tsv"));
  ASSERT_TRUE(before && after && facts) << kNoEzdxf;
  auto count = [](const std::string& list) { return std::count(list.begin(), list.end(), '|'); };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(inputs[i] + " as " + outputs[i]);
    const std::vector<std::string>& in = (*before)[inputs[i]];
    const std::vector<std::string>& got = (*after)[outputs[i]];
    ASSERT_EQ(in.size(), 2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(count(got[0]), count(in[0])) << "layers " << got[0];
    EXPECT_EQ(got[1], in[1]) << "texts";
    ASSERT_EQ((*facts)[outputs[i]].size(), 7u);
    EXPECT_EQ((*facts)[outputs[i]][2], "ANSI_932");
  }
}

// Drawings whose entities older versions lack (made by
// tools/tessaly/make_explode_fixtures.py), converted to every target: ezdxf
// reads each output, audits it and explodes its INSERTs for the geometry.
// What ezdxf finds in the output of one drawing at the versions from `from`
// to `to`: the model space's types, the types once every INSERT is exploded,
// and the box of the exploded LINEs ("" not checked).
struct Expectation {
  const char* fixture;
  const char* settings;
  int from, to;
  const char* modelSpace;
  const char* exploded;
  const char* box;
  bool linesAsInput = false;  // the exploded LINEs and ARCs are ezdxf's own explosion of the input, within 1e-6
};

TEST_F(ForeignFiles, EveryTargetVersionReadsBackCleanWithTheExplodedGeometry) {
  const Expectation cases[] = {
      // Fill lines 1.0 apart: 11 over the square, 4 over the triangle (its apex is
      // a point), none over the degenerate SOLID; SOLID_CNV 1 also draws the three
      // SOLIDs as outlines of 4, 3 and 4 LINEs.
      {"explode-solid.dxf", "SOLID_CNV\n1\n", DXF_EX2, DXF_ACAD2000, "", "LINE=26",
       "0.000000 0.000000 33.000000 10.000000"},
      // Before R13J the group's members go into a block inserted once.
      {"explode-group.dxf", "", DXF_EX2, DXF_R12J, "CIRCLE=1|INSERT=1", "CIRCLE=1|LINE=2", ""},
      {"explode-group.dxf", "", DXF_R13J, DXF_ACAD2000, "CIRCLE=1|LINE=2", "CIRCLE=1|LINE=2", ""},
      // Before R14 each HATCH is a block of LINEs: the solid one 1.0 apart, the
      // line-and-arc one, the elliptic and the spline one inside their paths.
      {"explode-hatch.dxf", "", DXF_EX2, DXF_R13J, "INSERT=5", "", ""},
      {"explode-hatch.dxf", "", DXF_R14, DXF_ACAD2000, "HATCH=5", "HATCH=5", "-"},
      // An MLINE of the STANDARD style: its four element LINEs, where ezdxf puts them.
      {"explode-mline.dxf", "", DXF_EX2, DXF_R12J, "INSERT=1", "LINE=4", "", true},
      {"explode-mline.dxf", "", DXF_R13J, DXF_ACAD2000, "MLINE=1", "LINE=4", "", true},
      // Closed: the element LINEs also along the closing segment, and no caps.
      {"explode-mline-closed.dxf", "", DXF_EX2, DXF_R12J, "INSERT=1", "LINE=6", "", true},
      // The style's joint and both line caps, each drawn as two halves.
      {"explode-mline-capped.dxf", "", DXF_EX2, DXF_R12J, "INSERT=1", "LINE=10", "", true},
      // Each round cap two quarter ARCs, bulging outwards at both ends.
      {"explode-mline-round.dxf", "", DXF_EX2, DXF_R12J, "INSERT=1", "ARC=4|LINE=2", "", true},
      // The symbol j (a line, a circle, a line), the separator and the frame, the value.
      {"explode-tolerance.dxf", "", DXF_EX2, DXF_R12J, "INSERT=1", "CIRCLE=1|LINE=7|TEXT=1", ""},
      {"explode-tolerance.dxf", "", DXF_R13J, DXF_ACAD2000, "TOLERANCE=1", "TOLERANCE=1", "-"},
      // An MTEXT's pieces as TEXTs, the fraction's bar a LINE.
      {"explode-mtext.dxf", "", DXF_EX2, DXF_R12J, "INSERT=1", "LINE=1|TEXT=10", ""},
      {"explode-mtext.dxf", "", DXF_R13J, DXF_ACAD2000, "MTEXT=1", "MTEXT=1", "-"},
  };
  struct Conversion {
    const Expectation* expectation;
    int version;
    std::string output;
  };
  std::vector<Conversion> runs;
  std::vector<std::string> outputs;
  for (const Expectation& c : cases)
    for (int version = c.from; version <= c.to; ++version) {
      SCOPED_TRACE(std::string(c.fixture) + " to " + std::to_string(version));
      std::string log, out = path("out" + std::to_string(runs.size()) + ".dxf");
      EngineStat s = run(fixture(c.fixture), version, out, log, c.settings);
      ASSERT_EQ(s.progress, 100) << qbase::ToUtf8(s.message) << "\n" << qbase::ToUtf8(log);
      runs.push_back({&c, version, out});
      outputs.push_back(out);
    }
  std::vector<std::string> inputs;
  for (const Expectation& c : cases) inputs.push_back(fixture(c.fixture));
  auto facts = runEzdxfCheck("facts", outputs, path("facts.tsv"), "explode_check.py");
  auto before = runEzdxfCheck("facts", inputs, path("before.tsv"), "explode_check.py");
  ASSERT_TRUE(facts && before) << kNoEzdxf;
  static const char* const kAcadver[] = {"AC1003", "AC1006", "AC1009", "AC1009", "AC1012", "AC1014", "AC1015"};
  for (const Conversion& run : runs) {
    const Expectation& c = *run.expectation;
    SCOPED_TRACE(std::string(c.fixture) + " to " + std::to_string(run.version));
    const std::vector<std::string>& got = (*facts)[run.output];
    ASSERT_EQ(got.size(), 7u) << (got.size() > 1 ? got[1] : "") << ": ezdxf cannot read the output";
    EXPECT_EQ(got[1], kAcadver[run.version]);
    EXPECT_EQ(got[2], "") << "ezdxf audit errors";
    if (*c.modelSpace) {
      EXPECT_EQ(got[3], c.modelSpace);
    }
    if (*c.exploded) {
      EXPECT_EQ(got[4], c.exploded);
    }
    if (*c.box) {
      EXPECT_EQ(got[5], c.box);
    }
    if (c.linesAsInput) {
      const std::vector<std::string>& in = (*before)[fixture(c.fixture)];
      ASSERT_EQ(in.size(), 7u);
      EXPECT_EQ(got[6], in[6]);
    }
  }
}

}  // namespace
}  // namespace tessaly::testing
