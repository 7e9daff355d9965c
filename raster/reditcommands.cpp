// The raster edit commands, one row per code: the name, how the entry treats the code
// (record, pick, drawing), the module that runs it and the trace of its record as source
// text that would repeat the call (one assignment per record field, then the call).
#include "reditcommands.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "reditengine.h"
#include "reditwarp.h"

namespace {


// Collects one trace as source text. The handle name given at construction is what F wraps into
// field accessors and what Call passes, so a trace names it once. The lines come out in the order
// of the calls, so a record's fields have to be written before Call.
class Lines {
 public:
  explicit Lines(std::string handle) : h_(std::move(handle)) {}

  // The attribute lets the compiler check the arguments against the format; it counts the hidden
  // this as parameter 1, hence 2 and 3. The buffer is fixed, so one call adds at most 511
  // characters.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole line would have had, not what it stored: for a line
    // of 600 characters n is 600 while the buffer holds 511 and a terminator.
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The clamp keeps append from reading past the buffer after a cut line; a negative n, which
    // signals a formatting error, adds nothing.
    if (n > 0) text_.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
  }
  // A field expression F(&aHandle...).
  std::string F(const char* field) const { return std::string(field) + "(&" + h_ + ")"; }

  // Six decimals: 1.5 comes out as 1.500000, and a value as small as 0.0000004 as 0.000000. Fields
  // that need more digits use Angle.
  void Real(const std::string& e, double v) { Printf("    %s  = %f;\n", e.c_str(), v); }
  // 22 decimals keep far more of the double than Real does: 0.1 comes out as
  // 0.1000000000000000055511. An error in an angle grows with the distance from the centre, so six
  // decimals could visibly move far points when the call is repeated.
  void Angle(const std::string& e, double v) { Printf("    %s  = %3.22f;\n", e.c_str(), v); }
  // The long parameter matches %ld; a narrower field is widened by the call, which would not
  // happen if it went straight into the variadic Printf.
  void Int(const std::string& e, long v) { Printf("    %s  = %ld;\n", e.c_str(), v); }
  // For unsigned fields such as row counts: where long has 32 bits, a value above 2147483647 could
  // come out negative through Int.
  void Unsigned(const std::string& e, unsigned long v) { Printf("    %s  = %lu;\n", e.c_str(), v); }
  // The value goes out without quotes, so it has to be source text itself, such as the identifier
  // zoomFunc or the expression &aPoints[0].
  void Text(const std::string& e, const char* value) { Printf("    %s  = %s;\n", e.c_str(), value); }
  // The array reference accepts 256-byte name fields and no other size. strnlen and the precision
  // stop at 256, so a name that fills its field without a terminator is not read past the end.
  void Name(const std::string& e, const char (&name)[256]) {
    Printf("    strcpy(%s, \"%.*s\");\n", e.c_str(), static_cast<int>(strnlen(name, 256)), name);
  }
  // The accessors nest: for e = REDIT_MOVE_POINT1(&aHandleMove) and x = 2, the first line assigns
  // 2.000000 to G_XPOINT(&REDIT_MOVE_POINT1(&aHandleMove)). So e must name something that has an
  // address.
  void Point(const std::string& e, const gPoint& p) {
    Real("G_XPOINT(&" + e + ")", p.x);
    Real("G_YPOINT(&" + e + ")", p.y);
  }
  // Nests as Point does. The values are written as they stand, so a window with swapped corners is
  // traced swapped.
  void Extents(const std::string& e, const gExtents& w) {
    Real("G_EXTENTS_XMIN(&" + e + ")", w.xmin);
    Real("G_EXTENTS_YMIN(&" + e + ")", w.ymin);
    Real("G_EXTENTS_XMAX(&" + e + ")", w.xmax);
    Real("G_EXTENTS_YMAX(&" + e + ")", w.ymax);
  }
  // The vertices go out first as elements of an array named aPoints, then the count and the
  // pointer to that array. kind is the middle of the accessor name: PGON gives G_PGON_VERTCNT,
  // PLINE gives G_PLINE_VERTCNT. A trace can hold one such list, since a second would overwrite
  // aPoints.
  void Poly(const std::string& e, const gPgon& p, const char* kind) {
    // A null vertex list yields no point lines whatever the count says, and so does a zero or
    // negative count. The count is still written below as the record has it.
    for (std::int32_t i = 0; i < p.vertCount && p.vertices; ++i) {
      Printf("    G_XPOINT(&aPoints[%d]) = %f;\n", i, p.vertices[i].x);
      Printf("    G_YPOINT(&aPoints[%d]) = %f;\n", i, p.vertices[i].y);
    }
    Int(std::string("G_") + kind + "_VERTCNT(&" + e + ")", p.vertCount);
    Text(std::string("G_") + kind + "_VERTLST(&" + e + ")", "&aPoints[0]");
  }
  // The handle is passed by address: for aHandleLoad the line reads RasterEdit(REDIT_LOAD,
  // &aHandleLoad);
  void Call(const char* code, bool withHandle) {
    Printf("    RasterEdit(%s, %s%s);\n", code, withHandle ? "&" : "", withHandle ? h_.c_str() : "NULL");
  }
  // A reference into this object. The traces return it as a std::string, which copies it before
  // their local Lines is destroyed; a reference kept longer would dangle.
  const std::string& text() const { return text_; }

 private:
  std::string h_;
  std::string text_;
};

// Any nonzero value counts as true, so 1 and -1 both give TRUE.
const char* Bool(std::int32_t v) { return v ? "TRUE" : "FALSE"; }
// Passing a null pointer to a %s conversion is undefined, so the word NULL goes out instead.
const char* Str(const char* s) { return s ? s : "NULL"; }

// Declares r as the typed view of rec, so it needs a parameter of that name. Nothing is checked:
// the record must be non-null and of the type T, and a table row paired with the wrong trace still
// compiles.
#define REC(T) const T* r = static_cast<const T*>(rec)

// Shows the usual pattern of the traces: view the record, name the handle, write the fields, end
// with the call. The code parameter belongs to the function type the table needs and stays unnamed
// in traces that do not depend on it.
std::string TraceLoad(std::int32_t, const void* rec) {
    REC(reditLoad);
    Lines l("aHandleLoad");
    l.Name(l.F("REDIT_LOAD_FN"), r->fn);
    l.Angle(l.F("REDIT_LOAD_ANGLE"), r->angle);
    l.Int(l.F("REDIT_LOAD_FMT"), r->fmt);
    l.Real(l.F("REDIT_LOAD_COLUMN_DPI"), r->columnDpi);
    l.Real(l.F("REDIT_LOAD_ROW_DPI"), r->rowDpi);
    l.Call("REDIT_LOAD", true);
    return l.text();
}

// The extents sit inside the record, so the accessors nest: xmin is assigned to
// G_EXTENTS_XMIN(&REDIT_WINDOW_EXTENTS(&aHandleWindow)).
std::string TraceWindow(std::int32_t, const void* rec) {
    REC(reditWindow);
    Lines l("aHandleWindow");
    l.Extents(l.F("REDIT_WINDOW_EXTENTS"), r->extents);
    l.Call("REDIT_WINDOW", true);
    return l.text();
}

