/*
 * Checks how a conversion behaves when its steps are stubs: which steps are called, in what order
 * and at what progress, and what is left in slot 1. The first fixture goes through the job
 * interface: it reads a one-layer drawing, writes a settings file, starts convertDXF and waits for
 * the end status. The second calls convertDatabase directly on a small drawing and compares the
 * list of recorded calls with the expected one. The step tables outlive a single test, so a hook
 * set here has to be taken out again when the test ends.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "base/memory.h"
#include "base/settings.h"
#include "convert/job.h"
#include "convert/steps.h"
#include "explode/steps.h"
#include "qbase/cp932_assert.h"
#include "qbase/files.h"
#include "tests/engine_fixture.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

// A drawing (one layer) read through the read job with the repair passes
// stubbed, ready for conversion jobs.
class ConvertJobTest : public EngineTest {
 protected:
  // The layer goes in before the read job runs, because the failing conversions below are expected
  // to hand slot 1 back with "Walls" still in it. Both repair passes return 0 without touching the
  // drawing, so the tests depend on the conversion job alone.
  void SetUp() override {
    EngineTest::SetUp();
    createRoot();
    addRecord(DB_CNV, LK_LAYER, "Walls", DT_LAYER, 0x30, {intGroup(62, 3)});
    JobSteps& steps = jobSteps();
    steps.loadRthFiles = [] {};
    steps.repairPass1 = [] { return 0; };
    steps.repairPass2 = [](int) { return 0; };
    explodeSteps() = ExplodeSteps{};  // each test installs what it needs
    ASSERT_EQ(analyzeDXF(logPath().c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(waitForJob().progress, 100);
  }
  void TearDown() override {
    explodeSteps() = ExplodeSteps{};
    EngineTest::TearDown();
  }
  std::string logPath() const { return (home.data() / "dxfcv.log").string(); }
  std::string log() const { return qbase::ReadWholeFile(logPath()).value_or(""); }
  // Runs one whole conversion job and returns its end status. A progress of 100 means it finished
  // and -1 that it was aborted. The 0 expected from convertDXF only says that the job was started.
  // EXPECT is used because ASSERT needs a function that returns void.
  EngineStat convert(const std::string& settings) {
    std::string path = (home.data() / "dxfcv.chg").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the job opens the file.
    std::ofstream(path, std::ios::binary) << settings;
    EXPECT_EQ(convertDXF(logPath().c_str(), nullptr, path.c_str()), 0);
    return waitForJob();
  }
};

TEST_F(ConvertJobTest, AnExplosionNobodyInstalledEndsTheJobByName) {
  // The layer is added before the missing step is asked for, so slot 1 is already changed when the
  // job aborts. Its absence afterwards shows that slot 1 was put back and not merely left alone.
  jobSteps().convertDatabase = [] {
    addRecord(DB_CNV, LK_LAYER, "HalfDone", DT_LAYER, 0);
    // explodeHatch is empty after SetUp, so requireStep ends the job here. Neither the call with
    // these arguments nor the return below is reached.
    requireStep(explodeSteps().explodeHatch, "explodeHatch")(DB_CNV, LK_ENTITIES, 0, 0, 1);
    return 0;
  };
  EngineStat s = convert("CMD_ALL\n");
  EXPECT_EQ(s.progress, -1);
  // The status message joins the abort caption and the reason in one string, while the log holds
  // them as two separate texts, checked at the end of the test.
  EXPECT_CP932_EQ(s.message, "変換の中止 ： 続行不能 ： explodeHatch is not available");
  EXPECT_EQ(engine().conversionBuilt, 0);
  EXPECT_EQ(dbSearchCtsByName(DB_CNV, LK_LAYER, "HalfDone"), nullptr);
  EXPECT_NE(dbSearchCtsByName(DB_CNV, LK_LAYER, "Walls"), nullptr);
  std::string text = log();
  EXPECT_CP932_CONTAINS(text, "??? Engine inner error : explodeHatch is not available");
  EXPECT_CP932_CONTAINS(text, "＝＝　変換の中止 ： 続行不能　＝＝");
}

// The conversion job with the real step sequence: a step switched on that
// nobody installed fails the job by name and leaves slot 1 as slot 0.
TEST_F(ConvertJobTest, ASwitchedOnStepNobodyInstalledFailsTheConversion) {
  // This test empties convertSteps, and the fixture's TearDown resets only the explode steps, so
  // both tables are saved here and put back by hand.
  const ConvertSteps savedConvert = convertSteps();
  const RepairSteps savedRepair = repairSteps();
  installConversionJob();
  convertSteps() = ConvertSteps{};
  // The block kind matters. A CMD_ALL block reaches applyLtscaleOverride at progress 2, and with
  // every step empty that would be the name reported. A CMD_PART block does not call it, so
  // sortLayers is the first missing step.
  EngineStat s = convert("CMD_PART\nLAY_SORT\n1\n");
  EXPECT_EQ(s.progress, -1);
  EXPECT_CP932_CONTAINS(log(), "??? Engine inner error : sortLayers is not available");
  EXPECT_NE(dbSearchCtsByName(DB_CNV, LK_LAYER, "Walls"), nullptr);
  // The checks above are all EXPECTs, so a failed one still gets here. An ASSERT between the
  // saving and this line would return early and leave the emptied table to later tests.
  convertSteps() = savedConvert;
  repairSteps() = savedRepair;
}

// Viewer output converts by VIEWER.TRN and then puts back the caller's settings
// and slot 1, also when the viewer conversion ends through the fatal exit.
TEST_F(ConvertJobTest, ViewerOutputPutsBackTheSettingsAndSlotOne) {
  // Sets two decimals against the five of the caller's settings below, so that the value seen
  // during the viewer conversion tells which block was in force. The file has to exist in the
  // program folder before the output job looks for it.
  std::ofstream(home.program() / "VIEWER.TRN") << "CMD_ALL\nCNV_VER\n3\nDECIMAL_NUM\n2\n";
  ASSERT_EQ(allInit(), 1);  // takes the program folder of this home
  createRoot();
  addRecord(DB_CNV, LK_LAYER, "Walls", DT_LAYER, 0x30);
  ASSERT_EQ(analyzeDXF(logPath().c_str(), nullptr, nullptr), 0);
  ASSERT_EQ(waitForJob().progress, 100);
  for (bool fatal : {false, true}) {
    SCOPED_TRACE(fatal);
    // Replaces the hook left by the previous round, which refers to that round's viewerDecimals, a
    // variable that no longer exists. It also lets the caller's own conversion succeed before the
    // viewer output starts.
    jobSteps().convertDatabase = [] { return 0; };
    EngineStat s = convert("CMD_ALL\nDECIMAL_NUM\n5\n");
    ASSERT_EQ(s.progress, 100);
    int viewerDecimals = 0;
    // Notes the settings in force and changes slot 1 before it can fail, so both rounds have
    // something to undo: the layer "ViewerOnly" and the settings with two decimals.
    jobSteps().convertDatabase = [&] {
      viewerDecimals = currentSettings().DECIMAL_NUM;
      addRecord(DB_CNV, LK_LAYER, "ViewerOnly", DT_LAYER, 0);
      if (fatal) stepNotAvailable("explodeHatch");
      return 0;
    };
    // Reports success without writing a file, as only the state left behind is of interest.
    jobSteps().writeDxf = [](const char*) { return 1; };
    ASSERT_EQ(fileoutDXF((home.data() / "view.dxf").string().c_str(), OUTPUT_VIEWER, 0), 0);
    s = waitForJob();
    EXPECT_EQ(s.progress, fatal ? -1 : 100);
    EXPECT_EQ(viewerDecimals, 2);
    EXPECT_EQ(dbSearchCtsByName(DB_CNV, LK_LAYER, "ViewerOnly"), nullptr);
    EXPECT_NE(dbSearchCtsByName(DB_CNV, LK_LAYER, "Walls"), nullptr);
    // A count of 1 shows that the viewer's block was not kept beside the caller's. The stored
    // block and currentSettings() are checked separately, since the current settings could still
    // refer to the viewer's values after the stored block is back.
    ASSERT_EQ(engine().settings.count, 1);
    EXPECT_EQ(engine().settings.blocks[0].DECIMAL_NUM, 5);
    EXPECT_EQ(currentSettings().DECIMAL_NUM, 5);
  }
}

std::string num(int v) { return std::to_string(v); }

// convertDatabase on a small drawing in slot 1, with every step it calls
// replaced by a spy that records "name(int arguments)@progress".
class ConvertDatabaseTest : public RepairTest {
 protected:
  // The tables are saved after the base set-up and before the first spy goes in, so the saved
  // copies hold no spy. A step that convertDatabase comes to call needs a spy here too, or the
  // tests that compare whole call lists will not see it.
  void SetUp() override {
    RepairTest::SetUp();
    savedRepair_ = repairSteps();
    savedConvert_ = convertSteps();
    savedExplode_ = explodeSteps();
    ConvertSteps& c = convertSteps();
    spy(c.addLinetypesFromSettings, "addLinetypesFromSettings");
    spy(c.addLayersFromSettings, "addLayersFromSettings");
    spy(c.addStylesFromSettings, "addStylesFromSettings");
    spy(c.renameOrReassignLinetypes, "renameOrReassignLinetypes");
    spy(c.renameOrReassignLayers, "renameOrReassignLayers");
    spy(c.renameOrReassignStyles, "renameOrReassignStyles");
    spy(c.reassignFontsAll, "reassignFontsAll");
    spy(c.setFontsByStyle, "setFontsByStyle");
    spy(c.reassignColours, "reassignColours");
    spy(c.assignLayerByCategory, "assignLayerByCategory");
    spy(c.assignColourByCategory, "assignColourByCategory");
    spy(c.applyLtscaleOverride, "applyLtscaleOverride");
    spy(c.sortLayers, "sortLayers");
    spy(c.selectSpace, "selectSpace");
    spy(c.unfitTexts, "unfitTexts");
    spy(c.magnifyTexts, "magnifyTexts");
    spy(c.adjustTextWidths, "adjustTextWidths");
    spy(c.ensureTextStyles, "ensureTextStyles");
    spy(c.createDerivedStyles, "createDerivedStyles");
    spy(c.convertProperties, "convertProperties");
    spy(c.selectFigures, "selectFigures");
    spy(c.convertSingleFigures, "convertSingleFigures");
    spy(c.convertSingleFiguresLate, "convertSingleFiguresLate");
    spy(c.markDimensionBlocks, "markDimensionBlocks");
    spy(c.combineSpaces, "combineSpaces");
    ExplodeSteps& e = explodeSteps();
    spy(e.applyPitchChanges, "applyPitchChanges");
    spy(e.reconstructDimensions, "reconstructDimensions");
    spy(e.convertDimensionsBySettings, "convertDimensionsBySettings");
    spy(e.convertByToDirect, "convertByToDirect");
    spy(e.explodeReferences, "explodeReferences");
    spy(e.explodeMtext, "explodeMtext");
    RepairSteps& r = repairSteps();
    spy(r.replaceSpecialChars, "replaceSpecialChars");
    spy(r.downgradeDatabase, "downgradeDatabase");
    // This hook gets a pointer to the records and no list kind, so the generic spy would record
    // just its name. The kind is found by comparing the pointer with the start of slot 1's BLOCK
    // records; any other pointer counts as ENTITIES.
    r.dimensionToInsert = [this](Cts* records, int record, int dat) {
      const int kind = records == listAt(DB_CNV, LK_BLOCK).records ? LK_BLOCK : LK_ENTITIES;
      record_("dimensionToInsert(" + num(kind) + "," + num(record) + "," + num(dat) + ")");
    };
    load(drawing("AC1015", kTables, kBlocks, kEntities));
    dbRestore(DB_CNV, DB_ORG);
  }
  // The spies hold this fixture's address and append to its call list, so they must be out of the
  // tables before the fixture is destroyed.
  void TearDown() override {
    convertSteps() = savedConvert_;
    explodeSteps() = savedExplode_;
    RepairTest::TearDown();
    repairSteps() = savedRepair_;
  }

  template <class R, class... A>
  void spy(std::function<R(A...)>& hook, const char* name) {
    // Arguments are written only when there are some and all are int; otherwise the name stands
    // alone. Each argument is followed by a comma and the last comma becomes the closing bracket:
    // 1, 1, 3 gives "(1,1,3," and then "(1,1,3)". Without the size check an empty list would turn
    // the opening bracket into ")". R() returns zero for a number and is also valid for void.
    hook = [this, name](A... args) -> R {
      std::string call = name;
      if constexpr (sizeof...(A) > 0 && (std::is_same_v<A, int> && ...)) {
        call += "(";
        ((call += num(args) + ","), ...);
        call.back() = ')';
      }
      record_(call);
      return R();
    };
  }
  // Progress is read at the moment of the call, so comparing the list checks the order and the
  // progress values together.
  void record_(const std::string& call) { calls.push_back(call + "@" + num(status().progress())); }

  void settings(const std::string& text) { ASSERT_EQ(readSettingsFile(writeFile("dxfcv.chg", text).c_str()), 1); }
  // The calls but those every block makes.
  std::vector<std::string> switchedCalls() const {
    // The name is the text before the first "(" or "@", so "replaceSpecialChars(1,1,3)@40" is
    // looked up as "replaceSpecialChars". A step added to this set disappears from every test that
    // uses switchedCalls.
    static const std::set<std::string> always = {"applyLtscaleOverride", "replaceSpecialChars", "downgradeDatabase",
                                                 "convertSingleFigures", "convertSingleFiguresLate"};
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (!always.count(c.substr(0, c.find_first_of("(@")))) out.push_back(c);
    return out;
  }
  static int recordIndex(int kind, const char* name) { return dbSearchCtsIDByName(DB_CNV, kind, name); }
  // These one-argument forms hide the base's forms that take a slot, hence the qualified calls.
  // Inside this fixture, entity and entityCount refer to slot 1.
  static Dat& entity(int index) { return RepairTest::entity(DB_CNV, index); }
  static int entityCount() { return RepairTest::entityCount(DB_CNV); }

  // The target checks below rely on these names: DASHED, Walls and Mincho exist, while names such
  // as DOTTED, None and Gothic must stay out of the tables.
  static constexpr const char* kTables =
      "  0\nTABLE\n  2\nLTYPE\n 70\n1\n  0\nLTYPE\n  2\nDASHED\n 70\n0\n  3\ndash\n 72\n65\n 73\n0\n 40\n0.0\n"
      "  0\nENDTAB\n  0\nTABLE\n  2\nLAYER\n 70\n1\n  0\nLAYER\n  2\nWalls\n 70\n0\n 62\n3\n  6\nCONTINUOUS\n"
      "  0\nENDTAB\n  0\nTABLE\n  2\nSTYLE\n 70\n1\n  0\nSTYLE\n  2\nMincho\n 70\n0\n 40\n0.0\n 41\n1.0\n"
      "  3\ntxt\n  0\nENDTAB\n";
  // A dimension block of MTEXT, LINE, MTEXT, a DIMENSION in a plain block.
  static constexpr const char* kBlocks =
      "  0\nBLOCK\n  8\n0\n  2\n*D1\n 70\n1\n 10\n0\n 20\n0\n 30\n0\n  3\n*D1\n"
      "  0\nMTEXT\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n 40\n2.5\n  1\na\n"
      "  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n1\n 31\n0\n"
      "  0\nMTEXT\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n 40\n2.5\n  1\nb\n  0\nENDBLK\n  8\n0\n"
      "  0\nBLOCK\n  8\n0\n  2\nPLAIN\n 70\n0\n 10\n0\n 20\n0\n 30\n0\n  3\nPLAIN\n"
      "  0\nDIMENSION\n  8\n0\n  2\n*D1\n 10\n0\n 20\n0\n 30\n0\n 11\n0\n 21\n0\n 31\n0\n 70\n0\n"
      " 13\n0\n 23\n0\n 33\n0\n 14\n1\n 24\n0\n 34\n0\n  0\nENDBLK\n  8\n0\n";
  // A DIMENSION with a moved text of its own, one without a type, a LINE.
  static constexpr const char* kEntities =
      "  0\nDIMENSION\n  8\nWalls\n  2\n*D1\n 10\n0\n 20\n0\n 30\n0\n 11\n0\n 21\n0\n 31\n0\n 70\n160\n  1\n<> mm\n"
      " 13\n0\n 23\n0\n 33\n0\n 14\n1\n 24\n0\n 34\n0\n"
      "  0\nDIMENSION\n  8\nWalls\n  2\n*D1\n 10\n0\n 20\n0\n 30\n0\n 11\n0\n 21\n0\n 31\n0\n"
      " 13\n0\n 23\n0\n 33\n0\n 14\n1\n 24\n0\n 34\n0\n"
      "  0\nLINE\n  8\nWalls\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n1\n 31\n0\n";

  // Shared by the spies and the tests. It grows over a whole test, so one that converts several
  // times has to clear it before each run.
  std::vector<std::string> calls;

 private:
  RepairSteps savedRepair_;
  ConvertSteps savedConvert_;
  ExplodeSteps savedExplode_;
};

TEST_F(ConvertDatabaseTest, ABlockWithoutKeysRunsOnlyTheStepsEveryBlockRuns) {
  settings("CMD_ALL\nCNV_VER\n3\n");
  EXPECT_EQ(convertDatabase(), 0);
  const std::string block = num(LK_BLOCK), entities = num(LK_ENTITIES);
  // Both figure passes handle the BLOCK list before ENTITIES, and the early pass finishes both
  // lists before the late one starts.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "applyLtscaleOverride@2", "replaceSpecialChars(1,1,3)@40", "downgradeDatabase(1,3,1)@65",
                       "convertSingleFigures(" + block + ")@70", "convertSingleFigures(" + entities + ")@70",
                       "convertSingleFiguresLate(" + block + ")@80", "convertSingleFiguresLate(" + entities + ")@80"}));
  EngineStat s;
  status().snapshot(&s);
  EXPECT_EQ(s.progress, 100);
  EXPECT_CP932_EQ(s.stepCaption, "データベース変換中 ...");
  EXPECT_CP932_EQ(s.message, "寸法線の変換");
  // The drawing was loaded as AC1015 and the downgrade step is only a spy here, so the new version
  // text must have been set by convertDatabase itself.
  EXPECT_EQ(strText(dbGetHeaderVarValue(DB_CNV, "$ACADVER", 1)->value.i), std::string("AC1009"));
  EXPECT_EQ(entityCount(), 3);
}

// COL_CNV_TRGT 3 asks for both colour steps, reassignColours at 5 and assignColourByCategory at
// 17. Each pair of _MOD and _CNV keys gives two calls of one step, first with 0 and then with 1.
// BLKCNV_MIRROR 0 adds no call, which leaves two explodeReferences passes.
TEST_F(ConvertDatabaseTest, EverySwitchRunsItsStepInOrderAtItsProgress) {
  settings(
      "CMD_ALL\nCNV_VER\n6\nLTYPE_ADD\n1\nLAY_ADD\n1\nSTYLE_ADD\n1\nLTYPE_MOD\n1\nLTYPE_CNV\n1\nLAY_MOD\n1\n"
      "LAY_CNV\n1\nCOL_CNV\n1\nCOL_CNV_TRGT\n3\nSTYLE_MOD\n1\nSTYLE_CNV\n1\nFONT_CNV\n1\nFONT_CHG\n1\n"
      "ENTI_LAY_CNV\n1\nLAY_SORT\n1\nPITCH_CHG\n1\nENTI_SEL_CNV\n1\nSPACE_CNV\n2\nDIM_CNV\n3\nDISABLE_TXTFIT\n1\n"
      "TEXT_MAGNI_TRG\n1\nADJUST_TEXTLEN\n1\nBLKCNV_GENERAL\n1\nBLKCNV_DISTORT\n2\nBLKCNV_MIRROR\n0\n"
      "SPACE_COMBINE\n1\nSTYLE_CREATE\n1\nBY_TO_DIRECT\n3\n");
  EXPECT_EQ(convertDatabase(), 0);
  const std::string block = num(LK_BLOCK), entities = num(LK_ENTITIES), insert = num(DT_INSERT);
  EXPECT_EQ(calls, (std::vector<std::string>{"addLinetypesFromSettings@0",
                                             "addLayersFromSettings@0",
                                             "addStylesFromSettings@0",
                                             "applyLtscaleOverride@2",
                                             "renameOrReassignLinetypes(0)@2",
                                             "renameOrReassignLinetypes(1)@2",
                                             "renameOrReassignLayers(0)@2",
                                             "renameOrReassignLayers(1)@2",
                                             "reassignColours@5",
                                             "renameOrReassignStyles(0)@5",
                                             "renameOrReassignStyles(1)@5",
                                             "reassignFontsAll@5",
                                             "setFontsByStyle@5",
                                             "assignLayerByCategory@10",
                                             "sortLayers@15",
                                             "assignColourByCategory@17",
                                             "applyPitchChanges@20",
                                             "selectFigures@20",
                                             "selectSpace@30",
                                             "reconstructDimensions(1)@35",
                                             "replaceSpecialChars(1,1,6)@40",
                                             "unfitTexts@40",
                                             "magnifyTexts@40",
                                             "adjustTextWidths@40",
                                             "downgradeDatabase(1,6,1)@65",
                                             "convertSingleFigures(" + block + ")@70",
                                             "convertSingleFigures(" + entities + ")@70",
                                             "explodeReferences(" + insert + ",1,1,1,0)@75",
                                             "explodeReferences(" + insert + ",2,2,0,0)@75",
                                             "convertSingleFiguresLate(" + block + ")@80",
                                             "convertSingleFiguresLate(" + entities + ")@80",
                                             "combineSpaces(1)@85",
                                             "ensureTextStyles@90",
                                             "createDerivedStyles@90",
                                             "convertByToDirect(3)@95"}));
  EXPECT_EQ(db().nameLengthLimit, 62);
}

// Step 7 by block kind: what a selection marked is removed only by a CMD_ALL
// block's figure selection; other marks are cleared before the sweep.
TEST_F(ConvertDatabaseTest, OnlyAFigureSelectionRemovesWhatItMarked) {
  struct Case {
    const char* settings;
    const char* step;  // the step that marks the LINE, or null
    int entitiesLeft;
  };
  const Case cases[] = {{"CMD_ALL\nCNV_VER\n6\nATR_SEL_CNV\n1\n", "selectFigures", 2},
                        {"CMD_ALL\nCNV_VER\n6\nENTI_SEL_CNV\n1\n", "selectFigures", 2},
                        {"CMD_PART\nCNV_VER\n6\nATR_SEL_CNV\n1\n", "convertProperties", 3},
                        {"CMD_ALL\nCNV_VER\n6\n", nullptr, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // Loaded afresh for each case, since an earlier case may have removed the LINE that entity(2)
    // refers to.
    load(drawing("AC1015", kTables, kBlocks, kEntities));
    dbRestore(DB_CNV, DB_ORG);
    entity(2).deleteMark = 1;  // a stale mark no step set
    // Both hooks set the same mark on the LINE, so the differing results come only from the block
    // kind and its keys. With selectFigures in a CMD_ALL block the LINE goes and 2 remain; with
    // convertProperties in a CMD_PART block all 3 stay.
    auto mark = [] { entity(2).deleteMark = 1; };
    convertSteps().selectFigures = mark;
    convertSteps().convertProperties = mark;
    settings(c.settings);
    calls.clear();
    EXPECT_EQ(convertDatabase(), 0);
    EXPECT_EQ(entityCount(), c.entitiesLeft);
    EXPECT_EQ(entity(0).type, DT_DIMENSION);
    // Character 4 is 'A' in "CMD_ALL" and 'P' in "CMD_PART". The marking hooks record nothing, so
    // the first recorded call of the CMD_PART block is the one at 40.
    EXPECT_EQ(calls.front(), c.settings[4] == 'P' ? "replaceSpecialChars(1,1,6)@40" : "applyLtscaleOverride@2");
  }
}

TEST_F(ConvertDatabaseTest, VersionFlagsSetTheNameLimitAndGateTheSpaceCombination) {
  struct Case {
    int version;
    int limit;
    bool combines;
  };
  // The two limits change at different versions: space combination starts at 2, while the longer
  // names start at 5. Versions 2 to 4 therefore combine but keep the limit of 31.
  for (const Case& c : {Case{0, 31, false}, Case{1, 31, false}, Case{2, 31, true}, Case{3, 31, true}, Case{4, 31, true},
                        Case{5, 62, true}, Case{6, 62, true}}) {
    SCOPED_TRACE(c.version);
    settings("CMD_ALL\nSPACE_COMBINE\n1\nCNV_VER\n" + num(c.version) + "\n");
    calls.clear();
    EXPECT_EQ(convertDatabase(), 0);
    EXPECT_EQ(db().nameLengthLimit, c.limit);
    EXPECT_EQ(switchedCalls(),
              c.combines ? std::vector<std::string>{"combineSpaces(1)@85"} : std::vector<std::string>{});
  }
  // A number outside the tested versions sets no flag at all. "Before" is strict: R12J does not
  // count as before R12J, but it does as before R13J and R14.
  const TargetVersionFlags none = targetVersionFlags(9);
  EXPECT_EQ(none.beforeGX5 + none.beforeR12J + none.beforeR13J + none.beforeR14, 0);
  const TargetVersionFlags r12 = targetVersionFlags(DXF_R12J);
  EXPECT_EQ((std::vector<int>{r12.beforeGX5, r12.beforeR12J, r12.beforeR13J, r12.beforeR14}),
            (std::vector<int>{0, 0, 1, 1}));
}

TEST_F(ConvertDatabaseTest, DimensionSettingsExplodeRebuildOrReplaceDimensions) {
  // The dimension blocks are marked by the spy; each MTEXT exploded becomes two TEXTs.
  convertSteps().markDimensionBlocks = [this](int slot) {
    // Only *D1 is marked, so only its MTEXTs may be exploded.
    listAt(slot, LK_BLOCK).records[recordIndex(LK_BLOCK, "*D1")].dimBlockMark = 1;
    record_("markDimensionBlocks(" + num(slot) + ")");
  };
  // Really changes the record, because the caller has to cope with a list that grows while it is
  // walked. *D1 starts as BLOCK, MTEXT, LINE, MTEXT, ENDBLK. After index 1 becomes two TEXTs, the
  // second MTEXT has moved from 3 to 4, which is the index expected in the next call.
  explodeSteps().explodeMtext = [this](int slot, int kind, int record, int index, int mode) {
    record_("explodeMtext(" + num(kind) + "," + num(record) + "," + num(index) + "," + num(mode) + ")");
    Cts& rec = listAt(slot, kind).records[record];
    Dat text[2] = {};
    for (Dat& t : text) lgcSetDatCont(&t, 0, 0, 0, DT_TEXT, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(dbDelete(slot, 3, &rec, index, 1), 1);
    ASSERT_EQ(dbInsert(slot, 3, &rec, index, text, 2), 1);
  };
  // Looked up once before the loop; the indices stay valid because every case reloads the same
  // drawing.
  const int d1 = recordIndex(LK_BLOCK, "*D1"), plain = recordIndex(LK_BLOCK, "PLAIN");
  const std::string block = num(LK_BLOCK), entities = num(LK_ENTITIES);
  struct Case {
    int dimCnv, version;
    std::vector<std::string> expected;
  };
  // DIM_CNV 1 explodes the MTEXTs of marked blocks for version 3 but not for version 5. DIM_CNV 2
  // replaces dimensions one by one, those inside blocks first; index 1 in PLAIN is the DIMENSION,
  // as index 0 is the BLOCK data set itself.
  const Case cases[] = {{1,
                         3,
                         {"markDimensionBlocks(1)@55", "explodeMtext(" + block + "," + num(d1) + ",1,0)@55",
                          "explodeMtext(" + block + "," + num(d1) + ",4,0)@55", "convertDimensionsBySettings(1)@55"}},
                        {1, 5, {"convertDimensionsBySettings(1)@55"}},
                        {4, 6, {"convertDimensionsBySettings(2)@55"}},
                        {3, 6, {"reconstructDimensions(1)@35"}},
                        {2,
                         6,
                         {"dimensionToInsert(" + block + "," + num(plain) + ",1)@60",
                          "dimensionToInsert(" + entities + ",0,0)@60", "dimensionToInsert(" + entities + ",0,1)@60"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dimCnv);
    load(drawing("AC1015", kTables, kBlocks, kEntities));
    dbRestore(DB_CNV, DB_ORG);
    settings("CMD_ALL\nDIM_CNV\n" + num(c.dimCnv) + "\nCNV_VER\n" + num(c.version) + "\n");
    calls.clear();
    EXPECT_EQ(convertDatabase(), 0);
    EXPECT_EQ(switchedCalls(), c.expected);
    // Two MTEXTs at two TEXTs each make 4. In the other cases no step creates a TEXT.
    EXPECT_EQ(countType(DB_CNV, LK_BLOCK, DT_TEXT), c.version == 3 ? 4 : 0);
    // Only the flattening (DIM_CNV 4) resets the dimension texts.
    EXPECT_EQ(fieldInt(componentField(entity(0), 70)), c.dimCnv == 4 ? 32 : 160);
  }
}

TEST_F(ConvertDatabaseTest, ResetDimensionTextsClearsTheTextAndTheMovedTextBit) {
  resetDimensionTexts(LK_ENTITIES);
  // The drawing gives 160, which is 128 + 32. Only the 128 is cleared, so the dimension type bits
  // and the 32 survive.
  EXPECT_EQ(fieldInt(componentField(entity(0), 70)), 32);
  // This DIMENSION has no group 70 in the drawing; the reset gives it one with the value 0.
  EXPECT_TRUE(fieldPresent(componentField(entity(1), 70)));
  EXPECT_EQ(fieldInt(componentField(entity(1), 70)), 0);
  // Neither flag may remain on the text "<> mm": it must count as not given and also as not
  // required.
  EXPECT_FALSE(fieldFlags(componentField(entity(0), 1)) & (DXFVAL_PRESENT | DXFVAL_REQUIRED));
  // The DIMENSION inside a block is left to the BLOCK list's call.
  const Cts& plain = listAt(DB_CNV, LK_BLOCK).records[recordIndex(LK_BLOCK, "PLAIN")];
  EXPECT_TRUE(fieldPresent(componentField(plain.dats[1], 70)));
}

TEST_F(ConvertDatabaseTest, SweepRemovesMarkedDataSetsKeepingTheOrder) {
  DbListEntry& blocks = listAt(DB_CNV, LK_BLOCK);
  Cts& d1 = blocks.records[recordIndex(LK_BLOCK, "*D1")];
  Cts& plain = blocks.records[recordIndex(LK_BLOCK, "PLAIN")];
  // Marks the BLOCK and ENDBLK data sets as well, so the record is emptied completely. The record
  // itself stays in the list, which is why d1 can still be read after the sweep.
  for (int i = 0; i < d1.datCount; ++i) d1.dats[i].deleteMark = 1;
  plain.dats[1].deleteMark = 1;
  entity(0).deleteMark = 1;
  const int before = db().counts[DB_CNV].dats;
  sweepRemovedDats();
  EXPECT_EQ(d1.datCount, 0);
  EXPECT_EQ((std::vector<int>{plain.datCount, plain.dats[0].type, plain.dats[1].type}),
            (std::vector<int>{2, DT_BLOCK, DT_ENDBLK}));
  EXPECT_EQ(entityCount(), 2);
  EXPECT_EQ((std::vector<int>{entity(0).type, entity(1).type}), (std::vector<int>{DT_DIMENSION, DT_LINE}));
  // The slot's total must follow the removals: 5 from *D1, 1 from PLAIN and 1 from ENTITIES.
  EXPECT_EQ(db().counts[DB_CNV].dats, before - 5 - 1 - 1);
}

// The target check: one case per list, a new name given by a renaming list
// counts as existing, a list switched off is not checked.
TEST_F(ConvertDatabaseTest, SettingTargetsAreCheckedAgainstTablesAndNewNames) {
  const std::string layerFault = "＊ 設定ファイルの画層割付けで指定された割付け先画層名「";
  const std::string missing = "」がありません。";
  struct Case {
    std::string settings;
    std::vector<std::string> faults;
  };
  // Names match regardless of case: WALLS finds Walls, and New is met by the renaming target
  // "new". A renaming list counts even though its own switch is not set here. For colours, 256 is
  // accepted while -1 and 257 are refused, and CNV_COL_COL is checked with COL_CNV_TRGT 2 or 3 but
  // not with 1. The values of CNV_ENTI_COL raise no fault, not even 999.
  const Case cases[] = {
      {"LAY_CNV\n1\nCNV_LAY\nA\nWALLS\n", {}},
      {"LAY_CNV\n1\nCNV_LAY\nA\nNew\nMOD_LAY\nWalls\nnew\n\n3\n", {}},
      {"LAY_CNV\n1\nCNV_LAY\nA\nNew\n", {layerFault + "New" + missing}},
      {"LAY_CNV\n0\nCNV_LAY\nA\nNew\n", {}},
      {"ENTI_LAY_CNV\n1\nCNV_ENTI_LAY\nLINE\nNone\n",
       {"＊ 設定ファイルの画層割付け（DXF要素種類ごと）で指定された割付け先画層名「None" + missing}},
      {"LTYPE_LAY_CNV\n1\nCNV_LTYPE_LAY\nDASHED\nNone\n",
       {"＊ 設定ファイルの画層割付け（線種ごと）で指定された割付け先画層名「None" + missing}},
      {"COL_LAY_CNV\n1\nCNV_COL_LAY\n3\nNone\n",
       {"＊ 設定ファイルの画層割付け（色ごと）で指定された割付け先画層名「None" + missing}},
      {"COL_CNV\n1\nCOL_CNV_TRGT\n2\nCNV_COL_COL\n1\n256\nCNV_COL_COL\n2\n-1\nCNV_COL_COL\n3\n257\n",
       {"＊ 設定ファイルの色割付けで指定された割付け先色番号 -1 は不正です。",
        "＊ 設定ファイルの色割付けで指定された割付け先色番号 257 は不正です。"}},
      {"COL_CNV\n1\nCOL_CNV_TRGT\n1\nCNV_COL_COL\n1\n300\nCNV_ENTI_COL\nLINE\n0\n", {}},
      {"COL_CNV\n1\nCOL_CNV_TRGT\n3\nCNV_COL_COL\n1\n300\nCNV_ENTI_COL\nLINE\n999\n",
       {"＊ 設定ファイルの色割付けで指定された割付け先色番号 300 は不正です。"}},
      {"LTYPE_CNV\n1\nCNV_LTYPE\nX\ndashed\nCNV_LTYPE\nY\nDOTTED\n",
       {"＊ 設定ファイルの線種割付けで指定された割付け先線種名「DOTTED" + missing}},
      {"STYLE_CNV\n1\nCNV_STYLE\nX\nGOTHIC\nMOD_STYLE\nMincho\nGothic\n", {}},
      {"STYLE_CNV\n1\nCNV_STYLE\nX\nNone\n", {"＊ 設定ファイルの字体割付けで指定された割付け先字体名「None" + missing}},
      // Every fault is logged, in the order of the lists.
      {"STYLE_CNV\n1\nCNV_STYLE\nX\nS1\nLAY_CNV\n1\nCNV_LAY\nA\nL1\nCNV_LAY\nB\nL2\n",
       {layerFault + "L1" + missing, layerFault + "L2" + missing,
        "＊ 設定ファイルの字体割付けで指定された割付け先字体名「S1" + missing}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    settings("CMD_ALL\n" + c.settings);
    // Drops what was logged before this point, so that the second takeLog returns only the faults
    // of this check.
    takeLog();
    // Here 1 means that all targets were found, the reverse of convertDatabase, which returns 1
    // when it refuses them.
    EXPECT_EQ(validateSettingTargets(), c.faults.empty() ? 1 : 0);
    EXPECT_EQ(takeLog(), c.faults);
  }
}

TEST_F(ConvertDatabaseTest, RefusedTargetsEndTheBlockAfterTheTableAdditions) {
  convertSteps().addLayersFromSettings = [] { addRecord(DB_CNV, LK_LAYER, "Added", DT_LAYER, 0); };
  settings("CMD_ALL\nCNV_VER\n6\nLAY_ADD\n1\nLAY_CNV\n1\nCNV_LAY\nWalls\nAdded\nCNV_LAY\nA\nMissing\n");
  // Refused targets are an ordinary end and not a fatal exit: the call returns, progress goes to
  // 100 and only the message tells of the error.
  EXPECT_EQ(convertDatabase(), 1);
  EngineStat s;
  status().snapshot(&s);
  EXPECT_EQ(s.progress, 100);
  EXPECT_CP932_EQ(s.message, "？ 設定ファイル内容エラー");
  // The adding hook records nothing, so an empty list shows that not even applyLtscaleOverride at
  // 2 ran. The check thus sits between the table additions and the first change to existing data.
  EXPECT_TRUE(calls.empty());
  EXPECT_NE(dbSearchCtsByName(DB_CNV, LK_LAYER, "Added"), nullptr);
  EXPECT_EQ(takeLog().size(), 1u);  // "Added" passed: the addition came first
}

TEST_F(ConvertDatabaseTest, AStopRequestEndsTheConversionAtTheNextStopPoint) {
  // The request is made from inside a step. That step still returns normally, and the conversion
  // ends when convertDatabase next looks for a stop.
  convertSteps().sortLayers = [] { status().requestStop(); };
  settings("CMD_ALL\nCNV_VER\n6\nLAY_SORT\n1\nCOL_CNV\n1\nCOL_CNV_TRGT\n1\n");
  EXPECT_THROW(convertDatabase(), FatalExit);
  // Colour steps are switched on so that there is work left after the sorting at 15. An empty list
  // shows that assignColourByCategory at 17 was not reached; this sortLayers hook does not record
  // itself.
  EXPECT_EQ(switchedCalls(), std::vector<std::string>{});
  // Withdraws the request, which would otherwise still be pending for the next conversion that
  // uses this status.
  status().setStopRequest(0);
}

TEST_F(ConvertDatabaseTest, InsertConversionPassesFollowTheirKeys) {
  const std::string insert = num(DT_INSERT);
  struct Case {
    const char* keys;
    std::vector<std::string> expected;
  };
  // The second argument is the key's value, the third names the key (1 general, 2 distort, 3
  // mirror), and the fourth is 1 only when the value is 1. So BLKCNV_GENERAL 2 gives 2,1,0 and
  // BLKCNV_DISTORT 1 gives 1,2,1. The value 3 starts no pass.
  const Case cases[] = {
      {"BLKCNV_MIRROR\n1\n", {"explodeReferences(" + insert + ",1,3,1,0)@75"}},
      {"BLKCNV_GENERAL\n2\nBLKCNV_DISTORT\n1\n",
       {"explodeReferences(" + insert + ",2,1,0,0)@75", "explodeReferences(" + insert + ",1,2,1,0)@75"}},
      {"BLKCNV_GENERAL\n3\n", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    settings(std::string("CMD_ALL\nCNV_VER\n6\n") + c.keys);
    calls.clear();
    EXPECT_EQ(convertDatabase(), 0);
    EXPECT_EQ(switchedCalls(), c.expected);
  }
}

}  // namespace
}  // namespace tessaly::testing
