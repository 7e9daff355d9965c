#include "database/records.h"

#include <cstddef>
#include <cstdint>

#include "database/block_pool.h"
#include "database/engine_context.h"
#include "database/database.h"
#include "jobs/error_log.h"

namespace {

constexpr char kSource[] = "vrstruct.cpp";

VrEngineContext& Ctx() { return VrContext(); }
V_Record* FirstObject() { return Ctx().anchor.next; }

V_Record*& ChainHead(V_Record* object, int type) { return object->u.object.chain[type]; }

// Records come from the record pool's slots in the order they are made, and a chain made in
// one go runs through the slots in one direction (up when its records were put at its head,
// down when appended), passing over the slots of other records. The processor's prefetching
// does not follow such uneven steps, and once a database outgrows the caches every record of
// a chain walk would wait on memory: ask for the slots beyond the record in the direction the
// walk goes, up to kAheadBytes on, each slot once while the walk keeps its direction (at most
// kAheadPerStep a step, so that a walk jumping about pays little). A prefetch never faults,
// so a guess that misses (a record made elsewhere, a chunk's end) costs only bandwidth.
constexpr std::intptr_t kRecordSlot = V_Pool_slot_bytes(sizeof(V_Record));
constexpr std::intptr_t kAheadBytes = 64 * kRecordSlot;
constexpr int kAheadPerStep = 8;

void PrefetchAhead(const V_Record*& last, const char*& ahead, const V_Record* r) {
  if (r->next != nullptr) __builtin_prefetch(r->next);
  // Addresses as integers: a guessed address need not lie in any object.
  const auto here = reinterpret_cast<std::intptr_t>(r);
  const std::intptr_t step = here >= reinterpret_cast<std::intptr_t>(last) ? kRecordSlot : -kRecordSlot;
  last = r;
  auto next = reinterpret_cast<std::intptr_t>(ahead);
  const std::intptr_t gone = (next - here) / step;  // slots already asked for beyond r
  if (gone <= 0 || gone > kAheadBytes / kRecordSlot) next = here + step;
  const std::intptr_t end = here + step * (kAheadBytes / kRecordSlot);
  for (int n = 0; n < kAheadPerStep && (step > 0 ? next < end : next > end); ++n, next += step) {
    // The line holding the chain pointer and type word, and the one holding the accumulator
    // pointer and owners.
    __builtin_prefetch(reinterpret_cast<const void*>(next + offsetof(V_Record, type)));
    __builtin_prefetch(reinterpret_cast<const void*>(next + offsetof(V_Record, u.link.owner)));
  }
  ahead = reinterpret_cast<const char*>(next);
}

void FreeRegres(V_Regres* regres) { V_Pool_free(regres); }

// A curve's member line, with its accumulator and split pieces.
void FreeCurveLine(V_Record* line, bool) {
  if (line != nullptr) V_Free_record(line);
}

// Before a record leaves its chain during a scan: when it is the scan's current record (or
// current object), the scan steps back so that the next call continues with its successor.
void MoveScanOff(V_Record* record) {
  VrScanState& scan = Ctx().scan;
  if (!scan.open) return;
  if (scan.type == V_OBJECT && scan.object == record) {  // a scan over the objects themselves
    scan.object = record->prev != nullptr ? record->prev : &Ctx().anchor;
    return;
  }
  if (scan.record != record) return;
  scan.record = record->prev;
  if (scan.record == nullptr && scan.object != nullptr && scan.object != &Ctx().anchor) {
    scan.object = scan.object->prev != nullptr ? scan.object->prev : &Ctx().anchor;
  }
}

// The object whose chain of the type has the record as its head, or null.
V_Record* ObjectHeading(V_Record* record, int type) {
  VrEngineContext& ctx = Ctx();
  if (ctx.scan.open && ctx.scan.object != nullptr && ctx.scan.object != &ctx.anchor &&
      ChainHead(ctx.scan.object, type) == record) {
    return ctx.scan.object;
  }
  if (ctx.current_object != nullptr && ChainHead(ctx.current_object, type) == record) return ctx.current_object;
  for (V_Record* object = FirstObject(); object != nullptr; object = object->next) {
    if (ChainHead(object, type) == record) return object;
  }
  return nullptr;
}

}  // namespace

void V_Set_start_point(V_Record* r, std::int32_t x, std::int32_t y) {
  if (V_Is_extended(r)) {
    r->u.xlink.sx = x;
    r->u.xlink.sy = y;
  } else {
    r->u.link.sx = static_cast<std::uint16_t>(x);
    r->u.link.sy = static_cast<std::uint16_t>(y);
  }
}

void V_Set_end_point(V_Record* r, std::int32_t x, std::int32_t y) {
  if (V_Is_extended(r)) {
    r->u.xlink.ex = x;
    r->u.xlink.ey = y;
  } else {
    r->u.link.ex = static_cast<std::uint16_t>(x);
    r->u.link.ey = static_cast<std::uint16_t>(y);
  }
}

