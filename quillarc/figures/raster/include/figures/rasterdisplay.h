// The raster display: the engine walks the visible window of a layer's page and reports
// every black run, scaled to the device, to a run routine that draws it as a one-row
// line in the layer's colour (CRasterLayer::DrawInView, DrawRaster and Draw). These are
// the engine's two call-backs, the preview rotation, and the painter of the view
// snapshot that a cached layer shows instead of its page.
#pragma once

#include <functional>

#include "shell/device.h"

namespace quillarc {

// The engine's colour routine (the first colour of the pair is the one drawn) and run
// routine (columns x1..x2 of row y); both do nothing outside a raster draw.
void RasterColourCallback(std::int32_t first, std::int32_t second);
void RasterRunCallback(int x1, int x2, int y);

// (x, y) turned by angle (exactly at plus and minus a right angle), truncated.
void RotateDevicePoint(int x, int y, double angle, DevicePoint* out);

// Copies the view snapshot into a device's window (at its scroll position); false when
// there is no snapshot. The program installs it while the snapshot exists.
using ViewSnapshotPainter = std::function<bool(CDC* dc)>;
void SetViewSnapshotPainter(ViewSnapshotPainter painter);

}  // namespace quillarc
