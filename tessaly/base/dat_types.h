// The facts of each data-set type (DT_*), one row per type, shared by every layer:
// its DXF name, the version that introduced it, what kind of data set it is, and
// whether it keeps its values as main groups. The reader and the writer take the
// names from here, the version detection and the entity repair the introducing
// version, the text repair and the conversion's group cuts the kept groups, the
// writer the kind.
#pragma once

#include <array>
#include <cstdint>

#include "tessaly/tessaly.h"

namespace tessaly {

enum class DatKind : std::uint8_t {
  kNone,         // DT_NONE: a data set with no type yet
  kEntity,       // written in the BLOCKS and ENTITIES sections (BLOCK and ENDBLK too)
  kClass,        // a class of the CLASSES section
  kTableRecord,  // a record of a table of the TABLES section
  kObject,       // an object of the OBJECTS section
  kThumbnail     // the THUMBNAILIMAGE section's data
};

// The introducing version of the types every version has.
inline constexpr int kEveryVersion = -1;

struct DatTraits {
  DatType type;
  const char* name;  // the DXF name (group 0)
  int introduced;    // the first DXF version that has the type (DXF_*), or kEveryVersion
  DatKind kind;
  bool keepsGroups;  // the data sets keep their values as main groups, not in a component
};

// One row per type, in the order of DatType (row t describes type t).
extern const std::array<DatTraits, DAT_TYPE_COUNT> DatTypeTraits;

// The row of a type; DT_NONE's row for codes outside the table.
inline const DatTraits& datTraits(int type) {
  return DatTypeTraits[type > 0 && type < DAT_TYPE_COUNT ? type : DT_NONE];
}

// The DXF names of the data-set types, indexed by DT_*.
extern const std::array<const char*, DAT_TYPE_COUNT> DatTypeNames;
// The name of a data-set type ("" for codes outside the table).
const char* datTypeName(int type);

}  // namespace tessaly
