// Finding records, data sets and groups; values of group arrays; header
// variables; extended data blocks and group-102 structures.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/guard.h"
#include "base/memory.h"
#include "db/components.h"
#include "db/model.h"
#include "db/name_scope.h"

namespace tessaly {
namespace {

// Lookups and edits on one slot's lists, where a record (Cts) holds data sets (Dat) and each of
// those holds groups (Grp). The by-name entry points funnel into findRecord, which asks a name
// index if one covers the list and otherwise walks the records; recordAt then turns the position
// into a pointer. At most two indexes exist, gNameIndex for a ScopedNameIndex and gKeptIndex for
// dbKeepNameIndex, and they catch up with appended records at the next lookup. Entry points that
// search a slot call settleSharedSlotForCaller before reading its lists. Edits to group arrays
// take ownership before writing in place, and run inside guarded where they insert or delete.
const char* const kStruc102Names[3] = {"{ACAD_REACTORS", "{ACAD_XDICTIONARY", "{ACAD_BLKREFS"};
// Parallel to kStruc102Names: the kind argument of the group-102 functions indexes both, so the
// two orders must match. The names serve to recognise a structure, the ids to write a new opening
// group.
const int kStruc102Ids[3] = {SID_ACAD_REACTORS, SID_ACAD_XDICTIONARY, SID_ACAD_BLKREFS};
const char* const kXDataNames[3] = {"MVIEW", "DSTYLE", "DesignCenter Data"};

// The text of a group: its pooled text for value type 5, "" for every other group.
const char* groupText(const Grp& g) { return g.valueType == GVT_STR ? strText(g.value.i) : ""; }

// Current compares a record's nameId, AsRead its orgNameId.
enum class NameField { Current, AsRead };
enum class NameCase { Ignore, Exact };

// The index of a ScopedNameIndex: record positions by their name with ASCII
// letters folded (the key), several names (Shift-JIS pairs compare exactly)
// sharing a key. The records are chained by the hash of their key, the newest
// first, and the keys kept one after another in one buffer: indexing a record
// costs no allocation of its own.
class ListNameIndex {
 public:
  // The list this index was built for. indexFor matches both fields, and the initial -1 values
  // match no valid request until the creator fills them in.
  int slot = -1;
  int kind = -1;

  // Drops every position: the next lookup indexes the list anew.
  void forget() {
    count_ = 0;
    heads_.clear();
    next_.clear();
    hashes_.clear();
    keyEnds_.clear();
    keys_.clear();
  }
  // Indexes the records appended since the last call (all anew when the list shrank).
  void sync(const DbListEntry& list) {
    // A smaller count is the only sign of removal noticed here. Deleting one of 10 records and
    // appending another before the next lookup leaves the count at 10, which is why dbDeleteCts
    // calls forget on a kept index itself.
    if (list.count < count_) forget();
    // The buckets must exist before add runs, because add masks the hash with heads_.size() - 1.
    // After forget the table is empty, so a non-empty list always passes through rehash first.
    if (list.count > count_ && static_cast<std::size_t>(list.count) > heads_.size()) rehash(list.count);
    for (; count_ < list.count; ++count_) add(strRefer(list.records[count_].nameId));
  }
  // The position of the first record named name, ASCII letters in either case;
  // -1 when there is none, or kStale when a record indexed under name's key was
  // renamed since (only a walk then knows).
  static constexpr int kStale = -2;
  // Walks one bucket chain and confirms each candidate against the record's present text, since an
  // equal key does not prove an equal name. Call sync first, so that the positions cover the whole
  // list.
  int find(const DbListEntry& list, const char* name) const {
    std::size_t length = 0;
    const uint64_t hash = hashOf(name, length);
    int first = -1;
    bool stale = false;
    // An empty table means nothing was indexed; starting at -1 avoids masking with a size of zero.
    for (int i = heads_.empty() ? -1 : heads_[hash & (heads_.size() - 1)]; i >= 0; i = next_[i]) {
      // The stored hash is compared first because it is cheap; keyIs then rules out different keys
      // with the same hash.
      if (hashes_[i] != hash || !keyIs(i, name, length)) continue;  // another key
      // The text is fetched anew, not remembered, so a rename or a lost name since indexing shows
      // up here. A text that still has the indexed key but differs under acadStricmp is merely
      // another name sharing the key and does not count as stale.
      const char* text = i < list.count ? strRefer(list.records[i].nameId) : nullptr;
      if (text && acadStricmp(text, name) == 0)
        first = i;  // the chain runs from the newest: the last found is the first
      else
        stale = stale || !text || !keyIs(i, text, std::strlen(text));
    }
    return first >= 0 ? first : stale ? kStale : -1;
  }

