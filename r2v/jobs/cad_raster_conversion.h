// Whole-raster conversion: the connected objects of a raster (the engine's image or a raster
// file) are grabbed, split by the object search into a main set and a small-object set, and
// every object goes through the fixed chain of recognition steps (frame, distances, centres,
// connection, thinning, tracing, analysis, vectoriser) into one result database per set.
//
// While a conversion runs, the engine context's job state names what is not yet in a result
// database (the objects still waiting, the database being built, the result pair), so that a
// job driver's recovery frees exactly that when a step fails. The object under conversion is
// freed once its frame is built (or by the failing step).
#pragma once

#include <cstdint>
#include <cstdio>

#include "rastkit/rastkit.h"
#include "database/database.h"
#include "objects/object_grabbing.h"
#include "jobs/recognition_parameters.h"

// Told after each object: the summed pixel counts of the objects done and of all objects.
using VrProgressRelay = void (*)(double done, double total);

// One grabbed object (consumed) through the CAD steps into a result object record.
V_Record* vrCadObjectPipeline(VrObject* object, const vrRecogParam* param);
// One object set (consumed) into a CAD database: pass flag 10, mode 1, the set's window, its
// secondary list; object records in reverse order of conversion.
VrDatabase* vrCadConvertObjects(VrObjectSet* set, const vrRecogParam* param, VrProgressRelay relay);
// The image's objects into a result pair (registered as the job's), or null when the image
// has no black pixel. The parameters are the caller's, filled.
VrResultPair* vrCadR2vWindow(rastImage image, const vrRecogParam* param, VrProgressRelay relay);
// The same from a raster file of the kit file type (0 detects); the parameters are filled
// here from the CAD parameter store at the file's resolution.
VrResultPair* vrCadR2v(std::FILE* file, int type, vrRecogParam* param, VrProgressRelay relay);

// The eight widths in place: the distinct ones ascending, then -1 when fewer than eight;
// later entries keep their values. A negative width ends the job ("vrCadR2v - Invalid Line
// Width", level 6, code 7).
std::int32_t* vrCadSortLineWidths(std::int32_t widths[8]);

// A width table read from a parameter store: every width raised to at least 2, sorted, and
// its first eight entries followed by -1 stored as the parameters' line width classes.
void VrSetLineWidthClasses(vrRecogParam* param, const std::int32_t widths[8],
                           std::int32_t* (*sort)(std::int32_t widths[8]));
