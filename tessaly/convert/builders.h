// Builders of new data sets in the engine's data-set work array: each takes the
// work index to build at, its geometry, optional thickness and extrusion, the
// common attributes (null: the default template), the handle and a placement
// (null: no BYBLOCK resolution), marks only the given fields present and
// returns the next free index. The caller moves the built data sets into the
// database (dbSwap, dbInsert) and clears the work array (lgcClearDATs).
//
// A builder overwrites the work data set without freeing what it held: the
// work array is cleared by its users, and a saved copy (saveWorkDats) may still
// own what the records point to.
#pragma once

#include "convert/plane_geometry.h"
#include "db/geometry.h"
#include "tessaly/tessaly.h"

namespace tessaly {

// The state of one block reference being placed (tessaly.h).
using PlacementContext = ::PlacementContext;

// The work array's data set at index, the array grown to hold it. Growing may
// move the array: a reference taken before a later growth is stale.
Dat& workDat(int index);

// BYBLOCK linetype (code 6) and colour 0 (code 62) take the placement's values.
void resolveByBlockValue(int32_t& value, int code, const PlacementContext* context);
// Resolves BYBLOCK in new attributes; BYLAYER linetype and colour 256 become absent.
void resolveNewDatAttributes(CommonAttr& attr, const PlacementContext* context);
// Sets a point field's three values present.
void setDxfPoint(void* field, Point3D p);

// Attributes resolved once for the many data sets built from one source; the
// builders taking them use them as they are.
struct ResolvedAttr {
  CommonAttr attr;
  ResolvedAttr(const CommonAttr& source, const PlacementContext* context) : attr(source) {
    resolveNewDatAttributes(attr, context);
  }
};

int addLine(int a, Point3D start, Point3D end, const double* thickness, const Point3D* extrusion,
            const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh, const PlacementContext* context);
int addLine(int a, Point3D start, Point3D end, const double* thickness, const Point3D* extrusion,
            const ResolvedAttr& attr, uint32_t handleLow, uint32_t handleHigh);
int addLine2D(int a, Point2D start, Point2D end, const double* thickness, const Point3D* extrusion,
              const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh, const PlacementContext* context);
// Angles in degrees.
int addArc(int a, Point3D centre, double radius, double startDeg, double endDeg, const double* thickness,
           const Point3D* extrusion, const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh,
           const PlacementContext* context);
int addArc2D(int a, Point2D centre, double radius, double startDeg, double endDeg, const double* thickness,
             const Point3D* extrusion, const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh,
             const PlacementContext* context);
int addCircle(int a, Point3D centre, double radius, const double* thickness, const Point3D* extrusion,
              const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh, const PlacementContext* context);
// xAxisDeg (50) only when given.
int addPoint(int a, Point3D position, const double* xAxisDeg, const double* thickness, const Point3D* extrusion,
             const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh, const PlacementContext* context);
// required 1 marks a SOLID the result needs; any other value an optional fill,
// which SOLID_CNV 2 suppresses (nothing built, a returned).
int addSolid(int a, const Point3D corners[4], int required, const double* thickness, const Point3D* extrusion,
             const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh, const PlacementContext* context);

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

struct InsertSpec {
  int32_t attributesFollow = 0;  // 66
  int32_t blockName = 0;         // string ID (2)
  Point3D insertion{0, 0, 0};
  Point3D scale{1, 1, 1};  // 41, 42, 43
  double rotation = 0;     // degrees
  int32_t columns = 1, rows = 1;
  double columnSpacing = 0, rowSpacing = 0;
};
// An INSERT has no thickness.
int addInsert(int a, const InsertSpec& spec, const Point3D* extrusion, const CommonAttr* attr, uint32_t handleLow,
              uint32_t handleHigh, const PlacementContext* context);

// POLYLINE (70 = 1 when closed, else 0), n VERTEX with the points and the
// bulges when given, and a SEQEND, all with the same resolved attributes; only
// the POLYLINE takes the handle. n < 2 builds nothing and returns a; otherwise
// a + n + 2.
int addPolyline(int a, int n, const Point3D* points, const double* bulges, int closed, const double* thickness,
                const Point3D* extrusion, const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh,
                const PlacementContext* context);

// Makes a new BLOCK record `name` holding BLOCK (70 = 1 for a name starting
// "*"), copies of dats[0..n) and ENDBLK, and puts an INSERT of it (insertion
// point base, the scales, rotation the angle of direction, the extrusion when
// given, the handle and attributes) into records[record] of the list at
// position: swap 1 replaces the data set there, 0 inserts before it; a negative
// position appends it. The block takes dats over (they may be work data
// sets): the caller's are left owning nothing, and clearing them is harmless.
// With held (and n 0), the block holds that data set as it is, moved in
// bitwise: the block owns what it owns from then on.
// Returns the INSERT's position in its record, or -1 (dats left as they were)
// when the slot has no such record.
int addBlockWithInsert(int slot, Dat* dats, int n, const char* name, uint32_t handleLow, uint32_t handleHigh,
                       int listKind, int record, int position, Point3D base, Point3D scales, Point2D direction,
                       const Point3D* extrusion, const CommonAttr* insertAttr, int swap, const Dat* held = nullptr);

// Appends a copy of the group to work data set i's main group list (or to any
// group array), then resolves BYBLOCK in its value by its code.
void appendWorkGroup(int i, const Grp& group, const PlacementContext* context);
void appendGroup(Grp** grps, int* count, const Grp& group, const PlacementContext* context);
// Appends real groups base + 10, base + 20 and base + 30 holding x, y and z.
void appendPointGroups(int i, int base, Point3D point, const PlacementContext* context);

// out = a * b (row-major; out may be a or b).
void multiplyMatrix4(Matrix4& out, const Matrix4& a, const Matrix4& b);
void setIdentityMatrix4(Matrix4& m);

// Keeps the first n work records (the records themselves, not what they point
// to) aside while a nested conversion uses the work array, and puts them back.
// One save at a time: a second save, or a restore without a save, is fatal.
void saveWorkDats(int n);
void restoreWorkDats();
// Drops a save left behind by a job that ended through the fatal exit.
void discardSavedWorkDats();

// Turns the ATTRIB or ATTDEF at index of records[record] of a list into a TEXT
// in its place. removeHidden 1 deletes an invisible ATTRIB and an ATTDEF with
// an empty default instead; a layer other than -1 replaces layer "0". 1 when
// converted or not an attribute, 0 when deleted.
int convertAttribToText(int slot, int listKind, int record, int index, int removeHidden, int layer);
// What convertAttribToText deletes with removeHidden 1: an invisible ATTRIB or
// an ATTDEF whose default value is empty.
bool isHiddenAttribute(const Dat& dat);

}  // namespace tessaly
