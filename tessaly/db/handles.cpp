// 64-bit handles: comparison, text form, allocation per slot and $HANDSEED.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include "base/guard.h"
#include "db/handle_table.h"
#include "db/model.h"

namespace tessaly {
namespace {

uint64_t combine(uint32_t low, uint32_t high) { return (static_cast<uint64_t>(high) << 32) | low; }

// The handles of a slot while a HandleIndexScope lives, else null.
HandleTable<>* gHandleIndex[2] = {nullptr, nullptr};

bool slotHolds(int slot, uint64_t h) {
  // Table heads are asked first because the index holds only the handles of data sets. Without an
  // index the database itself is searched.
  if (tableHeadHolds(slot, h)) return true;
  if (gHandleIndex[slot]) return gHandleIndex[slot]->count(h) != 0;
  return dbSearchHandleOwner(nullptr, nullptr, nullptr, slot, static_cast<uint32_t>(h),
                             static_cast<uint32_t>(h >> 32)) == 1;
}

// The first value from h that no data set of the slot holds.
uint64_t firstFree(int slot, uint64_t h) {
  const DbRoot& root = rootOf(slot);
  // No handle above the highest one is taken, so the search stops there: with highest 40 and all
  // of 38 to 40 held, a start at 38 gives 41. This relies on the root's highest handle being kept
  // up to date.
  uint64_t highest = combine(root.highestHandleLow, root.highestHandleHigh);
  while (h <= highest && slotHolds(slot, h)) ++h;
  return h;
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// A scope opened while the slot already has an index, or for an invalid slot, gets -1 and does
// nothing, so the outer scope stays the owner. The index is a snapshot: within the scope only
// makeNewHandle adds to it, and a removed handle still counts as held.
HandleIndexScope::HandleIndexScope(int slot) : slot_(validSlot(slot) && !gHandleIndex[slot] ? slot : -1) {
  if (slot_ < 0) return;
  auto* index = new HandleTable<>;
  index->reserve(static_cast<std::size_t>(db().counts[slot_].dats) + 16);
  const DbRoot& root = rootOf(slot_);
  for (int k = LK_LTYPE; root.lists && k < root.listCount; ++k) {
    const DbListEntry& list = root.lists[k];
    for (int r = 0; list.records && r < list.count; ++r)
      for (int d = 0; list.records[r].dats && d < list.records[r].datCount; ++d)
        index->insert(combine(list.records[r].dats[d].handleLow, list.records[r].dats[d].handleHigh));
  }
  // Published only when filled, so slotHolds does not consult a partial index.
  gHandleIndex[slot_] = index;
}

HandleIndexScope::~HandleIndexScope() {
  if (slot_ < 0) return;
  delete gHandleIndex[slot_];
  gHandleIndex[slot_] = nullptr;
}

}  // namespace tessaly

using namespace tessaly;

extern "C" {

int cmpHandle(uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh) {
  if (aHigh != bHigh) return aHigh > bHigh ? 1 : -1;
  if (aLow != bLow) return aLow > bLow ? 1 : -1;
  return 0;
}

void increaseHandle(uint32_t* handle) {
  if (!handle) return;
  // The low word comes first; when it wraps from FFFFFFFF to 0, the carry goes into the high word.
  if (++handle[0] == 0) ++handle[1];
}

int handleVal2Str(char* buf, size_t size, uint32_t low, uint32_t high) {
  // Upper-case hexadecimal without leading zeros ("%X%08X" or "%X"); "0" for 0.
  char text[24];
  const std::uint64_t value = static_cast<std::uint64_t>(high) << 32 | low;
  int n = 0;
  // Counts the digits, at least one, so that 0 gives "0".
  for (std::uint64_t rest = value; n == 0 || rest != 0; rest >>= 4) ++n;
  for (int i = n - 1, shift = 0; i >= 0; --i, shift += 4) text[i] = "0123456789ABCDEF"[(value >> shift) & 15];
  if (buf && size > 0) {
    std::size_t copy = static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
    std::memcpy(buf, text, copy);
    buf[copy] = '\0';
  }
  // The full length is returned even when the text was cut: 1A in a buffer of 2 leaves "1" and
  // returns 2.
  return n;
}

int handleVal2StrID(int, uint32_t low, uint32_t high) {
  char text[24];
  handleVal2Str(text, sizeof text, low, high);
  return guarded(0, [&] { return strRegister(text); });
}

uint64_t handleStr2Val(const char* text) {
  if (!text) return 0;
  uint32_t halves[2] = {0, 0};
  int half = 0;
  char group[9] = "00000000";
  int filled = 0;
  // Reads from the end in groups of eight digits, the low half first: "123456789" gives low
  // 23456789 and high 1. Digits beyond the sixteenth from the right are not read.
  for (const char* p = text + std::strlen(text); half < 2;) {
    bool atStart = p == text;
    if (!atStart && !isHexDigit(p[-1])) return combine(halves[0], halves[1]);
    if (!atStart) {
      group[7 - filled] = p[-1];
      ++filled;
      --p;
    }
    if (filled == 8 || atStart) {
      halves[half++] = static_cast<uint32_t>(std::strtoul(group, nullptr, 16));
      std::memcpy(group, "00000000", 8);
      filled = 0;
      if (atStart) break;
    }
  }
  return combine(halves[0], halves[1]);
}

uint64_t makeNewHandle(int slot) {
  settleSharedSlotForCaller();
  if (!validSlot(slot)) return 0;
  DbRoot& root = rootOf(slot);
  uint64_t result = firstFree(slot, combine(root.nextHandleLow, root.nextHandleHigh));
  // The handle is not in any data set yet, so the index has to learn of it here.
  if (gHandleIndex[slot]) gHandleIndex[slot]->insert(result);
  // The stored next value lies beyond the handle just given out, so a second call gives another
  // one even before the first is used.
  uint64_t next = firstFree(slot, result + 1);
  root.nextHandleLow = static_cast<uint32_t>(next);
  root.nextHandleHigh = static_cast<uint32_t>(next >> 32);
  return result;
}

void registerHANDSEED(int slot) {
  settleSharedSlotForCaller();
  if (!validSlot(slot)) return;
  guardedVoid([&] {
    const DbRoot& root = rootOf(slot);
    uint32_t seed[2] = {root.nextHandleLow, root.nextHandleHigh};
    uint32_t above[2] = {root.highestHandleLow, root.highestHandleHigh};
    increaseHandle(above);
    // The next free handle can be a gap below the highest one, but the seed must lie above them
    // all: with next 2A and highest 50, the seed becomes 51.
    if (cmpHandle(above[0], above[1], seed[0], seed[1]) > 0) std::memcpy(seed, above, sizeof seed);
    int32_t id = handleVal2StrID(slot, seed[0], seed[1]);
    // The variable is added only when the header has none to change.
    if (dbSetHeaderVarValue(slot, "$HANDSEED", 5, GVT_STR, &id)) return;
    Grp g;
    setGrpContInt(&g, 0, 5, GVT_STR, id);
    dbAddHeaderVariable(slot, "$HANDSEED", &g, 1);
  });
}

const char* getTableNameByHandle(int slot, int kind, uint32_t low, uint32_t high) {
  settleSharedSlotForCaller();
  int k, r, d;
  // k, r and d are read only after a successful search. A handle found in a list of another kind
  // counts as not found and gives the text of id 0.
  if (!dbSearchHandleOwner(&k, &r, &d, slot, low, high) || k != kind) return strText(0);
  return strText(rootOf(slot).lists[k].records[r].nameId);
}

Grp* searchReactor330(int, const Dat* dat, uint32_t low, uint32_t high) {
  if (!dat || !dat->struc102.grps) return nullptr;
  const GrpPack& pack = dat->struc102;
  for (int i = 0; i < pack.count; ++i) {
    const Grp& g = pack.grps[i];
    if (g.code != 102 || g.valueType != GVT_STR || strcasecmp(strText(g.value.i), "{ACAD_REACTORS") != 0) continue;
    // Only the 330 groups between the opening 102 and the next 102 count, so a 330 outside the
    // reactor list, such as an owner reference, is not returned. The result points into the data
    // set's own pack.
    for (int m = i + 1; m < pack.count && pack.grps[m].code != 102; ++m)
      if (pack.grps[m].code == 330 && groupHoldsHandle(pack.grps[m], low, high)) return &pack.grps[m];
  }
  return nullptr;
}

int isHandleReference(int code) { return code >= 320 && code <= 369 ? 1 : 0; }

int isCodeForReactor(int code) {
  return code == 102 || code == 105 || (code >= 280 && code <= 289) || (code >= 300 && code <= 369) ? 1 : 0;
}

}  // extern "C"