// Writes name, angle and format as TraceLoad does, without resolution lines.
std::string TraceSave(std::int32_t, const void* rec) {
    REC(reditSave);
    Lines l("aHandleSave");
    l.Name(l.F("REDIT_SAVE_FN"), r->fn);
    l.Angle(l.F("REDIT_SAVE_ANGLE"), r->angle);
    l.Int(l.F("REDIT_SAVE_FMT"), r->fmt);
    l.Call("REDIT_SAVE", true);
    return l.text();
}

// Codes 6, 76 and 78 share one record type and differ in names alone, so the code picks a row of
// names: handle, field accessor and command.
std::string TracePolygon(std::int32_t code, const void* rec) {
    REC(reditPolygon);
    const char* names[][3] = {{"aHandlePolygon", "REDIT_POLYGON_POLY", "REDIT_POLYGON"},
                              {"aHandlePCrossing", "REDIT_PCROSSING_POLY", "REDIT_PCROSSING"},
                              {"aHandlePInside", "REDIT_PINSIDE_POLY", "REDIT_PINSIDE"}};
    // 6 gives row 0, 76 row 1 and anything else row 2, which stands for 78 because the table sends
    // just these three codes here. Another code pointed at this trace would be written as
    // REDIT_PINSIDE until it gets its own case.
    const auto& n = names[code == 6 ? 0 : code == 76 ? 1 : 2];
    Lines l(n[0]);
    l.Poly(l.F(n[1]), r->poly, "PGON");
    l.Call(n[2], true);
    return l.text();
}

// preserve goes out as a number and not through Bool, so a value other than 0 or 1 shows as the
// record has it.
std::string TraceMove(std::int32_t, const void* rec) {
    REC(reditMove);
    Lines l("aHandleMove");
    l.Point(l.F("REDIT_MOVE_POINT1"), r->point1);
    l.Point(l.F("REDIT_MOVE_POINT2"), r->point2);
    l.Int(l.F("REDIT_MOVE_PRESERVE"), r->preserve);
    l.Call("REDIT_MOVE", true);
    return l.text();
}

std::string TracePaste(std::int32_t, const void* rec) {
    REC(reditPaste);
    Lines l("aHandlePaste");
    l.Name(l.F("REDIT_PASTE_FN"), r->fn);
    l.Point(l.F("REDIT_PASTE_INSERT"), r->insert);
    l.Int(l.F("REDIT_PASTE_FMT"), r->fmt);
    l.Real(l.F("REDIT_PASTE_COLUMN_DPI"), r->columnDpi);
    l.Real(l.F("REDIT_PASTE_ROW_DPI"), r->rowDpi);
    l.Call("REDIT_PASTE", true);
    return l.text();
}

// The line sits inside the record, so s holds the accessor of the whole line and is wrapped once
// more for each coordinate: x1 = 1.5 assigns 1.500000 to
// G_LINE_X1(&REDIT_LINE_SOURCE(&aHandleLine)).
std::string TraceLine(std::int32_t, const void* rec) {
    REC(reditLine);
    Lines l("aHandleLine");
    std::string s = l.F("REDIT_LINE_SOURCE");
    l.Real("G_LINE_X1(&" + s + ")", r->source.x1);
    l.Real("G_LINE_Y1(&" + s + ")", r->source.y1);
    l.Real("G_LINE_X2(&" + s + ")", r->source.x2);
    l.Real("G_LINE_Y2(&" + s + ")", r->source.y2);
    l.Int(l.F("REDIT_LINE_WIDTH"), r->width);
    l.Call("REDIT_LINE", true);
    return l.text();
}

std::string TraceCopy(std::int32_t, const void* rec) {
    REC(reditCopy);
    Lines l("aHandleCopy");
    l.Point(l.F("REDIT_COPY_POINT1"), r->point1);
    l.Point(l.F("REDIT_COPY_POINT2"), r->point2);
    l.Call("REDIT_COPY", true);
    return l.text();
}

// The row of this command is flagged kReditActsOnPick, but the trace covers the record alone:
// nothing in the text tells what was picked.
std::string TraceCut(std::int32_t, const void* rec) {
    REC(reditCut);
    Lines l("aHandleCut");
    l.Name(l.F("REDIT_CUT_FN"), r->fn);
    l.Extents(l.F("REDIT_CUT_WINDOW"), r->window);
    l.Int(l.F("REDIT_CUT_FMT"), r->fmt);
    l.Call("REDIT_CUT", true);
    return l.text();
}

// The two angles use Angle while centre and radius use Real: an error in an angle is multiplied by
// the radius at the arc's end, so it needs the extra digits.
std::string TraceArc(std::int32_t, const void* rec) {
    REC(reditArc);
    Lines l("aHandleArc");
    std::string s = l.F("REDIT_ARC_SOURCE");
    l.Real("G_ARC_XCENTER(&" + s + ")", r->source.xcenter);
    l.Real("G_ARC_YCENTER(&" + s + ")", r->source.ycenter);
    l.Angle("G_ARC_STANGLE(&" + s + ")", r->source.startAngle);
    l.Angle("G_ARC_ENDANGLE(&" + s + ")", r->source.endAngle);
    l.Real("G_ARC_RADIUS(&" + s + ")", r->source.radius);
    l.Int(l.F("REDIT_ARC_WIDTH"), r->width);
    l.Call("REDIT_ARC", true);
    return l.text();
}

std::string TraceRotate(std::int32_t, const void* rec) {
    REC(reditRotate);
    Lines l("aHandleRotate");
    l.Angle(l.F("REDIT_ROTATE_ANGLE"), r->angle);
    l.Point(l.F("REDIT_ROTATE_POINT"), r->point);
    l.Int(l.F("REDIT_ROTATE_PRESERVE"), r->preserve);
    l.Call("REDIT_ROTATE", true);
    return l.text();
}

std::string TraceCircle(std::int32_t, const void* rec) {
    REC(reditCircle);
    Lines l("aHandleCircle");
    std::string s = l.F("REDIT_CIRCLE_SOURCE");
    l.Real("G_CIRC_XCENTER(&" + s + ")", r->source.xcenter);
    l.Real("G_CIRC_YCENTER(&" + s + ")", r->source.ycenter);
    l.Real("G_CIRC_RADIUS(&" + s + ")", r->source.radius);
    l.Int(l.F("REDIT_CIRCLE_WIDTH"), r->width);
    l.Call("REDIT_CIRCLE", true);
    return l.text();
}

std::string TraceSpeckle(std::int32_t, const void* rec) {
    REC(reditSpeckle);
    Lines l("aHandleSpeckle");
    l.Real(l.F("REDIT_SPECKLE_WIDTH"), r->width);
    l.Real(l.F("REDIT_SPECKLE_HEIGHT"), r->height);
    l.Int(l.F("REDIT_SPECKLE_MODE"), r->mode);
    l.Call("REDIT_SPECKLE", true);
    return l.text();
}

// Both factors keep six decimals, so one third is traced as 0.333333; over a length of 3000 the
// repeated call differs by about 0.001.
std::string TraceScale(std::int32_t, const void* rec) {
    REC(reditScale);
    Lines l("aHandleScale");
    l.Real(l.F("REDIT_SCALE_SCANLINE"), r->scanline);
    l.Real(l.F("REDIT_SCALE_PIXEL"), r->pixel);
    l.Point(l.F("REDIT_SCALE_POINT"), r->point);
    l.Int(l.F("REDIT_SCALE_PRESERVE"), r->preserve);
    l.Call("REDIT_SCALE", true);
    return l.text();
}

