// The in-memory DXF database: two slots of roots, per-slot counts, the string
// pool, the name tables and the engine-wide read state that allInit sets up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "base/dat_types.h"
#include "tessaly/tessaly.h"

namespace tessaly {

// Per slot: records and data sets registered in it.
struct DbCounts {
  int32_t records;
  int32_t dats;
};

// One pool of texts for both slots; ID 0 is "" once the pool exists.
// The table grows by kPoolStep IDs at a time, but its block by a quarter, so
// that a drawing's millions of texts do not copy the table thousands of times.
struct StrPool {
  char** texts;
  int32_t capacity;  // IDs the table holds
  int32_t lastId;
  int32_t allocated;    // entries of the block behind texts
  std::size_t longest;  // the longest text put in since the pool began (a text never grows in place)
};

// Fixed string IDs registered by allInit.
enum FixedStrId {
  SID_EMPTY = 1,
  SID_APPID = 2,
  SID_BLOCK_RECORD = 3,
  SID_LAYER = 4,
  SID_LTYPE = 5,
  SID_MLINESTYLE = 6,
  SID_STYLE = 7,
  SID_ARC = 8,
  SID_BLOCK = 9,
  SID_CIRCLE = 10,
  SID_DIMENSION = 11,
  SID_ENDBLK = 12,
  SID_INSERT = 13,
  SID_LINE = 14,
  SID_POINT = 15,
  SID_POLYLINE = 16,
  SID_SEQEND = 17,
  SID_SOLID = 18,
  SID_TEXT = 19,
  SID_VERTEX = 20,
  SID_ACAD = 21,
  SID_DEFAULT = 22,
  SID_LAYER0 = 23,
  SID_CONTINUOUS = 24,
  SID_BYBLOCK = 25,
  SID_BYLAYER = 26,
  SID_DEFAULT2 = 27,
  SID_STANDARD = 28,
  SID_TXT = 29,
  SID_BIGFONT = 30,
  SID_EXTFONT = 31,
  SID_STANDARD2 = 32,
  SID_EMPTY2 = 33,
  SID_STANDARD3 = 34,
  SID_DICTIONARY = 35,
  SID_DICT_ROOT = 36,
  SID_DICT_GROUP = 37,
  SID_DICT_MLINESTYLE = 38,
  SID_ACAD_GROUP = 39,
  SID_ACAD_MLINESTYLE = 40,
  SID_ACAD2 = 41,
  SID_MVIEW = 42,
  SID_DSTYLE = 43,
  SID_DESIGNCENTER = 44,
  SID_OPEN_BRACE = 45,
  SID_CLOSE_BRACE = 46,
  SID_ACAD_REACTORS = 47,
  SID_ACAD_XDICTIONARY = 48,
  SID_ACAD_BLKREFS = 49,
  SID_CLOSE_BRACE2 = 50,
  SID_SYMBOL_TABLE_RECORD = 51,
  FIXED_STR_ID_COUNT = 51
};

struct EntityCategory {
  const char* key;
  const char* caption;
  const int32_t* types;  // ends with -1
};

// Name tables (constant; allInit has nothing to compute for them).
extern const char* const ListKindNames[DB_LIST_KIND_COUNT];
extern const char* const ListKindCaptions[DB_LIST_KIND_COUNT];
extern const char* const SectionNames[7];
extern const char* const TableNames[11];
extern const char* const VersionNames[9];
extern const EntityCategory EntityCategories[33];
extern const char* const FixedStrTexts[FIXED_STR_ID_COUNT];

// The value type of a group code (codes above 1079 and below 0 are 5).
int groupValueType(int code);

// The head of a table (group 0 TABLE) as read: its handle and its group-102
// structures (an extension dictionary), 0 and empty when the file gave none.
// Each slot has its own; a restore copies them with the root.
struct TableHead {
  uint32_t handleLow;
  uint32_t handleHigh;
  GrpPack struc102;
};

// The engine-wide database state.
struct DbState {
  alignas(8) DbRoot roots[2];  // slot 1 directly after slot 0
  DbCounts counts[2];
  TableHead tableHeads[2][DB_LIST_KIND_COUNT];  // used for LK_LTYPE to LK_BLOCK_RECORD
  StrPool pool;
  CommonAttr defaultCommonAttr;
  CommonAttr blockCommonAttr;
  int defaultDecimals;         // decimals of groups made by the engine
  int lastRealDecimals;        // decimals of the last real read
  int kanjiCode;               // the drawing's text code, -1 while unknown
  int nameLengthLimit;         // 31 or 62
  unsigned uniqueNameCounter;  // makeUniqueName's counter, shared by all lists
  bool onceFlags[11];          // the reader's and the component builder's once-per-analysis flags
  bool initialised;
  bool cnvSharesOrg;  // slot 1's root points at slot 0's lists (shareOrgWithCnv)
  // While shared: slot 1 has a list array of its own (cnvOwnListArray), in
  // which the lists flagged in cnvOwnLists are its own copies and the others
  // slot 0's (settleSharedList).
  bool cnvOwnListArray;
  bool cnvOwnLists[DB_LIST_KIND_COUNT];
  std::atomic<bool> versionKnown;
  std::atomic<int> versionIndex;
  // The reader's growing work arrays.
  Cts* workRecords;
  int workRecordCapacity;
  Dat* workDats;
  int workDatCapacity;
  Grp* workGrps;
  int workGrpCapacity;
};

// Inline: the engine asks for it millions of times a job. The state is
// constant-initialised, so no first-use guard is tested.
inline DbState& db() {
  static DbState state{};
  return state;
}
inline DbRoot& rootOf(int slot) { return db().roots[slot]; }

// Once-per-analysis flag of the component builder's duplicate message.
enum { ONCE_DUPLICATE_GROUP = 0 };

inline bool validSlot(int slot) { return slot == DB_ORG || slot == DB_CNV; }
// The head of a table list of a slot, null for other kinds.
inline TableHead* tableHeadOf(int slot, int kind) {
  return validSlot(slot) && kind >= LK_LTYPE && kind <= LK_BLOCK_RECORD ? &db().tableHeads[slot][kind] : nullptr;
}
// True when a table head of the slot has the handle.
bool tableHeadHolds(int slot, uint64_t handle);
// Frees a slot's table heads and copies another slot's over them.
void freeTableHeads(int slot);
void copyTableHeads(int dstSlot, int srcSlot);
inline bool validListKind(int kind) { return kind >= 0 && kind < DB_LIST_KIND_COUNT; }
// The list entry of a kind in a slot, or null when the root has no lists.
inline DbListEntry* listOf(int slot, int kind) {
  DbRoot& root = rootOf(slot);
  return root.lists && kind >= 0 && kind < root.listCount ? &root.lists[kind] : nullptr;
}

// Internal string pool access for the engine (no slot argument: one pool).
int strRegister(const char* text);
// The same for a text whose length the caller knows (its zero need not follow it).
int strRegister(const char* text, std::size_t length);
inline char* strRefer(int id) {
  const StrPool& pool = db().pool;
  if (!pool.texts || id < 0 || id > pool.lastId) return nullptr;
  return pool.texts[id];
}
// The text of a string ID, "" for an out-of-range ID.
inline const char* strText(int id) {
  const char* text = strRefer(id);
  return text ? text : "";
}
void freeStrPool();

// The reader's work-array growers: make room for index (capacity grows in steps).
void growWorkRecords(int index);
void growWorkDats(int index);
void growWorkGrps(int index);
int grownCapacity(int capacity, int index, int step);

// True when the group's text, read as a handle, is the given handle.
bool groupHoldsHandle(const Grp& g, uint32_t low, uint32_t high);

// Moves n data sets into uninitialised dst: the same data sets lgcCopyDATs
// would make, without copying what they own. The sources are left owning
// nothing (clearing them afterwards is harmless). The slot's counts are the
// caller's to keep.
void takeDats(Dat* dst, Dat* src, int n);
// The moving forms of dbInsert and dbSwap for data sets (level 3) and of
// dbInsert for a record (level 2): what the copying forms would store, without
// the copies; the sources are left owning nothing. The sources must not lie in
// the array they go into. A record taken keeps its data sets' array as it is.
// The data-set forms answer 0 for a null record, as the copying ones do.
int insertDatsTaking(int slot, Cts* record, int pos, Dat* src, int n);
int swapDatsTaking(int slot, Cts* record, int start, int oldN, Dat* src, int newN);
int insertRecordTaking(int slot, DbListEntry& list, int pos, Cts& record);

// Deletes the data sets (records) that drop selects, compacting the array once;
// the number deleted. The data-set form takes the predicate as it is: steps
// call it on every data set of a drawing.
template <class Drop>
int deleteDatsWhere(int slot, Cts& record, Drop&& drop) {
  Dat* dats = record.dats;
  if (!dats) return 0;
  int kept = 0;
  for (int i = 0; i < record.datCount; ++i) {
    if (drop(static_cast<const Dat&>(dats[i]))) {
      lgcClearDATs(dats + i, 1);
      continue;
    }
    if (kept != i) std::memcpy(static_cast<void*>(dats + kept), dats + i, sizeof(Dat));
    ++kept;
  }
  const int removed = record.datCount - kept;
  record.datCount = kept;
  db().counts[slot].dats -= removed;
  return removed;
}
int deleteRecordsWhere(int slot, DbListEntry& list, const std::function<bool(const Cts&)>& drop);

// While alive, makeNewHandle finds the slot's taken handles in an index made
// when the scope began (and kept up with the handles it gives), instead of
// searching the slot for each candidate. Its owner gives data sets handles only
// through makeNewHandle meanwhile. Scopes of one slot do not nest.
class HandleIndexScope {
 public:
  explicit HandleIndexScope(int slot);
  ~HandleIndexScope();
  HandleIndexScope(const HandleIndexScope&) = delete;
  HandleIndexScope& operator=(const HandleIndexScope&) = delete;