 private:
  // Stored in next_ and distinct from the chain end -1, so that rehash can tell a nameless record
  // from the last one in a chain and leave it out again.
  static constexpr int kNotIndexed = -2;  // a record without a name text

  // Works byte by byte, so a trail byte of a two-byte character may be folded too. That can only
  // make different names share a key, which the acadStricmp in find sorts out.
  static char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
  // FNV-1a of the key; length takes the name's length.
  static constexpr uint64_t kHashBasis = 14695981039346656037ull;
  static constexpr uint64_t kHashPrime = 1099511628211ull;
  // Must fold and mix exactly as add does, or indexed names would no longer be found.
  static uint64_t hashOf(const char* name, std::size_t& length) {
    uint64_t hash = kHashBasis;
    const char* c = name;
    for (; *c; ++c) hash = (hash ^ static_cast<unsigned char>(fold(*c))) * kHashPrime;
    length = static_cast<std::size_t>(c - name);
    return hash;
  }
  // Whether name (of length bytes) has the key indexed for record i.
  bool keyIs(int i, const char* name, std::size_t length) const {
    // Keys lie back to back without separators, so a key starts where the previous one ends. With
    // keys "LAYER" and "0", keyEnds_ holds 5 and 6, and record 1 spans bytes 5 to 6.
    const std::size_t begin = i == 0 ? 0 : keyEnds_[i - 1];
    if (keyEnds_[i] - begin != length) return false;
    const char* key = keys_.data() + begin;
    for (std::size_t k = 0; k < length; ++k)
      if (key[k] != fold(name[k])) return false;
    return true;
  }
  // Appends one entry to hashes_, keyEnds_ and next_ for record count_, which sync increments
  // afterwards. The three vectors must grow together, as they share the record position as
  // subscript.
  void add(const char* text) {
    const int i = count_;
    if (!text) {
      // A nameless record gets an empty key and no bucket, which keeps later positions aligned
      // while no chain ever reaches it.
      hashes_.push_back(0);
      keyEnds_.push_back(keys_.size());
      next_.push_back(kNotIndexed);
      return;
    }
    // The key is the text folded in place, hashed as hashOf hashes it.
    const std::size_t begin = keys_.size();
    keys_.append(text);
    uint64_t hash = kHashBasis;
    for (std::size_t k = begin; k < keys_.size(); ++k) {
      keys_[k] = fold(keys_[k]);
      hash = (hash ^ static_cast<unsigned char>(keys_[k])) * kHashPrime;
    }
    hashes_.push_back(hash);
    keyEnds_.push_back(keys_.size());
    // The bucket count is a power of two (64, doubled as needed), so the mask picks a bucket
    // without a division.
    int& head = heads_[hash & (heads_.size() - 1)];
    // The old head has to be saved as the successor before the new record replaces it; the other
    // order would cut off the chain.
    next_.push_back(head);
    head = i;
  }
  // Room for n records at one record a bucket: the buckets are chained anew.
  void rehash(int n) {
    // Doubling stops at the first size that holds n: for 100 records 64 becomes 128. Growing by
    // doubling keeps repeated appends from rebuilding the chains each time.
    std::size_t buckets = heads_.empty() ? 64 : heads_.size();
    while (buckets < static_cast<std::size_t>(n)) buckets *= 2;
    heads_.assign(buckets, -1);
    // Relinking in ascending order puts the newest record at the head again, an order find depends
    // on to return the first match. The stored hashes spare reading the names again.
    for (int i = 0; i < count_; ++i) {
      if (next_[i] == kNotIndexed) continue;
      int& head = heads_[hashes_[i] & (buckets - 1)];
      next_[i] = head;
      head = i;
    }
  }

