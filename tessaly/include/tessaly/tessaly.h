/* Tessaly, the drawing-exchange engine: the interface shared by the engine and
 * its callers.
 *
 * The caller reads the status record and the in-memory DXF database in place, so
 * every record below keeps its field order, width and signedness as callers
 * expect them. Pointers are 64-bit here; records that hold pointers are wider
 * than their 32-bit form, and the comment at each such record says how. Blocks without
 * pointers keep their byte offsets exactly (checked by static assertions).
 *
 * Every exported function has C linkage and is bound by name. Text is code
 * page 932 throughout. No exception leaves the library: a failure inside an
 * exported call (for example memory running out) makes it return 0, -1 or
 * null as described at the function.
 */
#ifndef TESSALY_TESSALY_H
#define TESSALY_TESSALY_H

#include <stddef.h>
#include <stdint.h>

#if defined(__cplusplus)
#define TESSALY_STATIC_ASSERT(cond, text) static_assert(cond, text)
extern "C" {
#else
#define TESSALY_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

#define TESSALY_API __attribute__((visibility("default")))

/* ---------------------------------------------------------------- slots -- */

enum { DB_ORG = 0, DB_CNV = 1, DB_BAS = 0 };

/* The 39 lists of a database, indexes into DbRoot.lists. */
typedef enum DbListKind {
  LK_HEADER = 0,
  LK_CLASSES,
  LK_LTYPE,
  LK_LAYER,
  LK_STYLE,
  LK_APPID,
  LK_DIMSTYLE,
  LK_VIEW,
  LK_UCS,
  LK_VPORT,
  LK_DWGMGR,
  LK_BLOCK_RECORD,
  LK_BLOCK,
  LK_ENTITIES,
  LK_DICTIONARY,
  LK_GROUP,
  LK_MLINESTYLE,
  LK_PROXY_OBJECT,
  LK_ZOMBIE_OBJECT,
  LK_DICTIONARYVAR,
  LK_IDBUFFER,
  LK_IMAGEDEF,
  LK_IMAGEDEF_REACTOR,
  LK_LAYER_INDEX,
  LK_OBJECT_PTR,
  LK_RASTERVARIABLES,
  LK_SORTENTSTABLE,
  LK_SPATIAL_FILTER,
  LK_SPATIAL_INDEX,
  LK_XRECORD,
  LK_WIPEOUTVARIABLES,
  LK_DICTIONARYWDFLT,
  LK_PLACEHOLDER,
  LK_LAYOUT,
  LK_UNKNOWN_OBJECT,
  LK_THUMBNAILIMAGE,
  LK_LEADING_COMMENTS,
  LK_COMMENTS_AFTER_SECTION,
  LK_COMMENTS_AFTER_NAME,
  DB_LIST_KIND_COUNT
} DbListKind;

/* Data-set types (the int16 `type` of a Dat), indexes into DatTypeNames. The values
 * are fixed: the library's callers see them and the component layouts name types by
 * number. */
typedef enum DatType {
  DT_NONE = 0,
  DT_LINE = 1,
  DT_POLYLINE = 2,
  DT_VERTEX = 3,
  DT_SEQEND = 4,
  DT_ARC = 5,
  DT_CIRCLE = 6,
  DT_TEXT = 7,
  DT_POINT = 8,
  DT_TRACE = 9,
  DT_SOLID = 10,
  DT_SHAPE = 11,
  DT_BLOCK = 12,
  DT_ENDBLK = 13,
  DT_DIMENSION = 14,
  DT_INSERT = 15,
  DT_ATTDEF = 16,
  DT_ATTRIB = 17,
  DT_3DFACE = 18,
  DT_VIEWPORT = 19,
  DT_3DLINE = 20,
  DT_MLINE = 21,
  DT_RAY = 22,
  DT_XLINE = 23,
  DT_ELLIPSE = 24,
  DT_SPLINE = 25,
  DT_MTEXT = 26,
  DT_LEADER = 27,
  DT_TOLERANCE = 28,
  DT_3DSOLID = 29,
  DT_BODY = 30,
  DT_REGION = 31,
  DT_OLEFRAME = 32,
  DT_OLE2FRAME = 33,
  DT_XRECORD = 34,
  DT_ZOMBIE_ENTITY = 35,
  DT_HATCH = 36,
  DT_IMAGE = 37,
  DT_LWPOLYLINE = 38,
  DT_PROXY_ENTITY = 39,
  DT_ARCALIGNEDTEXT = 40,
  DT_RTEXT = 41,
  DT_WIPEOUT = 42,
  DT_CLASSES = 43,
  DT_APPID = 44,
  DT_BLOCK_RECORD = 45,
  DT_DIMSTYLE = 46,
  DT_DWGMGR = 47,
  DT_LAYER = 48,
  DT_LTYPE = 49,
  DT_STYLE = 50,
  DT_UCS = 51,
  DT_VIEW = 52,
  DT_VPORT = 53,
  DT_DICTIONARY = 54,
  DT_GROUP = 55,
  DT_MLINESTYLE = 56,
  DT_PROXY_OBJECT = 57,
  DT_ZOMBIE_OBJECT = 58,
  DT_DICTIONARYWDFLT = 59,
  DT_PLACEHOLDER = 60,
  DT_DICTIONARYVAR = 61,
  DT_IDBUFFER = 62,
  DT_IMAGEDEF = 63,
  DT_IMAGEDEF_REACTOR = 64,
  DT_LAYER_INDEX = 65,
  DT_LAYOUT = 66,
  DT_OBJECT_PTR = 67,
  DT_RASTERVARIABLES = 68,
  DT_SORTENTSTABLE = 69,
  DT_SPATIAL_FILTER = 70,
  DT_SPATIAL_INDEX = 71,
  DT_WIPEOUTVARIABLES = 72,
  DT_XRECORD_OBJECT = 73,
  DT_UNKNOWN_OBJECT = 74,
  DT_THUMBNAILIMAGE = 75,
  DAT_TYPE_COUNT = 76
} DatType;

/* Value types of a group. */
typedef enum GrpValueType {
  GVT_INT = 1,         /* integer, written "%6d" */
  GVT_INT16 = 2,       /* integer, written "%6d" */
  GVT_LONG = 3,        /* long integer, written "%11d" */
  GVT_REAL = 4,        /* double */
  GVT_STR = 5,         /* string ID, converted on output */
  GVT_STR_VERBATIM = 6 /* string ID written as it stands */
} GrpValueType;

/* DXF versions in their order; DXF_UNKNOWN and DXF_UNDEFINED stand outside it. */
typedef enum DxfVersion {
  DXF_EX2 = 0,
  DXF_GX3,
  DXF_GX5,
  DXF_R12J,
  DXF_R13J,
  DXF_R14,
  DXF_ACAD2000,
  DXF_UNKNOWN,
  DXF_UNDEFINED
} DxfVersion;

typedef enum JobKind { JOB_VERSION_CHECK = 1, JOB_READ = 2, JOB_CONVERT = 3, JOB_OUTPUT = 4 } JobKind;
/* The output types of fileoutDXF (also the kind the output job keeps). */
typedef enum OutputKind { OUTPUT_DXF = 0, OUTPUT_VIEWER = 1, OUTPUT_DWG = 2, OUTPUT_NONE = 3 } OutputKind;

/* ------------------------------------------------------- status record -- */

enum { ENGINE_PATH_SIZE = 256, ENGINE_TEXT_SIZE = 128 };

/* The status record the caller polls with getEngineStat (1324 bytes, no
 * pointers: every offset is the same as in the 32-bit form). */
typedef struct EngineStat {
  char settingsPath[ENGINE_PATH_SIZE];
  char logPath[ENGINE_PATH_SIZE];
  char inputPath[ENGINE_PATH_SIZE];
  char outputPath[ENGINE_PATH_SIZE];
  int32_t outputError;
  int32_t logError;    /* 0 none, 1 disk full, 2 write failed, 3 no drive information, 4 no temporary file */
  int32_t finished;    /* 1 once the job has ended */
  int32_t stopRequest; /* 1 after stopEngine */
  int32_t jobKind;     /* JobKind */
  char stepCaption[ENGINE_TEXT_SIZE];
  int32_t progress; /* -1 not started or failed, 0..100 */
  char message[ENGINE_TEXT_SIZE];
  uint32_t peakMemory;
  uint32_t memoryInUse;
  int32_t versionIndex; /* DxfVersion, 8 while none is known */
  int32_t inputSize;
  int32_t bytesConsumed;
} EngineStat;

TESSALY_STATIC_ASSERT(sizeof(EngineStat) == 1324, "EngineStat is 1324 bytes");
TESSALY_STATIC_ASSERT(offsetof(EngineStat, outputError) == 1024, "EngineStat layout");
TESSALY_STATIC_ASSERT(offsetof(EngineStat, finished) == 1032, "EngineStat layout");
TESSALY_STATIC_ASSERT(offsetof(EngineStat, stepCaption) == 1044, "EngineStat layout");
TESSALY_STATIC_ASSERT(offsetof(EngineStat, progress) == 1172, "EngineStat layout");
TESSALY_STATIC_ASSERT(offsetof(EngineStat, message) == 1176, "EngineStat layout");
TESSALY_STATIC_ASSERT(offsetof(EngineStat, peakMemory) == 1304, "EngineStat layout");
TESSALY_STATIC_ASSERT(offsetof(EngineStat, versionIndex) == 1312, "EngineStat layout");
TESSALY_STATIC_ASSERT(offsetof(EngineStat, bytesConsumed) == 1320, "EngineStat layout");

/* ------------------------------------------------------------- records -- */

#pragma pack(push, 1)

/* One DXF group, 22 bytes packed, no pointers. */
typedef struct Grp {
  int32_t line;      /* source line, 0 when made by the engine */
  int32_t code;      /* DXF group code */
  int32_t valueType; /* GrpValueType */
  union {
    int32_t i; /* types 1-3, and string IDs (5, 6) */
    double d;  /* type 4 */
  } value;
  int16_t decimals;
} Grp;

/* A typed field of a component: flags then the value. Integer and string-ID
 * fields are 6 bytes (DxfIntVal), real fields 10 bytes (DxfRealVal). */
enum { DXFVAL_REQUIRED = 0x1, DXFVAL_PRESENT = 0x2 };
typedef struct DxfIntVal {
  int16_t flags;
  int32_t value;
} DxfIntVal;
typedef struct DxfRealVal {
  int16_t flags;
  double value;
} DxfRealVal;
typedef struct DxfValVec {
  DxfRealVal x, y, z;
} DxfValVec;

/* The common entity attributes, 70 bytes at the start of every data set's
 * attribute block. */
typedef struct CommonAttr {
  DxfIntVal layer;         /* 8, string ID */
  DxfIntVal linetype;      /* 6, string ID */
  DxfIntVal color;         /* 62 */
  DxfIntVal space;         /* 67 */
  DxfRealVal ltscale;      /* 48 */
  DxfIntVal visibility;    /* 60 */
  DxfIntVal colorValue;    /* 90 */
  DxfIntVal owner;         /* 330, string ID */
  DxfIntVal lineweight;    /* 370 */
  DxfIntVal plotStyleKind; /* 380 */
  DxfIntVal plotStyle;     /* 390, string ID */
} CommonAttr;

#pragma pack(pop)

TESSALY_STATIC_ASSERT(sizeof(Grp) == 22, "Grp is 22 bytes packed");
TESSALY_STATIC_ASSERT(offsetof(Grp, value) == 12 && offsetof(Grp, decimals) == 20, "Grp layout");
TESSALY_STATIC_ASSERT(sizeof(DxfIntVal) == 6 && sizeof(DxfRealVal) == 10, "DxfVal widths");
TESSALY_STATIC_ASSERT(sizeof(DxfValVec) == 30, "DxfValVec is 30 bytes");
TESSALY_STATIC_ASSERT(sizeof(CommonAttr) == 70, "CommonAttr is 70 bytes");
TESSALY_STATIC_ASSERT(offsetof(CommonAttr, ltscale) == 24 && offsetof(CommonAttr, plotStyle) == 64,
                      "CommonAttr layout");

/* A pack of groups: 32-bit form count + pointer (8 bytes); here the pointer is
 * 8-byte aligned, so a pack is 16 bytes. */
typedef struct GrpPack {
  int32_t count;
  Grp* grps;
} GrpPack;

/* A data set (124 bytes with 32-bit pointers). The leading block
 * through the common attributes keeps its offsets; from `component` on each
 * pointer is 8 bytes on an 8-byte boundary, so the component pointer moves from
 * 84 to 88, grpCount to 96, grps to 104, the packs to 112/128/144 and the
 * delete and done marks from 120/122 to 160/162 (168 bytes in all). */
typedef struct Dat {
  int32_t line;
  uint32_t handleLow;
  uint32_t handleHigh;
  int16_t type; /* DatType */
  CommonAttr attr;
  void* component; /* typed component, or null */
  int32_t grpCount;
  Grp* grps;        /* main group list */
  GrpPack struc102; /* group-102 structures */
  GrpPack xdata;    /* extended data, groups 1000-1071 */
  GrpPack unmapped; /* groups the type does not map */
  int16_t deleteMark;
  int16_t doneMark;
} Dat;

TESSALY_STATIC_ASSERT(offsetof(Dat, handleLow) == 4 && offsetof(Dat, type) == 12, "Dat layout");
TESSALY_STATIC_ASSERT(offsetof(Dat, attr) == 14, "Dat layout");

/* A record (40 bytes with 32-bit pointers): the `dats` pointer moves from 20 to 24,
 * the marks from 24/28/32/36 to 32/36/40/44 (48 bytes in all). */
typedef struct Cts {
  int32_t line;
  int32_t nameId;
  int32_t orgNameId;
  int32_t inUse;
  int32_t datCount;
  Dat* dats;
  int32_t workMark;
  int32_t blockRefMarks; /* 0x01 referenced by a DIMENSION */
  int32_t dimBlockMark;
  int32_t walkMark;
} Cts;

TESSALY_STATIC_ASSERT(offsetof(Cts, datCount) == 16, "Cts layout");

/* A list entry (20 bytes with 32-bit pointers): `records` stays at offset 8 and is 8
 * bytes wide, so firstLine moves from 12 to 16 and the reserved word from 16 to
 * 20 (24 bytes in all). */
typedef struct DbListEntry {
  int32_t count;
  int32_t announcedCount; /* group 70 of the TABLE header as read; -1 from dbCreateRoot */
  Cts* records;
  int32_t firstLine;
  int32_t reserved;
} DbListEntry;

/* A database root, 264 int32 words (1056 bytes). The list-array
 * pointer takes words 2 and 3 here, so the reserved words are 4 to 259; the
 * handle words keep their offsets, and slot 1's root still follows slot 0's
 * 1056 bytes further on. */
typedef struct DbRoot {
  int32_t firstLine;
  int32_t listCount;  /* 39 once built */
  DbListEntry* lists; /* indexed by DbListKind */
  int32_t reserved[256];
  uint32_t nextHandleLow; /* $HANDSEED */
  uint32_t nextHandleHigh;
  uint32_t highestHandleLow;
  uint32_t highestHandleHigh;
} DbRoot;

TESSALY_STATIC_ASSERT(sizeof(DbRoot) == 1056, "DbRoot is 264 words");
TESSALY_STATIC_ASSERT(offsetof(DbRoot, nextHandleLow) == 1040, "DbRoot layout");
TESSALY_STATIC_ASSERT(offsetof(DbRoot, highestHandleHigh) == 1052, "DbRoot layout");

/* ----------------------------------------------------------- components -- */

/* Component sizes and array parts. A component is a packed block of DxfIntVal
 * and DxfRealVal fields at fixed offsets in their 32-bit form. Where a type holds array
 * parts (an int32 count and a pointer), each pointer is 8 bytes here, and every
 * field after a pointer moves 4 bytes further per pointer before it. The widened
 * offsets of every field are found with lgcComponentField; the array parts'
 * widened offsets are these (count, then pointer; pointers are unaligned): */
enum {
  VIEWPORT_FROZEN_COUNT = 288,
  VIEWPORT_FROZEN_FLAGS = 292,
  VIEWPORT_FROZEN_LAYERS = 300,
  MLINE_GROUP_COUNT = 76,
  MLINE_GROUPS = 80,
  LEADER_VERTEX_COUNT = 62,
  LEADER_VERTICES = 66,
  LWPOLYLINE_VERTEX_COUNT = 16,
  LWPOLYLINE_VERTICES = 46,
  TEXT_CHUNK_COUNT = 0,
  TEXT_CHUNKS = 10, /* ARCALIGNEDTEXT and RTEXT */
  BLOCK_RECORD_GROUP_COUNT = 6,
  BLOCK_RECORD_GROUPS = 10,
  LTYPE_GROUP_COUNT = 40,
  LTYPE_GROUPS = 44,
  MLINESTYLE_ELEMENT_COUNT = 44,
  MLINESTYLE_ELEMENTS = 48
};
/* Element sizes of the array parts. */
enum { LWPOLYLINE_VERTEX_SIZE = 60, MLINESTYLE_ELEMENT_SIZE = 22 };

/* Field kinds reported by lgcComponentField. */
enum { FIELD_INT = 'i', FIELD_STR = 's', FIELD_REAL = 'r' };

/* Group-102 structure kinds and extended-data block kinds. */
enum { STRUC102_REACTORS = 0, STRUC102_XDICTIONARY = 1, STRUC102_BLKREFS = 2 };
enum { XDATA_MVIEW = 0, XDATA_DSTYLE = 1, XDATA_DESIGNCENTER = 2 };

typedef struct DbPoint3 {
  double x, y, z;
} DbPoint3;
typedef struct DbPoint2 {
  double x, y;
} DbPoint2;

/* A 4x4 matrix in row order; points are row vectors, p' = p * M. */
typedef struct DbMatrix4 {
  double m[4][4];
} DbMatrix4;

/* The placement of one block reference (272 bytes, no pointers): its matrix,
 * the reference's values, and the layer, colour and linetype
 * its contents take (colour 0 BYBLOCK, 256 BYLAYER; layer -1 when not known). */
typedef struct PlacementContext {
  DbMatrix4 matrix;
  DbPoint3 insertion;
  DbPoint3 scale;
  double rotation; /* degrees */
  DbPoint3 base;
  int32_t columns, rows;
  double columnSpacing, rowSpacing;
  double mirrorSign;
  int32_t layer;         /* string ID */
  int32_t colour;        /* colour number */
  int32_t linetype;      /* string ID */
  int32_t layerColour;   /* what BYLAYER means here */
  int32_t layerLinetype; /* string ID */
  int32_t paperSpace;    /* 67 of the top-level reference, -1 inside block definitions */
  int32_t sourceKind;    /* 0 INSERT, 1 DIMENSION, 2 BLOCK, 3 other */
  int32_t attributesFollow;
} PlacementContext;

TESSALY_STATIC_ASSERT(sizeof(PlacementContext) == 272, "PlacementContext is 272 bytes");
TESSALY_STATIC_ASSERT(offsetof(PlacementContext, insertion) == 128 && offsetof(PlacementContext, rotation) == 176 &&
                          offsetof(PlacementContext, columns) == 208 && offsetof(PlacementContext, mirrorSign) == 232 &&
                          offsetof(PlacementContext, layer) == 240 &&
                          offsetof(PlacementContext, attributesFollow) == 268,
                      "PlacementContext layout");

/* ------------------------------------------------------ job interface -- */

/* Writes "DXF Vorrin4.18 Engine (OEM 2002/01/16)" into buf (cut to size - 1). */
TESSALY_API void getEngineVersion(char* buf, size_t size);
/* Job starts return 0 when the job was started, 1 when it was refused (the
 * reason in the status message). Only one job runs at a time; paths longer than
 * 255 bytes are refused. */
/* Reads the start of a DXF file to find its version, which getEngineStat then
 * reports; no log, and nothing read can be converted or written. */
TESSALY_API int checkAcadVersion(const char* inputPath);
/* The read job: reads the file into slot 0, repairs it for its version, makes
 * slot 1 the same drawing and writes the log (settingsPath null: default
 * settings; inputPath null or "": the drawing the caller built in slot 1). Slot 1
 * shares slot 0's lists until anything may change it or hand it out (the next
 * job, getDBAddress, a database function), which then copies them: no caller
 * can tell. Ends with progress 100, or -1 with the database freed and the reason logged. */
TESSALY_API int analyzeDXF(const char* logPath, const char* inputPath, const char* settingsPath);
/* The conversion job on the drawing the read job built, by the blocks of the
 * settings file; refused (1) when no drawing was read. */
TESSALY_API int convertDXF(const char* logPath, const char* inputPath, const char* settingsPath);
/* The same conversion for a caller that reads or writes the converted drawing
 * and converts it no more: the first conversion after a read takes the read
 * drawing into slot 1 instead of keeping a copy of it in slot 0 (a settings file
 * of one block whose steps do not read slot 0), which spares the copy's time and
 * memory. Slot 1 is the same as convertDXF makes it; slot 0 is then empty, and
 * converting again is refused until the next read job. */
TESSALY_API int convertDXFOnce(const char* logPath, const char* inputPath, const char* settingsPath);
/* The output job: writes the drawing built last (slot 1) as outputType says
 * (OutputKind), CR LF line ends when crlf is 1; refused (1) when none was built. */
TESSALY_API int fileoutDXF(const char* outputPath, int outputType, int crlf);
/* Refreshes the memory and version words and copies a consistent snapshot of
 * the record to dst when it is not null; returns the version index when one is
 * known, else 1. */
TESSALY_API int getEngineStat(EngineStat* dst);
/* What the jobs since the last read changed in the drawing or left out of it, one line
 * a kind with its count and the first one in the engine's words (repairs, renames,
 * deletions by kind, true colours made palette colours), code page 932; "" when nothing.
 * Copies up to size - 1 bytes and a NUL into text (none when size is 0) and returns the
 * length of the whole summary. Not in the 32-bit binding: its callers read the log. */
TESSALY_API int getEngineChanges(char* text, int size);
/* Asks the running job to stop; it ends at its next stop point with progress -1. */
TESSALY_API void stopEngine(void);
/* The most data sets and block placements a job may make by exploding block
 * references, for the jobs the calling thread starts from now on (each job takes
 * them at its start); 0 or less for either: the engine's own (2,000,000 and
 * 20,000,000). A caller with a tighter budget than an import's, such as a
 * preview, sets them around its own jobs and sets 0 again afterwards. */
TESSALY_API void setExplodeLimits(long long dats, long long placements);
/* Stores the address of slot 0's root; slot 1's root follows it (with a copy of
 * its own by then). Nothing for a null out. */
TESSALY_API void getDBAddress(void** out);

/* ------------------------------------------------------------ database -- */

/* Frees whatever the engine holds and sets up empty name tables, string pool
 * and status; 1 when done, 0 when out of memory or while a job runs. */
TESSALY_API int allInit(void);
/* Gives both slots their 39 empty lists where they have none (nothing held is
 * replaced); slot 1 takes slot 0's handle counters. */
TESSALY_API void dbCreateRoot(void);
/* Frees both slots and the string pool; refused (nothing freed) while a job
 * runs. Returns 0. */
TESSALY_API int dbAllFree(void);
/* Makes dstSlot a deep copy of srcSlot (texts stay shared in the one pool),
 * freeing what dstSlot held; nothing for equal or invalid slots. */
TESSALY_API void dbRestore(int dstSlot, int srcSlot);
/* Deep-copies one element of a level (0 root, 1 list, 2 record, 3 data set,
 * 4 group) from src into caller storage dst; copied records get a new string
 * ID for their name as read. Nothing for null pointers; other levels are traced. */
TESSALY_API void dbCopy(int level, int dstSlot, void* dst, int srcSlot, const void* src);
/* A new engine-owned array holding a copy of src[0..n) of a level (1 to 4),
 * counted in the slot; null for a null src, bad arguments or no memory. */
TESSALY_API void* dbRegister(int slot, int level, const void* src, int n);
/* Counts n elements of an array the caller allocated with the engine's
 * allocator in the slot and returns the array itself (null for bad arguments). */
TESSALY_API void* dbRegisterDirect(int slot, int level, void* array, int n);
/* Level 2 records into a list entry, 3 data sets into a record, 4 groups into a
 * data set: deep copies of src[0..n) go in at pos (past the end: appended).
 * 1 done, 0 for bad arguments. */
TESSALY_API int dbInsert(int slot, int level, void* parent, int pos, const void* src, int n);
/* Inserts groups after the first group of the code (at the end when none). */
TESSALY_API int dbInsertGrpAfter(int slot, Dat* dat, int code, const Grp* grps, int n);
/* Frees n elements from pos (cut at the end) at the levels of dbInsert; level 1
 * empties n lists of a root. 1 done, 0 for bad arguments. */
TESSALY_API int dbDelete(int slot, int level, void* parent, int pos, int n);
/* Replaces oldN elements from start by deep copies of newN from src. */
TESSALY_API int dbSwap(int slot, int level, void* parent, int start, int oldN, const void* src, int newN);
/* Appends n zeroed elements at the levels of dbInsert; 1 done (also for n <= 0),
 * 0 for bad arguments or no memory. */
TESSALY_API int dbExpand(int slot, int level, void* parent, int n);

/* The string pool is one for both slots (the slot arguments are not used).
 * dbStrRegister: a new string ID holding a copy of text (null is ""); 0 when
 * out of memory. dbStrRefer: the pool's own text of an ID, null for an unknown ID. */
TESSALY_API int dbStrRegister(int slot, const char* text);
TESSALY_API char* dbStrRefer(int slot, int id);
/* Replaces the text of an ID (null: ""); 1 done, 0 for an unknown ID or no memory. */
TESSALY_API int dbStrChange(int slot, int id, const char* text);
/* Empties the text of an ID (the ID stays); 1 done, 0 for an unknown ID. */
TESSALY_API int dbStrDelete(int slot, int id);
/* A new string ID holding a copy of the text of id; 0 when out of memory. */
TESSALY_API int dbStrCopy(int dstSlot, int srcSlot, int id);
/* Nothing: both slots share the one pool. */
TESSALY_API void dbStrRestore(int slot, int other);

/* The first record of a list by name (ASCII case ignored; "WithCase": exact),
 * by name as read ("OrgName"), by string ID or by handle; null (or -1 for the
 * "ID" forms, which give the index) when there is none. */
TESSALY_API Cts* dbSearchCtsByName(int slot, int kind, const char* name);
TESSALY_API Cts* dbSearchCtsByNameWithCase(int slot, int kind, const char* name);
TESSALY_API Cts* dbSearchCtsByNameID(int slot, int kind, int id);
TESSALY_API int dbSearchCtsIDByName(int slot, int kind, const char* name);
TESSALY_API int dbSearchCtsIDByNameWithCase(int slot, int kind, const char* name);
TESSALY_API int dbSearchCtsIDByNameID(int slot, int kind, int id);
TESSALY_API Cts* dbSearchCtsByOrgName(int slot, int kind, const char* name);
TESSALY_API Cts* dbSearchCtsByOrgNameWithCase(int slot, int kind, const char* name);
/* For a caller that reads a drawing between jobs and looks a name up for every
 * reference (the blocks of INSERTs): from here, its lookups of the slot's list of
 * the kind by name with ASCII case ignored (dbSearchCtsByName, dbSearchCtsIDByName,
 * dbDeleteCts) go through an index of the list instead of a walk, until
 * dbDropNameIndex, the next job, dbAllFree or allInit. Meanwhile the list may only
 * grow at its end: records appended in any way are indexed at the next lookup and
 * every hit is checked against its record. One list at a time (a second call moves
 * the index); 1 kept, 0 while a job runs or when the slot has no such list. */
TESSALY_API int dbKeepNameIndex(int slot, int kind);
TESSALY_API void dbDropNameIndex(void);
TESSALY_API Cts* dbSearchCtsByHandle(int slot, int kind, uint32_t low, uint32_t high);
/* 1, with the list, record and data-set indexes (each optional), when a data
 * set of the lists from LTYPE on holds the handle; else 0. */
TESSALY_API int dbSearchHandleOwner(int* kind, int* record, int* dat, int slot, uint32_t low, uint32_t high);
/* The data set holding the handle (as dbSearchHandleOwner), null when none. */
TESSALY_API Dat* dbSearchDatByHandle(int slot, uint32_t low, uint32_t high);
/* The first group of the code in the data set holding the handle, when that
 * data set is in list kind; else null. */
TESSALY_API Grp* dbSearchGrpByHandle(int slot, int kind, uint32_t low, uint32_t high, int code);
/* The ENTITIES data set holding the handle, with its record and data-set
 * indexes (each optional, -1 when none); null when none. */
TESSALY_API Dat* dbSearchEntityByHandle(int* record, int* dat, int slot, uint32_t low, uint32_t high);
/* The index of the first data set of the type from start on, -1 when none. */
TESSALY_API int dbSearchDatIDByType(const Cts* cts, int type, int start);
/* The first group of the code in the data set's group list, null when none. */
TESSALY_API Grp* dbSearchGrpByCode(const Dat* dat, int code);
/* The first group of the code in grps[start..count), its index in *index
 * (optional, -1 when none); null when none. */
TESSALY_API Grp* dbSearchGrpByCodeFrom(int* index, Grp* grps, int count, int start, int code);
/* The integer (or string ID) / real value of the first group of the code, def
 * when there is none; the "From" forms search as dbSearchGrpByCodeFrom. */
TESSALY_API int dbGetIVal(const Dat* dat, int code, int def);
TESSALY_API double dbGetDVal(const Dat* dat, int code, double def);
TESSALY_API int dbGetIValFrom(int* index, Grp* grps, int count, int start, int code, int def);
TESSALY_API double dbGetDValFrom(int* index, Grp* grps, int count, int start, int code, double def);
/* The point of the three (two) codes from the data set's groups, the last
 * group of each code winning, 0 for a code not there; *found (optional) is 1
 * when any of the codes was there. */
TESSALY_API DbPoint3 dbGet3DVal(int* found, const Dat* dat, int xCode, int yCode, int zCode);
TESSALY_API DbPoint2 dbGet2DVal(int* found, const Dat* dat, int xCode, int yCode);
/* The number of groups of the code in grps[0..count). */
TESSALY_API int dbCountupSameGr(const Grp* grps, int count, int code);
/* Sums the values of the groups of the code into *sum (optional): valueKind 1
 * to 3 an int32 (clamped to 32 bits), 4 a double; absolute 1 sums magnitudes.
 * Returns the number of such groups (another valueKind: 1 at the first of them,
 * sum unset). */
TESSALY_API int dbEvalSum(void* sum, const Grp* grps, int count, int code, int valueKind, int absolute);
/* Deletes the groups of the code after the first keep of them; the count left. */
TESSALY_API int dbCutoffSameGr(int slot, Grp** grps, int* count, int code, int keep);
/* Appends n copies of *grp to the engine-owned array; the new count (the old
 * one for bad arguments or no memory). */
TESSALY_API int dbAddSameGr(Grp** grps, int* count, const Grp* grp, int n);

/* Header variables by name ("$ACADVER"; ASCII case ignored, "WithCase": exact).
 * The first group of the code of the variable, null when either is missing. */
TESSALY_API Grp* dbGetHeaderVarValue(int slot, const char* name, int code);
TESSALY_API Grp* dbGetHeaderVarValueWithCase(int slot, const char* name, int code);
/* Overwrites the value of that group with *value (a double for valueType 4,
 * else an int32 or string ID); 1 done, 0 when the group is missing or an
 * argument is bad. */
TESSALY_API int dbSetHeaderVarValue(int slot, const char* name, int code, int valueType, const void* value);
/* Deletes every group of the code from the variable (nothing when missing). */
TESSALY_API void dbDeleteHeaderVarValue(int slot, const char* name, int code);
/* Appends copies of grps[0..n) to the variable's groups (nothing when missing). */
TESSALY_API void dbAddHeaderVarValue(int slot, const char* name, const Grp* grps, int n);
TESSALY_API void dbAddHeaderVarValueWithCase(int slot, const char* name, const Grp* grps, int n);
/* Replaces every variable of the name by one at the end of the header holding
 * copies of grps[0..n); 1 done, 0 without a header list, for bad arguments or no memory. */
TESSALY_API int dbAddHeaderVariable(int slot, const char* name, const Grp* grps, int n);
/* Deletes the first record of the name (ASCII case ignored) from list kind;
 * 1 done, 0 when there is none. */
TESSALY_API int dbDeleteCts(int slot, int kind, const char* name);

/* Frees the data set's whole extended data (nothing for null). */
TESSALY_API void dbDeleteXDataAll(Dat* dat);
/* Deletes the "ACAD" extended data block of kind 0 "MVIEW", 1 "DSTYLE" or 2
 * "DesignCenter Data", from its 1001 through its balanced 1002 braces; the
 * index it started at, -1 when there is none or kind is bad. */
TESSALY_API int dbDeleteXData(int slot, Dat* dat, int kind);
/* Frees the data set's whole group-102 pack (nothing for null). */
TESSALY_API void dbDeleteStruc102All(Dat* dat);
/* Group-102 structures of kind 0 "{ACAD_REACTORS", 1 "{ACAD_XDICTIONARY", 2
 * "{ACAD_BLKREFS". Adds a group of the code holding the handle's text to the
 * first structure of the kind (made at the end when missing); 1 added, 0 when
 * it was there already or an argument is bad. */
TESSALY_API int dbAddStruc102(int slot, Dat* dat, int kind, int code, uint32_t low, uint32_t high);
/* Deletes the groups of the code holding the handle (every group of the code
 * when all is not 0) from the structures of the kind, then each structure left
 * with comments only; 1 when a group was deleted, else 0. */
TESSALY_API int dbDeleteStruc102(int slot, Dat* dat, int kind, int code, uint32_t low, uint32_t high, int all);
/* Deletes the closed structures of the kind (only those holding nothing but
 * comments when onlyEmpty is not 0); 1 when one was deleted, else 0. */
TESSALY_API int dbDeleteStruc102Structure(int slot, Dat* dat, int kind, int onlyEmpty);
/* Renumbers the groups of oldCode to newCode inside the structures of the kind. */
TESSALY_API void dbChangeStruc102Code(int slot, Dat* dat, int kind, int oldCode, int newCode);

/* ------------------------------------------------------------- handles -- */

/* 1, 0 or -1 as handle a is above, equal to or below handle b. */
TESSALY_API int cmpHandle(uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh);
/* handle[0] low, handle[1] high. */
TESSALY_API void increaseHandle(uint32_t* handle);
/* Writes the handle's hexadecimal text (cut to size - 1); returns its full length. */
TESSALY_API int handleVal2Str(char* buf, size_t size, uint32_t low, uint32_t high);
/* Ordinal 116, "_handleVal2StrID@12": a new string ID of the handle's text. */
TESSALY_API int handleVal2StrID(int slot, uint32_t low, uint32_t high);
/* The value of the hexadecimal digits that end text (at most 16; high half in
 * the upper 32 bits); 0 for null or a text that ends in no digit. */
TESSALY_API uint64_t handleStr2Val(const char* text);
/* The first handle from the slot's next-handle counter that neither a data set
 * nor a table head of the slot holds; the counter moves past it. 0 for a bad slot. */
TESSALY_API uint64_t makeNewHandle(int slot);
/* Sets header variable $HANDSEED to the larger of the next-handle counter and
 * the highest handle plus one, adding the variable when missing. */
TESSALY_API void registerHANDSEED(int slot);
/* The name of the record of list kind whose data set holds the handle, "" when none. */
TESSALY_API const char* getTableNameByHandle(int slot, int kind, uint32_t low, uint32_t high);
/* The group 330 of the data set's "{ACAD_REACTORS" structures holding the
 * handle, null when none. */
TESSALY_API Grp* searchReactor330(int slot, const Dat* dat, uint32_t low, uint32_t high);
/* 1 for the handle reference codes 320 to 369, else 0. */
TESSALY_API int isHandleReference(int code);
/* 1 for the codes that may stand inside a group-102 structure or beside the
 * handle (102, 105, 280-289, 300-369), else 0. */
TESSALY_API int isCodeForReactor(int code);

/* ----------------------------------------- components and containers -- */

/* Field arguments point at a DxfIntVal (integer or string ID) or DxfRealVal.
 * A new component of the type with every field at its default: mode 1 marks
 * required fields required and present, mode 0 required only; null for a type
 * without a component or no memory. */
TESSALY_API void* lgcNewComponent(int type, int mode);
/* *dst becomes a deep copy of the type's component src (arrays included); 1
 * done, -1 for SEQEND and ENDBLK (no component), 0 for a null src or another
 * type without one. */
TESSALY_API int lgcDuplicateCompoPart(int type, void** dst, const void* src);
/* Gives dst copies of src's component and, when src has none yet, of its group
 * list; dst's own are overwritten, not freed. */
TESSALY_API void lgcDuplicateCompoFull(Dat* dst, const Dat* src);
/* Frees a component of the type with its arrays and nulls *component. */
TESSALY_API void lgcClearCompoPart(int type, void** component);
/* Frees the data set's component and group list. */
TESSALY_API void lgcClearCompoFull(Dat* dat);
/* Overwrites *dat with the data set built from grps[0..n) (list kind and type as
 * given); returns 0. The caller keeps the group array (MTEXT groups 3 are
 * renumbered 1 in it) and frees it and whatever *dat held before. */
TESSALY_API int lgcCreateDATByGRPs(int slot, Dat* dat, int listKind, int type, int line, int deleteMark, Grp* grps,
                                   int n);
/* Resets the attributes: layer "0" (mode 1: required and present, else
 * required), linetype BYLAYER, colour 256, linetype scale 1, lineweight -3. */
TESSALY_API void lgcInitCommonAttr(CommonAttr* attr, int mode);
/* Gives attributes the placement's layer (present), and its linetype and colour:
 * BYLAYER linetype and colour 256 change only the value, others are set present;
 * a negative placement colour makes them BYLAYER and 256 with flags 0. Nothing
 * for a null placement; a placement layer below 0 (not known) leaves the layer. */
TESSALY_API void lgcCheckCommonAttr(CommonAttr* attr, const PlacementContext* placement);
/* Sets a field's value and its flags (DXFVAL_REQUIRED, DXFVAL_PRESENT). */
TESSALY_API void lgcSetDXFVAL_INT(void* field, int32_t value, int flags);
TESSALY_API void lgcSetDXFVAL_STR(void* field, int32_t value, int flags);
TESSALY_API void lgcSetDXFVAL_FLT(void* field, double value, int flags);
/* Sets a field's value and marks it present; mode 1 changes only a field
 * already present. */
TESSALY_API void lgcChgDXFVAL_INT(void* field, int32_t value, int mode);
TESSALY_API void lgcChgDXFVAL_STR(void* field, int32_t value, int mode);
TESSALY_API void lgcChgDXFVAL_FLT(void* field, double value, int mode);
/* Stores the group's value (valueKind 4: real) in a field not yet present and
 * marks it present: 1. A field already present keeps its value: 0, and the
 * first time in an analysis the duplicate-group repair is logged. */
TESSALY_API int lgcSetUniqueDXFVAL(void* field, const Grp* grp, int valueKind);
/* A present field's integer, string ID or real; def for an absent or null field. */
TESSALY_API int32_t lgcGetIVal(const void* field, int32_t def);
TESSALY_API int32_t lgcGetStrID(const void* field, int32_t def);
TESSALY_API double lgcGetDVal(const void* field, double def);
/* 1 when any coordinate of the point field is present, else 0. */
TESSALY_API int lgcIsExistingDXFVAL_VEC(const DxfValVec* vec);
/* The point of a point field, def3/def2 (null: 0) for absent coordinates. */
TESSALY_API DbPoint3 lgcDXFVAL_VEC2Vector3D(const DxfValVec* vec, const double* def3);
TESSALY_API DbPoint2 lgcDXFVAL_VEC2Vector(const DxfValVec* vec, const double* def2);
/* A point field holding the point (null: the origin), every coordinate present;
 * the 2D form leaves z absent (0) when z is null. */
TESSALY_API DxfValVec lgcVector3D2DXFVAL_VEC(const double* point3);
TESSALY_API DxfValVec lgcVector2DXFVAL_VEC(const double* point2, const double* z);
/* The component of the first data set of the table record found by name (as
 * dbSearchCtsByName) or handle (as dbSearchCtsByHandle); null when none. */
TESSALY_API void* lgcGetTableCompoByName(int slot, int kind, const char* name);
TESSALY_API void* lgcGetTableCompoByHandle(int slot, int kind, uint32_t low, uint32_t high);
/* The field of a component type filled by a group code: its byte offset in the
 * component as laid out here (widened), or -1 when the type maps no such code;
 * *kind (when not null) receives FIELD_INT, FIELD_STR or FIELD_REAL. */
TESSALY_API int lgcComponentField(int type, int code, int* kind);
/* The size in bytes of a type's component as laid out here, 0 for none. */
TESSALY_API int lgcComponentSize(int type);

/* Fills a group (the value an int32 or string ID, or a double) with the
 * engine's default decimals; nothing for null. */
TESSALY_API void setGrpContInt(Grp* grp, int line, int code, int valueType, int32_t value);
TESSALY_API void setGrpContStr(Grp* grp, int line, int code, int valueType, int32_t value);
TESSALY_API void setGrpContFlt(Grp* grp, int line, int code, int valueType, double value);
/* Fills every field of a record (the data-set array is taken as is); returns
 * cts, null for null. */
TESSALY_API Cts* setCtsContents(Cts* cts, int nameId, int inUse, int datCount, Dat* dats, int orgNameId, int line,
                                int workMark, int blockRefMarks);
/* Fills every field of a data set, taking the arrays and packs as they are
 * (null attr: the default attributes, null packs: empty); returns dat, null for null. */
TESSALY_API Dat* lgcSetDatCont(Dat* dat, int line, uint32_t handleLow, uint32_t handleHigh, int16_t type,
                               const CommonAttr* attr, void* component, int grpCount, Grp* grps,
                               const GrpPack* struc102, const GrpPack* xdata, const GrpPack* unmapped,
                               int16_t deleteMark);
/* Frees what each of dats[0..n) holds (component, groups, packs) and resets it
 * to an empty data set with the default attributes; the array stays. Returns 0. */
TESSALY_API int lgcClearDATs(Dat* dats, int n);
/* Deep-copies src[0..n) over dst[0..n) (dst's old contents are not freed). */
TESSALY_API void lgcCopyDATs(Dat* dst, const Dat* src, int n);
/* Inserts copies of src[0..n) into the engine-owned array at pos (clamped);
 * deletes n groups from pos (clamped to the array). Both return the new array
 * (the old one for nothing to do, null when out of memory) and update *count. */
TESSALY_API Grp* lgcInsertGRPs(Grp** grps, int* count, int pos, const Grp* src, int n);
TESSALY_API Grp* lgcDeleteGRPs(Grp** grps, int* count, int pos, int n);
/* The first group of the code in grps[start..count), null when none. */
TESSALY_API Grp* lgcSearchGrpByCode(Grp* grps, int count, int start, int code);
/* packKind: 2 group-102 pack, 3 extended data, 4 unmapped groups. */
TESSALY_API void lgcAdjustGRPPACKSize(Dat* dat, int packKind, int extra);

/* ---------------------------------------------------------------- text -- */

/* 0 when equal (ASCII letters without case, Shift-JIS pairs exactly), else 1. */
TESSALY_API int acadStricmp(const char* a, const char* b);

#if defined(__cplusplus)
} /* extern "C" */

