/*
 * Checks the DIMENSIONs of a slot against the figures in their blocks and turns those that cannot
 * be analysed into INSERTs; when the settings ask for it, INSERTs of small blocks are also tried
 * as DIMENSIONs. reconstructDimensions drives this, and while it runs gLookup points to its block
 * index, through which the helpers resolve names. Block records must keep their places until it
 * ends, since the index holds positions. Renumbering comes after both lists are done, when it is
 * settled which DIMENSIONs remain and which blocks they name.
 */
#include "convert/dimension_rebuild.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/textformat.h"
#include "convert/dimension_insert.h"
#include "db/model.h"
#include "dimension/dim_figure.h"
#include "dxf/name_index.h"
#include "dxf/structure.h"
#include "dxf/text.h"
#include "explode/steps.h"
#include "repair/access.h"

namespace tessaly {
namespace {

bool targetBeforeGx5() { return isOlderVersion(currentSettings().CNV_VER, DXF_GX5) == 1; }

// The block records of the slot by the string ID of their name, for the run of
// the step: references share their block record's name string, and a rename
// changes the text, never the ID. A reference holding a string of its own is
// found by its text.
class BlockLookup {
 public:
  explicit BlockLookup(int slot) : slot_(slot) {
    // Filled from the last record to the first, so of several records with one name ID the lowest
    // index stays.
    if (DbListEntry* list = listOf(slot, LK_BLOCK); list && list->records)
      for (int r = list->count - 1; r >= 0; --r) byId_[list->records[r].nameId] = r;
  }
  // The index of the block a DIMENSION or INSERT names, -1 when none.
  int find(const Dat& reference) const {
    int id = presentStrId(componentField(reference, 2));
    if (id == 0) return -1;
    if (auto it = byId_.find(id); it != byId_.end()) return it->second;
    return dbSearchCtsIDByName(slot_, LK_BLOCK, strText(id));
  }
  Cts* record(int index) const { return index < 0 ? nullptr : &listOf(slot_, LK_BLOCK)->records[index]; }

