// Desegmentation passes of MAP results (pixel form): per object the topological vector
// passes and the polyline composition at junctions, and over the database the composition
// across gaps and the spatial vector pass through a wide locational tree.
// Each entry marks its pass flag; a parameter record of the other mode ends the job.
#pragma once

#include "database/database.h"
#include "jobs/recognition_parameters.h"

VrDatabase* VrMapTopoDeseg(VrDatabase* db, const vrRecogParam* param);
void VrMapTopoDesegObject(V_Record* object, const vrRecogParam* param);
VrDatabase* VrMapSpatialDeseg(VrDatabase* db, const vrRecogParam* param);
// Polylines: composition at junctions per object, composition undone, then composition
// across gaps over the database.
VrDatabase* VrMapPolylineDeseg(VrDatabase* db, const vrRecogParam* param);
VrDatabase* VrMapBasic(VrDatabase* db, const vrRecogParam* param);
void VrMapBasicObject(V_Record* object, const vrRecogParam* param);
VrDatabase* vrMapSpatialDesegPolyline(VrDatabase* db, const vrRecogParam* param);
