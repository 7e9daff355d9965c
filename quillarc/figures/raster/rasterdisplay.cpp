/*
 * Draws a raster layer's page on a device by letting the edit engine walk a window of it and
 * report colours and black runs. A RasterDraw first publishes the device and its state in the
 * globals below; Lend then puts the layer's images in the engine's slots, sends viewport, colours
 * and run routine, and starts the redraw. The two callbacks read those globals, so only one draw
 * can run at a time. DrawInView works out the visible window and passes it to DrawRaster, while
 * Draw paints a given window with fixed colour indices.
 */
#include "figures/rasterdisplay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "figures/rasterlayer.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"
#include "shell/settings.h"

namespace quillarc {

namespace {

// The draw in progress (one at a time).
CDC* g_rasterDC = nullptr;
int g_rasterOnDisplay = 1;
// Device rows above the current band; the run routine subtracts it from the row the engine
// reports.
int g_rasterBandOffset = 0;
// Kept beside the selected pen because the printer branch of the run routine fills rectangles and
// needs the index itself.
int g_rasterColour = 0;
ViewSnapshotPainter g_snapshotPainter;

// Does nothing while any slot is occupied, so a redraw that arrives during an edit leaves the lent
// images alone. It does not set the layer module's lent flag: the filled slots are what make a
// RasterLending refuse meanwhile.
void Lend(CRasterLayer* layer, reditZoom* zoom, reditColor* colour, reditFunction* function, std::int32_t redraw,
          bool colourFirst) {
  // No empty run routine here: the display's own routine is installed below.
  if (!reditSlots.curImage && !reditSlots.pickImage && !reditSlots.workImage1 && !reditSlots.workImage2) {
    layer->AttachToEngine();
    if (colourFirst) {
      CallRasterEdit(REDIT_COLOR, colour);
      CallRasterEdit(REDIT_ZOOM, zoom);
    } else {
      CallRasterEdit(REDIT_ZOOM, zoom);
      CallRasterEdit(REDIT_COLOR, colour);
    }
    CallRasterEdit(REDIT_FUNCTION, function);
    CallRasterEdit(redraw, nullptr);
    layer->DetachFromEngine();
  }
}

// The viewport is in image pixels and the canvas in device pixels; their ratio is the scale of the
// draw.
void FillZoom(reditZoom* zoom, const gExtents& source, const DeviceRect& destination) {
  REDIT_ZOOM_VIEWPORT(zoom) = source;
  REDIT_ZOOM_CANVAS_NROWS(zoom) = destination.bottom - destination.top;
  REDIT_ZOOM_CANVAS_NCOLS(zoom) = destination.right - destination.left;
  REDIT_ZOOM_CANVAS_OFFSX(zoom) = destination.left;
  REDIT_ZOOM_CANVAS_OFFSY(zoom) = destination.top;
}

// Starts a draw on dc; the destructor ends it with the pen and mix mode put back.
class RasterDraw {
 public:
  // SelectPen hands back the pen it replaces, so a stock pen is selected just to learn the current
  // one, which then goes straight back.
  RasterDraw(CDC* dc, int bandOffset) : dc_(dc), pen_(dc->SelectPen(DisplayPen(0))), rop_(dc->GetROP2()) {
    dc->SelectPen(pen_);
    g_rasterDC = dc;
    g_rasterOnDisplay = dc->GetDeviceCaps().technology != DT_RASPRINTER;
    g_rasterBandOffset = bandOffset;
  }
  ~RasterDraw() {
    dc_->SetROP2(rop_);
    dc_->SelectPen(pen_);
    // A null device turns both callbacks into no-ops once the draw is over.
    g_rasterDC = nullptr;
  }

