/*
 * Supplies the low-level access that other engine code uses on result databases: object lists,
 * junction links, owners, member lists and curve points. Freeing, scanning and binding a database
 * all work through the one global context, so these keep its pointers in step with the database in
 * use. Junction code treats inline links and chained continue records as one run of numbered
 * positions, with the used ones packed at the front. Owner slots are packed the same way, and
 * several walks stop at the first null. Indexes that cannot be stored to or read end the job
 * through Err_Rtn.
 */
#include "vrdbutil.h"

#include "blockpool.h"
#include "vrerrrtn.h"
#include "vrobjgb.h"

namespace {

constexpr char kSource[] = "vrdbutil.cpp";
constexpr int kTopologyError = 58;

// The slot of blob position i, or null beyond the allocated continue records.
V_Record** BlobSlot(V_Record* blob, int i) {
  // Positions past the inline links are split into a record and an entry: V_BLOB_INLINE_LINKS +
  // V_CONTINUE_LINKS gives block 1, entry 0, the start of the second continue record. The chain is
  // walked from its head on each call.
  if (i < 0) return nullptr;
  if (i < V_BLOB_INLINE_LINKS) return &blob->u.blob.link[i];
  int block = (i - V_BLOB_INLINE_LINKS) / V_CONTINUE_LINKS;
  V_Continue* cont = blob->u.blob.cont;
  while (cont != nullptr && block-- > 0) cont = cont->next;
  return cont != nullptr ? &cont->link[(i - V_BLOB_INLINE_LINKS) % V_CONTINUE_LINKS] : nullptr;
}

// The slots of a blob in position order, walking the continue chain once.
class BlobSlots {
 public:
  explicit BlobSlots(V_Record* blob) : blob_(blob) {}
  // The next slot, or null beyond the allocated continue records.
  V_Record** Next() {
    const int i = index_++;
    if (i < V_BLOB_INLINE_LINKS) return &blob_->u.blob.link[i];
    const int k = (i - V_BLOB_INLINE_LINKS) % V_CONTINUE_LINKS;
    // The chain moves on only when k is 0, so positions must be taken one after another. Position
    // V_BLOB_INLINE_LINKS picks up the chain's head; once the chain has run out, cont_ stays null
    // and so do all later results.
    if (k == 0) cont_ = i == V_BLOB_INLINE_LINKS ? blob_->u.blob.cont : (cont_ != nullptr ? cont_->next : nullptr);
    return cont_ != nullptr ? &cont_->link[k] : nullptr;
  }

