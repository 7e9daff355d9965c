// Structural operations on the database: roots, lists, records, data sets and
// groups inserted, deleted, replaced, grown, registered, copied and freed.
//
// Each slot owns its lists outright: a restore deep-copies one slot into the
// other, so converting, undoing or writing one slot never changes the other.
#include <bit>
#include <cstring>
#include <functional>
#include <type_traits>

#include "base/engine_state.h"
#include "base/guard.h"
#include "base/job_steps.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/status.h"
#include "db/components.h"
#include "db/model.h"
#include "db/name_scope.h"

namespace tessaly {
namespace {

// The array a parent holds, by level: 2 list -> records, 3 record -> data
// sets, 4 data set -> groups (level 1, a root's lists, is handled by hand).
template <class Parent>
struct LevelOf;
template <>
struct LevelOf<DbListEntry> {
  using Element = Cts;
  static int32_t& count(DbListEntry& p) { return p.count; }
  static Element*& array(DbListEntry& p) { return p.records; }
};
template <>
struct LevelOf<Cts> {
  using Element = Dat;
  static int32_t& count(Cts& p) { return p.datCount; }
  static Element*& array(Cts& p) { return p.dats; }
};
template <>
struct LevelOf<Dat> {
  using Element = Grp;
  static int32_t& count(Dat& p) { return p.grpCount; }
  static Element*& array(Dat& p) { return p.grps; }
};

void adjustCounts(int slot, int level, int n) {
  if (level == 2) db().counts[slot].records += n;
  if (level == 3) db().counts[slot].dats += n;
}

void insertDats(int slot, Cts& parent, int pos, const Dat* src, int n);

// Writes deep copies of the source elements into uninitialised slots.
void copyIn(int slot, Cts* dst, const Cts* src, int n) {
  for (int i = 0; i < n; ++i) {
    dst[i] = src[i];
    dst[i].dats = nullptr;
    dst[i].datCount = 0;
    insertDats(slot, dst[i], 0, src[i].dats, src[i].datCount);
  }
}
void copyIn(int slot, Dat* dst, const Dat* src, int n) {
  lgcCopyDATs(dst, src, n);
  db().counts[slot].dats += n;
}
void copyIn(int, Grp* dst, const Grp* src, int n) { std::memcpy(dst, src, sizeof(Grp) * n); }

// The moving forms of copyIn: the sources are left owning nothing.
void takeIn(int slot, Cts* dst, Cts* src, int n) {
  for (int i = 0; i < n; ++i) {
    dst[i] = src[i];
    if (!dst[i].dats || dst[i].datCount <= 0) {
      memFree(dst[i].dats);
      dst[i].dats = nullptr;
      dst[i].datCount = 0;
    }
    db().counts[slot].dats += dst[i].datCount;
    src[i].dats = nullptr;
    src[i].datCount = 0;
  }
}
void takeIn(int slot, Dat* dst, Dat* src, int n) {
  takeDats(dst, src, n);
  db().counts[slot].dats += n;
}

// Copies the sources in, or with Take moves them.
template <bool Take, class T>
void placeIn(int slot, T* dst, const T* src, int n) {
  if constexpr (Take)
    takeIn(slot, dst, const_cast<T*>(src), n);
  else
    copyIn(slot, dst, src, n);
}

// True (and traced) when a source to be taken lies in the array it goes into.
template <class T>
bool takenFromWithin(const T* src, int n, const T* array, int count) {
  if (!array || src + n <= array || src >= array + count) return false;
  dbTraceHook("a taken source lies in its target.");
  return true;
}

// Releases what the elements own (the elements' slots stay).
void release(int slot, Cts* records, int n) {
  for (int i = 0; i < n; ++i) {
    lgcClearDATs(records[i].dats, records[i].datCount);
    db().counts[slot].dats -= records[i].datCount;
    memFree(records[i].dats);
    records[i].dats = nullptr;
    records[i].datCount = 0;
  }
}
void release(int, Dat* dats, int n) { lgcClearDATs(dats, n); }
void release(int, Grp*, int) {}

// A private copy of src when it lies inside the array about to be moved.
template <class T>
struct StableSource {
  const T* src;
  T* owned = nullptr;
  StableSource(const T* s, int n, const T* array, int count) : src(s) {
    if (array && s >= array && s < array + count) {
      owned = memAllocArray<T>(n);
      std::memcpy(static_cast<void*>(owned), s, sizeof(T) * n);
      src = owned;
    }
  }
  ~StableSource() { memFree(owned); }
};

template <class Parent, bool Take = false>
int insertAt(int slot, int level, Parent& parent, int pos, const typename LevelOf<Parent>::Element* src, int n) {
  using T = typename LevelOf<Parent>::Element;
  T*& array = LevelOf<Parent>::array(parent);
  int32_t& count = LevelOf<Parent>::count(parent);
  int old = array ? count : 0;
  if (Take && takenFromWithin(src, n, array, old)) return 0;
  StableSource<T> source(src, n, array, old);
  if constexpr (std::is_same_v<Parent, Dat>) ownGroups(array, old);
  // A list of records grows to the next power of two: a conversion that makes a
  // block per exploded entity appends to the BLOCK list thousands of times, and
  // growing it by one record each time would copy it each time. Asking again
  // for the same size then costs nothing.
  std::size_t size = static_cast<std::size_t>(old) + static_cast<std::size_t>(n);
  if (level == 2 && size > 16) size = std::bit_ceil(size);
  array = memReallocArray(array, size);
  if (pos > old) pos = old;
  std::memmove(static_cast<void*>(array + pos + n), array + pos, sizeof(T) * (old - pos));
  count = old + n;
  if (level == 2) db().counts[slot].records += n;
  placeIn<Take>(slot, array + pos, source.src, n);
  return 1;
}

void insertDats(int slot, Cts& parent, int pos, const Dat* src, int n) {
  if (n > 0 && src) insertAt(slot, 3, parent, pos, src, n);
}

template <class Parent>
int deleteAt(int slot, int level, Parent& parent, int pos, int n) {
  using T = typename LevelOf<Parent>::Element;
  T* array = LevelOf<Parent>::array(parent);
  int32_t& count = LevelOf<Parent>::count(parent);
  if (count < 1 || !array || pos < 0 || pos >= count) {
    dbTraceHook("dbDelete() error.");
    return 0;
  }
  if (n > count - pos) n = count - pos;
  if constexpr (std::is_same_v<Parent, Dat>) {
    ownGroups(LevelOf<Parent>::array(parent), count);
    array = LevelOf<Parent>::array(parent);
  }
  release(slot, array + pos, n);
  std::memmove(static_cast<void*>(array + pos), array + pos + n, sizeof(T) * (count - pos - n));
  count -= n;
  adjustCounts(slot, level, -n);
  return 1;
}

// Removes the elements that drop selects in one pass over the array.
template <class Parent, class Drop>
int compactWhere(int slot, int level, Parent& parent, Drop drop) {
  using T = typename LevelOf<Parent>::Element;
  T* array = LevelOf<Parent>::array(parent);
  int32_t& count = LevelOf<Parent>::count(parent);
  if (!array) return 0;
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (drop(array[i])) {
      release(slot, array + i, 1);
      continue;
    }
    if (kept != i) std::memcpy(static_cast<void*>(array + kept), array + i, sizeof(T));
    ++kept;
  }
  int removed = count - kept;
  count = kept;
  adjustCounts(slot, level, -removed);
  return removed;
}

template <class Parent, bool Take = false>
int swapAt(int slot, int level, Parent& parent, int start, int oldN, const typename LevelOf<Parent>::Element* src,
           int newN) {
  using T = typename LevelOf<Parent>::Element;
  T*& array = LevelOf<Parent>::array(parent);
  int32_t& count = LevelOf<Parent>::count(parent);
  if (!array) {
    array = memAllocArray<T>(0);
    count = 0;
  }
  if (start >= count) start = count > 0 ? count - 1 : 0;
  if (oldN > count - start) oldN = count - start;
  if (oldN < 0) oldN = 0;
  if (newN < 0) newN = 0;
  if (Take && takenFromWithin(src, newN, array, count)) return 0;
  StableSource<T> source(src, newN, array, count);
  if constexpr (std::is_same_v<Parent, Dat>) ownGroups(array, count);
  release(slot, array + start, oldN);
  int diff = newN - oldN;
  if (diff != 0) {
    int tail = count - start - oldN;
    if (diff > 0) array = memReallocArray(array, count + diff);
    std::memmove(static_cast<void*>(array + start + newN), array + start + oldN, sizeof(T) * tail);
    count += diff;
    if (level == 2) adjustCounts(slot, level, diff);
  }
  if (level == 3) db().counts[slot].dats -= oldN;
  placeIn<Take>(slot, array + start, source.src, newN);
  return 1;
}

template <class Parent>
int expandBy(int slot, int level, Parent& parent, int n) {
  using T = typename LevelOf<Parent>::Element;
  T*& array = LevelOf<Parent>::array(parent);
  int32_t& count = LevelOf<Parent>::count(parent);
  int old = array ? count : 0;
  if constexpr (std::is_same_v<Parent, Dat>) ownGroups(array, old);
  array = memReallocArray(array, old + n);
  std::memset(static_cast<void*>(array + old), 0, sizeof(T) * n);
  count = old + n;
  adjustCounts(slot, level, n);
  return 1;
}

std::size_t elementSize(int level) {
  switch (level) {
    case 0: return sizeof(DbRoot);
    case 1: return sizeof(DbListEntry);
    case 2: return sizeof(Cts);
    case 3: return sizeof(Dat);
    case 4: return sizeof(Grp);
    default: return 0;
  }
}

// Deep copies into caller storage. `renameOrg` gives each copied record a new
// string ID for its name as read (dbCopy); a restore keeps the IDs. `share`:
// the copied data sets share their group arrays with the source's (a restore
// on the job thread; see shareDats).
void copyRecord(Cts& dst, const Cts& src, bool renameOrg, bool share = false) {
  dst = src;
  if (renameOrg) dst.orgNameId = dbStrCopy(DB_ORG, DB_ORG, src.nameId);
  dst.dats = nullptr;
  dst.datCount = 0;
  if (src.dats && src.datCount > 0) {
    dst.dats = memAllocArrayUncleared<Dat>(src.datCount);  // every data set is written
    if (share) {
      try {
        shareDats(dst.dats, src.dats, src.datCount);
      } catch (...) {
        memFree(dst.dats);
        dst.dats = nullptr;
        throw;
      }
    } else
      lgcCopyDATs(dst.dats, src.dats, src.datCount);
    dst.datCount = src.datCount;
  }
}

void copyList(DbListEntry& dst, const DbListEntry& src, bool renameOrg, bool share = false) {
  dst = src;
  dst.records = nullptr;
  if (!src.records) return;
  dst.records = memAllocArrayUncleared<Cts>(src.count);  // filled up to dst.count
  dst.count = 0;
  for (int i = 0; i < src.count; ++i, ++dst.count) copyRecord(dst.records[i], src.records[i], renameOrg, share);
}

void copyRoot(DbRoot& dst, const DbRoot& src, bool renameOrg, bool share = false) {
  dst = src;
  dst.lists = nullptr;
  if (!src.lists) return;
  dst.lists = memAllocArray<DbListEntry>(src.listCount);
  for (int k = 0; k < src.listCount; ++k) copyList(dst.lists[k], src.lists[k], renameOrg, share);
}

// Frees a copy that restoreCopy left unfinished: its finished records.
void freeUnfinishedCopy(DbRoot& copy) {
  for (int k = 0; copy.lists && k < copy.listCount; ++k) {
    DbListEntry& list = copy.lists[k];
    for (int r = 0; list.records && r < list.count; ++r) {
      lgcClearDATs(list.records[r].dats, list.records[r].datCount);
      memFree(list.records[r].dats);
    }
    memFree(list.records);
  }
  memFree(copy.lists);
  copy.lists = nullptr;
}

// A slot's copy for the other slot. A job's copy shares the group arrays (the
// job's writes own them first); a caller's copy owns them, as the caller may
// write into the slot through any pointer.
// Out of memory or stopped, the unfinished copy is freed, so that no share outlives it.
void restoreCopy(DbRoot& dst, const DbRoot& src) {
  try {
    copyRoot(dst, src, false, onJobThread());
  } catch (...) {
    freeUnfinishedCopy(dst);
    throw;
  }
}

// The number of data sets in a slot (the work measure of freeing it).
long long datTotal(const DbRoot& root) {
  long long total = 0;
  for (int k = 0; root.lists && k < root.listCount; ++k)
    for (int r = 0; root.lists[k].records && r < root.lists[k].count; ++r) total += root.lists[k].records[r].datCount;
  return total;
}

// Frees one list's records; progress advances by `step` per data set when given.
void freeList(DbListEntry& list, double step, double& progress) {
  for (int r = 0; list.records && r < list.count; ++r) {
    Cts& rec = list.records[r];
    lgcClearDATs(rec.dats, rec.datCount);
    if (step > 0) {
      progress += rec.datCount * step;
      status().setProgress(static_cast<int>(progress));
    }
    memFree(rec.dats);
  }
  memFree(list.records);
  list.records = nullptr;
  list.count = 0;
}

// Ends a sharing of lists between the slots by taking them from `slot`: the
// other slot keeps the shared lists; the slot's own lists (slot 1's copies, or
// slot 0's originals of those) go. True when the slot shared its lists.
bool detachSharedSlot(int slot) {
  DbState& s = db();
  if (!s.cnvSharesOrg) return false;
  s.cnvSharesOrg = false;
  DbRoot& root = rootOf(slot);
  if (s.cnvOwnListArray) {
    double progress = 0;
    for (int k = 0; root.lists && k < root.listCount && k < DB_LIST_KIND_COUNT; ++k)
      if (s.cnvOwnLists[k]) freeList(root.lists[k], 0, progress);
    memFree(root.lists);
  }
  s.cnvOwnListArray = false;
  std::fill(std::begin(s.cnvOwnLists), std::end(s.cnvOwnLists), false);
  root.lists = nullptr;
  root.listCount = 0;
  s.counts[slot] = DbCounts{0, 0};
  return true;
}

// Frees a slot's lists; progress advances by `step` per data set when given.
void freeSlot(int slot, double step, double& progress) {
  freeTableHeads(slot);
  if (detachSharedSlot(slot)) return;
  DbRoot& root = rootOf(slot);
  for (int k = 0; root.lists && k < root.listCount; ++k) freeList(root.lists[k], step, progress);
  memFree(root.lists);
  root.lists = nullptr;
  root.listCount = 0;
  db().counts[slot] = DbCounts{0, 0};
}

bool levelTakesParent(int level) { return level >= 2 && level <= 4; }

}  // namespace

