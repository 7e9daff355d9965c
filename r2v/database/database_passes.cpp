/*
 * Runs passes over a whole result database: one-time junction processing, absorption of short
 * pieces into junctions, undoing composition, and small operations on the object list. The record
 * routines used by the passes take no database argument but work on the bound one, meaning the
 * anchor's first object and the current object. Junction processing leaves its database bound,
 * while the absorption and reset entries put the earlier binding back through a scope guard.
 * Absorption detaches pieces from their junctions, adds their weight there, and deletes them last.
 */
#include "database/database_passes.h"

#include <algorithm>

#include "jobs/error_log.h"
#include "junctions/junctions.h"

namespace {

constexpr char kSource[] = "vrdbutil.cpp";
// Inclusive limit: a piece of 10 points can be absorbed, one of 11 is left alone.
constexpr int kShortPiece = 10;
// A first blob with 50 links or more is not searched for a partner, which keeps the inner loop of
// V_Absorb_short_links short.
constexpr int kPairLinkLimit = 50;
constexpr int kMaxJunctionCount = 32767;

// Makes a database's objects the database in use for a scope, then restores the binding.
class Bind {
 public:
  // The old binding is read in the initialiser list, before the body overwrites it.
  explicit Bind(VrDatabase* db) : first_(V_Get_object_anchor()->next), current_(V_Get_current_object()) {
    V_Set_first_object(db->objects);
    V_Set_current_object(db->objects);
  }
  // A copy would restore the same old binding a second time, at the end of its own scope.
  Bind(const Bind&) = delete;
  Bind& operator=(const Bind&) = delete;
  ~Bind() {
    V_Set_first_object(first_);
    V_Set_current_object(current_);
  }

 private:
  V_Record* first_;
  V_Record* current_;
};

int Points(const V_Record* r) { return r->u.link.pntlength; }

// The sum is formed and capped in 64 bits before it is narrowed: 32000 points plus a weight of
// 1000 gives 32767.
void AddWeight(V_Record* junction, std::int64_t weight) {
  junction->u.blob.pntlength =
      static_cast<std::uint16_t>(std::min<std::int64_t>(junction->u.blob.pntlength + weight, kMaxJunctionCount));
}

std::int64_t Weight(const V_Record* piece) { return static_cast<std::int64_t>(Points(piece)) * piece->u.link.width; }

}  // namespace

VrDatabase* VrProcessJunctions(VrDatabase* db) {
  // Both guards come before the first change, so a refused call leaves the flags and the binding
  // as they were.
  if (db->junctions_processed != 0) {
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_OTHER, "VR - VrProcessJunctions: Junction processing already done",
            nullptr, 0);
  }
  if (db->extended != 0) {
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_OTHER,
            "VR - VrProcessJunctions: Database already converted to extended integer", nullptr, 0);
  }
  // The flags are set before the work starts, so a database whose processing was interrupted is
  // refused as well.
  db->junctions_processed = 1;
  db->extended = 1;
  V_Set_first_object(db->objects);
  V_Set_current_object(db->objects);
  // Owners are selected before the conversion, and the junctions are worked out on extended
  // integers after it.
  Select_dominant_owners();
  Convert_db_to_extended_integer();
  // The whole junction processing, not only its closing step (arcs whose ends meet become
  // lines): without it the links handed out stop where their strokes were traced, short of
  // or beyond their junctions.
  Process_junctions();
  return db;
}

void vrDbAbsorbShortLinks(VrDatabase* db) {
  Bind bind(db);
  V_Absorb_short_links();
}