 private:
  int slot_;
  std::unordered_map<int, int> byId_;
};

const BlockLookup* gLookup = nullptr;

// The block record a reference names: through the step's lookup while it runs.
Cts* blockOf(int slot, const Dat& reference, const char* name) {
  // With the step's lookup set, slot and name go unused, so calls made during the run must concern
  // the slot being reconstructed.
  if (gLookup) return gLookup->record(gLookup->find(reference));
  return dbSearchCtsByName(slot, LK_BLOCK, name);
}

// Returns a copy because a later renaming may change the pooled text while the old name is still
// wanted for a message.
std::string nameOf(const Dat& dat) { return strText(presentStrId(componentField(dat, 2))); }

// Drops bits 32 and 128 of group 70, which are flags: 33 gives 1 and 166 gives 6. Bit 64 stays, as
// it tells the two ordinate kinds, 6 and 70, apart.
int kindOf(int type70) { return type70 & ~0xA0; }

bool isDefinedKind(int kind) { return (kind >= 0 && kind <= 6) || kind == 70; }

// Works from the block's texts: one with a degree symbol gives 2 for targets before GX5 and 5
// otherwise, and ends the search. Without one the answer is 0, or -1 when there is an arc, which
// leaves the kind open. No block also gives -1, with both flags 0.
int guessKind(const Cts* block, int* diameter, int* radius) {
  *diameter = *radius = 0;
  if (!block) return -1;
  bool arc = false;
  for (int d = 0; block->dats && d < block->datCount; ++d) {
    const Dat& dat = block->dats[d];
    arc = arc || dat.type == DT_ARC;
    if (dat.type != DT_TEXT && dat.type != DT_MTEXT) continue;
    const char* text = strText(presentStrId(componentField(dat, 1)));
    *diameter = hasDiameterSymbol(text);
    *radius = hasRadiusSymbol(text);
    if (hasDegreeSymbol(text)) return targetBeforeGx5() ? 2 : 5;
  }
  return arc ? -1 : 0;
}

bool anyOf(const char* text, std::initializer_list<const char*> symbols) {
  for (const char* s : symbols)
    if (sjisFind(text, s)) return true;
  return false;
}

// A field near a value when present.
bool presentAndFar(const Dat& dat, int code, double value) {
  const char* f = componentField(dat, code);
  return f && fieldPresent(f) && std::fabs(fieldReal(f) - value) > 1e-6;
}

// Whether an INSERT places its block as a dimension's block is placed: one
// copy, unscaled and unrotated, without attributes.
bool placesPlainly(const Dat& insert) {
  if (presentAndFar(insert, 41, 1.0) || presentAndFar(insert, 42, 1.0) || presentAndFar(insert, 50, 0.0)) return false;
  // A z scale of 0 is let through as well as 1.
  if (presentAndFar(insert, 43, 0.0) && presentAndFar(insert, 43, 1.0)) return false;
  for (int code : {70, 71}) {
    const char* f = componentField(insert, code);
    if (f && fieldPresent(f) && fieldInt(f) != 1) return false;
  }
  const char* follow = componentField(insert, 66);
  return !(follow && fieldPresent(follow) && fieldInt(follow) == 1);
}

// A block small enough for a dimension: fewer than 52 data sets and at most 3
// INSERTs of blocks that hold no INSERT. Its base point goes to base.
bool smallDimensionBlock(int slot, const Cts& block, Point3D* base) {
  // The count takes in every data set, the BLOCK one included; 51 is the most allowed.
  if (block.datCount >= 52) return false;
  int inserts = 0;
  for (int d = 0; block.dats && d < block.datCount; ++d) {
    const Dat& dat = block.dats[d];
    if (dat.type == DT_BLOCK) {
      if (const char* f = componentField(dat, 10)) *base = dxfValVecToPoint(f);
    } else if (dat.type == DT_INSERT) {
      if (++inserts > 3) return false;
      const Cts* nested = blockOf(slot, dat, nameOf(dat).c_str());
      if (!nested || dbSearchDatIDByType(nested, DT_INSERT, 0) >= 0) return false;
    }
  }
  return true;
}

void copyField(const Dat& from, int fromCode, Dat& to, int toCode, std::size_t size) {
  const char* f = componentField(from, fromCode);
  char* t = componentField(to, toCode);
  // When either side lacks the field, the target keeps what it had. This is a raw copy, so size
  // must fit the field type of both codes.
  if (f && t) std::memcpy(t, f, size);
}

// One block to be named "*D%d" by the renumbering.
struct Renaming {
  int block;
  int line;
  int referenceId;  // the DIMENSION's name string, 0 for an unreferenced block
};

void renameBlockHeader(Cts& block, const char* name) {
  int header = dbSearchDatIDByType(&block, DT_BLOCK, 0);
  char* second = header < 0 ? nullptr : componentField(block.dats[header], 3);
  if (!second || !fieldPresent(second)) return;
  if (targetBeforeGx5())
    lgcChgDXFVAL_STR(second, strRegister(""), 0);
  else
    dbStrChange(DB_CNV, fieldInt(second), name);
}

bool startsWithStarD(const char* name) { return name[0] == '*' && (name[1] == 'D' || name[1] == 'd'); }

// Steps 4 and 5: which blocks are renamed, in the order their names are given.
std::vector<Renaming> blocksToRenumber(int slot, const BlockLookup& lookup) {
  std::vector<Renaming> out;
  DbListEntry* blocks = listOf(slot, LK_BLOCK);
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    DbListEntry* list = listEntry(slot, kind);
    for (int r = 0; list && r < list->count; ++r) {
      Cts& rec = list->records[r];
      for (int d = 0; rec.dats && d < rec.datCount; ++d) {
        const Dat& dat = rec.dats[d];
        if (dat.type != DT_DIMENSION) continue;
        int b = lookup.find(dat);
        if (b < 0) continue;
        Cts& block = blocks->records[b];
        // The mark lists a block once, under the first DIMENSION that names it; the caller sets
        // all marks to 0 beforehand.
        if (block.walkMark) continue;
        block.walkMark = 1;
        if (dbSearchDatIDByType(&block, DT_BLOCK, 0) < 0) break;
        out.push_back({b, dat.line, presentStrId(componentField(dat, 2))});
      }
    }
  }
  // Blocks still unmarked that have a *D name take the numbers after the referenced ones.
  for (int b = 0; blocks && blocks->records && b < blocks->count; ++b) {
    Cts& block = blocks->records[b];
    if (block.walkMark || !startsWithStarD(strText(block.nameId))) continue;
    block.walkMark = 1;
    if (dbSearchDatIDByType(&block, DT_BLOCK, 0) < 0) break;
    out.push_back({b, block.line, 0});
  }
  return out;
}

void renumberDimensionBlocks(int slot, const BlockLookup& lookup) {
  DbListEntry* blocks = listOf(slot, LK_BLOCK);
  if (!blocks || !blocks->records) return;
  for (int b = 0; b < blocks->count; ++b) blocks->records[b].walkMark = 0;
  std::vector<Renaming> renamings = blocksToRenumber(slot, lookup);
  // "*D" names of blocks that keep them are not given again.
  std::vector<bool> renamed(blocks->count, false);
  for (const Renaming& r : renamings) renamed[r.block] = true;
  std::unordered_set<std::string> kept;
  for (int b = 0; b < blocks->count; ++b)
    if (!renamed[b] && startsWithStarD(strText(blocks->records[b].nameId)))
      kept.insert(foldName(strText(blocks->records[b].nameId)));
  int n = 0;
  for (const Renaming& r : renamings) {
    std::string name;
    // n only goes up, so no name is handed out twice; a name found in kept uses up its number.
    do name = "*D" + std::to_string(n++);
    while (kept.count(name));
    Cts& block = blocks->records[r.block];
    std::string old = strText(block.nameId);
    if (r.referenceId)
      appendLog(
          LogText("： %d行目のDIMENSIONの寸法線名称を %s から %s に付け直しました。", r.line, old.c_str(), name.c_str())
              .c_str());
    else
      appendLog(LogText("： %d行目からの未使用ブロックは寸法線ブロックと思われますので、名称を %s から %s "
                        "に付け直しました。",
                        r.line, old.c_str(), name.c_str())
                    .c_str());
    // A DIMENSION may hold a name string of its own instead of sharing the block record's. Both
    // IDs then need the new text, or the reference would no longer match the block by text.
    if (r.referenceId && r.referenceId != block.nameId) dbStrChange(slot, r.referenceId, name.c_str());
    dbStrChange(slot, block.nameId, name.c_str());
    renameBlockHeader(block, name.c_str());
  }
}

}  // namespace

