// The two passes as fixed sequences of steps: order, progress, stop points.
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

// Puts spies in the table of repair steps and checks in which order, on which slot and at which
// progress the two passes call them, and how a read ends when a step stops the engine or is
// missing. Each spy hands its name to seen, which adds the progress of that moment and can stop
// the engine there. RepairPasses calls the passes directly, while RepairJob lets a whole read job
// reach the first one. The second pass works on DB_CNV, so a test has to copy the drawing there
// beforehand.
class RepairPasses : public RepairTest {
 protected:
  void SetUp() override {
    RepairTest::SetUp();
    installSpies();
  }
  // The lambdas hold a pointer to the fixture, so these entries may be called only while the test
  // object lives. Calling this again overwrites the entries, which RepairJob relies on.
  void installSpies() {
    RepairSteps& s = repairSteps();
    s.replaceSpecialChars = [this](int slot, int mode, int version) {
      EXPECT_EQ(slot, DB_ORG);
      EXPECT_EQ(mode, 0);
      EXPECT_EQ(version, 7);
      seen("replaceSpecialChars");
    };
    s.checkTableRecords = rule("checkTableRecords");
    s.repairHeaderVariables = rule("repairHeaderVariables");
    s.repairClasses = rule("repairClasses");
    s.repairBlockDefinitions = rule("repairBlockDefinitions");
    s.repairEntities = rule("repairEntities");
    s.downgradeDatabase = [this](int, int, int) { seen("downgradeDatabase"); };
    s.convertInsertsBySettings = [this] { seen("convertInsertsBySettings"); };
    s.sweepUnusedBlocks = [this](int, int, int) { seen("sweepUnusedBlocks"); };
    s.sweepUnusedRecords = [this](int, int, int) {
      seen("sweepUnusedRecords");
      // Answers 1 while rounds are left and then 0, which ends the sweeping: a sweepRounds of 2
      // gives 1, then 0, so two rounds. The default of 0 gives 0 at once.
      return --sweepRounds > 0 ? 1 : 0;
    };
    s.repairHandlesAndDictionaries = [this](int, int, int) { seen("repairHandlesAndDictionaries"); };
  }
  // Marks a call with its slot and quiet flag. A quiet checkTableRecords on DB_CNV is noted as
  // checkTableRecords/1q, and seen adds the progress, such as @35.
  std::function<void(int, int)> rule(const char* name) {
    return [this, name](int slot, int quiet) {
      seen(std::string(name) + (slot == DB_ORG ? "/0" : "/1") + (quiet ? "q" : ""));
    };
  }
  void seen(const std::string& step) {
    EngineStat s{};
    getEngineStat(&s);
    steps.push_back(step + "@" + std::to_string(s.progress));
    // Searching backwards from position 0 can match just at the beginning, so stopAt may be the
    // bare name without slot and progress.
    if (step.rfind(stopAt, 0) == 0) stopEngine();
  }

  std::vector<std::string> steps;
  // No step name begins with a hyphen, so nothing stops by default. An empty text would match
  // every step.
  std::string stopAt = "-";
  int sweepRounds = 0;
};

const std::string kSmall = drawing("AC1009", "", "", dxfText({"0|LINE|8|0|10|0|20|0|11|1|21|1"}));

TEST_F(RepairPasses, TheFirstPassRunsItsRulesInOrderWithTheirProgress) {
  load(kSmall);
  repairPass1();
  EXPECT_EQ(steps,
            (std::vector<std::string>{"replaceSpecialChars@20", "checkTableRecords/0@57", "repairHeaderVariables/0@60",
                                      "repairClasses/0@65", "repairBlockDefinitions/0@70", "repairEntities/0@80"}));
  EngineStat s{};
  getEngineStat(&s);
  EXPECT_EQ(s.progress, 100);
  EXPECT_STREQ(s.stepCaption, "データベース修復中（第１次）...");
  EXPECT_EQ(db().nameLengthLimit, 31);
  // The spies append to the list, so it is emptied before the pass runs again.
  steps.clear();
  currentSettings().OEMSPEC = 1;
  repairPass1();
  EXPECT_EQ(steps.front(), "checkTableRecords/0@57") << "OEMSPEC 1 keeps the special characters";
}