 private:
  int slot_;
};

// Makes slot 1 the same drawing as slot 0 without copying it: slot 1's root
// takes slot 0's lists. The real copy waits for settleSharedSlot, which every
// path that may change a slot or hand slot 1 out calls first: the exported
// functions that take a slot, getDBAddress, the output and conversion jobs.
// Freeing either slot ends the sharing with the other slot keeping the lists.
void shareOrgWithCnv();
// Gives slot 1 its own copy of the lists it shares with slot 0 (nothing when
// it shares none).
void settleSharedSlot();
// Gives slot 1 its own copy of one list it shares with slot 0, the others
// staying shared: for a job that changes only that list of slot 1 (the
// output job writing the drawing as read sets $HANDSEED in the header).
void settleSharedList(int kind);
// Makes slot 1 the drawing of slot 0 by taking slot 0's lists, which leaves
// slot 0 empty: for a conversion after which nothing reads slot 0 again.
void takeOrgIntoCnv();
// The same at the start of an exported function that takes a slot, unless a
// job runs (the job owns the database; its own steps settle where needed); it
// also builds what the conversion left for the writer to explode.
void settleSharedSlotForCaller();

// Frees both slots' lists and the string pool.
void freeDatabase();
// The same with the progress of the status record (the body of dbAllFree).
void freeAllDatabases();
// The body of allInit: 1 when initialised, 0 when memory ran out.
int initialiseEngine();

}  // namespace tessaly