  int count_ = 0;           // records indexed
  std::vector<int> heads_;  // per bucket: its newest record, -1 for none
  std::vector<int> next_;   // per record: the one before it in its bucket
  std::vector<uint64_t> hashes_;
  std::vector<std::size_t> keyEnds_;  // per record: where its key ends in keys_
  std::string keys_;
};
ListNameIndex* gNameIndex = nullptr;  // a step's scope, on the job's thread
// A caller's, between jobs: claiming the engine drops it and none is kept while a job
// runs, so the job's thread never meets one.
ListNameIndex* gKeptIndex = nullptr;

// The index that serves a lookup, null when none does.
ListNameIndex* indexFor(int slot, int kind, NameField field, NameCase nameCase) {
  // The index holds current names with folded case, so it cannot answer for names as read or for
  // exact case; those lookups walk the list.
  if (field != NameField::Current || nameCase != NameCase::Ignore) return nullptr;
  // The scoped index takes precedence over the kept one when both cover the list.
  if (gNameIndex && gNameIndex->slot == slot && gNameIndex->kind == kind) return gNameIndex;
  if (gKeptIndex && gKeptIndex->slot == slot && gKeptIndex->kind == kind) return gKeptIndex;
  return nullptr;
}

// Returns the lowest matching position, or -1 for a null name, an invalid slot, a missing list or
// no match. The index and the walk must agree on "first", as duplicates of a name may exist.
int findRecord(int slot, int kind, const char* name, NameField field, NameCase nameCase) {
  if (!name || !validSlot(slot)) return -1;
  const DbListEntry* list = listOf(slot, kind);
  if (!list || !list->records) return -1;
  if (ListNameIndex* index = indexFor(slot, kind, field, nameCase)) {
    index->sync(*list);
    const int found = index->find(*list, name);
    // A definite answer, including -1, ends the search here; only kStale falls through to the
    // walk.
    if (found != ListNameIndex::kStale) return found;
  }
  for (int i = 0; i < list->count; ++i) {
    const Cts& rec = list->records[i];
    const char* text = strRefer(field == NameField::Current ? rec.nameId : rec.orgNameId);
    if (!text) continue;
    bool equal = nameCase == NameCase::Ignore ? acadStricmp(text, name) == 0 : std::strcmp(text, name) == 0;
    if (equal) return i;
  }
  return -1;
}

// Compares the integer ids only, without reading a text. An id of 0 is turned away up front, so it
// never matches a record whose nameId is 0.
int findRecordById(int slot, int kind, int id) {
  if (id == 0 || !validSlot(slot)) return -1;
  const DbListEntry* list = listOf(slot, kind);
  if (!list || !list->records) return -1;
  for (int i = 0; i < list->count; ++i)
    if (list->records[i].nameId == id) return i;
  return -1;
}

// Hands out a pointer into the list's own array, not a copy. A non-negative index must come from a
// search of the same list, because neither the list nor the upper bound is checked again.
Cts* recordAt(int slot, int kind, int index) { return index < 0 ? nullptr : &listOf(slot, kind)->records[index]; }

bool holdsHandle(const Dat& d, uint32_t low, uint32_t high) { return d.handleLow == low && d.handleHigh == high; }

// The structure of a kind starting at `open` reaches to the next 102 group.
int closingOf(const GrpPack& pack, int open) {
  for (int i = open + 1; i < pack.count; ++i)
    if (pack.grps[i].code == 102) return i;
  return -1;
}

bool opensStructure(const Grp& g, int kind) {
  return g.code == 102 && strcasecmp(groupText(g), kStruc102Names[kind]) == 0;
}

void deletePackRange(GrpPack& pack, int from, int n) { lgcDeleteGRPs(&pack.grps, &pack.count, from, n); }

Cts* headerRecord(int slot, const char* name, NameCase nameCase) {
  return recordAt(slot, LK_HEADER, findRecord(slot, LK_HEADER, name, NameField::Current, nameCase));
}

// Looks only at the record's first data set, and returns null when the variable, that data set or
// the code is absent.
Grp* headerGroup(int slot, const char* name, int code, NameCase nameCase) {
  Cts* rec = headerRecord(slot, name, nameCase);
  if (!rec || rec->datCount < 1 || !rec->dats) return nullptr;
  ownDatGroups(rec->dats[0]);  // callers write through the group
  return dbSearchGrpByCode(&rec->dats[0], code);
}

}  // namespace

// The hexadecimal handle text of a group read as a handle equals the given one.
bool groupHoldsHandle(const Grp& g, uint32_t low, uint32_t high) {
  uint64_t v = handleStr2Val(groupText(g));
  // The 64-bit value is split into halves: "1F00000002" gives high 0x1F and low 2.
  return static_cast<uint32_t>(v) == low && static_cast<uint32_t>(v >> 32) == high;
}

// Only the outermost scope creates the index. A nested one stays inactive, even for another slot
// or kind, and its destructor leaves the outer index alone.
ScopedNameIndex::ScopedNameIndex(int slot, int kind) : active_(gNameIndex == nullptr) {
  if (!active_) return;
  gNameIndex = new ListNameIndex;
  gNameIndex->slot = slot;
  gNameIndex->kind = kind;
}

ScopedNameIndex::~ScopedNameIndex() {
  if (!active_) return;
  delete gNameIndex;
  gNameIndex = nullptr;
}

void dropKeptNameIndex() {
  // Deleting a null pointer does nothing, so this may be called when no index is kept.
  delete gKeptIndex;
  gKeptIndex = nullptr;
}

}  // namespace tessaly

