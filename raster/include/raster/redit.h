// The raster edit engine's interface: one entry, RasterEdit(code, record), the command codes,
// the parameter record of every command and the four image slots that callers lend.
//
// Records are plain structures in the order the interface defines; their fields are reached
// through accessors named as the call trace writes them, which return references:
//   reditLoad h{};  std::strcpy(REDIT_LOAD_FN(&h), "page.tif");  REDIT_LOAD_ANGLE(&h) = 0;
// The records of the text commands (80 to 100) use their member names directly.
//
// Coordinates are pixels of the current image (x the column, y the row), angles radians,
// resolutions dots per inch; the row resolution is the vertical one, the column resolution
// the horizontal one, in every record.
//
// Lending: before each call the caller stores its layer's four images into reditSlots and
// after the call takes back whatever the slots hold (the engine may have replaced, exchanged
// or freed any of them) and sets them to null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "r2v/r2vcallbacks.h"
#include "rastkit/rastfile.h"
#include "rastkit/rastkit.h"

extern "C" {

// ---------------------------------------------------------------------------------------
// Command codes

enum reditCode : std::int32_t {
  // The code also decides which record type the void pointer of RasterEdit is read as, and the
  // compiler cannot check that pairing: 35 goes with reditZoom, 88 with reditLayerZoom. The number
  // in the comment beside each record is the value from this list. Because the enum is unscoped
  // with a 32-bit base, its names convert to the entry's first parameter without a cast.
  REDIT_LOAD = 2,
  REDIT_WINDOW = 3,
  REDIT_ERASE = 4,
  REDIT_SAVE = 5,
  REDIT_POLYGON = 6,
  REDIT_MOVE = 7,
  REDIT_PASTE = 8,
  REDIT_LINE = 9,
  REDIT_COPY = 10,
  REDIT_CUT = 11,
  REDIT_ARC = 12,
  REDIT_ROTATE = 13,
  REDIT_CIRCLE = 14,
  REDIT_SPECKLE = 15,
  REDIT_PREVIOUS = 16,
  REDIT_ALL = 17,
  // The values must stay written out, because the sequence has gaps: 18, 20, 40, 43, 65 and 83
  // have no name. Left to count by itself, the compiler would give this entry 18 and shift those
  // after it, and callers built against the old numbers would then run the wrong commands.
  REDIT_OBJECT = 19,
  REDIT_SCALE = 21,
  REDIT_CROP = 22,
  REDIT_FLIP = 23,
  REDIT_CANVAS = 24,
  REDIT_ADD = 25,
  // Several codes, this one among them, have no record of their own below. The code alone is what
  // tells such a command apart.
  REDIT_UNDO = 26,
  REDIT_REDRAW = 27,
  REDIT_UNPICK = 28,
  REDIT_STATUS = 29,
  REDIT_FUNCTION = 30,
  REDIT_REMOVE = 31,
  REDIT_CLEAR = 32,
  REDIT_COLOR = 33,
  REDIT_CANCEL = 34,
  REDIT_ZOOM = 35,
  REDIT_PICK_SELECT = 36,
  REDIT_PICK_CUT = 37,
  REDIT_PLINE = 38,
  REDIT_APPLY = 39,
  REDIT_CREATE = 41,
  REDIT_MERGE = 42,
  REDIT_REPLACE = 44,
  REDIT_SPECK_END = 45,
  REDIT_DESKEW = 46,
  REDIT_CLOSE = 47,
  REDIT_SAVE_SELECTION = 48,
  REDIT_SCALE_SELECTION = 49,
  REDIT_ZOOM_SELECTION = 50,
  REDIT_BEGIN_RASTERIZE = 51,
  REDIT_END_RASTERIZE = 52,
  REDIT_SHUTDOWN = 53,
  REDIT_GET_DEFAULTS = 54,
  REDIT_SET_DEFAULTS = 55,
  REDIT_SET_CUR_RAST_LAYER = 56,
  REDIT_SET_LAYER_VISIBLE = 57,
  REDIT_SET_COLOR_BY_LAYER = 58,
  REDIT_SET_INSERT_BY_LAYER = 59,
  REDIT_ROTATE_ALL = 60,
  REDIT_CONVERT = 61,
  REDIT_INVERT = 62,
  REDIT_RESIZE = 63,
  REDIT_TURN = 64,
  REDIT_MIRROR = 66,
  REDIT_PICK_ENT = 67,
  REDIT_PICK_SHOW_ENT = 68,
  REDIT_VIEW = 69,
  REDIT_POINT = 70,
  REDIT_SNAP = 71,
  REDIT_BOUNDS = 72,
  REDIT_RECT_ARRAY = 73,
  REDIT_POLAR_ARRAY = 74,
  REDIT_CROSSING = 75,
  REDIT_PCROSSING = 76,
  REDIT_INSIDE = 77,
  REDIT_PINSIDE = 78,
  REDIT_LAYER = 79,
  REDIT_TEXTLINE = 80,
  REDIT_TEXTWINDOW = 81,
  REDIT_CONVERT_TEXT = 82,
  REDIT_CONTOUR = 84,
  REDIT_PICK_POINT = 85,
  REDIT_EDGE = 86,
  REDIT_LAYER_STATUS = 87,
  REDIT_LAYER_ZOOM = 88,
  REDIT_TEXT_SAMPLES = 89,
  REDIT_TEXT_ICR_INIT = 90,
  REDIT_TEXT_ICR_OPEN = 91,
  REDIT_TEXT_ICR_TRAIN = 92,
  REDIT_TEXT_ICR_SAVE = 93,
  REDIT_TEXT_ICR_CLOSE = 94,
  REDIT_WIDTH_AT_POINT = 95,
  REDIT_SIZE_AT_POINT = 96,
  // This code takes the same record as code 6, so a caller can fill one reditPolygon and choose
  // between the two commands by the code alone.
  REDIT_FILLED_POLYGON = 97,
  REDIT_TEXT_WORD_INIT = 98,
  REDIT_TEXT_WORD_SAVE = 99,
  REDIT_TEXT_TOUCH_INIT = 100,
  REDIT_GET_ROW = 101,
  REDIT_PUT_ROW = 102,
  REDIT_WARP = 103,
  REDIT_REDRAW_PICKED = 104,
  REDIT_REDRAW_UNPICKED = 105,
};

// ---------------------------------------------------------------------------------------
// Callback types of the records

// Colour callback of record 33: (first colour, second colour) of the pair about to be shown.
typedef void (*reditColorFn)(std::int32_t first, std::int32_t second);
// A function pointer whose type belongs to the character recognition (record 82's
// callbacks, record 89's review function); the engine only hands it on.
typedef void (*reditTextFn)(void);

// ---------------------------------------------------------------------------------------
// Records, by command code

struct reditLoad {  // 2
  // The array holds a C string, so a name may have at most 255 characters plus its terminator. The
  // strcpy in the usage example does not check the length; a longer name would run on into angle
  // at offset 256, so the caller must bound it first.
  char fn[256];
  double angle;  // rotation applied after reading (0 none)
  std::int32_t fmt;
  // Zero in either of the two turns resampling off, so a record created with h{} reads the file at
  // its own resolution. Filling in just one of them is not enough: 300 here with 0 in columnDpi
  // still does not resample.
  double rowDpi;     // both nonzero: resample while reading
  double columnDpi;  //
  std::int32_t option;
};
struct reditWindow {  // 3
  gExtents extents;
};
struct reditSave {  // 5
  char fn[256];
  double angle;
  std::int32_t fmt;
  // The member must remain even though it is unused. It holds offset 272, which a layout check at
  // the end of the header pins.
  rastNameFn callback;  // not used: callers pass null
};
struct reditPolygon {  // 6, 97
  gPgon poly;
};
struct reditMove {  // 7
  // Two members declared together follow each other in memory in this order, point1 first. With 16
  // bytes per point, preserve lands at offset 32.
  gPoint point1, point2;
  std::int32_t preserve;
};
struct reditPaste {  // 8
  char fn[256];
  gPoint insert;
  std::int32_t fmt;
  double rowDpi;
  double columnDpi;
};
struct reditLine {  // 9
  // Accessors can be nested, because they return references: G_LINE_X1(&REDIT_LINE_SOURCE(&h)) =
  // 10 writes straight into this member. The same G_LINE accessors work on result, which has the
  // same type.
  gLine source;
  gLine result;
  std::int32_t width;
};
struct reditCopy {  // 10
  gPoint point1, point2;
};
struct reditCut {  // 11
  char fn[256];
  // This window sits between the name and the format, so fmt is at 288 here, while reditSave has
  // it at 264 and reditPaste at 272. Records that look alike cannot stand in for one another.
  gExtents window;
  std::int32_t fmt;
};
struct reditArc {  // 12
  gArc source;
  gArc result;
  std::int32_t width;
};
struct reditRotate {  // 13
  // The angle is in radians, so a quarter turn is about 1.5708. A 90 entered as degrees would be
  // taken as 90 radians, which is some 5156.6 degrees, or 14 full turns and a further 116.6
  // degrees.
  double angle;
  gPoint point;
  std::int32_t preserve;
};
struct reditCircle {  // 14
  gCirc source;
  gCirc result;
  std::int32_t width;
};
struct reditSpeckle {  // 15
  // The height comes before the width here, the reverse of reditCanvas, reditCreate and
  // reditResize. Both are doubles, so a brace initialiser in the wrong order compiles without
  // complaint.
  double height;
  double width;
  // A record cleared with h{} has 0 here and therefore selects white holes. A caller that wants
  // black speckles must set the mode explicitly.
  std::int32_t mode;  // nonzero black speckles, 0 white holes
};
struct reditObject {  // 19
  gPoint point;
};
struct reditScale {  // 21
  double scanline;
  double pixel;
  gPoint point;
  std::int32_t preserve;
};
struct reditCrop {  // 22
  gExtents window;
};
struct reditFlip {  // 23
  std::int32_t type;
};
struct reditCanvas {  // 24
  double width, height;
};
struct reditStatus {  // 29 (out)
  // The two pairs run in opposite axis order: width is horizontal and comes first, but rowDpi is
  // vertical and comes first. Width therefore belongs with columnDpi and height with rowDpi. With
  // 200 as columnDpi, 1700 pixels across are 8.5 inches.
  double width, height;
  double rowDpi, columnDpi;
  std::int32_t fmt;
};
struct reditFunction {     // 30
  // The types of these pointers differ from one member to the next, so a routine assigned to the
  // wrong function slot is normally refused by the compiler. The two void pointers and the context
  // give no such help. A record cleared with h{} starts with all eight pointers null.
  rastLineDrawFn address;  // run routine
  rastDisplayHookFn initAddress;
  rastDisplayHookFn termAddress;
  rastScanLineFn slineAddress;
  void* bitmapAddress;
  unsigned char* slineBuffer;
  void* bitmapBuffer;
  void* context;
};
struct reditColor {         // 33
  // Zero is a colour value here and not a request to do nothing. After h{} the three members are
  // 0, so a caller changing only the foreground must store -1 in bg and hl, or those two would be
  // set to 0 as well.
  std::int32_t fg, bg, hl;  // -1 leaves the colour unchanged
  reditColorFn fn;
};
struct reditZoom {  // 35
  gExtents viewport;
  // The counts are given rows first, then columns, while the offsets are given x first, then y.
  // Columns go with x and rows with y, so the axis order turns round in the middle of this line,
  // and positional initialisers must follow it.
  std::int32_t canvasNrows, canvasNcols, canvasOffsX, canvasOffsY;
};
struct reditPLine {  // 38
  gPline source;
  std::int32_t width;
};
struct reditCreate {  // 41
  // As in reditStatus, the width belongs with the second resolution, colDpi, and the height with
  // the first, rowDpi. Swapping the two resolutions goes unnoticed while they are equal and shows
  // up only with images such as 204 by 98 dpi.
  double width, height;
  double rowDpi, colDpi;
};
struct reditDeskew {  // 46
  double angle;
  gPoint point;
};
struct reditSaveSelection {  // 48
  char fn[256];
  // This record has no angle, so the format follows the name directly at offset 256. A reditSave
  // passed with code 48 would have the first bytes of its angle read as the format.
  std::int32_t fmt;
};
struct reditScaleSelection {  // 49
  gExtents window;
  double scanline, pixel;
  double rowDpi, colDpi;
  // These counts are unsigned, while the canvas counts of reditZoom are signed. A negative value
  // from a signed calculation would arrive here as a very large one: -1 becomes 4294967295.
  std::uint32_t nrows, ncols;
  std::int32_t fit;
  double angle;
};
struct reditZoomSelection {  // 50
  double rowDpi, columnDpi;
  rastLineDrawFn function;
};
struct reditBeginRasterize {  // 51
  std::int32_t color;
};
struct reditDefaults {  // 54, 55
  // Codes 54 and 55 share this one layout, so it is the code that sets the direction in which the
  // values travel, not anything in the record.
  double rowDpi, columnDpi;
};
struct reditCurRastLayer {  // 56
  std::int32_t layer;
};
struct reditLayerVisible {  // 57
  std::int32_t value, layer;
};
struct reditLayerColor {  // 58
  std::int32_t colorValue, hiliteValue, colorLayer;
};
struct reditLayerInsert {  // 59
  std::int32_t layer;
  // For a drawing in millimetres this is 1 / 25.4, or about 0.03937. At 200 dpi one user unit then
  // covers about 7.87 pixels. A cleared record holds 0, which describes no scale, so the value has
  // to be set.
  double units;  // inches per user unit
  gPoint origin;
};
struct reditRotateAll {  // 60
  double angle;
  gPoint point;
};
struct reditConvert {  // 61
  double orthoTolerance;
  std::int32_t orthoUseWidth;
  double gridTolerance;
  std::int32_t gridUseWidth;
  std::int32_t composedSegments;
  // This pointer must stay at offset 32. Two doubles and two integers come before it, with 4 bytes
  // of padding after orthoUseWidth to align gridTolerance: 8 + 4 + 4 + 8 + 4 + 4 = 32.
  R2vResultCallback function;
  std::int32_t promoteAlignments;
  std::int32_t blobJunctions;
  R2vAlignmentCallback alignmentFunction;
  std::int32_t snapLimit;
  std::int32_t erase;
  std::int32_t spatialGap;
  gPgon rectifyInfo;
};
struct reditResize {  // 63
  double width, height;
  gPoint origin;
};
struct reditTurn {  // 64
  double angle;
};
struct reditMirror {  // 66
  double angle;
  gPoint point;
  std::int32_t preserve;
};
struct reditPoint {  // 70, 85
  gPoint source;
  std::int32_t width;
};
struct reditSnap {  // 71
  gPoint source;
  // The mode is 4 bytes at offset 16 and is followed by 4 bytes of padding, since the doubles
  // after it need 8-byte alignment. That puts aperture at 24, tolerance at 32 and the result at
  // 40.
  std::int32_t mode;
  double aperture;
  double tolerance;
  gPoint result;       // out
  std::uint32_t type;  // out
};
struct reditBounds {  // 72 (out)
  gExtents raster;
  gExtents pick;
};
struct reditRectArray {  // 73
  // The columns come before the rows here, in step with the x and y order of the next line but
  // opposite to the canvas counts of reditZoom. Both are plain integers, so exchanged values
  // compile and turn a 3 by 5 array into a 5 by 3 one.
  std::int32_t ncols, nrows;
  double xtran, ytran;
};
struct reditPolarArray {  // 74
  std::int32_t nitems;
  gPoint basePoint;
  gPoint dataPoint;
  double angle;
  std::int32_t rotate;
};
struct reditCrossing {  // 75
  // This record has the same content as reditInside and reditWindow but is a separate type. The
  // accessors keep them apart, as REDIT_CROSSING_EXTENTS does not accept a pointer to reditInside.
  // The void pointer of RasterEdit does, so there only the code makes the difference.
  gExtents extents;
};
struct reditPCrossing {  // 76
  gPgon poly;
};
struct reditInside {  // 77
  gExtents extents;
};
struct reditPInside {  // 78
  gPgon poly;
};
struct reditTextLine {  // 80
  gLine SourceLine;
  // The character size limits are unsigned in records 80 and 81 but signed in record 82, so a
  // negative marker that fits there would become a huge limit here.
  std::uint32_t CharSizeMin;
  std::uint32_t CharSizeMax;
};
struct reditTextWindow {  // 81
  gExtents Window;
  std::uint32_t CharSizeMin;
  std::uint32_t CharSizeMax;
};
struct reditTextConvert {  // 82
  double char_alignment;
  double spacesize;
  double recogthresh;
  // The array carries no length of its own; numAmbiguous is its count. The two must be changed
  // together, with a count of 0 when the pointer is null.
  char** ambiguous;
  std::int32_t numAmbiguous;
  // The declared type is only a carrier. A routine with another signature needs a reinterpret_cast
  // to be stored here, and whoever calls it must first cast it back to its exact type, since
  // calling through a different function type is undefined behaviour. The two verify pointers
  // below follow the same rule.
  reditTextFn callback;
  std::int32_t icrflag;
  std::int32_t delraster;
  std::int32_t maxSpaces;
  std::int32_t minCharSize;
  std::int32_t maxCharSize;
  reditTextFn ptrVerifyFunction;
  std::int32_t wordflag;
  std::int32_t wordlowsim;
  std::int32_t wordhighsim;
  reditTextFn ptrWordVerifyFunction;
  std::int32_t touchflag;
};
struct reditContour {  // 84
  double lineWidthMax;
  // The record has no count for this table, so the pointer must lead to 8 doubles, 64 bytes in
  // all. A shorter array would be read past its end.
  double* widthTable;  // 8 line width classes
  double smoothing;
  double textOption;
  std::int32_t composeSegments;
  std::int32_t layerFill;
  std::int32_t textString;
  R2vResultCallback function;
  std::int32_t erase;
  // The member fills offset 60 and keeps units at 64. Without it units would move up to 60 and the
  // layout check at the end of the header would stop the build. It has no accessor.
  std::int32_t reserved;
  // The letter decides how lengths are understood: at 300 dpi, 0.1 inch, 2.54 millimetres and 30
  // pixels are the same distance. A cleared record holds a zero byte, which is none of the three
  // letters, so the caller has to choose one.
  char units;  // 'I' inches, 'M' millimetres, 'P' pixels
};
struct reditEdge {    // 86
  std::int32_t mode;  // 1 outline, 2 outline and CAD conversion, 3 outline and MAP conversion
  // Only mode tells which record is behind this pointer, and nothing checks it. The two layouts do
  // not agree: at offset 32 reditConvert has its result callback, while reditContour has
  // composeSegments and layerFill. With the wrong mode, two flags would be taken for a function
  // address.
  void* convert;      // reditConvert (mode 2) or reditContour (mode 3)
};
struct reditLayerStatus {  // 87
  double imageWidth, imageHeight;
  double imageRowDpi, imageColumnDpi;
  double worldInsertX, worldInsertY;
  double inchesPerUserUnit;
  // To walk through the layers, start with 0 and pass the reported index plus one in the next
  // call. If 0 is passed and 3 comes back, the next call needs 4, as passing 3 would find the same
  // layer again. The value must be set again before each call because the previous call overwrote
  // it.
  std::int32_t layerNum;  // in: first index to look at; out: the index reported
};
struct reditLayerZoom {  // 88
  gExtents viewport;
  // The viewport and these four members lie at the same offsets as in reditZoom, with the layer
  // number added behind them at 48. A plain reditZoom is too short for code 88, which would read
  // the layer from beyond its end.
  std::int32_t canvasNrows, canvasNcols, canvasOffsX, canvasOffsY;
  std::int32_t layerNum;
};
struct reditTextSamples {  // 89
  std::int32_t numOrients;
  std::int16_t* orients;
  std::int32_t numLabels;
  char** labels;
  reditTextFn reviewFunction;
};
struct reditICRInit {  // 90
  std::int16_t* orientations;
  std::int32_t numOfOrients;
};
struct reditICROpen {  // 91
  std::int32_t loadAnyFile;
  char* fileName;
  // This number identifies the opened file in the later records: it goes into fileID of the train,
  // save and close records. The outcome of the opening is also described by errorCode, which is
  // separate from the status that RasterEdit returns.
  std::int32_t fileID;      // out
  std::int32_t numOfChars;  // out
  std::int32_t errorCode;   // out
};
struct reditICRTrain {  // 92
  std::int32_t fileID;
  std::int32_t trainOn;
};
struct reditICRSave {  // 93
  char* fileName;
  std::int32_t fileID;
  std::int32_t numOfChars;  // out
};
struct reditICRClose {  // 94
  // Only this copy of the number becomes -1. Copies left in train or save records keep the old
  // value, so the caller has to drop them after closing.
  std::int32_t fileID;  // set to -1 when closed
};
struct reditWidthAtPoint {  // 95
  gPoint point;
  std::int32_t value;  // out
};
struct reditSizeAtPoint {  // 96
  gPoint point;
  std::int32_t value;  // out
};
struct reditTextWordInit {  // 98
  std::int32_t dictCount;
  char** dictNameList;
  // The caller supplies this array and the engine writes to it. The only count in the record is
  // dictCount, so the array must be sized from that, as must dictNameList.
  std::int32_t* errorFlagList;  // out
  std::int32_t trainIndex;
  char* simFileName;
};
struct reditTextWordSave {  // 99
  std::int32_t numOfWords;  // out
};
struct reditTextTouchInit {  // 100
  char* cfgFileName;
  // A record cleared with h{} has a null pointer here, so passing it with code 100 drops the
  // tables and is not a call without effect.
  char* refFileName;  // null or empty: drop the tables
};
struct reditRow {  // 101, 102
  std::int32_t index;
  // The record does not say how long the buffer is, so the caller must size it from the current
  // image's width, rounding up: 1700 pixels give (1700 + 31) / 32 = 54 words, or 216 bytes.
  // Dividing without rounding gives 53 and loses the last 4 pixels.
  std::uint32_t* buffer;  // ceil(width / 32) words in the tile word layout
};
struct reditWarp {  // 103
  std::int32_t mode;
  // One count serves both arrays, so each must hold at least this many points, and a point must be
  // added to or removed from both together.
  std::uint32_t numberOfPoints;
  gPoint* sourcePoints;
  gPoint* destPoints;
};

// ---------------------------------------------------------------------------------------
// The entry and the lent images

// Runs one command; answers its status (0 done; see the command list for the others).
std::int32_t RasterEdit(std::int32_t code, void* record);

// The four image slots the caller fills before a call and empties after it.
struct reditImageSlots {
  // After a call only the values now in the slots count. A copy of a handle kept from before the
  // call may refer to an image that has since been freed, or to one that has moved to another
  // slot.
  rastImage curImage;
  rastImage pickImage;
  rastImage workImage1;
  rastImage workImage2;
};
// There is a single set of slots for the whole program, and this header offers no lock for it.
// From filling the slots to emptying them, no other layer or thread may use them, or the images of
// the two would be mixed up.
extern reditImageSlots reditSlots;
}