TEST_F(RepairPasses, TheSecondPassRepairsForTheTargetAndSweepsUntilNothingGoes) {
  load(kSmall);
  dbRestore(DB_CNV, DB_ORG);
  // The standard linetypes are deliberately scattered: the R12J run shows that they stay so, the
  // R14 run below that they move to the front before A.
  for (const char* n : {"A", "BYBLOCK", "CONTINUOUS", "BYLAYER"}) addRecord(DB_CNV, LK_LTYPE, n, DT_LTYPE, 0);
  for (const char* n : {"X", "STANDARD"}) addRecord(DB_CNV, LK_STYLE, n, DT_STYLE, 0);
  currentSettings().CNV_VER = DXF_R12J;
  currentSettings().DEL_UNUSED_TBL = 1;
  sweepRounds = 2;
  repairPass2(1);
  EXPECT_EQ(steps,
            (std::vector<std::string>{
                "convertInsertsBySettings@30", "checkTableRecords/1q@35", "repairHeaderVariables/1q@40",
                "repairClasses/1q@50", "repairBlockDefinitions/1q@52", "repairEntities/1q@55", "downgradeDatabase@70",
                "sweepUnusedBlocks@85", "sweepUnusedRecords@85", "sweepUnusedBlocks@85", "sweepUnusedRecords@85"}));
  EXPECT_EQ(names(DB_CNV, LK_LTYPE), (std::vector<std::string>{"A", "BYBLOCK", "CONTINUOUS", "BYLAYER"}))
      << "R12J keeps the linetype order";
  EXPECT_EQ(names(DB_CNV, LK_STYLE), (std::vector<std::string>{"STANDARD", "X"}));
  EXPECT_EQ(std::string(strText(dbGetHeaderVarValue(DB_CNV, "$ACADVER", 1)->value.i)), "AC1009");

  // The second run goes on with DB_CNV as the first left it. OEMSPEC 1 leaves out the five rule
  // steps and DEL_UNUSED_TBL 0 the sweeps. For R14 the handles are repaired and nothing is
  // downgraded, the reverse of R12J.
  steps.clear();
  currentSettings().CNV_VER = DXF_R14;
  currentSettings().DEL_UNUSED_TBL = 0;
  currentSettings().OEMSPEC = 1;
  repairPass2(1);
  EXPECT_EQ(steps, (std::vector<std::string>{"convertInsertsBySettings@30", "repairHandlesAndDictionaries@90"}));
  EXPECT_EQ(names(DB_CNV, LK_LTYPE), (std::vector<std::string>{"BYBLOCK", "BYLAYER", "CONTINUOUS", "A"}));
}

TEST_F(RepairPasses, TableRecordsACallerBuiltTakeTheirTypeFromGroupZero) {
  load(kSmall);
  // With DT_NONE, group 0 has to tell that this is a layer. checkTableRecords is a spy here and
  // repairs nothing, so the type checked below comes from the pass itself.
  addRecord(
      DB_ORG, LK_LAYER, "WALL", DT_NONE, 0,
      {textGroup(0, "LAYER"), textGroup(2, "WALL"), intGroup(70, 0), intGroup(62, 3), textGroup(6, "CONTINUOUS")});
  repairPass1();
  Dat& wall = dbSearchCtsByName(DB_ORG, LK_LAYER, "WALL")->dats[0];
  EXPECT_EQ(wall.type, DT_LAYER);
  EXPECT_EQ(lgcGetIVal(componentField(wall, 62), 0), 3);
}

// Runs the spies inside a real read job, so that a stop or an error is seen as the caller of
// analyzeDXF sees it, in the final status and the log.
class RepairJob : public RepairPasses {
 protected:
  void SetUp() override {
    RepairPasses::SetUp();
    engine().logRequested = 0;
    installDxfReader();
    installRepairPasses();
    installSpies();  // in place of the rules the passes installed
    jobSteps().loadRthFiles = [] {};
  }
  EngineStat read() {
    std::string input = writeFile("job.dxf", kSmall);
    // The result 0 just says that the job was accepted. How it ended is known after waitForJob,
    // and the recorded steps should be looked at no earlier.
    EXPECT_EQ(analyzeDXF(path("read.log").c_str(), input.c_str(), nullptr), 0);
    return waitForJob();
  }
};

TEST_F(RepairJob, AStopAtAnyStepEndsTheReadByUserCommand) {
  for (const char* step : {"replaceSpecialChars", "checkTableRecords", "repairHeaderVariables", "repairClasses",
                           "repairBlockDefinitions", "repairEntities"}) {
    SCOPED_TRACE(step);
    // Emptied for each round, so that steps.back() below is the last step of this read and not of
    // the one before.
    steps.clear();
    stopAt = step;
    EngineStat s = read();
    EXPECT_EQ(s.progress, -1);
    EXPECT_STREQ(s.message, "読み込み・修復の中止 ： ユーザー命令");
    EXPECT_EQ(steps.back().rfind(step, 0), 0u) << "no step runs after the stop";
    EXPECT_EQ(rootOf(DB_ORG).lists, nullptr) << "the database is freed";
  }
}

TEST_F(RepairJob, AMissingRuleStepEndsTheReadWithAnInnerError) {
  // Has to come after SetUp, which fills this entry with a spy. An empty entry must end the job
  // with progress -1 and a log line naming the step, not be passed over.
  repairSteps().repairClasses = nullptr;
  EngineStat s = read();
  EXPECT_EQ(s.progress, -1);
  std::string log = qbase::ReadWholeFile(path("read.log")).value_or("");
  EXPECT_NE(log.find("??? Engine inner error : repairClasses is not available"), std::string::npos);
}

}  // namespace
}  // namespace tessaly::testing
