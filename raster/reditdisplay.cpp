// Display: the colour pair through the caller's colour callback, redisplay of an image over
// the visible layers through the caller's run or scan-line routines, and the zoom commands.
#include <cmath>

#include "reditengine.h"

namespace {

// Overwrites the one view that all drawing here shares; it stays in force until the next load,
// whether from a zoom command or from a layer being displayed.
void LoadDisplay(const gExtents& viewport, std::int32_t nrows, std::int32_t ncols, std::int32_t offsX,
                 std::int32_t offsY) {
  gRedit.display.viewport = viewport;
  gRedit.display.canvasNrows = nrows;
  gRedit.display.canvasNcols = ncols;
  gRedit.display.canvasOffsX = offsX;
  gRedit.display.canvasOffsY = offsY;
}

// Draws one image through the view of the layer at the index. Without such a layer, the view
// loaded last is used.
void DisplayLayer(std::int32_t index, rastImage image, std::int32_t first, std::int32_t second) {
  if (const reditLayer* layer = reditLayerAt(index))
    LoadDisplay(layer->viewport, layer->canvasNrows, layer->canvasNcols, layer->canvasOffsX, layer->canvasOffsY);
  const ReditDisplay& d = gRedit.display;
  // This test follows the load, so the shared view changes even when nothing is drawn. It also
  // keeps an empty canvas from the kit.
  if (!image || !gRedit.rasterShown || d.canvasNcols == 0 || d.canvasNrows == 0) return;
  if (gRedit.colorCallback) gRedit.colorCallback(first, second);
  const reditFunction& f = gRedit.displayFunctions;
  // The run routine takes precedence; the scan-line set serves only when no run address is given.
  if (f.address) {
    rastDisplayImageAsLineDraw(image, f.address, d.canvasOffsX, d.canvasOffsY, d.canvasNcols, d.canvasNrows,
                               &d.viewport);
  } else {
    rastDisplayImage(image, f.context, f.initAddress, f.termAddress, f.slineBuffer, f.slineAddress, f.bitmapBuffer,
                     f.bitmapAddress, d.canvasOffsX, d.canvasOffsY, d.canvasNcols, d.canvasNrows, &d.viewport);
  }
}

std::int32_t ZoomSelection(const reditZoomSelection* r) {
  rastImage pick = P();
  if (!pick) return 0;
  double width = rastGetImageWidth(pick), height = rastGetImageHeight(pick);
  // The pick is resized by the ratio of resolutions: 400 columns at 200 dpi shown at 100 dpi give
  // 400 * 100 / 200 = 200.
  double columns = width * r->columnDpi / rastGetImageColumnDPI(pick);
  double rows = height * r->rowDpi / rastGetImageRowDPI(pick);
  std::int32_t c = 0, n = 0;
  // A size that does not convert fails here, before anything is shown or merged, so the pick stays
  // open.
  if (!reditToInt(columns, &c) || !reditToInt(rows, &n)) return kReditFailed;
  reditShow(pick, gRedit.colorFg, gRedit.colorFg);
  if (r->function && c > 0 && n > 0) {
    gExtents whole{0, 0, width, height};
    rastDisplayImageAsLineDraw(pick, r->function, 0, 0, c, n, &whole);
  }
  return reditMergePick();
}

}  // namespace

// The pair is stored even while the raster is hidden, because reditDisplayImage reads it later;
// only the callback is held back.
void reditSetDisplayColours(std::int32_t first, std::int32_t second) {
  gRedit.pairFirst = first;
  gRedit.pairSecond = second;
  if (gRedit.colorCallback && gRedit.rasterShown) gRedit.colorCallback(first, second);
}

void reditDisplayImage(rastImage image) {
  if (image && image == C()) {
    for (std::size_t i = 0; i < gRedit.layers.size(); ++i) {
      const reditLayer* layer = gRedit.layers[i];
      // The current layer is left out here because it is drawn last, over the others and in the
      // current colour pair.
      if (!layer || layer == gRedit.curLayer || !layer->visible) continue;
      DisplayLayer(static_cast<std::int32_t>(i), layer->image, layer->color, layer->hilite);
    }
  }
  if (gRedit.curLayer && !gRedit.curLayer->visible) return;
  DisplayLayer(gRedit.curLayerIndex, image, gRedit.pairFirst, gRedit.pairSecond);
}

void reditShow(rastImage image, std::int32_t first, std::int32_t second) {
  reditSetDisplayColours(first, second);
  reditDisplayImage(image);
}

std::int32_t reditDisplayCommand(std::int32_t code, void* record) {
  switch (code) {
    case REDIT_ZOOM: {
      auto* r = static_cast<reditZoom*>(record);
      LoadDisplay(r->viewport, r->canvasNrows, r->canvasNcols, r->canvasOffsX, r->canvasOffsY);
      return 0;
    }
    case REDIT_LAYER_ZOOM: {
      auto* r = static_cast<reditLayerZoom*>(record);
      LoadDisplay(r->viewport, r->canvasNrows, r->canvasNcols, r->canvasOffsX, r->canvasOffsY);
      // The layer keeps its own copy because DisplayLayer reloads the view from it; otherwise the
      // next redisplay would undo this zoom.
      if (reditLayer* layer = reditLayerAt(r->layerNum)) {
        layer->viewport = r->viewport;
        layer->canvasNrows = r->canvasNrows;
        layer->canvasNcols = r->canvasNcols;
        layer->canvasOffsX = r->canvasOffsX;
        layer->canvasOffsY = r->canvasOffsY;
      }
      return 0;
    }
    case REDIT_ZOOM_SELECTION: return ZoomSelection(static_cast<reditZoomSelection*>(record));
    default: return 0;
  }
}