using namespace tessaly;

extern "C" {

int dbKeepNameIndex(int slot, int kind) {
  // Refused while a job is running, so that gKeptIndex is not replaced under the job's thread.
  if (engine().jobBusy.load() || !validSlot(slot) || !listOf(slot, kind)) return 0;
  return guarded(0, [&] {
    // One index is kept at a time. Dropping the old one first also leaves gKeptIndex null, not
    // dangling, should the allocation below throw.
    dropKeptNameIndex();
    // Starts empty; the first lookup by name fills it through sync.
    gKeptIndex = new ListNameIndex;
    gKeptIndex->slot = slot;
    gKeptIndex->kind = kind;
    return 1;
  });
}

void dbDropNameIndex(void) { dropKeptNameIndex(); }

Cts* dbSearchCtsByName(int slot, int kind, const char* name) {
  settleSharedSlotForCaller();
  return recordAt(slot, kind, findRecord(slot, kind, name, NameField::Current, NameCase::Ignore));
}
Cts* dbSearchCtsByNameWithCase(int slot, int kind, const char* name) {
  settleSharedSlotForCaller();
  return recordAt(slot, kind, findRecord(slot, kind, name, NameField::Current, NameCase::Exact));
}
Cts* dbSearchCtsByNameID(int slot, int kind, int id) {
  settleSharedSlotForCaller();
  return recordAt(slot, kind, findRecordById(slot, kind, id));
}
int dbSearchCtsIDByName(int slot, int kind, const char* name) {
  settleSharedSlotForCaller();
  return findRecord(slot, kind, name, NameField::Current, NameCase::Ignore);
}
int dbSearchCtsIDByNameWithCase(int slot, int kind, const char* name) {
  settleSharedSlotForCaller();
  return findRecord(slot, kind, name, NameField::Current, NameCase::Exact);
}
int dbSearchCtsIDByNameID(int slot, int kind, int id) {
  settleSharedSlotForCaller();
  return findRecordById(slot, kind, id);
}
Cts* dbSearchCtsByOrgName(int slot, int kind, const char* name) {
  settleSharedSlotForCaller();
  return recordAt(slot, kind, findRecord(slot, kind, name, NameField::AsRead, NameCase::Ignore));
}
Cts* dbSearchCtsByOrgNameWithCase(int slot, int kind, const char* name) {
  settleSharedSlotForCaller();
  return recordAt(slot, kind, findRecord(slot, kind, name, NameField::AsRead, NameCase::Exact));
}

Cts* dbSearchCtsByHandle(int slot, int kind, uint32_t low, uint32_t high) {
  settleSharedSlotForCaller();
  if (!validSlot(slot)) return nullptr;
  DbListEntry* list = listOf(slot, kind);
  if (!list || !list->records) return nullptr;
  for (int i = 0; i < list->count; ++i) {
    Cts& rec = list->records[i];
    // Only the record's first data set is compared. To find a handle in a later one, use
    // dbSearchHandleOwner.
    if (rec.datCount > 0 && rec.dats && holdsHandle(rec.dats[0], low, high)) return &rec;
  }
  return nullptr;
}

// Walks the lists from LK_LTYPE on, then records, then data sets, and stops at the first match.
// The three outputs are optional and are written only on success, so callers must test the result
// before using them.
int dbSearchHandleOwner(int* kind, int* record, int* dat, int slot, uint32_t low, uint32_t high) {
  settleSharedSlotForCaller();
  if (!validSlot(slot)) return 0;
  DbRoot& root = rootOf(slot);
  for (int k = LK_LTYPE; root.lists && k < root.listCount; ++k) {
    DbListEntry& list = root.lists[k];
    for (int r = 0; list.records && r < list.count; ++r) {
      Cts& rec = list.records[r];
      for (int d = 0; rec.dats && d < rec.datCount; ++d) {
        if (!holdsHandle(rec.dats[d], low, high)) continue;
        if (kind) *kind = k;
        if (record) *record = r;
        if (dat) *dat = d;
        return 1;
      }
    }
  }
  return 0;
}

Dat* dbSearchDatByHandle(int slot, uint32_t low, uint32_t high) {
  settleSharedSlotForCaller();
  int k, r, d;
  if (!dbSearchHandleOwner(&k, &r, &d, slot, low, high)) return nullptr;
  return &rootOf(slot).lists[k].records[r].dats[d];
}

Grp* dbSearchGrpByHandle(int slot, int kind, uint32_t low, uint32_t high, int code) {
  settleSharedSlotForCaller();
  int k, r, d;
  // The search covers all kinds that dbSearchHandleOwner visits and the kind is checked
  // afterwards, so a handle first met in another list gives null. The || order matters: k is unset
  // when the search fails.
  if (!dbSearchHandleOwner(&k, &r, &d, slot, low, high) || k != kind) return nullptr;
  Dat& dat = rootOf(slot).lists[k].records[r].dats[d];
  ownDatGroups(dat);  // callers write through the group
  return dbSearchGrpByCode(&dat, code);
}

Dat* dbSearchEntityByHandle(int* record, int* dat, int slot, uint32_t low, uint32_t high) {
  settleSharedSlotForCaller();
  // Unlike dbSearchHandleOwner, the outputs are preset to -1, so they are defined after a failed
  // search as well.
  if (record) *record = -1;
  if (dat) *dat = -1;
  if (!validSlot(slot)) return nullptr;
  DbListEntry* list = listOf(slot, LK_ENTITIES);
  for (int r = 0; list && list->records && r < list->count; ++r) {
    Cts& rec = list->records[r];
    for (int d = 0; rec.dats && d < rec.datCount; ++d) {
      if (!holdsHandle(rec.dats[d], low, high)) continue;
      if (record) *record = r;
      if (dat) *dat = d;
      return &rec.dats[d];
    }
  }
  return nullptr;
}

int dbSearchDatIDByType(const Cts* cts, int type, int start) {
  if (!cts || !cts->dats) return -1;
  // A negative start counts as 0. Passing the previous result plus one continues to the next data
  // set of that type.
  for (int i = start < 0 ? 0 : start; i < cts->datCount; ++i)
    if (cts->dats[i].type == type) return i;
  return -1;
}

Grp* dbSearchGrpByCode(const Dat* dat, int code) {
  return dat ? lgcSearchGrpByCode(dat->grps, dat->grpCount, 0, code) : nullptr;
}

Grp* dbSearchGrpByCodeFrom(int* index, Grp* grps, int count, int start, int code) {
  if (index) *index = -1;
  Grp* g = lgcSearchGrpByCode(grps, count, start, code);
  // The index counts from the beginning of grps, not from start, so index + 1 can serve as the
  // next start.
  if (g && index) *index = static_cast<int>(g - grps);
  return g;
}

// The group's valueType is not checked here. The caller has to know that the code carries an
// integer; the same holds for dbGetDVal and reals.
int dbGetIVal(const Dat* dat, int code, int def) {
  Grp* g = dbSearchGrpByCode(dat, code);
  return g ? g->value.i : def;
}

double dbGetDVal(const Dat* dat, int code, double def) {
  Grp* g = dbSearchGrpByCode(dat, code);
  return g ? g->value.d : def;
}

int dbGetIValFrom(int* index, Grp* grps, int count, int start, int code, int def) {
  Grp* g = dbSearchGrpByCodeFrom(index, grps, count, start, code);
  return g ? g->value.i : def;
}

double dbGetDValFrom(int* index, Grp* grps, int count, int start, int code, double def) {
  Grp* g = dbSearchGrpByCodeFrom(index, grps, count, start, code);
  return g ? g->value.d : def;
}

DbPoint3 dbGet3DVal(int* found, const Dat* dat, int xCode, int yCode, int zCode) {
  DbPoint3 p{0, 0, 0};
  int hit = 0;
  // The scan does not stop at a match, so with repeated codes the last value wins. Coordinates
  // whose code is absent stay 0, and found becomes 1 as soon as one of the three occurs.
  for (int i = 0; dat && dat->grps && i < dat->grpCount; ++i) {
    const Grp& g = dat->grps[i];
    if (g.code == xCode)
      p.x = g.value.d, hit = 1;
    else if (g.code == yCode)
      p.y = g.value.d, hit = 1;
    else if (g.code == zCode)
      p.z = g.value.d, hit = 1;
  }
  if (found) *found = hit;
  return p;
}

DbPoint2 dbGet2DVal(int* found, const Dat* dat, int xCode, int yCode) {
  // Passing xCode for z is harmless: the x test comes first, so the z branch is never reached.
  DbPoint3 p = dbGet3DVal(found, dat, xCode, yCode, xCode);
  return DbPoint2{p.x, p.y};
}

int dbCountupSameGr(const Grp* grps, int count, int code) {
  int n = 0;
  for (int i = 0; grps && i < count; ++i)
    if (grps[i].code == code) ++n;
  return n;
}

int dbEvalSum(void* sum, const Grp* grps, int count, int code, int valueKind, int absolute) {
  int matches = 0;
  int64_t intSum = 0;
  double realSum = 0;
  for (int i = 0; grps && i < count; ++i) {
    const Grp& g = grps[i];
    if (g.code != code) continue;
    ++matches;
    if (valueKind <= 0 || valueKind > 4) return 1;
    // Negation happens in 64 bits because -INT32_MIN does not fit in 32. An absolute sum over that
    // single value is 2147483648, clamped below to 2147483647.
    if (valueKind == 4)
      realSum += absolute == 1 ? std::fabs(g.value.d) : g.value.d;
    else
      intSum += absolute == 1 && g.value.i < 0 ? -static_cast<int64_t>(g.value.i) : g.value.i;
  }
  // The sum of 32-bit values, kept within the 32-bit result.
  int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(intSum, INT32_MIN, INT32_MAX));
  // The caller's buffer must suit valueKind: 4 bytes for kinds 1 to 3, 8 bytes for kind 4. With no
  // matching group, a zero is written.
  if (sum && valueKind >= 1 && valueKind <= 3) std::memcpy(sum, &clamped, sizeof clamped);
  if (sum && valueKind == 4) std::memcpy(sum, &realSum, sizeof realSum);
  return matches;
}

