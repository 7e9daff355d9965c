/*
 * Creates and frees the parameter records and turns lengths in inches, millimetres or pixels into
 * whole pixels. The records start zeroed and are then given defaults, so a field without a default
 * reads as zero. Quiet helpers do the allocation for the single records and the environment, and
 * the public creators report a failure once, under their own names. The length conversion works on
 * a store that remembers whether it has been computed.
 */
#include "jobs/recognition_parameters.h"

#include <cstring>

#include "database/block_pool.h"
#include "jobs/error_log.h"

namespace {

constexpr char kSource[] = "vrparam.cpp";

// The values follow the field order of vrRecogParam, so a field inserted there shifts those after
// it. The width classes end in 32 twice, which fills the eight places before the -1 with the same
// value as MaxLineWidth.
const vrRecogParam kCadDefaults = {1, 400, 0, 4, 1, 32, 0, {5, 10, 15, 20, 25, 30, 32, 32, -1}, 0, 32, 2,
                                   2, 0,   0, 0, 1, 1,  1};
const vrRecogParam kMapDefaults = {2, 400, 0, 2, 1, 20, 0, {3, 6, 9, 12, 15, 18, 20, 20, -1}, 0, 32, 2,
                                   2, 0,   2, 0, 0, 0,  0};

// Allocations without a report; the public creators report with their own texts.
vrRecogParam* NewRecogParam(int mode) {
  auto* param = static_cast<vrRecogParam*>(vrCalloc(1, sizeof(vrRecogParam)));
  // The mode counts by its low eight bits: 257 gives the CAD defaults just as 1 does, and 0 gives
  // the MAP ones.
  if (param != nullptr) *param = static_cast<std::uint8_t>(mode) == 1 ? kCadDefaults : kMapDefaults;
  return param;
}

vrUploadParam* NewUploadParam() {
  auto* param = static_cast<vrUploadParam*>(vrCalloc(1, sizeof(vrUploadParam)));
  if (param != nullptr) *param = {1, {0, 1, 1, 0, 1, 1}};
  return param;
}

}  // namespace

vrRecogParam* vrCreateVrRecogParam(int mode) {
  vrRecogParam* param = NewRecogParam(mode);
  if (param == nullptr) {
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, "vrCreateVrRecogParam() - out of memory", nullptr, 0);
  }
  return param;
}

void vrFreeVrRecogParam(vrRecogParam* param) { vrFree(param); }

void vrSetLineWidths(vrRecogParam* param, const std::int16_t widths[9]) {
  // Copies nine values, the end mark included, so the caller's table must bring its own -1.
  std::memcpy(param->LineWidths, widths, sizeof param->LineWidths);
}

vrUploadParam* vCreateVrUploadParam() {
  vrUploadParam* param = NewUploadParam();
  if (param == nullptr) {
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, "vCreateVrUploadParam() - out of memory", nullptr, 0);
  }
  return param;
}

void vrFreeVrUploadParam(vrUploadParam* param) { vrFree(param); }

vrEnvironment* vrEnvironmentHandle(int count) {
  auto* env = static_cast<vrEnvironment*>(vrCalloc(1, sizeof(vrEnvironment)));
  bool ok = env != nullptr;
  if (ok && count > 0) {
    env->Entries = static_cast<vrEnvironmentEntry*>(vrCalloc(count, sizeof(vrEnvironmentEntry)));
    ok = env->Entries != nullptr;
    // Count is set before the entries are filled. If a later allocation fails, the cleanup then
    // visits the whole array, where the entries not reached still hold null pointers.
    if (ok) env->Count = static_cast<std::int16_t>(count);
    for (int i = 0; ok && i < count; ++i) {
      env->Entries[i].Upload = NewUploadParam();
      env->Entries[i].Recog = NewRecogParam(1);
      ok = env->Entries[i].Upload != nullptr && env->Entries[i].Recog != nullptr;
    }
  }
  if (!ok) {
    // Nothing of the failed call survives, also when the fatal handler unwinds.
    vrFreeEnvironmentHandle(env);
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, "vrEnvironmentHandle() - out of memory", nullptr, 0);
    return nullptr;
  }
  return env;
}

// Frees the records of the entries before the array that holds their pointers. An environment made
// with a count of zero or less has a Count of 0, so the loop does nothing.
void vrFreeEnvironmentHandle(vrEnvironment* env) {
  if (env == nullptr) return;
  for (int i = 0; i < env->Count; ++i) {
    vrFree(env->Entries[i].Recog);
    vrFree(env->Entries[i].Upload);
  }
  vrFree(env->Entries);
  vrFree(env);
}

