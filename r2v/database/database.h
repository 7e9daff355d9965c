// The result database handle, and the topology references between records: the link
// positions of junctions (with the continue records of large blobs), the owner slots of
// pieces, the member lists of polylines and linestyles, the points of curves, and the basic
// line type of a record.
//
// Broken invariants (a position or record type a caller must never pass) end the job
// through Err_Rtn with internal error 58.
#pragma once

#include <cstdint>
#include <vector>

#include "r2v/r2vmode.h"
#include "database/engine_context.h"
#include "database/records.h"

struct VrObject;  // a grabbed raster object

struct VrDatabase {
  R2vMode mode;
  V_Record* objects;  // head of the object list
  VrObject* secondary;
  std::uint16_t xmin, ymin, xmax, ymax;  // window of the grabbed object set, pixels
  std::int32_t junctions_processed;
  std::int32_t extended;
  std::int32_t pass_flags[13];
};

struct VrResultPair {
  VrDatabase* first;
  VrDatabase* second;
};

VrDatabase* vrCreateVrDatabaseHandle();
// Puts the object in front of the handle's object list; the module state is untouched.
void vrDbAddObject(V_Record* object, VrDatabase* db);
// Binds the database and opens a scan over the masked types, owned records skipped.
void vrDbScanStart(VrDatabase* db, std::uint16_t type_mask);
V_Record* vrDbScanNext();
void vrDbScanEnd();
// Frees every object with the records of all its chains, the secondary list of grabbed
// objects, then the handle. The engine no longer points into a freed database: its first
// object, current object and scan are cleared where they name one of its objects.
void vrFreeVrDatabase(VrDatabase* db);

// Binds a database (first object and a fresh scan) for a stage and, when the scope ends,
// also by a failure unwinding through it, hands the object list back to the handle and
// restores the previous binding (first object, current object, scan).
class VrDatabaseBinding {
 public:
  explicit VrDatabaseBinding(VrDatabase* db);
  VrDatabaseBinding(const VrDatabaseBinding&) = delete;
  VrDatabaseBinding& operator=(const VrDatabaseBinding&) = delete;
  ~VrDatabaseBinding();

 private:
  VrDatabase* db_;
  V_Record* first_;
  V_Record* current_;
  VrScanState scan_;
};
void vrFreeVrResults(VrResultPair* results);

// --- Junction positions ---------------------------------------------------------------

V_Record* V_Get_topo_ref(V_Record* junction, std::int16_t i);
// Positions are looked up from where the last lookup ended when that is safe; whatever frees a
// blob's continue records (or reuses a record as a blob) calls this first.
void V_Forget_slot_hint();
void V_Set_topo_ref(V_Record* junction, std::int16_t i, V_Record* link);
void V_Add_topo_ref(V_Record* blob, V_Record* link);
void V_Expand_blob_record(V_Record* blob);
void V_Replace_topo_references(V_Record* junction, V_Record* old_link, V_Record* new_link);
void V_Replace_first_topo_reference(V_Record* junction, V_Record* old_link, V_Record* new_link);
void V_Remove_topo_references(V_Record* blob, V_Record* link);
int V_Junction_references_record(V_Record* junction, V_Record* record);
V_Record* V_Node_to_blob(V_Record* node);

// --- Owners ---------------------------------------------------------------------------

int V_Is_owner(V_Record* piece, V_Record* candidate);
void V_Remove_owner(V_Record* piece, V_Record* owner);
int V_Owner_listed_twice(V_Record* record, V_Record* junction);
int V_Share_end_junction(V_Record* a, V_Record* b);

// --- Deleting records others may name -------------------------------------------------

// Frees records already taken out of their chains (V_Take_record_out) once no record of the
// database names them any more: one sweep drops them from every junction's list, from the
// junction ends, owner slots and continuations of the links, and from the crossovers' blobs.
// Whatever deletes records that junctions or links may still name (a dropped composition, a
// junction left between two ends of one run) deletes them through this, so that no later pass
// reads a freed record through a reference nobody cleared.
void V_Free_records_named_nowhere(std::vector<V_Record*>& records);

// --- Member lists (n counts from 0 and is not checked against the member count) -------

V_Record* V_Get_polyline_member(V_Record* polyline, int n);
V_Record* V_Get_polyline_member_from_end(V_Record* polyline, int n);
V_Record* V_Get_linestyle_member(V_Record* linestyle, int n);
V_Record* V_Get_linestyle_member_from_end(V_Record* linestyle, int n);
std::uint32_t V_Get_member_direction(V_Record* polyline, int n);
std::uint32_t V_Get_member_direction_from_end(V_Record* polyline, int n);

// --- Curve points (pixel form) --------------------------------------------------------

V_Points* V_Get_lnpoints_block(V_Record* curve, int b);
// The packed point k (x low, y high 16 bits), counted from the start or from the end.
std::uint32_t V_Get_lnpoints_pnt(V_Record* curve, std::int16_t k, int from_start);
void V_Set_lnpoints_pnt(V_Record* curve, std::int16_t k, int from_start, std::uint32_t point);

// 1 for types 1, 2, 5, 7; 6 for 3, 6, 8, 10; 9 for 4, 9, 13, 14.
int V_Get_basic_line_type(V_Record* record);

// --- Junction merging, link absorption and desegmentation reset (pixel form) ----------

// Merges junction b into junction a (nodes become blobs first) and deletes b: links,
// continue records, the junction pointers of the links (a curve's member lines, other
// links' owners), the larger width, the mean centre, the summed weight (at most 32767)
// and the shape lists (converted to the second sort when only one list is of it).
void Merge_junction_records(V_Record* a, V_Record* b);
// Absorbs link r into its start junction: its owners that share both its ends are
// dropped (unlinked and queued for Purge_deleted_owners), owners that share one end move
// that end to r's other junction, the two junctions merge and r is deleted.
void Reconcile_owner_ends(V_Record* r);
// Removes the owners dropped by Reconcile_owner_ends from every owner slot of the records
// of types 1 to 3 and frees them. Every pass that absorbs links ends with it.
void Purge_deleted_owners();
// Unlinks a composed record and queues it for Purge_deleted_owners (once).
void Queue_deleted_owner(V_Record* owner);
// Undoes the composition of the current object: junctions refer to the composed records,
// pieces outside any polyline or linestyle go, composed types become basic types again.
void Reset_desegmentation();
// Every record of type `from` loses its work word and working flags (and its owned flags
// when no polyline or linestyle holds it); then the chains move to type `to`.
void Retype_records(std::int16_t from, std::int16_t to);
