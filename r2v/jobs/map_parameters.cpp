/*
 * Setters put raw values into the store held by the engine context, and getters run the pixel
 * conversion before reading from it. Setting a length, width or unit leaves the computed flag
 * alone, so call clear_mapparam_computed() after the changes and before the next read.
 */
#include "jobs/map_parameters.h"

#include <cstdint>

#include <cstring>

#include "database/block_pool.h"
#include "database/engine_context.h"
#include "jobs/recognition_parameters.h"

namespace {

constexpr char kSource[] = "mapparam.cpp";

// Ids index the arrays directly, so these tests are also the bounds checks. Ids 2 to 5 name a
// different parameter in the switch functions than in the value functions.
bool IsLengthId(int id) { return id == 0 || id == 1 || id == 3 || id == 4 || id == 5 || id == 7; }
bool IsIntegerId(int id) { return id == 2 || id == 6; }
bool IsSwitchId(int id) { return id >= 2 && id <= 5; }

// __LINE__ is the same for every caller, so only the text tells them apart.
void IllegalId(const char* text) { Err_Log(kSource, __LINE__, ERR_SEVERE_WARNING, ERR_OTHER, text, nullptr, 0); }

MapParamStore& Store() { return VrContext().map_params; }

void ComputeIfNeeded(double resolution) { VrComputeLengths(kSource, &Store().lengths, resolution); }

}  // namespace

void set_mapparam_val(int id, double value) {
  // Casting NaN or an out-of-range double is undefined, hence the tests first: 2.9 gives 2, 3e9
  // gives INT32_MAX.
  if (IsLengthId(id))
    Store().lengths.length[id] = value;
  else if (IsIntegerId(id))
    Store().integer[id] = !(value == value)        ? 0  // NaN
                          : value >= 2147483647.0  ? INT32_MAX
                          : value <= -2147483648.0 ? INT32_MIN
                                                   : static_cast<std::int32_t>(value);
  else
    IllegalId("set_mapparam_val() - illegal param id");
}

void set_mapparam_bol(int id, std::int32_t value) {
  if (IsSwitchId(id))
    Store().switches[id] = value;
  else
    IllegalId("set_mapparam_bol() - illegal param id");
}

void set_mapparam_widths(const double widths[8]) {
  // The parameter is really a pointer, so the size comes from the destination.
  std::memcpy(Store().lengths.widths, widths, sizeof Store().lengths.widths);
}
void set_mapparam_units(char units) { Store().lengths.units = units; }
void clear_mapparam_computed() { Store().lengths.computed = false; }

int get_mapparam(int id, double resolution) {
  // Even reading an integer id can trigger the conversion and so fix the resolution for later
  // reads.
  ComputeIfNeeded(resolution);
  if (IsLengthId(id)) return Store().lengths.length_px[id];
  if (IsIntegerId(id)) return Store().integer[id];
  IllegalId("get_mapparam() - illegal param id");
  return 1;
}

std::int32_t get_mapparam_bol(int id, double resolution) {
  ComputeIfNeeded(resolution);
  if (IsSwitchId(id)) return Store().switches[id];
  IllegalId("get_mapparam - invalid param id");
  return 0;
}

const std::int32_t* get_mapparam_widths(int selector, double resolution) {
  ComputeIfNeeded(resolution);
  if (selector != 0) IllegalId("get_mapparam - invalid param id");
  // Points into the store, so a later conversion can change what the caller sees.
  return Store().lengths.widths_px;
}
