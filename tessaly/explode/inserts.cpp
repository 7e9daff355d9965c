/*
 * Runs up to three INSERT explosion passes, one per scale class, skipping classes whose setting is
 * neither 1 nor 2.
 */
#include "explode/inserts.h"

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "base/memory.h"
#include "base/settings.h"
#include "explode/steps.h"

namespace tessaly {

void convertInsertsBySettings(int skipPaperSpace) {
  const CnvSettings& s = currentSettings();
  // The order must follow the scale classes: kind 1 reads modes[0], kind 3 reads modes[2].
  const int modes[] = {s.BLKCNV_GENERAL, s.BLKCNV_DISTORT, s.BLKCNV_MIRROR};
  for (int kind = 1; kind <= 3; ++kind) {
    const int mode = modes[kind - 1];
    if (mode == 1 || mode == 2)
      requireStep(explodeSteps().explodeReferences, "explodeReferences")(DT_INSERT, mode, kind, mode == 1 ? 1 : 0,
                                                                         skipPaperSpace);
    checkStopRequest();
  }
}

}  // namespace tessaly
