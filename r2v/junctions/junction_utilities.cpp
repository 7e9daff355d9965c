/*
 * Edits the linked structures that junction processing works on: blob link lists, link ends and
 * circular member lists. Blobs gain continue records as their links outgrow the space held, and a
 * failed growth throws instead of returning a status. Retyping runs with the scanned object made
 * current, so In_scan_object restores the previous one afterwards.
 */
#include "junctions/junction_utilities.h"

namespace vrjunc {

void Expand_or_fail(V_Record* blob) {
  // Remembers the empty slot at the chain's end; the expansion worked only if that slot is filled
  // afterwards.
  V_Continue** tail = &blob->u.blob.cont;
  while (*tail != nullptr) tail = &(*tail)->next;
  V_Expand_blob_record(blob);
  if (*tail == nullptr) throw VrFatalError(ERR_FATAL, "out of memory");
}

void Add_ref(V_Record* blob, V_Record* link) {
  const int n = blob->u.blob.nlinks;
  // At n == V_BLOB_INLINE_LINKS one continue record is needed; New_junction may have reserved it
  // already, hence the count.
  if (n >= V_BLOB_INLINE_LINKS && (n - V_BLOB_INLINE_LINKS) % V_CONTINUE_LINKS == 0) {
    // Grow only when the continue records held are all full.
    int have = 0;
    for (V_Continue* c = blob->u.blob.cont; c != nullptr; c = c->next) ++have;
    if (have < Continue_records_for(n + 1)) Expand_or_fail(blob);
  }
  V_Set_topo_ref(blob, static_cast<std::int16_t>(n), link);
  blob->u.blob.nlinks = static_cast<std::int16_t>(n + 1);
}

void Fault(int kind, V_Record* junction, const char* text) {
  // Set first, because Err_Rtn does not come back.
  VrContext().fault_kind = kind;
  VrContext().fault_junction = junction;
  Err_Rtn(text, 59);
}

V_Record* Scan_object() {
  V_Record* o = V_Get_scan_object();
  if (o == nullptr || o == V_Get_object_anchor() || V_Type(o) != V_OBJECT) return V_Get_current_object();
  return o;
}

void Change_type_in_scan_object(V_Record* r, std::int16_t type) {
  In_scan_object([&] { V_Change_record_type(r, type); });
}

void Node_to_blob_in_scan_object(V_Record* node) {
  In_scan_object([&] { V_Node_to_blob(node); });
}

void Reverse_link(V_Record* link) {
  V_LinkExtended& x = X(link);
  std::swap(x.sx, x.ex);
  std::swap(x.sy, x.ey);
  std::swap(x.start_junction, x.end_junction);
  const std::uint16_t t = link->type;
  // Swaps bit 0 with 1 and bit 2 with 3, so 0x5 becomes 0xA.
  const std::uint16_t swapped =
      static_cast<std::uint16_t>(((t & 0x1) << 1) | ((t & 0x2) >> 1) | ((t & 0x4) << 1) | ((t & 0x8) >> 1));
  link->type = static_cast<std::uint16_t>((t & ~0xF) | swapped);
}

void Splice_list_links(V_Record* container, V_Listlink* at, V_Listlink** links, int n, bool replace, bool after) {
  if (n == 0) return;
  V_MemberList& list = V_Members(container);
  for (int i = 0; i + 1 < n; ++i) {
    links[i]->next = links[i + 1];
    links[i + 1]->prev = links[i];
  }
  V_Listlink* first = links[0];
  V_Listlink* last = links[n - 1];
  // The caller still disposes of `at` and adjusts the member count.
  if (replace) {
    // Here `at` is its own neighbour, so the new links must close the ring themselves.
    if (at->next == at) {  // the only member
      first->prev = last;
      last->next = first;
    } else {
      first->prev = at->prev;
      last->next = at->next;
      at->prev->next = first;
      at->next->prev = last;
    }
    if (list.first == at) list.first = first;
    return;
  }
  if (after) {
    last->next = at->next;
    first->prev = at;
    // Must precede the next line, which overwrites at->next.
    at->next->prev = last;
    at->next = first;
  } else {
    first->prev = at->prev;
    last->next = at;
    at->prev->next = first;
    at->prev = last;
    if (list.first == at) list.first = first;
  }
}

}  // namespace vrjunc
