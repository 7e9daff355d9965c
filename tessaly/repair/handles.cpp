/*
 * Repairs the handles of one drawing slot and the links built on them: duplicate or absent
 * numbers, references to targets that are gone, the root, group and mline style dictionaries, and
 * the pairing of blocks, block records and layouts. repairHandlesAndDictionaries is the full run:
 * it numbers the data sets, then repeats dictionary repair, block record matching, renumbering and
 * the reference check until a pass deletes no entity. The steps share one HandleRun, whose table
 * maps a handle to a list position, so the table must be rebuilt by assignHandles after records
 * are inserted or removed and before references are checked. Entries and reactors naming objects
 * that will not be written are cleared after the loop, and object groups are put in order last.
 * renumberDuplicateHandles is a smaller entry point that only separates shared handles.
 */
#include "repair/handles.h"

#include <strings.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/textformat.h"
#include "db/components.h"
#include "db/handle_table.h"
#include "dxf/text.h"
#include "repair/access.h"
#include "repair/defaults.h"
#include "repair/viewport.h"

namespace tessaly {
namespace {

// A handle is 64 bits kept as two 32-bit halves. The cast comes before the shift, as shifting a
// 32-bit value by 32 is undefined. High 1 and low 0x2A give 0x10000002A, and setHandle splits that
// back into the same halves.
uint64_t handleOf(const Dat& d) { return static_cast<uint64_t>(d.handleHigh) << 32 | d.handleLow; }
void setHandle(Dat& d, uint64_t h) {
  d.handleLow = static_cast<uint32_t>(h);
  d.handleHigh = static_cast<uint32_t>(h >> 32);
}
std::string handleText(uint64_t h) {
  char buf[32];
  handleVal2Str(buf, sizeof buf, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32));
  return buf;
}
// Gives a string id instead of text, the form in which groups and component fields store a handle.
int handleTextId(int slot, uint64_t h) {
  return handleVal2StrID(slot, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32));
}
// The value is a string id only for the two string types; for other types the integer must not be
// looked up as one, so the text is empty.
const char* textOf(const Grp& g) {
  return g.valueType == GVT_STR || g.valueType == GVT_STR_VERBATIM ? strText(g.value.i) : "";
}
uint64_t handleIn(const Grp& g) { return handleStr2Val(textOf(g)); }
// Covers the DXF codes whose value is a handle to another object, 320 to 369 with both ends
// included. The object's own handle (code 5) lies outside, so checkGroupRefs does not take it for
// a reference.
bool isHandleCode(int code) { return code >= 320 && code <= 369; }

// Where a data set is: stable while a check runs (deletions wait until its end).
struct Place {
  // The list kind, the record's index in that list and the data set's index in that record. A
  // table head is entered with record and dat at -1, as it has no data set.
  int kind, record, dat;
};

enum Once { REACTOR_MISSING, PROXY_DELETED, IMAGE_DELETED, MLINE_BY_NAME, MLINE_STANDARD, ONCE_COUNT };

// State of one repair run. The once flags live as long as the run, so a message sent through
// noteOnce appears at most once even when the reference check is repeated.
struct HandleRun {
  int slot, version, quiet;
  bool once[ONCE_COUNT] = {};
  HandleTable<Place> table{};
  std::set<std::pair<int, std::pair<int, int>>> doomed{};  // data sets to delete after the check

  // Turns a place into a pointer, checking it against the list as it is now. A table head (record
  // -1) or an index past the end gives null. The pointer is good only until records or data sets
  // of that list are inserted or deleted.
  Dat* at(const Place& p) const {
    DbListEntry* l = listEntry(slot, p.kind);
    if (!l || p.record < 0 || p.record >= l->count || p.dat >= l->records[p.record].datCount) return nullptr;
    return &l->records[p.record].dats[p.dat];
  }
  const Place* find(uint64_t h) const { return table.find(h); }
  // Null has two causes: the handle is not in the table, or it belongs to a table head. A caller
  // that only needs to know whether the handle is taken must use find, which also succeeds for
  // heads.
  Dat* target(uint64_t h) const {
    const Place* p = find(h);
    return p ? at(*p) : nullptr;
  }
  template <class... Args>
  void note(const char* format, Args... args) const {
    if (!quiet) appendLog(LogText(format, args...).c_str());
  }
  template <class... Args>
  void noteOnce(Once flag, const char* format, Args... args) {
    if (once[flag]) return;
    once[flag] = true;
    note(format, args...);
  }
  // The dangling-reference message; setDifficult marks the job when it is written.
  void dangling(const Dat& dat, const Grp& g, bool setDifficult) {
    if (quiet) return;
    note("＊ ハンドルによる参照の参照先がありませんので、参照元を削除しました：%d行のGr.%dによる %s の参照。", dat.line,
         g.code, textOf(g));
    if (setDifficult) markRepairDifficult();
  }
  // For a reference whose target exists but is of the wrong kind. Unlike dangling, it marks the
  // job without a choice, though a quiet run neither logs nor marks.
  void wrongTarget(const Dat& dat, const Grp& g) {
    if (quiet) return;
    note(
        "＊ ハンドルによる参照が、誤った相手を参照していましたので、参照元を削除しました：%d行のGr.%dによる %s "
        "の参照。",
        dat.line, g.code, textOf(g));
    markRepairDifficult();
  }
};

// A data set whose handle another one holds takes a new one, entered in the table.
void renumber(HandleRun& run, Dat& dat, const Place& place) {
  // The old number is kept for the message, since the loop overwrites it. New numbers are drawn
  // until one enters the table, so a number already held there is passed over.
  const uint64_t old = handleOf(dat);
  do setHandle(dat, makeNewHandle(run.slot));
  while (!run.table.emplace(handleOf(dat), place).second);
  run.note("＊ ハンドル番号に重複がありましたので、新しい番号を割り当てました：%d行目からの要素 %s → %s。", dat.line,
           handleText(old).c_str(), handleText(handleOf(dat)).c_str());
}

