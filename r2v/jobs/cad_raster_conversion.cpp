/*
 * Converts a raster into a pair of vector databases, one for the main objects and one for the
 * small ones. The grabbed object set is split by the search, and each object then runs alone
 * through frame, thinning, tracing and analysis to the mode's vectoriser, whose records are added
 * to the database of its set. Ownership moves along with the data, so each stage releases what it
 * was given even when it fails. The objects still waiting, the database being built and the result
 * pair are also held in the job state, where they stay reachable if a step throws.
 */
#include "jobs/cad_raster_conversion.h"

#include <algorithm>

#include "database/block_pool.h"
#include "jobs/cad_parameters.h"
#include "objects/link_analysis.h"
#include "database/engine_context.h"
#include "objects/centre_location.h"
#include "objects/distance_transform.h"
#include "jobs/error_log.h"
#include "objects/frames.h"
#include "objects/object_search.h"
#include "jobs/raster_conversion_core.h"
#include "objects/thinning.h"
#include "objects/tracing.h"
#include "vectorise/vectoriser.h"

namespace {

constexpr char kSource[] = "vrcadr2v.cpp";

// Runs `f`; when it fails, `release` runs before the failure goes on.
template <class F, class R>
auto Releasing(F f, R release) {
  // Only an exception triggers the release. A null result passes through as a normal return, so
  // callers test for it and clean up separately.
  try {
    return f();
  } catch (...) {
    release();
    throw;
  }
}

void FillCadFromStore(vrRecogParam* param, double r) {
  // The cast drops any fraction, so 300.7 is stored as 300, while the getters below still receive
  // the unrounded resolution.
  param->Resolution = static_cast<std::int16_t>(r);
  param->NoiseMin = static_cast<std::int16_t>(get_param(kCadParamNoiseMin, r));
  param->NoiseMax = static_cast<std::int16_t>(get_param(kCadParamNoiseMax, r));
  param->MaxLineWidth = static_cast<std::int16_t>(get_param(kCadParamMaxLineWidth, r));
  param->TextMin = static_cast<std::int16_t>(get_param(kCadParamTextMin, r));
  param->TextMax = static_cast<std::int16_t>(get_param(kCadParamTextMax, r));
  param->Spare2 = static_cast<std::int16_t>(get_param(kCadParamSpare2, r));
  param->TextOption = static_cast<std::int16_t>(get_param(kCadParamTextOption, r));
  param->SpatialGap = static_cast<std::int16_t>(get_param(kCadParamSpatialGap, r));
  param->BlobJunctions = static_cast<std::int16_t>(get_param_int(kCadParamBlobJunctions, r));
  param->Spare3 = static_cast<std::int16_t>(get_param_int(kCadParamSpare3, r));
  VrSetLineWidthClasses(param, get_param_widths(0, r), vrCadSortLineWidths);
}

}  // namespace

const VrR2vMode kVrCadMode{vrCadVectorizer, 10, R2vMode::kCad, "vrCadR2v - Insuffient memory", "vrCadR2v - Invalid Line Width"};

// Consumes the object on every path and returns null as soon as a step yields nothing. The object
// is needed only to build the frame, so it is freed before the long steps start.
V_Record* VrObjectPipeline(const VrR2vMode& mode, VrObject* object, const vrRecogParam* param) {
  VrFrame* frame = Releasing([&] { return VrFrameCreator(object, true); }, [&] { VrFreeObject(object); });
  VrFreeObject(object);
  // Each step frees the frame when it fails. One large object takes most of a page's time:
  // the heartbeat runs between its steps.
  VrHeartbeat();
  if (frame != nullptr) frame = VrDistTransform(frame);
  VrHeartbeat();
  if (frame != nullptr) frame = vrCenterLocate(frame);
  VrHeartbeat();
  if (frame != nullptr) frame = vrConnect(frame);
  VrHeartbeat();
  if (frame != nullptr) frame = VrThinning(frame);
  VrHeartbeat();
  if (frame == nullptr) return nullptr;
  VrTraceGraph* graph = VrTracer(frame);
  VrHeartbeat();
  if (graph == nullptr) return nullptr;
  // The analysis leaves the graph to its caller when it fails; the vectoriser consumes it.
  if (Releasing([&] { return VrAnalyzer(graph, param); }, [&] { VrFreeTraceGraph(graph); }) == nullptr) {
    VrFreeTraceGraph(graph);
    return nullptr;
  }
  VrHeartbeat();
  return mode.vectorizer(graph, param);
}