 private:
  CDC* dc_;
  Pen pen_;
  int rop_;
};

}  // namespace

void SetViewSnapshotPainter(ViewSnapshotPainter painter) { g_snapshotPainter = std::move(painter); }

void RotateDevicePoint(int x, int y, double angle, DevicePoint* out) {
  constexpr double kRight = std::numbers::pi / 2;
  // The right angles bypass cos and sin because cos(pi/2) is about 6e-17 rather than 0. The point
  // (5, -10000) would get y = 4.9999999999994, which truncates to 4 instead of 5.
  if (std::fabs(angle - kRight) < 1e-10) {
    *out = {-y, x};
  } else if (std::fabs(angle + kRight) < 1e-10) {
    *out = {y, -x};
  } else {
    const double c = std::cos(angle), s = std::sin(angle);
    *out = {static_cast<std::int32_t>(x * c - y * s), static_cast<std::int32_t>(x * s + y * c)};
  }
}

void RasterColourCallback(std::int32_t first, std::int32_t) {
  if (!g_rasterDC) return;
  int index = first;
  // On a raster printer without the standard plot setting, runs come out in index 0 whatever
  // colour the engine names.
  if (!g_rasterOnDisplay && !GeneralSetting().standardPlot) index = 0;
  g_rasterColour = index;
  g_rasterDC->SelectPen(DisplayPen(index));
}

void RasterRunCallback(int x1, int x2, int y) {
  CDC* dc = g_rasterDC;
  if (!dc) return;
  y -= g_rasterBandOffset;
  const DragPreviewState& preview = DragPreview();
  if (preview.active) {
    // Takes a run's end relative to the drag's base point, scales, turns and then shifts it to the
    // target. With base (100, 100), scale 2, no turn and target (300, 300), the point (110, 100)
    // lands on (320, 300).
    auto map = [&](int x) {
      DevicePoint turned;
      RotateDevicePoint(static_cast<int>((x - preview.baseDevice.x) * preview.scaleX),
                        static_cast<int>((y - preview.baseDevice.y) * preview.scaleY), preview.angle, &turned);
      return DevicePoint{turned.x + preview.targetDevice.x, turned.y + preview.targetDevice.y};
    };
    const DevicePoint a = map(x1), b = map(x2);
    dc->SetROP2(preview.rop);
    dc->MoveTo(a.x, a.y);
    // The run includes its last column, hence the 1 added to the end: columns 10 to 12 are drawn
    // up to 13.
    dc->LineTo(b.x + 1, b.y);
  } else if (g_rasterOnDisplay || GeneralSetting().standardPlot) {
    dc->MoveTo(x1, y);
    dc->LineTo(x2 + 1, y);
  } else {
    const CDisplayColors& colours = DisplayColors();
    // Clamped because the index goes straight into the colour table.
    const int index = std::clamp(g_rasterColour, 0, kDisplayColorCount - 1);
    dc->FillRect(DeviceRect{x1, y, x2 + 1, y + 1}, colours.colors[index]);
  }
}

void CRasterLayer::DrawInView(CDrawContext* context) {
  CDC* dc = context->m_dc;
  // When the output is made in bands, the raster is skipped once the context marks it as done.
  if (!dc || (context->m_banding && context->m_rasterDone) || IsEmpty()) return;
  DeviceRect clip = dc->GetClipBox();
  // The clip box is relative to the band, so the band offset brings it into page coordinates; the
  // extra pixel on each side keeps runs at the edge of the clip.
  clip.top += context->m_bandOffset - 1;
  clip.bottom += context->m_bandOffset + 1;
  clip.left -= 1;
  clip.right += 1;
  const DeviceRect& page = context->m_page;
  clip = DeviceRect{std::max(clip.left, page.left), std::max(clip.top, page.top), std::min(clip.right, page.right),
                    std::min(clip.bottom, page.bottom)};
  if (clip.left >= clip.right || clip.top >= clip.bottom) return;
  double width = 0, height = 0;
  GetImageSize(&width, &height);
  gExtents source{0, 0, width, height};
  DeviceRect destination = clip;
  // A dragged pick may come from a part of the page outside the clip, so the preview walks the
  // whole image over the whole page rectangle.
  if (DragPreview().active) {
    destination = page;
  } else {
    // Device offsets from the page corner become whole image pixels: with the page at 100, the
    // clip at 150 and 2.5 image pixels per device pixel, the window starts at column 125.
    source.xmin = std::trunc((clip.left - page.left) * context->m_imgPerDevX);
    source.xmax = std::min(std::trunc((clip.right - page.left) * context->m_imgPerDevX), width);
    source.ymin = std::trunc((clip.top - page.top) * context->m_imgPerDevY);
    source.ymax = std::min(std::trunc((clip.bottom - page.top) * context->m_imgPerDevY), height);
  }
  if (source.xmin >= source.xmax || source.ymin >= source.ymax) return;
  destination.left = std::max(destination.left, 0);
  destination.top = std::max(destination.top, 0);
  // Must be set before DrawRaster, which takes its band offset from this global.
  g_rasterBandOffset = context->m_bandOffset;
  DrawRaster(dc, source, destination);
}

void CRasterLayer::DrawRaster(CDC* dc, const gExtents& source, const DeviceRect& destination) {
  RasterDraw draw(dc, g_rasterBandOffset);
  const CDisplayColors& colours = DisplayColors();
  const bool preview = DragPreview().active;
  reditZoom zoom{};
  FillZoom(&zoom, source, destination);
  reditColor colour{};
  REDIT_COLOR_FG(&colour) = preview ? colours.selectedFigureIndex : m_colour;
  REDIT_COLOR_BG(&colour) = colours.temporaryFigureIndex;
  REDIT_COLOR_HL(&colour) = colours.selectedFigureIndex;
  REDIT_COLOR_FN(&colour) = RasterColourCallback;
  reditFunction function{};
  REDIT_FUNCTION_ADDRESS(&function) = RasterRunCallback;
  if (!m_cached) {
    // A drag preview redraws the picked pixels alone, in the selected figure colour. A cached
    // layer does not go through the engine and shows the view snapshot, if a painter is installed.
    Lend(this, &zoom, &colour, &function, preview ? REDIT_REDRAW_PICKED : REDIT_REDRAW, false);
  } else if (g_snapshotPainter) {
    g_snapshotPainter(dc);
  }
}

// Without a source the whole page is drawn one to one from the device origin and the destination
// is ignored; a source without a destination is drawn at its own coordinates.
void CRasterLayer::Draw(CDC* dc, const DeviceRect* source, const DeviceRect* destination, int mode) {
  if (!dc || IsEmpty()) return;
  double width = 0, height = 0;
  GetImageSize(&width, &height);
  gExtents window{0, 0, std::trunc(width), std::trunc(height)};
  DeviceRect target{0, 0, static_cast<int>(window.xmax), static_cast<int>(window.ymax)};
  if (source) {
    window = gExtents{static_cast<double>(source->left), static_cast<double>(source->top),
                      static_cast<double>(source->right), static_cast<double>(source->bottom)};
    target = destination ? *destination : *source;
  }
  reditColor colour{};
  // Mode 2 gives unpicked pixels the background index, so that only the pick stands out; mode 1
  // does the same to the pick; other modes show both alike. A dark background swaps the two
  // indices.
  if (!GetDarkBackground()) {
    REDIT_COLOR_FG(&colour) = mode == 2 ? 14 : 0;
    REDIT_COLOR_BG(&colour) = 14;
    REDIT_COLOR_HL(&colour) = mode == 1 ? 14 : 0;
  } else {
    REDIT_COLOR_FG(&colour) = mode == 2 ? 0 : 14;
    REDIT_COLOR_BG(&colour) = 0;
    REDIT_COLOR_HL(&colour) = mode == 1 ? 0 : 14;
  }
  REDIT_COLOR_FN(&colour) = RasterColourCallback;
  reditZoom zoom{};
  FillZoom(&zoom, window, target);
  reditFunction function{};
  REDIT_FUNCTION_ADDRESS(&function) = RasterRunCallback;
  RasterDraw draw(dc, 0);
  Lend(this, &zoom, &colour, &function, REDIT_REDRAW, true);
}

}  // namespace quillarc