std::string TraceCrop(std::int32_t, const void* rec) {
    REC(reditCrop);
    Lines l("aHandleCrop");
    l.Extents(l.F("REDIT_CROP_WINDOW"), r->window);
    l.Call("REDIT_CROP", true);
    return l.text();
}

std::string TraceFlip(std::int32_t, const void* rec) {
    REC(reditFlip);
    Lines l("aHandleFlip");
    l.Int(l.F("REDIT_FLIP_TYPE"), r->type);
    l.Call("REDIT_FLIP", true);
    return l.text();
}

std::string TraceCanvas(std::int32_t, const void* rec) {
    REC(reditCanvas);
    Lines l("aHandleCanvas");
    l.Real(l.F("REDIT_CANVAS_WIDTH"), r->width);
    l.Real(l.F("REDIT_CANVAS_HEIGHT"), r->height);
    l.Call("REDIT_CANVAS", true);
    return l.text();
}

// Nothing is read from the record, so the text is the call alone and this trace works with a null
// record too.
std::string TraceStatus(std::int32_t, const void*) {
    Lines l("aHandleStatus");
    l.Call("REDIT_STATUS", true);
    return l.text();
}

// Addresses mean nothing in another run, so fixed identifiers stand in for the functions, buffers
// and context; source that uses this text has to define zoomFunc, DispInitFunc and the rest. The
// record is not read, so null members make no difference here.
std::string TraceFunction(std::int32_t, const void*) {
    Lines l("aHandleFunction");
    l.Text(l.F("REDIT_FUNCTION_ADDRESS"), "zoomFunc");
    l.Text(l.F("REDIT_FUNCTION_INIT_ADDRESS"), "DispInitFunc");
    l.Text(l.F("REDIT_FUNCTION_TERM_ADDRESS"), "DispTermFunc");
    l.Text(l.F("REDIT_FUNCTION_SLINE_ADDRESS"), "SlineFunc");
    l.Text(l.F("REDIT_FUNCTION_BITMAP_ADDRESS"), "BitmapFunc");
    l.Text(l.F("REDIT_FUNCTION_SLINE_BUFFER"), "SlineBuff");
    l.Text(l.F("REDIT_FUNCTION_BITMAP_BUFFER"), "BitmapBuff");
    l.Text(l.F("REDIT_FUNCTION_CONTEXT"), "&userContext");
    l.Call("REDIT_FUNCTION", true);
    return l.text();
}

std::string TraceColor(std::int32_t, const void* rec) {
    REC(reditColor);
    Lines l("aHandleColor");
    l.Int(l.F("REDIT_COLOR_FG"), r->fg);
    l.Int(l.F("REDIT_COLOR_BG"), r->bg);
    l.Int(l.F("REDIT_COLOR_HL"), r->hl);
    // The pointer's value is useless as source, but whether it is set matters: non-null goes out
    // as setColorFunc and null as 0.
    l.Text(l.F("REDIT_COLOR_FN"), r->fn ? "setColorFunc" : "0");
    l.Call("REDIT_COLOR", true);
    return l.text();
}

// Rows come before columns here, while TraceLayerZoom writes columns first; match fields by
// accessor name, not by position.
std::string TraceZoom(std::int32_t, const void* rec) {
    REC(reditZoom);
    Lines l("aHandleZoom");
    l.Extents(l.F("REDIT_ZOOM_VIEWPORT"), r->viewport);
    l.Int(l.F("REDIT_ZOOM_CANVAS_NROWS"), r->canvasNrows);
    l.Int(l.F("REDIT_ZOOM_CANVAS_NCOLS"), r->canvasNcols);
    l.Int(l.F("REDIT_ZOOM_CANVAS_OFFSX"), r->canvasOffsX);
    l.Int(l.F("REDIT_ZOOM_CANVAS_OFFSY"), r->canvasOffsY);
    l.Call("REDIT_ZOOM", true);
    return l.text();
}

// Three vertices give six coordinate lines, then the count, the list pointer, the width and the
// call.
std::string TracePline(std::int32_t, const void* rec) {
    REC(reditPLine);
    Lines l("aHandlePLine");
    l.Poly(l.F("REDIT_PLINE_SOURCE"), r->source, "PLINE");
    l.Int(l.F("REDIT_PLINE_WIDTH"), r->width);
    l.Call("REDIT_PLINE", true);
    return l.text();
}

// Row resolution comes before column resolution, the reverse of TraceLoad and TracePaste. Both go
// through Real, so a swap would compile without complaint.
std::string TraceCreate(std::int32_t, const void* rec) {
    REC(reditCreate);
    Lines l("aHandleCreate");
    l.Real(l.F("REDIT_CREATE_WIDTH"), r->width);
    l.Real(l.F("REDIT_CREATE_HEIGHT"), r->height);
    l.Real(l.F("REDIT_CREATE_ROW_DPI"), r->rowDpi);
    l.Real(l.F("REDIT_CREATE_COL_DPI"), r->colDpi);
    l.Call("REDIT_CREATE", true);
    return l.text();
}

std::string TraceDeskew(std::int32_t, const void* rec) {
    REC(reditDeskew);
    Lines l("aHandleDeskew");
    l.Angle(l.F("REDIT_DESKEW_ANGLE"), r->angle);
    l.Point(l.F("REDIT_DESKEW_POINT"), r->point);
    l.Call("REDIT_DESKEW", true);
    return l.text();
}

std::string TraceSaveSelection(std::int32_t, const void* rec) {
    REC(reditSaveSelection);
    Lines l("aHandleSaveSelection");
    l.Name(l.F("REDIT_SAVE_SELECTION_FN"), r->fn);
    l.Int(l.F("REDIT_SAVE_SELECTION_FMT"), r->fmt);
    l.Call("REDIT_SAVE_SELECTION", true);
    return l.text();
}

// Uses three number forms: window, resolutions and factors with six decimals, the size as unsigned
// counts, the angle with 22 decimals.
std::string TraceScaleSelection(std::int32_t, const void* rec) {
    REC(reditScaleSelection);
    Lines l("aHandleSSelection");
    l.Extents(l.F("REDIT_SCALE_SELECTION_WINDOW"), r->window);
    l.Real(l.F("REDIT_SCALE_SELECTION_COLDPI"), r->colDpi);
    l.Real(l.F("REDIT_SCALE_SELECTION_ROWDPI"), r->rowDpi);
    l.Real(l.F("REDIT_SCALE_SELECTION_SCANLINE"), r->scanline);
    l.Real(l.F("REDIT_SCALE_SELECTION_PIXEL"), r->pixel);
    l.Unsigned(l.F("REDIT_SCALE_SELECTION_NROWS"), r->nrows);
    l.Unsigned(l.F("REDIT_SCALE_SELECTION_NCOLS"), r->ncols);
    l.Angle(l.F("REDIT_SCALE_SELECTION_ANGLE"), r->angle);
    l.Int(l.F("REDIT_SCALE_SELECTION_FIT"), r->fit);
    l.Call("REDIT_SCALE_SELECTION", true);
    return l.text();
}