// ---------------------------------------------------------------------------------------
// Accessors, named as the call trace writes them.

#define REDIT_ACCESSOR(name, Record, member) \
  inline auto& name(Record* h) { return h->member; }

// Each entry becomes an inline function taking a record pointer and returning a reference to the
// member, so it can stand on the left of an assignment and a wrong record type fails to compile.
// For an array member the reference keeps the array type: sizeof(REDIT_LOAD_FN(&h)) is 256, not
// the size of a pointer.
REDIT_ACCESSOR(G_XPOINT, gPoint, x)
REDIT_ACCESSOR(G_YPOINT, gPoint, y)
REDIT_ACCESSOR(G_EXTENTS_XMIN, gExtents, xmin)
REDIT_ACCESSOR(G_EXTENTS_YMIN, gExtents, ymin)
REDIT_ACCESSOR(G_EXTENTS_XMAX, gExtents, xmax)
REDIT_ACCESSOR(G_EXTENTS_YMAX, gExtents, ymax)
REDIT_ACCESSOR(G_LINE_X1, gLine, x1)
REDIT_ACCESSOR(G_LINE_Y1, gLine, y1)
REDIT_ACCESSOR(G_LINE_X2, gLine, x2)
REDIT_ACCESSOR(G_LINE_Y2, gLine, y2)
REDIT_ACCESSOR(G_ARC_XCENTER, gArc, xcenter)
REDIT_ACCESSOR(G_ARC_YCENTER, gArc, ycenter)
REDIT_ACCESSOR(G_ARC_RADIUS, gArc, radius)
REDIT_ACCESSOR(G_ARC_STANGLE, gArc, startAngle)
REDIT_ACCESSOR(G_ARC_ENDANGLE, gArc, endAngle)
REDIT_ACCESSOR(G_CIRC_XCENTER, gCirc, xcenter)
REDIT_ACCESSOR(G_CIRC_YCENTER, gCirc, ycenter)
REDIT_ACCESSOR(G_CIRC_RADIUS, gCirc, radius)
REDIT_ACCESSOR(G_PGON_EXTENTS, gPgon, extents)
REDIT_ACCESSOR(G_PGON_VERTCNT, gPgon, vertCount)
REDIT_ACCESSOR(G_PGON_CLOSED, gPgon, closed)
REDIT_ACCESSOR(G_PGON_VERTLST, gPgon, vertices)
REDIT_ACCESSOR(G_PLINE_EXTENTS, gPline, extents)
REDIT_ACCESSOR(G_PLINE_VERTCNT, gPline, vertCount)
REDIT_ACCESSOR(G_PLINE_CLOSED, gPline, closed)
REDIT_ACCESSOR(G_PLINE_VERTLST, gPline, vertices)