int hasDegreeSymbol(const char* text) {
  return anyOf(text, {"%%127", "%%176", "%%d", "%%D", "\\U+00B0", "\xDF", "゜", "°"}) ? 1 : 0;
}

int hasDiameterSymbol(const char* text) {
  return anyOf(text, {"%%129", "%%248", "%%c", "%%C", "\\U+2205", "Φ", "φ", "Ф", "ф"}) ? 1 : 0;
}

// A capital R anywhere in the text counts, so REF matches as well as R25.
int hasRadiusSymbol(const char* text) { return anyOf(text, {"R", "Ｒ"}) ? 1 : 0; }

const char* dimensionKindName(int type) {
  // Flags are stripped for values from 0 up, so 161 is named like 1; a negative type goes to the
  // default.
  switch (type < 0 ? type : kindOf(type)) {
    case 0: return "指定角・水平・垂直";
    case 1: return "平行";
    case 2: return "２点角度";
    case 3: return "直径";
    case 4: return "半径";
    case 5: return "３点角度";
    case 6: return "基準線寸法（Ｙ座標基準線）";
    case 70: return "基準線寸法（Ｘ座標基準線）";
    default: return "分類不明";
  }
}

int guessDimensionKind(int slot, int* diameter, int* radius, const Dat& dat, const char* blockName) {
  return guessKind(blockOf(slot, dat, blockName), diameter, radius);
}

