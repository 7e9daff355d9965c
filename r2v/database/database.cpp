/*
 * Edits the graph of a result database, where junctions list their links, links name their end
 * junctions and owners, and polylines and linestyles hold member lists. A node has two link slots;
 * a blob has inline slots and then a chain of continue records, reached by position through
 * BlobSlot or in one walk through BlobSlots. Merging, absorbing and resetting build on these
 * accessors and redirect references before a record goes. Deleted owners wait in a queue of the
 * context until Purge_deleted_owners has cleared the pieces that name them. Database handles lend
 * their object list to that same context.
 */
#include "database/database.h"

#include <algorithm>

#include "database/block_pool.h"
#include "database/engine_context.h"
#include "jobs/error_log.h"
#include "objects/object_grabbing.h"

namespace {

constexpr char kSource[] = "vrdbutil.cpp";
// Passed to Err_Rtn for broken junctions, indices and record types. The code relies on Err_Rtn not
// returning: several callers dereference a slot right after testing it for null this way.
constexpr int kTopologyError = 58;

// Where the last lookups past a few blobs' inline links ended. Positions are mostly visited in
// rising order, often of two blobs in turn (one read while another grows), and a lookup walks
// the chain of continue records: from a remembered record on, a visit of all n positions takes
// n steps instead of n^2 / 38, which made a junction of thousands of links (the one blob a
// noisy page forms) take minutes. What is remembered is forgotten whenever a continue record
// is freed or a record becomes a blob.
struct SlotHint {
  const V_Record* blob;
  const V_Continue* head;  // the blob's first continue record then
  V_Continue* cont;
  int block;  // cont's place in the chain
};
constexpr int kSlotHints = 4;
thread_local SlotHint g_slot_hints[kSlotHints];
thread_local int g_slot_hint_next = 0;

// The slot of blob position i, or null beyond the allocated continue records.
V_Record** BlobSlot(V_Record* blob, int i) {
  if (i < 0) return nullptr;
  if (i < V_BLOB_INLINE_LINKS) return &blob->u.blob.link[i];
  const int block = (i - V_BLOB_INLINE_LINKS) / V_CONTINUE_LINKS;
  V_Continue* const head = blob->u.blob.cont;
  if (head == nullptr) return nullptr;
  SlotHint* hint = nullptr;
  for (SlotHint& h : g_slot_hints)
    if (h.blob == blob) hint = &h;
  V_Continue* cont = head;
  int at = 0;
  // The chain can only be walked forward, so a hint helps only when it lies at or before the
  // wanted block. The head is compared as well, so that a hint taken from a different chain of the
  // same blob is not followed. Otherwise the walk starts at the head.
  if (hint != nullptr && hint->head == head && hint->block <= block) {
    cont = hint->cont;
    at = hint->block;
  }
  while (cont != nullptr && at < block) {
    cont = cont->next;
    ++at;
  }
  // A position beyond the chain leaves the hints as they were, so a hint never holds a null
  // record.
  if (cont == nullptr) return nullptr;
  // A blob keeps at most one hint, which is overwritten in place. A blob without one takes over
  // the next entry in turn, so the fifth blob displaces the first.
  if (hint == nullptr) {
    hint = &g_slot_hints[g_slot_hint_next];
    g_slot_hint_next = (g_slot_hint_next + 1) % kSlotHints;
  }
  *hint = SlotHint{blob, head, cont, at};
  return &cont->link[(i - V_BLOB_INLINE_LINKS) % V_CONTINUE_LINKS];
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
    // At each record boundary the cursor moves on: to the blob's first continue record right after
    // the inline links, later to the next one. Once the chain has ended cont_ stays null, and
    // further calls go on returning null.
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
  return n > V_BLOB_INLINE_LINKS ? (n - V_BLOB_INLINE_LINKS + V_CONTINUE_LINKS - 1) / V_CONTINUE_LINKS : 0;
}

// The pixel-form owner slots (a crossover keeps them in its own layout).
V_Record** PixelOwners(V_Record* r) { return V_Type(r) == V_CROSSOVER ? r->u.cross.owner : r->u.link.owner; }

// Calls visit(slot) for the positions of a junction from 0 up to the first null; visit
// returns false to stop. Other record types end the job with the given text.
template <typename Visit>
void ForEachPosition(V_Record* junction, const char* error, Visit visit) {
  // The walk goes by the first null and not by nlinks, so links behind a gap are not visited. This
  // is why the functions that remove links close the gaps. The slot is passed by reference, which
  // lets visit replace the link in place.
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
  // Must come before the first V_Free, as a hint may point at one of these records and BlobSlot
  // would otherwise walk on from freed memory.
  V_Forget_slot_hint();
  while (cont != nullptr) {
    V_Continue* next = cont->next;
    V_Free(cont);
    cont = next;
  }
}

V_Listlink* MemberAt(V_Record* list_owner, int n, bool from_end) {
  // The list is entered at its first link, whose prev is taken as the last one, so counting from
  // the end needs no walk to the tail. n counts from 0 in both directions: from the end, 0 is the
  // last member and 1 the one before it.
  V_Listlink* link = V_Members(list_owner).first;
  if (link == nullptr) return nullptr;
  if (from_end) link = link->prev;
  while (n-- > 0 && link != nullptr) link = from_end ? link->prev : link->next;
  return link;
}

// The list links of a polyline's or linestyle's member list.
void FreeMemberList(V_Record* list_owner) {
  V_Listlink* first = V_Members(list_owner).first;
  if (first == nullptr) return;
  // Starts at the second link and stops on null or on coming round to the first, so both a ring
  // and an open list end properly. The first link is freed after the loop because its address
  // marks the end of the ring.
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
  // Counted from the end, k = 0 is the last point: in a curve of 10 points, k = 3 gives index 6.
  // The upper limit is the allocated blocks and not the point count, so from the start a slot past
  // the last counted point can be reached as long as its block exists.
  const int index = from_start ? k : CurvePointCount(curve) - k - 1;
  if (index < 0) return nullptr;
  V_Points* block = V_Get_lnpoints_block(curve, index / V_CURVE_BLOCK_POINTS);
  return block != nullptr ? &block->pnt[index % V_CURVE_BLOCK_POINTS] : nullptr;
}

}  // namespace

