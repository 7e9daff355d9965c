// The reader and the writer as the steps of the read and output jobs, driven
// through the exported job functions as a caller drives them.
#include "qbase/cp932_assert.h"
#include "tests/dxf/dxf_support.h"

#include "dxf/version.h"

namespace tessaly::testing {
namespace {

class DxfJobs : public DxfJobTest {
 protected:
  void SetUp() override {
    DxfJobTest::SetUp();
    // The drawings are Japanese and binary files of the shared corpus.
    QBASE_REQUIRE_SHARED_CORPUS();
  }
};

TEST_F(DxfJobs, ADrawingGoesFromFileThroughTheJobsToFile) {
  std::string log = path("read.log");
  ASSERT_EQ(analyzeDXF(log.c_str(), corpusPath("dxf-jp/japanese_R2000.dxf").c_str(), nullptr), 0);
  EngineStat s = waitForJob();
  ASSERT_EQ(s.progress, 100) << s.message;
  EXPECT_EQ(getEngineStat(nullptr), DXF_ACAD2000);
  std::string text = qbase::ReadWholeFile(log).value_or("");
  EXPECT_CP932_CONTAINS(text, "： 漢字コード  シフトJIS");

  std::string out = path("out.dxf");
  ASSERT_EQ(fileoutDXF(out.c_str(), OUTPUT_DXF, 1), 0);
  s = waitForJob();
  EXPECT_EQ(s.progress, 100) << s.message;
  std::string file = qbase::ReadWholeFile(out).value_or("");
  EXPECT_CP932_CONTAINS(file, "$ACADVER\r\n  1\r\nAC1015\r\n");
  EXPECT_CP932_CONTAINS(file, "\r\n外形線\r\n");
  EXPECT_EQ(file.back(), '\x1a');
}

TEST_F(DxfJobs, ABinaryDrawingEndsTheReadJob) {
  ASSERT_EQ(analyzeDXF(path("read.log").c_str(), corpusPath("dxf/bin_dxf_r12.dxf").c_str(), nullptr), 0);
  EngineStat s = waitForJob();
  EXPECT_EQ(s.progress, -1);
  EXPECT_CP932_CONTAINS(qbase::ReadWholeFile(path("read.log")).value_or(""), "バイナリー形式");
  // The status message names the cause, not only the log: whole, since the
  // heading and the cause together do not fit the field.
  EXPECT_CP932_EQ(s.message,
                  "このDXFは、文字形式ではなく、バイナリー形式（コンピュータ用数値データ）で書かれているため、処理できません"
                  "。");
}

// Writing the drawing as read copies only the header of slot 1, where the
// writer sets $HANDSEED: slot 0 stays as read and the other lists stay
// shared; a conversion after it, a new read and allInit free each list once.
TEST_F(DxfJobTest, TheOutputOfTheDrawingAsReadCopiesOnlyTheHeader) {
  auto headerHolds = [](int slot, const char* name) {
    const DbListEntry* header = listOf(slot, LK_HEADER);
    for (int r = 0; header && r < header->count; ++r)
      if (std::string(strText(header->records[r].nameId)) == name) return true;
    return false;
  };
  const std::string input = writeFile("in.dxf",
                                      "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n"
                                      "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  5\n2A\n  8\n0\n 10\n0.0\n 20\n0.0\n"
                                      " 30\n0.0\n 11\n1.0\n 21\n1.0\n 31\n0.0\n  0\nENDSEC\n  0\nEOF\n");
  const std::string log = path("jobs.log"), output = path("out.dxf"), settings = writeFile("cnv.chg", "CMD_ALL\n");
  for (bool convertAfter : {true, false}) {
    SCOPED_TRACE(convertAfter);
    ASSERT_EQ(analyzeDXF(log.c_str(), input.c_str(), nullptr), 0);
    ASSERT_EQ(waitForJob().progress, 100);
    ASSERT_EQ(fileoutDXF(output.c_str(), OUTPUT_DXF, 0), 0);
    ASSERT_EQ(waitForJob().progress, 100);
    EXPECT_NE(qbase::ReadWholeFile(output).value_or("").find("$HANDSEED"), std::string::npos);
    EXPECT_TRUE(headerHolds(DB_CNV, "$HANDSEED"));
    EXPECT_FALSE(headerHolds(DB_ORG, "$HANDSEED"));
    ASSERT_NE(listOf(DB_ORG, LK_ENTITIES), nullptr);
    EXPECT_EQ(listOf(DB_CNV, LK_ENTITIES)->records, listOf(DB_ORG, LK_ENTITIES)->records);
    if (!convertAfter) continue;
    ASSERT_EQ(convertDXF(log.c_str(), nullptr, settings.c_str()), 0);
    ASSERT_EQ(waitForJob().progress, 100);
    EXPECT_NE(listOf(DB_CNV, LK_ENTITIES)->records, listOf(DB_ORG, LK_ENTITIES)->records);
    EXPECT_FALSE(headerHolds(DB_ORG, "$HANDSEED"));
    EXPECT_EQ(listOf(DB_CNV, LK_ENTITIES)->count, 1);
  }
  EXPECT_EQ(allInit(), 1);
  EXPECT_EQ(rootOf(DB_CNV).lists, nullptr);
}

// The read job builds the entities of a drawing as it reads them where the
// repair pass would build them after the read; a read that leaves them all
// to the repair pass gives the same log and the same drawing. Among them are
// entities whose building logs a message (a duplicate group, a second handle,
// each met in a block before), texts in chunks, vertices, groups the reader
// repairs or reports inside a block or an entity (blanks in codes and numbers,
// a name where a handle belongs, a real with an exponent), and a text of code
// page 932 after ASCII entities.
TEST_F(DxfJobTest, EntitiesBuiltWhileReadingGiveTheLogAndDrawingOfALaterBuild) {
  std::vector<std::string> lines = {"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009", "0", "ENDSEC",
                                    "0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "8", "0", "2", "PART", "70", "0",
                                    "10", "0.0", "20", "0.0", "30", "0.0", "0", "LINE", "8", "0", "62", "1"};
  const std::size_t blockDuplicate = lines.size() + 1;  // the 1-based line of the block's second group 62
  const std::size_t blockBlanks = blockDuplicate + 5;    // the line of a number with blanks after it
  for (const char* l : {"62", "2",   "10", "0.0", "20", "0.0  ", "30",     "0.0", "11",     "1.0", "21",
                        "1.0", "31", "0.0", "5",  "B1",  "5",    "B2", "0", "ENDBLK", "8", "0", "0", "ENDSEC", "0",
                        "SECTION", "2", "ENTITIES"})
    lines.push_back(l);
  auto entity = [&](std::initializer_list<const char*> groups) {
    for (const char* g : groups) lines.push_back(g);
  };
  entity({"0", "LINE", "5", "A1", "8", "0", "10", "1.5", "20", "2.5", "30", "0.0", "11", "3.0", "21", "4.0", "31",
          "0.0"});
  entity({"0", "LINE", "5", "A2", "8", "0", "62", "3", "62", "4", "10", "0.0", "20", "0.0", "30", "0.0", "11", "1.0",
          "21", "1.0", "31", "0.0"});
  entity({"0", "LINE", "5", "A3", "5", "A4", "8", "0", "10", "0.0", "20", "0.0", "30", "0.0", "11", "2.0", "21",
          "2.0", "31", "0.0"});
  entity({"0", "MTEXT", "5", "A5", "8", "0", "10", "0.0", "20", "0.0", "30", "0.0", "40", "2.5", "41", "40.0", "71",
          "1", "3", "first chunk, ", "3", "second chunk, ", "1", "last chunk"});
  entity({"0", "LWPOLYLINE", "5", "A6", "8", "0", "90", "3", "70", "1", "10", "0.0", "20", "0.0", "10", "5.0", "20",
          "0.0", "42", "0.5", "10", "5.0", "20", "5.0"});
  entity({"0", "LINE", "5", "A9", "330", "OWNER", "8", "0", "62", "5  ", "10 ", "1.0", "20", " 2.0", "30", "0.0", "11",
          "1.5E+00", "21", "3", "31", "0.0", "1001", "APP", "1040", "2.5"});
  entity({"0", "TEXT", "5", "A7", "8", "外形線", "10", "0.0", "20", "0.0", "30", "0.0", "40", "2.5", "1", "部品表"});
  entity({"0", "CIRCLE", "5", "A8", "8", "0", "10", "1.0", "20", "1.0", "30", "0.0", "40", "0.5"});
  entity({"0", "ENDSEC", "0", "EOF"});
  std::string text;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
    text += std::string(lines[i].size() < 3 ? 3 - lines[i].size() : 0, ' ') + lines[i] + "\n" + lines[i + 1] + "\n";
  const std::string input = writeFile("in.dxf", text);

  // The log without its start and end times, and the drawing written.
  auto readAndWrite = [&](const std::string& name) {
    const std::string log = path(name + ".log"), out = path(name + ".dxf");
    EXPECT_EQ(analyzeDXF(log.c_str(), input.c_str(), nullptr), 0);
    EngineStat s = waitForJob();
    EXPECT_EQ(s.progress, 100) << s.message;
    EXPECT_EQ(fileoutDXF(out.c_str(), OUTPUT_DXF, 0), 0);
    s = waitForJob();
    EXPECT_EQ(s.progress, 100) << s.message;
    std::istringstream in(qbase::ReadWholeFile(log).value_or(""));
    std::string kept;
    for (std::string l; std::getline(in, l);)
      if (l.find("日時") == std::string::npos) kept += l + "\n";
    return std::pair{kept, qbase::ReadWholeFile(out).value_or("")};
  };
  const auto [earlyLog, earlyDrawing] = readAndWrite("early");
  jobSteps().dxfRead = dxfRead;  // the groups of every entity are kept for the build
  const auto [lateLog, lateDrawing] = readAndWrite("late");
  installDxfReader();
  EXPECT_EQ(earlyLog, lateLog);
  EXPECT_EQ(earlyDrawing, lateDrawing);
  // The messages name the block's groups, met first.
  EXPECT_CP932_CONTAINS(earlyLog, "不正に重複して現れたGr.は全て削除しました。（" + std::to_string(blockDuplicate) +
                                      "行目のGr.62など）");
  EXPECT_CP932_CONTAINS(earlyLog, "余計に現れたハンドルGr.は削除しました。（" + std::to_string(blockDuplicate + 16));
  EXPECT_CP932_CONTAINS(earlyLog, "数値を表すグループ値の空白は、全て取り除きます。（" + std::to_string(blockBlanks) +
                                      "行目のGr.20値「0.0  」など）");
  EXPECT_CP932_CONTAINS(earlyLog, "漢字コード  シフトJIS");
  EXPECT_CP932_CONTAINS(earlyDrawing, "first chunk, second chunk, last chunk");
  EXPECT_CP932_CONTAINS(earlyDrawing, "\n外形線\n");
}

}  // namespace
}  // namespace tessaly::testing
