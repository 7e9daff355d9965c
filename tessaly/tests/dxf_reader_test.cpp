// The DXF reader on real files (the corpus) and on small broken files made here.
#include "qbase/cp932_assert.h"
#include "tests/dxf/dxf_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <map>

namespace tessaly::testing {
namespace {

// Writes small DXF texts or takes corpus drawings, reads them with the reader, and checks what it
// left: the groups in slot 0, the log lines and the status. The helpers form one path: entities
// wraps a body in a section, readLines ends the lines, readText writes the file, reads it and
// returns the log. A read adds to what slot 0 already holds, so a test that reads again calls
// allInit for an empty slot, and startLog where it checks the new log. Settings and engine flags
// are shared by all reads, so a test that changes one sets it back.
class DxfReader : public DxfTest {
 protected:
  // Reads text given as lines joined by the line end; the log of the read.
  std::vector<std::string> readLines(const std::vector<std::string>& lines, const char* end = "\n",
                                     int expectedResult = 1) {
    std::string text;
    // The last line gets its end too, so a file without a final line end has to go through
    // readText.
    for (const std::string& l : lines) text += l + end;
    return readText(text, expectedResult);
  }
  // Writes in.dxf anew at each call. The result is checked with EXPECT, since the ASSERT macros of
  // GoogleTest return without a value and work only in void functions; the log is therefore
  // returned even when the result is wrong.
  std::vector<std::string> readText(const std::string& text, int expectedResult = 1) {
    EXPECT_EQ(dxfRead(writeFile("in.dxf", text).c_str(), 0), expectedResult);
    return takeLog();
  }
  // The groups of the first data set of the ENTITIES list.
  const Dat& firstEntity() { return list(DB_ORG, LK_ENTITIES).records[0].dats[0]; }
};

std::vector<std::string> entities(const std::vector<std::string>& body) {
  std::vector<std::string> lines = {"  0", "SECTION", "  2", "ENTITIES"};
  lines.insert(lines.end(), body.begin(), body.end());
  for (const char* l : {"  0", "ENDSEC", "  0", "EOF"}) lines.push_back(l);
  return lines;
}
std::vector<std::string> entities(std::initializer_list<std::string> body) {
  // The vector is built explicitly to reach the overload above; passing the list itself would call
  // this function again without end.
  return entities(std::vector<std::string>(body));
}

// ------------------------------------------------------------------ corpus

// Drawings written by other programs: the sample of the system's DXF library
// and, when it is there, the shared corpus.
class DxfReaderCorpus : public DxfReader {
 protected:
  void SetUp() override {
    DxfReader::SetUp();
    QBASE_ASSERT_CORPUS();
  }
};

// One drawing and what a read into an empty slot must give. The layer and block numbers are
// compared with the entry counts of their lists, the entity counts as one string.
struct CorpusCase {
  const char* file;
  int version;  // the version decided from the file (EngineStat's index)
  int layers;
  int blocks;
  // Must have the form entityCounts gives: names in byte order, one blank between them, an empty
  // string for no entities. 3DFACE stands before LINE, since digits sort before letters.
  const char* entities;  // entity counts of the ENTITIES section, by type
};

// Layer, block and entity counts were taken independently of the engine by a
// plain scan of the files' group pairs.
constexpr CorpusCase kSystemSample[] = {
    {"algoritm/alg30.dxf", DXF_ACAD2000, 1, 2, "CIRCLE:1 LINE:1"},
    {"block/block4.dxf", DXF_ACAD2000, 1, 2, "LWPOLYLINE:1"},
    {"elektro/grounding/point.dxf", DXF_ACAD2000, 1, 2, "CIRCLE:1 HATCH:1"},
    {"elektro/lamp/hl_7.dxf", DXF_ACAD2000, 1, 2, "ARC:2 CIRCLE:1 HATCH:1 LINE:7 LWPOLYLINE:1"},
    {"elektro/opto/ve14.dxf", DXF_ACAD2000, 1, 4, "ARC:1 INSERT:1 LINE:7"},
    {"elektro/power-iso/Mot.dxf", DXF_ACAD2000, 3, 2, "CIRCLE:1 MTEXT:1"},
    {"elektro/transformer/at2.dxf", DXF_ACAD2000, 1, 2, "ARC:1 CIRCLE:2 POINT:2"},
    {"kinetics/kin116.dxf", DXF_ACAD2000, 1, 2, "ARC:2 CIRCLE:2 LINE:13 SPLINE:2"},
    {"misc/screw.dxf", DXF_ACAD2000, 3, 3, "ARC:4 LINE:23"},
    {"plan/architect/Complete-Lib-V.dxf", DXF_ACAD2000, 5, 16, "IMAGE:1 INSERT:14 LWPOLYLINE:9 TEXT:26"},
    {"plan/architect/Table-coffee-E.dxf", DXF_ACAD2000, 2, 2, "ELLIPSE:1"},
    {"power_station/ed70.dxf", DXF_ACAD2000, 1, 2, "ARC:2 CIRCLE:2 LINE:6"},
    {"sheets/A4_2_draw.dxf", DXF_ACAD2000, 1, 3, "ARC:2 LINE:37 MTEXT:26"},
    {"templates/empty.dxf", DXF_ACAD2000, 6, 3, ""},
};

// Used only when the shared corpus is there. The order of the rows does not matter, but a drawing
// added to the corpus needs a row here, or the size check of the test below fails.
constexpr CorpusCase kShared[] = {
    {"dxf-jp/japanese_R12.dxf", DXF_R12J, 5, 3, "ARC:1 CIRCLE:1 INSERT:1 LINE:2 TEXT:2"},
    {"dxf-jp/japanese_R2000.dxf", DXF_ACAD2000, 5, 3, "ARC:1 CIRCLE:1 INSERT:1 LINE:2 TEXT:2"},
    {"dxf/5_us_states.dxf", DXF_ACAD2000, 4, 2, "LINE:5650 TEXT:1"},
    {"dxf/6_closed_loop_with_arcs.dxf", DXF_ACAD2000, 3, 2, "ARC:2 LINE:9"},
    {"dxf/AC1003_LINE_Example.dxf", DXF_EX2, 1, 0, "ARC:9 LINE:13"},
    {"dxf/ASCII_R12.dxf", DXF_R12J, 2, 3, "INSERT:1 LINE:2"},
    {"dxf/MODEL.dxf", DXF_ACAD2000, 2, 2, "POINT:1"},
    {"dxf/Minimal_DXF_AC1006.dxf", DXF_GX3, 2, 0, "3DFACE:2 LINE:1"},
    {"dxf/Minimal_DXF_AC1009.dxf", DXF_UNDEFINED, 0, 0, ""},
    {"dxf/Minimal_DXF_AC1021.dxf", DXF_ACAD2000, 1, 2, ""},
    {"dxf/R12_with_trash_beyond_EOF.dxf", DXF_UNDEFINED, 0, 0, "CIRCLE:1"},
    {"dxf/cc_dxflib.dxf", DXF_R13J, 2, 3, "POLYLINE:1 SEQEND:1 VERTEX:5"},
    {"dxf/circle_radius_le_0.dxf", DXF_ACAD2000, 2, 2, "CIRCLE:2"},
    {"dxf/clockwise_arcs_hatch.dxf", DXF_ACAD2000, 2, 2, "HATCH:1"},
    {"dxf/colors.dxf", DXF_ACAD2000, 3, 6, "CIRCLE:6 INSERT:4 LWPOLYLINE:4 MTEXT:14"},
    {"dxf/dimension_in_block.dxf", DXF_ACAD2000, 2, 6, "DIMENSION:1 INSERT:2 LINE:1"},
    {"dxf/empty_handles.dxf", DXF_R13J, 0, 0, "LINE:8"},
    {"dxf/hatches_1.dxf", DXF_ACAD2000, 1, 3, "ARC:6 HATCH:10 LWPOLYLINE:16"},
    {"dxf/mtext_complex_inline_codes.dxf", DXF_ACAD2000, 1, 3, "LINE:4 MTEXT:8"},
    {"dxf/multi_insert_with_attribs.dxf", DXF_ACAD2000, 3, 3, "ATTRIB:3 INSERT:1 SEQEND:1"},
    {"dxf/no_layouts.dxf", DXF_ACAD2000, 2, 2, "SPLINE:2"},
    {"dxf/small_r13.dxf", DXF_R13J, 3, 2, "POLYLINE:16 SEQEND:16 VERTEX:43"},
    {"dxf/small_r14.dxf", DXF_R14, 1, 2, ""},
    {"dxf/text.dxf", DXF_ACAD2000, 2, 5,
     "ATTDEF:4 ATTRIB:4 INSERT:1 LINE:47 LWPOLYLINE:78 MTEXT:30 SEQEND:1 TEXT:62 VIEWPORT:2"},
    {"dxf/text_alignments.dxf", DXF_ACAD2000, 2, 2, "CIRCLE:32 LINE:10 TEXT:16"},
    {"dxf/valid_lineweights.dxf", DXF_ACAD2000, 2, 2, "LINE:25 TEXT:25"},
};

// Counts by type name over all data sets of slot 0's ENTITIES list. One record can hold many data
// sets, so both levels are walked. The map sorts the names: three lines and a circle give
// "CIRCLE:1 LINE:3" whatever their order in the file.
std::string entityCounts() {
  std::map<std::string, int> counts;
  // The lists must exist, so call this only after a read; allInit leaves a slot without any.
  DbListEntry& l = rootOf(DB_ORG).lists[LK_ENTITIES];
  for (int r = 0; r < l.count; ++r)
    for (int d = 0; d < l.records[r].datCount; ++d) ++counts[datTypeName(l.records[r].dats[d].type)];
  std::string text;
  for (const auto& [name, n] : counts) text += (text.empty() ? "" : " ") + name + ":" + std::to_string(n);
  return text;
}

TEST_F(DxfReaderCorpus, ReadsEveryCorpusFileWithItsVersionAndCounts) {
  // The pointers go into the constant tables, which outlive the test; the paths are built at run
  // time and so are held by value.
  std::vector<std::pair<std::string, const CorpusCase*>> cases;
  // Sizes are compared before any file is read, so a sample file added without a row fails the
  // test instead of being passed over.
  ASSERT_EQ(std::size(kSystemSample), Corpus::SystemDxfSample().size()) << "a sample file without a case";
  for (const CorpusCase& c : kSystemSample) cases.emplace_back(corpus().SystemPath(c.file), &c);
  if (corpus().HasShared()) {
    // The one file more than the table has is the binary drawing, which the reader refuses; it has
    // a test of its own below.
    ASSERT_EQ(corpus().SharedFiles().size(), std::size(kShared) + 1) << "a corpus file without a case";
    for (const CorpusCase& c : kShared) cases.emplace_back(corpusPath(c.file), &c);
  }
  for (const auto& [file, c] : cases) {
    SCOPED_TRACE(file);
    // Without this the layers, blocks and entities of the file before would be counted with those
    // of this one.
    ASSERT_EQ(allInit(), 1);
    startLog();
    ASSERT_EQ(readAndBuild(file), 1);
    EXPECT_EQ(db().versionIndex.load(), c->version);
    EXPECT_EQ(list(DB_ORG, LK_LAYER).count, c->layers);
    EXPECT_EQ(list(DB_ORG, LK_BLOCK).count, c->blocks);
    EXPECT_EQ(entityCounts(), c->entities);
    EXPECT_EQ(status().progress(), 100);
  }
  // Reached only when no ASSERT has left the loop, so the number reported is that of files really
  // read.
  corpus().Report(cases.size());
}

// A binary file gives result 0 and progress -1, and its cause stands both in the status message
// and in the log.
TEST_F(DxfReaderCorpus, RefusesTheBinaryCorpusFile) {
  QBASE_REQUIRE_SHARED_CORPUS();
  EXPECT_EQ(dxfRead(corpusPath("dxf/bin_dxf_r12.dxf").c_str(), 0), 0);
  EngineStat s{};
  getEngineStat(&s);
  // The status message holds a CR+LF in the middle of a word, while the log has the same sentence
  // in one piece with a mark before it. The two texts are therefore compared separately.
  EXPECT_CP932_EQ(
      s.message,
      "このDXFは、文字形式ではなく、バイナリー形式（コンピュ\r\nータ用数値データ）で書かれているため、処理でき"
      "ません。");
  EXPECT_EQ(s.progress, -1);
  EXPECT_TRUE(logHas(
      takeLog(),
      "！ "
      "このDXFは、文字形式ではなく、バイナリー形式（コンピュータ用数値データ）で書かれているため、処理できません。"));
}

TEST_F(DxfReaderCorpus, DamagedCorpusFilesAreReadWithTheirNotes) {
  QBASE_REQUIRE_SHARED_CORPUS();
  ASSERT_EQ(dxfRead(corpusPath("dxf/R12_with_trash_beyond_EOF.dxf").c_str(), 0), 1);
  EXPECT_TRUE(logHas(takeLog(), "： DXFデータのEOF以降もファイルが続いていますが無視します。"));
  // One data set shows that nothing behind the EOF was taken in as an entity.
  EXPECT_EQ(list(DB_ORG, LK_ENTITIES).records[0].datCount, 1);

  // A fresh slot and log, so that the notes found below belong to the second file alone.
  ASSERT_EQ(allInit(), 1);
  startLog();
  ASSERT_EQ(readAndBuild(corpusPath("dxf/empty_handles.dxf")), 1);
  std::vector<std::string> log = takeLog();
  EXPECT_TRUE(
      logHas(log, "＊ ハンドル値として不正なGr.値は、新たなハンドル値を割り当てて修復しました。（39行目のGr.5など）"));
  EXPECT_TRUE(logHas(log, "＊ TABLESセクション 15 行目の「ｺｰﾄﾞ 0, 値 LTYPE」の、前のデータが不正です。"));
}

// ------------------------------------------------------------ malformed input

struct BrokenCase {
  const char* what;
  // A std::string with its own length, not a C string, because the binary case contains zero
  // bytes.
  std::string text;
  int result;
  // In the cases below it is 1 where lines were skipped or could not be skipped, or the end of the
  // file was missing. It is 0 where a single group was dropped, a line was cut, something was only
  // noted, or the file was refused.
  int repairDifficult;
  // One line that must be among those logged; the case says nothing of other lines.
  const char* logLine;
};

// Each argument becomes one line, so the place of an argument in the list, counted from 1, is the
// line number the log gives. Every line is ended, the last one too.
std::string join(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\n";
  return text;
}

TEST_F(DxfReader, BrokenFilesEndWithTheirStatusAndLogLine) {
  // Longer than the 4096 bytes a line may keep; the length 5000 is also named in the expected log
  // line, so the two change together.
  std::string longText(5000, 'A');
  const BrokenCase cases[] = {
      {"missing EOF", join({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0", "0", "ENDSEC"}), 1, 1,
       "＊ DXFデータに正しいEOFがありませんでしたが、補充して修復します。"},
      {"data after EOF", join({"0", "SECTION", "2", "ENTITIES", "0", "ENDSEC", "0", "EOF", "more"}), 1, 0,
       "： DXFデータのEOF以降もファイルが続いていますが無視します。"},
      {"truncated group", join({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8"}), 1, 1,
       "＊ 7行目のグループコード「8」以降の行が不正のため、ファイルの強制終了とみなします。"},
      {"group code that is no number",
       join({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10", "1.0", "1x", "1.0", "0", "LINE", "8", "0", "0",
             "ENDSEC", "0", "EOF"}),
       1, 1, "＊ 9行目のグループコードが不正なため、11行目まで読み飛ばします。"},
      {"text before a code that is no number",
       join({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0", "1x", "1.0", "0", "LINE", "8", "0", "0", "ENDSEC",
             "0", "EOF"}),
       1, 1, "＊ 8行目のGr.8値「0」は、次のグループコードを不正な「1x」に変えたため、11行目まで読み飛ばします。"},
      {"two numbers on a code line",
       join({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10 20", "1.0", "0", "LINE", "8", "0", "0", "ENDSEC", "0",
             "EOF"}),
       1, 1, "＊ 7行目のグループコードが不正なため、9行目まで読み飛ばします。"},
      {"real that does not parse",
       join({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0", "10", "1.2.3", "0", "LINE", "8", "0", "0",
             "ENDSEC", "0", "EOF"}),
       1, 0,
       "＊ 10行目のGr.10値「1.2.3」は、小数点付き数値でないため、そのグループを除きました。（他のグループも同様）"},
      // Among broken lines the number is skipped with them, as far as a record start.
      {"real that does not parse before a broken code",
       join({"0",  "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0",      "10", "1.2.3",
             "1x", "1.0",     "0", "LINE",     "8", "0",    "0", "ENDSEC", "0",  "EOF"}),
       1, 1, "＊ 10行目のGr.10値「1.2.3」は、小数点付き数値でないため不正で、13行目まで読み飛ばします。"},
      {"integer that does not parse",
       join({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0", "62", "red", "0", "LINE", "8", "0", "0", "ENDSEC",
             "0", "EOF"}),
       1, 0, "＊ 10行目のGr.62値「red」は、整数でないため、そのグループを除きました。（他のグループも同様）"},
      {"integer out of range",
       join({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0", "62", "99999999999", "0", "LINE", "8", "0", "0",
             "ENDSEC", "0", "EOF"}),
       1, 0, "＊ 10行目のGr.62値「99999999999」は、整数でないため、そのグループを除きました。（他のグループも同様）"},
      {"entity name that is no DXF name",
       join(
           {"0", "SECTION", "2", "ENTITIES", "0", "LI NE", "8", "0", "0", "LINE", "8", "0", "0", "ENDSEC", "0", "EOF"}),
       1, 1, "＊ 6行目のGr.0値「LI NE」は、DXFが定めた名称でないため不正で、9行目まで読み飛ばします。"},
      {"a name where a handle belongs, sound groups after it",
       join({"0",  "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0",      "330", "XYZ",
             "10", "1.0",     "0", "LINE",     "8", "0",    "0", "ENDSEC", "0",   "EOF"}),
       1, 0,
       "＊ ハンドルを記すべきGr.の値が16進文字列でないものは、そのGr.を削除しました。（10行目のGr.330値「XYZ」など）"},
      {"handle that is no hexadecimal string before damaged lines",
       join({"0",  "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0",      "330", "XYZ",
             "zz", "1.0",     "0", "LINE",     "8", "0",    "0", "ENDSEC", "0",   "EOF"}),
       1, 1, "＊ 10行目のGr.330値「XYZ」は不適切な16進文字列のため、13行目まで読み飛ばします。"},
      {"text followed by a broken code line",
       join({"0",  "SECTION", "2", "ENTITIES", "0", "TEXT", "8", "0",      "1", "abc",
             "x1", "0",       "0", "LINE",     "8", "0",    "0", "ENDSEC", "0", "EOF"}),
       1, 1, "＊ 10行目のGr.1値「abc」は、次のグループコードを不正な「x1」に変えたため、13行目まで読み飛ばします。"},
      {"over-long line",
       join({"0", "SECTION", "2", "ENTITIES", "0", "TEXT", "8", "0", "1", longText.c_str(), "0", "ENDSEC", "0", "EOF"}),
       1, 0, "＊ 10行目は5000バイトの長さがあり長すぎるため、4096バイトまでで切り詰めました。"},
      {"table that announces more records than it has",
       join({"0",     "SECTION", "2", "TABLES", "0", "TABLE", "2",      "LAYER", "70",     "3", "0",
             "LAYER", "2",       "A", "70",     "0", "0",     "ENDTAB", "0",     "ENDSEC", "0", "EOF"}),
       1, 0, "： LAYERテーブルのレコード数は 3 と記されていましたが、1 個でした。"},
      {"header variable without $",
       join({"0", "SECTION", "2", "HEADER", "9", "ACADVER", "1", "AC1009", "9", "$INSBASE", "10", "0.0", "0", "ENDSEC",
             "0", "EOF"}),
       1, 1, "＊ 6行目のGr.9値「ACADVER」は、DXF変数名でないため不正で、9行目まで読み飛ばします。"},
      {"code that cannot be skipped", join({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10", "1.0", "x1", "y", "z"}),
       1, 1, "！ 9行目のグループコードが不正で、修復もできませんでした。"},
      {"empty file", "", 0, 0, "！ 改行コード  改行無しでファイルが終了したため、判定できません。"},
      {"first line too long", std::string(300, '0') + "\n", 0, 0,
       "！ 改行コード  １行の長さが２５６バイトを越えているため、判定できません。"},
      {"carriage return at the end", "0\r", 0, 0,
       "！ 改行コード  １行の長さが２５６バイトを越えているため、判定できません。"},
      {"binary", std::string("AUTOCAD BINARY DXF\r\n\x1a", 21) + std::string(20, '\0'), 0, 0,
       "！ "
       "このDXFは、文字形式ではなく、バイナリー形式（コンピュータ用数値データ）で書かれているため、処理できません。"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty slot and a new log: a line logged by an earlier case could
    // otherwise satisfy this one.
    ASSERT_EQ(allInit(), 1);
    startLog();
    std::vector<std::string> log = readText(c.text, c.result);
    // The whole log in UTF-8, shown only when the expected line is not found.
    std::string all;
    for (const std::string& l : log) all += qbase::ToUtf8(l) + "\n";
    EXPECT_TRUE(logHas(log, c.logLine)) << all;
    EXPECT_EQ(engine().repairDifficult, c.repairDifficult);
    // Set back by hand so that a 1 from this case is not taken for the result of the next. The
    // check before it is an EXPECT, so this line is reached even when the check fails.
    engine().repairDifficult = 0;
  }
}

// The version in the header, which the file gives before its texts, is what makes the reader take
// them as UTF-8.
TEST_F(DxfReader, TextOfUtf8VersionsBecomesTheEnginesText) {
  // "Tschüss" and "日本" in UTF-8: ü has no code page 932 form and becomes the DXF escape.
  std::string text = join({"0", "SECTION",
                           "2", "HEADER",
                           "9", "$ACADVER",
                           "1", "AC1021",
                           "0", "ENDSEC",
                           "0", "SECTION",
                           "2", "ENTITIES",
                           "0", "TEXT",
                           "8", "0",
                           "1", "Tsch\xC3\xBCss",
                           "0", "TEXT",
                           "8", "0",
                           "1", "\xE6\x97\xA5\xE6\x9C\xAC",
                           "0", "ENDSEC",
                           "0", "EOF"});
  ASSERT_EQ(dxfRead(writeFile("utf8.dxf", text).c_str(), 0), 1);
  std::vector<std::string> texts;
  const DbListEntry& entities = list(DB_ORG, LK_ENTITIES);
  // Collects group 1 of each data set in file order, in whichever record the reader put it.
  for (int r = 0; r < entities.count; ++r)
    for (int d = 0; d < entities.records[r].datCount; ++d)
      if (const Grp* g = dbSearchGrpByCode(&entities.records[r].dats[d], 1)) texts.push_back(strText(g->value.i));
  // The literals of this file are in code page 932, the engine's own encoding, so "日本" here has
  // other bytes than the UTF-8 written to the file. The letter ü, U+00FC, must come out as the
  // seven characters \U+00FC.
  EXPECT_EQ(texts, (std::vector<std::string>{"Tsch\\U+00FCss", "日本"}));
  EXPECT_TRUE(logHasPrefix(takeLog(), "： AC1021以降のDXFの文字列はUTF-8ですので"));
}

// The two groups 70 are added up: 2147483647 twice is 4294967294, which a signed 32-bit sum would
// turn into -2. The sum is compared with the one record found and reported; the read still
// succeeds.
TEST_F(DxfReader, TableCountsBeyond32BitsAreOnlyReported) {
  std::string text =
      join({"0", "SECTION", "2", "TABLES", "0",  "TABLE", "2", "LAYER",  "70", "2147483647", "70", "2147483647",
            "0", "LAYER",   "2", "A",      "70", "0",     "0", "ENDTAB", "0",  "ENDSEC",     "0",  "EOF"});
  ASSERT_EQ(dxfRead(writeFile("count.dxf", text).c_str(), 0), 1);
  EXPECT_TRUE(logHas(takeLog(), "： LAYERテーブルのレコード数は 4294967294 と記されていましたが、1 個でした。"));
}

// A read adds to what slot 0 holds (the version check reads so); slot 1,
// sharing slot 0's drawing after a read job, keeps the drawing it had.
TEST_F(DxfReader, AReadIntoASharedSlotZeroLeavesSlotOneAsItWas) {
  // A whole file with a LAYER table of one record, which has the given name.
  auto layer = [](const char* name) {
    return join({"0",     "SECTION", "2",  "TABLES", "0", "TABLE", "2",      "LAYER", "70",     "1", "0",
                 "LAYER", "2",       name, "70",     "0", "0",     "ENDTAB", "0",     "ENDSEC", "0", "EOF"});
  };
  ASSERT_EQ(dxfRead(writeFile("a.dxf", layer("A")).c_str(), 0), 1);
  // From here both slots show the drawing with layer A, so the second read has to separate slot 0
  // before it adds to it.
  shareOrgWithCnv();
  engine().jobBusy = true;  // as on a job's thread, where the database functions leave the sharing alone
  // The result is kept and checked only after jobBusy is back to false; an ASSERT here could leave
  // the test with the flag still set.
  int read = dxfRead(writeFile("b.dxf", layer("B")).c_str(), 0);
  engine().jobBusy = false;
  ASSERT_EQ(read, 1);
  // Slot 0 holds A and B, since the second read added to the first; slot 1 still holds only A.
  EXPECT_EQ(list(DB_ORG, LK_LAYER).count, 2);
  EXPECT_EQ(list(DB_CNV, LK_LAYER).count, 1);
}

TEST_F(DxfReader, FilesOfFourGigabytesAreRefused) {
  std::string big = path("big.dxf");
  { std::ofstream(big) << "  0\nSECTION\n"; }
  // Lengthens the file to exactly 4294967296 bytes, the smallest size of four gigabytes, without
  // writing them from here. The cast is needed because shifting a 32-bit int by 32 is undefined.
  // The stream was a temporary, so the file is already closed.
  std::filesystem::resize_file(big, std::uintmax_t{1} << 32);
  EXPECT_EQ(dxfRead(big.c_str(), 0), 0);
  EXPECT_TRUE(logHasPrefix(takeLog(), "！ DXFファイル「"));
  // Removed at once, so that a file of this size does not stay behind; the checks before it are
  // EXPECTs and cannot skip it.
  std::filesystem::remove(big);
}

// The log names the file and the cause, while the status has only the general message that reading
// cannot go on, with progress -1.
TEST_F(DxfReader, AFileThatCannotBeOpenedIsReported) {
  std::string missing = path("none.dxf");
  EXPECT_EQ(dxfRead(missing.c_str(), 0), 0);
  EXPECT_TRUE(logHas(takeLog(), "！ DXFファイル「" + missing + "」を開くことができません。"));
  EngineStat s{};
  getEngineStat(&s);
  EXPECT_CP932_EQ(s.message, "？ 読み込みの続行ができません。");
  EXPECT_EQ(s.progress, -1);
}

TEST_F(DxfReader, OverLongTextIsCutAtACharacterBoundary) {
  std::string text;
  for (int i = 0; i < 2100; ++i) text += "漢";  // 4200 bytes of double-byte characters
  // With one single byte in front, each pair starts at an odd offset, counted from 0. A cut after
  // 4096 bytes would keep the byte at offset 4095, the first half of a pair, without its second
  // half.
  text = "x" + text;                            // the cut falls inside a pair
  readLines(entities({"  0", "TEXT", "  8", "0", "  1", text}));
  const Dat& dat = firstEntity();
  const Grp* g = dbSearchGrpByCode(&dat, 1);
  ASSERT_NE(g, nullptr);
  std::string kept = strText(g->value.i);
  // The "x" and 2047 whole pairs: 1 + 2 * 2047 = 4095, one byte less than the limit.
  EXPECT_EQ(kept.size(), 4095u);
  EXPECT_EQ(kept, text.substr(0, 4095));
}

// The text encoding is decided from the slot's texts after the read; a read of
// nothing but ASCII into an empty slot decides it without looking.
TEST_F(DxfReader, TheTextEncodingIsDecidedFromTheSlotsTexts) {
  struct Case {
    const char* earlierText;  // a text read into the slot before, or null
    const char* text;
    const char* logLine;
    // As the log lines of the cases show, 0 stands for texts without Japanese, 1 for Shift-JIS and
    // 2 for EUC.
    int kanjiCode;
    int kanjiMode = 0;  // the setting that takes the texts as EUC
  };
  const Case cases[] = {
      {nullptr, "plain", "： 漢字コード  DXFファイルに日本語は含まれていません。便宜上シフトJISとみなします。", 0},
      {nullptr, "漢字", "： 漢字コード  シフトJIS", 1},
      {nullptr, "\xB4\xC1\xBB\xFA", "： 漢字コード  EUC", 2},
      {"\xB4\xC1\xBB\xFA", "plain", "： 漢字コード  EUC", 2},
      // Asked for EUC, the texts are taken as EUC whatever the detection found.
      {nullptr, "漢字", "： 漢字コード  ユーザー指定によりEUCとみなします。", 2, 1},
      {nullptr, "\xB4\xC1", "： 漢字コード  DXFファイルに日本語は含まれていません。ユーザー指定によりEUCとみなします。", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(allInit(), 1);
    // Read before the setting is changed and the log restarted, so only the slot's contents carry
    // over. The ASCII text "plain" alone gives 0; after an EUC text in the same slot it gives 2.
    if (c.earlierText) readLines(entities({"  0", "TEXT", "  8", "0", "  1", c.earlierText}));
    startLog();
    currentSettings().KANJI_MODE = c.kanjiMode;
    std::vector<std::string> log = readLines(entities({"  0", "TEXT", "  8", "0", "  1", c.text}));
    // The settings are shared, so the mode goes back to 0 before the next case and before the
    // checks.
    currentSettings().KANJI_MODE = 0;
    EXPECT_TRUE(logHas(log, c.logLine));
    EXPECT_EQ(db().kanjiCode, c.kanjiCode);
  }
}

// The reader stores no empty entries of its own, but the slot may hold some
// from before: a data set without groups or component, and its record, go.
TEST_F(DxfReader, EmptyEntriesHeldBeforeTheReadAreDropped) {
  // The lists have to exist before a record can be added without a read.
  dbCreateRoot();
  // A layer with no groups and no component. It is in another list than the entity read next,
  // which shows that the whole slot is cleared of empty entries, not only the lists the file
  // fills.
  addRecord(DB_ORG, LK_LAYER, "Empty", DT_LAYER, 0);
  readLines(entities({"  0", "LINE", "  8", "0", " 10", "1.5"}));
  EXPECT_EQ(list(DB_ORG, LK_LAYER).count, 0);
  ASSERT_EQ(list(DB_ORG, LK_ENTITIES).count, 1);
  // The group 0 with the entity's name is stored like the others: codes 0, 8 and 10 make three.
  EXPECT_EQ(firstEntity().grpCount, 3);
}

// ------------------------------------------------------------- line forms

TEST_F(DxfReader, LineEndsAreDetectedAndModeZeroGivesTheSameGroups) {
  std::vector<std::string> lines = entities({"  0", "LINE", "  8", "0", " 10", "1.5"});
  std::vector<std::string> log = readLines(lines, "\r\n");
  EXPECT_TRUE(logHas(log, "： 改行コード  DOS形式 （CR+LF）"));
  // The groups of the CR+LF read are the measure for the two reads that follow.
  std::string dos = dumpSlot(DB_ORG);

  // Without an empty slot the next dump would show the line twice, once from each read.
  ASSERT_EQ(allInit(), 1);
  startLog();
  // The same CR+LF file with the other value of the setting must give the same groups; the mode is
  // set back before the CR file is read, whose line end is detected again.
  currentSettings().NEWLINE_MODE = 1;
  readLines(lines, "\r\n");
  EXPECT_EQ(dumpSlot(DB_ORG), dos);
  currentSettings().NEWLINE_MODE = 0;

  ASSERT_EQ(allInit(), 1);
  startLog();
  EXPECT_TRUE(logHas(readLines(lines, "\r"), "： 改行コード  MAC形式 （CR）"));
  EXPECT_EQ(dumpSlot(DB_ORG), dos);
  EXPECT_EQ(readInfo().lineEndMode, LINE_END_MAC);
}

TEST_F(DxfReader, BlanksCaseTabsAndControlBytesAreRepairedOnce) {
  std::vector<std::string> log = readLines(entities({" 10 ", "1.0", "  0", "line", "  8", "a\tb", " 62", "1 ", "  1",
                                                     std::string("x\x07y"), "  0", " circle ", "  8", "0"}));
  EXPECT_TRUE(
      logHas(log, "＊ 行の右側にある空白で不要なものは、全て取り除きます。（5行目のグループコード「 10 」など）"));
  EXPECT_TRUE(logHas(
      log, "： DXF変数名やDXFが定めた名称の英小文字は、全て英大文字に変更します。（8行目のGr.0値「line」など）"));
  EXPECT_TRUE(logHas(log, "＊ 水平タブが現れましたので、空白で置換しました。（10行目など）"));
  EXPECT_TRUE(logHas(log, "＊ 数値を表すグループ値の空白は、全て取り除きます。（12行目のGr.62値「1 」など）"));
  EXPECT_TRUE(logHasPrefix(log, "＊ 非表示文字が混入していましたので「?」文字で置換しました。"));
  EXPECT_TRUE(
      logHas(log, "＊ DXF変数名やDXFが定めた名称の空白は、全て取り除きます。（16行目のGr.0値「 circle 」など）"));
  // Two names are in small letters, "line" and " circle ", but the note on small letters may
  // appear only once, for the first.
  int caseNotes = 0;
  for (const std::string& l : log) caseNotes += l.find("英小文字") != std::string::npos;
  EXPECT_EQ(caseNotes, 1);
  const DbListEntry& l = list(DB_ORG, LK_ENTITIES);
  // The group 10 before the first entity belongs to none and makes no data set: only the line and
  // the circle are there.
  ASSERT_EQ(l.records[0].datCount, 2);
  const Dat& line = l.records[0].dats[0];
  EXPECT_EQ(line.type, DT_LINE);
  EXPECT_STREQ(strText(dbSearchGrpByCode(&line, 8)->value.i), "a b");
  EXPECT_STREQ(strText(dbSearchGrpByCode(&line, 1)->value.i), "x?y");
  EXPECT_EQ(l.records[0].dats[1].type, DT_CIRCLE);
}

// The digits after the point are counted, up to an exponent: "1.500" gives 3 and "1.25E+02" gives
// 2. Without digits after the point, as in "2" and "3.", the count is 1, never 0. The unary plus
// hands the check a value instead of a reference to the member.
TEST_F(DxfReader, RealsKeepTheDecimalsWrittenInTheFile) {
  readLines(entities({"  0", "POINT", "  8", "0", " 10", "1.500", " 20", "2", " 30", "3.", " 40", "1.25E+02"}));
  const Dat& dat = firstEntity();
  EXPECT_EQ(+dbSearchGrpByCode(&dat, 10)->decimals, 3);
  EXPECT_EQ(+dbSearchGrpByCode(&dat, 20)->decimals, 1);
  EXPECT_EQ(+dbSearchGrpByCode(&dat, 30)->decimals, 1);
  EXPECT_EQ(+dbSearchGrpByCode(&dat, 40)->decimals, 2);
  EXPECT_DOUBLE_EQ(+dbSearchGrpByCode(&dat, 40)->value.d, 125.0);
}

// Each real as the C library's correctly rounded strtod reads it, bit for bit,
// with the decimals written, whichever way the reader takes to it: plain
// decimals of every length around the exact limits (2^53, 19 digits, 22
// decimals), signs, blanks, exponents and points without digits on one side.
TEST_F(DxfReader, RealsAreReadAsStrtodReadsThem) {
  const struct {
    const char* text;
    // At least 1 even where the text has no decimals; zeros at the end count, those of "12.50" for
    // instance, but blanks do not.
    int decimals;
  } values[] = {{"0", 1},
                {"-0", 1},
                {"-0.0", 1},
                {"+2.5", 1},
                {"0.1", 1},
                {"-1234.5678", 4},
                {"00012.50", 2},
                {"0.0883883476483184", 16},
                {"-0.0883883476483184", 16},
                {"3.141592653589793", 15},
                {"9007199254740992", 1},
                {"-9007199254740992", 1},
                {"9007199254740993", 1},
                {"900719925474099.3", 1},
                {"1234567890123456789", 1},
                {"12345678901234567890", 1},
                {"99999999999999999999", 1},
                {"0.000000000000012345", 18},
                {"1.2345678901234567890", 19},
                {"0.0000000000000000000001", 22},
                {"0.00000000000000000000001", 23},
                {"1.0000000000000000000000001", 25},
                {"123456.7890123456789", 13},
                {"5.", 1},
                {"-5.", 1},
                {".5", 1},
                {"-.5", 1},
                {" 12.5", 1},
                {"12.25 ", 2},
                {"1.25E+02", 2},
                {"1e-400", 1},
                {"-2.5e-3", 1},
                // fractions read eight digits at a time, and around that length
                {"0.1234567", 7},
                {"-0.12345678", 8},
                {"0.123456789", 9},
                {"12345678.12345678", 8},
                {"0.99999999", 8},
                {"0.00000000", 8},
                {"0.1234567890123456", 16},
                {"-20.819838876931", 12},
                {"0.12345678 ", 8},
                {"1.12345678e1", 8},
                {"0.1234567812345678123", 19}};
  std::vector<std::string> body = {"  0", "POINT", "  8", "0"};
  // All values become groups 40 of one point, so a single read covers the table and the groups
  // stand in its order.
  for (const auto& v : values) body.insert(body.end(), {" 40", v.text});
  std::vector<std::string> lines = {"  0", "SECTION", "  2", "ENTITIES"};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.insert(lines.end(), {"  0", "ENDSEC", "  0", "EOF"});
  readLines(lines);
  const Dat& dat = firstEntity();
  int index = 0;
  for (const auto& v : values) {
    SCOPED_TRACE(v.text);
    // The search starts at index and writes the place it found back there. Stepping past it below
    // makes the next search find the next value; without the step each row would get the first
    // group again.
    Grp* g = dbSearchGrpByCodeFrom(&index, dat.grps, dat.grpCount, index, 40);
    ASSERT_NE(g, nullptr);
    ++index;
    // strtod skips blanks in front and stops at those behind, so the texts can be passed as
    // written in the file.
    const double expected = std::strtod(v.text, nullptr);
    // Comparing the bytes tells -0.0 from 0.0, which == would take as equal, and allows no
    // rounding difference. 9007199254740993 is 2^53 + 1, which no double holds; it must become
    // 9007199254740992.
    EXPECT_EQ(std::memcmp(&g->value.d, &expected, sizeof expected), 0) << g->value.d << " is not " << expected;
    EXPECT_EQ(+g->decimals, v.decimals);
  }
}

// A byte below 32 in a line is found wherever it stands among the bytes around
// it: a tab becomes a blank, another control byte "?"; bytes of 128 and above
// (Shift-JIS) stay as they are.
TEST_F(DxfReader, ControlBytesAreFoundAtEveryPlaceOfALine) {
  // Eight ASCII bytes, four that include bytes of 128 and above, then six more: 18 bytes, so the
  // control byte is tried at 19 places, before the first byte and after the last included. One
  // place is between \x83 and \x41, where the bytes on both sides must still stay as they are.
  const std::string text = "ABCDEFGH\xB1\xB2\x83\x41IJKLMN";
  for (const char* end : {"\n", "\r\n"})
    for (std::size_t at = 0; at <= text.size(); ++at)
      for (char control : {'\t', '\x07'}) {
        SCOPED_TRACE(std::to_string(at) + (control == '\t' ? " tab" : " bell") + (end[0] == '\r' ? " CR+LF" : " LF"));
        std::string value = text;
        value.insert(at, 1, control);
        readLines(entities({"  0", "TEXT", "  8", "0", "  1", value, "  0", "POINT", "  8", "0"}), end);
        std::string expected = text;
        // The replacement takes one byte for one byte, so the length stays the same. A tab at the
        // very end leaves a blank there, since blanks at the end of a text are kept.
        expected.insert(at, 1, control == '\t' ? ' ' : '?');
        EXPECT_EQ(strText(dbSearchGrpByCode(&firstEntity(), 1)->value.i), expected);
        // firstEntity would otherwise return the text of the first round in every later one.
        ASSERT_EQ(allInit(), 1);
      }
}

// A CR+LF file gives the groups, line numbers and notes of the same lines
// ended by LF alone, whatever lines of other kinds (control bytes, an end of
// file byte, an over-long line, empty lines) stand among the ordinary ones,
// before, at and after the read's progress stops every 4096 lines.
TEST_F(DxfReader, CrLfFilesReadAsTheirLfForm) {
  std::vector<std::string> body;
  const std::string longText = "x" + std::string(5000, 'y');
  for (int i = 0; i < 1500; ++i) {
    // Seven lines here and one from the switch make eight for each entity, so the 1500 entities
    // give 12000 lines and the read passes the stops at 4096 and 8192.
    body.insert(body.end(), {"  0", "TEXT", "  8", "0", " 10", std::to_string(i) + ".5", "  1"});
    switch (i % 7) {
      case 0: body.push_back("a\tb"); break;
      case 1: body.push_back("c\x07d\x1a"); break;
      case 2: body.push_back(i == 1024 ? longText : "\x83\x41\x83\x43"); break;
      case 3: body.push_back(""); break;
      default: body.push_back("T" + std::to_string(i)); break;
    }
  }
  // Drops the one note that must differ between the two files, the one naming the line end; all
  // others have to agree, line numbers included.
  auto withoutLineEndNote = [](std::vector<std::string> log) {
    std::erase_if(log, [](const std::string& line) { return line.find("改行コード") != std::string::npos; });
    return log;
  };
  const std::vector<std::string> lfLog = withoutLineEndNote(readLines(entities(body), "\n"));
  // Taken before allInit empties the slot for the second read.
  const std::string lf = dumpSlot(DB_ORG, {}, true);
  ASSERT_EQ(allInit(), 1);
  startLog();
  const std::vector<std::string> crlfLog = withoutLineEndNote(readLines(entities(body), "\r\n"));
  EXPECT_EQ(readInfo().lineEndMode, LINE_END_DOS);
  EXPECT_EQ(dumpSlot(DB_ORG, {}, true), lf);
  EXPECT_EQ(crlfLog, lfLog);
  // Two equal dumps could both lack the same entities; the count shows that none was lost.
  EXPECT_EQ(list(DB_ORG, LK_ENTITIES).records[0].datCount, 1500);
}

TEST_F(DxfReader, EndOfFileBytesAndZeroBytesDoNotEndTheRead) {
  std::string text = "  0\nSECTION\n  2\nENTITIES\n  0\nLI\x1aNE\n  8\n0\n  1\na";
  // The zero byte is added as a string of length 1, because a zero within a literal would end the
  // text appended there.
  text += std::string(1, '\0') + "b\n  0\nENDSEC\n  0\nEOF\n";
  std::vector<std::string> log = readText(text);
  EXPECT_TRUE(logHas(log, "＊ 6行目のファイル終了制御コードは無視して、ファイル読み込みを続行します。"));
  const Dat& dat = firstEntity();
  EXPECT_EQ(dat.type, DT_LINE);
  EXPECT_STREQ(strText(dbSearchGrpByCode(&dat, 1)->value.i), "a?b");
}

TEST_F(DxfReader, AVersionCheckReadsOnlyTheHeaderStart) {
  std::vector<std::string> lines = {"  0",    "SECTION", "  2",    "HEADER", "  9",     "$ACADVER", "  1",
                                    "AC1009", "  0",     "ENDSEC", "  0",    "SECTION", "  2",      "ENTITIES"};
  // No ENDSEC or EOF follows these points, yet the result must be 1 with no entity stored: the
  // read has to stop before it comes to them.
  for (int i = 0; i < 500; ++i)
    for (const char* l : {"  0", "POINT", "  8", "0"}) lines.push_back(l);
  engine().versionCheckMode = 1;
  readLines(lines);
  // Set back before the checks, so that a failing one cannot leave the mode on.
  engine().versionCheckMode = 0;
  EXPECT_EQ(list(DB_ORG, LK_HEADER).count, 1);
  EXPECT_EQ(list(DB_ORG, LK_ENTITIES).count, 0);
}

TEST_F(DxfReader, ALargeFileIsReadWhole) {
  // Large enough that the reader gives the memory of lines already read back.
  std::string text = "  0\nSECTION\n  2\nENTITIES\n";
  constexpr int kLines = 60000;
  for (int i = 0; i < kLines; ++i)
    text += "  0\nLINE\n  8\nL" + std::to_string(i % 7) + "\n 10\n" + std::to_string(i) + ".5\n 20\n-" +
            std::to_string(i) + ".25\n 11\n1.0\n 21\n2.0\n";
  text += "  0\nENDSEC\n  0\nEOF\n";
  // Guards the premise of the test: if the entities were made fewer or shorter, the file could
  // become too small to reach the case meant here.
  ASSERT_GT(text.size(), 3u << 20);
  readText(text);
  // The checks below read the coordinates and the layer from the built entity, not from its
  // groups, so the components must be made first.
  createComponentsOfSlot(DB_ORG);
  const Cts& rec = list(DB_ORG, LK_ENTITIES).records[0];
  ASSERT_EQ(rec.datCount, kLines);
  // The start, middle and end of the file. Entity 30000 must have 30000.5 for code 10, -30000.25
  // for code 20 and layer L5, as 30000 leaves 5 when divided by 7; a block of lines lost or read
  // twice would shift these.
  for (int i : {0, kLines / 2, kLines - 1}) {
    const Dat& line = rec.dats[i];
    EXPECT_DOUBLE_EQ(fieldReal(static_cast<const char*>(line.component) + componentFieldOffset(DT_LINE, 10)), i + 0.5);
    EXPECT_DOUBLE_EQ(fieldReal(static_cast<const char*>(line.component) + componentFieldOffset(DT_LINE, 20)),
                     -i - 0.25);
    EXPECT_EQ(strText(fieldInt(&line.attr.layer)), "L" + std::to_string(i % 7));
  }
}

// An unknown name and an empty one both give 0, so 0 can never be used as a real type.
TEST_F(DxfReader, DataSetTypesAreFoundByNameIgnoringCase) {
  EXPECT_EQ(dataSetTypeFromName("LINE"), DT_LINE);
  EXPECT_EQ(dataSetTypeFromName("lwPolyline"), DT_LWPOLYLINE);
  EXPECT_EQ(dataSetTypeFromName("3DFACE"), DT_3DFACE);
  EXPECT_EQ(dataSetTypeFromName("ACAD_PROXY_ENTITY"), DT_PROXY_ENTITY);
  EXPECT_EQ(dataSetTypeFromName("NOSUCHTYPE"), 0);
  EXPECT_EQ(dataSetTypeFromName(""), 0);
}

// Each object gets a record of its own, so two dictionaries count 2, unlike entities, which share
// one record in the tests above. A name without a list of its own goes to the list of unknown
// objects and is not lost.
TEST_F(DxfReader, ObjectsGoToTheListsOfTheirNames) {
  readLines({"  0", "SECTION",    "  2", "OBJECTS", "  0", "DICTIONARY",  "  5", "C", "  0", "XRECORD", "  5", "D",
             "  0", "DICTIONARY", "  5", "E",       "  0", "FANCYOBJECT", "  5", "F", "  0", "ENDSEC",  "  0", "EOF"});
  EXPECT_EQ(list(DB_ORG, LK_DICTIONARY).count, 2);
  EXPECT_EQ(list(DB_ORG, LK_XRECORD).count, 1);
  EXPECT_EQ(list(DB_ORG, LK_UNKNOWN_OBJECT).count, 1);
}

}  // namespace
}  // namespace tessaly::testing
