/*
 * Makes the names that records and entities refer to agree with the tables, then tidies blocks,
 * dimensions and texts. In slot 0 a reference is looked up by the name as read and given the
 * record's repaired name; where no record exists, linetypes, layers, text styles and multiline
 * styles get one added, while references to missing dimension styles are dropped and elements with
 * missing blocks deleted. The later functions work on the converted slot or on the slot they are
 * given. Messages that could repeat for each element are held back by flags the passes clear at
 * their start, and name indexes are built anew wherever the list under them has changed.
 */
#include "repair/references.h"

#include <strings.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "dimension/dimension_ops.h"
#include "dxf/name_index.h"
#include "repair/access.h"
#include "repair/defaults.h"
#include "repair/dimension_block.h"
#include "repair/names.h"
#include "repair/steps.h"

namespace tessaly {
namespace {

// Indexed by RepairOnceFlag and also handed out through repairOnceFlags(), so code elsewhere can
// share the same guards.
bool gOnce[REPAIR_ONCE_COUNT];

// Logs a message guarded by a once-per-pass flag.
template <class... Args>
void logOnce(RepairOnceFlag flag, const char* format, Args... args) {
  if (gOnce[flag]) return;
  gOnce[flag] = true;
  appendLog(LogText(format, args...).c_str());
}

// Where a reference sits: a component field or a group's value.
struct RefSlot {
  // One of the two pointers must be set; the field wins if both are. Either way the value is the
  // string pool id of a name, which lets ensureTableRecord treat component fields and raw groups
  // alike.
  char* field = nullptr;
  Grp* grp = nullptr;
  int get() const { return field ? fieldInt(field) : grp->value.i; }
  void set(int id) const {
    if (field)
      setFieldInt(field, id);
    else
      grp->value.i = id;
  }
};

// Who holds a reference, for the log.
struct Referrer {
  // The kind decides which pointer has to be valid: describe() reads record for header variables
  // and layers, and dat for data sets. line() prefers the data set's line, because a record can
  // hold many of them.
  int kind;  // 0 header variable, LK_LAYER layer record, LK_LAYER_INDEX, else a data set
  const Cts* record;
  const Dat* dat;