bool tableHeadHolds(int slot, uint64_t handle) {
  if (!validSlot(slot) || handle == 0) return false;
  for (const TableHead& head : db().tableHeads[slot])
    if ((static_cast<uint64_t>(head.handleHigh) << 32 | head.handleLow) == handle) return true;
  return false;
}

void freeTableHeads(int slot) {
  for (TableHead& head : db().tableHeads[slot]) {
    memFree(head.struc102.grps);
    head = TableHead{};
  }
}

void copyTableHeads(int dstSlot, int srcSlot) {
  freeTableHeads(dstSlot);
  for (int k = 0; k < DB_LIST_KIND_COUNT; ++k) {
    const TableHead& from = db().tableHeads[srcSlot][k];
    TableHead& to = db().tableHeads[dstSlot][k];
    to.handleLow = from.handleLow;
    to.handleHigh = from.handleHigh;
    if (from.struc102.count <= 0 || !from.struc102.grps) continue;
    to.struc102.grps = memAllocArray<Grp>(from.struc102.count);
    std::memcpy(to.struc102.grps, from.struc102.grps, sizeof(Grp) * from.struc102.count);
    to.struc102.count = from.struc102.count;
  }
}

void shareOrgWithCnv() {
  double progress = 0;
  freeSlot(DB_CNV, 0, progress);
  DbState& s = db();
  s.roots[DB_CNV] = s.roots[DB_ORG];
  s.counts[DB_CNV] = s.counts[DB_ORG];
  s.cnvSharesOrg = s.roots[DB_ORG].lists != nullptr;
  copyTableHeads(DB_CNV, DB_ORG);
}

