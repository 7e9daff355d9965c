/*
 * Moves composed records into the topology in place of their pieces, or takes them apart again.
 * Promotion closes nearly full arcs, turns nodes into blobs, replaces owned pieces in each blob by
 * their owners, runs the line-style extraction, corrects the references at the owners' ends and
 * retypes last. Composition and dissolving work on the same ownership links in either coordinate
 * form. In both, pieces let go of their owners before those owners are deleted, and a record
 * leaves its junctions' lists before it is freed.
 */
#include "finish/promotion.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "database/database.h"
#include "jobs/error_log.h"
#include "finish/line_styles.h"

namespace {

constexpr char kSource[] = "r2vsnap";
// Limit for the distinct owned pieces, and separately for the distinct owners, gathered at one
// blob.
constexpr int kListCapacity = 1024;
constexpr double kMaxOpenArc = 100.0;  // pixels of circle an arc may leave open and still close

// Turns a type number into its bit in a scan mask; only types 0 to 15 fit.
constexpr std::uint16_t Bit(int type) { return static_cast<std::uint16_t>(1u << type); }
constexpr std::uint16_t kSegmentTypes = Bit(V_LINE) | Bit(V_LINE_ARC) | Bit(V_ARC) | Bit(V_COMPOSED_LINE) |
                                        Bit(V_CIRCLE) | Bit(V_COMPOSED_LINE_ARC) | Bit(V_COMPOSED_ARC) |
                                        Bit(V_COMPOSED_CIRCLE);

// Restores the current object when the pass ends, also by a failure unwinding through it.
class KeepCurrentObject {
 public:
  KeepCurrentObject() : saved_(V_Get_current_object()) {}
  KeepCurrentObject(const KeepCurrentObject&) = delete;
  KeepCurrentObject& operator=(const KeepCurrentObject&) = delete;
  ~KeepCurrentObject() { V_Set_current_object(saved_); }

 private:
  V_Record* saved_;
};

template <class F>
void EachObject(F f) {
  for (V_Record* object = V_Get_object_anchor()->next; object != nullptr; object = object->next) f(object);
}

// Crossovers keep their owner slots in a different part of the record from links.
V_Record** OwnerSlots(V_Record* r) { return V_Type(r) == V_CROSSOVER ? r->u.cross.owner : r->u.link.owner; }

// A junction that is not a blob counts as having two link places.
int LinkCount(V_Record* junction) { return V_Type(junction) == V_BLOB ? junction->u.blob.nlinks : 2; }

int CountReferences(V_Record* junction, V_Record* record) {
  int count = 0;
  const int n = LinkCount(junction);
  for (int i = 0; i < n; ++i) count += V_Get_topo_ref(junction, static_cast<std::int16_t>(i)) == record;
  return count;
}

// Taking all references out and adding the wanted number back works whether there were too many or
// too few.
void SetReferences(V_Record* blob, V_Record* record, int count) {
  V_Remove_topo_references(blob, record);
  for (int i = 0; i < count; ++i) V_Add_topo_ref(blob, record);
}

// Distinct records in first-seen order, at most kListCapacity of them.
class RecordSet {
 public:
  // 0 when the record would be one too many.
  bool Add(V_Record* r) {
    for (int i = 0; i < n_; ++i) {
      // A record already held counts as success and takes no room, so only a 1025th distinct
      // record fails.
      if (items_[i] == r) return true;
    }
    if (n_ == kListCapacity) return false;
    items_[n_++] = r;
    return true;
  }
  int size() const { return n_; }
  void Clear() { n_ = 0; }
  V_Record* operator[](int i) const { return items_[i]; }

