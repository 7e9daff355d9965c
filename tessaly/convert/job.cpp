/*
 * Converts the database in slot DB_CNV by running a fixed sequence of steps under the current
 * settings. Many of the steps live in other modules and are reached through hook tables, which
 * installConversionJob fills when the library loads. The order carries meaning: table entries are
 * added before target names are checked, delete marks are settled before the sweep that acts on
 * them, and dimensions are dealt with before the version downgrade. The steps share the settings
 * block, the delete marks and the status display.
 */
#include "convert/job.h"

#include <strings.h>

#include <string>
#include <type_traits>

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/textformat.h"
#include "convert/blockuse.h"
#include "convert/builders.h"
#include "convert/curve_convert.h"
#include "convert/dimension_insert.h"
#include "convert/dimension_marks.h"
#include "convert/dimension_rebuild.h"
#include "convert/insert_explode.h"
#include "convert/leader_convert.h"
#include "convert/downgrade.h"
#include "convert/explode_install.h"
#include "convert/paper_space.h"
#include "convert/pitch_patterns.h"
#include "convert/polyline_explode.h"
#include "convert/selection.h"
#include "convert/single_figures.h"
#include "convert/spline_explode.h"
#include "convert/steps.h"
#include "convert/tables.h"
#include "db/model.h"
#include "dxf/text.h"
#include "dxf/version.h"
#include "explode/inserts.h"
#include "explode/steps.h"
#include "repair/access.h"
#include "repair/names.h"
#include "repair/steps.h"

