// The engine's jobs: version check, read and repair, conversion and output, each
// on a worker thread of its own, reporting through the status record.
//
// The steps the jobs run belong to the modules below, which install them in the
// table of base/job_steps.h.
#pragma once

#include "base/job_steps.h"

namespace tessaly {

// The closing step of the read and conversion jobs.
int analyzeDB(int pass);
// Appends the start (0) or end (1) time stamp to the log.
void logTimeStamp(int which);

// Waits until the worker thread of the last job has ended (tests, unloading).
void joinJobThread();

}  // namespace tessaly