namespace {

// Copies slot 0's list `kind` into slot 1's own list array; on failure the
// unfinished copy is freed and slot 1 keeps slot 0's list.
void copySharedList(int kind) {
  DbState& s = db();
  DbListEntry copy;
  try {
    copyList(copy, s.roots[DB_ORG].lists[kind], false, onJobThread());
  } catch (...) {
    for (int r = 0; copy.records && r < copy.count; ++r) {
      lgcClearDATs(copy.records[r].dats, copy.records[r].datCount);
      memFree(copy.records[r].dats);
    }
    memFree(copy.records);
    throw;
  }
  s.roots[DB_CNV].lists[kind] = copy;
  s.cnvOwnLists[kind] = true;
}

}  // namespace

void settleSharedSlot() {
  DbState& s = db();
  if (!s.cnvSharesOrg) return;
  s.cnvSharesOrg = false;  // the copy calls exported functions, which would settle again
  DbRoot& cnv = s.roots[DB_CNV];
  try {
    if (s.cnvOwnListArray) {
      for (int k = 0; k < cnv.listCount && k < DB_LIST_KIND_COUNT; ++k)
        if (!s.cnvOwnLists[k]) copySharedList(k);
    } else {
      DbRoot copy;
      restoreCopy(copy, s.roots[DB_ORG]);
      cnv.lists = copy.lists;
      cnv.listCount = copy.listCount;
    }
  } catch (...) {
    // Out of memory or stopped: slot 1 is left empty, slot 0 as it was.
    s.cnvSharesOrg = true;
    detachSharedSlot(DB_CNV);
    throw;
  }
  s.cnvOwnListArray = false;
  std::fill(std::begin(s.cnvOwnLists), std::end(s.cnvOwnLists), false);
}