V_Record* V_Create_record(std::int16_t type) {
  auto* record = static_cast<V_Record*>(V_Pool_calloc(V_POOL_RECORD));
  if (record == nullptr) {
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, "V_Create_record() - out of memory", nullptr, 0);
    return nullptr;
  }
  record->type = static_cast<std::uint16_t>((type & 15) << V_TYPE_SHIFT);
  return record;
}

V_Record* V_Create_object() {
  V_Record* object = V_Create_record(V_OBJECT);
  if (object != nullptr) V_Link_record(object);
  return object;
}

V_Listlink* V_Create_listlink() {
  auto* link = static_cast<V_Listlink*>(V_Calloc(1, sizeof(V_Listlink)));
  if (link == nullptr) {
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, "V_Create_listlink() - out of memory", nullptr, 0);
  }
  return link;
}

V_Regres* V_Create_regres() {
  auto* regres = static_cast<V_Regres*>(V_Pool_calloc(V_POOL_REGRES));
  if (regres == nullptr) {
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, "V_Create_regres() - out of memory", nullptr, 0);
  }
  return regres;
}

void V_Free_record(V_Record* record) {
  const bool ext = V_Is_extended(record);
  switch (V_Type(record)) {
    case V_BLOB: {
      for (VrFillShape* shape = record->u.blob.shapes; shape != nullptr;) {
        VrFillShape* next = shape->next;
        V_Free(shape);
        shape = next;
      }
      V_Forget_slot_hint();
      for (V_Continue* cont = record->u.blob.cont; cont != nullptr;) {
        V_Continue* next = cont->next;
        V_Free(cont);
        cont = next;
      }
      break;
    }
    case V_LINE:
    case V_LINE_ARC:
    case V_ARC:
    case V_COMPOSED_LINE:
    case V_CIRCLE:
    case V_COMPOSED_LINE_ARC:
    case V_COMPOSED_ARC:
    case V_COMPOSED_CIRCLE:
    case V_CONNECTOR:
      FreeRegres(V_Regres_of(record));
      // Split pieces in the owner slot, during junction processing.
      if (ext && record->u.xlink.piece_type != 0) {
        for (V_Record* piece = record->u.xlink.owner; piece != nullptr;) {
          V_Record* next = piece->next;
          V_Free_record(piece);
          piece = next;
        }
      }
      break;
    case V_CURVE: {
      V_Points* block;
      if (ext) {
        FreeCurveLine(record->u.xlink.geom.curve.first_line, ext);
        FreeCurveLine(record->u.xlink.geom.curve.last_line, ext);
        block = record->u.xlink.geom.curve.points;
      } else {
        FreeCurveLine(record->u.link.geom.curve.first_line, ext);
        FreeCurveLine(record->u.link.geom.curve.last_line, ext);
        block = record->u.link.geom.curve.points;
      }
      while (block != nullptr) {
        V_Points* next = block->next;
        V_Free(block);
        block = next;
      }
      break;
    }
    case V_CROSSOVER: {
      // The crossover owns its intermediate vector (in no chain) and that vector's nodes.
      if (V_Record* vector = record->u.cross.ivec) {
        V_Record* first = vector->u.link.start_junction;
        V_Record* second = vector->u.link.end_junction;
        V_Free_record(vector);
        if (first != nullptr) V_Free_record(first);
        if (second != nullptr && second != first) V_Free_record(second);
      }
      break;
    }
    default: break;
  }
  V_Pool_free(record);
}

void V_Dispose(void* block) {
  if (V_Pool_owns(block)) {
    V_Pool_free(block);
  } else {
    V_Free(block);
  }
}

void V_Link_record(V_Record* record) { V_Insert_record(record, record); }

void V_Insert_record(V_Record* first, V_Record* last) {
  const int type = V_Type(first);
  V_Record*& head = type == V_OBJECT ? Ctx().anchor.next : ChainHead(Ctx().current_object, type);
  first->prev = nullptr;
  last->next = head;
  if (head != nullptr) head->prev = last;
  head = first;
}

void V_Unlink_record(V_Record* record) {
  V_Record* successor = record->next;
  if (successor != nullptr) successor->prev = record->prev;
  if (record->prev != nullptr) {
    record->prev->next = successor;
    return;
  }
  const int type = V_Type(record);
  if (type == V_OBJECT) {
    Ctx().anchor.next = successor;
    return;
  }
  if (V_Record* object = ObjectHeading(record, type)) ChainHead(object, type) = successor;
}

void V_Take_record_out(V_Record* record) {
  V_Unlink_record(record);
  MoveScanOff(record);
}

void V_Delete_record(V_Record* record) {
  V_Take_record_out(record);
  V_Free_record(record);
}