DimAnalysisResult analyseDimensionDat(int slot, Cts* records, int record, int index) {
  Dat& dat = records[record].dats[index];
  const std::string name = nameOf(dat);
  const int type = lgcGetIVal(componentField(dat, 70), 0);
  int kind = kindOf(type);
  DimAnalysisResult result{0, type, kind, 0};
  const Cts* block = blockOf(slot, dat, name.c_str());
  int diameter, radius;
  // These kinds are not analysed: ok stays 0, so reconstructDimensions turns them into INSERTs,
  // and without a message because invalid stays 0 too.
  if (kind == 4 || kind == 6 || kind == 70) {
    result.type = -1;
    return result;
  }
  // Needed even for a defined kind, because the analysis also takes the diameter and radius flags
  // found here.
  int guessed = guessKind(block, &diameter, &radius);
  int mode = 0;
  // For example, 39 is 32 plus 7, and 7 is no defined kind: the guess replaces it and mode becomes
  // 1. When the guess fails too, the result is ok 0 with invalid 1.
  if (!isDefinedKind(kind)) {
    result.invalid = 1;
    if (guessed < 0) return result;
    kind = guessed;
    mode = 1;
  }
  result.ok = analyseDimensionFigureOf(slot, block, &kind, nullptr, dat, name.c_str(), type, mode, diameter, radius);
  result.kind = kind;
  return result;
}

// Builds a trial DIMENSION, puts it in the INSERT's place and lets the analysis judge it there.
// Only ok 1 keeps it; otherwise the INSERT goes back. The refusals before that point leave the
// record as it was.
DimAnalysisResult insertToDimension(int slot, Cts* records, int record, int index) {
  DimAnalysisResult refused{0, -1, -1, 1};
  Dat& insert = records[record].dats[index];
  if (!placesPlainly(insert)) return refused;
  const std::string name = nameOf(insert);
  Cts* block = blockOf(slot, insert, name.c_str());
  Point3D base{0, 0, 0};
  if (!block || !smallDimensionBlock(slot, *block, &base)) return refused;
  int diameter, radius;
  int k = guessKind(block, &diameter, &radius);
  if (k < 0) return refused;

  Dat dimension{};
  lgcSetDatCont(&dimension, 0, insert.handleLow, insert.handleHigh, DT_DIMENSION, &insert.attr,
                lgcNewComponent(DT_DIMENSION, 1), 0, nullptr, nullptr, nullptr, nullptr, 0);
  copyField(insert, 2, dimension, 2, sizeof(DxfIntVal));
  copyField(insert, 10, dimension, 12, sizeof(DxfValVec));
  copyField(insert, 210, dimension, 210, sizeof(DxfValVec));
  lgcChgDXFVAL_INT(componentField(dimension, 70), k | 0x20, 0);
  // The point 11 is set to zero twice over, in the component and as real groups appended to the
  // data set's group list.
  for (int code : {11, 21, 31}) {
    lgcChgDXFVAL_FLT(componentField(dimension, code), 0.0, 0);
    Grp g;
    setGrpContFlt(&g, 0, code, GVT_REAL, 0.0);
    lgcInsertGRPs(&dimension.grps, &dimension.grpCount, dimension.grpCount, &g, 1);
  }
  // aside takes over what the INSERT owns. From the next line on, insert refers to the DIMENSION,
  // being a reference to the same place, and just one of the two data sets is cleared below.
  Dat aside = insert;
  records[record].dats[index] = dimension;
  Dat& placed = records[record].dats[index];
  int kind = k;
  int ok = analyseDimensionFigureOf(slot, block, &kind, nullptr, placed, name.c_str(), k | 0x20, 1, diameter, radius);
  if (ok == 1) {
    for (int code = 10; code <= 16; ++code) {
      for (int axis = 0; axis < 2; ++axis) {
        char* f = componentField(placed, code + 10 * axis);
        // The block's base point is moved to the origin below, so x and y of each point shift with
        // it: with base (2, 3), 12 and 23 become 10 and 20.
        if (f && fieldPresent(f)) setFieldReal(f, fieldReal(f) - (axis ? base.y : base.x));
      }
    }
    int header = dbSearchDatIDByType(block, DT_BLOCK, 0);
    if (header >= 0) {
      Dat& blockDat = block->dats[header];
      // 65 is 64 plus 1, referenced and anonymous in DXF.
      lgcChgDXFVAL_INT(componentField(blockDat, 70), 65, 0);
      if (char* f = componentField(blockDat, 10)) pointToDxfValVec(f, {0, 0, 0});
    }
    lgcClearDATs(&aside, 1);
  } else {
    lgcClearDATs(&placed, 1);
    records[record].dats[index] = aside;
  }
  return {ok, k | 0x20, kind, 1};
}