// Handles for every data set of lists 2 to 34, each entered in the table (the
// reference check looks up entities too); a handle already taken gets a new one
// whatever OEMSPEC says, since references to a shared handle would be ambiguous.
void assignHandles(HandleRun& run) {
  const int oemspec = currentSettings().OEMSPEC;
  // Places from an earlier pass point at positions that may have moved, so the table starts empty.
  run.table.clear();
  run.table.reserve(static_cast<std::size_t>(db().counts[run.slot].dats) + 16);
  for (int kind = LK_LTYPE; kind <= LK_UNKNOWN_OBJECT; ++kind) {
    DbListEntry* list = listEntry(run.slot, kind);
    for (int r = 0; list && r < list->count; ++r)
      for (int d = 0; d < list->records[r].datCount; ++d) {
        Dat& dat = list->records[r].dats[d];
        // With OEMSPEC non-zero, the data sets of the lists up to LK_ENTITIES get a fresh handle
        // even if they have one; the later lists get one only when theirs is 0.
        if (oemspec != 0 && kind <= LK_ENTITIES) {
          setHandle(dat, makeNewHandle(run.slot));
        } else if (handleOf(dat) == 0) {
          setHandle(dat, makeNewHandle(run.slot));
          // Only the first cause is kept: the text is made while there is none
          // (a conversion's new data sets keep the lines they came from).
          if (dat.line != 0 && engine().repairDifficult != 1)
            markRepairDifficult(LogText("%d行目からの要素にハンドルがありません。", dat.line).c_str());
        }
        // The first holder in list order keeps a shared handle and the later one is renumbered. If
        // two data sets both carry 2A, the first stays 2A and references to 2A go on meaning it.
        if (!run.table.emplace(handleOf(dat), Place{kind, r, d}).second) renumber(run, dat, Place{kind, r, d});
      }
  }
  // Table heads (record -1) after the data sets: a head whose handle a data
  // set holds gets a new one from the writer, and its structures name no
  // owner that exists, so they go too.
  for (int kind = LK_LTYPE; kind <= LK_BLOCK_RECORD; ++kind) {
    TableHead& head = *tableHeadOf(run.slot, kind);
    uint64_t h = static_cast<uint64_t>(head.handleHigh) << 32 | head.handleLow;
    // A head without a handle is left as it is, and one whose handle is free is entered and kept.
    // Only a clash with an entry already in the table reaches the reset below.
    if (h == 0 || run.table.emplace(h, Place{kind, -1, -1}).second) continue;
    // The groups are freed first because the assignment that follows overwrites the only pointer
    // to them used here.
    memFree(head.struc102.grps);
    head = TableHead{};
  }
}

// Drops the references of a table head's structures whose target is gone,
// then the structures left empty.
void checkTableHeadRefs(HandleRun& run, TableHead& head) {
  GrpPack& pack = head.struc102;
  // The index moves on only when a group is kept, because a deletion brings the next group to the
  // same position. The 102 groups are the brackets of a structure and hold no handle, so they are
  // passed over.
  for (int i = 0; i < pack.count;) {
    const Grp& g = pack.grps[i];
    if (g.code == 102 || run.find(handleIn(g))) {
      ++i;
      continue;
    }
    if (!run.quiet)
      run.note("＊ ハンドルによる参照の参照先がありませんので、参照元を削除しました：%d行のGr.%dによる %s の参照。",
               g.line, g.code, textOf(g));
    lgcDeleteGRPs(&pack.grps, &pack.count, i, 1);
  }
  // An opening 102 directly followed by another 102 has nothing left between the brackets, so the
  // pair goes. With "{", 330, "}" the 330 keeps the structure alive; once it is removed above, "{"
  // and "}" are neighbours and are deleted together.
  for (int i = 0; i + 1 < pack.count;) {
    if (pack.grps[i].code == 102 && pack.grps[i + 1].code == 102 && *textOf(pack.grps[i]) == '{')
      lgcDeleteGRPs(&pack.grps, &pack.count, i, 2);
    else
      ++i;
  }
}

// The entity types accepted here as a leader's annotation: a block insert, a multiline text or a
// tolerance.
bool isAnnotation(int type) { return type == DT_INSERT || type == DT_MTEXT || type == DT_TOLERANCE; }

char* annotationOf(Dat& leader) { return componentField(leader, 340); }
// Returns 0 both when the leader has no such field and when the field is not marked present, so
// callers can treat 0 as "no annotation".
uint64_t annotationHandle(Dat& leader) {
  char* f = annotationOf(leader);
  return f && fieldPresent(f) ? handleStr2Val(strText(fieldInt(f))) : 0;
}
void setAnnotation(int slot, Dat& leader, uint64_t h) {
  if (char* f = annotationOf(leader)) lgcSetDXFVAL_STR(f, handleTextId(slot, h), DXFVAL_PRESENT);
}
// Clears the flags and leaves the stored value; annotationHandle goes by the present flag and then
// gives 0.
void dropAnnotation(Dat& leader) {
  if (char* f = annotationOf(leader)) setFieldFlags(f, 0);
}
// A reactor is the back link of a reference: the target records, as a 330 in its reactors
// structure, the handle of the object that refers to it. removeReactor undoes exactly this entry.
void addReactor(int slot, Dat& target, uint64_t owner) {
  dbAddStruc102(slot, &target, STRUC102_REACTORS, 330, static_cast<uint32_t>(owner),
                static_cast<uint32_t>(owner >> 32));
}
void removeReactor(int slot, Dat& target, uint64_t owner) {
  dbDeleteStruc102(slot, &target, STRUC102_REACTORS, 330, static_cast<uint32_t>(owner),
                   static_cast<uint32_t>(owner >> 32), 0);
}

// Steps 1 to 5 of the reactor check for one data set.
void checkReactors(HandleRun& run, Dat& dat) {
  GrpPack& pack = dat.struc102;
  bool changed = false;
  // Judges each 330 of the data set's structures by what it points to. A target that is gone, or
  // an INSERT of a block whose name starts with *X in either case, costs the pointer. A LEADER is
  // checked in both directions, since its annotation handle and the annotation's reactor must
  // agree. Other targets are kept.
  for (int i = 0; i < pack.count;) {
    Grp g = pack.grps[i];
    if (g.code != 330) {
      ++i;
      continue;
    }
    uint64_t h = handleIn(g);
    Dat* t = run.target(h);
    bool drop = false;
    if (!t) {
      run.noteOnce(REACTOR_MISSING,
                   "＊ "
                   "ACAD_REACTORS内のポインタによる参照先が見つからないものは、ポインタを削除しました。（%"
                   "d行目の要素のACAD_REACTORSによる %s の参照など）",
                   dat.line, textOf(g));
      drop = true;
    } else if (t->type == DT_INSERT) {
      char* name = componentField(*t, 2);
      drop = name && strncasecmp(strText(fieldInt(name)), "*X", 2) == 0;
    } else if (t->type == DT_LEADER) {
      uint64_t a = annotationHandle(*t);
      Dat* named = a ? run.target(a) : nullptr;
      // For an annotation, four cases in this order: the leader names this data set, so keep; it
      // names another existing annotation, so drop; it names none and the version is before R14,
      // so drop; otherwise the leader is pointed at this data set and the pointer stays. The order
      // matters, as the last case overwrites the leader's handle.
      if (isAnnotation(dat.type)) {
        if (a == handleOf(dat)) {
        } else if (a && named && isAnnotation(named->type)) {
          drop = true;
        } else if (!a && isOlderVersion(run.version, DXF_R14)) {
          drop = true;
        } else {
          setAnnotation(run.slot, *t, handleOf(dat));
        }
      } else {
        drop = true;
        // This data set cannot be an annotation, so its pointer goes. The leader also loses its
        // handle if that names this data set or nothing usable, but keeps it when it names a real
        // annotation elsewhere.
        if (a == handleOf(dat) || !named || !isAnnotation(named->type)) dropAnnotation(*t);
      }
    }
    if (drop) {
      lgcDeleteGRPs(&pack.grps, &pack.count, i, 1);
      changed = true;
    } else {
      ++i;
    }
  }
  if (changed) dbDeleteStruc102Structure(run.slot, &dat, STRUC102_REACTORS, 1);
}