namespace {

// The program's name of the drawing the default records describe.
constexpr char kDrawingName[] = "cad";
// In inches, matching the unit 'I' set below. The widest class, 0.05, is repeated to fill the
// eight places.
constexpr double kDefaultWidthClasses[8] = {0.012, 0.025, 0.036, 0.05, 0.05, 0.05, 0.05, 0.05};

// A zeroed record with the defaults both records share, or null with the out-of-memory report.
template <typename Params>
Params* NewDefaultParams(const char* outOfMemory) {
  auto* p = static_cast<Params*>(vrCalloc(1, sizeof(Params)));
  if (p == nullptr) {
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, outOfMemory, nullptr, 0);
    return nullptr;
  }
  p->Units = 'I';
  p->Value1 = 0.0;
  p->Value2 = 0.01;
  VrDefaultParamsTail& t = p->Tail;
  t.Value5 = 0.08;
  std::memcpy(t.LineWidths, kDefaultWidthClasses, sizeof t.LineWidths);
  t.Int1 = 2;
  t.Value6 = 0.0;
  t.Value7 = 0.08;
  t.Value8 = 0.01;
  t.Int2 = 1;
  t.Range[0] = 0;
  t.Range[1] = 32;
  t.Value9 = 1.0;
  t.OutputUnits = 'I';
  // Copies four bytes, the terminator included; the other eight of Name stay zero.
  std::memcpy(t.Name, kDrawingName, sizeof kDrawingName);
  t.Int6 = 80;
  t.Int7 = 2;
  return p;
}

}  // namespace

R2VPARAMS* CreateR2VPARAMS() {
  auto* p = NewDefaultParams<R2VPARAMS>("CreateR2VPARAMS - out of memory");
  if (p != nullptr) {
    p->Switch[0] = p->Switch[1] = p->Switch[2] = 1;
    p->Value3 = 0.0;
    p->Value4 = 0.01;
  }
  return p;
}

void FreeR2VPARAMS(R2VPARAMS* params) { vrFree(params); }

MAPPARAMS* CreateMAPPARAMS() {
  auto* p = NewDefaultParams<MAPPARAMS>("CreateMAPPARAMS - out of memory");
  // Int0 and Switch2 keep the zero of the allocation.
  if (p != nullptr) p->Switch1 = 1;
  return p;
}

void FreeMAPPARAMS(MAPPARAMS* params) { vrFree(params); }

namespace {

void ConvertLengths(const char* source, const double* values, std::int32_t* pixels, int n, char unit,
                    double resolution) {
  // The unit is checked once for the whole array, before a value is written.
  if (unit != 'I' && unit != 'M' && unit != 'P') {
    Err_Log(source, __LINE__, ERR_SEVERE_WARNING, ERR_OTHER, "get_param - invalid Units", nullptr, 0);
    for (int i = 0; i < n; ++i) pixels[i] = 1;
    return;
  }
  for (int i = 0; i < n; ++i) {
    // At 400 pixels per inch, 0.012 inches is 4.8 and becomes 5, and 25.4 millimetres becomes 400.
    // Pixel values ignore the resolution but are still rounded.
    double v = unit == 'I' ? values[i] * resolution : unit == 'M' ? values[i] / 25.4 * resolution : values[i];
    // The cast below cuts towards zero, so half is added away from zero first: 2.5 becomes 3 and
    // -2.5 becomes -3.
    v = v >= 0 ? v + 0.5 : v - 0.5;
    // Lengths beyond the 32-bit range (or not a number) saturate instead of wrapping.
    pixels[i] = v >= 2147483647.0    ? INT32_MAX
                : v <= -2147483648.0 ? INT32_MIN
                : v == v             ? static_cast<std::int32_t>(v)
                                     : 0;
  }
}

}  // namespace

void VrComputeLengths(const char* source, VrLengthStore* store, double resolution) {
  // A later call with another resolution changes nothing until the flag is cleared, so code that
  // changes the lengths, the widths or the unit must clear it.
  if (store->computed) return;
  store->resolution = resolution;
  ConvertLengths(source, store->length, store->length_px, 8, store->units, resolution);
  ConvertLengths(source, store->widths, store->widths_px, 8, store->units, resolution);
  store->computed = true;
}
