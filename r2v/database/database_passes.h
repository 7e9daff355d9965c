// Passes over a whole result database: the one-time junction processing of MAP results,
// absorption of tiny pieces into the blobs they join, the per-object reset of composition,
// and the object-list operations of the desegmentation entries.
#pragma once

#include "database/database.h"

// Junction processing (owner selection, conversion to extended integers, exact junctions
// ending with the conversion of closed arcs), once per database; a second call, or one on
// a database already converted, ends the job. The database stays bound afterwards.
VrDatabase* VrProcessJunctions(VrDatabase* db);

// Line-like arcs of at most 10 points are absorbed: one whose two ends meet at one
// junction goes into it, and a pair of them joining the same two blobs goes with the
// blobs merged into one. The junctions' point counts grow by point count x width of what
// they take in (at most 32767). vrDbAbsorbShortLinks binds the database for the pass.
void vrDbAbsorbShortLinks(VrDatabase* db);
void V_Absorb_short_links();
void V_Absorb_loop_link(V_Record* piece, V_Record* junction);
void V_Absorb_link_pair(V_Record* piece, V_Record* second, V_Record* first_junction, V_Record* second_junction);

// 1 when the database holds a composed line, arc or circle (owned ones included).
int vrDbHasComposed(VrDatabase* db);
// Undoes composition object by object, each as if it were alone; 0 when there was nothing
// composed.
int vrDbResetDesegmentation(VrDatabase* db);
// 1 when every chain of the object is empty; a null object is logged and counts as empty.
int vrVrObjectEmpty(V_Record* object);
// Unlinks the first object and frees the object record alone (its chains stay).
void vrDbRemoveFirstObject(VrDatabase* db);