// Works on one of two places: a component field when field is given, else the value of group,
// which must then not be null. A handle that finds its owner in the STYLE list is left alone;
// otherwise the reference is turned to the style STANDARD.
void repairStyleHandle(HandleRun& run, const char* table, const char* recordName, char* field, Grp* group) {
  int id = field ? (fieldPresent(field) ? fieldInt(field) : 0) : group->value.i;
  uint64_t h = handleStr2Val(strText(id));
  int kind = -1, rec = -1, dat = -1;
  // Finding an owner is not enough: a handle that belongs to, say, a layer is as wrong here as one
  // that belongs to nothing.
  if (h && dbSearchHandleOwner(&kind, &rec, &dat, run.slot, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32)) &&
      kind == LK_STYLE)
    return;
  // STANDARD may itself be absent, so it is added before the lookup. The message is written only
  // when the call reports an addition. If the lookup still finds no usable record, the reference
  // stays unchanged.
  if (addStyleRecord(run.slot, SID_STANDARD, SID_STANDARD, 1))
    appendLog(LogText("＊ 修復に用いるため、字体テーブルに字体「%s」を登録しました。", "STANDARD").c_str());
  Cts* standard = dbSearchCtsByName(run.slot, LK_STYLE, "STANDARD");
  if (!standard || standard->datCount < 1) return;
  int text = handleTextId(run.slot, handleOf(standard->dats[0]));
  if (field)
    lgcSetDXFVAL_STR(field, text, DXFVAL_PRESENT);
  else
    group->value.i = text;
  appendLog(LogText("＊ "
                    "%sテーブル「%s」のGr.340による参照先字体テーブルが見つかりませんので、字体「%"
                    "s」を参照先とするよう修復しました。",
                    table, recordName, "STANDARD")
                .c_str());
}

// Tries three sources in turn: the handle in 340, then the style name in 2, then STANDARD. A
// handle that finds an MLINESTYLE ends the repair before the name is looked at, so the two are not
// compared here.
void repairMlineStyleHandle(HandleRun& run, Dat& mline) {
  char* handle = componentField(mline, 340);
  char* name = componentField(mline, 2);
  if (!handle || !name) return;
  uint64_t h = fieldPresent(handle) ? handleStr2Val(strText(fieldInt(handle))) : 0;
  if (const Place* p = h ? run.find(h) : nullptr; p && p->kind == LK_MLINESTYLE) return;
  auto styleHandle = [&](Cts* style) {
    // A record without a data set has no handle to give, so the string id is then 0.
    return style && style->datCount > 0 ? handleTextId(run.slot, handleOf(style->dats[0])) : 0;
  };
  // The name still finds a style, so only the handle is rewritten and the line keeps its look.
  if (Cts* style = fieldPresent(name) ? dbSearchCtsByName(run.slot, LK_MLINESTYLE, strText(fieldInt(name))) : nullptr) {
    lgcSetDXFVAL_STR(handle, styleHandle(style), DXFVAL_REQUIRED | DXFVAL_PRESENT);
    run.noteOnce(MLINE_BY_NAME,
                 "＊ "
                 "MLINE要素のGr.340による参照先MLINESTYLEが見つからないものは、名称で検索してGr.340を修復しました。（%"
                 "d行目のMLINE要素など）",
                 mline.line);
    return;
  }
  Cts* standard = dbSearchCtsByName(run.slot, LK_MLINESTYLE, "STANDARD");
  // The name is set to STANDARD even if no such style is found; the handle is replaced only when
  // there is a record to take it from.
  lgcSetDXFVAL_STR(name, SID_STANDARD, DXFVAL_REQUIRED | DXFVAL_PRESENT);
  if (standard) lgcSetDXFVAL_STR(handle, styleHandle(standard), DXFVAL_REQUIRED | DXFVAL_PRESENT);
  run.noteOnce(MLINE_STANDARD,
               "＊ "
               "MLINE要素のGr.2とGr.340による参照先MLINESTYLEが見つからないものは、「%"
               "s」を参照先とするよう修復しました。（%d行目のMLINE要素など）",
               "STANDARD", mline.line);
}

// A 97 group holds the number of boundary objects, and the 330 groups up to the next 97 name them.
// References that do not lead to an entity are removed, the good ones get a reactor naming the
// hatch, and the count is then made to match.
void repairHatchBoundaryRefs(HandleRun& run, Dat& hatch) {
  for (int i = 0; i < hatch.grpCount; ++i) {
    if (hatch.grps[i].code != 97) continue;
    int count = 0;
    int at = i;
    for (int k = i + 1; k < hatch.grpCount && hatch.grps[k].code != 97;) {
      Grp g = hatch.grps[k];
      if (g.code != 330) {
        ++k;
        continue;
      }
      uint64_t h = handleIn(g);
      int kind = -1, rec = -1, dat = -1;
      bool found = h && dbSearchHandleOwner(&kind, &rec, &dat, run.slot, static_cast<uint32_t>(h),
                                            static_cast<uint32_t>(h >> 32));
      // A boundary can be an entity of a block or of the entity section. Anything else that owns
      // the handle is a wrong target and also loses its reactor to this hatch.
      if (found && (kind == LK_BLOCK || kind == LK_ENTITIES)) {
        addReactor(run.slot, listEntry(run.slot, kind)->records[rec].dats[dat], handleOf(hatch));
        ++count;
        ++k;
        continue;
      }
      if (found) {
        run.wrongTarget(hatch, g);
        removeReactor(run.slot, listEntry(run.slot, kind)->records[rec].dats[dat], handleOf(hatch));
      } else {
        run.dangling(hatch, g, false);
      }
      // The next group moves to this position, so the index is not advanced.
      lgcDeleteGRPs(&hatch.grps, &hatch.grpCount, k, 1);
    }
    // A path with 97 = 3 and one lost reference has counted 2 here, and the group is rewritten to
    // 2. A matching count skips the write and with it the need for ownDatGroups.
    if (hatch.grps[at].value.i == count) continue;
    // Groups may be shared with another slot's data set, so this one takes its own before a value
    // is changed in place.
    ownDatGroups(hatch);
    hatch.grps[at].value.i = count;
  }
}

