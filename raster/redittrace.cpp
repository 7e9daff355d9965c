// The call trace: when GTXTRACE names a file, every RasterEdit call is appended to it as
// source text that would repeat the call (one assignment per record field, then the call),
// after two comment lines with the kit's memory use. The file is opened, written and closed
// within each call; a file that cannot be opened is skipped for that call.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rastkit/kitalloc.h"
#include "reditengine.h"

namespace {

class Lines {
 public:
  explicit Lines(std::string handle) : h_(std::move(handle)) {}

  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) text_.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
  }
  // A field expression F(&aHandle...).
  std::string F(const char* field) const { return std::string(field) + "(&" + h_ + ")"; }

  void Real(const std::string& e, double v) { Printf("    %s  = %f;\n", e.c_str(), v); }
  void Angle(const std::string& e, double v) { Printf("    %s  = %3.22f;\n", e.c_str(), v); }
  void Int(const std::string& e, long v) { Printf("    %s  = %ld;\n", e.c_str(), v); }
  void Unsigned(const std::string& e, unsigned long v) { Printf("    %s  = %lu;\n", e.c_str(), v); }
  void Text(const std::string& e, const char* value) { Printf("    %s  = %s;\n", e.c_str(), value); }
  void Name(const std::string& e, const char (&name)[256]) {
    Printf("    strcpy(%s, \"%.*s\");\n", e.c_str(), static_cast<int>(strnlen(name, 256)), name);
  }
  void Point(const std::string& e, const gPoint& p) {
    Real("G_XPOINT(&" + e + ")", p.x);
    Real("G_YPOINT(&" + e + ")", p.y);
  }
  void Extents(const std::string& e, const gExtents& w) {
    Real("G_EXTENTS_XMIN(&" + e + ")", w.xmin);
    Real("G_EXTENTS_YMIN(&" + e + ")", w.ymin);
    Real("G_EXTENTS_XMAX(&" + e + ")", w.xmax);
    Real("G_EXTENTS_YMAX(&" + e + ")", w.ymax);
  }
  void Poly(const std::string& e, const gPgon& p, const char* kind) {
    for (std::int32_t i = 0; i < p.vertCount && p.vertices; ++i) {
      Printf("    G_XPOINT(&aPoints[%d]) = %f;\n", i, p.vertices[i].x);
      Printf("    G_YPOINT(&aPoints[%d]) = %f;\n", i, p.vertices[i].y);
    }
    Int(std::string("G_") + kind + "_VERTCNT(&" + e + ")", p.vertCount);
    Text(std::string("G_") + kind + "_VERTLST(&" + e + ")", "&aPoints[0]");
  }
  void Call(const char* code, bool withHandle) {
    Printf("    RasterEdit(%s, %s%s);\n", code, withHandle ? "&" : "", withHandle ? h_.c_str() : "NULL");
  }
  const std::string& text() const { return text_; }

 private:
  std::string h_;
  std::string text_;
};

const char* Bool(std::int32_t v) { return v ? "TRUE" : "FALSE"; }
const char* Str(const char* s) { return s ? s : "NULL"; }

// Commands written as their call line only.
const char* BareName(std::int32_t code) {
  switch (code) {
    case 4: return "REDIT_ERASE";
    case 16: return "REDIT_PREVIOUS";
    case 17: return "REDIT_ALL";
    case 19: return "REDIT_OBJECT";
    case 25: return "REDIT_ADD";
    case 26: return "REDIT_UNDO";
    case 27: return "REDIT_REDRAW";
    case 28: return "REDIT_UNPICK";
    case 31: return "REDIT_REMOVE";
    case 32: return "REDIT_CLEAR";
    case 34: return "REDIT_CANCEL";
    case 36: return "REDIT_PICK_SELECT";
    case 37: return "REDIT_PICK_CUT";
    case 39: return "REDIT_APPLY";
    case 42: return "REDIT_MERGE";
    case 44: return "REDIT_REPLACE";
    case 45: return "REDIT_SPECK_END";
    case 47: return "REDIT_CLOSE";
    case 51: return "REDIT_BEGIN_RASTERIZE";
    case 52: return "REDIT_END_RASTERIZE";
    case 62: return "REDIT_INVERT";
    case 67: return "REDIT_PICK_ENT";
    case 68: return "REDIT_PICK_SHOW_ENT";
    case 69: return "REDIT_VIEW";
    case 79: return "REDIT_LAYER";
    default: return nullptr;
  }
}