 private:
  V_Record* blob_;
  V_Continue* cont_ = nullptr;
  int index_ = 0;
};

// Continue records a blob with n links holds.
int ContinueRecordsFor(int n) {
  // Rounds up: one link beyond the inline ones already needs a whole record, and V_CONTINUE_LINKS
  // + 1 beyond them need two.
  return n > V_BLOB_INLINE_LINKS ? (n - V_BLOB_INLINE_LINKS + V_CONTINUE_LINKS - 1) / V_CONTINUE_LINKS : 0;
}

// The pixel-form owner slots (a crossover keeps them in its own layout).
V_Record** PixelOwners(V_Record* r) { return V_Type(r) == V_CROSSOVER ? r->u.cross.owner : r->u.link.owner; }

// Calls visit(slot) for the positions of a junction from 0 up to the first null; visit
// returns false to stop. Other record types end the job with the given text.
template <typename Visit>
void ForEachPosition(V_Record* junction, const char* error, Visit visit) {
  // The visitor gets the slot by reference, so it can overwrite the link in place. The walk
  // ignores nlinks and relies on null to mark the end, which is why unused positions have to be
  // null.
  if (V_Type(junction) == V_NODE) {
    for (V_Record*& slot : junction->u.node.link) {
      if (slot == nullptr || !visit(slot)) return;
    }
    return;
  }
  if (V_Type(junction) != V_BLOB) Err_Rtn(error, kTopologyError);
  for (int i = 0;; ++i) {
    V_Record** slot = BlobSlot(junction, i);
    if (slot == nullptr || *slot == nullptr || !visit(*slot)) return;
  }
}

void FreeContinueChain(V_Continue* cont) {
  while (cont != nullptr) {
    V_Continue* next = cont->next;
    V_Free(cont);
    cont = next;
  }
}

V_Listlink* MemberAt(V_Record* list_owner, int n, bool from_end) {
  V_Listlink* link = V_Members(list_owner).first;
  if (link == nullptr) return nullptr;
  // The first link's prev is the last link, so counting from the end starts there: n = 0 gives the
  // last member, n = 1 the one before it.
  if (from_end) link = link->prev;
  while (n-- > 0 && link != nullptr) link = from_end ? link->prev : link->next;
  return link;
}

// The list links of a polyline's or linestyle's member list.
void FreeMemberList(V_Record* list_owner) {
  V_Listlink* first = V_Members(list_owner).first;
  if (first == nullptr) return;
  // The first link is freed last because the walk compares against it to notice that a ring has
  // closed; a list ending in null stops as well. Clearing the header afterwards leaves no pointer
  // to freed links.
  for (V_Listlink* link = first->next; link != nullptr && link != first;) {
    V_Listlink* next = link->next;
    V_Free(link);
    link = next;
  }
  V_Free(first);
  V_Members(list_owner) = {};
}

V_Points*& CurveBlocks(V_Record* curve) {
  return V_Is_extended(curve) ? curve->u.xlink.geom.curve.points : curve->u.link.geom.curve.points;
}
std::int32_t CurvePointCount(V_Record* curve) {
  return V_Is_extended(curve) ? curve->u.xlink.geom.curve.npoints : curve->u.link.geom.curve.npoints;
}

// The slot of curve point k, or null when the index lies outside the point blocks.
std::uint32_t* CurvePoint(V_Record* curve, int k, int from_start) {
  // Counting from the end in a curve of 10 points, k = 0 gives index 9 and k = 2 gives index 7; k
  // = 10 gives -1 and so null. Upwards, the limit is the allocated blocks and not the point count.
  const int index = from_start ? k : CurvePointCount(curve) - k - 1;
  if (index < 0) return nullptr;
  V_Points* block = V_Get_lnpoints_block(curve, index / V_CURVE_BLOCK_POINTS);
  return block != nullptr ? &block->pnt[index % V_CURVE_BLOCK_POINTS] : nullptr;
}

}  // namespace

// --- Database handle --------------------------------------------------------------------

VrDatabase* vrCreateVrDatabaseHandle() {
  auto* db = static_cast<VrDatabase*>(V_Calloc(1, sizeof(VrDatabase)));
  if (db == nullptr) {
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, "vrCreateVrDatabaseHandle() - out of memory", nullptr, 0);
  }
  return db;
}

// Pushes the object at the head, so the list runs from the newest object to the oldest. The
// object's own prev and next are overwritten, so it must not still be in another list.
void vrDbAddObject(V_Record* object, VrDatabase* db) {
  object->prev = nullptr;
  object->next = db->objects;
  if (db->objects != nullptr) db->objects->prev = object;
  db->objects = object;
}

// Makes this database the one in use in the global context, which is how vrDbScanNext can do
// without a handle. The context holds a single scan state, so scans of two databases cannot be
// interleaved.
void vrDbScanStart(VrDatabase* db, std::uint16_t type_mask) {
  V_Set_first_object(db->objects);
  V_Scan_start(type_mask, 1);
}

V_Record* vrDbScanNext() { return V_Scan_next(); }
void vrDbScanEnd() { V_Scan_end(); }

void vrFreeVrDatabase(VrDatabase* db) {
  if (db == nullptr) return;
  VrEngineContext& context = VrContext();
  for (V_Record* object = db->objects; object != nullptr;) {
    V_Record* next = object->next;
    // Context pointers to this object are dropped before it is freed, so the engine does not go on
    // using a deleted object or scan.
    if (context.anchor.next == object) context.anchor.next = nullptr;
    if (context.current_object == object) context.current_object = nullptr;
    if (context.scan.object == object) V_Scan_end();
    for (std::int16_t type = 0; type < V_OBJECT_CHAINS; ++type) {
      // Member lists hang off the polyline and linestyle records, so they have to go before
      // V_Free_chain takes the records that lead to them.
      if (type == V_POLYLINE || type == V_LINESTYLE) {
        for (V_Record* r = object->u.object.chain[type]; r != nullptr; r = r->next) FreeMemberList(r);
      }
      V_Free_chain(object, type);
    }
    V_Free(object);
    object = next;
  }
  VrFreeObjectList(db->secondary);
  V_Free(db);
}

