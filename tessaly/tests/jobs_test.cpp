/*
 * Drives the engine's read, convert, output and version check jobs through their start calls, with
 * the real work replaced by lambdas installed in jobSteps(). A start call returns 0 once the job
 * is accepted and 1 when it is refused; how an accepted job ended is learned from the status that
 * waitForJob returns. Slot 0 (DB_ORG) holds the drawing as read and slot 1 (DB_CNV) the converted
 * one, so a read has to come before a conversion or an output. The lambdas run on the job's thread
 * and often capture locals by reference, so tests wait for the job before they look at those.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "base/joblog.h"
#include "base/memory.h"
#include "base/settings.h"
#include "base/status.h"
#include "db/components.h"
#include "qbase/cp932_assert.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "tests/engine_fixture.h"

namespace tessaly::testing {
namespace {

// Polls up to 20000 times with a sleep of 1 ms, so a job that hangs makes the wait fail after some
// 20 seconds instead of blocking the run. The flag is loaded once more at the end to give the
// caller the final state.
bool waitUntil(const std::atomic<bool>& flag) {
  for (int i = 0; i < 20000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return flag.load();
}

class JobsTest : public EngineTest {
 protected:
  // Builds a small drawing in slot 1, one layer with a single group (62, value 3), and fills in
  // the steps a plain read needs. An empty step fails the job, so tests replace these one at a
  // time and leave the rest in place.
  void SetUp() override {
    EngineTest::SetUp();
    createRoot();
    addRecord(DB_CNV, LK_LAYER, "Walls", DT_LAYER, 0x30, {intGroup(62, 3)});
    JobSteps& steps = jobSteps();
    steps.loadRthFiles = [] {};
    steps.repairPass1 = [] { return 0; };
    steps.repairPass2 = [this](int) {
      ++repairPass2Calls;
      return 0;
    };
  }
  void TearDown() override {
    // A test that stopped at a failed ASSERT may have left a step waiting for this flag; setting
    // it first lets that step return before the base fixture is torn down.
    release = true;
    EngineTest::TearDown();
  }
  std::string logPath() const { return (home.data() / "dxfcv.log").string(); }
  // A log that does not exist reads as an empty string, so a check for its text fails instead of
  // dereferencing nothing.
  std::string log() const { return qbase::ReadWholeFile(logPath()).value_or(""); }
  std::string writeSettings(const std::string& content, const char* name = "dxfcv.chg") {
    std::string path = (home.data() / name).string();
    // Binary mode keeps the line ends exactly as the test wrote them.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::size_t partsOnDisk() const {
    std::size_t n = 0;
    for (const std::string& name : qbase::ListFolder(qbase::TempFolder()))
      if (name.rfind("LOG", 0) == 0 || name.rfind("INF", 0) == 0 || name.rfind("PAR", 0) == 0) ++n;
    return n;
  }
  // Reads the caller-built database (slot 1) as the drawing.
  EngineStat analyse() {
    // An EXPECT rather than an ASSERT, since this method returns a value and ASSERT needs a void
    // function.
    EXPECT_EQ(analyzeDXF(logPath().c_str(), nullptr, nullptr), 0);
    return waitForJob();
  }

  // Atomic because the test thread and the job's thread both use these flags while the job runs.
  std::atomic<bool> release{false};
  std::atomic<bool> entered{false};
  // A plain int is enough: the job's thread counts, and tests read it after waitForJob.
  int repairPass2Calls = 0;
};

// Follows a whole read: the repair step records its thread and the progress it finds on entry, -1,
// before setting its own. The lookup of "walls" finds the layer "Walls", so names match regardless
// of case.
TEST_F(JobsTest, ReadJobRunsOnItsOwnThreadAndReportsProgress) {
  std::thread::id caller = std::this_thread::get_id();
  std::thread::id worker;
  int progressAtStart = 0;
  jobSteps().repairPass1 = [&] {
    worker = std::this_thread::get_id();
    EngineStat s;
    getEngineStat(&s);
    progressAtStart = s.progress;
    status().setProgress(40);
    appendLog("＊ 画層を修復しました。（3行目からの要素など）");
    return 0;
  };
  EngineStat s = analyse();
  EXPECT_NE(worker, caller);
  EXPECT_EQ(progressAtStart, -1);
  EXPECT_EQ(s.finished, 1);
  EXPECT_EQ(s.progress, 100);
  EXPECT_EQ(s.jobKind, JOB_READ);
  EXPECT_CP932_EQ(s.message, "解析エンジン正常終了");
  EXPECT_EQ(s.versionIndex, 8);
  EXPECT_EQ(engine().analysisBuilt, 1);
  // Slot 0 was set from the drawing the caller built in slot 1.
  EXPECT_NE(dbSearchCtsByName(DB_ORG, LK_LAYER, "walls"), nullptr);
  std::string text = log();
  // rfind with position 0 tests for a prefix. The parentheses are empty because the drawing came
  // from slot 1 and not from an input file.
  EXPECT_EQ(text.rfind("<ANL>---> LOG PART\r\n\r\n読み込みログ ()\r\n\r\n開始日時  ", 0), 0u);
  EXPECT_CP932_CONTAINS(text, "\r\n＝＝　修復のメッセージ　＝＝\r\n＊ 画層を修復しました。（3行目からの要素など）\r\n");
  EXPECT_CP932_CONTAINS(text, "＝＝　修復を完了しました　＝＝");
  EXPECT_CP932_CONTAINS(text, "終了日時  ");
  EXPECT_CP932_CONTAINS(text, "<ANL>---> END");
}

TEST_F(JobsTest, StopBetweenStepsEndsTheReadAndFreesTheDatabase) {
  jobSteps().repairPass1 = [&] {
    // Tells the test that the step is under way, so the stop request arrives in the middle of the
    // read and not before it.
    entered = true;
    while (!status().stopRequested() && !release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    checkStopRequest();
    return 0;
  };
  ASSERT_EQ(analyzeDXF(logPath().c_str(), nullptr, nullptr), 0);
  ASSERT_TRUE(waitUntil(entered));
  stopEngine();
  // The start call had already returned 0, so the stop shows in the status alone: the job is
  // finished, but with progress -1.
  EngineStat s = waitForJob();
  EXPECT_EQ(s.finished, 1);
  EXPECT_EQ(s.progress, -1);
  EXPECT_EQ(s.stopRequest, 1);
  EXPECT_CP932_EQ(s.message, "読み込み・修復の中止 ： ユーザー命令");
  // A stopped read leaves neither a database nor the built flag behind.
  EXPECT_EQ(rootOf(DB_ORG).lists, nullptr);
  EXPECT_EQ(engine().analysisBuilt, 0);
  EXPECT_CP932_CONTAINS(log(), "\r\n＝＝　読み込み・修復の中止 ： ユーザー命令　＝＝\r\n");
}

TEST_F(JobsTest, FatalErrorInAStepEndsTheJobCleanly) {
  jobSteps().repairPass1 = [] {
    // The fatal error decides the outcome, whatever the step returns: progress becomes -1, and the
    // reason goes into both the status message and the log.
    fatalError(kFatalNoMemory);
    return 0;
  };
  EngineStat s = analyse();
  EXPECT_EQ(s.progress, -1);
  EXPECT_CP932_EQ(s.message, "読み込み・修復の中止 ： 続行不能 ： 必要なメモリーを確保できませんでした。");
  std::string text = log();
  EXPECT_CP932_CONTAINS(
      text, "！ 必要なメモリーを確保できませんでした。\r\n\r\n＝＝　読み込み・修復の中止 ： 続行不能　＝＝");
}

TEST_F(JobsTest, AStepNobodyInstalledFailsTheJob) {
  // An empty step is reported by name as an inner error and ends the job, as a fatal error does.
  jobSteps().repairPass1 = nullptr;
  EngineStat s = analyse();
  EXPECT_EQ(s.progress, -1);
  EXPECT_CP932_EQ(s.message, "読み込み・修復の中止 ： 続行不能 ： repairPass1 is not available");
  EXPECT_CP932_CONTAINS(log(), "??? Engine inner error : repairPass1 is not available");
}

TEST_F(JobsTest, EveryStartIsRefusedWhileAJobRuns) {
  // Holds the job open until the test sets release, so the start calls below all meet a running
  // job.
  jobSteps().repairPass1 = [&] {
    entered = true;
    waitUntil(release);
    return 0;
  };
  ASSERT_EQ(analyzeDXF(nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(waitUntil(entered));
  // Each of the four start calls must give 1 here, whatever its arguments, including those that
  // would be refused for other reasons.
  EXPECT_EQ(checkAcadVersion("a.dxf"), 1);
  EXPECT_EQ(analyzeDXF(nullptr, "a.dxf", nullptr), 1);
  EXPECT_EQ(convertDXF(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(fileoutDXF("out.dxf", 3, 0), 1);
  EngineStat s;
  getEngineStat(&s);
  // The refusal replaces the message of the running job, but finished stays 0 because that job
  // goes on.
  EXPECT_CP932_EQ(s.message, "？ 解析エンジン多重起動不可");
  EXPECT_EQ(s.finished, 0);
  // Neither allInit nor dbAllFree may take the database away from under the job; allInit says so
  // by returning 0.
  EXPECT_EQ(allInit(), 0);
  dbAllFree();
  EXPECT_NE(rootOf(DB_ORG).lists, nullptr);  // the running job keeps its database
  release = true;
  s = waitForJob();
  EXPECT_EQ(s.progress, 100);
  // The same call that was refused above is accepted once the job has ended.
  EXPECT_EQ(fileoutDXF("out.dxf", 3, 0), 0);
  waitForJob();
}

TEST_F(JobsTest, RefusalsLeaveNoLogParts) {
  std::size_t before = partsOnDisk();
  // Nothing has been read yet, so the conversion is refused. The log is merged all the same and
  // gives the reason, which is why no parts stay behind.
  EXPECT_EQ(convertDXF(logPath().c_str(), nullptr, nullptr), 1);
  EngineStat s;
  getEngineStat(&s);
  EXPECT_CP932_EQ(s.message, "？ DB構築未完");
  EXPECT_CP932_CONTAINS(log(), "！ データベースが構築されていませんので変換できません。");
  EXPECT_EQ(analyzeDXF(logPath().c_str(), nullptr, (home.data() / "missing.chg").string().c_str()), 1);
  getEngineStat(&s);
  EXPECT_EQ(std::string(s.message).find("？ 設定ファイル「"), 0u);
  // ORG_VER has no value line after it. Such a file is refused with the same message as one that
  // cannot be opened.
  std::string incomplete = writeSettings("CMD_ALL\nORG_VER\n");
  EXPECT_EQ(analyzeDXF(logPath().c_str(), nullptr, incomplete.c_str()), 1);
  getEngineStat(&s);
  EXPECT_CP932_EQ(std::string(s.message), "？ 設定ファイル「" + incomplete + "」を開けません。");
  // A path of 300 characters is refused at the start call; no job is started for it.
  std::string longPath(300, 'a');
  EXPECT_EQ(analyzeDXF(logPath().c_str(), longPath.c_str(), nullptr), 1);
  EXPECT_EQ(partsOnDisk(), before);
  // Both the file name and the database are missing here, and the message names the file name, so
  // that is checked first. The next call passes a name and gets to the database check.
  EXPECT_EQ(fileoutDXF(nullptr, 0, 0), 1);
  getEngineStat(&s);
  EXPECT_CP932_EQ(s.message, "？ 出力ファイル名指定無し");
  EXPECT_EQ(fileoutDXF("out.dxf", 0, 0), 1);
  getEngineStat(&s);
  EXPECT_CP932_EQ(s.message, "？ データベースが構築されていません。");
}

// Runs three blocks in one conversion. The first two convert and add "Added1" and "Added2", and
// the third undoes the second, so "Added1" stays and the count of converted blocks is 2 - 1 = 1.
TEST_F(JobsTest, UndoTakesTheLastConvertedBlockBack) {
  analyse();
  int calls = 0;
  jobSteps().convertDatabase = [&] {
    std::string name = "Added" + std::to_string(++calls);
    addRecord(DB_CNV, LK_LAYER, name.c_str(), DT_LAYER, 0);
    return 0;
  };
  std::string settings = writeSettings("CMD_ALL\nDECIMAL_NUM\n3\nCMD_PART\nCMD_UNDO\n");
  ASSERT_EQ(convertDXF(logPath().c_str(), nullptr, settings.c_str()), 0);
  EngineStat s = waitForJob();
  EXPECT_EQ(s.progress, 100);
  EXPECT_CP932_EQ(s.message, "変換エンジン正常終了");
  // The undo block does not call the conversion step, so three blocks give two calls.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(repairPass2Calls, 2);
  EXPECT_EQ(engine().convertedBlockCount, 1);
  EXPECT_EQ(engine().settings.blocks[1].DECIMAL_NUM, 3);  // carried from the CMD_ALL block
  EXPECT_NE(dbSearchCtsByName(DB_CNV, LK_LAYER, "Added1"), nullptr);
  EXPECT_EQ(dbSearchCtsByName(DB_CNV, LK_LAYER, "Added2"), nullptr);
  std::string text = log();
  EXPECT_CP932_CONTAINS(text, "＝＝　変換 (1) ：一括　＝＝");
  EXPECT_CP932_CONTAINS(text, "＝＝　変換 (2) ：特性　＝＝");
  EXPECT_CP932_CONTAINS(text, "＝＝　変換 (3) ：UNDO　＝＝");
  EXPECT_CP932_CONTAINS(text, "\r\n変換ログ (");
}

// The read job leaves slot 1 sharing slot 0's drawing instead of copying it;
// whatever may change a slot or hand slot 1 out gets the copy first, so slot 0
// stays as read (the base of every conversion and undo).
TEST_F(JobsTest, SlotOneSharesTheReadDrawingUntilSomethingMayChangeIt) {
  analyse();
  EXPECT_EQ(rootOf(DB_CNV).lists, rootOf(DB_ORG).lists);
  // Measured before the lookup below, because looking up a record in slot 1 is already enough to
  // trigger the copy.
  std::size_t shared = memoryInUse();
  // The lookup hands out a pointer through which slot 1 could be changed, so the slot gets its own
  // lists first. The list taken afterwards belongs to the same copy, which makes the subtraction
  // below a valid record index.
  Cts* walls = dbSearchCtsByName(DB_CNV, LK_LAYER, "Walls");
  ASSERT_NE(walls, nullptr);
  EXPECT_NE(rootOf(DB_CNV).lists, rootOf(DB_ORG).lists);
  EXPECT_GT(memoryInUse(), shared);
  DbListEntry* layers = listOf(DB_CNV, LK_LAYER);
  ASSERT_EQ(dbDelete(DB_CNV, 2, layers, static_cast<int>(walls - layers->records), 1), 1);
  EXPECT_EQ(dbSearchCtsByName(DB_CNV, LK_LAYER, "Walls"), nullptr);
  EXPECT_NE(dbSearchCtsByName(DB_ORG, LK_LAYER, "Walls"), nullptr);

  // The address handed out leads to a slot 1 of its own.
  analyse();
  DbRoot* roots = nullptr;
  // The caller can reach every slot through this address, so the copy has to be made before it is
  // handed out.
  getDBAddress(reinterpret_cast<void**>(&roots));
  EXPECT_NE(roots[DB_CNV].lists, roots[DB_ORG].lists);

  // The output job writes a copy; a new read and allInit free a shared drawing once.
  analyse();
  ASSERT_EQ(fileoutDXF("", OUTPUT_NONE, 0), 0);
  EXPECT_EQ(waitForJob().progress, 100);
  EXPECT_NE(rootOf(DB_CNV).lists, rootOf(DB_ORG).lists);
  analyse();
  analyse();
  EXPECT_EQ(allInit(), 1);
  EXPECT_EQ(rootOf(DB_CNV).lists, nullptr);
}

// With two blocks of settings the second starts again from the read drawing, which
// a conversion for a caller that converts once then keeps. With one block it takes
// the read drawing into slot 1 instead of a copy of it: nothing is copied, slot 1
// holds the conversion, the output job writes it, and a second conversion is refused.
TEST_F(JobsTest, ConvertingOnceTakesTheReadDrawing) {
  jobSteps().convertDatabase = [] {
    if (!dbSearchCtsByName(DB_CNV, LK_LAYER, "Added")) addRecord(DB_CNV, LK_LAYER, "Added", DT_LAYER, 0);
    return 0;
  };
  analyse();
  std::string settings = writeSettings("CMD_ALL\nCMD_ALL\n");
  // Two blocks need the read drawing twice, so it stays in slot 0 even when converting once, and
  // the ordinary conversion after it is accepted.
  ASSERT_EQ(convertDXFOnce(logPath().c_str(), nullptr, settings.c_str()), 0);
  EXPECT_EQ(waitForJob().progress, 100);
  EXPECT_NE(dbSearchCtsByName(DB_ORG, LK_LAYER, "Walls"), nullptr);
  EXPECT_EQ(dbSearchCtsByName(DB_ORG, LK_LAYER, "Added"), nullptr);
  EXPECT_NE(dbSearchCtsByName(DB_CNV, LK_LAYER, "Added"), nullptr);
  ASSERT_EQ(convertDXF(logPath().c_str(), nullptr, settings.c_str()), 0);
  EXPECT_EQ(waitForJob().progress, 100);

  analyse();
  // Kept for comparison: finding this same address in slot 1 after the conversion shows that the
  // lists were moved and not copied.
  const DbListEntry* read = rootOf(DB_ORG).lists;
  settings = writeSettings("CMD_ALL\n");
  ASSERT_EQ(convertDXFOnce(logPath().c_str(), nullptr, settings.c_str()), 0);
  EXPECT_EQ(waitForJob().progress, 100);
  EXPECT_EQ(rootOf(DB_CNV).lists, read);
  EXPECT_EQ(rootOf(DB_ORG).lists, nullptr);
  EXPECT_NE(dbSearchCtsByName(DB_CNV, LK_LAYER, "Walls"), nullptr);
  EXPECT_NE(dbSearchCtsByName(DB_CNV, LK_LAYER, "Added"), nullptr);
  // Slot 0 is empty now, so there is nothing left to convert from and the start is refused. The
  // output job below still works, as it needs slot 1 only.
  EXPECT_EQ(convertDXF(logPath().c_str(), nullptr, settings.c_str()), 1);
  ASSERT_EQ(fileoutDXF("", OUTPUT_NONE, 0), 0);
  EXPECT_EQ(waitForJob().progress, 100);
}

// Each block of settings converts a fresh copy of the read drawing: the copy's
// groups are its own to change, grow and free, and freeing the database gives
// back the arena the copies took them from.
TEST_F(JobsTest, EachConversionCopyOwnsItsGroups) {
  analyse();
  int blocks = 0;
  // Runs once for each of the two blocks. Every run starts with 1 group, adds 40 with codes 1000
  // to 1039 to make 41, then deletes the one at index 1 (code 1000), which leaves 40.
  jobSteps().convertDatabase = [&] {
    ++blocks;
    Dat& walls = dbSearchCtsByName(DB_CNV, LK_LAYER, "Walls")->dats[0];
    EXPECT_EQ(int{walls.grpCount}, 1);  // as read, whatever the block before did
    ownDatGroups(walls);                // a step writing in place owns the groups first
    walls.grps[0].value.i = 7;
    for (int code = 1000; code < 1040; ++code) {
      Grp g = intGroup(code, code);
      EXPECT_EQ(dbInsert(DB_CNV, 4, &walls, walls.grpCount, &g, 1), 1);
    }
    lgcDeleteGRPs(&walls.grps, &walls.grpCount, 1, 1);
    return 0;
  };
  std::string settings = writeSettings("CMD_ALL\nCMD_ALL\n");
  ASSERT_EQ(convertDXF(logPath().c_str(), nullptr, settings.c_str()), 0);
  EXPECT_EQ(waitForJob().progress, 100);
  EXPECT_EQ(blocks, 2);
  const Dat& read = dbSearchCtsByName(DB_ORG, LK_LAYER, "Walls")->dats[0];
  ASSERT_EQ(int{read.grpCount}, 1);
  // Still the 3 from SetUp, although both blocks wrote 7 into their own copy.
  EXPECT_EQ(int{read.grps[0].value.i}, 3);
  const Dat& converted = dbSearchCtsByName(DB_CNV, LK_LAYER, "Walls")->dats[0];
  ASSERT_EQ(int{converted.grpCount}, 40);
  EXPECT_EQ(int{converted.grps[0].value.i}, 7);
  // With code 1000 deleted, index 1 holds 1001 and index 39 the last code, 1039.
  EXPECT_EQ(int{converted.grps[1].code}, 1001);
  EXPECT_EQ(int{converted.grps[39].code}, 1039);
  // The references read and converted point into the database, so they must not be used after this
  // call.
  ASSERT_EQ(dbAllFree(), 0);
  std::size_t live = 0, mapped = 0;
  arenaStats(kComponentArena, live, mapped);
  EXPECT_EQ(live, 0u);
  EXPECT_LE(mapped, std::size_t{256} << 10) << "at most the small chunk kept for the next drawing";
}

TEST_F(JobsTest, AFailedConversionResetsSlotOne) {
  analyse();
  // A nonzero result reports failure here. The layer added before it must vanish with the rest of
  // slot 1, so a half-done conversion is never left to be written out.
  jobSteps().convertDatabase = [] {
    addRecord(DB_CNV, LK_LAYER, "Half", DT_LAYER, 0);
    return 1;
  };
  std::string settings = writeSettings("CMD_ALL\n");
  // The start still returns 0, since the step fails later on the job's thread.
  ASSERT_EQ(convertDXF(logPath().c_str(), nullptr, settings.c_str()), 0);
  EngineStat s = waitForJob();
  EXPECT_EQ(s.progress, -1);
  EXPECT_EQ(dbSearchCtsByName(DB_CNV, LK_LAYER, "Half"), nullptr);
  EXPECT_EQ(engine().conversionBuilt, 0);
  EXPECT_CP932_CONTAINS(log(), "＝＝　変換中止　＝＝");
}

TEST_F(JobsTest, OutputTypesOfTheHeaderReachTheirWriters) {
  analyse();
  int dwg = 0;
  // The incremented count doubles as the result: 1 on the first call, which a writer returns for
  // success. The conversion step uses the opposite sense, 0 for success.
  jobSteps().writeDwg = [&](const char*) { return ++dwg; };
  ASSERT_EQ(fileoutDXF((home.data() / "out.dwg").string().c_str(), OUTPUT_DWG, 0), 0);
  EXPECT_EQ(waitForJob().progress, 100);
  EXPECT_EQ(dwg, 1);
}

TEST_F(JobsTest, OutputWithoutFileAndViewerOutput) {
  analyse();
  ASSERT_EQ(fileoutDXF((home.data() / "out.dxf").string().c_str(), OUTPUT_NONE, 0), 0);
  EngineStat s = waitForJob();
  EXPECT_EQ(s.progress, 100);
  EXPECT_EQ(s.jobKind, JOB_OUTPUT);
  // Without a file to write, the message stays the one set when the output job started.
  EXPECT_CP932_EQ(s.message, "出力エンジン起動");
  EXPECT_FALSE(qbase::PathExists((home.data() / "out.dxf").string()));

  // Viewer output converts a copy by VIEWER.TRN and puts slot 1 back.
  std::ofstream(home.program() / "VIEWER.TRN") << "CMD_ALL\nORG_VER\n4\n";
  ASSERT_EQ(allInit(), 1);  // takes the program folder of this home
  // allInit dropped the drawing made in SetUp, so it is built again before the next read.
  createRoot();
  addRecord(DB_CNV, LK_LAYER, "Walls", DT_LAYER, 0x30);
  // These are the caller's own settings. The viewer file has no RTH_PATH, so the path seen by the
  // writer shows that it is carried over from here.
  ASSERT_EQ(readSettingsFile(writeSettings("CMD_ALL\nRTH_PATH\n/fonts/\n").c_str()), 1);
  analyse();
  int viewerVersion = 0;
  std::string rthPath;
  bool sawConverted = false;
  jobSteps().convertDatabase = [] {
    addRecord(DB_CNV, LK_LAYER, "ViewerOnly", DT_LAYER, 0);
    return 0;
  };
  // Records what is in force while the file is written: ORG_VER 4 from VIEWER.TRN, the caller's
  // font path and the converted copy in slot 1. After the job the extra layer is gone again.
  jobSteps().writeDxf = [&](const char*) {
    viewerVersion = currentSettings().ORG_VER;
    rthPath = currentSettings().RTH_PATH;
    sawConverted = dbSearchCtsByName(DB_CNV, LK_LAYER, "ViewerOnly") != nullptr;
    return 1;
  };
  ASSERT_EQ(fileoutDXF("view.dxf", 1, 1), 0);
  s = waitForJob();
  EXPECT_EQ(s.progress, 100);
  EXPECT_CP932_EQ(s.message, "DXF出力エンジン正常終了");
  EXPECT_EQ(viewerVersion, 4);
  EXPECT_EQ(rthPath, "/fonts/");
  EXPECT_TRUE(sawConverted);
  EXPECT_EQ(dbSearchCtsByName(DB_CNV, LK_LAYER, "ViewerOnly"), nullptr);
  EXPECT_EQ(engine().crlfOutput, 1);

  std::filesystem::remove(home.program() / "VIEWER.TRN");
  // The settings file is looked for inside the job, so the start is accepted and its absence shows
  // in the final status.
  ASSERT_EQ(fileoutDXF("view.dxf", 1, 0), 0);
  s = waitForJob();
  EXPECT_EQ(s.progress, -1);
  EXPECT_EQ(std::string(s.message).find("？ ビューア用設定ファイル「"), 0u);
}

TEST_F(JobsTest, VersionCheckReadsIntoSlotZeroAndWritesNoLog) {
  // Stands in for the reader: it creates the root itself, puts the version variable into slot 0
  // and returns 1 for success.
  jobSteps().dxfRead = [](const char*, int fromTemp) {
    EXPECT_EQ(fromTemp, 0);
    dbCreateRoot();
    Grp acadver = textGroup(1, "AC1015");
    dbAddHeaderVariable(DB_ORG, "$ACADVER", &acadver, 1);
    appendLog("＊ never written");
    return 1;
  };
  std::string path = (home.data() / "drawing.dxf").string();
  ASSERT_EQ(checkAcadVersion(path.c_str()), 0);
  EngineStat s = waitForJob();
  EXPECT_EQ(s.progress, 100);
  EXPECT_EQ(s.versionIndex, 8);
  EXPECT_EQ(s.jobKind, JOB_VERSION_CHECK);
  EXPECT_STREQ(s.inputPath, path.c_str());
  EXPECT_NE(dbGetHeaderVarValue(DB_ORG, "$ACADVER", 1), nullptr);
  // A version check stops short of the second repair pass.
  EXPECT_EQ(repairPass2Calls, 0);
  // Sets a known version by hand, which then takes the place of the 8 reported above.
  // getEngineStat also accepts null and returns just the version index.
  db().versionKnown = true;
  db().versionIndex = DXF_R14;
  EXPECT_EQ(getEngineStat(nullptr), DXF_R14);
  getEngineStat(&s);
  EXPECT_EQ(s.versionIndex, DXF_R14);
}

TEST_F(JobsTest, TheCallerSeesTheProgressOfARunningStep) {
  std::atomic<bool> seen{false};
  jobSteps().repairPass1 = [&] {
    status().setProgress(0);
    status().setProgress(55);
    entered = true;
    // Keeps the step at 55 until the test has read the status; otherwise later steps could move
    // the progress on first.
    waitUntil(seen);
    return 0;
  };
  ASSERT_EQ(analyzeDXF(nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(waitUntil(entered));
  EngineStat s;
  getEngineStat(&s);
  EXPECT_EQ(s.progress, 55);
  EXPECT_EQ(s.finished, 0);
  EXPECT_CP932_EQ(s.message, "解析エンジン起動");
  seen = true;
  s = waitForJob();
  EXPECT_EQ(s.progress, 100);
  EXPECT_CP932_EQ(s.stepCaption, "データベース情報集計中 ...");
}

TEST_F(JobsTest, AnInputFileIsReadIntoAFreshEngine) {
  std::string readPath;
  // The step checks that slot 1 is empty when the file is read, so the drawing from SetUp cannot
  // be mistaken for the one read from the file.
  jobSteps().dxfRead = [&](const char* path, int fromTemp) {
    readPath = path;
    EXPECT_EQ(fromTemp, 0);
    EXPECT_EQ(rootOf(DB_CNV).lists, nullptr);  // the caller's drawing went with allInit
    dbCreateRoot();
    addRecord(DB_ORG, LK_LAYER, "FromFile", DT_LAYER, 0x40);
    return 1;
  };
  std::string input = (home.data() / "in.dxf").string();
  ASSERT_EQ(analyzeDXF(logPath().c_str(), input.c_str(), nullptr), 0);
  EngineStat s = waitForJob();
  EXPECT_EQ(s.progress, 100);
  EXPECT_EQ(readPath, input);
  EXPECT_STREQ(s.inputPath, input.c_str());
  EXPECT_NE(dbSearchCtsByName(DB_CNV, LK_LAYER, "FromFile"), nullptr);  // slot 1 set from slot 0
  std::string text = log();
  EXPECT_CP932_CONTAINS(text, "読み込みログ (" + input + ")");
  EXPECT_CP932_CONTAINS(text, "＝＝　読み込みのメッセージ　＝＝\r\n\r\n");
  EXPECT_CP932_CONTAINS(text, "＝＝　読み込みを完了しました　＝＝");

  // For the reader 0 means failure. The drawing read before is gone as well, so no older database
  // remains in slot 0.
  jobSteps().dxfRead = [](const char*, int) { return 0; };
  ASSERT_EQ(analyzeDXF(logPath().c_str(), input.c_str(), nullptr), 0);
  s = waitForJob();
  EXPECT_EQ(s.progress, -1);
  EXPECT_EQ(rootOf(DB_ORG).lists, nullptr);
  EXPECT_CP932_CONTAINS(log(), "＝＝　読み込み中止　＝＝");
}

TEST_F(JobsTest, ADwgInputIsReadThroughATemporaryDxfFile) {
  std::string temp = (home.data() / "ENG00000.DXF").string();
  std::string readPath;
  // Decides by itself that the input is a DWG, so no such file has to exist on disk.
  jobSteps().isDwgFile = [](const char*) { return 1; };
  // Hands the name of the temporary file back through the string. The job then reads from there,
  // passes 1 for fromTemp and deletes the file when done.
  jobSteps().dwgToDxf = [&](const char*, std::string& dxf) {
    std::ofstream(temp) << "0\nEOF\n";
    dxf = temp;
    return 1;
  };
  jobSteps().dxfRead = [&](const char* path, int fromTemp) {
    readPath = path;
    EXPECT_EQ(fromTemp, 1);
    dbCreateRoot();
    return 1;
  };
  ASSERT_EQ(analyzeDXF(nullptr, (home.data() / "in.dwg").string().c_str(), nullptr), 0);
  EngineStat s = waitForJob();
  EXPECT_EQ(s.progress, 100);
  EXPECT_EQ(readPath, temp);
  EXPECT_FALSE(qbase::PathExists(temp));
  EXPECT_EQ(engine().dwgInput, 1);

  // A read that leaves by a fatal exit leaves no temporary copy either.
  jobSteps().dxfRead = [](const char*, int) -> int { throw FatalExit{kFatalNoMemory}; };
  // The converter from above is still installed and writes the temporary file again before the
  // read throws, so its absence afterwards shows that the fatal path cleans up too.
  ASSERT_EQ(analyzeDXF(nullptr, (home.data() / "in.dwg").string().c_str(), nullptr), 0);
  s = waitForJob();
  EXPECT_EQ(s.progress, -1);
  EXPECT_FALSE(qbase::PathExists(temp));

  // With no temporary file to read, the job fails and the analysis does not count as built.
  jobSteps().dwgToDxf = [](const char*, std::string&) { return 0; };
  ASSERT_EQ(analyzeDXF(nullptr, (home.data() / "in.dwg").string().c_str(), nullptr), 0);
  s = waitForJob();
  EXPECT_EQ(s.progress, -1);
  EXPECT_EQ(engine().analysisBuilt, 0);
}

TEST_F(JobsTest, ADrawingHardToRepairIsConvertedToTheFallbackVersion) {
  ASSERT_EQ(readSettingsFile(writeSettings("CMD_ALL\nVER_DOWN\n3\n").c_str()), 1);
  // Reports the drawing as hard to repair twice in one pass. The read job must still convert only
  // once.
  jobSteps().repairPass1 = [] {
    currentSettings().ORG_VER = DXF_R14;
    appendLog("＊ 12行目のグループコード「x」以降の行が不正のため、ファイルの強制終了とみなします。");
    markRepairDifficult();
    appendLog("＊ a later damage");
    markRepairDifficult();
    return 0;
  };
  int conversions = 0;
  jobSteps().convertDatabase = [&] {
    ++conversions;
    return 0;
  };
  EngineStat s = analyse();
  EXPECT_EQ(s.progress, 100);
  // The conversion runs as part of the read; the test never starts a convert job.
  EXPECT_EQ(conversions, 1);
  EXPECT_EQ(currentSettings().CNV_VER, DXF_R12J);
  EXPECT_EQ(currentSettings().VER_CNV, 1);
  EXPECT_CP932_CONTAINS(log(), "＊ DXFバージョン R14 としての修復が困難なため、R12J に変換して出力します。");
  // The status message says so in one line; the first damage, too long for the
  // field beside it, is left to the log rather than cut mid-sentence.
  EXPECT_CP932_EQ(s.message, "解析エンジン正常終了 ： R14 の修復困難により R12J に変換");
}

TEST(EngineVersion, Text) {
  char buf[64];
  getEngineVersion(buf, sizeof buf);
  EXPECT_STREQ(buf, "DXF Vorrin4.18 Engine (OEM 2002/01/16)");
  char small[8];
  // Eight bytes hold seven characters and the terminator, so a long text is cut and still ends
  // properly.
  getEngineVersion(small, sizeof small);
  EXPECT_STREQ(small, "DXF Vor");
}

}  // namespace
}  // namespace tessaly::testing
