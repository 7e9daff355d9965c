/*
 * Holds the one engine state, built on first use, and puts it back to its starting values after
 * freeing what it still owns.
 */
#include "database/engine_context.h"

#include <cstdint>

#include "database/database.h"
#include "desegment/locational_tree.h"

namespace {

VrEngineContext MakeInitial() {
  VrEngineContext context{};
  context.fatal_handler = Err_Throw_fatal;
  context.intersect_tolerance = 1;
  context.progress_last[0] = context.progress_last[1] = INT32_MAX;
  return context;
}

}  // namespace

VrEngineContext& VrContext() {
  static VrEngineContext context = MakeInitial();
  return context;
}

void VrResetContext() {
  // The lists are freed before the final assignment, which overwrites their heads.
  for (V_Record* j = VrContext().junction_work.new_junctions; j != nullptr;) {
    V_Record* next = j->next;
    V_Free_record(j);
    j = next;
  }
  for (V_Record* o = VrContext().deleted_owners; o != nullptr;) {
    V_Record* next = o->next;
    V_Free_record(o);
    o = next;
  }
  Release_locational_state();
  V_Forget_slot_hint();
  VrContext() = MakeInitial();
}
