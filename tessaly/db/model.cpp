/*
 * Holds the constant name tables of the drawing database, maps group codes to value types, grows
 * the work arrays and brings the engine back to its starting state. The work arrays, roots and
 * defaults live in the one state that db() returns, the job notes in the one from engine().
 * initialiseEngine releases what both hold, sets the defaults again and raises the initialised
 * flag as its last step. allInit is the entry from outside, which turns callers away while a job
 * runs on another thread, and getDBAddress hands out the address of the roots.
 */
#include "db/model.h"

#include <cstring>

#include "base/engine_state.h"
#include "base/guard.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/status.h"
#include "db/components.h"
#include "db/name_scope.h"
#include "qbase/folders.h"

namespace tessaly {

// The position is the list kind, so the order must match the LK_ constants and ListKindCaptions.
// An entry too many does not compile, but one too few leaves a null pointer at the end without an
// error. The last three entries stand for comment lists and are not DXF names.
const char* const ListKindNames[DB_LIST_KIND_COUNT] = {"HEADER",
                                                       "CLASSES",
                                                       "LTYPE",
                                                       "LAYER",
                                                       "STYLE",
                                                       "APPID",
                                                       "DIMSTYLE",
                                                       "VIEW",
                                                       "UCS",
                                                       "VPORT",
                                                       "DWGMGR",
                                                       "BLOCK_RECORD",
                                                       "BLOCK",
                                                       "ENTITIES",
                                                       "DICTIONARY",
                                                       "GROUP",
                                                       "MLINESTYLE",
                                                       "ACAD_PROXY_OBJECT",
                                                       "ACAD_ZOMBIE_OBJECT",
                                                       "DICTIONARYVAR",
                                                       "IDBUFFER",
                                                       "IMAGEDEF",
                                                       "IMAGEDEF_REACTOR",
                                                       "LAYER_INDEX",
                                                       "OBJECT_PTR",
                                                       "RASTERVARIABLES",
                                                       "SORTENTSTABLE",
                                                       "SPATIAL_FILTER",
                                                       "SPATIAL_INDEX",
                                                       "XRECORD",
                                                       "WIPEOUTVARIABLES",
                                                       "ACDBDICTIONARYWDFLT",
                                                       "ACDBPLACEHOLDER",
                                                       "LAYOUT",
                                                       "UNKNOWN_OBJECT",
                                                       "THUMBNAILIMAGE",
                                                       "LEADING_COMMENTS",
                                                       "COMMENTS After 1st '0,SECTION;'",
                                                       "COMMENTS After 1st '2,Section Name;'"};

// The captions in Japanese, in step with ListKindNames: entry 34 is UNKNOWN_OBJECT there and
// "other objects" here. Kinds without a translation, such as APPID or VIEW, repeat their DXF name.
const char* const ListKindCaptions[DB_LIST_KIND_COUNT] = {"ヘッダー",
                                                          "クラス",
                                                          "線種",
                                                          "画層",
                                                          "字体",
                                                          "APPID",
                                                          "寸法スタイル",
                                                          "VIEW",
                                                          "UCS",
                                                          "VPORT",
                                                          "DWGMGR",
                                                          "ブロック・レコード",
                                                          "ブロック",
                                                          "エンティティ",
                                                          "ディクショナリ",
                                                          "グループ",
                                                          "マルチライン・スタイル",
                                                          "プロキシ・オブジェクト",
                                                          "ゾンビ・オブジェクト",
                                                          "DICTIONARYVAR",
                                                          "IDBUFFER",
                                                          "IMAGEDEF",
                                                          "IMAGEDEF_REACTOR",
                                                          "LAYER_INDEX",
                                                          "OBJECT_PTR",
                                                          "RASTERVARIABLES",
                                                          "SORTENTSTABLE",
                                                          "SPATIAL_FILTER",
                                                          "SPATIAL_INDEX",
                                                          "XRECORD",
                                                          "WIPEOUTVARIABLES",
                                                          "ACDBDICTIONARYWDFLT",
                                                          "ACDBPLACEHOLDER",
                                                          "LAYOUT",
                                                          "その他のオブジェクト",
                                                          "THUMBNAILIMAGE",
                                                          "ファイル先頭のコメント群",
                                                          "最初の'0,SECTION;'の直後のコメント群",
                                                          "最初の'2,セクション名;'の直後のコメント群"};

// Sections in the order they take in a DXF file. A section number is not a list kind: BLOCKS is 3
// here, while BLOCK is 12 in ListKindNames.
const char* const SectionNames[7] = {"HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS", "THUMBNAILIMAGE"};

// The same run as entries 2 to 12 of ListKindNames, so a table number plus 2 is its list kind:
// STYLE is 2 here and 4 there. A table added to one has to be added at the same place in the
// other.
const char* const TableNames[11] = {"LTYPE", "LAYER", "STYLE",  "APPID",        "DIMSTYLE", "VIEW",
                                    "UCS",   "VPORT", "DWGMGR", "BLOCK_RECORD", "BLOCK"};

// The last two entries say "unknown" and "undefined", so that these states have a text to show as
// well.
const char* const VersionNames[9] = {"EX-2", "GX-3", "GX-5", "R12J", "R13J", "R14", "AutoCAD2000", "未知", "未定義"};

namespace {
// Each list ends with -1 because the category table carries no length; a list without it would be
// read past its end. A type may stand in more than one list: DT_SEQEND closes both polylines and
// attribute runs, so a search by type alone can match twice.
constexpr int32_t kPoint[] = {DT_POINT, -1}, kLine[] = {DT_LINE, DT_3DLINE, -1}, kCircle[] = {DT_CIRCLE, -1},
                  kArc[] = {DT_ARC, -1}, kPolyline[] = {DT_POLYLINE, DT_VERTEX, DT_SEQEND, -1},
                  kSolid[] = {DT_SOLID, -1}, kText[] = {DT_TEXT, -1}, kShape[] = {DT_SHAPE, -1},
                  kAttribute[] = {DT_ATTRIB, DT_SEQEND, -1}, kTrace[] = {DT_TRACE, -1}, k3dFace[] = {DT_3DFACE, -1},
                  kViewport[] = {DT_VIEWPORT, -1}, kDimension[] = {DT_DIMENSION, -1}, kInsert[] = {DT_INSERT, -1},
                  kEllipse[] = {DT_ELLIPSE, -1}, kSpline[] = {DT_SPLINE, -1}, kDimText[] = {DT_NONE, -1},
                  kLeader[] = {DT_LEADER, -1}, kTolerance[] = {DT_TOLERANCE, -1}, k3dSolid[] = {DT_3DSOLID, -1},
                  kRegion[] = {DT_REGION, -1},
                  kOthers[] = {DT_PROXY_ENTITY, DT_ZOMBIE_ENTITY, DT_OLEFRAME, DT_OLE2FRAME, -1},
                  kNonFigure[] = {DT_XRECORD, -1}, kMline[] = {DT_MLINE, -1}, kInfLine[] = {DT_RAY, DT_XLINE, -1},
                  kLwPolyline[] = {DT_LWPOLYLINE, -1}, kMtext[] = {DT_MTEXT, -1}, kAttdef[] = {DT_ATTDEF, -1},
                  kR14Hatch[] = {DT_HATCH, -1}, kBody[] = {DT_BODY, -1}, kImage[] = {DT_IMAGE, -1};
}  // namespace

// Each row gives a name, a Japanese caption and the data types it covers. The type does not always
// settle the category: HATCH, ATTACH and BLOCK all point to the INSERT list, so telling them apart
// takes more than the type. HATCH here is the kind drawn through an INSERT, while a DT_HATCH
// entity belongs to R14HATCH.
const EntityCategory EntityCategories[33] = {{"POINT", "点", kPoint},
                                             {"LINE", "直線", kLine},
                                             {"CIRCLE", "円", kCircle},
                                             {"ARC", "円弧", kArc},
                                             {"POLYLINE", "ポリライン", kPolyline},
                                             {"SOLID", "塗り潰し図形", kSolid},
                                             {"TEXT", "文字列", kText},
                                             {"SHAPE", "シェイプ", kShape},
                                             {"ATTRIBUTE", "属性", kAttribute},
                                             {"TRACE", "太線", kTrace},
                                             {"3DFACE", "３次元面", k3dFace},
                                             {"VIEWPORT", "ビューポート", kViewport},
                                             {"DIMENSION", "寸法線", kDimension},
                                             {"HATCH", "ハッチング", kInsert},
                                             {"ATTACH", "外部参照アタッチ", kInsert},
                                             {"BLOCK", "複合図形", kInsert},
                                             {"ELLIPSE", "楕円", kEllipse},
                                             {"SPLINE", "スプライン", kSpline},
                                             {"DIMTEXT", "寸法文字", kDimText},
                                             {"LEADER", "引出線", kLeader},
                                             {"TOLERANCE", "幾何公差", kTolerance},
                                             {"3DSOLID", "３Ｄソリッド", k3dSolid},
                                             {"REGION", "リージョン", kRegion},
                                             {"OTHERS", "その他の図形", kOthers},
                                             {"NONFIGURE", "非図形要素", kNonFigure},
                                             {"MLINE", "マルチライン", kMline},
                                             {"INFLINE", "無限直線", kInfLine},
                                             {"LWPOLYLINE", "ライトポリライン", kLwPolyline},
                                             {"MTEXT", "マルチテキスト", kMtext},
                                             {"ATTDEF", "属性定義", kAttdef},
                                             {"R14HATCH", "R14ハッチング", kR14Hatch},
                                             {"BODY", "ボディ", kBody},
                                             {"IMAGE", "イメージ", kImage}};

// initialiseEngine registers these texts in this order after the database is freed. Some stand
// more than once, such as DEFAULT at 21 and 26, so a text does not lead back to a single position.
// A missing entry would pass a null pointer to strRegister.
const char* const FixedStrTexts[FIXED_STR_ID_COUNT] = {"",
                                                       "APPID",
                                                       "BLOCK_RECORD",
                                                       "LAYER",
                                                       "LTYPE",
                                                       "MLINESTYLE",
                                                       "STYLE",
                                                       "ARC",
                                                       "BLOCK",
                                                       "CIRCLE",
                                                       "DIMENSION",
                                                       "ENDBLK",
                                                       "INSERT",
                                                       "LINE",
                                                       "POINT",
                                                       "POLYLINE",
                                                       "SEQEND",
                                                       "SOLID",
                                                       "TEXT",
                                                       "VERTEX",
                                                       "ACAD",
                                                       "DEFAULT",
                                                       "0",
                                                       "CONTINUOUS",
                                                       "BYBLOCK",
                                                       "BYLAYER",
                                                       "DEFAULT",
                                                       "STANDARD",
                                                       "TXT",
                                                       "BIGFONT",
                                                       "EXTFONT",
                                                       "STANDARD",
                                                       "",
                                                       "STANDARD",
                                                       "DICTIONARY",
                                                       "DICT_ROOT",
                                                       "DICT_GROUP",
                                                       "DICT_MLINESTYLE",
                                                       "ACAD_GROUP",
                                                       "ACAD_MLINESTYLE",
                                                       "ACAD",
                                                       "MVIEW",
                                                       "DSTYLE",
                                                       "DesignCenter Data",
                                                       "{",
                                                       "}",
                                                       "{ACAD_REACTORS",
                                                       "{ACAD_XDICTIONARY",
                                                       "{ACAD_BLKREFS",
                                                       "}",
                                                       "AcDbSymbolTableRecord"};

// Finds the value type that belongs to a group code by walking the ranges: 40 gives 4, 62 gives 2
// and 1071 gives 3. Negative codes and those above 1079 match no range and count as strings.
int groupValueType(int code) {
  struct Range {
    int first, last, type;
  };
  // The rows follow one another from 0 to 1079 without gap or overlap, so each code in between
  // matches exactly one. When a bound moves, the neighbouring row has to move with it, or the
  // codes left between them silently become strings.
  static constexpr Range kRanges[] = {
      {0, 9, 5},      {10, 59, 4},     {60, 79, 2},     {80, 89, 5},     {90, 99, 3},    {100, 139, 5}, {140, 147, 4},
      {148, 169, 5},  {170, 178, 2},   {179, 209, 5},   {210, 239, 4},   {240, 269, 5},  {270, 275, 2}, {276, 279, 5},
      {280, 288, 2},  {289, 289, 1},   {290, 299, 2},   {300, 369, 5},   {370, 389, 2},  {390, 399, 5}, {400, 409, 2},
      {410, 1009, 5}, {1010, 1059, 4}, {1060, 1070, 2}, {1071, 1071, 3}, {1072, 1079, 2}};
  for (const Range& r : kRanges)
    if (code >= r.first && code <= r.last) return r.type;
  return GVT_STR;
}

// Gives the smallest capacity, counted in whole steps from the present one, that has room for the
// index. The index is the place about to be used and not a count, so an index equal to the
// capacity already needs a step.
int grownCapacity(int capacity, int index, int step) {
  if (index < capacity) return capacity;
  // With capacity 100 and step 100, index 100 gives (0 + 100) / 100 = 1 step and 200 places, index
  // 199 still gives 200, and index 250 gives 2 steps and 300 places.
  return capacity + ((index - capacity + step) / step) * step;
}

namespace {

// Enlarges a work array when the index lies beyond it and does nothing otherwise. Growing may move
// the array, so pointers into it must be fetched again from db() after each call.
template <class T>
void growWork(T*& array, int& capacity, int index, int step) {
  int grown = grownCapacity(capacity, index, step);
  if (grown == capacity) return;
  array = memReallocArray(array, grown);
  // Raised only once the larger array is in place, so the capacity does not promise more than the
  // array holds.
  capacity = grown;
}

// Frees the three arrays themselves; whatever their elements still point to is not released here.
void freeWorkArrays() {
  DbState& s = db();
  memFree(s.workRecords);
  memFree(s.workDats);
  memFree(s.workGrps);
  // Null pointers and zero capacities belong together: growWork can start again from them, and if
  // an allocation in initialiseEngine fails, the next run does not free the same arrays twice.
  s.workRecords = nullptr;
  s.workDats = nullptr;
  s.workGrps = nullptr;
  s.workRecordCapacity = s.workDatCapacity = s.workGrpCapacity = 0;
}

}  // namespace

// Records grow by 500 and the other two arrays by 100, the same sizes initialiseEngine starts them
// with: index 500 in a fresh record array makes it 1000 long.
void growWorkRecords(int index) { growWork(db().workRecords, db().workRecordCapacity, index, 500); }
void growWorkDats(int index) { growWork(db().workDats, db().workDatCapacity, index, 100); }
void growWorkGrps(int index) { growWork(db().workGrps, db().workGrpCapacity, index, 100); }

}  // namespace tessaly