// The lines of one command with its record; false when the code has no lines of its own.
bool RecordLines(std::int32_t code, const void* rec, std::string* out) {
#define REC(T) const T* r = static_cast<const T*>(rec)
  std::string handle;
  auto emit = [&](Lines& l) { *out = l.text(); };
  switch (code) {
    case 2: {
      REC(reditLoad);
      Lines l("aHandleLoad");
      l.Name(l.F("REDIT_LOAD_FN"), r->fn);
      l.Angle(l.F("REDIT_LOAD_ANGLE"), r->angle);
      l.Int(l.F("REDIT_LOAD_FMT"), r->fmt);
      l.Real(l.F("REDIT_LOAD_COLUMN_DPI"), r->columnDpi);
      l.Real(l.F("REDIT_LOAD_ROW_DPI"), r->rowDpi);
      l.Call("REDIT_LOAD", true);
      emit(l);
      return true;
    }
    case 3: {
      REC(reditWindow);
      Lines l("aHandleWindow");
      l.Extents(l.F("REDIT_WINDOW_EXTENTS"), r->extents);
      l.Call("REDIT_WINDOW", true);
      emit(l);
      return true;
    }
    case 5: {
      REC(reditSave);
      Lines l("aHandleSave");
      l.Name(l.F("REDIT_SAVE_FN"), r->fn);
      l.Angle(l.F("REDIT_SAVE_ANGLE"), r->angle);
      l.Int(l.F("REDIT_SAVE_FMT"), r->fmt);
      l.Call("REDIT_SAVE", true);
      emit(l);
      return true;
    }
    case 6:
    case 76:
    case 78: {
      REC(reditPolygon);
      const char* names[][3] = {{"aHandlePolygon", "REDIT_POLYGON_POLY", "REDIT_POLYGON"},
                                {"aHandlePCrossing", "REDIT_PCROSSING_POLY", "REDIT_PCROSSING"},
                                {"aHandlePInside", "REDIT_PINSIDE_POLY", "REDIT_PINSIDE"}};
      const auto& n = names[code == 6 ? 0 : code == 76 ? 1 : 2];
      Lines l(n[0]);
      l.Poly(l.F(n[1]), r->poly, "PGON");
      l.Call(n[2], true);
      emit(l);
      return true;
    }
    case 7: {
      REC(reditMove);
      Lines l("aHandleMove");
      l.Point(l.F("REDIT_MOVE_POINT1"), r->point1);
      l.Point(l.F("REDIT_MOVE_POINT2"), r->point2);
      l.Int(l.F("REDIT_MOVE_PRESERVE"), r->preserve);
      l.Call("REDIT_MOVE", true);
      emit(l);
      return true;
    }
    case 8: {
      REC(reditPaste);
      Lines l("aHandlePaste");
      l.Name(l.F("REDIT_PASTE_FN"), r->fn);
      l.Point(l.F("REDIT_PASTE_INSERT"), r->insert);
      l.Int(l.F("REDIT_PASTE_FMT"), r->fmt);
      l.Real(l.F("REDIT_PASTE_COLUMN_DPI"), r->columnDpi);
      l.Real(l.F("REDIT_PASTE_ROW_DPI"), r->rowDpi);
      l.Call("REDIT_PASTE", true);
      emit(l);
      return true;
    }
    case 9: {
      REC(reditLine);
      Lines l("aHandleLine");
      std::string s = l.F("REDIT_LINE_SOURCE");
      l.Real("G_LINE_X1(&" + s + ")", r->source.x1);
      l.Real("G_LINE_Y1(&" + s + ")", r->source.y1);
      l.Real("G_LINE_X2(&" + s + ")", r->source.x2);
      l.Real("G_LINE_Y2(&" + s + ")", r->source.y2);
      l.Int(l.F("REDIT_LINE_WIDTH"), r->width);
      l.Call("REDIT_LINE", true);
      emit(l);
      return true;
    }
    case 10: {
      REC(reditCopy);
      Lines l("aHandleCopy");
      l.Point(l.F("REDIT_COPY_POINT1"), r->point1);
      l.Point(l.F("REDIT_COPY_POINT2"), r->point2);
      l.Call("REDIT_COPY", true);
      emit(l);
      return true;
    }
    case 11: {
      REC(reditCut);
      Lines l("aHandleCut");
      l.Name(l.F("REDIT_CUT_FN"), r->fn);
      l.Extents(l.F("REDIT_CUT_WINDOW"), r->window);
      l.Int(l.F("REDIT_CUT_FMT"), r->fmt);
      l.Call("REDIT_CUT", true);
      emit(l);
      return true;
    }
    case 12: {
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
      emit(l);
      return true;
    }
    case 13: {
      REC(reditRotate);
      Lines l("aHandleRotate");
      l.Angle(l.F("REDIT_ROTATE_ANGLE"), r->angle);
      l.Point(l.F("REDIT_ROTATE_POINT"), r->point);
      l.Int(l.F("REDIT_ROTATE_PRESERVE"), r->preserve);
      l.Call("REDIT_ROTATE", true);
      emit(l);
      return true;
    }
    case 14: {
      REC(reditCircle);
      Lines l("aHandleCircle");
      std::string s = l.F("REDIT_CIRCLE_SOURCE");
      l.Real("G_CIRC_XCENTER(&" + s + ")", r->source.xcenter);
      l.Real("G_CIRC_YCENTER(&" + s + ")", r->source.ycenter);
      l.Real("G_CIRC_RADIUS(&" + s + ")", r->source.radius);
      l.Int(l.F("REDIT_CIRCLE_WIDTH"), r->width);
      l.Call("REDIT_CIRCLE", true);
      emit(l);
      return true;
    }
    case 15: {
      REC(reditSpeckle);
      Lines l("aHandleSpeckle");
      l.Real(l.F("REDIT_SPECKLE_WIDTH"), r->width);
      l.Real(l.F("REDIT_SPECKLE_HEIGHT"), r->height);
      l.Int(l.F("REDIT_SPECKLE_MODE"), r->mode);
      l.Call("REDIT_SPECKLE", true);
      emit(l);
      return true;
    }
    case 21: {
      REC(reditScale);
      Lines l("aHandleScale");
      l.Real(l.F("REDIT_SCALE_SCANLINE"), r->scanline);
      l.Real(l.F("REDIT_SCALE_PIXEL"), r->pixel);
      l.Point(l.F("REDIT_SCALE_POINT"), r->point);
      l.Int(l.F("REDIT_SCALE_PRESERVE"), r->preserve);
      l.Call("REDIT_SCALE", true);
      emit(l);
      return true;
    }
    case 22: {
      REC(reditCrop);
      Lines l("aHandleCrop");
      l.Extents(l.F("REDIT_CROP_WINDOW"), r->window);
      l.Call("REDIT_CROP", true);
      emit(l);
      return true;
    }
    case 23: {
      REC(reditFlip);
      Lines l("aHandleFlip");
      l.Int(l.F("REDIT_FLIP_TYPE"), r->type);
      l.Call("REDIT_FLIP", true);
      emit(l);
      return true;
    }
    case 24: {
      REC(reditCanvas);
      Lines l("aHandleCanvas");
      l.Real(l.F("REDIT_CANVAS_WIDTH"), r->width);
      l.Real(l.F("REDIT_CANVAS_HEIGHT"), r->height);
      l.Call("REDIT_CANVAS", true);
      emit(l);
      return true;
    }
    case 29: {
      Lines l("aHandleStatus");
      l.Call("REDIT_STATUS", true);
      emit(l);
      return true;
    }
    case 30: {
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
      emit(l);
      return true;
    }
    case 33: {
      REC(reditColor);
      Lines l("aHandleColor");
      l.Int(l.F("REDIT_COLOR_FG"), r->fg);
      l.Int(l.F("REDIT_COLOR_BG"), r->bg);
      l.Int(l.F("REDIT_COLOR_HL"), r->hl);
      l.Text(l.F("REDIT_COLOR_FN"), r->fn ? "setColorFunc" : "0");
      l.Call("REDIT_COLOR", true);
      emit(l);
      return true;
    }
    case 35: {
      REC(reditZoom);
      Lines l("aHandleZoom");
      l.Extents(l.F("REDIT_ZOOM_VIEWPORT"), r->viewport);
      l.Int(l.F("REDIT_ZOOM_CANVAS_NROWS"), r->canvasNrows);
      l.Int(l.F("REDIT_ZOOM_CANVAS_NCOLS"), r->canvasNcols);
      l.Int(l.F("REDIT_ZOOM_CANVAS_OFFSX"), r->canvasOffsX);
      l.Int(l.F("REDIT_ZOOM_CANVAS_OFFSY"), r->canvasOffsY);
      l.Call("REDIT_ZOOM", true);
      emit(l);
      return true;
    }
    case 38: {
      REC(reditPLine);
      Lines l("aHandlePLine");
      l.Poly(l.F("REDIT_PLINE_SOURCE"), r->source, "PLINE");
      l.Int(l.F("REDIT_PLINE_WIDTH"), r->width);
      l.Call("REDIT_PLINE", true);
      emit(l);
      return true;
    }
    case 41: {
      REC(reditCreate);
      Lines l("aHandleCreate");
      l.Real(l.F("REDIT_CREATE_WIDTH"), r->width);
      l.Real(l.F("REDIT_CREATE_HEIGHT"), r->height);
      l.Real(l.F("REDIT_CREATE_ROW_DPI"), r->rowDpi);
      l.Real(l.F("REDIT_CREATE_COL_DPI"), r->colDpi);
      l.Call("REDIT_CREATE", true);
      emit(l);
      return true;
    }
    case 46: {
      REC(reditDeskew);
      Lines l("aHandleDeskew");
      l.Angle(l.F("REDIT_DESKEW_ANGLE"), r->angle);
      l.Point(l.F("REDIT_DESKEW_POINT"), r->point);
      l.Call("REDIT_DESKEW", true);
      emit(l);
      return true;
    }
    case 48: {
      REC(reditSaveSelection);
      Lines l("aHandleSaveSelection");
      l.Name(l.F("REDIT_SAVE_SELECTION_FN"), r->fn);
      l.Int(l.F("REDIT_SAVE_SELECTION_FMT"), r->fmt);
      l.Call("REDIT_SAVE_SELECTION", true);
      emit(l);
      return true;
    }
    case 49: {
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
      emit(l);
      return true;
    }
    case 50: {
      REC(reditZoomSelection);
      Lines l("aHandleZoomSelection");
      l.Real(l.F("REDIT_ZOOM_SELECT_ROW_DPI"), r->rowDpi);
      l.Real(l.F("REDIT_ZOOM_SELECT_COLUMN_DPI"), r->columnDpi);
      l.Text(l.F("REDIT_ZOOM_SELECT_FUNCTION"), "zoomFunc");
      l.Call("REDIT_ZOOM_SELECTION", true);
      emit(l);
      return true;
    }
    case 54: {
      Lines l("aHandleDefaultsPacket");
      l.Call("REDIT_GET_DEFAULTS", true);
      emit(l);
      return true;
    }
    case 55: {
      REC(reditDefaults);
      Lines l("aHandlereditDefaults");
      l.Real(l.F("REDIT_DEFAULT_ROW_DPI"), r->rowDpi);
      l.Real(l.F("REDIT_DEFAULT_COLUMN_DPI"), r->columnDpi);
      l.Call("REDIT_SET_DEFAULTS", true);
      emit(l);
      return true;
    }
    case 56: {
      REC(reditCurRastLayer);
      Lines l("aHandleCurRastLayer");
      l.Int(l.F("REDIT_CUR_RASTER_LAYER"), r->layer);
      l.Call("REDIT_SET_CUR_RAST_LAYER", true);
      emit(l);
      return true;
    }
    case 57: {
      REC(reditLayerVisible);
      Lines l("aHandleLayerVisible");
      l.Int(l.F("REDIT_LAYER_VISIBLE_VALUE"), r->value);
      l.Int(l.F("REDIT_LAYER_VISIBLE_LAYER"), r->layer);
      l.Call("REDIT_SET_LAYER_VISIBLE", true);
      emit(l);
      return true;
    }
    case 58: {
      REC(reditLayerColor);
      Lines l("aHandleLayerColor");
      l.Int(l.F("REDIT_LAYER_COLOR_VALUE"), r->colorValue);
      l.Int(l.F("REDIT_LAYER_HILITE_VALUE"), r->hiliteValue);
      l.Int(l.F("REDIT_LAYER_COLOR_LAYER"), r->colorLayer);
      l.Call("REDIT_SET_COLOR_BY_LAYER", true);
      emit(l);
      return true;
    }
    case 59: {
      REC(reditLayerInsert);
      Lines l("aHandleLayerInsert");
      l.Int(l.F("REDIT_LAYER_INSERT_LAYER"), r->layer);
      l.Real(l.F("REDIT_LAYER_INSERT_UNITS"), r->units);
      l.Point(l.F("REDIT_LAYER_INSERT_ORIGIN"), r->origin);
      l.Call("REDIT_SET_INSERT_BY_LAYER", true);
      emit(l);
      return true;
    }
    case 60: {
      REC(reditRotateAll);
      Lines l("aHandleRotateAll");
      l.Angle(l.F("REDIT_ROTATE_ALL_ANGLE"), r->angle);
      l.Point(l.F("REDIT_ROTATE_ALL_POINT"), r->point);
      l.Call("REDIT_ROTATE_ALL", true);
      emit(l);
      return true;
    }
    case 61: {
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
      l.Poly(l.F("REDIT_CONVERT_RECTIFY_INFO"), r->rectifyInfo, "PGON");
      l.Call("REDIT_CONVERT", true);
      emit(l);
      return true;
    }
    case 63: {
      REC(reditResize);
      Lines l("aHandleResize");
      l.Real(l.F("REDIT_RESIZE_WIDTH"), r->width);
      l.Real(l.F("REDIT_RESIZE_HEIGHT"), r->height);
      l.Point(l.F("REDIT_RESIZE_ORIGIN"), r->origin);
      l.Call("REDIT_RESIZE", true);
      emit(l);
      return true;
    }
    case 64: {
      REC(reditTurn);
      Lines l("aHandleTurn");
      l.Angle(l.F("REDIT_TURN_ANGLE"), r->angle);
      l.Call("REDIT_TURN", true);
      emit(l);
      return true;
    }
    case 66: {
      REC(reditMirror);
      Lines l("aHandleMirror");
      l.Angle(l.F("REDIT_MIRROR_ANGLE"), r->angle);
      l.Point(l.F("REDIT_MIRROR_POINT"), r->point);
      l.Int(l.F("REDIT_MIRROR_PRESERVE"), r->preserve);
      l.Call("REDIT_MIRROR", true);
      emit(l);
      return true;
    }
    case 70: {
      REC(reditPoint);
      Lines l("aHandlePoint");
      l.Point(l.F("REDIT_POINT_SOURCE"), r->source);
      l.Int(l.F("REDIT_POINT_WIDTH"), r->width);
      l.Call("REDIT_POINT", true);
      emit(l);
      return true;
    }
    case 71: {
      REC(reditSnap);
      Lines l("aHandleSnap");
      l.Point(l.F("REDIT_SNAP_SOURCE"), r->source);
      l.Int(l.F("REDIT_SNAP_MODE"), r->mode);
      l.Real(l.F("REDIT_SNAP_APERTURE"), r->aperture);
      l.Real(l.F("REDIT_SNAP_TOLERANCE"), r->tolerance);
      l.Unsigned(l.F("REDIT_SNAP_TYPE"), r->type);
      l.Call("REDIT_SNAP", true);
      emit(l);
      return true;
    }
    case 72: {
      Lines l("aHandleBounds");
      l.Call("REDIT_BOUNDS", true);
      emit(l);
      return true;
    }
    case 73: {
      REC(reditRectArray);
      Lines l("aHandleRectArray");
      l.Int("REDIT_RECT_ARRAY_NCOLS(aHandleRectArray)", r->ncols);
      l.Int("REDIT_RECT_ARRAY_NROWS(aHandleRectArray)", r->nrows);
      l.Real("REDIT_RECT_ARRAY_XTRAN(aHandleRectArray)", r->xtran);
      l.Real("REDIT_RECT_ARRAY_YTRAN(aHandleRectArray)", r->ytran);
      l.Call("REDIT_RECT_ARRAY", true);
      emit(l);
      return true;
    }
    case 74: {
      REC(reditPolarArray);
      Lines l("aHandlePolarArray");
      l.Int("REDIT_POLAR_ARRAY_NITEMS(aHandlePolarArray)", r->nitems);
      l.Point(l.F("REDIT_POLAR_ARRAY_BASE_POINT"), r->basePoint);
      l.Point(l.F("REDIT_POLAR_ARRAY_DATA_POINT"), r->dataPoint);
      l.Real("REDIT_POLAR_ARRAY_ANGLE(aHandlePolarArray)", r->angle);
      l.Int("REDIT_POLAR_ARRAY_ROTATE(aHandlePolarArray)", r->rotate);
      l.Call("REDIT_POLAR_ARRAY", true);
      emit(l);
      return true;
    }
    case 75:
    case 77: {
      REC(reditCrossing);
      Lines l(code == 75 ? "aHandleCrossing" : "aHandleInside");
      l.Extents(l.F(code == 75 ? "REDIT_CROSSING_EXTENTS" : "REDIT_INSIDE_EXTENTS"), r->extents);
      l.Call(code == 75 ? "REDIT_CROSSING" : "REDIT_INSIDE", true);
      emit(l);
      return true;
    }
    case 80:
    case 81: {
      Lines l(code == 80 ? "aHandleTextLine" : "aHandleTextWindow");
      std::string h = code == 80 ? "aHandleTextLine->" : "aHandleTextWindow->";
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
      emit(l);
      return true;
    }
    case 82: {
      REC(reditTextConvert);
      Lines l("aHandleTextConvert");
      const char* p = "aHandleTextConvert.";
      l.Printf("    %schar_alignment  = %f;\n", p, r->char_alignment);
      l.Printf("    %sspacesize  = %f;\n", p, r->spacesize);
      l.Printf("    %srecogthresh  = %f;\n", p, r->recogthresh);
      l.Printf("    %snumAmbiguous  = %d;\n", p, r->numAmbiguous);
      for (std::int32_t i = 0; i < r->numAmbiguous && r->ambiguous; ++i)
        l.Printf("    strcpy (ambiguous[%d], \"%s\");\n", i, Str(r->ambiguous[i]));
      l.Printf("    %sambiguous  = &ambiguous[0];\n", p);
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
      emit(l);
      return true;
    }
    case 84: {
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
      emit(l);
      return true;
    }
    case 86: {
      REC(reditEdge);
      Lines l("aHandleEdge");
      l.Printf(" \tREDIT_EDGE_MODE(aHandleEdge) = %d\n", r->mode);
      l.Call("REDIT_EDGE", true);
      emit(l);
      return true;
    }
    case 87: {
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
      emit(l);
      return true;
    }
    case 88: {
      REC(reditLayerZoom);
      Lines l("aHandleLayerZoom");
      l.Extents(l.F("REDIT_LAYER_ZOOM_VIEWPORT"), r->viewport);
      l.Int("REDIT_LAYER_ZOOM_CANVAS_NCOLS()", r->canvasNcols);
      l.Int("REDIT_LAYER_ZOOM_CANVAS_NROWS()", r->canvasNrows);
      l.Int("REDIT_LAYER_ZOOM_CANVAS_OFFSX()", r->canvasOffsX);
      l.Int("REDIT_LAYER_ZOOM_CANVAS_OFFSY()", r->canvasOffsY);
      l.Int("REDIT_LAYER_ZOOM_LAYERNUM()", r->layerNum);
      l.Call("REDIT_LAYER_ZOOM", true);
      emit(l);
      return true;
    }
    case 90: {
      REC(reditICRInit);
      Lines l("aHandleICRInit");
      l.Printf("    aHandleICRInit.numOfOrients  = %d;\n", r->numOfOrients);
      for (std::int32_t i = 0; i < r->numOfOrients && r->orientations; ++i)
        l.Printf("    orientations[%d] = %d;\n", i, r->orientations[i]);
      l.Printf("    aHandleICRInit.orientations  = &orientations[0];\n");
      l.Call("REDIT_TEXT_ICR_INIT", true);
      emit(l);
      return true;
    }
    case 91: {
      REC(reditICROpen);
      Lines l("aHandleICROpen");
      l.Printf("    aHandleICROpen.loadAnyFile  = %s;\n", Bool(r->loadAnyFile));
      l.Printf("    aHandleICROpen.fileName  = %s;\n", Str(r->fileName));
      l.Printf("    aHandleICROpen.fileID  = %d;\n", r->fileID);
      l.Printf("    aHandleICROpen.numOfChars  = %d;\n", r->numOfChars);
      l.Call("REDIT_TEXT_ICR_OPEN", true);
      emit(l);
      return true;
    }
    case 92: {
      REC(reditICRTrain);
      Lines l("aHandleICRTrain");
      l.Printf("    aHandleICRTrain.fileID  = %d;\n", r->fileID);
      l.Printf("    aHandleICRTrain.trainOn  = %s;\n", Bool(r->trainOn));
      l.Call("REDIT_TEXT_ICR_TRAIN", true);
      emit(l);
      return true;
    }
    case 93: {
      REC(reditICRSave);
      Lines l("aHandleICRSave");
      l.Printf("    aHandleICRSave.fileName  = %s;\n", Str(r->fileName));
      l.Printf("    aHandleICRSave.fileID  = %d;\n", r->fileID);
      l.Printf("    aHandleICRSave.numOfChars  = %d;\n", r->numOfChars);
      l.Call("REDIT_TEXT_ICR_SAVE", true);
      emit(l);
      return true;
    }
    case 94: {
      REC(reditICRClose);
      Lines l("aHandleICRClose");
      l.Printf("    aHandleICRClose.fileID  = %d;\n", r->fileID);
      l.Call("REDIT_TEXT_ICR_CLOSE", true);
      emit(l);
      return true;
    }
    case 98: {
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
      emit(l);
      return true;
    }
    case 99: {
      REC(reditTextWordSave);
      Lines l("aHandleWordSave");
      l.Printf("    aHandleTextWordSave.numOfWords  = %d;\n", r->numOfWords);
      l.Call("REDIT_TEXT_WORD_SAVE", true);
      emit(l);
      return true;
    }
    case 100: {
      REC(reditTextTouchInit);
      Lines l("aHandleTrainInit");
      l.Printf("    aHandleTextTouchInit.cfgFileName  = %s;\n", Str(r->cfgFileName));
      l.Printf("    aHandleTextTouchInit.refFileName  = %s;\n", Str(r->refFileName));
      l.Call("REDIT_TEXT_TOUCH_INIT", true);
      emit(l);
      return true;
    }
    case 103: {
      REC(reditWarp);
      Lines l("aHandleWarp");
      l.Printf("    REDIT_WARP_NUMBER_OF_POINTS((reditWarp *) &aHandleWarp)  = %u;\n", r->numberOfPoints);
      for (std::uint32_t i = 0; i < r->numberOfPoints && r->sourcePoints && r->destPoints; ++i) {
        const char* fmt = "    G_%cPOINT( REDIT_WARP_%s_POINT((reditWarp *) &aHandleWarp, cVerts) )  = %f;\n";
        l.Printf(fmt, 'X', "SOURCE", r->sourcePoints[i].x);
        l.Printf(fmt, 'Y', "SOURCE", r->sourcePoints[i].y);
        l.Printf(fmt, 'X', "DEST", r->destPoints[i].x);
        l.Printf(fmt, 'Y', "DEST", r->destPoints[i].y);
      }
      emit(l);
      return true;
    }
    case 101:
    case 102: out->clear(); return true;
    default: return false;
  }
#undef REC
}

std::string CommandLines(std::int32_t code, const void* record) {
  if (const char* name = BareName(code)) return std::string("    RasterEdit(") + name + ", NULL);\n";
  std::string lines;
  if (record && RecordLines(code, record, &lines)) return lines;
  char unknown[64];
  std::snprintf(unknown, sizeof unknown, "    Unknown command = %d;\n", code);
  return unknown;
}

}  // namespace

void reditTrace(std::int32_t code, const void* record) {
  if (gRedit.traceOff) return;
  const char* path = std::getenv("GTXTRACE");
  if (!path) {
    gRedit.traceOff = true;
    return;
  }
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string text;
  char memory[160];
  std::snprintf(memory, sizeof memory,
                "/* current memory used by gtx application = %ld */\n/* maximum memory used by gtx application = %ld "
                "*/\n",
                static_cast<long>(KitMemoryInUse()), static_cast<long>(KitMemoryPeak()));
  text = memory;
  text += CommandLines(code, record);
  const char* p = text.data();
  std::size_t n = text.size();
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) break;  // write errors are ignored
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  ::close(fd);
}
