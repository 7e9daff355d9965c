/*
 * Reads the CAD parameters from the engine context's store, where each getter first has the
 * lengths and widths converted to pixels unless that is already done. An id out of range is
 * logged, and a fallback value follows if the logging call returns.
 */
#include "jobs/cad_parameters.h"

#include "database/block_pool.h"
#include "database/engine_context.h"
#include "jobs/recognition_parameters.h"

namespace {

constexpr char kSource[] = "cadparam.cpp";

void IllegalId(const char* text) { Err_Log(kSource, __LINE__, ERR_SEVERE_WARNING, ERR_OTHER, text, nullptr, 0); }

CadParamStore& Store() { return VrContext().cad_params; }

void ComputeIfNeeded(double resolution) { VrComputeLengths(kSource, &Store().lengths, resolution); }

}  // namespace

int get_param(int id, double resolution) {
  ComputeIfNeeded(resolution);
  // Tested before the range, because id 5 also lies within 0 to 7.
  if (id == kCadParamTextOption) return Store().integer5;
  if (id >= 0 && id <= 7) return Store().lengths.length_px[id];
  IllegalId("get_param() - illegal param id");
  return 1;
}

int get_param_int(int id, double resolution) {
  ComputeIfNeeded(resolution);
  if (id >= 0 && id <= 6) return Store().integers[id];
  IllegalId("get_param - invalid param id");
  return 0;
}

const std::int32_t* get_param_widths(int selector, double resolution) {
  ComputeIfNeeded(resolution);
  if (selector != 0) IllegalId("get_param - invalid param id");
  return Store().lengths.widths_px;
}

// Call this before reading at another resolution, since converted values are otherwise kept.
void clear_param_computed() { Store().lengths.computed = false; }
