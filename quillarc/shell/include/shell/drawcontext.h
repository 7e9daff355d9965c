// The draw context: the page-to-device mapping handed to every figure and raster
// draw call, with the switches that tell figures which pass of a drawing runs.
// World coordinates are millimetres from the page's top-left corner, y downward,
// like the raster rows and the device.
#pragma once

#include <cstdint>

#include "geometry/geometry.h"
#include "geometry/points.h"
#include "shell/device.h"

namespace quillarc {

class CImgPView;

class CDrawContext {
 public:
  CDrawContext() = default;

  // Rounding adds 0.5 and truncates toward zero (not the floor for negative values).
  void WorldToDevice(double x, double y, DevicePoint* out) const;
  void WorldToDeviceArray(int count, const CDPoint* world, DevicePoint* out) const;
  void WorldRectToDevice(const CBBox& box, DeviceRect* out) const;
  void DeviceToWorld(int x, int y, CDPoint* out) const;
  void DeviceToImage(int x, int y, CDPoint* out) const;
  // Lengths in any direction use the x scale.
  void WorldToDeviceLength(double length, int* out) const;
  void DeviceToWorldLength(int length, double* out) const;
  // length x scale + 0.5, not truncated.
  double ToDevice(double length) const;
  // Pass 0 passes unselected figures, 1 and 2 selected ones, any other value all.
  bool PassesSelectionFilter(std::uint32_t attribute) const;

  // Grid placement: offset, angle and flip of the placed frame; identity when all are zero.
  static void PlaceToWorld(double offsetX, double offsetY, double angle, int flip, CDPoint in, CDPoint* out);
  static void WorldToPlace(double offsetX, double offsetY, double angle, int flip, CDPoint in, CDPoint* out);

  CImgPView* m_view = nullptr;
  CDC* m_dc = nullptr;
  DeviceRect m_page;
  double m_scaleX = 1.0;  // device units per mm
  double m_scaleY = 1.0;
  double m_imgPerDevX = 1.0;  // raster pixels per device unit
  double m_imgPerDevY = 1.0;
  int m_fixedColour = 0;
  // 1 on colour devices, 0 on one-bit targets (figures then keep to black and white).
  int m_colourDisplay = 1;
  int m_pass = 0;
  int m_overlay = 1;
  int m_selectionMode = 0;
  int* m_layerFlags = nullptr;  // owned by the document drawing
  int m_currentLayer = 0;
  // What the view found before drawing: the whole page in sight (no culling), else the
  // world box in sight.
  int m_wholePageVisible = 1;
  CBBox m_visibleBox;
  // Where lines are cut before they are drawn, in device units, when set: the whole window,
  // so that a repaint of part of it draws the same pixels as a repaint of all of it.
  int m_segmentClipSet = 0;
  DeviceRect m_segmentClip;
  int m_bandOffset = 0;
  int m_banding = 0;
  int m_rasterDone = 0;
};

}  // namespace quillarc