using namespace tessaly;

// Returns 1 on success and 0 when anything throws. It can run again at any time the caller owns
// the database, and then first releases what the previous run left.
int tessaly::initialiseEngine() {
  try {
    DbState& s = db();
    // Progress is shown only when an earlier state has to be cleared away, not on the first run.
    if (s.initialised) {
      status().setCaption("データベース初期化中 ...");
      status().setMessage("");
    }
    // Lowered before anything is released, so a run that fails halfway leaves the engine marked as
    // not initialised.
    s.initialised = false;
    // Has to come before the roots and counts are zeroed below, since the memset would otherwise
    // wipe the pointers through which the old lists are reached.
    freeDatabase();
    // The process locale is left as it is (the engine shares its process with
    // the window): names are compared by acadStricmp, which keeps Shift-JIS
    // pairs whole without a code-page locale.
    for (const char* text : FixedStrTexts) strRegister(text);
    lgcInitCommonAttr(&s.blockCommonAttr, 1);
    // lgcClearDATs and lgcSetDatCont copy this set into data sets that bring no attributes of
    // their own, so it has to be filled before either is used.
    lgcInitCommonAttr(&s.defaultCommonAttr, 0);
    freeWorkArrays();
    s.workRecords = memAllocArray<Cts>(500);
    s.workRecordCapacity = 500;
    s.workDats = memAllocArray<Dat>(100);
    s.workDatCapacity = 100;
    s.workGrps = memAllocArray<Grp>(100);
    s.workGrpCapacity = 100;
    std::memset(s.counts, 0, sizeof s.counts);
    std::memset(s.roots, 0, sizeof s.roots);
    status().clear();
    // setGrpContInt and setGrpContFlt stamp this number of decimals on each group they fill.
    s.defaultDecimals = 6;
    s.lastRealDecimals = 6;
    s.kanjiCode = -1;
    s.nameLengthLimit = 62;
    s.uniqueNameCounter = 0;
    // The flag falls before the index is reset, so the version is not marked as known while the
    // index says undefined.
    s.versionKnown.store(false);
    s.versionIndex.store(DXF_UNDEFINED);
    setLastAnalysedVersion(-1);
    // Only DB_ORG starts at 23; the memset above leaves the handles of other roots at 0. In the
    // empty slot makeNewHandle gives 23 first, unless a table head holds it, and registerHANDSEED
    // writes one more than the highest, 24, as "18".
    s.roots[DB_ORG].nextHandleLow = 23;
    s.roots[DB_ORG].highestHandleLow = 23;
    // From here on the notes and results of the previous drawing go, so that nothing of them shows
    // up in the report on the next one.
    EngineState& e = engine();
    e.repairDifficult = 0;
    e.difficultyCause.clear();
    e.versionNote.clear();
    e.lossNote.clear();
    e.sourceCodePage.clear();
    e.deletions.clear();
    e.changes = {};
    e.analysisBuilt = 0;
    e.conversionBuilt = 0;
    freeSettings();
    e.programFolder = qbase::ProgramFolder();
    std::memset(s.onceFlags, 0, sizeof s.onceFlags);
    resetHiddenCharReport();
    // Set last, when every array and default above is in place.
    s.initialised = true;
    return 1;
  } catch (...) {
    // Nothing is thrown on to the caller, which matters because allInit is called through a C
    // interface. The initialised flag is still down at this point.
    return 0;
  }
}

// allInit must not run beside a job: the job owns the database.
extern "C" int allInit(void) {
  // The job thread itself may pass, as it already owns the database; any other thread gets 0 and
  // nothing is changed.
  if (engine().jobBusy.load() && !onJobThread()) return 0;
  // Done before the database is released, and left out when the job thread makes the call.
  if (!onJobThread()) dropKeptNameIndex();
  return initialiseEngine();
}

// Gives the address of the root of DB_ORG inside the engine state, not a copy, so the caller sees
// later changes. initialiseEngine clears the roots in place, after which list pointers read
// earlier through this address are stale.
extern "C" void getDBAddress(void** out) {
  if (!out) return;
  guardedVoid([] { settleSharedSlotForCaller(); });  // the caller may write into slot 1 through the address
  *out = &db().roots[DB_ORG];
}
