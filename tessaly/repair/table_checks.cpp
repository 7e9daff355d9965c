/*
 * Brings the records of one drawing slot in line with the DXF version that slot holds.
 * checkTableRecords first drops whole lists, then adds default records, and only after that runs
 * the checks table by table, so the checks meet the lists that remain. The checks built on
 * eachKeptRecord put a whole list through the common record test before their own repairs start.
 * Repairs write into component fields, where a present flag decides whether a group exists, or
 * into raw group arrays; a linetype's groups are instead copied out, reworked and stored back. A
 * Run value carries slot, version and logging mode through it all.
 */
#include "repair/table_checks.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/textformat.h"
#include "dimension/dimstyle_override.h"
#include "dxf/text.h"
#include "repair/access.h"
#include "repair/defaults.h"
#include "repair/xdata_checks.h"

namespace tessaly {
namespace {

// The run state of one call.
struct Run {
  int slot;
  // Holds the caller's afterConversion; a nonzero value silences note but not always.
  int quiet;
  int version;
  // Worked out once from version in checkTableRecords. They choose both the lists that are dropped
  // and the repairs made later, so the two stay in step.
  bool beforeGx5, beforeR13, beforeR14, before2000;

  // Logs a message that the after-conversion form leaves out.
  template <class... Args>
  void note(const char* format, Args... args) const {
    if (!quiet) appendLog(LogText(format, args...).c_str());
  }
  template <class... Args>
  void always(const char* format, Args... args) const {
    appendLog(LogText(format, args...).c_str());
  }
};

const char* caption(int kind) { return ListKindCaptions[kind]; }

// The list kind doubles as the index into the root's lists, so it is compared with listCount
// first; a slot with fewer lists is left alone.
void dropList(int slot, int kind) {
  DbRoot& root = rootOf(slot);
  if (root.lists && kind < root.listCount) dbDelete(slot, 1, &root, kind, 1);
}

// These three setters store a value and raise the present bit without losing the other flag bits.
// They are for groups that may be absent, since a field counts as existing by that bit and not by
// its value.
void setPresentInt(char* f, int v) { lgcSetDXFVAL_INT(f, v, fieldFlags(f) | DXFVAL_PRESENT); }
void setPresentReal(char* f, double v) { lgcSetDXFVAL_FLT(f, v, fieldFlags(f) | DXFVAL_PRESENT); }
void setPresentStr(char* f, int id) { lgcSetDXFVAL_STR(f, id, fieldFlags(f) | DXFVAL_PRESENT); }

// Steps over Shift-JIS pairs whole, because 0x7C, the code of the bar, is also a legal second
// byte: 0x81 0x7C is one character and must not count as a bar.
bool containsBar(const char* name) {
  for (const char* p = name; *p; ++p) {
    if (isSjisPair(p)) {
      ++p;
      continue;
    }
    if (*p == '|') return true;
  }
  return false;
}

// The check every record gets; false when the record was deleted.
bool checkTableRecord(const Run& run, int kind, int index) {
  DbListEntry& list = *listEntry(run.slot, kind);
  Cts& rec = list.records[index];
  // A record without a name ID cannot be named in the log, hence the empty name there; the 2 in
  // the message is the group code of the name.
  if (rec.nameId == 0) {
    run.note("＊ %sテーブル「%s」は、必須グループである%d値を持っていませんので削除しました。", caption(kind), "", 2);
    dbDelete(run.slot, 2, &list, index, 1);
    return false;
  }
  // The rule about bars in names holds for GX3 and these three tables only, and the record goes
  // without a message.
  if (run.version == DXF_GX3 && (kind == LK_LTYPE || kind == LK_LAYER || kind == LK_STYLE) &&
      containsBar(strText(rec.nameId))) {
    dbDelete(run.slot, 2, &list, index, 1);
    return false;
  }
  // A record without data is kept, but eachKeptRecord gives it no further check.
  if (rec.datCount < 1) return true;
  Dat& dat = rec.dats[0];
  checkExtendedData(run.slot, dat, run.version);
  char* flags = componentField(dat, 70);
  if (!flags) return true;
  // A GX3 layer keeps only bit 0 of its flags, so 65 becomes 1. A missing group is added as 0 for
  // such a layer and as 64 in the other cases.
  bool gx3Layer = kind == LK_LAYER && run.version == DXF_GX3;
  if (fieldPresent(flags)) {
    if (gx3Layer) setFieldInt(flags, fieldInt(flags) & 1);
  } else {
    int v = gx3Layer ? 0 : 64;
    setPresentInt(flags, v);
    run.note("＊ %sテーブル「%s」に標準フラグ（Gr.70）がありませんでしたので、値 %d で追加しました。", caption(kind),
             strText(rec.nameId), v);
  }
  return true;
}

// Runs checkTableRecord over a list and then body on each record kept.
template <class Body>
void eachKeptRecord(const Run& run, int kind, Body body) {
  // Two passes settle the whole list before the first body runs, so a body does not meet a record
  // that the common test deletes. The second pass counts up by index, so a body that deleted from
  // this same list would make it skip a record.
  DbListEntry* list = listEntry(run.slot, kind);
  if (!list) return;
  // The index moves only when the record stays, since after a deletion the next record stands at
  // the same index.
  for (int r = 0; r < list->count;)
    if (checkTableRecord(run, kind, r)) ++r;
  for (int r = 0; r < list->count; ++r)
    if (list->records[r].datCount > 0) body(list->records[r], list->records[r].dats[0]);
}

// These codes pass in raw records whatever the caller's allowed list says. The last range already
// covers 300, 340 and 350, which some callers list as well.
bool isReactorOrHandleCode(int code) {
  return code == 102 || code == 105 || (code >= 280 && code <= 289) || (code >= 300 && code <= 369);
}

// The raw groups of DWGMGR, DICTIONARY and GROUP records.
void checkRawTableGroups(const Run& run, int kind, std::initializer_list<int> allowed) {
  forEachDat(run.slot, kind, [&](Cts& rec, Dat& dat) {
    for (int i = 0; i < dat.grpCount;) {
      int code = Grp(dat.grps[i]).code;
      // Codes from 1000 up belong to extended data in DXF and are not for this loop to judge.
      bool ok = code >= 1000 || isReactorOrHandleCode(code);
      for (int a : allowed) ok = ok || code == a;
      if (ok) {
        ++i;
        continue;
      }
      run.note("＊ %sテーブル「%s」のGr.%d値は、%sので削除しました。", caption(kind), strText(rec.nameId), code,
               "余計です");
      lgcDeleteGRPs(&dat.grps, &dat.grpCount, i, 1);
    }
    checkExtendedData(run.slot, dat, run.version);
    if (kind != LK_DWGMGR) return;
    int name = -1;
    for (int i = 0; i < dat.grpCount && name < 0; ++i)
      if (Grp(dat.grps[i]).code == 2) name = i;
    if (name >= 0) {
      Grp g = dat.grps[name];
      lgcDeleteGRPs(&dat.grps, &dat.grpCount, name, 1);
      int at = -1;
      for (int code : {100, 5, 0}) {
        for (int i = 0; i < dat.grpCount && at < 0; ++i) {
          Grp h = dat.grps[i];
          if (h.code == code && (code != 100 || !*strText(h.value.i))) at = i + 1;
        }
        if (at >= 0) break;
      }
      if (at < 0) at = 0;
      lgcInsertGRPs(&dat.grps, &dat.grpCount, at, &g, 1);
      name = at;
    }
    if (dbSearchGrpByCode(&dat, 70)) return;
    Grp flag{};
    setGrpContInt(&flag, 0, 70, GVT_INT16, 0);
    // With name at -1 the flag becomes the first group of the record.
    lgcInsertGRPs(&dat.grps, &dat.grpCount, name + 1, &flag, 1);
    run.note("＊ %sテーブル「%s」に標準フラグ（Gr.70）がありませんでしたので、値 %d で追加しました。", caption(kind),
             strText(rec.nameId), 0);
  });
}

// Joins the two 32-bit halves so that a stored handle can be compared with a 64-bit value from
// handleStr2Val: high 1 and low 0x2A give 0x10000002A.
uint64_t handleOf(const Dat& d) { return static_cast<uint64_t>(d.handleHigh) << 32 | d.handleLow; }

// Keeps only the ACAD_GROUP and ACAD_MLINESTYLE entries of the root dictionary.
void trimRootDictionary(const Run& run) {
  DbListEntry* list = listEntry(run.slot, LK_DICTIONARY);
  if (!list) return;
  Dat* root = nullptr;
  // The first dictionary record that has data and carries no 102 structure is taken as the root.
  for (int r = 0; r < list->count && !root; ++r)
    if (list->records[r].datCount > 0 && list->records[r].dats[0].struc102.count == 0) root = &list->records[r].dats[0];
  if (!root) return;
  std::vector<uint64_t> dropped;
  for (int i = 0; i < root->grpCount;) {
    Grp g = root->grps[i];
    const char* entry = strText(g.value.i);
    // Groups with another code than 3 are stepped over, so only entries are judged. The names are
    // compared without regard to case.
    if (g.code != 3 || strcasecmp(entry, "ACAD_GROUP") == 0 || strcasecmp(entry, "ACAD_MLINESTYLE") == 0) {
      ++i;
      continue;
    }
    lgcDeleteGRPs(&root->grps, &root->grpCount, i, 1);
    // A dictionary entry is a name in group 3 followed by its object's handle in group 350, so the
    // first 350 after a deleted name goes with it. The index i then already stands on the next
    // group.
    for (int k = i; k < root->grpCount; ++k)
      if (Grp(root->grps[k]).code == 350) {
        // Handles are only collected here and their records deleted after the loop, so the list
        // does not change while the root's groups are being edited.
        dropped.push_back(handleStr2Val(strText(Grp(root->grps[k]).value.i)));
        lgcDeleteGRPs(&root->grps, &root->grpCount, k, 1);
        break;
      }
  }
  for (uint64_t h : dropped)
    deleteRecordsWhere(run.slot, *list, [&](const Cts& rec) {
      // Zero names no object; without this test every dictionary lacking a handle would match it.
      // The root is spared even when an entry points back to it.
      return h != 0 && rec.datCount > 0 && handleOf(rec.dats[0]) == h && &rec.dats[0] != root;
    });
}

void checkAppids(const Run& run) {
  // The empty body runs the common record test alone. It comes first so that nameless APPID
  // records are gone before the applications of extended data are checked.
  eachKeptRecord(run, LK_APPID, [](Cts&, Dat&) {});
  if (!run.beforeR13) addAppidRecord(run.slot, -1, -1, 0);
  checkExtendedDataApplications(run.slot, run.quiet);
}

// Some writers give a dimension style's text style (340) by its name instead of
// its handle: the name is looked up among the STYLE records and replaced by that
// record's handle, or the group goes when no record of that name has one.
void repairTextStyleName(const Run& run, const char* styleName, Dat& dat) {
  char* field = componentField(dat, 340);
  if (!field || !fieldPresent(field)) return;
  const char* text = strText(fieldInt(field));
  // A text that reads as hexadecimal is taken for a handle and left as it is, so a style named
  // with hex digits alone, such as FACE, counts as a handle too.
  if (!*text || isHexString(text, 16)) return;
  Cts* named = dbSearchCtsByName(run.slot, LK_STYLE, text);
  const Dat* style = named && named->datCount > 0 ? &named->dats[0] : nullptr;
  if (style && (style->handleLow || style->handleHigh)) {
    run.note(
        "＊ 寸法スタイル「%s」のGr.340は字体のハンドルでなく名前「%s」でしたので、その字体のハンドルに修復しました。",
        styleName, text);
    lgcSetDXFVAL_STR(field, handleVal2StrID(run.slot, style->handleLow, style->handleHigh), fieldFlags(field));
    return;
  }
  run.note("＊ 寸法スタイル「%s」のGr.340の字体「%s」が見つかりませんので、Gr.340を削除しました。", styleName, text);
  // Clearing all the flags is how a group is removed from a component; the field itself stays in
  // place.
  setFieldFlags(field, 0);
}

void checkDimStyles(const Run& run) {
  // Becomes true at the first DIMSTYLE record with data. Without one the override repair below is
  // skipped, as happens for versions whose DIMSTYLE list was dropped.
  bool kept = false;
  eachKeptRecord(run, LK_DIMSTYLE, [&](Cts& rec, Dat& dat) {
    kept = true;
    repairTextStyleName(run, strText(rec.nameId), dat);
    if (run.beforeR14)
      for (int code : {270, 273})
        if (char* f = componentField(dat, code); f && fieldPresent(f) && fieldInt(f) == 8) setFieldInt(f, 2);
    // A name that resolves is replaced by the block's own name ID, and one that does not is
    // removed. This runs before the loop over handles, which tests whether a name is left.
    for (int code : {5, 6, 7}) {
      char* f = componentField(dat, code);
      if (!f || !fieldPresent(f) || !*strText(fieldInt(f))) continue;
      if (Cts* block = findBlockForName(run.slot, run.version, fieldInt(f)))
        setFieldInt(f, block->nameId);
      else
        setFieldFlags(f, 0);
    }
    // A handle that resolves wins over the name and can bring back one that the loop above
    // cleared. A handle that does not resolve is cleared only when there is no name either; with a
    // name present both fields stay as they are.
    for (auto [nameCode, handleCode] : {std::pair{5, 342}, {6, 343}, {7, 344}}) {
      char* name = componentField(dat, nameCode);
      char* handle = componentField(dat, handleCode);
      if (!name || !handle || !fieldPresent(handle)) continue;
      uint64_t h = handleStr2Val(strText(fieldInt(handle)));
      Cts* record =
          h ? dbSearchCtsByHandle(run.slot, LK_BLOCK_RECORD, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32))
            : nullptr;
      if (record) {
        setPresentStr(name, record->nameId);
      } else if (!fieldPresent(name)) {
        setFieldFlags(handle, 0);
        setFieldInt(name, SID_EMPTY);
      }
    }
  });
  if (!kept) return;
  // The override repair does not depend on the style record, so it runs once.
  for (int kind : {LK_BLOCK, LK_ENTITIES})
    forEachDat(run.slot, kind, [&](Cts&, Dat& dat) {
      if (dat.type == DT_DIMENSION || dat.type == DT_LEADER || dat.type == DT_TOLERANCE)
        repairDimStyleOverride(run.slot, dat, run.version);
    });
}

// ------------------------------------------------------------------ LTYPE

bool isDash(const Grp& g) { return g.code == 49; }
bool isComplexCode(int code) {
  return code == 9 || code == 44 || code == 45 || code == 46 || code == 50 || code == 74 || code == 75 || code == 340;
}
double dashLength(const Grp& g) { return g.value.d; }

// Returns a copy, empty when there is no array or no count, so edits reach the record only through
// setElements.
std::vector<Grp> elementsOf(const Dat& dat) {
  int n = componentCount(dat.component, LTYPE_GROUP_COUNT);
  const Grp* g = componentPointer<const Grp>(dat.component, LTYPE_GROUPS);
  return g && n > 0 ? std::vector<Grp>(g, g + n) : std::vector<Grp>{};
}

// The component owns its group array: the old one is freed, one of the exact size is allocated,
// and count and pointer change together. An empty vector stores a count of 0 and a null pointer.
void setElements(Dat& dat, const std::vector<Grp>& groups) {
  memFree(componentPointer(dat.component, LTYPE_GROUPS));
  int n = static_cast<int>(groups.size());
  Grp* copy = n ? memAllocArray<Grp>(n) : nullptr;
  if (n) std::memcpy(copy, groups.data(), sizeof(Grp) * n);
  std::memcpy(static_cast<char*>(dat.component) + LTYPE_GROUP_COUNT, &n, sizeof n);
  setComponentPointer(dat.component, LTYPE_GROUPS, copy);
}

// A 74 of 0 marks a simple dash, the same answer flagOfDash gives for a dash without the group.
Grp elementFlag() {
  Grp g{};
  setGrpContInt(&g, 0, 74, GVT_INT16, 0);
  return g;
}
Grp dash(double length) {
  Grp g{};
  setGrpContFlt(&g, 0, 49, GVT_REAL, length);
  return g;
}

int dashCount(const std::vector<Grp>& e) {
  int n = 0;
  for (const Grp& g : e) n += isDash(g);
  return n;
}

// The element flag (74) of the dash at i, 0 when it has none.
int flagOfDash(const std::vector<Grp>& e, std::size_t i) {
  // Stops at the next dash, so the flag of the following element is not taken for this one.
  for (std::size_t k = i + 1; k < e.size() && !isDash(e[k]); ++k)
    if (e[k].code == 74) return e[k].value.i;
  return 0;
}

// The index after the dash at i and the non-dash groups that follow it.
std::size_t dashEnd(const std::vector<Grp>& e, std::size_t i) {
  std::size_t k = i + 1;
  while (k < e.size() && !isDash(e[k])) ++k;
  return k;
}

// Works on the copy e in a fixed order: missing groups, complex codes, repeated zeros, runs of one
// sign, then count and total length. The last two come at the end because the steps before them
// can add or drop dashes. The copy is stored once, on the way out.
void checkLinetype(const Run& run, Cts& rec, Dat& dat) {
  const char* name = strText(rec.nameId);
  std::vector<Grp> e = elementsOf(dat);
  bool missing = false;
  if (char* f = componentField(dat, 3); f && !fieldPresent(f)) {
    setPresentStr(f, SID_EMPTY);
    missing = true;
  }
  if (char* f = componentField(dat, 72)) {
    if (!fieldPresent(f)) {
      // The stored value is kept for the moment; the next test corrects it to 65 together with
      // wrong values that were present.
      setPresentInt(f, fieldInt(f));
      missing = true;
    }
    if (fieldInt(f) != 65) {
      setFieldInt(f, 65);
      missing = true;
    }
  }
  char* count = componentField(dat, 73);
  if (count && !fieldPresent(count)) {
    setPresentInt(count, dashCount(e));
    missing = true;
  }
  // From R13 on a 74 has to follow its 49, with nothing but 999 comments between them. Where it
  // does not, a 74 of 0 is put right behind the 49, and the next turn of the loop lands on that
  // new group and passes over it.
  if (!run.beforeR13)
    for (std::size_t i = 0; i < e.size(); ++i) {
      if (!isDash(e[i])) continue;
      std::size_t k = i + 1;
      while (k < e.size() && e[k].code == 999) ++k;
      if (k < e.size() && e[k].code == 74) continue;
      e.insert(e.begin() + static_cast<std::ptrdiff_t>(i) + 1, elementFlag());
      missing = true;
    }
  if (missing)
    run.note("＊ 線種テーブル「%s」は、必須グループのいくつかを持っていませんので、デフォルト値を追加しました。", name);
  // Linetypes before R13 are simple ones, so a dash keeps its length and loses its flag, shape,
  // text and style groups.
  if (run.beforeR13) std::erase_if(e, [](const Grp& g) { return isComplexCode(g.code); });

  // Zero dashes after a zero dash, with no non-zero dash between.
  bool removed = false;
  bool lastZero = false;
  // For example 0.5, 0, 0, -0.25 becomes 0.5, 0, -0.25. Groups that are not dashes leave lastZero
  // alone; a non-zero dash clears it.
  for (std::size_t i = 0; i < e.size();) {
    if (!isDash(e[i])) {
      ++i;
      continue;
    }
    bool zero = dashLength(e[i]) == 0.0;
    if (zero && lastZero) {
      // The groups up to dashEnd go with their dash; left behind, they would attach themselves to
      // the dash before it.
      e.erase(e.begin() + static_cast<std::ptrdiff_t>(i), e.begin() + static_cast<std::ptrdiff_t>(dashEnd(e, i)));
      removed = true;
      continue;
    }
    lastZero = zero;
    i = dashEnd(e, i);
  }
  if (removed)
    run.note("： 線種テーブル「%s」で、値ゼロのGr.49が連続している部分は、余分なGr.49を削除しました。", name);

  // Runs of simple dashes of one sign.
  bool inserted = false;
  // Mode 0 splits a run by short dashes of the opposite sign and mode 1 adds the run up; other
  // values leave runs alone.
  int mode = currentSettings().LTYPE_REPAIR_ID;
  if (mode == 0 || mode == 1) {
    bool changed = false;
    std::ptrdiff_t previous = -1;  // the previous non-zero simple dash of the run
    for (std::size_t i = 0; i < e.size();) {
      if (!isDash(e[i])) {
        ++i;
        continue;
      }
      double len = dashLength(e[i]);
      bool simple = flagOfDash(e, i) == 0;
      // A zero dash or a complex element ends the run, so lengths are not compared or added across
      // it.
      if (len == 0.0 || !simple) {
        previous = -1;
        i = dashEnd(e, i);
        continue;
      }
      if (previous >= 0 && std::signbit(dashLength(e[previous])) == std::signbit(len)) {
        changed = true;
        if (mode == 0) {
          // For 0.5, 0.5 the new dash is 0.5 * -0.1 = -0.05, giving 0.5, -0.05, 0.5. The index
          // then moves past the insert to the old second dash, which becomes previous, so a third
          // 0.5 is split off the same way.
          std::vector<Grp> split = {dash(dashLength(e[previous]) * -0.1)};
          if (!run.beforeR13) split.push_back(elementFlag());
          e.insert(e.begin() + static_cast<std::ptrdiff_t>(i), split.begin(), split.end());
          i += split.size();
          previous = static_cast<std::ptrdiff_t>(i);
          i = dashEnd(e, i);
        } else {
          // For 0.5, 0.5 the first dash becomes 1.0 and the second goes. previous stays where it
          // is, so a third dash of that sign adds to the same sum.
          e[previous].value.d = dashLength(e[previous]) + len;
          e.erase(e.begin() + static_cast<std::ptrdiff_t>(i), e.begin() + static_cast<std::ptrdiff_t>(dashEnd(e, i)));
        }
        continue;
      }
      previous = static_cast<std::ptrdiff_t>(i);
      i = dashEnd(e, i);
    }
    if (changed) {
      inserted = mode == 0;
      if (mode == 0)
        run.note(
            "： 線種テーブル「%s」で、同符号値のGr.49が連続している単純エレメント群は、直前のGr.49値の %lg "
            "倍のGr.49を挿入して分割しました。",
            name, -0.1);
      else
        run.note("： 線種テーブル「%s」で、同符号値のGr.49が連続している単純エレメント群は、１つにまとめました。",
                 name);
      // The number of dashes was changed on purpose here. Without the new count, the mismatch test
      // below would strip the complex elements of the linetype as well.
      if (count) setPresentInt(count, dashCount(e));
    }
  }

  int dashes = dashCount(e);
  if (count && fieldInt(count) != dashes) {
    setPresentInt(count, dashes);
    std::erase_if(e, [](const Grp& g) { return isComplexCode(g.code); });
    for (std::size_t i = 0; i < e.size(); ++i)
      if (isDash(e[i])) e.insert(e.begin() + static_cast<std::ptrdiff_t>(++i), elementFlag());
    run.note(
        "＊ 線種テーブル「%s」は、エレメントデータの数に不整合がありましたので、単純エレメント化して整合をとりました。",
        name);
  }

  // The pattern length counts gaps as well as strokes, so signs are dropped: 0.5, -0.05, 0.5 gives
  // 1.05.
  double sum = 0.0;
  for (const Grp& g : e)
    if (isDash(g)) sum += std::fabs(dashLength(g));
  if (char* total = componentField(dat, 40)) {
    if (dashes > 0) {
      if (!fieldPresent(total)) {
        setPresentReal(total, sum);
        run.note("＊ 線種テーブル「%s」は、Gr.49があるのにGr.40が無いので、値 %lg でGr.40を追加しました。", name, sum);
      } else if (std::fabs(fieldReal(total) - sum) > 1e-6) {
        // Reached only for a difference above 1e-6; smaller ones pass as rounding.
        setFieldReal(total, sum);
        // Splitting runs changes the sum by itself and has logged its own message, so a second one
        // is left out. Merging dashes of one sign keeps the sum.
        if (!inserted)
          run.note(
              "＊ 線種テーブル「%s」は、Gr.40値がGr.49値の絶対値総和 %lg "
              "と異なっていましたので、Gr.40値の方を修正しました。",
              name, sum);
      }
    } else if (!fieldPresent(total)) {
      setPresentReal(total, 0.0);
      run.note("＊ 線種テーブル「%s」はGr.40もGr.49も持っていませんので、値 0.0 でGr.40を追加しました。", name);
    } else if (fieldReal(total) != 0.0) {
      setFieldReal(total, 0.0);
      run.note("＊ 線種テーブル「%s」はGr.49を持っていませんので、Gr.40値を 0.0 に修正しました。", name);
    }
  }
  setElements(dat, e);
}

void checkLinetypes(const Run& run) {
  if (!run.beforeR13) {
    addLtypeRecord(run.slot, SID_BYBLOCK, SID_BYBLOCK, 0);
    addLtypeRecord(run.slot, SID_BYLAYER, SID_BYLAYER, 0);
  }
  eachKeptRecord(run, LK_LTYPE, [&](Cts& rec, Dat& dat) {
    // A record without a component has no fields to repair.
    if (dat.component) checkLinetype(run, rec, dat);
  });
}

// ------------------------------------------------------------ LAYER, STYLE

void checkLayers(const Run& run) {
  eachKeptRecord(run, LK_LAYER, [&](Cts& rec, Dat& dat) {
    const char* name = strText(rec.nameId);
    if (char* lt = componentField(dat, 6); lt && !fieldPresent(lt)) {
      // Called before the name is written, so that the layer does not point to a linetype without
      // a record.
      repairAddLtype(run.slot, SID_CONTINUOUS, SID_CONTINUOUS, 1);
      setPresentStr(lt, SID_CONTINUOUS);
      run.note("＊ 画層テーブル「%s」にBYLAYER線種がありませんでしたので、線種「%s」を追加しました。", name,
               strText(SID_CONTINUOUS));
    }
    char* colour = componentField(dat, 62);
    if (!colour) return;
    if (!fieldPresent(colour)) {
      setPresentInt(colour, 7);
      run.note("＊ 画層テーブル「%s」にBYLAYER色番号がありませんでしたので、色番号 %d を追加しました。", name, 7);
      return;
    }
    int old = fieldInt(colour);
    int fresh = old;
    if (old == 0) fresh = 7;
    // The sign is kept because a negative colour marks a layer that is off: 300 becomes 7 and -300
    // becomes -7. With OEMSPEC at 2 or more, or -2 or less, such numbers stay. llabs widens the
    // value first, as the lowest int has no positive counterpart in int.
    if (std::llabs(old) >= 256 && std::abs(currentSettings().OEMSPEC) < 2) fresh = old < 0 ? -7 : 7;
    if (fresh == old) return;
    setFieldInt(colour, fresh);
    run.note("＊ 画層テーブル「%s」のBYLAYER色番号 %d は不正ですので、色番号 %d に変更しました。", name, old, fresh);
  });
}

const char* const kSingleByteFonts[] = {
    "COMPLEX",  "COMPLEX9", "ISO9",     "ISO",      "ISOCP",    "ISOCP2",   "ISOCP3",   "geniso",
    "geniso12", "ISOCT",    "ISOCT2",   "ISOCT3",   "ITALIC",   "italic8",  "ITALIC9",  "ITALICC",
    "ITALICC9", "ITALICT",  "ITALICT9", "MONOTXT",  "MONOTXT9", "monotxt8", "SIMPLEX",  "SIMPLEX9",
    "simplex8", "TXT",      "TXT9",     "txt8",     "ROMANS",   "ROMANS9",  "ROMAN",    "ROMANC",
    "ROMANC9",  "ROMAND",   "ROMAND9",  "ROMANT",   "ROMANT9",  "GOTHICE",  "GOTHICE9", "GOTHICG",
    "GOTHICG9", "GOTHICI",  "GOTHICI9", "SCRIPTC",  "SCRIPTC9", "SCRIPTS",  "SCRIPTS9", "CYRILLIC",
    "CYRILTLC", "GREEKC",   "GREEKS",   "SYMASTRO", "SYMAP",    "SYMATH",   "SYMETORO", "SYMUSIC"};
// Breaks the build when a name is added or dropped without changing this number.
static_assert(std::size(kSingleByteFonts) == 56);

// A file name's base (extension dropped) and its extension (with the dot, "" for none).
void splitFileName(const std::string& file, std::string& base, std::string& ext) {
  std::size_t dot = file.rfind('.');
  base = dot == std::string::npos ? file : file.substr(0, dot);
  ext = dot == std::string::npos ? "" : file.substr(dot);
}

bool isTrueType(const std::string& file) {
  std::string base, ext;
  splitFileName(file, base, ext);
  return strcasecmp(ext.c_str(), ".ttf") == 0;
}

void checkStyles(const Run& run) {
  eachKeptRecord(run, LK_STYLE, [&](Cts& rec, Dat& dat) {
    const char* name = strText(rec.nameId);
    bool missing = false;
    // Fills a group only when the component has the field and it is not present, so a value the
    // record carries is not replaced by a default.
    auto defaultReal = [&](int code, double v) {
      if (char* f = componentField(dat, code); f && !fieldPresent(f)) {
        setPresentReal(f, v);
        missing = true;
      }
    };
    defaultReal(40, 0.0);
    defaultReal(41, 0.6);
    defaultReal(50, 0.0);
    if (char* f = componentField(dat, 50); f && fieldPresent(f)) {
      // Folding brings the angle into one turn: -87 becomes 273, which lies within 5 degrees of
      // 270 and is reset. The log prints the value as stored, so the message has to come before
      // the reset.
      double deg = std::fmod(fieldReal(f), 360.0);
      if (deg < 0) deg += 360.0;
      if (std::fabs(deg - 90.0) <= 5.0 || std::fabs(deg - 270.0) <= 5.0) {
        run.always("： 字体テーブル「%s」は、Gr.50（文字傾斜角）が %lg 度で強過ぎますので、0.0に修正しました。", name,
                   fieldReal(f));
        setFieldReal(f, 0.0);
      }
    }
    if (char* f = componentField(dat, 71); f && !fieldPresent(f)) {
      setPresentInt(f, 0);
      missing = true;
    }
    defaultReal(42, 1.0);
    char* font = componentField(dat, 3);
    char* bigFont = componentField(dat, 4);
    if (!font || !bigFont) return;
    // Done ahead of the font test, so an EXTFONT in group 3 becomes BIGFONT here and then falls
    // under the rule that gives TXT.
    if (run.version == DXF_GX3)
      for (char* f : {bigFont, font})
        if (fieldPresent(f) && strcasecmp(strText(fieldInt(f)), "EXTFONT") == 0) setFieldInt(f, SID_BIGFONT);
    bool shape = (lgcGetIVal(componentField(dat, 70), 0) & 1) != 0;
    if (!fieldPresent(font)) {
      setPresentStr(font, SID_TXT);
      missing = true;
    } else {
      std::string file = strText(fieldInt(font)), base, ext;
      splitFileName(file, base, ext);
      // Only the base counts, so "bigfont.shx" is caught as BIGFONT. Shape files and TrueType
      // fonts are exempt.
      if (!shape && !isTrueType(file) &&
          (base.empty() || strcasecmp(base.c_str(), "BIGFONT") == 0 || strcasecmp(base.c_str(), "EXTFONT") == 0)) {
        setFieldInt(font, SID_TXT);
        run.always("＊ 字体テーブル「%s」のGr.3値「%s」は不正ですので、「%s」に修正しました。", name, file.c_str(),
                   strText(SID_TXT));
      }
    }
    // Read again here because group 3 may just have changed. Both are copies, so the log can still
    // show the old big font after its field is overwritten.
    std::string fontFile = fieldPresent(font) ? strText(fieldInt(font)) : "";
    std::string big = fieldPresent(bigFont) ? strText(fieldInt(bigFont)) : "";
    if (!big.empty()) {
      std::string base, ext;
      splitFileName(big, base, ext);
      bool singleByte = false;
      for (const char* f : kSingleByteFonts) singleByte = singleByte || strcasecmp(base.c_str(), f) == 0;
      bool shxOrNone = ext.empty() || ext == "." || strcasecmp(ext.c_str(), ".SHX") == 0;
      // A shape file or a TrueType font takes no big font, so the field is emptied. Otherwise a
      // single-byte font such as "romans.shx" gives way to BIGFONT, and a name outside the list
      // stays.
      if (shape || isTrueType(fontFile) || isTrueType(big)) {
        setFieldInt(bigFont, SID_EMPTY);
        run.always("＊ 字体テーブル「%s」のGr.4値「%s」は不正ですので、改行のみに修正しました。", name, big.c_str());
      } else if (shxOrNone && singleByte) {
        setFieldInt(bigFont, SID_BIGFONT);
        run.always("＊ 字体テーブル「%s」のGr.4値「%s」は不正ですので、「%s」に修正しました。", name, big.c_str(),
                   strText(SID_BIGFONT));
      }
    }
    if (missing)
      run.note("＊ 字体テーブル「%s」は、必須グループのいくつかを持っていませんので、デフォルト値を追加しました。",
               name);
  });
}

// ------------------------------------------------------------- MLINESTYLE

void checkMlineStyles(const Run& run) {
  eachKeptRecord(run, LK_MLINESTYLE, [](Cts&, Dat&) {});
  // Added ahead of the loop, so this record too gets a handle and defaults where it lacks them.
  addMlineStyleRecord(run.slot, -1, -1, 0, nullptr);
  forEachDat(run.slot, LK_MLINESTYLE, [&](Cts& rec, Dat& dat) {
    if (dat.type != DT_MLINESTYLE || !dat.component) return;
    const char* name = strText(rec.nameId);
    // Zero in both halves means no handle; the new one is split into the same halves that handleOf
    // joins.
    if (dat.handleLow == 0 && dat.handleHigh == 0) {
      uint64_t h = makeNewHandle(run.slot);
      dat.handleLow = static_cast<uint32_t>(h);
      dat.handleHigh = static_cast<uint32_t>(h >> 32);
    }
    bool missing = false;
    auto fill = [&](int code, auto setter) {
      if (char* f = componentField(dat, code); f && !fieldPresent(f)) {
        setter(f);
        missing = true;
      }
    };
    fill(3, [](char* f) { setPresentStr(f, SID_EMPTY); });
    fill(62, [](char* f) { setPresentInt(f, 256); });
    fill(51, [](char* f) { setPresentReal(f, 90.0); });
    fill(52, [](char* f) { setPresentReal(f, 90.0); });
    fill(71, [](char* f) { setPresentInt(f, 0); });
    if (missing)
      run.note(
          "＊ MLINESTYLEテーブル「%s」は、必須グループのいくつかを持っていませんので、デフォルト値を追加しました。",
          name);
    int n = componentCount(dat.component, MLINESTYLE_ELEMENT_COUNT);
    char* elements = componentPointer<char>(dat.component, MLINESTYLE_ELEMENTS);
    for (int i = 0; elements && i < n; ++i) {
      char* e = elements + static_cast<std::size_t>(i) * MLINESTYLE_ELEMENT_SIZE;
      // An element is complete when its fields at offsets 0, 10 and 16 are all present. The first
      // incomplete one cuts the list: if the third of four lacks a field, the count and group 71
      // become 2 and the fields of the third and fourth are cleared, even though the fourth may be
      // complete.
      if (fieldPresent(e) && fieldPresent(e + 10) && fieldPresent(e + 16)) continue;
      for (int k = i; k < n; ++k)
        for (int off : {0, 10, 16})
          setFieldFlags(elements + static_cast<std::size_t>(k) * MLINESTYLE_ELEMENT_SIZE + off, 0);
      // Only the count shrinks; the element array keeps its size.
      std::memcpy(static_cast<char*>(dat.component) + MLINESTYLE_ELEMENT_COUNT, &i, sizeof i);
      setPresentInt(componentField(dat, 71), i);
      run.note(
          "＊ "
          "MLINESTYLEテーブル「%s」は、エレメントデータの数に不整合がありましたので、最も少ない数（%"
          "dエレメント）で整合をとりました。",
          name, i);
      break;
    }
  });
}

// value.i is a string ID only under these two value types, so this test comes before strText.
bool holdsText(const Grp& g) { return g.valueType == GVT_STR || g.valueType == GVT_STR_VERBATIM; }

// A LAYOUT that ends before its AcDbLayout part (or before that part's block
// record, group 330) names no layout block: readers cannot open the drawing
// that holds it. Such a LAYOUT goes, and dictionary entries naming it with it.
void dropIncompleteLayouts(const Run& run) {
  DbListEntry* list = listEntry(run.slot, LK_LAYOUT);
  for (int r = 0; list && r < list->count;) {
    const Cts& rec = list->records[r];
    bool complete = false, inLayout = false;
    for (int d = 0; d < rec.datCount && !complete; ++d)
      for (int i = 0; i < rec.dats[d].grpCount && !complete; ++i) {
        const Grp g = rec.dats[d].grps[i];
        // Each 100 marker opens a new part and sets inLayout afresh, so a 330 ahead of the
        // AcDbLayout marker does not make the record complete.
        if (g.code == 100) inLayout = holdsText(g) && acadStricmp(strText(g.value.i), "AcDbLayout") == 0;
        complete = inLayout && g.code == 330;
      }
    if (complete) {
      ++r;
      continue;
    }
    run.note("＊ %d行目の LAYOUT オブジェクトは、AcDbLayout の部分（Gr.330 まで）を持っていませんので削除しました。",
             rec.datCount > 0 ? rec.dats[0].line : rec.line);
    dbDelete(run.slot, 2, list, r, 1);
  }
}

// Preview image data is hexadecimal, two digits a byte: a line of odd length
// (a file cut inside it) or with other characters makes the image unreadable,
// and readers refuse the drawing. The image goes.
void dropBrokenThumbnail(const Run& run) {
  DbListEntry* list = listEntry(run.slot, LK_THUMBNAILIMAGE);
  // Holds the line of the first bad group, 0 while there is none, and so ends all three loops as
  // well.
  int broken = 0;
  for (int r = 0; list && r < list->count && !broken; ++r)
    for (int d = 0; d < list->records[r].datCount && !broken; ++d) {
      const Dat& dat = list->records[r].dats[d];
      for (int i = 0; i < dat.grpCount && !broken; ++i) {
        const Grp g = dat.grps[i];
        if (g.code != 310 || !holdsText(g)) continue;
        const char* text = strText(g.value.i);
        std::size_t n = std::strlen(text);
        // strspn counts the leading hex digits and equals n only when the whole line is
        // hexadecimal: "0F1" fails by its length, "0G" by its second character.
        if (n % 2 != 0 || std::strspn(text, "0123456789ABCDEFabcdef") != n) broken = g.line;
      }
    }
  if (!broken) return;
  run.note(
      "＊ %d行目の THUMBNAILIMAGE のGr.310値は、16進の２桁ずつでないため不正ですので、プレビュー画像を削除しました。",
      broken);
  dropList(run.slot, LK_THUMBNAILIMAGE);
}

}  // namespace