// Consumes the set. Its objects are detached first and handed to the job state, so freeing the set
// on a failure leaves them to that list.
VrDatabase* VrConvertObjects(const VrR2vMode& mode, VrObjectSet* set, const vrRecogParam* param,
                             VrProgressRelay relay) {
  VrJobState& job = VrContext().job;
  VrObject* next = set->objects;
  set->objects = nullptr;
  job.waiting = next;
  VrDatabase* db = Releasing([&] { return vrCreateVrDatabaseHandle(); }, [&] { VrFreeObjectSet(set); });
  if (db == nullptr) {
    VrFreeObjectSet(set);
    return nullptr;
  }
  job.building = db;
  db->pass_flags[mode.pass_flag] = 1;
  db->mode = mode.mode;
  db->xmin = static_cast<std::uint16_t>(set->min_x);
  db->ymin = static_cast<std::uint16_t>(set->min_y);
  db->xmax = static_cast<std::uint16_t>(set->max_x);
  db->ymax = static_cast<std::uint16_t>(set->max_y);
  // The secondary data changes owner here. Clearing the set's pointer keeps it from being released
  // along with the set on the next line.
  db->secondary = set->secondary;
  set->secondary = nullptr;
  VrFreeObjectSet(set);
  while (next != nullptr) {
    VrObject* object = next;
    // The successor is read and unlinked before the conversion, because the pipeline frees the
    // object. The waiting list then starts at the successor and never includes the object in work.
    next = object->next;
    object->next = nullptr;
    if (next != nullptr) next->prev = nullptr;
    job.waiting = next;
    job.weight_done += object->pixel_count;
    // An object without a result adds no record but still counts as progress.
    if (V_Record* result = VrObjectPipeline(mode, object, param)) vrDbAddObject(result, db);
    if (relay != nullptr) relay(job.weight_done, job.weight_total);
  }
  job.building = nullptr;
  return db;
}

VrResultPair* VrConvertSet(const VrR2vMode& mode, VrObjectSet* set, vrRecogParam* param, VrProgressRelay relay,
                           void (*fill)(vrRecogParam* param, double resolution)) {
  VrEngineContext& context = VrContext();
  VrJobState& job = context.job;
  context.dump_header[0] = static_cast<std::uint16_t>(set->max_x);
  context.dump_header[1] = static_cast<std::uint16_t>(set->max_y);
  // The resolution is known only once the set has been grabbed, and the search takes the
  // parameters, so they are filled between the two.
  if (fill != nullptr) Releasing([&] { fill(param, set->resolution); }, [&] { VrFreeObjectSet(set); });
  VrObjectSets* sets = Releasing([&] { return VrObjectSearch(set, param); }, [&] { VrFreeObjectSet(set); });
  if (sets == nullptr) {
    VrFreeObjectSet(set);
    return nullptr;
  }
  auto release_sets = [&] { VrFreeObjectSets(sets); };
  if (relay != nullptr) {
    job.weight_done = 0;
    job.weight_total = 0;
    // Progress is weighted by pixels over both sets. With main objects of 300 and 120 pixels and a
    // small one of 30, the total is 450 and the first report is 300 of 450.
    for (const VrObjectSet* s : {sets->main, sets->small}) {
      for (const VrObject* o = s->objects; o != nullptr; o = o->next) job.weight_total += o->pixel_count;
    }
  }
  auto* pair = static_cast<VrResultPair*>(V_Calloc(1, sizeof(VrResultPair)));
  if (pair == nullptr) {
    Releasing([&] { Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, mode.no_memory, nullptr, 0); }, release_sets);
    release_sets();
    return nullptr;
  }
  // Stored before the conversions, so the first database remains reachable through the job state
  // if the second conversion throws.
  job.results = pair;
  VrObjectSet* main = sets->main;
  // The conversion frees the set it receives, also on failure. Detaching it here keeps the later
  // release of the sets from freeing it twice.
  sets->main = nullptr;
  pair->first = Releasing([&] { return VrConvertObjects(mode, main, param, relay); }, release_sets);
  VrObjectSet* small = sets->small;
  sets->small = nullptr;
  pair->second = Releasing([&] { return VrConvertObjects(mode, small, param, relay); }, release_sets);
  release_sets();
  return pair;
}