void V_Absorb_short_links() {
  V_Scan_start(1u << V_LINE_ARC, 0);
  while (V_Record* p = V_Scan_next()) {
    if (Points(p) > kShortPiece) continue;
    V_Record* j1 = p->u.link.start_junction;
    V_Record* j2 = p->u.link.end_junction;
    if (j1 == nullptr || j2 == nullptr) continue;
    if (j1 == j2) {
      V_Absorb_loop_link(p, j1);
      continue;
    }
    // Merging needs a blob at both ends; unlike the loop case, a node is not converted here.
    if (V_Type(j1) != V_BLOB || V_Type(j2) != V_BLOB || j1->u.blob.nlinks >= kPairLinkLimit) continue;
    for (std::int16_t i = 0; i < j1->u.blob.nlinks; ++i) {
      V_Record* q = V_Get_topo_ref(j1, i);
      if (q == nullptr) break;
      if (q == p || Points(q) > kShortPiece) continue;
      const V_Record* qs = q->u.link.start_junction;
      const V_Record* qe = q->u.link.end_junction;
      // Both directions count, as the two arcs may have been traced opposite ways.
      if ((qs == j1 && qe == j2) || (qs == j2 && qe == j1)) {
        V_Absorb_link_pair(p, q, j1, j2);
        // The search must stop here: p and q are deleted and the link list behind index i has
        // changed.
        break;
      }
    }
  }
  V_Scan_end();
}

void V_Absorb_loop_link(V_Record* piece, V_Record* junction) {
  // A node's links are fixed slots; as a blob it can give the piece up.
  if (V_Type(junction) == V_NODE) V_Node_to_blob(junction);
  V_Remove_topo_references(junction, piece);
  AddWeight(junction, Weight(piece));
  V_Delete_record(piece);
}

// Both pieces leave both junctions before the merge, so the merged junction takes over no
// reference to a record about to be deleted. Weights are read while the pieces still exist: two
// pieces of 5 points and width 2 add 20.
void V_Absorb_link_pair(V_Record* piece, V_Record* second, V_Record* first_junction, V_Record* second_junction) {
  V_Remove_topo_references(first_junction, piece);
  V_Remove_topo_references(second_junction, piece);
  V_Remove_topo_references(first_junction, second);
  V_Remove_topo_references(second_junction, second);
  AddWeight(first_junction, Weight(piece) + Weight(second));
  Merge_junction_records(first_junction, second_junction);
  V_Delete_record(piece);
  V_Delete_record(second);
}

int vrDbHasComposed(VrDatabase* db) {
  if (db->objects == nullptr) return 0;
  V_Record* first = V_Get_object_anchor()->next;
  V_Set_first_object(db->objects);
  // A scan state of its own keeps a scan that the caller has open in the shared state undisturbed.
  VrScanState scan{};
  V_Scan_start(scan, (1u << V_COMPOSED_LINE) | (1u << V_COMPOSED_ARC) | (1u << V_COMPOSED_CIRCLE), 0);
  const bool found = V_Scan_next(scan) != nullptr;
  V_Scan_end(scan);
  V_Set_first_object(first);
  return found ? 1 : 0;
}

int vrDbResetDesegmentation(VrDatabase* db) {
  if (vrDbHasComposed(db) == 0) return 0;
  // Without the guard the binding would be left on the local copy made in the loop.
  Bind bind(db);
  for (V_Record* o = db->objects; o != nullptr; o = o->next) {
    V_Record alone = *o;
    alone.prev = alone.next = nullptr;
    V_Set_first_object(&alone);
    V_Set_current_object(&alone);
    Reset_desegmentation();
    // The neighbours were cleared for the pass; writing the copy back without them would cut the
    // object list.
    alone.prev = o->prev;
    alone.next = o->next;
    *o = alone;
  }
  return 1;
}

int vrVrObjectEmpty(V_Record* object) {
  if (object == nullptr) {
    Err_Log(kSource, __LINE__, ERR_WARNING, ERR_OTHER, "vrVrObjectEmpty", nullptr, 0);
    return 1;
  }
  for (V_Record* head : object->u.object.chain) {
    if (head != nullptr) return 0;
  }
  return 1;
}

// The chain heads go with the freed record, so a caller that still needs the chains must have
// taken them beforehand.
void vrDbRemoveFirstObject(VrDatabase* db) {
  V_Record* first = db->objects;
  if (first == nullptr) return;
  db->objects = first->next;
  if (db->objects != nullptr) db->objects->prev = nullptr;
  V_Free_record(first);
}