// Deletes dangling handle references of a group list; true when the entity must go.
bool checkGroupRefs(HandleRun& run, Dat& dat, Grp*& grps, int& n, int kind) {
  for (int i = 0; i < n;) {
    Grp g = grps[i];
    uint64_t h = isHandleCode(g.code) ? handleIn(g) : 0;
    if (!h || run.find(h)) {
      ++i;
      continue;
    }
    if (dat.type == DT_ZOMBIE_ENTITY || dat.type == DT_PROXY_ENTITY) {
      // Only 330 to 360 cost a proxy its life; a lost handle in the remaining codes, such as 320,
      // falls through to the plain deletion of the group.
      if (g.code >= 330 && g.code <= 360) {
        run.noteOnce(PROXY_DELETED,
                     "＊ "
                     "ACAD_ZOMBIE_ENTITY要素/"
                     "ACAD_PROXY_ENTITY要素からのハンドルによる参照先が見つからないものは、要素を削除しました。（%"
                     "d行目の要素など）",
                     dat.line);
        return true;
      }
    } else if (dat.type == DT_IMAGE && (g.code == 340 || g.code == 360)) {
      run.noteOnce(IMAGE_DELETED,
                   "＊ "
                   "IMAGE要素のGr.340/"
                   "Gr.360による参照先ハンドルが見つからないものは、IMAGE要素を削除しました。（%d行目の要素など）",
                   dat.line);
      return true;
    }
    // A GROUP losing a member is logged without marking the job.
    run.dangling(dat, g, kind != LK_GROUP);
    // A SORTENTSTABLE lists pairs (331 entity, 5 sort handle): the pair goes whole.
    int count = kind == LK_SORTENTSTABLE && g.code == 331 && i + 1 < n && grps[i + 1].code == 5 ? 2 : 1;
    lgcDeleteGRPs(&grps, &n, i, count);
  }
  return false;
}

// Phase 1: the reference check; true when no entity was deleted.
bool checkReferences(HandleRun& run) {
  run.doomed.clear();
  for (int kind = LK_LTYPE; kind <= LK_BLOCK_RECORD; ++kind) checkTableHeadRefs(run, *tableHeadOf(run.slot, kind));
  // Reactors are settled for the whole drawing before the main walk, because checkReactors may
  // give a leader a new annotation handle, which the leader branch below then reads and answers
  // with a reactor.
  for (int kind = 0; kind < DB_LIST_KIND_COUNT; ++kind)
    forEachDat(run.slot, kind, [&](Cts&, Dat& dat) { checkReactors(run, dat); });
  for (int kind = 0; kind < DB_LIST_KIND_COUNT; ++kind) {
    DbListEntry* list = listEntry(run.slot, kind);
    for (int r = 0; list && r < list->count; ++r)
      for (int d = 0; d < list->records[r].datCount; ++d) {
        Cts& rec = list->records[r];
        Dat& dat = rec.dats[d];
        const char* name = strText(rec.nameId);
        if (kind == LK_LTYPE && dat.component) {
          int n = componentCount(dat.component, LTYPE_GROUP_COUNT);
          Grp* g = componentPointer<Grp>(dat.component, LTYPE_GROUPS);
          for (int i = 0; g && i < n; ++i)
            if (g[i].code == 340) repairStyleHandle(run, "LTYPE", name, nullptr, &g[i]);
        }
        // A dimension style without a text style handle is left so: readers take STANDARD
        // for it, which the repair would name, and an older drawing's styles carry none.
        if (kind == LK_DIMSTYLE)
          if (char* f = componentField(dat, 340); f && fieldPresent(f))
            repairStyleHandle(run, "DIMSTYLE", name, f, nullptr);
        if (dat.type == DT_MLINE) repairMlineStyleHandle(run, dat);
        if (dat.type == DT_LEADER) {
          uint64_t a = annotationHandle(dat);
          Dat* t =
              a ? dbSearchDatByHandle(run.slot, static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32)) : nullptr;
          // A valid annotation gets its back link. Otherwise the leader gives the handle up, and
          // if something of another type holds it, that object's reactor to the leader goes too. A
          // leader with no annotation handle is left alone.
          if (t && isAnnotation(t->type)) {
            addReactor(run.slot, *t, handleOf(dat));
          } else if (a) {
            dropAnnotation(dat);
            if (t) removeReactor(run.slot, *t, handleOf(dat));
          }
        }
        if (dat.type == DT_HATCH) repairHatchBoundaryRefs(run, dat);
        // Members of a group get a reactor naming it. Lost members are passed over here and have
        // their 340 removed by checkGroupRefs further down.
        if (kind == LK_GROUP)
          for (int i = 0; i < dat.grpCount; ++i)
            if (Grp g = dat.grps[i]; g.code == 340)
              if (uint64_t h = handleIn(g); h && run.find(h))
                if (Dat* member =
                        dbSearchDatByHandle(run.slot, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32)))
                  addReactor(run.slot, *member, handleOf(dat));
        // Plain group deletion would leave a dictionary key without its handle.
        // dropEntriesOfMissingObjects later removes key and handle together.
        if (kind == LK_DICTIONARY || kind == LK_XRECORD) continue;
        if (checkGroupRefs(run, dat, dat.grps, dat.grpCount, kind) ||
            checkGroupRefs(run, dat, dat.unmapped.grps, dat.unmapped.count, kind))
          run.doomed.insert({kind, {r, d}});
      }
  }
  for (int kind = 0; kind < DB_LIST_KIND_COUNT; ++kind) {
    DbListEntry* list = listEntry(run.slot, kind);
    for (int r = 0; list && r < list->count; ++r)
      for (int d = list->records[r].datCount - 1; d >= 0; --d)
        if (run.doomed.count({kind, {r, d}})) dbDelete(run.slot, 3, &list->records[r], d, 1);
  }
  // False tells the caller to run again, since an entity deleted here may have been the target of
  // references already accepted in this pass.
  return run.doomed.empty();
}

// ------------------------------------------------------------ dictionaries

Grp strGroup(int code, int id) {
  Grp g{};
  setGrpContStr(&g, 0, code, GVT_STR, id);
  return g;
}

// Ownership is read from the 330 groups in the 102 structures, not from the 330 among the object's
// own groups. A dictionary without such a link counts as a root candidate.
bool hasOwner(const Dat& d) {
  for (int i = 0; i < d.struc102.count; ++i)
    if (d.struc102.grps[i].code == 330 && handleIn(d.struc102.grps[i]) != 0) return true;
  return false;
}