int dbCutoffSameGr(int, Grp** grps, int* count, int code, int keep) {
  if (!grps || !*grps || !count || *count <= 0) return count ? *count : 0;
  return guarded(*count, [&] {
    int seen = 0;
    for (int i = 0; i < *count;) {
      // seen advances only on groups with the code, because && evaluates the increment last. With
      // keep 2 and matches at 1, 4 and 6, the one at 6 is deleted.
      if ((*grps)[i].code == code && ++seen > keep) {
        lgcDeleteGRPs(grps, count, i, 1);
        // The following group has moved into position i, so i must not advance.
        continue;
      }
      ++i;
    }
    return *count;
  });
}

int dbAddSameGr(Grp** grps, int* count, const Grp* grp, int n) {
  if (!grps || !count || !grp || n <= 0) return count ? *count : 0;
  return guarded(*count, [&] {
    // With no array the old count is ignored and the groups start at 0.
    int old = *grps ? *count : 0;
    // The array must belong to this holder before it is reallocated. The count is raised only
    // after the new groups are filled in, so it never covers unwritten ones.
    ownGroups(*grps, old);
    *grps = memReallocArray(*grps, old + n);
    // All n new groups are copies of the single group grp points to; it is not read as an array.
    for (int i = 0; i < n; ++i) (*grps)[old + i] = *grp;
    *count = old + n;
    return *count;
  });
}

