/*
 * Drives the CAD desegmentation passes and records in the database's pass flags which of them were
 * asked for. The topological passes work on one object at a time, which VrWithObjectAlone makes
 * the database in use; the spatial passes work over the whole database inside VrWithSpatialHead,
 * which lends them a locational tree. Both desegmentation entries set their flags before the work
 * starts, and they warn about a repeated request but still carry it out. VrWithSpatialHead resets
 * composition first, so a spatial run does not build on what the topological passes composed.
 */
#include "desegment/cad_desegmentation.h"

#include "desegment/arrowheads.h"
#include "database/database_passes.h"
#include "desegment/arc_desegmentation.h"
#include "desegment/vector_desegmentation.h"
#include "desegment/direction_vectors.h"
#include "jobs/error_log.h"
#include "finish/owner_cleanup.h"
#include "desegment/locational_tree.h"
#include "finish/overlaps.h"
#include "objects/stage.h"

namespace {

constexpr char kSource[] = "vrcadds.cpp";
// Bit n of a type mask stands for type n: 2 + 4 + 8 gives 0x000E, and the 0x0006 of the vector
// passes selects types 1 and 2.
constexpr std::uint16_t kBasicTypes = 0x000E;  // 1, 2, 3
constexpr std::int16_t kDesegLimit = 256;

void Warn(const char* text) { Err_Log(kSource, __LINE__, ERR_WARNING, ERR_OTHER, text, nullptr, 0); }
void Fatal(const char* text) { Err_Log(kSource, __LINE__, ERR_FATAL, ERR_OTHER, text, nullptr, 0); }

// The database bound with its first object as first and current object.
class BindFirst {
 public:
  // The binding is a member, so it is in place before this body sets the current object. Callers
  // test db->objects for null first.
  explicit BindFirst(VrDatabase* db) : binding_(db) { V_Set_current_object(db->objects); }

 private:
  VrDatabaseBinding binding_;
};

void TopoPasses(const vrRecogParam* param) {
  if (param->Type != 1) Fatal("VR - VrCadTopoDesegObject: Recognition parameter structure not of CAD type");
  if (param->DesegVec == 0 && param->DesegArc == 0) {
    Warn("VR - VrCadTopoDesegObject: Neither DesegVec nor DesegArc set in recognition parameter structure");
  }
  // Every requested pass runs with 10 and 3 before any runs with 2 and 1, so the second sweep
  // meets the owners and marks the first one left.
  static constexpr std::int16_t kSweeps[2][2] = {{10, 3}, {2, 1}};
  for (const auto& sweep : kSweeps) {
    Set_deseg_limit(kDesegLimit);
    if (param->DesegVec != 0) Deseg_vectors_pass(V_LINE, 0x0006, 0, sweep[0], sweep[1], 0);
    if (param->DesegArc != 0) {
      Deseg_type_pass(V_ARC, kBasicTypes, 0, sweep[0], sweep[1]);
      Deseg_type_pass(V_LINE_ARC, kBasicTypes, 0, sweep[0], sweep[1]);
    }
  }
  // Done before the covered compositions are looked for, so that they are judged without the
  // composed lines that do not stay.
  if (param->DesegArc != 0 && param->DesegVec == 0) vrCadDropComposedVectors();
  // Besides the sweeps: of two compositions over the same pieces (a second sweep or the other
  // way round a hole in the stroke) one is dropped, else the stroke is handed out twice.
  Drop_covered_compositions();
  V_Clear_work_flags(kBasicTypes);
  Merge_adjacent_blobs();
  Remove_closed_links();
}

void SpatialPasses(VrDatabase*, const vrRecogParam* param) {
  const std::int16_t gap = param->SpatialGap;
  Set_deseg_limit(kDesegLimit);
  if (param->DesegVec != 0) Deseg_vectors_pass(V_LINE, 0x0006, gap, 20, 5, 0);
  if (param->DesegArc != 0) {
    Deseg_type_pass(V_ARC, kBasicTypes, gap, 20, 5);
    Deseg_type_pass(V_LINE_ARC, kBasicTypes, gap, 20, 5);
    // The arc grower takes no run length or count: its runs are triples of short lines grown
    // through windows of the gap.
    if (gap > 0) Spatial_deseg_arcs(gap);
  }
}

}  // namespace

void VrWithObjectAlone(V_Record* object, void (*f)(const vrRecogParam*), const vrRecogParam* param) {
  V_Record* saved_first = V_Get_object_anchor()->next;
  V_Record* saved_current = V_Get_current_object();
  V_Record alone = *object;
  alone.prev = alone.next = nullptr;
  VrScopeGuard back([&] {
    // The copy was cut from the list, and the assignment below overwrites the whole record, so the
    // links still held by the original go into the copy first. Otherwise the object would come
    // back with null links and the loop in VrCadTopoDeseg would stop after it.
    alone.prev = object->prev;
    alone.next = object->next;
    *object = alone;
    // Until this is done the database in use names a local variable, which is gone once the
    // function returns.
    V_Set_first_object(saved_first);
    V_Set_current_object(saved_current);
  });
  V_Set_first_object(&alone);
  V_Set_current_object(&alone);
  f(param);
}

void VrWithSpatialHead(VrDatabase* db, bool wide, std::uint16_t clear_mask, void (*f)(VrDatabase*, const vrRecogParam*),
                       const vrRecogParam* param) {
  vrDbResetDesegmentation(db);
  {
    VrDatabaseBinding binding(db);
    V_Record* head = V_Create_object();
    V_Set_current_object(head);
    Locational_tree* tree = wide ? Build_locational_tree_wide(db->xmin, db->ymin, db->xmax, db->ymax)
                                 : Build_locational_tree(db->xmin, db->ymin, db->xmax, db->ymax);
    // Declared after the binding, so it runs before the binding is released, also when f fails.
    // Destroying the tree also unsets it as the current tree and closes a polygon read still open
    // on it.
    VrScopeGuard destroy([&] { Destroy_locational_tree(tree); });
    Set_locational_tree(tree);
    f(db, param);
    V_Clear_work_flags(clear_mask);
  }
  if (vrVrObjectEmpty(db->objects) != 0) vrDbRemoveFirstObject(db);
}

