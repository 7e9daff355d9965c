// The state the entity rule step shares between its per-entity checks and its
// per-record sequence repair.
#pragma once

#include <cstring>
#include <memory>
#include <unordered_map>

#include "base/joblog.h"
#include "base/textformat.h"
#include "db/components.h"
#include "db/model.h"
#include "dxf/name_index.h"
#include "repair/access.h"

namespace tessaly {

// Messages reported once per call of repairEntities.
enum EntityOnce {
  EO_VERSION_TYPE,
  EO_UNKNOWN_TYPE,
  EO_MISSING_GROUP,
  EO_DEFAULT_GROUP,
  EO_FIRST_ONLY,
  EO_NO_FIRST,
  EO_ANGLE,
  EO_POLY_66,
  EO_POLY_ELEV_MISSING,
  EO_POLY_ELEV_NONZERO,
  EO_POLY_THICKNESS,
  EO_ARC_ZERO,
  EO_ARC_CLOSED,
  EO_BLOCK_DEFAULTS,
  EO_DIM_TEXT_POINT,
  EO_DIM_DEF_POINTS,
  EO_DIM_KIND,
  EO_DIM_70_ADDED,
  EO_DIM_BIT5_CLEARED,
  EO_DIM_BIT5_SET,
  EO_DIM_64,
  EO_DIM_DEGENERATE,
  EO_DIM_52,
  EO_DIM_STYLE_EX2,
  EO_INSERT_SCALE,
  EO_MLINE_VERTICES,
  EO_MLINE_ELEMENTS,
  EO_MLINE_PARAMS_OVER,
  EO_MLINE_PARAMS_UNDER,
  EO_MLINE_FILL_OVER,
  EO_MLINE_FILL_UNDER,
  EO_ELLIPSE_ZERO,
  EO_ELLIPSE_NEGATIVE,
  EO_ELLIPSE_SWAPPED,
  EO_ELLIPSE_PARAMS,
  EO_MTEXT_72,
  EO_LEADER_76,
  EO_LEADER_76_ADDED,
  EO_LWP_70,
  EO_LWP_70_ADDED,
  EO_LWP_VERTICES,
  EO_LWP_90,
  EO_LWP_43,
  EO_LWP_WIDTHS,
  EO_GROUP_39,
  EO_GROUP_EXTRA,
  EO_GROUP_XDATA,
  EO_GROUP_DUPLICATE,
  EO_REMOVE_67,
  EO_REMOVE_48,
  EO_REMOVE_90,
  EO_RADIUS_NEGATIVE,
  EO_RADIUS_ZERO,
  EO_TEXT_ALIGNMENT,
  EO_NEGATIVE_VALUE,
  EO_ZERO_SIZE,
  EO_TEXT_HEIGHT,
  EO_TEXT_WIDTH,
  EO_TEXT_OBLIQUE,
  EO_COLOUR_NEGATIVE,
  EO_COLOUR_OVER,
  EO_COLOUR_BYLAYER,
  EO_SEQ_POLY_NO_SEQEND,
  EO_SEQ_POLY_SHORT,
  EO_SEQ_STRAY_VERTEX,
  EO_SEQ_STRAY_SEQEND,
  EO_SEQ_BLOCK_BIT_CLEARED,
  EO_SEQ_BLOCK_BIT_SET,
  EO_SEQ_INSERT_66_ADDED,
  EO_SEQ_INSERT_66_SET,
  EO_SEQ_INSERT_NO_SEQEND,
  EO_SEQ_INSERT_SEQEND,
  EO_SEQ_INSERT_66_REMOVED,
  EO_SEQ_STRAY_ATTRIB,
  EO_SEQ_LAYER_ADDED,
  EO_SEQ_MEMBER_LAYER,
  ENTITY_ONCE_COUNT
};

struct EntityRun {
  int slot = 0;
  int quiet = 0;
  int version = 0;
  int listKind = LK_ENTITIES;
  bool olderGX5 = false, olderR13 = false, olderR14 = false, older2000 = false;
  bool once[ENTITY_ONCE_COUNT] = {};
  bool flipped = false;  // a flipped POLYLINE's vertices follow
  bool layer0Ensured = false, defaultEnsured = false, standardStyleEnsured = false;
  std::unordered_map<int, void*> styles;                               // text style components by name ID
  std::unique_ptr<NameIndex> styleIndex, blockIndex, mlineStyleIndex;  // made when first needed

  template <class... Args>
  void logOnce(EntityOnce flag, const char* format, Args... args) {
    if (once[flag]) return;
    once[flag] = true;
    if (!quiet) appendLog(LogText(format, args...).c_str());
  }
  // Once, even in the quiet second pass: for what only a conversion does, which
  // the read's repair has not logged before.
  template <class... Args>
  void logConversionOnce(EntityOnce flag, const char* format, Args... args) {
    if (once[flag]) return;
    once[flag] = true;
    appendLog(LogText(format, args...).c_str());
  }
  // The component of a text style by name ID (null when none).
  void* style(int id);
  // A record of a table list by name (null when none), through an index of the list.
  Cts* record(int kind, const char* name);
};

EntityRun& entityRun();

inline bool present(const char* f) { return f && fieldPresent(f); }
inline void setPresentReal(char* f, double v) {
  if (f) lgcSetDXFVAL_FLT(f, v, fieldFlags(f) | DXFVAL_PRESENT);
}
inline void setPresentInt(char* f, int32_t v) {
  if (f) lgcSetDXFVAL_INT(f, v, fieldFlags(f) | DXFVAL_PRESENT);
}
inline void removeField(char* f) {
  if (f) setFieldFlags(f, 0);
}

// The second half of an entity's check, and the sequence repair of a record.
void finishEntityCheck(EntityRun& run, Dat& dat);
void repairSequenceStructures(EntityRun& run, Cts& record);

// The note of a common group the version does not know (kinds 67, 48, 90), once.
void noteVersionGroupRemoval(EntityRun& run, const Dat& dat, int kind);
// Deletes group i of the main list with its version note.
void removeEntityGroup(EntityRun& run, Dat& dat, int i, int kind);

}  // namespace tessaly
