// Builders of new data sets in the engine's data-set work array: each takes the
// work index to build at, its geometry, optional thickness and extrusion, the
// common attributes (null: the default template), the handle and a placement
// (null: no BYBLOCK resolution), marks only the given fields present and
// returns the next free index. The caller moves the built data sets into the
// database (dbSwap, dbInsert) and clears the work array (lgcClearDATs).
#pragma once

#include "convert/geometry.h"
#include "tessaly/tessaly.h"

namespace tessaly {

// The state of one block reference being placed (tessaly.h).
using PlacementContext = ::PlacementContext;

// The work array's data set at index, the array grown to hold it.
Dat& workDat(int index);

// BYBLOCK linetype (code 6) and colour 0 (code 62) take the placement's values.
void resolveByBlockValue(int32_t& value, int code, const PlacementContext* context);
// Resolves BYBLOCK in new attributes; BYLAYER linetype and colour 256 become absent.
void resolveNewDatAttributes(CommonAttr& attr, const PlacementContext* context);
// Sets a point field's three values present.
void setDxfPoint(void* field, Point3D p);

struct TextSpec {
  Point3D insertion;
  Point3D alignment;
  double height;
  int32_t text;  // string ID
  double widthFactor;
  double rotation;     // degrees
  double oblique;      // degrees
  int32_t horizontal;  // 72
  int32_t vertical;    // 73
  int32_t style;       // string ID, 0 for none
  int32_t generation;  // 71
};
int addText(int a, const TextSpec& spec, const double* thickness, const Point3D* extrusion, const CommonAttr* attr,
            uint32_t handleLow, uint32_t handleHigh, const PlacementContext* context);

// Turns the ATTRIB or ATTDEF at index of records[record] of a list into a TEXT
// in its place. removeHidden 1 deletes an invisible ATTRIB and an ATTDEF with
// an empty default instead; a layer other than -1 replaces layer "0". 1 when
// converted or not an attribute, 0 when deleted.
int convertAttribToText(int slot, int listKind, int record, int index, int removeHidden, int layer);

}  // namespace tessaly