VrDatabase* VrCadTopoDeseg(VrDatabase* db, const vrRecogParam* param) {
  if (param->Type != 1) Fatal("VR - VrCadTopoDeseg: Recognition parameter structure not of CAD type");
  const bool vec = param->DesegVec != 0, arc = param->DesegArc != 0;
  // Vectors count as done when an earlier call marked them, so arcs may follow in a call of their
  // own without this warning.
  if (!vec && db->pass_flags[VR_PASS_CAD_TOPO_VECTORS] == 0 && arc) {
    Warn("VR - VrCadTopoDeseg: Attempting to deseg arcs without desegmenting vectors");
  }
  if (!vec && !arc) Warn("VR - VrCadTopoDeseg: Neither DesegVec set nor DesegArc set");
  if (vec && db->pass_flags[VR_PASS_CAD_TOPO_VECTORS] != 0) {
    Warn("VR - VrCadTopoDeseg: DesegVec set when DesegVec already done");
  }
  if (arc && db->pass_flags[VR_PASS_CAD_TOPO_ARCS] != 0) {
    Warn("VR - VrCadTopoDeseg: DesegArc set when DesegArc already done");
  }
  // Set only after the tests above, which would otherwise report a first request as a repeat.
  if (vec) db->pass_flags[VR_PASS_CAD_TOPO_VECTORS] = 1;
  if (arc) db->pass_flags[VR_PASS_CAD_TOPO_ARCS] = 1;
  for (V_Record* o = db->objects; o != nullptr; o = o->next) VrCadTopoDesegObject(o, param);
  return db;
}

void VrCadTopoDesegObject(V_Record* object, const vrRecogParam* param) { VrWithObjectAlone(object, TopoPasses, param); }

void vrCadDropComposedVectors() {
  // The 0 lets owned records through, where Reclassify_arcs passes 1 to get unowned ones; owned
  // pieces are the ones wanted here.
  V_Scan_start((1u << V_LINE) | (1u << V_LINE_ARC), 0);
  while (V_Record* r = V_Scan_next()) {
    if (!V_Is_owned(r)) continue;
    V_Record** owners = r->u.link.owner;
    // Owners that stay move down over the dropped ones: slots that begin with a composed line and
    // an arc then begin with the arc, kept is 1, and the slots from there on are nulled.
    int kept = 0;
    for (int i = 0; i < V_PIXEL_OWNERS; ++i) {
      V_Record* o = owners[i];
      if (o != nullptr && V_Type(o) != V_COMPOSED_LINE) owners[kept++] = o;
    }
    for (int i = kept; i < V_PIXEL_OWNERS; ++i) owners[i] = nullptr;
    // An owner left: the piece keeps the mark the composing passes set (bit 10), else it would
    // be handed out beside its composed owner; none left: both marks go, so that the piece is
    // handed out again instead of being lost with the dropped line.
    r->type &= static_cast<std::uint16_t>(~(kept > 0 ? V_OWNED_MASK & ~V_OWNED : V_OWNED_MASK));
  }
  V_Scan_end();
  // Comes last, once no line or line-like arc has an owner slot naming a composed line; deleting
  // earlier would leave the scan reading freed owners.
  V_Delete_chain(V_COMPOSED_LINE);
}

VrDatabase* vrCadReclassifyArcs(VrDatabase* db, const vrRecogParam*) {
  db->pass_flags[VR_PASS_CAD_ARCS_RECLASSIFIED] = 1;
  if (db->objects != nullptr) {
    BindFirst bind(db);
    Reclassify_arcs();
  }
  return db;
}

VrDatabase* vrCadResolveBlobJunctions(VrDatabase* db, const vrRecogParam* param) {
  // Returns before the flag is set, so a database whose junctions were left alone is not marked as
  // resolved.
  if (param->BlobJunctions == 0) return db;
  db->pass_flags[VR_PASS_CAD_BLOB_JUNCTIONS] = 1;
  if (db->objects != nullptr) {
    BindFirst bind(db);
    Resolve_blob_junctions();
  }
  return db;
}

VrDatabase* VrCadSpatialDeseg(VrDatabase* db, const vrRecogParam* param) {
  if (param->Type != 1) Fatal("VR - VrCadSpatialDeseg: Recognition parameter structure not of CAD type");
  const bool vec = param->DesegVec != 0, arc = param->DesegArc != 0;
  if (!vec && !arc) Warn("VR - VrCadSpatialDeseg: Neither DesegVec nor DesegArc set");
  if (vec && db->pass_flags[VR_PASS_CAD_SPATIAL_VECTORS] != 0) {
    Warn("VR - VrCadSpatialDeseg: DesegVec set and DesegVec already done");
  }
  if (arc && db->pass_flags[VR_PASS_CAD_SPATIAL_ARCS] != 0) {
    Warn("VR - VrCadSpatialDeseg: DesegArc set and DesegArc already done");
  }
  if (vec) db->pass_flags[VR_PASS_CAD_SPATIAL_VECTORS] = 1;
  if (arc) db->pass_flags[VR_PASS_CAD_SPATIAL_ARCS] = 1;
  // Reached even when neither kind was requested, and the reset of earlier composition then still
  // happens.
  VrWithSpatialHead(db, false, kBasicTypes, SpatialPasses, param);
  return db;
}
