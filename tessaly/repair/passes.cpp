/*
 * Runs the repair of a drawing in two fixed sequences, one on slot 0 after reading and one on slot
 * 1 after conversion. Steps declared in the included headers are called directly; the others go
 * through the function slots in repairSteps(), which installRepairPasses fills in part during
 * static initialization and requireStep checks at the call. The order carries meaning: version and
 * name limit come before names, names before the references to them, and handles after the tables
 * have their final contents.
 */
#include "repair/passes.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/textformat.h"
#include "dimension/dimstyle_override.h"
#include "dimension/text_width.h"
#include "dxf/build_components.h"
#include "dxf/entity_writer.h"
#include "dxf/reader.h"
#include "dxf/structure.h"
#include "dxf/text.h"
#include "dxf/version.h"
#include "repair/access.h"
#include "repair/blocks.h"
#include "repair/entities.h"
#include "repair/handles.h"
#include "repair/header.h"
#include "repair/names.h"
#include "repair/references.h"
#include "repair/true_colours.h"
#include "repair/steps.h"
#include "repair/sweep.h"
#include "repair/table_checks.h"
#include "repair/text_codes.h"
#include "repair/viewport.h"

namespace tessaly {
namespace {

void at(int progress) { status().setProgress(progress); }

// A data set a caller built has no type; it takes the type its group 0 names,
// as the reader gives it, so that its component can be built.
void typeCallerBuiltDataSets(int slot) {
  for (int kind = LK_CLASSES; kind <= LK_THUMBNAILIMAGE; ++kind)
    forEachDat(slot, kind, [](Cts&, Dat& dat) {
      // A type that is already set is kept, so data sets from the reader pass through untouched.
      if (dat.type != DT_NONE || !dat.grps) return;
      if (const Grp* g = dbSearchGrpByCode(&dat, 0); g && g->valueType == GVT_STR)
        dat.type = static_cast<int16_t>(dataSetTypeFromName(strText(g->value.i)));
    });
}

// Sets the next-free handle of a slot from its $HANDSEED.
void takeHandseed(int slot) {
  Grp* g = dbGetHeaderVarValue(slot, "$HANDSEED", 5);
  if (!g || (g->valueType != GVT_STR && g->valueType != GVT_STR_VERBATIM)) return;
  // A seed past 64 bits (or no hexadecimal number) would make every new handle
  // as long: it becomes the drawing's next free handle.
  std::string_view text = strText(g->value.i);
  // Counts the digits without leading zeros: "00001F" has 2. For a text of zeros alone the search
  // finds nothing, min gives the full size and the count is 0. Sixteen digits are the most that
  // fit 64 bits.
  const std::size_t digits = text.size() - std::min(text.size(), text.find_first_not_of('0'));
  if (digits > 16 || text.empty() || text.find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos) {
    // Copied before the variable is registered anew, since text is a view into the string being
    // replaced and the messages below quote the old value.
    const std::string old(text);
    registerHANDSEED(slot);
    const Grp* now = dbGetHeaderVarValue(slot, "$HANDSEED", 5);
    const char* value = now ? strText(now->value.i) : "";
    appendLog(LogText("＊ ヘッダー変数 $HANDSEED の値「%s」は64ビットのハンドルではありませんので、%s に修正しました。",
                      old.c_str(), value)
                  .c_str());
    noteLoss(LogText("64ビットを越える $HANDSEED「%s」を %s に振り直し", old.c_str(), value).c_str());
    return;
  }
  uint64_t seed = handleStr2Val(strText(g->value.i));
  // The handle is kept as two halves: "1A2B3C4D5" gives 0xA2B3C4D5 as the low one and 1 as the
  // high one.
  rootOf(slot).nextHandleLow = static_cast<uint32_t>(seed);
  rootOf(slot).nextHandleHigh = static_cast<uint32_t>(seed >> 32);
}

// A rule step of another module with the progress set before it; a stop point follows it.
struct Rule {
  int progress;
  // A reference to the slot in repairSteps(), so the call uses whatever function is installed
  // there when the rule runs.
  std::function<void(int, int)>& step;
  const char* name;
};

template <std::size_t N>
void runRules(const Rule (&rules)[N], int slot, int quiet) {
  for (const Rule& rule : rules) {
    at(rule.progress);
    requireStep(rule.step, rule.name)(slot, quiet);
    checkStopRequest();
  }
}

}  // namespace

// A local static is constructed at the first call, so a static initializer in another source file
// can install its step here whatever the order of initialization.
RepairSteps& repairSteps() {
  static RepairSteps steps;
  return steps;
}

int repairPass1() {
  RepairSteps& steps = repairSteps();
  at(0);
  status().setCaption("データベース修復中（第１次）...");
  status().setMessage("");
  // The upper bound is exclusive, hence the + 1. Each pass clears the flags of its own messages,
  // so a second job reports its findings again.
  clearRepairOnceFlags(ONCE_UNDEFINED_RECORD_BLOCK, ONCE_UNDEFINED_DIMSTYLE + 1);
  if (db().kanjiCode == -1) db().kanjiCode = detectKanjiCode(DB_ORG);
  // Has to come before the reads of ORG_VER below, which set the name limit and choose the rules
  // for names and handles.
  decideDxfVersion(DB_ORG);
  CnvSettings& s = currentSettings();
  setLastAnalysedVersion(s.ORG_VER);
  db().nameLengthLimit = isOlderVersion(s.ORG_VER, DXF_R14) ? 31 : 62;
  typeCallerBuiltDataSets(DB_ORG);
  createComponentsOfSlot(DB_ORG);
  takeHandseed(DB_ORG);
  // A drawing written without conversion is written with the handles of this
  // pass: repeated handles are mended here, not only in the later pass.
  renumberDuplicateHandles(DB_ORG, 0);
  at(20);
  if (s.OEMSPEC != 1 && s.OEMSPEC != -1) requireStep(steps.replaceSpecialChars, "replaceSpecialChars")(DB_ORG, 0, 7);
  at(30);
  // Names are repaired before the references are: the steps that follow find a record by its name
  // as read and write its repaired name into the reference.
  repairAllTableNames(DB_ORG, 1, s.ORG_VER, 0);
  checkStopRequest();
  at(40);
  repairLinetypeRefs();
  checkStopRequest();
  at(45);
  repairNamedRefs();
  checkStopRequest();
  at(52);
  removeUndefinedBlockRefs();
  checkStopRequest();
  convertTrueColours(DB_ORG);
  checkStopRequest();
  breakBlockCycles();
  checkStopRequest();
  markBlockReferences(DB_ORG);
  renameDuplicateBlocks();
  checkStopRequest();
  at(55);
  // References hold names, not positions, so those to a deleted duplicate now mean the first
  // record of that name.
  for (int kind : {LK_LAYER, LK_LTYPE, LK_STYLE}) removeDuplicateRecords(kind);
  checkStopRequest();
  const Rule rules[] = {{57, steps.checkTableRecords, "checkTableRecords"},
                        {60, steps.repairHeaderVariables, "repairHeaderVariables"},
                        {65, steps.repairClasses, "repairClasses"},
                        {70, steps.repairBlockDefinitions, "repairBlockDefinitions"},
                        {80, steps.repairEntities, "repairEntities"}};
  runRules(rules, DB_ORG, 0);
  if (isOlderVersion(s.ORG_VER, DXF_R13J) != 1) dropEntriesOfMissingObjects(DB_ORG);
  at(100);
  return 0;
}

int repairPass2(int mode) {
  RepairSteps& steps = repairSteps();
  const int quiet = mode;
  at(0);
  status().setCaption("データベース修復中（第２次）...");
  status().setMessage("");
  clearRepairOnceFlags(ONCE_DIM_OBLIQUE, REPAIR_ONCE_COUNT);
  CnvSettings& s = currentSettings();
  const int version = s.CNV_VER;
  const bool fromR13 = isOlderVersion(version, DXF_R13J) != 1;
  setAcadVer(DB_CNV, version);
  checkStopRequest();
  at(5);
  replaceUnsupportedDimensions(LK_BLOCK);
  checkStopRequest();
  at(15);
  replaceUnsupportedDimensions(LK_ENTITIES);
  checkStopRequest();
  at(30);
  requireStep(steps.convertInsertsBySettings, "convertInsertsBySettings")();
  at(35);
  // With OEMSPEC at 1 the rule steps, the downgrade and the removal of empty texts are left out;
  // sweeping, record order and handles below still apply.
  if (s.OEMSPEC != 1) {
    const Rule rules[] = {{35, steps.checkTableRecords, "checkTableRecords"},
                          {40, steps.repairHeaderVariables, "repairHeaderVariables"},
                          {50, steps.repairClasses, "repairClasses"},
                          {52, steps.repairBlockDefinitions, "repairBlockDefinitions"},
                          {55, steps.repairEntities, "repairEntities"}};
    runRules(rules, DB_CNV, quiet);
    at(70);
    requireStep(steps.downgradeDatabase, "downgradeDatabase")(DB_CNV, version, quiet);
    checkStopRequest();
    at(80);
    removeEmptyTexts();
    checkStopRequest();
    at(85);
  }
  if (s.DEL_UNUSED_TBL == 1) {
    int deleted = 0;
    // A deleted record may have been the last user of another record or block, so both sweeps
    // repeat until the record sweep deletes nothing.
    do {
      requireStep(steps.sweepUnusedBlocks, "sweepUnusedBlocks")(DB_CNV, 0, quiet);
      checkStopRequest();
      deleted = requireStep(steps.sweepUnusedRecords, "sweepUnusedRecords")(DB_CNV, version, quiet);
      checkStopRequest();
    } while (deleted);
  }
  at(90);
  if (fromR13) {
    moveRecordToFront(DB_CNV, LK_LAYER, "0");
    // Each call puts its record in front of the earlier ones, so the list ends up starting
    // BYBLOCK, BYLAYER, CONTINUOUS, the reverse of the order written here.
    for (const char* name : {"CONTINUOUS", "BYLAYER", "BYBLOCK"}) moveRecordToFront(DB_CNV, LK_LTYPE, name);
    moveRecordToFront(DB_CNV, LK_MLINESTYLE, "STANDARD");
  }
  moveRecordToFront(DB_CNV, LK_STYLE, "STANDARD");
  if (fromR13) {
    // Runs after the sweeps and the reordering, so that handles and dictionaries are made for the
    // records that remain.
    requireStep(steps.repairHandlesAndDictionaries, "repairHandlesAndDictionaries")(DB_CNV, version, quiet);
    checkStopRequest();
  }
  repairLeaderDimGap(DB_CNV);
  checkStopRequest();
  applyByLayerDeclaration(DB_CNV);
  at(100);
  return 0;
}

void installRepairPasses() {
  JobSteps& steps = jobSteps();
  steps.repairPass1 = repairPass1;
  steps.repairPass2 = repairPass2;
  steps.loadRthFiles = loadRthFiles;
  entityWriterRepairSteps().writeViewportXData = writeViewportXData;
  RepairSteps& rules = repairSteps();
  rules.checkTableRecords = checkTableRecords;
  rules.repairHeaderVariables = repairHeaderVariables;
  rules.repairClasses = repairClasses;
  rules.repairBlockDefinitions = repairBlockDefinitions;
  rules.repairEntities = repairEntities;
  rules.sweepUnusedRecords = sweepUnusedRecords;
  rules.replaceSpecialChars = replaceSpecialChars;
  rules.repairHandlesAndDictionaries = repairHandlesAndDictionaries;
}

namespace {
// Initializing this constant runs the installation before main, so a program that links this file
// needs no call of its own.
const bool gPassesInstalled = (installRepairPasses(), true);
}

}  // namespace tessaly