namespace tessaly {
namespace {

void at(int progress) { status().setProgress(progress); }

// Runs a step when its switch holds, then tests for a stop request. The step
// is looked up only when it runs: a step switched off needs no installing.
template <class... Args>
void runStep(bool on, std::function<void(Args...)>& hook, const char* name, std::type_identity_t<Args>... args) {
  if (!on) return;
  // Args is deduced from the hook alone, because type_identity keeps the trailing arguments out of
  // deduction. A literal such as 0 is therefore converted to the hook's parameter type instead of
  // clashing with it.
  requireStep(hook, name)(args...);
  checkStopRequest();
}

// Zeroes the mark on the data sets of both lists, so that a later sweepRemovedDats finds nothing
// to remove.
void clearDeleteMarks(int slot) {
  for (int kind : {LK_BLOCK, LK_ENTITIES}) forEachDat(slot, kind, [](Cts&, Dat& dat) { dat.deleteMark = 0; });
}

// Explodes in place the MTEXTs of every dimension block, in record and data-set order.
void explodeMtextInDimensionBlocks() {
  DbListEntry* list = listEntry(DB_CNV, LK_BLOCK);
  for (int r = 0; list && r < list->count; ++r) {
    // The marking step has to run before this walk, as convertDimensions arranges; a record
    // without the mark is passed over whole.
    if (list->records[r].dimBlockMark != 1) continue;
    for (int d = 0; d < list->records[r].datCount;) {
      if (list->records[r].dats[d].type != DT_MTEXT) {
        ++d;
        continue;
      }
      // The count before tells where the walk resumes. With 10 data sets before and 14 after, one
      // MTEXT became five, and d advances by 14 - 10 + 1 = 5. If the MTEXT merely vanished, 9 - 10
      // + 1 = 0 keeps d on the data set that moved up.
      const int before = list->records[r].datCount;
      requireStep(explodeSteps().explodeMtext, "explodeMtext")(DB_CNV, LK_BLOCK, r, d, 0);
      // The step edits the database, so the list entry is fetched again rather than trusted across
      // the call.
      list = listEntry(DB_CNV, LK_BLOCK);
      // The texts made take the MTEXT's place; continue after them.
      d += list->records[r].datCount - before + 1;
    }
  }
}

// Serves DIM_CNV 1 and 4. With 1 the drawing's dimensions are exploded; with 4 only their blocks
// are flattened, and the dimensions that stay have their texts reset in both lists.
void convertDimensions(const CnvSettings& s, const TargetVersionFlags& target) {
  // Marking must precede the MTEXT walk, which visits marked blocks alone, and both precede the
  // explosion so that copies taken from those blocks already hold the exploded texts.
  if (target.beforeR13J) {
    requireStep(convertSteps().markDimensionBlocks, "markDimensionBlocks")(DB_CNV);
    explodeMtextInDimensionBlocks();
  }
  auto& explodeDimensions = requireStep(explodeSteps().convertDimensionsBySettings, "convertDimensionsBySettings");
  if (s.DIM_CNV == 1) {
    explodeDimensions(1);
  } else {
    explodeDimensions(2);
    checkStopRequest();
    resetDimensionTexts(LK_BLOCK);
    checkStopRequest();
    resetDimensionTexts(LK_ENTITIES);
  }
  checkStopRequest();
}

// Every DIMENSION of the list becomes an INSERT of its block.
void dimensionsToInserts(int kind) {
  DbListEntry* list = listEntry(DB_CNV, kind);
  for (int r = 0; list && r < list->count; ++r)
    for (int d = 0; d < list->records[r].datCount; ++d) {
      if (list->records[r].dats[d].type != DT_DIMENSION) continue;
      requireStep(repairSteps().dimensionToInsert, "dimensionToInsert")(list->records, r, d);
      // The loop moves on by one data set whatever the step did, and rereads the list in case the
      // records moved.
      list = listEntry(DB_CNV, kind);
    }
  checkStopRequest();
}

// The check of one reassignment list's target names.
struct NameCheck {
  int on;
  // Refers into the settings block, so a check may not outlive it. The target name of entry i is
  // read with textAt(1, i).
  const SettingsList& list;
  int kind;
  const SettingsList& renames;  // a target may be a new name given here
  bool asciiCase;               // new names compared ignoring ASCII case only
  // The log line is before + name + after, which puts the name between the Japanese quotation
  // marks.
  const char* before;
  const char* after;
};

// Scans the rename list for the name. The check runs before the renames do, so a target that a
// rename is about to create is in no table yet and would be refused without this look-up.
bool isNewName(const NameCheck& c, const char* name) {
  for (int i = 0; i < c.renames.count; ++i) {
    const char* renamed = c.renames.textAt(1, i);
    if (c.asciiCase ? strcasecmp(renamed, name) == 0 : acadStricmp(renamed, name) == 0) return true;
  }
  return false;
}

}  // namespace

TargetVersionFlags targetVersionFlags(int version) {
  // The values follow the order of the struct's fields; a field moved or added there has to be
  // matched here.
  return {isOlderVersion(version, DXF_GX5), isOlderVersion(version, DXF_R12J), isOlderVersion(version, DXF_R13J),
          isOlderVersion(version, DXF_R14)};
}

// Collects faults instead of stopping at the first, so one run logs all the bad targets it finds.
// The database is only read.
int validateSettingTargets() {
  const CnvSettings& s = currentSettings();
  bool ok = true;
  auto fault = [&](const std::string& line) {
    appendLog(line.c_str());
    ok = false;
  };
  const NameCheck layers[] = {
      {s.LAY_CNV, s.CNV_LAY, LK_LAYER, s.MOD_LAY, false, "＊ 設定ファイルの画層割付けで指定された割付け先画層名「",
       "」がありません。"},
      {s.ENTI_LAY_CNV, s.CNV_ENTI_LAY, LK_LAYER, s.MOD_LAY, false,
       "＊ 設定ファイルの画層割付け（DXF要素種類ごと）で指定された割付け先画層名「", "」がありません。"},
      {s.LTYPE_LAY_CNV, s.CNV_LTYPE_LAY, LK_LAYER, s.MOD_LAY, false,
       "＊ 設定ファイルの画層割付け（線種ごと）で指定された割付け先画層名「", "」がありません。"},
      {s.COL_LAY_CNV, s.CNV_COL_LAY, LK_LAYER, s.MOD_LAY, false,
       "＊ 設定ファイルの画層割付け（色ごと）で指定された割付け先画層名「", "」がありません。"}};
  const NameCheck others[] = {{s.LTYPE_CNV, s.CNV_LTYPE, LK_LTYPE, s.MOD_LTYPE, false,
                               "＊ 設定ファイルの線種割付けで指定された割付け先線種名「", "」がありません。"},
                              {s.STYLE_CNV, s.CNV_STYLE, LK_STYLE, s.MOD_STYLE, true,
                               "＊ 設定ファイルの字体割付けで指定された割付け先字体名「", "」がありません。"}};
  auto checkNames = [&](const NameCheck& c) {
    if (!c.on) return;
    for (int i = 0; i < c.list.count; ++i) {
      const char* name = c.list.textAt(1, i);
      // Entries that the add steps made count as present, because convertDatabase runs those steps
      // before this check.
      if (!dbSearchCtsByName(DB_CNV, c.kind, name) && !isNewName(c, name))
        fault(std::string(c.before) + name + c.after);
    }
  };
  for (const NameCheck& c : layers) checkNames(c);
  if (s.COL_CNV) {
    const SettingsList& colours = s.COL_CNV_TRGT == 1 ? s.CNV_ENTI_COL : s.CNV_COL_COL;
    for (int i = 0; i < colours.count; ++i) {
      int colour = colours.intAt(1, i);
      // The bounds themselves pass: in DXF 0 means BYBLOCK and 256 means BYLAYER. A value of -1 or
      // 257 is refused.
      if (colour < 0 || colour > 256)
        fault("＊ 設定ファイルの色割付けで指定された割付け先色番号 " + std::to_string(colour) + " は不正です。");
    }
  }
  for (const NameCheck& c : others) checkNames(c);
  return ok ? 1 : 0;
}

// Removal shifts the data sets that follow, so no index into these two lists may be kept across
// this call.
void sweepRemovedDats() {
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    DbListEntry* list = listEntry(DB_CNV, kind);
    for (int r = 0; list && r < list->count; ++r)
      deleteDatsWhere(DB_CNV, list->records[r], [](const Dat& dat) { return dat.deleteMark != 0; });
  }
}