// --- Database handle --------------------------------------------------------------------

VrDatabase* vrCreateVrDatabaseHandle() {
  // The memory is zeroed, so a new handle starts with an empty object list and no secondary list.
  // On failure the error is logged and null is returned.
  auto* db = static_cast<VrDatabase*>(V_Calloc(1, sizeof(VrDatabase)));
  if (db == nullptr) {
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, "vrCreateVrDatabaseHandle() - out of memory", nullptr, 0);
  }
  return db;
}

void vrDbAddObject(V_Record* object, VrDatabase* db) {
  // Objects are put in front, so they are met in reverse order of adding. Both neighbour pointers
  // are overwritten, hence the object must not be in another list at the time.
  object->prev = nullptr;
  object->next = db->objects;
  if (db->objects != nullptr) db->objects->prev = object;
  db->objects = object;
}

void vrDbScanStart(VrDatabase* db, std::uint16_t type_mask) {
  // Scans run over the objects of the engine context, so the database's list has to be put there
  // before the scan starts.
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
    // The context may still point at the object about to be freed, as its first object, its
    // current object or the place of its scan. Each is cleared first so that later calls do not
    // follow a dangling pointer.
    if (context.anchor.next == object) context.anchor.next = nullptr;
    if (context.current_object == object) context.current_object = nullptr;
    if (context.scan.object == object) V_Scan_end();
    for (std::int16_t type = 0; type < V_OBJECT_CHAINS; ++type) {
      // Member lists hang off the polyline and linestyle records, so they are freed while those
      // records still exist; after V_Free_chain nothing would lead to them.
      if (type == V_POLYLINE || type == V_LINESTYLE) {
        for (V_Record* r = object->u.object.chain[type]; r != nullptr; r = r->next) FreeMemberList(r);
      }
      V_Free_chain(object, type);
    }
    V_Free_record(object);
    object = next;
  }
  VrFreeObjectList(db->secondary);
  V_Free(db);
}

VrDatabaseBinding::VrDatabaseBinding(VrDatabase* db)
    : db_(db), first_(VrContext().anchor.next), current_(VrContext().current_object), scan_(VrContext().scan) {
  // The context's first object, current object and scan have been saved by the initialisers at
  // this point. Only then does the database take their place, and V_Scan_end keeps the outer scan
  // from running on over the wrong objects.
  V_Set_first_object(db->objects);
  V_Scan_end();
}