// Appends a DICTIONARY record (owned by owner unless 0) at pos; its index.
int addDictionary(int slot, uint64_t handle, uint64_t owner, const char* name, std::vector<Grp> groups, int pos) {
  DbListEntry* list = listOf(slot, LK_DICTIONARY);
  Dat dat;
  std::memset(&dat, 0, sizeof dat);
  // Both inserts go to the front, the marker first and the owner after it, so the result reads
  // 330, 100, then the given groups: the owner has to stand before the subclass marker.
  groups.insert(groups.begin(), strGroup(100, strRegister("AcDbDictionary")));
  if (owner) groups.insert(groups.begin(), strGroup(330, handleTextId(slot, owner)));
  lgcSetDatCont(&dat, 0, 0, 0, DT_DICTIONARY, nullptr, nullptr, static_cast<int>(groups.size()), groups.data(), nullptr,
                nullptr, nullptr, 0);
  setHandle(dat, handle);
  Cts rec;
  std::memset(&rec, 0, sizeof rec);
  int id = strRegister(name);
  setCtsContents(&rec, id, 0, 1, &dat, id, 0, 0, 0);
  // A wanted position past the end becomes an append: position 2 in a list of one record gives 1.
  pos = std::min(pos, list->count);
  dbInsert(slot, 2, list, pos, &rec, 1);
  // Added to the stored record, not to the local dat, which the list was filled from before the
  // reactor existed.
  if (owner) addReactor(slot, list->records[pos].dats[0], owner);
  return pos;
}

void repairManagedDictionaries(HandleRun& run, bool olderThanR14) {
  const int slot = run.slot;
  DbListEntry* list = listOf(slot, LK_DICTIONARY);
  if (!list) return;
  // A name set further down marks a dictionary as recognised. The deletion at the end of the
  // function relies on this, so names from before must not survive.
  for (int r = 0; r < list->count; ++r) list->records[r].nameId = SID_EMPTY;
  struct Managed {
    const char* word;
    int kind;
    const char* entry;
    const char* name;
    int index;
  } managed[] = {{"GROUP", LK_GROUP, "ACAD_GROUP", "DICT_GROUP", 1},
                 {"MLINESTYLE", LK_MLINESTYLE, "ACAD_MLINESTYLE", "DICT_MLINESTYLE", 2}};
  bool ownerOnce = false;
  for (const Managed& m : managed) {
    list = listOf(slot, LK_DICTIONARY);
    int root = -1;
    // The first dictionary without an owner is taken as the root.
    for (int r = 0; r < list->count && root < 0; ++r)
      if (list->records[r].datCount > 0 && !hasOwner(list->records[r].dats[0])) root = r;
    if (root < 0) {
      // All three handles are drawn before the two child dictionaries exist. The root's entries
      // are written with them, the search by handle below then finds no record, and addDictionary
      // makes the child under the number the root already names.
      uint64_t rootHandle = makeNewHandle(slot), groups = makeNewHandle(slot), styles = makeNewHandle(slot);
      addDictionary(slot, rootHandle, 0, "DICT_ROOT",
                    {strGroup(3, strRegister("ACAD_GROUP")), strGroup(350, handleTextId(slot, groups)),
                     strGroup(3, strRegister("ACAD_MLINESTYLE")), strGroup(350, handleTextId(slot, styles))},
                    0);
      root = 0;
    } else if (root > 0) {
      // Moves the root to the front and keeps the order of the others. With root = 2, the records
      // A B C D become C A B D.
      std::rotate(list->records, list->records + root, list->records + root + 1);
      root = 0;
    }
    list = listOf(slot, LK_DICTIONARY);
    list->records[0].nameId = strRegister("DICT_ROOT");
    uint64_t rootHandle = handleOf(list->records[0].dats[0]);
    // The managed dictionary named by the root's entry (made when missing).
    uint64_t h = 0;
    {
      Dat& rootDat = list->records[0].dats[0];
      // Looks for the key ignoring case, then for a 350 before the next key, so that a key without
      // a value does not take the handle of its neighbour.
      int entry = -1;
      for (int i = 0; i < rootDat.grpCount && entry < 0; ++i)
        if (rootDat.grps[i].code == 3 && strcasecmp(textOf(rootDat.grps[i]), m.entry) == 0) entry = i;
      int value = -1;
      for (int i = entry + 1; entry >= 0 && i < rootDat.grpCount && rootDat.grps[i].code != 3 && value < 0; ++i)
        if (rootDat.grps[i].code == 350) value = i;
      if (value >= 0) h = handleIn(rootDat.grps[value]);
      // A missing or zero handle is filled in three ways: replace the bad 350, insert one right
      // after the key, or append key and handle. The new handle matches no dictionary yet, so one
      // is made for it below.
      if (h == 0) {
        h = makeNewHandle(slot);
        Grp handle = strGroup(350, handleTextId(slot, h));
        if (value >= 0) {
          ownDatGroups(rootDat);
          rootDat.grps[value] = handle;
        } else if (entry >= 0) {
          lgcInsertGRPs(&rootDat.grps, &rootDat.grpCount, entry + 1, &handle, 1);
        } else {
          Grp add[2] = {strGroup(3, strRegister(m.entry)), handle};
          lgcInsertGRPs(&rootDat.grps, &rootDat.grpCount, rootDat.grpCount, add, 2);
        }
      }
    }
    int dict = -1;
    for (int r = 0; r < list->count && dict < 0; ++r)
      if (list->records[r].datCount > 0 && handleOf(list->records[r].dats[0]) == h) dict = r;
    // The index places the group dictionary after the root and the mline style dictionary after
    // that; it counts only for a new record, as an existing one stays where it is.
    if (dict < 0) dict = addDictionary(slot, h, rootHandle, m.name, {}, m.index);
    if (dict < 0) continue;
    list = listOf(slot, LK_DICTIONARY);
    Cts& dictRec = list->records[dict];
    dictRec.nameId = strRegister(m.name);
    Dat& d = dictRec.dats[0];
    // Besides linking the child to the root, this makes hasOwner true for it, so the search for a
    // root passes over it in the next round.
    addReactor(slot, d, rootHandle);
    uint64_t dictHandle = handleOf(d);
    bool brokenOnce = false;
    // Handles with a valid entry. Members of the list that are not in it after the loop are
    // missing from the dictionary and get an entry.
    std::set<uint64_t> entered;
    for (int i = 0; i < d.grpCount;) {
      if (d.grps[i].code != 3) {
        ++i;
        continue;
      }
      // This inner h is an index, not the dictionary's handle. The scan stops at the next key as
      // well as at a 350: for the groups 3, 3, 350 the first key has no value and is deleted
      // alone, and the second is then read as a proper pair.
      int h = i + 1;
      while (h < d.grpCount && d.grps[h].code != 350 && d.grps[h].code != 3) ++h;
      if (h >= d.grpCount || d.grps[h].code != 350) {
        if (!brokenOnce)
          run.note("＊ %s管理DICTIONARYの構造が壊れていましたので、残骸を削除して修復しました。（%d行目付近など）",
                   m.word, Grp(d.grps[i]).line);
        brokenOnce = true;
        lgcDeleteGRPs(&d.grps, &d.grpCount, i, 1);
        continue;
      }
      uint64_t target = handleIn(d.grps[h]);
      const Place* p = run.find(target);
      // The target must be of the dictionary's own kind; an existing object of another kind is
      // removed from the entries like a missing one.
      if (p && p->kind == m.kind) {
        if (m.kind == LK_MLINESTYLE) {
          ownDatGroups(d);
          // The key takes the name of the style record, so a style whose name differs from its
          // entry is brought into line.
          d.grps[i].value.i = listEntry(slot, m.kind)->records[p->record].nameId;
        }
        entered.insert(target);
        i = h + 1;
        continue;
      }
      if (!ownerOnce)
        run.note(
            "＊ DICTIONARY "
            "に登録されているハンドルの持ち主が見つからないものは登録から抹消しました。（%d行目のハンドル %s、など））",
            Grp(d.grps[h]).line, textOf(d.grps[h]));
      ownerOnce = true;
      // The handle stands after its key and goes first; deleting the key first would shift the
      // handle's index.
      lgcDeleteGRPs(&d.grps, &d.grpCount, h, 1);
      lgcDeleteGRPs(&d.grps, &d.grpCount, i, 1);
    }
    // Every member gets a reactor to the dictionary, and those without an entry also get a key and
    // a 350 at the end. A record without a name id is entered under an empty key.
    forEachDat(slot, m.kind, [&](Cts& rec, Dat& member) {
      if (!entered.count(handleOf(member))) {
        Grp add[2] = {strGroup(3, rec.nameId ? rec.nameId : strRegister("")),
                      strGroup(350, handleTextId(slot, handleOf(member)))};
        lgcInsertGRPs(&d.grps, &d.grpCount, d.grpCount, add, 2);
      }
      addReactor(slot, member, dictHandle);
    });
  }
  // For versions before R14, dictionaries whose name has no text are dropped, leaving the ones
  // named above.
  if (olderThanR14)
    deleteRecordsWhere(slot, *listOf(slot, LK_DICTIONARY), [](const Cts& rec) { return !*strText(rec.nameId); });
}

