/*
 * Checks the job log from opening to merging: opening creates temporary part files, appended lines
 * go into them, and the merge joins them into one file at the caller's path and removes them. The
 * order of calls is open, append, merge, and lines appended after the merge are dropped. The
 * fixture counts part files in the shared temporary folder, so tests compare with a count taken
 * before opening. Further tests cover line expansion, temporary names and the report of hidden
 * characters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/joblog.h"
#include "base/status.h"
#include "qbase/cp932_assert.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "tests/engine_fixture.h"

namespace tessaly::testing {
namespace {

class JobLogTest : public EngineTest {
 protected:
  // The test with the blocked log path leaves its parts on disk, so they are deleted here while
  // the base fixture is still up.
  void TearDown() override {
    deleteLogParts();
    engine().logRequested = 0;
    EngineTest::TearDown();
  }
  std::string logPath() const { return (home.data() / "job.log").string(); }
  // Goes by name prefix alone, so parts of another run are counted too; only differences between
  // two counts mean something.
  std::size_t partsOnDisk() const {
    std::size_t n = 0;
    for (const std::string& name : qbase::ListFolder(qbase::TempFolder()))
      if (name.rfind("LOG", 0) == 0 || name.rfind("INF", 0) == 0 || name.rfind("PAR", 0) == 0) ++n;
    return n;
  }
  // A null path also clears the request flag. The ASSERT leaves only this helper, not the calling
  // test.
  void startLog(const char* path) {
    engine().versionCheckMode = 0;
    engine().logRequested = path ? 1 : 0;
    ASSERT_EQ(openLogParts(path), 1);
  }
};

TEST_F(JobLogTest, LinesAreJoinedIntoTheCallersLogWhichIsReplaced) {
  {
    std::ofstream old(logPath());
    old << "an older log that must disappear";
  }
  std::size_t before = partsOnDisk();
  startLog(logPath().c_str());
  EXPECT_EQ(partsOnDisk(), before + 3);
  appendLog("＊ 変更しました。（12行目からの要素など）");
  // A leading newline is expanded to CRLF as well, which gives the empty line before "abc" in the
  // expected text.
  appendLog("\nabc");
  appendLog("： 判断しました。");
  appendLog("＞ 構造の画層を先頭に合わせました。");
  appendLog("！ 手順を中止しました。");
  appendLog("？ 止まりました");
  ASSERT_EQ(mergeLogParts(), 1);
  EXPECT_EQ(partsOnDisk(), before);
  auto log = qbase::ReadWholeFile(logPath());
  ASSERT_TRUE(log);
  EXPECT_CP932_EQ(*log, std::string("<ANL>---> LOG PART\r\n"
                                    "＊ 変更しました。（12行目からの要素など）\r\n"
                                    "\r\nabc\r\n"
                                    "： 判断しました。\r\n"
                                    "＞ 構造の画層を先頭に合わせました。\r\n"
                                    "！ 手順を中止しました。\r\n"
                                    "？ 止まりました\r\n"
                                    "\r\n<ANL>---> INFO PART\r\n"
                                    "\r\n<ANL>---> PARA PART\r\n"
                                    "\r\n<ANL>---> END\r\n"));
  // After joining, lines go nowhere.
  appendLog("lost");
  EXPECT_EQ(partsOnDisk(), before);
}

TEST_F(JobLogTest, ALogThatCannotBeWrittenIsReportedAndItsPartsStay) {
  // A folder in the log's place: the joined log is written but cannot replace it.
  std::filesystem::create_directory(logPath());
  std::size_t before = partsOnDisk();
  startLog(logPath().c_str());
  appendLog("＊ x");
  // Clears the error first, so the 2 expected below can only come from this merge.
  status().setLogError(0);
  EXPECT_EQ(mergeLogParts(), 0);
  EngineStat stat{};
  status().snapshot(&stat);
  EXPECT_CP932_EQ(std::string(stat.message),
                  "？ テンポラリファイルに書き込めません。(" + qbase::FolderOf(logPath()) + ")");
  EXPECT_EQ(status().logError(), 2);
  EXPECT_EQ(partsOnDisk(), before + 3);
  EXPECT_TRUE(std::filesystem::is_directory(logPath()));
}

TEST_F(JobLogTest, WithoutALogPathNothingIsWritten) {
  std::size_t before = partsOnDisk();
  startLog(nullptr);
  EXPECT_EQ(partsOnDisk(), before);
  // Appending and merging report success even without a log, so callers need not ask whether one
  // was requested.
  EXPECT_EQ(appendLog("＊ x"), 1);
  EXPECT_EQ(mergeLogParts(), 1);
  EXPECT_FALSE(qbase::PathExists(logPath()));
}

TEST_F(JobLogTest, VersionCheckModeWritesNothing) {
  startLog(logPath().c_str());
  engine().versionCheckMode = 1;
  appendLog("＊ hidden");
  // The mode is switched off before the merge, so the log itself is written and lacks only the
  // line appended in between.
  engine().versionCheckMode = 0;
  mergeLogParts();
  EXPECT_EQ(qbase::ReadWholeFile(logPath())->find("hidden"), std::string::npos);
}

TEST(LogLineExpansion, LongLinesAreCutAtACharacterBoundary) {
  std::string ascii(700, 'a');
  // 700 bytes are cut to 639 and then get CRLF, 641 in all.
  EXPECT_EQ(expandLogLine(ascii.c_str()), std::string(639, 'a') + "\r\n");
  // Double-byte characters: 639 bytes would split one, so 638 stay.
  std::string kanji;
  for (int i = 0; i < 400; ++i) kanji += "漢";
  std::string out = expandLogLine(kanji.c_str());
  EXPECT_EQ(out.size(), 638u + 2);
  EXPECT_EQ(out.substr(out.size() - 4), "漢\r\n");
  EXPECT_EQ(expandLogLine(""), "\r\n");
}

TEST_F(JobLogTest, TempNamesSkipExistingFiles) {
  std::string folder = home.Folder("data");
  for (const char* name : {"ENG00000.DXF", "ENG00001.DXF"}) std::ofstream(folder + name) << "x";
  // 00000 and 00001 are taken, so the number moves on to 00002. With null for prefix and
  // extension, the five digits and the dot remain.
  EXPECT_EQ(makeTempName(folder.c_str(), "ENG", "DXF"), folder + "ENG00002.DXF");
  EXPECT_EQ(makeTempName(folder.c_str(), nullptr, nullptr), folder + "00000.");
}

TEST_F(JobLogTest, HiddenCharactersAreReportedOncePerRead) {
  startLog(logPath().c_str());
  reportHiddenChars(12, DT_TEXT, 1, 0, 1);
  reportHiddenChars(40, 0, -1, 0, 1);
  mergeLogParts();
  std::string log = *qbase::ReadWholeFile(logPath());
  EXPECT_CP932_CONTAINS(
      log, "＊ 非表示文字が混入していましたので「?」文字で置換しました。（12行目のTEXT要素のGr.1に、など）");
  EXPECT_EQ(log.find("40行目"), std::string::npos);
  EXPECT_CP932_CONTAINS(log, "複数種類の改行コード");
  // The inner search finds the first hit and the outer one starts a byte after it, so npos proves
  // a single occurrence.
  EXPECT_EQ(log.find("複数種類の改行コード", log.find("複数種類の改行コード") + 1), std::string::npos);
}

}  // namespace
}  // namespace tessaly::testing