  int line() const { return dat ? dat->line : record ? record->line : 0; }
  std::string describe() const {
    switch (kind) {
      case LK_HEADER: return LogText("ヘッダー変数「%s」", strText(record->nameId)).c_str();
      case LK_LAYER: return LogText("画層ﾃｰﾌﾞﾙ「%s」", strText(record->nameId)).c_str();
      case LK_LAYER_INDEX: return "LAYER_INDEX";
      default: return LogText("%s要素", datTypeName(dat ? dat->type : 0)).c_str();
    }
  }
};

const char* tableWord(int kind) {
  switch (kind) {
    case LK_LTYPE: return "線種";
    case LK_LAYER: return "画層";
    case LK_STYLE: return "字体";
    default: return "マルチライン";
  }
}

// Makes a reference name a record of its list: the record read under that name,
// or a record added with a repaired name.
void ensureTableRecord(const RefSlot& ref, int kind, const Referrer& who, NameIndex& byNameAsRead, bool exemptBy) {
  // A hit replaces the id with that of the record's repaired name. A miss repairs the name, adds a
  // record that also keeps the name as read, and enters it in the index, so the next reference
  // with the same spelling finds it. An undefined layer "A+B", for example, is added as "A_B", or
  // under another name if "A_B" is taken, and later references to "A+B" follow it.
  int refId = ref.get();
  const char* name = strText(refId);
  // BYBLOCK and BYLAYER are valid linetype references even without a record, so they are left as
  // they are and nothing is added for them.
  if (exemptBy && (acadStricmp(name, "BYBLOCK") == 0 || acadStricmp(name, "BYLAYER") == 0)) return;
  if (Cts* rec = byNameAsRead.record(name)) {
    ref.set(rec->nameId);
    return;
  }
  std::string repaired;
  // Called quietly, because the message below already tells of the repaired name together with the
  // added record.
  int flags = repairSymbolName(DB_ORG, repaired, name, kind, 1, currentSettings().ORG_VER, 0, 1);
  int id = strRegister(repaired.c_str());
  const char* description = "";
  bool added = false;
  switch (kind) {
    case LK_LTYPE:
      if (const char* d = addLtypeRecord(DB_ORG, id, refId, 1)) {
        description = d;
        added = true;
      }
      break;
    case LK_LAYER: added = addLayerRecord(DB_ORG, id, refId, SID_CONTINUOUS, 7, 1) != 0; break;
    case LK_STYLE: added = addStyleRecord(DB_ORG, id, refId, 1) != 0; break;
    default:
      // The id returned replaces the one registered above, so the reference follows the name the
      // record really got. The data set is passed on for block and entity referrers; a header
      // variable has none.
      if (int made = addMlineStyleRecord(DB_ORG, id, refId, 1, who.kind >= LK_BLOCK ? who.dat : nullptr)) {
        id = made;
        added = true;
      }
      break;
  }
  if (added) {
    // The index does not see the list grow by itself. Without this call, the next reference to the
    // name would add a second record.
    byNameAsRead.addLast();
    const char* manner = kind == LK_LTYPE ? "として" : "デフォルト内容で";
    std::string referrer = who.describe();
    if (flags != 0)
      appendLog(LogText("＊ "
                        "%s「%s」がテーブルに無く、名称も不備なため、「%s」に修復し、%s%s追加定義しました。（%d行目の%"
                        "sなどからの参照）",
                        tableWord(kind), name, repaired.c_str(), description, manner, who.line(), referrer.c_str())
                    .c_str());
    else
      appendLog(
          LogText("＊ %s「%s」がテーブルにありませんでしたので、%s%s追加定義しました。（%d行目の%sなどからの参照）",
                  tableWord(kind), name, description, manner, who.line(), referrer.c_str())
              .c_str());
  }
  ref.set(id);
}

// The first value group of a header variable with a code, or null.
Grp* headerValue(Cts& rec, int code) {
  return rec.datCount > 0 && rec.dats ? dbSearchGrpByCode(&rec.dats[0], code) : nullptr;
}

bool isTextType(int type) {
  return type == DT_TEXT || type == DT_ATTDEF || type == DT_ATTRIB || type == DT_MTEXT || type == DT_ARCALIGNEDTEXT ||
         type == DT_RTEXT;
}

}  // namespace

bool* repairOnceFlags() { return gOnce; }

// Clears from up to but not including to, and stops at the end of the array if to lies beyond it.
void clearRepairOnceFlags(int from, int to) {
  for (int i = from; i < to && i < REPAIR_ONCE_COUNT; ++i) gOnce[i] = false;
}

void repairLinetypeRefs() {
  // Built on the names as read, because the references still carry the old spelling while the
  // records have already been repaired.
  NameIndex ltypes(DB_ORG, LK_LTYPE, true);
  auto ensure = [&](const RefSlot& ref, const Referrer& who) { ensureTableRecord(ref, LK_LTYPE, who, ltypes, true); };
  // An empty header linetype ($DIMLTYPE, $DIMLTEX1, $DIMLTEX2 as R2007 and later writers put
  // them) names no linetype: no record is made for it.
  if (DbListEntry* header = listEntry(DB_ORG, LK_HEADER))
    for (int r = 0; r < header->count; ++r)
      if (Grp* g = headerValue(header->records[r], 6); g && g->valueType == GVT_STR && *strText(g->value.i))
        ensure({nullptr, g}, {LK_HEADER, &header->records[r], nullptr});
  if (DbListEntry* layers = listEntry(DB_ORG, LK_LAYER))
    for (int r = 0; r < layers->count; ++r) {
      Cts& rec = layers->records[r];
      if (rec.datCount < 1) continue;
      // An id of 0 means the record names no linetype, so there is nothing to look up.
      if (char* f = componentField(rec.dats[0], 6); f && fieldInt(f) != 0)
        ensure({f, nullptr}, {LK_LAYER, &layers->records[r], nullptr});
    }
  for (int kind : {LK_BLOCK, LK_ENTITIES})
    forEachDat(DB_ORG, kind, [&](Cts& rec, Dat& dat) {
      char* f = reinterpret_cast<char*>(&dat.attr.linetype);
      if (fieldInt(f) != 0) ensure({f, nullptr}, {kind, &rec, &dat});
    });
  forEachDat(DB_ORG, LK_MLINESTYLE, [&](Cts& rec, Dat& dat) {
    if (!dat.component || dat.type != DT_MLINESTYLE) return;
    int n = componentCount(dat.component, MLINESTYLE_ELEMENT_COUNT);
    char* elements = componentPointer<char>(dat.component, MLINESTYLE_ELEMENTS);
    // The elements lie one after another in a single array, and the linetype id sits 16 bytes into
    // each: for i = 2 it is at 2 * MLINESTYLE_ELEMENT_SIZE + 16. The check of the pointer covers a
    // style without an element array.
    for (int i = 0; elements && i < n; ++i)
      ensure({elements + static_cast<std::size_t>(i) * MLINESTYLE_ELEMENT_SIZE + 16, nullptr},
             {LK_MLINESTYLE, &rec, &dat});
  });
}

void repairNamedRefs() {
  NameIndex layers(DB_ORG, LK_LAYER, true);
  NameIndex styles(DB_ORG, LK_STYLE, true);
  NameIndex mlineStyles(DB_ORG, LK_MLINESTYLE, true);
  NameIndex dimStyles(DB_ORG, LK_DIMSTYLE, true);
  for (int kind : {LK_BLOCK, LK_ENTITIES})
    forEachDat(DB_ORG, kind, [&](Cts& rec, Dat& dat) {
      Referrer who{kind, &rec, &dat};
      char* layer = reinterpret_cast<char*>(&dat.attr.layer);
      if (fieldPresent(layer)) ensureTableRecord({layer, nullptr}, LK_LAYER, who, layers, false);
      // Group 1003 of extended data holds a layer name, so these references need a record just as
      // the entity's own layer does.
      for (int i = 0; i < dat.xdata.count; ++i)
        if (dat.xdata.grps[i].code == 1003)
          ensureTableRecord({nullptr, &dat.xdata.grps[i]}, LK_LAYER, who, layers, false);
      if (isTextType(dat.type)) {
        if (char* f = componentField(dat, 7); f && fieldPresent(f))
          ensureTableRecord({f, nullptr}, LK_STYLE, who, styles, false);
      } else if (dat.type == DT_MLINE) {
        if (char* f = componentField(dat, 2); f && fieldPresent(f))
          ensureTableRecord({f, nullptr}, LK_MLINESTYLE, who, mlineStyles, false);
      } else if (dat.type == DT_DIMENSION || dat.type == DT_LEADER || dat.type == DT_TOLERANCE) {
        char* f = componentField(dat, 3);
        if (!f || !fieldPresent(f)) return;
        // Unlike layers and text styles, a missing dimension style is not created. The field is
        // marked absent instead, and the dimension no longer names a style.
        if (Cts* style = dimStyles.record(strText(fieldInt(f)))) {
          setFieldInt(f, style->nameId);
          return;
        }
        logOnce(ONCE_UNDEFINED_DIMSTYLE,
                "＊ "
                "定義されていない寸法スタイルを参照しているものは、その参照（Gr.3）を削除しました。（%d行目からの%"
                "s要素が「%s」を参照、など）",
                dat.line, datTypeName(dat.type), strText(fieldInt(f)));
        setFieldFlags(f, 0);
      }
    });
  if (DbListEntry* header = listEntry(DB_ORG, LK_HEADER))
    for (int r = 0; r < header->count; ++r) {
      Cts& rec = header->records[r];
      Referrer who{LK_HEADER, &rec, nullptr};
      const char* var = strText(rec.nameId);
      Grp* g2 = headerValue(rec, 2);
      if (g2 && g2->valueType == GVT_STR && acadStricmp(var, "$CMLSTYLE") == 0)
        ensureTableRecord({nullptr, g2}, LK_MLINESTYLE, who, mlineStyles, false);
      if (g2 && g2->valueType == GVT_STR && acadStricmp(var, "$DIMSTYLE") == 0) {
        const char* name = strText(g2->value.i);
        // An empty name and *UNNAMED stand for no particular style and are left alone; another
        // name without a record is replaced by the empty one.
        if (*name && acadStricmp(name, "*UNNAMED") != 0 && !dbSearchCtsByName(DB_ORG, LK_DIMSTYLE, name)) {
          std::string old = name;
          g2->value.i = SID_EMPTY;
          appendLog(
              LogText("＊ ヘッダー変数 $DIMSTYLE "
                      "が参照している寸法スタイル「%s」が寸法スタイルテーブルにありませんので、「%s」に変更しました。",
                      old.c_str(), strText(SID_EMPTY))
                  .c_str());
        }
      }
      if (Grp* g = headerValue(rec, 7); g && g->valueType == GVT_STR)
        ensureTableRecord({nullptr, g}, LK_STYLE, who, styles, false);
      if (Grp* g = headerValue(rec, 8); g && g->valueType == GVT_STR)
        ensureTableRecord({nullptr, g}, LK_LAYER, who, layers, false);
    }
  forEachDat(DB_ORG, LK_LAYER_INDEX, [&](Cts& rec, Dat& dat) {
    Referrer who{LK_LAYER_INDEX, &rec, &dat};
    // Layer names can sit in the mapped groups or in those the component did not take up, so both
    // are walked. The packs are copies, but their pointers lead to the drawing's own groups, so
    // the new ids land there.
    for (GrpPack pack : {GrpPack{dat.grpCount, dat.grps}, dat.unmapped})
      for (int i = 0; i < pack.count; ++i)
        if (pack.grps[i].code == 8 && pack.grps[i].valueType == GVT_STR)
          ensureTableRecord({nullptr, &pack.grps[i]}, LK_LAYER, who, layers, false);
  });
}

// Works in three stages that depend on their order: blocks are first built for dimensions that
// lack a usable one, then the INSERT and DIMENSION elements whose block is still missing are
// deleted, and last the BLOCK_RECORD entries are matched. Deleting first would lose dimensions
// that could have been drawn.
void removeUndefinedBlockRefs() {
  // A DIMENSION whose writer saved no block (many do: its definition data are enough to
  // draw it) gets one drawn from that data instead of being deleted with its block. So
  // does one whose block holds nothing to draw, which would explode to nothing.
  {
    const NameIndex known(DB_ORG, LK_BLOCK, true);
    // A block counts as empty if it has no data sets or just its BLOCK and ENDBLK.
    auto drawsNothing = [](const Cts* block) {
      for (int d = 0; block->dats && d < block->datCount; ++d)
        if (block->dats[d].type != DT_BLOCK && block->dats[d].type != DT_ENDBLK) return false;
      return true;
    };
    // Kept as indexes, not pointers, because building a block inserts a record into the block list
    // and can move the others.
    struct Missing {
      int kind, record, dat;
    };
    std::vector<Missing> missing;
    for (int kind : {LK_ENTITIES, LK_BLOCK}) {
      DbListEntry* list = listEntry(DB_ORG, kind);
      for (int r = 0; list && r < list->count; ++r)
        for (int d = 0; list->records[r].dats && d < list->records[r].datCount; ++d) {
          const Dat& dat = list->records[r].dats[d];
          const char* f = dat.type == DT_DIMENSION ? componentField(dat, 2) : nullptr;
          if (!f) continue;
          const Cts* block = known.record(strText(fieldInt(f)));
          if (!block || drawsNothing(block)) missing.push_back({kind, r, d});
        }
    }
    // Each block made goes first in the block list, moving the records found there on.
    int built = 0;
    const int blocksBefore = listEntry(DB_ORG, LK_BLOCK) ? listEntry(DB_ORG, LK_BLOCK)->count : 0;
    for (const Missing& m : missing) {
      // Shifts an index noted earlier by the blocks added since. With 10 blocks before and 12 now,
      // the record noted as 4 is found at 6. Blocks built for dimensions in ENTITIES count too,
      // while the ENTITIES records themselves do not move.
      const int moved = m.kind == LK_BLOCK ? listEntry(DB_ORG, LK_BLOCK)->count - blocksBefore : 0;
      built += buildDimensionBlock(DB_ORG, m.kind, m.record + moved, m.dat) != 0;
    }
    if (built > 0) {
      appendLog(
          LogText("＊ ブロックの無い（または空の）DIMENSION要素%d個に、その定義点と寸法値からブロックを作成しました。",
                  built)
              .c_str());
      noteChange(ChangeKind::Repair, LogText("ブロックの無い（または空の）寸法%d個にブロックを作成", built).c_str(),
                 built);
    }
  }
  // A new index, so that the blocks just built are found and their dimensions are kept.
  NameIndex blocks(DB_ORG, LK_BLOCK, true);
  for (int kind : {LK_ENTITIES, LK_BLOCK}) {
    DbListEntry* list = listEntry(DB_ORG, kind);
    for (int r = 0; list && r < list->count; ++r) {
      deleteDatsWhere(DB_ORG, list->records[r], [&](const Dat& dat) {
        if (dat.type != DT_INSERT && dat.type != DT_DIMENSION) return false;
        char* f = componentField(dat, 2);
        const char* name = f ? strText(fieldInt(f)) : "";
        if (Cts* block = blocks.record(name)) {
          setFieldInt(f, block->nameId);
          return false;
        }
        bool dim = dat.type == DT_DIMENSION;
        logOnce(ONCE_UNDEFINED_INSERT_BLOCK,
                "＊ "
                "INSERT/"
                "DIMENSION要素が参照しているブロックが未定義のものは、その要素を削除しました。（%d行目からの%"
                "s要素が参照している%s図形「%s」が未定義、など）",
                dat.line, dim ? "DIMENSION" : "INSERT", dim ? "寸法" : "複合", name);
        // A table is read as the INSERT of its "*T" block.
        noteDeletion(dim ? "DIMENSION" : strncasecmp(name, "*T", 2) == 0 ? "ACAD_TABLE" : "INSERT");
        return true;
      });
    }
  }
  // A layout's record stays for the LAYOUT that links to it, with an empty
  // definition added once the walk is over (the index points into the list).
  std::vector<int> layoutBlocks;
  if (DbListEntry* records = listEntry(DB_ORG, LK_BLOCK_RECORD))
    deleteRecordsWhere(DB_ORG, *records, [&](const Cts& constRec) {
      Cts& rec = const_cast<Cts&>(constRec);
      const char* name = strText(rec.orgNameId);
      if (Cts* block = blocks.record(name)) {
        // Both ids take the block's name, so the record can be found by the repaired name in
        // lookups by either.
        rec.nameId = block->nameId;
        rec.orgNameId = block->nameId;
        return false;
      }
      // Twelve characters are compared for paper space, so numbered layouts such as *PAPER_SPACE0
      // match as well, while model space has to match in full.
      if (strncasecmp(name, "*PAPER_SPACE", 12) == 0 || strcasecmp(name, "*MODEL_SPACE") == 0) {
        layoutBlocks.push_back(rec.orgNameId);
        return false;
      }
      logOnce(ONCE_UNDEFINED_RECORD_BLOCK,
              "＊ "
              "BLOCK_RECORDテーブルが参照している複合図形が未定義のものは、そのテーブルを削除しました。（%"
              "d行目からのテーブルが参照している複合図形「%s」が未定義、など）",
              rec.datCount > 0 && rec.dats ? rec.dats[0].line : rec.line, name);
      return true;
    });
  for (int id : layoutBlocks)
    if (addBlockRecord(DB_ORG, id, id, 0, 1))
      appendLog(
          LogText("＊ 配置のBLOCK_RECORDテーブルが参照しているブロック定義「%s」が無いため、空の定義を追加しました。",
                  strText(id))
              .c_str());
}

void breakBlockCycles() {
  DbListEntry* list = listEntry(DB_ORG, LK_BLOCK);
  if (!list || !list->records || list->count == 0) return;
  // Uses the current names, since the references have been given the repaired ones by now.
  const NameIndex blocks(DB_ORG, LK_BLOCK, false);
  auto referenced = [&](const Dat& dat) {
    if (dat.type != DT_INSERT && dat.type != DT_DIMENSION) return -1;
    const char* f = componentField(dat, 2);
    return f && fieldPresent(f) ? blocks.find(strText(fieldInt(f))) : -1;
  };
  // A walk in depth over the references, without recursion (blocks nest
  // thousands deep): a reference to a block on the walk's path closes a cycle.
  enum : unsigned char { kUnseen, kOnPath, kDone };
  const int n = list->count;
  // A block is kOnPath while its references are being followed and kDone afterwards. A reference
  // to a done block cannot close a cycle, so each block is walked once, however many elements
  // refer to it.
  std::vector<unsigned char> state(static_cast<std::size_t>(n), kUnseen);
  std::vector<std::vector<int>> closing(static_cast<std::size_t>(n));
  struct Step {
    int record, next;
  };
  std::vector<Step> path;
  for (int start = 0; start < n; ++start) {
    if (state[static_cast<std::size_t>(start)] != kUnseen) continue;
    state[static_cast<std::size_t>(start)] = kOnPath;
    path.push_back({start, 0});
    while (!path.empty()) {
      // Copied out, because push_back further down can move the path's storage.
      const int r = path.back().record;
      const Cts& rec = list->records[r];
      if (path.back().next >= rec.datCount) {
        state[static_cast<std::size_t>(r)] = kDone;
        path.pop_back();
        continue;
      }
      // Advanced before a possible descent, so the walk goes on with the next data set when it
      // comes back to this block.
      const int d = path.back().next++;
      const int target = referenced(rec.dats[d]);
      if (target < 0) continue;
      // If A inserts B and B inserts A, the walk starts at A, reaches B and finds A on the path:
      // B's INSERT is noted and A's stays. A block that inserts itself is caught the same way.
      // Deletion waits until the walk is over, as it would shift the indexes in use.
      if (state[static_cast<std::size_t>(target)] == kOnPath) {
        closing[static_cast<std::size_t>(r)].push_back(d);
      } else if (state[static_cast<std::size_t>(target)] == kUnseen) {
        state[static_cast<std::size_t>(target)] = kOnPath;
        path.push_back({target, 0});
      }
    }
  }
  bool logged = false;
  for (int r = 0; r < n; ++r) {
    const std::vector<int>& drop = closing[static_cast<std::size_t>(r)];
    if (drop.empty()) continue;
    Cts& rec = list->records[r];
    if (!logged) {
      const Dat& first = rec.dats[drop.front()];
      appendLog(
          LogText("＊ ブロックの参照が循環していますので、循環を閉じる要素を削除しました。（%d行目のブロック「%s」"
                  "の中で「%s」を参照する%s要素など）",
                  first.line, strText(rec.nameId), strText(fieldInt(componentField(first, 2))),
                  first.type == DT_DIMENSION ? "DIMENSION" : "INSERT")
              .c_str());
      logged = true;
    }
    for (int d : drop) noteDeletion(rec.dats[d].type == DT_DIMENSION ? "DIMENSION" : "INSERT");
    // An INSERT goes with the ATTRIBs and the SEQEND that follow it.
    std::size_t next = 0;
    // Counts the data sets as they were before the deletion, which is how drop numbers them; drop
    // is in ascending order, so one moving position is enough to compare. With an INSERT at 3, an
    // ATTRIB at 4 and a SEQEND at 5, drop = {3} removes all three.
    int i = -1;
    bool inSequence = false;
    deleteDatsWhere(DB_ORG, rec, [&](const Dat& dat) {
      ++i;
      if (next < drop.size() && drop[next] == i) {
        ++next;
        inSequence = dat.type == DT_INSERT;
        return true;
      }
      if (inSequence && dat.type == DT_ATTRIB) return true;
      if (inSequence && dat.type == DT_SEQEND) {
        inSequence = false;
        return true;
      }
      // Another kind of element ends the sequence, so attributes further on that belong to a
      // different INSERT are kept.
      inSequence = false;
      return false;
    });
  }
}

void renameDuplicateBlocks() {
  DbListEntry* list = listEntry(DB_ORG, LK_BLOCK);
  if (!list || list->count < 2) return;
  // Records by name in order: the first of each name keeps it, the later ones
  // are renamed in the order a walk over the pairs (i, j > i) meets them.
  std::unordered_map<std::string, std::vector<int>> byName;
  std::vector<std::string> keys(list->count);
  for (int r = 0; r < list->count; ++r) {
    keys[r] = foldName(strText(list->records[r].nameId));
    byName[keys[r]].push_back(r);
  }
  for (int i = 0; i < list->count; ++i) {
    std::vector<int>& same = byName[keys[i]];
    // The whole group is handled when its first record comes up. For the names A, B, a the third
    // record is renamed at i = 0, because foldName ignores case.
    if (same.size() < 2 || same.front() != i) continue;
    for (std::size_t k = 1; k < same.size(); ++k) {
      Cts& rec = list->records[same[k]];
      std::string old = strText(rec.nameId);
      std::string name = old;
      // A leading asterisk marks an anonymous block, and the new name keeps it so that the block
      // stays anonymous.
      makeUniqueName(DB_ORG, LK_BLOCK, name, old[0] == '*' ? "*DUPBLK_" : "DUPBLK_");
      // The record gets a new id instead of a changed text, so an INSERT that holds the old id
      // goes on naming the first block.
      rec.nameId = strRegister(name.c_str());  // the block's BLOCK data set is written with it
      logOnce(ONCE_DUPLICATE_BLOCK,
              "＊ ブロック名が重複しているものは、後者を改名しました。（「%s」が重複、後者を「%s」と改名、など）",
              old.c_str(), name.c_str());
    }
    same.clear();
  }
}

void removeDuplicateRecords(int kind) {
  DbListEntry* list = listEntry(DB_ORG, kind);
  if (!list) return;
  std::unordered_set<std::string> seen;
  bool logged = false;
  deleteRecordsWhere(DB_ORG, *list, [&](const Cts& rec) {
    const char* name = strText(rec.nameId);
    // Styles that load shape files have empty names, which repairTableNames gives them, so they
    // are not duplicates of one another.
    if (kind == LK_STYLE && !*name) return false;
    // insert() reports true for the first record of a name, which is therefore kept.
    if (seen.insert(foldName(name)).second) return false;
    if (!logged)
      appendLog(LogText("＊ %sテーブルで名称が重複しているものは、後者を削除しました。（「%s」など）",
                        ListKindCaptions[kind], name)
                    .c_str());
    logged = true;
    return true;
  });
}

void replaceUnsupportedDimensions(int kind) {
  DbListEntry* list = listEntry(DB_CNV, kind);
  if (!list) return;
  int version = currentSettings().CNV_VER;
  bool beforeGx5 = isOlderVersion(version, DXF_GX5) == 1;
  for (int r = 0; r < list->count; ++r) {
    for (int d = 0; d < list->records[r].datCount; ++d) {
      const Dat& dat = list->records[r].dats[d];
      if (dat.type != DT_DIMENSION) continue;
      const char* f2 = componentField(dat, 2);
      std::string name = f2 && fieldPresent(f2) ? strText(fieldInt(f2)) : "";
      const char* f52 = componentField(dat, 52);
      int raw = lgcGetIVal(componentField(dat, 70), 0);
      // Takes off the flag bits 32 and 128, which say something about the block and the text
      // position, not the kind: 165 becomes 5. Bit 64 stays, so an ordinate dimension with it set
      // appears as 6 + 64 = 70. A missing group 70 counts as 0, a linear dimension.
      int type = raw & ~(32 | 128);
      const char* act = "INSERT要素に置換";
      // The first case that applies picks the message; all of them lead to the same replacement by
      // an INSERT below. A dimension that fits none is left alone by the continue.
      if (beforeGx5 && f52 && fieldPresent(f52)) {
        logOnce(ONCE_DIM_OBLIQUE, "＊ 斜め寸法線はGX5以降の要素ですので、%sしました。（「%s」など）", act,
                name.c_str());
      } else if (isDegenerateDimension(dat)) {
        logOnce(ONCE_DIM_DEGENERATE,
                "＊ DIMENSION要素で定義点が重なっているものは不正ですので%sしました。（「%s」など）", act,
                name.c_str());
      } else if ((type == 5 || type == 6 || type == 70) && beforeGx5) {
        logOnce(ONCE_DIM_KIND, "＊ ３点角度や基準線寸法線はGX5以降の要素ですので、%sしました。（「%s」など）", act,
                name.c_str());
      } else if ((type < 0 || type > 6) && type != 70) {
        logOnce(ONCE_DIM_BAD_TYPE, "＊ DIMENSION要素でGr.70値が異常なものは、%sしました。（「%s」のGr.70値が%d、など）",
                act, name.c_str(), raw);
      } else {
        continue;
      }
      requireStep(repairSteps().dimensionToInsert, "dimensionToInsert")(list->records, r, d);
    }
  }
}

void removeEmptyTexts() {
  int firstLine = 0;
  bool mtext = false;
  bool any = false;
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    DbListEntry* list = listEntry(DB_CNV, kind);
    for (int r = 0; list && r < list->count; ++r)
      deleteDatsWhere(DB_CNV, list->records[r], [&](const Dat& dat) {
        if (dat.type != DT_TEXT && dat.type != DT_MTEXT) return false;
        const char* f = componentField(dat, 1);
        // A missing text field counts as empty, the same as a field with an empty string.
        if (f && *strText(fieldInt(f))) return false;
        any = true;
        mtext = mtext || dat.type == DT_MTEXT;
        // Zero means that no element has been found yet. The line of the first one and the mtext
        // flag feed a single message logged after both lists are done.
        if (firstLine == 0) firstLine = dat.line;
        // A text left out is a deletion like any other, so that the caller says it.
        noteDeletion(dat.type == DT_MTEXT ? "MTEXT" : "TEXT");
        return true;
      });
  }
  if (any)
    appendLog(LogText("： 改行だけで文字を持たない%s要素を全て削除しました。（%d行目からの要素など）",
                      mtext ? "TEXT/MTEXT" : "TEXT", firstLine)
                  .c_str());
}

