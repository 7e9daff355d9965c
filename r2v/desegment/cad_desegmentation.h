// Desegmentation entries of CAD results (pixel form): per object the topological passes,
// then over the database the reclassification of corner arcs, the blob junctions and the
// spatial passes through a locational tree. Each entry marks its pass flag in the database
// and warns (level 3) when asked to repeat a pass or to do nothing; a parameter record of
// the other mode ends the job.
#pragma once

#include <cstdint>

#include "database/database.h"
#include "jobs/recognition_parameters.h"

// Database pass flags.
inline constexpr int VR_PASS_MAP_BASIC_VECTORS = 0;  // set by the MAP conversion
inline constexpr int VR_PASS_MAP_POLYLINES = 1;
inline constexpr int VR_PASS_MAP_SPATIAL_VECTORS = 2;
inline constexpr int VR_PASS_MAP_POLYLINE_TOPOLOGY = 3;
inline constexpr int VR_PASS_MAP_SPATIAL_POLYLINES = 4;
inline constexpr int VR_PASS_MAP_TOPO_VECTORS = 5;
inline constexpr int VR_PASS_CAD_TOPO_VECTORS = 6;
inline constexpr int VR_PASS_CAD_TOPO_ARCS = 7;
inline constexpr int VR_PASS_CAD_SPATIAL_VECTORS = 8;
inline constexpr int VR_PASS_CAD_SPATIAL_ARCS = 9;
inline constexpr int VR_PASS_CAD_CONVERTED = 10;  // set by the CAD conversion
inline constexpr int VR_PASS_CAD_BLOB_JUNCTIONS = 11;
inline constexpr int VR_PASS_CAD_ARCS_RECLASSIFIED = 12;

VrDatabase* VrCadTopoDeseg(VrDatabase* db, const vrRecogParam* param);
void VrCadTopoDesegObject(V_Record* object, const vrRecogParam* param);
// Composed lines (type 5) leave the owner slots of lines and line-like arcs and are deleted.
void vrCadDropComposedVectors();
VrDatabase* vrCadReclassifyArcs(VrDatabase* db, const vrRecogParam* param);
VrDatabase* vrCadResolveBlobJunctions(VrDatabase* db, const vrRecogParam* param);
VrDatabase* VrCadSpatialDeseg(VrDatabase* db, const vrRecogParam* param);

// Runs f with the object made the database in use alone (a copy without list links, first
// and current object); what f changed is copied back, the object's list links kept, also
// when f fails. The previous first and current objects are restored.
void VrWithObjectAlone(V_Record* object, void (*f)(const vrRecogParam*), const vrRecogParam* param);

// The spatial passes' frame: undoes composition database-wide, binds the database with a
// new empty head object (first and current), builds the locational tree over the database's
// window (wide: types 1 to 5 and 7 to 9) and makes it current; runs f; clears the working
// flags of the masked types, destroys the tree and drops the head object again when it
// stayed empty.
void VrWithSpatialHead(VrDatabase* db, bool wide, std::uint16_t clear_mask, void (*f)(VrDatabase*, const vrRecogParam*),
                       const vrRecogParam* param);