void resetDimensionTexts(int listKind) {
  forEachDat(DB_CNV, listKind, [](Cts&, Dat& dat) {
    if (dat.type != DT_DIMENSION) return;
    // Only the flags are taken away; the stored value stays but the field now counts as absent.
    if (char* text = componentField(dat, 1))
      setFieldFlags(text, static_cast<int16_t>(fieldFlags(text) & ~(DXFVAL_PRESENT | DXFVAL_REQUIRED)));
    if (char* kind = componentField(dat, 70)) {
      if (!fieldPresent(kind)) {
        // An absent type gets the flag along with the value, since a value without the flag would
        // still read as absent.
        setFieldFlags(kind, static_cast<int16_t>(fieldFlags(kind) | DXFVAL_PRESENT));
        setFieldInt(kind, 0);
      } else if (fieldInt(kind) >= 128) {
        // A type of 160 is 128 + 32 and becomes 32; a type of 33 never gets here and keeps its
        // value.
        setFieldInt(kind, fieldInt(kind) - 128);
      }
    }
  });
}

// Versions before AutoCAD2000 hold one paper space: a layout besides the active one
// that held entities is said, with how much it held. Its block is still written,
// where no reader shows it; one the steps dropped is a deletion.
void noteOtherLayouts() {
  // Reads the original database, because the steps may have dropped the layout from DB_CNV. The
  // look-up there decides between the two messages.
  const DbListEntry* list = listEntry(DB_ORG, LK_BLOCK);
  for (int r = 0; list && r < list->count; ++r) {
    const Cts& rec = list->records[r];
    const char* name = strText(rec.nameId);
    // "*PAPER_SPACE" is 12 characters long, so the active layout ends at index 12 and is skipped,
    // while "*PAPER_SPACE0" goes on and is examined.
    if (strncasecmp(name, "*PAPER_SPACE", 12) != 0 || name[12] == '\0') continue;
    int entities = 0;
    // BLOCK and ENDBLK only frame the record. A layout holding nothing else counts 0 and is not
    // mentioned.
    for (int d = 0; d < rec.datCount; ++d)
      if (rec.dats[d].deleteMark == 0 && rec.dats[d].type != DT_BLOCK && rec.dats[d].type != DT_ENDBLK) ++entities;
    if (entities == 0) continue;
    if (dbSearchCtsByName(DB_CNV, LK_BLOCK, name)) {
      appendLog(
          LogText("＊ このバージョンに無いレイアウト（%s、要素%d個）は、表示されないブロックとしてのみ出力します。",
                  name, entities)
              .c_str());
      noteLoss(LogText("レイアウト %s（要素%d個）は表示されないブロックとしてのみ出力", name, entities).c_str());
    } else {
      appendLog(LogText("＊ このバージョンに無いレイアウト（%s、要素%d個）を削除しました。", name, entities).c_str());
      noteDeletion("LAYOUT");
    }
  }
}

