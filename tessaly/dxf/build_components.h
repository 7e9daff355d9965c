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

#include "tessaly/tessaly.h"

// The exported builder of one data set, lgcCreateDATByGRPs, is declared in tessaly/tessaly.h.

namespace tessaly {

// The byte offset of the component field that a group code fills in a type's
// component (-1 for none), and its kind (FIELD_INT, FIELD_STR, FIELD_REAL) when
// kind is not null: lgcComponentField through a table built once.
int componentFieldOffset(int type, int code, char* kind = nullptr);

// Rebuilds every data set of list kinds 0 to 35 of a slot whose main group list
// is not null, as the first repair pass does after a read.
void createComponentsOfSlot(int slot);

}  // namespace tessaly