void settleSharedList(int kind) {
  DbState& s = db();
  DbRoot& cnv = s.roots[DB_CNV];
  if (!s.cnvSharesOrg || kind < 0 || kind >= cnv.listCount || kind >= DB_LIST_KIND_COUNT) return;
  if (s.cnvOwnListArray && s.cnvOwnLists[kind]) return;
  s.cnvSharesOrg = false;  // as in settleSharedSlot
  try {
    if (!s.cnvOwnListArray) {
      DbListEntry* lists = memAllocArray<DbListEntry>(cnv.listCount);
      std::memcpy(static_cast<void*>(lists), cnv.lists, sizeof(DbListEntry) * cnv.listCount);
      cnv.lists = lists;
      s.cnvOwnListArray = true;
    }
    copySharedList(kind);
  } catch (...) {
    s.cnvSharesOrg = true;
    throw;
  }
  s.cnvSharesOrg = true;
}

void takeOrgIntoCnv() {
  DbState& s = db();
  double progress = 0;
  freeSlot(DB_CNV, 0, progress);  // a slot sharing slot 0's lists only lets go of them
  s.roots[DB_CNV] = s.roots[DB_ORG];
  s.counts[DB_CNV] = s.counts[DB_ORG];
  copyTableHeads(DB_CNV, DB_ORG);
  freeTableHeads(DB_ORG);
  s.roots[DB_ORG].lists = nullptr;
  s.roots[DB_ORG].listCount = 0;
  s.counts[DB_ORG] = DbCounts{0, 0};
}