// Switches the engine to db for the lifetime of this object, starting with no open scan. The
// previous first object, current object and scan are kept for the destructor; nested bindings must
// therefore end in reverse order.
VrDatabaseBinding::VrDatabaseBinding(VrDatabase* db)
    : db_(db), first_(VrContext().anchor.next), current_(VrContext().current_object), scan_(VrContext().scan) {
  V_Set_first_object(db->objects);
  V_Scan_end();
}

VrDatabaseBinding::~VrDatabaseBinding() {
  VrEngineContext& context = VrContext();
  // The head object may have changed while the database was bound, so the context's first object
  // is written back to db before the earlier one is restored.
  db_->objects = context.anchor.next;
  context.anchor.next = first_;
  context.current_object = current_;
  context.scan = scan_;
}

void vrFreeVrResults(VrResultPair* results) {
  if (results == nullptr) return;
  vrFreeVrDatabase(results->first);
  vrFreeVrDatabase(results->second);
  V_Free(results);
}

// --- Junction positions ---------------------------------------------------------------

V_Record* V_Get_topo_ref(V_Record* junction, std::int16_t i) {
  switch (V_Type(junction)) {
    case V_BLOB: {
      // Reading is bounded by nlinks, while V_Set_topo_ref is bounded only by the allocated slots.
      // V_Add_topo_ref depends on that difference: it stores at position nlinks before raising the
      // count.
      if (i < 0 || i >= junction->u.blob.nlinks) return nullptr;
      V_Record** slot = BlobSlot(junction, i);
      return slot != nullptr ? *slot : nullptr;
    }
    case V_NODE: return i == 0 || i == 1 ? junction->u.node.link[i] : nullptr;
    default: Err_Rtn("Error: V_Get_topo_ref(): default case", kTopologyError);
  }
}

void V_Set_topo_ref(V_Record* junction, std::int16_t i, V_Record* link) {
  switch (V_Type(junction)) {
    case V_BLOB: {
      V_Record** slot = BlobSlot(junction, i);
      if (slot == nullptr) Err_Rtn("Error: V_Set_topo_ref(): position too high in blob", kTopologyError);
      *slot = link;
      return;
    }
    case V_NODE:
      if (i != 0 && i != 1) Err_Rtn("Error: V_Set_topo_ref(): position too high in node", kTopologyError);
      junction->u.node.link[i] = link;
      return;
    default: Err_Rtn("Error: V_Set_topo_ref(): default case", kTopologyError);
  }
}

void V_Add_topo_ref(V_Record* blob, V_Record* link) {
  if (V_Type(blob) != V_BLOB) Err_Rtn("Error: V_Add_topo_ref(): not a blob record", kTopologyError);
  const int n = blob->u.blob.nlinks;
  // At these counts every allocated slot is full, so a record is added first. With n =
  // V_BLOB_INLINE_LINKS the first continue record is made. This holds only while the chain is no
  // longer than nlinks needs, which V_Remove_topo_references keeps true by trimming it.
  if (n >= V_BLOB_INLINE_LINKS && (n - V_BLOB_INLINE_LINKS) % V_CONTINUE_LINKS == 0) V_Expand_blob_record(blob);
  V_Set_topo_ref(blob, static_cast<std::int16_t>(n), link);
  blob->u.blob.nlinks = static_cast<std::int16_t>(n + 1);
}

void V_Expand_blob_record(V_Record* blob) {
  auto* cont = static_cast<V_Continue*>(V_Calloc(1, sizeof(V_Continue)));
  if (cont == nullptr) {
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, "V_Expand_blob_record() - out of memory", nullptr, 0);
    return;
  }
  // Following the address of the next field lets an empty chain and a longer one be handled alike.
  // Appending at the tail keeps the numbers of existing positions.
  V_Continue** tail = &blob->u.blob.cont;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = cont;
}

void V_Replace_topo_references(V_Record* junction, V_Record* old_link, V_Record* new_link) {
  ForEachPosition(junction, "Error: V_Replace_topo_references(): default case", [&](V_Record*& slot) {
    if (slot == old_link) slot = new_link;
    return true;
  });
}

void V_Replace_first_topo_reference(V_Record* junction, V_Record* old_link, V_Record* new_link) {
  ForEachPosition(junction, "Error: V_Replace_topo_references(): default case", [&](V_Record*& slot) {
    if (slot != old_link) return true;
    slot = new_link;
    // Stops after one change, so a junction that lists old_link twice keeps its second entry.
    return false;
  });
}