 private:
  V_Record* items_[kListCapacity];
  int n_ = 0;
};

// Replaces the references to a blob's owned pieces by references to their owners.
// Returns false after reporting an overflow.
bool PromoteAtBlob(V_Record* blob, RecordSet& lines, RecordSet& owners) {
  // The list is only read in this loop. Changing it while indexing would shift the entries still
  // to come.
  const int n = blob->u.blob.nlinks;
  for (int i = 0; i < n; ++i) {
    V_Record* link = V_Get_topo_ref(blob, static_cast<std::int16_t>(i));
    if (link == nullptr) break;
    if (OwnerSlots(link)[0] == nullptr) continue;
    if (!lines.Add(link)) {
      Err_Log(kSource, __LINE__, ERR_FATAL, ERR_OTHER, "promote alignments line list overflow", nullptr, 0);
      return false;
    }
  }
  for (int i = 0; i < lines.size(); ++i) {
    V_Record* line = lines[i];
    // Takes out each reference to the piece, also when it is listed twice.
    V_Remove_topo_references(blob, line);
    V_Record** slots = OwnerSlots(line);
    for (int k = 0; k < V_PIXEL_OWNERS && slots[k] != nullptr; ++k) {
      if (!owners.Add(slots[k])) {
        Err_Log(kSource, __LINE__, ERR_FATAL, ERR_OTHER, "promote alignments owner list overflow", nullptr, 0);
        return false;
      }
    }
  }
  for (int i = 0; i < owners.size(); ++i) {
    V_Record* owner = owners[i];
    const bool at_start = owner->u.link.start_junction == blob;
    const bool at_end = owner->u.link.end_junction == blob;
    V_Add_topo_ref(blob, owner);
    // Equal flags mean the owner either passes through the blob (neither end here) or closes on it
    // (both ends here), and both cases need two references. An owner with just one end here gets
    // one.
    if (at_start == at_end) V_Add_topo_ref(blob, owner);
  }
  return true;
}

// A composed record is listed once at each of its two end junctions, twice at the one
// junction of a closed one.
void SettleEndReferences(V_Record* owner) {
  V_Record* s = owner->u.link.start_junction;
  V_Record* e = owner->u.link.end_junction;
  // Two null junctions also land here and need nothing.
  if (s == e) {
    if (s != nullptr && V_Type(s) == V_BLOB && CountReferences(s, owner) != 2) SetReferences(s, owner, 2);
    return;
  }
  for (V_Record* j : {s, e}) {
    if (j != nullptr && V_Type(j) == V_BLOB && CountReferences(j, owner) != 1) SetReferences(j, owner, 1);
  }
}

// Takes a record out of the link lists of its end junctions before it is deleted: the
// replacement (its owner) takes its places, or, without one, its places go.
void DetachAt(V_Record* junction, V_Record* r, V_Record* replacement) {
  if (junction == nullptr) return;
  // Only a blob's list can be shortened; at another junction the place is overwritten, with null
  // when there is no replacement.
  if (replacement != nullptr || V_Type(junction) != V_BLOB) {
    V_Replace_topo_references(junction, r, replacement);
  } else {
    V_Remove_topo_references(junction, r);
  }
}
void DetachFromJunctions(V_Record* r, V_Record* replacement) {
  V_Record* s = r->u.link.start_junction;
  V_Record* e = r->u.link.end_junction;
  DetachAt(s, r, replacement);
  // A closed record has one junction for both ends, which the first call has already dealt with.
  if (e != s) DetachAt(e, r, replacement);
}

bool HasContainer(V_Record* r) { return V_Polyline_owner(r) != nullptr || V_Linestyle_owner(r) != nullptr; }

// Frees a piece of its composed owners.
void ReleaseFromComposedOwners(V_Record* r) {
  if (V_Is_extended(r)) {
    V_Record* owner = r->u.xlink.owner;
    if (owner != nullptr && V_Type_in(owner, V_COMPOSED_TYPES)) r->u.xlink.owner = nullptr;
  } else {
    V_Record** slots = r->u.link.owner;
    // Going down from the last slot means that slots closing up after a removal cannot make the
    // loop miss one.
    for (int k = V_PIXEL_OWNERS - 1; k >= 0; --k) {
      if (slots[k] != nullptr && V_Type_in(slots[k], V_COMPOSED_TYPES)) V_Remove_owner(r, slots[k]);
    }
  }
  const bool owned = V_Is_extended(r) ? r->u.xlink.owner != nullptr : r->u.link.owner[0] != nullptr;
  // The mark must stay while another owner, a polyline or a line style still holds the piece.
  if (!owned && !HasContainer(r)) r->type = static_cast<std::uint16_t>(r->type & ~V_OWNED_MASK);
}

V_Record* FirstOwner(V_Record* r) { return V_Is_extended(r) ? r->u.xlink.owner : r->u.link.owner[0]; }

}  // namespace

void CloseNearlyFullArcs() {
  KeepCurrentObject keep;
  V_Scan_start(Bit(V_COMPOSED_ARC), 0);
  while (V_Record* arc = V_Scan_next()) {
    const bool ext = V_Is_extended(arc);
    const V_Circular& c = V_Circle_carrier(arc, ext);
    const VrPoint s = V_Start_point(arc, ext), e = V_End_point(arc, ext);
    const double a1 = std::atan2(double(s.y) - c.cy, double(s.x) - c.cx);
    double open = std::atan2(double(e.y) - c.cy, double(e.x) - c.cx) - a1;
    // Brings the angle from start to end into 0 to 2 pi: a start at 3.0 and an end at -3.0 give
    // -6.0, which becomes about 0.28.
    if (open < 0) open += 2 * std::numbers::pi;
    // Radius times angle is the length of the gap. With radius 200 a gap of 0.28 is 56 pixels, so
    // the arc closes. Extended coordinates are 1024 times finer, and the limit grows with them.
    if (c.r * open > kMaxOpenArc * (ext ? 1024 : 1)) continue;
    // The type change works in the current object, so that is set to the arc's own; the guard
    // above puts the former one back.
    V_Set_current_object(V_Get_scan_object());
    V_Change_record_type(arc, V_COMPOSED_CIRCLE);
    V_Set_end_point(arc, s.x, s.y);
    arc->u.link.end_junction = arc->u.link.start_junction;
  }
  V_Scan_end();
}

