// What the job drivers and the raster snap share: the run of one job with its recovery,
// and the CAD passes and hand-out.
#pragma once

#include <cstdint>

#include "r2v/rastr2v.h"
#include "jobs/cad_raster_conversion.h"

// Runs one job: refuses a job started while another runs (24); creates the parameters of
// the mode (27 when they cannot be had); installs the engine's unwinding fatal handler and
// clears the fault marker and the job error code; body(param) answers the status. A fatal
// error or exhausted memory frees the waiting objects, the database under construction,
// the result pair and the passes' work state, and answers 27 (out of memory) or 24. The
// parameters are freed and the previous fatal handler restored in every case.
template <class Body>
int VrRunJob(int mode, Body body);

int VrRunJobWith(int mode, int (*body)(vrRecogParam* param, void* context), void* context);

template <class Body>
int VrRunJob(int mode, Body body) {
  return VrRunJobWith(
      mode, [](vrRecogParam* param, void* context) { return (*static_cast<Body*>(context))(param); }, &body);
}

// The CAD desegmentation steps in the job's order, progress codes after each (null: none).
void VrCadDesegSteps(VrDatabase* db, const vrRecogParam* param, void (*progress)(std::int32_t code));
// The CAD hand-out of a database in extended-integer form. With the image, a line whose ink
// turns at a slight kink it does not follow goes out as two lines meeting there.
void VrCadHandOut(VrDatabase* db, R2vResultCallback callback, rastImage image = nullptr);
// The MAP hand-out of a database in extended-integer form: lines, then curves and polylines
// as point lists; progress 98, 99 and 100 after each kind. With `smoothing` above 0 each point
// list is straightened within the smoothing in pixels, at most half its stroke. With the
// image, pieces of one composed line split by a break in the ink or the trace of a few
// pixels go out as one line.
void VrMapHandOut(VrDatabase* db, R2vResultCallback callback, double smoothing = 0, rastImage image = nullptr);
// Frees a MAP result pair with everything the composition made.
void vrMapFreeResult(VrResultPair* pair);
// Whether a result pair holds a first database with an object.
bool VrHasResults(const VrResultPair* pair);