// The function goes out as the fixed name zoomFunc, the identifier TraceFunction uses too,
// whatever pointer the record holds.
std::string TraceZoomSelection(std::int32_t, const void* rec) {
    REC(reditZoomSelection);
    Lines l("aHandleZoomSelection");
    l.Real(l.F("REDIT_ZOOM_SELECT_ROW_DPI"), r->rowDpi);
    l.Real(l.F("REDIT_ZOOM_SELECT_COLUMN_DPI"), r->columnDpi);
    l.Text(l.F("REDIT_ZOOM_SELECT_FUNCTION"), "zoomFunc");
    l.Call("REDIT_ZOOM_SELECTION", true);
    return l.text();
}

// Like TraceStatus, reads nothing from the record, so the current field contents do not appear in
// the text.
std::string TraceGetDefaults(std::int32_t, const void*) {
    Lines l("aHandleDefaultsPacket");
    l.Call("REDIT_GET_DEFAULTS", true);
    return l.text();
}

std::string TraceSetDefaults(std::int32_t, const void* rec) {
    REC(reditDefaults);
    Lines l("aHandlereditDefaults");
    l.Real(l.F("REDIT_DEFAULT_ROW_DPI"), r->rowDpi);
    l.Real(l.F("REDIT_DEFAULT_COLUMN_DPI"), r->columnDpi);
    l.Call("REDIT_SET_DEFAULTS", true);
    return l.text();
}

std::string TraceSetCurRastLayer(std::int32_t, const void* rec) {
    REC(reditCurRastLayer);
    Lines l("aHandleCurRastLayer");
    l.Int(l.F("REDIT_CUR_RASTER_LAYER"), r->layer);
    l.Call("REDIT_SET_CUR_RAST_LAYER", true);
    return l.text();
}

std::string TraceSetLayerVisible(std::int32_t, const void* rec) {
    REC(reditLayerVisible);
    Lines l("aHandleLayerVisible");
    l.Int(l.F("REDIT_LAYER_VISIBLE_VALUE"), r->value);
    l.Int(l.F("REDIT_LAYER_VISIBLE_LAYER"), r->layer);
    l.Call("REDIT_SET_LAYER_VISIBLE", true);
    return l.text();
}

std::string TraceSetColorByLayer(std::int32_t, const void* rec) {
    REC(reditLayerColor);
    Lines l("aHandleLayerColor");
    l.Int(l.F("REDIT_LAYER_COLOR_VALUE"), r->colorValue);
    l.Int(l.F("REDIT_LAYER_HILITE_VALUE"), r->hiliteValue);
    l.Int(l.F("REDIT_LAYER_COLOR_LAYER"), r->colorLayer);
    l.Call("REDIT_SET_COLOR_BY_LAYER", true);
    return l.text();
}

std::string TraceSetInsertByLayer(std::int32_t, const void* rec) {
    REC(reditLayerInsert);
    Lines l("aHandleLayerInsert");
    l.Int(l.F("REDIT_LAYER_INSERT_LAYER"), r->layer);
    l.Real(l.F("REDIT_LAYER_INSERT_UNITS"), r->units);
    l.Point(l.F("REDIT_LAYER_INSERT_ORIGIN"), r->origin);
    l.Call("REDIT_SET_INSERT_BY_LAYER", true);
    return l.text();
}

std::string TraceRotateAll(std::int32_t, const void* rec) {
    REC(reditRotateAll);
    Lines l("aHandleRotateAll");
    l.Angle(l.F("REDIT_ROTATE_ALL_ANGLE"), r->angle);
    l.Point(l.F("REDIT_ROTATE_ALL_POINT"), r->point);
    l.Call("REDIT_ROTATE_ALL", true);
    return l.text();
}

// Tolerances go out with decimals and the switches as plain numbers, then the rectify polygon as
// an aPoints list. The callback is the fixed name convertCallBack and is not taken from the
// record, so source using the text must supply that function.
std::string TraceConvert(std::int32_t, const void* rec) {
    REC(reditConvert);
    Lines l("aHandleConvert");
    l.Real(l.F("REDIT_CONVERT_ORTHO_TOLERANCE"), r->orthoTolerance);
    l.Int(l.F("REDIT_CONVERT_ORTHO_USE_WIDTH"), r->orthoUseWidth);
    l.Real(l.F("REDIT_CONVERT_GRID_TOLERANCE"), r->gridTolerance);
    l.Int(l.F("REDIT_CONVERT_GRID_USE_WIDTH"), r->gridUseWidth);
    l.Int(l.F("REDIT_CONVERT_COMPOSED_SEGMENTS"), r->composedSegments);
    l.Int(l.F("REDIT_CONVERT_PROMOTE_ALIGNMENTS"), r->promoteAlignments);
    l.Int(l.F("REDIT_CONVERT_ERASE"), r->erase);
    l.Text(l.F("REDIT_CONVERT_FUNCTION"), "convertCallBack");
    // An empty polygon still gets its count of 0 and its list line, so these fields are set in the
    // repeated record too.
    l.Poly(l.F("REDIT_CONVERT_RECTIFY_INFO"), r->rectifyInfo, "PGON");
    l.Call("REDIT_CONVERT", true);
    return l.text();
}

std::string TraceResize(std::int32_t, const void* rec) {
    REC(reditResize);
    Lines l("aHandleResize");
    l.Real(l.F("REDIT_RESIZE_WIDTH"), r->width);
    l.Real(l.F("REDIT_RESIZE_HEIGHT"), r->height);
    l.Point(l.F("REDIT_RESIZE_ORIGIN"), r->origin);
    l.Call("REDIT_RESIZE", true);
    return l.text();
}

std::string TraceTurn(std::int32_t, const void* rec) {
    REC(reditTurn);
    Lines l("aHandleTurn");
    l.Angle(l.F("REDIT_TURN_ANGLE"), r->angle);
    l.Call("REDIT_TURN", true);
    return l.text();
}

// Has the same fields in the same order as TraceRotate, so a change to how angle, point or
// preserve is written belongs in both.
std::string TraceMirror(std::int32_t, const void* rec) {
    REC(reditMirror);
    Lines l("aHandleMirror");
    l.Angle(l.F("REDIT_MIRROR_ANGLE"), r->angle);
    l.Point(l.F("REDIT_MIRROR_POINT"), r->point);
    l.Int(l.F("REDIT_MIRROR_PRESERVE"), r->preserve);
    l.Call("REDIT_MIRROR", true);
    return l.text();
}

std::string TracePoint(std::int32_t, const void* rec) {
    REC(reditPoint);
    Lines l("aHandlePoint");
    l.Point(l.F("REDIT_POINT_SOURCE"), r->source);
    l.Int(l.F("REDIT_POINT_WIDTH"), r->width);
    l.Call("REDIT_POINT", true);
    return l.text();
}

// mode goes out signed and type unsigned, so a type with its top bit set stays positive in the
// text.
std::string TraceSnap(std::int32_t, const void* rec) {
    REC(reditSnap);
    Lines l("aHandleSnap");
    l.Point(l.F("REDIT_SNAP_SOURCE"), r->source);
    l.Int(l.F("REDIT_SNAP_MODE"), r->mode);
    l.Real(l.F("REDIT_SNAP_APERTURE"), r->aperture);
    l.Real(l.F("REDIT_SNAP_TOLERANCE"), r->tolerance);
    l.Unsigned(l.F("REDIT_SNAP_TYPE"), r->type);
    l.Call("REDIT_SNAP", true);
    return l.text();
}

