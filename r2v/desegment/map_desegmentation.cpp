/*
 * Runs the desegmentation of MAP results, either on one object at a time or on the whole database.
 * The public entries check the parameter record, mark a pass flag in the database and hand a local
 * callback to a wrapper, VrWithObjectAlone or VrWithSpatialHead; the callbacks set the limits and
 * width classes, then run the passes in a fixed order. The callbacks receive no object, so the
 * passes find their input through shared state. Database entries return the pointer they were
 * given.
 */
#include "desegment/map_desegmentation.h"

#include "desegment/cad_desegmentation.h"
#include "desegment/vector_desegmentation.h"
#include "jobs/error_log.h"
#include "database/database_passes.h"
#include "finish/owner_cleanup.h"
#include "vectorise/map_composition.h"
#include "vectorise/map_linking.h"
#include "finish/overlaps.h"

namespace {

constexpr char kSource[] = "vrmapds.cpp";
constexpr std::int16_t kDesegLimit = 256;
constexpr std::uint16_t kLines = 1u << V_LINE;
constexpr std::uint16_t kLinesAndCurves = (1u << V_LINE) | (1u << V_CURVE);
constexpr std::uint16_t kComposable = kLinesAndCurves | (1u << V_COMPOSED_LINE) | (1u << V_POLYLINE);
// Unlike kComposable this leaves out V_COMPOSED_LINE, so composed lines are not candidates when
// gaps are bridged.
constexpr std::uint16_t kSpatialCandidates = kLinesAndCurves | (1u << V_POLYLINE);

void Warn(const char* text) { Err_Log(kSource, __LINE__, ERR_WARNING, ERR_OTHER, text, nullptr, 0); }
void RequireMap(const vrRecogParam* param, const char* text) {
  // Callers go on without testing a result, so they rely on the fatal log call not returning.
  if (param->Type != 2) Err_Log(kSource, __LINE__, ERR_FATAL, ERR_OTHER, text, nullptr, 0);
}

void TopoPasses(const vrRecogParam* param) {
  RequireMap(param, "VR - VrMapTopoDesegObject: Recognition parameter structure not of MAP type");
  // The first sweep passes 10 and 3 to the vector pass, the second 2 and 1; the limit is set again
  // before each.
  static constexpr std::int16_t kSweeps[2][2] = {{10, 3}, {2, 1}};
  for (const auto& sweep : kSweeps) {
    Set_deseg_limit(kDesegLimit);
    Deseg_vectors_pass(V_LINE, kLines, 0, sweep[0], sweep[1], 1);
  }
  // Two sweeps may compose the same stroke twice (the second way round a hole in it, or
  // from a spur along it): the stroke would be handed out twice.
  Drop_covered_compositions();
  V_Clear_work_flags(kLines);
  Merge_adjacent_blobs();
  Remove_closed_links();
}

// Copies the widths up to a -1 or the eighth entry and closes the list with 255: 3, 7, -1 gives 3,
// 7, 255. Eight widths fill list[0] to list[7], so the ninth slot is needed for the 255. Only the
// low byte of a width is kept.
void InstallWidthClasses(const vrRecogParam* param) {
  std::uint8_t list[9];
  int n = 0;
  while (n < 8 && param->LineWidths[n] != -1) {
    list[n] = static_cast<std::uint8_t>(param->LineWidths[n] & 0xFF);
    ++n;
  }
  list[n] = 255;
  Set_width_classes(list);
}

void BasicPasses(const vrRecogParam* param) {
  RequireMap(param, "VR - VrMapTopoDesegObject: Recognition parameter structure not of MAP type");
  InstallWidthClasses(param);
  Link_crossings_and_curves(kLinesAndCurves, VR_ANGLE_30, VR_ANGLE_20);
  static constexpr struct {
    int seed;
    std::uint16_t mask;
  } kPasses[] = {{V_CURVE, kLinesAndCurves}, {V_LINE, kLinesAndCurves},      {V_POLYLINE, kComposable},
                 {V_CURVE, kComposable},     {V_COMPOSED_LINE, kComposable}, {V_LINE, kComposable}};
  // The first two passes admit only lines and curves; the last four also take polylines and
  // composed lines, so they can extend what earlier passes composed.
  for (const auto& pass : kPasses) Compose_polylines_pass(0, 3, VR_ANGLE_30, VR_ANGLE_20, pass.seed, pass.mask);
  V_Clear_work_flags(kLinesAndCurves | (1u << V_COMPOSED_LINE));
}

void SpatialPolylines(VrDatabase*, const vrRecogParam* param) {
  InstallWidthClasses(param);
  for (int seed : {V_POLYLINE, V_CURVE, V_LINE}) {
    Compose_polylines_pass(10, 50, VR_ANGLE_100, VR_ANGLE_20, seed, kSpatialCandidates);
  }
}

void SpatialVectors(VrDatabase*, const vrRecogParam*) {
  Set_deseg_limit(kDesegLimit);
  // The mask 0x0006 has bits 1 and 2 set, which admits types 1 and 2.
  Deseg_vectors_pass(V_LINE, 0x0006, 100, 100, 10, 0);
}

}  // namespace

VrDatabase* VrMapTopoDeseg(VrDatabase* db, const vrRecogParam* param) {
  RequireMap(param, "VR - VrMapTopoDeseg: Recognition parameter structure not of MAP type");
  // A repeated run is only warned about; the passes still run again.
  if (db->pass_flags[VR_PASS_MAP_TOPO_VECTORS] != 0)
    Warn("VR - VrMapTopoDeseg: DesegVec set when DesegVec already done");
  db->pass_flags[VR_PASS_MAP_TOPO_VECTORS] = 1;
  // The next pointer is read after the object's passes, so they must leave the object alive and
  // linked in the list.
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

VrDatabase* VrMapPolylineDeseg(VrDatabase* db, const vrRecogParam* param) {
  RequireMap(param, "VR - VrMapTopoDeseg: Recognition parameter structure not of MAP type");
  db->pass_flags[VR_PASS_MAP_POLYLINES] = 1;
  VrMapBasic(db, param);
  // This must stand between the two compositions: the gap pass then starts from the single
  // records, not from the polylines made at junctions.
  vrDbResetDesegmentation(db);
  return vrMapSpatialDesegPolyline(db, param);
}

VrDatabase* VrMapBasic(VrDatabase* db, const vrRecogParam* param) {
  RequireMap(param, "VR - VrMapBasic: vrRecogParam structure not of MAP type");
  if (db->pass_flags[VR_PASS_MAP_POLYLINE_TOPOLOGY] != 0) {
    Warn("VR - VrMapTopoDesegPolyline: Attempting to deseg polylines when already done");
  }
  db->pass_flags[VR_PASS_MAP_POLYLINE_TOPOLOGY] = 1;
  for (V_Record* o = db->objects; o != nullptr; o = o->next) VrMapBasicObject(o, param);
  return db;
}

// Neither checks nor marks the pass flag; VrMapBasic does that once for the whole database.
void VrMapBasicObject(V_Record* object, const vrRecogParam* param) { VrWithObjectAlone(object, BasicPasses, param); }

VrDatabase* vrMapSpatialDesegPolyline(VrDatabase* db, const vrRecogParam* param) {
  RequireMap(param, "VR - vrMapSpatialDesegPolyline: vrRecogParam structure not of MAP type");
  db->pass_flags[VR_PASS_MAP_SPATIAL_POLYLINES] = 1;
  VrWithSpatialHead(db, true, kSpatialCandidates, SpatialPolylines, param);
  return db;
}
