// Small accessors the repair steps share: component fields by group code,
// string texts and the log's once-per-step reports.
#pragma once

#include <cstring>

#include "db/components.h"
#include "db/model.h"
#include "dxf/build_components.h"
#include "tessaly/tessaly.h"

namespace tessaly {

// The field of a data set's component that a group code fills, or null.
inline char* componentField(const Dat& dat, int code) {
  if (!dat.component) return nullptr;
  int offset = componentFieldOffset(dat.type, code);
  return offset < 0 ? nullptr : static_cast<char*>(dat.component) + offset;
}
inline char* componentField(void* component, int type, int code) {
  int offset = component ? componentFieldOffset(type, code) : -1;
  return offset < 0 ? nullptr : static_cast<char*>(component) + offset;
}

// The string ID held by a present field, 0 when absent or null.
inline int presentStrId(const char* field) { return field && fieldPresent(field) ? fieldInt(field) : 0; }

inline bool isDefaultRecordName(int id) { return id < 0; }

// The records of a list as a range (none when the slot has no root).
inline DbListEntry* listEntry(int slot, int kind) {
  DbListEntry* l = listOf(slot, kind);
  return l && l->records ? l : nullptr;
}

// Calls f(record, dat) for every data set of a list.
template <class F>
void forEachDat(int slot, int kind, F f) {
  DbListEntry* list = listEntry(slot, kind);
  for (int r = 0; list && r < list->count; ++r) {
    Cts& rec = list->records[r];
    for (int d = 0; rec.dats && d < rec.datCount; ++d) f(rec, rec.dats[d]);
  }
}

// The same for every list of a slot.
template <class F>
void forEachDatOfSlot(int slot, F f) {
  for (int kind = 0; kind < DB_LIST_KIND_COUNT; ++kind) forEachDat(slot, kind, f);
}

}  // namespace tessaly
