#include "finish/owner_cleanup.h"

#include "database/engine_context.h"
#include "database/database.h"
#include "junctions/junction_utilities.h"
#include "database/records.h"

namespace {

bool SamePoint(VrPoint a, VrPoint b) { return a.x == b.x && a.y == b.y; }

int OwnerCount(const V_Record* r) {
  int n = 0;
  while (n < V_PIXEL_OWNERS && r->u.link.owner[n] != nullptr) ++n;
  return n;
}

// Owners with exactly the record's end points (either way round) are dropped and queued for
// deletion.
void RemoveDuplicateOwners(V_Record* r) {
  const VrPoint rs = V_Start_point(r, false), re = V_End_point(r, false);
  for (int i = 0; i < V_PIXEL_OWNERS && r->u.link.owner[i] != nullptr;) {
    V_Record* o = r->u.link.owner[i];
    const VrPoint os = V_Start_point(o, false), oe = V_End_point(o, false);
    if (!(SamePoint(os, rs) && SamePoint(oe, re)) && !(SamePoint(os, re) && SamePoint(oe, rs))) {
      ++i;
      continue;
    }
    V_Remove_owner(r, o);
    Queue_deleted_owner(o);
    if (r->u.link.owner[0] == nullptr) {
      r->type = static_cast<std::uint16_t>(r->type & ~V_OWNED_MASK);
      return;
    }
  }
}

V_Record* AsBlob(V_Record* j) {
  if (V_Type(j) == V_NODE) vrjunc::Node_to_blob_in_scan_object(j);
  return j;
}

// A link closing on its junction is taken out; owners that ended on it take the point of
// another of their links at the junction.
void RemoveClosedLink(V_Record* r) {
  V_Record* j = r->u.link.start_junction;
  const VrPoint rs = V_Start_point(r, false), re = V_End_point(r, false);
  for (int i = 0; i < V_PIXEL_OWNERS && r->u.link.owner[i] != nullptr; ++i) {
    V_Record* o = r->u.link.owner[i];
    const VrPoint os = V_Start_point(o, false), oe = V_End_point(o, false);
    bool at_start;
    if (SamePoint(os, rs) || SamePoint(os, re)) {
      at_start = true;
    } else if (SamePoint(oe, rs) || SamePoint(oe, re)) {
      at_start = false;
    } else {
      continue;
    }
    for (std::int16_t k = 0;; ++k) {
      V_Record* q = V_Get_topo_ref(j, k);
      if (q == nullptr) break;
      if (q == r || V_Type(q) == V_CROSSOVER) continue;
      if (q->u.link.start_junction == q->u.link.end_junction || !V_Is_owner(q, o)) continue;
      const VrPoint at = q->u.link.start_junction == j ? V_Start_point(q, false) : V_End_point(q, false);
      if (at_start) {
        V_Set_start_point(o, at.x, at.y);
      } else {
        V_Set_end_point(o, at.x, at.y);
      }
    }
  }
  V_Remove_topo_references(AsBlob(j), r);
  V_Delete_record(r);
}

std::int16_t BasicType(int composed) {
  switch (composed) {
    case V_COMPOSED_LINE: return V_LINE;
    case V_COMPOSED_LINE_ARC: return V_LINE_ARC;
    case V_COMPOSED_ARC: return V_ARC;
    default: return V_CIRCLE;
  }
}

// A composed record closing on a junction none of whose links it owns becomes basic and a
// link of the junction at both its ends.
void Reopen(V_Record* c) {
  V_Record* j = c->u.link.start_junction;
  for (std::int16_t k = 0;; ++k) {
    V_Record* q = V_Get_topo_ref(j, k);
    if (q == nullptr) break;
    if (V_Type(q) != V_CROSSOVER && V_Is_owner(q, c)) return;
  }
  vrjunc::Change_type_in_scan_object(c, BasicType(V_Type(c)));
  AsBlob(j);
  vrjunc::Add_ref(j, c);
  vrjunc::Add_ref(j, c);
}

}  // namespace

// The deleted owners are queued on a chain through the records themselves, not in a list of
// fixed size: there is nothing to allocate (so no out-of-memory exit here) and no deletion goes
// unlisted, so no owner slot is left naming a freed record however many owners one call deletes.
void Merge_adjacent_blobs() {
  V_Scan_start(1u << V_LINE, 0);
  while (V_Record* r = V_Scan_next()) {
    if (OwnerCount(r) < 2) continue;
    RemoveDuplicateOwners(r);
    const V_LinkPixel& l = r->u.link;
    if (OwnerCount(r) >= 2 && l.pntlength != 0 && l.width / l.pntlength >= 2 && l.start_junction != l.end_junction) {
      Reconcile_owner_ends(r);
    }
  }
  V_Scan_end();
  Purge_deleted_owners();

  V_Scan_start(0x000E, 0);
  while (V_Record* r = V_Scan_next()) {
    if (r->u.link.start_junction == r->u.link.end_junction && r->u.link.start_junction != nullptr &&
        OwnerCount(r) >= 1) {
      RemoveClosedLink(r);
    } else if (OwnerCount(r) >= 2) {
      RemoveDuplicateOwners(r);
    }
  }
  V_Scan_end();
  Purge_deleted_owners();

  V_Scan_start(V_COMPOSED_TYPES, 0);
  while (V_Record* c = V_Scan_next()) {
    if (c->u.link.start_junction != nullptr && c->u.link.start_junction == c->u.link.end_junction) Reopen(c);
  }
  V_Scan_end();
}
