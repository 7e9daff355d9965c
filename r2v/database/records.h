// The recognition result database: records, objects, chains and the record scan.
//
// Every result is a V_Record of one fixed shape: a common header (chain links, work
// word, class byte, flag byte, type word) and a body whose layout follows the record
// type. Records sit in one doubly linked chain per type inside an object; objects are
// linked into the object list of the database in use. Coordinates are either in pixel
// form (16-bit end points) or in extended-integer form (every coordinate times 1024,
// 32-bit, range 0 to 0x3FFFC00), chosen per record by the extended flag of its type word.
//
// The database in use, the current object and the one open scan live in the engine
// context (database/engine_context.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vectorise/least_squares.h"

struct V_Record;
struct V_Listlink;

// Record types (bits 12 to 15 of the type word).
enum V_Record_type : std::int16_t {
  V_BLOB = 0,
  V_LINE = 1,
  V_LINE_ARC = 2,  // line-like arc: its pixels also fit a line; keeps centre and radius
  V_ARC = 3,
  V_CURVE = 4,
  V_COMPOSED_LINE = 5,
  V_CIRCLE = 6,
  V_COMPOSED_LINE_ARC = 7,
  V_COMPOSED_ARC = 8,
  V_POLYLINE = 9,
  V_COMPOSED_CIRCLE = 10,
  V_LINESTYLE = 11,
  V_NODE = 12,
  V_CROSSOVER = 13,
  V_CONNECTOR = 14,
  V_OBJECT = 15,
};

// Type word fields.
inline constexpr std::uint16_t V_WORK_FLAGS = 0x03FF;  // bits 0 to 9, the extended flag among them
inline constexpr std::uint16_t V_EXTENDED = 0x0200;
inline constexpr std::uint16_t V_OWNED_MASK = 0x0C00;
inline constexpr std::uint16_t V_OWNED = 0x0400;
inline constexpr int V_TYPE_SHIFT = 12;

// Type sets (bit t stands for type t).
inline constexpr std::uint16_t V_STRAIGHT_TYPES = 0x40A6;     // 1, 2, 5, 7, 14
inline constexpr std::uint16_t V_CIRCULAR_TYPES = 0x0548;     // 3, 6, 8, 10
inline constexpr std::uint16_t V_FULL_CIRCLE_TYPES = 0x0440;  // 6, 10
inline constexpr std::uint16_t V_COMPOSED_TYPES = 0x05A0;     // 5, 7, 8, 10
inline constexpr std::uint16_t V_OBJECT_BIT = 0x8000;

inline constexpr int V_BLOB_INLINE_LINKS = 11;
inline constexpr int V_CONTINUE_LINKS = 19;
inline constexpr int V_CURVE_BLOCK_POINTS = 18;
inline constexpr int V_PIXEL_OWNERS = 4;
inline constexpr int V_OBJECT_CHAINS = 15;

// Element of a blob's shape list; the shape's values follow the head and the record is
// allocated by its maker with room for them.
struct VrFillShape {
  VrFillShape* next;
  std::int16_t code;
  std::int16_t count;
};

// Further links of a blob beyond its eleventh.
struct V_Continue {
  V_Record* link[V_CONTINUE_LINKS];
  V_Continue* next;
};

// Point block of a curve: packed points (x in the low, y in the high 16 bits).
struct V_Points {
  std::uint32_t pnt[V_CURVE_BLOCK_POINTS];
  void* back;  // the curve in the first block, the previous block in every later one
  V_Points* next;
};

// Member list link of a polyline or linestyle (the list is circular).
struct V_Listlink {
  V_Listlink* prev;
  V_Listlink* next;
  V_Record* member;
  std::uint32_t flags;  // bit 0: the list traverses the member from its start to its end
};
inline constexpr std::uint32_t V_MEMBER_FORWARD = 1;

// --- Record bodies --------------------------------------------------------------------

struct V_Node {
  std::uint16_t width;      // fifths of a pixel
  std::uint16_t pntlength;  // number of links stored by the vectoriser, raised by the passes
  std::int32_t cx, cy;
  V_Record* link[2];
};

struct V_Blob {
  std::uint16_t width;
  std::uint16_t pntlength;  // raster points covered
  std::int32_t cx, cy;
  std::int16_t nlinks;
  std::int16_t nelements;  // thick chain elements of the blob
  VrFillShape* shapes;
  V_Record* link[V_BLOB_INLINE_LINKS];
  V_Continue* cont;
};

// Geometry of a link record.
struct V_Straight {
  std::int32_t x, y;    // a point of the line
  std::int16_t dx, dy;  // unit direction, length 32767
};
struct V_Circular {
  std::int32_t cx, cy, r;
};
struct V_CurvePixel {
  std::int32_t npoints;
  V_Record* first_line;  // type-1 records of the curve alone, in no chain
  V_Record* last_line;
  std::int32_t first_piece_points;
  std::int32_t last_piece_points;
  V_Points* points;
};
struct V_CurveExtended {
  std::int32_t npoints;
  V_Record* first_line;
  V_Record* last_line;
  V_Points* points;
};
struct V_MemberList {
  V_Listlink* first;
  std::int32_t count;
};

