/*
 * Adapts the program's device interface to a qui device context: each call converts its arguments
 * to qui types, forwards them and converts the result back. The Select functions return the object
 * that was selected before, so a caller can restore it. Device measures are fetched once and then
 * served from a cache.
 */
#include "shell/quidevice.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace quillarc {

namespace {

// A null pointer or a count of 0 or less gives an empty vector, so neither is ever dereferenced.
std::vector<qui::CPoint> ToQui(const DevicePoint* points, int count) {
  std::vector<qui::CPoint> out;
  if (!points || count <= 0) return out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.emplace_back(points[i].x, points[i].y);
  return out;
}

}  // namespace

Pen QuiDevice::SelectPen(const Pen& pen) {
  qui::CPen old = dc_->SelectPen(qui::CPen{pen.style, pen.width, pen.color});
  return Pen{old.style, old.width, old.color};
}

Brush QuiDevice::SelectBrush(const Brush& brush) {
  qui::CBrush old = dc_->SelectBrush(qui::CBrush{brush.null, brush.color, {}});
  return Brush{old.null, old.color};
}

// The two font records have the same fields in the same order; both copy as bytes.
static_assert(sizeof(LogFont) == sizeof(qui::LOGFONT));
// Copying an object's bytes with memcpy is defined only for trivially copyable types, and the size
// check above keeps both copies in bounds. A field added to one record must be added to the other
// at the same place.
static_assert(std::is_trivially_copyable_v<LogFont> && std::is_trivially_copyable_v<qui::LOGFONT>);

LogFont QuiDevice::SelectFont(const LogFont& font) {
  qui::LOGFONT lf;
  std::memcpy(static_cast<void*>(&lf), &font, sizeof lf);
  const qui::LOGFONT old = dc_->SelectLogFont(lf);
  LogFont out;
  std::memcpy(static_cast<void*>(&out), &old, sizeof out);
  return out;
}

DeviceSize QuiDevice::GetTextExtent(const std::string& cp932) const {
  const qui::CSize size = dc_->GetTextExtent(cp932);
  return DeviceSize{size.cx, size.cy};
}

// An empty ring is passed on as an empty ring, so the number and order of rings stay the same.
void QuiDevice::SetClipPolygons(const std::vector<std::vector<DevicePoint>>& rings) {
  std::vector<std::vector<qui::CPoint>> out;
  for (const auto& ring : rings) out.push_back(ToQui(ring.data(), static_cast<int>(ring.size())));
  dc_->SetClipPolygons(out);
}

void QuiDevice::Polyline(const DevicePoint* points, int count) {
  std::vector<qui::CPoint> p = ToQui(points, count);
  dc_->Polyline(p.data(), count);
}

void QuiDevice::Polygon(const DevicePoint* points, int count) {
  std::vector<qui::CPoint> p = ToQui(points, count);
  dc_->Polygon(p.data(), count);
}

DeviceRect QuiDevice::GetClipBox() const {
  qui::CRect r = dc_->GetClipBox();
  return DeviceRect{r.left, r.top, r.right, r.bottom};
}

DeviceCaps QuiDevice::GetDeviceCaps() const {
  // Filled at the first request and kept for the life of this object, because arc flattening asks
  // for the caps at every arc. A later change of the device's measures is not seen.
  if (!caps_) {
    DeviceCaps caps;
    caps.technology = dc_->GetTechnology();
    const qui::DeviceMeasures m = dc_->GetMeasures();
    caps.vertSizeMm = m.vertSizeMm;
    caps.vertResPixels = m.vertRes;
    caps_ = caps;
  }
  return *caps_;
}

}  // namespace quillarc
