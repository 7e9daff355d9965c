/*
 * Brings a slot's block definitions and class records into line with the slot's DXF version. Block
 * repair walks the record list once: a record is either dropped or trimmed to run from BLOCK to
 * ENDBLK, and only then are the fields of its data sets adjusted. One run object carries the slot,
 * the version and the report state through these steps. Model and paper space blocks are added
 * after the walk, which has by then noted the ones present. Class repair is a separate pass that
 * shares only the version lookup.
 */
#include "repair/blocks.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "dxf/text.h"
#include "repair/access.h"
#include "repair/defaults.h"

namespace tessaly {
namespace {

enum BlockOnce { NO_NAME, NO_BLOCK, BEFORE_BLOCK, AFTER_ENDBLK, NO_ENDBLK, BAD_FLAGS, NO_FLAGS, BLOCK_ONCE_COUNT };

// State of one repairBlockDefinitions call, so the once flags start cleared for every call.
struct BlockRun {
  int slot;
  int quiet;
  int version;
  bool once[BLOCK_ONCE_COUNT] = {};

  // Later records with the same defect are still repaired but not reported, which is why the
  // messages give one example and end in "など".
  template <class... Args>
  void logOnce(BlockOnce flag, const char* format, Args... args) {
    if (once[flag]) return;
    once[flag] = true;
    if (!quiet) appendLog(LogText(format, args...).c_str());
  }
  template <class... Args>
  void logEvery(const char* format, Args... args) const {
    if (!quiet) appendLog(LogText(format, args...).c_str());
  }
};

int versionOf(int slot) {
  const CnvSettings& s = currentSettings();
  return slot == DB_ORG ? s.ORG_VER : s.CNV_VER;
}

bool isSpaceBlock(const char* name) {
  return strcasecmp(name, "*MODEL_SPACE") == 0 || strcasecmp(name, "*PAPER_SPACE") == 0;
}

// Replaces every "|" of a pooled name by "_" (in the pool, so every holder sees it).
void replaceBars(int slot, int id) {
  // Works on a copy, and the pool is written only if a bar was found. IDs up to FIXED_STR_ID_COUNT
  // are never rewritten.
  std::string text = strText(id);
  bool changed = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The second byte of a Shift-JIS character can be 0x7C, the code of "|", so pairs are skipped
    // whole; replacing that byte would corrupt the character.
    if (isSjisPair(text.c_str() + i)) {
      ++i;
      continue;
    }
    if (text[i] == '|') {
      text[i] = '_';
      changed = true;
    }
  }
  if (changed && id > FIXED_STR_ID_COUNT) dbStrChange(slot, id, text.c_str());
}

// Clears the flags and leaves the stored value alone; a null field is ignored.
void removeField(char* f) {
  if (f) setFieldFlags(f, 0);
}

void repairBlockData(BlockRun& run, Cts& rec, Dat& dat) {
  const char* name = strText(rec.nameId);
  if (dat.type == DT_BLOCK) {
    char* g3 = componentField(dat, 3);
    char* g70 = componentField(dat, 70);
    // Group 3 repeats the block name, so it is overwritten with the record's own name ID.
    if (g3) lgcSetDXFVAL_STR(g3, rec.nameId, fieldFlags(g3) | DXFVAL_PRESENT);
    if (run.version == DXF_GX5 || run.version == DXF_R12J) {
      std::string text = name;
      if (text.size() > 1 && text[0] == '*' && std::isdigit(static_cast<unsigned char>(text.back()))) {
        // Cuts the trailing digits: for "*D12" the last non-digit is at index 1, keep is 2 and the
        // text becomes "*D".
        std::size_t keep = text.find_last_not_of("0123456789") + 1;
        // The pooled string is copied first because the record itself must keep its full name;
        // changing it in place would rename every holder.
        int copy = dbStrCopy(run.slot, run.slot, rec.nameId);
        dbStrChange(run.slot, copy, text.substr(0, keep).c_str());
        setFieldInt(g3, copy);
      }
    }
    if (run.version == DXF_EX2 || run.version == DXF_GX3) {
      removeField(g3);
      removeField(componentField(dat, 1));
      // Keeps only bits 1 and 2, so 67 becomes 3. This runs before the anonymous check below,
      // which then works on the reduced value.
      if (g70 && fieldPresent(g70)) setFieldInt(g70, fieldInt(g70) & 3);
    }
    if (isOlderVersion(run.version, DXF_R13J) && g70 && fieldPresent(g70)) setFieldInt(g70, fieldInt(g70) & ~8);
    if (!g70) return;
    if (!isSpaceBlock(name)) {
      int anonymous = name[0] == '*' ? 1 : 0;
      if (fieldPresent(g70)) {
        int old = fieldInt(g70);
        // Bit 1 must agree with a leading "*" in the name. "*D" with 2 becomes 3, an ordinary name
        // with 3 becomes 2, and the other bits stay.
        if ((old & 1) != anonymous) {
          setFieldInt(g70, (old & ~1) | anonymous);
          run.logOnce(
              BAD_FLAGS,
              "： ブロックのGr.70値で不正なものを修正しました。（%d行目からのブロック「%s」が%dから%dへ、など）",
              dat.line, name, old, fieldInt(g70));
        }
      } else {
        lgcSetDXFVAL_INT(g70, anonymous, fieldFlags(g70) | DXFVAL_PRESENT);
        run.logOnce(
            NO_FLAGS,
            "＊ ブロックでGr.70を持たないものに、Gr.70を追加しました。（%d行目からのブロック「%s」に値%dで、など）",
            dat.line, name, anonymous);
      }
    } else if (fieldPresent(g70)) {
      if (int old = fieldInt(g70); old != 0) {
        setFieldInt(g70, 0);
        run.logEvery("： ブロック「%s」のGr.70値を %d から %d に修正しました。", name, old, 0);
      }
    } else {
      lgcSetDXFVAL_INT(g70, 0, fieldFlags(g70) | DXFVAL_PRESENT);
      run.logEvery("： ブロック「%s」がGr.70を持っていませんでしたので、値 %d で追加しました。", name, 0);
    }
  } else if (run.version == DXF_GX3 && dat.type == DT_DIMENSION) {
    // The block name stays: without it the dimension's lines, arrows and text are lost.
    removeField(componentField(dat, 53));
  } else if (run.version == DXF_GX3 && dat.type == DT_INSERT) {
    // Same replacement as for the block records, so an insert still finds its block. If both share
    // a pooled string, the second pass finds no bar and changes nothing.
    if (char* f = componentField(dat, 2); f && fieldPresent(f)) replaceBars(run.slot, fieldInt(f));
  }
}

// Makes a record a BLOCK ... ENDBLK sequence; false when it was deleted.
bool repairBlockRecord(BlockRun& run, DbListEntry& list, int i, bool& modelSeen, bool& paperSeen) {
  Cts& rec = list.records[i];
  auto drop = [&] {
    dbDelete(run.slot, 2, &list, i, 1);
    return false;
  };
  if (rec.nameId == 0) {
    run.logOnce(
        NO_NAME,
        "＊ BLOCK要素にGr.2値が無く名称不明なものは、そのブロック定義を削除しました。（%d行目からのブロックなど）",
        rec.line);
    return drop();
  }
  const char* name = strText(rec.nameId);
  // The two space blocks are noted here so the caller knows which to add. Other names starting
  // with "*PAPER", such as "*PAPER_SPACE0", take the second branch and its later version limit.
  if (isSpaceBlock(name)) {
    (strcasecmp(name, "*MODEL_SPACE") == 0 ? modelSeen : paperSeen) = true;
    if (isOlderVersion(run.version, DXF_R13J)) return drop();
  } else if (strncasecmp(name, "*PAPER", 6) == 0 && isOlderVersion(run.version, DXF_ACAD2000)) {
    return drop();
  }
  if (run.version == DXF_GX3) replaceBars(run.slot, rec.nameId);
  // Fetched again because replaceBars may have changed the pooled text.
  name = strText(rec.nameId);
  if (rec.datCount < 1 || rec.dats[0].type != DT_BLOCK) {
    // Searches backwards, so the last BLOCK wins. Found at index 2, the two data sets before it
    // are deleted and it moves to index 0. An empty record starts at -1 and is dropped.
    int j = rec.datCount - 1;
    while (j >= 1 && rec.dats[j].type != DT_BLOCK) --j;
    if (j < 1) {
      run.logOnce(NO_BLOCK, "＊ BLOCK要素を持たないブロック定義は削除しました。（%d行目からのブロック定義など）",
                  rec.line);
      return drop();
    }
    dbDelete(run.slot, 3, &rec, 0, j);
    run.logOnce(BEFORE_BLOCK,
                "＊ BLOCK要素の前にある余計なDXF要素は削除しました。（ブロック「%s」の定義の前に%d個、など）", name, j);
  }
  if (rec.dats[rec.datCount - 1].type != DT_ENDBLK) {
    // Index 0 is a BLOCK by now, so the search starts at 1 and stops at the first ENDBLK. With 6
    // data sets and ENDBLK at 3, extra is 2.
    int k = 1;
    while (k < rec.datCount && rec.dats[k].type != DT_ENDBLK) ++k;
    if (k < rec.datCount) {
      int extra = rec.datCount - k - 1;
      dbDelete(run.slot, 3, &rec, k + 1, extra);
      run.logOnce(AFTER_ENDBLK,
                  "＊ ENDBLK要素の後ろにある余計なDXF要素は削除しました。（ブロック「%s」の定義の後ろに%d個、など）",
                  name, extra);
    } else {
      Dat end;
      std::memset(&end, 0, sizeof end);
      lgcSetDatCont(&end, 0, 0, 0, DT_ENDBLK, &db().blockCommonAttr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
      dbInsert(run.slot, 3, &rec, rec.datCount, &end, 1);
      run.logOnce(NO_ENDBLK, "＊ ブロック定義の末尾にENDBLK要素が無いものには追加しました。（ブロック「%s」など）",
                  name);
    }
  }
  // Runs last so that no field work is spent on data sets about to be deleted.
  for (int d = 0; d < rec.datCount; ++d) repairBlockData(run, rec, rec.dats[d]);
  return true;
}

}  // namespace

void repairBlockDefinitions(int slot, int quiet) {
  BlockRun run{slot, quiet, versionOf(slot)};
  DbListEntry* list = listEntry(slot, LK_BLOCK);
  bool modelSeen = false;
  bool paperSeen = false;
  // The index advances only when the record was kept; after a deletion the next record sits at the
  // same index.
  for (int i = 0; list && i < list->count;)
    if (repairBlockRecord(run, *list, i, modelSeen, paperSeen)) ++i;
  // Tests listOf, not listEntry, so a list that has no records yet still receives both space
  // blocks.
  if (isOlderVersion(run.version, DXF_R13J) || !listOf(slot, LK_BLOCK)) return;
  if (!paperSeen) {
    int id = dbStrRegister(slot, "*PAPER_SPACE");
    addBlockRecord(slot, id, id, 0, 1);
  }
  if (!modelSeen) {
    int id = dbStrRegister(slot, "*MODEL_SPACE");
    addBlockRecord(slot, id, id, 0, 1);
  }
}

void repairClasses(int slot, int quiet) {
  int version = versionOf(slot);
  DbListEntry* list = listEntry(slot, LK_CLASSES);
  if (!list) return;
  for (int i = 0; i < list->count;) {
    Cts& rec = list->records[i];
    // Only the first data set is checked; a record without any counts as missing group 2.
    Dat* dat = rec.datCount > 0 ? &rec.dats[0] : nullptr;
    int missing = 0;
    for (int code : {2, 3, 90, 280, 281})
      if (!dat || !dbSearchGrpByCode(dat, code)) {
        missing = code;
        break;
      }
    if (missing == 0) {
      ++i;
      continue;
    }
    // Must come before the deletion, since the message reads the line and name from the record.
    if (!quiet)
      appendLog(LogText("＊ %d行目の%sレコードは、必須グループである%d値を持っていませんので削除しました。",
                        dat ? dat->line : rec.line, strText(rec.nameId), missing)
                    .c_str());
    dbDelete(slot, 2, list, i, 1);
  }
  // Filtering by class name applies to the conversion slot alone; other slots get just the check
  // for required groups.
  if (slot != DB_CNV) return;
  if (isOlderVersion(version, DXF_R14)) {
    // Before R14 the condition matches every class except the two OLE frames; from R14 up to
    // ACAD2000 it matches just the three names listed below.
    deleteRecordsWhere(slot, *list, [](const Cts& rec) {
      const char* name = strText(rec.nameId);
      return strcasecmp(name, "OLEFRAME") != 0 && strcasecmp(name, "OLE2FRAME") != 0;
    });
  } else if (isOlderVersion(version, DXF_ACAD2000)) {
    deleteRecordsWhere(slot, *list, [](const Cts& rec) {
      const char* name = strText(rec.nameId);
      return strcasecmp(name, "ACDBDICTIONARYWDFLT") == 0 || strcasecmp(name, "ACDBPLACEHOLDER") == 0 ||
             strcasecmp(name, "LAYOUT") == 0;
    });
  }
}

}  // namespace tessaly
