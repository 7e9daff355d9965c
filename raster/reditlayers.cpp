// Engine state commands: undo, status, display hooks and colours, closing and shutting
// down, defaults, the layer table and the bounds report.
#include <algorithm>
#include <cmath>
#include <new>

#include "rastkit/kitalloc.h"
#include "reditengine.h"

namespace {

// Caps the layer table at 65536 slots: reditLayerCreate grows it in groups of eight, and (65535 /
// 8 + 1) * 8 is 65536.
constexpr std::int32_t kMaxLayerIndex = 65535;

// Takes the slot by reference and nulls it, so that later null tests on C(), P(), W1() and W2() do
// not find a freed image.
void FreeImage(rastImage& image) {
  rastFreeImage(image);
  image = nullptr;
}

// ext has a meaning only while empty is false; otherwise it stays zeroed.
struct Window {
  gExtents ext{};
  bool empty = true;
};

// The window of the black pixels: last black column and row inclusive; empty when white.
Window Bounds(rastImage image) {
  Window w;
  if (!image) return w;
  rastPackWhiteImage(image);
  rastPackBlackImage(image);
  if (rastImageIsAllWhite(image)) return w;
  rastGetImageBounds(image, &w.ext);
  // The measured maximum lies one past the last black pixel, so one is subtracted, and the cap
  // holds the result on the last column. An xmax of 640 on an image 640 wide gives 639.
  w.ext.xmax = std::min(w.ext.xmax - 1, static_cast<double>(rastGetImageWidth(image)) - 1);
  w.ext.ymax = std::min(w.ext.ymax - 1, static_cast<double>(rastGetImageHeight(image)) - 1);
  w.empty = false;
  return w;
}

// An empty window has zero extents and must not enter the minimum: joined with {10, 10, 20, 20} it
// would pull xmin and ymin down to 0.
Window Union(const Window& a, const Window& b) {
  if (a.empty) return b;
  if (b.empty) return a;
  Window u;
  u.empty = false;
  u.ext = {std::min(a.ext.xmin, b.ext.xmin), std::min(a.ext.ymin, b.ext.ymin), std::max(a.ext.xmax, b.ext.xmax),
           std::max(a.ext.ymax, b.ext.ymax)};
  return u;
}

// Reports the unpicked raster and the pick as two windows. Which image holds which depends on the
// pick state. A side without black pixels keeps the zeros set here.
std::int32_t BoundsCommand(reditBounds* r) {
  *r = {};
  Window raster, pick;
  if (!gRedit.pickOpen || gRedit.pickCount == 0) {
    raster = Bounds(C());
  } else if (gRedit.pickEntMode) {
    raster = Bounds(C());
    // Entity picks collect their pixels in W1, so P is not consulted.
    pick = Bounds(W1());
  } else if (gRedit.lastPickCode == REDIT_ALL && !gRedit.pickUndone) {
    // A whole pick moves no pixels until it is settled, so both images together form the pick and
    // raster stays zero.
    pick = Union(Bounds(C()), Bounds(P()));
  } else if (gRedit.pickOp == REDIT_REMOVE) {
    // REMOVE has exchanged C and P, so the two trade roles here.
    raster = Bounds(P());
    pick = Bounds(C());
  } else {
    raster = Bounds(C());
    pick = Bounds(P());
  }
  if (!raster.empty) r->raster = raster.ext;
  if (!pick.empty) r->pick = pick.ext;
  return 0;
}

void LoadLayerDisplay(const reditLayer* layer) {
  gRedit.display.viewport = layer->viewport;
  gRedit.display.canvasNcols = layer->canvasNcols;
  gRedit.display.canvasNrows = layer->canvasNrows;
  gRedit.display.canvasOffsX = layer->canvasOffsX;
  gRedit.display.canvasOffsY = layer->canvasOffsY;
}

// Parks the engine state in the layer being left, then loads the layer at index, creating it if
// needed. An index out of range, or a layer that cannot be created, also answers 0; a failed image
// set answers the shutdown code.
std::int32_t SetCurrentLayer(std::int32_t index) {
  if (index < 0 || index > kMaxLayerIndex) return 0;
  if (gRedit.curLayer) {
    // Has to run before C is stored and P is freed: it merges the picked pixels back into C, and
    // they would be lost with P otherwise.
    reditGiveBackPick();
    // Picks exchange C and P, so C may be another image than the one this layer was loaded with.
    gRedit.curLayer->image = C();
    gRedit.curLayer->gc = gRedit.gc;
    gRedit.curLayer->rowDpi = gRedit.defaultRowDpi;
    gRedit.curLayer->columnDpi = gRedit.defaultColumnDpi;
    FreeImage(P());
    FreeImage(W1());
    FreeImage(W2());
  }
  reditLayer* layer = reditLayerCreate(index);
  if (!layer) return 0;
  gRedit.curLayer = layer;
  gRedit.curLayerIndex = index;
  gRedit.gc = layer->gc;
  C() = layer->image;
  gRedit.wholeChanged = 0;
  // A new layer is zeroed and has no image: C is then null and no work images are built.
  if (layer->image && !reditBuildImageSet()) return reditShutdown();
  // A zero rowDpi means the layer has no saved resolution, and the engine defaults stay in force.
  if (layer->rowDpi != 0) {
    gRedit.defaultRowDpi = layer->rowDpi;
    gRedit.defaultColumnDpi = layer->columnDpi;
  }
  gRedit.colorFg = layer->color;
  gRedit.colorHl = layer->hilite;
  gRedit.fileInfo = layer->fileInfo;
  reditSetDisplayColours(gRedit.colorFg, gRedit.colorFg);
  LoadLayerDisplay(layer);
  return 0;
}

// Looks from layerNum upward for a layer with an image that is not the current one (answer 1) and
// falls back to the current layer (answer 2). With layer 0 current and layer 2 loaded, asking from
// 0 finds 2, and asking from 3 ends at 0.
std::int32_t LayerStatus(reditLayerStatus* r) {
  auto& layers = gRedit.layers;
  if (layers.empty()) return 0;
  std::int32_t found = -1;
  for (std::int32_t i = std::max(r->layerNum, 0); i < static_cast<std::int32_t>(layers.size()); ++i) {
    // The index is inside the table, so this cannot resize it. An empty slot is filled with a
    // zeroed layer, whose null image makes the loop pass over it.
    reditLayer* layer = reditLayerCreate(i);
    if (!layer || layer == gRedit.curLayer || !layer->image) continue;
    found = i;
    break;
  }
  if (found < 0) found = gRedit.curLayerIndex;
  r->layerNum = found;
  reditLayer* layer = reditLayerAt(found);
  if (!layer) return 0;
  // For the current layer the live image is in C; layer->image is brought up to date when the
  // layer is left.
  rastImage image = layer == gRedit.curLayer ? C() : layer->image;
  if (!image) return 0;
  r->imageWidth = rastGetImageWidth(image);
  r->imageHeight = rastGetImageHeight(image);
  r->imageRowDpi = rastGetImageRowDPI(image);
  r->imageColumnDpi = rastGetImageColumnDPI(image);
  r->worldInsertX = layer->insertX;
  r->worldInsertY = layer->insertY;
  r->inchesPerUserUnit = layer->inchesPerUnit;
  return layer == gRedit.curLayer ? 2 : 1;
}

std::int32_t Close() {
  // Needs curLayer still set, because it also clears the image pointers held there.
  reditCloseImages();
  if (!gRedit.curLayer) return 0;
  auto& layers = gRedit.layers;
  // The slot is cleared before the layer is freed, so the table keeps no dangling pointer. Empty
  // slots at the end are then dropped; those between used layers stay, as the position is the
  // layer number.
  for (auto& slot : layers)
    if (slot == gRedit.curLayer) slot = nullptr;
  KitFree(gRedit.curLayer);
  gRedit.curLayer = nullptr;
  while (!layers.empty() && !layers.back()) layers.pop_back();
  // Swapping with an empty vector releases the storage, which pop_back keeps.
  if (layers.empty()) std::vector<reditLayer*>().swap(layers);
  return 0;
}

// A colour of -1, or a null fn, leaves that setting as it is.
std::int32_t Color(const reditColor* r) {
  if (r->fg != -1) {
    gRedit.colorFg = r->fg;
    if (gRedit.curLayer) gRedit.curLayer->color = r->fg;
  }
  if (r->bg != -1) gRedit.colorBg = r->bg;
  if (r->hl != -1) gRedit.colorHl = r->hl;
  // Written even when hl is -1, so the layer then takes over the engine's present highlight
  // colour.
  if (gRedit.curLayer) gRedit.curLayer->hilite = gRedit.colorHl;
  if (r->fn) gRedit.colorCallback = r->fn;
  reditSetDisplayColours(gRedit.colorFg, gRedit.colorFg);
  return 0;
}

}  // namespace