struct V_LinkPixel {
  std::uint16_t width;
  std::uint16_t pntlength;
  V_Record* start_junction;
  V_Record* end_junction;
  std::uint16_t sx, sy, ex, ey;
  union {
    V_Straight line;
    V_Circular circle;
    V_CurvePixel curve;
    V_MemberList members;
  } geom;
  V_Regres* regres;
  V_Record* owner[V_PIXEL_OWNERS];  // filled from the first, no gaps
  V_Listlink* member_link;
  V_Record* polyline_owner;
  V_Record* linestyle_owner;
  // MAP composition: the records continuing this one beyond its start (0) and its end (1).
  V_Record* continuation[2];
};

struct V_LinkExtended {
  std::uint16_t width;
  std::uint16_t pntlength;
  V_Record* start_junction;
  V_Record* end_junction;
  std::int32_t sx, sy, ex, ey;
  union {
    V_Straight line;
    V_Circular circle;
    V_CurveExtended curve;
    V_MemberList members;
  } geom;
  V_Regres* regres;
  V_Record* owner;
  std::int16_t opened;      // opened mark of a composed circle (junction processing)
  std::int16_t piece_type;  // (junction processing)
  V_Listlink* member_link;
  V_Record* polyline_owner;
  V_Record* linestyle_owner;
};

// A crossover: four references in place of a link record's junctions and end points.
struct V_Crossover {
  std::uint16_t width;
  std::uint16_t pntlength;
  V_Record* link1;  // type 1 or 5
  V_Record* ivec;   // intermediate vector from node 1 to node 2, in no chain
  V_Record* link2;
  V_Record* blob;  // lists the crossover twice
  union {
    V_Straight line;
    V_Circular circle;
    V_CurvePixel curve;
    V_MemberList members;
  } geom;
  V_Regres* regres;
  V_Record* owner[V_PIXEL_OWNERS];
  V_Listlink* member_link;
  V_Record* polyline_owner;
  V_Record* linestyle_owner;
};

struct V_Object {
  std::uint16_t xmin, ymin, xmax, ymax;  // extent of the raster object, pixels
  V_Record* chain[V_OBJECT_CHAINS];      // chain heads of types 0 to 14
};

struct V_Record {
  V_Record* prev;
  V_Record* next;
  std::uint16_t work;
  std::uint8_t cls;   // class byte: 0 plain, 1..254 line class, 255 withheld
  std::uint8_t flag;  // flag byte
  std::uint16_t type;
  union {
    V_Node node;
    V_Blob blob;
    V_LinkPixel link;
    V_LinkExtended xlink;
    V_Crossover cross;
    V_Object object;
  } u;
};

static_assert(offsetof(V_Record, work) == 2 * sizeof(void*));
static_assert(offsetof(V_Record, cls) == offsetof(V_Record, work) + 2);
static_assert(offsetof(V_Record, flag) == offsetof(V_Record, work) + 3);
static_assert(offsetof(V_Record, type) == offsetof(V_Record, work) + 4);
static_assert(sizeof(V_Continue) == 20 * sizeof(void*));
static_assert(offsetof(V_Points, back) == 18 * 4);
static_assert(offsetof(V_Listlink, flags) == 3 * sizeof(void*));
static_assert(offsetof(V_Node, cx) == offsetof(V_Blob, cx) && offsetof(V_Node, cy) == offsetof(V_Blob, cy));
static_assert(offsetof(V_LinkPixel, start_junction) == offsetof(V_LinkExtended, start_junction));
static_assert(offsetof(V_LinkPixel, end_junction) == offsetof(V_LinkExtended, end_junction));

// --- Field access ---------------------------------------------------------------------

struct VrPoint {
  std::int32_t x, y;
};

inline int V_Type(const V_Record* r) { return r->type >> V_TYPE_SHIFT; }
inline bool V_Is_extended(const V_Record* r) { return (r->type & V_EXTENDED) != 0; }
inline bool V_Is_owned(const V_Record* r) { return (r->type & V_OWNED_MASK) != 0; }
inline bool V_Type_in(const V_Record* r, std::uint16_t mask) { return (mask >> V_Type(r)) & 1; }

inline VrPoint V_Junction_centre(const V_Record* j) { return {j->u.node.cx, j->u.node.cy}; }

// End points of a link record in the given layout (true: extended).
inline VrPoint V_Start_point(const V_Record* r, bool ext) {
  return ext ? VrPoint{r->u.xlink.sx, r->u.xlink.sy} : VrPoint{r->u.link.sx, r->u.link.sy};
}
inline VrPoint V_End_point(const V_Record* r, bool ext) {
  return ext ? VrPoint{r->u.xlink.ex, r->u.xlink.ey} : VrPoint{r->u.link.ex, r->u.link.ey};
}
inline VrPoint V_Start_point(const V_Record* r) { return V_Start_point(r, V_Is_extended(r)); }
inline VrPoint V_End_point(const V_Record* r) { return V_End_point(r, V_Is_extended(r)); }
// Stores end points in the record's own layout (pixel form takes the low 16 bits).
void V_Set_start_point(V_Record* r, std::int32_t x, std::int32_t y);
void V_Set_end_point(V_Record* r, std::int32_t x, std::int32_t y);