std::string TraceBounds(std::int32_t, const void*) {
    Lines l("aHandleBounds");
    l.Call("REDIT_BOUNDS", true);
    return l.text();
}

std::string TraceRectArray(std::int32_t, const void* rec) {
    REC(reditRectArray);
    Lines l("aHandleRectArray");
    l.Int("REDIT_RECT_ARRAY_NCOLS(aHandleRectArray)", r->ncols);
    l.Int("REDIT_RECT_ARRAY_NROWS(aHandleRectArray)", r->nrows);
    l.Real("REDIT_RECT_ARRAY_XTRAN(aHandleRectArray)", r->xtran);
    l.Real("REDIT_RECT_ARRAY_YTRAN(aHandleRectArray)", r->ytran);
    l.Call("REDIT_RECT_ARRAY", true);
    return l.text();
}

std::string TracePolarArray(std::int32_t, const void* rec) {
    REC(reditPolarArray);
    Lines l("aHandlePolarArray");
    l.Int("REDIT_POLAR_ARRAY_NITEMS(aHandlePolarArray)", r->nitems);
    l.Point(l.F("REDIT_POLAR_ARRAY_BASE_POINT"), r->basePoint);
    l.Point(l.F("REDIT_POLAR_ARRAY_DATA_POINT"), r->dataPoint);
    l.Real("REDIT_POLAR_ARRAY_ANGLE(aHandlePolarArray)", r->angle);
    l.Int("REDIT_POLAR_ARRAY_ROTATE(aHandlePolarArray)", r->rotate);
    l.Call("REDIT_POLAR_ARRAY", true);
    return l.text();
}

// Serves 75 and 77, which share a record type. The code is tested in three places, for handle,
// accessor and command, and these have to agree; any code but 75 is written as REDIT_INSIDE.
std::string TraceCrossing(std::int32_t code, const void* rec) {
    REC(reditCrossing);
    Lines l(code == 75 ? "aHandleCrossing" : "aHandleInside");
    l.Extents(l.F(code == 75 ? "REDIT_CROSSING_EXTENTS" : "REDIT_INSIDE_EXTENTS"), r->extents);
    l.Call(code == 75 ? "REDIT_CROSSING" : "REDIT_INSIDE", true);
    return l.text();
}

// Serves 80 and 81, whose records are different types, so here the code also decides the cast: a
// code that does not match the record would read its memory as the wrong type.
std::string TraceTextline(std::int32_t code, const void* rec) {
    Lines l(code == 80 ? "aHandleTextLine" : "aHandleTextWindow");
    std::string h = code == 80 ? "aHandleTextLine->" : "aHandleTextWindow->";
    // Declared outside the branches because r exists only inside them, with a different type in
    // each. Both branches set lo and hi, so the size lines after them serve either record.
    std::uint32_t lo, hi;
    if (code == 80) {
      REC(reditTextLine);
      std::string s = h + "SourceLine";
      l.Real("G_LINE_X1(&" + s + ")", r->SourceLine.x1);
      l.Real("G_LINE_Y1(&" + s + ")", r->SourceLine.y1);
      l.Real("G_LINE_X2(&" + s + ")", r->SourceLine.x2);
      l.Real("G_LINE_Y2(&" + s + ")", r->SourceLine.y2);
      lo = r->CharSizeMin;
      hi = r->CharSizeMax;
    } else {
      REC(reditTextWindow);
      l.Extents(h + "Window", r->Window);
      lo = r->CharSizeMin;
      hi = r->CharSizeMax;
    }
    l.Printf("    %sCharSizeMin = %u;\n", h.c_str(), lo);
    l.Printf("    %sCharSizeMax = %u;\n", h.c_str(), hi);
    l.Call(code == 80 ? "REDIT_TEXTLINE" : "REDIT_TEXTWINDOW", true);
    return l.text();
}

// Fields are written as members of the handle, not through accessor macros, with p as the common
// prefix. delraster and the two verify functions go out as 0 and NULL without a look at the
// record, so the text repeats the conversion without those callbacks.
std::string TraceConvertText(std::int32_t, const void* rec) {
    REC(reditTextConvert);
    Lines l("aHandleTextConvert");
    const char* p = "aHandleTextConvert.";
    l.Printf("    %schar_alignment  = %f;\n", p, r->char_alignment);
    l.Printf("    %sspacesize  = %f;\n", p, r->spacesize);
    l.Printf("    %srecogthresh  = %f;\n", p, r->recogthresh);
    l.Printf("    %snumAmbiguous  = %d;\n", p, r->numAmbiguous);
    // A count of 2 gives strcpy lines for ambiguous[0] and ambiguous[1]. A null list gives none,
    // though the count line above keeps the record's number; a null entry goes out as the text
    // NULL.
    for (std::int32_t i = 0; i < r->numAmbiguous && r->ambiguous; ++i)
      l.Printf("    strcpy (ambiguous[%d], \"%s\");\n", i, Str(r->ambiguous[i]));
    l.Printf("    %sambiguous  = &ambiguous[0];\n", p);
    // As in TraceColor, what survives is whether the pointer is set: callbackTextString or NULL.
    l.Printf("    %scallback  = %s;\n", p, r->callback ? "callbackTextString" : "NULL");
    l.Printf("    %sicrflag  = %s;\n", p, Bool(r->icrflag));
    l.Printf("    %sdelraster  = 0;\n", p);
    l.Printf("    %smaxSpaces  = %d;\n", p, r->maxSpaces);
    l.Printf("    %sminCharSize  = %d;\n", p, r->minCharSize);
    l.Printf("    %smaxCharSize  = %d;\n", p, r->maxCharSize);
    l.Printf("    %sptrVerifyFunction  = NULL;\n", p);
    l.Printf("    %swordflag  = %s;\n", p, Bool(r->wordflag));
    l.Printf("    %swordlowsim  = %d;\n", p, r->wordlowsim);
    l.Printf("    %swordhighsim  = %d;\n", p, r->wordhighsim);
    l.Printf("    %sptrWordVerifyFunction  = NULL;\n", p);
    l.Printf("    %stouchflag  = %s;\n", p, Bool(r->touchflag));
    l.Call("REDIT_CONVERT_TEXT", true);
    return l.text();
}

// composeSegments, layerFill, textString and erase are whole numbers, while textOption goes
// through Real and shows decimals even for a whole value: 2 comes out as 2.000000. The callback is
// the fixed name contourCallBack.
std::string TraceContour(std::int32_t, const void* rec) {
    REC(reditContour);
    Lines l("aHandleContour");
    l.Real(l.F("REDIT_CONTOUR_LINE_WIDTH_MAX"), r->lineWidthMax);
    l.Real(l.F("REDIT_CONTOUR_SMOOTHING"), r->smoothing);
    l.Int(l.F("REDIT_CONTOUR_COMPOSE_SEGMENTS"), r->composeSegments);
    l.Int(l.F("REDIT_CONTOUR_LAYER_FILL"), r->layerFill);
    l.Int(l.F("REDIT_CONTOUR_TEXT_STRING"), r->textString);
    l.Real(l.F("REDIT_CONTOUR_TEXT_OPTION"), r->textOption);
    l.Int(l.F("REDIT_CONTOUR_ERASE"), r->erase);
    l.Text(l.F("REDIT_CONTOUR_FUNCTION"), "contourCallBack");
    l.Call("REDIT_CONTOUR", true);
    return l.text();
}