// Orders the corners, then limits them to pixel positions in the image. On an image 100 wide, 120
// to -5 becomes 0 to 99, and 200 to 300 shrinks to the single column 99, not to nothing.
void reditClampWindow(gExtents* w, rastImage image) {
  if (w->xmin > w->xmax) std::swap(w->xmin, w->xmax);
  if (w->ymin > w->ymax) std::swap(w->ymin, w->ymax);
  double xlimit = static_cast<double>(rastGetImageWidth(image)) - 1;
  double ylimit = static_cast<double>(rastGetImageHeight(image)) - 1;
  auto clamp = [](double& v, double limit) {
    if (!(v > 0)) v = 0;  // NaN too
    if (v > limit) v = limit;
  };
  clamp(w->xmin, xlimit);
  clamp(w->xmax, xlimit);
  clamp(w->ymin, ylimit);
  clamp(w->ymax, ylimit);
}

// Replaces the work images of the image in C. The caller gets all three or none: a partial success
// is freed again.
bool reditBuildImageSet() {
  FreeImage(P());
  FreeImage(W1());
  FreeImage(W2());
  W1() = rastAllocRegisterImage(C());
  W2() = rastAllocRegisterImage(C());
  P() = rastAllocRegisterImage(C());
  if (!W1() || !W2() || !P() || !rastUndoProtectImage(P())) {
    FreeImage(P());
    FreeImage(W1());
    FreeImage(W2());
    return false;
  }
  // Recording stays off until a command that needs an undo record switches it on.
  rastUndoDisableImage(P());
  return true;
}