void settleSharedSlotForCaller() {
  if (engine().jobBusy.load()) return;
  try {
    settleSharedSlot();
    if (const auto& explode = jobSteps().settleDeferredExplosions) explode();
    settleSharedGroups();
  } catch (...) {  // no exception leaves an exported function; a failed copy leaves slot 1 empty
  }
}

void freeDatabase() {
  double progress = 0;
  freeSlot(DB_CNV, 0, progress);
  freeSlot(DB_ORG, 0, progress);
  freeStrPool();
  releaseArenas();
}

int insertDatsTaking(int slot, Cts* record, int pos, Dat* src, int n) {
  if (n <= 0) return 1;
  if (!record || !src || pos < 0 || !validSlot(slot)) {
    dbTraceHook("dbInsert() error.");
    return 0;
  }
  return insertAt<Cts, true>(slot, 3, *record, pos, src, n);
}

int swapDatsTaking(int slot, Cts* record, int start, int oldN, Dat* src, int newN) {
  if (!record || !src || start < 0 || !validSlot(slot)) {
    dbTraceHook("dbSwap() error.");
    return 0;
  }
  return swapAt<Cts, true>(slot, 3, *record, start, oldN, src, newN);
}

int insertRecordTaking(int slot, DbListEntry& list, int pos, Cts& record) {
  if (pos < 0 || !validSlot(slot)) {
    dbTraceHook("dbInsert() error.");
    return 0;
  }
  return insertAt<DbListEntry, true>(slot, 2, list, pos, &record, 1);
}

int deleteRecordsWhere(int slot, DbListEntry& list, const std::function<bool(const Cts&)>& drop) {
  return compactWhere(slot, 2, list, drop);
}

}  // namespace tessaly