std::string TraceEdge(std::int32_t, const void* rec) {
    REC(reditEdge);
    Lines l("aHandleEdge");
    l.Printf(" \tREDIT_EDGE_MODE(aHandleEdge) = %d\n", r->mode);
    l.Call("REDIT_EDGE", true);
    return l.text();
}

std::string TraceLayerStatus(std::int32_t, const void* rec) {
    REC(reditLayerStatus);
    Lines l("aHandleLayerStatus");
    l.Real(l.F("REDIT_LAYER_STATUS_IMAGE_WIDTH"), r->imageWidth);
    l.Real(l.F("REDIT_LAYER_STATUS_IMAGE_HEIGHT"), r->imageHeight);
    l.Real(l.F("REDIT_LAYER_STATUS_IMAGE_ROW_DPI"), r->imageRowDpi);
    l.Real(l.F("REDIT_LAYER_STATUS_IMAGE_COLUMN_DPI"), r->imageColumnDpi);
    l.Real(l.F("REDIT_LAYER_STATUS_WORLDINSERTX"), r->worldInsertX);
    l.Real(l.F("REDIT_LAYER_STATUS_WORLDINSERTY"), r->worldInsertY);
    l.Real(l.F("REDIT_LAYER_STATUS_INCHESPERUSERUNIT"), r->inchesPerUserUnit);
    l.Int(l.F("REDIT_LAYER_STATUS_LAYERNUM"), r->layerNum);
    l.Call("REDIT_LAYER_STATUS", true);
    return l.text();
}

std::string TraceLayerZoom(std::int32_t, const void* rec) {
    REC(reditLayerZoom);
    Lines l("aHandleLayerZoom");
    l.Extents(l.F("REDIT_LAYER_ZOOM_VIEWPORT"), r->viewport);
    l.Int("REDIT_LAYER_ZOOM_CANVAS_NCOLS()", r->canvasNcols);
    l.Int("REDIT_LAYER_ZOOM_CANVAS_NROWS()", r->canvasNrows);
    l.Int("REDIT_LAYER_ZOOM_CANVAS_OFFSX()", r->canvasOffsX);
    l.Int("REDIT_LAYER_ZOOM_CANVAS_OFFSY()", r->canvasOffsY);
    l.Int("REDIT_LAYER_ZOOM_LAYERNUM()", r->layerNum);
    l.Call("REDIT_LAYER_ZOOM", true);
    return l.text();
}

std::string TraceTextIcrInit(std::int32_t, const void* rec) {
    REC(reditICRInit);
    Lines l("aHandleICRInit");
    l.Printf("    aHandleICRInit.numOfOrients  = %d;\n", r->numOfOrients);
    // Orientations 0 and 90 give one line each, for orientations[0] and orientations[1]. A null
    // array gives no element lines, and the count line above stays as it is.
    for (std::int32_t i = 0; i < r->numOfOrients && r->orientations; ++i)
      l.Printf("    orientations[%d] = %d;\n", i, r->orientations[i]);
    l.Printf("    aHandleICRInit.orientations  = &orientations[0];\n");
    l.Call("REDIT_TEXT_ICR_INIT", true);
    return l.text();
}

// loadAnyFile becomes TRUE or FALSE, and Str keeps a null file name away from the %s conversion.
// fileID and numOfChars are the values the record holds when the trace is taken.
std::string TraceTextIcrOpen(std::int32_t, const void* rec) {
    REC(reditICROpen);
    Lines l("aHandleICROpen");
    l.Printf("    aHandleICROpen.loadAnyFile  = %s;\n", Bool(r->loadAnyFile));
    l.Printf("    aHandleICROpen.fileName  = %s;\n", Str(r->fileName));
    l.Printf("    aHandleICROpen.fileID  = %d;\n", r->fileID);
    l.Printf("    aHandleICROpen.numOfChars  = %d;\n", r->numOfChars);
    l.Call("REDIT_TEXT_ICR_OPEN", true);
    return l.text();
}

std::string TraceTextIcrTrain(std::int32_t, const void* rec) {
    REC(reditICRTrain);
    Lines l("aHandleICRTrain");
    l.Printf("    aHandleICRTrain.fileID  = %d;\n", r->fileID);
    l.Printf("    aHandleICRTrain.trainOn  = %s;\n", Bool(r->trainOn));
    l.Call("REDIT_TEXT_ICR_TRAIN", true);
    return l.text();
}

std::string TraceTextIcrSave(std::int32_t, const void* rec) {
    REC(reditICRSave);
    Lines l("aHandleICRSave");
    l.Printf("    aHandleICRSave.fileName  = %s;\n", Str(r->fileName));
    l.Printf("    aHandleICRSave.fileID  = %d;\n", r->fileID);
    l.Printf("    aHandleICRSave.numOfChars  = %d;\n", r->numOfChars);
    l.Call("REDIT_TEXT_ICR_SAVE", true);
    return l.text();
}

std::string TraceTextIcrClose(std::int32_t, const void* rec) {
    REC(reditICRClose);
    Lines l("aHandleICRClose");
    l.Printf("    aHandleICRClose.fileID  = %d;\n", r->fileID);
    l.Call("REDIT_TEXT_ICR_CLOSE", true);
    return l.text();
}

// The name list and the error flag list have separate null checks, so one may be missing while the
// other is written. A dictCount of 2 with both present gives two name lines, then two flag lines.
std::string TraceTextWordInit(std::int32_t, const void* rec) {
    REC(reditTextWordInit);
    Lines l("aHandleWordInit");
    l.Printf("    aHandleTextWordInit.dictCount  = %d;\n", r->dictCount);
    for (std::int32_t i = 0; i < r->dictCount && r->dictNameList; ++i)
      l.Printf("    aHandleTextWordInit.dictNameList[%d]  = %s;\n", i, Str(r->dictNameList[i]));
    for (std::int32_t i = 0; i < r->dictCount && r->errorFlagList; ++i)
      l.Printf("    aHandleTextWordInit.errorFlagList[%d]  = %d;\n", i, r->errorFlagList[i]);
    l.Printf("    aHandleTextWordInit.trainIndex  = %d;\n", r->trainIndex);
    l.Printf("    aHandleTextWordInit.simFileName  = %s;\n", Str(r->simFileName));
    l.Call("REDIT_TEXT_WORD_INIT", true);
    return l.text();
}

std::string TraceTextWordSave(std::int32_t, const void* rec) {
    REC(reditTextWordSave);
    Lines l("aHandleWordSave");
    l.Printf("    aHandleTextWordSave.numOfWords  = %d;\n", r->numOfWords);
    l.Call("REDIT_TEXT_WORD_SAVE", true);
    return l.text();
}

