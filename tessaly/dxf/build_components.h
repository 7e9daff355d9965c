// Building the typed components of data sets from the groups the reader stored.
//
// The reader keeps every data set as a plain list of groups. The first repair
// pass rebuilds each one: the handle group becomes the data set's handle,
// group-102 structures go to the 102 pack, extended data to the extended-data
// pack, the common entity attributes into CommonAttr, the type's own groups into
// the fields of a new component, and whatever the type does not map into the
// pack of unmapped groups. Each kind of repair made on the way is logged once
// per analysis.
#pragma once

#include <cstdint>

#include "tessaly/tessaly.h"

// The exported builder of one data set, lgcCreateDATByGRPs, is declared in tessaly/tessaly.h.

namespace tessaly {

// The component field of each data-set type and group code below 1080: its
// offset (-1 none) and kind, as lgcComponentField gives them, built once.
struct ComponentFieldTable {
  static constexpr int kCodes = 1080;
  std::int16_t offsets[DAT_TYPE_COUNT][kCodes];
  char kinds[DAT_TYPE_COUNT][kCodes];
  ComponentFieldTable();
};

// Inline, so that the many lookups of the repair steps pay no call.
inline const ComponentFieldTable& componentFields() {
  static const ComponentFieldTable table;
  return table;
}

// The byte offset of the component field that a group code fills in a type's
// component (-1 for none), and its kind (FIELD_INT, FIELD_STR, FIELD_REAL) when
// kind is not null.
inline int componentFieldOffset(int type, int code, char* kind = nullptr) {
  if (type < 0 || type >= DAT_TYPE_COUNT || code < 0 || code >= ComponentFieldTable::kCodes) return -1;
  const ComponentFieldTable& table = componentFields();
  if (kind) *kind = table.kinds[type][code];
  return table.offsets[type][code];
}

// Builds entities of slot's ENTITIES list group by group as the reader reads
// them, as createComponentsOfSlot would build them from their groups: the read
// job, which builds the slot's data sets next, then neither stores the groups
// nor reads them back. For entities whose texts are ASCII only (the text code
// decided after the read changes none of them). A build whose entity would log
// a message is left: that entity is built with the others, where its message
// keeps its place in the log.
class EntityBuilder {
 public:
  EntityBuilder();
  ~EntityBuilder();
  EntityBuilder(const EntityBuilder&) = delete;
  EntityBuilder& operator=(const EntityBuilder&) = delete;

  // Starts building a data set of the type into dat (zeroed); false, with
  // nothing started, for a type without a component.
  bool start(int slot, Dat* dat, int type, int line);
  bool building() const { return dat_ != nullptr; }
  // The next group of the data set; the builder may change it (its code, say)
  // and keeps no pointer to it.
  void take(Grp& g);
  // Ends the build: true when the data set is built; false, with the data set
  // zeroed, when its building would have logged a message.
  bool finish();
  // Drops the build, leaving the data set zeroed.
  void drop();

 private:
  struct State;
  State* state_;
  Dat* dat_ = nullptr;
};

// Rebuilds every data set of list kinds 0 to 35 of a slot whose main group list
// is not null, as the first repair pass does after a read.
void createComponentsOfSlot(int slot);

}  // namespace tessaly