Grp* dbGetHeaderVarValue(int slot, const char* name, int code) {
  settleSharedSlotForCaller();
  return headerGroup(slot, name, code, NameCase::Ignore);
}
Grp* dbGetHeaderVarValueWithCase(int slot, const char* name, int code) {
  settleSharedSlotForCaller();
  return headerGroup(slot, name, code, NameCase::Exact);
}

int dbSetHeaderVarValue(int slot, const char* name, int code, int valueType, const void* value) {
  settleSharedSlotForCaller();
  if (!name || !value || valueType < 1 || valueType > 6) return 0;
  Grp* g = headerGroup(slot, name, code, NameCase::Ignore);
  if (!g) return 0;
  // valueType decides only how many bytes are copied, 8 for GVT_REAL and 4 otherwise; the group's
  // own type field stays as it was. It must therefore fit what the group already holds, and value
  // must point to that many bytes.
  std::memcpy(reinterpret_cast<char*>(g) + offsetof(Grp, value), value, valueType == GVT_REAL ? 8 : 4);
  return 1;
}

void dbDeleteHeaderVarValue(int slot, const char* name, int code) {
  settleSharedSlotForCaller();
  for (;;) {
    // The record is looked up again in each round, so no pointer is carried across a dbDelete. The
    // loop ends when the code is gone or a deletion reports failure.
    Cts* rec = headerRecord(slot, name, NameCase::Ignore);
    if (!rec || rec->datCount < 1 || !rec->dats) return;
    int index = -1;
    dbSearchGrpByCodeFrom(&index, rec->dats[0].grps, rec->dats[0].grpCount, 0, code);
    if (index < 0 || !dbDelete(slot, 4, &rec->dats[0], index, 1)) return;
  }
}

