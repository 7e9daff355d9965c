// Desegmentation passes of MAP results (pixel form): per object the topological vector
// passes, and over the database the spatial vector pass through a wide locational tree.
// Each entry marks its pass flag; a parameter record of the other mode ends the job.
#pragma once

#include "vrdbutil.h"
#include "vrparam.h"

VrDatabase* VrMapTopoDeseg(VrDatabase* db, const vrRecogParam* param);
void VrMapTopoDesegObject(V_Record* object, const vrRecogParam* param);
VrDatabase* VrMapSpatialDeseg(VrDatabase* db, const vrRecogParam* param);
