// Whole-raster conversion in MAP mode: as cad_raster_conversion.h with the MAP vectoriser, pass flag 0,
// mode 2 and the MAP parameter store.
#pragma once

#include "jobs/cad_raster_conversion.h"

V_Record* vrMapObjectPipeline(VrObject* object, const vrRecogParam* param);
VrDatabase* vrMapConvertObjects(VrObjectSet* set, const vrRecogParam* param, VrProgressRelay relay);
VrResultPair* vrMapR2vWindow(rastImage image, const vrRecogParam* param, VrProgressRelay relay);
VrResultPair* vrMapR2v(std::FILE* file, int type, vrRecogParam* param, VrProgressRelay relay);

// As vrCadSortLineWidths, with "vrMapR2v - Invalid Line Width"; the first for the MAP job
// driver, the second for the file conversion.
std::int32_t* rastMapSortLineWidths(std::int32_t widths[8]);
std::int32_t* vrMapSortLineWidths(std::int32_t widths[8]);