/* The export ordinals of the engine's 32-bit binding, kept for reference only:
 * exports are bound by name here. */
struct TessalyExportOrdinal {
  int ordinal;
  const char* name;
};
inline constexpr TessalyExportOrdinal kTessalyExportOrdinals[] = {
    {1, "acadStricmp"},
    {2, "allInit"},
    {3, "analyzeDXF"},
    {4, "checkAcadVersion"},
    {5, "cmpHandle"},
    {6, "convertDXF"},
    {7, "dbAddHeaderVariable"},
    {8, "dbAddHeaderVarValue"},
    {9, "dbAddHeaderVarValueWithCase"},
    {10, "dbAddSameGr"},
    {11, "dbAddStruc102"},
    {12, "dbAllFree"},
    {13, "dbChangeStruc102Code"},
    {14, "dbCopy"},
    {15, "dbCountupSameGr"},
    {16, "dbCreateRoot"},
    {17, "dbCutoffSameGr"},
    {18, "dbDelete"},
    {19, "dbDeleteCts"},
    {20, "dbDeleteHeaderVarValue"},
    {21, "dbDeleteStruc102"},
    {22, "dbDeleteStruc102All"},
    {23, "dbDeleteStruc102Structure"},
    {24, "dbDeleteXData"},
    {25, "dbDeleteXDataAll"},
    {26, "dbEvalSum"},
    {27, "dbGet2DVal"},
    {28, "dbGet3DVal"},
    {29, "dbGetDVal"},
    {30, "dbGetDValFrom"},
    {31, "dbGetHeaderVarValue"},
    {32, "dbGetHeaderVarValueWithCase"},
    {33, "dbGetIVal"},
    {34, "dbGetIValFrom"},
    {35, "dbInsert"},
    {36, "dbInsertGrpAfter"},
    {37, "dbRegister"},
    {38, "dbRegisterDirect"},
    {39, "dbRestore"},
    {40, "dbSearchCtsByHandle"},
    {41, "dbSearchCtsByName"},
    {42, "dbSearchCtsByNameID"},
    {43, "dbSearchCtsByNameWithCase"},
    {44, "dbSearchCtsByOrgName"},
    {45, "dbSearchCtsByOrgNameWithCase"},
    {46, "dbSearchCtsIDByName"},
    {47, "dbSearchCtsIDByNameID"},
    {48, "dbSearchCtsIDByNameWithCase"},
    {49, "dbSearchDatByHandle"},
    {50, "dbSearchDatIDByType"},
    {51, "dbSearchEntityByHandle"},
    {52, "dbSearchGrpByCode"},
    {53, "dbSearchGrpByCodeFrom"},
    {54, "dbSearchGrpByHandle"},
    {55, "dbSearchHandleOwner"},
    {56, "dbSetHeaderVarValue"},
    {57, "dbStrChange"},
    {58, "dbStrCopy"},
    {59, "dbStrDelete"},
    {60, "dbStrRefer"},
    {61, "dbStrRegister"},
    {62, "dbStrRestore"},
    {63, "dbSwap"},
    {64, "dbExpand"},
    {66, "fileoutDXF"},
    {67, "getDBAddress"},
    {68, "getEngineStat"},
    {69, "getEngineVersion"},
    {70, "getTableNameByHandle"},
    {71, "handleStr2Val"},
    {72, "handleVal2Str"},
    {73, "increaseHandle"},
    {74, "isCodeForReactor"},
    {75, "isHandleReference"},
    {76, "lgcAdjustGRPPACKSize"},
    {77, "lgcCheckCommonAttr"},
    {78, "lgcChgDXFVAL_FLT"},
    {79, "lgcChgDXFVAL_INT"},
    {80, "lgcChgDXFVAL_STR"},
    {81, "lgcClearCompoFull"},
    {82, "lgcClearCompoPart"},
    {83, "lgcClearDATs"},
    {84, "lgcCopyDATs"},
    {85, "lgcCreateDATByGRPs"},
    {86, "lgcDeleteGRPs"},
    {87, "lgcDuplicateCompoFull"},
    {88, "lgcDuplicateCompoPart"},
    {89, "lgcDXFVAL_VEC2Vector"},
    {90, "lgcDXFVAL_VEC2Vector3D"},
    {91, "lgcGetDVal"},
    {92, "lgcGetIVal"},
    {93, "lgcGetStrID"},
    {94, "lgcGetTableCompoByHandle"},
    {95, "lgcGetTableCompoByName"},
    {96, "lgcInitCommonAttr"},
    {97, "lgcInsertGRPs"},
    {98, "lgcIsExistingDXFVAL_VEC"},
    {99, "lgcNewComponent"},
    {100, "lgcSearchGrpByCode"},
    {101, "lgcSetDatCont"},
    {102, "lgcSetDXFVAL_FLT"},
    {103, "lgcSetDXFVAL_INT"},
    {104, "lgcSetDXFVAL_STR"},
    {105, "lgcSetUniqueDXFVAL"},
    {106, "lgcVector2DXFVAL_VEC"},
    {107, "lgcVector3D2DXFVAL_VEC"},
    {108, "makeNewHandle"},
    {109, "registerHANDSEED"},
    {110, "searchReactor330"},
    {111, "setCtsContents"},
    {112, "setGrpContFlt"},
    {113, "setGrpContInt"},
    {114, "setGrpContStr"},
    {115, "stopEngine"},
    {116, "handleVal2StrID"},
};
#endif

#endif /* TESSALY_TESSALY_H */