void V_Change_record_type(V_Record* record, std::int16_t type) {
  V_Unlink_record(record);
  MoveScanOff(record);
  record->type = static_cast<std::uint16_t>((record->type & 0x0FFF) | ((type & 15) << V_TYPE_SHIFT));
  V_Link_record(record);
}

void V_Free_chain(V_Record* object, std::int16_t type) {
  for (V_Record* record = ChainHead(object, type); record != nullptr;) {
    V_Record* next = record->next;
    V_Free_record(record);
    record = next;
  }
}

void V_Delete_chain(std::int16_t type) {
  for (V_Record* object = FirstObject(); object != nullptr; object = object->next) {
    V_Free_chain(object, type);
    ChainHead(object, type) = nullptr;
  }
}

void V_Move_chain(std::int16_t from_type, std::int16_t to_type) {
  const auto type_bits = static_cast<std::uint16_t>((to_type & 15) << V_TYPE_SHIFT);
  for (V_Record* object = FirstObject(); object != nullptr; object = object->next) {
    V_Record* head = ChainHead(object, from_type);
    if (head == nullptr) continue;
    V_Record* last = head;
    for (V_Record* r = head; r != nullptr; r = r->next) {
      r->type = static_cast<std::uint16_t>((r->type & 0x0FFF) | type_bits);
      last = r;
    }
    V_Record* to_head = ChainHead(object, to_type);
    last->next = to_head;
    if (to_head != nullptr) to_head->prev = last;
    ChainHead(object, to_type) = head;
    ChainHead(object, from_type) = nullptr;
  }
}

void V_Clear_work_flags(std::uint16_t type_mask) {
  for (V_Record* object = FirstObject(); object != nullptr; object = object->next) {
    for (int type = 0; type < V_OBJECT_CHAINS; ++type) {
      if (!((type_mask >> type) & 1)) continue;
      const V_Record* last = nullptr;
      const char* ahead = nullptr;
      for (V_Record* r = ChainHead(object, type); r != nullptr; r = r->next) {
        PrefetchAhead(last, ahead, r);
        r->type = static_cast<std::uint16_t>(r->type & ~V_WORK_FLAGS);
      }
    }
  }
}

void V_Set_first_object(V_Record* object) { Ctx().anchor.next = object; }
V_Record* V_Get_object_anchor() { return &Ctx().anchor; }
void V_Set_current_object(V_Record* object) { Ctx().current_object = object; }
V_Record* V_Get_current_object() { return Ctx().current_object; }
V_Record* V_Get_scan_object() { return Ctx().scan.object; }

void V_Scan_start(std::uint16_t type_mask, int skip_owned) { V_Scan_start(Ctx().scan, type_mask, skip_owned); }
V_Record* V_Scan_next() { return V_Scan_next(Ctx().scan); }
void V_Scan_end() { V_Scan_end(Ctx().scan); }

void V_Scan_start(VrScanState& scan, std::uint16_t type_mask, int skip_owned) {
  scan = VrScanState{};
  if (type_mask == 0) return;
  std::uint16_t type = V_OBJECT;
  for (int t = 0; t < V_OBJECT; ++t) {
    if ((type_mask >> t) & 1) {
      type = static_cast<std::uint16_t>(t);
      break;
    }
  }
  scan = VrScanState{&Ctx().anchor, nullptr, type, type_mask, skip_owned != 0, true, false};
}

namespace {}  // namespace

V_Record* V_Scan_next(VrScanState& scan) {
  if (!scan.open || scan.exhausted) return nullptr;
  if (scan.type == V_OBJECT) {
    scan.object = scan.object->next;
    if (scan.object == nullptr) scan.exhausted = true;
    return scan.object;
  }
  for (;;) {
    if (scan.record == nullptr) {
      scan.object = scan.object->next;
      if (scan.object == nullptr) {
        int type = scan.type + 1;
        while (type < V_OBJECT && !((scan.mask >> type) & 1)) ++type;
        scan.type = static_cast<std::uint16_t>(type);
        scan.object = FirstObject();
        if (!((scan.mask >> type) & 1) || scan.object == nullptr) {
          scan.exhausted = true;
          return nullptr;
        }
        if (type == V_OBJECT) return scan.object;
      }
      scan.record = ChainHead(scan.object, scan.type);
    } else {
      scan.record = scan.record->next;
    }
    if (scan.skip_owned) {
      while (scan.record != nullptr && V_Is_owned(scan.record)) {
        PrefetchAhead(scan.last, scan.ahead, scan.record);
        scan.record = scan.record->next;
      }
    }
    if (scan.record != nullptr) {
      PrefetchAhead(scan.last, scan.ahead, scan.record);
      return scan.record;
    }
  }
}

void V_Scan_end(VrScanState& scan) { scan = VrScanState{}; }