void checkTableRecords(int slot, int afterConversion) {
  const CnvSettings& s = currentSettings();
  // Slot DB_ORG is judged by ORG_VER, another slot by CNV_VER.
  Run run{slot, afterConversion, slot == DB_ORG ? s.ORG_VER : s.CNV_VER, false, false, false, false};
  run.beforeGx5 = isOlderVersion(run.version, DXF_GX5) == 1;
  run.beforeR13 = isOlderVersion(run.version, DXF_R13J) == 1;
  run.beforeR14 = isOlderVersion(run.version, DXF_R14) == 1;
  run.before2000 = isOlderVersion(run.version, DXF_ACAD2000) == 1;
  // Without a HEADER list nothing is done at all: no list is dropped and no default added.
  if (!listOf(slot, LK_HEADER)) return;

  if (run.beforeGx5) {
    dropList(slot, LK_APPID);
    dropList(slot, LK_DIMSTYLE);
  } else {
    dropList(slot, LK_DWGMGR);
  }
  if (run.beforeR13) {
    for (int kind : {LK_BLOCK_RECORD, LK_DICTIONARY, LK_GROUP, LK_MLINESTYLE, LK_ZOMBIE_OBJECT}) dropList(slot, kind);
    // Deletes until no record of the name is found, so duplicates go as well.
    for (const char* name : {"BYBLOCK", "BYLAYER"})
      while (dbDeleteCts(slot, LK_LTYPE, name)) {
      }
  } else {
    // The defaults are added before the checks run, so they pass through the same tests as the
    // other records.
    repairAddLayer(slot, SID_LAYER0, SID_LAYER0, -1, 9999, 1);
    repairAddLtype(slot, SID_BYLAYER, SID_BYLAYER, 1);
    repairAddLtype(slot, SID_BYBLOCK, SID_BYBLOCK, 1);
    repairAddMlineStyle(slot, SID_STANDARD, SID_STANDARD, 0, nullptr);
  }
  if (run.beforeR14) {
    dropList(slot, LK_PROXY_OBJECT);
    // Depends on the order of the list kinds: whatever stands between these two ends is dropped,
    // so a kind inserted there would go too. The loop over table kinds below depends on the order
    // in the same way.
    for (int kind = LK_DICTIONARYVAR; kind <= LK_WIPEOUTVARIABLES; ++kind) dropList(slot, kind);
    dropList(slot, LK_UNKNOWN_OBJECT);
    // A table record keeps its extended data (R12 and R13 readers take it as they take an
    // entity's); the 102 structures, which those versions do not have, go.
    for (int kind = LK_LTYPE; kind <= LK_BLOCK_RECORD; ++kind)
      forEachDat(slot, kind, [](Cts&, Dat& dat) { dbDeleteStruc102All(&dat); });
    trimRootDictionary(run);
  }
  if (run.before2000) {
    for (int kind : {LK_DICTIONARYWDFLT, LK_PLACEHOLDER, LK_LAYOUT, LK_THUMBNAILIMAGE}) dropList(slot, kind);
  } else {
    dropIncompleteLayouts(run);
    dropBrokenThumbnail(run);
  }

  checkAppids(run);
  // Requests to stop are looked at between tables here, after one table's check has run to its
  // end.
  checkStopRequest();
  checkDimStyles(run);
  checkStopRequest();
  checkRawTableGroups(run, LK_DWGMGR, {70, 100});
  checkStopRequest();
  // Runs ahead of the layers, so a linetype that checkLayers adds does not pass through this
  // check.
  checkLinetypes(run);
  checkStopRequest();
  checkLayers(run);
  checkStopRequest();
  checkStyles(run);
  checkStopRequest();
  for (int kind : {LK_UCS, LK_VIEW, LK_VPORT}) {
    eachKeptRecord(run, kind, [](Cts&, Dat&) {});
    checkStopRequest();
  }
  // The lists checked from here on were dropped above for these versions, and checkMlineStyles
  // would add a record to one of them again.
  if (run.beforeR13) return;
  checkRawTableGroups(run, LK_DICTIONARY, {3, 350, 100});
  checkStopRequest();
  checkRawTableGroups(run, LK_GROUP, {300, 70, 71, 340, 100});
  checkStopRequest();
  checkMlineStyles(run);
  checkStopRequest();
}

}  // namespace tessaly