// The group 330 of a LAYOUT's AcDbLayout part (its block record), or null.
Grp* layoutBlockRecordGroup(Dat& layout) {
  bool inLayout = false;
  for (int i = 0; i < layout.grpCount; ++i) {
    const Grp& g = layout.grps[i];
    // The flag is set again at each subclass marker, so a 330 before AcDbLayout, such as the
    // owner, is not taken for the block record.
    if (g.code == 100) inLayout = std::strcmp(textOf(g), "AcDbLayout") == 0;
    if (inLayout && g.code == 330) return &layout.grps[i];
  }
  return nullptr;
}

bool handleExists(int slot, uint64_t h) {
  return dbSearchDatByHandle(slot, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32)) != nullptr;
}

// The LAYOUT whose block record is missing that a new record of a block is to stand for:
// the one naming the handle the block's own BLOCK names as its owner, else, for a paper
// space block, the first such LAYOUT. *handle is the record's handle to use (0: a new one).
Dat* layoutOfMissingRecord(int slot, Cts& block, uint64_t* handle) {
  *handle = 0;
  if (block.datCount > 0 && fieldPresent(&block.dats[0].attr.owner)) {
    const uint64_t owner = handleStr2Val(strText(fieldInt(&block.dats[0].attr.owner)));
    // Used only while nothing in the drawing holds it, since a record made under a taken handle
    // would be a duplicate.
    if (owner && !handleExists(slot, owner)) *handle = owner;
  }
  // Compares the first 12 characters, so numbered paper space blocks such as *PAPER_SPACE0 match
  // too.
  const bool paperSpace = strncasecmp(strText(block.nameId), "*PAPER_SPACE", 12) == 0;
  Dat* found = nullptr;
  forEachDat(slot, LK_LAYOUT, [&](Cts&, Dat& layout) {
    Grp* g = layoutBlockRecordGroup(layout);
    const uint64_t named = g ? handleIn(*g) : 0;
    if (!named || handleExists(slot, named)) return;
    if (*handle ? named == *handle : paperSpace && !found) found = &layout;
  });
  return found;
}

// Makes blocks and block records match by name: a record without a block goes, and a block without
// a record gets one. Layouts are looked at last, because a record made here may be just the one a
// layout was missing.
void syncBlockRecords(int slot) {
  DbListEntry* records = listOf(slot, LK_BLOCK_RECORD);
  if (!records) return;
  deleteRecordsWhere(slot, *records,
                     [&](const Cts& rec) { return !dbSearchCtsByName(slot, LK_BLOCK, strText(rec.nameId)); });
  DbListEntry* blocks = listEntry(slot, LK_BLOCK);
  for (int b = 0; blocks && b < blocks->count; ++b) {
    Cts& block = blocks->records[b];
    if (dbSearchCtsByName(slot, LK_BLOCK_RECORD, strText(block.nameId))) continue;
    Dat dat;
    std::memset(&dat, 0, sizeof dat);
    lgcSetDatCont(&dat, 0, 0, 0, DT_BLOCK_RECORD, &db().defaultCommonAttr, lgcNewComponent(DT_BLOCK_RECORD, 1), 0,
                  nullptr, nullptr, nullptr, nullptr, 0);
    // A LAYOUT that named the missing record names the new one, and the record its LAYOUT:
    // readers take a layout only with both links.
    uint64_t handle = 0;
    Dat* layout = layoutOfMissingRecord(slot, block, &handle);
    // When both the BLOCK and a LAYOUT name a handle nothing holds, the new record takes it and
    // their links are right again. Without a layout to serve, the number is a new one.
    setHandle(dat, layout && handle ? handle : makeNewHandle(slot));
    Cts rec;
    std::memset(&rec, 0, sizeof rec);
    setCtsContents(&rec, block.nameId, 0, 1, &dat, block.orgNameId, 0, 0, 0);
    dbInsert(slot, 2, records, records->count, &rec, 1);
    lgcClearCompoPart(DT_BLOCK_RECORD, &dat.component);
    Cts& added = records->records[records->count - 1];
    if (layout && added.datCount > 0) {
      ownDatGroups(*layout);  // its groups may be shared with the other slot's
      // The group is looked up again after ownDatGroups, since the layout's group array may no
      // longer be the one seen before.
      layoutBlockRecordGroup(*layout)->value.i = handleTextId(slot, handleOf(dat));
      const Grp link = strGroup(340, handleTextId(slot, handleOf(*layout)));
      dbInsert(slot, 4, &added.dats[0], added.dats[0].grpCount, &link, 1);
      noteChange(ChangeKind::Repair, LogText("LAYOUT %s のBLOCK_RECORD「%s」を追加",
                                             handleText(handleOf(*layout)).c_str(), strText(block.nameId))
                                         .c_str());
      appendLog(LogText("＊ LAYOUT %s が参照するBLOCK_RECORDがありませんので、ブロック「%s」のものとして追加しました。",
                        handleText(handleOf(*layout)).c_str(), strText(block.nameId))
                    .c_str());
    }
  }
  // A LAYOUT whose block record is still missing has no block either: readers refuse it.
  if (DbListEntry* layouts = listEntry(slot, LK_LAYOUT))
    for (int r = 0; r < layouts->count; ++r)
      for (int d = layouts->records[r].datCount - 1; d >= 0; --d) {
        Dat& layout = layouts->records[r].dats[d];
        const Grp* g = layoutBlockRecordGroup(layout);
        const uint64_t named = g ? handleIn(*g) : 0;
        // A layout that names no block record, or names handle 0, is kept; only one naming a
        // handle not found in the drawing is deleted.
        if (!named || handleExists(slot, named)) continue;
        appendLog(LogText("＊ LAYOUT %s が参照するブロックがありませんので、LAYOUT を削除しました。",
                          handleText(handleOf(layout)).c_str())
                      .c_str());
        noteDeletion("LAYOUT");
        dbDelete(slot, 3, &layouts->records[r], d, 1);
      }
}

