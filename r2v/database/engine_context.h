// The engine's global state in one place: the database in use (object anchor and current
// object), the record scan, the parameter stores, the job error code, the fatal handler and
// the intersection tolerance. The engine is single-threaded and runs one job at a time;
// VrResetContext gives a fresh state between jobs and between tests.
#pragma once

#include <cstdint>

#include "jobs/cad_parameters.h"
#include "jobs/map_parameters.h"
#include "r2v/r2vcallbacks.h"
#include "jobs/error_log.h"
#include "database/records.h"

struct VrScanState {
  V_Record* object;  // the object being visited (the anchor before the first)
  V_Record* record;  // the record last returned, null at a chain's start
  std::uint16_t type;
  std::uint16_t mask;
  bool skip_owned;
  bool open;
  bool exhausted;
  // How far the scan has asked for records ahead of the last one returned, along the
  // direction it is going through memory.
  const V_Record* last = nullptr;
  const char* ahead = nullptr;
};

// The work state of junction processing for the junction under work (fixed capacities),
// and the marker of the junction at which it found the database inconsistent.
inline constexpr int VR_JUNCTION_LINKS = 32;
inline constexpr int VR_JUNCTION_SPECIALS = 16;
inline constexpr int VR_JUNCTION_MOVES = 32;

struct VrJunctionMove {
  std::int32_t x, y;
  V_Record* link;
  V_Record* other;  // the record on whose interior the point lies, or null
};

struct VrJunctionWork {
  V_Record* links[VR_JUNCTION_LINKS];
  int nlinks;
  V_Record* specials[VR_JUNCTION_SPECIALS];
  int nspecials;
  VrJunctionMove moves[VR_JUNCTION_MOVES];
  int nmoves;
  V_Record* new_junctions;  // made for the junction under work, linked through next, in no chain
};

// The open locational read, the reads' type mask, the records a once-only read has returned,
// the current locational tree and every tree not yet destroyed.
struct Locational_tree;
struct VrLocationalBucket;
// A record returned by the once-only read numbered `read` (open addressing by address).
struct VrReadSeen {
  const V_Record* record;
  std::uint32_t read;
};
inline constexpr int VR_READ_SEEN_INLINE = 256;
struct VrLocationalRead {
  int mode;  // 0 none, 1 polygon read, 2 junction read
  V_Record* junction;
  int link_index;
  VrPoint* polygon;  // clipped read polygon
  int count;
  std::int32_t bxmin, bymin, bxmax, bymax;
  VrLocationalBucket** cursor;  // buckets still to visit
  int cursor_length, cursor_capacity, cursor_position, slot;
  bool once, type_filter;
  std::uint16_t type_mask;
  std::uint32_t read_number;  // of the open once-only read
  int seen_count;             // records it has returned
  int seen_capacity;          // a power of two; 0 while the inline table serves
  VrReadSeen* seen_heap;      // the table once a read returned more than half the inline one
  VrReadSeen seen_inline[VR_READ_SEEN_INLINE];
  Locational_tree* current;
  Locational_tree* live;
};

// What a raster-to-vector job holds while it runs, so that a failure anywhere frees exactly
// that: the grabbed objects still waiting for their pipeline, the database being built and
// the job's result pair; and the weights of the progress relay.
struct VrObject;
struct VrDatabase;
struct VrResultPair;
struct VrJobState {
  bool running;  // a job is under way (a callback may not start another)
  VrObject* waiting;
  VrDatabase* building;
  VrResultPair* results;
  double weight_done;
  double weight_total;
};

// Bins of the spacing histogram of line snapping: (value, count) pairs, the first `used`
// of them taken.
inline constexpr int VR_SPACING_BINS = 30;
struct VrSpacingHistogram {
  std::int32_t value[VR_SPACING_BINS];
  std::int32_t count[VR_SPACING_BINS];
  int used;
};

// Arrowhead recognition: the records making up the arrowhead under test (the blob first),
// and the scratch carrier, a record never linked into a database that holds the last joint
// fit of two records with an accumulator of its own.
inline constexpr int VR_ARROW_LIST_MAX = 10;
struct VrArrowState {
  V_Record* list[VR_ARROW_LIST_MAX];
  int count;
  V_Record scratch;
  V_Regres scratch_acc;
};

struct VrEngineContext {
  V_Record anchor;  // its next field is the first object of the database in use
  V_Record* current_object;
  VrScanState scan;
  CadParamStore cad_params;
  MapParamStore map_params;
  std::int32_t job_error_code;
  VrFatalHandler fatal_handler;
  std::int32_t intersect_tolerance;  // 1 in pixel form, 1024 in extended-integer form
  VrJunctionWork junction_work;
  V_Record* fault_junction;      // where junction processing found link lists that disagree
  std::int32_t fault_kind;       // 1 re-ordering split pieces, 2 replacing a junction
  V_Record* deleted_owners;      // composed records dropped by link absorption, unlinked, awaiting the purge
  std::uint16_t dump_header[2];  // the two values of the diagnostic dump's first line
  VrLocationalRead locational;
  std::int16_t deseg_limit;  // residual limit of the desegmentation passes
  VrArrowState arrow;
  std::uint8_t width_classes[8];  // MAP composition, pixels ascending
  int width_class_count;
  VrJobState job;
  R2vProgressCallback progress;  // outlives jobs
  R2vHeartbeatCallback heartbeat;  // outlives jobs
  // The last percentage each progress relay sent (CAD, MAP); never reset between jobs.
  std::int32_t progress_last[2];
  VrSpacingHistogram spacing;
};

VrEngineContext& VrContext();
// Calls the heartbeat callback, if any.
inline void VrHeartbeat() {
  if (R2vHeartbeatCallback beat = VrContext().heartbeat) beat();
}
// Back to the state at program start: no database in use, no scan, empty parameter
// stores, job error code 0, the default fatal handler, intersection tolerance 1, no
// junction work (junctions made for an interrupted junction are freed, and so are
// dropped owners awaiting their purge), no locational trees or read, no fault marker, a zero dump header.
void VrResetContext();