inline V_Straight& V_Line_carrier(V_Record* r, bool ext) { return ext ? r->u.xlink.geom.line : r->u.link.geom.line; }
inline const V_Straight& V_Line_carrier(const V_Record* r, bool ext) {
  return ext ? r->u.xlink.geom.line : r->u.link.geom.line;
}
inline V_Circular& V_Circle_carrier(V_Record* r, bool ext) {
  return ext ? r->u.xlink.geom.circle : r->u.link.geom.circle;
}
inline const V_Circular& V_Circle_carrier(const V_Record* r, bool ext) {
  return ext ? r->u.xlink.geom.circle : r->u.link.geom.circle;
}

// The regression accumulator of a link record, in its own layout.
inline V_Regres*& V_Regres_of(V_Record* r) { return V_Is_extended(r) ? r->u.xlink.regres : r->u.link.regres; }
// Member-list fields of a link record (a crossover keeps them in its own layout).
inline V_Listlink*& V_Member_link(V_Record* r) {
  if (V_Type(r) == V_CROSSOVER) return r->u.cross.member_link;
  return V_Is_extended(r) ? r->u.xlink.member_link : r->u.link.member_link;
}
inline V_Record*& V_Polyline_owner(V_Record* r) {
  if (V_Type(r) == V_CROSSOVER) return r->u.cross.polyline_owner;
  return V_Is_extended(r) ? r->u.xlink.polyline_owner : r->u.link.polyline_owner;
}
inline V_Record*& V_Linestyle_owner(V_Record* r) {
  if (V_Type(r) == V_CROSSOVER) return r->u.cross.linestyle_owner;
  return V_Is_extended(r) ? r->u.xlink.linestyle_owner : r->u.link.linestyle_owner;
}
// Member list of a polyline or linestyle, in its own layout.
inline V_MemberList& V_Members(V_Record* r) {
  return V_Is_extended(r) ? r->u.xlink.geom.members : r->u.link.geom.members;
}

// --- Records --------------------------------------------------------------------------

// A zeroed record of the type, linked nowhere. Out of memory is fatal to the job.
V_Record* V_Create_record(std::int16_t type);
// A new object at the head of the object list (it becomes the first object).
V_Record* V_Create_object();
V_Listlink* V_Create_listlink();
V_Regres* V_Create_regres();
// Frees what the record owns and then the record; does not unlink it. A record owns a
// blob's shapes and continue records, a curve's member lines and point blocks, the
// accumulator of the other links, the split pieces of an extended link during junction
// processing, and a crossover's link vector with its two nodes.
void V_Free_record(V_Record* record);
void V_Dispose(void* block);

// --- Chains ---------------------------------------------------------------------------

// Links the record at the head of the current object's chain of its type (an object at
// the head of the object list).
void V_Link_record(V_Record* record);
// Links the connected run first..last at the head of the current object's chain of
// first's type.
void V_Insert_record(V_Record* first, V_Record* last);
// Removes the record from its chain; the record keeps its own prev and next.
void V_Unlink_record(V_Record* record);
// Unlinks the record and moves an open scan off it; the caller frees it later.
void V_Take_record_out(V_Record* record);
// Unlinks the record, moves an open scan off it and frees it.
void V_Delete_record(V_Record* record);
// Unlinks the record, moves an open scan off it, retypes it and links it at the head of
// the current object's chain of the new type.
void V_Change_record_type(V_Record* record, std::int16_t type);
// Frees every record of the type in every object and empties the chains.
void V_Delete_chain(std::int16_t type);
// Moves every chain of one type in front of the chain of another, retyping the records.
void V_Move_chain(std::int16_t from_type, std::int16_t to_type);
// Clears bits 0 to 9 of the type word of every record of the masked types.
void V_Clear_work_flags(std::uint16_t type_mask);
// Frees every record of one chain of one object without unlinking or clearing the head.
void V_Free_chain(V_Record* object, std::int16_t type);

// --- Module state ---------------------------------------------------------------------

void V_Set_first_object(V_Record* object);
V_Record* V_Get_object_anchor();
void V_Set_current_object(V_Record* object);
V_Record* V_Get_current_object();
V_Record* V_Get_scan_object();

// --- Record scan ----------------------------------------------------------------------

// Ends an open scan, then opens one over the masked types (bit 15: the objects
// themselves, after every record type) of every object of the database in use.
// A mask of 0 opens nothing. With skip_owned, owned records are passed over.
void V_Scan_start(std::uint16_t type_mask, int skip_owned);
// The next record, or null when the scan is exhausted (and on every later call).
V_Record* V_Scan_next();
void V_Scan_end();
// The same over a scan state of the caller's, for a second scan beside the engine's own
// (which the calls above use). Only the engine's scan is moved off records deleted or
// retyped during it.
struct VrScanState;
void V_Scan_start(VrScanState& scan, std::uint16_t type_mask, int skip_owned);
V_Record* V_Scan_next(VrScanState& scan);
void V_Scan_end(VrScanState& scan);
