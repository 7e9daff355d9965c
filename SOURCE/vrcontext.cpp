/*
 * Keeps one context object, built on first use; a reset assigns over it, so references to it stay
 * valid.
 */
#include "vrcontext.h"

namespace {

VrEngineContext MakeInitial() {
  VrEngineContext context{};
  context.fatal_handler = Err_Throw_fatal;
  context.intersect_tolerance = 1;
  return context;
}

}  // namespace

VrEngineContext& VrContext() {
  static VrEngineContext context = MakeInitial();
  return context;
}

void VrResetContext() { VrContext() = MakeInitial(); }