// Either name may be null on its own; Str puts the word NULL in its place.
std::string TraceTextTouchInit(std::int32_t, const void* rec) {
    REC(reditTextTouchInit);
    Lines l("aHandleTrainInit");
    l.Printf("    aHandleTextTouchInit.cfgFileName  = %s;\n", Str(r->cfgFileName));
    l.Printf("    aHandleTextTouchInit.refFileName  = %s;\n", Str(r->refFileName));
    l.Call("REDIT_TEXT_TOUCH_INIT", true);
    return l.text();
}

// Both point lists are needed: if either is null the loop writes no points, while the count line
// still shows the record's number.
std::string TraceWarp(std::int32_t, const void* rec) {
    REC(reditWarp);
    Lines l("aHandleWarp");
    l.Printf("    REDIT_WARP_NUMBER_OF_POINTS((reditWarp *) &aHandleWarp)  = %u;\n", r->numberOfPoints);
    for (std::uint32_t i = 0; i < r->numberOfPoints && r->sourcePoints && r->destPoints; ++i) {
      // One format serves the four lines of a pair: %c takes X or Y and %s takes SOURCE or DEST. A
      // pair goes out as source X, source Y, dest X, dest Y.
      const char* fmt = "    G_%cPOINT( REDIT_WARP_%s_POINT((reditWarp *) &aHandleWarp, cVerts) )  = %f;\n";
      l.Printf(fmt, 'X', "SOURCE", r->sourcePoints[i].x);
      l.Printf(fmt, 'Y', "SOURCE", r->sourcePoints[i].y);
      l.Printf(fmt, 'X', "DEST", r->destPoints[i].x);
      l.Printf(fmt, 'Y', "DEST", r->destPoints[i].y);
    }
    return l.text();
}

// Serves codes 101 and 102. Their rows hold a real function that yields empty text, unlike rows
// whose trace pointer is null, so a caller must be ready for both cases.
std::string TraceGetRow(std::int32_t, const void*) {
    return {};
}

#undef REC

// Gives reditWarpCommand the function type the table needs. The code is dropped, as a single row
// uses this; the cast is unchecked, so the record must be a reditWarp. The answer is passed on
// unchanged.
std::int32_t WarpCommand(std::int32_t, void* record) { return reditWarpCommand(static_cast<reditWarp*>(record)); }