int convertDatabase() {
  CnvSettings& s = currentSettings();
  ConvertSteps& steps = convertSteps();
  at(0);
  status().setCaption("データベース変換中 ...");
  status().setMessage("");
  const TargetVersionFlags target = targetVersionFlags(s.CNV_VER);
  // Set before any step adds or renames an entry, so that those steps find the limit of the
  // target: 31 characters for an R13 target, 62 from R14 on.
  db().nameLengthLimit = target.beforeR14 ? 31 : 62;

  // Additions come before the check so that a reassignment may name a linetype, layer or style
  // which the settings themselves add.
  runStep(s.LTYPE_ADD, steps.addLinetypesFromSettings, "addLinetypesFromSettings");
  runStep(s.LAY_ADD, steps.addLayersFromSettings, "addLayersFromSettings");
  runStep(s.STYLE_ADD, steps.addStylesFromSettings, "addStylesFromSettings");
  if (validateSettingTargets() == 0) {
    status().setMessage("？ 設定ファイル内容エラー");
    at(100);
    return 1;
  }

  at(2);
  if (s.kind == CMD_ALL) requireStep(steps.applyLtscaleOverride, "applyLtscaleOverride")();
  // The argument 0 applies the renames and 1 the reassignments. Renames go first, because the
  // check also accepted targets that exist only as new names.
  runStep(s.LTYPE_MOD, steps.renameOrReassignLinetypes, "renameOrReassignLinetypes", 0);
  runStep(s.LTYPE_CNV, steps.renameOrReassignLinetypes, "renameOrReassignLinetypes", 1);
  runStep(s.LAY_MOD, steps.renameOrReassignLayers, "renameOrReassignLayers", 0);
  runStep(s.LAY_CNV, steps.renameOrReassignLayers, "renameOrReassignLayers", 1);

  at(5);
  // COL_CNV_TRGT is a set of bits. Bit 2 runs here and bit 1 after the layer sort, so with the
  // value 3 both run and the category pass sees this one's result.
  runStep(s.COL_CNV && (s.COL_CNV_TRGT & 2), steps.reassignColours, "reassignColours");
  runStep(s.STYLE_MOD, steps.renameOrReassignStyles, "renameOrReassignStyles", 0);
  runStep(s.STYLE_CNV, steps.renameOrReassignStyles, "renameOrReassignStyles", 1);
  runStep(s.FONT_CNV, steps.reassignFontsAll, "reassignFontsAll");
  runStep(s.FONT_CHG, steps.setFontsByStyle, "setFontsByStyle");

  at(10);
  runStep(s.ENTI_LAY_CNV, steps.assignLayerByCategory, "assignLayerByCategory");
  at(15);
  runStep(s.LAY_SORT, steps.sortLayers, "sortLayers");
  at(17);
  runStep(s.COL_CNV && (s.COL_CNV_TRGT & 1), steps.assignColourByCategory, "assignColourByCategory");

  at(20);
  if (s.PITCH_CHG) requireStep(explodeSteps().applyPitchChanges, "applyPitchChanges")();
  const bool selecting = s.kind == CMD_ALL && (s.ATR_SEL_CNV || s.ENTI_SEL_CNV);
  if (s.kind == CMD_PART) {
    requireStep(steps.convertProperties, "convertProperties")();
    clearDeleteMarks(DB_CNV);  // a property conversion never removes data sets
  } else if (selecting) {
    requireStep(steps.selectFigures, "selectFigures")();
  } else {
    clearDeleteMarks(DB_CNV);
  }

  at(30);
  checkStopRequest();
  // Runs after the marks were cleared or set by the selection, so the single sweep below serves
  // both this step and selectFigures.
  runStep(s.SPACE_CNV, steps.selectSpace, "selectSpace");
  if (selecting || s.SPACE_CNV) sweepRemovedDats();  // else no data set is marked

  at(35);
  runStep(s.DIM_CNV == 3, explodeSteps().reconstructDimensions, "reconstructDimensions", int{DB_CNV});

  at(40);
  // Double-byte names are kept at every target: its texts are code page 932 as well, and
  // the name rules below still replace, with a log line, what a version cannot hold.
  // (FOREIGN_CNV cannot serve for it: it also turns Japanese texts into "?".)
  repairAllTableNames(DB_CNV, 1, s.CNV_VER, 0);
  requireStep(repairSteps().replaceSpecialChars, "replaceSpecialChars")(DB_CNV, 1, s.CNV_VER);
  checkStopRequest();
  runStep(s.DISABLE_TXTFIT, steps.unfitTexts, "unfitTexts");
  runStep(s.TEXT_MAGNI_TRG, steps.magnifyTexts, "magnifyTexts");
  runStep(s.ADJUST_TEXTLEN, steps.adjustTextWidths, "adjustTextWidths");

  at(55);
  status().setMessage("寸法線の変換");
  // DIM_CNV picks one path: 3 was rebuilt above, 1 and 4 are handled here, and 2 turns dimensions
  // into inserts just below.
  if (s.DIM_CNV == 1 || s.DIM_CNV == 4) convertDimensions(s, target);

  at(60);
  if (s.DIM_CNV == 2) {
    dimensionsToInserts(LK_BLOCK);
    dimensionsToInserts(LK_ENTITIES);
  }

  at(65);
  // Dimensions have been dealt with by now, so the figures made from them go through the downgrade
  // too.
  setAcadVer(DB_CNV, s.CNV_VER);
  requireStep(repairSteps().downgradeDatabase, "downgradeDatabase")(DB_CNV, s.CNV_VER, 1);
  checkStopRequest();

  at(70);
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    requireStep(steps.convertSingleFigures, "convertSingleFigures")(kind);
    checkStopRequest();
  }
  at(75);
  // Stands between the two single-figure passes: block contents have been through the first pass
  // when copies of them are placed, and the late pass then reaches those copies.
  convertInsertsBySettings(0);
  at(80);
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    requireStep(steps.convertSingleFiguresLate, "convertSingleFiguresLate")(kind);
    checkStopRequest();
  }

  at(85);
  runStep(s.SPACE_COMBINE && !target.beforeGX5, steps.combineSpaces, "combineSpaces", int{DB_CNV});
  at(90);
  // STYLE_CREATE alone also runs ensureTextStyles, so that the derived styles are made after the
  // needed ones are in place.
  if (s.STYLE_NECESSARY || s.STYLE_CREATE) {
    runStep(true, steps.ensureTextStyles, "ensureTextStyles");
    runStep(s.STYLE_CREATE, steps.createDerivedStyles, "createDerivedStyles");
  }
  at(95);
  if (s.BY_TO_DIRECT) requireStep(explodeSteps().convertByToDirect, "convertByToDirect")(s.BY_TO_DIRECT);
  // Runs after the steps, so its look-up in DB_CNV sees the final block list.
  if (isOlderVersion(s.CNV_VER, DXF_ACAD2000)) noteOtherLayouts();
  at(100);
  return 0;
}