using namespace tessaly;

extern "C" {

void dbCreateRoot(void) {
  guardedVoid([] {
    for (int slot : {DB_ORG, DB_CNV}) {
      DbRoot& root = rootOf(slot);
      if (root.lists) continue;  // nothing already held is replaced
      root.lists = memAllocArray<DbListEntry>(DB_LIST_KIND_COUNT);
      root.listCount = DB_LIST_KIND_COUNT;
      for (int k = 0; k < DB_LIST_KIND_COUNT; ++k) root.lists[k].announcedCount = -1;
    }
    DbRoot& org = rootOf(DB_ORG);
    DbRoot& cnv = rootOf(DB_CNV);
    cnv.nextHandleLow = org.nextHandleLow;
    cnv.nextHandleHigh = org.nextHandleHigh;
    cnv.highestHandleLow = org.highestHandleLow;
    cnv.highestHandleHigh = org.highestHandleHigh;
  });
}

// A caller may not free the database under a running job.
int dbAllFree(void) {
  if (engine().jobBusy.load() && !onJobThread()) return 0;
  // Not guardedVoid: a slot that shares its lists is freed, not copied first.
  if (onJobThread()) {
    freeAllDatabases();
    return 0;
  }
  dropKeptNameIndex();
  try {
    freeAllDatabases();
  } catch (...) {
  }
  return 0;
}

}  // extern "C"

void tessaly::freeAllDatabases() {
  status().setProgress(0);
  long long work = datTotal(rootOf(DB_ORG)) + datTotal(rootOf(DB_CNV)) + db().pool.capacity;
  double step = work > 0 ? 100.0 / static_cast<double>(work) : 100.0;
  double progress = 0;
  freeSlot(DB_ORG, step, progress);
  freeSlot(DB_CNV, step, progress);
  freeStrPool();
  releaseArenas();
  status().setProgress(100);
}