void dbAddHeaderVarValue(int slot, const char* name, const Grp* grps, int n) {
  settleSharedSlotForCaller();
  Cts* rec = headerRecord(slot, name, NameCase::Ignore);
  if (!rec || rec->datCount < 1 || !rec->dats) return;
  dbInsert(slot, 4, &rec->dats[0], rec->dats[0].grpCount, grps, n);
}

void dbAddHeaderVarValueWithCase(int slot, const char* name, const Grp* grps, int n) {
  settleSharedSlotForCaller();
  dbAddHeaderVarValue(slot, name, grps, n);
}

int dbAddHeaderVariable(int slot, const char* name, const Grp* grps, int n) {
  settleSharedSlotForCaller();
  if (!grps || !name || !validSlot(slot)) return 0;
  DbListEntry* header = listOf(slot, LK_HEADER);
  if (!header) return 0;
  return guarded(0, [&] {
    int id = strRegister(name);
    // Removes every record of that name, since one call deletes only the first. The new record is
    // thus the only one with the name when it is appended.
    while (dbDeleteCts(slot, LK_HEADER, name)) {
    }
    Dat dat;
    // Both structures are cleared first, so fields that the setters might leave alone hold zero,
    // not stack contents.
    std::memset(&dat, 0, sizeof dat);
    lgcSetDatCont(&dat, 0, 0, 0, DT_NONE, nullptr, nullptr, n, const_cast<Grp*>(grps), nullptr, nullptr, nullptr, 0);
    Cts rec;
    std::memset(&rec, 0, sizeof rec);
    setCtsContents(&rec, id, 1, 1, &dat, id, 0, 0, 0);
    return dbInsert(slot, 2, header, header->records ? header->count : 0, &rec, 1);
  });
}

int dbDeleteCts(int slot, int kind, const char* name) {
  settleSharedSlotForCaller();
  int index = findRecord(slot, kind, name, NameField::Current, NameCase::Ignore);
  if (index < 0) return 0;
  // The records after it move up: a kept index of the list starts anew.
  if (gKeptIndex && gKeptIndex->slot == slot && gKeptIndex->kind == kind) gKeptIndex->forget();
  return dbDelete(slot, 2, listOf(slot, kind), index, 1);
}

void dbDeleteXDataAll(Dat* dat) {
  if (dat) freeGrpPack(dat->xdata);
}

int dbDeleteXData(int, Dat* dat, int kind) {
  if (!dat || kind < 0 || kind > 2) return -1;
  GrpPack& pack = dat->xdata;
  int start = 0;
  int found = -1;
  for (int i = 0; pack.grps && i < pack.count; ++i) {
    const Grp& g = pack.grps[i];
    // Remembers the latest "ACAD" application group before the named block, because the deletion
    // starts there and not at the block's name. Without one it starts at group 0.
    if (g.code == 1001 && strcasecmp(groupText(g), "ACAD") == 0) start = i;
    if (g.code == 1000 && strcasecmp(groupText(g), kXDataNames[kind]) == 0) {
      found = i;
      break;
    }
  }
  if (found < 0) return -1;
  int depth = 0;
  // The default when the braces never balance: everything up to the end of the pack goes.
  int last = pack.count - 1;
  for (int i = found + 1; i < pack.count; ++i) {
    const Grp& g = pack.grps[i];
    if (g.code != 1002) continue;
    const char* text = groupText(g);
    if (std::strcmp(text, "{") == 0)
      ++depth;
    else if (std::strcmp(text, "}") == 0)
      --depth;
    // Tested only after a 1002 group, so groups between the name and the first brace do not end
    // the search. For "{", "{", "}", "}" the depth runs 1, 2, 1, 0 and the last brace closes the
    // block.
    if (depth == 0) {
      last = i;
      break;
    }
  }
  return guarded(-1, [&] {
    // Both ends are included: with "ACAD" at 4 and the closing brace at 12, 9 groups are deleted.
    // The result is 4, the index where the removed run began.
    deletePackRange(pack, start, last - start + 1);
    return start;
  });
}

void dbDeleteStruc102All(Dat* dat) {
  if (dat) freeGrpPack(dat->struc102);
}