// Codes 2 to 105 in order; the reserved codes 18, 20, 40, 43, 65 and 83 have no row.
constexpr ReditCommand kCommands[] = {
    {2, "REDIT_LOAD", kReditTakesRecord, reditFileCommand, TraceLoad},
    {3, "REDIT_WINDOW", kReditTakesRecord | kReditShape, reditPickCommand, TraceWindow},
    {4, "REDIT_ERASE", kReditActsOnPick | kReditBareTrace, reditPickCommand, nullptr},
    {5, "REDIT_SAVE", kReditTakesRecord, reditFileCommand, TraceSave},
    {6, "REDIT_POLYGON", kReditTakesRecord | kReditShape | kReditDraws, reditPickCommand, TracePolygon},
    {7, "REDIT_MOVE", kReditTakesRecord, reditTransformCommand, TraceMove},
    {8, "REDIT_PASTE", kReditTakesRecord, reditFileCommand, TracePaste},
    {9, "REDIT_LINE", kReditTakesRecord | kReditShape | kReditDraws, reditPickCommand, TraceLine},
    {10, "REDIT_COPY", kReditTakesRecord, reditTransformCommand, TraceCopy},
    {11, "REDIT_CUT", kReditTakesRecord | kReditActsOnPick, reditFileCommand, TraceCut},
    {12, "REDIT_ARC", kReditTakesRecord | kReditShape | kReditDraws, reditPickCommand, TraceArc},
    {13, "REDIT_ROTATE", kReditTakesRecord, reditTransformCommand, TraceRotate},
    {14, "REDIT_CIRCLE", kReditTakesRecord | kReditShape | kReditDraws, reditPickCommand, TraceCircle},
    {15, "REDIT_SPECKLE", kReditTakesRecord, reditPickCommand, TraceSpeckle},
    {16, "REDIT_PREVIOUS", kReditBareTrace, reditPickCommand, nullptr},
    {17, "REDIT_ALL", kReditBareTrace, reditPickCommand, nullptr},
    {19, "REDIT_OBJECT", kReditTakesRecord | kReditShape | kReditBareTrace, reditPickCommand, nullptr},
    {21, "REDIT_SCALE", kReditTakesRecord, reditTransformCommand, TraceScale},
    {22, "REDIT_CROP", kReditTakesRecord, reditWholeCommand, TraceCrop},
    {23, "REDIT_FLIP", kReditTakesRecord, reditWholeCommand, TraceFlip},
    {24, "REDIT_CANVAS", kReditTakesRecord | kReditInert, reditPickCommand, TraceCanvas},
    {25, "REDIT_ADD", kReditBareTrace, reditPickCommand, nullptr},
    {26, "REDIT_UNDO", kReditBareTrace, reditLayerCommand, nullptr},
    {27, "REDIT_REDRAW", kReditBareTrace, reditPickCommand, nullptr},
    {28, "REDIT_UNPICK", kReditBareTrace, reditPickCommand, nullptr},
    {29, "REDIT_STATUS", kReditTakesRecord, reditLayerCommand, TraceStatus},
    {30, "REDIT_FUNCTION", kReditTakesRecord, reditLayerCommand, TraceFunction},
    {31, "REDIT_REMOVE", kReditBareTrace, reditPickCommand, nullptr},
    {32, "REDIT_CLEAR", kReditBareTrace, reditPickCommand, nullptr},
    {33, "REDIT_COLOR", kReditTakesRecord, reditLayerCommand, TraceColor},
    {34, "REDIT_CANCEL", kReditBareTrace, reditPickCommand, nullptr},
    {35, "REDIT_ZOOM", kReditTakesRecord, reditDisplayCommand, TraceZoom},
    {36, "REDIT_PICK_SELECT", kReditBareTrace, reditPickCommand, nullptr},
    {37, "REDIT_PICK_CUT", kReditBareTrace, reditPickCommand, nullptr},
    {38, "REDIT_PLINE", kReditTakesRecord | kReditShape | kReditDraws, reditPickCommand, TracePline},
    {39, "REDIT_APPLY", kReditBareTrace, reditPickCommand, nullptr},
    {41, "REDIT_CREATE", kReditTakesRecord, reditFileCommand, TraceCreate},
    {42, "REDIT_MERGE", kReditBareTrace, reditPickCommand, nullptr},
    {44, "REDIT_REPLACE", kReditInert | kReditBareTrace, reditPickCommand, nullptr},
    {45, "REDIT_SPECK_END", kReditBareTrace, reditPickCommand, nullptr},
    {46, "REDIT_DESKEW", kReditTakesRecord, reditWholeCommand, TraceDeskew},
    {47, "REDIT_CLOSE", kReditBareTrace, reditLayerCommand, nullptr},
    {48, "REDIT_SAVE_SELECTION", kReditTakesRecord, reditTransformCommand, TraceSaveSelection},
    {49, "REDIT_SCALE_SELECTION", kReditTakesRecord, reditTransformCommand, TraceScaleSelection},
    {50, "REDIT_ZOOM_SELECTION", kReditTakesRecord | kReditActsOnPick, reditDisplayCommand, TraceZoomSelection},
    {51, "REDIT_BEGIN_RASTERIZE", kReditTakesRecord | kReditBareTrace, reditRasterizeCommand, nullptr},
    {52, "REDIT_END_RASTERIZE", kReditBareTrace, reditRasterizeCommand, nullptr},
    {53, "REDIT_SHUTDOWN", 0, reditLayerCommand, nullptr},
    {54, "REDIT_GET_DEFAULTS", kReditTakesRecord, reditLayerCommand, TraceGetDefaults},
    {55, "REDIT_SET_DEFAULTS", kReditTakesRecord, reditLayerCommand, TraceSetDefaults},
    {56, "REDIT_SET_CUR_RAST_LAYER", kReditTakesRecord, reditLayerCommand, TraceSetCurRastLayer},
    {57, "REDIT_SET_LAYER_VISIBLE", kReditTakesRecord, reditLayerCommand, TraceSetLayerVisible},
    {58, "REDIT_SET_COLOR_BY_LAYER", kReditTakesRecord, reditLayerCommand, TraceSetColorByLayer},
    {59, "REDIT_SET_INSERT_BY_LAYER", kReditTakesRecord, reditLayerCommand, TraceSetInsertByLayer},
    {60, "REDIT_ROTATE_ALL", kReditTakesRecord | kReditInert, reditPickCommand, TraceRotateAll},
    {61, "REDIT_CONVERT", kReditTakesRecord | kReditActsOnPick, reditConvertCommand, TraceConvert},
    {62, "REDIT_INVERT", kReditBareTrace, reditWholeCommand, nullptr},
    {63, "REDIT_RESIZE", kReditTakesRecord, reditWholeCommand, TraceResize},
    {64, "REDIT_TURN", kReditTakesRecord, reditWholeCommand, TraceTurn},
    {66, "REDIT_MIRROR", kReditTakesRecord, reditTransformCommand, TraceMirror},
    {67, "REDIT_PICK_ENT", kReditBareTrace, reditPickCommand, nullptr},
    {68, "REDIT_PICK_SHOW_ENT", kReditBareTrace, reditPickCommand, nullptr},
    {69, "REDIT_VIEW", kReditShape | kReditBareTrace, reditPickCommand, nullptr},
    {70, "REDIT_POINT", kReditTakesRecord | kReditShape | kReditDraws, reditPickCommand, TracePoint},
    {71, "REDIT_SNAP", kReditTakesRecord, reditMeasureCommand, TraceSnap},
    {72, "REDIT_BOUNDS", kReditTakesRecord, reditLayerCommand, TraceBounds},
    {73, "REDIT_RECT_ARRAY", kReditTakesRecord, reditTransformCommand, TraceRectArray},
    {74, "REDIT_POLAR_ARRAY", kReditTakesRecord, reditTransformCommand, TracePolarArray},
    {75, "REDIT_CROSSING", kReditTakesRecord | kReditShape, reditPickCommand, TraceCrossing},
    {76, "REDIT_PCROSSING", kReditTakesRecord | kReditShape, reditPickCommand, TracePolygon},
    {77, "REDIT_INSIDE", kReditTakesRecord | kReditShape, reditPickCommand, TraceCrossing},
    {78, "REDIT_PINSIDE", kReditTakesRecord | kReditShape, reditPickCommand, TracePolygon},
    {79, "REDIT_LAYER", kReditBareTrace, reditLayerCommand, nullptr},
    {80, "REDIT_TEXTLINE", kReditTakesRecord | kReditShape, reditPickCommand, TraceTextline},
    {81, "REDIT_TEXTWINDOW", kReditTakesRecord | kReditShape, reditPickCommand, TraceTextline},
    {82, "REDIT_CONVERT_TEXT", kReditTakesRecord | kReditActsOnPick, reditConvertCommand, TraceConvertText},
    {84, "REDIT_CONTOUR", kReditTakesRecord | kReditActsOnPick, reditConvertCommand, TraceContour},
    {85, "REDIT_PICK_POINT", kReditTakesRecord | kReditShape, reditPickCommand, nullptr},
    {86, "REDIT_EDGE", kReditTakesRecord | kReditActsOnPick, reditConvertCommand, TraceEdge},
    {87, "REDIT_LAYER_STATUS", kReditTakesRecord, reditLayerCommand, TraceLayerStatus},
    {88, "REDIT_LAYER_ZOOM", kReditTakesRecord, reditDisplayCommand, TraceLayerZoom},
    {89, "REDIT_TEXT_SAMPLES", kReditTakesRecord, reditConvertCommand, nullptr},
    {90, "REDIT_TEXT_ICR_INIT", kReditTakesRecord, reditConvertCommand, TraceTextIcrInit},
    {91, "REDIT_TEXT_ICR_OPEN", kReditTakesRecord, reditConvertCommand, TraceTextIcrOpen},
    {92, "REDIT_TEXT_ICR_TRAIN", kReditTakesRecord, reditConvertCommand, TraceTextIcrTrain},
    {93, "REDIT_TEXT_ICR_SAVE", kReditTakesRecord, reditConvertCommand, TraceTextIcrSave},
    {94, "REDIT_TEXT_ICR_CLOSE", kReditTakesRecord, reditConvertCommand, TraceTextIcrClose},
    {95, "REDIT_WIDTH_AT_POINT", kReditTakesRecord, reditMeasureCommand, nullptr},
    {96, "REDIT_SIZE_AT_POINT", kReditTakesRecord, reditMeasureCommand, nullptr},
    {97, "REDIT_FILLED_POLYGON", kReditTakesRecord | kReditShape | kReditDraws, reditPickCommand, nullptr},
    {98, "REDIT_TEXT_WORD_INIT", kReditTakesRecord, reditConvertCommand, TraceTextWordInit},
    {99, "REDIT_TEXT_WORD_SAVE", kReditTakesRecord, reditConvertCommand, TraceTextWordSave},
    {100, "REDIT_TEXT_TOUCH_INIT", kReditTakesRecord, reditConvertCommand, TraceTextTouchInit},
    {101, "REDIT_GET_ROW", kReditTakesRecord, reditMeasureCommand, TraceGetRow},
    {102, "REDIT_PUT_ROW", kReditTakesRecord, reditMeasureCommand, TraceGetRow},
    {103, "REDIT_WARP", kReditTakesRecord, WarpCommand, TraceWarp},
    {104, "REDIT_REDRAW_PICKED", 0, reditPickCommand, nullptr},
    {105, "REDIT_REDRAW_UNPICKED", 0, reditPickCommand, nullptr},
};

}  // namespace

// Finds the row by binary search, which relies on kCommands being in ascending order of code; a
// row added out of order can make itself or its neighbours unreachable. Returns null for a code
// without a row. The pointer refers to a static table, so it stays valid for the whole run and is
// not the caller's to free.
const ReditCommand* reditCommand(std::int32_t code) {
  const auto* end = std::end(kCommands);
  // Gives the first row whose code is not below the one asked for: 19 is found directly, 18 lands
  // on the row of 19, and 106 on end.
  const auto* row = std::lower_bound(std::begin(kCommands), end, code,
                                     [](const ReditCommand& c, std::int32_t v) { return c.code < v; });
  // end is tested first because it must not be dereferenced; the equality test then turns a near
  // miss, such as 18 landing on 19, into null.
  return row != end && row->code == code ? row : nullptr;
}
