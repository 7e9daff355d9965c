// Section structure of a drawing being read, and block reference marks.
//
// The reader hands every group to trackReadStructure in file order. The tracker
// follows sections, tables, records and entities, tells the reader which list
// and record the group belongs to, routes comment groups, and logs every place
// where the file breaks the order of DXF (sections out of order, a table split
// in two, LAYER before LTYPE, entities without a layer or with several).
// Irregular groups are noted and still placed; only EOF ends the reading.
#pragma once

namespace tessaly {

// Group states of the tracker.
enum ReadState {
  RS_NONE = -1,
  RS_EOF = 0,
  RS_SECTION = 10,
  RS_ENDSEC = 11,
  RS_SECTION_NAME = 12,
  RS_TABLE_OR_BLOCK = 15,
  RS_END_TABLE_OR_BLOCK = 16,
  RS_TABLE_NAME = 17,
  RS_RECORD_START = 18,
  RS_RECORD_NAME = 19,
  RS_ENTITY_START = 20,
  RS_OTHER = 30
};

// Statuses of a tracked group.
enum TrackStatus { TRACK_NOTED = 0, TRACK_TAKEN = 1, TRACK_TAKEN_AFTER_NOTE = -1, TRACK_EOF = 2 };

struct TrackedGroup {
  int status;      // TrackStatus
  int listKind;    // DbListKind the group belongs to, -1 none
  int record;      // record index within the list, -1 none
  int firstLine;   // first source line of the list, -1 unknown
  int recordLine;  // the line of the record the group starts, else -1
  int state;       // ReadState of the group
};

// Forgets everything tracked: called at the start of every read.
void resetReadTracker();
// Tracks one group (code, value text as read, 1-based line of its code line).
TrackedGroup trackReadStructure(int code, const char* value, int line);
// Tracks the group as trackReadStructure would when it is a plain group of
// record `record` of list `listKind` (any code but 0, 2, 9, 70 and 999, after
// another group of that record), with nothing to note: it stays there. False,
// with nothing tracked, for any other group; trackReadStructure takes it.
bool trackRecordBodyGroup(int code, int listKind, int record);

// Block reference mark bits of a BLOCK record (Cts::blockRefMarks).
enum BlockRefMark {
  BRM_DIMENSION = 0x01,
  BRM_INSERT = 0x02,
  BRM_INSERT_XREF = 0x04,
  BRM_INSERT_ANONYMOUS = 0x08,
  BRM_IN_DIMENSION_BLOCK = 0x10,
  BRM_IN_PLAIN_BLOCK = 0x20,
  BRM_IN_XREF_BLOCK = 0x40,
  BRM_IN_ANONYMOUS_BLOCK = 0x80,
  BRM_FROM_ENTITIES = 0x100
};

// Marks every BLOCK record of a slot with the kind of its last reference
// (ENTITIES first, then the blocks in order).
void markBlockReferences(int slot);

}  // namespace tessaly