void applyByLayerDeclaration(int slot) {
  const CnvSettings& s = currentSettings();
  // Each setting has three values: -1 leaves the drawing as it is, 0 takes out a BYLAYER that is
  // stated, and 1 states it where nothing is given. Linetype and colour are handled independently
  // of each other.
  if (s.COL_DECL_BYLY == -1 && s.LTYPE_DECL_BYLY == -1) return;
  for (int kind : {LK_BLOCK, LK_ENTITIES})
    forEachDat(slot, kind, [&](Cts&, Dat& dat) {
      void* lt = &dat.attr.linetype;
      if (fieldPresent(lt)) {
        // Clearing the flags makes the field absent, which in DXF means BYLAYER as well, so the
        // appearance stays the same.
        if (s.LTYPE_DECL_BYLY == 0 && acadStricmp(strText(fieldInt(lt)), "BYLAYER") == 0) setFieldFlags(lt, 0);
      } else if (s.LTYPE_DECL_BYLY == 1) {
        lgcSetDXFVAL_STR(lt, SID_BYLAYER, DXFVAL_PRESENT);
      }
      void* col = &dat.attr.color;
      if (fieldPresent(col)) {
        // Colour 256 is BYLAYER; the absolute value lets -256 count as the same.
        if (s.COL_DECL_BYLY == 0 && std::llabs(fieldInt(col)) == 256) setFieldFlags(col, 0);
      } else if (s.COL_DECL_BYLY == 1) {
        lgcSetDXFVAL_INT(col, 256, DXFVAL_PRESENT);
      }
    });
}

}  // namespace tessaly