// Adds a handle to the first structure of the kind, or appends a new structure when there is none.
// Returns 1 when something was added and 0 when that structure already holds the handle under this
// code.
int dbAddStruc102(int slot, Dat* dat, int kind, int code, uint32_t low, uint32_t high) {
  settleSharedSlotForCaller();
  if (!dat || kind < 0 || kind > 2) return 0;
  return guarded(0, [&] {
    GrpPack& pack = dat->struc102;
    for (int i = 0; pack.grps && i < pack.count; ++i) {
      if (!opensStructure(pack.grps[i], kind)) continue;
      int close = closingOf(pack, i);
      // Inserting at the closing group's index pushes that group back, so the member lands last
      // inside the structure. Without a closing group it goes to the end of the pack.
      int end = close < 0 ? pack.count : close;
      for (int m = i + 1; m < end; ++m)
        if (pack.grps[m].code == code && groupHoldsHandle(pack.grps[m], low, high)) return 0;
      Grp member;
      setGrpContInt(&member, 0, code, GVT_STR, handleVal2StrID(slot, low, high));
      lgcInsertGRPs(&pack.grps, &pack.count, end, &member, 1);
      return 1;
    }
    Grp added[3];
    setGrpContInt(&added[0], 0, 102, GVT_STR, kStruc102Ids[kind]);
    setGrpContInt(&added[1], 0, code, GVT_STR, handleVal2StrID(slot, low, high));
    setGrpContInt(&added[2], 0, 102, GVT_STR, SID_CLOSE_BRACE2);
    lgcInsertGRPs(&pack.grps, &pack.count, pack.grps ? pack.count : 0, added, 3);
    return 1;
  });
}

// Removes members with the code, either those holding the handle or, when all is non-zero, every
// one, from each structure of the kind. The result tells whether a member was deleted, not whether
// a structure went away.
int dbDeleteStruc102(int, Dat* dat, int kind, int code, uint32_t low, uint32_t high, int all) {
  if (!dat || kind < 0 || kind > 2) return 0;
  return guarded(0, [&] {
    GrpPack& pack = dat->struc102;
    int deleted = 0;
    for (int i = 0; pack.grps && i < pack.count;) {
      if (!opensStructure(pack.grps[i], kind)) {
        ++i;
        continue;
      }
      int m = i + 1;
      while (m < pack.count && pack.grps[m].code != 102) {
        const Grp& g = pack.grps[m];
        if (g.code == code && (all != 0 || groupHoldsHandle(g, low, high))) {
          deletePackRange(pack, m, 1);
          deleted = 1;
          // The next group has moved to m, so m stays.
          continue;
        }
        ++m;
      }
      if (m >= pack.count) break;  // no closing group: the opening group stays
      bool onlyComments = true;
      // Groups with code 999 do not keep a structure alive. One with no groups at all also passes
      // this test and is removed, opening and closing groups included.
      for (int k = i + 1; k < m; ++k)
        if (pack.grps[k].code != 999) onlyComments = false;
      if (onlyComments) {
        deletePackRange(pack, i, m - i + 1);
        // What followed the structure now sits at i and still has to be examined.
        continue;
      }
      // Continues past the closing group, which carries code 102 itself.
      i = m + 1;
    }
    return deleted;
  });
}

int dbDeleteStruc102Structure(int, Dat* dat, int kind, int onlyEmpty) {
  if (!dat || kind < 0 || kind > 2) return 0;
  return guarded(0, [&] {
    GrpPack& pack = dat->struc102;
    int deleted = 0;
    for (int i = 0; pack.grps && i < pack.count;) {
      // An opening group without a closing one is treated like any other group and stepped over,
      // so it is never deleted.
      int close = opensStructure(pack.grps[i], kind) ? closingOf(pack, i) : -1;
      if (close < 0) {
        ++i;
        continue;
      }
      bool empty = true;
      for (int k = i + 1; k < close; ++k)
        if (pack.grps[k].code != 999) empty = false;
      // With onlyEmpty set, structures holding anything but 999 groups are kept; with 0, each
      // closed structure of the kind is deleted.
      if (onlyEmpty != 0 && !empty) {
        i = close + 1;
        continue;
      }
      deletePackRange(pack, i, close - i + 1);
      deleted = 1;
    }
    return deleted;
  });
}

void dbChangeStruc102Code(int, Dat* dat, int kind, int oldCode, int newCode) {
  if (!dat || kind < 0 || kind > 2) return;
  GrpPack& pack = dat->struc102;
  // The codes are overwritten in place, so the pack has to own its groups before the first write.
  ownGrpPack(pack);
  for (int i = 0; pack.grps && i < pack.count; ++i) {
    if (!opensStructure(pack.grps[i], kind)) continue;
    // Stops at the next 102 group, so groups outside structures of this kind keep their code. The
    // outer loop then moves on one group at a time and finds later structures of the same kind.
    for (int m = i + 1; m < pack.count && pack.grps[m].code != 102; ++m)
      if (pack.grps[m].code == oldCode) pack.grps[m].code = newCode;
  }
}

}  // extern "C"