extern "C" {

// A deep copy rather than a shared root: a stopped conversion restores slot 1 from slot 0 and the next
// conversion starts again from it, so slot 0 must not take the changes made through slot 1.
void dbRestore(int dstSlot, int srcSlot) {
  if (!validSlot(dstSlot) || !validSlot(srcSlot) || dstSlot == srcSlot) return;
  guardedVoid([&] {
    double progress = 0;
    // Slot 1 is always made again from slot 0, so it goes before the copy (the
    // two would otherwise stand beside the source); slot 0 stays until its copy
    // is whole.
    if (dstSlot == DB_CNV) freeSlot(dstSlot, 0, progress);
    DbRoot copy;
    restoreCopy(copy, rootOf(srcSlot));
    freeSlot(dstSlot, 0, progress);
    rootOf(dstSlot) = copy;
    db().counts[dstSlot] = db().counts[srcSlot];
    copyTableHeads(dstSlot, srcSlot);
  });
}

void dbCopy(int level, int, void* dst, int, const void* src) {
  if (!dst || !src) return;
  guardedVoid([&] {
    switch (level) {
      case 0: copyRoot(*static_cast<DbRoot*>(dst), *static_cast<const DbRoot*>(src), true); break;
      case 1: copyList(*static_cast<DbListEntry*>(dst), *static_cast<const DbListEntry*>(src), true); break;
      case 2: copyRecord(*static_cast<Cts*>(dst), *static_cast<const Cts*>(src), true); break;
      case 3: lgcCopyDATs(static_cast<Dat*>(dst), static_cast<const Dat*>(src), 1); break;
      case 4: std::memcpy(dst, src, sizeof(Grp)); break;
      default: dbTraceHook("dbCopy() error."); break;
    }
  });
}

void* dbRegister(int slot, int level, const void* src, int n) {
  settleSharedSlotForCaller();
  if (!src) return nullptr;
  if (!validSlot(slot) || level < 1 || level > 4 || n < 0) {
    dbTraceHook("dbRegister() error.");
    return nullptr;
  }
  return guarded<void*>(nullptr, [&]() -> void* {
    void* array = memAllocZero(elementSize(level) * n);
    std::memcpy(array, src, elementSize(level) * n);
    adjustCounts(slot, level, n);
    return array;
  });
}

void* dbRegisterDirect(int slot, int level, void* array, int n) {
  settleSharedSlotForCaller();
  if (!array) return nullptr;
  if (!validSlot(slot) || level < 1 || level > 4) {
    dbTraceHook("dbRegisterDirect() error.");
    return nullptr;
  }
  adjustCounts(slot, level, n);
  return array;
}

int dbInsert(int slot, int level, void* parent, int pos, const void* src, int n) {
  settleSharedSlotForCaller();
  if (n <= 0) return 1;
  if (!parent || !src || pos < 0 || !validSlot(slot) || !levelTakesParent(level)) {
    dbTraceHook("dbInsert() error.");
    return 0;
  }
  return guarded(0, [&] {
    switch (level) {
      case 2: return insertAt(slot, 2, *static_cast<DbListEntry*>(parent), pos, static_cast<const Cts*>(src), n);
      case 3: return insertAt(slot, 3, *static_cast<Cts*>(parent), pos, static_cast<const Dat*>(src), n);
      default: return insertAt(slot, 4, *static_cast<Dat*>(parent), pos, static_cast<const Grp*>(src), n);
    }
  });
}

int dbInsertGrpAfter(int slot, Dat* dat, int code, const Grp* grps, int n) {
  settleSharedSlotForCaller();
  if (!dat) return dbInsert(slot, 4, dat, 0, grps, n);
  int pos = dat->grps ? dat->grpCount : 0;
  for (int i = 0; dat->grps && i < dat->grpCount; ++i)
    if (dat->grps[i].code == code) {
      pos = i + 1;
      break;
    }
  return dbInsert(slot, 4, dat, pos, grps, n);
}

int dbDelete(int slot, int level, void* parent, int pos, int n) {
  settleSharedSlotForCaller();
  if (!parent || !validSlot(slot)) {
    dbTraceHook("dbDelete() error.");
    return 0;
  }
  if (n < 1) return 1;
  return guarded(0, [&] {
    switch (level) {
      case 1: {
        DbRoot& root = *static_cast<DbRoot*>(parent);
        if (root.listCount < 1 || !root.lists || pos < 0 || pos >= root.listCount) {
          dbTraceHook("dbDelete() error.");
          return 0;
        }
        if (n > root.listCount - pos) n = root.listCount - pos;
        for (int k = pos; k < pos + n; ++k) {
          DbListEntry& list = root.lists[k];
          if (list.records && list.count > 0) deleteAt(slot, 2, list, 0, list.count);
          memFree(list.records);
          list.records = nullptr;
          list.count = 0;
        }
        return 1;
      }
      case 2: return deleteAt(slot, 2, *static_cast<DbListEntry*>(parent), pos, n);
      case 3: return deleteAt(slot, 3, *static_cast<Cts*>(parent), pos, n);
      case 4: return deleteAt(slot, 4, *static_cast<Dat*>(parent), pos, n);
      default: dbTraceHook("dbDelete() error."); return 0;
    }
  });
}

int dbSwap(int slot, int level, void* parent, int start, int oldN, const void* src, int newN) {
  settleSharedSlotForCaller();
  if (!parent || !src || start < 0 || !validSlot(slot) || !levelTakesParent(level)) {
    dbTraceHook("dbSwap() error.");
    return 0;
  }
  return guarded(0, [&] {
    switch (level) {
      case 2:
        return swapAt(slot, 2, *static_cast<DbListEntry*>(parent), start, oldN, static_cast<const Cts*>(src), newN);
      case 3: return swapAt(slot, 3, *static_cast<Cts*>(parent), start, oldN, static_cast<const Dat*>(src), newN);
      default: return swapAt(slot, 4, *static_cast<Dat*>(parent), start, oldN, static_cast<const Grp*>(src), newN);
    }
  });
}

int dbExpand(int slot, int level, void* parent, int n) {
  settleSharedSlotForCaller();
  if (n <= 0) return 1;
  if (!parent || !validSlot(slot) || !levelTakesParent(level)) {
    dbTraceHook("dbExpand() error.");
    return 0;
  }
  return guarded(0, [&] {
    switch (level) {
      case 2: return expandBy(slot, 2, *static_cast<DbListEntry*>(parent), n);
      case 3: return expandBy(slot, 3, *static_cast<Cts*>(parent), n);
      default: return expandBy(slot, 4, *static_cast<Dat*>(parent), n);
    }
  });
}

}  // extern "C"