void V_Remove_topo_references(V_Record* blob, V_Record* link) {
  if (V_Type(blob) != V_BLOB) Err_Rtn("Error: V_Remove_topo_references(): not a blob", kTopologyError);
  const int m = blob->u.blob.nlinks;
  // One pass with a reading and a writing cursor over the slots.
  BlobSlots read(blob), write(blob);
  // Kept links move down over removed ones: taking A out of A, B, A, C writes B and C to positions
  // 0 and 1 and gives n = 2. The writing cursor never passes the reading one, so no unread link is
  // lost.
  int n = 0;
  for (int i = 0; i < m; ++i) {
    V_Record** slot = read.Next();
    if (slot == nullptr) break;
    if (*slot == link) continue;
    *write.Next() = *slot;
    ++n;
  }
  // The writing cursor now stands at position n. The leftover positions are nulled because
  // ForEachPosition would otherwise visit stale links.
  for (int i = n; i < m; ++i) {
    V_Record** slot = write.Next();
    if (slot == nullptr) break;
    *slot = nullptr;
  }
  if (n == m) return;
  const int keep = ContinueRecordsFor(n);
  if (keep == 0) {
    FreeContinueChain(blob->u.blob.cont);
    blob->u.blob.cont = nullptr;
  } else {
    V_Continue* last = blob->u.blob.cont;
    // Steps to the last record still needed, then cuts and frees the rest of the chain.
    for (int k = 1; k < keep && last != nullptr; ++k) last = last->next;
    if (last != nullptr) {
      FreeContinueChain(last->next);
      last->next = nullptr;
    }
  }
  blob->u.blob.nlinks = static_cast<std::int16_t>(n);
}

int V_Junction_references_record(V_Record* junction, V_Record* record) {
  switch (V_Type(junction)) {
    case V_BLOB:
      for (int i = 0; i < junction->u.blob.nlinks; ++i) {
        V_Record** slot = BlobSlot(junction, i);
        if (slot != nullptr && *slot == record) return 1;
      }
      return 0;
    case V_NODE: return junction->u.node.link[0] == record || junction->u.node.link[1] == record;
    default: Err_Rtn("Error: V_Junction_references_record(): default case", kTopologyError);
  }
}

V_Record* V_Node_to_blob(V_Record* node) {
  // Both links are saved before the type change and the blob fields overwrite the record. The
  // junction stays at the same address, so pointers to it remain valid.
  V_Record* link0 = node->u.node.link[0];
  V_Record* link1 = node->u.node.link[1];
  V_Change_record_type(node, V_BLOB);
  V_Blob& blob = node->u.blob;
  blob.nelements = 0;
  blob.shapes = nullptr;
  for (V_Record*& slot : blob.link) slot = nullptr;
  blob.link[0] = link0;
  blob.link[1] = link1;
  blob.cont = nullptr;
  blob.nlinks = 2;
  return node;
}

// --- Owners ---------------------------------------------------------------------------

int V_Is_owner(V_Record* piece, V_Record* candidate) {
  // Null marks an empty owner slot, so without this test a null candidate would match an extended
  // record that has no owner.
  if (candidate == nullptr) return 0;
  if (V_Is_extended(piece)) return piece->u.xlink.owner == candidate;
  V_Record** owners = PixelOwners(piece);
  for (int i = 0; i < V_PIXEL_OWNERS && owners[i] != nullptr; ++i) {
    if (owners[i] == candidate) return 1;
  }
  return 0;
}

void V_Remove_owner(V_Record* piece, V_Record* owner) {
  if (V_Is_extended(piece)) {
    if (piece->u.xlink.owner == owner) piece->u.xlink.owner = nullptr;
    return;
  }
  V_Record** owners = PixelOwners(piece);
  for (int i = 0; i < V_PIXEL_OWNERS && owners[i] != nullptr; ++i) {
    if (owners[i] != owner) continue;
    // Later owners shift down to leave no gap, since owner walks stop at the first null: removing
    // X from X, Y leaves Y in slot 0.
    for (int j = i; j < V_PIXEL_OWNERS - 1; ++j) owners[j] = owners[j + 1];
    owners[V_PIXEL_OWNERS - 1] = nullptr;
    break;
  }
  // The owned bits go only when no owner slot is filled and no polyline owns the piece either.
  if (owners[0] == nullptr && V_Polyline_owner(piece) == nullptr) {
    piece->type = static_cast<std::uint16_t>(piece->type & ~V_OWNED_MASK);
  }
}