// The canonical group order of a dictionary-like object.
void reorderObject(int kind, Dat& dat) {
  // Works from a copy, because the data set's groups are emptied and refilled at the end. The
  // result is 0, 5, owner, markers, the other groups in their old order, then extended data. For
  // example 0, 100, 5, 330, 3, 350 of a DICTIONARY becomes 0, 5, 330, 100, 3, 350.
  std::vector<Grp> in(dat.grps, dat.grps + dat.grpCount), out, rest;
  std::vector<bool> used(in.size(), false);
  // Moves the first unused group of a code to the output, and a 999 comment standing directly
  // before it goes along so that it stays with its group. Returns false when there is none, which
  // is no error.
  auto take = [&](int code) {
    for (std::size_t i = 0; i < in.size(); ++i)
      if (!used[i] && in[i].code == code) {
        if (i > 0 && in[i - 1].code == 999 && !used[i - 1]) {
          out.push_back(in[i - 1]);
          used[i - 1] = true;
        }
        out.push_back(in[i]);
        used[i] = true;
        return true;
      }
    return false;
  };
  take(0);
  take(5);
  // The owner (the first 330) stays before the subclass marker: DXF readers
  // take a 330 after the marker for object data, and the object for ownerless.
  bool owner = kind != LK_DWGMGR && take(330);
  std::vector<std::string> markers;
  switch (kind) {
    case LK_DWGMGR: markers = {"AcDbSymbolTableRecord", "AcDbDWGMGRTableRecord"}; break;
    case LK_DICTIONARY: markers = {"AcDbDictionary"}; break;
    case LK_GROUP: markers = {"AcDbGroup"}; break;
    case LK_PROXY_OBJECT: markers = {"AcDbProxyObject"}; break;
    default: markers = {"AcDbZombieObject"}; break;
  }
  for (std::size_t m = 0; m < markers.size(); ++m) {
    std::size_t first = in.size();
    // The first marker reuses the object's first 100 group, with its text replaced by the
    // canonical one; a second marker is made new.
    if (m == 0)
      for (std::size_t i = 0; i < in.size() && first == in.size(); ++i)
        if (!used[i] && in[i].code == 100) first = i;
    if (first < in.size()) {
      used[first] = true;
      Grp g = in[first];
      g.value.i = strRegister(markers[m].c_str());
      out.push_back(g);
    } else {
      out.push_back(strGroup(100, strRegister(markers[m].c_str())));
    }
  }
  if (kind == LK_DWGMGR) {
    take(2);
    take(70);
  }
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Groups already placed are skipped, codes from 1000 up wait for the loop below, and further
    // 100 groups are left out, as the markers were written above.
    if (used[i] || in[i].code >= 1000 || in[i].code == 100) continue;
    if (in[i].code == 330 && kind != LK_DWGMGR) {
      if (owner) continue;
      owner = true;
    }
    out.push_back(in[i]);
  }
  // Extended data has to close the object, so its groups come after the rest, in their old order.
  for (std::size_t i = 0; i < in.size(); ++i)
    if (!used[i] && in[i].code >= 1000) out.push_back(in[i]);
  lgcDeleteGRPs(&dat.grps, &dat.grpCount, 0, dat.grpCount);
  lgcInsertGRPs(&dat.grps, &dat.grpCount, 0, out.data(), static_cast<int>(out.size()));
}

void repairDictionaryObjects(int slot) {
  for (int kind : {LK_DWGMGR, LK_DICTIONARY, LK_GROUP, LK_PROXY_OBJECT, LK_ZOMBIE_OBJECT})
    forEachDat(slot, kind, [&](Cts&, Dat& dat) { reorderObject(kind, dat); });
}

// Whether the writer writes a data set of this list: it leaves out the objects
// it does not know and those with nothing in them but a placeholder's handle.
bool writtenObject(int kind, const Dat& dat) {
  if (kind == LK_UNKNOWN_OBJECT) return false;
  if (kind < LK_PROXY_OBJECT || kind > LK_LAYOUT) return true;
  return dat.grpCount > 0 || dat.struc102.count > 0 || dat.xdata.count > 0 || dat.component ||
         (kind == LK_PLACEHOLDER && handleOf(dat) != 0);
}

}  // namespace

