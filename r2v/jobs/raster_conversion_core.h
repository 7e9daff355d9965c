// What the CAD and MAP whole-raster conversions share; they differ in the vectoriser, the
// database's marks and the messages.
#pragma once

#include <cstdint>

#include "r2v/r2vmode.h"
#include "jobs/cad_raster_conversion.h"
#include "objects/tracing.h"

struct VrR2vMode {
  V_Record* (*vectorizer)(VrTraceGraph* graph, const vrRecogParam* param);
  int pass_flag;
  R2vMode mode;
  const char* no_memory;      // allocation of the result pair
  const char* invalid_width;  // a negative width in a width table
};

extern const VrR2vMode kVrCadMode;
extern const VrR2vMode kVrMapMode;

V_Record* VrObjectPipeline(const VrR2vMode& mode, VrObject* object, const vrRecogParam* param);
VrDatabase* VrConvertObjects(const VrR2vMode& mode, VrObjectSet* set, const vrRecogParam* param, VrProgressRelay relay);
// The grabbed set (consumed) through the object search into the job's result pair.
VrResultPair* VrConvertSet(const VrR2vMode& mode, VrObjectSet* set, vrRecogParam* param, VrProgressRelay relay,
                           void (*fill)(vrRecogParam* param, double resolution));
std::int32_t* VrSortLineWidths(std::int32_t widths[8], const char* message);
