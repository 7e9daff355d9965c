// RasterEdit: the trace, the shut-down stub, the code range and the dispatch to the command
// modules; afterwards the current image goes back into the current layer's record.
#include <cmath>
#include <limits>

#include "rastkit/kitalloc.h"
#include "reditengine.h"
#include "reditwarp.h"

reditImageSlots reditSlots{};
ReditEngine gRedit;

namespace {

// Codes with a parameter record.
bool TakesRecord(std::int32_t code) {
  switch (code) {
    case 4:
    case 16:
    case 17:
    case 25:
    case 26:
    case 27:
    case 28:
    case 31:
    case 32:
    case 34:
    case 36:
    case 37:
    case 39:
    case 42:
    case 44:
    case 45:
    case 47:
    case 52:
    case 53:
    case 62:
    case 67:
    case 68:
    case 69:
    case 79:
    case 104:
    case 105: return false;
    default: return true;
  }
}

// Reserved codes and named codes without effect.
bool IsInert(std::int32_t code) {
  switch (code) {
    case 18:
    case 20:
    case 40:
    case 43:
    case 65:
    case 83:
    case 24:
    case 60:
    case 44: return true;
    default: return false;
  }
}

bool IsShapeCode(std::int32_t code) {
  switch (code) {
    case 3:
    case 6:
    case 9:
    case 12:
    case 14:
    case 19:
    case 38:
    case 69:
    case 70:
    case 75:
    case 76:
    case 77:
    case 78:
    case 80:
    case 81:
    case 85:
    case 97: return true;
    default: return false;
  }
}

// Shapes that draw while pick mode is closed.
bool IsDrawCode(std::int32_t code) {
  switch (code) {
    case 6:
    case 9:
    case 12:
    case 14:
    case 38:
    case 70:
    case 97: return true;
    default: return false;
  }
}

// Commands that act on the pick: they close pick mode for shapes, act only when picks were
// made, and first run the swap-in step.
bool ActsOnPick(std::int32_t code) {
  switch (code) {
    case 4:
    case 11:
    case 50:
    case 61:
    case 82:
    case 84:
    case 86: return true;
    default: return false;
  }
}

std::int32_t Run(std::int32_t code, void* record) {
  if (IsShapeCode(code) && gRedit.pickOpen) {
    std::int32_t status = reditPickByShape(code, record);
    if (status != 0) return status;
    gRedit.wholeChanged = 0;
    ++gRedit.pickCount;
    gRedit.pickUndone = 0;
    gRedit.lastPickCode = code;
    gRedit.lastPickOp = gRedit.pickOp;
    return 0;
  }
  if (IsShapeCode(code)) return IsDrawCode(code) ? reditDrawCommand(code, record) : 0;
  if (ActsOnPick(code)) {
    gRedit.pickOpen = 0;
    if (gRedit.pickCount == 0) return 0;
    reditSwapIn(REDIT_REMOVE);
  }
  switch (code) {
    case REDIT_LOAD:
    case REDIT_SAVE:
    case REDIT_PASTE:
    case REDIT_CUT:
    case REDIT_CREATE: return reditFileCommand(code, record);
    case REDIT_CONVERT:
    case REDIT_CONTOUR:
    case REDIT_EDGE:
    case REDIT_CONVERT_TEXT:
    case REDIT_TEXT_SAMPLES:
    case REDIT_TEXT_ICR_INIT:
    case REDIT_TEXT_ICR_OPEN:
    case REDIT_TEXT_ICR_TRAIN:
    case REDIT_TEXT_ICR_SAVE:
    case REDIT_TEXT_ICR_CLOSE:
    case REDIT_TEXT_WORD_INIT:
    case REDIT_TEXT_WORD_SAVE:
    case REDIT_TEXT_TOUCH_INIT: return reditConvertCommand(code, record);
    case REDIT_MOVE:
    case REDIT_COPY:
    case REDIT_ROTATE:
    case REDIT_SCALE:
    case REDIT_MIRROR:
    case REDIT_RECT_ARRAY:
    case REDIT_POLAR_ARRAY:
    case REDIT_SAVE_SELECTION:
    case REDIT_SCALE_SELECTION: return reditTransformCommand(code, record);
    case REDIT_CROP:
    case REDIT_FLIP:
    case REDIT_DESKEW:
    case REDIT_INVERT:
    case REDIT_RESIZE:
    case REDIT_TURN: return reditWholeCommand(code, record);
    case REDIT_WARP: return reditWarpCommand(static_cast<reditWarp*>(record));
    case REDIT_BEGIN_RASTERIZE:
    case REDIT_END_RASTERIZE: return reditRasterizeCommand(code, record);
    case REDIT_SNAP:
    case REDIT_WIDTH_AT_POINT:
    case REDIT_SIZE_AT_POINT:
    case REDIT_GET_ROW:
    case REDIT_PUT_ROW: return reditMeasureCommand(code, record);
    case REDIT_ZOOM:
    case REDIT_LAYER_ZOOM:
    case REDIT_ZOOM_SELECTION: return reditDisplayCommand(code, record);
    case REDIT_UNDO:
    case REDIT_STATUS:
    case REDIT_FUNCTION:
    case REDIT_COLOR:
    case REDIT_CLOSE:
    case REDIT_SHUTDOWN:
    case REDIT_GET_DEFAULTS:
    case REDIT_SET_DEFAULTS:
    case REDIT_SET_CUR_RAST_LAYER:
    case REDIT_SET_LAYER_VISIBLE:
    case REDIT_SET_COLOR_BY_LAYER:
    case REDIT_SET_INSERT_BY_LAYER:
    case REDIT_BOUNDS:
    case REDIT_LAYER:
    case REDIT_LAYER_STATUS: return reditLayerCommand(code, record);
    default: return reditPickCommand(code, record);
  }
}

// After shut-down only saving, the reports, the display settings and closing still act.
std::int32_t Stub(std::int32_t code, void* record) {
  switch (code) {
    case REDIT_SAVE:
      if (!record) return kReditFailed;
      return reditFileCommand(code, record);
    case REDIT_REDRAW: return reditPickCommand(code, record);
    case REDIT_STATUS:
    case REDIT_FUNCTION:
    case REDIT_CLOSE:
    case REDIT_BOUNDS:
    case REDIT_LAYER_STATUS:
      if (TakesRecord(code) && !record) return kReditFailed;
      return reditLayerCommand(code, record);
    case REDIT_ZOOM:
    case REDIT_LAYER_ZOOM:
      if (!record) return kReditFailed;
      return reditDisplayCommand(code, record);
    case REDIT_COLOR: {
      if (!record) return kReditFailed;
      auto* r = static_cast<reditColor*>(record);
      gRedit.colorFg = r->fg;
      gRedit.colorBg = r->bg;
      gRedit.colorHl = r->hl;
      if (r->fn) gRedit.colorCallback = r->fn;
      reditSetDisplayColours(gRedit.colorFg, gRedit.colorFg);
      return 0;
    }
    default: return 0;
  }
}

std::int32_t Dispatch(std::int32_t code, void* record) {
  rastSetLastError(0);
  reditTrace(code, record);
  if (gRedit.shutDown) return Stub(code, record);
  if (code < 2 || code > 105 || IsInert(code)) return 0;
  if (TakesRecord(code) && !record) return kReditFailed;
  std::int32_t status = Run(code, record);
  if (gRedit.curLayer) gRedit.curLayer->image = C();
  return status;
}

}  // namespace

std::int32_t RasterEdit(std::int32_t code, void* record) {
  // A display, colour or recognition callback of a running call must not start another.
  if (gRedit.callDepth > 0) return kReditFailed;
  ++gRedit.callDepth;
  std::int32_t status = Dispatch(code, record);
  --gRedit.callDepth;
  return status;
}

std::int32_t reditNestedCall(std::int32_t code, void* record) { return Dispatch(code, record); }

bool reditToInt(double v, std::int32_t* out) {
  if (!std::isfinite(v) || v < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
      v > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

void reditExchange(rastImage& a, rastImage& b) { std::swap(a, b); }

void reditResetEngine() {
  for (rastImage* slot : {&C(), &P(), &W1(), &W2(), &gRedit.pasteImage}) {
    rastFreeImage(*slot);
    *slot = nullptr;
  }
  KitFree(gRedit.fileInfo);
  rastFreeGC(gRedit.gc);
  for (reditLayer* layer : gRedit.layers) {
    if (!layer || layer == gRedit.curLayer) continue;
    rastFreeImage(layer->image);
    rastFreeGC(layer->gc);
    KitFree(layer->fileInfo);
    KitFree(layer);
  }
  KitFree(gRedit.curLayer);
  gRedit = ReditEngine{};
}