REDIT_ACCESSOR(REDIT_LOAD_FN, reditLoad, fn)
REDIT_ACCESSOR(REDIT_LOAD_ANGLE, reditLoad, angle)
REDIT_ACCESSOR(REDIT_LOAD_FMT, reditLoad, fmt)
REDIT_ACCESSOR(REDIT_LOAD_ROW_DPI, reditLoad, rowDpi)
REDIT_ACCESSOR(REDIT_LOAD_COLUMN_DPI, reditLoad, columnDpi)
REDIT_ACCESSOR(REDIT_LOAD_OPTION, reditLoad, option)
REDIT_ACCESSOR(REDIT_WINDOW_EXTENTS, reditWindow, extents)
REDIT_ACCESSOR(REDIT_SAVE_FN, reditSave, fn)
REDIT_ACCESSOR(REDIT_SAVE_ANGLE, reditSave, angle)
REDIT_ACCESSOR(REDIT_SAVE_FMT, reditSave, fmt)
REDIT_ACCESSOR(REDIT_SAVE_CALLBACK, reditSave, callback)
REDIT_ACCESSOR(REDIT_POLYGON_POLY, reditPolygon, poly)
REDIT_ACCESSOR(REDIT_MOVE_POINT1, reditMove, point1)
REDIT_ACCESSOR(REDIT_MOVE_POINT2, reditMove, point2)
REDIT_ACCESSOR(REDIT_MOVE_PRESERVE, reditMove, preserve)
REDIT_ACCESSOR(REDIT_PASTE_FN, reditPaste, fn)
REDIT_ACCESSOR(REDIT_PASTE_INSERT, reditPaste, insert)
REDIT_ACCESSOR(REDIT_PASTE_FMT, reditPaste, fmt)
REDIT_ACCESSOR(REDIT_PASTE_ROW_DPI, reditPaste, rowDpi)
REDIT_ACCESSOR(REDIT_PASTE_COLUMN_DPI, reditPaste, columnDpi)
REDIT_ACCESSOR(REDIT_LINE_SOURCE, reditLine, source)
REDIT_ACCESSOR(REDIT_LINE_RESULT, reditLine, result)
REDIT_ACCESSOR(REDIT_LINE_WIDTH, reditLine, width)
REDIT_ACCESSOR(REDIT_COPY_POINT1, reditCopy, point1)
REDIT_ACCESSOR(REDIT_COPY_POINT2, reditCopy, point2)
REDIT_ACCESSOR(REDIT_CUT_FN, reditCut, fn)
REDIT_ACCESSOR(REDIT_CUT_WINDOW, reditCut, window)
REDIT_ACCESSOR(REDIT_CUT_FMT, reditCut, fmt)
REDIT_ACCESSOR(REDIT_ARC_SOURCE, reditArc, source)
REDIT_ACCESSOR(REDIT_ARC_RESULT, reditArc, result)
REDIT_ACCESSOR(REDIT_ARC_WIDTH, reditArc, width)
REDIT_ACCESSOR(REDIT_ROTATE_ANGLE, reditRotate, angle)
REDIT_ACCESSOR(REDIT_ROTATE_POINT, reditRotate, point)
REDIT_ACCESSOR(REDIT_ROTATE_PRESERVE, reditRotate, preserve)
REDIT_ACCESSOR(REDIT_CIRCLE_SOURCE, reditCircle, source)
REDIT_ACCESSOR(REDIT_CIRCLE_RESULT, reditCircle, result)
REDIT_ACCESSOR(REDIT_CIRCLE_WIDTH, reditCircle, width)
REDIT_ACCESSOR(REDIT_SPECKLE_HEIGHT, reditSpeckle, height)
REDIT_ACCESSOR(REDIT_SPECKLE_WIDTH, reditSpeckle, width)
REDIT_ACCESSOR(REDIT_SPECKLE_MODE, reditSpeckle, mode)
REDIT_ACCESSOR(REDIT_OBJECT_POINT, reditObject, point)
REDIT_ACCESSOR(REDIT_SCALE_SCANLINE, reditScale, scanline)
REDIT_ACCESSOR(REDIT_SCALE_PIXEL, reditScale, pixel)
REDIT_ACCESSOR(REDIT_SCALE_POINT, reditScale, point)
REDIT_ACCESSOR(REDIT_SCALE_PRESERVE, reditScale, preserve)
REDIT_ACCESSOR(REDIT_CROP_WINDOW, reditCrop, window)
REDIT_ACCESSOR(REDIT_FLIP_TYPE, reditFlip, type)
REDIT_ACCESSOR(REDIT_CANVAS_WIDTH, reditCanvas, width)
REDIT_ACCESSOR(REDIT_CANVAS_HEIGHT, reditCanvas, height)
REDIT_ACCESSOR(REDIT_STATUS_WIDTH, reditStatus, width)
REDIT_ACCESSOR(REDIT_STATUS_HEIGHT, reditStatus, height)
REDIT_ACCESSOR(REDIT_STATUS_ROW_DPI, reditStatus, rowDpi)
REDIT_ACCESSOR(REDIT_STATUS_COLUMN_DPI, reditStatus, columnDpi)
REDIT_ACCESSOR(REDIT_STATUS_FMT, reditStatus, fmt)
REDIT_ACCESSOR(REDIT_FUNCTION_ADDRESS, reditFunction, address)
REDIT_ACCESSOR(REDIT_FUNCTION_INIT_ADDRESS, reditFunction, initAddress)
REDIT_ACCESSOR(REDIT_FUNCTION_TERM_ADDRESS, reditFunction, termAddress)
REDIT_ACCESSOR(REDIT_FUNCTION_SLINE_ADDRESS, reditFunction, slineAddress)
REDIT_ACCESSOR(REDIT_FUNCTION_BITMAP_ADDRESS, reditFunction, bitmapAddress)
REDIT_ACCESSOR(REDIT_FUNCTION_SLINE_BUFFER, reditFunction, slineBuffer)
REDIT_ACCESSOR(REDIT_FUNCTION_BITMAP_BUFFER, reditFunction, bitmapBuffer)
REDIT_ACCESSOR(REDIT_FUNCTION_CONTEXT, reditFunction, context)
REDIT_ACCESSOR(REDIT_COLOR_FG, reditColor, fg)
REDIT_ACCESSOR(REDIT_COLOR_BG, reditColor, bg)
REDIT_ACCESSOR(REDIT_COLOR_HL, reditColor, hl)
REDIT_ACCESSOR(REDIT_COLOR_FN, reditColor, fn)
REDIT_ACCESSOR(REDIT_ZOOM_VIEWPORT, reditZoom, viewport)
REDIT_ACCESSOR(REDIT_ZOOM_CANVAS_NROWS, reditZoom, canvasNrows)
REDIT_ACCESSOR(REDIT_ZOOM_CANVAS_NCOLS, reditZoom, canvasNcols)
REDIT_ACCESSOR(REDIT_ZOOM_CANVAS_OFFSX, reditZoom, canvasOffsX)
REDIT_ACCESSOR(REDIT_ZOOM_CANVAS_OFFSY, reditZoom, canvasOffsY)
REDIT_ACCESSOR(REDIT_PLINE_SOURCE, reditPLine, source)
REDIT_ACCESSOR(REDIT_PLINE_WIDTH, reditPLine, width)
REDIT_ACCESSOR(REDIT_CREATE_WIDTH, reditCreate, width)
REDIT_ACCESSOR(REDIT_CREATE_HEIGHT, reditCreate, height)
REDIT_ACCESSOR(REDIT_CREATE_ROW_DPI, reditCreate, rowDpi)
REDIT_ACCESSOR(REDIT_CREATE_COL_DPI, reditCreate, colDpi)
REDIT_ACCESSOR(REDIT_DESKEW_ANGLE, reditDeskew, angle)
REDIT_ACCESSOR(REDIT_DESKEW_POINT, reditDeskew, point)
REDIT_ACCESSOR(REDIT_SAVE_SELECTION_FN, reditSaveSelection, fn)
REDIT_ACCESSOR(REDIT_SAVE_SELECTION_FMT, reditSaveSelection, fmt)
REDIT_ACCESSOR(REDIT_SCALE_SELECTION_WINDOW, reditScaleSelection, window)
REDIT_ACCESSOR(REDIT_SCALE_SELECTION_SCANLINE, reditScaleSelection, scanline)
REDIT_ACCESSOR(REDIT_SCALE_SELECTION_PIXEL, reditScaleSelection, pixel)
REDIT_ACCESSOR(REDIT_SCALE_SELECTION_ROWDPI, reditScaleSelection, rowDpi)
REDIT_ACCESSOR(REDIT_SCALE_SELECTION_COLDPI, reditScaleSelection, colDpi)
REDIT_ACCESSOR(REDIT_SCALE_SELECTION_NROWS, reditScaleSelection, nrows)
REDIT_ACCESSOR(REDIT_SCALE_SELECTION_NCOLS, reditScaleSelection, ncols)
REDIT_ACCESSOR(REDIT_SCALE_SELECTION_FIT, reditScaleSelection, fit)
REDIT_ACCESSOR(REDIT_SCALE_SELECTION_ANGLE, reditScaleSelection, angle)
REDIT_ACCESSOR(REDIT_ZOOM_SELECT_ROW_DPI, reditZoomSelection, rowDpi)
REDIT_ACCESSOR(REDIT_ZOOM_SELECT_COLUMN_DPI, reditZoomSelection, columnDpi)
REDIT_ACCESSOR(REDIT_ZOOM_SELECT_FUNCTION, reditZoomSelection, function)
REDIT_ACCESSOR(REDIT_BEGIN_RASTERIZE_COLOR, reditBeginRasterize, color)
REDIT_ACCESSOR(REDIT_DEFAULT_ROW_DPI, reditDefaults, rowDpi)
REDIT_ACCESSOR(REDIT_DEFAULT_COLUMN_DPI, reditDefaults, columnDpi)
REDIT_ACCESSOR(REDIT_CUR_RASTER_LAYER, reditCurRastLayer, layer)
REDIT_ACCESSOR(REDIT_LAYER_VISIBLE_VALUE, reditLayerVisible, value)
REDIT_ACCESSOR(REDIT_LAYER_VISIBLE_LAYER, reditLayerVisible, layer)
REDIT_ACCESSOR(REDIT_LAYER_COLOR_VALUE, reditLayerColor, colorValue)
REDIT_ACCESSOR(REDIT_LAYER_HILITE_VALUE, reditLayerColor, hiliteValue)
REDIT_ACCESSOR(REDIT_LAYER_COLOR_LAYER, reditLayerColor, colorLayer)
REDIT_ACCESSOR(REDIT_LAYER_INSERT_LAYER, reditLayerInsert, layer)
REDIT_ACCESSOR(REDIT_LAYER_INSERT_UNITS, reditLayerInsert, units)
REDIT_ACCESSOR(REDIT_LAYER_INSERT_ORIGIN, reditLayerInsert, origin)
REDIT_ACCESSOR(REDIT_ROTATE_ALL_ANGLE, reditRotateAll, angle)
REDIT_ACCESSOR(REDIT_ROTATE_ALL_POINT, reditRotateAll, point)
REDIT_ACCESSOR(REDIT_CONVERT_ORTHO_TOLERANCE, reditConvert, orthoTolerance)
REDIT_ACCESSOR(REDIT_CONVERT_ORTHO_USE_WIDTH, reditConvert, orthoUseWidth)
REDIT_ACCESSOR(REDIT_CONVERT_GRID_TOLERANCE, reditConvert, gridTolerance)
REDIT_ACCESSOR(REDIT_CONVERT_GRID_USE_WIDTH, reditConvert, gridUseWidth)
REDIT_ACCESSOR(REDIT_CONVERT_COMPOSED_SEGMENTS, reditConvert, composedSegments)
REDIT_ACCESSOR(REDIT_CONVERT_FUNCTION, reditConvert, function)
REDIT_ACCESSOR(REDIT_CONVERT_PROMOTE_ALIGNMENTS, reditConvert, promoteAlignments)
REDIT_ACCESSOR(REDIT_CONVERT_BLOB_JUNCTIONS, reditConvert, blobJunctions)
REDIT_ACCESSOR(REDIT_CONVERT_ALIGNMENT_FUNCTION, reditConvert, alignmentFunction)
REDIT_ACCESSOR(REDIT_CONVERT_SNAP_LIMIT, reditConvert, snapLimit)
REDIT_ACCESSOR(REDIT_CONVERT_ERASE, reditConvert, erase)
REDIT_ACCESSOR(REDIT_CONVERT_SPATIAL_GAP, reditConvert, spatialGap)
REDIT_ACCESSOR(REDIT_CONVERT_RECTIFY_INFO, reditConvert, rectifyInfo)
REDIT_ACCESSOR(REDIT_RESIZE_WIDTH, reditResize, width)
REDIT_ACCESSOR(REDIT_RESIZE_HEIGHT, reditResize, height)
REDIT_ACCESSOR(REDIT_RESIZE_ORIGIN, reditResize, origin)
REDIT_ACCESSOR(REDIT_TURN_ANGLE, reditTurn, angle)
REDIT_ACCESSOR(REDIT_MIRROR_ANGLE, reditMirror, angle)
REDIT_ACCESSOR(REDIT_MIRROR_POINT, reditMirror, point)
REDIT_ACCESSOR(REDIT_MIRROR_PRESERVE, reditMirror, preserve)
REDIT_ACCESSOR(REDIT_POINT_SOURCE, reditPoint, source)
REDIT_ACCESSOR(REDIT_POINT_WIDTH, reditPoint, width)
REDIT_ACCESSOR(REDIT_SNAP_SOURCE, reditSnap, source)
REDIT_ACCESSOR(REDIT_SNAP_MODE, reditSnap, mode)
REDIT_ACCESSOR(REDIT_SNAP_APERTURE, reditSnap, aperture)
REDIT_ACCESSOR(REDIT_SNAP_TOLERANCE, reditSnap, tolerance)
REDIT_ACCESSOR(REDIT_SNAP_RESULT, reditSnap, result)
REDIT_ACCESSOR(REDIT_SNAP_TYPE, reditSnap, type)
REDIT_ACCESSOR(REDIT_BOUNDS_RASTER, reditBounds, raster)
REDIT_ACCESSOR(REDIT_BOUNDS_PICK, reditBounds, pick)
REDIT_ACCESSOR(REDIT_RECT_ARRAY_NCOLS, reditRectArray, ncols)
REDIT_ACCESSOR(REDIT_RECT_ARRAY_NROWS, reditRectArray, nrows)
REDIT_ACCESSOR(REDIT_RECT_ARRAY_XTRAN, reditRectArray, xtran)
REDIT_ACCESSOR(REDIT_RECT_ARRAY_YTRAN, reditRectArray, ytran)
REDIT_ACCESSOR(REDIT_POLAR_ARRAY_NITEMS, reditPolarArray, nitems)
REDIT_ACCESSOR(REDIT_POLAR_ARRAY_BASE_POINT, reditPolarArray, basePoint)
REDIT_ACCESSOR(REDIT_POLAR_ARRAY_DATA_POINT, reditPolarArray, dataPoint)
REDIT_ACCESSOR(REDIT_POLAR_ARRAY_ANGLE, reditPolarArray, angle)
REDIT_ACCESSOR(REDIT_POLAR_ARRAY_ROTATE, reditPolarArray, rotate)
REDIT_ACCESSOR(REDIT_CROSSING_EXTENTS, reditCrossing, extents)
REDIT_ACCESSOR(REDIT_PCROSSING_POLY, reditPCrossing, poly)
REDIT_ACCESSOR(REDIT_INSIDE_EXTENTS, reditInside, extents)
REDIT_ACCESSOR(REDIT_PINSIDE_POLY, reditPInside, poly)
REDIT_ACCESSOR(REDIT_CONTOUR_LINE_WIDTH_MAX, reditContour, lineWidthMax)
REDIT_ACCESSOR(REDIT_CONTOUR_WIDTH_TABLE, reditContour, widthTable)
REDIT_ACCESSOR(REDIT_CONTOUR_SMOOTHING, reditContour, smoothing)
REDIT_ACCESSOR(REDIT_CONTOUR_TEXT_OPTION, reditContour, textOption)
REDIT_ACCESSOR(REDIT_CONTOUR_COMPOSE_SEGMENTS, reditContour, composeSegments)
REDIT_ACCESSOR(REDIT_CONTOUR_LAYER_FILL, reditContour, layerFill)
REDIT_ACCESSOR(REDIT_CONTOUR_TEXT_STRING, reditContour, textString)
REDIT_ACCESSOR(REDIT_CONTOUR_FUNCTION, reditContour, function)
REDIT_ACCESSOR(REDIT_CONTOUR_ERASE, reditContour, erase)
REDIT_ACCESSOR(REDIT_CONTOUR_UNITS, reditContour, units)
REDIT_ACCESSOR(REDIT_EDGE_MODE, reditEdge, mode)
REDIT_ACCESSOR(REDIT_EDGE_CONVERT, reditEdge, convert)
REDIT_ACCESSOR(REDIT_LAYER_STATUS_IMAGE_WIDTH, reditLayerStatus, imageWidth)
REDIT_ACCESSOR(REDIT_LAYER_STATUS_IMAGE_HEIGHT, reditLayerStatus, imageHeight)
REDIT_ACCESSOR(REDIT_LAYER_STATUS_IMAGE_ROW_DPI, reditLayerStatus, imageRowDpi)
REDIT_ACCESSOR(REDIT_LAYER_STATUS_IMAGE_COLUMN_DPI, reditLayerStatus, imageColumnDpi)
REDIT_ACCESSOR(REDIT_LAYER_STATUS_WORLDINSERTX, reditLayerStatus, worldInsertX)
REDIT_ACCESSOR(REDIT_LAYER_STATUS_WORLDINSERTY, reditLayerStatus, worldInsertY)
REDIT_ACCESSOR(REDIT_LAYER_STATUS_INCHESPERUSERUNIT, reditLayerStatus, inchesPerUserUnit)
REDIT_ACCESSOR(REDIT_LAYER_STATUS_LAYERNUM, reditLayerStatus, layerNum)
REDIT_ACCESSOR(REDIT_LAYER_ZOOM_VIEWPORT, reditLayerZoom, viewport)
REDIT_ACCESSOR(REDIT_LAYER_ZOOM_CANVAS_NROWS, reditLayerZoom, canvasNrows)
REDIT_ACCESSOR(REDIT_LAYER_ZOOM_CANVAS_NCOLS, reditLayerZoom, canvasNcols)
REDIT_ACCESSOR(REDIT_LAYER_ZOOM_CANVAS_OFFSX, reditLayerZoom, canvasOffsX)
REDIT_ACCESSOR(REDIT_LAYER_ZOOM_CANVAS_OFFSY, reditLayerZoom, canvasOffsY)
REDIT_ACCESSOR(REDIT_LAYER_ZOOM_LAYERNUM, reditLayerZoom, layerNum)
REDIT_ACCESSOR(REDIT_WIDTH_POINT, reditWidthAtPoint, point)
REDIT_ACCESSOR(REDIT_WIDTH_VALUE, reditWidthAtPoint, value)
REDIT_ACCESSOR(REDIT_SIZE_POINT, reditSizeAtPoint, point)
REDIT_ACCESSOR(REDIT_SIZE_VALUE, reditSizeAtPoint, value)
REDIT_ACCESSOR(REDIT_ROW_INDEX, reditRow, index)
REDIT_ACCESSOR(REDIT_ROW_BUFFER, reditRow, buffer)
REDIT_ACCESSOR(REDIT_WARP_MODE, reditWarp, mode)
REDIT_ACCESSOR(REDIT_WARP_NUMBER_OF_POINTS, reditWarp, numberOfPoints)
inline gPoint& REDIT_WARP_SOURCE_POINT(reditWarp* h, std::uint32_t i) { return h->sourcePoints[i]; }
// The warp points need hand-written accessors because they take an index as well. The index is not
// checked: the array pointer must be set first and i must be below numberOfPoints. With 4 points,
// 0 to 3 are valid.
inline gPoint& REDIT_WARP_DEST_POINT(reditWarp* h, std::uint32_t i) { return h->destPoints[i]; }

