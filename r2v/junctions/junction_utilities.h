// Small shared pieces of junction processing: field access on extended records, junction
// positions, the fixed-capacity work lists, and linking into the object being scanned.
#pragma once

#include <algorithm>
#include <cstdint>

#include "database/engine_context.h"
#include "database/database.h"
#include "jobs/error_log.h"
#include "database/integer_geometry.h"
#include "database/records.h"

namespace vrjunc {

inline constexpr std::uint16_t kArcKinds = V_CIRCULAR_TYPES;  // 3, 6, 8, 10
inline constexpr std::uint16_t kBasicLines = 0x00A6;          // 1, 2, 5, 7

inline VrJunctionWork& Work() { return VrContext().junction_work; }
inline V_LinkExtended& X(V_Record* r) { return r->u.xlink; }
inline const V_LinkExtended& X(const V_Record* r) { return r->u.xlink; }
inline constexpr std::uint16_t Bit(int type) { return static_cast<std::uint16_t>(1u << type); }
inline double Sq(double v) { return v * v; }
inline vr_int Mid(vr_int a, vr_int b) { return static_cast<vr_int>((static_cast<std::int64_t>(a) + b) / 2); }
inline vr_int Clamp(vr_int v) { return std::clamp<vr_int>(v, 0, VR_COORD_MAX); }
inline bool In_range(vr_int x, vr_int y) { return x >= 0 && x <= VR_COORD_MAX && y >= 0 && y <= VR_COORD_MAX; }
// Widths below 10 (two pixels) count as 10.
inline int Width(const V_Record* r) { return std::max<int>(r->u.node.width, 10); }

inline bool Is_junction(const V_Record* r) { return V_Type(r) == V_BLOB || V_Type(r) == V_NODE; }
// A curve's first or last line names the curve as its start junction.
inline bool Is_curve_member(const V_Record* r) {
  const V_Record* s = r->u.xlink.start_junction;
  return s != nullptr && V_Type(s) == V_CURVE;
}

inline void SetPoint(V_Record* r, bool start, vr_int x, vr_int y) {
  if (start) {
    X(r).sx = x;
    X(r).sy = y;
  } else {
    X(r).ex = x;
    X(r).ey = y;
  }
}
inline bool At_start(const V_Record* link, const V_Record* j) { return X(link).start_junction == j; }
inline VrPoint End_at(const V_Record* link, const V_Record* j) {
  return At_start(link, j) ? V_Start_point(link, true) : V_End_point(link, true);
}
inline std::uint16_t Placed_flag(const V_Record* link, const V_Record* j) { return At_start(link, j) ? 0x001 : 0x002; }
inline bool Placed_at(const V_Record* link, const V_Record* j) { return (link->type & Placed_flag(link, j)) != 0; }

// Junction positions: a blob's link count, a node's two slots.
inline int RefCount(V_Record* j) { return V_Type(j) == V_BLOB ? j->u.blob.nlinks : 2; }
inline V_Record* Ref(V_Record* j, int i) { return V_Get_topo_ref(j, static_cast<std::int16_t>(i)); }
inline int Count_refs(V_Record* j, const V_Record* r) {
  int c = 0;
  for (int i = 0, n = RefCount(j); i < n; ++i) c += Ref(j, i) == r;
  return c;
}

// Fixed-capacity record lists of the work state.
inline int IndexOf(V_Record* const* list, int n, const V_Record* r) {
  for (int i = 0; i < n; ++i) {
    if (list[i] == r) return i;
  }
  return -1;
}
inline bool Push(V_Record** list, int& n, int capacity, V_Record* r) {
  if (n >= capacity) return false;
  list[n++] = r;
  return true;
}
inline bool Remove(V_Record** list, int& n, const V_Record* r) {
  const int i = IndexOf(list, n, r);
  if (i < 0) return false;
  std::copy(list + i + 1, list + n, list + i);
  --n;
  return true;
}

inline int Continue_records_for(int n) {
  return n > V_BLOB_INLINE_LINKS ? (n - V_BLOB_INLINE_LINKS + V_CONTINUE_LINKS - 1) / V_CONTINUE_LINKS : 0;
}

// Allocation results: a null block (the failure is logged already and the fatal handler
// returned) still unwinds the job.
template <class T>
T* Must(T* block) {
  if (block == nullptr) throw VrFatalError(ERR_FATAL, "out of memory");
  return block;
}
void Expand_or_fail(V_Record* blob);
// Appends a link to a blob, growing it by a continue record where needed.
void Add_ref(V_Record* blob, V_Record* link);

// Stores the error kind and junction in the fault marker and ends the job (code 59).
[[noreturn]] void Fault(int kind, V_Record* junction, const char* text);

// The object that new and retyped records go to: the one the running scan visits, else
// the current object.
V_Record* Scan_object();
template <class F>
void In_scan_object(F f) {
  V_Record* saved = V_Get_current_object();
  V_Set_current_object(Scan_object());
  struct Restore {
    V_Record* object;
    ~Restore() { V_Set_current_object(object); }
  } restore{saved};
  f();
}
void Change_type_in_scan_object(V_Record* r, std::int16_t type);
void Node_to_blob_in_scan_object(V_Record* node);

// Exchanges a link's ends: points, junctions and the placed and exact flags.
void Reverse_link(V_Record* link);
// Refits a link through its exactly placed ends: arcs by the arc rule, others as lines.
void Refit_link(V_Record* link);

// Puts the n list links into a polyline's member list: in place of `at` (replace), or
// beside it (after it, or before it with the head moving to links[0] when `at` was the head).
void Splice_list_links(V_Record* container, V_Listlink* at, V_Listlink** links, int n, bool replace, bool after);

}  // namespace vrjunc
