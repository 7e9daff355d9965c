/*
 * Describes every data-set type in one constant table and derives from it, at compile time, a
 * second array that holds the names alone. The type number is the index into both, and a
 * compile-time check holds the table to that rule. The private rows are the single source: the two
 * public arrays are built from them, so an edit belongs in the rows. Code that has a number of
 * doubtful range goes through the lookup function at the end, since indexing the arrays directly
 * checks nothing.
 */
#include "base/dat_types.h"

namespace tessaly {
namespace {

// Rows must stand in the order of the type numbers, so a new type goes in at its own number and
// not simply at the end. Too many rows do not compile; a forgotten one leaves a zero-filled row at
// the end, which the order check catches. A name is not a unique key: XRECORD stands for both
// DT_XRECORD, an entity, and DT_XRECORD_OBJECT, an object, so a search by name has to look at the
// kind too.
constexpr std::array<DatTraits, DAT_TYPE_COUNT> kRows = {{
    {DT_NONE, "", kEveryVersion, DatKind::kNone, true},
    {DT_LINE, "LINE", kEveryVersion, DatKind::kEntity, false},
    {DT_POLYLINE, "POLYLINE", kEveryVersion, DatKind::kEntity, false},
    {DT_VERTEX, "VERTEX", kEveryVersion, DatKind::kEntity, false},
    {DT_SEQEND, "SEQEND", kEveryVersion, DatKind::kEntity, false},
    {DT_ARC, "ARC", kEveryVersion, DatKind::kEntity, false},
    {DT_CIRCLE, "CIRCLE", kEveryVersion, DatKind::kEntity, false},
    {DT_TEXT, "TEXT", kEveryVersion, DatKind::kEntity, false},
    {DT_POINT, "POINT", kEveryVersion, DatKind::kEntity, false},
    {DT_TRACE, "TRACE", kEveryVersion, DatKind::kEntity, false},
    {DT_SOLID, "SOLID", kEveryVersion, DatKind::kEntity, false},
    {DT_SHAPE, "SHAPE", kEveryVersion, DatKind::kEntity, false},
    {DT_BLOCK, "BLOCK", kEveryVersion, DatKind::kEntity, false},
    {DT_ENDBLK, "ENDBLK", kEveryVersion, DatKind::kEntity, false},
    {DT_DIMENSION, "DIMENSION", kEveryVersion, DatKind::kEntity, false},
    {DT_INSERT, "INSERT", kEveryVersion, DatKind::kEntity, false},
    {DT_ATTDEF, "ATTDEF", kEveryVersion, DatKind::kEntity, false},
    {DT_ATTRIB, "ATTRIB", kEveryVersion, DatKind::kEntity, false},
    {DT_3DFACE, "3DFACE", kEveryVersion, DatKind::kEntity, false},
    {DT_VIEWPORT, "VIEWPORT", kEveryVersion, DatKind::kEntity, false},
    {DT_3DLINE, "3DLINE", kEveryVersion, DatKind::kEntity, false},
    {DT_MLINE, "MLINE", DXF_R13J, DatKind::kEntity, false},
    {DT_RAY, "RAY", DXF_R13J, DatKind::kEntity, false},
    {DT_XLINE, "XLINE", DXF_R13J, DatKind::kEntity, false},
    {DT_ELLIPSE, "ELLIPSE", DXF_R13J, DatKind::kEntity, false},
    {DT_SPLINE, "SPLINE", DXF_R13J, DatKind::kEntity, true},
    {DT_MTEXT, "MTEXT", DXF_R13J, DatKind::kEntity, false},
    {DT_LEADER, "LEADER", DXF_R13J, DatKind::kEntity, false},
    {DT_TOLERANCE, "TOLERANCE", DXF_R13J, DatKind::kEntity, false},
    {DT_3DSOLID, "3DSOLID", DXF_R13J, DatKind::kEntity, true},
    {DT_BODY, "BODY", DXF_R13J, DatKind::kEntity, true},
    {DT_REGION, "REGION", DXF_R13J, DatKind::kEntity, true},
    {DT_OLEFRAME, "OLEFRAME", DXF_R13J, DatKind::kEntity, true},
    {DT_OLE2FRAME, "OLE2FRAME", DXF_R13J, DatKind::kEntity, true},
    {DT_XRECORD, "XRECORD", DXF_R13J, DatKind::kEntity, true},
    {DT_ZOMBIE_ENTITY, "ACAD_ZOMBIE_ENTITY", DXF_R13J, DatKind::kEntity, true},
    {DT_HATCH, "HATCH", DXF_R14, DatKind::kEntity, true},
    {DT_IMAGE, "IMAGE", DXF_R14, DatKind::kEntity, true},
    {DT_LWPOLYLINE, "LWPOLYLINE", DXF_R14, DatKind::kEntity, false},
    {DT_PROXY_ENTITY, "ACAD_PROXY_ENTITY", DXF_R14, DatKind::kEntity, true},
    {DT_ARCALIGNEDTEXT, "ARCALIGNEDTEXT", DXF_ACAD2000, DatKind::kEntity, false},
    {DT_RTEXT, "RTEXT", DXF_ACAD2000, DatKind::kEntity, false},
    {DT_WIPEOUT, "WIPEOUT", DXF_ACAD2000, DatKind::kEntity, true},
    {DT_CLASSES, "CLASSES", kEveryVersion, DatKind::kClass, false},
    {DT_APPID, "APPID", kEveryVersion, DatKind::kTableRecord, false},
    {DT_BLOCK_RECORD, "BLOCK_RECORD", kEveryVersion, DatKind::kTableRecord, false},
    {DT_DIMSTYLE, "DIMSTYLE", kEveryVersion, DatKind::kTableRecord, false},
    {DT_DWGMGR, "DWGMGR", kEveryVersion, DatKind::kTableRecord, true},
    {DT_LAYER, "LAYER", kEveryVersion, DatKind::kTableRecord, false},
    {DT_LTYPE, "LTYPE", kEveryVersion, DatKind::kTableRecord, false},
    {DT_STYLE, "STYLE", kEveryVersion, DatKind::kTableRecord, false},
    {DT_UCS, "UCS", kEveryVersion, DatKind::kTableRecord, false},
    {DT_VIEW, "VIEW", kEveryVersion, DatKind::kTableRecord, false},
    {DT_VPORT, "VPORT", kEveryVersion, DatKind::kTableRecord, false},
    {DT_DICTIONARY, "DICTIONARY", kEveryVersion, DatKind::kObject, false},
    {DT_GROUP, "GROUP", kEveryVersion, DatKind::kObject, false},
    {DT_MLINESTYLE, "MLINESTYLE", kEveryVersion, DatKind::kObject, false},
    {DT_PROXY_OBJECT, "ACAD_PROXY_OBJECT", kEveryVersion, DatKind::kObject, true},
    {DT_ZOMBIE_OBJECT, "ACAD_ZOMBIE_OBJECT", kEveryVersion, DatKind::kObject, true},
    {DT_DICTIONARYWDFLT, "ACDBDICTIONARYWDFLT", kEveryVersion, DatKind::kObject, true},
    {DT_PLACEHOLDER, "ACDBPLACEHOLDER", kEveryVersion, DatKind::kObject, true},
    {DT_DICTIONARYVAR, "DICTIONARYVAR", kEveryVersion, DatKind::kObject, true},
    {DT_IDBUFFER, "IDBUFFER", kEveryVersion, DatKind::kObject, true},
    {DT_IMAGEDEF, "IMAGEDEF", kEveryVersion, DatKind::kObject, true},
    {DT_IMAGEDEF_REACTOR, "IMAGEDEF_REACTOR", kEveryVersion, DatKind::kObject, true},
    {DT_LAYER_INDEX, "LAYER_INDEX", kEveryVersion, DatKind::kObject, true},
    {DT_LAYOUT, "LAYOUT", kEveryVersion, DatKind::kObject, true},
    {DT_OBJECT_PTR, "OBJECT_PTR", kEveryVersion, DatKind::kObject, true},
    {DT_RASTERVARIABLES, "RASTERVARIABLES", kEveryVersion, DatKind::kObject, true},
    {DT_SORTENTSTABLE, "SORTENTSTABLE", kEveryVersion, DatKind::kObject, true},
    {DT_SPATIAL_FILTER, "SPATIAL_FILTER", kEveryVersion, DatKind::kObject, true},
    {DT_SPATIAL_INDEX, "SPATIAL_INDEX", kEveryVersion, DatKind::kObject, true},
    {DT_WIPEOUTVARIABLES, "WIPEOUTVARIABLES", kEveryVersion, DatKind::kObject, true},
    {DT_XRECORD_OBJECT, "XRECORD", kEveryVersion, DatKind::kObject, true},
    {DT_UNKNOWN_OBJECT, "UNKNOWN_OBJECT", kEveryVersion, DatKind::kObject, true},
    {DT_THUMBNAILIMAGE, "THUMBNAILIMAGE", kEveryVersion, DatKind::kThumbnail, true},
}};

// Compares each row's type with its position and stops at the first that differs. If a row is left
// out in the middle, each later row moves up by one, and the row now in the gap already fails.
// Only the type column is compared, so a wrong name, version or kind still compiles.
constexpr bool rowsInTypeOrder() {
  for (int t = 0; t < DAT_TYPE_COUNT; ++t)
    if (kRows[t].type != t) return false;
  return true;
}
// Lookups by type number rely on this: without it, two swapped rows would build and then quietly
// give each other's name and traits.
static_assert(rowsInTypeOrder(), "row t of the data-set type table describes type t");

// Picks the name column out of the rows, so the names cannot drift from the table. Only pointers
// are copied; they point to string literals, which last as long as the program and are not to be
// freed.
constexpr std::array<const char*, DAT_TYPE_COUNT> names() {
  // The empty braces are needed: before C++20 a constexpr function may not hold an uninitialized
  // variable.
  std::array<const char*, DAT_TYPE_COUNT> out{};
  for (int t = 0; t < DAT_TYPE_COUNT; ++t) out[t] = kRows[t].name;
  return out;
}

}  // namespace

// Both arrays are built from constant expressions, so they are filled before any code runs, and
// initializers of globals elsewhere can read them whatever the order of the source files.
const std::array<DatTraits, DAT_TYPE_COUNT> DatTypeTraits = kRows;
const std::array<const char*, DAT_TYPE_COUNT> DatTypeNames = names();

// Takes a plain int so that an unchecked number can be passed. Both ends are tested because the
// type is signed: -1 and DAT_TYPE_COUNT itself are outside and get the fixed fallback string,
// while DAT_TYPE_COUNT - 1 is the last valid index. The caller never receives a null pointer and
// must not free the result.
const char* datTypeName(int type) { return type >= 0 && type < DAT_TYPE_COUNT ? DatTypeNames[type] : ""; }

}  // namespace tessaly