void PromoteAlignments(R2vAlignmentCallback callback) {
  // Must come first: a closed arc has the same junction at both ends, which decides how many
  // references it gets below.
  CloseNearlyFullArcs();
  {
    KeepCurrentObject keep;
    EachObject([](V_Record* object) {
      V_Set_current_object(object);
      for (V_Record* node = object->u.object.chain[V_NODE]; node != nullptr;) {
        // Read before the conversion, which takes the node off this chain.
        V_Record* next = node->next;
        V_Node_to_blob(node);
        node = next;
      }
    });
  }
  bool failed = false;
  auto lines = std::make_unique<RecordSet>();
  auto owners = std::make_unique<RecordSet>();
  EachObject([&](V_Record* object) {
    for (V_Record* blob = object->u.object.chain[V_BLOB]; blob != nullptr && !failed; blob = blob->next) {
      // The sets are reused from blob to blob, and PromoteAtBlob expects them empty.
      lines->Clear();
      owners->Clear();
      failed = !PromoteAtBlob(blob, *lines, *owners);
    }
  });
  // After an overflow the blobs are only partly rewritten, so no later step may run on them.
  if (failed) return;
  ExtractLineStyles(callback);
  EachObject([](V_Record* object) {
    for (std::int16_t type : {V_COMPOSED_LINE, V_COMPOSED_LINE_ARC, V_COMPOSED_ARC, V_COMPOSED_CIRCLE}) {
      for (V_Record* r = object->u.object.chain[type]; r != nullptr; r = r->next) SettleEndReferences(r);
    }
  });
  // Retyping comes last because the loop above finds the owners by their composed types.
  Retype_records(V_COMPOSED_LINE, V_LINE);
  Retype_records(V_COMPOSED_LINE_ARC, V_LINE_ARC);
  Retype_records(V_COMPOSED_ARC, V_ARC);
  Retype_records(V_COMPOSED_CIRCLE, V_CIRCLE);
}

// With the switch clear the plain pieces stay, the composed records go: a segment that no
// composition took carries no owned mark, and deleting every unmarked segment would hand
// out a drawing without the lines, arcs and circles that were never composed.
void ComposeSegments(int composed_segments) {
  V_Scan_start(kSegmentTypes, 0);
  while (V_Record* r = V_Scan_next()) {
    if (composed_segments != 0) {
      if (!V_Is_owned(r)) continue;
      V_Record* owner = FirstOwner(r);
      // An owner that is itself marked owned does not take the place, since a composed one is
      // deleted by this same scan.
      DetachFromJunctions(r, owner != nullptr && !V_Is_owned(owner) ? owner : nullptr);
      V_Delete_record(r);
    } else if (V_Is_owned(r)) {
      ReleaseFromComposedOwners(r);
    }
  }
  V_Scan_end();
  // A second scan, so that the pieces are released while their owners' types can still be read.
  if (composed_segments == 0) {
    V_Scan_start(V_COMPOSED_TYPES, 0);
    while (V_Record* r = V_Scan_next()) {
      DetachFromJunctions(r, nullptr);
      V_Delete_record(r);
    }
    V_Scan_end();
  }
  V_Move_chain(V_LINE_ARC, V_LINE);
  V_Move_chain(V_COMPOSED_LINE, V_LINE);
  V_Move_chain(V_COMPOSED_LINE_ARC, V_LINE);
  V_Move_chain(V_COMPOSED_ARC, V_ARC);
  V_Move_chain(V_COMPOSED_CIRCLE, V_CIRCLE);
}

void DissolveCompositions(const std::vector<V_Record*>& owners) {
  if (owners.empty()) return;
  auto dissolved = [&](V_Record* o) { return o != nullptr && std::find(owners.begin(), owners.end(), o) != owners.end(); };
  // Plain types are scanned too, as pieces may have any of them.
  V_Scan_start(kSegmentTypes, 0);
  while (V_Record* r = V_Scan_next()) {
    if (!V_Is_owned(r)) continue;
    if (V_Is_extended(r)) {
      if (dissolved(r->u.xlink.owner)) r->u.xlink.owner = nullptr;
    } else {
      V_Record** slots = r->u.link.owner;
      for (int k = V_PIXEL_OWNERS - 1; k >= 0; --k) {
        if (dissolved(slots[k])) V_Remove_owner(r, slots[k]);
      }
    }
    if (FirstOwner(r) == nullptr && !HasContainer(r)) r->type = static_cast<std::uint16_t>(r->type & ~V_OWNED_MASK);
  }
  V_Scan_end();
  // The owners go only after the scan has cleared the slots naming them. Each must be non-null and
  // listed once, or a record would be deleted twice.
  for (V_Record* owner : owners) {
    DetachFromJunctions(owner, nullptr);
    V_Delete_record(owner);
  }
}