// First records which objects will be written, then deletes what belongs to unwritten owners, then
// removes dictionary entries and finally reactors that name what is gone. The order matters: the
// deletions fill the dropped set that the two later steps read.
void dropEntriesOfMissingObjects(int slot) {
  // Tables and objects are what dictionaries name; an entity is looked for only
  // when a handle is not among them.
  HandleTable<bool> written;
  bool anyUnwritten = false;
  for (int kind = LK_LTYPE; kind <= LK_UNKNOWN_OBJECT; ++kind)
    if (kind != LK_BLOCK && kind != LK_ENTITIES)
      forEachDat(slot, kind, [&](Cts&, Dat& dat) {
        // An unwritten object stays in the table with the value false, which keeps "present but
        // not written" apart from "not in the table".
        bool w = writtenObject(kind, dat);
        anyUnwritten = anyUnwritten || !w;
        written.emplace(handleOf(dat), w);
      });
  // The table heads own their extension dictionaries.
  for (int kind = LK_LTYPE; kind <= LK_BLOCK_RECORD; ++kind)
    if (const TableHead* head = tableHeadOf(slot, kind); head && (head->handleLow || head->handleHigh))
      written.emplace(static_cast<uint64_t>(head->handleHigh) << 32 | head->handleLow, true);
  std::set<uint64_t> dropped;  // objects deleted here, whose own objects go too
  // Never written, deleted here, or not in the drawing at all: an entity the
  // reading or the conversion removed (one the writer does not write, such as a
  // table) leaves its extension dictionary without an owner.
  auto unwritten = [&](uint64_t h) {
    if (const bool* w = written.find(h)) return !*w || dropped.count(h) > 0;
    return !dbSearchDatByHandle(slot, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32));
  };
  auto exists = [&](uint64_t h) {
    if (const bool* w = written.find(h)) return *w && !dropped.count(h);
    return dbSearchDatByHandle(slot, static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32)) != nullptr;
  };
  // An object owned by one that is not written (a dictionary of its own data)
  // goes with it, and so on down.
  for (bool more = true; more;) {
    more = false;
    for (int kind = LK_DICTIONARY; kind <= LK_LAYOUT; ++kind) {
      DbListEntry* list = listEntry(slot, kind);
      for (int r = 0; list && r < list->count; ++r)
        for (int d = list->records[r].datCount - 1; d >= 0; --d) {
          Dat& dat = list->records[r].dats[d];
          uint64_t owner = 0;
          // The first non-zero 330 among the object's own groups is taken as the owner; an object
          // without one is kept.
          for (int i = 0; i < dat.grpCount && !owner; ++i)
            if (dat.grps[i].code == 330) owner = handleIn(dat.grps[i]);
          if (!owner || !unwritten(owner) || dropped.count(handleOf(dat))) continue;
          appendLog(LogText("＊ 出力されないオブジェクト %s が持つ%sオブジェクト %s を削除しました。",
                            handleText(owner).c_str(), ListKindNames[kind], handleText(handleOf(dat)).c_str())
                        .c_str());
          // The written table still says true for this handle, so the set is what marks it as gone
          // for the tests that follow.
          dropped.insert(handleOf(dat));
          dbDelete(slot, 3, &list->records[r], d, 1);
          more = true;
        }
    }
  }
  for (int kind : {LK_DICTIONARY, LK_DICTIONARYWDFLT})
    forEachDat(slot, kind, [&](Cts&, Dat& dat) {
      for (int i = 0; i < dat.grpCount; ++i) {
        if (dat.grps[i].code != 3) continue;
        int v = i + 1;
        while (v < dat.grpCount && dat.grps[v].code != 3 && dat.grps[v].code != 350 && dat.grps[v].code != 360) ++v;
        // A key with no handle before the next key is left alone, as is one whose handle is 0.
        if (v >= dat.grpCount || dat.grps[v].code == 3) continue;
        uint64_t h = handleIn(dat.grps[v]);
        if (h == 0 || exists(h)) continue;
        appendLog(
            LogText("＊ ディクショナリの項目「%s」が指す %s のオブジェクトは出力されないため、項目を削除しました。",
                    textOf(dat.grps[i]), textOf(dat.grps[v]))
                .c_str());
        // Handle first, then key, so that the key's index stays right. Stepping back makes the
        // loop look at the same position again: for 3, 350, 3, 350 with the first entry dropped,
        // the second key now stands at 0 and is read next.
        lgcDeleteGRPs(&dat.grps, &dat.grpCount, v, 1);
        lgcDeleteGRPs(&dat.grps, &dat.grpCount, i, 1);
        --i;
      }
    });
  // Reactors naming what is not written (a dimension's DIMASSOC) go as well.
  auto notWritten = [&](uint64_t h) {
    // Narrower than the unwritten test: a handle that is not in the table, such as an entity's,
    // does not count as gone here.
    const bool* w = written.find(h);
    return (w && !*w) || dropped.count(h) > 0;
  };
  // If nothing was deleted and no object is unwritten, no reactor can match, so the walk over the
  // whole drawing is skipped.
  for (int kind = 0; kind < DB_LIST_KIND_COUNT && (!dropped.empty() || anyUnwritten); ++kind)
    forEachDat(slot, kind, [&](Cts&, Dat& dat) {
      // The handles are collected first because removeReactor changes the very groups being
      // walked.
      std::vector<uint64_t> gone;
      for (int i = 0; i < dat.struc102.count; ++i)
        if (dat.struc102.grps[i].code == 330 && notWritten(handleIn(dat.struc102.grps[i])))
          gone.push_back(handleIn(dat.struc102.grps[i]));
      for (uint64_t h : gone) removeReactor(slot, dat, h);
      if (!gone.empty()) dbDeleteStruc102Structure(slot, &dat, STRUC102_REACTORS, 1);
    });
}

// Gives a new number to each later holder of a shared handle. Data sets without a handle are left
// at 0, and table heads are not looked at; assignHandles covers both in the full repair.
void renumberDuplicateHandles(int slot, int quiet) {
  HandleRun run{slot, 0, quiet};
  run.table.reserve(static_cast<std::size_t>(db().counts[slot].dats) + 16);
  HandleIndexScope handleIndex(slot);
  for (int kind = LK_LTYPE; kind <= LK_UNKNOWN_OBJECT; ++kind) {
    DbListEntry* list = listEntry(slot, kind);
    for (int r = 0; list && r < list->count; ++r)
      for (int d = 0; d < list->records[r].datCount; ++d) {
        Dat& dat = list->records[r].dats[d];
        if (handleOf(dat) != 0 && !run.table.emplace(handleOf(dat), Place{kind, r, d}).second)
          renumber(run, dat, Place{kind, r, d});
      }
  }
}

void repairHandlesAndDictionaries(int slot, int version, int quiet) {
  // Nothing is done when the slot has neither a header list nor a dictionary list.
  if (!listEntry(slot, LK_HEADER) && !listOf(slot, LK_DICTIONARY)) return;
  HandleRun run{slot, version, quiet};
  HandleIndexScope handleIndex(slot);
  // The dictionary repair looks up members in the table, so it has to be filled before the first
  // round.
  assignHandles(run);
  do {
    repairManagedDictionaries(run, isOlderVersion(version, DXF_R14) == 1);
    syncBlockRecords(slot);
    // The two steps before insert and delete records, which moves positions and adds handles.
    // Rebuilding here gives checkReferences places that fit the lists.
    assignHandles(run);
  } while (!checkReferences(run));
  dropEntriesOfMissingObjects(slot);
  repairViewportRefs(slot);
  // Comes last because the earlier steps append and insert groups without regard to the order
  // readers expect.
  repairDictionaryObjects(slot);
}

}  // namespace tessaly