void reconstructDimensions(int slot) {
  const CnvSettings& s = currentSettings();
  const BlockLookup lookup(slot);
  gLookup = &lookup;
  // Clears gLookup however the run is left, so that no pointer to the dead lookup remains.
  struct Reset {
    ~Reset() { gLookup = nullptr; }
  } reset;
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    for (int r = 0; listEntry(slot, kind) && r < listEntry(slot, kind)->count; ++r) {
      for (int d = 0; d < listEntry(slot, kind)->records[r].datCount; ++d) {
        // Fetched again on every round, as replacing a data set may move the arrays.
        Cts* records = listEntry(slot, kind)->records;
        Dat& dat = records[r].dats[d];
        const int line = dat.line;
        if (dat.type == DT_DIMENSION) {
          const std::string old = nameOf(dat);
          DimAnalysisResult a = analyseDimensionDat(slot, records, r, d);
          std::string renamed;
          // A renaming in dimensionToInsert changes the text under the ID, so lookup goes on
          // finding the block for other references that share it.
          if (a.ok != 1) {
            dimensionToInsert(records, r, d);
            renamed = nameOf(listEntry(slot, kind)->records[r].dats[d]);
          }
          if (a.invalid == 1 && a.ok == 1)
            appendLog(
                LogText("＊ %d行目の不正な寸法タイプ %d を持つ寸法線「%s」は、分析により、%s寸法線に変換されました。",
                        line, a.type, old.c_str(), dimensionKindName(a.kind))
                    .c_str());
          else if (a.invalid == 1)
            appendLog(
                LogText("＊ %d行目の不正な寸法タイプ %d を持つ寸法線「%s」は、分析できなかったため、複合図形「%s」"
                        "に変換されました。",
                        line, a.type, old.c_str(), renamed.c_str())
                    .c_str());
        } else if (dat.type == DT_INSERT && kind == LK_ENTITIES && s.INS_2_DIM) {
          // An INSERT just made from a DIMENSION is not tried here, since each position is visited
          // once.
          const std::string name = nameOf(dat);
          DimAnalysisResult a = insertToDimension(slot, records, r, d);
          if (a.ok == 1)
            appendLog(LogText("： %d行目の複合図形「%s」は、分析の結果、%s寸法線に変換されました。", line, name.c_str(),
                              dimensionKindName(a.kind))
                          .c_str());
          else
            appendLog(
                LogText("： %d行目の複合図形「%s」は、分析の結果、寸法線にはできませんでした。", line, name.c_str())
                    .c_str());
        }
      }
    }
    checkStopRequest();
  }
  renumberDimensionBlocks(slot, lookup);
  markBlockReferences(slot);
}

void installDimensionReconstruction() { explodeSteps().reconstructDimensions = reconstructDimensions; }

namespace {
const bool gDimensionReconstructionInstalled = (installDimensionReconstruction(), true);
}

}  // namespace tessaly