VrDatabaseBinding::~VrDatabaseBinding() {
  VrEngineContext& context = VrContext();
  // Objects may have been added or removed at the head while the database was bound, so the list
  // head is written back before the saved one returns. Nested bindings must therefore end in
  // reverse order, and the database must outlive its binding.
  db_->objects = context.anchor.next;
  context.anchor.next = first_;
  context.current_object = current_;
  context.scan = scan_;
}

void vrFreeVrResults(VrResultPair* results) {
  if (results == nullptr) return;
  // Either half may be null, which vrFreeVrDatabase ignores.
  vrFreeVrDatabase(results->first);
  vrFreeVrDatabase(results->second);
  V_Free(results);
}

// --- Junction positions ---------------------------------------------------------------

void V_Forget_slot_hint() {
  for (SlotHint& h : g_slot_hints) h = SlotHint{};
}

V_Record* V_Get_topo_ref(V_Record* junction, std::int16_t i) {
  switch (V_Type(junction)) {
    case V_BLOB: {
      // Reading is limited to the counted links and gives null outside them, whereas
      // V_Set_topo_ref accepts any allocated slot. V_Add_topo_ref needs that difference: it writes
      // position n while the count is still n.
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
  // All allocated slots are full when n exceeds the inline links by a whole multiple of the record
  // size, zero included, so a continue record is added just then. If that fails for lack of
  // memory, V_Set_topo_ref finds no slot and ends the job, and the count is not raised.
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
  // The new record goes to the tail, so existing positions keep their slots and the remembered
  // hints stay valid.
  V_Continue** tail = &blob->u.blob.cont;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = cont;
}

void V_Replace_topo_references(V_Record* junction, V_Record* old_link, V_Record* new_link) {
  // Replaces every occurrence up to the first null, which matters for a link that both starts and
  // ends at this junction and so may be listed twice. V_Replace_first_topo_reference changes just
  // one of them.
  ForEachPosition(junction, "Error: V_Replace_topo_references(): default case", [&](V_Record*& slot) {
    if (slot == old_link) slot = new_link;
    return true;
  });
}

void V_Replace_first_topo_reference(V_Record* junction, V_Record* old_link, V_Record* new_link) {
  ForEachPosition(junction, "Error: V_Replace_topo_references(): default case", [&](V_Record*& slot) {
    if (slot != old_link) return true;
    slot = new_link;
    return false;
  });
}

void V_Remove_topo_references(V_Record* blob, V_Record* link) {
  if (V_Type(blob) != V_BLOB) Err_Rtn("Error: V_Remove_topo_references(): not a blob", kTopologyError);
  const int m = blob->u.blob.nlinks;
  // One pass with a reading and a writing cursor over the slots.
  BlobSlots read(blob), write(blob);
  // The writing cursor never overtakes the reading one, so the slots can be compacted in place and
  // the order is kept. Removing A from A, B, A, C writes B and C to positions 0 and 1, and n
  // becomes 2.
  int n = 0;
  for (int i = 0; i < m; ++i) {
    V_Record** slot = read.Next();
    if (slot == nullptr) break;
    if (*slot == link) continue;
    *write.Next() = *slot;
    ++n;
  }
  // The writing cursor goes on from position n and clears the leftovers, in the example the old A
  // and C at positions 2 and 3. Walks that stop at the first null would otherwise still meet them.
  for (int i = n; i < m; ++i) {
    V_Record** slot = write.Next();
    if (slot == nullptr) break;
    *slot = nullptr;
  }
  // Nothing was removed, so the chain is already of the right length.
  if (n == m) return;
  const int keep = ContinueRecordsFor(n);
  if (keep == 0) {
    FreeContinueChain(blob->u.blob.cont);
    blob->u.blob.cont = nullptr;
  } else {
    // Finds the last continue record still needed and cuts the chain behind it. The number of
    // records then matches the new count again, which V_Add_topo_ref relies on when it decides
    // whether to add one.
    V_Continue* last = blob->u.blob.cont;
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
  // The record may have been a blob before at this address, and a hint from that time must not be
  // used for its new chain.
  V_Forget_slot_hint();
  // The links are read before the type changes, because the record is then filled anew in its blob
  // form.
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
  // Both positions are counted even if a node slot was empty, so a null link can lie within the
  // count and callers of V_Get_topo_ref have to test for it.
  blob.nlinks = 2;
  return node;
}

// --- Owners ---------------------------------------------------------------------------

int V_Is_owner(V_Record* piece, V_Record* candidate) {
  if (candidate == nullptr) return 0;
  if (V_Is_extended(piece)) return piece->u.xlink.owner == candidate;
  V_Record** owners = PixelOwners(piece);
  // Owners are kept packed from slot 0, so the first null ends the search. An extended record has
  // a single owner and no such array.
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
    // Later owners move down to keep the array packed, and the last slot is cleared because the
    // shift leaves a copy there: A, B, C without A becomes B, C. Only the first occurrence goes,
    // so a caller that must remove all of them has to repeat the call.
    for (int j = i; j < V_PIXEL_OWNERS - 1; ++j) owners[j] = owners[j + 1];
    owners[V_PIXEL_OWNERS - 1] = nullptr;
    break;
  }
  // The owned flag stays as long as another pixel owner or a polyline still claims the piece.
  if (owners[0] == nullptr && V_Polyline_owner(piece) == nullptr) {
    piece->type = static_cast<std::uint16_t>(piece->type & ~V_OWNED_MASK);
  }
}

void V_Free_records_named_nowhere(std::vector<V_Record*>& records) {
  if (records.empty()) return;
  // Sorting allows the binary search in gone(), and dropping duplicates keeps a record that was
  // listed twice from being freed twice.
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  auto gone = [&](const V_Record* r) { return r != nullptr && std::binary_search(records.begin(), records.end(), r); };
  // The fifteen type bits less the three junction types: what remains are the records laid out as
  // links, with end junctions and owners.
  constexpr std::uint16_t kLinks = static_cast<std::uint16_t>(0x7FFF & ~(1u << V_BLOB | 1u << V_NODE | 1u << V_CROSSOVER));
  std::vector<V_Record*> held;
  VrScanState scan{};
  // The scan has its own state, so a scan in progress in the context is not disturbed. It visits
  // all types, since any record could name one of those about to go.
  V_Scan_start(scan, 0x7FFF, 0);
  while (V_Record* r = V_Scan_next(scan)) {
    switch (V_Type(r)) {
      case V_NODE: {
        V_Record** link = r->u.node.link;
        for (int i = 0; i < 2; ++i)
          if (gone(link[i])) link[i] = nullptr;
        // A remaining link moves to slot 0, because walks over a node stop at the first null.
        if (link[0] == nullptr) std::swap(link[0], link[1]);
        break;
      }
      case V_BLOB: {
        held.clear();
        // The doomed links are collected first and removed afterwards, as V_Remove_topo_references
        // shifts positions and would make this loop skip some. Each goes into the list once, since
        // one call removes all its occurrences.
        for (std::int16_t i = 0; i < r->u.blob.nlinks; ++i)
          if (V_Record* q = V_Get_topo_ref(r, i); gone(q) && std::find(held.begin(), held.end(), q) == held.end())
            held.push_back(q);
        for (V_Record* q : held) V_Remove_topo_references(r, q);
        break;
      }
      case V_CROSSOVER:
        if (gone(r->u.cross.blob)) r->u.cross.blob = nullptr;
        break;
      default: {
        if (!V_Type_in(r, kLinks)) break;
        V_Record*& start = r->u.link.start_junction;
        V_Record*& end = r->u.link.end_junction;
        if (gone(start)) start = nullptr;
        if (gone(end)) end = nullptr;
        if (V_Is_extended(r)) {
          // The owner slot holds the split pieces while they are being made.
          if (r->u.xlink.piece_type == 0 && gone(r->u.xlink.owner)) V_Remove_owner(r, r->u.xlink.owner);
          break;
        }
        for (int i = 0; i < V_PIXEL_OWNERS && r->u.link.owner[i] != nullptr;) {
          if (gone(r->u.link.owner[i])) {
            V_Remove_owner(r, r->u.link.owner[i]);  // the later owners move down a slot
          } else {
            ++i;
          }
        }
        for (V_Record*& c : r->u.link.continuation)
          if (gone(c)) c = nullptr;
      }
    }
  }
  V_Scan_end(scan);
  // Freed only now that the scan has cleared the references. The records should be out of their
  // chains before the call, as Reset_desegmentation sees to with V_Take_record_out.
  for (V_Record* r : records) V_Free_record(r);
  records.clear();
}

int V_Owner_listed_twice(V_Record* record, V_Record* junction) {
  if (V_Is_extended(record)) return 0;
  // A record that ends at the junction does not count. For the others, two hits mean that pieces
  // of the record meet here and it runs on through the junction. The walk stops at the second hit.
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

// Sorts records into three classes, with a composed record in the class of its plain form and line
// arcs among the lines. Junctions and other types end the job.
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

// --- Junction merging, link absorption and desegmentation reset ------------------------

namespace {

// The low ten bits of a record's type word, which a reset clears while the other bits keep their
// values.
constexpr std::uint16_t kWorkingFlags = 0x03FF;

bool HasContainer(V_Record* r) { return V_Polyline_owner(r) != nullptr || V_Linestyle_owner(r) != nullptr; }

// A node always counts two, even with empty slots, so a caller must expect null from
// V_Get_topo_ref.
int LinkCount(V_Record* j) { return V_Type(j) == V_BLOB ? j->u.blob.nlinks : 2; }

void AppendLink(V_Record* blob, V_Record* link) {
  const int n = blob->u.blob.nlinks;
  // Unlike V_Add_topo_ref this also looks whether a slot for position n is already allocated, and
  // adds a continue record only if there is none.
  if (n >= V_BLOB_INLINE_LINKS && (n - V_BLOB_INLINE_LINKS) % V_CONTINUE_LINKS == 0 && BlobSlot(blob, n) == nullptr) {
    V_Expand_blob_record(blob);
  }
  V_Set_topo_ref(blob, static_cast<std::int16_t>(n), link);
  blob->u.blob.nlinks = static_cast<std::int16_t>(n + 1);
}

void Redirect(V_Record* r, V_Record* from, V_Record* to) {
  if (r == nullptr) return;
  if (r->u.link.start_junction == from) r->u.link.start_junction = to;
  if (r->u.link.end_junction == from) r->u.link.end_junction = to;
}

// Judges the whole list by its first shape. That holds only while a list does not mix the two
// sorts, which Merge_junction_records ensures by recoding before it joins lists.
bool SecondSort(const VrFillShape* list) { return list != nullptr && (list->code == 512 || list->code == 768); }

void ClearJunctionFlags(V_Record* j) {
  j->work = 0;
  j->type = static_cast<std::uint16_t>(j->type & ~(kWorkingFlags | V_OWNED_MASK));
}

// Replaces each link that has an owner by its first owner and appends its further owners.
void LinksToOwners(V_Record* j) {
  // The count is taken before the loop, so the owners appended at the end are not replaced by
  // their own owners in turn. Appending needs a blob: a node whose links have a second owner must
  // be converted first.
  const int n = LinkCount(j);
  for (int i = 0; i < n; ++i) {
    V_Record* link = V_Get_topo_ref(j, static_cast<std::int16_t>(i));
    if (link == nullptr || V_Type(link) == V_CURVE || V_Type(link) == V_CROSSOVER) continue;
    V_Record** owners = link->u.link.owner;
    if (owners[0] == nullptr) continue;
    V_Set_topo_ref(j, static_cast<std::int16_t>(i), owners[0]);
    for (int k = 1; k < V_PIXEL_OWNERS && owners[k] != nullptr; ++k) AppendLink(j, owners[k]);
  }
}

bool DroppableJunction(V_Record* j) {
  if (LinkCount(j) != 2) return false;
  if (V_Type(j) == V_BLOB && j->u.blob.shapes != nullptr) return false;
  V_Record* a = V_Get_topo_ref(j, 0);
  V_Record* b = V_Get_topo_ref(j, 1);
  // Meant for the state after LinksToOwners: where two pieces of a composed line L met, both
  // positions now name L, so the junction lies inside L and is no longer needed. A composed circle
  // may start and end at the junction, in which case it stays, as does a blob with shapes.
  if (a == nullptr || a != b) return false;
  switch (V_Type(a)) {
    case V_COMPOSED_LINE:
    case V_COMPOSED_LINE_ARC:
    case V_COMPOSED_ARC: return true;
    case V_COMPOSED_CIRCLE: return a->u.link.start_junction != j && a->u.link.end_junction != j;
    default: return false;
  }
}

void QueueDeletedOwner(V_Record* owner) {
  V_Record*& queue = VrContext().deleted_owners;
  // An owner already queued is left alone; queueing it again would break the queue's links and
  // free it twice.
  for (V_Record* q = queue; q != nullptr; q = q->next) {
    if (q == owner) return;
  }
  // The queue is threaded through next, the same pointer the record's chain uses, so the owner has
  // to leave its chain first. It stays readable until Purge_deleted_owners frees it.
  V_Unlink_record(owner);
  owner->prev = nullptr;
  owner->next = queue;
  queue = owner;
}

bool SamePoint(VrPoint a, VrPoint b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// Moves everything b holds into a and deletes b, so the caller must not use b afterwards. Nodes
// become blobs first because only a blob can take more than two links. The same record given twice
// is left unchanged.
void Merge_junction_records(V_Record* a, V_Record* b) {
  if (a == b) return;
  if (V_Type(a) == V_NODE) V_Node_to_blob(a);
  if (V_Type(b) == V_NODE) V_Node_to_blob(b);
  V_Blob& ab = a->u.blob;
  V_Blob& bb = b->u.blob;
  ab.nelements = static_cast<std::int16_t>(ab.nelements + bb.nelements);
  for (int i = 0; i < bb.nlinks; ++i) AppendLink(a, V_Get_topo_ref(b, static_cast<std::int16_t>(i)));
  // Goes over all links of a, the appended ones included, and turns those that end at b. A link
  // between a and b ends up with both ends at a.
  for (int i = 0; i < ab.nlinks; ++i) {
    V_Record* link = V_Get_topo_ref(a, static_cast<std::int16_t>(i));
    if (link == nullptr || V_Type(link) == V_CROSSOVER) continue;
    const bool at_start = link->u.link.start_junction == b;
    const bool at_end = link->u.link.end_junction == b;
    if (!at_start && !at_end) continue;
    Redirect(link, b, a);
    // A curve keeps its first and last line in its geometry, and these may name b too; other links
    // pass the change on to their owners. Left out, those records would point at the deleted
    // junction.
    if (V_Type(link) == V_CURVE) {
      Redirect(link->u.link.geom.curve.first_line, b, a);
      Redirect(link->u.link.geom.curve.last_line, b, a);
    } else {
      for (int k = 0; k < V_PIXEL_OWNERS && link->u.link.owner[k] != nullptr; ++k) {
        Redirect(link->u.link.owner[k], b, a);
      }
    }
  }
  ab.width = std::max(ab.width, bb.width);
  // The midpoint of the two centres, regardless of their sizes: 10 and 15 give 12. The sum is
  // formed in 64 bits so that large coordinates cannot overflow.
  ab.cx = static_cast<std::int32_t>((static_cast<std::int64_t>(ab.cx) + bb.cx) / 2);
  ab.cy = static_cast<std::int32_t>((static_cast<std::int64_t>(ab.cy) + bb.cy) / 2);
  // The sum is capped, not wrapped: 30000 and 5000 give 32767.
  ab.pntlength = static_cast<std::uint16_t>(std::min(32767, ab.pntlength + bb.pntlength));
  if (ab.shapes != nullptr && bb.shapes != nullptr && SecondSort(ab.shapes) != SecondSort(bb.shapes)) {
    // When the lists are of different sorts, the one not of the second sort is recoded: 1280
    // becomes 768 and any other code 512. The joined list is then uniform, as SecondSort expects.
    VrFillShape* other = SecondSort(ab.shapes) ? bb.shapes : ab.shapes;
    for (VrFillShape* s = other; s != nullptr; s = s->next) s->code = s->code == 1280 ? 768 : 512;
  }
  VrFillShape** tail = &ab.shapes;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = bb.shapes;
  // The shapes belong to a from here on, so b gives up its pointer before it is deleted.
  bb.shapes = nullptr;
  V_Delete_record(b);
}

// Takes the link r out of the graph: owners that begin or end with r are shortened to its other
// end, those that consist of r alone are queued for deletion, and the junctions at its two ends
// become one.
void Reconcile_owner_ends(V_Record* r) {
  V_Record* owners[V_PIXEL_OWNERS];
  // Works on a copy, since V_Remove_owner shifts the owners of r during the loop and the full list
  // is needed again before the merge.
  std::copy(r->u.link.owner, r->u.link.owner + V_PIXEL_OWNERS, owners);
  const VrPoint rs = V_Start_point(r, false), re = V_End_point(r, false);
  for (V_Record* o : owners) {
    if (o == nullptr) break;
    const VrPoint os = V_Start_point(o, false), oe = V_End_point(o, false);
    // An owner that spans r alone, in r's direction or against it, goes with r.
    const bool drop = (SamePoint(os, rs) && SamePoint(oe, re)) || (SamePoint(os, re) && SamePoint(oe, rs));
    V_Record* p;
    bool moves_start = true;
    if (drop) {
      p = r->u.link.start_junction;
    } else if (SamePoint(os, rs)) {
      p = r->u.link.end_junction;
    } else if (SamePoint(os, re)) {
      p = r->u.link.start_junction;
    } else if (SamePoint(oe, rs)) {
      p = r->u.link.end_junction;
      moves_start = false;
    } else if (SamePoint(oe, re)) {
      p = r->u.link.start_junction;
      moves_start = false;
    } else {
      continue;
    }
    if (p == nullptr) continue;
    for (int i = 0, n = LinkCount(p); i < n; ++i) {
      V_Record* q = V_Get_topo_ref(p, static_cast<std::int16_t>(i));
      if (q == nullptr) continue;
      if (q == r) {
        if (drop) {
          V_Remove_owner(r, o);
          QueueDeletedOwner(o);
        }
        continue;
      }
      // Looks for the neighbouring piece of the same owner at p. A piece with both ends at one
      // junction is passed over, as it does not tell which of its points lies there.
      if (V_Type(q) == V_CROSSOVER || q->u.link.start_junction == q->u.link.end_junction || !V_Is_owner(q, o)) {
        continue;
      }
      if (drop) {
        V_Remove_owner(q, o);
        QueueDeletedOwner(o);
      } else {
        // The owner takes the neighbour's own end point, not r's, because the links of one
        // junction need not end at the same pixel.
        const VrPoint at = q->u.link.start_junction == p ? V_Start_point(q, false) : V_End_point(q, false);
        if (moves_start) {
          o->u.link.start_junction = p;
          V_Set_start_point(o, at.x, at.y);
        } else {
          o->u.link.end_junction = p;
          V_Set_end_point(o, at.x, at.y);
        }
      }
    }
  }
  V_Record* s = r->u.link.start_junction;
  V_Record* e = r->u.link.end_junction;
  // V_Remove_topo_references and the fields used below exist only for blobs.
  if (s != nullptr && V_Type(s) == V_NODE) V_Node_to_blob(s);
  if (e != nullptr && V_Type(e) == V_NODE) V_Node_to_blob(e);
  if (s != nullptr) V_Remove_topo_references(s, r);
  if (e != nullptr && e != s) V_Remove_topo_references(e, r);
  if (s != nullptr) {
    // The pixels of r are credited to the junction that swallows it: 40 points at width 3 add 120.
    // A negative count adds nothing, and the total is capped at 32767.
    const std::int64_t count = r->u.link.regres != nullptr ? r->u.link.regres->count : r->u.link.pntlength;
    const std::int64_t weight = s->u.blob.pntlength + std::max<std::int64_t>(count, 0) * r->u.link.width;
    s->u.blob.pntlength = static_cast<std::uint16_t>(std::min<std::int64_t>(weight, 32767));
    if (e != nullptr && e != s) {
      // The merge redirects the owners of the links it finds at e; r is no longer among
      // them, so an owner that ends with r would go on naming the freed junction.
      for (V_Record* o : owners) Redirect(o, e, s);
      Merge_junction_records(s, e);
    }
  }
  V_Delete_record(r);
}

void Queue_deleted_owner(V_Record* owner) { QueueDeletedOwner(owner); }

void Purge_deleted_owners() {
  V_Record*& queue = VrContext().deleted_owners;
  if (queue == nullptr) return;
  // The queued owners sorted by address, so that each piece looks its few owners up instead
  // of comparing them with the whole queue; without memory for the array, the comparison.
  std::size_t count = 0;
  for (const V_Record* q = queue; q != nullptr; q = q->next) ++count;
  auto* sorted = static_cast<V_Record**>(V_Malloc(count * sizeof(V_Record*)));
  // Both ways give the same result: every mention of a queued owner is removed from the pieces.
  if (sorted != nullptr) {
    std::size_t n = 0;
    for (V_Record* q = queue; q != nullptr; q = q->next) sorted[n++] = q;
    std::sort(sorted, sorted + count);
  }
  auto queued = [&](const V_Record* o) { return std::binary_search(sorted, sorted + count, o); };
  // The mask selects types 1 to 3 only, and extended records among them are skipped because they
  // have no owner array.
  V_Scan_start(0x000E, 0);
  while (V_Record* r = V_Scan_next()) {
    if (V_Is_extended(r)) continue;
    if (sorted == nullptr) {
      for (V_Record* q = queue; q != nullptr; q = q->next) {
        while (V_Is_owner(r, q)) V_Remove_owner(r, q);
      }
      continue;
    }
    V_Record** owners = PixelOwners(r);
    for (int i = 0; i < V_PIXEL_OWNERS && owners[i] != nullptr;) {
      if (queued(owners[i])) {
        V_Remove_owner(r, owners[i]);  // the later owners move down a slot
      } else {
        ++i;
      }
    }
  }
  V_Scan_end();
  V_Free(sorted);
  // Comes after the scan, when the scanned pieces no longer name a queued owner. The head moves
  // with each step, so the context's queue ends up empty.
  while (queue != nullptr) {
    V_Record* next = queue->next;
    V_Free_record(queue);
    queue = next;
  }
}

// Turns the composed records of the current object back into plain ones and drops the pieces they
// were made of. Junctions come first, because they find the owners through the pieces; then the
// owned pieces go, and the composed records take over the plain types last.
void Reset_desegmentation() {
  V_Record* object = V_Get_current_object();
  if (object == nullptr) return;
  V_Record** chain = object->u.object.chain;
  std::vector<V_Record*> deleted;  // freed at the end, once nothing names them
  auto drop = [&](V_Record* r) {
    V_Take_record_out(r);
    deleted.push_back(r);
  };
  for (V_Record* j = chain[V_BLOB]; j != nullptr;) {
    V_Record* next = j->next;
    ClearJunctionFlags(j);
    LinksToOwners(j);
    if (DroppableJunction(j)) drop(j);
    j = next;
  }
  for (V_Record* j = chain[V_NODE]; j != nullptr;) {
    V_Record* next = j->next;
    ClearJunctionFlags(j);
    // A node has room for its two links only. If either has a second owner, LinksToOwners will
    // append, so the node becomes a blob beforehand.
    for (V_Record* link : j->u.node.link) {
      if (link != nullptr && V_Type(link) != V_CURVE && V_Type(link) != V_CROSSOVER &&
          link->u.link.owner[1] != nullptr) {
        V_Node_to_blob(j);
        break;
      }
    }
    LinksToOwners(j);
    if (DroppableJunction(j)) drop(j);
    j = next;
  }
  for (V_Record* c = chain[V_CROSSOVER]; c != nullptr; c = c->next) {
    ClearJunctionFlags(c);
    V_Record* vec = c->u.cross.ivec;
    if (vec == nullptr) continue;
    for (V_Record* n : {vec->u.link.start_junction, vec->u.link.end_junction}) {
      if (n != nullptr) LinksToOwners(n);
    }
  }
  for (std::int16_t type : {V_LINE, V_LINE_ARC, V_ARC, V_CURVE, V_CIRCLE}) {
    for (V_Record* r = chain[type]; r != nullptr;) {
      V_Record* next = r->next;
      // Pieces owned by a composed record go, but those a polyline or linestyle contains stay and
      // just lose their working flags.
      if (V_Is_owned(r) && !HasContainer(r)) {
        drop(r);
      } else {
        r->work = 0;
        r->type = static_cast<std::uint16_t>(r->type & ~kWorkingFlags);
      }
      r = next;
    }
  }
  // Must follow the loop above: moved into the plain chains earlier, the composed records would be
  // tested there as if they were pieces.
  Retype_records(V_COMPOSED_LINE, V_LINE);
  Retype_records(V_COMPOSED_LINE_ARC, V_LINE_ARC);
  Retype_records(V_COMPOSED_ARC, V_ARC);
  Retype_records(V_COMPOSED_CIRCLE, V_CIRCLE);
  V_Free_records_named_nowhere(deleted);
}

void Retype_records(std::int16_t from, std::int16_t to) {
  for (V_Record* object = V_Get_object_anchor()->next; object != nullptr; object = object->next) {
    // The flags are cleared before V_Move_chain, while these records can still be told from those
    // already in the target chain. The owned flag survives for a record inside a polyline or
    // linestyle, unless the records retyped are linestyles themselves.
    for (V_Record* r = object->u.object.chain[from]; r != nullptr; r = r->next) {
      r->work = 0;
      std::uint16_t clear = kWorkingFlags;
      if (from == V_LINESTYLE || !HasContainer(r)) clear |= V_OWNED_MASK;
      r->type = static_cast<std::uint16_t>(r->type & ~clear);
    }
  }
  V_Move_chain(from, to);
}
