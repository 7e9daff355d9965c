#include "explode/inserts.h"

#include "engine/engine_state.h"
#include "engine/jobs.h"
#include "engine/memory.h"
#include "engine/settings.h"
#include "explode/steps.h"

namespace tessaly {

void convertInsertsBySettings(int skipPaperSpace) {
  const CnvSettings& s = currentSettings();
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
