/*
 * Sets the order and settings of the map-mode passes, whose work is done by the included modules.
 * VrMapTopoDeseg sends each object in turn through VrWithObjectAlone to TopoPasses, while
 * VrMapSpatialDeseg gives SpatialVectors to VrWithSpatialHead for the whole database. Both check
 * the parameter type before setting their pass flag, and return the database they were given.
 */
#include "vrmapds.h"

#include "vrcadds.h"
#include "vrdeseg.h"
#include "vrerrrtn.h"
#include "vrfilhol.h"
#include "vrovrlap.h"

namespace {

constexpr char kSource[] = "vrmapds.cpp";
constexpr std::int16_t kDesegLimit = 256;
constexpr std::uint16_t kLines = 1u << V_LINE;

void Warn(const char* text) { Err_Log(kSource, __LINE__, ERR_WARNING, ERR_OTHER, text, nullptr, 0); }
void RequireMap(const vrRecogParam* param, const char* text) {
  if (param->Type != 2) Err_Log(kSource, __LINE__, ERR_FATAL, ERR_OTHER, text, nullptr, 0);
}

void TopoPasses(const vrRecogParam* param) {
  // Checked again here because VrMapTopoDesegObject can be called directly, without
  // VrMapTopoDeseg.
  RequireMap(param, "VR - VrMapTopoDesegObject: Recognition parameter structure not of MAP type");
  static constexpr std::int16_t kSweeps[2][2] = {{10, 3}, {2, 1}};
  // The sweeps run in table order, {10, 3} and then {2, 1}; merging blobs and removing closed
  // links wait until both are done.
  for (const auto& sweep : kSweeps) {
    Set_deseg_limit(kDesegLimit);
    Deseg_vectors_pass(V_LINE, kLines, 0, sweep[0], sweep[1], 1);
  }
  V_Clear_work_flags(kLines);
  Merge_adjacent_blobs();
  Remove_closed_links();
}

void SpatialVectors(VrDatabase*, const vrRecogParam*) {
  Set_deseg_limit(kDesegLimit);
  Deseg_vectors_pass(V_LINE, 0x0006, 100, 100, 10, 0);
}

}  // namespace

VrDatabase* VrMapTopoDeseg(VrDatabase* db, const vrRecogParam* param) {
  RequireMap(param, "VR - VrMapTopoDeseg: Recognition parameter structure not of MAP type");
  // A repeated run is only warned about; the passes still go ahead.
  if (db->pass_flags[VR_PASS_MAP_TOPO_VECTORS] != 0)
    Warn("VR - VrMapTopoDeseg: DesegVec set when DesegVec already done");
  db->pass_flags[VR_PASS_MAP_TOPO_VECTORS] = 1;
  for (V_Record* o = db->objects; o != nullptr; o = o->next) VrMapTopoDesegObject(o, param);
  return db;
}

void VrMapTopoDesegObject(V_Record* object, const vrRecogParam* param) { VrWithObjectAlone(object, TopoPasses, param); }

VrDatabase* VrMapSpatialDeseg(VrDatabase* db, const vrRecogParam* param) {
  RequireMap(param, "VR - VrMapSpatialDeseg: Recognition parameter structure not of MAP type");
  db->pass_flags[VR_PASS_MAP_SPATIAL_VECTORS] = 1;
  VrWithSpatialHead(db, true, kLines, SpatialVectors, param);
  return db;
}