void reditCloseImages() {
  FreeImage(P());
  FreeImage(W1());
  FreeImage(W2());
  FreeImage(C());
  KitFree(gRedit.fileInfo);
  gRedit.fileInfo = nullptr;
  rastFreeGC(gRedit.gc);
  gRedit.gc = nullptr;
  // The layer holds copies of the pointers just freed; left in place, they would be loaded again
  // on a later switch to it.
  if (gRedit.curLayer) {
    gRedit.curLayer->image = nullptr;
    gRedit.curLayer->gc = nullptr;
    gRedit.curLayer->fileInfo = nullptr;
  }
  gRedit.fileFormat = 0;
}

// Returns the pick to C and frees the paste and work images, but keeps C and the layer table.
// Callers pass the returned code on as their own answer.
std::int32_t reditShutdown() {
  reditGiveBackPick();
  FreeImage(gRedit.pasteImage);
  gRedit.pasteUnits = 1.0;
  FreeImage(P());
  FreeImage(W1());
  FreeImage(W2());
  if (C()) {
    rastUndoResetImage(C());
    rastUndoAbandonImage(C());
  }
  gRedit.shutDown = 1;
  return kReditShutDown;
}

// Looks up without creating: null for an index outside the table or a slot not yet filled, which
// lets the layer commands ignore unknown layers.
reditLayer* reditLayerAt(std::int32_t index) {
  if (index < 0 || index >= static_cast<std::int32_t>(gRedit.layers.size())) return nullptr;
  return gRedit.layers[static_cast<std::size_t>(index)];
}