// Sorts the widths in place, drops duplicates and ends a shortened list with -1. For example, 5 2
// 3 2 8 5 12 3 becomes 2 3 5 8 12 -1, and the last two slots keep their former 12 and 3. Eight
// distinct widths leave no room for the end mark. A negative width is reported, and the table
// stays unchanged.
std::int32_t* VrSortLineWidths(std::int32_t widths[8], const char* message) {
  std::int32_t in[8];
  std::copy(widths, widths + 8, in);
  if (std::any_of(in, in + 8, [](std::int32_t w) { return w < 0; })) {
    Err_Log(kSource, __LINE__, ERR_FATAL, ERR_OTHER, message, nullptr, 0);
    return widths;
  }
  std::sort(in, in + 8);
  std::int32_t* end = std::unique(in, in + 8);
  std::copy(in, end, widths);
  if (end - in < 8) widths[end - in] = -1;
  return widths;
}

void VrSetLineWidthClasses(vrRecogParam* param, const std::int32_t widths[8],
                           std::int32_t* (*sort)(std::int32_t widths[8])) {
  std::int32_t table[8];
  // Raises widths below 2 to 2, so 0, 1 and 2 merge into one class in the sort and no negative
  // width reaches it.
  for (int i = 0; i < 8; ++i) table[i] = std::max(widths[i], 2);
  sort(table);
  for (int i = 0; i < 8; ++i) param->LineWidths[i] = static_cast<std::int16_t>(table[i]);
  // The ninth slot ends the list when all eight widths are distinct.
  param->LineWidths[8] = -1;
}

V_Record* vrCadObjectPipeline(VrObject* object, const vrRecogParam* param) {
  return VrObjectPipeline(kVrCadMode, object, param);
}

VrDatabase* vrCadConvertObjects(VrObjectSet* set, const vrRecogParam* param, VrProgressRelay relay) {
  return VrConvertObjects(kVrCadMode, set, param, relay);
}

VrResultPair* vrCadR2vWindow(rastImage image, const vrRecogParam* param, VrProgressRelay relay) {
  VrJobState& job = VrContext().job;
  // The pointers are reset before the grab, so an early return leaves none from a former job.
  job.waiting = nullptr;
  job.building = nullptr;
  job.results = nullptr;
  VrObjectSet* set = VrObjectGrabberImage(image);
  if (set == nullptr) return nullptr;
  // Without a fill function the store is not read, and the caller's parameters serve as passed.
  return VrConvertSet(kVrCadMode, set, const_cast<vrRecogParam*>(param), relay, nullptr);
}

VrResultPair* vrCadR2v(std::FILE* file, int type, vrRecogParam* param, VrProgressRelay relay) {
  VrJobState& job = VrContext().job;
  job.waiting = nullptr;
  job.building = nullptr;
  job.results = nullptr;
  VrObjectSet* set = VrObjectGrabberFile(file, type);
  if (set == nullptr) return nullptr;
  return VrConvertSet(kVrCadMode, set, param, relay, FillCadFromStore);
}

std::int32_t* vrCadSortLineWidths(std::int32_t widths[8]) { return VrSortLineWidths(widths, kVrCadMode.invalid_width); }