int V_Owner_listed_twice(V_Record* record, V_Record* junction) {
  if (V_Is_extended(record)) return 0;
  // A record that itself ends at this junction is never reported. Otherwise its appearances among
  // the owners of the junction's links are counted, and the visitor ends the walk at the second.
  if (record->u.link.start_junction == junction || record->u.link.end_junction == junction) return 0;
  int count = 0;
  ForEachPosition(junction, "Error: V_Owner_listed_twice(): default case", [&](V_Record*& link) {
    V_Record** owners = PixelOwners(link);
    for (int i = 0; i < V_PIXEL_OWNERS && owners[i] != nullptr; ++i) {
      if (owners[i] == record) ++count;
    }
    return count < 2;
  });
  return count >= 2;
}

// Reads the pixel layout directly, so both records must be in pixel form.
int V_Share_end_junction(V_Record* a, V_Record* b) {
  const V_LinkPixel& la = a->u.link;
  const V_LinkPixel& lb = b->u.link;
  return la.start_junction == lb.start_junction || la.start_junction == lb.end_junction ||
         la.end_junction == lb.start_junction || la.end_junction == lb.end_junction;
}

// --- Member lists ---------------------------------------------------------------------

V_Record* V_Get_polyline_member(V_Record* polyline, int n) {
  V_Listlink* link = MemberAt(polyline, n, false);
  return link != nullptr ? link->member : nullptr;
}

V_Record* V_Get_polyline_member_from_end(V_Record* polyline, int n) {
  V_Listlink* link = MemberAt(polyline, n, true);
  return link != nullptr ? link->member : nullptr;
}

V_Record* V_Get_linestyle_member(V_Record* linestyle, int n) { return V_Get_polyline_member(linestyle, n); }
V_Record* V_Get_linestyle_member_from_end(V_Record* linestyle, int n) {
  return V_Get_polyline_member_from_end(linestyle, n);
}

// Gives the masked flag bit, to be tested against zero. Position n must exist, as the lookup
// result is used without a null test.
std::uint32_t V_Get_member_direction(V_Record* polyline, int n) {
  return V_Member_link(V_Get_polyline_member(polyline, n))->flags & V_MEMBER_FORWARD;
}

std::uint32_t V_Get_member_direction_from_end(V_Record* polyline, int n) {
  return V_Member_link(V_Get_polyline_member_from_end(polyline, n))->flags & V_MEMBER_FORWARD;
}

// --- Curve points ---------------------------------------------------------------------

V_Points* V_Get_lnpoints_block(V_Record* curve, int b) {
  V_Points* block = CurveBlocks(curve);
  while (b-- > 0 && block != nullptr) block = block->next;
  return block;
}

std::uint32_t V_Get_lnpoints_pnt(V_Record* curve, std::int16_t k, int from_start) {
  std::uint32_t* slot = CurvePoint(curve, k, from_start);
  if (slot == nullptr) Err_Rtn("V_Get_lnpoints_pnt()", kTopologyError);
  return *slot;
}

void V_Set_lnpoints_pnt(V_Record* curve, std::int16_t k, int from_start, std::uint32_t point) {
  std::uint32_t* slot = CurvePoint(curve, k, from_start);
  if (slot == nullptr) Err_Rtn("V_Set_lnpoints_pnt()", kTopologyError);
  *slot = point;
}

// Groups composed types with their plain ones. V_LINE_ARC counts as a line here, not as an arc.
int V_Get_basic_line_type(V_Record* record) {
  switch (V_Type(record)) {
    case V_LINE:
    case V_LINE_ARC:
    case V_COMPOSED_LINE:
    case V_COMPOSED_LINE_ARC: return 1;
    case V_ARC:
    case V_CIRCLE:
    case V_COMPOSED_ARC:
    case V_COMPOSED_CIRCLE: return 6;
    case V_CURVE:
    case V_POLYLINE:
    case V_CROSSOVER:
    case V_CONNECTOR: return 9;
    default: Err_Rtn("Error: V_Get_basic_line_type(): default case", kTopologyError);
  }
}
