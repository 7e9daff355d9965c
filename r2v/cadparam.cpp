/*
 * Answers parameter queries in whole pixels from the store in the engine context, and creates and
 * frees the default parameter record. Each getter first calls ComputeIfNeeded, so a read after
 * clear_param_computed converts the lengths anew with the resolution of that read. An illegal id
 * is logged and answered with a fixed value.
 */
#include "cadparam.h"

#include "blockpool.h"
#include "vrcontext.h"
#include "vrparam.h"

namespace {

constexpr char kSource[] = "cadparam.cpp";

void IllegalId(const char* text) { Err_Log(kSource, __LINE__, ERR_SEVERE_WARNING, ERR_OTHER, text, nullptr, 0); }

CadParamStore& Store() { return VrContext().cad_params; }

void ComputeIfNeeded(double resolution) { VrComputeLengths(kSource, &Store().lengths, resolution); }

}  // namespace

int get_param(int id, double resolution) {
  ComputeIfNeeded(resolution);
  // Id 5 is tested before the range check because 0 to 7 includes it: without this line it would
  // be answered from the pixel lengths instead of the integer.
  if (id == 5) return Store().integer5;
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
  // A selector other than 0 is logged, yet the one table of widths is the result either way.
  if (selector != 0) IllegalId("get_param - invalid param id");
  return Store().lengths.widths_px;
}

void clear_param_computed() { Store().lengths.computed = false; }

R2VPARAMS* CreateR2VPARAMS() {
  auto* p = static_cast<R2VPARAMS*>(vrCalloc(1, sizeof(R2VPARAMS)));
  if (p == nullptr) {
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, "CreateR2VPARAMS - out of memory", nullptr, 0);
    return nullptr;
  }
  *p = R2VPARAMS{'I',
                 0.0,
                 0.01,
                 {1, 1, 1},
                 0.0,
                 0.01,
                 0.08,
                 {0.012, 0.025, 0.036, 0.05, 0.05, 0.05, 0.05, 0.05},
                 2,
                 0.0,
                 0.08,
                 0.01,
                 1,
                 0,
                 {0, 32},
                 0,
                 1.0,
                 0,
                 'I',
                 "cad",
                 {0, 0, 0, 0},
                 80,
                 2};
  return p;
}

void FreeR2VPARAMS(R2VPARAMS* params) { vrFree(params); }
