// The drawing device over a toolkit device context: the one implementation that serves
// views, bitmaps and printers.
#pragma once

#include <optional>

#include "qui/dc.h"
#include "shell/device.h"

namespace quillarc {

class QuiDevice : public CDC {
 public:
  // dc is not owned and must outlive the device.
  explicit QuiDevice(qui::CDC* dc) : dc_(dc) {}

  qui::CDC* Target() const { return dc_; }

  Pen SelectPen(const Pen& pen) override;
  Brush SelectBrush(const Brush& brush) override;
  int SetROP2(int rop) override { return dc_->SetROP2(rop); }
  int GetROP2() const override { return dc_->GetROP2(); }
  ColorRef SetTextColor(ColorRef color) override { return dc_->SetTextColor(color); }
  ColorRef SetBkColor(ColorRef color) override { return dc_->SetBkColor(color); }
  int SetBkMode(int mode) override { return dc_->SetBkMode(mode); }
  ColorRef GetTextColor() const override { return dc_->GetTextColor(); }
  int SetTextAlign(int align) override { return dc_->SetTextAlign(align); }
  LogFont SelectFont(const LogFont& font) override;
  void TextOut(int x, int y, const std::string& cp932) override { dc_->TextOut(x, y, cp932); }
  DeviceSize GetTextExtent(const std::string& cp932) const override;
  void MoveTo(int x, int y) override { dc_->MoveTo(x, y); }
  void LineTo(int x, int y) override { dc_->LineTo(x, y); }
  void Polyline(const DevicePoint* points, int count) override;
  void Polygon(const DevicePoint* points, int count) override;
  void IntersectClipRect(const DeviceRect& rect) override {
    dc_->IntersectClipRect(qui::CRect(rect.left, rect.top, rect.right, rect.bottom));
  }
  void SelectClipRgn() override { dc_->SelectClipRgn(); }
  void SetClipPolygons(const std::vector<std::vector<DevicePoint>>& rings) override;
  void FillRect(const DeviceRect& rect, ColorRef color) override {
    dc_->FillSolidRect(qui::CRect(rect.left, rect.top, rect.right, rect.bottom), color);
  }
  DeviceRect GetClipBox() const override;
  // Asked once per figure drawn: read from the target once (a device lives for one
  // drawing, its target's measures do not change meanwhile).
  DeviceCaps GetDeviceCaps() const override;

 private:
  qui::CDC* dc_;
  mutable std::optional<DeviceCaps> caps_;
};

}  // namespace quillarc
