/*
 * Keeps the one table of step hooks, empty until modules fill it, and ends jobs lacking a hook.
 */
#include "base/job_steps.h"

#include "base/joblog.h"
#include "base/memory.h"
#include "base/textformat.h"

namespace tessaly {

JobSteps& jobSteps() {
  static JobSteps steps;
  return steps;
}

void stepNotAvailable(const char* name) {
  appendLog(LogText("??? Engine inner error : %s is not available", name).c_str());
  fatalError(kFatalSystem);
}

}  // namespace tessaly