void installConversionJob() {
  // The steps of the other conversion modules, so that whatever links the job links them.
  installDimensionToInsert();
  installDimensionReconstruction();
  installTableAndTextSteps();
  installSelectionSteps();
  installSingleFigureSteps();
  installDowngradeSteps();
  installPaperSpaceStep();
  installPolylineExplosion();
  installCurveConversion();
  installSplineExplosion();
  installReferenceExplosion();
  installLeaderConversion();
  installPitchChanges();
  installFillAndTextExplosions();
  convertSteps().markDimensionBlocks = markDimensionBlocks;
  jobSteps().convertDatabase = convertDatabase;
  entityStructureSteps().convertAttribToText = convertAttribToText;
  RepairSteps& repair = repairSteps();
  // The hook takes no argument; the wrapper passes the same 0 that convertDatabase uses.
  repair.convertInsertsBySettings = [] { convertInsertsBySettings(0); };
  // The second pass always deletes what no reference reaches.
  repair.sweepUnusedBlocks = [](int slot, int mode, int) { sweepUnusedBlocks(slot, mode, 1); };
}

namespace {
// Initializing this constant runs the installation at load, before a job can ask for a hook; its
// value is not what matters.
const bool gConversionJobInstalled = (installConversionJob(), true);
}

}  // namespace tessaly
