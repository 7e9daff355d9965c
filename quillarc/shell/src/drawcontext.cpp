/*
 * Converts between millimetre world coordinates, device pixels and image pixels, and between a
 * placed figure's own coordinates and the world. World to device scales first and then adds the
 * page corner; the reverse functions subtract the corner first. The selection filter decides which
 * figures belong to the current drawing pass.
 */
#include "shell/drawcontext.h"

#include <cmath>
#include <numbers>

namespace quillarc {

namespace {
// Nearest integer for values from zero up, halves going upward: 2.5 gives 3.
int Round(double v) { return static_cast<int>(v + 0.5); }
constexpr std::uint32_t kSelectedBit = 0x10000;
}  // namespace

void CDrawContext::WorldToDevice(double x, double y, DevicePoint* out) const {
  // The page corner is added after rounding, so moving the page shifts all points by the same
  // whole pixels and figures keep their shape.
  out->x = Round(x * m_scaleX) + m_page.left;
  out->y = Round(y * m_scaleY) + m_page.top;
}

void CDrawContext::WorldToDeviceArray(int count, const CDPoint* world, DevicePoint* out) const {
  for (int i = 0; i < count; ++i) WorldToDevice(world[i].x, world[i].y, &out[i]);
}

void CDrawContext::WorldRectToDevice(const CBBox& box, DeviceRect* out) const {
  DevicePoint a, b;
  WorldToDevice(box.minx, box.miny, &a);
  WorldToDevice(box.maxx, box.maxy, &b);
  *out = DeviceRect{a.x, a.y, b.x, b.y};
}

void CDrawContext::DeviceToWorld(int x, int y, CDPoint* out) const {
  out->Set((x - m_page.left) / m_scaleX, (y - m_page.top) / m_scaleY);
}

void CDrawContext::DeviceToImage(int x, int y, CDPoint* out) const {
  out->Set((x - m_page.left) * m_imgPerDevX, (y - m_page.top) * m_imgPerDevY);
}

void CDrawContext::WorldToDeviceLength(double length, int* out) const { *out = Round(length * m_scaleX); }

void CDrawContext::DeviceToWorldLength(int length, double* out) const { *out = length / m_scaleX; }

// The half is already added, so truncating the result matches WorldToDeviceLength.
double CDrawContext::ToDevice(double length) const { return length * m_scaleX + 0.5; }

bool CDrawContext::PassesSelectionFilter(std::uint32_t attribute) const {
  bool selected = (attribute & kSelectedBit) != 0;
  // Pass 0 takes unselected figures, passes 1 and 2 selected ones, other passes both.
  if (m_pass == 0) return !selected;
  if (m_pass == 1 || m_pass == 2) return selected;
  return true;
}

// Mirrors y, then rotates, then moves. With flip, a quarter turn and offset (10, 0), the point (1,
// 2) becomes (1, -2) and ends at (12, 1).
void CDrawContext::PlaceToWorld(double offsetX, double offsetY, double angle, int flip, CDPoint in, CDPoint* out) {
  if (offsetX == 0.0 && offsetY == 0.0 && angle == 0.0 && !flip) {
    *out = in;
    return;
  }
  double y = flip ? -in.y : in.y;
  out->Set(offsetX + std::cos(angle) * in.x - std::sin(angle) * y,
           offsetY + std::sin(angle) * in.x + std::cos(angle) * y);
}

void CDrawContext::WorldToPlace(double offsetX, double offsetY, double angle, int flip, CDPoint in, CDPoint* out) {
  if (offsetX == 0.0 && offsetY == 0.0 && angle == 0.0 && !flip) {
    *out = in;
    return;
  }
  // Undoes PlaceToWorld in reverse order: move back, rotate by the negative angle, mirror last.
  double a = 2 * std::numbers::pi - angle;
  double m = in.x - offsetX, n = in.y - offsetY;
  out->Set(std::cos(a) * m - std::sin(a) * n, std::sin(a) * m + std::cos(a) * n);
  if (flip) out->y = -out->y;
}

}  // namespace quillarc