#undef REDIT_ACCESSOR

// ---------------------------------------------------------------------------------------
// Layouts: the fields other deliverables read in place.

static_assert(offsetof(reditLoad, angle) == 256 && offsetof(reditLoad, fmt) == 264 &&
              offsetof(reditLoad, rowDpi) == 272 && offsetof(reditLoad, columnDpi) == 280 &&
              offsetof(reditLoad, option) == 288);
// The fmt member ends at 268, and 4 bytes of padding bring the pointer to its 8-byte boundary at
// 272.
static_assert(offsetof(reditSave, fmt) == 264 && offsetof(reditSave, callback) == 272);
// These figures also fix the size of gPoint: insert starts at 256 and fmt at 272, which leaves 16
// bytes for a point. Growing gPoint would break this check and shift the records that embed it.
static_assert(offsetof(reditPaste, insert) == 256 && offsetof(reditPaste, fmt) == 272 &&
              offsetof(reditPaste, rowDpi) == 280 && offsetof(reditPaste, columnDpi) == 288);
// In the same way this fixes gExtents at 32 bytes, from 256 to 288.
static_assert(offsetof(reditCut, window) == 256 && offsetof(reditCut, fmt) == 288);
static_assert(offsetof(reditStatus, rowDpi) == 16 && offsetof(reditStatus, fmt) == 32);
// Three 4-byte colours end at 12, and the pointer moves to 16 only where pointers are 8 bytes with
// matching alignment. On a 32-bit target it would sit at 12, so the header deliberately does not
// compile there.
static_assert(offsetof(reditColor, fn) == 16);
static_assert(offsetof(reditZoom, canvasNrows) == 32 && offsetof(reditZoom, canvasOffsY) == 44);
static_assert(offsetof(reditCreate, rowDpi) == 16 && offsetof(reditCreate, colDpi) == 24);
static_assert(offsetof(reditLayerInsert, units) == 8 && offsetof(reditLayerInsert, origin) == 16);
static_assert(offsetof(reditConvert, function) == 32 && offsetof(reditConvert, rectifyInfo) == 72);
// The three integers after textOption end at 44, and padding takes the callback to 48. Adding
// another 4-byte integer after textString would fill that padding and pass this check unnoticed,
// so a passing check does not prove the record unchanged.
static_assert(offsetof(reditContour, function) == 48 && offsetof(reditContour, units) == 64);
static_assert(offsetof(reditSnap, result) == 40 && offsetof(reditSnap, type) == 56);
static_assert(offsetof(reditBounds, pick) == 32);
static_assert(offsetof(reditLayerStatus, layerNum) == 56);
static_assert(offsetof(reditLayerZoom, layerNum) == 48);
// From ambiguous at 24 the callback falls at 40, the two verify pointers at 72 and 96, and
// touchflag at 104. The check on the last member thus catches most changes of size or order in
// between.
static_assert(offsetof(reditTextConvert, ambiguous) == 24 && offsetof(reditTextConvert, touchflag) == 104);
static_assert(offsetof(reditRow, buffer) == 8);
// The two 4-byte members fill the first 8 bytes exactly, so there is no padding before the
// pointers.
static_assert(offsetof(reditWarp, sourcePoints) == 8 && offsetof(reditWarp, destPoints) == 16);
