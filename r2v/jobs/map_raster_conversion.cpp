/*
 * Binds the shared conversion routines to MAP mode through kVrMapMode, which carries the
 * vectoriser, the database mode and the messages. Both whole-raster entries clear the job's
 * pointers, grab an object set from an image or a file, and pass that set to VrConvertSet for the
 * result pair. The file entry also hands over FillMapFromStore, so its record can be filled from
 * the parameter store.
 */
#include "jobs/map_raster_conversion.h"

#include "jobs/map_parameters.h"
#include "database/engine_context.h"
#include "jobs/raster_conversion_core.h"
#include "vectorise/vectoriser.h"

namespace {

// The parameter ids do not follow the field order: id 7 gives MaxLineWidth and id 2 gives
// Smoothing. The casts drop fractions, so an r of 300.7 is stored as 300 while the lookups still
// get 300.7.
void FillMapFromStore(vrRecogParam* param, double r) {
  param->Resolution = static_cast<std::int16_t>(r);
  param->NoiseMin = static_cast<std::int16_t>(get_mapparam(0, r));
  param->NoiseMax = static_cast<std::int16_t>(get_mapparam(1, r));
  param->MaxLineWidth = static_cast<std::int16_t>(get_mapparam(7, r));
  param->TextMin = static_cast<std::int16_t>(get_mapparam(3, r));
  param->TextMax = static_cast<std::int16_t>(get_mapparam(4, r));
  param->Spare2 = static_cast<std::int16_t>(get_mapparam(5, r));
  param->TextOption = static_cast<std::int16_t>(get_mapparam(6, r));
  param->Smoothing = static_cast<std::int16_t>(get_mapparam(2, r));
  VrSetLineWidthClasses(param, get_mapparam_widths(0, r), vrMapSortLineWidths);
}

// Forgets the pointers without freeing what they point to. It runs before the grab, so an early
// return does not leave an earlier run's pointers in the job.
void ClearJob() {
  VrJobState& job = VrContext().job;
  job.waiting = nullptr;
  job.building = nullptr;
  job.results = nullptr;
}

}  // namespace

const VrR2vMode kVrMapMode{vrMapVectorizer, 0, R2vMode::kMap, "vrMapR2v - Insuffient memory", "vrMapR2v - Invalid Line Width"};

V_Record* vrMapObjectPipeline(VrObject* object, const vrRecogParam* param) {
  return VrObjectPipeline(kVrMapMode, object, param);
}

VrDatabase* vrMapConvertObjects(VrObjectSet* set, const vrRecogParam* param, VrProgressRelay relay) {
  return VrConvertObjects(kVrMapMode, set, param, relay);
}

VrResultPair* vrMapR2vWindow(rastImage image, const vrRecogParam* param, VrProgressRelay relay) {
  ClearJob();
  VrObjectSet* set = VrObjectGrabberImage(image);
  if (set == nullptr) return nullptr;
  return VrConvertSet(kVrMapMode, set, const_cast<vrRecogParam*>(param), relay, nullptr);
}

VrResultPair* vrMapR2v(std::FILE* file, int type, vrRecogParam* param, VrProgressRelay relay) {
  ClearJob();
  VrObjectSet* set = VrObjectGrabberFile(file, type);
  if (set == nullptr) return nullptr;
  return VrConvertSet(kVrMapMode, set, param, relay, FillMapFromStore);
}

std::int32_t* rastMapSortLineWidths(std::int32_t widths[8]) {
  return VrSortLineWidths(widths, kVrMapMode.invalid_width);
}
std::int32_t* vrMapSortLineWidths(std::int32_t widths[8]) { return VrSortLineWidths(widths, kVrMapMode.invalid_width); }
