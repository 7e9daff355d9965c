// The engine's global state in one place: the database in use (object anchor and current
// object), the record scan, the parameter stores, the job error code, the fatal handler and
// the intersection tolerance. The engine is single-threaded and runs one job at a time;
// VrResetContext gives a fresh state between jobs and between tests.
#pragma once

#include <cstdint>

#include "cadparam.h"
#include "mapparam.h"
#include "vrerrrtn.h"
#include "vrstruct.h"

struct VrScanState {
  V_Record* object;  // the object being visited (the anchor before the first)
  V_Record* record;  // the record last returned, null at a chain's start
  std::uint16_t type;
  std::uint16_t mask;
  bool skip_owned;
  bool open;
  bool exhausted;
};

struct VrEngineContext {
  V_Record anchor;  // its next field is the first object of the database in use
  V_Record* current_object;
  VrScanState scan;
  CadParamStore cad_params;
  MapParamStore map_params;
  std::int32_t job_error_code;
  VrFatalHandler fatal_handler;
  std::int32_t intersect_tolerance;  // 1 in pixel form, 1024 in extended-integer form
};

VrEngineContext& VrContext();
// Back to the state at program start: no database in use, no scan, empty parameter
// stores, job error code 0, the default fatal handler, intersection tolerance 1.
void VrResetContext();