reditLayer* reditLayerCreate(std::int32_t index) {
  if (index < 0 || index > kMaxLayerIndex) return nullptr;
  auto& layers = gRedit.layers;
  if (index >= static_cast<std::int32_t>(layers.size())) {
    // Rounds up to a multiple of eight: index 7 gives 8 slots, index 8 gives 16.
    std::size_t grown = (static_cast<std::size_t>(index) / 8 + 1) * 8;
    try {
      layers.resize(grown, nullptr);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  reditLayer*& slot = layers[static_cast<std::size_t>(index)];
  // Zero filling matters: SetCurrentLayer and LayerStatus read a null image as an unloaded layer.
  // Layers are allocated one by one, so pointers to them survive growth of the table.
  if (!slot) slot = static_cast<reditLayer*>(KitCalloc(1, sizeof(reditLayer)));
  return slot;
}

// The code decides which record type the pointer is cast to, unchecked, so the two must match.
// Unknown codes answer 0.
std::int32_t reditLayerCommand(std::int32_t code, void* record) {
  switch (code) {
    case REDIT_UNDO:
      if (C()) {
        // Each step here is its own reverse, so a second UNDO works as a redo.
        rastUndoToggleImage(C());
        if (P()) rastUndoToggleImage(P());
        reditExchange(W1(), W2());
      }
      return 0;
    case REDIT_STATUS: {
      auto* r = static_cast<reditStatus*>(record);
      *r = {};
      if (C()) {
        r->width = rastGetImageWidth(C());
        r->height = rastGetImageHeight(C());
        r->rowDpi = rastGetImageRowDPI(C());
        r->columnDpi = rastGetImageColumnDPI(C());
        r->fmt = gRedit.fileFormat;
      }
      return 0;
    }
    case REDIT_FUNCTION: gRedit.displayFunctions = *static_cast<reditFunction*>(record); return 0;
    case REDIT_COLOR: return Color(static_cast<reditColor*>(record));
    case REDIT_CLOSE: return Close();
    case REDIT_SHUTDOWN: return reditShutdown();
    case REDIT_GET_DEFAULTS: {
      auto* r = static_cast<reditDefaults*>(record);
      r->rowDpi = gRedit.defaultRowDpi;
      r->columnDpi = gRedit.defaultColumnDpi;
      return 0;
    }
    case REDIT_SET_DEFAULTS: {
      auto* r = static_cast<reditDefaults*>(record);
      gRedit.defaultRowDpi = r->rowDpi;
      gRedit.defaultColumnDpi = r->columnDpi;
      if (gRedit.curLayer) {
        // The layer needs its own copy, since SetCurrentLayer puts a nonzero layer resolution over
        // the defaults.
        gRedit.curLayer->rowDpi = r->rowDpi;
        gRedit.curLayer->columnDpi = r->columnDpi;
      }
      return 0;
    }
    case REDIT_SET_CUR_RAST_LAYER: return SetCurrentLayer(static_cast<reditCurRastLayer*>(record)->layer);
    case REDIT_SET_LAYER_VISIBLE: {
      auto* r = static_cast<reditLayerVisible*>(record);
      if (reditLayer* layer = reditLayerAt(r->layer)) layer->visible = r->value;
      return 0;
    }
    case REDIT_SET_COLOR_BY_LAYER: {
      auto* r = static_cast<reditLayerColor*>(record);
      reditLayer* layer = reditLayerAt(r->colorLayer);
      if (!layer) return 0;
      layer->color = r->colorValue;
      layer->hilite = r->hiliteValue;
      // Colours of another layer wait in the table until it becomes current.
      if (layer == gRedit.curLayer) {
        gRedit.colorFg = r->colorValue;
        gRedit.colorHl = r->hiliteValue;
        reditSetDisplayColours(gRedit.colorFg, gRedit.colorFg);
      }
      return 0;
    }
    case REDIT_SET_INSERT_BY_LAYER: {
      auto* r = static_cast<reditLayerInsert*>(record);
      if (reditLayer* layer = reditLayerAt(r->layer)) {
        layer->insertX = r->origin.x;
        layer->insertY = r->origin.y;
        layer->inchesPerUnit = r->units;
      }
      return 0;
    }
    case REDIT_BOUNDS: return BoundsCommand(static_cast<reditBounds*>(record));
    case REDIT_LAYER:
      if (gRedit.rasterShown) {
        // Hides the raster by drawing it in the background colour; the image itself is unchanged.
        reditShow(C(), gRedit.colorBg, gRedit.colorFg);
        gRedit.rasterShown = 0;
      } else {
        gRedit.rasterShown = 1;
        reditShow(C(), gRedit.colorFg, gRedit.colorFg);
      }
      return 0;
    case REDIT_LAYER_STATUS: return LayerStatus(static_cast<reditLayerStatus*>(record));
    default: return 0;
  }
}
